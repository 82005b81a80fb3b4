// Starts tracing over an existing file that the input has damaged, then wraps it. Whatever it held, it must tile.

#include <string>

#include "fuzz/fuzz.h"
#include "qz_tr.h"
#include "tests/support/trace_reader.h"

namespace qz::fuzz {
namespace {

constexpr char path[] = "/var/tmp/trace";
constexpr size_t file_size = 4096;

void start() {
    static tr_detail_level_t level;
    const tr_category_description_t category{0, "All", 1, 1};
    require(tr_set_size_1(file_size) == 0 && tr_set_filename_1(path) == 0);
    require(tr_register_component_1("FUZZ", &level, &category, 1) == 0);
}

std::string own_file() {
    start();
    tr_term();
    return test::read_file(path);
}

// The input is the offset of the oldest record, then patches: a 16-bit offset and a 32-bit word each.
std::string patched(std::string file, Bytes input) {
    ByteReader in{input};
    store(&file[test::trace_header::oldest], uint32_t{in.be16()});
    while (in.remaining() > 0) {
        const size_t offset = in.be16() % (file_size - sizeof(uint32_t) + 1);
        store(&file[offset], in.be32());
    }
    // A reader's words would only make the writer sleep.
    store(&file[test::trace_header::held_record], uint32_t{1});
    store(&file[test::trace_header::tail_request], uint32_t{0});
    return file;
}

}  // namespace

void one_input(Bytes input) {
    static const std::string intact = own_file();
    test::write_file(path, patched(intact, input));
    start();
    require(test::walk_trace(test::read_file(path)).back().type == test::TraceRecord::start);
    for (uint32_t id = 0; id < 20; ++id) require(tr_record_data_1("FUZZ", id, 1, intact.data(), int(id * 47)) == 0);
    tr_term();
    require(test::read_trace(path).ids().back() == 19);
}

}  // namespace qz::fuzz
