#include "utils/conversion/passes.h"

#include "common/failure_values.h"

namespace qz::conversion {
namespace {

// No byte of input makes more pivot characters than a byte escape of its own.
constexpr size_t most_pivot_characters_per_byte = 3;

// Settles for less, and so for more passes, when memory is short.
void size_pivot_buffer(ob_conv_state_t& state, size_t one_character_per_byte) {
    for (size_t factor = most_pivot_characters_per_byte; factor > 0; --factor) {
        if (enlarge(state.cvs_interm_buffer_p, state.cvs_interm_buffer_size, factor * one_character_per_byte)) return;
    }
}

struct Pass {
    Cursor reached;  // input and output match here only if the second step did not fail
    int to_pivot_error;
    int from_pivot_error;
    size_t pivot_delivered;
};

Pass run_pass(const Converter& converter, ob_iconv_t& handle, const Cursor& start, size_t pivot_limit) {
    count(handle, converter.passes_counter);
    ob_conv_state_t& state = *handle.obi_conv_state_p;
    const MutableBytes pivot{state.cvs_interm_buffer_p, pivot_limit};

    Cursor first{start.in, pivot};
    state.cvs_conv_eoi = true;
    const int to_pivot_error = converter.to_pivot(handle, first);
    state.cvs_conv_eoi = first.in.empty();

    const size_t pivot_size = pivot.size() - first.out.size();
    const bool is_rerun = pivot_limit < state.cvs_interm_buffer_size;
    Cursor second{pivot.first(pivot_size), start.out};
    const int from_pivot_error = pivot_size == 0 ? 0 : converter.from_pivot(handle, second, is_rerun);
    return {{first.in, second.out}, to_pivot_error, from_pivot_error, pivot_size - second.in.size()};
}

// Converts one pivot buffer's worth of input.
int convert_some(const Converter& converter, ob_iconv_t& handle, Cursor& at) {
    Pass pass = run_pass(converter, handle, at, handle.obi_conv_state_p->cvs_interm_buffer_size);
    const int to_pivot_error = pass.to_pivot_error;

    // Nothing maps a place in the pivot back to the input. So when the second step stops early, the pass is run
    // again with room for just the pivot text that was delivered.
    int from_pivot_error = 0;
    while (pass.from_pivot_error != 0) {
        from_pivot_error = pass.from_pivot_error;
        pass = run_pass(converter, handle, at, pass.pivot_delivered);
    }
    const bool progressed = pass.reached.in.size() < at.in.size();
    at = pass.reached;

    // A full pivot buffer calls for another pass, which may also complete an escape that the buffer's end cut off.
    if (to_pivot_error == E2BIG && (from_pivot_error == 0 || from_pivot_error == EINVAL)) return progressed ? 0 : EBADF;
    return from_pivot_error != 0 ? from_pivot_error : to_pivot_error;
}

int convert(const Converter& converter, ob_iconv_t& handle, Cursor& at) {
    if (converter.from_utf8 != has_flag(handle, OB_ICONV_FROM_UTF8) || converter.pivot_width != pivot_width(handle))
        return EBADF;
    size_pivot_buffer(*handle.obi_conv_state_p, at.in.size() * converter.pivot_width);
    int error = 0;
    while (error == 0 && !at.in.empty()) error = convert_some(converter, handle, at);
    return error == 0 || error == EINVAL || error == E2BIG || error == EILSEQ ? error : EBADF;
}

bool is_empty(char** buffer, const size_t* left) { return !buffer || !*buffer || !left || *left == 0; }

}  // namespace

size_t run_converter(const Converter& converter, ob_iconv_t& handle, char** in, size_t* in_left, char** out,
                     size_t* out_left) {
    count(handle, converter.calls_counter);
    if (is_empty(in, in_left)) {
        errno = 0;
    } else if (is_empty(out, out_left)) {
        errno = E2BIG;
    } else {
        errno = on_buffers(*in, *in_left, *out, *out_left, [&](Cursor& at) { return convert(converter, handle, at); });
    }
    return errno == 0 ? 0 : iconv_failure;
}

}  // namespace qz::conversion
