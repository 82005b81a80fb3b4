// Host lookup with result storage and resolver state of each thread's own.

#include <resolv.h>
#include <sys/stat.h>

#include "common/guards.h"
#include "common/memory.h"
#include "qz_ob.h"

namespace qz::host_lookup {
namespace {

// One thread's lookup state: the configuration time last acted on, and the entry with the buffer
// its strings and addresses lie in. Both are reused by the thread's next lookup.
struct ob_get_host_ctrl_t {
    time_t ghc_resolv_mtime;
    hostent ghc_hostent;
    hostent* ghc_hostent_p;
    char* ghc_hostbuf_p;
    size_t ghc_hostbuf_size;
};

constexpr size_t first_buffer_size = 1024;
constexpr time_t unknown_mtime = 1;  // not 0, which a thread starts with

pthread_once_t ob_get_host_once_ctrl = PTHREAD_ONCE_INIT;
pthread_key_t ob_get_host_key;
bool ob_get_host_key_ok;

// Runs at thread exit for a thread that has a record, so an entry must not be used after its
// thread has ended.
void free_record(void* record) {
    free(static_cast<ob_get_host_ctrl_t*>(record)->ghc_hostbuf_p);
    free(record);
}

// Creates the key once per process and the record on a thread's first lookup. Null means that the
// key, the memory or the thread's slot could not be had.
ob_get_host_ctrl_t* thread_record() {
    must_succeed(pthread_once(&ob_get_host_once_ctrl,
                              [] { ob_get_host_key_ok = pthread_key_create(&ob_get_host_key, free_record) == 0; }));
    if (!ob_get_host_key_ok) return nullptr;
    if (void* known = pthread_getspecific(ob_get_host_key)) return static_cast<ob_get_host_ctrl_t*>(known);
    auto record = allocate<ob_get_host_ctrl_t>();
    // Until the release below, the local owner frees the record on failure; after it, the key's
    // destructor does.
    if (!record || pthread_setspecific(ob_get_host_key, record.get()) != 0) return nullptr;
    record->ghc_hostbuf_size = first_buffer_size;
    return record.release();
}

// Makes the thread's next lookup load the configuration. Initialising a state that is not closed would leak.
void retire_resolver_state() {
    if (!(_res.options & RES_INIT)) return;
    res_nclose(&_res);
    _res.options &= ~static_cast<unsigned long>(RES_INIT);
}

void follow_resolver_configuration(ob_get_host_ctrl_t& record) {
    struct stat file;
    const time_t mtime = stat(_PATH_RESCONF, &file) == 0 ? file.st_mtime : unknown_mtime;
    // Any difference counts, not only a later time, so putting an older file back is noticed too.
    // With no file, a new thread compares 1 with 0 and resets once, then finds 1 equal to 1 and
    // leaves the state alone.
    if (mtime == record.ghc_resolv_mtime) return;
    retire_resolver_state();
    if (res_ninit(&_res) == 0) retire_resolver_state();
    record.ghc_resolv_mtime = mtime;
}

qz_int32_t result_for(int resolver_error) {
    switch (resolver_error) {
        case HOST_NOT_FOUND: return OB_HOST_NOT_FOUND;
        case NO_DATA: return OB_HOST_NO_DATA;
        case TRY_AGAIN: return OB_HOST_TRY_AGAIN;
        case NO_RECOVERY: return OB_HOST_NO_RECOVERY;
        default: return OB_HOST_FAILED;
    }
}

// `resolve` takes the trailing arguments that the system's reentrant lookups share. The resolver would read through a
// null name or address.
template <class Resolve>
qz_int32_t look_up(hostent** entry, const void* wanted, Resolve resolve) {
    *entry = nullptr;
    if (!wanted) return OB_HOST_FAILED;
    ob_get_host_ctrl_t* record = thread_record();
    if (!record) return OB_HOST_FAILED;
    follow_resolver_configuration(*record);
    // The size doubles only after ERANGE, from 1024 to 2048 to 4096, and the thread keeps the size
    // it reached, so later lookups start with a buffer that large.
    for (;; record->ghc_hostbuf_size *= 2) {
        if (!record->ghc_hostbuf_p) record->ghc_hostbuf_p = allocate<char>(record->ghc_hostbuf_size).release();
        if (!record->ghc_hostbuf_p) return OB_HOST_NO_MEMORY;
        int resolver_error = NETDB_SUCCESS;
        const int rc = resolve(&record->ghc_hostent, record->ghc_hostbuf_p, record->ghc_hostbuf_size,
                               &record->ghc_hostent_p, &resolver_error);
        if (rc == 0) *entry = record->ghc_hostent_p;
        // A return code of 0 can still come with a null entry, when the name or address was not
        // found; the reason is then in resolver_error.
        if (rc != ERANGE) return *entry ? 0 : result_for(resolver_error);
        // The old contents are not needed, so nothing is copied. The null makes the next round
        // allocate, and keeps free_record from freeing the block again should that allocation
        // fail.
        free(std::exchange(record->ghc_hostbuf_p, nullptr));
    }
}

}  // namespace
}  // namespace qz::host_lookup

using namespace qz;
using namespace qz::host_lookup;

// The entry stays the library's and must not be freed by the caller. It lasts until the same
// thread's next lookup, by name or by address, since both use one record.
extern "C" qz_int32_t ob_gethostbyname_1(const char* host_name_p, hostent** hostent_pp) {
    return look_up(hostent_pp, host_name_p, [&](auto... storage) { return gethostbyname_r(host_name_p, storage...); });
}

extern "C" qz_int32_t ob_gethostbyaddr_1(const void* host_addr_p, size_t host_addr_len, int host_addr_type,
                                         hostent** hostent_pp) {
    const auto length = static_cast<socklen_t>(host_addr_len);
    return look_up(hostent_pp, host_addr_p,
                   [&](auto... storage) { return gethostbyaddr_r(host_addr_p, length, host_addr_type, storage...); });
}
