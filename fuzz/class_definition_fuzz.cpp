// The class-definition reader. The input is the file; a length word of 4 to 7 spares it a checksum.

#include "fuzz/fuzz.h"
#include "tests/support/errors.h"
#include "tests/support/scratch.h"

void qz::fuzz::one_input(Bytes input) {
    constexpr char path[] = "/var/tmp/class.cdef";
    constexpr qz_uint32_t untouched = UINT32_MAX;
    test::write_file(path, text_of(input));
    qz_uint32_t version = untouched, type = untouched;
    const qz_int32_t result = ob_get_cdef_info_1(path, &version, &type);
    require(result == test::current_error_id());
    if (result == 0) return require(type <= NQA_TYPE_CONCURRENT);
    require(result == OB_CDEF_INVALID || result == OB_CDEF_SEVERAL_CLASSES);
    require(version == untouched && type == untouched);
}
