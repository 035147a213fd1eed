// Item descriptions composed per second: the builder turning a weapon's base name and eight
// codes into its name, single name and description as coded strings, beside snprintf
// writing the same finished lines as plain text (ratio = project speed / snprintf speed;
// goal 0.2). The builder's results are language-independent coded strings that still go
// through decoding when shown; snprintf writes display text at once, so it does less.
// Processor time of the calling thread; scratch buffers are recycled after each item, as a
// frame would.
#include <benchmark/benchmark.h>

#include <cstdio>

#include "benchpair.h"
#include "hv/const/constitem.h"
#include "hv/item/itemname.h"

namespace {

constexpr unsigned ITEMS_PER_RUN = 1000;

uint32_t Code(uint32_t modifier, uint32_t arg, uint32_t low, uint32_t extra = 0) {
    return (modifier << 20) | (arg << 8) | low | extra;
}

// A first attribute whose name part has text.
uint32_t NamePartIndex() {
    for (uint32_t i = 1; i < ITEM_ATTRIBUTES; ++i) {
        if (ConstItemGetAttributeText(i) != ITEM_TYPE_NO_TEXT)
            return i;
    }
    return 0;
}

void BM_ItemNameCompose(benchmark::State& state) {
    constexpr uint32_t GROUP_END = 1u << 19;
    // A sword: its requirement (633), damage for it (634, then its pair), a prefix name
    // part read as a damage type (7, 587), +4 armour while above half health (1, 527), a
    // colour suffix (589) and a description line (632).
    const uint32_t codes[8] = {Code(633, 5, 9, GROUP_END), Code(634, 22, 15, GROUP_END),
                               Code(0, 0, 0, GROUP_END),   Code(7, 0, 0) | (NamePartIndex() << 1),
                               Code(587, 3, 0, GROUP_END), Code(1, 5, 3),
                               Code(527, 4, 0, GROUP_END), Code(632, 0, 5)};
    const char16_t* baseName = u"\x02F4";
    ItemNameBuilder builder;
    TextBuffer name, single, description;
    ItemNameRequest request;
    request.baseName = baseName;
    request.quantity = 1;
    request.type = 27;
    request.flags = 0xFF;
    request.valuePerUnit = 10;
    request.codeCount = 8;
    request.codes = codes;
    size_t words = 0;
    const auto compose = [&] {
        for (unsigned i = 0; i < ITEMS_PER_RUN; ++i) {
            builder.Compose(request, &name, &single, &description);
            words += description.Count();
            TextRecycleBuffers();
        }
    };
    char line[512];
    size_t chars = 0;
    const auto write = [&] {
        for (unsigned i = 0; i < ITEMS_PER_RUN; ++i) {
            const int damage = 15 + int(i & 1);
            chars +=
                unsigned(std::snprintf(line, sizeof(line), "%s %s of %s", "Fiery", "Sword", "Red"));
            chars += unsigned(std::snprintf(line, sizeof(line), "%s", "Sword"));
            chars += unsigned(std::snprintf(
                line, sizeof(line), "%s %s: %d-%d (Requires %d %s)\n%s %s +%d (%s %s %d)\n%s",
                "Fire", "Damage", damage, 22, 9, "Swordsmanship", "Armor", "", 4, "while",
                "Strength", 3, "A blade forged in the old way."));
        }
    };
    CBenchPair pair(BENCH_THREAD_CPU);
    for (auto _ : state)
        pair.Run(compose, write);
    pair.Report(state, 0, "snprintf");
    state.counters["hv_items_per_s"] =
        double(ITEMS_PER_RUN) * double(state.iterations()) / pair.ProjectSeconds();
    benchmark::DoNotOptimize(words);
    benchmark::DoNotOptimize(chars);
}
BENCHMARK(BM_ItemNameCompose)->Unit(benchmark::kMillisecond);

} // namespace
