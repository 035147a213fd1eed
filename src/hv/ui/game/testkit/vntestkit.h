// The merchant window's test kit: the game view's test host with the window's displays recorded
// (gold amounts, selection flags, sounds), a parent frame that records what a page or entry
// raises, and the player's inventory built in the item client by the test's own writers.
//
//   VnTest                fixture (an event context: preferences are written): the recording
//                         displays installed, a player inventory (owner
//                         PLAYER) with no bags and no gold
//   AddItem(id, spec)     a detailed item of the item client, in no bag
//   Place(item, bag, at)  puts an item in a basic bag slot (the bag made on first use, 20 slots)
//   Equip(item, slot)     puts an item into the equipment bag
//   SetGold(amount)       the player's gold, announced as the item client does
//   Unplace(item)         takes an item out of its bag or the equipment
//   Notes()               notifications the parent received: {child code, id, param1, the word
//                         param1 points at for the id m_pointerNote}, emptied
//   Gold(frame)           the last amount a gold display showed; ~0u: none
//   Selected(frame)       the last flag a selection highlight got; -1: none
//   Sounds()              the sounds played, emptied
//   R().skillLists[frame] the entries, selection and title of a skill list
//   R().dolls[frame]      the agent, capes and views an equipment doll was given
//   R().texTransforms     the texture matrices given to painted emblem cells' models
#pragma once

#include <algorithm>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "base/rtl/bytes.h"
#include "engine/controls/ctlapi.h"
#include "hv/char/cli/charclichar.h"
#include "hv/char/cli/charcliint.h"
#include "hv/item/cli/itemcliint.h"
#include "hv/ui/game/merchant/vnapi.h"
#include "hv/ui/game/testkit/gmtestkit.h"

