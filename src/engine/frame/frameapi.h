// Frame system: the tree of interface frames. Code outside it holds 32-bit frame ids, never
// records: any message handler may destroy any frame, so every id is tested for life after
// each message sent. All of it runs on the thread of the event context that started it.
#pragma once

#include <cstdint>
#include <vector>

struct HandleRec;

constexpr uint32_t FRAME_ID_DEAD = 0xFFFFFFFF;
constexpr uint32_t FRAME_MSG_EX = 70;   // first id outside the frame system's own messages
constexpr uint32_t FRAME_NOTIFY_EX = 6; // first notification id of the controls
constexpr uint32_t FRAME_CONTENT_LAYERS = 10;
constexpr uint32_t FRAME_CURSORS = 6;
constexpr int32_t FRAME_TEXT_STYLE_DEFAULT = -1;
constexpr uint32_t CLASS_FLAG_DISPATCHABLE = 0x80000000;

// Message ids of the frame system.
constexpr uint32_t FRAME_MSG_DRAW_ELEMENT = 1;
constexpr uint32_t FRAME_MSG_POPUP_ACTIVE = 2;
constexpr uint32_t FRAME_MSG_CHAR = 3;
constexpr uint32_t FRAME_MSG_BASE_QUERY = 4;
constexpr uint32_t FRAME_MSG_CLASS_START = 5;
constexpr uint32_t FRAME_MSG_CLASS_SHUTDOWN = 6;
constexpr uint32_t FRAME_MSG_CLOSE_QUERY = 7;
constexpr uint32_t FRAME_MSG_PAINT = 8;
constexpr uint32_t FRAME_MSG_CREATE = 9;
constexpr uint32_t FRAME_MSG_CREATED = 10;
constexpr uint32_t FRAME_MSG_DESTROY = 11;
constexpr uint32_t FRAME_MSG_ENABLED = 12;
constexpr uint32_t FRAME_MSG_NONCLIENT_INSETS = 19;
constexpr uint32_t FRAME_MSG_HIT_CLIENT = 20;
constexpr uint32_t FRAME_MSG_HIT_FRAME = 21;
constexpr uint32_t FRAME_MSG_IME_CANDIDATE_CHANGE = 22; // FrameImeCandidateMsg
constexpr uint32_t FRAME_MSG_IME_CANDIDATE_CLOSE = 23;
constexpr uint32_t FRAME_MSG_IME_CANDIDATE_OPEN = 24; // FrameImeCandidateMsg
constexpr uint32_t FRAME_MSG_IME_STATUS = 25;         // FrameImeStatusMsg
constexpr uint32_t FRAME_MSG_IME_READING_CLOSE = 26;
constexpr uint32_t FRAME_MSG_IME_READING = 27;     // FrameImeReadingMsg
constexpr uint32_t FRAME_MSG_IME_SELECTION = 28;   // FrameImeSelectionMsg
constexpr uint32_t FRAME_MSG_IME_COMPOSITION = 29; // FrameImeCompositionMsg
constexpr uint32_t FRAME_MSG_KEY_DOWN = 30;
constexpr uint32_t FRAME_MSG_FOCUS = 31;
constexpr uint32_t FRAME_MSG_KEY_UP = 32;
constexpr uint32_t FRAME_MSG_OPACITY = 33;
constexpr uint32_t FRAME_MSG_MOUSE_DOWN = 34;
constexpr uint32_t FRAME_MSG_HOVER = 35;
constexpr uint32_t FRAME_MSG_DRAG_END = 36;
constexpr uint32_t FRAME_MSG_DRAG_FEEDBACK = 37;
constexpr uint32_t FRAME_MSG_DROP = 38;
constexpr uint32_t FRAME_MSG_DROP_HOVER = 39;
constexpr uint32_t FRAME_MSG_DRAG_QUERY = 40;
constexpr uint32_t FRAME_MSG_NONCLIENT = 41;
constexpr uint32_t FRAME_MSG_MOUSE_MOVE = 42;
constexpr uint32_t FRAME_MSG_MOUSE_RELATIVE = 43;
constexpr uint32_t FRAME_MSG_MOUSE_UP = 44;
constexpr uint32_t FRAME_MSG_MOUSE_WHEEL = 45;
constexpr uint32_t FRAME_MSG_CHILD_NOTIFY = 46;
constexpr uint32_t FRAME_MSG_NOTIFY = 47;
constexpr uint32_t FRAME_MSG_AFTER_LAYOUT = 48;
constexpr uint32_t FRAME_MSG_RENDER = 49;
constexpr uint32_t FRAME_MSG_SHOWN = 50;
constexpr uint32_t FRAME_MSG_LAYOUT = 51;
constexpr uint32_t FRAME_MSG_MEASURE = 52;
constexpr uint32_t FRAME_MSG_TEXT_STYLE = 53;
constexpr uint32_t FRAME_MSG_DECODED_TEXT = 54;
constexpr uint32_t FRAME_MSG_TIMER = 55;
constexpr uint32_t FRAME_MSG_MOVE_START = 56;
constexpr uint32_t FRAME_MSG_MOVE_END = 57;
constexpr uint32_t FRAME_MSG_RESIZE_START = 58;
constexpr uint32_t FRAME_MSG_RESIZE_END = 59;
constexpr uint32_t FRAME_MSG_UPDATE = 60; // broadcast: pre-render update
constexpr uint32_t FRAME_MSG_TICK = 61;   // broadcast: tick
constexpr uint32_t FRAME_MSG_INPUT_LANGUAGE = 62;
constexpr uint32_t FRAME_MSG_KEY_REMAP = 63; // broadcast: the key remap table changed
constexpr uint32_t FRAME_MSG_FONT_SET = 64;
constexpr uint32_t FRAME_MSG_HOVER_CHANGED = 65;
constexpr uint32_t FRAME_MSG_POSTED = 66;
constexpr uint32_t FRAME_MSG_RENDER_ALL = 67;
constexpr uint32_t FRAME_MSG_AFTER_RENDER = 68;
constexpr uint32_t FRAME_MSG_SCREEN_SIZE = 69;

