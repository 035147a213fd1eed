// The world map's mission icons and travel: which missions of the world show a location label,
// where the labels and the information panel sit, the world map's quest marker and the travel
// events a click, a double click or the panel's button broadcasts.
#include "hv/ui/game/map/gmmapworld.h"
#include "hv/ui/game/map/gmmapworldint.h"

#include <cmath>
#include <cstring>
#include <vector>

#include "base/os/win32/exe/errdump/errapi.h"
#include "engine/frame/frrelation.h"
#include "hv/const/constmission.h"
#include "hv/guild/cli/gucliapi.h"
#include "hv/ui/game/map/gmmapctllocationtag.h"
#include "hv/ui/game/map/gmmaphelpersint.h"
#include "hv/ui/game/map/gmmapinfo.h"
#include "hv/ui/uiapi.h"

namespace {

// Keeps one label frame per visible mission of the world and turns what the player does with those
// labels, the panel, the dialog and two buttons into broadcast events. No list of icons is stored:
// an icon's child code is WORLD_MAP_CHILD_ICON_FIRST plus its mission, and each pass over the
// icons walks the screen's children again. WorldMapRefreshIcons makes the set of icons match the
// rules, while WorldMapPlaceIcons moves those that already exist. Input enters at
// WorldMapIconsNotify, and travel ends in WorldMapRequestTravel, which broadcasts it and starts
// the timer that closes the map.
constexpr uint32_t WORLD_HALLS_ONLY = 3; // a world of guild halls alone without ports
constexpr uint32_t ICON_STYLE = FRAME_STYLE_PARENT_LAYOUT;
constexpr int32_t PANEL_DEPTH = 3;

// The mission is not range-checked here; the callers compare it with MISSIONS first. The row is
// read as words through the CONST_MISSION_WORD_ indices.
const uint32_t* WorldIconsRow(uint32_t mission) {
    return GmMapGetEnv().missionRow(mission);
}

bool AnyWord(const uint32_t* words, unsigned count) {
    for (unsigned i = 0; i < count; ++i)
        if (words[i])
            return true;
    return false;
}

// The icons in child order: every child whose code names a mission.
std::vector<uint32_t> Icons(const WorldMapScreen& screen) {
    // The ids are gathered before anyone acts on them, so a caller may destroy icons in its loop
    // without cutting the sibling chain this walk follows.
    std::vector<uint32_t> icons;
    for (uint32_t child = FrameGetRelation(screen.frameId, FRAME_REL_FIRST_CHILD, 0); child;
         child = FrameGetRelation(screen.frameId, FRAME_REL_NEXT, child)) {
        const uint32_t code = FrameGetChildCode(child);
        if (code >= WORLD_MAP_CHILD_ICON_FIRST && code < WORLD_MAP_CHILD_ICON_FIRST + MISSIONS)
            icons.push_back(child);
    }
    return icons;
}

uint32_t IconMission(uint32_t icon) {
    // Preset so that a label that does not answer the message yields GM_MAP_NO_MISSION instead of
    // an uninitialised value.
    uint32_t mission = GM_MAP_NO_MISSION;
    FrameSendMsg(icon, GM_MAP_LOCATION_MSG_MISSION, nullptr, &mission);
    return mission;
}

// A mission that stands for another travels to its successor.
uint32_t Successor(uint32_t mission) {
    const uint32_t* row = WorldIconsRow(mission);
    // One step only: the successor's own flag is not looked at, so a chain of successors is not
    // followed.
    if (!(row[CONST_MISSION_WORD_FLAGS] & CONST_MISSION_FLAG_TO_SUCCESSOR))
        return mission;
    ASSERTMSG(row[CONST_MISSION_WORD_SUCCESSOR] < MISSIONS,
              "MISSIONS != testMissionData.successor");
    return row[CONST_MISSION_WORD_SUCCESSOR];
}

// What stays the same for all missions during one refresh, worked out once and then applied to
// each mission by WorldIconsShown.
struct IconRules {
    // The one guild hall mission that may be labelled; other halls are rejected.
    uint32_t hall;
    bool hasPorts;
    bool hallsOnly;
    // In map pixels: the visible rectangle grown by the margins. Ignored unless nearOnly is set.
    GmMapRectF near;
    bool nearOnly;
};

bool WorldIconsShown(const IconRules& rules, uint32_t mission) {
    const uint32_t* row = WorldIconsRow(mission);
    // A mission without any map position and without any outpost rectangle has nowhere to be
    // drawn. A single nonzero word is enough, so a position of (0, 500) still counts.
    if (!AnyWord(row + CONST_MISSION_WORD_MAP_X, 2) &&
        !AnyWord(row + CONST_MISSION_WORD_OUTPOST_RECT, 8))
        return false;
    // Missions that are always open get a label only in a world that has ports.
    if ((row[CONST_MISSION_WORD_FLAGS] & CONST_MISSION_FLAG_ALWAYS_OPEN) && !rules.hasPorts)
        return false;
    const bool hall = row[CONST_MISSION_WORD_TYPE] == GM_MAP_TYPE_GUILD_HALL;
    if (rules.hallsOnly && !hall)
        return false;
    if (hall && mission != rules.hall)
        return false;
    // Either flag is enough for a label. Travelling needs GM_MAP_TRAVEL as well, which the click
    // handlers test, so a label can be visible and yet do nothing.
    if (!(GmMapGetMissionTravelFlags(mission) & (GM_MAP_LOCATION | GM_MAP_POINT)))
        return false;
    if (!rules.nearOnly)
        return true;
    const GmMapPoint p = WorldMapGetMissionIconPos(mission);
    // Half open: a point on x0 or y0 is inside, a point on x1 or y1 is outside.
    return p.x >= rules.near.x0 && p.x < rules.near.x1 && p.y >= rules.near.y0 &&
           p.y < rules.near.y1;
}

// The panel has a single child code, so an open one is destroyed before the next is created.
void OpenPanel(WorldMapScreen* screen, uint32_t mission) {
    if (const uint32_t old = FrameGetChild(screen->frameId, WORLD_MAP_CHILD_PANEL))
        FrameDestroy(old);
    const uint32_t* row = WorldIconsRow(mission);
    const FramePoint anchor =
        WorldMapMapToFrame(&screen->camera, {float(row[CONST_MISSION_WORD_MAP_X]),
                                             float(row[CONST_MISSION_WORD_MAP_Y])});
    // A local handed over by address: it is gone once this method returns, so the panel can read
    // it only until then.
    const GmMapInfoCreate create = {mission, {anchor.x, anchor.y}};
    const uint32_t panel = FrameCreate(screen->frameId, 0, WORLD_MAP_CHILD_PANEL, GmMapInfoProc,
                                       reinterpret_cast<uintptr_t>(&create), nullptr);
    if (!panel)
        return;
    FrameSetDepth(panel, PANEL_DEPTH);
    // Measured before it is placed, because WorldMapPanelPos subtracts the size when the panel
    // goes to the left of the anchor or below it.
    const FramePoint size = FrameMeasure(panel, {0, 0});
    FrameSetRect(
        panel, WorldMapPanelPos(anchor, size, {screen->camera.width, screen->camera.height}), size);
}

void OnIconClick(WorldMapScreen* screen, uint32_t icon) {
    const uint32_t mission = IconMission(icon);
    if (mission >= MISSIONS || !(GmMapGetMissionTravelFlags(mission) & GM_MAP_TRAVEL))
        return;
    OpenPanel(screen, mission);
}

void OnIconDoubleClick(WorldMapScreen* screen, uint32_t icon) {
    uint32_t mission = IconMission(icon);
    if (mission >= MISSIONS || !(GmMapGetMissionTravelFlags(mission) & GM_MAP_TRAVEL))
        return;
    int32_t territory = 0;
    uint32_t language = 0;
    // Asked for the mission on the label, before Successor may replace it: the preference belongs
    // to the mission the player clicked.
    UiGetPreferredDistrict(mission, &territory, &language);
    mission = Successor(mission);
    WorldMapRequestTravel(screen, mission, territory, language, 0);
}

void OnPanelTravel(WorldMapScreen* screen, uint32_t panel) {
    GmMapTravelDestination destination = {};
    FrameSendMsg(panel, GM_MAP_INFO_MSG_DESTINATION, nullptr, &destination);
    // Copied before the request, so that the check after it need not read the screen once the
    // broadcast's handlers have run.
    const uint32_t frameId = screen->frameId;
    if (destination.mission < MISSIONS)
        WorldMapRequestTravel(screen, Successor(destination.mission), destination.territory,
                              destination.language, destination.district);
    // The panel goes away even if its mission was out of range and nothing was sent. A handler may
    // have destroyed either frame already, hence both checks.
    if (FrameIsValid(frameId) && FrameIsValid(panel))
        FrameDestroy(panel);
}

void OnDialogTravel(WorldMapScreen* screen, uint32_t dialog) {
    uint32_t words[4] = {GM_MAP_NO_MISSION, 0, 0, 0};
    FrameSendMsg(dialog, WORLD_MAP_DIALOG_MSG_DEST, nullptr, words);
    ASSERTMSG(words[0] < MISSIONS, "MISSIONS != dialogMission.mission");
    // The dialog's mission is used as it comes, without Successor, unlike the double click and the
    // panel.
    WorldMapRequestTravel(screen, words[0], int32_t(words[1]), words[2], words[3]);
}

} // namespace

