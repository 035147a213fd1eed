/*
 * Checks clock texts by building the expected coded string from literal ids and parts and
 * comparing it with the encoder's result, then checks that the two conflicting flags end the
 * program.
 */
#include "hv/const/consttime.h"

#include <gtest/gtest.h>

#include <string>

#include "base/os/win32/ostime.h"
#include "engine/text/textapi.h"

namespace {

// 2026-01-01 at hh:mm UTC.
uint64_t At(int32_t hour, int32_t minute) {
    OsTimeDesc desc = {2026, 1, 1, 0, hour, minute, 0};
    return OsTimeFromDesc(&desc);
}

// Passes the half of the day for both string ids, as the encoder does. The result is copied into
// the returned string before the local buffers go away.
std::u16string Clock(uint32_t id, const char16_t* hour, const char16_t* minute, uint32_t half) {
    TextBuffer nested;
    TextBuffer text;
    TextEncodeToBuffer(&nested, half);
    return TextEncodeParamsToBuffer(&text, id, TEXT_PARAM_STR1, hour, TEXT_PARAM_STR1 + 1, minute,
                                    TEXT_PARAM_CODED1 + 2, nested.Ptr(), 0u);
}

TEST(ConstTime, ClockFormsByFlags) {
    struct Case {
        int32_t hour, minute;
        unsigned flags;
        std::u16string expected;
    };
    // Keeps the cases independent of the time zone of the machine that runs them.
    const unsigned utc = CONST_CLOCK_UTC;
    // Midnight shows as 12 or 00 by form, noon counts as pm, and padding turns 1 into 01.
    const Case cases[] = {
        {0, 5, utc | CONST_CLOCK_AMPM, Clock(1634, u"12", u"05", 1632)},
        {0, 5, utc | CONST_CLOCK_24H | CONST_CLOCK_PAD_HOUR, Clock(100275, u"00", u"05", 1632)},
        {13, 40, utc | CONST_CLOCK_AMPM, Clock(1634, u"1", u"40", 1633)},
        {13, 40, utc | CONST_CLOCK_PAD_HOUR, Clock(100275, u"01", u"40", 1633)},
        {12, 0, utc, Clock(100275, u"12", u"00", 1633)},
        {23, 59, utc | CONST_CLOCK_24H, Clock(100275, u"23", u"59", 1633)},
    };
    for (const Case& c : cases) {
        TextBuffer text;
        EXPECT_EQ(
            std::u16string(ConstTimeEncodeClockToBuffer(&text, At(c.hour, c.minute), c.flags)),
            c.expected)
            << c.hour << ":" << c.minute << " flags " << c.flags;
    }
}

TEST(ConstTime, TwentyFourHoursAndAmPmTogetherAreFatal) {
    TextBuffer text;
    // The flags are checked before the time is converted, so the missing CONST_CLOCK_UTC has no
    // effect here.
    EXPECT_DEATH(ConstTimeEncodeClockToBuffer(&text, At(1, 0), CONST_CLOCK_24H | CONST_CLOCK_AMPM),
                 "!showAmPm \\|\\| !use24");
}

} // namespace
