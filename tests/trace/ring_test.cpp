// Allocation in the ring, and the hand-shake with a reader.

#include "tests/trace/fixture.h"
#include "tests/trace/sleeps.h"

namespace qz::test {
namespace {

struct Piece {
    size_t offset, length;
    uint16_t type;
    uint32_t number;
    bool operator==(const Piece&) const = default;
    friend void PrintTo(const Piece& p, std::ostream* out) {
        *out << p.offset << "+" << p.length << " type " << p.type << " number " << p.number;
    }
};

// The order is that of the ring, from the oldest piece on, and unused space counts as a piece of
// type 0.
std::vector<Piece> pieces() {
    std::vector<Piece> found;
    for (const TraceRecord& record : read_trace(trace_path).ring) {
        found.push_back({record.offset, record.bytes.size(), record.type, record.number});
    }
    return found;
}

std::vector<useconds_t> times(size_t count, useconds_t microseconds) { return std::vector(count, microseconds); }

// Fills a new file of one page, so that the next record overwrites the start record, number 2.
void fill_one_page() {
    // Two records of 1960 bytes fill 176 to 4096 exactly. They get the numbers 4 and 6, which the
    // test of held records relies on.
    ASSERT_EQ(start_tracing(), 0);
    record_of_length(1, 1960);
    record_of_length(2, 1960);
}

TEST_F(Trace, TheRingSplitsAbsorbsAndWraps) {
    ASSERT_EQ(start_tracing(), 0);
    record_of_length(1, 1988);
    // This record ends at 4064, and the 32 bytes left are just enough for a free piece of their
    // own.
    record_of_length(2, 1900);
    EXPECT_THAT(pieces(), ElementsAre(Piece{4064, 32, 0, 0xfff}, Piece{120, 56, 16, 2}, Piece{176, 1988, 3, 4},
                                      Piece{2164, 1900, 3, 6}));
    // 44 bytes do not fit at 4064, so that piece becomes a gap with the number 8 and the record
    // wraps to 120. Of the start record's 56 bytes 12 would remain, too few for a piece, so the
    // new record absorbs them.
    record_of_length(3, 44);
    EXPECT_THAT(pieces(), ElementsAre(Piece{176, 1988, 3, 4}, Piece{2164, 1900, 3, 6}, Piece{4064, 32, 0, 8},
                                      Piece{120, 56, 3, 10}));
    record_of_length(4, 1960);
    // 1904 bytes from 2164 on need the old record and the gap behind it, together 1932. The 28
    // bytes left over are absorbed.
    record_of_length(5, 1904);
    EXPECT_THAT(pieces(), ElementsAre(Piece{120, 56, 3, 10}, Piece{176, 1988, 3, 12}, Piece{2164, 1932, 3, 14}));
}

TEST_F(Trace, TheHeaderInheritsAnOverwrittenStartRecord) {
    Child earlier_run{[] { ASSERT_EQ(start_tracing(), 0); }};
    const uint32_t earlier_pid = earlier_run.pid();
    ASSERT_EQ(earlier_run.wait(), 0);
    poke<uint64_t>(120 + 40, 12345);

    ASSERT_EQ(start_tracing(), 0);
    // The start records of both runs take 120 to 232, and twice 1932 bytes fill the rest up to
    // 4096. Record 3 then overwrites the earlier run's start record and record 4 this run's, and
    // each time the header takes over the pid from it.
    record_of_length(1, 1932);
    record_of_length(2, 1932);
    EXPECT_EQ(read_trace(trace_path).word(trace_header::pid), getpid());
    record_of_length(3, 56);
    EXPECT_EQ(read_trace(trace_path).word(trace_header::pid), earlier_pid);
    EXPECT_EQ(value_at<uint64_t>(read_file(trace_path), trace_header::time_base), 12345);
    record_of_length(4, 56);
    EXPECT_EQ(read_trace(trace_path).word(trace_header::pid), getpid());
}

TEST_F(Trace, ALengthDamagedUnderTheWriterCountsToTheEnd) {
    // From 176 to the end there are 3920 bytes. 31 is one less than the smallest piece, 3916 would
    // leave 4 bytes over, and 3924 ends 4 bytes too far.
    for (const uint32_t length : {0U, 31U, page - 176 - 4, page - 176 + 4, UINT32_MAX}) {
        SCOPED_TRACE(length);
        tr_term();
        std::filesystem::remove(trace_path);
        ASSERT_EQ(start_tracing(), 0);
        poke(176, length);
        EXPECT_EQ(tr_record_id_1("TEST", 1), 0);
        EXPECT_THAT(pieces(),
                    ElementsAre(Piece{216, page - 216, 0, 0xfff}, Piece{120, 56, 16, 2}, Piece{176, 40, 1, 4}));
    }
}

TEST_F(Trace, AHeldRecordDelaysTheWriterWithinBounds) {
    fill_one_page();
    const LiveHeader header;
    const auto write = [] { record_of_length(3, 56); };
    // Number 4 is the record at 176, while the next write replaces just number 2 at 120, so it has
    // nothing to wait for.
    header.held_record() = 4;
    EXPECT_THAT(sleeps_of(write), IsEmpty());

    const auto move_on = [&](size_t sleep) {
        EXPECT_THAT(read_trace(trace_path).ids(), ElementsAre(1, 2, 3));
        if (sleep == 3) header.held_record() = 6;
    };
    EXPECT_EQ(sleeps_of(write, move_on), times(3, 5000));
    EXPECT_EQ(header.held_record(), 6);

    // Record 4 would run from 232 to 2220 and so into the held number 6 at 2136. After 400 sleeps,
    // 2 seconds in all, the writer overwrites it and leaves 1 in held_record.
    EXPECT_EQ(sleeps_of([] { record_of_length(4, 1988); }), times(400, 5000));
    EXPECT_EQ(header.held_record(), 1);
    EXPECT_THAT(read_trace(trace_path).ids(), ElementsAre(3, 3, 4));
}

TEST_F(Trace, ATailRequestDelaysTheWriterWithinBounds) {
    ASSERT_EQ(start_tracing(), 0);
    const LiveHeader header;
    // The request of 1944 and the 44 bytes of the record come to exactly 1988, which is still
    // admitted without a wait.
    header.tail_request() = longest_in_one_page - 44;
    EXPECT_THAT(sleeps_of([] { record_of_length(1, 44); }), IsEmpty());

    header.held_record() = 1000;
    EXPECT_EQ(sleeps_of([] { record_of_length(2, 48); }), times(20, 25000));
    EXPECT_EQ(std::tuple(header.flags().load(), header.tail_request().load(), header.held_record().load()),
              std::tuple(0x8000, 0, 1));

    // A pending request admits a record of more than half the ring, but none of more than the whole.
    ob_set_error_1(5, nullptr, nullptr, 0, 0, "text");
    header.tail_request() = 1;
    // The ring has 3976 bytes from 120 on, so 4000 characters cannot fit while 3000 can.
    for (const uint32_t size : {4000, 3000}) {
        sleeps_of([&] { tr_record_error_1("TEST", size, std::string(size, 'f').c_str(), 0, nullptr, nullptr); });
    }
    EXPECT_THAT(read_trace(trace_path).ids(), ElementsAre(1, 2, 3000));
    tr_term();
    EXPECT_EQ(header.flags(), 0);
}

TEST_F(Trace, AReaderInAnotherProcessIsWaitedFor) {
    ASSERT_EQ(start_tracing(), 0);
    const LiveHeader header;
    header.tail_request() = page;
    Child reader{[] {
        const LiveHeader seen;
        ASSERT_TRUE(eventually([&] { return seen.flags() == 0x8000; }));
        EXPECT_THAT(read_trace(trace_path).ids(), IsEmpty());
        seen.tail_request() = 0;
    }};
    // The replaced sleep returns after the reader has exited, so the request is cleared by then
    // and a single sleep is enough.
    const auto until_the_reader_is_done = [&](size_t) { EXPECT_EQ(reader.wait(), 0); };
    EXPECT_EQ(sleeps_of([] { record_of_length(1, 44); }, until_the_reader_is_done), times(1, 25000));
    EXPECT_EQ(header.flags(), 0);
    EXPECT_THAT(read_trace(trace_path).ids(), ElementsAre(1));
}

}  // namespace
}  // namespace qz::test
