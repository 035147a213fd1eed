// The PvP item creation dialog drawn in process as the program draws it, ready to create: the
// boots page open (no weapon worn), its item list and its first upgrade list drawn row under
// row inside the page with the chosen boots and upgrade in view, the chosen row marked, and the
// create button and the equip box drawn in the row below the page.
#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

#include "engine/controls/ctlapi.h"
#include "hv/account/cli/acctcliint.h"
#include "hv/char/cli/charcliint.h"
#include "hv/item/cli/itemcliint.h"
#include "hv/mission/cli/mscliint.h"
#include "hv/ui/game/inventory/invtest.h"
#include "hv/ui/game/pvpitem/pvpitemapi.h"
#include "hv/ui/game/testkit/gmpicturetest.h"
#include "hv/ui/uicapturetest.h"

namespace gmpvppicture_test {
namespace {

using namespace uicapturetest;

// Drives the real dialog with the messages it gets in the game, then judges it by one captured
// picture and the frame rectangles listed with it. The fixture prepares the character, its
// inventory and the unlocks before the dialog opens; the equip record and the unlock news come
// afterwards as broadcasts. The lists are then told their choices, and positions, pixels and
// enabled state are checked. A second capture, after another item is selected, is compared with
// the first.
constexpr uint32_t PLAYER = 3;
constexpr uint32_t CHARACTER = 30;
constexpr uint32_t BOOTS_PAGE = 3;
constexpr uint32_t FITTING_BOOTS = 279; // boots any profession may take
constexpr uint32_t BOOTS_UPGRADE = 6;   // the first kind, for any boots

// Answers message 70 with the test's character and leaves the rest to the default handling. A
// caller may pass no out pointer and still gets the result 1.
uint32_t Roster(const FrameMsgHdr* hdr, const void* arg, void* out) {
    if (hdr->msgId == 70) {
        if (out)
            *static_cast<uint32_t*>(out) = CHARACTER;
        return 1;
    }
    return FrameDefProc(hdr, arg, out);
}

// Only the test's character maps to an inventory owner; another agent gets 0. The table has static
// lifetime, so the address given to PvpServicesInstall stays good until TearDown installs null.
const PvpServices SERVICES = {
    Roster, [](uint32_t agent) -> uint32_t { return agent == CHARACTER ? invtest::OWNER : 0; },
    [](uint32_t, uint32_t) { return PVP_TEXT_NONE; }};

class GmPvpPicture : public gmpicturetest::GmPictureTest {
public:
    // The child codes from the test's root down to the frame: its path in the display list.
    static std::vector<uint32_t> PathOf(uint32_t frame) {
        // Climbs from the frame to the root and puts each code in front, so a frame of code 5
        // inside a dialog of code 2 gives {2, 5}. The root itself gives the empty path, which the
        // test uses to find the screen's rectangle.
        std::vector<uint32_t> path;
        for (; frame && frame != Root(); frame = FrameGetParent(frame))
            path.insert(path.begin(), FrameGetChildCode(frame));
        return path;
    }
    static const ListedFrame* Listed(const std::vector<ListedFrame>& frames, uint32_t frame) {
        return FindListed(frames, PathOf(frame));
    }

protected:
    void TearDown() override {
        // The dialog goes first, while the services and the world it was opened on still exist;
        // the base class ends last. The check covers a dialog that never opened or is already
        // gone.
        Next([this] {
            if (m_dialog && FrameIsValid(m_dialog))
                FrameDestroy(m_dialog);
            PvpServicesInstall(nullptr);
            m_world.reset();
        });
        GmPictureTest::TearDown();
    }
    // The controlled character may build PvP equipment and its account owns the upgrade.
    static void Character() {
        MissionCliContext& mission = *MissionCliGetContext();
        mission.playerId = PLAYER;
        mission.contentMasks[1] = 0x7FFFFFFF;
        CharCliContext& chars = CharCliCtx();
        // Index 3 needs four entries; a table that is already longer keeps its size and its other
        // players.
        if (chars.players.size() <= PLAYER)
            chars.players.resize(PLAYER + 1);
        chars.players[PLAYER].agent = CHARACTER;
        chars.players[PLAYER].appearance.words[4] |= 0x800;
        chars.controlledPlayerId = PLAYER;
        CharCliAttribStateAdd(CHARACTER, 0, 0);
        CharCliProfessionSet(CHARACTER, 10, 0, 0);
        AccountCliBitSet(&AccountCliGetContext()->pvp.owned, BOOTS_UPGRADE, true);
    }
    uint32_t Page() const {
        return CtlPageGetPageFrame(FrameGetChild(m_dialog, PVP_DLG_PAGES), int32_t(BOOTS_PAGE));
    }
    std::unique_ptr<invtest::World> m_world;
    uint32_t m_dialog = 0;
};

// The entries of a list seen within its view, top to bottom, each cut to the view.
std::vector<ListedFrame> SeenEntries(const std::vector<ListedFrame>& frames,
                                     const ListedFrame& view, uint32_t listPage) {
    // Entries are siblings under the list's page, walked until the relation returns 0. With a view
    // from 100 to 200, a row from 90 to 110 is kept as 100 to 110, while one from 80 to 100.4 is
    // dropped because it shows less than half a unit. Cutting matters for the pixel checks:
    // without it they would read what is drawn outside the view.
    std::vector<ListedFrame> seen;
    for (uint32_t entry = FrameGetRelation(listPage, 1, 0); entry;
         entry = FrameGetRelation(listPage, 5, entry)) {
        const ListedFrame* f = GmPvpPicture::Listed(frames, entry);
        if (f && f->y2 > view.y1 + 0.5f && f->y1 < view.y2 - 0.5f)
            seen.push_back({f->depth, f->code, f->x1, std::max(f->y1, view.y1), f->x2,
                            std::min(f->y2, view.y2), f->parent});
    }
    std::sort(seen.begin(), seen.end(), [](const ListedFrame& a, const ListedFrame& b) {
        return a.y2 > b.y2; // frame y grows upward: the top first
    });
    return seen;
}

TEST_F(GmPvpPicture, TheBootsPageListsItsItemsAndUpgradesRowUnderRow) {
    // This must come before OpenDialog, so that the dialog finds its services and its character
    // when it is created.
    Next([this] {
        m_world = std::make_unique<invtest::World>();
        PvpServicesInstall(&SERVICES);
        Character();
    });
    m_dialog = OpenDialog(u"PvpItemCreate");
    ASSERT_TRUE(m_dialog) << "the dialog did not open";
    Next([this] {
        // The flag and the spec are stored before the matching broadcast, so a handler that reads
        // them on the message finds them in place.
        AccountCliGetContext()->flags |= ACCOUNT_FLAG_PVP_RECEIVED;
        FrameBroadcastMsg(UI_MSG_PVP_UNLOCKS_READY, nullptr, nullptr);
        ItemCliInventory* inventory = ItemCliFindInventory(invtest::OWNER);
        inventory->spec = std::make_unique<ItemCliEquipSpec>();
        inventory->specReady = true;
        const uint32_t record[1] = {invtest::OWNER};
        FrameBroadcastMsg(ITEM_EVENT_EQUIP_SPEC, record, nullptr);
    });
    Next([this] {
        // The selected id travels in the pointer argument itself: 279 is the value, not an address
        // to read from.
        FrameSendMsg(FrameGetChild(Page(), PVP_PAGE_ITEMS), PVP_LIST_MSG_SELECT,
                     reinterpret_cast<const void*>(uintptr_t(FITTING_BOOTS)), nullptr);
        FrameSendMsg(FrameGetChild(Page(), PVP_PAGE_UPGRADES_A), PVP_LIST_MSG_SELECT,
                     reinterpret_cast<const void*>(uintptr_t(BOOTS_UPGRADE)), nullptr);
    });
    for (int i = 0; i < 30; ++i) // the entries' texts decode, the lists scroll to their choice
        Next([] {});
    GdiBitmap bitmap;
    std::vector<ListedFrame> frames;
    ASSERT_TRUE(Capture(&bitmap, &frames)) << "no frame was drawn";
    // Both start at values that fail the checks below, so a read that did not happen cannot pass.
    uint32_t current = ~0u, enabled = 0;
    Next([&] {
        current = uint32_t(CtlPageGetCurrent(FrameGetChild(m_dialog, PVP_DLG_PAGES)));
        enabled = FrameIsEnabled(FrameGetChild(m_dialog, PVP_DLG_CREATE));
    });
    EXPECT_EQ(current, BOOTS_PAGE) << "no weapon worn: the boots page";
    EXPECT_TRUE(enabled) << "the record and the unlocks came: creation is possible";
    const ListedFrame* screen = FindListed(frames, {});
    const ListedFrame* window = Listed(frames, m_dialog);
    const ListedFrame* page = Listed(frames, Page());
    ASSERT_TRUE(screen && window && page) << "the boots page is not shown";
    // Half a unit of slack absorbs rounding: with the window's left edge at 100, a page starting
    // at 99.6 passes and one at 99.4 fails.
    EXPECT_TRUE(page->x1 >= window->x1 - 0.5f && page->x2 <= window->x2 + 0.5f &&
                page->y1 >= window->y1 - 0.5f && page->y2 <= window->y2 + 0.5f)
        << "the page lies inside the window";

    struct ListCase {
        const char* what;
        uint32_t code;
        uint32_t chosen;
    } lists[] = {{"item list", PVP_PAGE_ITEMS, FITTING_BOOTS},
                 {"upgrade list", PVP_PAGE_UPGRADES_A, BOOTS_UPGRADE}};
    std::vector<const ListedFrame*> listRects;
    // Copies of the item rows, kept because each pass's own vector ends with the pass and the last
    // check needs them.
    std::vector<ListedFrame> itemRows;
    for (const ListCase& c : lists) {
        SCOPED_TRACE(c.what);
        uint32_t list = 0, listPage = 0;
        Next([&] {
            list = FrameGetChild(Page(), c.code);
            listPage = CtlViewGetPage(FrameGetChild(list, PVP_LIST_VIEW));
        });
        const ListedFrame* shown = Listed(frames, list);
        const ListedFrame* view = Listed(frames, FrameGetChild(list, PVP_LIST_VIEW));
        ASSERT_TRUE(shown && view) << "not shown";
        listRects.push_back(shown);
        EXPECT_TRUE(shown->x1 >= page->x1 - 0.5f && shown->x2 <= page->x2 + 0.5f &&
                    shown->y1 >= page->y1 - 0.5f && shown->y2 <= page->y2 + 0.5f)
            << "the list lies inside the page";
        std::vector<ListedFrame> seen;
        Next([&] { seen = SeenEntries(frames, *view, listPage); });
        // Two rows are the least that lets neighbours be compared and, for the items, leaves
        // another row to select later.
        ASSERT_GE(seen.size(), 2u) << "rows seen in the view";
        const ListedFrame* chosen = nullptr;
        for (size_t i = 0; i < seen.size(); ++i) {
            const ListedFrame& row = seen[i];
            // The row's own commonest colour is taken as its background, so a row filled with a
            // single colour counts as empty.
            const PixelRect drawn = ToPixels(row, *screen, bitmap);
            EXPECT_TRUE(InkIn(bitmap, drawn, CommonColor(bitmap, drawn)))
                << "row " << row.code << " shows nothing";
            if (i) {
                // Rows are sorted top first and y grows upward: if the row above spans 300 to 320,
                // this one's top may be at most 300.5.
                EXPECT_LE(row.y2, seen[i - 1].y1 + 0.5f)
                    << "row " << row.code << " over the one above";
            }
            // An entry's child code is the id it stands for, so the chosen row is found without
            // reading its text.
            if (row.code == c.chosen)
                chosen = &row;
        }
        ASSERT_TRUE(chosen) << "the chosen entry " << c.chosen << " is not scrolled into view";
        if (c.code == PVP_PAGE_ITEMS)
            itemRows = seen;
    }
    // Two rectangles are apart when one ends before the other begins on at least one axis.
    // Touching edges count as apart, and so does an overlap of up to half a unit.
    const auto apart = [](const ListedFrame& a, const ListedFrame& b) {
        return a.x2 <= b.x1 + 0.5f || b.x2 <= a.x1 + 0.5f || a.y2 <= b.y1 + 0.5f ||
               b.y2 <= a.y1 + 0.5f;
    };
    ASSERT_EQ(listRects.size(), 2u);
    EXPECT_TRUE(apart(*listRects[0], *listRects[1])) << "the item and upgrade lists overlap";

    // The create button and the equip box: drawn inside the window, below the page.
    for (const auto& [code, what] :
         {std::pair{PVP_DLG_CREATE, "create button"}, {PVP_DLG_EQUIP, "equip box"}}) {
        const ListedFrame* part = Listed(frames, FrameGetChild(m_dialog, code));
        if (!part) {
            // Records the failure and goes on, so the other part is still checked; an ASSERT would
            // end the test here.
            ADD_FAILURE() << "the " << what << " is not shown";
            continue;
        }
        const PixelRect drawn = ToPixels(*part, *screen, bitmap);
        EXPECT_TRUE(InkIn(bitmap, drawn, CommonColor(bitmap, drawn)))
            << "the " << what << " draws nothing";
        EXPECT_TRUE(part->x1 >= window->x1 - 0.5f && part->x2 <= window->x2 + 0.5f &&
                    part->y1 >= window->y1 - 0.5f && part->y2 <= window->y2 + 0.5f)
            << "the " << what << " leaves the window";
        EXPECT_TRUE(apart(*part, *page)) << "the " << what << " lies over the page";
    }

    // The chosen row is marked: choosing another row redraws both.
    const ListedFrame* chosen = nullptr;
    const ListedFrame* other = nullptr;
    // Each row that is not the chosen one overwrites the last, so the lowest such row in view
    // becomes the other.
    for (const ListedFrame& row : itemRows)
        (row.code == FITTING_BOOTS ? chosen : other) = &row;
    ASSERT_TRUE(chosen && other);
    Next([&] {
        FrameSendMsg(FrameGetChild(Page(), PVP_PAGE_ITEMS), PVP_LIST_MSG_SELECT,
                     reinterpret_cast<const void*>(uintptr_t(other->code)), nullptr);
    });
    GdiBitmap after;
    std::vector<ListedFrame> framesAfter;
    ASSERT_TRUE(Capture(&after, &framesAfter));
    for (const ListedFrame* row : {chosen, other}) {
        // The rectangle from the first capture is used on both pictures, so the same spot is
        // compared before and after.
        const PixelRect r = ToPixels(*row, *screen, bitmap);
        unsigned changed = 0;
        for (int y = r.y0; y < r.y1; ++y)
            for (int x = r.x0; x < r.x1; ++x)
                changed += ColorOf(GdiGetPixel(bitmap, x, y)) != ColorOf(GdiGetPixel(after, x, y));
        // Each differing pixel adds one, so at least 31 must change in each row: one loses the
        // mark and the other gains it.
        EXPECT_GT(changed, 30u) << "row " << row->code << " looks the same chosen or not";
    }
    GdiBitmapFree(&after);
    GdiBitmapFree(&bitmap);
}

} // namespace
} // namespace gmpvppicture_test
