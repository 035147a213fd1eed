// Character creation: its first page inside the pre-game scene and the creation screen that
// replaces the scene's pages. The screen walks six states (chapter, profession, sex,
// appearance, body, name); each state shows its pages, and the Create button sends the name
// and appearance to the creation server. A created character is then played through the
// login server, and the screen hands the character's record to its parent.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "engine/frame/frameapi.h"

// The kind page: PvM (card 0) and PvP (card 1) in a card carousel. It notifies its parent
// with 6 for Back and 7 {kind} for Next; a kind the account's content masks do not allow is
// shown dimmed with its note.
constexpr uint32_t UI_CCKIND_NOTIFY_BACK = 6;
constexpr uint32_t UI_CCKIND_NOTIFY_NEXT = 7; // param1: 0 PvM, 1 PvP
enum : uint32_t {
    UI_CCKIND_TITLE = 1,
    UI_CCKIND_CARDS = 2,
    UI_CCKIND_BACK = 3,
    UI_CCKIND_NEXT = 4,
    UI_CCKIND_PVM_NOTE = 5,
    UI_CCKIND_PVP_NOTE = 6,
};

// Where the page reads the account's content masks; tests replace it.
struct UiCreationKindSource {
    uint32_t (*maskA)(); // PvM available when nonzero
    uint32_t (*maskB)(); // PvP available when nonzero
};

// The creation screen: create parameter {PvP flag, pre-game scene frame} as two uintptr_t.
enum : uint32_t {
    UI_CC_APPEARANCE = 0,
    UI_CC_BODY_SCALE = 1,
    UI_CC_CAMERA_HELP = 2,
    UI_CC_CHAPTER = 3,
    UI_CC_DOLL = 4,
    UI_CC_ITEM_COLOR = 5,
    UI_CC_NAME = 6,
    UI_CC_PROFESSION = 7,
    UI_CC_SEX = 8,
    UI_CC_STATE_BAR = 9,
    UI_CC_CANCEL = 10,
    UI_CC_CREATE = 11,
    UI_CC_NEXT = 12,
    UI_CC_PREV = 13,
    UI_CC_TITLE = 14,
    UI_CC_PAGES = 15,
    UI_CC_NET_WAIT = 16,
    UI_CC_CREATE_ERROR = 17,
    UI_CC_PLAY_ERROR = 18,
};
enum : uint32_t {
    UI_CC_STATE_CHAPTER = 0,
    UI_CC_STATE_PROFESSION = 1,
    UI_CC_STATE_SEX = 2,
    UI_CC_STATE_APPEARANCE = 3,
    UI_CC_STATE_BODY = 4,
    UI_CC_STATE_NAME = 5,
};
// Notifications to the parent.
constexpr uint32_t UI_CC_NOTIFY_BACK_TO_LOGIN = 6;
constexpr uint32_t UI_CC_NOTIFY_CANCEL = 7;
constexpr uint32_t UI_CC_NOTIFY_CREATED = 8; // param1: const UiCharCreated*
// A page asks the screen to go on to the next state.
constexpr uint32_t UI_CC_PAGE_NOTIFY_NEXT = 6;
// Messages of the screen and its pages.
constexpr uint32_t UI_CC_MSG_GET_NAME = 70;    // page 6; arg: limit; out: char16_t[limit + 1]
constexpr uint32_t UI_CC_MSG_GET_CONTEXT = 71; // the screen; out: UiCharCreateContext*
constexpr uint32_t UI_CC_STATE_ITEM_MSG_CURRENT = 70;      // state items; arg: the current state
constexpr uint32_t UI_CC_EVENT_CREATED = 0x10000094;       // arg: const UiCharCreated*
constexpr uint32_t UI_CC_EVENT_CREATE_FAILED = 0x10000095; // arg: the code as a value
constexpr uint32_t UI_CC_MSG_CANCELLED = 0x10000167;       // out: uint32_t, 1 after Cancel
constexpr uint32_t UI_CC_MSG_PLAY_PENDING = 0x10000168;    // out: uint32_t, 1 while playing

// The sex cards' captions.
constexpr uint32_t UI_CC_TEXT_SEX_0 = 352;
constexpr uint32_t UI_CC_TEXT_SEX_1 = 353;

constexpr uint32_t UI_CC_SUMMARY_MAX = 64;
// The created character as the creation server reports it and the parent receives it.
struct UiCharCreated {
    uint32_t key[4];
    char16_t name[20];
    uint32_t mission;
    uint32_t summaryBytes;
    uint8_t summary[UI_CC_SUMMARY_MAX];
};
static_assert(sizeof(UiCharCreated) == 128, "the record the parent reads by offset");

// Where the screen reaches the login and creation servers; tests replace it.
struct UiCharCreateNet {
    bool (*getCharacter)(unsigned index, uint8_t out[132]); // false past the last
    void (*play)(const char16_t* name);
    void (*cancel)(uint32_t kind);
    bool (*sendCreate)(const char16_t* name, uint32_t appearance); // false: not sent
    uint32_t (*playerAgent)();
    void (*releaseCaches)(); // the composite handles and the icon cache, at the end
    void (*createOverlays)();
    std::u16string (*slotOrder)(); // one character per slot byte
    void (*setSlotOrder)(const std::u16string& order);
    void (*setLastName)(const char16_t* name); // the name the login screen offers next
};

