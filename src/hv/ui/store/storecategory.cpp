/*
 * Runs the store's category page: an item list that slides in from the left and two details panels
 * that take turns showing an entry. A category change goes to Choose, which looks up a featured
 * entry and hands it to Show; Show swaps the panels, loads the details and broadcasts the entry to
 * the rest of the store. These methods set spring targets, and OnRender steps the springs and
 * places the children. When a panel reports an added item, Fly starts a popup from that panel
 * towards the cart.
 */
#include "hv/ui/store/storecategory.h"

#include <algorithm>

#include "base/rtl/rtlmath.h"
#include "engine/controls/ctlapi.h"
#include "hv/ui/controls/uictlapi.h"
#include "hv/ui/controls/uictlinstance.h"
#include "hv/ui/controls/uictlkit.h"
#include "hv/ui/store/store.h"
#include "hv/ui/store/storectl.h"
#include "hv/ui/store/storedetails.h"
#include "hv/ui/store/storeitemlist.h"
#include "hv/ui/store/storeshopcart.h"

namespace storecategory {

constexpr uint32_t LIST_STYLE = 0x300, PANEL_STYLE = 0x20300, FLY_STYLE = 32;
constexpr float PANEL_SECONDS = 0.25f, LIST_SECONDS = 0.125f;
// The list's x is current * 330 - 340. At rest that is -340, so the 290 wide list ends at -50, out
// of sight; fully in, it stands at -10.
constexpr float LIST_WIDTH = 290, LIST_TOP = 66, LIST_TRAVEL = 330, LIST_AWAY = 340;
constexpr float PANEL_GAP = 25, PANEL_SIDE_ROOM = 50, PANEL_TOP_ROOM = 75, PANEL_BOTTOM_ROOM = 110;
constexpr int32_t FLY_DEPTH = 3;

// Candidates in order of preference: the first one on offer is featured, so moving a number
// changes which entry a category opens with.
constexpr uint8_t FEATURED_0[] = {17, 66, 14, 65, 7, 8, 9, 10, 11, 12, 64, 31, 32,
                                  33, 34, 35, 36, 0, 1, 2, 3,  4,  5,  67, 63};
constexpr uint8_t FEATURED_1[] = {90, 91, 92, 87, 88, 89, 83, 86, 84, 80, 85, 81, 82, 76,
                                  74, 75, 79, 77, 78, 73, 71, 72, 70, 68, 69, 61, 58, 59,
                                  60, 62, 56, 49, 54, 55, 37, 38, 39, 40, 41, 42, 19};

class CategoryPage : public UiCtlInstance {
public:
    void OnCreate(const FrameCreateMsg*) override {
        const uint32_t list =
            FrameCreate(m_frameId, LIST_STYLE, STORE_CATEGORY_LIST, StoreItemListProc, 0, nullptr);
        FrameAddClass(list, StoreFrameArtClass, 0);
        // Both panels start fully faded out, so nothing is visible until Show brings one in.
        for (uint32_t code : {STORE_CATEGORY_PANEL_1, STORE_CATEGORY_PANEL_2}) {
            // The descriptor lives for one pass of the loop, so its address is good only while the
            // panel is being created.
            const CtlViewPageDesc page = {0, StoreDetailsProc, 0};
            const uint32_t panel = FrameCreate(m_frameId, PANEL_STYLE, code, UiCtlViewProc,
                                               reinterpret_cast<uintptr_t>(&page), nullptr);
            FrameAddClass(panel, StoreFrameArtClass, 0);
            FrameFade(panel, 0, 0, 0, FRAME_FADE_RESTART);
        }
        for (uint32_t id : std::initializer_list<uint32_t>{
                 FRAME_MSG_RENDER_ALL, STORE_MSG_SHOW_ENTRY, STORE_MSG_CATEGORY_CHANGED})
            FrameRegisterMsg(m_frameId, id);
        // A category chosen before this page existed would not reach it as a change message, so
        // the parent is asked for it. This comes last because Choose may at once send an entry to
        // the panels made above.
        uint32_t category = STORE_CATEGORY_NONE;
        if (const uint32_t store = FrameGetParent(m_frameId))
            FrameSendMsg(store, STORE_MSG_GET_CATEGORY, nullptr, &category);
        Choose(category);
    }
    // The list slides away and the category is forgotten, but the panels and m_entry stay as they
    // are. The broadcast goes out even when no category was set.
    void Forget() {
        if (m_category != int32_t(STORE_CATEGORY_NONE)) {
            m_list.target = 0;
            m_category = int32_t(STORE_CATEGORY_NONE);
        }
        FrameBroadcastMsg(STORE_MSG_SELECTION_CLEARED, nullptr, nullptr);
    }
    void Choose(uint32_t category) {
        if (int32_t(category) == m_category)
            return;
        m_category = int32_t(category);
        // Categories other than 0 and 1 have no featured entry: the list leaves and the panels
        // keep what they show.
        if (category > 1) {
            m_list.target = 0;
            return;
        }
        const int32_t featured = StoreCategoryFeatured(category);
        if (featured < 0) {
            m_list.target = 0;
            return;
        }
        m_list.target = 1;
        Show(featured);
    }
    void Show(int32_t entry) {
        if (entry == m_entry)
            return;
        // Must be set before the broadcast at the end. This page is registered for
        // STORE_MSG_SHOW_ENTRY itself, and the test above stops the message from swapping the
        // panels a second time.
        m_entry = entry;
        // The panel not in use takes the new entry, so the old details stay readable while they
        // fade. As m_shown starts at panel 2, the first entry goes to panel 1, the second to panel
        // 2, and so on.
        uint32_t leaving = STORE_CATEGORY_PANEL_2, coming = STORE_CATEGORY_PANEL_1;
        if (m_shown == STORE_CATEGORY_PANEL_2) {
            m_slide[0].target = 1;
            m_slide[1].target = 0;
        } else {
            m_slide[0].target = 0;
            m_slide[1].target = 1;
            leaving = STORE_CATEGORY_PANEL_1;
            coming = STORE_CATEGORY_PANEL_2;
        }
        m_shown = coming;
        FrameFade(Child(leaving), 1, 0, PANEL_SECONDS, 0);
        FrameFade(Child(coming), 0, 1, PANEL_SECONDS, 0);
        if (entry == -1)
            return;
        FrameSendMsg(Child(coming), STORE_DETAILS_MSG_SHOW, Value(uint32_t(entry)), nullptr);
        FrameBroadcastMsg(STORE_MSG_SHOW_ENTRY, Value(uint32_t(entry)), nullptr);
    }
    void OnRender(const float* elapsed) override {
        // Without an elapsed time the springs stay put, but the layout below still runs.
        const float seconds = elapsed ? *elapsed : 0;
        UiSpring1Step(&m_list, seconds);
        UiSpring1Step(&m_slide[0], seconds);
        UiSpring1Step(&m_slide[1], seconds);
        FramePoint pos = {}, size = {};
        FrameGetRect(m_frameId, &pos, &size, nullptr, nullptr);
        const float w = size.x, h = size.y;
        StoreSetRect(Child(STORE_CATEGORY_LIST),
                     {m_list.current * LIST_TRAVEL - LIST_AWAY, LIST_TOP},
                     {LIST_WIDTH, std::max(h - LIST_TOP, 0.0f)});
        // What is left for a panel beside the list, kept from going negative in a small window. A
        // page of 1000 by 700 leaves 660 by 515.
        const FramePoint room = {std::max(w - LIST_WIDTH - PANEL_SIDE_ROOM, 0.0f),
                                 std::max(h - PANEL_TOP_ROOM - PANEL_BOTTOM_ROOM, 0.0f)};
        for (uint32_t i = 0; i < 2; ++i) {
            // Relies on the two panel codes being consecutive; m_slide uses the same index.
            const uint32_t panel = Child(STORE_CATEGORY_PANEL_1 + i);
            FramePoint measured = FrameMeasure(panel, room);
            // A panel may ask for more than there is room for, so its size is cut to fit. It then
            // stands 25 above the lower edge, at x 315 when fully in and a whole page width
            // further right when out.
            measured = {std::min(measured.x, room.x), std::min(measured.y, room.y)};
            StoreSetRect(
                panel,
                {(1 - m_slide[i].current) * w + LIST_WIDTH + PANEL_GAP, h - measured.y - PANEL_GAP},
                measured);
        }
    }
    void OnChildNotify(const FrameNotifyMsg* msg) override {
        if ((msg->childCode == STORE_CATEGORY_PANEL_1 ||
             msg->childCode == STORE_CATEGORY_PANEL_2) &&
            msg->notifyId == STORE_DETAILS_NOTIFY_ADDED && msg->param1)
            Fly(msg->childCode, *reinterpret_cast<const StoreFlyToCart*>(msg->param1));
    }

private:
    // Takes its own copy of the data, because the start is converted to page coordinates and the
    // end is filled in here before the popup gets it.
    void Fly(uint32_t code, StoreFlyToCart fly) {
        const uint32_t panel = Child(code);
        // The start point is relative to the details page inside the panel; the panel itself
        // serves when it has no page.
        const uint32_t details = CtlViewGetPage(panel);
        const FramePoint start =
            FrameMapPoint(details ? details : panel, {fly.startX, fly.startY}, m_frameId);
        // The receiver of the notification writes the cart's rectangle through the pointer. It
        // starts zeroed, so without an answer the flight ends at (0, 0).
        FrameRectF cart = {};
        FrameNotify(m_frameId, STORE_CATEGORY_NOTIFY_CART_RECT, 0,
                    reinterpret_cast<uintptr_t>(&cart));
        fly.startX = start.x;
        fly.startY = start.y;
        // The flight ends at the middle of the cart's y2 edge: a cart from (100, 20) to (140, 50)
        // gives (120, 50) and an endSide of 30.
        fly.endX = (cart.x1 + cart.x2) / 2;
        fly.endY = cart.y2;
        fly.unused = cart.x2 - cart.x1;
        fly.endSide = cart.y2 - cart.y1;
        // One flight at a time: the old popup goes first, since the new one uses the same child
        // code.
        if (const uint32_t old = Child(STORE_CATEGORY_FLY))
            FrameDestroy(old);
        const uint32_t popup =
            FrameCreate(m_frameId, FLY_STYLE, STORE_CATEGORY_FLY, StoreFlyToCartProc,
                        reinterpret_cast<uintptr_t>(&fly), nullptr);
        if (popup && FrameIsValid(popup))
            FrameSetDepth(popup, FLY_DEPTH);
    }

