// What the attribute list's pieces share: the attribute record of an agent, read safely, and
// the first and last flags of a list's rows.
#pragma once

#include <cstdint>

#include "hv/char/cli/charcliapi.h"

namespace attrib {

// The agent's record of the attribute; level 0 and no raise when the client keeps none.
inline CharCliAttribEntry Entry(uint32_t agent, uint32_t attribute) {
    if (agent && CharCliAttribHasState(agent))
        return *CharCliAgentGetAttribute(agent, attribute);
    return {attribute, 0, 0, 0, -1};
}

inline uint32_t PointsAvail(uint32_t agent) {
    return agent && CharCliAttribHasState(agent) ? CharCliAttribGetPointsAvail(agent) : 0;
}

// Whether a 0x10000030 record names this agent and attribute.
inline bool Names(const void* arg, uint32_t agent, uint32_t attribute) {
    const auto* event = static_cast<const CharCliAttribEvent*>(arg);
    return event && event->agent == agent && event->entry && event->entry->attribute == attribute;
}

// The shown rows of a frame list get their first and last flags; hidden rows get none.
void MarkEnds(uint32_t list);

} // namespace attrib
