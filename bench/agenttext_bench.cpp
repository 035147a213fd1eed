// Agent texts: the per-frame label placement (AtAvoidUpdate) of 500 labels in a crowd, against
// a std::stable_sort of the same boxes by centre and a plain pairwise push-up loop written here
// (goal: ratio 0.8 or more).
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdint>
#include <random>
#include <vector>

#include "benchpair.h"
#include "hv/ui/game/agenttext/atapi.h"
#include "hv/ui/game/agenttext/atavoid.h"

namespace {

constexpr unsigned LABELS = 500;

struct Box {
    float b[4];
};

// A label without a frame whose box is given: its update only restores the box.
class CrowdLabel : public AtAvoid {
public:
    explicit CrowdLabel(const Box& box) : AtAvoid(0), m_given(box) {}
    void Update() override {
        std::copy(m_given.b, m_given.b + 4, m_box);
        m_position[0] = m_box[0];
        m_position[1] = m_box[1];
    }
    Box m_given;
};

std::vector<Box> Crowd() {
    std::mt19937 random(7);
    std::uniform_real_distribution<float> across(0, 900), up(0, 500), wide(40, 120);
    std::vector<Box> boxes;
    for (unsigned i = 0; i < LABELS; ++i) {
        const float x = across(random), y = up(random);
        const float w = wide(random);
        boxes.push_back({{x, y, x + w, y + 18}});
    }
    return boxes;
}

float Centre(const Box& box) {
    return box.b[1] + (box.b[3] - box.b[1]) * 0.5f;
}

bool Overlap(const Box& a, const Box& b) {
    return std::max(a.b[0], b.b[0]) < std::min(a.b[2], b.b[2]) &&
           std::max(a.b[1], b.b[1]) < std::min(a.b[3], b.b[3]);
}

// The anchor: sort by centre, then push each box above any lower one it overlaps.
float Anchor(const std::vector<Box>& given, std::vector<Box>* work) {
    *work = given;
    std::stable_sort(work->begin(), work->end(),
                     [](const Box& a, const Box& b) { return Centre(a) < Centre(b); });
    for (size_t i = 1; i < work->size(); ++i)
        for (size_t j = i; j-- > 0;)
            if (Overlap((*work)[j], (*work)[i])) {
                const float d = (*work)[j].b[3] - (*work)[i].b[1];
                (*work)[i].b[1] += d;
                (*work)[i].b[3] += d;
                j = i;
            }
    return (*work)[work->size() - 1].b[3];
}

void BM_AvoidUpdate(benchmark::State& state) {
    const std::vector<Box> boxes = Crowd();
    AtAvoidInit();
    std::vector<CrowdLabel*> labels;
    for (const Box& box : boxes)
        labels.push_back(new CrowdLabel(box));
    std::vector<Box> work;
    CBenchPair pair;
    for (auto _ : state)
        pair.Run([] { AtAvoidUpdate(); }, [&] { benchmark::DoNotOptimize(Anchor(boxes, &work)); });
    pair.Report(state, 0, "stable_sort + push-up");
    AtAvoidDestroyAll();
}
BENCHMARK(BM_AvoidUpdate)->Unit(benchmark::kMicrosecond);

} // namespace

BENCHMARK_MAIN();
