/*
 * Runs the equipment page for one selected agent. The children are made once at creation, arranged
 * by a named form, and afterwards only refreshed, shown or hidden. Selecting an agent stores its
 * id and inventory id, and slot refreshes read the worn items from that inventory; item and guild
 * events then refresh the parts they concern. Equipping is not carried out here: an item reported
 * by a slot is broadcast as a request, and the slots follow when the item events come back. The
 * inventory services must be in place before the page is created, since several children take
 * their procedures from them.
 */
#include "hv/ui/game/inventory/invequipment.h"

#include <initializer_list>

#include "base/file/fileapi.h"
#include "base/os/win32/exe/errdump/errapi.h"
#include "base/rtl/handle.h"
#include "engine/controls/ctlapi.h"
#include "engine/controls/ctlinstance.h"
#include "engine/gr/grapi.h"
#include "engine/gr/grmaterial.h"
#include "engine/text/textapi.h"
#include "hv/char/cli/charcliapi.h"
#include "hv/guild/cli/gucliapi.h"
#include "hv/item/cli/itemcliapi.h"
#include "hv/mission/cli/mscliapi.h"
#include "hv/ui/controls/uictlapi.h"
#include "hv/ui/controls/uictlkit.h"
#include "hv/ui/game/inventory/inv.h"
#include "hv/ui/game/inventory/invbag.h"
#include "hv/ui/game/inventory/invslot.h"

namespace {

constexpr uint32_t EQUIPMENT_STYLE_BUTTON = 0x20000;
constexpr uint32_t TEXT_OPTIONS = 1160;
constexpr uint32_t TEXT_PVP = 50515;
constexpr uint32_t TEXT_SAVE_LOAD_TIP = 54245;
constexpr uint32_t TEXT_CAPE = 804;
constexpr uint32_t TEXT_NO_CAPE = 805;
constexpr uint32_t EQUIPMENT_GOLD_STYLE = 0x9000; // the character's gold, from the left
constexpr uint32_t BACKGROUND_OWN = 134757;
constexpr uint32_t BACKGROUND_HERO = 229440;
constexpr uint32_t BACKGROUND_LOAD_FLAGS = 0x10;
constexpr float BACKGROUND_SIZE = 256;
constexpr uint32_t CAPE_GUILD_VALUE = 20; // a guild this far along has a cape
constexpr uint32_t CAPE_BACKGROUND = 18;
constexpr uint32_t NO_CAPE_BACKGROUND = 17;
constexpr uint32_t DOLL_MSG_AGENT = 84;
constexpr uint32_t TEMPLATES_MSG_AGENT = 70;
constexpr uint32_t TEMPLATES_MSG_SHOW = 71;
constexpr uint32_t SLOT_FLAG_HIDDEN = 8;
constexpr FramePoint TIP_PLACE = {10, 5};

// The child frame's name and the background its slot shows while empty.
struct SlotRow {
    const char16_t* name;
    uint32_t background;
};
// Indexed by equipment slot number, which also gives the child code and the bit in the equip mask,
// so the rows cannot be reordered on their own.
constexpr SlotRow SLOTS[ITEM_EQUIP_SLOTS] = {
    {u"PrimaryHand", 6}, {u"SecondaryHand", 7}, {u"ChestArmor", 1}, {u"LegArmor", 3}, {u"Helm", 0},
    {u"Boots", 5},       {u"Gloves", 2},        {u"Costume1", 14},  {u"Costume2", 9},
};
// Bits 0 and 1: the primary and secondary hand.
constexpr uint32_t WEAPON_SLOTS = 0x3;
constexpr int32_t DEPTH_BACKGROUND = 0, DEPTH_DOLL = 1, DEPTH_SLOT = 2, DEPTH_TOGGLE = 3,
                  DEPTH_OPTIONS = 4, DEPTH_GOLD = 5;

void SetTip(uint32_t frame, uint32_t textId) {
    const char16_t* text = TextEncode(textId);
    UiTipSetText(frame, 0x1000, text);
}

class InvEquipment : public CtlInstance {
public:
    // Its size is its form's design: the window stacks it by that.
    bool OnMeasure(const FrameMeasureMsg* msg) {
        const FramePoint design = FrameGetFormDesignSize(m_frameId);
        // Without a usable design size the message counts as unanswered and the desired size is
        // left as it was.
        if (design.x <= 0 || design.y <= 0)
            return false;
        *msg->desired = design;
        return true;
    }
    void OnCreate(uintptr_t) {
        FrameSetMouseFlags(m_frameId, 0, ~0u);
        for (uint32_t event : std::initializer_list<uint32_t>{
                 INV_EVENT_ASK_AGENT, UI_MSG_GUILD_JOINED, UI_MSG_GUILD_LEFT, UI_MSG_GUILD_STATUS,
                 ITEM_EVENT_ITEM_CHANGED, ITEM_EVENT_EQUIPPED, ITEM_EVENT_UNEQUIPPED})
            FrameRegisterMsg(m_frameId, event);
        // The children have to exist before the form is applied and before RefreshCape sends
        // messages to the cape slot and its toggle.
        CreateChildren();
        FrameApplyForm(m_frameId, u"Inventory-Equipment");
        RefreshCape();
    }

