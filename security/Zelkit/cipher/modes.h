// ECB and CBC around any block function.
#pragma once

#include <array>
#include <cstdint>

#include "common/bytes.h"
#include "security/Zelkit/results.h"
#include "security/Zelkit/unrolled.h"

namespace qz::zelk {

template <size_t Words>
using Block = std::array<uint32_t, Words>;

template <size_t Words>
Block<Words> load_block(const uint8_t* from) {
    Block<Words> block;
    unrolled<Words>([&](auto i) { block[i] = load_be<uint32_t>(from + i * sizeof(uint32_t)); });
    return block;
}

template <size_t Words>
void store_block(uint8_t* into, const Block<Words>& block) {
    unrolled<Words>([&](auto i) { store_be(into + i * sizeof(uint32_t), block[i]); });
}

template <size_t Words>
Block<Words> exclusive_or(Block<Words> block, const uint32_t* words) {
    unrolled<Words>([&](auto i) { block[i] ^= words[i]; });
    return block;
}

// The arguments of a processing call.
struct Transfer {
    Transfer(void* iv_or_null, const void* input, void* output_or_null, uint32_t size)
        : iv{static_cast<uint8_t*>(iv_or_null)},
          from{bytes_at(input, size)},
          to{static_cast<uint8_t*>(output_or_null)} {}

    uint8_t* iv;
    Bytes from;
    uint8_t* to;
};

// Runs step(block, chain) over the input. ECB is CBC whose chaining value stays zero.
template <size_t Words, class Step>
[[gnu::flatten]] void for_each_block(const Transfer transfer, Step step) {
    constexpr size_t block_size = sizeof(Block<Words>);
    if (transfer.from.size() % block_size != 0) return fail<void>(ZELK_ERR_BAD_ARGUMENT);
    Block<Words> chain = transfer.iv ? load_block<Words>(transfer.iv) : Block<Words>{};
    for (size_t offset = 0; offset < transfer.from.size(); offset += block_size) {
        const Block<Words> output = step(load_block<Words>(&transfer.from[offset]), chain);
        if (transfer.to) store_block(transfer.to + offset, output);
        if (!transfer.iv) chain = {};
    }
    if (transfer.iv) store_block(transfer.iv, chain);
}

template <size_t Words, class Encrypt>
void encrypt_blocks(const Transfer& transfer, Encrypt encrypt) {
    for_each_block<Words>(transfer, [=](const Block<Words>& plain, Block<Words>& chain) {
        return chain = encrypt(exclusive_or(plain, chain.data()));
    });
}

template <size_t Words, class Decrypt>
void decrypt_blocks(const Transfer& transfer, Decrypt decrypt) {
    for_each_block<Words>(transfer, [=](const Block<Words>& cipher, Block<Words>& chain) {
        const Block<Words> plain = exclusive_or(decrypt(cipher), chain.data());
        chain = cipher;
        return plain;
    });
}

}  // namespace qz::zelk
