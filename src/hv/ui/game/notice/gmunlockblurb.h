// The unlock blurb: a small panel for something new the account or character gained (a hero, an
// item, a mission, a skill) with its picture, a header, the name and the description. The view's
// "UnlockBlurb" frame queue shows one at a time; a blurb stays as long as its description takes
// to read (at least 6 seconds), writes one chat line when it shows, then fades out.
#pragma once

#include <cstdint>

#include "engine/frame/frameapi.h"

// Kinds of unlock and the create record.
enum GmUnlockType : uint32_t {
    GM_UNLOCK_HERO = 0,
    GM_UNLOCK_ITEM = 1,
    GM_UNLOCK_MISSION = 2,
    GM_UNLOCK_SKILL = 3,
    GM_UNLOCK_TYPES = 4,
};
struct GmUnlock {
    uint32_t type;
    const void* data; // the event's record, read only while the blurb is made
};

// Children.
constexpr uint32_t GM_UNLOCK_ITEM_IMAGE = 0;
constexpr uint32_t GM_UNLOCK_HERO_DOLL = 1;
constexpr uint32_t GM_UNLOCK_SKILL_IMAGE = 2;
constexpr uint32_t GM_UNLOCK_MISSION_IMAGE = 3;
constexpr uint32_t GM_UNLOCK_HEADER = 4;
constexpr uint32_t GM_UNLOCK_NAME = 5;
constexpr uint32_t GM_UNLOCK_DESCRIPTION = 6;

constexpr uint32_t GM_UNLOCK_TIMER_END = 0;
constexpr float GM_UNLOCK_MIN_SECONDS = 6;
constexpr float GM_UNLOCK_FADE_SECONDS = 1;
constexpr uint32_t GM_UNLOCK_CHAT_CHANNEL = 10;

// Table ranges the unlock events index: ids at or past them are the server's mistake.
constexpr uint32_t GM_UNLOCK_HEROES = 38;
constexpr uint32_t GM_UNLOCK_MISSIONS = 877;
constexpr uint32_t GM_UNLOCK_SKILLS = 3433;

// clang-format off
uint32_t GmUnlockBlurbProc(const FrameMsgHdr* hdr, const void* arg, void* out); // create: const GmUnlock*
bool     GmUnlockIsValid(const GmUnlock& unlock);     // false (logged): the event names nothing known
uint32_t GmUnlockChatText(uint32_t type);             // the chat line's text id
// clang-format on
