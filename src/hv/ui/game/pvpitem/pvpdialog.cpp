// The "PvpItemCreate" dialog and its pages: the agent roster, a page per equipment category
// with its item, upgrade and dye choices, the equip box and the create button that sends one
// request, asking first before it replaces an equipped item that was not made as a PvP item.
#include <algorithm>

#include "base/os/win32/exe/errdump/errapi.h"
#include "base/rtl/log.h"
#include "engine/controls/ctlapi.h"
#include "engine/dialog/dlgapi.h"
#include "engine/text/textapi.h"
#include "hv/account/cli/acctcliapi.h"
#include "hv/char/cli/charcliapi.h"
#include "hv/const/constitem.h"
#include "hv/item/cli/itemcliapi.h"
#include "hv/ui/controls/uictlapi.h"
#include "hv/ui/controls/uictlinstance.h"
#include "hv/ui/controls/uigameservices.h"
#include "hv/ui/game/pvpitem/pvpitemapi.h"

namespace {

// Indexed by page type, which is also the code the page is added under.
constexpr uint32_t TAB_TEXTS[PVP_PAGE_TYPES] = {54107, 54108, 50509, 54109,
                                                54110, 54111, 54112, 54113};
// Maps the picker's colour index to the dye value that is sent: index 0 is dye 9 and index 1 is
// dye 2.
constexpr uint32_t DYE_COLORS[PVP_DYES] = {9, 2, 3, 4, 5, 6, 7, 8};
constexpr uint32_t TEXT_CREATE = 50505;
constexpr uint32_t TEXT_EQUIP = 50504;
constexpr uint32_t TEXT_NOT_OWN = 70165;
constexpr uint32_t TEXT_PAGE = 50506;
constexpr uint32_t TEXT_CONFIRM = 55532;
constexpr uint32_t TEXT_CANCEL = 26;
constexpr uint32_t TEXT_NOTICE = 70164;
constexpr uint32_t TEXT_OK = 23;
constexpr uint32_t ROSTER_STYLES = FRAME_STYLE_PARENT_LAYOUT | FRAME_STYLE_PARENT_SIZE;
constexpr uint32_t PAGES_STYLES = FRAME_STYLE_PARENT_LAYOUT;
constexpr uint32_t CREATE_STYLES = 0x20100;
constexpr uint32_t EQUIP_STYLES = 0x8100;
constexpr uint32_t NOTE_STYLES = FRAME_STYLE_PARENT_LAYOUT;
constexpr uint32_t CONFIRM_STYLES = 0x254030;
constexpr uint32_t NOTICE_STYLES = 0x288030;
constexpr uint32_t ROSTER_MSG_AGENT = 70;
constexpr uint32_t ROSTER_NOTIFY_AGENT = 6;
constexpr uint32_t PICKER_MSG_SET = 71;
constexpr uint32_t ITEM_FLAG_MADE = 0x10;
// Runs parallel to UPGRADE_KINDS: the same index names a list's child code and the kind of upgrade
// it takes.
constexpr uint32_t UPGRADE_LISTS[3] = {PVP_PAGE_UPGRADES_A, PVP_PAGE_UPGRADES_B,
                                       PVP_PAGE_UPGRADES_C};
constexpr uint32_t UPGRADE_KINDS[3] = {PVP_KIND_UPGRADE_A, PVP_KIND_UPGRADE_B, PVP_KIND_UPGRADE_C};
constexpr float CREATE_MIN_WIDTH = 120;

// The colour picker's create record.
struct PickerCreate {
    const uint32_t* colors;
    uint32_t a, b, count, columns, c;
};

// Returns the flags of the item worn in the slot and its id through item. PVP_SLOT_NONE or above
// gives 0 for both. An item whose data is not there gives flags 0 but still its id, so callers
// test the id separately.
uint32_t EquippedFlags(uint32_t inventory, uint32_t slot, uint32_t* item) {
    int shown = 0;
    *item = slot < PVP_SLOT_NONE ? ItemCliGetEquippedItem(inventory, slot, &shown) : 0;
    const ItemCliData* data = *item ? ItemCliGetData(*item) : nullptr;
    return data ? data->flags : 0;
}

// Folds any value past the known professions into PVP_PROFESSION_NONE, which makes SetAgent and
// Refresh stop early, so a bad value never reaches the lists.
uint32_t Profession(uint32_t agent) {
    const uint32_t profession = CharCliProfessionGetPrimary(agent);
    if (profession > PVP_PROFESSION_NONE)
        LogMsgA(2, "PvP items: agent %u has profession %u; nothing is listed", agent, profession);
    return std::min(profession, PVP_PROFESSION_NONE);
}

// The page whose items the agent's weapon belongs to.
int32_t WeaponPage(uint32_t agent) {
    const uint32_t inventory = PvpGetServices().agentInventory(agent);
    int shown = 0;
    uint32_t weapon = ItemCliGetEquippedItem(inventory, 0, &shown);
    // Slot 1 is tried when slot 0 is empty.
    if (!weapon)
        weapon = ItemCliGetEquippedItem(inventory, 1, &shown);
    const ItemCliData* data = weapon ? ItemCliGetData(weapon) : nullptr;
    // Pages 0 to 2 are tested in turn; without item data the loop does not run at all.
    for (uint32_t page = 0; page < 3 && data; ++page)
        if (PvpItemTypeBelongsToPage(data->type, page))
            return int32_t(page);
    // Page 3, the first one after those tested, opens when the agent holds nothing that fits them.
    return 3;
}

// Returns the list's selected id, or -1 when the list is missing, hidden or has no selection. A
// hidden upgrade list thus adds nothing to a creation record, even if it still remembers a choice.
int32_t ListSelection(uint32_t list) {
    int32_t code = -1;
    if (list && FrameIsShown(list))
        FrameSendMsg(list, PVP_LIST_MSG_SELECTED, nullptr, &code);
    return code;
}

// One page of the dialog: an item list, three upgrade lists and a dye picker. The choices stay in
// the child controls, apart from color, and Record collects them on request. The page reports
// changes by notifications, and the dialog sends it back the agent, the colour and the order to
// refill.
class Page : public UiCtlInstance {
public:
    uint32_t pageType = 0;
    uint32_t agent = 0;
    uint32_t profession = PVP_PROFESSION_NONE;
    // An index into DYE_COLORS, not a dye value.
    uint32_t color = 0;

