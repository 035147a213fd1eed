/*
 * Common parts of the account pages: a process-wide services pointer, small frame builders, text
 * wiping and a table-driven page switcher. Each table row carries a bit mask of the interface
 * states it belongs to; showing a page hides the rows outside the current state and shows those
 * inside it. A row's child is made on first need and afterwards only hidden or shown again, so it
 * outlives a change of page. The services may be null, so each use tests both the pointer and the
 * member it needs.
 */
#include "hv/ui/account/uiacctint.h"

#include <algorithm>

#include "base/os/win32/exe/errdump/errapi.h"
#include "engine/controls/ctlapi.h"
#include "engine/text/textapi.h"
#include "hv/ui/controls/uictlapi.h"
#include "hv/ui/controls/uiinterfacestate.h"

namespace {

const UiAcctServices*& Services() {
    static const UiAcctServices* s_services = nullptr;
    return s_services;
}

} // namespace

// Only the pointer is kept, so the record must stay alive until another one, or null, is set.
void UiAcctSetServices(const UiAcctServices* services) {
    Services() = services;
}

const UiAcctServices* UiAcctGetServices() {
    return Services();
}

// A null literal counts as empty; without the service the literal goes in as it stands.
const char16_t* UiAcctMarkupParam(uint32_t textId, const char16_t* literal) {
    std::u16string plain = Services() && Services()->markupLiteral
                               ? Services()->markupLiteral(literal ? literal : u"")
                               : std::u16string(literal ? literal : u"");
    return TextEncodeParams(textId, TEXT_PARAM_STR1, plain.c_str(), 0u);
}

uint32_t UiAcctMakeText(uint32_t parent, uint32_t styles, uint32_t code, const char16_t* coded,
                        const char16_t* name) {
    // The creation argument is the address of this local array, valid only while FrameCreate runs.
    const char16_t* text[1] = {coded};
    return FrameCreate(parent, styles, code, CtlTextProc, reinterpret_cast<uintptr_t>(text), name);
}

uint32_t UiAcctMakeButton(uint32_t parent, uint32_t styles, uint32_t code, uint32_t textId,
                          const char16_t* name) {
    return FrameCreate(parent, styles, code, UiCtlBtnProc,
                       reinterpret_cast<uintptr_t>(TextEncode(textId)), name);
}

// The count excludes the terminator: 64 characters need a buffer of 65. The zero fill makes a null
// edit give an empty string.
std::u16string UiAcctEditText(uint32_t edit, uint32_t chars) {
    std::u16string text(chars + 1, u'\0');
    if (edit)
        CtlEditGetText(edit, chars + 1, text.data());
    text.resize(std::char_traits<char16_t>::length(text.c_str()));
    return text;
}

void UiAcctWipe(std::u16string& text) {
    std::fill(text.begin(), text.end(), u'\0');
    text.clear();
}

void UiAcctWipeBytes(void* data, size_t bytes) {
    // Through a volatile pointer, so that the zeroing of a dying record is kept.
    volatile uint8_t* cursor = static_cast<volatile uint8_t*>(data);
    while (bytes--)
        *cursor++ = 0;
}

uint32_t UiAcctBottomBarProc(const FrameMsgHdr* hdr, const void* arg, void* out) {
    switch (hdr->msgId) {
    case FRAME_MSG_CREATE:
        FrameSetMouseFlags(hdr->frameId, 0, 0xFFFFFFFF);
        break;
    case FRAME_MSG_PAINT: {
        const FramePaintMsg* paint = static_cast<const FramePaintMsg*>(arg);
        const UiAcctServices* services = Services();
        // Bit value 2 is layer index 1, the layer passed on to the drawing.
        if ((paint->layers & 2) && services && services->drawBottomBar)
            services->drawBottomBar(hdr->frameId, {paint->width, paint->height}, 1);
        break;
    }
    }
    return FrameDefProc(hdr, arg, out);
}

