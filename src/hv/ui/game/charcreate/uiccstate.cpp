// The creation screen's state bar, one item per state with the current one labelled, and the
// camera help of the name state. The bar also turns the pre-game camera: close on the face
// while shaping it, wide on the body, and back to the overview for the first three states
// only until the player has seen the character once.
#include "base/file/fileapi.h"
#include "base/os/win32/exe/errdump/errapi.h"
#include "base/rtl/handle.h"
#include "engine/controls/ctlapi.h"
#include "engine/gr/grapi.h"
#include "engine/gr/grmaterial.h"
#include "engine/text/textapi.h"
#include "hv/ui/char/uichapi.h"
#include "hv/ui/controls/uictlapi.h"
#include "hv/ui/controls/uictlinstance.h"
#include "hv/ui/controls/uictlkit.h"
#include "hv/ui/game/charcreate/uiccapi.h"
#include "hv/ui/game/charcreate/uiccconst.h"
#include "hv/ui/game/charcreate/uiccctx.h"
#include "hv/ui/game/charcreate/uiccint.h"

namespace {

// The camera numbers below travel in this message's pointer argument; StateBar::Refresh sends them
// to the pre-game frame.
constexpr uint32_t PREGAME_MSG_SET_CAMERA = 81;
constexpr uint32_t CAMERA_OVERVIEW = 0;
constexpr uint32_t CAMERA_BODY = 1;
constexpr uint32_t CAMERA_FACE = 2;
constexpr uint32_t CAMERA_NAME = 3;
constexpr uint32_t ITEM_STYLE = FRAME_STYLE_PARENT_LAYOUT;
constexpr uint32_t ITEM_TEXT_STYLE = 8;
constexpr uint32_t LABEL_STYLE =
    FRAME_STYLE_PARENT_LAYOUT | FRAME_STYLE_PARENT_SIZE | CTLTEXT_STYLE_VCENTER;
constexpr uint32_t STATE_LABEL_TEXT_STYLE = 7;
constexpr uint32_t LAYOUT_TYPES = 3;
constexpr float CELL = 32;
constexpr float STATE_LABEL_DROP = 9;
// Text ids indexed by state number, so their order must follow that of the states.
constexpr uint32_t BAR_TEXTS[CHAR_CREATE_STATES] = {348, 349, 351, 346, 347, 350};
constexpr uint32_t ITEM_ART = 144533;
constexpr FrameDimsU ITEM_CELL_DIMS = {32, 32};
constexpr FrameDimsU ITEM_ART_DIMS = {64, 64};
constexpr uint32_t ITEM_CELLS = 4;
constexpr uint32_t CELL_DONE = 1; // over the mark of a state before the current one
constexpr uint32_t CELL_MARK = 2;
constexpr UiCtlBandArt PLATE_ART = {164424, 0x30, 0};
constexpr float PLATE_END = 16;
constexpr float PLATE_END_U = 0.5f; // the art's left half is the end, mirrored on the right
constexpr float PLATE_MARGIN = 16;

// One image list shared by the state items. UiCharCreateStateItemProc loads it when the frame
// class starts and closes it when the class shuts down, so no single item owns it.
HFrameImageList& ItemList() {
    static HFrameImageList s_imageList = nullptr;
    return s_imageList;
}

constexpr uint32_t HELP_TEXT = 438;
constexpr uint32_t HELP_ART = 175120;
constexpr uint32_t HELP_TEXT_STYLE = FRAME_STYLE_PARENT_LAYOUT;
constexpr uintptr_t HELP_TEXT_FLAGS = FRAME_TEXT_SINGLE_LINE;
constexpr uint32_t HELP_TEXTURE_FLAGS = 0x30;
constexpr uint32_t HELP_MATERIAL_FLAGS = 0x3E0;
constexpr uint32_t WHITE = 0xFFFFFFFF;

// Creation argument of a state item. StateBar keeps it on its stack, so the item copies the state
// out during OnCreate and keeps no pointer to it.
struct ItemParam {
    uint32_t index;
    uint32_t state;
    uint32_t layoutType;
};

// One state of the bar. The current item shows its label on a plate and is wider for it; the
// others draw a 32 by 32 mark, with a second image over it once they are passed. SetCurrent moves
// an item from one look to another.
class StateItem : public UiCtlInstance {
public:
    void OnCreate(const FrameCreateMsg* msg) override {
        const ItemParam* param = reinterpret_cast<const ItemParam*>(msg->createParam);
        ASSERTMSG(param, "msg->createParam");
        ASSERTMSG(param->state < CHAR_CREATE_STATES, "createParam.state < CREATE_STATES");
        ASSERTMSG(param->layoutType < LAYOUT_TYPES, "createParam.layoutType < LAYOUT_TYPES");
        m_state = param->state;
        const char16_t* text[1] = {TextEncode(BAR_TEXTS[m_state])};
        const uint32_t label = FrameCreate(m_frameId, LABEL_STYLE, LABEL, CtlTextProc,
                                           reinterpret_cast<uintptr_t>(text), u"Label");
        FrameSetTextStyle(label, STATE_LABEL_TEXT_STYLE);
        // Hidden until SetCurrent finds that this item's state is the current one.
        FrameShow(label, 0);
    }
    void OnMeasure(const FrameMeasureMsg* msg) override {
        if (!msg->desired)
            return;
        FramePoint size = {CELL, CELL};
        // With a label 80 wide the current item asks for 112 by 32, while the others stay at 32 by
        // 32.
        if (m_current)
            size.x += LabelSize(msg->availWidth, msg->availHeight).x;
        *msg->desired = size;
    }
    void OnLayout(const FrameLayoutMsg* msg) override {
        const uint32_t label = FrameGetChild(m_frameId, LABEL);
        if (!label || !m_current)
            return;
        const FramePoint size = LabelSize(msg->clientWidth, msg->clientHeight);
        const float x = (msg->clientWidth - size.x) / 2;
        // A label 14 tall in an item 32 tall gets y = 16 - 9 - 7 = 0.
        const float y = msg->clientHeight / 2 - STATE_LABEL_DROP - size.y / 2;
        FrameSetRect(label, {x, y}, size);
    }
    void OnPaint(const FramePaintMsg* msg) override {
        if (!(msg->layers & 1))
            return;
        if (m_current) {
            // For a label 80 wide in an item 112 wide the plate is 96 wide and starts at 8.
            // OnLayout puts the label at 16, so the plate reaches 8 past it on either side.
            const float width = LabelSize(msg->width, msg->height).x + PLATE_MARGIN;
            const float left = (msg->width - width) / 2;
            UiCtlBandVertex plate[UI_CTL_BAND_VERTICES];
            UiCharCreatePlateVertices(left, width, msg->height, plate);
            UiCtlAddBand(m_frameId, plate, PLATE_ART, 0);
            return;
        }
        const FrameRectF cell = {(msg->width - CELL) / 2, (msg->height - CELL) / 2,
                                 (msg->width + CELL) / 2, (msg->height + CELL) / 2};
        FrameAddImage(m_frameId, &cell, ItemList(), CELL_MARK, 0, nullptr);
        if (m_done)
            FrameAddImage(m_frameId, &cell, ItemList(), CELL_DONE, 0, nullptr);
    }
    // Receives the bar's current state and derives this item's look from it: with state 3 current,
    // items 0 to 2 are done, item 3 is current and later ones are neither. The size notice is
    // needed because the label's width counts only while the item is current.
    uint32_t SetCurrent(uint32_t current) {
        m_current = current == m_state;
        m_done = m_state < current;
        FrameInvalidate(m_frameId);
        FrameShow(FrameGetChild(m_frameId, LABEL), m_current ? 1 : 0);
        FrameNotifySizeChanged(m_frameId);
        return 1;
    }

private:
    FramePoint LabelSize(float width, float height) const {
        const uint32_t label = FrameGetChild(m_frameId, LABEL);
        // Without a label the current item falls back to the bare cell size.
        return label ? FrameMeasure(label, {width, height}) : FramePoint{0, 0};
    }

