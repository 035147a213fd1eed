// IMM mode: the library and the IME's reading exports, what is known of the current IME,
// the input language with its code page, the open status, and the two keyboard rules.
#include "base/os/win32/ime/imeint.h"

#include "base/os/win32/osinput.h"
#include "base/rtl/str.h"
#include "platform/os/osinputlayout.h"
#include "platform/os/osinputqueue.h"

namespace {

// Size of the file name buffers, terminator included. Both callers force the last element to zero,
// so the name ends inside the buffer even if it was cut.
constexpr unsigned NAME_CHARS = 260;
// A larger version block is not read at all; the version then stays 0, and an IME without
// GetReadingString is not recognised.
constexpr uint32_t VERSION_INFO_MAX = 8192;
constexpr uint32_t LANG_CHT = 0x0404;
constexpr uint32_t LANG_CHS = 0x0804;
constexpr uint32_t DEVICE_ID_MASK = 0x1FFF; // bits 16-28 of the layout handle
constexpr uint32_t CONVERSION_FULL_SHAPE_NATIVE = 0x500;

// IMEs whose device id in the layout handle says nothing, known by the start of the file name.
struct DeviceName {
    const char* fileName;
    uint32_t deviceId;
};
// The first entry whose first five letters match wins, so entries sharing those letters, such as
// the two starting with "unisp", must carry the same id.
constexpr DeviceName DEVICE_NAMES[] = {
    {"winabc.ime", 16},  {"chenhu4.ime", 32},  {"pyjj4.ime", 33},
    {"unispim.ime", 34}, {"unispim5.ime", 34},
};

// Without GetReadingString only these IMEs have a reading we know how to find.
constexpr const char* KNOWN_IMES[] = {
    "TINTLGNT.IME", "CINTLGNT.IME", "MSTCIPHA.IME", "PINTLGNT.IME", "MSSCIPYA.IME", "IMSC40W.IME",
};

// Written as major << 8 | minor, the upper half of ImeInfo::versionId: 5.1 is 0x0501.
constexpr uint32_t CHT_VERSIONS[] = {0x0402, 0x0403, 0x0404, 0x0500, 0x0501, 0x0502, 0x0600};
constexpr uint32_t CHS_VERSIONS[] = {0x0401, 0x0402, 0x0503, 0x0600};

// IME hot keys whose VK_PROCESSKEY press must not reach the message loop.
struct HotKey {
    uint32_t vk;
    bool ctrl;
    bool shift;
};
constexpr HotKey HOT_KEYS[] = {
    {8, true, false},    {56, true, false},   {89, true, false},   {32, true, false},
    {46, true, false},   {93, false, false},  {113, false, false}, {114, false, false},
    {115, false, false}, {116, false, false}, {117, false, true},  {118, true, false},
    {118, false, true},  {119, false, true},  {120, true, false},  {121, true, false},
    {121, true, true},   {122, true, false},  {123, true, false},
};

// The exports differ between systems and IMEs, so code that calls through one of these pointers
// tests it for null first.
template <class F> void Resolve(OsImeLib lib, const char* name, F* out) {
    *out = reinterpret_cast<F>(OsImeGetProcAddress(lib, name));
}

template <size_t N> bool Contains(const uint32_t (&list)[N], uint32_t value) {
    for (uint32_t entry : list) {
        if (entry == value)
            return true;
    }
    return false;
}

// Reads the language's ANSI code page as decimal text ("932" becomes 932) and rebuilds the lead
// byte table for it. If the locale query fails, the old code page and its table both stay, so the
// two always match.
void RefreshCodePage(uint32_t language) {
    ImeState& state = ImeGetState();
    char text[16] = {};
    if (!OsImeGetLocaleInfoA(language, LOCALE_IDEFAULTANSICODEPAGE, text, sizeof(text)))
        return;
    text[sizeof(text) - 1] = 0;
    uint32_t codePage = StrToUnsignedA(text, nullptr, 10);
    // The table already belongs to this code page; this saves 256 system queries when two layouts
    // share one.
    if (codePage == state.codePage)
        return;
    state.codePage = codePage;
    for (unsigned byte = 0; byte < 256; ++byte)
        state.leadBytes[byte] = OsImeIsDbcsLeadByteEx(codePage, uint8_t(byte));
}

// Gives the number that ImeGetStatus puts in the upper half of the status value for Traditional
// Chinese; 0 means no indicator for this device. Ids 1 to 9 stand for themselves, 31 and 32
// continue at 10 and 11.
uint32_t TraditionalIndicator(uint32_t deviceId) {
    if (deviceId >= 1 && deviceId <= 9)
        return deviceId;
    if (deviceId == 31)
        return 10;
    if (deviceId == 32)
        return 11;
    return 0;
}

// The Simplified Chinese counterpart. Ids 6 to 13 have no indicator, and 16 shares number 4 with
// device 4. Ids 16, 33 and 34 can come from DEVICE_NAMES rather than from the layout handle.
uint32_t SimplifiedIndicator(uint32_t deviceId) {
    if (deviceId >= 1 && deviceId <= 5)
        return deviceId;
    switch (deviceId) {
    case 14:
        return 6;
    case 16:
        return 4;
    case 33:
        return 7;
    case 34:
        return 8;
    default:
        return 0;
    }
}

bool KeyDown(uint32_t vk) {
    return OsWinIsKeyDown(vk);
}

// The range from '*' to '/' also takes in '+', ',', '-' and '.'. Adding 64 gives the numeric pad
// key in the same order: '*' is 42 and VK_MULTIPLY is 106.
bool IsOperator(char16_t ch) {
    return ch >= u'*' && ch <= u'/';
}

} // namespace

