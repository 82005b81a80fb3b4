// The parts of a big number, and the rules of result cells.
#pragma once

#include <algorithm>
#include <array>
#include <utility>

#include "security/Zelkit/bignum/digits.h"
#include "security/Zelkit/results.h"

namespace qz::zelk {

inline Digits magnitude(bignum_tc number) { return {number + BN_DIGITS, number[BN_LENGTH]}; }
inline size_t length(bignum_tc number) { return number[BN_LENGTH]; }
inline size_t capacity(bignum_tc number) { return number[BN_CAPACITY]; }
inline bool is_negative(bignum_tc number) { return number[BN_SIGN] != 0; }
inline bool is_zero(bignum_tc number) { return length(number) == 0; }
inline bool is_odd(bignum_tc number) { return digit_at(magnitude(number), 0) & 1; }

// Makes the first `count` digits of a number its value.
inline bignum_t settle(bignum_t number, size_t count, bool negative) {
    number[BN_LENGTH] = static_cast<uint32_t>(trimmed(Digits{number + BN_DIGITS, count}).size());
    number[BN_SIGN] = negative && !is_zero(number);
    return number;
}

// A constant of one digit.
struct Small {
    constexpr explicit Small(Digit value) : words{1, 0, value != 0, value} {}
    constexpr operator bignum_tc() const { return words.data(); }

    std::array<uint32_t, BN_DIGITS + 1> words;
};

inline constexpr Small one{1};
inline constexpr Small two{2};

inline bool is_one(bignum_tc number) { return bn_compare(number, one) == 0; }

// Room for a result. The number in the cell may be an operand, so it keeps its header, and is not freed, until finish.
class Result {
public:
    Result(bignum_t* cell, size_t count) : cell_{cell}, count_{count} {
        if (cell && *cell && capacity(*cell) >= count) {
            number_ = *cell;
        } else {
            number_ = fresh_ =
                count <= INT32_MAX ? bn_new(nullptr, static_cast<int32_t>(count)) : fail(ZELK_ERR_NO_MEMORY);
        }
    }
    Result(const Result&) = delete;
    ~Result() {
        if (fresh_) bn_free(fresh_);
    }

    explicit operator bool() const { return number_; }
    MutableDigits digits() const { return {number_ + BN_DIGITS, count_}; }

    // Call it when all digits are written and the operands are no longer needed.
    bignum_t finish(bool negative) {
        if (fresh_ && cell_) bn_free(std::exchange(*cell_, fresh_));
        fresh_ = nullptr;
        return settle(number_, count_, negative);
    }

private:
    bignum_t* cell_;
    size_t count_;
    bignum_t number_ = nullptr;
    bignum_t fresh_ = nullptr;
};

// Puts a value into a result cell.
bignum_t assign(bignum_t* cell, Digits digits, bool negative);
inline bignum_t assign(bignum_t* cell, bignum_tc value) { return assign(cell, magnitude(value), is_negative(value)); }

}  // namespace qz::zelk
