#include "net/filecli/fcflight.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

constexpr uint32_t MARK = 0;

void Fill(CFcInFlight* flight, const std::vector<uint32_t>& ids) {
    for (uint32_t id : ids) {
        if (id == MARK)
            flight->AddCancelMarker();
        else
            flight->Add(id);
    }
}

std::vector<uint32_t> Ids(const TArray<uint32_t>& ids) {
    return std::vector<uint32_t>(ids.begin(), ids.end());
}

TEST(FcInFlight, CancelAnswersReleaseUpToTheMarker) {
    const struct {
        const char* what;
        std::vector<uint32_t> list;
        uint32_t named;
        std::vector<uint32_t> released;
        std::vector<uint32_t> kept;
    } cases[] = {
        {"named file stays, the rest up to the marker go",
         {1, 2, 3, MARK, 4, 5},
         2,
         {3},
         {1, 2, 4, 5}},
        {"file not in flight: everything up to the marker", {1, 2, MARK, 4}, 9, {1, 2}, {4}},
        {"no marker: everything after the named file", {1, 2, 3}, 1, {2, 3}, {1}},
        {"not found and no marker: the whole list", {1, 2, 3}, 9, {1, 2, 3}, {}},
        {"a file after the marker is not searched", {1, MARK, 4, 5}, 4, {1}, {4, 5}},
        {"two markers: only the first closes", {1, MARK, 2, MARK, 3}, 1, {}, {1, 2, 3}},
    };
    for (const auto& c : cases) {
        CFcInFlight flight;
        Fill(&flight, c.list);
        TArray<uint32_t> released;
        flight.OnCancelled(c.named, &released);
        EXPECT_EQ(Ids(released), c.released) << c.what;
        EXPECT_EQ(flight.Count(), unsigned(c.kept.size())) << c.what;
        for (uint32_t id : c.kept)
            EXPECT_TRUE(flight.Contains(id)) << c.what << ": " << id << " must stay in flight";
        // The consumed marker is gone: a second answer naming nothing takes the rest.
        released.SetCount(0);
        flight.ReleaseAll(&released);
        EXPECT_EQ(Ids(released), c.kept) << c.what << ": what stayed, in sending order";
        EXPECT_EQ(flight.Count(), 0u) << c.what;
    }
}

TEST(FcInFlight, OnlyFilesInFlightAreAccepted) {
    CFcInFlight flight;
    Fill(&flight, {7, MARK, 8});
    EXPECT_TRUE(flight.Arrived(8)) << "requested after a cancel: still wanted";
    EXPECT_FALSE(flight.Arrived(8)) << "a second arrival of one file";
    EXPECT_FALSE(flight.Arrived(9)) << "a file never requested";
    EXPECT_FALSE(flight.Arrived(MARK)) << "a marker is no file";
    EXPECT_TRUE(flight.Arrived(7));
    EXPECT_EQ(flight.Count(), 0u);
}

TEST(FcInFlight, IssuingKeepsBatchesFullAndAtMostThirtyTwoOut) {
    CFcInFlight flight;
    for (uint32_t id = 1; id <= 16; ++id) {
        ASSERT_TRUE(flight.MayIssue(id - 1)) << "room for the first batch";
        flight.Add(id);
    }
    EXPECT_TRUE(flight.MayIssue(0)) << "16 free places start a new batch";
    flight.Add(17);
    EXPECT_FALSE(flight.MayIssue(0)) << "15 free places do not start a batch";
    EXPECT_TRUE(flight.MayIssue(1)) << "but a started batch goes on";
    for (uint32_t id = 18; id <= 32; ++id)
        flight.Add(id);
    EXPECT_FALSE(flight.MayIssue(5)) << "never more than 32 outstanding";
    flight.AddCancelMarker();
    EXPECT_EQ(flight.Count(), 32u) << "markers are not requests";
}

} // namespace
