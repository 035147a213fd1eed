// What a skill image shows: border cells and kind colours, the border geosets' texture
// coordinates, the requirement markers and the overlays' arbitration, over hand-made rows.
#include "hv/ui/game/controls/gmctlskimagelook.h"

#include <gtest/gtest.h>

#include "hv/const/constskill.h"

namespace {

// Both style bits are wanted as plain uint32_t values, so that the case tables below can combine
// them, as in KIND | WARN, and pass 0 for a style with neither.
constexpr uint32_t KIND = GM_CTL_SKILL_IMAGE_STYLE_KIND_FRAMES;
constexpr uint32_t WARN = GM_CTL_SKILL_IMAGE_STYLE_WARN_ON_FAILED_REQUIREMENTS;

// Builds a zeroed row and sets only what the kind tests need. A word a test does not write
// therefore reads as 0, which the requirement tests below count on: with type 0 and no combo
// provided, the row has no provided marker of its own. Profession fills the whole word, so it must
// stay below 256 to be read back from the low byte.
ConstSkillRow Row(uint32_t type, bool elite = false, uint32_t profession = 0) {
    ConstSkillRow row = {};
    row.words[CONST_SKILL_WORD_TYPE] = type;
    row.words[CONST_SKILL_WORD_FLAGS] = elite ? CONST_SKILL_FLAG_ELITE : 0;
    row.words[CONST_SKILL_BYTE_PROFESSION / 4] = profession; // byte 40 is word 10's low byte
    return row;
}

// Cells come in pairs, the even one plain and the odd one elite, while elite never changes the
// colour. Without KIND the pair is 8 and 9. With it the type picks the pair, and profession 10
// matters for type 6 alone in these rows: it moves from cell 2 to cell 10 and changes colour,
// whereas types 8 and 5 keep cells 0 and 6.
TEST(GmCtlSkillImageLook, CellAndKindColorFollowKindOnlyWithKindFrames) {
    struct Case {
        uint32_t type;
        bool elite;
        uint32_t profession;
        uint32_t style;
        uint32_t cell;
        uint32_t color;
    } cases[] = {
        {4, false, 0, 0, 8, 0xFFC3C1BB},      {4, true, 0, 0, 9, 0xFFC3C1BB},
        {4, false, 0, KIND, 4, 0xFFE93DB5},   {4, true, 0, KIND, 5, 0xFFE93DB5},
        {6, false, 3, KIND, 2, 0xFFA8D438},   {6, true, 3, KIND, 3, 0xFFA8D438},
        {6, false, 10, KIND, 10, 0xFFBE9F49}, {6, true, 10, KIND, 11, 0xFFBE9F49},
        {8, false, 10, KIND, 0, 0xFFDFB13E},  {8, true, 0, KIND, 1, 0xFFDFB13E},
        {5, false, 10, KIND, 6, 0xFF4E9C49},  {5, true, 0, KIND | WARN, 7, 0xFF4E9C49},
    };
    for (const Case& c : cases) {
        ConstSkillRow row = Row(c.type, c.elite, c.profession);
        // EXPECT failures do not stop the loop, so the trace is what tells which row of the table
        // a message belongs to.
        SCOPED_TRACE(testing::Message()
                     << "type " << c.type << " elite " << c.elite << " style " << c.style);
        EXPECT_EQ(GmCtlSkillImageGetCell(&row, c.style), c.cell);
        EXPECT_EQ(GmCtlSkillImageGetKindColor(&row, c.style), c.color);
    }
    // The empty slot: the plain border and white, whatever the style.
    for (uint32_t style : {0u, KIND}) {
        // A null row is a legal argument for both calls and is how an empty slot is asked for, so
        // neither may read the row before testing it.
        EXPECT_EQ(GmCtlSkillImageGetCell(nullptr, style), 8u);
        EXPECT_EQ(GmCtlSkillImageGetKindColor(nullptr, style), 0xFFFFFFFFu);
    }
}

TEST(GmCtlSkillImageLook, GeosetsMapTheIconCentreAndTheirBorderCellInsetByHalfATexel) {
    // Half a texel of a 256 texel wide texture, 0.5 / 256. With linear filtering, a coordinate on
    // the exact cell edge would blend in texels of the neighbouring cell.
    const float h = 1.0f / 512;
    struct Case {
        // Corner of each 56 texel cell in the texture. The column is cell % 4, but the row does
        // not follow from cell / 4: cells 6 and 8 both lie in the row at 0, cells 0 and 3 at 56
        // and cell 11 at 112.
        uint32_t cell, cx, cy;
    } cases[] = {{0, 0, 56}, {3, 168, 56}, {6, 112, 0}, {8, 0, 0}, {11, 168, 112}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.cell);
        GmCtlSkillImageGeosetUv g = GmCtlSkillImageGetGeosetUv(c.cell);
        // Corner 0 is (0, 0), the top left; corner 3 is (1, 1).
        EXPECT_FLOAT_EQ(g.uv[0][0][0], 0.0625f);
        // The indices are corner, coordinate set (0 icon, 1 border) and axis. The second axis runs
        // against the screen: the top left corner takes the larger value, 0.9375, and the bottom
        // one 0.0625. The icon loses 1/16 on each side, so 7/8 of it shows.
        EXPECT_FLOAT_EQ(g.uv[0][0][1], 0.9375f);
        EXPECT_FLOAT_EQ(g.uv[3][0][0], 0.9375f);
        EXPECT_FLOAT_EQ(g.uv[3][0][1], 0.0625f);
        // For cell 3 the left edge is 168 / 256 + 1 / 512 = 0.658203125 and the right edge 224 /
        // 256 - 1 / 512 = 0.873046875, so the inset always points into the cell.
        EXPECT_FLOAT_EQ(g.uv[0][1][0], c.cx / 256.0f + h);
        EXPECT_FLOAT_EQ(g.uv[0][1][1], (c.cy + 56) / 256.0f - h);
        EXPECT_FLOAT_EQ(g.uv[1][1][0], (c.cx + 56) / 256.0f - h);
        EXPECT_FLOAT_EQ(g.uv[1][1][1], (c.cy + 56) / 256.0f - h);
        EXPECT_FLOAT_EQ(g.uv[2][1][0], c.cx / 256.0f + h);
        EXPECT_FLOAT_EQ(g.uv[2][1][1], c.cy / 256.0f + h);
        EXPECT_FLOAT_EQ(g.uv[3][1][0], (c.cx + 56) / 256.0f - h);
    }
}

