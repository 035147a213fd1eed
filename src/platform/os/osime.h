// Input methods of the window system: the keyboard layout, the system's input-method
// library and the current IME's own library (both loaded by name at run time), the code
// pages of the layouts' languages, the version resources of IME files, the IME's private
// memory and the settings an IME keeps.
//
// Linux has no input method: no input-method library is found and the layout is plain US
// English, so the program takes its "no IME" path. Tests install a scripted input method
// (OsImeScript...), which then behaves towards the program as a Windows IME does: it sends
// the focus window its composition and notification messages (synchronously, through the
// window's procedure), answers the library's queries and reacts to the notify actions.
//
// Everything here is used from the game thread only and is not locked.
#pragma once

#include <cstdint>

using HImc = uint32_t;     // input context; 0 = none
using OsImeLib = uint32_t; // a loaded library; 0 = none
using OsImeProc = void (*)();

// Composition string parts (ImmGetCompositionString index and WM_IME_COMPOSITION flags).
constexpr uint32_t GCS_COMPSTR = 0x8;
constexpr uint32_t GCS_COMPATTR = 0x10;
constexpr uint32_t GCS_COMPCLAUSE = 0x20;
constexpr uint32_t GCS_CURSORPOS = 0x80;
constexpr uint32_t GCS_RESULTSTR = 0x800;
constexpr int32_t IMM_ERROR_GENERAL = -2;

// WM_IME_NOTIFY commands.
constexpr uint32_t IMN_CLOSESTATUSWINDOW = 1;
constexpr uint32_t IMN_OPENSTATUSWINDOW = 2;
constexpr uint32_t IMN_CHANGECANDIDATE = 3;
constexpr uint32_t IMN_CLOSECANDIDATE = 4;
constexpr uint32_t IMN_OPENCANDIDATE = 5;
constexpr uint32_t IMN_SETCONVERSIONMODE = 6;
constexpr uint32_t IMN_SETOPENSTATUS = 8;
constexpr uint32_t IMN_PRIVATE = 14;

// ImmNotifyIME actions and their values.
constexpr uint32_t NI_CLOSECANDIDATE = 0x11;
constexpr uint32_t NI_SELECTCANDIDATESTR = 0x12;
constexpr uint32_t NI_COMPOSITIONSTR = 0x15;
constexpr uint32_t NI_SETCANDIDATE_PAGESTART = 0x16;
constexpr uint32_t CPS_COMPLETE = 1;
constexpr uint32_t CPS_CANCEL = 4;

constexpr uint32_t IME_CMODE_NATIVE = 1;
constexpr uint32_t WS_POPUP = 0x80000000;
constexpr uint32_t LOCALE_IDEFAULTANSICODEPAGE = 0x1004;

// What ImmLockIMC shows of an input context: the component holding the IME's private data.
struct OsImcData {
    uint32_t hPrivate;
};

// Entry points of "imm32.dll", found with OsImeGetProcAddress under their Windows names.
using PfnImmGetContext = HImc (*)(uint32_t window);
using PfnImmReleaseContext = bool (*)(uint32_t window, HImc imc);
using PfnImmAssociateContext = HImc (*)(uint32_t window, HImc imc); // the previous context
using PfnImmCreateContext = HImc (*)();
using PfnImmDestroyContext = bool (*)(HImc imc);
using PfnImmLockIMC = OsImcData* (*)(HImc imc);
using PfnImmUnlockIMC = bool (*)(HImc imc);
using PfnImmLockIMCC = uint32_t (*)(uint32_t component); // address in the IME's memory; 0 fails
using PfnImmUnlockIMCC = bool (*)(uint32_t component);
using PfnImmGetIMCCSize = uint32_t (*)(uint32_t component);
using PfnImmGetConversionStatus = bool (*)(HImc imc, uint32_t* conversion, uint32_t* sentence);
using PfnImmGetOpenStatus = bool (*)(HImc imc);
// Bytes copied (or needed with no buffer); GCS_CURSORPOS returns the position itself.
using PfnImmGetCompositionString = int32_t (*)(HImc imc, uint32_t index, void* buf, uint32_t bytes);
// A CANDIDATELIST block: its bytes (or the bytes needed with no buffer); 0 on failure.
using PfnImmGetCandidateList = uint32_t (*)(HImc imc, uint32_t index, void* buf, uint32_t bytes);
using PfnImmGetIMEFileNameA = uint32_t (*)(uint32_t layout, char* buf, uint32_t bytes);
using PfnImmGetVirtualKey = uint32_t (*)(uint32_t window);
using PfnImmNotifyIME = bool (*)(HImc imc, uint32_t action, uint32_t index, uint32_t value);
using PfnImmDisableTextFrameService = bool (*)(uint32_t threadId);
using PfnCtfImmRestoreToolbarWnd = void (*)(uint32_t state);
using PfnCtfImmHideToolbarWnd = uint32_t (*)(); // bit 0: the bar was hidden

// Optional exports of an IME's own library.
using PfnGetReadingString = uint32_t (*)(HImc imc, uint32_t bufChars, char16_t* buf,
                                         int32_t* errorIndex, int32_t* vertical,
                                         uint32_t* maxChars); // characters of the reading
using PfnShowReadingWindow = bool (*)(HImc imc, bool show);

// clang-format off

// System
uint32_t  OsImeGetVersion();         // the GetVersion word: major, minor, build; bit 31 on Windows 9x
uint32_t  OsImeGetKeyboardLayout();  // the thread's keyboard layout handle
uint32_t  OsImeGetWindowStyle(uint32_t window);
uint32_t  OsImeGetCurrentThreadId();

