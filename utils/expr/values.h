// Values in either representation. The two lay out their records alike, but for how a slot refers to another record.
#pragma once

#include <string_view>

#include "utils/expr/block.h"
#include "utils/expr/numbers.h"

namespace qz::expr {

enum class Form { packed, pointer };

constexpr Form form_of(qz_uint32_t options) { return options & OB_EXPR_POINTER_FORM ? Form::pointer : Form::packed; }

constexpr size_t array_header_size = offsetof(qz_array_t, elements);
constexpr size_t slot_size = sizeof(qz_value_t);
constexpr size_t binary_header_size = offsetof(qz_binary_t, data);
constexpr size_t handle_location_bits = 16;

constexpr size_t array_size(size_t count) { return array_header_size + count * slot_size; }
constexpr size_t rounded_up(size_t size, size_t multiple) { return (size + multiple - 1) / multiple * multiple; }

// Of an array or of structured data.
inline size_t element_count(const void* record) { return record ? load<qz_uint32_t>(record) : 0; }

inline void set_element_count(void* array, size_t count) {
    store(array, static_cast<qz_uint32_t>(count));
    store(static_cast<char*>(array) + offsetof(qz_array_t, pad), qz_uint32_t{0});
}

inline char* slot_at(void* array, size_t index) { return static_cast<char*>(array) + array_size(index); }
inline const char* slot_at(const void* array, size_t index) {
    return static_cast<const char*>(array) + array_size(index);
}

// The value that a slot of `record` holds or refers to; null when it is absent.
inline const void* value_in_slot(Form form, const void* record, const void* slot, qz_data_type_t type) {
    if (!is_by_reference(type)) return slot;
    if (form == Form::pointer) return load<const void*>(slot);
    const qz_pmsg_off_t offset = load<qz_pmsg_value_anchor_t>(slot).offset;
    return offset ? static_cast<const char*>(record) + offset : nullptr;
}

// An absent value reads as the empty one.
inline const char* as_string(const void* value) { return value ? static_cast<const char*>(value) : ""; }
inline std::string_view as_binary(const void* value) {
    if (!value) return {};
    return {static_cast<const char*>(value) + binary_header_size, load<qz_uint32_t>(value)};
}
inline qz_resource_handle_t as_handle(const void* value) {
    return value ? load<qz_resource_handle_t>(value) : qz_resource_handle_t{};
}

// For two strings, binaries or handles.
bool records_equal(qz_data_type_t type, const void* a, const void* b);

// Calls the action with a test of equality between a value of the one type and a value of the other.
template <class Action>
auto with_equality(qz_data_type_t left, qz_data_type_t right, Action action) {
    if (!is_numeric(left)) return action([=](const void* a, const void* b) { return records_equal(left, a, b); });
    return with_number_type(arith_casts(left, right), [&]<class T>(T) {
        return action([=](const void* a, const void* b) { return load_as<T>(left, a) == load_as<T>(right, b); });
    });
}

inline bool values_equal(qz_data_type_t left, const void* a, qz_data_type_t right, const void* b) {
    return with_equality(left, right, [&](auto equal) { return equal(a, b); });
}

enum class Kind { scalar, array, ranges };

inline Kind kind_of(const Node& node) {
    if (!is_array(node.type())) return Kind::scalar;
    return node.has(node_is_range_list) ? Kind::ranges : Kind::array;
}

// An operand as a sequence: a scalar's one value, an array's elements or a range list's bounds.
struct Values {
    Form form;
    Kind kind;
    qz_data_type_t type;  // of one value
    const void* data;

    size_t size() const { return kind == Kind::scalar ? 1 : element_count(data); }

    const void* operator[](size_t index) const {
        return kind == Kind::scalar ? data : value_in_slot(form, data, slot_at(data, index), type);
    }

    template <class Test>
    bool any(Test test) const {
        for (size_t i = 0, count = size(); i < count; ++i)
            if (test((*this)[i])) return true;
        return false;
    }

    template <class Test>
    bool all(Test test) const {
        return !any([&](const void* value) { return !test(value); });
    }

    template <class Action>
    void for_each(Action action) const {
        for (size_t i = 0, count = size(); i < count; ++i) action((*this)[i]);
    }
};

inline Values values_of(Form form, const Node& node) {
    return {form, kind_of(node), base_type(node.type()), node.p_value};
}

// A range list of one pair whose bounds are equal.
inline bool is_single_value(const Values& ranges) {
    return ranges.size() == 2 && values_equal(ranges.type, ranges[0], ranges.type, ranges[1]);
}

}  // namespace qz::expr
