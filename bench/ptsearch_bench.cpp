// The party search's parties page with 1,000 listings of five kinds and three district
// languages: building the page (the five categories filled, ordered and shown, every language
// listed) and re-filtering it after the filter changed to the player's own district language
// (two listings in three hidden), against std::sort of the same listings in the
// categories' order (requests first, then the order word) plus creating and destroying 1,000
// bare frames.
#include "benchheadless.h"
#include "benchpair.h"

#include <algorithm>
#include <cstdint>
#include <string>
#include <vector>

#include "base/rtl/bytes.h"
#include "hv/mission/cli/mscliint.h"
#include "hv/net/cli/netcli.h"
#include "hv/party/cli/pycliapi.h"
#include "hv/party/cli/pycliint.h"
#include "hv/party/cli/pycliproto.h"
#include "hv/pref/prefint.h"
#include "hv/ui/game/party/ptapi.h"

namespace {

constexpr uint32_t LISTINGS = 1000;
constexpr uint32_t KINDS = 5;

// A listing as message 476 brings it, through the party client's own handler.
void Listing(uint32_t id) {
    std::vector<uint8_t> record(4 + 7 * 4 + PARTY_SEARCH_DESCRIPTION_CHARS * 2 +
                                PARTY_SEARCH_NAME_CHARS * 2 + 4 * 4);
    uint8_t* at = record.data();
    const auto word = [&at](uint32_t value) {
        StoreU32(at, value);
        at += 4;
    };
    const auto text = [&at](const std::u16string& value, uint32_t chars) {
        for (uint32_t i = 0; i < chars; ++i)
            StoreU16(at + 2 * i, i < value.size() ? uint16_t(value[i]) : 0);
        at += 2 * chars;
    };
    word(PARTY_SRV_SEARCH_ENTRY);
    for (uint32_t value : {id, 3u, id % 3, 1 + id % 4, 0u, id % KINDS, 0u})
        word(value);
    text(u"Looking for more", PARTY_SEARCH_DESCRIPTION_CHARS);
    text(u"Leader", PARTY_SEARCH_NAME_CHARS);
    for (uint32_t value : {1u, 2u, 20u, (id * 7919) % LISTINGS})
        word(value);
    PartyCliOnSearchEntry(record.data(), nullptr);
}

uint32_t BareProc(const FrameMsgHdr* hdr, const void* arg, void* out) {
    return FrameDefProc(hdr, arg, out);
}

struct Row {
    uint32_t kind, rank, order, id;
};

void PartiesPage(benchmark::State& state) {
    CBenchHeadless headless;
    PrefStateReset(); // the categories read their preferences, at their defaults
    PrefGetState().initialized = 1;
    // The language filter only applies in territory 2; the player's district speaks language 0.
    NetCliSetTerritory(2);
    MissionCliGetContext()->districtLanguage = 0;
    PartyCliReset();
    std::vector<Row> rows;
    for (uint32_t id = 1; id <= LISTINGS; ++id) {
        Listing(id);
        rows.push_back({id % KINDS, 3, (id * 7919) % LISTINGS, id});
    }
    CBenchPair pair(BENCH_THREAD_CPU);
    for (auto _ : state) {
        pair.Run(
            [] {
                PrefSetFlagInner(PT_PREF_SEARCH_ALL_LANGUAGES, 1, false);
                const uint32_t page = FrameCreate(0, 0, 1, PtSearchPartyListProc, 0, nullptr);
                // The categories hear the flag and filter again, as when the box is unticked.
                PrefSetFlagInner(PT_PREF_SEARCH_ALL_LANGUAGES, 0, false);
                FrameDestroy(page);
            },
            [&rows] {
                std::vector<Row> sorted = rows;
                std::sort(sorted.begin(), sorted.end(), [](const Row& a, const Row& b) {
                    if (a.kind != b.kind)
                        return a.kind < b.kind;
                    return a.rank != b.rank ? a.rank < b.rank : a.order < b.order;
                });
                std::vector<uint32_t> frames;
                for (uint32_t i = 0; i < LISTINGS; ++i)
                    frames.push_back(FrameCreate(0, 0, i + 1, BareProc, 0, nullptr));
                for (uint32_t frame : frames)
                    FrameDestroy(frame);
                benchmark::DoNotOptimize(sorted.data());
            });
    }
    pair.Report(state, 0, "std_sort_frames");
    PartyCliReset();
}
BENCHMARK(PartiesPage)->Unit(benchmark::kMillisecond);

} // namespace
