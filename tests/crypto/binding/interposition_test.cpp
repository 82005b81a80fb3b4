// This program stands in for the copy of the crypto library that is loaded first: every other copy must use its
// variable and call its functions, even from the source file that defines them.

#include <dlfcn.h>
#include <gmock/gmock.h>

#include "zelkit.h"

static std::vector<std::string> reached;

int Zelk_errno;
void md5Internal(uint32_t*, const void*, int32_t) { reached.push_back(__func__); }
void shaInternal(uint32_t*, const void*, uint32_t) { reached.push_back(__func__); }
void Zelk_trng(Zelk_trng_t*, void*, uint32_t) { reached.push_back(__func__); }
void Zelk_seedPrng(Zelk_prng_t*, const void*, uint32_t) { reached.push_back(__func__); }
void bn_free(bignum_t) { reached.push_back(__func__); }
bignum_t bn_power(bignum_tc, bignum_tc, bignum_tc, bignum_t*) { return reached.push_back(__func__), nullptr; }

// Looking a name up through the library's handle gives that copy's own function, where a plain
// call would reach the one defined in this program.
#define OWN(function) reinterpret_cast<decltype(&function)>(dlsym(library, #function))

TEST(Interposition, EveryCopyDefersToTheFirst) {
    for (const char* path : {CARRIERS}) {
        SCOPED_TRACE(path);
        void* const library = dlopen(path, RTLD_LAZY);
        ASSERT_TRUE(library) << dlerror();
        reached.clear();
        // The refused call at the end of the previous round left its error here.
        Zelk_errno = 0;

        unsigned char bytes[ZELK_SHA_DIGEST_SIZE] = {};
        const unsigned char key[] = {ZELK_RSA_PRIVATE, 0, 8, 77, 7};
        Zelk_prng_t generator{};
        // All zeros means a number without capacity, so bn_new has to replace it when asked for
        // one digit. It hands the old one to bn_free, which is the recorder above and leaves this
        // stack array alone; the new number is released with free.
        uint32_t small[BN_DIGITS] = {};
        bignum_t cell = small;
        OWN(Zelk_md5)(nullptr, "", 0, bytes);
        OWN(Zelk_sha)(nullptr, "", 0, bytes);
        OWN(sec_generate_trn)(1, bytes);
        OWN(Zelk_prng)(&generator, bytes, 0);
        free(OWN(bn_new)(&cell, 1));
        OWN(Zelk_rsa)(key, bytes);
        EXPECT_THAT(reached, testing::ElementsAre("md5Internal", "shaInternal", "Zelk_trng", "Zelk_seedPrng", "bn_free",
                                                  "bn_power"));

        OWN(Zelk_desKey)(bytes, 0, nullptr);
        // The error must land in this program's variable, while the library's own copy of it stays
        // 0.
        EXPECT_EQ(Zelk_errno, ZELK_ERR_BAD_ARGUMENT);
        EXPECT_EQ(*static_cast<int*>(dlsym(library, "Zelk_errno")), 0);
        EXPECT_THAT(static_cast<char*>(dlsym(library, "Zelk_RELEASE")), testing::MatchesRegex("Zelk 1.01 \\(.{6}\\)"));
    }
}
