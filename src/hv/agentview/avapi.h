// The agent view: how agents are shown in the world. Not built yet: only the in-world
// interface level and the shadow-quality preference that the interface sets are kept,
// since no agent view exists to draw either.
#pragma once

#include <cstdint>

constexpr uint32_t AV_PREF_SHADOW_QUALITY = 0; // 0-4

// clang-format off
void     AvHideInterfaceBegin();                      // nests; pairs with AvHideInterfaceEnd
void     AvMapStart();                                // a map was created; no views to start yet
void     AvMapRelease();                              // the map goes; no views to release yet
void     AvHideInterfaceEnd();
bool     AvIsInterfaceHidden();                       // some Begin is still open
uint32_t AvGetPref(uint32_t pref);
void     AvSetPref(uint32_t pref, uint32_t value);
// clang-format on
