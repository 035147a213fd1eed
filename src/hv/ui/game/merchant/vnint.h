// What the merchant window's files share: the pages' common handling of transactions, the
// element cache and the unlock pages' layout.
#pragma once

#include <cstdint>

#include "hv/ui/controls/uictlinstance.h"
#include "hv/ui/game/merchant/vnapi.h"

// A transaction page: one request in flight at a time. Its button stays disabled from the
// request until the answer for its service, so a second press cannot buy, sell or craft twice.
class CVnPage : public UiCtlInstance {
public:
    // Game events and own messages; true when handled.
    virtual bool OnMessage(uint32_t msgId, const void* arg, void* out);

    void Issue(); // a request went out
    bool Issued() const { return m_flags & VN_PAGE_FLAG_TRANSACTION_ISSUED; }
    void Enable(uint32_t code, bool on) const;
    void Show(uint32_t code, bool on) const;
    void ShowError(uint32_t textId); // replaces the page's message dialog
    void RegisterAnswers();          // the failure and success events

    uint32_t m_flags = 0;
    uint32_t m_service = 0;    // the page's kind
    uint32_t m_dialogCode = 0; // the child code of its message dialog
    uint32_t m_button = 0;     // the child code of the button that sends the request
    uint32_t m_sound = 0;      // success sound

protected:
    virtual void UpdateButton() = 0; // computes the request button again
    virtual void OnSuccess();        // plays the success sound
};

// Pages dispatch the game events and their own messages before the instance template.
template <class T> uint32_t VnPageProc(const FrameMsgHdr* hdr, const void* arg, void* out) {
    if (hdr->msgId >= FRAME_MSG_EX && hdr->param && *hdr->param) {
        auto* page = static_cast<T*>(UiCtlInstanceGet(hdr));
        if (page->OnMessage(hdr->msgId, arg, out))
            return 0;
    }
    return UiCtlInstanceProc<T>(hdr, arg, out);
}

void VnPlaySound(uint32_t fileId);
uint32_t VnFirstWord(const void* arg); // 0 for a null record

// The element cache, shared and counted by the crafting pages.
void VnElementCacheCreate();
void VnElementCacheDestroy();
bool VnElementCacheExists();
uint32_t VnElementCacheGetTotal(uint32_t element);
uint32_t VnElementCacheNextItem(uint32_t element, int32_t* cursor);  // 0 at the end, cursor -1
uint32_t VnElementCacheGetQuantity(uint32_t element, uint32_t item); // the stored quantity; 0: none
bool VnElementCacheAddItem(uint32_t item);                           // true: the totals changed
bool VnElementCacheUpdateItem(uint32_t item);
bool VnElementCacheRemoveItem(uint32_t item);

// Child codes every unlock page shares; each page numbers its own children after them.
enum : uint32_t {
    VN_UNLOCK_SUMMARY = 0,
    VN_UNLOCK_BTN_UNLOCK = 1,
    VN_UNLOCK_BTN_EXIT = 2,
    VN_UNLOCK_DIALOG = 3,
};

// A page that unlocks an item or a skill for the account.
class CVnUnlockPage : public CVnPage {
protected:
    virtual void Unlock() = 0; // sends the page's request for its selection
    // The page's service with its answers, then the free-unlock summary and the unlock and
    // exit buttons.
    void CreateButtons(uint32_t kind, uint32_t unlockText);
    // The balance and price of reward points and the help text, by the page's own codes.
    void CreatePoints(uint32_t balance, uint32_t price, uint32_t help, uint32_t helpText);
    // The unlock button's click unlocks while the button is enabled, the exit button's closes
    // the page; false for the notices of every other child.
    bool OnButtonNotify(const FrameNotifyMsg* msg);
};

// The unlock pages' layout: the children by code (0: none).
struct VnUnlockLayout {
    uint32_t help, balance;
    uint32_t firstButton, buttonCount;
    float rowGap;        // below the button row
    uint32_t price;      // the exit, unlock and summary are the shared VN_UNLOCK_ children
    uint32_t detail = 0; // laid out above the list while detailShown
    bool detailShown = false;
    uint32_t list;
    float room; // the list's least height with the summary shown
};
void VnUnlockPageLayout(uint32_t page, const FrameLayoutMsg* msg, const VnUnlockLayout& layout);
