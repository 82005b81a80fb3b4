#include "dqs/dqslib/adapters/adapter_table.h"

#include "dqs/dqslib/log/debug.h"
#include "dqs/dqslib/table.h"
#include "dqs/dqslib/wire/records.h"

namespace qz::groups {
namespace {

constexpr int32_t networks_package = 1;
constexpr int32_t no_config_id = -1;
constexpr int16_t is_configured = 1;
constexpr size_t name_table_growth = 20;

// Under adapter_info_lock.
Table<AdapterInfo> ip_node_table;  // by rising address
Table<AdapterInfo> tmp_ip_table;   // being assembled
int32_t existing_config_id = no_config_id;
bool table_has_come;

// Fixed-width texts, each with a NUL behind it. Texts of no width share one, however many the daemon claims.
struct Texts {
    char* characters = nullptr;
    int32_t count = 0;
    size_t stride = 0;

    const char* find(int32_t index) const {
        return index >= 0 && index < count ? characters + index * stride : nullptr;
    }
    void release() { free(std::exchange(*this, {}).characters); }
};

// Under network_name_type_lock.
Texts hb_network_names, hb_network_types;

// Under name_table_lock.
Table<const char*> permanent_names;

// When memory runs out the table is left empty.
bool create_hb_network_name_or_type_table(Texts& table, Bytes fields, int32_t count, size_t width) {
    table.release();
    const size_t stride = width == 0 ? 0 : width + 1;
    char* characters = allocate<char>(count * stride).release();
    if (!characters) return false;
    table = {characters, count, stride};
    for (ByteReader in{fields}; in.remaining() > 0; characters += stride)
        fill_field({characters, width}, text_of(in.take(width)));
    return true;
}

Stored store_networks(const dqs_adapter_info_notification_hdr& header, ByteReader& in) {
    const Bytes names = take_items(in, header.number_of_hb_network_names, header.hb_network_name_len);
    const Bytes types = take_items(in, header.number_of_hb_network_types, header.hb_network_type_len);
    if (!in.ok()) return Stored::malformed;
    const Writing writing{network_name_type_lock};
    const bool got_names = create_hb_network_name_or_type_table(
        hb_network_names, names, header.number_of_hb_network_names, header.hb_network_name_len);
    const bool got_types = create_hb_network_name_or_type_table(
        hb_network_types, types, header.number_of_hb_network_types, header.hb_network_type_len);
    return got_names && got_types ? Stored::yes : Stored::no_memory;
}

bool begin_configuration(const dqs_adapter_info_notification_hdr& header) {
    const size_t expected = header.number_of_configured_adapters;
    if (!tmp_ip_table.items && !tmp_ip_table.make_room(expected, expected)) return false;
    tmp_ip_table.size = 0;
    existing_config_id = header.adapter_config_id;
    return true;
}

bool append_adapter_table(Bytes entries) {
    const size_t count = entries.size() / sizeof(AdapterInfo);
    if (!tmp_ip_table.make_room(count, 2 * count)) return false;
    for (ByteReader in{entries}; in.remaining() > 0;)
        tmp_ip_table.add(in.native<AdapterInfo>()).interface_name[AdapterInfo::name_width] = '\0';
    return true;
}

bool compare_adapter_info(const AdapterInfo& left, const AdapterInfo& right) { return left.ip_addr < right.ip_addr; }

void install_configuration() {
    debug(8, "last package data finished. do qsort.\n");
    std::sort(tmp_ip_table.begin(), tmp_ip_table.end(), compare_adapter_info);
    ip_node_table.release();
    std::swap(ip_node_table, tmp_ip_table);
    table_has_come = true;
}

Stored store_entries(const dqs_adapter_info_notification_hdr& header, ByteReader& in) {
    const Bytes entries = take_items(in, header.number_of_entries, sizeof(AdapterInfo));
    if (!in.ok() || header.number_of_configured_adapters < 0) return Stored::malformed;
    debug(8, "existing_config_id[%d],receiving_config_id[%d].\n", existing_config_id, header.adapter_config_id);
    debug(8, "number_of_entries[%d],ip_node_array_size[%d].\n", header.number_of_entries,
          header.number_of_configured_adapters);
    if (header.adapter_config_id > existing_config_id && !begin_configuration(header)) return Stored::no_memory;
    if (!append_adapter_table(entries)) return Stored::no_memory;
    if (header.package_number == header.number_of_packages) install_configuration();
    debug(9, "array_size:[%d,%d]\n", static_cast<int>(ip_node_table.size), static_cast<int>(tmp_ip_table.size));
    debug(9, "number_of_configured_nodes:[%d]\n", header.number_of_configured_nodes);
    return Stored::yes;
}

const AdapterInfo* binary_search_ip_table(uint32_t address) {
    const AdapterInfo* entry = std::lower_bound(ip_node_table.begin(), ip_node_table.end(),
                                                AdapterInfo{.ip_addr = address}, compare_adapter_info);
    return entry != ip_node_table.end() && entry->ip_addr == address ? entry : nullptr;
}

pe_gs_rc_t fill_as_not_found(bool fill_everything, pe_gs_adapter_info& info) {
    info.interface_name = nullptr;
    info.node_number = -1;
    if (fill_everything) {
        info.hb_network_name = info.hb_network_type = nullptr;
        info.gs_member_id.gs_parts = {-1, -1};
    }
    return PE_GS_ADAPTER_INFO_NOT_FOUND;
}

pe_gs_rc_t fill_network(const AdapterInfo& entry, pe_gs_adapter_info& info) {
    const Reading reading{network_name_type_lock};
    const char* name = hb_network_names.find(entry.hb_network_name_index);
    const char* type = hb_network_types.find(entry.hb_network_type_index);
    if (!name || !type) return PE_GS_ADAPTER_INFO_NOT_FOUND;
    info.hb_network_name = make_permant_interface_name(name);
    info.hb_network_type = make_permant_interface_name(type);
    return PE_GS_OK;
}

}  // namespace

Stored process_adapter_info_notification(Bytes body) {
    ByteReader in{body};
    const auto header = in.native<dqs_adapter_info_notification_hdr>();
    const Writing writing{adapter_info_lock};
    debug(8, "process_adapter_info begins\n");
    debug(8, "process_adapter_info begins pkgnum=%d\n", header.package_number);
    const Stored stored =
        header.package_number == networks_package ? store_networks(header, in) : store_entries(header, in);
    debug(8, "process_adapter_info ends\n");
    return stored;
}

bool got_adapter_info() {
    const Reading reading{adapter_info_lock};
    return table_has_come;
}

pe_gs_rc_t search_all_adapter_info(bool fill_everything, uint32_t address, pe_gs_adapter_info& info) {
    const Reading reading{adapter_info_lock};
    const AdapterInfo* entry = binary_search_ip_table(address);
    if (!entry || entry->configured != is_configured) {
        debug(9, entry ? "search_all_adapter_info():configured !=kTRUE\n" : "search_all_adapter_info():i<0\n");
        return fill_as_not_found(fill_everything, info);
    }
    debug(9, "search_all_adapter_info(): found the adapter info\n");
    info.node_number = entry->node_number;
    info.interface_name = make_permant_interface_name(entry->interface_name);
    return fill_everything ? fill_network(*entry, info) : pe_gs_rc_t{PE_GS_OK};
}

const char* make_permant_interface_name(const char* name) {
    const Writing writing{name_table_lock};
    for (const char* known : permanent_names) {
        if (strcmp(known, name) == 0) return known;
    }
    if (!permanent_names.make_room(1, name_table_growth)) {
        debug(9, "cannot allocate for name_tbl, so just return name.\n");
        return name;
    }
    if (auto copy = copy_text(name)) return permanent_names.add(copy.release());
    debug(9, "cannot allocate for new_name, so just return name.\n");
    return name;
}

void dump_adapter_table() {
    if (!debugging(9)) return;
    const Reading reading{adapter_info_lock};
    for (const AdapterInfo& entry : ip_node_table) {
        debug(9, "IP=%x, node=%d, numAdapters=%d, if_name=%s, configured=%d\n", entry.ip_addr, entry.node_number,
              entry.number_of_adapters_in_node, entry.interface_name, entry.configured);
    }
}

void forget_adapters() {
    const Writing adapters{adapter_info_lock};
    table_has_come = false;
    ip_node_table.release();
    existing_config_id = no_config_id;
    const Writing networks{network_name_type_lock};
    hb_network_names.release();
    hb_network_types.release();
}

}  // namespace qz::groups