    bool OnMessage(const FrameMsgHdr* hdr, const void* arg, void* out, uint32_t* result) {
        const auto* words = static_cast<const uint32_t*>(arg);
        switch (hdr->msgId) {
        case INV_EQUIPMENT_MSG_AGENT:
            // The agent id travels in the argument itself; 0 selects nobody and empties the slots.
            Select(uint32_t(reinterpret_cast<uintptr_t>(arg)));
            *result = 0;
            return true;
        case INV_EVENT_ASK_AGENT:
            ASSERTMSG(out, "selectedAgentId");
            if (m_agent) // none selected: the asker's preset (the controlled character) stands
                *static_cast<uint32_t*>(out) = m_agent;
            return false;
        case ITEM_EVENT_EQUIPPED:
        case ITEM_EVENT_UNEQUIPPED:
            // These two events carry the item in their second word, ITEM_EVENT_ITEM_CHANGED in its
            // first.
            if (words)
                RefreshItem(words[1]);
            return false;
        case ITEM_EVENT_ITEM_CHANGED:
            if (words)
                RefreshItem(words[0]);
            return false;
        case UI_MSG_GUILD_JOINED:
        case UI_MSG_GUILD_LEFT:
            RefreshCape();
            return false;
        case UI_MSG_GUILD_STATUS:
            // Status events of other guilds have no bearing on the cape shown here.
            if (words && words[0] == GuildCliGetOwnGuildId())
                RefreshCape();
            return false;
        case FRAME_MSG_CHILD_NOTIFY:
            OnChild(*static_cast<const FrameNotifyMsg*>(arg));
            return false;
        default:
            return false;
        }
    }

private:
    // The first test keeps an unselected page from counting as the controlled character should
    // that id be 0 too.
    bool Controlled() const { return m_agent && m_agent == CharCliAgentGetControlled(); }

    uint32_t Make(uint32_t code, const char16_t* name, FrameProc proc, uint32_t style,
                  int32_t depth, uintptr_t param = 0) {
        const uint32_t child = FrameCreate(m_frameId, style, code, proc, param, name);
        FrameSetDepth(child, depth);
        return child;
    }

    void CreateChildren() {
        const InvServices& services = InvGetServices();
        Make(INV_EQUIP_BACKGROUND, u"Background", CtlImageProc, 0, DEPTH_BACKGROUND);
        Make(INV_EQUIP_OPTIONS, u"ConfigEquipSets", UiCtlBtnProc, EQUIPMENT_STYLE_BUTTON,
             DEPTH_OPTIONS, reinterpret_cast<uintptr_t>(TextEncode(TEXT_OPTIONS)));
        Make(INV_EQUIP_DOLL, u"Doll", services.agentDoll, 0, DEPTH_DOLL);
        for (uint32_t slot = 0; slot < ITEM_EQUIP_SLOTS; ++slot) {
            const uint32_t frame =
                Make(INV_EQUIP_SLOT_FIRST + slot, SLOTS[slot].name, InvSlotProc, 0, DEPTH_SLOT);
            // One bit per slot: slot 2, the chest, gets mask 4.
            FrameSendMsg(frame, INV_SLOT_MSG_EQUIP_MASK, Value(1u << slot), nullptr);
            // No agent is selected yet, so this gives the slot its empty background and its flags.
            // It must follow Make, because RefreshSlot asserts that the frame exists.
            RefreshSlot(slot);
        }
        const uint32_t gold =
            Make(INV_EQUIP_GOLD, u"Gold", services.gold, EQUIPMENT_GOLD_STYLE, DEPTH_GOLD);
        FrameAddClass(gold, UiCtlPanelBackground, 0);
        const uint32_t cape = Make(INV_EQUIP_CAPE, u"Cape", InvSlotProc, 0, DEPTH_SLOT);
        FrameSetTooltipPlacement(cape, 0, 0, TIP_PLACE);
        const char16_t* const toggles[INV_VIS_TYPES] = {u"VisCape", u"VisHelm", u"VisCostume1",
                                                        u"VisCostume2"};
        // The toggles' child codes run on from INV_EQUIP_VIS_CAPE in the order of the names;
        // Select relies on that when it addresses them as + 1 to + 3.
        for (uint32_t type = 0; type < INV_VIS_TYPES; ++type)
            Make(INV_EQUIP_VIS_CAPE + type, toggles[type], InvVisibilityStatusProc, 0, DEPTH_TOGGLE,
                 type);
        const uint32_t menu = Make(INV_EQUIP_SAVE_LOAD, u"SaveLoad", services.templatesMenu,
                                   CharCliControlledHasAltAccess() ? 0 : 1, DEPTH_TOGGLE);
        FrameSendMsg(menu, TEMPLATES_MSG_SHOW, Value(1), nullptr);
        SetTip(menu, TEXT_SAVE_LOAD_TIP);
        FrameSetTooltipPlacement(menu, 0, 0, TIP_PLACE);
        // Decided once, at creation: the button exists only with alternate access and in an
        // outpost.
        if (CharCliControlledHasAltAccess() && MissionCliGetMap() == MISSION_MAP_OUTPOST)
            Make(INV_EQUIP_PVP, u"PvpItem", UiCtlBtnProc, EQUIPMENT_STYLE_BUTTON, DEPTH_TOGGLE,
                 reinterpret_cast<uintptr_t>(TextEncode(TEXT_PVP)));
    }

