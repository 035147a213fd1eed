/*
 * Turns a skill's row and plain state into what its image should show, without touching any frame
 * or keeping state between calls. One group picks a border cell and bar colour from the skill's
 * kind, and the cell number then selects the texture coordinates. Another compares the skill's
 * combo and weapon requirements with the target and held item, giving marker numbers and a failed
 * flag. The arbitration takes such a flag with the overlays that exist and settles which of them
 * stay visible, so requirements have to be evaluated before it.
 */
#include "hv/ui/game/controls/gmctlskimagelook.h"

#include "base/os/win32/exe/errdump/errapi.h"
#include "hv/const/constskill.h"

namespace {

// Skill kinds (row word 3) that have a border and a colour of their own.
constexpr uint32_t KIND_A = 4;
constexpr uint32_t KIND_B = 6;
constexpr uint32_t KIND_C = 8;
// Matters for the provided marker alone; the cell and colour switches send this kind to their
// default.
constexpr uint32_t KIND_PROVIDES_D = 25;
constexpr uint32_t PROFESSION_OTHER_B = 10; // kind B's other look

// Keeps the five bits that RequiredMarker and ComboMet know; a higher bit could never be met and
// would fail the skill for good.
constexpr uint32_t COMBO_REQUIREMENT_MASK = 0x1F;
constexpr uint32_t STATUS_MEETS_BIT_8 =
    0x80; // target status bits that meet requirement bits 8 and 0x10
constexpr uint32_t STATUS_MEETS_BIT_10 = 0x800;

uint32_t Kind(const ConstSkillRow* row) {
    return row->words[CONST_SKILL_WORD_TYPE];
}

bool IsElite(const ConstSkillRow* row) {
    return (row->words[CONST_SKILL_WORD_FLAGS] & CONST_SKILL_FLAG_ELITE) != 0;
}

uint32_t Profession(const ConstSkillRow* row) {
    return ConstSkillByte(*row, CONST_SKILL_BYTE_PROFESSION);
}

uint32_t ProvidedMarker(const ConstSkillRow* row) {
    if (!row)
        return GM_CTL_SKILL_COMBO_NONE;
    // The row's own combo byte wins; the kind is consulted only when that byte is not 1, 2 or 3.
    switch (ConstSkillByte(*row, CONST_SKILL_BYTE_COMBO_PROVIDED)) {
    case 1:
        return 1;
    case 2:
        return 2;
    case 3:
        return 0;
    default:
        break;
    }
    switch (Kind(row)) {
    case KIND_A:
        return 4;
    case KIND_B:
        return 3;
    case KIND_PROVIDES_D:
        return 5;
    default:
        return GM_CTL_SKILL_COMBO_NONE;
    }
}

// The required combo marker by the requirement's most telling bit.
uint32_t RequiredMarker(uint32_t req) {
    // The order of tests is the priority, not the bits' size: 0x9 gives marker 0 for bit 1, and
    // bit 8 goes unshown though it still has to be met.
    if (req & 2)
        return 1;
    if (req & 4)
        return 2;
    if (req & 1)
        return 0;
    if (req & 8)
        return 3;
    if (req & 0x10)
        return 4;
    return GM_CTL_SKILL_COMBO_NONE;
}

// Builds the met bits in the requirement's own layout, so the caller can subtract them with a
// mask. Combo state 1 sets bit 2, state 2 sets bit 4 and state 3 sets bit 1. A target that is no
// foe meets nothing.
uint32_t ComboMet(const GmCtlSkillRequirementInput& in) {
    if (!in.targetIsFoe)
        return 0;
    uint32_t met = 0;
    if (in.targetCombo == 3)
        met |= 1;
    if (in.targetCombo == 1)
        met |= 2;
    if (in.targetCombo == 2)
        met |= 4;
    if (in.targetStatus & STATUS_MEETS_BIT_8)
        met |= 8;
    if (in.targetStatus & STATUS_MEETS_BIT_10)
        met |= 0x10;
    return met;
}

uint32_t WeaponMarker(uint32_t w) {
    // The two group masks must come before the single bits, or 0x46 would match bit 2 and give
    // marker 1 instead of 5. Bit 4 has no marker of its own, so a requirement of just 4 yields
    // none.
    if ((w & 0xB9) == 0xB9)
        return 4;
    if ((w & 0x46) == 0x46)
        return 5;
    static const struct {
        uint32_t bit, marker;
    } ORDER[] = {{1, 0}, {2, 1}, {8, 2}, {0x10, 3}, {0x20, 6}, {0x40, 7}, {0x80, 8}};
    for (const auto& o : ORDER)
        if (w & o.bit)
            return o.marker;
    return GM_CTL_SKILL_WEAPON_NONE;
}

// The weapon-kind bit an item type satisfies; 0 for other types and no item.
uint32_t WeaponBit(uint32_t itemType) {
    switch (itemType) {
    case 2:
        return 1;
    case 5:
        return 2;
    case 15:
        return 0x10;
    case 22:
    case 26:
        return 4;
    case 27:
        return 0x80;
    case 32:
        return 8;
    case 35:
        return 0x20;
    case 36:
        return 0x40;
    default:
        return 0;
    }
}

} // namespace

