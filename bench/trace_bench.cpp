// A record against the least that any such trace must do: lock, read the clock, copy into a shared mapping.

#include <fcntl.h>
#include <pthread.h>
#include <sys/mman.h>

#include <cstring>
#include <stdexcept>
#include <thread>

#include "bench/compare.h"
#include "common/file.h"
#include "qz_tr.h"

namespace qz::bench {
namespace {

constexpr size_t id_record_size = 40;
// Each block takes 4 bytes besides its data, so blocks of 4, 8 and 32 bytes make 40 + 8 + 12 + 36
// = 96.
constexpr size_t data_record_size = 40 + (4 + 4) + (4 + 8) + (4 + 32);
constexpr double target = 1.5;

// One ring for all threads and rows; the mutex guards next and the bytes written at it.
struct BareRing {
    pthread_mutex_t mutex = PTHREAD_MUTEX_INITIALIZER;
    char* map = nullptr;
    size_t next = 0;
} bare;

void map_bare_ring() {
    const File file{open("/var/tmp/bare", O_RDWR | O_CREAT, 0600)};
    // The file must have its full size before it is written through the mapping, as touching a
    // page past its end raises SIGBUS. The mapping stays valid without the descriptor.
    if (ftruncate(file.fd(), TR_DEFAULT_FILE_SIZE) != 0) throw std::runtime_error{"no file for the yardstick"};
    bare.map = static_cast<char*>(mmap(nullptr, TR_DEFAULT_FILE_SIZE, PROT_WRITE, MAP_SHARED, file.fd(), 0));
}

void start_tracing() {
    // Static, so the address given to the library stays valid after this function returns.
    static tr_detail_level_t level;
    const tr_category_description_t category{0, "All", 1, 1};
    if (tr_set_filename_1("/var/tmp/trace") != 0 || tr_register_component_1("BNCH", &level, &category, 1) != 0) {
        throw std::runtime_error{"tracing did not start"};
    }
}

template <size_t Size>
void bare_records(benchmark::State& state) {
    char record[Size] = {};
    for (auto _ : state) {
        // Makes the compiler assume that the record may have changed, so it has to copy it each
        // time.
        benchmark::DoNotOptimize(record);
        // Taken before the clock is read, so records lie in the ring in the order of their times.
        const Lock held{bare.mutex};
        qz_uint64_t now;
        ob_get_ctr_1(&now);
        // A record is never split: if it would pass the end, it goes to the start and up to Size -
        // 1 bytes stay unused.
        if (bare.next + Size > TR_DEFAULT_FILE_SIZE) bare.next = 0;
        memcpy(bare.map + bare.next, record, Size);
        bare.next += Size;
    }
}

void id_records(benchmark::State& state) {
    for (auto _ : state) tr_record_id_1("BNCH", 1);
}

void data_records(benchmark::State& state) {
    const int32_t number = 1;
    const void* const pointer = &state;
    const char name[32] = "node-17.cluster.example";
    // Three pairs of length and address follow the count. The second records the pointer's own 8
    // bytes, the third all 32 bytes of name with its zero padding.
    for (auto _ : state) tr_record_data_1("BNCH", 2, 3, &number, 4, &pointer, 8, name, 32);
}

}  // namespace

void add_comparisons() {
    // The system library's mutexes are cheaper until a process has had a second thread; all rows get the same ones.
    std::thread{map_bare_ring}.join();
    start_tracing();
    // With 8 threads both sides run the same bodies at once, and the yardstick's threads contend
    // for its single mutex.
    for (const int threads : {1, 8}) {
        const std::string on = threads == 1 ? ", 1 thread" : ", 8 threads";
        const char* const against = "mutex, clock read and memcpy";
        compare({"trace id record" + on, against, id_records, bare_records<id_record_size>, target, threads});
        compare({"trace data record of 3 blocks" + on, against, data_records, bare_records<data_record_size>, target,
                 threads});
    }
}

}  // namespace qz::bench
