/* Writes a few trace records and asks the file who wrote it.
 *
 *     cc write_trace.c -o write_trace -lqz_tr -lqz_ob
 *     ./write_trace FILE [LEVELS]        for example: ./write_trace /tmp/demo.trace 'DEMO:Jobs=8'
 */
#include <qz_tr.h>
#include <stdio.h>
#include <stdlib.h>

enum { CATEGORY_LIFE, CATEGORY_JOBS, CATEGORY_COUNT };
enum { TRACE_STARTED = 1, TRACE_JOB };

static const tr_category_description_t categories[CATEGORY_COUNT] = {
    /* id, name, default level, minimum level */
    {CATEGORY_LIFE, "Life", 1, 1},
    {CATEGORY_JOBS, "Jobs", 1, 0},
};

/* Static, because the library writes it until the process ends. */
static tr_detail_level_t levels[CATEGORY_COUNT];

static void check(qz_int32_t result) {
    ob_error_t* error;
    char* message;

    if (result == 0) return;
    ob_get_error_1(&error);
    ob_get_errmsg_1(error, &message);
    fputs(message, stderr);
    ob_rel_errmsg_1(message);
    ob_rel_error_1(error);
    exit(EXIT_FAILURE);
}

/* A trace point tests its level first, so it costs next to nothing while that is 0. */
static void work(void) {
    if (levels[CATEGORY_LIFE] > 0) tr_record_id_1("DEMO", TRACE_STARTED);
    for (int job = 1; job <= 3; ++job) {
        if (levels[CATEGORY_JOBS] > 0) tr_record_fmt_string_1("DEMO", TRACE_JOB, "job %d is done", job);
    }
}

int main(int argc, char** argv) {
    qz_uint32_t size;
    tr_query_handle_t query;
    char* program;

    if (argc < 2) {
        fprintf(stderr, "usage: %s FILE [LEVELS]\n", argv[0]);
        return EXIT_FAILURE;
    }
    check(tr_register_component_1("DEMO", levels, categories, CATEGORY_COUNT));
    check(tr_set_trace_levels_1(argc > 2 ? argv[2] : "DEMO:*"));
    check(tr_set_filename_1(argv[1]));
    printf("levels: Life %d, Jobs %d\n", levels[CATEGORY_LIFE], levels[CATEGORY_JOBS]);

    work();
    check(tr_get_size_1(&size));
    printf("traced into %s, a ring of %lu bytes\n", argv[1], (unsigned long)size);
    tr_term();

    check(tr_open_query_1(argv[1], &query));
    check(tr_query_prog_1(query, &program));
    printf("its header names the writer: %s\n", program);
    free(program);
    check(tr_close_query_1(query));
    return EXIT_SUCCESS;
}
