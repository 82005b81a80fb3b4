// Modular powers by Montgomery multiplication on 64-bit limbs. With n limbs and R = 2^(64 n), a value x is held as
// the residue x R mod m. Dividing a product by R modulo m only takes adding a multiple of m that clears its low half.

#include "security/Zelkit/bignum/montgomery.h"

#include "security/Zelkit/bignum/workspace.h"

namespace qz::zelk {
namespace {

using Limb = DoubleDigit;
using DoubleLimb = unsigned __int128;
using Limbs = std::span<Limb>;

constexpr unsigned limb_bits = 64;
constexpr unsigned window_bits = 4;
constexpr size_t table_rows = 1 << window_bits;
static_assert(digit_bits % window_bits == 0);

constexpr size_t limbs_for_digits(size_t digits) { return (digits + 1) / 2; }

// The sum of the products in one column of a long multiplication, with the carry from the columns before.
struct Column {
    DoubleLimb low = 0;
    Limb high = 0;

    void add(DoubleLimb value) { high += __builtin_add_overflow(low, value, &low); }

    // Adds a[0] b[0] + a[1] b[-1] + ...
    void add_products(const Limb* a, const Limb* b, size_t count) {
        for (const Limb* const end = a + count; a != end; ++a, --b) add(DoubleLimb{*a} * *b);
    }

    void add_twice(const Column& other) {
        add(other.low);
        add(other.low);
        high += 2 * other.high;
    }

