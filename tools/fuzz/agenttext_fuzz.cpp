// libFuzzer target for the agent texts: floating texts, numbers, model texts, name labels,
// party advertisements and speech balloons made under a game-view frame from records of random
// words with null, empty and random texts, label refreshes, status and filter-level changes sent as
// the game view and the options send them, the per-frame placement of labels, floaters ticked by
// random times, texts destroyed singly and by agent. Nothing reaches an assertion, and after the
// start-up's shutdown no text is left registered.
#include <cstdint>
#include <cstring>
#include <vector>

#include "base/rtl/prop.h"
#include "engine/frame/frameapi.h"
#include "engine/frame/frint.h"
#include "engine/text/textapi.h"
#include "fuzz_util.h"
#include "hv/agentview/avapi.h"
#include "hv/agentview/avview.h"
#include "hv/pref/prefapi.h"
#include "hv/ui/game/agenttext/atapi.h"
#include "hv/ui/game/agenttext/atavoid.h"
#include "hv/ui/game/agenttext/atfloat.h"
#include "hv/ui/game/agenttext/atmonolog.h"
#include "hv/ui/game/agenttext/atparty.h"

namespace {

constexpr const char* TARGET = "agenttext_fuzz";
constexpr uint32_t AGENTS = 4;
constexpr uint32_t FLOATER_BASE = 0x1000000, MONOLOG_BASE = 0x2000000, NAME_BASE = 0x3000000,
                   PARTY_BASE = 0x4000000;
constexpr uint32_t MSG_STATUS = 0x10000009, MSG_REFRESH = 0x1000001C, MSG_FILTER_LEVEL = 0x1000013D;

using Input = FuzzReader;

// A null, an empty or a short random text, terminated within its buffer.
const char16_t* Text(Input& in, char16_t (&buffer)[8]) {
    const uint8_t kind = in.Byte() % 3;
    if (kind == 0)
        return nullptr;
    std::memset(buffer, 0, sizeof(buffer));
    if (kind == 2)
        for (int i = 0; i < 7; ++i)
            buffer[i] = char16_t(in.Byte() | in.Byte() << 8);
    return buffer;
}

void NoDecode(const char16_t*, FrameTextResult, void*) {}
void NoCancel(FrameTextResult, void*) {}
const FrameTextDecoder NO_DECODER = {NoDecode, NoCancel};

uint32_t ViewProc(const FrameMsgHdr* hdr, const void* arg, void* out) {
    return FrameDefProc(hdr, arg, out);
}

// A child of the view with a code of the range, or 0.
uint32_t AnyChild(uint32_t view, uint32_t base, Input& in) {
    return FrameGetChild(view, base + in.Byte() % AGENTS);
}

void Step(uint32_t view, Input& in) {
    char16_t a[8], b[8];
    const uint32_t agent = in.Byte() % AGENTS;
    switch (in.Byte() % 13) {
    case 12: {
        // The game view replaces an agent's advertisement.
        while (const uint32_t old = FrameGetChild(view, PARTY_BASE + agent))
            FrameDestroy(old);
        const AtPartyMsg msg = {in.Word(), in.Word() % 4, in.Word()};
        FrameCreate(view, 0x100, PARTY_BASE + agent, AtPartyProc, reinterpret_cast<uintptr_t>(&msg),
                    nullptr);
        break;
    }
    case 11: {
        AvFloatTextMsg msg = {};
        msg.agent = agent;
        msg.style = in.Word();
        msg.text = Text(in, a);
        msg.color = in.Word();
        msg.textStyle = in.Word();
        msg.source = in.Word();
        FrameCreate(view, 0, FLOATER_BASE + agent, AtModelTextProc,
                    reinterpret_cast<uintptr_t>(&msg), nullptr);
        break;
    }
    case 9: {
        // The game view keeps one balloon per agent.
        while (const uint32_t old = FrameGetChild(view, MONOLOG_BASE + agent))
            FrameDestroy(old);
        const AtMonologMsg msg = {agent, Text(in, a), in.Word() % 5000, in.Byte() & 1u};
        FrameCreate(view, 0, MONOLOG_BASE + agent, AtMonologProc, reinterpret_cast<uintptr_t>(&msg),
                    nullptr);
        break;
    }
    case 10:
        if (const uint32_t balloon = FrameGetChild(view, MONOLOG_BASE + agent)) {
            const uint32_t level = in.Word();
            FrameSendMsg(balloon, MSG_FILTER_LEVEL, &level, nullptr);
        }
        break;
    case 0: {
        const AvTextMsg msg = {agent, in.Word(), Text(in, a), in.Word(), in.Word(), in.Word()};
        FrameCreate(view, 0, FLOATER_BASE + agent, AtFloatProc, reinterpret_cast<uintptr_t>(&msg),
                    nullptr);
        break;
    }
    case 1: {
        AvNumberMsg msg = {};
        msg.agent = agent;
        msg.value = in.Word();
        msg.text = Text(in, a);
        msg.kind = in.Word();
        msg.skill = in.Word();
        msg.textMode = in.Byte() % 3;
        msg.b = in.Word();
        msg.a = in.Word();
        FrameCreate(view, 0, FLOATER_BASE + agent, AtModelNumberProc,
                    reinterpret_cast<uintptr_t>(&msg), nullptr);
        break;
    }
    case 2:
    case 3: {
        AvLabelMsg msg = {};
        msg.agent = agent;
        msg.full = in.Word();
        msg.full2 = in.Word();
        msg.text = Text(in, a);
        msg.priority = int32_t(in.Word());
        msg.color = in.Word();
        msg.extra = in.Word();
        msg.highlighted = in.Word();
        msg.subText = Text(in, b);
        msg.subColor = in.Word();
        msg.subExtra = in.Word();
        // The game view makes one label per agent and refreshes it afterwards.
        if (const uint32_t label = FrameGetChild(view, NAME_BASE + agent))
            FrameSendMsg(label, MSG_REFRESH, &msg, nullptr);
        else
            FrameCreate(view, 0x100, NAME_BASE + agent, AtNameProc,
                        reinterpret_cast<uintptr_t>(&msg), nullptr);
        break;
    }
    case 4:
        if (const uint32_t label = FrameGetChild(view, NAME_BASE + agent)) {
            const uint32_t status[3] = {agent, in.Word(), 0x80000000};
            FrameSendMsg(label, MSG_STATUS, status, nullptr);
        }
        break;
    case 5:
        AtAvoidUpdate();
        break;
    case 6: {
        const float seconds = in.Float();
        std::vector<AtFloat*> floaters;
        for (uint32_t i = 0; i < AtFloatCount(); ++i)
            floaters.push_back(AtFloatAt(i));
        for (AtFloat* floater : floaters) {
            bool alive = false; // an earlier tick may have ended it
            for (uint32_t i = 0; i < AtFloatCount(); ++i)
                alive |= AtFloatAt(i) == floater;
            if (alive)
                floater->Tick(seconds);
        }
        break;
    }
    case 7:
        if (const uint32_t child = AnyChild(view,
                                            in.Byte() % 3 == 0 ? NAME_BASE
                                            : in.Byte() & 1    ? MONOLOG_BASE
                                                               : FLOATER_BASE,
                                            in))
            FrameDestroy(child);
        break;
    default:
        while (const uint32_t child = FrameGetChild(view, FLOATER_BASE + agent))
            FrameDestroy(child);
        break;
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    PropContext* context = PropContextCreate(PROP_CONTEXT_NO_CREATE);
    context->flags = 0; // the game thread's: it measures texts with the fonts
    PropContextSet(context);
    if (!PrefIsInitialized())
        PrefInitialize(); // as the program does before any view
    IFrameResetForTests();
    IFrameSetTextDecoder(&NO_DECODER);
    IFrameSystemStart(1024, 768);
    AtStartup();
    const uint32_t view = FrameCreate(0, 0, 6, ViewProc, 0, u"GmView");

    Input in = {data, size};
    for (unsigned steps = 0; !in.Done() && steps < 200; ++steps) {
        Step(view, in);
        TextRecycleBuffers();
    }

    FrameDestroy(view);
    AtShutdown();
    if (AtAvoidCount() || AtFloatCount())
        FuzzFail(TARGET, "a text outlived its frame");
    IFrameResetForTests();
    IFrameSetTextDecoder(nullptr);
    PropContextSet(nullptr);
    PropContextDestroy(context);
    return 0;
}
