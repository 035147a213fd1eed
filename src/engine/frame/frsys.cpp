// Start-up of the frame system and its event handlers. The update handler runs one render
// step in a fixed order: broadcast 60, timers, placement, broadcast 67, paint, draw,
// broadcast 68; the tick handler smooths frame time and recycles dead ids first.
#include "engine/frame/frint.h"

#include <cstring>

#include "base/os/win32/exe/errdump/errapi.h"
#include "base/os/win32/oskeys.h"
#include "base/rtl/bytes.h"
#include "engine/event/eventapi.h"
#include "engine/frame/frdraw.h"

namespace {

struct SysState {
    bool initialized = false;
    float smoothed = 0;
    float raw = 0;
    float average = 0.03f;
    float carry = 0;
    bool rendering = false;
    float accumulated = 0;
    bool clearRequest = false;
    uint32_t layout = 0;
    uint32_t captureButtons = 0;
};

SysState& State() {
    static SysState s_state;
    return s_state;
}

uint32_t Word(const void* payload, unsigned index) {
    return LoadU32(static_cast<const uint8_t*>(payload) + 4 * index);
}

void OnTick(const EventDispatchRecord* record, const void* payload) {
    ASSERTMSG(record->bytes == 4, "hdr.bytes == sizeof(*data)");
    IFrameOnTick(Word(payload, 0));
}

void OnUpdate(const EventDispatchRecord* record, const void*) {
    IFrameOnUpdate(record->extra);
}

void OnChar(const EventDispatchRecord*, const void* payload) {
    uint32_t words[3] = {Word(payload, 0), Word(payload, 1), Word(payload, 2)};
    IFrameKeyChar(words);
}

void OnCapture(const EventDispatchRecord*, const void* payload) {
    FrameCursorShow(Word(payload, 0) ? 1 : 0);
}

void OnImeForward(const EventDispatchRecord* record, const void* payload) {
    static const uint8_t s_msg[24] = {0, 0, 0, 0,  0,  0,  0, 0,  0,  0,  0,  0,
                                      0, 0, 0, 22, 23, 24, 3, 25, 27, 26, 28, 29};
    uint32_t msgId = record->id < 24 ? s_msg[record->id] : 0;
    if (record->id == EVENT_IME_READING && record->bytes >= 8 && Word(payload, 1) == 0)
        msgId = 26;
    if (msgId)
        IFrameKeyForward(msgId, payload);
}

void OnImeChar(const EventDispatchRecord*, const void* payload) {
    uint32_t words[3] = {Word(payload, 0) & 0xFFFF, Word(payload, 1), Word(payload, 2)};
    IFrameKeyForward(FRAME_MSG_CHAR, words);
}

void OnLanguage(const EventDispatchRecord* record, const void* payload) {
    if (record->bytes < 12)
        return;
    uint32_t previous = State().layout;
    uint32_t layout = Word(payload, 2);
    IFrameKeySetLanguage(layout);
    State().layout = layout;
    if (layout != previous) {
        uint32_t msg[2] = {previous, layout};
        IFrameBroadcast(FRAME_MSG_INPUT_LANGUAGE, msg, nullptr);
    }
}

FrameKeyMsg KeyRecord(const void* payload) {
    return {Word(payload, 0), Word(payload, 1), Word(payload, 2)};
}

void OnKeyDown(const EventDispatchRecord*, const void* payload) {
    IFrameKeyDown(KeyRecord(payload));
}

void OnKeyUp(const EventDispatchRecord*, const void* payload) {
    IFrameKeyUp(KeyRecord(payload));
}

FrameMouseMsg MouseRecord(const void* payload, float* x, float* y) {
    EventMouseRecord evt;
    EventMouseRecordRead(payload, &evt);
    *x = evt.x;
    *y = evt.y;
    return {evt.button, evt.flag, evt.x, evt.y, 0, evt.buttons, evt.mods};
}

void OnMouseDown(const EventDispatchRecord*, const void* payload) {
    float x, y;
    FrameMouseMsg evt = MouseRecord(payload, &x, &y);
    FrameSuspendHover(0);
    IFrameMouseDown(evt, x, y);
}

void OnMouseUp(const EventDispatchRecord*, const void* payload) {
    float x, y;
    FrameMouseMsg evt = MouseRecord(payload, &x, &y);
    FrameSuspendHover(0);
    IFrameMouseUp(evt, x, y);
}

void OnMouseMove(const EventDispatchRecord*, const void* payload) {
    float x, y;
    FrameMouseMsg evt = MouseRecord(payload, &x, &y);
    FrameSuspendHover(0);
    IFrameMouseMove(x, y, evt.buttonState, evt.mods);
}

void OnMouseRelative(const EventDispatchRecord*, const void* payload) {
    float x, y;
    FrameMouseMsg evt = MouseRecord(payload, &x, &y);
    FrameSuspendHover(0);
    IFrameMouseRelative(x, y, evt.buttonState, evt.mods);
}

void OnMouseLeave(const EventDispatchRecord*, const void*) {
    FrameSuspendHover(0);
    IFrameMouseLeave();
}

void OnMouseWheel(const EventDispatchRecord*, const void* payload) {
    float x, y;
    FrameMouseMsg evt = MouseRecord(payload, &x, &y);
    FrameSuspendHover(0);
    IFrameMouseWheel(int32_t(evt.button), x, y, evt.buttonState, evt.mods);
}

void OnPosted(const EventDispatchRecord* record, const void* payload) {
    if (record->bytes < 12)
        return;
    const uint8_t* bytes = static_cast<const uint8_t*>(payload);
    FramePostedMsg msg = {Word(payload, 0), Word(payload, 1), Word(payload, 2), bytes + 12};
    IFrameBroadcast(FRAME_MSG_POSTED, &msg, nullptr);
}

void OnScreenSize(const EventDispatchRecord* record, const void* payload) {
    ASSERTMSG(record->bytes == 8, "hdr.bytes == sizeof(*data)");
    IFrameOnScreenSize(Word(payload, 0), Word(payload, 1));
}

struct HandlerEntry {
    uint32_t id;
    EventHandler handler;
};

const HandlerEntry HANDLERS[] = {
    {EVENT_TICK, OnTick},
    {EVENT_UPDATE, OnUpdate},
    {EVENT_CHAR, OnChar},
    {EVENT_CAPTURE, OnCapture},
    {EVENT_IME_CANDIDATE_CLOSE, OnImeForward},
    {EVENT_IME_CANDIDATE_CHANGE, OnImeForward},
    {EVENT_IME_CANDIDATE_OPEN, OnImeForward},
    {EVENT_IME_CHAR, OnImeChar},
    {EVENT_IME_STATUS, OnLanguage},
    {EVENT_IME_READING, OnImeForward},
    {EVENT_IME_READING_CLOSE, OnImeForward},
    {EVENT_IME_SELECTION, OnImeForward},
    {EVENT_IME_COMPOSITION, OnImeForward},
    {EVENT_KEY_DOWN, OnKeyDown},
    {EVENT_KEY_UP, OnKeyUp},
    {EVENT_MOUSE_DOWN, OnMouseDown},
    {EVENT_MOUSE_LEAVE, OnMouseLeave},
    {EVENT_MOUSE_MOVE, OnMouseMove},
    {EVENT_MOUSE_RELATIVE, OnMouseRelative},
    {EVENT_MOUSE_UP, OnMouseUp},
    {EVENT_MOUSE_WHEEL, OnMouseWheel},
    {EVENT_POSTED, OnPosted},
    {EVENT_SCREEN_SIZE, OnScreenSize},
};

} // namespace

