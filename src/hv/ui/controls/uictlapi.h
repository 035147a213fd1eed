// The game's look of the interface: the dialog frame and game button, the tip panel, inset
// panel and banners, the skins of the engine controls, the tooltip procedures and the
// network status icon and clock. Skins name the engine control as their base and answer its
// draw requests; decorating classes are added to any frame. Art is named by archive file id.
#pragma once

#include <cstdint>
#include <vector>

#include "engine/frame/frameapi.h"

// Dialog flags: the low byte of the class flags of UiCtlDlgProc's entry.
constexpr uint32_t UI_DLG_CLOSE = 0x01;           // close box; Escape closes
constexpr uint32_t UI_DLG_NO_ESCAPE = 0x02;       // Escape does not close
constexpr uint32_t UI_DLG_NO_PLACE_NOTICE = 0x04; // no placement broadcast after a move or size
constexpr uint32_t UI_DLG_SIZE_WIDTH = 0x08;
constexpr uint32_t UI_DLG_SIZE_HEIGHT = 0x10;
constexpr uint32_t UI_DLG_THIN = 0x20;
constexpr uint32_t UI_DLG_TITLE = 0x40;       // implied by either sizing flag
constexpr uint32_t UI_DLG_TRANSLUCENT = 0x80; // without title bar: background 0x50FFFFFF

constexpr uint32_t UI_MSG_SET_COLOR = 0x7FFFFFFF;          // dialog tint, tip fill: {ARGB}
constexpr uint32_t UI_MSG_WINDOW_PLACED = 0x10000083;      // broadcast {frame id}: moved or sized
constexpr unsigned UI_PREF_FLAG_WINDOW_DISABLE_CLOSE = 69; // CheckWindowDisableClose

// Game button class flags and the frame styles it reads.
constexpr uint32_t UI_BTN_COMPACT = 0x1;
constexpr uint32_t UI_BTN_MIN_WIDTH_100 = 0x2;
constexpr uint32_t UI_BTN_MIN_WIDTH_120 = 0x4;
constexpr uint32_t UI_BTN_STYLE_ALT_LOOK = 0x404000;

// Non-client hit codes the game classes report.
constexpr uint32_t UI_HIT_CLOSE = 2;
constexpr uint32_t UI_HIT_SIZE_BOTH = 6;
constexpr uint32_t UI_HIT_SIZE_WIDTH = 9;
constexpr uint32_t UI_HIT_SIZE_HEIGHT = 10;
constexpr uint32_t UI_HIT_MOVE = 12;

// Tip panel and inset panel class flags.
constexpr uint32_t UI_TIP_CLOSE = 0x1;
constexpr uint32_t UI_PANEL_OVERLAY = 0x01; // drawn on layer 9 only
constexpr uint32_t UI_PANEL_LOOK_2 = 0x02;
constexpr uint32_t UI_PANEL_LOOK_4 = 0x04;
constexpr uint32_t UI_PANEL_WELL = 0x08;
constexpr uint32_t UI_PANEL_LOOK_10 = 0x10;
constexpr uint32_t UI_PANEL_FADED = 0x20; // model colour 0x80FFFFFF

constexpr uint32_t UI_HIDEUI_MSG_ARM = 71; // arg: flag; set arms the countdown, clear disarms

constexpr uint32_t UI_ART_HIGHLIGHT_FILE = 122679; // highlighted; +2 active, +4 both

// Labelled edit: create parameter and the messages it answers itself.
struct UiCtlLabelEditParams {
    uint32_t editStyles;
    const char16_t* codedLabel;
};
constexpr uint32_t UI_LABELEDIT_MSG_LABEL_SIZE = 82; // out: FramePoint
constexpr uint32_t UI_LABELEDIT_MSG_LABEL_COLOR = 83;

