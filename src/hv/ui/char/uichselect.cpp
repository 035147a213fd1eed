// The character select screen: the account's characters in one of three orders with the free
// slots after them, a card per slot, the selected character's panel, and the play, create,
// delete, rename, account and log-out buttons. Requests go to the login server; the answers
// come back as events. The list the server holds can change under the screen: what it no
// longer finds is logged and the list rebuilt, never asserted.
#include <cstring>
#include <string>
#include <vector>

#include "base/file/fileapi.h"
#include "base/os/win32/exe/errdump/errapi.h"
#include "base/rtl/bytes.h"
#include "base/rtl/log.h"
#include "base/rtl/str.h"
#include "engine/controls/ctlapi.h"
#include "engine/text/textapi.h"
#include "hv/const/constchar.h"
#include "hv/mission/cli/mscliapi.h"
#include "hv/net/cli/netcli.h"
#include "hv/net/cli/netclitrans.h"
#include "hv/pref/prefapi.h"
#include "hv/ui/char/uichapi.h"
#include "hv/ui/char/uichconst.h"
#include "hv/ui/char/uichdelete.h"
#include "hv/ui/char/uichpaidrename.h"
#include "hv/ui/char/uichrename.h"
#include "hv/ui/controls/uictlapi.h"
#include "hv/ui/controls/uictlinstance.h"
#include "hv/ui/dialog/uidlgapi.h"

