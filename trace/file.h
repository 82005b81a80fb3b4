// Opening a trace file and giving it its size. Each call returns 0, or a code that it has recorded.
#pragma once

#include <cstdint>

namespace qz::tr {

// Opens a regular file and tells its size. The descriptor is stored at once, for the caller to close however the
// call ends.
int open_trace_file(const char* name, int flags, int& fd, uint64_t& size);

// Grows a file of `size` bytes towards `wanted` as far as its file system allows, and updates `size`.
int grow_trace_file(int fd, uint64_t wanted, uint64_t page_size, uint64_t& size);

// Gives the first `size` bytes blocks of their own and keeps what they hold. Every byte that is mapped for writing
// needs one: a store into a hole that finds the file system full raises SIGBUS.
int allocate_trace_file(int fd, uint64_t size);

}  // namespace qz::tr
