// The unlock item page: the player picks an item type, the server answers with the components
// of that type the account may unlock, grouped here by profession; the chosen one shows in
// detail with its price in reward points or a free unlock, and the request unlocks it.
#include <algorithm>
#include <new>
#include <string>

#include "base/file/fileapi.h"
#include "base/os/win32/exe/errdump/errapi.h"
#include "base/rtl/handle.h"
#include "base/rtl/log.h"
#include "base/rtl/mem.h"
#include "engine/controls/ctlapi.h"
#include "hv/account/cli/acctcliapi.h"
#include "hv/char/cli/charclirequest.h"
#include "hv/const/constchar.h"
#include "hv/item/cli/itemcliapi.h"
#include "hv/ui/controls/uictlapi.h"
#include "hv/ui/controls/uictlkit.h"
#include "hv/ui/game/merchant/vnconst.h"
#include "hv/ui/game/merchant/vnint.h"

namespace {

// The first four codes are fixed by the shared unlock page; the rest belong to this page. The type
// buttons take 12 codes in a row, 9 to 20, so a new child code must stay outside that range.
enum : uint32_t {
    UI_SUMMARY = VN_UNLOCK_SUMMARY,
    UI_BTN_UNLOCK = VN_UNLOCK_BTN_UNLOCK,
    UI_BTN_EXIT = VN_UNLOCK_BTN_EXIT,
    UI_DIALOG = VN_UNLOCK_DIALOG,
    UI_DETAIL = 4,
    UI_LIST = 5,
    UI_BALANCE = 6,
    UI_PRICE = 7,
    UI_HELP = 8,
    UI_FIRST_TYPE = 9,
    UI_TYPE_BUTTONS = 12,
};
// A section's children, in the order they are measured and laid out. SECTION_HEADING is missing in
// a section made with NO_HEADING.
enum : uint32_t {
    SECTION_HEADING = 0,
    SECTION_LIST = 1,
};
// Shares one code space with the children that CVnItem gives the same frame, such as VN_ITEM_NAME,
// so it must differ from theirs.
constexpr uint32_t ENTRY_TAG = 4;
enum : uint32_t {
    UNLOCK_ITEM_TEXT_UNLOCK = 1072,
    UNLOCK_ITEM_TEXT_HELP = 1073,
    UNLOCK_ITEM_TEXT_UNLOCKED = 1076,
    TEXT_TIP_ONE = 54505, // {coded text}
    TEXT_TIP_TWO = 54506, // {first, second}
    TEXT_NO_PROFESSION = 61766,
    TEXT_NONE = 100298,
};
// The item type behind each button, indexed by child code less UI_FIRST_TYPE: code 9 is type 0 and
// code 18 is type 12. The image table in VnUnlockItemTypeImageBase has its own order, but each
// type here must also appear there.
constexpr uint32_t TYPE_OF_BUTTON[UI_TYPE_BUTTONS] = {0, 27, 2, 15, 5, 26, 32, 35, 36, 12, 22, 40};
// The buttons are created from the highest code down, so the first one made has code 20.
constexpr uint32_t FIRST_CREATED = UI_FIRST_TYPE + UI_TYPE_BUTTONS - 1;
// Marks a dialog request for an item type; the type itself goes into the low 24 bits.
constexpr uint32_t TYPE_DIALOG = 0x0F000000;
// One past the last profession, so it cannot be mistaken for a real one. As a section's create
// parameter it means a plain list without heading.
constexpr uint32_t NO_HEADING = CHAR_PROFESSIONS;
constexpr uint32_t UNLOCK_ITEM_TOOLTIP_DETAIL_MASK = 0x5F;
constexpr uint32_t GEAR_FIRST = 0x10000;
constexpr uint32_t GEAR_SECOND = 0x100000;
constexpr uint32_t ART_TYPES = 152635;
// Two images for each of the 12 types, which is why image indexes step by 2 and the last pair
// starts at 22.
constexpr uint32_t TYPE_IMAGES = 24;

// One image list shared by the type buttons. It is loaded when the button class starts and closed
// when it shuts down, so a single button must not close it.
HFrameImageList& TypeImages() {
    static HFrameImageList s_list = nullptr;
    return s_list;
}

// The entry: a vendor item entry with the unlocked mark and its own forms.
class CVnUnlockItemEntry : public CVnItem {
public:
    void GetShowFlags(uint32_t* itemShowFlags) override;
    void Refresh(bool full) override;
    void SetTooltip() override;
};

void CVnUnlockItemEntry::GetShowFlags(uint32_t* itemShowFlags) {
    ASSERTMSG(itemShowFlags, "itemShowFlags");
    // An item whose unlock value is 0 counts as already unlocked throughout this file. Such an
    // entry loses bit 0x01 of the flags, and an empty entry keeps it.
    if (m_itemId && !ItemCliGetUnlockValue(m_itemId))
        *itemShowFlags &= ~0x01u;
}

void CVnUnlockItemEntry::Refresh(bool full) {
    if (full) {
        // The tag has to exist before the first full refresh, so VnUnlockItemEntryProc creates it
        // ahead of the entry's OnCreate.
        const uint32_t tag = FrameGetChild(m_frameId, ENTRY_TAG);
        ASSERTMSG(tag, "tagFrameId");
        // An entry without an item is not unlocked, so the empty detail entry does not show the
        // tag. The same answer chooses between the two pairs of forms below.
        const bool unlocked = m_itemId && !ItemCliGetUnlockValue(m_itemId);
        FrameShow(tag, unlocked);
        FrameApplyForm(m_frameId, unlocked ? (IsDetail() ? u"VnUnlockItem-Item-Unlocked-Detail"
                                                         : u"VnUnlockItem-Item-Unlocked")
                                           : (IsDetail() ? u"VnUnlockItem-Item-Detail"
                                                         : u"VnUnlockItem-Item"));
    }
    // The base refresh runs for partial refreshes too; just the tag and the form are tied to a
    // full one.
    CVnItem::Refresh(full);
}

void CVnUnlockItemEntry::SetTooltip() {
    // Without a tooltip proc from the game the entry simply goes without a tooltip.
    if (!VnGetGameProcs().tipItem)
        return;
    const uint32_t param[2] = {m_itemId, UNLOCK_ITEM_TOOLTIP_DETAIL_MASK};
    FrameSetTooltip(m_frameId, 0, VnGetGameProcs().tipItem, param, sizeof(param));
}

// A section: the components of one profession under a collapsible heading (none for 11).
class CVnUnlockItemSection : public UiCtlInstance {
public:
    void OnCreate(const FrameCreateMsg* msg) override;
    void OnChildNotify(const FrameNotifyMsg* msg) override;
    void OnLayout(const FrameLayoutMsg* msg) override;
    void OnMeasure(const FrameMeasureMsg* msg) override;
    bool OnMessage(uint32_t msgId, const void* arg, void* out);

private:
    uint32_t List() const { return FrameGetChild(m_frameId, SECTION_LIST); }
    // The chosen item id, or 0 if there is none; item ids double as list codes.
    uint32_t Selected() const;
    // Swaps an unlocked component for its successor at the same place in the list.
    void Replace(const uint32_t* words);
};

// Builds the heading only for a real profession or 0, and lets the heading decide whether the list
// starts visible. Sections for no profession and for the player's own primary one start open, the
// others closed. A section without heading keeps its list shown.
void CVnUnlockItemSection::OnCreate(const FrameCreateMsg* msg) {
    const auto profession = uint32_t(msg->createParam);
    if (profession < NO_HEADING) {
        // The heading gets a raw pointer to this string, so the string is kept alive across the
        // creation.
        const std::u16string name =
            TextEncode(profession ? ConstCharGetProfessionName(profession) : TEXT_NO_PROFESSION);
        if (const uint32_t heading = FrameCreate(
                m_frameId, FRAME_STYLE_PARENT_LAYOUT | FRAME_STYLE_PARENT_SIZE, SECTION_HEADING,
                UiCtlGroupHeaderProc, reinterpret_cast<uintptr_t>(name.c_str()), nullptr)) {
            const uint32_t own = CharCliProfessionGetPrimary(CharCliAgentGetControlled());
            const bool open = profession == 0 || profession == own;
            FrameSendMsg(heading, UI_GROUP_MSG_SET_OPEN, Value(open), nullptr);
        }
    }
    const uint32_t list =
        FrameCreate(m_frameId, FRAME_STYLE_PARENT_LAYOUT | FRAME_STYLE_PARENT_SIZE, SECTION_LIST,
                    CtlFrameListSelectProc, 0, nullptr);
    // Asks the heading for its state instead of reusing the value sent above, so the list matches
    // what the heading actually shows.
    if (const uint32_t heading = FrameGetChild(m_frameId, SECTION_HEADING); heading && list) {
        uint32_t open = 0;
        FrameSendMsg(heading, UI_GROUP_MSG_IS_OPEN, nullptr, &open);
        FrameShow(list, open != 0);
    }
    // Each section hears each answer; Replace drops those whose old item is not in its own list.
    FrameRegisterMsg(m_frameId, UI_MSG_CHAR_UNLOCK_ITEM_VALUE);
}

uint32_t CVnUnlockItemSection::Selected() const {
    uint32_t code = 0;
    return List() && CtlFrameListGetSelection(List(), &code) ? code : 0;
}

// Handles an answer of the form kind, old item, new item. In a list of 10, 20, 30, replacing 20 by
// 25 finds 10 as the neighbour before it, removes 20 and moves 25 to after 10. Replacing 10 finds
// nothing before it, so 20 becomes the neighbour and the new item goes before that. A single item
// has no neighbour and needs no move.
void CVnUnlockItemSection::Replace(const uint32_t* words) {
    const uint32_t list = List();
    if (!words || words[0] != CHAR_TRANSACTION_UNLOCK_ITEM || !list ||
        !CtlFrameListGetItemFrameId(list, words[1]))
        return;
    const uint32_t old = words[1];
    const uint32_t fresh = words[2];
    // Selection and neighbour are read before the removal, since the old code can no longer be
    // looked up afterwards.
    const bool selected = Selected() == old;
    uint32_t neighbour = 0, neighbourCode = 0;
    uint32_t relation = CTL_FRAMELIST_AFTER;
    CtlFrameListFindItem(list, CTL_FRAMELIST_BEFORE, old, &neighbour, &neighbourCode);
    if (!neighbour) {
        relation = CTL_FRAMELIST_BEFORE;
        CtlFrameListFindItem(list, CTL_FRAMELIST_AFTER, old, &neighbour, &neighbourCode);
    }
    CtlFrameListRemoveItem(list, old);
    // With no successor, or one that is already listed, the answer only removes the old item.
    if (!fresh || CtlFrameListGetItemFrameId(list, fresh))
        return;
    CtlFrameListAddItem(list, 0, fresh, VnUnlockItemEntryProc, reinterpret_cast<uintptr_t>(&fresh));
    if (neighbour)
        CtlFrameListMoveItem(list, fresh, relation, neighbourCode);
    // Sends the same two notices in the same order as a player's pick, so the page shows the new
    // item's detail and price in place of the old one's.
    if (selected) {
        CtlFrameListSetSelection(list, fresh);
        FrameNotify(m_frameId, VN_UNLOCK_SECTION_NOTIFY_PICKED, 0, 0);
        FrameNotify(m_frameId, VN_UNLOCK_SECTION_NOTIFY_SELECTED, fresh, 0);
    }
}

bool CVnUnlockItemSection::OnMessage(uint32_t msgId, const void* arg, void* out) {
    switch (msgId) {
    case UI_MSG_CHAR_UNLOCK_ITEM_VALUE:
        Replace(static_cast<const uint32_t*>(arg));
        return true;
    case VN_UNLOCK_SECTION_MSG_CLEAR: // also the outer list's unselect
        if (List() && Selected())
            CtlFrameListClearSelection(List());
        return true;
    case VN_UNLOCK_SECTION_MSG_ADD: {
        const auto* item = static_cast<const uint32_t*>(arg);
        // An item already in the section is not added again, because its id has to stay unique as
        // the list code.
        if (item && List() && !CtlFrameListGetItemFrameId(List(), *item))
            CtlFrameListAddItem(List(), 0, *item, VnUnlockItemEntryProc,
                                reinterpret_cast<uintptr_t>(item));
        FrameInvalidateLayout(m_frameId);
        return true;
    }
    case VN_UNLOCK_SECTION_MSG_GET_SELECTED:
        ASSERTMSG(out, "itemId");
        *static_cast<uint32_t*>(out) = Selected();
        return true;
    default:
        return false;
    }
}

void CVnUnlockItemSection::OnChildNotify(const FrameNotifyMsg* msg) {
    if (msg->childCode == SECTION_HEADING && msg->notifyId == UI_GROUP_NOTIFY_OPEN) {
        if (List())
            FrameShow(List(), msg->param1 != 0);
        // OnMeasure counts only visible children, so opening or closing changes the section's
        // height and the outer list has to measure again.
        FrameNotifySizeChanged(m_frameId);
        return;
    }
    if (msg->childCode != SECTION_LIST)
        return;
    switch (msg->notifyId) {
    case CTL_FRAMELIST_NOTIFY_SELECTED:
        // PICKED goes first. The page answers SELECTED by updating its button, which looks for the
        // item through the outer list's selected section, so this section should be the selected
        // one by then.
        FrameNotify(m_frameId, VN_UNLOCK_SECTION_NOTIFY_PICKED, 0, 0);
        FrameNotify(m_frameId, VN_UNLOCK_SECTION_NOTIFY_SELECTED, msg->param1, 0);
        return;
    case CTL_FRAMELIST_NOTIFY_DESELECTED:
        FrameNotify(m_frameId, VN_UNLOCK_SECTION_NOTIFY_CLEARED, 0, 0);
        return;
    case CTL_FRAMELIST_NOTIFY_ITEM: {
        // param1 points to the entry's own notice, and its double click is passed up as a request
        // to unlock.
        const auto* inner = reinterpret_cast<const FrameNotifyMsg*>(msg->param1);
        if (inner && inner->notifyId == VN_ITEM_NOTIFY_DOUBLE_CLICK)
            FrameNotify(m_frameId, VN_UNLOCK_SECTION_NOTIFY_ACTIVATE, 0, 0);
        return;
    }
    default:
        return;
    }
}

// Adds up the visible children: a heading of 20 and an open list of 102 ask for 122, the same
// section closed asks for 20.
void CVnUnlockItemSection::OnMeasure(const FrameMeasureMsg* msg) {
    float height = 0;
    for (uint32_t code : {SECTION_HEADING, SECTION_LIST}) {
        const uint32_t child = FrameGetChild(m_frameId, code);
        if (child && FrameIsShown(child))
            height += FrameMeasure(child, {msg->availWidth, msg->availHeight}).y;
    }
    *msg->desired = {msg->availWidth, height};
}

// Works from the full height downwards in the order OnMeasure adds, so the two must skip the same
// children. In a section 122 high, a heading of 20 gets y 102 and a list of 102 gets y 0.
void CVnUnlockItemSection::OnLayout(const FrameLayoutMsg* msg) {
    float top = msg->clientHeight;
    for (uint32_t code : {SECTION_HEADING, SECTION_LIST}) {
        const uint32_t child = FrameGetChild(m_frameId, code);
        if (!child || !FrameIsShown(child))
            continue;
        const FramePoint size = FrameMeasure(child, {msg->clientWidth, top});
        FrameSetRect(child, {0, std::max(0.0f, top - size.y)}, {msg->clientWidth, size.y});
        top -= size.y;
    }
}

// Keeps no item id itself. The selection lives in the sections and is asked for when needed, while
// the affordable state lives in the price display. Picking, clearing, new balances and answers all
// end in UpdateButton, which puts these together.
class CVnUnlockItemPage : public CVnUnlockPage {
public:
    void OnCreate(const FrameCreateMsg* msg) override;
    void OnChildNotify(const FrameNotifyMsg* msg) override;
    void OnLayout(const FrameLayoutMsg* msg) override;
    bool OnMessage(uint32_t msgId, const void* arg, void* out) override;

protected:
    void UpdateButton() override;

private:
    uint32_t SelectedItem() const;
    void ClearDetail();
    void OnItems(const CharCliIntListEvent* items);
    void OnPicked(uint32_t item);
    void Unlock() override;
};

void CVnUnlockItemPage::OnCreate(const FrameCreateMsg* msg) {
    const auto* service = reinterpret_cast<const VnTabDesc*>(msg->createParam);
    ASSERTMSG(service, "msg.createParam");
    ASSERTMSG(service->kind == CHAR_TRANSACTION_UNLOCK_ITEM,
              "CHAR_TRANSACTION_UNLOCK_ITEM == createParam.service");
    CreateButtons(CHAR_TRANSACTION_UNLOCK_ITEM, UNLOCK_ITEM_TEXT_UNLOCK);
    // The detail view is an ordinary entry created without an item; it is filled by OnPicked and
    // emptied by ClearDetail.
    FrameCreate(m_frameId, 0x1100 | FRAME_STYLE_HIDDEN, UI_DETAIL, VnUnlockItemEntryProc, 0,
                nullptr);
    // The outer list's items are the sections, each with a select list of its own, so a selection
    // has two levels.
    const CtlViewPageDesc sections = {0x18000, CtlFrameListSelectProc, 0};
    if (const uint32_t list = FrameCreate(m_frameId, 0x20100, UI_LIST, UiCtlViewProc,
                                          reinterpret_cast<uintptr_t>(&sections), nullptr))
        FrameAddClass(list, UiCtlFrameArtProc, 0);
    CreatePoints(UI_BALANCE, UI_PRICE, UI_HELP, UNLOCK_ITEM_TEXT_HELP);
    // Counts down from i = 11 to 0; the test before the decrement keeps the unsigned counter from
    // wrapping inside the loop. Only the button made first, code 20, gets the extra style bit
    // 0x80000.
    for (uint32_t i = UI_TYPE_BUTTONS; i-- > 0;) {
        const uint32_t code = UI_FIRST_TYPE + i;
        if (const uint32_t button =
                FrameCreate(m_frameId, code == FIRST_CREATED ? 0xC0000 : 0x40000, code,
                            VnUnlockItemTypeProc, 0, nullptr))
            FrameSendMsg(button, VN_ITEM_TYPE_MSG_SET, Value(TYPE_OF_BUTTON[i]), nullptr);
    }
    // Starts with type 0 checked. The list and the detail are made before this, because the
    // handling of a CHECKED notice works on both.
    if (const uint32_t first = Child(UI_FIRST_TYPE))
        CtlBtnSetChecked(first, 1);
    UpdateButton();
    FrameRegisterMsg(m_frameId, UI_MSG_ACCOUNT_FEATURE);
    FrameRegisterMsg(m_frameId, UI_MSG_CHAR_STAT);
    RegisterAnswers();
    FrameRegisterMsg(m_frameId, UI_MSG_CHAR_INT_LIST);
}

// Goes through both levels: the outer list names the chosen section, and that section names its
// item. Returns 0 if either has no selection.
uint32_t CVnUnlockItemPage::SelectedItem() const {
    const uint32_t list = Child(UI_LIST);
    uint32_t code = 0;
    if (!list || !CtlFrameListGetSelection(list, &code))
        return 0;
    uint32_t item = 0;
    if (const uint32_t section = CtlFrameListGetItemFrameId(list, code))
        FrameSendMsg(section, VN_UNLOCK_SECTION_MSG_GET_SELECTED, nullptr, &item);
    return item;
}

// The button needs four things at once: no request under way, a chosen item, an unlock value other
// than 0 and a price display that says it can be afforded. Without a price display it stays off.
// Callers that change the cost must set it in the display before calling this.
void CVnUnlockItemPage::UpdateButton() {
    const uint32_t item = SelectedItem();
    bool payable = false;
    if (const uint32_t price = Child(UI_PRICE))
        FrameSendMsg(price, VN_REWARD_POINTS_MSG_CAN_AFFORD, nullptr, &payable);
    Enable(UI_BTN_UNLOCK, !Issued() && item && ItemCliGetUnlockValue(item) && payable);
}

// Takes the cost out of the summary and the price display and empties the detail entry. When the
// list is emptied as well, that comes first, so the UpdateButton at the end no longer finds the
// old item.
void CVnUnlockItemPage::ClearDetail() {
    if (const uint32_t summary = Child(UI_SUMMARY))
        FrameSendMsg(summary, VN_FEATURES_SUMMARY_MSG_SET_COST_KIND, Value(VN_REWARD_COST_NONE),
                     nullptr);
    if (const uint32_t price = Child(UI_PRICE)) {
        FrameSendMsg(price, VN_REWARD_POINTS_MSG_SET_COST_KIND, Value(VN_REWARD_COST_NONE),
                     nullptr);
        FrameShow(price, false);
    }
    if (const uint32_t detail = Child(UI_DETAIL)) {
        FrameSendMsg(detail, VN_ITEM_MSG_CLEAR, nullptr, nullptr);
        FrameShow(detail, false);
    }
    UpdateButton();
}

void CVnUnlockItemPage::OnItems(const CharCliIntListEvent* items) {
    const uint32_t list = Child(UI_LIST);
    // The message carries lists for other purposes too; its value says which, and lists for
    // anything but item unlocks are left alone.
    if (!items || items->value != CHAR_TRANSACTION_UNLOCK_ITEM || !list)
        return;
    CtlFrameListClear(list);
    ClearDetail();
    // An answer replaces the former list completely, and one without words leaves it empty.
    for (uint32_t i = 0; items->words && i < items->count; ++i) {
        const uint32_t item = items->words[i];
        const ItemCliData* data = ItemCliGetData(item);
        if (!data || data->type != ITEM_TYPE_COMPONENT) {
            LogMsgA(2, "Unlock item page: item %u is no component; not listed", item);
            continue;
        }
        uint32_t section = 0;
        uint32_t profession = NO_HEADING;
        // Only components for target type 0 are split by profession, so one of profession 3 goes
        // to section 3 under its heading. Components for other targets share section 0, created
        // without a heading.
        if (ItemCliGetComponentTargetType(item) == 0) {
            profession = ItemCliGetProfession(item);
            // The value CHAR_PROFESSIONS is taken as no profession and goes quietly to section 0;
            // anything larger does the same but is logged.
            if (profession == NO_HEADING)
                profession = 0;
            if (profession > NO_HEADING) {
                LogMsgA(2, "Unlock item page: item %u of profession %u listed without one", item,
                        profession);
                profession = 0;
            }
            section = profession;
        }
        // Sections are made when their first item arrives, so professions without components do
        // not appear.
        if (!CtlFrameListGetItemFrameId(list, section))
            CtlFrameListAddItem(list, 0, section, VnUnlockItemListProc, profession);
        const uint32_t frame = CtlFrameListGetItemFrameId(list, section);
        ASSERTMSG(frame, "itemListFrameId");
        // Passes the address of a loop local; the section reads the id while it handles the
        // message.
        FrameSendMsg(frame, VN_UNLOCK_SECTION_MSG_ADD, &item, nullptr);
    }
    UpdateButton();
}

// Fills the summary, the price display and the detail for the chosen item. An item with unlock
// value 0 gets no cost kind, so its price is hidden while its detail still shows.
void CVnUnlockItemPage::OnPicked(uint32_t item) {
    const uint32_t price = ItemCliGetUnlockValue(item);
    uint32_t kind = VN_REWARD_COST_NONE;
    bool shown = false;
    if (price) {
        kind = VnUnlockItemCostKind(ItemCliGetComponentTargetType(item));
        shown = kind != VN_REWARD_COST_NONE;
    }
    if (const uint32_t summary = Child(UI_SUMMARY))
        FrameSendMsg(summary, VN_FEATURES_SUMMARY_MSG_SET_COST_KIND, Value(kind), nullptr);
    if (const uint32_t display = Child(UI_PRICE)) {
        // The kind is set before the cost, and both before UpdateButton at the end, which asks
        // this display whether the price can be paid.
        FrameSendMsg(display, VN_REWARD_POINTS_MSG_SET_COST_KIND, Value(kind), nullptr);
        if (shown)
            FrameSendMsg(display, VN_REWARD_POINTS_MSG_SET_COST, Value(price), nullptr);
        FrameShow(display, shown);
    }
    if (const uint32_t detail = Child(UI_DETAIL)) {
        FrameSendMsg(detail, VN_ITEM_MSG_SET_ITEM, &item, nullptr);
        FrameShow(detail, true);
    }
    // The layout depends on whether an item is selected, so a new pick has to lay the page out
    // again.
    FrameInvalidateLayout(m_frameId);
    UpdateButton();
}

// Sends the selected item with quantity 1 and then marks the request as issued. It must not run
// while one is pending or with nothing selected; the button and the double click both hold to this
// through the button's enabled state.
void CVnUnlockItemPage::Unlock() {
    ASSERTMSG(!Issued(), "!m_transactionPending");
    const uint32_t item = SelectedItem();
    ASSERTMSG(item, "selectedItemId");
    const uint32_t quantity = 1;
    CharCliSendTransaction(CHAR_TRANSACTION_UNLOCK_ITEM, 0, 0, nullptr, nullptr, 0, 1, &item,
                           &quantity);
    Issue();
}

bool CVnUnlockItemPage::OnMessage(uint32_t msgId, const void* arg, void* out) {
    switch (msgId) {
    case UI_MSG_CHAR_INT_LIST:
        OnItems(static_cast<const CharCliIntListEvent*>(arg));
        return true;
    case UI_MSG_CHAR_STAT:
        // Only the balance matters here; the argument is the stat id cast to a pointer.
        if (reinterpret_cast<uintptr_t>(arg) == STAT_REWARD_POINTS)
            UpdateButton();
        return true;
    case UI_MSG_ACCOUNT_FEATURE:
        FrameInvalidateLayout(m_frameId);
        UpdateButton();
        return true;
    default:
        return CVnPage::OnMessage(msgId, arg, out);
    }
}

void CVnUnlockItemPage::OnChildNotify(const FrameNotifyMsg* msg) {
    if (msg->childCode >= UI_FIRST_TYPE && msg->childCode < UI_FIRST_TYPE + UI_TYPE_BUTTONS) {
        // Acts only on the button that becomes checked, so a change of type leads to one request.
        if (msg->notifyId != CTL_BTN_NOTIFY_CHECKED)
            return;
        // Starts from the value for no type, which stands if the button gives no answer.
        uint32_t type = ITEM_TYPES;
        FrameSendMsg(msg->frameId, VN_ITEM_TYPE_MSG_GET, nullptr, &type);
        // Empties the list and the detail before asking, so items of the former type cannot be
        // picked while the answer is on its way. Type 27 is sent as 0x0F00001B.
        if (const uint32_t list = Child(UI_LIST))
            CtlFrameListClear(list);
        ClearDetail();
        CharCliSendDialog(TYPE_DIALOG | (type & 0xFFFFFF));
        return;
    }
    switch (msg->childCode) {
    case UI_LIST:
        if (msg->notifyId == CTL_FRAMELIST_NOTIFY_ITEM) {
            // Unwraps the section's notice from the outer list's item notice. A section's PICKED
            // has no case here, since the page acts on the SELECTED that follows it.
            const auto* inner = reinterpret_cast<const FrameNotifyMsg*>(msg->param1);
            if (!inner)
                return;
            if (inner->notifyId == VN_UNLOCK_SECTION_NOTIFY_SELECTED)
                OnPicked(uint32_t(inner->param1));
            else if (inner->notifyId == VN_UNLOCK_SECTION_NOTIFY_CLEARED)
                ClearDetail();
            else if (inner->notifyId == VN_UNLOCK_SECTION_NOTIFY_ACTIVATE)
                if (const uint32_t unlock = Child(UI_BTN_UNLOCK); unlock && FrameIsEnabled(unlock))
                    FrameSendMsg(unlock, CTL_BTN_MSG_CLICK, nullptr, nullptr);
        }
        return;
    default:
        OnButtonNotify(msg);
        return;
    }
}

void CVnUnlockItemPage::OnLayout(const FrameLayoutMsg* msg) {
    // The shared layout gets child codes and measures. Whether the detail takes up space is asked
    // of the selection and not of the frame's visibility.
    VnUnlockPageLayout(m_frameId, msg,
                       {.help = UI_HELP,
                        .balance = UI_BALANCE,
                        .firstButton = UI_FIRST_TYPE,
                        .buttonCount = UI_TYPE_BUTTONS,
                        .rowGap = 4,
                        .price = UI_PRICE,
                        .detail = UI_DETAIL,
                        .detailShown = SelectedItem() != 0,
                        .list = UI_LIST,
                        .room = 60});
}

// A type button has no object behind it: the frame's parameter word is its whole state and holds
// the type, or ITEM_TYPES until one is set.
uintptr_t& ItemType(const FrameMsgHdr* hdr) {
    return *hdr->param;
}

} // namespace

