// A chat line added to a full chat log (512 lines, the oldest reused): the coded line set, its
// decode answered, the log's passes (quotes, template links, the word filter) run on the
// decoded text and the line laid out at the log's width; against setting the same coded text
// into a bare marked-up text control, answering its decode with the same decoded text and
// laying it out at that width (textml_bench's way). Ratio = anchor time / ours; goal 0.5.
// Processor time of the calling thread.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <string>
#include <vector>

#include "benchpair.h"
#include "engine/controls/ctlapi.h"
#include "engine/frame/frint.h"
#include "engine/text/textapi.h"
#include "hv/pref/prefint.h"
#include "hv/ui/game/chat/gmchatlog.h"

namespace {

constexpr float WIDTH = 400;
constexpr float ROOM = 100000;
constexpr uint32_t CHANNEL = 3;

// What the string tables would give for the line: the sender's link, then the quoted text.
const char16_t* const DECODED =
    u"<a=1>Aria Stormwind</a>: <quote>Looking for a healer and two more for the "
    u"mission, meet at the gate; bring [Heal Party;OQBCAxAgAAAA] and patience";

struct Pending {
    FrameTextResult result;
    void* param;
};

std::vector<Pending>& Decodes() {
    static std::vector<Pending> s_decodes;
    return s_decodes;
}

void Decode(const char16_t*, FrameTextResult result, void* param) {
    Decodes().push_back({result, param});
}

void Cancel(FrameTextResult, void*) {}

const FrameTextDecoder DECODER = {Decode, Cancel};

void AnswerDecodes() {
    std::vector<Pending> decodes;
    decodes.swap(Decodes());
    for (const Pending& d : decodes)
        d.result(d.param, DECODED);
}

uint32_t NewestLine(uint32_t log) {
    uint32_t item = 0, code = 0;
    CtlFrameListFindItem(GmChatLogGetPage(log), CTL_FRAMELIST_LAST, 0, &item, &code);
    return item;
}

void BM_ChatLineAgainstBareText(benchmark::State& state) {
    IFrameResetForTests();
    IFrameSetTextDecoder(&DECODER);
    IFrameSystemStart(1024, 768);
    PrefStateReset();
    PrefGetState().initialized = 1;
    const std::u16string coded =
        TextEncodeParams(GM_CHAT_TEXT_LINE, TEXT_PARAM_STR1, u"Aria Stormwind", TEXT_PARAM_STR1 + 1,
                         u"Looking for a healer", 0);
    const uint32_t log = FrameCreate(0, 0, 1, GmChatLogProc, 0, nullptr);
    FrameSetRect(log, {0, 0}, {WIDTH, 300});
    for (uint32_t i = 0; i < CHAT_LOG_SIZE; ++i)
        GmChatLogAddLine(log, CHANNEL, coded.c_str(), 0, false);
    AnswerDecodes();
    const uint32_t bare = FrameCreate(0, 0, 2, CtlTextMlProc, 0, nullptr);
    FramePoint ours = {}, anchor = {};
    CBenchPair pair(BENCH_THREAD_CPU);
    for (auto _ : state) {
        pair.Run(
            [&] {
                GmChatLogAddLine(log, CHANNEL, coded.c_str(), 0, false);
                AnswerDecodes();
                ours = FrameMeasure(NewestLine(log), {WIDTH, ROOM});
            },
            [&] {
                CtlTextMlSetText(bare, coded.c_str());
                AnswerDecodes();
                anchor = FrameMeasure(bare, {WIDTH, ROOM});
            });
        benchmark::DoNotOptimize(ours);
        benchmark::DoNotOptimize(anchor);
    }
    pair.Report(state, 0, "bare_textml");
    state.counters["log_lines"] = double(GmChatLogGetCount(log));
    state.counters["line_height"] = ours.y;
    state.counters["bare_height"] = anchor.y;
    std::printf("chat line at 512: ratio %.2f (anchor time / ours; goal 0.5)\n",
                pair.AnchorSeconds() / pair.ProjectSeconds());
    IFrameResetForTests();
    IFrameSetTextDecoder(nullptr);
    PrefStateReset();
}
BENCHMARK(BM_ChatLineAgainstBareText)->Unit(benchmark::kMicrosecond);

} // namespace
