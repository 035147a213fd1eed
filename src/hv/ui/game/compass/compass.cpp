/*
 * Runs the compass window: a disc with map, markers, quest target and drawings, and a ring of
 * buttons that arm, place and clear party and hero flags. The window procedure sorts frame
 * messages, the compass's own messages and game events to handlers that share one Compass, found
 * through the frame's parameter. Painting builds the parts, and a per-frame update then moves them
 * to the current centre and view. Placing a flag only sends a request; the icon, sound and world
 * flag follow when the client reports the change back.
 */
#include "hv/ui/game/compass/compass.h"

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

#include "base/file/fileapi.h"
#include "base/os/win32/exe/errdump/errapi.h"
#include "engine/gr/grapi.h"
#include "engine/map/mapapi.h"
#include "engine/text/textapi.h"
#include "hv/agentview/avapi.h"
#include "hv/agentview/avflag.h"
#include "hv/char/cli/charcliapi.h"
#include "hv/char/cli/charcliquest.h"
#include "hv/char/cli/charclirequest.h"
#include "hv/mission/cli/mscliapi.h"
#include "hv/party/cli/pycliapi.h"
#include "hv/ui/controls/uictlapi.h"
#include "hv/ui/controls/uictlkit.h"
#include "hv/ui/game/compass/compassaicontrol.h"
#include "hv/ui/game/compass/compasscanvas.h"
#include "hv/ui/game/compass/compassmap.h"
#include "hv/ui/game/compass/compassmarker.h"
#include "hv/ui/game/compass/compassmodel.h"
#include "hv/ui/game/compass/compasstarget.h"
#include "hv/ui/uiapi.h"