namespace {

// Climbs from the focused frame to the root, so the frame itself counts as inside; no focus gives
// false.
bool FocusInside(uint32_t frameId) {
    for (uint32_t at = FrameGetFocus(); at; at = FrameGetParent(at)) {
        if (at == frameId)
            return true;
    }
    return false;
}

bool ShownIn(const UiAcctPageRow& row, const UiInterfaceState& state) {
    const int32_t current = state.Current();
    // The mask has 32 bits and a larger shift would be undefined. State 3 tests bit value 8, so a
    // mask of 0x0A shows the row in states 1 and 3.
    if (current >= 32 || !(row.states & (1u << current)))
        return false;
    return !(row.flags & UI_ACCT_PAGE_NEEDS_BACK) ||
           UiInterfaceStateGetBack(state) != UI_INTERFACE_STATE_NONE;
}

// The row's code identifies its child, so looking it up first prevents a second one. Class and
// depth are set only at creation; 0 means the child could not be made, and the page goes on
// without it.
uint32_t ShowRow(uint32_t dialog, const UiAcctPageRow& row) {
    if (const uint32_t child = FrameGetChild(dialog, row.code)) {
        FrameShow(child, 1);
        return child;
    }
    const uint32_t child = row.make(dialog, row);
    if (!child)
        return 0;
    const UiAcctServices* services = Services();
    if (row.panel && services && services->panelClass)
        FrameAddClass(child, services->panelClass, 0);
    FrameSetDepth(child, row.depth);
    return child;
}

} // namespace

void UiAcctShowPage(uint32_t dialog, const UiInterfaceState& state, const UiAcctPageTable& table) {
    ASSERTMSG(state.ValidateState(state.Current()), "m_state.ValidateState(state)");
    const bool hasNext = UiInterfaceStateGetNext(state) != UI_INTERFACE_STATE_NONE;
    for (uint32_t i = 0; i < table.rowCount; ++i) {
        const UiAcctPageRow& row = table.rows[i];
        if (!ShownIn(row, state)) {
            if (const uint32_t child = FrameGetChild(dialog, row.code))
                FrameShow(child, 0);
            continue;
        }
        const uint32_t child = ShowRow(dialog, row);
        if (!child)
            continue;
        // Focus already within the child stays where it is, so refreshing the page does not move
        // the player out of a field.
        if ((row.flags & UI_ACCT_PAGE_FOCUS) && !FocusInside(child))
            FrameSetFocus(child);
        if (row.flags & UI_ACCT_PAGE_NEEDS_NEXT)
            FrameEnable(child, hasNext ? 1 : 0);
    }
    // Runs after the rows, so a title made by one of them can already be found.
    for (uint32_t i = 0; i < table.stateCount; ++i) {
        const UiAcctPageState& shown = table.states[i];
        if (shown.state != state.Current())
            continue;
        if (const uint32_t title = FrameGetChild(dialog, table.titleCode))
            CtlTextSetText(title, TextEncode(shown.titleId));
        FrameApplyForm(dialog, shown.form);
    }
}

void UiAcctSetNext(uint32_t dialog, UiInterfaceState& state, const UiAcctPageTable& table,
                   int32_t next) {
    UiInterfaceStateSetNext(state, next);
    // The whole page is refreshed because rows that need a next state are enabled or disabled
    // there.
    UiAcctShowPage(dialog, state, table);
}

// This and the two builders below have the signature that a row's make is called with.
uint32_t UiAcctPageButton(uint32_t dialog, const UiAcctPageRow& row) {
    return UiAcctMakeButton(dialog, row.styles, row.code, row.textId, row.name);
}

uint32_t UiAcctPageText(uint32_t dialog, const UiAcctPageRow& row) {
    return UiAcctMakeText(dialog, row.styles, row.code, TextEncode(row.textId), row.name);
}

uint32_t UiAcctPagePlain(uint32_t dialog, const UiAcctPageRow& row) {
    return FrameCreate(dialog, row.styles, row.code, row.proc, 0, row.name);
}

void UiAcctFadeOut(uint32_t dialog) {
    FrameFade(dialog, 1, 0, 0.25f, 1);
}