    void OnCreate(const FrameCreateMsg* msg) override {
        if (const auto* create = reinterpret_cast<const PvpPageCreate*>(msg->createParam)) {
            agent = create->agent;
            pageType = create->pageType;
        }
        if (const uint32_t text = FrameCreate(m_frameId, FRAME_STYLE_PARENT_LAYOUT, PVP_PAGE_TEXT,
                                              CtlTextProc, 0, nullptr))
            CtlTextSetText(text, TextEncode(TEXT_PAGE));
        // This record and the ones below are locals passed by address, so they are valid just for
        // the duration of the FrameCreate call.
        const PvpListCreate items = {agent, PVP_KIND_ITEMS, 0};
        if (const uint32_t list = FrameCreate(m_frameId, 0, PVP_PAGE_ITEMS, PvpItemListProc,
                                              reinterpret_cast<uintptr_t>(&items), nullptr))
            FrameSetDepth(list, 1);
        for (uint32_t i = 0; i < 3; ++i) {
            const PvpListCreate upgrades = {agent, UPGRADE_KINDS[i], 1};
            FrameCreate(m_frameId, 0, UPGRADE_LISTS[i], PvpItemListProc,
                        reinterpret_cast<uintptr_t>(&upgrades), nullptr);
        }
        const PickerCreate picker = {DYE_COLORS, 0, 0, PVP_DYES, 1, 0};
        FrameCreate(m_frameId, FRAME_STYLE_PARENT_LAYOUT, PVP_PAGE_PICKER,
                    UiGameGet().colorPickProc, reinterpret_cast<uintptr_t>(&picker), nullptr);
        // Comes last because it looks up the picker child to show or hide it.
        SetAgent(agent);
    }

    uint32_t Slot() const { return PvpItemPageTypeSlot(pageType); }
    // For an agent other than the controlled one, pages after 2 have no picker. Page 3 has none
    // for professions 6 and 9, whoever the agent is.
    bool PickerShown() const {
        const bool controlled = agent == CharCliAgentGetControlled();
        if (!controlled && pageType > 2)
            return false;
        return !(pageType == 3 && (profession == 6 || profession == 9));
    }

    // Takes over the agent and adjusts the picker, but does not refill the lists; that waits for
    // Refresh. Without a known profession the picker stays as it was.
    void SetAgent(uint32_t a) {
        agent = a;
        profession = Profession(agent);
        if (profession == PVP_PROFESSION_NONE)
            return;
        if (const uint32_t picker = FrameGetChild(m_frameId, PVP_PAGE_PICKER))
            FrameShow(picker, PickerShown() ? 1 : 0);
    }