// Notification ids of the frame system.
constexpr uint32_t FRAME_NOTIFY_CLOSE = 1;
constexpr uint32_t FRAME_NOTIFY_CREATED = 2;
constexpr uint32_t FRAME_NOTIFY_DESTROYING = 3;
constexpr uint32_t FRAME_NOTIFY_SIZE = 4;
constexpr uint32_t FRAME_NOTIFY_MOUSE_DOWN = 5;

// State bits.
constexpr uint32_t FRAME_STATE_OFFSET = 0x1;
constexpr uint32_t FRAME_STATE_CLIPPED = 0x2;
constexpr uint32_t FRAME_STATE_CREATED = 0x4;
constexpr uint32_t FRAME_STATE_DESTROYING = 0x8;
constexpr uint32_t FRAME_STATE_DISABLED = 0x10;
constexpr uint32_t FRAME_STATE_FOCUS = 0x20;
constexpr uint32_t FRAME_STATE_HOVER = 0x40;
constexpr uint32_t FRAME_STATE_DROP_TARGET = 0x80;
constexpr uint32_t FRAME_STATE_HIDDEN = 0x200;
constexpr uint32_t FRAME_STATE_OPACITY_MSG = 0x400;
constexpr uint32_t FRAME_STATE_PLACED = 0x800;
constexpr uint32_t FRAME_STATE_NO_RENDER = 0x1000;
constexpr uint32_t FRAME_STATE_LAYOUT = 0x2000;
constexpr uint32_t FRAME_STATE_SUPPRESSIBLE = 0x4000;
constexpr uint32_t FRAME_STATE_MOVING = 0x8000;
constexpr uint32_t FRAME_STATE_RESIZING = 0x10000;
constexpr uint32_t FRAME_STATE_TRANSPARENT = 0x20000;
constexpr uint32_t FRAME_STATE_INVISIBLE = 0x20202; // any of these hides a frame in itself

// Style bits the frame system reads.
constexpr uint32_t FRAME_STYLE_HIDDEN = 0x1;
constexpr uint32_t FRAME_STYLE_DISABLED = 0x2;
constexpr uint32_t FRAME_STYLE_EPHEMERAL = 0x8;
constexpr uint32_t FRAME_STYLE_MODAL = 0x10;
constexpr uint32_t FRAME_STYLE_POPUP = 0x20;
constexpr uint32_t FRAME_STYLE_CLIP = 0x40;
constexpr uint32_t FRAME_STYLE_FILL = 0x80;
constexpr uint32_t FRAME_STYLE_PARENT_LAYOUT = 0x100;
constexpr uint32_t FRAME_STYLE_PARENT_SIZE = 0x200;
constexpr uint32_t FRAME_STYLE_OVERLAY = 0x400;

// Placement flags.
constexpr uint32_t FRAME_PLACE_FORM = 0x1;
constexpr uint32_t FRAME_PLACE_LEFT = 0x2;
constexpr uint32_t FRAME_PLACE_LOWER = 0x4;
constexpr uint32_t FRAME_PLACE_RIGHT = 0x8;
constexpr uint32_t FRAME_PLACE_UPPER = 0x10;

constexpr uint32_t EDGE_FLAGS = 0x1D; // margins edges: 1 lower, 4 left, 8 right, 0x10 upper

// Margins placement flags (FramePlaceInMargins, FrameMeasureInMargins): an edge to place at
// on each axis (the edge bits are the margins' edges), or centred; what the frame then takes.
constexpr uint32_t FRAME_MARGINS_LOWER = 0x1;
constexpr uint32_t FRAME_MARGINS_CENTRE = 0x2; // on each axis that names no edge
constexpr uint32_t FRAME_MARGINS_LEFT = 0x4;
constexpr uint32_t FRAME_MARGINS_RIGHT = 0x8;
constexpr uint32_t FRAME_MARGINS_UPPER = 0x10;
constexpr uint32_t FRAME_MARGINS_FULL_WIDTH = 0x20;
constexpr uint32_t FRAME_MARGINS_FULL_HEIGHT = 0x40;
constexpr uint32_t FRAME_MARGINS_TAKE_WIDTH = 0x80;   // the width leaves the margins at its edge
constexpr uint32_t FRAME_MARGINS_TAKE_HEIGHT = 0x100; // the height leaves the margins at its edge

