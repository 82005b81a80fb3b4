/*
 * Prepares a scratch node once, then hands each of the fuzzer's inputs to one_input.
 */
#include "fuzz/fuzz.h"
#include "tests/support/scratch.h"

extern "C" int LLVMFuzzerInitialize(int*, char*** argv) {
    qz::test::enter_scratch_node(*argv);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    qz::fuzz::one_input({data, size});
    return 0;
}
