// The skill bar: the eight skill hot keys of one agent (the controlled character, a hero, or
// the agent a deck builder edits) as eight slots, each a skill image. The player uses skills
// from it, reorders them by dragging and, in outposts, fills it from skill lists. The bar owns
// no game state: the hot keys live in the character client, which the slots mirror.
#pragma once

#include <cstdint>

#include "engine/frame/frameapi.h"

// Style bits of the bar; the slots get 0x1000, 0x2000 and 0x4000.
constexpr uint32_t GM_SKILL_BAR_STYLE_TIPS_ALWAYS = 0x1000; // tooltips despite preference 52
constexpr uint32_t SKILL_SLOT_STYLE_DECK_BUILDER_BUTTON = 0x2000;
constexpr uint32_t GM_SKILL_BAR_STYLE_USE = 0x4000;       // clicks use skills; key labels
constexpr uint32_t GM_SKILL_BAR_STYLE_FRAME_ART = 0x8000; // the locked/unlocked frame art
constexpr uint32_t GM_SKILL_BAR_STYLE_ONE_ROW = 0x10000;
constexpr uint32_t GM_SKILL_BAR_SLOT_STYLES = 0x7000;

// Messages of the bar.
constexpr uint32_t GM_SKILL_BAR_MSG_ICON_DIMS = 70; // out: FramePoint, slot 0's size
constexpr uint32_t GM_SKILL_BAR_MSG_SET_AGENT = 71; // the agent id as the pointer value
// Messages of a slot.
constexpr uint32_t GM_SKILL_SLOT_MSG_SET_AGENT = 70; // the agent id as the pointer value
constexpr uint32_t GM_SKILL_SLOT_MSG_SET_MODE = 71;  // GmSkillBarMode*
constexpr uint32_t GM_SKILL_SLOT_IMAGE = 2;          // the slot's skill image child
constexpr uint32_t GM_SKILL_SLOT_DARKENER = 0;       // the deck builder's darkening child

// Game events of the deck builder and the hints the bar hears or sends.
constexpr uint32_t GM_EVENT_DECK_BUILDER_DARKEN = 0x1000018B; // the value itself; non-zero darkens
constexpr uint32_t GM_EVENT_DECK_BUILDER_QUERY = 0x1000018C;  // out: uint32_t, the edited agent
constexpr uint32_t GM_EVENT_SKILL_HINT = 0x1000019A; // hint code itself; hot key + 6 flashes

constexpr uint32_t GM_SKILL_BAR_MODE_EDGES = 4;           // undecided
constexpr uint32_t GM_SKILL_BAR_MODE_TYPES = 2;           // undecided
constexpr uint32_t GM_SKILL_BAR_DROP_BAR_SLOT = 3;        // a drop effect: accepted
constexpr uint32_t GM_SKILL_BAR_DROP_ON_FIELD = 5;        // the slot's skill left the bar
constexpr uint32_t GM_SKILL_BAR_FIRST_KEY_COMMAND = 164;  // key command of hot key 0
constexpr uint32_t GM_TEXT_LIMITED_SKILL_REMOVED = 72196; // {1: 3, 10: skill name}
constexpr uint32_t GM_SKILL_BAR_CHAT_CHANNEL = 10;

// Docked edge (0 bottom, 1 left, 2 right, 3 top) and type (0 locked, 1 unlocked).
struct GmSkillBarMode {
    uint32_t edge;
    uint32_t type;
};

struct GmSkillBarGrid {
    uint32_t columns, rows;
    float size;
};

// One row of the mode table.
struct GmSkillBarModeRow {
    uint32_t artFileId;
    float margins[4];
    uint32_t tipAnchor, tipFlags;
    FramePoint tipOffset;
    uint32_t mirror; // 1 mirror x, 2 mirror y
};

// clang-format off
uint32_t        GmSkillBarProc(const FrameMsgHdr* hdr, const void* arg, void* out);
uint32_t        GmSkillSlotProc(const FrameMsgHdr* hdr, const void* arg, void* out);
GmSkillBarGrid  GmSkillBarGetGrid(float width, float height, uint32_t styles);
uint32_t        GmSkillBarGetEdge(const FrameAfterLayoutMsg& placed);
const GmSkillBarModeRow& GmSkillBarGetModeRow(GmSkillBarMode mode);
// The frame art's rectangle around the paint rectangle, mirrored as the row says.
FrameRectF      GmSkillBarGetArtRect(const FrameRectF& paint, GmSkillBarMode mode);
// The recharge pair a slot shows: {0, 0} none, +infinity both when disabled.
void            GmSkillSlotGetRecharge(uint32_t skill, uint32_t rechargeMs, float pair[2]);
// clang-format on
