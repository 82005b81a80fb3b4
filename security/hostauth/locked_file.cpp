#include "security/hostauth/locked_file.h"

#include "common/fork_handlers.h"
#include "common/guards.h"
#include "security/WYN/lib/random.h"
#include "security/common/loader.h"

namespace qz::zuv {
namespace {

using Turn = LockedFile::Turn;

// The files at which a thread has its turn. The mutex guards only the list.
struct Turns {
    pthread_mutex_t mutex = PTHREAD_MUTEX_INITIALIZER;
    pthread_cond_t one_ended = PTHREAD_COND_INITIALIZER;
    Turn* first = nullptr;
};
constinit Turns turns;
// A child has none of the threads that would end the turns it inherits.
constinit ForkHandlers fork_handlers{.child = [] { turns = {}; }};

// The one code that the library runs when it is loaded: the handlers are then in before any thread can take a mutex.
[[gnu::constructor]] void install_fork_handlers_at_load() {
    install_fork_handlers_once<fork_handlers>();
    install_fork_handlers_once<wyn::prng_fork_handlers>();
    install_fork_handlers_once<code_loading_fork_handlers>();
}

// The link to the turn at that file, or the null link at the end of the list.
Turn*& link_to(const Turn& file) {
    Turn** link = &turns.first;
    while (*link && ((*link)->device != file.device || (*link)->inode != file.inode)) link = &(*link)->next;
    return *link;
}

}  // namespace

LockedFile::~LockedFile() {
    close();
    end_turn();
}

void LockedFile::take_turn() {
    if (has_turn_) return;
    install_fork_handlers_once<fork_handlers>();
    const Lock held{turns.mutex};
    while (link_to(turn_)) must_succeed(pthread_cond_wait(&turns.one_ended, &turns.mutex));
    turn_.next = nullptr;
    link_to(turn_) = &turn_;
    has_turn_ = true;
}

void LockedFile::end_turn() {
    if (!std::exchange(has_turn_, false)) return;
    const Lock held{turns.mutex};
    link_to(turn_) = turn_.next;
    must_succeed(pthread_cond_broadcast(&turns.one_ended));
}

Status LockedFile::await_turn() {
    if (has_turn_) return SEC_S_SUCCESS;
    struct stat file;
    if (const Status status = examine(internal_routine("sec__test_file"), path_, file)) return status;
    turn_ = {file.st_dev, file.st_ino};
    take_turn();
    return SEC_S_SUCCESS;
}

Status LockedFile::open(Access access) {
    access_ = access;
    if (const Status status = await_turn()) return status;
    return sec__open_file(path_, access == Access::write, &fd_);
}

Status LockedFile::adopt(int created) {
    fd_ = created;
    return await_turn();
}

Status LockedFile::lock() {
    return lock_file(fd_, access_, caller_, [&] {
        end_turn();
        pause_for_lock();
        take_turn();
    });
}

Status LockedFile::open_and_lock(Access access) {
    if (const Status status = open(access)) return status;
    return lock();
}

Status LockedFile::reopen(Access access) {
    int reopened = -1;
    if (const Status status = open_again(path_, fd_, access == Access::write, reopened)) return status;
    unlock_and_close(fd_, caller_);
    fd_ = reopened;
    access_ = access;
    return SEC_S_SUCCESS;
}

void LockedFile::close() {
    if (fd_ < 0) return;
    const auto uninterrupted = without_cancellation();
    take_turn();  // a thread that was cancelled in its wait for the lock comes without
    unlock_and_close(fd_, caller_);
}

void unlock_and_close(int& fd, const char* caller) {
    if (fd < 0) return;
    const auto uninterrupted = without_cancellation();
    sec__unlock_file(fd, caller);
    sec__close_file(&fd);
}

}  // namespace qz::zuv
