#include "utils/process/lines.h"

#include "utils/c_text.h"

namespace qz::process {
namespace {

void drop_finished_lines(buffer_info& lines) {
    const size_t kept = lines.buffer.size() - lines.next_line_start;
    memmove(lines.buffer.data(), lines.buffer.data() + lines.next_line_start, kept);
    lines.buffer.truncate(kept);
    lines.next_line_start = 0;
}

// Appends to the unfinished line, and ends it if the file does not. False when nothing more will come.
bool read_chunk(buffer_info& lines) {
    drop_finished_lines(lines);
    const size_t kept = lines.buffer.size();
    const size_t room = kept < buffer_info::buflen ? buffer_info::buflen - kept : kept;
    if (!lines.buffer.resize(kept + room)) return false;
    const ssize_t got = despite_signals([&] { return read(lines.file.fd(), &lines.buffer[kept], room); });
    lines.buffer.truncate(kept + std::max<ssize_t>(got, 0));
    return got > 0 || (got == 0 && kept > 0 && lines.buffer.push_back('\n'));
}

}  // namespace

const char* next_line(buffer_info& lines) {
    do {
        char* line = lines.buffer.data() + lines.next_line_start;
        char* newline = std::find(line, lines.buffer.end(), '\n');
        if (newline == lines.buffer.end()) continue;
        *newline = '\0';
        lines.next_line_start = newline + 1 - lines.buffer.data();
        ++lines.line_number;
        return line;
    } while (read_chunk(lines));
    return nullptr;
}

const char* find_keyword(buffer_info& lines, std::string_view keyword) {
    while (const char* line = next_line(lines)) {
        const char* first = c_text::skip_space(line);
        if (std::string_view{first, c_text::end_of_token(first)} == keyword) return c_text::next_token(first);
    }
    return nullptr;
}

}  // namespace qz::process
