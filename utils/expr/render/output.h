// The text being rendered, in the caller's memory. It remembers a failure to grow, so writers need not check.
#pragma once

#include <charconv>
#include <cstring>
#include <string_view>
#include <utility>

#include "qz_ob_expr.h"

namespace qz::expr {

// size_ never exceeds capacity_, so the subtractions in expand_buffer cannot wrap. The memory
// functions are held by reference and must outlive the object.
class Output {
public:
    explicit Output(const ob_mem_funcs_t& mem_funcs) : mem_funcs_{mem_funcs} {}
    Output(const Output&) = delete;
    ~Output() noexcept(false) {
        if (text_) mem_funcs_.p_free(text_);
    }

    bool failed() const { return failed_; }

    void save_string(std::string_view text) {
        // Empty text stops here, since memcpy must not be given a null text_ or a view's null
        // data.
        if (text.empty() || !expand_buffer(text.size())) return;
        memcpy(text_ + size_, text.data(), text.size());
        size_ += text.size();
    }

    void save_char(char c) { save_string({&c, 1}); }

    template <class Integer>
    void save_decimal(Integer value) {
        save_integer(value, decimal);
    }

    void save_hexadecimal(qz_uint64_t value) {
        save_string("0x");
        save_integer(value, hexadecimal);
    }

    // Hands over the text with its NUL, in no more memory than it needs; or null after a failure.
    char* finish() {
        save_char('\0');
        // After a failure the block stays in text_, for the destructor to free.
        if (failed_) return nullptr;
        // If shrinking fails, the larger block is still valid and goes out instead. Clearing text_
        // keeps the destructor from freeing what the caller now owns.
        if (void* shrunk = mem_funcs_.p_realloc(text_, size_)) text_ = static_cast<char*>(shrunk);
        return std::exchange(text_, nullptr);
    }

private:
    static constexpr int decimal = 10, hexadecimal = 16;
    static constexpr size_t first_capacity = 1024;

    template <class Integer>
    void save_integer(Integer value, int base) {
        // A sign and 20 digits, the longest 64-bit decimal, fit with one byte over; to_chars
        // writes no NUL.
        char digits[sizeof "-18446744073709551615"];
        save_string({digits, std::to_chars(digits, digits + sizeof digits, value, base).ptr});
    }

    bool expand_buffer(size_t needed) {
        if (failed_ || needed <= capacity_ - size_) return !failed_;
        size_t capacity = capacity_ ? 2 * capacity_ : first_capacity;
        // Doubling may not be enough: with 1000 of 1024 bytes used and 3000 needed, 2048 would
        // leave 1048, so the capacity becomes 5048.
        if (needed > capacity - size_) capacity += needed;
        void* larger = mem_funcs_.p_realloc(text_, capacity);
        failed_ = !larger;
        if (failed_) return false;
        text_ = static_cast<char*>(larger);
        capacity_ = capacity;
        return true;
    }

    const ob_mem_funcs_t& mem_funcs_;
    char* text_ = nullptr;
    size_t size_ = 0;
    size_t capacity_ = 0;
    bool failed_ = false;
};

}  // namespace qz::expr
