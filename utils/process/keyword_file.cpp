// Picks typed fields out of chosen lines of a text file. The steps return 0 or an errno value.

#include <cstdarg>

#include "qz_ob_proc.h"
#include "utils/c_text.h"
#include "utils/process/lines.h"

namespace qz::process {
namespace {

// Programs keep no text in the lowest page, which the system leaves unmapped: a selector there is a line number, or a
// fault that is refused rather than read.
constexpr uintptr_t lowest_page_end = 4096;

bool is_line_number(const char* selector) { return reinterpret_cast<uintptr_t>(selector) < lowest_page_end; }

bool is_valid_selector(const char* selector) {
    const auto line_number = reinterpret_cast<uintptr_t>(selector);
    return !is_line_number(selector) || (line_number >= 1 && line_number <= OB_KEYWORD_MAX_LINE);
}

// The token to be taken as field 1, or null when the file has no such line.
const char* select_line(buffer_info& lines, const char* selector, const char* stopped_at) {
    if (!is_line_number(selector)) return find_keyword(lines, selector);
    const auto line_number = reinterpret_cast<uintptr_t>(selector);
    const char* line = stopped_at;
    while (line && lines.line_number < line_number) line = next_line(lines);
    return line ? c_text::skip_space(line) : nullptr;
}

// The converters return where they stopped in the token.

template <class T>
const char* convert_number(const char* token, T* into) {
    char* end;
    if constexpr (std::is_same_v<T, float>) {
        *into = strtof_l(token, &end, c_text::c_locale());
    } else if constexpr (std::is_same_v<T, double>) {
        *into = strtod_l(token, &end, c_text::c_locale());
    } else if constexpr (std::is_signed_v<T>) {
        *into = static_cast<T>(strtoll(token, &end, 0));
    } else {
        *into = static_cast<T>(strtoull(token, &end, 0));
    }
    return end;
}

const char* convert_text(const char* token, int size, char* into) {
    if (size < 1) return token;
    const size_t length = std::min<size_t>(c_text::end_of_token(token) - token, size - 1);
    *std::copy_n(token, length, into) = '\0';
    return token + length;
}

// Null for a type that no field can have.
const char* convert_field(const char* token, va_list& arguments) {
    switch (va_arg(arguments, int)) {
        case QZ_INT32: return convert_number(token, va_arg(arguments, qz_int32_t*));
        case QZ_UINT32: return convert_number(token, va_arg(arguments, qz_uint32_t*));
        case QZ_INT64: return convert_number(token, va_arg(arguments, qz_int64_t*));
        case QZ_UINT64: return convert_number(token, va_arg(arguments, qz_uint64_t*));
        case QZ_FLOAT32: return convert_number(token, va_arg(arguments, qz_float32_t*));
        case QZ_FLOAT64: return convert_number(token, va_arg(arguments, qz_float64_t*));
        case QZ_CHAR_PTR: {
            const int size = va_arg(arguments, int);
            return convert_text(token, size, va_arg(arguments, char*));
        }
        default: return nullptr;
    }
}

int pick_fields(const char*& token, va_list& arguments) {
    int token_number = 1;
    for (int fields = va_arg(arguments, int); fields > 0; --fields, ++token_number) {
        const int wanted = va_arg(arguments, int);
        for (; *token && token_number < wanted; ++token_number) token = c_text::next_token(token);
        if (!*token) return ESRCH;
        const char* end = convert_field(token, arguments);
        if (!end) return EINVAL;
        if (!c_text::is_space(*end)) return ESRCH;
        token = c_text::skip_space(end);
    }
    return 0;
}

int pick_groups(const char* path, int groups, va_list& arguments) {
    buffer_info lines = open_lines(path);
    if (!lines.file) return errno;
    const char* token = "";
    for (; groups > 0; --groups) {
        const char* selector = va_arg(arguments, const char*);
        if (!is_valid_selector(selector)) return EINVAL;
        token = select_line(lines, selector, token);
        if (!token) return ESRCH;
        if (const int error = pick_fields(token, arguments)) return error;
    }
    return 0;
}

}  // namespace
}  // namespace qz::process

using namespace qz;
using namespace qz::process;

extern "C" int ob_get_keyword_info_1(const char* pFilename, int numKeywords, ...) {
    va_list arguments;
    va_start(arguments, numKeywords);
    const int error = pick_groups(pFilename, numKeywords, arguments);
    va_end(arguments);
    if (error == 0) return 0;
    errno = error;
    return -1;
}
