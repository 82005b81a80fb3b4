// The two conversion calls of a handle.

#include "common/memory.h"
#include "utils/conversion/pass_through.h"

namespace qz::conversion {
namespace {

// Sets `cvs_conv_str` for a call. A string is complete, so bytes cut off before its NUL are
// invalid, while a buffer's unfinished character may go on in the next call.
enum class Input { string, buffer };

// Any other error, such as the EBADF that `run_converter` gives for a converter that does not
// match the handle, becomes the general failure.
qz_int32_t result_for(int error) {
    switch (error) {
        case 0: return 0;
        case EINVAL: return OB_ICONV_INCOMPLETE;
        case E2BIG: return OB_ICONV_OUTPUT_FULL;
        case EILSEQ: return OB_ICONV_INVALID_INPUT;
        default: return OB_ICONV_FAILED;
    }
}

auto* converter_of(const ob_iconv_t& handle) {
    const bool bmp = pivot_width(handle) == sizeof(ucs2_char_t);
    if (has_flag(handle, OB_ICONV_FROM_UTF8))
        return bmp ? ob_iconv_utf8_to_client_pivot_bmp : ob_iconv_utf8_to_client_pivot_sup;
    return bmp ? ob_iconv_client_to_utf8_pivot_bmp : ob_iconv_client_to_utf8_pivot_sup;
}

// The pointers and counts are references, so the converter moves the caller's own variables past
// what it has done.
qz_int32_t convert(ob_iconv_t& handle, Input input, char*& in, size_t& in_left, char*& out, size_t& out_left) {
    return serialised(handle, [&] {
        ob_conv_state_t& state = *handle.obi_conv_state_p;
        state.cvs_conv_str = input == Input::string;
        const size_t result = converter_of(handle)(&handle, &in, &in_left, &out, &out_left);
        // Cleared after each call, or a later buffer conversion on this handle would treat its
        // cut-off end as a string's.
        state.cvs_conv_str = false;
        return result_for(result == 0 ? 0 : errno);
    });
}

// A string with its NUL, or the room for one.
using String = std::span<char>;

// Cuts `out` down to the result.
qz_int32_t convert_string(ob_iconv_t& handle, String in, bool unchanged, String& out) {
    // All or nothing: a result without its NUL would be no string, so a short buffer gets no part
    // of it.
    if (unchanged) {
        if (out.size() < in.size()) return OB_ICONV_OUTPUT_FULL;
        memmove(out.data(), in.data(), in.size());
        out = out.first(in.size());
        return 0;
    }
    char* from = in.data();
    char* into = out.data();
    size_t in_left = in.size();
    size_t out_left = out.size();
    if (const qz_int32_t rc = convert(handle, Input::string, from, in_left, into, out_left)) return rc;
    out = {out.data(), into};
    // In a code set of wide characters, the last zero byte may have been part of another character.
    return !out.empty() && out.back() == '\0' ? 0 : OB_ICONV_FAILED;
}

// Tries the nominal size first and the maximum only when the output was full. With multipliers of
// 2 and 8, a string of 10 bytes gets 20 bytes, then 80. Unchanged text needs exactly its own size,
// so its first attempt cannot be too small.
qz_int32_t convert_into_new(ob_iconv_t& handle, String in, bool unchanged, Owned<char>& storage, String& out) {
    const auto attempt = [&](size_t multiplier) -> qz_int32_t {
        storage.reset(static_cast<char*>(malloc(in.size() * multiplier)));
        if (!storage) return OB_ICONV_NO_MEMORY;
        // Set anew each time, because `convert_string` cuts `out` down on success. The retry
        // begins again at the start of `in`, whose position was only advanced in a local copy.
        out = {storage.get(), in.size() * multiplier};
        return convert_string(handle, in, unchanged, out);
    };
    const qz_int32_t rc = attempt(unchanged ? 1 : handle.obi_nominal_multiplier);
    const bool worth_retrying = handle.obi_maximum_multiplier > handle.obi_nominal_multiplier;
    return rc == OB_ICONV_OUTPUT_FULL && worth_retrying ? attempt(handle.obi_maximum_multiplier) : rc;
}

// When realloc fails, the old block stays valid and still holds the result, so it is returned at
// its larger size.
char* shrunk(char* block, size_t size) {
    char* smaller = static_cast<char*>(realloc(block, size));
    return smaller ? smaller : block;
}

// `out` is the caller's buffer, or null for a new one. On success it is the result.
qz_int32_t deliver_string(ob_iconv_t& handle, bool try_in_place, String in, String& out) {
    const bool unchanged = passes_through(handle, bytes_at(in.data(), in.size()));
    // The input itself is the result here, and a buffer that the caller supplied stays untouched.
    if (unchanged && try_in_place) {
        out = in;
        return 0;
    }
    Owned<char> storage;
    const qz_int32_t rc =
        out.data() ? convert_string(handle, in, unchanged, out) : convert_into_new(handle, in, unchanged, storage, out);
    if (rc != 0) return rc;
    // The conversion never writes over its own input: the result is made elsewhere and copied back
    // only if it fits. A longer one stays in the caller's buffer or the new block.
    if (try_in_place && out.size() <= in.size()) {
        memmove(in.data(), out.data(), out.size());
        out = in.first(out.size());
    } else if (storage) {
        // Releasing the block hands it to the caller, who has to free it.
        out = {unchanged ? storage.release() : shrunk(storage.release(), out.size()), out.size()};
    }
    return 0;
}

}  // namespace
}  // namespace qz::conversion

