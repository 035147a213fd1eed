// The agent dialogue: a speech window with the speaker's portrait and two marked-up texts,
// shown by one of the game view's two dialogue queues for a time computed from the text. It
// tells its queue when it is done; the queue shows the next one.
#pragma once

#include <cstdint>

#include "engine/frame/frameapi.h"

// Children.
constexpr uint32_t GM_DIALOGUE_FIRST_TEXT = 0;
constexpr uint32_t GM_DIALOGUE_SECOND_TEXT = 1;
constexpr uint32_t GM_DIALOGUE_PORTRAIT = 2;

constexpr float GM_DIALOGUE_SECONDS_PER_CHAR = 0.075f;
constexpr float GM_DIALOGUE_WAITING_MAX = 4; // seconds while another dialogue waits
constexpr float GM_DIALOGUE_FADE = 1;
constexpr uint32_t GM_DIALOGUE_SOUND = 175322;
constexpr uint32_t GM_DIALOGUE_CHANNEL = 11; // the speech it says, as a chat line
constexpr uint32_t GM_DIALOGUE_TIMER = 0;

// The create record: the speech event's.
struct GmAgentDialogueRecord {
    uint32_t agent;
    const char16_t* firstText;  // coded
    const char16_t* secondText; // coded
    uint32_t durationMs;        // 0: computed from the second text
    uint32_t queue;             // read by the game view
};

// What a shorten request does to a shown dialogue.
struct GmDialogueShorten {
    bool endNow;    // fade out and report done
    float duration; // the new duration; the timer restarts when it changed
    bool restart;
};

// clang-format off
uint32_t GmAgentDialogueProc(const FrameMsgHdr* hdr, const void* arg, void* out);
float    GmAgentDialogueDurationOf(uint32_t decodedChars);        // from the second text's length
float    GmAgentDialogueShownDuration(float duration, bool waiting); // when shown
GmDialogueShorten GmAgentDialogueShorten(float duration, float elapsed);
// clang-format on
