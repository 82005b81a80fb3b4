/* The crypto library. */
#ifndef ZELKIT_H
#define ZELKIT_H

#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

extern int Zelk_errno;

#ifdef __cplusplus
}
#endif

#endif
