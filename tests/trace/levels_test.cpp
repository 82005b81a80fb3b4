// The level language.

#include <clocale>

#include "tests/support/allocations.h"
#include "tests/support/scratch.h"
#include "tests/trace/fixture.h"

namespace qz::test {
namespace {

using Levels = std::array<int, 3>;  // API, Info, Errors

Levels levels_in(const tr_detail_level_t (&levels)[3]) { return {levels[0], levels[1], levels[2]}; }

// _SEAX is registered before the text is set and _SEA after it, and both must end with the same
// levels. A category starts at its fourth field, which is also the floor for a given level:
// "*:*=2" leaves Errors at 3. With no level, or with -1, the third field applies, even below that
// floor.
TEST_F(Trace, LevelTextSetsPresentAndFutureComponentsAlike) {
    // Numbers are read as in C and cut to 8 bits: 010 is 8, 0x110 is 272 and becomes 16, and 256
    // becomes 0. Patterns match anywhere in a name, a later item overrides an earlier one, and
    // blanks beside the colon belong to the pattern. The pattern _SEAX matches neither component,
    // as four characters of a component's name count.
    const struct {
        const char* text;
        Levels expected;
    } cases[] = {
        {nullptr, {0, 0, 3}},
        {"", {0, 0, 3}},
        {"*:*=5", {5, 5, 5}},
        {"*:*=2", {2, 2, 3}},
        {"*:*=256", {0, 0, 3}},
        {"*:*=0x110", {16, 16, 16}},
        {"*:*=-2", {254, 254, 254}},
        {"*:*", {8, 4, 1}},
        {"_SEA:Errors=-1", {0, 0, 1}},
        {"sea:pi=010,", {8, 0, 3}},
        {"  _SEA:Info  =  7  , *:^(api|errors)$=9", {9, 7, 9}},
        {"*:*=5,*:API=0", {0, 5, 5}},
        {"_SEA :API=1,_SEA: API=1,_SEM:API=1,_SEAX:API=1", {0, 0, 3}},
        {"[[:alpha:]]{3}:Info=1,[:_]:API=2", {2, 1, 3}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text ? c.text : "null");
        ASSERT_EQ(tr_register_component_1("_SEAX", levels, categories, 3), 0);
        EXPECT_EQ(outcome(tr_set_trace_levels_1(c.text)), "0");
        ASSERT_EQ(tr_register_component_1("_SEA", other_levels, categories, 3), 0);
        EXPECT_EQ(levels_in(levels), c.expected);
        EXPECT_EQ(levels_in(other_levels), c.expected);
        tr_term();
    }
}

// Either case matches as in the "C" locale, whatever the thread's: in a Turkish one, "i" and "I" are no pair.
TEST_F(Trace, LevelTextIgnoresCaseAsInTheCLocale) {
    ASSERT_TRUE(setlocale(LC_ALL, make_locale("tr_TR", "UTF-8").c_str()));
    ASSERT_EQ(tr_register_component_1("_SEA", levels, categories, 3), 0);
    EXPECT_EQ(outcome(tr_set_trace_levels_1("sea:api=8,sea:info=7,SEA:errors=9")), "0");
    EXPECT_EQ(levels_in(levels), (Levels{8, 7, 9}));
    setlocale(LC_ALL, "C");
}

TEST_F(Trace, BadLevelTextGivesItsOffsetAndChangesNothing) {
    // The text "(:*=x" is reported for its level at 4 and not for its broken pattern, because an
    // item is parsed before its patterns are compiled.
    const struct {
        const char* text;
        const char* error;
    } cases[] = {
        {":API=1", "10/10 0"},        {"*:*=7,,", "10/10 6"},      {"*:*=7,  ", "10/10 8"},
        {"_SEA", "11/11 4"},          {"*:*=7,_SEA", "11/11 10"},  {"a{1,2}:*", "11/11 3"},
        {"]:*", "11/11 3"},           {"_SEA:=1", "12/12 5"},      {"_SEA:  ,", "12/12 7"},
        {"_SEA:API=x", "13/13 9"},    {"_SEA:API= ", "13/13 10"},  {"_SEA:API=1 2", "13/13 11"},
        {"_SEA:API=1\t", "13/13 10"}, {"*:*=7, (:(=1", "15/15 7"}, {"*:*=7,*:[=1", "16/16 8"},
        {"(:*=x", "13/13 4"},
    };
    ASSERT_EQ(tr_register_component_1("_SEA", levels, categories, 3), 0);
    // Successful calls add up, so API=1 and Info=2 both hold in the end. Several bad texts begin
    // with the valid item "*:*=7". Had one been applied or stored, a 7 would show in levels or,
    // through the later registration, in other_levels.
    ASSERT_EQ(tr_set_trace_levels_1("*:API=1"), 0);
    for (const auto& c : cases) EXPECT_EQ(outcome(tr_set_trace_levels_1(c.text)), c.error) << c.text;
    ASSERT_EQ(tr_set_trace_levels_1("*:Info=2"), 0);
    ASSERT_EQ(tr_register_component_1("_SEA", other_levels, categories, 3), 0);
    EXPECT_EQ(levels_in(levels), (Levels{1, 2, 3}));
    EXPECT_EQ(levels_in(other_levels), (Levels{1, 2, 3}));
}

TEST_F(Trace, ConfigurationWithoutMemoryChangesNothing) {
    ASSERT_EQ(tr_register_component_1("_SEA", levels, categories, 3), 0);
    const auto with_failing = [](size_t allocation, auto call) {
        watch_allocations(allocation);
        const qz_int32_t result = call();
        stop_watching_allocations();
        // Building the outcome allocates strings itself, so it has to wait until the watching has
        // stopped.
        return outcome(result);
    };
    // The item is the first allocation, and its compiled pattern the second.
    for (const size_t allocation : {1, 2}) {
        EXPECT_EQ(with_failing(allocation, [] { return tr_set_trace_levels_1("*:*=5"); }), "14/14");
    }
    EXPECT_EQ(with_failing(1, [&] { return tr_register_component_1("_SEM", other_levels, categories, 3); }), "14/14");
    EXPECT_EQ(levels_in(levels), (Levels{0, 0, 3}));
    EXPECT_EQ(levels_in(other_levels), (Levels{9, 9, 9}));
    EXPECT_EQ(tr_unregister_component_1("_SEM"), 26);
}

}  // namespace
}  // namespace qz::test
