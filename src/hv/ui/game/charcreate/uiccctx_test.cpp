/*
 * Drives the creation context through its public calls while a script plays the clock, the game
 * server and the account's content. The fixture resets script and context before each test;
 * requests are then recorded as text lines and broadcasts as pairs, so both content and order can
 * be compared. A test moves the clock by hand, ticks once and takes the lines sent since it last
 * looked. Server answers are given by calling the context directly, with SetProfession, ItemAdded
 * or ItemRemoved.
 */
#include "hv/ui/game/charcreate/uiccctx.h"

#include <string>
#include <vector>

#include "base/rtl/log.h"
#include "base/rtl/prop.h"
#include "base/rtl/rand.h"
#include "hv/char/cli/charcliapi.h"
#include "hv/const/constchar.h"
#include "hv/ui/controls/uictltest.h"

namespace uiccctx_test {

namespace {

using namespace uictltest;

// What the context asked of its neighbours, in order, and what they answer.
struct Script {
    // Starts far above the 50 ms and 500 ms send delays; the tests expect the first profession and
    // the first dye to go out without waiting.
    uint32_t now = 100000;
    std::vector<std::string> sent;
    std::vector<std::pair<uint32_t, uint32_t>> broadcasts;
    // maskA answers for an ordinary context and maskB for a PvP one; bit n stands for chapter n.
    uint32_t maskA = 0;
    uint32_t maskB = 0;
    uint32_t faces = 0;
    uint32_t styles = 0;
    std::vector<uint32_t> forgotten;
    std::vector<uint32_t> music;
};

Script& W() {
    static Script s_script;
    return s_script;
}

// The entries are matched to UiCharCreateServices by position alone, so a service added or moved
// there has to be added or moved here too.
const UiCharCreateServices SCRIPTED = {
    [] { return W().now; },
    [](uint32_t msg, uint32_t param) {
        W().broadcasts.push_back({msg, param});
    },
    [](uint32_t chapter, uint32_t profession) {
        W().sent.push_back("profession " + std::to_string(chapter) + " " +
                           std::to_string(profession));
    },
    [](uint32_t equipSlot, uint32_t color) {
        W().sent.push_back("color " + std::to_string(equipSlot) + " " + std::to_string(color));
    },
    [](uint32_t pvpItem, unsigned count, const uint32_t* unlocks, uint32_t, uint32_t equipSlot) {
        // The dye that comes with a PvP item is not recorded, so these lines prove the item, the
        // equip slot and the unlock order, not the colour.
        std::string line = "pvp " + std::to_string(pvpItem) + " slot " + std::to_string(equipSlot);
        for (unsigned i = 0; i < count; ++i)
            line += " " + std::to_string(unlocks[i]);
        W().sent.push_back(line);
    },
    [](bool pvp) { return pvp ? W().maskB : W().maskA; },
    [](uint32_t item) { return item / 100; }, // item 400 sits in equip slot 4
    [](uint32_t) { return 0u; },
    [](unsigned table, unsigned, unsigned, uint32_t* count) {
        *count = table == 10 || table == 11 ? W().faces : W().styles;
    },
    [](uint32_t profession) { W().music.push_back(profession); },
    [](uint32_t item) { W().forgotten.push_back(item); },
    [](unsigned pref, uint32_t value) {
        W().sent.push_back("pref " + std::to_string(pref) + " " + std::to_string(value));
    },
};

class CharCreateCtx : public UiControlTest {
protected:
    // The script is replaced before the services are installed and Init runs, so Init already sees
    // the scripted clock. The seed is fixed first, which makes random draws repeat from run to
    // run. Requests and broadcasts made during Init are dropped at the end, so each test begins
    // with empty lists.
    void SetUp() override {
        UiControlTest::SetUp();
        m_context = PropContextCreate(0);
        PropContextSet(m_context);
        W() = Script();
        CharCreateCtxSetServicesForTest(&SCRIPTED);
        RandomSeed(7, 11);
        CharCreateCtxInit(&m_ctx, 1);
        W().sent.clear();
        W().broadcasts.clear();
    }
    void TearDown() override {
        CharCreateCtxSetServicesForTest(nullptr);
        PropContextSet(nullptr);
        PropContextDestroy(m_context);
        UiControlTest::TearDown();
    }
    // However large the step, this is a single tick: Advance(1000) can release one waiting slot,
    // not two.
    void Advance(uint32_t ms) {
        W().now += ms;
        CharCreateCtxTick(&m_ctx);
    }
    std::vector<std::string> TakeSent() {
        std::vector<std::string> sent = W().sent;
        W().sent.clear();
        return sent;
    }
    bool Broadcast(uint32_t msg) const {
        for (const auto& b : W().broadcasts) {
            if (b.first == msg)
                return true;
        }
        return false;
    }
    // The seven dyes a profession request carries, with the dye every slot starts with.
    std::vector<std::string> WithDyes(const std::string& profession) const {
        // Reads slot 0's dye at the moment of the call and expects it for all seven, so it holds
        // only while the slots still share their starting colour.
        std::vector<std::string> lines = {profession};
        for (uint32_t equipSlot : {4, 2, 3, 6, 5, 0, 1})
            lines.push_back("color " + std::to_string(equipSlot) + " " +
                            std::to_string(m_ctx.slots[0].color));
        return lines;
    }
    UiCharCreateContext m_ctx;
    PropContext* m_context = nullptr;
};

TEST_F(CharCreateCtx, OneRequestInFlightAndProfessionsFiftyMillisecondsApart) {
    CharCreateCtxSetNameReady(&m_ctx, true);
    EXPECT_TRUE(CharCreateCtxIsCreateAllowed(&m_ctx));
    CharCreateCtxSetChapter(&m_ctx, 1);
    EXPECT_EQ(TakeSent(), WithDyes("profession 1 1")) << "a chapter sends its profession at once";
    EXPECT_FALSE(CharCreateCtxIsCreateAllowed(&m_ctx)) << "a request is in flight";
    EXPECT_TRUE(Broadcast(CHAR_CREATE_MSG_ALLOWED));
    EXPECT_TRUE(Broadcast(CHAR_CREATE_MSG_CHAPTER));

    CharCreateCtxRequestProfession(&m_ctx, 3);
    Advance(100);
    EXPECT_TRUE(TakeSent().empty()) << "the answer is still awaited";
    CharCreateCtxSetProfession(&m_ctx, 1);
    EXPECT_EQ(m_ctx.profession, 1u);
    EXPECT_FALSE(CharCreateCtxIsCreateAllowed(&m_ctx)) << "a profession still waits";
    Advance(1);
    EXPECT_EQ(TakeSent(), WithDyes("profession 1 3")) << "held long enough: the next tick";
    CharCreateCtxSetProfession(&m_ctx, 3);
    EXPECT_TRUE(CharCreateCtxIsCreateAllowed(&m_ctx));

    // Clock so far: profession 3 went out at 100101 and 4 is asked for in the same millisecond. At
    // 100150 it is still held, at 100151 the 50 ms are over and the tick sends it.
    CharCreateCtxRequestProfession(&m_ctx, 4);
    EXPECT_TRUE(TakeSent().empty()) << "less than 50 ms after the last send";
    Advance(49);
    EXPECT_TRUE(TakeSent().empty());
    Advance(1);
    EXPECT_EQ(TakeSent(), WithDyes("profession 1 4")) << "50 ms after it was held";
    CharCreateCtxSetProfession(&m_ctx, 4);
    CharCreateCtxRequestProfession(&m_ctx, 5);
    CharCreateCtxLock(&m_ctx);
    Advance(1000);
    EXPECT_TRUE(TakeSent().empty()) << "a locked context sends nothing";
}

TEST_F(CharCreateCtx, QuickDyesGoOutAsOneSlotRequestAndOneSlotATick) {
    CharCreateCtxSetSlotColor(&m_ctx, 0, 11);
    EXPECT_EQ(TakeSent(), (std::vector<std::string>{"color 4 11"}));
    CharCreateCtxItemAdded(&m_ctx, 400);
    EXPECT_EQ(m_ctx.slotItems[0], 400u) << "item 400 stands in equip slot 4, slot 0";
    EXPECT_EQ(W().forgotten, (std::vector<uint32_t>{400}));
    // The dyes are held at 100100, 100200 and 100300, and slot 1's at 100300 as well. The tick at
    // 100799 still sends nothing although the send at 100000 is long past: each held change
    // restarts the wait, so the first slot leaves at 100800.
    for (uint32_t color : {12u, 13u, 14u}) {
        W().now += 100;
        CharCreateCtxSetSlotColor(&m_ctx, 0, color);
    }
    CharCreateCtxSetSlotColor(&m_ctx, 1, 21);
    EXPECT_TRUE(TakeSent().empty()) << "within 500 ms of the last slot send";
    Advance(499);
    EXPECT_TRUE(TakeSent().empty());
    Advance(1);
    EXPECT_EQ(TakeSent(), (std::vector<std::string>{"color 4 14"})) << "the last dye, once";
    CharCreateCtxItemRemoved(&m_ctx, 400);
    EXPECT_EQ(m_ctx.slotItems[0], 0u);
    // Slot 1 was held as long as slot 0, but a tick sends one slot and the 500 ms then start
    // again, so its dye leaves at 101300.
    Advance(500);
    EXPECT_EQ(TakeSent(), (std::vector<std::string>{"color 2 21"})) << "the next slot a tick later";
}

TEST_F(CharCreateCtx, PvpSlotsAskForTheirItemWithUnlocksInOrder) {
    CharCreateCtxSetPvp(&m_ctx, true);
    EXPECT_EQ(TakeSent(), (std::vector<std::string>{"pref 14 1"}));
    CharCreateCtxSetSlotColor(&m_ctx, 2, 5);
    EXPECT_TRUE(TakeSent().empty()) << "a PvP slot without an item is not requested";
    // The change must not stay in the pending mask either, or it would keep waiting for an item
    // that nobody has chosen.
    EXPECT_EQ(m_ctx.pendingSlots, 0u);
    // Three different values show the order 1, 2, 0: {30, 10, 20} has to arrive as 10 20 30.
    const uint32_t unlocks[3] = {30, 10, 20};
    CharCreateCtxSetSlotPvpItem(&m_ctx, 2, 77, unlocks);
    EXPECT_EQ(TakeSent(), (std::vector<std::string>{"pvp 77 slot 3 10 20 30"}));
    CharCreateCtxSetChapter(&m_ctx, 0);
    CharCreateCtxSetProfession(&m_ctx, 2);
    EXPECT_FALSE(m_ctx.m_netRequestPending) << "the profession answer ends the request";
}

// Chapter -1 takes the lowest chapter of the account's mask; chapters 4 and 5 have no
// appearance row and never index past the table.
TEST_F(CharCreateCtx, FirstAvailableChapterStaysInsideTheAppearanceTable) {
    // The index is the lowest usable chapter minus one: bits 3 and 2 give chapter 2, index 1; bits
    // 4 and 3 give chapter 3, index 2. Bit 5 alone falls back to index 0, as does an empty mask.
    // In the PvP row maskA would give 0, so the expected 2 proves that maskB was asked.
    const struct {
        bool pvp;
        uint32_t maskA, maskB;
        uint32_t index;
    } cases[] = {{false, 0, 0, 0},
                 {false, 1u << 2, 0, 1},
                 {false, (1u << 3) | (1u << 2), 0, 1},
                 {false, 1u << 5, 0, 0},
                 {false, (1u << 4) | (1u << 3), 0, 2},
                 {true, 1u << 1, 1u << 3, 2}};
    for (const auto& c : cases) {
        CharCreateCtxInit(&m_ctx, 1);
        CharCreateCtxSetPvp(&m_ctx, c.pvp);
        W().maskA = c.maskA;
        W().maskB = c.maskB;
        CharCreateCtxSetChapter(&m_ctx, CHAR_CREATE_CHAPTER_FIRST_AVAILABLE);
        EXPECT_EQ(m_ctx.chapterIndex, c.index) << "masks " << c.maskA << "/" << c.maskB;
        // The word carries the row in its race field, so the index and the word have to agree.
        EXPECT_EQ(CharCliAppearanceUnpack(CHAR_APPEARANCE_RACE, CharCreateCtxGetCurrent(&m_ctx)),
                  c.index);
        CharCreateCtxSetProfession(&m_ctx, 1);
    }
}

TEST_F(CharCreateCtx, AChapterWithoutTheProfessionFallsBackToProfessionOne) {
    // The profession is looked up in the constant table instead of being written down, so the test
    // survives a change of that table as long as one profession belongs to chapter 2.
    uint32_t foreign = 0;
    for (uint32_t p = 1; p <= 10 && !foreign; ++p) {
        if (ConstCharGetProfessionChapter(p) == 2)
            foreign = p;
    }
    ASSERT_NE(foreign, 0u) << "the profession table names a chapter-2 profession";
    m_ctx.profession = foreign;
    CharCreateCtxSetChapter(&m_ctx, 3);
    EXPECT_EQ(TakeSent()[0], "profession 3 1");
}

TEST_F(CharCreateCtx, AProfessionOutsideTheTableFromTheServerIsIgnored) {
    CharCreateCtxSetChapter(&m_ctx, 1);
    // 0 and 11 lie just outside the valid range 1 to 10. Such an answer must neither change the
    // profession nor end the request.
    for (uint32_t profession : {0u, 11u, 0xFFFFFFFFu}) {
        CharCreateCtxSetProfession(&m_ctx, profession);
        EXPECT_EQ(m_ctx.profession, 1u);
        EXPECT_TRUE(m_ctx.m_netRequestPending) << "no answer yet: " << profession;
    }
    // Entering the state plays profession 1 at once and the answer 6 plays again, which gives the
    // two entries in this order.
    CharCreateCtxSetState(&m_ctx, 1);
    CharCreateCtxSetProfession(&m_ctx, 6);
    EXPECT_EQ(W().music, (std::vector<uint32_t>{1, 6})) << "state 1 plays the profession's music";
}

TEST_F(CharCreateCtx, RandomDefaultWordsFollowTheSeedAndNeedEveryChoice) {
    EXPECT_EQ(CharCreateCtxRandomWord(0, 1, 0), 0u) << "no composite choices: the word is 0";
    W().faces = 4;
    W().styles = 3;
    // Every draw moves the generator on, so the seed is set again right before each of the two
    // calls.
    RandomSeed(3, 5);
    const uint32_t word = CharCreateCtxRandomWord(1, 2, 1);
    RandomSeed(3, 5);
    EXPECT_EQ(CharCreateCtxRandomWord(1, 2, 1), word) << "the same seed, the same word";
    ASSERT_NE(word, 0u);
    EXPECT_EQ(CharCliAppearanceUnpack(CHAR_APPEARANCE_PROFESSION, word), 2u);
    EXPECT_EQ(CharCliAppearanceUnpack(CHAR_APPEARANCE_RACE, word), 1u);
    EXPECT_EQ(CharCliAppearanceUnpack(CHAR_APPEARANCE_SEX, word), 1u);
    // Stored faces are numbered through the chapter rows. With f faces in row 0, the four scripted
    // faces of row 1 are f to f + 3, hence the half-open range below.
    const uint32_t firstRow = ConstCharGetAppearanceChoices(CHAR_APPEARANCE_FACE, 0, 2, 1);
    const uint32_t face = CharCliAppearanceUnpack(CHAR_APPEARANCE_FACE, word);
    EXPECT_GE(face, firstRow) << "row 1's faces follow row 0's";
    EXPECT_LT(face, firstRow + 4);
}

TEST_F(CharCreateCtx, PropertiesMapTheirChoiceAndUnchangedValuesBroadcastNothing) {
    CharCreateCtxSetSex(&m_ctx, m_ctx.sex);
    EXPECT_TRUE(W().broadcasts.empty()) << "the same sex again";
    CharCreateCtxSetProperty(&m_ctx, CHAR_APPEARANCE_HEIGHT, 5);
    EXPECT_EQ(CharCreateCtxGetProperty(&m_ctx, CHAR_APPEARANCE_HEIGHT), 5u);
    ASSERT_EQ(W().broadcasts.size(), 1u);
    EXPECT_EQ(W().broadcasts[0].first, CHAR_CREATE_MSG_PROPERTY);
    CharCreateCtxSetProperty(&m_ctx, CHAR_APPEARANCE_HEIGHT, 5);
    EXPECT_EQ(W().broadcasts.size(), 1u) << "an unchanged word broadcasts nothing";
    // Sex has its own setter, CharCreateCtxSetSex; the generic one asserts, and the text has to
    // match the asserted condition.
    EXPECT_DEATH(CharCreateCtxSetProperty(&m_ctx, CHAR_APPEARANCE_SEX, 1),
                 "property != CHAR_APPEARANCE_SEX");
}

} // namespace

} // namespace uiccctx_test
