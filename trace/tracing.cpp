/*
 * Starting a run opens, sizes and maps the trace file, then either takes up the ring that an
 * earlier run left there or writes a new header and an empty ring, and ends with a start record.
 * The anchor holds the mapping and its bounds, and a non-null pMap means that a file is mapped.
 * The start sets uMaxSize once the ring is ready and unmapping zeroes it, which is how
 * while_tracing knows whether to write. A guard undoes a start that ends early, and a stop by the
 * writing process flushes the mapping before removing it.
 */
#include "trace/tracing.h"

#include <fcntl.h>
#include <sys/mman.h>
#include <unistd.h>

#include <algorithm>
#include <array>

#include "common/file.h"
#include "qz_ob_proc.h"
#include "trace/errors.h"
#include "trace/file.h"
#include "trace/ring.h"

namespace qz::tr {
namespace {

constexpr char start_component[] = "____";

// Padded with NULs, of which there is at least one.
using Name = std::array<char, name_size>;

constexpr Name build_name{"Unknown"};

Name program_name() {
    Name name{};
    if (ob_get_proc_args_1(getpid(), name.data(), name_size) == -1) return {};
    // The search stops one short of the end, so a name that fills the whole array still gives up
    // its last byte to a NUL.
    std::fill(std::find(name.begin(), name.end() - 1, '\0'), name.end(), '\0');
    return name;
}

ob_timeinfo_t measure_time_base() {
    ob_timeinfo_t time_base{};
    ob_get_procspeed_1(&time_base);
    return time_base;
}

// Opens, sizes and maps the file. Only one that already had the requested size is worth a look.
int map_file(trace_anchor_t* pAnchor, int& fd, bool& may_be_kept) {
    uint64_t size = 0;
    if (const int code = open_trace_file(pAnchor->fileName, O_RDWR | O_CREAT, fd, size)) return code;

    const uint64_t page_size = pAnchor->pageSize;
    // A request of 0 still gives one page; with pages of 4096 bytes, a request of 5000 gives 8192.
    const uint64_t wanted = round_up(std::max<uint64_t>(pAnchor->uRequestedFileSize, 1), page_size);
    // The existing size counts too, because whichever size is mapped must fit the 32-bit
    // uActualFileSize.
    if (std::max(wanted, size) > UINT32_MAX) return set_error_int(TR_RESIZE_FAILED, EFBIG);
    may_be_kept = size == wanted;
    if (!may_be_kept) {
        if (const int code = grow_trace_file(fd, wanted, page_size, size)) return code;
    }
    if (const int code = allocate_trace_file(fd, size)) return code;

    void* const map = mmap(nullptr, size, PROT_READ | PROT_WRITE, MAP_SHARED, fd, 0);
    if (map == MAP_FAILED) return set_error_int(TR_MAP_FAILED, errno);
    pAnchor->pMap = static_cast<uint8_t*>(map);
    pAnchor->pMapEnd = pAnchor->pMap + size;
    pAnchor->uActualFileSize = static_cast<uint32_t>(size);
    close_descriptor(fd);
    return 0;
}

void unmap_file(trace_anchor_t* pAnchor) {
    if (!pAnchor->pMap) return;
    // The length comes from uActualFileSize, so this must run before the fields are cleared.
    munmap(pAnchor->pMap, pAnchor->uActualFileSize);
    pAnchor->pMap = pAnchor->pMapEnd = nullptr;
    pAnchor->pNextFree = pAnchor->pWrap = nullptr;
    pAnchor->uActualFileSize = 0;
    pAnchor->uMaxSize = 0;
}

bool is_own_header(const trace_anchor_t* pAnchor, const Name& program) {
    const trace_file_header_t& header = file_header(pAnchor);
    return (header.uProperties & (property_little_endian | property_reinitialise)) == own_properties &&
           text_in_field(header.program) == text_in_field(program) && header.uVersion <= format_version &&
           header.uActualFileSize == pAnchor->uActualFileSize;
}

void init_trace_header(trace_anchor_t* pAnchor) {
    trace_file_header_t& header = file_header(pAnchor);
    header.timeInfo = measure_time_base();
    header.uProperties = own_properties;
    header.uPlatform = 0;
    header.uVersion = format_version;
    header.uNodeNumber = 0;
    header.uOffset = ring_offset;
    header.uActualFileSize = pAnchor->uActualFileSize;
    header.machineId = 0;
    store(header.buildName, build_name);
    store_shared<uint16_t>(&header.uFlags, 0);
    store_shared<uint32_t>(&header.uSeqLock, no_record_held);
    store_shared<uint32_t>(&header.uTailReq, 0);
}

void int_record_start() {
    // Measuring reads a file, where a cancellation would leave the record unfinished.
    const ob_timeinfo_t time_base = measure_time_base();
    append_record<trace_record_start_t>(start_component, RecordType::start, 0, [&](auto& record, ByteWriter&) {
        record.pid = getpid();
        store(&record.timeInfo, time_base);
    });
}

}  // namespace

int start_trace(trace_anchor_t* pAnchor) {
    if (pAnchor->pMap) return 0;
    int fd = -1;
    // This runs on each return before dismiss(). It unmaps the global anchor, so pAnchor must
    // point to that one for the undo to reach the new mapping.
    OnExit unfinished{[&] { cancel_start_trace(&fd); }};

    bool may_be_kept = false;
    if (const int code = map_file(pAnchor, fd, may_be_kept)) return code;
    const Name program = program_name();
    // The order matters: a file of another size is not examined at all, and the ring is taken up
    // only after the header has matched.
    if (!may_be_kept || !is_own_header(pAnchor, program) || !resume_ring(pAnchor)) {
        init_trace_header(pAnchor);
        clear_ring(pAnchor);
    }

    // Half the ring, rounded down to a whole number of padding units. A nonzero value also lets
    // while_tracing run its writers.
    const uint32_t half_ring = (pAnchor->uActualFileSize - ring_offset) / 2;
    pAnchor->uMaxSize = half_ring - half_ring % uint32_t{padding_unit};
    store_shared<uint32_t>(&file_header(pAnchor).uPid, getpid());
    // The next start compares this name with its own to decide whether the ring may be kept.
    store(file_header(pAnchor).program, program);
    int_record_start();
    unfinished.dismiss();
    return 0;
}

void stop_trace(trace_anchor_t* pAnchor, Process process) {
    if (pAnchor->pMap && process == Process::writer) {
        // Cleared before the flush, so that the file on disk shows it as well.
        store_shared<uint16_t>(&file_header(pAnchor).uFlags, 0);
        synchronise(pAnchor);
    }
    unmap_file(pAnchor);
}

bool synchronise(const trace_anchor_t* pAnchor) { return msync(pAnchor->pMap, pAnchor->uActualFileSize, MS_SYNC) == 0; }

}  // namespace qz::tr

using namespace qz;
using namespace qz::tr;

extern "C" void cancel_start_trace(void* pArg) {
    close_descriptor(*static_cast<int*>(pArg));
    unmap_file(&anchor);
}
