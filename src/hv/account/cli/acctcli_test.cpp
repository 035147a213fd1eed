// The account client through the server's end of channel 0.
#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "hv/account/cli/acctcliint.h"
#include "hv/const/constitem.h"
#include "hv/item/cli/itemcliapi.h"
#include "hv/net/cli/netcliproto.h"
#include "net/msg/msgtest.h"

namespace {

// Feeds server messages to the account client over a test link and checks what its getters, its
// context and its game events show afterwards. Record stands in for the frame broadcast and copies
// the words of each event into one shared list, because the argument need not outlive the call; Of
// then picks events by id. The fixture empties that list and the context before each test, so
// counts start at zero. Injected slots begin with an ACCOUNT_SRV_ id, followed by the fields in
// the order of its descriptor.
struct Seen {
    uint32_t msg;
    std::vector<uint32_t> words;
};

std::vector<Seen>& Events() {
    static std::vector<Seen> s_events;
    return s_events;
}

// How many words may be read depends on the message, so each id states its own count. An event
// without a case is still recorded, with no words, so that it can be counted even when its
// argument is null.
void Record(uint32_t msg, const void* argument, void*) {
    Seen seen{msg, {}};
    const auto* words = static_cast<const uint32_t*>(argument);
    switch (msg) {
    case UI_MSG_ACCOUNT_FEATURE:
        seen.words.assign(words, words + 3);
        break;
    case UI_MSG_HERO_UNLOCKED:
        seen.words.assign(words, words + 4);
        break;
    // This argument is a struct holding text pointers, not a row of words; only the index is kept,
    // since the pointers may not last beyond the broadcast.
    case UI_MSG_PVP_UNLOCKED:
        seen.words = {static_cast<const AccountCliPvpUnlockedMsg*>(argument)->index};
        break;
    case UI_MSG_SKILL_UNLOCKED:
        seen.words.assign(words, words + 2);
        break;
    case UI_MSG_HERO_UNLOCK_REMOVED:
    case UI_MSG_PVP_UNLOCK_REMOVED:
    case UI_MSG_SKILL_UNLOCK_REMOVED:
        seen.words.assign(words, words + 1);
        break;
    default:
        break;
    }
    Events().push_back(seen);
}

// Copies come back in order of arrival: [0] is the oldest event, back() the latest.
std::vector<Seen> Of(uint32_t msg) {
    std::vector<Seen> found;
    for (const Seen& seen : Events()) {
        if (seen.msg == msg)
            found.push_back(seen);
    }
    return found;
}

class AccountCli : public ::testing::Test {
protected:
    // The recorder and the fresh context are in place before the link exists, so nothing injected
    // can reach the real frames or old state.
    void SetUp() override {
        Events().clear();
        AccountCliResetForTest();
        AccountCliSetBroadcastForTest(Record);
        AccountCliRegisterChannel();
        unsigned count = 0;
        const MsgSendEntry* recv = AccountCliRecvDescs(&count);
        m_link = std::make_unique<TestMsgLink>(NETCLI_GAME_CHANNEL, nullptr, 0, recv, count);
    }
    // Undone in reverse: the link goes before the channel it uses, and null puts the frame
    // broadcast back.
    void TearDown() override {
        m_link.reset();
        MsgChannelUnregister(NETCLI_GAME_CHANNEL, 0);
        AccountCliSetBroadcastForTest(nullptr);
        AccountCliResetForTest();
    }
    // A failed ASSERT leaves only this helper; the test body carries on after it.
    void Inject(std::initializer_list<uintptr_t> slots) { ASSERT_TRUE(m_link->Inject(slots)); }
    // A message with a repeat of values: id, the fields before it, the count and the values.
    void InjectValues(std::vector<uintptr_t> slots, const std::vector<uint32_t>& values) {
        // The count precedes the values: {25, 12, 1} with {1, 2} becomes the slots 25, 12, 1, 2,
        // 1, 2.
        slots.push_back(values.size());
        for (uint32_t value : values)
            slots.push_back(value);
        ASSERT_TRUE(m_link->Inject(slots.data(), unsigned(slots.size())));
    }
    // Reads the committed list only. An empty result means either no entry or an entry without
    // values, so tests pair it with Owned.
    std::vector<uint32_t> Values(uint32_t index) {
        for (const AccountCliPvpEntry& entry : AccountCliGetContext()->pvp.entries) {
            if (entry.index == index) {
                const uint32_t* v = AccountCliGetContext()->pvp.values.data() + entry.first;
                return {v, v + entry.count};
            }
        }
        return {};
    }
    bool Owned(uint32_t index) {
        AccountCliBits bits;
        AccountCliGetPvpUnlocks(&bits);
        return index / 32 < bits.wordCount && (bits.words[index / 32] >> (index % 32) & 1);
    }

