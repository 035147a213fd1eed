// Interface controls: frame procedures stacked on the frame system's class chains. A
// control's operations are frame messages from FRAME_MSG_EX sent through the small senders
// below, and it tells its parent about user actions with notifications from
// FRAME_NOTIFY_EX. Everything runs on the game thread inside frame messages.
#pragma once

#include <cstdint>
#include <string>

#include "engine/frame/frameapi.h"

constexpr uint32_t CTL_STYLE_TABSTOP = 0x1000; // takes the focus on a left press; a Tab stop

// Key codes the controls read.
constexpr uint32_t CTL_KEY_ESCAPE = 9;
constexpr uint32_t CTL_KEY_BACKSPACE = 18;
constexpr uint32_t CTL_KEY_DELETE = 19;
constexpr uint32_t CTL_KEY_ENTER = 20;
constexpr uint32_t CTL_KEY_SPACE = 21;
constexpr uint32_t CTL_KEY_TAB = 22;
constexpr uint32_t CTL_KEY_END = 23;
constexpr uint32_t CTL_KEY_HOME = 24;
constexpr uint32_t CTL_KEY_PAGE_DOWN = 26;
constexpr uint32_t CTL_KEY_PAGE_UP = 27;
constexpr uint32_t CTL_KEY_DOWN = 28;
constexpr uint32_t CTL_KEY_LEFT = 29;
constexpr uint32_t CTL_KEY_RIGHT = 30;
constexpr uint32_t CTL_KEY_UP = 31;
constexpr uint32_t CTL_KEY_F1 = 32; // F1-F12 are 32-43
constexpr uint32_t CTL_KEY_F12 = 43;
constexpr uint32_t CTL_KEY_PAD_ENTER = 105;
constexpr uint32_t CTL_KEY_UNKNOWN = 116; // the key table's code for a key it does not know

constexpr uint32_t CTL_MOD_ALT = 1;
constexpr uint32_t CTL_MOD_CTRL = 2;
constexpr uint32_t CTL_MOD_SHIFT = 4;

// Focus walk flags.
constexpr uint32_t CTL_FOCUS_BACKWARD = 1;
constexpr uint32_t CTL_FOCUS_SKIP_START = 2;

using CtlFocusCallback = uint32_t (*)(uint32_t frameId, uintptr_t user);

// clang-format off

// Default procedures and focus
uint32_t CtlDefProc(const FrameMsgHdr* hdr, const void* arg, void* out);    // base of every control
uint32_t CtlDefDlgProc(const FrameMsgHdr* hdr, const void* arg, void* out); // base of dialogs
uint32_t CtlFocusNext(uint32_t startId, uint32_t flags, CtlFocusCallback callback, uintptr_t user); // nonzero: stopped
uint32_t CtlFocusTabStop(uint32_t frameId, uintptr_t user);                 // focuses a tab stop
void     CtlEnableDescendants(uint32_t frameId, uint32_t enabled);          // popups left alone

// clang-format on

// Scroll bar: shows a position in an inclusive range and asks its owner to move; it never
// moves itself in answer to the user.
constexpr uint32_t CTL_SCROLL_STYLE_HORZ = 0x2000;
constexpr uint32_t CTL_SCROLL_STYLE_REVERSE = 0x4000;
constexpr uint32_t CTL_SCROLL_STYLE_ARROWS_ONLY = 0x8000;

constexpr uint32_t CTL_SCROLL_MSG_SKIN_SIZES = 70; // out: {thickness, arrow length}
constexpr uint32_t CTL_SCROLL_MSG_GET_ELEMENT = 71;
constexpr uint32_t CTL_SCROLL_MSG_GET_PAGE_SIZE = 72;
constexpr uint32_t CTL_SCROLL_MSG_GET_POS = 73;
constexpr uint32_t CTL_SCROLL_MSG_GET_RANGE = 74;
constexpr uint32_t CTL_SCROLL_MSG_ANIMATE = 75;   // arg: signed delta
constexpr uint32_t CTL_SCROLL_MSG_SHOW_SPAN = 76; // arg: CtlScrollRange*
constexpr uint32_t CTL_SCROLL_MSG_SET_PAGE_SIZE = 77;
constexpr uint32_t CTL_SCROLL_MSG_SET_POS = 78;
constexpr uint32_t CTL_SCROLL_MSG_SET_RANGE = 79; // arg: CtlScrollRange*

constexpr uint32_t CTL_SCROLL_NOTIFY_STEP_FORWARD = 6;
constexpr uint32_t CTL_SCROLL_NOTIFY_STEP_BACK = 7;
constexpr uint32_t CTL_SCROLL_NOTIFY_PAGE_FORWARD = 8;
constexpr uint32_t CTL_SCROLL_NOTIFY_PAGE_BACK = 9;
constexpr uint32_t CTL_SCROLL_NOTIFY_SET_POS = 10; // param1: the clamped position

struct CtlScrollRange {
    int32_t min;
    int32_t max;
};

// clang-format off
uint32_t CtlScrollProc(const FrameMsgHdr* hdr, const void* arg, void* out);
CtlScrollRange CtlScrollGetRange(uint32_t frameId);
uint32_t CtlScrollIsNeeded(uint32_t frameId);       // page size < count: the bar can move
uint32_t CtlScrollGetPageSize(uint32_t frameId);
int32_t  CtlScrollGetPos(uint32_t frameId);
void     CtlScrollSetPageSize(uint32_t frameId, uint32_t pageSize);
void     CtlScrollSetPos(uint32_t frameId, int32_t pos);
void     CtlScrollSetRange(uint32_t frameId, CtlScrollRange range);
// clang-format on

// Slider: an integer value in {min, max} picked by dragging a thumb, pressing the track or
// with the arrow keys. A range with max <= min holds the single value min.
constexpr uint32_t CTL_SLIDER_STYLE_VERTICAL = 0x2000;
constexpr uint32_t CTL_SLIDER_MSG_SET_RANGE = 70; // arg: CtlSliderRange*
constexpr uint32_t CTL_SLIDER_MSG_SET_VALUE = 71; // arg: signed value
constexpr uint32_t CTL_SLIDER_MSG_GET_VALUE = 72; // out: int32_t
constexpr uint32_t CTL_SLIDER_MSG_METRICS = 73;   // out: CtlSliderMetrics
constexpr uint32_t CTL_SLIDER_NOTIFY_PRESSED = 6;
constexpr uint32_t CTL_SLIDER_NOTIFY_CHANGED = 7;  // param1: the new value
constexpr uint32_t CTL_SLIDER_NOTIFY_RELEASED = 8; // param1: the final value

struct CtlSliderRange {
    int32_t min;
    int32_t max;
};

struct CtlSliderMetrics {
    float trackThickness;
    float thumbHeight;
    float thumbWidth;
};

// clang-format off
uint32_t CtlSliderProc(const FrameMsgHdr* hdr, const void* arg, void* out); // create: CtlSliderRange* or null
void     CtlSliderSetRange(uint32_t frameId, CtlSliderRange range);
void     CtlSliderSetValue(uint32_t frameId, int32_t value);
int32_t  CtlSliderGetValue(uint32_t frameId);
// clang-format on

// Progress bar: a current value against a maximum as a filled bar with an optional text; it
// can run by itself towards its maximum or towards 0.
constexpr uint32_t CTL_PROGRESS_STYLE_PERCENT = 0x2000;
constexpr uint32_t CTL_PROGRESS_STYLE_VALUES = 0x4000;
constexpr uint32_t CTL_PROGRESS_AUTO_TEXT_STYLE_MASK = 0x6000;
constexpr uint32_t CTL_PROGRESS_MSG_GET_VALUE = 70;
constexpr uint32_t CTL_PROGRESS_MSG_GET_MAX = 71;
constexpr uint32_t CTL_PROGRESS_MSG_SET_VALUE = 72;
constexpr uint32_t CTL_PROGRESS_MSG_SET_SPEED = 73; // arg: const float* increments per second
constexpr uint32_t CTL_PROGRESS_MSG_SET_MAX = 74;
constexpr uint32_t CTL_PROGRESS_MSG_SET_PERCENT = 75;
constexpr uint32_t CTL_PROGRESS_MSG_SET_TEXT = 76;  // arg: coded text or null
constexpr uint32_t CTL_PROGRESS_MSG_DRAW_TEXT = 77; // arg: FrameTextMsg*
constexpr uint32_t CTL_PROGRESS_MSG_DRAW_BAR = 78;  // arg: CtlProgressBarMsg*
constexpr uint32_t CTL_PROGRESS_MSG_REPAINT = 79;   // arg: part bits 1, 2 bar, 4 text
constexpr uint32_t CTL_PROGRESS_NOTIFY_RUN_ENDED = 6;

