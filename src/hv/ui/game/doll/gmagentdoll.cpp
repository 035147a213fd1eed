/*
 * Implements two frame controls, the equipment doll and the name plate, with the helpers that work
 * out visibility flags and profession text. Each control holds the id of the agent it shows; a
 * message selects the agent, the control pushes its full state into child frames, and registered
 * events later refresh just the part that changed. The doll draws nothing itself but translates
 * client data into messages for its 3-D child, while the plate writes into text lines. Children
 * are looked up by code at each use, so an absent one is skipped.
 */
#include "hv/ui/game/doll/gmagentdoll.h"

#include <algorithm>
#include <cstring>
#include <memory>
#include <string>

#include "base/os/win32/exe/errdump/errapi.h"
#include "base/rtl/handle.h"
#include "base/rtl/log.h"
#include "engine/controls/ctlinstance.h"
#include "engine/text/textapi.h"
#include "hv/agentview/avapi.h"
#include "hv/char/cli/charcliapi.h"
#include "hv/composite/cpsapi.h"
#include "hv/const/constchar.h"
#include "hv/const/constmission.h"
#include "hv/gadget/cli/gadgetcliapi.h"
#include "hv/guild/cli/gucliapi.h"
#include "hv/item/cli/itemcliapi.h"
#include "hv/mission/cli/mscliapi.h"
#include "hv/ui/controls/uictlapi.h"
#include "hv/ui/controls/uictlkit.h"
#include "hv/ui/game/core/gmabsent.h"
#include "hv/ui/game/core/gmconst.h"
#include "hv/ui/game/doll/gmdoll.h"
#include "hv/ui/game/item/gmgold.h"
#include "hv/ui/game/item/gmitemhelpers.h"
#include "hv/ui/game/inventory/invbag.h"
#include "hv/ui/game/inventory/invslot.h"
#include "hv/ui/game/item/gmgold.h"
#include "hv/ui/game/item/gmitemhelpers.h"

namespace {

// The two child styles differ just in bit 0x1000, which is added when the doll itself was created
// with its background style.
constexpr uint32_t AGENT_DOLL_DOLL_STYLE = 0x4080;
constexpr uint32_t AGENT_DOLL_STYLE_BACKGROUND = 0x5080;
constexpr uint32_t PANEL_STYLE = FRAME_STYLE_FILL;
constexpr uint32_t DROP_TARGET = 0x8;
constexpr uint32_t HIDE_ALL = 0xFFFFFFFF;
// Leaves bits 0 to 3 and bit 7 clear, so those parts stay visible while the others in the low 16
// bits are hidden.
constexpr uint32_t HIDE_FOR_VIEW_3 = 0xFF70;
constexpr uint32_t NOTIFY_3D_PRESS = 6;
constexpr uint32_t NOTIFY_3D_HOVER = 7;
constexpr uint32_t DRAG_STORAGE_GOLD = 4;
constexpr uint32_t ACCEPT_TAKE = 5;
constexpr uint32_t MISSION_FLAG_COSTUMES = 0x40000;
constexpr uint32_t MISSION_FLAG_NO_COSTUMES = 0x40000000;
constexpr uint32_t HERO_NARROW = 16; // the one hero the doll frames narrower
// A hero's model and geometry files are its data values 3 and 4 (the server replaces value 4
// when the hero's look changes); a pet's are its values 1 and 2.
constexpr uint32_t HERO_MODEL_VALUE = 2;
constexpr uint32_t CHARACTER_SLOTS = 2; // a character with its own look wears only its weapons

// Keeps the agent, an optional cape override and the highlight bits, but no copy of the equipment.
// What the 3-D child shows is therefore the sum of the messages sent to it, and anything left from
// an earlier agent has to be overwritten explicitly.
class AgentDoll : public CtlInstance {
public:
    void OnCreate(uintptr_t) {
        if (FrameTestStyles(m_frameId, AGENT_DOLL_STYLE_PANEL)) {
            const uint32_t panel = FrameCreate(m_frameId, PANEL_STYLE, GM_AGENT_DOLL_PANEL,
                                               UiCtlPanelBackground, 0, nullptr);
            FrameSetDepth(panel, 1);
            FrameSetMouseFlags(panel, 0, ~0u);
        }
        const bool background = FrameTestStyles(m_frameId, AGENT_DOLL_STYLE_ENABLE_BACKGROUND) != 0;
        const uint32_t doll =
            FrameCreate(m_frameId, background ? AGENT_DOLL_STYLE_BACKGROUND : AGENT_DOLL_DOLL_STYLE,
                        GM_AGENT_DOLL_3D, GmDollProc, 0, nullptr);
        FrameSetDepth(doll, 0);
        // Hidden until Select gets a nonzero agent.
        FrameShow(doll, 0);
        FrameSetMouseFlags(m_frameId, DROP_TARGET, 0);
        // Each event registered here has its case in OnEvent; a new one needs both, as OnEvent
        // ignores ids it has no case for.
        for (uint32_t event :
             {uint32_t(AV_MSG_CHAR_VIEW_CREATED), UI_MSG_CHAR_HERO_VALUE, UI_MSG_CHAR_STATS_VISIBLE,
              UI_MSG_GUILD_JOINED, UI_MSG_GUILD_LEFT, UI_MSG_GUILD_307,
              uint32_t(ITEM_EVENT_EQUIPPED), uint32_t(ITEM_EVENT_UNEQUIPPED)})
            FrameRegisterMsg(m_frameId, event);
    }

