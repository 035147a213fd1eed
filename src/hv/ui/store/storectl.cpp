/*
 * Implements the shared controls and drawing helpers of the store pages: picture buttons, tabs, an
 * error line, a badge, a flying item picture, frame art and small layout functions. Window
 * procedures handle class-wide and custom messages themselves and pass the rest to a per-frame
 * instance or to the default procedure. The button and error line pictures sit in static lists
 * that are loaded at class start and released at class shutdown, so frames of those classes must
 * live between the two. A tab click travels from the button to the tab bar, which updates both
 * tabs and broadcasts the chosen category.
 */
#include "hv/ui/store/storectl.h"

#include <algorithm>
#include <cmath>

#include "base/file/fileapi.h"
#include "base/rtl/handle.h"
#include "base/rtl/rtlmath.h"
#include "engine/controls/ctlapi.h"
#include "engine/controls/ctlint.h"
#include "engine/gr/grmaterial.h"
#include "engine/gr/grmodel.h"
#include "engine/text/textapi.h"
#include "hv/ui/controls/uictlinstance.h"
#include "hv/ui/controls/uictlkit.h"
#include "hv/ui/controls/uistore.h"
#include "hv/ui/store/store.h"

namespace {

constexpr uint32_t BUTTON_LISTS = 5;
// Indexed by the result of StoreButtonListOf, so the order here must match the numbers returned
// there.
const uint32_t BUTTON_ART[BUTTON_LISTS] = {200541, 200542, 200543, 200544, 200547};
constexpr uint32_t LIST_FORMAT = 17, LIST_TEX_OP = 7, LIST_LAYER_FLAGS = 26;
// Positions within an image list. The button lists are loaded with 4 images, matching 0 to 3;
// ErrorLine borrows positions 1 and 3 for its own list.
constexpr uint32_t IMAGE_NORMAL = 0, IMAGE_HOVER = 1, IMAGE_SELECTED = 2, IMAGE_GLOW = 3;
constexpr uint32_t DISABLED_TINT = 0x8F8F8F8F;
constexpr uint32_t TEXT_DISABLED = 0xFF808080, TEXT_HOVER = 0xFFFFFFFF, TEXT_PLAIN = 0xFFDCDCDC;
constexpr uint32_t BUTTON_TEXT_STYLE = FRAME_STYLE_PARENT_LAYOUT | FRAME_STYLE_PARENT_SIZE;
constexpr uint32_t TAB_TEXT_STYLE = 7;

constexpr uint32_t ART_PANEL = 200552, ART_PANEL_EDIT = 200554;
constexpr uint32_t ART_HOVER = 296963;
constexpr uint32_t ART_BADGE = 366331;
constexpr uint32_t ART_ERROR_IMAGES = 157942;
constexpr uint32_t ART_CATEGORIES = 200548;
constexpr uint32_t TEXT_BADGE_ON = 80522, TEXT_BADGE_OFF = 88096;
constexpr uint32_t TEXT_TAB_CATEGORY_1 = 32944, TEXT_TAB_CATEGORY_0 = 32943;
constexpr uint32_t MOUSE_ALL = 0xFFFFFFFF;
// Placement flags: 4 at the left edge, 2 centred (across when no edge is named), 0x80 taking
// the room placed.
constexpr uint32_t PLACE_CENTRED = 2, PLACE_LEFT = 4 | 2, PLACE_LEFT_TAKING = 0x80 | 4 | 2;
constexpr uint32_t PAINT_BASE = 1, PAINT_FRAME = 2, PAINT_HOVER = 0x20;

// One set of lists serves all buttons. StoreButtonProc fills it at class start and empties it at
// class shutdown.
struct ButtonLists {
    HFrameImageList lists[BUTTON_LISTS] = {};
};
ButtonLists& Lists() {
    static ButtonLists s_lists;
    return s_lists;
}
HFrameImageList& ErrorImages() {
    static HFrameImageList sm_imageList = nullptr;
    return sm_imageList;
}

bool IsTab(uint32_t styles) {
    return styles & (STORE_BUTTON_TAB_LEFT | STORE_BUTTON_TAB_RIGHT);
}

// A button with a square picture at one end and a text child in the rest. Its style bits choose
// the picture list and the side; hover, selection and glow choose the image.
class StoreButton : public UiCtlInstance {
public:
    void OnCreate(const FrameCreateMsg* msg) override {
        // The create parameter is the encoded text itself, so it is wrapped in the one-entry
        // record that CtlTextProc takes. Without text the child gets a null parameter instead of a
        // record holding null.
        const char16_t* record[1] = {reinterpret_cast<const char16_t*>(msg->createParam)};
        const uint32_t text =
            FrameCreate(m_frameId, BUTTON_TEXT_STYLE, 0, CtlTextProc,
                        reinterpret_cast<uintptr_t>(record[0] ? record : nullptr), nullptr);
        if (IsTab(Styles()))
            FrameSetTextStyle(text, TAB_TEXT_STYLE);
        Recolour();
    }
    void OnDestroy() override { HandleCloseIfOpen(m_glow); }
    // Picks one image by state, then adds the glow as a second image over the same square. A
    // disabled button keeps the normal image and is tinted instead.
    void OnPaint(const FramePaintMsg* msg) override {
        if (!(msg->layers & PAINT_BASE))
            return;
        const uint32_t list = StoreButtonListOf(Styles());
        const bool enabled = FrameIsEnabled(m_frameId);
        uint32_t image = IMAGE_NORMAL;
        // Hover is tested before selection, so a selected tab under the mouse shows the hover
        // image. Selection changes the picture of tabs alone.
        if (enabled && FrameIsUnderMouse(m_frameId))
            image = IMAGE_HOVER;
        else if (enabled && m_selected && IsTab(Styles()))
            image = IMAGE_SELECTED;
        const float side = std::min(msg->width, msg->height);
        const bool left = list == 0 || list == 4;
        // The square has the shorter side of the button. At 120 by 32 it covers x 0 to 32 for
        // lists 0 and 4, and x 88 to 120 for the others.
        const FrameRectF square = left ? FrameRectF{0, 0, side, side}
                                       : FrameRectF{msg->width - side, 0, msg->width, side};
        HandleRec* model = nullptr;
        FrameAddImage(m_frameId, &square, Lists().lists[list], image, 0, &model);
        if (model && !enabled)
            GrModelSetColor(model, DISABLED_TINT);
        // The base model is needed just for the tint, so its handle is released at once. The glow
        // handle is kept, because OnRender changes its opacity between paints; the one from the
        // previous paint must be closed before it is replaced.
        HandleCloseIfOpen(model);
        HandleCloseIfOpen(m_glow);
        m_glow = nullptr;
        if (m_glowOn)
            FrameAddImage(m_frameId, &square, Lists().lists[list], IMAGE_GLOW, 1, &m_glow);
    }
    void OnEnable(uint32_t) override { Recolour(); }
    // The text colour is set directly, but the picture is chosen in OnPaint, so a repaint is
    // needed as well.
    void OnMouseHover(uint32_t) override {
        Recolour();
        FrameInvalidate(m_frameId);
    }
    void OnMouseDown(const FrameMouseMsg* msg) override {
        if (msg->button == 0)
            Press();
    }
    // Makes the glow pulse: the target flips to 0 once the spring passes 0.9 and back to 1 once it
    // falls below 0.1. It runs while SetGlow has the frame registered for render messages.
    void OnRender(const float* elapsed) override {
        if (!m_glowOn)
            return;
        UiSpring1Step(&m_spring, elapsed ? *elapsed : 0);
        if (m_spring.current > 0.9f && m_spring.target == 1)
            m_spring.target = 0;
        else if (m_spring.current < 0.1f && m_spring.target == 0)
            m_spring.target = 1;
        // The model is null between SetGlow and the next paint. The clamp comes before the cast
        // because a value outside 0 to 1 would not fit the byte; 0.5 gives 127.
        if (m_glow)
            GrModelSetOpacity(m_glow, uint8_t(std::clamp(m_spring.current, 0.0f, 1.0f) * 255));
    }
    // Keeps the text out of the picture's square by cutting that width off the left for tabs and
    // off the right for other buttons, then centres the text in what remains.
    void OnLayout(const FrameLayoutMsg* msg) override {
        FrameRectF margins = {0, 0, msg->clientWidth, msg->clientHeight};
        const float side = std::min(msg->clientWidth, msg->clientHeight);
        if (IsTab(Styles()))
            FrameMarginsInset(side, FRAME_MARGINS_LEFT, &margins);
        else
            FrameMarginsInset(side, FRAME_MARGINS_RIGHT, &margins);
        FramePlaceInMargins(FrameGetChild(m_frameId, 0), PLACE_CENTRED, &margins, nullptr);
    }
    void OnMeasure(const FrameMeasureMsg* msg) override {
        const FramePoint text =
            FrameMeasure(FrameGetChild(m_frameId, 0), {msg->availWidth, msg->availHeight});
        // A text of 80 by 20 therefore asks for 100 by 20.
        const float side = text.y; // the image square is as high as the button
        *msg->desired = {text.x + side, text.y};
    }