namespace vntest {

constexpr uint32_t PLAYER = 100;
constexpr uint32_t EQUIP_BAG_ID = 900;
constexpr uint32_t BAG_SLOTS = 20;
constexpr uint32_t ITEM_FLAG_STACKABLE = 0x80000;

struct ItemSpec {
    uint32_t value = 0;
    uint32_t flags = 0;
    uint32_t type = 0;
    uint16_t quantity = 1;
    std::u16string name = u"item";
    std::u16string description = u"";
    int element = -1;        // the element code's argument; -1: no element code
    uint32_t formula = 1498; // none
    uint32_t formulaValue = 0;
};

struct Note {
    uint32_t child;
    uint32_t id;
    uintptr_t param;
    uint32_t pointed; // for the id m_pointerNote: the word param1 points at (0: null)
};

// A transaction request as the game server reads it (72, or 75 with quantities).
struct Transaction {
    uint32_t kind, gold;
    std::vector<uint32_t> given, givenQuantities;
    uint32_t goldReceived;
    std::vector<uint32_t> received, receivedQuantities;
};
inline Transaction DecodeTransaction(const std::vector<uint8_t>& r, bool quantities) {
    constexpr size_t ITEMS = 16;
    Transaction t = {};
    size_t at = 4;
    auto word = [&r, &at] {
        const uint32_t value = LoadU32(r.data() + at);
        at += 4;
        return value;
    };
    auto words = [&](std::vector<uint32_t>* out) {
        const uint32_t count = word();
        for (uint32_t i = 0; i < count && i < ITEMS; ++i)
            out->push_back(LoadU32(r.data() + at + 4 * i));
        at += 4 * ITEMS;
    };
    auto bytes = [&](std::vector<uint32_t>* out) {
        const uint32_t count = word();
        for (uint32_t i = 0; i < count && i < ITEMS; ++i)
            out->push_back(r[at + i]);
        at += ITEMS;
    };
    t.kind = word();
    t.gold = word();
    words(&t.given);
    if (quantities)
        bytes(&t.givenQuantities);
    t.goldReceived = word();
    words(&t.received);
    if (quantities)
        bytes(&t.receivedQuantities);
    return t;
}

// The game's skill list as a test sees it: entries {skill, flags} in order, the selection.
struct SkillList {
    std::vector<std::pair<uint32_t, uint32_t>> entries;
    uint32_t selected = 0; // skill id; 0: none
    std::u16string title;
};

// The equipment doll as a test sees it: its agent, the capes it was dressed in, its views.
struct Doll {
    uint32_t agent = 0;
    std::vector<std::vector<uint32_t>> capes;
    std::vector<std::pair<uint32_t, uint32_t>> views;
};

struct Record {
    std::map<uint32_t, SkillList> skillLists;
    std::map<uint32_t, Doll> dolls;
    std::map<uint32_t, uint32_t> gold;
    std::map<uint32_t, int> selected;
    std::vector<uint32_t> sounds;
    std::vector<std::pair<HandleRec*, std::vector<float>>> texTransforms; // model, 12 numbers
};
inline Record& R() {
    static Record s_record;
    return s_record;
}

inline uint32_t RecordGold(const FrameMsgHdr* hdr, const void* arg, void* out) {
    if (hdr->msgId == FRAME_MSG_EX)
        R().gold[hdr->frameId] = uint32_t(reinterpret_cast<uintptr_t>(arg));
    return FrameDefProc(hdr, arg, out);
}

inline uint32_t RecordSelection(const FrameMsgHdr* hdr, const void* arg, void* out) {
    if (hdr->msgId == FRAME_MSG_EX + 1)
        R().selected[hdr->frameId] = int(reinterpret_cast<uintptr_t>(arg));
    return FrameDefProc(hdr, arg, out);
}

inline uint32_t RecordTip(const FrameMsgHdr* hdr, const void* arg, void* out) {
    return FrameDefProc(hdr, arg, out);
}

inline uint32_t RecordSkillList(const FrameMsgHdr* hdr, const void* arg, void* out) {
    SkillList& list = R().skillLists[hdr->frameId];
    const auto find = [&list](uint32_t skill) {
        return std::find_if(list.entries.begin(), list.entries.end(),
                            [skill](const auto& entry) { return entry.first == skill; });
    };
    switch (hdr->msgId) {
    case VN_SKILLLIST_MSG_CLEAR:
        list.entries.clear();
        return 0;
    case VN_SKILLLIST_MSG_ADD: {
        const auto* entry = static_cast<const uint32_t*>(arg);
        list.entries.emplace_back(entry[0], entry[1]);
        return 0;
    }
    case VN_SKILLLIST_MSG_REMOVE:
        if (const auto it = find(*static_cast<const uint32_t*>(arg)); it != list.entries.end())
            list.entries.erase(it);
        return 0;
    case VN_SKILLLIST_MSG_GET_SELECTION: {
        auto* selection = static_cast<uint32_t*>(out);
        const auto it = find(list.selected);
        selection[0] = it == list.entries.end() ? 0 : it->first;
        selection[1] = it == list.entries.end() ? 0 : it->second;
        return 0;
    }
    case VN_SKILLLIST_MSG_HAS:
        *static_cast<uint32_t*>(out) =
            find(*static_cast<const uint32_t*>(arg)) != list.entries.end();
        return 0;
    case VN_SKILLLIST_MSG_TITLE:
        list.title = static_cast<const char16_t*>(arg);
        return 0;
    default:
        return FrameDefProc(hdr, arg, out);
    }
}

inline uint32_t RecordDoll(const FrameMsgHdr* hdr, const void* arg, void* out) {
    Doll& doll = R().dolls[hdr->frameId];
    const auto* words = static_cast<const uint32_t*>(arg);
    switch (hdr->msgId) {
    case 84:
        doll.agent = uint32_t(reinterpret_cast<uintptr_t>(arg));
        return 0;
    case 89:
        doll.capes.emplace_back(words, words + 7);
        return 0;
    case 90:
        doll.views.emplace_back(words[0], words[1]);
        return 0;
    default:
        return FrameDefProc(hdr, arg, out);
    }
}

inline void RecordTexTransform(HandleRec* model, const float rows[3][4]) {
    R().texTransforms.emplace_back(model, std::vector<float>(&rows[0][0], &rows[0][0] + 12));
}

inline void RecordSound(uint32_t fileId) {
    R().sounds.push_back(fileId);
}

class VnTest : public gmtestkit::GmViewEventContextTest {
protected:
    void SetUp() override {
        GmViewEventContextTest::SetUp();
        R() = Record{};
        static const VnGameProcs s_procs = {RecordTip,  RecordGold,      RecordSelection,
                                            RecordTip,  RecordSkillList, RecordSound,
                                            RecordDoll, nullptr,         nullptr};
        VnInstallGameProcs(&s_procs);
        VnEmblemSetTexTransformForTest(RecordTexTransform); // the test's models are stand-ins
        ItemCliReset();
        m_inventory = ItemCliCreateInventory(PLAYER, false);
        // Requests go out only for a living controlled character.
        m_controlled = std::make_unique<CharCliChar>(30, CHAR_CLASS_PLAYER_BASE + 1);
        CharCliCtx().playerControlledChar = m_controlled.get();
        m_parent = MakeAt(0, 0, 0, 1024, 768);
        frtest::T().hooks[m_parent] = [this](const FrameMsgHdr* hdr, const void* arg,
                                             void*) -> uint32_t {
            if (hdr->msgId != FRAME_MSG_CHILD_NOTIFY)
                return ~0u;
            const auto* msg = static_cast<const FrameNotifyMsg*>(arg);
            if (msg->notifyId < FRAME_NOTIFY_EX)
                return 0;
            const auto* pointer = reinterpret_cast<const uint32_t*>(msg->param1);
            m_notes.push_back({msg->childCode, msg->notifyId, msg->param1,
                               msg->notifyId == m_pointerNote && pointer ? *pointer : 0});
            return 0;
        };
    }
    void TearDown() override {
        frtest::T().hooks.clear();
        if (m_parent && FrameIsValid(m_parent))
            FrameDestroy(m_parent);
        ItemCliReset();
        CharCliCtx().playerControlledChar = nullptr;
        m_controlled.reset();
        VnInstallGameProcs(nullptr);
        VnEmblemSetTexTransformForTest(nullptr);
        GmViewEventContextTest::TearDown();
    }

