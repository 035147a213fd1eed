// The party window of an outpost drawn in process as the program draws it: the game view's
// party window where its form puts it, the formation panel's roster with one row per member,
// and the panel's buttons drawn or gone as the party's state says (the leader's enter button
// and invite box, the join panel while an invitation waits).
#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include "engine/controls/ctlapi.h"
#include "hv/char/cli/charcliapi.h"
#include "hv/const/constmission.h"
#include "hv/mission/cli/mscliint.h"
#include "hv/party/cli/pycliint.h"
#include "hv/ui/game/party/ptapi.h"
#include "hv/ui/game/startmenu/gmstartmenu.h"
#include "hv/ui/game/testkit/gmpartytest.h"
#include "hv/ui/game/testkit/gmpicturetest.h"
#include "hv/ui/game/view/gmviewint.h"
#include "hv/ui/game/view/gmviewroute.h"
#include "hv/ui/uicapturetest.h"

namespace gmpartypicture_test {
namespace {

using namespace uicapturetest;

// Outpost feeds these ids into the party state and Find looks the rows up by the same ids, so a
// changed value has to reach both.
constexpr uint32_t PLAYER = 3, AGENT = 141, HERO_A = 30, HERO_B = 31, HENCHMAN = 50;
constexpr uint32_t OWN = 5, OTHER = 7, OTHER_PLAYER = 17;
// The formation panel's children and the invite panel's.
constexpr uint32_t ENTER = 0, LEAVE = 2, SEARCH = 4, INVITE = 8, JOIN = 9;
// These codes count within the invite panel, itself child INVITE of the formation panel, so
// InvitePart needs two lookups to reach them.
constexpr uint32_t INVITE_VIEW = 0, INVITE_BUTTON = 1, INVITE_EDIT = 2;
// A bit position, not a mask: Outpost shifts 1 by it, giving 0x4000.
constexpr uint32_t START_ITEM_SEARCH = 14;

class GmPartyPicture : public gmpicturetest::GmPictureTest {
public:
    // Child codes from the root down to the frame, the key FindListed takes. The root itself gives
    // an empty path, and so does frame 0, so callers rule out a zero frame before they ask.
    static std::vector<uint32_t> PathOf(uint32_t frame) {
        std::vector<uint32_t> path;
        // The walk goes from child to parent, so each code is put in front to end up in root-first
        // order.
        for (; frame && frame != Root(); frame = FrameGetParent(frame))
            path.insert(path.begin(), FrameGetChildCode(frame));
        return path;
    }

protected:
    // The window goes first, while the party state and services it was opened on are still in
    // place; the base class is torn down last because Next is still needed here.
    void TearDown() override {
        Next([] {
            // Outpost can stop before it opens the window, so there may be nothing to destroy.
            if (const uint32_t window = FrameGetChild(Root(), GM_CONTROL_PARTY_MAIN))
                FrameDestroy(window);
            PartyCliReset();
            PtServicesInstall(nullptr);
            GmStartMenuForceAvailableForTest(false, 0);
            MissionCliContext& mission = *MissionCliGetContext();
            mission.map = 0;
            mission.missionId = MISSIONS;
        });
        GmPictureTest::TearDown();
    }
    // A forming outpost; the own party led by the player with two heroes and a henchman, and
    // another party's invitation received.
    void Outpost() {
        // Takes a mission of type 0 with all four flag bits clear (together 0x1180100); a single
        // one, such as 0x100, rules a mission out. A result of MISSIONS or more means none
        // matched.
        const uint32_t mission = gmtestkit::MissionWhere([](const uint32_t* w) {
            return w[CONST_MISSION_WORD_TYPE] == 0 &&
                   !(w[CONST_MISSION_WORD_FLAGS] & (0x80000 | 0x1000000 | 0x100000 | 0x100));
        });
        // A fatal assertion leaves only this helper, so the test wraps the call in
        // ASSERT_NO_FATAL_FAILURE to stop as well.
        ASSERT_LT(mission, MISSIONS) << "the demo tables have a forming outpost";
        Next([mission] {
            PtServicesInstall(&pttest::Services());
            GmStartMenuForceAvailableForTest(true, 1u << START_ITEM_SEARCH);
            PartyCliReset();
            MissionCliContext& context = *MissionCliGetContext();
            context.map = MISSION_MAP_OUTPOST;
            context.missionId = mission;
            context.playerId = PLAYER;
            // Both players are made known before a party names them.
            CharCliPlayerAdd(PLAYER, AGENT, {}, u"Own");
            CharCliPlayerAdd(OTHER_PLAYER, AGENT + 1, {}, u"Other");
            PartyCliOnBuildBegin(OWN);
            PartyCliOnPlayerAdd(OWN, PLAYER, PARTY_PLAYER_FLAG0);
            PartyCliOnHeroAdd(OWN, PLAYER, HERO_A, 1, 0);
            PartyCliOnHeroAdd(OWN, PLAYER, HERO_B, 2, 0);
            PartyCliOnHenchmanAdd(OWN, HENCHMAN, u"Aidan", 1, 2);
            PartyCliOnBuildEnd(OWN);
            PartyCliOnOwnParty(OWN, 1);
            // The inviting party is built completely before the invitation refers to it.
            PartyCliOnBuildBegin(OTHER);
            PartyCliOnPlayerAdd(OTHER, OTHER_PLAYER, PARTY_PLAYER_FLAG0);
            PartyCliOnBuildEnd(OTHER);
            PartyCliOnInviteLink(OTHER, false);
            const uint32_t party = OTHER;
            FrameBroadcastMsg(UI_MSG_PARTY_INVITE_RECEIVED, &party, nullptr);
            // Opened last, when both parties and the invitation are already in place.
            GmViewShowPartyWindow(Root(), true);
        });
    }
    static uint32_t Window() { return FrameGetChild(Root(), GM_CONTROL_PARTY_MAIN); }
    static uint32_t Formation() { return FrameGetChild(Window(), PT_FRAME_FORMATION); }
    static uint32_t InvitePart(uint32_t code) {
        return FrameGetChild(FrameGetChild(Formation(), INVITE), code);
    }
    // The frames a test looks at, found on the test's thread.
    struct Parts {
        // Zero stands for a frame that was not found; the test checks for it before using a frame.
        uint32_t window, enter, leave, search, join, inviteButton, inviteEdit;
        std::vector<uint32_t> rows; // the player, both heroes, the henchman
    };
    // All lookups share one Next call, so the frames belong to the same moment. The lambda fills a
    // local by reference, which relies on Next returning only after it has run.
    Parts Find() {
        Parts p = {};
        Next([&p] {
            p.window = Window();
            p.enter = FrameGetChild(Formation(), ENTER);
            p.leave = FrameGetChild(Formation(), LEAVE);
            p.search = FrameGetChild(Formation(), SEARCH);
            p.join = FrameGetChild(Formation(), JOIN);
            p.inviteButton = InvitePart(INVITE_BUTTON);
            p.inviteEdit = InvitePart(INVITE_EDIT);
            // The roster is the page inside the scrolling view, not a direct child of the invite
            // panel.
            const uint32_t roster = CtlViewGetPage(InvitePart(INVITE_VIEW));
            const uint32_t player =
                CtlFrameListGetItemFrameId(FrameGetChild(roster, PT_ROSTER_LIST_PLAYERS), PLAYER);
            // Hero rows are children of the player's row, coded as hero id plus an offset. The
            // test relies on this order: 0 is the player, 1 and 2 the heroes, 3 the henchman.
            p.rows = {player, FrameGetChild(player, HERO_A + PT_PLAYER_HERO_CODE_FIRST),
                      FrameGetChild(player, HERO_B + PT_PLAYER_HERO_CODE_FIRST),
                      CtlFrameListGetItemFrameId(FrameGetChild(roster, PT_ROSTER_LIST_HENCHMEN),
                                                 HENCHMAN)};
        });
        return p;
    }
};

bool Inside(const ListedFrame& in, const ListedFrame& f) {
    return f.x1 >= in.x1 - 0.5f && f.x2 <= in.x2 + 0.5f && f.y1 >= in.y1 - 0.5f &&
           f.y2 <= in.y2 + 0.5f;
}

// A gap along one axis is enough, and an overlap of up to half a unit still counts as apart, so
// touching edges pass.
bool Apart(const ListedFrame& a, const ListedFrame& b) {
    return a.x2 <= b.x1 + 0.5f || b.x2 <= a.x1 + 0.5f || a.y2 <= b.y1 + 0.5f || b.y2 <= a.y1 + 0.5f;
}

TEST_F(GmPartyPicture, TheOutpostPanelShowsTheLeadersButtonsOnlyWhileHeLeads) {
    ASSERT_NO_FATAL_FAILURE(Outpost());
    GdiBitmap leading;
    std::vector<ListedFrame> frames;
    ASSERT_TRUE(Capture(&leading, &frames)) << "no frame was drawn";
    const Parts p = Find();
    ASSERT_TRUE(p.window) << "the party window did not open";
    const ListedFrame* listedScreen = FindListed(frames, {});
    const ListedFrame* window = FindListed(frames, PathOf(p.window));
    ASSERT_TRUE(listedScreen && window) << "the party window is not shown";
    // Copied, because the second capture refills the list this pointer leads into, and the
    // screen's rectangle is needed after that.
    const ListedFrame screen = *listedScreen;
    EXPECT_TRUE(Inside(screen, *window)) << "the window leaves the screen";

    // One row per member, each drawn: the player's row holds its heroes' rows one under the
    // other, and the henchman's row lies below it.
    std::vector<ListedFrame> rows;
    for (size_t i = 0; i < p.rows.size(); ++i) {
        SCOPED_TRACE(i);
        const ListedFrame* row = p.rows[i] ? FindListed(frames, PathOf(p.rows[i])) : nullptr;
        ASSERT_TRUE(row) << "the member has no row";
        EXPECT_TRUE(Inside(*window, *row)) << "the row leaves the window";
        const PixelRect drawn = ToPixels(*row, screen, leading);
        EXPECT_TRUE(InkIn(leading, drawn, CommonColor(leading, drawn))) << "the row is blank";
        rows.push_back(*row);
    }
    EXPECT_TRUE(Inside(rows[0], rows[1]) && Inside(rows[0], rows[2]))
        << "the heroes' rows are not the player's";
    // y grows upwards, so the lower row's top (y2) may not pass the upper row's bottom (y1).
    EXPECT_LE(rows[2].y2, rows[1].y1 + 0.5f) << "the second hero lies over the first";
    EXPECT_LE(rows[3].y2, rows[0].y1 + 0.5f) << "the henchman lies over the player";

    // The leader's panel: enter, leave, search, the invite box and the join panel, each drawn
    // inside the window and none over another.
    const std::vector<std::pair<const char*, uint32_t>> buttons = {
        {"enter", p.enter},     {"leave", p.leave},         {"search", p.search},
        {"join panel", p.join}, {"invite", p.inviteButton}, {"name box", p.inviteEdit}};
    std::vector<ListedFrame> shown;
    for (const auto& [what, frame] : buttons) {
        SCOPED_TRACE(what);
        const ListedFrame* f = frame ? FindListed(frames, PathOf(frame)) : nullptr;
        // Being fatal, this also keeps shown in step with buttons, so index i names the right
        // button in the overlap message.
        ASSERT_TRUE(f) << "not shown to the leader";
        EXPECT_TRUE(Inside(*window, *f)) << "leaves the window";
        const PixelRect drawn = ToPixels(*f, screen, leading);
        EXPECT_TRUE(InkIn(leading, drawn, CommonColor(leading, drawn))) << "draws nothing";
        for (size_t i = 0; i < shown.size(); ++i)
            EXPECT_TRUE(Apart(shown[i], *f)) << "lies over " << buttons[i].first;
        shown.push_back(*f);
    }
    const ListedFrame enterBefore = shown[0];

    // Another player leads (457): the enter button and the invite box go, the rest stays.
    Next([] { PartyCliOnLeader(0); });
    GdiBitmap following;
    ASSERT_TRUE(Capture(&following, &frames));
    for (const auto& [what, frame] : buttons) {
        SCOPED_TRACE(what);
        const bool leaderOnly =
            frame == p.enter || frame == p.inviteButton || frame == p.inviteEdit;
        // Checks both directions: leader-only frames must be gone from the list, and leave, search
        // and the join panel must still be in it.
        EXPECT_EQ(FindListed(frames, PathOf(frame)) != nullptr, !leaderOnly)
            << (leaderOnly ? "still shown to a follower" : "gone for a follower");
    }
    // The list alone does not prove the pixels went, so the button's old rectangle is compared
    // between the two pictures.
    const PixelRect was = ToPixels(enterBefore, screen, leading);
    unsigned changed = 0;
    for (int y = was.y0; y < was.y1; ++y)
        for (int x = was.x0; x < was.x1; ++x)
            changed += ColorOf(GdiGetPixel(leading, x, y)) != ColorOf(GdiGetPixel(following, x, y));
    // More than a quarter must differ: for an 80 by 20 button, 1600 pixels, at least 401.
    EXPECT_GT(changed, unsigned((was.x1 - was.x0) * (was.y1 - was.y0)) / 4)
        << "the enter button is still drawn where it was";
    GdiBitmapFree(&following);
    GdiBitmapFree(&leading);
}

} // namespace
} // namespace gmpartypicture_test
