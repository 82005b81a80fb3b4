#include <dlfcn.h>
#include <poll.h>
#include <sys/inotify.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <sys/wait.h>

#include <atomic>
#include <functional>
#include <optional>
#include <set>
#include <thread>
#include <vector>

#include "common/file.h"
#include "qz_ob.h"
#include "qz_tr.h"
#include "tests/message_security/fixtures.h"
#include "tests/support/loading.h"

namespace qz::test {
namespace {

// Reads of one file wait until their thread is cancelled, as reads of a hung file system would.
struct HungFile {
    std::atomic<bool> armed{false};
    dev_t device = 0;
    ino_t inode = 0;

    bool holds(int fd) const {
        struct stat found;
        return armed && fstat(fd, &found) == 0 && found.st_dev == device && found.st_ino == inode;
    }
};
HungFile hung_file;

void hang_reads_of(const char* path) {
    struct stat found;
    ASSERT_EQ(stat(path, &found), 0);
    hung_file.device = found.st_dev;
    hung_file.inode = found.st_ino;
    hung_file.armed = true;
}

}  // namespace
}  // namespace qz::test

// Found before any thread starts: a child forked while another thread was finding one would wait for it for ever.
const auto real_read = reinterpret_cast<decltype(&read)>(dlsym(RTLD_NEXT, "read"));
const auto real_chmod = reinterpret_cast<decltype(&chmod)>(dlsym(RTLD_NEXT, "chmod"));
const auto real_fchmod = reinterpret_cast<decltype(&fchmod)>(dlsym(RTLD_NEXT, "fchmod"));

extern "C" ssize_t read(int fd, void* into, size_t size) {
    if (!qz::test::hung_file.holds(fd)) return real_read(fd, into, size);
    for (;;) poll(nullptr, 0, -1);  // a cancellation point
}

namespace qz::test {
namespace {

// As on a loaded machine, a change of mode that makes a file writable takes a while to be followed by anything.
std::atomic<bool> slow_mode_changes{false};

int slowly(int result, mode_t mode) {
    if (slow_mode_changes && (mode & S_IWUSR)) usleep(200);
    return result;
}

}  // namespace
}  // namespace qz::test

extern "C" int chmod(const char* path, mode_t mode) noexcept { return qz::test::slowly(real_chmod(path, mode), mode); }

extern "C" int fchmod(int fd, mode_t mode) noexcept { return qz::test::slowly(real_fchmod(fd, mode), mode); }

