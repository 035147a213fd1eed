// The rows of the heroes and henchmen, and the agent-name control they (and the player rows)
// show their agent with: the agent status bar of the game view, a little taller on screens
// whose pixels are larger than a frame unit.
#include <iterator>

#include "base/os/win32/exe/errdump/errapi.h"
#include "base/rtl/log.h"
#include "engine/controls/ctlapi.h"
#include "engine/controls/ctlinstance.h"
#include "engine/frame/frchain.h"
#include "engine/text/textapi.h"
#include "hv/mission/cli/mscliapi.h"
#include "hv/party/cli/pycliapi.h"
#include "hv/ui/game/party/ptapi.h"
#include "hv/ui/game/party/ptconst.h"

namespace {

// Builds the hero and henchman rows around a shared name control, which adds its own height to the
// agent status class beneath it. Each row copies the ids it needs from the creation event and
// makes a name child for its agent. Clicks on that child go up as selection requests, and the
// parent's selection message comes back down and is passed to the child if type and id match. Hero
// rows of the own player also carry a commander button, kept in step with the rest of the
// interface by broadcasts.
constexpr uint32_t NAME_STYLE_WATCH_VIEW = 0x40000;
constexpr float NAME_EXTRA_HEIGHT = 4;
constexpr float COMMANDER_COLUMN = 20;
constexpr float COMMANDER_GAP = 2;
constexpr uint32_t HEROES_NONE = 38;

// A hero or henchman row is its frame's only class: a frame message it has no handler for
// (its creation notice, a popup's activation) ends at once (keep with the handlers below).
void DeclareEntryHandled(FrameProc proc) {
    static constexpr uint32_t HANDLED[] = {
        FRAME_MSG_BASE_QUERY, FRAME_MSG_CLASS_START, FRAME_MSG_CLASS_SHUTDOWN,
        FRAME_MSG_CREATE,     FRAME_MSG_DESTROY,     FRAME_MSG_LAYOUT,
        FRAME_MSG_MEASURE,    FRAME_MSG_ENABLED,     FRAME_MSG_CHILD_NOTIFY};
    // The final false ends unlisted messages at this class, while PartyAgentNameProc passes true
    // to send them on. The list is static, so it outlives the call.
    FrameDeclareHandled(proc, HANDLED, uint32_t(std::size(HANDLED)), false);
}

// The two masks are complements, so each flag bit is in exactly one of them: the defaults and
// their inverse when enabled, zero and all ones when disabled.
void SetMouse(uint32_t frame, uint32_t enabled) {
    const uint32_t flags = enabled ? FRAME_MOUSE_FLAGS_DEFAULT : 0;
    FrameSetMouseFlags(frame, flags, ~flags);
}

class CPartyHeroEntry : public CtlInstance {
public:
    // Takes the ids out of the event's hero entry and keeps no pointer to it, so the row doesn't
    // depend on how long the entry lives.
    void OnCreate(uintptr_t createParam) {
        const auto* event = reinterpret_cast<const PartyCliEntryEvent*>(createParam);
        ASSERTMSG(event, "msg.createParam");
        const auto* hero = static_cast<const PartyCliHero*>(event->entry);
        ASSERTMSG(hero, "uiMsg.hero");
        m_agentId = hero->agentId;
        m_heroId = hero->heroId;
        m_ownerId = hero->ownerPlayerId;
        uint32_t styles = PtUtilGetEntryStyle(m_frameId) | NAME_STYLE_BASE;
        // In an outpost the hero's name loses this style bit if the row's style brought it;
        // henchman rows leave it alone on every map.
        if (MissionCliGetMap() == MISSION_MAP_OUTPOST)
            styles &= ~NAME_STYLE_WATCH_VIEW;
        const uint32_t name =
            FrameCreate(m_frameId, styles, PT_MEMBER_NAME, PartyAgentNameProc, m_agentId, nullptr);
        // The name child starts with the row's present state; later changes reach it through
        // FRAME_MSG_ENABLED.
        FrameEnable(name, FrameIsEnabled(m_frameId));
        // Only the own player's heroes get the button, and with it the two registrations. Other
        // rows are finished here, and their layout leaves the button's column blank.
        if (m_ownerId != MissionCliGetPlayerId())
            return;
        const uint32_t button = FrameCreate(m_frameId, COMMANDER_STYLE, PT_HERO_COMMANDER,
                                            PtAgentCommanderBtnProc, 0, nullptr);
        // Stays 0 if nobody answers the query, which counts as closed. The query is needed because
        // the commander may have been opened before this row was made, and the messages registered
        // below tell only of later changes.
        uint32_t open = 0;
        FrameBroadcastMsg(PT_MSG_HERO_COMMANDER_QUERY,
                          reinterpret_cast<const void*>(uintptr_t(m_agentId)), &open);
        if (FrameIsValid(button))
            CtlBtnSetChecked(button, open ? 1 : 0);
        FrameRegisterMsg(m_frameId, PT_MSG_HERO_COMMANDER_OPENED);
        FrameRegisterMsg(m_frameId, PT_MSG_HERO_COMMANDER_CLOSED);
    }
    // Without a button the name starts at 20 + 2 = 22, so a client width of 200 leaves it 178.
    // With a button the column is as wide as the button measures.
    bool OnLayout(const FrameLayoutMsg* msg) {
        float x = 0;
        if (const uint32_t button = FrameGetChild(m_frameId, PT_HERO_COMMANDER)) {
            const FramePoint size = FrameMeasure(button, {0, 0});
            FrameSetRect(button, {0, (msg->clientHeight - size.y) / 2}, size);
            x = size.x;
        } else {
            x = COMMANDER_COLUMN;
        }
        x += COMMANDER_GAP;
        const uint32_t name = FrameGetChild(m_frameId, PT_MEMBER_NAME);
        // A row narrower than the column gives the name a width of zero rather than a negative
        // one.
        const float width = msg->clientWidth > x ? msg->clientWidth - x : 0;
        const FramePoint size = FrameMeasure(name, {width, msg->clientHeight});
        FrameSetRect(name, {x, (msg->clientHeight - size.y) / 2}, {width, size.y});
        return true;
    }
    // Uses the same column rule as OnLayout. The height is the larger of button and name, so
    // neither is cut off.
    bool OnMeasure(const FrameMeasureMsg* msg) {
        float x = COMMANDER_COLUMN, height = 0;
        if (const uint32_t button = FrameGetChild(m_frameId, PT_HERO_COMMANDER)) {
            const FramePoint size = FrameMeasure(button, {0, 0});
            x = size.x;
            height = size.y;
        }
        x += COMMANDER_GAP;
        const float width = msg->availWidth > x ? msg->availWidth - x : 0;
        const FramePoint name =
            FrameMeasure(FrameGetChild(m_frameId, PT_MEMBER_NAME), {width, msg->availHeight});
        *msg->desired = {x + name.x, name.y > height ? name.y : height};
        return true;
    }
    bool OnMessage(const FrameMsgHdr* hdr, const void* arg, void* out, uint32_t*) {
        (void)out;
        // Several messages carry a plain number in the pointer. For those whose argument is a real
        // address this value goes unused.
        const uint32_t value = uint32_t(reinterpret_cast<uintptr_t>(arg));
        switch (hdr->msgId) {
        case PT_ENTRY_MSG_SELECTION: {
            const auto* selection = static_cast<const PartySelection*>(arg);
            // The key has the owner in the upper half and the low 16 bits of the agent id in the
            // lower: owner 3 and agent 70 give 196608 + 70 = 196678. It has to agree with
            // PtUtilMakeHeroKey, which builds the id for the requests sent below.
            if (selection && selection->memberType == MEMBER_TYPE_HERO &&
                selection->id == (m_ownerId << 16 | (m_agentId & 0xFFFF)))
                FrameSendMsg(FrameGetChild(m_frameId, PT_MEMBER_NAME), PT_NAME_MSG_SELECTED,
                             reinterpret_cast<const void*>(uintptr_t(selection->selected)),
                             nullptr);
            return true;
        }
        case PT_HERO_ENTRY_MSG_SET_INDEX:
            // The index counts from zero and the button shows it plus one, so index 0 reads as 1.
            // A row without a button just stores it.
            m_index = int32_t(value);
            if (const uint32_t button = FrameGetChild(m_frameId, PT_HERO_COMMANDER))
                CtlBtnSetText(button, TextEncodeParams(PT_TEXT_NUMBER, TEXT_PARAM_NUM1,
                                                       uint32_t(m_index + 1), 0));
            return true;
        // Returns false, unlike the cases around it, so that the enabling is not ended here after
        // the row has taken its part.
        case FRAME_MSG_ENABLED:
            SetMouse(m_frameId, value);
            FrameEnable(FrameGetChild(m_frameId, PT_MEMBER_NAME), value);
            return false;
        case FRAME_MSG_CHILD_NOTIFY: {
            const auto* note = static_cast<const FrameNotifyMsg*>(arg);
            // The child's parameter tells whether to select or deselect. The row only asks; the
            // name is marked when PT_ENTRY_MSG_SELECTION comes back.
            if (note->childCode == PT_MEMBER_NAME && note->notifyId == PT_NAME_NOTIFY_CLICKED) {
                const PartySelection request = {MEMBER_TYPE_HERO, uint32_t(note->param1 ? 1 : 0),
                                                PtUtilMakeHeroKey(m_ownerId, m_agentId)};
                FrameNotify(m_frameId, PT_ENTRY_NOTIFY_SELECT,
                            reinterpret_cast<uintptr_t>(&request), 0);
                return true;
            }
            if (note->childCode == PT_HERO_COMMANDER) {
                // Open and close requests name the hero by m_heroId, whereas the query and the
                // opened and closed messages use the agent id. Mixing the two would address the
                // wrong hero.
                if (note->notifyId == CTL_BTN_NOTIFY_CHECKED)
                    FrameBroadcastMsg(PT_MSG_HERO_COMMANDER_OPEN,
                                      reinterpret_cast<const void*>(uintptr_t(m_heroId)), nullptr);
                else if (note->notifyId == CTL_BTN_NOTIFY_UNCHECKED)
                    FrameBroadcastMsg(PT_MSG_HERO_COMMANDER_CLOSE,
                                      reinterpret_cast<const void*>(uintptr_t(m_heroId)), nullptr);
                return true;
            }
            return true; // the row is its frame's only class: nothing below would answer
        }
        case PT_MSG_HERO_COMMANDER_OPENED:
        case PT_MSG_HERO_COMMANDER_CLOSED:
            // Each registered row hears these messages for all heroes, so it has to pick out its
            // own agent.
            if (value == m_agentId)
                CtlBtnSetChecked(FrameGetChild(m_frameId, PT_HERO_COMMANDER),
                                 hdr->msgId == PT_MSG_HERO_COMMANDER_OPENED ? 1 : 0);
            return true;
        default:
            return false;
        }
    }