    // Refills the three upgrade lists for an item type and selects what can be selected. given may
    // be null when count is 0, as when the user picks another item.
    void SetupUpgrades(uint32_t itemType, const uint32_t* given, uint32_t count) {
        for (uint32_t i = 0; i < 3; ++i) {
            const uint32_t list = FrameGetChild(m_frameId, UPGRADE_LISTS[i]);
            ASSERTMSG(list, "list");
            // A list hidden by an earlier item type must come back first; it is hidden again below
            // if the new type leaves it empty.
            FrameShow(list, 1);
            const PvpListSetup setup = {agent, pageType, itemType, profession, Slot()};
            FrameSendMsg(list, PVP_LIST_MSG_SETUP, &setup, nullptr);
            bool chosen = false;
            for (uint32_t g = 0; g < count && !chosen; ++g) {
                // Zero means no upgrade, and ids past the table must be skipped before the lookup
                // below.
                if (!given[g] || given[g] >= ITEM_PVP_UNLOCK_COUNT)
                    continue;
                // kind is tested as a bit mask. The first given upgrade that matches wins, so the
                // order of the given ids does not have to follow the order of the lists.
                if (ConstItemPvpGetUnlock(given[g])->kind & UPGRADE_KINDS[i]) {
                    FrameSendMsg(list, PVP_LIST_MSG_SELECT,
                                 reinterpret_cast<const void*>(uintptr_t(given[g])), nullptr);
                    chosen = true;
                }
            }
            int32_t selected = -1;
            FrameSendMsg(list, PVP_LIST_MSG_SELECTED, nullptr, &selected);
            // With no given upgrade and nothing still selected after the setup, entry 0 is chosen.
            // A selection the list still has is left alone.
            if (!chosen && selected == -1)
                FrameSendMsg(list, PVP_LIST_MSG_SELECT, nullptr, nullptr);
            uint32_t has = 0;
            FrameSendMsg(list, PVP_LIST_MSG_HAS_ENTRIES, nullptr, &has);
            if (!has)
                FrameShow(list, 0);
        }
        // The arrangement depends on how many upgrade lists are shown, which may just have
        // changed.
        FrameInvalidateLayout(m_frameId);
    }

    // Fills the item list, finds the equipment record entry for this page, sets up the upgrades
    // from it and then selects the matching item. If no entry fits, the upgrade lists keep their
    // state and item 0 is selected.
    void Refresh() {
        if (profession == PVP_PROFESSION_NONE)
            return;
        const uint32_t items = FrameGetChild(m_frameId, PVP_PAGE_ITEMS);
        const PvpListSetup setup = {agent, pageType, PVP_ITEM_TYPE_NONE, profession, Slot()};
        FrameSendMsg(items, PVP_LIST_MSG_SETUP, &setup, nullptr);
        const uint32_t inventory = PvpGetServices().agentInventory(agent);
        ItemCliEquipSpec spec = {};
        uint32_t pvpItem = 0;
        if (inventory && ItemCliGetEquipSpec(inventory, &spec)) {
            // The count comes with the record, so it is capped at 7 entries.
            for (uint32_t e = 0; e < std::min<uint32_t>(spec.count, 7); ++e) {
                // Word 0 is the slot, word 1 the item, word 2 the number of upgrades, and the
                // upgrade ids follow from word 3.
                const uint32_t* entry = spec.entries[e];
                // The record is the server's: an index past the tables is ignored.
                if (entry[1] >= ITEM_PVP_ITEM_COUNT) {
                    LogMsgA(2, "PvP items: the equipment record names item %u; ignored", entry[1]);
                    continue;
                }
                if (entry[0] != Slot())
                    continue;
                const uint32_t type = entry[1] ? ConstItemPvpGetItem(entry[1])->type : 0;
                // Several item types can share a slot, so an entry with the right slot is still
                // passed over when its item belongs to another page.
                if (entry[1] && !PvpItemTypeBelongsToPage(type, pageType))
                    continue;
                pvpItem = entry[1];
                // An entry without an item still sets up the upgrades, using the item type that
                // goes with the slot.
                const uint32_t itemType = entry[1] ? type : PvpItemSlotItemType(entry[0]);
                uint32_t upgrades[3] = {};
                const uint32_t count = std::min<uint32_t>(entry[2], 3);
                for (uint32_t u = 0; u < count; ++u) {
                    // An id past the table becomes 0 and keeps its place; SetupUpgrades skips it
                    // and still uses the others.
                    upgrades[u] = entry[3 + u] < ITEM_PVP_UNLOCK_COUNT ? entry[3 + u] : 0;
                    if (!upgrades[u] && entry[3 + u])
                        LogMsgA(2, "PvP items: the equipment record names upgrade %u; ignored",
                                entry[3 + u]);
                }
                SetupUpgrades(itemType, upgrades, count);
                break;
            }
        }
        uint32_t equipped = 0;
        const uint32_t flags = EquippedFlags(inventory, Slot(), &equipped);
        const uint32_t both = ITEM_FLAG_MADE | ITEM_FLAG_PVP;
        // When the worn item carries both flags, the record's item is dropped and entry 0 is
        // selected instead.
        if ((flags & both) == both)
            pvpItem = 0;
        FrameSendMsg(items, PVP_LIST_MSG_SELECT, reinterpret_cast<const void*>(uintptr_t(pvpItem)),
                     nullptr);
    }