    // The click may close the store and take the button with it: nothing of it is read after.
    void Press() {
        // The id is copied first, since the member cannot be read once the notification has
        // destroyed the button. The selection is also written before the notification for that
        // reason, and the repaint depends on the frame still being valid.
        const uint32_t frameId = m_frameId;
        m_selected = 1;
        FrameNotify(frameId, STORE_BUTTON_NOTIFY_CLICK, 0, 0);
        StoreClickSound();
        if (FrameIsValid(frameId))
            FrameInvalidate(frameId);
    }
    // Switches the pulse on or off. Both sides are compared as truth values, so a repeated request
    // neither restarts the spring nor registers for render messages a second time.
    void SetGlow(uint32_t on) {
        if ((on != 0) == (m_glowOn != 0))
            return;
        m_glowOn = on ? 1 : 0;
        if (m_glowOn) {
            // Each start resets the spring, so a new glow does not resume where the last one
            // stopped.
            m_spring = {0.5f, 0, 1, 0};
            FrameRegisterMsg(m_frameId, FRAME_MSG_RENDER_ALL);
        } else {
            FrameUnregisterMsg(m_frameId, FRAME_MSG_RENDER_ALL);
            HandleCloseIfOpen(m_glow);
            m_glow = nullptr;
        }
        // The glow image is created in OnPaint, so switching it on takes effect with this repaint.
        FrameInvalidate(m_frameId);
    }
    void SetSelected(uint32_t flag) {
        m_selected = flag;
        FrameInvalidate(m_frameId);
    }
    uint32_t GlowOn() const { return m_glowOn; }
    HandleRec* Glow() const { return m_glow; }

private:
    // Testing against a full mask returns all the style bits of the frame.
    uint32_t Styles() const { return FrameTestStyles(m_frameId, 0xFFFFFFFF); }
    // Disabled outranks hover, so a greyed button under the mouse stays grey. The colour is worked
    // out from the frame's current state on each call, with nothing to keep in step.
    void Recolour() {
        const uint32_t colour = !FrameIsEnabled(m_frameId)     ? TEXT_DISABLED
                                : FrameIsUnderMouse(m_frameId) ? TEXT_HOVER
                                                               : TEXT_PLAIN;
        if (const uint32_t text = FrameGetChild(m_frameId, 0))
            CtlTextSetColor(text, &colour);
    }