uint32_t GmCtlSkillImageGetCell(const ConstSkillRow* skill, uint32_t style) {
    if (!skill)
        return GM_CTL_SKILL_IMAGE_CELL_EMPTY;
    // Each look has its elite form in the next cell, so elite is simply added: kind B with
    // profession 10 and the elite flag gives 10 + 1 = 11.
    uint32_t elite = IsElite(skill) ? 1 : 0;
    if (!(style & GM_CTL_SKILL_IMAGE_STYLE_KIND_FRAMES))
        return GM_CTL_SKILL_IMAGE_CELL_EMPTY + elite;
    switch (Kind(skill)) {
    case KIND_A:
        return 4 + elite;
    case KIND_B:
        return (Profession(skill) == PROFESSION_OTHER_B ? 10 : 2) + elite;
    case KIND_C:
        return 0 + elite;
    default:
        return 6 + elite;
    }
}

uint32_t GmCtlSkillImageGetKindColor(const ConstSkillRow* skill, uint32_t style) {
    if (!skill)
        return 0xFFFFFFFF;
    if (!(style & GM_CTL_SKILL_IMAGE_STYLE_KIND_FRAMES))
        return 0xFFC3C1BB;
    switch (Kind(skill)) {
    case KIND_A:
        return 0xFFE93DB5;
    case KIND_B:
        return Profession(skill) == PROFESSION_OTHER_B ? 0xFFBE9F49 : 0xFFA8D438;
    case KIND_C:
        return 0xFFDFB13E;
    default:
        return 0xFF4E9C49;
    }
}

GmCtlSkillImageGeosetUv GmCtlSkillImageGetGeosetUv(uint32_t cell) {
    // Border cells (x, y) in the frames texture by cell number.
    static const uint32_t CELLS[GM_CTL_SKILL_IMAGE_CELLS][2] = {
        {0, 56},  {56, 56}, {112, 56}, {168, 56}, {0, 112},   {56, 112},
        {112, 0}, {168, 0}, {0, 0},    {56, 0},   {112, 112}, {168, 112}};
    ASSERTMSG(cell < GM_CTL_SKILL_IMAGE_CELLS, "cell < arrsize(s_cells)");
    constexpr float TEXELS = 256.0f;
    constexpr float HALF = 1.0f / 512.0f; // half a texel inset keeps neighbours out
    const float cx = float(CELLS[cell][0]), cy = float(CELLS[cell][1]);
    // Cell 3 starts at x = 168, so u runs from 168/256 + 1/512 = 0.6582 to 224/256 - 1/512 =
    // 0.8730.
    const float cellU0 = cx / TEXELS + HALF;
    const float cellU1 = (cx + GM_CTL_SKILL_IMAGE_CELL_TEXELS) / TEXELS - HALF;
    const float cellVTop = (cy + GM_CTL_SKILL_IMAGE_CELL_TEXELS) / TEXELS - HALF; // at y = 0
    const float cellVBottom = cy / TEXELS + HALF;                                 // at y = 1
    GmCtlSkillImageGeosetUv out = {};
    for (uint32_t corner = 0; corner < 4; ++corner) {
        // Bit 0 of the corner is x and bit 1 is y. Corners at y = 1 take the smaller v, in both
        // sets.
        const bool right = (corner & 1) != 0, bottom = (corner & 2) != 0;
        // The icon's 56 x 56 centre of its 64 x 64 texels.
        out.uv[corner][0][0] = right ? 0.9375f : 0.0625f;
        out.uv[corner][0][1] = bottom ? 0.0625f : 0.9375f;
        out.uv[corner][1][0] = right ? cellU1 : cellU0;
        out.uv[corner][1][1] = bottom ? cellVBottom : cellVTop;
    }
    return out;
}

