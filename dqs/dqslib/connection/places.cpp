#include "dqs/dqslib/connection/places.h"

#include "dqs/dqslib/basics.h"
#include "dqs/dqslib/log/debug.h"
#include "dqs/dqslib/log/messages.h"

namespace qz::groups {
namespace {

constexpr const char* cluster_subsystem = "qzpegs";
constexpr const char* partition_subsystem = "pegs";

struct Domain {
    const char* subsystem;  // null in a cluster
    const char* name;       // may be null
};

bool cluster_is_forced() {
    const char first = or_empty(getenv("QZ_DOMAIN"))[0];
    return number_in_environment("QZ_DOMAIN", 0) != 0 || (first && strchr("tTyY", first));
}

Domain domain_in_environment() {
    if (cluster_is_forced()) {
        debug(5, "QZ_DOMAIN=1 set to override the domain environment\n");
        return {};
    }
    Domain domain{getenv("PE_GS_SUBSYS"), getenv("PE_DOMAIN_NAME")};
    if (!domain.subsystem) domain.subsystem = getenv("DQSD_SUBSYS");
    if (!domain.name) {
        domain.name = getenv("PE_SYSPAR_NAME");
        if (domain.name && !domain.subsystem) domain.subsystem = partition_subsystem;
    }
    return domain.subsystem && strcmp(domain.subsystem, cluster_subsystem) != 0 ? domain : Domain{};
}

pe_gs_rc_t find_in_cluster(const char* chosen_socket, Places& places) {
    ob_cluster_info_t cluster{};
    if (const int error = ob_get_tsgs_cluster_info_1(&cluster)) {
        debug(2, "ob_get_cluster_info returns error=%d\n", error);
        return refuse(PE_GS_SOCK_INIT_FAILED, Message::no_cluster_info, error);
    }
    const FieldText name{cluster.ob_cluster_name};
    debug(2, "Cluster ID  =%s\n", FieldText{cluster.ob_cluster_ID}.text);
    debug(2, "Cluster Name=%s\n", name.text);
    debug(2, "Node Number =%d\n", cluster.ob_node_number);
    const char* subsystem = cluster_subsystem;
    const bool fit =
        (chosen_socket ? places.daemon.print("%s", chosen_socket)
                       : places.daemon.print("/var/qz/%s/soc/%s/%sdsocket", name.text, subsystem, subsystem)) &&
        places.clients.print("/var/qz/%s/soc/%s/%s.clients", name.text, subsystem, subsystem);
    return fit ? PE_GS_OK : PE_GS_CONNECT_FAILED;
}

pe_gs_rc_t find_in_domain(const char* chosen_socket, Domain domain, Places& places) {
    const char* name = or_empty(domain.name);
    const bool fit = (chosen_socket ? places.daemon.print("%s%s", chosen_socket, name)
                                    : places.daemon.print("/var/pe/soc/%sdsocket.%s", domain.subsystem, name)) &&
                     places.clients.print("/var/pe/soc/%s.clients%s%s", domain.subsystem, domain.name ? "." : "", name);
    return fit ? PE_GS_OK : PE_GS_CONNECT_FAILED;
}

}  // namespace

pe_gs_rc_t find_places(Places& places) {
    const Domain domain = domain_in_environment();
    const char* chosen_socket = getenv("DQSD_SUPP_SOCK");
    return domain.subsystem ? find_in_domain(chosen_socket, domain, places) : find_in_cluster(chosen_socket, places);
}

}  // namespace qz::groups
