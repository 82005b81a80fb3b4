/* The packed form of the value model: a record and all it refers to in one block that can be copied or sent as it is.
 * Integers are in the host's byte order. A string takes its characters and a NUL, a binary its length word and its
 * data, each padded to a multiple of 4 bytes; a resource handle is the 20 bytes of qz_resource_handle_t.
 * A last member repeats as often as its count or length says: never size a record by sizeof. */
#ifndef QZ_PMSG_H
#define QZ_PMSG_H

#include "qz.h"

#ifdef __cplusplus
extern "C" {
#endif

typedef qz_uint32_t qz_pmsg_len_t;
typedef qz_uint32_t qz_pmsg_off_t;
typedef qz_uint32_t qz_pmsg_cnt_t;
typedef qz_uint32_t qz_pmsg_enum_t;

/* Stands in place of a pointer. */
typedef struct qz_pmsg_value_anchor {
    qz_pmsg_off_t offset; /* from the start of the array or structured data that holds the anchor; 0 for no value */
    qz_pmsg_len_t length; /* the producer's own: these libraries take a size from the object itself */
} qz_pmsg_value_anchor_t;

typedef union qz_pmsg_value {
    qz_int32_t val_int32;
    qz_uint32_t val_uint32;
    qz_int64_t val_int64;
    qz_uint64_t val_uint64;
    qz_float32_t val_float32;
    qz_float64_t val_float64;
    qz_pmsg_value_anchor_t val_anchor;
} qz_pmsg_value_t;

/* What the elements refer to follows them in the block. */
typedef struct qz_pmsg_array {
    qz_pmsg_cnt_t element_count;
    qz_uint32_t spare;
    qz_pmsg_value_t elements[1];
} qz_pmsg_array_t;

typedef struct qz_pmsg_sd_elem {
    qz_pmsg_enum_t data_type; /* a qz_data_type_t */
    qz_uint32_t spare;
    qz_pmsg_value_t value;
} qz_pmsg_sd_elem_t;

typedef struct qz_pmsg_sd {
    qz_pmsg_cnt_t element_count;
    qz_uint32_t spare;
    qz_pmsg_sd_elem_t elements[1];
} qz_pmsg_sd_t;

typedef struct qz_pmsg_binary {
    qz_pmsg_len_t length;
    qz_char_t data[1];
    qz_char_t tilepad[3]; /* behind the data, up to the next multiple of 4 */
} qz_pmsg_binary_t;

typedef struct qz_pmsg_sbs_field {
    qz_int16_t field_length;
    qz_int8_t field_dtype; /* a qz_sbs_field_data_type_t */
    qz_int8_t field_sn;
    qz_char_t field_data[1];
    qz_char_t field_tilepad[3]; /* behind the data, up to the next multiple of 4 */
} qz_pmsg_sbs_field_t;

typedef struct qz_pmsg_sbs {
    qz_int32_t length;
    qz_pmsg_sbs_field_t field1;
} qz_pmsg_sbs_t;

/* The two records below are for programs that exchange packed messages; these libraries use neither. */

typedef struct qz_pmsg_header {
    qz_pmsg_len_t qz_pmsg_length;
    qz_uint8_t qz_pmsg_version;
    qz_uint8_t qz_pmsg_arch_props;
    qz_uint8_t qz_pmsg_proto_type;
    qz_uint8_t qz_pmsg_spare;
} qz_pmsg_header_t;

typedef struct qz_pmsg_locale_info {
    qz_pmsg_len_t locale_info_length;
    qz_uint8_t locale_info_version;
    qz_uint8_t spare[3];
    qz_pmsg_off_t lc_collate;
    qz_pmsg_off_t lc_ctype;
    qz_pmsg_off_t lc_messages;
    qz_pmsg_off_t lc_monetary;
    qz_pmsg_off_t lc_numeric;
    qz_pmsg_off_t lc_time;
    qz_pmsg_off_t nl_radixchar;
} qz_pmsg_locale_info_t;

#ifdef __cplusplus
}
#endif

#endif
