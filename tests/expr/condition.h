// A compiled condition over named variables.
#pragma once

#include <charconv>
#include <cstdlib>
#include <limits>
#include <optional>

#include "tests/expr/values.h"
#include "tests/support/scratch.h"

namespace qz::test {

// A variable's identifier is its position.
struct Variable {
    const char* name;
    Value value;
};
using Variables = std::vector<Variable>;

// What every structured datum is declared to have. No datum has the last.
constexpr std::pair<const char*, qz_data_type_t> fields[] = {
    {"n", QZ_INT32}, {"name", QZ_CHAR_PTR}, {"list", QZ_INT32_ARRAY}, {"inner", QZ_SD_PTR}, {"missing", QZ_INT32}};

// The values follow the order of fields. datum(10, "ten") has n 10, name "ten", list {11, 12} and
// an inner datum whose n is -10, so a value read from the wrong place stands out.
inline Value datum(int n, const char* name) {
    return collection(QZ_SD_PTR, {n, name, collection(QZ_INT32_ARRAY, {n + 1, n + 2}), collection(QZ_SD_PTR, {-n})});
}

// Kept to the end of the program, since a Condition holds only a reference to its Variables. Many
// tests rely on the values, such as i at 7, u at 3, l at -5 and z at 0.
inline const Variables& sample_variables() {
    static const Variables variables = {
        {"i", 7},
        {"u", 3U},
        {"f", 2.5},
        {"s", "abc"},
        {"a", collection(QZ_INT32_ARRAY, {1, 2, 3})},
        {"l", -5L},
        {"w", std::numeric_limits<qz_uint64_t>::max()},
        {"g", 0.1F},
        {"z", 0},
        {"nan", std::numeric_limits<double>::quiet_NaN()},
        {"nans", collection(QZ_FLOAT32_ARRAY, {std::numeric_limits<float>::quiet_NaN()})},
        {"b", binary("\x01\x02\xff")},
        {"h", handle(0x00010002, 3)},
        {"fa", collection(QZ_FLOAT64_ARRAY, {1.0, 2.0, 3.0})},
        {"ss", collection(QZ_CHAR_PTR_ARRAY, {"abc", "[", absent(QZ_CHAR_PTR)})},
        {"bs", collection(QZ_BINARY_PTR_ARRAY, {binary("\x01"), binary("\x02\x03"), absent(QZ_BINARY_PTR)})},
        {"hs", collection(QZ_RSRC_HANDLE_PTR_ARRAY, {handle(0x40010002, 3), absent(QZ_RSRC_HANDLE_PTR)})},
        {"d", datum(10, "ten")},
        {"ds", collection(QZ_SD_PTR_ARRAY, {datum(20, "twenty"), datum(30, "thirty"), absent(QZ_SD_PTR)})},
        {"hollow", collection(QZ_SD_PTR, {1, absent(QZ_CHAR_PTR), absent(QZ_INT32_ARRAY)})},
        {"no_s", absent(QZ_CHAR_PTR)},
        {"no_b", absent(QZ_BINARY_PTR)},
        {"no_h", absent(QZ_RSRC_HANDLE_PTR)},
        {"no_a", absent(QZ_INT32_ARRAY)},
        {"no_ss", absent(QZ_CHAR_PTR_ARRAY)},
        {"no_d", absent(QZ_SD_PTR)},
        {"no_ds", absent(QZ_SD_PTR_ARRAY)},
    };
    return variables;
}

// The callbacks take the Variables as their token.
inline int declare(void* token, const char* name, unsigned length, unsigned parent_id, ob_validate_data_t* data) {
    const auto& variables = *static_cast<const Variables*>(token);
    const bool is_field = parent_id != OB_EXPR_NO_PARENT;
    // strcmp below relies on the name ending at length, so any other name stops the test program.
    if (length != strlen(name)) abort();
    // The entry is written before the names are compared, so on a match it is already complete.
    // After a failed search it holds the last candidate, and only the return value tells.
    for (unsigned id = 0; id < (is_field ? std::size(fields) : variables.size()); ++id) {
        *data = {is_field ? fields[id].second : variables[id].value.type, id};
        if (strcmp(name, is_field ? fields[id].first : variables[id].name) == 0) return 0;
    }
    return 1;
}

// Gives the rendering the names that declare accepts, so that rendered text compiles again. A type
// other than the declared one yields "?", which names no variable or field, and the mismatch shows
// in the text.
inline const char* name_of(void* token, unsigned id, unsigned parent_id, qz_data_type_t type) {
    if (parent_id != OB_EXPR_NO_PARENT) return type == fields[id].second ? fields[id].first : "?";
    const Variable& variable = static_cast<const Variables*>(token)->at(id);
    return type == variable.value.type ? variable.name : "?";
}

// Entry number id belongs to the variable with that identifier, since both follow the order of the
// Variables. The records are kept beside the entries so that what an entry refers to in them lasts
// as long.
struct ValueArray {
    Records records;
    std::vector<qz_value_t> entries;

