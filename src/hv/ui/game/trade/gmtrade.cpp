/*
 * Runs the window of a trade between the player and a partner, from the prompt on an incoming
 * request to the chat lines that report what changed hands. Frame messages enter through
 * GmTradeProc, which hands game events to OnGameMessage and the rest to the shared control code. A
 * button or cart action sends one request through the client table, and Begin then disables the
 * controls until an accepted or refused event reaches Done. Done moves the state on, starts the
 * next queued revocation or enables the controls again. Partner events change the flags and the
 * partner's half of the window without touching the pending request.
 */
#include "hv/ui/game/trade/gmtrade.h"

#include <algorithm>
#include <string>
#include <unordered_map>
#include <vector>

#include "base/file/fileapi.h"
#include "base/os/win32/exe/errdump/errapi.h"
#include "base/rtl/handle.h"
#include "base/rtl/log.h"
#include "engine/controls/ctlapi.h"
#include "engine/dialog/dlgapi.h"
#include "engine/text/textapi.h"
#include "hv/char/cli/charcliapi.h"
#include "hv/comm/commapi.h"
#include "hv/item/cli/itemcliapi.h"
#include "hv/ui/controls/uictlapi.h"
#include "hv/ui/controls/uictlinstance.h"
#include "hv/ui/controls/uictlkit.h"
#include "hv/ui/game/core/gmabsent.h"
#include "hv/ui/game/core/gmconst.h"
#include "hv/ui/game/item/gmgold.h"
#include "hv/ui/game/item/gmgoldedit.h"
#include "hv/ui/game/trade/gmtradecart.h"
#include "hv/ui/uiapi.h"

namespace {

// Set when the partner takes an offer back and kept for the rest of the window's life, so a later
// offer is shown together with the warning.
constexpr uint32_t FLAG_PARTNER_CHANGED = 0x1;
// Set by TRADE_EVENT_FLAGS and cleared by TRADE_EVENT_PARTNER_CLEARED; it decides whether the
// partner's offer or the status text is shown, and whether accepting is possible.
constexpr uint32_t FLAG_PARTNER_OFFERED = 0x2;
constexpr uint32_t NOTIFY_CONFIRMED = 11;
constexpr uint32_t CHANNEL_TRADE = 10;
constexpr uint32_t TRADE_BUTTON_STYLE = 0x20300;
constexpr uint32_t CONFIRM_STYLE = 0x294030;
// Items with this bit go to the second list of the accept question, even if they are customized
// too.
constexpr uint32_t ITEM_FLAG_ASK_B = 0x40000000;
// Items with this bit are named with their quantity in the closing chat lines.
constexpr uint32_t ITEM_FLAG_QUANTITY = 0x80000;
constexpr float TRADE_BUTTON_WIDTH = 100;

// Texts.
enum : uint32_t {
    TRADE_TEXT_NONE = 100298,
    TRADE_TEXT_TITLE = 1099,
    TEXT_PARTNER_GAVE = 1100,
    TEXT_PLAYER_GAVE = 1101,
    TEXT_MODIFY_WITHDRAW = 1102,
    TRADE_TEXT_NOTICE = 1103,
    TEXT_PARTNER_OFFER = 1104,
    TEXT_PARTNER_CHANGED = 1105,
    TEXT_PLAYER_OFFER = 1106,
    TEXT_MODIFY_SUBMIT = 1107,
    TEXT_PROMPT = 1108,
    TEXT_VIEW = 1109,
    TEXT_CONFIRM_A = 1110,
    TEXT_CANCELLED = 1113,
    TEXT_CONFIRM_B = 77619,
    TEXT_CONFIRM_ASK = 77620,
    TEXT_PARTNER_MODIFYING = 73528,
    TEXT_WARN_MODIFIED = 40466,
    TEXT_DECLINE = 19,
    TRADE_TEXT_CANCEL = 24,
    TRADE_TEXT_ACCEPT = 35,
    TRADE_TEXT_YES = 25,
    TRADE_TEXT_NO = 26,
    TRADE_TEXT_SEPARATOR = 9,
    TRADE_TEXT_EMPTY = 1, // where a joined list starts
    TEXT_LINE_BREAK = 2,
    TEXT_UNKNOWN_PLAYER = 3,
};
constexpr uint32_t SOUND_CANCELLED = 134907;
constexpr uint32_t SOUND_COMPLETED = 134909;

// The entries are matched by position, so their order must follow the fields of GmTradeClient.
const GmTradeClient TRADE_CLIENT = {
    TradeCliCancel,      TradeCliSubmitOffer,     TradeCliAccept,       TradeCliOfferItem,
    TradeCliRemoveItem,  TradeCliOfferGold,       TradeCliWithdrawGold, TradeCliIsRequestPending,
    TradeCliGetOwnOffer, TradeCliGetPartnerOffer,
};
// GmTradeSetClientForTest swaps this table; it is never null, because a null argument restores
// TRADE_CLIENT.
const GmTradeClient* s_client = &TRADE_CLIENT;

// Looked up on each use, so a swapped table also serves windows that are already open.
const GmTradeClient& TRADE_C() {
    return *s_client;
}

// A copy of a coded text that may sit in a scratch buffer.
std::u16string Keep(const char16_t* text) {
    // Null becomes an empty string, so the result can be joined without a further test.
    return text ? text : u"";
}

class GmTrade;
// Open windows by frame id, for the state queries at the end. The map doesn't own them: OnCreate
// enters a window and OnDestroy takes it out.
std::unordered_map<uint32_t, GmTrade*>& Windows() {
    static std::unordered_map<uint32_t, GmTrade*> s_windows;
    return s_windows;
}

// Two values drive the window: m_tradeState, the stage of the trade, and m_tradeTransaction, the
// one request waiting for an answer. An undisturbed trade goes from NONE (prompt) to EDIT,
// OFFERED, ACCEPTED and FINISHING; withdrawing or reopening leads back to EDIT.
class GmTrade : public UiCtlInstance {
public:
    void OnCreate(const FrameCreateMsg* msg) override;
    void OnDestroy() override { Windows().erase(m_frameId); }
    void OnCloseQuery(uint32_t* veto) override;
    void OnChildNotify(const FrameNotifyMsg* msg) override;
    void OnLayout(const FrameLayoutMsg* msg) override;
    void OnMeasure(const FrameMeasureMsg* msg) override;
    // True means the message was consumed. The window may be destroyed by then, so the caller must
    // not touch it afterwards.
    bool OnGameMessage(uint32_t msgId, const void* arg, void* out);

