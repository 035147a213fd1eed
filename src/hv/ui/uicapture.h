// The first-screen capture: with HV_CAPTURE set to a path ending in ".png", the run writes
// the first pre-game frame, as drawn for the device to present, to that file and its display
// list (every shown frame in drawing order, one line each: depth, child code and screen
// rectangle) to the same path with ".txt" appended, then quits. With HV_CAPTURE_FRAMES = n as
// well, the run first draws n more pre-game frames as fast as it can and writes "n seconds"
// to the path with ".frames" appended: the screen's own frame rate. Nothing happens without
// HV_CAPTURE.
//
// Scripted input: with HV_INPUT=<file> the run follows the file's lines, one at a time, as
// frames are drawn: "wait-state <n>" (the interface state), "click <codes>" (the frame found
// by child codes from the root, as the display list names them, clicked at its centre once
// it is shown and enabled), "wait-hidden <codes>" (until the frame so found is gone or hidden),
// "type <text>", "key <virtual key>", "capture <file>.png" (as
// HV_CAPTURE writes it), "wait-seconds <s>", "time-frames <n> <file>" (n frames drawn as fast
// as the screen can, "n seconds" written to the file, as HV_CAPTURE_FRAMES does) and "quit".
// A line not done within HV_INPUT_TIMEOUT seconds (30 by default) ends the run with exit code
// 3 and its number on stderr. Lines are never logged: a script may type a password.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

enum class UiInputOp {
    WAIT_STATE,
    CLICK,
    TYPE,
    KEY,
    CAPTURE,
    QUIT,
    WAIT_SECONDS,
    TIME_FRAMES,
    WAIT_HIDDEN,
};

struct UiInputLine {
    UiInputOp op;
    std::vector<uint32_t> numbers; // the state, the child codes, the key, seconds or frames
    std::string text;              // typed text, capture or timing path
};

// clang-format off
void        UiCaptureStartup();                   // reads HV_CAPTURE and HV_CAPTURE_FRAMES
void        UiCaptureShutdown();
std::string UiCaptureDisplayList();               // the shown frames now, as the file holds them
// The script's lines; false with the number of the first line that is not a command.
bool        UiInputParse(const std::string& text, std::vector<UiInputLine>* lines, unsigned* badLine);
// clang-format on