    // Reads the controls at the moment of the call. Selections of -1 and 0 both become 0, and a
    // hidden picker leaves the dye at 0.
    PvpCreationRecord Record() const {
        PvpCreationRecord record = {};
        const int32_t item = ListSelection(FrameGetChild(m_frameId, PVP_PAGE_ITEMS));
        record.pvpItem = item > 0 ? uint32_t(item) : 0;
        for (uint32_t i = 0; i < 3; ++i) {
            const int32_t up = ListSelection(FrameGetChild(m_frameId, UPGRADE_LISTS[i]));
            record.upgrades[i] = up > 0 ? uint32_t(up) : 0;
        }
        const uint32_t picker = FrameGetChild(m_frameId, PVP_PAGE_PICKER);
        // The remainder keeps the index inside the table whatever value the picker reported.
        if (picker && FrameIsShown(picker))
            record.dye = DYE_COLORS[color % PVP_DYES];
        return record;
    }

    void OnChildNotify(const FrameNotifyMsg* msg) override {
        // The picker's notices pass the same test as the lists', so a colour choice arrives under
        // this notification id too.
        if (msg->notifyId != PVP_LIST_NOTIFY_SELECTED)
            return;
        if (msg->childCode == PVP_PAGE_ITEMS) {
            const int32_t item = int32_t(msg->param1);
            if (item > 0 && uint32_t(item) < ITEM_PVP_ITEM_COUNT) {
                const uint32_t type = ConstItemPvpGetItem(uint32_t(item))->type;
                // No upgrades are given here, so choices that the lists keep for the new type
                // survive and lists without a selection get entry 0.
                SetupUpgrades(type, nullptr, 0);
            }
            FrameNotify(m_frameId, PVP_PAGE_NOTIFY_CHANGED, 0, 0);
        } else if (msg->childCode == PVP_PAGE_PICKER) {
            color = uint32_t(msg->param1);
            // The colour goes out before the general change, so the dialog has passed it to the
            // other pages by the time it updates its own controls.
            FrameNotify(m_frameId, PVP_PAGE_NOTIFY_COLOR, color, 0);
            FrameNotify(m_frameId, PVP_PAGE_NOTIFY_CHANGED, 0, 0);
        } else {
            FrameNotify(m_frameId, PVP_PAGE_NOTIFY_CHANGED, 0, 0);
        }
    }

    // The y axis runs up from the lower edge: the lists use 0 to top, and the font height f above
    // is left for the text. With f 20 in a client area of 420 by 320, top is 300, w is 200, h is
    // 140 and right is 220, so both the columns and the rows are 20 apart.
    void OnLayout(const FrameLayoutMsg* msg) override {
        if (msg->clientWidth <= 0 || msg->clientHeight <= 0)
            return;
        const float f = FrameGetFontHeight(m_frameId);
        FrameRectF margins = {0, 0, msg->clientWidth, msg->clientHeight};
        if (const uint32_t text = FrameGetChild(m_frameId, PVP_PAGE_TEXT))
            FramePlaceInMargins(
                text, FRAME_MARGINS_LEFT | FRAME_MARGINS_UPPER | FRAME_MARGINS_TAKE_HEIGHT,
                &margins, nullptr);
        const float top = msg->clientHeight - f;
        // A window smaller than the gaps would give negative sizes; they stop at 0.
        const float w = std::max(0.0f, msg->clientWidth / 2 - f / 2);
        const float h = std::max(0.0f, top / 2 - f / 2);
        uint32_t shown[3] = {};
        uint32_t n = 0;
        // The shown lists are packed to the front, so places go by their number and not by which
        // kinds they are.
        for (uint32_t code : UPGRADE_LISTS)
            if (const uint32_t list = FrameGetChild(m_frameId, code); list && FrameIsShown(list))
                shown[n++] = list;
        const uint32_t picker = FrameGetChild(m_frameId, PVP_PAGE_PICKER);
        const bool pickerShown = picker && FrameIsShown(picker);
        // A tenth of a half column: 14 when h is 140.
        const float pickerHeight = pickerShown ? h / 10 : 0;
        if (pickerShown)
            FrameSetRect(picker, {0, 0}, {w, pickerHeight});
        const uint32_t items = FrameGetChild(m_frameId, PVP_PAGE_ITEMS);
        const float right = msg->clientWidth - w;
        // Three upgrade lists need the lower left place for the third, so the items keep just the
        // upper left. Otherwise the items take the whole left column, less the picker and half a
        // font height: from 24 up, 276 high in the example.
        if (n == 3)
            FrameSetRect(items, {0, top - h}, {w, h});
        else if (pickerShown)
            FrameSetRect(items, {0, pickerHeight + f / 2}, {w, top - pickerHeight - f / 2});
        else
            FrameSetRect(items, {0, 0}, {w, top});
        if (n == 1) {
            FrameSetRect(shown[0], {right, 0}, {w, top});
        } else if (n == 2) {
            FrameSetRect(shown[0], {right, top - h}, {w, h});
            FrameSetRect(shown[1], {right, 0}, {w, h});
        } else if (n == 3) {
            FrameSetRect(shown[0], {right, top - h}, {w, h});
            FrameSetRect(shown[1], {right, 0}, {w, h});
            // The third list starts above the picker: bottom is 24 and the list 116 high in the
            // example, so it still ends at h, level with the list to its right.
            const float bottom = pickerShown ? pickerHeight + f / 2 : 0;
            FrameSetRect(shown[2], {0, bottom}, {w, h - bottom});
        }
    }
};

// Null while the frame holds no instance, so page messages that come too early or too late are
// answered without touching a page.
Page* PageOf(const FrameMsgHdr* hdr) {
    return hdr->param && *hdr->param ? static_cast<Page*>(UiCtlInstanceGet(hdr)) : nullptr;
}

// The dialog holds the agent and decides when a request may go out; the pages hold the choices.
// Filling the pages needs both the account's unlocks and the agent's equipment record, which
// arrive as separate messages in either order. Page and roster notices lead to the two Update
// methods, and the create button leads to Create.
class Dialog : public UiCtlInstance {
public:
    uint32_t unlockData = 0;
    // Set once by OnUnlocksReady; until then an arriving equipment record is not acted on and the
    // create button stays disabled.
    uint32_t unlocksReady = 0;
    uint32_t agent = 0;

