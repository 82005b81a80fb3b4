// Reads a text file forwards, line by line.
#pragma once

#include <fcntl.h>

#include <string_view>

#include "common/file.h"
#include "common/memory.h"

namespace qz::process {

struct buffer_info {
    static constexpr size_t buflen = 512;

    File file;
    Vector<char, buflen> buffer;  // outgrows its place only for a longer line
    size_t next_line_start = 0;
    size_t line_number = 0;
};

// Check `file` of the result: errno says why it is not open.
inline buffer_info open_lines(const char* path) { return {open_to_read(path)}; }

// The next line without its newline, valid until the next call. Null at the end of the file or when reading fails.
const char* next_line(buffer_info& lines);

// Reads on to the line whose first token is `keyword` and returns its second token, or null when there is no such line.
const char* find_keyword(buffer_info& lines, std::string_view keyword);

}  // namespace qz::process
