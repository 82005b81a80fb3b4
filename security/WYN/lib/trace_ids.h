// The numbers by which whoever reads a trace file knows the records of message security.
#pragma once

#include "qz.h"

namespace qz::wyn {

// A routine's records: the plain ones are written at API level 1, those with data at level 8.
struct TraceIds {
    // The order matters because most constants below are filled by position, and the compiler
    // cannot notice two swapped numbers. In {18, 22, 20, 26}, entry is 18, or 22 with data, and
    // exit is 20, or 26 with data.
    qz_uint32_t entry, entry_data, exit, exit_data;
};

}  // namespace qz::wyn

namespace qz::wyn::trace_ids {

// These two stand alone because wyn__trace_routine_end writes only an end record, with no entry to
// match.
constexpr qz_uint32_t routine_end = 2;
constexpr qz_uint32_t routine_end_data = 3;

// The numbers of related routines are interleaved: 18 and 19 are the plain entries of this routine
// and the next. One number cannot be worked out from another, so each is written out.
constexpr TraceIds generate_sym_key{18, 22, 20, 26};
constexpr TraceIds generate_sym_key2{19, 23, 21, 27};
constexpr TraceIds generate_asym_keys{28, 30, 29, 32};
// Members that are not named become 0. Here that is entry_data.
constexpr TraceIds init_prng_state{.entry = 33, .exit = 34, .exit_data = 35};
constexpr TraceIds generate_des_key{36, 38, 42, 44};
constexpr TraceIds generate_des_key2{37, 40, 43, 45};
constexpr TraceIds generate_3des_key{46, 48, 52, 54};
constexpr TraceIds generate_3des_key2{47, 50, 53, 55};
constexpr TraceIds generate_aes256_key{56, 58, 62, 64};
constexpr TraceIds generate_aes256_key2{57, 60, 63, 65};
constexpr TraceIds generate_rsa_keys{66, 67, 69, 70};
// Only the plain numbers exist for this routine and the next. Both data numbers are 0.
constexpr TraceIds seed_prng{.entry = 375, .exit = 376};
constexpr TraceIds prandom_generator{.entry = 377, .exit = 378};

constexpr TraceIds load_crypto_module{71, 72, 73, 74};
constexpr TraceIds check_typed_key{75, 76, 77, 78};
constexpr TraceIds get_key_types{79, 80, 82, 83};
constexpr TraceIds marshal_typed_key{334, 335, 337, 338};
constexpr TraceIds unmarshal_typed_key{339, 340, 342, 343};

constexpr TraceIds sign_message{84, 85, 90, 91};
constexpr TraceIds sign_message_v{87, 88, 92, 93};
constexpr TraceIds sign_message2{94, 95, 100, 101};
constexpr TraceIds sign_message2_v{97, 98, 102, 103};
constexpr TraceIds verify_message{104, 105, 110, 111};
// The entry numbers here are 107 and 109, not neighbours as in verify_message.
constexpr TraceIds verify_message_v{107, 109, 112, 113};
constexpr TraceIds sign_des_cbc{114, 115, 117, 118};
constexpr TraceIds verify_des_cbc{119, 120, 122, 123};
// Shared by the routine for one message and the one for a vector, so the number alone does not
// tell which of them ran.
constexpr TraceIds sign_des_md5{129, 130, 132, 133};
constexpr TraceIds verify_des_md5{134, 135, 137, 138};
constexpr TraceIds sign_aes256_md5{139, 140, 142, 143};
constexpr TraceIds verify_aes256_md5{144, 145, 147, 148};
constexpr TraceIds sign_rsa_sha{149, 150, 152, 153};
constexpr TraceIds verify_rsa_sha{154, 155, 157, 158};

constexpr TraceIds generate_md5_digest{124, 125, 127, 128};
constexpr TraceIds generate_sha_digest{159, 160, 162, 163};
// The exits of these four digest calls are numbered apart from their entries: 391 to 398, two for
// each call in turn.
constexpr TraceIds md5_digest{379, 380, 391, 392};
constexpr TraceIds sha_digest{382, 383, 393, 394};
constexpr TraceIds md5_digest2{385, 386, 395, 396};
constexpr TraceIds sha_digest2{388, 389, 397, 398};

constexpr TraceIds encrypt_message{164, 165, 167, 168};
constexpr TraceIds decrypt_message{169, 170, 172, 173};

// One direction of a cipher, from the outside in.
struct CipherLayers {
    // Each layer has four numbers of its own, so a record shows which layer wrote it.
    TraceIds entry_point, cipher_buffer, raw;
};
// The outer braces follow the layers and the inner ones the members of TraceIds. Thus 284 is the
// plain entry of cipher_buffer, and 177 the exit with data of raw.
constexpr CipherLayers aes256_encrypt{{246, 247, 249, 250}, {284, 285, 286, 287}, {174, 175, 176, 177}};
constexpr CipherLayers des_encrypt{{251, 252, 254, 255}, {288, 289, 290, 291}, {178, 179, 180, 181}};
constexpr CipherLayers rsa_encrypt{{260, 261, 263, 264}, {296, 297, 298, 299}, {186, 187, 188, 189}};
constexpr CipherLayers aes256_decrypt{{265, 266, 268, 269}, {300, 301, 302, 303}, {190, 191, 192, 193}};
constexpr CipherLayers des_decrypt{{270, 271, 273, 274}, {304, 305, 306, 307}, {194, 195, 196, 197}};
constexpr CipherLayers rsa_decrypt{{279, 280, 282, 283}, {312, 313, 314, 315}, {202, 203, 204, 205}};

constexpr TraceIds read_typed_key{344, 345, 348, 349};
// A lone number belongs to a single further record, not to an entry and exit pair. trace_detail
// and trace_name take such a number.
constexpr qz_uint32_t read_typed_key_name = 347;
constexpr TraceIds read_typed_keyfile{350, 351, 355, 356};
constexpr qz_uint32_t read_typed_keyfile_name = 353;
constexpr qz_uint32_t read_typed_keyfile_count = 354;
constexpr TraceIds write_typed_key{357, 358, 361, 362};
constexpr qz_uint32_t write_typed_key_name = 360;
constexpr TraceIds delete_typed_key{363, 364, 367, 368};
constexpr qz_uint32_t delete_typed_key_name = 366;
constexpr TraceIds read_host_keys{369, 370, 373, 374};
constexpr qz_uint32_t read_host_keys_name = 372;

}  // namespace qz::wyn::trace_ids
