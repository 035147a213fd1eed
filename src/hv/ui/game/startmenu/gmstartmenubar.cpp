// The start menu's bar, its popup list and the list's item rows. The popup exists only while
// open, as the bar's child 0; the bar stays checked meanwhile.
#include <algorithm>
#include <string>
#include <vector>

#include "base/file/fileapi.h"
#include "base/os/win32/exe/errdump/errapi.h"
#include "base/rtl/handle.h"
#include "engine/controls/ctlapi.h"
#include "engine/controls/ctlinstance.h"
#include "engine/text/textapi.h"
#include "hv/const/constkey.h"
#include "hv/ui/controls/uictlapi.h"
#include "hv/ui/controls/uictlkit.h"
#include "hv/ui/game/controls/gmctlselection.h"
#include "hv/ui/game/core/gmevents.h"
#include "hv/ui/game/startmenu/gmstartmenu.h"
#include "hv/ui/game/startmenu/gmstartmenuicon.h"

namespace {

// One past the last item, used for "no item"; this is why a test such as item < NONE is enough to
// know that a row can exist.
constexpr uint32_t NONE = START_MENU_ITEMS;
constexpr uint32_t BAR_STYLE_ADDED = 0x38000; // a check box checked on press, without a mark
constexpr uint32_t BAR_TIP = 842;
constexpr FrameDimsU BAR_IMAGE_DIMS = {128, 27};
constexpr FrameDimsU BAR_ART_DIMS = {128, 128};
constexpr uint32_t BAR_IMAGES = 4;
constexpr FramePoint BAR_SIZE = {84, 21};
constexpr uint32_t BAR_TEXT_STYLE = 7;
constexpr uint32_t BAR_TEXT_COLOR = 0xFFF0F0F0;
constexpr uint32_t IMAGE_LAYER = 5;
constexpr uint32_t TEXT_LAYER = 6;
constexpr uint32_t START_MENU_BAR_MOUSE_DROP_TARGET = 0x8;
constexpr uint32_t MOUSE_HOVER = 0x10;
constexpr uint32_t MOUSE_LEFT = 0x1;
// The square of 4 units, compared with squared distances to spare the root. Bar and rows share it,
// so a slide and a drag start at the same distance.
constexpr float MOVE_DISTANCE_SQ = 16;
constexpr float POPUP_OVERLAP = 15;
constexpr uint32_t POPUP_STYLE = FRAME_STYLE_PARENT_LAYOUT | FRAME_STYLE_PARENT_SIZE;
constexpr float POPUP_MIN_WIDTH = 180;
// The entry's position is added, which gives each separator a code of its own. The value has to
// stay at or above START_MENU_ITEMS, since the popup tells rows from separators by code.
constexpr uint32_t SEPARATOR_CODE_FIRST = 100; // outside the items
constexpr FramePoint POPUP_ART_DIMS = {128, 128};
constexpr uint32_t POPUP_ART_TEX_OP = 7;
constexpr uint32_t ROW_ICON_STYLE = 0x1800300;
constexpr uint32_t ROW_SELECTION_STYLE = FRAME_STYLE_FILL;
constexpr uint32_t ROW_LABEL_STYLE = 0x22300;
constexpr uint32_t ROW_KEY_STYLE = 0x24300;
constexpr uint32_t ROW_TEXT_STYLE = 7;
constexpr uint32_t ROW_TEXT_FLAGS = 16;
constexpr uint32_t ROW_COLOR_ENABLED = 0xFFFFEAB8;
constexpr uint32_t ROW_COLOR_DISABLED = 0xFFA0A0A0;
constexpr float ROW_HEIGHT = 24;
constexpr float ROW_ICON = 21;
constexpr float ROW_LABEL_X = 28;
constexpr float KEY_NARROW = 26;
// Half of the 24-unit drag model, so that the model's centre and not its corner lies at the drop
// point.
constexpr float DROP_CORNER = 12;
constexpr uint32_t MSG_KEY_ACTION = 15;
constexpr uint32_t KEY_ACTION_CHOOSE = 1;
constexpr uint32_t KEY_ACTION_CLOSE = 2;

// Shared by all bars: loaded at class start, closed at class shutdown and set back to null there,
// so a later class start loads it again. Painting copes with null by leaving the image out.
HFrameImageList s_startMenuBarImageList = nullptr;

FramePoint Size(uint32_t frame) {
    FramePoint size = {0, 0};
    FrameGetRect(frame, nullptr, &size, nullptr, nullptr);
    return size;
}

// Where the bar sits in its parent: right of the centre, above the centre.
struct BarSides {
    bool right;
    bool upper;
};

// Compares centres, not edges. A bar at x 20 that is 84 wide has its centre at 62, which is left
// in a parent 1024 wide; a bar exactly in the middle counts as left and lower.
BarSides SidesOf(uint32_t bar) {
    FramePoint pos = {0, 0}, size = {0, 0}, parent = {0, 0};
    FrameGetRect(bar, &pos, &size, &parent, nullptr);
    return {pos.x + size.x / 2 > parent.x / 2, pos.y + size.y / 2 > parent.y / 2};
}

// The point is given in the coordinates of the frame "from". The lower and left edges belong to
// the frame and the upper and right ones do not, so on the border between two rows just one of
// them matches.
bool InsideFrame(uint32_t from, FramePoint point, uint32_t frame) {
    const FramePoint local = FrameMapPoint(from, point, frame);
    const FramePoint size = Size(frame);
    return local.x >= 0 && local.y >= 0 && local.x < size.x && local.y < size.y;
}

// The bar.
class CStartMenuBar : public CtlInstance {
public:
    // Builds the bar on the standard button and adds the check box styles; the styles pointer may
    // be null when only the base is asked for.
    static void OnBaseQuery(const FrameBaseQueryMsg* msg) {
        *msg->baseProc = UiCtlBtnProc;
        if (msg->styles)
            *msg->styles |= BAR_STYLE_ADDED;
    }
    static void OnClassStart() {
        if (!s_startMenuBarImageList)
            s_startMenuBarImageList = UiCtlImageListLoad(2, 7, 0, BAR_IMAGE_DIMS, BAR_ART_DIMS,
                                                         GM_START_MENU_BAR_ART, BAR_IMAGES);
    }
    static void OnClassShutdown() {
        HandleCloseIfOpen(s_startMenuBarImageList);
        s_startMenuBarImageList = nullptr;
    }
    void OnCreate(uintptr_t) {
        const char16_t* tip = TextEncode(BAR_TIP);
        // The size is in bytes and includes the terminator: characters plus one, times two.
        FrameSetTooltip(m_frameId, 0, UiTipTextProc, tip,
                        uint32_t((std::char_traits<char16_t>::length(tip) + 1) * 2));
        FrameSetMouseFlags(m_frameId, START_MENU_BAR_MOUSE_DROP_TARGET, 0);
    }
    bool OnMeasure(const FrameMeasureMsg* msg) {
        *msg->desired = BAR_SIZE;
        return true;
    }
    bool OnMessage(const FrameMsgHdr* hdr, const void* arg, void* out, uint32_t* result);

private:
    uint32_t Popup() const { return FrameGetChild(m_frameId, GM_START_MENU_BAR_POPUP); }
    // Destroying the popup sends a notification back to this bar, so the frame is looked at again
    // before it is unchecked. With no popup it merely clears the check.
    void Close() {
        if (const uint32_t popup = Popup())
            FrameDestroy(popup);
        if (FrameIsValid(m_frameId))
            CtlBtnSetChecked(m_frameId, 0);
    }
    void Open();
    // Goes by whether the popup exists and not by the check mark, which the base button may
    // already have flipped.
    void Toggle() {
        if (Popup())
            Close();
        else
            Open();
    }
    void Paint();
    // Opens or closes on the press itself, so that the same press can go on as a slide onto an
    // entry. The press point is kept in the bar's coordinates for measuring that slide.
    void MouseDown(const FrameMouseMsg* mouse) {
        if (mouse->button != 0)
            return;
        Toggle();
        m_press = {mouse->x, mouse->y};
        m_drag = 0;
    }
    void MouseMove(const FrameMouseMsg* mouse) {
        const uint32_t popup = Popup();
        if (!popup || !(mouse->buttonState & 1))
            return;
        const float dx = mouse->x - m_press.x, dy = mouse->y - m_press.y;
        // Once the mouse has moved 4 units from the press m_drag stays set, so coming back near
        // the press point still counts as sliding. A move of 3 by 2 gives 13 and is ignored; one
        // of 4 by 0 gives 16 and counts.
        if (!m_drag && dx * dx + dy * dy < MOVE_DISTANCE_SQ)
            return;
        // The mouse message is in the bar's coordinates, while the popup looks up its rows in its
        // own.
        const FramePoint at = FrameMapPoint(m_frameId, {mouse->x, mouse->y}, popup);
        FrameSendMsg(popup, GM_START_MENU_POPUP_MSG_HOVER, &at, nullptr);
        m_drag = 1;
    }
    // Without a slide the release does nothing, which is what keeps the popup open after a plain
    // click on the bar.
    void MouseUp(const FrameMouseMsg* mouse) {
        const uint32_t popup = Popup();
        if (mouse->button != 0 || !m_drag || !popup)
            return;
        // Cleared before the message goes out, because the choice it leads to can close the popup
        // and take the bar with it.
        m_drag = 0;
        const FramePoint at = FrameMapPoint(m_frameId, {mouse->x, mouse->y}, popup);
        FrameSendMsg(popup, GM_START_MENU_POPUP_MSG_CLICK, &at, nullptr);
    }
    void PopupNotify(const FrameNotifyMsg* msg);