namespace {

constexpr uint32_t BUTTON_ART = 256681;
constexpr uint32_t ICON_ART = 256682;
constexpr uint32_t DROP_TARGET = 0x8;
constexpr uint32_t TEXT_LITERAL = 8; // {literal}
constexpr float TIP_OFFSET = 12;
// Compared with a squared length, so a horizontal view part shorter than about 0.032 counts as
// having no direction.
constexpr float VIEW_MIN_SQ = 0.001f;

// Party changes only repaint.
constexpr uint32_t PARTY_EVENTS[] = {0x10000119, 0x1000011A, 0x1000011C, 0x1000011D, 0x10000120};
// These events carry a CharCliQuestEvent. The removal event is kept out of the list because its
// argument is a bare quest id.
constexpr uint32_t QUEST_SET_EVENTS[] = {UI_MSG_CHAR_QUEST_ADDED, UI_MSG_CHAR_QUEST_MARKER,
                                         UI_MSG_CHAR_QUEST_ACTIVE, UI_MSG_CHAR_QUEST_MARKER_SET};
constexpr uint32_t OTHER_EVENTS[] = {
    UI_MSG_CHAR_MAP_EXPLORED,  UI_MSG_CHAR_MARKER,          UI_MSG_CHAR_QUEST_DESELECTED,
    UI_MSG_CHAR_QUEST_REMOVED, UI_MSG_CHAR_MINIMAP_DRAW,    UI_MSG_CHAR_COMPASS_PING,
    UI_MSG_PARTY_MARK,         UI_MSG_CHAR_HERO_MOVE_POINT, UI_MSG_CHAR_MAP_FLAG};
// The same file id names the target ring's picture; an archive holding the picture there
// makes this sound silent (the sound layer plays nothing it cannot decode).
constexpr uint32_t FLAG_SOUND = 50466;
constexpr uint32_t CURSOR_OVERLAY = 89820;
// The drag cursor's art by the armed flag: the party's flag (also drawn with none armed), the
// first hero's (which heroes 4 to 7 share), the second's and the third's.
constexpr uint32_t CURSOR_FLAG_PARTY = 265536;
constexpr uint32_t CURSOR_FLAG_HERO = 265538;
constexpr uint32_t CURSOR_FLAG_HERO_2 = 265540;
constexpr uint32_t CURSOR_FLAG_HERO_3 = 265542;
constexpr uint32_t FLAG_CURSORS[AI_COMMAND_FLAGS] = {
    CURSOR_FLAG_PARTY, CURSOR_FLAG_HERO, CURSOR_FLAG_HERO_2, CURSOR_FLAG_HERO_3,
    CURSOR_FLAG_HERO,  CURSOR_FLAG_HERO, CURSOR_FLAG_HERO,   CURSOR_FLAG_HERO};
constexpr uint32_t DOUBLE_CLICK = 0x1;
// A flag position with infinite coordinates means no flag; this is what gets sent to remove one.
constexpr float NOWHERE = INFINITY;

// The list holds plain pointers and owns nothing: CreateCompass adds an entry and DestroyCompass
// must erase it before the object is deleted.
std::vector<Compass*>& Live() {
    static std::vector<Compass*> s_live;
    return s_live;
}

bool BothFinite(float x, float y) {
    return std::isfinite(x) && std::isfinite(y);
}

void Repaint(const Compass& c) {
    FrameInvalidate(c.frameId);
}

// Runs for every RENDER_ALL message and once at the end of Paint. It must cope with a compass that
// has not been painted yet, when none of the parts exist.
void Update(Compass& c, float seconds) {
    // Handlers that arm a flag only set this mark; the drag itself begins here, on the next
    // update, and not inside the mouse, key or drop message that asked for it.
    if (c.startDragPending) {
        FrameDragStart(c.frameId, 1, 0, 0, nullptr, 0);
        Repaint(c);
        c.startDragPending = false;
    }
    if (!c.map)
        return;
    // The last target goes in as the fallback, so with no agent or marker to follow, or with a
    // position that is not finite, the compass stays where it was.
    const CompassVec target = CompassCentreTarget({c.centre.target[0], c.centre.target[1]});
    c.centre.target[0] = target.x;
    c.centre.target[1] = target.y;
    // An observer's centre glides to its target on a spring; otherwise it is set to the target at
    // once, without lag.
    if (MissionCliIsObserver()) {
        UiSpring2Step(&c.centre, seconds);
    } else {
        c.centre.current[0] = target.x;
        c.centre.current[1] = target.y;
    }
    float vector[3] = {0, 1, 0};
    CompassGetServices().getViewVector(vector);
    const float lengthSq = vector[0] * vector[0] + vector[1] * vector[1];
    // Looking almost straight up or down leaves no usable horizontal direction, and dividing by
    // such a length would give noise or infinities. The previous view is kept then. Otherwise the
    // vector is scaled to length 1: (3, 4) becomes (0.6, 0.8).
    if (lengthSq > VIEW_MIN_SQ) {
        const float length = std::sqrt(lengthSq);
        c.view = {vector[0] / length, vector[1] / length};
    }
    const CompassVec up = CompassGetUp(c.view);
    const CompassVec centre = {c.centre.current[0], c.centre.current[1]};
    c.canvas->Update(centre, up);
    c.bezel->Update(up);
    c.map->Update(centre, up);
    c.target->Update(centre, up, c.view, seconds);
    c.markers->Update(centre, up);
}

void ShowPlacedFlags(Compass& c) {
    // Flags may have been placed before the canvas existed, and OnFlagMoved ignores reports
    // without one. This catches up from the client's state, without playing the sound again.
    const CharCliQuestMarker party = CharCliGetMapFlag();
    if (std::isfinite(party.x) || std::isfinite(party.y))
        c.canvas->ShowFlag(0, {party.x, party.y}, false);
    uint32_t iterator = 0, n = 0;
    while (const CharCliHero* hero = CharCliHeroEnum(&iterator)) {
        // Flag 0 is the party's, so heroes count from 1. The count also rises for a hero with no
        // flag, which keeps the numbers tied to the hero order: if only the third hero has a flag,
        // it is shown as flag 3.
        if (++n >= AI_COMMAND_FLAGS)
            break;
        if (std::isfinite(hero->point.x) || std::isfinite(hero->point.y))
            c.canvas->ShowFlag(n, {hero->point.x, hero->point.y}, false);
    }
}

void Paint(Compass& c, float width, float height) {
    c.width = width;
    c.height = height;
    const CompassLayout layout = CompassLayoutFor(width, height);
    c.rect = layout.disc;
    // The ring is made on the first paint at which flags are usable, which can be later than the
    // other parts. Code that uses aiControl therefore has to test it separately from the map.
    if (c.aiControl)
        c.aiControl->SetSize(layout.ring);
    else if (CompassFlagsUsable())
        c.aiControl = std::make_unique<CompassAiControl>(c.frameId, c.buttonImages, layout.ring);
    // The map stands for the whole set: markers, canvas, bezel, map and target are made together
    // here, so later paints only pass them the new rectangle. A new part belongs in both branches,
    // in Update and in DestroyCompass.
    if (!c.map) {
        c.markers = std::make_unique<CompassMarkers>(c.rect);
        c.canvas = std::make_unique<CompassCanvas>(c.frameId, c.rect, c.iconImages);
        ShowPlacedFlags(c);
        c.bezel = std::make_unique<CompassModel>(c.rect);
        c.map = std::make_unique<CompassMap>(c.rect);
        c.target = std::make_unique<CompassTarget>(c.frameId, c.rect);
    } else {
        c.markers->SetRect(c.rect);
        c.canvas->SetRect(c.rect);
        c.bezel->SetRect(c.rect);
        c.map->SetRect(c.rect);
        c.target->SetRect(c.rect);
    }
    if (c.aiControl)
        c.aiControl->Paint(c.armed);
    c.markers->AddModels(c.frameId);
    c.canvas->AddModels(c.frameId);
    c.bezel->AddModels(c.frameId);
    c.map->AddModels(c.frameId);
    c.target->AddModels(c.frameId);
    // Zero seconds puts the models just added in their places without advancing any motion.
    Update(c, 0);
}

void ClearHover(Compass& c) {
    // Forgetting the id matters as much as dropping the tooltip: HoverMarker skips an unchanged
    // id, so without this the same marker would get no tooltip when the pointer came back.
    c.hoveredMarker = 0;
    if (c.markers)
        c.markers->SetHighlight(0);
    FrameClearTooltip(c.frameId);
}

// The frame's mouse and drag records carry points in its own units already.
CompassVec Client(float x, float y) {
    return {x, y};
}

CompassVec Centre(const Compass& c) {
    return {c.centre.current[0], c.centre.current[1]};
}

void SetCursorFile(uint32_t frame, uint32_t file) {
    char16_t path[FILE_ID_PATH_CHARS];
    FileIdToPath(file, path);
    FrameSetCursorArt(frame, path, {0, 0});
}

// The server places and clears flags; a flag whose hero left sends nothing.
void SendFlag(uint32_t flag, const CharCliMapPos& at) {
    // Flags are sent only on a game map, and the range check covers the "none" value too, as
    // callers may pass an armed flag straight through.
    if (MissionCliGetMap() != MISSION_MAP_GAME || flag >= AI_COMMAND_FLAGS)
        return;
    if (flag == 0) {
        CharCliSendPartyFlag(at);
        return;
    }
    if (const uint32_t agent = CompassFlagGetHeroAgent(flag))
        CharCliSendHeroFlag(agent, at);
}

// COMPASS_FLAG_NONE clears all flags, another value just that one. Flags that are not placed are
// skipped, so clearing with two flags out sends two requests. The icons stay until the client
// reports the removal to OnFlagMoved.
void ClearFlag(uint32_t flag) {
    const CharCliMapPos nowhere = {NOWHERE, NOWHERE, 0};
    for (uint32_t f = 0; f < AI_COMMAND_FLAGS; ++f)
        if ((flag == COMPASS_FLAG_NONE || f == flag) && CompassFlagPlaced(f))
            SendFlag(f, nowhere);
}

void Arm(Compass& c, uint32_t flag) {
    // Going from one armed flag to another keeps the drag already under way; only the step from
    // none to one asks for a new drag.
    if (c.armed == COMPASS_FLAG_NONE)
        c.startDragPending = true;
    c.armed = flag;
    Repaint(c);
}

void Disarm(Compass& c) {
    c.armed = COMPASS_FLAG_NONE;
    Repaint(c);
    FrameDragEnd();
}

void PlaceArmed(Compass& c, const CharCliMapPos& at) {
    if (c.armed != COMPASS_FLAG_NONE)
        SendFlag(c.armed, at);
}

// A ring hit that cannot act: an unavailable button, or clear-all with nothing placed.
bool Unavailable(const CompassRingHit& hit) {
    return (hit.button != COMPASS_BUTTON_NONE && !CompassFlagAvailable(hit.button)) ||
           (hit.clearAll && !CompassAnyFlagPlaced());
}

// Before the ring exists a point hits nothing, so callers need no test of their own.
CompassRingHit RingHit(const Compass& c, CompassVec client) {
    return c.aiControl ? c.aiControl->Hit(client)
                       : CompassRingHit{COMPASS_BUTTON_NONE, false, false};
}

void OnButtonUp(Compass& c, CompassVec client) {
    // A mouse release overrides a flag key still waiting for its timer; otherwise the timer would
    // arm or disarm a flag after the click had been dealt with.
    c.pendingKey = COMPASS_FLAG_NONE;
    FrameKillTimer(c.frameId, COMPASS_KEY_TIMER);
    if (!c.aiControl)
        return;
    const CompassRingHit hit = RingHit(c, client);
    if (Unavailable(hit)) {
        c.armed = COMPASS_FLAG_NONE;
    } else if (hit.clearAll) {
        ClearFlag(COMPASS_FLAG_NONE);
        c.armed = COMPASS_FLAG_NONE;
    } else if (hit.button == COMPASS_BUTTON_NONE) {
        FrameDragEnd();
        c.armed = COMPASS_FLAG_NONE;
    } else {
        // With a flag already armed, the click only swaps which one the running drag carries.
        if (c.armed == COMPASS_FLAG_NONE)
            c.startDragPending = true;
        c.armed = hit.button;
    }
    Repaint(c);
}

// A flag key does not act at once. The first press is remembered and starts a timer; if the timer
// runs out, OnKeyTimer arms or disarms the flag, and a second press of the same key before that
// clears the flag if it is placed.
void OnFlagKey(Compass& c, uint32_t key) {
    if (!c.aiControl)
        return;
    // The "none" key cancels everything: the waiting press, its timer and the armed flag.
    if (key == COMPASS_FLAG_NONE) {
        FrameKillTimer(c.frameId, COMPASS_KEY_TIMER);
        if (c.armed != COMPASS_FLAG_NONE)
            Disarm(c);
        c.pendingKey = COMPASS_FLAG_NONE;
        return;
    }
    const uint32_t flag = CompassAvFlagToFlag(key);
    if (flag >= AI_COMMAND_FLAGS || !CompassFlagAvailable(flag))
        return;
    FrameKillTimer(c.frameId, COMPASS_KEY_TIMER);
    if (flag == c.pendingKey) {
        // The same key twice within the window clears a placed flag.
        if (CompassFlagPlaced(flag)) {
            ClearFlag(flag);
            Disarm(c);
        }
        // Forgetting the press makes a third one start a new sequence. If the flag was not placed,
        // the second press has merely cancelled the first.
        c.pendingKey = COMPASS_FLAG_NONE;
        return;
    }
    // A different key replaces the waiting one and starts the full time again: pressing flag 2 and
    // then flag 3 within the window acts on flag 3 alone.
    FrameSetTimer(c.frameId, COMPASS_KEY_TIMER, COMPASS_KEY_SECONDS);
    c.pendingKey = flag;
}

void OnKeyTimer(Compass& c) {
    if (c.pendingKey == COMPASS_FLAG_NONE)
        return;
    // A single press is a toggle: it disarms the flag that is already armed, and otherwise arms
    // its own in place of any other.
    if (c.pendingKey == c.armed)
        Disarm(c);
    else
        Arm(c, c.pendingKey);
    c.pendingKey = COMPASS_FLAG_NONE;
}

// The order of the tests matters: a button that cannot act disarms first, a double click clears
// before a single one could arm, and only a drop that hit neither a flag button nor clear-all is
// taken as a place for the flag.
void OnDrop(Compass& c, const FrameDragMsg& drop) {
    const CompassVec client = Client(drop.x, drop.y);
    const CompassRingHit hit = RingHit(c, client);
    if (Unavailable(hit)) {
        c.armed = COMPASS_FLAG_NONE;
    } else if (drop.doubleClick & DOUBLE_CLICK) {
        ClearFlag(hit.button);
        c.armed = COMPASS_FLAG_NONE;
    } else if (hit.clearAll) {
        ClearFlag(COMPASS_FLAG_NONE);
        c.armed = COMPASS_FLAG_NONE;
    } else if (hit.button != COMPASS_BUTTON_NONE) {
        if (hit.button == c.armed) {
            c.armed = COMPASS_FLAG_NONE;
        } else {
            // Asks for a new drag even though a flag may be armed, unlike OnButtonUp, which asks
            // only when none is.
            c.startDragPending = true;
            c.armed = hit.button;
        }
    } else {
        CompassVec markerAt = {};
        CharCliMarker marker;
        const uint32_t id = c.markers ? c.markers->Pick(client, &markerAt) : 0;
        // A marker under the pointer wins over the raw point: the flag takes the marker's exact
        // position and plane. PlaceArmed does nothing if no flag is armed.
        if (id && CharCliMarkerGet(id, &marker)) {
            PlaceArmed(c, {marker.x, marker.y, marker.plane});
        } else if (c.armed != COMPASS_FLAG_NONE) {
            // The point is turned into disc coordinates and then, with the current centre and up
            // direction, into a world position. A drop outside the disc places nothing, but still
            // disarms below.
            const CompassVec n = CompassNormalise(c.rect, client);
            if (CompassOnDisc(n)) {
                const CompassVec w = CompassDiscToWorld(Centre(c), CompassGetUp(c.view), n);
                PlaceArmed(c, {w.x, w.y, 0});
            }
        }
        c.armed = COMPASS_FLAG_NONE;
    }
    Repaint(c);
}

// A drop on the game world: the flag goes where the view ray under the drop meets the map.
uint32_t OnWorldDrop(Compass& c, const FrameDragMsg& drop) {
    // Read before Disarm resets it. The answer says whether a flag was being carried, not whether
    // it found a place.
    const uint32_t wasArmed = c.armed != COMPASS_FLAG_NONE ? 1 : 0;
    float nearPoint[3], farPoint[3], hit[3];
    // Depths 0 and 1 give the two ends of the view ray under the pointer; their difference is its
    // direction.
    GrTransformScreenToWorld(nearPoint, drop.x, drop.y, 0);
    GrTransformScreenToWorld(farPoint, drop.x, drop.y, 1);
    float dir[3] = {farPoint[0] - nearPoint[0], farPoint[1] - nearPoint[1],
                    farPoint[2] - nearPoint[2]};
    const float length = std::sqrt(dir[0] * dir[0] + dir[1] * dir[1] + dir[2] * dir[2]);
    uint32_t plane = 0;
    // Two equal points have no direction, and dividing by zero would hand the map a useless ray.
    // The flag is then not placed, but the drag still ends.
    if (length > 0) {
        for (float& d : dir)
            d /= length;
        if (MapIntersectRay(nearPoint, dir, hit, &plane))
            PlaceArmed(c, {hit[0], hit[1], plane});
    }
    Disarm(c);
    return wasArmed;
}

// The character client reports a flag placed or removed: icon, sound and the world flag.
void OnFlagMoved(Compass& c, uint32_t flag, float x, float y, uint32_t plane) {
    // Also drops reports that come before the first paint; ShowPlacedFlags picks those flags up
    // once the canvas is made.
    if (flag >= AI_COMMAND_FLAGS || !c.canvas)
        return;
    const uint32_t avFlag = CompassFlagToAvFlag(flag);
    // A removal has two coordinates that are not finite and plane 0, the form ClearFlag sends.
    // Anything else counts as a placement.
    if (std::isfinite(x) || std::isfinite(y) || plane) {
        const bool onMarker = c.markers && c.markers->Nearest({x, y}, Centre(c)) != 0;
        c.canvas->ShowFlag(flag, {x, y}, onMarker);
        UiSoundPlayFile(FLAG_SOUND);
        AvFlagSet(avFlag, {x, y, plane});
    } else {
        AvFlagClear(avFlag);
        c.canvas->RemoveFlag(flag);
    }
    Repaint(c);
}

void HoverMarker(Compass& c, CompassVec point) {
    if (!c.markers)
        return;
    CompassVec at = {};
    const uint32_t id = c.markers->Pick(point, &at);
    // The highlight is set on every move, while the tooltip below is rebuilt only when the marker
    // under the pointer changes.
    c.markers->SetHighlight(id);
    if (id == c.hoveredMarker)
        return;
    c.hoveredMarker = id;
    CharCliMarker marker;
    if (!id || !CharCliMarkerGet(id, &marker) || !marker.text || !*marker.text) {
        FrameClearTooltip(c.frameId);
        return;
    }
    const char16_t* tip = TextEncodeParams(TEXT_LITERAL, TEXT_PARAM_STR1, marker.text, 0u);
    // The size is in bytes and includes the terminator: a tip of 5 characters takes (5 + 1) * 2 =
    // 12.
    const auto bytes = uint32_t((std::char_traits<char16_t>::length(tip) + 1) * sizeof(char16_t));
    FrameSetTooltip(c.frameId, 0, UiTipTextProc, tip, bytes);
    FramePoint pos = {}, size = {};
    FrameGetRect(c.frameId, &pos, &size, nullptr, nullptr);
    // The tooltip's side depends on where the compass sits on the screen, so its middle is mapped
    // out of its own units before it is compared with the root's size.
    const FramePoint middle = FrameMapPoint(c.frameId, {size.x / 2, size.y / 2}, 0);
    FramePoint root = {};
    FrameGetRect(0, nullptr, &root, nullptr, nullptr);
    FramePoint offset = {};
    const uint32_t placement = CompassMarkerTipPlacement(middle, root, at, &offset);
    FrameSetTooltipPlacement(c.frameId, 3, placement, offset);
}

void OnQuestEvent(Compass& c, uint32_t event, const void* arg) {
    if (!c.target || !arg)
        return;
    if (event == UI_MSG_CHAR_QUEST_REMOVED) {
        // Removing some other quest must not wipe the target now shown, so the ids are compared
        // first.
        if (*static_cast<const uint32_t*>(arg) == c.target->QuestId())
            c.target->ClearQuest();
        return;
    }
    const auto* quest = static_cast<const CharCliQuestEvent*>(arg);
    // A quest whose marker has no finite position has nothing to point at, so an earlier target is
    // taken away rather than left standing for the wrong quest.
    if (BothFinite(quest->marker.x, quest->marker.y))
        c.target->SetQuest(quest->id, {quest->marker.x, quest->marker.y}, true);
    else
        c.target->ClearQuest();
}

// What arg holds depends on the event: a pointer to a record for some, the value itself for
// others. A new event needs a case here and an entry in one of the lists that CreateCompass
// registers.
uint32_t OnGameEvent(Compass& c, uint32_t event, const void* arg) {
    if (std::find(std::begin(PARTY_EVENTS), std::end(PARTY_EVENTS), event) !=
        std::end(PARTY_EVENTS)) {
        Repaint(c);
        return 0;
    }
    if (std::find(std::begin(QUEST_SET_EVENTS), std::end(QUEST_SET_EVENTS), event) !=
            std::end(QUEST_SET_EVENTS) ||
        event == UI_MSG_CHAR_QUEST_REMOVED) {
        OnQuestEvent(c, event, arg);
        return 0;
    }
    switch (event) {
    case UI_MSG_CHAR_QUEST_DESELECTED:
        if (c.target)
            c.target->ClearQuest();
        return 0;
    case UI_MSG_CHAR_MAP_EXPLORED:
        if (c.markers)
            c.markers->ExploredChanged();
        return 0;
    case UI_MSG_CHAR_MARKER:
        // The marker's id is the pointer value itself, so it must not be dereferenced.
        if (c.markers)
            c.markers->Change(uint32_t(reinterpret_cast<uintptr_t>(arg)));
        return 0;
    case UI_MSG_CHAR_MINIMAP_DRAW:
        if (const auto* draw = static_cast<const CharCliMinimapDrawEvent*>(arg); draw && c.canvas)
            c.canvas->Received(draw->a, draw->b, draw->count, draw->pairs);
        return 0;
    case UI_MSG_CHAR_COMPASS_PING:
        // The ping arrives in whole cells and is scaled to world units: a first value of 3 becomes
        // 3 * COMPASS_CELL.
        if (const auto* ping = static_cast<const int32_t*>(arg); ping && c.canvas)
            c.canvas->Ping({float(ping[0]) * COMPASS_CELL, float(ping[1]) * COMPASS_CELL},
                           uint32_t(ping[2]));
        return 0;
    case UI_MSG_CHAR_HERO_MOVE_POINT:
        if (const auto* move = static_cast<const CharCliHeroMoveEvent*>(arg)) {
            // An agent that is not an active hero has no flag: ignored.
            const uint32_t flag = CompassHeroAgentGetFlag(move->agent);
            OnFlagMoved(c, flag, move->point.x, move->point.y, move->point.plane);
        }
        return 0;
    case UI_MSG_CHAR_MAP_FLAG:
        if (const auto* flag = static_cast<const CharCliQuestMarker*>(arg))
            OnFlagMoved(c, 0, flag->x, flag->y, flag->plane);
        return 0;
    case UI_MSG_PARTY_MARK:
        if (const auto* mark = static_cast<const PartyCliMarkEvent*>(arg); mark && c.canvas)
            c.canvas->PingAgent(mark->topMarkedAgent);
        return 0;
    default:
        return 0;
    }
}

uint32_t OnOwnMessage(Compass& c, uint32_t msg, const void* arg, void* out) {
    // The caller may pass no output, so each answer goes through this test.
    const auto answer = [out](uint32_t value) {
        if (out)
            *static_cast<uint32_t*>(out) = value;
    };
    // Used by the messages whose argument is a number and not a pointer: the flag key and the flag
    // asked about.
    const auto value = uint32_t(reinterpret_cast<uintptr_t>(arg));
    switch (msg) {
    case COMPASS_MSG_DROP:
        answer(arg ? OnWorldDrop(c, *static_cast<const FrameDragMsg*>(arg)) : 0);
        return 0;
    case COMPASS_MSG_PLACE:
        if (const auto* at = static_cast<const float*>(arg); at && c.armed != COMPASS_FLAG_NONE) {
            PlaceArmed(c, {at[0], at[1], 0});
            c.armed = COMPASS_FLAG_NONE;
            Repaint(c);
        }
        return 0;
    case COMPASS_MSG_IS_ARMED:
        answer(c.armed != COMPASS_FLAG_NONE ? 1 : 0);
        return 0;
    case COMPASS_MSG_PATH:
        if (const auto* path = static_cast<const CompassPathMsg*>(arg); path && c.canvas)
            c.canvas->Path(path->count, path->points);
        return 0;
    case COMPASS_MSG_FLAG_KEY:
        OnFlagKey(c, value);
        return 0;
    case COMPASS_MSG_CLEAR_FLAGS:
        ClearFlag(COMPASS_FLAG_NONE);
        Disarm(c);
        return 0;
    case COMPASS_MSG_GET_ARMED:
        answer(c.armed);
        return 0;
    case COMPASS_MSG_IS_PLACED:
        answer(CompassFlagPlaced(value) ? 1 : 0);
        return 0;
    default:
        return 0;
    }
}

} // namespace

