/*
 * Drives the unlock hero page through real frames and broadcast messages, then reads back the
 * texts, colours and button states a player would see. A test sets the balance with Points,
 * creates the page with Open and feeds it heroes with Offer, in that order, because the page hears
 * an offer only once it exists. Entries are then looked up by hero id through the list's view
 * frame. The last test also swaps in recording procs, so that the calls that reach the hero model
 * can be compared with the selections made.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "base/rtl/bytes.h"
#include "hv/char/cli/charcliint.h"
#include "hv/const/constworld.h"
#include "hv/ui/game/testkit/vntestkit.h"

namespace vnunlockhero_test {

namespace {

// Repeats child codes that the page, the list and the entry keep private to their own files, so a
// renumbering there must be carried over here. LIST_DETAIL and LIST_VIEW count inside the list
// frame, ENTRY_PRICE inside one entry.
enum : uint32_t {
    UH_SELECTION = 2,
    UH_LIST = 3,
    UH_BTN_UNLOCK = 4,
    UH_DIALOG = 6,
    LIST_DETAIL = 0,
    LIST_VIEW = 1,
    ENTRY_PRICE = 2,
};
// The entry and the page must agree on these: RED when the balance is below the price, GREY for an
// unlocked hero, PLAIN when it can be paid.
constexpr uint32_t RED = 0xFFFC423B;
constexpr uint32_t GREY = 0xFFA0A0A0;
constexpr uint32_t PLAIN = 0xFFF0F0F0;

class VnUnlockHeroTest : public vntest::VnTest {
public:
    // Stores the balance before broadcasting, since receivers read the stat back while handling
    // the message. The message argument is the stat id itself, 11, cast to a pointer and not an
    // address.
    static void Points(uint32_t points) {
        CharCliCtx().stat[11][1] = points;
        FrameBroadcastMsg(UI_MSG_CHAR_STAT, reinterpret_cast<const void*>(uintptr_t(11)), nullptr);
    }
    uint32_t Open() {
        VnTabDesc desc = Desc(CHAR_TRANSACTION_UNLOCK_HERO);
        // desc is a local, so the address in the create parameter is good only until Open returns.
        m_page = FrameCreate(m_parent, 0, 0, VnUnlockHeroProc, reinterpret_cast<uintptr_t>(&desc),
                             nullptr);
        return m_page;
    }
    // Offers of {hero, flags}, each a 30-word record.
    static void Offer(std::vector<std::pair<uint32_t, uint32_t>> heroes) {
        // Words that are not set stay 0. Word 0 is the hero, word 3 the profession and word 8 the
        // flags, the places VnHeroDefOf reads; the second hero starts at word 30.
        std::vector<uint32_t> words(heroes.size() * 30);
        for (size_t i = 0; i < heroes.size(); ++i) {
            words[i * 30] = heroes[i].first;
            words[i * 30 + 3] = 2;
            words[i * 30 + 8] = heroes[i].second;
        }
        const CharCliHeroUnlocksEvent offers = {0, uint32_t(heroes.size()), words.data()};
        FrameBroadcastMsg(UI_MSG_CHAR_HERO_UNLOCKS, &offers, nullptr);
    }
    uint32_t Child(uint32_t code) const { return FrameGetChild(m_page, code); }
    uint32_t View() const { return FrameGetChild(Child(UH_LIST), LIST_VIEW); }
    // Works because the list uses the hero id as the item code; 0 means the hero has no entry.
    uint32_t Entry(uint32_t hero) const { return CtlFrameListGetItemFrameId(View(), hero); }
    static std::u16string Text(uint32_t frame, uint32_t* color = nullptr) {
        std::u16string text;
        CtlTextGetCodedText(frame, &text);
        if (color)
            FrameSendMsg(frame, CTLTEXT_MSG_GET_COLOR, nullptr, color);
        return text;
    }
    bool Enabled() const { return FrameIsEnabled(Child(UH_BTN_UNLOCK)) != 0; }
    static uint32_t Price(uint32_t hero) { return ConstHeroGetClientData(hero)->number; }
    uint32_t m_page = 0;
};

TEST_F(VnUnlockHeroTest, OffersAreListedWithTheirPricesOrTheUnlockedMark) {
    Points(0);
    ASSERT_TRUE(Open());
    // Hero 5 comes twice, hero 3 carries flag 2 for unlocked, and hero 0 must not be listed.
    // Nothing below checks hero 38.
    Offer({{5, 0}, {3, 2}, {0, 0}, {38, 0}, {5, 0}});
    EXPECT_TRUE(Entry(5));
    EXPECT_TRUE(Entry(3));
    EXPECT_FALSE(Entry(0)) << "hero 0 is dropped";
    uint32_t color = 0;
    EXPECT_EQ(Text(FrameGetChild(Entry(3), ENTRY_PRICE), &color), TextEncode(1076));
    EXPECT_EQ(color, GREY);
    EXPECT_EQ(Text(FrameGetChild(Entry(5), ENTRY_PRICE), &color),
              TextEncodeParams(4, TEXT_PARAM_NUM1, Price(5), 0u));
    // The balance is 0, so a nonzero price is out of reach, while a price of 0 is not below the
    // balance and stays plain.
    EXPECT_EQ(color, Price(5) ? RED : PLAIN);
    CtlFrameListSetSelection(View(), 3);
    EXPECT_FALSE(Enabled()) << "unlocked already";
    // Held in a local because the encoder below takes a raw pointer into the string.
    const std::u16string name = TextEncode(ConstHeroGetClientData(3)->name);
    EXPECT_EQ(Text(Child(UH_SELECTION), &color),
              TextEncodeParams(54559, TEXT_PARAM_CODED1, name.c_str(), 0u));
    EXPECT_EQ(color, GREY);
}

TEST_F(VnUnlockHeroTest, ThePriceColoursAndTheButtonFollowTheBalance) {
    // A price of 0 would make the subtraction below wrap to 0xFFFFFFFF and turn the poor player
    // into a rich one.
    ASSERT_GT(Price(5), 0u);
    Points(Price(5) - 1);
    ASSERT_TRUE(Open());
    Offer({{5, 0}});
    CtlFrameListSetSelection(View(), 5);
    uint32_t color = 0;
    EXPECT_EQ(Text(Child(UH_SELECTION), &color),
              TextEncodeParams(54516, TEXT_PARAM_NUM1, Price(5), 0u));
    EXPECT_EQ(color, RED);
    EXPECT_FALSE(Enabled());
    // One point more makes balance and price equal, which must already count as affordable.
    // Nothing is selected again, so the stat broadcast alone has to refresh both texts and the
    // button.
    Points(Price(5));
    Text(Child(UH_SELECTION), &color);
    EXPECT_EQ(color, PLAIN);
    Text(FrameGetChild(Entry(5), ENTRY_PRICE), &color);
    EXPECT_EQ(color, PLAIN) << "the entry recolours too";
    EXPECT_TRUE(Enabled());
    CtlFrameListClearSelection(View());
    EXPECT_FALSE(Enabled());
    EXPECT_FALSE(FrameIsShown(Child(UH_SELECTION)));
}

TEST_F(VnUnlockHeroTest, AnUnlockMarksTheHeroAndAFailureLeavesItSelectable) {
    Points(100000);
    ASSERT_TRUE(Open());
    Offer({{5, 0}, {6, 0}});
    CtlFrameListSetSelection(View(), 5);
    FrameNotify(Child(UH_BTN_UNLOCK), CTL_BTN_NOTIFY_CLICK, 0, 0);
    std::vector<uint32_t> sent;
    for (const auto& r : SentChar(57))
        sent.push_back(LoadU32(&r[4]));
    // One request went out: the high byte 0x0E is 14, the number that also opens both answers
    // below, and the low part is hero 5.
    EXPECT_EQ(sent, std::vector<uint32_t>{0x0E000005});
    EXPECT_FALSE(Enabled());
    const uint32_t failed[2] = {14, 4};
    FrameBroadcastMsg(UI_MSG_CHAR_VENDOR_RESULT, failed, nullptr);
    EXPECT_TRUE(Child(UH_DIALOG));
    // A failed answer ends the pending state, so the same hero can be tried again with the click
    // below.
    EXPECT_TRUE(Enabled());

    FrameNotify(Child(UH_BTN_UNLOCK), CTL_BTN_NOTIFY_CLICK, 0, 0);
    Sounds();
    const uint32_t done[1] = {14};
    FrameBroadcastMsg(UI_MSG_CHAR_VENDOR_CLOSE, done, nullptr);
    EXPECT_TRUE(Sounds().empty()) << "no sound";
    // The entry changes to the unlocked mark in place, without a new offer.
    EXPECT_EQ(Text(FrameGetChild(Entry(5), ENTRY_PRICE)), TextEncode(1076));
    uint32_t color = 0;
    Text(Child(UH_SELECTION), &color);
    EXPECT_EQ(color, GREY);
    EXPECT_FALSE(Enabled());
    // Hero 6 was not touched by the unlock, and the finished request no longer holds the button
    // back.
    CtlFrameListSetSelection(View(), 6);
    EXPECT_TRUE(Enabled());
}

// The hero's model as the panel drives it: what reached the doll and which composites were made
// and let go.
struct ModelRecord {
    std::vector<std::vector<uint32_t>> views;
    std::vector<HandleRec*> shown;
    std::vector<std::pair<uint32_t, uint32_t>> made;
    std::vector<HandleRec*> released;
    uint32_t doll = 0;
    uint32_t dollStyles = 0;
};
// The procs are plain functions with no object to write to, so they share this one static record.
// It outlives a test and has to be reset by the test that uses it.
ModelRecord& M() {
    static ModelRecord s_record;
    return s_record;
}
uint32_t RecordHeroModel(const FrameMsgHdr* hdr, const void* arg, void* out) {
    if (hdr->msgId == FRAME_MSG_CREATE) {
        M().doll = hdr->frameId;
        M().dollStyles = FrameTestStyles(hdr->frameId, ~0u);
    } else if (hdr->msgId == VN_HERO_MODEL_MSG_VIEW) {
        const auto* words = static_cast<const uint32_t*>(arg);
        // The view message passes a bare array of three words, copied here because the sender's
        // array is a local.
        M().views.emplace_back(words, words + 3);
    } else if (hdr->msgId == VN_HERO_MODEL_MSG_SHOW) {
        M().shown.push_back(static_cast<const VnHeroModelMsg*>(arg)->composite);
    }
    return FrameDefProc(hdr, arg, out);
}
// Returns made-up handles that are only compared: the first call after a clear gives 0x1001, the
// second 0x1002. They must not be null, because the panel releases only composites that are not
// null.
HandleRec* FakeComposite(uint32_t first, uint32_t second) {
    M().made.emplace_back(first, second);
    return reinterpret_cast<HandleRec*>(uintptr_t(0x1000 + M().made.size()));
}

TEST_F(VnUnlockHeroTest, TheDetailPanelShowsTheSelectedHerosCompositeOnItsDoll) {
    M() = ModelRecord{};
    VnGameProcs procs = {vntest::RecordTip, vntest::RecordGold,      vntest::RecordSelection,
                         vntest::RecordTip, vntest::RecordSkillList, vntest::RecordSound};
    procs.heroModel = RecordHeroModel;
    procs.heroComposite = FakeComposite;
    procs.releaseComposite = [](HandleRec* composite) { M().released.push_back(composite); };
    // Has to come before Open: the detail panel looks for the heroModel proc once, while it is
    // created, and makes no doll without it.
    VnInstallGameProcs(&procs);
    Points(100000);
    FrameSetRect(m_parent, {0, 0}, {600, 700});
    ASSERT_TRUE(Open());
    // Gives the page plenty of height, since the list hides its detail panel when that would take
    // more than half of the list.
    FrameSetRect(m_page, {0, 0}, {600, 700});
    ASSERT_TRUE(M().doll);
    EXPECT_TRUE(M().dollStyles & 0x4000);
    EXPECT_EQ(M().views, (std::vector<std::vector<uint32_t>>{{1, 1, 4}}));
    EXPECT_TRUE(M().made.empty()) << "no hero is shown before a selection";

    // Offer records carry the model's values in words 5 and 6: the composite takes 5, then 6.
    std::vector<uint32_t> words(60);
    words[0] = 5, words[5] = 71, words[6] = 72;
    words[30] = 6, words[35] = 81, words[36] = 82;
    const CharCliHeroUnlocksEvent offers = {0, 2, words.data()};
    FrameBroadcastMsg(UI_MSG_CHAR_HERO_UNLOCKS, &offers, nullptr);
    M().made.clear(), M().shown.clear(), M().released.clear(); // the list may select its first
    CtlFrameListSetSelection(View(), 6);
    CtlFrameListSetSelection(View(), 5);
    using Pairs = std::vector<std::pair<uint32_t, uint32_t>>;
    // The pairs follow the order of selection, hero 6 and then hero 5, each made once.
    EXPECT_EQ(M().made, (Pairs{{81, 82}, {71, 72}}));
    ASSERT_EQ(M().shown.size(), 2u);
    EXPECT_EQ(M().released, M().shown) << "the panel lets each composite go once the doll has it";
    EXPECT_TRUE(FrameIsShown(M().doll));
    CtlFrameListClearSelection(View());
    EXPECT_FALSE(FrameIsShown(M().doll));
}

} // namespace

} // namespace vnunlockhero_test
