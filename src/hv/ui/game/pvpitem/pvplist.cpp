// The PvP item and upgrade lists and their entries: a list fills itself from the PvP tables
// for a page, an agent and (upgrades) the chosen item's type, keeps its entries in the item or
// upgrade order, keeps the empty entry (the item now equipped) right, and scrolls to its
// selection once the entries' texts are decoded.
#include <algorithm>
#include <iterator>
#include <vector>

#include "base/file/fileapi.h"
#include "base/os/win32/exe/errdump/errapi.h"
#include "base/rtl/handle.h"
#include "engine/controls/ctlapi.h"
#include "engine/frame/frchain.h"
#include "engine/text/textapi.h"
#include "hv/account/cli/acctcliapi.h"
#include "hv/char/cli/charcliapi.h"
#include "hv/const/constitem.h"
#include "hv/const/constmission.h"
#include "hv/item/cli/itemcliapi.h"
#include "hv/mission/cli/mscliapi.h"
#include "hv/ui/controls/uictlapi.h"
#include "hv/ui/controls/uictlinstance.h"
#include "hv/ui/game/controls/gmctlitemimage.h"
#include "hv/ui/game/pvpitem/pvpitemapi.h"
#include "hv/ui/uiapi.h"

namespace {

constexpr uint32_t HEADER_STYLE = 8;
constexpr uint32_t VIEW_STYLES = 0x20000;
constexpr uint32_t TEXT_ITEMS = 394;
constexpr uint32_t TEXT_UPGRADES = 54505;
constexpr uint32_t TEXT_NO_ITEM = 410;
constexpr uint32_t TEXT_CHAPTER_TIP = 373;
constexpr uint32_t CLICK_SOUND = 175328;
constexpr uint32_t COLOR_NAME = 0xFFFFEAB8;
constexpr uint32_t COLOR_DESCRIPTION = 0xFFF0F0F0;
constexpr uint32_t COLOR_UNMET = 0xFFACACAC;
constexpr uint32_t COLOR_GREY_NAME = 0xFFB4B4B4;
constexpr uint32_t COLOR_GREY_DESCRIPTION = 0xFFA0A0A0;
constexpr uint32_t IMAGE_FLAGS = 2;
// IMAGE_FLAGS with bit 0x200 added.
constexpr uint32_t IMAGE_FLAGS_LOCKED = 0x202;
constexpr uint32_t ITEM_QUANTITY_TEXT = 0x100;
// Counts together with ITEM_FLAG_PVP: an equipped item with one of the two bits alone does not
// bring up the controlled character's empty entry.
constexpr uint32_t FLAG_EMPTY_SHOWN = 0x10;
constexpr uint32_t SCROLL_TIMER = 0;
constexpr float SCROLL_SECONDS = 0.25f;
constexpr uint32_t ENTRY_IMAGE = 0;
constexpr uint32_t ENTRY_NAME = 1;
constexpr uint32_t ENTRY_DESCRIPTION = 2;
// The two values are handed to FrameDecodeText and come back in OnTextDecoded, where they are
// collected in one word, so they must stay separate bits.
constexpr uint32_t DECODED_NAME = 1;
constexpr uint32_t DECODED_DESCRIPTION = 2;
// The last valid indices, included in the fills' loops. The loops start at 1 because code 0 stands
// for the empty entry.
constexpr uint32_t PVP_ITEMS_LAST = 339;
constexpr uint32_t PVP_UNLOCKS_LAST = 389;

// The default argument is evaluated at each call, so a caller that passes no mask gets the current
// one. A chapter of 32 or more counts as outside, which also keeps the shift within the word. With
// the mask ~0x4, chapter 2 is outside.
bool InContent(uint32_t chapter, uint32_t contentMask = MissionCliGetContentMaskB()) {
    return chapter < 32 && (contentMask >> chapter & 1);
}

// Entries are children of the view's page and not of the list, so anything that looks for them
// goes through here.
uint32_t ListPage(uint32_t list) {
    return CtlViewGetPage(FrameGetChild(list, PVP_LIST_VIEW));
}

// The list's entries in order, hidden ones too.
std::vector<uint32_t> Entries(uint32_t page) {
    std::vector<uint32_t> entries;
    // A search that finds nothing leaves id at 0, which ends the loop; that is why id is cleared
    // before the next search, which starts from the code just found.
    uint32_t id = 0, code = 0;
    CtlFrameListFindItem(page, CTL_FRAMELIST_FIRST, 0, &id, &code);
    while (id) {
        entries.push_back(id);
        const uint32_t at = code;
        id = 0;
        CtlFrameListFindItem(page, CTL_FRAMELIST_AFTER, at, &id, &code);
    }
    return entries;
}

// The state starts zeroed, so an entry that does not answer reads as index 0, the empty entry.
PvpEntryState EntryState(uint32_t entry) {
    PvpEntryState state = {};
    FrameSendMsg(entry, PVP_ENTRY_MSG_STATE, nullptr, &state);
    return state;
}

// The agent meets the PvP item's attribute requirement; an item without one does not count.
bool RequirementMet(uint32_t agent, uint32_t pvpItem, bool noneMeets) {
    uint32_t attribute = 0, value = 0;
    if (!pvpItem || !ItemCliGetPvpItemRequirement(pvpItem, &attribute, &value))
        return noneMeets;
    // An agent whose attributes the server never sent meets nothing.
    if (!CharCliAttribHasState(agent) || attribute >= CONST_ATTRIBUTES)
        return false;
    // An attribute the agent has no entry for is not met. Reaching the value is enough: 9 meets a
    // requirement of 9.
    const CharCliAttribEntry* entry = CharCliAgentGetAttribute(agent, attribute);
    return entry && entry->value >= int32_t(value);
}

// What the orders read of an entry: its index, and from it and the agent whether the item's
// requirement is met (items) or the unlock is owned and its sort word (upgrades).
struct SortKey {
    uint32_t index = 0;
    bool met = false;
    bool owned = false;
    uint32_t sort = 0;
};

// Works from the entry's index and agent and looks up requirement and ownership afresh, not from
// the unmet flag the entry keeps for its colours. The order is therefore right even when the entry
// has not been rechecked yet.
SortKey KeyOf(uint32_t entry, bool upgrade) {
    const PvpEntryState state = EntryState(entry);
    SortKey key;
    key.index = state.index;
    if (upgrade) {
        // The empty entry counts as owned with row 0's word.
        key.owned = state.index == 0 || !PvpItemIsUnlockLocked(state.index);
        key.sort = ConstItemPvpGetUnlock(state.index)->sort;
    } else {
        key.met = RequirementMet(state.agent, state.index, false);
    }
    return key;
}

// No event runs while a list is filled, so nothing a key reads changes: a fill compares each
// new entry with many others, and while it runs each entry's key is worked out once.
class SortKeys {
public:
    // One object at a time: the flag and the keys are static, so a second object's end would
    // switch the cache off for the first.
    explicit SortKeys(bool active) { s_active = active; }
    ~SortKeys() {
        s_active = false;
        // The keys are dropped with the fill, because they go stale with the next attribute or
        // unlock change and because an entry id could come to mean another entry.
        s_keys.clear();
    }
    SortKeys(const SortKeys&) = delete;
    SortKeys& operator=(const SortKeys&) = delete;

