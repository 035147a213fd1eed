/*
 * Runs the window of one pet: three mode buttons, a doll, effect rows and a health bar. The window
 * holds the pet's id, its mode and its locked target, and the buttons keep only their own mode,
 * asking the window for the rest by notification. A click is turned into a target and a mode by
 * GmPetModeCommand, stored in the window as far as the lock goes, and sent to the character
 * client. Messages about the pet's mode or target then update the window and repaint the buttons,
 * which ask again.
 */
#include "hv/ui/game/commander/gmpetcommander.h"

#include <algorithm>
#include <string>

#include "base/file/fileapi.h"
#include "base/os/win32/exe/errdump/errapi.h"
#include "base/rtl/handle.h"
#include "base/rtl/log.h"
#include "engine/text/textapi.h"
#include "hv/agentview/avapi.h"
#include "hv/char/cli/charcliapi.h"
#include "hv/char/cli/charcliproto.h"
#include "hv/char/cli/charclirequest.h"
#include "hv/ui/controls/uictlapi.h"
#include "hv/ui/controls/uictlkit.h"
#include "hv/ui/game/commander/gmagentcommander.h"
#include "hv/ui/game/core/gmabsent.h"
#include "hv/ui/game/core/gmconst.h"
#include "hv/ui/game/doll/gmagentdoll.h"
#include "hv/ui/game/hud/gmagentstatus.h"
#include "hv/ui/game/hud/gmeffect.h"

