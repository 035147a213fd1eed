/*
 * Shows the experience within the current step as a bar, and a level-up button that exists while a
 * flag preference is set. The frame proc creates the bar, registers for three broadcasts and
 * refills the bar when experience changes. The preference drives the button: a level-up sets it, a
 * click or the clear event resets it, and the resulting change message creates or destroys the
 * button. Placing the button takes two passes, since the window's place in its parent is known
 * only after layout: that pass stores flags in the record and asks for another layout, which uses
 * them.
 */
#include "hv/ui/game/hud/gmlevelprogress.h"

#include <algorithm>
#include <vector>

#include "base/os/win32/exe/errdump/errapi.h"
#include "engine/controls/ctlapi.h"
#include "engine/text/textapi.h"
#include "hv/agentview/avapi.h"
#include "hv/char/cli/charcliapi.h"
#include "hv/char/cli/charclirequest.h"
#include "hv/pref/prefapi.h"
#include "hv/ui/controls/uictlapi.h"
#include "hv/ui/game/chat/gmchat.h"

namespace {

constexpr uint32_t LEVEL_PROGRESS_BAR_STYLE = 0x10080;
constexpr uint32_t BAR_MOUSE_FLAGS = 0x11;
constexpr uint32_t BAR_COLOR_ID = 4;
constexpr uint32_t LEVEL_PROGRESS_BUTTON_STYLE = 0x20120;
constexpr uint32_t TEXT_BUTTON = 822;
constexpr uint32_t TEXT_LEVEL = 821; // level {n}
constexpr uint32_t STAT_EXPERIENCE = 0, STAT_LEVEL = 9;
constexpr uint32_t NO_NEXT_STEP = 0xFFFFFFFF;
constexpr uint32_t TARGET_ACTION_LINK = 2;
constexpr uint32_t EVENT_LEVEL_CLEAR = 0x1000002E;
constexpr uint32_t EVENT_EXPERIENCE = 0x10000066;
// EVENT_EXPERIENCE carries its kind in the argument pointer's own value, not in memory it points
// to.
constexpr uint32_t EXPERIENCE_LEVEL_UP = 9;
constexpr float THIN = 0.08f, MIN_THICKNESS = 4;

// One per window, allocated on create, held through hdr->param and deleted on destroy. The flags
// start false and hold the placement seen by the last after-layout pass.
struct LevelProgressRecord {
    uint32_t frameId;
    bool vertical, lowerHalf, rightHalf;
};

// Until the preferences are initialized the flag is not read and no button is wanted.
bool ButtonWanted() {
    return PrefIsInitialized() && PrefGetFlag(PREF_FLAG_LEVEL_UP_BUTTON);
}

// The bar counts from the start of the step: with a step of 1000 to 1500 and an experience of 1250
// it shows 250 of 500. The level text is rewritten only on request, at creation and on a level-up.
void Fill(uint32_t frame, bool withText) {
    const uint32_t bar = FrameGetChild(frame, GM_LEVEL_BAR);
    if (!bar)
        return;
    const uint32_t experience = CharCliGetStat(STAT_EXPERIENCE);
    uint32_t start = 0, term = 0;
    CharCliExperienceGetSkillRange(experience, &start, &term);
    // A step without an end shows full.
    const bool last = term == NO_NEXT_STEP;
    // The last step's term is a marker, not an amount, so subtracting from it would give a
    // meaningless maximum; 1 of 1 fills the bar instead.
    FrameSendMsg(bar, CTL_PROGRESS_MSG_SET_MAX,
                 reinterpret_cast<void*>(uintptr_t(last ? 1 : term - start)), nullptr);
    FrameSendMsg(bar, CTL_PROGRESS_MSG_SET_VALUE,
                 reinterpret_cast<void*>(uintptr_t(last ? 1 : experience - start)), nullptr);
    if (withText)
        FrameSendMsg(bar, CTL_PROGRESS_MSG_SET_TEXT,
                     TextEncodeParams(TEXT_LEVEL, TEXT_PARAM_NUM1, CharCliGetStat(STAT_LEVEL), 0u),
                     nullptr);
}

// Does nothing if the button exists, so there is at most one. The new button gets its rectangle
// from the layout requested here.
void MakeButton(uint32_t frame) {
    if (FrameGetChild(frame, GM_LEVEL_BUTTON))
        return;
    FrameCreate(frame, LEVEL_PROGRESS_BUTTON_STYLE, GM_LEVEL_BUTTON, UiCtlTextButtonProc,
                reinterpret_cast<uintptr_t>(TextEncode(TEXT_BUTTON)), nullptr);
    FrameInvalidateLayout(frame);
}

void LevelProgressOnCreate(const FrameMsgHdr* hdr) {
    // The slot must be empty, or the record it holds would be lost and leak.
    ASSERTMSG(!*hdr->param, "!record");
    auto* record = new LevelProgressRecord{hdr->frameId, false, false, false};
    *hdr->param = reinterpret_cast<uintptr_t>(record);
    FrameSetMouseFlags(hdr->frameId, 0, ~0u);
    const uint32_t bar = FrameCreate(hdr->frameId, LEVEL_PROGRESS_BAR_STYLE, GM_LEVEL_BAR,
                                     UiCtlProgressProc, 0, nullptr);
    FrameSetMouseFlags(bar, BAR_MOUSE_FLAGS, 0);
    FrameSendMsg(bar, UI_PROGRESS_STAT_MSG_SET_COLOR_ID,
                 reinterpret_cast<void*>(uintptr_t(BAR_COLOR_ID)), nullptr);
    if (ButtonWanted())
        MakeButton(hdr->frameId);
    Fill(hdr->frameId, true);
    // Without these registrations the bar would keep its first fill and the button would not
    // follow the preference.
    for (const uint32_t event : {EVENT_LEVEL_CLEAR, EVENT_EXPERIENCE, PREF_MSG_FLAG_CHANGED})
        FrameRegisterMsg(hdr->frameId, event);
}

// Handles the button's click and a press on the bar, which targets the player's own agent.
void OnChildNotify(uint32_t frame, const FrameNotifyMsg& n) {
    if (n.childCode == GM_LEVEL_BUTTON && n.notifyId == CTL_TEXTBTN_NOTIFY_CLICK) {
        FrameNotify(frame, GM_LEVEL_NOTIFY_BUTTON, 0, 0);
        // Clearing the flag leads to OnPreference, which destroys the button that sent this click,
        // so nothing may use the button afterwards.
        PrefSetFlag(PREF_FLAG_LEVEL_UP_BUTTON, 0);
        return;
    }
    if (n.childCode != GM_LEVEL_BAR || n.notifyId != FRAME_NOTIFY_MOUSE_DOWN || n.param1 != 0)
        return;
    const uint32_t agent = CharCliAgentGetControlled();
    // Without a controlled agent, or with one the agent view doesn't accept, the press is ignored.
    if (!agent || !AvValidate(agent))
        return;
    AvSetTarget(agent);
    if (GmChatIsLinkKeyDown())
        CharCliSendTargetAction(TARGET_ACTION_LINK, agent);
}

// Compares the window's centre with its parent's. In a parent 600 high, a window at y 10 and 16
// high has its centre at 18, below 300, so it is in the lower half. An exact middle counts as
// neither lower nor right.
void OnAfterLayout(LevelProgressRecord& r) {
    FramePoint pos = {}, size = {}, parent = {};
    FrameGetRect(r.frameId, &pos, &size, &parent, nullptr);
    const bool vertical = size.y > size.x;
    const bool lower = parent.y / 2 > pos.y + size.y / 2;
    const bool right = pos.x + size.x / 2 > parent.x / 2;
    // Asking for a layout only on a change lets the two passes settle; otherwise each after-layout
    // would request another.
    if (vertical == r.vertical && lower == r.lowerHalf && right == r.rightHalf)
        return;
    r.vertical = vertical;
    r.lowerHalf = lower;
    r.rightHalf = right;
    FrameInvalidateLayout(r.frameId);
}

// The bar fills the whole window and the button lies outside its bounds. The first layout works
// with all flags false, and the after-layout pass corrects that if needed.
void LevelProgressOnLayout(const LevelProgressRecord& r) {
    const uint32_t button = FrameGetChild(r.frameId, GM_LEVEL_BUTTON);
    FramePoint pos = {}, size = {};
    FrameGetRect(r.frameId, &pos, &size, nullptr, nullptr);
    if (const uint32_t bar = FrameGetChild(r.frameId, GM_LEVEL_BAR))
        FrameSetRect(bar, {0, 0}, size);
    if (!button)
        return;
    const FramePoint measured = FrameMeasure(button, {0, 0});
    const FrameRectF rect =
        GmLevelProgressButtonRect(size, measured, r.vertical, r.lowerHalf, r.rightHalf);
    FrameSetRect(button, {rect.x1, rect.y1}, {rect.x2 - rect.x1, rect.y2 - rect.y1});
}

// The message holds the flag and its new value. Comparing with the button's presence makes a
// repeated value harmless.
void OnPreference(uint32_t frame, const uint32_t* words) {
    if (!words || words[0] != PREF_FLAG_LEVEL_UP_BUTTON)
        return;
    const uint32_t button = FrameGetChild(frame, GM_LEVEL_BUTTON);
    if (words[1] && !button)
        MakeButton(frame);
    else if (!words[1] && button)
        FrameDestroy(button);
}

} // namespace