    bool OnMessage(const FrameMsgHdr* hdr, const void* arg, void* out, uint32_t* result) {
        (void)out;
        // Ids from FRAME_MSG_EX up to 83 belong to the 3-D child, so one arriving here was sent to
        // the wrong frame.
        ASSERTMSG(!((hdr->msgId >= FRAME_MSG_EX) && (hdr->msgId < DOLL_MSG_EX)),
                  "!((hdr.msgId >= FRAME_MSG_EX) && (hdr.msgId < DOLL_MSG_EX))");
        const auto* words = static_cast<const uint32_t*>(arg);
        // The argument is either a number carried in the pointer or a real pointer, depending on
        // the message. Use value for the first kind and dereference words only for the second.
        const uint32_t value = uint32_t(reinterpret_cast<uintptr_t>(arg));
        switch (hdr->msgId) {
        case GM_AGENT_DOLL_MSG_AGENT:
            Select(value);
            break;
        case GM_AGENT_DOLL_MSG_BACKGROUND:
            // The child gets its background style at creation, so the colour is accepted only if
            // this frame had the matching style then.
            ASSERTMSG(FrameTestStyles(m_frameId, AGENT_DOLL_STYLE_ENABLE_BACKGROUND),
                      "FrameTestStyles(m_frameId, AGENT_DOLL_STYLE_ENABLE_BACKGROUND)");
            Send(GM_DOLL_MSG_BACKGROUND, arg);
            if (!m_agent) {
                Send(GM_DOLL_MSG_APPEARANCE,
                     Value(1)); // appearance slot 3: the empty place
                Send(GM_DOLL_MSG_HIDDEN_PARTS, Value(HIDE_ALL));
            }
            break;
        case GM_AGENT_DOLL_MSG_HIGHLIGHT_1:
        case GM_AGENT_DOLL_MSG_HIGHLIGHT_2: {
            const uint32_t bit = hdr->msgId == GM_AGENT_DOLL_MSG_HIGHLIGHT_1 ? 1u : 2u;
            // The two highlights are independent bits: with bit 1 set, turning on the second gives
            // 3, and turning off the first then leaves 2.
            m_highlight = value ? m_highlight | bit : m_highlight & ~bit;
            FrameInvalidate(m_frameId);
            break;
        }
        case GM_AGENT_DOLL_MSG_INPUT:
            Send(GM_DOLL_MSG_INPUT, arg);
            break;
        case GM_AGENT_DOLL_MSG_CAPE:
            // Dropping the old override first makes a null argument mean "no override". A new
            // record is copied, so the sender's 28 bytes need not outlive the message.
            m_cape.reset();
            if (arg) {
                m_cape = std::make_unique<uint8_t[]>(GM_AGENT_DOLL_CAPE_BYTES);
                std::memcpy(m_cape.get(), arg, GM_AGENT_DOLL_CAPE_BYTES);
            }
            RefreshCape();
            // The override also changes the visibility flags, not just the cape, so both are sent
            // again.
            RefreshVisibility();
            break;
        case GM_AGENT_DOLL_MSG_VIEW:
            Send(GM_DOLL_MSG_VIEW, arg);
            // {3, 1} hides the 0xFF70 parts; {3, 0}, {2, 1} or a null argument sends 0, which
            // clears an earlier hiding.
            Send(GM_DOLL_MSG_HIDDEN_PARTS,
                 Value(words && words[1] && words[0] == 3 ? HIDE_FOR_VIEW_3 : 0));
            break;
        default:
            // OnEvent returns false on every path, so the result is written only for the doll's
            // own messages.
            return OnEvent(hdr->msgId, arg);
        }
        *result = 0;
        return true;
    }

