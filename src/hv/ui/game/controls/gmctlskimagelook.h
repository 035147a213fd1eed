// What a skill image shows, decided from plain inputs so the frame only gathers them: the
// border cell and the duration bar's colour by the skill's kind, the border geosets' texture
// coordinates, the requirement markers and which overlays may show at once.
#pragma once

#include <cstdint>

struct ConstSkillRow;

// Style bits of the skill image frame.
constexpr uint32_t GM_CTL_SKILL_IMAGE_STYLE_KIND_FRAMES = 0x1000; // border and bar by kind
constexpr uint32_t GM_CTL_SKILL_IMAGE_STYLE_WARN_ON_FAILED_REQUIREMENTS = 0x2000;

constexpr uint32_t GM_CTL_SKILL_IMAGE_CELLS = 12;       // border cells in the frames texture
constexpr uint32_t GM_CTL_SKILL_IMAGE_CELL_EMPTY = 8;   // the plain border; 9 is its elite form
constexpr uint32_t GM_CTL_SKILL_IMAGE_CELL_TEXELS = 56; // a cell's side in the 256-texel art

// Markers "none" of the requirement overlay.
constexpr uint32_t GM_CTL_SKILL_COMBO_NONE = 6;
constexpr uint32_t GM_CTL_SKILL_WEAPON_NONE = 9;

// The border cell of a skill's row (null: the empty slot) under the frame's style.
uint32_t GmCtlSkillImageGetCell(const ConstSkillRow* skill, uint32_t style);
// The duration bar's colour (ARGB) of a skill's row (null: the empty slot) under the style.
uint32_t GmCtlSkillImageGetKindColor(const ConstSkillRow* skill, uint32_t style);

// One border geoset: the unit square's corners (0,0), (1,0), (0,1), (1,1), drawn as triangles
// 0,2,1 and 1,2,3; set 0 maps the icon's inner 56 x 56 texels, set 1 the border cell.
struct GmCtlSkillImageGeosetUv {
    float uv[4][2][2]; // [corner][set][u, v]
};
GmCtlSkillImageGeosetUv GmCtlSkillImageGetGeosetUv(uint32_t cell); // cell < 12

// What the requirement markers are decided from; the frame reads it from the clients.
struct GmCtlSkillRequirementInput {
    const ConstSkillRow* skill = nullptr; // null: no skill
    uint32_t style = 0;                   // the frame's style bits
    bool hasAgent = false;                // the control follows an agent
    bool agentIsControlled = false;
    bool targetIsFoe = false;    // a live target view whose allegiance is 2 or 3
    uint32_t targetCombo = 0;    // the target's combo state (its status dot)
    uint32_t targetStatus = 0;   // the target's status bits
    bool observer = false;       // the client only watches
    uint32_t weaponItemType = 0; // type of the item in equip slot 0; 0: none
};

struct GmCtlSkillRequirementMarkers {
    uint32_t provided = GM_CTL_SKILL_COMBO_NONE; // 0..5
    uint32_t required = GM_CTL_SKILL_COMBO_NONE; // 0..5
    uint32_t weapon = GM_CTL_SKILL_WEAPON_NONE;  // 0..8
    bool failed = false;
    bool operator==(const GmCtlSkillRequirementMarkers&) const = default;
};

GmCtlSkillRequirementMarkers
GmCtlSkillImageEvaluateRequirements(const GmCtlSkillRequirementInput& in);
bool GmCtlSkillRequirementMarkersAreNone(const GmCtlSkillRequirementMarkers& markers);

// Overlay children that take part in the arbitration.
constexpr uint32_t GM_CTL_SKILL_OVERLAY_ADRENALINE = 1;
constexpr uint32_t GM_CTL_SKILL_OVERLAY_CAPTURE = 2;
constexpr uint32_t GM_CTL_SKILL_OVERLAY_UNAVAILABLE = 4;
constexpr uint32_t GM_CTL_SKILL_OVERLAY_PENDING = 9;
constexpr uint32_t GM_CTL_SKILL_OVERLAY_IDLE_GLOW = 11;
constexpr uint32_t GM_CTL_SKILL_OVERLAY_RECHARGE = 12;
constexpr uint32_t GM_CTL_SKILL_OVERLAY_REQUIREMENTS = 13;

// Shown bits of the arbitration.
constexpr uint32_t GM_CTL_SKILL_SHOWN_ADRENALINE = 0x1;
constexpr uint32_t GM_CTL_SKILL_SHOWN_UNAVAILABLE = 0x2;
constexpr uint32_t GM_CTL_SKILL_SHOWN_PENDING = 0x4;
constexpr uint32_t GM_CTL_SKILL_SHOWN_RECHARGE = 0x8;
constexpr uint32_t GM_CTL_SKILL_SHOWN_FAILED = 0x10;

struct GmCtlSkillArbitrationInput {
    uint32_t present = 0;            // bit n: overlay child n exists
    bool requirementsFailed = false; // child 13's answer
    bool idleGlow = false;
};

struct GmCtlSkillArbitration {
    uint32_t shown = 0;    // GM_CTL_SKILL_SHOWN_*
    uint32_t hidden = 0;   // bit n: present child n is hidden
    bool idleGlow = false; // child 11 should exist
    bool operator==(const GmCtlSkillArbitration&) const = default;
};

// Which present overlays show: the veil over the clock over the pending mark, the adrenaline
// fill only beside the clock, and the idle glow only when nothing else shows.
GmCtlSkillArbitration GmCtlSkillImageArbitrate(const GmCtlSkillArbitrationInput& in);
