// Handles on a system whose iconv_open fails.

#include <dlfcn.h>
#include <gmock/gmock.h>

#include "tests/conversion/conversion.h"

namespace {

// Conversions from a code set whose name begins so are refused with that errno.
const char* refused_source;
int refusal;

}  // namespace

extern "C" iconv_t iconv_open(const char* to, const char* from) {
    static const auto real = reinterpret_cast<decltype(&iconv_open)>(dlsym(RTLD_NEXT, "iconv_open"));
    if (!refused_source || !std::string_view{from}.starts_with(refused_source)) return real(to, from);
    errno = refusal;
    return reinterpret_cast<iconv_t>(-1);
}

namespace qz::test {
namespace {

TEST(LimitedSystem, WithoutUcs4TheProcessUsesUcs2) {
    refused_source = "UCS-4";
    refusal = EINVAL;
    EXPECT_EQ(convert_string(open_handle("GB18030", OB_ICONV_FROM_UTF8), "一\U0001F600").text, "\xD2\xBB<U+1F600>");
    EXPECT_EQ(convert_string(open_handle("GB18030", OB_ICONV_TO_UTF8), "\xD2\xBB<U+1F600>").text, "一\U0001F600");
}

TEST(LimitedSystem, AFailedSecondDescriptorGivesItsReason) {
    refused_source = "UCS-";
    for (const auto& [error, result] : {std::pair{EMFILE, 16}, {ENFILE, 16}, {ENOMEM, 15}, {EINVAL, 18}, {EIO, 17}}) {
        refusal = error;
        ob_iconv_t* handle;
        EXPECT_EQ(ob_iconv_open_1("ISO-8859-1", OB_ICONV_TO_UTF8, &handle), result);
    }
}

}  // namespace
}  // namespace qz::test
