/* Cluster security services (link with -lqz_sec), and the status codes and buffer record that they share with
 * message security (qz_wyn.h, qz_zuv.h). */
#ifndef QZ_SEC_H
#define QZ_SEC_H

#include <sys/uio.h>
#include <time.h>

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

/* ----------------------------------------------------------------------------------------------------------------
 * Cluster security: common rules
 * ---------------------------------------------------------------------------------------------------------------- */

/* A service calls sec_start, logs in, agrees on a mechanism with its peer and exchanges context blocks with it until
 * a security context is established. The library sends nothing itself: the caller carries the blocks.
 *
 * Mechanisms are plug-ins named in the configuration file: $QZ_SEC_CONFIG if set, else /var/qz/cfg/qzsec.cfg if it
 * exists, else /usr/sbin/mivo/cfg/qzsec.cfg. The choice is made once; the file is read again when its modification
 * time is later than the second of the last read. Each line is a # comment or
 *
 *     priority mnemonic code path [flags]        for example "1 local 0x1 /usr/lib/local.mpm i"
 *
 * A blank or tab must follow the path even without flags. Priorities, mnemonics and codes must be unique. The order of
 * the lines is the order of preference; priority and flags decide nothing. A process can know eight codes in its life.
 *
 * Every call may fail with SEC_S_ARGS_ERR, SEC_S_TOKEN_ERR or SEC_S_MEMORY_ERR; one that reads the configuration with
 * SEC_S_CONFIG_ERR, which a configuration file that is not a regular file gives too; one that reaches a plug-in with
 * SEC_S_MODULE_ERR or SEC_S_MPM_ERR. A failure is recorded as the thread's error, except one that a plug-in reports,
 * which fills the status record. Success does not clear the error. Any thread may make any call, and threads may share
 * a service token; a context token is for one thread at a time.
 *
 * A plug-in is loaded, and one without mpm_init closed again, under a lock that every fork holds: a fork waits for the
 * load under way, so a child finds no plug-in half loaded, nor the loader's lock held by it (see qz_ob.h). The
 * plug-in's own start and end, its constructors and destructors, run under that lock too, so they must load neither a
 * plug-in, which would wait for that lock for ever, nor an encryption module (qz_wyn.h), nor make another call that
 * takes a lock that every fork holds (qz_tr.h, qz_ob.h, and qz_wyn.h's process-wide generator), which a fork made
 * meanwhile may hold while it waits for the load: both would then wait for ever. mpm_init runs after it. No other lock
 * of this library is held across a fork, and a call that takes one may wait for ever in a child whose parent had
 * another thread holding it at the fork. */

#define SEC_STATUS_DESC_SIZE 64

/* What a plug-in reported. A call zero-fills it first. */
typedef struct sec_status_s {
    qz_uint32_t maj_stat;
    qz_uint32_t min_stat;
    qz_uint32_t mech_code;                /* the mechanism that failed */
    qz_char_t desc[SEC_STATUS_DESC_SIZE]; /* and the name of its routine */
} sec_status_desc, *sec_status_t;

/* A service token or a context token. Opaque, and of use only within the process. */
typedef void* sec_token_t;

/* Frees a buffer that the library handed out and leaves it {0, NULL}. NULL is allowed. Returns 0. */
qz_int32_t sec_release_buffer(sec_buffer_t buff);

/* Frees a name that the library handed out. NULL is allowed. Returns 0. */
qz_int32_t sec_release_name(qz_char_t* name);

/* The built-in texts of set 1 of "qzsec.cat" by message number, and the text for a number that has none. */
extern const char* const ob_mesgtbl_qzsec_msg[79];
extern const char ob_badid_qzsec_msg[];

/* ----------------------------------------------------------------------------------------------------------------
 * Services
 * ---------------------------------------------------------------------------------------------------------------- */

#define SEC_F_DEFER_START 0x20U /* sec_start starts no mechanism; all other flags are the plug-ins' */

/* Reads the configuration, makes a service token and starts the first mechanism. When only that start fails, the call
 * still succeeds and clears the thread's error; the status record shows a failure that the plug-in reported, and stays
 * zero where the plug-in or its mpm_start cannot be loaded. The start is tried again when the mechanism is needed.
 * Release the token with sec_end. On failure *stoken is NULL. */
