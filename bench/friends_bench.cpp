// The friends window's list with 100 friends (half of them online) and 20 ignored players, laid
// out anew every iteration (its width changes, so every group and entry is placed again),
// against a plain frame list of 120 static texts laid out the same way. Layouts per second on
// both sides; counting recording back end. Ratio = anchor time / ours (goal 0.6), in processor
// time of the calling thread. Release build.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "benchframe.h"
#include "benchpair.h"

#include "base/rtl/bytes.h"
#include "engine/controls/ctlapi.h"
#include "engine/frame/frdraw.h"
#include "engine/frame/frint.h"
#include "engine/text/textapi.h"
#include "hv/friend/friendapi.h"
#include "hv/net/cli/netcli.h"
#include "hv/ui/game/dialog/gmfriendslist.h"

namespace {

constexpr uint32_t FRIENDS = 100;
constexpr uint32_t IGNORED = 20;
constexpr float ROW = 20;

// The login server's notices as the friend list reads them: a request's result, a status.
void Notify(uint32_t kind, const std::vector<uint8_t>& fields) {
    std::vector<uint8_t> record(4 + 104);
    StoreU32(record.data(), kind);
    std::memcpy(record.data() + 4, fields.data(), std::min<size_t>(fields.size(), 104));
    FriendOnNotify(record.data(), uint32_t(record.size()));
}

void PutName(std::vector<uint8_t>* fields, size_t at, const std::u16string& name) {
    for (size_t i = 0; i < name.size(); ++i)
        StoreU16(fields->data() + at + 2 * i, name[i]);
}

void File(uint32_t i, uint32_t category) {
    const std::u16string name = u"Friend" + std::u16string(1, char16_t(u'A' + i / 26)) +
                                std::u16string(1, char16_t(u'a' + i % 26));
    std::vector<uint8_t> result(104);
    StoreU32(result.data() + 4, category);
    std::memset(result.data() + 8, int(i + 1), 16);
    PutName(&result, 24, name);
    PutName(&result, 64, name);
    Notify(NETCLI_EVENT_FRIEND, result);
    if (category == FRIEND_CATEGORY_FRIEND && i % 2) {
        std::vector<uint8_t> status(104);
        PutName(&status, 16, name);
        PutName(&status, 56, name);
        StoreU32(status.data() + 96, 1);
        Notify(NETCLI_EVENT_FRIEND_STATUS, status);
    }
}

class FriendsScene {
    // First made, last gone.
    BenchFrameSystem m_system;

public:
    FriendsScene() {
        FriendClear();
        FriendSetBroadcastForTest([](uint32_t, const void*, void*) {});
        for (uint32_t i = 0; i < FRIENDS; ++i)
            File(i, FRIEND_CATEGORY_FRIEND);
        for (uint32_t i = 0; i < IGNORED; ++i)
            File(FRIENDS + i, FRIEND_CATEGORY_IGNORED);
        FriendSetBroadcastForTest(nullptr);
        FriendsSetOpenMask(FRIENDS_OPEN_ALL);

        m_list = FrameCreate(0, 0, 1, FriendsListProc, 0, nullptr);
        m_anchor = FrameCreate(0, 0, 2, CtlFrameListProc, 0, nullptr);
        for (uint32_t i = 0; i < FRIENDS + IGNORED; ++i) {
            const uint32_t text = CtlFrameListAddItem(m_anchor, 0, i, CtlTextProc, 0);
            CtlTextSetText(text, TextEncodeParams(8, TEXT_PARAM_STR1, u"Friend", 0u));
        }
        CtlFrameListSetLayoutFunc(
            m_anchor, [](const uint32_t* items, uint32_t count, const FrameLayoutMsg* msg) {
                for (uint32_t i = 0; i < count; ++i)
                    FrameSetRect(items[i], {0, msg->clientHeight - float(i + 1) * ROW},
                                 {msg->clientWidth, ROW});
            });
        Size(0);
        BenchFrameStep(false);
        BenchAnswerDecodes();
        BenchFrameStep(false);
    }
    ~FriendsScene() {
        m_system.StopFrames();
        FriendClear();
    }
    void Ours() {
        FrameShow(m_anchor, 0);
        FrameShow(m_list, 1);
        Size(++m_round);
        BenchFrameStep(false);
    }
    void Anchor() {
        FrameShow(m_list, 0);
        FrameShow(m_anchor, 1);
        Size(++m_round);
        BenchFrameStep(false);
    }

private:
    void Size(uint32_t round) {
        const float width = round & 1 ? 420 : 400;
        FrameSetRect(m_list, {0, 0}, {width, 768});
        FrameSetRect(m_anchor, {0, 0}, {width, 768});
    }

    uint32_t m_list = 0;
    uint32_t m_anchor = 0;
    uint32_t m_round = 0;
};

void BM_FriendsLayout(benchmark::State& state) {
    FriendsScene scene;
    CBenchPair pair(BENCH_THREAD_CPU);
    for (auto _ : state)
        pair.Run([&] { scene.Ours(); }, [&] { scene.Anchor(); });
    state.counters["layouts_per_s"] =
        pair.ProjectSeconds() > 0 ? double(state.iterations()) / pair.ProjectSeconds() : 0;
    pair.Report(state, 0, "textlist");
}
BENCHMARK(BM_FriendsLayout)->Unit(benchmark::kMillisecond)->Iterations(300);

} // namespace
