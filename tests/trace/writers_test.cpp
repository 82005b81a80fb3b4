/*
 * Exercises the record writers and checks the trace file they leave behind. Some tests run a
 * separate program that calls the writers, others start tracing and write from the test itself;
 * both then parse the file again and compare headers, records and bodies. Further tests cover
 * refused arguments, records too large for the ring and the error that a writer takes or hands
 * out. The last one works in a child process, because the filter it installs on system calls
 * cannot be lifted.
 */
#include <chrono>

#include "tests/support/allocations.h"
#include "tests/trace/fixture.h"
#include "tests/trace/system_calls.h"

namespace qz::test {
namespace {

using Strings = std::vector<std::string>;
using Values = std::vector<uint64_t>;
using Clock = std::chrono::system_clock;

// All eight bytes differ, so a lost, swapped or truncated half shows in a comparison.
constexpr uint64_t wide = 0x0102030405060708;

// A stamp means nothing without a time base from the same trace, so the caller passes the one to
// convert with.
Clock::time_point time_of(uint64_t stamp, const ob_timeinfo_t& time_base) {
    timespec time;
    ob_cvt_time_1(stamp, &time_base, &time);
    return Clock::from_time_t(time.tv_sec) + std::chrono::nanoseconds{time.tv_nsec};
}

// The file name is relative and so depends on the cd. The levels name the component in lower case
// although its records carry EVRY. The program's output is its process id, which the header test
// compares.
Outcome run_every_writer() {
    return run_command("cd /var/tmp && PATH=" QZ_BINARY_DIR
                       "/bin QZ_TR_FILENAME=trace QZ_TR_TRACE_LEVELS='evry:*' trace_every_writer an argument");
}

TEST_F(Trace, ANewFileHasItsHeaderStartRecordAndFillPattern) {
    const auto margin = std::chrono::seconds{1};
    const auto before = Clock::now() - margin;
    const Outcome run = run_every_writer();
    const auto after = Clock::now() + margin;
    ASSERT_EQ(run.status, 0) << run.output;

    const TraceFile file = read_trace(trace_path);
    ASSERT_EQ(file.bytes.size(), 65536);
    EXPECT_EQ(std::filesystem::status(trace_path).permissions(), std::filesystem::perms{0600});
    // The expected bytes are written out in little-endian order, so other machines skip this
    // check.
    if (std::endian::native == std::endian::little) {
        EXPECT_EQ(file.bytes.substr(0, 24), from_hex("80 00 0200 0000 0000 78000000 01000000 00000000 00000100"));
    }
    EXPECT_EQ(file.word(trace_header::machine), 0);
    EXPECT_EQ(file.word(trace_header::pid), std::stoul(run.output));
    EXPECT_EQ(text_at(file.bytes, trace_header::program), "trace_every_writer");
    EXPECT_EQ(text_at(file.bytes, trace_header::build), "Unknown");
    // Unused bytes hold the low byte of their own offset: 116 is 0x74, hence 74 75 76 77. At
    // 0xfefe the pattern wraps from ff to 00.
    EXPECT_EQ(to_hex(file.bytes.substr(116, 4)), "74757677");
    EXPECT_EQ(to_hex(file.bytes.substr(0xfefe, 4)), "feff0001");

    EXPECT_EQ(file.ring[0].type, TraceRecord::free_space);
    EXPECT_EQ(file.ring[0].number, 0xfff);
    const TraceRecord& start = file.ring[1];
    EXPECT_EQ(std::tuple(start.offset, start.bytes.size(), start.type, start.number, start.component, start.word(36)),
              std::tuple(120, 56, TraceRecord::start, 2, "____", std::stoul(run.output)));
    expect_consecutive_numbers(file);

    // The header and the start record each carry a time base, and the stamps must convert sensibly
    // with either. For both, the times must not run backwards and must stay within the run, give
    // or take the margin.
    for (const auto& time_base :
         {value_at<ob_timeinfo_t>(file.bytes, trace_header::time_base), value_at<ob_timeinfo_t>(start.bytes, 40)}) {
        auto earliest = before;
        for (const TraceRecord& record : file.of()) {
            const auto time = time_of(record.stamp, time_base);
            EXPECT_TRUE(earliest <= time && time <= after) << "record " << record.id;
            earliest = time;
        }
    }
}

TEST_F(Trace, EveryWriterLaysOutItsBody) {
    ASSERT_EQ(run_every_writer().status, 0);
    // The lengths follow from the layout. Strings start at byte 48, packed with their terminators
    // and padded to a multiple of 4: "ab" and "c" take 5 bytes, so 48 + 8 = 56. Each block has a
    // 4-byte length before its padded data: 40 + (4 + 4) + (4 + 4) = 56. Values follow byte 40
    // directly, so three of 32 bits give 52.
    const struct {
        uint16_t type;
        uint32_t id;
        size_t length;
        Strings strings_or_blocks;
        Values values;
    } expected[] = {
        {1, 1, 40},
        {15, 2, 56, {"ab", "c"}},
        {15, 3, 56, {"listed"}},
        {15, 0xffffffff, 52, {"one"}},
        {15, 5, 56, {"x=42"}},
        {15, 6, 52, {"007"}},
        {15, 0xffffffff, 52, {"p!"}},
        {15, 0xffffffff, 52, {""}},
        {3, 9, 56, {"a", "wxyz"}},
        {3, 10, 56, {"", "12345"}},
        {3, 11, 40},
        {12, 12, 52, {}, {1, 2, 3}},
        {12, 13, 40},
        {13, 14, 56, {}, {wide, wide + 1}},
        {13, 15, 48, {}, {wide}},
        {12, 16, 44, {}, {0xffffffff}},
        {12, 17, 48, {}, {0xfffffffe, 3}},
        {12, 18, 44, {}, {0x80000000}},
        {12, 19, 48, {}, {4, 5}},
        {13, 20, 48, {}, {UINT64_MAX}},
        {13, 21, 56, {}, {UINT64_MAX - 1, 6}},
        {13, 22, 48, {}, {wide}},
        {13, 23, 56, {}, {7, wide}},
        {14, 24, 148},
    };
    const auto records = read_trace(trace_path).of();
    // The loop below indexes `expected` by record, so a different count must end the test here.
    ASSERT_EQ(records.size(), std::size(expected));
    for (size_t i = 0; i < records.size(); ++i) {
        SCOPED_TRACE(i + 1);
        const auto& [type, id, length, strings_or_blocks, values] = expected[i];
        const TraceRecord& record = records[i];
        EXPECT_EQ(std::tuple(record.type, record.id, record.bytes.size()), std::tuple(type, id, length));
        // The component takes four bytes, and a shorter one is padded with zeros. The explicit
        // length keeps those zeros in the expected string.
        EXPECT_EQ(record.bytes.substr(12, 4), i == 0 ? std::string("AB\0\0", 4) : "EVRY");
        EXPECT_EQ(type == 3 ? record.blocks : record.strings, strings_or_blocks);
        EXPECT_EQ(record.values, values);
    }

    // Texts are given as offsets into the record. Two arguments of 16 bytes each follow byte 80,
    // so the texts start at 112: "func" takes 5 bytes, which puts "file.c" at 117, and so on to
    // the text argument at 143. The other argument holds its value in place of an offset.
    const std::string& error = records.back().bytes;
    EXPECT_THAT((value_at<std::array<uint32_t, 10>>(error, 36)),
                ElementsAre(77, 123, 112, 117, 124, 3, 9, 129, 135, 2));
    EXPECT_EQ(std::pair(value_at<uint32_t>(error, 80), value_at<uint64_t>(error, 88)), std::pair(5U, 143UL));
    EXPECT_EQ(std::pair(value_at<uint32_t>(error, 96), value_at<uint64_t>(error, 104)), std::pair(2U, wide));
    EXPECT_EQ(error.substr(112, 35), std::string("func\0file.c\0ffdc\0x.cat\0%s %lld\0arg", 35));
}

TEST_F(Trace, ShortBlocksAndIdsAreCopiedExactly) {
    ASSERT_EQ(start_tracing(), 0);
    const std::string characters = "abcdefghijklmnopqrstuvwxyz0123456789";
    for (size_t length = 0; length <= characters.size(); ++length) {
        // Runs through one to five characters. The record keeps four, so "abcde" is stored as
        // "abcd" and "a" is followed by three zeros.
        const std::string id = characters.substr(0, 1 + length % 5);
        // The heap array is exactly as long as the block, so that reading beyond the block also
        // leaves the allocation, where a memory checker can notice it.
        const auto block = std::make_unique<char[]>(length);
        characters.copy(block.get(), length);
        ASSERT_EQ(tr_record_data_1(id.c_str(), 1, 2, block.get(), int(length), "end", 3), 0);
        const TraceRecord record = read_trace(trace_path).ring.back();
        EXPECT_EQ(record.bytes.substr(12, 4), (id + std::string(3, '\0')).substr(0, 4));
        EXPECT_THAT(record.blocks, ElementsAre(characters.substr(0, length), "end"));
    }
}

TEST_F(Trace, BadArgumentsGiveACodeAndLeaveNoTrace) {
    // Both are static so that the lambdas can use them without a capture, which they need to
    // convert to plain function pointers. The typed null also passes through `...` as a pointer.
    static constexpr const char* none = nullptr;
    static const char* empty = "";
    // A missing component or a bad count is reported even while tracing is off. Faults in the data
    // itself, such as a null block or a length above 1048576, give 0 then and their code once
    // tracing is on.
    const struct {
        qz_int32_t (*call)();
        int while_off, while_on;
    } cases[] = {
        {[] { return tr_record_id_1("", 1); }, 2, 2},
        {[] { return tr_record_strings_1(none, 1, 0); }, 2, 2},
        {[] { return tr_record_printf_1(none, "x"); }, 2, 2},
        {[] { return tr_record_data_1("", 1, 17); }, 2, 2},
        {[] { return tr_record_int64_1(none, 1, 1); }, 2, 2},
        {[] { return tr_record_error_1("", 1, none, 0, none, nullptr); }, 2, 2},
        {[] { return tr_record_strings_1("TEST", 1, 0); }, 34, 34},
        {[] { return tr_record_strings_1("TEST", 1, 33); }, 34, 34},
        {[] { return tr_record_strings_1("TEST", 1, 2, "a", none); }, 27, 27},
        {[] { return tr_record_string_1("TEST", ""); }, 27, 27},
        {[] { return tr_record_printf_1("TEST", empty, 0); }, 33, 33},
        {[] { return tr_record_printf_1("TEST", "%ls", L"\u20ac"); }, 0, 28},
        {[] { return tr_record_data_1("TEST", 1, 17); }, 29, 29},
        {[] { return tr_record_data_1("TEST", 1, 2, "a", 1, none, 0); }, 0, 30},
        {[] { return tr_record_data_1("TEST", 1, 1, "a", -1); }, 0, 31},
        {[] { return tr_record_data_1("TEST", 1, 1, "a", 1048577); }, 0, 31},
    };
    for (const auto& c : cases) EXPECT_EQ(c.call(), c.while_off) << "case " << &c - cases;
    ASSERT_EQ(start_tracing(), 0);
    // Leaves a known error on the thread. It must still be there at the end, which shows that
    // failing writers report through their result and do not touch the thread's error.
    ASSERT_EQ(tr_unregister_component_1("none"), 26);
    for (const auto& c : cases) EXPECT_EQ(c.call(), c.while_on) << "case " << &c - cases;
    EXPECT_THAT(read_trace(trace_path).of(), IsEmpty());
    EXPECT_EQ(error_summary(), "26/26 none");
}

// Passes the values 0, 1, 2 ... but claims that there are `count`.
template <class Value, size_t... Index>
qz_int32_t count_up(decltype(tr_record_values_32_1) writer, uint32_t count, std::index_sequence<Index...>) {
    // `Value` sets the width at which the variadic arguments are passed, and it has to match what
    // the writer reads. Both writers have the same function type, so one declaration serves for
    // either.
    return writer("TEST", 1, count, Value{Index}...);
}

TEST_F(Trace, WhatExceedsHalfTheRingIsCut) {
    ASSERT_EQ(start_tracing(), 0);
    const auto newest = [](qz_int32_t result) {
        EXPECT_EQ(result, 0);
        return read_trace(trace_path).of().back();
    };
    const std::string filling(longest_in_one_page - 48 - 1, 's');
    const std::string third(900, 't');
    const char* const unexamined = nullptr;

    // Two strings need 48 + 2 * 901 = 1850 bytes, and a third does not fit. The null after it
    // would give code 27 if it were looked at, so the writer must stop at the first string that
    // does not fit.
    EXPECT_THAT(
        newest(tr_record_strings_1("TEST", 1, 4, third.c_str(), third.c_str(), third.c_str(), unexamined)).strings,
        ElementsAre(third, third));
    // `filling` and its terminator use up the longest record exactly, so not even "a" fits behind
    // it. With one more character the record is still written, but without a string.
    EXPECT_THAT(newest(tr_record_strings_1("TEST", 1, 2, filling.c_str(), "a")).strings, ElementsAre(filling));
    EXPECT_THAT(newest(tr_record_string_1("TEST", (filling + "s").c_str())).strings, IsEmpty());
    EXPECT_THAT(newest(tr_record_printf_1("TEST", "%-2000s", "a")).strings, ElementsAre("a" + std::string(1022, ' ')));

    const std::string block(longest_in_one_page - 44, 'b');
    // The first block leaves no room for even the 4-byte length of the empty one. The null block
    // with length -1 comes after the cut and must not be checked.
    EXPECT_THAT(newest(tr_record_data_1("TEST", 1, 3, block.data(), int(block.size()), "", 0, unexamined, -1)).blocks,
                ElementsAre(block));
    // The claimed length is the greatest accepted and far exceeds what `block` holds, so the
    // writer has to measure before it copies.
    EXPECT_THAT(newest(tr_record_data_1("TEST", 1, 2, "a", 1, block.data(), 1048576)).blocks, ElementsAre("a"));

    // Either count makes a length that is 4 or 8 modulo 2^32.
    const Values narrow =
        newest(count_up<int32_t>(tr_record_values_32_1, 0x40000001, std::make_index_sequence<487>{})).values;
    // The values count up from 0, so the last of 487 is 486. They take 40 + 487 * 4 = 1988 bytes;
    // the 243 wide ones below take 1984, and one more would make 1992.
    EXPECT_EQ(std::pair(narrow.size(), narrow.back()), std::pair(487UL, 486UL));
    const Values broad =
        newest(count_up<int64_t>(tr_record_values_64_1, 0x20000001, std::make_index_sequence<243>{})).values;
    EXPECT_EQ(std::pair(broad.size(), broad.back()), std::pair(243UL, 242UL));
}

TEST_F(Trace, AnErrorRecordTakesTheGivenErrorOrHandsOutTheThreads) {
    ASSERT_EQ(start_tracing(), 0);
    // With neither a given error nor one on the thread, the call succeeds but writes nothing: id 1
    // is absent from the list below.
    EXPECT_EQ(tr_record_error_1("TEST", 1, "no error", 0, nullptr, nullptr), 0);

    ob_set_error_1(5, "ffdc", nullptr, 0, 0, "the thread's");
    ob_error_t* fetched = nullptr;
    EXPECT_EQ(tr_record_error_1("TEST", 2, nullptr, 0, nullptr, &fetched), 0);
    // The error handed out must outlive the thread's own, so that one is cleared before the text
    // is read. The caller releases what it was handed.
    ob_set_no_error_1();
    ASSERT_NE(fetched, nullptr);
    EXPECT_STREQ(fetched->ob_msg_default, "the thread's");
    // `fetched` is now set and so is the error to record. The function name alone fills the
    // longest record, so the whole record is dropped, yet the result is 0.
    EXPECT_EQ(tr_record_error_1("TEST", 3, std::string(longest_in_one_page, 'f').c_str(), 0, nullptr, &fetched), 0);
    ob_rel_error_1(fetched);

    ob_error_arg_t textless{OB_ERROR_ARG_CHAR_STR};
    textless.ob_arg_value.ob_arg_char_str = nullptr;
    ob_error_t* given;
    ob_apkg_error_1(&given, 6, nullptr, nullptr, 0, 0, nullptr, &textless, 1);
    EXPECT_EQ(tr_record_error_1("TEST", 4, nullptr, 0, nullptr, &given), 0);
    ob_rel_error_1(given);

    const TraceFile file = read_trace(trace_path);
    ASSERT_THAT(file.ids(), ElementsAre(2, 4));
    using Words = std::array<uint32_t, 10>;
    // An absent text has offset 0. Without arguments the texts start at 80, so "ffdc" lies there
    // and the message 5 bytes later at 85.
    EXPECT_THAT(value_at<Words>(file.of()[0].bytes, 36), ElementsAre(5, 0, 0, 0, 80, 0, 0, 0, 85, 0));
    EXPECT_THAT(value_at<Words>(file.of()[1].bytes, 36), ElementsAre(6, 0, 0, 0, 0, 0, 0, 0, 0, 1));
    EXPECT_EQ(value_at<uint64_t>(file.of()[1].bytes, 88), 0);
}

TEST_F(Trace, WritersNeitherAllocateNorCallTheKernel) {
    const auto write_many = [] {
        for (int i = 0; i < 100; ++i) {
            tr_record_id_1("TEST", 1);
            tr_record_data_1("TEST", 2, 1, "data", 4);
            tr_record_string_1("TEST", "text");
            tr_record_printf_1("TEST", "%d", i);
            tr_record_int64_1("TEST", 3, i);
            tr_record_error_1("TEST", 4, "f", 1, "f.c", nullptr);
        }
    };
    const int status = in_child([&] {
        ASSERT_EQ(start_tracing(), 0);
        // The error writer is passed no error and takes the thread's, so one is set before
        // allocations are counted; otherwise it would have nothing to write.
        ob_set_error_1(5, nullptr, nullptr, 0, 0, "text");
        ASSERT_EQ(count_allocations(write_many), 0);
#ifndef __SANITIZE_ADDRESS__
        forbid_system_calls();
        write_many();
        // Ends through exit_group, which the filter allows. Leaving the lambda would run code that
        // may need other system calls.
        _exit(0);
#endif
    });
    EXPECT_EQ(status, 0);
    // The error record comes last in each round, so finding its id shows that the writers really
    // recorded something.
    EXPECT_THAT(read_trace(trace_path).ids(), testing::Contains(4));
}

}  // namespace
}  // namespace qz::test
