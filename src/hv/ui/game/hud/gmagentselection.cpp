/*
 * Shows the player's chosen target as a status display on a tinted panel, with a button that
 * clears the choice. Refresh does the main work: it reads the current selection from the agent
 * view, hides or shows the three children and colours the panel through GmTargetPanelColor. It
 * runs once at creation and again at each AV_MSG_SELECTION_CHANGED. The clear button only sets the
 * target to 0 and leaves the hiding to that message. The button's images are shared by the whole
 * frame class, loaded at class start and closed at class shutdown.
 */
#include "hv/ui/game/hud/gmagentselection.h"

#include <algorithm>

#include "base/file/fileapi.h"
#include "base/os/win32/exe/errdump/errapi.h"
#include "base/rtl/handle.h"
#include "engine/agent/agapi.h"
#include "engine/controls/ctlapi.h"
#include "hv/agentview/avapi.h"
#include "hv/mission/cli/mscliapi.h"
#include "hv/ui/controls/uictlapi.h"
#include "hv/ui/controls/uictlkit.h"
#include "hv/ui/game/core/gmconst.h"
#include "hv/ui/game/hud/gmagentstatus.h"

namespace {

constexpr uint32_t STATUS_STYLE = AGENT_STATUS_STYLE_SHOW_HEALTH | 0x100;
constexpr uint32_t AGENT_SELECTION_PANEL_STYLE = FRAME_STYLE_FILL;
constexpr uint32_t BUTTON_STYLE = FRAME_STYLE_PARENT_LAYOUT;
constexpr uint32_t ALLEGIANCE_ALLY = 3;
// Alpha byte 0x80, about half opaque. It replaces whatever alpha the name colour carries.
constexpr uint32_t TINT_ALPHA = 0x80000000;
constexpr float FADE_FROM = 0.65f;
constexpr float AGENT_SELECTION_FADE_SECONDS = 0.25f;
constexpr float SIDE_INSET = 7;
constexpr float EDGE_INSET = 9;
constexpr uint32_t PLACE_BUTTON =
    FRAME_MARGINS_CENTRE | FRAME_MARGINS_RIGHT | FRAME_MARGINS_TAKE_WIDTH;
constexpr uint32_t PLACE_STATUS = FRAME_MARGINS_FULL_WIDTH | FRAME_MARGINS_FULL_HEIGHT;
constexpr float HEIGHT_SHARE = 0.2f;
constexpr uint32_t BUTTON_ART = 293019;
constexpr float AGENT_SELECTION_BUTTON_SIZE = 16;

// One list for all clear buttons, not one for each frame. It is null outside the span between
// class start and class shutdown.
HFrameImageList s_imageList = nullptr;

// A child that does not exist is skipped, so Refresh also works when one of them could not be
// created.
void Show(uint32_t frame, uint32_t code, bool shown) {
    if (const uint32_t child = FrameGetChild(frame, code))
        FrameShow(child, shown);
}

// Takes nothing from the message that caused it and reads the selection afresh, so it can be
// called at any time once the children exist.
void Refresh(uint32_t frame) {
    const uint32_t target = AvGetTarget(), manual = AvGetManualTarget();
    const uint32_t status = FrameGetChild(frame, GM_TARGET_STATUS);
    // The agent id itself travels in the pointer argument and is not an address. It is sent even
    // when it is 0, so the status display also learns that the target is gone.
    if (status)
        FrameSendMsg(status, GM_AGENT_STATUS_MSG_SET_AGENT,
                     reinterpret_cast<const void*>(uintptr_t(target)), nullptr);
    // Both are needed: a target without a manual target keeps everything hidden.
    if (!target || !manual) {
        for (uint32_t code : {GM_TARGET_STATUS, GM_TARGET_PANEL, GM_TARGET_CLEAR})
            Show(frame, code, false);
        return;
    }
    // Has to come before the children are shown at the end, since it asks whether the status was
    // already visible. Going from one target to another fades it from 0.65 to 1 in a quarter of a
    // second, while a first appearance starts at full opacity.
    if (status) {
        if (FrameIsShown(status))
            FrameFade(status, FADE_FROM, 1, AGENT_SELECTION_FADE_SECONDS, 0);
        else
            FrameSetOpacity(status, 1);
    }
    const bool character = AvValidate(target) && AvGetType(target) == VIEW_KIND_CHAR;
    // Filled by position, so the order must match the struct's fields. The character queries run
    // only for a valid character view. Other targets pass zeros and get no tint.
    const GmTargetTintInput input = {
        MissionCliGetMap() != MISSION_MAP_OUTPOST,
        character,
        AvGetMissionFlags(),
        character ? AvCharGetAllegiance(target) : 0,
        character ? AgentGetTeamToken(target) : 0,
        character ? AvCharGetNameColor(target, 0) : 0,
    };
    const uint32_t color = GmTargetPanelColor(input);
    if (const uint32_t panel = FrameGetChild(frame, GM_TARGET_PANEL))
        FrameSendMsg(panel, UI_MSG_SET_COLOR, &color, nullptr);
    for (uint32_t code : {GM_TARGET_STATUS, GM_TARGET_PANEL, GM_TARGET_CLEAR})
        Show(frame, code, true);
}

void AgentSelectionCreate(uint32_t frame) {
    FrameSetMouseFlags(frame, 0, ~0u);
    FrameCreate(frame, STATUS_STYLE, GM_TARGET_STATUS, GmAgentStatusProc, 0, nullptr);
    if (const uint32_t panel = FrameCreate(frame, AGENT_SELECTION_PANEL_STYLE, GM_TARGET_PANEL,
                                           UiCtlTipProc, 0, nullptr))
        FrameSetDepth(panel, -1);
    if (const uint32_t button =
            FrameCreate(frame, BUTTON_STYLE, GM_TARGET_CLEAR, GmTargetClearButtonProc, 0, nullptr))
        FrameSetDepth(button, 1);
    // The children must exist by now, because Refresh finds them by their codes. The direct call
    // covers a target selected before this frame was created, for which no message would arrive.
    Refresh(frame);
    FrameRegisterMsg(frame, AV_MSG_SELECTION_CHANGED);
}

// A client area of 200 by 40 leaves 186 by 22 after the insets of 7 at the sides and 9 above and
// below. The panel is not placed here, since it is created with the fill style.
void Layout(uint32_t frame, const FrameLayoutMsg* msg) {
    FrameRectF m = {0, 0, msg->clientWidth, msg->clientHeight};
    FrameMarginsInset(SIDE_INSET, FRAME_MARGINS_LEFT | FRAME_MARGINS_RIGHT, &m);
    FrameMarginsInset(EDGE_INSET, FRAME_MARGINS_LOWER | FRAME_MARGINS_UPPER, &m);
    if (const uint32_t button = FrameGetChild(frame, GM_TARGET_CLEAR)) {
        FrameMarginsParams params = {};
        // Goes first because it takes its width out of the margins: a button 16 wide leaves 170 of
        // the 186 for the status. In the other order the status would take the full width.
        FramePlaceInMargins(button, PLACE_BUTTON, &m, &params);
    }
    if (const uint32_t status = FrameGetChild(frame, GM_TARGET_STATUS)) {
        FrameMarginsParams params = {};
        FramePlaceInMargins(status, PLACE_STATUS, &m, &params);
    }
}

} // namespace

