// Writes numbers so that they compile back to the same value in the same type, or in one that cannot be told from it.
// A literal takes its type from what it faces, unless it is negated; the members of a list take theirs from the right,
// starting with the last two, of which the left one is read first.

#include "utils/expr/lists/ranges.h"
#include "utils/expr/render/literals.h"

namespace qz::expr {
namespace {

// ---- Single numbers ----

struct Digits {
    char buffer[sizeof "-1.2345678901234567e-308"];
    size_t length;

    std::string_view text() const { return {buffer, length}; }
    bool has(char c) const { return text().find(c) != std::string_view::npos; }
};

template <class T, class... Format>
Digits digits_of(T value, Format... format) {
    Digits digits{};
    digits.length = std::to_chars(digits.buffer, std::end(digits.buffer), value, format...).ptr - digits.buffer;
    return digits;
}

// As "%g" writes it.
template <class T>
Digits brief_digits(T value) {
    constexpr int precision = 6;
    return digits_of(value, std::chars_format::general, precision);
}

template <class T>
bool reads_back_as(const Digits& digits, T value) {
    T read{};
    std::from_chars(digits.buffer, digits.buffer + digits.length, read);
    return read == value;
}

template <class T>
void save_floating(Output& out, T value, bool may_look_whole) {
    if (std::isinf(value)) return out.save_string(value < 0 ? "-1.0e999" : "1.0e999");
    const Digits brief = brief_digits(value);
    const bool is_negative_zero = value == 0 && std::signbit(value);
    const bool is_fit = brief.has('.') || (may_look_whole && !brief.has('e') && !is_negative_zero);
    if (std::isnan(value) || (is_fit && reads_back_as(brief, value))) return out.save_string(brief.text());

    // The lexer takes an exponent only after a fraction.
    const Digits exact = digits_of(value);
    const char* end = exact.buffer + exact.length;
    const char* exponent = std::find(exact.buffer, end, 'e');
    out.save_string({exact.buffer, exponent});
    if (!exact.has('.')) out.save_string(".0");
    out.save_string({exponent, end});
}

// A whole floating value at the top of the integers' range has been rounded up, and will be again.
template <class T>
WideInteger as_integer(T value) {
    return value < 0 ? WideInteger{converted<qz_int64_t>(value)} : WideInteger{converted<qz_uint64_t>(value)};
}

template <class T>
void save_integer(Output& out, WideInteger value) {
    if (value < 0) return out.save_decimal(static_cast<qz_int64_t>(value));
    if (std::is_integral_v<T> && sizeof(T) == sizeof(qz_int64_t))
        return out.save_hexadecimal(static_cast<qz_uint64_t>(value));
    out.save_decimal(static_cast<qz_uint64_t>(value));
}

template <class T>
void save_number(Output& out, T value, bool may_look_whole = true) {
    if constexpr (std::is_integral_v<T>) {
        save_integer<T>(out, value);
    } else {
        save_floating(out, value, may_look_whole);
    }
}

// A small number that every type holds exactly compares with a variable alike, whichever type it gets.
bool suits_every_type(double value, const Setting& setting) {
    constexpr double small = 1e6;
    if (!setting.is_compared || setting.faces_constant) return false;
    if (std::abs(value) >= small || (value < 0 && is_unsigned(setting.facing))) return false;
    return static_cast<float>(value) == value && reads_back_as(brief_digits(value), value);
}

// ---- Range lists ----

template <class T>
bool is_single(Range<T> range) {
    return range.low == range.high;
}

template <class T>
bool is_whole_in_32_bits(Range<T> range) {
    return is_whole(range.low) && as_integer(range.low) >= INT32_MIN && as_integer(range.high) <= UINT32_MAX;
}

// A range is written with integers, and cut at zero where the type of its high bound would take the low one's sign.
template <class T>
void save_pair(Output& out, Range<T> range) {
    if (!is_whole(range.low) || !is_whole(range.high)) {
        save_number(out, range.low);
        out.save_string("..");
        return save_number(out, range.high);
    }
    const WideInteger low = as_integer(range.low), high = as_integer(range.high);
    save_integer<T>(out, low);
    if (low < 0 && (high > INT64_MAX || (high > INT32_MAX && is_whole_in_32_bits(range)))) out.save_string("..-1,0");
    out.save_string("..");
    save_integer<T>(out, high);
}

// Calls save_single(value, index) for each pair of equal bounds.
template <class T, class SaveSingle>
void save_members(Output& out, const OrderedRanges<T>& ranges, SaveSingle save_single) {
    for (size_t i = 0; i < ranges.size(); ++i) {
        if (i != 0) out.save_char(',');
        if (is_single(ranges[i])) {
            save_single(ranges[i].low, i);
        } else {
            save_pair(out, ranges[i]);
        }
    }
}

template <class T>
void save_plainly(Output& out, const OrderedRanges<T>& ranges) {
    save_members(out, ranges, [&](T value, size_t) { save_number(out, value); });
}

// Members may be repeated without changing a list, and the functions below do so at its end to give it its type.
template <class T>
void repeat_member(Output& out, T value) {
    out.save_char(',');
    save_number(out, value, false);
}

template <class T>
void save_integer_list(Output& out, const OrderedRanges<T>& ranges, const Setting& setting) {
    const Range<T> last = ranges[ranges.size() - 1];
    // Braces alone leave a single value a scalar.
    const bool scalar_differs = setting.faces_constant || setting.is_container ||
                                (is_floating(setting.facing) && as_integer(last.high) > INT64_MAX);
    if (ranges.size() == 1 && scalar_differs) return save_pair(out, last);
    save_plainly(out, ranges);
    if (data_type_of<T> == QZ_INT64 && is_whole_in_32_bits(last) && as_integer(last.high) > INT32_MAX)
        repeat_member(out, ranges[0].low);
}

template <class T>
bool type_is_immaterial(const OrderedRanges<T>& ranges, const Setting& setting) {
    if (setting.is_container && ranges.size() == 1 && is_single(ranges[0])) return false;
    for (size_t i = 0; i < ranges.size(); ++i)
        if (!suits_every_type(ranges[i].low, setting) || !suits_every_type(ranges[i].high, setting)) return false;
    return true;
}

// Double precision comes from a last but one member that has a fraction.
void save_typed_list(Output& out, const OrderedRanges<double>& ranges) {
    const size_t last = ranges.size() - 1;
    const bool ends_in_single = is_single(ranges[last]);
    const bool ends_in_two = ends_in_single && last > 0 && is_single(ranges[last - 1]);
    const size_t typing_member = ends_in_two ? last - 1 : last;
    save_members(out, ranges, [&](double value, size_t index) { save_number(out, value, index != typing_member); });
    if (!ends_in_single) repeat_member(out, ranges[last].high);
    if (!ends_in_two) repeat_member(out, ranges[last].high);
}

// Single precision comes from a last member with a fraction behind a 32-bit integer. Such a list has had one of each,
// and no negative member that is not whole.
void save_typed_list(Output& out, const OrderedRanges<float>& ranges) {
    const auto is_written_whole = [](float value) { return is_whole(value) && as_integer(value) <= UINT32_MAX; };
    save_members(out, ranges, [&](float value, size_t) {
        if (is_written_whole(value)) return save_integer<float>(out, as_integer(value));
        save_number(out, value, false);
    });
    size_t index = ranges.size() - 1;
    const Range<float> last = ranges[index];
    if (index > 0 && is_single(last) && !is_written_whole(last.low) && is_whole_in_32_bits(ranges[index - 1])) return;

    while (index > 0 && !(is_whole(ranges[index].low) && ranges[index].low <= static_cast<float>(UINT32_MAX))) --index;
    out.save_char(',');
    save_integer<float>(out, std::min<WideInteger>(as_integer(ranges[index].high), UINT32_MAX));
    repeat_member(out, last.high);
}

}  // namespace

void expand_numeric_const(Output& out, const Values& scalar, const Setting& setting) {
    const auto value = load_as<double>(scalar.type, scalar.data);
    const bool any_type_serves = suits_every_type(value, setting);
    const bool faces_own_type = setting.facing == scalar.type && !setting.faces_constant;
    // Only a sign keeps a literal from taking after the other operand, so one that was negated twice is so again.
    const bool needs_sign = setting.was_negated && !setting.is_translated && !any_type_serves && !faces_own_type;
    if (needs_sign && !std::signbit(value)) out.save_string("--");

    const bool becomes_floating = is_floating(setting.facing) && !setting.is_read_first && !needs_sign;
    const bool may_look_whole = any_type_serves || becomes_floating;
    with_number_type(scalar.type, [&]<class T>(T) { save_number(out, load<T>(scalar.data), may_look_whole); });
}

void expand_array_range(Output& out, const Values& ranges, const Setting& setting) {
    with_number_type(ranges.type, [&]<class T>(T) {
        const OrderedRanges<T> pairs{ranges};
        if (setting.is_translated) {
            save_plainly(out, pairs);
            if (ranges.size() % 2 == 0) return;
            if (pairs.size() != 0) out.save_char(',');
            save_number(out, load<T>(ranges[ranges.size() - 1]));
        } else if constexpr (std::is_integral_v<T>) {
            save_integer_list(out, pairs, setting);
        } else if (type_is_immaterial(pairs, setting)) {
            save_plainly(out, pairs);
        } else {
            save_typed_list(out, pairs);
        }
    });
}

}  // namespace qz::expr