    uint32_t Highlight() const { return m_highlight; }

private:
    uint32_t Doll() const { return FrameGetChild(m_frameId, GM_AGENT_DOLL_3D); }
    void Send(uint32_t msg, const void* arg) const {
        if (const uint32_t doll = Doll())
            FrameSendMsg(doll, msg, arg, nullptr);
    }
    // The zero test comes first so that "no agent" cannot equal a controlled id of 0.
    bool Controlled() const { return m_agent && m_agent == CharCliAgentGetControlled(); }
    // The controlled character is excluded even if it has appearance data, because RefreshModel
    // takes its look from the composite summary instead.
    bool HasLook() const { return !Controlled() && CharCliAgentGetAppearanceData(m_agent) != 0; }

    bool OnEvent(uint32_t msgId, const void* arg) {
        const auto* words = static_cast<const uint32_t*>(arg);
        switch (msgId) {
        case AV_MSG_CHAR_VIEW_CREATED:
            // Here the argument is the agent id itself, unlike the hero event below, where it
            // points to a record with the agent in its second word.
            if (uint32_t(reinterpret_cast<uintptr_t>(arg)) == m_agent && m_agent)
                RefreshModel();
            return false;
        case UI_MSG_CHAR_HERO_VALUE:
            if (words && words[1] == m_agent && m_agent)
                RefreshModel();
            return false;
        case UI_MSG_CHAR_STATS_VISIBLE:
            // The mask applies to the controlled character alone; for any other agent
            // RefreshVisibility sends 0 whatever the mask holds.
            if (Controlled())
                RefreshVisibility();
            return false;
        case UI_MSG_GUILD_JOINED:
        case UI_MSG_GUILD_LEFT:
        case UI_MSG_GUILD_307:
            RefreshCape();
            return false;
        case ITEM_EVENT_EQUIPPED:
        case ITEM_EVENT_UNEQUIPPED:
            // The record reads as inventory, item, slot, shown. An equipped item with shown at 0
            // is sent as item 0, just like an unequipped one, so a hidden item leaves its slot
            // empty on the doll.
            if (words && m_agent && words[0] == GmItemGetAgentInventory(m_agent))
                Equipped(msgId == ITEM_EVENT_EQUIPPED ? (words[3] ? words[1] : 0) : 0, words[2]);
            return false;
        case FRAME_MSG_DRAG_QUERY: {
            const auto* drag = static_cast<const FrameDragMsg*>(arg);
            const uint32_t code = Accept(*drag);
            // During a query accept holds the address to write the answer to, and it is left
            // untouched on refusal. In the drop below the same field holds the accepted code
            // itself.
            if (code && drag->accept)
                *reinterpret_cast<uint32_t*>(drag->accept) = code;
            return false;
        }
        case FRAME_MSG_DROP: {
            const auto* drag = static_cast<const FrameDragMsg*>(arg);
            if (drag->value == INV_DRAG_ITEM && uint32_t(drag->accept) == INV_ACCEPT_EQUIP &&
                drag->data) {
                // The doll only announces the item and the agent; its picture changes later, when
                // ITEM_EVENT_EQUIPPED comes back for this agent's inventory.
                const uint32_t record[2] = {*static_cast<const uint32_t*>(drag->data), m_agent};
                FrameBroadcastMsg(INV_EVENT_USE_ON_AGENT, record, nullptr);
            }
            return false;
        }
        case FRAME_MSG_CHILD_NOTIFY: {
            const auto* note = static_cast<const FrameNotifyMsg*>(arg);
            // Passes the child's press and hover on to this frame's owner under the doll's own
            // ids, 6 becoming 8 and 7 becoming 9, with both parameters unchanged.
            if (note->childCode == GM_AGENT_DOLL_3D && note->notifyId == NOTIFY_3D_PRESS)
                FrameNotify(m_frameId, GM_AGENT_DOLL_NOTIFY_PRESS, note->param1, note->param2);
            else if (note->childCode == GM_AGENT_DOLL_3D && note->notifyId == NOTIFY_3D_HOVER)
                FrameNotify(m_frameId, GM_AGENT_DOLL_NOTIFY_HOVER, note->param1, note->param2);
            return false;
        }
        default:
            return false;
        }
    }

