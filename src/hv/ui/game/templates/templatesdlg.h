// What the template dialogs share: their buttons, labels and notices, the button row's
// measure and the instance of a frame's class slot.
#pragma once

#include <cstdint>

#include "engine/frame/frameapi.h"
#include "hv/ui/controls/uictlinstance.h"

constexpr uint32_t TEMPLATES_BUTTON_STYLE = 0x20300;
constexpr float TEMPLATES_BUTTON_MIN_WIDTH = 100;
constexpr uint32_t TEMPLATES_NOTICE_COLOR = 0xFFFC423B;

// clang-format off
uint32_t   TemplatesMakeButton(uint32_t parent, uint32_t code, uint32_t text);  // a shell button
uint32_t   TemplatesMakeLabel(uint32_t parent, uint32_t code, uint32_t text);   // static text
uint32_t   TemplatesMakeNotice(uint32_t parent, uint32_t code, const char16_t* coded); // red, on top
FramePoint TemplatesButtonSize(uint32_t button, float avail);    // at least 100 wide; 0 when hidden
void       TemplatesButtonText(uint32_t button, uint32_t text);  // a new caption
// A dialog opened without its request (a row opened bare): the type its row's name says.
uint32_t   TemplatesTypeOfRow(uint32_t dialog);
// clang-format on

template <class T> T* TemplatesInstance(const FrameMsgHdr* hdr) {
    return hdr->param && *hdr->param ? static_cast<T*>(UiCtlInstanceGet(hdr)) : nullptr;
}
