// The interface shell's start and stop as the program's start-up calls them: UiStartup makes
// the interface context and the graphics device, starts the frame system, fixes the
// languages, hands the engine modules their settings, registers fonts and text styles and
// loads the form file; UiShutdown undoes it in reverse and is safe after a failed start.
#pragma once

#include <cstdint>

struct LogQueue;

// clang-format off
bool UiStartup(LogQueue* startupLog, const uint8_t* loginRecord); // the 1140-byte start record
void UiShutdown();                        // safe after a failed start
void UiCreateRootFrame();                 // the frame "Root" under the screen frame
void UiSetFrameRateLimit(uint32_t rate);  // 0: the highest rate the preferences allow
// clang-format on
