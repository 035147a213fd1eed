// The two-page book headless: a thirteen-page book held whole, opened on page 1 and sent to
// page 12 as a contents entry does, so that it riffles through the pages between, frame after
// frame until it rests; frames per second against the host's bare frame (the same host with
// nothing in it) drawn as many frames. Going back to page 1 is not timed.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <string>

#include "base/rtl/rtltime.h"
#include "benchframe.h"
#include "benchheadless.h"
#include "benchpair.h"
#include "engine/frame/frameapi.h"
#include "hv/item/cli/itemcliint.h"
#include "hv/item/itemname.h"
#include "hv/pref/prefint.h"
#include "hv/ui/game/book/bookapi.h"
#include "hv/ui/game/book/bookflip.h"
#include "hv/ui/game/inventory/invtest.h"

namespace {

constexpr uint32_t LONG_BOOK = 7; // the two-page book of thirteen pages
constexpr uint32_t ALL_PAGES = 0x1FFF;
constexpr uint32_t BOOK_ITEM = 50;
constexpr int32_t FROM_PAGE = 1;
constexpr int32_t TO_PAGE = 12;
constexpr int MAX_FRAMES = 5000; // ten page turns rest long before

uint32_t HostProc(const FrameMsgHdr* hdr, const void* arg, void* out) {
    return FrameDefProc(hdr, arg, out);
}

BookFlipState FlipState(uint32_t view) {
    BookFlipState state;
    FrameSendMsg(view, BOOK_FLIP_MSG_STATE, nullptr, &state);
    return state;
}

bool AtRest(uint32_t view) {
    const BookFlipState s = FlipState(view);
    return s.spring.pos == s.spring.target && s.pageFront == s.pageTarget;
}

// Sends the book to a page and draws until it rests; the frames it took (-1: it never did).
int GoAndSettle(uint32_t view, int32_t page) {
    FrameSendMsg(view, BOOK_FLIP_MSG_GO, reinterpret_cast<const void*>(uintptr_t(page)), nullptr);
    for (int frames = 1; frames <= MAX_FRAMES; ++frames) {
        BenchRenderStep();
        if (AtRest(view))
            return FlipState(view).pageFront == page ? frames : -1;
    }
    return -1;
}

void BM_BookRiffle(benchmark::State& state) {
    BenchPropContext props(true);
    TimeSimStart(134000000000000000ull, 100000);
    TimeSimEnable();
    {
        CBenchHeadless headless;
        PrefStateReset();
        PrefGetState().initialized = 1;
        invtest::World world;
        world.Bag(0, 20, 0)->type = ITEM_BAG_TYPE_BASIC;
        world.Item(BOOK_ITEM, 0, 0, 1,
                   {ITEM_MOD_BOOK << 20 | LONG_BOOK, ITEM_MOD_BOOK_VALUE << 20 | ALL_PAGES});
        world.Place(BOOK_ITEM, 0, 0);
        // Every page has its texts, as the server sends them.
        auto& books = ItemCliCtx().books;
        books.resize(LONG_BOOK + 1);
        books[LONG_BOOK].resize(TO_PAGE + 2);
        for (uint32_t page = 0; page < TO_PAGE + 2; ++page) {
            const std::u16string n = std::u16string(1, char16_t(u'A' + page));
            books[LONG_BOOK][page] = {u"Chapter " + n, u"Lost chapter " + n,
                                      u"The road bends north past the mill, where the river "
                                      u"runs shallow and the ferryman waits for no one.",
                                      u""};
        }
        const uint32_t host = FrameCreate(0, 0, 1, HostProc, 0, nullptr);
        FrameSetRect(host, {0, 0}, {1024, 768});
        const uint32_t holder = FrameCreate(host, 0, 2, HostProc, 0, nullptr);
        FrameSetRect(holder, {0, 0}, {1024, 768});
        const uint32_t window = FrameCreate(holder, 0x20, 10, BookWindowProc, 0, u"Book");
        FrameSetRect(window, {100, 100}, {600, 520});
        const uint32_t bare = FrameCreate(host, 0, 3, HostProc, 0, nullptr);
        FrameSetRect(bare, {100, 100}, {600, 520});
        FrameShow(bare, 0);
        const uint32_t record[2] = {BOOK_ITEM, 0};
        FrameSendMsg(window, BOOK_MSG_OPEN, record, nullptr);
        BenchRenderStep();
        const uint32_t view = FrameGetChild(window, 0);
        if (!view || FlipState(view).pageCount != TO_PAGE + 2 || GoAndSettle(view, FROM_PAGE) < 0) {
            state.SkipWithError("the two-page book did not open on its thirteen pages");
        } else {
            CBenchPair pair(BENCH_THREAD_CPU);
            int frames = 0;
            long long totalFrames = 0;
            for (auto _ : state) {
                // Shows and hides, and the frames that draw a shown window first, are not
                // timed: the book's side times the riffle, the bare side as many frames.
                pair.RunPrepared([&] { BenchShowOnly(holder, bare); },
                                 [&] { frames = GoAndSettle(view, TO_PAGE); },
                                 [&] { BenchShowOnly(bare, holder); },
                                 [&] { BenchRenderSteps(frames); });
                if (frames < 0) {
                    state.SkipWithError("the book did not come to rest on page 12");
                    break;
                }
                totalFrames += frames;
                FrameShow(bare, 0);
                FrameShow(holder, 1);
                if (GoAndSettle(view, FROM_PAGE) < 0) {
                    state.SkipWithError("the book did not come back to page 1");
                    break;
                }
            }
            pair.Report(state, 0, "bare_frame");
            if (pair.ProjectSeconds() > 0) {
                state.counters["frames"] = double(totalFrames) / double(state.iterations());
                state.counters["hv_fps"] = double(totalFrames) / pair.ProjectSeconds();
                state.counters["bare_fps"] = double(totalFrames) / pair.AnchorSeconds();
            }
        }
        FrameDestroy(host);
    }
    TimeSimDisable();
}
BENCHMARK(BM_BookRiffle)->Unit(benchmark::kMillisecond)->Iterations(40);

} // namespace

BENCHMARK_MAIN();
