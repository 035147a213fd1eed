// Clock times: string 1634 (am/pm) or 100275 with the hour and minutes as literal texts and
// the half of the day as a nested text.
#include "hv/const/consttime.h"

#include "base/os/win32/exe/errdump/errapi.h"
#include "base/os/win32/ostime.h"
#include "base/rtl/str.h"
#include "engine/text/textapi.h"

namespace {

constexpr uint32_t TEXT_CLOCK_AMPM = 1634;
constexpr uint32_t TEXT_CLOCK = 100275;
constexpr uint32_t TEXT_AM = 1632;
constexpr uint32_t TEXT_PM = 1633;

} // namespace

const char16_t* ConstTimeEncodeClockToBuffer(TextBuffer* buffer, uint64_t fileTime,
                                             unsigned flags) {
    bool use24 = flags & CONST_CLOCK_24H;
    bool showAmPm = flags & CONST_CLOCK_AMPM;
    // The 24-hour form has no use for a half of the day, so asking for both is a programming
    // error.
    ASSERTMSG(!showAmPm || !use24, "!showAmPm || !use24");
    OsTimeDesc desc;
    if (flags & CONST_CLOCK_UTC)
        OsTimeToDesc(fileTime, &desc);
    else
        OsTimeToLocalDesc(fileTime, &desc);
    uint32_t hour = uint32_t(desc.hour);
    // Hours 0 and 12 both leave 0 and show as 12, while 13 shows as 1. This applies without
    // CONST_CLOCK_AMPM too.
    if (!use24)
        hour = hour % 12 ? hour % 12 : 12;
    char16_t hourText[8];
    char16_t minuteText[8];
    StrPrintf(hourText, 8, (flags & CONST_CLOCK_PAD_HOUR) ? u"%02u" : u"%u", hour);
    StrPrintf(minuteText, 8, u"%02u", uint32_t(desc.minute));
    TextBuffer half;
    // Takes desc.hour because hour may already be folded to 1-12: 13 would have become 1 and read
    // as am.
    TextEncodeToBuffer(&half, desc.hour < 12 ? TEXT_AM : TEXT_PM);
    // The half of the day is passed with either string, in the third coded slot; the closing 0
    // ends the parameter list.
    return TextEncodeParamsToBuffer(buffer, showAmPm ? TEXT_CLOCK_AMPM : TEXT_CLOCK,
                                    TEXT_PARAM_STR1, hourText, TEXT_PARAM_STR1 + 1, minuteText,
                                    TEXT_PARAM_CODED1 + 2, half.Ptr(), 0u);
}

const char16_t* ConstTimeEncodeClock(uint64_t fileTime, unsigned flags) {
    return ConstTimeEncodeClockToBuffer(TextGetScratchBuffer(), fileTime, flags);
}
