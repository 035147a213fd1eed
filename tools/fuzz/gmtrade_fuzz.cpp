// libFuzzer target for the player trade window against a fake trade client: the input is a run
// of steps, each a selector byte and its bytes. Steps are the player's presses (Modify, Accept,
// View, Decline, the close button), items put into and taken out of the own cart, gold typed,
// the trade client's events (flags, partner cleared, offer counts, held, answers accepted or
// refused, cancelled, ended) and what the client answers meanwhile (requests refused, a busy
// client, the own gold, the partner's offer). Whatever comes, the window never sends a request
// while one of its own is pending, sends at most one a step, and goes away only by a confirmed
// cancel, the cancel event or the completion.
#include <cstdint>
#include <vector>

#include "engine/frame/frameapi.h"
#include "engine/frame/frint.h"
#include "frame_fuzz.h"
#include "fuzz_util.h"
#include "hv/char/cli/charcliapi.h"
#include "hv/pref/prefint.h"
#include "hv/ui/game/trade/gmtrade.h"

namespace {

constexpr uint32_t PARTNER = 9, PARTNER_AGENT = 55;
constexpr const char* TARGET = "gmtrade_fuzz";

// The trade client as the window sees it.
struct Fake {
    uint32_t window = 0;
    uint32_t calls = 0;
    int answer = 1;
    int busy = 0;
    uint32_t ownGold = 0, partnerGold = 0;
    std::vector<TradeCliEntry> own, partner;
};
Fake s_fake;

int Request() {
    ++s_fake.calls;
    if (s_fake.window && FrameIsValid(s_fake.window) &&
        GmTradeGetTransaction(s_fake.window) != TRADE_TRANSACT_NONE)
        FuzzFail(TARGET, "a request while another of the window's was pending");
    return s_fake.answer;
}

const GmTradeClient FAKE_CLIENT = {
    [] { return Request(); },
    [] { return Request(); },
    [] { return Request(); },
    [](uint32_t, uint32_t) { return Request(); },
    [](uint32_t) { return Request(); },
    [](uint32_t) { return Request(); },
    [] { return Request(); },
    [] { return s_fake.busy; },
    [](uint32_t* gold, unsigned* count, const TradeCliEntry** entries) {
        *gold = s_fake.ownGold;
        *count = unsigned(s_fake.own.size());
        *entries = s_fake.own.data();
    },
    [](uint32_t* gold, unsigned* count, const TradeCliEntry** entries) {
        *gold = s_fake.partnerGold;
        *count = unsigned(s_fake.partner.size());
        *entries = s_fake.partner.data();
    },
};

// Small numbers mostly, now and then any word.
uint32_t Number(FuzzReader& in, uint32_t below) {
    return in.Byte() < 0xE0 ? in.Byte() % below : in.Word();
}

std::vector<TradeCliEntry> Offer(FuzzReader& in) {
    std::vector<TradeCliEntry> entries(in.Byte() % 8);
    for (TradeCliEntry& e : entries)
        e = {Number(in, 40), Number(in, 300)};
    return entries;
}

void Press(uint32_t window, uint32_t code) {
    if (const uint32_t child = FrameGetChild(window, code))
        FrameNotify(child, 6, 0, 0);
}

void Event(uint32_t id, uint32_t a = 0) {
    const uint32_t record[2] = {a, 0};
    FrameBroadcastMsg(id, record, nullptr);
}

// Ways the window may end: 0 none, else one of the three.
enum Ending : uint32_t { NONE, CANCEL_EVENT, COMPLETION, CONFIRMED_CANCEL };

Ending Step(FuzzReader& in, uint32_t window) {
    const uint32_t pending = GmTradeGetTransaction(window);
    switch (in.Byte() % 20) {
    case 0:
        Press(window, GM_TRADE_MODIFY);
        break;
    case 1:
        Press(window, GM_TRADE_ACCEPT);
        break;
    case 2:
        Press(window, GM_TRADE_VIEW);
        break;
    case 3:
        Press(window, GM_TRADE_DECLINE);
        break;
    case 4:
        FrameClose(window);
        break;
    case 5:
        if (const uint32_t cart = FrameGetChild(window, GM_TRADE_CART_PLAYER)) {
            const uint32_t item[2] = {Number(in, 40), Number(in, 300)};
            FrameNotify(cart, GM_CART_NOTIFY_ADDED, reinterpret_cast<uintptr_t>(item), 0);
        }
        break;
    case 6:
        if (const uint32_t cart = FrameGetChild(window, GM_TRADE_CART_PLAYER))
            FrameNotify(cart, GM_CART_NOTIFY_TAKEN, Number(in, 40), 0);
        break;
    case 7:
        if (const uint32_t edit = FrameGetChild(window, GM_TRADE_GOLD_EDIT))
            FrameNotify(edit, GM_GOLD_EDIT_NOTIFY_CHANGED, Number(in, 1000), 0);
        break;
    case 8:
        Event(in.Byte() & 1 ? TRADE_EVENT_FLAGS : TRADE_EVENT_PARTNER_CLEARED, Number(in, 8));
        break;
    case 9:
        Event(TRADE_EVENT_OFFER_COUNT, Number(in, 10));
        break;
    case 10:
    case 11: {
        const bool accepted = in.Byte() & 1;
        Event(accepted ? TRADE_EVENT_ACCEPTED : TRADE_EVENT_REFUSED);
        return pending == TRADE_TRANSACT_CANCEL ? CONFIRMED_CANCEL : NONE;
    }
    case 12:
        Event(TRADE_EVENT_HELD);
        break;
    case 13:
        Event(TRADE_EVENT_CANCELLED);
        return CANCEL_EVENT;
    case 14:
        Event(TRADE_EVENT_ENDED);
        return COMPLETION;
    case 15:
        Event(TRADE_EVENT_NOTICE, Number(in, 8));
        break;
    case 16:
        s_fake.answer = in.Byte() % 5 != 0;
        s_fake.busy = in.Byte() % 6 == 0;
        break;
    case 17:
        s_fake.ownGold = Number(in, 1000);
        s_fake.partnerGold = Number(in, 1000);
        break;
    case 18:
        s_fake.partner = Offer(in);
        s_fake.own = Offer(in);
        break;
    default: {
        // Messages to the window as the game view sends them.
        uint32_t out = 0;
        const uint32_t msg = GM_TRADE_MSG_PRESS_VIEW + in.Byte() % 3;
        FrameSendMsg(window, msg, nullptr, &out);
        break;
    }
    }
    return NONE;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    FuzzReader in{data, size};
    FuzzFrameScene scene;
    PrefStateReset();
    PrefGetState().initialized = 1;
    s_fake = Fake{};
    GmTradeSetClientForTest(&FAKE_CLIENT);
    CharCliPlayerAdd(PARTNER, PARTNER_AGENT, {}, in.Byte() & 1 ? u"Partner" : u"");
    const uint32_t record[2] = {in.Byte() & 1u, in.Byte() & 3 ? PARTNER : in.Word()};
    const uint32_t window = FrameCreate(scene.Parent(), 0x20, 53, GmTradeProc,
                                        reinterpret_cast<uintptr_t>(record), u"DlgTrade");
    s_fake.window = window;
    for (int step = 0; window && step < 256 && !in.Done() && FrameIsValid(window); ++step) {
        const uint32_t callsBefore = s_fake.calls;
        const Ending ending = Step(in, window);
        if (s_fake.calls > callsBefore + 1)
            FuzzFail(TARGET, "more than one request in a step");
        if (!FrameIsValid(window)) {
            if (ending == NONE)
                FuzzFail(TARGET, "the window went away but not in one of the three ways");
            break;
        }
        if (in.Byte() % 4 == 0)
            FuzzFrameScene::Tick(16);
        TextRecycleBuffers();
    }
    if (window && FrameIsValid(window))
        FrameDestroy(window);
    s_fake.window = 0;
    GmTradeSetClientForTest(nullptr);
    return 0;
}
