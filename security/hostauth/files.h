// File access beneath the exported routines.
#pragma once

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <ctime>

#include "security/hostauth/errors.h"

namespace qz::zuv {

// sec__test_file, under the routine's name and with what it found.
Status examine(const Routine& routine, const char* path, struct stat& found);

// These take and give offsets in full.
Status seek(int fd, off_t offset, int whence, const char* caller, off_t* position = nullptr);
inline Status tell(int fd, const char* caller, off_t& position) { return seek(fd, 0, SEEK_CUR, caller, &position); }

Status write_bytes(const char* filename, int fd, Bytes bytes, const char* caller);
// The same at that offset, which leaves the descriptor's own alone.
Status write_bytes_at(const char* filename, int fd, off_t offset, Bytes bytes, const char* caller);
Status flush(int fd, const char* caller);
// Flushes the folder that holds the file, so that the file's name is on disk as well.
Status flush_folder(const char* filename, const char* caller);
Status size_of(int fd, const char* caller, off_t& size);
// Takes back a write that failed part-way, as far as the system lets it, and moves to the new end.
void cut_back(int fd, off_t size);

// Tests, before the file is touched, the process's limit on the size of files for writes that reach `end`: a write
// past it fails part-way. It is reported as that write's failure would be.
Status test_size_limit(off_t end, const char* caller);

// What a test of room leaves free of the file system: sec__test_filesys_space keeps a share of its blocks for others,
// where a plain write may take every free block. Neither meets a bound on a file system that counts no blocks.
enum class Reserve { share, none };

// Tests, before the file is touched, what would refuse writes that leave it ending at `end`: the room on its file
// system, as sec__test_filesys_space finds it but with that reserve, where what it holds past `end` gives its blocks
// back; and the limit on the size of files.
Status test_growth_to(const char* filename, int fd, off_t end, const char* caller, Reserve reserve = Reserve::share);

// The file system's own answer, which the count of free blocks cannot give: blocks kept for root, blocks that the file
// needs to find its data, and blocks that its size counts but it does not hold. Sets aside the blocks that writes over
// [from, to) fill, without a byte changing, and fails as sec__test_filesys_space does where there is no room for
// them. `held` says whether they are set aside: a file system that cannot do it leaves them to hold_with_zeros. The
// blocks stay the file's until it is cut below them, also those past its end.
Status hold_blocks(const char* filename, int fd, off_t from, off_t to, const char* caller, bool& held);

// Holds the blocks of [from, to) by zeros, written where the file has no bytes of its own: its holes, where no byte
// changes, and past its end, which is cut off again where that fails. The offset stays where it was.
Status hold_with_zeros(const char* filename, int fd, off_t from, off_t to, const char* caller);

// Both in turn: the blocks of [from, to) are the file's once it succeeds. A write over them can still fail where the
// file system writes each change to new blocks, or where it could not set them aside and another writer takes the
// blocks that the file gives back meanwhile.
Status set_aside(const char* filename, int fd, off_t from, off_t to, const char* caller);

// Cuts the file to `size` and has that on disk before the call returns, so that no later write can join what
// lay beyond.
Status shorten(int fd, off_t size, const char* caller);

// sec__change_file_perms of a file open at `fd`, whose path `path` names it in messages.
Status change_mode(int fd, const char* path, mode_t mode);

// Opens the file at `path` again, as sec__open_file does, and fails as it does; SEC_S_CONFIG_ERR, as for a file that
// cannot be reached, when the path no longer leads to the file open at `fd`.
Status open_again(const char* path, int fd, bool for_writing, int& reopened);

// Says whether that many bytes follow the current offset. A length from a file is tested before it is allocated.
bool bytes_follow(int fd, uint64_t count);

// Says whether all the bytes came.
bool read_exactly(int fd, MutableBytes into);

// Stores the path in a new zero-filled block that could hold any path.
Status hand_out_path(const char* path, const char* routine, char*& copy);

// How long a file is waited for: until the second whole second has begun.
class LockTime {
public:
    bool is_up() const { return now() - start_ > 1; }

private:
    // Setting the time of day must neither end nor prolong the wait.
    static time_t now() {
        timespec time{};
        clock_gettime(CLOCK_MONOTONIC, &time);
        return time.tv_sec;
    }

    time_t start_ = now();
};

enum class Access { read, write };

// One attempt at the record lock. SEC_S_LOCK_ERR, which is not recorded, says that another may succeed.
Status try_lock(int fd, Access access, const char* caller);
void pause_for_lock();

// Tries for the record lock, with pause() between the attempts, until the time is up.
template <class Pause>
Status lock_file(int fd, Access access, const char* caller, Pause pause) {
    for (const LockTime time;; pause()) {
        const Status status = try_lock(fd, access, caller);
        if (status != SEC_S_LOCK_ERR) return status;
        if (time.is_up()) return fail(SEC_S_LOCK_ERR, Message::lock_timeout, caller);
    }
}

}  // namespace qz::zuv
