// Cuts a text into tokens.
#pragma once

#include <string_view>

#include "utils/expr/operators.h"

namespace qz::expr {

enum token_types_t : uint8_t {
    TOK_STRING_CONST,
    TOK_OCT_CONST,
    TOK_DEC_CONST,
    TOK_HEX_CONST,
    TOK_FLOAT_CONST,
    TOK_VARIABLE,
    TOK_OPERATOR,
    TOK_RESULT = 128,  // on the operand stack, once the operand has a node
    TOK_ERROR = 255
};

struct token_data_t {
    token_types_t token_type;
    qz_uint32_t offset;  // of the node of a TOK_RESULT
    size_t length;
    const char* p_start;

    std::string_view text() const { return {p_start, length}; }
    bool is_text() const { return token_type != TOK_RESULT; }
};

// What a backslash escapes in a string.
constexpr bool is_escapable(char c) { return c == '\\' || c == '"' || c == '\''; }

// Reads the token at `next` and moves past it. The NUL at the end of the text is an operator token.
token_data_t get_token(qz_uint32_t options, const char*& next);

// The operator that a token of type TOK_OPERATOR spells, or OP_INV.
operators_t operator_of(const token_data_t& token);

// The operator that a name stands for, or OP_INV. "NOT IN" and "NOT LIKE" also take their second word from `next`.
operators_t keyword_operator(qz_uint32_t options, const token_data_t& name, const char*& next);

}  // namespace qz::expr