// Libraries by name
OsImeLib  OsImeLoadLibrary(const char* name);                   // 0 when not found
void      OsImeFreeLibrary(OsImeLib lib);
OsImeProc OsImeGetProcAddress(OsImeLib lib, const char* name);  // null when not exported

// Locales and code pages
unsigned  OsImeGetLocaleInfoA(uint32_t locale, uint32_t type, char* buf, unsigned chars); // chars with terminator; 0 fails
bool      OsImeIsDbcsLeadByteEx(uint32_t codePage, uint8_t byte);
unsigned  OsImeMultiByteToWide(uint32_t codePage, const char* src, unsigned bytes, char16_t* dst, unsigned dstChars); // units written

// Version resources of files
uint32_t  OsImeGetFileVersionInfoSizeA(const char* file); // 0 when the file has none
bool      OsImeGetFileVersionInfoA(const char* file, uint32_t bytes, void* data);
bool      OsImeVerQueryRoot(const void* data, uint32_t bytes, uint32_t* versionMs, uint32_t* versionLs);

// The IME's memory, read through a checked copy: a bad address fails instead of faulting.
bool      OsImeReadMemory(uint32_t address, void* dst, uint32_t bytes);

// A binary value under HKEY_CURRENT_USER; false when missing; bytes in: room, out: length.
bool      OsImeRegReadBinaryA(const char* keyPath, const char* valueName, uint8_t* dst, uint32_t* bytes);

// Script: the scripted input method of the tests. Actions that send messages go to the
// focus window and fail (false) when it has no active input context.
struct OsImeScriptIme {
    uint32_t layout;        // keyboard layout handle
    const char* fileName;   // the IME file ("" for a plain layout)
    uint32_t versionMs;     // file version, most significant half
    uint32_t versionLs;     // least significant half
    bool readingExports;    // exports GetReadingString and ShowReadingWindow
};
struct OsImeNotifyCall {
    HImc imc;
    uint32_t action;
    uint32_t index;
    uint32_t value;
};

void OsImeScriptReset();                                  // no library, US layout, Windows 7
void OsImeScriptSetVersion(uint32_t version);
void OsImeScriptInstallImm(bool present);                 // "imm32.dll" can be loaded
void OsImeScriptRemoveEntry(const char* name);            // an entry point or export goes missing
void OsImeScriptAddIme(const OsImeScriptIme& ime);        // installs an IME (by its layout)
void OsImeScriptSetLayout(uint32_t layout);               // the thread's layout, silently
bool OsImeScriptChangeLanguage(uint32_t layout);          // the layout, then WM_INPUTLANGCHANGE
void OsImeScriptSetWindowStyle(uint32_t window, uint32_t style);
void OsImeScriptSetCodePageChar(uint32_t codePage, uint16_t bytes, char16_t ch); // one DBCS pair (lead byte high)
void OsImeScriptSetRegBinary(const char* keyPath, const char* valueName, const uint8_t* data, uint32_t bytes);
uint32_t OsImeScriptStoreMemory(const void* data, uint32_t bytes); // a block of IME memory; its address
void OsImeScriptSetPrivate(uint32_t address, uint32_t bytes);      // the private component of every context
void OsImeScriptSetVirtualKey(uint32_t vk);               // what ImmGetVirtualKey reports
void OsImeScriptSetHideToolbarState(uint32_t state);      // what CtfImmHideToolbarWnd returns

bool OsImeScriptActivate(bool active);                    // WM_IME_SETCONTEXT
bool OsImeScriptSetOpen(bool open, uint32_t conversion);  // IMN_SETOPENSTATUS, IMN_SETCONVERSIONMODE
bool OsImeScriptStartComposition();                       // WM_IME_STARTCOMPOSITION
// The composition string with one attribute per character, clause boundaries (with the
// final one), the cursor; WM_IME_COMPOSITION with the parts given.
bool OsImeScriptCompose(const char16_t* text, const uint8_t* attrs, const uint32_t* clauses, unsigned clauseCount, uint32_t cursor);
bool OsImeScriptCommit(const char16_t* result);           // the result, then the end of the composition
bool OsImeScriptCancel();                                 // a composition message without parts, then its end
bool OsImeScriptOpenCandidates(const char16_t* const* strings, unsigned count, uint32_t selection, uint32_t pageStart, uint32_t pageSize);
void OsImeScriptSetRawCandidateList(const uint8_t* block, uint32_t bytes); // the list's bytes as given
bool OsImeScriptSelectCandidate(uint32_t index);          // IMN_CHANGECANDIDATE
bool OsImeScriptPageCandidates(uint32_t pageStart);       // IMN_CHANGECANDIDATE
bool OsImeScriptCloseCandidates();                        // IMN_CLOSECANDIDATE
// The reading that GetReadingString reports, then IMN_PRIVATE with the given lParam.
bool OsImeScriptReading(const char16_t* reading, int32_t errorIndex, bool vertical, uint32_t notifyParam);
bool OsImeScriptNotify(uint32_t command, uint32_t lParam); // a bare WM_IME_NOTIFY

// What the program did to the input method
unsigned OsImeScriptNotifyCalls(OsImeNotifyCall* out, unsigned max); // in order, all so far
void     OsImeScriptClearNotifyCalls();
HImc     OsImeScriptContextOf(uint32_t window);   // the window's active context
unsigned OsImeScriptLiveContexts();               // created and not destroyed, the default ones included
bool     OsImeScriptImmLoaded();                  // "imm32.dll" is held by the program
bool     OsImeScriptImeLibraryLoaded();           // an IME's own library is held
bool     OsImeScriptBarHidden();                  // the language bar is hidden
bool     OsImeScriptTextFrameDisabled();
bool     OsImeScriptReadingShown();               // what ShowReadingWindow last set
// clang-format on
