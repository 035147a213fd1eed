// What the options pages share inside the dialog module: the services the interface handed
// over and the small builders of their labelled controls.
#pragma once

#include <cstdint>

#include "engine/controls/ctlapi.h"
#include "engine/controls/ctlinstance.h"
#include "engine/frame/frameapi.h"
#include "hv/ui/dialog/uidlgapi.h"

// clang-format off
const DlgOptionsServices* IDlgOptionsServices();       // null until the interface sets them
int32_t  IDlgOptionsClamp(int64_t value, CtlSliderRange range);
uint32_t IDlgOptionsLabel(uint32_t parent, uint32_t style, uint32_t code, uint32_t text,
                          const char16_t* name);      // a static text showing the coded text
uint32_t IDlgOptionsCheck(uint32_t parent, uint32_t style, uint32_t code, uint32_t text,
                          const char16_t* name);      // a game check box
uint32_t IDlgOptionsSlider(uint32_t parent, uint32_t style, uint32_t code, CtlSliderRange range,
                           const char16_t* name);
bool     IDlgOptionsSelectValue(uint32_t list, uint32_t value); // false: no such item, kept
uint32_t IDlgOptionsSelectedValue(uint32_t list);      // the selected item's value
void     IDlgOptionsSetPostProcess(bool on);           // also stored in the preferences
// clang-format on

// A page whose labels can change size (a font or language change): a burst of size notices
// from its labels is laid out once, on a zero timer.
class IDlgOptionsPage : public CtlInstance {
protected:
    static constexpr uint32_t TIMER_RELAYOUT = 0;

    void RelayoutOnLabelSize(const FrameNotifyMsg& n, uint32_t lastLabel) {
        if (n.childCode <= lastLabel && n.notifyId == FRAME_NOTIFY_SIZE && !m_relayoutPending) {
            m_relayoutPending = true;
            FrameSetTimer(m_frameId, TIMER_RELAYOUT, 0);
        }
    }
    void OnRelayoutTimer(const void* arg) {
        if (static_cast<const FrameMsgTimer*>(arg)->code == TIMER_RELAYOUT)
            Relayout();
    }
    void Relayout() {
        m_layout.Clear();
        BuildLayout(&m_layout);
        FrameInvalidateLayout(m_frameId);
        FrameNotifySizeChanged(m_frameId);
        m_relayoutPending = false;
    }

    bool m_relayoutPending = false;
};
