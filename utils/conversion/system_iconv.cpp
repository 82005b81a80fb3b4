#include "utils/conversion/system_iconv.h"

#include "common/failure_values.h"

namespace qz::conversion {
namespace {

// With a null `in`, writes out what the descriptor holds back.
int run_descriptor(iconv_t descriptor, const uint8_t* in, Cursor& at) {
    char* from = const_cast<char*>(reinterpret_cast<const char*>(in));
    char* into = reinterpret_cast<char*>(at.out.data());
    size_t in_left = at.in.size();
    size_t out_left = at.out.size();
    const int error = iconv(descriptor, &from, &in_left, &into, &out_left) == iconv_failure ? errno : 0;
    at = {at.in.last(in_left), at.out.last(out_left)};
    return error;
}

bool comes_back(ob_iconv_t& handle, const Cursor& start, const Cursor& at) {
    ob_conv_state_t& state = *handle.obi_conv_state_p;
    const Cursor back_start{at.produced_since(start), {state.cvs_rtrip_buffer_p, state.cvs_rtrip_buffer_size}};
    Cursor back = back_start;
    return convert_piece(handle, state.cvs_rtrip_cd, back) == 0 &&
           text_of(back.produced_since(back_start)) == text_of(at.consumed_since(start));
}

// A character that does not convert on its own is escaped like one that does not come back: iconv drops some
// characters without a word, and the locale that measured this one may not be of the client's code set.
int redo_character(ob_iconv_t& handle, const PieceRules& rules, Cursor& at) {
    const size_t size = rules.character_size(at.in);
    if (size == 0) {
        count(handle, OB_CNTR_NDX_C2U_RTRIP_ESC_BYTE);  // pivot text has no such bytes
        return rules.escape(handle, at, 1);
    }
    const Cursor start{at.in.first(size), at.out};
    Cursor alone = start;
    count(handle, rules.counters.characters_forward);
    const int error = convert_piece(handle, handle.obi_conv_state_p->cvs_client_cd, alone);
    if (error == E2BIG) return E2BIG;
    if (error == 0) {
        count(handle, rules.counters.characters_back);
        if (comes_back(handle, start, alone)) {
            at.advance(size, alone.produced_since(start).size());
            return 0;
        }
    }
    count(handle, rules.counters.escapes);
    return rules.escape(handle, at, size);
}

}  // namespace

int call_iconv(iconv_t descriptor, Cursor& at) {
    return at.in.empty() ? 0 : run_descriptor(descriptor, at.in.data(), at);
}

bool end_piece(const ob_iconv_t& handle, iconv_t descriptor, Cursor& at) {
    // The code sets in the tables have neither shift states nor letters that wait for a combining mark.
    if (handle.obi_conv_state_p->cvs_codeset_index != unlisted_codeset) return true;
    if (run_descriptor(descriptor, nullptr, at) == 0) return true;
    iconv(descriptor, nullptr, nullptr, nullptr, nullptr);
    return false;
}

int check_round_trip(ob_iconv_t& handle, const PieceRules& rules, const Cursor& start, Cursor& at) {
    count(handle, rules.counters.checks);
    const size_t piece_size = at.consumed_since(start).size();
    if (piece_size == 0) return 0;

    ob_conv_state_t& state = *handle.obi_conv_state_p;
    enlarge(state.cvs_rtrip_buffer_p, state.cvs_rtrip_buffer_size, piece_size);
    count(handle, rules.counters.pieces_back);
    if (comes_back(handle, start, at)) {
        count(handle, rules.counters.pieces_standing);
        return 0;
    }

    at = start;
    return on_first(piece_size, at, [&](Cursor& piece) {
        int error = 0;
        while (error == 0 && !piece.in.empty()) {
            count(handle, rules.counters.characters);
            error = redo_character(handle, rules, piece);
        }
        return error;
    });
}

}  // namespace qz::conversion
