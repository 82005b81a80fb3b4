// A daemon that says anything, and then dies. The first byte chooses both sides' ages and what the callbacks do, the
// second how the rest is cut up.
//
// Tokens 0 and 1 are providers, one of them still joining; 2 and 3 are subscribers, one of them to the adapters.

#include "dqs/dqslib/wire/framing.h"
#include "fuzz/fuzz.h"
#include "tests/groups/listener.h"
#include "tests/groups/peer.h"

// A header may claim any length. Running out of memory for it is a result, not a finding.
extern "C" const char* __asan_default_options() { return "allocator_may_return_null=1:max_allocation_size_mb=32"; }

namespace qz::fuzz {
namespace {

using namespace test;

enum Choice : uint8_t { older_caller = 1, older_daemon = 2, callbacks_dispatch = 4 };

// Nobody reads the client's answers while it dispatches, so those to one piece must fit into the socket.
constexpr size_t largest_piece = 1024;

void connect(Peer& peer, uint8_t choice) {
    // A client that has met an older daemon never forgets it, and a finding must not depend on earlier inputs.
    groups::daemon_uses_large_msg_hdr = true;
    peer.older = choice & older_daemon;
    require(peer.connect({.version = choice & older_caller ? 9 : 14},
                         small_message(100, peer.older ? older_greeting() : greeting())) == PE_GS_OK);
}

// Once a connection has ended, its tokens are handed out highest first. This makes the first input's like any other.
void use_all_tokens(Peer& peer) {
    require(peer.connect() == PE_GS_OK);
    for (int i = 0; i < 4; ++i) peer.admit();
    pe_gs_quit();
}

void enter_groups(const Peer& peer) {
    JoinCall joining;
    require(peer.admit_subscriber("allAdapterMembership") == 3 && peer.admit_subscriber() == 2);
    require(joining() == PE_GS_OK && peer.admit() == 0);
}

void ask_about_adapters() {
    const pe_gs_provider_t member{.gs_parts = {1, 7}};
    pe_gs_adapter_info info{.ip_addr = {1}};
    if (pe_gs_get_adapter_info_by_id(3, &member, &info) != PE_GS_OK && pe_gs_get_adapter_info(&info) != PE_GS_OK)
        return;
    require(strlen(info.interface_name) <= 16);
}

// False when the connection can be read no further.
bool dispatch_all() {
    for (;;) {
        const pe_gs_rc_t rc = pe_gs_dispatch(PE_GS_NON_BLOCKING);
        if (rc == PE_GS_OK && errno == EAGAIN) return true;
        if (rc == PE_GS_NOT_OK) return false;
        require(rc == PE_GS_OK || rc == PE_GS_BAD_MEMBER_TOKEN || rc == PE_GS_NO_MEMORY);
    }
}

}  // namespace

void one_input(Bytes input) {
    static Peer peer;
    if (peer.init.empty()) use_all_tokens(peer);
    ByteReader in{input};
    const uint8_t choice = in.u8();
    const uint8_t cut = in.u8();
    const size_t piece = cut ? cut : largest_piece;
    connect(peer, choice);
    enter_groups(peer);
    if (choice & callbacks_dispatch) while_hearing = [](const std::string&) { pe_gs_dispatch(PE_GS_NON_BLOCKING); };

    while (in.remaining() > 0) {
        peer.send(std::string{text_of(in.take(std::min(piece, in.remaining())))});
        if (!dispatch_all()) break;
        peer.received();
        ask_about_adapters();
    }
    peer.link.reset();
    require(pe_gs_dispatch(PE_GS_BLOCKING) == PE_GS_NOT_OK);
    pe_gs_quit();
    while_hearing = nullptr;
    heard();
}

}  // namespace qz::fuzz
