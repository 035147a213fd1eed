// The per-agent effects the agent view's frame drives: footprints and the walked trail,
// weapon streaks and projectiles, timed triggers and ghosts, agent sounds and combat music,
// and shadows, each in its own header; this one gathers them.
#pragma once

#include "hv/agentview/avfootprint.h"
#include "hv/agentview/avshadow.h"
#include "hv/agentview/avsound.h"
#include "hv/agentview/avstreak.h"
#include "hv/agentview/avtrigger.h"