    // The cache is looked up by entry alone and not by the upgrade flag, so one fill must sort by
    // one of the two orders.
    static SortKey Of(uint32_t entry, bool upgrade) {
        if (!s_active)
            return KeyOf(entry, upgrade);
        // Entry ids serve directly as indices, so the table grows to the highest id asked for;
        // places in between stay unknown.
        if (entry >= s_keys.size())
            s_keys.resize(entry + 1);
        Cached& cached = s_keys[entry];
        if (!cached.known)
            cached = {true, KeyOf(entry, upgrade)};
        return cached.key;
    }

private:
    struct Cached {
        bool known = false;
        SortKey key;
    };
    static inline bool s_active = false;
    static inline std::vector<Cached> s_keys;
};

// The empty entry first, then the requirement met, then ascending index.
int ItemOrder(uint32_t a, uint32_t b) {
    const SortKey x = SortKeys::Of(a, false), y = SortKeys::Of(b, false);
    if (x.index == 0 || y.index == 0)
        return x.index != 0 && y.index == 0;
    if (x.met != y.met)
        return y.met;
    return x.index > y.index;
}

// Owned before unowned, then by sort word.
int UpgradeOrder(uint32_t a, uint32_t b) {
    const SortKey x = SortKeys::Of(a, true), y = SortKeys::Of(b, true);
    if (x.owned != y.owned)
        return y.owned;
    return x.sort > y.sort;
}

// A list of PvP items or of upgrades, fixed at creation by upgradeList. Setup fills it for a slot,
// profession and agent; events then change, reorder or hide entries in place without a new fill.
class List : public UiCtlInstance {
public:
    uint32_t agent = 0;
    uint32_t pageType = PVP_PAGE_NONE;
    uint32_t kindMask = 0;
    uint32_t itemType = PVP_ITEM_TYPE_NONE;
    // Number of entries whose texts the list waits for before it scrolls; 0 means it waits for
    // none.
    uint32_t pending = 0;
    uint32_t profession = PVP_PROFESSION_NONE;
    // Decode notices since the last setup. An entry whose texts are redone reports again, so this
    // can grow past the number of entries.
    uint32_t decoded = 0;
    int32_t selected = -1;
    uint32_t upgradeList = 0;
    // Out of the range Setup accepts, so the first setup cannot match the early return, and events
    // that arrive before it find no slot to look at.
    uint32_t slot = PVP_SLOT_NONE;

