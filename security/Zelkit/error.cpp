/*
 * Defines Zelk_errno, an int that static initialization leaves at zero.
 */
#include "zelkit.h"

int Zelk_errno;
