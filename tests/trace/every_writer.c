/* Configured by the environment alone: calls every record writer once and prints its process id. */
#include <qz_tr.h>
#include <stdio.h>
#include <unistd.h>

/* Registration sets this through the pointer it is given, from the levels in the environment. It
   is static, as the library may write to it as long as the component is registered. */
static tr_detail_level_t level;
static const tr_category_description_t category = {0, "All", 1, 0};

typedef qz_int32_t list_writer(const qz_char_t*, qz_uint32_t, qz_uint32_t, va_list);

static qz_int32_t through_list(list_writer* writer, qz_uint32_t id, qz_uint32_t count, ...) {
    va_list args;
    va_start(args, count);
    const qz_int32_t result = writer("EVRY", id, count, args);
    va_end(args);
    return result;
}

/* Id 0 selects the printf form, which takes no id. */
static qz_int32_t format_through_list(qz_uint32_t id, const char* format, ...) {
    va_list args;
    va_start(args, format);
    const qz_int32_t result =
        id ? tr_record_vfmt_string_1("EVRY", id, format, args) : tr_record_vprintf_1("EVRY", format, args);
    va_end(args);
    return result;
}

/* The ids number the calls: 4, 7 and 8 are missing because those writers take none. Any nonzero
   result sticks in failed and makes the exit status 1, while 2 means that the environment switched
   no level on. */
int main(void) {
    /* Eight different bytes, so a swapped or cut-off half would show. */
    const qz_uint64_t wide = 0x0102030405060708;
    qz_int32_t failed = tr_register_component_1("EVRY", &level, &category, 1);
    if (level == 0) return 2;

    failed |= tr_record_id_1("AB", 1);
    failed |= tr_record_strings_1("EVRYTHING", 2, 2, "ab", "c");
    failed |= through_list(tr_record_strings_v_1, 3, 1, "listed");
    failed |= tr_record_string_1("EVRY", "one");
    failed |= tr_record_fmt_string_1("EVRY", 5, "%s=%d", "x", 42);
    failed |= format_through_list(6, "%03d", 7);
    failed |= tr_record_printf_1("EVRY", "%c!", 'p');
    failed |= format_through_list(0, "%s", "");
    /* Blocks are pairs of pointer and length. The lengths 1, 4, 0 and 5 here and in the next call
       try the padding: read_blocks steps over 4, 4, 0 and 8 bytes of content. */
    failed |= tr_record_data_1("EVRY", 9, 2, "a", 1, "wxyz", 4);
    failed |= through_list(tr_record_data_v_1, 10, 2, "", 0, "12345", 5);
    failed |= tr_record_data_1("EVRY", 11, 0);
    failed |= tr_record_values_32_1("EVRY", 12, 3, 1, 2, 3);
    failed |= through_list(tr_record_values_32_v_1, 13, 0);
    failed |= tr_record_values_64_1("EVRY", 14, 2, wide, wide + 1);
    failed |= through_list(tr_record_values_64_v_1, 15, 1, wide);
    failed |= tr_record_int32_1("EVRY", 16, -1);
    failed |= tr_record_int32_2_1("EVRY", 17, -2, 3);
    failed |= tr_record_uint32_1("EVRY", 18, 0x80000000);
    failed |= tr_record_uint32_2_1("EVRY", 19, 4, 5);
    failed |= tr_record_int64_1("EVRY", 20, -1);
    failed |= tr_record_int64_2_1("EVRY", 21, -2, 6);
    failed |= tr_record_uint64_1("EVRY", 22, wide);
    failed |= tr_record_uint64_2_1("EVRY", 23, 7, wide);
    /* Gives the thread a current error before the error writer is called. The cast makes the
       argument match %lld whatever type qz_uint64_t is. */
    ob_set_error_1(77, "ffdc", "x.cat", 3, 9, "%s %lld", "arg", (long long)wide);
    failed |= tr_record_error_1("EVRY", 24, "func", 123, "file.c", NULL);

    printf("%d", (int)getpid());
    return failed != 0;
}
