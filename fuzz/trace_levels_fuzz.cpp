// Level text either fails and changes nothing, or sets present and future components alike.

#include <algorithm>
#include <array>
#include <string>

#include "fuzz/fuzz.h"
#include "qz_tr.h"
#include "tests/support/errors.h"

namespace qz::fuzz {
namespace {

using Levels = std::array<tr_detail_level_t, 3>;

constexpr tr_category_description_t categories[] = {{0, "API", 8, 0}, {1, "Info", 4, 0}, {2, "Errors", 5, 3}};
constexpr Levels minimum{0, 0, 3};

// The system's regcomp needs time and memory that grow exponentially with nested and counted repeats.
bool is_tame(std::string_view text) {
    const auto count = [&](std::string_view these) {
        return std::count_if(text.begin(), text.end(), [&](char c) { return these.find(c) != these.npos; });
    };
    const size_t brace = text.find('{');
    const bool small_count = brace == text.npos || text.find_first_not_of("0123456789", brace + 1) <= brace + 2;
    return text.size() <= 64 && count("*+?") <= 6 && count("{") <= 1 && small_count && count("\\") == 0;
}

}  // namespace

void one_input(Bytes input) {
    const std::string text{text_of(input)};
    if (!is_tame(text)) return;
    Levels present, future;
    require(tr_register_component_1("_SEA", present.data(), categories, 3) == 0);
    const qz_int32_t result = tr_set_trace_levels_1(text.c_str());
    if (result != 0) {
        require(result >= TR_COMPONENT_EXPECTED && result <= TR_BAD_CATEGORY_PATTERN && present == minimum);
        const test::HeldError error = test::current_error();
        require(error->ob_arg_cnt == 1 && size_t(error->ob_args[0].ob_arg_value.ob_arg_int) <= text.size());
    }
    require(tr_register_component_1("_SEA", future.data(), categories, 3) == 0);
    require(present == future && present[2] >= minimum[2]);
    tr_term();
}

}  // namespace qz::fuzz