// Gives type 0 its own cost kind and the listed types kind 1, so target type 27 yields 1. Each
// type in TYPE_OF_BUTTON has a kind here; a new button type needs a case too, or its items show no
// price and cannot be unlocked.
uint32_t VnUnlockItemCostKind(uint32_t targetType) {
    switch (targetType) {
    case 0:
        return 0;
    case 2:
    case 5:
    case 12:
    case 15:
    case 22:
    case 24:
    case 26:
    case 27:
    case 32:
    case 35:
    case 36:
    case 37:
    case 38:
    case 39:
    case 40:
    case 41:
        return 1;
    default:
        // Not a component, or a target the price kinds do not name: no price is shown.
        if (targetType != ITEM_TYPES)
            LogMsgA(2, "Unlock item page: component target type %u has no cost kind", targetType);
        return VN_REWARD_COST_NONE;
    }
}

// Two images belong to each type, so the index is twice the place in this table: type 27 gives 2,
// type 40 at place 9 gives 18 and type 22 gives 22. The order follows the image list and not the
// buttons, so it must not be sorted to match TYPE_OF_BUTTON.
uint32_t VnUnlockItemTypeImageBase(uint32_t type) {
    constexpr uint32_t TYPES[] = {0, 27, 2, 15, 5, 26, 32, 35, 36, 40, 12, 22};
    for (uint32_t i = 0; i < sizeof TYPES / sizeof TYPES[0]; ++i)
        if (TYPES[i] == type)
            return 2 * i;
    ASSERTMSG(false, "ITEM_TYPE_IMAGE_INDICES != itemTypeImageIndex");
    return 0;
}

