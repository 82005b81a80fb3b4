/*
 * Decodes the run of tagged fields in a protocol or subscription notification. for_each_field
 * reads each field's header, and a take function then copies the content into the group's
 * FieldCache and points the proposal or the subscription notification at that copy. The list and
 * state buffers are reused, so what one notification shows lasts only until the next one for the
 * group is decoded. A failed ByteReader ends the loop, while a failed allocation is only noted in
 * enough_memory. add_cached later shows buffers that earlier notifications have filled.
 */
#include "dqs/dqslib/dispatch/fields.h"

#include <cstdio>

#include "dqs/dqslib/connection/versions.h"
#include "dqs/dqslib/log/debug.h"

namespace qz::groups {
namespace {

// Lists grow one member at a time, so their buffers are made with room to spare.
constexpr size_t spare_entries = 10;

// By the number of the id's bit.
constexpr const char* field_names[] = {
    "DQS_PROTOCOL_TOKEN_FIELD",       "DQS_PHASE_INFO_FIELD",
    "DQS_PROPOSING_PROVIDER_FIELD",   "DQS_WHATS_CHANGED_FIELD",
    "DQS_CURRENT_PROVIDERS_FIELD",    "DQS_CHANGING_PROVIDERS_FIELD",
    "DQS_LEAVE_INFO_FIELD",           "DQS_EXPEL_INFO_FIELD",
    "DQS_CURRENT_GROUP_STATE_FIELD",  "DQS_PROPOSED_GROUP_STATE_FIELD",
    "DQS_SOURCE_GROUP_STATE_FIELD",   "DQS_PROVIDER_MESSAGE_FIELD",
    "DQS_SUBSCRIPTION_SPECIAL_FIELD", "DQS_NEW_ATTRIBUTES_FIELD",
    "DQS_CURRENT_ADAPTER_ALIAS_INFO", "DQS_CHANGING_ADAPTER_ALIAS_INFO",
    "DQS_LOWEST_GROUP_LEVEL_FIELD",
};
// The names are indexed by bit number, so 17 names need a highest id of bit 16, 0x10000, whose
// bit_width is 17. A new highest id without a name stops the build.
static_assert(std::size(field_names) == std::bit_width(unsigned{DQS_MAX_FIELD_ID}));

// With 0x10000 as the highest id this is 0x1ffff, one bit for each id.
constexpr uint32_t all_fields = (DQS_MAX_FIELD_ID << 1) - 1;
constexpr uint32_t adapter_fields =
    DQS_SUBSCRIPTION_SPECIAL_FIELD | DQS_CURRENT_ADAPTER_ALIAS_INFO | DQS_CHANGING_ADAPTER_ALIAS_INFO;
constexpr uint32_t subscription_fields = adapter_fields | DQS_CURRENT_PROVIDERS_FIELD | DQS_CHANGING_PROVIDERS_FIELD |
                                         DQS_LEAVE_INFO_FIELD | DQS_CURRENT_GROUP_STATE_FIELD;
// Each id let through here needs a case in take_protocol_field. Without one its content would stay
// unread and be taken for the next field's header.
constexpr uint32_t protocol_fields = all_fields & ~adapter_fields;

// Each step reads its whole field before it changes anything.
struct Decoder {
    ByteReader in;
    grp_info& group;
    // Initialised from group, which must therefore be declared before it.
    FieldCache& cache = group.cache;
    // Once false it stays false, even if later fields find memory again.
    bool enough_memory = true;
};

template <class DecodeField>
void for_each_field(Bytes fields, ByteReader& in, uint32_t known_ids, DecodeField decode) {
    while (in.remaining() > 0) {
        const uint8_t* start = fields.data() + in.offset();
        const auto field = in.native<dqs_msg_field>();
        // An id of 0 or one with two bits, such as 3, is refused, as is a bit that this kind of
        // notification does not know. That also keeps the index within field_names: id 8 has 3
        // trailing zeros and gives DQS_WHATS_CHANGED_FIELD.
        if (std::has_single_bit(field.id) && (field.id & known_ids)) {
            debug(8, "PTR=%X ID=%s, LEN=%d\n", start, field_names[std::countr_zero(field.id)], field.length);
            decode(field);
        } else {
            // Failing the reader sends an unknown id down the same way out as a field that was cut
            // short.
            in.fail();
        }
        if (!in.ok())
            return debug(8, "Bad Field ID ptr=%d endptr=%d, *ptr=%X\n", start, fields.data() + fields.size(), field.id);
    }
}

// Where the buffer's items go, or null with the buffer gone: its old contents must not pass for the cached field.
template <class Item, class View>
Item* make_room(Decoder& decoder, Cached<View>& buffer, size_t count, size_t spare) {
    // A buffer that is large enough is kept, so capacity never shrinks while memory lasts. It
    // counts items, so a buffer must be used with the same Item type each time.
    if (!buffer.ptr || buffer.capacity < count) {
        // One allocation holds the view and, right behind it, the items. Three providers with 10
        // spare entries give a capacity of 13, and lists of up to 13 then need no new memory. The
        // old contents are not carried over, as the caller overwrites them.
        buffer.ptr.reset(static_cast<View*>(malloc(sizeof(View) + (count + spare) * sizeof(Item))));
        buffer.capacity = buffer.ptr ? count + spare : 0;
    }
    if (buffer.ptr) return reinterpret_cast<Item*>(buffer.ptr.get() + 1);
    decoder.enough_memory = false;
    return nullptr;
}

// The caller must have made room for all of from; nothing is checked here.
void copy_bytes(Bytes from, void* into) { std::copy(from.begin(), from.end(), static_cast<uint8_t*>(into)); }

template <class Value>
void take_value(Decoder& decoder, Value& target) {
    const auto value = decoder.in.native<Value>();
    if (decoder.in.ok()) target = value;
}

// For any view that is a count and a pointer to that many items.
template <class Item, class View>
void take_counted(Decoder& decoder, Cached<View>& buffer, const View*& shown) {
    const Counted<Item> field{decoder.in};
    if (!decoder.in.ok()) return;
    // Text gets exactly its length, while lists of other items get the spare entries.
    if (Item* room = make_room<Item>(decoder, buffer, field.count, std::is_same_v<Item, char> ? 0 : spare_entries)) {
        copy_bytes(field.bytes, room);
        auto& [count, items] = *buffer.ptr;
        count = field.count;
        items = room;
    }
    // Also right after a failed allocation: the buffer is then null, and so is what is shown. An
    // empty list, by contrast, shows a view whose count is 0.
    shown = buffer.ptr.get();
}

constexpr auto take_providers = take_counted<pe_gs_provider_t, pe_gs_membership_t>;
constexpr auto take_state = take_counted<char, pe_gs_state_value_t>;

// ---- Protocols ----

void take_expel_info(Decoder& decoder, pe_gs_proposal_t& proposal) {
    const auto deactivate_phase = decoder.in.native<int32_t>();
    const Counted<char> flag{decoder.in};
    if (!decoder.in.ok()) return;
    auto& buffer = decoder.cache.expel_info;
    // One byte more than the flag has, for the terminator: a flag of 5 bytes takes 6, while the
    // length shown stays 5.
    if (char* room = make_room<char>(decoder, buffer, flag.bytes.size() + 1, 0)) {
        copy_bytes(flag.bytes, room);
        room[flag.count] = '\0';
        *buffer.ptr = {deactivate_phase, flag.count, room};
    }
    proposal.gs_expel_info = buffer.ptr.get();
}

void take_attributes(Decoder& decoder, pe_gs_proposal_t& proposal) {
    const auto attributes = decoder.in.native<dqs_gattr>();
    if (!decoder.in.ok()) return;
    // The copy lives in the cache's attributes_info, from which add_cached can show it again.
    proposal.gs_new_group_attributes = copy_the_group_attributes(decoder.cache.attributes_info, attributes);
}

void take_protocol_field(Decoder& decoder, uint32_t id, pe_gs_proposal_t& proposal) {
    FieldCache& cache = decoder.cache;
    switch (id) {
        // This token and the lowest level go into the group's record, not into the proposal.
        case DQS_PROTOCOL_TOKEN_FIELD: return take_value(decoder, decoder.group.transient_token);
        case DQS_LOWEST_GROUP_LEVEL_FIELD: return take_value(decoder, decoder.group.lowest_group_level);
        case DQS_PHASE_INFO_FIELD: return take_value(decoder, proposal.gs_phase_info);
        case DQS_PROPOSING_PROVIDER_FIELD: return take_value(decoder, proposal.gs_proposed_by);
        case DQS_WHATS_CHANGED_FIELD: return take_value(decoder, proposal.gs_whats_changed);
        case DQS_CURRENT_PROVIDERS_FIELD:
            return take_providers(decoder, cache.current_providers, proposal.gs_current_providers);
        case DQS_CHANGING_PROVIDERS_FIELD:
            return take_providers(decoder, cache.changing_providers, proposal.gs_changing_providers);
        case DQS_LEAVE_INFO_FIELD:
            return take_counted<pe_gs_leave_info_t>(decoder, cache.leave_info, proposal.gs_leave_info);
        case DQS_CURRENT_GROUP_STATE_FIELD:
            return take_state(decoder, cache.current_state, proposal.gs_current_state_value);
        case DQS_PROPOSED_GROUP_STATE_FIELD:
            return take_state(decoder, cache.proposed_state, proposal.gs_proposed_state_value);
        case DQS_SOURCE_GROUP_STATE_FIELD:
            return take_state(decoder, cache.source_state, proposal.gs_source_state_value);
        case DQS_PROVIDER_MESSAGE_FIELD:
            return take_counted<char>(decoder, cache.message_info, proposal.gs_provider_message);
        case DQS_EXPEL_INFO_FIELD: return take_expel_info(decoder, proposal);
        case DQS_NEW_ATTRIBUTES_FIELD: return take_attributes(decoder, proposal);
    }
}

// ---- Subscriptions ----

struct SubscriptionDecoder : Decoder {
    pe_gs_subscription_notification_t& shown;
    // Settled once for the whole notification: it decides whether the address lists and
    // gs_reason_flags are filled besides the special blocks.
    bool with_addresses = has_adapter_details() && (group.grp_flags & grp_SpecialData);
    // Where the next block hangs; nowhere until this notification's special data field has come.
    const pe_gs_special_block_t** next_block = nullptr;
};

void take_special_data(SubscriptionDecoder& decoder) {
    const auto length = decoder.in.native<int32_t>();
    const auto flag = decoder.in.native<uint32_t>();
    if (!decoder.in.ok()) return;
    auto& special = decoder.cache.special_info;
    // Unlike the list buffers, the head is allocated anew for each such field, and the former one
    // is given up.
    special.reset(allocate<pe_gs_special_data_t>().release());
    decoder.shown.gs_subscription_special_data = special.get();
    // It may point into a block that hung from the former head, so it is cleared along with that
    // head.
    decoder.shown.gs_reason_flags = nullptr;
    // If the allocation failed this stays null, and a block field that follows ends the decoding
    // in add_block.
    decoder.next_block = special ? &special->gs_special_data : nullptr;
    if (special) *special = {.gs_length = length, .gs_flag = flag};
    if (!special) decoder.enough_memory = false;
}

// Where the new block's entries go; null when the field is bad or memory has run out.
void* add_block(SubscriptionDecoder& decoder, pe_gs_subscription_special_type_t kind, int32_t count, int32_t size) {
    // A block that comes before the special data field has no chain to join and counts as a bad
    // field.
    if (!decoder.next_block) decoder.in.fail();
    if (!decoder.in.ok()) return nullptr;
    // Both factors are int32_t and are widened before the multiplication, so that the product is
    // not limited to 32 bits. Three entries of 4 bytes add 12 to the header's size.
    const size_t bytes = sizeof(pe_gs_special_block_t) + static_cast<size_t>(count) * static_cast<size_t>(size);
    // The new block joins the tail of the chain: next_block then moves on to the block's own link,
    // so the blocks keep the order of their fields.
    auto* block = static_cast<pe_gs_special_block_t*>(malloc(bytes));
    if (!block) {
        decoder.enough_memory = false;
        return nullptr;
    }
    *block = {kind, nullptr, count, size, block + 1};
    *std::exchange(decoder.next_block, &block->gs_next_special_block) = block;
    return block + 1;
}

void take_adapter_deaths(SubscriptionDecoder& decoder) {
    const Counted<pe_gs_leave_info_t> leaves{decoder.in};
    // No check of the reader is needed before this, since add_block returns null when the count or
    // the entries could not be read.
    auto* deaths = static_cast<pe_gs_adapter_death_t*>(
        add_block(decoder, PE_GS_ADAPTER_DEATH_ARRAY, leaves.count, sizeof(pe_gs_adapter_death_t)));
    if (!deaths) return;
    ByteReader entries{leaves.bytes};
    for (int i = 0; i < leaves.count; ++i) {
        // Of each transferred entry only this member is kept, so the block's entries are of
        // another type than the field's.
        deaths[i] = entries.native<pe_gs_leave_info_t>().gs_voluntary_or_failure;
        debug(9, "deatharray[%d]=%d\n", i, deaths[i]);
    }
    // Shares the block's entries instead of copying them, and so is valid only as long as the
    // block.
    if (decoder.with_addresses) decoder.shown.gs_reason_flags = deaths;
}

void set_addresses(Decoder& decoder, Cached<pe_gs_adapter_ip_membership_t>& list, uint32_t count, Bytes words) {
    auto* addresses = make_room<pe_gs_ip_addr>(decoder, list, count, spare_entries);
    if (!addresses) return;
    ByteReader in{words};
    std::generate_n(addresses, count, [&] {
        // Clearing ip6 first leaves zeros, not leftovers, in the bytes that the four of ip4 do not
        // cover.
        pe_gs_ip_addr address{.ip6 = {}};
        address.ip4 = in.native<uint32_t>();
        return address;
    });
    *list.ptr = {count, addresses};
}

void take_aliases(SubscriptionDecoder& decoder, pe_gs_subscription_special_type_t kind,
                  Cached<pe_gs_adapter_ip_membership_t>& list) {
    const auto block = decoder.in.native<pe_gs_special_block_transfer_t>();
    const int32_t count = block.gs_special_num_entries;
    const Bytes entries = take_items(decoder.in, count, block.gs_special_length);
    // set_addresses reads one 32-bit word for each entry, so 3 entries need 12 bytes, and 3
    // entries of 2 bytes fail. A count of -1 becomes a huge size_t here and fails too. add_block
    // then sees the failed reader and returns null.
    if (entries.size() < count * sizeof(uint32_t)) decoder.in.fail();
    void* room = add_block(decoder, kind, count, block.gs_special_length);
    if (!room) return;
    copy_bytes(entries, room);
    if (decoder.with_addresses) set_addresses(decoder, list, count, entries);
}

void take_subscription_field(SubscriptionDecoder& decoder, uint32_t id) {
    FieldCache& cache = decoder.cache;
    switch (id) {
        case DQS_CURRENT_PROVIDERS_FIELD:
            return take_providers(decoder, cache.current_providers, decoder.shown.gs_full_membership);
        case DQS_CHANGING_PROVIDERS_FIELD:
            return take_providers(decoder, cache.changing_providers, decoder.shown.gs_changing_membership);
        case DQS_CURRENT_GROUP_STATE_FIELD:
            return take_state(decoder, cache.current_state, decoder.shown.gs_state_value);
        case DQS_SUBSCRIPTION_SPECIAL_FIELD: return take_special_data(decoder);
        // In a subscription this id brings adapter deaths, which become a special block;
        // cache.leave_info is left alone.
        case DQS_LEAVE_INFO_FIELD: return take_adapter_deaths(decoder);
        case DQS_CURRENT_ADAPTER_ALIAS_INFO:
            return take_aliases(decoder, PE_GS_CURRENT_ADAPTER_ALIAS_ARRAY, cache.current_ip);
        case DQS_CHANGING_ADAPTER_ALIAS_INFO:
            return take_aliases(decoder, PE_GS_CHANGING_ADAPTER_ALIAS_ARRAY, cache.changing_ip);
    }
}

}  // namespace

// A protocol's field is as long as its own counts make it, whatever its header says.
bool extract_fields(Bytes fields, pe_gs_proposal_t& proposal, grp_info& group) {
    Decoder decoder{ByteReader{fields}, group};
    for_each_field(fields, decoder.in, protocol_fields,
                   [&](dqs_msg_field field) { take_protocol_field(decoder, field.id, proposal); });
    return decoder.enough_memory;
}

// A subscription's field is as long as its header says.
bool extract_sub_fields(Bytes fields, pe_gs_subscription_notification_t& shown, grp_info& group) {
    SubscriptionDecoder decoder{{ByteReader{fields}, group}, shown};
    // Emptied first, so that a notification without alias fields shows lists with a count of 0 and
    // not the addresses of an earlier one.
    if (decoder.with_addresses) {
        set_addresses(decoder, group.cache.current_ip, 0, {});
        set_addresses(decoder, group.cache.changing_ip, 0, {});
    }
    for_each_field(fields, decoder.in, subscription_fields, [&](dqs_msg_field field) {
        // A copy of the reader runs ahead over the length in the header, while decoder.in still
        // stands at the start of the content.
        ByteReader behind_field = decoder.in;
        take_items(behind_field, field.length, 1);
        if (behind_field.ok()) take_subscription_field(decoder, field.id);
        // If 12 bytes of a 20-byte field were read, the next header is still sought after all 20.
        // If the length did not fit into the message, this hands the failure on to decoder.in, and
        // the loop ends.
        if (decoder.in.ok()) decoder.in = behind_field;
    });
    // Fetched only after the loop, since an alias field may have replaced a buffer with a larger
    // one.
    if (decoder.with_addresses) {
        shown.gs_full_ip_membership = group.cache.current_ip.ptr.get();
        shown.gs_changing_ip_membership = group.cache.changing_ip.ptr.get();
    }
    return decoder.enough_memory;
}

void add_cached(pe_gs_proposal_t& proposal, const FieldCache& cache, uint32_t use_cached_fields) {
    const pe_gs_group_attributes_t& attributes = cache.attributes_info.attributes;
    // Walks the single bits upwards and stops beyond the highest one asked for: for 0x30 the last
    // id tried is 0x20, the changing providers.
    for (uint32_t id = DQS_MIN_FIELD_ID; id <= DQS_MAX_FIELD_ID && id <= use_cached_fields; id <<= 1) {
        switch (id & use_cached_fields) {
            case 0: break;
            case DQS_CURRENT_PROVIDERS_FIELD: proposal.gs_current_providers = cache.current_providers.ptr.get(); break;
            case DQS_CHANGING_PROVIDERS_FIELD:
                proposal.gs_changing_providers = cache.changing_providers.ptr.get();
                break;
            case DQS_LEAVE_INFO_FIELD: proposal.gs_leave_info = cache.leave_info.ptr.get(); break;
            case DQS_EXPEL_INFO_FIELD: proposal.gs_expel_info = cache.expel_info.ptr.get(); break;
            case DQS_CURRENT_GROUP_STATE_FIELD: proposal.gs_current_state_value = cache.current_state.ptr.get(); break;
            case DQS_PROPOSED_GROUP_STATE_FIELD:
                proposal.gs_proposed_state_value = cache.proposed_state.ptr.get();
                break;
            case DQS_SOURCE_GROUP_STATE_FIELD: proposal.gs_source_state_value = cache.source_state.ptr.get(); break;
            case DQS_NEW_ATTRIBUTES_FIELD:
                // Without a group name there are no attributes to show, and the proposal gets
                // null.
                proposal.gs_new_group_attributes = attributes.gs_group_name ? &attributes : nullptr;
                break;
            // Ids without a case are only reported. The provider message is among them although it
            // has a buffer: it is not shown again from the cache.
            default: {
                const Uninterrupted uninterrupted;
                printf("Unexpected Field ID bit = %d(%0X)\n", id, id);
            }
        }
    }
}

}  // namespace qz::groups