struct CtlProgressBarMsg {
    const FramePaintMsg* paint;
    const char16_t* text; // null when fewer than two units
    uint32_t current;
    uint32_t max;
};

// clang-format off
uint32_t   CtlProgressProc(const FrameMsgHdr* hdr, const void* arg, void* out);
uint32_t   CtlProgressGetValue(uint32_t frameId);
uint32_t   CtlProgressGetMax(uint32_t frameId);
void       CtlProgressSetValue(uint32_t frameId, uint32_t value);
void       CtlProgressSetMax(uint32_t frameId, uint32_t max);
void       CtlProgressSetPercent(uint32_t frameId, uint32_t percent);
void       CtlProgressSetText(uint32_t frameId, const char16_t* codedText); // null clears
void       CtlProgressSetIncrementsPerSecond(uint32_t frameId, float increments);
bool       CtlProgressRectIsVertical(const FrameRectF& rect);     // taller than wide
FrameRectF CtlProgressRotateRect(const FrameRectF& rect);        // vertical into horizontal
void       CtlProgressRotateModels(uint32_t count, HandleRec* const* models); // stands bars upright
// clang-format on

// Button: push button, check box or radio button with a coded or plain label, hot keys
// (Enter, Space, Escape and the label's underlined letter) and an optional blinking label.
constexpr uint32_t CTL_BTN_STYLE_CANCEL = 0x2000;
constexpr uint32_t CTL_BTN_STYLE_DEFAULT = 0x4000;
constexpr uint32_t CTL_BTN_STYLE_CHECKBOX = 0x8000;
constexpr uint32_t CTL_BTN_STYLE_ON_PRESS = 0x10000;
constexpr uint32_t CTL_BTN_STYLE_NO_MARK = 0x20000;
constexpr uint32_t CTL_BTN_STYLE_RADIO = 0x40000;
constexpr uint32_t CTL_BTN_STYLE_GROUP = 0x80000;
constexpr uint32_t CTL_BTN_STYLE_WIDTH_MASK = 0x300000; // minimum width: 1, 3, 4.5, 6 heights
constexpr uint32_t CTL_BTN_STYLE_PLAIN_KEYS = 0x400000;

constexpr uint32_t CTL_BTN_MSG_CLICK = 70;
constexpr uint32_t CTL_BTN_MSG_SET_CHECKED = 71;
constexpr uint32_t CTL_BTN_MSG_GET_CHECKED = 72;
constexpr uint32_t CTL_BTN_MSG_GET_PUSHED = 73;
constexpr uint32_t CTL_BTN_MSG_SET_IMAGE_INDEX = 74;
constexpr uint32_t CTL_BTN_MSG_SET_IMAGE_LIST = 75;
constexpr uint32_t CTL_BTN_MSG_SET_TEXT = 76;
constexpr uint32_t CTL_BTN_MSG_BLINK = 77; // arg: const float* period, null stops
constexpr uint32_t CTL_BTN_MSG_SET_PLAIN_TEXT = 78;
constexpr uint32_t CTL_BTN_MSG_DRAW_LABEL = 79;   // arg: FrameTextMsg*
constexpr uint32_t CTL_BTN_MSG_MARK_METRICS = 80; // out: CtlBtnMarkMetrics, answered by skins

constexpr uint32_t CTL_BTN_NOTIFY_CLICK = 6;
constexpr uint32_t CTL_BTN_NOTIFY_CHECKED = 7;
constexpr uint32_t CTL_BTN_NOTIFY_UNCHECKED = 8;

struct CtlBtnMarkMetrics {
    float height;
    float width;
    float spacing;
};

// clang-format off
uint32_t CtlBtnProc(const FrameMsgHdr* hdr, const void* arg, void* out); // create: coded text or null
void     CtlBtnClick(uint32_t frameId);
void     CtlBtnSetChecked(uint32_t frameId, uint32_t checked);          // raises nothing
uint32_t CtlBtnIsChecked(uint32_t frameId);
uint32_t CtlBtnIsPushed(uint32_t frameId);
void     CtlBtnSetText(uint32_t frameId, const char16_t* codedText);
void     CtlBtnSetPlainText(uint32_t frameId, const char16_t* text);
void     CtlBtnBlink(uint32_t frameId, const float* period);            // null stops
// clang-format on

// Frame list: child frames stacked in one column in the frame system's child order,
// optionally kept sorted by a compare function (nonzero: a sorts after b; ties keep order).
constexpr uint32_t CTL_FRAMELIST_STYLE_INCLUDE_HIDDEN = 0x2000;
constexpr uint32_t CTL_FRAMELIST_STYLE_FIT_WIDTH = 0x4000;
constexpr uint32_t CTL_FRAMELIST_STYLE_KEEP_SELECTION = 0x8000;
constexpr uint32_t CTL_FRAMELIST_STYLE_AUTO_SELECT = 0x10000;

constexpr uint32_t CTL_FRAMELIST_MSG_CLEAR = 70;
constexpr uint32_t CTL_FRAMELIST_MSG_ADD = 71;
constexpr uint32_t CTL_FRAMELIST_MSG_REMOVE = 72;
constexpr uint32_t CTL_FRAMELIST_MSG_FIND = 73;
constexpr uint32_t CTL_FRAMELIST_MSG_FIND_SHOWN = 74;
constexpr uint32_t CTL_FRAMELIST_MSG_GET_ITEM = 75;
constexpr uint32_t CTL_FRAMELIST_MSG_GET_RECT = 76;
constexpr uint32_t CTL_FRAMELIST_MSG_IS_EMPTY = 77;
constexpr uint32_t CTL_FRAMELIST_MSG_IS_SHOWN = 78;
constexpr uint32_t CTL_FRAMELIST_MSG_MOVE = 79;
constexpr uint32_t CTL_FRAMELIST_MSG_SORT = 80;
constexpr uint32_t CTL_FRAMELIST_MSG_PLACE = 81;
constexpr uint32_t CTL_FRAMELIST_MSG_SET_LAYOUT = 82;
constexpr uint32_t CTL_FRAMELIST_MSG_SET_MEASURE = 83;
constexpr uint32_t CTL_FRAMELIST_MSG_SET_SORT = 84;
constexpr uint32_t CTL_FRAMELIST_MSG_SHOW = 85;
constexpr uint32_t CTL_FRAMELIST_MSG_CLEAR_SELECTION = 86;
constexpr uint32_t CTL_FRAMELIST_MSG_GET_SELECTION = 87;
constexpr uint32_t CTL_FRAMELIST_MSG_SET_SELECTION = 88;

constexpr uint32_t CTL_FRAMELIST_NOTIFY_ITEM = 6;       // param1: const FrameNotifyMsg*
constexpr uint32_t CTL_FRAMELIST_NOTIFY_DESELECTED = 7; // param1: the code that was selected
constexpr uint32_t CTL_FRAMELIST_NOTIFY_SELECTED = 8;   // param1: the code now selected

// Relations of finding and moving items.
constexpr uint32_t CTL_FRAMELIST_AFTER = 0;
constexpr uint32_t CTL_FRAMELIST_BEFORE = 1;
constexpr uint32_t CTL_FRAMELIST_FIRST = 2;
constexpr uint32_t CTL_FRAMELIST_LAST = 3;

using CtlFrameListSortFunc = int (*)(uint32_t itemA, uint32_t itemB);
using CtlFrameListLayoutFunc = void (*)(const uint32_t* items, uint32_t count,
                                        const FrameLayoutMsg* msg);
using CtlFrameListMeasureFunc = void (*)(const uint32_t* items, uint32_t count,
                                         const FrameMeasureMsg* msg);

struct CtlFrameListItemDesc {
    uint32_t styles;
    uint32_t code;
    FrameProc proc;
    uintptr_t createParam;
};

struct CtlFrameListFindMsg {
    uint32_t relation;
    uint32_t code;
    uint32_t* frameId; // may be null
    uint32_t* codeOut; // may be null
};