// Builds the tip from up to two texts. Type 40 has one fixed text and type 12 has two; the others
// ask the game's upgradeKindText once for each gear mask, and type 0 shows the answers in reverse
// order. TEXT_NONE stands for a missing part, and with both missing the result is empty.
std::u16string VnUnlockItemTypeTip(uint32_t type) {
    const auto gear = VnGetGameProcs().upgradeKindText;
    uint32_t first = TEXT_NONE;
    uint32_t second = TEXT_NONE;
    if (type == 40) {
        first = 39906;
    } else if (type == 12) {
        first = 39659;
        second = 39661;
    } else if (gear) {
        first = gear(type, GEAR_FIRST);
        second = gear(type, GEAR_SECOND);
        if (type == 0)
            std::swap(first, second);
    }
    std::u16string a, b;
    if (first != TEXT_NONE) {
        // Held in a local so that the pointer passed to the encoder stays valid during the call.
        const std::u16string text = TextEncode(first);
        a = TextEncodeParams(TEXT_TIP_ONE, TEXT_PARAM_CODED1, text.c_str(), 0u);
    }
    if (second != TEXT_NONE) {
        const std::u16string text = TextEncode(second);
        b = TextEncodeParams(TEXT_TIP_ONE, TEXT_PARAM_CODED1, text.c_str(), 0u);
    }
    if (!a.empty() && !b.empty())
        return TextEncodeParams(TEXT_TIP_TWO, TEXT_PARAM_CODED1, a.c_str(), TEXT_PARAM_CODED1 + 1,
                                b.c_str(), 0u);
    // Reached when at most one part exists: that part is returned without the joining text.
    return a.empty() ? b : a;
}

