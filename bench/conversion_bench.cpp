/*
 * Times ob_iconv_str_1 against the system's iconv, and against itself on the same amount of text
 * cut into short pieces. add_comparisons builds the sample texts and passes two bodies for each
 * row; these run after it has returned, so they hold their own copies of the texts. Each body
 * opens its converters before the timed loop, which leaves only conversion and memory handling in
 * the figures.
 */
#include "bench/compare.h"
#include "tests/conversion/conversion.h"

namespace qz::bench {
namespace {

using namespace qz::test;

constexpr size_t text_size = 16 << 10;
const char* const latin1 = "ISO-8859-1";
const char* const utf8 = "UTF-8";

// Appends whole patterns only, so a character is never cut in two and the result may pass size:
// 10-byte patterns fill 16,384 bytes with 1,639 copies, 16,390 bytes.
std::string repeated(const std::string& pattern, size_t size = text_size) {
    std::string text;
    while (text.size() < size) text += pattern;
    return text;
}

// Converts a text `times` over in each iteration, into memory of the library's allocating.
Body ours(const char* code_set, unsigned flags, std::string text, int times = 1) {
    // Without mutable the captured text would be const and text.data() could not be passed as a
    // plain char pointer.
    return [=](benchmark::State& state) mutable {
        const Handle handle = open_handle(code_set, flags);
        for (auto _ : state) {
            for (int i = 0; i < times; ++i) {
                // The sizes and the pointer go in by address, so each call gets fresh ones. The
                // input size counts the terminating null.
                size_t in_size = text.size() + 1, out_size = 0;
                char* out = nullptr;
                if (ob_iconv_str_1(handle.get(), 0, text.data(), &in_size, &out, &out_size) != 0)
                    return state.SkipWithError("not converted");
                free(out);
            }
        }
    };
}

Body system_iconv(const char* to, const char* from, const std::string& text, bool and_back) {
    return [=](benchmark::State& state) {
        const SystemIconv there{to, from}, back{from, to};
        // Twice the length is enough for ISO-8859-1 to UTF-8, where a byte becomes at most two.
        // The buffer keeps its full length, so only the first size bytes are converted back.
        std::string converted(2 * text.size(), '\0'), returned = converted;
        for (auto _ : state) {
            const size_t size = there.into(converted, text).value();
            if (and_back) back.into(returned, {converted.data(), size}).value();
        }
    };
}

// Linear work costs the same in one long text as in many short ones.
void compare_lengths(const std::string& work, const char* code_set, unsigned flags, const std::string& pattern) {
    // One text of 64 KiB stands against 64 texts of 1 KiB. Linear work gives a ratio near 1,
    // quadratic work one near 64, so a limit of 1.5 tells them apart.
    constexpr int parts = 64;
    compare({"ob_iconv_str_1, 64 KiB dense with " + work, "the same in 64 calls",
             ours(code_set, flags, repeated(pattern, parts << 10)),
             ours(code_set, flags, repeated(pattern, 1 << 10), parts), 1.5});
}

}  // namespace

void add_comparisons() {
    const std::string ascii = repeated("plain text, 0123");
    compare({"ob_iconv_str_1, pass-through, 16 KiB of ASCII", "one pass of iconv",
             ours(latin1, OB_ICONV_TO_UTF8, ascii), system_iconv(utf8, latin1, ascii, false), 1});

    const std::string accented = repeated("un caf\xE9 au");
    // Made from the same text, so both directions convert the same characters: 1,639 of the 16,390
    // bytes grow to two, which makes 18,029.
    const std::string accented_utf8 = SystemIconv{utf8, latin1}(accented).value();
    compare({"ob_iconv_str_1, ISO-8859-1 with 10% high bytes to UTF-8", "iconv there and back",
             ours(latin1, OB_ICONV_TO_UTF8, accented), system_iconv(utf8, latin1, accented, true), 3});
    compare({"ob_iconv_str_1, UTF-8 to ISO-8859-1 with 10% high bytes", "iconv there and back",
             ours(latin1, OB_ICONV_FROM_UTF8, accented_utf8), system_iconv(latin1, utf8, accented_utf8, true), 3});

    compare_lengths("bad bytes", "EUC-JP", OB_ICONV_TO_UTF8, "a\xFF");
    compare_lengths("U+FFFF", utf8, OB_ICONV_TO_UTF8, "a\uFFFF");
    compare_lengths("characters to escape", latin1, OB_ICONV_FROM_UTF8, "a€");
    compare_lengths("byte escapes", latin1, OB_ICONV_FROM_UTF8, "\uFFFF\x11x");
}

}  // namespace qz::bench
