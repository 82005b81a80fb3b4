/* Condition expressions over a program's own variables, such as
 *     Speed > 100 && Name =~ 'eth.*' || State IN {1, 5..9}
 * compiled once and then evaluated, probed, compared or rendered. Link with -lqz_ob.
 *
 * Operators, from the tightest binding to the loosest. The binary *, /, + and - group to the left, all others to the
 * right; % and .. need parentheses next to * and /.
 *     a[i]  s.f                   an array's element, a field of structured data
 *     !  NOT  -  ~
 *     *  /  %  ..                 low..high is a range of integers
 *     +  -
 *     <<  >>
 *     <  <=  >  >=  |<  ><  &<    contains any (also IN), contains none (also NOT IN), contains all
 *     ==  =  !=  <>  =~  ?=  !~   =~ searches for a POSIX extended regular expression; "*" alone matches everything
 *     =?  !?                      as tight as ==; also LIKE and NOT LIKE, with the wildcards % and _ and the escape #
 *     &, then ^, then |
 *     &&  AND, then ||  OR        the right side is skipped only when a QZ_UINT32, such as a truth value, decides
 *     ,                           a list, usually in braces; a list of numbers is sorted and joined into ranges
 * Keywords are all upper or all lower case, and only the blank is white space.
 *
 * Numbers are written as in C, but an exponent needs a fraction before it. They meet in a common type as in C too;
 * integers wrap, a remainder by zero is 0, and a shift by a negative or too large count shifts every bit out.
 * Strings stand in single or double quotes. One that faces a binary is read as '0x0102 0xff', and one that faces a
 * resource handle as six hexadecimal numbers: nqa_header, nqa_location and id1 to id4.
 * The names __NodeID (QZ_UINT64) and __ActivePeerDomain (a string, empty without a cluster) are built in.
 * An absent string, binary, handle, array or structured datum counts as an empty or all-zero one, and lists omit it.
 *
 * Evaluating and probing write into a compiled expression, so each needs it to itself; the other calls only read it. */
#ifndef QZ_OB_EXPR_H
#define QZ_OB_EXPR_H

#include <stddef.h>

#include "qz.h"
#include "qz_pmsg.h"

