/* Compiles a condition, evaluates it, and asks which values can satisfy it.
 *
 *     cc evaluate_condition.c -lqz_ob
 */

#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include <qz_ob_expr.h>

/* LOAD is both the variable's id and its index in values, so VARIABLE_COUNT comes out as the
   array's size. */
enum { LOAD, VARIABLE_COUNT };

static qz_int32_t declare(void* token, const char* name, qz_uint32_t length, qz_uint32_t parent,
                          ob_validate_data_t* data) {
    (void)token, (void)length, (void)parent;
    data->type = QZ_INT32;
    data->id = LOAD;
    /* Zero accepts the name: strcmp gives 0 for Load, and any other name is refused. */
    return strcmp(name, "Load") != 0;
}

int main(void) {
    const char* text = "Load IN 80..100 && Load != 90";
    void* condition;
    qz_value_t values[VARIABLE_COUNT];
    qz_uint32_t holds, i;
    ob_probe_result_t* list;

    if (ob_comp_expr_1(text, 0, declare, NULL, &condition) != 0) return EXIT_FAILURE;
    /* The member set here must match the type that declare reported. 95 lies within 80..100 and is
       not 90, so the condition holds. */
    values[LOAD].val_int32 = 95;
    if (ob_exec_expr_1(condition, 0, values, VARIABLE_COUNT, &holds) != 0) return EXIT_FAILURE;
    printf("%s is %s for 95\n", text, holds ? "true" : "false");

    if (ob_probe_expr_1(condition, 0, LOAD, &list) != 0 || !list) return EXIT_FAILURE;
    /* Bounds come in pairs, the lower at i and the upper at i + 1, hence the step of 2. */
    for (i = 0; i < list->array.pmsg.element_count; i += 2) {
        const qz_pmsg_value_t* bounds = list->array.pmsg.elements + i;
        printf("it can hold from %d to %d\n", bounds[0].val_int32, bounds[1].val_int32);
    }
    free(list);
    return ob_free_expr_1(condition, 0);
}