    // Where the button last went down, in the bar's coordinates.
    FramePoint m_press = {0, 0};
    // Set while a held press has moved far enough to count as a slide; cleared by each left press
    // and by the release that ends the slide.
    uint32_t m_drag = 0;
    uint32_t m_left = 0; // the bar lies in the left half of its parent
};

// The popup builds its rows while it is being created, so it can be measured straight afterwards
// and then placed by its full size.
void CStartMenuBar::Open() {
    const uint32_t popup = FrameCreate(m_frameId, POPUP_STYLE, GM_START_MENU_BAR_POPUP,
                                       GmStartMenuPopupProc, 0, nullptr);
    if (!popup || !FrameIsValid(popup))
        return;
    CtlBtnSetChecked(m_frameId, 1);
    const FramePoint size = FrameMeasure(popup, {0, 0});
    const FramePoint bar = Size(m_frameId);
    const BarSides sides = SidesOf(m_frameId);
    // Coordinates are relative to the bar, with y upwards. For a bar 21 high in the lower half the
    // popup starts at 6; in the upper half a popup 300 high goes to -285, so its top ends at 15.
    // Either way 15 units overlap.
    const float y = sides.upper ? POPUP_OVERLAP - size.y : bar.y - POPUP_OVERLAP;
    // In the right half the right edges meet: a bar 84 wide and a popup 200 wide give -116.
    const float x = sides.right ? bar.x - size.x : 0;
    FrameSetRect(popup, {x, y}, size);
}

void CStartMenuBar::Paint() {
    const FramePoint size = Size(m_frameId);
    // An empty bar has nothing to scale the image by.
    if (size.y <= 0)
        return;
    // The images come in pairs: 0 and 1 for the released bar, 2 and 3 for the checked or pushed
    // one, the odd one for a bar under the mouse or with the focus.
    uint32_t image = CtlBtnIsChecked(m_frameId) || CtlBtnIsPushed(m_frameId) ? 2 : 0;
    if (FrameIsUnderMouse(m_frameId) || FrameHasFocus(m_frameId))
        ++image;
    // Scales the image by the bar's height and keeps its proportions. At a height of 21 it is 128
    // wide and reaches 3 units over the bar above and below, which makes up its full 27.
    const float width = size.y * BAR_IMAGE_DIMS.x / BAR_SIZE.y;
    const float over = size.y * 3 / BAR_SIZE.y;
    // The image is wider than the standard bar and sticks out towards the screen's middle: from 0
    // to 128 on the left side, from -44 to 84 on the right side.
    const float x = m_left ? 0 : size.x - width;
    const FrameRectF rect = {x, -over, x + width, size.y + over};
    if (s_startMenuBarImageList)
        FrameAddImage(m_frameId, &rect, s_startMenuBarImageList, image, IMAGE_LAYER, nullptr);
    const char16_t* title = FrameGetTitle(m_frameId);
    if (!title || !*title)
        return;
    const FrameRectF room = {0, 0, size.x, size.y};
    const FramePoint text = FrameMeasureText(m_frameId, title, -1, &room, FRAME_TEXT_SINGLE_LINE,
                                             int32_t(BAR_TEXT_STYLE), 0, nullptr);
    // The title keeps 22 units free on one side and 9 on the other, and a long title eats into the
    // 22: on a bar 84 wide, text of 50 leaves the inset at 22, text of 60 cuts it to 15.
    const float inset = std::min(22.0f, size.x - 9 - text.x);
    // The two margins change places with the side the bar is on, like the image.
    const FrameRectF at = m_left ? FrameRectF{inset, 0, size.x - 9, size.y}
                                 : FrameRectF{9, 0, size.x - inset, size.y};
    FrameAddText(m_frameId, title, -1, &at, FRAME_TEXT_SINGLE_LINE | FRAME_TEXT_VCENTER,
                 int32_t(BAR_TEXT_STYLE), 0, BAR_TEXT_COLOR, nullptr, nullptr, TEXT_LAYER);
}

// Turns what the popup reports into the bar's own notifications. Closing is decided here, so the
// rows and the popup never destroy themselves.
void CStartMenuBar::PopupNotify(const FrameNotifyMsg* msg) {
    switch (msg->notifyId) {
    // Comes for whatever reason the popup goes away, so the check mark cannot outlast it.
    case FRAME_NOTIFY_DESTROYING:
        CtlBtnSetChecked(m_frameId, 0);
        return;
    case GM_START_MENU_POPUP_NOTIFY_DROPPED: {
        const uint32_t item = uint32_t(msg->param1);
        const auto* point = reinterpret_cast<const FramePoint*>(msg->param2);
        // Copies the point before anything else runs: the address leads to a local variable of the
        // row that reported the drop, and that is valid only during this call.
        const FramePoint at = point ? *point : FramePoint{0, 0};
        // The frame id is kept in a local because the receiver of the notification may destroy
        // this bar; after that no member may be read, and the id tells whether the bar still
        // exists.
        const uint32_t frame = m_frameId;
        FrameNotify(frame, GM_START_MENU_BAR_NOTIFY_DROPPED, item,
                    reinterpret_cast<uintptr_t>(&at));
        if (FrameIsValid(frame))
            Close();
        return;
    }
    case GM_START_MENU_POPUP_NOTIFY_CHOSEN: {
        const uint32_t item = uint32_t(msg->param1);
        // The single place where a choice is checked. A disabled item returns before Close, so a
        // click on a grey row leaves the popup open.
        if (item >= START_MENU_ITEMS || !GmStartMenuIsItemEnabled(item))
            return;
        const uint32_t frame = m_frameId;
        // The receiver hears of the choice while the popup is still open; closing follows only if
        // the bar has survived.
        FrameNotify(frame, GM_START_MENU_BAR_NOTIFY_CHOSEN, item, 0);
        if (FrameIsValid(frame))
            Close();
        return;
    }
    case GM_START_MENU_POPUP_NOTIFY_CLOSE:
        Close();
        return;
    default:
        return;
    }
}

bool CStartMenuBar::OnMessage(const FrameMsgHdr* hdr, const void* arg, void* out,
                              uint32_t* result) {
    *result = 0;
    const uint32_t frame = m_frameId;
    switch (hdr->msgId) {
    // Takes the insets of the base button away, so the whole frame is client area.
    case FRAME_MSG_NONCLIENT_INSETS:
        if (out)
            std::fill_n(static_cast<float*>(out), 4, 0.0f);
        return true;
    case FRAME_MSG_PAINT:
        Paint();
        return true;
    case FRAME_MSG_AFTER_LAYOUT: {
        const auto* msg = static_cast<const FrameAfterLayoutMsg*>(arg);
        // Painting depends on the side the bar is on, so a layout that moves it across asks for a
        // repaint; one that leaves it on the same side does not.
        const uint32_t left = msg->x < msg->parentWidth / 2 ? 1 : 0;
        if (left != m_left) {
            m_left = left;
            FrameInvalidate(frame);
        }
        return false;
    }
    case FRAME_MSG_MOUSE_DOWN: {
        // The base pushes (and as a check box on press, toggles); the popup decides the check.
        *result = FrameDefProc(hdr, arg, out);
        // Each step may run foreign code that destroys the bar, so its frame is checked again
        // before the next one.
        if (FrameIsValid(frame))
            MouseDown(static_cast<const FrameMouseMsg*>(arg));
        // Sets the check to match the popup, whatever the base and the toggle have done to it.
        if (FrameIsValid(frame))
            CtlBtnSetChecked(frame, Popup() ? 1 : 0);
        return true;
    }
    case FRAME_MSG_MOUSE_MOVE:
        MouseMove(static_cast<const FrameMouseMsg*>(arg));
        // The message counts as handled only when the bar is gone, so nothing more is done with a
        // destroyed frame; otherwise it goes on as usual.
        return !FrameIsValid(frame);
    // The base finishes the button press first; the choice comes after it because that may destroy
    // the bar.
    case FRAME_MSG_MOUSE_UP:
        *result = FrameDefProc(hdr, arg, out);
        if (FrameIsValid(frame))
            MouseUp(static_cast<const FrameMouseMsg*>(arg));
        return true;
    case FRAME_MSG_DRAG_QUERY: {
        // Here accept holds the address of the answer, not a value. Writing to it announces that
        // the bar takes drags of kind 10; other kinds are left unanswered.
        const auto* drag = static_cast<const FrameDragMsg*>(arg);
        if (drag->value == GM_DRAG_KIND_10 && drag->accept)
            *reinterpret_cast<uint32_t*>(drag->accept) = GM_START_MENU_BAR_ACCEPT_ICON;
        return false;
    }
    case FRAME_MSG_CHILD_NOTIFY: {
        const auto* msg = static_cast<const FrameNotifyMsg*>(arg);
        // Other children report to the base as usual.
        if (msg->childCode != GM_START_MENU_BAR_POPUP)
            return false;
        PopupNotify(msg);
        return true;
    }
    case GM_START_MENU_BAR_MSG_TOGGLE:
        Toggle();
        return true;
    default:
        return false;
    }
}

// The popup.
class CStartMenuPopup : public CtlInstance {
public:
    void OnCreate(uintptr_t);
    // As wide as the widest visible entry but at least 180, as high as all of them together, plus
    // the insets. Three rows of 24 that are 150 wide give 180 by 72, and with insets of 14 and 34
    // in total 194 by 106.
    bool OnMeasure(const FrameMeasureMsg* msg) {
        FramePoint size = {POPUP_MIN_WIDTH, 0};
        for (uint32_t child : m_entries) {
            if (!FrameIsValid(child) || !FrameIsShown(child))
                continue;
            const FramePoint entry = FrameMeasure(child, {msg->availWidth, msg->availHeight});
            size.x = std::max(size.x, entry.x);
            size.y += entry.y;
        }
        const FrameRectF insets = Insets();
        *msg->desired = {size.x + insets.x1 + insets.x2, size.y + insets.y1 + insets.y2};
        return true;
    }
    // Stacks the entries from the bottom upwards at full width. It has to skip the same entries as
    // OnMeasure, or the heights would not add up to the measured size.
    bool OnLayout(const FrameLayoutMsg* msg) {
        float y = 0;
        for (uint32_t child : m_entries) {
            if (!FrameIsValid(child) || !FrameIsShown(child))
                continue;
            const float height = FrameMeasure(child, {msg->clientWidth, msg->clientHeight}).y;
            FrameSetRect(child, {0, y}, {msg->clientWidth, height});
            y += height;
        }
        return true;
    }
    bool OnMessage(const FrameMsgHdr* hdr, const void* arg, void* out, uint32_t* result);

private:
    // {left, lower, right, upper}; the wide lower inset always faces the bar.
    FrameRectF Insets() const {
        // The values for a bar at the lower left. A bar on the right exchanges 4 and the right 10,
        // one at the top exchanges 24 and the upper 10, so the upper right corner gives {10, 10,
        // 4, 24}.
        FrameRectF insets = {4, 24, 10, 10};
        // The popup's parent is the bar, so the side is read from the bar's place at the time of
        // the call.
        const BarSides sides = SidesOf(FrameGetParent(m_frameId));
        if (sides.right)
            std::swap(insets.x1, insets.x2);
        if (sides.upper)
            std::swap(insets.y1, insets.y2);
        return insets;
    }
    // Takes a point in the popup's coordinates. Separators, hidden rows and points outside any row
    // give NONE.
    uint32_t ItemAt(FramePoint point) const {
        for (uint32_t child : m_entries) {
            if (!FrameIsValid(child) || !FrameIsShown(child))
                continue;
            const uint32_t code = FrameGetChildCode(child);
            if (code < START_MENU_ITEMS && InsideFrame(m_frameId, point, child))
                return code;
        }
        return NONE;
    }
    // Keeps at most one row highlighted: the old one is switched off before the new one is
    // switched on, and NONE just switches off. An unchanged item sends nothing, so steady mouse
    // moves cost no messages.
    void Hover(uint32_t item) {
        if (item == m_hovered)
            return;
        if (const uint32_t old = m_hovered < NONE ? FrameGetChild(m_frameId, m_hovered) : 0)
            FrameSendMsg(old, GM_START_MENU_ROW_MSG_HIGHLIGHT, Value(0), nullptr);
        m_hovered = item;
        if (const uint32_t row = item < NONE ? FrameGetChild(m_frameId, item) : 0)
            FrameSendMsg(row, GM_START_MENU_ROW_MSG_HIGHLIGHT, Value(1), nullptr);
    }
    void Paint() {
        const FramePoint size = Size(m_frameId);
        const BarSides sides = SidesOf(FrameGetParent(m_frameId));
        // The edges are exchanged on the same conditions as the insets, so that art and insets
        // agree about which side faces the bar.
        FrameRectF rect = {0, 0, size.x, size.y};
        if (sides.right)
            std::swap(rect.x1, rect.x2);
        if (sides.upper)
            std::swap(rect.y1, rect.y2);
        FrameAddArtNineSliceThirds(m_frameId, &rect, UiCtlArtPath(GM_START_MENU_POPUP_ART).text,
                                   POPUP_ART_DIMS, POPUP_ART_TEX_OP, 0, IMAGE_LAYER, nullptr);
    }