    void OnCreate(const FrameCreateMsg* msg) override {
        if (const auto* create = reinterpret_cast<const PvpListCreate*>(msg->createParam)) {
            agent = create->agent;
            kindMask = create->kindMask;
            upgradeList = create->upgradeList;
        }
        if (const uint32_t header =
                FrameCreate(m_frameId, 0, PVP_LIST_HEADER, CtlTextProc, 0, nullptr))
            FrameSetTextStyle(header, HEADER_STYLE);
        const CtlViewPageDesc page = {0, CtlFrameListProc, 0};
        const uint32_t view = FrameCreate(m_frameId, VIEW_STYLES, PVP_LIST_VIEW, UiCtlViewProc,
                                          reinterpret_cast<uintptr_t>(&page), nullptr);
        // Set once the view exists, since the page it goes to is made with the view.
        CtlFrameListSetSortFunc(ListPage(m_frameId), upgradeList ? UpgradeOrder : ItemOrder);
        (void)view;
        FrameRegisterMsg(m_frameId, UI_MSG_PVP_UNLOCKED);
        // Upgrades are sorted by ownership and have no worn item to follow, so attribute and
        // equipment events concern the item list alone.
        if (!upgradeList) {
            FrameRegisterMsg(m_frameId, UI_MSG_CHAR_ATTRIB);
            for (uint32_t event : {uint32_t(ITEM_EVENT_EQUIPPED), uint32_t(ITEM_EVENT_UNPLACED),
                                   uint32_t(ITEM_EVENT_UNEQUIPPED)})
                FrameRegisterMsg(m_frameId, event);
        }
    }
    void OnLayout(const FrameLayoutMsg* msg) override {
        FrameRectF margins = {0, 0, msg->clientWidth, msg->clientHeight};
        const uint32_t header = FrameGetChild(m_frameId, PVP_LIST_HEADER);
        // A hidden header takes no height, and the view gets the whole client area.
        if (header && FrameIsShown(header)) {
            FramePlaceInMargins(
                header, FRAME_MARGINS_LEFT | FRAME_MARGINS_UPPER | FRAME_MARGINS_TAKE_HEIGHT,
                &margins, nullptr);
            FrameMarginsInset(FrameGetFontHeight(m_frameId), FRAME_MARGINS_UPPER, &margins);
        }
        if (const uint32_t view = FrameGetChild(m_frameId, PVP_LIST_VIEW))
            FramePlaceInMargins(view, FRAME_MARGINS_FULL_WIDTH | FRAME_MARGINS_FULL_HEIGHT,
                                &margins, nullptr);
        // Notices that come in while a fill is still running find pending at 0 and start nothing.
        // Setup asks for a new layout at its end, and this call catches the case where the entries
        // were done by then.
        CheckDecoded();
    }
    void OnTimer(const FrameMsgTimer* msg) override {
        if (msg->code == SCROLL_TIMER)
            ScrollToSelection();
    }
    void OnChildNotify(const FrameNotifyMsg* msg) override {
        if (msg->childCode != PVP_LIST_VIEW)
            return;
        // The view passes its page's notifications; the page its items'.
        const auto* item = msg->notifyId == CTL_FRAMELIST_NOTIFY_ITEM
                               ? reinterpret_cast<const FrameNotifyMsg*>(msg->param1)
                               : msg;
        if (!item)
            return;
        switch (item->notifyId) {
        case PVP_ENTRY_NOTIFY_PRESS:
        case PVP_ENTRY_NOTIFY_DOUBLE:
            // A press is reported to the parent even on the entry already selected, because notify
            // is true.
            Select(int32_t(item->param1), true);
            break;
        case PVP_ENTRY_NOTIFY_DECODED:
            ++decoded;
            CheckDecoded();
            break;
        // A question from an entry, answered through the pointer in param2, since an entry keeps
        // just the agent it was created with.
        case PVP_ENTRY_NOTIFY_AGENT:
            if (item->param2)
                *reinterpret_cast<uint32_t*>(item->param2) = agent;
            break;
        default:
            break;
        }
    }

    void Setup(const PvpListSetup& msg) {
        ASSERTMSG(msg.slot < PVP_SLOT_NONE, "msg.slot < ITEM_EQUIP_SLOTS");
        // PVP_PROFESSION_NONE itself is allowed, so 0 to 11 pass.
        ASSERTMSG(msg.profession < PVP_PROFESSION_NONE + 1, "msg.profession < CHAR_PROFESSIONS");
        // Repeating a setup keeps the entries, the selection and the scroll position. The item
        // type counts for upgrades alone, as an item list does not filter by it.
        if (msg.slot == slot && msg.profession == profession && msg.agent == agent &&
            (!upgradeList || msg.itemType == itemType))
            return;
        slot = msg.slot, profession = msg.profession, agent = msg.agent;
        pageType = msg.pageType, itemType = msg.itemType;
        const uint32_t header = FrameGetChild(m_frameId, PVP_LIST_HEADER);
        if (upgradeList) {
            const uint32_t kind = PvpGetServices().upgradeKindText(itemType, kindMask);
            // Without a text for the kind the header is hidden, and OnLayout gives its room to the
            // view.
            FrameShow(header, kind != PVP_TEXT_NONE);
            if (kind != PVP_TEXT_NONE) {
                const std::u16string name = TextEncode(kind);
                CtlTextSetText(header,
                               TextEncodeParams(TEXT_UPGRADES, TEXT_PARAM_CODED1, name.c_str(), 0));
            }
        } else {
            CtlTextSetText(header, TextEncode(TEXT_ITEMS));
        }
        // Reset before the entries are made, so that notices sent while they are being added are
        // counted for this fill.
        pending = decoded = 0;
        // The old selection is dropped without a notice. It also has to go before UpdateEmpty runs
        // below, which would otherwise move a selected empty entry on to another while no other
        // entry is in the list.
        selected = -1;
        const uint32_t page = ListPage(m_frameId);
        CtlFrameListClear(page);
        // The item list gets its empty entry here and not in Fill, because Fill can return early
        // for a hero and that page still needs it.
        if (!upgradeList) {
            int shown = 0;
            const uint32_t inventory = PvpGetServices().agentInventory(agent);
            const PvpEntryCreate empty = {agent, 0, ItemCliGetEquippedItem(inventory, slot, &shown),
                                          slot};
            CtlFrameListAddItem(page, 0, 0, PvpItemEntryProc, reinterpret_cast<uintptr_t>(&empty));
            UpdateEmpty();
        }
        Fill();
        FrameInvalidateLayout(m_frameId);
    }