// Anchor rule flags (FrameAddAnchorRule). A rule places its child against the parent's client
// area, in a 3 x 3 grid of cells, or against a sibling placed by an earlier rule.
constexpr uint32_t FRAME_ANCHOR_ABOVE = 0x1;    // above the reference, with the gap
constexpr uint32_t FRAME_ANCHOR_RIGHT_OF = 0x2; // right of the reference, with the gap
constexpr uint32_t FRAME_ANCHOR_LEFT_OF = 0x4;
constexpr uint32_t FRAME_ANCHOR_BELOW = 0x8;
constexpr uint32_t FRAME_ANCHOR_REGION = 0x10;    // the reference cell's whole column or row
constexpr uint32_t FRAME_ANCHOR_GAP = 0x20;       // the gap is text style 0's font height, else 0
constexpr uint32_t FRAME_ANCHOR_LOWER = 0x40;     // lower row; against a sibling: lower edges
constexpr uint32_t FRAME_ANCHOR_CENTRE = 0x80;    // against a sibling: centred on it
constexpr uint32_t FRAME_ANCHOR_LEFT = 0x100;     // left column; against a sibling: left edges
constexpr uint32_t FRAME_ANCHOR_RIGHT = 0x200;    // right column; against a sibling: right edges
constexpr uint32_t FRAME_ANCHOR_UPPER = 0x400;    // upper row; against a sibling: upper edges
constexpr uint32_t FRAME_ANCHOR_PARENT = 0x800;   // against the client area; every first rule
constexpr uint32_t FRAME_ANCHOR_FILL_W = 0x10000; // the width fills what is available
constexpr uint32_t FRAME_ANCHOR_FILL_H = 0x20000;
constexpr uint32_t FRAME_ANCHOR_NO_H = 0x40000; // measuring leaves the height out
constexpr uint32_t FRAME_ANCHOR_NO_W = 0x80000;
constexpr uint32_t FRAME_ANCHOR_TAKE_REF = 0x100000;  // the reference's height (beside) or width
constexpr uint32_t FRAME_ANCHOR_LIMIT_REF = 0x200000; // at most the reference's size so taken
constexpr uint32_t FRAME_ANCHOR_MIN_REF = 0x400000;   // at least the reference's size so taken
constexpr uint32_t FRAME_ANCHOR_MAXIMUM = 0x800000;   // the rule's sizes are a maximum
constexpr uint32_t FRAME_ANCHOR_MINIMUM = 0x1000000;  // the rule's first size is a minimum
constexpr uint32_t FRAME_ANCHOR_OFFSET = 0x2000000;   // the rule's first pair is an offset
constexpr uint32_t FRAME_ANCHOR_COLLAPSE = 0x4000000; // a child not visible takes no space

// Key registration flags.
constexpr uint32_t FRAME_KEY_PRIORITY = 0x1;
constexpr uint32_t FRAME_KEY_ALT = 0x2;
constexpr uint32_t FRAME_KEY_ANY_MODIFIERS = 0x4;
constexpr uint32_t FRAME_KEY_CTRL = 0x8;
constexpr uint32_t FRAME_KEY_REPEAT = 0x10;
constexpr uint32_t FRAME_KEY_SHIFT = 0x20;
constexpr uint32_t FRAME_KEY_HOTKEY = 0x40;

constexpr uint32_t FRAME_MOUSE_FLAGS_DEFAULT = 0x11;

// Fade flags.
constexpr uint32_t FRAME_FADE_DESTROY = 1;
constexpr uint32_t FRAME_FADE_FOCUS = 2;
constexpr uint32_t FRAME_FADE_RESTART = 4;

struct FrameMsgHdr {
    uint32_t frameId; // 0 for the class-level messages 4, 5 and 6
    uint32_t msgId;
    uintptr_t* param; // the receiving class's instance slot
    uint32_t styles;
    uint32_t classFlags;
    uint32_t reserved; // the receiving class's index in the chain
};

using FrameProc = uint32_t (*)(const FrameMsgHdr* hdr, const void* arg, void* out);

// Message 9: this class's create parameter.
struct FrameCreateMsg {
    uintptr_t createParam;
};

struct FrameBaseQueryMsg {
    uint32_t parentId;
    uint32_t* styles;
    uintptr_t createParam;
    FrameProc* baseProc;
    uint32_t* baseFlags;
    uintptr_t* baseCreateParam;
};

struct FrameNotifyMsg {
    uint32_t frameId;
    uint32_t childCode;
    uint32_t notifyId;
    uintptr_t param1;
    uintptr_t param2;
};

struct FramePoint {
    float x;
    float y;
};

struct FrameRectF {
    float x1;
    float y1;
    float x2;
    float y2;
};

struct FrameSize16 {
    int16_t width;
    int16_t height;
};

// Where a frame sits in its parent: flags say which edges a, b, c and d keep their distance to.
struct FramePlacement {
    uint32_t flags;
    float a;
    float b;
    float c;
    float d;
};

struct FrameDrawElementMsg {
    uint32_t element;
    uint32_t value;
    FrameRectF rect;
    uint32_t layer;
    HandleRec** model;
};

struct FrameHitTestMsg {
    float x;
    float y;
    float width;
    float height;
    uint32_t* result;
};

struct FrameLayoutMsg {
    float clientWidth;
    float clientHeight;
    FrameRectF frame; // relative to the client rectangle's lower-left corner
};

struct FrameAfterLayoutMsg {
    float x;
    float y;
    float width;
    float height;
    float parentWidth;
    float parentHeight;
};

struct FrameMeasureMsg {
    float availWidth;
    float availHeight;
    FramePoint* desired;
};

struct FrameMsgTimer {
    uint32_t code;
    float elapsed;
};

struct FrameTickMsg {
    float smoothed;
    float raw;
};

struct FrameUpdateMsg {
    float smoothed;
    float raw;
    void* extra;
};

struct FramePostedMsg {
    uint32_t code;
    uint32_t parameter;
    uint32_t bytes;
    const void* data;
};