namespace {

constexpr uint32_t PET_COMMANDER_BUTTON_STYLE = FRAME_STYLE_PARENT_LAYOUT;
constexpr uint32_t PET_COMMANDER_DOLL_STYLE = 0x2000;
// The one mode whose button also locks and releases a target. The other buttons just set their
// mode.
constexpr uint32_t MODE_AGGRESSIVE = 0;
// Lies outside the mode range, so Use can tell that no mode has been learned yet.
constexpr uint32_t NO_MODE = ~0u;
constexpr uint32_t PET_COMMANDER_ART_MODES = 283999;
constexpr uint32_t TEXT_MODE[3] = {58774, 58775, 58776};
constexpr uint32_t MODE_ICON[3] = {0, 1, 2};
constexpr float PET_COMMANDER_BUTTON_SIZE = 32;
constexpr uint32_t PET_COMMANDER_ICON_SIZE = 26;

// The type is checked before the name is asked for, so an id that is invalid or belongs to
// something other than a character gets the generic text.
std::u16string NameOf(uint32_t agent) {
    const char16_t* name = AvValidate(agent) && AvGetType(agent) == VIEW_KIND_CHAR
                               ? CharCliAgentGetName(agent)
                               : nullptr;
    return name ? name : TextEncode(TEXT_SOMETHING);
}

// Allocated when the window is created, reachable through the frame's param and deleted when the
// frame is destroyed.
struct PetCommander {
    uint32_t pet = 0;
    // The mode to return to when a lock is released. It is not overwritten by mode messages while
    // a target is locked.
    uint32_t aiMode = NO_MODE;
    // The locked target's agent id, 0 for none.
    uint32_t locked = 0;
};

// Server values: a mode past the table is not the pet's mode.
void StoreMode(PetCommander* commander, uint32_t mode) {
    if (mode >= CHAR_AI_MODES) {
        LogMsgA(2, "Pet commander: AI mode %u of pet %u ignored", mode, commander->pet);
        return;
    }
    commander->aiMode = mode;
}

void PetCommanderSetTitle(uint32_t frame, uint32_t pet) {
    CharCliPet record = {};
    const std::u16string name = CharCliPetGet(pet, &record) && record.name
                                    ? std::u16string(record.name)
                                    : std::u16string(TextEncode(TEXT_SOMETHING));
    // Stays 0 in the title if no listener answers the broadcast.
    uint32_t number = 0;
    FrameBroadcastMsg(GM_PET_EVENT_NUMBER, Value(pet), &number);
    FrameSetTitle(frame, TextEncodeParams(GM_TEXT_PET_TITLE, TEXT_PARAM_NUM1, number,
                                          TEXT_PARAM_CODED1, name.c_str(), 0));
}

// Invalidating is enough, because a button asks for the current mode and renews its tooltip each
// time it paints.
void RepaintButtons(uint32_t frame) {
    for (uint32_t mode = 0; mode < CHAR_AI_MODES; ++mode)
        if (const uint32_t button = FrameGetChild(frame, GM_PET_MODE_FIRST + mode))
            FrameInvalidate(button);
}

// The record is stored in the frame's param and given its pet before any child exists. The mode
// buttons ask for the pet while they are being created, and would get 0 if this order changed.
void PetCommanderCreate(const FrameMsgHdr* hdr, const uint32_t* pet) {
    ASSERTMSG(hdr->param && !*hdr->param, "!*hdr.param");
    PetCommander* commander = new PetCommander;
    *hdr->param = reinterpret_cast<uintptr_t>(commander);
    const uint32_t frame = hdr->frameId;
    commander->pet = pet ? *pet : 0;
    for (uint32_t mode = 0; mode < CHAR_AI_MODES; ++mode)
        FrameCreate(frame, PET_COMMANDER_BUTTON_STYLE, GM_PET_MODE_FIRST + mode,
                    GmPetModeButtonProc, mode, nullptr);
    const uint32_t doll =
        FrameCreate(frame, PET_COMMANDER_DOLL_STYLE, GM_PET_DOLL, GmAgentDollProc, 0, nullptr);
    FrameCreate(frame, EFFECTS_STYLE, GM_PET_EFFECTS, GmEffectProc, 0, nullptr);
    FrameCreate(frame, HEALTH_STYLE, GM_PET_HEALTH, GmAgentStatusProc, 0, nullptr);
    FrameCreate(frame, UPKEEP_STYLE, GM_PET_UPKEEP, GmEffectProc, 0, nullptr);
    for (uint32_t code : {GM_PET_EFFECTS, GM_PET_HEALTH, GM_PET_UPKEEP})
        if (const uint32_t child = FrameGetChild(frame, code))
            FrameSendMsg(child, GM_COMMANDER_MSG_SET_AGENT, Value(commander->pet), nullptr);
    if (doll) {
        const uint32_t view[3] = {0, 0, 14};
        FrameSendMsg(doll, COMMANDER_DOLL_MSG_VIEW, view, nullptr);
        FrameSendMsg(doll, COMMANDER_DOLL_MSG_AGENT, Value(commander->pet), nullptr);
        const uint32_t camera[2] = {3, 1};
        FrameSendMsg(doll, COMMANDER_DOLL_MSG_CAMERA, camera, nullptr);
    }
    PetCommanderSetTitle(frame, commander->pet);
    CharCliPet record = {};
    if (CharCliPetGet(commander->pet, &record)) {
        // The record may hold a mode outside the range. StoreMode then leaves NO_MODE in place.
        StoreMode(commander, record.aiMode);
        commander->locked = record.commandTarget;
    } else {
        LogMsgA(2, "Pet commander: pet %u has no record", commander->pet);
    }
    for (uint32_t event : {UI_MSG_CHAR_PET_RENAME, UI_MSG_CHAR_PET_REMOVE, UI_MSG_CHAR_PET_AI_MODE,
                           UI_MSG_CHAR_PET_TARGET, GM_PET_EVENT_IS_OPEN})
        FrameRegisterMsg(frame, event);
    FrameBroadcastMsg(GM_PET_EVENT_OPENED, Value(commander->pet), nullptr);
}

// Answers are written through the address in param2, so they are ready as soon as the notification
// returns. A question without an output address is ignored.
void PetCommanderAnswer(PetCommander* commander, const FrameNotifyMsg* note) {
    auto* out = reinterpret_cast<uint32_t*>(note->param2);
    switch (note->notifyId) {
    case GM_PET_ASK_PET:
        if (out)
            *out = commander->pet;
        return;
    case GM_PET_ASK_MODE:
        // A nonzero param1 asks for the mode to show, which during a lock is aggressive. Zero asks
        // for the stored mode: with mode 2 and a lock, painting gets 0 and a click gets 2.
        if (out)
            *out = commander->locked && note->param1 ? MODE_AGGRESSIVE : commander->aiMode;
        return;
    case GM_PET_ASK_TARGET:
        if (out)
            *out = commander->locked;
        return;
    case GM_PET_TELL_TARGET:
        // Set by the button before it sends its requests, so the window does not wait for a
        // message to know the lock.
        commander->locked = uint32_t(note->param1);
        return;
    default:
        return;
    }
}

// Places the children from the margins inwards, so the order of the steps matters. At a height of
// 60 the doll gets 60, the 2-unit insets leave 56, the buttons get 56 - 20 = 36, and a further
// inset of 38 leaves 18 for the health bar.
void PetCommanderLayout(uint32_t frame, const FrameLayoutMsg* msg) {
    const float w = msg->clientWidth, h = msg->clientHeight;
    FrameRectF m = {0, 0, w, h};
    FrameMarginsInset(3, FRAME_MARGINS_LEFT, &m);
    auto place = [&m](uint32_t child, uint32_t flags, float side) {
        if (!child)
            return;
        FrameMarginsParams params = {1 | 8, side, side, 0, 0, 0, 0};
        FramePlaceInMargins(child, flags, &m, &params);
    };
    place(FrameGetChild(frame, GM_PET_DOLL), 0x94, h);
    FrameMarginsInset(2, FRAME_MARGINS_LOWER | FRAME_MARGINS_UPPER, &m);
    // Clamped because a window lower than 24 would give the buttons a negative side.
    const float side = std::max(0.0f, m.y2 - m.y1 - 20);
    for (uint32_t mode = 0; mode < CHAR_AI_MODES; ++mode)
        place(FrameGetChild(frame, GM_PET_MODE_FIRST + mode), 0x94, side);
    FrameMarginsInset(side + 2, FRAME_MARGINS_LOWER, &m);
    // The doll and buttons have used up margin from the left. The health bar spans the full width
    // again.
    m.x1 = 0;
    m.x2 = w;
    if (const uint32_t health = FrameGetChild(frame, GM_PET_HEALTH)) {
        FrameMarginsParams params = {};
        FramePlaceInMargins(health, FRAME_MARGINS_UPPER | FRAME_MARGINS_FULL_WIDTH, &m, &params);
    }
    float above = 0;
    for (uint32_t code : {GM_PET_UPKEEP, GM_PET_EFFECTS}) {
        const uint32_t row = FrameGetChild(frame, code);
        if (!row)
            continue;
        FrameSendMsg(row, EFFECTS_MSG_SIZE, Value(PET_COMMANDER_ICON_SIZE), nullptr);
        const FramePoint size = FrameMeasure(row, {w, h});
        // The gap is 9 before the first row and 3 before the second. Two rows 26 high end up at
        // offsets -35 and -64. A missing row is skipped and takes no space.
        above += (above ? 3 : 9) + size.y;
        FrameSetRect(row, {0, -above}, size);
    }
}

// ---- The mode buttons.

HFrameImageList s_buttons = nullptr;
HFrameImageList s_highlight = nullptr;

struct PetCommanderModeButton {
    uint32_t aiMode = 0;
};

// The answer is read right after the notification, so the parent must handle it synchronously.
// Without an answer the result is 0, which callers take as no pet or no target.
uint32_t Ask(uint32_t frame, uint32_t question, uintptr_t param = 0) {
    uint32_t answer = 0;
    FrameNotify(frame, question, param, reinterpret_cast<uintptr_t>(&answer));
    return answer;
}

// The aggressive button's text depends on the lock and the current target, in that order: a locked
// target is named first, then one that could be locked, and otherwise the text says there is none.
void ButtonTooltip(uint32_t frame, uint32_t mode) {
    if (mode != MODE_AGGRESSIVE) {
        FrameSetTooltip(frame, 0, UiTipTextProc, TextEncode(TEXT_MODE[mode]), 0);
        return;
    }
    const uint32_t pet = Ask(frame, GM_PET_ASK_PET);
    if (!pet) {
        FrameClearTooltip(frame);
        return;
    }
    const std::u16string name = NameOf(pet);
    CharCliPet record = {};
    const uint32_t locked = CharCliPetGet(pet, &record) ? record.commandTarget : 0;
    std::u16string text;
    if (locked) {
        const std::u16string target = NameOf(locked);
        text = TextEncodeParams(TEXT_TARGET_LOCKED, TEXT_PARAM_CODED1, name.c_str(),
                                TEXT_PARAM_CODED1 + 1, target.c_str(), 0);
    } else if (GmAgentCommanderIsTargetable(AvGetTarget())) {
        const std::u16string target = NameOf(AvGetTarget());
        text = TextEncodeParams(TEXT_TARGET_OFFER, TEXT_PARAM_CODED1, name.c_str(),
                                TEXT_PARAM_CODED1 + 1, target.c_str(), 0);
    } else {
        text = TextEncodeParams(TEXT_TARGET_NONE, TEXT_PARAM_CODED1, name.c_str(), 0);
    }
    // The size is in bytes and includes the terminator: three characters give (3 + 1) * 2 = 8.
    FrameSetTooltip(frame, 0, UiTipTextProc, text.c_str(), uint32_t((text.size() + 1) * 2));
}

void Use(uint32_t frame, uint32_t mode) {
    const uint32_t pet = Ask(frame, GM_PET_ASK_PET);
    if (!pet)
        return;
    // Asked with 0 to get the stored mode and not the aggressive one shown during a lock. Other
    // buttons do not use this value.
    const uint32_t current = mode == MODE_AGGRESSIVE ? Ask(frame, GM_PET_ASK_MODE, 0) : 0;
    const GmPetCommand command =
        GmPetModeCommand(mode, AvGetTarget(), Ask(frame, GM_PET_ASK_TARGET), current);
    // Happens when releasing or clicking without a target before any valid mode was stored.
    // Nothing is sent and the lock stays as it was.
    if (command.mode >= CHAR_AI_MODES) {
        LogMsgA(2, "Pet commander: no mode of pet %u to return to", pet);
        return;
    }
    // The window learns the lock before the requests go out. A mode message that follows is then
    // judged against the new state: not stored under a new lock, stored after a release.
    FrameNotify(frame, GM_PET_TELL_TARGET, command.target, 0);
    CharCliHeroSetTarget(pet, command.target);
    CharCliHeroSetAiMode(pet, command.mode);
}

} // namespace