    uint32_t Accept(const FrameDragMsg& drag) const {
        // Returns 0 to refuse. Gold is taken only for the controlled character and only while some
        // can be withdrawn.
        if (drag.value == DRAG_STORAGE_GOLD)
            return Controlled() && GmGoldGetMaxWithdraw() > 0 ? ACCEPT_TAKE : 0;
        // Must come before the read of the item id, since the data pointer may be null. An agent
        // without an inventory has nowhere to put an item.
        if (drag.value != INV_DRAG_ITEM || !drag.data || !m_agent ||
            !GmItemGetAgentInventory(m_agent))
            return 0;
        const uint32_t item = *static_cast<const uint32_t*>(drag.data);
        if (!ItemCliCanEquip(item))
            return 0;
        if (GmItemEquipMaskHasArmor(ItemCliGetEquipMask(item)) && CharCliHeroFindByAgent(m_agent))
            return 0; // heroes keep their armour
        return INV_ACCEPT_EQUIP;
    }

    // The server's equip slot: one past the doll's slots is ignored.
    void Equipped(uint32_t item, uint32_t slot) {
        // The slot can come straight from an event record, so it is checked before it reaches the
        // 3-D child. Item 0 is valid and empties the slot.
        if (slot >= ITEM_EQUIP_SLOTS) {
            LogMsgA(2, "Equipment doll: equip slot %u from the server ignored", slot);
            return;
        }
        const uint32_t record[3] = {item, slot, 0};
        Send(GM_DOLL_MSG_EQUIP, record);
    }

    void Select(uint32_t agent) {
        // Selecting the same agent again does nothing, so it cannot be used to force a refresh.
        if (agent == m_agent)
            return;
        // Set before the refreshes below, which all read it. A cape override is not cleared here
        // and carries over to the next agent.
        m_agent = agent;
        FrameShow(Doll(), agent != 0);
        if (!agent) {
            FrameClearTooltip(Doll());
            return;
        }
        // Empties all slots first, because the loop below may fill fewer: two for an agent with
        // its own look, none for one without an inventory. Otherwise the previous agent's items
        // would remain.
        for (uint32_t slot = 0; slot < ITEM_EQUIP_SLOTS; ++slot)
            Equipped(0, slot);
        RefreshModel();
        RefreshCape();
        RefreshVisibility();
        const uint32_t inventory = GmItemGetAgentInventory(agent);
        const uint32_t slots = HasLook() ? CHARACTER_SLOTS : ITEM_EQUIP_SLOTS;
        for (uint32_t slot = 0; inventory && slot < slots; ++slot) {
            // Starts at 0, so an item not reported as shown is sent as an empty slot, the same
            // rule as for the equip event.
            int shown = 0;
            const uint32_t item = ItemCliGetEquippedItem(inventory, slot, &shown);
            Equipped(shown ? item : 0, slot);
        }
        if (FrameTestStyles(m_frameId, AGENT_DOLL_STYLE_TOOLTIP)) {
            const char16_t* name = CharCliAgentGetName(agent);
            UiTipSetText(Doll(), 0, name);
            FrameSetTooltipPlacement(Doll(), 4, 2, {0, 0});
        }
    }

    // First matching case: the own character, a character with appearance data, a hero, a pet,
    // any other agent the agent view draws.
    void RefreshModel() {
        // The order matters: HasLook is false for the controlled character, and a hero or pet that
        // also has appearance data is drawn from that data.
        if (Controlled()) {
            CompositeSummary own = {};
            CompositeGetSummary(nullptr, &own);
            Send(GM_DOLL_MSG_MODEL, nullptr);
            Send(GM_DOLL_MSG_APPEARANCE, Value(own.words[0]));
            return;
        }
        if (HasLook()) {
            RefreshLook();
            return;
        }
        if (const CharCliHero* hero = CharCliHeroFindByAgent(m_agent)) {
            // HERO_MODEL_VALUE is a zero-based index, so indices 2 and 3 are the data values 3 and
            // 4 named above. If the hero's data is not found, nothing is sent and the 3-D child
            // keeps its model; a later hero-value event for this agent tries again.
            const CharCliHeroData* data = CharCliHeroDataFind(hero->hero);
            if (data)
                SendComposite(hero->hero == HERO_NARROW ? GM_DOLL_MSG_MODEL_B : GM_DOLL_MSG_MODEL,
                              data->values[HERO_MODEL_VALUE], data->values[HERO_MODEL_VALUE + 1]);
            return;
        }
        CharCliPet pet = {};
        if (CharCliPetGet(m_agent, &pet)) {
            SendComposite(GM_DOLL_MSG_MODEL, pet.values[0], pet.values[1]);
            return;
        }
        HandleRec *model = nullptr, *composite = nullptr;
        // Before the agent view has drawn the agent this may give nothing, and no model is sent.
        // AV_MSG_CHAR_VIEW_CREATED runs the whole choice again.
        if (AvCharMakeDoll(m_agent, &model, &composite) && composite) {
            const GmDollCompositeMsg record = {composite};
            Send(GM_DOLL_MSG_MODEL, &record);
        }
        // Both handles start null and are released whether or not the doll was made, so the
        // failing path leaks nothing.
        HandleCloseIfOpen(model);
        HandleCloseIfOpen(composite);
    }

