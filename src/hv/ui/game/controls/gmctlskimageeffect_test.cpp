// The overlays' rules: decay blinking, the duration bar, key labels and marker placement.
#include "hv/ui/game/controls/gmctlskimageeffect.h"

#include <gtest/gtest.h>

#include <limits>

#include "hv/ui/game/controls/gmctlskimagelook.h"

namespace {

TEST(GmCtlSkillImageEffect, DecayBlinkingSpeedsUpAndHidesAtTheDecay) {
    GmCtlSkillDecayBlink blink;
    EXPECT_FALSE(blink.Tick(100)) << "a fill with no decay due blinked";
    EXPECT_FALSE(blink.Hidden());

    // Two seconds: blinking starts at once in steps of about a quarter second.
    blink.Start(2.0f);
    std::vector<float> toggles;
    float t = 0;
    // A frame of 1/128 second is a power of two, so summing it into t stays exact and the measured
    // gaps carry no rounding of their own. The loop runs to 2.5, half a second past the decay, so
    // a change after the fill is hidden would show up as the last toggle.
    const float frame = 1.0f / 128;
    while (t < 2.5f) {
        t += frame;
        if (blink.Tick(frame))
            toggles.push_back(t);
    }
    // Asserted, not expected, because the indexing below reaches back to size() - 3.
    ASSERT_GE(toggles.size(), 6u);
    EXPECT_LE(toggles[0], 2 * frame) << "blinking did not start at once";
    EXPECT_NEAR(toggles[1] - toggles[0], 0.25f, 0.02f);
    EXPECT_TRUE(blink.Hidden()) << "the fill shows after its decay";
    EXPECT_NEAR(toggles.back(), 2.0f, 2 * frame) << "the last change is the decay";
    // The bound i + 1 < size leaves out the last gap: it ends at the decay itself, not at a blink,
    // so it may have any length.
    for (size_t i = 2; i + 1 < toggles.size(); ++i)
        EXPECT_LE(toggles[i] - toggles[i - 1], toggles[i - 1] - toggles[i - 2] + 1e-4f)
            << "the steps grew toward the decay";
    EXPECT_GE(toggles[toggles.size() - 2] - toggles[toggles.size() - 3], 1.0f / 16 - 1e-4f)
        << "a step below a sixteenth";

    // 25 seconds: nothing until 4 seconds before the decay; a new start shows the fill.
    blink.Start(25.0f);
    EXPECT_FALSE(blink.Hidden());
    // 25 - 20.9 leaves 4.1 seconds, just outside the 4 second window; the next 0.2 leaves 3.9 and
    // must blink at once.
    EXPECT_FALSE(blink.Tick(20.9f));
    EXPECT_TRUE(blink.Tick(0.2f));
    blink.Start(-3.0f); // decayed already
    EXPECT_FALSE(blink.Tick(0.1f)) << "a past decay blinked";
}

TEST(GmCtlSkillImageEffect, DurationBarValueAndRate) {
    const float inf = std::numeric_limits<float>::infinity();
    struct Case {
        float remaining, total;
        uint32_t current;
        uint32_t value;
        float rate;
        bool pulse;
    } cases[] = {
        {inf, 10, 0, 10000, 0, true},            // full and still
        {0, 0, 5000, 0, 0, false},               // empty and still
        {30, 60, 0, 5000, -10000.0f / 60, true}, // half, empty in 30 seconds
        {30, 60, 6000, 5000, -10000.0f / 60, false},
        {90, 60, 0, 10000, -10000.0f / 60, true}, // more left than the whole stays full
    };
    // With a maximum of 10000, 30 of 60 seconds gives 10000 * 30 / 60 = 5000, and -10000 / 60 per
    // second empties that in 30 seconds. The rate comes from the total alone, so 90 of 60 caps the
    // value and keeps the same rate. Pulse follows the current value: 0 to 5000 rises, 6000 to
    // 5000 doesn't.
    for (const Case& c : cases) {
        GmCtlSkillDurationBar bar =
            GmCtlSkillDurationBarSet(c.remaining, c.total, 10000, c.current);
        EXPECT_EQ(bar.value, c.value) << c.remaining << "/" << c.total;
        EXPECT_FLOAT_EQ(bar.rate, c.rate) << c.remaining << "/" << c.total;
        EXPECT_EQ(bar.pulse, c.pulse) << c.remaining << "/" << c.total;
    }
}

TEST(GmCtlSkillImageEffect, KeyLabelImages) {
    struct Case {
        uint32_t key, image;
    } cases[] = {{49, 0},
                 {57, 8},
                 {96, 0},
                 {104, 8},
                 {32, 10},
                 {43, 21},
                 {48, 9},
                 {95, 9},
                 {0, GM_CTL_SKILL_NO_IMAGE},
                 {44, GM_CTL_SKILL_NO_IMAGE},
                 {58, GM_CTL_SKILL_NO_IMAGE},
                 {117, GM_CTL_SKILL_NO_IMAGE}};
    // The keys sit at the ends of the runs: 49..57 and 96..104 both give 0..8, 48 and 95 share 9,
    // and 32..43 runs from 10 to 21. 44 and 58 lie just past a run and have no label.
    for (const Case& c : cases)
        EXPECT_EQ(GmCtlSkillKeyLabelImage(c.key), c.image) << c.key;
    // 117 still returns no image, so 118 is the first key that must stop the program.
    EXPECT_DEATH(GmCtlSkillKeyLabelImage(118), "key <= KEYS");
}

TEST(GmCtlSkillImageEffect, MarkersPlacedAndTheWeaponOutranksTheCombo) {
    using L = GmCtlSkillMarkerList;
    // A 70 x 70 image: sevenths are 10.
    auto pieces = GmCtlSkillMarkerPieces(1, 2, 3, true, 0, 0, 70, 70);
    // Required marker 2 is passed too, yet weapon marker 3 suppresses its piece, leaving three.
    // The order is fixed as well: failed, provided, then the requirement.
    ASSERT_EQ(pieces.size(), 3u) << "the combo marker showed beside the weapon";
    EXPECT_EQ(pieces[0].list, L::Failed);
    EXPECT_EQ(pieces[0].layer, 0u);
    EXPECT_EQ(pieces[0].x1, 70);
    EXPECT_EQ(pieces[1].list, L::Provided);
    EXPECT_EQ(pieces[1].image, 0u);
    EXPECT_FLOAT_EQ(pieces[1].x0, 30);
    EXPECT_FLOAT_EQ(pieces[1].y0, 30);
    EXPECT_EQ(pieces[1].layer, 5u);
    EXPECT_EQ(pieces[2].list, L::RequiredWeapon);
    EXPECT_EQ(pieces[2].image, 2u);
    // With y growing upward, -10 puts the weapon marker's lower edge a seventh below the image.
    // Its right edge is measured in eighths instead: 70 * 3 / 8 = 26.25.
    EXPECT_FLOAT_EQ(pieces[2].y0, -10);
    EXPECT_FLOAT_EQ(pieces[2].x1, 70 * 3.0f / 8);

    pieces = GmCtlSkillMarkerPieces(GM_CTL_SKILL_COMBO_NONE, 4, GM_CTL_SKILL_WEAPON_NONE, false, 0,
                                    0, 70, 70);
    ASSERT_EQ(pieces.size(), 1u);
    EXPECT_EQ(pieces[0].list, L::RequiredCombo);
    EXPECT_EQ(pieces[0].image, 4u);
    // Without a weapon marker the combo piece appears, reaching 4/7 across and starting 3/7 up, in
    // the upper left.
    EXPECT_FLOAT_EQ(pieces[0].x1, 40);
    EXPECT_FLOAT_EQ(pieces[0].y0, 30);

    EXPECT_TRUE(GmCtlSkillMarkerPieces(6, 6, 9, false, 0, 0, 70, 70).empty());
    // 6 means no marker, and 5 is refused although it is lower: a required marker runs from 0 to
    // 4.
    EXPECT_DEATH(GmCtlSkillMarkerPieces(6, 5, 9, false, 0, 0, 70, 70), "requiredComboLink");
    EXPECT_DEATH(GmCtlSkillMarkerPieces(6, 6, 10, false, 0, 0, 70, 70), "WEAPON_TYPES");
    EXPECT_DEATH(GmCtlSkillMarkerPieces(6, 6, 9, false, 0, 70, 70, 0), "MathRectIsValid");
}

} // namespace
