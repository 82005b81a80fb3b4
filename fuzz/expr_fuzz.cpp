#include "fuzz/fuzz.h"
#include "tests/expr/condition.h"

void qz::fuzz::one_input(Bytes input) {
    const std::string text(input.begin(), input.end());
    // The system's regcomp does not survive large patterns.
    if (text.find_first_of("~?") != text.npos && (text.size() > 40 || text.find('{') != text.npos)) return;
    const test::Condition condition{text, text.size() % 2 ? OB_EXPR_POINTER_FORM : 0};
    if (condition.error) return;
    condition.probe();
    const test::Condition again{condition.render(), condition.form};
    require(again.error == OB_EXPR_NO_MEMORY || again.evaluate() == condition.evaluate());
}
