// The playing screen's HUD: the windows the view creates for a player or an observer, their
// visibility by show type and the placements the player customised. A child's byte of hidden
// bits holds one bit per show type; it shows only when no type hides it.
#include <iterator>

#include "base/os/win32/exe/errdump/errapi.h"
#include "engine/frame/frrelation.h"
#include "engine/text/textapi.h"
#include "hv/char/cli/charcliapi.h"
#include "hv/const/constmission.h"
#include "hv/item/cli/itemcliapi.h"
#include "hv/mission/cli/mscliapi.h"
#include "hv/net/cli/netcli.h"
#include "hv/param/param.h"
#include "hv/pref/prefapi.h"
#include "hv/ui/controls/uictlapi.h"
#include "hv/ui/controls/uigameservices.h"
#include "hv/ui/game/chat/gmchat.h"
#include "hv/ui/game/compass/compass.h"
#include "hv/ui/game/core/gmabsent.h"
#include "hv/ui/game/core/gmconst.h"
#include "hv/ui/game/hud/gmagentselection.h"
#include "hv/ui/game/hud/gmagentstatus.h"
#include "hv/ui/game/hud/gmbundle.h"
#include "hv/ui/game/hud/gmdmgmonitor.h"
#include "hv/ui/game/hud/gmeffect.h"
#include "hv/ui/game/hud/gmlevelprogress.h"
#include "hv/ui/game/hud/gmmissionprogress.h"
#include "hv/ui/game/hud/gmmissionstatus.h"
#include "hv/ui/game/hud/gmperf.h"
#include "hv/ui/game/hud/gmweaponbar.h"
#include "hv/ui/game/notice/gmblurb.h"
#include "hv/ui/game/observe/obapi.h"
#include "hv/ui/game/party/ptapi.h"
#include "hv/ui/game/skill/gmskbar.h"
#include "hv/ui/game/skill/gmskmonitor.h"
#include "hv/ui/game/skill/gmskwarmup.h"
#include "hv/ui/game/startmenu/gmstartmenu.h"
#include "hv/ui/game/view/gmdialogs.h"
#include "hv/ui/game/view/gmviewint.h"
#include "hv/ui/uiframequeue.h"