// Cell 11 is the last one, so 12 is the first index that must stop the program. EXPECT_DEATH runs
// the call in a child process and matches the text it prints, which ties this test to the wording
// of the assertion.
TEST(GmCtlSkillImageLookDeathTest, GeosetPastTheCellsIsFatal) {
    EXPECT_DEATH(GmCtlSkillImageGetGeosetUv(12), "cell < arrsize");
}

// A provided combo of 1, 2 or 3 decides the marker whatever the type. With 0, or a value outside
// that range such as 7, the type decides instead: 7 with type 4 gives the same marker 4 as 0 with
// type 4. Marker 6 means that there is nothing to show, as for type 8.
TEST(GmCtlSkillImageLook, ProvidedComboMarkerByProvidedComboThenKind) {
    struct Case {
        uint32_t provided, type, marker;
    } cases[] = {{1, 4, 1}, {2, 4, 2},  {3, 6, 0}, {0, 4, 4},
                 {0, 6, 3}, {0, 25, 5}, {0, 8, 6}, {7, 4, 4}};
    for (const Case& c : cases) {
        ConstSkillRow row = Row(c.type);
        row.words[CONST_SKILL_BYTE_COMBO_PROVIDED / 4] = c.provided; // byte 44, word 11's low
        GmCtlSkillRequirementInput in;
        in.skill = &row;
        EXPECT_EQ(GmCtlSkillImageEvaluateRequirements(in).provided, c.marker)
            << "provided " << c.provided << " type " << c.type;
    }
}

TEST(GmCtlSkillImageLook, EmptySlotShowsNoMarkers) {
    GmCtlSkillRequirementInput in;
    // The agent and the warning style are set so that the missing skill is the only thing left
    // that can keep the markers away.
    in.hasAgent = in.agentIsControlled = true;
    in.style = WARN;
    GmCtlSkillRequirementMarkers m = GmCtlSkillImageEvaluateRequirements(in);
    EXPECT_TRUE(GmCtlSkillRequirementMarkersAreNone(m));
    EXPECT_FALSE(m.failed);
}

