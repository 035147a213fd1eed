/*
 * Keeps the quote bookkeeping common to trader pages, and builds and prices the gold children of a
 * trader entry. A page asks for a quote, hands the answer to ShowQuote, and leaves it through
 * DropQuote or OnDestroy; m_state decides whether leaving also sends a cancel. An entry needs its
 * gold children created before a price is set, because the price code looks them up and asserts
 * that they exist.
 */
#include "hv/ui/game/merchant/vntrade.h"

#include "base/os/win32/exe/errdump/errapi.h"
#include "engine/controls/ctlapi.h"
#include "engine/text/textapi.h"
#include "hv/char/cli/charclirequest.h"
#include "hv/ui/controls/uictlapi.h"
#include "hv/ui/game/merchant/vnconst.h"

namespace {

constexpr uint32_t ITEM_LABEL_COLOR = 0xFFA0A0A0;
constexpr uint32_t PANEL_CLASS_FLAGS = 2;

} // namespace

void CVnTradePage::OnDestroy() {
    if (Quoting())
        CharCliSendTraderQuote(m_service);
}

void CVnTradePage::CreateBackground(uint32_t code) {
    if (const uint32_t panel =
            FrameCreate(m_frameId, 0, code, UiCtlFrameArtProc, 0, u"QuoteBackground")) {
        FrameSetClassFlags(panel, UiCtlFrameArtProc, PANEL_CLASS_FLAGS, 0);
        FrameSetDepth(panel, -1);
    }
}

bool CVnTradePage::Quoting() const {
    return m_state == VnTradeState::HaveQuote || m_state == VnTradeState::RequestingQuote;
}

// Quoting is asked before m_state changes, or the cancel would not be sent. From TransactionIssued
// the page goes idle without a cancel, since the quote has been used; from Uninitialized this just
// makes the page idle.
void CVnTradePage::DropQuote() {
    if (Quoting())
        CharCliSendTraderQuote(m_service);
    if (m_state != VnTradeState::Idle) {
        m_state = VnTradeState::Idle;
        m_quoteItemId = 0;
        m_quotedPrice = 0;
    }
}

void CVnTradePage::ShowQuote(uint32_t entry, uint32_t batch, uint32_t detailCode,
                             uint32_t quoteButton, uint32_t quoteHelp) {
    ASSERTMSG(entry, "listItemFrameId");
    const uint32_t shown = VnItemGetItemInfo(entry);
    if (const uint32_t detail = Child(detailCode)) {
        FrameSendMsg(detail, VN_ITEM_MSG_SET_ITEM, &shown, nullptr);
        // Batch and price travel as the pointer value itself, not as an address; the item above
        // goes by address.
        FrameSendMsg(detail, VN_ITEM_MSG_SET_QUANTITY,
                     reinterpret_cast<const void*>(uintptr_t(batch)), nullptr);
        FrameSendMsg(detail, VN_TRADE_ITEM_MSG_PRICE,
                     reinterpret_cast<const void*>(uintptr_t(m_quotedPrice)), nullptr);
        FrameShow(detail, true);
    }
    Show(quoteButton, false);
    Show(quoteHelp, false);
}

uint32_t VnMakeText(uint32_t parent, uint32_t styles, uint32_t code, uint32_t textId,
                    const char16_t* name, uint32_t color) {
    const uintptr_t text[1] = {reinterpret_cast<uintptr_t>(TextEncode(textId))};
    const uint32_t frame =
        FrameCreate(parent, styles, code, CtlTextProc, reinterpret_cast<uintptr_t>(text), name);
    if (frame && color)
        CtlTextSetColor(frame, &color);
    return frame;
}

void VnTradeItemCreateGold(uint32_t entry, bool detail, uint32_t detailStyles, uint32_t labelText,
                           uint32_t unknownText) {
    FrameCreate(entry, detail ? detailStyles : FRAME_STYLE_HIDDEN, VN_TRADE_ITEM_GOLD,
                VnGetGameProcs().gold, 0, u"Gold");
    if (detail)
        return;
    VnMakeText(entry, 0x8000, VN_TRADE_ITEM_GOLD_LABEL, labelText, u"TxtGoldLabel",
               ITEM_LABEL_COLOR);
    VnMakeText(entry, 0x8000, VN_TRADE_ITEM_GOLD_UNKNOWN, unknownText, u"TxtGoldUnknown", 0);
}

void VnTradeItemSetPrice(uint32_t entry, const void* arg) {
    const uint32_t price = uint32_t(reinterpret_cast<uintptr_t>(arg));
    const uint32_t gold = FrameGetChild(entry, VN_TRADE_ITEM_GOLD);
    ASSERTMSG(gold, "goldFrameId");
    FrameSendMsg(gold, GOLD_MSG_SET, arg, nullptr);
    // Must return before the lookup below: a detail entry is created without the unknown text, so
    // the assert would fire.
    if (FrameTestStyles(entry, VN_ITEM_STYLE_DETAIL))
        return;
    const uint32_t unknown = FrameGetChild(entry, VN_TRADE_ITEM_GOLD_UNKNOWN);
    ASSERTMSG(unknown, "goldUnknownFrameId");
    // A price of 120 shows the gold and hides the text; 0 does the reverse.
    FrameShow(gold, price != 0);
    FrameShow(unknown, price == 0);
}
