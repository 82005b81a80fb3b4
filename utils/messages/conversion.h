// The grammar of conversion specifications, shared by the capture of inserts and by their rendering.
#pragma once

#include <optional>
#include <string_view>

#include "qz_ob.h"

namespace qz::messages {

// The "2$" of a conversion or of a "*".
using ArgumentNumber = std::optional<size_t>;

// A width or a precision.
struct Amount {
    enum class Source { absent, digits, argument };
    Source source = Source::absent;
    int value = 0;  // of the digits
    ArgumentNumber argument;
};

struct ConversionSpec {
    const char* begin;  // the "%"
    const char* end;
    ArgumentNumber argument;
    std::string_view flags;
    Amount width;
    Amount precision;
    std::string_view modifier;
    char character = 0;
    std::optional<ob_error_arg_type_t> type;  // none for "%%" and for an invalid specification

    bool is_literal_percent() const { return begin[1] == '%'; }
};

constexpr char time_conversion = 't';

// The specification at the text's next "%", if there is one.
std::optional<ConversionSpec> ob_find_conv_spec(const char* text);

// Tells which argument each reference of one format means, in the order width, precision, value.
class ArgumentOrder {
public:
    // The argument's number, from 1. None for the number 0, and where numbered and plain references mix.
    ArgumentNumber next(ArgumentNumber given) {
        if (++references_ == 1) numbered_ = given.has_value();
        if (numbered_ != given.has_value() || given == 0U) return std::nullopt;
        return given.value_or(references_);
    }

private:
    size_t references_ = 0;
    bool numbered_ = false;
};

}  // namespace qz::messages