    // Owned handle, null while the glow is off or not yet painted. OnPaint replaces it; SetGlow
    // and OnDestroy close it.
    HandleRec* m_glow = nullptr;
    UiSpring1 m_spring = {0.5f, 0, 1, 0};
    uint32_t m_glowOn = 0;
    uint32_t m_selected = 0;
};

// A status picture, child 0, followed by a text, child 1. StoreErrorLineProc swaps the picture
// through child 0, so the child numbers must stay as they are.
class ErrorLine : public UiCtlInstance {
public:
    void OnCreate(const FrameCreateMsg* msg) override {
        // The list must already be loaded by the class start message. The line begins with the
        // same picture that STORE_ERROR_LINE_MSG_SET with a null argument restores.
        CtlImageListImage image = {ErrorImages(), IMAGE_HOVER};
        FrameCreate(m_frameId, 0, 0, CtlImageListProc, reinterpret_cast<uintptr_t>(&image),
                    nullptr);
        // The create parameter points to a text id, unlike the buttons, which take encoded text. A
        // null pointer falls back to id 0.
        const auto* textId = reinterpret_cast<const uint32_t*>(msg->createParam);
        const char16_t* record[1] = {TextEncode(textId ? *textId : 0)};
        FrameCreate(m_frameId, FRAME_STYLE_PARENT_LAYOUT | FRAME_STYLE_PARENT_SIZE, 1, CtlTextProc,
                    reinterpret_cast<uintptr_t>(record), nullptr);
    }
    void OnLayout(const FrameLayoutMsg* msg) override {
        const float gap = FrameGetFontHeight(m_frameId) / 2;
        FrameRectF margins = {0, 0, msg->clientWidth, msg->clientHeight};
        // Placing the picture takes its room out of the margins, so the gap and the text that
        // follow start at its right edge. The order of these three steps matters.
        FramePlaceInMargins(FrameGetChild(m_frameId, 0), PLACE_LEFT_TAKING, &margins, nullptr);
        FrameMarginsInset(gap, FRAME_MARGINS_LEFT, &margins);
        FramePlaceInMargins(FrameGetChild(m_frameId, 1), PLACE_LEFT, &margins, nullptr);
    }
    void OnMeasure(const FrameMeasureMsg* msg) override {
        // Must use the same gap as OnLayout. A 32 by 32 picture, a gap of 8 and a text of 100 by
        // 16 give 140 by 32.
        const float gap = FrameGetFontHeight(m_frameId) / 2;
        const FramePoint avail = {msg->availWidth, msg->availHeight};
        const FramePoint image = FrameMeasure(FrameGetChild(m_frameId, 0), avail);
        const FramePoint text = FrameMeasure(FrameGetChild(m_frameId, 1), avail);
        *msg->desired = {image.x + gap + text.x, std::max(image.y, text.y)};
    }
};

// Moves and resizes a picture from a start rectangle to a square end size along a looping path,
// then fades out and destroys its own frame. The creator need not remove it.
class FlyToCart : public UiCtlInstance {
public:
    void OnCreate(const FrameCreateMsg* msg) override {
        // The record is copied, so the caller's structure may go away after creation. Without one,
        // all fields stay zero and OnPaint draws nothing.
        if (msg->createParam)
            m_record = *reinterpret_cast<const StoreFlyToCart*>(msg->createParam);
        m_path = UiCtlArtPath(m_record.fileId ? m_record.fileId : 1).text;
        FrameSetMouseFlags(m_frameId, 0, MOUSE_ALL);
        FrameRegisterMsg(m_frameId, FRAME_MSG_RENDER_ALL);
    }
    void OnPaint(const FramePaintMsg* msg) override {
        if (!(msg->layers & PAINT_BASE) || !m_record.fileId)
            return;
        const FrameRectF rect = {0, 0, msg->width, msg->height};
        FrameAddArt(m_frameId, &rect, m_path.c_str(), {256, 256}, {0, 0}, {256, 256}, 7, 0, 1,
                    nullptr);
    }
    // Steps the spring and uses its value t as progress from start to end for both position and
    // size. With a start width of 100 and an end side of 20, t of 0.5 gives a width of 60.
    void OnRender(const float* elapsed) override {
        if (m_done)
            return;
        UiSpring1Step(&m_spring, elapsed ? *elapsed : 0);
        const float t = m_spring.current;
        constexpr float PI = 3.14159265f;
        const float w = m_record.startW + (m_record.endSide - m_record.startW) * t;
        const float h = m_record.startH + (m_record.endSide - m_record.startH) * t;
        float x = m_record.startX + (m_record.endX - m_record.startX) * t;
        float y = m_record.startY + (m_record.endY - m_record.startY) * t;
        // Adds a loop to the straight line. The cosine with its quarter turn equals minus the
        // sine, so both offsets are zero at t of 0 and 1. At 0.25 the picture is half its start
        // width to the left and half its start height further down; at 0.75 both offsets are
        // reversed.
        x += std::cos(2 * PI * t + PI / 2) * m_record.startW / 2;
        y += std::sin(2 * PI * t) * m_record.startH / 2;
        FrameSetRect(m_frameId, {x, y}, {w, h});
        // Arrival is taken at 0.98, without waiting for the spring to settle on exactly 1. The
        // done flag keeps a further render message from moving the frame or starting the fade
        // again.
        if (t > 0.98f) {
            m_done = true;
            FrameUnregisterMsg(m_frameId, FRAME_MSG_RENDER_ALL);
            FrameFade(m_frameId, 1, 0, 0.25f, FRAME_FADE_DESTROY);
        }
    }

private:
    StoreFlyToCart m_record = {};
    std::u16string m_path;
    UiSpring1 m_spring = {0.25f, 0, 1, 0};
    bool m_done = false;
};

class Badge : public UiCtlInstance {
public:
    void OnCreate(const FrameCreateMsg* msg) override {
        // The parameter points to a flag. A null pointer and a zero flag both choose the second
        // text.
        const auto* flag = reinterpret_cast<const uint32_t*>(msg->createParam);
        const char16_t* record[1] = {TextEncode(flag && *flag ? TEXT_BADGE_ON : TEXT_BADGE_OFF)};
        const uint32_t text =
            FrameCreate(m_frameId, CTLTEXT_STYLE_CENTER | CTLTEXT_STYLE_VCENTER, 0, CtlTextProc,
                        reinterpret_cast<uintptr_t>(record), nullptr);
        FrameSendMsg(text, CTLTEXT_MSG_SET_FLAGS, CtlValueArg(8), nullptr);
    }
    void OnPaint(const FramePaintMsg* msg) override {
        if (!(msg->layers & PAINT_BASE))
            return;
        const FrameRectF rect = {0, 0, msg->width, msg->height};
        FrameAddArt(m_frameId, &rect, UiCtlArtPath(ART_BADGE).text, {128, 128}, {0, 0}, {128, 128},
                    7, 0, 0, nullptr);
    }
    void OnLayout(const FrameLayoutMsg* msg) override {
        // Leaves a border of 5 around the text, so at the measured 128 by 128 the text gets 118 by
        // 118.
        FrameRectF margins = {5, 5, msg->clientWidth - 5, msg->clientHeight - 5};
        FramePlaceInMargins(FrameGetChild(m_frameId, 0),
                            FRAME_MARGINS_FULL_WIDTH | FRAME_MARGINS_FULL_HEIGHT, &margins,
                            nullptr);
    }
    void OnMeasure(const FrameMeasureMsg* msg) override { *msg->desired = {128, 128}; }
};

// The tab bar's tabs map to categories in the order (1, 0).
const uint32_t TAB_CATEGORY[2] = {1, 0};

// A bar of two tabs that behave as one choice. It holds no record of the current category; the
// selection is kept in the buttons and the category goes out as a broadcast.
class Categories : public UiCtlInstance {
public:
    void OnCreate(const FrameCreateMsg*) override {
        FrameCreate(m_frameId, STORE_BUTTON_TAB_RIGHT | 0x300, 0, StoreButtonProc,
                    reinterpret_cast<uintptr_t>(TextEncode(TEXT_TAB_CATEGORY_1)), nullptr);
        FrameCreate(m_frameId, STORE_BUTTON_TAB_LEFT | 0x300, 1, StoreButtonProc,
                    reinterpret_cast<uintptr_t>(TextEncode(TEXT_TAB_CATEGORY_0)), nullptr);
    }
    void OnPaint(const FramePaintMsg* msg) override {
        if (!(msg->layers & PAINT_BASE))
            return;
        const FrameRectF rect = {0, 0, msg->width, msg->height};
        FrameAddArt(m_frameId, &rect, UiCtlArtPath(ART_CATEGORIES).text, {256, 64}, {0, 0},
                    {256, 66}, 7, 0, 4, nullptr);
    }
    // The clicked button has already marked itself selected in Press, but the other one does not
    // know of the click. Sending 1 or 0 to both leaves exactly the clicked tab selected.
    void OnChildNotify(const FrameNotifyMsg* msg) override {
        if (msg->notifyId != STORE_BUTTON_NOTIFY_CLICK || msg->childCode > 1)
            return;
        StoreClickSound();
        for (uint32_t tab = 0; tab < 2; ++tab) {
            if (const uint32_t button = FrameGetChild(m_frameId, tab))
                FrameSendMsg(button, STORE_BUTTON_MSG_SELECT,
                             CtlValueArg(tab == msg->childCode ? 1 : 0), nullptr);
        }
        // Tab 0 broadcasts category 1 and tab 1 broadcasts category 0. The child code was limited
        // to 0 and 1 above, which keeps the table index in range.
        FrameBroadcastMsg(STORE_MSG_SHOW_CATEGORY, CtlValueArg(TAB_CATEGORY[msg->childCode]),
                          nullptr);
    }
    void OnLayout(const FrameLayoutMsg* msg) override {
        for (uint32_t tab = 0; tab < 2; ++tab) {
            FrameRectF margins = {0, 0, msg->clientWidth, msg->clientHeight};
            FrameMarginsInset(50, FRAME_MARGINS_RIGHT, &margins);
            FramePlaceInMargins(FrameGetChild(m_frameId, tab),
                                FRAME_MARGINS_RIGHT | FRAME_MARGINS_FULL_HEIGHT |
                                    FRAME_MARGINS_TAKE_WIDTH,
                                &margins, nullptr);
        }
    }
};

// Gives null when the header carries no instance, so the custom button messages are ignored in
// that case.
StoreButton* ButtonOf(const FrameMsgHdr* hdr) {
    return hdr->param && *hdr->param ? static_cast<StoreButton*>(UiCtlInstanceGet(hdr)) : nullptr;
}

} // namespace

