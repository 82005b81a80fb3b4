// The node's own host keys: making them, and their two files.

#include <cstdarg>

#include "security/WYN/crypto/rsa_blob.h"
#include "security/hostauth/locked_file.h"
#include "security/hostauth/tokens.h"

using namespace qz;
using namespace qz::zuv;
namespace rsa = qz::wyn::rsa;

namespace {

// Makes RSA host key pairs, wraps them in tokens, and moves tokens to and from key files. A file
// is three words, most significant byte first (magic, type, key length), followed by the key. The
// private key is made first and the public one derived from it; both stay in local owners until
// nothing more can fail, and then pass to the caller. Reading takes the file's lock here, whereas
// recording works on a descriptor that the caller has opened and answers for.
constexpr size_t file_header_size = offsetof(sec_kfdata_s, kf_key);
// Consulted only on reading: a file of a type outside this list is reported like a damaged one,
// even if sec__record_hostid_token wrote it.
constexpr qz_uint32_t types_in_files[] = {
    0x100, 0x200, 0x400, 0x800, 0x1000, SEC_C_HOSTID_RSA512, SEC_C_HOSTID_RSA1024};

// Null for an unknown number.
const char* key_file_path(qz_int32_t which) {
    switch (which) {
        case SEC_C_HOSTKEY_PRIVATE: return "/var/qz/cfg/qz_zuv.qkf";
        case SEC_C_HOSTKEY_PUBLIC: return "/var/qz/cfg/qz_zuv.pkf";
        default: return nullptr;
    }
}

// Expects the descriptor at offset 0, as it stands after opening. A short file, a foreign magic,
// an unlisted type and a length beyond the file's end all give the same message.
Status read_key_file(const LockedFile& file, const char* call, sec_buffer_t* token) {
    const auto damaged = [&] { return fail(SEC_S_CONFIG_ERR, Message::file_inaccessible, file.path(), errno); };
    uint8_t header[file_header_size];
    if (!read_exactly(file.fd(), header)) return damaged();
    ByteReader in{header};
    const sec_kfdata_s found{in.be32(), in.be32(), in.be32()};
    const bool known_type = std::count(std::begin(types_in_files), std::end(types_in_files), found.kf_type) != 0;
    // The length is held against the file before memory is reserved for it, so a damaged length
    // word cannot ask for up to 4 GB.
    if (found.kf_magic != SEC_C_HOSTID_MAGIC || !known_type || !bytes_follow(file.fd(), found.kf_length))
        return damaged();
    Secret key;
    if (const Status status = reserve(key, found.kf_length, call)) return status;
    if (!read_exactly(file.fd(), contents(key))) return damaged();
    return sec__create_hostid_token(key.value, key.length, found.kf_type, token);
}

Status create_private_key(qz_int32_t bits, Secret& blob) {
    constexpr const char* routine = "sec__create_rsa_private_key";
    // Must come before the key is generated: Zelk_rsaKeyGen draws its random bytes through
    // sec__randnum, which returns a bare byte and has no way to report a failure.
    if (const Status status = wyn__init_prng_state()) return status;
    if (const Status status = reserve(blob, rsa::private_blob_size(bits), routine)) return status;
    if (Zelk_rsaKeyGen(bits, ZELK_RSA_PRIVATE, Zelk_RSA_PUB_EXP_3, blob.data(), sec__randnum)) return SEC_S_SUCCESS;
    return internal_failure("Zelk_rsaKeyGen", Zelk_errno, routine);
}

// The library is told neither the size of the private blob nor that of the output. The caller must
// therefore pass a whole private blob of exactly `bits`, since the output is sized from `bits`
// alone.
Status create_public_key(qz_int32_t bits, const uint8_t* private_blob, Secret& blob) {
    constexpr const char* routine = "sec__create_rsa_public_key";
    if (const Status status = reserve(blob, rsa::public_blob_size(bits), routine)) return status;
    if (Zelk_rsaMakePublicKey(private_blob, Zelk_RSA_PUB_EXP_3, blob.data())) return SEC_S_SUCCESS;
    return internal_failure("Zelk_rsaMakePublicKey", Zelk_errno, routine);
}

Status create_key_pair(qz_uint32_t type, Secret& private_blob, Secret& public_blob) {
    if (!is_identifier_type(type)) return internal_routine("sec__create_localhost_hostids").bad_argument(1, type);
    const int bits = rsa::bits_of_type(key_type_of(type));
    // An identifier type may still have no RSA size, which shows as 0 bits. The "(2)" in the
    // routine's name tells this refusal from the one above.
    if (bits == 0) return internal_routine("sec__create_localhost_hostids(2)").bad_argument(1, type);
    if (const Status status = create_private_key(bits, private_blob)) return status;
    return create_public_key(bits, private_blob.data(), public_blob);
}

// The length is read first, because release() gives the blob up. From then on the caller owns the
// bytes.
void hand_out(Secret& blob, unsigned char*& bytes, qz_int32_t& length) {
    length = blob.length;
    bytes = static_cast<unsigned char*>(blob.release().value);
}

}  // namespace

extern "C" unsigned char sec__randnum() { return wyn__random_byte(); }

extern "C" qz_int32_t sec__create_rsa_private_key(qz_int32_t bits, unsigned char** prv_key, qz_int32_t* prv_length) {
    const Routine routine = internal_routine(__func__);
    if (bits <= 0) return routine.bad_argument(1, bits);
    if (!is_vacant(prv_key)) return routine.bad_argument(2, prv_key);
    if (!prv_length) return routine.bad_argument(3, prv_length);
    Secret blob;
    if (const Status status = create_private_key(bits, blob)) return status;
    hand_out(blob, *prv_key, *prv_length);
    return SEC_S_SUCCESS;
}

