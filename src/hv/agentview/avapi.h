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
void     AgentSetWorldRect(const float rect[4]);     // the map's rectangle; no agent worlds yet
void     AvHideInterfaceEnd();
bool     AvIsInterfaceHidden();                       // some Begin is still open
uint32_t AvGetPref(uint32_t pref);
void     AvSetPref(uint32_t pref, uint32_t value);

// Views of character agents. No agent view exists yet: every agent is one without a view,
// so these change nothing and announce nothing (avchar.cpp).
void     AvCreateMonsterView(uint32_t agent, uint32_t classId);
void     AvCreatePlayerView(uint32_t agent, uint32_t classId, uint32_t player);
void     AvDestroyView(uint32_t agent);
void     AvSetAllegiance(uint32_t agent, uint32_t allegiance); // kinds 1-6
void     AvSetFocusAgent(uint32_t agent);
void     AvResetCharData(uint32_t agent);             // drops data kept for an agent without a view
void     AvCharSetClassBytes(uint32_t agent, uint32_t first, uint32_t second);
bool     AvTestModeFlag();                            // bit 0 of the view's mode flags
// clang-format on
