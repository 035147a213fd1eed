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
// "wait-shown <codes>" (until the display list would list that path; the next line runs in the
// same frame, so a capture there lists it),
// "type <text>", "key <virtual key>", "capture <file>.png" (as
// HV_CAPTURE writes it), "wait-seconds <s>", "time-frames <n> <file>" (n frames drawn as fast
// as the screen can, "n seconds" written to the file, as HV_CAPTURE_FRAMES does), "draw-frames
// <n>" (the next n frames drawn in full as a capture draws them, nothing written),
// "wait-figures" (until the character selection shows a figure on each character's card) and
// "quit".
// For the playing screen: "keydown <vk>" and "keyup <vk>" (a key held over the lines between),
// "mouse <down|up|move> <left|right|middle> <x> <y>" (window pixels from the top left),
// "wheel <notches>" (at the pointer, + away from the user), "drag <button> <dx> <dy>" (pressed
// at the pointer, moved over a few frames, released), "drag-to <codes> : <codes>" (pressed on
// the first frame's centre, released on the second's), "wait <ms>" and "wait-event <id>" (until
// the frame system has broadcast that game event since the script started; decimal or 0x hex),
// "wait-sequence <agent> <id>" (until that agent's character view has played the sequence since
// the script started; each sequence a named agent's view starts is written to stderr as
// "HV_INPUT: agent <agent> plays 0x<id>", and each strike trigger it fires as "HV_INPUT: agent
// <agent> strike trigger <kind> at <seconds from the strike's start to when it was due>,
// sequence at <seconds into its sequence then>, fired at <seconds to when it fired>"), "wait-drawn
// <agent>" (until the agent's view has its model loaded with its materials ready), "bind <vk>
// <command>" (the key's binding in the preferences becomes the command, as the options' key page
// would set it), "note-camera <agent>" (once the agent has a view, writes the camera's eye and
// target and the view's position to stderr as "HV_INPUT: camera eye <x> <y> <z> target <x> <y>
// <z> agent <agent> at <x> <y> <z>"), "note-inventory" (once the player has an inventory,
// writes the gold it carries and each item of its basic bags as "HV_INPUT: inventory gold <n>"
// then " <bag slot>:<slot>:<item>:<definition>" per item, "x<quantity>" after it for a stack). When
// a named agent's view is removed, "HV_INPUT: agent <agent> view removed" is written and its played
// sequences are forgotten: a wait-sequence line after that waits for the next view's. Each text id
// the run decodes that has no words in the archive is written once as "HV_INPUT: text <id> has no
// words". A line not done within HV_INPUT_TIMEOUT seconds (30 by default) ends the run with exit
// code 3 and its number on stderr. Lines are never logged: a script may type a password.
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
    KEY_DOWN,
    KEY_UP,
    MOUSE,
    WHEEL,
    DRAG,
    DRAG_TO,
    WAIT_MS,
    WAIT_EVENT,
    NOTIFY,
    WAIT_SEQUENCE,
    BIND,
    WAIT_DRAWN,
    WAIT_SHOWN,
    NOTE_CAMERA,
    DRAW_FRAMES,
    WAIT_FIGURES,
    NOTE_INVENTORY,
};

// The mouse line's action and the buttons, as its numbers hold them.
enum UiInputMouse : uint32_t { UI_INPUT_MOUSE_DOWN, UI_INPUT_MOUSE_UP, UI_INPUT_MOUSE_MOVE };
enum UiInputButton : uint32_t { UI_INPUT_LEFT, UI_INPUT_RIGHT, UI_INPUT_MIDDLE };

struct UiInputLine {
    UiInputOp op;
    // The state, the child codes, the key, seconds, frames, milliseconds or the event id; a
    // mouse line's action, button, x and y; a drag's button, dx and dy (signed as int32_t);
    // the notches of a wheel line; a notify line's child codes; a wait-sequence line's agent
    // and sequence id; a bind line's virtual key and command; a note-camera line's agent.
    std::vector<uint32_t> numbers;
    std::vector<uint32_t> target; // drag-to: the child codes of the frame released on; notify:
                                  // the notification id, then the words it carries
    std::string text;             // typed text, capture or timing path
};

// clang-format off
void        UiCaptureStartup();                   // reads HV_CAPTURE and HV_CAPTURE_FRAMES
void        UiCaptureShutdown();
std::string UiCaptureDisplayList();               // the shown frames now, as the file holds them
// The script's lines; false with the number of the first line that is not a command.
bool        UiInputParse(const std::string& text, std::vector<UiInputLine>* lines, unsigned* badLine);
// A speech balloon shown with its text over an agent a wait-sequence line names, noted as it
// shows: a slow headless frame can outlast the balloon's display time before it is drawn.
void        UiInputNoteSpeech(uint32_t agent, uint32_t characters, float width, float height);
// A string a decode took from the string files: the first time an id holds only the demo
// archive's filler "...", or nothing, writes "HV_INPUT: text <id> has no words" to stderr and
// returns true. A scripted run installs it as the text decoder's observer.
bool        UiInputNoteText(uint32_t stringId, const char16_t* text);
// clang-format on
