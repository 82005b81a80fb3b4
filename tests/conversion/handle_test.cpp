// Handles, their counters, and who owns which buffer.

#include <gmock/gmock.h>

#include <map>

#include "tests/conversion/conversion.h"
#include "tests/support/allocations.h"

namespace qz::test {
namespace {

using testing::FieldsAre;
using Counts = std::map<std::string, unsigned>;

// The counters that are not 0, named without their prefix.
Counts counts_of(const Handle& handle) {
    const char* const* names;
    uint32_t *values, number = 0;
    EXPECT_EQ(ob_iconv_get_cntrs_1(handle.get(), &names, &values, &number), 0);
    EXPECT_EQ(number, 37);
    Counts counts;
    for (size_t i = 0; i < number; ++i) {
        if (values[i] != 0) counts[names[i] + strlen("OB_CNTR_NDX_")] = values[i];
    }
    // Both arrays go back to the library with their number. The map has its own copies of names
    // and values by now, so it outlives them.
    ob_iconv_rel_cntrs_1(handle.get(), names, values, number);
    return counts;
}

TEST(Handle, RefusesBadFlagsAndUnknownCodeSets) {
    const struct {
        const char* code_set;
        unsigned flags;
        int result;
    } cases[] = {{"ISO-8859-1", 8, 17}, {"ISO-8859-1", 32, 17}, {"utf8", 8, 17},
                 {"UTF-8", 64, 17},     {"UTF-8", 1 << 16, 17}, {"NO-SUCH-SET", 0, 18}};
    for (const auto& c : cases) {
        // The handle starts out pointing at a local object, so a refused open that stored
        // anything, even null, would show.
        ob_iconv_t untouched, *handle = &untouched;
        EXPECT_EQ(ob_iconv_open_1(c.code_set, c.flags, &handle), c.result) << "case " << &c - cases;
        EXPECT_EQ(handle, &untouched);
    }
}

TEST(Handle, TakesItsCodeSetsRow) {
    using testing::_;
    // The members are matched in their order, so a new or moved one breaks these lines. The third
    // is the flags given at opening: 0, 3, 0 and 1 here.
    EXPECT_THAT(*open_handle("ISO-8859-15", 0), FieldsAre(testing::NotNull(), 1, 0, 2, 3, 8, _));
    EXPECT_THAT(*open_handle("GB18030", 3), FieldsAre(nullptr, 1, 3, 0, 4, 12, _));
    EXPECT_THAT(*open_handle("BIG5", 0), FieldsAre(_, 1, 0, 0, 8, 8, _));
    EXPECT_THAT(*open_handle("BIG5", 1), FieldsAre(_, 1, 1, 0, 12, 12, _));
    EXPECT_EQ(ob_codeset_index_elements, 22);
    EXPECT_EQ(ob_codeset_info_elements, 26);
}

TEST(Pivots, AreNamedByWidthAndByteOrder) {
    EXPECT_STREQ(ob_get_pivot_codeset_sup(0), "UCS-4LE");
    EXPECT_STREQ(ob_get_pivot_codeset_sup(2), "UCS-4BE");
    EXPECT_STREQ(ob_get_pivot_codeset_bmp(0), "UCS-2LE");
    EXPECT_STREQ(ob_get_pivot_codeset_bmp(1), "UCS-2BE");
}

TEST(Handle, OpeningSurvivesEachFailedAllocation) {
    // While this handle is open, the converter's module need not be loaded again, so the rounds
    // below fail the allocations of opening and not those of loading.
    const Handle keeps_module_loaded = open_handle("ISO-8859-1", 0);
    ob_iconv_t* handle = nullptr;
    const auto check = [&](int result, bool failed) {
        // Resets the handle to null as it closes it. The null check after a failure therefore
        // shows that the failed open stored nothing, not that an earlier handle was left.
        if (result == 0) return ob_iconv_close_1(std::exchange(handle, nullptr));
        EXPECT_TRUE(failed);
        EXPECT_EQ(result, OB_ICONV_NO_MEMORY);
        EXPECT_EQ(handle, nullptr);
    };
    EXPECT_GE(fail_each_allocation([&] { return ob_iconv_open_1("ISO-8859-1", OB_ICONV_COUNTERS, &handle); }, check),
              6);
}

TEST(Counters, CountEachStep) {
    const Handle there = open_handle("ANSI_X3.4-1968", OB_ICONV_COUNTERS);
    convert_string(there, "passed through");
    EXPECT_EQ(counts_of(there), Counts{});
    // The call before counted nothing, so these counts belong to this text alone. Byte 0x80 is not
    // ASCII and gives the one C2U_ESC_BYTE, and the spelled-out <U+0041> gives the one
    // U2T_RESTORE_EXT_ESC.
    convert_string(there, "a\x80<U+0041>");
    EXPECT_EQ(counts_of(there), (Counts{{"C2T", 1},
                                        {"C2T_LOOP", 1},
                                        {"C2U", 1},
                                        {"C2U_LOOP", 2},
                                        {"C2U_ICONV", 2},
                                        {"C2U_ESC_BYTE", 1},
                                        {"C2U_RTRIP", 2},
                                        {"C2U_RTRIP_ICONV", 2},
                                        {"C2U_RTRIP_OK", 2},
                                        {"U2T", 1},
                                        {"U2T_LOOP", 6},
                                        {"U2T_RESTORE_EXT_ESC", 1}}));

    const Handle back = open_handle("ISO-8859-1", OB_ICONV_FROM_UTF8 | OB_ICONV_COUNTERS);
    // The text has six characters, which are the six turns of T2U_LOOP: a, €, U+E0041, U+FFFF,
    // 0x11 and x.
    convert_buffer(back, "a€\U000E0041\uFFFF\x11x", 99);
    EXPECT_EQ(counts_of(back), (Counts{{"T2C", 1},
                                       {"T2C_LOOP", 1},
                                       {"T2U", 1},
                                       {"T2U_LOOP", 6},
                                       {"U2C", 1},
                                       {"U2C_LOOP", 2},
                                       {"U2C_ICONV", 2},
                                       {"U2C_EXT_ESC_BYTE", 1},
                                       {"U2C_RTRIP", 2},
                                       {"U2C_RTRIP_ICONV", 2},
                                       {"U2C_RTRIP_OK", 1},
                                       {"U2C_RTRIP_LOOP", 1},
                                       {"U2C_RTRIP_FWD_CHAR_ICONV", 1},
                                       {"U2C_RTRIP_BWD_CHAR_ICONV", 1},
                                       {"U2C_RTRIP_EXT_ESC_CHAR", 1},
                                       {"U2C_EXT_ESC_ICONV", 2},
                                       {"U2C_RESTORE_ESC", 1}}));

    const char* const* names = nullptr;
    uint32_t *values = nullptr, number = 0;
    // This handle was opened without OB_ICONV_COUNTERS and has none to give. The next call lacks a
    // place for the number, and neither may touch values.
    EXPECT_EQ(ob_iconv_get_cntrs_1(open_handle("UTF-8", 0).get(), &names, &values, &number), OB_ICONV_FAILED);
    EXPECT_EQ(ob_iconv_get_cntrs_1(back.get(), &names, &values, nullptr), OB_ICONV_FAILED);
    EXPECT_EQ(values, nullptr);
}

TEST(Strings, EndUpWhereTheCallerAsked) {
    enum Place { input, own_buffer, allocated };
    // In place works only if the result is no longer than the text: <U+00E9> shrinks from 8 bytes
    // to 2, but the single byte 0xE9 grows to 2 and has to go elsewhere. The room must hold the
    // NUL too, so "hello" fits 6 bytes and not 5, and é fits 3 and not 2. When the text is
    // converted in place, a buffer that is too small does no harm.
    const struct {
        const char* text;
        bool in_place;
        size_t room;           // 0 without a buffer
        const char* expected;  // null when it does not fit
        Place place;
    } cases[] = {
        {"hello", true, 0, "hello", input},
        {"hello", true, 1, "hello", input},
        {"hello", false, 0, "hello", allocated},
        {"hello", false, 6, "hello", own_buffer},
        {"hello", false, 5, nullptr},
        {"<U+00E9>", true, 0, "é", input},
        {"<U+00E9>", true, 3, "é", input},
        {"\xE9", true, 0, "é", allocated},
        {"\xE9", true, 3, "é", own_buffer},
        {"\xE9", false, 2, nullptr},
    };
    const Handle handle = open_handle("ISO-8859-1", OB_ICONV_TO_UTF8);
    for (const auto& c : cases) {
        SCOPED_TRACE(&c - cases);
        std::string text = c.text;
        std::vector<char> buffer(c.room);
        char* out = buffer.data();
        // A size of 0 leaves it to the library to measure the text. It comes back as the length
        // with the NUL, 6 for "hello".
        size_t in_size = 0, out_size = c.room;
        ASSERT_EQ(ob_iconv_str_1(handle.get(), c.in_place, text.data(), &in_size, &out, &out_size),
                  c.expected ? 0 : OB_ICONV_OUTPUT_FULL);
        if (!c.expected) continue;
        EXPECT_STREQ(out, c.expected);
        EXPECT_EQ(in_size, strlen(c.text) + 1);
        EXPECT_EQ(out_size, strlen(c.expected) + 1);
        // A result that lies neither in the text nor in the buffer was allocated by the library
        // and belongs to the caller, who frees it.
        const Place place = out == text.data() ? input : out == buffer.data() ? own_buffer : allocated;
        EXPECT_EQ(place, c.place);
        if (place == allocated) free(out);
    }
}

TEST(Strings, ConvertInSeveralPassesWhenMemoryIsShort) {
    std::string text, expected;
    // The second choice of pivot buffer ends within these escapes.
    for (int i = 0; i < 55; ++i) {
        // Each of these bytes is invalid in EUC-JP and turns into an escape of three characters,
        // so 55 of them fill the pivot buffer much faster than ordinary text.
        text += "\xFF";
        expected += "\uFFFF\u0171\u00FF";
    }
    for (int i = 0; i < 6; ++i) {
        text += "<U+20AC>";
        expected += "€";
    }
    const Handle handle = open_handle("EUC-JP", OB_ICONV_COUNTERS);
    // The result takes 55 times 7 bytes, 6 times 3 and the NUL, 404 in all. The room is ample, so
    // the passes counted below are not due to a full output.
    char room[1000], *out = room;
    size_t in_size = 0, out_size = sizeof room;
    // The watch spans just the conversion, so the allocations of the assertions and of counts_of
    // stay out of it.
    watch_allocations(1);
    const int result = ob_iconv_str_1(handle.get(), 0, text.data(), &in_size, &out, &out_size);
    stop_watching_allocations();
    ASSERT_EQ(result, 0);
    EXPECT_EQ(room, expected);
    // A text converted in one go counts 1 here, as in the counter test above. Three turns mean
    // that it went through in pieces, which must join without a seam even where an escape was cut.
    EXPECT_EQ(counts_of(handle)["C2T_LOOP"], 3);
}

TEST(Strings, SurviveEachFailedAllocation) {
    const Handle handle = open_handle("ISO-8859-1", OB_ICONV_FROM_UTF8);
    // Each € takes 3 bytes here but 8 as <U+20AC>, so the result is 10 bytes longer than the text.
    char text[] = "€€ outgrows the first guess", *out = nullptr;
    size_t in_size = 0, out_size = 0;
    const auto convert = [&] { return ob_iconv_str_1(handle.get(), 0, text, &in_size, &out, &out_size); };
    fail_each_allocation(convert, [&](int result, bool failed) {
        // A failed allocation need not fail the call, which may manage without it. If there is a
        // result it must be complete, and if there is none the call must say so and leave the
        // pointer null.
        EXPECT_EQ(result, failed && !out ? OB_ICONV_NO_MEMORY : 0);
        EXPECT_STREQ(out, result == 0 ? "<U+20AC><U+20AC> outgrows the first guess" : nullptr);
        free(std::exchange(out, nullptr));
    });
}

TEST(Calls, CheckTheirArguments) {
    const Handle handle = open_handle("ISO-8859-1", OB_ICONV_TO_UTF8);
    char text[] = "abc", room[8];
    char *in = text, *out = room, *null = nullptr;
    size_t in_size = 3, out_size = sizeof room;
    // The size has to include the NUL, and 3 leaves out that of "abc".
    EXPECT_EQ(ob_iconv_str_1(handle.get(), 0, text, &in_size, &out, &out_size), OB_ICONV_FAILED);
    EXPECT_EQ(ob_iconv_str_1(handle.get(), 0, text, nullptr, &out, &out_size), OB_ICONV_FAILED);
    // As with iconv, a null input is a valid request and not an error, whereas input without an
    // output buffer is refused.
    EXPECT_EQ(ob_iconv_buf_1(handle.get(), &null, nullptr, nullptr, nullptr), 0);
    EXPECT_EQ(ob_iconv_buf_1(handle.get(), &in, &in_size, &null, &out_size), OB_ICONV_FAILED);

    // The pivot functions report as iconv does, through SIZE_MAX and errno. On success errno may
    // hold an older value, so it is not read then.
    const auto error_of = [](size_t result) { return result == SIZE_MAX ? errno : 0; };
    EXPECT_EQ(error_of(ob_iconv_client_to_utf8_pivot_sup(handle.get(), nullptr, nullptr, &out, &out_size)), 0);
    // A missing output counts as one without room, hence E2BIG.
    EXPECT_EQ(error_of(ob_iconv_client_to_utf8_pivot_sup(handle.get(), &in, &in_size, nullptr, nullptr)), E2BIG);
    // Neither the two-byte pivot nor the opposite direction suits this handle, so both calls give
    // EBADF. They must leave pointers and counts alone, or the conversion after them would not
    // yield the whole "abc".
    EXPECT_EQ(error_of(ob_iconv_client_to_utf8_pivot_bmp(handle.get(), &in, &in_size, &out, &out_size)), EBADF);
    EXPECT_EQ(error_of(ob_iconv_utf8_to_client_pivot_sup(handle.get(), &in, &in_size, &out, &out_size)), EBADF);
    EXPECT_EQ(error_of(ob_iconv_client_to_utf8_pivot_sup(handle.get(), &in, &in_size, &out, &out_size)), 0);
    EXPECT_EQ(std::string(room, out), "abc");

    // This is a second pointer to the same object. Duplicating nothing must overwrite it with
    // null, while handle still owns the converter and closes it.
    ob_iconv_t* copy = handle.get();
    ob_iconv_dup_1(nullptr, &copy);
    EXPECT_EQ(copy, nullptr);
    ob_iconv_close_1(nullptr);
}

}  // namespace
}  // namespace qz::test
