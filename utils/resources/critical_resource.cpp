// Takes a node out of the cluster when it may no longer own a critical resource.

#include <sys/reboot.h>
#include <unistd.h>

#include "qz_ob.h"

namespace {

constexpr int protective_exit_status = 255;

}  // namespace

extern "C" qz_int32_t ob_check_crit_rsrc_meth_1(qz_uint32_t method) {
    return method >= OB_PROTECT_RESTART && method <= OB_PROTECT_EXIT && method != OB_PROTECT_NONE;
}

extern "C" qz_int32_t ob_protect_crit_rsrc_1(qz_uint32_t method) {
    switch (method) {
        case OB_PROTECT_SYNC_RESTART: sync(); [[fallthrough]];
        case OB_PROTECT_RESTART: return reboot(RB_AUTOBOOT);
        case OB_PROTECT_SYNC_POWER_OFF: sync(); [[fallthrough]];
        case OB_PROTECT_POWER_OFF: return reboot(RB_POWER_OFF);
        case OB_PROTECT_NONE: return 0;
        // An exit handler could block while the other threads go on using the resource.
        case OB_PROTECT_EXIT: _exit(protective_exit_status);
        default: return -1;
    }
}
