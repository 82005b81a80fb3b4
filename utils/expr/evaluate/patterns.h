// Matches a string against a regular expression or a LIKE pattern.
#pragma once

#include <regex.h>

#include "utils/expr/values.h"

namespace qz::expr {

constexpr int regex_flags = REG_EXTENDED | REG_NOSUB;

// The one pattern of "=~" that is no regular expression.
inline bool matches_everything(const char* pattern) { return strcmp(pattern, "*") == 0; }

// A pattern that does not compile matches nothing.
bool op_pmat(const Node& subject, const Node& pattern);

enum class Match { no, yes, malformed };

Match op_like(const Node& subject, const Node& pattern);

}  // namespace qz::expr