namespace {

// Codes of the screen's children. Child looks frames up by them and OnChildNotify routes
// notifications by them, so each must stay unique within this screen.
enum Child : uint32_t {
    C_ACCT_RESTRICT = 1,
    C_CHAR_RESTRICT = 2,
    C_PAIR_A = 3,
    C_PAIR_B = 4,
    C_LOGOUT = 6,
    C_PLAY = 7,
    C_PLAY_NO_CHAR = 8,
    C_PURCHASE = 9,
    C_CREATE = 10,
    C_CREATE_NO_CHAR = 11,
    C_DELETE = 12,
    C_EDIT_ACCOUNT = 13,
    C_INFO = 14,
    C_DELETE_DLG = 15,
    C_RENAME = 16,
    C_STATUS = 17,
    C_PAID_RENAME_DLG = 19,
    C_FORCED_RENAME_DLG = 20,
    C_SELECTOR = 21,
    C_SLOT_COUNT = 22,
    C_SORT = 23,
    C_WAIT_DELETE = 24,
    C_WAIT_PLAY = 25,
    C_ERROR = 26,
};

// Set while the account has no content. It disables create and play in UpdateButtons and keeps
// UpdateRestriction from showing a text for the single character.
constexpr uint32_t FLAG_NO_CONTENT = 1;
constexpr uint32_t FLAG_CHAR_RESTRICTED = 2;
constexpr uint32_t PRODUCT_SLOT = 1;
constexpr uint32_t PRODUCT_PAID_RENAME = 89;
constexpr uint32_t SELECT_FRIEND_STATUSES = 4;
// Larger than the 20 units of a name plus its terminator, so the selected name always fits whole.
constexpr uint32_t SELECTED_CHARS = 64;
constexpr float FADE_SECONDS = 0.25f;
constexpr float PAIR_FADE_SECONDS = 0.5f;
constexpr uint32_t FADE_INSTANT = 4;
constexpr uint32_t DIALOG_STYLE = 48;
constexpr uint32_t HINT_CLASS = 2;
constexpr uint32_t CLICK_SOUND = 175328;
constexpr uint32_t URL_STORE = 48;
constexpr uint32_t ART_PANEL = 296984;
constexpr float PANEL_ART_BELOW = 36;
constexpr uint32_t MSG_DROP_CHAT_CHANNELS = 0x10000050;
constexpr uint32_t TEXT_ACCOUNT_CONTENT = 123; // the content page's "no content" line
constexpr uint32_t TEXT_SLOTS = 41843;
constexpr uint32_t TEXT_CHAPTER_MISSING = 459;
constexpr uint32_t TEXT_CHAPTER_LATER = 1260;
constexpr uint32_t TEXT_CHAPTER_NONE = 85984;
constexpr uint32_t TEXT_SORT_LABEL = 36213;
// The index is the sort mode: SortBoxCreate stores it as the item's value and the C_SORT
// notification checks against the size of this table. The order of the entries must therefore
// match the sort modes.
constexpr uint32_t SORT_TEXTS[] = {33901, 33903, 34767};

struct ButtonRow {
    uint32_t code;
    const char16_t* name;
    uint32_t style;
    uint32_t text;
};
// Play and create exist twice, with the same text under two codes. UpdateButtons shows one of each
// pair, depending on whether a character is selected.
constexpr ButtonRow SELECT_BUTTONS[] = {
    {C_PLAY, u"Play", 0x620000, 451},
    {C_CREATE, u"CharCreate", 0x220000, 447},
    {C_PLAY_NO_CHAR, u"PlayNoChar", 0x220000, 451},
    {C_CREATE_NO_CHAR, u"CharCreateNoChar", 0x620000, 447},
    {C_DELETE, u"CharDelete", 0x220002, 448},
    {C_LOGOUT, u"Logout", 0x222000, 450},
    {C_EDIT_ACCOUNT, u"EditAcct", 0x220000, 449},
    {C_RENAME, u"CharRename", 0x220002, 87533},
};

struct StatusRow {
    uint32_t text;
    uint32_t value;
};
// The rows stand in display order and the value is what goes into the play record. The first row
// yields 1 and the last yields 0, so the row number must not be used as the status.
constexpr StatusRow STATUSES[] = {{71971, 1}, {71968, 3}, {71969, 2}, {71970, 0}};

// Null until UiCharSetServices is called, so each use tests both the table and the entry.
const UiCharServices* s_services = nullptr;
// Borrowed, not copied. Each wrapper below checks the table and then its entry, so a partly filled
// table replaces only some of the calls.
const UiCharAccountOps* s_net = nullptr;

// The network client's own calls, for the entries a test leaves null.
bool NetGetCharacter(unsigned index, uint8_t out[UI_CHAR_RECORD_BYTES]) {
    return s_net && s_net->getCharacter ? s_net->getCharacter(index, out)
                                        : NetCliGetCharacter(index, out);
}
void NetFindCharacter(const char16_t* name, uint8_t out[UI_CHAR_RECORD_BYTES]) {
    if (s_net && s_net->findCharacter)
        return s_net->findCharacter(name, out);
    NetCliFindCharacter(name, out);
}
uint32_t NetProductCount(uint32_t product) {
    return s_net && s_net->productCount ? s_net->productCount(product)
                                        : NetCliGetProductCount(product);
}
int32_t NetAccountTerritory() {
    return s_net && s_net->accountTerritory ? s_net->accountTerritory()
                                            : NetCliGetAccountTerritory();
}
uint64_t NetAccountContent() {
    return s_net && s_net->accountContent ? s_net->accountContent()
                                          : NetCliGetAccountContent(false);
}
// The login client does not count the paid renames spent yet: until it does, none are left.
uint32_t NetPaidRenamesUsed() {
    // Falling back to the number bought makes the difference zero: with 3 bought, 3 count as used.
    // Callers compare the two numbers for equality.
    return s_net && s_net->paidRenamesUsed ? s_net->paidRenamesUsed()
                                           : NetProductCount(PRODUCT_PAID_RENAME);
}
void NetPlay(const char16_t* name) {
    if (s_net && s_net->play)
        return s_net->play(name);
    NetCliPlayCharacter(name);
}
void NetDelete(const char16_t* name) {
    if (s_net && s_net->deleteCharacter)
        return s_net->deleteCharacter(name);
    NetCliDeleteCharacter(name);
}
void NetCancel(uint32_t kind) {
    if (s_net && s_net->cancel)
        return s_net->cancel(kind);
    NetCliCancelTransactions(kind);
}
void NetQueryOffer() {
    if (s_net && s_net->queryOffer)
        return s_net->queryOffer();
    NetCliQueryAccountValue();
}
uint32_t ContentMaskA() {
    return s_net && s_net->contentMaskA ? s_net->contentMaskA() : MissionCliGetContentMaskA();
}
uint32_t ContentMaskB() {
    return s_net && s_net->contentMaskB ? s_net->contentMaskB() : MissionCliGetContentMaskB();
}

uint32_t SortOrder() {
    if (s_net && s_net->sortOrder)
        return s_net->sortOrder();
    // The preference can hold a number outside the known modes. Such a value, for instance -1,
    // falls back to the slot order instead of reaching the sort code or the drop list.
    const int32_t mode = PrefGetEnum(PREF_ENUM_CHAR_SORT_ORDER);
    return mode >= 0 && mode <= int32_t(UI_CHAR_SORT_TYPE) ? uint32_t(mode) : UI_CHAR_SORT_SLOTS;
}
void SetSortOrder(uint32_t mode) {
    if (s_net && s_net->setSortOrder)
        return s_net->setSortOrder(mode);
    PrefSetEnum(PREF_ENUM_CHAR_SORT_ORDER, int32_t(mode));
}
std::u16string SlotOrder() {
    if (s_net && s_net->slotOrder)
        return s_net->slotOrder();
    // A preference without a string reads as an empty slot order, since a string can't be built
    // from null.
    const char16_t* stored = PrefGetString(PREF_STRING_SLOT_ORDER);
    return stored ? stored : u"";
}
void SetSlotOrder(const std::u16string& slotOrder) {
    if (s_net && s_net->setSlotOrder)
        return s_net->setSlotOrder(slotOrder);
    PrefSetString(PREF_STRING_SLOT_ORDER, slotOrder.c_str());
}

// A name of a 20-unit field, terminated here whether or not the field was.
void CopyName(char16_t out[UI_CHAR_NAME_CHARS + 1], const char16_t* field) {
    // Copying stops at the first zero or after 20 units. A full field ends with i at 20 and the
    // terminator goes to out[20], which is why the target has 21 units.
    uint32_t i = 0;
    for (; i < UI_CHAR_NAME_CHARS && field[i]; ++i)
        out[i] = field[i];
    out[i] = 0;
}

std::u16string RecordName(const uint8_t* record) {
    char16_t name[UI_CHAR_NAME_CHARS + 1];
    UiCharRecordGetName(record, name);
    return name;
}

// The account's listed characters in the login client's order.
std::vector<std::vector<uint8_t>> AccountRecords() {
    // Indexes are asked for from 0 until the client reports none, so the list must have no gaps.
    // The one buffer is reused, so each record is copied out before the next call.
    std::vector<std::vector<uint8_t>> records;
    uint8_t record[UI_CHAR_RECORD_BYTES];
    for (unsigned i = 0; NetGetCharacter(i, record); ++i)
        records.emplace_back(record, record + UI_CHAR_RECORD_BYTES);
    return records;
}

std::vector<const uint8_t*> Pointers(const std::vector<std::vector<uint8_t>>& records) {
    // The pointers refer to the buffers inside records, so they hold only while that vector lives
    // and keeps its elements.
    std::vector<const uint8_t*> pointers;
    for (const auto& record : records)
        pointers.push_back(record.data());
    return pointers;
}

uint32_t CharacterCount(const std::vector<UiCharListEntry>& list) {
    uint32_t count = 0;
    // The flag itself is summed, so free slots add nothing to the count.
    for (const UiCharListEntry& entry : list)
        count += entry.character;
    return count;
}

const char16_t* SlotText(uint32_t slots, uint32_t characters) {
    return TextEncodeParams(TEXT_SLOTS, TEXT_PARAM_NUM1, slots, TEXT_PARAM_NUM1 + 1, characters,
                            0u);
}

// The panel's art: drawn over the panel and reaching 36 units below it.
uint32_t PanelArtProc(const FrameMsgHdr* hdr, const void* arg, void* out) {
    if (hdr->msgId == FRAME_MSG_PAINT) {
        const FramePaintMsg* paint = static_cast<const FramePaintMsg*>(arg);
        // Drawn only in the pass for the lowest layer bit. The message still goes on to
        // FrameDefProc afterwards.
        if (paint->layers & 1) {
            FrameRectF rect = paint->frame;
            rect.y1 -= PANEL_ART_BELOW;
            char16_t path[FILE_ID_PATH_CHARS];
            FileIdToPath(ART_PANEL, path);
            FrameAddArt(hdr->frameId, &rect, path, {128, 128}, {0, 0}, {128, 128}, 7, 18, 1,
                        nullptr);
        }
    }
    return FrameDefProc(hdr, arg, out);
}

class UiCharSelect : public UiCtlInstance {
public:
    // Builds the screen in an order that matters: the content flag first, then the children, then
    // the list. Rebuild sends its cards to the selector and its count to the slot text, so both
    // must exist by then. The fade, the form and the message registrations come after the list.
    void OnCreate(const FrameCreateMsg*) override {
        FrameSetMouseFlags(m_frameId, 0, 0xFFFFFFFF);
        if (!ContentMaskA() && !ContentMaskB()) {
            m_flags |= FLAG_NO_CONTENT;
            CreateAccountRestriction();
        }
        for (const ButtonRow& row : SELECT_BUTTONS)
            FrameCreate(m_frameId, row.style, row.code, UiCtlBtnProc,
                        reinterpret_cast<uintptr_t>(TextEncode(row.text)), row.name);
        if (NetProductCount(PRODUCT_PAID_RENAME) == NetPaidRenamesUsed()) {
            FrameEnable(Child(C_RENAME), 0);
            FrameSetOpacity(Child(C_RENAME), 0);
        }
        const uint32_t status =
            FrameCreate(m_frameId, 0, C_STATUS, UiCtlDropListProc, 0, u"StatusOverride");
        for (const StatusRow& row : STATUSES)
            CtlDropListAddItem(status, TextEncode(row.text), row.value);
        CtlDropListSetSelection(status, 0);
        // The offer is queried only for territories 0 to 3. Its answer arrives later as
        // NETCLI_EVENT_ACCOUNT_VALUE, and OnOffer makes the purchase child from it.
        const int32_t territory = NetAccountTerritory();
        if (territory >= 0 && territory <= 3)
            NetQueryOffer();
        FrameSetDepth(FrameCreate(m_frameId, 0, C_SELECTOR, UiCharSelectorProc, 0, u"Selector"),
                      -1);
        FrameSetDepth(FrameCreate(m_frameId, FRAME_STYLE_PARENT_LAYOUT | FRAME_STYLE_PARENT_SIZE,
                                  C_SORT, UiCharSortProc, 0, u"Sort"),
                      2);
        // The text starts empty; BuildList fills in the numbers during the first Rebuild.
        const char16_t* none[1] = {u""};
        const uint32_t slots =
            FrameCreate(m_frameId, CTLTEXT_STYLE_CENTER, C_SLOT_COUNT, CtlTextProc,
                        reinterpret_cast<uintptr_t>(none), u"SlotCount");
        FrameSendMsg(slots, CTLTEXT_MSG_SET_FLAGS, reinterpret_cast<const void*>(uintptr_t(8)),
                     nullptr);
        // An empty selection makes the Rebuild below take the login client's current character.
        m_selected[0] = 0;
        Rebuild(SortOrder());
        FrameFade(m_frameId, 0, 1, FADE_SECONDS, FADE_INSTANT);
        // An empty account with content goes straight to character creation.
        if (!m_charCount && !(m_flags & FLAG_NO_CONTENT))
            FrameSendMsg(Child(C_CREATE), CTL_BTN_MSG_CLICK, nullptr, nullptr);
        // The form is applied once the children exist. Methods that create a named child later,
        // such as ShowPanel and OnOffer, apply it again.
        FrameApplyForm(m_frameId, u"UiCharSelect");
        // The first two messages are handled by Answer, to which UiCharSelectProc routes them; the
        // posted events arrive in OnEventNotice.
        FrameRegisterMsg(m_frameId, UI_MSG_MISSION_CONTENT_MASKS);
        FrameRegisterMsg(m_frameId, UI_CHARSELECT_MSG_OFFER);
        FrameRegisterMsg(m_frameId, FRAME_MSG_POSTED);
    }
    // The buttons depend on whether the screen is enabled, so they are worked out again on each
    // change, for example when a wait begins or ends.
    void OnEnable(uint32_t) override { UpdateButtons(); }
    void OnShow(uint32_t shown) override { FrameShow(Child(C_SELECTOR), shown); }
    void OnPaint(const FramePaintMsg* msg) override {
        if ((msg->layers & 1) && s_services && s_services->drawStrip)
            s_services->drawStrip(m_frameId, msg->frame, 0);
    }
    void OnEventNotice(const void* msg) override {
        const FramePostedMsg* event = static_cast<const FramePostedMsg*>(msg);
        const uint8_t* data = static_cast<const uint8_t*>(event->data);
        // An event without at least four bytes counts as result 1, which the play and delete
        // handlers treat as cancelled: the wait goes, the screen is enabled and no error is shown.
        const uint32_t result = data && event->bytes >= 4 ? LoadU32(data) : 1;
        switch (event->code) {
        case NETCLI_EVENT_PRODUCTS:
        case NETCLI_EVENT_CONTENT:
            Refresh();
            break;
        case NETCLI_EVENT_DELETE_CHAR:
            OnDeleteAnswer(result, data, event->bytes);
            break;
        case NETCLI_EVENT_PLAY_CHAR:
            OnPlayAnswer(result);
            break;
        // A created character changes the list itself, so a full Rebuild is needed here, where
        // Refresh would only update content, slots and renames.
        case NETCLI_EVENT_CREATE_CHAR:
            Rebuild(m_sortMode);
            break;
        case NETCLI_EVENT_ACCOUNT_VALUE:
            // The value is the second 32-bit number, so eight bytes are needed; a shorter record
            // counts as 0.
            OnOffer(data && event->bytes >= 8 ? LoadU32(data + 4) : 0);
            break;
        }
    }
    void OnChildNotify(const FrameNotifyMsg* msg) override;

