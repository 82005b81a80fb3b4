/* Cluster security services (link with -lqz_sec), and the status codes and buffer record that they share with
 * message security (qz_wyn.h, qz_zuv.h). */
#ifndef QZ_SEC_H
#define QZ_SEC_H

#include "qz.h"

#ifdef __cplusplus
extern "C" {
#endif

/* ----------------------------------------------------------------------------------------------------------------
 * Shared by both security libraries
 * ---------------------------------------------------------------------------------------------------------------- */

/* What the calls return. Read the thread's error (ob_get_error_1) only after a failure. */
#define SEC_S_SUCCESS 0
#define SEC_S_CONTINUE 1        /* a context exchange needs another step */
#define SEC_S_UNAUTHENTICATED 2 /* the context is established, but its client is not authenticated */
#define SEC_S_MPM_ERR 3         /* a mechanism plug-in failed: see the status record; no thread error is recorded */
#define SEC_S_ARGS_ERR 4        /* an argument is missing or wrong */
#define SEC_S_TOKEN_ERR 5       /* not a token, or one of the wrong kind */
#define SEC_S_MEMORY_ERR 6      /* no memory, or the caller's area is too small */
#define SEC_S_BUFFER_ERR 7      /* a malformed buffer */
#define SEC_S_MECH_ERR 8        /* an unknown or mismatched mechanism */
#define SEC_S_VERSION_ERR 9     /* an unsupported buffer version; a key version that is missing or taken */
#define SEC_S_SOCKET_ERR 10     /* a socket operation failed */
#define SEC_S_AUTH_ERR 12       /* authentication or permission refused */
#define SEC_S_HOST_ERR 16       /* the host is not in the trusted host list */
#define SEC_S_NO_ENTRY 18       /* no such access control entry */
#define SEC_S_CONFIG_ERR 21     /* a configuration or key file is missing or damaged */
#define SEC_S_MODULE_ERR 22     /* a plug-in or encryption module cannot be loaded or broke its protocol */
#define SEC_S_INTERNAL_ERR 23   /* a system call or an inner step failed */
#define SEC_S_UNSUPPORTED 24    /* the mechanism does not offer the operation */
#define SEC_S_CODESET_ERR 26    /* a name cannot be converted to or from UTF-8 */
#define SEC_S_KEY_ERR 27        /* not a valid key, or an unknown key type */
#define SEC_S_DIGEST_ERR 28     /* a DES message signature does not match the key or the message */
#define SEC_S_CRYPTO_ERR 29     /* encryption, decryption or a key schedule failed */
#define SEC_S_LOCK_ERR 30       /* a file lock could not be had in time */
#define SEC_S_IDENTITY_ERR 31   /* a client identity or host identifier cannot be used */
#define SEC_S_SIGNATURE_ERR 34  /* a signature is malformed or does not verify */
#define SEC_S_ACCESS_ERR 36     /* access is denied */
#define SEC_S_FILEIO_ERR 37     /* a key file cannot be made, opened or written */
#define SEC_S_NO_PRIVSET 40     /* the identity context has no privilege set */

/* 1 or 0. */
typedef qz_uint32_t sec_boolean_t;

/* Counted bytes. Each call says who owns them. */
typedef struct sec_buffer_s {
    qz_int32_t length;
    void* value;
} sec_buffer_desc, *sec_buffer_t;

#ifdef __cplusplus
}
#endif

#endif
