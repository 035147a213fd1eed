// libFuzzer target for the PvP item creation dialog under the server's equipment records and
// unlock bits: the dialog is open for a character that may build PvP equipment while the input
// plays a run of operations, each a selector byte and its bytes: an inventory's equipment
// record with any slots, PvP items and upgrades, then its event; the account's unlock bits and
// their ready event; an agent's profession record with any value; roster changes to the
// character, a hero or any agent; page, item, upgrade and dye choices; create clicks and their
// confirmation; items equipped and taken off; clock steps. Whatever the server sends, the
// dialog reaches no assertion and touches no memory it does not own.
#include <cstdint>
#include <memory>
#include <vector>

#include "engine/controls/ctlapi.h"
#include "engine/dialog/dlgapi.h"
#include "engine/text/textapi.h"
#include "frame_fuzz.h"
#include "hv/account/cli/acctcliint.h"
#include "hv/char/cli/charcliint.h"
#include "hv/item/cli/itemcliint.h"
#include "hv/mission/cli/mscliint.h"
#include "hv/pref/prefint.h"
#include "hv/ui/game/pvpitem/pvpitemapi.h"

namespace {

constexpr uint32_t PLAYER = 3;
constexpr uint32_t CHARACTER = 30;
constexpr uint32_t HERO = 40;
constexpr uint32_t OWN_INVENTORY = 7;
constexpr uint32_t HERO_INVENTORY = 8;

uint32_t& Roster() {
    static uint32_t s_agent = CHARACTER;
    return s_agent;
}

uint32_t FuzzRoster(const FrameMsgHdr* hdr, const void* arg, void* out) {
    if (hdr->msgId == 70) {
        if (out)
            *static_cast<uint32_t*>(out) = Roster();
        return 1;
    }
    return FrameDefProc(hdr, arg, out);
}

const PvpServices SERVICES = {
    FuzzRoster,
    [](uint32_t agent) -> uint32_t {
        return agent == CHARACTER ? OWN_INVENTORY : agent == HERO ? HERO_INVENTORY : 0;
    },
    [](uint32_t, uint32_t kind) { return kind == PVP_KIND_UPGRADE_A ? 8u : PVP_TEXT_NONE; }};

uint32_t Agent(FuzzReader& in) {
    const uint8_t b = in.Byte();
    return b < 0x80 ? CHARACTER : b < 0xF0 ? HERO : in.Word();
}

// Mostly indices of the tables, now and then any word.
uint32_t Index(FuzzReader& in, uint32_t bound) {
    const uint8_t b = in.Byte();
    return b < 0xE0 ? (uint32_t(b) | uint32_t(in.Byte()) << 8) % bound : in.Word();
}

void Record(FuzzReader& in) {
    ItemCliInventory* inv = ItemCliFindInventory(in.Byte() & 1 ? OWN_INVENTORY : HERO_INVENTORY);
    if (!inv)
        return;
    inv->spec = std::make_unique<ItemCliEquipSpec>();
    inv->spec->count = in.Byte() % 9;
    for (uint32_t e = 0; e < 7; ++e) {
        uint32_t* entry = inv->spec->entries[e];
        entry[0] = in.Byte() % 11;
        entry[1] = Index(in, 400);
        entry[2] = in.Byte() % 5;
        for (uint32_t u = 3; u < 6; ++u)
            entry[u] = Index(in, 420);
        entry[6] = in.Byte();
    }
    inv->specReady = true;
    const uint32_t record[1] = {inv->owner};
    FrameBroadcastMsg(ITEM_EVENT_EQUIP_SPEC, record, nullptr);
}

void Unlocks(FuzzReader& in) {
    std::vector<uint32_t>& owned = AccountCliGetContext()->pvp.owned;
    owned.assign(in.Byte() % 16, 0);
    for (uint32_t& word : owned)
        word = in.Word();
    AccountCliGetContext()->flags |= ACCOUNT_FLAG_PVP_RECEIVED;
    FrameBroadcastMsg(UI_MSG_PVP_UNLOCKS_READY, nullptr, nullptr);
    FrameBroadcastMsg(UI_MSG_PVP_UNLOCKED, nullptr, nullptr);
}

void Profession(FuzzReader& in) {
    const uint32_t agent = in.Byte() & 1 ? CHARACTER : HERO;
    const uint32_t value = in.Byte();
    CharCliProfessionSet(agent, value % 11, 0, 0);
    for (CharCliProfession& record : CharCliCtx().professions)
        if (record.agent == agent && (value & 0x80))
            record.primary = value; // a record the client would refuse
}

// A plain or PvP-made item worn in a slot of the character, or taken off again.
void Equip(FuzzReader& in) {
    ItemCliInventory* inv = ItemCliFindInventory(OWN_INVENTORY);
    ItemCliBag* bag = inv ? inv->equip : nullptr;
    if (!bag)
        return;
    const uint32_t slot = in.Byte() % 9;
    const uint32_t id = 100 + slot;
    if (bag->slots[slot]) {
        const uint32_t record[3] = {OWN_INVENTORY, id, slot};
        bag->slots[slot]->holding = nullptr;
        bag->slots[slot] = nullptr;
        FrameBroadcastMsg(ITEM_EVENT_UNEQUIPPED, record, nullptr);
        return;
    }
    auto item = std::make_unique<ItemCliItem>();
    item->id = id;
    item->detail = ITEM_DETAIL_HIGH;
    item->data.type = uint8_t(in.Byte() % ITEM_TYPES);
    item->data.flags = (in.Byte() & 1 ? ITEM_FLAG_PVP : 0) | (in.Byte() & 1 ? 0x10 : 0);
    item->data.fileId = 1;
    item->codes = {ITEM_CODE_TERMINATOR};
    item->holding = bag;
    item->slot = uint8_t(slot);
    auto& items = ItemCliCtx().items;
    if (items.size() <= id)
        items.resize(id + 1);
    items[id] = std::move(item);
    bag->slots[slot] = items[id].get();
    const uint32_t record[4] = {OWN_INVENTORY, id, slot, 1};
    FrameBroadcastMsg(ITEM_EVENT_EQUIPPED, record, nullptr);
}

void Operate(FuzzReader& in, uint32_t dialog) {
    const uint32_t pages = FrameGetChild(dialog, PVP_DLG_PAGES);
    const int32_t current = pages ? CtlPageGetCurrent(pages) : -1;
    const uint32_t page = current >= 0 ? CtlPageGetPageFrame(pages, current) : 0;
    switch (in.Byte() % 12) {
    case 0:
    case 1:
        Record(in);
        break;
    case 2:
        Unlocks(in);
        break;
    case 3:
        Profession(in);
        break;
    case 4:
        Roster() = Agent(in);
        if (const uint32_t roster = FrameGetChild(dialog, PVP_DLG_ROSTER))
            FrameNotify(roster, 6, Roster(), 0);
        break;
    case 5:
        if (pages) {
            const uint32_t type = in.Byte() % PVP_PAGE_TYPES;
            CtlPageSetCurrent(pages, int32_t(type));
            FrameNotify(pages, CTL_PAGE_NOTIFY_CHANGED, type, 0);
        }
        break;
    case 6: { // an entry of one of the page's lists pressed
        static const uint32_t LISTS[4] = {PVP_PAGE_ITEMS, PVP_PAGE_UPGRADES_A, PVP_PAGE_UPGRADES_B,
                                          PVP_PAGE_UPGRADES_C};
        const uint32_t list = page ? FrameGetChild(page, LISTS[in.Byte() % 4]) : 0;
        if (list)
            FrameSendMsg(list, PVP_LIST_MSG_SELECT,
                         reinterpret_cast<const void*>(uintptr_t(Index(in, 400))), nullptr);
        if (list && (in.Byte() & 1))
            FrameNotify(list, PVP_LIST_NOTIFY_SELECTED, Index(in, 400), 0);
        break;
    }
    case 7:
        if (page)
            if (const uint32_t picker = FrameGetChild(page, PVP_PAGE_PICKER))
                FrameNotify(picker, 6, in.Byte() % PVP_DYES, 0);
        break;
    case 8:
        if (const uint32_t equip = FrameGetChild(dialog, PVP_DLG_EQUIP))
            CtlBtnSetChecked(equip, in.Byte() & 1);
        if (const uint32_t create = FrameGetChild(dialog, PVP_DLG_CREATE))
            FrameNotify(create, CTL_BTN_NOTIFY_CLICK, 0, 0);
        break;
    case 9:
        if (const uint32_t confirm = FrameGetChild(dialog, PVP_DLG_CONFIRM))
            FrameNotify(confirm, in.Byte() & 1 ? DLG_MSG_NOTIFY_BTN6 : DLG_MSG_NOTIFY_BTN4, 0, 0);
        if (const uint32_t notice = FrameGetChild(dialog, PVP_DLG_NOTICE))
            FrameNotify(notice, DLG_MSG_NOTIFY_BTN5, 0, 0);
        break;
    case 10:
        Equip(in);
        break;
    default:
        FuzzFrameScene::Tick(uint32_t(in.Byte()) * 4);
        break;
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    FuzzFrameScene scene;
    PrefStateReset();
    PrefGetState().initialized = 1;
    PvpServicesInstall(&SERVICES);
    ItemCliReset();
    ItemCliInventory* own = ItemCliCreateInventory(OWN_INVENTORY, false);
    ItemCliBag* equip = ItemCliNewBag(900, ITEM_BAG_TYPE_EQUIP, ITEM_BAG_SLOTS, 9);
    equip->inventory = own;
    own->equip = equip;
    ItemCliCreateInventory(HERO_INVENTORY, true);
    MissionCliGetContext()->playerId = PLAYER;
    MissionCliGetContext()->contentMasks[1] = 0x7FFFFFFF;
    CharCliContext& chars = CharCliCtx();
    chars.players.resize(PLAYER + 1);
    chars.players[PLAYER].agent = CHARACTER;
    chars.players[PLAYER].appearance.words[4] |= 0x800;
    chars.controlledPlayerId = PLAYER;
    CharCliProfessionSet(CHARACTER, 10, 0, 0);
    Roster() = CHARACTER;
    AccountCliGetContext()->pvp.owned.clear();
    AccountCliGetContext()->flags = 0;

    const uint32_t dialog = FrameCreate(scene.Parent(), 0x20, 9, PvpItemCreate, 0, nullptr);
    FrameSetRect(dialog, {0, 0}, {800, 600});
    FuzzFrameScene::Tick(16);
    FuzzReader in = {data, size};
    FuzzFrameScene::Play(in, [&] { Operate(in, dialog); });
    if (FrameIsValid(dialog))
        FrameDestroy(dialog);
    PvpServicesInstall(nullptr);
    ItemCliReset();
    CharCliCtx().professions.clear();
    CharCliCtx().players.clear();
    CharCliCtx().controlledPlayerId = 0;
    MissionCliGetContext()->playerId = 0;
    return 0;
}
