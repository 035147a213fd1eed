/*
 * Checks the icon caches through their public functions, with fake sources in place of the
 * composited art. Each fake texture records in a shared map whether it is still alive, and a
 * counter tells how many were made, so the tests can see hits, evictions and closed references.
 * The fixture resets both before each test and empties the caches after it, because the caches
 * themselves last for the whole process.
 */
#include "hv/ui/uiicon.h"

#include <map>

#include "base/rtl/handle.h"
#include "engine/frame/frtest.h"

namespace uiicon_test {

namespace {

// A texture stand-in that knows whether the cache still holds it.
struct FakeTexture : CHandleObject {
    explicit FakeTexture(uint32_t k) : key(k) { Live()[k] = true; }
    ~FakeTexture() override { Live()[key] = false; }
    // A key that was never made reads as false too, since the lookup inserts a false entry. A
    // false result therefore proves a texture closed only if the test made it earlier.
    static std::map<uint32_t, bool>& Live() {
        static std::map<uint32_t, bool> s_live;
        return s_live;
    }
    uint32_t key;
};

int& Made() {
    static int s_made = 0;
    return s_made;
}

HandleRec* Make(uint32_t key) {
    ++Made();
    return HandleCreate(new FakeTexture(key), "HFake", 0);
}

// The offsets keep the kinds apart in the shared map: item 5 is 5, PvP index 5 with value 1 is
// 11005, unlock 5 is 20005.
const UiIconSources FAKE_SOURCES = {
    [](uint32_t item) { return Make(item); },
    [](uint32_t index, uint32_t value) { return Make(10000 + index + 1000 * value); },
    [](uint32_t index) { return Make(20000 + index); },
    [](uint32_t skill) { return Make(30000 + skill); },
};

class UiIcon : public frtest::FrameTest {
protected:
    void SetUp() override {
        frtest::FrameTest::SetUp();
        UiIconSetSourcesForTest(&FAKE_SOURCES);
        FakeTexture::Live().clear();
        Made() = 0;
    }
    void TearDown() override {
        // Closes the cached fakes before the system sources return, so no fake entry answers a
        // later test.
        UiIconReleaseAll();
        UiIconSetSourcesForTest(nullptr);
        frtest::FrameTest::TearDown();
    }
    static bool Live(uint32_t key) { return FakeTexture::Live()[key]; }
    // Closes the caller's reference at once, leaving the cache as the only holder, so an eviction
    // destroys the fake.
    static void Ask(uint32_t item) { HandleClose(UiIconGetItem(item)); }
};

TEST_F(UiIcon, AFullCacheDropsTheLeastRecentlyAskedNotTheOldest) {
    for (uint32_t item = 1; item <= UI_ICON_ITEM_CAPACITY; ++item)
        Ask(item);
    Ask(1); // item 1 is now the most recent, item 2 the least
    EXPECT_EQ(Made(), int(UI_ICON_ITEM_CAPACITY)) << "a hit makes no new texture";
    // The use order is now 2 to 54, then 1, so item 55 pushes out item 2.
    Ask(55);
    EXPECT_EQ(UiIconGetCachedCount(0), UI_ICON_ITEM_CAPACITY);
    EXPECT_TRUE(Live(1)) << "the oldest but recently asked icon stays";
    EXPECT_FALSE(Live(2)) << "the least recently asked icon is closed";
    Ask(1);
    EXPECT_EQ(Made(), int(UI_ICON_ITEM_CAPACITY) + 1);
    // The order is 3 to 54, 55, 1 by now, so making item 2 again closes item 3.
    Ask(2);
    EXPECT_EQ(Made(), int(UI_ICON_ITEM_CAPACITY) + 2) << "a dropped icon is made again";
    EXPECT_FALSE(Live(3)) << "then the next least recent goes";
}

TEST_F(UiIcon, TheCallersReferenceOutlivesTheEntry) {
    HandleRec* icon = UiIconGetItem(7);
    UiIconForgetItem(7);
    EXPECT_TRUE(Live(7));
    HandleClose(icon);
    EXPECT_FALSE(Live(7));
}

TEST_F(UiIcon, PvpKeysTakeTheSecondValueAndCachesAreApart) {
    HandleClose(UiIconGetPvpItem(5, 0));
    HandleClose(UiIconGetPvpItem(5, 1));
    HandleClose(UiIconGetPvpItem(5, 1));
    EXPECT_EQ(UiIconGetCachedCount(1), 2u) << "one index with two values is two entries";
    EXPECT_TRUE(Live(10005) && Live(11005));
    HandleClose(UiIconGetUnlock(5));
    HandleClose(UiIconGetItem(5));
    EXPECT_EQ(UiIconGetCachedCount(2), 1u);
    EXPECT_EQ(UiIconGetCachedCount(0), 1u);
    // Two PvP entries, one unlock and one item; the repeated PvP ask was a hit.
    EXPECT_EQ(Made(), 4);
    UiIconReleaseAll();
    EXPECT_FALSE(Live(10005) || Live(11005) || Live(20005) || Live(5));
    EXPECT_EQ(UiIconGetCachedCount(1), 0u);
}

TEST_F(UiIcon, ReleaseBroadcastsEvenForAnUncachedItem) {
    uint32_t window = MakeAt(0, 0, 0, 10, 10);
    FrameRegisterMsg(window, UI_MSG_ICON_RELEASED);
    HandleClose(UiIconGetItem(9));
    UiIconForgetItem(9);
    EXPECT_TRUE(frtest::MsgsOf(window, {UI_MSG_ICON_RELEASED}).empty()) << "forgetting is quiet";
    // Item 9 was forgotten above and item 12 never asked for, so neither release finds an entry,
    // yet both must send the message.
    UiIconRelease(9);
    UiIconRelease(12);
    EXPECT_EQ(frtest::MsgsOf(window, {UI_MSG_ICON_RELEASED}).size(), 2u);
    EXPECT_FALSE(Live(9));
}

TEST_F(UiIcon, ZeroIdsAreTheCallersMistake) {
    EXPECT_DEATH(UiIconGetItem(0), "itemId");
    // The value of 1 would make the key 340, which Find accepts, so only the getter's own check
    // catches a zero index.
    EXPECT_DEATH(UiIconGetPvpItem(0, 1), "pvpIndex");
    EXPECT_DEATH(UiIconGetUnlock(0), "unlockIndex");
}

} // namespace

} // namespace uiicon_test
