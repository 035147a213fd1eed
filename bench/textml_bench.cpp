// Marked-up text: a 20,000-character text with tags measured by the marked-up text control
// (one markup pass: tags read, each styled piece laid out on from where the last stopped),
// against laying out the same text without its tags with the same font in one piece (the
// anchor). Both count the characters shown; the ratio is the tag language's overhead.
#include <benchmark/benchmark.h>

#include <string>
#include <vector>

#include "benchpair.h"
#include "engine/controls/ctlapi.h"
#include "engine/frame/frint.h"

namespace {

constexpr size_t TEXT_CHARS = 20000;
constexpr float WIDTH = 600;
constexpr float ROOM = 100000; // every line fits

struct Pending {
    FrameTextResult result;
    void* param;
    std::u16string coded;
};

std::vector<Pending>& Decodes() {
    static std::vector<Pending> s_decodes;
    return s_decodes;
}

void Decode(const char16_t* coded, FrameTextResult result, void* param) {
    Decodes().push_back({result, param, coded});
}

void Cancel(FrameTextResult, void*) {}

const FrameTextDecoder DECODER = {Decode, Cancel};

// Words in runs of bold, colour, underline and links, with a break now and then.
void MakeTexts(std::u16string* marked, std::u16string* plain) {
    const char16_t* words[] = {u"lorem", u"ipsum", u"dolor", u"sit", u"amet", u"elit"};
    for (size_t i = 0; marked->size() < TEXT_CHARS; ++i) {
        std::u16string word = words[i % 6];
        std::u16string open, close;
        switch (i % 8) {
        case 1:
            open = u"<b>", close = u"</b>";
            break;
        case 3:
            open = u"<c=#ff8000>", close = u"</c>";
            break;
        case 5:
            open = u"<u>", close = u"</u>";
            break;
        case 7:
            open = u"<c=@ItemRare>", close = u"</c>";
            break;
        }
        *marked += open + word + close + u" ";
        *plain += word + u" ";
        if (i % 40 == 39) {
            *marked += u"<br>";
            *plain += u"\n";
        }
    }
}

void BM_MarkedUpAgainstPlainLayout(benchmark::State& state) {
    IFrameResetForTests();
    IFrameSetTextDecoder(&DECODER);
    IFrameSystemStart(1024, 768);
    std::u16string marked, plain;
    MakeTexts(&marked, &plain);
    uint32_t ml = FrameCreate(0, 0, 1, CtlTextMlProc, 0, nullptr);
    CtlTextMlSetText(ml, marked.c_str());
    std::vector<Pending> decodes;
    decodes.swap(Decodes());
    for (const Pending& d : decodes)
        d.result(d.param, d.coded.c_str());
    const FrameRectF room = {0, 0, WIDTH, ROOM};
    FramePoint markedSize = {0, 0}, plainSize = {0, 0};
    CBenchPair pair;
    for (auto _ : state) {
        pair.Run(
            [&] {
                markedSize = FrameMeasure(ml, {WIDTH, ROOM});
            },
            [&] {
                plainSize = FrameMeasureText(ml, plain.c_str(), int32_t(plain.size()), &room, 0,
                                             FRAME_TEXT_STYLE_DEFAULT, 0, nullptr);
            });
        benchmark::DoNotOptimize(markedSize);
        benchmark::DoNotOptimize(plainSize);
    }
    pair.Report(state, 0, "plain");
    const double shown = double(plain.size());
    state.counters["markup_Mchars_per_s"] =
        shown * double(state.iterations()) / pair.ProjectSeconds() / 1e6;
    state.counters["plain_Mchars_per_s"] =
        shown * double(state.iterations()) / pair.AnchorSeconds() / 1e6;
    state.counters["text_chars"] = double(marked.size());
    state.counters["markup_height"] = markedSize.y;
    state.counters["plain_height"] = plainSize.y;
    IFrameResetForTests();
    IFrameSetTextDecoder(nullptr);
}
BENCHMARK(BM_MarkedUpAgainstPlainLayout)->Unit(benchmark::kMillisecond);

} // namespace
