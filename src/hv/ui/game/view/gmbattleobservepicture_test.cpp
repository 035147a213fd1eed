// The battle guide and the observer's game list drawn in process as the program draws them:
// the guide's cards one under another in their sort order, and the game list's categories with
// their games and the selected game's card naming both teams.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "engine/controls/ctlapi.h"
#include "hv/const/constmission.h"
#include "hv/mission/cli/mscliint.h"
#include "hv/mission/cli/mscliproto.h"
#include "hv/mission/cli/msclisession.h"
#include "hv/party/cli/pycliapi.h"
#include "hv/party/cli/pycliint.h"
#include "hv/ui/game/observe/obapi.h"
#include "hv/ui/game/party/ptapi.h"
#include "hv/ui/game/testkit/gmpartytest.h"
#include "hv/ui/game/testkit/gmpicturetest.h"
#include "hv/ui/game/testkit/gmtestkit.h"
#include "hv/ui/uicapturetest.h"

namespace gmbattleobservepicture_test {
namespace {

using namespace uicapturetest;

class GmBattleObservePicture : public gmpicturetest::GmPictureTest {
protected:
    void TearDown() override {
        Next([this] {
            if (m_window && FrameIsValid(m_window))
                FrameDestroy(m_window);
            PartyCliReset();
            MissionCliResetForTest();
            s_game.reset();
        });
        GmPictureTest::TearDown();
    }
    static std::vector<uint32_t> PathOf(uint32_t frame) {
        std::vector<uint32_t> path;
        for (; frame && frame != Root(); frame = FrameGetParent(frame))
            path.insert(path.begin(), FrameGetChildCode(frame));
        return path;
    }
    // The listed frame of a frame (null when not drawn), found on the test's thread.
    const ListedFrame* Listed(const std::vector<ListedFrame>& frames, uint32_t frame) {
        std::vector<uint32_t> path;
        Next([&] { path = PathOf(frame); });
        return frame ? FindListed(frames, path) : nullptr;
    }

