/*
 * Checks how announcements are chosen for a player and how they then look on screen. The rule
 * tests call plain functions with fixed territories, languages and dates, so the clock has no part
 * in the results. The list tests put an announcement file into a scratch archive, or leave it out,
 * and compare the entries and their order. The frame tests build an item or the whole panel under
 * a test parent, run Step, then read visibility, button state, recorded sounds or logged text
 * draws. The fixture installs the service table that records those sounds before a test and
 * removes it afterwards.
 */
#include <string>
#include <vector>

#include "engine/controls/ctlapi.h"
#include "engine/frame/frint.h"
#include "engine/gr/grfont.h"
#include "hv/net/cli/netcli.h"
#include "hv/ui/account/uiacctapi.h"
#include "hv/ui/account/uiaccttest.h"
#include "hv/ui/controls/uictltest.h"

namespace uimotd_test {

namespace {

TEST(UiMotdRules, PlayerMaskHasBitsOnlyForNamedTerritoriesAndLanguages) {
    struct Case {
        int32_t territory;
        uint32_t language;
        uint32_t mask;
    };
    // The language takes a bit from 0 up and the territory a bit from 16 up: {2, 10} gives 1 << 18
    // | 1 << 10 = 0x40400. Territory -1 shares the bit of territory 0. Languages 16 and 17 must
    // give no bit, since an unchecked shift would set the bits of territories 0 and 1.
    const Case cases[] = {
        {-1, 0, 0x10001},
        {0, 0, 0x10001},
        {1, 1, 0x20002},
        {2, 10, 0x40400},
        {6, 3, 0x400008},
        {7, 0, 0x1},
        {16, 0, 0x1},
        {1000, 2, 0x4},
        {-5, 2, 0x4},
        {0, 11, 0x10000},
        {1, 16, 0x20000},
        {1, 17, 0x20000},
        {0, 0xFFFFFFFF, 0x10000},
    };
    for (const Case& c : cases)
        EXPECT_EQ(UiMotdPlayerMask(c.territory, c.language), c.mask)
            << c.territory << " " << c.language;
}

TEST(UiMotdRules, FlagListsAndWhoSeesASection) {
    uint32_t flags = 0;
    EXPECT_TRUE(UiMotdParseFlags(u"LocKorea LangKorean", &flags));
    EXPECT_EQ(flags, 0x20002u);
    // Spaces and tabs both separate names, and leading or trailing ones are ignored. The two
    // languages' bits 2 and 3 add up to 0xC.
    EXPECT_TRUE(UiMotdParseFlags(u" \tLangFrench\tLangGerman  ", &flags));
    EXPECT_EQ(flags, 0xCu);
    // An empty list parses successfully and must reset the flags left by the call before.
    EXPECT_TRUE(UiMotdParseFlags(u"", &flags));
    EXPECT_EQ(flags, 0u);
    EXPECT_FALSE(UiMotdParseFlags(u"LangFrench langgerman", &flags)) << "case as written";
    EXPECT_FALSE(UiMotdParseFlags(u"LangKlingon", &flags));

    // The first argument of UiMotdIsShown needs all its bits in the player's mask, the second just
    // one of them. Mask (0, 1) is 0x10002, which lacks bit 17 of 0x20002, so the Korean section
    // stays hidden.
    const uint32_t korea = 0x20002, europe = 0xC;
    EXPECT_TRUE(UiMotdIsShown(korea, 0, UiMotdPlayerMask(1, 1)));
    EXPECT_FALSE(UiMotdIsShown(korea, 0, UiMotdPlayerMask(0, 1)));
    EXPECT_FALSE(UiMotdIsShown(korea, 0, UiMotdPlayerMask(1, 0)));
    // The European flags hold language bits alone, so the territory must not matter. Language 2 or
    // 3 meets 0xC, while language 0 sets bit 0 and misses it.
    for (int32_t territory = -1; territory < 7; ++territory) {
        EXPECT_TRUE(UiMotdIsShown(0, europe, UiMotdPlayerMask(territory, 2)));
        EXPECT_TRUE(UiMotdIsShown(0, europe, UiMotdPlayerMask(territory, 3)));
        EXPECT_FALSE(UiMotdIsShown(0, europe, UiMotdPlayerMask(territory, 0)));
    }
}

TEST(UiMotdRules, DatedRowsShowStrictlyBetweenTheirBounds) {
    const uint32_t newYear = UiMotdSecondsOf(2026, 1, 1, 12);
    EXPECT_TRUE(UiMotdDatedRowShown(4, newYear)) << "row 4 on 1 January";
    EXPECT_FALSE(UiMotdDatedRowShown(3, newYear)) << "row 3 starts in December of this year";
    EXPECT_TRUE(UiMotdDatedRowShown(3, UiMotdSecondsOf(2026, 12, 20, 0)));
    // Row 3 is still shown in the last hour of the year, although the same row was hidden on 1
    // January.
    EXPECT_TRUE(UiMotdDatedRowShown(3, UiMotdSecondsOf(2026, 12, 31, 23)));
    // Both bounds are exclusive: row 0 is hidden at the exact start and end second, and shown one
    // second inside either.
    const uint32_t start = UiMotdSecondsOf(2026, 1, 24, 20), end = UiMotdSecondsOf(2026, 2, 7, 20);
    EXPECT_FALSE(UiMotdDatedRowShown(0, start));
    EXPECT_TRUE(UiMotdDatedRowShown(0, start + 1));
    EXPECT_TRUE(UiMotdDatedRowShown(0, end - 1));
    EXPECT_FALSE(UiMotdDatedRowShown(0, end));
    EXPECT_TRUE(UiMotdDatedRowShown(12, UiMotdSecondsOf(2028, 10, 15, 0))) << "a leap year";
    EXPECT_EQ(UiMotdSecondsOf(2001, 1, 1, 0), 0u);
    // Seconds count from the start of 2001, so one day and one hour make 86400 + 3600 = 90000.
    EXPECT_EQ(UiMotdSecondsOf(2001, 1, 2, 1), 90000u);
}

TEST(UiMotdAnnouncements, FileSectionsThenDatedThenWeekly) {
    uiaccttest::ScratchArchive archive;
    ASSERT_TRUE(archive.IsOpen());
    // The player of the first call has mask 0x10004. Korea fails its exact flags, Europe matches
    // on bit 2, and Everyone has no flags and so shows to all. Broken names an unknown flag and is
    // left out rather than shown to everybody. ChatFilter has neither header nor text and gives no
    // entry.
    archive.Write(10, u"\uFEFF"
                      u"[ChatFilter]\r\nwords=foo\r\n"
                      u"[Korea]\r\nexact=LocKorea LangKorean\r\nheader=For Korea\r\ntext=K\r\n"
                      u"[Europe]\r\npartial=LangFrench LangGerman\r\nheader=\"Europe, "
                      u"all\"\r\ntext=E,F\r\n"
                      u"[Broken]\r\nexact=LangKlingon\r\nheader=Never\r\ntext=N\r\n"
                      u"[Everyone]\r\nheader=All\r\ntext=<a=1>link</a>\r\n");
    std::vector<UiMotdEntry> shown;
    // 1 January: dated row 4; weekly values 24 and 9 have their rows; 7 has none.
    UiMotdAnnouncements(0, 2, UiMotdSecondsOf(2026, 1, 1, 12), 24, 9, &shown);
    std::vector<std::u16string> headers;
    std::vector<uint32_t> ids;
    for (const UiMotdEntry& e : shown) {
        headers.push_back(e.header);
        ids.push_back(e.headerId);
    }
    EXPECT_EQ(headers, (std::vector<std::u16string>{u"Europe, all", u"All", u"...", u"", u""}));
    EXPECT_EQ(ids, (std::vector<uint32_t>{100298, 100298, 99859, 100075, 100065}));
    EXPECT_EQ(shown[0].text, u"E,F") << "a value's commas kept";

    // For territory 1 and language 1 the Korean section now matches and the European one drops
    // out. No dated row covers 1 March and value 7 has no weekly row, so two entries remain.
    shown.clear();
    UiMotdAnnouncements(1, 1, UiMotdSecondsOf(2026, 3, 1, 0), 7, 7, &shown);
    ASSERT_EQ(shown.size(), 2u);
    EXPECT_EQ(shown[0].header, u"For Korea");
    EXPECT_EQ(shown[1].text, u"<a=1>link</a>");
}

TEST(UiMotdAnnouncements, WithoutTheFileOnlyBuiltInOnesShow) {
    // Nothing is written to the archive, so the three ids come from the built-in tables: the dated
    // row first, then the rows for 132 and 30.
    uiaccttest::ScratchArchive archive;
    std::vector<UiMotdEntry> shown;
    UiMotdAnnouncements(0, 0, UiMotdSecondsOf(2026, 3, 10, 0), 132, 30, &shown);
    std::vector<uint32_t> ids;
    for (const UiMotdEntry& e : shown)
        ids.push_back(e.textId);
    EXPECT_EQ(ids, (std::vector<uint32_t>{99838, 100084, 100062}));
}

struct Heard {
    std::vector<std::u16string> urls;
    std::vector<uint32_t> sounds;
};
// The service functions below take no context argument, so what they hear goes into this one
// shared record. SetUp replaces it with an empty one, which keeps a test from seeing the sounds of
// the test before.
Heard& H() {
    static Heard s_heard;
    return s_heard;
}
void AskOpenUrl(const char16_t* address) {
    H().urls.push_back(address);
}
void PlaySound(uint32_t fileId) {
    H().sounds.push_back(fileId);
}
// The entries are positional and must follow the field order of UiAcctServices; the two recorders
// sit in the tenth and eleventh places.
const UiAcctServices SERVICES = {nullptr,   nullptr, nullptr, nullptr, nullptr,
                                 nullptr,   nullptr, nullptr, nullptr, AskOpenUrl,
                                 PlaySound, nullptr, nullptr, nullptr};

class UiMotdTest : public uictltest::UiControlTest {
protected:
    void SetUp() override {
        UiControlTest::SetUp();
        H() = Heard();
        UiAcctSetServices(&SERVICES);
        m_parent = MakeParent();
    }
    void TearDown() override {
        // The table is removed before the base class tears down, so the recorders do not stay
        // installed for later tests.
        UiAcctSetServices(nullptr);
        UiControlTest::TearDown();
    }
    uint32_t m_parent = 0;
};

TEST_F(UiMotdTest, TheFirstItemOpensExpandedAndAPressFoldsIt) {
    // The closing 1 makes the item open expanded, as the first checks below show; a later test
    // gives its second entry 0.
    UiMotdEntry entry = {u"Head", u"Body", 100298, 100298, 1};
    uint32_t item =
        FrameCreate(m_parent, 0, 0, UiMotdItemProc, reinterpret_cast<uintptr_t>(&entry), nullptr);
    FrameSetRect(item, {0, 0}, {330, 200});
    Step();
    // Child 0 is the expand button, child 1 the header and child 2 the body.
    uint32_t expand = FrameGetChild(item, 0), body = FrameGetChild(item, 2);
    EXPECT_TRUE(FrameIsShown(body));
    EXPECT_TRUE(CtlBtnIsChecked(expand));
    EXPECT_TRUE(H().sounds.empty()) << "opening at creation is silent";
    // The click goes to the middle of the button's laid-out rectangle, which is why a Step has to
    // come first.
    FrameRectF r = FrameGetScreenRect(expand);
    Click((r.x1 + r.x2) / 2, (r.y1 + r.y2) / 2);
    EXPECT_FALSE(FrameIsShown(body)) << At(expand);
    EXPECT_FALSE(CtlBtnIsChecked(expand));
    EXPECT_EQ(H().sounds, (std::vector<uint32_t>{175330}));
    // Notice 7 is sent from the header itself, so this reopens the body without going through the
    // expand button.
    FrameNotify(FrameGetChild(item, 1), 7, 0, 0);
    EXPECT_TRUE(FrameIsShown(body)) << "the header's link opens it too";
}

// The flags the frame's text models were drawn with.
std::vector<uint32_t> TextFlags(uint32_t frameId) {
    std::vector<uint32_t> flags;
    for (const auto& layer : FrameLookup(frameId)->content.layers) {
        for (HandleRec* model : layer) {
            // The space at the end of the prefix keeps one model's name from matching a longer
            // name that begins with it.
            const std::string name = "text " + frtest::ModelName(model) + " ";
            for (const std::string& line : frtest::T().draws) {
                // The flags are the last word of a log line, written in hexadecimal. A model drawn
                // several times adds one value per draw.
                if (line.rfind(name, 0) == 0)
                    flags.push_back(
                        uint32_t(std::stoul(line.substr(line.rfind(' ') + 1), nullptr, 16)));
            }
        }
    }
    return flags;
}

// A headline reads as a link, underlined with its shadow softened by its text style, and is
// never struck through or inverted, whatever else ran before it.
TEST_F(UiMotdTest, HeadlinesAreUnderlinedNeverStruckThrough) {
    UiMotdEntry entries[] = {{u"Welcome to Halvorn", u"Body", 100298, 100298, 1},
                             {u"Winter festival", u"Body", 100298, 100298, 0}};
    std::vector<uint32_t> items;
    for (UiMotdEntry& entry : entries) {
        const uint32_t item = FrameCreate(m_parent, 0, uint32_t(items.size()), UiMotdItemProc,
                                          reinterpret_cast<uintptr_t>(&entry), nullptr);
        // The item is placed before it is added to the list, so the first lands at y 0 and the
        // second at 200.
        FrameSetRect(item, {0, 200 * float(items.size())}, {330, 200});
        items.push_back(item);
    }
    Step();
    // The second Step lets the items draw again after the pending decodes were answered.
    frtest::AnswerDecodes();
    Step();
    for (uint32_t item : items) {
        const std::vector<uint32_t> flags = TextFlags(FrameGetChild(item, 1));
        ASSERT_FALSE(flags.empty()) << "the headline of item " << item << " is not drawn";
        for (uint32_t f : flags) {
            // With the two shadow bits masked out, exactly the underline must remain, so a strike
            // or invert bit would fail here. The next check asks for at least one of the shadow
            // bits.
            EXPECT_EQ(f & ~(FONT_TEXT_SHADOW | FONT_TEXT_SOFT), FONT_TEXT_UNDERLINE)
                << std::hex << "the headline is drawn with effects " << f;
            EXPECT_NE(f & (FONT_TEXT_SHADOW | FONT_TEXT_SOFT), 0u) << "the headline has no shadow";
        }
    }
}

TEST_F(UiMotdTest, BeforeTheLoginServerAnswersThePanelStaysInvisible) {
    uint32_t territory = 0;
    // The test needs a state where the territory is still unknown: the call fails, or it yields
    // -1. If a territory were already known, the test would stop here.
    ASSERT_NE(NetCliGetServerTerritory(&territory) == 0 && int32_t(territory) != -1, true);
    uint32_t panel = FrameCreate(m_parent, 0, 4, UiMotdProc, 0, nullptr);
    Step();
    EXPECT_EQ(FrameGetOpacity(panel), 0.0f);
    EXPECT_FALSE(FrameHasClass(CtlViewGetPage(FrameGetChild(panel, 1)), CtlFrameListProc))
        << "no list of announcements was made";
}

} // namespace

} // namespace uimotd_test
