#include "security/MAL/lib/formats/utf8.h"

#include "common/guards.h"
#include "security/common/code_set.h"

namespace qz::sec {

namespace {

// A handle that could not be opened stays null.
ob_iconv_t* sec__to_utf8_hdl;
ob_iconv_t* sec__from_utf8_hdl;
pthread_once_t sec__init_to_utf8_once_block = PTHREAD_ONCE_INIT;
pthread_once_t sec__init_from_utf8_once_block = PTHREAD_ONCE_INIT;

void sec__init_to_utf8_handle() { ob_iconv_open_1(CodeSet{}.name, OB_ICONV_TO_UTF8, &sec__to_utf8_hdl); }
void sec__init_from_utf8_handle() { ob_iconv_open_1(CodeSet{}.name, OB_ICONV_FROM_UTF8, &sec__from_utf8_hdl); }

Code convert(const char* routine, ob_iconv_t* handle, Bytes from, Converted& to) {
    constexpr const char* converter = "ob_iconv_str_1";
    if (!handle) return fail(SEC_S_CODESET_ERR, Message::conversion_failed);
    size_t size = from.size();
    char* text = nullptr;
    switch (const qz_int32_t rc =
                ob_iconv_str_1(handle, 0, const_cast<char*>(text_of(from).data()), &size, &text, &to.size)) {
        case 0: to.text.reset(text); return SEC_S_SUCCESS;
        case OB_ICONV_NO_MEMORY: return no_memory(converter, from.size());
        case OB_ICONV_FAILED:
        case OB_ICONV_OUTPUT_FULL: return fail(SEC_S_INTERNAL_ERR, Message::inner_call_failed, converter, rc, routine);
        default: return fail(SEC_S_CODESET_ERR, Message::conversion_failed);
    }
}

}  // namespace

Code sec__convert_to_utf8(Bytes local_string, Converted& utf8_string) {
    must_succeed(pthread_once(&sec__init_to_utf8_once_block, sec__init_to_utf8_handle));
    return convert(__func__, sec__to_utf8_hdl, local_string, utf8_string);
}

Code sec__convert_from_utf8(Bytes utf8_string, Converted& local_string) {
    must_succeed(pthread_once(&sec__init_from_utf8_once_block, sec__init_from_utf8_handle));
    return convert(__func__, sec__from_utf8_hdl, utf8_string, local_string);
}

}  // namespace qz::sec
