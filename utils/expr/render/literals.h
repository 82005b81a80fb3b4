// Writes constants as text.
#pragma once

#include "utils/expr/render/output.h"
#include "utils/expr/values.h"

namespace qz::expr {

// What surrounds a constant. A number has no type in the text but by that, so it decides how one must be written.
struct Setting {
    qz_data_type_t facing = QZ_UNKNOWN;  // the other operand's element type, where a literal would take after it
    bool faces_constant = false;
    bool is_read_first = false;  // the other operand is a literal that takes after this one
    bool was_negated = false;    // and so took after nothing
    bool is_compared = false;    // so its type does not pass into a result
    bool is_container = false;   // left of "&<", where a scalar and a list of one value differ
    bool is_translated = false;  // the caller's value, with no type to keep
};

Setting setting_of(Tree tree, const Node& constant);

void expand_constant(Output& out, const Values& constant, const Setting& setting);

// For numbers only.
void expand_numeric_const(Output& out, const Values& scalar, const Setting& setting);
void expand_array_range(Output& out, const Values& ranges, const Setting& setting);

}  // namespace qz::expr