    uint32_t m_state = 0;
    bool m_current = false;
    bool m_done = false; // a state before the current one
};

// The bar keeps no copy of the state: the context holds it, and Refresh carries it to the items
// and the camera. Refresh runs at creation, after a click, and on the state and profession
// messages.
class StateBar : public UiCtlInstance {
public:
    void OnCreate(const FrameCreateMsg* msg) override {
        // Borrowed from the creator and read in every Refresh, so the context must outlive the
        // bar.
        m_context = reinterpret_cast<UiCharCreateContext*>(msg->createParam);
        ASSERTMSG(m_context, "msg.createParam");
        for (uint32_t state = 0; state < CHAR_CREATE_STATES; ++state) {
            const ItemParam param = {state, state, 1};
            const uint32_t item =
                FrameCreate(m_frameId, ITEM_STYLE, state, UiCharCreateStateItemProc,
                            reinterpret_cast<uintptr_t>(&param), nullptr);
            FrameSetTextStyle(item, ITEM_TEXT_STYLE);
        }
        FrameRegisterMsg(m_frameId, CHAR_CREATE_MSG_STATE);
        FrameRegisterMsg(m_frameId, CHAR_CREATE_MSG_PROFESSION);
        FrameSetDepth(m_frameId, 1);
        // Must follow the loop, as it sends the current state to the items.
        Refresh();
    }
    void OnChildNotify(const FrameNotifyMsg* msg) override {
        const FrameMouseMsg* mouse = reinterpret_cast<const FrameMouseMsg*>(msg->param1);
        // param1 is looked into as a mouse record only once the notice is known to be a mouse
        // press; the order of these tests matters.
        if (msg->notifyId != FRAME_NOTIFY_MOUSE_DOWN || !mouse || mouse->button != 0 ||
            msg->childCode >= CHAR_CREATE_STATES)
            return;
        CharCreateCtxSetState(m_context, msg->childCode);
        // Refresh reads the state back from the context, so the bar shows what the context holds
        // and not simply the index that was clicked.
        Refresh();
        UiCharCreatePlayClick();
    }
    void OnLayout(const FrameLayoutMsg* msg) override {
        // Two passes, since the starting x needs the total first: with five items 32 wide and the
        // current one 112, the total is 272, so in a bar 600 wide the row starts at 164. A missing
        // child keeps size 0 and takes no room.
        FramePoint sizes[CHAR_CREATE_STATES] = {};
        float total = 0;
        for (uint32_t state = 0; state < CHAR_CREATE_STATES; ++state) {
            if (const uint32_t item = FrameGetChild(m_frameId, state))
                sizes[state] = FrameMeasure(item, {msg->clientWidth, msg->clientHeight});
            total += sizes[state].x;
        }
        float x = (msg->clientWidth - total) / 2;
        for (uint32_t state = 0; state < CHAR_CREATE_STATES; ++state) {
            if (const uint32_t item = FrameGetChild(m_frameId, state))
                FrameSetRect(item, {x, (msg->clientHeight - sizes[state].y) / 2}, sizes[state]);
            x += sizes[state].x;
        }
    }
    void OnPaint(const FramePaintMsg* msg) override {
        const UiCharServices* services = UiCharGetServices();
        if ((msg->layers & 1) && services && services->drawStrip)
            services->drawStrip(m_frameId, msg->frame, 0);
    }