    // NONE means the prompt is still up and the carts, gold fields and offer texts don't exist
    // yet.
    uint32_t m_tradeState = TRADE_STATE_NONE;
    // Set in Begin once the client has taken a request and cleared in Done when the answer comes.
    uint32_t m_tradeTransaction = TRADE_TRANSACT_NONE;

private:
    // A child that doesn't exist is passed over, so callers needn't know whether the prompt or the
    // full view is up.
    void Enable(uint32_t code, bool on) const {
        if (const uint32_t child = Child(code))
            FrameEnable(child, on);
    }
    void ShowChild(uint32_t code, bool on) const {
        if (const uint32_t child = Child(code))
            FrameShow(child, on);
    }
    uint32_t Button(uint32_t code, uint32_t text, const char16_t* name);
    std::u16string PartnerName() const;
    void BuildView();
    void View();
    void UpdateOffers();
    void UpdatePartnerStatus();
    // Accepting needs both sides: the own offer submitted and the partner's offer standing.
    void UpdateAccept() {
        Enable(GM_TRADE_ACCEPT,
               m_tradeState == TRADE_STATE_OFFERED && (m_flags & FLAG_PARTNER_OFFERED));
    }
    void Begin(uint32_t transaction);
    void Request(uint32_t transaction, int sent);
    void Done(bool success);
    void Reenable();
    void ProcessRevokeQueue();
    void ConfirmAccept();
    // A request waits for its answer: the client's or this window's (they agree unless the
    // client lost track; the window keeps its one request either way).
    bool Busy() const { return TRADE_C().isBusy() || m_tradeTransaction != TRADE_TRANSACT_NONE; }
    void OnModify();
    bool TakeBackOffer();
    void Close(uint32_t stateBefore);
    void PostOffer(bool partner);