    // Handles the messages other code sends to this screen. UiCharSelectProc calls it only once
    // the instance exists. Results go through out, which may be null, and the return value is 0 in
    // each case.
    uint32_t Answer(uint32_t msgId, const void* arg, void* out) {
        switch (msgId) {
        case UI_CHARSELECT_MSG_GET_SLOT:
            if (out)
                *static_cast<uint32_t*>(out) = m_currentSlot;
            break;
        case UI_CHARSELECT_MSG_PLAY:
        case UI_CHARSELECT_MSG_SELECT: {
            // The scene keeps names in 20-unit fields without a terminator.
            char16_t name[UI_CHAR_NAME_CHARS + 1] = {};
            if (arg)
                CopyName(name, static_cast<const char16_t*>(arg));
            // The parent is not notified of a selection made through these messages. A null
            // argument clears the selection.
            Select(arg ? name : nullptr, false);
            // Playing needs a selection, so a play message with a null or empty name only
            // deselects.
            if (msgId == UI_CHARSELECT_MSG_PLAY && Selected())
                Play();
            break;
        }
        case UI_MSG_MISSION_CONTENT_MASKS:
            Refresh();
            break;
        case UI_CHARSELECT_MSG_OFFER:
            if (out) {
                uint32_t* record = static_cast<uint32_t*>(out);
                record[0] = 0;
                record[1] = m_offerValue;
                record[2] = 0;
            }
            break;
        }
        return 0;
    }

private:
    // A child that is already being destroyed counts as absent. This lets a method destroy a child
    // and create its successor under the same code without finding the dying one.
    uint32_t Child(uint32_t code) const {
        const uint32_t id = FrameGetChild(m_frameId, code);
        return id && !FrameIsDestroying(id) ? id : 0;
    }
    void DestroyChild(uint32_t code) {
        if (const uint32_t id = Child(code))
            FrameDestroy(id);
    }
    // Checked after notifying the parent, whose handler may destroy this screen. Members must not
    // be touched once this is false.
    bool Alive() const { return FrameIsValid(m_frameId) && !FrameIsDestroying(m_frameId); }
    void NotifyParent(uint32_t notifyId, uintptr_t param = 0) {
        FrameNotify(m_frameId, notifyId, param, 0);
    }
    // Without a selector the message is dropped and out stays as it was. Callers that read a
    // result therefore set a default first, such as -1 for no selection.
    void Selector(uint32_t msgId, const void* arg, void* out = nullptr) {
        if (const uint32_t selector = Child(C_SELECTOR))
            FrameSendMsg(selector, msgId, arg, out);
    }
    void Fade(uint32_t code, float from, float to, float seconds, uint32_t flags = 0) {
        if (const uint32_t id = Child(code))
            FrameFade(id, from, to, seconds, flags);
    }
    bool Selected() const { return m_selected[0] != 0; }

    void CreateAccountRestriction() {
        const char16_t* coded[1] = {TextEncode(TEXT_ACCOUNT_CONTENT)};
        const uint32_t text = FrameCreate(m_frameId, 0, C_ACCT_RESTRICT, CtlTextProc,
                                          reinterpret_cast<uintptr_t>(coded), u"TxtAcctRestrict");
        FrameAddClass(text, UiCtlHintProc, HINT_CLASS);
        FrameSetDepth(text, 3);
    }

