// libFuzzer target for the merchant window's guild, account and unlock services: the input is a
// run of operations, each a selector byte and its bytes. The character channel's rows carry the
// service descriptions of kinds 0, 2, 4-6, 8-10 and 12-16 and the events 0x100000B5-0x100000BB
// (hero offers, item lists, lists of skills, replaced items, trader values) as a server would
// send them; the account's skill unlocks (0x100000C1), the guild's cape, rank and faction and the
// account's free unlocks change beside them; the player presses the pages' children. Whatever
// the server sends, the open window reaches no assertion and leaks nothing.
#include <cstdint>
#include <string>
#include <vector>

#include "engine/controls/ctlapi.h"
#include "frame_fuzz.h"
#include "hv/account/cli/acctcliapi.h"
#include "hv/account/cli/acctcliint.h"
#include "hv/guild/cli/gucliint.h"
#include "hv/item/cli/itemcliint.h"
#include "hv/pref/prefapi.h"
#include "hv/pref/prefint.h"
#include "hv/ui/controls/uictlapi.h"
#include "hv/ui/game/merchant/vnapi.h"

namespace {

// A byte picks an entry by its remainder, so 14 gives index 1, which is kind 2. Kinds 1, 3, 7 and
// 11 are left out of the table and so are not sent.
constexpr uint32_t KINDS[] = {0, 2, 4, 5, 6, 8, 9, 10, 12, 13, 14, 15, 16};
constexpr uint32_t GUILD = 3;

// Zero until a description has opened a window. The id is not cleared when the window is
// destroyed, so code that runs after other operations also asks FrameIsValid before using it.
uint32_t s_window = 0;

// A fresh description closes the open window and starts another; one that is not fresh joins the
// window already there, so services gather until the next fresh one. If the window has gone in the
// meantime, the next description of either sort creates it again.
uint32_t OpenerProc(const FrameMsgHdr* hdr, const void* arg, void* out) {
    if (hdr->msgId != UI_MSG_CHAR_VENDOR || !arg)
        return FrameDefProc(hdr, arg, out);
    const auto* desc = static_cast<const VnTabDesc*>(arg);
    if (desc->fresh && s_window && FrameIsValid(s_window))
        FrameDestroy(s_window);
    // After the destroy above, s_window still holds the old id; this test finds it invalid and
    // makes the replacement.
    if (!s_window || !FrameIsValid(s_window)) {
        s_window = FrameCreate(0, 0x20, 54, VnFrameProc, 0, u"Vendor");
        if (s_window)
            FrameSetRect(s_window, {100, 50}, {700, 600});
    }
    if (s_window)
        FrameSendMsg(s_window, VN_FRAME_MSG_ADD_SERVICE, desc, nullptr);
    return 0;
}

// Mostly small words, now and then any.
uint32_t Value(FuzzReader& in) {
    // Bytes 0 to 191 stand for themselves. From 192 up the byte only says that a word follows:
    // 0x05 gives 5, while 0xC0 gives the word after it.
    const uint8_t b = in.Byte();
    return b < 0xC0 ? b : in.Word();
}

// Appends between none and `most` values: with `most` 8, a count byte of 20 gives 2.
void Words(FuzzReader& in, std::vector<uint32_t>* words, uint32_t most) {
    const uint32_t count = in.Byte() % (most + 1);
    for (uint32_t i = 0; i < count; ++i)
        words->push_back(Value(in));
}

void Describe(FuzzReader& in, FuzzGameLink& link) {
    if (in.Byte() & 1)
        link.Inject({195, 900u + in.Byte() % 4});
    const uint32_t kind = KINDS[in.Byte() % std::size(KINDS)];
    std::vector<uint32_t> words;
    // The words are read whatever the kind, though only kinds 2 and 10 send them, so the bytes
    // after them start at the same place for all kinds.
    Words(in, &words, 8);
    switch (kind) {
    case 2: {
        // The word list goes out first, in a message of its own, and the service's message
        // follows. Messages carry bare pointers, so `words` and `text` must stay alive across both
        // calls.
        link.Inject({131, words.size(), uintptr_t(words.data())});
        const std::u16string text = in.Text(20);
        link.Inject({196, kind, uintptr_t(text.c_str())});
        return;
    }
    case 5:
        // Elements of a braced list are evaluated left to right, so one input makes the same
        // message with any compiler; plain function arguments would not promise that.
        link.Inject({199, kind, in.Word(), in.Word()});
        return;
    case 6:
        link.Inject({200, kind, in.Byte()});
        return;
    case 10:
        link.Inject({131, words.size(), uintptr_t(words.data())});
        link.Inject({202, kind});
        return;
    case 12:
    case 13:
        link.Inject({204, kind, Value(in), in.Byte(), in.Byte()});
        return;
    default:
        link.Inject({194, kind, Value(in)});
        return;
    }
}

void Event(FuzzReader& in, FuzzGameLink& link) {
    std::vector<uint32_t> first, second;
    Words(in, &first, 8);
    Words(in, &second, 4);
    switch (in.Byte() % 7) {
    case 0: { // hero offers: {hero, profession, two values, unlocked}
        std::vector<uintptr_t> slots = {119, in.Byte()};
        const uint32_t count = in.Byte() % 6;
        slots.push_back(count);
        for (uint32_t i = 0; i < count; ++i)
            for (uint32_t field :
                 {in.Byte() % 48u, in.Byte() % 14u, Value(in), Value(in), in.Byte() & 1u})
                slots.push_back(field);
        link.Inject(slots);
        return;
    }
    case 1:
    case 2:
        link.Inject({131, first.size(), uintptr_t(first.data())});
        link.Inject({in.Byte() & 1 ? 133u : 132u, in.Byte() % 18u});
        return;
    case 3:
        link.Inject({131, first.size(), uintptr_t(first.data())});
        link.Inject({215, second.size(), uintptr_t(second.data())});
        link.Inject({224, in.Byte() % 18u});
        return;
    case 4:
        link.Inject({205, Value(in), Value(in)});
        return;
    case 5:
        link.Inject({246, Value(in), Value(in)});
        return;
    default: {
        const uint32_t unlocked[2] = {Value(in), 0};
        FrameBroadcastMsg(UI_MSG_SKILL_UNLOCKED, unlocked, nullptr);
        return;
    }
    }
}

// The own guild with any cape, rank and faction, or none.
void Guild(FuzzReader& in) {
    // Clearing first lets one input join, leave and join again without the earlier guild showing
    // through.
    GuildCliContextClear();
    if (in.Byte() % 4 == 0) {
        FrameBroadcastMsg(UI_MSG_GUILD_LEFT, nullptr, nullptr);
        return;
    }
    GuildCliGuildInfo info;
    info.guildId = GUILD;
    // The key is fixed because the same one must go to the guild's details and to the join below.
    for (uint32_t i = 0; i < GUILD_KEY_BYTES; ++i)
        info.key[i] = uint8_t(i + 1);
    info.name = u"Guild";
    info.tag = u"GD";
    info.status = in.Byte() & 1 ? 20 : 0;
    for (uint32_t& word : info.cape)
        word = Value(in);
    info.faction = in.Byte() % 5;
    info.factionValue = Value(in);
    GuildCliGuildInfoReceived(info);
    GuildCliJoined(GUILD, info.key, in.Byte() % 6, u"Me");
    FrameBroadcastMsg(UI_MSG_GUILD_RANK, nullptr, nullptr);
}

void Features(FuzzReader& in) {
    auto& features = AccountCliGetContext()->features;
    features.clear();
    // An absent feature takes one byte and a present one three, the last two giving values from 0
    // to 3.
    for (uint32_t id : {2u, 3u, 4u, 5u, 36u, 44u, 45u}) // sorted by id
        if (in.Byte() & 1)
            features.push_back({id, in.Byte() % 4u, in.Byte() % 4u});
    FrameBroadcastMsg(UI_MSG_ACCOUNT_FEATURE, nullptr, nullptr);
}

// The player presses a child, picks an entry or checks a button of the shown page.
void Press(FuzzReader& in) {
    if (!s_window || !FrameIsValid(s_window))
        return;
    const uint32_t pages = FrameGetChild(s_window, VN_FRAME_CTL_PAGE);
    // A zero at any step, for no pages, no such page or no such child, ends the press, and the
    // bytes for the later steps stay for the next operation.
    const uint32_t page = pages ? CtlPageGetPageFrame(pages, in.Byte() % 4) : 0;
    const uint32_t child = page ? FrameGetChild(page, in.Byte() % 21) : 0;
    if (!child)
        return;
    switch (in.Byte() % 3) {
    case 0:
        FrameNotify(child, CTL_BTN_NOTIFY_CLICK, 0, 0);
        return;
    case 1:
        FrameNotify(child, CTL_BTN_NOTIFY_CHECKED, 0, 0);
        return;
    default:
        // The class is tested first so that only a list is asked for the item, and only an item it
        // holds is selected.
        if (const uint32_t code = Value(in);
            FrameHasClass(child, UiCtlViewProc) && CtlFrameListGetItemFrameId(child, code))
            CtlFrameListSetSelection(child, code);
        return;
    }
}

void Operate(FuzzReader& in, FuzzGameLink& link) {
    switch (in.Byte() % 8) {
    case 0:
    case 1:
        Describe(in, link);
        return;
    case 2:
        Event(in, link);
        return;
    case 3:
        Guild(in);
        return;
    case 4:
        Features(in);
        return;
    case 5:
        link.Inject({237, in.Byte() % 15u, Value(in)});
        return;
    case 6:
        if (in.Byte() & 1)
            link.Inject({197, KINDS[in.Byte() % std::size(KINDS)], in.Byte() % 24u});
        else
            link.Inject({203, KINDS[in.Byte() % std::size(KINDS)]});
        return;
    default:
        Press(in);
        FuzzFrameScene::Tick(16);
        // The press or the tick may have closed the window, so it is looked up again before
        // drawing. The byte gives a scale argument from 0 to just under 4: 96 gives 1.5.
        if (s_window && FrameIsValid(s_window))
            FuzzFrameScene::Render(s_window, float(in.Byte()) / 64);
        return;
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    FuzzFrameScene scene;
    FuzzGameLink link;
    PrefStateReset();
    PrefGetState().initialized = 1;
    ItemCliReset();
    ItemCliInvAddGold(ItemCliCreateInventory(7, false), 100000);
    // An id left from the previous input belongs to a scene that is gone and must not be taken for
    // a window of this one.
    s_window = 0;
    const uint32_t opener = FrameCreate(scene.Parent(), 0, 2, OpenerProc, 0, nullptr);
    // Without this registration before the run, descriptions would reach no opener and no window
    // would ever be created.
    FrameRegisterMsg(opener, UI_MSG_CHAR_VENDOR);

    FuzzReader in = {data, size};
    FuzzFrameScene::Play(in, [&] { Operate(in, link); });
    // The window was created with parent 0, not under the scene's parent as the opener was, so it
    // is destroyed here by hand while the scene and the link still exist.
    if (s_window && FrameIsValid(s_window))
        FrameDestroy(s_window);
    // Guild, features and items live outside the scene; what stayed in them would make the next
    // input's result depend on this one.
    GuildCliContextClear();
    AccountCliGetContext()->features.clear();
    ItemCliReset();
    return 0;
}