// Turns style bits into an index for BUTTON_ART and the loaded lists. The first match wins, so a
// tab bit outranks the cart, exit and checkout bits; with none of them set the result is 0.
uint32_t StoreButtonListOf(uint32_t styles) {
    if (styles & STORE_BUTTON_TAB_LEFT)
        return 0;
    if (styles & STORE_BUTTON_TAB_RIGHT)
        return 4;
    if (styles & STORE_BUTTON_CART)
        return 2;
    if (styles & STORE_BUTTON_EXIT)
        return 1;
    if (styles & STORE_BUTTON_CHECKOUT)
        return 3;
    return 0;
}

uint32_t StoreButtonProc(const FrameMsgHdr* hdr, const void* arg, void* out) {
    switch (hdr->msgId) {
    // Class messages concern the shared lists and not one button, so they return before the
    // instance code is reached.
    case FRAME_MSG_CLASS_START:
        for (uint32_t i = 0; i < BUTTON_LISTS; ++i)
            Lists().lists[i] = UiCtlImageListLoad(LIST_FORMAT, LIST_TEX_OP, LIST_LAYER_FLAGS,
                                                  {64, 64}, {128, 128}, BUTTON_ART[i], 4);
        return 0;
    case FRAME_MSG_CLASS_SHUTDOWN:
        for (HFrameImageList& list : Lists().lists) {
            HandleCloseIfOpen(list);
            // Clearing the entry keeps a closed handle from being found in the static table after
            // shutdown.
            list = nullptr;
        }
        return 0;
    case STORE_BUTTON_MSG_PRESS:
        if (StoreButton* button = ButtonOf(hdr))
            button->Press();
        return 0;
    case STORE_BUTTON_MSG_GLOW:
        // For the glow and select messages the argument is the number itself packed into the
        // pointer, and must not be dereferenced.
        if (StoreButton* button = ButtonOf(hdr))
            button->SetGlow(uint32_t(reinterpret_cast<uintptr_t>(arg)));
        return 0;
    case STORE_BUTTON_MSG_SELECT:
        if (StoreButton* button = ButtonOf(hdr))
            button->SetSelected(uint32_t(reinterpret_cast<uintptr_t>(arg)));
        return 0;
    }
    return UiCtlInstanceProc<StoreButton>(hdr, arg, out);
}