// Tooltip texts that change while shown: an object of the window that built the tooltip,
// made by its factory when the tooltip opens and destroyed when it closes.
class UiTipProvider {
public:
    virtual ~UiTipProvider() = default;
    virtual void Destroy(uint32_t flags) {
        if (flags & 1)
            delete this;
    }                                                  // 1: free the object
    virtual const char16_t* Text() { return nullptr; } // coded text to show now
    // Every message of the tooltip but create, destroy, class query and measure; true when
    // the text must be rebuilt.
    virtual bool Message(const FrameMsgHdr* hdr, const void* arg, void* out) {
        (void)hdr, (void)arg, (void)out;
        return false;
    }
    virtual void Subscriptions(std::vector<uint32_t>* ids) { (void)ids; } // broadcasts to hear
};

struct UiTipProviderParams;
using UiTipProviderFactory = UiTipProvider* (*)(const UiTipProviderParams* params);
struct UiTipProviderParams {
    UiTipProviderFactory factory;
    uint32_t value; // the caller's own
};

constexpr uint32_t UI_TIP_STYLE_NARROW = 0x1000; // 200 wide; tested first
constexpr uint32_t UI_TIP_STYLE_WIDE = 0x2000;   // 600 wide; otherwise 400

// Card carousel: cards on a half-ellipse before a fixed camera. Create parameter: the
// parameters below; messages and notifications as named.
struct UiCardSelectParams {
    float cardWidth;
    float cardHeight;
    float nearDepth;
    float farDepth;
    float textScaleDivisor;
    uint32_t visibleCards; // card places on the arc; at least 2
};
struct UiCardAddMsg {
    uint32_t enabled;
    HandleRec* material; // the card takes its own reference
    float uv[4];         // uMin, vMin, uMax, vMax
};
struct UiCardMaterialMsg {
    uint32_t index;
    HandleRec* material;
};
struct UiCardCaptionMsg {
    uint32_t index;
    uint32_t flags; // 1: vertical
    uint32_t unused;
    const char16_t* codedText;
};
struct UiCardHighlightNotice {
    uint32_t underPointer;
    uint32_t index;
};
struct UiCardSelectNotice {
    uint32_t activate; // 1 for a double click
    uint32_t index;
};
constexpr uint32_t UI_CARD_MSG_ADD = 70; // arg: const UiCardAddMsg*
constexpr uint32_t UI_CARD_MSG_CLEAR = 71;
constexpr uint32_t UI_CARD_MSG_DISABLE = 72;      // arg: index
constexpr uint32_t UI_CARD_MSG_ENABLE = 73;       // arg: index
constexpr uint32_t UI_CARD_MSG_GET_SELECTED = 74; // out: int32_t, -1 none
constexpr uint32_t UI_CARD_MSG_IS_ON_ARC = 75;    // arg: index; out: uint32_t
constexpr uint32_t UI_CARD_MSG_RESTART_FADE = 76;
constexpr uint32_t UI_CARD_MSG_SET_SELECTED = 77;     // arg: index; no sound or notification
constexpr uint32_t UI_CARD_MSG_SET_MATERIAL = 78;     // arg: const UiCardMaterialMsg*
constexpr uint32_t UI_CARD_MSG_SET_CAPTION = 79;      // arg: const UiCardCaptionMsg*
constexpr uint32_t UI_CARD_NOTIFY_HIGHLIGHT = 6;      // param1: const UiCardHighlightNotice*
constexpr uint32_t UI_CARD_NOTIFY_SELECT = 7;         // param1: const UiCardSelectNotice*
constexpr uint32_t UI_CARD_NOTIFY_DISABLED_CLICK = 8; // param1: index

