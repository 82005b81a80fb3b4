// Reads, builds and compares resource handles.

#include <compare>
#include <tuple>

#include "utils/resources/halves.h"

namespace qz::resources {
namespace {

constexpr int location_bits = 16;

qz_uint16_t nqa_header(const qz_resource_handle_t& handle) {
    return static_cast<qz_uint16_t>(handle.header >> location_bits);
}
qz_uint16_t nqa_location(const qz_resource_handle_t& handle) { return static_cast<qz_uint16_t>(handle.header); }

qz_uint32_t header_word(qz_uint32_t header, qz_uint16_t location) { return header << location_bits | location; }

qz_uint32_t class_bits(qz_resource_class_id_t class_id, qz_int32_t is_fixed) {
    return (class_id & NQA_HEADER_CLASS_MASK) | (is_fixed ? NQA_HEADER_FIXED : 0);
}

// What tells resources apart. Only a fixed resource without a node identifier needs its location for that.
auto identity(const qz_resource_handle_t& handle) {
    const qz_uint16_t header = nqa_header(handle);
    const bool is_located = (header & (NQA_HEADER_FIXED | NQA_HEADER_HAS_NODE_ID)) == NQA_HEADER_FIXED;
    return std::tuple{header, is_located ? nqa_location(handle) : 0, node_half(handle.id), time_half(handle.id)};
}

}  // namespace
}  // namespace qz::resources

using namespace qz::resources;

extern "C" qz_int32_t ob_rsrc_is_fixed_1(const qz_resource_handle_t* p) {
    return (nqa_header(*p) & NQA_HEADER_FIXED) != 0;
}

extern "C" qz_int32_t ob_rsrc_hndl_has_node_id_1(const qz_resource_handle_t* p) {
    return (nqa_header(*p) & NQA_HEADER_HAS_NODE_ID) != 0;
}

extern "C" qz_resource_class_id_t ob_get_resource_class_id_1(const qz_resource_handle_t* p) {
    return nqa_header(*p) & NQA_HEADER_CLASS_MASK;
}

extern "C" qz_uint16_t ob_get_resource_location_1(const qz_resource_handle_t* p) { return nqa_location(*p); }

extern "C" void ob_set_resource_location_1(qz_resource_handle_t* p, qz_uint16_t n) {
    p->header = header_word(nqa_header(*p), n);
}

extern "C" qz_uint64_t ob_get_resource_node_id_1(const qz_resource_handle_t* p) { return node_half(p->id); }

extern "C" void ob_set_resource_node_id_1(qz_resource_handle_t* p, qz_uint64_t n) {
    p->id = from_halves(n, time_half(p->id));
}

extern "C" qz_uint64_t ob_get_resource_id_1(const qz_resource_handle_t* p) { return time_half(p->id); }

extern "C" qz_resource_id_t ob_get_resource_id_ext_1(const qz_resource_handle_t* p) { return p->id; }

extern "C" qz_resource_handle_t ob_gen_resource_handle_1(qz_uint64_t id, qz_uint16_t node_num,
                                                         qz_resource_class_id_t class_id, qz_int32_t is_fixed) {
    return {header_word(class_bits(class_id, is_fixed), node_num), from_halves(0, id)};
}

extern "C" qz_resource_handle_t ob_mk_resource_handle_1(qz_resource_id_t id, qz_resource_class_id_t class_id,
                                                        qz_int32_t is_fixed) {
    return {header_word(class_bits(class_id, is_fixed) | NQA_HEADER_HAS_NODE_ID, NQA_NO_LOCATION), id};
}

extern "C" qz_resource_handle_t ob_gen_resource_handle_ext_1(qz_resource_id_t id, qz_uint16_t /*node_num*/,
                                                             qz_resource_class_id_t class_id, qz_int32_t is_fixed) {
    return ob_mk_resource_handle_1(id, class_id, is_fixed);
}

extern "C" qz_int32_t ob_rsrc_hndl_cmp_1(const qz_resource_handle_t* p, const qz_resource_handle_t* q) {
    const auto order = identity(*p) <=> identity(*q);
    return std::is_gt(order) - std::is_lt(order);
}

extern "C" qz_int32_t ob_rsrcs_are_same_1(const qz_resource_handle_t* p, const qz_resource_handle_t* q) {
    return identity(*p) == identity(*q);
}

extern "C" qz_resource_handle_t ob_get_canon_hndl_1(const qz_resource_handle_t* p) {
    return {header_word(nqa_header(*p), NQA_NO_LOCATION), p->id};
}
