// The code sets that the library knows, and the names of the counters.

#include <algorithm>
#include <string_view>

#include "utils/conversion/handle.h"

// `find_codeset` searches this by halves, so names stand in byte order, not numeric order:
// "ISO-8859-10" comes before "ISO-8859-2" because '1' sorts before '2'. The number is the row in
// `ob_codesets_info`; no name leads to rows 16 to 19.
constexpr ob_codeset_index_t ob_codesets_index[] = {
    {"ANSI_X3.4-1968", 25}, {"EUC-CN", 22},      {"EUC-JP", 23},      {"EUC-KR", 24},      {"EUC-TW", 21},
    {"GB18030", 20},        {"ISO-8859-1", 1},   {"ISO-8859-10", 10}, {"ISO-8859-11", 11}, {"ISO-8859-12", 12},
    {"ISO-8859-13", 13},    {"ISO-8859-14", 14}, {"ISO-8859-15", 15}, {"ISO-8859-2", 2},   {"ISO-8859-3", 3},
    {"ISO-8859-4", 4},      {"ISO-8859-5", 5},   {"ISO-8859-6", 6},   {"ISO-8859-7", 7},   {"ISO-8859-8", 8},
    {"ISO-8859-9", 9},      {"UTF-8", 0},
};
constexpr qz_uint32_t ob_codeset_index_elements = std::size(ob_codesets_index);

// Indexes travel in byte escapes, so the rows keep their places, those that no name leads to included.
constexpr ob_codeset_info_t ob_codesets_info[] = {
    {0, OB_CODESET_IS_UTF8 | OB_CODESET_KEEPS_ASCII, 1, 8, 1, 12},
    {1, OB_CODESET_KEEPS_ASCII, 2, 8, 1, 12},
    {2, OB_CODESET_KEEPS_ASCII, 2, 8, 1, 12},
    {3, OB_CODESET_KEEPS_ASCII, 3, 8, 1, 12},
    {4, OB_CODESET_KEEPS_ASCII, 2, 8, 1, 12},
    {5, OB_CODESET_KEEPS_ASCII, 3, 8, 1, 12},
    {6, OB_CODESET_KEEPS_ASCII, 2, 8, 1, 12},
    {7, OB_CODESET_KEEPS_ASCII, 3, 8, 1, 12},
    {8, OB_CODESET_KEEPS_ASCII, 3, 8, 1, 12},
    {9, OB_CODESET_KEEPS_ASCII, 2, 8, 1, 12},
    {10, OB_CODESET_KEEPS_ASCII, 3, 8, 1, 12},
    {11, OB_CODESET_KEEPS_ASCII, 3, 8, 1, 12},
    {12, OB_CODESET_KEEPS_ASCII, 3, 8, 1, 12},
    {13, OB_CODESET_KEEPS_ASCII, 3, 8, 1, 12},
    {14, OB_CODESET_KEEPS_ASCII, 3, 8, 1, 12},
    {15, OB_CODESET_KEEPS_ASCII, 3, 8, 1, 12},
    {16, OB_CODESET_KEEPS_ASCII, 2, 8, 2, 12},
    {17, OB_CODESET_KEEPS_ASCII, 2, 8, 2, 12},
    {18, 0, 2, 8, 2, 12},
    {19, OB_CODESET_KEEPS_ASCII, 2, 8, 2, 12},
    {20, 0, 4, 8, 4, 12},
    {21, 0, 2, 8, 2, 12},
    {22, 0, 2, 8, 2, 12},
    {23, 0, 2, 8, 2, 12},
    {24, 0, 2, 8, 2, 12},
    {25, OB_CODESET_KEEPS_ASCII, 1, 8, 1, 12},
};
// Taken from the array, so it follows when rows are appended.
constexpr qz_uint32_t ob_codeset_info_elements = std::size(ob_codesets_info);

