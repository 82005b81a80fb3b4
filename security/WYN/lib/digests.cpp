// MD5 and SHA-1 over a vector of pieces.

#include "security/WYN/lib/call.h"
#include "security/WYN/lib/pieces.h"
#include "zelkit.h"

using namespace qz;
using namespace qz::wyn;

namespace {

constexpr size_t block_size = ZELK_HASH_BLOCK_SIZE;
constexpr size_t trailer_size = 8;
constexpr uint8_t end_mark = 0x80;

template <std::unsigned_integral T>
void store_le(uint8_t* into, T value) {
    for (size_t i = 0; i < sizeof value; ++i) into[i] = static_cast<uint8_t>(value >> 8 * i);
}

struct Md5 {
    static constexpr size_t state_words = ZELK_MD5_STATE_WORDS;
    static constexpr qz_int32_t size = SEC_C_MD5_DIGEST_LENGTH;
    static constexpr auto start = Zelk_md5Init;
    static constexpr auto compress = md5Internal;
    static constexpr const char* generator = "wyn__generate_md5_digest";
    static constexpr TraceIds generator_ids = trace_ids::generate_md5_digest;

    // As Zelk_md5 writes it: the low 24 bits in one word and the rest in the next, unlike RFC 1321.
    static void write_trailer(uint8_t* into, uint64_t bits) {
        constexpr int low_bits = 24;
        store_le(into, static_cast<uint32_t>(bits % (1 << low_bits)));
        store_le(into + sizeof(uint32_t), static_cast<uint32_t>(bits >> low_bits));
    }

    // The reverse of the order of Zelk_md5. Peers' signatures depend on it.
    static void write_word(uint8_t* into, uint32_t word) { store_le(into, word); }
};

struct Sha {
    static constexpr size_t state_words = ZELK_SHA_STATE_WORDS;
    static constexpr qz_int32_t size = SEC_C_SHA_DIGEST_LENGTH;
    static constexpr auto start = Zelk_shaInit;
    static constexpr auto compress = shaInternal;
    static constexpr const char* generator = "wyn__generate_sha_digest";
    static constexpr TraceIds generator_ids = trace_ids::generate_sha_digest;

    static void write_trailer(uint8_t* into, uint64_t bits) { store_be(into, bits); }
    static void write_word(uint8_t* into, uint32_t word) { store_be(into, word); }
};

template <class Hash>
void digest_pieces(uint32_t* state, Pieces pieces, void* digest) {
    if (!digest) return;
    uint32_t fresh[Hash::state_words];
    if (!state) state = Hash::start(fresh);
    const auto compress = [&](Bytes blocks) {
        Hash::compress(state, blocks.data(), static_cast<int32_t>(blocks.size() / block_size));
    };

    uint32_t& block_count = state[Hash::state_words - 1];
    block_count += static_cast<uint32_t>(total_size(pieces) / block_size);
    uint8_t last[2 * block_size] = {};
    const size_t left = process_whole_blocks<block_size>(pieces, last, compress);

    std::fill(last + left, last + block_size, 0);
    last[left] = end_mark;
    const size_t end = round_up(left + sizeof end_mark + trailer_size, block_size);
    Hash::write_trailer(last + end - trailer_size, (block_count * uint64_t{block_size} + left) * 8);
    compress({last, end});
    wipe(last, block_size);

    for (size_t i = 0; i < Hash::size / sizeof *state; ++i)
        Hash::write_word(static_cast<uint8_t*>(digest) + i * sizeof *state, state[i]);
}

template <class Hash>
Status new_digest(const char* routine, Pieces pieces, sec_buffer_s& digest) {
    if (const Status status = reserve(digest, Hash::size, routine)) return status;
    digest_pieces<Hash>(nullptr, pieces, digest.value);
    return SEC_S_SUCCESS;
}

template <class Hash>
Status generate_digest_v(qz_int32_t count, const sec_buffer_s* in, sec_buffer_s* digest) {
    const auto body = [&] { return new_digest<Hash>(Hash::generator, pieces_of(count, in), *digest); };
    return traced(Hash::generator_ids, body, in, digest);
}

template <class Hash>
Status generate_digest(decltype(Zelk_md5)* one_shot, const sec_buffer_s* in, sec_buffer_s* digest) {
    const auto body = [&] {
        if (const Status status = reserve(*digest, Hash::size, Hash::generator)) return status;
        one_shot(nullptr, in->value, static_cast<uint32_t>(contents(*in).size()), contents(*digest).data());
        return SEC_S_SUCCESS;
    };
    return traced(Hash::generator_ids, body, in, digest);
}

template <class Hash>
Status digest_into_buffer(const TraceIds& ids, const char* call, qz_int32_t count, const sec_buffer_s* message,
                          sec_buffer_s* digest) {
    const auto body = [&] {
        if (count == 0) return SEC_S_SUCCESS;
        if (const Status status = check_vector(call, 1, count, message)) return status;
        if (!digest) return bad_argument(call, 3, digest);
        return new_digest<Hash>(call, pieces_of(count, message), *digest);
    };
    return api_call(ids, body, count, message, digest);
}

template <class Hash>
Status digest_into_array(const TraceIds& ids, const char* call, qz_int32_t count, const sec_buffer_s* message,
                         void* digest, qz_int32_t* length) {
    const auto body = [&] {
        if (count == 0) return SEC_S_SUCCESS;
        if (const Status status = check_vector(call, 1, count, message)) return status;
        if (!length) return bad_argument(call, 4, length);
        if (!digest || *length < Hash::size) return array_too_small(Hash::size, *length);
        digest_pieces<Hash>(nullptr, pieces_of(count, message), digest);
        return SEC_S_SUCCESS;
    };
    return api_call(ids, body, count, message, digest, length);
}

}  // namespace

