#include "base/os/win32/ostime.h"
#include "platform/os/osenvtest.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

namespace {

std::string Show(const OsTimeDesc& d) {
    char text[96];
    snprintf(text, sizeof(text), "%d-%02d-%02d (dow %d) %02d:%02d:%02d", d.year, d.month, d.day,
             d.dayOfWeek, d.hour, d.minute, d.second);
    return text;
}

} // namespace

TEST(OsTime, FileTimesSplitIntoCalendarFieldsAndBack) {
    struct Case {
        uint64_t fileTime;
        OsTimeDesc desc;
    };
    const Case cases[] = {
        {0, {1601, 1, 1, 1, 0, 0, 0}},
        {OS_FILETIME_1900, {1900, 1, 1, 1, 0, 0, 0}},
        {116444736000000000ull, {1970, 1, 1, 4, 0, 0, 0}},
        {125963012960000000ull, {2000, 2, 29, 2, 12, 34, 56}},
        {133801631990000000ull, {2024, 12, 31, 2, 23, 59, 59}},
        {2650467743990000000ull, {9999, 12, 31, 5, 23, 59, 59}},
        {9223149887990000000ull, {30827, 12, 31, 5, 23, 59, 59}},
    };
    for (const Case& c : cases) {
        OsTimeDesc desc;
        OsTimeToDesc(c.fileTime, &desc);
        EXPECT_EQ(Show(desc), Show(c.desc)) << c.fileTime;
        OsTimeDesc other = c.desc;
        other.dayOfWeek = 6; // ignored on the way back
        EXPECT_EQ(OsTimeFromDesc(&other), c.fileTime) << Show(c.desc);
    }
    // Sub-second units are dropped, not rounded.
    OsTimeDesc desc;
    OsTimeToDesc(116444736000000000ull + 9999999, &desc);
    EXPECT_EQ(desc.second, 0);
}

TEST(OsTime, OutOfRangeValuesGiveZero) {
    OsTimeDesc desc;
    OsTimeToDesc(0x8000000000000000ull, &desc);
    EXPECT_EQ(Show(desc), Show(OsTimeDesc{}));

    const OsTimeDesc invalid[] = {
        {1600, 12, 31, 0, 0, 0, 0}, {30828, 1, 1, 0, 0, 0, 0}, {2000, 0, 1, 0, 0, 0, 0},
        {2000, 13, 1, 0, 0, 0, 0},  {2000, 1, 0, 0, 0, 0, 0},  {1900, 2, 29, 0, 0, 0, 0},
        {2023, 4, 31, 0, 0, 0, 0},  {2000, 1, 1, 0, 24, 0, 0}, {2000, 1, 1, 0, 0, 60, 0},
        {2000, 1, 1, 0, 0, 0, 60},  {2000, 1, 1, 0, -1, 0, 0}, {2000, 1, 1, 0, 0, 0, -1},
    };
    for (const OsTimeDesc& d : invalid)
        EXPECT_EQ(OsTimeFromDesc(&d), 0u) << Show(d);
}

TEST(OsTime, PackedDatesCountFrom1900) {
    EXPECT_EQ(OsTimePackedToFileTime(0), 94354848000000000ull);
    EXPECT_EQ(OsTimePackedToFileTime(0x00010001),
              94354848000000000ull + 864000000000ull + 600000000ull);
    OsTimeDesc desc;
    OsTimeToDesc(OsTimePackedToFileTime(0x05A0FFFF), &desc); // last day, 24:00 wraps into the next
    EXPECT_EQ(Show(desc), Show(OsTimeDesc{2079, 6, 7, 3, 0, 0, 0}));
}

TEST(OsTime, LocalTimeUsesTheZoneOffsetOfThatInstant) {
    struct Case {
        const char* zone;
        uint64_t fileTime;
        OsTimeDesc desc;
    };
    const Case cases[] = {
        {"UTC0", 116444736000000000ull, {1970, 1, 1, 4, 0, 0, 0}},
        {"<+0530>-5:30", 116444736000000000ull, {1970, 1, 1, 4, 5, 30, 0}},
        {"EST5EDT,M3.2.0,M11.1.0", 132696144000000000ull, {2021, 7, 1, 4, 8, 0, 0}},
        {"EST5EDT,M3.2.0,M11.1.0", 125963012960000000ull, {2000, 2, 29, 2, 7, 34, 56}},
        {"<-05>5", 0, {}}, // before the first representable instant
    };
    for (const Case& c : cases) {
        EnvScope tz("TZ", c.zone);
        OsTimeDesc desc;
        OsTimeToLocalDesc(c.fileTime, &desc);
        EXPECT_EQ(Show(desc), Show(c.desc)) << c.zone;
    }
}

