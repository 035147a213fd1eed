/*
 * Gives an attribute row its lower and raise buttons. Both kinds run through one frame procedure,
 * BtnProc, and differ only in the BtnOps table they pass in; a Btn record held in the frame's
 * param ties the table to an agent and an attribute. The visible button is a child control, drawn
 * by AttribBtnDrawProc from an image list that the buttons share. A click only asks the character
 * client for the change. The number and the enabled state follow later, when the client's messages
 * lead back to the update function.
 */
#include "base/file/fileapi.h"
#include "base/os/win32/exe/errdump/errapi.h"
#include "base/rtl/handle.h"
#include "engine/controls/ctlapi.h"
#include "engine/text/textapi.h"
#include "hv/mission/cli/mscliapi.h"
#include "hv/ui/controls/uictlkit.h"
#include "hv/ui/game/attributes/attribapi.h"
#include "hv/ui/game/attributes/attribconst.h"
#include "hv/ui/game/attributes/attribshared.h"

namespace {

constexpr uint32_t BTN_STYLE = FRAME_STYLE_FILL | CTL_BTN_STYLE_NO_MARK;
constexpr uint32_t CHILD_BUTTON = 0;
constexpr float IMAGE_SIZE = 32;
constexpr uint32_t ROW_DEC = 0, ROW_INC = 1;
constexpr uint32_t STATE_HOVER = 1, STATE_PUSHED = 2, STATE_DISABLED = 3;
constexpr uint32_t COLOR_DISABLED = 0xFFA0A0A0;
constexpr uint32_t COLOR_HOVER = 0xFFFFF5DF;
constexpr uint32_t COLOR_NORMAL = 0xFFF0F0F0;
constexpr uint32_t TIP_ANCHOR = 10, TIP_FLAGS = 5;

HFrameImageList s_images = nullptr;

struct Btn;

// What tells the two kinds apart.
struct BtnOps {
    // Reads the client afresh and sets visibility, enabled state and number together, so it can
    // run after any message without knowing what changed.
    void (*update)(Btn& btn);
    uint32_t imageRow;
    void (*click)(const Btn& btn);
    uint32_t tipStyle;
    float tipOffset;
};

// Lives from the create message to the destroy message. The frame owns it through its param word,
// while ops points to a constant table and is never freed.
struct Btn {
    const BtnOps* ops;
    uint32_t frameId;
    uint32_t agent;
    uint32_t attribute;
};

bool InOutpost() {
    return MissionCliGetMap() == MISSION_MAP_OUTPOST;
}

// The number is the points a click would cost or give back. It is set even when the button is
// hidden, so a cost of -1 can pass through here without being seen.
void Show(const Btn& btn, bool shown, bool enabled, int32_t number) {
    const uint32_t button = FrameGetChild(btn.frameId, CHILD_BUTTON);
    if (!button)
        return;
    FrameShow(button, shown);
    FrameEnable(button, enabled);
    CtlBtnSetText(button, TextEncodeParams(TEXT_NUMBER, TEXT_PARAM_NUM1, uint32_t(number), 0));
}

// At level 0 there is nothing to give back, so the button is hidden. Outside an outpost it stays
// visible but works only while the mission state bit is set.
void UpdateDec(Btn& btn) {
    const CharCliAttribEntry entry = attrib::Entry(btn.agent, btn.attribute);
    Show(btn, entry.level != 0, InOutpost() || MissionCliTestStateBit0(), entry.refundCost);
}

void UpdateInc(Btn& btn) {
    const CharCliAttribEntry entry = attrib::Entry(btn.agent, btn.attribute);
    // The mission flag bars raising only outside an outpost; inside one it has no effect.
    const bool locked =
        (MissionCliGetMissionFlags() & ATTRIB_MISSION_FLAG_NO_RAISE) && !InOutpost();
    // The sign is tested before the cast, which would turn a negative cost into a huge unsigned
    // one. With 3 points and a next cost of 4 the button shows 4 but is disabled.
    const bool affordable =
        entry.nextCost >= 0 && attrib::PointsAvail(btn.agent) >= uint32_t(entry.nextCost);
    // A next cost of -1 hides the button altogether, whereas a cost the agent cannot pay only
    // disables it.
    Show(btn, entry.nextCost != -1, affordable && !locked, entry.nextCost);
}

// Nothing is redrawn here: the new level and refund arrive with the client's messages. An agent
// without attribute state is left alone.
void ClickDec(const Btn& btn) {
    if (CharCliAttribHasState(btn.agent))
        CharCliAttribDecrease(btn.agent, btn.attribute);
}

void ClickInc(const Btn& btn) {
    if (CharCliAttribHasState(btn.agent))
        CharCliAttribIncrease(btn.agent, btn.attribute);
}

constexpr BtnOps OPS_DEC = {UpdateDec, ROW_DEC, ClickDec, ATTRIB_TIP_LOWER, -13};
constexpr BtnOps OPS_INC = {UpdateInc, ROW_INC, ClickInc, ATTRIB_TIP_RAISE, -46};

Btn* Get(const FrameMsgHdr* hdr) {
    return hdr->param ? reinterpret_cast<Btn*>(*hdr->param) : nullptr;
}

// The param must still be empty, or an earlier Btn would be overwritten and leak. The child button
// has to exist before the first update, because Show looks it up by its code.
void Create(const FrameMsgHdr* hdr, const void* arg, const BtnOps* ops) {
    ASSERTMSG(hdr->param && !*hdr->param, "!*hdr.param");
    const auto* msg = static_cast<const FrameCreateMsg*>(arg);
    ASSERTMSG(msg && msg->createParam, "msg.createParam");
    const auto* create = reinterpret_cast<const AttribTipCreate*>(msg->createParam);
    ASSERTMSG(create->attribute < CHAR_ATTRIBS, "createParam.attrib < (unsigned)CHAR_ATTRIBS");
    Btn* btn = new Btn{ops, hdr->frameId, create->agent, create->attribute};
    *hdr->param = reinterpret_cast<uintptr_t>(btn);
    const uint32_t button =
        FrameCreate(hdr->frameId, BTN_STYLE, CHILD_BUTTON, CtlBtnProc, 0, nullptr);
    // The draw class sees only the child frame and not the Btn, so the image row travels in the
    // child's user data.
    FrameSetUserData(button, ops->imageRow);
    FrameAddClass(button, AttribBtnDrawProc, 0);
    ops->update(*btn);
    // The tooltip takes the same agent and attribute pair as the button, and its style selects the
    // section on lowering or on raising.
    FrameSetTooltip(hdr->frameId, ops->tipStyle, GmTipCharAttribProc, create, sizeof *create);
    FrameSetTooltipPlacement(hdr->frameId, TIP_ANCHOR, TIP_FLAGS, {ops->tipOffset, 0});
    FrameRegisterMsg(hdr->frameId, UI_MSG_CHAR_ATTRIB_POINTS);
    FrameRegisterMsg(hdr->frameId, UI_MSG_CHAR_ATTRIB);
}

uint32_t BtnProc(const FrameMsgHdr* hdr, const void* arg, void* out, const BtnOps* ops) {
    switch (hdr->msgId) {
    case FRAME_MSG_CREATE:
        Create(hdr, arg, ops);
        break;
    case FRAME_MSG_DESTROY:
        delete Get(hdr);
        // With the param cleared, Get answers null for any message that still comes, and the
        // handlers below then skip their work.
        if (hdr->param)
            *hdr->param = 0;
        break;
    case FRAME_MSG_LAYOUT: {
        const auto* msg = static_cast<const FrameLayoutMsg*>(arg);
        if (const uint32_t button = FrameGetChild(hdr->frameId, CHILD_BUTTON))
            FrameSetRect(button, {0, 0}, {msg->clientWidth, msg->clientHeight});
        break;
    }
    case FRAME_MSG_CHILD_NOTIFY: {
        const auto* notice = static_cast<const FrameNotifyMsg*>(arg);
        Btn* btn = Get(hdr);
        if (btn && notice->childCode == CHILD_BUTTON && notice->notifyId == CTL_BTN_NOTIFY_CLICK) {
            btn->ops->click(*btn);
            // The click ends here and is not passed on to the default procedure.
            return 0;
        }
        break;
    }
    case UI_MSG_CHAR_ATTRIB_POINTS:
        // The first word of the message is the agent. A change in points can make a raise
        // affordable or not, whatever attribute the button stands for.
        if (Btn* btn = Get(hdr); btn && arg && static_cast<const uint32_t*>(arg)[0] == btn->agent)
            btn->ops->update(*btn);
        break;
    case UI_MSG_CHAR_ATTRIB:
        if (Btn* btn = Get(hdr); btn && attrib::Names(arg, btn->agent, btn->attribute))
            btn->ops->update(*btn);
        break;
    default:
        break;
    }
    return FrameDefProc(hdr, arg, out);
}

// The order of the tests is the precedence: disabled beats pushed, and pushed beats hovered.
// Keyboard focus looks the same as the mouse being over the button.
uint32_t State(uint32_t frameId) {
    if (!FrameIsEnabled(frameId))
        return STATE_DISABLED;
    if (CtlBtnIsPushed(frameId))
        return STATE_PUSHED;
    return FrameIsUnderMouse(frameId) || FrameHasFocus(frameId) ? STATE_HOVER : 0;
}

// Centres a 32 by 32 square in the rectangle. For x from 0 to 40 it answers 4 to 36; a smaller
// rectangle is overlapped evenly on both sides.
FrameRectF Box(const FrameRectF& rect) {
    const float x = (rect.x1 + rect.x2 - IMAGE_SIZE) / 2, y = (rect.y1 + rect.y2 - IMAGE_SIZE) / 2;
    return {x, y, x + IMAGE_SIZE, y + IMAGE_SIZE};
}

void DrawLabel(uint32_t frameId, const FrameTextMsg* msg) {
    const uint32_t state = State(frameId);
    const uint32_t row = FrameGetUserData(frameId);
    FrameRectF box = Box(msg->rect);
    // The label is shifted to fit the picture of each state. On the raise button dy is 2, becoming
    // 3 when pushed and 1 when disabled; on the lower button it is 1, pushed or not, and 0 when
    // disabled.
    float dx = 0, dy = row == ROW_DEC ? 1.0f : state == STATE_PUSHED ? 3.0f : 2.0f;
    uint32_t color = COLOR_NORMAL;
    if (state == STATE_DISABLED) {
        color = COLOR_DISABLED;
        dx -= 1, dy -= 1;
    } else if (state == STATE_HOVER) {
        color = COLOR_HOVER;
        dx -= 1;
    }
    box = {box.x1 + dx, box.y1 + dy, box.x2 + dx, box.y2 + dy};
    FrameAddText(frameId, msg->text, msg->count, &box, msg->layoutFlags, FRAME_TEXT_STYLE_DEFAULT,
                 msg->effects, color, static_cast<FrameTextLayoutParams*>(msg->params),
                 static_cast<FrameModelList*>(msg->models), 6);
}

} // namespace