    std::vector<uint32_t> m_entries; // in the menu order, lowest first
    // Item of the row last highlighted through Hover, NONE for no row.
    uint32_t m_hovered = NONE;
};

// Creates the entries once, so what is shown is settled when the popup opens; a later change of
// situation takes effect at the next opening.
void CStartMenuPopup::OnCreate(uintptr_t) {
    FrameSetMouseFlags(m_frameId, 0, ~0u);
    for (uint32_t position = 0; position < GM_START_MENU_POPUP_ENTRIES; ++position) {
        // A value at or past START_MENU_ITEMS marks a separator. A row gets its item both as child
        // code, by which the popup finds it again, and as create parameter, from which it takes
        // its content.
        const uint32_t item = GmStartMenuPopupEntry(position);
        uint32_t child = 0;
        if (item >= START_MENU_ITEMS)
            child = FrameCreate(m_frameId, POPUP_STYLE, SEPARATOR_CODE_FIRST + position,
                                UiCtlSeparatorProc, 0, nullptr);
        else if (GmStartMenuIsItemShown(item))
            child = FrameCreate(m_frameId, POPUP_STYLE, item, GmStartMenuItemProc, item, nullptr);
        // Creating a child can lead to the popup's own destruction, after which m_entries may not
        // be touched.
        if (!FrameIsValid(m_frameId))
            return;
        // An item that is not shown leaves child at 0 and so takes up no room in the list.
        if (child)
            m_entries.push_back(child);
    }
}

bool CStartMenuPopup::OnMessage(const FrameMsgHdr* hdr, const void* arg, void* out,
                                uint32_t* result) {
    *result = 0;
    switch (hdr->msgId) {
    case FRAME_MSG_NONCLIENT_INSETS:
        if (out) {
            const FrameRectF insets = Insets();
            // The order is left, lower, right, upper.
            float* values = static_cast<float*>(out);
            values[0] = insets.x1, values[1] = insets.y1, values[2] = insets.x2,
            values[3] = insets.y2;
        }
        return true;
    case FRAME_MSG_PAINT:
        Paint();
        return false;
    case GM_START_MENU_POPUP_MSG_CLICK: {
        // A missing point is treated like one beside the rows: nothing is chosen.
        const uint32_t item = arg ? ItemAt(*static_cast<const FramePoint*>(arg)) : NONE;
        if (item < NONE)
            FrameNotify(m_frameId, GM_START_MENU_POPUP_NOTIFY_CHOSEN, item, 0);
        return true;
    }
    case GM_START_MENU_POPUP_MSG_HOVER:
        Hover(arg ? ItemAt(*static_cast<const FramePoint*>(arg)) : NONE);
        return true;
    case FRAME_MSG_CHILD_NOTIFY: {
        const auto* msg = static_cast<const FrameNotifyMsg*>(arg);
        // Rows were created with their item as child code, so the code names the item directly;
        // separators are passed over.
        const uint32_t item = msg->childCode;
        if (item >= START_MENU_ITEMS)
            return false;
        switch (msg->notifyId) {
        case GM_START_MENU_ROW_NOTIFY_DROPPED:
            // The row's first parameter is the address of the drop point. It moves to the second
            // place here, because the item takes the first.
            FrameNotify(m_frameId, GM_START_MENU_POPUP_NOTIFY_DROPPED, item, msg->param1);
            return true;
        case GM_START_MENU_ROW_NOTIFY_CHOSEN:
            FrameNotify(m_frameId, GM_START_MENU_POPUP_NOTIFY_CHOSEN, item, 0);
            return true;
        case GM_START_MENU_ROW_NOTIFY_CLOSE:
            FrameNotify(m_frameId, GM_START_MENU_POPUP_NOTIFY_CLOSE, 0, 0);
            return true;
        default:
            return false;
        }
    }
    default:
        return false;
    }
}

// An item row.
uint32_t StartMenuBarMakeText(uint32_t row, uint32_t code, uint32_t style, const char16_t* text,
                              uint32_t color) {
    const uint32_t frame = FrameCreate(row, style, code, CtlTextProc, 0, nullptr);
    if (!frame)
        return 0;
    FrameSetTextStyle(frame, ROW_TEXT_STYLE);
    FrameSendMsg(frame, CTLTEXT_MSG_SET_FLAGS, Value(ROW_TEXT_FLAGS), nullptr);
    CtlTextSetText(frame, text);
    // Colour 0 leaves the control's own colour as it is; the key name of an enabled row relies on
    // this.
    if (color)
        CtlTextSetColor(frame, &color);
    return frame;
}

// One line of the list, made of an icon, a selection behind the whole row, a label and, if a key
// is bound, the key's name. A left press becomes either a choice or a drag, and m_drag decides
// which one the release ends.
class CStartMenuItem : public CtlInstance {
public:
    void OnCreate(uintptr_t createParam);
    bool OnMeasure(const FrameMeasureMsg* msg) {
        // 24 and 4 make 28, the x at which OnLayout puts the label.
        float width = ROW_HEIGHT + 4;
        if (const uint32_t label = FrameGetChild(m_frameId, GM_START_MENU_ROW_LABEL))
            width += FrameMeasure(label, {msg->availWidth, ROW_HEIGHT}).x;
        if (const uint32_t key = FrameGetChild(m_frameId, GM_START_MENU_ROW_KEY)) {
            const float keyWidth = FrameMeasure(key, {msg->availWidth, ROW_HEIGHT}).x;
            // Keys up to 26 wide share a column of 30; wider ones need their own width and 8 more,
            // so a key name 40 wide adds 48.
            width += keyWidth <= KEY_NARROW ? 30 : keyWidth + 8;
        }
        *msg->desired = {width, ROW_HEIGHT};
        return true;
    }
    bool OnLayout(const FrameLayoutMsg* msg);
    bool OnMessage(const FrameMsgHdr* hdr, const void* arg, void* out, uint32_t* result);

private:
    // The row itself draws nothing for this; it passes the state on to the selection and the icon,
    // so that both change together.
    void Highlight(uint32_t on) {
        if (const uint32_t selection = FrameGetChild(m_frameId, GM_START_MENU_ROW_SELECTION))
            FrameSendMsg(selection, GM_CTL_SELECTION_MSG_SET_HIGHLIGHTED, Value(on), nullptr);
        if (const uint32_t icon = FrameGetChild(m_frameId, GM_START_MENU_ROW_ICON))
            FrameSendMsg(icon, GM_START_MENU_ICON_MSG_HIGHLIGHT, Value(on), nullptr);
    }
    void StartDrag(const FrameMouseMsg* mouse) {
        // After the first start m_drag keeps further moves of the same press from starting another
        // drag.
        if (m_drag || !(mouse->buttonState & 1))
            return;
        const float dx = mouse->x - m_press.x, dy = mouse->y - m_press.y;
        if (dx * dx + dy * dy < MOVE_DISTANCE_SQ)
            return;
        // The icon supplies the model shown under the cursor. Model stays null if there is no icon
        // or it has none to give, and the handle is closed here after the drag frame has been
        // created.
        HandleRec* model = nullptr;
        const GmStartMenuDragModelArgs args = {24, 24, 12, 12};
        if (const uint32_t icon = FrameGetChild(m_frameId, GM_START_MENU_ROW_ICON))
            FrameSendMsg(icon, GM_START_MENU_ICON_MSG_DRAG_MODEL, &args, &model);
        FrameCreateDragFrame(0, CtlDragModelProc, reinterpret_cast<uintptr_t>(&model), {24, 24},
                             {0, 0});
        HandleCloseIfOpen(model);
        // Set before the drag begins and left set until the next press, so the release that ends
        // the drag is not taken for a choice.
        m_drag = 1;
        // The dragged data is just the item number.
        const uint32_t item = m_item;
        FrameDragStart(m_frameId, 0, 0, GM_DRAG_KIND_9, &item, sizeof item);
    }
    void DragEnd(const FrameDragMsg* msg) {
        // The cleanup comes before the test of accept, so a refused drop also removes the drag
        // frame and restores the cursor.
        FrameDestroyDragFrame();
        FrameResetCursor(m_frameId);
        if (!msg->accept)
            return;
        // Frame 0 is the screen. The receivers further up do not share this row's coordinates, so
        // the corner is given in a frame that they can map from: a drop at 1000, 740 on the screen
        // is reported as 988, 728.
        const FramePoint point =
            FrameMapPoint(m_frameId, {msg->x - DROP_CORNER, msg->y - DROP_CORNER}, 0);
        // Must stay the last step, since an accepted drop makes the bar close the popup and this
        // row with it.
        FrameNotify(m_frameId, GM_START_MENU_ROW_NOTIFY_DROPPED,
                    reinterpret_cast<uintptr_t>(&point), 0);
    }

