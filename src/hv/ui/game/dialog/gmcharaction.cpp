/*
 * Extends the standard button with a popup menu of character actions and reports the chosen one to
 * the button's parent. A press opens or closes the menu; an entry is then chosen either by
 * clicking it or by dragging from the button and releasing over it. The click comes back through
 * the menu list as a nested notification, while the drag is followed by the button itself, which
 * hit-tests the entries. State for buttons and entries is kept in two maps keyed by frame id,
 * filled on creation and erased on destruction.
 */
#include "hv/ui/game/dialog/gmcharaction.h"

#include <algorithm>
#include <string>
#include <unordered_map>

#include "base/os/win32/exe/errdump/errapi.h"
#include "engine/controls/ctlapi.h"
#include "engine/frame/frint.h"
#include "engine/text/textapi.h"
#include "hv/ui/controls/uictlapi.h"

namespace {

// One bit for each action: three actions would give binary 111, or 7. The shift needs CHAR_ACTIONS
// to stay below 32.
constexpr uint32_t ACTION_MASK = (1u << CHAR_ACTIONS) - 1;
constexpr uint32_t CLASS_FLAGS = 0x38000, CLASS_FLAG_NO_PARAM = 2;
constexpr uint32_t MENU_STYLE =
    FRAME_STYLE_EPHEMERAL | FRAME_STYLE_POPUP | CTL_FRAMELIST_STYLE_FIT_WIDTH;
constexpr uint32_t CHAR_ACTION_TEXT_STYLE = 0x20280, TEXT_FLAGS = 16;
constexpr uint32_t TEXT_COLOR = 0xFFF0F0F0, TEXT_COLOR_HIGHLIGHT = 0xFFFFEAB8;
constexpr uint32_t HIGHLIGHT_PAINT = 0x20, HIGHLIGHT_LAYER = 5;
// Compared with a squared distance, so the threshold is 4 units: a move of (3, 2) gives 13 and is
// ignored, (4, 0) gives 16 and starts the drag.
constexpr float DRAG_START_SQUARED = 16;
constexpr uint32_t BUTTON_MSG_SET_CHECKED = 71;

struct Button {
    // The entry last highlighted by a drag; reset whenever the menu opens.
    uint32_t hovered = GM_CHAR_ACTION_NONE;
    uint32_t mask = 0;
    FramePoint press = {0, 0};
    // Set once a held move passes the drag threshold, and cleared by each left press. MouseUp
    // chooses an entry only while it is set.
    bool tracking = false;
    char16_t name[GM_CHAR_ACTION_NAME_CHARS] = {};
};

std::unordered_map<uint32_t, Button>& Buttons() {
    static std::unordered_map<uint32_t, Button> s_buttons;
    return s_buttons;
}

// Null for a frame that has no entry yet or no longer. The pointer stays valid while other buttons
// are added, until this button's own entry is erased.
Button* Of(uint32_t frame) {
    auto found = Buttons().find(frame);
    return found == Buttons().end() ? nullptr : &found->second;
}

uint32_t Menu(uint32_t frame) {
    return FrameGetChild(frame, GM_CHAR_ACTION_MENU);
}

void CharActionOpen(uint32_t frame, Button& b) {
    const uint32_t menu =
        FrameCreate(frame, MENU_STYLE, GM_CHAR_ACTION_MENU, CtlFrameListProc, 0, nullptr);
    if (!menu)
        return;
    FrameAddClass(menu, UiCtlTipProc, 0);
    for (uint32_t action = 0; action < CHAR_ACTIONS; ++action) {
        // Entries are coded by action number, not by position: a mask of 5 adds entries 0 and 2,
        // and those codes come back in notifications and hit tests.
        if (!(b.mask >> action & 1))
            continue;
        // Lasts for one pass only, so the entry must use it while being created, as ItemCreate
        // does.
        const GmCharActionItemCreate item = {action, b.name};
        CtlFrameListAddItem(menu, 0, action, GmCharActionItemProc,
                            reinterpret_cast<uintptr_t>(&item));
    }
    b.hovered = GM_CHAR_ACTION_NONE;
    // The new menu has no position until CharActionLayout runs.
    FrameInvalidateLayout(frame);
}

// The entry of the menu under a point in the menu's coordinates; GM_CHAR_ACTION_NONE for none.
uint32_t EntryAt(uint32_t menu, FramePoint at) {
    for (Frame* entry : FrameLookup(menu)->children) {
        FramePoint pos = {}, size = {};
        FrameGetRect(entry->id, &pos, &size, nullptr, nullptr);
        // The far edges are excluded, so a point on the border between two touching entries
        // belongs to just one of them.
        if (at.x >= pos.x && at.x < pos.x + size.x && at.y >= pos.y && at.y < pos.y + size.y)
            return entry->childCode;
    }
    return GM_CHAR_ACTION_NONE;
}

void Highlight(uint32_t menu, uint32_t action, bool on) {
    // Codes that name no action are dropped here, so MouseMove can pass its old and new entry
    // unchecked.
    if (action >= CHAR_ACTIONS)
        return;
    if (const uint32_t entry = CtlFrameListGetItemFrameId(menu, action))
        FrameSendMsg(entry, GM_CHAR_ACTION_ITEM_MSG_HIGHLIGHT,
                     reinterpret_cast<const void*>(uintptr_t(on ? 1 : 0)), nullptr);
}

void MouseDown(uint32_t frame, Button& b, const FrameMouseMsg* msg) {
    if (msg->button != 0)
        return;
    // An open menu is closed by the press. Otherwise one opens, but only if the mask holds at
    // least one known action, so an empty menu never appears.
    if (const uint32_t menu = Menu(frame))
        FrameDestroy(menu);
    else if (b.mask & ACTION_MASK)
        CharActionOpen(frame, b);
    b.press = {msg->x, msg->y};
    b.tracking = false;
}

void MouseMove(uint32_t frame, Button& b, const FrameMouseMsg* msg) {
    const uint32_t menu = Menu(frame);
    // A drag counts only while the left button is held and the menu is open.
    if (!(msg->buttonState & 1) || !menu)
        return;
    const float dx = msg->x - b.press.x, dy = msg->y - b.press.y;
    // The threshold applies only to the start of a drag: once tracking, a move back near the press
    // point still updates the highlight.
    if (!b.tracking && dx * dx + dy * dy < DRAG_START_SQUARED)
        return;
    // The mouse position is relative to the button, while the entries' rectangles are relative to
    // the menu.
    const uint32_t action = EntryAt(menu, FrameMapPoint(frame, {msg->x, msg->y}, menu));
    // The old entry is cleared before the new one is lit. If both are the same entry it ends up
    // lit; the reverse order would leave it dark.
    Highlight(menu, b.hovered, false);
    Highlight(menu, action, true);
    b.hovered = action;
    b.tracking = true;
}

void MouseUp(uint32_t frame, Button& b, const FrameMouseMsg* msg) {
    const uint32_t menu = Menu(frame);
    // A plain click never sets tracking, so its release chooses nothing and leaves the menu open
    // for a second click.
    if (msg->button != 0 || !b.tracking || !menu)
        return;
    const uint32_t action = EntryAt(menu, FrameMapPoint(frame, {msg->x, msg->y}, menu));
    if (action < CHAR_ACTIONS)
        FrameNotify(frame, GM_CHAR_ACTION_NOTIFY_CHOSEN, action, 0);
}

void ChildNotify(uint32_t frame, const FrameNotifyMsg* msg) {
    if (msg->childCode != GM_CHAR_ACTION_MENU)
        return;
    if (msg->notifyId == FRAME_NOTIFY_DESTROYING) {
        // Runs however the menu is destroyed, so the button does not stay checked without one.
        FrameSendMsg(frame, BUTTON_MSG_SET_CHECKED, nullptr, nullptr);
        return;
    }
    // For an item notification the list passes the entry's own notification in param1. Its child
    // code is the action, because entries were added under that code.
    const auto* item = reinterpret_cast<const FrameNotifyMsg*>(msg->param1);
    if (msg->notifyId != CTL_FRAMELIST_NOTIFY_ITEM || !item ||
        item->notifyId != GM_CHAR_ACTION_ITEM_NOTIFY_CHOSEN)
        return;
    const uint32_t action = item->childCode;
    FrameNotify(frame, GM_CHAR_ACTION_NOTIFY_CHOSEN, action, 0);
    // The menu is looked up again because the parent's handler may already have closed it.
    if (const uint32_t menu = Menu(frame))
        FrameDestroy(menu);
}

void CharActionLayout(uint32_t frame) {
    const uint32_t menu = Menu(frame);
    if (!menu)
        return;
    const FramePoint size = FrameMeasure(menu, {0, 0});
    // Coordinates grow upward from the button's lower edge, so a menu 60 high spans -60 to 0 and
    // hangs directly below the button.
    FrameSetRect(menu, {0, -size.y}, size);
}

// ---- Menu entry ---------------------------------------------------------------------------

std::unordered_map<uint32_t, uint32_t>& ItemFlags() {
    // Bit 0 says whether the entry is highlighted; painting reads it.
    static std::unordered_map<uint32_t, uint32_t> s_flags;
    return s_flags;
}

uint32_t ItemText(uint32_t frame, const char* what) {
    const uint32_t text = FrameGetChild(frame, GM_CHAR_ACTION_ITEM_TEXT);
    ASSERTMSG(text, what);
    return text;
}

// Records the state for the paint handler, recolours the text at once and asks for a repaint of
// the highlight layer alone. The text child must already exist.
void ItemHighlight(uint32_t frame, bool on) {
    ItemFlags()[frame] = on ? 1 : 0;
    const uint32_t color = on ? TEXT_COLOR_HIGHLIGHT : TEXT_COLOR;
    CtlTextSetColor(ItemText(frame, "actionDesc"), &color);
    FrameInvalidateLayers(frame, HIGHLIGHT_PAINT);
}

void ItemCreate(uint32_t frame, const GmCharActionItemCreate* create) {
    ASSERTMSG(create, "msg.createParam");
    ASSERTMSG(create->action < CHAR_ACTIONS, "createParam.action < CHAR_ACTIONS");
    const uint32_t text = FrameCreate(frame, CHAR_ACTION_TEXT_STYLE, GM_CHAR_ACTION_ITEM_TEXT,
                                      CtlTextProc, 0, nullptr);
    ASSERTMSG(text, "actionDesc");
    // The entry's text is the action's string with the character's name put in as its parameter; a
    // null name becomes empty.
    CtlTextSetText(text, TextEncodeParams(GM_CHAR_ACTION_TEXTS[create->action], TEXT_PARAM_STR1,
                                          create->name ? create->name : u"", 0));
    FrameSendMsg(text, CTLTEXT_MSG_SET_FLAGS, reinterpret_cast<const void*>(uintptr_t(TEXT_FLAGS)),
                 nullptr);
    // Comes last because it needs the text child; it also creates the entry's flag.
    ItemHighlight(frame, false);
}

} // namespace

