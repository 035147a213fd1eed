// Dates, durations and ages: string ids with numbers, literal texts and nested names.
#include "base/os/win32/exe/errdump/errapi.h"
#include "base/os/win32/ostime.h"
#include "base/rtl/str.h"
#include "engine/text/textapi.h"
#include "hv/const/consttime.h"

namespace {

// Equal to CONST_STRINGS, one past the last string id. It fills entry 0 so that months 1-12 index
// the rows directly.
constexpr uint32_t DATE_TEXT_NONE = 100298;
// Long names (row 0) and short names (row 1) of months 1-12.
const uint32_t s_monthStr[2][CONST_MONTHS] = {
    {DATE_TEXT_NONE, 1606, 1607, 1608, 1609, 1610, 1611, 1612, 1613, 1614, 1615, 1616, 1617},
    {DATE_TEXT_NONE, 1618, 1619, 1620, 1621, 1622, 1623, 1624, 1625, 1626, 1627, 1628, 1629},
};
// Indexed from Sunday as 0: Thursday is entry 4, string 1596.
const uint32_t s_dayStr[CONST_DAYS] = {1592, 1593, 1594, 1595, 1596, 1597, 1598};
// Indexed by TimeUnits::unit, from seconds at 0 through minutes, hours, days, weeks and months to
// years at 6.
const uint32_t s_unitStrs[CONST_TIME_UNITS] = {1636, 1637, 1638, 1639, 1640, 1641, 1642};

constexpr uint32_t TEXT_DATE = 1631;
constexpr uint32_t TEXT_DATE_NUMERIC = 1630;
constexpr uint32_t TEXT_DATE_NUMERIC_OTHER = 61774;
constexpr uint32_t TEXT_AGE = 1635;
constexpr uint32_t TEXT_DURATION_MINUTES = 31896;
constexpr uint32_t TEXT_DURATION_HOURS = 31895;
constexpr uint32_t TEXT_HOURS_MINUTES = 59835;
constexpr uint32_t TEXT_UNIT_HOURS = 1638;
constexpr uint32_t TEXT_UNIT_MINUTES = 1637;

// The digit counts slots within one kind of parameter, from 1. Numbers, literal texts and coded
// texts are counted apart, so one string may take both NUM1 and CODED1, as the age text does.
constexpr unsigned NUM2 = TEXT_PARAM_NUM1 + 1;
constexpr unsigned NUM3 = TEXT_PARAM_NUM1 + 2;
constexpr unsigned NUM4 = TEXT_PARAM_NUM1 + 3;
constexpr unsigned STR2 = TEXT_PARAM_STR1 + 1;
constexpr unsigned STR3 = TEXT_PARAM_STR1 + 2;
constexpr unsigned CODED2 = TEXT_PARAM_CODED1 + 1;
constexpr unsigned CODED3 = TEXT_PARAM_CODED1 + 2;

} // namespace

const char16_t* ConstTimeGetMonthName(unsigned month, bool shortName) {
    // Month 0 has a table entry but no text, so the upper bound alone would let it through.
    ASSERTMSG(month, "month");
    ASSERTMSG(month < CONST_MONTHS, "month < arrsize(s_monthStr)");
    return TextEncode(s_monthStr[shortName ? 1 : 0][month]);
}
const char16_t* ConstMonthName(unsigned month, bool shortName) {
    return ConstTimeGetMonthName(month, shortName);
}

const char16_t* ConstTimeEncodeDate(uint64_t fileTime) {
    OsTimeDesc desc;
    OsTimeToLocalDesc(fileTime, &desc);
    // Converting to unsigned turns a negative value into a huge one, so the upper bound checks
    // below catch it too.
    const unsigned month = unsigned(desc.month);
    const unsigned dayOfWeek = unsigned(desc.dayOfWeek);
    ASSERTMSG(month, "month");
    ASSERTMSG(month < CONST_MONTHS, "month < arrsize(s_monthStr)");
    ASSERTMSG(dayOfWeek < CONST_DAYS, "dayOfWeek < arrsize(s_dayStr)");
    // Each nested name needs a buffer of its own that lives until TextEncodeParams has read it.
    TextBuffer day;
    TextBuffer monthName;
    TextEncodeToBuffer(&day, s_dayStr[dayOfWeek]);
    TextEncodeToBuffer(&monthName, s_monthStr[0][month]);
    // For 2026-03-05 the slots hold Thursday, 5, March and 2026. The kinds alternate but the
    // digits run on from 1 to 4.
    return TextEncodeParams(TEXT_DATE, TEXT_PARAM_CODED1, day.Ptr(), NUM2, uint32_t(desc.day),
                            CODED3, monthName.Ptr(), NUM4, uint32_t(desc.year), 0);
}

