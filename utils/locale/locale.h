// What the locale calls share.
#pragma once

#include <optional>
#include <string_view>

#include "qz_ob.h"

namespace qz::locales {

// The locales that are built into the system library: they have no alias and no UTF-8 form.
inline bool is_built_in(std::string_view name) { return name == "C" || name == "POSIX"; }

// The locale that the system's alias file gives for the name, if any.
std::optional<std::string_view> find_alias(std::string_view name);

}  // namespace qz::locales