    // The list in the sort mode, with the slot order applied (and repaired) for mode 0.
    std::vector<UiCharListEntry> BuildList(uint32_t sortMode) {
        const auto records = AccountRecords();
        std::vector<UiCharListEntry> list;
        // The slot count has to be current before the list is built, as UiCharListBuild takes it.
        // Both counts are members because UpdateButtons later decides from them whether another
        // character can be created.
        m_slotCount = UiCharSlotCount(NetProductCount(PRODUCT_SLOT));
        UiCharListBuild(Pointers(records), m_slotCount, &list);
        m_charCount = CharacterCount(list);
        CtlTextSetText(Child(C_SLOT_COUNT), SlotText(m_slotCount, m_charCount));
        // A mode that is neither the type nor the slot mode leaves the list as UiCharListBuild
        // made it.
        if (sortMode == UI_CHAR_SORT_TYPE) {
            UiCharListSortByType(&list);
        } else if (sortMode == UI_CHAR_SORT_SLOTS) {
            std::u16string slotOrder = SlotOrder();
            // The order string goes in and may come back changed. It is saved only when the call
            // returns true, so an ordinary rebuild does not write the preference.
            if (UiCharListApplySlotOrder(&list, &slotOrder))
                SetSlotOrder(slotOrder);
        }
        return list;
    }

    // Replaces all cards. The parent hears of the rebuild before the selector is cleared and then
    // gets one notification per slot from AddSlot. Only when all cards are in is the selection
    // restored, or the current character taken if there was none. Clearing m_selected before the
    // call is therefore how other methods drop a selection.
    void Rebuild(uint32_t sortMode) {
        m_sortMode = sortMode;
        const std::vector<UiCharListEntry> list = BuildList(sortMode);
        NotifyParent(UI_CHARSELECT_NOTIFY_REBUILD);
        Selector(UI_CHARSELECTOR_MSG_CLEAR, nullptr);
        for (const UiCharListEntry& entry : list)
            AddSlot(entry.character ? entry.record : nullptr);
        if (Selected()) {
            // Select overwrites m_selected from its argument, so it gets a copy; otherwise the
            // name would be copied onto itself.
            char16_t name[SELECTED_CHARS];
            StrCopy(name, m_selected, SELECTED_CHARS);
            Select(name, true);
        } else {
            SelectCurrentCharacter();
        }
        // The default covers a selector that is absent or reports nothing selected; slot 0 is then
        // used.
        int32_t current = -1;
        Selector(UI_CHARSELECTOR_MSG_GET_SELECTED, nullptr, &current);
        m_currentSlot = current < 0 ? 0 : uint32_t(current);
    }

    // Adds one card; a null record stands for a free slot and gets no model. The parent is given
    // the address of the add record before the selector sees it, so it can work on the model
    // first.
    void AddSlot(const uint8_t* record) {
        UiChModel* model = nullptr;
        if (record) {
            model = new UiChModel;
            // This reference keeps the model alive through both calls and is given back at the
            // end. Whoever wants to keep the model must take a reference of its own before that.
            model->AddRef();
        }
        UiCharSelectorAdd add = {record, model};
        NotifyParent(UI_CHARSELECT_NOTIFY_SLOT, reinterpret_cast<uintptr_t>(&add));
        Selector(UI_CHARSELECTOR_MSG_ADD, &add);
        if (model)
            model->Release();
    }

    // With nothing selected the login client's current character is taken.
    void SelectCurrentCharacter() {
        uint8_t record[UI_CHAR_RECORD_BYTES];
        // A null name asks for the login client's current character.
        NetFindCharacter(nullptr, record);
        const char16_t* name = nullptr;
        std::u16string current;
        // A record marked hidden is not shown: the selection is cleared and name stays null for
        // the parent and the selector. Otherwise name points to m_selected, which may be an empty
        // string.
        if (LoadU32(record + UI_CHAR_RECORD_HIDDEN)) {
            m_selected[0] = 0;
            HidePanel();
            m_flags &= ~FLAG_CHAR_RESTRICTED;
        } else {
            current = RecordName(record);
            StrCopy(m_selected, current.c_str(), SELECTED_CHARS);
            if (Selected()) {
                ShowPanel(m_selected);
            } else {
                HidePanel();
                m_flags &= ~FLAG_CHAR_RESTRICTED;
            }
            name = m_selected;
        }
        UpdateButtons();
        NotifyParent(UI_CHARSELECT_NOTIFY_SELECTED, reinterpret_cast<uintptr_t>(name));
        Selector(UI_CHARSELECTOR_MSG_SELECT, name);
    }

    // The common way to change the selection. A null or empty name deselects and fades the panel
    // out. The buttons are updated before anyone is told, so the parent's handler and the selector
    // already meet the new state. The selector is always sent the name; the parent only when
    // notify is set.
    void Select(const char16_t* name, bool notify) {
        StrCopy(m_selected, name ? name : u"", SELECTED_CHARS);
        if (Selected()) {
            ShowPanel(m_selected);
        } else {
            HidePanel();
            m_flags &= ~FLAG_CHAR_RESTRICTED;
        }
        UpdateButtons();
        if (notify)
            NotifyParent(UI_CHARSELECT_NOTIFY_SELECTED, reinterpret_cast<uintptr_t>(name));
        Selector(UI_CHARSELECTOR_MSG_SELECT, name);
    }

    void ShowPanel(const char16_t* name) {
        uint32_t info = Child(C_INFO);
        // The panel is created for the first character shown and reused for later ones, which only
        // send it the new name.
        if (info) {
            FrameSendMsg(info, UI_CHARINFO_MSG_SHOW, name, nullptr);
        } else {
            info = FrameCreate(m_frameId, 0, C_INFO, UiCharInfoProc,
                               reinterpret_cast<uintptr_t>(name), u"Info");
            FrameApplyForm(m_frameId, u"UiCharSelect");
            FrameAddClass(info, PanelArtProc, 0);
            FrameSetDepth(info, 1);
        }
        FrameFade(info, 0, 1, FADE_SECONDS, FADE_INSTANT);
        // Comes after the panel has its character, because the restriction is worked out by asking
        // the panel.
        UpdateRestriction();
    }
    // The frames are faded, not destroyed, so ShowPanel finds the panel again by its code.
    void HidePanel() {
        Fade(C_INFO, 1, 0, FADE_SECONDS);
        Fade(C_CHAR_RESTRICT, 1, 0, FADE_SECONDS);
    }

    // The text naming the content the shown character needs; 0 when nothing is missing.
    uint32_t MissingContentText(const char16_t** param) {
        // The panel must exist, so this may only run after ShowPanel has made it.
        const uint32_t info = Child(C_INFO);
        ASSERTMSG(info, "charInfoFrame");
        // The panel answers through these variables, so the defaults matter: a question left
        // unanswered reads as not valid, chapter 0 or no profession.
        uint32_t valid = 0, pvp = 0, chapter = 0, profession = PROFESSION_NONE;
        FrameSendMsg(info, UI_CHARINFO_MSG_VALID, nullptr, &valid);
        if (!valid)
            return 0;
        FrameSendMsg(info, UI_CHARINFO_MSG_PVP, nullptr, &pvp);
        FrameSendMsg(info, UI_CHARINFO_MSG_CHAPTER, nullptr, &chapter);
        FrameSendMsg(info, UI_CHARINFO_MSG_PRIMARY, nullptr, &profession);
        // Without a valid character or a primary profession no requirement can be worked out, so
        // no text is shown.
        if (profession == PROFESSION_NONE)
            return 0;
        // A PvP character is judged by the chapter of its primary profession against mask B, any
        // other by its own chapter against mask A.
        if (pvp)
            chapter = ConstCharGetProfessionChapter(profession);
        const uint32_t mask = pvp ? ContentMaskB() : ContentMaskA();
        // Bit n of the mask stands for chapter n. With chapter 3 and mask 10 (binary 1010) the
        // shift leaves 1 and nothing is missing; with mask 2 it leaves 0 and the text is chosen
        // below. Testing for 32 first keeps the shift defined.
        if (chapter < 32 && (mask >> chapter) & 1)
            return 0;
        // Chapters above 5 and chapter 0 have fixed texts. Only chapters 1 to 5 set param, and the
        // caller uses that to tell whether a name has to be put into the text.
        if (chapter > 5)
            return TEXT_CHAPTER_LATER;
        if (chapter == 0)
            return TEXT_CHAPTER_NONE;
        *param = TextEncode(ConstChapterGetName(chapter));
        return TEXT_CHAPTER_MISSING;
    }

