/* The trace facility. Link with -lqz_tr -lqz_ob.
 *
 * A component registers its categories and an array of detail levels, tests its level at each trace point and, when
 * that is not 0, calls a record writer. Records go into a file of fixed size that is mapped into memory and used as a
 * ring: the newest overwrite the oldest. Tracing starts once there is a file name and a level that is not 0.
 *
 * The first configuration call, and the first after tr_term, reads the environment:
 *
 *     QZ_TR_FILENAME       the trace file; a relative name is made absolute, and ignored if it then has more than
 *                          TR_FILENAME_SIZE - 1 characters
 *     QZ_TR_SIZE           its size in bytes, written as a C constant; 0 is ignored
 *     QZ_TR_TRACE_LEVELS   as for tr_set_trace_levels_1; a faulty text is ignored
 *
 * Only one process may write a trace file. A forked child keeps its components and levels but has no file name; if its
 * parent was tracing, the child's QZ_TR_FILENAME is emptied too. A child forked before its parent's first configuration
 * call, or between tr_term and the next, keeps QZ_TR_FILENAME and reads it at its own first configuration call, as the
 * parent does at its next: the two then trace into one file and write one ring, unless the child empties or changes
 * the variable first. Any thread may make any call.
 *
 * A child forked at any moment, by any thread, may make any call at once: the facility's one lock is held across every
 * fork by handlers that the library registers when it is loaded, so the child finds its state whole and the lock free,
 * and a fork waits for the calls under way, not for those that follow, even from a thread that makes them back to back.
 * There are three exceptions. One is tr_record_error_1 when it records the current error (pErrorInfo NULL or pointing
 * to NULL) and another thread was taking a hold on that error object or giving one back at the fork: the object's lock
 * is not held across a fork (see qz_ob.h), and the call may wait for it for ever. Another is a %lc, %ls, %C or %S
 * conversion of a formatting writer (tr_record_fmt_string_1, tr_record_printf_1 and their va_list forms) while tracing,
 * the first in the thread's locale: it loads the locale's conversions under the C library's lock over locales, which
 * another thread's setlocale, newlocale or freelocale may have held at the fork (see qz_ob.h). The level patterns need
 * no such load, being compiled and matched in the "C" locale. The third is a child's first configuration call where
 * none was made before the fork, by the parent or by any process that it descends from: it registers tr_term with
 * atexit, under the C library's lock over exit handlers, which another thread's atexit or exit, or an application's own
 * dlopen or dlclose, whose objects register and run their handlers under it, may have held at the fork. The child's
 * QZ_TR_FILENAME is emptied by rewriting its entries in place, which waits for no lock, so another thread's setenv,
 * putenv or unsetenv at the fork does not hold it up; of several entries, one is left, empty, where the first stood
 * (none, in a child that cannot map a page for it). That entry lies in a page of its own, which stays for as long as
 * the child runs, also after the library is unloaded, so neither tr_term nor exit, which runs it, changes the
 * environment or waits for its lock. A call that adds a variable, though, may free the old list of entries before it
 * puts a longer one in place: a child forked in between has a list that the C library has freed, which nothing in the
 * child can read safely, neither its getenv nor this handler. If there was no memory for the handlers at load, each
 * call that takes the lock first tries to register them. Where that fails too, the call goes on without them and
 * reports nothing, and a fork that another thread makes meanwhile may give a child whose calls wait for ever. */
#ifndef QZ_TR_H
#define QZ_TR_H

#include <stdarg.h>
#include <sys/types.h>

#include "qz.h"
#include "qz_ob.h"