using namespace qz;
using namespace qz::conversion;

extern "C" qz_int32_t ob_iconv_str_1(ob_iconv_t* obi_p, qz_uint32_t try_in_place, char* in_str_p, size_t* in_str_size_p,
                                     char** out_str_pp, size_t* out_str_size_p) {
    if (!obi_p || !in_str_p || !in_str_size_p || !out_str_pp || !out_str_size_p) return OB_ICONV_FAILED;
    // A size of 0 asks for measuring: "abc" gives 4, the NUL included. A given size must count the
    // NUL too, as the next check demands.
    const String in{in_str_p, *in_str_size_p != 0 ? *in_str_size_p : strlen(in_str_p) + 1};
    if (in.back() != '\0') return OB_ICONV_FAILED;
    String out = *out_str_pp ? String{*out_str_pp, *out_str_size_p} : String{};
    // On failure the caller's pointer and both sizes keep their values, though a supplied output
    // buffer may have been written to.
    if (const qz_int32_t rc = deliver_string(*obi_p, try_in_place != 0, in, out)) return rc;
    *in_str_size_p = in.size();
    *out_str_pp = out.data();
    *out_str_size_p = out.size();
    return 0;
}

extern "C" qz_int32_t ob_iconv_buf_1(ob_iconv_t* obi_p, char** in_buf_pp, size_t* in_bytes_left_p, char** out_buf_pp,
                                     size_t* out_bytes_left_p) {
    // Without input there is nothing to do, and this succeeds before the other arguments are
    // checked, so they may be null as well.
    if (!in_buf_pp || !*in_buf_pp) return 0;
    if (!obi_p || !in_bytes_left_p || !out_buf_pp || !*out_buf_pp || !out_bytes_left_p) return OB_ICONV_FAILED;
    // Decided afresh for each call from the bytes at hand, so one stream may be copied in one call
    // and converted in the next.
    if (!passes_through(*obi_p, bytes_at(*in_buf_pp, *in_bytes_left_p)))
        return convert(*obi_p, Input::buffer, *in_buf_pp, *in_bytes_left_p, *out_buf_pp, *out_bytes_left_p);
    return result_for(on_buffers(*in_buf_pp, *in_bytes_left_p, *out_buf_pp, *out_bytes_left_p,
                                 [&](Cursor& at) { return copy_through(*obi_p, at); }));
}