    uint32_t m_agentId = 0;
    // Holds HEROES_NONE until OnCreate copies the hero's id.
    uint32_t m_heroId = HEROES_NONE;
    // Stays -1 until the parent sends an index.
    int32_t m_index = -1;
    // Decides whether the row gets a commander button and forms the upper half of its selection
    // key.
    uint32_t m_ownerId = 0;
};

// The simpler of the two rows: a single name child that fills it, with no commander column and no
// owner.
class CPartyHenchmanEntry : public CtlInstance {
public:
    void OnCreate(uintptr_t createParam) {
        const auto* event = reinterpret_cast<const PartyCliEntryEvent*>(createParam);
        ASSERTMSG(event, "msg.createParam");
        const auto* henchman = static_cast<const PartyCliHenchman*>(event->entry);
        ASSERTMSG(henchman, "uiMsg.henchman");
        m_agentId = henchman->agentId;
        const uint32_t styles = PtUtilGetEntryStyle(m_frameId) | NAME_STYLE_BASE;
        const uint32_t name =
            FrameCreate(m_frameId, styles, PT_MEMBER_NAME, PartyAgentNameProc, m_agentId, nullptr);
        FrameEnable(name, FrameIsEnabled(m_frameId));
    }
    bool OnLayout(const FrameLayoutMsg* msg) {
        FrameSetRect(FrameGetChild(m_frameId, PT_MEMBER_NAME), {0, 0},
                     {msg->clientWidth, msg->clientHeight});
        return true;
    }
    // The row wants exactly what its name wants, because OnLayout gives the child the whole client
    // area.
    bool OnMeasure(const FrameMeasureMsg* msg) {
        *msg->desired = FrameMeasure(FrameGetChild(m_frameId, PT_MEMBER_NAME),
                                     {msg->availWidth, msg->availHeight});
        return true;
    }
    bool OnMessage(const FrameMsgHdr* hdr, const void* arg, void*, uint32_t*) {
        switch (hdr->msgId) {
        case PT_ENTRY_MSG_SELECTION: {
            const auto* selection = static_cast<const PartySelection*>(arg);
            // A henchman's id is the bare agent id, not a combined key as for heroes, so the type
            // has to be tested along with it.
            if (selection && selection->memberType == MEMBER_TYPE_HENCHMAN &&
                selection->id == m_agentId)
                FrameSendMsg(FrameGetChild(m_frameId, PT_MEMBER_NAME), PT_NAME_MSG_SELECTED,
                             reinterpret_cast<const void*>(uintptr_t(selection->selected)),
                             nullptr);
            return true;
        }
        case FRAME_MSG_ENABLED: {
            const uint32_t value = uint32_t(reinterpret_cast<uintptr_t>(arg));
            SetMouse(m_frameId, value);
            FrameEnable(FrameGetChild(m_frameId, PT_MEMBER_NAME), value);
            return false;
        }
        case FRAME_MSG_CHILD_NOTIFY: {
            const auto* note = static_cast<const FrameNotifyMsg*>(arg);
            // The row is its frame's only class: nothing below would answer another notice.
            if (note->childCode != PT_MEMBER_NAME || note->notifyId != PT_NAME_NOTIFY_CLICKED)
                return true;
            // The request is a local, so the parent has to copy what it wants to keep while the
            // notice runs.
            const PartySelection request = {MEMBER_TYPE_HENCHMAN, uint32_t(note->param1 ? 1 : 0),
                                            m_agentId};
            FrameNotify(m_frameId, PT_ENTRY_NOTIFY_SELECT, reinterpret_cast<uintptr_t>(&request),
                        0);
            return true;
        }
        default:
            return false;
        }
    }

