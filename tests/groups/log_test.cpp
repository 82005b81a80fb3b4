/*
 * Checks the client library's debug log, its record of allocated memory and its message catalogs.
 * The log reads its settings from the environment at first use, replacing those set earlier, so a
 * test has to prepare the environment before that and needs a process where nothing has logged
 * yet. Several expectations depend on the build: the thread-safe one stamps lines with a thread
 * identifier, logs its locks and keeps no separate catalog per locale.
 */
#include <clocale>

#include "tests/groups/fixture.h"
#include "tests/support/allocations.h"

namespace qz::test {
namespace {

using testing::MatchesRegex;

constexpr bool thread_safe = THREAD_SAFE;

TEST(Log, TakesItsSettingsFromTheEnvironmentAtFirstUse) {
    const std::string path = "/var/tmp/gs." + std::to_string(getpid());
    write_file(path, "from an earlier process\n");
    setenv("PE_GSDBGFILE", "/var/tmp/gs", true);
    pe_gs_set_debug_level(9);
    EXPECT_EQ(leave(0), PE_GS_NO_INIT);
    // The 9 set before the first use is gone: level 1 is on and level 2 is off. The lines of
    // leave, at levels 5 and 2, were therefore not written, and the file was emptied of its
    // earlier content.
    EXPECT_EQ(std::pair(pe_gs_debugging(1), pe_gs_debugging(2)), std::pair(1, 0));
    EXPECT_EQ(read_file(path), "");

    pe_gs_set_debug_level(5);
    leave(0);
    const std::string stamp =
        "[A-Z][a-z]{2} [ 0-9]{2} [0-9:]{8} " + std::string{thread_safe ? "TID=\\[[0-9a-f]+\\] " : ""};
    EXPECT_THAT(read_file(path), MatchesRegex("GSAPI\\(L05\\) " + stamp + "     pe_gs_leave\\(\\) entered\n" +
                                              "GSAPI\\(L02\\) " + stamp + "  groups_[a-z_]+: 2520-005 [^\n]+\n"));
    // A file that cannot be opened sends the log to standard error. Protocol 8 has no name and is
    // shown by its number.
    pe_gs_set_debug_file("/no/such/folder");
    EXPECT_THAT(output_of(stderr, [] { pe_gs_debug(0, "%s\n", pe_gs_get_protocol_name(8)); }),
                MatchesRegex("GSAPI\\(L00\\) " + stamp + "PROT=8\n"));
}

// Opened as fopen would, a FIFO would keep every thread that logs waiting for a reader.
TEST(Log, GoesToStandardErrorInPlaceOfAFifo) {
    EXPECT_EQ(in_child_at_most(10,
                               [] {
                                   // Made inside the child, because the log appends the identifier
                                   // of the process that writes it.
                                   ASSERT_EQ(mkfifo(("/var/tmp/gs." + std::to_string(getpid())).c_str(), 0600), 0);
                                   pe_gs_set_debug_file("/var/tmp/gs");
                                   EXPECT_THAT(output_of(stderr, [] { pe_gs_debug(0, "%s\n", "logged"); }),
                                               HasSubstr("logged\n"));
                               }),
              0);
}

TEST(Log, NamesNewLocksAndTheFieldThatIsBad) {
    start_log(10);
    Peer peer;
    ASSERT_EQ(peer.connect(), PE_GS_OK);
    // Field 2048 is 800 in hexadecimal, as the log line shows it, and its one 32-bit word gives
    // LEN=4.
    peer.tell(protocol(4, peer.admit(), 5, field(2048, u32({-1}))));
    const std::string log = read_log();
    EXPECT_THAT(log, testing::ContainsRegex("ID=DQS_PROVIDER_MESSAGE_FIELD, LEN=4\n[^\n]*Bad Field ID[^\n]*=800\n"));
    for (const std::string kind : {"llock", "rwlock", "condition"})
        EXPECT_EQ(log.find("Initialized " + kind + " at lock=[") != std::string::npos, thread_safe) << kind;
}

TEST(Log, AccountsForMemory) {
    setenv("PE_GSDBGLVL", "0", true);
    std::vector<void*> blocks;
    for (int i = 0; i < 1500; ++i) blocks.push_back(gsi_malloc(1));
    void* moved = gsi_realloc(gsi_calloc(2, 5), 300);
    // A block that came from strdup is accepted and counted from here on with its new size.
    char* adopted = static_cast<char*>(gsi_realloc(strdup("kept"), 4000));
    EXPECT_STREQ(adopted, "kept");
    watch_allocations(1);
    // A refused reallocation leaves the old block valid and still counted with 300 bytes.
    void* refused = gsi_realloc(moved, 50000);
    stop_watching_allocations();
    EXPECT_EQ(refused, nullptr);

    // Counts as the first use, so that the level set next is not replaced by the one from the
    // environment.
    pe_gs_debugging(0);
    pe_gs_set_debug_level(100);
    // The unknown block is reported with size -1 and changes no total. 1500 blocks, moved and
    // adopted make 1502 entries, the last at index 1501, and 1500 + 300 + 4000 bytes make 5800.
    EXPECT_THAT(
        output_of(stderr, [] { gsi_free(malloc(1)); }),
        testing::AllOf(HasSubstr("size=-1)\n"), HasSubstr("[1501:1501] = (ptr=0x"), HasSubstr("memsize=5800\n")));
    pe_gs_set_debug_level(0);
    for (void* block : blocks) gsi_free(block);
    gsi_free(adopted);
    pe_gs_set_debug_level(100);
    EXPECT_THAT(output_of(stderr, [&] { gsi_free(moved); }),
                testing::AllOf(HasSubstr("size=300)\n"), HasSubstr("memsize=0\n")));
}

TEST(Messages, ComeFromTheCatalogOfTheLocale) {
    const std::string locale = make_locale("C", "UTF-8");
    const std::filesystem::path locales = getenv("LOCPATH");
    for (const std::string name : {"C", "de_DE", "fr_FR", "ten_letter"}) {
        // The links let one generated locale answer to several names, each with its own catalog.
        if (name != "C") std::filesystem::create_directory_symlink(locale, locales / name);
        write_file("/var/tmp/" + name + "/source", "$set 1\n5 five in " + name + "\n");
        ASSERT_EQ(run_command("cd /var/tmp/" + name + " && gencat pe_gs.cat source").status, 0);
    }
    setenv("NLSPATH", "/var/tmp/%L/%N", true);
    const char* built_in = "%1$s: 2520-005 The PE_GS interface has not been initialized.\n";

    EXPECT_STREQ(getmsg_pe_gs_pegsapi(5), "five in C");
    // The catalog holds message 5 alone, so 37 falls back to the built-in text; 38 is past the
    // last message and yields an error text.
    EXPECT_STREQ(getmsg_pe_gs_pegsapi(37), "%1$s: 2520-048 The ob_get_cluster_info() returns an error %2$d.\n");
    EXPECT_STREQ(getmsg_pe_gs_pegsapi(38), "getmsg_pe_gs_pegsapi: Bad msg index(38) for msg cat pe_gs set pegsapi.");
    EXPECT_STREQ(getmsg_pe_gs_pegsapi_def(5), built_in);
    EXPECT_STREQ(getmsg_pe_gs_pegsapi_catidx(5, 3), built_in);
    EXPECT_STREQ(setmsg_locale_pe_gs_pegsapi("POSIX"), "");
    EXPECT_STREQ(getmsg_pe_gs_pegsapi(5), built_in);

    std::vector<int> indexes;
    for (const char* name : {"de_DE", "fr_FR", "de_DE", "ten_letter"})
        indexes.push_back(find_catidx_pe_gs_pegsapi(name));
    // Without threads a locale keeps the index it first got, so de_DE is 1 both times. The name of
    // ten characters gets 0, although its catalog exists.
    EXPECT_EQ(indexes, thread_safe ? std::vector({0, 0, 0, 0}) : std::vector({1, 2, 1, 0}));
    EXPECT_STREQ(getmsg_pe_gs_pegsapi_nls(5, "de_DE"), thread_safe ? "five in C" : "five in de_DE");
    EXPECT_STREQ(setmsg_locale_pe_gs_pegsapi("fr_FR"), "C");
    EXPECT_STREQ(getcurrentlocale_pe_gs_pegsapi(), thread_safe ? "" : "fr_FR");
    // Choosing a locale for the messages must leave that of the process alone; a null argument
    // only asks for it.
    EXPECT_STREQ(setlocale(LC_MESSAGES, nullptr), "C");
}

}  // namespace
}  // namespace qz::test