struct CtlFrameListMoveMsg {
    uint32_t code;
    uint32_t relation;
    uint32_t siblingCode;
};

struct CtlFrameListShowMsg {
    uint32_t code;
    uint32_t shown;
};

struct CtlFrameListSelection {
    uint32_t hasSelection;
    uint32_t code;
};

// clang-format off
uint32_t CtlFrameListProc(const FrameMsgHdr* hdr, const void* arg, void* out);
uint32_t CtlFrameListSelectProc(const FrameMsgHdr* hdr, const void* arg, void* out);
uint32_t CtlFrameListAddItem(uint32_t frameId, uint32_t styles, uint32_t code, FrameProc proc,
                             uintptr_t createParam);          // the item's frame
void     CtlFrameListRemoveItem(uint32_t frameId, uint32_t code);
void     CtlFrameListClear(uint32_t frameId);
void     CtlFrameListFindItem(uint32_t frameId, uint32_t relation, uint32_t code, uint32_t* itemId,
                              uint32_t* itemCode);
void     CtlFrameListFindShownItem(uint32_t frameId, uint32_t relation, uint32_t code,
                                   uint32_t* itemId, uint32_t* itemCode);
uint32_t CtlFrameListGetItemFrameId(uint32_t frameId, uint32_t code); // 0 when none
void     CtlFrameListGetItemRect(uint32_t frameId, uint32_t code, FrameRectF* rect); // root units
uint32_t CtlFrameListIsEmpty(uint32_t frameId);
uint32_t CtlFrameListIsItemShown(uint32_t frameId, uint32_t code);
void     CtlFrameListMoveItem(uint32_t frameId, uint32_t code, uint32_t relation, uint32_t siblingCode);
void     CtlFrameListSort(uint32_t frameId);
void     CtlFrameListSetLayoutFunc(uint32_t frameId, CtlFrameListLayoutFunc func);
void     CtlFrameListSetMeasureFunc(uint32_t frameId, CtlFrameListMeasureFunc func);
void     CtlFrameListSetSortFunc(uint32_t frameId, CtlFrameListSortFunc func);
void     CtlFrameListShowItem(uint32_t frameId, uint32_t code, uint32_t shown);
void     CtlFrameListClearSelection(uint32_t frameId);
uint32_t CtlFrameListGetSelection(uint32_t frameId, uint32_t* selectedCode); // the has-selection flag
void     CtlFrameListSetSelection(uint32_t frameId, uint32_t code);
void     CtlFrameListResortItem(uint32_t frameId, uint32_t code); // one item re-placed by the sort rule
inline void CtlFrameListSetArrangeFunc(uint32_t frameId, CtlFrameListLayoutFunc func) { CtlFrameListSetLayoutFunc(frameId, func); }
// clang-format on

// Scroll view: shows one page frame through a window of its own size, with an optional
// header and scroll bars that appear when the page does not fit. Messages from 70 that are
// not the view's own go to the page, so a list in a view is talked to as the bare list.
constexpr uint32_t CTL_VIEW_STYLE_ALIGN_BOTTOM = 0x2000;
constexpr uint32_t CTL_VIEW_STYLE_ALIGN_RIGHT = 0x4000;
constexpr uint32_t CTL_VIEW_STYLE_SCROLL_ON_BOTTOM = 0x8000;
constexpr uint32_t CTL_VIEW_STYLE_SCROLL_ON_LEFT = 0x10000;
constexpr uint32_t CTL_VIEW_STYLE_SCROLL_ON_RIGHT = 0x20000;
constexpr uint32_t CTL_VIEW_STYLE_SCROLL_ON_TOP = 0x40000;
constexpr uint32_t CTL_VIEW_STYLE_SCROLL_ALWAYS = 0x80000;

constexpr uint32_t CTL_VIEW_MSG_SHOW_HEADER = 0x7FFFFFF3;
constexpr uint32_t CTL_VIEW_MSG_SET_VSCROLL_POS = 0x7FFFFFF4;
constexpr uint32_t CTL_VIEW_MSG_SET_PAGE = 0x7FFFFFF5;
constexpr uint32_t CTL_VIEW_MSG_SET_SCROLL_STEP = 0x7FFFFFF6;
constexpr uint32_t CTL_VIEW_MSG_SET_HSCROLL_POS = 0x7FFFFFF7;
constexpr uint32_t CTL_VIEW_MSG_SET_HEADER = 0x7FFFFFF8;
constexpr uint32_t CTL_VIEW_MSG_ENSURE_VISIBLE = 0x7FFFFFF9;
constexpr uint32_t CTL_VIEW_MSG_SHOW_SCROLL_BARS = 0x7FFFFFFA;
constexpr uint32_t CTL_VIEW_MSG_GET_VSCROLL_DATA = 0x7FFFFFFB;
constexpr uint32_t CTL_VIEW_MSG_GET_PAGE = 0x7FFFFFFC;
constexpr uint32_t CTL_VIEW_MSG_SCROLL_SKIN =
    0x7FFFFFFD; // out: FrameProc, answered by derived views
constexpr uint32_t CTL_VIEW_MSG_GET_HSCROLL_DATA = 0x7FFFFFFE;
constexpr uint32_t CTL_VIEW_MSG_GET_HEADER = 0x7FFFFFFF;
constexpr uint32_t CTL_VIEW_NOTIFY_PAGE_SIZE = 0x7FFFFFFF; // param1: const CtlViewSizeChange*

struct CtlViewPageDesc {
    uint32_t styles;
    FrameProc proc;
    uintptr_t createParam;
};

struct CtlViewScrollData {
    uint32_t pageSize;
    int32_t min;
    int32_t max;
    int32_t pos;
};

struct CtlViewSizeChange {
    FramePoint oldSize;
    CtlViewScrollData oldH;
    CtlViewScrollData oldV;
    FramePoint newSize;
    CtlViewScrollData newH;
    CtlViewScrollData newV;
};

// clang-format off
uint32_t CtlViewProc(const FrameMsgHdr* hdr, const void* arg, void* out); // create: CtlViewPageDesc* or null
uint32_t CtlViewClipProc(const FrameMsgHdr* hdr, const void* arg, void* out);
void     CtlViewShowHeader(uint32_t frameId, uint32_t shown);
void     CtlViewSetVScrollPos(uint32_t frameId, int32_t pos);
void     CtlViewSetHScrollPos(uint32_t frameId, int32_t pos);
void     CtlViewSetPage(uint32_t frameId, uint32_t styles, FrameProc proc, uintptr_t createParam);
void     CtlViewSetHeader(uint32_t frameId, uint32_t styles, FrameProc proc, uintptr_t createParam);
void     CtlViewSetScrollStep(uint32_t frameId, int32_t step);
void     CtlViewEnsureVisible(uint32_t frameId, const FrameRectF& rect); // page coordinates
void     CtlViewShowScrollBars(uint32_t frameId, uint32_t shown);
void     CtlViewGetVScrollData(uint32_t frameId, CtlViewScrollData* data);
void     CtlViewGetHScrollData(uint32_t frameId, CtlViewScrollData* data);
uint32_t CtlViewGetPage(uint32_t frameId);
uint32_t CtlViewGetHeader(uint32_t frameId);
// clang-format on

// Page control: one of several page frames, picked through a row of tab buttons. A page has
// a child code c >= 0 and its tab button the code ~c.
constexpr uint32_t CTL_PAGE_STYLE_HIDE_SINGLE_TAB = 0x2000;
constexpr uint32_t CTL_PAGE_STYLE_FIT_PAGE_HEIGHT = 0x8000;
constexpr uint32_t CTL_PAGE_STYLE_FIT_PAGE_WIDTH = 0x10000;
constexpr uint32_t CTL_PAGE_STYLE_WRAP_TABS = 0x20000;

constexpr uint32_t CTL_PAGE_MSG_ADD = 70;
constexpr uint32_t CTL_PAGE_MSG_DISABLE = 71;
constexpr uint32_t CTL_PAGE_MSG_ENABLE = 72;
constexpr uint32_t CTL_PAGE_MSG_GET_CURRENT = 73;
constexpr uint32_t CTL_PAGE_MSG_GET_PAGE_FRAME = 74;
constexpr uint32_t CTL_PAGE_MSG_GET_PAGE_CODE = 75;
constexpr uint32_t CTL_PAGE_MSG_IS_ENABLED = 76;
constexpr uint32_t CTL_PAGE_MSG_SET_CURRENT = 77;
constexpr uint32_t CTL_PAGE_MSG_METRICS = 78; // arg: tabs-hidden flag; out: CtlPageMetrics