// Loads the library once and fills the procedure table; later calls return at once. If loading
// fails, state.imm stays 0, so the next call tries again.
bool ImeLoadImm() {
    ImeState& state = ImeGetState();
    if (state.imm)
        return true;
    state.imm = OsImeLoadLibrary("imm32.dll");
    if (!state.imm)
        return false;
    uint32_t version = OsImeGetVersion();
    uint32_t major = version & 0xFF;
    uint32_t minor = (version >> 8) & 0xFF;
    // The version holds the major number in its low byte, the minor in the next, and the top bit
    // is set on the Windows 9x line. There 4.0 gets the ANSI functions, while 4.10 already gets
    // the wide ones.
    state.immWide = !(version & 0x80000000) || major > 4 || (major == 4 && minor != 0);

    OsImeLib lib = state.imm;
    ImmProcs& procs = state.procs;
    Resolve(lib, "ImmGetContext", &procs.getContext);
    Resolve(lib, "ImmLockIMC", &procs.lockIMC);
    Resolve(lib, "ImmUnlockIMC", &procs.unlockIMC);
    Resolve(lib, "ImmReleaseContext", &procs.releaseContext);
    Resolve(lib, "ImmAssociateContext", &procs.associateContext);
    Resolve(lib, "ImmCreateContext", &procs.createContext);
    Resolve(lib, "ImmDestroyContext", &procs.destroyContext);
    Resolve(lib, "ImmLockIMCC", &procs.lockIMCC);
    Resolve(lib, "ImmUnlockIMCC", &procs.unlockIMCC);
    Resolve(lib, "ImmGetIMCCSize", &procs.getIMCCSize);
    Resolve(lib, "ImmGetConversionStatus", &procs.getConversionStatus);
    Resolve(lib, "ImmGetOpenStatus", &procs.getOpenStatus);
    // Both variants share one slot, so readers of the result must look at immWide to know whether
    // they got UTF-16 or code page bytes.
    Resolve(lib, state.immWide ? "ImmGetCompositionStringW" : "ImmGetCompositionStringA",
            &procs.getCompositionString);
    Resolve(lib, state.immWide ? "ImmGetCandidateListW" : "ImmGetCandidateListA",
            &procs.getCandidateList);
    Resolve(lib, "ImmGetIMEFileNameA", &procs.getIMEFileName);
    Resolve(lib, "ImmGetVirtualKey", &procs.getVirtualKey);
    Resolve(lib, "ImmNotifyIME", &procs.notifyIME);
    Resolve(lib, "ImmDisableTextFrameService", &procs.disableTextFrameService);
    Resolve(lib, "CtfImmRestoreToolbarWnd", &procs.restoreToolbar);
    Resolve(lib, "CtfImmHideToolbarWnd", &procs.hideToolbar);

    // Only when the text services framework was not set up: its services and language bar would
    // otherwise work beside IMM mode.
    if (!state.textServices) {
        // A thread id of -1 applies to all threads of the process.
        if (procs.disableTextFrameService)
            procs.disableTextFrameService(uint32_t(-1));
        // Both functions are required, since a bar that is hidden must also be restorable.
        if (procs.hideToolbar && procs.restoreToolbar) {
            uint32_t barState = procs.hideToolbar();
            // With bit 0 set the bar stays hidden and its state is kept for the later restore.
            // Otherwise the hide is undone right away with the value just returned.
            if (barState & 1) {
                state.barHidden = true;
                state.barState = barState;
            } else {
                procs.restoreToolbar(barState);
                state.barHidden = false;
            }
        }
    }
    return true;
}

// Clears the whole procedure table, so the null tests elsewhere stop further calls into the
// library. Work that needs an entry point, such as restoring the bar or destroying the own
// context, has to come before this.
void ImeUnloadImm() {
    ImeState& state = ImeGetState();
    if (state.imm)
        OsImeFreeLibrary(state.imm);
    state.imm = 0;
    state.procs = ImmProcs();
}