    void UpdateRestriction() {
        const char16_t* chapterName = nullptr;
        const uint32_t text = MissingContentText(&chapterName);
        m_flags = text ? m_flags | FLAG_CHAR_RESTRICTED : m_flags & ~FLAG_CHAR_RESTRICTED;
        // The restriction text for the whole account is shown in this state, so none is made or
        // changed for the single character.
        if (m_flags & FLAG_NO_CONTENT)
            return;
        if (!text) {
            Fade(C_CHAR_RESTRICT, 1, 0, FADE_SECONDS);
            return;
        }
        uint32_t restrict = Child(C_CHAR_RESTRICT);
        // Remembered because a new frame still has to get its form, class and depth, and it fades
        // in with different flags than a reused one.
        const bool made = !restrict;
        if (made) {
            const char16_t* none[1] = {u""};
            restrict = FrameCreate(m_frameId, 0, C_CHAR_RESTRICT, CtlTextProc,
                                   reinterpret_cast<uintptr_t>(none), u"TxtCharRestrict");
            FrameApplyForm(m_frameId, u"UiCharSelect");
            FrameAddClass(restrict, UiCtlHintProc, HINT_CLASS);
            FrameSetDepth(restrict, 1);
        }
        // The text is set on each call, since a reused frame may still name the chapter of the
        // character shown before.
        CtlTextSetText(restrict, chapterName
                                     ? TextEncodeParams(text, TEXT_PARAM_CODED1, chapterName, 0u)
                                     : TextEncode(text));
        FrameFade(restrict, 0, 1, FADE_SECONDS, made ? FADE_INSTANT : 0);
    }

    // Works out the state of all buttons from the enabled state, the selection, the content flag
    // and the two counts. It changes none of these, so it can be called as often as needed, and
    // must be called after any of them changes.
    void UpdateButtons() {
        const bool enabled = FrameIsEnabled(m_frameId);
        const bool selected = Selected();
        const bool content = !(m_flags & FLAG_NO_CONTENT);
        FrameShow(Child(C_CREATE), selected);
        FrameShow(Child(C_PLAY), selected);
        FrameShow(Child(C_CREATE_NO_CHAR), !selected);
        FrameShow(Child(C_PLAY_NO_CHAR), !selected);
        // With 2 characters in 2 slots nothing can be created; with 2 in 3 slots it can. Both
        // create buttons get the same state, although only one is shown.
        const bool create = content && enabled && m_charCount < m_slotCount;
        FrameEnable(Child(C_CREATE), create);
        FrameEnable(Child(C_CREATE_NO_CHAR), create);
        const bool change = enabled && m_charCount > 0 && selected;
        FrameEnable(Child(C_DELETE), change);
        FrameEnable(Child(C_RENAME), change);
        FrameEnable(Child(C_EDIT_ACCOUNT), enabled);
        FrameEnable(Child(C_LOGOUT), enabled);
        const bool play = content && enabled && selected;
        FrameEnable(Child(C_PLAY), play);
        FrameEnable(Child(C_PLAY_NO_CHAR), play);
        FrameEnable(Child(C_STATUS), play);
    }

    void Refresh() {
        DestroyChild(0);
        // The old text goes first, so that an account still without content gets exactly one new
        // text and an account with content gets none.
        DestroyChild(C_ACCT_RESTRICT);
        if (NetAccountContent()) {
            m_flags &= ~FLAG_NO_CONTENT;
        } else {
            m_flags |= FLAG_NO_CONTENT;
            CreateAccountRestriction();
        }
        FrameApplyForm(m_frameId, u"UiCharSelect");
        // A bought slot adds its card without rebuilding the others.
        const uint32_t slots = UiCharSlotCount(NetProductCount(PRODUCT_SLOT));
        for (uint32_t slot = m_slotCount; slot < slots; ++slot)
            AddSlot(nullptr);
        const bool renames = NetProductCount(PRODUCT_PAID_RENAME) != NetPaidRenamesUsed();
        FrameEnable(Child(C_RENAME), renames);
        FrameSetOpacity(Child(C_RENAME), renames ? 1.0f : 0.0f);
        // Set only after the loop above has counted from the old value: going from 4 slots to 6
        // adds two free cards.
        m_slotCount = slots;
        CtlTextSetText(Child(C_SLOT_COUNT), SlotText(m_slotCount, m_charCount));
        UpdateButtons();
    }

    void CreateDialog(uint32_t code, FrameProc proc) {
        // The create parameter points to the member m_dialog, whose name the caller must set
        // first. That name points into m_selected, so it changes when the selection does.
        const uint32_t dialog = FrameCreate(m_frameId, DIALOG_STYLE, code, proc,
                                            reinterpret_cast<uintptr_t>(&m_dialog), nullptr);
        if (dialog)
            FrameAddClass(dialog, UiCtlDlgProc, 0);
    }
    void CreateWait(uint32_t code) {
        FrameCreate(m_frameId, 0, code, DlgNetCancelProc, 0, nullptr);
    }
    void ShowKindError(uint32_t kind, uint32_t code) {
        if (s_services && s_services->showKindError)
            s_services->showKindError(m_frameId, C_ERROR, kind, code);
    }

    // Decides what a play request leads to. A name that must be changed opens the forced rename
    // dialog, and any other nonzero name status shows an error; neither plays. Otherwise the
    // character is played at once if it is already the login client's current one, or requested
    // from the server, whose answer comes to OnPlayAnswer.
    void Play() {
        ASSERTMSG(Selected(), "m_selectedChar[0]");
        uint8_t record[UI_CHAR_RECORD_BYTES];
        NetFindCharacter(m_selected, record);
        const uint32_t nameStatus = LoadU32(record + UI_CHAR_RECORD_NAME_STATUS);
        if (nameStatus == UI_CHAR_NAME_STATUS_RENAME) {
            m_dialog.name = m_selected;
            CreateDialog(C_FORCED_RENAME_DLG, UiCharRenameProc);
            return;
        }
        if (nameStatus) {
            if (s_services && s_services->showCodeError)
                s_services->showCodeError(m_frameId, C_ERROR, nameStatus);
            return;
        }
        char16_t current[UI_CHAR_NAME_CHARS + 1] = {};
        uint8_t currentRecord[UI_CHAR_RECORD_BYTES];
        // When the selected character is already current there is nothing to ask the server. An
        // empty name means there is no current character, so it never counts as a match.
        NetFindCharacter(nullptr, currentRecord);
        UiCharRecordGetName(currentRecord, current);
        if (current[0] && !StrCmp(current, m_selected))
            return PlaySelected();
        // The screen is disabled and the wait is up before the request goes out; OnPlayAnswer
        // undoes both.
        FrameEnable(m_frameId, 0);
        CreateWait(C_WAIT_PLAY);
        const uint32_t channels[2] = {0, 0};
        FrameBroadcastMsg(MSG_DROP_CHAT_CHANNELS, channels, nullptr);
        NetPlay(m_selected);
    }

