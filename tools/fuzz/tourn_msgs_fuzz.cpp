// libFuzzer target for the automated tournament window under the server's tournament messages:
// the window is open while the input plays a run of operations, each a selector byte and its
// bytes: batches, tournament records added, replaced and removed, party entries, matches and
// round commits (366-376) encoded as a server would send them; the window shown on a
// tournament, on the list or on another instance, the stored filter and collapsed categories,
// clock steps across the 5-second poll and renders. Whatever the server sends, the window
// reaches no assertion and never shows an instance of 0.
#include <cstdint>
#include <string>
#include <vector>

#include "engine/controls/ctlapi.h"
#include "frame_fuzz.h"
#include "fuzz_util.h"
#include "hv/mission/cli/mscliproto.h"
#include "hv/pref/prefapi.h"
#include "hv/pref/prefint.h"
#include "hv/ui/game/autotourn/atnapi.h"
#include "hv/ui/game/autotourn/atncontext.h"

namespace {

constexpr char TARGET[] = "tourn_msgs_fuzz";

// Mostly a handful of tournaments, now and then any id.
uint32_t Id(FuzzReader& in) {
    const uint8_t b = in.Byte();
    return b < 0xF8 ? b % 6 + 1 : in.Word();
}

// Small numbers most of the time.
uint32_t Small(FuzzReader& in, uint32_t range) {
    const uint8_t b = in.Byte();
    return b < 0xF0 ? b % range : in.Word();
}

void Tournament(FuzzReader& in, FuzzGameLink& link, uint32_t msg) {
    std::vector<uintptr_t> slots = {msg, Id(in)};
    slots.push_back(in.Byte() & 1);  // map kind
    slots.push_back(in.Word());      // name
    slots.push_back(in.Word());      // description text
    slots.push_back(Small(in, 600)); // seconds already run
    slots.push_back(Small(in, 5000));
    slots.push_back(Small(in, 5000));
    slots.push_back(Small(in, 5000)); // start
    for (int i = 0; i < 5; ++i)       // state, kind, numbers, type
        slots.push_back(Small(in, 4));
    for (int i = 0; i < 5; ++i) // rounds, round, instances, type values
        slots.push_back(Small(in, 6));
    slots.push_back(in.Word());     // extra value
    slots.push_back(Small(in, 7));  // period
    slots.push_back(Small(in, 34)); // ticket type
    slots.push_back(in.Word());     // ticket count
    slots.push_back(Small(in, 4));  // notice
    link.Inject(slots);
}

void Match(FuzzReader& in, FuzzGameLink& link) {
    const std::u16string name = in.Text(8), tag = in.Text(5);
    std::vector<uintptr_t> slots = {MISSION_SRV_TOURN_MATCH, in.Byte(), uintptr_t(name.c_str()),
                                    uintptr_t(tag.c_str())};
    const uint8_t opponent = in.Byte();
    slots.push_back(opponent < 0xF0 ? opponent % 8 : 0xFFFF);
    for (int i = 0; i < 4; ++i)
        slots.push_back(in.Byte());
    slots.push_back(in.Byte() * 60u);
    slots.push_back(in.Byte() * 60u);
    for (int i = 0; i < 4; ++i)
        slots.push_back(in.Byte());
    slots.push_back(in.Byte() * 60u);
    slots.push_back(in.Byte() * 60u);
    for (int i = 0; i < 3; ++i)
        slots.push_back(Small(in, 3));
    slots.push_back(Small(in, 15));
    link.Inject(slots);
}

void Window(FuzzReader& in, uint32_t window) {
    const uint32_t view = FrameGetChild(window, ATN_MAIN_PARTIES);
    const uint32_t panel = FrameGetChild(window, ATN_MAIN_LIST);
    switch (in.Byte() % 6) {
    case 0: {
        const uint32_t record[1] = {Id(in) % 8};
        FrameSendMsg(window, ATN_MAIN_MSG_SHOW, record, nullptr);
        break;
    }
    case 1:
        if (panel)
            FrameNotify(FrameGetChild(panel, ATN_PANEL_VIEW), CTL_BTN_NOTIFY_CLICK, 0, 0);
        break;
    case 2:
        if (view)
            FrameNotify(FrameGetChild(view, ATN_VIEW_BACK), CTL_BTN_NOTIFY_CLICK, 0, 0);
        break;
    case 3:
        if (view && FrameIsShown(view))
            FrameNotify(FrameGetChild(view, ATN_VIEW_INSTANCES), CTL_DROPLIST_NOTIFY_CHANGED,
                        Small(in, 5), 0);
        break;
    case 4: // what the player chose before (stored, as a tick would have flushed it)
        PrefGetState().values[PREF_VALUE_AUTO_TOURN_PARTY_SORT] = in.Byte() % 3;
        PrefGetState().flags[ATN_PREF_FLAG_ROUND_COLLAPSED] = in.Byte() & 1;
        PrefGetState().flags[ATN_PREF_FLAG_EVERYONE_COLLAPSED] = in.Byte() & 1;
        break;
    default:
        FuzzFrameScene::Render(window, float(in.Byte()) / 64);
        break;
    }
    if (view && FrameIsValid(view) && FrameIsShown(view)) {
        AtnViewState state = {};
        FrameSendMsg(view, ATN_VIEW_MSG_STATE, nullptr, &state);
        if (state.tournId && !state.instanceId)
            FuzzFail(TARGET, "the party view shows instance 0");
    }
}

void Operate(FuzzReader& in, FuzzGameLink& link, uint32_t window) {
    switch (in.Byte() % 12) {
    case 0:
        link.Inject({MISSION_SRV_TOURN_BATCH_BEGIN});
        break;
    case 1:
        link.Inject({MISSION_SRV_TOURN_BATCH_END});
        break;
    case 2:
        Tournament(in, link, MISSION_SRV_TOURN_ADD);
        break;
    case 3:
        Tournament(in, link, MISSION_SRV_TOURN_REPLACE);
        break;
    case 4:
        link.Inject(
            {in.Byte() & 1 ? MISSION_SRV_TOURN_REMOVE : MISSION_SRV_TOURN_FREE_ROUNDS, Id(in)});
        break;
    case 5: {
        const std::u16string name = in.Text(8);
        const uint32_t msg =
            in.Byte() & 1 ? MISSION_SRV_TOURN_PARTY_ADD : MISSION_SRV_TOURN_PARTY_UPDATE;
        link.Inject({msg, Id(in), Small(in, 6), Small(in, 14), uintptr_t(name.c_str())});
        break;
    }
    case 6:
        link.Inject({MISSION_SRV_TOURN_PARTY_REMOVE, Id(in), Small(in, 6)});
        break;
    case 7:
    case 8:
        Match(in, link);
        break;
    case 9:
        link.Inject({MISSION_SRV_TOURN_ROUND, Id(in), Small(in, 6), in.Byte()});
        break;
    case 10:
        FuzzFrameScene::Tick(uint32_t(in.Byte()) * 32);
        break;
    default:
        if (FrameIsValid(window))
            Window(in, window);
        break;
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    FuzzFrameScene scene;
    FuzzGameLink link;
    PrefStateReset();
    PrefGetState().initialized = 1;
    AtnContextCreate();
    const uint32_t window = FrameCreate(scene.Parent(), 0x20, 9, AtnMainProc, 0, nullptr);
    FrameSetRect(window, {100, 50}, {600, 700});
    FuzzFrameScene::Tick(16);

    FuzzReader in = {data, size};
    FuzzFrameScene::Play(in, [&] { Operate(in, link, window); });
    if (FrameIsValid(window))
        FrameDestroy(window);
    AtnContextDestroy();
    PrefStateReset();
    return 0;
}