uint32_t GmPetCommanderProc(const FrameMsgHdr* hdr, const void* arg, void* out) {
    auto* commander = hdr->param ? reinterpret_cast<PetCommander*>(*hdr->param) : nullptr;
    const uint32_t frame = hdr->frameId;
    switch (hdr->msgId) {
    case FRAME_MSG_CLOSE_QUERY:
        if (commander)
            FrameBroadcastMsg(GM_PET_EVENT_CLOSED, Value(commander->pet), nullptr);
        break;
    case FRAME_MSG_CREATE:
        PetCommanderCreate(hdr, reinterpret_cast<const uint32_t*>(
                                    static_cast<const FrameCreateMsg*>(arg)->createParam));
        break;
    case FRAME_MSG_DESTROY:
        // Deleting null is harmless, so a frame whose creation did not get as far as the record
        // can still be destroyed.
        delete commander;
        if (hdr->param)
            *hdr->param = 0;
        break;
    case FRAME_MSG_CHILD_NOTIFY: {
        const auto* note = static_cast<const FrameNotifyMsg*>(arg);
        // Child codes below the mode count belong to the mode buttons. Notifications from the
        // doll, rows and health bar go on to the default handling.
        if (commander && note->childCode < CHAR_AI_MODES) {
            PetCommanderAnswer(commander, note);
            return 0;
        }
        break;
    }
    case FRAME_MSG_LAYOUT:
        PetCommanderLayout(frame, static_cast<const FrameLayoutMsg*>(arg));
        return 0;
    case GM_PET_MSG_GET_PET:
        if (out && commander)
            *static_cast<uint32_t*>(out) = commander->pet;
        return 0;
    case UI_MSG_CHAR_PET_REMOVE:
        // Destroying the frame deletes the commander, so nothing may touch it after this call.
        if (commander && uint32_t(reinterpret_cast<uintptr_t>(arg)) == commander->pet)
            FrameDestroy(frame);
        return 0;
    case UI_MSG_CHAR_PET_AI_MODE:
        if (const auto* w = static_cast<const uint32_t*>(arg);
            commander && w && w[0] == commander->pet) {
            // During a lock the reported mode is not stored. With mode 2 stored and a target
            // locked, a report of mode 0 leaves 2 in place, and that is what the release sends.
            if (!commander->locked)
                StoreMode(commander, w[1]);
            RepaintButtons(frame);
        }
        return 0;
    case UI_MSG_CHAR_PET_TARGET:
        if (const auto* w = static_cast<const uint32_t*>(arg);
            commander && w && w[0] == commander->pet) {
            commander->locked = w[1];
            RepaintButtons(frame);
        }
        return 0;
    case UI_MSG_CHAR_PET_RENAME:
        if (commander && uint32_t(reinterpret_cast<uintptr_t>(arg)) == commander->pet)
            PetCommanderSetTitle(frame, commander->pet);
        return 0;
    case GM_PET_EVENT_IS_OPEN: {
        const auto* w = static_cast<const uint32_t*>(arg);
        // Written only on a match, so several open windows can hear the same question without
        // erasing each other's answer. The asker has to start from 0.
        if (commander && w && out && w[0] == commander->pet)
            *static_cast<uint32_t*>(out) = 1;
        return 0;
    }
    default:
        break;
    }
    return FrameDefProc(hdr, arg, out);
}