    // Walks the whole table, adds the rows that pass the filters under their table index as code,
    // and sorts them while the keys are still cached.
    void Fill() {
        const SortKeys keys(true);
        const uint32_t page = ListPage(m_frameId);
        // Read once: a fill walks every row, and nothing it does changes the content.
        const uint32_t content = MissionCliGetContentMaskB();
        uint32_t added = 0;
        if (!upgradeList) {
            // For an agent that is not the controlled one, pages 3 to 7 take no items from the
            // table. Returning here also leaves pending at 0, so such a list does not wait for
            // texts or scroll.
            if (pageType > 2 && agent != CharCliAgentGetControlled())
                return;
            for (uint32_t i = 1; i <= PVP_ITEMS_LAST; ++i) {
                // A row needs a file, a chapter in the content, a flag the mask asks for, and the
                // right profession, slot and page. PVP_KIND_ITEMS has all bits set, so there any
                // non-zero flags pass. The page check is needed beside the slot check because page
                // types 0 and 1 share slot 0.
                const ConstPvpItemRow* row = ConstItemPvpGetItem(i);
                if (!row->file || !InContent(row->chapter, content) || !(row->flags & kindMask) ||
                    (row->profession != PVP_PROFESSION_NONE && row->profession != profession) ||
                    ItemCliGetTypeEquipSlot(row->type) != slot ||
                    !PvpItemTypeBelongsToPage(row->type, pageType))
                    continue;
                const PvpEntryCreate create = {agent, i, 0, slot};
                CtlFrameListAddItem(page, 0, i, PvpItemEntryProc,
                                    reinterpret_cast<uintptr_t>(&create));
                ++added;
            }
        } else {
            for (uint32_t i = 1; i <= PVP_UNLOCKS_LAST; ++i) {
                // As for items, a row of profession 11 suits any profession. The kind mask picks
                // which upgrade list the row belongs to, and the chosen item's type decides
                // whether it fits.
                const ConstPvpUnlockRow* row = ConstItemPvpGetUnlock(i);
                if (!row->file || !InContent(row->chapter, content) ||
                    (row->flags & CONST_PVP_UNLOCK_HIDDEN) || !(row->kind & kindMask) ||
                    (row->profession != PVP_PROFESSION_NONE && row->profession != profession) ||
                    !PvpItemUpgradeFits(itemType, row->itemType))
                    continue;
                const PvpEntryCreate create = {agent, i, 0, slot};
                CtlFrameListAddItem(page, 0, i, PvpUpgradeEntryProc,
                                    reinterpret_cast<uintptr_t>(&create));
                ++added;
            }
            // The empty entry is added after the rows because it is wanted only beside real
            // upgrades; a list without any stays empty and answers PVP_LIST_MSG_HAS_ENTRIES with
            // 0.
            if (added) {
                const PvpEntryCreate empty = {agent, 0, 0, slot};
                CtlFrameListAddItem(page, 0, 0, PvpUpgradeEntryProc,
                                    reinterpret_cast<uintptr_t>(&empty));
            }
        }
        CtlFrameListSort(page);
        // Counts what is in the list, the empty entry and hidden ones included, as they report
        // their texts too.
        pending = CountEntries();
    }

    uint32_t CountEntries() const { return uint32_t(Entries(ListPage(m_frameId)).size()); }

    // The item now equipped in the slot shows only when it was made as a PvP item, or for a
    // hero's page that the hero cannot fill.
    void UpdateEmpty() {
        if (upgradeList || slot == PVP_SLOT_NONE)
            return;
        const uint32_t page = ListPage(m_frameId);
        int shown = 0;
        const uint32_t equipped =
            ItemCliGetEquippedItem(PvpGetServices().agentInventory(agent), slot, &shown);
        // data stays null for a bare slot, which hides the empty entry.
        const ItemCliData* data = equipped ? ItemCliGetData(equipped) : nullptr;
        const uint32_t both = ITEM_FLAG_PVP | FLAG_EMPTY_SHOWN;
        // Both bits must be set in the item's flags. The second case has no regard for flags: a
        // hero wearing something on pages 3 to 7 shows it, as those pages hold no other entry.
        const bool show = (data && (data->flags & both) == both) ||
                          (equipped && agent != CharCliAgentGetControlled() && pageType >= 3);
        CtlFrameListShowItem(page, 0, show ? 1 : 0);
        // A hidden entry must not stay selected. The move is told to the parent, which did not ask
        // for it; with no entry left to show, the selection becomes -1.
        if (selected == 0 && !show)
            Select(FirstShown(), true);
    }

    int32_t FirstShown() const {
        uint32_t id = 0, code = 0;
        CtlFrameListFindShownItem(ListPage(m_frameId), CTL_FRAMELIST_FIRST, 0, &id, &code);
        return id ? int32_t(code) : -1;
    }

