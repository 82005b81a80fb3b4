// The "%t" conversion.

#include <iconv.h>
#include <langinfo.h>

#include <ctime>
#include <optional>

#include "common/failure_values.h"
#include "common/guards.h"
#include "qz_ob.h"
#include "utils/conversion/handle.h"
#include "utils/messages/text.h"
#include "utils/time/units.h"

namespace qz::messages {
namespace {

const char* const utf8 = "UTF-8";

// From the code set that the locale had at the first use, for the life of the process.
struct TimeConverter {
    bool is_needed;
    iconv_t descriptor;
};

// Taken before the lock over opening converters.
pthread_mutex_t change_to_utf8_mutex = PTHREAD_MUTEX_INITIALIZER;
constinit std::optional<TimeConverter> converter;

TimeConverter open_time_converter() {
    const char* const code_set = nl_langinfo(CODESET);
    if (strcmp(code_set, utf8) == 0) return {.is_needed = false};
    return {.is_needed = true, .descriptor = conversion::open_converter(utf8, code_set)};
}

// Converts the `length` bytes at the text's end where they stand. Returns their new length, or 0 on failure.
size_t ob_errmsg_txt_change_to_utf8(ob_errmsg_txt_t& text, size_t length) {
    const Lock held{change_to_utf8_mutex};
    if (!converter) converter = open_time_converter();
    if (!converter->is_needed) return length;

    constexpr size_t usual_length = 128;
    Vector<char, usual_length> original;
    if (converter->descriptor == no_converter() || !original.append({text.end(), length})) return 0;
    char* in = original.data();
    char* out = text.end();
    size_t room = text.room();
    const bool converted = iconv(converter->descriptor, &in, &length, &out, &room) != iconv_failure;
    // Some converters hold a last character back. This also leaves no shift state for the next text.
    const bool flushed = iconv(converter->descriptor, nullptr, nullptr, &out, &room) != iconv_failure;
    return converted && flushed ? static_cast<size_t>(out - text.end()) : 0;
}

}  // namespace

void ob_errmsg_txt_add_time_field(ob_errmsg_txt_t& text, long long microseconds_since_epoch) {
    time_t seconds = microseconds_since_epoch / microseconds_per_second;
    long long microseconds = microseconds_since_epoch % microseconds_per_second;
    if (microseconds < 0) {
        microseconds += microseconds_per_second;
        --seconds;
    }

    tm local{};
    size_t length = localtime_r(&seconds, &local) ? strftime(text.end(), text.room() + 1, "%x %X", &local) : 0;
    if (length != 0 && ob_utf8_is_assumed_1()) length = ob_errmsg_txt_change_to_utf8(text, length);
    if (length == 0) return text.stop();
    text.advance(length);
    text.print(" %.6u", static_cast<unsigned>(microseconds));
}

}  // namespace qz::messages