    uint32_t m_shown = STORE_CATEGORY_PANEL_2;
    int32_t m_category = -1;
    // Index 0 belongs to panel 1 and index 1 to panel 2; 1 means in place, 0 means off to the
    // right.
    UiSpring1 m_slide[2] = {{PANEL_SECONDS, 0, 0, 0}, {PANEL_SECONDS, 0, 0, 0}};
    int32_t m_entry = -1;
    UiSpring1 m_list = {LIST_SECONDS, 0, 0, 0};
};

} // namespace storecategory

// Returns the first candidate on offer, or -1 when none is or the category has no list. The answer
// can change with what the store offers, so it is looked up at each choice.
int32_t StoreCategoryFeatured(uint32_t category) {
    const auto pick = [](const auto& candidates) {
        for (uint8_t entry : candidates) {
            if (StoreIsEntryOffered(entry))
                return int32_t(entry);
        }
        return -1;
    };
    if (category == 0)
        return pick(storecategory::FEATURED_0);
    if (category == 1)
        return pick(storecategory::FEATURED_1);
    return -1;
}

uint32_t StoreCategoryPageProc(const FrameMsgHdr* hdr, const void* arg, void* out) {
    const uint32_t id = hdr->msgId;
    if (id == STORE_CATEGORY_MSG_FORGET || id == STORE_MSG_CATEGORY_CHANGED ||
        id == STORE_MSG_SHOW_ENTRY) {
        // These messages can arrive while the frame has no instance; they are then dropped, still
        // returning 0.
        if (hdr->param && *hdr->param) {
            auto* page = static_cast<storecategory::CategoryPage*>(UiCtlInstanceGet(hdr));
            // The argument carries the number itself in the pointer, so it must not be
            // dereferenced.
            const uint32_t value = uint32_t(reinterpret_cast<uintptr_t>(arg));
            if (id == STORE_CATEGORY_MSG_FORGET)
                page->Forget();
            else if (id == STORE_MSG_CATEGORY_CHANGED)
                page->Choose(value);
            else
                page->Show(int32_t(value));
        }
        return 0;
    }
    return UiCtlInstanceProc<storecategory::CategoryPage>(hdr, arg, out);
}
