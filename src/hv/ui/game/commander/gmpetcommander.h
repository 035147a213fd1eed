// The pet commanders ("PetCommanderPlayer", "PetCommanderHero0".."6"): an animal companion's
// doll, health bar and effects, and three mode buttons. The first also locks the pet on the
// current target or frees it again; the other two set the pet's AI mode.
#pragma once

#include <cstdint>

#include "engine/frame/frameapi.h"

enum : uint32_t {
    GM_PET_MODE_FIRST = 0, // children 0-2: the mode buttons
    GM_PET_DOLL = 4,
    GM_PET_EFFECTS = 5,
    GM_PET_HEALTH = 6,
    GM_PET_UPKEEP = 7,
};

// The window's answers to its buttons (notification ids; the output is the second parameter).
constexpr uint32_t GM_PET_ASK_PET = 6;
constexpr uint32_t GM_PET_ASK_MODE = 7; // param1 1: 0 while a target is locked
constexpr uint32_t GM_PET_ASK_TARGET = 8;
constexpr uint32_t GM_PET_TELL_TARGET = 9;  // param1: the target asked for
constexpr uint32_t GM_PET_MSG_USE = 70;     // to a button: act as if clicked
constexpr uint32_t GM_PET_MSG_GET_PET = 70; // to the window: out: the pet it shows

constexpr uint32_t GM_PET_EVENT_NUMBER = 0x100001A4;  // pet agent id, out: the number shown
constexpr uint32_t GM_PET_EVENT_CLOSED = 0x100001AB;  // pet agent id
constexpr uint32_t GM_PET_EVENT_IS_OPEN = 0x100001AC; // {pet}, out: flag
constexpr uint32_t GM_PET_EVENT_OPENED = 0x100001AE;  // pet agent id
constexpr uint32_t GM_TEXT_PET_TITLE = 63271;         // {1 number, 10 name}

// What a mode button sends: the target (0 frees) and the mode.
struct GmPetCommand {
    uint32_t target;
    uint32_t mode;
};

// clang-format off
uint32_t GmPetCommanderProc(const FrameMsgHdr* hdr, const void* arg, void* out); // create: uint32_t* pet
uint32_t GmPetModeButtonProc(const FrameMsgHdr* hdr, const void* arg, void* out); // create: the mode
// A button's command: its mode, the current target, the locked one and the pet's mode.
GmPetCommand GmPetModeCommand(uint32_t buttonMode, uint32_t target, uint32_t locked,
                              uint32_t petMode);
// clang-format on