    ValueArray(const Variables& variables, unsigned form) : records{form} {
        for (const Variable& variable : variables) entries.push_back(records.entry(variable.value));
    }
};

// Numbers are written in their shortest form, binaries and handles as their bytes in hexadecimal.
inline std::string element_text(const ob_probe_result_t& list, unsigned index, unsigned form) {
    const qz_value_t* elements = list.array.api.elements;
    const qz_value_t& slot = elements[index];
    // In the packed form a slot holds an offset in bytes from the start of the array, in the
    // pointer form an address. For a number neither is meaningful, and the numeric cases below
    // leave record alone.
    const char* record = form == packed_form ? reinterpret_cast<const char*>(&list.array) + slot.val_uint32  //
                                             : slot.ptr_char;
    const auto digits = [](auto number) {
        char text[32];
        return std::string{text, std::to_chars(text, std::end(text), number).ptr};
    };
    switch (list.data_type) {
        case QZ_INT32_ARRAY: return digits(slot.val_int32);
        case QZ_UINT32_ARRAY: return digits(slot.val_uint32);
        case QZ_INT64_ARRAY: return digits(slot.val_int64);
        case QZ_UINT64_ARRAY: return digits(slot.val_uint64);
        case QZ_FLOAT32_ARRAY: return digits(slot.val_float32);
        case QZ_FLOAT64_ARRAY: return digits(slot.val_float64);
        case QZ_CHAR_PTR_ARRAY: return record;
        case QZ_BINARY_PTR_ARRAY:
            // A binary starts with its length as a qz_uint32_t, and the bytes follow.
            return to_hex(record + sizeof(qz_uint32_t), *reinterpret_cast<const qz_uint32_t*>(record));
        default: return to_hex(record, sizeof(qz_resource_handle_t));
    }
}

struct ProbeList {
    ob_list_type_t list_type;
    qz_data_type_t data_type;
    std::vector<std::string> elements;
};

struct Condition {
    // Only a reference, so the variables must outlive the condition.
    const Variables& variables;
    unsigned form;
    // Initialized before error, whose initializer calls the compiler and lets it store the block
    // here. Moving error further up would undo that order.
    void* block = nullptr;
    int error;

    Condition(const std::string& text, unsigned options, const Variables& declared = sample_variables())
        : variables{declared},
          form{options & OB_EXPR_POINTER_FORM},
          error{ob_comp_expr_1(text.c_str(), options, declare, token(), &block)} {}
    // A copy would free the same block a second time.
    Condition(const Condition&) = delete;
    ~Condition() { ob_free_expr_1(block, 0); }

    void* token() const { return const_cast<Variables*>(&variables); }

    // The truth value, or the code of a failure.
    int evaluate() const { return evaluate(ValueArray{variables, form}.entries); }

    // The extra arguments go on to the C function as they are, so they must match the option bits
    // in number and order.
    template <class... Arguments>
    int evaluate(const std::vector<qz_value_t>& values, unsigned options = 0, Arguments... arguments) const {
        unsigned holds;
        const int rc = ob_exec_expr_1(block, form | options, values.data(), values.size(), &holds, arguments...);
        // Failure codes and truth values share one int. A condition that holds gives 1, while "1 /
        // z" gives OB_EXPR_DIVISION_BY_ZERO.
        return rc ? rc : holds;
    }

    std::string render() const {
        char* text = nullptr;
        if (ob_expand_expr_1(block, form, &text, nullptr, 0, token(), name_of, nullptr, nullptr) != 0) return {};
        const std::string copy = text;
        free(text);
        return copy;
    }

    std::optional<ProbeList> list_for(unsigned id) const {
        ob_probe_result_t* list = nullptr;
        if (ob_probe_expr_1(block, form, id, &list) != 0 || !list) return {};
        ProbeList copy{list->list_type, list->data_type, {}};
        for (unsigned n = 0; n < list->array.api.element_count; ++n)
            copy.elements.push_back(element_text(*list, n, form));
        free(list);
        return copy;
    }

    // "none", or "in" or "out" and the elements.
    std::string probe(unsigned id = 0) const {
        const auto list = list_for(id);
        if (!list) return "none";
        // A list of 5 and 6 reads "in 5 6" or "out 5 6", and one without elements just "in" or
        // "out".
        std::string text = list->list_type == INCLUSION_LIST ? "in" : "out";
        for (const std::string& element : list->elements) text += " " + element;
        return text;
    }
};

// Searches the sample variables only, so the result means nothing to a Condition over others. An
// unknown name stops the test program.
inline unsigned id_of(const char* sample_name) {
    ob_validate_data_t found;
    void* token = const_cast<Variables*>(&sample_variables());
    if (declare(token, sample_name, strlen(sample_name), OB_EXPR_NO_PARENT, &found) != 0) abort();
    return found.id;
}

}  // namespace qz::test
