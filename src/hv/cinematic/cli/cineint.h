// The cinematic client's state, shared by its parser, player, statements and channel.
#pragma once

#include <cstdint>
#include <deque>
#include <string>
#include <unordered_map>
#include <vector>

#include "hv/cinematic/cli/cineapi.h"
#include "hv/cinematic/cli/cinestmt.h"

// Script flags.
constexpr uint32_t CINE_SCRIPT_SCENE1_RAN = 1 << 0;
constexpr uint32_t CINE_SCRIPT_LOOK_MOVING = 1 << 1;
constexpr uint32_t CINE_SCRIPT_VOLUME_CHANGED = 1 << 2;
constexpr uint32_t CINE_SCRIPT_IN_MODE = 1 << 3;
constexpr uint32_t CINE_SCRIPT_ENDING = 1 << 4;
constexpr uint32_t CINE_SCRIPT_MAP_PENDING = 1 << 5; // in mode, waiting for the map

// Key flags.
constexpr uint32_t CINE_KEY_EASE_IN = 0x01;     // s cubed
constexpr uint32_t CINE_KEY_YAW_DOWN = 0x02;    // decreasing yaw
constexpr uint32_t CINE_KEY_YAW_UP = 0x04;      // increasing yaw
constexpr uint32_t CINE_KEY_EASE_OUT = 0x08;    // cube root of s
constexpr uint32_t CINE_KEY_FOLLOW = 0x10;      // resolved every frame
constexpr uint32_t CINE_KEY_INTERPOLATE = 0x20; // move towards this key
constexpr uint32_t CINE_KEY_RESOLVE_ONCE = 0x40;
constexpr uint32_t CINE_KEY_RESOLVED = 0x80;

struct CineAngle {
    float distance = 0, yaw = 0, pitch = 0;
    uint32_t flagsByte = 0;
};

// One key of the three key lists; the fields a list does not use stay zero.
struct CineKey {
    float time = 0;
    uint32_t type = 0; // the statement code
    uint32_t flags = 0;
    CineAngle angle;    // camera-angle keys
    float fov = 0;      // field-of-view keys
    uint32_t token = 0; // look-at keys
    uint32_t relative = 0;
    float point[3] = {};
};

struct CineAction {
    float time = 0;
    uint32_t code = 0;
    uint32_t statement = 0; // index in the statement array
    uint32_t word[3] = {};
};

struct CineCharToken {
    uint32_t agent = 0;
    uint32_t nameOffset = 0;
};

struct CinePosToken {
    float point[3] = {};
};

struct CineScript {
    float time = 0;
    uint32_t flags = 0;
    float heightOffset = 0;
    CineAngle angle, initialAngle;
    float fov = CINE_DEFAULT_FOV, initialFov = CINE_DEFAULT_FOV;
    float lookAt[3] = {}, initialLookAt[3] = {};
    float lastCamera[3] = {}; // the answer kept while the angle is not a valid camera

    std::vector<CineStatement> statements;
    std::vector<std::pair<uint32_t, uint32_t>> scenes; // {first, count} by scene number
    std::u16string pool;                               // every string, each terminated
    std::unordered_map<uint32_t, CineCharToken> chars;
    std::unordered_map<uint32_t, CinePosToken> positions;

    // The front of a key list is its current key.
    std::deque<CineKey> angleKeys, fovKeys, lookKeys;
    std::deque<CineAction> actions;

    std::vector<HandleRec*> sounds;
    std::vector<uint32_t> lipSyncAgents;
    float savedVolumes[CINE_SOUND_TYPES] = {};
    std::u16string voiceLine; // statement 41's, shown when the sound script calls back
    bool zeroDistanceLogged = false;
    uint32_t loopBudget = CINE_MAX_ACTIONS; // actions loops may still schedule
};

struct CineCliContext {
    uint32_t agent = 0;
    CineScript* script = nullptr;
    std::vector<uint8_t> data;
};

// clang-format off
const CineCliWorld& CineWorld();
CineCliContext& CineCtx();
// Parses the bytes into the script's statements, scenes and position tokens; false when the
// script broke (logged) and parsing stopped.
bool     CineParse(const uint8_t* bytes, uint32_t count, CineScript* script);
void     CineRunScene(CineScript* script, uint32_t scene);
void     CineAdvance(CineScript* script, float elapsed);    // the time line
void     CineCapture(CineScript* script);                    // the game camera into both
void     CineRunAction(CineScript* script, const CineAction& action);
bool     CineScheduleAction(CineScript* script, const CineAction& action); // in time order
const char16_t* CinePoolText(const CineScript* script, uint32_t offset); // "" past the pool
// The agent of a registered character token; 0 when unknown.
uint32_t CineCharAgent(const CineScript* script, uint32_t token);
void     CineDestroyScript(CineScript* script);              // releases everything it holds
// clang-format on