    // Moves the selection mark and stores the code. A code that is missing or hidden falls to the
    // first shown entry, or to -1 when there is none.
    void Select(int32_t code, bool notify) {
        const uint32_t page = ListPage(m_frameId);
        // Selecting the same code again does nothing unless a notice is wanted, in which case it
        // goes through once more.
        if (code == selected && !notify)
            return;
        // The old entry's frame may be gone, so it is looked up by code and skipped when not
        // found.
        if (code != selected && selected != -1)
            if (const uint32_t old = CtlFrameListGetItemFrameId(page, uint32_t(selected)))
                FrameSendMsg(old, PVP_ENTRY_MSG_SELECT, nullptr, nullptr);
        if (code != -1) {
            const uint32_t entry = CtlFrameListGetItemFrameId(page, uint32_t(code));
            if (!entry || !CtlFrameListIsItemShown(page, uint32_t(code))) {
                code = FirstShown();
                // The caller gets another code than it asked for, so it is told even if it wanted
                // no notice. Asking for 300 on the boots page ends at 14, with a notification.
                notify = true;
            }
        }
        // Stored before the notice goes out, so a parent that asks for the selection from its
        // handler reads the new one.
        selected = code;
        if (code != -1)
            if (const uint32_t entry = CtlFrameListGetItemFrameId(page, uint32_t(code)))
                FrameSendMsg(entry, PVP_ENTRY_MSG_SELECT, reinterpret_cast<const void*>(1),
                             nullptr);
        // The 64-bit step keeps the sign, so that -1 reads as -1 again once the receiver casts the
        // parameter back to int32_t.
        if (notify)
            FrameNotify(m_frameId, PVP_LIST_NOTIFY_SELECTED, uintptr_t(int64_t(selected)), 0);
    }

    // Starts the scroll timer once per fill, as pending goes back to 0 here. The compare is not
    // for equality because entries that redo their texts are counted again.
    void CheckDecoded() {
        if (pending && decoded >= pending) {
            pending = 0;
            FrameSetTimer(m_frameId, SCROLL_TIMER, SCROLL_SECONDS);
        }
    }

    // Runs a quarter of a second after the last text was decoded, since the decoded texts have the
    // entries laid out again and move them.
    void ScrollToSelection() {
        const uint32_t view = FrameGetChild(m_frameId, PVP_LIST_VIEW);
        const uint32_t page = ListPage(m_frameId);
        const uint32_t entry =
            selected >= 0 ? CtlFrameListGetItemFrameId(page, uint32_t(selected)) : 0;
        if (!view || !entry)
            return;
        FramePoint pos = {}, size = {}, parent = {};
        FrameGetRect(entry, &pos, &size, &parent, nullptr);
        // y grows upwards, so the offset is the distance from the page's upper edge down to the
        // entry's. On a page 500 high, an entry at y 300 and 80 tall gives 500 - 380 = 120.
        CtlViewSetVScrollPos(view, int32_t(parent.y - (pos.y + size.y)));
    }

    // resort is true for an attribute change, which can carry items across the line between met
    // and unmet; the plain recheck message keeps the order.
    void Recheck(bool resort) {
        const uint32_t page = ListPage(m_frameId);
        for (uint32_t entry : Entries(page))
            FrameSendMsg(entry, PVP_ENTRY_MSG_RECHECK, nullptr, nullptr);
        if (resort)
            CtlFrameListSort(page);
    }
};

// Null as long as the frame has no instance, so the message handlers test it before use.
List* ListOf(const FrameMsgHdr* hdr) {
    return hdr->param && *hdr->param ? static_cast<List*>(UiCtlInstanceGet(hdr)) : nullptr;
}

// One line of a list: a picture, a name and a description. index is the table row and the list
// code; index 0 is the empty entry, which in an item list carries the equipped item.
class Entry : public UiCtlInstance {
public:
    // Set for items with an attribute requirement the agent does not reach. Upgrades leave it at
    // 0.
    uint32_t unmet = 0;
    uint32_t index = 0;
    uint32_t item = 0;
    uint32_t decodedBits = 0;
    uint32_t selected = 0;
    uint32_t slot = PVP_SLOT_NONE;
    // Filled in by EntryProc after creation, so OnCreate cannot go by it yet; whatever depends on
    // it belongs in Init or later.
    uint32_t kind = 0;
    uint32_t agent = 0;

