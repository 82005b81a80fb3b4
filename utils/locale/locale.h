// What the locale calls share.
#pragma once

#include <algorithm>
#include <optional>
#include <string_view>

#include "qz_ob.h"

namespace qz::locales {

// The locales that are built into the system library: they have no alias and no UTF-8 form.
inline bool is_built_in(std::string_view name) { return name == "C" || name == "POSIX"; }

// The locale that the system's alias file gives for the name, if any.
std::optional<std::string_view> find_alias(std::string_view name);

// Takes the text up to the first of the separators off the front of `rest`, and that separator too.
inline std::string_view take_until(std::string_view& rest, std::string_view separators) {
    const size_t length = std::min(rest.find_first_of(separators), rest.size());
    const std::string_view taken{rest.data(), length};
    rest.remove_prefix(std::min(length + 1, rest.size()));
    return taken;
}

}  // namespace qz::locales
