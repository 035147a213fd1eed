// OS input to engine events. At the start of every tick the game thread pumps its window
// messages and turns the input layer's records into events on the context's posted queue.
// Two copies of the input state exist: the pump state, changed while converting, and the
// delivered state, changed as the events are delivered, which is what game code sees.
// Both belong to the game thread; nothing is locked.
#include <cmath>
#include <cstring>
#include <initializer_list>

#include "base/os/win32/exe/errdump/errapi.h"
#include "base/os/win32/osinput.h"
#include "base/rtl/array.h"
#include "base/rtl/bytes.h"
#include "base/rtl/exeheap.h"
#include "base/rtl/log.h"
#include "engine/event/evtint.h"

namespace {

constexpr unsigned MODIFIER_KEYS = 3;     // engine keys 0 Alt, 1 Ctrl, 2 Shift
constexpr unsigned KEY_PRINT_SCREEN = 16; // Windows sends only its up message
constexpr uint32_t CAPTURE_BEGINS = 0;
constexpr uint32_t CAPTURE_ENDS = 1;

struct PumpState {
    TBitArray keys;
    uint32_t mods = 0;
    uint32_t buttons = 0;
    uint32_t captured = 0;
    float x = 0;
    float y = 0;
    uint32_t width = 0;
    uint32_t height = 0;
    uint32_t language = 0;
    uint32_t languageFlag = 0;
};

struct AsyncState {
    TBitArray keys;
    uint32_t mods = 0;
    float x = 0;
    float y = 0;
    uint32_t buttonState = 0;
    uint32_t width = 0;
    uint32_t height = 0;
};

PumpState& Pump() {
    static PumpState s_pump;
    return s_pump;
}

AsyncState& Async() {
    static AsyncState s_asyncState;
    return s_asyncState;
}

float NormalX(int32_t x, uint32_t width) {
    return width ? float(x) / float(width) : 0.0f;
}

float NormalY(int32_t y, uint32_t height) {
    return height ? 1.0f - float(y + 1) / float(height) : 0.0f;
}

void PostWords(EventQueue* posted, uint32_t id, std::initializer_list<uint32_t> words) {
    uint8_t payload[16];
    uint32_t bytes = 0;
    for (uint32_t word : words) {
        StoreU32(payload + bytes, word);
        bytes += 4;
    }
    EventQueuePost(posted, id, bytes, payload, 0, nullptr);
}

void PostNone(EventQueue* posted, uint32_t id) {
    EventQueuePost(posted, id, 0, nullptr, 0, nullptr);
}

void PostMouse(EventQueue* posted, uint32_t id, uint32_t button, uint32_t flag, float x, float y,
               uint32_t buttons, uint32_t mods) {
    uint8_t payload[EVENT_MOUSE_RECORD_BYTES];
    StoreU32(payload, button);
    StoreU32(payload + 4, flag);
    StoreF32(payload + 8, x);
    StoreF32(payload + 12, y);
    StoreU32(payload + 16, buttons);
    StoreU32(payload + 20, mods);
    EventQueuePost(posted, id, sizeof(payload), payload, 0, nullptr);
}

// An input-method payload: a fixed header whose word countWord holds the bytes that follow.
void PostImeBlock(EventQueue* posted, uint32_t id, void* block, uint32_t headerBytes,
                  unsigned countWord) {
    if (!block)
        return;
    const uint8_t* words = static_cast<const uint8_t*>(block);
    const uint32_t extra = LoadU32(words + countWord * 4);
    EventQueuePost(posted, id, headerBytes, words, extra, words + headerBytes);
    MemFree(block);
}

// The snapshot's header gains a ninth word: its two byte counts together.
void PostComposition(EventQueue* posted, void* block) {
    if (!block)
        return;
    const uint8_t* words = static_cast<const uint8_t*>(block);
    uint8_t header[36];
    std::memcpy(header, words, 32);
    const uint64_t extra = uint64_t(LoadU32(words + 24)) + LoadU32(words + 28);
    if (extra > EVENT_ENTRY_MAX_BYTES) {
        LogMsgA(2, "Event %u refused: %llu payload bytes do not fit its 16-bit length",
                EVENT_IME_COMPOSITION, (unsigned long long)(extra + sizeof(header)));
    } else {
        StoreU32(header + 32, uint32_t(extra));
        EventQueuePost(posted, EVENT_IME_COMPOSITION, sizeof(header), header, uint32_t(extra),
                       words + 32);
    }
    MemFree(block);
}

void KeyDown(EventQueue* posted, unsigned key, uint32_t flag) {
    PumpState& pump = Pump();
    pump.keys.Set(key);
    if (key < MODIFIER_KEYS)
        pump.mods |= 1u << key;
    PostWords(posted, EVENT_KEY_DOWN, {key, flag, pump.mods});
}

void KeyUp(EventQueue* posted, unsigned key, uint32_t flag) {
    PumpState& pump = Pump();
    if (!pump.keys.Test(key)) {
        if (key != KEY_PRINT_SCREEN)
            return;
        KeyDown(posted, key, 0);
    }
    pump.keys.ClearBit(key);
    if (key < MODIFIER_KEYS)
        pump.mods &= ~(1u << key);
    PostWords(posted, EVENT_KEY_UP, {key, flag, pump.mods});
}

void EndCapture(EventQueue* posted) {
    OsInputEndRelativeMouse();
    Pump().captured = 0;
    PostWords(posted, EVENT_CAPTURE, {CAPTURE_ENDS});
}

void MouseDown(EventQueue* posted, const OsInputRecord& record) {
    PumpState& pump = Pump();
    const uint32_t button = record.value;
    if (button >= BUTTONS || (pump.buttons & (1u << button)))
        return;
    if (pump.captured) {
        pump.x = INFINITY;
    } else {
        pump.x = NormalX(record.x, pump.width);
        pump.y = NormalY(record.y, pump.height);
    }
    pump.buttons |= 1u << button;
    PostMouse(posted, EVENT_MOUSE_DOWN, button, record.flag, pump.x, pump.y, pump.buttons,
              pump.mods);
}

void MouseMove(EventQueue* posted, const OsInputRecord& record) {
    PumpState& pump = Pump();
    if (pump.captured) {
        const float dx = pump.width ? float(record.x) / float(pump.width) : 0.0f;
        const float dy = pump.height ? -float(record.y) / float(pump.height) : 0.0f;
        PostMouse(posted, EVENT_MOUSE_RELATIVE, EVENT_MOUSE_NO_BUTTON, 0, dx, dy, pump.buttons,
                  pump.mods);
        return;
    }
    const float x = NormalX(record.x, pump.width);
    const float y = NormalY(record.y, pump.height);
    if (x == pump.x && y == pump.y)
        return;
    pump.x = x;
    pump.y = y;
    PostMouse(posted, EVENT_MOUSE_MOVE, EVENT_MOUSE_NO_BUTTON, 0, x, y, pump.buttons, pump.mods);
}

void MouseUp(EventQueue* posted, const OsInputRecord& record) {
    PumpState& pump = Pump();
    const uint32_t button = record.value;
    if (button >= BUTTONS || !(pump.buttons & (1u << button)))
        return;
    if (pump.captured & (1u << button)) {
        pump.captured &= ~(1u << button);
        if (!pump.captured)
            OsInputEndRelativeMouse();
        PostWords(posted, EVENT_CAPTURE, {CAPTURE_ENDS});
    } else {
        pump.x = NormalX(record.x, pump.width);
        pump.y = NormalY(record.y, pump.height);
    }
    pump.buttons &= ~(1u << button);
    PostMouse(posted, EVENT_MOUSE_UP, button, 0, pump.x, pump.y, pump.buttons, pump.mods);
}

void CaptureLost(EventQueue* posted) {
    PumpState& pump = Pump();
    if (pump.captured)
        EndCapture(posted);
    for (uint32_t button = 0; button < BUTTONS; ++button) {
        if (pump.buttons & (1u << button))
            PostMouse(posted, EVENT_MOUSE_UP, button, 0, pump.x, pump.y, 0, pump.mods);
    }
    pump.buttons = 0;
}

void MouseWheel(EventQueue* posted, const OsInputRecord& record) {
    PumpState& pump = Pump();
    if (pump.captured)
        return;
    pump.x = NormalX(record.x, pump.width);
    pump.y = NormalY(record.y, pump.height);
    PostMouse(posted, EVENT_MOUSE_WHEEL, record.value, 0, pump.x, pump.y, pump.buttons, pump.mods);
}

// Keys released while the window was inactive never send their up messages.
void Deactivated(EventQueue* posted) {
    PumpState& pump = Pump();
    for (unsigned key = 0; key < KEYS; ++key) {
        if (pump.keys.Test(key))
            PostWords(posted, EVENT_KEY_UP, {key, 0, 0});
    }
    pump.keys.SetCount(0);
    pump.mods = 0;
}

} // namespace

