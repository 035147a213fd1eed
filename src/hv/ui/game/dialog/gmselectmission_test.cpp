/*
 * Checks the mission selection window by driving its child controls and reading what it tells its
 * parent. Make opens a window under the fixture's parent and returns 0 if it refused to open. A
 * choice reaches the parent only as the address of a record, so tests that read choices call
 * CopyChoices first: its hook saves the record and queues a note, and Chosen then matches notes to
 * saved records and empties the queue. The last test repeats this with generated offers.
 */
#include "hv/ui/game/dialog/gmselectmission.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <set>
#include <vector>

#include "base/rtl/rand.h"
#include "engine/controls/ctlapi.h"
#include "engine/frame/frint.h"
#include "hv/const/constcontent.h"
#include "hv/ui/game/testkit/gmtestkit.h"

namespace gmselectmission_test {

namespace {

TEST(GmSelectMission, IdsPastTheMissionTableAreDropped) {
    // CONST_MISSIONS itself is the boundary: an id equal to the count is already out. 0xFFFFFFFF
    // would read as -1 in a signed comparison and slip through. The kept ids stay in their offered
    // order.
    const std::vector<uint32_t> offered = {5, CONST_MISSIONS, 12, CONST_MISSIONS + 40, 0xFFFFFFFF};
    EXPECT_EQ(GmSelectMissionOffered(offered), (std::vector<uint32_t>{5, 12}));
    EXPECT_TRUE(GmSelectMissionOffered({}).empty());
}

class GmSelectMissionTest : public gmtestkit::GmViewTest {
protected:
    void SetUp() override {
        GmViewTest::SetUp();
        m_parent = MakeParent();
        // Fixed seeds keep draws from the shared generator the same from run to run, whichever
        // tests ran before.
        RandomSeed(7, 11);
    }
    // The lists go in by pointer, and in calls such as Make({12}, FOES) the mission vector is a
    // temporary. The window may therefore read them only during this call, not when OK is clicked
    // later.
    uint32_t Make(const std::vector<uint32_t>& missions, const std::vector<uint32_t>& foes) {
        const GmSelectMissionLists lists = {&missions, &foes};
        const uint32_t window = FrameCreate(m_parent, 0, 42, GmSelectMissionProc,
                                            reinterpret_cast<uintptr_t>(&lists), u"SelectMission");
        if (!FrameIsValid(window))
            return 0;
        FrameSetRect(window, {50, 50}, {600, 500});
        Advance();
        return window;
    }
    static uint32_t List(uint32_t window) {
        return CtlViewGetPage(FrameGetChild(window, GM_SELECT_MISSION_VIEW));
    }
    // The tests read Chosen right after this without advancing a frame, so the choice has to be
    // reported inside the send.
    static void Ok(uint32_t window) {
        FrameSendMsg(FrameGetChild(window, GM_SELECT_MISSION_OK), CTL_BTN_MSG_CLICK, nullptr,
                     nullptr);
    }
    // The choices the parent was told, in order.
    std::vector<GmSelectMissionChoice> Chosen() {
        std::vector<GmSelectMissionChoice> chosen;
        // Using at() makes a note whose record was never copied fail the test instead of yielding
        // a zeroed choice.
        for (const auto& note : m_notes)
            if (note.id == GM_SELECT_MISSION_NOTIFY_CHOSEN && note.param1)
                chosen.push_back(m_copies.at(note.param1));
        // Emptying the queue lets a test that opens many windows count the choices of one round
        // alone.
        m_notes.clear();
        return chosen;
    }
    // The record lives only during the notification: the parent copies it.
    void CopyChoices() {
        frtest::T().hooks[m_parent] = [this](const FrameMsgHdr* hdr, const void* arg,
                                             void*) -> uint32_t {
            if (hdr->msgId == FRAME_MSG_CHILD_NOTIFY) {
                const auto* n = static_cast<const FrameNotifyMsg*>(arg);
                if (n->notifyId == GM_SELECT_MISSION_NOTIFY_CHOSEN) {
                    // The copy comes before the optional destroy below, because the record belongs
                    // to the window that is sending it.
                    m_copies[n->param1] =
                        *reinterpret_cast<const GmSelectMissionChoice*>(n->param1);
                    m_notes.push_back({n->frameId, n->notifyId, n->param1, n->param2});
                    if (m_destroyOnChoice)
                        FrameDestroy(n->frameId);
                }
            }
            return ~0u;
        };
    }
    uint32_t m_parent = 0;
    // Read when the hook fires, so a test may set it after CopyChoices but must do so before the
    // click.
    bool m_destroyOnChoice = false;
    // Keyed by the record's address, the only link a note carries. A later record at the same
    // address replaces the earlier copy, so Chosen is read after each choice.
    std::map<uintptr_t, GmSelectMissionChoice> m_copies;
};

// Three options with the values 40, 41 and 42, sharing their text ids. No value equals a position
// from 0 to 2, so an index sent by mistake shows up.
const std::vector<uint32_t> FOES = {40, 838, 839, 41, 838, 839, 42, 838, 839};

TEST_F(GmSelectMissionTest, EmptyListsOpenNothing) {
    EXPECT_EQ(Make({}, FOES), 0u) << "no mission";
    EXPECT_EQ(Make({CONST_MISSIONS}, FOES), 0u) << "only a mission past the table";
    EXPECT_EQ(Make({12}, {}), 0u) << "no foe option";
    // Two words make 2 / 3 = 0 whole options, which must count the same as an empty list.
    EXPECT_EQ(Make({12}, {1, 2}), 0u) << "no whole foe option";
    EXPECT_NE(Make({12}, FOES), 0u);
}

TEST_F(GmSelectMissionTest, RandomEntryAndRandomFoeSendValuesNeverIndices) {
    CopyChoices();
    std::set<uint32_t> foes;
    // The foe list is left untouched so that the window picks. With three equally likely options,
    // twelve rounds would all agree about once in 177147 runs.
    for (int round = 0; round < 12; ++round) {
        const uint32_t window = Make({12}, FOES);
        ASSERT_NE(window, 0u);
        CtlFrameListSetSelection(List(window), GM_SELECT_MISSION_RANDOM);
        Ok(window);
        const std::vector<GmSelectMissionChoice> chosen = Chosen();
        ASSERT_EQ(chosen.size(), 1u);
        EXPECT_EQ(chosen[0].missionId, 12u) << "the one offered mission";
        foes.insert(chosen[0].foe);
        EXPECT_FALSE(FrameIsValid(window)) << "OK closes the window";
    }
    for (uint32_t foe : foes)
        EXPECT_TRUE(foe == 40 || foe == 41 || foe == 42) << foe;
    EXPECT_GT(foes.size(), 1u) << "random over the options";
}

TEST_F(GmSelectMissionTest, AChosenFoeAndMissionGoAsTheyAre) {
    CopyChoices();
    const uint32_t window = Make({12, 30}, FOES);
    const uint32_t drop =
        FrameGetChild(FrameGetChild(window, GM_SELECT_MISSION_FOES), GM_SELECT_FOE_LIST);
    // The drop list goes by position, passed in the pointer argument itself. Position 2 is option
    // 1, whose value is at FOES[1 * 3] = 41.
    FrameSendMsg(drop, CTL_DROPLIST_MSG_SET_SELECTION, reinterpret_cast<const void*>(2), nullptr);
    // Unlike the drop list, the mission list is addressed by mission id: 30 is the entry's code,
    // not its position.
    CtlFrameListSetSelection(List(window), 30);
    Ok(window);
    const std::vector<GmSelectMissionChoice> chosen = Chosen();
    ASSERT_EQ(chosen.size(), 1u);
    EXPECT_EQ(chosen[0].missionId, 30u);
    EXPECT_EQ(chosen[0].foe, 41u) << "drop-list index 2 is option 1";
}

TEST_F(GmSelectMissionTest, ADoubleClickSendsTheChoiceAtOnce) {
    CopyChoices();
    const uint32_t window = Make({12, 30}, FOES);
    const uint32_t entry = CtlFrameListGetItemFrameId(List(window), 12);
    ASSERT_NE(entry, 0u);
    // One mouse-down message sent straight to the entry stands for the double click. OK is never
    // pressed, so the choice can only come from the entry.
    const FrameMouseMsg press = {0, 1, 10, 10, 1, 1, 0};
    IFrameSend(entry, FRAME_MSG_MOUSE_DOWN, &press, nullptr);
    const std::vector<GmSelectMissionChoice> chosen = Chosen();
    ASSERT_EQ(chosen.size(), 1u);
    EXPECT_EQ(chosen[0].missionId, 12u);
    EXPECT_FALSE(FrameIsValid(window));
}

TEST_F(GmSelectMissionTest, OkWithoutASelectionDoesNothing) {
    CopyChoices();
    const uint32_t window = Make({12}, FOES);
    // Clearing explicitly keeps the test independent of any entry the window selects when it
    // opens.
    CtlFrameListClearSelection(List(window));
    Ok(window);
    EXPECT_TRUE(Chosen().empty());
    EXPECT_TRUE(FrameIsValid(window));
}

TEST_F(GmSelectMissionTest, AParentThatClosesTheWindowOnTheChoiceIsNotUndone) {
    CopyChoices();
    // The hook now destroys the window while its own notification is still running, so the window
    // must cope with being gone when the send returns.
    m_destroyOnChoice = true;
    const uint32_t window = Make({12}, FOES);
    CtlFrameListSetSelection(List(window), 12);
    Ok(window);
    EXPECT_EQ(Chosen().size(), 1u);
    EXPECT_FALSE(FrameIsValid(window));
}

} // namespace

} // namespace gmselectmission_test

