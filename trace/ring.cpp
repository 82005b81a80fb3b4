// The process may be killed between any two stores, and the next run must still find records that tile the ring.
// So a record first swallows the old ones, and is only shortened once a header stands behind its new end.

#include "trace/ring.h"

#include <unistd.h>

#include <optional>

namespace qz::tr {
namespace {

// How long a reader may hold the writer back.
struct Patience {
    int sleeps;
    useconds_t microseconds_each;
};
constexpr Patience for_held_record{400, 5000};
constexpr Patience for_tail_request{20, 25000};

// Adjacent old records, from the oldest on, that are about to be overwritten.
struct Stretch {
    uint32_t length = 0;
    const trace_record_start_t* last_start = nullptr;
};

trace_record_header_t* record_at(const trace_anchor_t* pAnchor, uint32_t offset) {
    return reinterpret_cast<trace_record_header_t*>(pAnchor->pMap + offset);
}

uint32_t offset_of(const trace_anchor_t* pAnchor, const trace_record_header_t* record) {
    return static_cast<uint32_t>(reinterpret_cast<const uint8_t*>(record) - pAnchor->pMap);
}

void label(trace_record_header_t* record, RecordType type, uint32_t length, uint32_t number) {
    store_shared<RecordType>(&record->function, type);
    store_shared<uint32_t>(&record->length, length);
    store_shared<uint32_t>(&record->seqNumber, number);
}

void set_oldest(trace_anchor_t* pAnchor, uint32_t offset) {
    trace_record_header_t* const oldest =
        offset == pAnchor->uActualFileSize ? pAnchor->pWrap : record_at(pAnchor, offset);
    pAnchor->pNextFree = oldest;
    store_shared<uint32_t>(&file_header(pAnchor).uOldestRecordOffset, offset_of(pAnchor, oldest));
}

void enter_ring(trace_anchor_t* pAnchor, uint32_t oldest, uint32_t newest_number) {
    pAnchor->seqNumber = newest_number;
    pAnchor->pWrap = record_at(pAnchor, ring_offset);
    set_oldest(pAnchor, oldest);
}

template <class Condition>
bool wait_until(Patience patience, Condition holds) {
    for (int sleeps = 0; sleeps < patience.sleeps; ++sleeps) {
        usleep(patience.microseconds_each);
        if (holds()) return true;
    }
    return false;
}

[[gnu::cold, gnu::noinline]] void wait_tail(trace_anchor_t* pAnchor, uint32_t seqNumber) {
    trace_file_header_t& header = file_header(pAnchor);
    if (wait_until(for_held_record, [&] { return load_shared<uint32_t>(&header.uSeqLock) != seqNumber; })) return;
    store_shared<uint32_t>(&header.uSeqLock, no_record_held);
}

[[gnu::cold, gnu::noinline]] void do_coordination(trace_anchor_t* pAnchor) {
    trace_file_header_t& header = file_header(pAnchor);
    const auto withdrawn = [&] { return load_shared<uint32_t>(&header.uTailReq) == 0; };
    if (withdrawn()) return;
    store_shared<uint16_t>(&header.uFlags, flag_awaiting_reader);
    if (wait_until(for_tail_request, withdrawn)) return store_shared<uint16_t>(&header.uFlags, 0);
    // The flag stays, which tells the reader that it was overrun.
    store_shared<uint32_t>(&header.uTailReq, 0);
    store_shared<uint32_t>(&header.uSeqLock, no_record_held);
}

// A pending tail request admits, after a wait, any record that the ring can hold.
bool admit(trace_anchor_t* pAnchor, uint64_t length) {
    if (length > pAnchor->uActualFileSize - ring_offset) return false;
    const uint32_t requested = load_shared<uint32_t>(&file_header(pAnchor).uTailReq);
    if (static_cast<uint32_t>(length) + requested <= pAnchor->uMaxSize) return true;
    if (requested == 0) return false;
    do_coordination(pAnchor);
    return true;
}

// Anyone may have written to the file: a length that cannot be right counts as all the room that is left.
uint32_t trusted_length(const trace_record_header_t* record, uint32_t room) {
    const uint32_t length = load_shared<uint32_t>(&record->length);
    return length >= shortest_record && length <= room - shortest_record ? length : room;
}

// Gathers old records until they make `wanted` bytes or the file ends.
Stretch gather(trace_anchor_t* pAnchor, uint32_t wanted) {
    const trace_file_header_t& header = file_header(pAnchor);
    const uint32_t first = offset_of(pAnchor, pAnchor->pNextFree);
    const uint32_t room = pAnchor->uActualFileSize - first;
    Stretch stretch;
    do {
        const trace_record_header_t* const old = record_at(pAnchor, first + stretch.length);
        const uint32_t number = old->seqNumber;
        if (number == load_shared<uint32_t>(&header.uSeqLock)) wait_tail(pAnchor, number);
        const uint32_t length = trusted_length(old, room - stretch.length);
        if (old->function == RecordType::start && length >= sizeof(trace_record_start_t)) {
            stretch.last_start = reinterpret_cast<const trace_record_start_t*>(old);
        }
        stretch.length += length;
    } while (stretch.length < wanted && stretch.length < room);
    return stretch;
}

// The records of a run outlive its start record, so the header takes over what a reader needs to date them.
void inherit_run(trace_file_header_t& header, const trace_record_start_t& start) {
    store_shared<uint32_t>(&header.uPid, start.pid);
    memcpy(&header.timeInfo, &start.timeInfo, sizeof header.timeInfo);
}

// Turns the stretch into the newest record, and splits off what that does not need.
trace_record_header_t* overwrite(trace_anchor_t* pAnchor, Stretch stretch, RecordType type, uint32_t needed) {
    if (stretch.last_start) inherit_run(file_header(pAnchor), *stretch.last_start);
    trace_record_header_t* const record = pAnchor->pNextFree;
    const uint32_t offset = offset_of(pAnchor, record);
    uint32_t length = stretch.length;
    label(record, type, length, pAnchor->seqNumber += sequence_step);
    if (length - needed >= shortest_record) {
        label(record_at(pAnchor, offset + needed), RecordType::free_space, length - needed, filler_number);
        length = needed;
        store_shared<uint32_t>(&record->length, length);
    }
    set_oldest(pAnchor, offset + length);
    return record;
}

// The header of the record at an offset, if that is one that a writer can have left.
std::optional<trace_record_header_t> intact_record(Bytes file, uint32_t offset) {
    ByteReader in{file};
    in.seek(offset);
    const auto record = in.native<trace_record_header_t>();
    if (record.length < shortest_record) return {};
    in.skip(record.length - shortest_record);
    if (!in.ok() || (record.seqNumber % sequence_step != 0 && record.seqNumber != filler_number)) return {};
    return record;
}

}  // namespace

void clear_ring(trace_anchor_t* pAnchor) {
    label(record_at(pAnchor, ring_offset), RecordType::free_space, pAnchor->uActualFileSize - ring_offset, 0);
    enter_ring(pAnchor, ring_offset, 0);
}

bool resume_ring(trace_anchor_t* pAnchor) {
    trace_file_header_t& header = file_header(pAnchor);
    store_shared<uint16_t>(&header.uFlags, 0);
    uint32_t oldest = load_shared<uint32_t>(&header.uOldestRecordOffset);
    if (header.uOffset != ring_offset || oldest < ring_offset) return false;

    const Bytes file{pAnchor->pMap, pAnchor->pMapEnd};
    uint32_t newest_number = 0;
    uint32_t offset = oldest;
    do {
        const auto record = intact_record(file, offset);
        if (!record) return false;
        const uint32_t end = offset + record->length;
        if (offset < oldest && oldest < end) {
            // Its writer died before it had moved the mark on: what lies before the mark is free.
            if (oldest - offset < shortest_record) return false;
            label(record_at(pAnchor, offset), RecordType::free_space, oldest - offset, filler_number);
            oldest = offset;
            break;
        }
        if (record->seqNumber != filler_number) newest_number = record->seqNumber;
        offset = end == file.size() ? ring_offset : end;
    } while (offset != oldest);

    enter_ring(pAnchor, oldest, newest_number);
    return true;
}

[[gnu::flatten]] trace_record_header_t* allocate_space(trace_anchor_t* pAnchor, uint64_t length) {
    if (!admit(pAnchor, length)) return nullptr;
    const auto needed = static_cast<uint32_t>(length);
    Stretch stretch = gather(pAnchor, needed);
    if (stretch.length < needed) [[unlikely]] {
        // The end of the file is given up. From the start of the ring there is room for whatever was admitted.
        overwrite(pAnchor, stretch, RecordType::free_space, stretch.length);
        stretch = gather(pAnchor, needed);
    }
    qz_uint64_t now;
    ob_get_ctr_1(&now);
    trace_record_header_t* const record = overwrite(pAnchor, stretch, RecordType::being_written, needed);
    record->threadId = pthread_self();
    record->timeStamp = now;
    return record;
}

}  // namespace qz::tr
