/*
 * Routes the character objects' calls to the agents, the map and the mission client through one
 * replaceable table. Callers fetch it with CharCliGetWorld, and CharCliPreloadFile uses it
 * directly after turning a file id into a path. Small adapters bridge the entries whose engine
 * signatures differ.
 */
#include "hv/char/cli/charcliworld.h"

#include "base/file/fileapi.h"
#include "engine/model/mdlapi.h"
#include "hv/mission/cli/mscliapi.h"

namespace {

bool Validate(uint32_t agent) {
    return AgentValidate(agent) != 0;
}

bool GetDef(uint32_t agent, uint32_t* agentDef, void** object) {
    return AgentGetDef(agent, agentDef, object) != 0;
}

uint32_t ContentMask(bool second) {
    return second ? MissionCliGetContentMaskB() : MissionCliGetContentMaskA();
}

// Filled by position, so the order must match the members of CharCliWorld.
const CharCliWorld ENGINE_WORLD = {
    AgentGetFacing,
    AgentGetVelocity,
    AgentGetPoint,
    AgentGetSyncTime,
    AgentGetTeamToken,
    Validate,
    AgentMoveTo,
    AgentRotate,
    AgentSetFacing,
    AgentStopMove,
    AgentStopRotate,
    AgentTrackClear,
    MapQueryTravelDistance,
    MapWalkDirect,
    MapFindPath,
    MissionCliGetMap,
    GetDef,
    ContentMask,
    MissionCliGetTeamParty,
    ModelPreload,
};

const CharCliWorld* s_installedWorld = &ENGINE_WORLD;

} // namespace

const CharCliWorld& CharCliGetWorld() {
    return *s_installedWorld;
}

// Only the pointer is kept, so a test's table must outlive its use.
void CharCliSetWorldForTest(const CharCliWorld* world) {
    s_installedWorld = world ? world : &ENGINE_WORLD;
}

void CharCliPreloadFile(uint32_t fileId) {
    char16_t path[FILE_ID_PATH_CHARS];
    FileIdToPath(fileId, path);
    s_installedWorld->preloadModel(path);
}