#ifdef __cplusplus
extern "C" {
#endif

/* Options. Those that announce a further argument take it at the end of the call, in this order. */
#define OB_EXPR_MEM_FUNCS 0x1U           /* a const ob_mem_funcs_t* follows, to replace malloc, free and realloc */
#define OB_EXPR_AT_IN_NAMES 0x2U         /* a name may contain "@" after its first character */
#define OB_EXPR_DOLLAR_NAMES 0x4U        /* a name may begin with "$" */
#define OB_EXPR_POINTER_FORM 0x8U        /* records are those of qz.h, not the packed ones of qz_pmsg.h */
#define OB_EXPR_BASE_ADDRESS 0x10U       /* a void* follows, from which the pointers in the value array are offsets */
#define OB_EXPR_OVERRIDES 0x20U          /* a const ob_variable_override_t* follows */
#define OB_EXPR_PRINT_RESULT 0x80000000U /* print the value of the whole expression on standard output */

/* Results, beside 0 for success. */
enum {
    OB_EXPR_BAD_LIKE_TEXT = -1, /* LIKE met a malformed escape or multi-byte character */
    OB_EXPR_UNKNOWN_NAME = 2,
    OB_EXPR_NO_MEMORY = 3, /* also: the compiled expression would pass 65,535 bytes */
    OB_EXPR_SYNTAX_ERROR = 4,
    OB_EXPR_DIVISION_BY_ZERO = 5,
    OB_EXPR_BAD_SD_INDEX = 6, /* the constant index of an array of structured data is too large, or missing */
    OB_EXPR_BAD_INDEX = 7,
    OB_EXPR_BAD_FIELD = 8,
    OB_EXPR_BAD_OPTION = 9,
    OB_EXPR_BAD_MEM_FUNCS = 10, /* the allocator or one of its functions is NULL */
    OB_EXPR_NO_EXPRESSION = 11,
    OB_EXPR_TOO_FEW_VALUES = 12,
    OB_EXPR_BAD_RANGE = 13,  /* the low bound exceeds the high one */
    OB_EXPR_WRONG_FORM = 14, /* OB_EXPR_POINTER_FORM differs from the compilation's */
    OB_EXPR_MIXED_TERM = 15, /* a constant's term has variables both with and without translation */
    OB_EXPR_BAD_OPERAND_TYPE = 22
};

typedef struct ob_mem_funcs {
    void* (*p_malloc)(size_t size);
    void (*p_free)(void* block);
    void* (*p_realloc)(void* block, size_t size); /* must accept NULL */
} ob_mem_funcs_t;

/* The parent_id of a name that is not a field. */
#define OB_EXPR_NO_PARENT 0xFFFFFFFFU

extern const qz_int64_t ob_int64_max;
extern const qz_int64_t ob_int64_min;
extern const qz_uint64_t ob_uint64_max;

/* ----------------------------------------------------------------------------------------------------------------
 * Compiling
 * ---------------------------------------------------------------------------------------------------------------- */

/* A longer name, or a variable with a higher identifier, counts as unknown. */
enum { OB_EXPR_MAX_NAME_LENGTH = 255, OB_EXPR_MAX_VARIABLE_ID = 32766 };

typedef struct ob_validate_data {
    qz_data_type_t type;
    qz_uint32_t id; /* a variable's index in the value array, or a field's in its structured data */
} ob_validate_data_t;

/* Declares a variable, or a field of the variable parent_id. Returns 0 with *data filled when it knows the name. */
typedef qz_int32_t (*ob_validate_callback)(void* caller_token, const qz_char_t* name, qz_uint32_t length,
                                           qz_uint32_t parent_id, ob_validate_data_t* data);

/* Compiles a text whose result is a number; a NULL text is taken as an empty one, which is a syntax error. Release
 * the expression with ob_free_expr_1; with a NULL p_comp_expr the text is only checked. A NULL validate_cb knows no
 * name, so that any name but the built-in ones is OB_EXPR_UNKNOWN_NAME. Options: OB_EXPR_MEM_FUNCS,
 * OB_EXPR_AT_IN_NAMES, OB_EXPR_DOLLAR_NAMES, OB_EXPR_POINTER_FORM. Returns 0 and clears the thread's error, or stores
 * nothing and returns an error id that it also records: OB_EXPR_BAD_OPTION, OB_EXPR_BAD_MEM_FUNCS,
 * OB_EXPR_SYNTAX_ERROR, OB_EXPR_UNKNOWN_NAME, OB_EXPR_BAD_OPERAND_TYPE, OB_EXPR_BAD_RANGE or OB_EXPR_NO_MEMORY. */
qz_int32_t ob_comp_expr_1(const qz_char_t* p_string, qz_uint32_t options, ob_validate_callback validate_cb,
                          void* caller_token, void** p_comp_expr, ...);

/* Releases an expression, or NULL, with the allocator that made it. Ignores every option but OB_EXPR_MEM_FUNCS.
 * Returns 0 and leaves the thread's error alone, or records and returns OB_EXPR_BAD_MEM_FUNCS. */
qz_int32_t ob_free_expr_1(void* p_comp_expr, qz_uint32_t options, ...);

/* The calls below record no error, and store nothing when they fail. */

/* Stores how many operators, variable references and constants the text had, 65,535 at most. Any of the three may be
 * NULL. Returns 0 or OB_EXPR_NO_EXPRESSION. */
qz_int32_t ob_get_expr_props_1(const void* p_comp_expr, qz_uint32_t* p_num_ops, qz_uint32_t* p_num_var_refs,
                               qz_uint32_t* p_num_consts);

/* ----------------------------------------------------------------------------------------------------------------
 * Evaluating
 * ---------------------------------------------------------------------------------------------------------------- */

/* An override map has one of these for each variable identifier. */
typedef struct ob_variable_override {
    qz_int32_t mapped_id; /* the entry of the value array to use, which is not checked; or negative for p_value */
    void* p_value;        /* the number, or the record itself; no base address is added */
} ob_variable_override_t;

/* Stores 1 when the condition holds for the `number` values, indexed by variable identifier, and 0 when it does not.
 * The values are trusted to have their declared types, and packed offsets to stay within their blocks.
 * Options: OB_EXPR_MEM_FUNCS (for lists with variable members), OB_EXPR_POINTER_FORM, OB_EXPR_BASE_ADDRESS,
 * OB_EXPR_OVERRIDES, OB_EXPR_PRINT_RESULT.
 * Returns 0; or OB_EXPR_BAD_OPTION, OB_EXPR_BAD_MEM_FUNCS, OB_EXPR_NO_EXPRESSION, OB_EXPR_TOO_FEW_VALUES or
 * OB_EXPR_WRONG_FORM; or what ended the evaluation: OB_EXPR_DIVISION_BY_ZERO, OB_EXPR_BAD_SD_INDEX, OB_EXPR_BAD_INDEX,
 * OB_EXPR_BAD_FIELD, OB_EXPR_BAD_RANGE, OB_EXPR_BAD_LIKE_TEXT, OB_EXPR_NO_MEMORY or an error id of ob_get_node_id_1.
 * A built-in name is read once and kept; that reading records or clears the thread's error. */
qz_int32_t ob_exec_expr_1(void* p_comp_expr, qz_uint32_t options, const qz_value_t* values, qz_uint32_t number,
                          qz_uint32_t* p_value, ...);

/* Has "__ActivePeerDomain" read again as soon as no evaluation is using it. Other names and NULL do nothing.
 * Returns 0. */
qz_int32_t ob_flush_cached_constant_1(const qz_char_t* p_sys_constant);

/* ----------------------------------------------------------------------------------------------------------------
 * Probing
 * ---------------------------------------------------------------------------------------------------------------- */

typedef enum ob_list_type QZ_ANY_32_BITS {
    INCLUSION_LIST, /* only a listed value can satisfy the condition */
    EXCLUSION_LIST  /* no listed value can */
} ob_list_type_t;

/* Numbers come as ascending pairs of an inclusive low and high bound; other values singly, perhaps repeated. */
typedef struct ob_probe_result {
    ob_list_type_t list_type;
    qz_data_type_t data_type; /* an array type; for numbers, of the type in which the variable is compared */
    union {
        qz_pmsg_array_t pmsg;
        qz_array_t api; /* with OB_EXPR_POINTER_FORM */
    } array;
} ob_probe_result_t;

/* Finds, without evaluating, which values of one variable can make the condition true; the list holds values of the
 * field or element that the condition selects, and element values for a whole array. A list or range that is to contain
 * all of a whole array, as in "{1, 3} &< a", does not restrict it, since the empty array satisfies that. Stores NULL
 * when nothing can be concluded, or else one allocation to release with the allocator's p_free.
 * For a floating variable the promise of the list type is only approximate: "> v" begins at v + 0.001, "< v" ends at
 * v - 0.0001, whole numbers count as neighbours as integers do, and ranges end at the finite limits.
 * Options: OB_EXPR_MEM_FUNCS, OB_EXPR_POINTER_FORM. Returns 0, OB_EXPR_BAD_OPTION, OB_EXPR_BAD_MEM_FUNCS,
 * OB_EXPR_NO_EXPRESSION, OB_EXPR_WRONG_FORM or OB_EXPR_NO_MEMORY. */
qz_int32_t ob_probe_expr_1(void* p_comp_expr, qz_uint32_t options, qz_uint32_t variable_id,
                           ob_probe_result_t** p_result, ...);

/* ----------------------------------------------------------------------------------------------------------------
 * Comparing and rendering
 * ---------------------------------------------------------------------------------------------------------------- */

/* Stores 1 when two expressions differ at most in the values of constants and in the order of the operands of
 * commutative operators, else 0. There are no options. Returns 0, OB_EXPR_BAD_OPTION or OB_EXPR_NO_EXPRESSION. */
qz_int32_t ob_same_expr_1(const void* p_comp_expr1, const void* p_comp_expr2, qz_uint32_t options,
                          qz_uint32_t* p_result, ...);

/* Names a variable, or a field of the variable parent_id. The name is copied; NULL writes nothing. */
typedef const qz_char_t* (*map_id_to_name_cb)(void* token, qz_uint32_t id, qz_uint32_t parent_id, qz_data_type_t type);

/* Is offered a constant, with those of ids_to_translate that occur in its term. Returns non-zero when it has stored a
 * replacement, in the expression's representation; the replacement of a list of numbers is read as pairs of bounds. */
typedef int (*trans_literal_value_cb)(void* token, qz_uint32_t* ids, qz_uint32_t count, qz_data_type_t type,
                                      qz_value_t* value, qz_data_type_t* trans_type, qz_value_t* trans_value);

/* Is handed back each replacement, once. */
typedef void (*free_literal_value_cb)(void* token, qz_data_type_t trans_type, qz_value_t* trans_value);

/* Renders an expression as a text with no blanks but those inside quoted constants. Release it with the allocator's
 * p_free. A system constant is written by its name, any other variable or field by the name that map_id_func gives it,
 * or by none: without names, "i == 5 && __NodeID" gives "==5&&__NodeID", a text for display that does not compile back
 * into the expression. The text compiles again and means the same when every name is the one by which it was compiled
 * and no constant is translated. A constant that shares its term (a comparison, an operand of a logical operator or an
 * index) with one of the number_of_ids variables is offered for translation. A NULL callback does nothing: map_id_func
 * names no variable, as when it returns NULL, trans_value_func translates no constant, and free_value_func is handed
 * nothing back. Options: OB_EXPR_MEM_FUNCS, OB_EXPR_POINTER_FORM; the other options of ob_exec_expr_1 are ignored.
 * Returns 0, OB_EXPR_BAD_OPTION, OB_EXPR_BAD_MEM_FUNCS, OB_EXPR_NO_MEMORY, OB_EXPR_NO_EXPRESSION, OB_EXPR_WRONG_FORM or
 * OB_EXPR_MIXED_TERM. */
qz_int32_t ob_expand_expr_1(const void* p_comp_expr, qz_uint32_t options, qz_char_t** p_select_string,
                            const qz_uint32_t* ids_to_translate, qz_uint32_t number_of_ids, void* token,
                            map_id_to_name_cb map_id_func, trans_literal_value_cb trans_value_func,
                            free_literal_value_cb free_value_func, ...);

#ifdef __cplusplus
}
#endif

#endif