// A combo-requiring skill of the controlled character against targets.
TEST(GmCtlSkillImageLook, RequiredComboMarkerAndFailure) {
    // The requirement is a set of bits that must all be met, and the marker names the first unmet
    // one in the order 2, 4, 1. Requirement 5 with combo state 3 shows this: bit 1 is met, bit 4
    // is not, so the marker is 2 and the slot fails. Bits 1, 2 and 4 look at the target's combo
    // state, bits 8 and 0x10 at its status. The plain style keeps the marker even when the
    // requirement is met, and does not report a failure.
    struct Case {
        const char* name;
        uint32_t req;
        uint32_t style;
        bool controlled, foe;
        uint32_t combo, status;
        uint32_t required;
        bool failed;
    } cases[] = {
        {"no target, warning style", 2, WARN, true, false, 0, 0, 1, true},
        {"no target, plain style", 2, 0, true, false, 0, 0, 1, false},
        {"met by combo state 1", 2, WARN, true, true, 1, 0, 6, false},
        {"met, plain style keeps the marker", 2, 0, true, true, 1, 0, 1, false},
        {"state 3 meets bit 1", 1, WARN, true, true, 3, 0, 6, false},
        {"state 2 meets bit 4", 4, WARN, true, true, 2, 0, 6, false},
        {"state 2 misses bit 1", 1, WARN, true, true, 2, 0, 0, true},
        {"status 0x80 meets bit 8", 8, WARN, true, true, 0, 0x80, 6, false},
        {"status 0x800 meets bit 0x10", 0x10, WARN, true, true, 0, 0x800, 6, false},
        {"status missing", 0x10, WARN, true, true, 0, 0x80, 4, true},
        {"a target that is no foe meets nothing", 8, WARN, true, false, 0, 0x80, 3, true},
        {"bit 2 outranks bit 4", 6, WARN, true, true, 0, 0, 1, true},
        {"bit 4 outranks bit 1", 5, WARN, true, true, 3, 0, 2, true},
        {"high bits are no requirement", 0x20, WARN, true, false, 0, 0, 6, false},
        {"another agent is not checked", 2, WARN, false, false, 0, 0, 6, false},
    };
    for (const Case& c : cases) {
        ConstSkillRow row = Row(0);
        row.words[CONST_SKILL_WORD_COMBO_REQUIREMENT] = c.req;
        GmCtlSkillRequirementInput in;
        in.skill = &row;
        in.style = c.style;
        in.hasAgent = true;
        in.agentIsControlled = c.controlled;
        in.targetIsFoe = c.foe;
        in.targetCombo = c.combo;
        in.targetStatus = c.status;
        GmCtlSkillRequirementMarkers m = GmCtlSkillImageEvaluateRequirements(in);
        EXPECT_EQ(m.required, c.required) << c.name;
        EXPECT_EQ(m.failed, c.failed) << c.name;
        // The rows carry no weapon requirement, so a failed combo must not leak into the weapon
        // marker.
        EXPECT_EQ(m.weapon, GM_CTL_SKILL_WEAPON_NONE) << c.name;
    }
}

// Unlike the combo bits, one matching bit of the weapon mask is enough: 0x46 is 0x40 | 4 | 2, and
// an item of type 26 satisfies it through bit 4 alone. An unmet mask picks its marker as a whole,
// so 0x46 gives 5 and 0xB9 gives 4, while single bits have their own. Marker 9 means none, and
// item type 0 stands for an empty slot.
TEST(GmCtlSkillImageLook, WeaponMarkerAgainstTheItemInSlotZero) {
    struct Case {
        const char* name;
        uint32_t w, itemType;
        bool observer, agent;
        uint32_t style;
        uint32_t weapon;
        bool failed;
    } cases[] = {
        {"nothing equipped", 1, 0, false, true, WARN, 0, true},
        {"observer skips the check", 1, 0, true, true, WARN, 9, false},
        {"type 2 meets bit 1", 1, 2, false, true, WARN, 9, false},
        {"type 5 meets bit 2", 2, 5, false, true, WARN, 9, false},
        {"type 26 meets bit 4 of a mask", 0x46, 26, false, true, WARN, 9, false},
        {"type 22 meets bit 4 too", 0x46, 22, false, true, WARN, 9, false},
        {"mask 0x46 misses type 32", 0x46, 32, false, true, WARN, 5, true},
        {"mask 0xB9 misses type 5", 0xB9, 5, false, true, WARN, 4, true},
        {"type 32 meets bit 8", 8, 32, false, true, WARN, 9, false},
        {"type 15 meets 0x10", 0x10, 15, false, true, WARN, 9, false},
        {"type 35 misses 0x40", 0x40, 35, false, true, WARN, 7, true},
        {"type 36 meets 0x40", 0x40, 36, false, true, WARN, 9, false},
        {"type 27 meets 0x80", 0x80, 27, false, true, WARN, 9, false},
        {"0x20 unmet", 0x20, 2, false, true, WARN, 6, true},
        {"0x80 unmet", 0x80, 2, false, true, WARN, 8, true},
        {"plain style never shows the weapon", 1, 0, false, true, 0, 9, false},
        {"no agent, no check", 1, 0, false, false, WARN, 9, false},
        {"no requirement", 0, 0, false, true, WARN, 9, false},
    };
    for (const Case& c : cases) {
        ConstSkillRow row = Row(0);
        row.words[CONST_SKILL_WORD_WEAPON_REQUIREMENT] = c.w;
        GmCtlSkillRequirementInput in;
        in.skill = &row;
        in.style = c.style;
        in.hasAgent = c.agent;
        // Held true in all rows, so that the observer, the agent and the style are the only
        // switches that turn the check off.
        in.agentIsControlled = true;
        in.observer = c.observer;
        in.weaponItemType = c.itemType;
        GmCtlSkillRequirementMarkers m = GmCtlSkillImageEvaluateRequirements(in);
        EXPECT_EQ(m.weapon, c.weapon) << c.name;
        EXPECT_EQ(m.failed, c.failed) << c.name;
    }
}

