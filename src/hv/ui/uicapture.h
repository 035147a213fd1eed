// The first-screen capture: with HV_CAPTURE set to a path ending in ".png", the run writes
// the first pre-game frame, as drawn for the device to present, to that file and its display
// list (every shown frame in drawing order, one line each: depth, child code and screen
// rectangle) to the same path with ".txt" appended, then quits. Nothing happens without it.
#pragma once

#include <string>

// clang-format off
void        UiCaptureStartup();                   // reads HV_CAPTURE
void        UiCaptureShutdown();
std::string UiCaptureDisplayList();               // the shown frames now, as the file holds them
// clang-format on
