// The collector page: a number of one kind of item, the trophy, exchanged for one reward the
// player picks. The page follows the matching stacks the player carries and on Collect gives
// exactly the needed count, smallest stacks first. Server data never reaches an assertion: a
// trophy not described yet keeps Collect disabled, a stack announced twice is listed once.
#include <algorithm>
#include <vector>

#include "base/os/win32/exe/errdump/errapi.h"
#include "base/rtl/log.h"
#include "engine/controls/ctlapi.h"
#include "hv/char/cli/charclirequest.h"
#include "hv/item/cli/itemcliapi.h"
#include "hv/ui/controls/uictlapi.h"
#include "hv/ui/controls/uictlkit.h"
#include "hv/ui/game/controls/gmctlitemimage.h"
#include "hv/ui/game/merchant/vnint.h"
#include "hv/ui/uiicon.h"

namespace {

enum : uint32_t {
    CO_NEEDED = 0,
    CO_MISSING = 1,
    CO_DESC = 2,
    CO_TROPHY = 3,
    CO_LIST = 4,
    CO_DETAIL = 5,
    CO_BTN_COLLECT = 6,
    CO_BTN_EXIT = 7,
    CO_DIALOG = 8,
};
enum : uint32_t {
    TEXT_NEEDED = 4,
    TEXT_MISSING = 969,
    TEXT_COLLECT = 970,
    TEXT_TAKE = 971,
    COLLECT_TEXT_EXIT = 967,
};
constexpr uint32_t ITEM_FLAG_LOOT = 0x40;
constexpr uint32_t CARRIED_MAX = 54;
constexpr uint32_t TROPHY_IMAGE_FLAGS = 2;
constexpr float GAP = 4, BAND_GAP = 8, MISSING_GAP = 5, DETAIL_GAP = 8;
constexpr float NEEDED_HEIGHT = 48, TROPHY_WIDTH = 39, TROPHY_HEIGHT = 48;
constexpr float BUTTON_WIDTH = 100, BUTTON_HEIGHT = 24, MISSING_HEIGHT = 20;
constexpr float COLLECT_DETAIL_HEIGHT = 104, LIST_MIN = 90;

// Keeps the list of matching stacks up to date from item events and derives m_enough from it.
// Changes to m_stacks go through Recount(), except where the count is already reached and a stack
// is added. A trophy id of 0 means that the reward costs nothing.
class CVnCollectPage : public CVnPage {
public:
    void OnCreate(const FrameCreateMsg* msg) override;
    void OnChildNotify(const FrameNotifyMsg* msg) override;
    void OnLayout(const FrameLayoutMsg* msg) override;
    bool OnMessage(uint32_t msgId, const void* arg, void* out) override;

