// The game masters' keys: physical keys with ctrl and shift (modifier value 6), registered
// only for game masters, for the developers' dialogs, chat commands and debug steps.
#include "base/os/win32/exe/errdump/errapi.h"
#include "base/rtl/log.h"
#include "hv/ui/controls/uictlapi.h"
#include "hv/ui/dialog/dlgdev.h"
#include "hv/ui/game/camera/gmcam.h"
#include "hv/ui/game/view/gmviewinput.h"
#include "hv/ui/game/view/gmviewinputint.h"
#include "hv/ui/game/view/gmviewint.h"

namespace {

// The table is fetched anew at each use, so nothing in this file keeps a reference to it between
// key presses.
const GmInputWorld& VIEW_GM_KEYS_W() {
    return GmViewInputWorld();
}

// Physical keys of the game masters' debug commands.
enum GmDebugKey : uint32_t {
    // These numbers are key codes and must stay apart from those in GM_DEBUG_STEP_KEYS: a key in
    // both lists would go to the debug step and never reach its case in GmViewGmKey.
    GM_KEY_LOCATION_PREV = 26,
    GM_KEY_LOCATION_NEXT = 27,
    GM_KEY_DEV_SOUND = 36,
    GM_KEY_DEV_TEXT = 37,
    GM_KEY_POST_PRESET = 38,
    GM_KEY_WRITE = 41,
    GM_KEY_ERROR_LOG = 65,
    GM_KEY_CONCISE = 68,
    GM_KEY_NOTHING = 69,
    GM_KEY_FREE_CAMERA = 70,
    GM_KEY_SKILL_ECHO = 76,
    GM_KEY_TELEPORT = 84,
    GM_KEY_HOTKEY = 90,
};
// Physical keys of the game masters, registered with ctrl and shift.
constexpr uint32_t GM_KEYS[] = {65, 68, 69, 70, 75, 76, 79, 80, 82, 83, 84, 86, 90,
                                33, 34, 35, 36, 37, 38, 39, 40, 41, 42, 26, 27};
// Keys whose step belongs to the map, model, graphics or agent modules.
constexpr uint32_t GM_DEBUG_STEP_KEYS[] = {33, 34, 35, 39, 40, 42, 75, 79, 80, 83, 86};

constexpr uint32_t PREF_CONCISE = 50;
constexpr uint32_t DEV_SOUND_DIALOG_FLAGS = 65;
constexpr uint32_t VIEW_GM_KEYS_POST_PRESETS = 9;
// First and last message of the range, both included, so the skill echo covers five messages.
constexpr uint32_t SKILL_ECHO_FIRST = 0x10000023;
constexpr uint32_t SKILL_ECHO_LAST = 0x10000027;

// Preset of the latest press. It is raised before use, so -1 makes the first press apply preset 0.
int32_t s_postPress = -1;
// Index of the last location visited, kept across maps, so it can lie past the end of a shorter
// list; StepLocation handles that.
uint32_t s_location = 0;

bool IsDebugStepKey(uint32_t key) {
    for (uint32_t step : GM_DEBUG_STEP_KEYS) {
        if (step == key)
            return true;
    }
    return false;
}

void ToggleDevSound(uint32_t frame) {
    // The frame itself tells whether the dialog is open, so closing it by other means leaves no
    // stale flag here.
    if (const uint32_t open = FrameGetChild(frame, GM_CONTROL_DEV_SOUND)) {
        FrameDestroy(open);
        return;
    }
    const uint32_t dialog =
        FrameCreate(frame, 0, GM_CONTROL_DEV_SOUND, DlgDevSoundProc, 0, nullptr);
    if (dialog && FrameIsValid(dialog))
        FrameAddClass(dialog, UiCtlDlgProc, DEV_SOUND_DIALOG_FLAGS);
}

void OpenDevText(uint32_t frame) {
    // Unlike the sound dialog, a second press leaves the open text dialog as it is.
    if (FrameGetChild(frame, GM_CONTROL_DEV_TEXT))
        return;
    const uint32_t dialog =
        FrameCreate(frame, 0, GM_CONTROL_DEV_TEXT, DlgDevTextProc, 0, u"DevText");
    if (!dialog || !FrameIsValid(dialog))
        return;
    FrameAddClass(dialog, UiCtlDlgProc, 0);
    // Checked again because adding the class runs dialog code, after which the form may only be
    // applied to a frame that still exists.
    if (FrameIsValid(dialog))
        FrameApplyForm(dialog, u"GmView-Dialog");
}

// Presses 1-9 apply presets 0-8, the tenth fades the effect out.
void StepPostPreset() {
    ++s_postPress;
    // After preset 8 the counter reaches 9: the effect is faded with -1 and the counter goes back
    // to -1, so the eleventh press applies preset 0 again.
    if (s_postPress >= int32_t(VIEW_GM_KEYS_POST_PRESETS)) {
        VIEW_GM_KEYS_W().postPreset(-1);
        s_postPress = -1;
        return;
    }
    VIEW_GM_KEYS_W().postPreset(s_postPress);
}

void StepLocation(bool next) {
    // The count is asked at each press because it depends on the map. With none, the step back
    // would compute 0 - 1 and wrap to a huge index.
    const uint32_t count = VIEW_GM_KEYS_W().mapLocationCount();
    if (!count)
        return;
    // Both directions wrap. With 3 locations, next goes 0, 1, 2, 0 and previous goes 0, 2, 1, 0. A
    // stale index of 7 becomes 0 or 2.
    if (next)
        s_location = s_location + 1 >= count ? 0 : s_location + 1;
    else
        s_location = s_location == 0 || s_location >= count ? count - 1 : s_location - 1;
    VIEW_GM_KEYS_W().walkTeleportToMapPoint(s_location);
}

void EngageConcise(uint32_t frame) {
    GmViewState& view = GmViewGetState();
    // A repeated press while engaged must not flip the preference back; only the release does
    // that.
    if (view.flags & GM_VIEW_CONCISE_TOGGLE)
        return;
    LogMsgA(2, "Engaging quick-toggle of concise skill descriptions.");
    // The preference is inverted, not set, so a player who already has concise texts sees the full
    // ones while the key is held.
    VIEW_GM_KEYS_W().setPrefFlag(PREF_CONCISE, !VIEW_GM_KEYS_W().prefFlag(PREF_CONCISE));
    view.flags |= GM_VIEW_CONCISE_TOGGLE;
    // The key changes to its engaged registration, which holds under any modifiers, so the release
    // still arrives when ctrl or shift is let go first.
    FrameUnregisterKey(frame, GM_KEY_CONCISE, GM_KEY_FLAGS_GM);
    FrameRegisterKey(frame, GM_KEY_CONCISE, GM_KEY_FLAGS_GM_ENGAGED);
}

void ToggleSkillEcho(uint32_t frame) {
    GmViewState& view = GmViewGetState();
    // Taken before the flag flips below, so it names the state being entered and each message is
    // registered or unregistered in step with it.
    const bool on = !(view.flags & GM_VIEW_SKILL_ECHO);
    for (uint32_t msg = SKILL_ECHO_FIRST; msg <= SKILL_ECHO_LAST; ++msg) {
        if (on)
            FrameRegisterMsg(frame, msg);
        else
            FrameUnregisterMsg(frame, msg);
    }
    view.flags ^= GM_VIEW_SKILL_ECHO;
}

void ToggleFreeCamera(uint32_t frame) {
    VIEW_GM_KEYS_W().camSetMode(GM_CAM_REQUEST_FREE,
                                VIEW_GM_KEYS_W().camGetMode(GM_CAM_REQUEST_FREE) ? 0 : 1);
    // The set of keys depends on the camera mode, so it is rebuilt from nothing, and only after
    // the mode has changed.
    FrameUnregisterKeys(frame);
    GmViewRegisterKeys(frame);
}

} // namespace