const char16_t* ConstTimeEncodeDateNumeric(uint64_t fileTime, bool form) {
    OsTimeDesc desc;
    OsTimeToLocalDesc(fileTime, &desc);
    // Day, month and year go to the same slots either way; form changes just the string that
    // arranges them.
    return TextEncodeParams(form ? TEXT_DATE_NUMERIC : TEXT_DATE_NUMERIC_OTHER, NUM2,
                            uint32_t(desc.day), NUM3, uint32_t(desc.month), NUM4,
                            uint32_t(desc.year), 0);
}

const char16_t* ConstTimeEncodeDuration(uint32_t seconds) {
    char16_t minutes[8];
    char16_t secs[8];
    // The second % 60 takes whole hours out: 45296 seconds are 754 minutes, which leave 34 beside
    // 12 hours and 56 seconds.
    StrPrintf(minutes, 8, u"%02u", seconds / 60 % 60);
    StrPrintf(secs, 8, u"%02u", seconds % 60);
    // Minutes and seconds keep slots 2 and 3 in both strings, so the short form simply leaves out
    // the first.
    if (seconds < 3600)
        return TextEncodeParams(TEXT_DURATION_MINUTES, STR2, minutes, STR3, secs, 0);
    // Hours are not limited to two digits: the largest input gives 1193046, which still fits.
    char16_t hours[12];
    StrPrintf(hours, 12, u"%02u", seconds / 3600);
    return TextEncodeParams(TEXT_DURATION_HOURS, TEXT_PARAM_STR1, hours, STR2, minutes, STR3, secs,
                            0);
}
const char16_t* ConstTimeEncodeSeconds(uint32_t seconds) {
    return ConstTimeEncodeDuration(seconds);
}
const char16_t* ConstTimeFormat(uint32_t seconds) {
    return ConstTimeEncodeDuration(seconds);
}

const char16_t* ConstTimeEncodeAge(const TimeUnits& age) {
    // Guards the lookup in s_unitStrs, since the unit comes from the caller.
    ASSERTMSG(age.unit < CONST_TIME_UNITS, "simpleElapsedDesc.timeUnit < arrsize(s_unitStrs)");
    TextBuffer unit;
    TextEncodeToBuffer(&unit, s_unitStrs[age.unit]);
    return TextEncodeParams(TEXT_AGE, TEXT_PARAM_NUM1, age.count, TEXT_PARAM_CODED1, unit.Ptr(), 0);
}

// TimeSplitAge picks the unit and count; 604799 seconds come out as 6 days, one second short of a
// week.
const char16_t* ConstTimeEncodeElapsed(uint32_t seconds) {
    TimeUnits age;
    TimeSplitAge(seconds, &age);
    return ConstTimeEncodeAge(age);
}

// Hours are not carried into days, and leftover seconds are dropped: 7500 gives 2 hours 5 minutes,
// and 59 gives 0 and 0.
const char16_t* ConstTimeEncodeHoursMinutes(uint32_t seconds) {
    TextBuffer hours;
    TextBuffer minutes;
    TextEncodeToBuffer(&hours, TEXT_UNIT_HOURS);
    TextEncodeToBuffer(&minutes, TEXT_UNIT_MINUTES);
    return TextEncodeParams(TEXT_HOURS_MINUTES, TEXT_PARAM_NUM1, seconds / 3600, TEXT_PARAM_CODED1,
                            hours.Ptr(), NUM2, seconds / 60 % 60, CODED2, minutes.Ptr(), 0);
}
