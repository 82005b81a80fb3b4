// The facility's state, all of it under one mutex.
#pragma once

#include <pthread.h>

#include <atomic>

#include "common/fork_handlers.h"
#include "common/guards.h"
#include "trace/format.h"

namespace qz::tr {

struct component_anchor_t;
struct trace_level_spec_t;

// Of this state, a record moves between processors only the mutex's line: what every record writes shares that line,
// and what records only read lies in lines that no record writes.
constexpr size_t cache_line = 64;

struct alignas(cache_line) trace_anchor_t {
    pthread_mutex_t gblMutex = PTHREAD_MUTEX_INITIALIZER;
    trace_record_header_t* pNextFree = nullptr;  // the oldest record; its header always lies within the mapping
    uint32_t seqNumber = 1;
    uint8_t* pMap = nullptr;  // null while tracing is off

    alignas(cache_line) uint8_t* pMapEnd = nullptr;
    trace_record_header_t* pWrap = nullptr;  // the start of the ring
    uint32_t uActualFileSize = 0;
    std::atomic<uint32_t> uMaxSize = 0;  // the longest record, 0 while tracing is off; also read unlocked
    int bInitialized = 0;
    long pageSize = 0;
    component_anchor_t* pFirstComp = nullptr;  // newest first
    uint32_t uRequestedFileSize = TR_DEFAULT_FILE_SIZE;
    trace_level_spec_t* pFirstTraceSpec = nullptr;  // oldest first
    trace_level_spec_t* pLastTraceSpec = nullptr;
    char fileName[TR_FILENAME_SIZE] = {};
    char buffer[TR_MAX_FORMATTED_LENGTH + 1] = {};
};

[[gnu::visibility("hidden")]] extern constinit trace_anchor_t anchor;

inline trace_file_header_t& file_header(const trace_anchor_t* pAnchor) {
    return *reinterpret_cast<trace_file_header_t*>(pAnchor->pMap);
}

// The fork handlers, registered when the library is loaded. A fork while the mutex is held without them would give the
// child a mutex locked for ever, so every lock checks that they are in first.
extern ForkHandlers fork_handlers;

}  // namespace qz::tr

template <>
inline constexpr bool qz::one_mutex_only<qz::tr::fork_handlers> = true;

namespace qz::tr {

// Holds the mutex, unless error() says why not. It is the only guard that unlocks on cancellation, so every inner
// clean-up runs with the mutex still held.
class AnchorLock {
public:
    AnchorLock() : error_{lock_letting_forks_in<fork_handlers>(anchor.gblMutex)} {}
    AnchorLock(const AnchorLock&) = delete;
    ~AnchorLock() {
        if (error_ == 0) unlock_letting_forks_in<fork_handlers>(anchor.gblMutex);
    }

    int error() const { return error_; }

private:
    int error_;
};

}  // namespace qz::tr
