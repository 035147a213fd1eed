// The agent view for the benches that run it without a map, sound or character client: its
// ports (flat open ground, silence, characters that hear nothing) and its start and stop.
#pragma once

#include "benchagent.h"
#include "engine/agent/agapi.h"
#include "hv/agentview/avapi.h"
#include "hv/agentview/avint.h"
#include "hv/agentview/avmanager.h"
#include "hv/agentview/avsound.h"
#include "hv/ui/game/testkit/gmagentports.h"

inline const AvGroundPort& BenchFlatGround() {
    return gmtestkit::FlatGround();
}

inline const AvSoundPort& BenchSilence() {
    return gmtestkit::Silence();
}

inline void BenchUnheard(const AgentNotifyRecord*) {}

// Characters without a character client object, as the agent view's own tests make them.
inline void BenchCharFactory(uint32_t, uint32_t, uint32_t, AgentNotifyProc* notify, void** client,
                             float*, uint32_t*) {
    *notify = BenchUnheard;
    *client = nullptr;
}

// The agent engine on open ground over a world of side x side from (0, 0), and the agent view
// started on the flat map with these ports; stopped again, ports and all.
inline void BenchAgentViewStart(float side) {
    AgentDefSetClassFactory(HV_AGENTDEF_CHAR, BenchCharFactory);
    const float rect[4] = {0, 0, side, side};
    AgentSetWorldRect(rect);
    AgentSetMapServices(&BENCH_OPEN_GROUND);
    AvSetGroundForTest(&BenchFlatGround());
    AvSoundSetPortForTest(&BenchSilence());
    AvSetBroadcastForTest([](uint32_t, const void*, void*) {}); // no frames to tell
    ManagerCreate();
    AvStartup();
}

inline void BenchAgentViewStop() {
    AvShutdown();
    ManagerDestroy();
    AvSetBroadcastForTest(nullptr);
    AvSoundSetPortForTest(nullptr);
    AvSetGroundForTest(nullptr);
}
