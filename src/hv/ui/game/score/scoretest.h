// Helpers of the score windows' tests: a fixture with fresh client states, a text control's
// coded text and a frame's rectangle in its parent.
#pragma once

#include <string>

#include "base/rtl/prop.h"
#include "base/rtl/rtltime.h"
#include "engine/controls/ctlapi.h"
#include "engine/frame/frameapi.h"
#include "hv/mission/cli/msclisession.h"
#include "hv/ui/controls/uictltest.h"
#include "hv/ui/game/compass/compassquesteffect.h"

namespace scoretest {

inline std::u16string Coded(uint32_t frame) {
    std::u16string text;
    if (frame)
        FrameSendMsg(frame, CTLTEXT_MSG_GET_CODED, nullptr, &text);
    return text;
}

struct Placed {
    FramePoint pos;
    FramePoint size;
};

inline Placed RectOf(uint32_t frame) {
    Placed r = {};
    FramePoint parent;
    FrameGetRect(frame, &r.pos, &r.size, &parent, nullptr);
    return r;
}

constexpr uint32_t START_MS = 100000;

// The controls' fixture on a property context of its own (fresh client states) with the
// simulated clock at START_MS.
class ScoreTest : public uictltest::UiControlTest {
protected:
    void SetUp() override {
        UiControlTest::SetUp();
        m_props = PropContextCreate(PROP_CONTEXT_INTERACTIVE);
        PropContextSet(m_props);
        TimeSimStart(134000000000000000ull, START_MS);
        TimeSimEnable();
        MissionCliResetForTest();
        CompassQuestEffectResetCountForTest();
    }
    void TearDown() override {
        MissionCliResetForTest();
        TimeSimDisable();
        UiControlTest::TearDown();
        PropContextSet(nullptr);
        PropContextDestroy(m_props);
    }

    PropContext* m_props = nullptr;
};

} // namespace scoretest
