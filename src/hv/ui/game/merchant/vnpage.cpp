// What every transaction page does alike: one request in flight, the refusal text in the
// page's message dialog, the success sound, and the request button computed again after the
// answer.
#include "engine/text/textapi.h"
#include "hv/ui/game/merchant/vnint.h"
#include "hv/ui/uierror.h"

void VnPlaySound(uint32_t fileId) {
    VnGetGameProcs().playSound(fileId);
}

// A null argument reads as 0, so a caller can test one value for both "no record" and "no id".
uint32_t VnFirstWord(const void* arg) {
    return arg ? *static_cast<const uint32_t*>(arg) : 0;
}

void CVnPage::Enable(uint32_t code, bool on) const {
    if (const uint32_t child = Child(code))
        FrameEnable(child, on);
}

void CVnPage::Show(uint32_t code, bool on) const {
    if (const uint32_t child = Child(code))
        FrameShow(child, on);
}

void CVnPage::RegisterAnswers() {
    FrameRegisterMsg(m_frameId, UI_MSG_CHAR_VENDOR_RESULT);
    FrameRegisterMsg(m_frameId, UI_MSG_CHAR_VENDOR_CLOSE);
}

void CVnPage::Issue() {
    // The flag stays up until OnMessage takes the matching answer. The button goes off with it, so
    // the page cannot send a second request meanwhile.
    m_flags |= VN_PAGE_FLAG_TRANSACTION_ISSUED;
    Enable(m_button, false);
}

void CVnPage::ShowError(uint32_t textId) {
    // The new dialog takes the same child code, so one left from an earlier refusal goes first.
    if (const uint32_t old = Child(m_dialogCode))
        FrameDestroy(old);
    UiErrorShowText(m_frameId, m_dialogCode, TextEncode(textId), false, false);
}

void CVnPage::OnSuccess() {
    VnPlaySound(m_sound);
}

bool CVnPage::OnMessage(uint32_t msgId, const void* arg, void*) {
    if (msgId != UI_MSG_CHAR_VENDOR_RESULT && msgId != UI_MSG_CHAR_VENDOR_CLOSE)
        return false;
    const auto* words = static_cast<const uint32_t*>(arg);
    // An answer for another service, or one that comes while nothing is in flight, is consumed
    // without changing the page.
    if (!words || words[0] != m_service || !Issued())
        return true;
    // Lowered before the outcome is handled, so that OnSuccess and UpdateButton already see the
    // page as idle.
    m_flags &= ~VN_PAGE_FLAG_TRANSACTION_ISSUED;
    if (msgId == UI_MSG_CHAR_VENDOR_RESULT)
        ShowError(VnTransactionErrorText(words[0], words[1]));
    else
        OnSuccess();
    // Handling the outcome may end with the frame gone, hence the check before the button is
    // touched.
    if (FrameIsValid(m_frameId))
        UpdateButton();
    return true;
}
