// The item file table against a recording downloader, and the market lists through their
// messages.
#include <gtest/gtest.h>

#include <vector>

#include "base/rtl/rtltime.h"
#include "hv/item/cli/itemclitest.h"

namespace itemclimarkettest {

// What the recorder saw. One callback slot is enough, because the file table keeps at most one
// registration waiting.
struct Downloads {
    std::vector<std::vector<uint32_t>> requests;
    std::vector<uint32_t> flags;
    void (*callback)() = nullptr;
    bool busy = true; // false: a registered callback runs at once
};
Downloads s_dl;

std::vector<std::pair<uint32_t, uint32_t>> s_events;

// Keeps the first word of the record only: the item for arrived files, the list number for a
// market change.
void Record(uint32_t id, const void* record, void*) {
    s_events.emplace_back(id, *static_cast<const uint32_t*>(record));
}

// The lambdas capture nothing, which lets them become plain function pointers; what they record
// therefore lives in s_dl.
const ItemCliDownloadOps RECORDER = {
    [](unsigned count, const uint32_t* ids, uint32_t flags) -> uint32_t {
        s_dl.requests.emplace_back(ids, ids + count);
        s_dl.flags.push_back(flags);
        return 1;
    },
    [](void (*callback)(), bool onComplete) {
        EXPECT_TRUE(onComplete) << "list 1: the on-complete list";
        if (!s_dl.busy)
            return callback();
        s_dl.callback = callback;
    },
    [](void (*callback)()) {
        // Another callback than the stored one is left in place.
        if (s_dl.callback == callback)
            s_dl.callback = nullptr;
    },
};

class ItemCliFiles : public ::testing::Test {
protected:
    // The recorder is set before the reset, so that a callback removed by the reset goes to it and
    // not to the real downloader. The events are cleared last, so each test starts with none.
    void SetUp() override {
        m_link = ItemCliOpenTestLink();
        s_dl = Downloads{};
        ItemCliSetDownloadsForTest(&RECORDER);
        ItemCliReset();
        ItemCliSetBroadcastForTest(Record);
        s_events.clear();
    }
    // The reset runs while the recorder is still in place; only then does the real downloader come
    // back.
    void TearDown() override {
        ItemCliReset();
        ItemCliSetBroadcastForTest(nullptr);
        ItemCliSetDownloadsForTest(nullptr);
        ItemCliCloseTestLink(m_link);
    }
    // Plays the end of all downloads. The slot is emptied before the call, so a registration made
    // from inside the callback is kept.
    void Complete() {
        void (*callback)() = s_dl.callback;
        s_dl.callback = nullptr;
        ASSERT_TRUE(callback) << "a callback waits";
        callback();
    }
    TestMsgLink* m_link = nullptr;
};

TEST_F(ItemCliFiles, NewFilesAreRequestedOnceAndTheirItemsAnnouncedOnArrival) {
    const uint32_t files[] = {10, 11};
    ItemCliFileTableAddFiles(1, 2, files);
    EXPECT_EQ(s_dl.requests, (std::vector<std::vector<uint32_t>>{{10, 11}}));
    // 20 is the high-priority flag, 16, together with the no-dependencies flag, 4.
    EXPECT_EQ(s_dl.flags, std::vector<uint32_t>{20});
    EXPECT_EQ(s_dl.callback, nullptr) << "events are off: nothing is awaited";

    ItemCliEnableFileEvents();
    // Both ids became known while events were off, so item 2 brings nothing new and is missing
    // from the announcements below.
    ItemCliFileTableAddFiles(2, 2, files);
    EXPECT_EQ(s_dl.requests.size(), 1u) << "all known: nothing requested, no item kept";
    const uint32_t more[] = {11, 12};
    // 12 alone is new, which is enough to send both ids and queue item 3. Item 4 then joins the
    // same wait without a second registration.
    ItemCliFileTableAddFiles(3, 2, more);
    const uint32_t other[] = {13};
    ItemCliFileTableAddFiles(4, 1, other);
    EXPECT_EQ(s_dl.requests.back(), std::vector<uint32_t>{13});
    EXPECT_EQ(s_dl.requests[1], (std::vector<uint32_t>{11, 12})) << "every given id goes along";
    Complete();
    EXPECT_EQ(s_events, (std::vector<std::pair<uint32_t, uint32_t>>{
                            {ITEM_EVENT_FILES_ARRIVED, 3}, {ITEM_EVENT_FILES_ARRIVED, 4}}));
}

// The recorder calls back from inside the registration, so item 7 is announced before the add
// returns. This works only because the item is queued before the callback is registered.
TEST_F(ItemCliFiles, WithDownloadsIdleTheItemIsAnnouncedAtOnce) {
    s_dl.busy = false;
    ItemCliEnableFileEvents();
    const uint32_t files[] = {20};
    ItemCliFileTableAddFiles(7, 1, files);
    EXPECT_EQ(s_events,
              (std::vector<std::pair<uint32_t, uint32_t>>{{ITEM_EVENT_FILES_ARRIVED, 7}}));
    s_events.clear();
    // If the flag were set after the registration, it would undo the clearing done by the
    // callback, and item 8 would wait for a callback nobody had registered.
    const uint32_t next[] = {21};
    ItemCliFileTableAddFiles(8, 1, next);
    EXPECT_EQ(s_events, (std::vector<std::pair<uint32_t, uint32_t>>{{ITEM_EVENT_FILES_ARRIVED, 8}}))
        << "the flag was clear again for the next item";
}

TEST_F(ItemCliFiles, ResetForgetsTheFilesAndTheWaitingCallback) {
    ItemCliEnableFileEvents();
    const uint32_t files[] = {30};
    ItemCliFileTableAddFiles(1, 1, files);
    ASSERT_NE(s_dl.callback, nullptr);
    ItemCliReset();
    EXPECT_EQ(s_dl.callback, nullptr) << "the callback was removed";
    // The same id counts as new because the known ids were cleared, and no callback is registered
    // because the reset also turned events off.
    ItemCliFileTableAddFiles(1, 1, files);
    EXPECT_EQ(s_dl.requests.size(), 2u) << "asked again after a reset";
    EXPECT_EQ(s_dl.callback, nullptr) << "events are off again";
}

// A composite record's files as the composite layer lists them: record 5 names 50 and 51.
void ListFiles(unsigned count, const uint32_t* ids, TArray<uint32_t>* files) {
    for (unsigned i = 0; i < count; ++i) {
        // Any other id adds nothing, which makes 6 the composite without files.
        if (ids[i] == 5) {
            files->Add(50);
            files->Add(51);
        }
    }
}

TEST_F(ItemCliFiles, ACompositesFilesAreAllRequestedEachTime) {
    ItemCliFileTableRequestCompositeFiles(5);
    EXPECT_TRUE(s_dl.requests.empty()) << "no composite layer yet: nothing to list";

    ItemCliSetCompositeFiles(ListFiles);
    ItemCliEnableFileEvents();
    ItemCliFileTableRequestCompositeFiles(5);
    ItemCliFileTableRequestCompositeFiles(5);
    EXPECT_EQ(s_dl.requests, (std::vector<std::vector<uint32_t>>{{50, 51}, {50, 51}}))
        << "every file each time, none left out as known";
    // 16 is the high-priority flag alone, so the dependencies come along, unlike the 20 of item
    // files.
    EXPECT_EQ(s_dl.flags, (std::vector<uint32_t>{16, 16}));
    EXPECT_EQ(s_dl.callback, nullptr) << "no item waits to be announced";
    ItemCliFileTableRequestCompositeFiles(6);
    EXPECT_EQ(s_dl.requests.size(), 2u) << "a composite without files asks for nothing";

    // 50 was already requested twice for the composite but never entered the known ids, so the
    // item's add still finds it new.
    const uint32_t files[] = {50};
    ItemCliFileTableAddFiles(1, 1, files);
    EXPECT_EQ(s_dl.requests.size(), 3u) << "the item table's own record is apart";
    // The lister outlives the fixture's reset of the file table, so it is taken out by hand before
    // the next test.
    ItemCliSetCompositeFiles(nullptr);
}

// Message 342 stages an item with two further words and its age; message 343 names the list that
// takes the staged entries, then its value.
TEST_F(ItemCliFiles, MarketListsCommitFromTheStagingListAndLoseRemovedItems) {
    const uint32_t now = TimeGetSeconds();
    ASSERT_TRUE(m_link->Inject({342, 100, 1, 2, 0}));
    ASSERT_TRUE(m_link->Inject({342, 101, 3, 4, 0}));
    ASSERT_TRUE(m_link->Inject({343, 2, 9}));
    // The commit to list 2 emptied the staging list, so list 4 receives this entry alone.
    ASSERT_TRUE(m_link->Inject({342, 101, 5, 6, 0}));
    ASSERT_TRUE(m_link->Inject({343, 4, 1}));
    // The lists run from 0 to 5, so 6 is the first number refused. The message still counts as
    // handled, and no event follows.
    ASSERT_TRUE(m_link->Inject({343, 6, 1})) << "refused, not dropped as a failure";
    uint32_t count = 0, value = 0;
    const ItemCliMarketEntry* list = ItemCliGetMarketList(2, &count, &value);
    ASSERT_EQ(count, 2u);
    EXPECT_EQ(value, 9u);
    EXPECT_EQ(list[1].item, 101u);
    // The age sent was 0 and the clock was read before the messages, so the time of listing is
    // that second or a later one.
    EXPECT_GE(list[0].listedSeconds, now);
    EXPECT_EQ(ItemCliGetMarketList(6, &count, nullptr), nullptr);
    EXPECT_EQ(s_events, (std::vector<std::pair<uint32_t, uint32_t>>{{ITEM_EVENT_MARKET_LIST, 2},
                                                                    {ITEM_EVENT_MARKET_LIST, 4}}));
    s_events.clear();
    ItemCliMarketRemoveItem(101);
    EXPECT_EQ(s_events, (std::vector<std::pair<uint32_t, uint32_t>>{{ITEM_EVENT_MARKET_LIST, 2},
                                                                    {ITEM_EVENT_MARKET_LIST, 4}}))
        << "listed twice: both lists change";
    // 101 was the only entry of list 4, so the list is now empty, while list 2 keeps item 100.
    ItemCliGetMarketList(4, &count, nullptr);
    EXPECT_EQ(count, 0u);
    s_events.clear();
    // Nothing was staged since the last commit, so item 100 goes too, and the change is still
    // broadcast.
    ASSERT_TRUE(m_link->Inject({343, 2, 3}));
    ItemCliGetMarketList(2, &count, &value);
    EXPECT_EQ(count, 0u) << "an empty staging list empties the target";
    EXPECT_EQ(s_events, (std::vector<std::pair<uint32_t, uint32_t>>{{ITEM_EVENT_MARKET_LIST, 2}}));
}

} // namespace itemclimarkettest