    void OnCreate(const FrameCreateMsg*) override {
        // Without this access the dialog stays empty: no children are made and no messages are
        // registered.
        if (!CharCliControlledHasAltAccess())
            return;
        const uint32_t roster = FrameCreate(m_frameId, ROSTER_STYLES, PVP_DLG_ROSTER,
                                            PvpGetServices().rosterProc, 0, nullptr);
        FrameSetDepth(roster, 1);
        // The roster may already have a selected agent; if it leaves 0, the controlled agent is
        // used.
        FrameSendMsg(roster, ROSTER_MSG_AGENT, nullptr, &agent);
        if (!agent)
            agent = CharCliAgentGetControlled();
        // The answer comes back as ITEM_EVENT_EQUIP_SPEC and is handled in OnEquipSpec.
        ItemCliRequestEquipSpec(Inventory());
        const uint32_t pages =
            FrameCreate(m_frameId, PAGES_STYLES, PVP_DLG_PAGES, UiCtlPageProc, 0, nullptr);
        for (uint32_t type = 0; type < PVP_PAGE_TYPES; ++type) {
            // The label is copied into a member so that the pointer given to the page control
            // stays valid while the dialog exists.
            m_tabs[type] = TextEncode(TAB_TEXTS[type]);
            const PvpPageCreate create = {agent, type};
            CtlPageAddPage(pages, reinterpret_cast<uintptr_t>(m_tabs[type].c_str()), 0,
                           int32_t(type), PvpItemPageProc, reinterpret_cast<uintptr_t>(&create));
        }
        const uint32_t create =
            FrameCreate(m_frameId, CREATE_STYLES, PVP_DLG_CREATE, UiCtlBtnProc,
                        reinterpret_cast<uintptr_t>(TextEncode(TEXT_CREATE)), nullptr);
        // Stays disabled until both the unlocks and the equipment record are there.
        FrameEnable(create, 0);
        const uint32_t equip =
            FrameCreate(m_frameId, EQUIP_STYLES, PVP_DLG_EQUIP, UiCtlBtnProc,
                        reinterpret_cast<uintptr_t>(TextEncode(TEXT_EQUIP)), nullptr);
        CtlBtnSetChecked(equip, 1);
        if (const uint32_t note =
                FrameCreate(m_frameId, NOTE_STYLES, PVP_DLG_NOTE, CtlTextProc, 0, nullptr)) {
            CtlTextSetText(note, TextEncode(TEXT_NOT_OWN));
            FrameShow(note, 0);
        }
        FrameRegisterMsg(m_frameId, UI_MSG_PVP_UNLOCKS_READY);
        FrameRegisterMsg(m_frameId, ITEM_EVENT_EQUIP_SPEC);
        // The unlocks may have arrived before the dialog was opened, so the handler is then run
        // directly instead of waiting for the message.
        if (AccountCliTestFlag0())
            OnUnlocksReady();
        // The page has to be current before UpdateEquipBox, which reads the current page's record.
        SelectWeaponPage();
        UpdateEquipBox();
    }

    uint32_t Inventory() const { return PvpGetServices().agentInventory(agent); }
    uint32_t Pages() const { return FrameGetChild(m_frameId, PVP_DLG_PAGES); }
    void ForEachPage(uint32_t msgId, const void* arg) {
        for (uint32_t type = 0; type < PVP_PAGE_TYPES; ++type)
            if (const uint32_t page = CtlPageGetPageFrame(Pages(), int32_t(type)))
                FrameSendMsg(page, msgId, arg, nullptr);
    }
    // Returns 0 when the control has no current page; callers test for it.
    uint32_t CurrentPage() const {
        const int32_t current = CtlPageGetCurrent(Pages());
        return current >= 0 ? CtlPageGetPageFrame(Pages(), current) : 0;
    }
    int32_t CurrentType() const { return CtlPageGetCurrent(Pages()); }