// Draws a panel behind a frame and sets its border insets, leaving other behaviour to the default
// procedure. It keeps no state of its own.
uint32_t StoreFrameArtClass(const FrameMsgHdr* hdr, const void* arg, void* out) {
    if (hdr->msgId == FRAME_MSG_PAINT) {
        const auto* paint = static_cast<const FramePaintMsg*>(arg);
        // Both layer bits must be present in the same paint message; one alone draws no panel.
        if ((paint->layers & (PAINT_BASE | PAINT_FRAME)) == (PAINT_BASE | PAINT_FRAME)) {
            const FrameRectF& f = paint->frame;
            // The art reaches outside the frame by a different amount on each side. A frame from
            // (0, 0) to (100, 50) gets a panel from (-13, -26) to (111, 66).
            const FrameRectF rect = {f.x1 - 13, f.y1 - 26, f.x2 + 11, f.y2 + 16};
            const uint32_t art = hdr->classFlags & 1 ? ART_PANEL_EDIT : ART_PANEL;
            FrameAddArtNineSliceThirds(hdr->frameId, &rect, UiCtlArtPath(art).text, {128, 128}, 7,
                                       0, 1, nullptr);
        }
    } else if (hdr->msgId == FRAME_MSG_NONCLIENT_INSETS && out) {
        // The default runs first so that anything it writes to the four insets is replaced by 5.
        const uint32_t result = FrameDefProc(hdr, arg, out);
        std::fill(static_cast<float*>(out), static_cast<float*>(out) + 4, 5.0f);
        return result;
    }
    return FrameDefProc(hdr, arg, out);
}

