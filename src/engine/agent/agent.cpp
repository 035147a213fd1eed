#include "engine/agent/agentapi.h"

void AgentClearAll(unsigned flags) {
    (void)flags;
    // No agents exist to update or destroy.
}

void AgentSetGameConnection(MsgConn* conn) {
    (void)conn;
}
