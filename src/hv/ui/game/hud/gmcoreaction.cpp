/*
 * Works out what the player may do with one agent and carries the choice out. Available turns the
 * agent's kind, life, allegiance and map into a bit set of world actions, and GmCoreActionList
 * puts these in menu order, default first, as core action numbers. The bar fills its drop menu
 * from that list when the menu opens, and a chosen entry goes back through Choose to
 * GmCoreActionPerform. The agent is validated again at each of these steps, since it can vanish
 * between them.
 */
#include "hv/ui/game/hud/gmcoreaction.h"

#include <algorithm>
#include <string>

#include "base/os/win32/exe/errdump/errapi.h"
#include "base/rtl/handle.h"
#include "engine/agent/agapi.h"
#include "engine/gr/grbuild.h"
#include "engine/text/textapi.h"
#include "hv/agentview/avapi.h"
#include "hv/char/cli/charcliapi.h"
#include "hv/char/cli/charclirequest.h"
#include "hv/item/cli/itemcliapi.h"
#include "hv/mission/cli/mscliapi.h"
#include "hv/ui/controls/uictlapi.h"
#include "hv/ui/controls/uictlinstance.h"
#include "hv/ui/game/camera/gmwalk.h"
#include "hv/ui/game/chat/gmchat.h"
#include "hv/ui/game/core/gmevents.h"

