// Marker observation and statistic notes while they are not built: nothing is observed or
// shown.
#include "hv/agentview/avapi.h"

void AvObserveMarker(uint32_t) {}

void AvCharNoteStat0Gain(uint32_t, uint32_t) {}

void AvCharNoteStatGain(uint32_t, uint32_t, uint32_t) {}