// Limits the short side to 8% of the long one, but not below 4, even if less was requested: 300 x
// 100 becomes 300 x 24 and 40 x 2 becomes 40 x 4. A square counts as horizontal.
FramePoint GmLevelProgressMeasure(FramePoint r) {
    if (r.y <= r.x)
        return {r.x, std::max(MIN_THICKNESS, std::min(r.y, THIN * r.x))};
    return {std::max(MIN_THICKNESS, std::min(r.x, THIN * r.y)), r.y};
}

// Returns two corners, which the layout turns into a size by subtraction. A horizontal window
// stretches the button to its own width if that is larger; a vertical one centres it, so a window
// 24 wide puts a button 120 wide at x -48 to 72.
FrameRectF GmLevelProgressButtonRect(FramePoint size, FramePoint button, bool vertical,
                                     bool lowerHalf, bool rightHalf) {
    float bw = button.x;
    if (!vertical && size.x >= bw)
        bw = size.x;
    const float x = vertical ? size.x / 2 - bw / 2 : rightHalf ? size.x - bw : 0;
    // Y grows upwards, so a window in the lower half gets its button above it and one in the upper
    // half below, with a gap of 1.
    const float y = lowerHalf ? size.y + 1 : -1 - button.y;
    return {x, y, x + bw, y + button.y};
}