    uint32_t m_flags = 0;
    // The first word of the last TRADE_EVENT_OFFER_COUNT, a number filled into the status text.
    uint32_t m_partnerCount = 0;
    uint32_t m_partner = 0;
    // Item ids waiting to leave the offer, oldest first. An entry of 0 stands for lowered gold: it
    // needs the offer taken back but no item request.
    std::vector<uint32_t> m_revokeQueue;
};

std::u16string GmTrade::PartnerName() const {
    const char16_t* name = CharCliPlayerGetName(m_partner);
    // A partner the character client does not know is named by the text for an unknown one.
    return name && *name ? std::u16string(name) : std::u16string(TextEncode(TEXT_UNKNOWN_PLAYER));
}

// The button procedure takes the coded text itself as its parameter, whereas the text children
// below take the address of an array that holds the pointer.
uint32_t GmTrade::Button(uint32_t code, uint32_t text, const char16_t* name) {
    return FrameCreate(m_frameId, TRADE_BUTTON_STYLE, code, UiCtlButtonProc,
                       reinterpret_cast<uintptr_t>(TextEncode(text)), name);
}

void GmTrade::OnCreate(const FrameCreateMsg* msg) {
    Windows()[m_frameId] = this;
    const auto* record = reinterpret_cast<const uint32_t*>(msg->createParam);
    // A nonzero first word marks a request that came from the partner. Without a record the window
    // opens as an outgoing trade with partner 0.
    const bool incoming = record && record[0];
    m_partner = record ? record[1] : 0;
    // These are the events OnGameMessage handles; a new case there needs its event in this list to
    // reach the window.
    for (uint32_t event : {TRADE_EVENT_ENDED, TRADE_EVENT_FLAGS, TRADE_EVENT_CANCELLED,
                           TRADE_EVENT_NOTICE, TRADE_EVENT_PARTNER_CLEARED, TRADE_EVENT_HELD,
                           TRADE_EVENT_OFFER_COUNT, TRADE_EVENT_REFUSED, TRADE_EVENT_ACCEPTED})
        FrameRegisterMsg(m_frameId, event);
    const std::u16string name = PartnerName();
    if (incoming) {
        m_tradeState = TRADE_STATE_NONE;
        // The copy must live until FrameCreate returns, as the child is given a pointer to it.
        const std::u16string prompt =
            Keep(TextEncodeParams(TEXT_PROMPT, TEXT_PARAM_CODED1, name.c_str(), 0));
        const uintptr_t text[1] = {reinterpret_cast<uintptr_t>(prompt.c_str())};
        FrameCreate(m_frameId, 0x40300, GM_TRADE_PROMPT, CtlTextProc,
                    reinterpret_cast<uintptr_t>(text), u"TxtPrompt");
        Button(GM_TRADE_VIEW, TEXT_VIEW, u"BtnView");
        Button(GM_TRADE_DECLINE, TEXT_DECLINE, u"BtnDecline");
    } else {
        m_tradeState = TRADE_STATE_EDIT;
        // An incoming trade sets the partner's name later, in View, once the player has agreed to
        // look at it.
        TradeCliSetPartnerName(CharCliPlayerGetPlainName(m_partner));
        BuildView();
    }
    FrameSetTitle(m_frameId,
                  TextEncodeParams(TRADE_TEXT_TITLE, TEXT_PARAM_CODED1, name.c_str(), 0));
}

// Builds the full trade view for both directions. Partner events may have come while the prompt
// was up and have then only changed m_flags, so the closing updates bring the new children in line
// with them.
void GmTrade::BuildView() {
    const std::u16string name = PartnerName();
    Button(GM_TRADE_MODIFY, TEXT_MODIFY_SUBMIT, u"BtnModify");
    Button(GM_TRADE_CANCEL, TRADE_TEXT_CANCEL, u"BtnCancel");
    Button(GM_TRADE_ACCEPT, TRADE_TEXT_ACCEPT, u"BtnAccept");
    const std::u16string heading =
        Keep(TextEncodeParams(TEXT_PARTNER_OFFER, TEXT_PARAM_CODED1, name.c_str(), 0));
    const uintptr_t headingText[1] = {reinterpret_cast<uintptr_t>(heading.c_str())};
    FrameCreate(m_frameId,
                FRAME_STYLE_PARENT_LAYOUT | FRAME_STYLE_PARENT_SIZE | CTLTEXT_STYLE_VCENTER,
                GM_TRADE_PARTNER_OFFER_TEXT, CtlTextProc, reinterpret_cast<uintptr_t>(headingText),
                u"TxtPartnerOffer");
    FrameCreate(m_frameId, 0x80300, GM_TRADE_GOLD_PARTNER, GmGoldProc, 0, u"GoldPartner");
    if (const uint32_t status =
            FrameCreate(m_frameId,
                        FRAME_STYLE_PARENT_LAYOUT | FRAME_STYLE_PARENT_SIZE | CTLTEXT_STYLE_CENTER |
                            CTLTEXT_STYLE_VCENTER,
                        GM_TRADE_PARTNER_MODIFYING, CtlTextProc, 0, u"TxtPartnerModifying"))
        FrameAddClass(status, UiCtlTipProc, 0);
    if (const uint32_t warn = FrameCreate(m_frameId, 0x24300, GM_TRADE_WARN_MODIFIED,
                                          UiCtlTextShyProc, 0, u"TxtWarnModified")) {
        FrameAddClass(warn, UiCtlTipProc, 0);
        FrameSetDepth(warn, 1);
        CtlTextSetText(warn, TextEncode(TEXT_WARN_MODIFIED));
    }
    const uintptr_t own[1] = {reinterpret_cast<uintptr_t>(TextEncode(TEXT_PLAYER_OFFER))};
    FrameCreate(m_frameId,
                FRAME_STYLE_PARENT_LAYOUT | FRAME_STYLE_PARENT_SIZE | CTLTEXT_STYLE_VCENTER,
                GM_TRADE_PLAYER_OFFER_TEXT, CtlTextProc, reinterpret_cast<uintptr_t>(own),
                u"TxtPlayerOffer");
    FrameCreate(m_frameId, 0x4300, GM_TRADE_GOLD_EDIT, GmGoldEditProc, 0, u"GoldEditPlayer");
    FrameCreate(m_frameId, 0x1300, GM_TRADE_CART_PARTNER, GmTradeCartProc, 0, u"CartPartner");
    FrameCreate(m_frameId, FRAME_STYLE_PARENT_LAYOUT | FRAME_STYLE_PARENT_SIZE,
                GM_TRADE_CART_PLAYER, GmTradeCartProc, 0, u"CartPlayer");
    UpdateAccept();
    UpdateOffers();
    // The status text is visible only while no partner offer stands, so it is filled just in that
    // case.
    if (!(m_flags & FLAG_PARTNER_OFFERED))
        UpdatePartnerStatus();
}

// Turns the prompt into the full view. The state must leave NONE before BuildView runs, because
// UpdateOffers asserts that the view is open.
void GmTrade::View() {
    ASSERTMSG(m_tradeState == TRADE_STATE_NONE, "m_tradeState == TRADE_STATE_NONE");
    m_tradeState = TRADE_STATE_EDIT;
    // The prompt's children go first; the layout would otherwise stack the prompt and place its
    // buttons in the same row as the new ones.
    for (uint32_t code : {GM_TRADE_PROMPT, GM_TRADE_DECLINE, GM_TRADE_VIEW})
        if (const uint32_t child = Child(code))
            FrameDestroy(child);
    BuildView();
    TradeCliSetPartnerName(CharCliPlayerGetPlainName(m_partner));
    FrameNotify(m_frameId, GM_TRADE_NOTIFY_SHOW_INVENTORY, 0, 0);
}

// Shows either the partner's offer or the status text, never both, and refills the partner's gold
// and cart from the client. The cart is cleared first, so repeated calls don't add the same items
// twice.
void GmTrade::UpdateOffers() {
    ASSERTMSG(m_tradeState != TRADE_STATE_NONE, "m_tradeState != TRADE_STATE_NONE");
    const bool offered = m_flags & FLAG_PARTNER_OFFERED;
    ShowChild(GM_TRADE_PARTNER_MODIFYING, !offered);
    for (uint32_t code :
         {GM_TRADE_PARTNER_OFFER_TEXT, GM_TRADE_GOLD_PARTNER, GM_TRADE_CART_PARTNER})
        ShowChild(code, offered);
    ShowChild(GM_TRADE_WARN_MODIFIED, offered && (m_flags & FLAG_PARTNER_CHANGED));
    uint32_t gold = 0;
    unsigned count = 0;
    const TradeCliEntry* entries = nullptr;
    TRADE_C().getPartnerOffer(&gold, &count, &entries);
    if (const uint32_t goldFrame = Child(GM_TRADE_GOLD_PARTNER))
        FrameSendMsg(goldFrame, GM_GOLD_MSG_SET, Value(gold), nullptr);
    const uint32_t cart = Child(GM_TRADE_CART_PARTNER);
    if (!cart)
        return;
    FrameSendMsg(cart, GM_CART_MSG_CLEAR, nullptr, nullptr);
    for (unsigned i = 0; i < count && entries; ++i) {
        const uint32_t item[2] = {entries[i].item, entries[i].quantity};
        FrameSendMsg(cart, GM_CART_MSG_ADD, item, nullptr);
    }
}

void GmTrade::UpdatePartnerStatus() {
    const uint32_t status = Child(GM_TRADE_PARTNER_MODIFYING);
    if (!status)
        return;
    const std::u16string name = PartnerName();
    const uint32_t text =
        (m_flags & FLAG_PARTNER_CHANGED) ? TEXT_PARTNER_CHANGED : TEXT_PARTNER_MODIFYING;
    // Both texts get the same parameters, the partner's name and the count.
    CtlTextSetText(status, TextEncodeParams(text, TEXT_PARAM_CODED1, name.c_str(), TEXT_PARAM_NUM1,
                                            m_partnerCount, 0));
}

// Records the request and disables the controls until Done. A second request on top of a pending
// one trips the assertion, so callers test Busy first.
void GmTrade::Begin(uint32_t transaction) {
    ASSERTMSG(m_tradeTransaction == TRADE_TRANSACT_NONE,
              "m_tradeTransaction == TRADE_TRANSACT_NONE");
    m_tradeTransaction = transaction;
    // At the prompt only these two buttons exist.
    if (m_tradeState == TRADE_STATE_NONE) {
        Enable(GM_TRADE_VIEW, false);
        Enable(GM_TRADE_DECLINE, false);
        return;
    }
    if (const uint32_t cart = Child(GM_TRADE_CART_PLAYER))
        FrameSendMsg(cart, GM_CART_MSG_LOCK, Value(1), nullptr);
    for (uint32_t code : {GM_TRADE_GOLD_EDIT, GM_TRADE_ACCEPT, GM_TRADE_CANCEL, GM_TRADE_MODIFY})
        Enable(code, false);
}

// A request the trade client refuses sends nothing: the window stays as it was.
void GmTrade::Request(uint32_t transaction, int sent) {
    // The client call has already run as the argument, so its result is known before anything is
    // disabled.
    if (!sent) {
        LogMsgA(2, "Trade window: the trade client refused request %u", transaction);
        // The item already sits in the player's cart as pending, and no answer will come to settle
        // it, so it is dropped here.
        if (transaction == TRADE_TRANSACT_ADD_ITEM)
            if (const uint32_t cart = Child(GM_TRADE_CART_PLAYER))
                FrameSendMsg(cart, GM_CART_MSG_DROP, nullptr, nullptr);
        Reenable();
        return;
    }
    Begin(transaction);
}

// A submitted offer is withdrawn, an accepted one reopened; false in the other states.
bool GmTrade::TakeBackOffer() {
    // True says the state was one of the two, even if the client refused the request.
    if (m_tradeState == TRADE_STATE_OFFERED)
        Request(TRADE_TRANSACT_WITHDRAW, TRADE_C().withdraw());
    else if (m_tradeState == TRADE_STATE_ACCEPTED)
        Request(TRADE_TRANSACT_REOPEN, TRADE_C().reopen());
    else
        return false;
    return true;
}

// One button serves both directions: it submits while editing and takes the offer back once it is
// submitted or accepted.
void GmTrade::OnModify() {
    if (Busy())
        return;
    switch (m_tradeState) {
    case TRADE_STATE_EDIT: {
        uint32_t gold = 0;
        // Gold is read from the edit field at this moment only; changes made while editing send
        // nothing. A missing field counts as 0.
        if (const uint32_t edit = Child(GM_TRADE_GOLD_EDIT))
            FrameSendMsg(edit, GM_GOLD_EDIT_MSG_GET, nullptr, &gold);
        Request(TRADE_TRANSACT_SUBMIT, TRADE_C().submit(gold));
        return;
    }
    default:
        TakeBackOffer();
        return;
    }
}

// Asks before accepting if the partner's offer holds items of two special kinds, else accepts at
// once. Items of neither kind aren't listed in the question.
void GmTrade::ConfirmAccept() {
    uint32_t gold = 0;
    unsigned count = 0;
    const TradeCliEntry* entries = nullptr;
    TRADE_C().getPartnerOffer(&gold, &count, &entries);
    std::u16string listA, listB;
    for (unsigned i = 0; i < count && entries; ++i) {
        const uint32_t item = entries[i].item;
        const ItemCliData* data = ItemCliGetData(item);
        // The flag is tested before customization, so an item with both goes to listB alone. An
        // item without data can still enter listA.
        std::u16string* list = data && (data->flags & ITEM_FLAG_ASK_B) ? &listB
                               : ItemCliIsCustomized(item)             ? &listA
                                                                       : nullptr;
        if (!list)
            continue;
        *list += Keep(ItemCliGetItemName(item, 1, 0));
        if (i + 1 < count)
            *list += TextEncode(TEXT_LINE_BREAK);
    }
    if (listA.empty() && listB.empty()) {
        Request(TRADE_TRANSACT_ACCEPT, TRADE_C().accept());
        return;
    }
    std::u16string text;
    const std::u16string breaks =
        Keep(TextEncode(TEXT_LINE_BREAK)) + Keep(TextEncode(TEXT_LINE_BREAK));
    if (!listA.empty())
        text +=
            Keep(TextEncodeParams(TEXT_CONFIRM_A, TEXT_PARAM_CODED1, listA.c_str(), 0)) + breaks;
    if (!listB.empty())
        text +=
            Keep(TextEncodeParams(TEXT_CONFIRM_B, TEXT_PARAM_CODED1, listB.c_str(), 0)) + breaks;
    text += TextEncode(TEXT_CONFIRM_ASK);
    // A second click on accept replaces an open question, so one box at most uses this child code.
    if (const uint32_t old = Child(GM_TRADE_CONFIRM))
        FrameDestroy(old);
    const char16_t* body = text.c_str();
    const uint32_t box = FrameCreate(m_frameId, CONFIRM_STYLE, GM_TRADE_CONFIRM, UiCtlMsgDlgProc,
                                     reinterpret_cast<uintptr_t>(&body), nullptr);
    // The frame is tested again after each step that could have ended it, before anything more is
    // sent to it.
    if (!box || !FrameIsValid(box))
        return;
    FrameAddClass(box, UiCtlDlgProc, 0);
    if (!FrameIsValid(box))
        return;
    // The answer comes back to OnChildNotify as NOTIFY_CONFIRMED from this child; the accept
    // request is sent there.
    FrameSendMsg(box, DLG_MSG_SET_BTN6_TEXT, TextEncode(TRADE_TEXT_YES), nullptr);
    FrameSendMsg(box, DLG_MSG_SET_BTN4_TEXT, TextEncode(TRADE_TEXT_NO), nullptr);
}

void GmTrade::OnChildNotify(const FrameNotifyMsg* msg) {
    switch (msg->childCode) {
    case GM_TRADE_MODIFY:
        if (msg->notifyId == NOTIFY_CLICKED)
            OnModify();
        return;
    case GM_TRADE_CANCEL:
    case GM_TRADE_DECLINE:
        // Neither button sends the cancel itself: closing the frame raises the close query, and
        // OnCloseQuery sends the request.
        if (msg->notifyId == NOTIFY_CLICKED)
            FrameClose(m_frameId);
        return;
    case GM_TRADE_ACCEPT:
        // A partner event may have enabled the button while a request waits, so Busy is tested
        // here as well.
        if (msg->notifyId == NOTIFY_CLICKED && !Busy())
            ConfirmAccept();
        return;
    case GM_TRADE_CART_PLAYER:
        // The parameter points at two words, the item and its quantity.
        if (msg->notifyId == GM_CART_NOTIFY_ADDED && msg->param1) {
            const auto* item = reinterpret_cast<const uint32_t*>(msg->param1);
            // With another request pending the item can't be offered now, and the cart gives it up
            // again.
            if (Busy()) {
                FrameSendMsg(msg->frameId, GM_CART_MSG_DROP, nullptr, nullptr);
                return;
            }
            Request(TRADE_TRANSACT_ADD_ITEM, TRADE_C().addItem(item[0], item[1]));
        } else if (msg->notifyId == GM_CART_NOTIFY_TAKEN && m_tradeState != TRADE_STATE_FINISHING) {
            // Removals queue up even while a request waits; Done goes on with them when the answer
            // arrives. In the finishing state they are ignored.
            m_revokeQueue.push_back(uint32_t(msg->param1));
            ProcessRevokeQueue();
        }
        return;
    case GM_TRADE_GOLD_EDIT: {
        // While editing, gold matters only at the submit. If the queue isn't empty, the offer is
        // already on its way back to editing, so another entry would add nothing.
        if (msg->notifyId != GM_GOLD_EDIT_NOTIFY_CHANGED || m_tradeState == TRADE_STATE_EDIT ||
            m_tradeState == TRADE_STATE_FINISHING || !m_revokeQueue.empty())
            return;
        uint32_t gold = 0;
        unsigned count = 0;
        const TradeCliEntry* entries = nullptr;
        TRADE_C().getOwnOffer(&gold, &count, &entries);
        // Only lowering the gold takes the offer back. With 500 offered, a change to 300 queues a
        // 0 and withdraws the offer, while a change to 700 does nothing.
        if (uint32_t(msg->param1) < gold) {
            m_revokeQueue.push_back(0);
            ProcessRevokeQueue();
        }
        return;
    }
    case GM_TRADE_CONFIRM:
        // The box can stay open while another request starts, so Busy is asked again at the moment
        // of the answer.
        if (msg->notifyId == NOTIFY_CONFIRMED && !Busy())
            Request(TRADE_TRANSACT_ACCEPT, TRADE_C().accept());
        return;
    case GM_TRADE_VIEW:
        if (msg->notifyId == NOTIFY_CLICKED && m_tradeState == TRADE_STATE_NONE)
            View();
        return;
    default:
        return;
    }
}

// The close is vetoed in every case. The window goes later, when Done sees the cancel succeed or
// an ending event arrives.
void GmTrade::OnCloseQuery(uint32_t* veto) {
    ASSERTMSG(veto, "breakClose");
    *veto = 1;
    // Closing while a request waits sends nothing; the player has to close again after the answer.
    if (!Busy())
        Request(TRADE_TRANSACT_CANCEL, TRADE_C().cancel());
}

// Takes one step towards emptying the queue, and Done calls it again after each answer. With item
// 7 taken from a submitted offer, the first call withdraws, the next finds EDIT and revokes 7, and
// the answer to that removes 7 from the queue.
void GmTrade::ProcessRevokeQueue() {
    if (m_revokeQueue.empty() || Busy())
        return;
    if (TakeBackOffer())
        return;
    switch (m_tradeState) {
    case TRADE_STATE_EDIT:
        // Reaching EDIT is all that lowered gold needed, so leading zeros are finished here
        // without a request.
        while (!m_revokeQueue.empty() && m_revokeQueue.front() == 0)
            m_revokeQueue.erase(m_revokeQueue.begin());
        // The entry stays at the front until its answer comes, when Done erases it.
        if (!m_revokeQueue.empty())
            Request(TRADE_TRANSACT_REVOKE_ITEM, TRADE_C().revokeItem(m_revokeQueue.front()));
        return;
    default:
        // The finish and the cancel end the trade: what still waits goes with it.
        LogMsgA(2, "Trade window: %u revocations dropped in state %u",
                unsigned(m_revokeQueue.size()), m_tradeState);
        m_revokeQueue.clear();
        return;
    }
}

// Settles the pending request. A revocation leaves the queue whether it succeeded or not, so a
// refused one isn't sent again and again.
void GmTrade::Done(bool success) {
    // An answer with no request of this window pending changes nothing.
    if (m_tradeTransaction == TRADE_TRANSACT_NONE)
        return;
    // Close needs the earlier state to know whether the full view had been open.
    const uint32_t before = m_tradeState;
    const uint32_t transaction = m_tradeTransaction;
    ASSERTMSG(transaction <= TRADE_TRANSACT_WITHDRAW,
              "No valid case for switch variable 'm_tradeTransaction'");
    // Adding or revoking an item leaves the state alone; the cart keeps or gives up the pending
    // item according to the answer.
    if (transaction == TRADE_TRANSACT_ADD_ITEM) {
        if (const uint32_t cart = Child(GM_TRADE_CART_PLAYER))
            FrameSendMsg(cart, success ? GM_CART_MSG_KEEP : GM_CART_MSG_DROP, nullptr, nullptr);
    } else if (transaction == TRADE_TRANSACT_REVOKE_ITEM) {
        // The finish may have emptied the queue while the revocation was on its way.
        if (!m_revokeQueue.empty())
            m_revokeQueue.erase(m_revokeQueue.begin());
    } else if (success) {
        m_tradeState = GmTradeStateAfter(transaction, m_tradeState);
    }
    // Must be cleared before the queue is processed: Busy would stop it, and Begin would assert on
    // the next request.
    m_tradeTransaction = TRADE_TRANSACT_NONE;
    if (m_tradeState == TRADE_STATE_CANCELLED) {
        Close(before);
        return;
    }
    ProcessRevokeQueue();
    // If a queued step has just been sent, the controls stay disabled until its answer.
    if (m_tradeTransaction != TRADE_TRANSACT_NONE || !m_revokeQueue.empty())
        return;
    Reenable();
}

// The counterpart of Begin: enables what the current state allows, which needn't be what was
// enabled before the request.
void GmTrade::Reenable() {
    if (m_tradeState == TRADE_STATE_NONE) {
        Enable(GM_TRADE_VIEW, true);
        Enable(GM_TRADE_DECLINE, true);
        return;
    }
    const bool editing = m_tradeState == TRADE_STATE_EDIT;
    // Outside editing the cart stays locked and the gold field disabled, while cancel and modify
    // are available.
    if (const uint32_t cart = Child(GM_TRADE_CART_PLAYER))
        FrameSendMsg(cart, GM_CART_MSG_LOCK, Value(editing ? 0 : 1), nullptr);
    Enable(GM_TRADE_GOLD_EDIT, editing);
    Enable(GM_TRADE_CANCEL, true);
    Enable(GM_TRADE_MODIFY, true);
    if (const uint32_t modify = Child(GM_TRADE_MODIFY)) {
        // Submit while editing, withdraw while an offer is out; the other states get the text for
        // none.
        const uint32_t caption =
            editing ? TEXT_MODIFY_SUBMIT
            : (m_tradeState == TRADE_STATE_OFFERED || m_tradeState == TRADE_STATE_ACCEPTED)
                ? TEXT_MODIFY_WITHDRAW
                : TRADE_TEXT_NONE;
        FrameSetTitle(modify, TextEncode(caption));
    }
    UpdateAccept();
}

void GmTrade::Close(uint32_t stateBefore) {
    // The id is copied because the parent may destroy the window while handling the notification,
    // and members can't be read after that.
    const uint32_t frame = m_frameId;
    // From the prompt no partner name was set and no view opened, so there is nothing to take back
    // or report.
    if (stateBefore != TRADE_STATE_NONE) {
        TradeCliSetPartnerName(nullptr);
        FrameNotify(frame, GM_TRADE_NOTIFY_CLOSED, 0, 0);
    }
    if (FrameIsValid(frame))
        FrameDestroy(frame);
}

// Writes one side's offer to the trade channel as a single line; an offer with neither gold nor
// items writes nothing.
void GmTrade::PostOffer(bool partner) {
    uint32_t gold = 0;
    unsigned count = 0;
    const TradeCliEntry* entries = nullptr;
    (partner ? TRADE_C().getPartnerOffer : TRADE_C().getOwnOffer)(&gold, &count, &entries);
    if (!gold && !count)
        return;
    // The names are joined in one coded text: coded texts laid end to end are no coded text,
    // and the line's encoding refused them as soon as a second name or the gold followed.
    TextBuffer list;
    TextEncodeToBuffer(&list, TRADE_TEXT_EMPTY);
    bool first = true;
    // The separator goes before each part except the first, and a null part is skipped whole: A,
    // null, B becomes A, separator, B.
    const auto add = [&](const char16_t* coded) {
        if (!coded)
            return;
        if (!first)
            TextAppendToBuffer(&list, TRADE_TEXT_SEPARATOR);
        TextAppendCodedToBuffer(&list, coded);
        first = false;
    };
    for (unsigned i = 0; i < count && entries; ++i) {
        const ItemCliData* data = ItemCliGetData(entries[i].item);
        // An item without data is named without a quantity.
        const bool quantity = data && (data->flags & ITEM_FLAG_QUANTITY);
        add(quantity ? ItemCliGetItemName(entries[i].item, 1027, entries[i].quantity)
                     : ItemCliGetItemName(entries[i].item, 1, 0));
    }
    if (gold)
        add(ItemCliFormatGold(gold, 0));
    const std::u16string name = PartnerName();
    // The joined list fills the second coded parameter, after the name.
    CommCliPostCodedText(CHANNEL_TRADE,
                         TextEncodeParams(partner ? TEXT_PARTNER_GAVE : TEXT_PLAYER_GAVE,
                                          TEXT_PARAM_CODED1, name.c_str(), TEXT_PARAM_CODED1 + 1,
                                          list.Ptr(), 0));
}

bool GmTrade::OnGameMessage(uint32_t msgId, const void* arg, void* out) {
    switch (msgId) {
    case GM_TRADE_MSG_PRESS_VIEW:
        // Pressing view again after the view has opened does nothing but still counts as handled.
        if (m_tradeState == TRADE_STATE_NONE && Child(GM_TRADE_VIEW))
            View();
        return true;
    case GM_TRADE_MSG_IS_VIEW:
        if (out)
            *static_cast<uint32_t*>(out) = m_tradeState != TRADE_STATE_NONE;
        return true;
    case GM_TRADE_MSG_GET_PARTNER:
        if (out)
            *static_cast<uint32_t*>(out) = m_partner;
        return true;
    case TRADE_EVENT_CANCELLED: {
        // As in Close, the id outlives the window if the parent destroys it during the
        // notification.
        const uint32_t frame = m_frameId;
        if (m_tradeState != TRADE_STATE_NONE) {
            TradeCliSetPartnerName(nullptr);
            FrameNotify(frame, GM_TRADE_NOTIFY_CLOSED, 0, 0);
        }
        CommCliPostCodedText(CHANNEL_TRADE, TextEncode(TEXT_CANCELLED));
        UiSoundPlayFile(SOUND_CANCELLED);
        if (FrameIsValid(frame))
            FrameDestroy(frame);
        return true;
    }
    case TRADE_EVENT_FLAGS:
        // Remembered at the prompt too, where no children show it yet; BuildView reads it later.
        m_flags |= FLAG_PARTNER_OFFERED;
        if (m_tradeState != TRADE_STATE_NONE) {
            UpdateAccept();
            UpdateOffers();
        }
        return true;
    case TRADE_EVENT_ENDED: {
        const uint32_t frame = m_frameId;
        // Both offers and the partner's name are read while the window still exists, before the
        // parent is notified.
        PostOffer(true);
        PostOffer(false);
        TradeCliSetPartnerName(nullptr);
        FrameNotify(frame, GM_TRADE_NOTIFY_CLOSED, 0, 0);
        UiSoundPlayFile(SOUND_COMPLETED);
        if (FrameIsValid(frame))
            FrameDestroy(frame);
        return true;
    }
    case TRADE_EVENT_NOTICE: {
        const std::u16string name = PartnerName();
        CommCliPostCodedText(
            CHANNEL_TRADE, TextEncodeParams(TRADE_TEXT_NOTICE, TEXT_PARAM_CODED1, name.c_str(), 0));
        return true;
    }
    case TRADE_EVENT_PARTNER_CLEARED:
        m_flags = (m_flags & ~FLAG_PARTNER_OFFERED) | FLAG_PARTNER_CHANGED;
        if (m_tradeState != TRADE_STATE_NONE) {
            // The own offer still stands, but the acceptance applied to an offer that is gone.
            // Accept then stays disabled until the partner offers again.
            if (m_tradeState == TRADE_STATE_ACCEPTED)
                m_tradeState = TRADE_STATE_OFFERED;
            UpdateOffers();
            UpdateAccept();
        }
        return true;
    case TRADE_EVENT_HELD:
        // Set before the cart and gold field are changed, so the removals and gold changes they
        // may report are ignored by OnChildNotify.
        m_tradeState = TRADE_STATE_FINISHING;
        // What still waited to leave the offer cannot leave it any more.
        m_revokeQueue.clear();
        if (const uint32_t cart = Child(GM_TRADE_CART_PLAYER))
            FrameSendMsg(cart, GM_CART_MSG_FINISH, Value(1), nullptr);
        // The null argument sets the field to 0.
        if (const uint32_t edit = Child(GM_TRADE_GOLD_EDIT))
            FrameSendMsg(edit, GM_GOLD_MSG_SET, nullptr, nullptr);
        return true;
    case TRADE_EVENT_OFFER_COUNT:
        // Without an argument the last count is kept.
        if (const auto* words = static_cast<const uint32_t*>(arg))
            m_partnerCount = words[0];
        if (m_tradeState != TRADE_STATE_NONE && !(m_flags & FLAG_PARTNER_OFFERED))
            UpdatePartnerStatus();
        return true;
    case TRADE_EVENT_REFUSED:
        Done(false);
        return true;
    case TRADE_EVENT_ACCEPTED:
        Done(true);
        return true;
    default:
        return false;
    }
}

// The children stacked from the top in the order the window reads: prompt or offers, carts,
// then the buttons along the bottom.
void GmTrade::OnLayout(const FrameLayoutMsg* msg) {
    // The gap between groups is half the font height. Heights count upwards from the bottom edge,
    // where the buttons stand at 0.
    const float w = msg->clientWidth, g = FrameGetFontHeight(m_frameId) / 2;
    float top = msg->clientHeight;
    // Hidden children take no room. A height of 0 asks the child for its own; a positive one is
    // used as given.
    auto stack = [&](uint32_t code, float height) {
        const uint32_t child = Child(code);
        if (!child || !FrameIsShown(child))
            return;
        const float h = height > 0 ? height : FrameMeasure(child, {w, top}).y;
        top -= h;
        FrameSetRect(child, {0, top}, {w, h});
    };
    // Placed from the right edge inwards, skipping those that don't exist. With a width of 400 and
    // minimum buttons, cancel starts at 300, modify at 200 and accept at 100.
    const uint32_t buttons[] = {GM_TRADE_CANCEL, GM_TRADE_MODIFY, GM_TRADE_ACCEPT, GM_TRADE_DECLINE,
                                GM_TRADE_VIEW};
    float right = w, buttonHeight = 0;
    for (uint32_t code : buttons) {
        const uint32_t button = Child(code);
        if (!button)
            continue;
        const FramePoint size = FrameMeasure(button, {w, msg->clientHeight});
        const float width = std::max(TRADE_BUTTON_WIDTH, size.x);
        right -= width;
        FrameSetRect(button, {right, 0}, {width, size.y});
        buttonHeight = std::max(buttonHeight, size.y);
    }
    stack(GM_TRADE_PROMPT, 0);
    stack(GM_TRADE_PARTNER_OFFER_TEXT, 0);
    stack(GM_TRADE_GOLD_PARTNER, 14);
    stack(GM_TRADE_PARTNER_MODIFYING, 0);
    const float partnerTop = top;
    // The partner's cart takes half of what is left above the buttons after four gaps. With top
    // 400, buttons 20 high and a gap of 6, that is (400 - 20 - 24) / 2 = 178. The player's cart
    // gets the remainder further down.
    const float cartHeight = std::max(0.0f, (top - buttonHeight - 4 * g) / 2);
    stack(GM_TRADE_CART_PARTNER, cartHeight);
    // The warning covers the strip the partner's cart has just taken and uses no room of its own;
    // if the cart is hidden, the strip has no height.
    if (const uint32_t warn = Child(GM_TRADE_WARN_MODIFIED))
        FrameSetRect(warn, {0, top}, {w, partnerTop - top});
    top -= g;
    stack(GM_TRADE_PLAYER_OFFER_TEXT, 0);
    stack(GM_TRADE_GOLD_EDIT, 0);
    top -= g;
    stack(GM_TRADE_CART_PLAYER, std::max(0.0f, top - buttonHeight - g));
}

// Adds up the heights of the shown children. Cancel stands for the whole button row of the view,
// as the buttons lie side by side. The width is at most 300: 1000 available gives 300, and 240
// gives 240.
void GmTrade::OnMeasure(const FrameMeasureMsg* msg) {
    float height = 0;
    for (uint32_t code : {GM_TRADE_PROMPT, GM_TRADE_PARTNER_OFFER_TEXT, GM_TRADE_PARTNER_MODIFYING,
                          GM_TRADE_PLAYER_OFFER_TEXT, GM_TRADE_GOLD_EDIT, GM_TRADE_CART_PARTNER,
                          GM_TRADE_CART_PLAYER, GM_TRADE_CANCEL}) {
        const uint32_t child = Child(code);
        if (child && FrameIsShown(child))
            height += FrameMeasure(child, {msg->availWidth, msg->availHeight}).y;
    }
    *msg->desired = {std::min(msg->availWidth, 3 * TRADE_BUTTON_WIDTH), height};
}

// Null for a frame that isn't an open trade window.
GmTrade* TradeFind(uint32_t frameId) {
    const auto it = Windows().find(frameId);
    return it == Windows().end() ? nullptr : it->second;
}

} // namespace

