// Context tokens that know their socket.

#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <cstddef>
#include <cstdio>

#include "common/memory.h"
#include "security/MAL/lib/context/token.h"
#include "security/MAL/lib/core/call.h"

namespace qz::sec {
namespace {

Code socket_failed() { return fail(SEC_S_SOCKET_ERR, Message::socket_failed); }

// Turns the processor's tick counter into a timespec. The conversion needs the base read by the
// first call.
timespec time_of_day() {
    ob_timeinfo_t base{};
    qz_uint64_t ticks;
    timespec now;
    ob_get_procspeed_1(&base);
    ob_get_ctr_1(&ticks);
    ob_cvt_time_1(ticks, &base, &now);
    return now;
}

// Binds the socket to a name made from the prefix, process, thread and time. The part after the
// prefix takes at most 35 characters: "sec" and four numbers of up to 8 hex digits. `rpath` is set
// only on success.
Code sec__bind_unix_socket(int sockfd, const char* path, char*& rpath) {
    sockaddr_un address{AF_UNIX};
    const timespec now = time_of_day();
    const int length = snprintf(address.sun_path, sizeof address.sun_path, "%.*ssec%x%x%08x%08x", SEC_MAX_SOCKET_PREFIX,
                                path, static_cast<unsigned>(getpid()), static_cast<unsigned>(pthread_self()),
                                static_cast<unsigned>(now.tv_sec), static_cast<unsigned>(now.tv_nsec));
    // Copied first: a name that is bound but not remembered could never be removed.
    auto copy = copy_text(address.sun_path);
    if (!copy) return no_memory();
    // snprintf returns the length it wanted, so this relies on the whole name fitting into
    // sun_path. The closing nul is not counted.
    const auto size = static_cast<socklen_t>(offsetof(sockaddr_un, sun_path) + length);
    if (bind(sockfd, reinterpret_cast<const sockaddr*>(&address), size) != 0) return socket_failed();
    rpath = copy.release();
    return SEC_S_SUCCESS;
}

// Only the family is needed, so a plain sockaddr will do even if the name is cut short. It starts
// zero-filled, and AF_UNSPEC is accepted as well as AF_UNIX.
bool is_unix_socket(int sockfd) {
    sockaddr address{};
    socklen_t size = sizeof address;
    return getsockname(sockfd, &address, &size) == 0 &&
           (address.sa_family == AF_UNSPEC || address.sa_family == AF_UNIX);
}

Code setup_socket(sec_token_t stoken, int sockfd, qz_uint32_t flags, const char* prefix, sec_token_t* ctoken) {
    const char* const routine = calls::setup_socket.name;
    if (ctoken) *ctoken = nullptr;
    if (!stoken || !ctoken) return invalid_arguments(routine);
    if (sockfd < 0) return socket_failed();
    if (!has_exactly_one(flags, SEC_F_SOCKET_UNIX | SEC_F_SOCKET_OTHER)) return invalid_arguments(routine);
    // The prefix matters only when binding; otherwise it is neither checked nor used.
    const bool binds = flags & SEC_F_SOCKET_UNIX && !(flags & SEC_F_SOCKET_NO_BIND);
    if (binds && (!has_text(prefix) || strlen(prefix) > SEC_MAX_SOCKET_PREFIX)) return invalid_arguments(routine);
    Service* service = as_service(stoken, 0);
    if (!service) return invalid_token();

    // Owned until the last step, so each early return below releases it. The descriptor stays the
    // caller's: ReleaseContext does not close it.
    OwnedContext context = new_context();
    if (!context) return no_memory();
    context->svc_token = service;
    // A caller's own SEC_F_SOCKET_BOUND is stripped, because ReleaseContext takes that bit as
    // leave to unlink the path. It is set again below only after bind has worked.
    context->sinfo = {sockfd, flags & ~SEC_F_SOCKET_BOUND};
    if (flags & SEC_F_SOCKET_UNIX && !is_unix_socket(sockfd)) return socket_failed();
    if (binds) {
        if (const Code rc = sec__bind_unix_socket(sockfd, prefix, context->sinfo.path)) return rc;
        context->sinfo.type |= SEC_F_SOCKET_BOUND;
    }
    // Lets awaits_block accept this token for a first block and makes announce_socket tell the
    // plug-in about the socket.
    context->state = Context::on_socket;
    *ctoken = context.release();
    return SEC_S_SUCCESS;
}

}  // namespace
}  // namespace qz::sec

using namespace qz::sec;

extern "C" qz_int32_t sec_setup_socket(sec_token_t stoken, int sockfd, qz_uint32_t flags, const qz_char_t* arg,
                                       sec_token_t* ctoken) {
    const auto body = [&] { return setup_socket(stoken, sockfd, flags, arg, ctoken); };
    return api_call(calls::setup_socket, body, stoken, sockfd, flags, arg, ctoken);
}
