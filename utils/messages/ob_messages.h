// The messages of libqz_ob: record_error(ob_messages, id, ObMessage::name, inserts...).
#pragma once

#include "common/thread_error.h"
#include "qz_ob.h"

namespace qz {

// The rows of ob_mesgtbl_ob_msg_set, with their inserts. Every number among those is an int, but for a node identifier.
enum class ObMessage {
    no_memory = 1,                // bytes
    odd_binary_length = 2,        // text
    handle_needs_hex_prefix = 3,  // text
    bad_handle_value = 4,         // text
    too_few_handle_values = 5,    // text
    unknown_variable = 6,         // name
    bad_constant_character = 7,   // offset
    bad_dot_left_operand = 8,
    bad_left_operand_type = 9,          // operator
    bad_right_operand_type = 10,        // operator
    incompatible_operands = 11,         // operator
    bad_operator_character = 12,        // character, offset
    bad_multi_character_operator = 13,  // offset
    too_few_operands = 14,              // operator
    missing_operators_or_operands = 15,
    unmatched = 16,  // token, offset
    too_many_operators = 17,
    too_many_operands = 18,
    no_operators_or_bad_result = 19,
    bad_compiled_expression = 20,
    variable_has_no_value = 21,
    division_by_zero = 22,
    incompatible_types = 23,  // offset
    binary_needs_hex_prefix = 24,
    bad_binary_character = 25,   // text
    constant_out_of_range = 26,  // offset
    bad_dot_right_operand = 27,
    unknown_option = 28,
    missing_memory_function = 29,
    syntax_error = 30,  // offset
    too_few_values = 31,
    bad_range = 32,
    bad_regular_expression = 33,  // code of regcomp
    node_id_not_generated = 34,
    node_id_exists = 35,
    node_id_missing = 36,
    node_id_mismatch = 37,
    node_id_call_failed = 38,    // call, path, errno
    node_id_not_formatted = 39,  // identifier, characters expected, characters made
    node_id_file_corrupt = 40,   // path, contents
    cdef_call_failed = 41,       // call, path, errno
    cdef_not_found = 42,         // path
    cdef_invalid = 43,           // path
    cdef_several_classes = 44,   // path
};

constexpr MessageSet ob_messages{"qz_ob.cat", ob_mesgtbl_ob_msg_set};

}  // namespace qz
