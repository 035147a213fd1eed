#include "engine/agent/agentapi.h"

void AgentClearAll(unsigned flags) {
    (void)flags;
    // No agents exist to update or destroy.
}