uint32_t GmCharActionProc(const FrameMsgHdr* hdr, const void* arg, void* out) {
    const uint32_t frame = hdr->frameId;
    if (hdr->msgId == FRAME_MSG_BASE_QUERY) {
        const auto* query = static_cast<const FrameBaseQueryMsg*>(arg);
        if (query->baseProc)
            *query->baseProc = UiCtlBtnProc;
        if (query->baseCreateParam)
            *query->baseCreateParam = 0;
        // Without a create parameter the extra flag is added: 0x38000 | 2 = 0x38002.
        if (query->baseFlags)
            *query->baseFlags |= CLASS_FLAGS | (query->createParam ? 0 : CLASS_FLAG_NO_PARAM);
        return 0;
    }
    // Except for the base query, each message goes through the default procedure first, and its
    // result is returned whatever the switch below does.
    const uint32_t result = FrameDefProc(hdr, arg, out);
    switch (hdr->msgId) {
    case FRAME_MSG_CREATE: {
        const auto* msg = static_cast<const FrameCreateMsg*>(arg);
        const auto* create =
            msg ? reinterpret_cast<const GmCharActionCreate*>(msg->createParam) : nullptr;
        // Without a create record the mask stays 0, and a press then opens no menu.
        Button b;
        if (create) {
            b.mask = create->mask;
            // The name is the caller's: at most 19 characters are kept.
            const std::u16string name = create->name ? create->name : u"";
            const size_t n = std::min<size_t>(name.size(), GM_CHAR_ACTION_NAME_CHARS - 1);
            // The array starts zeroed and its last element is never written, so the kept name is
            // always terminated.
            std::copy(name.begin(), name.begin() + long(n), b.name);
        }
        Buttons()[frame] = b;
        break;
    }
    case FRAME_MSG_DESTROY:
        Buttons().erase(frame);
        break;
    case FRAME_MSG_MOUSE_DOWN:
    case FRAME_MSG_MOUSE_MOVE:
    case FRAME_MSG_MOUSE_UP: {
        Button* b = Of(frame);
        const auto* msg = static_cast<const FrameMouseMsg*>(arg);
        if (!b || !msg)
            break;
        if (hdr->msgId == FRAME_MSG_MOUSE_DOWN)
            MouseDown(frame, *b, msg);
        else if (hdr->msgId == FRAME_MSG_MOUSE_MOVE)
            MouseMove(frame, *b, msg);
        else
            MouseUp(frame, *b, msg);
        break;
    }
    case FRAME_MSG_CHILD_NOTIFY:
        // A notification that arrives when the button has no entry in the map is ignored.
        if (arg && Of(frame))
            ChildNotify(frame, static_cast<const FrameNotifyMsg*>(arg));
        break;
    case FRAME_MSG_LAYOUT:
        CharActionLayout(frame);
        break;
    default:
        break;
    }
    return result;
}

