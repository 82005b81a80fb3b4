// Reads a trace file by its byte offsets, without the library's structures. A malformed file throws.
//
//     for (const TraceRecord& record : read_trace(path).of("_SEM")) ... record.id, record.blocks, record.strings
#pragma once

#include <cstdint>
#include <cstring>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "tests/support/scratch.h"

namespace qz::test {

// The value at an offset, in the host's byte order.
template <class T>
T value_at(std::string_view bytes, size_t offset = 0) {
    if (offset + sizeof(T) > bytes.size()) throw std::out_of_range{"no value at " + std::to_string(offset)};
    T value;
    memcpy(&value, bytes.data() + offset, sizeof value);
    return value;
}

// The NUL-terminated text at an offset.
inline std::string text_at(std::string_view bytes, size_t offset) {
    const size_t end = bytes.find('\0', offset);
    if (end == bytes.npos) throw std::out_of_range{"no text at " + std::to_string(offset)};
    return std::string{bytes.substr(offset, end - offset)};
}

struct TraceRecord {
    enum Type : uint16_t {
        free_space = 0,
        id_only = 1,
        data = 3,
        values_32 = 12,
        values_64 = 13,
        error = 14,
        text = 15,
        start = 16,
        being_written = 0xffff,
    };
    static constexpr uint32_t filler_number = 0xfff;

    size_t offset;      // in the file
    std::string bytes;  // all of it, header included
    Type type;
    uint32_t number;
    std::string component;
    uint64_t thread;
    uint64_t stamp;
    uint32_t id;                       // the caller's trace id
    std::vector<std::string> blocks;   // of a data record
    std::vector<std::string> strings;  // of a text record
    std::vector<uint64_t> values;      // of a values record, not sign-extended

    uint32_t word(size_t at) const { return value_at<uint32_t>(bytes, at); }
    // Written by a record call, and finished.
    bool has_content() const { return type != free_space && type != start && type != being_written; }
};

inline std::vector<uint32_t> ids_in(const std::vector<TraceRecord>& records) {
    std::vector<uint32_t> ids;
    for (const TraceRecord& record : records) ids.push_back(record.id);
    return ids;
}

// Offsets in the file's header.
namespace trace_header {
constexpr size_t properties = 0, platform = 1, version = 2, flags = 4, node = 6, ring = 8, held_record = 12,
                 tail_request = 16, file_size = 20, time_base = 24, machine = 40, oldest = 44, pid = 48, program = 52,
                 build = 84, size = 120;
}

struct TraceFile {
    std::string bytes;
    std::vector<TraceRecord> ring;  // every record, oldest first

    uint32_t word(size_t at) const { return value_at<uint32_t>(bytes, at); }

    // What the record calls wrote, oldest first: one component's or, by default, everyone's.
    std::vector<TraceRecord> of(std::string_view component = {}) const {
        std::vector<TraceRecord> chosen;
        for (const TraceRecord& record : ring) {
            if (record.has_content() && (component.empty() || record.component == component)) chosen.push_back(record);
        }
        return chosen;
    }

    // The trace ids of the same records.
    std::vector<uint32_t> ids(std::string_view component = {}) const { return ids_in(of(component)); }
};

namespace trace_reader {

inline void require(bool holds, const char* what, size_t offset) {
    if (!holds) throw std::runtime_error{"trace record at " + std::to_string(offset) + ": " + what};
}

inline void read_blocks(TraceRecord& record) {
    size_t at = 40;
    for (uint32_t left = record.word(36); left > 0; --left) {
        const size_t length = record.word(at);
        require(at + 4 + length <= record.bytes.size(), "a block runs over", record.offset);
        record.blocks.push_back(record.bytes.substr(at + 4, length));
        at += 4 + (length + 3) / 4 * 4;
    }
}

inline void read_strings(TraceRecord& record) {
    size_t at = 48;
    for (uint32_t left = record.word(36); left > 0; --left) {
        at += record.strings.emplace_back(text_at(record.bytes, at)).size() + 1;
    }
    require(at - 48 == record.word(40), "the strings' size is wrong", record.offset);
}

template <class Value>
void read_values(TraceRecord& record) {
    for (size_t i = 0; i < record.word(36); ++i) {
        record.values.push_back(value_at<Value>(record.bytes, 40 + i * sizeof(Value)));
    }
}

inline TraceRecord read_record(std::string_view file, size_t offset) {
    const size_t length = value_at<uint32_t>(file, offset);
    require(length >= 32 && offset + length <= file.size(), "bad length", offset);
    TraceRecord record{offset, std::string{file.substr(offset, length)}};
    record.type = value_at<TraceRecord::Type>(record.bytes, 4);
    record.number = record.word(8);
    record.component = record.bytes.substr(12, 4).c_str();
    record.thread = value_at<uint64_t>(record.bytes, 16);
    record.stamp = value_at<uint64_t>(record.bytes, 24);
    return record;
}

inline void read_body(TraceRecord& record) {
    if (record.has_content()) record.id = record.word(32);
    if (record.type == TraceRecord::data) read_blocks(record);
    if (record.type == TraceRecord::text) read_strings(record);
    if (record.type == TraceRecord::values_32) read_values<uint32_t>(record);
    if (record.type == TraceRecord::values_64) read_values<uint64_t>(record);
}

}  // namespace trace_reader

// The records with their headers read but not their bodies. They must tile the ring exactly.
inline std::vector<TraceRecord> walk_trace(std::string_view file) {
    const size_t oldest = value_at<uint32_t>(file, trace_header::oldest);
    trace_reader::require(oldest >= trace_header::size, "it lies in the header", oldest);
    std::vector<TraceRecord> ring;
    size_t offset = oldest;
    do {
        const size_t end = offset + ring.emplace_back(trace_reader::read_record(file, offset)).bytes.size();
        trace_reader::require(offset >= oldest || end <= oldest, "it overlaps the oldest", offset);
        offset = end == file.size() ? trace_header::size : end;
    } while (offset != oldest);
    return ring;
}

// The writer may still have the file mapped, as long as it is not writing just now.
inline TraceFile read_trace(const std::string& path) {
    TraceFile file{read_file(path)};
    file.ring = walk_trace(file.bytes);
    for (TraceRecord& record : file.ring) trace_reader::read_body(record);
    return file;
}

}  // namespace qz::test