namespace {

constexpr uint32_t ITEM_FLAG_WEAPON = 1u << 25; // an equipped item that makes its bearer armed
constexpr uint32_t EQUIP_SLOT_PRIMARY = 0;
constexpr uint32_t CLASS_FLAG_TALKS = 0x10;
constexpr uint32_t CORE_ACTION_MENU_STYLE = FRAME_STYLE_FILL;
constexpr uint32_t CORE_ACTION_MATERIAL_FLAGS = 992;
// Menu order of the world actions that are not the default: interact, pick up, use, approach,
// talk, trade. Each of the six must appear once, or an offered action would be missing from the
// menu or listed twice.
constexpr uint32_t s_displayOrder[WORLD_ACTIONS] = {0, 3, 5, 1, 2, 4};
constexpr uint32_t s_elementColors[] = {0xFF404040, 0xFF808080, 0x80FFFFFF, 0x808080FF,
                                        0x8080FF80}; // element kinds 1-5

bool Dead(uint32_t agent) {
    return AvCharGetStatus(agent) & CHAR_STATUS_DEAD;
}

// True only for a flagged weapon in the primary slot while no bundle is held. An empty slot or an
// item without client data counts as unarmed.
bool Armed() {
    int shown = 0;
    const uint32_t item =
        ItemCliGetEquippedItem(ItemCliGetPlayerInventoryId(), EQUIP_SLOT_PRIMARY, &shown);
    const ItemCliData* data = item ? ItemCliGetData(item) : nullptr;
    return data && !CharCliAgentGetBundle(CharCliAgentGetControlled()) &&
           (data->flags & ITEM_FLAG_WEAPON);
}

// The class flag matters only on an outpost map; elsewhere the same character gives false.
bool TalksHere(uint32_t agent) {
    return MissionCliGetMap() == MISSION_MAP_OUTPOST &&
           (AvCharGetBaseFlag(agent) & CLASS_FLAG_TALKS);
}

// The world actions an agent offers, bit n for world action n.
uint32_t Available(uint32_t agent) {
    const uint32_t approach = 1u << WORLD_ACTION_APPROACH;
    // Approach is in every result, whatever the kind of agent.
    uint32_t bits = approach;
    switch (AvGetType(agent)) {
    case AV_KIND_GADGET:
        return approach | 1u << WORLD_ACTION_USE;
    case AV_KIND_ITEM:
        return approach | 1u << WORLD_ACTION_PICK_UP;
    case AV_KIND_CHAR:
        break;
    default:
        return approach;
    }
    // Allegiances 2 and 3 add interact when the player is armed, 6 adds talk, and 1, 4 and 5 add
    // talk only where TalksHere holds. The dead and values outside 1-6 get approach alone from
    // this chain.
    const uint32_t allegiance = AvCharGetAllegiance(agent);
    if (Dead(agent) || allegiance < 1 || allegiance > 6) {
        bits = approach;
    } else if (allegiance == 2 || allegiance == 3) {
        bits = Armed() ? approach | 1u << WORLD_ACTION_INTERACT : approach;
    } else if (allegiance == 6) {
        bits = approach | 1u << WORLD_ACTION_TALK;
    } else {
        bits = TalksHere(agent) ? approach | 1u << WORLD_ACTION_TALK : approach;
    }
    // Trade joins whatever the chain chose, for player characters of any allegiance but 3. An ally
    // player outside an outpost gets bits 1 and 4, so 2 + 16 = 18.
    if (AvCharGetPlayerId(agent) && allegiance != 3)
        bits |= 1u << WORLD_ACTION_TRADE;
    return bits;
}

// The bar.
class GmCoreAction : public UiCtlInstance {
public:
    void OnCreate(const FrameCreateMsg*) override {
        const UiDropMenuParams params = {UiCtlPlainProc, 0};
        FrameCreate(m_frameId, CORE_ACTION_MENU_STYLE, GM_CORE_ACTION_MENU, UiCtlDropMenuProc,
                    reinterpret_cast<uintptr_t>(&params), nullptr);
    }
    // The bar is as large as its menu; without a menu the desired size is left as it came.
    void OnMeasure(const FrameMeasureMsg* msg) override {
        if (const uint32_t menu = Menu())
            *msg->desired = FrameMeasure(menu, {msg->availWidth, msg->availHeight});
    }
    // The entries are built when the menu opens, so they reflect the agent's state at that moment
    // and not when it became the target.
    void OnChildNotify(const FrameNotifyMsg* msg) override {
        if (msg->childCode != GM_CORE_ACTION_MENU)
            return;
        if (msg->notifyId == UI_DROPMENU_NOTIFY_OPENED)
            Fill();
        else if (msg->notifyId == UI_DROPMENU_NOTIFY_CHOSEN)
            Choose(uint32_t(msg->param1));
    }
    bool OnGameMessage(uint32_t msgId, const void* arg);
    // Kinds 1-5 map to colours 0-4, so kind 3 uses the third colour; any other kind draws nothing.
    // The material handle is made and closed here for each draw.
    void DrawElement(const FrameDrawElementMsg* msg) {
        if (msg->element < 1 || msg->element > std::size(s_elementColors))
            return;
        HandleRec* material =
            GrMaterialCreateColor(s_elementColors[msg->element - 1], CORE_ACTION_MATERIAL_FLAGS, 0);
        if (!material)
            return;
        FrameAddMaterial(m_frameId, &msg->rect, material, {1, 1}, {0, 0}, msg->layer, msg->model);
        HandleClose(material);
    }

private:
    uint32_t Menu() const { return FrameGetChild(m_frameId, GM_CORE_ACTION_MENU); }
    void Refill() {
        if (const uint32_t menu = Menu())
            FrameSendMsg(menu, UI_DROPMENU_MSG_REFILL, nullptr, nullptr);
    }
    void Fill() {
        const uint32_t menu = Menu();
        if (!menu)
            return;
        std::vector<uint32_t> actions;
        // A target known only by name or key has no agent, so the list stays empty and the menu
        // gets the single disabled entry below.
        if (m_agent)
            GmCoreActionList(m_agent, &actions);
        for (uint32_t action : actions) {
            // The encoded text must outlive the send, because the entry carries only a pointer
            // into it.
            const std::u16string text = TextEncode(GmCoreActionText(action, m_agent));
            const UiDropMenuEntryMsg entry = {action, {UiCtlPlainProc, nullptr, 0, text.c_str()}};
            FrameSendMsg(menu, UI_DROPMENU_MSG_ADD, &entry, nullptr);
            // Handling a message can take the menu down, so its id is checked again before the
            // next entry is sent.
            if (!FrameIsValid(menu))
                return;
        }
        if (actions.empty()) {
            const std::u16string text = TextEncode(GM_CORE_TEXT_NONE);
            const UiDropMenuEntryMsg entry = {CORE_ACTION_NONE,
                                              {nullptr, nullptr, 0, text.c_str()}};
            FrameSendMsg(menu, UI_DROPMENU_MSG_ADD_DISABLED, &entry, nullptr);
        }
    }
    void Choose(uint32_t action) {
        // The disabled entry's code 31 passes the assertion but matches neither branch, so
        // choosing it does nothing.
        ASSERTMSG(action < CORE_ACTIONS || action == CORE_ACTION_NONE, "action < CORE_ACTIONS");
        // Core actions 24-29 become world actions 0-5; 26 becomes 2, talk. Passing false for the
        // click lets the link key count.
        if (action >= CORE_ACTION_WORLD_FIRST && action < CORE_ACTION_WORLD_TERM)
            GmCoreActionPerform(action - CORE_ACTION_WORLD_FIRST, m_agent, false);
        else if (action == CORE_ACTION_REPORT && AvValidate(m_agent))
            CharCliSendTargetAction(AvCharHasData(m_agent) && Dead(m_agent) ? 0 : 10, m_agent);
    }

