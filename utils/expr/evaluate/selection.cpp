/*
 * Follows indexes and field numbers into arrays and structured data without copying what it finds.
 * Each public function starts a Typed cursor at a node's value, lets the narrowing helpers move it
 * inwards, and writes the final pointer to the node only when every step has succeeded.
 */
#include "utils/expr/evaluate/selection.h"

namespace qz::expr {
namespace {

struct Typed {
    qz_data_type_t type;
    const void* value;
};

// Indexes count from 0, so three elements accept 0 to 2. On failure the cursor stays as it was.
bool narrow_to_element(Form form, Typed& array, qz_uint64_t index) {
    if (!is_array(array.type) || index >= element_count(array.value)) return false;
    const qz_data_type_t type = base_type(array.type);
    array = {type, value_in_slot(form, array.value, slot_at(array.value, index), type)};
    return true;
}

// The type is not checked here, so the caller must pass structured data. The field's own type is
// read from its entry, as it may differ from field to field.
bool narrow_to_field(Form form, Typed& datum, size_t index) {
    using Field = qz_structured_data_element_t;
    if (index >= element_count(datum.value)) return false;
    const char* field =
        static_cast<const char*>(datum.value) + offsetof(qz_structured_data_t, elements) + index * sizeof(Field);
    const auto type = load<qz_data_type_t>(field + offsetof(Field, data_type));
    datum = {type, value_in_slot(form, datum.value, field + offsetof(Field, value), type)};
    return true;
}

}  // namespace

qz_int32_t select_element(Form form, const Node& array, const Node& index, Node& node) {
    Typed selected{array.type(), array.p_value};
    if (!narrow_to_element(form, selected, index_value(index))) return OB_EXPR_BAD_INDEX;
    node.p_value = selected.value;
    return 0;
}

qz_int32_t select_field(Form form, const Node& datum, const Node& field, Node& node) {
    Typed selected{datum.type(), datum.p_value};
    if (!narrow_to_field(form, selected, var_desc(field).sd_element)) return OB_EXPR_BAD_FIELD;
    node.p_value = selected.value;
    return 0;
}

qz_int32_t get_value(Form form, Node& variable) {
    const variable_desc_t& desc = var_desc(variable);
    // The walk starts from the type before any selection. The order matters, as each step reads
    // what the one before it produced: the structure, then its field, then an element of that
    // field.
    Typed selected{desc.orig_type, variable.p_value};
    // Where the index is missing, its marker is beyond any array's end.
    if (desc.orig_type == QZ_SD_PTR_ARRAY && !narrow_to_element(form, selected, desc.sd_index))
        return OB_EXPR_BAD_SD_INDEX;
    if (desc.sd_element != not_selected && !narrow_to_field(form, selected, desc.sd_element)) return OB_EXPR_BAD_FIELD;
    if (desc.array_index != not_selected && !narrow_to_element(form, selected, desc.array_index))
        return OB_EXPR_BAD_INDEX;
    variable.p_value = selected.value;
    return 0;
}

}  // namespace qz::expr
