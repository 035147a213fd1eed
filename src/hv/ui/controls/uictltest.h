// Helpers of the game controls' tests: the controls' fixture with a draw table that names
// art by its archive file id, the art each content layer of a frame holds with the
// rectangle it covers, and the preferences the classes read, set without a live context.
#pragma once

#include <algorithm>
#include <functional>
#include <string>
#include <vector>

#include "base/file/fileapi.h"
#include "engine/controls/ctltest.h"
#include "engine/event/evttest.h"
#include "hv/pref/prefint.h"

namespace uictltest {

using namespace ctltest;

inline HandleRec* ArtById(const char16_t* name) {
    uint32_t id = ExtractArchiveFileId(name);
    return frtest::ops::Named("art:" + std::to_string(id));
}

inline const FrameDrawOps& ArtOps() {
    static FrameDrawOps s_ops = [] {
        FrameDrawOps ops = frtest::RECORDING_OPS;
        ops.artTexture = ArtById;
        return ops;
    }();
    return s_ops;
}

// One model of a content layer: "art:<id>", "image", "quad <ARGB>" or "text '<text>'", and
// where.
struct Piece {
    std::string what;
    FrameRectF rect;
};

inline std::string Between(const std::string& line, const std::string& from, char to) {
    size_t start = line.find(from);
    if (start == std::string::npos)
        return "";
    start += from.size();
    return line.substr(start, line.find(to, start) - start);
}

inline Piece Describe(HandleRec* model) {
    std::string name = frtest::ModelName(model) + " ";
    std::string recolored; // a quad's last colour given in place
    for (const std::string& line : T().draws)
        if (line.rfind("recolor " + name, 0) == 0)
            recolored = line.substr(line.find(" sort") - 8, 8);
    for (const std::string& line : T().draws) {
        if (line.rfind("mesh " + name, 0) == 0) {
            FrameRectF r = {1e9f, 1e9f, -1e9f, -1e9f};
            for (const FrameVertex& v : T().meshes[reinterpret_cast<uintptr_t>(model)])
                r = {std::min(r.x1, v.x), std::min(r.y1, v.y), std::max(r.x2, v.x),
                     std::max(r.y2, v.y)};
            if (line.find("art:") == std::string::npos)
                return {"image", r}; // an image list's page
            return {"art:" + Between(line, "art:", ' '), r};
        }
        if (line.rfind("quad " + name, 0) == 0)
            return {"quad " +
                        (recolored.empty() ? line.substr(line.find(" sort") - 8, 8) : recolored),
                    {}};
        if (line.rfind("text " + name, 0) == 0)
            return {"text '" + Between(line, "'", '\'') + "'", {}};
    }
    return {"?", {}};
}

inline std::vector<Piece> LayerPieces(uint32_t frameId, uint32_t layer) {
    std::vector<Piece> pieces;
    const auto& layers = FrameLookup(frameId)->content.layers;
    if (layer < layers.size()) {
        for (HandleRec* model : layers[layer])
            pieces.push_back(Describe(model));
    }
    return pieces;
}

// What a layer shows, by name only: "art:134731 art:134712".
inline std::string Layer(uint32_t frameId, uint32_t layer) {
    std::string text;
    for (const Piece& p : LayerPieces(frameId, layer))
        text += (text.empty() ? "" : " ") + p.what;
    return text;
}

// The coded text of the tooltip a frame shows when hovered ("<no tip>" when it shows none).
inline std::u16string TipTextOf(uint32_t frameId) {
    FrameTipActivate(FrameLookup(frameId));
    const uint32_t tip = FrameGetChild(0, 0xFFFFFFFF);
    std::u16string text = u"<no tip>";
    if (tip)
        FrameSendMsg(FrameGetChild(tip, 0), CTL_TEXTML_MSG_GET_CODED, nullptr, &text);
    FrameTipActivate(nullptr);
    return text;
}

class UiControlTest : public ControlTest {
protected:
    // The hit code a class reports at x, y of a 200 x 100 frame.
    static uint32_t Hit(uint32_t id, float x, float y) {
        uint32_t result = 1;
        FrameHitTestMsg msg = {x, y, 200, 100, &result};
        IFrameSend(id, FRAME_MSG_HIT_FRAME, &msg, nullptr);
        return result;
    }
    const FrameDrawOps* Ops() override { return &ArtOps(); }
    void SetUp() override {
        ControlTest::SetUp();
        PrefStateReset();
        PrefGetState().initialized = 1;
    }
    void TearDown() override {
        ControlTest::TearDown();
        PrefStateReset();
    }
    static void SetFlag(unsigned pref, uint32_t value) { PrefSetFlagInner(pref, value, false); }
};

inline std::function<void()>& PendingInTick() {
    static std::function<void()> s_pending;
    return s_pending;
}

inline void RunPendingInTick(const EventDispatchRecord*, const void*) {
    if (std::function<void()> body = std::move(PendingInTick())) {
        PendingInTick() = nullptr;
        body();
    }
}

inline void CreateTickContext(const EventDispatchRecord*, const void*) {
    EventRegisterHandler(EVENT_TICK, RunPendingInTick, 0);
}

// The preferences keep their flushes in the game's event context: a test whose controls
// write preferences runs those writes in one of its ticks.
class UiEventControlTest : public UiControlTest {
protected:
    void SetUp() override {
        UiControlTest::SetUp();
        evttest::DrainOsInput();
        EventLayerReset();
        EventInputReset();
        evttest::Fake() = evttest::FakePlatform();
        EventSetPlatform(&evttest::FAKE_PLATFORM);
        m_now = TimeGetRealMs();
        EventContextCreate(CreateTickContext, 0, nullptr, nullptr);
        EventStep(m_now, 1);
    }
    void TearDown() override {
        EventSetFrameRate(0);
        for (int i = 0; i < 16 && EventContextCount(); ++i) {
            EventQuit();
            EventStep(m_now += 100000, 1);
        }
        EventSetPlatform(nullptr);
        EventLayerReset();
        UiControlTest::TearDown();
    }
    // The event layer schedules ticks against the real clock as well: on a loaded machine the
    // next one may be due later than one simulated step, so the test steps until it has run.
    void InTick(std::function<void()> body) {
        PendingInTick() = std::move(body);
        for (int step = 0; step < 100 && PendingInTick(); ++step) {
            m_now = std::max(m_now + 20, TimeGetRealMs());
            // A frame-rate limit paces ticks by the platform's counter: it moves with the steps.
            evttest::Fake().counter += 1000000;
            EventStep(m_now, 1);
        }
        ASSERT_FALSE(PendingInTick()) << "the tick did not run (contexts: " << EventContextCount()
                                      << ", frame period " << EventFramePeriodUs() << " us)";
    }
    uint32_t m_now = 0;
};

} // namespace uictltest