// Input-method records (messages 22-29). Their texts are copies made for the message, each
// followed by a 0 unit, and live only while it is delivered.
struct FrameImeCandidateMsg {
    uint32_t show;
    uint32_t count; // candidates in the whole list
    uint32_t style;
    uint32_t selection;
    uint32_t pageStart;
    uint32_t pageSize;
    uint32_t strings; // on this page
    uint32_t bytes;
    const char16_t* text; // bytes / 2 units: the page's strings, each terminated
};

struct FrameImeStatusMsg {
    uint32_t value; // 0 closed, else 1 + 65536 x the input-mode indicator
    uint32_t language;
};

struct FrameImeReadingMsg {
    uint32_t horizontal;
    uint32_t count;
    uint32_t cursor; // -1 when none
    uint32_t bytes;
    const char16_t* data; // {character, 0} per character
};

struct FrameImeSelectionMsg {
    uint32_t cursor;
    uint32_t value;
    uint32_t selection;
};

// The composition snapshot: the whole text of the edit with the part being composed.
struct FrameImeCompositionMsg {
    uint32_t cursor;    // the composition's start
    uint32_t selection; // the composition's end
    uint32_t caret;
    uint32_t composing;
    uint32_t target;
    const char16_t* text;
    uint32_t textCount;      // units, the terminator included
    const uint32_t* clauses; // {start, end, attribute} each; null when there are none
    uint32_t clauseCount;
};

struct FrameKeyMsg {
    uint32_t key;
    uint32_t repeat;
    uint32_t mods;
};

struct FrameMouseMsg {
    uint32_t button; // the wheel delta for 45
    uint32_t doubleClick;
    float x;
    float y;
    uint32_t over;
    uint32_t buttonState;
    uint32_t mods;
};

struct FrameDragMsg {
    float x;
    float y;
    uint32_t value;
    const void* data;
    uintptr_t accept; // the value for the source; a pointer to it for the target
    uint32_t mods;
    uint32_t doubleClick;
};

struct FrameNonClientMsg {
    uint32_t flags;
    uint32_t changed;
    uint32_t click;
    uint32_t track;
};

struct FramePaintMsg {
    uint32_t layers;
    float width;
    float height;
    FrameRectF client;
    FrameRectF frame;
};

struct FrameRenderMsg {
    float elapsed;
    float viewport[4];
};

struct FrameMarginsParams {
    static constexpr uint32_t INPUT_ILLEGAL_BIT_FIRST = 0x40;
    uint32_t inputMask;
    float inputWidth;
    float inputHeight;
    float x;
    float y;
    float width;
    float height;
};

struct FrameTextMsg {
    const char16_t* text;
    int32_t count;
    FrameRectF rect;
    uint32_t layoutFlags;
    uint32_t effects;
    uint32_t value3;
    void* params;
    void* models;
};

// Text layout flags.
constexpr uint32_t FRAME_TEXT_CENTER = 0x1;
constexpr uint32_t FRAME_TEXT_RIGHT = 0x2;
constexpr uint32_t FRAME_TEXT_VCENTER = 0x4;
constexpr uint32_t FRAME_TEXT_BOTTOM = 0x8;
constexpr uint32_t FRAME_TEXT_SINGLE_LINE = 0x10; // no word breaking either

// What a layout reports through FrameTextLayoutParams.flags.
constexpr uint32_t FRAME_TEXT_WANT_BOUNDS = 0x1;
constexpr uint32_t FRAME_TEXT_WANT_COUNT = 0x2;
constexpr uint32_t FRAME_TEXT_WANT_LINES = 0x4;
constexpr uint32_t FRAME_TEXT_CONTINUE = 0x8; // the continuation point is read and updated

struct FrameTextLine {
    const char16_t* text;
    uint32_t drawn;
    uint32_t consumed; // drawn plus the skipped break character and trimmed spaces
    FrameRectF box;
};

struct FrameTextLayoutParams {
    uint32_t flags;
    FrameRectF* bounds;                // grows by every line box
    uint32_t* count;                   // characters consumed
    std::vector<FrameTextLine>* lines; // appended to
    FramePoint* cont;                  // x: indent of the first line; y: offset of the top
};

using FrameModelList = std::vector<HandleRec*>; // each entry one reference of the list's owner

// A text block for FrameAddTextBlock; style -1 is the frame's own, colour 0 the style's.
struct FrameTextBlock {
    const char16_t* text;
    int32_t count; // -1: up to the terminating 0
    FrameRectF rect;
    uint32_t layoutFlags;
    int32_t style;
    uint32_t fontFlags;
    uint32_t color;
    FrameTextLayoutParams* params;
    FrameModelList* models;
};

// A one-pixel outline; bit i of the dash mask draws pixel i of every 32 along the edges.
struct FrameOutline {
    uint32_t frameId;
    FrameRectF rect;
    uint32_t color;
    uint32_t dashMask; // 0xFFFFFFFF: solid
    uint32_t layer;
    HandleRec** model; // optional
};

using HFrameImageList = HandleRec*; // kind "HFrameImageList"

struct FrameDimsU {
    uint32_t x;
    uint32_t y;
};

constexpr uint32_t FRAME_IMAGE_BLEND = 0x1;  // blit flags: laid over what is there
constexpr uint32_t FRAME_IMAGE_LAYER1 = 0x2; // onto the second layer

struct FrameFormDesign {
    uint32_t width;
    uint32_t height;
};

// One control of a form registered by code; x, y, width and height in the design.
struct FrameFormCtlDesc {
    uint32_t childCode;
    uint32_t flags; // anchoring: 1 bottom, 2 left, 4 right, 8 top, 0x10 screen
    int32_t x;
    int32_t y;
    uint32_t width;
    uint32_t height;
    uint32_t fixedWidth;
    uint32_t fixedHeight;
};