    void OnUnlocksReady() {
        unlockData = unlocksReady = 1;
        // If the equipment record is not ready yet, OnEquipSpec does this work when it arrives,
        // because unlocksReady is now set.
        if (ItemCliIsEquipSpecReady(Inventory())) {
            ForEachPage(PVP_PAGE_MSG_REFRESH, nullptr);
            FrameEnable(FrameGetChild(m_frameId, PVP_DLG_CREATE), 1);
        }
    }
    void OnEquipSpec() {
        // The record came first; OnUnlocksReady finds it ready and refills the pages then.
        if (!unlocksReady)
            return;
        ForEachPage(PVP_PAGE_MSG_REFRESH, nullptr);
        FrameEnable(FrameGetChild(m_frameId, PVP_DLG_CREATE), 1);
        UpdateEquipBox();
    }
    void SelectWeaponPage() {
        const int32_t page = WeaponPage(agent);
        FrameSendMsg(Pages(), CTL_PAGE_MSG_SET_CURRENT,
                     reinterpret_cast<const void*>(intptr_t(page)), nullptr);
    }
    // The pages' notices can come while the pages are made, before the button, the box and
    // the note exist (the game's colour picker announces its colour as it is made).
    void UpdateCreateButton() {
        if (const uint32_t create = FrameGetChild(m_frameId, PVP_DLG_CREATE))
            FrameEnable(create, unlocksReady && ItemCliIsEquipSpecReady(Inventory()) ? 1 : 0);
    }
    // Shows either the equip box or the note in its place. The box needs the controlled agent and
    // a chosen item. The record starts out as zeros, so without a current page there is no item
    // and the note is shown.
    void UpdateEquipBox() {
        const uint32_t page = CurrentPage();
        PvpCreationRecord record = {};
        if (page)
            FrameSendMsg(page, PVP_PAGE_MSG_RECORD, nullptr, &record);
        const bool box = agent == CharCliAgentGetControlled() && record.pvpItem;
        if (const uint32_t equip = FrameGetChild(m_frameId, PVP_DLG_EQUIP))
            FrameShow(equip, box ? 1 : 0);
        if (const uint32_t note = FrameGetChild(m_frameId, PVP_DLG_NOTE))
            FrameShow(note, box ? 0 : 1);
        // OnLayout places whichever of the two is shown, so a switch needs a new layout.
        FrameInvalidateLayout(m_frameId);
    }
    void ChangeAgent(uint32_t a) {
        // Must be set first, since Inventory and the calls below work from the member.
        agent = a;
        ItemCliRequestEquipSpec(Inventory());
        // This gives the pages the agent and adjusts their pickers; their lists are refilled when
        // the requested equipment record arrives.
        ForEachPage(PVP_PAGE_MSG_AGENT, reinterpret_cast<const void*>(uintptr_t(agent)));
        UpdateEquipBox();
        SelectWeaponPage();
        UpdateCreateButton();
    }