    void OnCreate(const FrameCreateMsg* msg) override {
        if (const auto* create = reinterpret_cast<const PvpEntryCreate*>(msg->createParam)) {
            agent = create->agent;
            index = create->index;
            item = create->item;
            slot = create->slot;
        }
        const uint32_t image =
            FrameCreate(m_frameId, 0, ENTRY_IMAGE, GmCtlItemImageProc, 0, nullptr);
        FrameSetMouseFlags(image, 0, 0xFFFFFFFF);
        FrameCreate(m_frameId,
                    FRAME_STYLE_PARENT_LAYOUT | FRAME_STYLE_PARENT_SIZE | CTLTEXT_STYLE_VCENTER,
                    ENTRY_NAME, CtlTextProc, 0, nullptr);
        FrameCreate(m_frameId, 0x40300, ENTRY_DESCRIPTION, CtlTextProc, 0, nullptr);
    }
    // Second half of the creation, run by EntryProc once kind is known.
    void Init() {
        const uint32_t image = FrameGetChild(m_frameId, ENTRY_IMAGE);
        if (kind) {
            const GmCtlItemImageItem shown = {0, index, GM_CTL_ITEM_KIND_UNLOCK};
            FrameSendMsg(image, GM_CTL_ITEM_IMAGE_MSG_SET_ITEM, &shown, nullptr);
        } else {
            // No item and no PvP item (the empty entry of a bare slot) shows nothing.
            const GmCtlItemImageItem shown = {0, item ? item : index,
                                              item || !index ? GM_CTL_ITEM_KIND_ITEM
                                                             : GM_CTL_ITEM_KIND_PVP};
            FrameSendMsg(image, GM_CTL_ITEM_IMAGE_MSG_SET_ITEM, &shown, nullptr);
            // An item without a requirement counts as met here, unlike in the sort.
            unmet = index && !RequirementMet(agent, index, true);
        }
        ImageFlags();
        // After unmet is worked out, which the description's colour is chosen by.
        Texts(true);
        FrameRegisterMsg(m_frameId, UI_MSG_PVP_UNLOCKED);
        if (!kind)
            for (uint32_t event : {uint32_t(ITEM_EVENT_EQUIPPED), uint32_t(ITEM_EVENT_UNPLACED),
                                   uint32_t(ITEM_EVENT_UNEQUIPPED)})
                FrameRegisterMsg(m_frameId, event);
    }
    // Items and the empty entry are not subject to locks. The index test also keeps unlock 0 from
    // being looked up for the empty entry.
    bool Locked() const { return kind && index && PvpItemIsUnlockLocked(index); }
    void ImageFlags() {
        const uint32_t flags = Locked() ? IMAGE_FLAGS_LOCKED : IMAGE_FLAGS;
        FrameSendMsg(FrameGetChild(m_frameId, ENTRY_IMAGE), GM_CTL_ITEM_IMAGE_MSG_SET_FLAGS,
                     reinterpret_cast<const void*>(uintptr_t(flags)), nullptr);
        FrameInvalidate(m_frameId);
    }
    // fresh: the entry was just made, and its description control holds no text yet.
    void Texts(bool fresh = false) {
        const char16_t* name = nullptr;
        const char16_t* description = nullptr;
        uint32_t chapter = 0;
        bool hasChapter = false;
        if (index == 0) {
            if (!kind && item)
                ItemCliFormatItemTextQty(item, 0, ITEM_QUANTITY_TEXT, &name, &description);
            else
                name = TextEncode(TEXT_NO_ITEM);
        } else if (!kind) {
            ItemCliFormatPvpItemName(index, 0, &name, &description);
            chapter = ConstItemPvpGetItem(index)->chapter, hasChapter = true;
        } else {
            AccountCliGetUnlockText(index, 0, &name, &description);
            chapter = ConstItemPvpGetUnlock(index)->chapter, hasChapter = true;
        }
        // Either text can come back null, which is shown as an empty string.
        const std::u16string nameText = name ? name : u"";
        const std::u16string descriptionText = description ? description : u"";
        const uint32_t nameFrame = FrameGetChild(m_frameId, ENTRY_NAME);
        const uint32_t descriptionFrame = FrameGetChild(m_frameId, ENTRY_DESCRIPTION);
        const bool outside = hasChapter && !InContent(chapter);
        // Grey covers a chapter outside the content as well as a locked upgrade, disables the
        // entry, and outweighs the colour for an unmet requirement.
        const bool grey = outside || Locked();
        const uint32_t nameColor = grey ? COLOR_GREY_NAME : COLOR_NAME;
        const uint32_t descriptionColor =
            grey ? COLOR_GREY_DESCRIPTION : (unmet ? COLOR_UNMET : COLOR_DESCRIPTION);
        FrameEnable(m_frameId, grey ? 0 : 1);
        CtlTextSetColor(nameFrame, &nameColor);
        CtlTextSetColor(descriptionFrame, &descriptionColor);
        // Cleared first because this runs again on rechecks, and a chapter tip from an earlier run
        // must not outlast its cause.
        FrameClearTooltip(m_frameId);
        if (outside) {
            const std::u16string chapterName = TextEncode(ConstChapterGetName(chapter));
            const std::u16string tip =
                TextEncodeParams(TEXT_CHAPTER_TIP, TEXT_PARAM_CODED1, chapterName.c_str(), 0);
            // The size is in bytes and includes the terminating zero: a tip of 10 characters
            // passes 22.
            FrameSetTooltip(m_frameId, 0, UiTipProc, tip.c_str(),
                            uint32_t((tip.size() + 1) * sizeof(char16_t)));
        }
        // Cleared before the decodes start, so a text that is redone makes the entry report to the
        // list once more.
        decodedBits = 0;
        CtlTextSetText(nameFrame, nameText.c_str());
        // A new control left without text is what an empty one shows (nothing, hidden), and
        // it spares the hidden frame a decode and the placements its decoded size would ask.
        if (!fresh || !descriptionText.empty())
            CtlTextSetText(descriptionFrame, descriptionText.c_str());
        FrameShow(descriptionFrame, !descriptionText.empty());
        // The entry decodes the same strings on its own frame, beside the two text controls, in
        // order to hear when they are ready.
        FrameDecodeText(m_frameId, nameText.c_str(), DECODED_NAME);
        // There is nothing to decode, so the bit is set at once. Without it the entry would not
        // complete, and the list would wait for it and not scroll.
        if (descriptionText.empty())
            decodedBits |= DECODED_DESCRIPTION;
        else
            FrameDecodeText(m_frameId, descriptionText.c_str(), DECODED_DESCRIPTION);
    }
    // Reports when the second of the two bits arrives and not again after that: with the
    // description in first, bits go 2, then 3, and the notice is sent at 3.
    void OnTextDecoded(const void* msg) override {
        const uint32_t value = *static_cast<const uint32_t*>(msg);
        const bool before = decodedBits == (DECODED_NAME | DECODED_DESCRIPTION);
        decodedBits |= value & (DECODED_NAME | DECODED_DESCRIPTION);
        if (!before && decodedBits == (DECODED_NAME | DECODED_DESCRIPTION))
            FrameNotify(m_frameId, PVP_ENTRY_NOTIFY_DECODED, 0, 0);
    }
    // An item redoes its texts just when its requirement turned met or unmet, which spares a long
    // list the decodes. An upgrade redoes them each time, as a changed lock alters its colours and
    // whether it is enabled.
    void Recheck() {
        ImageFlags();
        if (!kind) {
            const uint32_t was = unmet;
            unmet = index && !RequirementMet(agent, index, true);
            if (unmet != was)
                Texts();
        } else {
            Texts();
        }
    }
    void OnMouseDown(const FrameMouseMsg* msg) override {
        if (msg->button != 0)
            return;
        char16_t path[FILE_ID_PATH_CHARS];
        FileIdToPath(CLICK_SOUND, path);
        // The sound's handle is not needed past the start, so it is given back at once.
        HandleCloseIfOpen(UiSoundPlay(path, 0));
        // The entry does not mark itself. The list hears of the press, selects, and sends the mark
        // back as PVP_ENTRY_MSG_SELECT.
        FrameNotify(m_frameId, msg->doubleClick ? PVP_ENTRY_NOTIFY_DOUBLE : PVP_ENTRY_NOTIFY_PRESS,
                    index, 0);
    }
    void OnPaint(const FramePaintMsg* msg) override {
        UiArtDrawHighlight(m_frameId, msg->client, selected, FrameIsUnderMouse(m_frameId), 0,
                           nullptr);
    }
    void OnLayout(const FrameLayoutMsg* msg) override {
        // A quarter of the font height stays free above and below; OnMeasure adds the matching
        // half.
        const float quarter = FrameGetFontHeight(m_frameId) / 4;
        FrameRectF margins = {0, quarter, msg->clientWidth, msg->clientHeight - quarter};
        const FramePoint image = kind ? FramePoint{26, 32} : FramePoint{52, 64};
        // Anchored at the lower left as a set rectangle would be, but an image left where it
        // was (the entry laid out again for its decoded texts) is not placed again.
        if (const uint32_t child = FrameGetChild(m_frameId, ENTRY_IMAGE))
            FrameSetAnchoredRect(child, {0, margins.y2 - image.y}, image,
                                 FRAME_PLACE_LEFT | FRAME_PLACE_LOWER);
        // The texts start half a font height right of the picture: with a font height of 16, at 52
        // + 8 = 60 for an item and at 34 for an upgrade.
        margins.x1 += image.x + FrameGetFontHeight(m_frameId) / 2;
        // The name comes first and takes its height off the top, the description gets the room
        // below. A hidden description is passed over.
        for (uint32_t code : {ENTRY_NAME, ENTRY_DESCRIPTION})
            if (const uint32_t child = FrameGetChild(m_frameId, code); child && FrameIsShown(child))
                FramePlaceInMargins(child,
                                    FRAME_MARGINS_UPPER | FRAME_MARGINS_FULL_WIDTH |
                                        FRAME_MARGINS_TAKE_HEIGHT,
                                    &margins, nullptr);
    }
    // The entry is as tall as its picture or three lines, whichever is more, plus the margins.
    // With a font height of 16 an item gets 64 + 8 = 72 and an upgrade 48 + 8 = 56.
    void OnMeasure(const FrameMeasureMsg* msg) override {
        const float font = FrameGetFontHeight(m_frameId);
        const float image = kind ? 32.0f : 64.0f;
        *msg->desired = {msg->availWidth, std::max(image, 3 * font) + font / 2};
    }
    // The slot's item changed: the empty entry follows it.
    void OnEvent(uint32_t msgId, const uint32_t* words) {
        if (msgId == UI_MSG_PVP_UNLOCKED) {
            Recheck();
            return;
        }
        // What follows concerns just the empty entry of an item list, and needs the event's
        // record.
        if (kind || index != 0 || !words)
            return;
        if (msgId == ITEM_EVENT_EQUIPPED) {
            // The list is asked for its present agent; if it leaves the 0 untouched, the agent
            // from creation is used. The event counts when it names that agent's inventory and
            // this entry's slot.
            uint32_t owner = 0;
            FrameNotify(m_frameId, PVP_ENTRY_NOTIFY_AGENT, 0, reinterpret_cast<uintptr_t>(&owner));
            if (words[0] != PvpGetServices().agentInventory(owner ? owner : agent) ||
                words[2] != slot)
                return;
            item = words[1];
            const GmCtlItemImageItem shown = {0, item, GM_CTL_ITEM_KIND_ITEM};
            FrameSendMsg(FrameGetChild(m_frameId, ENTRY_IMAGE), GM_CTL_ITEM_IMAGE_MSG_SET_ITEM,
                         &shown, nullptr);
            Texts();
        } else if (words[1] == item && item) {
            const GmCtlItemImageItem none = {0, 0, 0};
            FrameSendMsg(FrameGetChild(m_frameId, ENTRY_IMAGE), GM_CTL_ITEM_IMAGE_MSG_SET_ITEM,
                         &none, nullptr);
        }
    }
};

Entry* EntryOf(const FrameMsgHdr* hdr) {
    return hdr->param && *hdr->param ? static_cast<Entry*>(UiCtlInstanceGet(hdr)) : nullptr;
}

// The frame messages an entry answers (keep the list with Entry's handlers); its own ids and
// the events it registers for come from FRAME_MSG_EX up. A list of a hundred entries is
// placed, measured and told of its children's changes many times a step: the rest go past.
void DeclareEntryMessages(FrameProc proc) {
    static constexpr uint32_t HANDLED[] = {
        FRAME_MSG_PAINT,  FRAME_MSG_CREATE,  FRAME_MSG_DESTROY,     FRAME_MSG_MOUSE_DOWN,
        FRAME_MSG_LAYOUT, FRAME_MSG_MEASURE, FRAME_MSG_DECODED_TEXT};
    FrameDeclareHandled(proc, HANDLED, uint32_t(std::size(HANDLED)), false);
}

// Shared by both entry classes. The entry's own messages and events are answered here, the rest
// goes to the instance procedure, which also creates and destroys the Entry.
uint32_t EntryProc(const FrameMsgHdr* hdr, const void* arg, void* out, uint32_t kind) {
    Entry* entry = EntryOf(hdr);
    switch (hdr->msgId) {
    // Sent for the class and not for a frame. The procedure declared must be the one the class was
    // made with, hence the choice by kind.
    case FRAME_MSG_CLASS_START:
        DeclareEntryMessages(kind ? PvpUpgradeEntryProc : PvpItemEntryProc);
        return 0;
    case PVP_ENTRY_MSG_INDEX:
        if (entry && out)
            *static_cast<uint32_t*>(out) = entry->index;
        return 1;
    case PVP_ENTRY_MSG_SELECT:
        if (entry) {
            const uint32_t on = arg ? 1 : 0;
            // A locked upgrade refuses the mark, although the list may still hold its code as
            // selected.
            entry->selected = on && entry->Locked() ? 0 : on;
            FrameInvalidate(hdr->frameId);
        }
        return 1;
    case PVP_ENTRY_MSG_RECHECK:
        if (entry)
            entry->Recheck();
        return 1;
    case PVP_ENTRY_MSG_STATE:
        if (entry && out)
            *static_cast<PvpEntryState*>(out) = {entry->unmet,    entry->index, entry->item,
                                                 entry->selected, entry->kind,  entry->agent};
        return 1;
    case UI_MSG_PVP_UNLOCKED:
    case ITEM_EVENT_EQUIPPED:
    case ITEM_EVENT_UNPLACED:
    case ITEM_EVENT_UNEQUIPPED:
        if (entry)
            entry->OnEvent(hdr->msgId, static_cast<const uint32_t*>(arg));
        return 1;
    default:
        break;
    }
    const uint32_t result = UiCtlInstanceProc<Entry>(hdr, arg, out);
    // The instance exists only after the base procedure has handled the creation, so it is looked
    // up anew: the pointer taken at the top is from before.
    if (hdr->msgId == FRAME_MSG_CREATE) {
        if (Entry* made = EntryOf(hdr)) {
            made->kind = kind;
            made->Init();
        }
    }
    return result;
}

} // namespace