// Small controls. Hint panel class flags (FrameAddClass): look and close box.
constexpr uint32_t UI_HINT_CLOSE = 0x1;
constexpr uint32_t UI_HINT_WARNING = 0x2;
constexpr uint32_t UI_HINT_LOOK_4 = 0x4;
constexpr uint32_t UI_URL_MSG_SET = 81;        // arg: URL index 0-25
constexpr uint32_t UI_GROUP_MSG_IS_OPEN = 70;  // out: uint32_t
constexpr uint32_t UI_GROUP_MSG_GET_NAME = 71; // out: std::u16string*
constexpr uint32_t UI_GROUP_MSG_SET_OPEN = 72; // arg: flag
constexpr uint32_t UI_GROUP_MSG_SET_NAME = 73; // arg: coded name
constexpr uint32_t UI_GROUP_NOTIFY_OPEN = 6;   // param1: 1 opened, 0 closed
constexpr uint32_t UI_GROUP_NOTIFY_NAME = 7;   // param1: the decoded name
constexpr uint32_t UI_SHY_MSG_WATCH = 78;      // arg: the parent's child code to watch
constexpr uint32_t UI_BULLET_MSG_SET = 74;     // arg: flag; image 0 set, 1 clear

// Drop menu (create: UiDropMenuParams*), its entries and the toggle icon its button may be.
struct UiDropMenuParams {
    FrameProc buttonProc; // a toggle: notification 7 on, 6 off
    uintptr_t buttonParam;
};
struct UiDropMenuEntryParams {
    FrameProc entryProc; // 0: UiCtlDropMenuEntryProc
    FrameProc iconProc;  // 0: no icon
    uintptr_t iconParam;
    const char16_t* codedLabel; // null: no label
};
struct UiDropMenuEntryMsg {
    uint32_t userValue;
    UiDropMenuEntryParams entry; // the entry's create parameter
};
constexpr uint32_t UI_DROPMENU_MSG_ADD = 70; // arg: const UiDropMenuEntryMsg*; list open
constexpr uint32_t UI_DROPMENU_MSG_ADD_DISABLED = 71;
constexpr uint32_t UI_DROPMENU_MSG_ADD_SEPARATOR = 72; // out: FrameProc or 0 (the separator)
constexpr uint32_t UI_DROPMENU_MSG_GET_BUTTON = 73;    // out: uint32_t
constexpr uint32_t UI_DROPMENU_MSG_REFILL = 74;        // empties an open list, notifies 6 again
constexpr uint32_t UI_DROPMENU_MSG_BUTTON_VALUE = 75;  // to the button as its 71
constexpr uint32_t UI_DROPMENU_NOTIFY_OPENED = 6;      // fill the list now
constexpr uint32_t UI_DROPMENU_NOTIFY_CHOSEN = 7;      // param1: the entry's user value
constexpr uint32_t UI_MENUENTRY_NOTIFY_CHOSEN = 6;
constexpr uint32_t UI_PLAIN_MSG_SET_FLAG = 70;
constexpr uint32_t UI_PLAIN_MSG_SET_VALUE = 71;
constexpr uint32_t UI_PLAIN_MSG_GET = 72;         // out: UiPlainState
constexpr uint32_t UI_SPINNER_MSG_SET_RANGE = 79; // arg: const UiSpinnerRange*
constexpr uint32_t UI_SPINNER_MSG_GET_RANGE = 80; // out: UiSpinnerRange
constexpr uint32_t UI_SPINNER_NOTIFY_DOWN = 6;
constexpr uint32_t UI_SPINNER_NOTIFY_UP = 7;
struct UiPlainState {
    uint32_t flags;
    uintptr_t value;
};
struct UiSpinnerRange {
    int32_t min;
    int32_t max;
};
constexpr uint32_t UI_TOGGLE_MSG_SET_HIGHLIGHT = 70; // arg: flag
constexpr uint32_t UI_TOGGLE_MSG_SET_VALUE = 71;     // arg: the icon's value
constexpr uint32_t UI_TOGGLE_MSG_SET_TOGGLED = 72;   // arg: flag
constexpr uint32_t UI_TOGGLE_NOTIFY_OFF = 6;
constexpr uint32_t UI_TOGGLE_NOTIFY_ON = 7;
// What the toggle icon asks its drawer to draw (element; the value rides along with the icons).
enum UiToggleElement : uint32_t {
    UI_TOGGLE_ELEMENT_FACE_ON = 1,
    UI_TOGGLE_ELEMENT_FACE_OFF = 2,
    UI_TOGGLE_ELEMENT_HIGHLIGHT = 3,
    UI_TOGGLE_ELEMENT_ICON_ON = 4,
    UI_TOGGLE_ELEMENT_ICON_OFF = 5,
};

