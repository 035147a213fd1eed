#include "base/rtl/verrecord.h"

#include <gtest/gtest.h>

namespace {

// Each step appends its version number; a record holding 99 is refused.
int Step(unsigned count, const uint8_t* bytes, bool* converted, TArray<uint8_t>* out) {
    for (unsigned i = 0; i < count; ++i) {
        if (bytes[i] == 99)
            return 0;
        out->Add(bytes[i]);
    }
    out->Add(uint8_t(count ? bytes[count - 1] + 1 : 1));
    *converted = true;
    return 1;
}

TEST(VersionedRecord, UpgradesStepByStepAndStopsAtAGapOrARefusal) {
    const VersionedRecordConverter table[] = {nullptr, Step, Step, Step, nullptr, Step};
    struct Case {
        const char* what;
        uint8_t first;
        unsigned from, to, reached, produced;
    };
    const Case cases[] = {
        {"1 to 4", 1, 1, 4, 4, 4},
        {"3 to 4", 3, 3, 4, 4, 2},
        {"no converter for 0", 0, 0, 3, 0, 0},
        {"gap at 4", 2, 2, 6, 4, 3},
        {"refused first", 99, 1, 4, 1, 0},
        {"already there", 4, 4, 4, 4, 0},
    };
    for (const Case& c : cases) {
        TArray<uint8_t> out;
        out.Add(7); // cleared first
        bool converted = false;
        const uint8_t bytes[1] = {c.first};
        EXPECT_EQ(VersionedRecordUpgrade(1, bytes, c.from, c.to, table, &converted, &out),
                  c.reached)
            << c.what;
        EXPECT_EQ(out.Count(), c.produced) << c.what;
        if (c.produced) {
            EXPECT_EQ(out[out.Count() - 1], c.first + c.produced - 1) << c.what;
        }
    }
}

} // namespace
