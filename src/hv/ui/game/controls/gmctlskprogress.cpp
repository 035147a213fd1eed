/*
 * Shows one use of a skill through child frames: an icon, a bar that counts milliseconds, and
 * short-lived flash frames. GmCtlSkillProgressProc receives the frame messages, keeps a Progress
 * record per frame id from create to destroy, and hands the control's own messages to OwnMessage.
 * Those drive the bar by sending it further messages, and its end comes back through ChildNotify
 * as a notification to the parent. Flash frames run on their own procedure and their own map.
 * Layout places the children from the pure function GmCtlSkillProgressGetLayout, and AfterLayout
 * asks for another layout when the control changes screen half.
 */
#include "hv/ui/game/controls/gmctlskprogress.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <string>
#include <unordered_map>

#include "base/file/fileapi.h"
#include "base/os/win32/exe/errdump/errapi.h"
#include "engine/controls/ctlapi.h"
#include "engine/text/textapi.h"
#include "hv/const/constskill.h"
#include "hv/ui/controls/uictlapi.h"
#include "hv/ui/controls/uictlkit.h"
#include "hv/ui/game/controls/gmctlskimage.h"
#include "hv/ui/game/controls/gmctlskservices.h"

namespace {

constexpr uint32_t CHILD_STYLE = FRAME_STYLE_PARENT_LAYOUT;
constexpr int32_t ICON_DEPTH = 1, BAR_DEPTH = 0;
// Width over height from which the bar goes beside the icon: 300 x 40 gives 7.5 and sits side by
// side, 40 x 100 gives 0.4 and is stacked.
constexpr float SIDE_BY_SIDE_RATIO = 1.2f;
constexpr float MS_PER_SECOND = 1000;
constexpr uint32_t FLASH_PAINT_FLAG = 0x20, FLASH_LAYER = 5;
constexpr uint32_t FLASH_TEXOP = 7, FLASH_LAYER_FLAGS = 0;
constexpr uint32_t FLASH_TIMER = 0;
constexpr uint32_t FADE_IN_FLAGS = 4, FADE_OUT_FLAGS = 1;
constexpr uint32_t TIP_ANCHOR = 3, TIP_DOWN = 10, TIP_UP = 3;

struct FlashRow {
    uint32_t code, art;
    float fadeIn, peak, fadeOut;
    int32_t depth;
};
// Interrupt and Succeed pick rows by index, so the order here matters: 0 is the interruption, 1
// and 2 are the two success flashes. The code is also the child code under which Layout finds the
// flash. Times are in seconds.
constexpr FlashRow FLASHES[] = {
    {GM_CTL_SKILL_PROGRESS_FLASH_INTERRUPTED, 155927, 0.2f, 0.8f, 1.1f, 4},
    {GM_CTL_SKILL_PROGRESS_FLASH_SUCCEEDED, 155929, 0.2f, 1.0f, 0.7f, 3},
    {GM_CTL_SKILL_PROGRESS_FLASH_GLOW, 155931, 1.3f, 0.7f, 2.5f, 2},
};

// ---- Flash frames -------------------------------------------------------------------------

struct Flash {
    // An owned copy, because the path in the create parameter lives on MakeFlash's stack and
    // painting happens later.
    std::u16string art;
    FramePoint artSize;
    FrameRectF borders;
    float fadeOut;
};

std::unordered_map<uint32_t, Flash>& Flashes() {
    static std::unordered_map<uint32_t, Flash> s_flashes;
    return s_flashes;
}

// Starts the flash at opacity 0 and raises it to its peak. The fade-out cannot be queued here, so
// its length is stored for the timer handler.
void FlashCreate(uint32_t frame, const GmCtlSkillProgressFlashCreate* create) {
    ASSERTMSG(create, "msg.createParam");
    Flashes()[frame] = {create->art ? create->art : u"", create->artSize, create->borders,
                        create->fadeOut};
    FrameSetMouseFlags(frame, 0, ~0u);
    FrameFade(frame, 0, create->peak, create->fadeIn, FADE_IN_FLAGS);
    // The timer fires when the fade-in is over and starts the fade-out. A fadeOut that is infinite
    // or NaN sets no timer, so such a flash stays at its peak.
    if (std::isfinite(create->fadeOut))
        FrameSetTimer(frame, FLASH_TIMER, create->fadeIn);
}

// ---- The control --------------------------------------------------------------------------

struct Progress {
    uint32_t skill = 0;
    // The side chosen by the last AfterLayout. A new control starts as not upward and corrects
    // itself after its first layout.
    bool upward = false;
    uint32_t skin = GM_CTL_SKILL_PROGRESS_SKIN_RUNNING;
};

std::unordered_map<uint32_t, Progress>& ProgressControls() {
    static std::unordered_map<uint32_t, Progress> s_controls;
    return s_controls;
}

// Asserts on a frame with no record, so it may be called only between the control's create and
// destroy messages.
Progress& Of(uint32_t frame) {
    auto found = ProgressControls().find(frame);
    ASSERTMSG(found != ProgressControls().end(), "a skill progress control");
    return found->second;
}

bool BarOnly(uint32_t frame) {
    return FrameTestStyles(frame, GM_CTL_SKILL_PROGRESS_STYLE_BAR_ONLY) != 0;
}

uint32_t Bar(uint32_t frame) {
    return FrameGetChild(frame, GM_CTL_SKILL_PROGRESS_BAR);
}

// Records the skin even when there is no bar, so GmCtlSkillProgressGetState reports the last one
// asked for.
void SetSkin(uint32_t frame, uint32_t skin) {
    Of(frame).skin = skin;
    if (const uint32_t bar = Bar(frame))
        FrameSendMsg(bar, UI_PROGRESS_ACTION_MSG_SET_SKIN, Value(skin), nullptr);
}

void MakeFlash(uint32_t frame, const FlashRow& row) {
    // A flash of the same kind may still be fading. Removing it keeps one child per code and
    // restarts the effect from the beginning.
    if (const uint32_t old = FrameGetChild(frame, row.code))
        FrameDestroy(old);
    char16_t path[FILE_ID_PATH_CHARS];
    FileIdToPath(row.art, path);
    const GmCtlSkillProgressFlashCreate create = {path,       {16, 16}, {8, 4, 8, 4},
                                                  row.fadeIn, row.peak, row.fadeOut};
    const uint32_t flash = FrameCreate(frame, CHILD_STYLE, row.code, GmCtlSkillProgressFlashProc,
                                       reinterpret_cast<uintptr_t>(&create), nullptr);
    if (flash)
        FrameSetDepth(flash, row.depth);
    // The new frame has no rectangle of its own yet; the next Layout gives it that of the icon or
    // the bar.
    FrameInvalidateLayout(frame);
}

void Create(uint32_t frame) {
    ASSERTMSG(!ProgressControls().count(frame), "!msg.param");
    // The record must exist before SetSkin below, which reaches it through Of and would assert.
    ProgressControls()[frame] = Progress{};
    if (!BarOnly(frame)) {
        if (const uint32_t icon = FrameCreate(frame, CHILD_STYLE, GM_CTL_SKILL_PROGRESS_ICON,
                                              GmCtlSkillImageProc, 0, nullptr))
            FrameSetDepth(icon, ICON_DEPTH);
    }
    const uint32_t bar = FrameCreate(frame, CHILD_STYLE, GM_CTL_SKILL_PROGRESS_BAR,
                                     UiCtlProgressActionProc, 0, nullptr);
    if (bar) {
        FrameSetDepth(bar, BAR_DEPTH);
        FrameSetMouseFlags(bar, 0, ~0u);
    }
    SetSkin(frame, GM_CTL_SKILL_PROGRESS_SKIN_RUNNING);
}

void SetSkill(uint32_t frame, uint32_t skill) {
    Progress& p = Of(frame);
    // A new control holds skill 0, so setting 0 on it sends nothing to the icon or the bar.
    if (skill == p.skill)
        return;
    p.skill = skill;
    if (const uint32_t icon = FrameGetChild(frame, GM_CTL_SKILL_PROGRESS_ICON)) {
        FrameSendMsg(icon, GM_CTL_SKILL_IMAGE_MSG_SET_SKILL, Value(skill), nullptr);
        GmCtlSkillServicesGet().setSkillTip(icon, skill);
    }
    // Ids outside the skill table get no name, and the bar's text is then set to null instead of
    // reading past the table.
    const uint32_t name = skill < SKILLS ? ConstSkillGet(skill)->words[CONST_SKILL_WORD_NAME] : 0;
    if (const uint32_t bar = Bar(frame))
        FrameSendMsg(bar, CTL_PROGRESS_MSG_SET_TEXT, name ? TextEncode(name) : nullptr, nullptr);
}

// Makes one bar unit equal one millisecond: the maximum is the duration in ms and the speed is
// 1000 units a second. So 0.75 s gives a maximum of 750, reached after 0.75 s.
void Start(uint32_t frame, float seconds) {
    const uint32_t bar = Bar(frame);
    if (!bar)
        return;
    // Negative and NaN durations both become 0, since std::max keeps its first argument when the
    // comparison fails. Fractions round up, and the cap of 4.0e9 keeps the cast within uint32_t,
    // whose limit is about 4.29e9.
    const float ms = std::ceil(std::max(0.0f, seconds) * MS_PER_SECOND);
    FrameSendMsg(bar, CTL_PROGRESS_MSG_SET_MAX, Value(uint32_t(std::min(ms, 4.0e9f))), nullptr);
    FrameSendMsg(bar, CTL_PROGRESS_MSG_SET_VALUE, Value(0), nullptr);
    FrameSendMsg(bar, CTL_PROGRESS_MSG_SET_SPEED, &MS_PER_SECOND, nullptr);
    SetSkin(frame, GM_CTL_SKILL_PROGRESS_SKIN_RUNNING);
}

// Marks the bar as interrupted. A bar-only control skips the flash frame but still gets the skin
// and the bar's own flash.
void Interrupt(uint32_t frame, bool full) {
    if (!BarOnly(frame))
        MakeFlash(frame, FLASHES[0]);
    SetSkin(frame, GM_CTL_SKILL_PROGRESS_SKIN_INTERRUPTED);
    const uint32_t bar = Bar(frame);
    if (!bar)
        return;
    FrameSendMsg(bar, UI_PROGRESS_ACTION_MSG_FLASH_ALT, nullptr, nullptr);
    // A maximum and value of 1 show a full bar whatever the activation time was; otherwise the
    // count stays where the interruption found it.
    if (full) {
        FrameSendMsg(bar, CTL_PROGRESS_MSG_SET_MAX, Value(1), nullptr);
        FrameSendMsg(bar, CTL_PROGRESS_MSG_SET_VALUE, Value(1), nullptr);
    }
}

void Succeed(uint32_t frame) {
    const float stopped = 0;
    // Speed 0 halts the count, so a success that arrives early does not let the bar run on
    // underneath the flashes.
    if (const uint32_t bar = Bar(frame))
        FrameSendMsg(bar, CTL_PROGRESS_MSG_SET_SPEED, &stopped, nullptr);
    if (!BarOnly(frame)) {
        MakeFlash(frame, FLASHES[1]);
        MakeFlash(frame, FLASHES[2]);
    }
    SetSkin(frame, GM_CTL_SKILL_PROGRESS_SKIN_SUCCEEDED);
    if (const uint32_t bar = Bar(frame))
        FrameSendMsg(bar, UI_PROGRESS_ACTION_MSG_FLASH, nullptr, nullptr);
}

// Asks the bar for its preferred height, computes the places and applies them to the children that
// exist. Flashes come and go, so a missing child is simply skipped.
void Layout(uint32_t frame, float w, float h) {
    const uint32_t bar = Bar(frame);
    const float barHeight = bar ? FrameMeasure(bar, {w, h}).y : 0;
    const bool upward = Of(frame).upward;
    const GmCtlSkillProgressLayout l =
        GmCtlSkillProgressGetLayout(w, h, barHeight, BarOnly(frame), upward);
    const auto place = [&](uint32_t code, const GmCtlSkillProgressPlace& p) {
        if (const uint32_t child = FrameGetChild(frame, code))
            FrameSetRect(child, p.pos, p.size);
    };
    place(GM_CTL_SKILL_PROGRESS_BAR, l.bar);
    if (BarOnly(frame))
        return;
    place(GM_CTL_SKILL_PROGRESS_ICON, l.icon);
    // The interruption and the glow cover the icon, while the success flash covers the bar.
    place(GM_CTL_SKILL_PROGRESS_FLASH_INTERRUPTED, l.icon);
    place(GM_CTL_SKILL_PROGRESS_FLASH_GLOW, l.icon);
    place(GM_CTL_SKILL_PROGRESS_FLASH_SUCCEEDED, l.bar);
    if (const uint32_t icon = FrameGetChild(frame, GM_CTL_SKILL_PROGRESS_ICON)) {
        // The tip is moved from the icon to the far side of the bar. For 40 x 100 with a 16 high
        // bar the offset is 44 - 60 = -16 below; upward it is 100 - 60 = 40, plus the bar's 16, so
        // 56.
        FramePoint offset = {l.bar.pos.x - l.icon.pos.x, l.bar.pos.y - l.icon.pos.y};
        if (upward)
            offset.y += l.bar.size.y;
        FrameSetTooltipPlacement(icon, TIP_ANCHOR, upward ? TIP_UP : TIP_DOWN, offset);
    }
}

// Picks the side from the control's centre in root coordinates, where y grows upwards. In a root
// 768 high, a control at y 100 and 100 high has its centre at 150, under 384, and turns upward.
void AfterLayout(uint32_t frame, const FrameAfterLayoutMsg* msg) {
    FramePoint root = {};
    FrameGetRootSize(&root);
    const FramePoint centre = FrameMapPoint(frame, {msg->width / 2, msg->height / 2}, 0);
    const bool upward = root.y / 2 > centre.y;
    Progress& p = Of(frame);
    // Without this return every layout would request another one. The flag moves only the
    // children, not the control itself, so the next pass finds it unchanged and stops.
    if (upward == p.upward)
        return;
    p.upward = upward;
    FrameInvalidateLayout(frame);
}

void ChildNotify(uint32_t frame, const FrameNotifyMsg* msg) {
    // A press in whichever child is passed on with its two values; the end of a run counts only
    // when it comes from the bar.
    if (msg->notifyId == FRAME_NOTIFY_MOUSE_DOWN)
        FrameNotify(frame, GM_CTL_SKILL_PROGRESS_NOTIFY_PRESSED, msg->param1, msg->param2);
    else if (msg->childCode == GM_CTL_SKILL_PROGRESS_BAR &&
             msg->notifyId == CTL_PROGRESS_NOTIFY_RUN_ENDED)
        FrameNotify(frame, GM_CTL_SKILL_PROGRESS_NOTIFY_DONE, 0, 0);
}

// Messages of the control's own; true when handled.
bool OwnMessage(uint32_t frame, uint32_t msgId, const void* arg, void* out) {
    switch (msgId) {
    case GM_CTL_SKILL_PROGRESS_MSG_INTERRUPT:
    case GM_CTL_SKILL_PROGRESS_MSG_INTERRUPT_FULL:
        Interrupt(frame, msgId == GM_CTL_SKILL_PROGRESS_MSG_INTERRUPT_FULL);
        return true;
    case GM_CTL_SKILL_PROGRESS_MSG_SUCCEED:
        Succeed(frame);
        return true;
    case GM_CTL_SKILL_PROGRESS_MSG_GET_SKILL:
        ASSERTMSG(out, "skillId");
        *static_cast<uint32_t*>(out) = Of(frame).skill;
        return true;
    case GM_CTL_SKILL_PROGRESS_MSG_SET_SKILL:
        // The id travels in the pointer value itself, so arg must not be dereferenced here, unlike
        // for the start message.
        SetSkill(frame, uint32_t(reinterpret_cast<uintptr_t>(arg)));
        return true;
    case GM_CTL_SKILL_PROGRESS_MSG_START:
        // A null arg means 0 seconds, which gives the bar a maximum of 0.
        Start(frame, arg ? *static_cast<const float*>(arg) : 0);
        return true;
    default:
        return false;
    }
}

} // namespace

