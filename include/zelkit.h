/* The crypto library: digests, random generators, ciphers, big numbers, RSA and Diffie-Hellman.
 *
 * libqz_ob, libqz_sec and libqz_wyn each export it; the copy that a process loads first serves all three.
 * All state but Zelk_errno belongs to the caller, so calls on different states may run side by side.
 * Pointers are not checked, and bytes need no alignment. Where a call takes room for its result, NULL makes it
 * allocate that room, which the caller then releases with free (a big number with bn_free). */
#ifndef ZELKIT_H
#define ZELKIT_H

#include <stdint.h>

#include "qz.h"

#ifdef __cplusplus
extern "C" {
#endif

/* The library's name, release and build tag. */
extern const char Zelk_RELEASE[];

/* ----------------------------------------------------------------------------------------------------------------
 * Errors
 * ---------------------------------------------------------------------------------------------------------------- */

/* Why a call failed. It is one variable for the whole process, written without a lock and never cleared:
 * test the call's result first. Every call that allocates can fail with ZELK_ERR_NO_MEMORY. */
extern int Zelk_errno;

enum {
    ZELK_ERR_DIVISION_BY_ZERO = -1,
    ZELK_ERR_NEGATIVE_EXPONENT = -2,
    ZELK_ERR_POWER_TOO_LARGE = -3,
    ZELK_ERR_EMPTY_RANGE = -4,
    ZELK_ERR_BAD_ARGUMENT = -5,
    ZELK_ERR_NO_INVERSE = -6,
    ZELK_ERR_NO_MEMORY = -7,
    ZELK_ERR_BAD_KEY = -8 /* an RSA key of unknown type, or one that cannot be used */
};

/* ----------------------------------------------------------------------------------------------------------------
 * Digests
 *
 * A state is the chaining words followed by the number of blocks fed so far.
 *
 * This MD5 is NOT that of RFC 1321: it reads the message words and writes the digest words most significant byte
 * first, and has a length trailer of its own. Stored signatures and peers depend on it. SHA-1 is that of FIPS 180.
 * ---------------------------------------------------------------------------------------------------------------- */

enum {
    ZELK_HASH_BLOCK_SIZE = 64,
    ZELK_MD5_STATE_WORDS = 5,
    ZELK_MD5_DIGEST_SIZE = 16,
    ZELK_SHA_STATE_WORDS = 6,
    ZELK_SHA_DIGEST_SIZE = 20
};

/* Starts a digest and returns the state. NULL when it cannot be allocated; Zelk_errno is left alone. */
uint32_t* Zelk_md5Init(uint32_t* state);
uint32_t* Zelk_shaInit(uint32_t* state);

/* Feeds data and, when digest is given, finishes; the state must then be started again.
 * Without a digest the bytes after the last whole block are DROPPED, so only the last call may carry a part of one.
 * A NULL state stands for a fresh one. */
void Zelk_md5(uint32_t* state, const void* data, uint32_t dataLen, unsigned char* digest);
void Zelk_sha(uint32_t* state, const void* data, uint32_t dataLen, unsigned char* digest);

/* Compresses whole blocks into the chaining words, without counting them. Nothing for a count below 1. */
void md5Internal(uint32_t* state, const void* data, int32_t blocks);
void shaInternal(uint32_t* state, const void* data, uint32_t blocks);

/* ----------------------------------------------------------------------------------------------------------------
 * Random generators
 *
 * Zero-fill a state before its first use, and use it on one thread at a time. A forked child inherits it as it is.
 * ---------------------------------------------------------------------------------------------------------------- */

typedef struct Zelk_trng_s {
    uint32_t syms[16];       /* how often each sample value was seen in this refill */
    unsigned char sbuf[256]; /* the samples, two to a byte */
    unsigned char accu[8];   /* the pool */
    uint32_t bytes;          /* pool bytes not yet handed out */
    uint32_t nsam;           /* samples to take before the next entropy estimate */
} Zelk_trng_t;

typedef struct Zelk_prng_s {
    uint32_t trngMix;  /* set by the owner: every trngMix-th byte is mixed with a true random one; 0 for never */
    uint32_t trngTime; /* set by the owner: the least processor seconds between two pool refills for mixing */
    Zelk_trng_t trngState;
    unsigned char seed[32];
    uint32_t ri; /* counts the output; 0 while not seeded */
    uint32_t rt; /* processor seconds at the last seeding, or refill for mixing */
} Zelk_prng_t;

/* Writes true random bytes, last byte first. They come from the jitter of the processor-time clock combined with
 * the kernel's generator; the process is stopped when the kernel offers none. Each 8 bytes cost a slow refill. */
void Zelk_trng(Zelk_trng_t* T, void* data, uint32_t len);

/* Seeds from min(len, 32) true random bytes when data is NULL. Given bytes are stored in reverse order and not hashed:
 * the stream is then repeatable, and its first six bytes are seed bytes. */
void Zelk_seedPrng(Zelk_prng_t* state, const void* data, uint32_t len);

/* Writes pseudo-random bytes. A state that is not seeded seeds itself first, even when len is 0. */
void Zelk_prng(Zelk_prng_t* state, void* to, uint32_t len);

/* Fills the array from a true random generator of its own. Returns 0, or -1 for a count below 1 or a NULL array.
 * Neither Zelk_errno nor the thread's error is set. */
qz_int32_t sec_generate_trn(qz_int32_t nbytes, void* array);

/* Returns one random byte per call. The library calls it on the calling thread only, and never keeps it. */
typedef unsigned char (*Zelk_rsrc_t)(void);

/* ----------------------------------------------------------------------------------------------------------------
 * Ciphers
 *
 * Zelk_aes and Zelk_des share these rules:
 *   mode  ZELK_ENCRYPT, or any other value to decrypt.
 *   iv    NULL for ECB. Otherwise CBC: one block, replaced by the last cipher block so that a further call chains on.
 *   to    may equal from. With NULL nothing is written, so CBC encryption leaves an authentication code in iv.
 *   len   whole blocks. Otherwise they set ZELK_ERR_BAD_ARGUMENT and touch nothing.
 * They only read the schedule, so threads may share it.
 * ---------------------------------------------------------------------------------------------------------------- */

enum {
    ZELK_ENCRYPT = 0,
    ZELK_DECRYPT = 1,
    ZELK_AES_BLOCK_SIZE = 16,
    ZELK_DES_BLOCK_SIZE = 8,
    ZELK_DES_KEY_SIZE = 8,
    ZELK_RC4_STATE_SIZE = 258
};

/* The 32-bit words of a key schedule. */
#define ZELK_AES_SCHEDULE_WORDS(keyLen, blockSize) \
    (2 + 2 * (((keyLen) > (blockSize) ? (keyLen) : (blockSize)) / 4 + 7) * ((blockSize) / 4))
#define ZELK_DES_SCHEDULE_WORDS(nKeys) (1 + 32 * (nKeys))

/* Builds and returns a Rijndael schedule. Key and block each have 16, 24 or 32 bytes; 16-byte blocks give AES.
 * NULL with ZELK_ERR_BAD_ARGUMENT for another size. */
uint32_t* Zelk_aesKey(const void* rawKey, int32_t keyLen, uint32_t* key, int32_t blockSize);
void Zelk_aes(int32_t mode, const uint32_t* key, void* iv, const void* from, void* to, uint32_t len);

/* Builds and returns the schedule of 1 (DES), 2 or 3 (triple DES, EDE) consecutive keys. Parity bits are ignored and
 * weak keys accepted. NULL with ZELK_ERR_BAD_ARGUMENT for another count, which Zelk_des refuses in a schedule too. */
uint32_t* Zelk_desKey(const void* rawKey, int32_t nKeys, uint32_t* key);
void Zelk_des(int32_t mode, const uint32_t* key, void* iv, const void* from, void* to, uint32_t len);

/* Builds and returns an RC4 state. NULL with ZELK_ERR_BAD_ARGUMENT for an empty key. */
unsigned char* Zelk_rc4Key(const void* rawKey, uint32_t keylen, unsigned char* key);

/* Writes data XOR the next bytes of the key stream, and advances the state. to may equal data. */
void Zelk_rc4(unsigned char* key, const void* data, void* to, uint32_t len);

/* ----------------------------------------------------------------------------------------------------------------
 * Big numbers
 *
 * A number is one array of words: three header words, then digits of base 2^32, least significant first.
 * Its top digit is never 0; zero has length 0 and sign 0. The time that a call takes depends on its operands.
 *
 * A call returns its result, or NULL on failure, and puts it where its result cell (a bignum_t*) says:
 *   the cell is NULL             in a new number, which the caller frees;
 *   it holds NULL                in a new number, which is stored in the cell;
 *   it holds a number with room  in that number;
 *   it holds a smaller one       in a new number, which replaces it; the old one is freed.
 * Unless a call says otherwise, a cell may hold one of its operands.
 * ---------------------------------------------------------------------------------------------------------------- */

typedef uint32_t* bignum_t;
typedef const uint32_t* bignum_tc;

enum {
    BN_CAPACITY = 0, /* index of the number of digits allocated */
    BN_SIGN = 1,     /* index of the sign: 1 when negative, else 0 */
    BN_LENGTH = 2,   /* index of the number of digits in use */
    BN_DIGITS = 3    /* index of the lowest digit */
};

/* Zero, with room for nDigits. ZELK_ERR_BAD_ARGUMENT for a negative count. */
bignum_t bn_new(bignum_t* c, int32_t nDigits);

/* A new copy of the same capacity. NULL when memory runs out; Zelk_errno is left alone. */
bignum_t bn_clone(bignum_tc b);

/* Wipes and releases a number. NULL is allowed. */
void bn_free(bignum_t b);

/* Negative, 0 or positive as a is below, equal to or above b. Between numbers of one sign and different lengths the
 * result is as large as that difference; otherwise it is -1, 0 or 1. */
int bn_compare(bignum_tc a, bignum_tc b);

/* a + b and a - b. They need room for at most one digit more than the longer operand has. */
bignum_t bn_add(bignum_tc a, bignum_tc b, bignum_t* c);
bignum_t bn_subtract(bignum_tc a, bignum_tc b, bignum_t* c);

/* a * b. It needs room for the digits of both, and the cell must not hold a or b. */
bignum_t bn_multiply(bignum_tc a, bignum_tc b, bignum_t* c);

/* Does nothing and returns NULL. To square, give bn_multiply the same number twice. */
bignum_t bn_karatsubaSquaring(void);

/* Divides towards zero, so the remainder has the sign of a. Here a NULL cell means that the result is not wanted.
 * Returns the remainder when r is given, else the quotient.
 * ZELK_ERR_DIVISION_BY_ZERO; ZELK_ERR_BAD_ARGUMENT when neither cell is given. */
bignum_t bn_divide(bignum_tc a, bignum_tc b, bignum_t* q, bignum_t* r);

/* These work on the magnitude and keep the sign. A negative shift or bit number gives ZELK_ERR_BAD_ARGUMENT
 * (bn_checkBit just returns 0). The lowest set bit of zero is -1. */
int bn_bitLength(bignum_tc b);
int bn_lowestSetBit(bignum_tc b);
bignum_t bn_shiftRight(bignum_tc b, int32_t n, bignum_t* c);
bignum_t bn_shiftLeft(bignum_tc b, int32_t n, bignum_t* c);
int bn_checkBit(bignum_tc b, int32_t nthBit);

/* Sets or clears a bit of b and returns b; or, when b lacks the room, frees it and returns a larger number.
 * On failure b is unchanged and still the caller's. */
bignum_t bn_setBit(bignum_t b, int32_t nthBit, int bitValue);

/* Writes b in a radix from 2 to 16, with upper-case letters. cp must hold the sign, the digits and a NUL.
 * NULL for another radix or when memory runs out; Zelk_errno is left alone. */
char* bn_toString(bignum_tc b, int radix, char* cp);

/* Reads an optional "-" and at least one digit, of either case, in a radix from 2 to 16; else ZELK_ERR_BAD_ARGUMENT.
 * After a bad character the cell holds a number of no particular value, which is the caller's to free. */
bignum_t bn_fromString(const char* s, int radix, bignum_t* c);

/* Overwrites b, dropping the digits for which it has no room. With signum 0 the value is signed; otherwise it is
 * an unsigned magnitude that takes the sign of signum. */
void bn_fromLong(bignum_t b, int64_t value, int signum);

/* The low 64 bits of the magnitude, negated when b is negative. */
int64_t bn_toLong(bignum_tc b);

/* Reads bytes, most significant first. With signum 0 they are a two's complement; otherwise a magnitude that takes
 * the sign of signum. ZELK_ERR_BAD_ARGUMENT for a negative len. */
bignum_t bn_fromData(int signum, const void* data, int32_t len, bignum_t* c);

/* Writes b (with a negative sign: -b) as a two's complement, most significant byte first, extended to minLen bytes.
 * Only sign 0 makes room for a sign bit; otherwise just the bytes of the magnitude are counted, none for zero.
 * Returns the number of bytes written. */
int bn_toData(bignum_tc b, void* data, int32_t minLen, int sign);

/* A random number of the sign of limit and a smaller magnitude, from exactly four bytes per digit of limit.
 * The top digit is reduced by a remainder, so it is not quite uniform. The cell must not hold limit.
 * ZELK_ERR_EMPTY_RANGE when limit is zero. */
bignum_t bn_random(bignum_tc limit, Zelk_rsrc_t rsrc, bignum_t* c);

/* base to the power of exp, reduced by mod unless that is NULL. Zero to any power, even zero, is zero.
 * ZELK_ERR_NEGATIVE_EXPONENT; ZELK_ERR_DIVISION_BY_ZERO for a zero modulus; without one, ZELK_ERR_POWER_TOO_LARGE
 * when the bit length of base times exp exceeds 2^29 - 1. */
bignum_t bn_power(bignum_tc base, bignum_tc exp, bignum_tc mod, bignum_t* c);

/* Fermat's test: 1 when primeBase^(candidate - 1) mod candidate is 1, else 0.
 * 0 with ZELK_ERR_BAD_ARGUMENT when either is below 2. */
int bn_isPseudoPrime(bignum_tc candidate, uint32_t primeBase);

/* The Miller-Rabin test: 1 when num passes one round per two bits of the certainty prob (at least one), else 0. */
int bn_isProbablePrime(bignum_tc num, int32_t prob, Zelk_rsrc_t rsrc);

/* The first prime from start upward (with strongPrime: whose half, rounded down, is prime too), or zero when that is
 * not below limit, which may be NULL. A positive prob is the base of a Fermat test, any other the negated certainty
 * of a Miller-Rabin test. A start up to 8171 gives the next prime whatever limit, prob and strongPrime say.
 * A cell that holds start needs room for one digit more than limit has, or without a limit two more than start.
 * ZELK_ERR_EMPTY_RANGE when start is not below limit; ZELK_ERR_BAD_ARGUMENT for a limit of 0 or 1, a prob of 1 or
 * too little room. */
bignum_t bn_findPrime(bignum_tc start, bignum_tc limit, int32_t prob, int strongPrime, Zelk_rsrc_t rsrc,
                      bignum_t* prime);

/* Solves u * x + v * y = gcd(u, v): euclid1 receives x, euclid2 the product v * y, and euclid3 the divisor.
 * Here a NULL cell means that the result is not wanted. Returns 0, or -1 when memory runs out. */
int bn_extendedEuclid(bignum_tc u, bignum_tc v, bignum_t* euclid1, bignum_t* euclid2, bignum_t* euclid3);

/* The greatest common divisor of two numbers that are not negative. */
bignum_t bn_gcd(bignum_tc u, bignum_tc v, bignum_t* gcd);

/* The inverse of n, from 0 to mod - 1. ZELK_ERR_NO_INVERSE when the two have a common divisor. */
bignum_t bn_modInverse(bignum_tc n, bignum_tc mod, bignum_t* invp);

/* ----------------------------------------------------------------------------------------------------------------
 * Key blobs
 *
 * A blob is a type byte, the size in bits (two bytes) and numbers that are padded to their fields, all most
 * significant byte first. Below, M is that size in bytes and L half of it, both rounded up.
 *
 * THE CALLS TAKE NO LENGTHS AND TRUST THE SIZES THAT A BLOB STATES. Check a blob from outside against its real length
 * before passing it.
 * ---------------------------------------------------------------------------------------------------------------- */

enum {
    ZELK_BLOB_HEADER_SIZE = 3,

    ZELK_RSA_PRIVATE_CRT = 0x10, /* p, q < p, d mod (p - 1), d mod (q - 1), 1/q mod p: L bytes each */
    ZELK_RSA_PRIVATE = 0x11,     /* n, d: M bytes each */
    ZELK_RSA_PUBLIC = 0x12,      /* n in M bytes; a length byte and e */

    ZELK_DH_PRIVATE = 0x30, /* as ZELK_DH_PARAMS, optionally followed by a private value of M bytes */
    ZELK_DH_PUBLIC = 0x31,  /* read as ZELK_DH_PARAMS */
    ZELK_DH_PARAMS = 0x32   /* p in M bytes; a length byte and the generator */
};

/* The size in bytes of a modulus or message, and of each kind of blob that the library writes. */
#define ZELK_MODULUS_SIZE(bits) (((bits) + 7) / 8)
#define ZELK_RSA_PRIVATE_CRT_SIZE(bits) (ZELK_BLOB_HEADER_SIZE + 5 * (((bits) + 15) / 16))
#define ZELK_RSA_PRIVATE_SIZE(bits) (ZELK_BLOB_HEADER_SIZE + 2 * ZELK_MODULUS_SIZE(bits))
#define ZELK_RSA_PUBLIC_SIZE(bits, exponentLen) (ZELK_BLOB_HEADER_SIZE + ZELK_MODULUS_SIZE(bits) + 1 + (exponentLen))
#define ZELK_DH_PARAMS_SIZE(bits) (ZELK_BLOB_HEADER_SIZE + ZELK_MODULUS_SIZE(bits) + 2)

/* Public exponents, each a length byte followed by the number: 3 and 65537. */
extern const unsigned char Zelk_RSA_PUB_EXP_3[2];
extern const unsigned char Zelk_RSA_PUB_EXP_FERMAT4[4];

/* Added to a key type, chooses how primes are tested: 2 to 11 is the base of a Fermat test, 12 to 255 the certainty
 * of a Miller-Rabin test. The default, 0, is a certainty of 80 for keys below 512 bits and of 12 for others. */
#define ZELK_RSA_TEST_QUALITY(quality) ((quality) << 8)

/* Generates and returns a private key of type ZELK_RSA_PRIVATE or ZELK_RSA_PRIVATE_CRT whose modulus has exactly
 * keySize bits. NULL with ZELK_ERR_BAD_KEY for another type; with ZELK_ERR_BAD_ARGUMENT for a size that is odd or
 * outside 28 to 65534, an even exponent or a test quality of 1. */
unsigned char* Zelk_rsaKeyGen(int32_t keySize, int32_t keyType, const unsigned char* pub_exp, unsigned char* keyData,
                              Zelk_rsrc_t rsrc);

/* Writes and returns the public key of a private one, given the exponent that it was generated with.
 * NULL with ZELK_ERR_BAD_ARGUMENT when the blob is no private key or its modulus exceeds its size. */
unsigned char* Zelk_rsaMakePublicKey(const unsigned char* rsaKey, const unsigned char* pubExp, unsigned char* pubKey);

/* Raises the M bytes of message, which must be a number below n, to the key's exponent in place. No padding is added
 * or checked. Returns M; or 0, with message untouched and ZELK_ERR_BAD_KEY, for a blob of another type, a
 * zero modulus, or a CRT form with an odd size, a zero q, a p not above q or a product wider than M bytes. */
int Zelk_rsa(const unsigned char* keyData, unsigned char* message);

/* Writes and returns a group: a safe prime of keySize bits and a generator. Without rsrc it is the built-in group
 * of 512 or 1024 bits. NULL with ZELK_ERR_BAD_ARGUMENT when there is none, or for a size outside 14 to 65535. */
unsigned char* Zelk_dhParams(int32_t keySize, unsigned char* dhparams, Zelk_rsrc_t rsrc);

/* Generates a private and a public value of M bytes each. Returns M; or 0, with both untouched and
 * ZELK_ERR_BAD_ARGUMENT, for a blob of another type or a zero prime. */
int Zelk_dhKey(const unsigned char* dhparams, unsigned char* priv, unsigned char* pub, Zelk_rsrc_t rsrc);

/* Writes the M bytes of the secret shared with the owner of pub. A NULL priv promises that the blob is of type
 * ZELK_DH_PRIVATE and carries the private value. Returns M; or 0, with shared untouched and ZELK_ERR_BAD_ARGUMENT,
 * for a blob of another type, a missing value, or a pub outside 2 to p - 2, which would force a known secret. */
int Zelk_dh(const unsigned char* dhp, const unsigned char* priv, const unsigned char* pub, unsigned char* shared);

#ifdef __cplusplus
}
#endif

#endif