FramePoint WorldMapPanelPos(const FramePoint& anchor, const FramePoint& size,
                            const FramePoint& frame) {
    // With a frame of 1000 x 700, an anchor at (300, 500) and a panel of 200 x 150, x is 300 + 28
    // = 328 because 300 is below 500, and y is 500 - 150 - 28 = 322 because 500 is not below 350.
    // An anchor exactly in the middle takes the subtracting branch.
    return {anchor.x < frame.x / 2 ? anchor.x + WORLD_MAP_PANEL_GAP
                                   : anchor.x - size.x - WORLD_MAP_PANEL_GAP,
            anchor.y < frame.y / 2 ? anchor.y + WORLD_MAP_PANEL_GAP
                                   : anchor.y - size.y - WORLD_MAP_PANEL_GAP};
}

// Creates the missing icons, then destroys those no longer wanted. Icons that stay are neither
// moved nor given a new look here; WorldMapPlaceIcons and WorldMapIconFlags do that. With
// nearOnly, icons beyond the margin around the view are destroyed too.
void WorldMapRefreshIcons(WorldMapScreen* screen, bool nearOnly) {
    // The frame's size is the camera's since the last layout; none came yet at (1, 1).
    const float w = screen->camera.width, h = screen->camera.height;
    if (w <= 1 || h <= 1)
        return;
    const GmMapRectF v = WorldMapGetVisibleRect(&screen->camera);
    // Turns the margins from frame pixels into map pixels at the current zoom. In a frame 1000
    // wide that shows 2000 map pixels, 200 becomes 200 / 1000 * 2000 = 400 on each side.
    const float dx = WORLD_MAP_NEAR_X / w * (v.x1 - v.x0),
                dy = WORLD_MAP_NEAR_Y / h * (v.y1 - v.y0);
    const GmMapEnv& env = GmMapGetEnv();
    std::vector<uint32_t> ports;
    GmMapGetPortList(screen->world, &ports);
    IconRules rules = {env.hallMission(),
                       !ports.empty(),
                       false,
                       {v.x0 - dx, v.y0 - dy, v.x1 + dx, v.y1 + dy},
                       nearOnly};
    // Set after the initialiser because it depends on hasPorts.
    rules.hallsOnly = screen->world == WORLD_HALLS_ONLY && !env.altAccess() && !rules.hasPorts;
    unsigned count = 0;
    const uint32_t* missions = env.worldMissions(screen->world, &count);
    std::vector<bool> shown(MISSIONS, false);
    const uint32_t look = WorldMapIconLook(screen->state, screen->animStep);
    const uint32_t enabled = WorldMapIconsEnabled(screen->state) ? 1 : 0;
    for (unsigned i = 0; i < count; ++i) {
        const uint32_t mission = missions[i];
        if (mission >= MISSIONS || !WorldIconsShown(rules, mission))
            continue;
        // Marked before the check for an existing icon; otherwise the sweep at the end would
        // destroy icons that are still wanted.
        shown[mission] = true;
        const uint32_t code = WORLD_MAP_CHILD_ICON_FIRST + mission;
        if (FrameGetChild(screen->frameId, code))
            continue;
        const uint32_t icon = FrameCreate(screen->frameId, ICON_STYLE, code, GmMapLocationLabelProc,
                                          mission, nullptr);
        if (!icon)
            continue;
        FrameSetDepth(icon, 0);
        // The same look and enabling that WorldMapIconFlags gives to existing icons, so a new one
        // matches its neighbours in the middle of an animation.
        FrameSendMsg(icon, GM_MAP_LOCATION_MSG_LOOK, &look, nullptr);
        FrameEnable(icon, enabled);
        WorldMapPlaceIcon(screen, icon);
    }
    // The sweep also removes icons whose mission is not in this world's list. The subtraction
    // stays within the vector because Icons returns only codes in the icon range.
    for (const uint32_t icon : Icons(*screen))
        if (!shown[FrameGetChildCode(icon) - WORLD_MAP_CHILD_ICON_FIRST])
            FrameDestroy(icon);
}