uint32_t GmCtlSkillProgressProc(const FrameMsgHdr* hdr, const void* arg, void* out) {
    const uint32_t frame = hdr->frameId;
    switch (hdr->msgId) {
    case FRAME_MSG_CREATE:
        Create(frame);
        break;
    case FRAME_MSG_DESTROY:
        ProgressControls().erase(frame);
        break;
    case FRAME_MSG_LAYOUT: {
        const auto* msg = static_cast<const FrameLayoutMsg*>(arg);
        Layout(frame, msg->clientWidth, msg->clientHeight);
        break;
    }
    case FRAME_MSG_AFTER_LAYOUT:
        if (arg)
            AfterLayout(frame, static_cast<const FrameAfterLayoutMsg*>(arg));
        break;
    case FRAME_MSG_CHILD_NOTIFY:
        if (arg)
            ChildNotify(frame, static_cast<const FrameNotifyMsg*>(arg));
        break;
    default:
        // Only ids from FRAME_MSG_EX up to the first game event can be the control's own. A
        // handled one returns 0 and bypasses FrameDefProc; everything else still reaches it.
        if (hdr->msgId >= FRAME_MSG_EX && hdr->msgId < UI_GAME_EVENT_FIRST &&
            OwnMessage(frame, hdr->msgId, arg, out))
            return 0;
        break;
    }
    return FrameDefProc(hdr, arg, out);
}