uint32_t PvpItemEntryProc(const FrameMsgHdr* hdr, const void* arg, void* out) {
    return EntryProc(hdr, arg, out, 0);
}

// Differs from PvpItemEntryProc by the kind alone, which decides picture, texts, sizes and whether
// the entry can be locked.
uint32_t PvpUpgradeEntryProc(const FrameMsgHdr* hdr, const void* arg, void* out) {
    return EntryProc(hdr, arg, out, 1);
}

uint32_t PvpItemListProc(const FrameMsgHdr* hdr, const void* arg, void* out) {
    List* list = ListOf(hdr);
    switch (hdr->msgId) {
    case PVP_LIST_MSG_SELECTED:
        if (list && out)
            *static_cast<int32_t*>(out) = list->selected;
        return 1;
    case PVP_LIST_MSG_HAS_ENTRIES:
        // Hidden entries count as well, so an item list that has been set up answers 1 even if
        // just its hidden empty entry is there.
        if (list && out)
            *static_cast<uint32_t*>(out) = list->CountEntries() ? 1 : 0;
        return 1;
    case PVP_LIST_MSG_SELECT:
        // The argument is the code itself and not a pointer to it, so a null argument selects code
        // 0, the empty entry.
        if (list)
            list->Select(int32_t(reinterpret_cast<intptr_t>(arg)), false);
        return 1;
    case PVP_LIST_MSG_SETUP:
        if (list && arg)
            list->Setup(*static_cast<const PvpListSetup*>(arg));
        return 1;
    case PVP_LIST_MSG_RECHECK:
        if (list)
            list->Recheck(false);
        return 1;
    case UI_MSG_CHAR_ATTRIB:
        if (list && !list->upgradeList)
            list->Recheck(true);
        return 1;
    // The entries are registered for this event themselves and redo their own looks, so the list
    // has only to sort. It does not matter who hears it first, as the sort reads the account's
    // bits directly.
    case UI_MSG_PVP_UNLOCKED:
        if (list)
            CtlFrameListSort(ListPage(hdr->frameId));
        return 1;
    // The empty entry updates its picture and text on its own; the list decides whether it is
    // shown and moves the selection if it has to be hidden.
    case ITEM_EVENT_EQUIPPED:
    case ITEM_EVENT_UNPLACED:
    case ITEM_EVENT_UNEQUIPPED:
        if (list)
            list->UpdateEmpty();
        return 1;
    default:
        return UiCtlInstanceProc<List>(hdr, arg, out);
    }
}
