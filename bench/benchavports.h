// The agent view for the benches that run it without a map, sound or character client: its
// ports (flat open ground, silence, characters that hear nothing) and its start and stop.
#pragma once

#include "benchagent.h"
#include "engine/agent/agapi.h"
#include "hv/agentview/avapi.h"
#include "hv/agentview/avint.h"
#include "hv/agentview/avmanager.h"
#include "hv/agentview/avsound.h"

inline const AvGroundPort& BenchFlatGround() {
    static const AvGroundPort s_port = {
        [](float rect[4]) {
            rect[0] = rect[1] = -50000;
            rect[2] = rect[3] = 50000;
        },
        [](const MapPos&, float) { return 0.0f; },
        [](const MapPos&, float, float normal[3]) {
            normal[0] = normal[1] = 0;
            normal[2] = -1;
        },
        [](const MapPos&) { return 4u; },
        [](const float[2], const float[2], TArray<float>*) { return 0u; },
        [] { return 0.0f; },
        [](MapLightRecord*) { return false; },
        [] { return false; },
        [] { return 0u; },
    };
    return s_port;
}

inline const AvSoundPort& BenchSilence() {
    static const AvSoundPort s_port = {
        [](const char16_t*, uint32_t, const SndVector*, float) { return HSound(nullptr); },
        [](HSound, uint32_t, int32_t) {},
        [](HSound) {},
        [](uint32_t, int32_t) { return 0; },
        [](uint32_t) { return 0; },
        [](int32_t, int32_t) {},
        [] { return 0u; },
        [](HSound, const SndVector*) { return false; },
        [](HSound, uint32_t) {},
        [](HSound) {},
        [](HSound) { return 0.0f; },
        [](HSound) { return false; },
        [](HSound) { return HSound(nullptr); },
    };
    return s_port;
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
