#include "base/os/win32/ostime.h"

#include "base/os/win32/exe/errdump/errapi.h"
#include "platform/os/osclock.h"
#include "platform/os/ossys.h"

namespace {

constexpr uint64_t UNITS_PER_SECOND = 10000000;
constexpr uint64_t UNITS_PER_DAY = 864000000000ull;
constexpr int64_t FILETIME_1970 = 116444736000000000ll;
constexpr int64_t DAYS_1601_TO_1970 = 134774;
// Windows refuses file times with the top bit set; years beyond 30827 do not fit its record.
constexpr uint64_t FILETIME_LIMIT = 0x8000000000000000ull;
constexpr int32_t YEAR_FIRST = 1601;
constexpr int32_t YEAR_LAST = 30827;

// Days since 1970-01-01 of a proleptic Gregorian date (H. Hinnant's civil algorithms).
int64_t DaysFromCivil(int64_t y, int64_t m, int64_t d) {
    y -= m <= 2;
    const int64_t era = (y >= 0 ? y : y - 399) / 400;
    const int64_t yoe = y - era * 400;
    const int64_t doy = (153 * (m + (m > 2 ? -3 : 9)) + 2) / 5 + d - 1;
    const int64_t doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
    return era * 146097 + doe - 719468;
}

void CivilFromDays(int64_t z, int32_t* year, int32_t* month, int32_t* day) {
    z += 719468;
    const int64_t era = (z >= 0 ? z : z - 146096) / 146097;
    const int64_t doe = z - era * 146097;
    const int64_t yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
    const int64_t doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
    const int64_t mp = (5 * doy + 2) / 153;
    const int64_t d = doy - (153 * mp + 2) / 5 + 1;
    const int64_t m = mp < 10 ? mp + 3 : mp - 9;
    *year = int32_t(yoe + era * 400 + (m <= 2));
    *month = int32_t(m);
    *day = int32_t(d);
}

bool IsLeap(int32_t y) {
    return (y % 4 == 0 && y % 100 != 0) || y % 400 == 0;
}

int32_t DaysInMonth(int32_t y, int32_t m) {
    static const int8_t DAYS[12] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    return m == 2 && IsLeap(y) ? 29 : DAYS[m - 1];
}

void Split(uint64_t fileTime, OsTimeDesc* desc) {
    const uint64_t days = fileTime / UNITS_PER_DAY;
    const uint64_t secondOfDay = fileTime % UNITS_PER_DAY / UNITS_PER_SECOND;
    CivilFromDays(int64_t(days) - DAYS_1601_TO_1970, &desc->year, &desc->month, &desc->day);
    desc->dayOfWeek = int32_t((days + 1) % 7); // 1601-01-01 was a Monday
    desc->hour = int32_t(secondOfDay / 3600);
    desc->minute = int32_t(secondOfDay / 60 % 60);
    desc->second = int32_t(secondOfDay % 60);
}

struct Writer {
    char* dst;
    size_t bytes;
    size_t used;

    void Put(const char* text) {
        for (; *text; ++text)
            if (used + 1 < bytes)
                dst[used++] = *text;
    }
    void PutChar(char c) {
        char text[2] = {c, 0};
        Put(text);
    }
};

bool IsAsciiLetter(char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
}

// The Windows-style picture of one strftime conversion; unpadded when asked with '-'.
const char* PictureOf(char conversion, bool unpadded) {
    switch (conversion) {
    case 'H':
        return unpadded ? "H" : "HH";
    case 'k':
        return "H";
    case 'I':
        return unpadded ? "h" : "hh";
    case 'l':
        return "h";
    case 'M':
        return unpadded ? "m" : "mm";
    case 'S':
        return unpadded ? "s" : "ss";
    case 'p':
    case 'P':
        return "tt";
    case 'r':
        return "hh:mm:ss tt";
    case 'R':
        return "HH:mm";
    case 'T':
        return "HH:mm:ss";
    case '%':
        return "%";
    case 'n':
    case 't':
        return " ";
    default:
        return ""; // zone names and the like have no place in a time picture
    }
}

uint64_t TickFrequency() {
    uint64_t frequency = 0;
    const bool result = OsClockFrequency(&frequency) && frequency;
    ASSERT(result);
    return frequency;
}

} // namespace

void OsTimeToDesc(uint64_t fileTime, OsTimeDesc* desc) {
    ASSERTMSG(desc, "desc");
    *desc = {};
    if (fileTime >= FILETIME_LIMIT)
        return;
    Split(fileTime, desc);
}

