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

#ifdef __cplusplus
}
#endif

#endif