    void Select(uint32_t agent) {
        // Selecting the same agent again does nothing; the item events keep its slots current.
        if (agent == m_agent)
            return;
        m_agent = agent;
        // Must precede the slot refreshes, which read this inventory. With 0 they show every slot
        // as empty.
        m_inventory = agent ? InvGetServices().agentInventory(agent) : 0;
        SetBackground();
        const bool own = Controlled();
        // These parts are shown for the controlled character only. Slots 7 and 8 are the two
        // costumes, and toggles + 1 to + 3 are the helm and the costumes.
        for (uint32_t code :
             {uint32_t(INV_EQUIP_OPTIONS), uint32_t(INV_EQUIP_GOLD), uint32_t(INV_EQUIP_CAPE),
              uint32_t(INV_EQUIP_VIS_CAPE), uint32_t(INV_EQUIP_VIS_CAPE + 1),
              uint32_t(INV_EQUIP_SLOT_FIRST + 7), uint32_t(INV_EQUIP_SLOT_FIRST + 8),
              uint32_t(INV_EQUIP_VIS_CAPE + 2), uint32_t(INV_EQUIP_VIS_CAPE + 3)})
            FrameShow(Child(code), own);
        // Has to come after the loop, which shows the cape toggle whether or not the guild has a
        // cape.
        if (own)
            RefreshCape(); // the cape toggle follows the guild as well
        for (uint32_t slot = 0; slot < ITEM_EQUIP_SLOTS; ++slot)
            RefreshSlot(slot);
        FrameSendMsg(Child(INV_EQUIP_DOLL), DOLL_MSG_AGENT, Value(agent), nullptr);
        FrameSendMsg(Child(INV_EQUIP_SAVE_LOAD), TEMPLATES_MSG_AGENT, Value(agent), nullptr);
    }

    void SetBackground() {
        char16_t path[FILE_ID_PATH_CHARS];
        // With no agent selected Controlled() is false, so the hero art is used then as well.
        FileIdToPath(Controlled() ? BACKGROUND_OWN : BACKGROUND_HERO, path);
        HandleRec* texture = GrTextureCreateFromFile(path, BACKGROUND_LOAD_FLAGS);
        if (!texture)
            return;
        const uint32_t op = 7, flags = 0;
        HandleRec* material = GrMaterialCreate(1, &texture, &op, &flags, nullptr, nullptr, 0, 0);
        // Given up right after the material call, so that a failed material does not leave the
        // texture open.
        HandleClose(texture);
        if (!material)
            return;
        const CtlImageProps image = {material,
                                     {BACKGROUND_SIZE, BACKGROUND_SIZE},
                                     {0, 0},
                                     {BACKGROUND_SIZE, BACKGROUND_SIZE}};
        FrameSendMsg(Child(INV_EQUIP_BACKGROUND), CTL_IMAGE_MSG_SET_IMAGE, &image, nullptr);
        // Closed only after the message, because the image properties carry this handle.
        HandleClose(material);
    }

