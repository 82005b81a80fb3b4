#include "utils/fork_locks.h"

#include <algorithm>
#include <array>

namespace qz {
namespace {

// In the library's lock order, and given back the other way round. No call holds the generator's mutex together with
// the two before it, so its place among them is free.
constexpr std::array held_across_fork{&resources::module_init_mutex, &node::ob_node_id_lock_mutex,
                                      &resources::UUID_mutex, &conversion::ob_iconv_open_close_mutex};

void take_all() {
    for (pthread_mutex_t* mutex : held_across_fork) must_succeed(pthread_mutex_lock(mutex));
}

// Also in the child, by the thread that took them, as the thread sanitizer expects.
void give_all_back() {
    std::for_each(held_across_fork.rbegin(), held_across_fork.rend(),
                  [](pthread_mutex_t* mutex) { must_succeed(pthread_mutex_unlock(mutex)); });
}

}  // namespace

constinit ForkHandlers ob_fork_handlers{.prepare = take_all, .parent = give_all_back, .child = give_all_back};

namespace {

// The one code that the library runs when it is loaded: the handlers are then in before any thread can take a mutex.
[[gnu::constructor]] void install_fork_handlers_at_load() { install_fork_handlers_once<ob_fork_handlers>(); }

}  // namespace
}  // namespace qz
