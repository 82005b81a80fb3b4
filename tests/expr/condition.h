// A condition over a few variables: i = 7, u = 3, f = 2.5, s = "abc" and a = [1, 2, 3].
#pragma once

#include <cstdlib>
#include <cstring>
#include <string>

#include "qz_ob_expr.h"

namespace qz::test {

struct Condition {
    static constexpr const char* names[] = {"i", "u", "f", "s", "a"};
    static constexpr qz_data_type_t types[] = {QZ_INT32, QZ_UINT32, QZ_FLOAT64, QZ_CHAR_PTR, QZ_INT32_ARRAY};

    unsigned form;
    void* block = nullptr;
    int error;

    Condition(const std::string& text, unsigned options)
        : form{options}, error{ob_comp_expr_1(text.c_str(), form, declare, nullptr, &block)} {}
    Condition(const Condition&) = delete;
    ~Condition() { ob_free_expr_1(block, 0); }

    static int declare(void*, const char* name, unsigned, unsigned, ob_validate_data_t* data) {
        for (unsigned id = 0; id < std::size(names); ++id) {
            *data = {types[id], id};
            if (strcmp(name, names[id]) == 0) return 0;
        }
        return 1;
    }

    // The truth value, or the code of a failure.
    int evaluate() const {
        qz_value_t array[] = {{3}, {1}, {2}, {3}};
        char text[] = "abc";
        const qz_value_t values[] = {
            {7}, {3}, {.val_float64 = 2.5}, {.ptr_char = text}, {.ptr_array = reinterpret_cast<qz_array_t*>(array)}};
        unsigned holds;
        const int rc = ob_exec_expr_1(block, form, values, std::size(values), &holds);
        return rc ? rc : holds;
    }

    std::string render() const {
        const auto name = [](void*, unsigned id, unsigned, qz_data_type_t) { return names[id]; };
        char* text = nullptr;
        if (ob_expand_expr_1(block, form, &text, nullptr, 0, nullptr, name, nullptr, nullptr) != 0) return {};
        const std::string copy = text;
        free(text);
        return copy;
    }

    // The list for i.
    std::string probe() const {
        ob_probe_result_t* list = nullptr;
        if (ob_probe_expr_1(block, form, 0, &list) != 0 || !list) return "none";
        std::string text = list->list_type == INCLUSION_LIST ? "in" : "out";
        const qz_value_t* bounds = list->array.api.elements;
        for (unsigned n = 0; n < list->array.api.element_count; ++n) text += " " + std::to_string(bounds[n].val_int32);
        free(list);
        return text;
    }
};

}  // namespace qz::test