namespace {

// Marks a window that keeps the depth it was created with. Zero could not serve, as it is a depth
// in its own right; the rows below use depths from -3 to 9.
constexpr int32_t NO_DEPTH = INT32_MIN;
constexpr uint32_t DIALOG_INV_AUXILIARY = 20;
constexpr uint32_t BAG_SLOT_AUXILIARY = 6;
// Differs from the usual skill bar style by the single bit 0x2000.
constexpr uint32_t STYLE_SKILL_BAR_OUTPOST = 0xE000;
constexpr uint32_t VIEW_HUD_STYLE_SKILL_BAR = 0xC000;
constexpr uint32_t TEXT_TRADE_BUTTON = 1094;
constexpr uint32_t PLACEMENT_BITS = 0x3E; // window record bits 1-5

// Frame queues: NPC dialogue first, then hints, then blurbs and notices.
const UiFrameQueueParams QUEUE_NPC = {3};
const UiFrameQueueParams QUEUE_HINT = {2};
const UiFrameQueueParams QUEUE_PLAIN = {0};

// What the window is told once it exists.
enum class Then : uint32_t { Nothing, Agent, SkillBarAgent };

// One row per window: what FrameCreate needs, then what CreateChild does to the new frame.
struct HudChild {
    uint32_t code;
    const char16_t* name;
    FrameProc proc;
    uint32_t style;
    uint32_t title; // text id
    int32_t depth;
    // Creation parameter, read by the window's own procedure: the queues get the address of their
    // settings, the trade button its encoded text, the others 0.
    uintptr_t param;
    Then then;
};

// Passes the address and not a copy, so the settings must outlive the windows that receive them;
// the constants above last for the whole program.
uintptr_t Param(const UiFrameQueueParams& params) {
    return reinterpret_cast<uintptr_t>(&params);
}

// Creates the window, then gives it title, depth and agent in that order. Returns 0 when creation
// fails, and the new frame otherwise.
uint32_t CreateChild(uint32_t frame, const HudChild& c) {
    const uint32_t child = FrameCreate(frame, c.style, c.code, c.proc, c.param, c.name);
    if (!child)
        return 0;
    if (c.title != TEXT_STRING_NONE)
        FrameSetTitle(child, TextEncode(c.title));
    if (c.depth != NO_DEPTH)
        FrameSetDepth(child, c.depth);
    // The agent's id travels in the pointer argument as a plain number. The receiver must cast it
    // back and never read through it.
    const uintptr_t agent = CharCliAgentGetControlled();
    if (c.then == Then::Agent)
        FrameSendMsg(child, GM_CTL_MSG_AGENT, reinterpret_cast<const void*>(agent), nullptr);
    else if (c.then == Then::SkillBarAgent)
        FrameSendMsg(child, GM_CTL_MSG_SKILL_BAR_AGENT, reinterpret_cast<const void*>(agent),
                     nullptr);
    return child;
}

// Windows are created in the order of the rows. A row that fails is skipped and the rest still
// follow; a caller that needs a frame afterwards looks it up by its code.
void CreateChildren(uint32_t frame, const HudChild* first, const HudChild* last) {
    for (const HudChild* c = first; c != last; ++c)
        CreateChild(frame, *c);
}

// The chapter of the current mission (word 0 of its row); none before a load.
bool IsChapterFive() {
    // Before a load the id can lie outside the table, so it is checked before the row is read, and
    // the answer is then false.
    const uint32_t mission = MissionCliGetMissionId();
    const ConstMissionClientData* row =
        mission < MISSIONS ? ConstMissionGetClientData(mission) : nullptr;
    return row && row->words[0] == CHAPTER_FIVE;
}

// (child code, window preference, always shown) of the customisable windows.
struct Customizable {
    // The three arrays run in parallel: one index gives a window's code, its flags and its
    // preference. They are sized for the longer player list, so the observer's rows end in zeros
    // and loops must stop at count.
    uint32_t codes[GM_CUSTOMIZE_PLAYER_COUNT];
    uint32_t flags[GM_CUSTOMIZE_PLAYER_COUNT];
    unsigned prefs[GM_CUSTOMIZE_PLAYER_COUNT];
    uint32_t count;
};

constexpr uint32_t A = GM_WINDOW_UNLISTED;

// Flagged as unlisted are 11, 85 and 110, which stay visible whatever their preference says.
// Insert or remove an entry in all three arrays at the same position, or the later windows take
// over each other's preferences.
const Customizable PLAYER_WINDOWS = {
    {11, 12, 13, 14,  15,  76,  77,  75,  79,  84,  85,  92,  93,
     94, 95, 96, 101, 102, 103, 104, 110, 108, 109, 111, 112, 113},
    {A, 0, 0, 0, 0, 0, 0, 0, 0, 0, A, 0, 0, 0, 0, 0, 0, 0, 0, 0, A, 0, 0, 0, 0, 0},
    {3, 4,  7,  8,  6,  10, 11, 12, 29, 14, 15, 0,  1,
     2, 13, 17, 20, 21, 23, 24, 26, 28, 30, 31, 33, 34},
    GM_CUSTOMIZE_PLAYER_COUNT,
};

// Windows shared with the player have preferences of their own here, so each role keeps its own
// layout: chat, code 12, uses 5 here and 4 for a player.
const Customizable OBSERVER_WINDOWS = {
    {12, 14, 85, 86, 88, 102, 104, 110, 111},
    {0, 0, 0, 0, 0, 0, 0, A, 0},
    {5, 9, 16, 18, 19, 22, 25, 27, 32},
    GM_CUSTOMIZE_OBSERVER_COUNT,
};

// Asked at each call and not stored, so an index is only good for the role it was obtained in.
const Customizable& ViewHudWindows() {
    return GmViewIsObserving() ? OBSERVER_WINDOWS : PLAYER_WINDOWS;
}

// Spawned party windows follow the main party window's hidden bits. Several children can carry the
// same code, so the walk goes through all siblings and does not stop at the first match.
void ShowSpawnedParties(uint32_t frame) {
    const bool shown = GmViewGetState().hiddenBits[GM_CONTROL_PARTY_MAIN] == 0;
    for (uint32_t child = FrameGetRelation(frame, FRAME_REL_FIRST_CHILD, 0); child;
         child = FrameGetRelation(frame, FRAME_REL_NEXT, child)) {
        if (FrameGetChildCode(child) == GM_CONTROL_PARTY_SPAWNED)
            FrameShow(child, shown);
    }
}

} // namespace

