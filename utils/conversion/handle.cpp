// Opening, sharing and closing conversion handles.

#include "utils/conversion/handle.h"

#include <bit>

#include "common/failure_values.h"
#include "common/memory.h"
#include "utils/fork_locks.h"

namespace qz::conversion {
namespace {

constexpr qz_uint32_t utf8_only_flags = OB_ICONV_NO_MODIFY | OB_ICONV_BMP_ONLY;
// An open with a bit outside this set fails.
constexpr qz_uint32_t known_flags =
    OB_ICONV_FROM_UTF8 | OB_ICONV_NO_MUTEX | OB_ICONV_NO_EXT_ESCAPES | OB_ICONV_COUNTERS | utf8_only_flags;

constexpr size_t first_rtrip_buffer_size = 40;
constexpr size_t first_pivot_buffer_size = 160;

// Set at the first open, under the mutex over opening and closing descriptors.
size_t process_pivot_width;

// Opening and closing descriptors may load and unload modules, which must not be left half done. The mutex is held
// across fork too, so that a child inherits no descriptor half opened or half closed, nor the system's own lock over
// its converters held.
class DescriptorLock {
    // Declared first, so cancellation is off before the mutex is taken and comes back only after
    // it is released.
    const CancelState uninterrupted_{PTHREAD_CANCEL_DISABLE};
    const ObForkHeldLock held_{ob_iconv_open_close_mutex};
};

// The name states the machine's own byte order, so that pivot text can be loaded and stored
// directly as ucs2_char_t or ucs4_char_t.
const char* pivot_name(size_t width) {
    constexpr bool big_endian = std::endian::native == std::endian::big;
    return width == sizeof(ucs2_char_t) ? ob_get_pivot_codeset_bmp(big_endian) : ob_get_pivot_codeset_sup(big_endian);
}

// Every open calls it before it takes the mutex; a descriptor is closed only after an open.
qz_int32_t install_fork_handlers() {
    if (const int rc = install_fork_handlers_once<ob_fork_handlers>())
        return rc == ENOMEM ? OB_ICONV_NO_MEMORY : OB_ICONV_FAILED;
    return 0;
}

// The caller must hold the mutex, which is why this calls iconv_open directly and not
// open_converter, which would try to lock it again.
size_t widest_supported_pivot() {
    const iconv_t trial = iconv_open("UTF-8", pivot_name(sizeof(ucs4_char_t)));
    // Only EINVAL says that the conversion is not supported. Another failure, such as a lack of
    // memory, proves nothing about the pivot, and as the answer is kept for the life of the
    // process, it must not narrow the width.
    if (trial == no_converter()) return errno == EINVAL ? sizeof(ucs2_char_t) : sizeof(ucs4_char_t);
    iconv_close(trial);
    return sizeof(ucs4_char_t);
}

qz_int32_t open_descriptor(iconv_t& descriptor, const char* to, const char* from) {
    descriptor = iconv_open(to, from);
    if (descriptor != no_converter()) return 0;
    switch (errno) {
        case EINVAL: return OB_ICONV_UNSUPPORTED;
        case ENOMEM: return OB_ICONV_NO_MEMORY;
        case ENFILE:
        case EMFILE: return OB_ICONV_NO_RESOURCES;
        default: return OB_ICONV_FAILED;
    }
}

qz_int32_t ob_iconv_open_steps(ob_iconv_t& handle, const char* codeset) {
    if (const qz_int32_t rc = install_fork_handlers()) return rc;
    const DescriptorLock held;
    // Zero means that the width has not been found yet. This has to come before pivot_width below,
    // which returns this variable for a handle without OB_ICONV_BMP_ONLY.
    if (process_pivot_width == 0) process_pivot_width = widest_supported_pivot();

    const char* from = codeset;
    const char* to = pivot_name(pivot_width(handle));
    // Without the flag, text goes from the client code set to the pivot; with it, from the pivot
    // to the client code set. The round-trip descriptor then takes the same pair the other way
    // round.
    if (has_flag(handle, OB_ICONV_FROM_UTF8)) std::swap(from, to);
    ob_conv_state_t& state = *handle.obi_conv_state_p;
    if (const qz_int32_t rc = open_descriptor(state.cvs_client_cd, to, from)) return rc;
    // If this fails, the first descriptor stays open in the state, and destroy closes it.
    return open_descriptor(state.cvs_rtrip_cd, from, to);
}

void close_descriptors(ob_conv_state_t& state) {
    // The client descriptor is opened first, so without it there is no round-trip descriptor
    // either, and nothing needs the lock.
    if (state.cvs_client_cd == no_converter()) return;
    const DescriptorLock held;
    iconv_close(state.cvs_client_cd);
    if (state.cvs_rtrip_cd != no_converter()) iconv_close(state.cvs_rtrip_cd);
}

// Takes a handle at any stage of its making.
void destroy(ob_iconv_t* handle) {
    if (ob_conv_state_t* state = handle->obi_conv_state_p) {
        close_descriptors(*state);
        free(state->cvs_rtrip_buffer_p);
        free(state->cvs_interm_buffer_p);
        free(state->cvs_counters_p);
        free(state);
    }
    // Null for a handle opened with OB_ICONV_NO_MUTEX, or one whose making stopped before the
    // mutex was ready.
    if (auto* mutex = static_cast<pthread_mutex_t*>(handle->obi_serial_p)) {
        must_succeed(pthread_mutex_destroy(mutex));
        free(mutex);
    }
    free(handle);
}

bool add_state(ob_iconv_t& handle, qz_int32_t codeset_index) {
    handle.obi_conv_state_p = allocate<ob_conv_state_t>().release();
    if (!handle.obi_conv_state_p) return false;
    ob_conv_state_t& state = *handle.obi_conv_state_p;
    // Set before any step below can fail, because close_descriptors tells an unopened descriptor
    // only by this value and would hand anything else to iconv_close.
    state.cvs_client_cd = state.cvs_rtrip_cd = no_converter();
    state.cvs_codeset_index = codeset_index;
    if (has_flag(handle, OB_ICONV_COUNTERS)) {
        state.cvs_counters_p = allocate<qz_uint32_t>(OB_CNTR_NDX_LIMIT).release();
        if (!state.cvs_counters_p) return false;
    }
    return enlarge(state.cvs_rtrip_buffer_p, state.cvs_rtrip_buffer_size, first_rtrip_buffer_size) &&
           enlarge(state.cvs_interm_buffer_p, state.cvs_interm_buffer_size, first_pivot_buffer_size);
}

qz_int32_t add_mutex(ob_iconv_t& handle) {
    if (has_flag(handle, OB_ICONV_NO_MUTEX)) return 0;
    auto mutex = allocate<pthread_mutex_t>();
    // A failed allocation is treated as ENOMEM from the initialisation. The handle gets the mutex
    // only on success, so destroy does not meet one that was never initialised.
    switch (mutex ? pthread_mutex_init(mutex.get(), nullptr) : ENOMEM) {
        case 0: handle.obi_serial_p = mutex.release(); return 0;
        case EAGAIN: return OB_ICONV_NO_RESOURCES;
        case ENOMEM: return OB_ICONV_NO_MEMORY;
        default: return OB_ICONV_FAILED;
    }
}

qz_int32_t set_up(ob_iconv_t& handle, const char* codeset, qz_uint32_t flags) {
    const ob_codeset_info_t& info = find_codeset(codeset);
    const bool from_utf8 = flags & OB_ICONV_FROM_UTF8;
    // The members not named here become zero, so the state and mutex pointers are null until they
    // are made. destroy depends on that when a later step fails.
    handle = {
        .obi_refcnt = 1,
        .obi_iconv_flags = static_cast<qz_uint16_t>(flags),
        .obi_codeset_flags = info.codeset_flags,
        .obi_nominal_multiplier = from_utf8 ? info.from_utf8_nominal_multiplier : info.to_utf8_nominal_multiplier,
        .obi_maximum_multiplier = from_utf8 ? info.from_utf8_maximum_multiplier : info.to_utf8_maximum_multiplier,
    };
    if (!add_state(handle, info.codeset_index)) return OB_ICONV_NO_MEMORY;
    if (const qz_int32_t rc = add_mutex(handle)) return rc;
    return ob_iconv_open_steps(handle, codeset);
}

bool flags_suit(const char* codeset, qz_uint32_t flags) {
    if (flags & ~known_flags) return false;
    // OB_ICONV_NO_MODIFY and OB_ICONV_BMP_ONLY are accepted only when the client code set is
    // itself UTF-8.
    return !(flags & utf8_only_flags) || (find_codeset(codeset).codeset_flags & OB_CODESET_IS_UTF8);
}

}  // namespace

pthread_mutex_t ob_iconv_open_close_mutex = PTHREAD_MUTEX_INITIALIZER;

iconv_t open_converter(const char* to, const char* from) {
    const DescriptorLock held;
    return iconv_open(to, from);
}

size_t pivot_width(const ob_iconv_t& handle) {
    // The process-wide width is still 0 until a first open has measured it.
    return has_flag(handle, OB_ICONV_BMP_ONLY) ? sizeof(ucs2_char_t) : process_pivot_width;
}

bool enlarge(uint8_t*& buffer, size_t& size, size_t wanted) {
    if (wanted <= size) return true;
    // The old contents are not needed, so a new block spares the copying that realloc might do.
    // The old one is freed only after this succeeds, which leaves the buffer and its size matching
    // on failure.
    auto* larger = static_cast<uint8_t*>(malloc(wanted));
    if (!larger) return false;
    free(std::exchange(buffer, larger));
    size = wanted;
    return true;
}

}  // namespace qz::conversion