// Opens a web page by URL id; the interface sets it at start-up.
using UiCtlUrlFunc = void (*)(unsigned urlId);

// Interface sounds by archive file id; the interface sets the player at start-up.
using UiCtlSoundFunc = void (*)(uint32_t fileId);

// clang-format off

void     UiCtlSetSoundFunc(UiCtlSoundFunc func); // null: silent
void     UiCtlSetUrlFunc(UiCtlUrlFunc func);     // null: no page opens
uint32_t UiCtlHintProc(const FrameMsgHdr* hdr, const void* arg, void* out);        // class flags: UI_HINT_*
uint32_t UiCtlSeparatorProc(const FrameMsgHdr* hdr, const void* arg, void* out);   // 0x4000 vertical, 0x2000 thick, 0x1000 alt
uint32_t UiCtlUrlProc(const FrameMsgHdr* hdr, const void* arg, void* out);         // create: URL index; base: text button
uint32_t UiCtlGroupHeaderProc(const FrameMsgHdr* hdr, const void* arg, void* out); // create: coded name
uint32_t UiCtlTextShyProc(const FrameMsgHdr* hdr, const void* arg, void* out);     // base: static text
uint32_t UiCtlBulletProc(const FrameMsgHdr* hdr, const void* arg, void* out);      // base: image list
inline constexpr auto& UiCtlGroupHeader = UiCtlGroupHeaderProc;
uint32_t UiCtlDropMenuProc(const FrameMsgHdr* hdr, const void* arg, void* out);
uint32_t UiCtlDropMenuEntryProc(const FrameMsgHdr* hdr, const void* arg, void* out);
uint32_t UiCtlIconToggleProc(const FrameMsgHdr* hdr, const void* arg, void* out); // create: {value}; draws by elements
uint32_t UiCardSelectProc(const FrameMsgHdr* hdr, const void* arg, void* out);

// The shared highlight around a rectangle grown by 2 units: art 0 only highlighted, 1 only
// active, 2 both; 0 and nothing drawn when neither.
uint32_t UiArtDrawHighlight(uint32_t frameId, const FrameRectF& rect, uint32_t highlighted,
                            uint32_t active, uint32_t layer, HandleRec** model);

// Tooltips: pass to FrameSetTooltip with the coded text (and its byte length) or a
// UiTipProviderParams record as the create parameter.
uint32_t UiTipTextProc(const FrameMsgHdr* hdr, const void* arg, void* out);
uint32_t UiTipProviderProc(const FrameMsgHdr* hdr, const void* arg, void* out);
// A text tooltip: the frame keeps a copy of the coded text itself (never of a pointer to it).
void     UiTipSetText(uint32_t frameId, uint32_t styles, const char16_t* coded);

// Dialog frame and game button
uint32_t UiCtlDlgProc(const FrameMsgHdr* hdr, const void* arg, void* out);
void     UiCtlDlgUpdateCloseKey(uint32_t frameId, bool closeBox, bool escapeAllowed); // Escape follows pref 69
void     UiCtlDlgSetTint(uint32_t frameId, uint32_t argb);   // the frame must carry UiCtlDlgProc
uint32_t UiCtlBtnProc(const FrameMsgHdr* hdr, const void* arg, void* out);  // base: the engine button

