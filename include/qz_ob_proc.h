/* Keyword files and process information. Link with -lqz_ob.
 * These calls report through their result and errno; none touches the thread's error. */
#ifndef QZ_OB_PROC_H
#define QZ_OB_PROC_H

#include <sys/types.h>

#include "qz.h"

#ifdef __cplusplus
extern "C" {
#endif

/* A line number, 1 to OB_KEYWORD_MAX_LINE, in a keyword's place: it must travel at the width of a pointer. */
#define OB_KEYWORD_LINE(number) ((const char*)(uintptr_t)(number))
#define OB_KEYWORD_MAX_LINE 49

/* Picks typed fields out of chosen lines of a text file, which is read forwards only. numKeywords groups follow:
 *
 *     const char* selector   a line's first token, or OB_KEYWORD_LINE(number); a number that is not after the
 *                            current line counts its fields from where the last group stopped
 *     int numFields          and for each field, in increasing order:
 *         int fieldNum       the token, from 1; a keyword does not count
 *         int fieldType      QZ_INT32, QZ_UINT32, QZ_INT64, QZ_UINT64 (read as C constants are), QZ_FLOAT32,
 *                            QZ_FLOAT64 (read in the "C" locale) or QZ_CHAR_PTR
 *         int fieldSize      only for QZ_CHAR_PTR: the size of the destination
 *         void* fieldData    the destination
 *
 * White space must follow a field within its line, so the token that ends a line cannot be picked.
 * Returns 0, or -1 with errno: that of opening the file (ENXIO for one that is not a regular file), EINVAL for a
 * selector below 4096 that is no line number (NULL, or a number past OB_KEYWORD_MAX_LINE) or for another type, or
 * ESRCH for a line or field that is missing, malformed or too long for its destination. */
int ob_get_keyword_info_1(const char* pFilename, int numKeywords, ...);

typedef struct ob_proc_info {
    unsigned long pi_pid;
    unsigned long pi_ppid;
    unsigned long pi_sid;
    unsigned long pi_pgrp;
    unsigned long pi_uid;   /* the real user id */
    unsigned long pi_suid;  /* the effective user id */
    unsigned long pi_start; /* in clock ticks after boot */
    char pi_state;
    int pi_flags;          /* the kernel's */
    unsigned long pi_ttyp; /* the terminal's foreground process group */
    char pi_comm[40];      /* the command name, with a NUL */
} ob_proc_info_t;

/* Fills the record of a process or, given a thread's id, of that thread's process.
 * Returns 1 (not 0) on success, or -1 with errno and the record perhaps partly written. */
int ob_get_proc_info_1(ob_proc_info_t* p_proc_info, pid_t pid);

/* Stores an array of the records of all processes, for the caller to free, and returns their number.
 * The array is NULL when there are none, and on failure, which returns -1 with errno. */
int ob_get_procs_1(ob_proc_info_t** p_proc_info);

/* Reads a process's arguments, separated by NULs, into a buffer of size bytes and puts a NUL after them.
 * Returns 0, 1 when they filled the buffer and may be cut, or -1 when nothing could be read or size is below 2. */
int ob_get_proc_args_1(pid_t pid, char* p_buffer, int size);

#ifdef __cplusplus
}
#endif

#endif
