// Selection, observation and statistic notes without an agent view: nothing is selected,
// observed or shown.
#include "hv/agentview/avapi.h"

void AvSetTarget(uint32_t) {}

uint32_t AvGetManualTarget() {
    return 0;
}

void AvObserveMarker(uint32_t) {}

void AvCharNoteStat0Gain(uint32_t, uint32_t) {}

void AvCharNoteStatGain(uint32_t, uint32_t, uint32_t) {}