    // Sends one creation request for the current page. Without confirmation it may stop to ask or
    // to give a notice instead; the confirm dialog's button 6 calls it again with true, which
    // passes over both checks.
    void Create(bool confirmed) {
        const uint32_t page = CurrentPage();
        if (!page)
            return;
        PvpCreationRecord record = {};
        FrameSendMsg(page, PVP_PAGE_MSG_RECORD, nullptr, &record);
        const uint32_t inventory = Inventory();
        const uint32_t equip = FrameGetChild(m_frameId, PVP_DLG_EQUIP);
        // A hidden box counts as a yes, so for an agent other than the controlled one the item
        // goes to the page's slot whatever the check mark says.
        const bool equipNow = !FrameIsShown(equip) || CtlBtnIsChecked(equip);
        const uint32_t slot =
            equipNow ? PvpItemPageTypeSlot(uint32_t(CurrentType())) : PVP_SLOT_NONE;
        // An item that is not to be equipped is sent with PVP_SLOT_NONE and this flag word; an
        // equipped one has its real slot and 0.
        const uint32_t flagWord = equipNow ? 0 : PVP_FLAG_WORD_UNEQUIPPED;
        // With PVP_SLOT_NONE nothing is replaced, so there is nothing to ask about.
        if (!confirmed && slot < PVP_SLOT_NONE) {
            uint32_t equipped = 0;
            const uint32_t flags = EquippedFlags(inventory, slot, &equipped);
            if (equipped && !(flags & ITEM_FLAG_PVP)) {
                Ask(PVP_DLG_CONFIRM, CONFIRM_STYLES, TEXT_CONFIRM);
                return;
            }
            // Here a worn item is known to have ITEM_FLAG_PVP. If it is also marked as made and a
            // new item is chosen, the user gets a notice and no request is sent.
            if (equipped && (flags & ITEM_FLAG_MADE) && record.pvpItem) {
                Ask(PVP_DLG_NOTICE, NOTICE_STYLES, TEXT_NOTICE);
                return;
            }
        }
        // Applies to confirmed requests as well, as the inventory is looked up afresh on each
        // call.
        if (!ItemCliHasInventory(inventory)) {
            LogMsgA(2, "PvP items: agent %u has no inventory; nothing created", agent);
            return;
        }
        uint32_t upgrades[3] = {};
        uint32_t count = 0;
        // Closes the gaps, because the request takes a count: 0, 7, 9 becomes 7, 9 with a count of
        // 2.
        for (uint32_t u : record.upgrades)
            if (u)
                upgrades[count++] = u;
        ItemCliSendPvpItemCreate(inventory, record.pvpItem, count, upgrades, record.dye, slot,
                                 flagWord);
        // Holds back a second request for the same click. The button comes back with the next
        // equipment record, or when a page change or a new choice runs UpdateCreateButton.
        FrameEnable(FrameGetChild(m_frameId, PVP_DLG_CREATE), 0);
    }
    void Ask(uint32_t code, uint32_t styles, uint32_t text) {
        // An earlier dialog with this code is removed first, so repeated clicks do not stack them
        // up.
        if (const uint32_t old = FrameGetChild(m_frameId, code))
            FrameDestroy(old);
        const char16_t* body = TextEncode(text);
        // The create parameter is the address of the text pointer, not the text itself; body lives
        // until Ask returns.
        const uint32_t dialog = FrameCreate(m_frameId, styles, code, UiCtlMsgDlgProc,
                                            reinterpret_cast<uintptr_t>(&body), nullptr);
        if (!dialog || !FrameIsValid(dialog))
            return;
        FrameAddClass(dialog, UiCtlDlgProc, 0); // the game's framed dialog look
        // The buttons named here match those OnChildNotify listens to: 6 confirms and 5 closes the
        // notice. Button 4, cancel, has no handler there, so nothing is sent.
        if (code == PVP_DLG_CONFIRM) {
            FrameSendMsg(dialog, DLG_MSG_SET_BTN6_TEXT, TextEncode(TEXT_CREATE), nullptr);
            FrameSendMsg(dialog, DLG_MSG_SET_BTN4_TEXT, TextEncode(TEXT_CANCEL), nullptr);
        } else {
            FrameSendMsg(dialog, DLG_MSG_SET_BTN5_TEXT, TextEncode(TEXT_OK), nullptr);
        }
    }

    void OnChildNotify(const FrameNotifyMsg* msg) override {
        switch (msg->childCode) {
        case PVP_DLG_ROSTER:
            if (msg->notifyId == ROSTER_NOTIFY_AGENT)
                ChangeAgent(uint32_t(msg->param1));
            break;
        case PVP_DLG_PAGES:
            if (msg->notifyId == CTL_PAGE_NOTIFY_CHANGED) {
                UpdateEquipBox();
                UpdateCreateButton();
            } else if (msg->notifyId == CTL_PAGE_NOTIFY_PAGE) {
                const auto* notice = reinterpret_cast<const CtlPageNotice*>(msg->param1);
                if (notice)
                    OnPageNotice(*notice);
            }
            break;
        case PVP_DLG_CREATE:
            // A click that arrives after the request went out finds the button disabled.
            if (msg->notifyId == CTL_BTN_NOTIFY_CLICK && FrameIsEnabled(msg->frameId))
                Create(false);
            break;
        case PVP_DLG_CONFIRM:
            if (msg->notifyId == DLG_MSG_NOTIFY_BTN6)
                Create(true);
            break;
        case PVP_DLG_NOTICE:
            // The notice creates nothing; closing it just brings the create button back to its
            // proper state.
            if (msg->notifyId == DLG_MSG_NOTIFY_BTN5)
                UpdateCreateButton();
            break;
        default:
            break;
        }
    }
    // A colour picked on one page is copied to the others, so the choice holds when the user
    // switches pages. The sending page is left out because it already has it.
    void OnPageNotice(const CtlPageNotice& notice) {
        if (notice.notifyId == PVP_PAGE_NOTIFY_COLOR) {
            for (uint32_t type = 0; type < PVP_PAGE_TYPES; ++type)
                if (int32_t(type) != notice.pageCode)
                    if (const uint32_t page = CtlPageGetPageFrame(Pages(), int32_t(type)))
                        FrameSendMsg(page, PVP_PAGE_MSG_COLOR,
                                     reinterpret_cast<const void*>(notice.param1), nullptr);
        } else if (notice.notifyId == PVP_PAGE_NOTIFY_CHANGED) {
            UpdateEquipBox();
            UpdateCreateButton();
        }
    }

