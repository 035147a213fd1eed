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
    void (*frameRateChanged)(); // the frame-rate preference changed: the interface's cap follows
};

// Graphics page children the interface talks to.
enum : uint32_t {
    DLG_OPTGFX_ADVANCED = 0,
    DLG_OPTGFX_COUNTDOWN = 8, // while a full-screen change waits for its confirmation
    DLG_OPTGFX_NOTICE = 9,    // after a mode the device refused
    DLG_OPTGFX_RESOLUTION = 11,
    DLG_OPTGFX_REFRESH = 12,
    DLG_OPTGFX_MULTISAMPLE = 13,
    DLG_OPTGFX_QUALITY = 14,
    DLG_OPTGFX_SCALE = 15,
};
constexpr uint32_t DLG_OPTGFX_CONFIRM_SECONDS = 15;
constexpr uint32_t DLG_OPTGFX_QUALITY_MAX = 3;
constexpr uint32_t DLG_OPTGFX_WINDOW_KINDS = 3; // resolution items 0-2: window style values 0-2

// Advanced graphics panel children, its message and its notification.
enum : uint32_t {
    DLG_OPTADV_FORCE_FILTERING = 8,
    DLG_OPTADV_POST_PROCESS = 9,
    DLG_OPTADV_VSYNC = 10,
    DLG_OPTADV_PLAYER_RESOLUTION = 11,
    DLG_OPTADV_NO_LOD = 12,
    DLG_OPTADV_INTERFACE = 13, // only on the Direct3D 9 device
    DLG_OPTADV_AUTO_DETECT = 14,
    DLG_OPTADV_TERRAIN = 15,
    DLG_OPTADV_REFLECTIONS = 16,
    DLG_OPTADV_TEXTURE = 17,
    DLG_OPTADV_SHADOWS = 18,
    DLG_OPTADV_SHADER = 19,
    DLG_OPTADV_FPS = 20,
    DLG_OPTADV_GAMMA = 21,
};
constexpr uint32_t DLG_OPTADV_MSG_SYNC = 70;      // shows the current settings again
constexpr uint32_t DLG_OPTADV_NOTIFY_APPLIED = 6; // to the parent after every applied change
constexpr int32_t DLG_OPTADV_GAMMA_MAX = 1000;
constexpr int32_t DLG_OPTADV_GAMMA_ONE = 166; // the slider position of gamma 1.0

// Sound page children the interface talks to.
enum : uint32_t {
    DLG_OPTSND_MASTER = 2,
    DLG_OPTSND_MUSIC = 4,
    DLG_OPTSND_BACKGROUND = 6,
    DLG_OPTSND_EFFECTS = 8,
    DLG_OPTSND_DIALOG = 10,
    DLG_OPTSND_INTERFACE = 12,
    DLG_OPTSND_MUTE_UNFOCUSED = 13, // checked: no sound without the focus
    DLG_OPTSND_QUALITY = 17,
    DLG_OPTSND_OPTIMIZE_STEREO = 18,
    DLG_OPTSND_DEVICE = 19, // names the output device in use
    DLG_OPTSND_HARDWARE_3D = 20,
    DLG_OPTSND_EAX = 21,
    DLG_OPTSND_RESET = 22,
    DLG_OPTSND_MUSIC_STATUS = 23,
};
constexpr uint32_t DLG_OPTSND_TEXT_DEVICE = 83470;       // {the device kind's name}
constexpr uint32_t DLG_OPTSND_ART_MUSIC_STATUS = 134740; // 64 x 64 images in 128 x 128

// Key bindings page children and the capture edit's notification.
enum : uint32_t {
    DLG_OPTKEYS_ACTIONS = 2, // a view whose page lists the actions
    DLG_OPTKEYS_DESCRIPTION = 3,
    DLG_OPTKEYS_BOUND = 5, // the keys bound to the chosen action
    DLG_OPTKEYS_KEY_DOES = 7,
    DLG_OPTKEYS_CAPTURE = 8,
    DLG_OPTKEYS_ASSIGN = 9,
    DLG_OPTKEYS_REMOVE = 10,
    DLG_OPTKEYS_DEFAULTS = 11,
    DLG_OPTKEYS_REVERT = 12,
};
constexpr uint32_t DLG_OPTKEYS_NOTIFY_CAPTURED = 12; // param1: the key, -1 when cleared

// What the sound page asks of the output device, set by tests; by default the sound layer.
struct DlgOptSoundSource {
    bool (*has3dVoices)(); // more than 15 hardware 3-D voices
    bool (*hasEax)();
    unsigned (*deviceKind)();
    int32_t (*musicState)(); // the outside music-streaming service: 1-3 shown
};

// clang-format off
uint32_t DlgOptionsProc(const FrameMsgHdr* hdr, const void* arg, void* out);
uint32_t DlgOptGeneralProc(const FrameMsgHdr* hdr, const void* arg, void* out); // create: DlgOptGeneralParams*
uint32_t DlgOptGraphicsProc(const FrameMsgHdr* hdr, const void* arg, void* out);
uint32_t DlgOptGraphicsAdvancedProc(const FrameMsgHdr* hdr, const void* arg, void* out);
uint32_t DlgOptKeysProc(const FrameMsgHdr* hdr, const void* arg, void* out); // one at a time
uint32_t DlgKeyCaptureEditProc(const FrameMsgHdr* hdr, const void* arg, void* out);
uint32_t DlgOptSoundProc(const FrameMsgHdr* hdr, const void* arg, void* out);
uint32_t DlgOptSoundMusicStatus(const FrameMsgHdr* hdr, const void* arg, void* out);
void     DlgOptSoundSetSource(const DlgOptSoundSource* source); // null: the sound layer
int32_t  DlgOptGammaToPosition(uint32_t gamma);      // 16.16 gamma (0: 1.0) -> slider 0-1000
uint32_t DlgOptPositionToGamma(int32_t position);    // slider position -> 16.16 gamma
void     DlgOptionsSetServices(const DlgOptionsServices* services); // null: none
int32_t  DlgOptionsGetLastPage();                   // kept while the program runs
void     DlgOptionsResetForTest();                  // last page back to 0
// clang-format on