uint32_t VnUnlockItemTypeProc(const FrameMsgHdr* hdr, const void* arg, void* out) {
    switch (hdr->msgId) {
    case FRAME_MSG_BASE_QUERY:
        *static_cast<const FrameBaseQueryMsg*>(arg)->baseProc = CtlBtnProc;
        return 0;
    case FRAME_MSG_CLASS_START: {
        TypeImages() = UiCtlImageListLoad(0, 7, 18, {32, 32}, {256, 128}, ART_TYPES, TYPE_IMAGES);
        return 0;
    }
    case FRAME_MSG_CLASS_SHUTDOWN:
        HandleCloseIfOpen(TypeImages());
        // Cleared after closing, so the null tests below see that no list is loaded and a later
        // class start begins afresh.
        TypeImages() = nullptr;
        return 0;
    case FRAME_MSG_CREATE:
        // Marks the button as having no type before anything can ask for it; the page sends the
        // type right after creation.
        ItemType(hdr) = ITEM_TYPES;
        if (TypeImages())
            FrameSendMsg(hdr->frameId, CTL_BTN_MSG_SET_IMAGE_LIST, TypeImages(), nullptr);
        FrameSetTooltipPlacement(hdr->frameId, 8, 1, {0, 0});
        return FrameDefProc(hdr, arg, out);
    case CTL_BTN_MSG_MARK_METRICS:
        ASSERTMSG(out, "metrics");
        *static_cast<CtlBtnMarkMetrics*>(out) = {BUTTON_SIZE, BUTTON_SIZE, 0};
        return 0;
    case VN_ITEM_TYPE_MSG_GET:
        ASSERTMSG(out, "itemType");
        *static_cast<uint32_t*>(out) = uint32_t(ItemType(hdr));
        return 0;
    case VN_ITEM_TYPE_MSG_SET: {
        const auto type = uint32_t(reinterpret_cast<uintptr_t>(arg));
        ASSERTMSG(type < ITEM_TYPES, "itemType < ITEM_TYPES");
        // The type must be one with images; the lookup asserts if it is not in the table.
        const uint32_t base = VnUnlockItemTypeImageBase(type);
        ItemType(hdr) = type;
        if (TypeImages())
            FrameSendMsg(hdr->frameId, CTL_BTN_MSG_SET_IMAGE_INDEX, Value(base), nullptr);
        // The old tip goes first, because the new type may have none and would otherwise keep it.
        FrameClearTooltip(hdr->frameId);
        const std::u16string tip = VnUnlockItemTypeTip(type);
        if (!tip.empty())
            FrameSetTooltip(hdr->frameId, 0, UiTipProc, tip.c_str(),
                            uint32_t((tip.size() + 1) * sizeof(char16_t)));
        FrameInvalidate(hdr->frameId);
        return 0;
    }
    default:
        return FrameDefProc(hdr, arg, out);
    }
}