qz_int32_t sec_start(sec_status_t st, qz_uint32_t flags, sec_token_t* stoken);

/* Ends every mechanism started for the token and frees it, whatever they answer; returns the first failure.
 * End its contexts first. A NULL token is allowed. */
qz_int32_t sec_end(sec_status_t st, qz_uint32_t flags, sec_token_t stoken);

/* Acquires the service's credentials in every configured mechanism. Succeeds when one does, or none is configured;
 * otherwise reports the first failure. A token can ask only once, but a mechanism that failed is tried again when it
 * is renewed or needed. */
qz_int32_t sec_login_as_service(sec_status_t st, const qz_char_t* svc_name, sec_token_t stoken);

/* Acquires the credentials of a typed id (sec_get_client_identity) in the mechanism that it names, which gives the
 * authenticator and the flags their meaning. Also fails with SEC_S_BUFFER_ERR or SEC_S_MECH_ERR. */
qz_int32_t sec_login_as_user(sec_status_t st, sec_token_t stoken, sec_buffer_t id, void* authenticator,
                             qz_uint32_t flags);

/* Renews the service's credentials in every configured mechanism, with results as for sec_login_as_service.
 * Does nothing for a lifetime of 0 or a token that has not asked to log in. */
qz_int32_t sec_renew_identity(sec_status_t st, time_t lifetime, sec_token_t stoken);

/* ----------------------------------------------------------------------------------------------------------------
 * Mechanism lists
 * ---------------------------------------------------------------------------------------------------------------- */

/* A list is the bytes 0x81 and 1, then big-endian 32-bit codes. Release one with sec_release_buffer. A call that reads
 * one fails with SEC_S_BUFFER_ERR when it is malformed and with SEC_S_VERSION_ERR for a version above 2.
 *
 * QZ_SEC_MECH names the preferred mechanism. QZ_SEC_IMP_MECHS, when not empty, names the imposed ones: it limits what
 * sec_get_auth_methods offers and, unless it names "none", forbids this process unauthenticated contexts as a client.
 * It limits neither the list given to sec_start_sec_context nor what a server accepts. */

#define SEC_MECH_NONE 0U /* the code of "none": no authentication */

/* Lists the configured mechanisms in the order of the file: the imposed ones alone, or else all with the preferred one
 * first. Without imposed ones, a preference for "none" gives no codes. On failure the list is empty. */
qz_int32_t sec_get_auth_methods(sec_buffer_t mechs, qz_uint32_t* count);

/* Lists the mechanisms of blank-separated mnemonics of up to 16 characters, each once. Does not read the configuration:
 * until another call has, only "none" is known. Fails with SEC_S_MECH_ERR for any other mnemonic. */
qz_int32_t sec_create_mech_buffer(const qz_char_t* mnemonics, qz_uint32_t* count, sec_buffer_t mechs);

/* Lists those of a client's mechanisms that are configured here, in the client's order. When there are none it
 * succeeds with a list without codes, which leads to an unauthenticated context. A client's list without codes gives
 * SEC_S_MECH_ERR. */
qz_int32_t sec_reconcile_auth_methods(sec_buffer_t client_mechs, sec_buffer_t shared_mechs);

/* These change QZ_SEC_IMP_MECHS with putenv, so no other thread may use the environment meanwhile, except through this
 * library. Unknown codes are dropped; setting nothing but unknown ones gives SEC_S_MECH_ERR, and setting a list without
 * codes lifts the restriction. A value over 256 characters gives SEC_S_CONFIG_ERR. A failure changes nothing. */
qz_int32_t sec_add_imposed_mechs(sec_buffer_t mechs);
qz_int32_t sec_set_imposed_mechs(sec_buffer_t mechs);
qz_int32_t sec_clear_imposed_mechs(void);

/* ----------------------------------------------------------------------------------------------------------------
 * Security contexts
 * ---------------------------------------------------------------------------------------------------------------- */