// Adds a highlight 4 units outside the frame while the mouse is over it. The hover message forces
// a repaint, which draws the highlight or leaves it out.
uint32_t StoreHoverClass(const FrameMsgHdr* hdr, const void* arg, void* out) {
    if (hdr->msgId == FRAME_MSG_PAINT) {
        const auto* paint = static_cast<const FramePaintMsg*>(arg);
        if ((paint->layers & PAINT_HOVER) && FrameIsUnderMouse(hdr->frameId)) {
            const FrameRectF& f = paint->frame;
            const FrameRectF rect = {f.x1 - 4, f.y1 - 4, f.x2 + 4, f.y2 + 4};
            FrameAddArtNineSliceThirds(hdr->frameId, &rect, UiCtlArtPath(ART_HOVER).text, {32, 32},
                                       7, 0, 5, nullptr);
        }
    } else if (hdr->msgId == FRAME_MSG_HOVER) {
        FrameInvalidate(hdr->frameId);
    }
    return FrameDefProc(hdr, arg, out);
}

uint32_t StoreBadgeProc(const FrameMsgHdr* hdr, const void* arg, void* out) {
    return UiCtlInstanceProc<Badge>(hdr, arg, out);
}

uint32_t StoreErrorLineProc(const FrameMsgHdr* hdr, const void* arg, void* out) {
    switch (hdr->msgId) {
    case FRAME_MSG_CLASS_START:
        // The list is shared by all error lines, so a second class start without a shutdown
        // between would overwrite a handle still in use.
        ASSERTMSG(!ErrorImages(), "!sm_imageList");
        ErrorImages() = UiCtlImageListLoad(0, LIST_TEX_OP, LIST_LAYER_FLAGS, {32, 32}, {64, 64},
                                           ART_ERROR_IMAGES, 4);
        return 0;
    case FRAME_MSG_CLASS_SHUTDOWN:
        ASSERTMSG(ErrorImages(), "sm_imageList");
        HandleCloseIfOpen(ErrorImages());
        ErrorImages() = nullptr;
        return 0;
    // The argument is tested for null or not null and never read through: not null selects image
    // 3, null selects image 1.
    case STORE_ERROR_LINE_MSG_SET:
        if (const uint32_t image = FrameGetChild(hdr->frameId, 0))
            CtlImageListSetImage(image, ErrorImages(), arg ? IMAGE_GLOW : IMAGE_HOVER);
        return 0;
    }
    return UiCtlInstanceProc<ErrorLine>(hdr, arg, out);
}

