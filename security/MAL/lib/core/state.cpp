/*
 * Defines the process-wide state and builds it once, through pthread_once: the first thread in
 * initialise does the work, and others that arrive meanwhile wait until it is done. The locks are
 * set up first, then the configuration path is chosen, then the first-failure key and the trace
 * component are registered. Only the path is settled here; the configuration is not read.
 */
#include "security/MAL/lib/core/state.h"

#include <sys/stat.h>

#include "common/guards.h"
#include "common/memory.h"
#include "security/MAL/lib/core/first_failure.h"
#include "security/MAL/lib/core/trace.h"

namespace qz::sec {

// constinit makes this ready before any code runs, so no later static initialiser can overwrite a
// state that an early call has built.
constinit sec_state_s SEC_STATE{};

namespace {

pthread_once_t sec__init_once_block = PTHREAD_ONCE_INIT;

// The environment variable wins and is not checked for an existing file. Otherwise the site file
// is used if stat() finds it, and the shipped path, also unchecked, if not.
const char* configuration_path() {
    constexpr const char* site_file = "/var/qz/cfg/qzsec.cfg";
    constexpr const char* shipped_file = "/usr/sbin/mivo/cfg/qzsec.cfg";
    if (const char* chosen = getenv("QZ_SEC_CONFIG")) return chosen;
    struct stat info;
    return stat(site_file, &info) == 0 ? site_file : shipped_file;
}

void sec__qzs_init() {
    // A cancelled once-routine would be run again, over what it had already built.
    const auto uninterrupted = without_cancellation();
    sec__simple_init(&SEC_STATE.lock);
    // Goes over the whole array and not used_slots(), which is still empty, so a slot's lock is
    // ready before the slot is taken.
    for (Slot& slot : SEC_STATE.mpms.entries) sec__lock_init(&slot.lock);
    // Copied because a later change of the environment may overwrite the string that getenv
    // returned. The state owns the copy.
    SEC_STATE.config.fname = copy_text(configuration_path()).release();
    create_first_failure_key();
    sec__trace_register_qzsec();
}

}  // namespace

void initialise() { must_succeed(pthread_once(&sec__init_once_block, sec__qzs_init)); }

}  // namespace qz::sec
