// Any text as a message format: rendered over inserts of every type, and captured where that is safe.

#include <algorithm>
#include <string>
#include <vector>

#include "fuzz/fuzz.h"
#include "tests/support/errors.h"

namespace qz::fuzz {
namespace {

constexpr size_t max_length = 8191;

ob_error_arg_t read_insert(ByteReader& in) {
    static char string[] = "an insert, %s%n and all";
    const auto type = static_cast<ob_error_arg_type_t>(in.u8() % 8);
    ob_error_arg_t insert{type, {.ob_arg_long_long = static_cast<long long>(in.be64())}};
    if (type == OB_ERROR_ARG_CHAR_STR)
        insert.ob_arg_value.ob_arg_char_str = insert.ob_arg_value.ob_arg_int ? string : nullptr;
    return insert;
}

std::string rendered(const std::string& format, const ob_error_arg_t* inserts, size_t count) {
    char* text = nullptr;
    ob_fmt_errmsg_1(format.c_str(), inserts, static_cast<qz_uint32_t>(count), &text);
    const std::string message = test::taken_message(text);
    require(message.size() <= max_length);
    return message;
}

// Zero is a safe argument for any conversion: a number, or a string that is not there.
template <size_t... Each>
int record_with_zeros(const std::string& format, std::index_sequence<Each...>) {
    return ob_set_error_1(1, nullptr, nullptr, 0, 0, format.c_str(), (Each * 0)...);
}

// Whatever can be captured can be rendered: no conversion is left standing.
void check_capture(const std::string& format) {
    constexpr size_t argument_count = 64;
    size_t references = 0;
    for (const char c : format) references += c == '%' || c == '*';
    if (references > argument_count || record_with_zeros(format, std::make_index_sequence<argument_count>{}) != 1)
        return;
    const std::string message = test::current_message();
    if (format.find("%%") == format.npos) require(message.find('%') == message.npos);
}

}  // namespace

void one_input(Bytes input) {
    ByteReader in{input};
    std::vector<ob_error_arg_t> inserts(in.u8() % 8);
    for (auto& insert : inserts) insert = read_insert(in);
    const std::string format = std::string{text_of(in.rest())}.c_str();

    const std::string message = rendered(format, inserts.data(), inserts.size());
    const size_t literal = std::min({format.find('%'), format.size(), max_length});
    require(message.compare(0, literal, format, 0, literal) == 0);
    // Without inserts no conversion fits.
    if (format.find("%%") == format.npos) require(rendered(format, nullptr, 0) == format.substr(0, max_length));
    check_capture(format);
}

}  // namespace qz::fuzz
