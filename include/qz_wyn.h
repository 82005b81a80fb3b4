/* Message security services: typed keys, signatures, digests, encryption and key files. Link with -lqz_wyn.
 *
 * Unless it says otherwise, a call returns a status of qz_sec.h and records a failure as the thread's error
 * (ob_get_error_1), which is worth reading only after a failure. Beside the statuses that it lists, it returns
 * SEC_S_ARGS_ERR for a missing or empty argument or a negative length or count, and SEC_S_MEMORY_ERR when memory
 * runs out. The value of a buffer that a call fills is the caller's, to release with free.
 *
 * Any thread may call, and several may use one key at once. */
#ifndef QZ_WYN_H
#define QZ_WYN_H

#include "qz_sec.h"
#include "qz_tr.h"

#ifdef __cplusplus
extern "C" {
#endif

/* ----------------------------------------------------------------------------------------------------------------
 * Typed keys
 * ---------------------------------------------------------------------------------------------------------------- */

/* A key's type settles its cipher and its kind of signature.
 *                                                key bytes                signature */
#define SEC_C_KEYTYPE_DES_CBC 0x00010101     /*   8                         8 bytes: DES-CBC MAC */
#define SEC_C_KEYTYPE_DES_MD5 0x00010202     /*   8                        16 bytes: MD5, enciphered */
#define SEC_C_KEYTYPE_3DES_MD5 0x00020203    /*  24                        16 bytes: MD5, enciphered */
#define SEC_C_KEYTYPE_AES256_MD5 0x00030204  /*  32                        16 bytes: MD5, enciphered */
#define SEC_C_KEYTYPE_RSA512_SHA 0x00040305  /* 131 private,  69 public    64 bytes: SHA-1 through raw RSA */
#define SEC_C_KEYTYPE_RSA1024_SHA 0x00050306 /* 259 private, 133 public   128 bytes: SHA-1 through raw RSA */

/* The version of a key that no key file has numbered yet. */
#define SEC_C_KEYVERSION_NONE (-1)
/* Asks a key file for its active key. */
#define SEC_C_KEYVERSION_ACTIVE (-1)

/* A record that the library has filled is released with sec_release_typed_key. */
typedef struct sec_key_s {
    qz_uint32_t type;
    qz_int32_t version;
    qz_int32_t length; /* of value */
    void* value;       /* the raw key, or an RSA key blob of zelkit.h */
    void* schedule;    /* the library's: a symmetric key is usable only with it, an RSA key has none */
} sec_key_desc, *sec_key_t;

/* Makes a DES, triple-DES or AES key without a version, from true random bytes or (2) much faster from the
 * process-wide generator. Any other type, RSA included, is a bad argument: SEC_S_ARGS_ERR, not SEC_S_KEY_ERR.
 * A failure after the argument checks leaves *key all zero. */
qz_int32_t sec_generate_sym_key(qz_uint32_t type, sec_key_t key);
qz_int32_t sec_generate_sym_key2(qz_uint32_t type, sec_key_t key);

/* Makes an RSA key pair without a version. Any other type is a bad argument, SEC_S_ARGS_ERR.
 * Returns SEC_S_INTERNAL_ERR when the pair cannot be made. */
qz_int32_t sec_generate_asym_keys(qz_uint32_t type, sec_key_t prv_key, sec_key_t pub_key);

/* Wipes and frees what the key holds and zeroes the record. NULL is ignored. Always succeeds. */
qz_int32_t sec_release_typed_key(sec_key_t key);

/* Says whether this node can encrypt with keys of the type, loading their encryption module if need be.
 * Returns SEC_S_KEY_ERR for an unknown type, or SEC_S_MODULE_ERR. */
qz_int32_t sec_check_typed_key(qz_uint32_t type);

/* Lists the key types. *keys is the buffer's value, seen as an array of *count types: free it once. */
qz_int32_t sec_get_key_types(sec_buffer_t buffer, qz_int32_t* count, qz_uint32_t** keys);

/* Flattens a key: type, version and length as big-endian 32-bit words, then the value IN THE CLEAR.
 * Returns SEC_S_KEY_ERR for a key that is not valid. */
qz_int32_t sec_marshal_typed_key(const sec_key_desc* key, sec_buffer_t buff);

/* Rebuilds a key, schedule included, from the bytes that sec_marshal_typed_key wrote.
 * On failure *key is all zero. Returns SEC_S_BUFFER_ERR for malformed bytes. */
qz_int32_t sec_unmarshal_typed_key(const sec_buffer_desc* buff, sec_key_t key);

/* ----------------------------------------------------------------------------------------------------------------
 * Random bytes
 * ---------------------------------------------------------------------------------------------------------------- */

/* Fills `out` with true random bytes. */
qz_int32_t _sec_generate_trn(qz_int32_t size, unsigned char* out);

/* Fills `s` from the process-wide generator, which seeds itself at its first use. Does nothing unless len > 0. */
void sec__wyn_prandom_generator(char* s, int len);

/* Seeds the process-wide generator anew. fork does not: call this in the child, or it draws the same bytes, and so
 * makes the same keys with sec_generate_sym_key2, as its parent. Every fork holds the generator's lock, so the child
 * may call this, and draw, at once, whatever its parent's other threads were doing; but where no traced call of this
 * library came before the fork, the child's first registers the trace component, which may wait for ever as qz_tr.h
 * says of a child's first configuration call. */
void sec_wyn_seed_prng(void);

/* ----------------------------------------------------------------------------------------------------------------
 * Signatures
 *
 * RSA signs with the private key and verifies with the public one. The _v forms take `count` pieces as if they were
 * joined end to end; empty pieces are skipped. Each call returns SEC_S_KEY_ERR for a key that is not valid.
 * A NULL message, or a count of 0, makes a call succeed at once without touching anything.
 * ---------------------------------------------------------------------------------------------------------------- */

/* Fills `signature` with a new buffer. */
qz_int32_t sec_sign_message(const sec_key_desc* key, const sec_buffer_desc* message, sec_buffer_t signature);
qz_int32_t sec_sign_message_v(const sec_key_desc* key, qz_int32_t count, const sec_buffer_desc* message,
                              sec_buffer_t signature);

/* Writes into the caller's array of *length bytes, and stores the signature's length in *length.
 * That length is also stored for a NULL or too short array, with the result SEC_S_MEMORY_ERR. */
qz_int32_t sec_sign_message2(const sec_key_desc* key, const sec_buffer_desc* message, void* signature,
                             qz_int32_t* length);
qz_int32_t sec_sign_message2_v(const sec_key_desc* key, qz_int32_t count, const sec_buffer_desc* message,
                               void* signature, qz_int32_t* length);

/* Returns SEC_S_SIGNATURE_ERR unless the signature is the message's. Whole cipher blocks that follow a signature
 * over a digest are ignored.
 * BEWARE: with a NULL message or a count of 0 the result is SEC_S_SUCCESS although NOTHING WAS VERIFIED. Never let
 * a peer choose the count. */
qz_int32_t sec_verify_message(const sec_key_desc* key, const sec_buffer_desc* message,
                              const sec_buffer_desc* signature);
qz_int32_t sec_verify_message_v(const sec_key_desc* key, qz_int32_t count, const sec_buffer_desc* message,
                                const sec_buffer_desc* signature);

/* ----------------------------------------------------------------------------------------------------------------
 * Digests
 *
 * Over `count` pieces; a count of 0 succeeds at once without touching anything. SHA-1 is the standard's.
 * MD5 is the crypto library's, with each word of the result reversed: it does not match RFC 1321.
 * ---------------------------------------------------------------------------------------------------------------- */

#define SEC_C_MD5_DIGEST_LENGTH 16
#define SEC_C_SHA_DIGEST_LENGTH 20

/* Fills `digest` with a new buffer. */
qz_int32_t sec_md5_digest(qz_int32_t count, const sec_buffer_desc* message, sec_buffer_t digest);
qz_int32_t sec_sha_digest(qz_int32_t count, const sec_buffer_desc* message, sec_buffer_t digest);

/* Writes into the caller's array of *length bytes and leaves *length as it is. For a NULL or too short array the
 * digest's length is stored there, with the result SEC_S_MEMORY_ERR. */
qz_int32_t sec_md5_digest2(qz_int32_t count, const sec_buffer_desc* message, void* digest, qz_int32_t* length);
qz_int32_t sec_sha_digest2(qz_int32_t count, const sec_buffer_desc* message, void* digest, qz_int32_t* length);

/* ----------------------------------------------------------------------------------------------------------------
 * Encryption
 * ---------------------------------------------------------------------------------------------------------------- */

/* Fills `out` with a new buffer, by way of the key type's encryption module, /usr/lib/qzwyn_<cipher>.cm. A module is
 * loaded at its first use, and one that failed to load is never tried again. A NULL `in` succeeds at once without
 * touching anything. Returns SEC_S_KEY_ERR, SEC_S_MODULE_ERR or the module's status.
 * A module is loaded under a lock that every fork holds, so a fork waits for a load under way and a child finds no
 * module half started, nor the loader's lock held by it (see qz_ob.h). The module's own start runs under that lock too,
 * so it must load neither another module, which would wait for ever, nor a plug-in (qz_sec.h), nor make another call
 * that takes a lock that every fork holds (qz_tr.h, qz_ob.h, and the process-wide generator's), which a fork made
 * meanwhile may hold while it waits for the load: both would then wait for ever. */
qz_int32_t sec_encrypt_message(const sec_key_desc* key, const sec_buffer_desc* in, sec_buffer_t out);
qz_int32_t sec_decrypt_message(const sec_key_desc* key, const sec_buffer_desc* in, sec_buffer_t out);

/* An encryption module exports two routines of this type, "wyn__encrypt_message" and "wyn__decrypt_message". It is
 * given a valid key, a non-empty input and an empty output, from any number of threads at once. */
typedef qz_int32_t wyn_cipher_routine_t(const sec_key_desc* key, const sec_buffer_desc* in, sec_buffer_t out);

/* The library's own ciphers, from which modules can be built. They write and read a cipher buffer: the byte 1, the
 * clear length as a big-endian 32-bit word, and the zero-padded message in whole blocks (CBC from the key's first
 * bytes, or raw RSA). Equal messages give equal buffers, and nothing detects a wrong key or changed data: sign too.
 * Return SEC_S_ARGS_ERR also for a key that is not valid or not of the cipher, SEC_S_BUFFER_ERR for a malformed
 * cipher buffer, or SEC_S_CRYPTO_ERR. */
wyn_cipher_routine_t wyn_des_encrypt_message, wyn_des_decrypt_message; /* DES and triple DES */
wyn_cipher_routine_t wyn_aes256_encrypt_message, wyn_aes256_decrypt_message;
wyn_cipher_routine_t wyn_rsa_encrypt_message, wyn_rsa_decrypt_message;

/* ----------------------------------------------------------------------------------------------------------------
 * Key files
 *
 * A key file holds, IN THE CLEAR, numbered versions of keys of one type; the one written last is active. The calls
 * exclude other processes and threads from it as needed, and a cancelled thread leaves nothing open or locked.
 * Each may return SEC_S_FILEIO_ERR (no such file), SEC_S_ACCESS_ERR, SEC_S_LOCK_ERR, SEC_S_CONFIG_ERR (it is
 * damaged), SEC_S_INTERNAL_ERR, or -1 when there is no memory even to record a failure. SEC_S_LOCK_ERR says that the
 * file's lock did not come free within one to two seconds of trying: another process held the file so long or, for a
 * call that writes, other processes read it in turn. Their read locks overlap, so readers that each hold the file
 * only briefly can keep a writer out for the whole wait: a few processes that read a large file in a loop do.
 * ---------------------------------------------------------------------------------------------------------------- */

/* Appends a key and makes it active, creating the file with mode 0600 if need be. When it returns 0, the key, the
 * header that counts it and the file's name are on disk. A key without a version gets the one after the active key's,
 * which is stored in *key; a version below SEC_C_KEYVERSION_NONE, which no deletion could name, is a bad argument.
 * Returns SEC_S_VERSION_ERR when the version is taken, or when the key has none and no version follows the active
 * key's: INT_MAX, or -2 in a file of another writer, since -1 is none; SEC_S_KEY_ERR when the file holds another type,
 * and SEC_S_CONFIG_ERR or SEC_S_AUTH_ERR also when there is no room for the key or the file's folder cannot be
 * searched. A call refused for room, for keys that would end past 2^32 - 1, or for the limit on the size of files
 * (SEC_S_INTERNAL_ERR) changes no byte but for what every call that writes does first: making the file, giving it
 * its header, or completing a deletion that another call left unfinished. Room is what the file system counts free
 * and then what it grants when the key's blocks are set aside (qz_zuv.h says how, and what a file system that writes
 * every change to new blocks can leave). */
qz_int32_t sec_write_typed_key(const char* keyfile, sec_key_t key);

/* Reads one version, or SEC_C_KEYVERSION_ACTIVE. Pass a zeroed record: a cancellation releases what it holds.
 * Returns SEC_S_VERSION_ERR when the version is not there, and SEC_S_FILEIO_ERR also for a file without keys. */
qz_int32_t sec_read_typed_key(const char* keyfile, qz_int32_t version, sec_key_t key);

/* Reads all keys, in two steps. With a NULL buffer and *count 0, it stores in *count the BYTES that an array of
 * them needs. With such an array and its bytes in *count, it fills in the active key and then the others in file
 * order, and stores the number of KEYS in *count and the array in *keys. Release each key.
 * For an array that is too small the bytes needed are stored, with the result SEC_S_MEMORY_ERR. A count of keys
 * that the file is too short to hold is damage, SEC_S_CONFIG_ERR, at the first step too. The first step needs
 * keys as the second does: a NULL keys is a bad argument. */
qz_int32_t sec_read_typed_keyfile(const char* keyfile, char* buffer, qz_int32_t* count, sec_key_t* keys);

/* Removes one version from a file of the given type. `flags` is ignored. The keys after it are first copied past
 * the end of the file, so that a crash cannot lose them (qz_zuv.h says how).
 * Returns SEC_S_VERSION_ERR when the version is active or not there, SEC_S_ARGS_ERR also for another type, and
 * SEC_S_CONFIG_ERR also when there is no room for that copy, as for sec_write_typed_key, or SEC_S_INTERNAL_ERR when
 * the limit on the size of files is below its end: such a call leaves every byte as it found them once it had
 * completed a deletion that another call left unfinished. A failure to write or flush the copy takes it back, and the
 * file then reads as it did, unless power fails before the copy's removal is on disk, when the deletion may yet be
 * made. A failure once that copy is on disk, to write or to flush what it describes, leaves the deletion to be
 * completed by the next call that writes the file; the read calls already see the key deleted. */
qz_int32_t sec_delete_typed_key(const char* keyfile, qz_uint32_t flags, qz_uint32_t type, qz_int32_t version);

/* Reads host keys (qz_zuv.h) as RSA keys of version 0: a named host's public key from the trusted host list, with
 * a NULL prv_key, or, for a NULL or empty name, those of this node's own keys that are asked for. An identifier that
 * is no RSA key gets type 0, which every call refuses. Pass zeroed records, as for sec_read_typed_key.
 * Returns SEC_S_HOST_ERR when the host is not listed, and SEC_S_FILEIO_ERR also for a damaged file. */
qz_int32_t sec_read_host_keys(const char* hostname, sec_key_t prv_key, sec_key_t pub_key);

/* ----------------------------------------------------------------------------------------------------------------
 * The routines beneath the calls
 *
 * For encryption modules and the product's commands. They leave the checking of arguments to their caller.
 * ---------------------------------------------------------------------------------------------------------------- */

/* The built-in texts of "qzwyn.cat", by message number. */
extern const char* const ob_mesgtbl_qzwyn_msg[99];
extern const char ob_badid_qzwyn_msg[];

/* The trace component "_SEM" has the categories Errors, Info, API, Perf and Cipher. Only API is consulted: level 1
 * records each entry and exit, level 8 adds arguments and results. No record holds a key's bytes. */
extern tr_detail_level_t wyn__trace_detail_levels[5];
/* Returns what tr_unregister_component_1 does. */
qz_int32_t wyn__trace_unregister_qzwyn(void);
/* Records the end of a routine by its name. */
qz_int32_t wyn__trace_routine_end(const char* function, qz_int32_t rc);
/* Registers the component and records nothing. */
qz_int32_t wyn__trace_cipher_header(const sec_buffer_desc* buff);

sec_boolean_t wyn__key_type_valid(qz_uint32_t type);
sec_boolean_t wyn__sym_key_type_valid(qz_uint32_t type);
sec_boolean_t wyn__asym_key_type_valid(qz_uint32_t type);
/* The length fits the type, and the key has its value and, if symmetric, its schedule. */
sec_boolean_t wyn__key_valid(const sec_key_desc* key);
/* The length fits the type. */
sec_boolean_t wyn__key_valid2(const sec_key_desc* key);
/* The checks of a cipher routine, reported under its name. */
qz_int32_t wyn__check_args(const char* routine, const sec_key_desc* key, const sec_buffer_desc* in,
                           const sec_buffer_desc* out);
qz_int32_t wyn__get_key_types(sec_buffer_t key_buffer, qz_int32_t* count, qz_uint32_t** keys);
/* Wipes and frees the value of a buffer that has one and a length. NULL is ignored. */
qz_int32_t wyn__release_buffer(sec_buffer_t buff);
/* Loads the module of a known key type. Returns SEC_S_MODULE_ERR when it fails or has failed. */
qz_int32_t wyn__load_crypto_module(qz_uint32_t type);

/* sec_generate_sym_key if `mode` is true, else sec_generate_sym_key2. */
qz_int32_t sec__generate_sym_key(sec_boolean_t mode, qz_uint32_t type, sec_key_t key);
/* Fills `key` with new key bytes. Only RSA uses pub_key. */
typedef qz_int32_t wyn__generate_routine_t(sec_buffer_t key, sec_buffer_t pub_key);
wyn__generate_routine_t wyn__generate_des_key, wyn__generate_des_key2;
wyn__generate_routine_t wyn__generate_3des_key, wyn__generate_3des_key2;
wyn__generate_routine_t wyn__generate_aes256_key, wyn__generate_aes256_key2;
wyn__generate_routine_t wyn__generate_rsa512_keys, wyn__generate_rsa1024_keys;
qz_int32_t wyn__generate_rsa_keys(int size, sec_buffer_t prv_key, sec_buffer_t pub_key);
/* Gives the thread the generator behind its RSA keys, which wyn__prng_cleanup frees when the thread ends. */
qz_int32_t wyn__init_prng_state(void);
/* 0 while the thread has no generator. */
unsigned char wyn__random_byte(void);
void wyn__prng_cleanup(void* data);
/* Each takes 8 bytes. An acceptable DES key has odd parity in every byte and is neither weak nor semi-weak. */
void wyn__des_fix_key_parity(unsigned char* key);
sec_boolean_t wyn__des_check_key_parity(const unsigned char* key);
sec_boolean_t wyn__des_is_weak_key(const unsigned char* key);

/* Hangs a schedule on the key. Returns SEC_S_CRYPTO_ERR for a length that the cipher cannot take. */
typedef qz_int32_t wyn__schedule_routine_t(sec_key_t key);
wyn__schedule_routine_t wyn__compute_des_schedule, wyn__compute_aes256_schedule, wyn__compute_rsa_schedule;

/* Between a message and a cipher buffer, into a new buffer. */
wyn_cipher_routine_t wyn__des_encrypt_message2, wyn__des_decrypt_message2;
wyn_cipher_routine_t wyn__aes256_encrypt_message2, wyn__aes256_decrypt_message2;
wyn_cipher_routine_t wyn__rsa_encrypt_message2, wyn__rsa_decrypt_message2;
/* Between a message and bare blocks, into the value of `out`, which has room for whole blocks. An RSA block holds
 * two bytes less than the modulus. Only RSA encryption sets the length of `out`. */
wyn_cipher_routine_t wyn__des_encrypt_message, wyn__des_decrypt_message;
wyn_cipher_routine_t wyn__aes256_encrypt_message, wyn__aes256_decrypt_message;
wyn_cipher_routine_t wyn__rsa_encrypt_message, wyn__rsa_decrypt_message;
/* A new copy of `in`, zero-padded to a multiple of bsize. */
qz_int32_t wyn__pad_data(int bsize, const sec_buffer_desc* in, sec_buffer_t out);

/* Digests pieces, continuing a state of the crypto library or, for NULL, a fresh one. Without `digest`, nothing. */
void wyn__md5_v(qz_uint32_t* state, qz_int32_t count, const sec_buffer_desc* in, void* digest);
void wyn__sha_v(qz_uint32_t* state, qz_int32_t count, const sec_buffer_desc* in, void* digest);
/* Into a new buffer. The forms for one buffer give the bytes of Zelk_md5 and Zelk_sha as they are. */
qz_int32_t wyn__generate_md5_digest_v(qz_int32_t count, const sec_buffer_desc* in, sec_buffer_t digest);
qz_int32_t wyn__generate_sha_digest_v(qz_int32_t count, const sec_buffer_desc* in, sec_buffer_t digest);
qz_int32_t wyn__generate_md5_digest(const sec_buffer_desc* in, sec_buffer_t digest);
qz_int32_t wyn__generate_sha_digest(const sec_buffer_desc* in, sec_buffer_t digest);
/* Joins pieces in a new buffer. When all are empty only the length is set. */
qz_int32_t wyn__gather_in_message(qz_int32_t count, const sec_buffer_desc* in, sec_buffer_t message);

/* 0 for an unknown type or a malformed RSA blob. */
qz_int32_t wyn__get_signature_length(const sec_key_desc* key);
/* Signing writes into the value of `signature`, which has that length. The des_md5 routines serve triple DES too. */
typedef qz_int32_t wyn__sign_v_routine_t(const sec_key_desc* key, qz_int32_t count, const sec_buffer_desc* in,
                                         sec_buffer_t signature);
typedef qz_int32_t wyn__verify_v_routine_t(const sec_key_desc* key, qz_int32_t count, const sec_buffer_desc* in,
                                           const sec_buffer_desc* signature);
wyn__sign_v_routine_t wyn__sign_des_cbc_v, wyn__sign_des_md5_v, wyn__sign_aes256_md5_v, wyn__sign_rsa_sha_v;
wyn__verify_v_routine_t wyn__verify_des_cbc_v, wyn__verify_des_md5_v, wyn__verify_aes256_md5_v, wyn__verify_rsa_sha_v;
/* The same for one buffer. Their MD5 signatures are not those of the vector forms, which are what peers expect. */
typedef qz_int32_t wyn__sign_routine_t(const sec_key_desc* key, const sec_buffer_desc* in, sec_buffer_t signature);
typedef qz_int32_t wyn__verify_routine_t(const sec_key_desc* key, const sec_buffer_desc* in,
                                         const sec_buffer_desc* signature);
wyn__sign_routine_t wyn__sign_des_cbc, wyn__sign_des_md5, wyn__sign_aes256_md5, wyn__sign_rsa_sha;
wyn__verify_routine_t wyn__verify_des_cbc, wyn__verify_des_md5, wyn__verify_aes256_md5, wyn__verify_rsa_sha;

/* The keys placed so far in the array of sec_read_typed_keyfile. Element 0 stays zero until the active key comes. */
typedef struct sec__kli_s {
    qz_int32_t kli_count;
    qz_int32_t kli_bytes; /* the size of the array */
    sec_key_t kli_list;
} sec__kli_desc, *sec__kli_t;

/* Cancellation clean-up handlers. Each ignores NULL. */
void sec__thread_cleanup_key(void* key);           /* releases a sec_key_s */
void sec__thread_cleanup_keylist(void* list);      /* releases the keys of a sec__kli_s and zeroes their array */
void sec__thread_cleanup_rofile(void* descriptor); /* unlocks and closes an int, unless it is -1 */
void sec__thread_cleanup_rwfile(void* descriptor); /* the same */
void sec__thread_cleanup_buffer(void* buffer);     /* wipes and frees the value of a sec_buffer_s */

#ifdef __cplusplus
}
#endif

#endif
