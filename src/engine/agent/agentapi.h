// Agents: the moving things of the game world. Only the clean-up that the quit handler
// calls is here so far, and the agent layer is not built yet: no agent ever exists.
#pragma once

// Runs pending agent updates with 0 ms, then destroys every agent of the current context.
void AgentClearAll(unsigned flags);

struct MsgConn;
// The game connection the agents send on, or null when there is none. No agent exists yet,
// so nothing keeps it.
void AgentSetGameConnection(MsgConn* conn);