void EventConvertOsInput(EventQueue* posted, OsInputRecord* record) {
    PumpState& pump = Pump();
    switch (record->type) {
    case OS_INPUT_CHAR:
        PostWords(posted, EVENT_CHAR, {record->value, record->flag, pump.mods});
        break;
    case OS_INPUT_FRAME_PRESENTED:
        PostNone(posted, EVENT_DEVICE_REPORT);
        break;
    case OS_INPUT_DEVICE_RESET:
        PostNone(posted, EVENT_DEVICE_RESET);
        break;
    case OS_INPUT_IME_CANDIDATE_CHANGE:
        PostImeBlock(posted, EVENT_IME_CANDIDATE_CHANGE, record->payload, 32, 7);
        break;
    case OS_INPUT_IME_CANDIDATE_OPEN:
        PostImeBlock(posted, EVENT_IME_CANDIDATE_OPEN, record->payload, 32, 7);
        break;
    case OS_INPUT_IME_CANDIDATE_CLOSE:
        PostNone(posted, EVENT_IME_CANDIDATE_CLOSE);
        break;
    case OS_INPUT_IME_CHAR:
        PostWords(posted, EVENT_IME_CHAR, {record->value, record->flag, pump.mods});
        break;
    case OS_INPUT_IME_STATUS:
        pump.language = record->value;
        pump.languageFlag = record->flag;
        PostWords(posted, EVENT_IME_STATUS, {uint32_t(record->x), record->value, record->flag});
        break;
    case OS_INPUT_IME_READING:
        PostImeBlock(posted, EVENT_IME_READING, record->payload, 16, 3);
        break;
    case OS_INPUT_IME_TEXT_SERVICES_10:
        PostNone(posted, EVENT_IME_READING_CLOSE);
        break;
    case OS_INPUT_IME_TEXT_SERVICES_11:
        PostWords(posted, EVENT_IME_SELECTION, {uint32_t(record->x), record->value, record->flag});
        break;
    case OS_INPUT_IME_COMPOSITION:
        PostComposition(posted, record->payload);
        break;
    case OS_INPUT_KEY_DOWN:
        if (record->value < KEYS)
            KeyDown(posted, record->value, record->flag);
        break;
    case OS_INPUT_KEY_UP:
        if (record->value < KEYS)
            KeyUp(posted, record->value, record->flag);
        break;
    case OS_INPUT_KILL_FOCUS:
        PostNone(posted, EVENT_FOCUS_LOST);
        break;
    case OS_INPUT_MOUSE_DOWN:
        MouseDown(posted, *record);
        break;
    case OS_INPUT_MOUSE_LEAVE:
        PostNone(posted, EVENT_MOUSE_LEAVE);
        break;
    case OS_INPUT_MOUSE_MOVE:
        MouseMove(posted, *record);
        break;
    case OS_INPUT_MOUSE_UP:
        MouseUp(posted, *record);
        break;
    case OS_INPUT_CAPTURE_LOST:
        CaptureLost(posted);
        break;
    case OS_INPUT_MOUSE_WHEEL:
        MouseWheel(posted, *record);
        break;
    case OS_INPUT_WINDOW_MOVE:
        PostWords(posted, EVENT_WINDOW_MOVE, {uint32_t(record->x), uint32_t(record->y)});
        break;
    case OS_INPUT_ACTIVATE_APP:
        PostWords(posted, EVENT_ACTIVATE_APP, {record->value != 0 ? 1u : 0u});
        break;
    case OS_INPUT_ACTIVATE:
        if (!record->value)
            Deactivated(posted);
        break;
    case OS_INPUT_SET_FOCUS:
        PostNone(posted, EVENT_FOCUS_GAINED);
        break;
    case OS_INPUT_SIZE:
        pump.width = uint32_t(record->x);
        pump.height = uint32_t(record->y);
        PostWords(posted, EVENT_SCREEN_SIZE, {pump.width, pump.height});
        break;
    default:
        break;
    }
}

