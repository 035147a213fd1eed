/*
 * Checks which offer is picked for an account, and the picture, placement, size and texts that
 * follow from it. The first three tests call the rule functions directly with tables of cases. The
 * rest open the real panel through a fixture, send it messages or clicks, and read back its texts,
 * its layer and its notes. Both groups take product counts from one static map through
 * ProductCount, so the map has to be in a known state before an offer is picked or the panel
 * opened.
 */
#include <map>
#include <string>
#include <vector>

#include "engine/controls/ctlapi.h"
#include "engine/text/textapi.h"
#include "hv/ui/char/uichapi.h"
#include "hv/ui/controls/uictltest.h"

namespace uichoffer_test {

namespace {

using namespace uictltest;

// Static because ProductCount is handed over as a bare function with no object behind it. The
// contents outlive a test, which is why the rules test and SetUp both clear the map.
std::map<uint32_t, uint32_t>& Products() {
    static std::map<uint32_t, uint32_t> s_products;
    return s_products;
}

// Uses find rather than operator[], so asking about an unknown product adds no entry. A product
// missing from the map and one stored with 0 both count as 0.
uint32_t ProductCount(uint32_t product) {
    auto found = Products().find(product);
    return found == Products().end() ? 0 : found->second;
}

// The writable state behind AccountSource: a test assigns to it before Open, and the source hands
// out a copy.
UiCharOfferAccount& TheAccount() {
    static UiCharOfferAccount s_account = {0, 0, ProductCount};
    return s_account;
}

UiCharOfferAccount AccountSource() {
    return TheAccount();
}

TEST(UiCharOfferRules, TheFirstApplyingRowGivesTheOffer) {
    // Each case adds to the account before it, so that the rows fall one after the other.
    struct Case {
        uint64_t a, b;
        std::vector<std::pair<uint32_t, uint32_t>> owned; // added products
        uint32_t offer;
    };
    // Products pile up from row to row, while a and b are replaced. The row that adds product 29
    // therefore also owns 91, 90, 93, 1 and 28, and expects 51 where the row before it expected
    // 50. Moving or dropping a row changes what the later ones test. The last row writes 0 over
    // product 28's earlier 1, so that product counts as not owned again.
    const Case cases[] = {
        {0, 0, {}, 31},
        {0x1, 0, {}, 14},
        {0x5, 0, {}, 7},
        {0x7, 0, {}, 17},
        {0x7, 0x20000, {}, 87},
        {0x7, 0x20000, {{91, 2}}, 61},
        {0x7, 0x20000, {{90, 2}}, 62},
        {0x7, 0x20000, {{93, 1}}, 19},
        {0x7, 0x20000, {{1, 5}}, 56},
        {0x7, 0x200020000, {}, 49},
        {0x7, 0x200020000, {{28, 1}}, 50},
        {0x7, 0x200020000, {{29, 1}}, 51},
        {0x7, 0x200020000, {{30, 1}}, 52},
        {0x7, 0x200020000, {{31, 1}}, 53},
        {0x7, 0x200020000, {{32, 1}}, UI_CHAROFFER_NONE}, // every excluded product owned
        {0, 0x20000, {{27, 1}}, 31},
        {0x1, 0x20000, {{15, 1}, {17, 1}, {18, 1}, {28, 0}}, 14},
    };
    Products().clear();
    for (const Case& c : cases) {
        for (const auto& [product, count] : c.owned)
            Products()[product] = count;
        EXPECT_EQ(UiCharOfferPick({c.a, c.b, ProductCount}), c.offer)
            << "content " << c.a << ", " << c.b;
    }
}

TEST(UiCharOfferRules, FlagsChooseThePictureThePlacementAndTheSize) {
    struct Case {
        uint32_t offer;
        uint32_t flags;
        uint32_t secondSet;
        uint32_t file;
        float origin, width, height;
        float left, top;
        uint32_t place;
        bool titleFirst;
        float sizeX, sizeY;
    };
    const uint32_t NONE = 0xFFFFFFFF;
    // Some rows differ in one input to show its effect. With flags 0x100 | 0x80, a second set of
    // 0x20000 turns file 353692 into 368342 and top 15 into 0; with 0x100 alone the same second
    // set leaves 353692 and 15.
    const Case cases[] = {
        {31, 0x4, 0, 347724, 249, 263, 392, 20, 110, 274, true, 263, 392},
        {31, 0x4000 | 0x800, 0, 369091, 6, 244, 256, 15, 0, 259, false, 244, 256},
        {31, 0x1000, 0, 354845, 6, 244, 256, 15, 0, 259, false, 244, 256},
        {31, 0x2000, 0, 350610, 48, 160, 256, 15, 0, 259, false, 160, 256},
        {31, 0x100 | 0x80, 0, 353692, 6, 244, 256, 15, 15, 259, false, 244, 256},
        {31, 0x100 | 0x80, 0x20000, 368342, 6, 244, 256, 15, 0, 259, false, 244, 256},
        {31, 0x100, 0x20000, 353692, 6, 244, 256, 15, 15, 259, false, 244, 256},
        {31, 0x20 | 0x8, 0, 357496, 6, 244, 256, 15, 0, 259, false, 244, 256},
        {31, 0x8, 0, 350610, 6, 244, 256, 15, 0, 259, false, 244, 256},
        {31, 0x20000, 0, 371690, 6, 244, 256, 15, 0, 259, false, 244, 256},
        {31, 0, 0, 344372, 48, 160, 256, 0, 0, 274, false, 160, 256},
        {51, 0, 0, 344380, 48, 160, 256, 0, 0, 274, true, 160, 256},
        {87, NONE, 0, 369091, 6, 244, 256, 15, 0, 259, false, 244, 256},
        {UI_CHAROFFER_NONE, 0, 0, 344384, 20, 216, 256, 15, 0, 259, false, 216, 256},
    };
    for (const Case& c : cases) {
        const UiCharOfferPicture picture = UiCharOfferPictureOf(c.offer, c.flags, c.secondSet);
        const UiCharOfferPlacement placement =
            UiCharOfferPlacementOf(c.offer, c.flags, c.secondSet);
        const FramePoint size = UiCharOfferSize(c.offer, c.flags, c.secondSet);
        const std::string what = "offer " + std::to_string(c.offer) + ", flags " +
                                 std::to_string(c.flags) + ", set " + std::to_string(c.secondSet);
        EXPECT_EQ(picture.file, c.file) << what;
        EXPECT_EQ(picture.origin.x, c.origin) << what;
        EXPECT_EQ(picture.size.x, c.width) << what;
        EXPECT_EQ(picture.size.y, c.height) << what;
        EXPECT_EQ(placement.left, c.left) << what;
        EXPECT_EQ(placement.top, c.top) << what;
        EXPECT_EQ(placement.place, c.place) << what;
        EXPECT_EQ(placement.titleFirst, c.titleFirst) << what;
        EXPECT_EQ(size.x, c.sizeX) << what;
        EXPECT_EQ(size.y, c.sizeY) << what;
    }
}

TEST(UiCharOfferRules, OfferTextsByIndex) {
    struct Case {
        uint32_t offer;
        uint32_t title, subtitle;
    };
    const Case cases[] = {
        {19, 82394, 82397}, {31, 82398, 1}, {50, 82393, 82396}, {56, 82392, 82395},
        {87, 82397, 94065}, {91, 96311, 1}, {17, 82399, 1},     {UI_CHAROFFER_NONE, 33141, 1},
    };
    for (const Case& c : cases) {
        const UiCharOfferTexts texts = UiCharOfferTextsOf(c.offer);
        // Both texts are copied into strings before TextEncode runs, so the checks below compare
        // characters and not pointers.
        const std::u16string title = texts.title, subtitle = texts.subtitle;
        EXPECT_EQ(title, std::u16string(TextEncode(c.title))) << "offer " << c.offer;
        EXPECT_EQ(subtitle, std::u16string(TextEncode(c.subtitle))) << "offer " << c.offer;
    }
}

class UiCharOfferTest : public UiControlTest {
protected:
    void SetUp() override {
        UiControlTest::SetUp();
        // The map and the account are static, so whatever an earlier test left in them has to go
        // before a panel can read it.
        Products().clear();
        TheAccount() = {0, 0, ProductCount};
        UiCharOfferSetSource(AccountSource);
        m_parent = MakeParent();
    }
    void TearDown() override {
        UiCharOfferSetSource(nullptr);
        UiControlTest::TearDown();
    }
    // The account must be set before this call: the tests expect the offer's texts to be in place
    // as soon as it returns.
    uint32_t Open() {
        m_panel = FrameCreate(m_parent, 0, 9, UiCharOfferProc, 0, u"Purchase");
        FrameSetRect(m_panel, {0, 0}, {300, 400});
        Step();
        return m_panel;
    }
    std::u16string Coded(uint32_t code) const {
        std::u16string coded;
        CtlTextGetCodedText(FrameGetChild(m_panel, code), &coded);
        return coded;
    }
    uint32_t m_parent = 0;
    uint32_t m_panel = 0;
};

TEST_F(UiCharOfferTest, TheServersFlagsReplaceTheTextsAndPaintTheirPicture) {
    // The account is empty here, so the rules give offer 31, whose title is 82398.
    Open();
    EXPECT_EQ(Coded(1), std::u16string(TextEncode(82398))) << "offer 31 of the table";
    EXPECT_EQ(Layer(m_panel, 7), "") << "no picture before the server's flags";
    // The flags travel in the message's pointer argument itself, as an integer cast to a pointer;
    // there is no object behind it.
    FrameSendMsg(m_panel, UI_CHAROFFER_MSG_FLAGS, reinterpret_cast<const void*>(uintptr_t(0x4000)),
                 nullptr);
    Step();
    EXPECT_EQ(Coded(1), std::u16string(TextEncode(94707)));
    EXPECT_EQ(Coded(2), std::u16string(TextEncode(94706)));
    EXPECT_EQ(Layer(m_panel, 7), "art:369579");
    // Flags of 0 give the picture that the table above lists for offer 31 without flags, 344372,
    // but leave the texts that 0x4000 put there.
    FrameSendMsg(m_panel, UI_CHAROFFER_MSG_FLAGS, reinterpret_cast<const void*>(uintptr_t(0)),
                 nullptr);
    Step();
    EXPECT_EQ(Coded(1), std::u16string(TextEncode(94707))) << "no flag keeps the texts";
    EXPECT_EQ(Layer(m_panel, 7), "art:344372") << "offer 31's own picture";
}

TEST_F(UiCharOfferTest, AClickOnThePanelOrItsButtonAsksForTheStore) {
    Open();
    FrameMouseMsg down = {0, 0, 10, 10, 1, 1, 0};
    IFrameSend(m_panel, FRAME_MSG_MOUSE_DOWN, &down, nullptr);
    down.button = 1;
    IFrameSend(m_panel, FRAME_MSG_MOUSE_DOWN, &down, nullptr);
    CtlBtnClick(FrameGetChild(m_panel, 0));
    // Three inputs went in, two presses and a click on child 0, and the exact list holds two
    // notes, so one of the three must raise nothing.
    EXPECT_EQ(NotesOf(m_panel), (std::vector<uint32_t>{6, 6}));
}

TEST_F(UiCharOfferTest, OfferEightySevenShowsItsTexts) {
    // The same content as the rules test's row for offer 87, with no products owned. It has to be
    // assigned before Open.
    TheAccount() = {0x7, 0x20000, ProductCount};
    Open();
    EXPECT_EQ(Coded(1), std::u16string(TextEncode(82397)));
    EXPECT_EQ(Coded(2), std::u16string(TextEncode(94065)));
}

} // namespace

} // namespace uichoffer_test