// Swallows the characters < and > by returning before the default procedure sees them. Other
// characters and messages pass through unchanged.
uint32_t StoreKeyFilterProc(const FrameMsgHdr* hdr, const void* arg, void* out) {
    if (hdr->msgId == FRAME_MSG_CHAR && arg) {
        const uint32_t c = static_cast<const uint32_t*>(arg)[0];
        if (c == u'<' || c == u'>')
            return 0;
    }
    return FrameDefProc(hdr, arg, out);
}

uint32_t StoreFlyToCartProc(const FrameMsgHdr* hdr, const void* arg, void* out) {
    return UiCtlInstanceProc<FlyToCart>(hdr, arg, out);
}

uint32_t StoreCategoriesProc(const FrameMsgHdr* hdr, const void* arg, void* out) {
    return UiCtlInstanceProc<Categories>(hdr, arg, out);
}

uint32_t StoreIconProc(const FrameMsgHdr* hdr, const void* arg, void* out) {
    if (hdr->msgId == FRAME_MSG_PAINT) {
        const auto* paint = static_cast<const FramePaintMsg*>(arg);
        if (paint->layers & 1) {
            char16_t path[FILE_ID_PATH_CHARS];
            FileIdToPath(STORE_ART_ICON, path);
            const FrameRectF rect = {0, 0, paint->width, paint->height};
            // A material is created for each paint and this function's handle is closed once it
            // has been added to the frame, so no handle builds up over repaints.
            const HGrMaterial material = StoreArtMaterial(path, 0);
            FrameAddMaterial(hdr->frameId, &rect, material, {1, 1}, {0, 0}, 0, nullptr);
            HandleClose(material);
        }
    } else if (hdr->msgId == FRAME_MSG_MEASURE) {
        *static_cast<const FrameMeasureMsg*>(arg)->desired = {16, 16};
        return 0;
    }
    return FrameDefProc(hdr, arg, out);
}

