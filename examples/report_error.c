/* Reports an error where it happens, and renders it where it is shown.
 *
 *     cc report_error.c -o report_error -lqz_ob
 */
#include <qz_ob.h>
#include <stdio.h>
#include <stdlib.h>

enum { DISK_FULL = 28 };                    /* this program's error id */
enum { MESSAGE_SET = 1, MESSAGE_FULL = 7 }; /* the text's place in the catalog */

/* The inserts are copied. The built-in text serves where NLSPATH leads to no catalog. */
static qz_int32_t check_disk(const char* name, int percent_used) {
    if (percent_used < 95) return ob_set_no_error_1();
    return ob_set_error_1(DISK_FULL, NULL, "example.cat", MESSAGE_SET, MESSAGE_FULL,
                          "Disk %1$s is %2$d percent full.\n", name, percent_used);
}

static void show_thread_error(void) {
    ob_error_t* error;
    char* message;

    ob_get_error_1(&error);
    ob_get_errmsg_1(error, &message);
    printf("error %d: %s", error->ob_error_id, message);
    ob_rel_errmsg_1(message);
    ob_rel_error_1(error);
}

int main(void) {
    qz_uint64_t node;
    ob_cluster_info_t cluster;

    if (check_disk("/data", 98) != 0) show_thread_error();

    /* The libraries report their own failures in the same way. */
    if (ob_get_node_id_1(&node) != 0 || ob_get_cluster_info_1(&cluster) != 0) {
        show_thread_error();
        return EXIT_FAILURE;
    }
    printf("no error from node %016llx of cluster %s\n", (unsigned long long)node, cluster.ob_cluster_name);
    return EXIT_SUCCESS;
}
