// The query calls.

#include <fcntl.h>
#include <sys/mman.h>
#include <unistd.h>

#include <array>

#include "common/file.h"
#include "common/guards.h"
#include "common/memory.h"
#include "common/text.h"
#include "trace/errors.h"
#include "trace/file.h"
#include "trace/format.h"
#include "trace/shared.h"

using namespace qz;
using namespace qz::tr;

using QueryId = std::array<char, 4>;

typedef struct trace_query_anchor {
    // Must stay the first member: query_call reads the id from the very start of what the handle
    // points to.
    QueryId id;
    int fd;  // only while opening
    uint64_t uSize;
    uint8_t* pMap;  // the file's first page
    uint8_t* pMapEnd;
} trace_query_anchor_t;

// Closes, unmaps and frees a query record in whatever state it is.
extern "C" void cancel_open_query(void* pArg);

namespace {

constexpr QueryId open_id{'_', 'T', 'R', '_'};
constexpr QueryId closed_id{' ', ' ', ' ', ' '};

// A failure may leave the descriptor open in the query. Nothing is released here, because the
// caller's guard does that through cancel_open_query.
int map_first_page(trace_query_anchor_t& query, const char* name) {
    if (!has_text(name)) return set_error_str(TR_BAD_FILENAME, "");
    if (const int code = open_trace_file(name, O_RDONLY, query.fd, query.uSize)) return code;
    const size_t page_size = sysconf(_SC_PAGESIZE);
    // With pages of 4096 bytes, a file of 4095 is refused and one of 4096 passes, so the mapping
    // below lies wholly within the file.
    if (query.uSize < page_size) return set_error_str(TR_NOT_TRACE_FILE, name);

    // MAP_SHARED lets later calls on the same handle see what a running writer stores in the
    // header.
    void* const map = mmap(nullptr, page_size, PROT_READ, MAP_SHARED, query.fd, 0);
    if (map == MAP_FAILED) return set_error_int(TR_MAP_FAILED, errno);
    query.pMap = static_cast<uint8_t*>(map);
    query.pMapEnd = query.pMap + page_size;
    // The mapping outlives its descriptor, so an open query need not keep one.
    close_descriptor(query.fd);
    return 0;
}

// Runs work(header) for a valid handle. It returns 0, or a code that it has recorded.
template <class Work>
qz_int32_t query_call(tr_query_handle_t handle, Work work) {
    if (!handle || load<QueryId>(handle) != open_id) return set_error(TR_BAD_HANDLE);
    const int code = work(*reinterpret_cast<const trace_file_header_t*>(handle->pMap));
    return code != 0 ? code : ob_set_no_error_1();
}

}  // namespace

extern "C" void cancel_open_query(void* pArg) {
    const Owned<trace_query_anchor_t> query{static_cast<trace_query_anchor_t*>(pArg)};
    if (!query) return;
    query->id = closed_id;
    close_descriptor(query->fd);
    if (query->pMap) munmap(query->pMap, query->pMapEnd - query->pMap);
}

extern "C" qz_int32_t tr_open_query_1(const qz_char_t* file_name, tr_query_handle_t* handle_p) {
    trace_query_anchor_t* const query = allocate<trace_query_anchor_t>().release();
    // The members not named here become zero, so pMap is null and a cleanup before the mapping
    // skips munmap.
    if (!query) return set_error(TR_NO_MEMORY);
    *query = {.id = open_id, .fd = -1};
    // Covers the return before the dismissal: a failed open frees the record and leaves *handle_p
    // as it was.
    OnExit unfinished{[&] { cancel_open_query(query); }};
    if (const int code = map_first_page(*query, file_name)) return code;
    unfinished.dismiss();
    *handle_p = query;
    return ob_set_no_error_1();
}

extern "C" qz_int32_t tr_close_query_1(tr_query_handle_t handle) {
    return query_call(handle, [&](const trace_file_header_t&) {
        // Frees the record and unmaps the page that the header reference points into, so
        // query_call may touch neither once its work has returned.
        cancel_open_query(handle);
        return 0;
    });
}

// Two calls on one handle can give different answers: when the ring overwrites a start record,
// inherit_run replaces uPid in the shared header.
extern "C" qz_int32_t tr_query_pid_1(tr_query_handle_t handle, pid_t* pid_p) {
    return query_call(handle, [&](const trace_file_header_t& header) {
        *pid_p = load_shared<uint32_t>(&header.uPid);
        return 0;
    });
}

extern "C" qz_int32_t tr_query_prog_1(tr_query_handle_t handle, qz_char_t** program_name_p) {
    return query_call(handle, [&](const trace_file_header_t& header) {
        *program_name_p = copy_text(text_in_field({header.program, name_size - 1})).release();
        // The copy belongs to the caller. When there is no memory for it, *program_name_p has
        // already been set to null.
        return *program_name_p ? 0 : set_error(TR_NO_MEMORY);
    });
}

extern "C" qz_int32_t tr_query_platform_1(tr_query_handle_t handle, qz_uint32_t* platform_p) {
    return query_call(handle, [&](const trace_file_header_t& header) {
        *platform_p = header.uPlatform;
        return 0;
    });
}