extern "C" void wyn__md5_v(qz_uint32_t* state, qz_int32_t count, const sec_buffer_desc* in, void* digest) {
    digest_pieces<Md5>(state, pieces_of(count, in), digest);
}

extern "C" void wyn__sha_v(qz_uint32_t* state, qz_int32_t count, const sec_buffer_desc* in, void* digest) {
    digest_pieces<Sha>(state, pieces_of(count, in), digest);
}

extern "C" qz_int32_t wyn__generate_md5_digest_v(qz_int32_t count, const sec_buffer_desc* in, sec_buffer_t digest) {
    return generate_digest_v<Md5>(count, in, digest);
}

extern "C" qz_int32_t wyn__generate_sha_digest_v(qz_int32_t count, const sec_buffer_desc* in, sec_buffer_t digest) {
    return generate_digest_v<Sha>(count, in, digest);
}

extern "C" qz_int32_t wyn__generate_md5_digest(const sec_buffer_desc* in, sec_buffer_t digest) {
    return generate_digest<Md5>(Zelk_md5, in, digest);
}

extern "C" qz_int32_t wyn__generate_sha_digest(const sec_buffer_desc* in, sec_buffer_t digest) {
    return generate_digest<Sha>(Zelk_sha, in, digest);
}

extern "C" qz_int32_t sec_md5_digest(qz_int32_t count, const sec_buffer_desc* message, sec_buffer_t digest) {
    return digest_into_buffer<Md5>(trace_ids::md5_digest, __func__, count, message, digest);
}

extern "C" qz_int32_t sec_sha_digest(qz_int32_t count, const sec_buffer_desc* message, sec_buffer_t digest) {
    return digest_into_buffer<Sha>(trace_ids::sha_digest, __func__, count, message, digest);
}

extern "C" qz_int32_t sec_md5_digest2(qz_int32_t count, const sec_buffer_desc* message, void* digest,
                                      qz_int32_t* length) {
    return digest_into_array<Md5>(trace_ids::md5_digest2, __func__, count, message, digest, length);
}

extern "C" qz_int32_t sec_sha_digest2(qz_int32_t count, const sec_buffer_desc* message, void* digest,
                                      qz_int32_t* length) {
    return digest_into_array<Sha>(trace_ids::sha_digest2, __func__, count, message, digest, length);
}

extern "C" qz_int32_t wyn__gather_in_message(qz_int32_t count, const sec_buffer_desc* in, sec_buffer_t message) {
    const Pieces pieces = pieces_of(count, in);
    const uint64_t size = total_size(pieces);
    message->length = 0;
    if (size == 0) return SEC_S_SUCCESS;
    if (const Status status = reserve(*message, size, __func__)) return status;
    ByteWriter out{contents(*message)};
    for (const sec_buffer_s& piece : pieces) out.bytes(contents(piece));
    return SEC_S_SUCCESS;
}