constexpr uint32_t CTL_PAGE_NOTIFY_CHANGED = 6; // param1: the page code
constexpr uint32_t CTL_PAGE_NOTIFY_PAGE = 7;    // param1: const CtlPageNotice*

struct CtlPageDesc {
    uintptr_t tabParam; // the tab button's create parameter (its label)
    uint32_t pageStyles;
    int32_t pageCode;
    FrameProc pageProc;
    uintptr_t pageParam;
};

struct CtlPageMetrics {
    FrameProc pageClass;
    FrameProc tabClass;
    float tabLeftInset;
    float tabGap;
    float pageGap;
    float tabRowHeight;
    float minTabWidth;
};

struct CtlPageNotice {
    int32_t pageCode;
    uint32_t notifyId;
    uintptr_t param1;
};

// clang-format off
uint32_t CtlPageProc(const FrameMsgHdr* hdr, const void* arg, void* out);
uint32_t CtlPageAddPage(uint32_t frameId, uintptr_t tabParam, uint32_t pageStyles, int32_t pageCode,
                        FrameProc pageProc, uintptr_t pageParam); // the page frame
uint32_t CtlPageGetPageFrame(uint32_t frameId, int32_t pageCode);
int32_t  CtlPageGetPageCode(uint32_t frameId, int32_t btnCode);
uint32_t CtlPageIsPageEnabled(uint32_t frameId, int32_t pageCode);
int32_t  CtlPageGetCurrent(uint32_t frameId);                    // -1 when none
void     CtlPageSetCurrent(uint32_t frameId, int32_t pageCode);   // raises nothing
void     CtlPageEnablePage(uint32_t frameId, int32_t pageCode, uint32_t enabled);
// clang-format on

// Static text: one coded or plain string in the frame's text style; never a mouse target.
constexpr uint32_t CTLTEXT_STYLE_CENTER = 0x4000;
constexpr uint32_t CTLTEXT_STYLE_RIGHT = 0x8000;
constexpr uint32_t CTLTEXT_STYLE_BOTTOM = 0x10000;
constexpr uint32_t CTLTEXT_STYLE_VCENTER = 0x20000;
constexpr uint32_t CTLTEXT_STYLE_SINGLE_LINE = 0x80000;
constexpr uint32_t CTLTEXT_STYLE_MODEL = 0x100000;

constexpr uint32_t CTLTEXT_MSG_GET_CODED = 70; // out: std::u16string*
constexpr uint32_t CTLTEXT_MSG_GET_COLOR = 71;
constexpr uint32_t CTLTEXT_MSG_GET_SHOWN = 72;       // out: std::u16string*
constexpr uint32_t CTLTEXT_MSG_SET_MODEL_COLOR = 73; // arg: const uint32_t*
constexpr uint32_t CTLTEXT_MSG_SET_COLOR = 74;       // arg: const uint32_t*
constexpr uint32_t CTLTEXT_MSG_SET_FLAGS = 75;
constexpr uint32_t CTLTEXT_MSG_SET_TEXT = 76;
constexpr uint32_t CTLTEXT_MSG_SET_PLAIN = 77;
constexpr uint32_t CTLTEXT_NOTIFY_DECODED = 6; // param1: the decode's caller value

// clang-format off
uint32_t CtlTextProc(const FrameMsgHdr* hdr, const void* arg, void* out); // create: {coded text} record or null
void     CtlTextGetCodedText(uint32_t frameId, std::u16string* text);
void     CtlTextGetDecodedText(uint32_t frameId, std::u16string* text);   // empty until decoded
void     CtlTextSetColor(uint32_t frameId, const uint32_t* argb);        // 0: the style's colour
void     CtlTextSetText(uint32_t frameId, const char16_t* codedText);
void     CtlTextSetDecodedText(uint32_t frameId, const char16_t* text);
void     CtlTextSetModelColor(uint32_t frameId, uint32_t argb); // recolours the built text (model style only)
inline void CtlTextGetText(uint32_t frameId, std::u16string* text) { CtlTextGetCodedText(frameId, text); }
// clang-format on

// Edit: one line of text with a cursor and a selection, filtered by style, with a maximum
// length, clipboard copy, cut and paste, a hint while empty and a password mode whose text
// is never copied out except to its owner and is wiped when the control is destroyed.
constexpr uint32_t CTL_EDIT_STYLE_ALPHA = 0x2000;
constexpr uint32_t CTL_EDIT_STYLE_LOWERCASE = 0x4000;
constexpr uint32_t CTL_EDIT_STYLE_UPPERCASE = 0x8000;
constexpr uint32_t CTL_EDIT_STYLE_NO_PASTE = 0x10000;
constexpr uint32_t CTL_EDIT_STYLE_ENABLE_IME = 0x20000;
constexpr uint32_t CTL_EDIT_STYLE_MULTILINE = 0x80000;
constexpr uint32_t CTL_EDIT_STYLE_MULTIWORD = 0x100000;
constexpr uint32_t CTL_EDIT_STYLE_NO_NEWLINE = 0x200000;
constexpr uint32_t CTL_EDIT_STYLE_NO_WHITESPACE = 0x400000;
constexpr uint32_t CTL_EDIT_STYLE_NUMERIC = 0x800000;
constexpr uint32_t CTL_EDIT_STYLE_PASSWORD = 0x1000000;
constexpr uint32_t CTL_EDIT_STYLE_KEEP_SELECTION = 0x2000000;

constexpr uint32_t CTL_EDIT_MSG_IS_READ_ONLY = 70;
constexpr uint32_t CTL_EDIT_MSG_GET_TEXT = 71; // arg: capacity; out: char16_t buffer
constexpr uint32_t CTL_EDIT_MSG_GET_LENGTH = 72;
constexpr uint32_t CTL_EDIT_MSG_SET_CLASSES = 73; // arg: CtlEditClasses*
constexpr uint32_t CTL_EDIT_MSG_SET_MAX = 74;
constexpr uint32_t CTL_EDIT_MSG_SET_READ_ONLY = 75;
constexpr uint32_t CTL_EDIT_MSG_SET_HINT = 76;      // arg: coded text or null
constexpr uint32_t CTL_EDIT_MSG_SET_SELECTION = 77; // arg: CtlEditSelection*
constexpr uint32_t CTL_EDIT_MSG_SET_TEXT = 78;
constexpr uint32_t CTL_EDIT_MSG_DRAW_TEXT = 79;  // arg: FrameTextMsg*
constexpr uint32_t CTL_EDIT_MSG_CAPS_QUERY = 80; // out: CtlEditCapsQuery, answered by skins
constexpr uint32_t CTL_EDIT_MSG_IME_PROCS = 81;  // out: CtlEditImeProcs, answered by skins

constexpr uint32_t CTL_EDIT_NOTIFY_CHANGED = 6;
constexpr uint32_t CTL_EDIT_NOTIFY_FOCUS = 7;
constexpr uint32_t CTL_EDIT_NOTIFY_UNFOCUS = 8;
constexpr uint32_t CTL_EDIT_NOTIFY_ENTER = 9;
constexpr uint32_t CTL_EDIT_NOTIFY_ESCAPE = 10;
constexpr uint32_t CTL_EDIT_NOTIFY_TAB = 11;

struct CtlEditSelection {
    uint32_t cursorIndex;
    uint32_t selectionTermIndex;
};

// The caps-lock warning of a password edit: no text, no warning.
struct CtlEditCapsQuery {
    const char16_t* codedText;
    FrameProc classProc; // added on top of the warning when given
};

// The procedures of the edit's input-method windows; a null one is not created.
struct CtlEditImeProcs {
    FrameProc candidates;
    FrameProc reading;
    FrameProc scroll;
};

struct CtlEditClasses {
    uint32_t count;
    const uint32_t* values;
};