    void RefreshLook() {
        Send(GM_DOLL_MSG_MODEL, nullptr);
        Send(GM_DOLL_MSG_APPEARANCE, Value(CharCliAgentGetAppearanceData(m_agent)));
        for (uint32_t component = 0; component < APPEARANCE_COMPONENTS; ++component) {
            // The word packs two fields: 0x00021234 is file 0x1234 with colour mode 2. A low half
            // of 0 means no file, and the component is skipped whatever its high half holds.
            const uint32_t file = CharCliAgentGetAppearanceFile(m_agent, component);
            if (!(file & 0xFFFF))
                continue;
            const uint32_t record[3] = {file & 0xFFFF, file >> 16,
                                        CharCliAgentGetAppearanceColor(m_agent, component)};
            Send(GM_DOLL_MSG_COMPONENT, record);
        }
    }

    // The 3-D doll keeps its own references: the doll's go after sending.
    void SendComposite(uint32_t msg, uint32_t modelFile, uint32_t geometryFile) {
        const float origin[3] = {0, 0, 0};
        HandleRec* model = nullptr;
        // The model handle is not sent, but the call hands it out as well, so it has to be
        // released together with the composite.
        HandleRec* composite =
            CompositeCreateFromFile(modelFile, geometryFile, origin, &model, nullptr);
        const GmDollCompositeMsg record = {composite};
        Send(msg, &record);
        HandleCloseIfOpen(model);
        HandleCloseIfOpen(composite);
    }

    void RefreshCape() {
        // An override wins over the guild's cape and applies to any agent. Without one, only the
        // controlled character gets its guild's cape.
        const void* cape = m_cape.get();
        if (!cape && Controlled()) {
            if (const uint32_t guild = GuildCliGetOwnGuildId())
                cape = GuildCliGetGuildCape(guild);
        }
        // Sent even when null, so that an earlier agent's or guild's cape is taken off.
        Send(GM_DOLL_MSG_CAPE, cape);
    }

    void RefreshVisibility() {
        uint32_t flags = 0;
        if (Controlled()) {
            const uint32_t mission = MissionCliGetMissionId();
            // The mission id is checked against the table's size before the lookup; with no row
            // the mission flags count as 0.
            const ConstMissionClientData* row =
                mission < MISSIONS ? ConstMissionGetClientData(mission) : nullptr;
            flags = GmAgentDollVisibility(MissionCliGetMap(), CharCliGetStatsVisMask(),
                                          row ? row->words[CONST_MISSION_WORD_FLAGS] : 0,
                                          m_cape != nullptr);
        }
        // The first word marks every bit as changed, so flags left from the previous agent are
        // overwritten, including with 0 for agents other than the controlled one.
        const uint32_t record[2] = {0xFFFFFFFF, flags};
        Send(GM_DOLL_MSG_VISIBILITY, record);
    }

    uint32_t m_agent = 0;
    // Null means no override; otherwise exactly GM_AGENT_DOLL_CAPE_BYTES bytes, owned here.
    std::unique_ptr<uint8_t[]> m_cape;
    uint32_t m_highlight = 0;
};

// The name plate. Both lines are marked-up texts; the profession line always exists.
constexpr uint32_t AGENT_DOLL_NAME_TEXT_STYLE = 0x2300;
constexpr uint32_t NAME_TEXT_OPTION = 16;
constexpr uint32_t NAME_FROZEN = 0x1;
// The same text id as TEXT_EMPTY in GmProfessionLevelText.
constexpr uint32_t TEXT_NO_PROFESSION = 1;
constexpr uint32_t ITEM_NAME_DETAIL = 255;

// Shows either an agent or a player. A nonzero m_player decides the name source, while m_agent
// still serves for matching events and reading level and professions. Freezing stops the automatic
// refreshes, but texts set directly by message are still written.
class AgentName : public CtlInstance {
public:
    void OnCreate(uintptr_t) {
        // With this style the name line does not exist and its event is not registered; the
        // methods that touch lines skip the missing child.
        if (!Styled(GM_AGENT_NAME_STYLE_NO_NAME))
            MakeLine(GM_AGENT_NAME_LINE);
        MakeLine(GM_AGENT_NAME_PROFESSION);
        if (Styled(GM_AGENT_NAME_STYLE_FAINT))
            FrameSetOpacity(m_frameId, 0.5f);
        FrameRegisterMsg(m_frameId, AV_MSG_CHAR_VIEW_CREATED);
        FrameRegisterMsg(m_frameId, AV_MSG_LEVEL_CHANGED);
        FrameRegisterMsg(m_frameId, AV_MSG_PROFESSIONS_CHANGED);
        if (!Styled(GM_AGENT_NAME_STYLE_NO_NAME))
            FrameRegisterMsg(m_frameId, UI_MSG_CHAR_AGENT_NAME);
        FrameSetMouseFlags(m_frameId, 0, ~0u);
    }