    uint32_t m_agentId = 0;
};

} // namespace

uint32_t PartyAgentNameProc(const FrameMsgHdr* hdr, const void* arg, void* out) {
    switch (hdr->msgId) {
    case FRAME_MSG_CLASS_START: {
        // Every row has one or more of these: the walk down its chain goes past this class
        // for everything it hands on unchanged.
        static constexpr uint32_t HANDLED[] = {FRAME_MSG_BASE_QUERY, FRAME_MSG_MEASURE};
        // The final true sends all unlisted messages straight to the class beneath; a new case in
        // this switch needs its message in the list as well.
        FrameDeclareHandled(PartyAgentNameProc, HANDLED, uint32_t(std::size(HANDLED)), true);
        return FrameDefProc(hdr, arg, out);
    }
    case FRAME_MSG_CREATE:
    case FRAME_MSG_DESTROY:
        return 0; // what the next class would answer: each class hears these for itself
    // Names the agent status class as the one beneath, which makes it the receiver of what
    // FrameDefProc hands on.
    case FRAME_MSG_BASE_QUERY:
        *static_cast<const FrameBaseQueryMsg*>(arg)->baseProc = PtGetServices().agentStatusProc;
        return 0;
    case FRAME_MSG_MEASURE: {
        // The class beneath has to measure first, since the extra height is added to the size it
        // writes.
        const uint32_t result = FrameDefProc(hdr, arg, out);
        const auto* msg = static_cast<const FrameMeasureMsg*>(arg);
        // At a pixel size of 1 or less the size stays as measured. Above that a height of 18
        // becomes 22 and is then snapped to whole pixels.
        if (FrameGetPixelSize() > 1)
            msg->desired->y = FrameSnapToPixel(msg->desired->y + NAME_EXTRA_HEIGHT);
        return result;
    }
    default:
        return FrameDefProc(hdr, arg, out);
    }
}

// The class start is used for the declaration and still goes on to the instance procedure. Each
// row class declares its own procedure, so the two can't share this step.
uint32_t PartyHeroEntryProc(const FrameMsgHdr* hdr, const void* arg, void* out) {
    if (hdr->msgId == FRAME_MSG_CLASS_START)
        DeclareEntryHandled(PartyHeroEntryProc);
    return CtlInstanceProc<CPartyHeroEntry>(hdr, arg, out);
}

uint32_t PartyHenchmanEntryProc(const FrameMsgHdr* hdr, const void* arg, void* out) {
    if (hdr->msgId == FRAME_MSG_CLASS_START)
        DeclareEntryHandled(PartyHenchmanEntryProc);
    return CtlInstanceProc<CPartyHenchmanEntry>(hdr, arg, out);
}
