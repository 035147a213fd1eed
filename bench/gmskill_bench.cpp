// Skill descriptions per second: every demo skill row described over attribute levels 0-12 by
// the description helpers, beside the same coded texts encoded directly from ids and numbers
// worked out beforehand (ratio = anchor time / project time; goal 0.6). The helpers read the
// row, scale its three values, pick the type line and name the attribute or title on every
// call; the anchor only encodes. Processor time of the calling thread; scratch buffers are
// recycled after each description, as a frame would.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <string>
#include <vector>

#include "benchpair.h"
#include "engine/text/textapi.h"
#include "hv/const/constitem.h"
#include "hv/const/constskill.h"
#include "hv/const/constworld.h"
#include "hv/pref/prefint.h"
#include "hv/ui/game/gmapi.h"
#include "hv/ui/game/skill/gmskhelpers.h"

namespace {

constexpr uint32_t LOW = 0, HIGH = 12;
constexpr uint32_t CONCISE = 1;

// What one description is made of, worked out from the row once.
struct Parts {
    uint32_t typeLine; // 1: none
    uint32_t text;     // the description's text id
    uint32_t lineText; // 878 attribute, 97702 title, 1 neither
    uint32_t lineName; // the attribute's or title's name
    uint32_t low[3], high[3];
    bool grows[3];
};

std::vector<Parts> PartsOfEveryRow() {
    static const unsigned words[3] = {CONST_SKILL_WORD_VALUES + 2, CONST_SKILL_WORD_VALUES + 4,
                                      CONST_SKILL_WORD_VALUES};
    std::vector<Parts> all;
    for (uint32_t skill = 0; skill < CONST_SKILLS; ++skill) {
        const ConstSkillRow& row = *ConstSkillGet(skill);
        Parts parts = {};
        parts.typeLine = GmSkillGetTypeTextId(skill, 0);
        parts.text = row.words[CONST_SKILL_WORD_CONCISE];
        const uint32_t title = ConstSkillByte(row, CONST_SKILL_BYTE_TITLE);
        const uint32_t attribute = ConstSkillByte(row, CONST_SKILL_BYTE_ATTRIBUTE);
        if (title != CONST_SKILL_TITLE_NONE) {
            parts.lineText = GM_TEXT_TITLE;
            parts.lineName = ConstTitleGetClientData(title)->name;
        } else if (attribute != CONST_SKILL_ATTRIBUTE_NONE &&
                   row.words[CONST_SKILL_WORD_TYPE] != GM_SKILL_TYPE_NO_ATTRIBUTE_LINE) {
            parts.lineText = GM_TEXT_ATTRIBUTE;
            parts.lineName = ConstAttribGetName(attribute);
        } else {
            parts.lineText = GM_TEXT_EMPTY;
        }
        for (unsigned p = 0; p < 3; ++p) {
            const int32_t first = int32_t(row.words[words[p]]);
            const int32_t last = int32_t(row.words[words[p] + 1]);
            parts.low[p] = uint32_t(ConstSkillScaleValue(LOW, first, last));
            parts.high[p] = uint32_t(ConstSkillScaleValue(HIGH, first, last));
            parts.grows[p] = first != last;
        }
        all.push_back(parts);
    }
    return all;
}

// The anchor: the same coded text encoded straight from its parts.
const char16_t* Encode(const Parts& parts, TextBuffer params[3]) {
    for (unsigned p = 0; p < 3; ++p) {
        TextBuffer& buffer = params[p];
        buffer.Shrink(0);
        if (parts.grows[p])
            TextAppendParamsToBuffer(&buffer, GM_TEXT_LITERAL, TEXT_PARAM_STR1, u"<c=#8fff8f>", 0);
        if (parts.low[p] == parts.high[p])
            TextAppendParamsToBuffer(&buffer, GM_TEXT_NUMBER, TEXT_PARAM_NUM1, parts.low[p], 0);
        else
            TextAppendParamsToBuffer(&buffer, GM_TEXT_RANGE, TEXT_PARAM_NUM1, parts.low[p],
                                     TEXT_PARAM_NUM1 + 1, parts.high[p], 0);
        if (parts.grows[p])
            TextAppendParamsToBuffer(&buffer, GM_TEXT_LITERAL, TEXT_PARAM_STR1, u"</c>", 0);
    }
    const char16_t* line =
        parts.lineText == GM_TEXT_EMPTY
            ? TextEncode(GM_TEXT_EMPTY)
            : TextEncodeParams(parts.lineText, TEXT_PARAM_CODED1, TextEncode(parts.lineName), 0);
    const char16_t* description =
        TextEncodeParams(parts.text, TEXT_PARAM_CODED1, params[0].Ptr(), TEXT_PARAM_CODED1 + 1,
                         params[1].Ptr(), TEXT_PARAM_CODED1 + 2, params[2].Ptr(), 0);
    if (parts.typeLine == GM_TEXT_EMPTY)
        return TextEncodeParams(GM_TEXT_UNTYPED, TEXT_PARAM_CODED1, description,
                                TEXT_PARAM_CODED1 + 1, line, 0);
    return TextEncodeParams(GM_TEXT_TYPED, TEXT_PARAM_CODED1, TextEncode(parts.typeLine),
                            TEXT_PARAM_CODED1 + 1, description, TEXT_PARAM_CODED1 + 2, line, 0);
}

void BM_SkillDescriptions(benchmark::State& state) {
    PrefGetState().initialized = 1; // the concise flag is read as set by the options (off)
    const std::vector<Parts> parts = PartsOfEveryRow();
    TextBuffer params[3];
    // Both sides must build the same texts, or the figures compare different work.
    for (uint32_t skill = 0; skill < CONST_SKILLS; ++skill) {
        const std::u16string ours = GmSkillGetDescription(skill, LOW, HIGH, CONCISE);
        if (ours != Encode(parts[skill], params)) {
            state.SkipWithError(("skill " + std::to_string(skill) + " differs").c_str());
            return;
        }
        TextRecycleBuffers();
    }
    size_t words = 0;
    const auto describe = [&] {
        for (uint32_t skill = 0; skill < CONST_SKILLS; ++skill) {
            words += GmSkillGetDescription(skill, LOW, HIGH, CONCISE)[1];
            TextRecycleBuffers();
        }
    };
    const auto encode = [&] {
        for (uint32_t skill = 0; skill < CONST_SKILLS; ++skill) {
            words += Encode(parts[skill], params)[1];
            TextRecycleBuffers();
        }
    };
    CBenchPair pair(BENCH_THREAD_CPU);
    for (auto _ : state)
        pair.Run(describe, encode);
    pair.Report(state, 0, "encode");
    state.counters["hv_descriptions_per_s"] =
        double(CONST_SKILLS) * double(state.iterations()) / pair.ProjectSeconds();
    benchmark::DoNotOptimize(words);
    std::printf("skill descriptions: ratio %.2f (anchor time / ours; goal 0.6)\n",
                pair.AnchorSeconds() / pair.ProjectSeconds());
}
BENCHMARK(BM_SkillDescriptions)->Unit(benchmark::kMillisecond);

} // namespace
