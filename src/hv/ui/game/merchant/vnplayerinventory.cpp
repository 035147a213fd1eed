// The player inventory panel: the equipped items and the five carried bags in sections, one
// header and one list each, switched on and off by the bag select bar. Whenever nothing is
// selected the panel selects a shown entry by itself; when the selected item leaves, the
// selection moves on. Only the player's own inventory's events reach the lists.
#include <string>

#include "base/os/win32/exe/errdump/errapi.h"
#include "engine/controls/ctlapi.h"
#include "hv/item/cli/itemcliapi.h"
#include "hv/ui/controls/uictlapi.h"
#include "hv/ui/controls/uictlinstance.h"
#include "hv/ui/game/merchant/vnconst.h"
#include "hv/ui/game/merchant/vnint.h"

namespace {

constexpr uint32_t EQUIPMENT = VN_INVENTORY_EQUIPMENT;
constexpr uint32_t PLAYER_INVENTORY_ITEM_TYPE_BAG = 6;
constexpr uint32_t HEADER_STYLES = 0xA4000;
constexpr uint32_t TEXT_ALL_HIDDEN = 1041;
constexpr uint32_t PLAYER_INVENTORY_TEXT_GOLD = 1043;
// A position in this array is a section index, as SectionIndex returns it: equipment is 0 and bag
// 3 is 4. SelectForward and SelectBackward walk these positions, so the array and SectionIndex
// must change together.
constexpr uint32_t SECTIONS[] = {EQUIPMENT, 0, 1, 2, 3, 4}; // screen order
constexpr unsigned SECTION_COUNT = 6;
constexpr uint32_t BAG_CONTENTS_MAX = 256;

enum : uint32_t {
    PANEL_BAG_SELECT = 0,
    PANEL_GOLD_INV = 1,
    PANEL_LIST = 2,
    PANEL_GOLD_TEXT = 3,
};

// Headers and lists are children of one section list and need distinct codes. Headers take 0 to 5
// and lists 7 to 12, so bag 3 has header 4 and list 11.
uint32_t HeaderCode(uint32_t bagSlot) {
    return bagSlot == EQUIPMENT ? 0 : bagSlot + 1;
}

// OnSectionNotify turns this code back into a bag slot; both mappings have to stay in step.
uint32_t ListCode(uint32_t bagSlot) {
    return bagSlot == EQUIPMENT ? 7 : bagSlot + 8;
}

// The arithmetic matches HeaderCode, but the result is an index into SECTIONS and not a child
// code.
unsigned SectionIndex(uint32_t bagSlot) {
    return bagSlot == EQUIPMENT ? 0 : bagSlot + 1;
}

// Holds one selection for the whole panel, kept as a pair of section and item. Item events change
// the lists, the bag select bar changes which sections show, and both end in Select or SelectNext
// when the selection has to move. Each entry is keyed by its item id within its list.
class CVnPlayerInventory : public UiCtlInstance {
public:
    void OnCreate(const FrameCreateMsg* msg) override;
    void OnChildNotify(const FrameNotifyMsg* msg) override;
    bool OnMessage(uint32_t msgId, const void* arg, void* out);

private:
    uint32_t Sections() const { return FrameGetChild(m_frameId, PANEL_LIST); }
    uint32_t List(uint32_t bagSlot) const {
        return CtlFrameListGetItemFrameId(Sections(), ListCode(bagSlot));
    }
    uint32_t Header(uint32_t bagSlot) const {
        return CtlFrameListGetItemFrameId(Sections(), HeaderCode(bagSlot));
    }
    // Gives 0 for item 0, for a section without a list and for an item that is not listed, so
    // callers can use it as a membership test.
    uint32_t EntryOf(uint32_t bagSlot, uint32_t item) const {
        const uint32_t list = List(bagSlot);
        return list && item ? CtlFrameListGetItemFrameId(list, item) : 0;
    }
    // The bag select bar is the one source for whether a section is on; the panel keeps no copy.
    // Without a bar every section counts as off.
    bool SectionShown(uint32_t bagSlot) const {
        const uint32_t bar = FrameGetChild(m_frameId, PANEL_BAG_SELECT);
        return bar && VnBagSelectIsBagShown(bar, bagSlot);
    }
    // Without a filter no item is hidden.
    bool Hidden(uint32_t item) const { return m_filter && m_filter(item, m_userData); }
    bool EntryShown(uint32_t bagSlot, uint32_t item) const {
        const uint32_t list = List(bagSlot);
        return list && CtlFrameListIsItemShown(list, item);
    }
    void AddItem(uint32_t bagSlot, uint32_t item);
    void RemoveItem(uint32_t bagSlot, uint32_t item);
    void UpdateHeader(uint32_t bagSlot);
    void Select(uint32_t bagSlot, uint32_t item);
    void SelectNext();
    bool SelectForward(unsigned start, uint32_t after);
    void SelectBackward(unsigned start, uint32_t before);
    void ShowSection(uint32_t bagSlot, bool shown);
    void OnSectionNotify(const FrameNotifyMsg* msg);

