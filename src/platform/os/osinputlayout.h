// Keyboard layouts of the window system: PS/2 set-1 scan codes, Windows virtual-key codes
// and the characters the keys print. Two layouts exist: the fixed US English one, through
// which keys are numbered by position, and the user's current layout, which starts as a
// copy of the US one and takes rows from the real window system's keymap.
//
// Scan codes here are the low byte that a key message carries in bits 16-23 of lParam;
// whether the key sent the extended (E0) prefix travels separately, as bit 24.
#pragma once

#include <cstdint>

// Virtual-key codes are one byte.
constexpr uint32_t OS_VK_COUNT = 256;

// Virtual-key codes the platform layer names.
constexpr uint32_t VK_BACK = 0x08;
constexpr uint32_t VK_TAB = 0x09;
constexpr uint32_t VK_CLEAR = 0x0C;
constexpr uint32_t VK_RETURN = 0x0D;
constexpr uint32_t VK_SHIFT = 0x10;
constexpr uint32_t VK_CONTROL = 0x11;
constexpr uint32_t VK_MENU = 0x12;
constexpr uint32_t VK_CAPITAL = 0x14;
constexpr uint32_t VK_ESCAPE = 0x1B;
constexpr uint32_t VK_SPACE = 0x20;
constexpr uint32_t VK_PRIOR = 0x21;
constexpr uint32_t VK_NEXT = 0x22;
constexpr uint32_t VK_RIGHT = 0x27;
constexpr uint32_t VK_SNAPSHOT = 0x2C;
constexpr uint32_t VK_F4 = 0x73;
constexpr uint32_t VK_PROCESSKEY = 0xE5;

// Scan code and extended bit of a Linux input-event key code (X keycode minus 8).
struct OsScanCode {
    uint8_t scan;
    bool extended;
};

// clang-format off
uint32_t OsKeyMapScanToVkUs(uint32_t scan);  // US layout, scan code to virtual key (left and right alike); 0 for none
uint32_t OsKeyMapVkToScanUs(uint32_t vk);    // US layout, virtual key to scan code; 0 for none
uint32_t OsKeyMapScanToVk(uint32_t scan);    // current layout, scan code to virtual key; 0 for none
char16_t OsKeyMapVkToChar(uint32_t vk);      // current layout, the unshifted character of a virtual key; 0 for none
char16_t OsKeyMapVkToCharUs(uint32_t vk);    // US layout, the same
bool     OsKeySetLayoutRow(uint32_t scan, uint32_t vk, char16_t ch); // one row of the current layout; false when out of range
void     OsKeyResetLayout();                 // the current layout becomes US English again
bool     OsKeyScanFromEvdev(uint32_t code, OsScanCode* out); // false for keys without a scan code
// clang-format on
