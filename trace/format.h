// The trace file: a header, then a ring of records that lie end to end. Integers are in the writer's byte order.
// Fields named `unused`, and all padding, keep whatever the space held before.
#pragma once

#include <bit>
#include <cstddef>
#include <cstdint>

#include "qz_tr.h"

namespace qz::tr {

constexpr uint8_t property_little_endian = 0x80;
constexpr uint8_t property_reinitialise = 0x40;  // never set by a writer
constexpr uint8_t own_properties = std::endian::native == std::endian::little ? property_little_endian : 0;
constexpr uint16_t format_version = 2;
constexpr uint16_t flag_awaiting_reader = 0x8000;
constexpr uint32_t smallest_file = 4096;
constexpr size_t name_size = 32;

// Records are numbered in even steps, so neither odd number is ever a record's.
constexpr uint32_t sequence_step = 2;
constexpr uint32_t no_record_held = 1;
constexpr uint32_t filler_number = 0xfff;

struct trace_file_header_t {
    uint8_t uProperties;
    uint8_t uPlatform;
    uint16_t uVersion;
    uint16_t uFlags;
    uint16_t uNodeNumber;
    uint32_t uOffset;   // of the ring
    uint32_t uSeqLock;  // a reader's: the number of the record that it is reading
    uint32_t uTailReq;  // a reader's: bytes that count against the longest record
    uint32_t uActualFileSize;
    ob_timeinfo_t timeInfo;  // for the records that are older than every start record
    uint32_t machineId;
    uint32_t uOldestRecordOffset;  // also where the next record goes
    uint32_t uPid;
    char program[name_size];
    char buildName[name_size];
    uint32_t unused;
};

constexpr uint32_t ring_offset = sizeof(trace_file_header_t);

enum class RecordType : uint16_t {
    free_space = 0,
    id = 1,
    data = 3,
    values_32 = 12,
    values_64 = 13,
    error = 14,
    strings = 15,
    start = 16,
    being_written = 0xffff,
};

// This writer pads records and blocks to this unit, but a file that it keeps may have a record anywhere. Being
// packed, the records are accessed without any assumption about their alignment.
constexpr size_t padding_unit = 4;

struct [[gnu::packed, gnu::may_alias]] trace_record_header_t {
    uint32_t length;  // to the next record: up to 31 bytes more than the body needs
    RecordType function;
    uint16_t reserved;
    uint32_t seqNumber;
    char compId[TR_COMPONENT_ID_LENGTH];
    uint64_t threadId;
    uint64_t timeStamp;
};

constexpr uint32_t shortest_record = sizeof(trace_record_header_t);

struct [[gnu::packed, gnu::may_alias]] trace_record_id_t {
    trace_record_header_t header;
    uint32_t id;
    uint32_t unused;
};

// The strings follow, each with its NUL.
struct [[gnu::packed, gnu::may_alias]] trace_record_strings_t {
    trace_record_header_t header;
    uint32_t id;
    uint32_t number;
    uint32_t len_strings;
    uint32_t unused;
};

// The blocks follow, each a trace_data_t, its bytes and padding.
struct [[gnu::packed, gnu::may_alias]] trace_record_data_t {
    trace_record_header_t header;
    uint32_t trace_id;
    uint32_t n_blocks;
};

struct trace_data_t {
    int32_t length;
};

// The values follow.
struct [[gnu::packed, gnu::may_alias]] trace_record_values_t {
    trace_record_header_t header;
    uint32_t id;
    uint32_t number;
};

// The arguments follow, then the texts. A text's offset counts from the start of the record; 0 stands for none.
struct [[gnu::packed, gnu::may_alias]] trace_record_error_t {
    trace_record_header_t header;
    uint32_t traceId;
    int32_t errorId;
    uint32_t lineNumber;
    uint32_t funcNameOffset;
    uint32_t fileNameOffset;
    uint32_t ffdcIdOffset;
    int32_t msgSetNumber;
    int32_t msgNumber;
    uint32_t msgCatNameOffset;
    uint32_t defMsgOffset;
    uint32_t argCount;
    uint32_t unused;
};

struct [[gnu::packed, gnu::may_alias]] ErrorArgument {
    uint32_t type;
    uint32_t unused;
    uint64_t value;  // for a string, the offset of its text
};

// Opens the records of one run of a program.
struct [[gnu::packed, gnu::may_alias]] trace_record_start_t {
    trace_record_header_t header;
    uint32_t traceId;  // unused
    uint32_t pid;
    ob_timeinfo_t timeInfo;
};

static_assert(ring_offset == 120 && shortest_record == 32);

}  // namespace qz::tr
