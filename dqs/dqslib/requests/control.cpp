// Requests that concern no one group.

#include <unistd.h>

#include "dqs/dqslib/connection/node.h"
#include "dqs/dqslib/connection/versions.h"
#include "dqs/dqslib/requests/request.h"

using namespace qz::groups;

extern "C" pe_gs_rc_t pe_gs_change_responsiveness(const pe_gs_responsiveness_t* responsiveness) {
    debug(5, "pe_gs_change_responsiveness() entered\n");
    const Connection connection = require_connection();
    if (!connection) {
        debug(5, "pe_gs_change_responsiveness() leaving (no_init)\n");
        return PE_GS_NO_INIT;
    }
    if (!responsiveness) return PE_GS_BAD_PARAMETER;
    if (const pe_gs_rc_t rc = check_responsiveness_actions(*responsiveness)) return rc;
    const pe_gs_rc_t rc =
        send_request(connection, DQS_CHANGE_RESPONSIVENESS_MSG, {copy_responsiveness_to_transfer(*responsiveness)});
    debug(5, rc == PE_GS_OK ? "pe_gs_change_responsivness() leaving (success)\n"
                            : "pe_gs_change_responsiveness() leaving (write_sock_error)\n");
    return rc;
}

extern "C" pe_gs_rc_t pe_gs_dissolve_domain(const pe_gs_domain_spec_t* domain) {
    debug(5, "pe_gs_dissolve_domain() entered\n");
    if (geteuid() != 0) {
        debug(5, "pe_gs_dissolve_domain() left (no root)\n");
        return PE_GS_NOT_OK;
    }
    const Connection connection = require_connection();
    if (!connection) return PE_GS_NO_INIT;
    if (connection.version < since::dissolve_domain)
        return refuse(PE_GS_NOT_SUPPORTED, Message::not_supported, "Interface pe_gs_dissolve_domain()");
    if (!i_am_domain_master()) return PE_GS_NOT_OK;
    if (!domain) return PE_GS_BAD_PARAMETER;
    return send_request(connection, DQS_DISSOLVE_DOMAIN_MSG, {*domain});
}

extern "C" pe_gs_rc_t pe_gs_query_group_list() { return PE_GS_OK; }
extern "C" pe_gs_rc_t pe_gs_query_group_info(const char*) { return PE_GS_OK; }