// Binds the two optional reading exports of the layout's IME. Both pointers are cleared before the
// old library is freed, so they never point into an unloaded module, and every early return leaves
// them null.
void ImeLoadReadingFunctions(uint32_t layout) {
    ImeState& state = ImeGetState();
    state.getReadingString = nullptr;
    state.showReadingWindow = nullptr;
    // Recognition depends on getReadingString, so the cached answer is void even when the layout
    // is the same.
    state.info.cached = false;
    if (!state.procs.getIMEFileName)
        return;
    char name[NAME_CHARS] = {};
    if (!state.procs.getIMEFileName(layout, name, NAME_CHARS))
        return;
    name[NAME_CHARS - 1] = 0;
    if (state.imeLib)
        OsImeFreeLibrary(state.imeLib);
    state.imeLib = OsImeLoadLibrary(name);
    if (!state.imeLib)
        return;
    Resolve(state.imeLib, "GetReadingString", &state.getReadingString);
    Resolve(state.imeLib, "ShowReadingWindow", &state.showReadingWindow);
}

// Answers from a cache of one entry and returns a reference into the shared state, so asking about
// another layout overwrites what an earlier caller holds. The reading functions must already be
// loaded for this layout, as they decide recognition.
const ImeInfo& ImeGetInfo(uint32_t layout) {
    ImeState& state = ImeGetState();
    ImeInfo& info = state.info;
    if (info.cached && info.layout == layout)
        return info;
    info = ImeInfo();
    info.cached = true;
    info.layout = layout;
    uint32_t language = layout & 0xFFFF;
    // Other languages keep device id 0 and stay unrecognised, and that answer is cached as well.
    if (language != LANG_CHT && language != LANG_CHS)
        return info;

    info.deviceId = (layout >> 16) & DEVICE_ID_MASK;
    char name[NAME_CHARS] = {};
    // Without a name the version lookup is skipped too, leaving only the layout handle and the
    // reading export to go by.
    if (!state.procs.getIMEFileName || !state.procs.getIMEFileName(layout, name, NAME_CHARS))
        name[0] = 0;
    name[NAME_CHARS - 1] = 0;
    // Ids up to 5 are kept as they are; only a higher one may be replaced by the id belonging to
    // the file name.
    if (info.deviceId > 5) {
        for (const DeviceName& entry : DEVICE_NAMES) {
            if (!StrCmpIA(name, entry.fileName, 5)) {
                info.deviceId = entry.deviceId;
                break;
            }
        }
    }
    bool exported = state.getReadingString != nullptr;
    bool known = exported;
    for (const char* fileName : KNOWN_IMES)
        known = known || !StrCmpIA(name, fileName);

    uint32_t bytes = name[0] ? OsImeGetFileVersionInfoSizeA(name) : 0;
    if (bytes && bytes <= VERSION_INFO_MAX) {
        void* data = MEMALLOC(bytes, MEM_ZERO);
        uint32_t versionMs = 0;
        uint32_t versionLs = 0;
        if (OsImeGetFileVersionInfoA(name, bytes, data) &&
            OsImeVerQueryRoot(data, bytes, &versionMs, &versionLs)) {
            // Version 5.1 on Traditional Chinese arrives as 0x00050001 and becomes 0x05010404;
            // shifting that right by 16 gives 0x0501 for the lists.
            info.versionId = ((versionMs >> 16) << 24) | ((versionMs & 0xFFFF) << 16) | language;
            info.versionLow = versionLs;
        }
        MemFree(data);
    }
    uint32_t majorMinor = info.versionId >> 16;
    // The reading export is enough at whatever version. A known file name counts only with a
    // listed version, and a version that could not be read is 0, which is in neither list.
    if (exported)
        info.recognised = true;
    else if (known && language == LANG_CHT)
        info.recognised = Contains(CHT_VERSIONS, majorMinor);
    else if (known)
        info.recognised = Contains(CHS_VERSIONS, majorMinor);
    return info;
}

// Splits the id into its primary part (low 10 bits) and sublanguage (next 6). 0x0404 gives 4 and
// 1, 0x0804 gives 4 and 2; 0x0C04 has sublanguage 3 and so maps to none. Japanese and Korean match
// with every sublanguage.
uint32_t ImeLangFromLanguage(uint32_t language) {
    uint32_t primary = language & 0x3FF;
    uint32_t sub = (language >> 10) & 0x3F;
    if (primary == 0x04 && sub == 1)
        return IME_LANG_CHT;
    if (primary == 0x04 && sub == 2)
        return IME_LANG_CHS;
    if (primary == 0x11)
        return IME_LANG_JPN;
    if (primary == 0x12)
        return IME_LANG_KOR;
    return IME_LANG_NONE;
}