    // At most one of these four fields is set; each message that sets one clears the others.
    uint32_t m_agent = 0;
    char16_t m_name[GM_CORE_ACTION_NAME_CHARS] = {};
    uint32_t m_key1 = 0;
    uint32_t m_key2 = 0;
};

// For the agent and key messages the pointer argument is itself the value, while the name message
// points to text. Setting the target already held changes nothing and does not refill the menu.
bool GmCoreAction::OnGameMessage(uint32_t msgId, const void* arg) {
    const uint32_t value = uint32_t(reinterpret_cast<uintptr_t>(arg));
    switch (msgId) {
    case GM_CORE_ACTION_MSG_AGENT:
        if (value == m_agent)
            return true;
        m_agent = value, m_name[0] = 0, m_key1 = m_key2 = 0;
        if (m_agent)
            Refill();
        return true;
    case GM_CORE_ACTION_MSG_NAME: {
        // A name is the server's: one too long for the record is cut, not refused.
        std::u16string name = arg ? static_cast<const char16_t*>(arg) : u"";
        // The record holds 19 characters and a terminator. Cutting before the comparison lets a
        // 25-character name sent twice match the stored 19 and be ignored the second time.
        name.resize(std::min<size_t>(name.size(), GM_CORE_ACTION_NAME_CHARS - 1));
        if (name == m_name)
            return true;
        std::copy(name.begin(), name.end(), m_name);
        m_name[name.size()] = 0;
        m_agent = 0, m_key1 = m_key2 = 0;
        if (!name.empty())
            Refill();
        return true;
    }
    case GM_CORE_ACTION_MSG_KEY1:
    case GM_CORE_ACTION_MSG_KEY2: {
        uint32_t& key = msgId == GM_CORE_ACTION_MSG_KEY1 ? m_key1 : m_key2;
        if (value == key)
            return true;
        // The reference may name either key, and both are zeroed here, so the new value has to be
        // stored after this line.
        m_agent = 0, m_name[0] = 0, m_key1 = m_key2 = 0;
        key = value;
        if (value)
            Refill();
        return true;
    }
    default:
        return false;
    }
}

} // namespace

// WORLD_ACTIONS (6) stands for no action: an agent that is gone, an unknown kind, or a living
// character whose allegiance lies outside 1-6.
uint32_t GmCoreActionGetDefault(uint32_t agent) {
    if (!AvValidate(agent))
        return WORLD_ACTIONS;
    switch (AvGetType(agent)) {
    case AV_KIND_GADGET:
        return WORLD_ACTION_USE;
    case AV_KIND_ITEM:
        return WORLD_ACTION_PICK_UP;
    case AV_KIND_CHAR:
        break;
    default:
        return WORLD_ACTIONS;
    }
    // Death is tested before allegiance, so a dead character of allegiance 7 still gives approach
    // and not none.
    if (Dead(agent))
        return WORLD_ACTION_APPROACH;
    const uint32_t allegiance = AvCharGetAllegiance(agent);
    if (allegiance < 1 || allegiance > 6)
        return WORLD_ACTIONS;
    if (allegiance == 2 || allegiance == 3)
        return Armed() ? WORLD_ACTION_INTERACT : WORLD_ACTION_APPROACH;
    if (allegiance == 6)
        return WORLD_ACTION_TALK;
    return TalksHere(agent) ? WORLD_ACTION_TALK : WORLD_ACTION_APPROACH;
}

void GmCoreActionPerform(uint32_t action, uint32_t agent, bool dueToClick) {
    // The view passes "none" on as it got it from the default.
    ASSERTMSG(action <= WORLD_ACTIONS, "action < WORLD_ACTIONS");
    if (action == WORLD_ACTIONS || !AvValidate(agent))
        return; // no action, or the agent went since it was chosen
    // The link flag is set only when the call does not come from a click and the link key is down.
    const uint32_t link = !dueToClick && GmChatIsLinkKeyDown() ? 1 : 0;
    switch (action) {
    case WORLD_ACTION_INTERACT:
        CharCliSendWorldAction0(agent, link);
        // Interacting with the automatic target also makes it the set target.
        if (agent == AvGetAutoTarget())
            AvSetTarget(agent);
        return;
    case WORLD_ACTION_APPROACH:
        // A living character is approached by a request to the server. Gadgets, items and the dead
        // are walked to by position instead.
        if (AvGetType(agent) != AV_KIND_CHAR || Dead(agent)) {
            const AgentPoint point = AgentGetPoint(agent);
            GmWalkGoto({point.x, point.y, point.plane, 0});
        } else {
            CharCliSendWorldAction1(agent);
        }
        if (link)
            CharCliSendTargetAction(3, agent);
        return;
    case WORLD_ACTION_TALK:
        CharCliSendWorldAction2(agent, link);
        return;
    case WORLD_ACTION_PICK_UP:
        CharCliSendWorldAction3(agent, link);
        return;
    case WORLD_ACTION_TRADE: {
        const uint32_t record[1] = {agent};
        FrameBroadcastMsg(GM_EVENT_TRADE_REQUEST, record, nullptr);
        return;
    }
    case WORLD_ACTION_USE:
        CharCliSendWorldAction5(agent, link);
        return;
    default:
        return;
    }
}

