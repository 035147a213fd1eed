// libFuzzer target for the map window and the world map screen under the server's map
// messages: the input first picks the map kind, observer mode, the mission and the screen's
// world, then is a run of operations, each a selector byte and its bytes: markers added, changed
// and removed (any id, position and icon, text from the input), explored-map transfers and
// marks, quest records and their events, hero and party flags, mission-bit and guild events,
// ticks, timers, keys, renders, presses, moves, wheel turns and the screen's label and panel
// notifications. Whatever the server sends, neither reaches an assertion, the window keeps its
// zoom within its clamps and the screen its state, zoom blend and visible area.
#include <cmath>
#include <cstdint>
#include <cstring>
#include <vector>

#include "base/rtl/handle.h"
#include "base/rtl/prop.h"
#include "engine/frame/frameapi.h"
#include "engine/frame/frint.h"
#include "engine/frame/frrelation.h"
#include "engine/gr/grapi.h"
#include "engine/gr/img/imgapi.h"
#include "engine/gr/record/recapi.h"
#include "engine/text/textapi.h"
#include "fuzz_util.h"
#include "hv/char/cli/charcliapi.h"
#include "hv/char/cli/charcliquest.h"
#include "hv/const/constmission.h"
#include "hv/const/constworld.h"
#include "hv/mission/cli/mscliint.h"
#include "hv/pref/prefint.h"
#include "hv/ui/game/map/gmmapservices.h"
#include "hv/ui/game/map/gmmapwindow.h"
#include "hv/ui/game/map/gmmapworld.h"
#include "hv/ui/game/map/gmmapworldint.h"