// Creation and layout do their own work and then still go on to FrameDefProc. The other handled
// messages return 0 and end here.
uint32_t GmAgentSelectionProc(const FrameMsgHdr* hdr, const void* arg, void* out) {
    const uint32_t frame = hdr->frameId;
    switch (hdr->msgId) {
    case FRAME_MSG_CREATE:
        AgentSelectionCreate(frame);
        break;
    case FRAME_MSG_NONCLIENT_INSETS: {
        ASSERTMSG(out, "clientBorder");
        float* insets = static_cast<float*>(out);
        insets[0] = 0, insets[1] = 1, insets[2] = 0, insets[3] = 2;
        return 0;
    }
    case FRAME_MSG_CHILD_NOTIFY: {
        const auto* note = static_cast<const FrameNotifyMsg*>(arg);
        if (note->childCode == GM_TARGET_CLEAR && note->notifyId == NOTIFY_PRESSED)
            AvSetTarget(0);
        return 0;
    }
    case FRAME_MSG_LAYOUT:
        Layout(frame, static_cast<const FrameLayoutMsg*>(arg));
        break;
    // Takes all the width offered and a fifth of it as height, limited by the height available:
    // 300 by 100 gives 300 by 60, and 300 by 50 gives 300 by 50.
    case FRAME_MSG_MEASURE: {
        const auto* measure = static_cast<const FrameMeasureMsg*>(arg);
        *measure->desired = {measure->availWidth,
                             std::min(HEIGHT_SHARE * measure->availWidth, measure->availHeight)};
        return 0;
    }
    case AV_MSG_SELECTION_CHANGED:
        Refresh(frame);
        return 0;
    default:
        break;
    }
    return FrameDefProc(hdr, arg, out);
}

