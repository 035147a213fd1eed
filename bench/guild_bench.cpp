// The guild window headless: the window on its roster page with 500 members in five ranks,
// drawn frame after frame against the same host with the window empty (no guild data yet);
// and building that roster page from the guild client (categories and 500 entries in the
// roster's member order) against sorting the same 500 records with the same order function
// and making 500 bare frames.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdint>
#include <string>
#include <vector>

#include "base/rtl/prop.h"
#include "base/rtl/rtltime.h"
#include "benchheadless.h"
#include "benchpair.h"
#include "engine/frame/frameapi.h"
#include "hv/guild/cli/gucliint.h"
#include "hv/ui/game/guild/guildapi.h"
#include "hv/ui/game/guild/guildcontext.h"

namespace {

constexpr uint32_t MEMBERS = 500;
constexpr uint32_t OWN_GUILD = 3;

uint32_t Plain(const FrameMsgHdr* hdr, const void* arg, void* out) {
    return FrameDefProc(hdr, arg, out);
}

// Guild 3 with 500 members, a hundred of each rank 1-5, a third online, the rest offline for
// minutes to days; the player leads it.
void BuildGuild(bool ready) {
    GuildCliContextClear();
    GuildCliSetBroadcastForTest(nullptr);
    GuildCliGuildInfo info;
    info.guildId = OWN_GUILD;
    for (uint32_t i = 0; i < GUILD_KEY_BYTES; ++i)
        info.key[i] = uint8_t(OWN_GUILD * 16 + i);
    info.name = u"Iron Wolves";
    info.tag = u"IW";
    info.status = 45;
    info.faction = 1;
    GuildCliGuildInfoReceived(info);
    GuildCliJoined(OWN_GUILD, info.key, GUILD_RANK_LEADER, u"Member0");
    for (uint32_t n = 0; n < MEMBERS; ++n) {
        const std::string digits = std::to_string(n);
        const std::u16string name = u"Member" + std::u16string(digits.begin(), digits.end());
        GuildCliMemberInfo member;
        member.memberName = name.c_str();
        member.displayName = name.c_str();
        member.rank = 1 + n % 5;
        member.valueC = n % 3 == 0 ? 1 : 0;
        member.valueA = member.valueC ? 0 : (n * 37) % 5000;
        GuildCliMemberAdd(member);
    }
    if (ready)
        GuildCliSetReady();
}

void BM_GuildRosterFrame(benchmark::State& state) {
    PropContext* context = PropContextCreate(PROP_CONTEXT_INTERACTIVE);
    PropContextSet(context);
    {
        CBenchHeadless headless;
        GuildContextCreate();
        BuildGuild(true);
        const uint32_t host = FrameCreate(0, 0, 1, Plain, 0, nullptr);
        FrameSetRect(host, {0, 0}, {1024, 768});
        const uint32_t window = FrameCreate(host, 0x20, 14, Guild, 0, u"Guild");
        FrameSetRect(window, {100, 100}, {500, 600});
        // The empty side: the same host frame with a window of no content.
        const uint32_t empty = FrameCreate(host, 0x20, 15, Plain, 0, nullptr);
        FrameSetRect(empty, {100, 100}, {500, 600});
        constexpr int FRAMES = 20;
        CBenchPair pair;
        for (auto _ : state) {
            // Shows and hides, and the frames that build a shown window, are not timed.
            pair.RunPrepared(
                [&] { BenchShowOnly(window, empty); }, [&] { BenchRenderSteps(FRAMES); },
                [&] { BenchShowOnly(empty, window); }, [&] { BenchRenderSteps(FRAMES); });
        }
        pair.Report(state, 0, "empty");
        if (pair.ProjectSeconds() > 0)
            state.counters["hv_fps"] = FRAMES * double(state.iterations()) / pair.ProjectSeconds();
        FrameDestroy(host);
        GuildContextDestroy();
        GuildCliContextClear();
    }
    PropContextSet(nullptr);
    PropContextDestroy(context);
}
BENCHMARK(BM_GuildRosterFrame)->Unit(benchmark::kMillisecond)->Iterations(20);

void BM_GuildRosterBuild(benchmark::State& state) {
    PropContext* context = PropContextCreate(PROP_CONTEXT_INTERACTIVE);
    PropContextSet(context);
    {
        CBenchHeadless headless;
        GuildContextCreate();
        BuildGuild(true);
        const uint32_t host = FrameCreate(0, 0, 1, Plain, 0, nullptr);
        FrameSetRect(host, {0, 0}, {1024, 768});
        std::vector<uint32_t> slots;
        uint32_t slot = 0;
        while (GuildCliEnumMembers(&slot))
            slots.push_back(slot);
        const uint32_t now = TimeGetMs();
        CBenchPair pair;
        for (auto _ : state) {
            pair.Run(
                [&] {
                    const uint32_t page = FrameCreate(host, 0, 2, GuildRosterPageProc, 0, nullptr);
                    FrameDestroy(page);
                },
                [&] {
                    std::vector<uint32_t> sorted = slots;
                    std::sort(sorted.begin(), sorted.end(), [&](uint32_t a, uint32_t b) {
                        return GuildMemberCompare(b, a, now) > 0;
                    });
                    const uint32_t list = FrameCreate(host, 0, 3, Plain, 0, nullptr);
                    for (uint32_t n = 0; n < MEMBERS; ++n)
                        FrameCreate(list, 0, sorted[n], Plain, 0, nullptr);
                    FrameDestroy(list);
                });
        }
        pair.Report(state, 0, "sort+frames");
        FrameDestroy(host);
        GuildContextDestroy();
        GuildCliContextClear();
    }
    PropContextSet(nullptr);
    PropContextDestroy(context);
}
BENCHMARK(BM_GuildRosterBuild)->Unit(benchmark::kMillisecond)->Iterations(20);

} // namespace

BENCHMARK_MAIN();