namespace qz::test {
namespace {

constexpr int processes = 3, threads = 3, rounds = 8;

// On a loaded machine a lock can take longer than a call waits; the call has then changed nothing.
int patiently(const std::function<int()>& call) {
    int status;
    while ((status = call()) == SEC_S_LOCK_ERR) continue;
    return status;
}

TEST(Races, FirstWritersAndDeletersLoseNoKey) {
    const auto path = [](int round) { return key_file + std::to_string(round); };
    race_in_processes(processes, threads, [&](int me) {
        for (int round = 0; round < rounds; ++round) {
            Key passing{des_cbc.type, des_cbc.private_key}, kept{des_cbc.type, to_hex("key " + word(me))};
            const std::string file = path(round);
            EXPECT_EQ(patiently([&] { return sec_write_typed_key(file.c_str(), &passing); }), 0);
            EXPECT_EQ(patiently([&] { return sec_write_typed_key(file.c_str(), &kept); }), 0);
            EXPECT_EQ(patiently([&] { return sec_delete_typed_key(file.c_str(), 0, kept.type, passing.version); }), 0);
        }
    });
    for (int round = 0; round < rounds; ++round) {
        Key all[processes * threads];
        int count = sizeof all;
        sec_key_t keys;
        ASSERT_EQ(sec_read_typed_keyfile(path(round).c_str(), reinterpret_cast<char*>(all), &count, &keys), 0);
        ASSERT_EQ(count, processes * threads);
        std::set<std::string> values;
        for (const Key& key : all) values.insert(key.hex());
        EXPECT_EQ(values.size(), std::size(all));
        EXPECT_FALSE(values.contains(des_cbc.private_key));
    }
}

TEST(Races, WriterWaitsForTheCreatorsHeader) {
    // Tried again if the machine is so loaded that the header comes too late.
    EXPECT_TRUE(eventually([] {
        write_file(key_file, "");
        const int watch = inotify_init();
        inotify_add_watch(watch, key_file, IN_CLOSE_WRITE);
        Key key{des_cbc};
        int status = -1;
        std::thread writer{[&] { status = sec_write_typed_key(key_file, &key); }};
        inotify_event found_empty;
        EXPECT_GT(read(watch, &found_empty, sizeof found_empty), 0);
        write_file(key_file, from_hex("c5ecf001 00010101 00000000 ffffffff 00000018 00000000"));
        writer.join();
        close(watch);
        return status == 0;
    }));
}

TEST(Races, StoresLoseNoHost) {
    write_file(host_list, "");
    const auto name = [](int me, int round) { return "host" + std::to_string(me * rounds + round); };
    const auto expect_listed = [](const std::string& host) {
        Token found;
        EXPECT_EQ(patiently([&] { return sec_get_host_token(host.c_str(), &found.token); }), 0);
        EXPECT_EQ(found.text(), token_of("key of " + host));
    };
    race_in_processes(processes, threads, [&](int me) {
        for (int round = 0; round < rounds; ++round) {
            const std::string host = name(me, round);
            for (const std::string& key : {host, "key of " + host})
                EXPECT_EQ(patiently([&] { return sec_store_host_token(host.c_str(), In{token_of(key)}); }), 0);
            expect_listed(host);
        }
    });
    for (int host = 0; host < processes * threads * rounds; ++host) expect_listed(name(0, host));
}

// An owner who is not root may change the list's mode, but cannot open it for writing while it is read-only. No
// writer makes it read-only between another's change to writable and that one's open.
TEST(Races, OwnersThatStoreAtOnceDoNotShutEachOtherOut) {
    constexpr uid_t owner = 1000;
    constexpr int writers = 6, stores = 40;
    if (seteuid(owner) != 0) GTEST_SKIP() << "no other user to become";
    ASSERT_EQ(seteuid(0), 0);
    write_file(host_list, "");
    ASSERT_EQ(chown(host_list, owner, owner), 0);
    slow_mode_changes = true;
    race_in_processes(writers, 1, [&](int me) {
        ASSERT_EQ(seteuid(owner), 0);
        const std::string host = "host" + std::to_string(me);
        int refused = 0;
        for (int round = 0; round < stores; ++round) {
            const In token{token_of(host + std::to_string(round))};
            const int status = patiently([&] { return sec_store_host_token(host.c_str(), token); });
            refused += status == SEC_S_AUTH_ERR;
            EXPECT_THAT(status, testing::AnyOf(0, SEC_S_AUTH_ERR));
        }
        EXPECT_EQ(refused, 0) << "of " << stores;
    });
    EXPECT_EQ(mode_of(host_list), 0444);
}

TEST(Races, FirstCallsShareKeysModulesAndGenerators) {
    const Key shared{des3_md5};
    race(4, [&](int) {
        Out enciphered, signature;
        Key symmetric, prv, pub;
        EXPECT_EQ(sec_encrypt_message(&shared, In{sample}, &enciphered), 0);
        EXPECT_EQ(enciphered.hex(), "0100000018" + des3_md5.blocks);
        EXPECT_EQ(sec_sign_message(&shared, In{sample}, &signature), 0);
        EXPECT_EQ(signature.hex(), des3_md5.signature);
        EXPECT_EQ(sec_generate_sym_key2(SEC_C_KEYTYPE_DES_CBC, &symmetric), 0);
        EXPECT_EQ(sec_generate_asym_keys(SEC_C_KEYTYPE_RSA512_SHA, &prv, &pub), 0);
    });
}

// The fork handlers of the trace facility, the conversion handles and the turns at a file are all in place then.
TEST(Forks, AChildForkedDuringTheFirstCallsCanMakeThemItself) {
    const auto trace = [] {
        static tr_detail_level_t level;
        static constexpr tr_category_description_t category{0, "All", 1, 1};
        EXPECT_EQ(tr_register_component_1("TEST", &level, &category, 1), 0);
    };
    const auto convert = [] {
        ob_iconv_t* handle;
        EXPECT_EQ(ob_iconv_open_1("ISO-8859-1", 0, &handle), 0);
    };
    const auto write_key = [] {
        Key key{des_cbc};
        EXPECT_EQ(patiently([&] { return sec_write_typed_key((key_file + std::to_string(gettid())).c_str(), &key); }),
                  0);
    };
    fork_during_first_calls(120, 12, {trace, convert, write_key}, [&] {
        trace();
        convert();
        write_key();
    });
}

// The other thread spends nearly all its time under the process-wide generator's lock, and keeps it longer than a fork
// takes.
TEST(Forks, AChildForkedWhileAnotherThreadDrawsFromTheGeneratorCanSeedItAndDraw) {
    std::vector<char> drawn(1 << 16);
    const auto draw = [&] { sec__wyn_prandom_generator(drawn.data(), int(drawn.size())); };
    const struct {
        const char* name;
        std::function<void()> then;
    } cases[] = {
        {"sec_wyn_seed_prng", sec_wyn_seed_prng},
        {"sec_generate_sym_key2",
         [] {
             Key key;
             EXPECT_EQ(sec_generate_sym_key2(SEC_C_KEYTYPE_AES256_MD5, &key), 0);
         }},
    };
    constexpr int children = 20;
    for (const auto& c : cases) {
        const int hung = hung_children(children, c.then, draw);
        EXPECT_EQ(hung, 0) << hung << " of " << children << " children did not end, in " << c.name;
    }
}

// The loader takes its lock over the loaded objects only for moments of a load, so a fork that did not wait for the
// whole of it would rarely give a child that lock held; but it would give a child the module half started.
TEST(Forks, AForkWaitsForAModuleThatIsLoading) {
    write_file("/usr/lib/qzwyn_aes256.cm", read_file(SLOW_MODULE));
    std::atomic<bool> over = false;
    // It lives until the test is over: the thread sanitizer in the child would report a thread that had ended before
    // the fork without being joined.
    std::jthread loader{[&] {
        EXPECT_EQ(sec_check_typed_key(SEC_C_KEYTYPE_AES256_MD5), 0);
        over.wait(false);
    }};
    const OnExit let_go{[&] {
        over = true;
        over.notify_one();
    }};
    ASSERT_TRUE(eventually([] { return std::filesystem::exists(SLOW_MODULE_STARTING); }));
    Child child{[] {
        EXPECT_TRUE(std::filesystem::exists(SLOW_MODULE_STARTED));
        open_and_close_converter();
    }};
    EXPECT_EQ(child.wait_until(std::chrono::steady_clock::now() + child_patience), 0);
}

// Another thread makes one of these calls back to back: each takes a lock that every fork holds, and the next takes it
// again at once. A fork that waits only for the call under way takes a few milliseconds at most, so a second is a
// generous limit. Each fork is timed by the thread that forks, and each child ends at once.
TEST(Forks, AForkWaitsForTheCallUnderWayAndNotForTheNextOnes) {
    write_node_id(1);
    setenv("QZ_TR_FILENAME", "/var/tmp/trace", true);
    std::vector<char> drawn(64 * 1024);
    const struct {
        const char* name;
        std::function<void()> call;
    } cases[] = {
        {"drawing 64 KiB", [&] { sec__wyn_prandom_generator(drawn.data(), int(drawn.size())); }},
        {"reseeding", sec_wyn_seed_prng},
        {"resizing the trace",
         [] {
             static tr_detail_level_t level;
             static constexpr tr_category_description_t category{0, "All", 1, 1};
             static qz_uint32_t size = 0;
             if (size == 0) {
                 EXPECT_EQ(tr_register_component_1("TEST", &level, &category, 1), 0);
             }
             size = size == 8192 ? 16384 : 8192;
             EXPECT_EQ(tr_set_size_1(size), 0);
         }},
        // With no cluster, each call sets up the generator anew: it takes the node identifier's lock under the
        // set-up's, for which a fork may be waiting.
        {"failing to set up the identifiers",
         [] {
             qz_resource_id_t id;
             EXPECT_EQ(ob_gen_rsrc_ids_1(&id, 1), OB_CLUSTER_FAILED);
         }},
    };
    // A stream of calls holds up only some forks: twenty beside the trace's resizing can all get in at once. Where
    // every fork does, a hundred take well under a second; a row ends at its first fork past the limit.
    constexpr int forks = 100;
    constexpr auto limit = std::chrono::seconds{1};
    using std::chrono::steady_clock;
    struct Figures {
        steady_clock::duration longest_fork, longest_call;
    };
    constexpr size_t rows = std::size(cases);
    // Filled by the rows, each a process of its own, so that a fork that never returns fails its row and no other.
    void* const shared =
        mmap(nullptr, sizeof(Figures[rows]), PROT_READ | PROT_WRITE, MAP_SHARED | MAP_ANONYMOUS, -1, 0);
    ASSERT_NE(shared, MAP_FAILED);
    const OnExit unmap{[&] { munmap(shared, sizeof(Figures[rows])); }};
    auto* const figures = new (shared) Figures[rows]{};
    std::optional<int> statuses[rows];
    for (size_t row = 0; row < rows; ++row) {
        Child process{[&] {
            Figures& found = figures[row];
            std::atomic<bool> forking = true;
            std::atomic<int> calls = 0;
            std::jthread caller{[&] {
                for (; forking; ++calls) {
                    const auto start = steady_clock::now();
                    cases[row].call();
                    found.longest_call = std::max(found.longest_call, steady_clock::now() - start);
                }
            }};
            const OnExit stop{[&] { forking = false; }};
            while (calls == 0) continue;
            for (int fork_number = 0; fork_number < forks && found.longest_fork < limit; ++fork_number) {
                const auto start = steady_clock::now();
                const pid_t child = fork();
                if (child == 0) _exit(0);
                found.longest_fork = std::max(found.longest_fork, steady_clock::now() - start);
                ASSERT_GT(child, 0);
                int status = -1;
                EXPECT_EQ(waitpid(child, &status, 0), child);
                EXPECT_EQ(status, 0);
            }
        }};
        // Checked only once every row has run: a child inherits its parent's failures and would report them as its own.
        // Forks that each get in within milliseconds end a row in a second or two; a row held up longer fails anyway.
        statuses[row] = process.wait_until(steady_clock::now() + std::chrono::seconds{30});
    }
    using milliseconds = std::chrono::duration<double, std::milli>;
    for (size_t row = 0; row < rows; ++row) {
        SCOPED_TRACE(cases[row].name);
        EXPECT_EQ(statuses[row], 0);
        EXPECT_LT(figures[row].longest_fork, limit)
            << "the longest call took " << milliseconds{figures[row].longest_call}.count() << " ms";
    }
}

// Calls that wait for the lock of a file.
struct Waiting : testing::Test {
    Key key{des_cbc}, read, prv;
    const In token{token_of("key")};