uint32_t AttribBtnDecProc(const FrameMsgHdr* hdr, const void* arg, void* out) {
    return BtnProc(hdr, arg, out, &OPS_DEC);
}

uint32_t AttribBtnIncProc(const FrameMsgHdr* hdr, const void* arg, void* out) {
    return BtnProc(hdr, arg, out, &OPS_INC);
}

uint32_t AttribBtnDrawProc(const FrameMsgHdr* hdr, const void* arg, void* out) {
    switch (hdr->msgId) {
    case FRAME_MSG_CLASS_START:
        // A list already loaded is kept, so a second start does not leak the first one.
        if (!s_images) {
            s_images = UiCtlImageListLoad(17, 7, 18, {uint32_t(IMAGE_SIZE), uint32_t(IMAGE_SIZE)},
                                          {128, 64}, ATTRIB_BTN_ART, 8);
        }
        return 0;
    case FRAME_MSG_CLASS_SHUTDOWN:
        HandleCloseIfOpen(s_images);
        // The null makes a later class start load the list again and keeps the draw code off the
        // closed handle.
        s_images = nullptr;
        return 0;
    case FRAME_MSG_DRAW_ELEMENT: {
        const auto* msg = static_cast<const FrameDrawElementMsg*>(arg);
        // Other elements, and element 0 while the images are absent, go to the default procedure.
        if (msg->element != 0 || !s_images)
            break;
        const FrameRectF box = Box(msg->rect);
        // The images are numbered along the rows, four states to a row: a pushed raise button is 2
        // + 4 * 1 = 6.
        const uint32_t index =
            State(hdr->frameId) + ATTRIB_BTN_STATES * FrameGetUserData(hdr->frameId);
        FrameAddImage(hdr->frameId, &box, s_images, index, msg->layer, msg->model);
        return 0;
    }
    case CTL_BTN_MSG_DRAW_LABEL:
        DrawLabel(hdr->frameId, static_cast<const FrameTextMsg*>(arg));
        return 0;
    default:
        break;
    }
    return FrameDefProc(hdr, arg, out);
}
