// The system's iconv, between the client code set and the pivot, and the check that it has lost nothing.
#pragma once

#include <algorithm>

#include "utils/conversion/cursor.h"
#include "utils/conversion/handle.h"

namespace qz::conversion {

int call_iconv(iconv_t descriptor, Cursor& at);

// Ends a piece of text: writes out what the descriptor holds back, so that nothing of one text turns up in the next.
// When that does not fit it is dropped, and the result is false.
[[nodiscard]] bool end_piece(const ob_iconv_t& handle, iconv_t descriptor, Cursor& at);

// Converts a piece of text on its own.
inline int convert_piece(const ob_iconv_t& handle, iconv_t descriptor, Cursor& at) {
    const int error = call_iconv(descriptor, at);
    return end_piece(handle, descriptor, at) ? error : E2BIG;
}

// Offers the input to a step in growing windows, until it stops. iconv works far ahead of a character that it will
// then refuse; given all the input each time, it would repeat that work for every escape.
template <class Step>
int in_growing_windows(Cursor& at, Step step) {
    constexpr size_t first_window = 16 * sizeof(ucs4_char_t);
    constexpr size_t growth = 4;
    for (size_t window = first_window;; window *= growth) {
        if (window >= at.in.size()) return step(at);
        const int error = on_first(window, at, step);
        if (error != 0 && error != EINVAL) return error;
    }
}

// Converts with convert_window(descriptor, cursor) as far as that gets, and ends the piece there. Input that the
// descriptor has taken in but has no room to write out is given back, by converting less.
template <class ConvertWindow>
int convert_longest_piece(const ob_iconv_t& handle, Cursor& at, ConvertWindow convert_window) {
    const iconv_t descriptor = handle.obi_conv_state_p->cvs_client_cd;
    const auto convert = [&](Cursor& piece) {
        return in_growing_windows(piece, [&](Cursor& window) { return convert_window(descriptor, window); });
    };
    const Cursor start = at;
    int stop = convert(at);
    while (!end_piece(handle, descriptor, at)) {
        const size_t too_much = at.consumed_since(start).size();
        at = start;
        if (too_much == 0) return E2BIG;
        on_first(too_much - 1, at, convert);
        stop = E2BIG;
    }
    return stop;
}

// What differs between the two directions.
struct PieceRules {
    struct {
        ob_cntr_ndx_t pieces, pieces_forward;
        ob_cntr_ndx_t checks, pieces_back, pieces_standing, characters, characters_forward, characters_back, escapes;
    } counters;
    // Gets past the input at which iconv refuses to go on: as a rule by escaping it. But a UTF-8 client's surrogates
    // are kept, as in text that passes through; or else their fate would depend on what shares their buffer.
    int (*take_refused)(ob_iconv_t& handle, Cursor& at);
    // The size of the character that begins the input, or 0 when none does.
    size_t (*character_size)(Bytes input);
    // Writes the next `size` bytes of input as an escape.
    int (*escape)(ob_iconv_t& handle, Cursor& at, size_t size);
};

// Converts back what was converted since `start`. Unless that gives the same input again, redoes it character by
// character and escapes those that do not come back.
int check_round_trip(ob_iconv_t& handle, const PieceRules& rules, const Cursor& start, Cursor& at);

// Converts the longest piece, checks the result, and takes what iconv refused. Any other reason for stopping is
// returned.
template <class ConvertWindow>
int convert_checked_piece(ob_iconv_t& handle, const PieceRules& rules, Cursor& at, ConvertWindow convert_window) {
    count(handle, rules.counters.pieces);
    count(handle, rules.counters.pieces_forward);
    const Cursor start = at;
    const int stop = convert_longest_piece(handle, at, convert_window);
    if (const int error = check_round_trip(handle, rules, start, at)) return error;
    if (stop != EILSEQ) return stop;
    // A converter that has stepped over what it refused leaves nothing here; the check has escaped it.
    return at.in.empty() ? 0 : rules.take_refused(handle, at);
}

}  // namespace qz::conversion
