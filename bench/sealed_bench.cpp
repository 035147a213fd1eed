// Sealed decks for all ten professions against the plain form: the same draws from
// std::minstd_rand, each pick erased from a std::vector. The anchor's generator lacks the
// runtime's overflow correction, so its decks part from ours after a few draws; the work
// per deck is the same.
#include "benchpair.h"

#include <random>
#include <vector>

#include "hv/const/constsealed.h"
#include "hv/const/constsealedpools.h"

namespace {

using ConstSealedPools::Pool;
using ConstSealedPools::Profession;

constexpr unsigned DECKS_PER_RUN = 1000;
const unsigned ORDER[10] = {7, 5, 4, 6, 3, 1, 2, 10, 8, 9};

void AnchorPick(std::vector<uint32_t>& deck, const Pool& a, const Pool& b, const Pool& c,
                uint32_t seed, int picks) {
    std::minstd_rand random(seed);
    std::vector<uint32_t> work;
    for (const Pool* extra : {&b, &c}) {
        if (!extra->count)
            continue;
        const unsigned chosen = unsigned(random() % extra->count);
        deck.push_back(extra->ids[chosen]);
        --picks;
        for (unsigned i = 0; i < extra->count; ++i)
            if (i != chosen)
                work.push_back(extra->ids[i]);
    }
    work.insert(work.end(), a.ids, a.ids + a.count);
    for (; picks > 0 && !work.empty(); --picks) {
        const size_t i = random() % work.size();
        deck.push_back(work[i]);
        work.erase(work.begin() + long(i));
    }
}

void AnchorDeck(std::vector<uint32_t>& deck, uint32_t seed) {
    std::minstd_rand random(seed);
    uint32_t primary[11], elite[11];
    for (unsigned p : ORDER)
        primary[p] = uint32_t(random());
    for (unsigned p : ORDER)
        elite[p] = uint32_t(random());
    const Pool none = {nullptr, 0};
    for (unsigned p : ORDER) {
        const Profession& pro = ConstSealedPools::PROFESSIONS[p - 1];
        unsigned fixed = 0;
        for (unsigned i = 0; i < pro.fixed.count; ++i)
            if (pro.fixed.ids[i] != CONST_SEALED_NO_SKILL) {
                deck.push_back(pro.fixed.ids[i]);
                ++fixed;
            }
        AnchorPick(deck, pro.a, pro.b, pro.c, primary[p], int(pro.primaryPicks) - int(fixed));
        AnchorPick(deck, pro.elite, none, none, elite[p], int(pro.elitePicks));
    }
    deck.push_back(0);
    deck.push_back(2);
}

void BM_SealedDeckAllProfessions(benchmark::State& state) {
    CBenchPair pair;
    TArray<uint32_t> deck;
    std::vector<uint32_t> anchorDeck;
    uint32_t seed = 1;
    for (auto _ : state) {
        pair.Run(
            [&] {
                for (unsigned d = 0; d < DECKS_PER_RUN; ++d) {
                    deck.SetCount(0);
                    ConstSealedDeckGenerate(&deck, seed + d, 20, CONST_SEALED_ALL_PROFESSIONS,
                                            false);
                    benchmark::DoNotOptimize(deck.Ptr());
                }
            },
            [&] {
                for (unsigned d = 0; d < DECKS_PER_RUN; ++d) {
                    anchorDeck.clear();
                    AnchorDeck(anchorDeck, seed + d);
                    benchmark::DoNotOptimize(anchorDeck.data());
                }
            });
        seed += DECKS_PER_RUN;
    }
    pair.Report(state, 0, "minstd_vector");
    state.counters["hv_decks_per_s"] = DECKS_PER_RUN * state.iterations() / pair.ProjectSeconds();
    state.counters["anchor_decks_per_s"] =
        DECKS_PER_RUN * state.iterations() / pair.AnchorSeconds();
}
BENCHMARK(BM_SealedDeckAllProfessions)->Unit(benchmark::kMillisecond);

} // namespace

BENCHMARK_MAIN();