void WorldMapPlaceIcon(WorldMapScreen* screen, uint32_t icon) {
    ASSERTMSG(icon, "locationTagFrameId");
    const uint32_t mission = IconMission(icon);
    if (mission >= MISSIONS)
        return;
    const FramePoint at = WorldMapMapToFrame(&screen->camera, WorldMapGetMissionIconPos(mission));
    const FramePoint size = FrameMeasure(icon, {0, 0});
    // Centres the icon on its point: at (400, 300) with a size of 60 x 20, the lower-left corner
    // is (370, 290).
    FrameSetRect(icon, {at.x - size.x / 2, at.y - size.y / 2}, size);
}

void WorldMapPlaceIcons(WorldMapScreen* screen) {
    for (const uint32_t icon : Icons(*screen))
        WorldMapPlaceIcon(screen, icon);
}

// Needed after a change of state or animStep, since the icons hold the look they were last sent.
void WorldMapIconFlags(WorldMapScreen* screen) {
    const uint32_t look = WorldMapIconLook(screen->state, screen->animStep);
    const uint32_t enabled = WorldMapIconsEnabled(screen->state) ? 1 : 0;
    for (const uint32_t icon : Icons(*screen)) {
        FrameSendMsg(icon, GM_MAP_LOCATION_MSG_LOOK, &look, nullptr);
        FrameEnable(icon, enabled);
    }
}