using FrameBroadcastHook = void (*)(uint32_t msgId, const void* argument, void* output);

// clang-format off

// Start-up and shutdown
void     FrameInit(HandleRec* device);          // registers the event handlers, creates the root
void     FrameShutdown();                       // destroys every frame; handlers stay registered

// Creation and destruction
uint32_t FrameCreate(uint32_t parentId, uint32_t styles, uint32_t childCode, FrameProc proc,
                     uintptr_t createParam, const char16_t* name); // parent 0: the root
void     FrameDestroy(uint32_t frameId);        // a stale id is ignored
void     FrameDestroyChildren(uint32_t frameId);
void     FrameClose(uint32_t frameId);          // unless the frame or its parent vetoes

// State and attributes
uint32_t FrameShow(uint32_t frameId, uint32_t shown);
uint32_t FrameEnable(uint32_t frameId, uint32_t enabled);
uint32_t FrameIsShown(uint32_t frameId);
uint32_t FrameIsEnabled(uint32_t frameId);
uint32_t FrameHasFocus(uint32_t frameId);
uint32_t FrameIsUnderMouse(uint32_t frameId);
uint32_t FrameIsDestroying(uint32_t frameId);
uint32_t FrameIsVisible(uint32_t frameId);      // no ancestor hidden either
uint32_t FrameIsEnabledInHierarchy(uint32_t frameId); // up to the nearest popup or overlay
uint32_t FrameTestStyles(uint32_t frameId, uint32_t mask);
uint32_t FrameGetChildCode(uint32_t frameId);
uint32_t FrameGetUserData(uint32_t frameId);
void     FrameSetUserData(uint32_t frameId, uint32_t value);
void     FrameSetRenderCallback(uint32_t frameId, uint32_t on);
void     FrameSetActive(uint32_t frameId, uint32_t active);     // the same as the render callback
void     FrameSetOpacityByMessage(uint32_t frameId, uint32_t on);
void     FrameSetOwnOpacity(uint32_t frameId, uint32_t on);     // the same as by message
uint32_t FrameAreSuppressibleShown();
uint32_t FrameIsRenderSuppressed();                             // suppressible frames are drawn
bool     FrameIsValid(uint32_t frameId);        // never asserts
void     FrameValidate(uint32_t frameId);

// Messages, classes, notifications and broadcasts
uint32_t FrameSendMsg(uint32_t frameId, uint32_t msgId, const void* arg, void* out); // msgId >= 70
uint32_t FrameSendTextMsg(uint32_t frameId, uint32_t msgId, const char16_t* text, int32_t count,
                          const FrameRectF* rect, uint32_t layoutFlags, uint32_t effects,
                          uint32_t value3, void* params, void* models);
uint32_t FrameDefProc(const FrameMsgHdr* hdr, const void* arg, void* out); // the next lower class
uint32_t FrameRootProc(const FrameMsgHdr* hdr, const void* arg, void* out); // the base class
uint32_t FrameNotify(uint32_t frameId, uint32_t notifyId, uintptr_t param1, uintptr_t param2);
void     FrameRegisterMsg(uint32_t frameId, uint32_t msgId);
void     FrameUnregisterMsg(uint32_t frameId, uint32_t msgId);
void     FrameBroadcastMsg(uint32_t msgId, const void* argument, void* output); // msgId >= 70
uint32_t FrameAddClass(uint32_t frameId, FrameProc proc, uint32_t flags);       // the new index
void     FrameSetClass(uint32_t frameId, uint32_t index, FrameProc proc, uint32_t flags);
void     FrameRemoveClass(uint32_t frameId, uint32_t index);                     // the top only
uint32_t FrameHasClass(uint32_t frameId, FrameProc proc);
void     FrameSetClassFlags(uint32_t frameId, FrameProc proc, uint32_t set, uint32_t clear);
uint32_t FrameSendMsg72NoParam(uint32_t frameId);
uint32_t FrameSendMsg72(uint32_t frameId, uintptr_t value);
uint32_t FrameSendMsg75(uint32_t frameId, uintptr_t value);
uint32_t FrameSendMsg76(uint32_t frameId, const void* pointer);

// Relations
uint32_t FrameGetChild(uint32_t parentId, uint32_t childCode); // parent 0: the root
uint32_t FrameGetParent(uint32_t frameId);     // 0 for the root
uint32_t FrameGetRelation(uint32_t frameId, uint32_t relation, uint32_t referenceId);
uint32_t FrameContains(uint32_t frameId, uint32_t otherId);
void     FrameSetDepth(uint32_t frameId, int32_t depth);
void     FrameSetSiblingOrder(uint32_t frameId, uint32_t where, uint32_t siblingId);
void     FrameActivate(uint32_t frameId);      // the popup that contains the frame
void     FrameSetName(uint32_t frameId, const char16_t* name); // 0: the root; a name a sibling holds stays theirs
uint32_t FrameIsNamed(uint32_t frameId, const char16_t* name); // 1 when a lookup by the name finds it; 0: the root

