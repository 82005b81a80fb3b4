// Captures the inserts of a message from a variable argument list, typed by the message's text.

#include "common/memory.h"
#include "qz_ob.h"
#include "utils/messages/conversion.h"

namespace qz::messages {
namespace {

// One use of an argument by the format.
struct ob_error_arg_ref_t {
    ob_error_arg_type_t ob_ref_arg_type;
    size_t ob_ref_arg_num;          // from 1
    int ob_ref_arg_precn = -1;      // negative: none
    ArgumentNumber precision_from;  // the argument that gives the precision instead
};

constexpr size_t usual_reference_limit = 16;
using References = Vector<ob_error_arg_ref_t, usual_reference_limit>;
using Inserts = std::span<ob_error_arg_t>;

// Adds references in the order in which printf takes arguments: width, precision, value. An
// unnumbered "%*.*f" thus refers to an int, an int and a double, as arguments 1, 2 and 3.
bool add_references(const ConversionSpec& spec, ArgumentOrder& order, References& references) {
    const auto add = [&](ArgumentNumber given, ob_error_arg_type_t type) {
        const auto number = order.next(given);
        return number && references.push_back({type, *number});
    };
    if (!spec.type) return false;
    if (spec.width.source == Amount::Source::argument && !add(spec.width.argument, OB_ERROR_ARG_INT)) return false;
    ArgumentNumber precision_from;
    if (spec.precision.source == Amount::Source::argument) {
        if (!add(spec.precision.argument, OB_ERROR_ARG_INT)) return false;
        // Must be read before the value's own reference is added, because back() is the
        // precision's only until then.
        precision_from = references.back().ob_ref_arg_num;
    }
    if (!add(spec.argument, *spec.type)) return false;
    references.back().precision_from = precision_from;
    if (spec.precision.source == Amount::Source::digits) references.back().ob_ref_arg_precn = spec.precision.value;
    return true;
}

bool find_references(const char* format, References& references) {
    ArgumentOrder order;
    while (const auto spec = ob_find_conv_spec(format)) {
        if (!spec->is_literal_percent() && !add_references(*spec, order, references)) return false;
        format = spec->end;
    }
    return true;
}

// The highest number used, not the number of uses: "%1$s %1$s" has two references but one
// argument. Without references it is 0.
size_t argument_count(const References& references) {
    size_t count = 0;
    for (const auto& reference : references) count = std::max(count, reference.ob_ref_arg_num);
    return count;
}

// An argument that nothing refers to is left reserved.
bool assign_types(const References& references, Inserts inserts) {
    for (auto& insert : inserts) insert = {.ob_arg_type = OB_ERROR_ARG_RESERVED, .ob_arg_value{.ob_arg_long_long = 0}};
    for (const auto& reference : references) {
        auto& type = inserts[reference.ob_ref_arg_num - 1].ob_arg_type;
        // An argument can be read from the list only once and as one type, so "%1$d %1$s" is
        // refused.
        if (type != OB_ERROR_ARG_RESERVED && type != reference.ob_ref_arg_type) return false;
        type = reference.ob_ref_arg_type;
    }
    return true;
}

bool read_values(va_list arguments, Inserts inserts) {
    for (auto& [type, value] : inserts) {
        switch (type) {
            case OB_ERROR_ARG_INT: value.ob_arg_int = va_arg(arguments, int); break;
            case OB_ERROR_ARG_LONG: value.ob_arg_long = va_arg(arguments, long); break;
            case OB_ERROR_ARG_LONG_LONG: value.ob_arg_long_long = va_arg(arguments, long long); break;
            case OB_ERROR_ARG_DOUBLE: value.ob_arg_double = va_arg(arguments, double); break;
            case OB_ERROR_ARG_CHAR_STR: value.ob_arg_char_str = va_arg(arguments, char*); break;
            case OB_ERROR_ARG_VOID_PTR: value.ob_arg_void_ptr = va_arg(arguments, void*); break;
            // va_arg cannot step over an argument whose type is unknown. "%3$d %1$d %1$d" gets
            // this far, with three references for a count of 3, but nothing gives argument 2 a
            // type.
            case OB_ERROR_ARG_RESERVED: return false;
        }
    }
    return true;
}

// The strings must be copies made by copy_strings, not the pointers that read_values took from the
// caller.
void free_strings(Inserts inserts) {
    for (const auto& [type, value] : inserts)
        if (type == OB_ERROR_ARG_CHAR_STR) free(value.ob_arg_char_str);
}

// A string that is only used with a precision need not end in a NUL, so it is read no further than it can be shown.
bool copy_strings(const References& references, Inserts inserts) {
    // For each argument, the most bytes that any of its uses can show; SIZE_MAX means up to the
    // NUL.
    Vector<size_t, usual_reference_limit> shown;
    if (!shown.resize(inserts.size())) return false;
    std::fill(shown.begin(), shown.end(), 0);
    for (const auto& [type, number, literal_precision, precision_from] : references) {
        // Reads the value of another argument, so read_values must have run. A negative one counts
        // as no precision, as it does for printf.
        const int precision = precision_from ? inserts[*precision_from - 1].ob_arg_value.ob_arg_int : literal_precision;
        size_t& longest = shown[number - 1];
        // The widest use wins in any order: "%1$.3s %1$.5s" gives 5, and a further "%1$s" raises
        // it to SIZE_MAX, which max() then keeps.
        longest = precision < 0 ? SIZE_MAX : std::max(longest, static_cast<size_t>(precision));
    }
    for (size_t i = 0; i < inserts.size(); ++i) {
        char*& string = inserts[i].ob_arg_value.ob_arg_char_str;
        // A null string stays null and is no failure.
        if (inserts[i].ob_arg_type != OB_ERROR_ARG_CHAR_STR || !string) continue;
        string = shown[i] == SIZE_MAX ? strdup(string) : strndup(string, shown[i]);
        if (!string) {
            // Only the entries before this one hold copies. The later ones are still the caller's
            // strings and must not be freed.
            free_strings(inserts.first(i));
            return false;
        }
    }
    return true;
}

}  // namespace
}  // namespace qz::messages

using namespace qz;
using namespace qz::messages;

extern "C" qz_int32_t ob_set_error_args_1(const char* fmt, va_list val, ob_error_arg_t** args_p,
                                          qz_uint32_t* arg_cnt_p) {
    References references;
    if (!fmt || !find_references(fmt, references)) return OB_INTERNAL_FAILURE;
    const size_t count = argument_count(references);
    // With fewer references than the highest number, some argument has no type. Stopping here also
    // keeps a format such as "%1000000$d" from asking for a million entries.
    if (count > references.size()) return OB_INTERNAL_FAILURE;

    Owned<ob_error_arg_t> array;
    if (count != 0) {
        array = allocate<ob_error_arg_t>(count);
        if (!array) return OB_INTERNAL_FAILURE;
        const Inserts inserts{array.get(), count};
        // The order matters: the types steer the reading, and the copies need the precisions that
        // were read. A failure in the first two steps leaves no copies, and copy_strings frees its
        // own.
        if (!assign_types(references, inserts) || !read_values(val, inserts) || !copy_strings(references, inserts))
            return OB_INTERNAL_FAILURE;
    }
    *args_p = array.release();
    *arg_cnt_p = static_cast<qz_uint32_t>(count);
    return 0;
}

extern "C" void ob_rel_error_args_1(ob_error_arg_t* args, qz_uint32_t arg_cnt) {
    // A message without inserts has a null array.
    if (!args) return;
    free_strings({args, arg_cnt});
    free(args);
}
