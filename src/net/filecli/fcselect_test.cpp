#include "net/filecli/fcselect.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

FcServerSnapshot Answered(unsigned datacenter, uint32_t latencyMs) {
    return {datacenter, true, latencyMs, 0};
}

FcServerSnapshot Silent(unsigned datacenter, uint32_t sinceAttemptMs) {
    return {datacenter, false, 0, sinceAttemptMs};
}

TEST(FcSelect, FastestServerOnceTheDatacentersAreSettled) {
    const struct {
        const char* what;
        std::vector<FcServerSnapshot> servers;
        int current;
        int chosen;
    } cases[] = {
        {"no server known", {}, -1, FC_SELECT_KEEP},
        {"none answered", {Silent(0, 5000), Silent(1, 5000)}, -1, FC_SELECT_KEEP},
        {"150 ms taken while others are unsettled",
         {Silent(0, 100), Answered(1, 150), Silent(2, 100)},
         -1,
         1},
        {"250 ms waits for an unsettled datacenter",
         {Answered(0, 250), Silent(1, 1000)},
         -1,
         FC_SELECT_KEEP},
        {"250 ms taken once the silent ones were tried 3 to 10 s ago",
         {Answered(0, 250), Silent(1, 3001), Silent(2, 9999)},
         -1,
         0},
        {"silent for 3000 ms is not yet settled",
         {Answered(0, 250), Silent(1, 3000)},
         -1,
         FC_SELECT_KEEP},
        {"silent for 10 s is due again, not settled",
         {Answered(0, 250), Silent(2, 10000)},
         -1,
         FC_SELECT_KEEP},
        {"two servers need two ready ones",
         {Answered(0, 250), Silent(1, 5000), Silent(1, 100)},
         -1,
         FC_SELECT_KEEP},
        {"lowest latency across datacenters",
         {Answered(0, 180), Answered(1, 120), Answered(2, 150)},
         -1,
         1},
        {"earlier datacenter wins a tie", {Answered(1, 100), Answered(0, 100)}, -1, 1},
        {"first met wins a tie within one", {Answered(0, 100), Answered(0, 100)}, -1, 0},
        {"best already current", {Answered(0, 100), Answered(1, 180)}, 0, FC_SELECT_KEEP},
        {"current within 50 ms stays", {Answered(0, 149), Answered(1, 100)}, 0, FC_SELECT_KEEP},
        {"current 50 ms slower is replaced", {Answered(0, 150), Answered(1, 100)}, 0, 1},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(FcSelectServer(c.servers.data(), unsigned(c.servers.size()), c.current), c.chosen)
            << c.what;
    }
}

TEST(FcSelect, FailedPortsAlternate) {
    const uint16_t cases[][2] = {{6112, 80}, {80, 6112}, {443, 80}};
    for (const auto& c : cases)
        EXPECT_EQ(FcNextPort(c[0]), c[1]) << "after " << c[0];
}

} // namespace
