// What the trader's buy and sell pages share: the quote protocol's states, the quote a page
// holds, and the gold of a priced entry. A quote the trader gave belongs to the trader: a
// page that turns away from it, or closes, cancels it.
#pragma once

#include <cstdint>

#include "hv/ui/game/merchant/vnint.h"

enum class VnTradeState : uint32_t {
    Uninitialized,
    Idle,
    RequestingQuote,
    HaveQuote,
    TransactionIssued,
};

// Children of a priced entry.
enum : uint32_t {
    VN_TRADE_ITEM_GOLD = 4,
    VN_TRADE_ITEM_GOLD_LABEL = 5,
    VN_TRADE_ITEM_GOLD_UNKNOWN = 6,
};

class CVnTradePage : public CVnPage {
public:
    void OnDestroy() override; // cancels an outstanding quote

    VnTradeState m_state = VnTradeState::Uninitialized;
    uint32_t m_quoteItemId = 0;
    uint32_t m_quotedPrice = 0;

protected:
    void CreateBackground(uint32_t code); // the quote area's panel, behind the rest
    bool Quoting() const;                 // a quote is asked for or held
    void DropQuote(); // cancels an outstanding quote and forgets it; the page is idle
    // The quote arrived: the quoted entry in the detail at the batch and the price; the quote
    // button and its help go.
    void ShowQuote(uint32_t entry, uint32_t batch, uint32_t detailCode, uint32_t quoteButton,
                   uint32_t quoteHelp);
};

// A text child of the given text id; the colour is left alone when 0.
uint32_t VnMakeText(uint32_t parent, uint32_t styles, uint32_t code, uint32_t textId,
                    const char16_t* name, uint32_t color);
// The entry's gold (with detailStyles in the detail view); a list row also gets the label
// and the text it shows while the price is unknown.
void VnTradeItemCreateGold(uint32_t entry, bool detail, uint32_t detailStyles, uint32_t labelText,
                           uint32_t unknownText);
// VN_TRADE_ITEM_MSG_PRICE: the price into the gold; a list row shows the unknown text in
// place of a price of 0.
void VnTradeItemSetPrice(uint32_t entry, const void* arg);
