// The list operators against a model that spells every operand out as its single values.

#include <gtest/gtest.h>

#include <set>

#include "tests/expr/condition.h"
#include "tests/expr/integers.h"

namespace qz::test {
namespace {

enum class Kind { scalar, array, ranges };

// Pairs the text of an operand with the single values it stands for. Arrays keep their order and
// duplicates; ranges and lists hold ascending values without duplicates.
struct Operand {
    std::string text;
    Kind kind;
    qz_data_type_t type;
    std::vector<Exact> values;

    // Values can change here: -1 becomes 4294967295 in an unsigned 32-bit type.
    std::vector<Exact> in(qz_data_type_t common) const {
        std::vector<Exact> result;
        for (const Exact value : values) result.push_back(converted(common, value));
        return result;
    }
};

// Draws operands near one edge, so that they often meet, and declares the variables that they need.
struct Drawing {
    Dice& dice;
    // Initialised by a draw, so dice has to be declared before it.
    Exact edge = edges[dice.below(std::size(edges))];
    Variables variables = {};
    // The variables keep pointers to these characters. A deque leaves its strings in place as it
    // grows; a vector would move them, and short strings store their characters within themselves.
    std::deque<std::string> names = {};
    std::string legend = {};

    Exact number(qz_data_type_t type) { return near(dice, dice.below(6) ? edge : 0, type); }

    // Anything but an array takes the first value, so the values must not be empty then.
    Operand variable(Kind kind, qz_data_type_t type, const std::vector<Exact>& values) {
        const std::string& name = names.emplace_back("v" + std::to_string(names.size()));
        std::vector<Value> members;
        legend += "; " + name + " of type " + std::to_string(type) + (kind == Kind::array ? "[]:" : ":");
        for (const Exact value : values) {
            members.push_back(value_of(type, value));
            legend += " " + decimal(value);
        }
        variables.push_back({name.c_str(), kind == Kind::array ? collection(array_of(type), members) : members[0]});
        return {name, kind, type, values};
    }

    Operand range(qz_data_type_t type) {
        std::vector<Exact> values = {number(type)};
        // Adds up to three successors and stops at the type's largest value, whose successor would
        // wrap: 2147483647 + 1 converts to -2147483648.
        for (size_t more = dice.below(4); more && converted(type, values.back() + 1) > values.back(); --more)
            values.push_back(values.back() + 1);
        const std::string low = variable(Kind::scalar, type, {values.front()}).text;
        return {low + ".." + variable(Kind::scalar, type, {values.back()}).text, Kind::ranges, type, values};
    }

    Operand list(int depth) {
        const Operand left = operand(depth), right = operand(depth);
        // Relies on the type constants being ordered so that the larger one is the common type.
        // Members are converted to it before any wider comparison: a signed 32-bit -1 listed
        // beside an unsigned 32-bit member stays 4294967295 even when compared as 64 bits.
        const qz_data_type_t type = std::max(left.type, right.type);
        std::set<Exact> members;
        for (const Operand& part : {left, right})
            for (const Exact value : part.in(type)) members.insert(value);
        return {"{" + left.text + "," + right.text + "}", Kind::ranges, type, {members.begin(), members.end()}};
    }

    Operand operand(int depth) {
        const qz_data_type_t type = integer_type(dice);
        const size_t choice = dice.below(depth ? 5 : 3);
        if (choice == 0) return variable(Kind::scalar, type, {number(type)});
        if (choice == 1) return range(type);
        if (choice > 2) return list(depth - 1);
        // Zero to four members, so empty arrays are drawn too.
        std::vector<Exact> values(dice.below(5));
        for (Exact& value : values) value = number(type);
        return variable(Kind::array, type, values);
    }
};

TEST(ListOperators, AgreeWithASetModel) {
    Dice dice;
    for (int round = 0; round < 6000; ++round) {
        Drawing drawing{dice};
        const Operand left = drawing.operand(2), right = drawing.operand(round % 3);
        const qz_data_type_t common = std::max(left.type, right.type);
        const auto lefts = left.in(common), rights = right.in(common);
        const auto is_left = [&](Exact value) { return std::count(lefts.begin(), lefts.end(), value) != 0; };
        // Equality goes by sequence, so an array of 2 and 1 differs from 1..2.
        const bool equal = lefts == rights, any = std::any_of(rights.begin(), rights.end(), is_left);
        // For a scalar on the left, "&<" means equality. Testing the members instead would let 5
        // &< an empty array hold, or 5 &< an array of 5 and 5.
        const bool all = left.kind == Kind::scalar ? equal : std::all_of(rights.begin(), rights.end(), is_left);

        const std::pair<const char*, bool> cases[] = {
            {"==", equal}, {"!=", !equal}, {"|<", any}, {"><", !any}, {"&<", all}};
        for (const auto& [op, expected] : cases) {
            const std::string text = left.text + op + right.text;
            ASSERT_EQ(Condition(text, both_forms[round % 2], drawing.variables).evaluate(), expected)
                << text << drawing.legend;
        }
    }
}

// Sets of small numbers are bit masks here; their constants are folded when the text is compiled.
TEST(ListOperators, FoldedListsHoldJustTheirMembers) {
    // Bit 0 stands for -8 and bit 15 for 7. The low end is at most bit 12 and the width at most 3,
    // so no range leaves the mask.
    constexpr int least = -8, count = 16;
    Dice dice;
    for (int round = 0; round < 500; ++round) {
        std::string text;
        unsigned members = 0;
        for (size_t parts = 1 + dice.below(6); parts; --parts) {
            const int low = dice.below(count - 3), width = dice.below(4);
            text +=
                (text.empty() ? "" : ",") + decimal(least + low) + (width ? ".." + decimal(least + low + width) : "");
            // Sets width + 1 bits from low upwards: low 5 and width 2 give 7 << 5, the bits 5 to
            // 7, for -3..-1.
            members |= ((2U << width) - 1) << low;
        }
        // With an unsigned type a range such as -1..2 wraps past the largest value, yet must hold
        // the same four members.
        const qz_data_type_t type = integer_type(dice);
        const Variables variables = {{"x", value_of(type, 0)}};
        const Condition condition{"x IN {" + text + "}", both_forms[round % 2], variables};
        for (int bit = 0; bit < count; ++bit) {
            const ValueArray values{{{"x", value_of(type, least + bit)}}, condition.form};
            ASSERT_EQ(condition.evaluate(values.entries), members >> bit & 1) << least + bit << " IN " << text;
        }
    }
}

}  // namespace
}  // namespace qz::test