// Geometry: every setter only records a placement; the next render step places
void     FrameSetRect(uint32_t frameId, FramePoint pos, FramePoint size);
void     FrameSetAnchoredRect(uint32_t frameId, FramePoint pos, FramePoint size, uint32_t flags);
void     FrameSetPos(uint32_t frameId, FramePoint pos);
void     FrameSetPosFromTop(uint32_t frameId, FramePoint pos); // y: from the parent's upper edge
void     FrameSetWidth(uint32_t frameId, float width);
void     FrameSetHeight(uint32_t frameId, float height);
void     FrameSetSize(uint32_t frameId, FramePoint size);
void     FrameSetPlacement(uint32_t frameId, const FramePlacement* placement);
void     FrameGetPlacement(uint32_t frameId, FramePlacement* placement);
void     FrameSetFixedSize(uint32_t frameId, FrameSize16 size);
void     FrameSetMaxResizeSize(uint32_t frameId, FrameSize16 size);
void     FrameSetMaxSize(uint32_t frameId, FrameSize16 size); // the same as the resize limit
void     FrameSetOffset(uint32_t frameId, FramePoint offset);
void     FrameInvalidateLayout(uint32_t frameId);
void     FrameNotifySizeChanged(uint32_t frameId);
void     FrameGetRect(uint32_t frameId, FramePoint* pos, FramePoint* size, FramePoint* parentSize,
                      uint32_t* flags);       // frame 0: the root
FrameRectF FrameGetScreenRect(uint32_t frameId); // the frame rectangle in screen frame units
FramePoint FrameGetScreenSize();
void     FrameGetRootSize(FramePoint* size);
FrameRectF FrameGetClipRect(uint32_t frameId);
FrameRectF FrameGetNonClientInsets(uint32_t frameId);
FramePoint FrameGetFormSize(uint32_t frameId);
FramePoint FrameMeasure(uint32_t frameId, FramePoint avail);
FramePoint FrameGetDesiredSize(uint32_t frameId);
FramePoint FrameGetNaturalSize(uint32_t frameId);      // the same as the desired size
FramePoint FrameMapPoint(uint32_t srcId, FramePoint point, uint32_t dstId);
float    FrameGetPixelSize();
float    FrameSnapToPixel(float value);
FramePoint FrameSnapPoint(FramePoint point);
FramePoint FrameSnapPointToPixel(FramePoint point);   // the same as FrameSnapPoint
FramePoint FrameMapNormalizedPoint(uint32_t frameId, FramePoint point);
FramePoint FrameDenormalizePoint(uint32_t frameId, FramePoint point); // the same
void     FrameSetScale(int32_t step);
void     FrameSetUiScale(int32_t step);                // the same as FrameSetScale
int32_t  FrameGetScale();
int32_t  FrameGetUiScale();
uint32_t FrameIsScaleAutomatic();
uint32_t FrameIsUiScaleAuto();
void     FrameSetFontSet(uint32_t fontSet, uint32_t flags);
void     FrameSetLanguage(uint32_t language, uint32_t flags); // the same as the font set

// Margins layout
void     FramePlaceInMargins(uint32_t frameId, uint32_t flags, FrameRectF* margins,
                             FrameMarginsParams* params);
void     FrameMeasureInMargins(uint32_t frameId, uint32_t flags, FrameRectF* margins,
                               FramePoint* occupied, FrameMarginsParams* params);
void     FrameMarginsInset(float amount, uint32_t edgeFlags, FrameRectF* margins);
void     FrameMarginsReserve(float amount, uint32_t edgeFlags, FrameRectF* margins,
                             FramePoint* occupied);

// Anchor rules
void     FrameAddAnchorRule(uint32_t frameId, uint32_t childCode, uint32_t flags, uint32_t siblingCode);
void     FrameAddAnchor(uint32_t frameId, uint32_t childCode, uint32_t flags, uint32_t siblingCode); // the same

// Timers and tooltips
void     FrameSetTimer(uint32_t frameId, uint32_t code, float seconds); // one shot
void     FrameKillTimer(uint32_t frameId, uint32_t code);
void     FrameSetTooltip(uint32_t frameId, uint32_t styles, FrameProc proc, const void* createParam,
                         uint32_t createBytes);
void     FrameSetTooltipPlacement(uint32_t frameId, uint32_t anchorFlags, uint32_t tipFlags, FramePoint offset);
void     FrameClearTooltip(uint32_t frameId);
uint32_t FrameHasTooltip(uint32_t frameId);
void     FrameSuspendHover(uint32_t suspend);

// Input state
uint32_t FrameIsMouseButtonDown(uint32_t button);
uint32_t FrameIsKeyDown(uint32_t key);
uint32_t FrameIsOsKeyDown(uint32_t key);               // the same as FrameIsKeyDown
uint32_t FrameIsKeyToggled(uint32_t key);
void     FrameBeginMouseCapture(uint32_t button);
void     FrameCaptureButton(uint32_t button);          // the same
void     FrameCaptureMouseButton(uint32_t button);     // the same
uint32_t FrameIsMouseButtonCaptured(uint32_t button);  // a capture started for that button holds

// Keys and focus
uint32_t FrameGetFocus();
uint32_t FrameSetFocus(uint32_t frameId);              // 0 clears the focus
void     FrameRegisterKey(uint32_t frameId, uint32_t key, uint32_t flags);
void     FrameUnregisterKey(uint32_t frameId, uint32_t key, uint32_t flags);
void     FrameCaptureKeys(uint32_t frameId, uint32_t flags);
void     FrameReleaseKeys(uint32_t frameId);           // the capture registration
void     FrameUnregisterKeys(uint32_t frameId);
// Key remap table of count (KEYS) entries; setting it broadcasts FRAME_MSG_KEY_REMAP.
void     FrameSetKeyRemap(unsigned count, const uint32_t* table);
void     FrameGetKeyRemap(unsigned count, uint32_t* table);
uint32_t FrameKeyRemapFind(uint32_t key, uint32_t* enumIndex, uint32_t* osKey);
bool     FrameCanTakeKeys(uint32_t frameId);