/* Exactly one of the first two describes a socket. */
#define SEC_F_SOCKET_UNIX 0x01000000U
#define SEC_F_SOCKET_OTHER 0x02000000U
#define SEC_F_SOCKET_NO_BIND 0x10000000U /* leave a UNIX-domain socket without a name of the library's */
#define SEC_F_SOCKET_BOUND 0x80000000U   /* set by the library alone, in sec_socket_info_s */
#define SEC_MAX_SOCKET_PREFIX 68

/* Makes a context token for either side of an exchange, whose plug-in will be told about the socket. A UNIX-domain
 * socket is bound to a unique name that starts with the prefix `arg`, and the name is removed with the token. The
 * descriptor stays the caller's. Also fails with SEC_S_SOCKET_ERR. On failure *ctoken is NULL. */
qz_int32_t sec_setup_socket(sec_token_t stoken, int sockfd, qz_uint32_t flags, const qz_char_t* arg,
                            sec_token_t* ctoken);

/* The client's side. *ctoken starts as NULL or as a token of sec_setup_socket. Both calls return
 *   SEC_S_SUCCESS          the context is established;
 *   SEC_S_CONTINUE         pass the server's answer to sec_complete_sec_context;
 *   SEC_S_UNAUTHENTICATED  it is established without authentication: the list had no codes, a plug-in declined and no
 *                          other succeeded, or the server forced it. SEC_S_MECH_ERR instead where that is forbidden.
 * After each of these, send the block in c_ccdb if there is one, and release it with sec_release_buffer.
 * Any other result sets *ctoken to NULL and releases the token, except a failure that comes before the call takes the
 * token up: a missing status record, a service token or a NULL among trg_svc, trg_host and c_ccdb that
 * sec_start_sec_context refuses, or a token that sec_complete_sec_context finds is not a client's in mid-exchange.
 * Those leave *ctoken as it was, and the token the caller's to release; so does every failure where *ctoken is not a
 * context token. */

/* Uses the first mechanism of the server's list that works, or reports the first failure; a code unknown here ends the
 * search with SEC_S_MECH_ERR. The target's names and the flags are the plug-in's. */
qz_int32_t sec_start_sec_context(sec_status_t st, sec_token_t stoken, sec_buffer_t smechs, const qz_char_t* trg_svc,
                                 const qz_char_t* trg_host, qz_uint32_t flags, sec_token_t* ctoken,
                                 sec_buffer_t c_ccdb);

/* Writes c_ccdb only when there is a block to send, so pass it empty. */
qz_int32_t sec_complete_sec_context(sec_status_t st, sec_buffer_t s_ccdb, sec_token_t* ctoken, sec_buffer_t c_ccdb);

/* The server's side: takes one block of a client. *ctoken starts as NULL or as a token of sec_setup_socket.
 * Returns SEC_S_CONTINUE when another block is due, or SEC_S_SUCCESS when the context is established; after both, send
 * the block in s_ccdb if there is one, and release it with sec_release_buffer.
 * SUCCESS DOES NOT MEAN THAT THE CLIENT IS AUTHENTICATED: look for SEC_F_AUTHENTICATED in SEC_ATTR_FLAGS.
 * A failure over the block or in the plug-in releases the token and sets *ctoken to NULL. A token that is established
 * or a client's gives SEC_S_TOKEN_ERR and stays as it is. */
qz_int32_t sec_receive_sec_context(sec_status_t st, sec_token_t stoken, sec_buffer_t c_ccdb, sec_token_t* ctoken,
                                   sec_buffer_t s_ccdb);

/* Attributes of an established context, with their values for an unauthenticated one. */
#define SEC_ATTR_LIFETIME 1U /* qz_int32_t: the time left; -1 */
#define SEC_ATTR_FLAGS 2U    /* qz_uint32_t: the plug-in's flags and SEC_F_AUTHENTICATED; 0 */
#define SEC_ATTR_MNEMONIC 4U /* qz_char_t[SEC_MNEMONIC_SIZE]: the mechanism; "none" */
#define SEC_MNEMONIC_SIZE 64 /* the configuration file may hold no mnemonic that does not fit */

