#include "dqs/dqslib/connection/node.h"

#include <cstdio>
#include <optional>

#include "dqs/dqslib/basics.h"
#include "dqs/dqslib/log/debug.h"
#include "dqs/dqslib/log/messages.h"
#include "dqs/dqslib/wire/framing.h"

namespace qz::groups {
namespace {

struct Node {
    std::optional<int> gs_local_node_number;  // known from a connection's initial setup to its end
    std::optional<pe_gs_mivo_version_t> mivo_active_version;
    pe_gs_limits limits{};
    bool domain_master = false;
};

Node node;  // under node_number_lock

Node known() {
    const Reading reading{node_number_lock};
    return node;
}

uint32_t quick_version(std::initializer_list<int> numbers) {
    uint32_t packed = 0;
    for (const int number : numbers) packed = packed << CHAR_BIT | static_cast<uint8_t>(number);
    return packed;
}

}  // namespace

bool process_initial_setup_notification(Bytes body) {
    ByteReader in{body};
    const auto setup = in.native<dqs_initial_setup_notification_hdr>();
    const bool older_daemon = in.remaining() == 0;
    const auto daemon_compiled_gs_level = older_daemon ? 0 : in.native<int32_t>();
    if (!in.ok()) return false;

    process_mivo_active_version(setup.active_version, setup.limits);
    if (older_daemon) {
        daemon_uses_large_msg_hdr = false;
        debug(5, "daemon uses short length' in dqs msg hdr\n");
    } else {
        debug(5, "daemon_compiled_version=%d\n", daemon_compiled_gs_level);
    }

    const FieldText master{setup.master_prog_name};
    const bool is_master = setup.master_delegated && strcmp(master.text, get_my_program_name()) == 0;
    const Writing writing{node_number_lock};
    node.gs_local_node_number = setup.node_number;
    node.domain_master = is_master;
    debug(5, "local_node_number:[%d]\n", setup.node_number);
    if (setup.master_delegated) debug(5, "domain master name = %s, AmIMaster=%d\n", master.text, is_master);
    return true;
}

void process_mivo_active_version(const pe_gs_mivo_version_t& version, const pe_gs_limits& limits) {
    const Writing writing{node_number_lock};
    node.mivo_active_version = version;
    node.limits = limits;
    debug(5, "process_mivo_version() mivo_active_version = 0x%0x\n", version.quick_version);
}

void forget_initial_setup() {
    const Writing writing{node_number_lock};
    node.gs_local_node_number.reset();
    node.domain_master = false;
}

bool got_initial_setup() { return known().gs_local_node_number.has_value(); }
bool i_am_domain_master() { return known().domain_master; }
pe_gs_limits dqsd_limits() { return known().limits; }

}  // namespace qz::groups

using namespace qz;
using namespace qz::groups;

extern "C" pe_gs_rc_t pe_gs_get_node_number(int* node_number) {
    if (!node_number) return PE_GS_NOT_OK;
    if (!require_connection()) return PE_GS_NO_INIT;
    const auto number = known().gs_local_node_number;
    if (!number) return PE_GS_NOT_OK;
    *node_number = *number;
    return PE_GS_OK;
}

extern "C" pe_gs_rc_t pe_gs_get_limits(pe_gs_limits* limits) {
    if (!limits) return PE_GS_NOT_OK;
    if (!require_connection()) return PE_GS_NO_INIT;
    const Node now = known();
    *limits = now.limits;
    return now.gs_local_node_number ? PE_GS_OK : PE_GS_NOT_OK;
}

extern "C" pe_gs_rc_t pe_gs_get_mivo_active_version(pe_gs_mivo_version_t* version) {
    if (!require_connection()) return PE_GS_NO_INIT;
    if (!version) return PE_GS_BAD_PARAMETER;
    const auto active = known().mivo_active_version;
    debug(5, "pe_gs_get_mivo_active_version() mivo_active_version=0x%x\n", active ? active->quick_version : 0);
    if (!active) return PE_GS_NOT_OK;
    *version = *active;
    return PE_GS_OK;
}

extern "C" pe_gs_rc_t pe_gs_get_mivo_installed_version(pe_gs_mivo_version_t* version) {
    if (!version) return PE_GS_BAD_PARAMETER;
    ob_vrmf_t* installed = nullptr;
    ob_get_version_1(nullptr, &installed);
    if (!installed) return PE_GS_NOT_OK;
    const auto [major, release, modlevel, fixlevel] = *installed;
    *version = {{major, release, modlevel, fixlevel}, quick_version({major, release, modlevel, fixlevel})};
    debug(5, "pe_gs_get_mivo_installed_version = 0x%x\n", version->quick_version);
    return PE_GS_OK;
}

extern "C" uint32_t cvtMIVOVerStringToNumeric(const char* text) {
    int version = 0, release = 0, modlevel = 0, fixlevel = 0;
    sscanf(or_empty(text), "%d.%d.%d.%d", &version, &release, &modlevel, &fixlevel);
    return quick_version({version, release, modlevel, fixlevel});
}
