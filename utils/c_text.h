// White space and numbers as the system's own files write them, whatever the process's locale.
#pragma once

#include <locale.h>

#include <cstdlib>

namespace qz::c_text {

constexpr bool is_space(char c) { return c == ' ' || (c >= '\t' && c <= '\r'); }
constexpr bool is_digit(char c) { return c >= '0' && c <= '9'; }

inline const char* skip_space(const char* text) {
    while (is_space(*text)) ++text;
    return text;
}

inline const char* end_of_token(const char* text) {
    while (*text && !is_space(*text)) ++text;
    return text;
}

inline const char* next_token(const char* token) { return skip_space(end_of_token(token)); }

// The system library keeps this locale in static storage, so asking for it neither fails nor leaks.
inline locale_t c_locale() { return newlocale(LC_ALL_MASK, "C", nullptr); }

}  // namespace qz::c_text
