/*
 * Fills, grows and releases the buffers that are handed out to callers. BufferBuilder collects
 * bytes through grow and passes them on in finish; its first failure sticks, so a caller can add
 * field after field and test the result once.
 */
#include "security/MAL/lib/core/buffer.h"

#include "security/MAL/lib/core/trace.h"

namespace qz::sec {

bool copy_into(sec_buffer_s& buffer, Bytes bytes) {
    // Overwrites without freeing, so the record must not own anything.
    buffer = {};
    if (bytes.empty()) return true;
    if (!reserve_buffer(buffer, bytes.size())) return false;
    ByteWriter{contents(buffer)}.bytes(bytes);
    return true;
}

ByteWriter BufferBuilder::grow(size_t size) {
    if (result_) return ByteWriter{{}};
    const size_t total = bytes().size() + size;
    // If this fails, the old block is still held by buffer_. On success it may have moved, so a
    // writer from an earlier grow must not be used any more.
    void* larger = total <= longest_buffer ? realloc(buffer_.value, total) : nullptr;
    if (!larger) {
        result_ = no_memory(routine_, total);
        return ByteWriter{{}};
    }
    buffer_.length = static_cast<qz_int32_t>(total);
    buffer_.value = larger;
    // Covers just the new part: with 10 bytes held, grow(4) gives a writer for bytes 10 to 13.
    return ByteWriter{contents(buffer_).last(size)};
}

Code BufferBuilder::finish(sec_buffer_s& out) {
    out = result_ ? sec_buffer_s{} : buffer_.release();
    return result_;
}

}  // namespace qz::sec

using namespace qz::sec;

extern "C" qz_int32_t sec_release_buffer(sec_buffer_t buff) {
    constexpr qz_uint32_t entered = 157, entered_with_length = 158, entered_with_null = 160, left = 162;
    if (buff) {
        trace_api(entered, entered_with_length, buff, buff->length);
        sec__free_buffer(buff);
    } else {
        trace_api(entered, entered_with_null, buff);
    }
    trace_event(api, left);
    return SEC_S_SUCCESS;
}

extern "C" qz_int32_t sec_release_name(qz_char_t* name) {
    free(name);
    return SEC_S_SUCCESS;
}
