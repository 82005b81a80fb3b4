// Names travel in UTF-8. Each direction keeps the code set that the process had at its first use.
#pragma once

#include "common/bytes.h"
#include "common/memory.h"
#include "security/MAL/lib/core/messages.h"

namespace qz::sec {

struct Converted {
    Bytes bytes() const { return bytes_at(text.get(), size); }

    Owned<char> text;
    size_t size = 0;
};

// Both the input and the result count their NUL. The input must not be empty.
// A name that escapes would turn into another name is refused with SEC_S_CODESET_ERR.
Code name_to_utf8(Bytes local_name, Converted& utf8_name);
Code name_from_utf8(Bytes utf8_name, Converted& local_name);

}  // namespace qz::sec
