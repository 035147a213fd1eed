// The deck builder: the player prepares the skills of the own character or of a hero: whose
// skills (the posse roster), the secondary profession, the attributes, and the skill bar filled
// from the list of skills that character may use (the skill inventory, the account's unlocks
// for a hero, or a sealed deck on the maps that deal one). The rule a reader must know: the
// window only shows and asks; the hosted controls and the one request of its own (the secondary
// profession) change things, and the character client's game events bring the results back.
#pragma once

#include <cstdint>
#include <vector>

#include "engine/frame/frameapi.h"
#include "hv/ui/game/controls/gmctlsklistentry.h"

// Flag preferences the window keeps (besides the sealed-deck ones).
constexpr unsigned GM_DECK_PREF_ATTRIBUTES_OPEN = 11;
constexpr unsigned GM_DECK_PREF_LIST_MODE = 12; // on: skill bar over the list; off: summary
constexpr uint32_t GM_DECK_SEALED_FLAGS = 5;
constexpr uint32_t GM_DECK_SEALED_DEALT_COUNT = 20; // a new deck from the server
constexpr uint32_t GM_DECK_SEALED_SHOW_ALL_MAX = 1000;
constexpr uint32_t GM_DECK_NO_SLOT = 8; // a list-position slot: none
constexpr uint32_t GM_DECK_ALL_PROFESSIONS = 2047;
constexpr uint32_t GM_DECK_DRAG_SKILL = 8;     // the drag kind of a skill
constexpr uint32_t GM_DECK_DRAG_FROM_LIST = 8; // a dragged skill's source slot: the list
constexpr uint32_t GM_DECK_DROP_EFFECT = 5;
constexpr uint32_t GM_DECK_CHAT_SEALED = 10; // the chat kind of the sealed-deck notice

// Children of the window.
constexpr uint32_t GM_DECK_ATTRIBUTES = 0;
constexpr uint32_t GM_DECK_PROFESSIONS = 1;
constexpr uint32_t GM_DECK_DIVIDER = 2;
constexpr uint32_t GM_DECK_PROFESSION_LABEL = 3;
constexpr uint32_t GM_DECK_ROSTER = 4;
constexpr uint32_t GM_DECK_SKILLS = 5;
constexpr uint32_t GM_DECK_TEMPLATES = 6;
// Children of the skills area.
constexpr uint32_t GM_DECK_TOGGLE = 0;
constexpr uint32_t GM_DECK_SUMMARY_VIEW = 1;
constexpr uint32_t GM_DECK_SKILL_BAR = 2;
constexpr uint32_t GM_DECK_SKILL_LIST = 3;
constexpr uint32_t GM_DECK_HINT = 4;
constexpr uint32_t GM_DECK_NOT_HERE = 5;
// Children of the attributes panel.
constexpr uint32_t GM_DECK_ATTRIB_LIST = 0;
constexpr uint32_t GM_DECK_ATTRIB_HEADER = 1;
// Children of the summary: 0-7 the skill images, 8-15 their texts.
constexpr uint32_t GM_DECK_SUMMARY_TEXT_FIRST = 8;

// Messages. To the attributes panel, the skills area, the summary and the template menu:
constexpr uint32_t GM_DECK_MSG_AGENT = 70; // arg: the agent id
constexpr uint32_t GM_DECK_MSG_STATE = 99; // to the skills area; out: GmDeckSkillsState*
// The skill list's messages and notifications are its own (gmctlsklist.h). The position the
// window keeps per agent is the list's selected skill (74), taken back by selecting it (76).
// To the summary's skill images.
constexpr uint32_t GM_DECK_IMAGE_MSG_AGENT = 72;
constexpr uint32_t GM_DECK_IMAGE_MSG_SKILL = 87;

// The sealed-deck settings of the skills area.
struct GmDeckSealed {
    uint32_t seed; // 0: no sealed deck
    uint32_t count;
    uint32_t flags[GM_DECK_SEALED_FLAGS];
    uint32_t showAll;
};

// The skills area as tests read it.
struct GmDeckSkillsState {
    uint32_t agent;
    GmDeckSealed sealed;
};

// clang-format off
uint32_t DeckBuilderProc(const FrameMsgHdr* hdr, const void* arg, void* out); // create: const uint32_t* agent or null
uint32_t DeckBuilderAttribPanelProc(const FrameMsgHdr* hdr, const void* arg, void* out);
uint32_t DeckBuilderSkillsProc(const FrameMsgHdr* hdr, const void* arg, void* out);
uint32_t DeckBuilderSummaryProc(const FrameMsgHdr* hdr, const void* arg, void* out);
uint32_t DeckBuilderToggleProc(const FrameMsgHdr* hdr, const void* arg, void* out);
// The values the profession list offers an agent, in order; empty when it offers none.
std::vector<uint32_t> DeckBuilderProfessions(uint32_t agent);
// The skills the list holds for an agent, in order, each with its flag.
std::vector<GmCtlSkillListEntry> DeckBuilderSkillsFor(uint32_t agent, const GmDeckSealed& sealed);
uint32_t DeckBuilderPvpSkill(uint32_t skill, bool pvp);   // the PvP version where there is one
bool     DeckBuilderUsesPvpSkills();                      // the current mission's rule
uint32_t DeckBuilderGetListSlot(uint32_t agent);          // 0 the character, 1-7 heroes; 8 none
// clang-format on
