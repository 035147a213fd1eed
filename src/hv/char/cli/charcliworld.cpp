#include "hv/char/cli/charcliworld.h"

#include "hv/agentview/avapi.h"
#include "hv/mission/cli/mscliapi.h"

namespace {

uint32_t ContentMask(bool second) {
    return second ? MissionCliGetContentMaskB() : MissionCliGetContentMaskA();
}

const CharCliWorld ENGINE = {
    AgentGetFacing,
    AgentGetVelocity,
    AgentGetPoint,
    AgentGetSyncTime,
    AgentGetTeamToken,
    AgentValidate,
    AgentMoveTo,
    AgentRotate,
    AgentSetFacing,
    AgentStopMove,
    AgentStopRotate,
    AgentTrackClear,
    MapQueryTravelDistance,
    MapWalkDirect,
    MapFindPath,
    AvCreateMonsterView,
    AvCreatePlayerView,
    AvDestroyView,
    AvSetAllegiance,
    AvSetFocusAgent,
    AvResetCharData,
    AvTestModeFlag,
    MissionCliGetMap,
    AgentGetDef,
    ContentMask,
};

const CharCliWorld* s_world = &ENGINE;

} // namespace

const CharCliWorld& CharCliGetWorld() {
    return *s_world;
}

void CharCliSetWorldForTest(const CharCliWorld* world) {
    s_world = world ? world : &ENGINE;
}