#define SEC_F_AUTHENTICATED 0x200U
#define SEC_F_HOST_LOCAL 0x400U /* the identity means something only on this node */

qz_int32_t sec_get_ctx_attribute(sec_status_t st, sec_token_t token, qz_uint32_t attr, void* arg);
qz_int32_t sec_get_ctx_lifetime(sec_status_t st, sec_token_t token, qz_int32_t* lifetime);

/* Releases a context token in any state, and the buffer too; either may be NULL. When the plug-in fails to end its
 * part, the status record shows it and the call still succeeds. */
qz_int32_t sec_end_context(sec_status_t st, sec_token_t token, sec_buffer_t buff);

/* ----------------------------------------------------------------------------------------------------------------
 * Protecting data with a context
 * ---------------------------------------------------------------------------------------------------------------- */

/* These need an established security context, and give SEC_S_AUTH_ERR for an unauthenticated one. An input that is
 * empty or malformed gives SEC_S_BUFFER_ERR, and one of another mechanism SEC_S_MECH_ERR.
 * Release each output with sec_release_buffer. */

/* Exactly one of these; with a context, the plug-in gives them their meaning. */
#define SEC_F_SIGN 0x00100000U
#define SEC_F_ENCRYPT 0x00200000U

/* Seals data for the peer. On failure `out` is empty. */
qz_int32_t sec_prepare_data(sec_status_t st, sec_token_t token, qz_uint32_t flags, sec_buffer_t in, sec_buffer_t out);

/* Recovers the data. Only the plug-in writes `out`. */
qz_int32_t sec_process_data(sec_status_t st, sec_token_t token, sec_buffer_t in, sec_buffer_t out);

/* Signs `count` pieces. No pieces give an empty signature, which does not verify. On failure it is empty too.
 * The plug-in's own SEC_S_UNSUPPORTED is passed on with the status record filled, as SEC_S_MPM_ERR is: the thread's
 * error is then not the call's. */
qz_int32_t sec_sign_data_v(sec_status_t st, sec_token_t context, qz_int32_t count, const struct iovec* vector,
                           sec_buffer_t signature);

/* Succeeds when the signature matches. The plug-in's own SEC_S_SIGNATURE_ERR, for one that does not, and
 * SEC_S_UNSUPPORTED are passed on with the status record filled, as SEC_S_MPM_ERR is: the thread's error is then not
 * the call's. */
qz_int32_t sec_verify_data_v(sec_status_t st, sec_token_t context, sec_buffer_t signature, qz_int32_t count,
                             const struct iovec* vector);

/* ----------------------------------------------------------------------------------------------------------------
 * Client identities
 * ---------------------------------------------------------------------------------------------------------------- */

/* Gives the client's network name, its local user name (NULL when it has none) and its typed id; pass NULL for any not
 * wanted. An identity context has no typed id. Release the names with sec_release_name and the id with
 * sec_release_buffer. An unauthenticated context gives SEC_S_AUTH_ERR. A failure hands out nothing. */
qz_int32_t sec_get_client_identity(sec_status_t st, sec_token_t token, qz_char_t** name, qz_char_t** mname,
                                   sec_buffer_t id);

#define SEC_F_CIDB_MAP 0x1U /* include the local user name and its groups */

/* Packs the client's identity into a block for another process, with its names in UTF-8. The block is valid on this
 * node only when `flags` or the mechanism has SEC_F_HOST_LOCAL. Release it with sec_release_buffer.
 * THE BLOCK IS NOT SIGNED: whoever can write one can claim any identity, so it must travel over a trusted channel.
 * Also fails with SEC_S_BUFFER_ERR for a name over 32766 bytes, with SEC_S_CODESET_ERR for one that cannot be converted
 * or would arrive as another (as "<U+0072>oot" would), or as sec_idm_get_groups. */
qz_int32_t sec_create_cidb(sec_status_t st, qz_uint32_t flags, sec_token_t token, sec_buffer_t cidb);

