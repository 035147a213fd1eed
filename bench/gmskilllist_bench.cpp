// The skill lists and the effect monitor. First a list's re-sort: 1,000 player skills ordered
// as a skill list orders them under each of the eight sort methods (group key, group title,
// decoded name), through the frame list's sort function (CtlFrameListSetSortFunc) over 1,000
// item frames, against std::sort with the same comparator over the same keys and names; both
// start from the same shuffled order each run. Ratio = std::sort time / ours (goal 0.5). The
// frame creation is timed apart and printed. Then "Effects" with 60 icons, their timers running
// and some blinking, and one floater in flight: microseconds per headless frame (goal: under
// 1% of a 60 Hz frame, 167 us). Release build; processor time of the calling thread.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <numeric>
#include <random>
#include <string>
#include <vector>

#include "benchheadless.h"
#include "benchpair.h"

#include "base/rtl/prop.h"
#include "base/rtl/rtltime.h"
#include "base/rtl/str.h"
#include "engine/controls/ctlapi.h"
#include "engine/frame/frrelation.h"
#include "engine/text/textapi.h"
#include "hv/char/cli/charcliapi.h"
#include "hv/const/constskill.h"
#include "hv/mission/cli/mscliapi.h"
#include "hv/mission/cli/mscliint.h"
#include "hv/mission/cli/msclisession.h"
#include "hv/pref/prefint.h"
#include "hv/ui/game/controls/gmctlsklist.h"
#include "hv/ui/game/gmapi.h"
#include "hv/ui/game/hud/gmeffect.h"

namespace {

constexpr uint32_t ENTRIES = 1000;

// What the list's order reads of one entry.
struct Keyed {
    int32_t key;
    std::u16string title, name;
    uint32_t code;
};

std::vector<Keyed>& Records() {
    static std::vector<Keyed> s_records;
    return s_records;
}

// a after b: key, then title, then name, then the adding order.
bool After(const Keyed& a, const Keyed& b) {
    if (a.key != b.key)
        return a.key > b.key;
    if (int order = StrCmp(a.title.c_str(), b.title.c_str()))
        return order > 0;
    if (int order = StrCmp(a.name.c_str(), b.name.c_str()))
        return order > 0;
    return a.code > b.code;
}

// The item frames' records by frame id, as a list keeps what it sorts by beside its items.
std::vector<const Keyed*>& ByFrame() {
    static std::vector<const Keyed*> s_byFrame;
    return s_byFrame;
}

int CompareFrames(uint32_t a, uint32_t b) {
    return After(*ByFrame()[a], *ByFrame()[b]);
}

uint32_t ItemProc(const FrameMsgHdr* hdr, const void* arg, void* out) {
    return FrameDefProc(hdr, arg, out);
}

std::vector<uint32_t> PlayerSkills() {
    std::vector<uint32_t> skills;
    for (uint32_t skill = 1; skill < SKILLS && skills.size() < ENTRIES; ++skill)
        if (ConstSkillByte(*ConstSkillGet(skill), CONST_SKILL_BYTE_PLAYER))
            skills.push_back(skill);
    for (uint32_t skill = 1; skill < SKILLS && skills.size() < ENTRIES; ++skill)
        if (!ConstSkillByte(*ConstSkillGet(skill), CONST_SKILL_BYTE_PLAYER))
            skills.push_back(skill);
    return skills;
}

void BM_SkillListResort(benchmark::State& state) {
    const uint32_t method = uint32_t(state.range(0));
    CBenchHeadless headless;
    std::vector<Keyed>& records = Records();
    records.clear();
    uint32_t code = 1;
    for (uint32_t skill : PlayerSkills()) {
        GmCtlSkillListGrouping g = GmCtlSkillListGroupOf(method, skill, 0);
        records.push_back({g.key, g.title,
                           TextEncode(ConstSkillGet(skill)->words[CONST_SKILL_WORD_NAME]), code++});
    }
    const auto made = std::chrono::steady_clock::now();
    const uint32_t list = FrameCreate(0, 0, 1, CtlFrameListProc, 0, nullptr);
    FrameSetRect(list, {0, 0}, {300, 700});
    std::vector<uint32_t> items;
    for (const Keyed& r : records)
        items.push_back(CtlFrameListAddItem(list, 0, r.code, ItemProc, 0));
    ByFrame().assign(*std::max_element(items.begin(), items.end()) + 1, nullptr);
    for (uint32_t i = 0; i < items.size(); ++i)
        ByFrame()[items[i]] = &records[i];
    const double creation =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - made).count();

