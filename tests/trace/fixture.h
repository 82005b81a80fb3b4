// What the trace tests share.
#pragma once

#include <fcntl.h>
#include <gmock/gmock.h>
#include <sys/mman.h>

#include <atomic>
#include <filesystem>
#include <optional>
#include <span>

#include "common/file.h"
#include "qz_tr.h"
#include "tests/support/child.h"
#include "tests/support/errors.h"
#include "tests/support/trace_reader.h"

namespace qz::test {

using testing::ElementsAre;
using testing::HasSubstr;
using testing::IsEmpty;

constexpr char trace_path[] = "/var/tmp/trace";
constexpr uint32_t page = 4096;
constexpr uint32_t longest_in_one_page = 1988;

// The thread's error as "id/message insert...".
inline std::string error_summary() {
    const HeldError error = current_error();
    std::string text = std::to_string(error->ob_error_id);
    if (error->ob_error_id > 0) {
        EXPECT_STREQ(error->ob_msg_cat, "qz_tr.cat");
        EXPECT_EQ(error->ob_msg_set, 1);
        EXPECT_STREQ(error->ob_msg_default, ob_mesgtbl_trapi_set[error->ob_msg_num]);
        text += "/" + std::to_string(error->ob_msg_num);
    }
    for (const auto& [type, value] : std::span{error->ob_args, error->ob_arg_cnt}) {
        text += " " + (type == OB_ERROR_ARG_CHAR_STR ? value.ob_arg_char_str : std::to_string(value.ob_arg_int));
    }
    return text;
}

// The error that a call has left, whose id must be its result.
inline std::string outcome(qz_int32_t result) {
    const std::string error = error_summary();
    EXPECT_EQ(result, std::stoi(error));
    return error;
}

inline std::string file_name() {
    char name[TR_FILENAME_SIZE];
    EXPECT_EQ(tr_get_filename_1(name), 0);
    return name;
}

inline bool is_tracing() {
    qz_uint32_t size;
    return tr_get_size_1(&size) == 0;
}

// Registers "TEST" with a level that is never 0.
inline qz_int32_t register_test_component() {
    static tr_detail_level_t level;
    static constexpr tr_category_description_t category{0, "All", 1, 1};
    return tr_register_component_1("TEST", &level, &category, 1);
}

// Begins a new run, as a restarted program would.
inline qz_int32_t start_tracing(uint32_t size = page, const std::string& path = trace_path) {
    tr_term();
    EXPECT_EQ(tr_set_size_1(size), 0);
    EXPECT_EQ(tr_set_filename_1(path.c_str()), 0);
    return register_test_component();
}

// Writes a data record of exactly that length, a multiple of 4 from 44 on.
inline void record_of_length(uint32_t id, int length) {
    const std::string block(length - 44, 'x');
    EXPECT_EQ(tr_record_data_1("TEST", id, 1, block.data(), length - 44), 0);
}

template <class T>
void poke(size_t offset, T value) {
    const File file{open(trace_path, O_WRONLY)};
    ASSERT_EQ(pwrite(file.fd(), &value, sizeof value, offset), ssize_t{sizeof value});
}

// The header's words as a live reader sees them, through a mapping of its own.
class LiveHeader {
public:
    LiveHeader()
        : map_{mmap(nullptr, page, PROT_READ | PROT_WRITE, MAP_SHARED, File{open(trace_path, O_RDWR)}.fd(), 0)} {}
    LiveHeader(const LiveHeader&) = delete;
    ~LiveHeader() { munmap(map_, page); }

    std::atomic_ref<uint16_t> flags() const { return at<uint16_t>(trace_header::flags); }
    std::atomic_ref<uint32_t> held_record() const { return at<uint32_t>(trace_header::held_record); }
    std::atomic_ref<uint32_t> tail_request() const { return at<uint32_t>(trace_header::tail_request); }
    std::atomic_ref<uint32_t> oldest() const { return at<uint32_t>(trace_header::oldest); }

private:
    template <class T>
    std::atomic_ref<T> at(size_t offset) const {
        return std::atomic_ref{static_cast<T*>(map_)[offset / sizeof(T)]};
    }

    void* map_;
};

// The numbers of all finished records and wrap gaps go up in steps of 2.
inline void expect_consecutive_numbers(const TraceFile& file) {
    std::optional<uint32_t> previous;
    for (const TraceRecord& record : file.ring) {
        if (record.number == TraceRecord::filler_number) continue;
        ASSERT_TRUE(!previous || record.number == *previous + 2) << record.number << " at " << record.offset;
        previous = record.number;
    }
}

// Every test begins without a trace file and ends the facility, which holds pointers to the test's level arrays.
struct Trace : testing::Test {
    Trace() { std::filesystem::remove(trace_path); }
    ~Trace() override {
        tr_term();
        for (const char* name : {"QZ_TR_FILENAME", "QZ_TR_SIZE", "QZ_TR_TRACE_LEVELS"}) unsetenv(name);
    }

    tr_detail_level_t levels[3] = {9, 9, 9};
    tr_detail_level_t other_levels[3] = {9, 9, 9};
    // Not in the order of their ids.
    static constexpr tr_category_description_t categories[3] = {
        {2, "Errors", 1, 3}, {0, "API", 8, 0}, {1, "Info", 4, 0}};
};

}  // namespace qz::test