    // Where the left button last went down on this row, in the row's coordinates.
    FramePoint m_press = {0, 0};
    uint32_t m_drag = 0;
    uint32_t m_item = NONE;
};

void CStartMenuItem::OnCreate(uintptr_t createParam) {
    ASSERTMSG(createParam < START_MENU_ITEMS, "m_item < START_MENU_ITEMS");
    m_item = uint32_t(createParam);
    const uint32_t row = m_frameId;
    const uint32_t icon = FrameCreate(row, ROW_ICON_STYLE, GM_START_MENU_ROW_ICON,
                                      GmStartMenuIconProc, m_item, nullptr);
    if (icon)
        FrameSetMouseFlags(icon, MOUSE_HOVER, MOUSE_LEFT);
    if (const uint32_t selection = FrameCreate(
            row, ROW_SELECTION_STYLE, GM_START_MENU_ROW_SELECTION, GmCtlSelectionProc, 0, nullptr))
        FrameSetDepth(selection, -1);
    // Read once, at creation, and used for the colours only. The bar asks again when the item is
    // chosen, so a row whose item has since become disabled has no effect.
    const bool enabled = GmStartMenuIsItemEnabled(m_item) != 0;
    StartMenuBarMakeText(row, GM_START_MENU_ROW_LABEL, ROW_LABEL_STYLE,
                         GmStartMenuGetItemText(m_item),
                         enabled ? ROW_COLOR_ENABLED : ROW_COLOR_DISABLED);
    // The preset CONST_KEYS means no key. Without a bound key the key child is not created at all,
    // which is why measuring and layout look for it first.
    uint32_t command = 0, key = CONST_KEYS;
    GmStartMenuGetItemKey(m_item, &command, &key);
    if (key < CONST_KEYS)
        StartMenuBarMakeText(row, GM_START_MENU_ROW_KEY, ROW_KEY_STYLE, ConstKeyEncodeName(key),
                             enabled ? 0 : ROW_COLOR_DISABLED);
}

bool CStartMenuItem::OnLayout(const FrameLayoutMsg* msg) {
    const float width = msg->clientWidth, height = msg->clientHeight;
    // A 21-unit icon in a row of 24 leaves 1.5 units above and below.
    if (const uint32_t icon = FrameGetChild(m_frameId, GM_START_MENU_ROW_ICON))
        FrameSetRect(icon, {0, (height - ROW_ICON) / 2}, {ROW_ICON, ROW_ICON});
    if (const uint32_t selection = FrameGetChild(m_frameId, GM_START_MENU_ROW_SELECTION))
        FrameSetRect(selection, {0, 0}, {width, height});
    if (const uint32_t label = FrameGetChild(m_frameId, GM_START_MENU_ROW_LABEL)) {
        const float labelWidth = FrameMeasure(label, {width, ROW_HEIGHT}).x;
        FrameSetRect(label, {ROW_LABEL_X, 0}, {labelWidth, ROW_HEIGHT});
    }
    if (const uint32_t key = FrameGetChild(m_frameId, GM_START_MENU_ROW_KEY)) {
        const float keyWidth = FrameMeasure(key, {width, height}).x;
        // Narrow key names are centred 13 units from the right edge, so that they line up in a
        // column; wider ones end 4 units before it. In a row 200 wide a key of 10 starts at 182,
        // one of 40 at 156.
        const float x = keyWidth <= KEY_NARROW ? width - 13 - keyWidth / 2 : width - keyWidth - 4;
        FrameSetRect(key, {x, 0}, {keyWidth, height});
    }
    return true;
}

bool CStartMenuItem::OnMessage(const FrameMsgHdr* hdr, const void* arg, void*, uint32_t* result) {
    *result = 0;
    const uint32_t frame = m_frameId;
    switch (hdr->msgId) {
    // The row lights up in the same way for its own hover and for the popup's message during a
    // slide from the bar. The argument is used as a plain on or off value and is not read as an
    // address.
    case FRAME_MSG_HOVER:
    case GM_START_MENU_ROW_MSG_HIGHLIGHT:
        Highlight(arg ? 1 : 0);
        // The hover message still goes on to the base; the row's own message ends here.
        return hdr->msgId == GM_START_MENU_ROW_MSG_HIGHLIGHT;
    case MSG_KEY_ACTION: {
        // The action number travels in the pointer itself, so it must not be dereferenced. Other
        // actions are left to the base and the result stays 0.
        const uintptr_t action = reinterpret_cast<uintptr_t>(arg);
        if (action == KEY_ACTION_CHOOSE)
            FrameNotify(frame, GM_START_MENU_ROW_NOTIFY_CHOSEN, 0, 0);
        else if (action == KEY_ACTION_CLOSE)
            FrameNotify(frame, GM_START_MENU_ROW_NOTIFY_CLOSE, 0, 0);
        else
            return false;
        *result = 1;
        return true;
    }
    case FRAME_MSG_MOUSE_DOWN: {
        const auto* mouse = static_cast<const FrameMouseMsg*>(arg);
        // Only notes the start of a possible click or drag; which one it becomes is settled by the
        // moves that follow.
        if (mouse->button == 0) {
            m_press = {mouse->x, mouse->y};
            m_drag = 0;
        }
        return false;
    }
    case FRAME_MSG_MOUSE_UP: {
        const auto* mouse = static_cast<const FrameMouseMsg*>(arg);
        // A press that never became a drag is a choice. The notification can close the popup,
        // hence the check of the frame right after it.
        if (mouse->button == 0 && !m_drag)
            FrameNotify(frame, GM_START_MENU_ROW_NOTIFY_CHOSEN, 0, 0);
        return !FrameIsValid(frame);
    }
    case FRAME_MSG_MOUSE_MOVE:
        StartDrag(static_cast<const FrameMouseMsg*>(arg));
        return !FrameIsValid(frame);
    case FRAME_MSG_DRAG_FEEDBACK: {
        // An accept value of 0 means that nothing under the cursor takes the item, and kind 9 that
        // it can be dropped there. Other values leave the cursor as it is.
        const uintptr_t accept = static_cast<const FrameDragMsg*>(arg)->accept;
        if (accept == 0) {
            FrameSetCursorArt(frame, UiCtlArtPath(GM_START_MENU_CURSOR_NORMAL).text, {0, 0});
            FrameSetCursorOverlayFile(frame, UiCtlArtPath(GM_START_MENU_CURSOR_REFUSED).text);
        } else if (accept == GM_DRAG_KIND_9) {
            FrameSetCursorArt(frame, UiCtlArtPath(GM_START_MENU_CURSOR_ACCEPT).text, {0, 0});
        }
        return false;
    }
    case FRAME_MSG_DRAG_END:
        DragEnd(static_cast<const FrameDragMsg*>(arg));
        // After an accepted drop the row has usually gone with the popup, so the message must not
        // be passed on for its frame.
        return !FrameIsValid(frame);
    default:
        return false;
    }
}

} // namespace

uint32_t GmStartMenuBarProc(const FrameMsgHdr* hdr, const void* arg, void* out) {
    return CtlInstanceProc<CStartMenuBar>(hdr, arg, out);
}

// Expects the bar as its parent, because insets and painting take the side from the parent's
// place.
uint32_t GmStartMenuPopupProc(const FrameMsgHdr* hdr, const void* arg, void* out) {
    return CtlInstanceProc<CStartMenuPopup>(hdr, arg, out);
}

// The create parameter must be an item number below START_MENU_ITEMS; creation asserts it.
uint32_t GmStartMenuItemProc(const FrameMsgHdr* hdr, const void* arg, void* out) {
    return CtlInstanceProc<CStartMenuItem>(hdr, arg, out);
}