bool GmViewIsObserving() {
    return MissionCliIsObserver();
}

void GmViewShowControl(uint32_t frame, uint32_t code, bool show, uint32_t showType) {
    // The code indexes the array of hidden bits directly, so a larger one would write past its
    // end.
    ASSERTMSG(code < GM_CONTROL_DIRECTLY_MAPPED_TERM, "controlCode < CONTROL_DIRECTLY_MAPPED_TERM");
    ASSERTMSG(showType < GM_SHOW_TYPES, "showType < SHOW_TYPES");
    uint8_t& bits = GmViewGetState().hiddenBits[code];
    const uint8_t bit = uint8_t(1u << showType);
    // Only the caller's own bit changes. A window hidden by types 0 and 2 holds 0x05; showing it
    // for type 0 leaves 0x04, and it stays hidden until type 2 shows it as well.
    bits = show ? uint8_t(bits & ~bit) : uint8_t(bits | bit);
    // The bits are kept even when the window does not exist. Creating a window does not read them,
    // so one made later needs another call to take them on.
    if (const uint32_t child = FrameGetChild(frame, code))
        FrameShow(child, bits == 0);
}

void GmViewShowAll(uint32_t frame, uint32_t showType, bool show) {
    // Both ends are included. The world map's range is narrower and leaves codes 10, 132 and 133
    // alone.
    uint32_t first = 0, last = 0;
    switch (showType) {
    case GM_SHOW_INTERFACE:
        first = 10, last = 133;
        break;
    case GM_SHOW_WORLD_MAP:
        first = 11, last = 131;
        break;
    // The other show types are set for one window at a time and have no range.
    default:
        ASSERTMSG(false, "No valid case for switch variable '\"\"'");
        return;
    }
    for (uint32_t code = first; code <= last; ++code)
        GmViewShowControl(frame, code, show, showType);
    // Runs after the loop because it reads the main party window's bits, which the loop may just
    // have changed.
    if (GmViewIsObserving())
        ShowSpawnedParties(frame);
}

// Moves a small code into the block of 0x01000000 codes that starts at base: base 0x02000000 and
// code 5 give 0x02000005. The first half of the assert catches a sum that wrapped, the second a
// code too large for the block.
uint32_t GmViewRangeCode(uint32_t base, uint32_t code) {
    const uint32_t result = base + code;
    ASSERTMSG(result >= base && result < base + 0x01000000,
              "code >= rangeBegin && code < rangeBegin + 0x01000000");
    return result;
}

void GmViewGetSize(float* width, float* height) {
    *width = GmViewGetState().layoutSize[0];
    *height = GmViewGetState().layoutSize[1];
}

// Expects the mission to be loaded, since the map type picks the skill bar's style and decides
// about the weapon bar.
void GmViewCreatePlayerHud(uint32_t frame) {
    const uint32_t map = MissionCliGetMap();
    const uint32_t skillBarStyle =
        map == MISSION_MAP_OUTPOST ? STYLE_SKILL_BAR_OUTPOST : VIEW_HUD_STYLE_SKILL_BAR;
    // This text is the button's creation parameter; the title in its row, 39368, is a separate
    // text.
    const uintptr_t tradeText = reinterpret_cast<uintptr_t>(TextEncode(TEXT_TRADE_BUTTON));
    const HudChild children[] = {
        {92, u"NpcDialogue1", UiFrameQueueProc, 0, 731, NO_DEPTH, Param(QUEUE_NPC), Then::Nothing},
        {93, u"NpcDialogue2", UiFrameQueueProc, 0, 732, NO_DEPTH, Param(QUEUE_NPC), Then::Nothing},
        {11, u"Bundle", GmBundleProc, 0, 734, 2, 0, Then::Nothing},
        {13, u"Compass", GmCompassProc, 0, 735, -1, 0, Then::Nothing},
        {75, u"Effects", GmEffectProc, 0x1000, 737, -2, 0, Then::Agent},
        {95, u"Hint", UiFrameQueueProc, 0, 741, NO_DEPTH, Param(QUEUE_HINT), Then::Nothing},
        {79, u"LevelProgress", GmLevelProgressProc, 0, 739, NO_DEPTH, 0, Then::Nothing},
        {84, u"MissionProgress", GmMissionProgressProc, 0, 742, NO_DEPTH, 0, Then::Nothing},
        {101, u"SkillBar", GmSkillBarProc, skillBarStyle, 745, NO_DEPTH, 0, Then::SkillBarAgent},
        {104, u"SkillWarmup", GmSkillWarmupProc, 0, 747, 1, 0, Then::Nothing},
        {103, u"SkillUpkeep", GmEffectProc, 0x3000, 748, NO_DEPTH, 0, Then::Agent},
        {108, u"StatEnergy", GmAgentStatusProc, 0x92000, 738, 1, 0, Then::Agent},
        {109, u"StatHealth", GmAgentStatusProc, 0xA2000, 740, 1, 0, Then::Agent},
        {112, u"BtnTrade", UiCtlBtnProc, 0x20000, 39368, NO_DEPTH, tradeText, Then::Nothing},
    };
    // The windows must exist before the trade button is hidden below, because hiding acts on the
    // frame found at that moment.
    CreateChildren(frame, std::begin(children), std::end(children));
    // The trade button waits for a player target.
    GmViewShowControl(frame, GM_CONTROL_TRADE_BUTTON, false, GM_SHOW_STATE);
    // Only game maps of that chapter go without the weapon bar; its outposts still get one.
    if (map == MISSION_MAP_GAME && IsChapterFive())
        return;
    CreateChild(frame, {113, u"WeaponBar", GmWeaponBarProc, 0, 752, NO_DEPTH, 0, Then::Nothing});
}