extern "C" qz_int32_t sec__create_rsa_public_key(qz_int32_t bits, const unsigned char* prv_key, qz_int32_t prv_length,
                                                 unsigned char** pub_key, qz_int32_t* pub_length) {
    const Routine routine = internal_routine(__func__);
    if (bits < 0) return routine.bad_argument(1, bits);
    if (!prv_key) return routine.bad_argument(2, prv_key);
    // The size and the completeness of the key are read from the blob's own header, so that much
    // must be there first.
    if (prv_length < ZELK_BLOB_HEADER_SIZE) return routine.bad_argument(3, prv_length);
    if (!is_vacant(pub_key)) return routine.bad_argument(4, pub_key);
    if (!pub_length) return routine.bad_argument(5, pub_length);
    const rsa::Layout layout = rsa::layout_of(bytes_at(prv_key, prv_length));
    // A blob of 1024 bits passed with `bits` 512 would get an output buffer sized for the smaller
    // key, so a mismatch is refused before anything is made.
    if (layout.bits != bits) return routine.bad_argument(1, bits);
    if (!layout.complete) return routine.bad_argument(3, prv_length);
    Secret blob;
    if (const Status status = create_public_key(bits, prv_key, blob)) return status;
    hand_out(blob, *pub_key, *pub_length);
    return SEC_S_SUCCESS;
}

// Four places follow `type`: the private key's bytes and length, then the public key's. Both keys
// are made before the first place is touched, so a failure leaves them all as they were.
extern "C" qz_int32_t sec__create_localhost_hostids(qz_uint32_t type, ...) {
    Secret private_blob, public_blob;
    if (const Status status = create_key_pair(type, private_blob, public_blob)) return status;
    va_list places;
    va_start(places, type);
    for (Secret* blob : {&private_blob, &public_blob}) {
        // Taken in a statement of its own, since the order in which a call's arguments are
        // evaluated is not fixed and two va_arg in one call could swap. va_arg cannot check types,
        // so the caller must pass exactly these.
        auto** bytes = va_arg(places, unsigned char**);
        hand_out(*blob, *bytes, *va_arg(places, qz_int32_t*));
    }
    va_end(places);
    return SEC_S_SUCCESS;
}

extern "C" qz_int32_t sec_generate_rsa_localhost_token(qz_uint32_t type, sec_buffer_t* prv_token,
                                                       sec_buffer_t* pub_token) {
    const Routine call = public_call(__func__);
    if (!is_identifier_type(type)) return call.bad_argument(1, type);
    if (!is_vacant(prv_token)) return call.bad_argument(2, prv_token);
    if (!is_vacant(pub_token)) return call.bad_argument(3, pub_token);
    Secret prv, pub;
    if (const Status status = create_key_pair(type, prv, pub)) return status;
    // Holds the private token until the public one exists. If the second creation fails,
    // `prv_token` is still untouched and the caller has nothing to release there.
    OwnedToken first;
    if (const Status status = sec__create_hostid_token(prv.value, prv.length, type, &first.token)) return status;
    if (const Status status = sec__create_hostid_token(pub.value, pub.length, type, pub_token)) return status;
    *prv_token = first.release();
    return SEC_S_SUCCESS;
}

extern "C" qz_int32_t sec__get_keyfile_name(qz_int32_t which, char** filename) {
    const Routine routine = internal_routine(__func__);
    if (!key_file_path(which)) return routine.bad_argument(1, which);
    if (!is_vacant(filename)) return routine.bad_argument(2, filename);
    return hand_out_path(key_file_path(which), routine.name, *filename);
}

extern "C" qz_int32_t sec__record_hostid_token(const sec_buffer_desc* token, const char* filename, int fd) {
    const Routine routine = internal_routine(__func__);
    if (!is_token(token)) return routine.bad_argument(1, token);
    if (!has_text(filename)) return routine.bad_argument(2, filename);
    if (fd < 0) return routine.bad_argument(3, fd);
    const TokenFields fields = fields_of(*token);
    uint8_t header[file_header_size];
    ByteWriter out{header};
    out.be32(fields.magic);
    out.be32(fields.type);
    // Counts the key alone, without the three words before it: a key of 64 bytes is recorded as 00
    // 00 00 40.
    out.be32(static_cast<uint32_t>(fields.key.size()));
    if (const Status status = seek(fd, 0, SEEK_SET, routine.name)) return status;
    if (const Status status = write_bytes(filename, fd, header, routine.name)) return status;
    if (const Status status = write_bytes(filename, fd, fields.key, routine.name)) return status;
    // Success means that header and key are both on disk. An interruption before this can leave a
    // file that holds only part of them.
    return flush(fd, routine.name);
}

extern "C" qz_int32_t sec_get_localhost_token(qz_int32_t which, sec_buffer_t* token) {
    const Routine call = public_call(__func__);
    if (!key_file_path(which)) return call.bad_argument(1, which);
    if (!is_vacant(token)) return call.bad_argument(2, token);
    LockedFile file{key_file_path(which), call.name};
    if (const Status status = file.open_and_lock(Access::read)) return status;
    return read_key_file(file, call.name, token);
}

extern "C" qz_int32_t sec_print_localhost_token(char** hex, char** method) {
    const Routine call = public_call(__func__);
    if (!is_vacant(hex)) return call.bad_argument(1, hex);
    if (!is_vacant(method)) return call.bad_argument(2, method);
    OwnedToken key;
    // Asks for the public file only, so this call cannot print the private key. The token is
    // needed just for the formatting and stays in a local owner.
    if (const Status status = sec_get_localhost_token(SEC_C_HOSTKEY_PUBLIC, &key.token)) return status;
    return sec_print_host_token(key.token, hex, method);
}
