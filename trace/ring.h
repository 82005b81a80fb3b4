// The ring of records in the mapped file. Every call but while_tracing needs the mutex.
#pragma once

#include "common/bytes.h"
#include "trace/anchor.h"
#include "trace/shared.h"

namespace qz::tr {

// Makes the whole ring one free record.
void clear_ring(trace_anchor_t* pAnchor);

// Takes up the ring that an earlier run left; false if it is damaged.
[[nodiscard]] bool resume_ring(trace_anchor_t* pAnchor);

// Takes at least `length` bytes from the oldest records and returns them as a numbered, stamped record that is marked
// as being written. Null means that the record is too long. A wait for a reader is a cancellation point.
trace_record_header_t* allocate_space(trace_anchor_t* pAnchor, uint64_t length);

inline void write_component_id(trace_record_header_t& record, const char* id) {
    if (id[0] && id[1] && id[2]) [[likely]] {
        memcpy(record.compId, id, sizeof record.compId);
    } else {
        memset(record.compId, 0, sizeof record.compId);
        memcpy(record.compId, id, strlen(id));
    }
}

// Writes a record, if it fits, of a Body and `tail_size` further bytes. fill(body, tail) writes both.
template <class Body, class Fill>
void append_record(const char* component, RecordType type, uint64_t tail_size, Fill fill) {
    trace_record_header_t* const record = allocate_space(&anchor, round_up(sizeof(Body) + tail_size, padding_unit));
    if (!record) return;
    write_component_id(*record, component);
    Body* const body = reinterpret_cast<Body*>(record);
    ByteWriter tail{mutable_bytes_at(body + 1, tail_size)};
    fill(*body, tail);
    store_shared<RecordType>(&record->function, type);
}

// Returns what `write` does, which runs with the mutex held and only while tracing is on.
template <class Write>
qz_int32_t while_tracing(Write write) {
    const AnchorLock held;
    if (held.error()) return TR_LOCK_FAILED;
    return anchor.uMaxSize != 0 ? write() : 0;
}

}  // namespace qz::tr
