/*
 * Splits the next conversion of a format into its parts and derives the type of insert that it
 * takes. ob_find_conv_spec() moves one SpecReader over the text, and since the reader keeps
 * nothing but its place and an overflow mark, the parts have to be asked for in the order of the
 * grammar. A bad specification is still returned, only without a type, so the caller decides what
 * becomes of it.
 */
#include "utils/messages/conversion.h"

#include <cstring>

#include "utils/c_text.h"

namespace qz::messages {
namespace {

using c_text::is_digit;

bool is_flag(char c) { return c == '\'' || c == '-' || c == '+' || c == ' ' || c == '#' || c == '0'; }

// Reads the parts of one specification in their order. It never passes the text's NUL.
class SpecReader {
public:
    explicit SpecReader(const char* text) : at_{text} {}

    const char* position() const { return at_; }
    bool overflowed() const { return overflowed_; }

    bool take(char wanted) {
        if (*at_ != wanted) return false;
        ++at_;
        return true;
    }

    // Digits without a "$" are left to be read as flags and width.
    ArgumentNumber argument_number() {
        // In "%05d" the digits are not followed by "$", so the reader goes back and "0" is read
        // again as a flag, then 5 as the width.
        const char* const start = at_;
        const int number = digits();
        if (at_ != start && take('$')) return static_cast<size_t>(number);
        at_ = start;
        return std::nullopt;
    }

    std::string_view flags() {
        const char* const start = at_;
        while (is_flag(*at_)) ++at_;
        return {start, at_};
    }

    Amount width() { return is_digit(*at_) || *at_ == '*' ? amount() : Amount{}; }
    Amount precision() { return take('.') ? amount() : Amount{}; }

    std::string_view modifier() {
        const char* const start = at_;
        // One "h" is taken at most, so the second one of "%hhd" becomes the character, for which
        // there is no type.
        if (take('l')) {
            take('l');
        } else if (!take('h')) {
            take('L');
        }
        return {start, at_};
    }

    // Stays on the NUL, so that after a lone "%" at the text's end the next search still starts
    // inside the text.
    char character() { return *at_ ? *at_++ : '\0'; }

private:
    Amount amount() {
        if (take('*')) return {.source = Amount::Source::argument, .argument = argument_number()};
        // A "." without digits gives precision 0, as printf has it, not an absent precision.
        return {.source = Amount::Source::digits, .value = digits()};
    }

    int digits() {
        int value = 0;
        // After an overflow the loop still runs over the remaining digits, so the end of the
        // specification stays right. The value is then useless, and ob_find_conv_spec() leaves the
        // type out.
        for (; is_digit(*at_); ++at_)
            if (__builtin_mul_overflow(value, 10, &value) || __builtin_add_overflow(value, *at_ - '0', &value))
                overflowed_ = true;
        return value;
    }

    const char* at_;
    bool overflowed_ = false;
};

std::optional<ob_error_arg_type_t> ob_conv_error_arg_type(std::string_view modifier, char character) {
    const auto only_if = [](bool valid, ob_error_arg_type_t type) {
        return valid ? std::optional{type} : std::nullopt;
    };
    switch (character) {
        case 'd':
        case 'i':
        case 'o':
        case 'u':
        case 'x':
        case 'X':
            if (modifier == "l") return OB_ERROR_ARG_LONG;
            if (modifier == "ll") return OB_ERROR_ARG_LONG_LONG;
            return only_if(modifier.empty() || modifier == "h", OB_ERROR_ARG_INT);
        case 'e':
        case 'E':
        case 'f':
        case 'g':
        case 'G': return only_if(modifier.empty() || modifier == "l", OB_ERROR_ARG_DOUBLE);
        case 'c': return only_if(modifier.empty(), OB_ERROR_ARG_INT);
        case 's': return only_if(modifier.empty(), OB_ERROR_ARG_CHAR_STR);
        case 'p': return only_if(modifier.empty(), OB_ERROR_ARG_VOID_PTR);
        case time_conversion: return OB_ERROR_ARG_LONG_LONG;
        default: return std::nullopt;
    }
}

}  // namespace

std::optional<ConversionSpec> ob_find_conv_spec(const char* text) {
    const char* const percent = strchr(text, '%');
    if (!percent) return std::nullopt;

    ConversionSpec spec{.begin = percent};
    SpecReader in{percent + 1};
    if (!in.take('%')) {
        spec.argument = in.argument_number();
        spec.flags = in.flags();
        spec.width = in.width();
        spec.precision = in.precision();
        spec.modifier = in.modifier();
        spec.character = in.character();
        if (!in.overflowed()) spec.type = ob_conv_error_arg_type(spec.modifier, spec.character);
    }
    spec.end = in.position();
    return spec;
}

}  // namespace qz::messages
