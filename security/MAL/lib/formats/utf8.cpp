#include "security/MAL/lib/formats/utf8.h"

#include "common/guards.h"
#include "security/common/code_set.h"

namespace qz::sec {
namespace {

// How an escape begins in local text, and in UTF-8 (U+FFFF).
constexpr std::string_view local_escape = "<U+";
constexpr std::string_view utf8_escape = "\xef\xbf\xbf";

// A handle that could not be opened stays null.
ob_iconv_t* sec__to_utf8_hdl;
ob_iconv_t* sec__from_utf8_hdl;
pthread_once_t sec__init_to_utf8_once_block = PTHREAD_ONCE_INIT;
pthread_once_t sec__init_from_utf8_once_block = PTHREAD_ONCE_INIT;

void sec__init_to_utf8_handle() { ob_iconv_open_1(CodeSet{}.name, OB_ICONV_TO_UTF8, &sec__to_utf8_hdl); }
void sec__init_from_utf8_handle() { ob_iconv_open_1(CodeSet{}.name, OB_ICONV_FROM_UTF8, &sec__from_utf8_hdl); }

Code not_convertible() { return fail(SEC_S_CODESET_ERR, Message::conversion_failed); }

Code convert(const char* routine, ob_iconv_t* handle, Bytes from, Converted& to) {
    constexpr const char* converter = "ob_iconv_str_1";
    if (!handle) return not_convertible();
    size_t size = from.size();
    char* text = nullptr;
    switch (const qz_int32_t rc =
                ob_iconv_str_1(handle, 0, const_cast<char*>(text_of(from).data()), &size, &text, &to.size)) {
        case 0: to.text.reset(text); return SEC_S_SUCCESS;
        case OB_ICONV_NO_MEMORY: return no_memory(converter, from.size());
        case OB_ICONV_FAILED:
        case OB_ICONV_OUTPUT_FULL: return fail(SEC_S_INTERNAL_ERR, Message::inner_call_failed, converter, rc, routine);
        default: return not_convertible();
    }
}

Code sec__convert_to_utf8(Bytes local_string, Converted& utf8_string) {
    must_succeed(pthread_once(&sec__init_to_utf8_once_block, sec__init_to_utf8_handle));
    return convert(__func__, sec__to_utf8_hdl, local_string, utf8_string);
}

Code sec__convert_from_utf8(Bytes utf8_string, Converted& local_string) {
    must_succeed(pthread_once(&sec__init_from_utf8_once_block, sec__init_from_utf8_handle));
    return convert(__func__, sec__from_utf8_hdl, utf8_string, local_string);
}

using Conversion = Code(Bytes, Converted&);

// The converter resolves any escape, also one that it would never write: a client named "<U+0072>oot" would arrive as
// "root". Its own escapes are told from those by the way back, which restores them.
Code convert_name(Conversion there, Conversion back, std::string_view escape, Bytes name, Converted& converted) {
    if (const Code rc = there(name, converted)) return rc;
    if (text_of(name).find(escape) == std::string_view::npos) return SEC_S_SUCCESS;
    Converted restored;
    if (const Code rc = back(converted.bytes(), restored)) return rc;
    return text_of(restored.bytes()) == text_of(name) ? SEC_S_SUCCESS : not_convertible();
}

}  // namespace

Code name_to_utf8(Bytes local_name, Converted& utf8_name) {
    return convert_name(sec__convert_to_utf8, sec__convert_from_utf8, local_escape, local_name, utf8_name);
}

Code name_from_utf8(Bytes utf8_name, Converted& local_name) {
    return convert_name(sec__convert_from_utf8, sec__convert_to_utf8, utf8_escape, utf8_name, local_name);
}

}  // namespace qz::sec
