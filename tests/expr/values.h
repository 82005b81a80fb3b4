// Typed values as a test writes them, and their records in either representation.
#pragma once

#include <cstring>
#include <deque>
#include <string>
#include <vector>

#include "qz_ob_expr.h"

namespace qz::test {

constexpr unsigned packed_form = 0;
constexpr unsigned both_forms[] = {packed_form, OB_EXPR_POINTER_FORM};

template <class T>
std::string bytes_of(const T& object) {
    return {reinterpret_cast<const char*>(&object), sizeof object};
}

struct Value {
    qz_data_type_t type;
    std::string bytes;           // a number, or the record of a string, binary or handle
    std::vector<Value> members;  // of an array or of structured data
    bool is_absent = false;

    Value(qz_data_type_t its_type, std::string its_bytes) : type{its_type}, bytes{std::move(its_bytes)} {}
    Value(qz_int32_t number) : Value{QZ_INT32, bytes_of(number)} {}
    Value(qz_uint32_t number) : Value{QZ_UINT32, bytes_of(number)} {}
    Value(qz_int64_t number) : Value{QZ_INT64, bytes_of(number)} {}
    Value(qz_uint64_t number) : Value{QZ_UINT64, bytes_of(number)} {}
    Value(float number) : Value{QZ_FLOAT32, bytes_of(number)} {}
    Value(double number) : Value{QZ_FLOAT64, bytes_of(number)} {}
    Value(const char* text) : Value{QZ_CHAR_PTR, std::string{text} + '\0'} {}

    bool is_number() const { return type <= QZ_FLOAT64; }
};

inline Value binary(const std::string& data) { return {QZ_BINARY_PTR, bytes_of<qz_uint32_t>(data.size()) + data}; }

// The identifier's words are id1 and the three numbers after it.
inline Value handle(qz_uint32_t header, qz_uint32_t id1) {
    return {QZ_RSRC_HANDLE_PTR, bytes_of(qz_resource_handle_t{header, {id1, id1 + 1, id1 + 2, id1 + 3}})};
}

inline Value collection(qz_data_type_t type, std::vector<Value> members) {
    Value whole{type, {}};
    whole.members = std::move(members);
    return whole;
}

inline Value absent(qz_data_type_t type) {
    Value nothing{type, {}};
    nothing.is_absent = true;
    return nothing;
}

// Owns the records. Each is an allocation of its exact size, so that a sanitizer sees any reading past it.
class Records {
public:
    explicit Records(unsigned options) : is_packed_{!(options & OB_EXPR_POINTER_FORM)} {}

    // As it stands in a value array.
    qz_value_t entry(const Value& value) {
        qz_value_t slot{};
        if (value.is_number()) {
            // What lies beside a narrow number must not matter.
            memset(&slot, 0xA5, sizeof slot);
            memcpy(&slot, value.bytes.data(), value.bytes.size());
        } else {
            const std::string bytes = record(value);
            slot.ptr_char = value.is_absent ? nullptr : kept_.emplace_back(bytes.begin(), bytes.end()).data();
        }
        return slot;
    }

private:
    std::string record(const Value& value) {
        if (value.type < QZ_SD_PTR) return value.bytes;
        const bool has_fields = value.type == QZ_SD_PTR;
        const size_t slots_end = sizeof(qz_value_t) * (1 + value.members.size() * (has_fields ? 2 : 1));
        std::string slots = bytes_of<qz_uint64_t>(value.members.size()), data;
        for (const Value& member : value.members) {
            if (has_fields) slots += bytes_of<qz_uint64_t>(member.type);
            if (!is_packed_ || member.is_number() || member.is_absent) {
                slots += bytes_of(entry(member));
                continue;
            }
            slots += bytes_of<qz_uint64_t>(slots_end + data.size());
            data += record(member);
            data.resize((data.size() + 3) / 4 * 4);
        }
        return slots + data;
    }

    bool is_packed_;
    std::deque<std::vector<char>> kept_;
};

}  // namespace qz::test
