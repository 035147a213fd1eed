// Screenshots: the screenshot key prepares the next rendered frame (interface and cursor
// hidden, impostors off, map and shadow quality raised) and the after-render message takes
// it, stores it as the next free "hv%03u.jpg" in the user-data folder's "Screens" and puts
// everything back. The outcome is posted to chat channel 10.
#pragma once

#include <cstdint>

constexpr uint32_t UI_SCREENSHOT_CHAT_CHANNEL = 10;
constexpr uint32_t UI_TEXT_SCREENSHOT_SAVED = 1862; // parameter 7: the full path
constexpr uint32_t UI_TEXT_SCREENSHOT_FAILED = 1863;

// clang-format off
void UiScreenshotBegin(bool keepInterface);             // nothing while a shot is prepared
void UiScreenshotEnd();                                 // takes and stores the prepared shot
bool UiScreenshotIsPrepared();
bool UiScreenshotMakePath(unsigned chars, char16_t* path); // the next free file name
bool UiScreenshotWrite(unsigned chars, char16_t* path);    // may turn the extension into ".bmp"
// clang-format on
