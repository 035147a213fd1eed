// What the options pages' tests share: a page opened under the test's parent, and its
// children's notices sent the way the page's own controls send them.
#pragma once

#include <cstdint>

#include "engine/controls/ctlapi.h"
#include "engine/frame/frameapi.h"
#include "hv/ui/controls/uictltest.h"

namespace dlgopttest {

class OptionsPageTest : public uictltest::UiEventControlTest {
protected:
    uint32_t OpenPage(uint32_t code, FrameProc proc, FramePoint size, uintptr_t param = 0) {
        uint32_t page = FrameCreate(m_parent, 0, code, proc, param, nullptr);
        FrameSetRect(page, {0, 0}, size);
        Step();
        return page;
    }
    static uint32_t Kid(uint32_t page, uint32_t code) { return FrameGetChild(page, code); }
    void Notify(uint32_t page, uint32_t code, uint32_t notifyId, uintptr_t param = 0) {
        FrameNotifyMsg n = {Kid(page, code), code, notifyId, param, 0};
        InTick([&] { IFrameSend(page, FRAME_MSG_CHILD_NOTIFY, &n, nullptr); });
    }
    void Check(uint32_t page, uint32_t code, bool checked) {
        CtlBtnSetChecked(Kid(page, code), checked ? 1 : 0);
        Notify(page, code, checked ? CTL_BTN_NOTIFY_CHECKED : CTL_BTN_NOTIFY_UNCHECKED);
    }

    uint32_t m_parent = 0; // the fixture's SetUp makes it
};

} // namespace dlgopttest
