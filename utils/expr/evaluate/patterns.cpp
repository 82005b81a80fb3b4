#include "utils/expr/evaluate/patterns.h"

#include <bit>

namespace qz::expr {
namespace {

constexpr char any_run = '%';
constexpr char any_character = '_';
constexpr char escape = '#';

bool is_found(const regex_t* regex, const Node& subject) {
    return regexec(regex, as_string(subject.p_value), 0, nullptr, 0) == 0;
}

// UTF-8 is read loosely: any byte with its top bit set may continue a character. Null when one is missing.
const char* next_character(const char* text) {
    const auto leading_ones = [](char byte) { return std::countl_one(static_cast<uint8_t>(byte)); };
    for (int length = leading_ones(*text++); length > 1; --length)
        if (leading_ones(*text++) == 0) return nullptr;
    return text;
}

const char* skip_runs(const char* pattern) {
    while (*pattern == any_run) ++pattern;
    return pattern;
}

// A segment reaches to the next "%" that is not escaped. Null when it is malformed.
const char* end_of_segment(const char* pattern) {
    while (pattern && *pattern && *pattern != any_run) {
        if (*pattern == escape) {
            ++pattern;
            if (*pattern != any_run && *pattern != any_character && *pattern != escape) return nullptr;
        }
        pattern = next_character(pattern);
    }
    return pattern;
}

struct Position {
    const char* subject;
    const char* pattern;
};

// Moves on while the segment and the subject agree. Running out of subject is no disagreement: what is left of the
// pattern fails the match later.
Match attempt(Position& at, const char* segment_end) {
    while (at.pattern != segment_end && *at.subject) {
        if (*at.pattern == any_character) {
            ++at.pattern;
            at.subject = next_character(at.subject);
            if (!at.subject) return Match::malformed;
            continue;
        }
        if (*at.pattern == escape) ++at.pattern;
        for (const char* end = next_character(at.pattern); at.pattern != end;)
            if (*at.pattern++ != *at.subject++) return Match::no;
    }
    const bool r_anchored = *segment_end == '\0';
    return r_anchored && *at.subject ? Match::no : Match::yes;
}

// Moves past the leftmost place where the segment fits.
Match place_segment(Position& at, bool l_anchored) {
    const char* segment_end = end_of_segment(at.pattern);
    if (!segment_end) return Match::malformed;
    for (Position start = at; start.subject; start.subject = next_character(start.subject)) {
        at = start;
        const Match outcome = attempt(at, segment_end);
        if (outcome != Match::no || l_anchored) return outcome;
    }
    return Match::malformed;
}

}  // namespace

bool op_pmat(const Node& subject, const Node& pattern) {
    if (pattern.has(node_has_regex)) return is_found(static_cast<const regex_t*>(pattern.p_value), subject);
    const char* text = as_string(pattern.p_value);
    if (matches_everything(text)) return true;

    regex_t regex;
    if (regcomp(&regex, text, regex_flags) != 0) return false;
    const bool found = is_found(&regex, subject);
    regfree(&regex);
    return found;
}

Match op_like(const Node& subject, const Node& pattern) {
    Position at{as_string(subject.p_value), as_string(pattern.p_value)};
    while (*at.pattern && *at.subject) {
        const bool l_anchored = *at.pattern != any_run;
        at.pattern = skip_runs(at.pattern);
        if (!*at.pattern) return Match::yes;
        if (const Match outcome = place_segment(at, l_anchored); outcome != Match::yes) return outcome;
    }
    return !*skip_runs(at.pattern) && !*at.subject ? Match::yes : Match::no;
}

}  // namespace qz::expr