void GmViewCreateStartMenuWindows(uint32_t frame) {
    // Counts down without letting the unsigned index pass zero: the test sees the old value and
    // the body the lowered one, so 3 items give 2, 1, 0.
    for (uint32_t item = START_MENU_ITEMS; item-- > 0;) {
        const uint32_t code = GM_CONTROL_START_MENU_WINDOW_FIRST + item;
        // An icon that already exists is left alone, so this can be called again when more items
        // become available without making duplicates. It never removes an icon.
        if (GmStartMenuIsItemAvailable(item) && GmStartMenuHasIcon(item) &&
            !FrameGetChild(frame, code))
            GmStartMenuCreateIcon(item, frame, code);
    }
}

void GmViewCreateHud(uint32_t frame) {
    // The role is settled here: an observer gets the two observing windows in place of the whole
    // player set, and what follows is built for both.
    if (GmViewIsObserving()) {
        const HudChild observer[] = {
            {86, u"ObserveAuto", ObserveAutoProc, 0, 743, NO_DEPTH, 0, Then::Nothing},
            {88, u"ObservedPartiesHud", PtObservedPartiesHudProc, 0, 744, -3, 0, Then::Nothing},
        };
        CreateChildren(frame, std::begin(observer), std::end(observer));
    } else {
        GmViewCreatePlayerHud(frame);
    }
    const uint32_t blurb = CreateChild(frame, {94, u"Blurb", UiFrameQueueProc, 0, 733, NO_DEPTH,
                                               Param(QUEUE_PLAIN), Then::Nothing});
    // The queue starts out empty, so its first entry, the blurb window, is added by message once
    // the frame exists.
    if (blurb) {
        const UiPlacementItem item = {0, 0, GmBlurbProc, 0};
        uint32_t added = 0;
        FrameSendMsg(blurb, UI_FRAME_QUEUE_MSG_ADD, &item, &added);
    }
    const HudChild chat[] = {
        {12, u"Chat", GmChatProc, 0, 845, NO_DEPTH, 0, Then::Nothing},
        {14, u"DamageMonitor", GmDamageMonitorProc, 0, 51742, 1, 0, Then::Nothing},
    };
    CreateChildren(frame, std::begin(chat), std::end(chat));
    const bool outpost = MissionCliGetMap() == MISSION_MAP_OUTPOST;
    const uint32_t district = MissionCliGetDistrictNumber();
    // The selector needs a numbered district; 0 and UI_DISTRICT_NO_NUMBER both stand for none.
    // Game maps never get one.
    if (outpost && district != 0 && district != UI_DISTRICT_NO_NUMBER) {
        const uint32_t selector = CreateChild(
            frame, {76, u"District", UiCtlDistrictProc, 0x2000, 736, NO_DEPTH, 0, Then::Nothing});
        const UiDistrict where = {MissionCliGetMissionId(), NetCliGetTerritory(),
                                  MissionCliGetDistrictLanguage(), district};
        if (selector)
            FrameSendMsg(selector, UI_DISTRICT_MSG_SET, &where, nullptr);
    }
    const HudChild status[] = {
        {77, u"DnStat", UiDnStatEntry, 0, 57883, NO_DEPTH, 0, Then::Nothing},
        {15, u"StClock", UiStClockEntry, 0x800, 78872, 9, 0, Then::Nothing},
    };
    CreateChildren(frame, std::begin(status), std::end(status));
    // The auxiliary inventory opens only in an outpost, and only when that bag slot holds a bag.
    if (outpost && ItemCliGetBagId(BAG_SLOT_AUXILIARY))
        GmViewOpenDialog(frame, DIALOG_INV_AUXILIARY, true, 0);
    const HudChild notices[] = {
        {85, u"MissionStatus", UiPlacementContainerProc, 0, 59866, 4, 0, Then::Nothing},
        {96, u"NotifyText", UiFrameQueueProc, 0, 51771, NO_DEPTH, Param(QUEUE_PLAIN),
         Then::Nothing},
    };
    CreateChildren(frame, std::begin(notices), std::end(notices));
    // The container is created without content and found again by its code, since CreateChildren
    // returns no frames. The name hides the array above inside this statement only.
    if (const uint32_t status = FrameGetChild(frame, GM_CONTROL_MISSION_STATUS))
        UiPlacementContainerAdd(status, 0, 0, GmMissionStatusProc, 0);
    // The performance window exists only when the program was started with its flag. It is also
    // the one row without a title.
    if (ParamGetFlag(PARAM_FLAG_PERF))
        CreateChild(frame, {7, u"Perf", GmPerfProc, 0, TEXT_STRING_NONE, 8, 0, Then::Nothing});
    const HudChild bars[] = {
        {102, u"SkillMonitor", GmSkillMonitorProc, 0, 746, 1, 0, Then::Nothing},
        {110, u"StartMenuBar", GmStartMenuBarProc, 0x20, 749, 7, 0, Then::Nothing},
        {111, u"Target", GmAgentSelectionProc, 0, 750, NO_DEPTH, 0, Then::Nothing},
    };
    CreateChildren(frame, std::begin(bars), std::end(bars));
    GmViewCreateStartMenuWindows(frame);
}