    // A plain text as a coded one.
    static std::u16string Literal(const std::u16string& text) {
        return TextEncodeParams(8, TEXT_PARAM_STR1, text.c_str(), 0u);
    }
    static ItemCliItem* AddItem(uint32_t id, const ItemSpec& spec) {
        auto& items = ItemCliCtx().items;
        if (items.size() <= id)
            items.resize(id + 1);
        auto item = std::make_unique<ItemCliItem>();
        item->id = id;
        item->detail = ITEM_DETAIL_HIGH;
        item->singleName = item->composedName = item->baseName = Literal(spec.name);
        item->codes = {ITEM_CODE_TERMINATOR};
        if (spec.element >= 0)
            item->codes.insert(item->codes.begin(),
                               (uint32_t(ITEM_MOD_ELEMENT) << 20) | (uint32_t(spec.element) << 8));
        item->formula = uint16_t(spec.formula);
        item->formulaValue = uint8_t(spec.formulaValue);
        item->description = spec.description.empty() ? u"" : Literal(spec.description);
        item->quantity = spec.quantity;
        item->data.value = spec.value;
        item->data.flags = spec.flags;
        item->data.type = uint8_t(spec.type);
        items[id] = std::move(item);
        return items[id].get();
    }
    ItemCliBag* Bag(uint32_t bagSlot) {
        if (ItemCliBag* bag = m_inventory->bags[bagSlot])
            return bag;
        ItemCliBag* bag = ItemCliNewBag(800 + bagSlot, ITEM_BAG_TYPE_BASIC, bagSlot, BAG_SLOTS);
        ItemCliInvAddBag(m_inventory, bag);
        return bag;
    }
    void Place(uint32_t item, uint32_t bagSlot, uint32_t at) {
        ASSERT_TRUE(ItemCliInvPlaceItem(m_inventory, ItemCliFindItem(item), Bag(bagSlot), at));
    }
    void Unplace(uint32_t item) { ItemCliInvUnplaceItem(m_inventory, ItemCliFindItem(item)); }
    void Equip(uint32_t item, uint32_t equipSlot) {
        if (!m_inventory->equip)
            ItemCliInvAddBag(m_inventory,
                             ItemCliNewBag(EQUIP_BAG_ID, ITEM_BAG_TYPE_EQUIP, ITEM_BAG_SLOTS, 9));
        ASSERT_TRUE(
            ItemCliInvPlaceItem(m_inventory, ItemCliFindItem(item), m_inventory->equip, equipSlot));
    }
    void SetGold(uint32_t amount) { ItemCliInvAddGold(m_inventory, amount - m_inventory->gold); }
    std::vector<Note> Notes() {
        std::vector<Note> notes;
        notes.swap(m_notes);
        return notes;
    }
    static uint32_t Gold(uint32_t frame) {
        const auto it = R().gold.find(frame);
        return it == R().gold.end() ? ~0u : it->second;
    }
    static int Selected(uint32_t frame) {
        const auto it = R().selected.find(frame);
        return it == R().selected.end() ? -1 : it->second;
    }
    static std::vector<uint32_t> Sounds() {
        std::vector<uint32_t> sounds;
        sounds.swap(R().sounds);
        return sounds;
    }
    static std::u16string MlText(uint32_t frame) {
        std::u16string text;
        if (frame)
            CtlTextMlGetCodedText(frame, &text);
        return text;
    }
    // The name an entry shows for an item with these format flags.
    static std::u16string ItemName(uint32_t item, uint32_t flags = VN_ITEM_DEFAULT_FLAGS,
                                   uint32_t quantity = 0) {
        const char16_t* name = nullptr;
        const char16_t* description = nullptr;
        ItemCliFormatItemTextQty(item, flags, quantity, &name, &description);
        return name ? name : u"";
    }
    // The transaction requests sent with message id 72 or 75 since the last call for it.
    std::vector<Transaction> Sent(uint32_t id) {
        std::vector<Transaction> sent;
        for (const std::vector<uint8_t>& record : SentChar(id))
            sent.push_back(DecodeTransaction(record, id == 75));
        return sent;
    }
    // A service description whose words live in the fixture.
    VnTabDesc Desc(uint32_t kind, std::vector<uint32_t> items = {}, float scale = 1.0f) {
        m_words = std::move(items);
        VnTabDesc desc = {};
        desc.kind = kind;
        desc.scale = scale;
        desc.count = uint32_t(m_words.size());
        desc.words = m_words.data();
        return desc;
    }

    std::unique_ptr<CharCliChar> m_controlled;
    ItemCliInventory* m_inventory = nullptr;
    uint32_t m_parent = 0;
    std::vector<Note> m_notes;
    uint32_t m_pointerNote = 0;
    std::vector<uint32_t> m_words;
};

} // namespace vntest
