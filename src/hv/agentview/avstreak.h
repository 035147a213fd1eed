// Weapon streaks and projectiles. A streak samples the two trail points of a weapon model
// every frame and lays fading quads between the old and the new positions; a projectile is a
// model that flies a ballistic arc from a start to an end point in a given time, bending the
// arc over the terrain, and plays its impact sound on arrival.
//
// The rule a reader must know: streak classes and durations come from server data, so a
// class past the table or a duration of a minute or more makes no streak (logged).
#pragma once

#include <cstdint>

#include "base/rtl/array.h"
#include "engine/model/mdlapi.h"

struct HandleRec;

constexpr uint32_t STREAK_CLASSES = 12;
constexpr uint32_t STREAK_POINT_KEY = 0x5D820664; // the weapon's two trail points
constexpr uint32_t STREAK_FLAG_UNHELD = 0x1;      // the list holds the only reference
constexpr uint32_t STREAK_FVF = 0x109;
constexpr float STREAK_MAX_SECONDS = 60.0f;

constexpr uint32_t PROJ_FLAG_BACKWARDS = 0x1;
constexpr uint32_t PROJ_SEQUENCE_FLY = 0xF60D3909;
constexpr float PROJ_GRAVITY = 720.0f;
constexpr float PROJ_GRAVITY_MAX = 7200.0f;
constexpr float PROJ_VZ_MAX = 5000.0f;
constexpr float PROJ_RANGE_MAX_SQ = 25000000.0f; // 5000 units
constexpr float PROJ_RANGE_MIN_SQ = 144.0f;      // 12 units

struct AvStreak;
struct AvProj;

// One segment slot as the vertex set holds it: {x, y, z, ARGB, u, v} times six.
struct StreakVertex {
    float x, y, z;
    uint32_t color;
    float u, v;
};

// clang-format off
AvStreak* StreakCreate(uint32_t streakClass, HModel model, float duration, uint32_t flags); // null: none
void     StreakRelease(AvStreak* streak);               // the caller's reference
bool     StreakUpdateAll(float dt, TArray<HandleRec*>* drawList); // true: one was drawn
void     StreakShutdown();
uint32_t StreakGetCount();                              // streaks in the list
uint32_t StreakGetCreated(const AvStreak* streak);      // segments so far
const StreakVertex* StreakGetSlots(const AvStreak* streak, uint32_t* slots);

AvProj*  ProjCreate(const char16_t* file, const float start[3], const float end[3], float seconds,
                    uint32_t flags);                    // null: refused, nothing left behind
void     ProjSetStreak(AvProj* proj, uint32_t streakClass); // a class past the table: none
uint32_t ProjUpdateAll(float dt, TArray<HandleRec*>* drawList);
void     ProjShutdown();
uint32_t ProjGetCount();                                // projectiles in flight
float    ProjGetGravity(const AvProj* proj);
const float* ProjGetVelocity(const AvProj* proj);       // vx, vy, vz0
// clang-format on