uint32_t GmTradeProc(const FrameMsgHdr* hdr, const void* arg, void* out) {
    switch (hdr->msgId) {
    case FRAME_MSG_BASE_QUERY:
        *static_cast<const FrameBaseQueryMsg*>(arg)->baseProc = CtlDefDlgProc;
        return 0;
    case FRAME_MSG_POPUP_ACTIVE:
        return 0; // activating the window never moves the key focus
    case FRAME_MSG_CLOSE_QUERY:
        // Without an instance the query goes on to the shared control code below.
        if (hdr->param && *hdr->param) {
            static_cast<GmTrade*>(UiCtlInstanceGet(hdr))->OnCloseQuery(static_cast<uint32_t*>(out));
            return 1;
        }
        break;
    default:
        break;
    }
    // A consumed message returns at once, since its handler may have destroyed the window.
    if (hdr->msgId >= FRAME_MSG_EX && hdr->param && *hdr->param) {
        auto* trade = static_cast<GmTrade*>(UiCtlInstanceGet(hdr));
        if (trade->OnGameMessage(hdr->msgId, arg, out))
            return 0;
    }
    return UiCtlInstanceProc<GmTrade>(hdr, arg, out);
}

// Null brings back the real client. The table isn't copied, so it must outlive its use.
void GmTradeSetClientForTest(const GmTradeClient* client) {
    s_client = client ? client : &TRADE_CLIENT;
}

// An unknown frame gives 0, as the transaction query below does.
uint32_t GmTradeGetState(uint32_t frameId) {
    const GmTrade* trade = TradeFind(frameId);
    return trade ? trade->m_tradeState : 0;
}

uint32_t GmTradeGetTransaction(uint32_t frameId) {
    const GmTrade* trade = TradeFind(frameId);
    return trade ? trade->m_tradeTransaction : 0;
}

// The state a successful request leads to. Submitting from EDIT gives OFFERED, accepting gives
// ACCEPTED, and withdrawing or reopening gives EDIT; a request not listed keeps the state passed
// in.
uint32_t GmTradeStateAfter(uint32_t transaction, uint32_t state) {
    switch (transaction) {
    case TRADE_TRANSACT_CANCEL:
        return TRADE_STATE_CANCELLED;
    case TRADE_TRANSACT_ACCEPT:
        return TRADE_STATE_ACCEPTED;
    case TRADE_TRANSACT_REOPEN:
    case TRADE_TRANSACT_WITHDRAW:
        return TRADE_STATE_EDIT;
    case TRADE_TRANSACT_SUBMIT:
        return TRADE_STATE_OFFERED;
    default:
        return state;
    }
}