    bool OnMessage(const FrameMsgHdr* hdr, const void* arg, void* out, uint32_t* result) {
        (void)out;
        const uint32_t value = uint32_t(reinterpret_cast<uintptr_t>(arg));
        const auto* words = static_cast<const uint32_t*>(arg);
        switch (hdr->msgId) {
        case GM_AGENT_NAME_MSG_AGENT:
            // Cleared first because Refresh leaves the name line alone when it finds no name,
            // which would keep the old agent's name. On a frozen plate the lines stay blank until
            // it is enabled.
            Clear();
            m_agent = value;
            m_player = 0;
            Refresh(true, true);
            break;
        case GM_AGENT_NAME_MSG_COLOR:
            if (!words)
                return false;
            EachLine([&](uint32_t line) { CtlTextMlSetTextColor(line, *words); });
            break;
        case GM_AGENT_NAME_MSG_ENABLE:
            // The flag has to be cleared before Refresh, which returns at once while it is set.
            // The refresh catches up on changes missed in the meantime.
            m_flags = value ? m_flags & ~NAME_FROZEN : m_flags | NAME_FROZEN;
            if (value)
                Refresh(true, true);
            break;
        case GM_AGENT_NAME_MSG_OPTION:
            EachLine([&](uint32_t line) { CtlTextMlSetOption(line, value); });
            break;
        case GM_AGENT_NAME_MSG_PLAYER:
            Clear();
            m_player = value;
            // The agent is looked up once, here. If it is 0, later agent events do not match and
            // the plate keeps what this refresh wrote.
            m_agent = CharCliPlayerGetAgentId(value);
            Refresh(true, true);
            break;
        case GM_AGENT_NAME_MSG_NAME:
            if (arg)
                SetLine(GM_AGENT_NAME_LINE, static_cast<const char16_t*>(arg));
            break;
        case GM_AGENT_NAME_MSG_PROFESSIONS: {
            const auto* p = static_cast<const GmAgentNameProfessions*>(arg);
            if (p)
                SetLine(GM_AGENT_NAME_PROFESSION,
                        GmProfessionLevelText(p->primary, p->secondary, p->level));
            break;
        }
        case AV_MSG_CHAR_VIEW_CREATED:
            if (m_agent && value == m_agent)
                Refresh(true, true);
            return false;
        case AV_MSG_LEVEL_CHANGED:
        case AV_MSG_PROFESSIONS_CHANGED:
            // Level and profession changes redo only the second line, and the name event below
            // only the first, so a text set by message on the other line survives.
            if (words && m_agent && words[0] == m_agent)
                Refresh(false, true);
            return false;
        case UI_MSG_CHAR_AGENT_NAME:
            if (words && m_agent && words[0] == m_agent)
                Refresh(true, false);
            return false;
        default:
            return false;
        }
        *result = 0;
        return true;
    }

    // The profession line first, then the name line, each centred on the plate lowered by 1.
    bool OnLayout(const FrameLayoutMsg* msg) {
        const float height = msg->clientHeight;
        float x = 0;
        for (uint32_t code : {GM_AGENT_NAME_PROFESSION, GM_AGENT_NAME_LINE}) {
            const uint32_t line = FrameGetChild(m_frameId, code);
            if (!line)
                continue;
            const FramePoint size = FrameMeasure(line, {msg->clientWidth, height});
            FrameSetRect(line, {x, (height - size.y) / 2 - 1}, size);
            x += size.x + GM_AGENT_NAME_GAP;
        }
        return true;
    }

