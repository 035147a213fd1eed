// The effect monitors: "Effects" shows as icons the effects lying on one agent (plus the
// counter, morale and mission-progress indicators), "SkillUpkeep" the effects that agent
// maintains on others. One window class; style GM_EFFECT_STYLE_UPKEEP makes the upkeep monitor.
// The window owns no game state: it mirrors the character client's buff records and follows
// its events. Icons are children sorted into groups (their user value, GM_EFFECT_GROUP_UNSORTED
// until sorted) and laid out as a grid growing from the corner of the screen nearest to the
// window; an icon that appears or is renewed moves to the end of its group and flies in.
#pragma once

#include <cstdint>

#include "engine/frame/frameapi.h"
#include "hv/char/cli/charcliapi.h"

// Styles of the window.
constexpr uint32_t GM_EFFECT_STYLE_FILL = 0x1000;      // measures as the whole available size
constexpr uint32_t GM_EFFECT_STYLE_UPKEEP = 0x2000;    // the maintained effects
constexpr uint32_t GM_EFFECT_STYLE_COMMANDER = 0x4000; // an agent commander's: icons get 0x1000
constexpr uint32_t GM_EFFECT_ICON_STYLE = 0x300;
constexpr uint32_t GM_EFFECT_ICON_STYLE_COMMANDER = 0x1300;

// Messages of the window.
constexpr uint32_t GM_EFFECT_MSG_SET_AGENT = 70;     // the agent id as the pointer value
constexpr uint32_t GM_EFFECT_MSG_SET_ICON_SIZE = 71; // arg: const float*, the largest icon side
constexpr float GM_EFFECT_ICON_SIZE_DEFAULT = 52;

// Messages and notifications of every icon.
constexpr uint32_t GM_EFFECT_ICON_MSG_FLOAT = 70;     // fly in unless already flying
constexpr uint32_t GM_EFFECT_ICON_MSG_PLACEMENT = 71; // the window's placement flags as the value
constexpr uint32_t GM_EFFECT_ICON_MSG_ADD = 72;       // skill effects: const CharCliBuffTarget*
constexpr uint32_t GM_EFFECT_ICON_NOTIFY_ACTIVATE = 6;
constexpr uint32_t GM_EFFECT_ICON_NOTIFY_CLOSE = 7;

// Child codes of the icons.
constexpr uint32_t GM_EFFECT_CODE_PROGRESS = 1; // the mission progress of skill 1912
constexpr uint32_t GM_EFFECT_CODE_COUNTER = 2;
constexpr uint32_t GM_EFFECT_CODE_MORALE = 3;
constexpr uint32_t CTL_EFFECT_SKILL_FIRST = 4; // + skill id
constexpr uint32_t CTL_EFFECT_SKILL_TERM = 0x1000004;
constexpr uint32_t CTL_EFFECT_UPKEEP_FIRST = CTL_EFFECT_SKILL_TERM; // + buff id
constexpr uint32_t CTL_EFFECT_UPKEEP_TERM = 0x2000004;              // from here: other children
constexpr uint32_t GM_EFFECT_SKILL_PROGRESS = 1912;
constexpr uint32_t GM_EFFECT_SKILL_LINKED_TARGET = 2854;
constexpr uint32_t GM_EFFECT_SKILL_TYPE_UNNOTED =
    8; // the help guide learns of no effect of it // its link names a target, not an effect

// Sort groups, in the order the icons stand.
constexpr uint32_t GM_EFFECT_GROUP_UNSORTED = 14;
constexpr uint32_t GM_EFFECT_GROUP_UPKEEP = 3;
constexpr uint32_t GM_EFFECT_GROUP_OTHER_SKILL = 13;

// Placement flags the window gives its icons.
constexpr uint32_t GM_EFFECT_PLACE_RIGHT = 1;    // centre in the right half of the screen
constexpr uint32_t GM_EFFECT_PLACE_LOWER = 2;    // centre in the lower half
constexpr uint32_t GM_EFFECT_PLACE_VERTICAL = 4; // narrower than high

// Children of the icons.
constexpr uint32_t GM_EFFECT_SKILL_IMAGE = 0; // skill effects: the skill image; floater 1
constexpr uint32_t GM_EFFECT_SKILL_FLOATER = 1;
constexpr uint32_t GM_EFFECT_UPKEEP_IMAGE = 1; // maintained effects: the skill image; floater 0
constexpr uint32_t GM_EFFECT_SPECIAL_FLOATER = 0;
constexpr uint32_t GM_EFFECT_SPECIAL_IMAGE = 1; // counter, morale, progress: the picture
constexpr uint32_t GM_EFFECT_SPECIAL_TEXT = 2;  // counter and morale
constexpr uint32_t GM_EFFECT_PROGRESS_BAR = 2;  // progress: bar and text
constexpr uint32_t GM_EFFECT_PROGRESS_TEXT = 3;

