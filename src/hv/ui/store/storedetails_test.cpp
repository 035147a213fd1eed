/*
 * Drives the details page of one store entry through messages, child notifications and broadcasts,
 * and tests its reason-text and web-page functions directly. The fixture gives each store row
 * recognisable numbers, replaces the service that opens web pages with a recorder, and creates the
 * page under a parent whose hook copies add-to-cart records. A typical test prepares rows, account
 * or territory, calls Show, and then compares the children's visibility, enabled state and coded
 * texts. Rows, services and territory are global state, so they are set before the page uses them
 * and services and territory are reset afterwards.
 */
#include "hv/ui/store/storedetails.h"

#include <gtest/gtest.h>

#include <vector>

#include "engine/controls/ctlapi.h"
#include "engine/frame/frint.h"
#include "engine/text/textapi.h"
#include "hv/net/cli/netcli.h"
#include "hv/ui/store/storectl.h"
#include "hv/ui/store/storeint.h"
#include "hv/ui/store/storeskilllist.h"
#include "hv/ui/store/storetest.h"

namespace {

using storetest::TestArchive;

using storetest::Value;

// The lambda in UrlServices captures nothing, so it records page ids in this static. The list
// outlives a test, which is why SetUp empties it.
std::vector<unsigned>& Opened() {
    static std::vector<unsigned> s_opened;
    return s_opened;
}

const StoreServices& UrlServices() {
    static const StoreServices s_services = {
        nullptr, nullptr, [](unsigned id) { Opened().push_back(id); }, nullptr, nullptr, nullptr};
    return s_services;
}

// Rows carry their entry in their text words: name 1000 + e, long text 2000 + e, description
// 3000 + e, files 5000 + e, 6000 + e, 7000 + e, 8000 + e.
class StoreDetails : public storetest::StoreTest {
protected:
    // Rows, archive and services are in place before the page is created, so its first messages
    // already meet the test data.
    void SetUp() override {
        StoreTest::SetUp();
        for (uint32_t e = 0; e < STORE_ENTRIES; ++e) {
            uint32_t* w = m_rows[e].words;
            w[3] = 1000 + e;
            w[4] = 2000 + e;
            w[6] = 3000 + e;
            // Entry 37 gets files 5037, 6037, 7037 and 8037. With fewer than 1000 entries the
            // ranges do not overlap, so a number in a failed comparison tells both the word and
            // the row.
            for (unsigned i = 0; i < 4; ++i)
                w[7 + i] = 5000 + 1000 * i + e;
        }
        ConstStoreSetRowsForTest(m_rows);
        m_archive.Open();
        Opened().clear();
        StoreSetServices(&UrlServices());
        m_parent = MakeParent();
        // The add-to-cart record lives only while its notification runs.
        frtest::T().hooks[m_parent] = [this](const FrameMsgHdr* hdr, const void* arg,
                                             void*) -> uint32_t {
            if (hdr->msgId == FRAME_MSG_CHILD_NOTIFY) {
                // param1 carries the record's address as an integer. push_back copies the record,
                // so m_fly can still be read after the click has returned.
                const auto* n = static_cast<const FrameNotifyMsg*>(arg);
                if (n->notifyId == STORE_DETAILS_NOTIFY_ADDED)
                    m_fly.push_back(*reinterpret_cast<const StoreFlyToCart*>(n->param1));
            }
            return ~0u;
        };
        m_page = FrameCreate(m_parent, 0, 1, StoreDetailsProc, 0, nullptr);
        FrameSetRect(m_page, {300, 50}, {600, 500});
    }
    // Resetting here also covers a test that an ASSERT ended early; otherwise its territory would
    // carry over into the next one.
    void TearDown() override {
        StoreSetServices(nullptr);
        NetCliSetTerritory(0);
        m_archive.Close();
        StoreTest::TearDown();
    }
    void Show(uint32_t entry) {
        FrameSendMsg(m_page, STORE_DETAILS_MSG_SHOW, Value(entry), nullptr);
    }
    uint32_t Child(uint32_t code) const { return FrameGetChild(m_page, code); }
    bool Shown(uint32_t code) const { return FrameIsShown(Child(code)) != 0; }
    // Returns the coded form, text ids with their parameters, so expectations can be built with
    // TextEncodeParams and need no translated wording.
    std::u16string Description() const {
        std::u16string text;
        CtlTextMlGetCodedText(Child(STORE_DETAILS_TEXT), &text);
        return text;
    }
    void Click(uint32_t code) { FrameNotify(Child(code), STORE_NOTIFY_CLICK, 0, 0); }