// Mouse, drag and drop
void     FrameSetMouseFlags(uint32_t frameId, uint32_t set, uint32_t clear);
uint32_t FrameGetUnderMouse();
void     FrameDragStart(uint32_t sourceId, uint32_t button, uint32_t flags, uint32_t value,
                        const void* data, uint32_t bytes);
void     FrameDragEnd();

// Non-client elements
void     FrameSetTitle(uint32_t frameId, const char16_t* encodedTitle);
void     FrameSetHotkey(uint32_t frameId, const char16_t* encodedHotkey);
const char16_t* FrameGetTitle(uint32_t frameId);       // the decoded text, empty when none
const char16_t* FrameGetHotkey(uint32_t frameId);

// Cursors and the drag frame
void     FrameSetSystemCursorArt(uint32_t cursor, const char16_t* filename, FramePoint hotSpot);
void     FrameSetCursor(uint32_t frameId, uint32_t cursor);
void     FrameSetCursorArt(uint32_t frameId, const char16_t* filename, FramePoint hotSpot);
void     FrameResetCursor(uint32_t frameId);
// Blends a texture over the frame's cursor image (a copy of system cursor 0 when it has none).
void     FrameSetCursorOverlay(uint32_t frameId, HandleRec* texture);
void     FrameSetCursorOverlayFile(uint32_t frameId, const char16_t* filename);
void     FrameCursorShow(uint32_t show);
void     FrameShowCursor(uint32_t show);               // the same
uint32_t FrameCreateDragFrame(uint32_t styles, FrameProc proc, uintptr_t createParam,
                              FramePoint size, FramePoint offset);
void     FrameDestroyDragFrame();
void     FrameReleaseDeferred();                       // the drag frame and deferred destroys

// Content: suppression and opacity
void     FrameSetSuppressible(uint32_t frameId, uint32_t on);
uint32_t FrameShowSuppressible(uint32_t show);
uint32_t FrameShowInterface(uint32_t show);            // the same as FrameShowSuppressible
float    FrameGetOpacity(uint32_t frameId);
void     FrameSetOpacity(uint32_t frameId, float opacity);
void     FrameFade(uint32_t frameId, float source, float target, float seconds, uint32_t flags);
void     FrameInvalidate(uint32_t frameId);
void     FrameInvalidateLayers(uint32_t frameId, uint32_t layers);
uint32_t FrameDrawElement(uint32_t frameId, uint32_t element, uint32_t value, const FrameRectF* rect,
                          uint32_t layer, HandleRec** model);
void     FrameAddModels(uint32_t frameId, uint32_t count, HandleRec* const* models, uint32_t layer);
// The adders below snap the rectangle up to the pixel grid, add to a layer of the paint in
// progress and, with an out model, hand the caller a reference of its own.
void     FrameAddMaterial(uint32_t frameId, const FrameRectF* rect, HandleRec* material,
                          FramePoint texSize, FramePoint texPos, uint32_t layer, HandleRec** model);
// A region of an art file (dims: powers of two, width >= height); an empty rectangle adds none.
void     FrameAddArt(uint32_t frameId, const FrameRectF* rect, const char16_t* artFilename,
                     FramePoint artDims, FramePoint srcPos, FramePoint srcSize, uint32_t texOp,
                     uint32_t layerFlags, uint32_t layer, HandleRec** model);
// Insets in rectangle order: x0 side, y0 side, x1 side, y1 side, in frame units.
void     FrameAddArtNineSlice(uint32_t frameId, const FrameRectF* rect, const FrameRectF* insets,
                              const char16_t* artFilename, FramePoint artDims, uint32_t texOp,
                              uint32_t layerFlags, uint32_t layer, HandleRec** model);
void     FrameAddArtNineSliceThirds(uint32_t frameId, const FrameRectF* rect,
                                    const char16_t* artFilename, FramePoint artDims, uint32_t texOp,
                                    uint32_t layerFlags, uint32_t layer, HandleRec** model);
void     FrameAddOutline(const FrameOutline* outline);
void     FramePurgeArtCache();                         // every cached art texture
void     FrameAddImage(uint32_t frameId, const FrameRectF* rect, HFrameImageList list, uint32_t index,
                       uint32_t layer, HandleRec** model);

// Image lists: equal-sized images packed into page textures, one material per page; image n
// lives at a fixed place of a fixed page. Up to two texture layers.
HFrameImageList FrameImageListCreate(uint32_t format, uint32_t texOp, uint32_t layerFlags,
                                     FrameDimsU imgDims, FrameDimsU artDims,
                                     const char16_t* artFilename, uint32_t imageCount);
// Pages of one image each, the image dims rounded up to powers of two; null (logged) for an
// image above 512 pixels, which no page could hold.
HFrameImageList FrameImageListCreateEmpty(uint32_t format, uint32_t texOp, uint32_t layerFlags,
                                          FrameDimsU imgDims);
void     FrameImageListAddLayer(HFrameImageList list, uint32_t format, uint32_t texOp, uint32_t layerFlags);
void     FrameImageListSetMaterialParams(HFrameImageList list, uint32_t materialFlags, uint32_t sortOrder);
// Two values kept for composing the layers: value1 is the blit flags of the second layer when
// an image is extracted (0: blended), value2 is kept for the list's owner.
void     FrameImageListSetMode(HFrameImageList list, uint32_t value1, uint32_t value2);
void     FrameImageListGetMode(HFrameImageList list, uint32_t* value1, uint32_t* value2);
uint32_t FrameImageListAllocImage(HFrameImageList list); // the last freed index first
void     FrameImageListFreeImage(HFrameImageList list, uint32_t index);
FramePoint FrameImageListGetImageDims(HFrameImageList list); // (0, 0) for a null list
// The page's material (a new handle) and the image's region in texture coordinates.
HandleRec* FrameImageListGetImage(HFrameImageList list, uint32_t index, FramePoint* texSize,
                                  FramePoint* texPos);