uint32_t GmPetModeButtonProc(const FrameMsgHdr* hdr, const void* arg, void* out) {
    auto* button = hdr->param ? reinterpret_cast<PetCommanderModeButton*>(*hdr->param) : nullptr;
    const uint32_t frame = hdr->frameId;
    switch (hdr->msgId) {
    case FRAME_MSG_CLASS_START: {
        // The lists must not be loaded twice, since the old handles would be lost.
        ASSERTMSG(!s_buttons, "!sm_buttonImageList");
        s_buttons = UiCtlImageListLoad(2, 7, 18, {32, 32}, {128, 64}, PET_COMMANDER_ART_MODES, 6);
        s_highlight = UiCtlImageListLoad(21, 14, 0x100000, {32, 32}, {32, 32}, ART_HIGHLIGHT, 1);
        break;
    }
    case FRAME_MSG_CLASS_SHUTDOWN:
        ASSERTMSG(s_buttons, "sm_buttonImageList");
        HandleCloseIfOpen(s_buttons);
        HandleCloseIfOpen(s_highlight);
        s_buttons = s_highlight = nullptr;
        break;
    case FRAME_MSG_CREATE: {
        ASSERTMSG(hdr->param && !*hdr->param, "!*hdr.param");
        const uint32_t mode = uint32_t(static_cast<const FrameCreateMsg*>(arg)->createParam);
        // The mode later indexes the text and icon tables without another check, so it must be in
        // range here.
        ASSERTMSG(mode < CHAR_AI_MODES, "m_aiMode < CHAR_AI_MODES");
        button = new PetCommanderModeButton{mode};
        *hdr->param = reinterpret_cast<uintptr_t>(button);
        ButtonTooltip(frame, mode);
        // Only this button depends on the current target, and the handler for the message asserts
        // that no other button receives it.
        if (mode == MODE_AGGRESSIVE)
            FrameRegisterMsg(frame, AV_MSG_SELECTION_CHANGED);
        break;
    }
    case FRAME_MSG_DESTROY:
        delete button;
        if (hdr->param)
            *hdr->param = 0;
        break;
    case FRAME_MSG_PAINT:
        if (button) {
            const auto* paint = static_cast<const FramePaintMsg*>(arg);
            const uint32_t effective = Ask(frame, GM_PET_ASK_MODE, 1);
            // Two images per mode, the second for the active one: mode 1 uses 2 when idle and 3
            // when active.
            const uint32_t image =
                MODE_ICON[button->aiMode] * 2 + (effective == button->aiMode ? 1 : 0);
            const FrameRectF rect = paint->client;
            if ((paint->layers & 0x1) && s_buttons)
                FrameAddImage(frame, &rect, s_buttons, image, 0, nullptr);
            if ((paint->layers & 0x20) && s_highlight && FrameIsUnderMouse(frame))
                FrameAddImage(frame, &rect, s_highlight, 0, 5, nullptr);
            // Renewed here so that a repaint caused by a mode or target message also brings the
            // tooltip up to date.
            ButtonTooltip(frame, button->aiMode);
        }
        break;
    case FRAME_MSG_MOUSE_DOWN:
        if (button && static_cast<const FrameMouseMsg*>(arg)->button == 0)
            Use(frame, button->aiMode);
        break;
    // Does the same as a press of the mouse button, for callers that trigger the command by
    // message.
    case GM_PET_MSG_USE:
        if (button)
            Use(frame, button->aiMode);
        return 0;
    case FRAME_MSG_HOVER:
        // The highlight is decided while painting, so entering and leaving both need a repaint.
        FrameInvalidate(frame);
        break;
    case FRAME_MSG_MEASURE:
        *static_cast<const FrameMeasureMsg*>(arg)->desired = {PET_COMMANDER_BUTTON_SIZE,
                                                              PET_COMMANDER_BUTTON_SIZE};
        return 0;
    case AV_MSG_SELECTION_CHANGED:
        if (button) {
            ASSERTMSG(button->aiMode == MODE_AGGRESSIVE, "m_aiMode == CHAR_AI_MODE_AGGRESSIVE");
            const uint32_t pet = Ask(frame, GM_PET_ASK_PET);
            // A lock keeps the button enabled even when nothing can be targeted, because a click
            // is then the way to release it.
            FrameEnable(frame, pet && (Ask(frame, GM_PET_ASK_TARGET) ||
                                       GmAgentCommanderIsTargetable(AvGetTarget())));
            ButtonTooltip(frame, button->aiMode);
            FrameInvalidate(frame);
        }
        return 0;
    default:
        break;
    }
    return FrameDefProc(hdr, arg, out);
}

// Turns a click into the target and mode to send. With stored mode 2, an aggressive click on
// target 70 gives {70, 0}, and a second click with 70 locked gives {0, 2}, releasing it and
// restoring the mode. With 70 locked and 80 targeted, the lock moves to 80.
GmPetCommand GmPetModeCommand(uint32_t buttonMode, uint32_t target, uint32_t locked,
                              uint32_t petMode) {
    // Choosing another mode always gives up the lock, whatever the current target is.
    if (buttonMode != MODE_AGGRESSIVE)
        return {0, buttonMode};
    if (!target || target == locked)
        return {0, petMode};
    return {target, MODE_AGGRESSIVE};
}