// Lets one routine serve both layout and measuring: with a used pointer the child is measured into
// it, with null the child is really placed. StoreInset follows the same rule, so a caller can run
// the same sequence of calls for both.
void StorePlace(uint32_t child, uint32_t flags, FrameRectF* margins, FramePoint* used,
                FrameMarginsParams* params) {
    if (used)
        FrameMeasureInMargins(child, flags, margins, used, params);
    else
        FramePlaceInMargins(child, flags, margins, params);
}

void StoreInset(float amount, uint32_t edges, FrameRectF* margins, FramePoint* used) {
    if (used)
        FrameMarginsReserve(amount, edges, margins, used);
    else
        FrameMarginsInset(amount, edges, margins);
}

// Skips the call when position and size are already exactly equal, so repeated layouts with the
// same result do not set the rectangle again. The comparison has no tolerance; the smallest
// difference counts as a change.
void StoreSetRect(uint32_t frameId, FramePoint pos, FramePoint size) {
    FramePoint at = {}, now = {};
    FrameGetRect(frameId, &at, &now, nullptr, nullptr);
    if (at.x == pos.x && at.y == pos.y && now.x == size.x && now.y == size.y)
        return;
    FrameSetRect(frameId, pos, size);
}

void StoreClickSound() {
    UiCtlPlaySound(STORE_SOUND_CLICK);
}

// Returns a material that the caller owns and must close, as StoreIconProc does. A nonzero adjust
// loads the texture with different flags and alters it before the material is made.
HGrMaterial StoreArtMaterial(const char16_t* artPath, uint32_t adjust) {
    constexpr uint32_t TEXTURE_FLAGS = 48, TEXTURE_FLAGS_ADJUSTED = 112;
    const HGrTexture texture =
        GrTextureCreateFromFile(artPath, adjust ? TEXTURE_FLAGS_ADJUSTED : TEXTURE_FLAGS);
    if (adjust)
        GrTextureAdjust(texture, 0, 1, 0, 0.3f, 0.8f);
    const uint32_t texOp = 7, texFlags = 18;
    // The count of 1 matches the single texture, operation and flag value passed by address. The
    // texture handle is closed after this call and not before, since the material is built from
    // it.
    const HGrMaterial material =
        GrMaterialCreate(1, &texture, &texOp, &texFlags, nullptr, nullptr, 0x3E0, 0);
    HandleClose(texture);
    return material;
}