// Art bands: three quads (an end, the stretched middle, the end mirrored) over 8 vertices,
// two per column from left to right, added as one model to a content layer.
constexpr uint32_t UI_CTL_BAND_VERTICES = 8;
constexpr uint32_t UI_CTL_BAND_INDICES = 18;
struct UiCtlBandVertex {
    float x;
    float y;
    float u;
    float v;
};
struct UiCtlBandArt {
    uint32_t fileId;
    uint32_t textureFlags;
    uint32_t layerFlags;
};
const uint16_t* UiCtlBandIndices();
void     UiCtlAddBand(uint32_t frameId, const UiCtlBandVertex vertices[UI_CTL_BAND_VERTICES],
                      const UiCtlBandArt& art, uint32_t layer); // nothing when the art cannot load

// The text button: the engine's text button; notification 6 on a click. Create parameter: the
// coded text or null.
uint32_t UiCtlTextButtonProc(const FrameMsgHdr* hdr, const void* arg, void* out);

// Decorating classes
uint32_t UiCtlTipProc(const FrameMsgHdr* hdr, const void* arg, void* out);  // slot: fill colour
uint32_t UiCtlPanelProc(const FrameMsgHdr* hdr, const void* arg, void* out);
uint32_t UiCtlHeaderProc(const FrameMsgHdr* hdr, const void* arg, void* out);      // base: static text
uint32_t UiCtlHeadingTextProc(const FrameMsgHdr* hdr, const void* arg, void* out); // base: static text

// Skins of the engine controls
uint32_t UiCtlScrollBarProc(const FrameMsgHdr* hdr, const void* arg, void* out);
uint32_t UiCtlSliderProc(const FrameMsgHdr* hdr, const void* arg, void* out);
uint32_t UiCtlViewProc(const FrameMsgHdr* hdr, const void* arg, void* out);
uint32_t UiCtlMsgDlgProc(const FrameMsgHdr* hdr, const void* arg, void* out);
uint32_t UiCtlEditProc(const FrameMsgHdr* hdr, const void* arg, void* out);
uint32_t UiCtlListProc(const FrameMsgHdr* hdr, const void* arg, void* out);          // multi-column list
uint32_t UiCtlDropListProc(const FrameMsgHdr* hdr, const void* arg, void* out);
uint32_t UiCtlDropListPopupProc(const FrameMsgHdr* hdr, const void* arg, void* out); // its opened list

// The edit box class that the game edit adds to its frame: background, caret, selection,
// input-method indicator, text colours and the input-method windows below.
uint32_t UiCtlEditBoxProc(const FrameMsgHdr* hdr, const void* arg, void* out);
uint32_t UiCtlImeCandProc(const FrameMsgHdr* hdr, const void* arg, void* out);     // base: IME candidates
uint32_t UiCtlImeReadingProc(const FrameMsgHdr* hdr, const void* arg, void* out);  // base: IME reading
uint32_t UiCtlImePageNextProc(const FrameMsgHdr* hdr, const void* arg, void* out); // square ">"
uint32_t UiCtlImePagePrevProc(const FrameMsgHdr* hdr, const void* arg, void* out); // square "<"

// Buttons: the expand arrow (a check box), the small square button, the hide-interface
// button (checked: hides interface and cursor after 1 s + 10 s without input) and the hover
// group (opacity 0.7, 1 while the mouse is over it or inside it).
uint32_t UiCtlBtnExpandProc(const FrameMsgHdr* hdr, const void* arg, void* out);
// The plain control keeps a flag word (70: arg nonzero sets bit 0, zero clears it) and a value
// (71: stores arg, repaints); 72 reads both. The spinner's range is set by 79 and read by 80;
// its arrows raise 6 (down) and 7 (up).
uint32_t UiCtlPlainProc(const FrameMsgHdr* hdr, const void* arg, void* out);
uint32_t UiCtlSpinnerProc(const FrameMsgHdr* hdr, const void* arg, void* out);
uint32_t UiCtlSquareBtnProc(const FrameMsgHdr* hdr, const void* arg, void* out);
uint32_t UiCtlHideUiProc(const FrameMsgHdr* hdr, const void* arg, void* out);
uint32_t UiCtlHoverGroupProc(const FrameMsgHdr* hdr, const void* arg, void* out);