    // Tells the items which state is current, then chooses the camera. A state out of range leaves
    // both as they were.
    void Refresh() {
        const uint32_t state = m_context->state;
        if (state >= CHAR_CREATE_STATES)
            return;
        for (uint32_t item = 0; item < CHAR_CREATE_STATES; ++item)
            FrameSendMsg(FrameGetChild(m_frameId, item), UI_CC_STATE_ITEM_MSG_CURRENT,
                         reinterpret_cast<const void*>(uintptr_t(state)), nullptr);
        FrameNotifySizeChanged(m_frameId);
        uint32_t camera = CAMERA_OVERVIEW;
        if (state == UI_CC_STATE_NAME)
            camera = CAMERA_NAME;
        else if (state == UI_CC_STATE_APPEARANCE)
            camera = CAMERA_FACE;
        else if (state == UI_CC_STATE_BODY)
            camera = CAMERA_BODY;
        else if (m_characterSeen)
            camera = CAMERA_NAME;
        // Set after the camera is chosen and never cleared. An early state first gets the
        // overview; once the appearance state has been reached, going back to that early state
        // gives CAMERA_NAME instead.
        if (state >= UI_CC_STATE_APPEARANCE)
            m_characterSeen = true;
        if (m_context->pregameFrame)
            FrameSendMsg(m_context->pregameFrame, PREGAME_MSG_SET_CAMERA,
                         reinterpret_cast<const void*>(uintptr_t(camera)), nullptr);
    }

private:
    UiCharCreateContext* m_context = nullptr;
    bool m_characterSeen = false;
};

// A panel with one line of text and a picture, placed by a named form. If the texture cannot be
// loaded, the text stays and the image control is left without a picture.
class CameraHelp : public UiCtlInstance {
public:
    void OnCreate(const FrameCreateMsg* msg) override {
        (void)msg;
        const char16_t* text[1] = {TextEncode(HELP_TEXT)};
        const uint32_t help = FrameCreate(m_frameId, HELP_TEXT_STYLE, 0, CtlTextProc,
                                          reinterpret_cast<uintptr_t>(text), u"TxtHelp");
        CtlTextSetColor(help, &WHITE);
        FrameSendMsg(help, CTLTEXT_MSG_SET_FLAGS, reinterpret_cast<const void*>(HELP_TEXT_FLAGS),
                     nullptr);
        const uint32_t image = FrameCreate(m_frameId, 0, 1, CtlImageProc, 0, u"ImgHelp");
        char16_t path[FILE_ID_PATH_CHARS];
        FileIdToPath(HELP_ART, path);
        if (HGrTexture texture = GrTextureCreateFromFile(path, HELP_TEXTURE_FLAGS)) {
            const uint32_t op = 7;
            const uint32_t layer = 0;
            HGrMaterial material = GrMaterialCreate(1, &texture, &op, &layer, nullptr, nullptr,
                                                    HELP_MATERIAL_FLAGS, 0);
            // Handles made here are closed here: the texture once the material is built from it,
            // the material once the image control has been given it.
            HandleClose(texture);
            const FramePoint natural = {64, 128};
            const FramePoint extent = {1, 1};
            const FramePoint origin = {0, 0};
            CtlImageSetImage(image, material, &natural, &extent, &origin);
            HandleCloseIfOpen(material);
        }
        // The shell's panel art paints the panel and gives it its insets.
        const UiCharServices* services = UiCharGetServices();
        if (services && services->panelClass)
            FrameAddClass(m_frameId, services->panelClass, 0);
        FrameApplyForm(m_frameId, u"CharCreate-CameraHelp");
    }
};

} // namespace

