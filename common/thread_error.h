// The calling thread's current error, as the libraries record and keep it.
#pragma once

#include <cstdint>
#include <type_traits>

#include "qz_ob.h"

namespace qz {

// A catalog and the built-in texts of its one message set.
struct MessageSet {
    const char* catalog;
    const char* const* texts;
};

constexpr int message_set_number = 1;

// An insert as a conversion reads it: a pointer to char stays a string, any other pointer shows its low 32 bits.
template <class T>
auto as_insert(T value) {
    if constexpr (std::is_null_pointer_v<T>) {
        return 0U;
    } else if constexpr (std::is_pointer_v<T> && !std::is_convertible_v<T, const char*>) {
        return static_cast<unsigned>(reinterpret_cast<uintptr_t>(value));
    } else if constexpr (std::is_enum_v<T>) {
        return static_cast<std::underlying_type_t<T>>(value);
    } else {
        return value;
    }
}

// Makes a message of the set the thread's error. Returns what ob_set_error_1 does: `id`, or -1.
template <class Message, class... Inserts>
qz_int32_t record_error(const MessageSet& set, qz_int32_t id, Message message, Inserts... inserts) {
    const auto number = static_cast<int>(message);
    return ob_set_error_1(id, nullptr, set.catalog, message_set_number, number, set.texts[number],
                          as_insert(inserts)...);
}

// The same, but the result is `id` even when the error cannot be recorded.
template <class Message, class... Inserts>
qz_int32_t fail_with(const MessageSet& set, qz_int32_t id, Message message, Inserts... inserts) {
    record_error(set, id, message, inserts...);
    return id;
}

// record_error for a text that is in no catalog.
template <class... Inserts>
qz_int32_t record_plain_error(qz_int32_t id, const char* text, Inserts... inserts) {
    return ob_set_error_1(id, nullptr, nullptr, 0, 0, text, as_insert(inserts)...);
}

// Keeps the thread's error across work that may replace it.
class KeepThreadError {
public:
    KeepThreadError() { ob_get_error_1(&kept_); }
    KeepThreadError(const KeepThreadError&) = delete;
    ~KeepThreadError() {
        ob_pset_error_1(kept_);
        ob_rel_error_1(kept_);
    }

private:
    ob_error_t* kept_ = nullptr;
};

}  // namespace qz
