// Times, numbers and fixed-width texts, as the whole client takes them.
#pragma once

#include <sys/time.h>

#include <chrono>
#include <climits>

#include "common/bytes.h"
#include "common/memory.h"
#include "common/text.h"
#include "qz_ob.h"

namespace qz::groups {

using Microseconds = std::chrono::microseconds;

inline Microseconds monotonic_now() {
    timeval now{};
    ob_get_monotonic_time_1(&now);
    return std::chrono::seconds{now.tv_sec} + Microseconds{now.tv_usec};
}

inline int whole_seconds(Microseconds time) { return static_cast<int>(time / std::chrono::seconds{1}); }

// An environment variable as a decimal number, which is 0 if it is none.
inline int number_in_environment(const char* name, int if_absent) {
    const char* text = getenv(name);
    return text ? static_cast<int>(std::clamp<long>(strtol(text, nullptr, 10), INT_MIN, INT_MAX)) : if_absent;
}

// At most that many characters of a text that may be null. No more are read.
inline std::string_view leading(const char* text, size_t most) {
    return text ? text_in_field({text, most}) : std::string_view{};
}

// Puts as much of the text as fits into a zero-filled field, which gets no NUL when it is full.
inline void fill_field(std::span<char> field, std::string_view text) {
    std::copy_n(text.data(), std::min(text.size(), field.size()), field.data());
}

// A NUL-terminated copy of a fixed-width field.
template <size_t Width>
struct FieldText {
    char text[Width + 1]{};

    FieldText() = default;
    explicit FieldText(std::string_view from) { fill_field({text, Width}, from); }
    explicit FieldText(const char (&field)[Width]) : FieldText{text_in_field(field)} {}
};

}  // namespace qz::groups