namespace gmselectmission_test {

namespace {

// Offers as the server might send them: random counts and ids, some past the mission table,
// foe lists cut short. A window opens only with something to choose, and every choice it sends
// names an offered mission and an offered foe value.
TEST_F(GmSelectMissionTest, RandomOffersOpenOnlyWhatCanBeChosen) {
    CopyChoices();
    CRandom random(2024);
    for (int round = 0; round < 60; ++round) {
        // Gives 0 to 4 missions and 0 to 7 foe words. Seven words, for example, are two whole
        // options and one stray word.
        std::vector<uint32_t> missions(random.Next() % 5), foes(random.Next() % 8);
        // About three ids in four fall inside the table; the others are raw draws that may lie far
        // past it.
        for (uint32_t& id : missions)
            id = random.Next() % 4 ? random.Next() % CONST_MISSIONS : random.Next();
        for (uint32_t& word : foes)
            word = random.Next() % 900;
        const std::vector<uint32_t> usable = GmSelectMissionOffered(missions);
        const uint32_t window = Make(missions, foes);
        EXPECT_EQ(window != 0, !usable.empty() && foes.size() >= 3) << "round " << round;
        if (!window)
            continue;
        CtlFrameListSetSelection(List(window),
                                 random.Next() % 2 ? GM_SELECT_MISSION_RANDOM : usable.front());
        Ok(window);
        for (const GmSelectMissionChoice& choice : Chosen()) {
            EXPECT_NE(std::find(usable.begin(), usable.end(), choice.missionId), usable.end());
            bool offered = false;
            // Only the first word of each whole option is a value. With 7 words this looks at 0
            // and 3 and leaves out the stray word at 6.
            for (size_t at = 0; at + 3 <= foes.size(); at += 3)
                offered |= foes[at] == choice.foe;
            EXPECT_TRUE(offered) << choice.foe;
        }
    }
}

} // namespace

} // namespace gmselectmission_test
