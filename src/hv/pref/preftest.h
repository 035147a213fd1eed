// Helpers of the preference tests: an event context whose clock the test drives, code run
// inside it at a chosen time, the frame broadcasts the preferences sent, and small block
// readers. Every test starts from the module's program-start state.
#pragma once

#include "engine/event/evttest.h"
#include "engine/frame/frameapi.h"
#include "engine/gr/grddi.h"
#include "hv/param/param.h"
#include "hv/pref/prefint.h"

#include <functional>
#include <string>
#include <utility>
#include <vector>

namespace preftest {

using Bytes = std::vector<uint8_t>;

// One broadcast as a frame would have received it.
struct Broadcast {
    uint32_t msgId;
    uint32_t pref;
    uint32_t value;           // enum, flag and value changes
    const PrefWindow* window; // window changes
};

inline std::vector<Broadcast>& Broadcasts() {
    static std::vector<Broadcast> s_broadcasts;
    return s_broadcasts;
}

inline void RecordBroadcast(uint32_t msgId, const void* argument, void*) {
    Broadcast broadcast = {msgId, 0, 0, nullptr};
    if (msgId == PREF_MSG_WINDOW_CHANGED) {
        const PrefMsgWindow* change = static_cast<const PrefMsgWindow*>(argument);
        broadcast.pref = change->pref;
        broadcast.window = change->window;
    } else if (argument) {
        const PrefMsgChange* change = static_cast<const PrefMsgChange*>(argument);
        broadcast.pref = change->pref;
        broadcast.value = change->value;
    }
    Broadcasts().push_back(broadcast);
}

// The broadcasts of one message id, as {pref, value} pairs.
inline std::vector<std::pair<uint32_t, uint32_t>> Sent(uint32_t msgId) {
    std::vector<std::pair<uint32_t, uint32_t>> sent;
    for (const Broadcast& broadcast : Broadcasts()) {
        if (broadcast.msgId == msgId)
            sent.push_back({broadcast.pref, broadcast.value});
    }
    return sent;
}

inline std::function<void()>& Pending() {
    static std::function<void()> s_pending;
    return s_pending;
}

inline void RunPending(const EventDispatchRecord*, const void*) {
    if (!Pending())
        return;
    std::function<void()> body = std::move(Pending());
    Pending() = nullptr;
    body();
}

inline void CreateContext(const EventDispatchRecord*, const void*) {
    EventRegisterHandler(EVENT_TICK, RunPending, 0);
}

inline bool IsDirty(unsigned location) {
    return PrefGetState().dirtyFlags & (1u << location);
}

inline Bytes Build(unsigned location) {
    TArray<uint8_t> block;
    PrefDataBuild(location, &block);
    return Bytes(block.Ptr(), block.Ptr() + block.Count());
}

// The payload of the first section with the tag, from a current block; empty when none.
inline Bytes Section(const Bytes& block, uint8_t tag) {
    size_t pos = 2;
    while (pos + 3 <= block.size()) {
        const size_t length = block[pos + 1] | (block[pos + 2] << 8);
        if (block[pos] == tag)
            return Bytes(block.begin() + long(pos + 3), block.begin() + long(pos + 3 + length));
        pos += 3 + length;
    }
    return {};
}

inline Bytes Hex(const std::string& text) {
    Bytes bytes;
    unsigned digits = 0;
    unsigned value = 0;
    for (char c : text) {
        if (c == ' ')
            continue;
        value = value * 16 + unsigned(c <= '9' ? c - '0' : (c | 0x20) - 'a' + 10);
        if (++digits == 2) {
            bytes.push_back(uint8_t(value));
            digits = 0;
            value = 0;
        }
    }
    return bytes;
}

inline PrefWindow Window(uint32_t flags, float x0, float y0, float x1, float y1) {
    return PrefWindow{flags, {x0, y0, x1, y1}};
}

inline PrefWindow DefaultWindow(unsigned pref) {
    PrefWindow record;
    PrefGetDefaultWindow(pref, &record);
    return record;
}

inline PrefWindow CurrentWindow(unsigned pref) {
    return PrefGetState().windows[pref];
}

// A test inside a live event context, with the preferences initialised at its start
// unless the test asks otherwise. At(ms, body) runs body in a tick ms after the start.
class PrefTest : public evttest::EventTest {
protected:
    void SetUp() override {
        EventTest::SetUp();
        // No adapter answers: the defaults are those of a machine without 3-D hardware.
        IGrDdiSetInterface1(DdiNullExecute);
        PrefStateReset();
        Broadcasts().clear();
        Pending() = nullptr;
        FrameSetBroadcastHook(RecordBroadcast);
        ParamSetFlag(PARAM_FLAG_PREFRESETLOCAL, 1);
        m_context = EventContextCreate(CreateContext, 0, nullptr, nullptr);
        Step(m_context->now);
        m_start = m_context->now;
    }

    void TearDown() override {
        EventTest::TearDown();
        FrameSetBroadcastHook(nullptr);
        ParamSetFlag(PARAM_FLAG_PREFRESETLOCAL, 0);
        PrefStateReset();
        IGrDdiSetInterface1(nullptr);
    }

    void At(uint32_t ms, std::function<void()> body) {
        Pending() = std::move(body);
        // A frame-rate limit paces ticks by the platform's counter: it moves with the steps.
        evttest::Fake().counter += 1000000;
        Step(m_start + ms);
        ASSERT_FALSE(Pending()) << "the tick did not run";
    }

    void Initialize(uint32_t ms = 0) {
        At(ms, [] { PrefInitialize(); });
        Broadcasts().clear();
    }

    EventContext* m_context = nullptr;
    uint32_t m_start = 0;
};

} // namespace preftest
