#include "utils/expr/compile/lexer.h"

#include <array>
#include <initializer_list>
#include <span>

namespace qz::expr {
namespace {

// clang-format off
enum CharClass : uint8_t {
    nul, other, equals, double_quote, dollar, sign, dot, zero, octal_digit, decimal_digit, at_sign, hex_letter, letter,
    letter_x, punctuation, backslash, letter_e, single_quote, less, greater, bang, bar, ampersand, question, tilde,
    class_count
};

enum State : uint8_t {
    start, after_sign_or_equals, in_double_quotes, escape_in_double_quotes, in_name, after_dot, after_zero, in_hex,
    in_octal, in_decimal, in_fraction, after_exponent_letter, in_exponent, in_single_quotes, escape_in_single_quotes,
    after_less, after_greater, after_bang, after_bar, after_ampersand, after_question, after_tilde,
    state_count,
    finished = 255
};
// clang-format on

// The characters of each class, in the order of the classes.
// clang-format off
constexpr std::string_view class_members[class_count] = {
    {"\0", 1}, "", "=", "\"", "$", "+-", ".", "0", "1234567", "89", "@", "ABCDFabcdf",
    "GHIJKLMNOPQRSTUVWYZ_ghijklmnopqrstuvwyz", "Xx", "%()*,/[]^{}", "\\", "Ee", "'", "<", ">", "!", "|", "&", "?", "~"};
// clang-format on

constexpr auto char_class = [] {
    std::array<CharClass, UINT8_MAX + 1> table{};
    table.fill(other);
    for (uint8_t each = 0; each < class_count; ++each)
        for (const char c : class_members[each]) table[static_cast<uint8_t>(c)] = static_cast<CharClass>(each);
    return table;
}();

struct Transition {
    State next_state;
    int8_t char_save;          // how far the scan moves
    token_types_t token_type;  // counts where the token ends
};

// One state's row of the table, for filling it.
struct Row {
    std::array<Transition, class_count>& cells;