using namespace qz;
using namespace qz::conversion;

extern "C" const char* ob_get_pivot_codeset_sup(int big_endian) { return big_endian ? "UCS-4BE" : "UCS-4LE"; }

extern "C" const char* ob_get_pivot_codeset_bmp(int big_endian) { return big_endian ? "UCS-2BE" : "UCS-2LE"; }

extern "C" qz_int32_t ob_iconv_open_1(const char* client_codeset_p, qz_uint32_t iconv_flags, ob_iconv_t** obi_pp) {
    if (!client_codeset_p || !obi_pp || !flags_suit(client_codeset_p, iconv_flags)) return OB_ICONV_FAILED;
    ob_iconv_t* handle = allocate<ob_iconv_t>().release();
    if (!handle) return OB_ICONV_NO_MEMORY;
    if (const qz_int32_t rc = set_up(*handle, client_codeset_p, iconv_flags)) {
        // set_up leaves whatever it had made in the handle when it fails. The caller's pointer is
        // not written in that case.
        destroy(handle);
        return rc;
    }
    *obi_pp = handle;
    return 0;
}

extern "C" void ob_iconv_dup_1(ob_iconv_t* obi_p, ob_iconv_t** dup_obi_pp) {
    // The duplicate is the same handle with a higher count, so both users share its descriptors,
    // buffers and counters. Null is passed through.
    if (obi_p) serialised(*obi_p, [&] { ++obi_p->obi_refcnt; });
    *dup_obi_pp = obi_p;
}