/* Exactly one of the first two, and at most one of the others. */
#define SEC_F_IDCTX_SECCTX 0x1U     /* the input is a security context token */
#define SEC_F_IDCTX_CIDB 0x2U       /* the input is a sec_buffer_t that holds a client identity block */
#define SEC_F_IDCTX_FORCE_MAP 0x10U /* find the local user and groups here even when the block carries them */
#define SEC_F_IDCTX_NO_MAP 0x20U    /* do not find them here; those that a block carries are kept */

/* Makes an identity context: it holds the client's names and groups, and cannot protect data. An unauthenticated client
 * gives an unauthenticated one. Release it with sec_end_context. On failure *idctx is left alone.
 * Also fails with SEC_S_BUFFER_ERR, SEC_S_MECH_ERR, SEC_S_CODESET_ERR, as sec_idm_get_groups, or with
 * SEC_S_IDENTITY_ERR for a host-local block that is not known to be of this node. */
qz_int32_t sec_create_id_context(sec_status_t st, sec_token_t stoken, qz_uint32_t flags, void* input,
                                 sec_token_t* idctx);

/* Fills an area of *count bytes with one sec_buffer_desc for each group of an identity context; *count becomes their
 * number and *groups the area. Release each with sec_release_buffer. When *count is 0 or too small it becomes the size
 * needed and the result is SEC_S_MEMORY_ERR. A context made without a mapping gives SEC_S_NO_PRIVSET. */
qz_int32_t sec_get_client_groups(sec_token_t idctx, void* area, qz_int32_t* count, sec_buffer_t* groups);

/* Succeeds when the mechanism lets the identity act as that user; it refuses with SEC_S_ACCESS_ERR.
 * An unauthenticated context gives SEC_S_AUTH_ERR. */
qz_int32_t sec_user_valid(sec_status_t st, sec_token_t idctx, const qz_char_t* user);

/* NOT PART OF THIS LIBRARY: it is looked up among what the process has loaded, and a call that needs it and does not
 * find it gives SEC_S_INTERNAL_ERR. Stores the groups of a local user: the array and each NUL-terminated name come from
 * malloc. Returns 0, or a code that becomes the result of the library's call. */
qz_int32_t sec_idm_get_groups(sec_buffer_t user, qz_int32_t* count, sec_buffer_t* groups);

/* ----------------------------------------------------------------------------------------------------------------
 * Access control lists
 * ---------------------------------------------------------------------------------------------------------------- */

/* A list is a buffer, fit to be stored, that starts as {0, NULL}. It has at most one entry for each type, mechanism and
 * identity. A damaged list gives SEC_S_MEMORY_ERR and is left as it is. These calls return -1 for a failure that could
 * not be recorded. They take no locks. */
typedef sec_buffer_t sec_acl_buffer_t;

/* An entry, big-endian and unaligned: its length, mechanism and permissions in 32 bits each, its type in 16 bits and
 * its identity. */
typedef struct sec_acle_s* sec_acle_t;

/* The two types of entry that carry an identity. */
#define SEC_ACLE_USER 3U
#define SEC_ACLE_GROUP 4U

/* Entries back to back. */
typedef struct sec_acle_list_s {
    qz_int32_t count;
    qz_int32_t length; /* in bytes */
    sec_acle_t elements;
} sec_acle_list_desc, *sec_acle_list_t;

/* Makes an entry of the low 16 bits of `type`; other types than the two above ignore `id`. The permissions are the
 * caller's to interpret. Release it with sec_release_acle. On failure *acle is NULL. */
qz_int32_t sec_create_acle(qz_uint32_t mech, qz_uint32_t perm, qz_uint32_t type, const qz_char_t* id, sec_acle_t* acle);

/* Copies the identity with its NUL; release it with sec_release_buffer. An entry without one gives SEC_S_ARGS_ERR. */
qz_int32_t sec_display_acle_id(sec_acle_t acle, sec_buffer_t id);

/* Frees the entry and sets *acle to NULL. */
qz_int32_t sec_release_acle(sec_acle_t* acle);

/* Copies stored bytes, unchecked until they are edited. Release the list with sec_release_acl. */
qz_int32_t sec_create_acl_from_data(qz_int32_t length, const void* data, sec_acl_buffer_t acl);

