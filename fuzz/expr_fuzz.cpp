/*
 * Evaluates the input as a condition, then checks that its rendered text can be read back and
 * gives the same result.
 */
#include "fuzz/fuzz.h"
#include "tests/expr/condition.h"

void qz::fuzz::one_input(Bytes input) {
    const std::string text(input.begin(), input.end());
    // The system's regcomp does not survive large patterns.
    if (text.find_first_of("~?") != text.npos && (text.size() > 40 || text.find('{') != text.npos)) return;
    const test::Condition condition{text, test::both_forms[text.size() % 2]};
    if (condition.error) return;
    const int result = condition.evaluate();
    for (unsigned id = 0; id < condition.variables.size(); ++id) condition.probe(id);
    // Running out of memory is the only error allowed when reading the rendered text.
    const test::Condition again{condition.render(), condition.form};
    require(again.error == OB_EXPR_NO_MEMORY || again.evaluate() == result);
}
