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

// Mounts a file system of that many bytes, for trying a full disk; held in memory, it counts no blocks for size 0.
void mount_small_file_system(const std::string& folder, size_t size);

// A file system on disk whose blocks are counted as an ext2 file system counts them.
struct DiskImage {
    size_t size;
    size_t block;
    int percent_kept_for_root = 0;
    unsigned owner = 0;  // of its top folder
};

// Makes such a file system in an image of its own and mounts it there. False where the node cannot: its user may not
// mount a disk, or the system has no loop device or no ext2.
[[nodiscard]] bool mount_disk_image(const std::string& folder, const DiskImage& image);

// Fills the file system that holds the folder, as far as the calling thread may, with a file `filler` there; but for
// that many blocks, which files of a block each hold meanwhile.
void fill_file_system(const std::string& folder, int blocks_left = 0);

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