// Art and texts.
constexpr uint32_t GM_EFFECT_ART_COUNTER = 193167;
constexpr uint32_t GM_EFFECT_ART_MORALE_RAISED = 32745;
constexpr uint32_t GM_EFFECT_ART_MORALE_LOWERED = 32746;
constexpr uint32_t GM_EFFECT_ART_PROGRESS = 193170; // two icons: 0 open, 1 closed
constexpr uint32_t GM_EFFECT_TEXT_NUMBER = 4;       // {number}
constexpr uint32_t GM_EFFECT_TEXT_COUNT_OTHER = 50498;
constexpr uint32_t GM_EFFECT_TEXT_COUNT_OWN = 50499;
constexpr uint32_t GM_EFFECT_TEXT_MORALE_UP_OTHER = 50500;
constexpr uint32_t GM_EFFECT_TEXT_MORALE_UP_OWN = 50501;
constexpr uint32_t GM_EFFECT_TEXT_MORALE_DOWN_OTHER = 50502;
constexpr uint32_t GM_EFFECT_TEXT_MORALE_DOWN_OWN = 50503;
constexpr uint32_t GM_EFFECT_TEXT_COMPLETE = 64875;
constexpr uint32_t GM_EFFECT_TEXT_OPEN_MEDALS = 64876;
constexpr uint32_t GM_EFFECT_TEXT_OPEN = 64877;
constexpr uint32_t GM_EFFECT_TEXT_NOT_COMPLETABLE = 64878;
constexpr uint32_t GM_EFFECT_TEXT_FLAG_MAP_DONE = 64879;
constexpr uint32_t GM_EFFECT_TEXT_FLAG_MAP_LEFT = 64880;
constexpr uint32_t GM_EFFECT_BAR_DONE_COLOR = 0xFFCCAA00;
constexpr uint32_t GM_EFFECT_BAR_OPEN_COLOR = 0xFFCC0000;

// Target actions the special icons send with the chat-link key.
constexpr uint32_t GM_EFFECT_LINK_PROGRESS = 4;
constexpr uint32_t GM_EFFECT_LINK_COUNTER = 6;
constexpr uint32_t GM_EFFECT_LINK_MORALE = 7;
constexpr uint32_t GM_EFFECT_LINK_SKILL_TARGET = 8;
// Selection flags of a press on a skill effect's source: select; a double click also acts.
constexpr uint32_t GM_EFFECT_SELECT_FLAGS = 6;
constexpr uint32_t GM_EFFECT_SELECT_FLAGS_DOUBLE = 7;

// The flag preference that hides the icons' tool tips.
constexpr uint32_t GM_EFFECT_PREF_HIDE_TIPS = 51;

// Skill-effect timer (seconds).
constexpr float GM_EFFECT_OPACITY_EXPIRED = 0.25f;

// Where an icon's tool tip lies: the anchor and tip flags of FrameSetTooltipPlacement.
struct GmEffectTipPlacement {
    uint32_t anchor, tip;
};

// The grid of the icons in a window of a size.
struct GmEffectGrid {
    float size;         // the icons' side
    uint32_t perRow;    // icons across
    uint32_t perColumn; // icons down
    bool vertical;      // fills along y first
    FramePoint start;   // the first icon's corner
    FramePoint step;    // signed, per axis
};

// The mission state the progress icon shows.
struct GmEffectMissionState {
    bool completable, usesMedals, complete;
};

// What the progress icon shows for {A done, B left}.
struct GmEffectProgressLook {
    uint32_t image; // 0 open, 1 closed
    bool barShown, textShown;
    uint32_t barColor;
    uint32_t tipText;
};

// A skill-effect icon as its owner's tests read it.
struct GmEffectSkillIconState {
    uint32_t agent, skill;
    uint32_t instances;
    uint32_t shownLevel;
    float longest, elapsed, total, blinkStart;
    bool ticking;
};

// clang-format off
uint32_t GmEffectProc(const FrameMsgHdr* hdr, const void* arg, void* out);
uint32_t GmEffectSkillIconProc(const FrameMsgHdr* hdr, const void* arg, void* out);    // {agent, skill}
uint32_t GmEffectUpkeepIconProc(const FrameMsgHdr* hdr, const void* arg, void* out);   // GmEffectUpkeepCreate
uint32_t GmEffectProgressIconProc(const FrameMsgHdr* hdr, const void* arg, void* out); // {agent}
uint32_t GmEffectCounterIconProc(const FrameMsgHdr* hdr, const void* arg, void* out);  // {agent}
uint32_t GmEffectMoraleIconProc(const FrameMsgHdr* hdr, const void* arg, void* out);   // {agent}

// The sort group of an icon code (skill type for skill effects); GM_EFFECT_GROUP_UNSORTED
// when the type has no group.
uint32_t GmEffectSortGroup(uint32_t code, uint32_t skillType);
uint32_t GmEffectPlacementFlags(FramePoint centreInRoot, FramePoint rootSize, float width, float height);
GmEffectTipPlacement GmEffectGetTipPlacement(uint32_t placementFlags);
GmEffectGrid GmEffectGetGrid(float width, float height, float maxIconSize, uint32_t placementFlags);
// The size a window of n icons asks for; a dimension holding no whole icon measures 0.
FramePoint GmEffectMeasure(uint32_t icons, float width, float height, float maxIconSize);
float    GmEffectBlinkStart(float seconds);                   // when a timer starts to blink
float    GmEffectBlinkStep(float total, float blinkStart);    // the time to the next toggle
GmEffectMissionState GmEffectGetMissionState(uint32_t mission);
GmEffectProgressLook GmEffectGetProgressLook(uint32_t done, uint32_t left,
                                             const GmEffectMissionState& mission, bool progressMap);
GmEffectSkillIconState GmEffectSkillIconGetState(uint32_t frameId); // the frame must be such an icon
// clang-format on

// The create record of a maintained-effect icon.
struct GmEffectUpkeepCreate {
    uint32_t sourceAgent;
    CharCliBuffSource buff;
};
