// Renders a format with typed inserts. Formats come from catalogs and peers: printf sees only conversions that have
// been taken apart, checked against their insert and put together again.

#include "utils/messages/conversion.h"
#include "utils/messages/text.h"

namespace qz::messages {
namespace {

// Handed out when there may be no memory left, so it is static. ob_rel_errmsg_1() knows it by its
// address and does not free it.
const char gen_msg_error_msg[] = "XXXX-YYY Cannot generate error message because of internal failure.\n";

using Inserts = std::span<const ob_error_arg_t>;

// What printf gets for one conversion. A precision of -1 stands for none, because printf ignores a
// negative one.
struct Field {
    int width;
    int precision;
    ob_error_arg_value_t value;
};

// Finds the inserts that the conversions of one format refer to.
class InsertFinder {
public:
    explicit InsertFinder(Inserts inserts) : inserts_{inserts} {}

    // None when the specification is invalid or does not fit the inserts.
    std::optional<Field> field(const ConversionSpec& spec) {
        if (!spec.type) return std::nullopt;
        // Keep these three calls in this order, because plain references are counted as they are
        // asked for. For "%*.*f" the inserts 1, 2 and 3 are the width, the precision and the
        // value.
        const auto width = amount(spec.width, 0);
        const auto precision = amount(spec.precision, -1);
        const auto* const value = next(spec.argument, *spec.type);
        if (!width || !precision || !value) return std::nullopt;
        return Field{*width, *precision, *value};
    }

private:
    const ob_error_arg_value_t* next(ArgumentNumber given, ob_error_arg_type_t type) {
        const auto number = order_.next(given);
        // Numbers start at 1. One past the last insert makes the whole field fail, as does an
        // insert of another type: a long does not serve "%d".
        if (!number || *number > inserts_.size()) return nullptr;
        const ob_error_arg_t& insert = inserts_[*number - 1];
        return insert.ob_arg_type == type ? &insert.ob_arg_value : nullptr;
    }

    std::optional<int> amount(const Amount& given, int when_absent) {
        if (given.source == Amount::Source::absent) return when_absent;
        if (given.source == Amount::Source::digits) return given.value;
        const auto* const value = next(given.argument, OB_ERROR_ARG_INT);
        return value ? std::optional{value->ob_arg_int} : std::nullopt;
    }