void IFrameSystemStart(uint32_t pixelWidth, uint32_t pixelHeight) {
    SysState& state = State();
    state.smoothed = state.raw = state.carry = state.accumulated = 0;
    state.average = 0.03f;
    state.clearRequest = false;
    if (pixelWidth && pixelHeight) {
        FrameSetScreenSize(pixelWidth, pixelHeight);
        state.rendering = true;
    } else {
        FrameSetScreenSize(1024, 768);
        state.rendering = false;
    }
    // The root has no class: messages sent to it are dropped.
    FrameCreateRecord(nullptr, 0, 0, nullptr, 0, nullptr);
    state.initialized = true;
}

void IFrameSystemStop() {
    SysState& state = State();
    if (!state.initialized)
        return;
    if (Frame* root = FrameGetRoot())
        FrameDestroyRecord(root);
    FramePurgeArtCache();
    IFrameFontsRelease();
    state.initialized = false;
}

void FrameInit(HandleRec* device) {
    ASSERTMSG(!State().initialized, "!s_initialized");
    ASSERTMSG(device, "device");
    if (EventContextIsPlayback())
        FrameCursorShow(0);
    EventSetGrDevice(device);
    FrameDrawSetDevice(device);
    for (const HandlerEntry& entry : HANDLERS)
        EventRegisterHandler(entry.id, entry.handler, 0);
    uint32_t width = 0;
    uint32_t height = 0;
    EventGetScreenSize(&width, &height);
    IFrameSystemStart(width, height);
}

void FrameShutdown() {
    IFrameSystemStop();
    FrameDrawSetDevice(nullptr);
}