// Hands out pointers into the constant tables and not copies, so the record stays readable but
// describes the role at the time of the call.
void GmViewGetCustomization(uint32_t frame, GmWindowsRecord* record) {
    const Customizable& windows = ViewHudWindows();
    *record = {frame,         windows.count, windows.codes,
               windows.flags, windows.prefs, GM_CUSTOMIZE_FIRST_PLACE_CODE};
}

void GmViewApplyCustomization(uint32_t frame, uint32_t index) {
    // The index is a position in the current role's table, not a child code.
    const Customizable& windows = ViewHudWindows();
    ASSERTMSG(index < windows.count, "customizeIndex < create.codeCount");
    const uint32_t child = FrameGetChild(frame, windows.codes[index]);
    // A window that was not created, such as the district selector on a game map, is skipped
    // entirely. Call this again once it exists, or its placement and visibility are not applied.
    if (!child)
        return;
    PrefWindow record = {};
    PrefGetWindow(windows.prefs[index], &record);
    // A window the player never placed keeps the form's place: an empty placement would pile
    // every window up in the middle of the screen.
    if (record.flags & PLACEMENT_BITS) {
        FramePlacement placement = {};
        PrefWindowToPlacement(record, &placement);
        FrameSetPlacement(child, &placement);
    }
    // An unlisted window is shown without regard to its preference; the others need the visible
    // bit in the saved record.
    const bool shown =
        (windows.flags[index] & GM_WINDOW_UNLISTED) || (record.flags & PREF_WINDOW_VISIBLE);
    // Sets only the customising bit, so a window the player switches on stays hidden while the
    // world map or another type still hides it.
    GmViewShowControl(frame, windows.codes[index], shown, GM_SHOW_CUSTOMIZE);
}

// Finds the window from its preference. One that belongs to the other role matches nothing: 16 is
// the observer's mission status, so a player's windows are left as they are.
void GmViewOnWindowPrefChanged(uint32_t frame, uint32_t windowPref) {
    const Customizable& windows = ViewHudWindows();
    for (uint32_t index = 0; index < windows.count; ++index) {
        if (windows.prefs[index] == windowPref)
            GmViewApplyCustomization(frame, index);
    }
}