// Defined here, where the parts' headers are included, because destroying the owned parts needs
// their complete types.
Compass::Compass() = default;
Compass::~Compass() = default;

// The disc's area sits at the bottom of the frame and the ring's size is the smaller of the two
// limits. If the aspect were 1.25, a frame of 200 by 250 would give s = 200 and the area {0, 50,
// 200, 250}.
CompassLayout CompassLayoutFor(float width, float height) {
    const float s = std::min(height / COMPASS_ASPECT, width);
    return {{0, height - s, height / COMPASS_ASPECT, height}, s};
}

// Gives the largest size within the request whose height is COMPASS_ASPECT times its width. If the
// aspect were 1.25, 200 by 200 would shrink to 160 by 200, and 100 by 200 to 100 by 125; a request
// already in proportion is returned as it is.
FramePoint CompassMeasure(FramePoint requested) {
    if (requested.y < COMPASS_ASPECT * requested.x)
        return {requested.y / COMPASS_ASPECT, requested.y};
    if (requested.x < requested.y / COMPASS_ASPECT)
        return {requested.x, COMPASS_ASPECT * requested.x};
    return requested;
}

uint32_t CompassMarkerTipPlacement(FramePoint middle, FramePoint root, CompassVec at,
                                   FramePoint* offset) {
    // Y grows upwards here. The tip is pushed towards the middle of the screen: with a root of 800
    // by 600, a compass middle of (700, 500) is right and upper, so a marker at (50, 40) gives the
    // offset (38, 28) and placement 12.
    const bool left = middle.x<root.x / 2, upper = middle.y> root.y / 2;
    *offset = {at.x + (left ? TIP_OFFSET : -TIP_OFFSET), at.y + (upper ? -TIP_OFFSET : TIP_OFFSET)};
    return upper ? (left ? 10 : 12) : (left ? 3 : 5);
}