void GmViewRegisterGmKeys(uint32_t frame) {
    for (uint32_t key : GM_KEYS)
        FrameRegisterKey(frame, key, GM_KEY_FLAGS_GM);
}

uint32_t GmViewGmKey(uint32_t frame, uint32_t key, uint32_t mods) {
    // Checked before the modifiers, so a caller must rule out other players first, even for
    // combinations this function would refuse.
    ASSERTMSG(VIEW_GM_KEYS_W().isGameMaster(), "MissionCliIsGameMaster()");
    if (mods != GM_MOD_GAME_MASTER)
        return 0;
    if (IsDebugStepKey(key)) {
        VIEW_GM_KEYS_W().debugStep(key);
        return 1;
    }
    GmViewState& view = GmViewGetState();
    switch (key) {
    case GM_KEY_LOCATION_PREV:
    case GM_KEY_LOCATION_NEXT:
        StepLocation(key == GM_KEY_LOCATION_NEXT);
        return 1;
    case GM_KEY_DEV_SOUND:
        ToggleDevSound(frame);
        return 1;
    case GM_KEY_DEV_TEXT:
        OpenDevText(frame);
        return 1;
    case GM_KEY_POST_PRESET:
        StepPostPreset();
        return 1;
    case GM_KEY_WRITE:
        VIEW_GM_KEYS_W().sendChatLine(u"/.write");
        return 1;
    case GM_KEY_ERROR_LOG:
        VIEW_GM_KEYS_W().avWriteErrorLog(u"AvError.log");
        return 1;
    case GM_KEY_CONCISE:
        EngageConcise(frame);
        return 1;
    // Reported as handled although nothing happens, so the press is used up here.
    case GM_KEY_NOTHING:
        return 1;
    case GM_KEY_FREE_CAMERA:
        ToggleFreeCamera(frame);
        return 1;
    case GM_KEY_SKILL_ECHO:
        ToggleSkillEcho(frame);
        return 1;
    case GM_KEY_TELEPORT:
        VIEW_GM_KEYS_W().walkTeleportToScreenPoint(view.mousePos);
        return 1;
    case GM_KEY_HOTKEY:
        VIEW_GM_KEYS_W().sendChatLine(u"/.hotkey 1 4");
        return 1;
    default:
        return 0;
    }
}

bool GmViewDisengageConcise(uint32_t frame, uint32_t key) {
    GmViewState& view = GmViewGetState();
    // Modifiers play no part. False tells the caller that this release did not end an engaged
    // toggle.
    if (key != GM_KEY_CONCISE || !(view.flags & GM_VIEW_CONCISE_TOGGLE))
        return false;
    LogMsgA(2, "Disengaging quick-toggle of concise skill descriptions.");
    // The second inversion restores what the player had, provided nothing else changed the
    // preference in between.
    VIEW_GM_KEYS_W().setPrefFlag(PREF_CONCISE, !VIEW_GM_KEYS_W().prefFlag(PREF_CONCISE));
    view.flags &= ~GM_VIEW_CONCISE_TOGGLE;
    FrameUnregisterKey(frame, GM_KEY_CONCISE, GM_KEY_FLAGS_GM_ENGAGED);
    FrameRegisterKey(frame, GM_KEY_CONCISE, GM_KEY_FLAGS_GM);
    return true;
}

// Both counters outlive a view, so tests that expect the first preset or location must start from
// here.
void GmViewInputResetForTest() {
    s_postPress = -1;
    s_location = 0;
}