    // Result of the last Recount(); UpdateButton() and Collect() rely on it instead of counting
    // again.
    bool m_enough = false;
    bool m_loot = false;
    bool m_described = false; // the trophy's definition is known
    uint32_t m_needed = 0;
    uint32_t m_definition = 0;
    uint32_t m_trophy = 0;
    // The order must be kept by every insertion, because stacks are found by binary search.
    std::vector<uint32_t> m_stacks; // ascending item ids

protected:
    void UpdateButton() override;

private:
    bool Matches(uint32_t item) const;
    void Recount();
    void Collect();
    void OnPlaced(const uint32_t* words);
    void OnRemoved(const uint32_t* words);
};

// Compares definitions from the same source as the trophy's, loot or ordinary item. The
// m_described test matters because m_definition is 0 while the trophy is unknown, and an item
// reporting definition 0 would match otherwise.
bool CVnCollectPage::Matches(uint32_t item) const {
    uint32_t definition = 0;
    const int known =
        m_loot ? ItemCliGetLootDef(item, &definition) : ItemCliGetItemDef(item, &definition);
    return m_described && known && definition == m_definition;
}

void CVnCollectPage::OnCreate(const FrameCreateMsg* msg) {
    const auto* service = reinterpret_cast<const VnTabDesc*>(msg->createParam);
    ASSERTMSG(service, "msg.createParam");
    ASSERTMSG(service->kind == CHAR_TRANSACTION_COLLECT,
              "collect.service == CHAR_TRANSACTION_COLLECT");
    m_service = CHAR_TRANSACTION_COLLECT;
    m_dialogCode = CO_DIALOG;
    m_button = CO_BTN_COLLECT;
    m_sound = VN_SOUND_CRAFTED;
    // The trophy is itself an item: its definition says what is collected and its quantity says
    // how many are needed. A trophy item with quantity 5 asks for five.
    m_trophy = service->values[0];
    if (m_trophy) {
        m_needed = ItemCliGetQuantity(m_trophy);
        const ItemCliData* data = ItemCliGetData(m_trophy);
        m_loot = data && (data->flags & ITEM_FLAG_LOOT);
        // m_loot has to be settled first, since it chooses which definition is asked for. Without
        // item data it stays false and the ordinary definition is used.
        m_described = m_loot ? ItemCliGetLootDef(m_trophy, &m_definition)
                             : ItemCliGetItemDef(m_trophy, &m_definition);
        if (!m_described)
            LogMsgA(2, "Collector: trophy %u is not described yet; nothing can be collected",
                    m_trophy);
        // The image, the needed count and the missing line exist with a trophy only, so other code
        // has to accept 0 from Child() for them.
        if (const uint32_t image = FrameCreate(m_frameId, FRAME_STYLE_PARENT_LAYOUT, CO_TROPHY,
                                               GmCtlItemImageProc, 0, nullptr)) {
            const GmCtlItemImageItem item = {0, m_trophy, GM_CTL_ITEM_KIND_ITEM};
            FrameSendMsg(image, GM_CTL_ITEM_IMAGE_MSG_SET_ITEM, &item, nullptr);
            FrameSendMsg(image, GM_CTL_ITEM_IMAGE_MSG_SET_FLAGS, Value(TROPHY_IMAGE_FLAGS),
                         nullptr);
        }
        const uintptr_t needed[1] = {reinterpret_cast<uintptr_t>(
            TextEncodeParams(TEXT_NEEDED, TEXT_PARAM_NUM1, m_needed, 0u))};
        FrameCreate(m_frameId,
                    FRAME_STYLE_PARENT_LAYOUT | CTLTEXT_STYLE_RIGHT | CTLTEXT_STYLE_VCENTER,
                    CO_NEEDED, CtlTextProc, reinterpret_cast<uintptr_t>(needed), nullptr);
        FrameCreate(m_frameId,
                    FRAME_STYLE_PARENT_LAYOUT | CTLTEXT_STYLE_RIGHT | CTLTEXT_STYLE_BOTTOM,
                    CO_MISSING, CtlTextProc, 0, nullptr);
    }
    const uintptr_t desc[1] = {reinterpret_cast<uintptr_t>(service->text ? service->text : u"")};
    FrameCreate(m_frameId, FRAME_STYLE_PARENT_LAYOUT, CO_DESC, CtlTextMlProc,
                reinterpret_cast<uintptr_t>(desc), nullptr);
    FrameCreate(m_frameId, 0x20100, CO_BTN_COLLECT, UiCtlBtnProc,
                reinterpret_cast<uintptr_t>(TextEncode(m_trophy ? TEXT_COLLECT : TEXT_TAKE)),
                nullptr);
    FrameCreate(m_frameId, 0x20100, CO_BTN_EXIT, UiCtlBtnProc,
                reinterpret_cast<uintptr_t>(TextEncode(COLLECT_TEXT_EXIT)), nullptr);
    // The detail and the buttons are created before the list is filled, because a selection
    // reported by the list is handled through them.
    const uint32_t none = 0;
    FrameCreate(m_frameId, 0x3100, CO_DETAIL, VnItemProc, reinterpret_cast<uintptr_t>(&none),
                nullptr);
    const CtlViewPageDesc listPage = {0x18100, CtlFrameListSelectProc, 0};
    const uint32_t list = FrameCreate(m_frameId, 0x20100, CO_LIST, UiCtlViewProc,
                                      reinterpret_cast<uintptr_t>(&listPage), nullptr);
    if (list) {
        FrameAddClass(list, UiCtlFrameArtProc, 0);
        for (uint32_t i = 0; service->words && i < service->count; ++i) {
            const uint32_t reward = service->words[i];
            // The reward id doubles as the entry's code in the list, so an id that the description
            // repeats is skipped.
            if (!CtlFrameListGetItemFrameId(list, reward))
                CtlFrameListAddItem(list, 0x2000, reward, VnItemProc,
                                    reinterpret_cast<uintptr_t>(&reward));
        }
    }
    // Takes the stock of stacks carried at this moment; later changes arrive as events. Sorting
    // once here sets up the order on which OnPlaced() and OnRemoved() depend.
    if (m_trophy && m_described) {
        uint32_t carried[CARRIED_MAX];
        const unsigned count =
            ItemCliCollectCarriedItems(ItemCliGetPlayerInventoryId(), CARRIED_MAX, carried);
        for (unsigned i = 0; i < count; ++i)
            if (Matches(carried[i]))
                m_stacks.push_back(carried[i]);
        std::sort(m_stacks.begin(), m_stacks.end());
    }
    if (m_trophy) {
        FrameRegisterMsg(m_frameId, ITEM_EVENT_PLACED);
        FrameRegisterMsg(m_frameId, ITEM_EVENT_UNPLACED);
        FrameRegisterMsg(m_frameId, ITEM_EVENT_ITEM_CHANGED);
        FrameRegisterMsg(m_frameId, UI_MSG_ICON_RELEASED);
    }
    RegisterAnswers();
    // Has to come last: it needs the stacks and the missing line, and it sets the first real state
    // of Collect. Without a trophy nothing is needed, so m_enough becomes true at once.
    Recount();
}

// Unlike the buy page this does not ask whether the detail is shown, since OnLayout() hides it
// when space is short while it still holds the chosen reward.
void CVnCollectPage::UpdateButton() {
    const uint32_t detail = Child(CO_DETAIL);
    Enable(CO_BTN_COLLECT, !Issued() && m_enough && detail && VnItemGetItemId(detail));
}

// Subtracts the stacks from the needed count until it reaches 0, then updates the missing line and
// the button.
void CVnCollectPage::Recount() {
    uint32_t remaining = m_needed;
    for (uint32_t stack : m_stacks) {
        if (!remaining)
            break;
        // Taking no more than what remains keeps the unsigned count from wrapping. With 5 needed
        // and stacks of 2 and 4 it goes 5, 3, 0.
        remaining -= std::min(ItemCliGetQuantity(stack), remaining);
    }
    // A trophy not described matches nothing: the count shows, Collect stays off.
    m_enough = remaining == 0 && (!m_trophy || m_described);
    if (const uint32_t missing = Child(CO_MISSING)) {
        const bool wasShown = FrameIsShown(missing) != 0;
        FrameShow(missing, remaining > 0);
        // The trophy's name is unknown until the server describes the item.
        const char16_t* name = ItemCliGetItemName(m_trophy, 0, 1);
        if (remaining)
            CtlTextSetText(missing,
                           name ? TextEncodeParams(TEXT_MISSING, TEXT_PARAM_NUM1, remaining,
                                                   TEXT_PARAM_CODED1, name, 0u)
                                : TextEncodeParams(TEXT_MISSING, TEXT_PARAM_NUM1, remaining, 0u));
        // OnLayout() reserves a row for the missing line while it is shown, so a new layout is
        // needed when its visibility flips, not when just the number changes.
        if (wasShown != (remaining > 0))
            FrameInvalidateLayout(m_frameId);
    }
    UpdateButton();
}

// Builds and sends one exchange for the reward in the detail. It returns early without a reward,
// with a request pending or with too few trophies, and sends nothing if the stacks cannot make up
// the exact count.
void CVnCollectPage::Collect() {
    const uint32_t detail = Child(CO_DETAIL);
    const uint32_t received = detail ? VnItemGetItemId(detail) : 0;
    if (!received || Issued() || !m_enough)
        return;
    std::vector<uint32_t> given, quantities;
    if (m_trophy) {
        // Sorts a copy, because m_stacks must stay in id order for the binary searches. The stable
        // sort leaves stacks of equal size in ascending id order.
        std::vector<uint32_t> stacks = m_stacks;
        std::stable_sort(stacks.begin(), stacks.end(), [](uint32_t a, uint32_t b) {
            return ItemCliGetQuantity(a) < ItemCliGetQuantity(b);
        });
        uint32_t needed = m_needed;
        for (uint32_t stack : stacks) {
            if (!needed)
                break;
            // The last stack used gives just the rest. With 5 needed and stacks of 4 and 2, the
            // smaller gives 2 and the larger 3.
            const uint32_t take = std::min(ItemCliGetQuantity(stack), needed);
            given.push_back(stack);
            quantities.push_back(take);
            needed -= take;
        }
        // One request carries at most 16 stacks here. Seventeen stacks of one trophy each reach a
        // count of 17 but are refused, and since Issue() is not called, Collect can be tried
        // again.
        if (needed || given.size() > 16) {
            LogMsgA(2, "Collector: the stacks do not give %u trophies in one request", m_needed);
            return;
        }
    }
    // For a free reward the given count is 0 and no quantities are passed.
    CharCliSendTransaction(CHAR_TRANSACTION_COLLECT, 0, uint32_t(given.size()), given.data(),
                           given.empty() ? nullptr : quantities.data(), 0, 1, &received, nullptr);
    Issue();
}

// words[1] is the item and words[2] the slot. Stacks outside the basic bag slots are ignored, as
// are items other than the trophy's kind.
void CVnCollectPage::OnPlaced(const uint32_t* words) {
    const uint32_t item = words[1];
    if (!ItemCliIsBasicBagSlot(words[2]) || !Matches(item))
        return;
    const auto at = std::lower_bound(m_stacks.begin(), m_stacks.end(), item);
    if (at != m_stacks.end() && *at == item) {
        LogMsgA(2, "Collector: stack %u announced twice; listed once", item);
        return;
    }
    // Inserting at the lower bound keeps the ids ascending: 5 goes between 3 and 9. A further
    // stack can only add to the count, so a count already reached needs no new one.
    m_stacks.insert(at, item);
    if (!m_enough)
        Recount();
}

// Mirrors OnPlaced(), but a removal is counted again every time because it can take the total
// below what is needed. A stack that was not listed changes nothing.
void CVnCollectPage::OnRemoved(const uint32_t* words) {
    const uint32_t item = words[1];
    if (!ItemCliIsBasicBagSlot(words[2]) || !Matches(item))
        return;
    const auto at = std::lower_bound(m_stacks.begin(), m_stacks.end(), item);
    if (at == m_stacks.end() || *at != item)
        return;
    m_stacks.erase(at);
    Recount();
}

// The item events and the icon message are finished here, even without an argument; the rest goes
// to the base page.
bool CVnCollectPage::OnMessage(uint32_t msgId, const void* arg, void* out) {
    const auto* words = static_cast<const uint32_t*>(arg);
    switch (msgId) {
    case ITEM_EVENT_PLACED:
        if (words)
            OnPlaced(words);
        return true;
    case ITEM_EVENT_UNPLACED:
        if (words)
            OnRemoved(words);
        return true;
    case ITEM_EVENT_ITEM_CHANGED:
        // A changed quantity can go either way, so the count is repeated even when there was
        // enough. Here the item id is in words[0], not in words[1] as for placing and removing.
        if (words && Matches(words[0]) &&
            std::binary_search(m_stacks.begin(), m_stacks.end(), words[0]))
            Recount();
        return true;
    case UI_MSG_ICON_RELEASED:
        // Sets the trophy on its image again when its own icon was released; releases of other
        // icons are ignored.
        if (words && words[0] == m_trophy)
            if (const uint32_t image = Child(CO_TROPHY)) {
                const GmCtlItemImageItem item = {0, m_trophy, GM_CTL_ITEM_KIND_ITEM};
                FrameSendMsg(image, GM_CTL_ITEM_IMAGE_MSG_SET_ITEM, &item, nullptr);
            }
        return true;
    default:
        return CVnPage::OnMessage(msgId, arg, out);
    }
}

void CVnCollectPage::OnChildNotify(const FrameNotifyMsg* msg) {
    switch (msg->childCode) {
    case CO_LIST: {
        const uint32_t detail = Child(CO_DETAIL);
        if (msg->notifyId == CTL_FRAMELIST_NOTIFY_ITEM) {
            const auto* inner = reinterpret_cast<const FrameNotifyMsg*>(msg->param1);
            // The double click calls Collect() directly, so the button's state is asked first.
            if (inner && inner->notifyId == VN_ITEM_NOTIFY_DOUBLE_CLICK &&
                FrameIsEnabled(Child(CO_BTN_COLLECT)))
                Collect();
        } else if (msg->notifyId == CTL_FRAMELIST_NOTIFY_DESELECTED && detail) {
            FrameSendMsg(detail, VN_ITEM_MSG_CLEAR, nullptr, nullptr);
        } else if (msg->notifyId == CTL_FRAMELIST_NOTIFY_SELECTED && detail) {
            const uint32_t entry = CtlFrameListGetItemFrameId(msg->frameId, uint32_t(msg->param1));
            if (entry) {
                const uint32_t item = VnItemGetItemInfo(entry);
                FrameSendMsg(detail, VN_ITEM_MSG_SET_ITEM, &item, nullptr);
            }
        }
        // Selecting or clearing changes the detail's item, which decides whether Collect is
        // enabled.
        UpdateButton();
        return;
    }
    case CO_BTN_COLLECT:
        if (msg->notifyId == CTL_BTN_NOTIFY_CLICK)
            Collect();
        return;
    case CO_BTN_EXIT:
        if (msg->notifyId == CTL_BTN_NOTIFY_CLICK)
            FrameNotify(m_frameId, VN_PAGE_NOTIFY_CLOSE, 0, 0);
        return;
    default:
        return;
    }
}

// Places the children from both ends, with y growing upward from the bottom edge: the band hangs
// from the top, the button row stands at 0, and the list gets what is left between top and bottom.
void CVnCollectPage::OnLayout(const FrameLayoutMsg* msg) {
    const float width = msg->clientWidth;
    const float height = msg->clientHeight;
    // Top band: needed count, trophy image, description.
    float x = 0;
    float band = 0;
    // x moves right past each child that exists. With a trophy the count takes 0 to 39, the image
    // 43 to 82, and the description starts at 86; without one the description starts at 0.
    if (const uint32_t needed = Child(CO_NEEDED)) {
        const float w = TROPHY_WIDTH;
        FrameSetRect(needed, {x, height - NEEDED_HEIGHT}, {w, NEEDED_HEIGHT});
        x += w + GAP;
        band = NEEDED_HEIGHT;
    }
    if (const uint32_t image = Child(CO_TROPHY)) {
        FrameSetRect(image, {x, height - TROPHY_HEIGHT}, {TROPHY_WIDTH, TROPHY_HEIGHT});
        x += TROPHY_WIDTH + GAP;
        band = std::max(band, TROPHY_HEIGHT);
    }
    band = std::max(band, NEEDED_HEIGHT);
    if (const uint32_t desc = Child(CO_DESC))
        FrameSetRect(desc, {x, height - band}, {std::max(0.0f, width - x), band});
    const float top = height - band - BAND_GAP;
    // Bottom row: Exit, then Collect, from the right.
    FrameSetRect(Child(CO_BTN_EXIT), {width - BUTTON_WIDTH, 0}, {BUTTON_WIDTH, BUTTON_HEIGHT});
    FrameSetRect(Child(CO_BTN_COLLECT), {width - 2 * BUTTON_WIDTH - GAP, 0},
                 {BUTTON_WIDTH, BUTTON_HEIGHT});
    float bottom = BUTTON_HEIGHT + GAP;
    // The row is reserved while the missing line is visible, which is why Recount() asks for a new
    // layout when that changes.
    if (const uint32_t missing = Child(CO_MISSING); missing && FrameIsShown(missing)) {
        FrameSetRect(missing, {0, bottom}, {width, MISSING_HEIGHT});
        bottom += MISSING_HEIGHT + MISSING_GAP;
    }
    const uint32_t detail = Child(CO_DETAIL);
    // The list has priority: the detail is shown if at least LIST_MIN remains for the list. At
    // height 400 without the missing line, top is 344 and bottom 28, which leaves 204 and shows
    // the detail; below height 286 it is hidden.
    const bool roomForDetail = top - bottom - COLLECT_DETAIL_HEIGHT - DETAIL_GAP >= LIST_MIN;
    if (detail) {
        FrameShow(detail, roomForDetail);
        if (roomForDetail) {
            FrameSetRect(detail, {0, bottom}, {width, COLLECT_DETAIL_HEIGHT});
            bottom += COLLECT_DETAIL_HEIGHT + DETAIL_GAP;
        }
    }
    // The clamp keeps the height from going negative in a window too low for the band and the
    // buttons.
    FrameSetRect(Child(CO_LIST), {0, bottom}, {width, std::max(0.0f, top - bottom)});
}

} // namespace

uint32_t VnCollectProc(const FrameMsgHdr* hdr, const void* arg, void* out) {
    return VnPageProc<CVnCollectPage>(hdr, arg, out);
}
