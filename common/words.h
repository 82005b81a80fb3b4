// Takes text apart from its front.
#pragma once

#include <algorithm>
#include <cctype>
#include <string_view>

namespace qz {

constexpr bool is_blank(char c) { return c == ' ' || c == '\t'; }
inline bool is_space_in_locale(char c) { return isspace(static_cast<unsigned char>(c)); }

template <class Test>
std::string_view take_while(std::string_view& text, Test holds) {
    const std::string_view taken{text.begin(), std::find_if_not(text.begin(), text.end(), holds)};
    text.remove_prefix(taken.size());
    return taken;
}

// Empty when only separators are left.
template <class Test>
std::string_view take_word(std::string_view& text, Test separates) {
    take_while(text, separates);
    return take_while(text, [&](char c) { return !separates(c); });
}

// Takes the text up to the first of the separators off the front of `rest`, and that separator too.
inline std::string_view take_until(std::string_view& rest, std::string_view separators) {
    const size_t length = std::min(rest.find_first_of(separators), rest.size());
    const std::string_view taken{rest.data(), length};
    rest.remove_prefix(std::min(length + 1, rest.size()));
    return taken;
}

}  // namespace qz