void EventPumpOsInput(EventQueue* posted) {
    bool quit = false;
    for (;;) {
        bool sawQuit = false;
        if (!OsInputPumpMsg(&sawQuit))
            break;
        if (sawQuit) {
            quit = true;
            break;
        }
    }
    OsInputRecord record;
    while (OsInputGetRecord(&record))
        EventConvertOsInput(posted, &record);
    if (quit)
        PostNone(posted, EVENT_QUIT);
}

void EventUpdateInputState(uint32_t id, uint32_t bytes, const void* payload) {
    AsyncState& state = Async();
    const uint8_t* p = static_cast<const uint8_t*>(payload);
    switch (id) {
    case EVENT_KEY_DOWN:
    case EVENT_KEY_UP: {
        if (bytes < 12)
            return;
        // Replayed payloads come from a file: a key outside the table changes nothing.
        const uint32_t key = LoadU32(p);
        if (key >= KEYS)
            return;
        if (id == EVENT_KEY_DOWN)
            state.keys.Set(key);
        else
            state.keys.ClearBit(key);
        state.mods = LoadU32(p + 8);
        return;
    }
    case EVENT_MOUSE_DOWN:
    case EVENT_MOUSE_MOVE:
    case EVENT_MOUSE_UP:
    case EVENT_MOUSE_WHEEL:
        if (bytes < EVENT_MOUSE_RECORD_BYTES)
            return;
        state.x = LoadF32(p + 8);
        state.y = LoadF32(p + 12);
        state.buttonState = LoadU32(p + 16);
        return;
    case EVENT_SCREEN_SIZE:
        if (bytes < 8)
            return;
        state.width = LoadU32(p);
        state.height = LoadU32(p + 4);
        return;
    default:
        return;
    }
}

