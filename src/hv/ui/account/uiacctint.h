// Inside the account screens: the login page and the services the interface set.
#pragma once

#include <string>

#include "engine/controls/ctlinstance.h"
#include "hv/ui/account/uiacctapi.h"

// clang-format off
uint32_t UiLoginPageProc(const FrameMsgHdr* hdr, const void* arg, void* out); // create: UiLoginDefaults*
const UiAcctServices* UiAcctGetServices();                                  // null until set
// Text textId with one literal parameter (type 7) taken from outside: shown, never read as markup.
const char16_t* UiAcctMarkupParam(uint32_t textId, const char16_t* literal);   // scratch
// Small builders the account dialogs share.
uint32_t UiAcctMakeText(uint32_t parent, uint32_t styles, uint32_t code, const char16_t* coded,
                        const char16_t* name = nullptr);                  // static text
uint32_t UiAcctMakeButton(uint32_t parent, uint32_t styles, uint32_t code, uint32_t textId,
                          const char16_t* name = nullptr);                // game button
std::u16string UiAcctEditText(uint32_t edit, uint32_t chars);             // at most chars
void     UiAcctWipe(std::u16string& text);                                // zeroed, then emptied
// clang-format on

// The account dialogs' base: child notifications and net events go to the class's OnNotify
// and OnNetEvent, with helpers to reach, measure and place children.
template <class T> class UiAcctDialog : public CtlInstance {
public:
    bool OnMessage(const FrameMsgHdr* hdr, const void* arg, void*, uint32_t*) {
        if (hdr->msgId == FRAME_MSG_CHILD_NOTIFY)
            static_cast<T*>(this)->OnNotify(static_cast<const FrameNotifyMsg*>(arg));
        else if (hdr->msgId == FRAME_MSG_POSTED)
            static_cast<T*>(this)->OnNetEvent(static_cast<const FramePostedMsg*>(arg));
        return false;
    }
    void OnNotify(const FrameNotifyMsg*) {}
    void OnNetEvent(const FramePostedMsg*) {}

protected:
    uint32_t Child(uint32_t code) const { return FrameGetChild(m_frameId, code); }
    FramePoint Measure(uint32_t code, float width) const {
        uint32_t child = Child(code);
        return child ? FrameMeasure(child, {width, 100000}) : FramePoint{0, 0};
    }
    void Place(uint32_t code, float x, float y, float w, float h) const {
        if (uint32_t child = Child(code))
            FrameSetRect(child, {x, y}, {w, h});
    }
};