    void RefreshSlot(uint32_t slot) {
        ASSERTMSG(slot < ITEM_EQUIP_SLOTS, "equipSlot < ITEM_EQUIP_SLOTS");
        const uint32_t frame = Child(INV_EQUIP_SLOT_FIRST + slot);
        ASSERTMSG(frame, "slotFrame");
        int shown = 0;
        const uint32_t item = m_inventory ? ItemCliGetEquippedItem(m_inventory, slot, &shown) : 0;
        // Remembered so that RefreshItem can find the slot an item has left and OnChild can ignore
        // an item already worn.
        m_item[slot] = item;
        FrameSendMsg(frame, INV_SLOT_MSG_ITEM, Value(item), nullptr);
        // An empty slot is not marked hidden, though shown is 0 for it too.
        uint32_t flags = item && !shown ? SLOT_FLAG_HIDDEN : 0;
        // The hands are tested first, so a hero's weapon slots are not locked: slot 0 gets the
        // weapon flag, slot 4, the helm, the locked one.
        if ((1u << slot) & WEAPON_SLOTS)
            flags |= INV_SLOT_FLAG_WEAPON;
        else if (m_agent && CharCliHeroFindByAgent(m_agent))
            flags |= INV_SLOT_FLAG_LOCKED; // heroes keep their armour
        FrameSendMsg(frame, INV_SLOT_MSG_FLAGS, Value(flags), nullptr);
        // An item replaces the slot's own empty picture with the common background.
        FrameSendMsg(frame, INV_SLOT_MSG_BACKGROUND,
                     Value(item ? INV_SLOT_BACKGROUND_ALT : SLOTS[slot].background), nullptr);
    }

    void RefreshItem(uint32_t item) {
        if (!item)
            return;
        for (uint32_t slot = 0; slot < ITEM_EQUIP_SLOTS; ++slot) {
            int shown = 0;
            // The remembered id finds the slot the item was in, the inventory lookup the slot it
            // is in now. An item moved between hands thus refreshes both.
            if (m_item[slot] == item ||
                (m_inventory && ItemCliGetEquippedItem(m_inventory, slot, &shown) == item))
                RefreshSlot(slot);
        }
    }

    void RefreshCape() {
        const uint32_t guild = GuildCliGetOwnGuildId();
        // A status value of 19 gives no cape, 20 does; being in no guild gives none either.
        const bool cape = guild && GuildCliGetGuildStatusValue(guild) >= CAPE_GUILD_VALUE;
        // No selection is treated like the own character here, so the toggle can already be shown
        // before the first Select.
        FrameShow(Child(INV_EQUIP_VIS_CAPE), cape && (!m_agent || Controlled()));
        const uint32_t slot = Child(INV_EQUIP_CAPE);
        // The cape slot is never sent an item by this page; its background and tip alone tell
        // whether there is a cape.
        FrameSendMsg(slot, INV_SLOT_MSG_BACKGROUND,
                     Value(cape ? CAPE_BACKGROUND : NO_CAPE_BACKGROUND), nullptr);
        SetTip(slot, cape ? TEXT_CAPE : TEXT_NO_CAPE);
    }

    void OnChild(const FrameNotifyMsg& note) {
        if (note.childCode == INV_EQUIP_OPTIONS && note.notifyId == CTL_BTN_NOTIFY_CLICK) {
            FrameNotify(m_frameId, INV_EQUIPMENT_NOTIFY_SETS, 0, 0);
            return;
        }
        if (note.childCode == INV_EQUIP_PVP && note.notifyId == CTL_BTN_NOTIFY_CLICK) {
            FrameNotify(m_frameId, INV_EQUIPMENT_NOTIFY_PVP, 0, 0);
            return;
        }
        // Past the two buttons only equip notifications from the nine slots matter; the cape slot
        // and the toggles are dropped here.
        if (note.childCode < INV_EQUIP_SLOT_FIRST ||
            note.childCode >= INV_EQUIP_SLOT_FIRST + ITEM_EQUIP_SLOTS ||
            note.notifyId != INV_SLOT_NOTIFY_EQUIP)
            return;
        const uint32_t item = uint32_t(note.param1);
        // Without an agent there is nobody to equip, and an item dropped on the slot that already
        // holds it needs no request.
        if (!item || !m_agent || item == m_item[note.childCode - INV_EQUIP_SLOT_FIRST])
            return;
        // The record names the item and the agent but not the slot it was dropped on.
        const uint32_t record[2] = {item, m_agent};
        FrameBroadcastMsg(INV_EVENT_USE_ON_AGENT, record, nullptr);
    }

    uint32_t m_agent = 0;
    uint32_t m_inventory = 0;
    uint32_t m_item[ITEM_EQUIP_SLOTS] = {};
};

} // namespace

uint32_t InvEquipmentProc(const FrameMsgHdr* hdr, const void* arg, void* out) {
    return CtlInstanceProc<InvEquipment>(hdr, arg, out);
}
