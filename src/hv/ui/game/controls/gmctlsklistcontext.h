// The skill lists' group memory: for the controlled character and each hero, which groups of
// a list are open, keyed by the list's memory kind, its sort method and the group code. Every
// list of one character, kind and sort method opens its groups alike, and a collapse in one
// shows in all (game event GM_CTL_SKILL_LIST_EVENT_EXPANDED). Attribute groups follow the
// character's points: open while it has points in the attribute, closed otherwise.
// One program-wide object, made by SkillListContextStartup and destroyed at exit; until then
// every list sees the defaults and nothing is remembered.
#pragma once

#include <cstdint>

constexpr uint32_t SKILL_LIST_USERS = 39;            // the controlled character and 38 heroes
constexpr uint32_t GM_CTL_SKILL_LIST_PREF_TYPES = 5; // memory kinds 0-4
constexpr uint32_t GM_CTL_SKILL_LIST_PREF_NONE = 5;  // a list that remembers nothing
constexpr uint32_t SKILL_LIST_SORT_METHODS = 8;
constexpr uint32_t SKILL_LIST_ATTRIBUTE_KIND = 1; // the kind whose method-0 groups follow points
constexpr uint32_t SKILL_LIST_LAST_ATTRIBUTE = 50;

// A group opened or closed: {agent, kind, sort method, group code, expanded}.
constexpr uint32_t GM_CTL_SKILL_LIST_EVENT_EXPANDED = 0x100001B3;
struct GmCtlSkillListExpandedEvent {
    uint32_t agent;
    uint32_t kind;
    uint32_t sortMethod;
    uint32_t groupCode;
    uint32_t expanded;
};

// clang-format off
void     SkillListContextStartup();                  // once at start-up; destroyed at exit
void     SkillListContextShutdown();                 // forgets everything; the defaults answer again
uint32_t SkillListContextIsExpanded(uint32_t agent, uint32_t kind, uint32_t sortMethod, uint32_t groupCode);
void     SkillListContextToggle(uint32_t agent, uint32_t kind, uint32_t sortMethod, uint32_t groupCode);
void     SkillListContextSet(uint32_t user, uint32_t kind, uint32_t sortMethod, uint32_t groupCode,
                             uint32_t expanded, uint32_t agent); // broadcasts only a change
void     SkillListContextAttributeChanged(uint32_t agent, uint32_t attribute);
void     SkillListContextRefreshUser(uint32_t agent); // every attribute of one character
void     SkillListContextRefreshAll();                // the controlled character and active heroes
void     SkillListContextClear();                     // every user forgets its groups and points
uint32_t SkillListContextGetUser(uint32_t agent);     // SKILL_LIST_USERS: neither character nor hero
// clang-format on
