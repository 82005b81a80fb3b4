// A stand-in mechanism for peers on one node. The server asks the kernel who is at the other end of the UNIX-domain
// socket given to sec_setup_socket; the tokens are mere greetings and prove nothing. It does not authenticate the
// server, and it has no keys, so it neither seals nor signs. The minor status is an errno value.

#include <sys/socket.h>
#include <unistd.h>

#include "platform/identity_map/accounts.h"
#include "security/common/buffer.h"

using namespace qz;

namespace {

// Lets a server learn which local user is at the other end of a socket, and answers questions
// about that user. mpm_set_ctx_attribute makes a context from the socket and must come first,
// since mpm_start_sec_context and mpm_receive_sec_context refuse to work without one. The client's
// token is the greeting; the server checks it, takes the user id from the kernel and replies with
// the welcome, which mpm_complete_sec_context checks. The later calls for names and ids need only
// the user id in the context and the user database.
constexpr std::string_view greeting = "local?";
constexpr std::string_view welcome = "local!";
constexpr std::string_view name_suffix = "@localhost";
// Stands for no known user, in a new context and wherever a lookup fails.
constexpr uid_t nobody = static_cast<uid_t>(-1);

struct Context {
    // Stays the caller's: mpm_end_context does not close it. It is -1 in a context from
    // mpm_create_id_context.
    int socket;
    uid_t client;
};

Context& context_of(void* handle) { return *static_cast<Context*>(handle); }

qz_uint32_t result(qz_uint32_t* minor, qz_uint32_t major = SEC_S_SUCCESS, int reason = 0) {
    *minor = static_cast<qz_uint32_t>(reason);
    return major;
}

qz_uint32_t unsupported(qz_uint32_t* minor) { return result(minor, SEC_S_UNSUPPORTED, ENOTSUP); }
qz_uint32_t refused(qz_uint32_t* minor, int reason) { return result(minor, SEC_S_AUTH_ERR, reason); }

qz_uint32_t make_context(qz_uint32_t* minor, Context value, void** handle) {
    *handle = allocate<Context>().release();
    if (!*handle) return result(minor, SEC_S_MEMORY_ERR, ENOMEM);
    context_of(*handle) = value;
    return result(minor);
}

bool says(const sec_buffer_s* token, std::string_view text) { return text_of(contents(*token)) == text; }

// A socket that listens reports its own credentials, hence the test for a peer.
uid_t peer_of(int socket) {
    // Only the family matters, so it does no harm that getpeername cuts a longer address to fit.
    sockaddr address{};
    socklen_t address_size = sizeof address;
    ucred peer{};
    socklen_t peer_size = sizeof peer;
    if (getpeername(socket, &address, &address_size) != 0 || address.sa_family != AF_UNIX) return nobody;
    return getsockopt(socket, SOL_SOCKET, SO_PEERCRED, &peer, &peer_size) == 0 ? peer.uid : nobody;
}

// The user's name, then the suffix and a NUL.
qz_uint32_t give_name(qz_uint32_t* minor, void* context, std::string_view suffix, qz_int32_t* length, char* area) {
    const accounts::User user{getpwuid_r, context_of(context).client};
    if (!user) return refused(minor, ENOENT);
    // The writer is bounded by the caller's length, which is then replaced by the length needed,
    // even when the area was too small and the answer is ERANGE. A user ann needs 3 + 10 + 1 = 14
    // bytes with the suffix and 4 without.
    ByteWriter out{mutable_bytes_at(area, *length)};
    out.text(user->pw_name);
    out.text(suffix);
    out.u8('\0');
    *length = static_cast<qz_int32_t>(strlen(user->pw_name) + suffix.size() + 1);
    return out.ok() ? result(minor) : result(minor, SEC_S_MEMORY_ERR, ERANGE);
}

uid_t user_named(std::string_view network_name) {
    // The reverse of give_name: ann@localhost becomes ann, while a bare ann is not accepted.
    if (!network_name.ends_with(name_suffix)) return nobody;
    network_name.remove_suffix(name_suffix.size());
    // getpwnam_r needs a NUL after the name, where the view's text goes on with the suffix.
    const auto name = copy_text(network_name);
    if (!name) return nobody;
    const accounts::User user{getpwnam_r, name.get()};
    return user ? user->pw_uid : nobody;
}

}  // namespace

// A service needs no credentials here, so there is nothing to start, acquire or renew.
extern "C" void mpm_init() {}
extern "C" qz_uint32_t mpm_start(qz_uint32_t* minor, qz_uint32_t, void**) { return result(minor); }
extern "C" qz_uint32_t mpm_end(qz_uint32_t* minor, qz_uint32_t, void*) { return result(minor); }
extern "C" qz_uint32_t mpm_login_as_service(qz_uint32_t* minor, const char*, void*) { return result(minor); }
extern "C" qz_uint32_t mpm_renew_identity(qz_uint32_t* minor, void*, qz_int32_t*) { return result(minor); }

extern "C" qz_uint32_t mpm_set_ctx_attribute(qz_uint32_t* minor, void*, qz_uint32_t attr, void* data, void** context) {
    const auto* socket = static_cast<const sec_socket_info_s*>(data);
    // Goes by the caller's flag alone; peer_of looks at the socket itself later.
    if (attr != SEC_MPM_ATTR_SOCKET || !(socket->type & SEC_F_SOCKET_UNIX)) return unsupported(minor);
    return make_context(minor, {socket->fd, nobody}, context);
}

