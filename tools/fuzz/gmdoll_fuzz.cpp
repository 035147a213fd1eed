// libFuzzer target for the character doll: the input picks the doll's styles and what its
// models answer (loaded, posed, a centre point and attachment points anywhere, not-a-number
// included, cylinder and scale), then is a run of steps, each a selector byte and its bytes:
// the doll's messages 70-83 with any values (foreign composites handed in and taken away,
// slots, views, input modes, opacity, emblems, flags, components), mouse presses, drags and
// wheel turns, renders after any time, and model answers changing meanwhile. The composites and
// models are fakes that count their handles: whatever comes, nothing reaches an assertion, the
// doll never closes a handle it does not hold, and once it is gone it holds none.
#include <cmath>
#include <cstdint>
#include <cstring>
#include <map>
#include <vector>

#include "engine/frame/frameapi.h"
#include "engine/frame/frint.h"
#include "frame_fuzz.h"
#include "fuzz_util.h"
#include "hv/pref/prefint.h"
#include "hv/ui/game/doll/gmdoll.h"

namespace {

constexpr const char* TARGET = "gmdoll_fuzz";
constexpr uint32_t DOLL_CODE = 5;
// The keys under which the fake models hold attachment points. Answers gives each of them a list,
// possibly empty; a query for another key finds nothing.
constexpr uint32_t KEYS[] = {36543, 39456, 2393036, 1595533979, 154318968, 154313745};

// What the fake models answer this run.
struct Model {
    bool loaded = true, posed = true, hasCenter = false;
    float center[3] = {};
    float radius = 0;
    std::map<uint32_t, std::vector<float>> points; // three floats a point
    float top = -70, bottom = 0, scale = 1;
    int appearanceAnswer = 1;
    bool materialMode = false;
    uint32_t invalidItems = 0; // items below this are gone
};
// Global because the fakes in FAKE_OPS are lambdas without captures and have no other place to
// read from. It is reset for each input and may be rewritten between two steps, so the doll can
// get different answers from the same model.
Model s_model;

// Open handles by kind; the test's own foreign composites are counted too.
std::map<HandleRec*, char> s_open;
// Starts at 1 so that no handle is null. It keeps counting when s_open is cleared for a new input,
// so a handle left over from an earlier run is not issued again and still fails Held.
uintptr_t s_next = 1;

// Makes a handle out of a number: the first is 0x100, the second 0x200. There is no object behind
// it, so it may only be compared and looked up. Kinds are 'C' for composites, 'M' for models and
// 'F' for the caller's own composites.
HandleRec* Open(char kind) {
    HandleRec* handle = reinterpret_cast<HandleRec*>(s_next++ * 0x100);
    s_open[handle] = kind;
    return handle;
}

// Null fails here too, as it is never entered in s_open.
void Held(HandleRec* handle, const char* what) {
    if (!s_open.count(handle))
        FuzzFail(TARGET, what);
}

// The operations the doll calls in place of the real ones. Those that return a handle open a new
// one, which the doll must close; most that act on a handle check first that it is open. The
// initializers must stay in the order of the fields in GmDollOps.
const GmDollOps FAKE_OPS = {
    .compositeCreate =
        [](uint32_t, uint32_t, uint32_t, HandleRec** model) {
            *model = Open('M');
            // One create opens two handles, the model's through the out parameter and the
            // composite's as the result. The doll owes a close for each.
            return Open('C');
        },
    .compositeSetAppearance =
        [](HandleRec* c, uint32_t) {
            Held(c, "appearance of a composite not held");
            return s_model.appearanceAnswer;
        },
    .compositeSetPartMasks = [](HandleRec* c, uint16_t, uint16_t, uint16_t,
                                uint16_t) { Held(c, "part masks of a composite not held"); },
    .compositeSetEmblem =
        [](HandleRec* c, const uint32_t* emblem, uint32_t) {
            Held(c, "an emblem on a composite not held");
            if (!emblem)
                FuzzFail(TARGET, "an emblem without its record");
        },
    .compositeSetTeamColor = [](HandleRec* c,
                                uint32_t) { Held(c, "a team colour on a composite not held"); },
    .compositeClearEmblem =
        [](HandleRec* c) { Held(c, "an emblem cleared on a composite not held"); },
    .compositeAddComponent =
        [](HandleRec* c, uint32_t id, uint16_t, uint8_t) {
            Held(c, "a component on a composite not held");
            // Step sends ids past the limit on purpose, so this fails unless the doll drops them
            // before they reach the composite.
            if (id >= DOLL_COMPONENT_LIMIT)
                FuzzFail(TARGET, "a component past the limit");
        },
    .compositeGetModel =
        [](HandleRec* c) {
            Held(c, "the model of a composite not held");
            // Each call opens another model handle, even for the same composite, so a doll that
            // asks twice must close twice.
            return Open('M');
        },
    .setSlot =
        [](HandleRec* c, HandleRec* m, const uint32_t*, const uint32_t*, uint32_t slot, uint32_t) {
            Held(c, "a slot on a composite not held");
            Held(m, "a slot on a model not held");
            if (slot >= DOLL_SLOTS)
                FuzzFail(TARGET, "a slot past the doll's");
        },
    .itemValidate = [](uint32_t item) { return item >= s_model.invalidItems ? 1 : 0; },
    .duplicate =
        [](HandleRec* h) {
            Held(h, "a handle not held duplicated");
            // The copy has the kind of its source but a life of its own: closing one leaves the
            // other open. Held comes first because operator[] would add a missing handle to the
            // map.
            return Open(s_open[h]);
        },
    .close =
        [](HandleRec* h) {
            Held(h, "a handle closed that is not held");
            // Once erased, a second close of the same handle fails Held.
            s_open.erase(h);
        },
    .modelIsLoaded = [](HandleRec*) { return s_model.loaded; },
    .modelIsPosed = [](HandleRec*) { return s_model.posed; },
    .modelGetCenterPoint =
        [](HandleRec* m, float position[3], float* radius) {
            Held(m, "the centre of a model not held");
            // Position and radius are written even when the answer is that there is no centre.
            std::memcpy(position, s_model.center, sizeof s_model.center);
            *radius = s_model.radius;
            return s_model.hasCenter;
        },
    .modelGetAttachPoints =
        [](HandleRec*, uint32_t key, std::vector<float>* positions,
           std::vector<float>* directions) {
            // A key that is not found leaves both lists as the caller passed them, while a known
            // key with no points empties them. Directions repeat the positions, so they have the
            // same length but are not unit vectors.
            auto it = s_model.points.find(key);
            if (it == s_model.points.end())
                return;
            *positions = it->second;
            *directions = it->second;
        },
    .modelGetBoundingCylinder =
        [](HandleRec*, uint32_t, float* radius, float* top, float* bottom) {
            *radius = 10, *top = s_model.top, *bottom = s_model.bottom;
        },
    .modelGetScale = [](HandleRec*) { return s_model.scale; },
    .modelSetScale = [](HandleRec* m, float) { Held(m, "a model not held scaled"); },
    .modelSetOpacity = [](HandleRec* m, uint32_t) { Held(m, "the opacity of a model not held"); },
    .modelDraw = [](HandleRec* m, float, TArray<HandleRec*>*,
                    uint32_t) { Held(m, "a model not held drawn"); },
    .materialMode = [] { return s_model.materialMode; },
    .prepare = [](uint32_t, HandleRec* const*, HandleRec*) {},
    .clearDepth = [] {},
    .render = [](uint32_t, HandleRec* const*) {},
};

// Mostly plain values, now and then any bits (not-a-number and infinities included).
float Value(FuzzReader& in, float scale) {
    // Bytes below 0xE0 give -112 to 111 times the scale: with scale 0.1, byte 0 gives -11.2, byte
    // 112 gives 0 and byte 223 gives 11.1. The other 32 byte values take a raw float from the
    // input.
    const uint8_t pick = in.Byte();
    if (pick < 0xE0)
        return (float(pick) - 112) * scale;
    return in.Float();
}

// The first byte only chooses the path; the value is read after it. The result can be far past the
// bound, so it must not index anything here. The bound must not be zero, and since the short path
// reads one byte, it never gives more than 255.
uint32_t Number(FuzzReader& in, uint32_t below) {
    return in.Byte() < 0xE0 ? in.Byte() % below : in.Word();
}

// Draws a new set of model answers. It runs once before the doll exists and again whenever a step
// asks for it.
void Answers(FuzzReader& in) {
    const uint8_t bits = in.Byte();
    s_model.loaded = bits & 1;
    s_model.posed = bits & 2;
    s_model.hasCenter = bits & 4;
    s_model.materialMode = bits & 8;
    // Zero only when both bits are set, one case in four: 0x20 still answers 1, 0x30 answers 0.
    s_model.appearanceAnswer = (bits & 0x30) != 0x30;
    for (float& c : s_model.center)
        c = Value(in, 1);
    s_model.radius = Value(in, 0.5f);
    s_model.top = Value(in, 1);
    s_model.bottom = Value(in, 0.1f);
    // Half the time plain 1, otherwise mostly -5.6 to 5.55, with zero and negative scales among
    // them.
    s_model.scale = in.Byte() & 1 ? 1 : Value(in, 0.05f);
    s_model.invalidItems = in.Byte() % 4;
    s_model.points.clear();
    for (uint32_t key : KEYS) {
        // None, one or two points. Three floats are pushed for each, so the length of a list stays
        // a multiple of three.
        const uint32_t count = in.Byte() % 3;
        std::vector<float>& points = s_model.points[key];
        for (uint32_t i = 0; i < count * 3; ++i)
            points.push_back(Value(in, 1));
    }
}

void Send(uint32_t doll, uint32_t msg, const void* arg) {
    FrameSendMsg(doll, msg, arg, nullptr);
}

void Mouse(uint32_t doll, uint32_t msgId, FuzzReader& in) {
    FrameMouseMsg mouse = {Number(in, 4),  in.Byte() & 1u, Value(in, 2), Value(in, 2), 1,
                           in.Byte() & 1u, in.Byte() % 4u};
    if (msgId == FRAME_MSG_MOUSE_WHEEL)
        mouse.button = uint32_t(int32_t(Value(in, 4)));
    // A press the doll captures needs the program's event loop, which this harness has not.
    if (msgId == FRAME_MSG_MOUSE_DOWN && mouse.button <= 2)
        mouse.button += 3;
    IFrameSend(doll, msgId, &mouse, nullptr);
}

// Runs one step. Remainders 0 to 20 have their own cases and 21 renders. The message records are
// locals that end with their case, and many messages are sent now and then with a null argument
// instead of a record.
void Step(FuzzReader& in, uint32_t doll, uint32_t styles, std::vector<HandleRec*>* foreign) {
    const uint8_t selector = in.Byte();
    switch (selector % 22) {
    case 0: {
        const float seconds = Value(in, 0.1f);
        Send(doll, DOLL_MSG_FREEZE, in.Byte() % 8 ? &seconds : nullptr);
        break;
    }
    case 1:
        // The value travels in the pointer itself; there is no record behind it.
        Send(doll, DOLL_MSG_APPEARANCE, reinterpret_cast<const void*>(uintptr_t(in.Word())));
        break;
    case 2:
        if (styles & DOLL_STYLE_BACKGROUND) { // the backdrop colour asks the style of its callers
            const GmDollColorMsg color = {in.Word(), in.Byte() & 1};
            Send(doll, DOLL_MSG_BACKDROP_COLOR, in.Byte() % 8 ? &color : nullptr);
        }
        break;
    case 3:
        Send(doll, DOLL_MSG_HIDDEN_PARTS,
             reinterpret_cast<const void*>(uintptr_t(in.Byte() % 4 ? in.Word() : DOLL_HIDE_ALL)));
        break;
    case 4:
    case 5: {
        // A composite of the caller's, which it keeps and closes itself; or none.
        if (in.Byte() % 4) {
            // The doll gets the bare handle and the caller stays its owner, so the handle goes
            // into the foreign list as well as into s_open.
            HandleRec* composite = Open('F');
            foreign->push_back(composite);
            const GmDollCompositeMsg msg = {composite};
            Send(doll, selector % 22 == 4 ? DOLL_MSG_COMPOSITE : DOLL_MSG_COMPOSITE_NARROW, &msg);
        } else {
            // There are two ways to say none: a record with a null composite, or no record at all.
            const GmDollCompositeMsg none = {nullptr};
            Send(doll, DOLL_MSG_COMPOSITE, in.Byte() & 1 ? &none : nullptr);
        }
        break;
    }
    case 6: {
        const GmDollSlotMsg slot = {Number(in, 8), int32_t(Number(in, 11)) - 1, Number(in, 16)};
        Send(doll, DOLL_MSG_SLOT, in.Byte() % 8 ? &slot : nullptr);
        break;
    }
    case 7: {
        const GmDollInputMsg input = {int32_t(in.Byte() & 1), int32_t(in.Byte() % 8 == 0),
                                      int32_t(Number(in, DOLL_VIEWS + 3)) - 1};
        Send(doll, DOLL_MSG_INPUT, in.Byte() % 8 ? &input : nullptr);
        break;
    }
    case 8: {
        // Mostly -1.12 to 1.11, so values below zero and above one are common.
        const float opacity = Value(in, 0.01f);
        Send(doll, DOLL_MSG_OPACITY, in.Byte() % 8 ? &opacity : nullptr);
        break;
    }
    case 9: {
        uint32_t emblem[DOLL_EMBLEM_WORDS];
        for (uint32_t& word : emblem)
            word = Number(in, 300);
        Send(doll, DOLL_MSG_EMBLEM, in.Byte() % 4 ? emblem : nullptr);
        break;
    }
    case 10:
        Send(doll, DOLL_MSG_TEAM_COLOR, reinterpret_cast<const void*>(uintptr_t(Number(in, 12))));
        break;
    case 11: {
        const GmDollFlagsMsg flags = {Number(in, 16), Number(in, 16)};
        Send(doll, DOLL_MSG_FLAGS, in.Byte() % 8 ? &flags : nullptr);
        break;
    }
    case 12:
    case 13: {
        const GmDollViewMsg view = {int32_t(Number(in, DOLL_VIEWS + 3)) - 1, in.Byte() & 1};
        Send(doll, DOLL_MSG_VIEW, in.Byte() % 8 ? &view : nullptr);
        break;
    }
    case 14: {
        const GmDollComponentMsg component = {Number(in, DOLL_COMPONENT_LIMIT + 8), Number(in, 4),
                                              Number(in, 16)};
        Send(doll, DOLL_MSG_COMPONENT, in.Byte() % 8 ? &component : nullptr);
        break;
    }
    case 15:
        Mouse(doll, FRAME_MSG_MOUSE_DOWN, in);
        break;
    case 16:
        Mouse(doll, FRAME_MSG_MOUSE_RELATIVE, in);
        break;
    case 17:
        Mouse(doll, FRAME_MSG_MOUSE_WHEEL, in);
        break;
    case 18:
        Mouse(doll, FRAME_MSG_HOVER, in);
        break;
    case 19:
        Answers(in);
        break;
    case 20:
        // The caller lets go of one of its composites (the doll keeps its own copy if any).
        if (!foreign->empty()) {
            const size_t at = in.Byte() % foreign->size();
            HandleRec* composite = (*foreign)[at];
            foreign->erase(foreign->begin() + long(at));
            // Checked before the erase, which would otherwise hide that the doll had closed a
            // handle it was only lent. From here on, the doll's use of this handle fails in the
            // fakes that check it.
            Held(composite, "the caller's composite was closed by the doll");
            s_open.erase(composite);
        }
        break;
    default: {
        // Seven times in eight the time is 0 to just under 4 seconds (255 / 64); otherwise it may
        // be negative or any bits.
        FrameRenderMsg render = {in.Byte() % 8 ? float(in.Byte()) / 64 : Value(in, 1),
                                 {0, 0, 1, 1}};
        IFrameSend(doll, FRAME_MSG_RENDER, &render, nullptr);
        break;
    }
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    FuzzReader in{data, size};
    FuzzFrameScene scene;
    PrefStateReset();
    PrefGetState().initialized = 1;
    s_model = Model{};
    s_open.clear();
    // Installed before the doll is created, so that whatever it opens from then on is counted.
    GmDollSetOpsForTest(&FAKE_OPS);
    // Each of the six bits switches one style on its own: byte 0x21 gives 0x21000, that is 0x20000
    // with 0x1000.
    const uint32_t styles = uint32_t(in.Byte() & 0x3F) << 12; // 0x1000 .. 0x20000
    Answers(in);
    const uint32_t doll = FrameCreate(scene.Parent(), styles, DOLL_CODE, GmDollProc, 0, nullptr);
    std::vector<HandleRec*> foreign;
    if (doll) {
        FrameSetRect(doll, {10, 10}, {200, 300});
        // Validity is asked again before each step, as a message may have ended the doll. The step
        // limit bounds the time a long input can take.
        for (int step = 0; step < 256 && !in.Done() && FrameIsValid(doll); ++step)
            Step(in, doll, styles, &foreign);
        // The doll must go before the handles are counted, since it closes what it holds through
        // the fakes.
        FrameDestroy(doll);
    }
    // What the caller still owns is taken out first, so that any handle left in s_open afterwards
    // is one the doll did not close.
    for (HandleRec* composite : foreign) {
        Held(composite, "the caller's composite was closed by the doll");
        s_open.erase(composite);
    }
    if (!s_open.empty())
        FuzzFail(TARGET, "the doll left handles open");
    // Comes after the doll is gone, because its closes have to reach the fakes that made the
    // handles.
    GmDollSetOpsForTest(nullptr);
    return 0;
}