    // The record the scene enters the world with. A character the login client no longer
    // holds is logged and the list rebuilt: nothing is played.
    void PlaySelected() {
        uint8_t record[UI_CHAR_RECORD_BYTES];
        NetFindCharacter(m_selected, record);
        if (RecordName(record) != std::u16string(m_selected)) {
            LogMsgA(1, "Character selection: the character to play is no longer listed.");
            // Cleared before the rebuild, which would otherwise select the lost character again.
            m_selected[0] = 0;
            return Rebuild(m_sortMode);
        }
        const uint32_t status =
            CtlDropListGetItemValue(Child(C_STATUS), CtlDropListGetSelection(Child(C_STATUS)));
        // The value comes from the STATUSES table, whose values are 0 to 3.
        ASSERTMSG(status < SELECT_FRIEND_STATUSES, "statusOverride < FRIEND_STATUSES");
        uint8_t play[UI_CHAR_PLAY_BYTES] = {};
        std::memcpy(play + UI_CHAR_PLAY_KEY, record + UI_CHAR_RECORD_KEY, 16);
        std::memcpy(play + UI_CHAR_PLAY_NAME, record + UI_CHAR_RECORD_NAME, 2 * UI_CHAR_NAME_CHARS);
        // The length comes from the record and is used to copy into a fixed field, so it is cut to
        // the size of that field. The cut length is also what is stored, so length and content
        // agree.
        const uint32_t summaryBytes = std::min<uint32_t>(
            LoadU32(record + UI_CHAR_RECORD_SUMMARY_BYTES), UI_CHAR_SUMMARY_BYTES);
        StoreU32(play + UI_CHAR_PLAY_SUMMARY_BYTES, summaryBytes);
        std::memcpy(play + UI_CHAR_PLAY_SUMMARY, record + UI_CHAR_RECORD_SUMMARY, summaryBytes);
        StoreU32(play + UI_CHAR_PLAY_STATUS, status);
        // The play record lies on this stack and holds copies of the fields, so the parent must
        // take what it needs during the notification.
        NotifyParent(UI_CHARSELECT_NOTIFY_PLAY, reinterpret_cast<uintptr_t>(play));
    }

    void OnPlayAnswer(uint32_t result) {
        // The wait goes and the screen is enabled whatever the result is; leaving early before
        // this would lock the player out.
        DestroyChild(C_WAIT_PLAY);
        FrameEnable(m_frameId, 1);
        if (result == 0) {
            // The selection can have been cleared while the request ran, for example by a
            // deselecting message, and PlaySelected needs one.
            if (Selected())
                PlaySelected();
        } else if (result != 1) {
            ShowKindError(NETCLI_EVENT_PLAY_CHAR, result);
        }
    }

    void OnDeleteAnswer(uint32_t result, const uint8_t* data, uint32_t bytes) {
        DestroyChild(C_WAIT_DELETE);
        FrameEnable(m_frameId, 1);
        if (result == 1)
            return;
        if (result != 0)
            return ShowKindError(NETCLI_EVENT_DELETE_CHAR, result);
        char16_t name[UI_CHAR_NAME_CHARS + 1] = {};
        // The name follows the four bytes of the result, and a unit is read only if both its bytes
        // are there. A record of 10 bytes gives three units: for i = 2 the sum is 10 and still
        // fits, for i = 3 it is 12 and the loop ends. The zeroed extra unit terminates a full
        // name.
        for (uint32_t i = 0; i < UI_CHAR_NAME_CHARS && 4 + 2 * i + 2 <= bytes; ++i)
            name[i] = char16_t(LoadU16(data + 4 + 2 * i));
        RemoveCharacter(name);
    }

    // Takes a deleted character off the screen. The parent and the selector are told first, then
    // the slot order is written without the name, and only then is the list rebuilt from that
    // order. Rebuilding earlier would apply an order that still has the deleted character in it.
    void RemoveCharacter(const char16_t* name) {
        NotifyParent(UI_CHARSELECT_NOTIFY_GONE, reinterpret_cast<uintptr_t>(name));
        // The parent may have torn the screen down while handling the notification, so this is
        // tested before any member is used, and again after the selector has reacted.
        if (!Alive())
            return;
        Selector(UI_CHARSELECTOR_MSG_REMOVE, name);
        if (!Alive())
            return;
        // The deleted name must not stay selected, or the rebuild at the end would select it
        // again.
        m_selected[0] = 0;
        UpdateButtons();
        HidePanel();
        // The count still dates from the last list built, before this deletion. Zero means the
        // screen knew of no character, so there is no slot to keep and a rebuild is enough.
        if (!m_charCount) {
            LogMsgA(1, "Character selection: a delete answer for an account without characters.");
            return Rebuild(m_sortMode);
        }
        KeepSlotsWithout(name);
        // KeepSlotsWithout has just counted again without the deleted character. If it was the
        // last one, the parent is sent on to character creation at slot 0.
        if (!m_charCount) {
            m_flags &= ~FLAG_CHAR_RESTRICTED;
            UpdateButtons();
            Selector(UI_CHARSELECTOR_MSG_SELECT, nullptr);
            NotifyParent(UI_CHARSELECT_NOTIFY_CREATE, 0);
        }
        Rebuild(m_sortMode);
    }

    // The others keep their slots: positions are assigned with the deleted character still
    // in its place, and the slot order written without it.
    void KeepSlotsWithout(const char16_t* name) {
        auto records = AccountRecords();
        std::vector<uint8_t> gone(UI_CHAR_RECORD_BYTES, 0);
        for (uint32_t i = 0; i < UI_CHAR_NAME_CHARS && name[i]; ++i)
            StoreU16(gone.data() + UI_CHAR_RECORD_NAME + 2 * i, name[i]);
        bool listed = false;
        for (const auto& record : records)
            listed = listed || RecordName(record.data()) == name;
        // Inserted before the pointers are taken, since the insertion moves the vector's elements.
        if (!listed)
            records.insert(records.begin(), gone);
        std::vector<UiCharListEntry> list;
        UiCharListBuild(Pointers(records), UiCharSlotCount(NetProductCount(PRODUCT_SLOT)), &list);
        UiCharListAssignSlots(&list, SlotOrder());
        for (auto it = list.begin(); it != list.end(); ++it) {
            // Free slots are skipped before the name is read, as they stand for no character. The
            // loop ends with the first match because erase invalidates the iterator.
            if (it->character && RecordName(it->record) == name) {
                list.erase(it);
                break;
            }
        }
        std::u16string slotOrder;
        UiCharListWriteSlotOrder(list, &slotOrder);
        SetSlotOrder(slotOrder);
        m_charCount = CharacterCount(list);
    }