void OsTimeToLocalDesc(uint64_t fileTime, OsTimeDesc* desc) {
    ASSERTMSG(desc, "desc");
    *desc = {};
    if (fileTime >= FILETIME_LIMIT)
        return;
    const int64_t units = int64_t(fileTime) - FILETIME_1970;
    // Floor division, so instants before 1970 ask for the zone of the right second.
    int64_t unixSeconds = units / int64_t(UNITS_PER_SECOND);
    if (units % int64_t(UNITS_PER_SECOND) < 0)
        --unixSeconds;
    int64_t offset = 0;
    if (!OsSysLocalOffset(unixSeconds, &offset))
        return;
    const int64_t shift = offset * int64_t(UNITS_PER_SECOND);
    if (shift < 0 ? int64_t(fileTime) < -shift : int64_t(FILETIME_LIMIT - 1 - fileTime) < shift)
        return;
    OsTimeToDesc(uint64_t(int64_t(fileTime) + shift), desc);
}

uint64_t OsTimeFromDesc(const OsTimeDesc* desc) {
    ASSERTMSG(desc, "desc");
    if (desc->year < YEAR_FIRST || desc->year > YEAR_LAST || desc->month < 1 || desc->month > 12)
        return 0;
    if (desc->day < 1 || desc->day > DaysInMonth(desc->year, desc->month))
        return 0;
    if (desc->hour < 0 || desc->hour > 23 || desc->minute < 0 || desc->minute > 59 ||
        desc->second < 0 || desc->second > 59)
        return 0;
    const int64_t days = DaysFromCivil(desc->year, desc->month, desc->day) + DAYS_1601_TO_1970;
    const uint64_t seconds =
        uint64_t(desc->hour) * 3600 + uint64_t(desc->minute) * 60 + uint64_t(desc->second);
    return uint64_t(days) * UNITS_PER_DAY + seconds * UNITS_PER_SECOND;
}

uint64_t OsTimePackedToFileTime(uint32_t packed) {
    const uint64_t days = packed & 0xFFFF;
    const uint64_t minutes = packed >> 16;
    return days * UNITS_PER_DAY + minutes * 600000000ull + OS_FILETIME_1900;
}

uint64_t OsGetTicks() {
    uint64_t ticks = 0;
    const bool result = OsClockCounter(&ticks);
    ASSERT(result);
    return ticks;
}

uint64_t OsTicksScale(uint64_t ticks, uint64_t frequency, uint64_t unitsPerSecond) {
    // Whole seconds and the remainder apart: ticks x units would overflow 64 bits after a
    // few days of uptime at common counter rates.
    const uint64_t seconds = ticks / frequency;
    const uint64_t rest = ticks % frequency;
    const unsigned __int128 part = (unsigned __int128)rest * unitsPerSecond / frequency;
    return seconds * unitsPerSecond + uint64_t(part);
}

uint32_t OsTicksToMilliseconds(uint64_t ticks) {
    return uint32_t(OsTicksScale(ticks, TickFrequency(), 1000));
}

uint64_t OsTicksToMicroseconds(uint64_t ticks) {
    return OsTicksScale(ticks, TickFrequency(), 1000000);
}

unsigned OsTimeFormatFlags(const char* format) {
    bool leadingZero = false, hours24 = false, marker = false;
    for (const char* p = format; *p; ++p) {
        if (p[0] == 'h' && p[1] == 'h')
            leadingZero = true;
        if (*p == 'H')
            hours24 = true;
        if (*p == 't')
            marker = true;
    }
    unsigned flags = leadingZero ? 4 : 0;
    if (hours24)
        flags |= 1;
    else if (marker)
        flags |= 2;
    return flags;
}

void OsTimeFormatFromPosix(char* dst, size_t bytes, const char* posixFormat) {
    if (!bytes)
        return;
    Writer out{dst, bytes, 0};
    for (const char* p = posixFormat; *p; ++p) {
        if (*p != '%') {
            // Windows pictures quote literal letters.
            if (IsAsciiLetter(*p)) {
                out.PutChar('\'');
                out.PutChar(*p);
                out.PutChar('\'');
            } else {
                out.PutChar(*p);
            }
            continue;
        }
        bool unpadded = false;
        ++p;
        while (*p == '-' || *p == '_' || *p == '0' || *p == '^' || *p == '#') {
            unpadded |= *p == '-';
            ++p;
        }
        while (*p >= '0' && *p <= '9')
            ++p;
        if (*p == 'E' || *p == 'O')
            ++p;
        if (!*p)
            break;
        out.Put(PictureOf(*p, unpadded));
    }
    dst[out.used] = 0;
}

unsigned OsGetTimeFormatFlags() {
    char posix[128];
    char picture[80];
    if (!OsSysTimeFormat(posix, sizeof(posix)))
        return OsTimeFormatFlags("HH:mm:ss");
    OsTimeFormatFromPosix(picture, sizeof(picture), posix);
    return OsTimeFormatFlags(picture);
}
