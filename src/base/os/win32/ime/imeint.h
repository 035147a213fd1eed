// Inside the IME layer: its one state block, the IMM entry points and the payload writers.
#pragma once

#include "base/os/win32/ime/imeapi.h"
#include "base/rtl/array.h"
#include "platform/os/osime.h"

#include <cstdint>

// Private window messages of the layer.
constexpr uint32_t IME_MSG_READING = 0x8002;
constexpr uint32_t IME_MSG_CHAR = 0x8003;
constexpr uint32_t IME_MSG_RECORD = 0x8004;
constexpr uint32_t IME_MSG_COMPOSITION = 0x8005;
constexpr uint32_t IME_MSG_CANDIDATE_OPEN = 0x8006;
constexpr uint32_t IME_MSG_CANDIDATE_CHANGE = 0x8007;
constexpr uint32_t IME_MSG_CANDIDATE_CLOSE = 0x8008;
constexpr uint32_t IME_MSG_READING_OPEN = 0x8009;
constexpr uint32_t IME_MSG_READING_CLOSE = 0x800A;

// The top bits of a keyboard layout handle that mark an IMM (not a text services) layout.
constexpr uint32_t IMM_LAYOUT_MASK = 0xE0000000;

// Longest reading taken from an IME; its length comes from the IME's own memory.
constexpr unsigned IME_READING_CHARS_MAX = 256;

struct ImeClause {
    uint32_t start;
    uint32_t end;
    uint32_t attr; // class 0-5, 6 for any other attribute
};

// The focused edit control's text with the part being composed, [start, end).
struct ImeComposition {
    uint32_t start = 0;
    uint32_t end = 0;
    uint32_t cursor = 0;
    bool composing = false;
    bool korean = false;
    uint32_t clauseCount = 0;
    TArray<char16_t> text; // its count includes a terminator
    ImeClause clauses[IME_CLAUSES_MAX] = {};
};

struct ImeInfo {
    bool cached = false;
    uint32_t layout = 0;
    uint32_t versionId = 0;  // major << 24 | minor << 16 | language id
    uint32_t versionLow = 0; // least significant half of the file version
    uint32_t deviceId = 0;
    bool recognised = false;
};

struct ImmProcs {
    PfnImmGetContext getContext;
    PfnImmLockIMC lockIMC;
    PfnImmUnlockIMC unlockIMC;
    PfnImmReleaseContext releaseContext;
    PfnImmAssociateContext associateContext;
    PfnImmCreateContext createContext;
    PfnImmDestroyContext destroyContext;
    PfnImmLockIMCC lockIMCC;
    PfnImmUnlockIMCC unlockIMCC;
    PfnImmGetIMCCSize getIMCCSize;
    PfnImmGetConversionStatus getConversionStatus;
    PfnImmGetOpenStatus getOpenStatus;
    PfnImmGetCompositionString getCompositionString;
    PfnImmGetCandidateList getCandidateList;
    PfnImmGetIMEFileNameA getIMEFileName;
    PfnImmGetVirtualKey getVirtualKey;
    PfnImmNotifyIME notifyIME;
    PfnImmDisableTextFrameService disableTextFrameService;
    PfnCtfImmRestoreToolbarWnd restoreToolbar;
    PfnCtfImmHideToolbarWnd hideToolbar;
};

struct ImeState {
    bool initialized = false;
    bool textServices = false;     // the framework was set up
    bool textServicesMode = false; // and is in use
    uint32_t window = 0;
    bool enabled = false;

    OsImeLib imm = 0;
    ImmProcs procs = {};
    bool immWide = true;
    HImc savedContext = 0;
    bool savedKept = false;
    HImc ownContext = 0;
    uint32_t barState = 0;
    bool barHidden = false;
    OsImeLib imeLib = 0;
    PfnGetReadingString getReadingString = nullptr;
    PfnShowReadingWindow showReadingWindow = nullptr;

    bool layoutKept = false;
    uint32_t layout = 0;
    uint32_t lang = IME_LANG_NONE;
    uint32_t codePage = 0;
    bool leadBytes[256] = {};
    bool show = false;
    bool candidateStyle = true;
    ImeInfo info;
    bool candidateOpen = false;
    ImeComposition* composition = nullptr;
};

// Writes a candidate page: the fixed-size block, strings cut as the receiver expects.
class CImeCandidatePage {
public:
    CImeCandidatePage(); // allocates the block
    ~CImeCandidatePage();

    bool Add(const char16_t* text, unsigned chars); // false once the page is full
    unsigned Strings() const { return m_strings; }
    // Fills the header and hands the block over.
    void* Finish(uint32_t show, uint32_t count, uint32_t style, uint32_t selection,
                 uint32_t pageStart, uint32_t pageSize);

private:
    uint8_t* m_block;
    unsigned m_strings = 0;
    unsigned m_bytes = 0;
};

// clang-format off
ImeState& ImeGetState();
bool      ImmReady();                                         // IMM mode with the library loaded
HImc      ImeAcquireContext(uint32_t window);                 // the window's context, else the own one
void      ImeReleaseContext(uint32_t window, HImc imc);
uint32_t  ImeLangFromLanguage(uint32_t language);             // language id to ImeLang
void*     ImeNewReading(bool horizontal, const char16_t* chars, unsigned count, int32_t cursor);
void      ImePostPayload(uint32_t message, void* payload);    // into the input queue
void      ImePostRecord(const OsInputRecord& record);         // a prebuilt record, message 0x8004

// IMM mode (imelang.cpp)
bool      ImeLoadImm();
void      ImeUnloadImm();
void      ImeLoadReadingFunctions(uint32_t layout);
const ImeInfo& ImeGetInfo(uint32_t layout);
bool      ImeUpdateLanguage(uint32_t layout, OsInputRecord* record); // status record
bool      ImeGetStatus(OsInputRecord* record);
bool      ImeShouldReinject(char16_t ch);
bool      ImeIsHotKey(uint32_t realKey, bool ctrl, bool shift);

// Composition (imecomp.cpp)
ImeComposition* ImeNewComposition();
void      ImeFreeComposition(ImeComposition* composition);
void      ImeUpdateComposition(uint32_t window, uint32_t flags);
void      ImeEndComposition();
void*     ImeSnapshot(const ImeComposition& composition);
void      ImeReplaceText(ImeComposition* composition, const char16_t* chars, unsigned count); // [start, end)

// Lists (imecand.cpp)
void*     ImeBuildCandidates(uint32_t window);                // null when the list cannot be read
void*     ImeBuildReading(uint32_t window);                   // for a recognised IME; empty when unknown
// clang-format on
