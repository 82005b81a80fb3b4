// Error objects, their holds, and the capture of inserts.

#include <gmock/gmock.h>

#include <climits>

#include "tests/support/allocations.h"
#include "tests/support/errors.h"
#include "utils/errors/control.h"

namespace qz::test {
namespace {

using testing::ElementsAre;

// Fixes the identifier at 7 and gives no catalog, so a caller tells a captured error (7) from the
// internal failure (-1) by the result alone. The inserts travel as variadic arguments, so their
// types must be exactly those the conversions call for: %lx needs 3L, not 3.
template <class... Inserts>
int set(const char* text, Inserts... inserts) {
    return ob_set_error_1(7, nullptr, nullptr, 0, 0, text, inserts...);
}

// Lists the type codes in insert order, which for numbered conversions is the order of positions
// and not of appearance in the text. The hold keeps the error alive during the walk.
std::vector<ob_error_arg_type_t> current_types() {
    const HeldError error = current_error();
    std::vector<ob_error_arg_type_t> types;
    for (size_t i = 0; i < error->ob_arg_cnt; ++i) types.push_back(error->ob_args[i].ob_arg_type);
    return types;
}

// The temporary hold ends with the return statement. The pointer stays good as long as the error
// remains the current one, so read it before setting another.
const char* current_string(size_t index) { return current_error()->ob_args[index].ob_arg_value.ob_arg_char_str; }

TEST(Error, StartsClearAndKeepsCopiesOfItsTexts) {
    EXPECT_EQ(current_error_id(), 0);
    EXPECT_EQ(current_message(), "XXXX-YYY No error to report.\n");

    std::string ffdc = "ffdc", catalog = "my.cat", text = "Done.\n";
    EXPECT_EQ(ob_set_error_1(12, ffdc.c_str(), catalog.c_str(), 3, 4, text.c_str()), 12);
    // Spoils the caller's strings after the call. The checks below would then see '!' if the error
    // had kept pointers instead of copies.
    ffdc[0] = catalog[0] = text[0] = '!';
    // The hold has to be taken before the error is cleared, or nothing would keep the object alive
    // for the checks that follow.
    const HeldError error = current_error();
    EXPECT_EQ(ob_set_no_error_1(), 0);
    EXPECT_EQ(current_error_id(), 0);

    EXPECT_EQ(error->ob_error_id, 12);
    EXPECT_STREQ(error->ob_ffdc_id, "ffdc");
    EXPECT_STREQ(error->ob_msg_cat, "my.cat");
    EXPECT_EQ(error->ob_msg_set, 3);
    EXPECT_EQ(error->ob_msg_num, 4);
    EXPECT_STREQ(error->ob_msg_default, "Done.\n");
    EXPECT_EQ(error->ob_arg_cnt, 0U);
    EXPECT_EQ(error->ob_args, nullptr);
}

TEST(Error, TypesInsertsByTheirConversions) {
    // A star takes an int insert of its own ahead of the value: %*lx yields 0 and 1 for 2 and 3L,
    // and %.*lf yields 0 and 3 for 5 and 6.0. %% takes none, so nine conversions give ten inserts.
    ASSERT_EQ(set("%hd %% %*lx %llu %.*lf %c %s %p %Lt", 1, 2, 3L, 4LL, 5, 6.0, 'c', "s", nullptr, 7LL), 7);
    EXPECT_THAT(current_types(), ElementsAre(0, 0, 1, 2, 0, 3, 0, 5, 6, 2));

    // Position 1 is used twice, as %g and %.1e, but is captured once. The types come out by
    // position: double, long long, string.
    ASSERT_EQ(set("%3$s %1$g %2$lld %1$.1e", 0.5, 1LL << 40, "last"), 7);
    EXPECT_THAT(current_types(), ElementsAre(3, 2, 5));
    EXPECT_EQ(current_message(), "last 0.5 1099511627776 5.0e-01");
}

TEST(Error, CopiesAsMuchOfAStringAsCanBeShown) {
    // Each case passes the precision as insert 1 and "abcdef" as insert 2. The copy has to serve
    // the most demanding use: precisions 1, 4 (from the star) and 2 copy four characters, while
    // one use without a precision, or with a negative one, needs the whole string.
    const struct {
        const char* text;
        int precision;
        const char* copy;
    } cases[] = {
        {"%d%.3s", 0, "abc"},
        {"%d%.s", 0, ""},
        {"%d%.99s", 0, "abcdef"},
        {"%.*s", 2, "ab"},
        {"%.*s", -1, "abcdef"},
        {"%2$.1s %2$.*1$s %2$.2s", 4, "abcd"},
        {"%1$d %2$s %2$.3s", 0, "abcdef"},
        {"%1$d %2$.3s %2$s", 0, "abcdef"},
    };
    for (const auto& c : cases) {
        ASSERT_EQ(set(c.text, c.precision, "abcdef"), 7) << c.text;
        EXPECT_STREQ(current_string(1), c.copy) << c.text;
    }

    // Two bytes with no terminator, on the heap so that the address sanitizer notices a read past
    // them. With %.2s the capture may not look for an end beyond the precision.
    const std::vector<char> unterminated{'x', 'y'};
    set("%.2s %s", unterminated.data(), nullptr);
    // A null string is kept as null, and becomes "(null)" when the message is rendered.
    EXPECT_EQ(current_string(1), nullptr);
    EXPECT_EQ(current_message(), "xy (null)");
}

TEST(Error, BecomesTheInternalFailureWhenItsTextCannotBeCaptured) {
    // Among these are numbered conversions mixed with plain ones, a position left out (2 in "%1$d
    // %3$d %3$d", whose type would be unknown), one position with two types, and lengths or
    // conversions that are not supported. 4294967297 is 2^32 + 1 and would pass for position 1 if
    // it wrapped to 32 bits.
    const char* const texts[] = {
        nullptr,     "%1$d %d", "%d %1$d",       "%1$*d",       "%.*1$d", "%2$d",  "%1$d %3$d %3$d",
        "%1$d %1$s", "%0$d",    "%Lf",           "%Ld",         "%llf",   "%hhd",  "%n",
        "%C",        "%S",      "%hs",           "%lc",         "%zu",    "%08#x", "%5*d",
        "ends in %", "%1$",     "%4294967297$d", "%2147483648d"};
    for (const char* text : texts) {
        SCOPED_TRACE(text ? text : "no text");
        // Puts another error in place first, so that the -1 read below must come from this call
        // and not from the previous round.
        set_stale_error();
        EXPECT_EQ(set(text, 1, 2, 3), -1);
        EXPECT_EQ(current_error_id(), -1);
    }
    EXPECT_STREQ(current_error()->ob_msg_cat, "clerror");
    EXPECT_EQ(current_message_number(), 2);
    EXPECT_EQ(current_message(), "XXXX-YYY Cannot report error because of internal failure.\n");
}

// Turns variadic arguments into the va_list that ob_set_error_args_1 expects. The result is stored
// so that va_end runs before the return.
int capture(ob_error_arg_t** inserts, qz_uint32_t* count, const char* format, ...) {
    va_list arguments;
    va_start(arguments, format);
    const int result = ob_set_error_args_1(format, arguments, inserts, count);
    va_end(arguments);
    return result;
}

TEST(Error, InsertsCanBeCapturedOnTheirOwn) {
    ob_error_arg_t* inserts = nullptr;
    qz_uint32_t count = 99;
    // A failed capture leaves the count as it was, here 99. The release below must therefore
    // accept a null array whatever count comes with it.
    EXPECT_EQ(capture(&inserts, &count, "%s %q", "a"), -1);
    EXPECT_EQ(count, 99U);
    ob_rel_error_args_1(nullptr, count);

    ASSERT_EQ(capture(&inserts, &count, "%s %ld", "a", -5L), 0);
    ASSERT_EQ(count, 2U);
    EXPECT_STREQ(inserts[0].ob_arg_value.ob_arg_char_str, "a");
    EXPECT_EQ(inserts[1].ob_arg_value.ob_arg_long, -5);
    ob_rel_error_args_1(inserts, count);
}

// The address sanitizer reports a hold too few or too many.
TEST(Error, LivesWhileAnyoneHoldsIt) {
    set_stale_error();
    ob_error_t *packaged = nullptr, *duplicate = nullptr;
    // Packaging hands the error to the caller without making it current, so the stale one is still
    // there.
    EXPECT_EQ(ob_pkg_error_1(&packaged, 5, nullptr, nullptr, 0, 0, "%s", "kept"), 5);
    EXPECT_EQ(current_error_id(), stale_error_id);
    // Setting the error that is already current must leave it with one hold for being current.
    // Dropping the old hold before taking the new one could free it, and taking a second would
    // leak it.
    EXPECT_EQ(ob_pset_error_1(packaged), 5);
    EXPECT_EQ(ob_pset_error_1(packaged), 5);
    // Gives up the caller's hold; from here the current error's own hold keeps the text alive.
    ob_rel_error_1(packaged);
    EXPECT_EQ(current_message(), "kept");

    // A duplicate is the same object with one more hold. It becomes the last one when the current
    // error is cleared, and its release frees the object.
    ob_dup_error_1(packaged, &duplicate);
    EXPECT_EQ(duplicate, packaged);
    EXPECT_EQ(ob_pset_error_1(nullptr), 0);
    EXPECT_EQ(message_of(duplicate), "kept");
    ob_rel_error_1(duplicate);

    // "No error" is a shared object: packaging it and duplicating null give the same pointer.
    // Releasing it more often than it was handed out, or releasing null, must leave it in place as
    // the current error.
    EXPECT_EQ(ob_pkg_no_error_1(&packaged), 0);
    ob_dup_error_1(nullptr, &duplicate);
    EXPECT_EQ(duplicate, packaged);
    for (ob_error_t* unheld : {packaged, packaged, packaged, static_cast<ob_error_t*>(nullptr)}) ob_rel_error_1(unheld);
    EXPECT_EQ(current_error().get(), packaged);
}

TEST(Error, CanBeBuiltOverTheCallersMemory) {
    char text[] = "%s!", name[] = "mine";
    const ob_error_arg_t insert{OB_ERROR_ARG_CHAR_STR, {.ob_arg_char_str = name}};
    ob_error_t* error = nullptr;
    EXPECT_EQ(ob_apkg_error_1(&error, 8, nullptr, nullptr, 0, 0, text, &insert, 1), 8);
    // The pointers are compared, not the contents: this error refers to the caller's text and
    // insert. They must outlive it, and its release must not free them, since they lie on the
    // stack.
    EXPECT_EQ(error->ob_msg_default, text);
    EXPECT_EQ(error->ob_args, &insert);
    EXPECT_EQ(message_of(error), "mine!");
    ob_rel_error_1(error);
}

TEST(Error, IsNeverFreedOnceItsCountHasOverflowed) {
    // Static, so that a pointer to the object remains at exit and the leak check does not report
    // memory that is meant to stay.
    static ob_error_t* error;
    ob_pkg_error_1(&error, 1, nullptr, nullptr, 0, 0, "for good");
    // A reference into the error's control data, read once more after the release. That is valid
    // because the object is no longer freed.
    int& holds = errors::control_of(*error).ob_error_extref;
    holds = INT_MAX;  // in place of two billion calls
    // Goes past INT_MAX. From then on neither a further hold nor a release may bring the count
    // back to where it could reach zero; it ends at -1.
    ob_dup_error_1(error, &error);
    ob_dup_error_1(error, &error);
    ob_rel_error_1(error);
    EXPECT_EQ(holds, -1);
}

TEST(Error, SurvivesEachFailedAllocationAndClearsWithoutAny) {
    std::string many = "%1$s %2$s";
    // Forty more uses of insert 2 that print nothing. The format grows to 42 conversions over two
    // inserts, while the message stays "a b".
    for (int i = 0; i < 40; ++i) many += "%2$.0s";
    // The internal failure has to be reported even when memory is what ran out, so the current
    // identifier must agree with the result in both outcomes.
    fail_each_allocation([&] { return set(many.c_str(), "a", "b"); },
                         [](int result, bool failed) {
                             EXPECT_EQ(result, failed ? -1 : 7);
                             EXPECT_EQ(current_error_id(), result);
                         });
    EXPECT_EQ(current_message(), "a b");

    // This hold lets the error survive the two clearings, so that it can be set again while
    // allocations are counted.
    const HeldError kept = current_error();
    EXPECT_EQ(
        count_allocations([&] { return ob_set_no_error_1() + ob_set_no_error_1() + ob_pset_error_1(kept.get()); }), 0U);
}

TEST(Error, IsNotRecordedInAProcessThatHasRunOutOfKeys) {
    pthread_key_t key = 0;
    std::vector<pthread_key_t> keys;
    while (pthread_key_create(&key, nullptr) == 0) keys.push_back(key);
    // Clearing succeeds without a key. It has to be this process's first use of the current error,
    // since a key obtained earlier would still serve.
    const int cleared = ob_set_no_error_1();
    for (const pthread_key_t taken : keys) pthread_key_delete(taken);

    EXPECT_EQ(cleared, 0);
    // The keys were given back above, yet recording still fails: the failed attempt to get a key
    // is remembered and not repeated.
    EXPECT_EQ(set("text"), -1);
    EXPECT_EQ(ob_pset_error_1(nullptr), -1);
    EXPECT_EQ(current_error_id(), -1);
}

}  // namespace
}  // namespace qz::test
