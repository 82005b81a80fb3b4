// The data-type tables and the shared empty values.

#include "qz_ob.h"

namespace {

// The low bits are published values that nothing here reads.
constexpr qz_uint16_t none = 0x0002;
constexpr qz_uint16_t number = OB_DTC_NUMERIC | 0x0003;
constexpr qz_uint16_t flat_record = OB_DTC_BY_REFERENCE | 0x000B;
constexpr qz_uint16_t linked_record = OB_DTC_BY_REFERENCE | 0x0003;
constexpr qz_uint16_t field_sequence = OB_DTC_BY_REFERENCE | 0x0008;
constexpr qz_uint16_t number_array = OB_DTC_ARRAY | flat_record;
constexpr qz_uint16_t pointer_array = OB_DTC_ARRAY | linked_record;

}  // namespace

// clang-format off
const qz_uint16_t ob_dtc_table_1[] = {
    0, none,
    number, number, number, number, number, number,
    flat_record, flat_record, flat_record, linked_record, field_sequence,
    number_array, number_array, number_array, number_array, number_array, number_array,
    pointer_array, pointer_array, pointer_array, pointer_array,
};

const qz_data_type_t ob_dtc_base_types_1[] = {
    QZ_UNKNOWN, QZ_UNKNOWN,
    QZ_UNKNOWN, QZ_UNKNOWN, QZ_UNKNOWN, QZ_UNKNOWN, QZ_UNKNOWN, QZ_UNKNOWN,
    QZ_UNKNOWN, QZ_UNKNOWN, QZ_UNKNOWN, QZ_UNKNOWN, QZ_UNKNOWN,
    QZ_INT32, QZ_UINT32, QZ_INT64, QZ_UINT64, QZ_FLOAT32, QZ_FLOAT64,
    QZ_CHAR_PTR, QZ_BINARY_PTR, QZ_RSRC_HANDLE_PTR, QZ_SD_PTR,
};
// clang-format on

const qz_char_t ob_empty_char_1{};
const qz_binary_t ob_empty_binary_1{};
const qz_sbs_t ob_empty_sbs_1{};
const qz_structured_data_t ob_empty_sd_1{};
const qz_array_t ob_empty_array_1{};

constinit const nqa_resource_handle_t ob_invld_rsrc_hndl_1 = [] {
    nqa_resource_handle_t handle{};
    handle.nqa_header = NQA_HEADER_HAS_NODE_ID | NQA_HEADER_CLASS_MASK;
    handle.nqa_location = NQA_NO_LOCATION;
    return handle;
}();

const qz_char_ptr_t ob_ptr_empty_char_1 = const_cast<qz_char_ptr_t>(&ob_empty_char_1);
const qz_binary_ptr_t ob_ptr_empty_binary_1 = const_cast<qz_binary_ptr_t>(&ob_empty_binary_1);
const qz_sbs_ptr_t ob_ptr_empty_sbs_1 = const_cast<qz_sbs_ptr_t>(&ob_empty_sbs_1);
const qz_sd_ptr_t ob_ptr_empty_sd_1 = const_cast<qz_sd_ptr_t>(&ob_empty_sd_1);
const qz_array_ptr_t ob_ptr_empty_array_1 = const_cast<qz_array_ptr_t>(&ob_empty_array_1);
const qz_resource_handle_ptr_t ob_ptr_invld_rsrc_hndl_1 =
    reinterpret_cast<qz_resource_handle_ptr_t>(const_cast<nqa_resource_handle_t*>(&ob_invld_rsrc_hndl_1));
