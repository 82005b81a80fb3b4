/*
 * Holds at most one failure for each thread, in a record that a pthread key leads to.
 * create_first_failure_key has to succeed first; until then sec__error_capture keeps nothing and
 * still returns success. A capture fills the empty place, and sec__error_retrieve or
 * sec__error_clear empties it again, so the next run of attempts starts afresh. A record still
 * there when its thread ends is released by the key's destructor.
 */
#include "security/MAL/lib/core/first_failure.h"

#include <pthread.h>

#include "common/memory.h"

namespace qz::sec {
namespace {

struct sec_error_s {
    Code rc;
    sec_status_s st;
    // Filled by ob_get_error_1 and given back through ob_rel_error_1, so a record has to go
    // through sec__error_cleanup and not just free().
    ob_error_t* errp;
};

constexpr qz_uint32_t nothing_could_be_kept = 25;  // a major status

pthread_key_t sec__error_key;
// Zero until the key exists. POSIX leaves the use of a key that was never created undefined, so
// kept_failure tests this before it touches sec__error_key.
qz_uint32_t sec__error_ok;

sec_error_s* kept_failure() {
    return sec__error_ok ? static_cast<sec_error_s*>(pthread_getspecific(sec__error_key)) : nullptr;
}

// Serves both as the key's destructor at thread exit and as a plain call from retrieve and clear.
// In the plain calls the last step matters: without it kept_failure would go on returning the
// freed record.
void sec__error_cleanup(void* failure) {
    ob_rel_error_1(static_cast<sec_error_s*>(failure)->errp);
    free(failure);
    pthread_setspecific(sec__error_key, nullptr);
}

}  // namespace

void create_first_failure_key() { sec__error_ok = pthread_key_create(&sec__error_key, sec__error_cleanup) == 0; }

Code sec__error_capture(Code rc, const sec_status_s& st) {
    // Only the first failure counts: after a capture of A, a capture of B changes nothing and
    // returns success.
    if (!sec__error_ok || kept_failure()) return SEC_S_SUCCESS;
    auto failure = allocate<sec_error_s>();
    // Until release() below, `failure` still owns the record, so it is freed here if the thread's
    // slot cannot take it.
    if (!failure || pthread_setspecific(sec__error_key, failure.get()) != 0) return no_memory();
    *failure = {rc, st};
    ob_get_error_1(&failure.release()->errp);
    return SEC_S_SUCCESS;
}

void sec__error_retrieve(Code& rc, sec_status_s& st) {
    st = {};
    // The early return below leaves this in place: without a key the caller gets a major status of
    // 25 and keeps its own `rc`.
    if (!sec__error_ok) st.maj_stat = nothing_could_be_kept;
    sec_error_s* failure = kept_failure();
    if (!failure) return;
    rc = failure->rc;
    st = failure->st;
    // Has to come before the cleanup, which releases `errp`.
    ob_pset_error_1(failure->errp);
    sec__error_cleanup(failure);
}

void sec__error_clear(sec_status_s& st) {
    sec_error_s* failure = kept_failure();
    if (!failure) return;
    sec__error_cleanup(failure);
    st = {};
}

}  // namespace qz::sec
