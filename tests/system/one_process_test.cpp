// A daemon that links every library.

#include <dlfcn.h>
#include <gmock/gmock.h>

#include "pe_gs.h"
#include "qz_ob_proc.h"
#include "qz_sec.h"
#include "qz_tr.h"
#include "qz_wyn.h"
#include "qz_zuv.h"
#include "tests/support/errors.h"
#include "tests/support/trace_reader.h"
#include "zelkit.h"

namespace qz::test {

// RTLD_NOLOAD returns a handle only if the library is already loaded, and dlsym then searches from
// that library on. The bad call made through its pointer must set the Zelk_errno that this program
// sees. The variable is zeroed in each round, or the previous library's error would satisfy the
// check.
TEST(OneProcess, HasOneCryptoErrorVariable) {
    for (const char* name : {"libqz_ob.so.1", "libqz_sec.so.1", "libqz_wyn.so.1"}) {
        void* const library = dlopen(name, RTLD_NOW | RTLD_NOLOAD);
        ASSERT_TRUE(library) << name;
        const auto own_copy = reinterpret_cast<decltype(&Zelk_desKey)>(dlsym(library, "Zelk_desKey"));
        const uint8_t key[ZELK_DES_BLOCK_SIZE] = {};
        Zelk_errno = 0;
        EXPECT_FALSE(own_copy(key, 0, nullptr));
        EXPECT_EQ(Zelk_errno, ZELK_ERR_BAD_ARGUMENT) << name;
    }
}

// Each failing call must replace the error that another library left in the thread's record, and
// the last call, which succeeds, must clear it.
TEST(OneProcess, HasOneErrorPerThread) {
    EXPECT_NE(sec_start(nullptr, 0, nullptr), SEC_S_SUCCESS);
    EXPECT_STREQ(current_error()->ob_msg_cat, "qzsec.cat");
    EXPECT_NE(sec_check_typed_key(0), SEC_S_SUCCESS);
    EXPECT_STREQ(current_error()->ob_msg_cat, "qzwyn.cat");
    EXPECT_NE(tr_set_trace_levels_1("no colon"), 0);
    EXPECT_STREQ(current_error()->ob_msg_cat, "qz_tr.cat");
    pe_gs_mivo_version_t version;
    EXPECT_EQ(pe_gs_get_mivo_installed_version(&version), PE_GS_OK);
    EXPECT_EQ(current_error_id(), 0);
}

// One level pattern covers both components, the dot standing for either last letter. of() leaves
// out the start record, so two records per call remain.
TEST(OneProcess, TracesBothSecurityLibrariesIntoOneFile) {
    const char* path = "/var/tmp/daemon.trace";
    setenv("QZ_TR_FILENAME", path, true);
    setenv("QZ_TR_TRACE_LEVELS", "_SE.:API=1", true);
    sec_start(nullptr, 0, nullptr);
    sec_check_typed_key(0);

    std::vector<std::string> writers;
    for (const TraceRecord& record : read_trace(path).of()) writers.push_back(record.component);
    EXPECT_THAT(writers, testing::ElementsAre("_SEA", "_SEA", "_SEM", "_SEM"));
}

}  // namespace qz::test
