// Notifications that concern the process as a whole.

#include "dqs/dqslib/adapters/adapter_table.h"
#include "dqs/dqslib/connection/node.h"
#include "dqs/dqslib/dispatch/dispatch.h"
#include "dqs/dqslib/log/debug.h"
#include "dqs/dqslib/log/messages.h"

namespace qz::groups {
namespace {

// Fills the member of shown.info that belongs to the event type. A type without a case reads
// nothing and leaves info as the caller set it. A body that is too short is not reported here; the
// caller finds out from in.ok().
void read_domain_event(ByteReader& in, pe_gs_domain_control_notification_t& shown) {
    switch (shown.domain_event_type) {
        case PE_GS_DOMAIN_DISCOVER: {
            const auto& [own, ip_addr, instance_id] = shown.info.discover = in.native<pe_gs_domain_discover_info_t>();
            return debug(8, "(mydom=%d.%d, size=%d) (discover ip=%x instance=%d)\n", own.node_number, own.instance_id,
                         own.size, ip_addr, instance_id);
        }
        case PE_GS_DOMAIN_MERGE: {
            const auto& [own, other] = shown.info.merge = in.native<pe_gs_domain_merge_info_t>();
            return debug(8, "(mydom=%d.%d, size=%d) (otherDomId=%d.%d size=%d)\n", own.node_number, own.instance_id,
                         own.size, other.node_number, other.instance_id, other.size);
        }
        case PE_GS_DOMAIN_VERSION: {
            const auto [version, limits] = in.native<dqs_mivo_version_event_body>();
            shown.info.vers = version;
            debug(8, "(mivo_active_version=0x%x)\n", version.quick_version);
            // The check is needed here because the caller's own comes after this call, too late to
            // keep a partly read version from being processed. The limits go no further than this,
            // as the callback is shown the version alone.
            if (in.ok()) process_mivo_active_version(version, limits);
        }
    }
}

}  // namespace

Verdict handle_responsiveness(Pass& pass) {
    ByteReader in{pass.notification->body()};
    const auto check = in.native<dqs_responsive_hdr>();
    if (!in.ok()) return skip(*pass.notification);
    debug(8, "Responsiveness notification for prot.token [%d] arrived.\n", check.protocol_token.sequence_number);
    // Everything needed after the release below is copied into locals first, so neither the
    // callback nor the answer reads the message again.
    const pe_gs_responsiveness_notification_t shown{check.notification_type,
                                                    copy_responsiveness_from_transfer(check.responsiveness)};
    pass.dispatching.release();

    // This is also the answer when no callback is registered: the process complains in its log but
    // still reports itself as responsive.
    pe_gs_callback_rc_t responsive_rc = PE_GS_CALLBACK_OK;
    if (const auto callback = callbacks_of(pass.connection).responsiveness) {
        responsive_rc = callback(&shown);
        debug(8, "Responsiveness callback returned\n");
    } else {
        complain(Message::no_responsiveness_callback);
    }
    // The answer carries the callback's result together with the token that came with the check.
    return judge_answer(write_sock(pass.connection, DQS_RESPONSIVENESS_ACK_MSG, {responsive_rc, check.protocol_token}),
                        {"write_sock(C): hits EOF\n", "write_sock(B) returns errno=%d ...ignore\n"});
}

Verdict handle_domain_event(Pass& pass) {
    ByteReader in{pass.notification->body()};
    const auto header = in.native<dqs_domain_event_hdr>();
    debug(8, "DomainControl notification (event=%d) arrived\n", header.domain_event_type);
    // An event type unknown to read_domain_event still reaches the callback, with its type and
    // this empty info.
    pe_gs_domain_control_notification_t shown{header.notification_type, header.domain_event_type, {.nodes = {}}};
    read_domain_event(in, shown);
    // One check covers the header and the event's own part, since a failed read stays visible in
    // the reader.
    if (!in.ok()) return skip(*pass.notification);
    pass.dispatching.release();

    // Unlike the responsiveness callback, this one is optional: without it the event is dropped
    // with no complaint, and nothing is sent back in either case.
    if (const auto callback = callbacks_of(pass.connection).domain_control) {
        debug(8, "calling domain_event callback\n");
        callback(&shown);
    }
    return go_on;
}

Verdict handle_ffdc_id(Pass& pass) {
    ByteReader in{pass.notification->body()};
    const auto notification = in.native<dqs_ffdc_notification_hdr>();
    if (!in.ok()) return skip(*pass.notification);
    // Stored just after the whole header was read, so a short message leaves the previous id in
    // place.
    set_ffdc_id(notification.ffdc_id);
    debug(8, "FFDC ID(%s) notification is arrived.\n", FieldText{notification.ffdc_id}.text);
    return go_on;
}

// The body is handed on undecoded, and a false result means it was refused, which skips the
// notification.
Verdict handle_initial_setup(Pass& pass) {
    debug(9, "INITIAL_SETUP NOTIFICATION.\n");
    return process_initial_setup_notification(pass.notification->body()) ? go_on : skip(*pass.notification);
}

Verdict handle_adapter_info(Pass& pass) {
    debug(9, "ADAPTER INFO NOTIFICATION.\n");
    // Three results are told apart. A stored table is dumped and the dispatch goes on, a malformed
    // body is skipped, and a lack of memory is passed up as out_of_memory. Any other result goes
    // on without a dump.
    const Stored stored = process_adapter_info_notification(pass.notification->body());
    if (stored == Stored::yes) dump_adapter_table();
    debug(9, "ADAPTER INFO NOTIFICATION done.\n");
    if (stored == Stored::malformed) return skip(*pass.notification);
    return stored == Stored::no_memory ? out_of_memory : go_on;
}

}  // namespace qz::groups
