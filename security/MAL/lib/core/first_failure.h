// A call that tries several mechanisms keeps the thread's first failure, to report it if all of them fail.
#pragma once

#include "security/MAL/lib/core/messages.h"

namespace qz::sec {

void create_first_failure_key();

// Keeps the code, the status record and the thread's error, unless a failure is kept already.
// Returns 0 or SEC_S_MEMORY_ERR.
Code sec__error_capture(Code rc, const sec_status_s& st);

// Hands all three back. With nothing kept, it zero-fills the status record and leaves `rc` alone.
void sec__error_retrieve(Code& rc, sec_status_s& st);

// Drops what is kept and, if there was something, zero-fills the status record.
void sec__error_clear(sec_status_s& st);

// Captures `rc` if it is a failure. Returns the code that stands should nothing have been kept.
inline Code captured(Code rc, const sec_status_s& st) {
    if (rc == SEC_S_SUCCESS) return rc;
    const Code capture_failure = sec__error_capture(rc, st);
    return capture_failure ? capture_failure : rc;
}

}  // namespace qz::sec