TEST(GmCtlSkillImageLook, EitherFailureMarksTheSlotFailed) {
    ConstSkillRow row = Row(0);
    row.words[CONST_SKILL_WORD_COMBO_REQUIREMENT] = 8;
    row.words[CONST_SKILL_WORD_WEAPON_REQUIREMENT] = 1;
    GmCtlSkillRequirementInput in;
    in.skill = &row;
    in.style = WARN;
    in.hasAgent = in.agentIsControlled = in.targetIsFoe = true;
    in.targetStatus = 0x80; // combo met
    in.weaponItemType = 32; // weapon missed
    // The combo marker is cleared because it was met, yet the slot still fails through the weapon.
    // The extra parentheses are needed because the macro would otherwise split its arguments at
    // the commas inside the braces.
    EXPECT_EQ(GmCtlSkillImageEvaluateRequirements(in),
              (GmCtlSkillRequirementMarkers{6, 6, 0, true}));
    in.weaponItemType = 2; // both met
    GmCtlSkillRequirementMarkers m = GmCtlSkillImageEvaluateRequirements(in);
    EXPECT_FALSE(m.failed);
    EXPECT_TRUE(GmCtlSkillRequirementMarkersAreNone(m));
}

// The expected value lists the overlays shown, those held back and the idle glow. The clock with
// the fill gives 8 | 1 = 9 and holds back only the pending overlay. Requirements that are present
// but met appear in neither mask, since they have nothing to draw, and so they leave the glow
// alone.
TEST(GmCtlSkillImageLook, ArbitrationShowsOneOverlayAndTheFillBesideTheClock) {
    constexpr uint32_t A = 1u << GM_CTL_SKILL_OVERLAY_ADRENALINE;
    constexpr uint32_t U = 1u << GM_CTL_SKILL_OVERLAY_UNAVAILABLE;
    constexpr uint32_t P = 1u << GM_CTL_SKILL_OVERLAY_PENDING;
    constexpr uint32_t C = 1u << GM_CTL_SKILL_OVERLAY_RECHARGE;
    constexpr uint32_t R = 1u << GM_CTL_SKILL_OVERLAY_REQUIREMENTS;
    struct Case {
        const char* name;
        uint32_t present;
        bool failed, idle;
        GmCtlSkillArbitration expected;
    } cases[] = {
        {"nothing, idle glow", 0, false, true, {0, 0, true}},
        {"nothing, no glow", 0, false, false, {0, 0, false}},
        {"veil hides the rest", U | C | P | A, false, true, {2, C | P | A, false}},
        {"clock hides pending, not the fill", C | P | A, false, false, {9, P, false}},
        {"pending hides the fill", P | A, false, false, {4, A, false}},
        {"fill alone", A, false, true, {1, 0, false}},
        {"failed requirements stop the glow", R, true, true, {0x10, 0, false}},
        {"met requirements leave the glow", R, false, true, {0, 0, true}},
        {"failure beside the clock", C | R, true, false, {0x18, 0, false}},
    };
    for (const Case& c : cases) {
        GmCtlSkillArbitration got = GmCtlSkillImageArbitrate({c.present, c.failed, c.idle});
        EXPECT_EQ(got, c.expected) << c.name << ": shown " << got.shown << " hidden " << got.hidden
                                   << " glow " << got.idleGlow;
    }
}

} // namespace
