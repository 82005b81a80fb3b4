/*
 * Checks signed big-number arithmetic against int64_t, then by algebraic identities on generated
 * operands, and then for its handling of result cells, single bits, bad arguments and lack of
 * memory. A result goes into the caller's cell or, where that is null, comes back as a new number.
 * Most values are compared as hexadecimal text, which shows sign and magnitude but not the room a
 * number has.
 */
#include "tests/crypto/numbers.h"

namespace qz::test {
namespace {

TEST(Arithmetic, AgreesWithMachineIntegers) {
    // The largest product, -0x80000000 squared, is 2^62 and still fits int64_t, so the machine's
    // results are exact. C++ division truncates towards zero and bn_divide must agree: -7 / 3
    // gives -2 and leaves -1.
    const int64_t values[] = {0, 1, -1, 3, -3, 5, -5, 7, -7, 10, -10, 0x7fffffff, -0x80000000LL};
    for (const int64_t a : values) {
        for (const int64_t b : values) {
            SCOPED_TRACE(std::to_string(a) + ", " + std::to_string(b));
            EXPECT_EQ((number(a) + number(b)).hex(), number(a + b).hex());
            EXPECT_EQ((number(a) - number(b)).hex(), number(a - b).hex());
            EXPECT_EQ((number(a) * number(b)).hex(), number(a * b).hex());
            EXPECT_EQ(bn_compare(number(a), number(b)), (a > b) - (a < b));
            if (b == 0) continue;
            Number quotient;
            EXPECT_TRUE(bn_divide(number(a), number(b), quotient.cell(), nullptr));
            EXPECT_EQ(quotient.hex(), number(a / b).hex());
            EXPECT_EQ((number(a) % number(b)).hex(), number(a % b).hex());
        }
    }
    EXPECT_EQ((Number{"ffffffffffffffff"} * Number{"-ffffffffffffffff"}).hex(), "-fffffffffffffffe0000000000000001");
    // Operands this far apart in length give 2 or -2 rather than 1 or -1, so only the sign can be
    // relied on for order.
    EXPECT_EQ(bn_compare(power_of_two(64), number(1)), 2);
    EXPECT_EQ(bn_compare(Number{"-10000000000000000"}, number(-1)), -2);
}

TEST(Arithmetic, KeepsAlgebraicIdentities) {
    for (int i = 0; i < 5000 && !HasFailure(); ++i) {
        const Number a = awkward_number(7), b = awkward_number(4);
        SCOPED_TRACE(a.hex() + ", " + b.hex());
        EXPECT_EQ((a + b - b).hex(), a.hex());
        EXPECT_EQ((a * a - b * b).hex(), ((a + b) * (a - b)).hex());

        const int bits = generator() % 100;
        const Number shifted = bn_shiftLeft(a, bits, nullptr);
        EXPECT_EQ(shifted.hex(), (a * Number{bn_setBit(bn_new(nullptr, 0), bits, 1)}).hex());
        EXPECT_EQ(hex(bn_shiftRight(shifted, bits, nullptr)), a.hex());

        if (b.hex() == "0") continue;
        Number q, r;
        const bignum_t returned = bn_divide(a, b, q.cell(), r.cell());
        // With both cells given, the number returned is the remainder, not the quotient.
        EXPECT_EQ(returned, *r.cell());
        EXPECT_EQ((q * b + r).hex(), a.hex());
        // Squares compare magnitudes whatever the signs, so this says |r| < |b|. The next line
        // lets the remainder be zero or share the dividend's sign.
        EXPECT_LT(bn_compare(r * r, b * b), 0);
        EXPECT_GE(bn_compare(r * a, number(0)), 0);
    }
}

TEST(Arithmetic, CellsMayHoldOperands) {
    using Operation = bignum_t (*)(bignum_tc, bignum_tc, bignum_t*);
    const Operation operations[] = {
        bn_add,
        bn_subtract,
        bn_gcd,
        [](bignum_tc a, bignum_tc, bignum_t* c) { return bn_shiftLeft(a, 45, c); },
        [](bignum_tc a, bignum_tc, bignum_t* c) { return bn_shiftRight(a, 45, c); },
        [](bignum_tc a, bignum_tc b, bignum_t* c) { return bn_divide(a, b, c, nullptr); },
        [](bignum_tc a, bignum_tc b, bignum_t* c) { return bn_divide(a, b, nullptr, c); },
        [](bignum_tc a, bignum_tc b, bignum_t* c) { return bn_power(a, number(77), b, c); },
    };
    for (int i = 0; i < 200; ++i) {
        const Number a = awkward_number(4), b = awkward_number(4);
        if (b.hex() == "0") continue;
        for (const Operation operation : operations) {
            // A shift by 0 into no cell makes a copy. Both copies are renewed for each operation,
            // because the calls below overwrite first the left and then the right operand with the
            // result.
            Number expected, left = bn_shiftRight(a, 0, nullptr), right = bn_shiftRight(b, 0, nullptr);
            operation(a, b, expected.cell());
            operation(left, b, left.cell());
            operation(a, right, right.cell());
            ASSERT_EQ(left.hex(), expected.hex());
            ASSERT_EQ(right.hex(), expected.hex());
        }
    }
}

TEST(Arithmetic, CellsWithRoomAreReused) {
    // Room for four digits is enough for the whole of the work: the product has at most 57 + 36 =
    // 93 bits, or three digits of 32. The storage must therefore stay the same until five digits
    // are asked for.
    Number cell = bn_new(nullptr, 4);
    const bignum_t storage = cell;
    const Number a{"-123456789abcdef"}, b{"fedcba987"};
    const auto work = [&] {
        bn_add(bn_multiply(a, b, cell.cell()), a, cell.cell());
        bn_divide(cell, b, nullptr, cell.cell());
    };
    EXPECT_EQ(count_allocations(work), 0U);
    EXPECT_EQ(bn_new(cell.cell(), 4), storage);
    EXPECT_EQ(cell.hex(), "0");
    EXPECT_EQ(Number{cell}[BN_CAPACITY], 4U);
    EXPECT_EQ(bn_new(cell.cell(), 5)[BN_CAPACITY], 5U);
}

TEST(Arithmetic, WorksOnSingleBits) {
    // Bit 40 lies in the second 32-bit digit, so a room of 1 has to grow and a room of 2 does not.
    // The sign stays, and any nonzero value such as 7 sets the bit.
    for (const int room : {1, 2}) {
        const bignum_t five = bn_new(nullptr, room);
        bn_fromLong(five, -5, 0);
        EXPECT_EQ(hex(bn_setBit(five, 40, 7)), "-10000000005");
    }
    const Number value{"-10000000000"};
    EXPECT_EQ(bn_bitLength(value), 41);
    EXPECT_EQ(bn_lowestSetBit(value), 40);
    for (const int bit : {-1, 39, 40, 1000}) EXPECT_EQ(bn_checkBit(value, bit), bit == 40);
    EXPECT_EQ(hex(bn_shiftRight(value, 41, nullptr)), "0");
    // Clearing a bit beyond the top changes nothing. Clearing the last set bit works in place and
    // must drop the sign as well, leaving 0 and not -0.
    EXPECT_EQ(bn_setBit(bn_setBit(value, 1000, 0), 40, 0), value);
    EXPECT_EQ(value.hex(), "0");
    EXPECT_EQ(bn_bitLength(value), 0);
    EXPECT_EQ(bn_lowestSetBit(value), -1);
}

TEST(Arithmetic, RefusesBadOperands) {
    Number cell = number(9);
    expect_refusals({
        {"zero divisor", -1, [&] { return bn_divide(cell, number(0), cell.cell(), nullptr); }},
        {"no cell", -5, [&] { return bn_divide(cell, cell, nullptr, nullptr); }},
        {"digit count", -5, [&] { return bn_new(cell.cell(), -1); }},
        {"left shift", -5, [&] { return bn_shiftLeft(cell, -1, cell.cell()); }},
        {"right shift", -5, [&] { return bn_shiftRight(cell, -1, cell.cell()); }},
        {"bit number", -5, [&] { return bn_setBit(cell, -1, 1); }},
        {"no operation", 0, bn_karatsubaSquaring},
    });
    // The refused calls had this cell for their result, and it must still hold its old value.
    EXPECT_EQ(cell.hex(), "9");
}

TEST(Arithmetic, HugeOperandsGoOnTheHeap) {
    // Its copy alone would overflow the usual stack of 8 MiB.
    const Number huge = power_of_two(80'000'000), divisor{"10000000000000000"};
    // The operand takes 80,000,000 / 8 = 10,000,000 bytes, more than the 8,388,608 of 8 MiB. The
    // divisor is 2^64, so the quotient's one set bit lies 64 places lower.
    expect_to_survive_lack_of_memory([&] {
        Number q, r;
        return bn_divide(huge, divisor, q.cell(), r.cell()) && bn_lowestSetBit(q) == 80'000'000 - 64;
    });
    expect_to_survive_lack_of_memory([&] { return made(bn_add(divisor, divisor, nullptr)); });
    expect_to_survive_lack_of_memory([&] { return made(bn_multiply(divisor, divisor, nullptr)); });
    expect_to_survive_lack_of_memory([&] { return made(bn_clone(divisor)); }, 0);
}

}  // namespace
}  // namespace qz::test
