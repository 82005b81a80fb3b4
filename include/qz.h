/* The scalar types and the value model. */
#ifndef QZ_H
#define QZ_H

#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

typedef int8_t qz_int8_t;
typedef int16_t qz_int16_t;
typedef int32_t qz_int32_t;
typedef int64_t qz_int64_t;
typedef uint8_t qz_uint8_t;
typedef uint16_t qz_uint16_t;
typedef uint32_t qz_uint32_t;
typedef uint64_t qz_uint64_t;
typedef float qz_float32_t;
typedef double qz_float64_t;
typedef char qz_char_t;

/* Lets an enumeration hold any 32 bits, in C++ as in C: codes come from outside and are checked on use. */
#ifdef __cplusplus
#define QZ_ANY_32_BITS : qz_uint32_t
#else
#define QZ_ANY_32_BITS
#endif

/* ----------------------------------------------------------------------------------------------------------------
 * Resource handles
 * ---------------------------------------------------------------------------------------------------------------- */

typedef qz_uint16_t qz_resource_class_id_t; /* a handle keeps 13 bits of it */

/* 128 bits, id1 the most significant. */
typedef struct qz_resource_id {
    qz_uint32_t id1;
    qz_uint32_t id2;
    qz_uint32_t id3;
    qz_uint32_t id4;
} qz_resource_id_t;

typedef struct qz_resource_handle {
    qz_uint32_t header; /* nqa_header in the upper half, nqa_location in the lower */
    qz_resource_id_t id;
} qz_resource_handle_t;

/* The same 20 bytes with the halves of the header apart. Their order depends on the host: initialise them by name. */
typedef struct nqa_resource_handle {
#if __BYTE_ORDER__ == __ORDER_BIG_ENDIAN__
    qz_uint16_t nqa_header;
    qz_uint16_t nqa_location;
#else
    qz_uint16_t nqa_location;
    qz_uint16_t nqa_header;
#endif
    qz_resource_id_t nqa_id;
} nqa_resource_handle_t;

/* The bits of nqa_header. */
enum {
    NQA_HEADER_FIXED = 0x4000,       /* a fixed resource of one node */
    NQA_HEADER_HAS_NODE_ID = 0x2000, /* id1 and id2 hold a node identifier */
    NQA_HEADER_CLASS_MASK = 0x1FFF
};

/* nqa_location is a node number, or this in a canonical handle and in one with a node identifier. */
enum { NQA_NO_LOCATION = 0xFFFF };

/* ----------------------------------------------------------------------------------------------------------------
 * Values
 * ---------------------------------------------------------------------------------------------------------------- */

typedef enum qz_data_type QZ_ANY_32_BITS {
    QZ_UNKNOWN,
    QZ_NONE,
    QZ_INT32,
    QZ_UINT32,
    QZ_INT64,
    QZ_UINT64,
    QZ_FLOAT32,
    QZ_FLOAT64,
    QZ_CHAR_PTR,
    QZ_BINARY_PTR,
    QZ_RSRC_HANDLE_PTR,
    QZ_SD_PTR,
    QZ_SBS_PTR,
    QZ_INT32_ARRAY,
    QZ_UINT32_ARRAY,
    QZ_INT64_ARRAY,
    QZ_UINT64_ARRAY,
    QZ_FLOAT32_ARRAY,
    QZ_FLOAT64_ARRAY,
    QZ_CHAR_PTR_ARRAY,
    QZ_BINARY_PTR_ARRAY,
    QZ_RSRC_HANDLE_PTR_ARRAY,
    QZ_SD_PTR_ARRAY
} qz_data_type_t;

/* The length of every table indexed by data type. */
#define QZ_DATA_TYPE_COUNT 23U

typedef qz_char_t* qz_char_ptr_t;
typedef struct qz_binary* qz_binary_ptr_t;
typedef qz_resource_handle_t* qz_resource_handle_ptr_t;
typedef struct qz_structured_data* qz_sd_ptr_t;
typedef struct qz_sbs* qz_sbs_ptr_t;
typedef struct qz_array* qz_array_ptr_t;

/* One value. Its data type, kept beside it, says which member holds it. A NULL pointer stands for no value. */
typedef union qz_value {
    qz_int32_t val_int32;
    qz_uint32_t val_uint32;
    qz_int64_t val_int64;
    qz_uint64_t val_uint64;
    qz_float32_t val_float32;
    qz_float64_t val_float64;
    qz_char_ptr_t ptr_char;
    qz_binary_ptr_t ptr_binary;
    qz_resource_handle_ptr_t ptr_rsrc_handle;
    qz_sd_ptr_t ptr_sd;
    qz_sbs_ptr_t ptr_sbs;
    qz_array_ptr_t ptr_array; /* for every array type */
} qz_value_t;

/* Each record below is one allocation whose last member repeats as often as its count or length says.
 * Size it by the offset of that member, never by sizeof. */

typedef struct qz_binary {
    qz_uint32_t length;
    qz_char_t data[1];
} qz_binary_t;

/* The elements' type is the base type of the array's data type. */
typedef struct qz_array {
    qz_uint32_t element_count;
    qz_uint32_t pad;
    qz_value_t elements[1];
} qz_array_t;

typedef struct qz_structured_data_element {
    qz_data_type_t data_type;
    qz_uint32_t pad;
    qz_value_t value;
} qz_structured_data_element_t;

typedef struct qz_structured_data {
    qz_uint32_t element_count;
    qz_uint32_t pad;
    qz_structured_data_element_t elements[1];
} qz_structured_data_t;

typedef enum qz_sbs_field_data_type { QZ_SF_INT32, QZ_SF_FLOAT32, QZ_SF_STRING, QZ_SF_BINARY } qz_sbs_field_data_type_t;

typedef struct qz_sbs_field {
    qz_int16_t field_length;
    qz_int8_t field_dtype; /* a qz_sbs_field_data_type_t */
    qz_int8_t field_sn;    /* the serial number */
    qz_char_t field_data[1];
} qz_sbs_field_t;

/* A field sequence: further fields follow the first back to back. */
typedef struct qz_sbs {
    qz_int32_t length;
    qz_sbs_field_t field1;
} qz_sbs_t;

/* ----------------------------------------------------------------------------------------------------------------
 * Contact points
 * ---------------------------------------------------------------------------------------------------------------- */

typedef enum qz_contact_type { QZ_CONTACT_IP, QZ_CONTACT_ENV_VAR, QZ_CONTACT_LOCAL } qz_contact_type_t;

typedef struct qz_IP_contact_point {
    qz_int32_t port;
    qz_char_t* name;
} qz_IP_contact_point_t;

typedef union qz_contact_point {
    qz_IP_contact_point_t IP_point;
} qz_contact_point_t;

typedef struct qz_contact {
    qz_contact_type_t type;
    qz_contact_point_t point;
} qz_contact_t;

#ifdef __cplusplus
}
#endif

#endif
