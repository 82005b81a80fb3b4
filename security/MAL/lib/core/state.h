// The process-wide state. Nothing in it but the configuration records is ever freed: live contexts point at the slots.
//
// A service token's mutex may be held while the global mutex or a slot's lock is taken. Neither of those two is held
// while another of the three is taken.
#pragma once

#include <atomic>
#include <ctime>
#include <span>

#include "qz_sec.h"
#include "security/MAL/lib/core/rwlock.h"

namespace qz::sec {

// One line of the configuration file.
struct sec_config_rec_s {
    static constexpr qz_uint32_t flag_i = 1, flag_u = 2;

    qz_uint32_t code;
    qz_uint32_t priority;
    qz_uint32_t flags;
    char* name;
    char* path;
    sec_config_rec_s* prev;
    sec_config_rec_s* next;
};

struct sec_config_s {
    char* fname;
    qz_uint32_t rtime;  // of the last successful read, or 0
    qz_uint32_t count;
    sec_config_rec_s* cfg_recs;  // in file order
};

// The slot of one mechanism code. Its code, name and path never change once it is taken.
struct sec_mpm_entry_s {
    static constexpr qz_uint32_t reserved = 1, loaded = 2, dropped = 0x80000000;

    std::atomic<qz_uint32_t> state;  // `loaded` changes under `lock`, the others under the global mutex
    sec_rwlock_s lock;               // read-held during a call of the plug-in, write-held while it is loaded
    qz_uint32_t code;
    std::atomic<time_t> ltime;  // when the last call ended
    char* name;
    char* path;
    void* object;
};
using Slot = sec_mpm_entry_s;

constexpr size_t slot_count = 8;

struct sec_mpm_s {
    qz_uint32_t count;
    Slot entries[slot_count];
};

struct sec_state_s {
    pthread_mutex_t lock;  // the global mutex
    sec_config_s config;
    sec_mpm_s mpms;
};

extern "C" sec_state_s SEC_STATE;

// Needs the global mutex.
inline std::span<Slot> used_slots() { return {SEC_STATE.mpms.entries, SEC_STATE.mpms.count}; }

// Builds the state at the first call in the process.
void initialise();

}  // namespace qz::sec