    static std::unique_ptr<pttest::GameLink> s_game;
    uint32_t m_window = 0;
};
std::unique_ptr<pttest::GameLink> GmBattleObservePicture::s_game;

bool Inside(const ListedFrame& in, const ListedFrame& f) {
    return f.x1 >= in.x1 - 0.5f && f.x2 <= in.x2 + 0.5f && f.y1 >= in.y1 - 0.5f &&
           f.y2 <= in.y2 + 0.5f;
}

// A battle outpost with three battles given out of their order: one card per battle, top to
// bottom by the kinds' sort (0, 3, 5), each drawn inside the window's list, none over another,
// and the leave and action buttons drawn below the list.
TEST_F(GmBattleObservePicture, TheBattleGuideDrawsOneCardPerBattleInTheirOrder) {
    const uint32_t outpost =
        gmtestkit::MissionWhere([](const uint32_t* w) { return w[CONST_MISSION_WORD_TYPE] == 4; });
    ASSERT_LT(outpost, MISSIONS) << "the demo tables have a battle outpost";
    static const struct {
        uint32_t index, kind;
        const char16_t* name;
    } battles[] = {{1, 5, u"Keep"}, {2, 0, u"Arena"}, {3, 3, u"Bay"}};
    Next([outpost] {
        PartyCliReset();
        MissionCliContext& context = *MissionCliGetContext();
        context.map = MISSION_MAP_OUTPOST;
        context.missionId = outpost;
        PartyCliCtx().stateFlags |= PARTY_STATE_BATTLE_MODE;
        PtBattleKind() = 0;
        for (const auto& b : battles) {
            PartyCliBattle battle = {};
            battle.index = b.index;
            battle.kind = b.kind;
            std::u16string(b.name).copy(battle.name, PARTY_BATTLE_NAME_CHARS - 1);
            battle.value = 12;
            ASSERT_TRUE(PartyCliOnBattleStore(battle));
        }
    });
    m_window = OpenDialog(u"PartyBattle");
    ASSERT_TRUE(m_window) << "the battle guide did not open";
    GdiBitmap bitmap;
    std::vector<ListedFrame> frames;
    ASSERT_TRUE(Capture(&bitmap, &frames)) << "no frame was drawn";
    const ListedFrame* screen = FindListed(frames, {});
    ASSERT_TRUE(screen);
    uint32_t list = 0, leave = 0, action = 0;
    std::vector<uint32_t> cards; // by battle index 2, 3, 1
    Next([&] {
        list = FrameGetChild(m_window, PT_BATTLE_LIST);
        leave = FrameGetChild(m_window, PT_BATTLE_LEAVE);
        action = FrameGetChild(m_window, PT_BATTLE_ACTION);
        const uint32_t page = CtlViewGetPage(list);
        for (uint32_t index : {2u, 3u, 1u})
            cards.push_back(CtlFrameListGetItemFrameId(page, index));
    });
    const ListedFrame* window = Listed(frames, m_window);
    const ListedFrame* listed = Listed(frames, list);
    ASSERT_TRUE(window && listed) << "the guide or its list is not shown";
    const ListedFrame* before = nullptr;
    for (size_t i = 0; i < cards.size(); ++i) {
        SCOPED_TRACE(i);
        const ListedFrame* card = Listed(frames, cards[i]);
        ASSERT_TRUE(card) << "the battle has no card";
        EXPECT_TRUE(Inside(*listed, *card)) << "the card leaves the list";
        const PixelRect drawn = ToPixels(*card, *screen, bitmap);
        EXPECT_TRUE(InkIn(bitmap, drawn, CommonColor(bitmap, drawn))) << "the card is blank";
        if (before) {
            EXPECT_LE(card->y2, before->y1 + 0.5f) << "the card is not below the one before";
        }
        before = card;
    }
    for (uint32_t button : {leave, action}) {
        const ListedFrame* b = Listed(frames, button);
        ASSERT_TRUE(b) << "button " << FrameGetChildCode(button) << " is not shown";
        EXPECT_TRUE(Inside(*window, *b));
        EXPECT_LE(b->y2, listed->y1 + 0.5f) << "a button lies over the list";
        const PixelRect drawn = ToPixels(*b, *screen, bitmap);
        EXPECT_TRUE(InkIn(bitmap, drawn, CommonColor(bitmap, drawn))) << "a button is blank";
    }
    GdiBitmapFree(&bitmap);
}

// Three observable games of two categories: the observer's list shows one header per category,
// drawn, with its games' rows below it inside the window, each row inked and none over another,
// and the selected game's card holds both teams' names, inked, inside the window.
TEST_F(GmBattleObservePicture, TheObserverListShowsEachCategorysGamesAndTheSelectedGamesTeams) {
    static const struct {
        uint32_t key, category, event;
    } games[] = {{21, 0, 5}, {22, 0, 6}, {31, 1, 0}};
    Next([] {
        MissionCliResetForTest();
        s_game = std::make_unique<pttest::GameLink>(true);
    });
    m_window = OpenDialog(u"ObserveSelect");
    ASSERT_TRUE(m_window) << "the observer's list did not open";
    // The table as messages 412 and 413 bring it, with the window open.
    Next([] {
        for (const auto& g : games) {
            std::vector<uintptr_t> slots = {
                MISSION_SRV_OBSERVE_GAME, g.key, 1, 5, g.category, g.event, 0, 2};
            const uintptr_t teams[2][10] = {{2, 3, 1, 2, 3, 4, 5, 6, 7, uintptr_t(u"Wolves")},
                                            {0, 9, 1, 2, 3, 4, 5, 6, 7, uintptr_t(u"Ravens")}};
            for (const auto& team : teams)
                slots.insert(slots.end(), std::begin(team), std::end(team));
            ASSERT_TRUE(s_game->Inject(slots.data(), unsigned(slots.size())));
        }
        ASSERT_TRUE(s_game->Inject({MISSION_SRV_OBSERVE_END}));
    });
    GdiBitmap bitmap;
    std::vector<ListedFrame> frames;
    ASSERT_TRUE(Capture(&bitmap, &frames)) << "no frame was drawn";
    const ListedFrame* screen = FindListed(frames, {});
    ASSERT_TRUE(screen);
    struct Found {
        uint32_t header[2] = {}, entries[3] = {}, team1 = 0, team2 = 0;
    } f;
    Next([&] {
        const uint32_t list = FrameGetChild(m_window, OB_SELECT_LIST);
        const uint32_t categories = CtlViewGetPage(FrameGetChild(list, OB_LIST_VIEW));
        for (uint32_t c = 0; c < 2 && categories; ++c) {
            const uint32_t category =
                CtlFrameListGetItemFrameId(categories, ObGameCategoryCode(c, games[2 * c].event));
            f.header[c] = FrameGetChild(category, OB_CATEGORY_HEADER);
            const uint32_t entries = FrameGetChild(category, OB_CATEGORY_ENTRIES);
            for (size_t g = 0; g < 3 && entries; ++g)
                if (games[g].category == c)
                    f.entries[g] = CtlFrameListGetItemFrameId(entries, games[g].key);
        }
        const uint32_t card = FrameGetChild(list, OB_LIST_CARD);
        f.team1 = FrameGetChild(card, OB_CARD_TEAM1);
        f.team2 = FrameGetChild(card, OB_CARD_TEAM2);
    });
    const ListedFrame* window = Listed(frames, m_window);
    ASSERT_TRUE(window) << "the observer's list is not shown";
    const auto shown = [&](const char* what, uint32_t frame, bool ink) -> const ListedFrame* {
        const ListedFrame* l = Listed(frames, frame);
        if (!l) {
            ADD_FAILURE() << what << " is not shown";
            return nullptr;
        }
        EXPECT_TRUE(Inside(*window, *l)) << what << " leaves the window";
        const PixelRect r = ToPixels(*l, *screen, bitmap);
        if (ink) {
            EXPECT_TRUE(InkIn(bitmap, r, CommonColor(bitmap, r))) << what << " is blank";
        }
        return l;
    };
    const ListedFrame* rows[3] = {};
    for (size_t g = 0; g < 3; ++g) {
        SCOPED_TRACE(g);
        const ListedFrame* header =
            shown("the category's header", f.header[games[g].category], true);
        rows[g] = shown("the game's row", f.entries[g], true);
        if (header && rows[g]) {
            EXPECT_LE(rows[g]->y2, header->y1 + 0.5f) << "the game's row is not below its header";
        }
    }
    // The two games of category 0 stand one over the other, not in the same place.
    if (rows[0] && rows[1]) {
        EXPECT_TRUE(rows[0]->y2 <= rows[1]->y1 + 0.5f || rows[1]->y2 <= rows[0]->y1 + 0.5f)
            << "the rows of one category overlap";
    }
    shown("the first team's name", f.team1, true);
    shown("the second team's name", f.team2, true);
    GdiBitmapFree(&bitmap);
}

} // namespace
} // namespace gmbattleobservepicture_test
