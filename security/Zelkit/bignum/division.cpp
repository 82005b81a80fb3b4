// Long division: Algorithm D of Knuth, The Art of Computer Programming, 4.3.1.

#include <bit>

#include "security/Zelkit/bignum/workspace.h"

namespace qz::zelk {
namespace {

// In these, `part` is the top of the running remainder and one digit longer than the divisor, whose top bit is set.

// The next digit of the quotient, or rarely one more.
Digit estimate_digit(Digits part, Digits divisor) {
    const size_t n = divisor.size();
    const DoubleDigit leading = join_digits(part[n], part[n - 1]);
    DoubleDigit estimate = leading / divisor[n - 1];
    DoubleDigit rest = leading % divisor[n - 1];
    while (high_digit(estimate) != 0 || estimate * divisor[n - 2] > join_digits(low_digit(rest), part[n - 2])) {
        --estimate;
        rest += divisor[n - 1];
        if (high_digit(rest) != 0) break;
    }
    return low_digit(estimate);
}

// Returns whether the multiple was too large.
bool subtract_multiple(MutableDigits part, Digits divisor, Digit factor) {
    Digit owed = 0;
    for (size_t i = 0; i < divisor.size(); ++i) {
        const DoubleDigit column = DoubleDigit{divisor[i]} * factor + owed;
        owed = high_digit(column) + (part[i] < low_digit(column));
        part[i] -= low_digit(column);
    }
    return std::exchange(part.back(), part.back() - owed) < owed;
}

Digit next_quotient_digit(MutableDigits part, Digits divisor) {
    const Digit estimate = estimate_digit(part, divisor);
    if (!subtract_multiple(part, divisor, estimate)) return estimate;
    add_digits(part.data(), part, divisor);
    return estimate - 1;
}

struct Division {
    Digits quotient;
    Digits remainder;
};

// Both results lie in `work`, which is one digit longer than the dividend. `divisor` is room for a copy of b.
Division divide(Digits a, Digits b, MutableDigits work, MutableDigits divisor) {
    const size_t n = b.size();
    if (a.size() < n) {
        std::copy(a.begin(), a.end(), work.begin());
        return {{}, work.first(a.size())};
    }
    if (n == 1) {
        std::copy(a.begin(), a.end(), work.begin() + 1);
        work[0] = divide_by_digit(work.subspan(1), b[0]);
    } else {
        const int shift = std::countl_zero(b.back());
        shift_digits_left(work, a, shift);
        shift_digits_left(divisor, b, shift);
        // Each step clears the top digit of the remainder, whose place the digit of the quotient takes.
        for (size_t i = work.size() - n; i-- > 0;) work[i + n] = next_quotient_digit(work.subspan(i, n + 1), divisor);
        shift_digits_right(work.first(n), work.first(n), shift);
    }
    return {work.subspan(n), work.first(n)};
}

}  // namespace
}  // namespace qz::zelk

using namespace qz::zelk;

extern "C" bignum_t bn_divide(bignum_tc a, bignum_tc b, bignum_t* q, bignum_t* r) {
    if (is_zero(b)) return fail(ZELK_ERR_DIVISION_BY_ZERO);
    if (!q && !r) return fail(ZELK_ERR_BAD_ARGUMENT);
    Scratch<Digit, 2 * digits_for_products(key_digits)> scratch{length(a) + 1 + length(b)};
    if (!scratch) return fail(ZELK_ERR_NO_MEMORY);

    const MutableDigits work = scratch.take(length(a) + 1);
    const auto [quotient, remainder] = divide(magnitude(a), magnitude(b), work, scratch.take(length(b)));
    const bool negative_dividend = is_negative(a);
    if (q && !assign(q, quotient, negative_dividend != is_negative(b))) return nullptr;
    return r ? assign(r, remainder, negative_dividend) : *q;
}