    std::mt19937 random(7 + method);
    std::vector<uint32_t> order(records.size());
    CBenchPair pair(BENCH_THREAD_CPU);
    std::vector<const Keyed*> anchor;
    for (auto _ : state) {
        std::iota(order.begin(), order.end(), 0u);
        std::shuffle(order.begin(), order.end(), random);
        CtlFrameListSetSortFunc(list, nullptr);
        for (uint32_t i = 0; i < order.size(); ++i)
            FrameSetSiblingOrder(items[order[i]], FRAME_ORDER_BEFORE, 0);
        anchor.clear();
        for (uint32_t i : order)
            anchor.push_back(&records[i]);
        pair.Run([&] { CtlFrameListSetSortFunc(list, CompareFrames); },
                 [&] {
                     std::sort(anchor.begin(), anchor.end(),
                               [](const Keyed* a, const Keyed* b) { return After(*b, *a); });
                 });
    }
    // Both ends agree on the order.
    uint32_t i = 0, mismatches = 0;
    for (uint32_t item = FrameGetRelation(list, FRAME_REL_FIRST_CHILD, 0); item;
         item = FrameGetRelation(list, FRAME_REL_NEXT, item), ++i)
        mismatches += i < anchor.size() && anchor[i]->code != FrameGetChildCode(item);
    pair.Report(state, 0, "std_sort");
    state.counters["mismatches"] = mismatches;
    state.counters["creation_ms"] = creation * 1e3;
    std::printf("skill list sort method %u: %zu entries, frames made in %.2f ms; sort ratio %.2f "
                "(std::sort time / ours; goal 0.5)%s\n",
                method, records.size(), creation * 1e3,
                pair.AnchorSeconds() / pair.ProjectSeconds(), mismatches ? " ORDER DIFFERS" : "");
    FrameDestroy(list);
}
BENCHMARK(BM_SkillListResort)->DenseRange(0, 7)->Unit(benchmark::kMicrosecond);

constexpr uint32_t ME = 3, ME_AGENT = 40, SOURCE = 41;
constexpr uint32_t ICONS = 60;
constexpr uint32_t FRAMES_PER_ROUND = 500; // 8 s: the buffs are given again after it

void GiveBuffs(const std::vector<uint32_t>& skills, uint32_t round) {
    for (uint32_t i = 0; i < ICONS; ++i) {
        const uint32_t buff = 1 + round * ICONS + i;
        if (round)
            CharCliBuffTargetRemove(ME_AGENT, buff - ICONS);
        // Short ones blink through the round, long ones only count down.
        const float duration = (i % 3 == 0) ? 3.0f + float(i % 5) : 30.0f;
        if (i % 4 == 3)
            CharCliBuffTargetAdd(ME_AGENT, SOURCE, skills[i], 0, buff);
        else
            CharCliBuffTargetAddTimed(ME_AGENT, skills[i], 0, buff, duration);
    }
}

void BM_EffectsFrame(benchmark::State& state) {
    PropContext* props = PropContextCreate(PROP_CONTEXT_INTERACTIVE);
    PropContextSet(props);
    TimeSimStart(134000000000000000ull, 100000);
    TimeSimEnable();
    {
        CBenchHeadless headless;
        PrefStateReset();
        PrefGetState().initialized = 1;
        CharCliReset();
        MissionCliResetForTest();
        CharCliPlayerAdd(ME, ME_AGENT, CharCliAppearance{}, u"Me");
        MissionCliGetContext()->playerId = ME;
        MissionCliGetContext()->map = MISSION_MAP_GAME;
        GmContextCreate(); // the help guide hears of the effects' skills
        const std::vector<uint32_t> skills = PlayerSkills();
        const uint32_t window = FrameCreate(0, 0, 75, GmEffectProc, 0, nullptr);
        FrameSetRect(window, {100, 100}, {600, 120});
        FrameSendMsg(window, GM_EFFECT_MSG_SET_AGENT,
                     reinterpret_cast<const void*>(uintptr_t(ME_AGENT)), nullptr);
        GiveBuffs(skills, 0);
        BenchRenderStep();
        uint32_t frames = 0, round = 0;
        double seconds = 0;
        for (auto _ : state) {
            if (++frames % FRAMES_PER_ROUND == 0) {
                state.PauseTiming();
                GiveBuffs(skills, ++round);
                state.ResumeTiming();
            }
            // One icon given again flies a new floater.
            if (frames % 60 == 0)
                CharCliBuffTargetAddTimed(ME_AGENT, skills[0], 0, 9000 + frames, 30.0f);
            const auto start = std::chrono::steady_clock::now();
            TimeSimAdvance(16);
            BenchRenderStep();
            seconds +=
                std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        }
        uint32_t icons = 0;
        for (uint32_t c = FrameGetRelation(window, FRAME_REL_FIRST_CHILD, 0); c;
             c = FrameGetRelation(window, FRAME_REL_NEXT, c))
            ++icons;
        state.counters["icons"] = icons;
        state.counters["us_per_frame"] = frames ? seconds * 1e6 / frames : 0;
        std::printf("Effects with %u children: %.1f us a frame (goal under 167)\n", icons,
                    frames ? seconds * 1e6 / frames : 0);
        FrameDestroy(window);
        GmContextDestroy();
        CharCliReset();
        MissionCliResetForTest();
    }
    TimeSimDisable();
    PropContextSet(nullptr);
    PropContextDestroy(props);
}
BENCHMARK(BM_EffectsFrame)->Unit(benchmark::kMicrosecond);

} // namespace
