// A file for the length of one operation.
#pragma once

#include "security/hostauth/files.h"

namespace qz::zuv {

// A file's lock belongs to the descriptor, so the threads of the process exclude each other as other processes do.
// But a lock is only tried for, a limited time, so threads that met at its lock could time each other out. They take
// turns at a file instead, readers too, from before they open it until they have closed it, and wait for their turn
// without a limit. Only while one waits for another process's lock does it let the others by, so that their waits do
// not add up.
// All is given up when the scope is left, by a return or a cancellation.
class LockedFile {
public:
    LockedFile(const char* path, const char* caller) : path_{path}, caller_{caller} {}
    LockedFile(const LockedFile&) = delete;
    ~LockedFile();

    const char* path() const { return path_; }
    int fd() const { return fd_; }

    // Fails as sec__test_file does. The wait can be cancelled, and lasts no longer than the other threads' work.
    [[nodiscard]] Status await_turn();
    // Awaits the turn too, if need be.
    [[nodiscard]] Status open(Access access);
    // Takes over the descriptor of the file just created, and awaits the turn.
    [[nodiscard]] Status adopt(int created);
    [[nodiscard]] Status lock();
    [[nodiscard]] Status open_and_lock(Access access);
    // Opens the file at the path anew, and gives up the descriptor that it replaces and its lock, but not the turn.
    // Fails as open_again does, keeping the former descriptor.
    [[nodiscard]] Status reopen(Access access);
    // Keeps the turn.
    void close();

    struct Turn {
        dev_t device;
        ino_t inode;
        Turn* next;
    };

private:
    void take_turn();
    void end_turn();

    const char* path_;
    const char* caller_;
    Access access_ = Access::write;
    int fd_ = -1;
    Turn turn_{};
    bool has_turn_ = false;
};

// Does nothing to a descriptor that is not open. No cancellation point.
void unlock_and_close(int& fd, const char* caller);

}  // namespace qz::zuv
