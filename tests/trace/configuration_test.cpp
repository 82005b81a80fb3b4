// Registration, settings, the environment, fork and exit.

#include <dlfcn.h>

#include <string_view>
#include <utility>
#include <vector>

#include "common/guards.h"
#include "tests/trace/fixture.h"

namespace qz::test {
namespace {

namespace fs = std::filesystem;

// Expects error 25 along with the size, so it suits only tests that are not tracing at that point.
// No caller expects the initial 1, which would show that the call left its output alone.
qz_uint32_t requested_size() {
    qz_uint32_t size = 1;
    EXPECT_EQ(outcome(tr_get_size_1(&size)), "25/25");
    return size;
}

// Each start of tracing leaves a start record: 2 means that a run was added to the file, 1 that
// the file holds a single run.
size_t runs_in_file() {
    return std::ranges::count(read_trace(trace_path).ring, TraceRecord::start, &TraceRecord::type);
}

// Most calls have several bad arguments, and the lowest error number must win. Counts 0 and 256
// are refused even with null pointers. In the table, an entry without a name is reported by its
// index, 1, and a named one as B. An id of 2 is already out of range for two categories.
TEST_F(Trace, RegistrationChecksItsArgumentsInOrder) {
    EXPECT_EQ(outcome(tr_register_component_1(nullptr, nullptr, nullptr, 0)), "1/1");
    EXPECT_EQ(outcome(tr_register_component_1("A", levels, categories, 256)), "1/1");
    EXPECT_EQ(outcome(tr_register_component_1("", nullptr, nullptr, 1)), "2/2");
    EXPECT_EQ(outcome(tr_register_component_1("A", nullptr, nullptr, 1)), "3/3");
    EXPECT_EQ(outcome(tr_register_component_1("A", nullptr, categories, 3)), "4/4");
    const struct {
        tr_category_description_t second;
        const char* error;
    } cases[] = {
        {{2, nullptr, 256, 256}, "5/5 1"}, {{1, "", 0, 0}, "5/5 1"},      {{2, "B", 256, 256}, "6/6 B"},
        {{1, "B", 256, 256}, "7/7 B"},     {{1, "B", 255, 256}, "8/8 B"},
    };
    for (const auto& c : cases) {
        const tr_category_description_t table[] = {{0, "A", 0, 0}, c.second};
        EXPECT_EQ(outcome(tr_register_component_1("A", levels, table, 2)), c.error);
    }
    // A refused registration must not have touched the caller's levels.
    EXPECT_THAT(levels, ElementsAre(9, 9, 9));
}

TEST_F(Trace, RegistrationCopiesTheTable) {
    // Static because the component is still registered when the test body ends, and the library
    // writes levels through this pointer.
    static std::array<tr_detail_level_t, 255> many_levels;
    many_levels.fill(9);
    {
        const std::string name = "a name that lives on the heap";
        const std::vector<tr_category_description_t> table(255, {254, name.c_str(), 255, 1});
        ASSERT_EQ(outcome(tr_register_component_1("MANY", many_levels.data(), table.data(), 255)), "0");
    }
    // The table and the name are gone by now, so only a copy can match heap$. All 255 entries
    // carry id 254: the last level becomes 255, and the other 254 must have gone from 9 to 0.
    EXPECT_EQ(tr_set_trace_levels_1("many:heap$"), 0);
    EXPECT_EQ(std::ranges::count(many_levels, 0), 254);
    EXPECT_EQ(many_levels.back(), 255);
}

TEST_F(Trace, UnregistrationTakesTheNewestAndStopsWithTheLastLevel) {
    ASSERT_EQ(tr_set_filename_1(trace_path), 0);
    ASSERT_EQ(tr_register_component_1("SAME", levels, categories, 3), 0);
    ASSERT_EQ(tr_register_component_1("SAME", other_levels, categories, 3), 0);
    EXPECT_EQ(outcome(tr_unregister_component_1(nullptr)), "2/2");
    EXPECT_EQ(outcome(tr_unregister_component_1("SAM")), "26/26 SAM");
    // Only the first four characters count, so SAMEST finds SAME, while SAM does not. The newer
    // registration goes first: other_levels is cleared, and the 3 left in levels keeps tracing on
    // until the second call.
    EXPECT_EQ(outcome(tr_unregister_component_1("SAMEST")), "0");
    EXPECT_THAT(levels, ElementsAre(0, 0, 3));
    EXPECT_THAT(other_levels, ElementsAre(0, 0, 0));
    EXPECT_TRUE(is_tracing());
    EXPECT_EQ(tr_unregister_component_1("SAME"), 0);
    EXPECT_FALSE(is_tracing());
    EXPECT_EQ(file_name(), trace_path);
}

TEST_F(Trace, SettingsStartAndStopTracing) {
    ASSERT_EQ(tr_register_component_1("TEST", levels, categories + 1, 2), 0);
    ASSERT_EQ(tr_set_filename_1(trace_path), 0);
    ASSERT_EQ(tr_set_size_1(5000), 0);
    EXPECT_EQ(tr_flush_1(), 0);
    EXPECT_EQ(requested_size(), 5000);
    // Until a level is on, name and size are only remembered and no file appears.
    EXPECT_FALSE(fs::exists(trace_path));

    ASSERT_EQ(tr_set_trace_levels_1("*:Info"), 0);
    // None of the calls up to the refused name may start another run, even those that set the same
    // name and size again.
    EXPECT_EQ(tr_set_trace_levels_1("*:*=0"), 0);
    EXPECT_EQ(tr_set_filename_1(trace_path), 0);
    EXPECT_EQ(tr_set_size_1(5000), 0);
    EXPECT_EQ(tr_flush_1(), 0);
    const std::string too_long(4096, 'x');
    EXPECT_EQ(outcome(tr_set_filename_1(too_long.c_str())), "17/17 " + too_long);
    EXPECT_TRUE(is_tracing());
    EXPECT_EQ(runs_in_file(), 1);

    // With pages of 4096 bytes, 5000 and 8192 both need two, and the earlier run stays in the
    // file. 8193 needs a third, and only the new run is left.
    EXPECT_EQ(tr_set_size_1(8192), 0);
    EXPECT_EQ(runs_in_file(), 2);
    EXPECT_EQ(tr_set_size_1(8193), 0);
    EXPECT_EQ(runs_in_file(), 1);

    EXPECT_EQ(tr_set_filename_1(nullptr), 0);
    EXPECT_EQ(file_name(), "");
    tr_record_id_1("TEST", 1);
    EXPECT_THAT(read_trace(trace_path).ids(), IsEmpty());
}

TEST_F(Trace, OnlyALevelARegistrationOrANewNameRetriesAFailedStart) {
    fs::current_path("/var/tmp");
    ASSERT_EQ(start_tracing(page, "late/trace"), 18);
    fs::create_directory("late");
    // The folder exists now, but the same name, a new size or an empty level string must not
    // retry. A level for a component that nobody registered does, and it uses the size set
    // meanwhile.
    EXPECT_EQ(tr_set_filename_1("late/trace"), 0);
    EXPECT_EQ(tr_set_size_1(2 * page), 0);
    EXPECT_EQ(tr_set_trace_levels_1(""), 0);
    EXPECT_FALSE(is_tracing());
    EXPECT_EQ(tr_set_trace_levels_1("nobody:*"), 0);
    EXPECT_EQ(fs::file_size("/var/tmp/late/trace"), 2 * page);
    EXPECT_EQ(file_name(), "late/trace");
}

TEST_F(Trace, TheEnvironmentIsReadAtFirstUseAndAfterTerm) {
    // "/var/tmp/" has 9 characters, so this name has 4086 and its absolute form 4095, the longest
    // accepted. One more character and the name is dropped.
    const std::string fitting(4095 - strlen("/var/tmp/"), 'n');
    fs::create_directory("/var/tmp/gone");
    const struct {
        const char* folder;
        std::string name, absolute;
        const char* size_text;
        uint32_t size;
    } cases[] = {
        {"/var/tmp", "t", "/var/tmp/t", "0x20000", 131072},
        {"/", "t", "/t", "0", 65536},
        {"/var/tmp", "/t", "/t", "-1", UINT32_MAX},
        {"/var/tmp", "", "", "", 65536},
        {"/var/tmp", fitting, "/var/tmp/" + fitting, "0x100000010", 16},
        {"/var/tmp", fitting + "n", "", "010k", 8},
        {"/var/tmp/gone", "t", "", "none", 65536},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(&c - cases);
        tr_term();
        // These two do not count as a first use.
        tr_record_id_1("TEST", 1);
        tr_unregister_component_1("TEST");
        fs::current_path(c.folder);
        // Removed while it is the working folder, so a relative name cannot be made absolute.
        if (c.folder == std::string{"/var/tmp/gone"}) fs::remove(c.folder);
        setenv("QZ_TR_FILENAME", c.name.c_str(), true);
        setenv("QZ_TR_SIZE", c.size_text, true);
        EXPECT_EQ(file_name(), c.absolute);
        // file_name() was the first use and has read the environment, so this change must have no
        // effect.
        setenv("QZ_TR_SIZE", "1", true);
        EXPECT_EQ(requested_size(), c.size);
    }
    fs::current_path("/");
}

TEST_F(Trace, TermForgetsEverythingAndBadLevelsInTheEnvironmentAreDropped) {
    setenv("QZ_TR_TRACE_LEVELS", "*:API=5", true);
    ASSERT_EQ(tr_register_component_1("TEST", levels, categories, 3), 0);
    ASSERT_EQ(tr_set_filename_1(trace_path), 0);
    EXPECT_THAT(levels, ElementsAre(5, 0, 3));
    tr_term();
    EXPECT_THAT(levels, ElementsAre(0, 0, 0));

    // One bad item discards the whole setting: Info does not become 6, yet the registration
    // succeeds.
    setenv("QZ_TR_TRACE_LEVELS", "*:Info=6,bad", true);
    EXPECT_EQ(outcome(tr_register_component_1("TEST", other_levels, categories, 3)), "0");
    EXPECT_THAT(other_levels, ElementsAre(0, 0, 3));
    EXPECT_EQ(file_name(), "");
}

TEST_F(Trace, AForkedChildLeavesItsParentsFileAlone) {
    setenv("QZ_TR_FILENAME", trace_path, true);
    ASSERT_EQ(tr_register_component_1("TEST", levels, categories, 3), 0);
    poke<uint16_t>(trace_header::flags, 0x8000);
    const std::string before = read_file(trace_path);
    const int status = in_child([&] {
        EXPECT_EQ(file_name(), "");
        EXPECT_STREQ(getenv("QZ_TR_FILENAME"), "");
        EXPECT_THAT(levels, ElementsAre(0, 0, 3));
        // The child has no file yet, so this record is lost; only record 2 reaches the child's own
        // file.
        tr_record_id_1("TEST", 1);
        EXPECT_EQ(tr_set_filename_1("/var/tmp/child"), 0);
        tr_record_id_1("TEST", 2);
        tr_term();
    });
    EXPECT_EQ(status, 0);
    EXPECT_TRUE(read_file(trace_path) == before);
    EXPECT_THAT(read_trace("/var/tmp/child").ids(), ElementsAre(2));
    tr_record_id_1("TEST", 3);
    EXPECT_THAT(read_trace(trace_path).ids(), ElementsAre(3));
}

// getenv reads the variable's first entry, but a shell that the child runs takes its last.
TEST_F(Trace, AForkedChildEmptiesEveryEntryOfTheFileName) {
    std::string first = std::string{"QZ_TR_FILENAME="} + trace_path, second = first;
    std::vector<char*> doubled{first.data()};
    for (char** entry = environ; *entry; ++entry) doubled.push_back(*entry);
    doubled.insert(doubled.end(), {second.data(), nullptr});
    char** const own = std::exchange(environ, doubled.data());
    // Declared after doubled, so it runs first and environ never points into a destroyed vector.
    const OnExit restored{[&] { environ = own; }};
    ASSERT_EQ(tr_register_component_1("TEST", levels, categories, 3), 0);
    const int status = in_child([] {
        std::vector<std::string_view> entries;
        for (char** entry = environ; *entry; ++entry)
            if (std::string_view{*entry}.starts_with("QZ_TR_FILENAME=")) entries.emplace_back(*entry);
        EXPECT_THAT(entries, ElementsAre("QZ_TR_FILENAME="));
    });
    EXPECT_EQ(status, 0);
}

TEST_F(Trace, SecondNamesAreTheSameCalls) {
    const auto exported = [](const std::string& name) { return dlsym(RTLD_NEXT, name.c_str()); };
    // RTLD_NEXT skips this program and finds the library's symbols. The null check matters, since
    // two missing names would compare equal.
    for (const std::string name : {"tr_register_component_1", "tr_unregister_component_1", "tr_set_filename_1",
                                   "tr_set_trace_levels_1", "tr_set_size_1", "tr_term"}) {
        EXPECT_TRUE(exported(name) && exported("__" + name) == exported(name)) << name;
    }
}

TEST_F(Trace, UnloadingTheLibraryEndsTracing) {
    // Needs a separate program: this one links the library, so dlclose could not unload it here.
    const Outcome run = run_command(QZ_BINARY_DIR "/bin/trace_unloader " QZ_BINARY_DIR "/lib/libqz_tr.so");
    EXPECT_EQ(run.status, 0) << run.output;
}

}  // namespace
}  // namespace qz::test