TEST(OsTime, TickConversionsStayExactForLongUptimes) {
    struct Case {
        uint64_t ticks;
        uint64_t frequency;
        uint64_t units;
        uint64_t expected;
    };
    const Case cases[] = {
        {12345678, 10000000, 1000, 1234},
        {3579545, 3579545, 1000000, 1000000},
        {1789772, 3579545, 1000000, 499999},
        // Five billion seconds at 10 MHz: ticks x 1,000,000 alone would overflow 64 bits.
        {50000000005000000ull, 10000000, 1000000, 5000000000500000ull},
        {10000000ull * 5000000, 10000000, 1000, 5000000000ull},
    };
    for (const Case& c : cases)
        EXPECT_EQ(OsTicksScale(c.ticks, c.frequency, c.units), c.expected) << c.ticks;

    const uint64_t first = OsGetTicks();
    const uint64_t second = OsGetTicks();
    EXPECT_GE(second, first) << "the counter must not run backwards";
    EXPECT_EQ(OsTicksToMilliseconds(0), 0u);
}

TEST(OsTime, TimeFormatFlagsComeFromThePicture) {
    struct Case {
        const char* picture;
        unsigned flags;
    };
    const Case cases[] = {
        {"HH:mm:ss", 1}, {"H:mm", 1},  {"h:mm:ss tt", 2}, {"hh:mm:ss tt", 6}, {"HH:mm tt", 1},
        {"hh:mm", 4},    {"mm:ss", 0}, {"", 0},           {"hh:mm:ss HH", 5},
    };
    for (const Case& c : cases)
        EXPECT_EQ(OsTimeFormatFlags(c.picture), c.flags) << c.picture;
}

TEST(OsTime, HostTimePatternsBecomeWindowsPictures) {
    struct Case {
        const char* posix;
        const char* picture;
        unsigned flags;
    };
    const Case cases[] = {
        {"%H:%M:%S", "HH:mm:ss", 1},
        {"%T", "HH:mm:ss", 1},
        {"%r", "hh:mm:ss tt", 6},
        {"%I:%M:%S %p", "hh:mm:ss tt", 6},
        {"%l:%M %P", "h:mm tt", 2},
        {"%-I:%M %p", "h:mm tt", 2},
        {"%k.%M", "H.mm", 1},
        {"%OH:%EM", "HH:mm", 1},
        {"%Hh%M", "HH'h'mm", 1},
        {"%H:%M:%S %Z", "HH:mm:ss ", 1},
        {"%p %I时%M分", "tt hh时mm分", 6},
        {"%H%", "HH", 1},
    };
    for (const Case& c : cases) {
        char picture[80];
        OsTimeFormatFromPosix(picture, sizeof(picture), c.posix);
        EXPECT_STREQ(picture, c.picture) << c.posix;
        EXPECT_EQ(OsTimeFormatFlags(picture), c.flags) << c.posix;
    }
    char small[5];
    OsTimeFormatFromPosix(small, sizeof(small), "%T");
    EXPECT_STREQ(small, "HH:m");
}

TEST(OsTime, UnknownLocaleFallsBackToTheCClock) {
    {
        EnvScope all("LC_ALL", "C");
        EXPECT_EQ(OsGetTimeFormatFlags(), 1u);
    }
    EnvScope all("LC_ALL", "no_such_locale.UTF-8");
    EXPECT_EQ(OsGetTimeFormatFlags(), 1u);
}

TEST(OsTimeDeathTest, NullRecordIsFatal) {
    EXPECT_EXIT(OsTimeToDesc(0, nullptr), ::testing::ExitedWithCode(1), "desc");
    EXPECT_EXIT(OsTimeFromDesc(nullptr), ::testing::ExitedWithCode(1), "desc");
}
