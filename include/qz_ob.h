/* The common utilities. Link with -lqz_ob.
 *
 * A child forked at any moment, by any thread, may at once make the node identifier calls, the resource identifier
 * calls that generate (ob_gen_rsrc_ids_1, its two variants, ob_mk_resource_handle_pd_1 and
 * ob_mk_resource_handle_icid_1) and ob_iconv_open_1. The locks that they take, over the identifiers' set-up, their
 * generation, the node identifier's files and the opening and closing of converters, are held across every fork by
 * handlers that the library registers when it is loaded; a fork waits for the calls under way that hold one, not for
 * those that follow, even from a thread that makes them back to back. No other lock of the library is held across a
 * fork, and a call that takes one may wait for ever in a child whose parent had another thread holding it at the fork:
 * the locks of the locale snapshot, the monotonic clock, the expression constants, the converter of a message's time
 * field, a conversion handle, and an error object that another thread was taking a hold on or giving one back.
 * Nor is the C library's lock over locales. setlocale, newlocale and freelocale take it, as the group client does when
 * it opens a catalog of another locale, and so does the first conversion of a multibyte character in a locale, which
 * loads that locale's conversions. In a child whose parent had another thread holding it at the fork, such a first
 * conversion waits for ever. A handle of ob_iconv_open_1 from a client code set makes one where it measures, with
 * mbrlen in the thread's locale, a character that does not come back from the pivot.
 * If there was no memory for the handlers at load, each of those calls, and the first %t insert rendered after
 * ob_assume_utf8_1 in a locale of another code set, which opens a converter, tries to register them before it takes its
 * lock. Where that fails too, ob_iconv_open_1 fails with OB_ICONV_NO_MEMORY, the others take their locks without them,
 * and a fork that another thread makes meanwhile may give a child whose calls wait for ever. */
#ifndef QZ_OB_H
#define QZ_OB_H

#include <netdb.h>
#include <nl_types.h>
#include <stdarg.h>
#include <stddef.h>
#include <sys/time.h>
#include <time.h>

#include "qz.h"

