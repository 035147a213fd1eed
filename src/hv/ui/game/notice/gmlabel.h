// Floating labels: centred announcements of a title and a subtitle that fade in, stay and fade
// out. Only the newest stays: making one fades out all others. The arrival label names the map
// and its kind; the game and the cinematic effects ask for others.
#pragma once

#include <cstdint>

#include "engine/frame/frameapi.h"

// What a caller asks for (the mission notice's record has this layout).
struct GmLabelRequest {
    const char16_t* title;    // coded
    const char16_t* subtitle; // coded; null or empty: none
    uint32_t emphasis;        // with a subtitle: the stronger subtitle style
    float seconds;            // shown; 0 or less: 4
    uint32_t color;           // ARGB
};

constexpr uint32_t GM_LABEL_TITLE = 0; // child codes
constexpr uint32_t GM_LABEL_SUBTITLE = 1;
constexpr uint32_t GM_LABEL_STYLE_EMPHASIS = 8; // subtitle text styles
constexpr uint32_t GM_LABEL_STYLE_PLAIN = 9;
constexpr uint32_t GM_LABEL_NO_MISSION_LABEL = 646;

// The arrival label's subtitle: a text id with up to two parameters.
struct GmLabelSubtitle {
    uint32_t textId; // 0: none
    uint32_t style;  // 8 or 9
    bool guild;      // text 510 of the marked guild's name and tag
};

// clang-format off
uint32_t        GmLabelCreate(uint32_t parent, uint32_t childCode, const void* request); // the label
void            GmLabelShowMapName(uint32_t parent);         // the arrival label
void            GmLabelFadeAll();                            // every live label fades out in 1 s
uint32_t        GmLabelProc(const FrameMsgHdr* hdr, const void* arg, void* out);
bool            GmLabelArrivalWanted(uint32_t map, uint32_t mission, uint32_t mapType);
GmLabelSubtitle GmLabelArrivalSubtitle(uint32_t mapType);
uint32_t        GmLabelGetTimes(uint32_t label);             // display << 16 | fade, whole seconds
uint32_t        GmLabelLiveCount();
// clang-format on