extern "C" void ob_iconv_close_1(ob_iconv_t* obi_p) {
    // The count is returned by value and the mutex released before destroy frees it. After an open
    // and one duplication the count is 2; the first close leaves 1, and the second reaches 0 and
    // destroys the handle.
    if (obi_p && serialised(*obi_p, [&] { return --obi_p->obi_refcnt; }) == 0) destroy(obi_p);
}

extern "C" qz_int32_t ob_iconv_get_cntrs_1(ob_iconv_t* obi_p, const char* const** cntr_names_ppp,
                                           qz_uint32_t** cntr_values_pp, qz_uint32_t* cntr_elements_p) {
    // The flag is enough to show that the counters exist, since an open that could not allocate
    // them fails.
    if (!obi_p || !cntr_names_ppp || !cntr_values_pp || !cntr_elements_p || !has_flag(*obi_p, OB_ICONV_COUNTERS))
        return OB_ICONV_FAILED;
    auto values = allocate<qz_uint32_t>(OB_CNTR_NDX_LIMIT);
    if (!values) return OB_ICONV_NO_MEMORY;
    // Copied under the mutex, so the caller gets values from one moment, which later conversions
    // do not change. The copy is the caller's until it is given to ob_iconv_rel_cntrs_1.
    serialised(*obi_p, [&] { std::copy_n(obi_p->obi_conv_state_p->cvs_counters_p, ob_cntr_names_cnt, values.get()); });
    *cntr_names_ppp = ob_cntr_names;
    *cntr_values_pp = values.release();
    *cntr_elements_p = ob_cntr_names_cnt;
    return 0;
}

extern "C" void ob_iconv_rel_cntrs_1(ob_iconv_t*, const char* const*, qz_uint32_t* cntr_values_p, qz_uint32_t) {
    // Only the values were allocated for the caller; the names are the library's shared table and
    // must not be freed.
    free(cntr_values_p);
}
