// Event contexts: the unit that runs the game. A context owns a per-thread context with
// every module's state, its handler table, a queue of events posted to it from any thread,
// game-time timers and optionally a recording or a playback. Ticks run from an idle
// procedure of the platform layer; the first worker that steps an interactive context keeps
// it for its whole life, so all game code of that context runs on one thread.
//
// Payload integers are little-endian u32 unless noted; read them with the byte helpers.
#pragma once

#include <cstdint>

struct EventContext;
struct OsExceptionPointers;
struct OsInputRecord;
struct HandleRec;

constexpr unsigned EVENTS = 40;    // ids that can have handlers
constexpr unsigned EVENT_IDS = 42; // with the two ids that are only recorded
constexpr unsigned BUTTONS = 5;    // mouse buttons: left, middle, right, two extra

// Event ids and their payloads.
constexpr uint32_t EVENT_ACTIVATE_APP = 0;          // {active}
constexpr uint32_t EVENT_TICK = 1;                  // {elapsed ms, at most 600000}
constexpr uint32_t EVENT_UPDATE = 2;                // {elapsed ms}; extra: u64 check value
constexpr uint32_t EVENT_CHAR = 3;                  // {UTF-16 unit, flag, mods}
constexpr uint32_t EVENT_START = 4;                 // {u64 file time, ms clock, n} + n bytes
constexpr uint32_t EVENT_CAPTURE = 5;               // {0 capture begins, 1 it ends}
constexpr uint32_t EVENT_QUIT = 6;                  // none: the last event of a context
constexpr uint32_t EVENT_CHECK_MISMATCH = 7;        // {u64 recorded, u64 current}: playback
constexpr uint32_t EVENT_DEVICE_REPORT = 8;         // none
constexpr uint32_t EVENT_DEVICE_RESET = 9;          // none
constexpr uint32_t EVENT_IME_CANDIDATE_CHANGE = 15; // 32-byte header (word 7 = n) + n bytes
constexpr uint32_t EVENT_IME_CANDIDATE_CLOSE = 16;  // none
constexpr uint32_t EVENT_IME_CANDIDATE_OPEN = 17;   // 32-byte header (word 7 = n) + n bytes
constexpr uint32_t EVENT_IME_CHAR = 18;             // {UTF-16 unit, flag, mods}
constexpr uint32_t EVENT_IME_STATUS = 19;           // {x, value, flag}
constexpr uint32_t EVENT_IME_READING = 20;          // 16-byte header (word 3 = n) + n bytes
constexpr uint32_t EVENT_IME_READING_CLOSE = 21;    // none
constexpr uint32_t EVENT_IME_SELECTION = 22;        // {x, value, flag}
constexpr uint32_t EVENT_IME_COMPOSITION = 23;      // 36-byte header (word 8 = n) + n bytes
constexpr uint32_t EVENT_KEY_DOWN = 25;             // {engine key, flag, mods}
constexpr uint32_t EVENT_KEY_UP = 26;               // {engine key, flag, mods}
constexpr uint32_t EVENT_FOCUS_LOST = 27;           // none
constexpr uint32_t EVENT_MOUSE_RELATIVE = 28;       // mouse record, x and y the movement
constexpr uint32_t EVENT_MOUSE_DOWN = 29;           // mouse record
constexpr uint32_t EVENT_MOUSE_LEAVE = 30;          // none
constexpr uint32_t EVENT_MOUSE_MOVE = 31;           // mouse record
constexpr uint32_t EVENT_MOUSE_UP = 32;             // mouse record
constexpr uint32_t EVENT_MOUSE_WHEEL = 33;          // mouse record, first word the signed delta
constexpr uint32_t EVENT_WINDOW_MOVE = 34;          // {i32 x, i32 y}
constexpr uint32_t EVENT_POSTED = 35;               // {code, parameter, n} + n bytes
constexpr uint32_t EVENT_FOCUS_GAINED = 36;         // none
constexpr uint32_t EVENT_SCREEN_SIZE = 37;          // {width, height}
constexpr uint32_t EVENT_TIMER = 39;                // reserved: timers call their handlers
constexpr uint32_t EVENT_SIGNAL = 40;               // {number}: recorded, never dispatched
constexpr uint32_t EVENT_CHECK = 41;                // {u64}: recorded, never dispatched

// Dispatch mode bits.
constexpr uint32_t EVENT_MODE_REPLAYED = 1; // replayed from a recording
constexpr uint32_t EVENT_MODE_LIVE = 2;     // from a live source

// Modifier bits of key, character and mouse payloads: bit n while engine key n is down.
constexpr uint32_t EVENT_MOD_ALT = 1;
constexpr uint32_t EVENT_MOD_CTRL = 2;
constexpr uint32_t EVENT_MOD_SHIFT = 4;

