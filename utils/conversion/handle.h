// What lies behind a conversion handle.
#pragma once

#include <iconv.h>

#include "common/guards.h"
#include "qz_ob.h"

struct ob_conv_state {
    iconv_t cvs_client_cd;  // between the client code set and the pivot, in the handle's direction
    iconv_t cvs_rtrip_cd;   // the opposite one
    uint8_t* cvs_rtrip_buffer_p;
    size_t cvs_rtrip_buffer_size;
    uint8_t* cvs_interm_buffer_p;  // holds the pivot text
    size_t cvs_interm_buffer_size;
    qz_int32_t cvs_codeset_index;
    bool cvs_conv_str : 1;        // the input is a whole string, its NUL included
    bool cvs_conv_eoi : 1;        // the step at work has the end of that input before it
    qz_uint32_t* cvs_counters_p;  // null when none are kept
};

namespace qz::conversion {

// Pivot characters, in the machine's byte order.
using ucs4_char_t = uint32_t;
using ucs2_char_t = uint16_t;

// The index of a code set that is not in the tables.
constexpr qz_int32_t unlisted_codeset = -1;

// The row of a code set, or a cautious one with the index `unlisted_codeset`.
const ob_codeset_info_t& find_codeset(const char* name);

// iconv_open, under the lock over every open and close of a descriptor that the library makes.
iconv_t open_converter(const char* to, const char* from);

// The size of the handle's pivot characters.
size_t pivot_width(const ob_iconv_t& handle);

inline bool has_flag(const ob_iconv_t& handle, int flag) { return (handle.obi_iconv_flags & flag) != 0; }

inline bool client_is_utf8(const ob_iconv_t& handle) { return (handle.obi_codeset_flags & OB_CODESET_IS_UTF8) != 0; }

inline void count(ob_iconv_t& handle, ob_cntr_ndx_t counter, size_t times = 1) {
    if (qz_uint32_t* counters = handle.obi_conv_state_p->cvs_counters_p)
        counters[counter] += static_cast<qz_uint32_t>(times);
}

// Runs an action under the handle's mutex, if it has one.
template <class Action>
auto serialised(ob_iconv_t& handle, Action action) {
    if (!handle.obi_serial_p) return action();
    const Lock held{*static_cast<pthread_mutex_t*>(handle.obi_serial_p)};
    return action();
}

// Makes a scratch buffer at least that large, losing its contents. It stays as it is when memory runs out.
bool enlarge(uint8_t*& buffer, size_t& size, size_t wanted);

}  // namespace qz::conversion
