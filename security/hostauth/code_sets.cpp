// Host names between the process's code set and UTF-8.

#include "common/guards.h"
#include "security/common/code_set.h"
#include "security/hostauth/errors.h"

using namespace qz;
using namespace qz::zuv;

// Converts host names between the locale's code set and UTF-8 through two converter handles.
// sec__setup_utf8_hdls opens whichever of its two handles is still null, and sec__close_utf8_hdls
// closes and clears them; both work under handles_mutex. The two sec__conv calls use the global
// handles and do not take that mutex, so the handles must be open before a conversion and stay
// open until it ends.
ob_iconv_t* hto_utf8_hdl;
ob_iconv_t* hfrom_utf8_hdl;

namespace {

constexpr int open_attempts = 5;
// The converter says only that memory ran out, so messages show this nominal size of a handle.
constexpr int handle_size = 32;
// The name under which every failure of the converter is reported.
constexpr const char* converter = "ob_iconv_open";

pthread_mutex_t handles_mutex = PTHREAD_MUTEX_INITIALIZER;

// The place is cleared before the handle is closed, so a second close finds null and does nothing.
// A null place is accepted as well.
void close_handle(ob_iconv_t** handle) {
    if (handle && *handle) ob_iconv_close_1(std::exchange(*handle, nullptr));
}

Status convert(const char* routine, ob_iconv_t* handle, const char* in, qz_int32_t* in_length, char** out,
               qz_int32_t* out_length) {
    // A handle that was not opened is reported in the same way as a bad length or pointer: as an
    // internal failure of the converter.
    if (!handle || !in || !in_length || *in_length < 0 || !out || !out_length)
        return internal_failure(converter, OB_ICONV_FAILED, routine);
    size_t in_size = *in_length;
    // A negative room counts as none: -1 becomes 0. The caller's two lengths are written back only
    // after success, so a failure leaves them as they were.
    size_t out_size = std::max(*out_length, 0);
    const qz_int32_t result = ob_iconv_str_1(handle, false, const_cast<char*>(in), &in_size, out, &out_size);
    if (result == OB_ICONV_NO_MEMORY) return no_memory(converter, *in_length);
    if (result == OB_ICONV_FAILED || result == OB_ICONV_OUTPUT_FULL)
        return internal_failure(converter, result, routine);
    if (result != 0) return fail(SEC_S_CODESET_ERR, Message::not_convertible, routine);
    *in_length = shown_size(in_size);
    *out_length = shown_size(out_size);
    return SEC_S_SUCCESS;
}

}  // namespace

extern "C" qz_int32_t sec__open_utf8_hdl(const char* codeset, qz_uint32_t direction, ob_iconv_t** handle) {
    const Routine routine = internal_routine(__func__);
    if (!codeset) return routine.bad_argument(1, codeset);
    if (direction > OB_ICONV_FROM_UTF8) return routine.bad_argument(2, direction);
    if (!handle) return routine.bad_argument(3, handle);
    constexpr const char* setup = "sec__utf8_setup";
    *handle = nullptr;
    // Results without a case of their own are tried again at once, five times in all; the four
    // named ones end the loop at the first attempt.
    for (int attempt = 0; attempt < open_attempts; ++attempt) {
        switch (const qz_int32_t result = ob_iconv_open_1(codeset, direction, handle)) {
            case 0: return SEC_S_SUCCESS;
            case OB_ICONV_NO_MEMORY: return no_memory(converter, handle_size);
            case OB_ICONV_FAILED: return internal_failure(converter, result, setup);
            case OB_ICONV_UNSUPPORTED: return fail(SEC_S_CODESET_ERR, Message::code_set_unsupported, setup, codeset);
            default: break;
        }
    }
    return fail(SEC_S_CODESET_ERR, Message::converter_unavailable, setup);
}

extern "C" qz_int32_t sec__setup_utf8_hdls(ob_iconv_t** to_utf8, ob_iconv_t** from_utf8) {
    const Routine routine = internal_routine(__func__);
    if (!to_utf8) return routine.bad_argument(1, to_utf8);
    if (!from_utf8) return routine.bad_argument(2, from_utf8);
    // Held from the test to the last open, so that two threads setting up the same places cannot
    // both open a handle and lose one.
    const Lock held{handles_mutex};
    if (*to_utf8 && *from_utf8) return SEC_S_SUCCESS;

    const CodeSet code_set;
    if (!*to_utf8) {
        if (const Status status = sec__open_utf8_hdl(code_set.name, OB_ICONV_TO_UTF8, to_utf8)) return status;
    }
    const Status status = *from_utf8 ? SEC_S_SUCCESS : sec__open_utf8_hdl(code_set.name, OB_ICONV_FROM_UTF8, from_utf8);
    // This also closes a to-UTF-8 handle that an earlier call had opened. Both places are then
    // null, and the next setup opens both afresh.
    if (status != SEC_S_SUCCESS) close_handle(to_utf8);
    return status;
}

extern "C" qz_int32_t sec__close_utf8_hdls(ob_iconv_t** to_utf8, ob_iconv_t** from_utf8) {
    const Lock held{handles_mutex};
    close_handle(to_utf8);
    close_handle(from_utf8);
    return SEC_S_SUCCESS;
}

extern "C" qz_int32_t sec__conv_str_to_utf8(const char* in, qz_int32_t* in_length, char** out, qz_int32_t* out_length) {
    return convert("sec_conv_str_to_utf8", hto_utf8_hdl, in, in_length, out, out_length);
}

extern "C" qz_int32_t sec__conv_utf8_to_str(const char* in, qz_int32_t* in_length, char** out, qz_int32_t* out_length) {
    return convert(__func__, hfrom_utf8_hdl, in, in_length, out, out_length);
}
