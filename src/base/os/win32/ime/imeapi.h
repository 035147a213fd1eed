// Input methods for East Asian text entry. The client draws the text being composed and
// the candidate and reading lists itself; this layer follows the input language, reads the
// composition, its clauses and cursor, the candidate list and the reading string from the
// input method, and hands them to the input layer as input records whose payload is a heap
// block (freed with MemFree by whoever receives the record).
//
// Two modes: the Text Services Framework (UI-less) while the keyboard layout is not an IMM
// input method and the framework could be set up, else IMM through "imm32.dll", loaded at
// run time. Without either, or before ImeInitialize, nothing is filtered or converted.
//
// Everything here runs on the game thread, which owns the device window; nothing is locked.
#pragma once

#include <cstdint>

struct OsInputMsg;
struct OsInputRecord;
struct OsWindowMsg;

// The IME language of a record's flag.
enum ImeLang : uint32_t {
    IME_LANG_NONE = 0,
    IME_LANG_KOR = 1,
    IME_LANG_CHT = 2,
    IME_LANG_CHS = 3,
    IME_LANG_JPN = 4,
};

// Commands of the text controls, as the device command stream numbers them.
enum ImeCommand : uint32_t {
    IME_CMD_DISABLE = 0,
    IME_CMD_ENABLE = 1,
    IME_CMD_CLOSE_CANDIDATES = 2,      // list
    IME_CMD_SELECT_CANDIDATE = 3,      // list, index
    IME_CMD_SELECT_CANDIDATE_PAGE = 4, // list, index
    IME_CMD_CANCEL_COMPOSITION = 5,
    IME_CMD_COMPLETE_COMPOSITION = 6,
};

// Payload layouts (little-endian u32 words, then the variable part).
constexpr unsigned IME_CANDIDATE_PAGE_BYTES = 5152; // header of 8 words, then up to 10 strings
constexpr unsigned IME_CANDIDATE_HEADER_BYTES = 32;
constexpr unsigned IME_PAGE_STRINGS_MAX = 10;
constexpr unsigned IME_CANDIDATE_CHARS_MAX = 255;
constexpr unsigned IME_READING_HEADER_BYTES = 16;  // then {u16 character, u16 0} per character
constexpr unsigned IME_SNAPSHOT_HEADER_BYTES = 32; // then the text, then 12-byte clauses
constexpr unsigned IME_CLAUSES_MAX = 256;

// clang-format off

// Graphics back end, game thread
void ImeInitialize();                        // before the device window exists
void ImeSetWindow(uint32_t window);          // the device window; no context is active until ImeEnable
void ImeShutdown(uint32_t window);           // when the window is destroyed
void ImeDisable(uint32_t window);
void ImeEnable(uint32_t window);
void ImeCloseCandidates(uint32_t window, uint32_t list);
void ImeSelectCandidate(uint32_t window, uint32_t list, uint32_t index);
void ImeSelectCandidatePage(uint32_t window, uint32_t list, uint32_t index); // IMM only
void ImeCancelComposition(uint32_t window);
void ImeCompleteComposition(uint32_t window);
void ImeExecute(uint32_t window, uint32_t command, uint32_t list, uint32_t index); // an ImeCommand
void ImeSetOwnUi(bool own);                  // text services: the client draws the lists itself

// Input layer
int  ImeFilterMsg(OsInputMsg* msg);                                          // nonzero: keep it from the default procedure
bool ImeTranslateMsg(const OsInputMsg* osMsg, OsInputRecord* record);        // input-method messages and 0x8002
bool ImeTranslatePrivateMsg(const OsInputMsg* osMsg, OsInputRecord* record); // messages 0x8004-0x800A
bool ImePeekMessage(OsWindowMsg* msg);                                       // a message is waiting
int  ImeGetMessage(OsWindowMsg* msg, bool* consumed);                        // 1, 0 for WM_QUIT, -1 when none
void ImeOnKillFocus();
void ImeOnSetFocus();
void ImeSetText(const char16_t* text, unsigned count);                       // the focused edit text
void ImeSetCandidateRect(int left, int top, int right, int bottom);          // text services only
void ImeSetSelection(int cursor, int start, int end);

// State, for the interface and the tests
bool     ImeIsTextServicesMode();
bool     ImeIsEnabled();
uint32_t ImeGetLanguage();                   // an ImeLang

// The names the game's other parts and the graphics back end use for the operations above.
inline void ImeInputInit() { ImeInitialize(); }
inline void ImeInputAttach(uint32_t window) { ImeSetWindow(window); }
inline void ImeInputDetach(uint32_t window) { ImeShutdown(window); }
inline void ImeInputDisable(uint32_t window) { ImeDisable(window); }
inline void ImeInputEnable(uint32_t window) { ImeEnable(window); }
inline void ImeInputCloseCandidates(uint32_t list, uint32_t window) { ImeCloseCandidates(window, list); }
inline void ImeInputSelectCandidate(uint32_t window, uint32_t list, uint32_t index) { ImeSelectCandidate(window, list, index); }
inline void ImeInputSelectCandidatePage(uint32_t window, uint32_t list, uint32_t index) { ImeSelectCandidatePage(window, list, index); }
inline void ImeInputCancelComposition(uint32_t window) { ImeCancelComposition(window); }
inline void ImeInputCompleteComposition(uint32_t window) { ImeCompleteComposition(window); }
// Full screen, the client draws the lists itself; windowed the system's own may show.
inline void ImeInputSetFullScreen(bool fullScreen) { ImeSetOwnUi(fullScreen); }
inline void OsImeSetText(const char16_t* text, unsigned count) { ImeSetText(text, count); }
inline void OsImeSetSelection(int cursor, int endA, int endB) { ImeSetSelection(cursor, endA, endB); }
inline void OsImeSetWindowRect(int left, int top, int right, int bottom) { ImeSetCandidateRect(left, top, right, bottom); }
// clang-format on
