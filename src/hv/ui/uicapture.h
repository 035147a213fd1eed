// The first-screen capture: with HV_CAPTURE set to a path ending in ".png", the run writes
// the first pre-game frame, as drawn for the device to present, to that file and its display
// list (every shown frame in drawing order, one line each: depth, child code and screen
// rectangle) to the same path with ".txt" appended, then quits. With HV_CAPTURE_FRAMES = n as
// well, the run first draws n more pre-game frames as fast as it can and writes "n seconds"
// to the path with ".frames" appended: the screen's own frame rate. Nothing happens without
// HV_CAPTURE.
#pragma once

#include <string>

// clang-format off
void        UiCaptureStartup();                   // reads HV_CAPTURE and HV_CAPTURE_FRAMES
void        UiCaptureShutdown();
std::string UiCaptureDisplayList();               // the shown frames now, as the file holds them
// clang-format on
