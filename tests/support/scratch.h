// The scratch node as tests, benchmarks and fuzz targets use it. Failures throw.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace qz::test {

// Starts the running program again on a fresh scratch node unless it is on one. Then makes the folders
// that every node has: /var/qz/cfg, /var/qz/lck and, for the program's own files, /var/tmp.
void enter_scratch_node(char** argv);

// Makes the file's folders as needed.
void write_file(const std::string& path, std::string_view contents);
std::string read_file(const std::string& path);

// Mounts a file system of that many bytes, for trying a full disk.
void mount_small_file_system(const std::string& folder, size_t size);

// Compiles a locale, as make_locale("de_DE", "ISO-8859-1"), points LOCPATH at it and returns its name.
// The source "C" compiles fastest where only the code set matters.
std::string make_locale(const std::string& source, const std::string& code_set);

struct Outcome {
    int status;          // the exit status, or 128 plus the signal
    std::string output;  // standard output and standard error
};
Outcome run_command(const std::string& shell_command);

int exit_status(int wait_status);
size_t open_descriptor_count();

// Bytes are kept in strings. Blanks between the digits are ignored.
std::string from_hex(std::string_view digits);
std::string to_hex(std::string_view bytes);
std::string to_hex(const void* bytes, size_t size);

}  // namespace qz::test