    constexpr Row on(std::initializer_list<CharClass> classes, Transition transition) const {
        for (const CharClass c : classes) cells[c] = transition;
        return *this;
    }
    constexpr Row go(std::initializer_list<CharClass> classes, State next) const { return on(classes, {next, 1}); }
    constexpr Row on_digit(State next) const { return go({zero, octal_digit, decimal_digit}, next); }
    constexpr Row end_with(std::initializer_list<CharClass> classes, token_types_t type = TOK_OPERATOR) const {
        return on(classes, {finished, 1, type});
    }
};

constexpr auto transitions = [] {
    std::array<std::array<Transition, class_count>, state_count> table{};
    // In a state, any character that is not named afterwards ends a token of that type and starts the next.
    const auto state = [&](State s, token_types_t type) {
        table[s].fill({finished, 0, type});
        return Row{table[s]};
    };
    const auto quoted = [&](State inside, State escape, CharClass quote) {
        for (const State s : {inside, escape}) {
            table[s].fill({inside, 1});
            table[s][nul] = {finished, 0, TOK_ERROR};
        }
        Row{table[inside]}.go({backslash}, escape).end_with({quote}, TOK_STRING_CONST);
    };

    state(start, TOK_ERROR)
        .end_with({nul, punctuation})
        .go({equals, sign}, after_sign_or_equals)
        .go({double_quote}, in_double_quotes)
        .go({single_quote}, in_single_quotes)
        .go({dollar, hex_letter, letter, letter_x, letter_e}, in_name)
        .go({dot}, after_dot)
        .go({zero}, after_zero)
        .go({octal_digit, decimal_digit}, in_decimal)
        .go({less}, after_less)
        .go({greater}, after_greater)
        .go({bang}, after_bang)
        .go({bar}, after_bar)
        .go({ampersand}, after_ampersand)
        .go({question}, after_question)
        .go({tilde}, after_tilde);
    quoted(in_double_quotes, escape_in_double_quotes, double_quote);
    quoted(in_single_quotes, escape_in_single_quotes, single_quote);
    state(in_name, TOK_VARIABLE).on_digit(in_name).go({at_sign, hex_letter, letter, letter_x, letter_e}, in_name);

    for (const State s : {after_zero, in_octal})
        state(s, TOK_OCT_CONST).on_digit(in_octal).go({decimal_digit}, in_decimal).go({dot}, in_fraction);
    Row{table[after_zero]}.go({letter_x}, in_hex);
    state(in_hex, TOK_HEX_CONST).on_digit(in_hex).go({hex_letter, letter_e}, in_hex);
    state(in_decimal, TOK_DEC_CONST).on_digit(in_decimal).go({dot}, in_fraction);
    // In 1..5 the first dot turns out to belong to the operator.
    state(in_fraction, TOK_FLOAT_CONST)
        .on_digit(in_fraction)
        .go({letter_e}, after_exponent_letter)
        .on({dot}, {finished, -1, TOK_DEC_CONST});
    state(after_exponent_letter, TOK_FLOAT_CONST).on_digit(in_exponent).go({sign}, in_exponent);
    state(in_exponent, TOK_FLOAT_CONST).on_digit(in_exponent);

    state(after_dot, TOK_OPERATOR).on_digit(in_fraction).end_with({dot});
    for (const State s : {after_sign_or_equals, after_bang}) state(s, TOK_OPERATOR).end_with({equals, question, tilde});
    for (const State s : {after_less, after_greater}) state(s, TOK_OPERATOR).end_with({equals, less, greater});
    state(after_bar, TOK_OPERATOR).end_with({less, bar});
    state(after_ampersand, TOK_OPERATOR).end_with({less, ampersand});
    state(after_question, TOK_OPERATOR).end_with({equals});
    state(after_tilde, TOK_OPERATOR);
    return table;
}();

CharClass class_of(char c, qz_uint32_t options) {
    const CharClass found = char_class[static_cast<uint8_t>(c)];
    if (found == dollar && !(options & OB_EXPR_DOLLAR_NAMES)) return other;
    return found == at_sign && !(options & OB_EXPR_AT_IN_NAMES) ? other : found;
}

struct keyword_t {
    std::string_view pName;
    operators_t op;
};

constexpr keyword_t keywords[] = {{"IN", OP_CANY},   {"in", OP_CANY},  {"OR", OP_LOR},   {"or", OP_LOR},
                                  {"AND", OP_LAND},  {"and", OP_LAND}, {"NOT", OP_LNOT}, {"not", OP_LNOT},
                                  {"LIKE", OP_LIKE}, {"like", OP_LIKE}};
constexpr keyword_t not_keywords[] = {{"IN", OP_CNONE}, {"in", OP_CNONE}, {"LIKE", OP_NLIKE}, {"like", OP_NLIKE}};

constexpr keyword_t two_character_operators[] = {
    {"&&", OP_LAND}, {"||", OP_LOR},   {"==", OP_EQ},   {"!=", OP_NE},    {"<>", OP_NE},    {">=", OP_GE},
    {"<=", OP_LE},   {"..", OP_RANGE}, {"|<", OP_CANY}, {"&<", OP_CALL},  {"><", OP_CNONE}, {">>", OP_RSHF},
    {"<<", OP_LSHF}, {"=~", OP_PMAT},  {"?=", OP_PMAT}, {"!~", OP_NPMAT}, {"=?", OP_LIKE},  {"!?", OP_NLIKE}};

// The operators of one character, by that character.
constexpr auto operators = [] {
    std::array<uint8_t, UINT8_MAX + 1> table{};
    table.fill(OP_INV);
    table[0] = OP_EOL;
    table['='] = OP_EQ;
    for (const operators_t op : {OP_LNOT, OP_BOR,  OP_BAND,  OP_GT,   OP_LT,  OP_ELM, OP_MULT, OP_DIV,  OP_ADD, OP_SUB,
                                 OP_MOD,  OP_BXOR, OP_BCOMP, OP_ASEP, OP_LBK, OP_RBK, OP_LPAR, OP_RPAR, OP_LBR, OP_RBR})
        table[static_cast<uint8_t>(operator_table[op].name[0])] = static_cast<uint8_t>(op);
    return table;
}();

operators_t lookup_keyword(std::span<const keyword_t> list, std::string_view text) {
    for (const keyword_t& keyword : list)
        if (keyword.pName == text) return keyword.op;
    return OP_INV;
}

}  // namespace

token_data_t get_token(qz_uint32_t options, const char*& next) {
    const char* scan = next;
    while (*scan == ' ') ++scan;
    const char* const first = scan;
    Transition step{start};
    do {
        step = transitions[step.next_state][class_of(*scan, options)];
        scan += step.char_save;
    } while (step.next_state != finished);
    next = scan;
    return {step.token_type, 0, static_cast<size_t>(scan - first), first};
}

operators_t operator_of(const token_data_t& token) {
    if (token.length > 1) return lookup_keyword(two_character_operators, token.text());
    return static_cast<operators_t>(operators[static_cast<uint8_t>(*token.p_start)]);
}

operators_t keyword_operator(qz_uint32_t options, const token_data_t& name, const char*& next) {
    const operators_t op = lookup_keyword(keywords, name.text());
    if (op != OP_LNOT) return op;
    const char* beyond = next;
    const operators_t negated = lookup_keyword(not_keywords, get_token(options, beyond).text());
    if (negated == OP_INV) return OP_LNOT;
    next = beyond;
    return negated;
}

}  // namespace qz::expr
