/*
 * Defines a reset that does nothing and can be called at any time.
 */
#include "hv/cinematic/cineapi.h"

void CineCliReset() {}