    // Gives the limb of this column and moves on to the next.
    Limb advance() {
        const auto limb = static_cast<Limb>(low);
        low = low >> limb_bits | DoubleLimb{std::exchange(high, 0)} << limb_bits;
        return limb;
    }
};

struct Modulus {
    Limbs limbs;
    Limb negated_inverse;  // of the lowest limb, modulo 2^64
    Limb* scratch;         // as many limbs again
};

Limb negated_inverse(Limb odd) {
    // Newton's iteration doubles the number of correct bits.
    Limb inverse = odd;
    while (odd * inverse != 1) inverse *= 2 - odd * inverse;
    return -inverse;
}

// Brings a value below 2 m, whose top bit is `carry`, below m. It does not branch on the value.
void subtract_if_needed(Limb* value, Limb carry, const Modulus& m) {
    Limb borrow = 0;
    for (size_t i = 0; i < m.limbs.size(); ++i) {
        const DoubleLimb difference = DoubleLimb{value[i]} - m.limbs[i] - borrow;
        m.scratch[i] = static_cast<Limb>(difference);
        borrow = -static_cast<Limb>(difference >> limb_bits);
    }
    const Limb keep = carry - borrow;
    for (size_t i = 0; i < m.limbs.size(); ++i) value[i] = (value[i] & keep) | (m.scratch[i] & ~keep);
}

// Writes a product divided by R. add_terms(column, first, last) adds the products of its limbs first to last with
// those from last down to first. The result may replace a factor: a limb is written when no later column reads it.
template <class AddTerms>
void reduce_product(Limb* result, const Modulus& m, AddTerms add_terms) {
    const size_t n = m.limbs.size();
    const Limb* const modulus = m.limbs.data();
    Limb* const multiple = m.scratch;
    Column column;
    for (size_t last = 0; last < n; ++last) {
        add_terms(column, 0, last);
        column.add_products(multiple, modulus + last, last);
        multiple[last] = static_cast<Limb>(column.low) * m.negated_inverse;
        column.add(DoubleLimb{multiple[last]} * modulus[0]);
        column.advance();
    }
    for (size_t first = 1; first < n; ++first) {
        add_terms(column, first, n - 1);
        column.add_products(multiple + first, modulus + n - 1, n - first);
        result[first - 1] = column.advance();
    }
    result[n - 1] = column.advance();
    subtract_if_needed(result, column.advance(), m);
}

[[gnu::flatten]] void multiply(Limb* product, const Limb* a, const Limb* b, const Modulus& m) {
    reduce_product(product, m, [=](Column& column, size_t first, size_t last) {
        column.add_products(a + first, b + last, last - first + 1);
    });
}

[[gnu::flatten]] void square(Limb* a, const Modulus& m) {
    reduce_product(a, m, [=](Column& column, size_t first, size_t last) {
        const size_t pairs = (last - first + 1) / 2;
        Column cross;
        cross.add_products(a + first, a + last, pairs);
        column.add_twice(cross);
        if ((last - first) % 2 == 0) column.add(DoubleLimb{a[first + pairs]} * a[first + pairs]);
    });
}

// Reads every row, so that the cache does not tell which one a secret exponent asks for.
void select_row(Limbs into, Limbs table, size_t wanted) {
    for (size_t i = 0; i < into.size(); ++i) {
        Limb limb = 0;
        for (size_t row = 0; row < table_rows; ++row) limb |= table[row * into.size() + i] & -Limb{row == wanted};
        into[i] = limb;
    }
}

size_t window_at(Digits exponent, size_t bit) { return (exponent[bit / digit_bits] >> bit % digit_bits) % table_rows; }

// The table starts with the residues of 1 and of the base. The power comes out as a plain value.
void raise(Limbs power, Limbs table, Limbs factor, Digits exponent, const Modulus& m) {
    const size_t n = m.limbs.size();
    for (size_t row = 2; row < table_rows; ++row) multiply(&table[row * n], &table[(row - 1) * n], &table[n], m);

    size_t bit = round_up(bit_length(exponent), window_bits) - window_bits;
    select_row(power, table, window_at(exponent, bit));
    while (bit > 0) {
        bit -= window_bits;
        for (unsigned i = 0; i < window_bits; ++i) square(power.data(), m);
        select_row(factor, table, window_at(exponent, bit));
        multiply(power.data(), power.data(), factor.data(), m);
    }

    std::fill(factor.begin(), factor.end(), 0);
    factor[0] = 1;
    multiply(power.data(), power.data(), factor.data(), m);
}

void load_limbs(Limbs limbs, Digits digits) {
    for (size_t i = 0; i < limbs.size(); ++i)
        limbs[i] = join_digits(digit_at(digits, 2 * i + 1), digit_at(digits, 2 * i));
}

// The residue of a magnitude.
bool load_residue(Limbs residue, bignum_tc value, bignum_tc modulus) {
    const size_t digits = 2 * residue.size() + length(value);
    Workspace<1> space{digits};
    if (!space) return false;
    bignum_t& scaled = space.numbers[0];
    shift_digits_left({scaled + BN_DIGITS, digits}, magnitude(value), residue.size() * limb_bits);
    if (!bn_divide(settle(scaled, digits, false), modulus, nullptr, &scaled)) return false;
    load_limbs(residue, magnitude(scaled));
    return true;
}

}  // namespace

bignum_t montgomery_power(bignum_tc base, bignum_tc exponent, bignum_tc modulus, bignum_t* cell) {
    constexpr size_t rows = table_rows + 4;
    const size_t n = limbs_for_digits(length(modulus));
    Scratch<Limb, rows * limbs_for_digits(key_digits)> scratch{rows * n};
    if (!scratch) return fail(ZELK_ERR_NO_MEMORY);
    const Limbs table = scratch.take(table_rows * n), power = scratch.take(n), factor = scratch.take(n);

    const Limbs limbs = scratch.take(n);
    load_limbs(limbs, magnitude(modulus));
    const Modulus m{limbs, negated_inverse(limbs[0]), scratch.take(n).data()};
    if (!load_residue(table.first(n), one, modulus) || !load_residue(table.subspan(n, n), base, modulus))
        return nullptr;
    raise(power, table, factor, magnitude(exponent), m);

    const bool negative = is_negative(base) && is_odd(exponent);
    Result result{cell, length(modulus)};
    if (!result) return nullptr;
    const MutableDigits digits = result.digits();
    for (size_t i = 0; i < digits.size(); ++i) digits[i] = low_digit(power[i / 2] >> i % 2 * digit_bits);
    return result.finish(negative);
}

}  // namespace qz::zelk
