/*
 * Checks RSA and Diffie-Hellman on key blobs, which begin with a type byte and a size in bits of
 * two bytes, highest first. The helpers build blobs from seeded random bytes, and the tests cut
 * fields out of them and recompute the results with big numbers. A number worked by hand, small
 * groups and fixed keys pin down the format, while the refusal tests also check that the output
 * stays as it was.
 */
#include "tests/crypto/numbers.h"

namespace qz::test {
namespace {

Number field(const std::string& blob, size_t offset, size_t size) { return to_hex(blob.substr(offset, size)); }

// Every call starts from the same random bytes, so both types of blob hold the same key.
std::string private_key(int bits, int type, const unsigned char* exponent = Zelk_RSA_PUB_EXP_3) {
    // The mask removes the 0x80 flag and the quality in the higher bits, which belong to the
    // request and not to the type stored in the blob.
    const bool crt = (type & 0x7f) == ZELK_RSA_PRIVATE_CRT;
    std::string key(crt ? ZELK_RSA_PRIVATE_CRT_SIZE(bits) : ZELK_RSA_PRIVATE_SIZE(bits), 0);
    // Seeding here, by size alone, is what lets a test ask for the plain and the CRT form of one
    // key in separate calls.
    generator.seed(bits);
    EXPECT_EQ(count_allocations([&] { Zelk_rsaKeyGen(bits, type, exponent, raw(key), random_byte); }), 0U);
    return key;
}

std::string public_key(const std::string& key, const unsigned char* exponent) {
    // The size comes from the key's own header, and the first byte of the exponent is its length.
    std::string blob(ZELK_RSA_PUBLIC_SIZE(raw(key)[1] << 8 | raw(key)[2], exponent[0]), 0);
    EXPECT_EQ(Zelk_rsaMakePublicKey(raw(key), exponent, raw(blob)), raw(blob));
    return blob;
}

// Zelk_rsa overwrites the message with its result, so the string is taken by value and the
// caller's copy survives.
std::string rsa(const std::string& key, std::string message) {
    EXPECT_EQ(Zelk_rsa(raw(key), raw(message)), std::ssize(message));
    return message;
}

// The plain blob holds n = 0ca1 (3233) and d = 0ac1 (2753). The CRT blob holds p, q, d mod 60 =
// 53, d mod 52 = 49 and the inverse of q modulo p, which is 38 since 53 * 38 = 61 * 33 + 1.
TEST(Rsa, WorksAnExampleByHand) {
    // p = 61, q = 53, e = 17, d = 2753: 65 becomes 2790.
    const std::string plain = from_hex("11 000c 0ca1 0ac1"), crt = from_hex("10 000c 3d 35 35 31 26");
    const unsigned char exponent[] = {1, 17};
    for (const std::string& key : {plain, crt}) {
        EXPECT_EQ(to_hex(public_key(key, exponent)), "12000c0ca10111");
        EXPECT_EQ(to_hex(rsa(key, from_hex("0ae6"))), "0041");
    }
    EXPECT_EQ(to_hex(rsa(from_hex("12 000c 0ca1 01 11"), from_hex("0041"))), "0ae6");
    // The product of p and q is padded to the size in the header: 0ca1 fills four bytes in a key
    // of 32 bits.
    EXPECT_EQ(to_hex(public_key(from_hex("10 0020 003d 0035 0035 0031 0026"), exponent)), "12002000000ca10111");
}

TEST(Rsa, GeneratesMatchingKeysOfEverySize) {
    for (const int bits : {28, 64, 130, 512, 1024}) {
        // The unary plus turns the arrays into pointers, so that both fit one list even if their
        // lengths differ.
        for (const unsigned char* exponent : {+Zelk_RSA_PUB_EXP_3, +Zelk_RSA_PUB_EXP_FERMAT4}) {
            SCOPED_TRACE(bits);
            const std::string plain = private_key(bits, 0x11, exponent), crt = private_key(bits, 0x10, exponent);
            // Sizes round up to whole bytes, for the modulus and for its halves: 130 bits take 17
            // bytes, and each prime 9.
            const size_t size = (bits + 7) / 8, half = (bits + 15) / 16;
            const Number n = field(plain, 3, size), p = field(crt, 3, half), q = field(crt, 3 + half, half);
            EXPECT_EQ(bn_bitLength(n), bits);
            EXPECT_EQ((p * q).hex(), n.hex());

            // The way there and back works modulo n, so it returns the message only if that is
            // below n.
            const std::string open = public_key(plain, exponent), message = counting(size);
            EXPECT_EQ(public_key(crt, exponent), open);
            const std::string encrypted = rsa(open, message);
            EXPECT_NE(encrypted, message);
            EXPECT_EQ(rsa(plain, encrypted), message);
            EXPECT_EQ(rsa(crt, encrypted), message);
        }
    }
}

TEST(Rsa, QualityChoosesThePrimeTest) {
    const auto bytes_used = [](int bits, int quality) {
        bytes_drawn = 0;
        // The 0x80 bit and the quality must not show in the blob, whose type is plain 0x11.
        EXPECT_EQ(private_key(bits, 0x91 | ZELK_RSA_TEST_QUALITY(quality))[0], 0x11);
        return bytes_drawn;
    };
    // Quality 0 picks a default by size: the same as 80 at 510 bits, but the same as 12 at 512
    // bits. The number of random bytes drawn shows which test ran.
    EXPECT_EQ(bytes_used(510, 0), bytes_used(510, 80));
    EXPECT_EQ(bytes_used(512, 0), bytes_used(512, 12));
    // Fermat's test draws nothing, which leaves the starting points of nine digits each.
    EXPECT_EQ(bytes_used(512, 11) % 36, 0U);
    EXPECT_LT(bytes_used(512, 11), bytes_used(512, 12));
}

TEST(Rsa, RefusesWhatItCannotUse) {
    std::string room(16, 'x');
    const auto generate = [&](int bits, int type, const char* exponent = "0103") {
        return Zelk_rsaKeyGen(bits, type, raw(from_hex(exponent)), raw(room), random_byte);
    };
    // The temporary string from from_hex lives until the end of the full expression, so its
    // pointer stays good during the call.
    const auto apply = [&](const char* key) { return Zelk_rsa(raw(from_hex(key)), raw(room)); };
    const auto publish = [&](const char* key, unsigned char* into) {
        return Zelk_rsaMakePublicKey(raw(from_hex(key)), Zelk_RSA_PUB_EXP_3, into);
    };
    // The same flaw can give different codes: p * q = 0ca1 needs 12 bits, so a header of 8 bits is
    // refused with -8 when the key is applied and with -5 when its public half is made.
    expect_refusals({
        {"odd size", -5, [&] { return generate(129, 0x11); }},
        {"small size", -5, [&] { return generate(26, 0x11); }},
        {"large size", -5, [&] { return generate(65536, 0x11); }},
        {"even exponent", -5, [&] { return generate(32, 0x11, "020100"); }},
        {"empty exponent", -5, [&] { return generate(32, 0x11, "00"); }},
        {"quality 1", -5, [&] { return generate(32, 0x111); }},
        {"public type", -8, [&] { return generate(32, 0x12); }},
        {"unknown type", -8, [&] { return apply("13 000c 0ca1 0ac1"); }},
        {"size 0", -8, [&] { return apply("11 0000"); }},
        {"size 0 in CRT form", -8, [&] { return apply("10 0000"); }},
        {"zero n", -8, [&] { return apply("12 000c 0000 01 11"); }},
        {"odd size in CRT form", -8, [&] { return apply("10 000d 3d 35 35 31 26"); }},
        {"zero q", -8, [&] { return apply("10 000c 3d 00 35 31 26"); }},
        {"p = q", -8, [&] { return apply("10 000c 35 35 35 31 26"); }},
        {"wide product", -8, [&] { return apply("10 0008 3d 35 35 31 26"); }},
        {"publishing a wide product", -5, [&] { return publish("10 0008 3d 35 35 31 26", raw(room)); }},
        {"publishing a public key", -5, [&] { return publish("12 000c 0ca1 01 11", nullptr); }},
    });
    // No refused call may have written to the room it was given.
    EXPECT_EQ(room, std::string(16, 'x'));

    expect_to_survive_lack_of_memory(
        [] { return freed(Zelk_rsaKeyGen(64, 0x10, Zelk_RSA_PUB_EXP_3, nullptr, random_byte)); });
    const std::string key = private_key(64, 0x10);
    expect_to_survive_lack_of_memory(
        [&] { return freed(Zelk_rsaMakePublicKey(raw(key), Zelk_RSA_PUB_EXP_3, nullptr)); });
}

// A null source asks for a built-in group, while random_byte makes the call generate one.
std::string group(int bits, Zelk_rsrc_t source) {
    std::string blob(ZELK_DH_PARAMS_SIZE(bits), 0);
    EXPECT_EQ(Zelk_dhParams(bits, raw(blob), source), raw(blob));
    return blob;
}

TEST(DiffieHellman, HasTwoBuiltInGroups) {
    // The header says 0x200 bits, p is 62 bytes of ff and then 6b1b, and the last two bytes are
    // the length and value of the generator 7.
    EXPECT_EQ(to_hex(group(512, nullptr)), "320200" + std::string(2 * 62, 'f') + "6b1b0107");
    EXPECT_EQ(to_hex(group(1024, nullptr)), "320400" + std::string(2 * 125, 'f') + "ef51270107");
}

TEST(DiffieHellman, GeneratesSafePrimesWithTheirFirstGenerator) {
    for (const int bits : {14, 32, 65, 128}) {
        const std::string blob = group(bits, random_byte);
        const Number p = field(blob, 3, (bits + 7) / 8), half = bn_shiftRight(p, 1, nullptr);
        EXPECT_EQ(bn_bitLength(p), bits);
        EXPECT_TRUE(bn_isPseudoPrime(p, 5) && bn_isPseudoPrime(half, 5));
        // With p = 2 * half + 1, a g whose power to half is 1 is a square and reaches at most half
        // of the group. The search starts at 8, and the first g that gives another result must be
        // the one in the blob.
        int g = 8;
        while (hex(bn_power(number(g), half, p, nullptr)) == "1") ++g;
        // The braces make a string of two characters, the length 1 and then g, and not one
        // character repeated.
        EXPECT_EQ(blob.substr(blob.size() - 2), (std::string{1, static_cast<char>(g)}));
    }
}

TEST(DiffieHellman, BothSidesGetOneSecret) {
    std::string blob = group(512, nullptr);
    std::string x(64, 0), gx = x, y = x, gy = x, ours = x, theirs = x;
    ASSERT_EQ(Zelk_dhKey(raw(blob), raw(x), raw(gx), random_byte), 64);
    ASSERT_EQ(Zelk_dhKey(raw(blob), raw(y), raw(gy), random_byte), 64);
    EXPECT_EQ(Zelk_dh(raw(blob), raw(x), raw(gy), raw(ours)), 64);
    // A blob of this type carries the private value after the parameters, which is why y is
    // appended and the separate argument is null. The calls above need the parameter type, so the
    // change has to come after them.
    blob[0] = ZELK_DH_PRIVATE;
    EXPECT_EQ(Zelk_dh(raw(blob + y), nullptr, raw(gx), raw(theirs)), 64);
    EXPECT_EQ(ours, theirs);
    const Number product = field(x, 0, 64) * field(y, 0, 64);
    // Both sides must reach 7 to the power x * y modulo p, worked out here without the functions
    // under test.
    EXPECT_EQ(field(ours, 0, 64).hex(), hex(bn_power(number(7), product, field(blob, 3, 64), nullptr)));
}

TEST(DiffieHellman, RefusesWhatItCannotUse) {
    std::string room(16, 'x');
    const auto agree = [&](const char* blob, unsigned char peer) {
        const unsigned char secret = 3;
        return Zelk_dh(raw(from_hex(blob)), &secret, &peer, raw(room));
    };
    const auto generate = [&](const char* blob) {
        return Zelk_dhKey(raw(from_hex(blob)), raw(room), raw(room), random_byte);
    };
    const std::string modulo_23 = from_hex("31 0005 17 01 05");
    expect_refusals({
        {"small size", -5, [&] { return Zelk_dhParams(13, raw(room), random_byte); }},
        {"large size", -5, [&] { return Zelk_dhParams(65536, raw(room), random_byte); }},
        {"no such built-in group", -5, [&] { return Zelk_dhParams(64, raw(room), nullptr); }},
        {"key of another type", -5, [&] { return generate("33 0005 17 01 05"); }},
        {"key modulo 0", -5, [&] { return generate("32 0005 00 01 05"); }},
        {"secret of another type", -5, [&] { return agree("2f 0005 17 01 05", 2); }},
        {"secret modulo 0", -5, [&] { return agree("32 0005 00 01 05", 2); }},
        {"peer 1", -5, [&] { return agree("32 0005 17 01 05", 1); }},
        {"peer p - 1", -5, [&] { return agree("32 0005 17 01 05", 22); }},
        {"peer p + 2", -5, [&] { return agree("32 0005 17 01 05", 25); }},
        {"no peer", -5, [&] { return Zelk_dh(raw(modulo_23), raw(room), nullptr, raw(room)); }},
        {"no private value", -5, [&] { return Zelk_dh(raw(modulo_23), nullptr, raw("\x02"), raw(room)); }},
    });
    EXPECT_EQ(room, std::string(16, 'x'));
    // The accepted peers run from 2 to p - 2, and these are both ends for p = 23 with the secret
    // 3: 2^3 is 8, and 21 is -2, whose cube is -8 or 15.
    for (const auto& [peer, secret] : {std::pair{2, 8}, {21, 15}}) {
        EXPECT_EQ(agree("31 0005 17 01 05", peer), 1);
        EXPECT_EQ(room[0], secret);
    }
    expect_to_survive_lack_of_memory([] { return freed(Zelk_dhParams(512, nullptr, nullptr)); });
}

// The values come from a model that draws the same starting points and witnesses.
TEST(Keys, FollowFromTheirRandomBytes) {
    EXPECT_EQ(private_key(130, ZELK_RSA_PRIVATE),
              from_hex("11 0082 035bb927bee4a4a6f3565e17843cec1c67 023d261a7f43186f4a72b220745c7f926b"));
    // Unlike private_key, group does not seed the generator, so the fixed result needs this line.
    generator.seed(65);
    EXPECT_EQ(group(65, random_byte), from_hex("32 0041 01d547b8dd2e75482b 01 08"));
}

TEST(Keys, LargeOnesSurviveLackOfMemoryWithTheirOutputUntouched) {
    constexpr size_t size = ZELK_MODULUS_SIZE(0x2000);
    const auto padded = [](size_t width, char value) { return std::string(width - 1, 0) + value; };
    // Only the form of these keys matters, as p and q are not prime. They have to differ, because
    // a key with p = q is refused.
    const std::string modulus(size, '\xff'), p(size / 2, '\xff'), q(size / 2, '\xfd'), small = padded(size / 2, 77);
    const std::string open = from_hex("12 2000") + modulus + from_hex("03 010001");
    const std::string crt = from_hex("10 2000") + p + q + small + small + small;
    const std::string dh = from_hex("32 2000") + modulus + from_hex("01 07"), secret = padded(size, 77);
    const std::string before = counting(ZELK_RSA_PUBLIC_SIZE(0x2000, 1));
    std::string room = before;
    const std::function<bool()> calls[] = {
        [&] { return Zelk_rsa(raw(open), raw(room)); },
        [&] { return Zelk_rsa(raw(crt), raw(room)); },
        [&] { return Zelk_rsaMakePublicKey(raw(crt), Zelk_RSA_PUB_EXP_3, raw(room)); },
        [&] { return Zelk_dh(raw(dh), raw(secret), raw(before), raw(room)); },
    };
    for (const auto& call : calls) {
        // A call that succeeds leaves its output in room, so the next one has to start from the
        // original bytes again.
        room = before;
        // The result is false only if the call failed and left room alone. Output written before a
        // failure thus counts as true and cannot pass for a clean refusal.
        expect_to_survive_lack_of_memory([&] { return call() || room != before; });
    }
}

}  // namespace
}  // namespace qz::test