    bool OnMeasure(const FrameMeasureMsg* msg) {
        // Starts from one gap so that the width matches OnLayout: lines of 40 and 100 give 146,
        // where the name line ends. The gap is counted even when there is no name line.
        FramePoint total = {GM_AGENT_NAME_GAP, 0};
        for (uint32_t code : {GM_AGENT_NAME_PROFESSION, GM_AGENT_NAME_LINE}) {
            if (const uint32_t line = FrameGetChild(m_frameId, code)) {
                const FramePoint size = FrameMeasure(line, {msg->availWidth, msg->availHeight});
                total = {total.x + size.x, std::max(total.y, size.y)};
            }
        }
        *msg->desired = total;
        return true;
    }

private:
    bool Styled(uint32_t style) const { return FrameTestStyles(m_frameId, style) != 0; }

    void MakeLine(uint32_t code) {
        const uint32_t line =
            FrameCreate(m_frameId, AGENT_DOLL_NAME_TEXT_STYLE, code, CtlTextMlProc, 0, nullptr);
        CtlTextMlSetOption(line, NAME_TEXT_OPTION);
        FrameSetMouseFlags(line, 0, ~0u);
    }

    template <class F> void EachLine(F f) const {
        for (uint32_t code : {GM_AGENT_NAME_LINE, GM_AGENT_NAME_PROFESSION})
            if (const uint32_t line = FrameGetChild(m_frameId, code))
                f(line);
    }

    void SetLine(uint32_t code, const char16_t* text) const {
        if (const uint32_t line = FrameGetChild(m_frameId, code)) {
            CtlTextMlSetText(line, text ? text : u"");
            // A new text can change the line's width, and with it the place of the name line, so
            // the layout has to run again.
            FrameInvalidateLayout(m_frameId);
        }
    }

    void Clear() const {
        EachLine([](uint32_t line) { CtlTextMlSetText(line, u""); });
    }

    bool CharacterLike() const {
        // The style makes any agent count as a character, whatever kind the agent view reports, so
        // its name and professions are read that way.
        return m_player || Styled(GM_AGENT_NAME_STYLE_CHARACTER) ||
               AvGetType(m_agent) == AV_KIND_CHAR;
    }

    // The agent's or player's name; null leaves the line as it is.
    const char16_t* Name() const {
        if (m_player)
            return CharCliPlayerGetName(m_player);
        if (!m_agent)
            return nullptr;
        if (CharacterLike())
            return CharCliAgentGetName(m_agent);
        switch (AvGetType(m_agent)) {
        case AV_KIND_GADGET:
            return GadgetCliGetName(m_agent);
        case AV_KIND_ITEM: {
            // Both tests guard the name lookup: an agent without an item gives 0, and an id the
            // client does not know would trip its assertion.
            const uint32_t item = AvGetItemId(m_agent);
            // The item client asserts on an item it does not know.
            return item && ItemCliValidate(item) ? ItemCliGetItemName(item, ITEM_NAME_DETAIL, 0)
                                                 : nullptr;
        }
        default:
            return nullptr;
        }
    }

    void Refresh(bool name, bool professions) const {
        if (m_flags & NAME_FROZEN)
            return;
        if (name) {
            const char16_t* text = Name();
            // An empty or missing name is not written, so an agent whose name is not known yet
            // does not blank a text already shown.
            if (text && *text)
                SetLine(GM_AGENT_NAME_LINE, text);
        }
        if (professions) {
            if (CharacterLike()) {
                SetLine(GM_AGENT_NAME_PROFESSION,
                        GmAgentProfessionLevelText(m_agent, !Styled(GM_AGENT_NAME_STYLE_NO_LEVEL)));
            } else {
                SetLine(GM_AGENT_NAME_PROFESSION, TextEncode(TEXT_NO_PROFESSION));
            }
        }
    }

    uint32_t m_agent = 0;
    uint32_t m_player = 0; // 0: by agent
    uint32_t m_flags = 0;
};

} // namespace

