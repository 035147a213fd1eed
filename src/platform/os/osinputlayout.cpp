#include "platform/os/osinputlayout.h"

#include <mutex>

namespace {

constexpr uint32_t SCANS = 256;

struct ScanRow {
    uint8_t scan;
    uint8_t vk;
};

// The US English keyboard (layout 00000409) by scan code; the keypad keys give their
// navigation keys, as the layout does when no Num Lock state is applied.
constexpr ScanRow US_SCANS[] = {
    {0x01, 0x1B}, {0x02, '1'},  {0x03, '2'},  {0x04, '3'},  {0x05, '4'},  {0x06, '5'},
    {0x07, '6'},  {0x08, '7'},  {0x09, '8'},  {0x0A, '9'},  {0x0B, '0'},  {0x0C, 0xBD},
    {0x0D, 0xBB}, {0x0E, 0x08}, {0x0F, 0x09}, {0x10, 'Q'},  {0x11, 'W'},  {0x12, 'E'},
    {0x13, 'R'},  {0x14, 'T'},  {0x15, 'Y'},  {0x16, 'U'},  {0x17, 'I'},  {0x18, 'O'},
    {0x19, 'P'},  {0x1A, 0xDB}, {0x1B, 0xDD}, {0x1C, 0x0D}, {0x1D, 0x11}, {0x1E, 'A'},
    {0x1F, 'S'},  {0x20, 'D'},  {0x21, 'F'},  {0x22, 'G'},  {0x23, 'H'},  {0x24, 'J'},
    {0x25, 'K'},  {0x26, 'L'},  {0x27, 0xBA}, {0x28, 0xDE}, {0x29, 0xC0}, {0x2A, 0x10},
    {0x2B, 0xDC}, {0x2C, 'Z'},  {0x2D, 'X'},  {0x2E, 'C'},  {0x2F, 'V'},  {0x30, 'B'},
    {0x31, 'N'},  {0x32, 'M'},  {0x33, 0xBC}, {0x34, 0xBE}, {0x35, 0xBF}, {0x36, 0x10},
    {0x37, 0x6A}, {0x38, 0x12}, {0x39, 0x20}, {0x3A, 0x14}, {0x3B, 0x70}, {0x3C, 0x71},
    {0x3D, 0x72}, {0x3E, 0x73}, {0x3F, 0x74}, {0x40, 0x75}, {0x41, 0x76}, {0x42, 0x77},
    {0x43, 0x78}, {0x44, 0x79}, {0x45, 0x90}, {0x46, 0x91}, {0x47, 0x24}, {0x48, 0x26},
    {0x49, 0x21}, {0x4A, 0x6D}, {0x4B, 0x25}, {0x4C, 0x0C}, {0x4D, 0x27}, {0x4E, 0x6B},
    {0x4F, 0x23}, {0x50, 0x28}, {0x51, 0x22}, {0x52, 0x2D}, {0x53, 0x2E}, {0x54, 0x2C},
    {0x56, 0xE2}, {0x57, 0x7A}, {0x58, 0x7B}, {0x5B, 0x5B}, {0x5C, 0x5C}, {0x5D, 0x5D},
    {0x70, 0x15}, {0x71, 0x19}, {0x72, 0x15}, {0x73, 0xC1}, {0x79, 0x1C}, {0x7B, 0x1D},
};

// Virtual keys that no scan row names: the Num Lock forms of the keypad and the
// left/right forms of the modifiers.
constexpr ScanRow US_EXTRA_VKS[] = {
    {0x52, 0x60}, {0x4F, 0x61}, {0x50, 0x62}, {0x51, 0x63}, {0x4B, 0x64}, {0x4C, 0x65},
    {0x4D, 0x66}, {0x47, 0x67}, {0x48, 0x68}, {0x49, 0x69}, {0x53, 0x6E}, {0x35, 0x6F},
    {0x2A, 0xA0}, {0x36, 0xA1}, {0x1D, 0xA2}, {0x1D, 0xA3}, {0x38, 0xA4}, {0x38, 0xA5},
};

// Unshifted characters of the US layout by virtual key; letters give their capitals.
struct CharRow {
    uint8_t vk;
    char16_t ch;
};

constexpr CharRow US_CHARS[] = {
    {0x08, 0x08}, {0x09, 0x09}, {0x0D, 0x0D}, {0x1B, 0x1B}, {0x20, ' '}, {0x6A, '*'},
    {0x6B, '+'},  {0x6D, '-'},  {0x6E, '.'},  {0x6F, '/'},  {0xBA, ';'}, {0xBB, '='},
    {0xBC, ','},  {0xBD, '-'},  {0xBE, '.'},  {0xBF, '/'},  {0xC0, '`'}, {0xDB, '['},
    {0xDC, '\\'}, {0xDD, ']'},  {0xDE, '\''}, {0xE2, '\\'},
};

struct Layouts {
    uint8_t usScanToVk[SCANS] = {};
    uint8_t usVkToScan[OS_VK_COUNT] = {};
    uint8_t scanToVk[SCANS] = {};
    char16_t vkToChar[OS_VK_COUNT] = {};
    char16_t usVkToChar[OS_VK_COUNT] = {};
    std::mutex mutex;

