// libFuzzer target for the score windows under the server's score messages: the summary
// banner, the score boxes and the score chart with its history graph are open while the input
// plays a run of operations, each a selector byte and its bytes: the character channel's
// series words, texts, whole-match sets and time slices (190-193), the mission channel's score
// counters set, removed, resumed and paused (421-424), all encoded as a server would send them
// and decoded by the clients' own tables; clock steps with renders, the chart's kind, scroll
// and series switches, and mouse input on the chart. Whatever the server sends, no window
// reaches an assertion and the graph's scroll never passes its content.
#include <cstdint>
#include <string>
#include <vector>

#include "engine/text/textapi.h"
#include "frame_fuzz.h"
#include "fuzz_util.h"
#include "hv/mission/cli/mscliproto.h"
#include "hv/ui/game/score/scoreapi.h"

namespace {

constexpr char TARGET[] = "score_msgs_fuzz";
constexpr uint32_t BANNER_CODE = 100;

uint32_t s_parent = 0;

// Small numbers most of the time, any word now and then.
uint32_t Count(FuzzReader& in) {
    const uint8_t b = in.Byte();
    return b < 0xF0 ? b % 40 : in.Word();
}

// The game view's routing of the score texts: the first makes the banner, later ones update it.
void RouteCharEvent(uint32_t msg, const void* record, void* out) {
    if (msg != UI_MSG_CHAR_SCORE_TEXT) {
        FrameBroadcastMsg(msg, record, out);
        return;
    }
    if (!record || !s_parent)
        return;
    if (const uint32_t banner = FrameGetChild(s_parent, BANNER_CODE)) {
        FrameSendMsg(banner, SCORE_SUMMARY_MSG_UPDATE, record, nullptr);
        return;
    }
    const uint32_t banner = FrameCreate(s_parent, 0x100, BANNER_CODE, ScoreSummaryProc,
                                        reinterpret_cast<uintptr_t>(record), nullptr);
    FrameSetRect(banner, {312, 40}, {400, 60});
}

void CheckGraph(uint32_t chart) {
    const uint32_t graph = chart ? FrameGetChild(chart, SCORE_CHART_HISTORY) : 0;
    if (!graph)
        return;
    ScoreHistoryState state = {};
    FrameSendMsg(graph, SCORE_HISTORY_MSG_STATE, nullptr, &state);
    if (state.scoreType > 2)
        FuzzFail(TARGET, "the graph shows a kind outside 0-2");
    if (state.enabled.size() != state.teams.size())
        FuzzFail(TARGET, "the graph's series and switches disagree");
}

void Operate(FuzzReader& in, FuzzGameLink& link, uint32_t chart) {
    switch (in.Byte() % 12) {
    case 0: { // series words
        std::vector<uint32_t> words(in.Byte() % 65);
        for (uint32_t& word : words)
            word = in.Byte() < 0x80 ? in.Byte() : in.Word();
        link.Inject({190, uintptr_t(words.size()), uintptr_t(words.data())});
        break;
    }
    case 1: {
        const std::u16string a = in.Text(11), b = in.Text(11);
        link.Inject({191, in.Byte() % 12u, in.Byte() % 12u, in.Byte() % 3u, uintptr_t(a.c_str()),
                     uintptr_t(b.c_str())});
        break;
    }
    case 2:
        link.Inject({192, Count(in), in.Byte() < 0xF0 ? in.Byte() % 8u : in.Word()});
        break;
    case 3:
        link.Inject({193, Count(in), in.Byte() < 0xF0 ? in.Byte() % 8u : in.Word()});
        break;
    case 4: { // a counter
        const std::u16string a = in.Text(11), b = in.Text(11);
        const uint32_t id = in.Byte() % 10, flags = in.Byte(), limit = in.Word() % 600000;
        const uint32_t value = in.Word();
        link.Inject({MISSION_SRV_SCORE_SET, id, flags, limit, uintptr_t(a.c_str()), value,
                     uintptr_t(b.c_str()), in.Word(), in.Byte(), in.Byte()});
        break;
    }
    case 5:
        link.Inject({MISSION_SRV_SCORE_REMOVE, in.Byte() % 10u});
        break;
    case 6:
        link.Inject({MISSION_SRV_SCORE_RESUME, in.Byte() % 10u, in.Word() % 600000});
        break;
    case 7:
        link.Inject({MISSION_SRV_SCORE_PAUSE, in.Byte() % 10u, in.Word() % 600000});
        break;
    case 8:
        FuzzFrameScene::Tick(uint32_t(in.Byte()) * 8);
        break;
    case 9: { // the chart's own controls
        const uint32_t graph = FrameGetChild(chart, SCORE_CHART_HISTORY);
        switch (in.Byte() % 3) {
        case 0:
            FrameSendMsg(graph, SCORE_HISTORY_MSG_KIND,
                         reinterpret_cast<const void*>(uintptr_t(in.Byte() % 3)), nullptr);
            break;
        case 1:
            FrameSendMsg(graph, SCORE_HISTORY_MSG_SCROLL,
                         reinterpret_cast<const void*>(uintptr_t(in.Word() % 100000)), nullptr);
            break;
        default: { // a legend switch: only series the graph shows have one
            ScoreHistoryState state = {};
            FrameSendMsg(graph, SCORE_HISTORY_MSG_STATE, nullptr, &state);
            const uint32_t series = in.Byte(), enabled = in.Byte() & 1u;
            if (state.teams.empty())
                break;
            const ScoreHistoryEnable enable = {series % uint32_t(state.teams.size()), enabled};
            FrameSendMsg(chart, SCORE_CHART_MSG_ENABLE, &enable, nullptr);
            break;
        }
        }
        break;
    }
    case 10: {
        const FrameMouseMsg mouse = {
            in.Byte() % 3u, 0, float(in.Byte()) / 255, float(in.Byte()) / 255, 0,
            in.Byte() & 3u, 0};
        static const uint32_t msgs[] = {FRAME_MSG_MOUSE_DOWN, FRAME_MSG_MOUSE_MOVE,
                                        FRAME_MSG_MOUSE_UP, FRAME_MSG_MOUSE_WHEEL};
        IFrameSend(chart, msgs[in.Byte() % 4], &mouse, nullptr);
        break;
    }
    default: {
        FuzzFrameScene::Render(s_parent, float(in.Byte()) / 64);
        break;
    }
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    FuzzFrameScene scene;
    FuzzGameLink link;
    ScoreChartResetForTest();
    CharCliSetBroadcastForTest(RouteCharEvent);
    s_parent = scene.Parent();
    const uint32_t boxes = FrameCreate(s_parent, 768, 2, ScoreBoxListProc, 0, nullptr);
    FrameSetRect(boxes, {800, 200}, {200, 300});
    const uint32_t chart = FrameCreate(s_parent, 0, 59, ScoreChartProc, 0, nullptr);
    FrameSetRect(chart, {100, 200}, {600, 400});
    FuzzFrameScene::Tick(16);

    FuzzReader in = {data, size};
    FuzzFrameScene::Play(in, [&] {
        Operate(in, link, chart);
        CheckGraph(chart);
    });
    return 0;
}
