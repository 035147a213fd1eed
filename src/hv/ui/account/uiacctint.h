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
void     UiAcctWipeBytes(void* data, size_t bytes);                       // zeroed, kept by the compiler
uint32_t UiAcctBottomBarProc(const FrameMsgHdr* hdr, const void* arg, void* out); // "BottomBar"
// clang-format on

// A multi-page dialog's page table: one row per child, shown in the states of its mask and
// hidden (kept) in the others. Flags: take the focus when shown, shown only while the current
// state has a back state, enabled only while it has a next state.
constexpr uint32_t UI_ACCT_PAGE_FOCUS = 0x1;
constexpr uint32_t UI_ACCT_PAGE_NEEDS_BACK = 0x2;
constexpr uint32_t UI_ACCT_PAGE_NEEDS_NEXT = 0x4;
constexpr uint32_t UI_ACCT_PAGE_ALL_STATES = 0xFFFFFFFF;
struct UiAcctPageRow;
using UiAcctPageMakeFn = uint32_t (*)(uint32_t dialog, const UiAcctPageRow& row);
struct UiAcctPageRow {
    uint32_t code;
    const char16_t* name;
    UiAcctPageMakeFn make; // creates the child under its code and name
    FrameProc proc;        // for UiAcctPagePlain
    uint32_t styles;       // for make
    uint32_t textId;       // for make
    uint32_t states;       // bit n: shown in state n
    int32_t depth;
    uint32_t flags;
    bool panel; // decorated with the services' panel class
};
// The title text id and form of one state.
struct UiAcctPageState {
    int32_t state;
    uint32_t titleId;
    const char16_t* form;
};
// A dialog's whole page table: its rows, the child that shows the title, the states.
struct UiAcctPageTable {
    const UiAcctPageRow* rows;
    uint32_t rowCount;
    uint32_t titleCode;
    const UiAcctPageState* states;
    uint32_t stateCount;
};
class UiInterfaceState;

// clang-format off
// Shows the current state's children (made on first showing), its title and its form; an
// invalid current state is fatal.
void     UiAcctShowPage(uint32_t dialog, const UiInterfaceState& state, const UiAcctPageTable& table);
void     UiAcctSetNext(uint32_t dialog, UiInterfaceState& state, const UiAcctPageTable& table,
                       int32_t next);                                    // then shows the page
uint32_t UiAcctPageButton(uint32_t dialog, const UiAcctPageRow& row);    // game button
uint32_t UiAcctPageText(uint32_t dialog, const UiAcctPageRow& row);      // static text
uint32_t UiAcctPagePlain(uint32_t dialog, const UiAcctPageRow& row);     // row.proc, no parameter
void     UiAcctFadeOut(uint32_t dialog);                                 // 1 -> 0 over 0.25 s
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
    FramePoint Measure(uint32_t code, float width) const {
        uint32_t child = Child(code);
        return child ? FrameMeasure(child, {width, 100000}) : FramePoint{0, 0};
    }
    void Place(uint32_t code, float x, float y, float w, float h) const {
        if (uint32_t child = Child(code))
            FrameSetRect(child, {x, y}, {w, h});
    }
};
