#include "security/WYN/crypto/rsa_blob.h"

namespace qz::wyn::rsa {
namespace {

constexpr uint8_t first_marker = 0x00;
constexpr uint8_t last_marker = 0xff;

bool has_first_byte(Bytes number) { return !number.empty() && number.front() != 0; }

}  // namespace

Layout layout_of(Bytes blob) {
    ByteReader in{blob};
    const uint8_t type = in.u8();
    const int bits = in.be16();
    const size_t size = ZELK_MODULUS_SIZE(bits);
    bool full_sized = true;
    if (type == ZELK_RSA_PRIVATE) {
        full_sized = has_first_byte(in.take(size));
        in.skip(size);
    } else if (type == ZELK_RSA_PUBLIC) {
        full_sized = has_first_byte(in.take(size));
        in.skip(in.u8());
    } else if (type == ZELK_RSA_PRIVATE_CRT) {
        const size_t prime_size = (size + 1) / 2;
        const Bytes p = in.take(prime_size);
        const Bytes q = in.take(prime_size);
        full_sized = has_first_byte(p) && has_first_byte(q);
        in.seek(ZELK_RSA_PRIVATE_CRT_SIZE(bits));
    }
    return {bits, in.ok(), full_sized};
}

size_t modulus_size(const sec_key_s& key) {
    const Layout layout = layout_of(key_bytes(key));
    const bool sound = layout.complete && layout.full_sized && layout.bits == bits_of_type(key.type);
    return sound ? ZELK_MODULUS_SIZE(layout.bits) : 0;
}

void lay_out_block(Bytes chunk, MutableBytes block) {
    ByteWriter out{block};
    out.u8(first_marker);
    out.bytes(chunk);
    out.zeros(out.remaining() - sizeof last_marker);
    out.u8(last_marker);
}

}  // namespace qz::wyn::rsa
