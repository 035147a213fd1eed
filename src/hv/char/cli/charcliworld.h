// What the character objects ask of the agent world, the map and the mission client, as one
// table of calls: the engine's by default, a scripted world in the tests. What they ask of the
// agent view goes through its services table (charcliservices.h).
#pragma once

#include <cstdint>

#include "engine/agent/agapi.h"
#include "engine/map/mapapi.h"

struct CharCliWorld {
    void (*getFacing)(float out[2], uint32_t agent);
    void (*getVelocity)(float out[2], uint32_t agent);
    void (*getPoint)(AgentPoint* out, uint32_t agent);
    uint32_t (*getSyncTime)();
    uint32_t (*getTeamToken)(uint32_t agent);
    bool (*validate)(uint32_t agent);
    void (*moveTo)(uint32_t agent, const AgentPoint& target, float speed, uint32_t facingMode,
                   uint32_t callerValue);
    void (*rotate)(uint32_t agent, float angle, float rate, uint32_t mode);
    void (*setFacing)(uint32_t agent, const float direction[2], uint32_t facingMode);
    void (*stopMove)(uint32_t agent, uint32_t callerValue);
    void (*stopRotate)(uint32_t agent, uint32_t callerValue);
    void (*trackClear)(uint32_t agent);
    float (*travelDistance)(const MapPos& a, const MapPos& b, float limit, bool straight);
    void (*walkDirect)(const MapPos& start, const float offset[2], uint32_t flags,
                       uint32_t maxCount, uint32_t* pathCount, MapPos* pathArray);
    void (*findPath)(const MapPos& start, const MapPos& goal, float maxDistance, uint32_t maxCount,
                     uint32_t* pathCount, MapPos* pathArray);
    uint32_t (*getMapKind)(); // the mission client's map kind
    bool (*getDef)(uint32_t agent, uint32_t* agentDef, void** object);
    uint32_t (*getContentMask)(bool second);                  // chapters the account may use
    uint32_t (*getTeamParty)(uint32_t teamToken, uint32_t n); // n-th party of a team; 0: no more
    bool (*preloadModel)(const char16_t* path);               // a model read ahead of its first use
};

// Reads ahead the model of an archive file id, so that its first use does not stall.
void CharCliPreloadFile(uint32_t fileId);

// clang-format off
const CharCliWorld& CharCliGetWorld();
void     CharCliSetWorldForTest(const CharCliWorld* world); // null: the engine's
// clang-format on