void WorldMapIconFade(WorldMapScreen* screen, float from, float to, float seconds) {
    for (const uint32_t icon : Icons(*screen))
        FrameFade(icon, from, to, seconds, 0);
}

void WorldMapRequestTravel(WorldMapScreen* screen, uint32_t mission, int32_t territory,
                           uint32_t language, uint32_t district) {
    if (mission >= MISSIONS)
        return;
    const uint32_t* row = WorldIconsRow(mission);
    // Returns before the timer is touched, so the map stays open when there is nothing to travel
    // to.
    if (row[CONST_MISSION_WORD_FLAGS] & CONST_MISSION_FLAG_ALWAYS_OPEN)
        return;
    if (row[CONST_MISSION_WORD_TYPE] == GM_MAP_TYPE_GUILD_HALL) {
        uint8_t key[GUILD_KEY_BYTES];
        // A hall is named by the guild's key alone, so territory, language and district are
        // dropped. The handlers get a copy and not the guild's own storage.
        std::memcpy(key, GuildCliGetOwnGuildKey(), sizeof(key));
        FrameBroadcastMsg(WORLD_MAP_EVENT_TRAVEL_HALL, key, nullptr);
    } else {
        // The senders' order, which the top frame reads: territory second, district last.
        const uint32_t words[4] = {mission, uint32_t(territory), language, district};
        FrameBroadcastMsg(WORLD_MAP_EVENT_TRAVEL, words, nullptr);
    }
    if (!FrameIsValid(screen->frameId))
        return;
    // One close however many requests: a later one starts the half second again.
    FrameKillTimer(screen->frameId, WORLD_MAP_TIMER_CLOSE);
    FrameSetTimer(screen->frameId, WORLD_MAP_TIMER_CLOSE, WORLD_MAP_CLOSE_SECONDS);
}