extern "C" qz_uint32_t mpm_start_sec_context(qz_uint32_t* minor, void*, const char*, const char*, qz_uint32_t,
                                             void** context, sec_buffer_t out) {
    if (!*context) return refused(minor, ENOTSOCK);
    // The client's side records its own user, since it does not learn who the server is.
    context_of(*context).client = geteuid();
    *out = borrow(bytes_of(greeting));
    return result(minor, SEC_S_CONTINUE);
}

extern "C" qz_uint32_t mpm_receive_sec_context(qz_uint32_t* minor, void*, sec_buffer_t in, void** context,
                                               sec_buffer_t out, qz_uint32_t* flags) {
    if (!*context) return refused(minor, ENOTSOCK);
    if (!says(in, greeting)) return refused(minor, EPROTO);
    Context& accepted = context_of(*context);
    accepted.client = peer_of(accepted.socket);
    if (accepted.client == nobody) return refused(minor, ENOTCONN);
    // A user id without an entry is turned away now, as give_name could not name it later.
    if (!accounts::User{getpwuid_r, accepted.client}) return refused(minor, ENOENT);
    *out = borrow(bytes_of(welcome));
    *flags = SEC_F_HOST_LOCAL;
    return result(minor);
}

extern "C" qz_uint32_t mpm_complete_sec_context(qz_uint32_t* minor, sec_buffer_t in, void*, sec_buffer_t) {
    return says(in, welcome) ? result(minor) : refused(minor, EPROTO);
}

// The tokens are constants.
extern "C" qz_uint32_t mpm_release_buffer(qz_uint32_t* minor, sec_buffer_t buffer) {
    *buffer = {};
    return result(minor);
}

extern "C" qz_uint32_t mpm_end_context(qz_uint32_t* minor, void* context) {
    free(context);
    return result(minor);
}

extern "C" qz_uint32_t mpm_get_ctx_lifetime(qz_uint32_t* minor, void*, qz_int32_t* lifetime) {
    *lifetime = -1;
    return result(minor);
}

extern "C" qz_uint32_t mpm_get_ctx_flags(qz_uint32_t* minor, void*, qz_uint32_t* flags) {
    *flags = SEC_F_HOST_LOCAL;
    return result(minor);
}

extern "C" qz_uint32_t mpm_get_client_name(qz_uint32_t* minor, void* context, qz_int32_t* length, char* name) {
    return give_name(minor, context, name_suffix, length, name);
}

extern "C" qz_uint32_t mpm_get_mapped_name(qz_uint32_t* minor, void* context, qz_int32_t* length, char* name) {
    return give_name(minor, context, "", length, name);
}

extern "C" qz_uint32_t mpm_get_client_id(qz_uint32_t* minor, void* context, qz_int32_t* length, char* id) {
    ByteWriter out{mutable_bytes_at(id, *length)};
    // Big-endian, whatever the machine: user 1000 becomes 00 00 03 e8. The length is set to 4 even
    // when the area is too small.
    out.be32(context_of(context).client);
    *length = sizeof(uint32_t);
    return out.ok() ? result(minor) : result(minor, SEC_S_MEMORY_ERR, ERANGE);
}

extern "C" qz_uint32_t mpm_create_id_context(qz_uint32_t* minor, qz_uint32_t flags, void* input, void** context) {
    // The flags decide what the input is: a context of this mechanism, or a network name that ends
    // in a NUL.
    const uid_t client = flags == SEC_F_IDCTX_SECCTX ? context_of(input).client : user_named(static_cast<char*>(input));
    // The new context carries an identity but no socket. A context whose user is still unknown is
    // refused just like an unknown name.
    return client == nobody ? refused(minor, ENOENT) : make_context(minor, {-1, client}, context);
}

extern "C" qz_uint32_t mpm_user_valid(qz_uint32_t* minor, void* context, const char* name) {
    const accounts::User user{getpwnam_r, name};
    // Compares user ids, not names, so a second name for the same id is valid too. An unknown name
    // gets the same answer as another user's.
    return user && user->pw_uid == context_of(context).client ? result(minor) : result(minor, SEC_S_ACCESS_ERR, EACCES);
}

extern "C" qz_uint32_t mpm_login_as_user(qz_uint32_t* minor, sec_buffer_t, void*, qz_uint32_t, void*) {
    return unsupported(minor);
}
extern "C" qz_uint32_t mpm_prepare_data(qz_uint32_t* minor, void*, qz_uint32_t, sec_buffer_t, sec_buffer_t) {
    return unsupported(minor);
}
extern "C" qz_uint32_t mpm_process_data(qz_uint32_t* minor, void*, sec_buffer_t, sec_buffer_t) {
    return unsupported(minor);
}
extern "C" qz_uint32_t mpm_sign_data_v(qz_uint32_t* minor, void*, qz_int32_t, const iovec*, sec_buffer_t) {
    return unsupported(minor);
}
// With no signatures to check, this reports failure, so that no data passes as verified.
extern "C" qz_uint32_t mpm_verify_data_v(qz_uint32_t* minor, void*, sec_buffer_t, qz_int32_t, const iovec*) {
    return unsupported(minor);
}
