// Small dialogs of the game interface built on the game message dialog: the network wait,
// shown only when a server keeps the player waiting more than three seconds, and the
// countdown question that answers by itself when its time runs out.
#pragma once

#include <cstdint>

#include "engine/frame/frameapi.h"

constexpr uint32_t UI_TEXT_CANCEL = 24;
constexpr uint32_t UI_TEXT_NET_WAIT = 342;
constexpr uint32_t UI_TEXT_COUNTDOWN = 1416;       // {the question, the seconds left}
constexpr uint32_t DLG_NET_WAIT_NOTIFY_CANCEL = 7; // its one button

// clang-format off
// Network wait: no create parameter; notification 7 is its one button; it stays open until
// its owner destroys it.
uint32_t DlgNetCancelProc(const FrameMsgHdr* hdr, const void* arg, void* out);
// Countdown: create parameter = the question's coded text; notification 11 is button 6,
// 9 is button 4 or the time running out.
uint32_t DlgTimeoutProc(const FrameMsgHdr* hdr, const void* arg, void* out);
void     DlgTimeoutStart(uint32_t dialogId, uint32_t seconds); // the first number shows at once
// clang-format on

// Options dialog: a page control of general, graphics, sound, key-binding and window-layout
// pages, opened on the page shown last. Every setting is applied when its control changes;
// there is no OK or Cancel. The dialog keeps its own rectangle in a window preference.
constexpr uint32_t DLG_OPTIONS_STYLE_REDUCED = 0x1000;       // no key-binding or layout page
constexpr uint32_t DLG_OPTIONS_STYLE_LAYOUT = 0x2000;        // opens on the layout page
constexpr uint32_t DLG_OPTIONS_VERSION = 0;                  // child: build number and product
constexpr uint32_t DLG_OPTIONS_PAGES = 1;                    // child: the page control
constexpr uint32_t DLG_OPTIONS_MSG_PAGE_SHOWN = 0x10000175;  // broadcast {1: layout page}
constexpr uint32_t DLG_OPTIONS_MSG_CHAT_FILTER = 0x1000013D; // broadcast {level}
constexpr unsigned DLG_OPTIONS_PREF_WINDOW = 69;
constexpr unsigned DLG_OPTIONS_PREF_WINDOW_REDUCED = 70;
constexpr unsigned DLG_OPTIONS_LANGUAGES = 11; // languages whose native names the page shows

enum : int32_t {
    DLG_OPTIONS_PAGE_GENERAL,
    DLG_OPTIONS_PAGE_GRAPHICS,
    DLG_OPTIONS_PAGE_SOUND,
    DLG_OPTIONS_PAGE_KEYS,
    DLG_OPTIONS_PAGE_LAYOUT,
    DLG_OPTIONS_PAGE_COUNT,
};

// General page children the interface talks to.
enum : uint32_t {
    DLG_OPTGEN_CHECK_KOREAN_RATINGS = 9,
    DLG_OPTGEN_TEXT_LANGUAGES = 30,
    DLG_OPTGEN_AUDIO_LANGUAGES = 31,
    DLG_OPTGEN_FILTER = 32,
    DLG_OPTGEN_CLOCK = 4,
    DLG_OPTGEN_FLOATER_SCALE = 33,
    DLG_OPTGEN_CAMERA_FOV = 34,
    DLG_OPTGEN_CAMERA_ROTATE = 35,
    DLG_OPTGEN_ERROR = 36, // the refused-language error dialog
};

// General page create parameter.
struct DlgOptGeneralParams {
    uint32_t filterLocked; // nonzero: the chat filter list stays disabled
};

// The interface's language uses and the refusal reasons the general page names (the same
// numbers as the interface's language module, checked where the services are installed).
constexpr unsigned UI_LANGUAGE_USE_TEXT = 0;
constexpr unsigned UI_LANGUAGE_USE_AUDIO = 1;
constexpr unsigned UI_LANGUAGE_REFUSAL_TERRITORY = 1;
constexpr unsigned UI_LANGUAGE_REFUSAL_STORE = 3;

// What the options pages need of the interface around them, set at start-up; tests set their
// own. Without it no language can be chosen and no error is shown.
struct DlgOptionsServices {
    int32_t (*languageGet)(unsigned use); // -1 unset
    bool (*languageIsAllowed)(int32_t language, unsigned use, unsigned* reason);
    bool (*languageTrySet)(int32_t language, unsigned use);
    void (*showError)(uint32_t parent, const char16_t* codedText);
    int32_t (*accountTerritory)();
};

// clang-format off
uint32_t DlgOptionsProc(const FrameMsgHdr* hdr, const void* arg, void* out);
uint32_t DlgOptGeneralProc(const FrameMsgHdr* hdr, const void* arg, void* out); // create: DlgOptGeneralParams*
void     DlgOptionsSetServices(const DlgOptionsServices* services); // null: none
int32_t  DlgOptionsGetLastPage();                   // kept while the program runs
void     DlgOptionsResetForTest();                  // last page back to 0
// clang-format on
