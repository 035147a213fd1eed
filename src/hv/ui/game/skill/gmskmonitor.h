// The skill monitor: the skills the selected agent is using, each as a skill progress control.
// It keeps one hidden per-agent monitor for every agent seen using a skill and fades between them
// as the selection changes; a per-agent monitor lives until its agent's view goes. Entries fade
// out 5 seconds after their activation ends.
#pragma once

#include <cstdint>

#include "engine/frame/frameapi.h"
#include "hv/agentview/avapi.h"
#include "hv/char/cli/charcliapi.h"

// The skill-use events the monitors follow; {agent, skill, ...}, 39 with the activation seconds.
constexpr uint32_t GM_SKILL_EVENT_INTERRUPTED = AV_MSG_SKILL_IMPACT;   // 36
constexpr uint32_t GM_SKILL_EVENT_INSTANT = UI_MSG_CHAR_AGENT_VALUE48; // 37
constexpr uint32_t GM_SKILL_EVENT_COMPLETED = AV_MSG_SKILL_STOPPED;    // 38
constexpr uint32_t GM_SKILL_EVENT_STARTED = AV_MSG_SKILL_USED;         // 39

// Child codes: per-agent monitors; in them instant and timed entries.
constexpr uint32_t CHILD_MONITOR_FIRST = 0x1000000; // + agent id
constexpr uint32_t CHILD_MONITOR_TERM = 0x1FFFFFF;
constexpr uint32_t CHILD_FAST_BOOST_FIRST = 0x1000000;
constexpr uint32_t CHILD_FAST_BOOST_TERM = 0x1FFFFFF;
constexpr uint32_t CHILD_WARMUP_FIRST = 0x2000000;
constexpr uint32_t CHILD_WARMUP_TERM = 0x2FFFFFF;

constexpr float GM_SKILL_MONITOR_LINGER = 5;    // seconds an entry stays after its activation
constexpr float GM_SKILL_MONITOR_SWITCH = 0.1f; // the fade between agents
constexpr uint32_t GM_SKILL_MONITOR_LINK_ACTION = 34;

// clang-format off
uint32_t GmSkillMonitorProc(const FrameMsgHdr* hdr, const void* arg, void* out);
uint32_t GmSkillMonitorAgentProc(const FrameMsgHdr* hdr, const void* arg, void* out); // create: agent
// Lays every child of the frame over its whole client area (entries and per-agent monitors).
void     GmSkillMonitorStack(uint32_t frameId, const FrameLayoutMsg* msg);
// The code after code in [first, term): the last wraps to first.
uint32_t GmSkillMonitorNextCode(uint32_t code, uint32_t first, uint32_t term);
// clang-format on
