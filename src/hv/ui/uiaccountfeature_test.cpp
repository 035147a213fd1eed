/*
 * Checks the mapping between unlock kinds and account features in both directions, then the sums
 * of what remains. The sums are tested by feeding account messages through a test link into the
 * account client, and resetting that client must bring the counts back to zero. The last tests
 * cover feature names outside the kinds and the fatal range checks.
 */
#include "hv/ui/uiaccountfeature.h"

#include <gtest/gtest.h>

#include "hv/account/cli/acctcliapi.h"
#include "hv/const/constaccount.h"
#include "hv/net/cli/netcliproto.h"
#include "net/msg/msgtest.h"

namespace {

TEST(UiAccountFeature, KindsNameAndCountTheirFeatures) {
    struct Case {
        uint32_t kind;
        uint32_t nameText;
        // A kind with one feature lists it twice, so the loop below needs no special case.
        uint32_t features[2]; // each maps back to the kind
    };
    const Case cases[] = {
        {0, 2076, {5, 5}},  {1, 78987, {36, 36}}, {2, 2077, {4, 4}},
        {3, 2074, {44, 2}}, {4, 2075, {45, 3}},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(UiAccountFeatureGetNameText(c.kind), c.nameText) << "kind " << c.kind;
        for (uint32_t feature : c.features)
            EXPECT_EQ(UiAccountFeatureGetKind(feature), c.kind) << "feature " << feature;
        // Without account data nothing is left of any kind.
        EXPECT_EQ(UiAccountFeatureGetAvailable(c.kind), 0u);
    }
    // Feature 0 matters most here: it equals the table's marker for a missing second feature and
    // must still map to no kind.
    for (uint32_t feature : {0u, 1u, 6u, 35u, 46u, 131u})
        EXPECT_EQ(UiAccountFeatureGetKind(feature), ACCOUNT_UNLOCK_TYPES) << "feature " << feature;
}

TEST(UiAccountFeature, KindsThreeAndFourAddBothOfTheirFeatures) {
    // Every feature its own bit, so each sum says which features it took.
    // The game server's account messages (15: feature, total, used) through channel 0.
    AccountCliResetForTest();
    // Replaces the broadcast with one that does nothing, so the injected messages need no
    // listening frames.
    AccountCliSetBroadcastForTest([](uint32_t, const void*, void*) {});
    AccountCliRegisterChannel();
    unsigned recvCount = 0;
    const MsgSendEntry* recv = AccountCliRecvDescs(&recvCount);
    {
        TestMsgLink link(NETCLI_GAME_CHANNEL, nullptr, 0, recv, recvCount);
        const std::pair<uint32_t, uint32_t> remaining[] = {
            {2, 1}, {3, 2}, {4, 4}, {5, 8}, {36, 16}, {44, 32}, {45, 64}, {1, 128}, {6, 256}};
        // Total is sent as count + 3 with 3 used, so exactly count is left: feature 44 gets 35 and
        // 3, leaving 32. Features 1 and 6 belong to no kind, and adding one by mistake would show
        // as 128 or 256 too much.
        for (const auto& [feature, count] : remaining)
            ASSERT_TRUE(link.Inject({15, feature, count + 3, 3}));
    }
    MsgChannelUnregister(NETCLI_GAME_CHANNEL, 0);
    const uint32_t expected[ACCOUNT_UNLOCK_TYPES] = {8, 16, 4, 32 + 1, 64 + 2};
    for (uint32_t kind = 0; kind < ACCOUNT_UNLOCK_TYPES; ++kind)
        EXPECT_EQ(UiAccountFeatureGetAvailable(kind), expected[kind]) << "kind " << kind;
    AccountCliReset();
    EXPECT_EQ(UiAccountFeatureGetAvailable(0), 0u) << "a lost connection forgets the features";
    AccountCliSetBroadcastForTest(nullptr);
}

TEST(UiAccountFeature, FeatureNamesOutsideTheKinds) {
    EXPECT_EQ(ConstAccountGetFeatureNameText(1), 2073u);
    // 0 and 131 are the two ends of the accepted range and share one text; 132 is the first that
    // is fatal, as the death test below checks.
    EXPECT_EQ(ConstAccountGetFeatureNameText(0), 100298u);
    EXPECT_EQ(ConstAccountGetFeatureNameText(131), 100298u);
}

TEST(UiAccountFeatureDeathTest, BadKindsAndFeaturesAreFatal) {
    EXPECT_DEATH(UiAccountFeatureGetNameText(5), "No valid case");
    EXPECT_DEATH(UiAccountFeatureGetAvailable(5), "No valid case");
    EXPECT_DEATH(ConstAccountGetFeatureNameText(132), "accountFeature < ACCOUNT_FEATURES");
}

} // namespace