    Layouts() {
        for (const ScanRow& row : US_SCANS) {
            usScanToVk[row.scan] = row.vk;
            if (!usVkToScan[row.vk])
                usVkToScan[row.vk] = row.scan;
        }
        for (const ScanRow& row : US_EXTRA_VKS)
            usVkToScan[row.vk] = row.scan;
        Reset();
        for (uint32_t vk = 0; vk < OS_VK_COUNT; ++vk)
            usVkToChar[vk] = vkToChar[vk];
    }

    void Reset() {
        for (uint32_t scan = 0; scan < SCANS; ++scan)
            scanToVk[scan] = usScanToVk[scan];
        for (uint32_t vk = 0; vk < OS_VK_COUNT; ++vk)
            vkToChar[vk] = 0;
        for (uint32_t c = '0'; c <= '9'; ++c) {
            vkToChar[c] = char16_t(c);
            vkToChar[0x60 + c - '0'] = char16_t(c);
        }
        for (uint32_t c = 'A'; c <= 'Z'; ++c)
            vkToChar[c] = char16_t(c);
        for (const CharRow& row : US_CHARS)
            vkToChar[row.vk] = row.ch;
    }
};

Layouts& GetLayouts() {
    static Layouts s_layouts;
    return s_layouts;
}

struct EvdevRow {
    uint8_t code;
    uint8_t scan;
    bool extended;
};

// Linux key codes past the range where they equal the set-1 scan codes.
constexpr EvdevRow EVDEV_KEYS[] = {
    {85, 0x29, false},  {86, 0x56, false},  {87, 0x57, false}, {88, 0x58, false},
    {89, 0x73, false},  {92, 0x79, false},  {93, 0x70, false}, {94, 0x7B, false},
    {96, 0x1C, true},   {97, 0x1D, true},   {98, 0x35, true},  {99, 0x37, true},
    {100, 0x38, true},  {102, 0x47, true},  {103, 0x48, true}, {104, 0x49, true},
    {105, 0x4B, true},  {106, 0x4D, true},  {107, 0x4F, true}, {108, 0x50, true},
    {109, 0x51, true},  {110, 0x52, true},  {111, 0x53, true}, {119, 0x45, false},
    {122, 0x72, false}, {123, 0x71, false}, {125, 0x5B, true}, {126, 0x5C, true},
    {127, 0x5D, true},
};

constexpr uint32_t EVDEV_NUMLOCK = 69;
constexpr uint32_t EVDEV_LAST_PLAIN = 83; // keypad '.'

} // namespace

uint32_t OsKeyMapScanToVkUs(uint32_t scan) {
    return scan < SCANS ? GetLayouts().usScanToVk[scan] : 0;
}

uint32_t OsKeyMapVkToScanUs(uint32_t vk) {
    return vk < OS_VK_COUNT ? GetLayouts().usVkToScan[vk] : 0;
}

uint32_t OsKeyMapScanToVk(uint32_t scan) {
    if (scan >= SCANS)
        return 0;
    Layouts& layouts = GetLayouts();
    std::lock_guard<std::mutex> lock(layouts.mutex);
    return layouts.scanToVk[scan];
}

char16_t OsKeyMapVkToCharUs(uint32_t vk) {
    return vk < OS_VK_COUNT ? GetLayouts().usVkToChar[vk] : 0;
}

char16_t OsKeyMapVkToChar(uint32_t vk) {
    if (vk >= OS_VK_COUNT)
        return 0;
    Layouts& layouts = GetLayouts();
    std::lock_guard<std::mutex> lock(layouts.mutex);
    return layouts.vkToChar[vk];
}

bool OsKeySetLayoutRow(uint32_t scan, uint32_t vk, char16_t ch) {
    if (scan >= SCANS || vk >= OS_VK_COUNT)
        return false;
    Layouts& layouts = GetLayouts();
    std::lock_guard<std::mutex> lock(layouts.mutex);
    layouts.scanToVk[scan] = uint8_t(vk);
    if (vk)
        layouts.vkToChar[vk] = ch;
    return true;
}

void OsKeyResetLayout() {
    Layouts& layouts = GetLayouts();
    std::lock_guard<std::mutex> lock(layouts.mutex);
    layouts.Reset();
}

bool OsKeyScanFromEvdev(uint32_t code, OsScanCode* out) {
    if (!out)
        return false;
    // Windows reports Num Lock with the extended bit although its scan code has no prefix.
    if (code == EVDEV_NUMLOCK) {
        *out = {uint8_t(code), true};
        return true;
    }
    if (code >= 1 && code <= EVDEV_LAST_PLAIN) {
        *out = {uint8_t(code), false};
        return true;
    }
    for (const EvdevRow& row : EVDEV_KEYS) {
        if (row.code == code) {
            *out = {row.scan, row.extended};
            return true;
        }
    }
    return false;
}