// Derives language, show flag, candidate style and code page when the layout changes, then reports
// the status in either case. The result is that of ImeGetStatus: false means the record was not
// written.
bool ImeUpdateLanguage(uint32_t layout, OsInputRecord* record) {
    ImeState& state = ImeGetState();
    // layoutKept tells "nothing stored yet" apart from a stored layout of 0.
    if (!state.layoutKept || layout != state.layout) {
        state.layoutKept = true;
        state.layout = layout;
        state.candidateStyle = true;
        state.lang = ImeLangFromLanguage(layout & 0xFFFF);
        const ImeInfo& info = ImeGetInfo(layout);
        switch (state.lang) {
        case IME_LANG_KOR:
            state.show = false;
            break;
        case IME_LANG_JPN:
            state.show = true;
            break;
        case IME_LANG_CHT:
            state.show = true;
            state.candidateStyle = info.deviceId != 6;
            break;
        case IME_LANG_CHS:
            state.show = !info.recognised;
            break;
        // Other languages leave the show flag of the previous layout in place.
        default:
            break;
        }
        RefreshCodePage(layout & 0xFFFF);
    }
    return ImeGetStatus(record);
}

// Reads the state of the layer's own context, not of the window's. Without that context or the
// open status function it returns false and leaves the record untouched.
bool ImeGetStatus(OsInputRecord* record) {
    ImeState& state = ImeGetState();
    const ImmProcs& procs = state.procs;
    if (!state.ownContext || !procs.getOpenStatus)
        return false;
    bool open = procs.getOpenStatus(state.ownContext);
    uint32_t conversion = 0;
    uint32_t sentence = 0;
    if (!procs.getConversionStatus ||
        !procs.getConversionStatus(state.ownContext, &conversion, &sentence))
        conversion = 0;
    bool nativeMatters =
        state.lang == IME_LANG_KOR || state.lang == IME_LANG_CHT || state.lang == IME_LANG_CHS;
    if (nativeMatters && !(conversion & IME_CMODE_NATIVE))
        open = false;

    uint32_t indicator = 0;
    if (state.lang == IME_LANG_CHT)
        indicator = TraditionalIndicator(ImeGetInfo(state.layout).deviceId);
    else if (state.lang == IME_LANG_CHS)
        indicator = SimplifiedIndicator(ImeGetInfo(state.layout).deviceId);
    *record = OsInputRecord();
    record->type = OS_INPUT_IME_STATUS;
    // The low half is the open flag, the upper half the indicator: Traditional device 8 gives 1 +
    // 65536 * 8 = 524289. When closed, the indicator is dropped too.
    record->value = open ? 1 + 65536 * indicator : 0;
    record->flag = state.lang;
    return true;
}

// Only an unrecognised IME on an IMM layout can give true, and only with Shift up. Devices 4 and 5
// have exceptions for the numeric pad; after those the own context must be open.
bool ImeShouldReinject(char16_t ch) {
    ImeState& state = ImeGetState();
    const ImeInfo& info = ImeGetInfo(state.layout);
    uint32_t device = info.deviceId;
    if (!(state.layout & IMM_LAYOUT_MASK) || info.recognised || device == 33 || device == 34 ||
        KeyDown(VK_SHIFT))
        return false;
    bool operatorOnPad = IsOperator(ch) && KeyDown(ch + 64);
    if (device == 4 && operatorOnPad)
        return false;
    // Decided before the open status is read, so Caps Lock gives true here even with the IME
    // closed.
    if (device == 4 && OsWinIsKeyToggled(VK_CAPITAL))
        return true;
    // Digits map to the pad by adding 48: '0' is 48 and VK_NUMPAD0 is 96. The key state tells a
    // pad digit from the same character typed on the main row.
    if (device == 5 && (operatorOnPad || (ch >= u'0' && ch <= u'9' && KeyDown(ch + 48))))
        return false;
    if ((device == 4 || device == 5) && operatorOnPad)
        return false;
    const ImmProcs& procs = state.procs;
    if (!state.ownContext || !procs.getOpenStatus || !procs.getOpenStatus(state.ownContext))
        return false;
    uint32_t conversion = 0;
    uint32_t sentence = 0;
    if (!procs.getConversionStatus ||
        !procs.getConversionStatus(state.ownContext, &conversion, &sentence))
        return false;
    // An exact comparison: a mode with one bit more or less than this value gives true.
    return conversion != CONVERSION_FULL_SHAPE_NATIVE;
}

// Both modifiers must match exactly. Key 118 counts with Ctrl alone or Shift alone but not with
// both, while 121 has an entry for Ctrl and another for Ctrl with Shift.
bool ImeIsHotKey(uint32_t realKey, bool ctrl, bool shift) {
    for (const HotKey& key : HOT_KEYS) {
        if (key.vk == realKey && key.ctrl == ctrl && key.shift == shift)
            return true;
    }
    return false;
}