// clang-format off
uint32_t CtlEditProc(const FrameMsgHdr* hdr, const void* arg, void* out);
uint32_t CtlEditIsReadOnly(uint32_t frameId);
void     CtlEditGetText(uint32_t frameId, uint32_t capacity, char16_t* buffer);
uint32_t CtlEditGetTextLength(uint32_t frameId);
void     CtlEditSetSelection(uint32_t frameId, uint32_t cursor, uint32_t selection);
void     CtlEditSetText(uint32_t frameId, const char16_t* text);
void     CtlEditSetMaxChars(uint32_t frameId, uint32_t maxChars);       // counts the terminator
void     CtlEditSetReadOnly(uint32_t frameId, uint32_t readOnly);
void     CtlEditSetHint(uint32_t frameId, const char16_t* codedText);   // null clears
// clang-format on

// Text button: a piece of text that acts as a button, drawn in a colour that changes under
// the mouse (the links of marked-up text are made of them).
constexpr uint32_t CTL_TEXTBTN_STYLE_ON_PRESS = 0x2000;
constexpr uint32_t CTL_TEXTBTN_MSG_CLICK = 70;
constexpr uint32_t CTL_TEXTBTN_MSG_GET_COLOR = 71;
constexpr uint32_t CTL_TEXTBTN_MSG_GET_HOVER_COLOR = 72;
constexpr uint32_t CTL_TEXTBTN_MSG_GET_TEXT = 73; // arg: CtlTextBtnBuffer*
constexpr uint32_t CTL_TEXTBTN_MSG_GET_LENGTH = 74;
constexpr uint32_t CTL_TEXTBTN_MSG_SET_COLOR = 75;   // arg: const uint32_t*
constexpr uint32_t CTL_TEXTBTN_MSG_SET_EFFECTS = 76; // arg: const uint32_t*
constexpr uint32_t CTL_TEXTBTN_MSG_SET_HOVER_COLOR = 77;
constexpr uint32_t CTL_TEXTBTN_MSG_SET_MODEL_COLOR = 78;
constexpr uint32_t CTL_TEXTBTN_MSG_SET_TEXT = 79;  // arg: coded text
constexpr uint32_t CTL_TEXTBTN_MSG_SET_PLAIN = 80; // arg: CtlTextBtnPlain*
constexpr uint32_t CTL_TEXTBTN_NOTIFY_CLICK = 6;
constexpr uint32_t CTL_TEXTBTN_NOTIFY_HOVER = 7;
constexpr uint32_t CTL_TEXTBTN_NOTIFY_DECODED = 8;

struct CtlTextBtnBuffer {
    char16_t* buffer;
    uint32_t capacity;
};

struct CtlTextBtnPlain {
    const char16_t* text;
    uint32_t maxCount;
};

// clang-format off
uint32_t CtlTextBtnProc(const FrameMsgHdr* hdr, const void* arg, void* out); // create: coded text or null
void     CtlTextBtnGetText(uint32_t frameId, char16_t* buffer, uint32_t capacity);
void     CtlTextBtnSetTextEffects(uint32_t frameId, uint32_t effects);
void     CtlTextBtnSetText(uint32_t frameId, const char16_t* codedText);
void     CtlTextBtnSetPlainText(uint32_t frameId, const char16_t* text, uint32_t maxCount);
// clang-format on

// Multi-column list: rows of cells in fixed columns, an optional header row, a vertical scroll
// bar, one selected row and a hovered cell. Rows keep the order the caller gives them.
constexpr uint32_t CTL_LIST_STYLE_HEADER = 0x2000;
constexpr uint32_t CTL_LIST_STYLE_SCROLL_LEFT = 0x4000;
constexpr uint32_t CTL_LIST_STYLE_NO_SELECT = 0x8000;
constexpr uint32_t CTL_LIST_STYLE_ORIGIN_BOTTOM = 0x10000;
constexpr uint32_t CTL_LIST_STYLE_OWNER_CELLS = 0x20000;
constexpr uint32_t CTL_LIST_STYLE_SCROLL_ALWAYS = 0x40000;

constexpr uint32_t CTL_LIST_INDEX_HEADER = 0;
constexpr uint32_t CTL_LIST_INDEX_NULL = 0xFFFFFFFF;

constexpr uint32_t CTL_LIST_MSG_INSERT = 70; // arg: one CtlListItem per column
constexpr uint32_t CTL_LIST_MSG_CLEAR = 71;
constexpr uint32_t CTL_LIST_MSG_REMOVE = 72;     // arg: row, -1 the selection
constexpr uint32_t CTL_LIST_MSG_DROP_SIZES = 73; // arg: CtlListCellRef*
constexpr uint32_t CTL_LIST_MSG_FIND = 74;       // out: CtlListItem*, row written to index
constexpr uint32_t CTL_LIST_MSG_HIT_TEST = 75;   // arg: CtlListHitMsg*
constexpr uint32_t CTL_LIST_MSG_GET_ITEM = 76;   // out: CtlListItem*
constexpr uint32_t CTL_LIST_MSG_GET_COUNT = 77;
constexpr uint32_t CTL_LIST_MSG_METRICS = 78; // out: CtlListMetrics, answered by skins
constexpr uint32_t CTL_LIST_MSG_GET_TOP = 79;
constexpr uint32_t CTL_LIST_MSG_GET_SELECTION = 80;
constexpr uint32_t CTL_LIST_MSG_ACTIVATE = 81; // arg: CtlListRowPoint*
constexpr uint32_t CTL_LIST_MSG_MOVE = 82;     // arg: CtlListMoveMsg*
constexpr uint32_t CTL_LIST_MSG_CONTEXT = 83;  // arg: CtlListRowPoint*
constexpr uint32_t CTL_LIST_MSG_SET_IMAGE_LIST = 84;
constexpr uint32_t CTL_LIST_MSG_SET_ITEM = 85; // arg: CtlListItem*
constexpr uint32_t CTL_LIST_MSG_SET_TOP = 86;
constexpr uint32_t CTL_LIST_MSG_ADD_SCROLL_CLASS = 87;
constexpr uint32_t CTL_LIST_MSG_SET_SELECTION = 88; // raises nothing
constexpr uint32_t CTL_LIST_MSG_DRAW_TEXT = 89;     // arg: FrameTextMsg*
constexpr uint32_t CTL_LIST_MSG_DRAW_DISABLED = 90;
constexpr uint32_t CTL_LIST_MSG_DRAW_SELECTED = 91;

constexpr uint32_t CTL_LIST_NOTIFY_DOUBLE_CLICK = 6;  // param1: const CtlListCellPoint*
constexpr uint32_t CTL_LIST_NOTIFY_REMOVING = 7;      // param1: the row
constexpr uint32_t CTL_LIST_NOTIFY_PRESS = 8;         // param1: const CtlListPressNote*
constexpr uint32_t CTL_LIST_NOTIFY_BUILD_CELL = 9;    // param1: CtlListBuildNote*
constexpr uint32_t CTL_LIST_NOTIFY_ACTIVATE = 10;     // param1: const CtlListRowPoint*
constexpr uint32_t CTL_LIST_NOTIFY_MEASURE_CELL = 11; // param1: CtlListMeasureNote*
constexpr uint32_t CTL_LIST_NOTIFY_DRAG_END = 12;     // 12-15: const CtlListDragNote*
constexpr uint32_t CTL_LIST_NOTIFY_CONTEXT = 16;      // param1: const CtlListRowPoint*
constexpr uint32_t CTL_LIST_NOTIFY_SELECTION = 17;    // param1: the selection
constexpr uint32_t CTL_LIST_NOTIFY_CELL_ENTER = 18;   // param1: const CtlListHoverNote*
constexpr uint32_t CTL_LIST_NOTIFY_CELL_LEAVE = 19;

// A cell as the list takes and gives it; the mask names the fields that count.
struct CtlListItem {
    static constexpr uint32_t FIELD_DATA = 0x1;
    static constexpr uint32_t FIELD_FLAGS = 0x2;
    static constexpr uint32_t FIELD_IMAGES = 0x4;
    static constexpr uint32_t FIELD_INDEX = 0x8; // inserting: at index
    static constexpr uint32_t FIELD_VALUE = 0x10;
    static constexpr uint32_t FIELD_TEXT = 0x20;
    static constexpr uint32_t FIELD_DRAW = 0x40;
    static constexpr uint32_t FLAG_DISABLED = 0x1;    // not selectable; its text drawn disabled
    static constexpr uint32_t FLAG_SINGLE_LINE = 0x2; // text laid out on one line

