// The game events of texts, agents, camera, selection, visibility and post-processing that the
// game view subscribes and routes to its windows, the camera and the agent view. Records come
// from the servers through the clients: every word is checked before it names a child, a row
// or a frame, and what cannot be shown is logged once and dropped.
#pragma once

#include <cstdint>

#include "engine/frame/frameapi.h"
#include "hv/ui/game/core/gmevents.h"

// The create record of a party advertisement over a player.
struct GmPartyAdvert {
    uint32_t player;
    uint32_t count; // the players of the advertised party
    uint32_t color; // ARGB
};

struct GmNotifyTextEvent {
    const char16_t* codedText; // lives for the broadcast
};

// The speech record of event 0x10000017 and GmViewShowMonolog.
struct GmMonologRecord {
    uint32_t agent;
    const char16_t* codedText;
    uint32_t durationMs;
    uint32_t fromPlayer; // 1: a player's chat line
};

// The post-processing presets of event 0x10000034 and the game master's preset key.
constexpr uint32_t GM_POST_PRESETS = 9;

// What the routing calls of the camera, the agent view and the clients. The game view uses the
// real ones; tests and the fuzzer install their own.
struct GmViewEventEnv {
    // Camera.
    void (*camSetAgent)(uint32_t agent);
    void (*camSetMarker)(uint32_t marker);
    void (*camOnAgentRemoved)(uint32_t agent);
    void (*camAddEffect)(uint32_t skill, uint32_t value, uint32_t key);
    void (*camRemoveEffect)(uint32_t key);
    void (*camGetView)(float eye[3], float target[3], float* fov);
    void (*camSetShake)(float amplitude, float seconds);
    void (*camStartSplineShake)(float amplitude, float period, float seconds);
    void (*camSetMode)(uint32_t request, uint32_t value);
    void (*camSetTarget)(uint32_t agent);
    void (*camNoteSelectClick)();
    void (*camSetInvertY)(bool on);
    // Agent view.
    uint32_t (*avValidate)(uint32_t agent);
    bool (*avGetPosition)(uint32_t agent, float position[3]);
    uint32_t (*avGetFocusAgent)();
    uint32_t (*avGetTarget)();
    uint32_t (*avCharGetPlayerId)(uint32_t agent);
    uint32_t (*avCharGetAllegiance)(uint32_t agent);
    void (*avSetTarget)(uint32_t agent);
    void (*avSetHoverAgent)(uint32_t agent);
    void (*avHideInterfaceBegin)();
    void (*avHideInterfaceEnd)();
    void (*avSetNearLabelFilter)(uint32_t mask);
    void (*avSetAutoTargetPrimary)(bool on);
    void (*avSetAutoTargetNearest)(bool on);
    void (*avSetManagerOption)(uint32_t value);
    // Clients.
    uint32_t (*mapKind)();                  // MISSION_MAP_*
    uint32_t (*missionWord)(unsigned word); // of the current mission's row; 0 without one
    bool (*isObserver)();
    bool (*isGameMaster)();
    uint32_t (*ownPlayerId)();
    uint32_t (*controlledAgent)();
    const char16_t* (*ownPlainName)();                        // null: none
    uint32_t (*playerGetAgent)(uint32_t player);              // 0: none
    const uint32_t* (*playerGetRecord)(uint32_t player);      // eight words; null: none
    const char16_t* (*agentGetName)(uint32_t agent);          // coded
    const char16_t* (*questGetName)(uint32_t quest);          // coded; null or empty: none
    const char16_t* (*partySearchGetName)(uint32_t searchId); // plain; null: no entry
    uint32_t (*skillNameText)(uint32_t skill);                // text id; 0: no such skill
    uint32_t (*featureAvailable)(uint32_t kind);
    uint32_t (*featureNameText)(uint32_t kind);
    uint32_t (*prefFlag)(unsigned pref);
    // Output.
    void (*post)(uint32_t channel, const char16_t* codedText);
    void (*broadcast)(uint32_t msgId, const void* record);
    void (*sendChatLine)(const char16_t* text, uint32_t agent);
    void (*playSound)(uint32_t fileId, uint32_t flags);
    bool (*postAvailable)();
    void (*postFadeIn)(float seconds);
    void (*postFadeOut)(float seconds);
    void (*postSetRange)(float alpha, float zoom);
    void (*postSetTint)(float amount, const uint8_t color[3], float saturation);
    void (*postSetParams)(float amplitude, float frequency, float speed);
    // The floating labels.
    void (*labelCreate)(uint32_t parent, uint32_t childCode, const void* request);
    void (*labelShowMapName)(uint32_t parent);
    void (*labelFadeAll)();
};

// clang-format off
void     GmViewSubscribe(uint32_t frame);               // the events, then broadcasts 61, 60, 67, 63
// A game event of this routing; false when the id is not one of them (the window, item, party
// and trade events are routed elsewhere). Event 0x10000015 is handled when sent directly.
bool     GmViewEventsOnMsg(const FrameMsgHdr* hdr, const void* arg, void* out, uint32_t* result);
bool     GmViewEventsIsOwn(uint32_t msgId);             // routed here (handled or ignored)
void     GmViewShowPartyAdvert(uint32_t frame, uint32_t playerId);
// The speech monologue over an agent; a previous one of the agent goes first.
void     GmViewShowMonolog(uint32_t frame, const GmMonologRecord& record);
void     GmViewApplyNearFilter();                       // after preference 59 or a map change
void     GmViewDestroyAll(uint32_t frame, uint32_t code); // every child with the code
// Post-processing preset kind at a strength (0 fades the effect out); false when there is no
// such preset.
bool     GmViewApplyPostPreset(uint32_t kind, float strength);
const GmViewEventEnv& GmViewEventsGetEnv();
void     GmViewEventsSetEnvForTest(const GmViewEventEnv* env); // null: the real one
// clang-format on