/* Add or replace, and delete, the entry of that type, mechanism and identity; the list's bytes move. When `release` is
 * 1, success frees the caller's entry. Nothing to delete gives SEC_S_NO_ENTRY, and a stored list with one identity
 * twice SEC_S_INTERNAL_ERR. A failure changes no entry. */
qz_int32_t sec_add_acle_to_acl(sec_acle_t acle, sec_boolean_t release, sec_acl_buffer_t acl);
qz_int32_t sec_del_acle_from_acl(sec_acle_t acle, sec_boolean_t release, sec_acl_buffer_t acl);

/* Frees the list and leaves it {0, NULL}. Bytes that do not start as a list does are refused and kept. */
qz_int32_t sec_release_acl(sec_acl_buffer_t acl);

/* Frees the entries and the record, if any, and leaves *list as it is. Returns 0. */
qz_int32_t sec_release_acle_list(sec_acle_list_t* list);

/* THESE NEVER GRANT A PERMISSION: they check their arguments and store 0 in *result and *mod. A context that is not
 * established gives SEC_S_ARGS_ERR, and bytes that do not start as a list does SEC_S_INTERNAL_ERR. */
qz_int32_t sec_sec_verify_perm_from_ctx(sec_status_t st, sec_token_t ctx, qz_uint32_t perm, sec_acl_buffer_t acl,
                                        sec_boolean_t* result, sec_boolean_t* mod);
qz_int32_t sec_sec_verify_perm_from_cab(sec_status_t st, sec_token_t ctx, sec_buffer_t cab, qz_uint32_t perm,
                                        sec_acl_buffer_t acl, sec_boolean_t* result, sec_boolean_t* mod);

/* ----------------------------------------------------------------------------------------------------------------
 * Message authentication with a shared DES key
 * ---------------------------------------------------------------------------------------------------------------- */

/* Single DES and MD5: for peers that require this format, and too weak for anything new. The flags are exactly one of
 * SEC_F_SIGN and SEC_F_NO_SIGNATURE. A key that is not 8 bytes of odd parity gives SEC_S_KEY_ERR. */
#define SEC_F_NO_SIGNATURE 0x00200000U

/* Makes a random key that is not weak. Release it with sec_release_buffer. */
qz_int32_t sec_generate_key(sec_buffer_t key);

/* Makes a signature of 24 bytes; release it with sec_release_buffer. An empty message, like SEC_F_NO_SIGNATURE, gives
 * an empty one. */
qz_int32_t sec_prepare_message(sec_buffer_t key, qz_uint32_t flags, sec_buffer_t in, sec_buffer_t out);

/* Checks the signature in `inout`, which is only read. Fails with SEC_S_BUFFER_ERR or SEC_S_DIGEST_ERR.
 * AN EMPTY MESSAGE, LIKE SEC_F_NO_SIGNATURE, SUCCEEDS WITH ANY SIGNATURE. */
qz_int32_t sec_process_message(sec_buffer_t key, qz_uint32_t flags, sec_buffer_t in, sec_buffer_t inout);

/* ----------------------------------------------------------------------------------------------------------------
 * What a mechanism plug-in defines
 * ---------------------------------------------------------------------------------------------------------------- */

/* mpm_init is called once, when the plug-in is loaded. Any other routine is looked up when it is needed, may be called
 * by many threads at once, writes a minor status of its own and returns a major status, 0 for success. The three
 * routines of the exchange may also return SEC_S_CONTINUE, with a token to send; those that start and receive may
 * return SEC_S_UNAUTHENTICATED in the first step, to decline the client.
 *
 * Whatever a routine leaves in a context handle, even on failure, is passed to mpm_end_context exactly once, and
 * whatever it leaves in an output buffer to mpm_release_buffer. The one exception is the output of mpm_process_data:
 * it goes to the application, so it must come from malloc. A buffer may be released after its context has ended. */

#define SEC_MPM_ATTR_SOCKET 1U /* `data` is a sec_socket_info_t, valid as long as the context */

typedef struct sec_socket_info_s {
    qz_int32_t fd;
    qz_uint32_t type; /* SEC_F_SOCKET_ flags */
    qz_char_t* path;  /* the name that the library bound, or NULL */
} sec_socket_info_desc, *sec_socket_info_t;

