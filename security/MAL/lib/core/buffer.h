// Filling the buffers that are handed out.
#pragma once

#include "security/MAL/lib/core/messages.h"
#include "security/common/buffer.h"

namespace qz::sec {

inline void sec__free_buffer(sec_buffer_t buffer) { free_buffer(*buffer); }

// True for a record that was never filled. One with a negative length is not: it is malformed.
inline bool is_unfilled(const sec_buffer_s& buffer) { return buffer.length == 0 || !buffer.value; }

// Gives the record a copy of the bytes, {0, NULL} for none. False when memory runs out.
[[nodiscard]] bool copy_into(sec_buffer_s& buffer, Bytes bytes);

// A buffer that grows field by field and remembers its first failure.
class BufferBuilder {
public:
    // `routine` is named in the message when memory runs out.
    explicit BufferBuilder(const char* routine) : routine_{routine} {}

    Code result() const { return result_; }
    Bytes bytes() const { return contents(buffer_); }

    // A writer for `size` more bytes. After a failure it writes nothing.
    ByteWriter grow(size_t size);

    // Hands the bytes out, or {0, NULL} after a failure.
    Code finish(sec_buffer_s& out);

private:
    const char* routine_;
    Buffer buffer_;
    Code result_ = SEC_S_SUCCESS;
};

}  // namespace qz::sec
