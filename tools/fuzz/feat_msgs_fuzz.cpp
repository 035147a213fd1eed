// libFuzzer target for the feat board under the server's feat results: the board is open
// while the input plays a run of operations, each a selector byte and its bytes: the event that
// shows a feat (any index), results (401) and group ends (402) encoded as a server would send
// them, clock steps across the 30-second poll and the cache's minute, page changes, result
// tooltips for any rank and renders. Whatever the server sends, the board and its tooltips
// reach no assertion and touch no memory they do not own.
#include <cstdint>
#include <string>
#include <vector>

#include "engine/controls/ctlapi.h"
#include "engine/text/textapi.h"
#include "frame_fuzz.h"
#include "hv/mission/cli/mscliint.h"
#include "hv/mission/cli/mscliproto.h"
#include "hv/ui/game/feat/featapi.h"

namespace {

constexpr uint32_t SHOW_FEAT = UI_MSG_CHAR_CINEMATIC_FIRST + 2;

// Mostly feats of the table, now and then any index.
uint32_t Feat(FuzzReader& in) {
    const uint8_t b = in.Byte();
    return b < 0xF0 ? b % (FEATS + 1) : in.Word();
}

void Result(FuzzReader& in, FuzzGameLink& link) {
    const uint32_t feat = Feat(in) & 0xFFFF, members = in.Byte() & 1, type = in.Byte() % 5;
    const uint32_t rank = in.Byte() % 24, score = in.Word();
    const std::u16string text = in.Text(9);
    std::u16string names[MISSION_FEAT_NAMES];
    const uint32_t count = in.Byte() % (MISSION_FEAT_NAMES + 1);
    std::vector<uintptr_t> slots = {MISSION_SRV_FEAT,        feat, members, type, rank, score,
                                    uintptr_t(text.c_str()), count};
    for (uint32_t i = 0; i < count; ++i) {
        names[i] = in.Text(9);
        slots.push_back(uintptr_t(names[i].c_str()));
    }
    link.Inject(slots);
}

void Operate(FuzzReader& in, FuzzGameLink& link, uint32_t board) {
    switch (in.Byte() % 8) {
    case 0: {
        const uint32_t record[2] = {in.Word(), Feat(in)};
        FrameBroadcastMsg(SHOW_FEAT, record, nullptr);
        break;
    }
    case 1:
    case 2:
        Result(in, link);
        break;
    case 3:
        link.Inject({MISSION_SRV_FEAT_GROUP_DONE, Feat(in) & 0xFFFF, in.Byte() % 5u});
        break;
    case 4: { // seconds up to a little over a minute
        const uint32_t ms = uint32_t(in.Byte()) * 256;
        FuzzFrameScene::Tick(ms);
        break;
    }
    case 5:
        if (const uint32_t pages = FrameGetChild(board, FEAT_BOARD_PAGES))
            CtlPageSetCurrent(pages, int32_t(in.Byte() % FEAT_MEDAL_TYPES));
        break;
    case 6: { // a result's tooltip, then gone again
        const FeatDetailParams params = {Feat(in), in.Byte() % 5u, in.Byte() % 24u};
        const uint32_t detail = FrameCreate(board, 0, 50, FeatDetailProc,
                                            reinterpret_cast<uintptr_t>(&params), nullptr);
        FuzzFrameScene::Tick(16);
        if (detail)
            FrameDestroy(detail);
        break;
    }
    default: {
        FuzzFrameScene::Render(board, float(in.Byte()) / 64);
        break;
    }
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    FuzzFrameScene scene;
    FuzzGameLink link;
    const uint32_t board = FrameCreate(scene.Parent(), 0x20, 12, FeatBoard, 0, nullptr);
    FrameSetRect(board, {100, 100}, {400, 500});
    FuzzFrameScene::Tick(16);

    FuzzReader in = {data, size};
    FuzzFrameScene::Play(in, [&] { Operate(in, link, board); });
    return 0;
}
