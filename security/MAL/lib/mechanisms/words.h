// Takes text apart from its front.
#pragma once

#include <algorithm>
#include <cctype>
#include <string_view>

namespace qz::sec {

// By the current locale.
inline bool is_space(char c) { return isspace(static_cast<unsigned char>(c)); }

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

}  // namespace qz::sec