void mpm_init(void);
qz_uint32_t mpm_start(qz_uint32_t* minor, qz_uint32_t flags, void** service);
qz_uint32_t mpm_end(qz_uint32_t* minor, qz_uint32_t flags, void* service);
qz_uint32_t mpm_login_as_service(qz_uint32_t* minor, const qz_char_t* name, void* service);
qz_uint32_t mpm_login_as_user(qz_uint32_t* minor, sec_buffer_t id, void* authenticator, qz_uint32_t flags,
                              void* service);
qz_uint32_t mpm_renew_identity(qz_uint32_t* minor, void* service, qz_int32_t* lifetime);

/* For a socket context this comes first, and the next routine finds what it left in *context. */
qz_uint32_t mpm_set_ctx_attribute(qz_uint32_t* minor, void* service, qz_uint32_t attr, void* data, void** context);
qz_uint32_t mpm_start_sec_context(qz_uint32_t* minor, void* service, const qz_char_t* trg_svc,
                                  const qz_char_t* trg_host, qz_uint32_t flags, void** context, sec_buffer_t out);
qz_uint32_t mpm_complete_sec_context(qz_uint32_t* minor, sec_buffer_t in, void* context, sec_buffer_t out);
qz_uint32_t mpm_receive_sec_context(qz_uint32_t* minor, void* service, sec_buffer_t in, void** context,
                                    sec_buffer_t out, qz_uint32_t* flags);
qz_uint32_t mpm_get_ctx_lifetime(qz_uint32_t* minor, void* context, qz_int32_t* lifetime);
qz_uint32_t mpm_get_ctx_flags(qz_uint32_t* minor, void* context, qz_uint32_t* flags);
qz_uint32_t mpm_end_context(qz_uint32_t* minor, void* context);
qz_uint32_t mpm_release_buffer(qz_uint32_t* minor, sec_buffer_t buffer);

qz_uint32_t mpm_prepare_data(qz_uint32_t* minor, void* context, qz_uint32_t flags, sec_buffer_t in, sec_buffer_t out);
qz_uint32_t mpm_process_data(qz_uint32_t* minor, void* context, sec_buffer_t in, sec_buffer_t out);
qz_uint32_t mpm_sign_data_v(qz_uint32_t* minor, void* context, qz_int32_t count, const struct iovec* vector,
                            sec_buffer_t signature);
qz_uint32_t mpm_verify_data_v(qz_uint32_t* minor, void* context, sec_buffer_t signature, qz_int32_t count,
                              const struct iovec* vector);

/* *length is the room on entry, and then the answer's length: with its NUL for a name, 0 for none. When the room is too
 * small they return SEC_S_MEMORY_ERR with the length needed. */
qz_uint32_t mpm_get_client_name(qz_uint32_t* minor, void* context, qz_int32_t* length, qz_char_t* name);
qz_uint32_t mpm_get_mapped_name(qz_uint32_t* minor, void* context, qz_int32_t* length, qz_char_t* name);
qz_uint32_t mpm_get_client_id(qz_uint32_t* minor, void* context, qz_int32_t* length, qz_char_t* id);

/* `input` is the plug-in's security context for SEC_F_IDCTX_SECCTX, and a network name for SEC_F_IDCTX_CIDB. */
qz_uint32_t mpm_create_id_context(qz_uint32_t* minor, qz_uint32_t flags, void* input, void** context);
qz_uint32_t mpm_user_valid(qz_uint32_t* minor, void* context, const qz_char_t* user);

/* No call of the library needs these at present. */
qz_uint32_t mpm_service_cleanup(qz_uint32_t* minor, void* service, qz_uint32_t flags);
qz_uint32_t mpm_get_target_name(qz_uint32_t* minor, void* token, const qz_char_t* service, const qz_char_t* host,
                                qz_int32_t* length, qz_char_t* name);
qz_uint32_t mpm_get_ctx_mpm(qz_uint32_t* minor, void* context, qz_char_t* name);

#ifdef __cplusplus
}
#endif

#endif
