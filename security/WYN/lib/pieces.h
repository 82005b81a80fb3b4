// A message that is given as a vector of pieces.
#pragma once

#include <span>

#include "security/WYN/lib/errors.h"

namespace qz::wyn {

using Pieces = std::span<const sec_buffer_s>;

inline Pieces pieces_of(qz_int32_t count, const sec_buffer_s* vector) {
    return {vector, static_cast<size_t>(std::max(count, 0))};
}

inline uint64_t total_size(Pieces pieces) {
    uint64_t total = 0;
    for (const sec_buffer_s& piece : pieces) total += contents(piece).size();
    return total;
}

// Checks a call's count and the vector that follows it.
inline Status check_vector(const char* call, int count_position, qz_int32_t count, const sec_buffer_s* vector) {
    if (count < 0) return bad_argument(call, count_position, count);
    const auto sound = [](const sec_buffer_s& piece) { return piece.length == 0 || has_bytes(&piece); };
    if (!vector || !std::all_of(vector, vector + count, sound)) return bad_argument(call, count_position + 1, vector);
    return SEC_S_SUCCESS;
}

// Hands the joined pieces to process(Bytes) in whole blocks, copying only a block that straddles pieces.
// Returns the number of bytes left over, which are then at the start of `pending`.
template <size_t BlockSize, class Process>
size_t process_whole_blocks(Pieces pieces, uint8_t* pending, Process process) {
    size_t held = 0;
    for (const sec_buffer_s& piece : pieces) {
        ByteReader in{contents(piece)};
        const auto hold = [&] {
            const Bytes part = in.take(std::min(in.remaining(), BlockSize - held));
            std::copy(part.begin(), part.end(), pending + held);
            held += part.size();
        };
        if (held > 0) {
            hold();
            if (held < BlockSize) continue;
            process(Bytes{pending, std::exchange(held, 0)});
        }
        if (in.remaining() >= BlockSize) process(in.take(in.remaining() / BlockSize * BlockSize));
        hold();
    }
    return held;
}

}  // namespace qz::wyn
