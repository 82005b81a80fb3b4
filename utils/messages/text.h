// The growing text of one message.
#pragma once

#include <cstdio>

#include "common/memory.h"

namespace qz::messages {

class ob_errmsg_txt_t {
public:
    static constexpr size_t max_length = 8191;

    // False when there was no memory for it.
    explicit operator bool() const { return ob_txt_msg != nullptr; }

    // Once a text is full, or a field has failed, nothing more is added.
    bool done() const { return ob_txt_msg_done; }
    void stop() { ob_txt_msg_done = true; }

    // Where the next bytes go, and how many fit before the place of the NUL.
    char* end() { return ob_txt_msg.get() + ob_txt_msg_len; }
    size_t room() const { return ob_txt_msg_done ? 0 : max_length - ob_txt_msg_len; }

    // Takes in bytes written at end(), as far as they fit.
    void advance(size_t count) {
        ob_txt_msg_len += std::min(count, room());
        if (ob_txt_msg_len == max_length) stop();
    }

    void append(std::string_view literal) { advance(literal.copy(end(), room())); }

    template <class... Values>
    void print(const char* format, Values... values) {
        const int wanted = snprintf(end(), room() + 1, format, values...);
        if (wanted < 0) return stop();
        advance(static_cast<size_t>(wanted));
    }

    // Hands the text out, to be freed.
    char* finish() {
        *end() = '\0';
        char* const whole = ob_txt_msg.release();
        void* const shrunk = realloc(whole, ob_txt_msg_len + 1);
        return shrunk ? static_cast<char*>(shrunk) : whole;
    }

private:
    Owned<char> ob_txt_msg{static_cast<char*>(malloc(max_length + 1))};
    size_t ob_txt_msg_len = 0;
    bool ob_txt_msg_done = false;
};

// Appends the locale's date and time, a blank and the microseconds.
void ob_errmsg_txt_add_time_field(ob_errmsg_txt_t& text, long long microseconds_since_epoch);

}  // namespace qz::messages
