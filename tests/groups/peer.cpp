#include "tests/groups/peer.h"

#include <poll.h>
#include <sys/eventfd.h>
#include <sys/socket.h>
#include <sys/un.h>

#include <filesystem>
#include <thread>

#include "common/bytes.h"
#include "tests/groups/listener.h"

namespace qz::test {
namespace {

void require(bool holds, const char* what) {
    if (!holds) throw std::system_error{errno, std::generic_category(), what};
}

template <class Word, class Value>
std::string words(std::initializer_list<Value> values) {
    std::string bytes;
    for (const Value value : values) {
        const auto word = static_cast<Word>(value);
        bytes += text_of(bytes_at(&word, sizeof word));
    }
    return bytes;
}

std::string read_exactly(int fd, size_t size) {
    std::string bytes(size, '\0');
    bytes.resize(std::max<ssize_t>(read_fully(fd, bytes.data(), size), 0));
    return bytes;
}

// Returns without a client when the set-up has ended before it connected.
void answer_init(Peer& peer, const std::string& answer, const File& setup_has_ended) {
    pollfd watched[] = {{peer.listener.fd(), POLLIN}, {setup_has_ended.fd(), POLLIN}};
    despite_signals([&] { return poll(watched, 2, -1); });
    if (!watched[0].revents) return;
    struct {
        sockaddr_un address;
        char nul;
    } client{};
    socklen_t length = sizeof client.address;
    peer.link.reset(accept(peer.listener.fd(), reinterpret_cast<sockaddr*>(&client), &length));
    peer.client_socket_name = text_in_field(client.address.sun_path);
    peer.init = read_exactly(peer.link.fd(), 4);
    if (peer.init.empty()) return;
    peer.init += read_exactly(peer.link.fd(), load<uint16_t>(&peer.init[2]));
    if (answer.empty()) return peer.link.reset();
    peer.send(answer);
}

}  // namespace

std::string u16(std::initializer_list<int> values) { return words<uint16_t>(values); }
std::string u32(std::initializer_list<int64_t> values) { return words<uint32_t>(values); }
std::string padded(std::string text, size_t width) { return text.append(width - text.size(), '\0'); }
std::string counted(const std::string& bytes) { return u32({std::ssize(bytes)}) + bytes; }
std::string provider(int instance) { return u16({instance, 7}); }

std::string providers(std::initializer_list<int> instances) {
    std::string list = u32({std::ssize(instances)});
    for (const int instance : instances) list += provider(instance);
    return list;
}

std::string large_message(int type, const std::string& body) { return u16({type, 0}) + counted(body); }
std::string small_message(int type, const std::string& body) { return u16({type, int(body.size())}) + body; }
std::string field(int id, const std::string& data) { return u32({id}) + counted(data); }

std::string greeting(const std::string& domain_master) {
    return u32({100}) + u16({7, 0}) + u32({100000, 256, 32}) + u16({!domain_master.empty()}) +
           padded(domain_master, 40) + u16({0, 3, 1, 4, 1}) + u32({0x03010401, 14});
}

std::string older_greeting() { return greeting().substr(0, 76); }

Notice protocol(int type, int token, int kind, const std::string& fields, int cached, int summary) {
    return {type, u32({token, kind, summary}) + u16({30, 0}) + u32({0, cached}) + fields};
}

Notice announcement(int token, int summary, const std::string& members) { return {6, u32({token, summary}) + members}; }

Notice subscription(int token, int news, const std::string& fields, bool wants_acknowledgement) {
    return {7, u32({token, news, 21, 22, wants_acknowledgement}) + fields};
}

Notice delayed_error(int token, int kind, const std::string& request) { return {2, u32({token, kind, 16}) + request}; }
Notice responsiveness_check() { return {0, u32({1, 60}) + u16({5, 0}) + u32({0, 4, 31, 32})}; }

void prepare_domain() {
    std::filesystem::create_directories(clients_folder);
    setenv("PE_GS_SUBSYS", "test", true);
}

File listen_at(const std::string& path) {
    sockaddr_un address{.sun_family = AF_UNIX};
    path.copy(address.sun_path, sizeof address.sun_path);
    unlink(path.c_str());
    File listener{socket(AF_UNIX, SOCK_STREAM, 0)};
    require(bind(listener.fd(), reinterpret_cast<sockaddr*>(&address), sizeof address) == 0, "bind");
    require(listen(listener.fd(), SOMAXCONN) == 0, "listen");
    return listener;
}

pe_gs_rc_t SetupCall::operator()(pe_gs_descriptor_t* descriptor) const {
    return pe_gs_setup(version, argcount, descriptor, control, &responsiveness, script,
                       responsiveness_callback ? hear_responsiveness : nullptr,
                       delayed_error_callback ? hear_delayed_error : nullptr, nullptr, hear_domain);
}

Peer::Peer() {
    prepare_domain();
    listener = listen_at(daemon_socket);
}

pe_gs_rc_t Peer::connect(const SetupCall& call, const std::string& answer) {
    const File setup_has_ended{eventfd(0, 0)};
    std::thread daemon{[&] { answer_init(*this, answer, setup_has_ended); }};
    const pe_gs_rc_t rc = call(&client_socket);
    const KeepErrno kept;
    eventfd_write(setup_has_ended.fd(), 1);
    daemon.join();
    return rc;
}

std::string Peer::framed(int type, const std::string& body) const {
    return older ? small_message(type, body) : large_message(type, body);
}

void Peer::send(const std::string& bytes) const {
    require(::send(link.fd(), bytes.data(), bytes.size(), MSG_NOSIGNAL) == std::ssize(bytes), "send");
}

pe_gs_rc_t Peer::tell(const Notice& notice) const {
    send(notice);
    return pe_gs_dispatch(PE_GS_NON_BLOCKING);
}

std::string Peer::received() const {
    std::string bytes;
    char buffer[BUFSIZ];
    for (ssize_t got; (got = recv(link.fd(), buffer, sizeof buffer, MSG_DONTWAIT)) > 0;) bytes.append(buffer, got);
    return bytes;
}

pe_gs_token_t Peer::admit(int instance, pe_gs_batch_ctrl_t batching) const {
    JoinCall join;
    join.attributes.gs_batch_control = batching;
    require(join() == PE_GS_OK, "joining");
    const std::string fields = field(1, u32({11, 12})) + field(4, provider(instance)) +
                               field(16, providers({instance, 9})) + field(65536, u16({4, 4}));
    require(tell(protocol(4, join.token, PE_GS_JOIN, fields)) == PE_GS_OK, "approving");
    received();
    heard();
    return join.token;
}

pe_gs_token_t Peer::admit_subscriber(const char* group, pe_gs_subscription_ctrl_t control) const {
    pe_gs_token_t token;
    require(subscribe(token, group, control) == PE_GS_OK && tell(subscription(token, 1)) == PE_GS_OK, "subscribing");
    received();
    heard();
    return token;
}

JoinCall::JoinCall() : request{nullptr, 1, "me", hear_n_phase, hear_outcome, hear_outcome, hear_announcement} {}

pe_gs_rc_t JoinCall::operator()() {
    pe_gs_proposal_info_t info{._gs_join_request = request};
    info._gs_join_request.gs_group_attributes = &attributes;
    return pe_gs_join(&token, &info);
}

pe_gs_rc_t subscribe(pe_gs_token_t& token, const char* group, pe_gs_subscription_ctrl_t control) {
    const pe_gs_proposal_info_t info{._gs_subscribe_request = {control, group, hear_subscription}};
    return pe_gs_subscribe(&token, &info);
}

pe_gs_rc_t leave(pe_gs_token_t token, pe_gs_num_phases_t phases) {
    const pe_gs_proposal_info_t info{._gs_leave_request = {phases, 30, 77}};
    return pe_gs_leave(token, &info);
}

pe_gs_rc_t change_state(pe_gs_token_t token, const std::string& state, pe_gs_num_phases_t phases) {
    const pe_gs_proposal_info_t info{._gs_state_change_request = {phases, 30, {int(state.size()), state.data()}}};
    return pe_gs_change_state_value(token, &info);
}

pe_gs_rc_t vote(pe_gs_token_t token, pe_gs_vote_value_t value, pe_gs_vote_value_t default_value) {
    return pe_gs_vote(token, value, nullptr, nullptr, default_value);
}

}  // namespace qz::test
