// Temporaries: on the stack for numbers of the size of a key, on the heap above that, and wiped afterwards.
#pragma once

#include "common/memory.h"
#include "common/secret.h"
#include "security/Zelkit/bignum/number.h"

namespace qz::zelk {

constexpr size_t key_digits = digits_for_bits(2048);

// Enough for a product of two such numbers and what is added to it.
constexpr size_t digits_for_products(size_t digits) { return 2 * digits + 2; }

// Uninitialised elements; false when there is no memory for them.
template <class T, size_t InPlace>
class Scratch {
public:
    explicit Scratch(size_t count) : ok_{elements_.resize(count)} {}
    ~Scratch() { wipe(elements_.data(), elements_.size() * sizeof(T)); }

    explicit operator bool() const { return ok_; }

    // The next `count` elements.
    std::span<T> take(size_t count) { return {elements_.data() + std::exchange(taken_, taken_ + count), count}; }

private:
    Vector<T, InPlace> elements_;
    size_t taken_ = 0;
    bool ok_;
};

// Working numbers of one capacity, all zero at first; false, with Zelk_errno set, when there is no memory for them.
// They may serve as result cells, but only for results that fit: a cell that is too small would be freed.
template <size_t Count>
class Workspace {
public:
    explicit Workspace(size_t digits) : words_{digits <= INT32_MAX ? Count * (BN_DIGITS + digits) : SIZE_MAX} {
        if (!words_) {
            Zelk_errno = ZELK_ERR_NO_MEMORY;
            return;
        }
        for (bignum_t& number : numbers) {
            number = settle(words_.take(BN_DIGITS + digits).data(), 0, false);
            number[BN_CAPACITY] = static_cast<uint32_t>(digits);
        }
    }

    explicit operator bool() const { return static_cast<bool>(words_); }

    bignum_t numbers[Count] = {};

private:
    static constexpr size_t words_in_place = Count * (BN_DIGITS + digits_for_products(key_digits));
    Scratch<uint32_t, words_in_place> words_;
};

}  // namespace qz::zelk
