// A resource identifier as two 64-bit numbers.
#pragma once

#include "qz_ob.h"

namespace qz::resources {

constexpr int word_bits = 32;

constexpr qz_uint64_t join(qz_uint32_t upper, qz_uint32_t lower) { return qz_uint64_t{upper} << word_bits | lower; }
constexpr qz_uint32_t upper_word(qz_uint64_t half) { return static_cast<qz_uint32_t>(half >> word_bits); }
constexpr qz_uint32_t lower_word(qz_uint64_t half) { return static_cast<qz_uint32_t>(half); }

constexpr qz_uint64_t node_half(const qz_resource_id_t& id) { return join(id.id1, id.id2); }
constexpr qz_uint64_t time_half(const qz_resource_id_t& id) { return join(id.id3, id.id4); }

constexpr qz_resource_id_t from_halves(qz_uint64_t node, qz_uint64_t time) {
    return {upper_word(node), lower_word(node), upper_word(time), lower_word(time)};
}

}  // namespace qz::resources