    uint32_t fieldMask;
    uint32_t dataBytes;
    void* data; // read from when writing, written to when reading
    uint32_t flags;
    uint32_t imageCount;
    uint32_t* images;
    uint32_t index;
    uint32_t column;
    uint32_t value;
    uint32_t textCapacity; // reading: characters the buffer holds
    const char16_t* text;  // writing: coded text; finding: the decoded text
    char16_t* textBuffer;  // reading
    uint32_t draw1;        // text effects
    uint32_t draw2;
};

struct CtlListCreate {
    uint32_t columns;
    const float* widths; // columns - 1 fractions of the client width
    const CtlListItem* headerItems;
};

struct CtlListMetrics {
    FrameProc scrollClass;
    float leftBorder;
    float bottomBorder;
    float rightBorder;
    float topBorder;
    float rowSpacing;
    float columnSpacing;
};

struct CtlListCellRef {
    uint32_t row; // -1: all
    uint32_t column;
};

struct CtlListHitMsg {
    FramePoint point;
    uint32_t* row;
    uint32_t* column;
};

struct CtlListRowPoint {
    uint32_t row;
    FramePoint point;
};

struct CtlListMoveMsg {
    uint32_t srcIndex;
    uint32_t dstIndex;
};

struct CtlListCellPoint {
    uint32_t row;
    uint32_t column;
    FramePoint point; // in the parent
};

struct CtlListPressNote {
    uint32_t row;
    uint32_t column;
    uint32_t value;
    FramePoint point; // in the parent
    FramePoint inCell;
    FramePoint cellSize;
    uint32_t buttonState;
    uint32_t mods;
};

struct CtlListBuildNote {
    uint32_t row;
    uint32_t column;
    FrameRectF rect;
    FramePoint size;
    FrameModelList* models; // the parent appends models; the list adds and releases them
};

struct CtlListMeasureNote {
    uint32_t row;
    uint32_t column;
    FramePoint size; // in: the room; out: the cell's size
};

struct CtlListDragNote {
    uint32_t row;
    uint32_t value;
    FramePoint point; // in the parent
    uint32_t msgId;
    FramePoint inCell;
};

struct CtlListHoverNote {
    uint32_t row;
    uint32_t column;
    uint32_t value;
    FramePoint point; // in the parent
    FramePoint inCell;
};

// clang-format off
uint32_t CtlListProc(const FrameMsgHdr* hdr, const void* arg, void* out); // create: CtlListCreate* or null
void     CtlListInsertRow(uint32_t frameId, const CtlListItem* cells);   // one per column
void     CtlListClear(uint32_t frameId);
void     CtlListRemoveRow(uint32_t frameId, uint32_t row);
uint32_t CtlListFindRow(uint32_t frameId, CtlListItem* item);           // the row, -1 when none
uint32_t CtlListHitTest(uint32_t frameId, FramePoint point, uint32_t* column);
void     CtlListGetItem(uint32_t frameId, CtlListItem* item);
uint32_t CtlListGetCount(uint32_t frameId);                             // the header included
uint32_t CtlListGetTop(uint32_t frameId);
uint32_t CtlListGetSelection(uint32_t frameId);
void     CtlListMoveRow(uint32_t frameId, uint32_t srcIndex, uint32_t dstIndex);
void     CtlListSetImageList(uint32_t frameId, HFrameImageList list);
void     CtlListSetItem(uint32_t frameId, const CtlListItem* item);
void     CtlListSetTop(uint32_t frameId, uint32_t row);
void     CtlListSetSelection(uint32_t frameId, uint32_t row);
// clang-format on

// Drop list: one line showing the selected item; opened, it shows every item in a popup list
// below the control (above it when there is no room below) from which the user picks one.
constexpr uint32_t CTL_DROPLIST_STYLE_ROW_FLAG = 0x2000; // every row of the opened list gets flag 2
constexpr uint32_t CTL_DROPLIST_INDEX_NULL = 0xFFFFFFFF;
constexpr uint32_t CTL_DROPLIST_LIST = 0; // the opened list's child code

constexpr uint32_t CTL_DROPLIST_MSG_ADD = 70;          // arg: CtlDropListAddMsg*
constexpr uint32_t CTL_DROPLIST_MSG_ADD_DISABLED = 71; // arg: CtlDropListAddMsg*
constexpr uint32_t CTL_DROPLIST_MSG_CLEAR = 72;
constexpr uint32_t CTL_DROPLIST_MSG_CLOSE = 73;
constexpr uint32_t CTL_DROPLIST_MSG_GET_COUNT = 74;
constexpr uint32_t CTL_DROPLIST_MSG_SKIN = 75; // out: CtlDropListSkin, answered by skins
constexpr uint32_t CTL_DROPLIST_MSG_GET_SELECTION = 76;
constexpr uint32_t CTL_DROPLIST_MSG_GET_TEXT = 77;  // arg: CtlDropListTextMsg*
constexpr uint32_t CTL_DROPLIST_MSG_GET_VALUE = 78; // arg: CtlDropListValueMsg*
constexpr uint32_t CTL_DROPLIST_MSG_OPEN = 79;
constexpr uint32_t CTL_DROPLIST_MSG_SET_LIST_SIZE = 80; // arg: const float*
constexpr uint32_t CTL_DROPLIST_MSG_SET_SELECTION = 81; // raises nothing
constexpr uint32_t CTL_DROPLIST_MSG_SET_SORT = 82;
constexpr uint32_t CTL_DROPLIST_MSG_SET_VALUE = 83; // arg: CtlDropListSetValueMsg*
constexpr uint32_t CTL_DROPLIST_MSG_DRAW_TEXT = 84; // arg: FrameTextMsg*

constexpr uint32_t CTL_DROPLIST_NOTIFY_CHANGED = 6; // param1: the new selection
constexpr uint32_t CTL_DROPLIST_NOTIFY_CLOSED = 7;
constexpr uint32_t CTL_DROPLIST_NOTIFY_OPENED = 8;

// Nonzero: a sorts after b.
using CtlDropListSortFunc = int (*)(const char16_t* textA, uint32_t valueA, const char16_t* textB,
                                    uint32_t valueB);

struct CtlDropListAddMsg {
    const char16_t* codedText;
    uint32_t value;
};

struct CtlDropListTextMsg {
    uint32_t index;
    uint32_t capacity;
    char16_t* buffer;
};

struct CtlDropListValueMsg {
    uint32_t index;
    uint32_t* value;
};

struct CtlDropListSetValueMsg {
    uint32_t index; // -1: the last item
    uint32_t value;
};

struct CtlDropListSkin {
    FrameProc listProc; // null: the default list
    float leftOffset;
    float extraWidth;
    float offsetBelow;
    float offsetAbove;
};

// clang-format off
uint32_t CtlDropListProc(const FrameMsgHdr* hdr, const void* arg, void* out); // create: coded strings ended by an empty one, or null
uint32_t CtlDropListHookProc(const FrameMsgHdr* hdr, const void* arg, void* out);
uint32_t CtlDropListDefListProc(const FrameMsgHdr* hdr, const void* arg, void* out);
void     CtlDropListAddItem(uint32_t frameId, const char16_t* codedText, uint32_t value);
void     CtlDropListAddItemDisabled(uint32_t frameId, const char16_t* codedText, uint32_t value);
void     CtlDropListClear(uint32_t frameId);
void     CtlDropListClose(uint32_t frameId);
uint32_t CtlDropListGetCount(uint32_t frameId);
uint32_t CtlDropListGetSelection(uint32_t frameId);
void     CtlDropListGetItemText(uint32_t frameId, uint32_t index, uint32_t capacity, char16_t* buffer);
uint32_t CtlDropListGetItemValue(uint32_t frameId, uint32_t index);
bool     CtlDropListIsOpen(uint32_t frameId);
void     CtlDropListOpen(uint32_t frameId);
void     CtlDropListSetListSize(uint32_t frameId, float size);
void     CtlDropListSetSelection(uint32_t frameId, uint32_t index); // -1: the last item
void     CtlDropListSetSortFunc(uint32_t frameId, CtlDropListSortFunc func);
void     CtlDropListSetItemValue(uint32_t frameId, uint32_t index, uint32_t value);
// clang-format on