// Skins of dropping lists and pages.
uint32_t UiCtlSelectableTextProc(const FrameMsgHdr* hdr, const void* arg, void* out); // base: selectable text
uint32_t UiCtlSuggestListProc(const FrameMsgHdr* hdr, const void* arg, void* out);    // the rest: UiCtlViewProc
uint32_t UiCtlAutoCompleteProc(const FrameMsgHdr* hdr, const void* arg, void* out);   // base: autocomplete edit
uint32_t UiCtlPageProc(const FrameMsgHdr* hdr, const void* arg, void* out);           // base: page control
uint32_t UiCtlPageTabProc(const FrameMsgHdr* hdr, const void* arg, void* out);
uint32_t UiCtlPageBodyProc(const FrameMsgHdr* hdr, const void* arg, void* out);

// Network status icon ("DnStat", 16 x 16): latency colour, download icon and tooltip
uint32_t UiDnStatEntry(const FrameMsgHdr* hdr, const void* arg, void* out);
void     UiDnStatEnable(uint32_t enabled);  // clearing it stops download tracking

// Clock text ("StClock"): local or server time by the ClockMode preference
uint32_t UiStClockEntry(const FrameMsgHdr* hdr, const void* arg, void* out); // given to FrameCreate
uint32_t UiStClockProc(const FrameMsgHdr* hdr, const void* arg, void* out);

// Composite controls
uint32_t UiCtlLabelEditProc(const FrameMsgHdr* hdr, const void* arg, void* out); // create: UiCtlLabelEditParams*
uint32_t UiCtlTipButtonProc(const FrameMsgHdr* hdr, const void* arg, void* out); // create: coded text

// The names the game windows use. The title bar text they call UiCtlTitleProc is the header
// banner; what they call a header is the heading text.
inline constexpr auto& UiCtlTitleProc = UiCtlHeaderProc;
inline constexpr auto& UiCtlButtonProc = UiCtlBtnProc;
inline constexpr auto& UiCtlTabsProc = UiCtlPageProc;
inline constexpr auto& UiCtlScrollProc = UiCtlScrollBarProc;
inline constexpr auto& UiCtlScrollViewProc = UiCtlViewProc;
inline constexpr auto& UiCtlEditLabelProc = UiCtlLabelEditProc;
inline constexpr auto& UiCtlPanelBackground = UiCtlPanelProc; // class flags choose the look
inline constexpr auto& UiCtlFrameArtProc = UiCtlPanelProc;
inline constexpr auto& UiTipProc = UiTipTextProc;
inline constexpr auto& UiCtlTipTextProc = UiTipTextProc;
inline constexpr auto& UiTipContentProc = UiTipProviderProc;
inline constexpr auto& UiCtlTipSourceProc = UiTipProviderProc;
inline constexpr auto& UiSetCloseKey = UiCtlDlgUpdateCloseKey;
inline constexpr auto& UiDnStatProc = UiDnStatEntry;
inline constexpr auto& UiDownloadStatusProc = UiDnStatEntry;
inline constexpr auto& UiClockProc = UiStClockEntry;

// clang-format on

// The mission picture: a mission's square picture, optionally in an inset panel (not with
// style 0x1000) over a caption (not with style 0x2000). Create parameter and message 70: a
// mission id; CONST_MISSIONS (877) shows nothing.
constexpr uint32_t UI_MISSIONPIC_STYLE_NO_PANEL = 0x1000;
constexpr uint32_t UI_MISSIONPIC_STYLE_NO_CAPTION = 0x2000;
constexpr uint32_t UI_MISSIONPIC_MSG_SET = 70; // arg: mission id
constexpr uint32_t UI_MISSIONPIC_NONE = 877;

// Where the picture's materials come from; tests replace them.
struct UiMissionPictureSource {
    uint32_t (*pictureFile)(uint32_t mission);   // the mission row's picture file, 0 for none
    HandleRec* (*fileMaterial)(uint32_t fileId); // downloaded, one layer; null when it cannot load
    HandleRec* (*colorMaterial)(uint32_t argb);
};

