#include "hv/agentview/avapi.h"

// No agent worlds or agent views exist yet: a map's arrival and departure change nothing.

void AvMapStart() {}

void AvMapRelease() {}
