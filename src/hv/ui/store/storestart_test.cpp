/*
 * Tests the start page at three levels: the flag rules and banner tables called directly, single
 * headers and banners under a bare parent, and the whole page inside the store window. Clicks are
 * sent as mouse messages, and their effect is read from the recorded broadcasts and sounds or, in
 * the window test, from the window's state. Shop flags and store rows are set before a frame is
 * created, because the frames read them in their create handlers.
 */
#include "hv/ui/store/storestart.h"

#include <gtest/gtest.h>

#include <vector>

#include "engine/controls/ctlapi.h"
#include "engine/frame/frint.h"
#include "engine/text/textapi.h"
#include "hv/ui/store/storecategory.h"
#include "hv/ui/store/storectl.h"
#include "hv/ui/store/storedetails.h"
#include "hv/ui/store/storeitemlist.h"
#include "hv/ui/store/storewindowtest.h"

namespace {

using storetest::Seen;
using storetest::TestArchive;

constexpr uint64_t BIT_17 = 0x20000;

// Adds an archive of the test's own and a parent frame to the store fixture. Teardown closes the
// archive before the base fixture goes, the reverse of the setup order.
class StoreStart : public storetest::StoreTest {
protected:
    void SetUp() override {
        StoreTest::SetUp();
        m_archive.Open();
        m_parent = MakeParent();
    }
    void TearDown() override {
        m_archive.Close();
        StoreTest::TearDown();
    }
    // Sends the press straight to the given frame, so no hit testing takes part and the 0.5
    // coordinates don't choose the target. Button 1 gives the button mask 2.
    static void Press(uint32_t frame, uint32_t button = 0) {
        FrameMouseMsg mouse = {button, 0, 0.5f, 0.5f, 1, 1u << button, 0};
        IFrameSend(frame, FRAME_MSG_MOUSE_DOWN, &mouse, nullptr);
    }
    // Section items carry their index as code, so index 0 or 1 finds them whatever their order in
    // the list.
    uint32_t Section(uint32_t page, uint32_t index) {
        return CtlFrameListGetItemFrameId(FrameGetChild(page, STORE_START_SECTIONS), index);
    }

