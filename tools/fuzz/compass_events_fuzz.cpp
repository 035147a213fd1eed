// libFuzzer target for the compass under the server's words: the compass is painted on a game
// map with two heroes while the input plays a run of operations, each a selector byte and its
// bytes: strokes and pings of party members, called targets, hero and party flag reports,
// markers (any id, position, flags and icon), quest marker events, explored-area changes, the
// compass's own messages (flag keys, clear, path, place) and mouse strokes, ticks and renders.
// Whatever the servers put in the records, the compass reaches no assertion, touches no memory
// it does not own and sends at most 16 knots a stroke message.
#include <cstdint>
#include <string>
#include <vector>

#include "engine/frame/frameapi.h"
#include "engine/frame/frint.h"
#include "frame_fuzz.h"
#include "fuzz_util.h"
#include "hv/agentview/avflag.h"
#include "hv/agentview/avtrigger.h"
#include "hv/char/cli/charcliapi.h"
#include "hv/char/cli/charcliquest.h"
#include "hv/mission/cli/mscliapi.h"
#include "hv/mission/cli/mscliint.h"
#include "hv/mission/cli/msclisession.h"
#include "hv/party/cli/pycliapi.h"
#include "hv/ui/game/compass/compass.h"

namespace {

constexpr uint32_t QUEST_EVENTS[] = {UI_MSG_CHAR_QUEST_ADDED,      UI_MSG_CHAR_QUEST_MARKER,
                                     UI_MSG_CHAR_QUEST_ACTIVE,     UI_MSG_CHAR_QUEST_MARKER_SET,
                                     UI_MSG_CHAR_QUEST_DESELECTED, UI_MSG_CHAR_QUEST_REMOVED};

// Mostly points near the demo area, now and then any float the input holds.
float Coord(FuzzReader& in) {
    const uint8_t b = in.Byte();
    return b < 0xE0 ? float(int32_t(in.Word() % 20000) - 10000) : in.Float();
}

void Heroes() {
    for (uint32_t n = 1; n <= 2; ++n) {
        CharCliHeroDataDesc desc = {};
        desc.hero = n;
        desc.name = u"Hero";
        CharCliHeroDataAdd(desc);
        CharCliHeroActivate(n, 100 + n, 0, 0);
    }
}

void Mouse(FuzzReader& in, uint32_t compass, uint32_t msg) {
    FrameMouseMsg mouse = {in.Byte() % 2u, 0, in.Float(), in.Float(), 1, 1, 0};
    if (in.Byte() & 1) { // mostly on the frame
        mouse.x = float(in.Byte()) / 128 - 1;
        mouse.y = float(in.Byte()) / 128 - 1;
    }
    IFrameSend(compass, msg, &mouse, nullptr);
}

void Operate(FuzzReader& in, uint32_t compass) {
    switch (in.Byte() % 14) {
    case 0: { // a party member's stroke
        int32_t pairs[32] = {};
        const uint32_t count = in.Byte() % 17;
        for (uint32_t i = 0; i < 2 * count; ++i)
            pairs[i] = int32_t(in.Word());
        const CharCliMinimapDrawEvent draw = {in.Word() % 4, in.Word() % 12, count, pairs};
        FrameBroadcastMsg(UI_MSG_CHAR_MINIMAP_DRAW, &draw, nullptr);
        break;
    }
    case 1: {
        const int32_t ping[3] = {int32_t(in.Word()), int32_t(in.Word()), int32_t(in.Word())};
        FrameBroadcastMsg(UI_MSG_CHAR_COMPASS_PING, ping, nullptr);
        break;
    }
    case 2: {
        const PartyCliMarkEvent mark = {in.Word(), in.Word() % 300, in.Word()};
        FrameBroadcastMsg(UI_MSG_PARTY_MARK, &mark, nullptr);
        break;
    }
    case 3: {
        const CharCliHeroMoveEvent move = {100 + in.Byte() % 4u,
                                           {Coord(in), Coord(in), in.Byte() % 3u, 0}};
        FrameBroadcastMsg(UI_MSG_CHAR_HERO_MOVE_POINT, &move, nullptr);
        break;
    }
    case 4:
        CharCliSetMapFlag({Coord(in), Coord(in), in.Byte() % 3u, 0});
        break;
    case 5: {
        const std::u16string name = in.Text(12);
        CharCliMarkerAdd(in.Byte() < 0xF0 ? in.Byte() % 40u : in.Word(),
                         {Coord(in), Coord(in), 0, 0}, in.Byte() % 12u, in.Byte() % 4u, in.Word(),
                         name.c_str());
        break;
    }
    case 6:
        CharCliMarkerRemove(in.Byte() % 40u);
        break;
    case 7: {
        const uint32_t event = QUEST_EVENTS[in.Byte() % std::size(QUEST_EVENTS)];
        const CharCliQuestEvent quest = {in.Word() % 8, {Coord(in), Coord(in), 0, 0}, 0, 0};
        FrameBroadcastMsg(event, &quest, nullptr);
        break;
    }
    case 8:
        if (in.Byte() & 1)
            CharCliMapBitsMark(in.Byte(), in.Byte());
        else
            FrameBroadcastMsg(UI_MSG_CHAR_MAP_EXPLORED, nullptr, nullptr);
        break;
    case 9: {
        const uint32_t key = in.Byte() % 10;
        FrameSendMsg(compass, COMPASS_MSG_FLAG_KEY, reinterpret_cast<void*>(uintptr_t(key)),
                     nullptr);
        break;
    }
    case 10: {
        float points[16];
        const uint32_t count = in.Byte() % 9;
        for (float& p : points)
            p = Coord(in);
        const CompassPathMsg path = {count, points};
        FrameSendMsg(compass, COMPASS_MSG_PATH, &path, nullptr);
        break;
    }
    case 11: {
        const float at[2] = {Coord(in), Coord(in)};
        if (in.Byte() & 1)
            FrameSendMsg(compass, COMPASS_MSG_PLACE, at, nullptr);
        else
            FrameSendMsg(compass, COMPASS_MSG_CLEAR_FLAGS, nullptr, nullptr);
        break;
    }
    case 12: {
        static constexpr uint32_t MOUSE[] = {FRAME_MSG_MOUSE_DOWN, FRAME_MSG_MOUSE_MOVE,
                                             FRAME_MSG_MOUSE_UP};
        Mouse(in, compass, MOUSE[in.Byte() % 3]);
        break;
    }
    default:
        FuzzFrameScene::Tick(uint32_t(in.Byte()) * 4);
        FuzzFrameScene::Render(compass, float(in.Byte()) / 128);
        break;
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    FuzzFrameScene scene;
    FuzzGameLink link;
    MissionCliContext& mission = *MissionCliGetContext();
    mission.map = MISSION_MAP_GAME;
    Heroes();
    const uint32_t compass = FrameCreate(scene.Parent(), 0, 13, GmCompassProc, 0, u"Compass");
    FrameSetRect(compass, {800, 500}, {200, 220});
    FuzzFrameScene::Tick(16);

    FuzzReader in = {data, size};
    FuzzFrameScene::Play(in, [&] { Operate(in, compass); });
    FrameDestroy(compass);
    // The hero flags' markers outlive the compass, as in the game; the next input starts bare,
    // their effects gone as the agent view's shutdown takes them.
    for (uint32_t flag = 0; flag < AV_FLAGS; ++flag)
        AvFlagClear(flag);
    GhostShutdown();
    return 0;
}