uint32_t GmCtlSkillProgressFlashProc(const FrameMsgHdr* hdr, const void* arg, void* out) {
    const uint32_t frame = hdr->frameId;
    switch (hdr->msgId) {
    case FRAME_MSG_CREATE:
        FlashCreate(frame, reinterpret_cast<const GmCtlSkillProgressFlashCreate*>(
                               arg ? static_cast<const FrameCreateMsg*>(arg)->createParam : 0));
        break;
    case FRAME_MSG_DESTROY:
        Flashes().erase(frame);
        break;
    case FRAME_MSG_TIMER: {
        const auto* timer = static_cast<const FrameMsgTimer*>(arg);
        auto found = Flashes().find(frame);
        // Fades from the current opacity, not from the stored peak, so the change is smooth even
        // if the fade-in has not quite finished.
        if (timer && timer->code == FLASH_TIMER && found != Flashes().end())
            FrameFade(frame, FrameGetOpacity(frame), 0, found->second.fadeOut, FADE_OUT_FLAGS);
        break;
    }
    case FRAME_MSG_PAINT: {
        const auto* paint = static_cast<const FramePaintMsg*>(arg);
        auto found = Flashes().find(frame);
        if (paint && (paint->layers & FLASH_PAINT_FLAG) && found != Flashes().end()) {
            const Flash& f = found->second;
            FrameAddArtNineSlice(frame, &paint->frame, &f.borders, f.art.c_str(), f.artSize,
                                 FLASH_TEXOP, FLASH_LAYER_FLAGS, FLASH_LAYER, nullptr);
        }
        break;
    }
    default:
        break;
    }
    return FrameDefProc(hdr, arg, out);
}