    // Each answer replaces the purchase child instead of updating it. The value is also kept,
    // because UI_CHARSELECT_MSG_OFFER hands it out on request.
    void OnOffer(uint32_t value) {
        m_offerShown = 1;
        m_offerValue = value;
        DestroyChild(C_PURCHASE);
        const uint32_t offer =
            FrameCreate(m_frameId, 0, C_PURCHASE, UiCharOfferProc, 0, u"Purchase");
        // The number itself travels in the pointer argument; the receiver must not dereference it.
        FrameSendMsg(offer, UI_CHAROFFER_MSG_FLAGS, reinterpret_cast<const void*>(uintptr_t(value)),
                     nullptr);
        FrameApplyForm(m_frameId, u"UiCharSelect");
    }

    void OnPairNotify(const FrameNotifyMsg* msg);
    void OnSelectorNotify(const UiCharSelectorNotice* notice);
    void OnCreateClicked();

    uint32_t m_flags = 0;
    // Characters in the list last built, without free slots. BuildList and KeepSlotsWithout set
    // it.
    uint32_t m_charCount = 0;
    int32_t m_pairCount = -1;
    uint32_t m_offerShown = 0;
    uint32_t m_offerValue = 0;
    // An empty string means nothing is selected; Selected tests just the first unit.
    char16_t m_selected[SELECTED_CHARS] = {};
    UiCharDialogParams m_dialog = {}; // the dialogs' create record: the selected name
    // The slot used for creation when the selector reports no selected card.
    uint32_t m_currentSlot = 0;
    // The starting value holds only until the first BuildList. Afterwards Refresh compares against
    // it to see how many cards to add.
    uint32_t m_slotCount = 2;
    uint32_t m_sortMode = UI_CHAR_SORT_SLOTS;
};

// Swaps two children by cross-fading. Notification 6 from C_PAIR_A brings in C_PAIR_B, and 7 from
// C_PAIR_A delivers the count. Notification 8 from C_PAIR_B fades it out and lowers the count if
// its parameter is nonzero. With a count of 2, the first such 8 leaves 1 and C_PAIR_A returns; the
// second leaves 0 and C_PAIR_A fades out too.
void UiCharSelect::OnPairNotify(const FrameNotifyMsg* msg) {
    if (msg->childCode == C_PAIR_A && msg->notifyId == 6) {
        Fade(C_PAIR_B, 0, 1, PAIR_FADE_SECONDS, 2);
        Fade(C_PAIR_A, 1, 0, PAIR_FADE_SECONDS);
    } else if (msg->childCode == C_PAIR_A && msg->notifyId == 7) {
        m_pairCount = int32_t(msg->param1);
        if (m_pairCount)
            Fade(C_PAIR_A, 0, 1, PAIR_FADE_SECONDS);
    } else if (msg->childCode == C_PAIR_B && msg->notifyId == 8) {
        if (msg->param1)
            --m_pairCount;
        if (m_pairCount)
            Fade(C_PAIR_A, 0, 1, PAIR_FADE_SECONDS);
        else
            Fade(C_PAIR_A, 1, 0, PAIR_FADE_SECONDS);
        Fade(C_PAIR_B, 1, 0, PAIR_FADE_SECONDS);
    }
}

void UiCharSelect::OnSelectorNotify(const UiCharSelectorNotice* notice) {
    if (!notice)
        return;
    Select(notice->name, true);
    // Stored before a possible activation, because OnCreateClicked falls back on this slot. A
    // notice without an index counts as slot 0.
    m_currentSlot = notice->index == UI_CHAR_NO_INDEX ? 0 : notice->index;
    // Activating a card clicks the matching button: play for a character, create for a free slot,
    // whose notice has no name.
    if (notice->activate)
        FrameSendMsg(Child(notice->name ? C_PLAY : C_CREATE), CTL_BTN_MSG_CLICK, nullptr, nullptr);
}

void UiCharSelect::OnCreateClicked() {
    ASSERTMSG(Child(C_SELECTOR), "selector");
    int32_t current = -1;
    Selector(UI_CHARSELECTOR_MSG_GET_SELECTED, nullptr, &current);
    // The selector's card decides the slot and m_currentSlot is the fallback: a reported 3 gives
    // 3, while -1 with m_currentSlot at 1 gives 1. The selection is cleared only after the parent
    // has been told.
    NotifyParent(UI_CHARSELECT_NOTIFY_CREATE, current < 0 ? m_currentSlot : uint32_t(current));
    m_selected[0] = 0;
}

// Routes notifications first by child and then by number, as the same number has other meanings
// for other children: 6 is a click for a button but a confirmed deletion for the delete dialog.
void UiCharSelect::OnChildNotify(const FrameNotifyMsg* msg) {
    if (msg->notifyId == 6 && msg->childCode != 0 && s_services && s_services->playSound)
        s_services->playSound(CLICK_SOUND);
    const uint32_t id = msg->notifyId;
    switch (msg->childCode) {
    case C_ACCT_RESTRICT:
        if (id == 11)
            NotifyParent(UI_CHARSELECT_NOTIFY_LOGOUT);
        break;
    case C_PAIR_A:
    case C_PAIR_B:
        OnPairNotify(msg);
        break;
    case C_LOGOUT:
        if (id == 6)
            NotifyParent(UI_CHARSELECT_NOTIFY_LOGOUT);
        break;
    case C_PLAY:
    case C_PLAY_NO_CHAR:
        if (id == 6 && Selected())
            Play();
        break;
    case C_PURCHASE:
        if (id == 6 && s_services && s_services->openUrlById)
            s_services->openUrlById(URL_STORE);
        break;
    case C_CREATE:
    case C_CREATE_NO_CHAR:
        if (id == 6)
            OnCreateClicked();
        break;
    case C_DELETE:
        if (id == 6) {
            ASSERTMSG(Selected(), "m_selectedChar[0]");
            m_dialog.name = m_selected;
            CreateDialog(C_DELETE_DLG, UiCharDeleteProc);
        }
        break;
    case C_EDIT_ACCOUNT:
        if (id == 6)
            NotifyParent(UI_CHARSELECT_NOTIFY_EDIT_ACCOUNT);
        break;
    case C_DELETE_DLG:
        // Both numbers only switch the screen: 2 disables it while the dialog is up and 3 enables
        // it again.
        if (id == 2 || id == 3) {
            FrameEnable(m_frameId, id == 3);
        } else if (id == 6) {
            // The name comes from the dialog, not from m_selected, so exactly what was confirmed
            // there is deleted.
            const char16_t* name = reinterpret_cast<const char16_t*>(msg->param1);
            ASSERTMSG(name, "characterName");
            FrameEnable(m_frameId, 0);
            CreateWait(C_WAIT_DELETE);
            NetDelete(name);
        }
        break;
    case C_RENAME:
        if (id == 6) {
            m_dialog.name = m_selected;
            CreateDialog(C_PAID_RENAME_DLG, UiCharPaidRenameProc);
        }
        break;
    case C_PAID_RENAME_DLG:
    case C_FORCED_RENAME_DLG:
        if (id == 2 || id == 3) {
            FrameEnable(m_frameId, id == 3);
        } else if (id == 6 && msg->param1) {
            // The record holds the old name in units 0 to 19 and the new one in 20 to 39. A
            // 20-unit name has no terminator there, so the new name is copied into a terminated
            // buffer before it is used as a string.
            const char16_t* names = reinterpret_cast<const char16_t*>(msg->param1);
            char16_t renamed[UI_CHAR_NAME_CHARS + 1] = {};
            CopyName(renamed, names + UI_CHAR_NAME_CHARS);
            HidePanel();
            ShowPanel(renamed);
            // The selection follows the new name, so later requests and rebuilds find the
            // character. The parent and the selector get the whole record, as they need the old
            // name to know which entry changed.
            StrCopy(m_selected, renamed, SELECTED_CHARS);
            NotifyParent(UI_CHARSELECT_NOTIFY_RENAMED, msg->param1);
            Selector(UI_CHARSELECTOR_MSG_RENAME, names);
        }
        break;
    case C_SELECTOR:
        if (id == UI_CHARSELECTOR_NOTIFY_SELECT)
            OnSelectorNotify(reinterpret_cast<const UiCharSelectorNotice*>(msg->param1));
        break;
    case C_SORT:
        // The parameter is the value of the chosen item, which is the sort mode; anything from 3
        // upwards is ignored. The mode is both saved and passed on, so the list changes at once.
        if (id == 6 && msg->param1 < std::size(SORT_TEXTS)) {
            SetSortOrder(uint32_t(msg->param1));
            Rebuild(uint32_t(msg->param1));
        }
        break;
    case C_WAIT_DELETE:
        // Only the request is cancelled here. The wait and the disabled screen stay until the
        // answer event arrives, which OnDeleteAnswer handles; the play wait below works the same
        // way with OnPlayAnswer.
        if (id == 7)
            NetCancel(NETCLI_TRANS_DELETE_CHAR);
        break;
    case C_WAIT_PLAY:
        if (id == 7)
            NetCancel(NETCLI_TRANS_PLAY_CHAR);
        break;
    }
}

constexpr uint32_t SORT_LIST = 0;
constexpr uint32_t SORT_LABEL = 1;
constexpr uint32_t SORT_LABEL_FLAGS =
    FRAME_MARGINS_CENTRE | FRAME_MARGINS_LEFT | FRAME_MARGINS_TAKE_WIDTH;
constexpr uint32_t SORT_LIST_FLAGS =
    FRAME_MARGINS_LEFT | FRAME_MARGINS_UPPER | FRAME_MARGINS_TAKE_WIDTH;

void SortBoxCreate(uint32_t frameId) {
    const uint32_t list = FrameCreate(frameId, FRAME_STYLE_PARENT_LAYOUT | FRAME_STYLE_PARENT_SIZE,
                                      SORT_LIST, UiCtlDropListProc, 0, nullptr);
    // The rows are added in the order of the modes, so row number and value are the same. The
    // selection set below from SortOrder relies on that.
    for (uint32_t mode = 0; mode < std::size(SORT_TEXTS); ++mode)
        CtlDropListAddItem(list, TextEncode(SORT_TEXTS[mode]), mode);
    CtlDropListSetSelection(list, SortOrder());
    const char16_t* coded[1] = {TextEncode(TEXT_SORT_LABEL)};
    const uint32_t label = FrameCreate(
        frameId, FRAME_STYLE_PARENT_LAYOUT | FRAME_STYLE_PARENT_SIZE | CTLTEXT_STYLE_RIGHT,
        SORT_LABEL, CtlTextProc, reinterpret_cast<uintptr_t>(coded), nullptr);
    FrameSetTextStyle(label, 8);
}

} // namespace

