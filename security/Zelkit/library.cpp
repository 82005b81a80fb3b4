/*
 * Defines the release string and an error variable that starts at zero.
 */
#include "zelkit.h"

const char Zelk_RELEASE[] = "Zelk 1.01 (qz-1.0)";

int Zelk_errno;
