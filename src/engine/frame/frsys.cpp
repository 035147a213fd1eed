// Start-up of the frame system and its event handlers. The update handler runs one render
// step in a fixed order: broadcast 60, timers, placement, broadcast 67, paint, draw,
// broadcast 68; the tick handler smooths frame time and recycles dead ids first.
#include "engine/frame/frint.h"

#include <cstring>
#include <string>
#include <vector>

#include "base/os/win32/exe/errdump/errapi.h"
#include "base/os/win32/osfs.h"
#include "base/os/win32/oskeys.h"
#include "base/rtl/bytes.h"
#include "base/rtl/log.h"
#include "base/rtl/str.h"
#include "engine/event/eventapi.h"
#include "engine/frame/frdraw.h"
#include "engine/gr/grimage.h"

namespace {

// State that the steps share between calls. IFrameOnTick writes raw and smoothed, and
// IFrameOnUpdate spends them in the next render step. IFrameOnScreenSize turns rendering on and
// off and asks for a clear. The capture fields are live only between IFrameCaptureStart and
// CaptureFree. Times are in seconds.
struct SysState {
    bool initialized = false;
    float smoothed = 0;
    float raw = 0;
    // Running mean of the frame time; the starting value is about 33 frames a second.
    float average = 0.03f;
    // Real time not yet handed out: the sum of raw minus smoothed. It may be negative when
    // smoothed has run ahead.
    float carry = 0;
    bool rendering = false;
    // Smoothed time of the updates that passed while rendering was off, spent by the first step
    // that draws again.
    float accumulated = 0;
    bool clearRequest = false;
    uint32_t layout = 0;
    // One bit per button. A bit is dropped only when FrameIsMouseButtonCaptured finds the button
    // up, so don't read this field directly.
    uint32_t captureButtons = 0;
    // Null means capture is off. This and bufferBits are allocated and freed together.
    uint8_t** captureBits = nullptr; // ARGB 8888 as read from the device
    uint8_t** bufferBits = nullptr;  // RGB 888 as written
    uint32_t captureCount = 0;
};

// Playback capture: one bitmap per rendered step into the working folder's "Capture".
constexpr uint32_t CAPTURE_WIDTH = 640;
constexpr uint32_t CAPTURE_HEIGHT = 480;

SysState& TheSysState() {
    static SysState s_state;
    return s_state;
}

// Reads the 32-bit word at byte 4 * index, with no length check: Word(payload, 7) reads bytes 28
// to 31, so the payload must hold at least 32.
uint32_t Word(const void* payload, unsigned index) {
    return LoadU32(static_cast<const uint8_t*>(payload) + 4 * index);
}

// Draws the step into the ARGB bitmap, converts it to RGB and writes that to disk. Does nothing
// unless IFrameCaptureStart has allocated the bitmaps.
void CaptureFrame() {
    SysState& state = TheSysState();
    if (!state.captureBits)
        return;
    ASSERTMSG(state.bufferBits, "s_bufferBits");
    char16_t name[MAX_PATH];
    // The count moves on before the write, so a failed write leaves a gap in the numbering; the
    // first file is 00000000.bmp.
    StrPrintf(name, MAX_PATH, u"Capture\\%08u.bmp", state.captureCount++);
    const Coord2u dims = {CAPTURE_WIDTH, CAPTURE_HEIGHT};
    // Clears the whole image through its first pointer: 640 * 480 * 4 = 1,228,800 bytes in one
    // run.
    std::memset(state.captureBits[0], 0, size_t(CAPTURE_WIDTH) * CAPTURE_HEIGHT * 4);
    FrameDrawCaptureFrame(CAPTURE_WIDTH, CAPTURE_HEIGHT, state.captureBits[0]);
    GrImageBlt(state.bufferBits, nullptr, GR_FORMAT_RGB888, state.captureBits, nullptr,
               GR_FORMAT_ARGB8888, dims, 1, 0);
    // The count has already advanced, so the log takes 1 off to name the bitmap that failed.
    if (!GrImageWriteFile(name, state.bufferBits, nullptr, GR_FORMAT_RGB888, dims, 1))
        LogMsgA(2, "Frame: capture %u could not be written", state.captureCount - 1);
}

// Also runs when capture never started, with both pointers null. Setting them to null afterwards
// stops CaptureFrame and lets IFrameCaptureStart allocate again.
void CaptureFree() {
    SysState& state = TheSysState();
    if (state.captureBits)
        ASSERTMSG(state.bufferBits, "s_bufferBits");
    GrImageFree(state.captureBits);
    GrImageFree(state.bufferBits);
    state.captureBits = state.bufferBits = nullptr;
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

// The variable part after an input-method payload's header, as UTF-16 units followed by a 0;
// a byte count that the payload cannot hold drops the event (it may come from a recording).
bool ImeTail(const EventDispatchRecord* record, const void* payload, uint32_t header,
             uint32_t bytes, std::u16string* units) {
    // The header test must come first: the subtraction is unsigned and would wrap for a shorter
    // record. With 40 bytes and a header of 32, a tail of up to 8 bytes passes.
    if (record->bytes < header || bytes > record->bytes - header) {
        LogMsgA(2, "Frame: input-method event %u dropped: %u bytes past its header of %u",
                record->id, bytes, record->bytes);
        return false;
    }
    const uint8_t* tail = static_cast<const uint8_t*>(payload) + header;
    // An odd last byte is left out: 7 bytes give 3 units. The string supplies the closing 0
    // itself.
    units->resize(bytes / 2);
    for (uint32_t i = 0; i < bytes / 2; ++i)
        (*units)[i] = char16_t(LoadU16(tail + 2 * i));
    return true;
}

// Header sizes in bytes: 8 words here, 4 for a reading and 9 for a composition. The variable data
// starts right after, so these must match the word indexes the handlers read.
constexpr uint32_t IME_CANDIDATE_HEADER = 32;
constexpr uint32_t IME_READING_HEADER = 16;
constexpr uint32_t IME_COMPOSITION_HEADER = 36;
// Three words per clause.
constexpr uint32_t IME_CLAUSE_BYTES = 12;

// Serves both the open and the change event; the record's id picks the message. The text is a
// local string, so the message's pointer lasts only for the IFrameKeyForward call.
void OnImeCandidates(const EventDispatchRecord* record, const void* payload) {
    // ImeTail checks the length too, but its arguments already read word 7, the last of the
    // header, so the length has to be known here.
    if (record->bytes < IME_CANDIDATE_HEADER)
        return;
    std::u16string text;
    if (!ImeTail(record, payload, IME_CANDIDATE_HEADER, Word(payload, 7), &text))
        return;
    FrameImeCandidateMsg msg = {Word(payload, 0), Word(payload, 1), Word(payload, 2),
                                Word(payload, 3), Word(payload, 4), Word(payload, 5),
                                Word(payload, 6), Word(payload, 7), text.c_str()};
    IFrameKeyForward(record->id == EVENT_IME_CANDIDATE_OPEN ? FRAME_MSG_IME_CANDIDATE_OPEN
                                                            : FRAME_MSG_IME_CANDIDATE_CHANGE,
                     &msg);
}

void OnImeCandidatesClosed(const EventDispatchRecord*, const void*) {
    IFrameKeyForward(FRAME_MSG_IME_CANDIDATE_CLOSE, nullptr);
}

void OnImeReading(const EventDispatchRecord* record, const void* payload) {
    if (record->bytes < IME_READING_HEADER)
        return;
    // A zero second word is passed on as a close, before the tail is looked at.
    if (Word(payload, 1) == 0) {
        IFrameKeyForward(FRAME_MSG_IME_READING_CLOSE, nullptr);
        return;
    }
    const uint32_t bytes = Word(payload, 3);
    std::u16string data;
    // Each counted item needs at least 4 bytes of tail: 20 bytes allow a count of up to 5.
    // Dividing the bytes instead of multiplying the count keeps the test from overflowing.
    if (Word(payload, 1) > bytes / 4 || !ImeTail(record, payload, IME_READING_HEADER, bytes, &data))
        return;
    FrameImeReadingMsg msg = {Word(payload, 0), Word(payload, 1), Word(payload, 2), bytes,
                              data.c_str()};
    IFrameKeyForward(FRAME_MSG_IME_READING, &msg);
}

void OnImeReadingClosed(const EventDispatchRecord*, const void*) {
    IFrameKeyForward(FRAME_MSG_IME_READING_CLOSE, nullptr);
}

void OnImeSelection(const EventDispatchRecord* record, const void* payload) {
    if (record->bytes < 12)
        return;
    FrameImeSelectionMsg msg = {Word(payload, 0), Word(payload, 1), Word(payload, 2)};
    IFrameKeyForward(FRAME_MSG_IME_SELECTION, &msg);
}

// The tail holds the text first, then the clause words. Both are copied into locals whose pointers
// last only for the forward call.
void OnImeComposition(const EventDispatchRecord* record, const void* payload) {
    if (record->bytes < IME_COMPOSITION_HEADER)
        return;
    const uint32_t clauseCount = Word(payload, 5);
    // Kept in 64 bits so that the sum below can't wrap: 0xFFFFFFF0 + 0x20 would come out as 0x10
    // in 32 bits and pass the length test.
    const uint64_t textBytes = Word(payload, 6);
    const uint64_t clauseBytes = Word(payload, 7);
    std::u16string tail;
    // The sum must fit in 32 bits before it is narrowed for ImeTail, and the clause bytes must
    // cover the count: 2 clauses need 24 bytes.
    if (textBytes + clauseBytes > UINT32_MAX ||
        uint64_t(clauseCount) * IME_CLAUSE_BYTES > clauseBytes ||
        !ImeTail(record, payload, IME_COMPOSITION_HEADER, uint32_t(textBytes + clauseBytes), &tail))
        return;
    // ImeTail turned the clause bytes into units as well; only the first textBytes / 2 are text.
    std::u16string text(tail, 0, size_t(textBytes / 2));
    std::vector<uint32_t> clauses(size_t(clauseCount) * 3);
    // Clauses are read from the payload itself, not from the units. With 10 bytes of text they
    // start at byte 46, so they need not lie on a 4-byte boundary.
    const uint8_t* clauseData =
        static_cast<const uint8_t*>(payload) + IME_COMPOSITION_HEADER + textBytes;
    for (size_t i = 0; i < clauses.size(); ++i)
        clauses[i] = LoadU32(clauseData + 4 * i);
    FrameImeCompositionMsg msg = {Word(payload, 0),
                                  Word(payload, 1),
                                  Word(payload, 2),
                                  Word(payload, 3),
                                  Word(payload, 4),
                                  text.c_str(),
                                  uint32_t(textBytes / 2),
                                  clauseCount ? clauses.data() : nullptr,
                                  clauseCount};
    IFrameKeyForward(FRAME_MSG_IME_COMPOSITION, &msg);
}

void OnImeChar(const EventDispatchRecord*, const void* payload) {
    // Only the low 16 bits of the first word go on, unlike OnChar, which passes the word whole.
    uint32_t words[3] = {Word(payload, 0) & 0xFFFF, Word(payload, 1), Word(payload, 2)};
    IFrameKeyForward(FRAME_MSG_CHAR, words);
}

void OnLanguage(const EventDispatchRecord* record, const void* payload) {
    if (record->bytes < 12)
        return;
    // Read before the new layout is stored, as the broadcast needs both. Frames hear only of a
    // change; the key code gets the language on every event.
    uint32_t previous = TheSysState().layout;
    uint32_t layout = Word(payload, 2);
    // A Simplified Chinese input method asks the windowed mode for its second metric.
    if (layout == 3 && Word(payload, 0) == 0)
        FrameDrawSetImeModeMetrics();
    IFrameKeySetLanguage(Word(payload, 1), layout);
    TheSysState().layout = layout;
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

// Gives the position both in the message and through x and y, because some of the mouse calls take
// it separately.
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
    // Each mouse handler calls this before it passes its event on.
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
    // The wheel's amount travels in the button field as a signed number: 0xFFFFFF88 is -120.
    IFrameMouseWheel(int32_t(evt.button), x, y, evt.buttonState, evt.mods);
}

void OnPosted(const EventDispatchRecord* record, const void* payload) {
    if (record->bytes < 12)
        return;
    const uint8_t* bytes = static_cast<const uint8_t*>(payload);
    // The data pointer leads into the payload after the three words, without a copy. For a payload
    // of exactly 12 bytes it points just past the end.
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

// Read by FrameInit to register the handlers and by IFrameHandleEvent to call them directly, so
// one new row serves both ways in.
const HandlerEntry HANDLERS[] = {
    {EVENT_TICK, OnTick},
    {EVENT_UPDATE, OnUpdate},
    {EVENT_CHAR, OnChar},
    {EVENT_CAPTURE, OnCapture},
    {EVENT_IME_CANDIDATE_CLOSE, OnImeCandidatesClosed},
    {EVENT_IME_CANDIDATE_CHANGE, OnImeCandidates},
    {EVENT_IME_CANDIDATE_OPEN, OnImeCandidates},
    {EVENT_IME_CHAR, OnImeChar},
    {EVENT_IME_STATUS, OnLanguage},
    {EVENT_IME_READING, OnImeReading},
    {EVENT_IME_READING_CLOSE, OnImeReadingClosed},
    {EVENT_IME_SELECTION, OnImeSelection},
    {EVENT_IME_COMPOSITION, OnImeComposition},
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

// Sets the timing back to its start and creates the root frame. With a zero width or height the
// frames are laid out for 1024 by 768 and nothing is drawn until IFrameOnScreenSize brings a real
// size.
void IFrameSystemStart(uint32_t pixelWidth, uint32_t pixelHeight) {
    SysState& state = TheSysState();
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

// Runs the table's handlers for an event without going through the event system. An id with no row
// does nothing, and the stop flag is not looked at afterwards.
void IFrameHandleEvent(uint32_t id, const void* payload, uint32_t bytes) {
    uint32_t stop = 0;
    const EventDispatchRecord record = {EVENT_MODE_LIVE, id, bytes, &stop, nullptr};
    for (const HandlerEntry& entry : HANDLERS) {
        if (entry.id == id)
            entry.handler(&record, payload);
    }
}

// Capture is opted into by making the folder: without a "Capture" directory this returns and
// CaptureFrame stays idle.
void IFrameCaptureStart() {
    SysState& state = TheSysState();
    const uint32_t attributes = OsGetFileAttributes(u"Capture");
    // Win32's failure value has every bit set, the directory bit too, so the mask alone would take
    // a missing folder for a present one.
    if (attributes == OS_INVALID_FILE_ATTRIBUTES || !(attributes & OS_FILE_ATTRIBUTE_DIRECTORY))
        return;
    FrameDrawSetCaptureMode(CAPTURE_WIDTH, CAPTURE_HEIGHT);
    ASSERTMSG(!state.captureBits, "!s_captureBits");
    ASSERTMSG(!state.bufferBits, "!s_bufferBits");
    const Coord2u dims = {CAPTURE_WIDTH, CAPTURE_HEIGHT};
    state.captureBits = GrImageAlloc(GR_FORMAT_ARGB8888, dims, 1, nullptr);
    state.bufferBits = GrImageAlloc(GR_FORMAT_RGB888, dims, 1, nullptr);
    state.captureCount = 0;
}

void IFrameSystemStop() {
    SysState& state = TheSysState();
    // Comes before the initialized test, since FrameInit starts capture before IFrameSystemStart
    // sets that flag.
    CaptureFree();
    if (!state.initialized)
        return;
    // The frames are destroyed before the art cache and the fonts are released.
    if (Frame* root = FrameGetRoot())
        FrameDestroyRecord(root);
    FramePurgeArtCache();
    IFrameFontsRelease();
    state.initialized = false;
}

// The device is handed over first, since the capture set-up and the system start below come after
// it. A screen size of zero is allowed and starts the system with rendering off.
void FrameInit(HandleRec* device) {
    ASSERTMSG(!TheSysState().initialized, "!s_initialized");
    ASSERTMSG(device, "device");
    EventSetGrDevice(device);
    FrameDrawSetDevice(device);
    if (EventContextIsPlayback()) {
        FrameCursorShow(0);
        IFrameCaptureStart();
    }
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

// Evens out frame times without losing any: what smoothed leaves out stays in carry and is paid
// back an eighth at a time. From an average of 0.03 and no carry, a tick of 46 ms gives average
// and smoothed 0.032 and carry 0.014; a second one gives average 0.03375, smoothed 0.0355 and
// carry 0.0245.
void IFrameOnTick(uint32_t elapsedMs) {
    SysState& state = TheSysState();
    state.raw = float(elapsedMs) / 1000.0f;
    if (state.raw < 0.25f) {
        state.average += (state.raw - state.average) * 0.125f;
        state.smoothed = state.average + state.carry * 0.125f;
        state.carry += state.raw - state.smoothed;
    } else {
        // A tick of 250 ms or more is handed out at once with the carry, and the average is left
        // alone so that one stall doesn't slow the following frames: 0.5 with a carry of 0.014
        // gives 0.514.
        state.smoothed = state.raw + state.carry;
        state.carry = 0;
    }
    // With no time to hand out there is no tick, and IFrameOnUpdate tests the same value and skips
    // its step too.
    if (state.smoothed <= 0)
        return;
    IFrameRecycleIds();
    FrameTickMsg msg = {state.smoothed, state.raw};
    IFrameBroadcast(FRAME_MSG_TICK, &msg, nullptr);
}

// Works on the times the last tick left behind, so a tick must come first. Broadcasts and timers
// run even with rendering off; the rest only with it on.
void IFrameOnUpdate(void* extra) {
    SysState& state = TheSysState();
    if (state.smoothed <= 0)
        return;
    ASSERTMSG(extra, "param");
    FrameUpdateMsg update = {state.smoothed, state.raw, extra};
    IFrameBroadcast(FRAME_MSG_UPDATE, &update, nullptr);
    // Timers advance by real time, not by the smoothed time the frames are told.
    IFrameTimersAdvance(state.raw);
    if (!state.rendering) {
        state.accumulated += state.smoothed;
        return;
    }
    float renderElapsed = state.smoothed;
    // The first step after a pause takes the saved time in place of its own.
    if (state.accumulated != 0) {
        renderElapsed = state.accumulated;
        state.accumulated = 0;
    }
    ASSERTMSG(renderElapsed >= 0, "renderElapsed >= 0");
    // Caps the render step at one second: after ten seconds without drawing, paint and draw are
    // still told 1.
    if (renderElapsed >= 1)
        renderElapsed = 1;
    const FrameDrawOps* ops = FrameDrawGetOps();
    IFramePlacementPass();
    IFrameNcStep();
    ops->deviceUpdate();
    IFrameBroadcast(FRAME_MSG_RENDER_ALL, &renderElapsed, nullptr);
    IFrameContentStep(renderElapsed);
    // Placed after placement and content, so that it works on this step's layout and not the last
    // one's.
    IFrameMouseReevaluate();
    IFrameCursorStep();
    // Done once after a size change, and before drawing, or it would wipe what was just drawn.
    if (state.clearRequest) {
        ops->deviceClear();
        state.clearRequest = false;
    }
    IFrameRenderDraw(renderElapsed);
    IFrameCursorDraw();
    // After the cursor, so that the drawing is complete, and before endFrame closes the step.
    CaptureFrame();
    IFrameBroadcast(FRAME_MSG_AFTER_RENDER, nullptr, nullptr);
    ops->endFrame();
}

void IFrameOnScreenSize(uint32_t width, uint32_t height) {
    SysState& state = TheSysState();
    bool valid = width && height;
    // Time is saved from the moment rendering stops. A second zero size while it is already off
    // keeps what has built up.
    if (state.rendering && !valid)
        state.accumulated = 0;
    state.rendering = valid;
    // A zero size leaves the old screen size and layout in place.
    if (!valid)
        return;
    // The new size is set before the cursor is recreated and the frames are placed again.
    FrameSetScreenSize(width, height);
    IFrameCursorRecreate();
    IFrameReplaceAll();
    state.clearRequest = true;
}

float IFrameSmoothed() {
    return TheSysState().smoothed;
}

bool IFrameRenderingEnabled() {
    return TheSysState().rendering;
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
    // The request is made for any button, but only a granted one below BUTTONS is recorded; a
    // larger number would shift past the mask.
    if (EventBeginMouseCapture(button) && button < BUTTONS)
        TheSysState().captureButtons |= 1u << button;
}

void FrameCaptureButton(uint32_t button) {
    FrameBeginMouseCapture(button);
}

void FrameCaptureMouseButton(uint32_t button) {
    FrameBeginMouseCapture(button);
}

uint32_t FrameIsMouseButtonCaptured(uint32_t button) {
    ASSERTMSG(button < BUTTONS, "button < BUTTONS");
    SysState& state = TheSysState();
    // The capture lasts while the button stays down.
    if (!EventIsButtonDown(button))
        state.captureButtons &= ~(1u << button);
    // With buttons 0 and 2 held the mask is 5, and 5 >> 2 gives 1 for button 2.
    return (state.captureButtons >> button) & 1;
}

void IFrameResetForTests() {
    // The stop comes first, while the root and the bitmaps can still be reached. The state is
    // overwritten last, when the capture pointers are already null.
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
    TheSysState() = SysState();
}