bool EventBeginMouseCaptureOn(EventQueue* posted, unsigned button) {
    ASSERTMSG(button < BUTTONS, "button < BUTTONS");
    ASSERTMSG(Async().buttonState, "s_asyncState.buttonState");
    PumpState& pump = Pump();
    if (!(pump.buttons & (1u << button)))
        return true;
    if (!OsInputBeginRelativeMouse())
        return false;
    pump.captured |= 1u << button;
    PostWords(posted, EVENT_CAPTURE, {CAPTURE_BEGINS});
    return true;
}

void EventInputReset() {
    Pump() = PumpState{};
    Async() = AsyncState{};
}

bool EventIsButtonDown(unsigned button) {
    ASSERTMSG(button < BUTTONS, "button < BUTTONS");
    return (Async().buttonState & (1u << button)) != 0;
}

bool EventIsKeyDown(unsigned key) {
    ASSERTMSG(key < KEYS, "key < KEYS");
    return Async().keys.Test(key);
}

bool EventIsKeyToggled(unsigned key) {
    ASSERTMSG(key < KEYS, "key < KEYS");
    return OsInputIsCapsLockOn(key);
}

void EventGetScreenSize(uint32_t* width, uint32_t* height) {
    *width = Async().width;
    *height = Async().height;
}

void EventGetInputLanguage(uint32_t* language, uint32_t* flag) {
    *language = Pump().language;
    *flag = Pump().languageFlag;
}

void EventSetInputLanguage(const OsInputRecord* record) {
    ASSERT(record);
    Pump().language = record->value;
    Pump().languageFlag = record->flag;
}

void EventSetImeState(const uint32_t record[3]) {
    ASSERT(record);
    Pump().language = record[1];
    Pump().languageFlag = record[2];
}

uint32_t EventGetImeState() {
    return Pump().language;
}

uint32_t EventGetImeLanguage() {
    return Pump().languageFlag;
}

void EventMouseRecordRead(const void* payload, EventMouseRecord* out) {
    const uint8_t* p = static_cast<const uint8_t*>(payload);
    out->button = LoadU32(p);
    out->flag = LoadU32(p + 4);
    out->x = LoadF32(p + 8);
    out->y = LoadF32(p + 12);
    out->buttons = LoadU32(p + 16);
    out->mods = LoadU32(p + 20);
}
