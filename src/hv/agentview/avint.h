// What the agent view's units share: the game-event broadcast (a test can take it) and the
// once-per-operation report of calls the server's data made without a view.
#pragma once

#include <cstdint>
#include <limits>

#include "base/rtl/array.h"
#include "engine/map/mapapi.h"

// Selection ring colours of gadgets and items: targeted, and plain.
constexpr uint32_t AV_RING_TARGETED = 0xFF00FF00;
constexpr uint32_t AV_RING_PLAIN = 0x6000FF00;
// A duration that never ends.
constexpr float AV_FOREVER = std::numeric_limits<float>::infinity();

using AvBroadcastProc = void (*)(uint32_t msgId, const void* argument, void* output);

void AvBroadcast(uint32_t msgId, const void* argument); // to the frames, or to the test's proc
void AvSetBroadcastForTest(AvBroadcastProc proc);       // null: the frames
// Logs "AgentView: <operation> <text>" the first time for this operation name (a literal).
void AvLogOnce(const char* operation, const char* text, uint32_t agent);
void AvLogOnceReset();           // every operation may report again
void AvMarkerResetForTest();     // no marker shown, as after shutdown (tests without start-up)
void AvIdleRandomResetForTest(); // the idle timers' generator back to its first draw

// The frame's steps, by name, to a test's recorder (nothing without one).
using AvTraceProc = void (*)(const char* step);
void AvTrace(const char* step);
void AvSetTraceForTest(AvTraceProc proc);

// What the effects read of the map: the current map's queries, or a test's ground.
struct AvGroundPort {
    void (*getRect)(float rect[4]);
    float (*altitude)(const MapPos& pos, float radius);
    void (*normal)(const MapPos& pos, float radius, float normal[3]);
    uint32_t (*groundType)(const MapPos& pos);
    uint32_t (*terrainLine)(const float start[2], const float end[2], TArray<float>* lineVertices);
    float (*waterLevel)();
    bool (*light)(MapLightRecord* record);
    bool (*hasWater)();      // a map without water puts no one under water
    uint32_t (*waterKind)(); // which splash and water ghosts it shows
};
const AvGroundPort& AvGround();
void AvSetGroundForTest(const AvGroundPort* port); // null: the current map