uint32_t GmLevelProgressProc(const FrameMsgHdr* hdr, const void* arg, void* out) {
    if (!hdr->param)
        return FrameDefProc(hdr, arg, out); // the class-level messages
    // The record is null until the create message has stored it, hence the checks in the layout
    // cases.
    auto* record = reinterpret_cast<LevelProgressRecord*>(*hdr->param);
    switch (hdr->msgId) {
    case FRAME_MSG_CREATE:
        LevelProgressOnCreate(hdr);
        return 1;
    case FRAME_MSG_DESTROY:
        // The slot is zeroed after the delete so that a later message finds no record instead of a
        // dangling one.
        delete record;
        *hdr->param = 0;
        return 1;
    case FRAME_MSG_CHILD_NOTIFY:
        OnChildNotify(hdr->frameId, *static_cast<const FrameNotifyMsg*>(arg));
        return 0;
    case FRAME_MSG_AFTER_LAYOUT:
        if (record)
            OnAfterLayout(*record);
        return FrameDefProc(hdr, arg, out);
    case FRAME_MSG_LAYOUT:
        if (record)
            LevelProgressOnLayout(*record);
        return 0;
    case FRAME_MSG_MEASURE: {
        const auto* measure = static_cast<const FrameMeasureMsg*>(arg);
        *measure->desired = GmLevelProgressMeasure({measure->availWidth, measure->availHeight});
        return 0;
    }
    case EVENT_LEVEL_CLEAR:
        // Only a first word of 0 clears the flag; the button then goes through the preference
        // message.
        if (const auto* words = static_cast<const uint32_t*>(arg); words && words[0] == 0)
            PrefSetFlag(PREF_FLAG_LEVEL_UP_BUTTON, 0);
        return 0;
    case EVENT_EXPERIENCE: {
        const auto kind = uint32_t(reinterpret_cast<uintptr_t>(arg));
        // Kind 0, which a null argument also gives, moves the bar only. Kind 9 also updates the
        // level text and raises the flag; other kinds are ignored.
        if (kind == 0) {
            Fill(hdr->frameId, false);
        } else if (kind == EXPERIENCE_LEVEL_UP) {
            Fill(hdr->frameId, true);
            PrefSetFlag(PREF_FLAG_LEVEL_UP_BUTTON, 1);
        }
        return 0;
    }
    case PREF_MSG_FLAG_CHANGED:
        OnPreference(hdr->frameId, static_cast<const uint32_t*>(arg));
        return 0;
    default:
        return FrameDefProc(hdr, arg, out);
    }
}