// A set mask bit hides its part; outposts read the higher bit of each pair and game maps the
// lower. Mask 0x0A hides cape and helm in an outpost, giving 0xC, but nothing on a game map,
// giving 0xF. Other map kinds start from 0.
uint32_t GmAgentDollVisibility(uint32_t mapKind, uint32_t mask, uint32_t missionFlags,
                               bool capeOverride) {
    uint32_t flags = 0;
    if (mapKind == MISSION_MAP_OUTPOST) {
        flags |= (mask & 0x02) ? 0 : GM_DOLL_SHOW_CAPE;
        flags |= (mask & 0x08) ? 0 : GM_DOLL_SHOW_HELM;
        flags |= (mask & 0x20) ? 0 : GM_DOLL_SHOW_COSTUME_1;
        flags |= (mask & 0x80) ? 0 : GM_DOLL_SHOW_COSTUME_2;
    } else if (mapKind == MISSION_MAP_GAME) {
        flags |= (mask & 0x01) ? 0 : GM_DOLL_SHOW_CAPE;
        flags |= (mask & 0x04) ? 0 : GM_DOLL_SHOW_HELM;
        flags |= (mask & 0x10) ? 0 : GM_DOLL_SHOW_COSTUME_1;
        flags |= (mask & 0x40) ? 0 : GM_DOLL_SHOW_COSTUME_2;
        // Some missions show both costume parts regardless of the player's mask, unless the second
        // mission flag cancels that.
        if ((missionFlags & MISSION_FLAG_COSTUMES) && !(missionFlags & MISSION_FLAG_NO_COSTUMES))
            flags |= GM_DOLL_SHOW_COSTUME_1 | GM_DOLL_SHOW_COSTUME_2;
    }
    // Applied last, so it overrides mask and mission on any map kind: 0xF becomes 0xE, and 0
    // becomes 0xC.
    if (capeOverride)
        flags = (flags & ~GM_DOLL_SHOW_CAPE) | GM_DOLL_SHOW_COSTUME_1 | GM_DOLL_SHOW_COSTUME_2;
    return flags;
}

const char16_t* GmProfessionLevelText(uint32_t primary, uint32_t secondary, int32_t level) {
    constexpr uint32_t TEXT_EMPTY = 1, TEXT_LEVEL = 705, TEXT_ONE = 825, TEXT_TWO = 826;
    const bool leveled = level != GM_PROFESSION_NO_LEVEL;
    if (secondary) {
        // Kept as a copy so that the first abbreviation stays valid even if the next TextEncode
        // call reuses the storage it returned. A nonzero secondary takes this path even when
        // primary is 0.
        const std::u16string first = TextEncode(ConstCharGetProfessionAbbrev(primary));
        const char16_t* second = TextEncode(ConstCharGetProfessionAbbrev(secondary));
        return leveled ? TextEncodeParams(TEXT_TWO, TEXT_PARAM_CODED1, first.c_str(),
                                          TEXT_PARAM_CODED1 + 1, second, TEXT_PARAM_NUM1,
                                          uint32_t(level), 0)
                       : TextEncodeParams(TEXT_TWO, TEXT_PARAM_CODED1, first.c_str(),
                                          TEXT_PARAM_CODED1 + 1, second, 0);
    }
    // Without professions just the level remains, or the empty text if there is none either.
    if (!primary)
        return leveled ? TextEncodeParams(TEXT_LEVEL, TEXT_PARAM_NUM1, uint32_t(level), 0)
                       : TextEncode(TEXT_EMPTY);
    const std::u16string first = TextEncode(ConstCharGetProfessionAbbrev(primary));
    return leveled ? TextEncodeParams(TEXT_ONE, TEXT_PARAM_CODED1, first.c_str(), TEXT_PARAM_NUM1,
                                      uint32_t(level), 0)
                   : TextEncodeParams(TEXT_ONE, TEXT_PARAM_CODED1, first.c_str(), 0);
}

const char16_t* GmAgentProfessionLevelText(uint32_t agent, bool withLevel) {
    constexpr uint32_t LEVEL_UNKNOWN = 255; // the agent view knows no level yet: none shown
    // Asking for no level reuses the "unknown" value, so both cases end as GM_PROFESSION_NO_LEVEL
    // below. A level of 0 is not special and would be shown.
    const uint32_t level = withLevel ? AvCharGetLevel(agent) : LEVEL_UNKNOWN;
    // Zeroed so that an agent whose professions are not filled in reads as having none.
    uint32_t primary = 0, secondary = 0;
    AvGetProfessions(agent, &primary, &secondary);
    return GmProfessionLevelText(primary, secondary,
                                 level == LEVEL_UNKNOWN ? GM_PROFESSION_NO_LEVEL : int32_t(level));
}

// AgentDoll is local to this source, so other code creates the control through this procedure; the
// same holds for AgentName and the one below.
uint32_t GmAgentDollProc(const FrameMsgHdr* hdr, const void* arg, void* out) {
    return CtlInstanceProc<AgentDoll>(hdr, arg, out);
}

uint32_t GmAgentNameProc(const FrameMsgHdr* hdr, const void* arg, void* out) {
    return CtlInstanceProc<AgentName>(hdr, arg, out);
}
