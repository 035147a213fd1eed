/*
 * Checks elapsed times, dates, durations and month names against coded strings built from literal
 * string ids and slot numbers. Inputs sit on the edges where a unit or a form changes, and the
 * last checks expect out-of-range months and units to end the program.
 */
#include "hv/const/consttime.h"

#include <gtest/gtest.h>

#include <string>

#include "base/os/win32/ostime.h"
#include "engine/text/textapi.h"

namespace {

TEST(ConstTimeSpan, ElapsedTimeIsACountOfTheLargestWholeUnit) {
    struct Case {
        uint32_t seconds;
        uint32_t count;
        uint32_t unitText;
    };
    // Most units are tried at their first second, some also one second before the next. 31556925
    // stays at 11 months because twelve mean months take 12 * 2629744 = 31556928 seconds.
    const Case cases[] = {
        {0, 0, 1636},       {59, 59, 1636},       {60, 1, 1637},       {3599, 59, 1637},
        {3600, 1, 1638},    {86400, 1, 1639},     {604799, 6, 1639},   {604800, 1, 1640},
        {2629744, 1, 1641}, {31556925, 11, 1641}, {31556926, 1, 1642}, {0xFFFFFFFF, 136, 1642},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.seconds);
        // Copied at once, because the result is scratch text and more texts are encoded before the
        // comparison.
        const std::u16string got = ConstTimeEncodeElapsed(c.seconds);
        const char16_t* unit = TextEncode(c.unitText);
        const std::u16string want =
            TextEncodeParams(1635, TEXT_PARAM_NUM1, c.count, TEXT_PARAM_CODED1, unit, 0);
        EXPECT_EQ(got, want);
    }
}

} // namespace

namespace {

uint64_t LocalTime(int32_t year, int32_t month, int32_t day, int32_t hour) {
    OsTimeDesc desc = {year, month, day, 0, hour, 0, 0};
    return OsTimeFromDesc(&desc); // noon UTC: the same date in every zone within 11 hours
}

TEST(ConstTimeDate, DatesDurationsAndAges) {
    // 2026-03-05 is a Thursday.
    const uint64_t time = LocalTime(2026, 3, 5, 12);
    TextBuffer day, month;
    // The weekday names start with Sunday at 1592, so Thursday is 1592 + 4; the long month names
    // start at 1606, so March is 1606 + 2.
    TextEncodeToBuffer(&day, 1596);
    TextEncodeToBuffer(&month, 1608);
    // Slots are written as plain numbers, which pins the values behind the TEXT_PARAM names:
    // numbers from 1, literal texts from 7, coded texts from 10. Here 2 and 4 are numbers and 12
    // is the third coded text.
    EXPECT_EQ(std::u16string(ConstTimeEncodeDate(time)),
              std::u16string(TextEncodeParams(1631, TEXT_PARAM_CODED1, day.Ptr(), 2, 5u, 12,
                                              month.Ptr(), 4, 2026u, 0)));
    EXPECT_EQ(std::u16string(ConstTimeEncodeDateNumeric(time, true)),
              std::u16string(TextEncodeParams(1630, 2, 5u, 3, 3u, 4, 2026u, 0)));
    EXPECT_EQ(std::u16string(ConstTimeEncodeDateNumeric(time, false)),
              std::u16string(TextEncodeParams(61774, 2, 5u, 3, 3u, 4, 2026u, 0)));

    struct Case {
        uint32_t seconds;
        std::u16string want;
    };
    // 3599 is the last value without hours and 3600 the first with them. 45296 is 12 * 3600 + 34 *
    // 60 + 56, so all three parts differ and a swapped slot would show.
    const Case durations[] = {
        {0, TextEncodeParams(31896, 8, u"00", 9, u"00", 0)},
        {3599, TextEncodeParams(31896, 8, u"59", 9, u"59", 0)},
        {3600, TextEncodeParams(31895, 7, u"01", 8, u"00", 9, u"00", 0)},
        {45296, TextEncodeParams(31895, 7, u"12", 8, u"34", 9, u"56", 0)},
    };
    for (const Case& c : durations) {
        EXPECT_EQ(std::u16string(ConstTimeEncodeDuration(c.seconds)), c.want) << c.seconds;
        EXPECT_EQ(std::u16string(ConstTimeEncodeSeconds(c.seconds)), c.want) << c.seconds;
    }
    TextBuffer hours, minutes;
    TextEncodeToBuffer(&hours, 1638);
    TextEncodeToBuffer(&minutes, 1637);
    // 7500 seconds are 2 hours and 300 seconds, hence the 5 minutes.
    EXPECT_EQ(std::u16string(ConstTimeEncodeHoursMinutes(7500)),
              std::u16string(
                  TextEncodeParams(59835, 1, 2u, 10, hours.Ptr(), 2, 5u, 11, minutes.Ptr(), 0)));
    // The last short name and the first long name, so a shifted row or column would show.
    EXPECT_EQ(std::u16string(ConstTimeGetMonthName(12, true)), std::u16string(TextEncode(1629)));
    EXPECT_EQ(std::u16string(ConstMonthName(1, false)), std::u16string(TextEncode(1606)));
    EXPECT_DEATH(ConstTimeGetMonthName(0, false), "month");
    EXPECT_DEATH(ConstTimeGetMonthName(13, false), "month < arrsize\\(s_monthStr\\)");
    // Unit 7 is the first index past the seven unit names.
    EXPECT_DEATH(ConstTimeEncodeAge(TimeUnits{7, 1}),
                 "simpleElapsedDesc.timeUnit < arrsize\\(s_unitStrs\\)");
}

} // namespace