// The table is kept by address, so it must live until it is replaced. Null sends all calls back to
// the network client and the preferences.
void UiCharSetAccount(const UiCharAccountOps* ops) {
    s_net = ops;
}

const UiCharServices* UiCharGetServices() {
    return s_services;
}

void UiCharSetServices(const UiCharServices* services) {
    s_services = services;
}

uint32_t UiCharSelectProc(const FrameMsgHdr* hdr, const void* arg, void* out) {
    // The range test relies on the slot, play and select messages having consecutive numbers.
    const bool own =
        (hdr->msgId >= UI_CHARSELECT_MSG_GET_SLOT && hdr->msgId <= UI_CHARSELECT_MSG_SELECT) ||
        hdr->msgId == UI_MSG_MISSION_CONTENT_MASKS || hdr->msgId == UI_CHARSELECT_MSG_OFFER;
    // Until the instance exists its pointer is null, and such a message takes the common path
    // below instead of reaching Answer.
    if (own && hdr->param && *hdr->param)
        return static_cast<UiCharSelect*>(UiCtlInstanceGet(hdr))->Answer(hdr->msgId, arg, out);
    return UiCtlInstanceProc<UiCharSelect>(hdr, arg, out);
}

uint32_t UiCharSortProc(const FrameMsgHdr* hdr, const void* arg, void* out) {
    switch (hdr->msgId) {
    case FRAME_MSG_CREATE:
        SortBoxCreate(hdr->frameId);
        break;
    case FRAME_MSG_CHILD_NOTIFY: {
        const FrameNotifyMsg* n = static_cast<const FrameNotifyMsg*>(arg);
        // Notifications above 5 are raised again from this frame, so the screen receives them
        // under the sort box's own child code and needs to know nothing of the list inside. Lower
        // numbers stay here.
        if (n->childCode == SORT_LIST && n->notifyId > 5)
            FrameNotify(hdr->frameId, n->notifyId, n->param1, n->param2);
        break;
    }
    case FRAME_MSG_LAYOUT: {
        const FrameLayoutMsg* msg = static_cast<const FrameLayoutMsg*>(arg);
        FrameRectF margins = {0, 0, msg->clientWidth, msg->clientHeight};
        FramePlaceInMargins(FrameGetChild(hdr->frameId, SORT_LABEL), SORT_LABEL_FLAGS, &margins,
                            nullptr);
        // The label is placed first and takes its width out of the margins. Half a font height is
        // then left as a gap, 8 units for a height of 16, and the list gets the rest.
        margins.x1 += FrameGetFontHeight(hdr->frameId) / 2;
        FramePlaceInMargins(FrameGetChild(hdr->frameId, SORT_LIST), SORT_LIST_FLAGS, &margins,
                            nullptr);
        return 0;
    }
    case FRAME_MSG_MEASURE: {
        const FrameMeasureMsg* msg = static_cast<const FrameMeasureMsg*>(arg);
        FrameRectF margins = {0, 0, msg->availWidth, msg->availHeight};
        FramePoint occupied = {0, 0};
        FrameMeasureInMargins(FrameGetChild(hdr->frameId, SORT_LABEL), SORT_LIST_FLAGS, &margins,
                              &occupied, nullptr);
        // The same gap as in the layout, so that the measured width leaves room for it.
        margins.x1 += FrameGetFontHeight(hdr->frameId) / 2;
        FrameMeasureInMargins(FrameGetChild(hdr->frameId, SORT_LIST), SORT_LIST_FLAGS, &margins,
                              &occupied, nullptr);
        *msg->desired = occupied;
        return 0;
    }
    }
    return FrameDefProc(hdr, arg, out);
}
