// libFuzzer target for the merchant window fed by a game server: the input is a run of steps,
// each a selector byte and that step's bytes. Steps are the character channel's vendor
// messages (195 agent, 131/214 item lists, 194 and 196-204 with any kind, count, price factor
// including NaN, negative and huge ones, and unknown item ids), raw wire blocks through the
// channel feeder, the item client's gold, bag and item events (of the player's inventory or
// another's), and the player's presses on the window's pages. A game-view opener turns each
// vendor event into a page of one window per interaction. Whatever the server sends, nothing
// reaches an assertion and nothing leaks.
#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>
#include <vector>

#include "base/rtl/prop.h"
#include "engine/controls/ctlapi.h"
#include "engine/frame/frameapi.h"
#include "engine/frame/frint.h"
#include "fuzz_util.h"
#include "hv/char/cli/charcliint.h"
#include "hv/char/cli/charclitestlink.h"
#include "hv/item/cli/itemcliint.h"
#include "hv/ui/controls/uictlapi.h"
#include "hv/ui/game/merchant/vnapi.h"
#include "msg_fuzz.h"

namespace {

constexpr uint32_t PLAYER = 7;
constexpr uint32_t ITEMS = 24;        // ids 1-24 exist; others are unknown to the item client
constexpr uint32_t VENDOR_WORDS = 16; // the most words message 198 carries

struct Input : FuzzReader {
    // An item id: mostly known ones, sometimes any word.
    uint32_t Item() {
        const uint8_t pick = Byte();
        return pick < 200 ? 1 + pick % ITEMS : Word();
    }
    uint32_t Kind() { // the wire's kind is a byte
        const uint8_t pick = Byte();
        return pick < 240 ? pick % 18 : Byte();
    }
    uint32_t FactorBits() {
        static const float SPECIAL[] = {1.0f,
                                        1.5f,
                                        0.5f,
                                        0.0f,
                                        -0.0f,
                                        -1.0f,
                                        1e30f,
                                        3e9f,
                                        std::numeric_limits<float>::quiet_NaN(),
                                        std::numeric_limits<float>::infinity(),
                                        -std::numeric_limits<float>::infinity()};
        const uint8_t pick = Byte();
        float value = SPECIAL[pick % std::size(SPECIAL)];
        uint32_t bits = 0;
        if (pick >= 200)
            return Word();
        std::memcpy(&bits, &value, sizeof(bits));
        return bits;
    }
};

uint32_t s_window = 0;

uint32_t OpenerProc(const FrameMsgHdr* hdr, const void* arg, void* out) {
    if (hdr->msgId != UI_MSG_CHAR_VENDOR || !arg)
        return FrameDefProc(hdr, arg, out);
    const auto* desc = static_cast<const VnTabDesc*>(arg);
    if (desc->fresh && s_window && FrameIsValid(s_window))
        FrameDestroy(s_window);
    if (!s_window || !FrameIsValid(s_window))
        s_window = FrameCreate(0, 0x20, 54, VnFrameProc, 0, u"Vendor");
    if (s_window)
        FrameSendMsg(s_window, VN_FRAME_MSG_ADD_SERVICE, desc, nullptr);
    return 0;
}

void NoDecode(const char16_t*, FrameTextResult, void*) {}
void NoCancel(FrameTextResult, void*) {}
const FrameTextDecoder NO_DECODER = {NoDecode, NoCancel};

// The player's inventory: two bags of stacks, sellable items and materials of elements 24
// and 29 (the crafting formulas 314 and 821 use them), an equipped weapon and gold.
void BuildInventory(Input& in) {
    ItemCliReset();
    ItemCliInventory* inv = ItemCliCreateInventory(PLAYER, false);
    ItemCliInventory* other = ItemCliCreateInventory(PLAYER + 1, true);
    (void)other;
    ItemCliBag* bags[2] = {ItemCliNewBag(40, 1, 0, 20), ItemCliNewBag(41, 1, 1, 20)};
    for (ItemCliBag* bag : bags)
        ItemCliInvAddBag(inv, bag);
    ItemCliInvAddBag(inv, ItemCliNewBag(42, 2, ITEM_BAG_SLOTS, 9));
    for (uint32_t id = 1; id <= ITEMS; ++id) {
        const uint8_t bits = in.Byte();
        const uint32_t type = id > 16 ? 11 : (bits & 1 ? 27 : 6);
        const uint32_t flags =
            (bits & 2 ? 0x80000 : 0) | (bits & 4 ? 0x20010 : 0) | (bits & 8 ? 0x4 : 0);
        const uint32_t formula = bits & 16 ? 315 : bits & 32 ? 822 : 0;
        ItemCliDescribeBasic(id, 4096, type, 0, 0, formula, bits >> 6, flags, in.Word());
        ItemCliItem* item = ItemCliFindItem(id);
        item->detail = ITEM_DETAIL_HIGH;
        item->quantity = uint16_t(1 + in.Byte());
        item->codes = {ITEM_CODE_TERMINATOR};
        if (type == 11)
            item->codes.insert(item->codes.begin(),
                               (uint32_t(ITEM_MOD_ELEMENT) << 20) | ((id & 1 ? 24u : 29u) << 8));
        if (id <= 8)
            ItemCliInvPlaceItem(inv, item, bags[0], id);
        else if (id > 16)
            ItemCliInvPlaceItem(inv, item, bags[1], id - 16);
        else if (id == 9)
            ItemCliInvPlaceItem(inv, item, inv->equip, 0);
    }
    ItemCliInvAddGold(inv, in.Word());
    CharCliCtx().stat[13][1] = in.Word();
}

void VendorMessage(charclitest::TestCharLink& link, Input& in, uint8_t selector) {
    std::vector<uint32_t> words;
    const uint32_t count = in.Byte() % 20;
    for (uint32_t i = 0; i < count; ++i)
        words.push_back(in.Item());
    const uintptr_t list = uintptr_t(words.data());
    switch (selector % 12) {
    case 0:
        link.Link().Inject({195, in.Byte() % 4 + 900u});
        return;
    case 1:
        link.Link().Inject({131, count % 17, list}); // at most 16 words
        return;
    case 2:
        link.Link().Inject({214, count % 9, list}); // at most 8 words
        return;
    case 3:
        link.Link().Inject({201, in.Kind(), in.FactorBits()});
        return;
    case 4:
        link.Link().Inject({194, in.Kind(), in.Word()});
        return;
    case 5:
        link.Link().Inject({197, in.Kind(), in.Byte() % 24u});
        return;
    case 6:
        link.Link().Inject({203, in.Kind()});
        return;
    case 7:
        link.Link().Inject({198, in.Kind(), in.Word(), count % (VENDOR_WORDS + 1), list});
        return;
    case 8:
        link.Link().Inject({199, in.Kind(), in.Word(), in.Word()});
        return;
    case 9:
        link.Link().Inject({200, in.Kind(), in.Byte()});
        return;
    case 10:
        link.Link().Inject({202, in.Kind()});
        return;
    default:
        link.Link().Inject({204, in.Kind(), in.Word(), in.Byte(), in.Byte()});
        return;
    }
}

void ItemEvent(Input& in) {
    const uint32_t inventory = in.Byte() & 1 ? PLAYER + 1 : PLAYER;
    const uint32_t item = in.Item();
    const uint32_t slot = in.Byte() % 24;
    const uint32_t record[4] = {inventory, item, slot, in.Byte()};
    static const uint32_t EVENTS[] = {
        ITEM_EVENT_GOLD,     ITEM_EVENT_BAG_ADDED, ITEM_EVENT_BAG_REMOVED, ITEM_EVENT_PLACED,
        ITEM_EVENT_UNPLACED, ITEM_EVENT_EQUIPPED,  ITEM_EVENT_UNEQUIPPED};
    const uint8_t pick = in.Byte();
    if (pick % 8 == 7) {
        const uint32_t changed[1] = {item};
        FrameBroadcastMsg(ITEM_EVENT_ITEM_CHANGED, changed, nullptr);
        return;
    }
    if (EVENTS[pick % 7] == ITEM_EVENT_BAG_ADDED || EVENTS[pick % 7] == ITEM_EVENT_BAG_REMOVED) {
        const uint32_t bag[3] = {inventory, slot, item};
        FrameBroadcastMsg(EVENTS[pick % 7], bag, nullptr);
        return;
    }
    FrameBroadcastMsg(EVENTS[pick % 7], record, nullptr);
}

// The player presses a button, picks a list entry, types a quantity or switches tabs.
void PlayerAction(Input& in) {
    if (!s_window || !FrameIsValid(s_window))
        return;
    const uint32_t pages = FrameGetChild(s_window, VN_FRAME_CTL_PAGE);
    const uint32_t page = pages ? CtlPageGetPageFrame(pages, in.Byte() % 4) : 0;
    if (!page)
        return;
    const uint8_t what = in.Byte();
    const uint32_t child = FrameGetChild(page, in.Byte() % 8);
    switch (what % 5) {
    case 0:
        if (child)
            FrameNotify(child, 6, 0, 0);
        return;
    case 1:
        // The buy and crafting pages' child 2 is their list; the sell page's is its detail.
        if (const uint32_t list = FrameGetChild(page, 2);
            list && FrameHasClass(list, UiCtlViewProc))
            if (const uint32_t item = in.Item(); CtlFrameListGetItemFrameId(list, item))
                CtlFrameListSetSelection(list, item);
        return;
    case 2:
        if (child)
            FrameNotify(child, 11, 0, 0); // a confirming button
        return;
    case 3:
        for (uint32_t code : {4u, 2u})
            if (const uint32_t detail = FrameGetChild(page, code))
                for (uint32_t quantity : {5u, 6u})
                    if (const uint32_t entry = FrameGetChild(detail, quantity))
                        if (FrameHasClass(entry, VnQuantityProc))
                            VnQuantitySetValue(entry, in.Word());
        return;
    default:
        FrameNotify(pages, CTL_PAGE_NOTIFY_CHANGED, 0, 0);
        return;
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static PropContext* context = [] {
        PropContext* made = PropContextCreate(PROP_CONTEXT_INTERACTIVE);
        PropContextSet(made);
        return made;
    }();
    (void)context;
    static charclitest::TestCharLink* link = new charclitest::TestCharLink;
    IFrameResetForTests();
    IFrameSetTextDecoder(&NO_DECODER);
    IFrameSystemStart(1024, 768);
    Input in = {{data, size}};
    CharCliReset();
    BuildInventory(in);
    s_window = 0;
    const uint32_t opener = FrameCreate(0, 0, 1, OpenerProc, 0, nullptr);
    FrameRegisterMsg(opener, UI_MSG_CHAR_VENDOR);
    for (unsigned steps = 0; !in.Done() && steps < 64; ++steps) {
        const uint8_t selector = in.Byte();
        if (selector < 120) {
            VendorMessage(*link, in, selector);
        } else if (selector < 180) {
            ItemEvent(in);
        } else if (selector < 250) {
            PlayerAction(in);
        } else {
            std::vector<uint8_t> wire;
            const uint8_t bytes = in.Byte();
            for (uint8_t i = 0; i < bytes && !in.Done(); ++i)
                wire.push_back(in.Byte());
            FuzzMsgFeedChecked(FuzzKeyedConn(NETCLI_GAME_CHANNEL, &wire), wire, 1 + bytes % 7,
                               "vendor_fuzz", CharCliCheckState);
        }
        link->Link().Captured(); // the requests the window sent
    }
    if (s_window && FrameIsValid(s_window))
        FrameDestroy(s_window);
    FrameDestroy(opener);
    ItemCliReset();
    return 0;
}
