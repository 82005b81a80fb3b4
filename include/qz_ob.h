/* The common utilities. Link with -lqz_ob. */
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

/* ----------------------------------------------------------------------------------------------------------------
 * Messages
 * ---------------------------------------------------------------------------------------------------------------- */

/* ----------------------------------------------------------------------------------------------------------------
 * Locales
 * ---------------------------------------------------------------------------------------------------------------- */

/* ----------------------------------------------------------------------------------------------------------------
 * Code-set conversion
 * ---------------------------------------------------------------------------------------------------------------- */

/* A handle converts text in one direction between a client code set and UTF-8, by way of a UCS pivot. What has no
 * faithful form on the other side is escaped, and the opposite conversion restores it:
 *  - Client bytes become a byte escape in UTF-8: U+FFFF, a marker character (16 times the code set's index plus the
 *    number of bytes, 1 to 15) and one character for each byte. A code set without an index gives U+FFFD instead.
 *  - A character becomes an extended escape in client text: "<U+", 4 to 8 upper-case hexadecimal digits and ">".
 * UTF-8 has sequences of up to 6 bytes here; a malformed or overlong one is read as U+FFFD.
 * None of these calls touches the thread's error. */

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
 * On failure nothing is stored.
 * Returns 0, OB_ICONV_NO_MEMORY, OB_ICONV_NO_RESOURCES, OB_ICONV_FAILED or OB_ICONV_UNSUPPORTED. */
qz_int32_t ob_iconv_open_1(const char* client_codeset_p, qz_uint32_t iconv_flags, ob_iconv_t** obi_pp);

/* Adds a reference and stores the same handle. */
void ob_iconv_dup_1(ob_iconv_t* obi_p, ob_iconv_t** dup_obi_pp);

/* Drops a reference; the last one frees the handle. */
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
 * the calling thread and lasts until its next lookup or its exit. On failure *hostent_pp is NULL. */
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

/* Measures the time base. Returns 0, or the errno of opening /proc/cpuinfo with the record untouched. */
qz_int32_t ob_get_procspeed_1(ob_timeinfo_t* ext_timeinfo_p);

/* Reads the counter, without a system call or a lock. Returns 0. */
qz_int32_t ob_get_ctr_1(qz_uint64_t* counter);

/* Stores the time of day at which the counter stood at tics. Returns 0. */
qz_int32_t ob_cvt_time_1(qz_uint64_t tics, const ob_timeinfo_t* ext_timeinfo_p, struct timespec* time_p);

/* Stores a time of day that never goes backwards within the process. Returns 0. */
qz_int32_t ob_get_monotonic_time_1(struct timeval* curtime);

/* ----------------------------------------------------------------------------------------------------------------
 * Data-type tables
 * ---------------------------------------------------------------------------------------------------------------- */

/* ----------------------------------------------------------------------------------------------------------------
 * Resource handles and identifiers
 * ---------------------------------------------------------------------------------------------------------------- */

/* ----------------------------------------------------------------------------------------------------------------
 * Node identifier
 * ---------------------------------------------------------------------------------------------------------------- */

/* ----------------------------------------------------------------------------------------------------------------
 * Cluster configuration and version
 * ---------------------------------------------------------------------------------------------------------------- */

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
 * Returns 0 and clears the thread's error, or stores nothing and returns an error id that it also records. */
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