    TestArchive m_archive;
    uint32_t m_parent = 0, m_page = 0;
    std::vector<StoreFlyToCart> m_fly;
};

TEST(StoreDetailsText, ReasonPerCanAddCode) {
    // Builds the reason for code 4: the chapter's name is encoded first and then passed as a coded
    // parameter. name must live until TextEncodeParams has read its c_str, and the result is
    // copied into a string before name goes away.
    const auto nested = [](uint32_t chapter) {
        const std::u16string name = TextEncode(chapter);
        return std::u16string(TextEncodeParams(78935, TEXT_PARAM_CODED1, name.c_str(), 0u));
    };
    // Only code 4 varies with the entry here, and entries 49 and 50 share a chapter name. Codes 1
    // and 5 both fall to the general text, and 0 gives an empty string.
    const struct {
        uint32_t entry, code;
        std::u16string text;
    } cases[] = {
        {17, 2, TextEncode(78980)}, {37, 3, TextEncode(57695)},
        {51, 4, nested(32950)},     {52, 4, nested(51655)},
        {53, 4, nested(71951)},     {49, 4, nested(82763)},
        {50, 4, nested(82763)},     {3, 1, TextEncode(54242)},
        {3, 5, TextEncode(54242)},  {3, 0, u""},
    };
    for (const auto& c : cases)
        EXPECT_EQ(StoreDetailsReasonText(c.entry, c.code), c.text) << c.entry << " " << c.code;
}

TEST(StoreDetailsText, WebPagePerLinkAndEntry) {
    // Links 2 and 3 choose by entry, and page 0 means there is none: entry 61 has page 40 for link
    // 2 but nothing for link 3.
    const struct {
        uint32_t entry, link, page;
    } cases[] = {
        {58, 2, 41}, {59, 2, 42}, {60, 2, 43}, {62, 2, 44}, {61, 2, 40}, {68, 2, 50}, {86, 2, 50},
        {90, 2, 50}, {99, 2, 50}, {87, 2, 51}, {89, 2, 51}, {58, 3, 46}, {59, 3, 46}, {60, 3, 45},
        {62, 3, 47}, {61, 3, 0},  {10, 2, 0},  {58, 4, 0},  {58, 0, 0},
    };
    for (const auto& c : cases)
        EXPECT_EQ(StoreDetailsLinkPage(c.entry, c.link), c.page) << c.entry << " " << c.link;
    // Link 1 follows the territory: entry 10, which has no page for link 2, gets 49 in territory 2
    // and 48 in territory 1.
    NetCliSetTerritory(2);
    EXPECT_EQ(StoreDetailsLinkPage(10, 1), 49u);
    NetCliSetTerritory(1);
    EXPECT_EQ(StoreDetailsLinkPage(10, 1), 48u);
    // No fixture runs for this test, so it puts the territory back itself.
    NetCliSetTerritory(0);
}

TEST_F(StoreDetails, PriceOrReasonAndTheButtonsFollowTheRules) {
    const struct {
        uint64_t content;
        uint32_t entry;
        bool price, reason, add;
        uint32_t reasonText;
    } cases[] = {
        {1, 37, true, false, true, 0},      // may be added
        {0, 37, false, true, false, 57695}, // needs the first chapter
        {0, 17, false, true, false, 78980}, // needs a chapter
    };
    // One page serves all the cases, so each Show must also undo the previous one: the price shown
    // for the first case has to be gone in the second.
    for (const auto& c : cases) {
        storetest::SetAccount(c.content, 0);
        Show(c.entry);
        EXPECT_EQ(Shown(STORE_DETAILS_PRICE), c.price) << c.entry;
        EXPECT_EQ(Shown(STORE_DETAILS_REASON), c.reason) << c.entry;
        EXPECT_EQ(FrameIsEnabled(Child(STORE_DETAILS_ADD)) != 0, c.add) << c.entry;
        // The phone button is enabled by the same rule as the add button even though it stays
        // hidden, so the two states are checked separately.
        EXPECT_EQ(FrameIsEnabled(Child(STORE_DETAILS_PHONE)) != 0, c.add) << c.entry;
        EXPECT_FALSE(Shown(STORE_DETAILS_PHONE)); // no entry is offered for phone purchase
        EXPECT_FALSE(Shown(STORE_DETAILS_BADGE_OFF));
        EXPECT_FALSE(Shown(STORE_DETAILS_BADGE_ON));
        if (c.reason) {
            EXPECT_EQ(storetest::CodedOf(Child(STORE_DETAILS_REASON)),
                      std::u16string(TextEncode(c.reasonText)));
        }
    }
    // Entry 52 is refused with code 4, so its reason must hold the nested chapter name 51655.
    storetest::SetAccount(0, 0);
    Show(52);
    const std::u16string chapter = TextEncode(51655);
    EXPECT_EQ(storetest::CodedOf(Child(STORE_DETAILS_REASON)),
              std::u16string(TextEncodeParams(78935, TEXT_PARAM_CODED1, chapter.c_str(), 0u)));
}

TEST_F(StoreDetails, AddingTheOnlyOneAllowedLeavesNoPriceNoReasonAndNoButton) {
    SetRow(37, 0, 1, 0);
    ConstStoreSetRowsForTest(m_rows);
    storetest::SetAccount(1, 0);
    Show(37);
    // Drops whatever Show may have played, so that the list below holds the click's sound alone.
    storetest::Sounds().clear();
    Click(STORE_DETAILS_ADD);
    EXPECT_EQ(Entries(), std::vector<uint32_t>{37});
    EXPECT_FALSE(FrameIsEnabled(Child(STORE_DETAILS_ADD)));
    EXPECT_FALSE(Shown(STORE_DETAILS_PRICE));
    EXPECT_FALSE(Shown(STORE_DETAILS_REASON)); // the cart holds it
    EXPECT_EQ(storetest::Sounds(), std::vector<uint32_t>{STORE_SOUND_CLICK});
    // Must be an ASSERT, as the lines below index m_fly[0].
    ASSERT_EQ(m_fly.size(), 1u);
    // 5037 is the first file word of row 37.
    EXPECT_EQ(m_fly[0].fileId, 5037u);
    FramePoint pos = {}, size = {};
    // The flight starts from the description's rectangle, not from that of the clicked button.
    FrameGetRect(Child(STORE_DETAILS_TEXT), &pos, &size, nullptr, nullptr);
    EXPECT_EQ(m_fly[0].startX, pos.x);
    EXPECT_EQ(m_fly[0].startY, pos.y);
    EXPECT_EQ(m_fly[0].startW, size.x);
    EXPECT_EQ(m_fly[0].startH, size.y);
}

TEST_F(StoreDetails, DescriptionParametersPerDetailKind) {
    // Word 5 selects the detail kind. Kinds 0 and 1 give the same parameters; kind 3 adds skill
    // counts.
    m_rows[10].words[5] = 0;
    m_rows[11].words[5] = 1;
    m_rows[49].words[5] = 3;
    ConstStoreSetRowsForTest(m_rows);
    for (uint32_t e : {10u, 11u}) {
        Show(e);
        const std::u16string longText = TextEncode(2000 + e);
        EXPECT_EQ(Description(),
                  std::u16string(TextEncodeParams(3000 + e, 1, 5000 + e, 2, 6000 + e, 3, 7000 + e,
                                                  TEXT_PARAM_CODED1, longText.c_str(), 0u)))
            << e;
        EXPECT_FALSE(Shown(STORE_DETAILS_SKILLS_TOGGLE));
        EXPECT_FALSE(Shown(STORE_DETAILS_PICTURE));
    }
    Show(49);
    StoreSkillCounts counts = {};
    // The expected counts come from the skill list itself, so the test does not depend on fixed
    // totals.
    FrameSendMsg(Child(STORE_DETAILS_SKILLS), STORE_SKILLS_MSG_FILL, Value(49), &counts);
    ASSERT_GT(counts.chapter, 0u);
    const std::u16string longText = TextEncode(2049);
    // The counts take parameters 3 to 5, which moves the third file, 7049, to 6. The fourth file,
    // 8049, is no parameter but must still be requested.
    EXPECT_EQ(Description(),
              std::u16string(TextEncodeParams(
                  3049, 1, 5049u, 2, 6049u, 3, counts.core + counts.chapter, 4, counts.core, 5,
                  counts.chapter, 6, 7049u, TEXT_PARAM_CODED1, longText.c_str(), 0u)));
    EXPECT_TRUE(Shown(STORE_DETAILS_SKILLS_TOGGLE));
    EXPECT_FALSE(CtlBtnIsChecked(Child(STORE_DETAILS_SKILLS_TOGGLE)));
    EXPECT_TRUE(Shown(STORE_DETAILS_PICTURE));
    EXPECT_FALSE(Shown(STORE_DETAILS_SKILLS));
    // Every file of the row was asked for.
    for (uint32_t file : {5049u, 6049u, 7049u, 8049u})
        EXPECT_NE(std::find(TestArchive::Requested().begin(), TestArchive::Requested().end(), file),
                  TestArchive::Requested().end())
            << file;
}

TEST_F(StoreDetails, TheSkillsToggleOpensTheListAndItsCloseRequestHidesIt) {
    m_rows[50].words[5] = 3;
    ConstStoreSetRowsForTest(m_rows);
    Show(50);
    Click(STORE_DETAILS_SKILLS_TOGGLE);
    EXPECT_TRUE(Shown(STORE_DETAILS_SKILLS));
    Click(STORE_DETAILS_SKILLS_TOGGLE);
    EXPECT_FALSE(Shown(STORE_DETAILS_SKILLS));
    Click(STORE_DETAILS_SKILLS_TOGGLE);
    // Checked by hand so that the last expectation proves closing clears the mark; a button that
    // was never checked would pass it anyway.
    CtlBtnSetChecked(Child(STORE_DETAILS_SKILLS_TOGGLE), 1);
    const uint32_t list = Child(STORE_DETAILS_SKILLS);
    FrameClose(list);
    // Closing the list only hides it: the frame must survive so that the toggle can open it again.
    ASSERT_TRUE(FrameIsValid(list));
    EXPECT_FALSE(Shown(STORE_DETAILS_SKILLS));
    EXPECT_FALSE(CtlBtnIsChecked(Child(STORE_DETAILS_SKILLS_TOGGLE)));
}

TEST_F(StoreDetails, LinksOpenTheirPagesAndOthersNothing) {
    NetCliSetTerritory(2);
    Show(58);
    FrameNotify(Child(STORE_DETAILS_TEXT), CTL_TEXTML_NOTIFY_LINK, 1, 0);
    FrameNotify(Child(STORE_DETAILS_TEXT), CTL_TEXTML_NOTIFY_LINK, 3, 0);
    FrameNotify(Child(STORE_DETAILS_TEXT), CTL_TEXTML_NOTIFY_LINK, 9, 0);
    // Link 1 gives 49 for territory 2, link 3 gives 46 for entry 58, and the unknown link 9 adds
    // nothing.
    EXPECT_EQ(Opened(), (std::vector<unsigned>{49, 46}));
}

TEST_F(StoreDetails, AReplacedEntryIsShownInItsPlace) {
    Show(5);
    // The pair is old entry, new entry. A broadcast about entry 6 must leave a page showing 5
    // alone.
    const StoreEntryReplaced other = {6, 7};
    FrameBroadcastMsg(STORE_MSG_ENTRY_REPLACED, &other, nullptr);
    EXPECT_EQ(StoreDetailsGetEntry(m_page), 5);
    const StoreEntryReplaced mine = {5, 8};
    FrameBroadcastMsg(STORE_MSG_ENTRY_REPLACED, &mine, nullptr);
    EXPECT_EQ(StoreDetailsGetEntry(m_page), 8);
}

TEST_F(StoreDetails, ARegionRefreshMovesToTheAccountsRowOfTheSameProduct) {
    const uint32_t region =
        ConstStoreGetRegion(uint32_t(NetCliGetAccountTerritory()), TextGetLanguage());
    // 5 and 6 stand for foreign regions below, so the account's own region must be neither.
    ASSERT_NE(region, 5u);
    ASSERT_NE(region, 6u);
    // Entries 0-5 sell one product.
    for (uint32_t e = 0; e <= 5; ++e)
        m_rows[e].words[2] = 6;
    m_rows[2].words[2] = 5;
    m_rows[4].words[2] = region;
    ConstStoreSetRowsForTest(m_rows);
    // Row 2 has region 5, row 4 the account's and the others 6, so landing on 4 shows that region
    // outranks row order.
    Show(2);
    FrameBroadcastMsg(STORE_MSG_REGION_REFRESHED, nullptr, nullptr);
    EXPECT_EQ(StoreDetailsGetEntry(m_page), 4);
    // No row of the product for the account: the first row of the old region or of all.
    m_rows[4].words[2] = 6;
    m_rows[1].words[2] = 5;
    ConstStoreSetRowsForTest(m_rows);
    // Rows 1 and 2 now share region 5. Landing on 1 and not on row 0, which has region 6, shows
    // that the old region is tried before the first row of all.
    Show(2);
    FrameBroadcastMsg(STORE_MSG_REGION_REFRESHED, nullptr, nullptr);
    EXPECT_EQ(StoreDetailsGetEntry(m_page), 1);
}

} // namespace