// Returns null for a frame that has no live compass, so callers must test the result.
Compass* CompassFromFrame(uint32_t frame) {
    for (Compass* c : Live())
        if (c->frameId == frame)
            return c;
    return nullptr;
}

CompassVec CompassCentreTarget(CompassVec previous) {
    const uint32_t agent = AvGetFocusAgent();
    // Positions come from the server: one that is no point leaves the centre where it was.
    if (agent && AvValidate(agent)) {
        float position[3] = {};
        AvGetPosition(agent, position);
        return BothFinite(position[0], position[1]) ? CompassVec{position[0], position[1]}
                                                    : previous;
    }
    // Reached when there is no valid focus agent: the view's marker is followed instead, and
    // without one the previous centre stays.
    CharCliMarker marker;
    if (const uint32_t id = AvGetMarker(); id && CharCliMarkerGet(id, &marker))
        return BothFinite(marker.x, marker.y) ? CompassVec{marker.x, marker.y} : previous;
    return previous;
}

namespace {

// A new compass for the frame, in the live list and registered for what it follows.
void CreateCompass(const FrameMsgHdr* hdr) {
    auto* c = new Compass;
    c->frameId = hdr->frameId;
    c->buttonImages = UiCtlImageListLoad(2, 7, 0x12, {64, 64}, {256, 512}, BUTTON_ART, 27);
    c->iconImages = UiCtlImageListLoad(0x11, 7, 0x12, {32, 32}, {128, 64}, ICON_ART, 8);
    *hdr->param = reinterpret_cast<uintptr_t>(c);
    Live().push_back(c);
    // This message drives Update; without it the compass would move only when painted.
    FrameRegisterMsg(hdr->frameId, FRAME_MSG_RENDER_ALL);
    for (const uint32_t event : PARTY_EVENTS)
        FrameRegisterMsg(hdr->frameId, event);
    for (const uint32_t event : QUEST_SET_EVENTS)
        FrameRegisterMsg(hdr->frameId, event);
    for (const uint32_t event : OTHER_EVENTS)
        FrameRegisterMsg(hdr->frameId, event);
    FrameSetMouseFlags(hdr->frameId, DROP_TARGET, 0);
}

void DestroyCompass(const FrameMsgHdr* hdr, Compass* c) {
    // The parts go before the image lists are closed, since the canvas and the ring were given
    // those handles.
    c->canvas.reset();
    c->bezel.reset();
    c->map.reset();
    c->target.reset();
    c->markers.reset();
    c->aiControl.reset();
    HandleCloseIfOpen(c->buttonImages);
    HandleCloseIfOpen(c->iconImages);
    // Must come before the delete, or CompassFromFrame could read through a dead pointer.
    std::erase(Live(), c);
    // Clearing the frame's parameter next makes GmCompassProc treat later messages as those of a
    // frame without a compass.
    delete c;
    *hdr->param = 0;
}

// The frame's hit test: the ring's buttons and the ring, a marker or the disc are the
// compass's; the rest lets the pointer through.
void OnHitTest(Compass& c, const FrameHitTestMsg& hit) {
    const CompassVec point = {hit.x, hit.y};
    // The ring's hover state counts as well as the point itself, so a button that is still hovered
    // keeps the pointer on the compass.
    const bool ring = c.aiControl && (c.aiControl->HoveredButton() != COMPASS_BUTTON_NONE ||
                                      c.aiControl->ClearAllHovered() || RingHit(c, point).onRing);
    const bool marker = c.markers && c.markers->Pick(point, nullptr);
    *hit.result = ring || marker || CompassOnDisc(CompassNormalise(c.rect, point)) ? 1 : 0;
}

// The compass as the source of a flag's drag and as its target: the cursor, the drop, the
// drag's end and the hover over the markers.
void OnDragMsg(Compass& c, uint32_t msgId, const void* arg) {
    const auto* drag = static_cast<const FrameDragMsg*>(arg);
    switch (msgId) {
    case FRAME_MSG_DRAG_FEEDBACK: {
        const uint32_t armed = c.armed;
        SetCursorFile(c.frameId,
                      armed < AI_COMMAND_FLAGS ? FLAG_CURSORS[armed] : CURSOR_FLAG_PARTY);
        if (!drag->accept) {
            char16_t path[FILE_ID_PATH_CHARS];
            FileIdToPath(CURSOR_OVERLAY, path);
            FrameSetCursorOverlayFile(c.frameId, path);
        }
        return;
    }
    case FRAME_MSG_DROP:
        OnDrop(c, *drag);
        return;
    case FRAME_MSG_DRAG_END:
        // Only drags whose value is 0 are handled, here and in the query below.
        if (drag->value != 0)
            return;
        FrameSetCursor(c.frameId, 0);
        ClearHover(c);
        // With no taker, no drop handler has dealt with the flag, so it is given up here. After an
        // accepted drop the armed flag is left alone, because OnDrop may just have armed another
        // button for the next drag.
        if (!drag->accept) {
            c.armed = COMPASS_FLAG_NONE;
            Repaint(c);
        }
        return;
    case FRAME_MSG_DROP_HOVER:
        if (!arg)
            ClearHover(c);
        return;
    case FRAME_MSG_DRAG_QUERY: {
        if (drag->value != 0)
            return;
        // In a query this field holds the address of the answer, not a yes or no as in the
        // messages above; writing 1 accepts the drag.
        if (drag->accept)
            *reinterpret_cast<uint32_t*>(drag->accept) = 1;
        const CompassVec client = Client(drag->x, drag->y);
        if (c.aiControl)
            c.aiControl->Hover(client);
        HoverMarker(c, client);
        return;
    }
    default:
        return;
    }
}

// The pointer's buttons and moves: the ring's buttons hover and take releases, and a press
// off the ring draws a stroke on the canvas. A pointer off the frame is ignored.
void OnPointerMsg(Compass& c, uint32_t msgId, const FrameMouseMsg& mouse) {
    if (!BothFinite(mouse.x, mouse.y))
        return;
    const CompassVec client = Client(mouse.x, mouse.y);
    switch (msgId) {
    case FRAME_MSG_MOUSE_DOWN:
        // A press on the ring must not begin a stroke; the ring acts on the release instead.
        if (mouse.button != 0 || !c.canvas || RingHit(c, client).onRing)
            return;
        c.canvas->StrokeStart(client, Centre(c), CompassGetUp(c.view));
        return;
    case FRAME_MSG_MOUSE_MOVE:
        if (c.aiControl)
            c.aiControl->Hover(client);
        if (c.canvas)
            c.canvas->StrokeMove(client, Centre(c), CompassGetUp(c.view));
        return;
    case FRAME_MSG_MOUSE_UP:
        OnButtonUp(c, client);
        // The stroke is ended wherever the button comes up, even over the ring, so one begun on
        // the disc does not stay open.
        if (c.canvas)
            c.canvas->StrokeEnd(client, Centre(c), CompassGetUp(c.view));
        return;
    default:
        return;
    }
}

} // namespace