void WorldMapSetQuestMarker(WorldMapScreen* screen, uint32_t quest, uint32_t mission,
                            const float position[2]) {
    // Infinite coordinates stand for a marker that is not drawn.
    const GmMapPoint hidden = {INFINITY, INFINITY};
    auto convert = [screen](const float p[2]) -> GmMapPoint {
        // An infinite x already means no position and is passed on unconverted; y is not tested.
        if (std::isinf(p[0]))
            return {p[0], p[1]};
        return GmMapWorldToMap(screen->missionRect, p);
    };
    GmMapPoint arrow = hidden, marker;
    // For a quest in the current mission, or in none, the marker sits at the position itself and
    // the arrow stays hidden. For a quest elsewhere, the marker goes to that mission's place on
    // the map and the arrow takes the position within the current mission.
    if (mission == GM_MAP_NO_MISSION || mission == screen->mission) {
        marker = convert(position);
    } else {
        marker = GmMapGetQuestMarkerPos(screen->missionRect, mission); // none outside the table
        arrow = convert(position);
    }
    MapViewSetQuest(screen->mapView, int32_t(quest), arrow, marker);
    // The refresh places only the icons it creates, so the call after it is needed to move the
    // others.
    WorldMapRefreshIcons(screen, false);
    WorldMapPlaceIcons(screen);
}

bool WorldMapIconsNotify(WorldMapScreen* screen, const FrameNotifyMsg& notify) {
    const uint32_t code = notify.childCode, id = notify.notifyId;
    if (code >= WORLD_MAP_CHILD_ICON_FIRST && code < WORLD_MAP_CHILD_ICON_FIRST + MISSIONS) {
        if (id == GM_MAP_LOCATION_NOTIFY_CLICK)
            OnIconClick(screen, notify.frameId);
        else if (id == GM_MAP_LOCATION_NOTIFY_DOUBLE_CLICK)
            OnIconDoubleClick(screen, notify.frameId);
        // Icon notifications are claimed whatever their id, so the caller does not handle them
        // again. The cases below do the same for their children.
        return true;
    }
    switch (code) {
    case WORLD_MAP_CHILD_CLOSE:
        if (id == FRAME_NOTIFY_EX)
            FrameNotify(screen->frameId, WORLD_MAP_NOTIFY_CLOSE, 0, 0);
        return true;
    case WORLD_MAP_CHILD_LEAVE:
        if (id == FRAME_NOTIFY_EX)
            FrameBroadcastMsg(WORLD_MAP_EVENT_LEAVE_HALL, nullptr, nullptr);
        return true;
    case WORLD_MAP_CHILD_DIALOG:
        if (id == WORLD_MAP_DIALOG_NOTIFY_GO)
            OnDialogTravel(screen, notify.frameId);
        return true;
    case WORLD_MAP_CHILD_PANEL:
        if (id == GM_MAP_INFO_NOTIFY_TRAVEL)
            OnPanelTravel(screen, notify.frameId);
        return true;
    default:
        return false;
    }
}