uint32_t GmTargetClearButtonProc(const FrameMsgHdr* hdr, const void* arg, void* out) {
    switch (hdr->msgId) {
    // Names CtlBtnProc as the base, which supplies the button behaviour. This procedure adds only
    // the art, the insets and the size.
    case FRAME_MSG_BASE_QUERY:
        *static_cast<const FrameBaseQueryMsg*>(arg)->baseProc = CtlBtnProc;
        return 0;
    case FRAME_MSG_CLASS_START: {
        ASSERTMSG(!s_imageList, "!s_imageList");
        s_imageList = UiCtlImageListLoad(0, 7, 18, {16, 16}, {64, 16}, BUTTON_ART, 3);
        return 0;
    }
    case FRAME_MSG_CLASS_SHUTDOWN:
        ASSERTMSG(s_imageList, "s_imageList");
        HandleClose(s_imageList);
        // Cleared so that the assertion at the next class start holds and painting does not use a
        // closed handle.
        s_imageList = nullptr;
        return 0;
    case FRAME_MSG_PAINT: {
        const auto* paint = static_cast<const FramePaintMsg*>(arg);
        if ((paint->layers & 0x2) && s_imageList) {
            // Pushed is tested before hover because a pressed button is normally under the mouse
            // as well: 2 is pushed, 1 is hover and 0 is neither.
            const uint32_t image = CtlBtnIsPushed(hdr->frameId)      ? 2
                                   : FrameIsUnderMouse(hdr->frameId) ? 1
                                                                     : 0;
            FrameAddImage(hdr->frameId, &paint->client, s_imageList, image, 1, nullptr);
        }
        return 0;
    }
    case FRAME_MSG_NONCLIENT_INSETS:
        if (out)
            std::fill_n(static_cast<float*>(out), 4, 0.0f);
        return 0;
    case FRAME_MSG_MEASURE:
        *static_cast<const FrameMeasureMsg*>(arg)->desired = {AGENT_SELECTION_BUTTON_SIZE,
                                                              AGENT_SELECTION_BUTTON_SIZE};
        return 0;
    default:
        return FrameDefProc(hdr, arg, out);
    }
}

// Returns 0 for no tint, otherwise the target's name colour at the fixed alpha. It depends on its
// input alone, so the rules can be checked without frames or agents.
uint32_t GmTargetPanelColor(const GmTargetTintInput& input) {
    if (!input.gameMap || !input.validCharacter)
        return 0;
    // Allegiance counts only while this mission flag is set. Without the flag, characters of other
    // allegiances are tinted too.
    if ((input.missionFlags & GM_TARGET_FLAG_ALLIES_ONLY) && input.allegiance != ALLEGIANCE_ALLY)
        return 0;
    if (input.teamToken == GM_TARGET_TOKEN_NEUTRAL_A ||
        input.teamToken == GM_TARGET_TOKEN_NEUTRAL_B)
        return 0;
    // A name colour of 0xFF20FF20 becomes 0x8020FF20. Even a black name gives 0x80000000, so a
    // tinted result is never 0.
    return (input.nameColor & 0x00FFFFFF) | TINT_ALPHA;
}