namespace {

constexpr char TARGET[] = "map_msgs_fuzz";
// Added to a game event's number to form the frame message that carries it.
constexpr uint32_t GAME_EVENT = 0x10000000;

using Input = FuzzReader;

void NoDecode(const char16_t*, FrameTextResult, void*) {}
void NoCancel(FrameTextResult, void*) {}
// Both callbacks do nothing, so a text decode that a frame asks for never reports a result during
// the run.
const FrameTextDecoder NO_DECODER = {NoDecode, NoCancel};

uint32_t ParentProc(const FrameMsgHdr* hdr, const void* arg, void* out) {
    return FrameDefProc(hdr, arg, out);
}

// Both frames under test; either may be gone once the screen closes itself.
struct Frames {
    // Frame ids rather than pointers, so that a frame which has been destroyed can still be asked
    // about through FrameIsValid.
    uint32_t window, screen;
};

void Send(uint32_t frame, uint32_t msg, const void* arg) {
    if (FrameIsValid(frame))
        IFrameSend(frame, msg, arg, nullptr);
}

// The window gets the message first. Validity is tested again for the screen, so a handler that
// closes it in between does no harm.
void Send(const Frames& frames, uint32_t msg, const void* arg) {
    Send(frames.window, msg, arg);
    Send(frames.screen, msg, arg);
}

// Finds the screen's own state through the class entry whose procedure is GmMapWorldProc. The
// result is null once the frame is gone, and it must be fetched again after each message, since a
// message may close the screen.
WorldMapScreen* Screen(uint32_t frame) {
    if (!FrameIsValid(frame))
        return nullptr;
    for (const FrameClassEntry& entry : FrameLookup(frame)->classes)
        if (entry.proc == GmMapWorldProc)
            return reinterpret_cast<WorldMapScreen*>(entry.param);
    return nullptr;
}

void CheckScreen(uint32_t frame) {
    WorldMapScreen* screen = Screen(frame);
    if (!screen)
        return;
    if (screen->state >= WORLD_MAP_CREATED)
        FuzzFail(TARGET, "the world map left its states");
    // Written as a negated range test so that a NaN blend fails too; camera.z < 0 || camera.z > 1
    // would let it pass.
    if (!(screen->camera.z >= 0 && screen->camera.z <= 1))
        FuzzFail(TARGET, "the zoom blend left 0..1");
    const GmMapRectF v = WorldMapGetVisibleRect(&screen->camera);
    if (!std::isfinite(v.x0) || !std::isfinite(v.y1) || !(v.x1 > v.x0) || !(v.y1 > v.y0))
        FuzzFail(TARGET, "the world map's visible area is not a rectangle");
}

// The screen's own operations: ticks, timers, keys, mission events and its children's notes.
void OperateScreen(Input& in, uint32_t frame) {
    if (!FrameIsValid(frame))
        return;
    switch (in.Byte() % 6) {
    case 0: {
        // A byte over 256 keeps the tick below one second: 128 gives 0.5 and 255 about 0.996.
        const float seconds = float(in.Byte()) / 256;
        const FrameTickMsg tick = {seconds, seconds};
        Send(frame, FRAME_MSG_TICK, &tick);
        break;
    }
    case 1: {
        const FrameMsgTimer timer = {in.Byte() % 3u, 0};
        Send(frame, FRAME_MSG_TIMER, &timer);
        break;
    }
    case 2: {
        // The mission-map key writes a preference, which needs the program's event context.
        const FrameKeyMsg key = {WORLD_MAP_KEY_TELEPORT, 0, in.Byte() & 7u};
        Send(frame, FRAME_MSG_KEY_DOWN, &key);
        break;
    }
    case 3: {
        static const uint32_t events[] = {201, 202, 203, 217};
        Send(frame, GAME_EVENT + events[in.Byte() % 4], nullptr);
        break;
    }
    case 4: { // a click, a double click or a travel request from a child
        // The children are collected first so that one byte can pick among them by index. The
        // empty test must come before the modulo, which would otherwise divide by zero.
        std::vector<uint32_t> children;
        for (uint32_t child = FrameGetRelation(frame, FRAME_REL_FIRST_CHILD, 0); child;
             child = FrameGetRelation(frame, FRAME_REL_NEXT, child))
            children.push_back(child);
        if (children.empty())
            break;
        const uint32_t child = children[in.Byte() % children.size()];
        const FrameNotifyMsg note = {child, FrameGetChildCode(child), 6u + in.Byte() % 2u, 0, 0};
        if (note.childCode != WORLD_MAP_CHILD_DIALOG &&
            note.childCode != WORLD_MAP_CHILD_MISSION_MAP)
            Send(frame, FRAME_MSG_CHILD_NOTIFY, &note);
        break;
    }
    default:
        // The flag travels in the pointer value itself, 0 or 1; nothing is pointed at.
        Send(frame, WORLD_MAP_MSG_INPUT, reinterpret_cast<const void*>(uintptr_t(in.Byte() & 1)));
        Send(frame, FRAME_MSG_RENDER, nullptr);
        GrDeviceFlush(nullptr);
        break;
    }
}

// Braces fix the reading order from left to right, so the same input gives the same marker with
// any compiler. Passing these reads as function arguments would lose that.
CharCliQuestMarker Marker(Input& in) {
    return {in.Float(), in.Float(), in.Word(), in.Word()};
}

// Runs one operation, chosen by the first byte modulo 13, with 12 falling to the wheel in the
// default case. Where an operation changes the client's stored state, it does so before sending
// the matching event, so the frames see the new state when they handle it.
void Operate(Input& in, const Frames& frames) {
    const uint32_t window = frames.window;
    char16_t text[8] = {};
    switch (in.Byte() % 13) {
    case 0: { // a marker
        // The range runs 16 past CHAR_MARKER_IDS, so ids beyond the limit are tried as well.
        const uint32_t id = in.Word() % (CHAR_MARKER_IDS + 16);
        const CharCliQuestMarker at = Marker(in);
        const uint32_t state = in.Byte() % 9, valueA = in.Word(), valueB = in.Word();
        // Only seven of the eight characters are filled, which keeps the last one as the
        // terminator; a zero byte ends the text sooner.
        for (int i = 0; i < 7; ++i)
            text[i] = char16_t(in.Byte());
        CharCliMarkerAdd(id, at, state, valueA, valueB, text);
        Send(frames, GAME_EVENT + 143, reinterpret_cast<const void*>(uintptr_t(id)));
        break;
    }
    case 1: {
        const uint32_t id = in.Word() % (CHAR_MARKER_IDS + 16);
        CharCliMarkerRemove(id);
        Send(frames, GAME_EVENT + 143, reinterpret_cast<const void*>(uintptr_t(id)));
        break;
    }
    case 2: { // an explored-map transfer
        const uint32_t x = (in.Byte() % 5) * 32, y = in.Byte() * 4, bytes = in.Byte() * 4;
        CharCliAccumMapInit(x, y, bytes);
        // The word count is drawn apart from the byte count given to CharCliAccumMapInit, so the
        // two need not agree: a byte count of 8 may be followed by three words, or by none.
        std::vector<uint32_t> words(in.Byte());
        for (uint32_t& word : words)
            word = in.Word();
        CharCliAccumMapData(uint32_t(words.size()), words.data());
        Send(frames, GAME_EVENT + 142, nullptr);
        break;
    }
    case 3:
        CharCliMapBitsMark(in.Word() % 5000, in.Word() % 5000);
        Send(frames, GAME_EVENT + 142, nullptr);
        break;
    case 4: { // quests
        const uint32_t id = in.Byte();
        const CharCliQuestMarker at = Marker(in);
        // The mission id can reach MISSIONS + 1, beyond the highest value the setup gives the
        // current mission.
        CharCliQuestAdd(id, at, in.Word() % (MISSIONS + 2), 0, {u"", u"", u""}, 0);
        if (in.Byte() & 1)
            CharCliQuestSetActive(id, at, in.Word() % (MISSIONS + 2));
        break;
    }
    case 5: {
        static const uint32_t events[] = {329, 332, 334, 335};
        // No quest is stored here, so the event may name an id that was never added or has already
        // been removed.
        const CharCliQuestEvent quest = {in.Byte(), Marker(in), in.Word(), in.Word()};
        Send(frames, GAME_EVENT + events[in.Byte() % 4], &quest);
        break;
    }
    case 6: {
        const uint32_t id = in.Byte();
        CharCliQuestRemove(id);
        // This event takes a pointer to the id, unlike the marker event, which carries the id as
        // the pointer value.
        Send(frames, GAME_EVENT + 333, &id);
        if (in.Byte() & 1)
            Send(frames, GAME_EVENT + 331, nullptr);
        break;
    }
    case 7: { // hero and party flags
        const CharCliQuestMarker flag = Marker(in);
        CharCliSetMapFlag(flag);
        Send(window, GAME_EVENT + 159, &flag);
        const CharCliHeroMoveEvent move = {in.Word(), {in.Float(), in.Float(), in.Word(), 0}};
        Send(window, GAME_EVENT + 158, &move);
        break;
    }
    case 8: {
        const float seconds = float(in.Byte()) / 64;
        Send(window, FRAME_MSG_RENDER_ALL, &seconds);
        break;
    }
    case 9:
        Send(window, FRAME_MSG_RENDER, nullptr);
        GrDeviceFlush(nullptr);
        break;
    case 10: {
        const FrameMouseMsg mouse = {in.Byte() % 3u, in.Byte() & 1u, in.Float(), in.Float(), 0,
                                     in.Byte() & 3u, in.Byte()};
        static const uint32_t msgs[] = {FRAME_MSG_MOUSE_DOWN, FRAME_MSG_MOUSE_MOVE,
                                        FRAME_MSG_MOUSE_UP};
        // The message is picked independently of earlier ones, so a move or a release can arrive
        // without a press before it.
        Send(frames, msgs[in.Byte() % 3], &mouse);
        break;
    }
    case 11:
        OperateScreen(in, frames.screen);
        break;
    default: {
        const FrameMouseMsg wheel = {in.Word(), 0, 0, 0, 0, 0, 0};
        Send(window, FRAME_MSG_MOUSE_WHEEL, &wheel);
        const float zoom = GmMapGetServices().getZoom();
        // Checked straight after the wheel turn; the negated form makes a NaN zoom fail as well.
        if (!(zoom >= GM_MAP_ZOOM_MIN && zoom <= GM_MAP_ZOOM_MAX))
            FuzzFail(TARGET, "the zoom left its clamps");
        break;
    }
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static const bool s_started = [] {
        ImgStartup();
        RecStart(RecProfile());
        return true;
    }();
    (void)s_started;
    PropContext* context = PropContextCreate(PROP_CONTEXT_INTERACTIVE);
    PropContextSet(context);
    HGrDevice device = GrDeviceCreate(DDI_INTERFACE_DX9, 0, nullptr);
    IFrameResetForTests();
    IFrameSetTextDecoder(&NO_DECODER);
    IFrameSystemStart(1024, 768);
    PrefGetState().initialized = 1; // read only: every flag as the program starts it

    // The setup reads its choices before the first operation, in a fixed order. Adding, dropping
    // or moving a read shifts the meaning of all later bytes and so changes what saved inputs do.
    Input in = {data, size};
    MissionCliContext& mission = *MissionCliGetContext();
    // Set before the frames are created, so they already find the map kind, observer flag and
    // mission during creation.
    mission.map = in.Byte() % 3;
    mission.playerFlags = (in.Byte() & 1) ? PLAYER_FLAG_OBSERVER : 0;
    mission.missionId = in.Word() % (MISSIONS + 1);
    const uint32_t parent = FrameCreate(0, 0, 1, ParentProc, 0, nullptr);
    const uint32_t window = FrameCreate(parent, 0x20, 23, MapWindow, 0, u"MapWindow");
    // Each side is a byte times 4, from 0 to 1020, so empty layouts occur too.
    const FrameLayoutMsg layout = {float(in.Byte() * 4), float(in.Byte() * 4), {}};
    Send(window, FRAME_MSG_LAYOUT, &layout);
    const uint32_t screen =
        FrameCreate(parent, 0, 133, GmMapWorldProc, in.Byte() % (WORLDS + 1), nullptr);
    const FrameLayoutMsg screenLayout = {float(in.Byte() * 8), float(in.Byte() * 8), {}};
    Send(screen, FRAME_MSG_LAYOUT, &screenLayout);
    const Frames frames = {window, screen};
    // At most 256 operations run, which bounds the time spent on a long input; any bytes left over
    // are ignored.
    for (int operations = 0; !in.Done() && operations < 256; ++operations) {
        Operate(in, frames);
        CheckScreen(screen);
        TextRecycleBuffers();
    }

    // An operation may already have closed the screen.
    if (FrameIsValid(screen))
        FrameDestroy(screen);
    FrameDestroy(window);
    GrDeviceFlush(device);
    IFrameResetForTests();
    IFrameSetTextDecoder(nullptr);
    HandleClose(device);
    // The context is taken out of use before it is destroyed, so the current context never refers
    // to a freed one.
    PropContextSet(nullptr);
    PropContextDestroy(context);
    return 0;
}