// The doll's download strip: message 70 {equip slot} lists a slot whose item waits for its
// files, 71 {equip slot} takes it off when the item shows.
constexpr uint32_t UI_CC_DOWNLOAD_MSG_WAIT = 70;
constexpr uint32_t UI_CC_DOWNLOAD_MSG_SHOWN = 71;

// The appearance pickers: create parameter, the keys of the grid, and messages 70 (arg:
// expand flag; only in the appearance state) and 71 (answers 1 while expanded).
struct UiCharCreatePickParams {
    struct UiCharCreateContext* context;
    uint32_t property;
    uint32_t framing; // the portraits' doll framing
};
constexpr uint32_t UI_CC_PICK_KEY_DOWN = 28; // a row down: +4, wrapping to the first row
constexpr uint32_t UI_CC_PICK_KEY_LEFT = 29;
constexpr uint32_t UI_CC_PICK_KEY_RIGHT = 30;
constexpr uint32_t UI_CC_PICK_KEY_UP = 31;
constexpr uint32_t UI_CC_PICK_MSG_EXPAND = 70;
constexpr uint32_t UI_CC_PICK_MSG_GET_EXPANDED = 71;

// A dye picker of the body state (create parameter: the creation slot 0-4): 70 {dye row}
// selects the row, 71 {item or 0} shows the slot's item.
constexpr uint32_t UI_CC_DYE_MSG_ROW = 70;
constexpr uint32_t UI_CC_DYE_MSG_ITEM = 71;

// Where the doll learns an item's files and whether they are local; tests replace it.
struct UiCharCreateDollFiles {
    bool (*itemFiles)(uint32_t item, std::vector<uint32_t>* files); // false: item not known
    void (*request)(uint32_t fileId);                               // from the downloader
    bool (*local)(uint32_t fileId);                                 // opens with data
};

// clang-format off
uint32_t UiCreationKindProc(const FrameMsgHdr* hdr, const void* arg, void* out);    // page
void     UiCreationKindSetSourceForTest(const UiCreationKindSource* source);        // null: the mission client's
uint32_t UiCharCreateFrameProc(const FrameMsgHdr* hdr, const void* arg, void* out); // screen
void     UiCharCreateSetNetForTest(const UiCharCreateNet* net);                     // null: the system's
void     UiCharCreateSetIconCache(void (*createOverlays)(), void (*releaseAll)());  // start-up
uint32_t UiCharCreateStateBarProc(const FrameMsgHdr* hdr, const void* arg, void* out);
uint32_t UiCharCreateStateItemProc(const FrameMsgHdr* hdr, const void* arg, void* out);
// The current item's label plate: 16-unit ends and a stretched middle over left..left + width.
void     UiCharCreatePlateVertices(float left, float width, float height, struct UiCtlBandVertex* out);
uint32_t UiCharCreateCameraHelpProc(const FrameMsgHdr* hdr, const void* arg, void* out);
// The pages; each takes the creation context as its create parameter.
uint32_t UiCharCreateAppearanceProc(const FrameMsgHdr* hdr, const void* arg, void* out);
uint32_t UiCharCreateBodyScaleProc(const FrameMsgHdr* hdr, const void* arg, void* out);
uint32_t UiCharCreateChapterProc(const FrameMsgHdr* hdr, const void* arg, void* out);
uint32_t UiCharCreateDollProc(const FrameMsgHdr* hdr, const void* arg, void* out);
void     UiCharCreateDollSetFilesForTest(const UiCharCreateDollFiles* files); // null: the system's; empties the cache
uint32_t UiCharCreatePickProc(const FrameMsgHdr* hdr, const void* arg, void* out);     // create: UiCharCreatePickParams*
uint32_t UiCharCreatePickCellProc(const FrameMsgHdr* hdr, const void* arg, void* out);
// The choice a grid key leads to from choice of count; count itself: the key does nothing.
uint32_t UiCharCreatePickStep(uint32_t key, uint32_t choice, uint32_t count);
uint32_t UiCharCreateItemColorSlotProc(const FrameMsgHdr* hdr, const void* arg, void* out);
uint32_t UiCharCreateDownloadProc(const FrameMsgHdr* hdr, const void* arg, void* out);
uint32_t UiCharCreateItemColorProc(const FrameMsgHdr* hdr, const void* arg, void* out);
uint32_t UiCharCreateNameProc(const FrameMsgHdr* hdr, const void* arg, void* out);
uint32_t UiCharCreateProfessionProc(const FrameMsgHdr* hdr, const void* arg, void* out);
uint32_t UiCharCreateSexProc(const FrameMsgHdr* hdr, const void* arg, void* out);
// clang-format on

// The camera help panel under the name the creation screen's pages go by.
inline constexpr auto& CharCreateCameraHelpProc = UiCharCreateCameraHelpProc;
