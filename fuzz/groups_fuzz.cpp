// A daemon that says anything, and then dies. The first byte chooses the caller's version and how the rest is cut up.
//
// Tokens 0 and 1 are providers, one of them still joining; 2 and 3 are subscribers, one of them to the adapters.

#include "fuzz/fuzz.h"
#include "tests/groups/listener.h"
#include "tests/groups/peer.h"

// A header may claim any length. Running out of memory for it is a result, not a finding.
extern "C" const char* __asan_default_options() { return "allocator_may_return_null=1:max_allocation_size_mb=32"; }

namespace qz::fuzz {

namespace {

using namespace test;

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

// An older daemon's greeting would change the framing for the rest of the process, and no finding could be replayed.
bool may_hold_older_greeting(Bytes stream) { return text_of(stream).find(u16({100, 76})) != std::string_view::npos; }

}  // namespace

void one_input(Bytes input) {
    static Peer peer;
    if (peer.init.empty()) use_all_tokens(peer);
    ByteReader in{input};
    const uint8_t choice = in.u8();
    if (may_hold_older_greeting(input)) return;
    require(peer.connect({.version = choice & 1 ? 9 : 14}) == PE_GS_OK);
    enter_groups(peer);

    const size_t piece = choice < 2 ? BUFSIZ : choice / 2;
    while (in.remaining() > 0) {
        peer.send(std::string{text_of(in.take(std::min(piece, in.remaining())))});
        if (!dispatch_all()) break;
        peer.received();
        ask_about_adapters();
    }
    peer.link.reset();
    require(pe_gs_dispatch(PE_GS_BLOCKING) == PE_GS_NOT_OK);
    pe_gs_quit();
    heard();
}

}  // namespace qz::fuzz
