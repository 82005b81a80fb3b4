// Whatever a peer sends and a plug-in answers, a context is established and authenticated only when the plug-in's last
// word was "done", an unauthenticated one only where that is allowed, and nothing is left behind.

#include <sys/socket.h>

#include <filesystem>

#include "common/file.h"
#include "fuzz/fuzz.h"
#include "tests/cluster_security/scripted/script.h"

namespace qz::fuzz {
namespace {

using namespace qz::test;

// one_input keeps a single Node across inputs, so whatever a script remembers must be reset there
// before each exchange.
struct Node {
    Node() {
        std::filesystem::create_directory(socket_folder);
        write_file(config_path, config_of({1, 2}));
        require(sec_start(&st, 0, &service) == 0);
    }

    // These initialisers run before the constructor's body, so both plug-ins are installed by the
    // time sec_start is called.
    Script* scripts[2] = {&script_of(install_plugin(1)), &script_of(install_plugin(2))};
    sec_status_s st;
    sec_token_t service;
};

// `rc` is the result of the last step.
void check_context(Node& node, sec_token_t context, int rc, bool may_be_unauthenticated) {
    char mnemonic[SEC_MNEMONIC_SIZE];
    const bool established = sec_get_ctx_attribute(&node.st, context, SEC_ATTR_MNEMONIC, mnemonic) == 0;
    // A server goes on feeding blocks to an established context. One refused with this result must
    // leave the context established.
    const bool refused_as_established = rc == SEC_S_TOKEN_ERR;
    require(established == (rc == SEC_S_SUCCESS || rc == SEC_S_UNAUTHENTICATED || refused_as_established));
    // Short of establishment, a context may exist only while another step is awaited; any other
    // result must leave it null.
    if (!established) return require((context != nullptr) == (rc == SEC_S_CONTINUE));
    const int open = node.scripts[0]->contexts + node.scripts[1]->contexts;
    if (std::string_view{mnemonic} == "none")
        return require(open == 0 && (may_be_unauthenticated || refused_as_established));
    // The digit in the mnemonic picks the script: "m2" gives index 1. Only that plug-in may hold a
    // context.
    require(rc != SEC_S_UNAUTHENTICATED && open == 1 && node.scripts[mnemonic[1] - '1']->last_major == SEC_S_SUCCESS);
}

}  // namespace

// A byte of options, three steps for each plug-in, then blocks that each follow their length.
void one_input(Bytes input) {
    static Node node;
    ByteReader in{input};
    const uint8_t options = in.u8();
    for (Script* script : node.scripts) {
        // A success left from an earlier input would otherwise satisfy check_context.
        script->last_major = SEC_S_CONTINUE;
        script->steps.resize(3);
        for (Step& step : script->steps) {
            const uint8_t choice = in.u8();
            // The low two bits choose the result and the next bit a token: 6 gives 2 with "token".
            step = {choice & 3U, choice & 4 ? "token" : ""};
        }
    }
    const bool as_client = options & 1, on_socket = options & 2, restricted = options & 4;
    setenv("QZ_SEC_IMP_MECHS", restricted ? "m1 m2" : "", 1);
    node.scripts[0]->failing = options & 8 ? "mpm_set_ctx_attribute" : "";
    // The high four bits are the failure value, so options 0x38 makes the named call fail with 3.
    node.scripts[0]->failure = options >> 4;
    const File socket_file{on_socket ? socket(AF_UNIX, SOCK_STREAM, 0) : -1};
    sec_token_t context = nullptr;
    if (on_socket)
        require(sec_setup_socket(node.service, socket_file.fd(), SEC_F_SOCKET_UNIX, socket_folder, &context) == 0);

    // An rc of -1 means that no step has run. A client stops at any result but "continue", a
    // server once its context is gone.
    for (int rc = -1; in.remaining() != 0 && (rc < 0 || (as_client ? rc == SEC_S_CONTINUE : context != nullptr));) {
        sec_buffer_s block = buffer_over(text_of(in.take(in.u8()))), reply{};
        // Taken before rc is overwritten: a server may accept an unauthenticated context only from
        // the first block, a client whenever its mechanisms are unrestricted.
        const bool may_be_unauthenticated = as_client ? !restricted : rc < 0;
        rc = !as_client ? sec_receive_sec_context(&node.st, node.service, &block, &context, &reply)
             : rc < 0   ? sec_start_sec_context(&node.st, node.service, &block, "svc", "host", 0, &context, &reply)
                        : sec_complete_sec_context(&node.st, &block, &context, &reply);
        sec_release_buffer(&reply);
        check_context(node, context, rc, may_be_unauthenticated);
    }
    // Runs even when no context was made, so ending a null one must succeed too.
    require(sec_end_context(&node.st, context, nullptr) == 0);
    for (const Script* script : node.scripts) require(script->contexts == 0 && script->buffers == 0);
    require(!on_socket || std::filesystem::is_empty(socket_folder));
}

}  // namespace qz::fuzz