void GmCoreActionList(uint32_t agent, std::vector<uint32_t>* actions) {
    actions->clear();
    if (!AvValidate(agent) || MissionCliIsObserver())
        return;
    const uint32_t self = CharCliAgentGetControlled();
    // The own character gets the report only, and so does every agent while the controlled
    // character is dead. The own agent is validated before its status is read.
    if (agent != self && !(self && AvValidate(self) && Dead(self))) {
        uint32_t bits = Available(agent);
        const uint32_t first = GmCoreActionGetDefault(agent);
        // The default goes first and loses its bit so the loop cannot list it again. A talker has
        // bits 1 and 2 and default 2, which gives 26, 25 and then the report, 3. The range check
        // keeps "none" out of the shift.
        if (first < WORLD_ACTIONS && (bits & 1u << first)) {
            actions->push_back(CORE_ACTION_WORLD_FIRST + first);
            bits &= ~(1u << first);
        }
        for (uint32_t action : s_displayOrder)
            if (bits & 1u << action)
                actions->push_back(CORE_ACTION_WORLD_FIRST + action);
    }
    actions->push_back(CORE_ACTION_REPORT);
}

uint32_t GmCoreActionText(uint32_t action, uint32_t agent) {
    switch (action) {
    case CORE_ACTION_REPORT:
        return GM_CORE_TEXT_REPORT;
    case CORE_ACTION_WORLD_FIRST + WORLD_ACTION_INTERACT:
        return GM_CORE_TEXT_INTERACT;
    case CORE_ACTION_WORLD_FIRST + WORLD_ACTION_APPROACH:
        // One action number has two texts: attack for a living character, approach for anything
        // else.
        return AvGetType(agent) == AV_KIND_CHAR && !Dead(agent) ? GM_CORE_TEXT_ATTACK
                                                                : GM_CORE_TEXT_APPROACH;
    case CORE_ACTION_WORLD_FIRST + WORLD_ACTION_TALK:
        return GM_CORE_TEXT_TALK;
    case CORE_ACTION_WORLD_FIRST + WORLD_ACTION_PICK_UP:
        return GM_CORE_TEXT_PICK_UP;
    case CORE_ACTION_WORLD_FIRST + WORLD_ACTION_TRADE:
        return GM_CORE_TEXT_TRADE;
    case CORE_ACTION_WORLD_FIRST + WORLD_ACTION_USE:
        return GM_CORE_TEXT_USE;
    default:
        return GM_CORE_TEXT_NONE;
    }
}

uint32_t GmCoreActionProc(const FrameMsgHdr* hdr, const void* arg, void* out) {
    switch (hdr->msgId) {
    case FRAME_MSG_BASE_QUERY:
        *static_cast<const FrameBaseQueryMsg*>(arg)->baseProc = UiCtlPlainProc;
        return 0;
    case FRAME_MSG_CLASS_START:
    case FRAME_MSG_CLASS_SHUTDOWN:
        return 0;
    case FRAME_MSG_DRAW_ELEMENT:
        // Without an instance behind the header there is no object to draw with, so the message is
        // dropped.
        if (hdr->param && *hdr->param)
            static_cast<GmCoreAction*>(UiCtlInstanceGet(hdr))
                ->DrawElement(static_cast<const FrameDrawElementMsg*>(arg));
        return 0;
    default:
        break;
    }
    // The bar sees extended messages first; those it does not know go on to the common instance
    // handler.
    if (hdr->msgId >= FRAME_MSG_EX && hdr->param && *hdr->param) {
        auto* self = static_cast<GmCoreAction*>(UiCtlInstanceGet(hdr));
        if (self->OnGameMessage(hdr->msgId, arg))
            return 0;
    }
    return UiCtlInstanceProc<GmCoreAction>(hdr, arg, out);
}