uint32_t GmCompassProc(const FrameMsgHdr* hdr, const void* arg, void* out) {
    if (!hdr->param)
        return FrameDefProc(hdr, arg, out); // the class-level messages
    auto* c = reinterpret_cast<Compass*>(*hdr->param);
    if (hdr->msgId == FRAME_MSG_CREATE) {
        // A frame gets one compass. A second creation would overwrite the parameter and leave the
        // first object in the live list with no owner.
        ASSERTMSG(!c, "!compass");
        CreateCompass(hdr);
        return 1;
    }
    if (!c)
        return FrameDefProc(hdr, arg, out);
    switch (hdr->msgId) {
    case FRAME_MSG_DESTROY:
        DestroyCompass(hdr, c);
        return 1;
    case FRAME_MSG_PAINT: {
        const auto* paint = static_cast<const FramePaintMsg*>(arg);
        Paint(*c, paint->width, paint->height);
        return 1;
    }
    case FRAME_MSG_HIT_CLIENT:
        OnHitTest(*c, *static_cast<const FrameHitTestMsg*>(arg));
        return 1;
    case FRAME_MSG_HOVER:
        if (!arg && c->aiControl)
            c->aiControl->Leave();
        return 0;
    case FRAME_MSG_DRAG_FEEDBACK:
    case FRAME_MSG_DROP:
    case FRAME_MSG_DRAG_END:
    case FRAME_MSG_DROP_HOVER:
    case FRAME_MSG_DRAG_QUERY:
        OnDragMsg(*c, hdr->msgId, arg);
        return 0;
    case FRAME_MSG_MOUSE_DOWN:
    case FRAME_MSG_MOUSE_MOVE:
    case FRAME_MSG_MOUSE_UP:
        OnPointerMsg(*c, hdr->msgId, *static_cast<const FrameMouseMsg*>(arg));
        return 0;
    case FRAME_MSG_TIMER:
        // Other timers of the frame are ignored, so they cannot fire a waiting flag key.
        if (static_cast<const FrameMsgTimer*>(arg)->code == COMPASS_KEY_TIMER)
            OnKeyTimer(*c);
        return 0;
    case FRAME_MSG_MEASURE: {
        const auto* measure = static_cast<const FrameMeasureMsg*>(arg);
        *measure->desired = CompassMeasure({measure->availWidth, measure->availHeight});
        return 0;
    }
    case FRAME_MSG_RENDER_ALL:
        // The argument points to the seconds passed, which the centre's spring and the target use
        // for their motion.
        Update(*c, *static_cast<const float*>(arg));
        return 0;
    default:
        // The compass's own messages are one unbroken range from COMPASS_MSG_DROP to
        // COMPASS_MSG_IS_PLACED. A message numbered outside it would never reach OnOwnMessage.
        if (hdr->msgId >= COMPASS_MSG_DROP && hdr->msgId <= COMPASS_MSG_IS_PLACED)
            return OnOwnMessage(*c, hdr->msgId, arg, out);
        if (hdr->msgId >= UI_GAME_EVENT_FIRST)
            return OnGameEvent(*c, hdr->msgId, arg);
        return FrameDefProc(hdr, arg, out);
    }
}