    // Space is carved from one rectangle in order: the roster from the top, the create button from
    // the lower edge, and the pages take what is left. They must therefore be placed last.
    void OnLayout(const FrameLayoutMsg* msg) override {
        if (msg->clientWidth <= 0 || msg->clientHeight <= 0)
            return;
        const float f = FrameGetFontHeight(m_frameId);
        FrameRectF margins = {0, 0, msg->clientWidth, msg->clientHeight};
        if (const uint32_t roster = FrameGetChild(m_frameId, PVP_DLG_ROSTER))
            FramePlaceInMargins(
                roster, FRAME_MARGINS_LEFT | FRAME_MARGINS_UPPER | FRAME_MARGINS_TAKE_HEIGHT,
                &margins, nullptr);
        FrameMarginsInset(f / 2, FRAME_MARGINS_UPPER, &margins);
        // The box or note is placed in a copy, so its extra inset does not shrink the room of the
        // button and the pages.
        FrameRectF low = margins;
        FrameMarginsInset(f / 2, FRAME_MARGINS_LOWER | FRAME_MARGINS_LEFT, &low);
        const uint32_t equip = FrameGetChild(m_frameId, PVP_DLG_EQUIP);
        const uint32_t box =
            equip && FrameIsShown(equip) ? equip : FrameGetChild(m_frameId, PVP_DLG_NOTE);
        if (box)
            FramePlaceInMargins(box, FRAME_MARGINS_LOWER | FRAME_MARGINS_LEFT, &low,
                                nullptr); // the lower left
        if (const uint32_t create = FrameGetChild(m_frameId, PVP_DLG_CREATE)) {
            FrameMarginsParams params = {};
            params.inputMask = 1;
            params.inputWidth = CREATE_MIN_WIDTH;
            FramePlaceInMargins(
                create, FRAME_MARGINS_LOWER | FRAME_MARGINS_RIGHT | FRAME_MARGINS_TAKE_HEIGHT,
                &margins, &params); // lower right, takes its height
        }
        if (const uint32_t pages = Pages())
            FramePlaceInMargins(pages, FRAME_MARGINS_FULL_WIDTH | FRAME_MARGINS_FULL_HEIGHT,
                                &margins, nullptr);
    }

private:
    // Owns the label texts whose pointers the page control was given.
    std::u16string m_tabs[PVP_PAGE_TYPES];
};

Dialog* DialogOf(const FrameMsgHdr* hdr) {
    return hdr->param && *hdr->param ? static_cast<Dialog*>(UiCtlInstanceGet(hdr)) : nullptr;
}

} // namespace

// Answers the four messages the dialog sends to its pages and leaves the rest to the instance
// code, which also creates the Page.
uint32_t PvpItemPageProc(const FrameMsgHdr* hdr, const void* arg, void* out) {
    Page* page = PageOf(hdr);
    switch (hdr->msgId) {
    case PVP_PAGE_MSG_REFRESH:
        if (page)
            page->Refresh();
        return 1;
    case PVP_PAGE_MSG_RECORD:
        // Without a page or an output nothing is written, so the caller's zeroed record stands and
        // reads as no item.
        if (page && out)
            *static_cast<PvpCreationRecord*>(out) = page->Record();
        return 1;
    case PVP_PAGE_MSG_AGENT:
        if (page)
            page->SetAgent(uint32_t(reinterpret_cast<uintptr_t>(arg)));
        return 1;
    case PVP_PAGE_MSG_COLOR:
        if (page) {
            // Stored before the picker is told, since the message carries the address of this
            // field. No notification is sent from here, as the dialog itself passed the colour on.
            page->color = uint32_t(reinterpret_cast<uintptr_t>(arg));
            if (const uint32_t picker = FrameGetChild(hdr->frameId, PVP_PAGE_PICKER))
                FrameSendMsg(picker, PICKER_MSG_SET, &page->color, nullptr);
        }
        return 1;
    default:
        return UiCtlInstanceProc<Page>(hdr, arg, out);
    }
}

// Catches the two registered messages before the instance code sees them; they are answered with 1
// even when no dialog instance exists.
uint32_t PvpItemCreate(const FrameMsgHdr* hdr, const void* arg, void* out) {
    Dialog* dialog = DialogOf(hdr);
    switch (hdr->msgId) {
    case UI_MSG_PVP_UNLOCKS_READY:
        if (dialog)
            dialog->OnUnlocksReady();
        return 1;
    case ITEM_EVENT_EQUIP_SPEC:
        if (dialog)
            dialog->OnEquipSpec();
        return 1;
    default:
        return UiCtlInstanceProc<Dialog>(hdr, arg, out);
    }
}
