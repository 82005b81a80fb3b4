// What the library adds to a plug-in's signature, and how an edit grows with an access control list.

#include <pthread.h>

#include <memory>
#include <stdexcept>
#include <thread>

#include "bench/compare.h"
#include "security/common/buffer.h"
#include "tests/cluster_security/scripted/script.h"

namespace qz::bench {
namespace {

using namespace qz::test;

// Both sides sign these same 64 zero bytes, so the ratio between them comes from the path taken
// and not from the data.
char message[64];
const iovec piece{message, sizeof message};
// Set by accept_client on a thread that is joined before a benchmark starts, and only read from
// then on, so they need no lock.
void* plugin;
sec_token_t context;

// Throws inside a timed loop too, so a failing call ends the program instead of being timed as a
// fast one.
void check(qz_int32_t rc) {
    if (rc != 0) throw std::runtime_error{"a call failed with " + std::to_string(rc)};
}

void accept_client() {
    plugin = install_plugin(1);
    write_file(config_path, config_of({1}));
    const std::string bytes = from_hex("82 02 00000001 01 00");
    sec_buffer_s block = buffer_over(bytes), reply;
    sec_status_s st;
    sec_token_t service;
    check(sec_start(&st, 0, &service));
    check(sec_receive_sec_context(&st, service, &block, &context, &reply));
    sec_release_buffer(&reply);
}

void sign_through_context(benchmark::State& state) {
    for (auto _ : state) {
        sec_status_s st;
        sec_buffer_s signature;
        // The signature comes back in memory that the caller frees, so the allocation and the
        // release are both part of the time.
        check(sec_sign_data_v(&st, context, 1, &piece, &signature));
        free(signature.value);
    }
}

// The yardstick repeats by hand the steps its row names. The lock belongs to this run alone and is
// never contended, so only its bare cost counts.
void sign_directly(benchmark::State& state) {
    pthread_rwlock_t lock = PTHREAD_RWLOCK_INITIALIZER;
    for (auto _ : state) {
        qz_uint32_t minor;
        sec_buffer_s signature;
        pthread_rwlock_rdlock(&lock);
        reinterpret_cast<decltype(&mpm_sign_data_v)>(dlsym(plugin, "mpm_sign_data_v"))(&minor, nullptr, 1, &piece,
                                                                                       &signature);
        pthread_rwlock_unlock(&lock);
        // memcpy returns its destination, so copy is the new block. Handing it to DoNotOptimize
        // keeps the compiler from dropping a copy that nobody reads.
        void* copy = memcpy(malloc(signature.length), signature.value, signature.length);
        benchmark::DoNotOptimize(copy);
        free(copy);
        free(signature.value);
    }
}

sec_acle_t entry_number(int number) {
    sec_acle_t entry;
    // Adding 100000 gives each name the same length, from user100000 to user109999 in the longest
    // list, so comparing names costs the same in both lists.
    check(sec_create_acle(1, 0, SEC_ACLE_USER, ("user" + std::to_string(100000 + number)).c_str(), &entry));
    return entry;
}

// The list is filled once, when the body is made, and stays out of the time. The shared pointer
// lets copies of the body use that one list.
Body edits(int entries, int times) {
    auto acl = std::make_shared<sec_buffer_s>();
    for (int i = 0; i < entries; ++i) check(sec_add_acle_to_acl(entry_number(i), 1, acl.get()));
    return [=, middle = entry_number(entries / 2)](benchmark::State& state) {
        for (auto _ : state) {
            for (int i = 0; i < times; ++i) check(sec_add_acle_to_acl(middle, 0, acl.get()));
        }
    };
}

}  // namespace

void add_comparisons() {
    // Locks are cheaper until a process has had a second thread, and the library's users have many.
    std::thread{accept_client}.join();
    compare({"sign 64 bytes through a context", "the plug-in's routine, dlsym, a read lock and a copy",
             sign_through_context, sign_directly, 2});
    // If an edit costs time in proportion to the list, 1 x 10,000 entries equal 100 x 100 and the
    // ratio is 1. No limit is given, so the row is only reported.
    compare({"one edit of an access control list of 10,000", "100 edits of one of 100 (1 is linear)", edits(10000, 1),
             edits(100, 100)});
}

}  // namespace qz::bench