    // The filter returns true for an item to hide; m_userData is handed to it unchanged.
    VnInventoryFilter m_filter = nullptr;
    uint32_t m_userData = 0;
    FrameProc m_itemProc = nullptr;
    // The section of the selected item, a bag slot or EQUIPMENT; -1 goes with m_selectedItem being
    // 0.
    int32_t m_selectedBag = -1;
    uint32_t m_selectedItem = 0;
};

void CVnPlayerInventory::OnCreate(const FrameCreateMsg* msg) {
    const auto* param = reinterpret_cast<const VnInventoryCreateParam*>(msg->createParam);
    ASSERTMSG(param, "msg.createParam");
    for (uint32_t event : {ITEM_EVENT_PLACED, ITEM_EVENT_EQUIPPED, ITEM_EVENT_UNPLACED,
                           ITEM_EVENT_UNEQUIPPED, ITEM_EVENT_ITEM_CHANGED})
        FrameRegisterMsg(m_frameId, event);
    m_filter = param->filter;
    m_userData = param->userData;
    m_itemProc = param->itemProc;
    const uintptr_t gold[1] = {reinterpret_cast<uintptr_t>(TextEncode(PLAYER_INVENTORY_TEXT_GOLD))};
    if (const uint32_t text =
            FrameCreate(m_frameId, CTLTEXT_STYLE_BOTTOM, PANEL_GOLD_TEXT, CtlTextProc,
                        reinterpret_cast<uintptr_t>(gold), u"TxtGold"))
        CtlTextSetColor(text, &GOLD_TEXT_COLOR);
    FrameCreate(m_frameId, 0xC000, PANEL_GOLD_INV, VnGetGameProcs().gold, 0, u"GoldInv");
    // The bar has to exist before the sections are set up below, because SectionShown asks it.
    FrameCreate(m_frameId, param->bagSelectStyles, PANEL_BAG_SELECT, VnBagSelectProc, 0,
                u"BagSelect");
    const CtlViewPageDesc page = {0, CtlFrameListProc, 0};
    const uint32_t view = FrameCreate(m_frameId, 0x20000, PANEL_LIST, UiCtlViewProc,
                                      reinterpret_cast<uintptr_t>(&page), u"ListItems");
    if (!view)
        return;
    FrameAddClass(view, UiCtlFrameArtProc, 0);
    // All headers and lists are added before any is shown or hidden, since SelectNext may walk
    // every section. The adding order gives the order on screen.
    for (uint32_t bagSlot : SECTIONS) {
        CtlFrameListAddItem(view, HEADER_STYLES, HeaderCode(bagSlot), UiCtlHeadingTextProc, 0);
        CtlFrameListAddItem(view, 0, ListCode(bagSlot), CtlFrameListProc, 0);
    }
    // The lists are still empty in this pass, so it settles visibility and first header texts; the
    // selection comes with the items added below.
    for (uint32_t bagSlot : SECTIONS) {
        const bool shown = SectionShown(bagSlot);
        CtlFrameListShowItem(view, HeaderCode(bagSlot), shown);
        CtlFrameListShowItem(view, ListCode(bagSlot), shown);
        if (shown) {
            UpdateHeader(bagSlot);
            if (!m_selectedItem)
                SelectNext();
        } else if (m_selectedBag == int32_t(bagSlot)) {
            SelectNext();
        }
    }
    const uint32_t inventory = ItemCliGetPlayerInventoryId();
    // Equipment is filled before the bags. If its section is on, the first shown equipped item
    // therefore becomes the selection, ahead of anything carried.
    for (uint32_t equipSlot = 0; equipSlot < ITEM_EQUIP_SLOTS; ++equipSlot) {
        int shown = 0;
        if (const uint32_t item = ItemCliGetEquippedItem(inventory, equipSlot, &shown))
            AddItem(EQUIPMENT, item);
    }
    for (uint32_t bagSlot = 0; bagSlot <= ITEM_BAG_SLOT_BASIC_LAST; ++bagSlot) {
        uint32_t ids[BAG_CONTENTS_MAX];
        const unsigned count = ItemCliGetBagContents(bagSlot, ids, BAG_CONTENTS_MAX);
        // Zero ids in the bag contents stand for no item and are skipped.
        for (unsigned i = 0; i < count; ++i)
            if (ids[i])
                AddItem(bagSlot, ids[i]);
    }
    FrameApplyForm(m_frameId, u"VnPlayerInventory");
}

void CVnPlayerInventory::AddItem(uint32_t bagSlot, uint32_t item) {
    // Bag items are kept out of the lists; they show up as section headers instead. An item
    // without data is still listed.
    const ItemCliData* data = ItemCliGetData(item);
    if (data && data->type == PLAYER_INVENTORY_ITEM_TYPE_BAG)
        return;
    const uint32_t list = List(bagSlot);
    if (!list || !m_itemProc)
        return;
    // The item id is the entry's code, so an item reported twice has its old entry replaced and is
    // listed once.
    if (CtlFrameListGetItemFrameId(list, item))
        CtlFrameListRemoveItem(list, item);
    // The entry gets the address of this local copy, which is gone when AddItem returns; the item
    // procedure has to read the id while it is being created.
    CtlFrameListAddItem(list, 0, item, m_itemProc, reinterpret_cast<uintptr_t>(&item));
    if (Hidden(item))
        CtlFrameListShowItem(list, item, 0);
    // Runs after the filter was applied, because the header text depends on whether the list has a
    // shown entry.
    UpdateHeader(bagSlot);
    // An added item takes the selection only when there is none and both its section and its entry
    // are shown. The selection is told before the ADDED notification.
    if (!m_selectedItem && SectionShown(bagSlot) && EntryShown(bagSlot, item))
        Select(bagSlot, item);
    FrameNotify(m_frameId, VN_INVENTORY_NOTIFY_ADDED, item, 0);
}

void CVnPlayerInventory::RemoveItem(uint32_t bagSlot, uint32_t item) {
    const uint32_t list = List(bagSlot);
    if (!list || !CtlFrameListGetItemFrameId(list, item))
        return;
    // The selection moves while the entry is still in the list, because SelectNext searches for
    // the neighbours of that entry. With 51 and 52 in bag 0 and 51 leaving, the search after 51
    // finds 52; with 51 removed first there would be no position to search from.
    if (m_selectedItem == item && m_selectedBag == int32_t(bagSlot))
        SelectNext();
    CtlFrameListRemoveItem(list, item);
    UpdateHeader(bagSlot);
}

// Builds the text from the equipment title or the name of the bag item in the slot, then wraps it
// if the list shows nothing. It has to be called again whenever entries come, go or change
// visibility.
void CVnPlayerInventory::UpdateHeader(uint32_t bagSlot) {
    const uint32_t header = Header(bagSlot);
    if (!header)
        return;
    std::u16string text;
    if (bagSlot == EQUIPMENT) {
        text = TextEncode(TEXT_EQUIPMENT);
    } else {
        const uint32_t bagItem = ItemCliGetBagItemInSlot(bagSlot);
        const char16_t* name = bagItem ? ItemCliGetItemName(bagItem, TEXT_NAME_FLAGS, 0) : nullptr;
        if (!name)
            return; // a slot without a bag keeps its header
        text = name;
    }
    uint32_t first = 0, code = 0;
    // The first shown entry is enough to decide. A missing list, an empty one and one with only
    // hidden entries all leave first at 0.
    if (const uint32_t list = List(bagSlot))
        CtlFrameListFindShownItem(list, CTL_FRAMELIST_FIRST, 0, &first, &code);
    // The plain name becomes the parameter of the other text, so the section can still be
    // recognised.
    if (!first)
        text = TextEncodeParams(TEXT_ALL_HIDDEN, TEXT_PARAM_CODED1, text.c_str(), 0u);
    CtlTextSetText(header, text.c_str());
}

// The one place that changes the selection: it unselects the old entry, stores the new pair,
// selects the new entry and tells the parent. Item 0 clears the selection, whatever bagSlot says.
void CVnPlayerInventory::Select(uint32_t bagSlot, uint32_t item) {
    // Selecting the same pair again sends nothing. For item 0 the section is not compared, so
    // clearing twice notifies once.
    if (item == m_selectedItem && (!item || m_selectedBag == int32_t(bagSlot)))
        return;
    // The old entry is looked up by the stored pair, so this must come before the members are
    // overwritten.
    if (m_selectedBag >= 0)
        if (const uint32_t old = EntryOf(uint32_t(m_selectedBag), m_selectedItem))
            FrameSendMsg(old, VN_ITEM_MSG_UNSELECT, nullptr, nullptr);
    m_selectedItem = item;
    if (!item) {
        m_selectedBag = -1;
        FrameNotify(m_frameId, VN_INVENTORY_NOTIFY_SELECTION, 0, 0);
        return;
    }
    m_selectedBag = int32_t(bagSlot);
    // Filled in by the entry itself and left at 0 if there is no entry. The notification carries
    // the address of this local, so the receiver must read it before Select returns; a cleared
    // selection passes 0 in place of an address.
    uint32_t info = 0;
    if (const uint32_t entry = EntryOf(bagSlot, item)) {
        FrameSendMsg(entry, VN_ITEM_MSG_SELECT, nullptr, nullptr);
        FrameSendMsg(entry, VN_ITEM_MSG_GET_INFO, nullptr, &info);
    }
    FrameNotify(m_frameId, VN_INVENTORY_NOTIFY_SELECTION, reinterpret_cast<uintptr_t>(&info), 0);
}

// From section start on, the first shown entry after the code `after` (0: the list's first),
// then the first shown entries of the later sections; switched-off sections are skipped.
bool CVnPlayerInventory::SelectForward(unsigned start, uint32_t after) {
    for (unsigned at = start; at < SECTION_COUNT; ++at) {
        const uint32_t bagSlot = SECTIONS[at];
        const uint32_t list = List(bagSlot);
        if (!list || !SectionShown(bagSlot))
            continue;
        uint32_t frame = 0, code = 0;
        // Only the starting section is searched from a position; later ones begin at their first
        // shown entry. If 52 is the last of bag 0 (index 1) and bags 1 and 2 are empty, the walk
        // reaches index 4 and selects the first of bag 3.
        if (at == start && after)
            CtlFrameListFindShownItem(list, CTL_FRAMELIST_AFTER, after, &frame, &code);
        else
            CtlFrameListFindShownItem(list, CTL_FRAMELIST_FIRST, 0, &frame, &code);
        if (frame) {
            Select(bagSlot, code);
            return true;
        }
    }
    return false;
}

// Backwards from the code `before` of section start, cyclically through the earlier sections
// until the walk is back at the start: then nothing is left to select.
void CVnPlayerInventory::SelectBackward(unsigned start, uint32_t before) {
    for (unsigned step = 0; step < SECTION_COUNT; ++step) {
        // SECTION_COUNT is added first so that the unsigned difference cannot wrap below zero.
        // From start 1 the indexes are 1, 0, 5, 4, 3, 2: at step 2, (1 + 6 - 2) % 6 is 5, which is
        // bag 4.
        const unsigned at = (start + SECTION_COUNT - step) % SECTION_COUNT;
        const uint32_t bagSlot = SECTIONS[at];
        const uint32_t list = List(bagSlot);
        if (!list || !SectionShown(bagSlot))
            continue;
        uint32_t frame = 0, code = 0;
        // In the starting section only entries before the old selection count; in the others the
        // last shown one is nearest when walking backwards.
        if (step == 0)
            CtlFrameListFindShownItem(list, CTL_FRAMELIST_BEFORE, before, &frame, &code);
        else
            CtlFrameListFindShownItem(list, CTL_FRAMELIST_LAST, 0, &frame, &code);
        if (frame) {
            Select(bagSlot, code);
            return;
        }
    }
    // No section offers a shown entry, so the selection is cleared and the parent is told.
    Select(0, 0);
}

// Tries forward from the current selection, then backward. With nothing selected it starts at the
// first section, and a failed forward walk ends it: there is nothing to clear, so nothing is told.
void CVnPlayerInventory::SelectNext() {
    const bool had = m_selectedItem != 0;
    const unsigned start = had ? SectionIndex(uint32_t(m_selectedBag)) : 0;
    const uint32_t current = m_selectedItem;
    if (SelectForward(start, current) || !had)
        return;
    SelectBackward(start, current);
}

// SelectNext skips a section by what the bar reports, not by the list's visibility, so the bar
// must already hold the new state when this runs. Switching a section on leaves an existing
// selection where it is.
void CVnPlayerInventory::ShowSection(uint32_t bagSlot, bool shown) {
    CtlFrameListShowItem(Sections(), HeaderCode(bagSlot), shown);
    CtlFrameListShowItem(Sections(), ListCode(bagSlot), shown);
    if (shown) {
        UpdateHeader(bagSlot);
        if (!m_selectedItem)
            SelectNext();
    } else if (m_selectedItem && m_selectedBag == int32_t(bagSlot)) {
        SelectNext();
    }
}

// Unwraps two levels of notification: param1 of the outer message is the list's message, and
// param1 of that is the entry's. The list's child code gives the section and the entry's child
// code gives the item.
void CVnPlayerInventory::OnSectionNotify(const FrameNotifyMsg* msg) {
    // The section list tells of its lists; a list tells of its entries.
    const auto* fromList = reinterpret_cast<const FrameNotifyMsg*>(msg->param1);
    if (msg->notifyId != CTL_FRAMELIST_NOTIFY_ITEM || !fromList ||
        fromList->notifyId != CTL_FRAMELIST_NOTIFY_ITEM)
        return;
    const auto* fromEntry = reinterpret_cast<const FrameNotifyMsg*>(fromList->param1);
    if (!fromEntry)
        return;
    const uint32_t listCode = fromList->childCode;
    // Reverses ListCode: 11 becomes bag 3. A code below 7 wraps to a huge number, 4 to 4294967292
    // for instance, and fails the range check that follows.
    const uint32_t bagSlot = listCode == 7 ? EQUIPMENT : listCode - 8;
    if (bagSlot != EQUIPMENT && bagSlot > ITEM_BAG_SLOT_BASIC_LAST)
        return;
    // A click moves the selection; a double click only passes the item on to the parent, with no
    // selection change here.
    if (fromEntry->notifyId == VN_ITEM_NOTIFY_CLICK)
        Select(bagSlot, fromEntry->childCode);
    else if (fromEntry->notifyId == VN_ITEM_NOTIFY_DOUBLE_CLICK)
        FrameNotify(m_frameId, VN_INVENTORY_NOTIFY_ACTIVATE, fromEntry->childCode, 0);
}

void CVnPlayerInventory::OnChildNotify(const FrameNotifyMsg* msg) {
    if (msg->childCode == PANEL_BAG_SELECT) {
        // The bar sends the section in param1, either a bag slot or the equipment value.
        if (msg->notifyId == VN_BAGSELECT_NOTIFY_ON || msg->notifyId == VN_BAGSELECT_NOTIFY_OFF)
            ShowSection(uint32_t(msg->param1), msg->notifyId == VN_BAGSELECT_NOTIFY_ON);
    } else if (msg->childCode == PANEL_LIST) {
        OnSectionNotify(msg);
    }
}

// Returns true for a message it has dealt with, even if an event was ignored; false lets the
// instance procedure have it.
bool CVnPlayerInventory::OnMessage(uint32_t msgId, const void* arg, void* out) {
    // The two item queries pass an item id in the pointer itself, so words may be read only in the
    // event cases.
    const auto* words = static_cast<const uint32_t*>(arg);
    // Bag events name their inventory first: only the player's own reach the lists.
    const auto own = [words] { return words && words[0] == ItemCliGetPlayerInventoryId(); };
    switch (msgId) {
    case VN_INVENTORY_MSG_GET_ITEM_FRAME:
    case VN_INVENTORY_MSG_IS_ITEM_SHOWN: {
        const uint32_t item = uint32_t(reinterpret_cast<uintptr_t>(arg));
        ASSERTMSG(item, "itemId");
        ASSERTMSG(out, msgId == VN_INVENTORY_MSG_GET_ITEM_FRAME ? "itemFrame" : "itemIsShown");
        // The section is found through the item's bag slot. An item outside the basic bags, an
        // equipped one included, is answered with 0.
        const uint32_t bagSlot = ItemCliGetItemBagSlot(item);
        const bool basic = bagSlot <= ITEM_BAG_SLOT_BASIC_LAST;
        *static_cast<uint32_t*>(out) =
            !basic ? 0
            : msgId == VN_INVENTORY_MSG_GET_ITEM_FRAME
                ? EntryOf(bagSlot, item)
                : uint32_t(EntryOf(bagSlot, item) && EntryShown(bagSlot, item));
        return true;
    }
    case ITEM_EVENT_PLACED:
        // The record holds the inventory, the item and the bag slot, in that order. Slots past the
        // basic bags have no section here.
        if (own() && words[2] <= ITEM_BAG_SLOT_BASIC_LAST)
            AddItem(words[2], words[1]);
        return true;
    case ITEM_EVENT_EQUIPPED:
        if (own())
            AddItem(EQUIPMENT, words[1]);
        return true;
    case ITEM_EVENT_UNPLACED:
        if (own() && words[2] <= ITEM_BAG_SLOT_BASIC_LAST)
            RemoveItem(words[2], words[1]);
        return true;
    case ITEM_EVENT_UNEQUIPPED:
        if (own()) {
            RemoveItem(EQUIPMENT, words[1]);
            // RemoveItem returns early when the item was not listed; this refreshes the header in
            // that case too.
            UpdateHeader(EQUIPMENT);
        }
        return true;
    case ITEM_EVENT_ITEM_CHANGED: {
        // This record starts with the item and not with the inventory, so own() does not fit; the
        // check for a listed entry takes its place.
        const uint32_t item = VnFirstWord(arg);
        const uint32_t bagSlot = ItemCliGetItemBagSlot(item);
        if (!item || bagSlot > ITEM_BAG_SLOT_BASIC_LAST || !EntryOf(bagSlot, item))
            return true;
        // The change may alter the filter's answer, so the entry's visibility is worked out again.
        CtlFrameListShowItem(List(bagSlot), item, !Hidden(item));
        return true;
    }
    default:
        return false;
    }
}

} // namespace

uint32_t VnPlayerInventoryProc(const FrameMsgHdr* hdr, const void* arg, void* out) {
    // Messages from FRAME_MSG_EX on go to the panel first, but only once the instance slot is
    // filled. Everything else, and whatever OnMessage declines, goes through UiCtlInstanceProc.
    if (hdr->msgId >= FRAME_MSG_EX && hdr->param && *hdr->param) {
        auto* panel = static_cast<CVnPlayerInventory*>(UiCtlInstanceGet(hdr));
        if (panel->OnMessage(hdr->msgId, arg, out))
            return 0;
    }
    return UiCtlInstanceProc<CVnPlayerInventory>(hdr, arg, out);
}
