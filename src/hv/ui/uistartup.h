// The interface shell's start and stop as the program's start-up calls them. The interface
// shell is not built yet: it starts nothing (no interface context, no graphics device, no
// frames) and reports success, so that the game loop runs without an interface; the frame
// rate stays where the event layer has it.
#pragma once

#include <cstdint>

struct LogQueue;

// clang-format off
bool UiStartup(LogQueue* startupLog, const uint8_t* loginRecord); // the 1140-byte start record
void UiShutdown();                        // safe after a failed start
void UiCreateRootFrame();                 // the frame "Root" under the screen frame
void UiSetFrameRateLimit(uint32_t rate);  // 0: the highest rate the preferences allow
// clang-format on
