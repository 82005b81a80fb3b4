// A daemon that says what a test tells it to. Its messages are put together field by field, by hand.
#pragma once

#include <functional>
#include <string>
#include <vector>

#include "common/file.h"
#include "pe_gs.h"

namespace qz::test {

// ---- Bytes, in the host's order ----

std::string u16(std::initializer_list<int> values);
std::string u32(std::initializer_list<int64_t> values);
std::string padded(std::string text, size_t width);
std::string counted(const std::string& bytes);

// Of node 7.
std::string provider(int instance);
std::string providers(std::initializer_list<int> instances);

std::string large_message(int type, const std::string& body);
std::string small_message(int type, const std::string& body);
std::string field(int id, const std::string& data);

// The body of an initial setup: node 7, limits 100000, 256 and 32, version 3.1.4.1.
std::string greeting(const std::string& domain_master = "");
std::string older_greeting();

// Each of these is a body behind its first word.
struct Notice {
    int type;
    std::string rest;
};
Notice protocol(int type, int token, int kind, const std::string& fields = "", int cached = 0, int summary = 0);
Notice announcement(int token, int summary, const std::string& members);
Notice subscription(int token, int news, const std::string& fields = "", bool wants_acknowledgement = false);
Notice delayed_error(int token, int kind, const std::string& request);
Notice responsiveness_check();

// ---- The peer ----

constexpr const char* daemon_socket = "/var/pe/soc/testdsocket.";
constexpr const char* clients_folder = "/var/pe/soc/test.clients";

// Makes the folders and points the environment at them.
void prepare_domain();
File listen_at(const std::string& path);

// The arguments of pe_gs_setup.
struct SetupCall {
    int version = 14;
    int argcount = 8;
    pe_gs_socket_ctrl_t control = 0;
    pe_gs_responsiveness_t responsiveness{};
    const char* script = nullptr;
    bool responsiveness_callback = true;
    bool delayed_error_callback = true;

    pe_gs_rc_t operator()(pe_gs_descriptor_t* descriptor) const;
};

struct Peer {
    File listener;
    File link;
    pe_gs_descriptor_t client_socket = -1;
    std::string init;                // the client's first message
    std::string client_socket_name;  // as the daemon sees it
    bool older = false;              // it uses small headers

    Peer();

    // Runs pe_gs_setup and answers its first message with those bytes.
    pe_gs_rc_t connect(const SetupCall& call = {}, const std::string& answer = small_message(100, greeting()));

    std::string framed(int type, const std::string& body) const;
    std::string framed(const Notice& notice) const { return framed(notice.type, u32({notice.type}) + notice.rest); }
    void send(const std::string& bytes) const;
    void send(const Notice& notice) const { send(framed(notice)); }

    // Sends it and dispatches without blocking.
    pe_gs_rc_t tell(const Notice& notice) const;

    // What the client has sent since the last call.
    std::string received() const;

    // A membership, as that instance, whose join has been approved with protocol token 11.12; nothing is left to hear
    // or to receive.
    pe_gs_token_t admit(int instance = 1, pe_gs_batch_ctrl_t batching = 0) const;
    pe_gs_token_t admit_subscriber(const char* group = "watched", pe_gs_subscription_ctrl_t control = 15) const;
};

// A join that passes every check.
struct JoinCall {
    pe_gs_group_attributes_t attributes{.gs_num_phases = 2, .gs_group_default_vote = 1, .gs_group_name = "group"};
    pe_gs_join_request_t request;
    pe_gs_token_t token = -7;

    JoinCall();
    pe_gs_rc_t operator()();
};

pe_gs_rc_t subscribe(pe_gs_token_t& token, const char* group = "watched", pe_gs_subscription_ctrl_t control = 15);
pe_gs_rc_t leave(pe_gs_token_t token, pe_gs_num_phases_t phases = 1);
pe_gs_rc_t change_state(pe_gs_token_t token, const std::string& state, pe_gs_num_phases_t phases = 1);
pe_gs_rc_t vote(pe_gs_token_t token, pe_gs_vote_value_t value = 1, pe_gs_vote_value_t default_value = 0);

}  // namespace qz::test