// A name's position is the index of its counter. The assertion below compares only the number of
// names with the limit, so a new counter's name has to be put at the matching place by hand.
constexpr const char* ob_cntr_names[] = {
    "OB_CNTR_NDX_C2T",
    "OB_CNTR_NDX_C2T_LOOP",
    "OB_CNTR_NDX_C2U",
    "OB_CNTR_NDX_C2U_LOOP",
    "OB_CNTR_NDX_C2U_ICONV",
    "OB_CNTR_NDX_C2U_ESC_BYTE",
    "OB_CNTR_NDX_C2U_ESC_UTF8_INVALID_CHAR",
    "OB_CNTR_NDX_C2U_RTRIP",
    "OB_CNTR_NDX_C2U_RTRIP_ICONV",
    "OB_CNTR_NDX_C2U_RTRIP_OK",
    "OB_CNTR_NDX_C2U_RTRIP_LOOP",
    "OB_CNTR_NDX_C2U_RTRIP_ESC_BYTE",
    "OB_CNTR_NDX_C2U_RTRIP_FWD_CHAR_ICONV",
    "OB_CNTR_NDX_C2U_RTRIP_BWD_CHAR_ICONV",
    "OB_CNTR_NDX_C2U_RTRIP_ESC_CHAR",
    "OB_CNTR_NDX_U2T",
    "OB_CNTR_NDX_U2T_LOOP",
    "OB_CNTR_NDX_U2T_RESTORE_EXT_ESC",
    "OB_CNTR_NDX_T2C",
    "OB_CNTR_NDX_T2C_LOOP",
    "OB_CNTR_NDX_T2U",
    "OB_CNTR_NDX_T2U_LOOP",
    "OB_CNTR_NDX_T2U_EXT_ESC",
    "OB_CNTR_NDX_U2C",
    "OB_CNTR_NDX_U2C_LOOP",
    "OB_CNTR_NDX_U2C_ICONV",
    "OB_CNTR_NDX_U2C_EXT_ESC_BYTE",
    "OB_CNTR_NDX_U2C_RTRIP",
    "OB_CNTR_NDX_U2C_RTRIP_ICONV",
    "OB_CNTR_NDX_U2C_RTRIP_OK",
    "OB_CNTR_NDX_U2C_RTRIP_LOOP",
    "OB_CNTR_NDX_U2C_RTRIP_FWD_CHAR_ICONV",
    "OB_CNTR_NDX_U2C_RTRIP_BWD_CHAR_ICONV",
    "OB_CNTR_NDX_U2C_RTRIP_EXT_ESC_CHAR",
    "OB_CNTR_NDX_U2C_EXT_ESC_ICONV",
    "OB_CNTR_NDX_U2C_EXT_ESC_ESC",
    "OB_CNTR_NDX_U2C_RESTORE_ESC",
};
constexpr qz_uint32_t ob_cntr_names_cnt = std::size(ob_cntr_names);

namespace qz::conversion {
namespace {

// Stands in for a name that is not in the index. Under the index `unlisted_codeset`, bytes that
// need an escape become replacement characters, since there is no row number to put in a marker,
// and `end_piece` makes the descriptor write out what it holds back.
constexpr ob_codeset_info_t unlisted_codeset_info = {unlisted_codeset, 0, 8, 8, 12, 12};

// Shared by the order check and the search, so both compare the text of the names in the same way.
constexpr std::string_view name_of(const ob_codeset_index_t& entry) { return entry.codeset_name; }

// An entry out of order would make the binary search miss names that are present, so it stops the
// build instead.
static_assert(std::ranges::is_sorted(ob_codesets_index, {}, name_of));
// The row is taken by reference because its address gives its position; a copy would lie outside
// the array. Row 20, for instance, must hold index 20, which is where "GB18030" leads.
static_assert(std::ranges::all_of(ob_codesets_info, [](const ob_codeset_info_t& row) {
    return row.codeset_index == &row - ob_codesets_info;
}));
static_assert(ob_cntr_names_cnt == OB_CNTR_NDX_LIMIT);

}  // namespace

// The name must not be null and has to match exactly, case included. The result refers to a
// constant table entry, so it stays valid and nobody frees it.
const ob_codeset_info_t& find_codeset(const char* name) {
    const auto* entry = std::ranges::lower_bound(ob_codesets_index, std::string_view{name}, {}, name_of);
    // The search gives the first entry not below the name, which need not be equal. "ISO-8859-16"
    // lands on "ISO-8859-2" and "utf-8" on the end, so both count as unlisted. The end is tested
    // first, as it must not be read.
    const bool listed = entry != std::end(ob_codesets_index) && name_of(*entry) == name;
    return listed ? ob_codesets_info[entry->codeset_index] : unlisted_codeset_info;
}

}  // namespace qz::conversion