uint32_t GmCharActionItemProc(const FrameMsgHdr* hdr, const void* arg, void* out) {
    const uint32_t frame = hdr->frameId;
    // Paint, create and destroy go on to the default procedure; the other messages end here.
    switch (hdr->msgId) {
    case FRAME_MSG_PAINT: {
        const auto* paint = static_cast<const FramePaintMsg*>(arg);
        if (paint && (paint->layers & HIGHLIGHT_PAINT))
            UiArtDrawHighlight(frame, paint->frame, ItemFlags()[frame] & 1, 0, HIGHLIGHT_LAYER,
                               nullptr);
        break;
    }
    case FRAME_MSG_CREATE:
        ItemCreate(frame, reinterpret_cast<const GmCharActionItemCreate*>(
                              arg ? static_cast<const FrameCreateMsg*>(arg)->createParam : 0));
        break;
    case FRAME_MSG_DESTROY:
        ItemFlags().erase(frame);
        break;
    case FRAME_MSG_NONCLIENT_INSETS:
        if (out) {
            float* insets = static_cast<float*>(out);
            insets[0] = 1, insets[1] = 0, insets[2] = 1, insets[3] = 2;
        }
        return 0;
    case FRAME_MSG_HOVER:
    // Mouse hover and the button's drag share this path; bit 0 of the argument turns the highlight
    // on or off.
    case GM_CHAR_ACTION_ITEM_MSG_HIGHLIGHT:
        ItemHighlight(frame, reinterpret_cast<uintptr_t>(arg) & 1);
        return 0;
    case FRAME_MSG_MOUSE_UP:
        // Reaches the button through the menu list, and ChildNotify then reports the action and
        // closes the menu.
        if (arg && static_cast<const FrameMouseMsg*>(arg)->button == 0)
            FrameNotify(frame, GM_CHAR_ACTION_ITEM_NOTIFY_CHOSEN, 0, 0);
        return 0;
    case FRAME_MSG_MEASURE: {
        const auto* msg = static_cast<const FrameMeasureMsg*>(arg);
        // An entry asks for exactly the size of its text in the space offered.
        if (msg && msg->desired)
            *msg->desired =
                FrameMeasure(ItemText(frame, "descText"), {msg->availWidth, msg->availHeight});
        return 0;
    }
    case FRAME_MSG_LAYOUT: {
        // The text fills the entry.
        const auto* msg = static_cast<const FrameLayoutMsg*>(arg);
        if (const uint32_t text = FrameGetChild(frame, GM_CHAR_ACTION_ITEM_TEXT))
            FrameSetRect(text, {0, 0}, {msg->clientWidth, msg->clientHeight});
        return 0;
    }
    default:
        return 0;
    }
    return FrameDefProc(hdr, arg, out);
}

// Follows drags only: lighting an entry by plain mouse hover does not change it. A frame that is
// not a known button gives GM_CHAR_ACTION_NONE.
uint32_t GmCharActionHovered(uint32_t frameId) {
    const Button* b = Of(frameId);
    return b ? b->hovered : GM_CHAR_ACTION_NONE;
}