GmCtlSkillRequirementMarkers
GmCtlSkillImageEvaluateRequirements(const GmCtlSkillRequirementInput& in) {
    GmCtlSkillRequirementMarkers out;
    out.provided = ProvidedMarker(in.skill);

    bool comboFailed = false;
    // Combo requirements are judged just for the controlled agent; the weapon check below accepts
    // any agent.
    if (in.skill && in.hasAgent && in.agentIsControlled) {
        uint32_t req = in.skill->words[CONST_SKILL_WORD_COMBO_REQUIREMENT] & COMBO_REQUIREMENT_MASK;
        if (req) {
            out.required = RequiredMarker(req);
            // Every required bit has to be met: 0xA needs both combo state 1 and status bit 0x80.
            comboFailed = (req & ~ComboMet(in)) != 0;
        }
    }

    bool weaponFailed = false;
    if (in.skill && in.hasAgent) {
        uint32_t w = in.skill->words[CONST_SKILL_WORD_WEAPON_REQUIREMENT];
        if (w) {
            out.weapon = WeaponMarker(w);
            // Unlike the combo, one matching bit is enough: 0x46 accepts item type 5, which gives
            // bit 2. No item gives 0 and fails. Without a marker, or for an observer, the weapon
            // can't fail.
            if (out.weapon != GM_CTL_SKILL_WEAPON_NONE && !in.observer)
                weaponFailed = (w & WeaponBit(in.weaponItemType)) == 0;
        }
    }

    // With the warning style a marker stays only if its requirement failed. Without it the
    // required combo marker stays whether met or not, while the weapon marker and the failed flag
    // are dropped.
    if (in.style & GM_CTL_SKILL_IMAGE_STYLE_WARN_ON_FAILED_REQUIREMENTS) {
        if (!comboFailed)
            out.required = GM_CTL_SKILL_COMBO_NONE;
        if (!weaponFailed)
            out.weapon = GM_CTL_SKILL_WEAPON_NONE;
        out.failed = comboFailed || weaponFailed;
    } else {
        out.weapon = GM_CTL_SKILL_WEAPON_NONE;
        out.failed = false;
    }
    return out;
}

// The failed flag needn't be tested for evaluated markers, since a failure there leaves its
// required or weapon marker set.
bool GmCtlSkillRequirementMarkersAreNone(const GmCtlSkillRequirementMarkers& markers) {
    return markers.provided == GM_CTL_SKILL_COMBO_NONE &&
           markers.required == GM_CTL_SKILL_COMBO_NONE &&
           markers.weapon == GM_CTL_SKILL_WEAPON_NONE;
}

// The order of the blocks is the priority, as each looks at what was shown before it. With
// children 1, 9 and 12 present, the clock shows, 9 is hidden and 1 joins the clock: shown 0x9,
// hidden 0x200.
GmCtlSkillArbitration GmCtlSkillImageArbitrate(const GmCtlSkillArbitrationInput& in) {
    GmCtlSkillArbitration out;
    auto present = [&](uint32_t child) { return (in.present >> child & 1) != 0; };
    auto hide = [&](uint32_t child) { out.hidden |= 1u << child; };
    if (present(GM_CTL_SKILL_OVERLAY_UNAVAILABLE))
        out.shown = GM_CTL_SKILL_SHOWN_UNAVAILABLE;
    if (present(GM_CTL_SKILL_OVERLAY_RECHARGE)) {
        if (out.shown)
            hide(GM_CTL_SKILL_OVERLAY_RECHARGE);
        else
            out.shown = GM_CTL_SKILL_SHOWN_RECHARGE;
    }
    if (present(GM_CTL_SKILL_OVERLAY_PENDING)) {
        if (out.shown)
            hide(GM_CTL_SKILL_OVERLAY_PENDING);
        else
            out.shown = GM_CTL_SKILL_SHOWN_PENDING;
    }
    if (present(GM_CTL_SKILL_OVERLAY_ADRENALINE)) {
        // The recharge bit is masked out, so the clock alone doesn't hide the fill but the veil or
        // pending mark does.
        if (out.shown & ~GM_CTL_SKILL_SHOWN_RECHARGE)
            hide(GM_CTL_SKILL_OVERLAY_ADRENALINE);
        else
            out.shown |= GM_CTL_SKILL_SHOWN_ADRENALINE;
    }
    // A failed requirement hides no other overlay, but its bit still turns off the idle glow
    // below.
    if (present(GM_CTL_SKILL_OVERLAY_REQUIREMENTS) && in.requirementsFailed)
        out.shown |= GM_CTL_SKILL_SHOWN_FAILED;
    out.idleGlow = in.idleGlow && !out.shown;
    return out;
}