    void SetUp() override {
        ASSERT_EQ(sec_write_typed_key(key_file, &key), 0);
        key.version = 1;
        write_file(host_list, "");
        chmod(host_list, 0444);
        write_file(public_key_file, host_key_file("public"));
        write_file(private_key_file, host_key_file("private"));
    }

    static size_t openings_of(const char* path) {
        size_t count = 0;
        std::error_code closed_meanwhile;
        for (const auto& entry : std::filesystem::directory_iterator{"/proc/self/fd"})
            count += std::filesystem::read_symlink(entry, closed_meanwhile) == path;
        return count;
    }

    // Once by the test and once by each call.
    static void until_opened(const char* path, size_t calls = 1) {
        EXPECT_TRUE(eventually([&] { return openings_of(path) == 1 + calls; }));
    }
};

TEST_F(Waiting, ThreadThatIsCancelledLeavesNothingBehind) {
    const auto store = [&] { return sec_store_host_token("host", token); };
    const struct {
        const char* path;
        std::function<int()> call;
        short held = F_WRLCK;
    } cases[] = {
        {key_file, [&] { return sec_write_typed_key(key_file, &key); }},
        {key_file, [&] { return sec_read_typed_key(key_file, 0, &read); }},
        {private_key_file, [&] { return sec_read_host_keys(nullptr, &prv, &read); }},
        {host_list, store},
        // The store makes the list writable before it waits for the write lock.
        {host_list, store, F_RDLCK},
    };
    for (const auto& c : cases) {
        {
            const File held = foreign_lock(c.path, c.held);
            EXPECT_TRUE(cancel_thread([&] { patiently(c.call); }, [&] { until_opened(c.path); }));
            EXPECT_EQ(openings_of(c.path), 1U);
            EXPECT_TRUE(is_zero(read));
            if (c.path == host_list) {
                EXPECT_EQ(mode_of(host_list), 0444);
            }
        }
        EXPECT_EQ(c.call(), 0);
        sec_release_typed_key(&read);
    }
}

// One after the other, the last of them would hear of the lock only when all the others' times were up.
TEST_F(Waiting, ThreadsWaitSideBySide) {
    constexpr int readers = 3;
    File held = foreign_lock(key_file);
    race(readers + 1, [&](int me) {
        if (me == readers) {
            until_opened(key_file, readers);
            return held.reset();
        }
        Key own;
        EXPECT_EQ(patiently([&] { return sec_read_typed_key(key_file, 0, &own); }), 0);
    });
}

TEST_F(Waiting, ThreadAtAFileHoldsUpNeitherOtherFilesNorACancellationNorAChild) {
    // A reader of a hung file keeps its turn until it is cancelled.
    const File kept{open(public_key_file, O_RDONLY)};
    hang_reads_of(public_key_file);
    const auto read_hung = [&] { sec_read_host_keys(nullptr, nullptr, &read); };
    const auto read_as_key_file = [&] { return sec_read_typed_key(public_key_file, 0, &prv); };
    EXPECT_TRUE(cancel_thread(read_hung, [&] {
        until_opened(public_key_file);
        EXPECT_EQ(sec_store_host_token("host", token), 0);
        EXPECT_TRUE(cancel_thread(read_as_key_file, [] {}));
        // The hung reader keeps its turn at the fork: a child that waited for that turn would count as hung.
        EXPECT_EQ(in_child_at_most(10,
                                   [&] {
                                       hung_file.armed = false;
                                       _exit(read_as_key_file());
                                   }),
                  SEC_S_CONFIG_ERR);
    }));
    hung_file.armed = false;
    EXPECT_EQ(openings_of(public_key_file), 1U);
}

// A FIFO would keep an open, which no cancellation can end, waiting for a writer.
TEST(Files, AFifoIsRefusedAtOnce) {
    unlink(public_key_file);
    ASSERT_EQ(mkfifo(public_key_file, 0600), 0);
    EXPECT_EQ(in_child_at_most(10,
                               [] {
                                   Key found;
                                   EXPECT_THAT(sec_read_typed_key(public_key_file, 0, &found),
                                               Fails(37, "2650-525", public_key_file));
                                   EXPECT_THAT(sec_read_host_keys(nullptr, nullptr, &found), Fails(37, "2650-539"));
                               }),
              0);
}

}  // namespace
}  // namespace qz::test
