/*
 * Checks powers, prime tests, prime search and Euclid's algorithm on big numbers. Slow but plain
 * versions, trial division and square and multiply, supply the expected results, and seeded random
 * operands widen the range beyond the fixed tables. Random bytes are counted where their number
 * tells how many rounds a test ran. The end covers refused operands and lack of memory, where an
 * operand in use must keep its value.
 */
#include "tests/crypto/numbers.h"

namespace qz::test {
namespace {

// Tries divisors up to the square root. Numbers below 2 skip the loop and are rejected by the last
// line.
bool is_prime(int64_t n) {
    for (int64_t divisor = 2; divisor * divisor <= n; ++divisor) {
        if (n % divisor == 0) return false;
    }
    return n > 1;
}

Number plain_power(const Number& base, const Number& exponent, const Number& modulus) {
    // Reducing the 1 as well makes the power 0 modulo 1 even if the exponent has no bits.
    Number power = number(1) % modulus;
    // Goes from the highest bit down, squaring at each bit and multiplying by the base where it is
    // set: for 5, binary 101, the powers are 1, 2 and 5.
    for (int bit = bn_bitLength(exponent); bit-- > 0;) {
        bn_divide(power * power * (bn_checkBit(exponent, bit) ? base : number(1)), modulus, nullptr, power.cell());
    }
    return power;
}

TEST(Power, HandlesTheSpecialCases) {
    const struct {
        const char* base;
        const char* exponent;
        const char* modulus;
        const char* power;
    } cases[] = {
        {"5", "0", "7", "1"},
        {"5", "0", "1", "0"},
        {"0", "0", "7", "0"},
        {"9", "1", "7", "2"},
        {"-9", "1", "7", "-9"},
        {"1", "5", "1", "0"},
        {"3", "a", nullptr, "e6a9"},
        {"-3", "29", nullptr, "-1fa2a1cf67b5fb863"},
        {"1", "10000000000", nullptr, "1"},
    };
    for (const auto& c : cases) {
        // A null entry becomes an empty Number, which asks bn_power for the full power without
        // reduction, such as 3^10 = e6a9.
        const Number modulus = c.modulus ? Number{c.modulus} : Number{};
        EXPECT_EQ(hex(bn_power(Number{c.base}, Number{c.exponent}, modulus, nullptr)), c.power);
    }
}

TEST(Power, AgreesWithPlainSquareAndMultiply) {
    for (int i = 0; i < 1500; ++i) {
        const size_t digits = i % 100 == 0 ? 90 : 9;
        const Number base = awkward_number(digits), modulus = awkward_number(digits);
        // The limit grows with i, from 1 bit to 90. Adding 2 leaves out the exponents 0 and 1,
        // which have special cases in the table above: 0^0 modulo 7 is 0 there, while plain_power
        // gives 1.
        const Number exponent = Number{bn_random(power_of_two(1 + i % 90), random_byte, nullptr)} + number(2);
        // The random digits may all be zero, and bn_power refuses a zero modulus.
        if (modulus.hex() == "0") continue;
        ASSERT_EQ(hex(bn_power(base, exponent, modulus, nullptr)), plain_power(base, exponent, modulus).hex())
            << base.hex() << " ^ " << exponent.hex() << " mod " << modulus.hex();
    }
}

TEST(Primes, TestsTellPrimesFromComposites) {
    for (int n = -3; n < 2100; ++n) EXPECT_EQ(bn_isProbablePrime(number(n), 40, random_byte), is_prime(n)) << n;
    EXPECT_TRUE(bn_isProbablePrime(power_of_two(521) - number(1), 12, random_byte));
    EXPECT_FALSE(bn_isProbablePrime(power_of_two(128) + number(1), 12, random_byte));
    // 341 is 11 * 31, yet 2^340 leaves 1 modulo 341, so Fermat's test with base 2 takes it for a
    // prime. Base 3 exposes it.
    EXPECT_TRUE(bn_isPseudoPrime(number(341), 2));
    EXPECT_FALSE(bn_isPseudoPrime(number(341), 3));
    EXPECT_FALSE(bn_isPseudoPrime(number(2), 2));

    const Number two_digits = power_of_two(61) - number(1);
    // A round is worth two steps of certainty, rounded up, and at least one round runs: 3 needs 2
    // rounds and -7 still gets 1. Each round draws a witness of two digits, or 8 bytes.
    for (const auto& [certainty, rounds] : {std::pair{-7, 1U}, {0, 1}, {2, 1}, {3, 2}, {12, 6}}) {
        bytes_drawn = 0;
        EXPECT_TRUE(bn_isProbablePrime(two_digits, certainty, random_byte));
        EXPECT_EQ(bytes_drawn, 8 * rounds);
    }
    EXPECT_TRUE(bn_isProbablePrime(number(3), 12, nullptr));
}

TEST(Primes, SearchFindsTheNextOne) {
    // From 0xfffffffc the next prime is 2^32 + 15, so the search has to carry into a second digit.
    for (const int64_t start : {8172LL, 8424LL, 16300LL, 0xfffffffcLL, (1LL << 40) + 12345}) {
        for (const int safe : {0, 1}) {
            int64_t expected = start;
            while (!is_prime(expected) || (safe && !is_prime(expected / 2))) ++expected;
            for (const int prob : {-20, 2}) {
                EXPECT_EQ(hex(bn_findPrime(number(start), nullptr, prob, safe, random_byte, nullptr)),
                          number(expected).hex());
            }
            Number in_place = bn_new(nullptr, 3);
            bn_fromLong(in_place, start, 0);
            // The limit itself is excluded here, so a limit equal to the expected prime gives 0,
            // and one more finds it.
            EXPECT_EQ(hex(bn_findPrime(in_place, number(expected), -20, safe, random_byte, nullptr)), "0");
            // Kept to show that the search writes into the same storage and does not replace it.
            const bignum_t storage = in_place;
            EXPECT_EQ(bn_findPrime(in_place, number(expected + 1), -20, safe, random_byte, in_place.cell()), storage);
            EXPECT_EQ(bn_toLong(in_place), expected);
        }
    }
    for (const auto& [start, prime] :
         {std::pair{-5, 2}, {0, 2}, {2, 2}, {3, 3}, {100, 101}, {8100, 8101}, {8171, 8171}}) {
        // Small starts are answered without a random source and without regard to prob or safe:
        // 101 is returned although 50 is not prime. Here a prime equal to the limit is accepted,
        // as with 100 and the limit 101.
        EXPECT_EQ(hex(bn_findPrime(number(start), number(std::max(start + 1, 2)), 1, 1, nullptr, nullptr)),
                  number(prime).hex());
    }
    EXPECT_EQ(Zelk_errno, 0);
}

TEST(Euclid, GivesDivisorsAndInverses) {
    Number x, v_times_y, divisor;
    // The second output is v times its factor and not the factor itself: 240 * -9 + 46 * 47 =
    // -2160 + 2162 = 2.
    EXPECT_EQ(bn_extendedEuclid(number(240), number(46), x.cell(), v_times_y.cell(), divisor.cell()), 0);
    EXPECT_EQ((std::vector{bn_toLong(x), bn_toLong(v_times_y), bn_toLong(divisor)}),
              (std::vector<int64_t>{-9, 2162, 2}));
    EXPECT_EQ(hex(bn_modInverse(number(3), number(11), nullptr)), "4");
    EXPECT_EQ(hex(bn_modInverse(number(3120), number(17), nullptr)), "2");
    EXPECT_EQ(hex(bn_gcd(number(0), number(6), nullptr)), "6");

    for (int i = 0; i < 300; ++i) {
        // Squares keep u from being negative, and adding 2 keeps v above 1 whatever b is.
        const Number a = awkward_number(3), b = awkward_number(3), u = a * a, v = b * b + number(2);
        // The outputs are asked for in two separate calls, so this also shows that each may be
        // null. The identity below joins the results of both.
        ASSERT_EQ(bn_extendedEuclid(u, v, nullptr, v_times_y.cell(), divisor.cell()), 0);
        ASSERT_EQ(bn_extendedEuclid(u, v, x.cell(), nullptr, nullptr), 0);
        EXPECT_EQ((u * x + v_times_y).hex(), divisor.hex());
        EXPECT_EQ((u % divisor).hex() + (v % divisor).hex() + (v_times_y % v).hex(), "000");
        const Number inverse = bn_modInverse(u, v, nullptr);
        // The factor x may be negative, so v is added before the reduction. Without a divisor of 1
        // there is no inverse, and the result is null.
        EXPECT_EQ(inverse.hex(), divisor.hex() == "1" ? ((x + v) % v).hex() : "NULL");
    }
}

TEST(NumberTheory, RefusesBadOperands) {
    Number start = number(10000);
    const auto power = [](const char* exponent, bignum_tc modulus) {
        return bn_power(number(3), Number{exponent}, modulus, nullptr);
    };
    // The search would write its result into start, and the last line of the test shows that
    // refusals leave it alone.
    const auto search = [&](bignum_tc limit, int prob) {
        return bn_findPrime(start, limit, prob, 0, random_byte, start.cell());
    };
    // The bits of a power are bounded before it is worked out: 3 has 2 bits, so the exponent 2^28
    // could need 2^29. The limit 2^32 has two digits, as many as start has room for, and is
    // refused.
    expect_refusals({
        {"negative exponent", -2, [&] { return power("-1", nullptr); }},
        {"zero modulus", -1, [&] { return power("0", number(0)); }},
        {"2^29 bits", -3, [&] { return power("10000000", nullptr); }},
        {"2^41 bits", -3, [&] { return power("10000000000", nullptr); }},
        {"Fermat base", -5, [] { return bn_isPseudoPrime(number(7), 1); }},
        {"Fermat candidate", -5, [] { return bn_isPseudoPrime(number(1), 2); }},
        {"limit 1", -5, [&] { return search(number(1), 2); }},
        {"limit at the start", -4, [&] { return search(start, 2); }},
        {"base 1", -5, [&] { return search(number(20000), 1); }},
        {"no room for the limit", -5, [&] { return search(power_of_two(32), 2); }},
        {"no room without one", -5, [&] { return search(nullptr, 2); }},
        {"common divisor", -6, [] { return bn_modInverse(number(6), number(9), nullptr); }},
    });
    EXPECT_EQ(bn_toLong(start), 10000);
}

TEST(NumberTheory, SurvivesLackOfMemory) {
    const Number even = power_of_two(9000), odd = even + number(1), small = number(77);
    for (const bignum_tc modulus : {bignum_t{even}, bignum_t{odd}}) {
        expect_to_survive_lack_of_memory([&] { return made(bn_power(small, small, modulus, nullptr)); });
    }
    expect_to_survive_lack_of_memory([&] { return made(bn_power(odd, small, nullptr, nullptr)); });
    expect_to_survive_lack_of_memory([&] { return made(bn_modInverse(even, odd, nullptr)); });

    // A test that fails must end the search, not pass for a composite number.
    const Number prime = power_of_two(2203) - number(1);
    // The search starts at a prime, 2^2203 - 1, so the right answer is the start itself. A prob of
    // 3 is a base for Fermat's test, while 0 is not a base.
    for (const int prob : {0, 3}) {
        expect_to_survive_lack_of_memory(
            [&] { return made(bn_findPrime(prime, nullptr, prob, 0, random_byte, nullptr)); });
    }
}

}  // namespace
}  // namespace qz::test