uint32_t VnUnlockItemListProc(const FrameMsgHdr* hdr, const void* arg, void* out) {
    return VnPageProc<CVnUnlockItemSection>(hdr, arg, out);
}

// Handles creation itself, so that the frame gets the unlock variant of the entry, and leaves
// other messages to VnItemProc. That proc then reaches the overrides through the virtual calls of
// CVnItem.
uint32_t VnUnlockItemEntryProc(const FrameMsgHdr* hdr, const void* arg, void* out) {
    if (hdr->msgId == FRAME_MSG_CREATE) {
        ASSERTMSG(hdr->param, "hdr.param");
        ASSERTMSG(!*hdr->param, "!*hdr.param");
        auto* entry = new (MemNew(sizeof(CVnUnlockItemEntry))) CVnUnlockItemEntry;
        *hdr->param = reinterpret_cast<uintptr_t>(static_cast<CVnItem*>(entry));
        entry->m_frameId = hdr->frameId;
        const uintptr_t tag[1] = {
            reinterpret_cast<uintptr_t>(TextEncode(UNLOCK_ITEM_TEXT_UNLOCKED))};
        FrameCreate(hdr->frameId, 0x88000 | FRAME_STYLE_HIDDEN, ENTRY_TAG, CtlTextProc,
                    reinterpret_cast<uintptr_t>(tag), u"TxtTag");
        const auto* item =
            reinterpret_cast<const uint32_t*>(static_cast<const FrameCreateMsg*>(arg)->createParam);
        // The detail entry is created without a parameter; it gets the address of a 0 instead, so
        // OnCreate can read an id either way.
        const uint32_t none = 0;
        entry->OnCreate(reinterpret_cast<uintptr_t>(item ? item : &none));
        // The name child is looked up only after OnCreate.
        if (const uint32_t name = FrameGetChild(hdr->frameId, VN_ITEM_NAME))
            CtlTextMlSetTextColor(name, NAME_COLOR);
        return 0;
    }
    return VnItemProc(hdr, arg, out);
}

uint32_t VnUnlockItemProc(const FrameMsgHdr* hdr, const void* arg, void* out) {
    return VnPageProc<CVnUnlockItemPage>(hdr, arg, out);
}