// Works in coordinates whose y grows upwards, so the icon, a square of the shorter side, sits at
// the top left. A bar-only control has an icon side of 0, which leaves the bar the full width.
GmCtlSkillProgressLayout GmCtlSkillProgressGetLayout(float w, float h, float b, bool barOnly,
                                                     bool upward) {
    GmCtlSkillProgressLayout l = {};
    const float s = barOnly ? 0 : std::min(w, h);
    if (!barOnly)
        l.icon = {{0, h - s}, {s, s}};
    // The test on h avoids dividing by zero; a control without height is stacked.
    if (h > 0 && w / h >= SIDE_BY_SIDE_RATIO) {
        // The bar is never taller than the control and is centred: with h 40 and b 16 it starts at
        // 20 - 8 = 12.
        const float height = std::min(b, h);
        l.bar = {{s, h / 2 - height / 2}, {w - s, height}};
    } else {
        // A stacked bar may lie outside the control: upward it starts at the top edge h, and in a
        // 40 x 40 control a 16 high bar below the icon starts at -16.
        l.bar = {{0, upward ? h : h - s - b}, {w, b}};
    }
    return l;
}

GmCtlSkillProgressState GmCtlSkillProgressGetState(uint32_t frameId) {
    const Progress& p = Of(frameId);
    return {p.skill, p.upward, p.skin};
}