// clang-format off
uint32_t UiMissionPictureProc(const FrameMsgHdr* hdr, const void* arg, void* out); // create: mission id
void     UiMissionPictureSetSourceForTest(const UiMissionPictureSource* source);    // null: the system's
// clang-format on
inline constexpr auto& UiCtlMissionPictureProc = UiMissionPictureProc;
inline constexpr auto& UiCtlMissionImageProc = UiMissionPictureProc;

// Game skins of the engine progress bar: the action bar (casting, loading), the coloured bar,
// the flash bar and the stat bar (health and energy, team colours, rate arrows). Each answers
// the engine bar's draw request (78) and change notice (79) with its own models; a missing
// fill texture draws the bar in two flat colours. Messages 80-85 mean what the skin's
// constants below say; 33 {opacity} reaches the action and flash bars, which draw their own
// opacity.
constexpr uint32_t UI_CTL_PROGRESS_ACTION_SKINS = 4;          // skin 4: none
constexpr uint32_t UI_CTL_PROGRESS_STAT_SKINS = 9;            // skins 0-8, 9 none
constexpr uint32_t UI_CTL_PROGRESS_COLOR_IDS = 8;             // team colours 0-7, 8 none
constexpr uint32_t UI_PROGRESS_ACTION_MSG_FLASH = 80;         // flash mode 0
constexpr uint32_t UI_PROGRESS_ACTION_MSG_FLASH_ALT = 81;     // flash mode 1
constexpr uint32_t UI_PROGRESS_ACTION_MSG_SET_SKIN = 82;      // arg: skin 0-4; 0.3 s cross-fade
constexpr uint32_t UI_PROGRESS_COLOR_MSG_SET_BORDER = 80;     // arg: ARGB; fades in 0.5 s
constexpr uint32_t UI_PROGRESS_COLOR_MSG_SET_FILL = 81;       // arg: ARGB; fades in 0.5 s
constexpr uint32_t UI_PROGRESS_COLOR_MSG_SET_ARROWS = 82;     // arg: arrow count
constexpr uint32_t UI_PROGRESS_FLASH_MSG_FLASH = 80;          // the flash springs back from 1 to 0
constexpr uint32_t UI_PROGRESS_FLASH_MSG_SET_COLOR = 81;      // arg: ARGB
constexpr uint32_t UI_PROGRESS_STAT_MSG_SET_STATE0 = 80;      // arg: flag
constexpr uint32_t UI_PROGRESS_STAT_MSG_SET_PREVIOUS = 81;    // arg: the value before a gain
constexpr uint32_t UI_PROGRESS_STAT_MSG_SET_ARROWS = 82;      // arg: int32 count, negative falling
constexpr uint32_t UI_PROGRESS_STAT_MSG_SET_STATE1 = 83;      // arg: flag
constexpr uint32_t UI_PROGRESS_STAT_MSG_SET_SKIN = 84;        // arg: skin 0-9
constexpr uint32_t UI_PROGRESS_STAT_MSG_SET_COLOR_ID = 85;    // arg: colour id 0-8
constexpr uint32_t UI_PROGRESS_STAT_STYLE_TEXT_WIDE = 0x8000; // text always, widened
constexpr uint32_t UI_PROGRESS_STAT_STYLE_LARGE = 0x10000;    // large frame art, no insets
constexpr uint32_t UI_PROGRESS_STAT_STYLE_FAINT = 0x20000;    // every model at alpha 60, no fades

// clang-format off
uint32_t UiCtlProgressActionProc(const FrameMsgHdr* hdr, const void* arg, void* out);
uint32_t UiCtlProgressColorProc(const FrameMsgHdr* hdr, const void* arg, void* out);
uint32_t UiCtlProgressFlashProc(const FrameMsgHdr* hdr, const void* arg, void* out);
uint32_t UiCtlProgressStatProc(const FrameMsgHdr* hdr, const void* arg, void* out);
// |arrows| rate arrows beside the middle of rect (right of it rising, left falling); the models
// are added to the layer and, with a list, appended there too.
void     UiCtlProgressDrawArrows(uint32_t frameId, uint32_t layer, const FrameRectF& rect, int32_t arrows,
                                 float arrowHeight, float textWidth, FrameModelList* models);
