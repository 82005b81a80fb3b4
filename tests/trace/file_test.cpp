// Creating, sizing and keeping the file.

#include <sys/stat.h>

#include "tests/support/obstacles.h"
#include "tests/trace/fixture.h"
#include "tests/trace/system_calls.h"

namespace qz::test {
namespace {

namespace fs = std::filesystem;

qz_uint32_t traced_size() {
    qz_uint32_t size = 0;
    EXPECT_EQ(tr_get_size_1(&size), 0);
    return size;
}

// Leaves a file of one page: the start record at 120, id records 1 and 2 at 176 and 216, and free space at 256.
void write_first_run() {
    // Tracing must end before the file goes, so that the next start creates a new one with
    // predictable offsets. The start record fills 120 to 176, each id record takes 40 bytes, and
    // the three get the numbers 2, 4 and 6.
    tr_term();
    fs::remove(trace_path);
    ASSERT_EQ(start_tracing(), 0);
    tr_record_id_1("TEST", 1);
    tr_record_id_1("TEST", 2);
    tr_term();
}

// The existing bytes are 0xee, so nothing in them can be kept as a trace. A request of 4097 bytes
// becomes two pages and one of 0 a single page, while a file of 10001 bytes keeps its odd size.
// The 500 records of 40 bytes exceed each file, so the ring wraps in every case.
TEST_F(Trace, TheSizeIsRoundedUpAndAFileNeverShrinks) {
    const struct {
        size_t existing;
        uint32_t requested, size;
    } cases[] = {{0, 4097, 8192}, {0, 0, 4096}, {50, 0, 4096}, {5001, 8192, 8192}, {10001, 4096, 10001}};
    for (const auto& c : cases) {
        SCOPED_TRACE(&c - cases);
        tr_term();
        write_file(trace_path, std::string(c.existing, '\xee'));
        ASSERT_EQ(start_tracing(c.requested), 0);
        EXPECT_EQ(traced_size(), c.size);
        for (int i = 0; i < 500; ++i) tr_record_id_1("TEST", i);
        const TraceFile file = read_trace(trace_path);
        EXPECT_EQ(file.bytes.size(), c.size);
        EXPECT_EQ(file.word(trace_header::file_size), c.size);
        expect_consecutive_numbers(file);
    }
}

// Of 200 pages the first file gets 198, which leaves two. The second and third starts are cut down
// to one page each, and the fourth finds nothing left. The earlier files keep their blocks because
// start_tracing ends a run without removing its file.
TEST_F(Trace, ASmallFileSystemKeepsItsReserve) {
    mount_small_file_system("/var/tmp/small", 200 * page);
    ASSERT_EQ(start_tracing(1000 * page, "/var/tmp/small/first"), 0);
    EXPECT_EQ(traced_size(), 198 * page);
    for (const char* name : {"/var/tmp/small/second", "/var/tmp/small/third"}) {
        ASSERT_EQ(start_tracing(1000 * page, name), 0);
        EXPECT_EQ(traced_size(), page);
    }
    EXPECT_EQ(outcome(start_tracing(1000 * page, "/var/tmp/small/fourth")), "35/36");
    EXPECT_FALSE(is_tracing());
}

TEST_F(Trace, AFailedStartLeavesTheSettingsAndNoDescriptor) {
    const std::string efbig = std::to_string(EFBIG);
    write_file(trace_path, "precious");
    write_file("/var/tmp/huge", "precious");
    fs::resize_file("/var/tmp/huge", (1UL << 32) + page);
    mkfifo("/var/tmp/fifo", 0600);
    // UINT32_MAX rounded up to whole pages is 2^32, which no longer fits a 32-bit size, so that
    // request gives EFBIG just like the file that is already too large.
    const struct {
        std::string path;
        uint32_t size;
        std::string error;
    } cases[] = {
        {"/var/tmp/no/folder", page, "18/18 " + std::to_string(ENOENT)},
        {"/var/tmp", page, "18/18 " + std::to_string(EISDIR)},
        {"/var/tmp/fifo", page, "20/20 /var/tmp/fifo"},
        {trace_path, UINT32_MAX, "22/22 " + efbig},
        {"/var/tmp/huge", page, "22/22 " + efbig},
        {"/var/tmp/over_the_limit", 100 * page, "23/23 " + efbig},
    };
    const int status = in_child([&] {
        const FileSizeLimit limit{50 * page};
        // With descriptor 0 free, an open may return 0. Code that took 0 for "no descriptor" would
        // leak it, and the count below would change.
        close(STDIN_FILENO);
        const size_t descriptors = open_descriptor_count();
        for (const auto& c : cases) {
            EXPECT_EQ(outcome(start_tracing(c.size, c.path)), c.error);
            EXPECT_EQ(open_descriptor_count(), descriptors);
            EXPECT_FALSE(is_tracing());
            EXPECT_EQ(file_name(), c.path);
            // Unregistering succeeds, so the component stayed registered although its registration
            // returned the error.
            EXPECT_EQ(tr_unregister_component_1("TEST"), 0);
        }
    });
    EXPECT_EQ(status, 0);
    EXPECT_EQ(read_file(trace_path), "precious");
    EXPECT_EQ(fs::file_size("/var/tmp/huge"), (1UL << 32) + page);
}

// Each case runs in a child of its own, so its failures end with that process. The query of
// another file fails along with the start at openat, fstat and mmap. Failures of fstatfs,
// pwrite64, ftruncate and fallocate hit the start alone, which has to make room in its file.
TEST_F(Trace, AFailingSystemCallGivesItsCode) {
    const auto with = [](const char* error, int number) { return error + (" " + std::to_string(number)); };
    const struct {
        std::vector<FailingCall> calls;
        std::string start, query;
    } cases[] = {
        {{{SYS_openat, EINVAL}}, "17/17 /var/tmp/trace", "17/17 /var/tmp/other"},
        {{{SYS_openat, ENOSPC}}, "35/36", with("18/18", ENOSPC)},
        {{{SYS_fstat, EIO}, {SYS_newfstatat, EIO}}, "19/19 -1", "19/19 -1"},
        {{{SYS_fstatfs, EIO}}, with("22/22", EIO), "0"},
        {{{SYS_pwrite64, EDQUOT, page - 512}}, "35/36", "0"},
        {{{SYS_pwrite64, ENOSPC, page}, {SYS_ftruncate, EIO}}, with("22/22", EIO), "0"},
        {{{SYS_fallocate, EIO}}, with("22/22", EIO), "0"},
        {{{SYS_mmap, ENODEV, MAP_SHARED, MAP_SHARED}}, with("21/21", ENODEV), with("21/21", ENODEV)},
    };
    write_file("/var/tmp/other", std::string(page, 'x'));
    for (const auto& c : cases) {
        SCOPED_TRACE(&c - cases);
        fs::remove(trace_path);
        const int status = in_child([&] {
            for (const FailingCall& call : c.calls) make_fail(call);
            EXPECT_EQ(outcome(start_tracing(2 * page)), c.start);
            EXPECT_FALSE(is_tracing());
            tr_query_handle_t handle = nullptr;
            EXPECT_EQ(outcome(tr_open_query_1("/var/tmp/other", &handle)), c.query);
            tr_close_query_1(handle);
        });
        EXPECT_EQ(status, 0);
    }
}

TEST_F(Trace, TracingGoesOnInTheWholePagesThatAFailingDiskTook) {
    const int status = in_child([] {
        // The failure falls into the fourth page, so the eight pages asked for come down to the
        // three whole ones before it. The failing msync is reported by tr_flush_1 and does not end
        // tracing.
        make_fail({SYS_pwrite64, ENOSPC, 3 * page + 512});
        make_fail({SYS_msync, EIO});
        ASSERT_EQ(outcome(start_tracing(8 * page)), "0");
        EXPECT_EQ(outcome(tr_flush_1()), "32/32 " + std::to_string(EIO));
        EXPECT_EQ(traced_size(), 3 * page);
        for (int i = 0; i < 500; ++i) tr_record_id_1("TEST", i);
    });
    EXPECT_EQ(status, 0);
    const TraceFile file = read_trace(trace_path);
    EXPECT_EQ(file.bytes.size(), 3 * page);
    EXPECT_THAT(file.ids(), testing::Contains(499));
}

// Leaves a file of that size whose pages are all unwritten.
void make_sparse(const std::string& path, uint32_t size) {
    write_file(path, "");
    fs::resize_file(path, size);
}

// Leaves records 1 and 2 in a file of that size.
void write_run(const std::string& path, uint32_t size) {
    ASSERT_EQ(start_tracing(size, path), 0);
    tr_record_id_1("TEST", 1);
    tr_record_id_1("TEST", 2);
    tr_term();
}

// Takes every block that the file system has left.
void fill_file_system(const std::string& folder) {
    const File filler{open((folder + "/filler").c_str(), O_WRONLY | O_CREAT, 0600)};
    const std::string block(page, 'f');
    while (write(filler.fd(), block.data(), block.size()) > 0) continue;
    ASSERT_EQ(errno, ENOSPC);
}

TEST_F(Trace, AFullDiskTracesOnlyIntoAFileWithoutHolesAndKeepsItsRecords) {
    constexpr uint32_t size = 16 * page;
    const struct {
        const char* file;
        void (*make)(const std::string& path);
        std::string outcome;
    } cases[] = {
        {"unwritten", [](const std::string& path) { make_sparse(path, size); }, "35/36"},
        {"unwritten and too short", [](const std::string& path) { make_sparse(path, 4 * page); }, "35/36"},
        {"records before a hole",
         [](const std::string& path) {
             write_run(path, size);
             const File file{open(path.c_str(), O_RDWR)};
             // This frees the last 4 of the 16 pages and keeps the size, so the file looks
             // complete by its length but would need new blocks to be written there.
             ASSERT_EQ(fallocate(file.fd(), FALLOC_FL_PUNCH_HOLE | FALLOC_FL_KEEP_SIZE, size - 4 * page, 4 * page), 0);
         },
         "35/36"},
        {"records", [](const std::string& path) { write_run(path, size); }, "0"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.file);
        const std::string folder = "/var/tmp/full" + std::to_string(&c - cases), path = folder + "/trace";
        // Each case needs a file system of its own because the filler leaves it full. The trace
        // file is made before the filler, while there are still blocks for it.
        mount_small_file_system(folder, 100 * page);
        c.make(path);
        const std::string before = read_file(path);
        fill_file_system(folder);
        const int status = in_child([&] {
            EXPECT_EQ(outcome(start_tracing(size, path)), c.outcome);
            EXPECT_EQ(is_tracing(), c.outcome == "0");
        });
        EXPECT_EQ(status, 0);
        if (c.outcome == "0") {
            EXPECT_THAT(read_trace(path).ids(), ElementsAre(1, 2));
        } else {
            EXPECT_TRUE(read_file(path) == before);
        }
    }
}

TEST_F(Trace, ARestartKeepsOnlyAnIntactFileOfItsOwn) {
    using namespace trace_header;
    // The length cases damage a sound chain of 120, 176, 216 and 256. Length -40 at 216 wraps
    // around 2^32 back to 176. At 256, 3844 ends 4 bytes past the page, and 3836 leaves 4 bytes,
    // too few for another header.
    const struct {
        const char* change;
        void (*make)();
        // Cases that leave this out get false, as aggregate initialisation zeroes the member.
        bool kept;
    } cases[] = {
        {"none", [] {}, true},
        {"older version", [] { poke<uint16_t>(version, 1); }, true},
        {"waiting flag", [] { poke<uint16_t>(flags, 0x8000); }, true},
        {"newer version", [] { poke<uint16_t>(version, 3); }},
        {"other byte order", [] { poke<uint8_t>(properties, read_file(trace_path)[0] ^ 0x80); }},
        {"marked for initialising", [] { poke<uint8_t>(properties, read_file(trace_path)[0] | 0x40); }},
        {"other program", [] { poke<char>(program, '?'); }},
        {"program without its NUL", [] { poke<char>(program + text_at(read_file(trace_path), program).size(), '?'); }},
        {"other recorded size", [] { poke<uint32_t>(file_size, 2 * page); }},
        {"larger than requested", [] { fs::resize_file(trace_path, 2 * page); }},
        {"other ring offset", [] { poke<uint32_t>(ring, 176); }},
        {"oldest in the header", [] { poke<uint32_t>(oldest, 8); }},
        {"oldest at the end", [] { poke<uint32_t>(oldest, page); }},
        {"odd number", [] { poke<uint32_t>(176 + 8, 5); }},
        {"zero length", [] { poke<uint32_t>(176, 0); }},
        {"overlapping headers",
         [] {
             // Length 8 leads from 216 to 224, and the 32 found there leads on to 256, so the
             // chain still adds up although the second header lies inside the first. The 6 is the
             // inner record's number, at 224 + 8.
             poke(216, std::array<uint32_t, 5>{8, 0, 32, 0, 6});
         }},
        {"length that wraps to the record before", [] { poke<uint32_t>(216, -40); }},
        {"length past the end", [] { poke<uint32_t>(256, page - 256 + 4); }},
        {"no room for the last header", [] { poke<uint32_t>(256, page - 256 - 4); }},
        {"oldest within a header",
         [] {
             // Offset 244 is 28 bytes into the record at 216, still within its header, and the
             // length written there reaches exactly to the end of the page. An oldest offset
             // behind the header costs just that one record, as the next test shows.
             poke(216 + 28, std::array<uint32_t, 4>{page - 244, 0, 0, 0}), poke(oldest, 244);
         }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.change);
        write_first_run();
        c.make();
        ASSERT_EQ(start_tracing(), 0);
        tr_record_id_1("TEST", 3);
        const TraceFile file = read_trace(trace_path);
        EXPECT_EQ(file.ids(), (c.kept ? std::vector{1U, 2U, 3U} : std::vector{3U}));
        // A kept ring goes on after number 6, so the new start record is 8 and record 3 is 10. In
        // a file begun anew they are 2 and 4.
        EXPECT_EQ(file.ring.back().number, c.kept ? 10 : 4);
        EXPECT_EQ(value_at<uint16_t>(file.bytes, flags), 0);
        expect_consecutive_numbers(file);
    }
}

TEST_F(Trace, ARecordThatCoversTheOldestIsGivenUp) {
    write_first_run();
    // Length 100 stretches record 2 from 216 to 316, beyond the oldest offset of 256. The restart
    // drops that record and puts its own start record at 216, with the number 6 that becomes free.
    poke<uint32_t>(216, 100);
    ASSERT_EQ(start_tracing(), 0);
    const TraceFile file = read_trace(trace_path);
    EXPECT_THAT(file.ids(), ElementsAre(1));
    EXPECT_EQ(std::pair(file.ring.back().offset, file.ring.back().number), std::pair(216UL, 6U));
}

TEST_F(Trace, AKeptRingMayBeUnaligned) {
    write_first_run();
    // Length 41 ends record 2 at 257. The free space is moved there, with the 3839 bytes up to the
    // end of the page, so the next record begins at an odd offset and neither writer nor reader
    // may count on alignment.
    poke<uint32_t>(216, 41);
    poke(257, std::array<uint32_t, 3>{page - 257, 0, 0xfff});
    poke<uint32_t>(trace_header::oldest, 257);
    ASSERT_EQ(start_tracing(), 0);
    tr_record_int64_1("TEST", 3, 4);
    EXPECT_THAT(read_trace(trace_path).ids(), ElementsAre(1, 2, 3));
}

TEST_F(Trace, ARestartAfterSigkillContinuesTheRing) {
    write_first_run();
    const LiveHeader header;
    for (int round = 0; round < 100; ++round) {
        {
            const Child killed_at_scope_end{[] {
                ASSERT_EQ(start_tracing(), 0);
                const char block[300] = {};
                // 37 and 300 have no common factor, so the data length runs through 0 to 299 in
                // scattered order and the kill can meet many record sizes and wrap points.
                for (uint32_t id = 0;; ++id) tr_record_data_1("TEST", id, 1, block, int(id * 37 % sizeof block));
            }};
            // In round 0 the start record alone moves the oldest offset, from 256 to 312. A second
            // change shows that the child is writing records by the time the end of the scope
            // kills it.
            for (int moves = 0; moves < 2; ++moves) {
                ASSERT_TRUE(eventually([&, was = header.oldest().load()] { return header.oldest() != was; }));
            }
        }
        // Read between the kill and the restart, this is the newest finished record, which the
        // restart has to keep.
        const uint32_t last_id = read_trace(trace_path).ids().back();
        ASSERT_EQ(start_tracing(), 0);
        tr_term();
        const TraceFile file = read_trace(trace_path);
        ASSERT_THAT(file.ids(), testing::Not(IsEmpty())) << "round " << round;
        ASSERT_EQ(file.ids().back(), last_id);
        ASSERT_EQ(file.ring.back().type, TraceRecord::start);
        expect_consecutive_numbers(file);
    }
}

}  // namespace
}  // namespace qz::test