#ifdef __cplusplus
extern "C" {
#endif

/* ----------------------------------------------------------------------------------------------------------------
 * Errors
 * ---------------------------------------------------------------------------------------------------------------- */

/* A call that fails makes an error object the calling thread's current error and returns its error id.
 * An object never changes once built, and lives while a caller holds it or it is some thread's current error.
 * Every object handed out here is one hold, owed back with ob_rel_error_1. Given to ob_pset_error_1, ob_dup_error_1 or
 * ob_rel_error_1, NULL stands for the no-error object; that and the internal-failure object are static, and holding or
 * releasing them does nothing. */

/* The error id of the internal-failure object, and the result of a call that could not record or build an error. */
enum { OB_INTERNAL_FAILURE = -1 };

/* These codes are stored in trace files. */
typedef enum ob_error_arg_type QZ_ANY_32_BITS {
    OB_ERROR_ARG_INT,
    OB_ERROR_ARG_LONG,
    OB_ERROR_ARG_LONG_LONG,
    OB_ERROR_ARG_DOUBLE,
    OB_ERROR_ARG_RESERVED, /* matches no conversion */
    OB_ERROR_ARG_CHAR_STR,
    OB_ERROR_ARG_VOID_PTR
} ob_error_arg_type_t;

typedef union ob_error_arg_value {
    int ob_arg_int;
    long ob_arg_long;
    long long ob_arg_long_long;
    double ob_arg_double;
    char* ob_arg_char_str; /* may be NULL */
    void* ob_arg_void_ptr;
} ob_error_arg_value_t;

/* An insert of a message. */
typedef struct ob_error_arg {
    ob_error_arg_type_t ob_arg_type;
    ob_error_arg_value_t ob_arg_value;
} ob_error_arg_t;

typedef struct ob_error {
    qz_int32_t ob_error_id; /* 0 for no error */
    qz_char_t* ob_ffdc_id;  /* a failure-data identifier, or NULL */
    qz_char_t* ob_msg_cat;  /* the message catalog, or NULL */
    qz_int32_t ob_msg_set;
    qz_int32_t ob_msg_num;
    qz_char_t* ob_msg_default; /* the built-in text */
    qz_uint32_t ob_arg_cnt;
    ob_error_arg_t* ob_args; /* entry 0 is argument 1; NULL when there is none */
} ob_error_t;

/* A message text is a printf format whose conversions, and the "*" of their widths and precisions, are all numbered
 * ("%2$.*1$s") or all plain. It uses every argument up to its highest, each with one type:
 *     d i o u x X   int; also with h; long with l; long long with ll
 *     e E f g G     double; also with l
 *     c  s  p       int, string, pointer; without a length modifier
 *     t             long long: a time stamp in microseconds since the epoch */

/* Clears the thread's error. Returns 0. */
qz_int32_t ob_set_no_error_1(void);

/* Builds an error from copies of the strings and of the inserts of msg_default, and makes it the thread's error.
 * Returns error_id, or OB_INTERNAL_FAILURE: then the thread's error is the internal-failure object (no memory, or a
 * text that is NULL or breaks the rules above) or unchanged (the thread cannot have one). */
qz_int32_t ob_set_error_1(qz_int32_t error_id, const qz_char_t* ffdc_id, const qz_char_t* msg_cat, qz_int32_t msg_set,
                          qz_int32_t msg_num, const qz_char_t* msg_default, ...);
qz_int32_t ob_vset_error_1(qz_int32_t error_id, const qz_char_t* ffdc_id, const qz_char_t* msg_cat, qz_int32_t msg_set,
                           qz_int32_t msg_num, const qz_char_t* msg_default, va_list val);

/* Makes an object that the caller holds, and goes on holding, the thread's error.
 * Returns its error id, or OB_INTERNAL_FAILURE when the thread cannot have an error. */
qz_int32_t ob_pset_error_1(ob_error_t* err_p);

/* Hands out the thread's error: the internal-failure object when it cannot have one. */
void ob_get_error_1(ob_error_t** err_pp);

/* Hands out the no-error object. Returns 0. */
qz_int32_t ob_pkg_no_error_1(ob_error_t** err_pp);

/* Builds an error as ob_set_error_1 does and hands it out, leaving the thread's error alone.
 * Returns error_id, or OB_INTERNAL_FAILURE with the internal-failure object handed out. */
qz_int32_t ob_pkg_error_1(ob_error_t** err_pp, qz_int32_t error_id, const qz_char_t* ffdc_id, const qz_char_t* msg_cat,
                          qz_int32_t msg_set, qz_int32_t msg_num, const qz_char_t* msg_default, ...);
qz_int32_t ob_vpkg_error_1(ob_error_t** err_pp, qz_int32_t error_id, const qz_char_t* ffdc_id, const qz_char_t* msg_cat,
                           qz_int32_t msg_set, qz_int32_t msg_num, const qz_char_t* msg_default, va_list val);

/* The same over the caller's strings and inserts, which are neither copied nor read and must outlive the object. */
qz_int32_t ob_apkg_error_1(ob_error_t** err_pp, qz_int32_t error_id, const qz_char_t* ffdc_id, const qz_char_t* msg_cat,
                           qz_int32_t msg_set, qz_int32_t msg_num, const qz_char_t* msg_default,
                           const ob_error_arg_t* args, qz_uint32_t arg_cnt);

/* Adds a hold and stores the same object. */
void ob_dup_error_1(ob_error_t* err_p, ob_error_t** err_pp);

/* Drops a hold. */
void ob_rel_error_1(ob_error_t* err_p);

/* Captures the inserts of a message text; each string is copied as far as the text can show it. A text without
 * conversions gives NULL and 0. Release them with ob_rel_error_args_1, which accepts NULL.
 * Returns 0, or OB_INTERNAL_FAILURE with nothing stored. */
qz_int32_t ob_set_error_args_1(const char* fmt, va_list val, ob_error_arg_t** args_p, qz_uint32_t* arg_cnt_p);
void ob_rel_error_args_1(ob_error_arg_t* args, qz_uint32_t arg_cnt);

/* ----------------------------------------------------------------------------------------------------------------
 * Messages
 * ---------------------------------------------------------------------------------------------------------------- */

/* These calls store a text of at most 8191 bytes, to be released with ob_rel_errmsg_1; when none can be made, it is a
 * fixed text that says so. From the first conversion that does not fit the inserts, the format is copied as it stands.
 * "%t" shows the locale's date and time, a blank and the microseconds. None of them touches the thread's error. */

/* The message of an error: its catalog's text, or else its built-in one, with its inserts. NULL, which does not stand
 * for the no-error object here, gets the fixed text "XXXX-YYY Cannot generate error message because of internal
 * failure.\n". */
void ob_get_errmsg_1(const ob_error_t* err_p, char** msg_pp);

void ob_fmt_errmsg_1(const char* fmt, const ob_error_arg_t* args, qz_uint32_t arg_cnt, char** msg_pp);

/* The inserts are values: a 32-bit integer is an int, a 64-bit one a long long, either float a double, a string a
 * string, and anything else a pointer. */
void ob_fmt_msg_1(const char* fmt, const qz_structured_data_element_t* args, qz_uint32_t arg_cnt, char** msg_pp);

void ob_rel_errmsg_1(char* msg_p);

/* The built-in texts of set 1 of "qz_ob.cat" by message number, and the text for a number that has none. */
extern const char* const ob_mesgtbl_ob_msg_set[45];
extern const char ob_badid_ob_msg_set[];

/* ----------------------------------------------------------------------------------------------------------------
 * Locales
 * ---------------------------------------------------------------------------------------------------------------- */

/* Results, beside 0 for success. None is recorded as the thread's error. */
enum {
    OB_LOCALE_NO_MEMORY = 21,
    OB_LOCALE_UNSTABLE = 22, /* the locale kept changing */
    OB_LOCALE_UNUSABLE = 23  /* a locale name or value is missing or malformed */
};

/* Takes a consistent snapshot of the process's locale: the categories LC_COLLATE, LC_CTYPE, LC_MESSAGES, LC_MONETARY,
 * LC_NUMERIC and LC_TIME with their locales' names, aliases resolved; the item RADIXCHAR with its value; and the code
 * set, which is "UTF-8" after ob_assume_utf8_1. Release it with ob_rel_locale_info_1, which accepts NULLs.
 * Returns 0, or stores nothing and returns OB_LOCALE_NO_MEMORY, OB_LOCALE_UNSTABLE or OB_LOCALE_UNUSABLE. */
qz_int32_t ob_get_locale_info_1(qz_uint32_t* category_count_p, int** category_list_pp, char*** category_locales_ppp,
                                qz_uint32_t* item_count_p, nl_item** item_list_pp, char*** item_langinfo_ppp,
                                char** codeset_pp);
void ob_rel_locale_info_1(int* category_list_p, char** category_locales_pp, nl_item* item_list_p,
                          char** item_langinfo_pp, char* codeset_p);

/* Hands out the name of a locale's UTF-8 form: "ja_JP.UTF-8" for "ja_JP.eucJP"; "C" and "POSIX" stay as they are.
 * Release it with ob_rel_utf8_locale_1, which accepts NULL.
 * Returns 0, OB_LOCALE_NO_MEMORY, or OB_LOCALE_UNUSABLE for a name that is empty or begins with one of "_./@". */
qz_int32_t ob_get_utf8_locale_1(const char* locale_p, char** utf8_locale_pp);
void ob_rel_utf8_locale_1(char* utf8_locale_p);

/* Three switches by which a process declares how it treats text; set them before other threads use the library.
 * Nothing clears them. The first makes messages and locale snapshots UTF-8; the others are only kept for the asking. */
void ob_assume_utf8_1(void);
void ob_do_not_modify_utf8_1(void);
void ob_limit_utf8_to_bmp_1(void);
int ob_utf8_is_assumed_1(void);
int ob_utf8_is_not_modified_1(void);
int ob_utf8_is_limited_to_bmp_1(void);

/* Does nothing. */
void ob_prepare_locale_1(void);

/* Opens a catalog for any locale, by the templates of NLSPATH as it stood at the first call: those with "%N", after
 * "%L" if at all, and no other "%". The option NL_CAT_LOCALE lets the system's C-locale catalogs be tried last.
 * Returns a descriptor for catclose, or (nl_catd)-1, as it does for a NULL locale or name. */
nl_catd ob_catopen_1(const char* locale, const char* catname, qz_uint32_t options);

/* ----------------------------------------------------------------------------------------------------------------
 * Code-set conversion
 * ---------------------------------------------------------------------------------------------------------------- */

/* A handle converts text in one direction between a client code set and UTF-8, by way of a UCS pivot. What has no
 * faithful form on the other side is escaped, and the opposite conversion restores it:
 *  - Client bytes become a byte escape in UTF-8: U+FFFF, a marker character (16 times the code set's index plus the
 *    number of bytes, 1 to 15) and one character for each byte. A code set without an index gives U+FFFD instead.
 *  - A character becomes an extended escape in client text: "<U+", 4 to 8 upper-case hexadecimal digits and ">".
 * UTF-8 has sequences of up to 6 bytes here; a malformed or overlong one is read as U+FFFD.
 * None of these calls touches the thread's error.
 *
 * A child forked at any moment, by any thread, may open handles at once, and no descriptor that it inherits is half
 * opened or half closed: the lock over opening and closing descriptors is held across every fork, as the top of this
 * file says. Every iconv_open and iconv_close that the libraries make runs under it, so the system's own lock over its
 * converters is free in the child as far as those go. The system takes that lock too for an application's own
 * iconv_open, and for the first conversion of a multibyte character that any thread makes in a locale, the libraries'
 * own included: one of those in another thread at the fork can still leave the child's opens waiting for ever. Opening
 * and closing may also load and unload the system's own modules of converters, which takes the loader's lock over the
 * list of loaded objects, which the system does not reset in a child either. The libraries' own loads and unloads of
 * code run only under locks that every fork holds, this one and those over their plug-ins and encryption modules
 * (qz_sec.h, qz_wyn.h), so that lock too is free in the child as far as they go. The system, though, may load modules
 * of its own without them: name-service modules at the process's first host lookup (ob_gethostbyname_1,
 * ob_gethostbyaddr_1), and the module of a locale's code set at the first conversion of a multibyte character in that
 * locale. One of those loads, or an application's own dlopen, dlclose or dl_iterate_phdr, in another thread at the fork
 * can still leave the child's opens and closes waiting for ever. Of the handles that it inherits, the child may use and
 * close only those that no other thread was using when it was forked: a handle's own lock is not held across a fork. */

/* Results, beside 0 for success. */
enum {
    OB_ICONV_NO_MEMORY = 15,
    OB_ICONV_NO_RESOURCES = 16, /* descriptors or mutexes are exhausted */
    OB_ICONV_FAILED = 17,       /* an invalid argument, or any other failure */
    OB_ICONV_UNSUPPORTED = 18,  /* the system cannot convert the code set */
    OB_ICONV_INCOMPLETE = 19,   /* the input ends inside a character or an escape */
    OB_ICONV_OUTPUT_FULL = 20,
    OB_ICONV_INVALID_INPUT = 24 /* an extended escape was met or needed under OB_ICONV_NO_EXT_ESCAPES */
};

/* Flags of ob_iconv_open_1. */
enum {
    OB_ICONV_TO_UTF8 = 0,
    OB_ICONV_FROM_UTF8 = 1,
    OB_ICONV_NO_MUTEX = 2,       /* the caller never uses the handle from two threads at once */
    OB_ICONV_NO_EXT_ESCAPES = 4, /* fail where an extended escape would be written or restored */
    OB_ICONV_NO_MODIFY = 8,      /* pass all text through as it is; only for "UTF-8" */
    OB_ICONV_COUNTERS = 16,      /* keep counters for ob_iconv_get_cntrs_1 */
    OB_ICONV_BMP_ONLY = 32       /* limit UTF-8 to the basic multilingual plane; only for "UTF-8" */
};

/* Flags of a code set. */
enum {
    OB_CODESET_IS_UTF8 = 1,
    OB_CODESET_KEEPS_ASCII = 2 /* 7-bit text is the same in this code set and in UTF-8 */
};

typedef struct ob_conv_state ob_conv_state_t;

/* A handle. Its fields are the library's. */
typedef struct ob_iconv {
    void* obi_serial_p; /* the mutex, or NULL */
    qz_uint32_t obi_refcnt;
    qz_uint16_t obi_iconv_flags;
    qz_uint16_t obi_codeset_flags;
    qz_uint16_t obi_nominal_multiplier; /* output bytes for an input byte: the first guess */
    qz_uint16_t obi_maximum_multiplier; /* and the worst case */
    ob_conv_state_t* obi_conv_state_p;
} ob_iconv_t;

typedef struct ob_codeset_index {
    const char* codeset_name;
    qz_int32_t codeset_index;
} ob_codeset_index_t;

typedef struct ob_codeset_info {
    qz_int32_t codeset_index;
    qz_uint16_t codeset_flags;
    qz_uint16_t to_utf8_nominal_multiplier;
    qz_uint16_t to_utf8_maximum_multiplier;
    qz_uint16_t from_utf8_nominal_multiplier;
    qz_uint16_t from_utf8_maximum_multiplier;
} ob_codeset_info_t;

/* The code sets that have an index, in strcmp order of their names, and what is known of each index. */
extern const ob_codeset_index_t ob_codesets_index[];
extern const qz_uint32_t ob_codeset_index_elements;
extern const ob_codeset_info_t ob_codesets_info[];
extern const qz_uint32_t ob_codeset_info_elements;

/* What a handle counts. C stands for the client code set, U for the pivot and T for UTF-8 text; a bare direction
 * counts calls of that step, LOOP its rounds and ICONV its calls of iconv. */
typedef enum ob_cntr_ndx {
    OB_CNTR_NDX_C2T,
    OB_CNTR_NDX_C2T_LOOP,
    OB_CNTR_NDX_C2U,
    OB_CNTR_NDX_C2U_LOOP,
    OB_CNTR_NDX_C2U_ICONV,
    OB_CNTR_NDX_C2U_ESC_BYTE,
    OB_CNTR_NDX_C2U_ESC_UTF8_INVALID_CHAR,
    OB_CNTR_NDX_C2U_RTRIP,
    OB_CNTR_NDX_C2U_RTRIP_ICONV,
    OB_CNTR_NDX_C2U_RTRIP_OK,
    OB_CNTR_NDX_C2U_RTRIP_LOOP,
    OB_CNTR_NDX_C2U_RTRIP_ESC_BYTE,
    OB_CNTR_NDX_C2U_RTRIP_FWD_CHAR_ICONV,
    OB_CNTR_NDX_C2U_RTRIP_BWD_CHAR_ICONV,
    OB_CNTR_NDX_C2U_RTRIP_ESC_CHAR,
    OB_CNTR_NDX_U2T,
    OB_CNTR_NDX_U2T_LOOP,
    OB_CNTR_NDX_U2T_RESTORE_EXT_ESC,
    OB_CNTR_NDX_T2C,
    OB_CNTR_NDX_T2C_LOOP,
    OB_CNTR_NDX_T2U,
    OB_CNTR_NDX_T2U_LOOP,
    OB_CNTR_NDX_T2U_EXT_ESC,
    OB_CNTR_NDX_U2C,
    OB_CNTR_NDX_U2C_LOOP,
    OB_CNTR_NDX_U2C_ICONV,
    OB_CNTR_NDX_U2C_EXT_ESC_BYTE,
    OB_CNTR_NDX_U2C_RTRIP,
    OB_CNTR_NDX_U2C_RTRIP_ICONV,
    OB_CNTR_NDX_U2C_RTRIP_OK,
    OB_CNTR_NDX_U2C_RTRIP_LOOP,
    OB_CNTR_NDX_U2C_RTRIP_FWD_CHAR_ICONV,
    OB_CNTR_NDX_U2C_RTRIP_BWD_CHAR_ICONV,
    OB_CNTR_NDX_U2C_RTRIP_EXT_ESC_CHAR,
    OB_CNTR_NDX_U2C_EXT_ESC_ICONV,
    OB_CNTR_NDX_U2C_EXT_ESC_ESC,
    OB_CNTR_NDX_U2C_RESTORE_ESC,
    OB_CNTR_NDX_LIMIT
} ob_cntr_ndx_t;

/* The enumerators' spellings, by index. */
extern const char* const ob_cntr_names[];
extern const qz_uint32_t ob_cntr_names_cnt;

/* Opens a handle for a code set, named as nl_langinfo(CODESET) names it. Release it with ob_iconv_close_1.
 * On failure nothing is stored. OB_ICONV_NO_MEMORY also says that the fork handlers, which found no memory when the
 * library was loaded, still could not be registered; the next call tries again.
 * Returns 0, OB_ICONV_NO_MEMORY, OB_ICONV_NO_RESOURCES, OB_ICONV_FAILED or OB_ICONV_UNSUPPORTED. */
qz_int32_t ob_iconv_open_1(const char* client_codeset_p, qz_uint32_t iconv_flags, ob_iconv_t** obi_pp);

/* Adds a reference and stores the same handle; NULL is stored as it is. */
void ob_iconv_dup_1(ob_iconv_t* obi_p, ob_iconv_t** dup_obi_pp);

/* Drops a reference; the last one frees the handle. NULL does nothing. */
void ob_iconv_close_1(ob_iconv_t* obi_p);

/* Converts a string of *in_str_size_p bytes, the last of them NUL; a size of 0 stands for its length plus 1.
 * The result goes into *out_str_pp, a buffer of *out_str_size_p bytes or, when that pointer is NULL, one allocated
 * for the caller to free. With try_in_place, a result no longer than the input replaces the input and *out_str_pp
 * becomes in_str_p; without it the input is only read.
 * On success the result ends in NUL, and both sizes are stored with their NULs counted.
 * Returns 0, OB_ICONV_NO_MEMORY, OB_ICONV_FAILED, OB_ICONV_INCOMPLETE, OB_ICONV_OUTPUT_FULL or
 * OB_ICONV_INVALID_INPUT. */
qz_int32_t ob_iconv_str_1(ob_iconv_t* obi_p, qz_uint32_t try_in_place, char* in_str_p, size_t* in_str_size_p,
                          char** out_str_pp, size_t* out_str_size_p);

/* Converts a buffer in the manner of iconv: whatever the result, the pointers and counts have moved over what was
 * converted. After OB_ICONV_INCOMPLETE, call again with the rest followed by more input. A NULL input does nothing.
 * Where a text is cut makes no difference to the result, if the locale is of the client code set (in another, more
 * bytes may be escaped) and that code set neither shifts nor joins a letter with the combining mark after it.
 * Returns 0, OB_ICONV_FAILED, OB_ICONV_INCOMPLETE, OB_ICONV_OUTPUT_FULL or OB_ICONV_INVALID_INPUT. */
qz_int32_t ob_iconv_buf_1(ob_iconv_t* obi_p, char** in_buf_pp, size_t* in_bytes_left_p, char** out_buf_pp,
                          size_t* out_bytes_left_p);

/* Hands out the counters' names, a copy of their values (which wrap at 2^32) and their number.
 * Release them with ob_iconv_rel_cntrs_1. On failure nothing is stored.
 * Returns 0, OB_ICONV_NO_MEMORY, or OB_ICONV_FAILED for a NULL argument or a handle without OB_ICONV_COUNTERS. */
qz_int32_t ob_iconv_get_cntrs_1(ob_iconv_t* obi_p, const char* const** cntr_names_ppp, qz_uint32_t** cntr_values_pp,
                                qz_uint32_t* cntr_elements_p);
void ob_iconv_rel_cntrs_1(ob_iconv_t* obi_p, const char* const* cntr_names_pp, qz_uint32_t* cntr_values_p,
                          qz_uint32_t cntr_elements);

/* The name of the UCS-4 ("sup") or UCS-2 ("bmp") pivot in a byte order. */
const char* ob_get_pivot_codeset_sup(int big_endian);
const char* ob_get_pivot_codeset_bmp(int big_endian);

/* The converters behind ob_iconv_str_1 and ob_iconv_buf_1, one for each direction and pivot, which must be the
 * handle's. They take no lock and pass nothing through. Like iconv they move the pointers and counts over what they
 * convert and return 0, or (size_t)-1 with errno EINVAL (incomplete input), E2BIG (output full), EILSEQ (see
 * OB_ICONV_INVALID_INPUT) or EBADF (any other failure). */
size_t ob_iconv_client_to_utf8_pivot_sup(ob_iconv_t* obi_p, char** c2t_in_pp, size_t* c2t_inbytesleft_p,
                                         char** c2t_out_pp, size_t* c2t_outbytesleft_p);
size_t ob_iconv_client_to_utf8_pivot_bmp(ob_iconv_t* obi_p, char** c2t_in_pp, size_t* c2t_inbytesleft_p,
                                         char** c2t_out_pp, size_t* c2t_outbytesleft_p);
size_t ob_iconv_utf8_to_client_pivot_sup(ob_iconv_t* obi_p, char** t2c_in_pp, size_t* t2c_inbytesleft_p,
                                         char** t2c_out_pp, size_t* t2c_outbytesleft_p);
size_t ob_iconv_utf8_to_client_pivot_bmp(ob_iconv_t* obi_p, char** t2c_in_pp, size_t* t2c_inbytesleft_p,
                                         char** t2c_out_pp, size_t* t2c_outbytesleft_p);

/* ----------------------------------------------------------------------------------------------------------------
 * Host lookup
 * ---------------------------------------------------------------------------------------------------------------- */

/* Results, beside 0 for success. None is recorded as the thread's error. */
enum {
    OB_HOST_NOT_FOUND = 34,
    OB_HOST_NO_DATA = 35, /* the name exists, without an address */
    OB_HOST_TRY_AGAIN = 36,
    OB_HOST_NO_RECOVERY = 37,
    OB_HOST_NO_MEMORY = 38,
    OB_HOST_FAILED = 39
};

/* Look a host up, from any number of threads at once, following changes of /etc/resolv.conf. The entry belongs to
 * the calling thread and lasts until its next lookup or its exit. On failure *hostent_pp is NULL.
 * A NULL name or address gives OB_HOST_FAILED. */
qz_int32_t ob_gethostbyname_1(const char* host_name_p, struct hostent** hostent_pp);
qz_int32_t ob_gethostbyaddr_1(const void* host_addr_p, size_t host_addr_len, int host_addr_type,
                              struct hostent** hostent_pp);

/* ----------------------------------------------------------------------------------------------------------------
 * Time
 * ---------------------------------------------------------------------------------------------------------------- */

/* The time base is a 64-bit counter that runs at a fixed rate from the start of the machine.
 * None of these calls touches the thread's error. */

struct timespec; /* strict C99 hides it */

/* Relates the counter to the time of day. Opaque: copy it whole. */
typedef struct ob_timeinfo {
    qz_uint64_t timeinfo1; /* the time of day at counter value 0: 32-bit seconds, then 32-bit nanoseconds */
    qz_uint64_t timeinfo2; /* ticks per second */
} ob_timeinfo_t;

/* Measures the time base; its rate is the one that /proc/cpuinfo states, by default 16000000.
 * Returns 0, or the errno of opening /proc/cpuinfo with the record untouched. */
qz_int32_t ob_get_procspeed_1(ob_timeinfo_t* ext_timeinfo_p);

/* Reads the counter, without a system call or a lock. Returns 0. Measure before reading values to be converted: the
 * counter runs at the rate that ob_get_procspeed_1 has reported to this process, and at the default one until then. */
qz_int32_t ob_get_ctr_1(qz_uint64_t* counter);

/* Stores the time of day at which the counter stood at tics. Returns 0. */
qz_int32_t ob_cvt_time_1(qz_uint64_t tics, const ob_timeinfo_t* ext_timeinfo_p, struct timespec* time_p);

/* Stores a time of day that never goes backwards within the process. Returns 0. */
qz_int32_t ob_get_monotonic_time_1(struct timeval* curtime);

/* ----------------------------------------------------------------------------------------------------------------
 * Data-type tables
 * ---------------------------------------------------------------------------------------------------------------- */

/* Characteristics of a data type. The table also sets the bits 0x0001, 0x0002 and 0x0008, which mean nothing here. */
enum {
    OB_DTC_BY_REFERENCE = 0x0004, /* the value is a pointer, or an anchor in the packed form */
    OB_DTC_ARRAY = 0x0010,
    OB_DTC_NUMERIC = 0x0020 /* a numeric scalar */
};

/* By data type: its characteristics, and the type of an array's elements (QZ_UNKNOWN for any other type). */
extern const qz_uint16_t ob_dtc_table_1[QZ_DATA_TYPE_COUNT];
extern const qz_data_type_t ob_dtc_base_types_1[QZ_DATA_TYPE_COUNT];

/* An empty value of each kind and the invalid handle, whose header is 0x3FFFFFFF and whose identifier is zero. */
extern const qz_char_t ob_empty_char_1;
extern const qz_binary_t ob_empty_binary_1;
extern const qz_sbs_t ob_empty_sbs_1;
extern const qz_structured_data_t ob_empty_sd_1;
extern const qz_array_t ob_empty_array_1;
extern const nqa_resource_handle_t ob_invld_rsrc_hndl_1;

/* The same, as a qz_value_t takes them. Never write through them or free them. */
extern const qz_char_ptr_t ob_ptr_empty_char_1;
extern const qz_binary_ptr_t ob_ptr_empty_binary_1;
extern const qz_sbs_ptr_t ob_ptr_empty_sbs_1;
extern const qz_sd_ptr_t ob_ptr_empty_sd_1;
extern const qz_array_ptr_t ob_ptr_empty_array_1;
extern const qz_resource_handle_ptr_t ob_ptr_invld_rsrc_hndl_1;

/* ----------------------------------------------------------------------------------------------------------------
 * Resource handles and identifiers
 * ---------------------------------------------------------------------------------------------------------------- */

/* The calls on handles touch only their arguments, and never fail. */

/* Each returns 1 or 0. */
qz_int32_t ob_rsrc_is_fixed_1(const qz_resource_handle_t* p);
qz_int32_t ob_rsrc_hndl_has_node_id_1(const qz_resource_handle_t* p);

qz_resource_class_id_t ob_get_resource_class_id_1(const qz_resource_handle_t* p);
qz_uint16_t ob_get_resource_location_1(const qz_resource_handle_t* p);
void ob_set_resource_location_1(qz_resource_handle_t* p, qz_uint16_t n);

/* The upper half of the identifier, id1 and id2. */
qz_uint64_t ob_get_resource_node_id_1(const qz_resource_handle_t* p);
void ob_set_resource_node_id_1(qz_resource_handle_t* p, qz_uint64_t n);

/* The lower half, id3 and id4; and the whole. */
qz_uint64_t ob_get_resource_id_1(const qz_resource_handle_t* p);
qz_resource_id_t ob_get_resource_id_ext_1(const qz_resource_handle_t* p);

/* A numbered handle: located on a node, with a resource number in place of an identifier. */
qz_resource_handle_t ob_gen_resource_handle_1(qz_uint64_t id, qz_uint16_t node_num, qz_resource_class_id_t class_id,
                                              qz_int32_t is_fixed);

/* A handle whose identifier carries a node identifier. It has no location: node_num is ignored. */
qz_resource_handle_t ob_mk_resource_handle_1(qz_resource_id_t id, qz_resource_class_id_t class_id, qz_int32_t is_fixed);
qz_resource_handle_t ob_gen_resource_handle_ext_1(qz_resource_id_t id, qz_uint16_t node_num,
                                                  qz_resource_class_id_t class_id, qz_int32_t is_fixed);

/* Orders handles by nqa_header, by location when they are fixed and numbered, and by identifier. Returns -1, 0 or 1. */
qz_int32_t ob_rsrc_hndl_cmp_1(const qz_resource_handle_t* p, const qz_resource_handle_t* q);

/* Returns 1 when that order makes them equal, else 0. */
qz_int32_t ob_rsrcs_are_same_1(const qz_resource_handle_t* p, const qz_resource_handle_t* q);

/* A copy with the location NQA_NO_LOCATION. */
qz_resource_handle_t ob_get_canon_hndl_1(const qz_resource_handle_t* p);

/* A generated identifier is a node identifier (id1, id2) and a time stamp in nanoseconds since the epoch (id3, id4)
 * that the node gives out only once while its clock does not go back. Each takes a microsecond, for which all other
 * generators of the node wait. The node identifier and the current cluster are read once per process.
 * A generating call returns 0 and clears the thread's error, or returns an error id that it also records:
 * OB_RSRC_ID_LOCK_FAILED, or one of ob_get_node_id_1 or ob_get_cluster_info_1, so that a node with neither a current
 * cluster nor the default one that stands in for it cannot generate any. The lock file /var/qz/lck/ids.lock
 * must be a regular file; anything else there, a FIFO say, gives OB_RSRC_ID_LOCK_FAILED with errno ENXIO, as
 * ob_node_id_lock_file gives OB_NODE_ID_FILE_ERROR. */
enum { OB_RSRC_ID_LOCK_FAILED = 1 };

/* Set in id3 when id1 is the number of a pseudo node. */
#define OB_RSRC_ID_PSEUDO_NODE 0x80000000U

/* Only clears the thread's error. Returns 0. */
qz_int32_t ob_gen_rsrc_ids_init_1(void);

/* Generate identifiers for this node, for another, or for the pseudo node that the current cluster's identifier names
 * (this node when it names none). */
qz_int32_t ob_gen_rsrc_ids_1(qz_resource_id_t* uuids, qz_uint32_t numOfUUIDs);
qz_int32_t ob_gen_rsrc_ids_for_specified_node_1(qz_uint64_t specified_nodeid, qz_resource_id_t* uuids,
                                                qz_uint32_t numOfUUIDs);
qz_int32_t ob_gen_rsrc_ids_with_icid_1(qz_resource_id_t* uuids, qz_uint32_t numOfUUIDs);

/* Make a handle, never fixed, with a new identifier on a pseudo node: a random one, whose number is stored and is
 * neither 0 nor 0xFFFFFFFF, or a given one. On failure nothing is stored. */
qz_int32_t ob_mk_resource_handle_pd_1(qz_resource_class_id_t class_id, qz_uint32_t* icidp, qz_resource_handle_t* rhp);
qz_int32_t ob_mk_resource_handle_icid_1(qz_resource_class_id_t class_id, qz_uint32_t icid, qz_resource_handle_t* rhp);

/* The text form of an identifier: this many digits of 0-9, A-Z, a-z, ~ and _, the most significant first. */
enum { OB_RSRC_ID_TEXT_LENGTH = 22 };

/* Writes the digits and a NUL. */
void ob_rsrc_id_to_string_1(qz_resource_id_t uuidin, char* string);

/* Reads the digits without validation: any other character, and any that a shorter string lacks, counts as 0. */
void ob_rsrc_id_from_string_1(qz_resource_id_t* uuidin, const char* string);

/* ----------------------------------------------------------------------------------------------------------------
 * Node identifier
 * ---------------------------------------------------------------------------------------------------------------- */

/* A node has a random 64-bit identifier, never all ones, kept in two files under one lock. Nothing is cached.
 * These calls return 0 and clear the thread's error, or store nothing and return an error id that they also record.
 * When the outcome cannot be recorded, be it a success, they return OB_INTERNAL_FAILURE.
 * A thread can be cancelled in them only while it waits for the lock. */
enum {
    OB_NODE_ID_NOT_GENERATED = 25,
    OB_NODE_ID_EXISTS = 26,
    OB_NODE_ID_MISSING = 27,
    OB_NODE_ID_MISMATCH = 28,  /* the two copies disagree */
    OB_NODE_ID_FILE_ERROR = 29 /* a system call failed, or a copy is corrupt */
};

/* The paths of the two copies and of the lock file. They are read at each use and may be pointed elsewhere. */
extern const char* ob_node_id_file_primary;
extern const char* ob_node_id_file_scndary;
extern const char* ob_node_id_lock_file;

/* Two names for one call: reads the identifier, and rewrites a copy that is missing, empty or corrupt from the other,
 * valid one, and has it and its name on disk before it returns. Copies that are valid but disagree are not repaired.
 * An empty copy, or one whose line is zeros, counts as missing: it is what a creation or a rewrite that did not
 * finish leaves, the zeros where the file system saved the new size before the data.
 * Fails with OB_NODE_ID_MISSING (no copy holds anything), OB_NODE_ID_MISMATCH or OB_NODE_ID_FILE_ERROR (a system
 * call failed, or no copy is valid and one is corrupt: the first so found, the secondary being read first). */
qz_int32_t ob_get_node_id_1(qz_uint64_t* node_id_p);
qz_int32_t ob_get_hwid_1(qz_uint64_t* id_p);

/* Gives the node a new identifier and stores it unless node_id_p is NULL. Without force it fails with
 * OB_NODE_ID_EXISTS when a copy holds anything; a missing one does not count. Copies are rewritten in place, each
 * made durable, with its name, before the next step: with force, the copy that alone holds a valid identifier is
 * written first, and a second copy that holds the same identifier is emptied before. While the call is under way, and
 * after a crash or a failure at any step, ob_get_node_id_1 gives what it gave before the call or the new identifier:
 * where the node had one, one copy holds the old identifier or the new, and the other is empty, missing or the same,
 * and is rewritten from it. A failure can therefore leave the new identifier in place. Fails with
 * OB_NODE_ID_NOT_GENERATED, OB_NODE_ID_EXISTS or OB_NODE_ID_FILE_ERROR. */
qz_int32_t ob_set_node_id_1(int force, qz_uint64_t* node_id_p);

/* ----------------------------------------------------------------------------------------------------------------
 * Cluster configuration and version
 * ---------------------------------------------------------------------------------------------------------------- */

/* Each cluster of the node has a directory under /var/qz, named by its identifier. The environment variable
 * QZ_CLUSTER_NAME, or else /var/qz/cfg/current_cluster, names that of the current one. Nothing is cached.
 * A directory name that contains "/" or is "." or ".." is refused, and so is a word of more than 63 characters.
 * Unless said otherwise these calls return 0 and clear the thread's error, or return an error id that they also
 * record; an output may then be partly written. */
enum {
    OB_CLUSTER_FAILED = 1,   /* a file is missing or malformed, or memory ran out */
    OB_CLUSTER_NOT_FOUND = 2 /* no such cluster */
};

typedef char ob_cluster_id_t[64];
typedef char ob_cluster_name_t[64];
typedef char ob_ip_addr_t[64];
typedef char** ob_ip_addr_list_t;

typedef struct ob_cluster_info {
    ob_cluster_id_t ob_cluster_ID;
    ob_cluster_name_t ob_cluster_name;
    qz_int32_t ob_node_number;
} ob_cluster_info_t;

typedef struct ob_registry_server_address {
    ob_ip_addr_t ob_ip_address;
    qz_int32_t ob_port_number;
} ob_registry_server_address_t;

typedef struct ob_registry_server_list {
    qz_int32_t ob_list_size;
    ob_registry_server_address_t* ob_server_list;
} ob_registry_server_list_t;

typedef struct ob_vrmf {
    qz_uint16_t version;
    qz_uint16_t release;
    qz_uint16_t modlevel;
    qz_uint16_t fixlevel;
} ob_vrmf_t;

/* Describes the current cluster. Where QZ_CLUSTER_NAME is unset or empty, and current_cluster is missing or names a
 * directory without cfg/nodedef.cfg, the default cluster "IW" stands in, whose /var/qz/IW/cfg/nodedef.cfg must then
 * exist. Where the node definition to be read is missing, the call fails with OB_CLUSTER_FAILED, "Invalid current
 * cluster pointer". */
qz_int32_t ob_get_tsgs_cluster_info_1(ob_cluster_info_t* cluster_info);

/* The same, but "IW" also stands in for a foreign cluster: one whose identifier contains a "-". */
qz_int32_t ob_get_cluster_info_1(ob_cluster_info_t* cluster_info);

/* This node's number in the cluster whose DIRECTORY is theName, or in the current one for NULL or "".
 * No cluster stands in for another. */
qz_int32_t ob_get_node_number_1(const char* theName, qz_uint32_t* nodeNumber);

/* Stores the identifier of the named cluster in an ob_cluster_id_t: "" with OB_CLUSTER_NOT_FOUND, also for NULL.
 * Success leaves the thread's error alone. */
qz_int32_t ob_get_cluster_ID_1(const char* theName, char* theID);

/* Lists the registry servers of the named cluster, or for NULL of the one that ob_get_cluster_info_1 describes.
 * Release the list with ob_free_registry_server_list_1, which is safe after a failure too and leaves the record's
 * fields as they are. */
qz_int32_t ob_get_registry_server_list_1(const char* cluster_name, ob_registry_server_list_t* server_list);
void ob_free_registry_server_list_1(ob_registry_server_list_t* server_list);

/* Stores the addresses of the product's version as text and as numbers, neither to be changed nor freed.
 * Either argument may be NULL. Never fails. */
qz_int32_t ob_get_version_1(qz_char_t** ppVrmfString, ob_vrmf_t** ppVrmf);

/* Returns the first difference, vb minus va, of version, release and modlevel: positive when vb is the NEWER.
 * Does not touch the thread's error. */
qz_int32_t ob_cmp_mivo_versions_1(const ob_vrmf_t* va, const ob_vrmf_t* vb);

/* ----------------------------------------------------------------------------------------------------------------
 * Class-definition files and critical resources
 * ---------------------------------------------------------------------------------------------------------------- */

typedef enum nqa_resource_type { NQA_TYPE_FIXED, NQA_TYPE_FLOATING, NQA_TYPE_CONCURRENT } nqa_resource_type_t;

/* Error ids of ob_get_cdef_info_1. */
enum {
    OB_CDEF_NO_MEMORY = 3,
    OB_CDEF_NOT_FOUND = 30,
    OB_CDEF_IO_ERROR = 31,
    OB_CDEF_INVALID = 32,
    OB_CDEF_SEVERAL_CLASSES = 33
};

/* Checks a compiled class-definition file and stores the version and the nqa_resource_type_t of its one class.
 * Returns 0 and clears the thread's error, or stores nothing and returns an error id that it also records.
 * A path that names anything but a regular file gives OB_CDEF_IO_ERROR for open() with ENXIO. */
qz_int32_t ob_get_cdef_info_1(const char* pName, qz_uint32_t* pVersion, qz_uint32_t* pType);

/* How a node that may no longer own a critical resource protects the cluster. */
enum {
    OB_PROTECT_RESTART = 1,
    OB_PROTECT_POWER_OFF = 2,
    OB_PROTECT_SYNC_RESTART = 3, /* these two flush the file systems first */
    OB_PROTECT_SYNC_POWER_OFF = 4,
    OB_PROTECT_NONE = 5,
    OB_PROTECT_EXIT = 6 /* ends the process at once with status 255; exit handlers do not run */
};

/* Returns 1 for a method that protects anything, which OB_PROTECT_NONE does not, else 0. */
qz_int32_t ob_check_crit_rsrc_meth_1(qz_uint32_t method);

/* Carries a method out: THIS RESTARTS OR STOPS THE MACHINE when the caller has the right to.
 * Returns 0 for OB_PROTECT_NONE, and -1 for an unknown method or, with errno, when the system refuses.
 * Records no error. */
qz_int32_t ob_protect_crit_rsrc_1(qz_uint32_t method);

#ifdef __cplusplus
}
#endif

#endif
