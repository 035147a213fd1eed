/*
 * Checks that an elapsed time is shown as a count of the largest unit that fits in it, rounded
 * down.
 */
#include "hv/const/consttime.h"

#include <gtest/gtest.h>

#include <string>

#include "engine/text/textapi.h"

namespace {

TEST(ConstTimeSpan, ElapsedTimeIsACountOfTheLargestWholeUnit) {
    struct Case {
        uint32_t seconds;
        uint32_t count;
        uint32_t unitText;
    };
    // Zero stays in seconds, and the largest input gives 136 years: 136 * 31556926 is 4291741936,
    // and the rest is less than one more year.
    const Case cases[] = {
        {0, 0, 1636},       {59, 59, 1636},       {60, 1, 1637},       {3599, 59, 1637},
        {3600, 1, 1638},    {86400, 1, 1639},     {604799, 6, 1639},   {604800, 1, 1640},
        {2629744, 1, 1641}, {31556925, 11, 1641}, {31556926, 1, 1642}, {0xFFFFFFFF, 136, 1642},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.seconds);
        const std::u16string got = ConstTimeEncodeElapsed(c.seconds);
        const char16_t* unit = TextEncode(c.unitText);
        const std::u16string want =
            TextEncodeParams(1635, TEXT_PARAM_NUM1, c.count, TEXT_PARAM_CODED1, unit, 0);
        EXPECT_EQ(got, want);
    }
}

} // namespace