    TestArchive m_archive;
    uint32_t m_parent = 0;
};

TEST_F(StoreStart, BannerAndAdvertisedEntryByShopFlags) {
    // Single flags cover the rules one by one, and the combined ones pin the order. 0x24 takes its
    // banner from 0x4 but its entry from 0x20, and 0x180 changes both results with bit 17. 0x1000
    // has no rule and must end at the fallbacks, 12 and -1.
    const struct {
        uint32_t flags;
        uint64_t contentEx;
        uint32_t banner;
        int32_t entry;
    } cases[] = {
        {0, 0, 12, -1},      {0x4, 0, 1, -1},      {0x8, 0, 4, 61},        {0x20, 0, 7, 73},
        {0x40, 0, 8, 76},    {0x40000, 0, 20, 95}, {0x100, 0, 10, 17},     {0x100, BIT_17, 10, -1},
        {0x80, 0, 9, 79},    {0x80000, 0, 21, 98}, {0x200, 0, 11, 83},     {0x400, 0, 12, 87},
        {0x4000, 0, 16, -1}, {0x8000, 0, 17, -1},  {0x10000, 0, 18, -1},   {0x20000, 0, 19, 92},
        {0x24, 0, 1, 73},    {0x180, 0, 10, 17},   {0x180, BIT_17, 9, 79}, {0x28, 0, 4, 73},
        {0x1000, 0, 12, -1},
    };
    for (const auto& c : cases) {
        storetest::SetAccount(0, c.contentEx);
        m_cart.shopFlags = c.flags;
        EXPECT_EQ(StoreStartChooseBanner(), c.banner) << std::hex << c.flags;
        EXPECT_EQ(StoreStartAdvertisedEntry(), c.entry) << std::hex << c.flags;
    }
}

TEST_F(StoreStart, BannerTextsColoursAndStyles) {
    // Banners 4 and 12 have no title of their own, so they check the replacement text 100298.
    // Banners 16 and 18 check the gold subtitle, and 4 and 10 the subtitle style 10.
    const struct {
        uint32_t index;
        uint32_t title, subtitle, colour, style;
    } cases[] = {
        {1, 78769, 78771, STORE_SUBTITLE_WHITE, 9},   {4, 0, 88095, STORE_SUBTITLE_WHITE, 10},
        {10, 93367, 92304, STORE_SUBTITLE_WHITE, 10}, {16, 94703, 94699, STORE_SUBTITLE_GOLD, 9},
        {18, 94705, 94699, STORE_SUBTITLE_GOLD, 9},   {12, 0, 94066, STORE_SUBTITLE_WHITE, 9},
    };
    for (const auto& c : cases) {
        const uint32_t banner = FrameCreate(m_parent, 768, 0, StoreBannerProc, c.index, nullptr);
        const uint32_t title = FrameGetChild(banner, STORE_BANNER_TITLE);
        const uint32_t subtitle = FrameGetChild(banner, STORE_BANNER_SUBTITLE);
        EXPECT_EQ(storetest::CodedOf(title), std::u16string(TextEncode(c.title ? c.title : 100298)))
            << c.index;
        EXPECT_EQ(storetest::CodedOf(subtitle), std::u16string(TextEncode(c.subtitle))) << c.index;
        uint32_t colour = 0;
        FrameSendMsg(subtitle, CTLTEXT_MSG_GET_COLOR, nullptr, &colour);
        EXPECT_EQ(colour, c.colour) << c.index;
        EXPECT_EQ(FrameLookup(subtitle)->textStyle, c.style) << c.index;
        // The banners share code 0 under one parent, so each is destroyed before the next is
        // created.
        FrameDestroy(banner);
    }
}

TEST_F(StoreStart, BannerLayoutPerIndex) {
    // Gaps are written as results: 0.95 - 0.375 is 0.575, and banner 10 has 0.59 - 0.75, which is
    // -0.16. Banners 7 and 21 stand for the default case, 16 for the group 13 to 18.
    const struct {
        uint32_t index;
        float column, gap, row;
    } cases[] = {
        {1, 0.375f, 0.575f, 0.85f}, {4, 0.6f, 0.4f, 0.6f},     {10, 0.75f, -0.16f, 0.45f},
        {16, 0.4f, 0.025f, 0.47f},  {7, 0.35f, 0.025f, 0.5f},  {21, 0.35f, 0.025f, 0.5f},
        {5, 0.35f, 0.025f, 0.37f},  {6, 0.35f, 0.025f, 0.47f}, {2, 0.28333f, 0.05f, 0.6f},
    };
    for (const auto& c : cases) {
        const StoreBannerLayout layout = StoreBannerGetLayout(c.index);
        EXPECT_NEAR(layout.column, c.column, 1e-4f) << c.index;
        EXPECT_NEAR(layout.gap, c.gap, 1e-4f) << c.index;
        EXPECT_NEAR(layout.row, c.row, 1e-4f) << c.index;
    }
    // Placed: the picture centred at the top, the subtitle's column right of centre.
    const uint32_t banner = FrameCreate(m_parent, 768, 0, StoreBannerProc, 1, nullptr);
    // The banner lies at y 400, but its children are placed relative to it, so the picture's top
    // is expected at the client height 300 and not at 700.
    FrameSetRect(banner, {0, 400}, {1024, 300});
    Step(16);
    Step(16);
    const FramePlacement picture =
        FrameLookup(FrameGetChild(banner, STORE_BANNER_PICTURE))->rect.placement;
    const float w = picture.c - picture.a, h = picture.d - picture.b;
    // The banner centres its picture in the root's width, so this value holds for a root 1024
    // wide.
    EXPECT_FLOAT_EQ(picture.a, (1024 - w) / 2);
    EXPECT_FLOAT_EQ(picture.d, 300);
    const FramePlacement subtitle =
        FrameLookup(FrameGetChild(banner, STORE_BANNER_SUBTITLE))->rect.placement;
    // Column and gap of banner 1 add up to 0.95, so the text starts 5% of the picture's width in
    // from its left edge.
    EXPECT_NEAR(subtitle.a, picture.a + w - 0.375f * w - 0.575f * w, 0.01f);
    EXPECT_NEAR(subtitle.c - subtitle.a, 0.375f * w, 0.01f);
    EXPECT_NEAR(subtitle.b, picture.d - 0.85f * h, 0.01f);
    const FramePlacement title =
        FrameLookup(FrameGetChild(banner, STORE_BANNER_TITLE))->rect.placement;
    EXPECT_GT(title.b, subtitle.d - 0.01f); // above the subtitle
}

TEST_F(StoreStart, SectionHeadersLeadToTheirCategory) {
    for (uint32_t index : {0u, 1u}) {
        const uint32_t header =
            FrameCreate(m_parent, 0, index, StoreStartSectionHeaderProc, index, nullptr);
        // Drops what creating the header may have broadcast, so the next check sees the press
        // alone.
        TakeSeen();
        Press(header, 1);
        EXPECT_TRUE(TakeSeen().empty());
        Press(header);
        EXPECT_EQ(TakeSeen(), (std::vector<Seen>{{STORE_MSG_SHOW_CATEGORY, index, 0}}));
        // Imitates the link control's own notification, the second way into the same action.
        FrameNotify(FrameGetChild(header, STORE_SECTION_LINK), CTL_TEXTML_NOTIFY_LINK, 1, 0);
        EXPECT_EQ(TakeSeen(), (std::vector<Seen>{{STORE_MSG_SHOW_CATEGORY, index, 0}}));
        uint32_t texts[2] = {73494, 73495};
        std::u16string coded;
        CtlTextMlGetCodedText(FrameGetChild(header, STORE_SECTION_TITLE), &coded);
        EXPECT_EQ(coded, std::u16string(TextEncode(texts[index])));
    }
    // Two headers with one press and one link click each make 4 sounds; the presses with button 1
    // add none.
    EXPECT_EQ(storetest::Sounds().size(), 4u);
}

TEST_F(StoreStart, SectionRowsHoldOnlyOfferedEntriesOfTheAccountsRegion) {
    // Moves entries 70 to 99 to category 1 with region 0. The fixture left the other entries in
    // category 0, so both sections have rows to choose from.
    for (uint32_t e = 70; e < 100; ++e)
        SetRow(e, 1, 4, 0);
    SetRow(3, 0, 4, 6); // another region's row
    ConstStoreSetRowsForTest(m_rows);
    // No entry has been offered yet, so both rows must be empty although the store table is full.
    // This page can't be reused below, since the rows are filled at creation.
    const uint32_t empty = FrameCreate(m_parent, 0, 17, StoreStartPageProc, 0, nullptr);
    for (uint32_t index : {0u, 1u})
        EXPECT_TRUE(CtlFrameListIsEmpty(FrameGetChild(Section(empty, index), STORE_SECTION_ROW)));
    FrameDestroy(empty);
    // Entry 3 is offered as well, so its absence from row 0 can come from its region alone.
    storetest::Offer({2, 3, 80});
    const uint32_t page = FrameCreate(m_parent, 0, 17, StoreStartPageProc, 0, nullptr);
    const uint32_t row0 = FrameGetChild(Section(page, 0), STORE_SECTION_ROW);
    const uint32_t row1 = FrameGetChild(Section(page, 1), STORE_SECTION_ROW);
    EXPECT_TRUE(CtlFrameListGetItemFrameId(row0, 2));
    EXPECT_FALSE(CtlFrameListGetItemFrameId(row0, 3));
    EXPECT_TRUE(FrameTestStyles(CtlFrameListGetItemFrameId(row0, 2), 0x6300) == 0x6300);
    EXPECT_TRUE(FrameTestStyles(CtlFrameListGetItemFrameId(row1, 80), 0x2300) == 0x2300);
    // Bit 0x4000 is what tells the two tile styles apart, so the check for 0x2300 above wouldn't
    // notice a tile given the wrong one.
    EXPECT_FALSE(FrameTestStyles(CtlFrameListGetItemFrameId(row1, 80), 0x4000));
}

TEST_F(StoreStart, TheBannerOpensTheAdvertisedEntryOrNothing) {
    // Flag 0x20 advertises entry 73, which the fixture leaves in category 0; hence the 0 in the
    // expected category broadcast, which must come before the entry.
    m_cart.shopFlags = 0x20;
    const uint32_t page = FrameCreate(m_parent, 0, 17, StoreStartPageProc, 0, nullptr);
    TakeSeen();
    storetest::Sounds().clear();
    Press(FrameGetChild(page, STORE_START_BANNER));
    EXPECT_EQ(TakeSeen(),
              (std::vector<Seen>{{STORE_MSG_SHOW_CATEGORY, 0, 0}, {STORE_MSG_SHOW_ENTRY, 73, 0}}));
    EXPECT_EQ(storetest::Sounds(), std::vector<uint32_t>{STORE_SOUND_CLICK});
    FrameDestroy(page);
    // Without flags the page still shows banner 12, but there is no entry, so the press must
    // broadcast nothing.
    m_cart.shopFlags = 0;
    const uint32_t quiet = FrameCreate(m_parent, 0, 17, StoreStartPageProc, 0, nullptr);
    TakeSeen();
    Press(FrameGetChild(quiet, STORE_START_BANNER));
    EXPECT_TRUE(TakeSeen().empty());
}

class StoreStartWindow : public storetest::StoreWindowTest {};

TEST_F(StoreStartWindow, TheBannerLeadsToTheEntrysDetailsAndASectionHeaderToItsCategory) {
    // Entry 73 goes to category 1, so reaching the right page can't be mistaken for landing on the
    // first category.
    SetRow(73, 1, 4, 0);
    ConstStoreSetRowsForTest(m_rows);
    OpenToStart(0, 0x20);
    ASSERT_EQ(State(), STORE_STATE_START_PAGE);
    const uint32_t start = Child(STORE_CHILD_START_PAGE);
    ASSERT_TRUE(start);
    EXPECT_EQ(FrameGetChild(FrameGetChild(start, STORE_START_BANNER), STORE_BANNER_PICTURE) != 0,
              true);
    FrameMouseMsg mouse = {0, 0, 0.5f, 0.5f, 1, 1, 0};
    IFrameSend(FrameGetChild(start, STORE_START_BANNER), FRAME_MSG_MOUSE_DOWN, &mouse, nullptr);
    // Category pages follow STORE_STATE_STORE_START in order, so category 1 is one above it.
    EXPECT_EQ(State(), STORE_STATE_STORE_START + 1);
    const uint32_t page = Child(STORE_CHILD_STORE);
    ASSERT_TRUE(page);
    EXPECT_EQ(StoreDetailsGetEntry(CtlViewGetPage(FrameGetChild(page, STORE_CATEGORY_PANEL_1))),
              73);
    EXPECT_EQ(Window().m_shownEntry, 73);
    // Back to the start page, then a section header.
    Notify(STORE_CHILD_BTN_SHOP_PREV, STORE_NOTIFY_CLICK);
    ASSERT_EQ(State(), STORE_STATE_START_PAGE);
    // The frame ids from before the click are used again, so the start page must have outlived the
    // visit to the category page.
    const uint32_t sections = FrameGetChild(start, STORE_START_SECTIONS);
    const uint32_t header =
        FrameGetChild(CtlFrameListGetItemFrameId(sections, 0), STORE_SECTION_HEADER);
    IFrameSend(header, FRAME_MSG_MOUSE_DOWN, &mouse, nullptr);
    // Section 0 leads to category 0, the first of the category states, and not back to the page
    // visited before.
    EXPECT_EQ(State(), STORE_STATE_STORE_START);
}

} // namespace