// clang-format on
inline constexpr auto& UiCtlProgressProc = UiCtlProgressStatProc;
inline constexpr auto& UiCtlProgressFillProc = UiCtlProgressColorProc;
inline constexpr auto& UiCtlProgressPulseProc = UiCtlProgressFlashProc;

// The district selector: a drop list of the districts the player may switch to (compact
// control) and the dialog that picks region, language and district number. The district
// counts come from the interface's counts store through the source below; until the
// interface sets one, no counts are ever known and none are asked for.
struct UiDistrict {
    uint32_t mission;  // UI_DISTRICT_NO_MISSION: none
    int32_t territory; // 0-6, -2 international; UI_DISTRICT_NO_TERRITORY: none
    uint32_t language; // 0-17; UI_DISTRICT_NO_LANGUAGE: none
    uint32_t instance; // district number; 0 any, ~0u none
};
constexpr uint32_t UI_DISTRICT_NO_MISSION = 877;
constexpr int32_t UI_DISTRICT_NO_TERRITORY = 7;
constexpr uint32_t UI_DISTRICT_NO_LANGUAGE = 18;
constexpr uint32_t UI_DISTRICT_NO_NUMBER = ~0u;
constexpr uint32_t UI_DISTRICT_MSG_SET = 70;              // arg: const UiDistrict*
constexpr uint32_t UI_DISTRICT_NOTIFY_CHOSEN = 6;         // param1: const UiDistrict*
constexpr uint32_t UI_DISTRICT_STYLE_FULL_WIDTH = 0x1000; // dialog: accept reads text 687
constexpr uint32_t UI_DISTRICT_STYLE_TRAVEL = 0x2000;     // confirms, then broadcasts travel
constexpr uint32_t UI_DISTRICT_MSG_COUNTS = 0x1000016E;   // broadcast {mission, territory}
constexpr uint32_t UI_DISTRICT_MSG_TRAVEL =
    0x1000017A; // broadcast {mission, territory, language, number}
constexpr uint32_t UI_DISTRICT_MSG_RESET_PAGES =
    0x10000171;                                         // broadcast: the game windows start over
constexpr uint32_t UI_DISTRICTDLG_NOTIFY_ACCEPTED = 70; // param1: const UiDistrict*
constexpr uint32_t UI_DISTRICTDLG_NOTIFY_CANCELLED = 71;
constexpr uint32_t UI_DISTRICTDLG_NOTIFY_CHANGED = 72; // param1: const UiDistrict*
constexpr uint32_t UI_DISTRICT_COUNTS_FRESH_MS = 31000;

// Where the selector learns the player's place and the district counts; tests replace it.
struct UiDistrictSource {
    uint32_t (*countsAge)(uint32_t mission, int32_t territory); // ms since the answer; ~0u unknown
    void (*countsQuery)(uint32_t mission, int32_t territory);
    bool (*count)(uint32_t mission, int32_t territory, uint32_t language,
                  uint32_t* count); // false: unknown
    int32_t (*primaryLanguage)();
    int32_t (*serverTerritory)();
    int32_t (*homeTerritory)();
    void (*mapDistrict)(UiDistrict* district); // the district of the map the player is in
    uint32_t (*preference)(unsigned pref);
};

// clang-format off
uint32_t                UiCtlDistrictProc(const FrameMsgHdr* hdr, const void* arg, void* out);
uint32_t                UiCtlDistrictDlgProc(const FrameMsgHdr* hdr, const void* arg, void* out);
void                    UiCtlDistrictSetSource(const UiDistrictSource* source); // null: the built-in one
const UiDistrictSource* UiCtlDistrictGetSource();
// clang-format on