#ifdef __cplusplus
extern "C" {
#endif

#ifdef __GNUC__
#define TR_PRINTF_LIKE(format, first) __attribute__((__format__(__printf__, format, first)))
#else
#define TR_PRINTF_LIKE(format, first)
#endif

/* Results, beside 0 for success. */
enum {
    TR_BAD_CATEGORY_COUNT = 1,
    TR_NO_COMPONENT_ID = 2, /* NULL or empty */
    TR_NO_CATEGORIES = 3,
    TR_NO_LEVEL_ARRAY = 4,
    TR_NO_CATEGORY_NAME = 5,
    TR_BAD_CATEGORY_ID = 6,
    TR_BAD_DEFAULT_LEVEL = 7,
    TR_BAD_MINIMUM_LEVEL = 8,
    TR_LOCK_FAILED = 9, /* any call but a query may return this */
    TR_COMPONENT_EXPECTED = 10,
    TR_COLON_EXPECTED = 11,
    TR_CATEGORY_EXPECTED = 12,
    TR_LEVEL_EXPECTED = 13,
    TR_NO_MEMORY = 14,
    TR_BAD_COMPONENT_PATTERN = 15,
    TR_BAD_CATEGORY_PATTERN = 16,
    TR_BAD_FILENAME = 17,
    TR_OPEN_FAILED = 18,
    TR_STAT_FAILED = 19, /* also for a file system that cannot hold a trace file */
    TR_NOT_REGULAR_FILE = 20,
    TR_MAP_FAILED = 21,
    TR_RESIZE_FAILED = 22, /* also for a request or a file that comes to 4 GiB or more */
    TR_WRITE_FAILED = 23,
    TR_NOT_TRACING = 25,
    TR_NOT_REGISTERED = 26,
    TR_NO_STRING = 27, /* NULL or empty */
    TR_FORMAT_FAILED = 28,
    TR_TOO_MANY_BLOCKS = 29,
    TR_NO_BLOCK = 30,
    TR_BAD_BLOCK_LENGTH = 31,
    TR_FLUSH_FAILED = 32,
    TR_NO_FORMAT = 33, /* NULL or empty */
    TR_BAD_STRING_COUNT = 34,
    TR_NO_SPACE = 35,
    TR_NOT_TRACE_FILE = 36,
    TR_BAD_HANDLE = 37
};

/* Limits. */
enum {
    TR_COMPONENT_ID_LENGTH = 4, /* further characters of a component id are ignored */
    TR_MAX_CATEGORIES = 255,
    TR_MAX_LEVEL = 255,
    TR_FILENAME_SIZE = 4096, /* with the NUL */
    TR_DEFAULT_FILE_SIZE = 65536,
    TR_MAX_STRINGS = 32,
    TR_MAX_FORMATTED_LENGTH = 1023,
    TR_MAX_BLOCKS = 16,
    TR_MAX_BLOCK_LENGTH = 1048576
};

/* The built-in texts of set 1 of "qz_tr.cat", by message number, and the text for a number outside the set. */
extern const char* const ob_mesgtbl_trapi_set[39];
extern const char ob_badid_trapi_set[];

/* ----------------------------------------------------------------------------------------------------------------
 * Configuration
 *
 * Each call but tr_term returns 0 and clears the thread's error, or returns a code that it also records there (-1
 * when the thread cannot hold an error). A cancellation within one leaves the facility usable.
 *
 * A call that starts tracing can fail with TR_BAD_FILENAME to TR_WRITE_FAILED or TR_NO_SPACE. What it configured then
 * stays in force, with tracing off; the next registration, level setting or change of name tries again. Every byte of
 * the file gets its place on disk before tracing starts: TR_NO_SPACE also means that a file with holes could not have
 * them filled, and the records that it holds are kept.
 * ---------------------------------------------------------------------------------------------------------------- */

/* 0 traces nothing; the meaning of any other level is the component's. The facility stores each level atomically,
 * from whichever thread changes it. */
typedef qz_uint8_t tr_detail_level_t;

typedef struct tr_category_description {
    qz_uint32_t category_id; /* the index in the level array */
    const qz_char_t* category_name;
    qz_uint32_t default_level_of_detail; /* for a setting that names no level */
    qz_uint32_t minimum_level_of_detail; /* the level to begin with, and the least that a number can set */
} tr_category_description_t;

/* Registers 1 to TR_MAX_CATEGORIES categories, sets each level to its minimum, applies all level settings made so far
 * and may start tracing. The id and the table are copied. The level array, one element for each category, is written
 * until the component is unregistered or tr_term runs: it must last until then, which may be the end of the process.
 * An id may be registered more than once.
 * Returns 0, a failure to start, or, with nothing changed, TR_BAD_CATEGORY_COUNT to TR_BAD_MINIMUM_LEVEL or
 * TR_NO_MEMORY. */
qz_int32_t tr_register_component_1(const qz_char_t* pComponentId, tr_detail_level_t* pLevelArray,
                                   const tr_category_description_t* pCategoryDesc, qz_uint32_t numberOfCategories);

/* Removes the newest registration of an id and zeroes its levels. Tracing stops if only levels of 0 are left.
 * Does not read the environment. Returns 0, TR_NO_COMPONENT_ID or TR_NOT_REGISTERED. */
qz_int32_t tr_unregister_component_1(const qz_char_t* pComponentId);

/* Sets levels, for the components registered now and later, and may start tracing; it never stops it.
 * The text is a list of items, separated by commas, of which later ones override earlier ones:
 *
 *     component:category=level      "*:*=1, _SEA:API=8"
 *     component:category            the category's default level, which the level -1 sets too
 *
 * Component and category are POSIX extended regular expressions without commas, which match any part of an id or a name
 * in either case, byte by byte in the "C" locale whatever the thread's; "*" matches all. The level is a C constant, of
 * which the low 8 bits count. NULL sets nothing.
 * Returns 0, a failure to start, or, with nothing changed, TR_COMPONENT_EXPECTED to TR_BAD_CATEGORY_PATTERN; the
 * message then gives the offset of the fault. */
qz_int32_t tr_set_trace_levels_1(const qz_char_t* pLevelString);

/* Stops tracing and may start it in another file; NULL or "" names none, and the current name changes nothing.
 * A relative name is looked up anew at each start. A missing file is created with mode 0600. The records of an intact
 * trace file of the same program and size are kept; ANY OTHER REGULAR FILE IS OVERWRITTEN.
 * Returns 0, a failure to start, or TR_BAD_FILENAME with nothing changed for a name that is too long. */
qz_int32_t tr_set_filename_1(const qz_char_t* pFileName);

/* Copies the file name, "" for none, into a buffer of TR_FILENAME_SIZE characters. Returns 0. */
qz_int32_t tr_get_filename_1(qz_char_t* pFileName);

/* Requests a file size in bytes and, if that is a change while tracing, starts again. The size is rounded up to whole
 * pages and may be cut to leave 1% of the file system free; a file never shrinks.
 * Returns 0 or a failure to start. */
qz_int32_t tr_set_size_1(qz_uint32_t newSize);

/* Stores the size of the trace file and returns 0, or stores the requested size and returns TR_NOT_TRACING. */
qz_int32_t tr_get_size_1(qz_uint32_t* pSize);

/* Writes the trace file, if there is one, to disk. Returns 0 or TR_FLUSH_FAILED. */
qz_int32_t tr_flush_1(void);

/* Stops tracing, unregisters every component and forgets every setting. It runs by itself when the process exits or
 * the library is unloaded. Leaves the thread's error alone and is no cancellation point. */
void tr_term(void);

/* Second names of the same calls. */
qz_int32_t __tr_register_component_1(const qz_char_t* pComponentId, tr_detail_level_t* pLevelArray,
                                     const tr_category_description_t* pCategoryDesc, qz_uint32_t numberOfCategories);
qz_int32_t __tr_unregister_component_1(const qz_char_t* pComponentId);
qz_int32_t __tr_set_trace_levels_1(const qz_char_t* pLevelString);
qz_int32_t __tr_set_filename_1(const qz_char_t* pFileName);
qz_int32_t __tr_set_size_1(qz_uint32_t newSize);
void __tr_term(void);

/* ----------------------------------------------------------------------------------------------------------------
 * Record writers
 *
 * Each appends one record with the component id, a trace id of the caller's choice, the thread and the time. None
 * looks at the levels, allocates memory or touches the thread's error. Each returns 0, TR_NO_COMPONENT_ID or a code
 * named with it, and writes nothing when it fails.
 *
 * A record may take half of the file. Strings, blocks and values beyond that are left out; an error record beyond
 * that is dropped. Neither is a failure, and nor is a call while tracing is off.
 *
 * A reader of the file may hold a writer back for up to 2 seconds for each record that it reads. Only such a wait is
 * a cancellation point.
 * ---------------------------------------------------------------------------------------------------------------- */

/* The trace id of the writers that take none. */
#define TR_NO_TRACE_ID 0xFFFFFFFFU

/* Records the id alone. */
qz_int32_t tr_record_id_1(const qz_char_t* pCompId, qz_uint32_t id);

/* Record 1 to TR_MAX_STRINGS strings, each a const char*. Fail with TR_BAD_STRING_COUNT or TR_NO_STRING. */
qz_int32_t tr_record_strings_1(const qz_char_t* pCompId, qz_uint32_t traceId, qz_uint32_t numStrings, ...);
qz_int32_t tr_record_strings_v_1(const qz_char_t* pCompId, qz_uint32_t traceId, qz_uint32_t numStrings, va_list args);
qz_int32_t tr_record_string_1(const qz_char_t* pCompId, const qz_char_t* pString);

/* Record a text formatted as by printf and cut to TR_MAX_FORMATTED_LENGTH characters.
 * Fail with TR_NO_FORMAT or, while tracing, TR_FORMAT_FAILED. */
qz_int32_t tr_record_fmt_string_1(const qz_char_t* pCompId, qz_uint32_t traceId, const qz_char_t* pFormat, ...)
    TR_PRINTF_LIKE(3, 4);
qz_int32_t tr_record_vfmt_string_1(const qz_char_t* pCompId, qz_uint32_t traceId, const qz_char_t* pFormat,
                                   va_list args) TR_PRINTF_LIKE(3, 0);
qz_int32_t tr_record_printf_1(const qz_char_t* pCompId, const qz_char_t* pFormat, ...) TR_PRINTF_LIKE(2, 3);
qz_int32_t tr_record_vprintf_1(const qz_char_t* pCompId, const qz_char_t* pFormat, va_list args) TR_PRINTF_LIKE(2, 0);

/* Record 0 to TR_MAX_BLOCKS blocks of bytes, each a const void* and an int length of 0 to TR_MAX_BLOCK_LENGTH.
 * Fail with TR_TOO_MANY_BLOCKS or, while tracing, TR_NO_BLOCK or TR_BAD_BLOCK_LENGTH. */
qz_int32_t tr_record_data_1(const qz_char_t* pCompId, qz_uint32_t traceId, qz_uint32_t blkCount, ...);
qz_int32_t tr_record_data_v_1(const qz_char_t* pCompId, qz_uint32_t traceId, qz_uint32_t blkCount, va_list args);

/* Record any number of values, each a qz_int32_t or qz_uint32_t. */
qz_int32_t tr_record_values_32_1(const qz_char_t* pCompId, qz_uint32_t traceId, qz_uint32_t numValues, ...);
qz_int32_t tr_record_values_32_v_1(const qz_char_t* pCompId, qz_uint32_t traceId, qz_uint32_t numValues, va_list args);

/* Record any number of values, each a qz_int64_t or qz_uint64_t. */
qz_int32_t tr_record_values_64_1(const qz_char_t* pCompId, qz_uint32_t traceId, qz_uint32_t numValues, ...);
qz_int32_t tr_record_values_64_v_1(const qz_char_t* pCompId, qz_uint32_t traceId, qz_uint32_t numValues, va_list args);

/* Record one value or two. */
qz_int32_t tr_record_int32_1(const qz_char_t* pCompId, qz_uint32_t traceId, qz_int32_t iValue);
qz_int32_t tr_record_int32_2_1(const qz_char_t* pCompId, qz_uint32_t traceId, qz_int32_t iValue1, qz_int32_t iValue2);
qz_int32_t tr_record_uint32_1(const qz_char_t* pCompId, qz_uint32_t traceId, qz_uint32_t iValue);
qz_int32_t tr_record_uint32_2_1(const qz_char_t* pCompId, qz_uint32_t traceId, qz_uint32_t iValue1,
                                qz_uint32_t iValue2);
qz_int32_t tr_record_int64_1(const qz_char_t* pCompId, qz_uint32_t traceId, qz_int64_t iValue);
qz_int32_t tr_record_int64_2_1(const qz_char_t* pCompId, qz_uint32_t traceId, qz_int64_t iValue1, qz_int64_t iValue2);
qz_int32_t tr_record_uint64_1(const qz_char_t* pCompId, qz_uint32_t traceId, qz_uint64_t iValue);
qz_int32_t tr_record_uint64_2_1(const qz_char_t* pCompId, qz_uint32_t traceId, qz_uint64_t iValue1,
                                qz_uint64_t iValue2);

/* Records an error with its inserts, unless its id is 0, and the place that reports it; either name may be NULL.
 * The error is *pErrorInfo or, when either pointer is NULL, the thread's. A NULL *pErrorInfo receives the thread's
 * error, unless the result is TR_NO_COMPONENT_ID; release that with ob_rel_error_1. */
qz_int32_t tr_record_error_1(const qz_char_t* pCompId, qz_uint32_t traceId, const qz_char_t* pFuncName,
                             qz_uint32_t lineNumber, const qz_char_t* pFileName, ob_error_t** pErrorInfo);

/* ----------------------------------------------------------------------------------------------------------------
 * Queries
 *
 * These read the header of a trace file, which another process may be writing, in this machine's byte order. They
 * report as the configuration calls do, and need none of those. A NULL or foreign handle gives TR_BAD_HANDLE.
 * ---------------------------------------------------------------------------------------------------------------- */

typedef struct trace_query_anchor* tr_query_handle_t;

/* Opens any regular file of at least one page; its contents are not checked. Release the handle with
 * tr_close_query_1. On failure nothing is stored.
 * Returns 0, TR_NO_MEMORY, TR_BAD_FILENAME to TR_MAP_FAILED, or TR_NOT_TRACE_FILE. */
qz_int32_t tr_open_query_1(const qz_char_t* file_name, tr_query_handle_t* handle_p);
qz_int32_t tr_close_query_1(tr_query_handle_t handle);

/* Stores the id of the process that last started tracing or, once a run's first record is overwritten, of that run. */
qz_int32_t tr_query_pid_1(tr_query_handle_t handle, pid_t* pid_p);

/* Stores the writer's program name, of at most 31 characters, for the caller to free; NULL with TR_NO_MEMORY. */
qz_int32_t tr_query_prog_1(tr_query_handle_t handle, qz_char_t** program_name_p);

/* Stores the writer's platform number, which is 0 for this library. */
qz_int32_t tr_query_platform_1(tr_query_handle_t handle, qz_uint32_t* platform_p);

#ifdef __cplusplus
}
#endif

#endif