// Input-method windows of the edit: they show what the input method reports, fed with its
// records by message 70.
constexpr uint32_t CTL_IME_MSG_SHOW = 70;      // arg: the input method's record
constexpr uint32_t CTL_IME_MSG_DRAW_TEXT = 71; // reading window; arg: FrameTextMsg*
constexpr uint32_t CTL_IME_READING_STRINGS = 20;

constexpr uint32_t CTL_IMECAND_MSG_CONFIG = 71; // out: CtlImeCandConfig, pre-filled with defaults

// The candidate list as the input method delivers it: show is the vertical flag, style the
// number of the first row (1, or 0 for input methods that number from 0), strings the
// candidates on this page, selection -1 when the input method has none.
using CtlImeCandList = FrameImeCandidateMsg;

// The candidate window's children and metrics; any class above may change them.
struct CtlImeCandConfig {
    FrameProc nextPageProc;
    FrameProc prevPageProc;
    FrameProc itemProc;
    FrameProc scrollProc;
    FrameProc pageTextProc;
    float buttonGap;       // left of the "<" button
    float scrollGap;       // left of the scroll bar
    float pageTextGap;     // left of the page text
    float horzNumberWidth; // number column in a row of candidates
    float vertMinWidth;    // least width of a column of candidates
    float vertNumberWidth; // number column in a column of candidates
};

// clang-format off
uint32_t CtlImeCandProc(const FrameMsgHdr* hdr, const void* arg, void* out);    // fed a CtlImeCandList
uint32_t CtlImeCandPageNextProc(const FrameMsgHdr* hdr, const void* arg, void* out); // ">" button
uint32_t CtlImeCandPagePrevProc(const FrameMsgHdr* hdr, const void* arg, void* out); // "<" button
uint32_t CtlImeCandItemProc(const FrameMsgHdr* hdr, const void* arg, void* out);     // a numbered row
uint32_t CtlImeReadingProc(const FrameMsgHdr* hdr, const void* arg, void* out); // fed a FrameImeReadingMsg
// Image-list image: one image of a frame image list at its natural size. Image: a region of
// a material stretched, fitted inside or cropped to cover the frame. Neither takes the mouse
// until its owner sets the frame's mouse flags; both then report presses, hovering and drag
// starts with the mouse record.
constexpr uint32_t CTL_IMAGE_NONE = 0xFFFFFFFF;
constexpr uint32_t CTL_IMAGELIST_MSG_GET_IMAGE = 70; // out: CtlImageListImage, a new list reference
constexpr uint32_t CTL_IMAGELIST_MSG_GET_INDEX = 71;
constexpr uint32_t CTL_IMAGELIST_MSG_SET_INDEX = 72;
constexpr uint32_t CTL_IMAGELIST_MSG_SET_IMAGE = 73; // arg: const CtlImageListImage*

constexpr uint32_t CTL_IMAGE_STYLE_COVER = 0x2000;          // fill the frame, crop centred
constexpr uint32_t CTL_IMAGE_STYLE_COVER_ANCHORED = 0x4000; // crop keeps the top-left corner
constexpr uint32_t CTL_IMAGE_STYLE_CONTAIN = 0x8000;        // fit inside, centred
constexpr uint32_t CTL_IMAGE_MSG_TO_FRAME = 70;             // arg: CtlImagePointMsg*
constexpr uint32_t CTL_IMAGE_MSG_TO_IMAGE = 71;             // arg: CtlImagePointMsg*
constexpr uint32_t CTL_IMAGE_MSG_SET_IMAGE = 72;            // arg: const CtlImageProps*
constexpr uint32_t CTL_IMAGE_MSG_SET_TEX_TRANSFORMS = 73;   // arg: const CtlImageTexTransforms*

constexpr uint32_t CTL_IMAGE_NOTIFY_HOVER = 6; // param1: the mouse record
constexpr uint32_t CTL_IMAGE_NOTIFY_PRESS = 7;
constexpr uint32_t CTL_IMAGE_NOTIFY_DRAG = 8;

struct CtlImageListImage {
    HFrameImageList imageList;
    uint32_t imageIndex;
};

struct CtlImageProps {
    HandleRec* material;
    FramePoint texSize;
    FramePoint texPos;
    FramePoint naturalSize;
};

struct CtlImageTexTransform {
    uint32_t slot;
    float matrix[3][4];
};

struct CtlImageTexTransforms {
    uint32_t count;
    const CtlImageTexTransform* entries;
};

// Normalised image coordinates (v counts upward) against frame coordinates.
struct CtlImagePointMsg {
    FramePoint point;
    FramePoint* result;
};

// clang-format off
uint32_t CtlImageListProc(const FrameMsgHdr* hdr, const void* arg, void* out); // create: CtlImageListImage* or null
void     CtlImageListGetImage(uint32_t frameId, HFrameImageList* list, uint32_t* index); // list: the caller's reference
uint32_t CtlImageListGetIndex(uint32_t frameId);
void     CtlImageListSetImage(uint32_t frameId, HFrameImageList list, uint32_t index);
uint32_t CtlImageProc(const FrameMsgHdr* hdr, const void* arg, void* out);     // create: CtlImageProps* or null
void     CtlImageSetImage(uint32_t frameId, HandleRec* material, const FramePoint* naturalSize,
                          const FramePoint* texSize, const FramePoint* texPos);
void     CtlImageSetMaterial(uint32_t frameId, const CtlImageProps* props); // the same message as a record
// clang-format on

// The image control under the name the game windows use.
inline constexpr FrameProc CtlImgProc = CtlImageProc;

// Marked-up text: decoded text with tags wrapped into the frame, links as text buttons and
// inline images as image controls, rebuilt at every layout. It has no base class.
constexpr uint32_t CTL_TEXTML_STYLE_NO_WRAP = 0x2000;     // laid out as single lines
constexpr uint32_t CTL_TEXTML_STYLE_HIDE_LINKS = 0x4000;  // links take no room; anchors reported
constexpr uint32_t CTL_TEXTML_STYLE_PRESS_LINKS = 0x8000; // link buttons act on press

constexpr uint32_t CTL_TEXTML_MSG_REFRESH = 70;
constexpr uint32_t CTL_TEXTML_MSG_GET_ANCHOR_TEXT = 71;  // arg: CtlTextMlAnchorQuery*; out: buffer
constexpr uint32_t CTL_TEXTML_MSG_GET_ANCHOR_PARAM = 72; // arg: CtlTextMlAnchorQuery*; out: buffer
constexpr uint32_t CTL_TEXTML_MSG_GET_DECODED = 73;      // out: std::u16string*
constexpr uint32_t CTL_TEXTML_MSG_GET_CODED = 74;        // out: std::u16string*
constexpr uint32_t CTL_TEXTML_MSG_SET_LINK_COLOR = 75;   // arg: const uint32_t*
constexpr uint32_t CTL_TEXTML_MSG_SET_LINK_EFFECTS = 76;
constexpr uint32_t CTL_TEXTML_MSG_SET_HOVER_COLOR = 77; // arg: const uint32_t*
constexpr uint32_t CTL_TEXTML_MSG_SET_TEXT_COLOR = 78;  // arg: const uint32_t*
constexpr uint32_t CTL_TEXTML_MSG_SET_FILTER = 79;
constexpr uint32_t CTL_TEXTML_MSG_SET_EFFECTS = 80;
constexpr uint32_t CTL_TEXTML_MSG_SET_TEXT = 82;   // arg: coded text
constexpr uint32_t CTL_TEXTML_MSG_SET_IMAGES = 83; // arg: const CtlTextMlImages*

constexpr uint32_t CTL_TEXTML_NOTIFY_ANCHORS = 6; // param1: const CtlTextMlAnchorList*
constexpr uint32_t CTL_TEXTML_NOTIFY_LINK = 7;    // param1: anchor id; param2: the child's value
constexpr uint32_t CTL_TEXTML_NOTIFY_FILTER = 8;  // param2: std::vector<char16_t>* to change
constexpr uint32_t CTL_TEXTML_NOTIFY_DECODED = 9; // param1: the decode's caller value

struct CtlTextMlAnchorQuery {
    int32_t anchorId;
    uint32_t capacity;
};

struct CtlTextMlAnchor {
    int32_t anchorId;
    const char16_t* text; // one link piece
};

struct CtlTextMlAnchorList {
    const CtlTextMlAnchor* entries; // null when none
    uint32_t count;
};

