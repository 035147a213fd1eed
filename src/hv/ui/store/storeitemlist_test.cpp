/*
 * Runs the list and tile procs against test frames and checks the tiles, positions and pictures
 * that result. The fixture fills the entry rows and opens a test archive; a test then offers
 * entries, creates the list and broadcasts a category. The list reacts to broadcasts but moves and
 * rebuilds during renders, so a test steps time before it looks. Pictures are checked through a
 * spy proc that records into one shared vector, which is emptied for each test.
 */
#include "hv/ui/store/storeitemlist.h"

#include <gtest/gtest.h>

#include <vector>

#include "base/rtl/rtlmath.h"
#include "engine/controls/ctlapi.h"
#include "engine/frame/frint.h"
#include "engine/text/textapi.h"
#include "hv/ui/store/storectl.h"
#include "hv/ui/store/storetest.h"

namespace {

using storetest::Seen;
using storetest::TestArchive;

using storetest::Value;

// What message 72 carried to a picture.
struct PictureSet {
    FramePoint natural, scale;
};
// A function-local static, because PictureSpy is a plain proc with no fixture to write into. SetUp
// clears it, so one test's records do not reach the next.
std::vector<PictureSet>& PicturesSet() {
    static std::vector<PictureSet> s_set;
    return s_set;
}
// Records the message and still hands it on, so the picture behaves as it would without the spy.
uint32_t PictureSpy(const FrameMsgHdr* hdr, const void* arg, void* out) {
    if (hdr->msgId == CTL_IMAGE_MSG_SET_IMAGE) {
        const auto* props = static_cast<const CtlImageProps*>(arg);
        PicturesSet().push_back({props->naturalSize, props->texSize});
    }
    return FrameDefProc(hdr, arg, out);
}

// Entries 70-99 form category 1; the rest category 0. Entry 3 has detail kind 1, entry 4 kind 3.
class StoreItemList : public storetest::StoreTest {
protected:
    // The base set-up comes first and the rows are complete before they are handed to the store,
    // so frames created later read the edited values.
    void SetUp() override {
        StoreTest::SetUp();
        for (uint32_t e = 70; e < 100; ++e)
            SetRow(e, 1, 4, 0);
        m_rows[3].words[5] = 1;
        m_rows[4].words[5] = 3;
        // Gives each entry its own file id, so a requested number tells which tile asked: 5004
        // belongs to entry 4.
        for (uint32_t e = 0; e < 100; ++e)
            m_rows[e].words[7] = 5000 + e;
        ConstStoreSetRowsForTest(m_rows);
        m_archive.Open();
        PicturesSet().clear();
        m_parent = MakeParent();
    }
    void TearDown() override {
        m_archive.Close();
        StoreTest::TearDown();
    }
    uint32_t MakeList(float height = 600) {
        m_list = FrameCreate(m_parent, 0x300, 0, StoreItemListProc, 0, nullptr);
        FrameSetRect(m_list, {20, 66}, {290, height});
        return m_list;
    }
    uint32_t View() const { return FrameGetChild(m_list, STORE_LIST_VIEW); }
    uint32_t Title() const {
        return FrameGetChild(CtlViewGetHeader(View()), STORE_LIST_HEADER_TITLE);
    }
    // Walks the list in its shown order. Each tile's code is its entry, so the last code found is
    // both the result and the place to search on from; the walk ends when no item comes back.
    std::vector<uint32_t> Tiles() const {
        std::vector<uint32_t> entries;
        uint32_t item = 0, code = 0;
        CtlFrameListFindItem(View(), CTL_FRAMELIST_FIRST, 0, &item, &code);
        while (item) {
            entries.push_back(code);
            CtlFrameListFindItem(View(), CTL_FRAMELIST_AFTER, code, &item, &code);
        }
        return entries;
    }
    uint32_t Tile(uint32_t entry) const { return CtlFrameListGetItemFrameId(View(), entry); }
    // Where the list placed its view at the last render (placed for the next pass).
    float ViewY() { return FrameLookup(View())->rect.placement.b; }
    // The seconds each render broadcast carried.
    void WatchRenders() {
        // Hooks a frame of its own to the render broadcast, so the test learns the elapsed time
        // without touching the list. The hook captures the fixture and writes m_elapsed.
        const uint32_t watch = Make();
        FrameRegisterMsg(watch, FRAME_MSG_RENDER_ALL);
        frtest::T().hooks[watch] = [this](const FrameMsgHdr* hdr, const void* arg,
                                          void*) -> uint32_t {
            if (hdr->msgId == FRAME_MSG_RENDER_ALL)
                m_elapsed = *static_cast<const float*>(arg);
            return ~0u;
        };
    }
    static void Choose(uint32_t category) {
        FrameBroadcastMsg(STORE_MSG_CATEGORY_CHANGED, Value(category), nullptr);
    }
    // Renders of 50 ms until the list has settled.
    void Settle() {
        // 60 renders of 50 ms make three seconds, enough for a slide out, a rebuild and a slide
        // in.
        for (int i = 0; i < 60; ++i)
            Step(50);
    }

