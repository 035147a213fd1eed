// The game interface's entry points that are functions of the constant tables and the clients'
// state: a mission's map type, how long a text stays to be read, an item's action text, and
// whom the view may follow (game interface entry points, gmapi.h).
#pragma once

#include <cstdint>

// clang-format off
uint32_t GmMissionGetMapType(uint32_t mission);        // the row's type, bar a few exceptions
float    GmTextDisplaySeconds(const char16_t* text);   // how long a text is shown to be read
// The text naming what an item of the type and flags can be upgraded with; 100298: none.
uint32_t GmItemGetActionText(uint32_t itemType, uint32_t itemFlags);
bool     GmCanWatchAgent(uint32_t agent);              // the view may follow it
bool     GmCanWatchPlayer(uint32_t player);
// clang-format on
