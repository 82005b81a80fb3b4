// NUL-terminated texts that may be null, and characters whatever the process's locale.
#pragma once

namespace qz {

inline bool has_text(const char* text) { return text && *text; }
inline const char* or_empty(const char* text) { return text ? text : ""; }

// The text, unless it is null or empty.
inline const char* text_or(const char* text, const char* fallback) { return has_text(text) ? text : fallback; }

// Not tolower, which in an 8-bit locale would fold the bytes of UTF-8 sequences too.
constexpr char to_lower_case(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }

}  // namespace qz