    Inserts inserts_;
    ArgumentOrder order_;
};

void ob_errmsg_txt_add_field(ob_errmsg_txt_t& text, const ConversionSpec& spec, const Field& field) {
    const ob_error_arg_value_t& value = field.value;
    if (spec.character == time_conversion) return ob_errmsg_txt_add_time_field(text, value.ob_arg_long_long);

    // "%2$-8.3ld" is rebuilt as "%-*.*ld". The argument number is gone, since the value is already
    // found, and width and precision follow as ints. Repeated flags can outgrow the buffer, and
    // then the text ends here.
    char format[80];
    const int length =
        snprintf(format, sizeof format, "%%%.*s*.*%.*s%c", static_cast<int>(spec.flags.size()), spec.flags.data(),
                 static_cast<int>(spec.modifier.size()), spec.modifier.data(), spec.character);
    if (static_cast<size_t>(length) >= sizeof format) return text.stop();

    // Far less than these already fills a message, and printf spends time and memory on all that it is asked for.
    constexpr int max_precision = 8 * ob_errmsg_txt_t::max_length;
    constexpr int max_width = 2 * max_precision;
    const auto print = [&](auto shown) {
        // A negative width means left-justified, so it is limited on both sides. A negative
        // precision means none and needs no lower limit.
        text.print(format, std::clamp(field.width, -max_width, max_width), std::min(field.precision, max_precision),
                   shown);
    };
    switch (*spec.type) {
        case OB_ERROR_ARG_INT: return print(value.ob_arg_int);
        case OB_ERROR_ARG_LONG: return print(value.ob_arg_long);
        case OB_ERROR_ARG_LONG_LONG: return print(value.ob_arg_long_long);
        case OB_ERROR_ARG_DOUBLE: return print(value.ob_arg_double);
        // printf has no defined result for a null string. The replacement obeys the precision too:
        // "%.3s" shows "(nu".
        case OB_ERROR_ARG_CHAR_STR: return print(value.ob_arg_char_str ? value.ob_arg_char_str : "(null)");
        case OB_ERROR_ARG_VOID_PTR: return print(value.ob_arg_void_ptr);
        case OB_ERROR_ARG_RESERVED: return text.stop();
    }
}

// Null without memory.
char* ob_get_errmsg_txt(const char* format, Inserts inserts) {
    ob_errmsg_txt_t text;
    if (!text) return nullptr;
    InsertFinder finder{inserts};
    for (auto spec = ob_find_conv_spec(format); spec && !text.done(); spec = ob_find_conv_spec(format)) {
        const auto field = finder.field(*spec);
        // "%%" has no type and so no field, but is no error. At a bad conversion the loop ends
        // with `format` still before the text in front of it, and the append below adds all the
        // rest unrendered: "a %d b %q" with the int 1 gives "a 1 b %q".
        if (!field && !spec->is_literal_percent()) break;
        text.append({format, spec->begin});
        if (field) {
            ob_errmsg_txt_add_field(text, *spec, *field);
        } else {
            text.append("%");
        }
        format = spec->end;
    }
    text.append(format);
    return text.finish();
}

// Unsigned values travel in the signed member of their width. The bits stay the same, so the
// uint32 4294967295 is held as -1 and "%u" shows 4294967295 again. A float is widened to double,
// as printf expects.
ob_error_arg_t as_insert(const qz_structured_data_element_t& element) {
    const qz_value_t& value = element.value;
    switch (element.data_type) {
        case QZ_INT32:
        case QZ_UINT32: return {OB_ERROR_ARG_INT, {.ob_arg_int = value.val_int32}};
        case QZ_INT64:
        case QZ_UINT64: return {OB_ERROR_ARG_LONG_LONG, {.ob_arg_long_long = value.val_int64}};
        case QZ_FLOAT32: return {OB_ERROR_ARG_DOUBLE, {.ob_arg_double = value.val_float32}};
        case QZ_FLOAT64: return {OB_ERROR_ARG_DOUBLE, {.ob_arg_double = value.val_float64}};
        case QZ_CHAR_PTR: return {OB_ERROR_ARG_CHAR_STR, {.ob_arg_char_str = value.ptr_char}};
        default: return {OB_ERROR_ARG_VOID_PTR, {.ob_arg_void_ptr = reinterpret_cast<void*>(value.val_uint64)}};
    }
}

// The cast only fits the signature: callers must not write to the failure text.
char* or_failure_text(char* message) { return message ? message : const_cast<char*>(gen_msg_error_msg); }

}  // namespace
}  // namespace qz::messages

using namespace qz;
using namespace qz::messages;

extern "C" void ob_fmt_errmsg_1(const char* fmt, const ob_error_arg_t* args, qz_uint32_t arg_cnt, char** msg_pp) {
    const bool is_complete = fmt && (args || arg_cnt == 0);
    *msg_pp = or_failure_text(is_complete ? ob_get_errmsg_txt(fmt, {args, arg_cnt}) : nullptr);
}

extern "C" void ob_fmt_msg_1(const char* fmt, const qz_structured_data_element_t* args, qz_uint32_t arg_cnt,
                             char** msg_pp) {
    constexpr size_t usual_count = 16;
    Vector<ob_error_arg_t, usual_count> inserts;
    // If resize() fails, null goes on with a count above 0, which ob_fmt_errmsg_1() answers with
    // the failure text. Null `args` with a count of 0 still renders the format.
    const bool has_inserts = args && inserts.resize(arg_cnt);
    if (has_inserts) std::transform(args, args + arg_cnt, inserts.begin(), as_insert);
    ob_fmt_errmsg_1(fmt, has_inserts ? inserts.data() : nullptr, arg_cnt, msg_pp);
}

extern "C" void ob_rel_errmsg_1(char* msg_p) {
    if (msg_p != gen_msg_error_msg) free(msg_p);
}
