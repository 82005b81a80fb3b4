/*
 * Turns the trace library's error codes into messages and records them as the calling thread's
 * error. The set_error routines all end in record_error, which gets the message set, the code, a
 * message number and at most one insert. Codes and message numbers run side by side up to the one
 * message that has no code, and message_of bridges the gap after it. Codes, table and message_of
 * therefore have to change together.
 */
#include "trace/errors.h"

#include "common/thread_error.h"

// A message's number is its index here, so entries can't be reordered or dropped. The number
// printed in a text is one less than its index: "2625-000" is message 1. A text's conversion fixes
// which routine may record it: %d needs set_error_int, %s needs set_error_str, and a text with
// neither takes set_error.
const char* const ob_mesgtbl_trapi_set[] = {
    "Reserved: DO NOT USE!",
    "2625-000 Number of categories is invalid.\n",
    "2625-001 Component identifier is missing.\n",
    "2625-002 Category list pointer is NULL.\n",
    "2625-003 Detail Level array pointer is NULL.\n",
    "2625-004 Category name in entry %d of category list is NULL.\n",
    "2625-005 Identifier for category \"%s\" is greater than the number of categories.\n",
    "2625-006 The default level for category \"%s\" is greater than the maximum possible (256).\n",
    "2625-007 The minimum level for category \"%s\" is greater than the maximum possible (256).\n",
    "2625-008 Internal error. Not able to obtain mutex lock, error=%d.\n",
    "2625-009 Syntax error in trace specification at offset %d, component identifier expected.\n",
    "2625-010 Syntax error in trace specification at offset %d, separator ':' expected.\n",
    "2625-011 Syntax error in trace specification at offset %d, category name expected.\n",
    "2625-012 Syntax error in trace specification at offset %d, detail level value expected.\n",
    "2625-013 Memory allocation failed.\n",
    "2625-014 Syntax error in trace specification at offset %d, component id is not a valid regular expression.\n",
    "2625-015 Syntax error in trace specification at offset %d, category is not a valid regular expression.\n",
    "2625-016 Trace filename \"%s\" is invalid.\n",
    "2625-017 Error %d opening trace file.\n",
    "2625-018 Error %d returned from fstat() on trace file.\n",
    "2625-019 Trace file \"%s\" is not a regular file.\n",
    "2625-020 Error %d was returned when attempting to mmap() trace file.\n",
    "2625-021 Error %d was returned when attempting to change the size of the trace file.\n",
    "2625-022 Error %d was returned when attempting to clear the contents of the trace file.\n",
    "Size of trace file was modified to fit within limits.\n",
    "Trace is not active so the size returned is the requested size.\n",
    "2625-025 Component \"%s\" is not registered.\n",
    "2625-026 The string parameter is a NULL pointer or a null string.\n",
    "2625-027 Error %d was returned from vsprintf()\n",
    "2625-028 Too many data blocks (%d) were specified.\n",
    "2625-029 The pointer for data block %d is NULL.\n",
    "2625-030 The length of data block %d is <= zero.\n",
    "2625-031 Error %d was returned from msync() attempting to flush trace file.\n",
    "2625-032 The format parameter is a NULL pointer or a null string.\n",
    "2625-033 The number of strings parameter is too big.\n",
    "2625-034 Trace file cannot be put in QVN file system on linux.\n",
    "2625-035 There is insufficient free space in file system to create trace file.\n",
    "2625-036 The specified file \"%s\" is not a valid trace file.\n",
    "2625-037 The specified query handle is not valid.\n",
};

const char ob_badid_trapi_set[] = "Bad message id for message set trapi_set";

namespace qz::tr {
namespace {

constexpr MessageSet messages{"qz_tr.cat", ob_mesgtbl_trapi_set};

// Codes below 35 are their own message numbers, and later ones skip message 35: code 34 gives 34,
// code 35 gives 36.
constexpr int message_of(int error_code) {
    return error_code < unfit_file_system_message ? error_code : error_code + 1;
}

// Ties the last code to the last entry: 37 becomes message 38, and the table has 39 entries.
// Adding a message without a code, or the reverse, stops the build, but two swapped entries go
// unnoticed.
static_assert(message_of(TR_BAD_HANDLE) + 1 == std::extent_v<decltype(ob_mesgtbl_trapi_set)>);

}  // namespace

// For a failure whose text is not the code's own, as when open_trace_file reports TR_STAT_FAILED
// with the unfit file system message.
int set_error(int error_code, int msg_code) { return record_error(messages, error_code, msg_code); }

int set_error(int error_code) { return set_error(error_code, message_of(error_code)); }

// The insert is whatever number the text asks for: an errno value, an offset into a specification
// or, from check_category, an entry's index counted from 0.
int set_error_int(int error_code, int insert) {
    return record_error(messages, error_code, message_of(error_code), insert);
}

// The insert has to be a real string, which is why check_category makes sure of a name before
// quoting it.
int set_error_str(int error_code, const char* insert) {
    return record_error(messages, error_code, message_of(error_code), insert);
}

}  // namespace qz::tr
