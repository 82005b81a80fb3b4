#include "security/WYN/lib/random.h"

#include <atomic>

#include "common/guards.h"
#include "common/memory.h"
#include "security/WYN/lib/call.h"
#include "security/common/true_random.h"

using namespace qz;
using namespace qz::wyn;

namespace {

// The process-wide generator.
constexpr uint32_t reseed_size = 16;
pthread_mutex_t WYN_PRNGSTATE_lock = PTHREAD_MUTEX_INITIALIZER;
Zelk_prng_t WYN_PRNGSTATE;

// The threads' generators. The seed must be too long to search, since RSA keys follow from it.
constexpr uint32_t thread_seed_size = 32;
constexpr uint32_t thread_mix_interval = 10;
pthread_mutex_t wyn__prng_mutex = PTHREAD_MUTEX_INITIALIZER;
pthread_key_t wyn__prng_key;
constinit std::atomic<bool> wyn__prng_ok{false};

// Both are held across fork, so that a child forked while another thread makes the key can make it itself, and one
// forked while another thread draws from or seeds the process-wide generator can seed it and draw from it. Nothing
// else is taken under either, and neither under the other but here.
void take_generator_locks() {
    must_succeed(pthread_mutex_lock(&wyn__prng_mutex));
    must_succeed(pthread_mutex_lock(&WYN_PRNGSTATE_lock));
}
void give_generator_locks_back() {
    must_succeed(pthread_mutex_unlock(&WYN_PRNGSTATE_lock));
    must_succeed(pthread_mutex_unlock(&wyn__prng_mutex));
}

Zelk_prng_t* thread_generator() {
    return wyn__prng_ok ? static_cast<Zelk_prng_t*>(pthread_getspecific(wyn__prng_key)) : nullptr;
}

Status give_thread_a_generator() {
    constexpr const char* routine = "wyn__init_prng_state";
    if (const int error = create_generator_key())
        return error == ENOMEM ? no_memory(routine, sizeof wyn__prng_key)
                               : fail(SEC_S_INTERNAL_ERR, Message::no_thread_key);
    if (thread_generator()) return SEC_S_SUCCESS;

    auto generator = allocate<Zelk_prng_t>();
    if (!generator) return no_memory(routine, sizeof(Zelk_prng_t));
    if (const int error = pthread_setspecific(wyn__prng_key, generator.get()))
        return error == ENOMEM ? fail(SEC_S_MEMORY_ERR, Message::no_memory_for_thread_value)
                               : fail(SEC_S_INTERNAL_ERR, Message::thread_value_refused);
    generator->trngMix = thread_mix_interval;
    Zelk_seedPrng(generator.release(), nullptr, thread_seed_size);
    return SEC_S_SUCCESS;
}

// The process-wide generator's calls have no records with data: they write the plain ones at every level.
template <class Body>
void traced_at_any_level(const TraceIds& ids, Body body) {
    register_trace_once();
    if (current_level(api_level()) != 0) tr_record_id_1(trace_component, ids.entry);
    body();
    if (current_level(api_level()) != 0) tr_record_id_1(trace_component, ids.exit);
}

}  // namespace

constinit ForkHandlers qz::wyn::prng_fork_handlers{
    .prepare = take_generator_locks, .parent = give_generator_locks_back, .child = give_generator_locks_back};

int qz::wyn::create_generator_key() {
    const ForkHeldLock<prng_fork_handlers> held{wyn__prng_mutex};
    if (wyn__prng_ok) return 0;
    const int error = pthread_key_create(&wyn__prng_key, wyn__prng_cleanup);
    wyn__prng_ok = error == 0;
    return error;
}

extern "C" qz_int32_t wyn__init_prng_state() {
    register_trace_once();
    const tr_detail_level_t level = current_level(api_level());
    if (level == trace_ids_only || level == trace_with_data)
        tr_record_id_1(trace_component, trace_ids::init_prng_state.entry);
    const Status status = give_thread_a_generator();
    trace_exit(trace_ids::init_prng_state, status);
    return status;
}

extern "C" unsigned char wyn__random_byte() {
    unsigned char byte = 0;
    if (Zelk_prng_t* generator = thread_generator()) Zelk_prng(generator, &byte, sizeof byte);
    return byte;
}

extern "C" void wyn__prng_cleanup(void* data) {
    if (!data) return;
    wipe(data, sizeof(Zelk_prng_t));
    free(data);
    if (wyn__prng_ok) pthread_setspecific(wyn__prng_key, nullptr);
}

extern "C" void sec_wyn_seed_prng() {
    traced_at_any_level(trace_ids::seed_prng, [] {
        const ForkHeldLock<prng_fork_handlers> held{WYN_PRNGSTATE_lock};
        Zelk_seedPrng(&WYN_PRNGSTATE, nullptr, reseed_size);
    });
}

extern "C" void sec__wyn_prandom_generator(char* s, int len) {
    traced_at_any_level(trace_ids::prandom_generator, [&] {
        if (len <= 0) return;
        const ForkHeldLock<prng_fork_handlers> held{WYN_PRNGSTATE_lock};
        Zelk_prng(&WYN_PRNGSTATE, s, len);
    });
}

extern "C" qz_int32_t _sec_generate_trn(qz_int32_t size, unsigned char* out) {
    constexpr const char* call = "sec_generate_trn";
    set_up_once();
    ob_set_no_error_1();
    if (size < 1) return bad_argument(call, 1, size);
    if (!out) return bad_argument(call, 2, out);
    memset(out, 0, size);
    TrueRandom{}(out, size);
    return SEC_S_SUCCESS;
}