struct CtlTextMlImages {
    const char16_t* codedText;
    uint32_t count;
    const char16_t* const* fileNames; // image n of "<img=n>"
};

// clang-format off
uint32_t CtlTextMlProc(const FrameMsgHdr* hdr, const void* arg, void* out); // create: {coded text} record or null
void     CtlTextMlRefresh(uint32_t frameId);                                // decodes again with the filter on
void     CtlTextMlGetAnchorText(uint32_t frameId, int32_t anchorId, char16_t* buffer, uint32_t capacity);
void     CtlTextMlGetAnchorParamText(uint32_t frameId, int32_t anchorId, char16_t* buffer, uint32_t capacity);
void     CtlTextMlGetDecodedText(uint32_t frameId, std::u16string* text);   // empty until decoded
void     CtlTextMlGetCodedText(uint32_t frameId, std::u16string* text);
void     CtlTextMlSetHoverColor(uint32_t frameId, uint32_t argb);
void     CtlTextMlSetTextColor(uint32_t frameId, uint32_t argb);
void     CtlTextMlSetRefreshFlag(uint32_t frameId, uint32_t filter);       // no redraw
void     CtlTextMlSetOption(uint32_t frameId, uint32_t effects);           // the base text effects
void     CtlTextMlSetText(uint32_t frameId, const char16_t* codedText);
// Bullet art of every list item; null clears it (the interface shutdown does).
void     CtlTextMlSetBulletArt(const char16_t* fileName, FramePoint artSize, FramePoint viewPos,
                               FramePoint viewSize, FramePoint offset);
// clang-format on

// Selectable text: a list row of one text with an optional number column. It asks its owner
// to select it (notification 7) and never selects itself; the owner answers with
// CTL_TEXTSEL_MSG_SELECT after deselecting the previous row.
constexpr uint32_t CTL_TEXTSEL_STYLE_ACTIVATE_ON_RELEASE = 0x2000;
constexpr uint32_t CTL_TEXTSEL_STYLE_SHADOW = 0x4000;
constexpr uint32_t CTL_TEXTSEL_STYLE_SELECT_ON_HOVER = 0x8000;

constexpr uint32_t CTL_TEXTSEL_MSG_DESELECT = 70;
constexpr uint32_t CTL_TEXTSEL_MSG_SELECT = 71;
constexpr uint32_t CTL_TEXTSEL_MSG_GET_NUMBER = 72; // out: CtlTextSelNumber
constexpr uint32_t CTL_TEXTSEL_MSG_IS_SELECTABLE = 73;
constexpr uint32_t CTL_TEXTSEL_MSG_IS_SELECTED = 74;
constexpr uint32_t CTL_TEXTSEL_MSG_GET_TEXT = 75;   // out: std::u16string*
constexpr uint32_t CTL_TEXTSEL_MSG_SET_NUMBER = 76; // arg: const CtlTextSelNumber*
constexpr uint32_t CTL_TEXTSEL_MSG_SET_SELECTABLE = 77;
constexpr uint32_t CTL_TEXTSEL_MSG_SET_TEXT = 78;        // arg: coded text or null
constexpr uint32_t CTL_TEXTSEL_MSG_SET_PLAIN = 79;       // arg: plain text or null
constexpr uint32_t CTL_TEXTSEL_MSG_DRAW_TEXT = 80;       // arg: FrameTextMsg*
constexpr uint32_t CTL_TEXTSEL_MSG_DRAW_NUMBER = 81;     // arg: FrameTextMsg*
constexpr uint32_t CTL_TEXTSEL_MSG_DRAW_BACKGROUND = 82; // arg: const FramePaintMsg*

constexpr uint32_t CTL_TEXTSEL_NOTIFY_DESELECT = 6;
constexpr uint32_t CTL_TEXTSEL_NOTIFY_SELECT = 7;
constexpr uint32_t CTL_TEXTSEL_NOTIFY_ACTIVATED = 8; // param1: the mouse record
constexpr uint32_t CTL_TEXTSEL_NOTIFY_DECODED = 9;   // param1: the decode's caller value

struct CtlTextSelNumber {
    int32_t number; // -1: none
    float width;
};

// clang-format off
uint32_t CtlTextSelectableProc(const FrameMsgHdr* hdr, const void* arg, void* out); // create: coded text or null
uint32_t CtlTextSelectableIsSelectable(uint32_t frameId);
uint32_t CtlTextSelectableIsSelected(uint32_t frameId);
void     CtlTextSelectableGetText(uint32_t frameId, std::u16string* text);   // emptied first
void     CtlTextSelectableSetNumber(uint32_t frameId, int32_t number, float width);
int      CtlTextSelectableCompare(uint32_t itemA, uint32_t itemB);           // 1: a sorts after b
int32_t  CtlTextSelectableCompareText(const char16_t* a, const char16_t* b); // 1 after, -1 before, 0
int32_t  CtlTextCompareNumeric(const char16_t* a, const char16_t* b);        // the same comparison
int32_t  CtlTextNaturalCompare(const char16_t* a, const char16_t* b);        // the same comparison
// clang-format on

// Autocomplete edit: an edit over a set of candidate strings that hangs a list of the
// candidates beginning with the typed text under itself and completes the text with the
// first of them, the completed part selected.
constexpr uint32_t CTL_EDITAC_STYLE_OPEN_ON_FOCUS = 0x4000000; // the list also opens empty
constexpr uint32_t CTL_EDITAC_MSG_SET_CANDIDATES = 82;         // arg: const CtlEditAcCandidates*
constexpr uint32_t CTL_EDITAC_MSG_LIST_SETTINGS = 83; // out: CtlEditAcListSettings, for skins

struct CtlEditAcCandidates {
    const char16_t* block; // terminated strings one after another
    uint32_t unused;
    uint32_t length; // code units of the block
};

struct CtlEditAcListSettings {
    FrameProc itemProc;
    FrameProc listProc;
    float xOffset;
    float extraWidth;
    float gapAbove;
    float gapBelow;
    float maxHeight;
};

// clang-format off
uint32_t CtlEditAutocompleteProc(const FrameMsgHdr* hdr, const void* arg, void* out);
void     CtlEditAutocompleteSetCandidates(uint32_t frameId, const char16_t* block, uint32_t length);
// clang-format on

// Model views. The drag-model view shows one graphics model in its frame's content (create:
// null or a pointer to a model handle) and takes no mouse input; the 3-D model view loads a
// model file and renders it lit by one directional light, seen from its eye towards its target
// with up along -z. The views keep their own handles.
constexpr uint32_t CTL_DRAGMODEL_MSG_SET_MODEL = 70;   // arg: pointer to a handle (may hold null)
constexpr uint32_t CTL_3DMODEL_MSG_SET_EYE = 70;       // arg: 3 floats
constexpr uint32_t CTL_3DMODEL_MSG_SET_LIGHT = 71;     // arg: Ctl3dModelLight
constexpr uint32_t CTL_3DMODEL_MSG_SET_MODEL = 73;     // arg: model file name
constexpr uint32_t CTL_3DMODEL_MSG_PLAY_SEQUENCE = 74; // arg: {play flags, sequence id}
constexpr uint32_t CTL_3DMODEL_MSG_SET_TARGET = 75;    // arg: 3 floats

struct Ctl3dModelLight {
    uint8_t secondaryColor[3]; // R, G, B
    float secondaryIntensity;
    float direction[3];
    uint8_t primaryColor[3];
    float primaryIntensity; // both intensities 0: no light
};

// clang-format off
uint32_t CtlDragModelProc(const FrameMsgHdr* hdr, const void* arg, void* out);
uint32_t Ctl3dModelProc(const FrameMsgHdr* hdr, const void* arg, void* out);
void     Ctl3dModelSetEye(uint32_t frameId, const float position[3]);
void     Ctl3dModelSetTarget(uint32_t frameId, const float target[3]);
void     Ctl3dModelSetLight(uint32_t frameId, const float direction[3], const uint8_t primaryColor[3],
                            float primaryIntensity, const uint8_t secondaryColor[3], float secondaryIntensity);
void     Ctl3dModelSetModel(uint32_t frameId, const char16_t* fileName);
void     Ctl3dModelPlaySequence(uint32_t frameId, uint32_t sequenceId, uint32_t playFlags);
// clang-format on