// A new ARGB 8888 texture of the image with its layers composed.
HandleRec* FrameImageListExtractImage(HFrameImageList list, uint32_t index, FramePoint* texSize,
                                      FramePoint* texPos);
void     FrameImageListBlit(HFrameImageList list, uint32_t index, FrameDimsU offset, HandleRec* source,
                            const uint32_t rect[4], uint32_t option, uint32_t flags);
void     FrameImageListSetImage(HFrameImageList list, uint32_t index, FrameDimsU offset, HandleRec* source,
                                const uint32_t rect[4], uint32_t option, uint32_t flags); // the same as Blit
void     FrameImageListBlitTexture(HFrameImageList list, uint32_t index, HandleRec* source,
                                   FrameDimsU srcPos, uint32_t option, uint32_t flags);
void     FrameImageListCopyImage(HFrameImageList dstList, uint32_t dstIndex, HFrameImageList srcList,
                                 uint32_t srcIndex, uint32_t flags);

// Fonts, text styles and decoded text
bool     FrameRegisterFont(uint32_t fontSet, int32_t level, uint32_t index, uint32_t flags,
                           FramePoint extents, uint32_t fileCount, const char16_t* const* filenames,
                           const uint32_t (*ranges)[2]); // false (logged) for a refused entry
void     FrameRegisterTextStyle(uint32_t style, uint32_t font, uint32_t flags, uint32_t color,
                                const char16_t* tag);
int32_t  FrameTextStyleFind(const char16_t* tag);     // -1 when none; ASCII case ignored
int32_t  FrameFindTextStyle(const char16_t* tag);     // the same
uint32_t FrameSetTextStyle(uint32_t frameId, uint32_t style); // sends message 53
float    FrameGetFontHeight(uint32_t frameId);        // frame units
float    FrameTextStyleGetHeight(int32_t style);
float    FrameGetFontScale();                         // size factor of the current scale level
void     FrameFontSelectSet(uint32_t fontSet);        // drops the realized fonts
void     FrameFontSelectScale(int32_t level);
void     FrameFontGet(uint32_t index, HandleRec** font, float* height, uint32_t* flags); // font: a new reference
void     FrameDecodeText(uint32_t frameId, const char16_t* coded, uint32_t value); // message 54 later

// Text layout in a rectangle of the frame's client units; count -1 runs to the terminating 0,
// style -1 is the frame's own, colour 0 the style's. Models are added to the layer of the
// paint in progress and, with a model list, appended there too (the list owns those).
void     FrameAddText(uint32_t frameId, const char16_t* text, int32_t count, const FrameRectF* rect,
                      uint32_t layoutFlags, int32_t style, uint32_t fontFlags, uint32_t color,
                      FrameTextLayoutParams* params, FrameModelList* models, uint32_t layer);
void     FrameAddTextBlock(uint32_t frameId, const FrameTextBlock* block); // into layer 6
// A FrameTextMsg as FrameAddText with the frame's style and colour, into layer 6; its params
// is a FrameTextLayoutParams* and its models a FrameModelList*, either may be null.
void     FrameAddTextMsg(uint32_t frameId, const FrameTextMsg* msg);
// The same layout into the caller's list only; nothing is added to the frame.
void     FrameLayoutText(uint32_t frameId, const char16_t* text, int32_t count, const FrameRectF* rect,
                         uint32_t layoutFlags, int32_t style, uint32_t fontFlags, uint32_t color,
                         FrameTextLayoutParams* params, FrameModelList* models);
void     FrameBuildTextModels(uint32_t frameId, const char16_t* text, int32_t count,
                              const FrameRectF* rect, uint32_t layoutFlags, int32_t style,
                              uint32_t fontFlags, uint32_t color, FrameTextLayoutParams* params,
                              FrameModelList* models); // the same as FrameLayoutText
// Width and height of the laid-out bounds; (0, 0) when nothing was laid out.
FramePoint FrameMeasureText(uint32_t frameId, const char16_t* text, int32_t count, const FrameRectF* rect,
                            uint32_t layoutFlags, int32_t style, uint32_t fontFlags,
                            FrameTextLayoutParams* params);

// Projection of a frame's own 3-D content, while it handles message 49
void     FrameSetPerspective(uint32_t frameId, float fov, float zFar, uint32_t type);

// Forms
bool     FrameLoadForms(const char16_t* filename);     // false (logged) when the file cannot be read
void     FrameApplyForm(uint32_t frameId, const char16_t* formName); // frame 0: the root
void     FrameRegisterForm(uint32_t frameId, const char16_t* formName, FrameFormDesign design,
                           uint32_t count, const FrameFormCtlDesc* controls); // once, then applied
FramePoint FrameFormGetScreenDesign();                 // "DefSize" of the form "SCREEN"
FramePoint FrameGetFormDesignSize(uint32_t frameId);  // "DefSize" of the form it applied; 0 without

// Tests: the hook sees every broadcast before it is delivered; null removes it.
void     FrameSetBroadcastHook(FrameBroadcastHook hook);

// clang-format on