    std::unique_ptr<TestMsgLink> m_link;
};

TEST_F(AccountCli, FeaturesInIdOrderAndWhatIsLeft) {
    // Feature 7 comes twice to show an update in place, and feature 9 has used 6 of 2, which must
    // give 0 remaining rather than an unsigned wrap.
    const struct {
        uint32_t id, total, used, count, remaining;
    } cases[] = {
        {7, 5, 2, 5, 3},
        {3, 4, 4, 4, 0},
        {9, 2, 6, 2, 0},
        {7, 8, 1, 8, 7},
    };
    for (const auto& c : cases) {
        Inject({15, c.id, c.total, c.used});
        EXPECT_EQ(AccountCliGetFeatureCount(c.id), c.count) << "feature " << c.id;
        EXPECT_EQ(AccountCliGetFeatureRemaining(c.id), c.remaining) << "feature " << c.id;
    }
    std::vector<uint32_t> ids;
    for (const AccountCliFeature& f : AccountCliGetContext()->features)
        ids.push_back(f.id);
    EXPECT_EQ(ids, (std::vector<uint32_t>{3, 7, 9}));
    EXPECT_EQ(Of(UI_MSG_ACCOUNT_FEATURE).size(), 4u) << "every message announces";
    EXPECT_EQ(Of(UI_MSG_ACCOUNT_FEATURE).back().words, (std::vector<uint32_t>{7, 8, 1}));
    Inject({28, 100, 1}); // quiet
    AccountCliReset();
    EXPECT_EQ(AccountCliGetFeatureCount(7), 0u) << "a lost connection forgets features";
    AccountCliBits skills;
    AccountCliGetSkillUnlocks(&skills);
    // Skill 100 is bit 4 of word 3 (3 * 32 + 4), so at least four words must exist before the next
    // check reads one.
    ASSERT_GT(skills.wordCount, 3u);
    EXPECT_TRUE(skills.words[3] & (1u << 4)) << "skill 100 survives";
}

TEST_F(AccountCli, HeroAndSkillBitsAndTheirQuietFlags) {
    // The last field is the quiet flag: heroes 5 and 6 both get their bit, but only 5 is
    // announced.
    Inject({23, 5, 1, 2, 3, 0});
    Inject({23, 6, 1, 2, 3, 1});
    EXPECT_EQ(Of(UI_MSG_HERO_UNLOCKED).size(), 1u);
    EXPECT_EQ(Of(UI_MSG_HERO_UNLOCKED)[0].words, (std::vector<uint32_t>{5, 1, 2, 3}));
    AccountCliBits heroes;
    AccountCliGetHeroUnlocks(&heroes);
    // Bits 5 and 6 give 0x20 + 0x40; removing hero 5 below leaves 0x40.
    EXPECT_EQ(heroes.words[0], 0x60u);
    Inject({16, 5});
    AccountCliGetHeroUnlocks(&heroes);
    EXPECT_EQ(heroes.words[0], 0x40u);
    const uint32_t words[2] = {0xF, 0x1};
    // An array field takes two slots, its word count and a pointer to the words.
    Inject({24, 2, uintptr_t(words)});
    // Fetched again because the list replaces the vector's contents and may move its storage,
    // leaving the earlier pointer stale.
    AccountCliGetHeroUnlocks(&heroes);
    ASSERT_EQ(heroes.wordCount, 2u);
    EXPECT_EQ(heroes.words[1], 1u);
    Inject({28, 40, 0});
    EXPECT_EQ(Of(UI_MSG_SKILL_UNLOCKED)[0].words, (std::vector<uint32_t>{40, 0}));
    Inject({18, 40});
    AccountCliBits skills;
    AccountCliGetSkillUnlocks(&skills);
    // Skill 40 is bit 8 of word 1. Clearing a bit never shrinks the set, so word 1 is still there
    // to read.
    EXPECT_EQ(skills.words[1], 0u);
    EXPECT_EQ(Of(UI_MSG_SKILL_UNLOCK_REMOVED)[0].words, (std::vector<uint32_t>{40}));
}

TEST_F(AccountCli, OwnedPvpUnlocksKeepTheirValues) {
    InjectValues({25, 12, 1}, {1, 2});
    EXPECT_TRUE(Owned(12));
    EXPECT_EQ(Values(12), (std::vector<uint32_t>{1, 2}));
    EXPECT_TRUE(Of(UI_MSG_PVP_UNLOCKED).empty()) << "quiet";
    InjectValues({25, 12, 1}, {5, 6});
    EXPECT_EQ(Values(12), (std::vector<uint32_t>{5, 6})) << "same count: overwritten";
    EXPECT_EQ(AccountCliGetContext()->pvp.values.size(), 2u);
    InjectValues({25, 12, 1}, {7});
    EXPECT_EQ(Values(12), (std::vector<uint32_t>{7})) << "another count: appended";
    // The two old words stay in the pool unused; the entry now points at the third.
    EXPECT_EQ(AccountCliGetContext()->pvp.values.size(), 3u);
    // A flag of 0 announces the unlock, and a list of no values is valid.
    InjectValues({25, 3, 0}, {});
    EXPECT_EQ(Of(UI_MSG_PVP_UNLOCKED).size(), 1u);
    EXPECT_EQ(AccountCliGetContext()->pvp.entries[0].index, 3u) << "inserted in index order";
    InjectValues({25, ITEM_PVP_UNLOCK_COUNT, 1}, {1}); // past the table
    EXPECT_FALSE(Owned(ITEM_PVP_UNLOCK_COUNT));
    Inject({17, 40}); // not owned: nothing
    EXPECT_TRUE(Of(UI_MSG_PVP_UNLOCK_REMOVED).empty());
    Inject({17, 12});
    EXPECT_FALSE(Owned(12));
    EXPECT_TRUE(Values(12).empty());
    EXPECT_EQ(Of(UI_MSG_PVP_UNLOCK_REMOVED).size(), 1u);
}

TEST_F(AccountCli, APendingListIsCommittedWholeAndSorted) {
    InjectValues({25, 12, 1}, {1});
    InjectValues({26, 30}, {3, 4});
    InjectValues({26, 9}, {9}); // out of order: sorted at the commit
    EXPECT_TRUE(Owned(12)) << "pending entries are not owned yet";
    EXPECT_FALSE(Owned(30));
    EXPECT_FALSE(AccountCliPvpUnlocksReceived());
    // The commit replaces the owned list instead of merging into it, so 12 is lost while 9 and 30
    // arrive.
    Inject({27});
    EXPECT_FALSE(Owned(12));
    EXPECT_TRUE(Owned(30));
    EXPECT_TRUE(Owned(9));
    EXPECT_EQ(Values(9), (std::vector<uint32_t>{9}));
    EXPECT_EQ(Values(30), (std::vector<uint32_t>{3, 4}));
    EXPECT_TRUE(AccountCliPvpUnlocksReceived());
    EXPECT_EQ(Of(UI_MSG_PVP_UNLOCKS_READY).size(), 1u);
    // Unlock 50 is only pending when the reset drops it, so the next commit installs an empty list
    // and takes 30 away too.
    InjectValues({26, 50}, {1});
    AccountCliReset(); // the pending list goes, the committed one stays
    Inject({27});
    EXPECT_FALSE(Owned(50));
    EXPECT_FALSE(Owned(30)) << "an empty list committed";
}

TEST_F(AccountCli, UnlockTextsUseTheAccountsValuesOrTheTableDefaults) {
    // The expected text, straight from the formatter with explicit values. The bar keeps name and
    // description apart, so text landing in the wrong one shows as a difference.
    auto text = [](uint32_t index, unsigned count, const uint32_t* values) {
        const char16_t* name = nullptr;
        const char16_t* description = nullptr;
        ItemCliFormatPvpUnlockName(index, 1, count, values, &name, &description);
        return std::u16string(name ? name : u"") + u"|" + (description ? description : u"");
    };
    // The same text through the account client, which has to choose the values itself.
    auto ours = [](uint32_t index) {
        const char16_t* name = nullptr;
        const char16_t* description = nullptr;
        AccountCliPvpUnlockGetText(index, 1, &name, &description);
        return std::u16string(name ? name : u"") + u"|" + (description ? description : u"");
    };
    const ConstPvpUnlockRow* row = ConstItemPvpGetUnlock(12);
    EXPECT_EQ(ours(12), text(12, row->defaultCount, row->defaults)) << "not owned: defaults";
    InjectValues({25, 12, 1}, {77, 78});
    const uint32_t values[2] = {77, 78};
    EXPECT_EQ(ours(12), text(12, 2, values));
    // An owned bit whose entry never came reads with the defaults, never a fault.
    AccountCliBitSet(&AccountCliGetContext()->pvp.owned, 13, true);
    const ConstPvpUnlockRow* row13 = ConstItemPvpGetUnlock(13);
    EXPECT_EQ(ours(13), text(13, row13->defaultCount, row13->defaults));
}

TEST_F(AccountCli, AnOwnedBitWithoutItsEntryIsCleared) {
    // Only the bit is set, with no entry behind it; the removal must still clear it and announce
    // it once.
    AccountCliBitSet(&AccountCliGetContext()->pvp.owned, 20, true);
    Inject({17, 20});
    EXPECT_FALSE(Owned(20));
    EXPECT_EQ(Of(UI_MSG_PVP_UNLOCK_REMOVED).size(), 1u);
}

} // namespace
