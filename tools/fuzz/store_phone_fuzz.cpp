// libFuzzer target for the store's phone payment page and the skill list of an entry. The phone
// page of a phone entry from the input is handed a run of actions: quote replies (event 190) of
// any length and content, purchase results, numbers typed and paid, the help popup and the
// provider links. Then a skill list is filled for an entry from the input and its name decodings
// are answered, in an order from the input, with names that are empty, long or run past the
// 127 characters a name keeps. Whatever arrives, nothing asserts, reads past a record or leaks.
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "base/rtl/prop.h"
#include "engine/controls/ctlapi.h"
#include "engine/frame/frameapi.h"
#include "engine/frame/frint.h"
#include "fuzz_util.h"
#include "hv/ui/store/storeint.h"
#include "hv/ui/store/storeskilllist.h"

namespace {

using Input = FuzzReader;

struct Pending {
    FrameTextResult result;
    void* param;
};
std::vector<Pending> s_pending;

void Keep(const char16_t*, FrameTextResult result, void* param) {
    s_pending.push_back({result, param});
}
void Drop(FrameTextResult result, void* param) {
    for (size_t i = s_pending.size(); i-- > 0;) {
        if (s_pending[i].result == result && s_pending[i].param == param)
            s_pending.erase(s_pending.begin() + long(i));
    }
}
const FrameTextDecoder DECODER = {Keep, Drop};

const StoreRequestOps NO_REQUESTS = {
    [](uint32_t) {},
    [] {},
    [] {},
    [](const char16_t*, const char16_t*) {},
    [](const uint32_t*, const char16_t* const*) {},
    [](uint32_t, const uint32_t*, const uint32_t*, const uint32_t*, const NetCardOrder&) {},
    [](uint32_t, const uint32_t*, const uint32_t*) {},
    [] {},
    [](uint32_t, uint32_t) {},
    [](uint32_t, uint32_t, uint32_t, const char16_t*) {},
};

constexpr uint32_t PHONE_ENTRIES[] = {19, 37, 42, 49, 50, 51, 52, 53, 55, 20, 99};
constexpr uint32_t SKILL_ENTRIES[] = {27, 28, 29, 49, 50, 51, 52, 53, 0};
constexpr unsigned QUOTE_MAX = 128;

void Post(uint32_t frameId, uint32_t event, const std::vector<uint8_t>& bytes) {
    if (!frameId || !FrameIsValid(frameId))
        return;
    const FramePostedMsg msg = {event, 0, uint32_t(bytes.size()), bytes.data()};
    IFrameSend(frameId, FRAME_MSG_POSTED, &msg, nullptr);
}

void Phone(Input& in) {
    StoreShopCart cart;
    StoreShopCartInit(&cart);
    cart.currency = in.Byte() % 4;
    cart.phoneEntry = PHONE_ENTRIES[in.Byte() % std::size(PHONE_ENTRIES)];
    const uint32_t page = FrameCreate(0, 0, STORE_CHILD_PHONE, StorePhoneProc, 0, nullptr);
    for (unsigned actions = in.Byte() % 24; actions > 0 && !in.Done() && FrameIsValid(page);
         --actions) {
        const uint32_t panel = FrameGetChild(page, STORE_PHONE_PANEL_0 + (in.Byte() & 1));
        switch (in.Byte() % 7) {
        case 0: {
            std::vector<uint8_t> quote(in.Byte() % QUOTE_MAX);
            for (uint8_t& b : quote)
                b = in.Byte();
            if (quote.size() >= 8 && (in.Byte() & 1)) {
                std::memset(quote.data(), 0, 4); // a success now and then
                quote[4] &= 3;
            }
            Post(page, STORE_EVENT_PHONE_QUOTE, quote);
            break;
        }
        case 1:
            FrameBroadcastMsg(STORE_MSG_PURCHASE_DONE, nullptr, nullptr);
            break;
        case 2: {
            const uint32_t edit = FrameGetChild(panel, STORE_PANEL_NUMBER);
            for (unsigned n = in.Byte() % 24; n > 0 && edit; --n) {
                const uint32_t typed[2] = {uint32_t(in.Byte()), 0};
                IFrameSend(edit, FRAME_MSG_CHAR, typed, nullptr);
            }
            FrameNotify(FrameGetChild(panel, STORE_PANEL_PAY), STORE_NOTIFY_CLICK, 0, 0);
            break;
        }
        case 3:
            FrameNotify(FrameGetChild(panel, STORE_PANEL_HELP_LINK), CTL_TEXTML_NOTIFY_LINK, 1, 0);
            if (const uint32_t help = FrameGetChild(panel, STORE_PANEL_HELP);
                help && (in.Byte() & 1))
                FrameNotify(FrameGetChild(help, STORE_HELP_CLOSE), STORE_NOTIFY_CLICK, 0, 0);
            break;
        case 4:
            FrameNotify(FrameGetChild(panel, STORE_PANEL_PRIVACY_LINK + in.Byte() % 3),
                        CTL_TEXTML_NOTIFY_LINK, 1, 0);
            break;
        case 5:
            StoreShopCartSetPhoneEntry(PHONE_ENTRIES[in.Byte() % std::size(PHONE_ENTRIES)]);
            break;
        default:
            IFrameOnTick(16);
            break;
        }
    }
    if (FrameIsValid(page))
        FrameDestroy(page);
    StoreShopCartFree();
}

std::u16string Name(Input& in) {
    std::u16string name;
    switch (in.Byte() % 4) {
    case 0:
        return name; // empty
    case 1:
        name.assign(127 + in.Byte() % 80, char16_t(u'a' + in.Byte() % 26)); // past what is kept
        return name;
    default:
        for (unsigned n = in.Byte() % 12; n > 0; --n)
            name += char16_t(0x20 + in.Byte() % 0x60);
        return name;
    }
}

void Skills(Input& in) {
    s_pending.clear();
    const uint32_t list = FrameCreate(0, 0, 9, StoreSkillListProc, 0, nullptr);
    for (unsigned fills = 1 + in.Byte() % 2; fills > 0 && !in.Done(); --fills) {
        StoreSkillCounts counts = {};
        FrameSendMsg(list, STORE_SKILLS_MSG_FILL,
                     reinterpret_cast<const void*>(
                         uintptr_t(SKILL_ENTRIES[in.Byte() % std::size(SKILL_ENTRIES)])),
                     &counts);
        while (!s_pending.empty() && !in.Done()) {
            const size_t i = in.Byte() % s_pending.size();
            const Pending answer = s_pending[i];
            s_pending.erase(s_pending.begin() + long(i));
            const std::u16string name = Name(in);
            answer.result(answer.param, name.c_str());
        }
    }
    FrameDestroy(list);
    s_pending.clear();
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    PropContext* context = PropContextCreate(PROP_CONTEXT_INTERACTIVE);
    PropContextSet(context);
    IFrameResetForTests();
    IFrameSetTextDecoder(&DECODER);
    IFrameSystemStart(1024, 768);
    StoreRequestSetOpsForTest(&NO_REQUESTS);
    Input in = {data, size};
    if (in.Byte() & 1)
        Phone(in);
    Skills(in);
    StoreRequestSetOpsForTest(nullptr);
    IFrameResetForTests();
    IFrameSetTextDecoder(nullptr);
    s_pending.clear();
    PropContextSet(nullptr);
    PropContextDestroy(context);
    return 0;
}