constexpr unsigned EVENT_MOUSE_NO_BUTTON = 5; // the button word of moves
constexpr unsigned EVENT_MOUSE_RECORD_BYTES = 24;

// What every handler receives beside the payload. A handler stops the later handlers of
// this dispatch by writing a nonzero stop word (timer handlers have none).
struct EventDispatchRecord {
    uint32_t mode;  // EVENT_MODE_...
    uint32_t id;    // event id
    uint32_t bytes; // payload bytes
    uint32_t* stop; // null for timers
    void* extra;    // EVENT_UPDATE: the uint64_t check value; else null
};

using EventHandler = void (*)(const EventDispatchRecord* record, const void* payload);
using EventExitCallback = void (*)();

// Payload of a timer handler.
struct EventTimerPayload {
    uintptr_t parameter;
    float seconds;      // game time since the timer was added
    float milliseconds; // the same in ms
};

// The 24-byte mouse payload, unpacked.
struct EventMouseRecord {
    uint32_t button;  // 0-4, EVENT_MOUSE_NO_BUTTON for moves
    uint32_t flag;    // 1 for a double click
    float x;          // 0 left .. 1 right of the client area
    float y;          // 0 bottom .. 1 top
    uint32_t buttons; // mask of the buttons down
    uint32_t mods;
};

// clang-format off

// Contexts
EventContext* EventContextCreate(EventHandler createHandler, uint32_t startBytes,
                                 const void* startData, const char16_t* recordFilename); // recordFilename may be null
bool          EventContextCreatePlayback(EventHandler createHandler, const char16_t* recordFilename); // false (logged) when the file cannot be replayed
EventContext* EventContextGetActive();           // the calling thread's context
bool          EventContextHasActive();           // the calling thread has one (never asserts)
bool          EventContextIsPlayback();          // the current context replays a recording
void          EventContextQuit();                // the current context quits on its next tick
void          EventQuit();                       // every context quits; ignored in playback
void          EventSetMapId(uint32_t id);        // shown in crash reports
void          EventSetExitCallback(EventExitCallback fn); // once, when an interactive context ends
void          EventSetFrameRate(uint32_t rate);  // frames per second, 0 = unlimited; process-wide
void          EventSetGrDevice(HandleRec* device); // once: the device the loop presents through
inline void   GrEventBindDevice(HandleRec* device) { EventSetGrDevice(device); } // the frame system's name

// Handlers: by descending priority, equal priorities in registration order
void EventRegisterHandler(uint32_t id, EventHandler handler, int32_t priority);
void EventUnregisterHandler(uint32_t id, EventHandler handler); // the first with that procedure

// From any thread
bool EventPost(EventContext* context, uint32_t parameter, uint32_t code, const void* data,
               uint32_t bytes);                           // false once the context quit
void EventSignal(EventContext* context, uint32_t number); // recorded; playback waits for it

// The names other modules call these by
inline void EventPostQuit() { EventContextQuit(); }
inline void EventContextSetMissionId(uint32_t mission) { EventSetMapId(mission); }
inline void EventSetShutdownCallback(EventExitCallback fn) { EventSetExitCallback(fn); }
inline void EventTaskComplete(EventContext* context, uint32_t sequence) { EventSignal(context, sequence); }

// Game-time timers of the current context; a handler that wants to repeat adds a new timer
void EventTimerAdd(float seconds, EventHandler handler, uintptr_t parameter);
void EventTimerRemove(EventHandler handler, uintptr_t parameter); // the first match

// Input state as delivered to the current game thread
bool EventIsButtonDown(unsigned button);
bool EventIsKeyDown(unsigned key);
bool EventIsKeyToggled(unsigned key);                             // Caps Lock (key 5) only
void EventGetScreenSize(uint32_t* width, uint32_t* height);
void EventGetInputLanguage(uint32_t* language, uint32_t* flag);
void EventSetInputLanguage(const OsInputRecord* record);          // its value and flag
// The same two values as the interface names them: {unused, indicator value, language word}.
void EventSetImeState(const uint32_t record[3]);
uint32_t EventGetImeState();                                      // the indicator value
uint32_t EventGetImeLanguage();                                   // 5 while an edit reports itself
bool EventBeginMouseCapture(unsigned button);                     // relative mode while held
void EventMouseRecordRead(const void* payload, EventMouseRecord* out);

// The platform's side
uint32_t EventStep(uint32_t now, unsigned worker);         // the idle procedure; worker 1 or 2
int      EventExceptionFilter(OsExceptionPointers* pointers); // adds "Game Context" in a tick, then reports

// clang-format on