// Writes eight vertices, a pair for each of four columns, with y 0 at the even index and y height
// at the odd one. For left 8 and width 96 the columns lie at 8, 24, 88 and 104; both inner ones
// use u 0.5, so the middle stretches a single column of the art. Below a width of 32 each end
// shrinks to half the width, so the ends meet instead of crossing.
void UiCharCreatePlateVertices(float left, float width, float height, UiCtlBandVertex* out) {
    const float end = width < 2 * PLATE_END ? width / 2 : PLATE_END;
    const float xs[4] = {left, left + end, left + width - end, left + width};
    const float us[4] = {0, PLATE_END_U, PLATE_END_U, 0};
    for (uint32_t column = 0; column < 4; ++column) {
        out[2 * column] = {xs[column], 0, us[column], 0};
        out[2 * column + 1] = {xs[column], height, us[column], 1};
    }
}

uint32_t UiCharCreateStateItemProc(const FrameMsgHdr* hdr, const void* arg, void* out) {
    if (hdr->msgId == FRAME_MSG_CLASS_START) {
        ASSERTMSG(!ItemList(), "!s_imageList");
        ItemList() =
            UiCtlImageListLoad(17, 7, 0, ITEM_CELL_DIMS, ITEM_ART_DIMS, ITEM_ART, ITEM_CELLS);
        return 0;
    }
    if (hdr->msgId == FRAME_MSG_CLASS_SHUTDOWN) {
        HandleCloseIfOpen(ItemList());
        // Cleared so that the assertion at the next class start holds.
        ItemList() = nullptr;
        return 0;
    }
    // The check of hdr->param keeps the message from a frame that has no instance; such a message
    // goes on to the general handler.
    if (hdr->msgId == UI_CC_STATE_ITEM_MSG_CURRENT && hdr->param && *hdr->param)
        return static_cast<StateItem*>(UiCtlInstanceGet(hdr))
            ->SetCurrent(uint32_t(reinterpret_cast<uintptr_t>(arg)));
    return UiCtlInstanceProc<StateItem>(hdr, arg, out);
}

uint32_t UiCharCreateStateBarProc(const FrameMsgHdr* hdr, const void* arg, void* out) {
    // A profession change refreshes the bar just as a state change does. As above, the instance
    // must exist before it is used.
    if ((hdr->msgId == CHAR_CREATE_MSG_STATE || hdr->msgId == CHAR_CREATE_MSG_PROFESSION) &&
        hdr->param && *hdr->param) {
        static_cast<StateBar*>(UiCtlInstanceGet(hdr))->Refresh();
        return 1;
    }
    return UiCtlInstanceProc<StateBar>(hdr, arg, out);
}

uint32_t UiCharCreateCameraHelpProc(const FrameMsgHdr* hdr, const void* arg, void* out) {
    return UiCtlInstanceProc<CameraHelp>(hdr, arg, out);
}
