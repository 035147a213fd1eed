// The agent engine and the agent view started in a test process as the program starts them on
// a map, for scenarios whose game peer creates agents (32) and has them act: the character
// client's factory makes the agents' objects, the character client's view calls reach the agent
// view, and the views' queued actions and effects play on Step. The map under them is open
// ground (the agent engine's fake map and a flat floor for the views) and the views are silent.
//
//   AgentHost host;   host.Start() in SetUp, host.Stop() in TearDown (both the test's own)
//   host.Step(s)      the views' frame: queued actions and effects played, s seconds on
#pragma once

#include "engine/agent/agapi.h"
#include "engine/agent/agtest.h"
#include "hv/agentview/avapi.h"
#include "hv/agentview/avmanager.h"
#include "hv/char/cli/charclichar.h"
#include "hv/char/cli/charcliservices.h"
#include "hv/ui/game/testkit/gmagentports.h"

namespace gmtestkit {

class AgentHost {
public:
    void Start() {
        AgentDefSetClassFactory(HV_AGENTDEF_CHAR, CharCliCharFactory);
        const float world[4] = {-8192, -8192, 8192, 8192};
        AgentSetWorldRect(world);
        AgentSetMapServices(&agtest::FAKE_MAP);
        AvSetGroundForTest(&FlatGround());
        AvSoundSetPortForTest(&Silence());
        AvCharServicesInstall(); // the character client's view calls reach the views
        ManagerCreate();
        AvStartup();
        m_started = true;
    }
    void Stop() {
        if (!m_started)
            return;
        AvShutdown();
        ManagerDestroy();
        AgentClearAll(1);
        CharCliViewServicesInstall(nullptr);
        AgentSetMapServices(nullptr);
        AvSoundSetPortForTest(nullptr);
        AvSetGroundForTest(nullptr);
        m_started = false;
    }
    void Step(float seconds = 1.0f / 60) { AvUpdate(seconds); }

private:
    bool m_started = false;
};

} // namespace gmtestkit
