#include "hv/const/consttime.h"

#include "engine/text/textapi.h"

namespace {

constexpr uint32_t TEXT_SPAN = 1635;       // {count, unit name}
constexpr uint32_t TEXT_FIRST_UNIT = 1636; // seconds, minutes, hours, days, weeks, months, years
// Seconds in each unit; a month and a year are the mean ones.
constexpr uint32_t UNIT_SECONDS[] = {1, 60, 3600, 86400, 604800, 2629744, 31556926};
constexpr uint32_t UNITS = sizeof(UNIT_SECONDS) / sizeof(UNIT_SECONDS[0]);

} // namespace

const char16_t* ConstTimeEncodeElapsed(uint32_t seconds) {
    uint32_t unit = UNITS - 1;
    while (unit && seconds < UNIT_SECONDS[unit])
        --unit;
    const char16_t* name = TextEncode(TEXT_FIRST_UNIT + unit);
    return TextEncodeParams(TEXT_SPAN, TEXT_PARAM_NUM1, seconds / UNIT_SECONDS[unit],
                            TEXT_PARAM_CODED1, name, 0);
}
