// The mechanism list: a type byte, a version byte and 32-bit codes.
#pragma once

#include "security/MAL/lib/core/buffer.h"

namespace qz::sec {

// The codes of a list, which stays its owner's.
struct MechanismCodes {
    size_t size() const { return bytes.size() / sizeof(qz_uint32_t); }
    bool empty() const { return bytes.empty(); }
    qz_uint32_t operator[](size_t index) const { return load_be<qz_uint32_t>(&bytes[index * sizeof(qz_uint32_t)]); }
    bool contains(qz_uint32_t code) const;

    Bytes bytes;
};

Code read_mechanism_list(const sec_buffer_s& list, MechanismCodes& codes);

// A list in the making. It remembers its first failure.
class MechanismList {
public:
    explicit MechanismList(const char* routine);

    Code result() const { return builder_.result(); }
    MechanismCodes codes() const;

    void add(qz_uint32_t code) { builder_.grow(sizeof code).be32(code); }
    void add_once(qz_uint32_t code) {
        if (!codes().contains(code)) add(code);
    }

    // Hands the list out with the number of its codes; nothing after a failure.
    Code finish(sec_buffer_s& list, qz_uint32_t& count);

private:
    BufferBuilder builder_;
};

}  // namespace qz::sec