    TestArchive m_archive;
    float m_elapsed = 0;
    uint32_t m_parent = 0;
    uint32_t m_list = 0;
};

TEST_F(StoreItemList, OfferedEntriesOfTheCategoryAreSortedByRank) {
    // Offered out of rank order and with 80 from category 1 among them, so both the sorting and
    // the category filter are exercised.
    storetest::Offer({5, 0, 63, 18, 80});
    MakeList();
    Choose(0);
    Settle();
    EXPECT_EQ(Tiles(), (std::vector<uint32_t>{18, 63, 0, 5})); // ranks 0, 1, 2, 7
    EXPECT_EQ(storetest::CodedOf(Title()), std::u16string(TextEncode(32943)));
    EXPECT_FLOAT_EQ(FrameGetOpacity(Title()), 1);
    Choose(1);
    Settle();
    EXPECT_EQ(Tiles(), std::vector<uint32_t>{80});
    EXPECT_EQ(storetest::CodedOf(Title()), std::u16string(TextEncode(32944)));
}

TEST_F(StoreItemList, WithNoEntryOfferedOnlyTheHeaderShows) {
    MakeList();
    Choose(0);
    Settle();
    EXPECT_TRUE(Tiles().empty());
    EXPECT_EQ(storetest::CodedOf(Title()), std::u16string(TextEncode(32943)));
    EXPECT_FLOAT_EQ(FrameGetOpacity(Title()), 1);
}

TEST_F(StoreItemList, TheListSlidesInFromAScreenAwayAndOutAgainOnEachChange) {
    storetest::Offer({1, 80});
    MakeList();
    WatchRenders();
    Choose(0);
    // A model of the list's own spring, running from 0 to 1. The view's position is 768 * current
    // - 768, so 0 gives -768, half way gives -384 and 1 gives 0.
    UiSpring1 expected = {0.125f, 0, 1, 0};
    Step(50);
    EXPECT_FLOAT_EQ(ViewY(), -768); // the first render starts the slide-in
    EXPECT_EQ(Tiles(), std::vector<uint32_t>{1});
    for (int i = 0; i < 10; ++i) {
        Step(50);
        // Steps the model by the time the broadcast carried, not by a fixed 50 ms, so both springs
        // advance by the same amount.
        UiSpring1Step(&expected, m_elapsed);
        EXPECT_NEAR(ViewY(), 768 * expected.current - 768, 0.01f) << i;
    }
    Settle();
    EXPECT_NEAR(ViewY(), 0, 0.5f);

    Choose(0); // the same category: nothing moves
    Step(50);
    EXPECT_NEAR(ViewY(), 0, 0.5f);

    Choose(1);
    for (int i = 0; i < 3; ++i)
        Step(50);
    EXPECT_LT(ViewY(), -100);
    EXPECT_EQ(Tiles(), std::vector<uint32_t>{1}); // the old list leaves
    float lowest = 0;
    bool rebuilt = false;
    // Stops at the first render that shows the new tiles, so lowest covers only the way out. It
    // must pass -760.32, 99 percent of the travel, which proves that the swap happened out of
    // view.
    for (int i = 0; i < 60 && !rebuilt; ++i) {
        Step(50);
        lowest = std::min(lowest, ViewY());
        rebuilt = Tiles() == std::vector<uint32_t>{80};
    }
    EXPECT_TRUE(rebuilt);
    EXPECT_LT(lowest, -768 * 0.99f); // out of view before the new list comes
    Settle();
    EXPECT_NEAR(ViewY(), 0, 0.5f);
}

TEST_F(StoreItemList, TheTitleFadesOutWhileTheListLeaves) {
    MakeList();
    Choose(0);
    Settle();
    Choose(1);
    for (int i = 0; i < 3; ++i)
        Step(50);
    EXPECT_LT(FrameGetOpacity(Title()), 0.01f);
    Settle();
    EXPECT_FLOAT_EQ(FrameGetOpacity(Title()), 1);
}

TEST_F(StoreItemList, CartChangesRebuildAtTheSameScrollPositionARegionRefreshAtTheTop) {
    storetest::Offer({0, 1, 2, 5, 6, 7, 8, 9, 10, 11});
    MakeList(300);
    Choose(0);
    Settle();
    CtlViewScrollData data = {};
    CtlViewGetVScrollData(View(), &data);
    // Ten entries in a list 300 high must overflow by more than 60, or the position set next could
    // not be held and the later checks would mean nothing.
    ASSERT_GT(data.max, 60);
    CtlViewSetVScrollPos(View(), 60);
    Step(50);
    // The frame id is kept because a rebuilt tile shows the same entry; only a different id proves
    // that it was made again.
    const uint32_t before = Tile(0);
    FrameBroadcastMsg(STORE_MSG_CART_ADDED, Value(2), nullptr);
    Step(50);
    EXPECT_NE(Tile(0), before); // made again
    CtlViewGetVScrollData(View(), &data);
    EXPECT_EQ(data.pos, 60);
    FrameBroadcastMsg(0x10000006, nullptr, nullptr);
    Step(50);
    CtlViewGetVScrollData(View(), &data);
    EXPECT_EQ(data.pos, 60);
    FrameBroadcastMsg(STORE_MSG_REGION_REFRESHED, nullptr, nullptr);
    Step(50);
    CtlViewGetVScrollData(View(), &data);
    EXPECT_EQ(data.pos, 0);
}

TEST_F(StoreItemList, PictureSizesByEntryAndDetailKind) {
    const struct {
        uint32_t entry;
        float w, h;
    } cases[] = {
        {54, 230, 230}, {56, 256, 256}, {37, 185, 256}, {42, 185, 256},
        {3, 185, 256},  {4, 185, 256},  {0, 256, 256},  {43, 256, 256},
    };
    for (const auto& c : cases) {
        const FramePoint size = StoreItemPictureSize(c.entry);
        EXPECT_EQ(size.x, c.w) << c.entry;
        EXPECT_EQ(size.y, c.h) << c.entry;
    }
}

TEST_F(StoreItemList, ATilesPictureIsSetWhenItsFileArrivesScaledToItsSize) {
    const uint32_t tile = FrameCreate(m_parent, 0, 4, StoreItemTileProc, 4, nullptr);
    EXPECT_EQ(TestArchive::Requested(), std::vector<uint32_t>{5004});
    const uint32_t picture = FrameGetChild(tile, STORE_TILE_PICTURE);
    // The spy joins after creation, so it records only pictures set from here on, when the file
    // arrives.
    FrameAddClass(picture, PictureSpy, 0);
    FrameBroadcastMsg(STORE_MSG_FILE_READY, Value(5003), nullptr); // another entry's
    EXPECT_TRUE(PicturesSet().empty());
    TestArchive::Arrive(5004);
    FrameBroadcastMsg(STORE_MSG_FILE_READY, Value(5004), nullptr);
    ASSERT_EQ(PicturesSet().size(), 1u);
    EXPECT_EQ(PicturesSet()[0].natural.x, 185);
    EXPECT_EQ(PicturesSet()[0].natural.y, 256);
    // The scale is the picture's size over 256: 185 / 256 is about 0.72 across and 256 / 256 is 1
    // down.
    EXPECT_FLOAT_EQ(PicturesSet()[0].scale.x, 185.0f / 256);
    EXPECT_FLOAT_EQ(PicturesSet()[0].scale.y, 1);
    EXPECT_EQ(FrameGetChild(tile, STORE_TILE_ICON) != 0, true);
}

TEST_F(StoreItemList, ThePictureOfAPresentFileIsSetAtOnce) {
    // The file is present before either tile exists. Both tiles still request theirs, but only
    // entry 54 has an image layer after one render.
    TestArchive::Arrive(5054);
    const uint32_t shown = FrameCreate(m_parent, 0, 54, StoreItemTileProc, 54, nullptr);
    const uint32_t missing = FrameCreate(m_parent, 0, 55, StoreItemTileProc, 55, nullptr);
    EXPECT_EQ(TestArchive::Requested(), (std::vector<uint32_t>{5054, 5055}));
    Step(16);
    EXPECT_EQ(uictltest::Layer(FrameGetChild(shown, STORE_TILE_PICTURE), 5), "image");
    EXPECT_EQ(uictltest::Layer(FrameGetChild(missing, STORE_TILE_PICTURE), 5), "");
}

TEST_F(StoreItemList, TheSelectionFrameFollowsTheShownEntryExceptOnPlainTiles) {
    const uint32_t a = FrameCreate(m_parent, 0, 1, StoreItemTileProc, 1, nullptr);
    const uint32_t b = FrameCreate(m_parent, 0, 2, StoreItemTileProc, 2, nullptr);
    // Shows entry 1 like the first tile, under code 3, so it would match the broadcast below; only
    // its style keeps the selection frame away.
    const uint32_t plain =
        FrameCreate(m_parent, STORE_TILE_STYLE_PLAIN, 3, StoreItemTileProc, 1, nullptr);
    EXPECT_FALSE(FrameGetChild(plain, STORE_TILE_ICON));
    FrameBroadcastMsg(STORE_MSG_SHOW_ENTRY, Value(1), nullptr);
    EXPECT_TRUE(FrameGetChild(a, STORE_TILE_SELECTION));
    EXPECT_FALSE(FrameGetChild(b, STORE_TILE_SELECTION));
    EXPECT_FALSE(FrameGetChild(plain, STORE_TILE_SELECTION));
    const uint32_t frame = FrameGetChild(a, STORE_TILE_SELECTION);
    FrameSendMsg(a, STORE_TILE_MSG_SELECT, Value(1), nullptr); // already there: kept
    EXPECT_EQ(FrameGetChild(a, STORE_TILE_SELECTION), frame);
    // This message goes to one tile alone, so both tiles are marked until the broadcast that
    // follows clears the first and leaves the second.
    FrameSendMsg(b, STORE_TILE_MSG_SELECT, Value(2), nullptr);
    FrameBroadcastMsg(STORE_MSG_SHOW_ENTRY, Value(2), nullptr);
    EXPECT_FALSE(FrameGetChild(a, STORE_TILE_SELECTION));
    EXPECT_TRUE(FrameGetChild(b, STORE_TILE_SELECTION));
}

TEST_F(StoreItemList, ARebuiltListMarksTheShownEntry) {
    storetest::Offer({1, 2});
    MakeList();
    // Sent before a category is chosen, when no tile exists to hear it, so the tiles built later
    // must find out the shown entry in another way.
    FrameBroadcastMsg(STORE_MSG_SHOW_ENTRY, Value(2), nullptr);
    Choose(0);
    Settle();
    EXPECT_FALSE(FrameGetChild(Tile(1), STORE_TILE_SELECTION));
    EXPECT_TRUE(FrameGetChild(Tile(2), STORE_TILE_SELECTION));
}

TEST_F(StoreItemList, PressingATileShowsItsCategoryAndEntry) {
    SetRow(80, 1, 4, 0);
    const uint32_t tile = FrameCreate(m_parent, 0, 80, StoreItemTileProc, 80, nullptr);
    // Drops whatever was seen during set-up and creation, so the checks below see only what the
    // presses cause.
    TakeSeen();
    FrameMouseMsg second = {1, 0, 0.5f, 0.5f, 1, 2, 0};
    IFrameSend(tile, FRAME_MSG_MOUSE_DOWN, &second, nullptr);
    EXPECT_TRUE(TakeSeen().empty());
    FrameMouseMsg first = {0, 0, 0.5f, 0.5f, 1, 1, 0};
    IFrameSend(tile, FRAME_MSG_MOUSE_DOWN, &first, nullptr);
    // The category must come before the entry; the comparison fails if the two are sent the other
    // way round.
    EXPECT_EQ(TakeSeen(),
              (std::vector<Seen>{{STORE_MSG_SHOW_CATEGORY, 1, 0}, {STORE_MSG_SHOW_ENTRY, 80, 0}}));
    EXPECT_EQ(storetest::Sounds(), std::vector<uint32_t>{STORE_SOUND_CLICK});
}

} // namespace