void IFrameOnTick(uint32_t elapsedMs) {
    SysState& state = State();
    state.raw = float(elapsedMs) / 1000.0f;
    if (state.raw < 0.25f) {
        state.average += (state.raw - state.average) * 0.125f;
        state.smoothed = state.average + state.carry * 0.125f;
        state.carry += state.raw - state.smoothed;
    } else {
        state.smoothed = state.raw + state.carry;
        state.carry = 0;
    }
    if (state.smoothed <= 0)
        return;
    IFrameRecycleIds();
    FrameTickMsg msg = {state.smoothed, state.raw};
    IFrameBroadcast(FRAME_MSG_TICK, &msg, nullptr);
}

void IFrameOnUpdate(void* extra) {
    SysState& state = State();
    if (state.smoothed <= 0)
        return;
    ASSERTMSG(extra, "param");
    FrameUpdateMsg update = {state.smoothed, state.raw, extra};
    IFrameBroadcast(FRAME_MSG_UPDATE, &update, nullptr);
    IFrameTimersAdvance(state.raw);
    if (!state.rendering) {
        state.accumulated += state.smoothed;
        return;
    }
    float renderElapsed = state.smoothed;
    if (state.accumulated != 0) {
        renderElapsed = state.accumulated;
        state.accumulated = 0;
    }
    ASSERTMSG(renderElapsed >= 0, "renderElapsed >= 0");
    if (renderElapsed >= 1)
        renderElapsed = 1;
    const FrameDrawOps* ops = FrameDrawGetOps();
    IFramePlacementPass();
    IFrameNcStep();
    ops->deviceUpdate();
    IFrameBroadcast(FRAME_MSG_RENDER_ALL, &renderElapsed, nullptr);
    IFrameContentStep(renderElapsed);
    IFrameMouseReevaluate();
    IFrameCursorStep();
    if (state.clearRequest) {
        ops->deviceClear();
        state.clearRequest = false;
    }
    IFrameRenderDraw(renderElapsed);
    IFrameCursorDraw();
    IFrameBroadcast(FRAME_MSG_AFTER_RENDER, nullptr, nullptr);
    ops->endFrame();
}

void IFrameOnScreenSize(uint32_t width, uint32_t height) {
    SysState& state = State();
    bool valid = width && height;
    if (state.rendering && !valid)
        state.accumulated = 0;
    state.rendering = valid;
    if (!valid)
        return;
    FrameSetScreenSize(width, height);
    IFrameCursorRecreate();
    IFrameReplaceAll();
    state.clearRequest = true;
}

float IFrameSmoothed() {
    return State().smoothed;
}

bool IFrameRenderingEnabled() {
    return State().rendering;
}

uint32_t FrameIsMouseButtonDown(uint32_t button) {
    ASSERTMSG(button < BUTTONS, "button < BUTTONS");
    return EventIsButtonDown(button) ? 1 : 0;
}

uint32_t FrameIsKeyDown(uint32_t key) {
    ASSERTMSG(key < KEYS, "key < KEYS");
    return EventIsKeyDown(key) ? 1 : 0;
}

uint32_t FrameIsOsKeyDown(uint32_t key) {
    return FrameIsKeyDown(key);
}

uint32_t FrameIsKeyToggled(uint32_t key) {
    ASSERTMSG(key < KEYS, "key < KEYS");
    return EventIsKeyToggled(key) ? 1 : 0;
}

void FrameBeginMouseCapture(uint32_t button) {
    if (EventBeginMouseCapture(button) && button < BUTTONS)
        State().captureButtons |= 1u << button;
}

void FrameCaptureButton(uint32_t button) {
    FrameBeginMouseCapture(button);
}

void FrameCaptureMouseButton(uint32_t button) {
    FrameBeginMouseCapture(button);
}

uint32_t FrameIsMouseButtonCaptured(uint32_t button) {
    ASSERTMSG(button < BUTTONS, "button < BUTTONS");
    SysState& state = State();
    // The capture lasts while the button stays down.
    if (!EventIsButtonDown(button))
        state.captureButtons &= ~(1u << button);
    return (state.captureButtons >> button) & 1;
}

void IFrameResetForTests() {
    IFrameSystemStop();
    IFrameResetAll();
    IFrameMsgReset();
    IFrameRelationReset();
    IFrameResetGeometry();
    IFrameTipReset();
    IFrameKeyReset();
    IFrameMouseReset();
    IFrameNcReset();
    IFrameCursorReset();
    IFrameContentReset();
    IFrameRenderReset();
    IFrameTextReset();
    IFrameFormReset();
    State() = SysState();
}
