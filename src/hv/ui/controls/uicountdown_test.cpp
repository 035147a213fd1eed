/*
 * Checks the countdown's floor arithmetic, its report of whole-second changes and its clock text,
 * using plain float counts without any frame.
 */
#include "hv/ui/controls/uicountdown.h"

#include <gtest/gtest.h>

#include <string>

#include "engine/text/textapi.h"

namespace uicountdown_test {

namespace {

// Builds the expected text with the same encoder, and copies it into a string so that two results
// can be compared.
std::u16string Clock(const char16_t* minutes, const char16_t* seconds) {
    return TextEncodeParams(1130, TEXT_PARAM_STR1, minutes, TEXT_PARAM_STR1 + 1, seconds, 0u);
}

TEST(UiCountdown, WholeSecondsAreTheFloorAndChangesAreReported) {
    float count = 0;
    UiCountdownSet(&count, -3);
    EXPECT_EQ(UiCountdownGet(count), -3);
    struct Step {
        float add;
        int changed;
        int32_t whole;
    };
    // The count runs -2.5, -2, -1.75, -0.75, -0.25, 0, 0.5. These quarters are exact in float, so
    // reaching -2 and 0 is reliable.
    const Step steps[] = {{0.5f, 0, -3}, {0.5f, 1, -2}, {0.25f, 0, -2}, {1.0f, 1, -1},
                          {0.5f, 0, -1}, {0.25f, 1, 0}, {0.5f, 0, 0}};
    for (const Step& s : steps) {
        EXPECT_EQ(UiCountdownAdd(&count, s.add), s.changed) << "at " << count;
        EXPECT_EQ(UiCountdownGet(count), s.whole) << "at " << count;
    }
}

TEST(UiCountdown, FormatsMinutesAndSecondsOfTheMagnitude) {
    EXPECT_EQ(std::u16string(UiCountdownFormat(-3.0f)), Clock(u"00", u"03"));
    EXPECT_EQ(std::u16string(UiCountdownFormat(-2.5f)), Clock(u"00", u"03")) << "floor, not round";
    // 125 is 2 x 60 + 5.
    EXPECT_EQ(std::u16string(UiCountdownFormat(125.0f)), Clock(u"02", u"05"));
    EXPECT_EQ(std::u16string(UiCountdownFormat(-600.0f)), Clock(u"10", u"00"));
}

} // namespace

} // namespace uicountdown_test
