// What MD5 and SHA-1 share: the state, the block count and the padding.
// A Hash names its `initial` state, its `start` and `compress` calls and its `trailer`.
#pragma once

#include <algorithm>
#include <cstdint>
#include <cstdlib>

#include "common/bytes.h"
#include "common/secret.h"
#include "zelkit.h"

namespace qz::zelk {

// The last word of a state counts the blocks fed so far, so the six words of SHA-1 leave five that
// chain and go into the digest.
template <class Hash>
constexpr size_t chaining_words = std::size(Hash::initial) - 1;

// Without a state this takes memory from malloc, which the caller must free; null comes back when
// that fails.
template <class Hash>
uint32_t* start_digest(uint32_t* state) {
    if (!state) state = static_cast<uint32_t*>(malloc(sizeof Hash::initial));
    if (state) std::copy(std::begin(Hash::initial), std::end(Hash::initial), state);
    return state;
}

template <class Hash>
void finish_digest(uint32_t* state, Bytes tail, uint8_t* digest) {
    constexpr uint8_t end_of_message = 0x80;
    const uint64_t blocks_fed = state[chaining_words<Hash>];
    const uint64_t trailer = Hash::trailer(8 * (blocks_fed * ZELK_HASH_BLOCK_SIZE + tail.size()));
    // A tail of 55 bytes with the marker and the eight-byte trailer fills one block exactly; 56
    // bytes make 65 and need a second block.
    const size_t size = round_up(tail.size() + sizeof end_of_message + sizeof trailer, ZELK_HASH_BLOCK_SIZE);

    uint8_t padded[2 * ZELK_HASH_BLOCK_SIZE] = {};
    const Wipe wiped{padded};
    *std::copy(tail.begin(), tail.end(), padded) = end_of_message;
    store_be(padded + size - sizeof trailer, trailer);
    Hash::compress(state, padded, static_cast<uint32_t>(size / ZELK_HASH_BLOCK_SIZE));

    for (size_t i = 0; i < chaining_words<Hash>; ++i) store_be(digest + i * sizeof *state, state[i]);
}

// Without a digest the bytes after the last whole block are dropped, so calls before the final one
// must pass multiples of the block size. Finishing changes the state, which then needs a fresh
// start.
template <class Hash>
void feed_digest(uint32_t* state, Bytes data, uint8_t* digest) {
    uint32_t own_state[std::size(Hash::initial)];
    const Wipe wiped{own_state};
    if (!state) state = Hash::start(own_state);

    const auto blocks = static_cast<uint32_t>(data.size() / ZELK_HASH_BLOCK_SIZE);
    state[chaining_words<Hash>] += blocks;
    if (blocks > 0) Hash::compress(state, data.data(), blocks);
    if (digest) finish_digest<Hash>(state, data.last(data.size() % ZELK_HASH_BLOCK_SIZE), digest);
}

}  // namespace qz::zelk
