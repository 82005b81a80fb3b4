// Known answers for every key type, worked out apart from the library.
#pragma once

#include <string>

#include "qz_wyn.h"

namespace qz::test {

// The sample has 24 bytes: three whole DES blocks of 8, but only one and a half AES blocks of 16.
// Another text would need every signature and cipher text below worked out again.
inline const std::string sample = "Now is the time for all ";

inline const std::string rsa512_n =
    "da16789a925cb21e6a712bb3e8bd43b36996b19a8b0f2e3ca312da63ed29f1ea"
    "5ee676c0895c0e9d9a88608ce277e4502bc88318c8143126010b902f14a1eb69";
// It starts near two thirds of the modulus (91 against da), which fits the public exponent 3 in
// the key below.
inline const std::string rsa512_d =
    "916450670c3dcc1446f61d229b28d7ccf10f2111b20a1ed31761e6ed48c6a145"
    "aee11a29a714e8c4a590e091dc93df7be56030104ec16938e1bff41683b1558b";
inline const std::string rsa512_signature =
    "0bc7fc7c111958819dcabd57991f6e044e452b26f36a45dd39c014ef0627be42"
    "248da577528472185f3fbd85a44c0c902fc65b44639c6d2a02096b434de093ea";
// The sample fits in one RSA block, and the result is as long as the modulus, 64 bytes.
inline const std::string rsa512_block =
    "b1e43b2f30c4ab598278170b118b80055a08d4cf81828bb518957a6bedd1711d"
    "d150edc96d10c1494b9b2c376e6448527d5507556388daa2653808ee95b6560e";
inline const std::string rsa1024_n =
    "ca9a3a340d5a8ebe09eb98f777b01d22c38b332488aa22c382eddbca0dcc0c28"
    "0e4845d98905e342bd0384b398202e7661d2cff7caaf79a544a824be84f1d6b9"
    "7ab1fb9611853f39d5a1657e3f3e89692936babb8c01e10851cba9cc0822a208"
    "c726fb1b7f550451a12308f1badfac9f2b861bf69f76028585eb9a2cd9f63391";
inline const std::string rsa1024_d =
    "87117c22b391b47eb147bb4fa520136c825cccc305c6c1d7ac9e9286b3dd5d70"
    "098583e65b59422c7e025877bac01ef9968c8aa531ca5118d870187f034be47a"
    "77208d7d2fdd200d24ed6d92f19d3767ea7d6b2a060cf55f18ebe05cd544417f"
    "ab5f3cb7b828a9b55d335cf492b8d5ff121f908a729235b618a6c2a914cd52ab";
inline const std::string rsa1024_signature =
    "1fa91c5edbfcc727b0c538becdc0f24f005f0dcbcfca54b08a0f6a732f22d1af"
    "3ed11208d49f3fb62761ebdf8bba525f3b30742af49f92e5be820c31e0b17f48"
    "9d22a495fad64a99c4ae53cb0c6da51837ed907373bbbf264c4f5cba710c0534"
    "ab5c25f458646330d3efd012f78ffb4c5471e635a1e4cf064e1d7f0a3c17bdc9";
inline const std::string rsa1024_block =
    "512bfac1ad18323b237d694206721ba00013b428e05ef197dab07c6278e88ad4"
    "ebc219f5507f69eaac266f229e4320089f5013c231332ab8ea48357c41fa26df"
    "362051846d2f0b3bc6c18d35e549674cc24b8f5a71c189f6e0d685fa8127afcb"
    "02ed007a4a25c9e266d03a3efa584d05b8b8f52308501825aae05db5eba0488a";

// All in hexadecimal. The public key of a symmetric type is its one key.
struct KnownAnswer {
    // The initialisers below fill these fields by position, and four of them are strings, so two
    // in the wrong order would still compile.
    qz_uint32_t type;
    std::string private_key, public_key;
    std::string signature;  // of the sample, with the private key
    std::string blocks;     // the sample, enciphered with the public key
};

// Puts the one key in both key fields, so that a loop over the answers need not ask whether a type
// is symmetric.
inline KnownAnswer symmetric(qz_uint32_t type, const char* key, const char* signature, const char* blocks) {
    return {type, key, key, signature, blocks};
}

// The signature is the last 8 bytes of the cipher text, a block that CBC chaining makes depend on
// the whole sample.
inline const KnownAnswer des_cbc = symmetric(SEC_C_KEYTYPE_DES_CBC, "0123456789abcdef", "f105777dd5517dab",
                                             "96c3d4a6dc1c0117769708e9c61d2858f105777dd5517dab");
// Key and cipher text are those of the type above; only the signature differs, with 16 bytes
// instead of 8.
inline const KnownAnswer des_md5 =
    symmetric(SEC_C_KEYTYPE_DES_MD5, "0123456789abcdef", "d4f10c93ad49a4969e9efe7b428e8c40",
              "96c3d4a6dc1c0117769708e9c61d2858f105777dd5517dab");
// Three different 8-byte keys in a row: if two neighbours were equal, triple DES would shrink to
// single DES.
inline const KnownAnswer des3_md5 =
    symmetric(SEC_C_KEYTYPE_3DES_MD5, "0123456789abcdef23456789abcdef01456789abcdef0123",
              "5407bc5a40d8015ed444d24407bac629", "81ffbcbe6280ae10e6f50055c83bc54ae24270d28d149713");
// The sample is padded to two 16-byte blocks, so the cipher text has 32 bytes.
inline const KnownAnswer aes256_md5 =
    symmetric(SEC_C_KEYTYPE_AES256_MD5, "000102030405060708090a0b0c0d0e0f101112131415161718191a1b1c1d1e1f",
              "b31c538ed58d2488dd5c778e7527a18a", "f1de9bb5d10e2759b632a3ed1f4a4e8373d0235d66ad152b6b61ddc2d70de218");
// 0200 is 512 in hexadecimal, the size of the modulus in bits; 0400 below is 1024. The strings
// joined here must stay defined above, or they would still be empty when this is initialised.
inline const KnownAnswer rsa512{SEC_C_KEYTYPE_RSA512_SHA, "110200" + rsa512_n + rsa512_d, "120200" + rsa512_n + "0103",
                                rsa512_signature, rsa512_block};
inline const KnownAnswer rsa1024{SEC_C_KEYTYPE_RSA1024_SHA, "110400" + rsa1024_n + rsa1024_d,
                                 "120400" + rsa1024_n + "0103", rsa1024_signature, rsa1024_block};

// These are copies, so the array must stay below the answers it lists.
inline const KnownAnswer known_answers[] = {des_cbc, des_md5, des3_md5, aes256_md5, rsa512, rsa1024};

}  // namespace qz::test
