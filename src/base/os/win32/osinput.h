// Keyboard and mouse input from window messages. The device window's procedure queues
// every message it gets (OsInputWindowMsg); the game thread reads them back as small
// input records for the event layer (OsInputGetRecord). A message nobody has read within
// two frame ends is dropped, and a dropped close request still closes the window.
//
// Everything here runs on the game thread, which owns the device window; nothing is locked.
#pragma once

#include <cstdint>

#include "base/os/win32/oskeys.h"

// Messages of our own, queued beside the window system's.
constexpr uint32_t OS_MSG_FRAME_PRESENTED = 0x8000; // the graphics back end presented a frame
constexpr uint32_t OS_MSG_DEVICE_RESET = 0x8001;    // the graphics device was reset
constexpr uint32_t OS_MSG_IME_READING = 0x8002;
constexpr uint32_t OS_MSG_IME_CHAR = 0x8003; // a character injected by the input method
constexpr uint32_t OS_MSG_IME_PRIVATE_FIRST = 0x8004;
constexpr uint32_t OS_MSG_IME_PRIVATE_LAST = 0x800A;

// Device-change notifications that give a record.
constexpr uint32_t OS_DEVICE_ARRIVAL = 0x8000;
constexpr uint32_t OS_DEVICE_REMOVE_COMPLETE = 0x8004;

// Flag of character and key records whose key was already down.
constexpr uint32_t OS_INPUT_FLAG_REPEAT = 0x4000;

// Record types.
enum OsInputType : uint32_t {
    OS_INPUT_CHAR = 0,          // value: UTF-16 unit
    OS_INPUT_DEVICE_CHANGE = 1, // value: 1 arrival, 0 removal
    OS_INPUT_FRAME_PRESENTED = 2,
    OS_INPUT_DEVICE_RESET = 3,
    OS_INPUT_IME_CANDIDATE_CHANGE = 4,
    OS_INPUT_IME_CANDIDATE_OPEN = 5,
    OS_INPUT_IME_CANDIDATE_CLOSE = 6,
    OS_INPUT_IME_CHAR = 7, // value: UTF-16 unit
    OS_INPUT_IME_STATUS = 8,
    OS_INPUT_IME_READING = 9,
    OS_INPUT_IME_TEXT_SERVICES_10 = 10,
    OS_INPUT_IME_TEXT_SERVICES_11 = 11,
    OS_INPUT_IME_COMPOSITION = 12,
    OS_INPUT_KEY_DOWN = 13, // value: engine key code
    OS_INPUT_KEY_UP = 14,   // value: engine key code
    OS_INPUT_KILL_FOCUS = 15,
    OS_INPUT_MOUSE_DOWN = 16, // x, y client; value: button; flag 1 for a double-click
    OS_INPUT_MOUSE_LEAVE = 17,
    OS_INPUT_MOUSE_MOVE = 18, // x, y client, or the movement in relative mode
    OS_INPUT_MOUSE_UP = 19,   // x, y client; value: button
    OS_INPUT_CAPTURE_LOST = 20,
    OS_INPUT_MOUSE_WHEEL = 21,  // x, y client; value: signed wheel delta
    OS_INPUT_WINDOW_MOVE = 22,  // x, y
    OS_INPUT_ACTIVATE_APP = 23, // value: nonzero when activated
    OS_INPUT_ACTIVATE = 24,     // value: 1 when activated
    OS_INPUT_SET_FOCUS = 25,
    OS_INPUT_SIZE = 26, // x, y: width, height
    OS_INPUT_TIMER = 27,
};

// Engine mouse buttons: 0 left, 1 middle, 2 right, 3 and 4 the two extra buttons.
constexpr unsigned OS_MOUSE_BUTTONS = 5;

// A queued window message; payload is a heap block of the input-method layer or 0.
struct OsInputMsg {
    uint32_t window;
    uint32_t message;
    uint32_t wParam;
    uint32_t lParam;
    uintptr_t payload;
};

// What the event layer receives; the receiver frees the payload.
struct OsInputRecord {
    uint32_t type;
    int32_t x;
    int32_t y;
    uint32_t value;
    uint32_t flag;
    void* payload;
};

// clang-format off

// Queue
int  OsInputWindowMsg(uint32_t window, uint32_t message, uint32_t wParam, uint32_t lParam); // queues; nonzero: skip the default procedure
int  OsInputPostMsg(const OsInputMsg* msg);  // queues a ready message; returns 1
bool OsInputGetRecord(OsInputRecord* osMsg); // next message that gives a record; false when empty
bool OsInputPumpMsg(bool* quit);             // one pump step; false when nothing waited
void OsInputFrameEnd(uint32_t window);       // after every presented frame
bool OsInputTranslate(const OsInputMsg* msg, OsInputRecord* osMsg); // one message to a record

// Key states; each accepts only the engine codes named (else a fatal assertion)
bool OsInputIsKeyDownAsync(unsigned key); // codes 0, 1, 2, 21, 30
bool OsInputIsShiftDown(unsigned key);    // code 2
bool OsInputIsCapsLockOn(unsigned key);   // code 5

// Relative mouse mode: the pointer is hidden and moves arrive as distances
bool OsInputBeginRelativeMouse();         // true when on
void OsInputEndRelativeMouse();           // puts the pointer back where it was

char16_t OsInputKeyToChar(unsigned key);  // what the key prints in the current layout; 0 when none
void OsInputSendPageDown();               // a Page Down press for the focus window
void OsInputSendPageUp();                 // a Page Up press for the focus window

// Forwarded to the input-method layer
void OsInputSetImeText(const char16_t* text, unsigned count);
void OsInputSetImeCandidateRect(int left, int top, int right, int bottom);
void OsInputSetImeSelection(int cursor, int start, int end);

// The names the graphics back end and the interface call the operations above by.
inline int  OsInputQueueMessage(uint32_t window, uint32_t message, uint32_t wParam, uint32_t lParam) { return OsInputWindowMsg(window, message, wParam, lParam); }
inline void OsInputFrameDone(uint32_t window) { OsInputFrameEnd(window); }
inline bool OsIsShiftDown() { return OsInputIsShiftDown(2); } // the engine's Shift code
inline void OsKeyPressPageDown() { OsInputSendPageDown(); }
inline void OsKeyPressPageUp() { OsInputSendPageUp(); }

// x87 precision control (mask 0x300), restored around calls into the window system
uint32_t OsFpuGetPrecision();
uint32_t OsFpuSetPrecision(uint32_t bits); // returns the previous bits
// clang-format on
