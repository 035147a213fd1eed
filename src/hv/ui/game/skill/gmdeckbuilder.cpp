/*
 * Runs the window where skills, attributes and a secondary profession are set for the controlled
 * character or a hero. The roster's selection reaches the window's SetAgent, which sends the agent
 * to the attributes panel, skills area and templates menu; the skills area hands it on to its bar,
 * list and summary. These are child frames found by code, so they must exist before the first
 * agent is set. A preference flag chooses between list and summary, and the views follow its
 * change message. The free functions at the end derive professions, skills and saved-position
 * slots, giving short or empty results for data they cannot use.
 */
#include "hv/ui/game/skill/gmdeckbuilder.h"

#include <algorithm>

#include "base/file/fileapi.h"
#include "base/os/win32/exe/errdump/errapi.h"
#include "base/rtl/array.h"
#include "base/rtl/handle.h"
#include "base/rtl/log.h"
#include "engine/controls/ctlapi.h"
#include "engine/controls/ctlinstance.h"
#include "engine/text/textapi.h"
#include "hv/account/accttemplate.h"
#include "hv/account/cli/acctcliapi.h"
#include "hv/char/cli/charcliapi.h"
#include "hv/char/cli/charclirequest.h"
#include "hv/comm/commapi.h"
#include "hv/const/constchar.h"
#include "hv/const/constmission.h"
#include "hv/const/constsealed.h"
#include "hv/const/constskill.h"
#include "hv/mission/cli/mscliapi.h"
#include "hv/pref/prefapi.h"
#include "hv/ui/controls/uictlapi.h"
#include "hv/ui/controls/uictlkit.h"
#include "hv/ui/game/attributes/attribapi.h"
#include "hv/ui/game/controls/gmctlskimage.h"
#include "hv/ui/game/controls/gmctlsklist.h"
#include "hv/ui/game/core/gmconst.h"
#include "hv/ui/game/core/gmcontext.h"
#include "hv/ui/game/doll/gmposseroster.h"
#include "hv/ui/game/skill/gmskbar.h"
#include "hv/ui/game/skill/gmskhelpers.h"
#include "hv/ui/game/templates/templatesapi.h"

namespace {

constexpr uint32_t TEXT_PROFESSION_LABEL = 44161;
constexpr uint32_t TEXT_PROFESSION_PAIR = 44162;
// Stands in where something is not known: no primary profession, no agent name, no attribute
// state.
constexpr uint32_t DECK_BUILDER_TEXT_NONE = 3;
constexpr uint32_t TEXT_HERO_FLAGGED = 10;
constexpr uint32_t TEXT_HERO_PLAIN = 11;
constexpr uint32_t DECK_BUILDER_TEXT_TITLE = 35886;
constexpr uint32_t TEXT_TITLE_CHAPTER_FIVE = 78942;
constexpr uint32_t TEXT_TITLE_AGENT = 51772;
constexpr uint32_t TEXT_LIST_TITLE = 44160;
constexpr uint32_t TEXT_ATTRIB_TITLE = 57737;
constexpr uint32_t TEXT_HINT = 43670;
constexpr uint32_t TEXT_NOT_HERE = 43669;
constexpr uint32_t TEXT_NOT_HERE_CHAPTER_FIVE = 78941;
constexpr uint32_t TEXT_SEALED = 82871;
constexpr uint32_t TEXT_SUMMARY = 58889;
constexpr uint32_t TEXT_SUMMARY_EMPTY = 58888;
constexpr uint32_t TEXT_SUMMARY_EMPTY_CHAPTER_FIVE = 78940;
constexpr uint32_t DECK_BUILDER_LABEL_COLOR = 0xFFFFEAB8;
constexpr uint32_t LABEL_TEXT_STYLE = 8;
constexpr uint32_t STYLE_CHILD = FRAME_STYLE_PARENT_LAYOUT;
constexpr uint32_t STYLE_DIVIDER = FRAME_STYLE_PARENT_LAYOUT | FRAME_STYLE_PARENT_SIZE;
constexpr uint32_t STYLE_SUMMARY_VIEW = 0x20000;
constexpr uint32_t STYLE_SKILL_BAR = 0x11100;
constexpr uint32_t STYLE_SKILL_LIST = 0x1100;
constexpr uint32_t STYLE_NOTE = 0x24100;
constexpr uint32_t STYLE_ATTRIB_LIST = 0x1300;
constexpr uint32_t DECK_BUILDER_STYLE_HEADER = FRAME_STYLE_PARENT_LAYOUT | FRAME_STYLE_PARENT_SIZE;
constexpr uint32_t STYLE_SUMMARY_PART = FRAME_STYLE_PARENT_LAYOUT | FRAME_STYLE_PARENT_SIZE;
constexpr uint32_t STYLE_TOGGLE_BITS = 0x18000;
constexpr uint32_t MOUSE_DROP_TARGET = 8;
constexpr uint32_t SKILL_BAR_CODE = GM_DECK_SKILL_BAR; // the shy text hides behind it
constexpr uint32_t MISSION_FLAG_PVP = 0x40000;
constexpr uint32_t MISSION_TYPE_PVP = 4;
// Two bits, 0x2000000 and 0x80000; either one keeps a skill out of a hero's list.
constexpr uint32_t SKILL_FLAGS_NOT_FOR_HEROES = 0x2080000;
constexpr uint32_t TOGGLE_ART = 277152;
constexpr float TOGGLE_WIDTH = 64, TOGGLE_HEIGHT = 12, TOGGLE_SHIFT = -5;
// Valid values are 0 to 10, with 0 meaning no profession. The count itself doubles as a mark for
// "no value" when the drop list is read.
constexpr uint32_t PROFESSIONS = 11;

// Editing depends on this: elsewhere the profession list is disabled, skills cannot be dragged
// from the list or let go over the window, and a notice is laid over the skill bar.
bool InOutpost() {
    return MissionCliGetMap() == MISSION_MAP_OUTPOST;
}

// Null for an id past the table, so ids from the server can be looked up without reading outside
// it.
const ConstSkillRow* DeckBuilderRow(uint32_t skill) {
    return skill < CONST_SKILLS ? ConstSkillGet(skill) : nullptr;
}

// The skill list takes skills 1 to the table's end; the server's ids are checked before.
bool Listable(uint32_t skill) {
    // Id 0 is inside the table's bounds, so the row check alone would let it through.
    if (skill && DeckBuilderRow(skill))
        return true;
    LogMsgA(2, "Deck builder: skill %u left out of the list", skill);
    return false;
}

uint32_t SkillProfession(const ConstSkillRow& row) {
    return ConstSkillByte(row, CONST_SKILL_BYTE_PROFESSION);
}

// A literal run of markup inside a coded text.
const char16_t* Literal(const char16_t* text) {
    // The closing 0u ends the variable parameter list, as in the other TextEncodeParams calls
    // here.
    return TextEncodeParams(GM_TEXT_LITERAL, TEXT_PARAM_STR1, text, 0u);
}

// A missing or hidden child is skipped and takes no room. The margins go in by pointer and are
// shared by successive calls, so a child placed earlier can narrow what is left for the next one,
// and the order of calls matters.
void Place(uint32_t child, uint32_t flags, FrameRectF* margins) {
    FrameMarginsParams params = {};
    if (child && FrameIsShown(child))
        FramePlaceInMargins(child, flags, margins, &params);
}

// The skill list's saved positions live in the game interface's context.
uint32_t* SavedPosition(uint32_t agent) {
    // The slot must be below GM_DECK_PAGES to index the saved pages, and the interface's context
    // must exist. Otherwise the result is null, and the callers skip both saving and restoring.
    const uint32_t slot = DeckBuilderGetListSlot(agent);
    return slot < GM_DECK_PAGES && GmContextExists() ? &GmContextGet().deckPages[slot] : nullptr;
}

// Holds the agent that the panels show. The roster decides it: OnCreate asks for its selection
// once, and later choices come in as notices. Others can ask for the agent with
// GM_EVENT_DECK_BUILDER_QUERY.
class DeckBuilder : public CtlInstance {
public:
    void OnCreate(uintptr_t createParam) {
        FrameSetMouseFlags(m_frameId, MOUSE_DROP_TARGET, 0);
        const uint32_t attributes = FrameCreate(m_frameId, STYLE_CHILD, GM_DECK_ATTRIBUTES,
                                                DeckBuilderAttribPanelProc, 0, nullptr);
        FrameAddClass(attributes, UiCtlFrameArtProc, 0);
        FrameCreate(m_frameId, STYLE_CHILD, GM_DECK_PROFESSIONS, UiCtlDropListProc, 0, nullptr);
        FrameCreate(m_frameId, STYLE_DIVIDER, GM_DECK_DIVIDER, UiCtlPanelProc, 0, nullptr);
        // A text control's create parameter is the address of an array holding the coded text. The
        // array is a local, so it serves during the FrameCreate call and must not be kept.
        const char16_t* label[1] = {TextEncode(TEXT_PROFESSION_LABEL)};
        const uint32_t text = FrameCreate(m_frameId, STYLE_CHILD, GM_DECK_PROFESSION_LABEL,
                                          CtlTextProc, reinterpret_cast<uintptr_t>(label), nullptr);
        CtlTextSetColor(text, &DECK_BUILDER_LABEL_COLOR);
        FrameSetTextStyle(text, LABEL_TEXT_STYLE);
        FrameCreate(m_frameId, STYLE_CHILD, GM_DECK_ROSTER, GmPosseRosterProc, 0, nullptr);
        FrameCreate(m_frameId, STYLE_CHILD, GM_DECK_SKILLS, DeckBuilderSkillsProc, 0, nullptr);
        const uint32_t menu = FrameCreate(m_frameId, STYLE_CHILD, GM_DECK_TEMPLATES,
                                          TemplatesStorageMenuProc, 0, nullptr);
        // Its templates are skill templates.
        FrameSendMsg(menu, TEMPLATES_MENU_MSG_TYPE, Value(ACCOUNT_TEMPLATE_TYPE_SKILL), nullptr);
        // Chapter five shows the skills area alone.
        if (MissionCliIsChapterFive())
            for (uint32_t code : {GM_DECK_ATTRIBUTES, GM_DECK_PROFESSIONS, GM_DECK_TEMPLATES,
                                  GM_DECK_DIVIDER, GM_DECK_PROFESSION_LABEL, GM_DECK_ROSTER})
                FrameShow(FrameGetChild(m_frameId, code), 0);
        // An optional pointer to the agent to start with. Null, or a pointer to 0, leaves the
        // roster's own choice in place.
        const auto* start = reinterpret_cast<const uint32_t*>(createParam);
        if (start && *start)
            FrameSendMsg(FrameGetChild(m_frameId, GM_DECK_ROSTER), GM_POSSE_MSG_SELECT,
                         Value(*start), nullptr);
        // The selection is read back from the roster, so the window agrees with it even if the
        // roster did not take the start agent. Should the select message have come back as a
        // notice already, SetAgent returns at once for the same agent.
        uint32_t selected = 0;
        FrameSendMsg(FrameGetChild(m_frameId, GM_DECK_ROSTER), GM_POSSE_MSG_SELECTED, nullptr,
                     &selected);
        SetAgent(selected);
        // Opening the window with the attributes in view clears the level-up button's flag. In
        // chapter five the panel was hidden above, so the flag is left alone.
        if (FrameIsShown(FrameGetChild(m_frameId, GM_DECK_ATTRIBUTES)))
            PrefSetFlag(PREF_FLAG_LEVEL_UP_BUTTON, 0);
        // These three messages have cases in OnMessage. A new case for a message of this kind
        // needs its registration here too.
        FrameRegisterMsg(m_frameId, UI_MSG_CHAR_PROFESSION_BITS);
        FrameRegisterMsg(m_frameId, UI_MSG_CHAR_PROFESSION);
        FrameRegisterMsg(m_frameId, GM_EVENT_DECK_BUILDER_QUERY);
    }
    void OnDestroy() {
        // The playing screen's skill bar goes back to the controlled character.
        FrameBroadcastMsg(GM_EVENT_DECK_BUILDER_DARKEN, nullptr, nullptr);
    }
    bool OnLayout(const FrameLayoutMsg* msg);
    // Returns true just for the query, after setting *result; messages that are acted on but may
    // concern others as well return false.
    bool OnMessage(const FrameMsgHdr* hdr, const void* arg, void* out, uint32_t* result) {
        switch (hdr->msgId) {
        case FRAME_MSG_CHILD_NOTIFY:
            OnChild(*static_cast<const FrameNotifyMsg*>(arg));
            return false;
        case FRAME_MSG_DRAG_QUERY: {
            // A skill dragged off a skill-bar slot may be let go over the window.
            const auto* drag = static_cast<const FrameDragMsg*>(arg);
            // The drag data is read as words, the third telling where the drag began. The effect
            // is written when all the checks hold; otherwise the accept value stays as the sender
            // left it.
            const auto* skill = static_cast<const uint32_t*>(drag->data);
            if (drag->accept && drag->value == GM_DECK_DRAG_SKILL && skill &&
                skill[2] != GM_DECK_DRAG_FROM_LIST && InOutpost())
                *reinterpret_cast<uint32_t*>(drag->accept) = GM_DECK_DROP_EFFECT;
            return false;
        }
        case UI_MSG_CHAR_PROFESSION_BITS:
        case UI_MSG_CHAR_PROFESSION:
            // Both messages name their agent in the first word. The allowed bits change which
            // professions are offered and a profession change moves the selection, so both lead to
            // a full refill.
            if (arg && *static_cast<const uint32_t*>(arg) == m_agent)
                FillProfessions();
            return false;
        case GM_EVENT_DECK_BUILDER_QUERY:
            // The answer goes through out, so whoever asks must supply room for one agent id, and
            // must not ask while the window is being destroyed.
            ASSERTMSG(out, "agentId");
            ASSERTMSG(!FrameIsDestroying(m_frameId), "!FrameIsDestroying(m_frameId)");
            *static_cast<uint32_t*>(out) = m_agent;
            *result = 0;
            return true;
        default:
            return false;
        }
    }

private:
    uint32_t C(uint32_t code) const { return FrameGetChild(m_frameId, code); }
    void OnChild(const FrameNotifyMsg& note) {
        if (note.childCode == GM_DECK_ROSTER && note.notifyId == GM_POSSE_NOTIFY_SELECTED) {
            SetAgent(uint32_t(note.param1));
        } else if (note.childCode == GM_DECK_PROFESSIONS &&
                   note.notifyId == CTL_DROPLIST_NOTIFY_CHANGED) {
            // Starts out of range, so if the list does not fill it in, nothing is sent. 0 could
            // not serve as that mark, since it is a real choice: no secondary profession.
            uint32_t value = PROFESSIONS;
            CtlDropListValueMsg get = {uint32_t(note.param1), &value};
            FrameSendMsg(C(GM_DECK_PROFESSIONS), CTL_DROPLIST_MSG_GET_VALUE, &get, nullptr);
            // This asks for the change and leaves the drop list alone. The list is refilled when a
            // profession message for this agent arrives.
            if (value < PROFESSIONS && m_agent)
                CharCliAgentSetSecondaryProfession(m_agent, value);
        }
    }
    // The new agent is stored before FillProfessions, which reads m_agent rather than a parameter.
    // Repeating the current agent does nothing, so the lists are not rebuilt by a second notice.
    void SetAgent(uint32_t agent) {
        if (agent == m_agent && m_agentSet)
            return;
        m_agentSet = true;
        m_agent = agent;
        for (uint32_t code : {GM_DECK_ATTRIBUTES, GM_DECK_SKILLS})
            FrameSendMsg(C(code), GM_DECK_MSG_AGENT, Value(agent), nullptr);
        FrameSendMsg(C(GM_DECK_TEMPLATES), TEMPLATES_MENU_MSG_TARGET, Value(agent), nullptr);
        FillProfessions();
        const char16_t* title = TextEncode(MissionCliIsChapterFive() ? TEXT_TITLE_CHAPTER_FIVE
                                                                     : DECK_BUILDER_TEXT_TITLE);
        // The agent's name joins the title when the roster is there to choose between agents.
        // Chapter five hides the roster, so its title stays plain.
        if (agent && FrameIsShown(C(GM_DECK_ROSTER)))
            title = TextEncodeParams(TEXT_TITLE_AGENT, TEXT_PARAM_CODED1, title,
                                     TEXT_PARAM_CODED1 + 1, CharCliAgentGetCodedName(agent), 0u);
        FrameSetTitle(m_frameId, title);
        // Tells windows outside this one which agent is being edited; OnDestroy sends the same
        // event with null to end that.
        FrameBroadcastMsg(GM_EVENT_DECK_BUILDER_DARKEN, Value(agent), nullptr);
    }
    // Rebuilds the drop list from nothing. Items are added in the order of values, so an index
    // into that vector is also an item's index in the list, which the selection step below relies
    // on.
    void FillProfessions() {
        const uint32_t list = C(GM_DECK_PROFESSIONS);
        FrameSendMsg(list, CTL_DROPLIST_MSG_CLEAR, nullptr, nullptr);
        const std::vector<uint32_t> values = DeckBuilderProfessions(m_agent);
        const uint32_t primary = m_agent ? CharCliProfessionGetPrimary(m_agent) : 0;
        const uint32_t secondary = m_agent ? CharCliProfessionGetSecondary(m_agent) : 0;
        const CharCliHero* hero = m_agent ? CharCliHeroFindByAgent(m_agent) : nullptr;
        const CharCliHeroData* data = hero ? CharCliHeroDataFind(hero->hero) : nullptr;
        for (uint32_t q : values) {
            // With a primary profession and q not 0, the label is a pair of names; with q 0 it is
            // the primary's name alone.
            const char16_t* name = primary ? TextEncode(ConstCharGetProfessionName(primary))
                                           : TextEncode(DECK_BUILDER_TEXT_NONE);
            const char16_t* label =
                q ? TextEncodeParams(TEXT_PROFESSION_PAIR, TEXT_PARAM_CODED1, name,
                                     TEXT_PARAM_CODED1 + 1,
                                     TextEncode(ConstCharGetProfessionName(q)), 0u)
                  : name;
            // Hero data exists just for a hero, so the character's own items get no suffix. A
            // non-zero flags word picks the flagged text for every item of that hero.
            if (data)
                label = TextAppend(label, data->flags ? TEXT_HERO_FLAGGED : TEXT_HERO_PLAIN);
            const CtlDropListAddMsg add = {label, q};
            FrameSendMsg(list, CTL_DROPLIST_MSG_ADD, &add, nullptr);
        }
        // The current secondary profession, searched from the last item down.
        for (uint32_t index = uint32_t(values.size()); index-- > 0;) {
            // Without a match no selection is sent. That happens when DeckBuilderProfessions
            // answered an unusable pair with the single item 0 and the secondary is some other
            // number.
            if (values[index] == secondary) {
                FrameSendMsg(list, CTL_DROPLIST_MSG_SET_SELECTION, Value(index), nullptr);
                break;
            }
        }
        // Choosing needs an outpost and at least two items; with a single item there is nothing to
        // change to.
        FrameEnable(list, InOutpost() && values.size() >= 2);
    }

    uint32_t m_agent = 0;
    // Lets the first SetAgent through even when the roster has no selection: agent 0 equals the
    // initial m_agent and would otherwise be taken for a repeat, leaving the title and lists
    // unset.
    bool m_agentSet = false;
};

// Works from the top down, with m as the room still free: roster, divider, the row of menu, label
// and profession list, then attributes, and last the skills area with what remains. The y axis
// grows upwards, so the top edge is y2. Moving a block here moves it on screen.
bool DeckBuilder::OnLayout(const FrameLayoutMsg* msg) {
    FrameRectF m = {0, 0, msg->clientWidth, msg->clientHeight};
    const uint32_t roster = C(GM_DECK_ROSTER), divider = C(GM_DECK_DIVIDER);
    if (FrameIsShown(roster) || FrameIsShown(divider)) {
        Place(roster, 0x130, &m);
        FrameMarginsInset(3, FRAME_MARGINS_UPPER, &m);
        Place(divider, 0x130, &m);
    }
    const uint32_t menu = C(GM_DECK_TEMPLATES), label = C(GM_DECK_PROFESSION_LABEL),
                   list = C(GM_DECK_PROFESSIONS);
    if (FrameIsShown(menu) || FrameIsShown(label) || FrameIsShown(list)) {
        // The row is as high as its tallest shown member: heights of 20, 14 and 22 give 22. Hidden
        // members do not count.
        float row = 0;
        for (uint32_t child : {menu, label, list})
            if (FrameIsShown(child))
                row = std::max(row, FrameMeasure(child, {m.x2 - m.x1, 0}).y);
        // Cut the strip for the row off the top of m first; the next line then takes the same
        // height away from m.
        FrameRectF r = {m.x1, m.y2 - row, m.x2, m.y2};
        FrameMarginsInset(row, FRAME_MARGINS_UPPER, &m);
        FrameMarginsInset(1, FRAME_MARGINS_LEFT, &r);
        Place(menu, 0x86, &r);
        FrameMarginsInset(10, FRAME_MARGINS_LEFT, &r);
        Place(label, 0x86, &r);
        FrameMarginsInset(5, FRAME_MARGINS_LEFT, &r);
        // The insets and the two children placed before can use up a narrow window's width and
        // push x1 past x2. A tiny positive width keeps the rectangle from turning inside out.
        r.x2 = std::max(r.x2, r.x1 + 0.000001f);
        Place(list, 0x22, &r);
    }
    const uint32_t attributes = C(GM_DECK_ATTRIBUTES);
    if (FrameIsShown(attributes)) {
        Place(attributes, 0x130, &m);
        FrameMarginsInset(6, FRAME_MARGINS_UPPER, &m);
    }
    // Must come last, since it is given all the room the others left.
    Place(C(GM_DECK_SKILLS), 0x60, &m);
    return true;
}

// The attributes panel: the attribute list under a header that opens and closes it.
class DeckBuilderAttribPanel : public CtlInstance {
public:
    // The preference flag is the one record of whether the list is open. Both the list's
    // visibility and the header's open state start from it, so they agree from the first layout.
    void OnCreate(uintptr_t) {
        const uint32_t list = FrameCreate(m_frameId, STYLE_ATTRIB_LIST, GM_DECK_ATTRIB_LIST,
                                          AttribListProc, 0, nullptr);
        FrameShow(list, PrefGetFlag(GM_DECK_PREF_ATTRIBUTES_OPEN) != 0);
        const uint32_t header =
            FrameCreate(m_frameId, DECK_BUILDER_STYLE_HEADER, GM_DECK_ATTRIB_HEADER,
                        UiCtlGroupHeaderProc, 0, nullptr);
        FrameSendMsg(header, UI_GROUP_MSG_SET_OPEN,
                     Value(PrefGetFlag(GM_DECK_PREF_ATTRIBUTES_OPEN) != 0), nullptr);
        Retitle();
        for (uint32_t event : {uint32_t(PREF_MSG_FLAG_CHANGED), uint32_t(UI_MSG_CHAR_ATTRIB_POINTS),
                               uint32_t(UI_MSG_CHAR_ATTRIB_POINTS_TOTAL)})
            FrameRegisterMsg(m_frameId, event);
    }
    bool OnLayout(const FrameLayoutMsg* msg) {
        FrameRectF m = {0, 0, msg->clientWidth, msg->clientHeight};
        Place(FrameGetChild(m_frameId, GM_DECK_ATTRIB_HEADER), 0x130, &m);
        Place(FrameGetChild(m_frameId, GM_DECK_ATTRIB_LIST), 0x114, &m);
        return true;
    }
    // The header and the open list one above the other: measured as an empty frame, the panel
    // was left a few units high and its header was cut off.
    bool OnMeasure(const FrameMeasureMsg* msg) {
        float height = 0;
        for (uint32_t code : {GM_DECK_ATTRIB_HEADER, GM_DECK_ATTRIB_LIST}) {
            const uint32_t child = FrameGetChild(m_frameId, code);
            // A closed list is hidden and adds nothing: a header of 20 and a list of 150 give 170
            // when open and 20 when closed.
            if (child && FrameIsShown(child))
                height += FrameMeasure(child, {msg->availWidth, msg->availHeight}).y;
        }
        *msg->desired = {msg->availWidth, height};
        return true;
    }
    bool OnMessage(const FrameMsgHdr* hdr, const void* arg, void*, uint32_t* result) {
        const auto* words = static_cast<const uint32_t*>(arg);
        switch (hdr->msgId) {
        case GM_DECK_MSG_AGENT:
            // The agent travels in the pointer value itself, as packed by Value(agent), and must
            // not be dereferenced. 0 is allowed and means no agent.
            m_agent = uint32_t(reinterpret_cast<uintptr_t>(arg));
            Retitle();
            FrameSendMsg(FrameGetChild(m_frameId, GM_DECK_ATTRIB_LIST), ATTRIB_LIST_MSG_AGENT, arg,
                         nullptr);
            *result = 0;
            return true;
        case FRAME_MSG_CHILD_NOTIFY: {
            const auto& note = *static_cast<const FrameNotifyMsg*>(arg);
            // A click on the header just stores the flag. The list is shown or hidden when the
            // change message comes back, so a change of the flag made elsewhere has the same
            // effect.
            if (note.childCode == GM_DECK_ATTRIB_HEADER && note.notifyId == UI_GROUP_NOTIFY_OPEN)
                PrefSetFlag(GM_DECK_PREF_ATTRIBUTES_OPEN, uint32_t(note.param1));
            return false;
        }
        case PREF_MSG_FLAG_CHANGED:
            if (words && words[0] == GM_DECK_PREF_ATTRIBUTES_OPEN) {
                // The message carries the flag in its first word and the new value in its second.
                // Showing or hiding the list changes the height OnMeasure reports, so a new layout
                // has to be asked for.
                FrameShow(FrameGetChild(m_frameId, GM_DECK_ATTRIB_LIST), words[1] != 0);
                FrameInvalidateLayout(m_frameId);
            }
            return false;
        case UI_MSG_CHAR_ATTRIB_POINTS:
        case UI_MSG_CHAR_ATTRIB_POINTS_TOTAL:
            if (words && m_agent && words[0] == m_agent)
                Retitle();
            return false;
        default:
            return false;
        }
    }

private:
    void Retitle() {
        // Attribute points come from the server; an agent it has not described yet has none.
        const bool known = m_agent && CharCliAttribHasState(m_agent);
        // A known agent's title gives its available points and then its maximum. Until its state
        // is there the placeholder text stands, and the points messages registered in OnCreate
        // bring the real numbers later.
        const char16_t* title =
            known ? TextEncodeParams(TEXT_ATTRIB_TITLE, TEXT_PARAM_NUM1,
                                     CharCliAgentGetAttribPointsAvail(m_agent), TEXT_PARAM_NUM1 + 1,
                                     CharCliAgentGetAttribPointsMax(m_agent), 0u)
                  : TextEncode(DECK_BUILDER_TEXT_NONE);
        FrameSendMsg(FrameGetChild(m_frameId, GM_DECK_ATTRIB_HEADER), UI_GROUP_MSG_SET_NAME, title,
                     nullptr);
    }

    uint32_t m_agent = 0;
};

// The skills area: the skill bar over the list, or the summary.
class DeckBuilderSkills : public CtlInstance {
public:
    void OnCreate(uintptr_t) {
        const uint32_t toggle =
            FrameCreate(m_frameId, STYLE_CHILD, GM_DECK_TOGGLE, DeckBuilderToggleProc, 0, nullptr);
        FrameSetDepth(toggle, 1);
        // Checked stands for the summary, the opposite of the list-mode flag. The change message
        // must keep the same inversion.
        CtlBtnSetChecked(toggle, !PrefGetFlag(GM_DECK_PREF_LIST_MODE));
        const CtlViewPageDesc page = {0, DeckBuilderSummaryProc, 0};
        FrameCreate(m_frameId, STYLE_SUMMARY_VIEW, GM_DECK_SUMMARY_VIEW, UiCtlViewProc,
                    reinterpret_cast<uintptr_t>(&page), nullptr);
        FrameCreate(m_frameId, STYLE_SKILL_BAR, GM_DECK_SKILL_BAR, GmSkillBarProc, 0, nullptr);
        const uint32_t list = FrameCreate(m_frameId, STYLE_SKILL_LIST, GM_DECK_SKILL_LIST,
                                          GmCtlSkillListProc, 0, nullptr);
        FrameSendMsg(list, GM_CTL_SKILL_LIST_MSG_SET_PREF_TYPE, Value(1), nullptr);
        // On other maps the seed stays 0, which DeckBuilderSkillsFor takes as "no sealed deck" and
        // then lists the character's own skills.
        if (ConstMapUsesSealedDeck(MissionCliGetMissionId())) {
            m_sealed.seed = PrefGetValue(PREF_VALUE_SEALED_SEED);
            m_sealed.count = PrefGetValue(PREF_VALUE_SEALED_COUNT);
            // The flag ids have to be consecutive from PREF_FLAG_SEALED_C0 on, one for each entry
            // of the array.
            for (uint32_t i = 0; i < GM_DECK_SEALED_FLAGS; ++i)
                m_sealed.flags[i] = PrefGetFlag(PREF_FLAG_SEALED_C0 + i);
            if (m_sealed.seed)
                CommCliPostCodedText(GM_DECK_CHAT_SEALED, TextEncode(TEXT_SEALED));
        }
        // No agent is set yet, so this clears the list and lets the hint appear; SetAgent fills it
        // once the outer window sends an agent.
        Fill();
        if (!InOutpost())
            CreateNotHere();
        // Fill has already applied the mode through UpdateHint. It is applied again for the notice
        // made since then, which must be hidden if the summary is showing.
        ApplyMode();
        for (uint32_t event :
             {uint32_t(UI_MSG_CHAR_PROFESSION), uint32_t(UI_MSG_CHAR_SKILL_COPY_ADD),
              uint32_t(UI_MSG_CHAR_HOTKEYS), uint32_t(UI_MSG_CHAR_SKILL_INVENTORY),
              uint32_t(UI_MSG_CHAR_SKILL_COPY_REMOVE), uint32_t(UI_MSG_CHAR_PREFS),
              uint32_t(UI_MSG_SKILL_UNLOCKED), uint32_t(UI_MSG_SKILL_UNLOCKS),
              PREF_MSG_FLAG_CHANGED, uint32_t(GM_CTL_SKILL_LIST_EVENT_DECK_SETTINGS)})
            FrameRegisterMsg(m_frameId, event);
    }
    bool OnLayout(const FrameLayoutMsg* msg);
    bool OnMessage(const FrameMsgHdr* hdr, const void* arg, void* out, uint32_t* result);

private:
    uint32_t C(uint32_t code) const { return FrameGetChild(m_frameId, code); }
    // The test for 0 matters when there is no controlled agent: two zeros would otherwise match,
    // and inventory messages would fill an area that shows nobody.
    bool IsCharacter() const { return m_agent && m_agent == CharCliAgentGetControlled(); }
    bool IsHero() const { return m_agent && CharCliHeroFindByAgent(m_agent); }
    void CreateNotHere() {
        if (C(GM_DECK_NOT_HERE))
            return;
        const char16_t* text[1] = {
            TextEncode(MissionCliIsChapterFive() ? TEXT_NOT_HERE_CHAPTER_FIVE : TEXT_NOT_HERE)};
        // Made after the skill bar, which it is told to watch by code. OnLayout gives it the bar's
        // exact rectangle.
        const uint32_t shy = FrameCreate(m_frameId, STYLE_NOTE, GM_DECK_NOT_HERE, UiCtlTextShyProc,
                                         reinterpret_cast<uintptr_t>(text), nullptr);
        FrameAddClass(shy, UiCtlTipProc, 0);
        FrameSetDepth(shy, 1);
        FrameSendMsg(shy, UI_SHY_MSG_WATCH, Value(SKILL_BAR_CODE), nullptr);
    }
    // The list's position is its selected skill.
    void SavePosition() {
        uint32_t* saved = SavedPosition(m_agent);
        if (!saved)
            return;
        // Stays 0 when the list reports no selection, and 0 is then what gets saved.
        GmCtlSkillListEntry selected = {0, 0};
        FrameSendMsg(C(GM_DECK_SKILL_LIST), GM_CTL_SKILL_LIST_MSG_GET_SELECTION, nullptr,
                     &selected);
        *saved = selected.skill;
    }
    void SetAgent(uint32_t agent) {
        if (agent == m_agent)
            return;
        // Must run before m_agent changes: the slot is looked up by m_agent, and the list still
        // holds the old agent's selection. Saved later, that selection would land in the new
        // agent's slot.
        SavePosition();
        m_agent = agent;
        FrameSendMsg(CtlViewGetPage(C(GM_DECK_SUMMARY_VIEW)), GM_DECK_MSG_AGENT, Value(agent),
                     nullptr);
        FrameSendMsg(C(GM_DECK_SKILL_BAR), GM_SKILL_BAR_MSG_SET_AGENT, Value(agent), nullptr);
        const uint32_t list = C(GM_DECK_SKILL_LIST);
        FrameSendMsg(list, GM_CTL_SKILL_LIST_MSG_SET_AGENT, Value(agent), nullptr);
        const char16_t* name = agent ? CharCliAgentGetName(agent) : nullptr;
        const char16_t* title = name
                                    ? TextEncodeParams(TEXT_LIST_TITLE, TEXT_PARAM_CODED1, name, 0u)
                                    : TextEncode(DECK_BUILDER_TEXT_NONE);
        FrameSendMsg(list, GM_CTL_SKILL_LIST_MSG_SET_CAPTION, title, nullptr);
        // Comes after the list has been given its new agent, and also brings back the position
        // saved for that agent.
        Fill();
    }
    // Rebuilds the list for the current agent and is the common answer to any change too broad for
    // Add or Remove.
    void Fill() {
        const uint32_t list = C(GM_DECK_SKILL_LIST);
        FrameSendMsg(list, GM_CTL_SKILL_LIST_MSG_CLEAR, nullptr, nullptr);
        for (const GmCtlSkillListEntry& entry : DeckBuilderSkillsFor(m_agent, m_sealed))
            FrameSendMsg(list, GM_CTL_SKILL_LIST_MSG_ADD, &entry, nullptr);
        UpdateHint();
        // Done after the entries are in, so that the saved skill is there to be selected.
        if (const uint32_t* saved = SavedPosition(m_agent))
            FrameSendMsg(list, GM_CTL_SKILL_LIST_MSG_SELECT_SKILL, Value(*saved), nullptr);
    }
    void Add(uint32_t skill) {
        if (!Listable(skill))
            return;
        // The id is checked before and after the PvP swap, because the counterpart is another id
        // from the table and can itself be 0.
        const GmCtlSkillListEntry entry = {DeckBuilderPvpSkill(skill, DeckBuilderUsesPvpSkills()),
                                           0};
        if (!Listable(entry.skill))
            return;
        FrameSendMsg(C(GM_DECK_SKILL_LIST), GM_CTL_SKILL_LIST_MSG_ADD, &entry, nullptr);
        UpdateHint();
    }
    // The server may name a copy the list does not hold: only a listed copy is removed.
    void Remove(uint32_t skill) {
        if (!Listable(skill))
            return;
        // The same swap as in Add: the inventory names the plain skill while the list may hold its
        // PvP counterpart, and without the swap the copy would not be found.
        const GmCtlSkillListEntry entry = {DeckBuilderPvpSkill(skill, DeckBuilderUsesPvpSkills()),
                                           0};
        uint32_t copies = 0;
        FrameSendMsg(C(GM_DECK_SKILL_LIST), GM_CTL_SKILL_LIST_MSG_COUNT_COPIES, &entry, &copies);
        if (!copies) {
            LogMsgA(2, "Deck builder: skill %u left the inventory but is not listed", skill);
            return;
        }
        FrameSendMsg(C(GM_DECK_SKILL_LIST), GM_CTL_SKILL_LIST_MSG_REMOVE, &entry, nullptr);
        UpdateHint();
    }
    // Keeps the hint frame in existence exactly while the list is empty. ApplyMode and OnLayout
    // read the hint's existence as the sign of an empty list, so this has to follow every change
    // of the entries.
    void UpdateHint() {
        // Starts as 1, so a list that gives no answer counts as empty.
        uint32_t empty = 1;
        FrameSendMsg(C(GM_DECK_SKILL_LIST), GM_CTL_SKILL_LIST_MSG_IS_EMPTY, nullptr, &empty);
        const uint32_t hint = C(GM_DECK_HINT);
        if (empty && !hint) {
            const char16_t* text[1] = {TextEncode(TEXT_HINT)};
            const uint32_t made = FrameCreate(m_frameId, STYLE_NOTE, GM_DECK_HINT, CtlTextProc,
                                              reinterpret_cast<uintptr_t>(text), nullptr);
            FrameAddClass(made, UiCtlTipProc, 0);
            FrameSetDepth(made, 1);
        } else if (!empty && hint) {
            FrameDestroy(hint);
        }
        ApplyMode();
    }
    // Sets what is visible from the preference flag alone. Summary mode shows the view; list mode
    // shows the bar, the notice and either the list or the hint in its place. The toggle is shown
    // in both. The notice and the hint may not exist, hence the check on each child.
    void ApplyMode() {
        const bool list = PrefGetFlag(GM_DECK_PREF_LIST_MODE) != 0;
        FrameShow(C(GM_DECK_SUMMARY_VIEW), !list);
        for (uint32_t code : {GM_DECK_NOT_HERE, GM_DECK_SKILL_BAR, GM_DECK_HINT})
            if (const uint32_t child = C(code))
                FrameShow(child, list);
        FrameShow(C(GM_DECK_SKILL_LIST), list && !C(GM_DECK_HINT));
        FrameShow(C(GM_DECK_TOGGLE), 1);
        FrameInvalidateLayout(m_frameId);
    }
    void OnEvent(uint32_t msgId, const void* arg);

    uint32_t m_agent = 0;
    // Reaches this member from three places: the preferences at creation, UI_MSG_CHAR_PREFS, and
    // the list's settings event. A seed of 0 means that no sealed deck is in use.
    GmDeckSealed m_sealed = {};
};

bool DeckBuilderSkills::OnMessage(const FrameMsgHdr* hdr, const void* arg, void* out,
                                  uint32_t* result) {
    switch (hdr->msgId) {
    case GM_DECK_MSG_AGENT:
        SetAgent(uint32_t(reinterpret_cast<uintptr_t>(arg)));
        *result = 0;
        return true;
    case GM_DECK_MSG_STATE:
        // The caller gets a copy of the agent and the sealed settings; changing it does not affect
        // this area.
        if (out)
            *static_cast<GmDeckSkillsState*>(out) = {m_agent, m_sealed};
        *result = 0;
        return true;
    case FRAME_MSG_CHILD_NOTIFY: {
        const auto& note = *static_cast<const FrameNotifyMsg*>(arg);
        if (note.childCode == GM_DECK_TOGGLE && note.notifyId == CTL_BTN_NOTIFY_CLICK) {
            // The click switches the flag and nothing else. PREF_MSG_FLAG_CHANGED then updates the
            // toggle and the views, which is also the path taken when a click in the summary sets
            // the flag.
            PrefSetFlag(GM_DECK_PREF_LIST_MODE, !PrefGetFlag(GM_DECK_PREF_LIST_MODE));
        } else if (note.childCode == GM_DECK_SKILL_LIST) {
            if (note.notifyId == FRAME_NOTIFY_DESTROYING) {
                // The last chance to ask the list for its selection before it is gone, so that
                // reopening the window returns to the same skill.
                SavePosition();
            } else if (note.notifyId == GM_CTL_SKILL_LIST_NOTIFY_DRAG_SIZE) {
                auto* dims = reinterpret_cast<FramePoint*>(note.param2);
                ASSERTMSG(dims, "dragModelDims");
                // The bar fills in the size, so a skill dragged from the list is as large as the
                // bar's own icons.
                FrameSendMsg(C(GM_DECK_SKILL_BAR), GM_SKILL_BAR_MSG_ICON_DIMS, nullptr, dims);
            } else if (note.notifyId == GM_CTL_SKILL_LIST_NOTIFY_CAN_DRAG && note.param2) {
                *reinterpret_cast<uint32_t*>(note.param2) = InOutpost() ? 1 : 0;
            }
        }
        return false;
    }
    default:
        // Registered events go on to OnEvent, and false is returned even when one was handled.
        if (hdr->msgId >= FRAME_MSG_EX)
            OnEvent(hdr->msgId, arg);
        return false;
    }
}

void DeckBuilderSkills::OnEvent(uint32_t msgId, const void* arg) {
    // The argument is read in two ways. Most messages point at words whose first is an agent, a
    // skill or a flag; UI_MSG_CHAR_PREFS carries its number in the pointer itself. Each case must
    // use the reading that fits its message.
    const auto* words = static_cast<const uint32_t*>(arg);
    const uint32_t value = uint32_t(reinterpret_cast<uintptr_t>(arg));
    switch (msgId) {
    case UI_MSG_CHAR_PROFESSION:
        // A hero's list is filtered by its professions, so a change means building it anew.
        if (words && words[0] == m_agent && IsHero())
            Fill();
        return;
    case UI_MSG_CHAR_SKILL_COPY_ADD:
        // The word is a skill here, not an agent. These copies belong to the controlled
        // character's inventory, so they are ignored while a hero is shown.
        if (IsCharacter() && words)
            Add(words[0]);
        return;
    case UI_MSG_CHAR_HOTKEYS:
        // In chapter five the list is made from the hot keys, so a change of the keys is a change
        // of the list.
        if (MissionCliIsChapterFive() && words && words[0] == m_agent)
            Fill();
        return;
    case UI_MSG_CHAR_SKILL_INVENTORY:
        if (IsCharacter())
            Fill();
        return;
    case UI_MSG_CHAR_SKILL_COPY_REMOVE:
        if (IsCharacter() && words)
            Remove(words[0]);
        return;
    case UI_MSG_CHAR_PREFS:
        // A new seed brings the standard dealt count and turns all the flags on; showAll keeps its
        // value. With a seed of 0 the refill goes back to the character's own skills.
        m_sealed.seed = value;
        m_sealed.count = GM_DECK_SEALED_DEALT_COUNT;
        std::fill(m_sealed.flags, m_sealed.flags + GM_DECK_SEALED_FLAGS, 1u);
        Fill();
        return;
    case UI_MSG_SKILL_UNLOCKED:
        // A hero's list comes from the account's unlocked skills, which is why unlock messages
        // matter for heroes and inventory messages do not.
        if (IsHero() && words)
            Add(words[0]);
        return;
    case UI_MSG_SKILL_UNLOCKS:
        if (IsHero())
            Fill();
        return;
    case PREF_MSG_FLAG_CHANGED:
        if (words && words[0] == GM_DECK_PREF_LIST_MODE) {
            CtlBtnSetChecked(C(GM_DECK_TOGGLE), words[1] == 0);
            ApplyMode();
        }
        return;
    case GM_CTL_SKILL_LIST_EVENT_DECK_SETTINGS: {
        // The list's record, field by field: its chosen value is the show-all setting.
        const auto* settings = static_cast<const GmCtlSkillListDeckSettings*>(arg);
        if (!settings)
            return;
        m_sealed.seed = settings->seed;
        m_sealed.count = settings->count;
        std::copy(settings->flags, settings->flags + GM_DECK_SEALED_FLAGS, m_sealed.flags);
        m_sealed.showAll = settings->value;
        Fill();
        return;
    }
    default:
        return;
    }
}

// In list mode the bar stands at the bottom with the toggle on its top edge and the list above. In
// summary mode the toggle is at the top with the view beneath it. ApplyMode shows either the bar
// or the view, so one of the two placements of the toggle applies.
bool DeckBuilderSkills::OnLayout(const FrameLayoutMsg* msg) {
    FrameRectF m = {0, 0, msg->clientWidth, msg->clientHeight};
    const uint32_t bar = C(GM_DECK_SKILL_BAR), toggle = C(GM_DECK_TOGGLE);
    if (FrameIsShown(bar)) {
        // Filled by the placing call with the rectangle the bar got, which the notice and the
        // toggle are then fitted to.
        FrameMarginsParams params = {};
        FramePlaceInMargins(bar,
                            FRAME_MARGINS_LOWER | FRAME_MARGINS_CENTRE | FRAME_MARGINS_TAKE_HEIGHT,
                            &m, &params);
        if (const uint32_t shy = C(GM_DECK_NOT_HERE))
            FrameSetRect(shy, {params.x, params.y}, {params.width, params.height});
        // Centred over the bar: for a bar at x 100, 300 wide and 60 high from y 0, a toggle of 64
        // by 12 goes to x 100 + (300 - 64) / 2 = 218 and y 60.
        const FramePoint size = FrameMeasure(toggle, {0, 0});
        FrameSetRect(toggle, {params.x + (params.width - size.x) / 2, params.y + params.height},
                     size);
    }
    const uint32_t list = C(GM_DECK_SKILL_LIST);
    if (FrameIsShown(list)) {
        FrameMarginsInset(2, FRAME_MARGINS_LOWER, &m);
        FrameMarginsParams params = {};
        FramePlaceInMargins(list, FRAME_MARGINS_FULL_WIDTH | FRAME_MARGINS_FULL_HEIGHT, &m,
                            &params);
        if (const uint32_t hint = C(GM_DECK_HINT))
            FrameSetRect(hint, {params.x, params.y}, {params.width, params.height});
    } else if (const uint32_t hint = C(GM_DECK_HINT); hint && FrameIsShown(hint)) {
        // The usual way for an empty list: ApplyMode hides the list while a hint exists, so the
        // hint is placed here with the same 2-unit gap and the rest of the room.
        FrameMarginsInset(2, FRAME_MARGINS_LOWER, &m);
        Place(hint, 0x60, &m);
    }
    const uint32_t view = C(GM_DECK_SUMMARY_VIEW);
    if (FrameIsShown(view)) {
        FrameMarginsParams params = {};
        // The 8 marks inputHeight as given; the summary's layout adds 1 to give a width too. The
        // toggle measures 12 high, so its strip is 14.
        params.inputMask = 8;
        params.inputHeight = FrameMeasure(toggle, {0, 0}).y + 2;
        FramePlaceInMargins(toggle,
                            FRAME_MARGINS_CENTRE | FRAME_MARGINS_UPPER | FRAME_MARGINS_TAKE_HEIGHT,
                            &m, &params);
        FrameMarginsInset(4, FRAME_MARGINS_UPPER, &m);
        Place(view, 0x60, &m);
    }
    return true;
}

// The summary: the eight skills of the bar with their descriptions.
class DeckBuilderSummary : public CtlInstance {
public:
    // Images take the codes from 0 and texts those from GM_DECK_SUMMARY_TEXT_FIRST. The two ranges
    // must not meet: the click test in OnMessage tells a text from an image by this bound.
    void OnCreate(uintptr_t) {
        for (uint32_t i = 0; i < HOT_KEYS; ++i) {
            FrameCreate(m_frameId, STYLE_SUMMARY_PART, i, GmCtlSkillImageProc, 0, nullptr);
            FrameCreate(m_frameId, STYLE_SUMMARY_PART, GM_DECK_SUMMARY_TEXT_FIRST + i,
                        CtlTextMlProc, 0, nullptr);
        }
        for (uint32_t event : {uint32_t(UI_MSG_CHAR_ATTRIB), uint32_t(UI_MSG_CHAR_HOTKEYS),
                               uint32_t(UI_MSG_CHAR_TITLE), uint32_t(PREF_MSG_FLAG_CHANGED)})
            FrameRegisterMsg(m_frameId, event);
        Refresh();
    }
    bool OnLayout(const FrameLayoutMsg* msg) {
        const float h = FrameGetFontHeight(m_frameId);
        // The icon is a square a little over three lines high: a font height of 12 gives 3 * 12 +
        // 4 = 40.
        const float side = 3 * h + 4;
        FrameRectF m = {0, 0, msg->clientWidth, msg->clientHeight};
        for (uint32_t i = 0; i < HOT_KEYS; ++i) {
            const uint32_t text = FrameGetChild(m_frameId, GM_DECK_SUMMARY_TEXT_FIRST + i);
            // The text is measured at the width left beside the icon and a quarter-line gap. With
            // 300 units and a font height of 12 that is 300 - 40 - 3 = 257.
            const float textHeight = FrameMeasure(text, {m.x2 - m.x1 - side - h / 4, 0}).y;
            // A short description leaves the row at the icon's height, while a long one makes it
            // taller; the icon stays at the top of the row.
            const float row = std::max(side, textHeight);
            FrameRectF r = {m.x1, m.y2 - row, m.x2, m.y2};
            FrameMarginsParams fixed = {};
            fixed.inputMask = 1 | 8;
            fixed.inputWidth = side;
            fixed.inputHeight = side;
            FramePlaceInMargins(FrameGetChild(m_frameId, i),
                                FRAME_MARGINS_LEFT | FRAME_MARGINS_UPPER | FRAME_MARGINS_TAKE_WIDTH,
                                &r, &fixed);
            FrameMarginsInset(h / 4, FRAME_MARGINS_LEFT, &r);
            Place(text, 0x30, &r);
            FrameMarginsInset(row + h, FRAME_MARGINS_UPPER, &m);
        }
        return true;
    }
    // Must add up the same rows and gaps as OnLayout, or the last descriptions would not fit. Gaps
    // stand between rows and not after the last: eight rows of 40 at a font height of 12 make 8 *
    // 40 + 7 * 12 = 404.
    bool OnMeasure(const FrameMeasureMsg* msg) {
        const float h = FrameGetFontHeight(m_frameId);
        const float side = 3 * h + 4;
        float height = 0;
        for (uint32_t i = 0; i < HOT_KEYS; ++i) {
            const uint32_t text = FrameGetChild(m_frameId, GM_DECK_SUMMARY_TEXT_FIRST + i);
            height += std::max(side, FrameMeasure(text, {msg->availWidth - side - h / 4, 0}).y);
            height += i + 1 < HOT_KEYS ? h : 0;
        }
        *msg->desired = {msg->availWidth, height};
        return true;
    }
    bool OnMessage(const FrameMsgHdr* hdr, const void* arg, void*, uint32_t* result) {
        const auto* words = static_cast<const uint32_t*>(arg);
        switch (hdr->msgId) {
        case GM_DECK_MSG_AGENT:
            m_agent = uint32_t(reinterpret_cast<uintptr_t>(arg));
            Refresh();
            *result = 0;
            return true;
        // Attribute ranks change the numbers in the descriptions and hot keys change the skills
        // themselves, so either needs a refresh if it concerns this agent.
        case UI_MSG_CHAR_ATTRIB:
        case UI_MSG_CHAR_HOTKEYS:
            if (words && m_agent && words[0] == m_agent)
                Refresh();
            return false;
        case UI_MSG_CHAR_TITLE:
            // Not filtered by agent, unlike the two cases above.
            Refresh();
            return false;
        case PREF_MSG_FLAG_CHANGED:
            if (words && words[0] == PREF_FLAG_CONCISE_SKILL_TEXT)
                Refresh();
            return false;
        case FRAME_MSG_CHILD_NOTIFY: {
            // A click into a description goes to the list.
            const auto& note = *static_cast<const FrameNotifyMsg*>(arg);
            // Setting the flag is enough: the skills area hears of the change and swaps the
            // summary for the list.
            if (note.childCode >= GM_DECK_SUMMARY_TEXT_FIRST && note.notifyId == 7 &&
                note.param1 == 1)
                PrefSetFlag(GM_DECK_PREF_LIST_MODE, 1);
            return false;
        }
        default:
            return false;
        }
    }

private:
    // Rewrites all the slots, whatever changed. Without an agent each skill stays 0, which empties
    // the image and gives the text for an empty slot.
    void Refresh() {
        for (uint32_t i = 0; i < HOT_KEYS; ++i) {
            uint32_t skill = 0, copy = 0;
            if (m_agent)
                CharCliHotKeyGet(m_agent, i, &skill, &copy);
            // An id past the table is shown as an empty slot. Describe reads the table without a
            // check of its own and relies on this.
            if (skill >= CONST_SKILLS)
                skill = 0;
            const uint32_t image = FrameGetChild(m_frameId, i);
            FrameSendMsg(image, GM_CTL_SKILL_IMAGE_MSG_SET_AGENT, Value(m_agent), nullptr);
            FrameSendMsg(image, GM_CTL_SKILL_IMAGE_MSG_SET_SKILL, Value(skill), nullptr);
            CtlTextMlSetText(FrameGetChild(m_frameId, GM_DECK_SUMMARY_TEXT_FIRST + i),
                             Describe(skill));
        }
    }
    const char16_t* Describe(uint32_t skill) const {
        const char16_t* inner = nullptr;
        if (skill) {
            // The name has its own colour run, opened and closed here, so the rest of the
            // description falls back to the grey that is wrapped around the whole text at the end.
            const char16_t* name = TextConcatCoded(
                TextConcatCoded(Literal(u"<c=@Label>"),
                                TextEncode(ConstSkillGet(skill)->words[CONST_SKILL_WORD_NAME])),
                Literal(u"</c>"));
            // With an agent the values are those for its rank in the skill's attribute; without
            // one the text gives their range.
            const char16_t* description =
                m_agent ? GmSkillGetLevelDescription(skill, GmSkillGetAttributeRank(skill, m_agent))
                        : GmSkillGetRangeDescription(skill);
            inner = TextEncodeParams(TEXT_SUMMARY, TEXT_PARAM_CODED1, name, TEXT_PARAM_CODED1 + 1,
                                     description, 0u);
        } else {
            inner = TextEncode(MissionCliIsChapterFive() ? TEXT_SUMMARY_EMPTY_CHAPTER_FIVE
                                                         : TEXT_SUMMARY_EMPTY);
        }
        return TextConcatCoded(TextConcatCoded(Literal(u"<c=#B0B0B0>"), inner), Literal(u"</c>"));
    }

    uint32_t m_agent = 0;
};

// Shared by all toggles and owned by the class: loaded in OnClassStart, closed in OnClassShutdown,
// and left alone by the single instances.
HFrameImageList s_deckBuilderImageList = nullptr;

// The toggle: a push button drawn from four cells of one art sheet.
class DeckBuilderToggle : public CtlInstance {
public:
    // Clicks and the checked state come from the base button procedure; this class adds the size,
    // the picture and the hover state.
    static void OnBaseQuery(const FrameBaseQueryMsg* msg) {
        *msg->baseProc = UiCtlButtonProc;
        *msg->styles |= STYLE_TOGGLE_BITS;
    }
    static void OnClassStart() {
        if (s_deckBuilderImageList)
            return; // one list for every toggle
        // Four cells of 64 by 16 fill the 64 by 64 sheet; the painting code picks one of them by
        // index.
        s_deckBuilderImageList = UiCtlImageListLoad(19, 7, 26, {64, 16}, {64, 64}, TOGGLE_ART, 4);
    }
    static void OnClassShutdown() {
        HandleCloseIfOpen(s_deckBuilderImageList);
        // Cleared so that a later class start loads the list again instead of taking the closed
        // handle for a live one.
        s_deckBuilderImageList = nullptr;
    }
    bool OnMeasure(const FrameMeasureMsg* msg) {
        *msg->desired = {TOGGLE_WIDTH, TOGGLE_HEIGHT};
        return true;
    }
    void OnCreate(uintptr_t) { FrameRegisterMsg(m_frameId, FRAME_MSG_HOVER_CHANGED); }
    bool OnMessage(const FrameMsgHdr* hdr, const void* arg, void* out, uint32_t*) {
        if (hdr->msgId == FRAME_MSG_PAINT && s_deckBuilderImageList) {
            const auto* paint = static_cast<const FramePaintMsg*>(arg);
            const bool on = CtlBtnIsChecked(m_frameId) != 0;
            FrameRectF rect = paint->client;
            // Both edges move by the same amount, so the art is drawn 5 units lower at an
            // unchanged size.
            rect.y1 += TOGGLE_SHIFT, rect.y2 += TOGGLE_SHIFT;
            // The cell index is 0 for off, 1 for off under the mouse, 2 for on and 3 for on under
            // the mouse, so the sheet's cells must keep this order.
            FrameAddImage(m_frameId, &rect, s_deckBuilderImageList,
                          (on ? 2 : 0) + (m_hovered ? 1 : 0), 0, nullptr);
        } else if (hdr->msgId == FRAME_MSG_HOVER_CHANGED) {
            // {the frame now under the mouse, the one before}.
            const auto* ids = static_cast<const uint32_t*>(arg);
            const bool hovered = ids && ids[0] == m_frameId;
            // The message can tell of other frames too, so the toggle repaints just when its own
            // hover state really changed.
            if (hovered != m_hovered) {
                m_hovered = hovered;
                FrameInvalidate(m_frameId);
            }
        } else if (hdr->msgId == FRAME_MSG_NONCLIENT_INSETS && out) {
            *static_cast<FrameRectF*>(out) = {0, 0, 0, 0};
        }
        return false;
    }

private:
    bool m_hovered = false;
};

} // namespace

uint32_t DeckBuilderProc(const FrameMsgHdr* hdr, const void* arg, void* out) {
    return CtlInstanceProc<DeckBuilder>(hdr, arg, out);
}

uint32_t DeckBuilderAttribPanelProc(const FrameMsgHdr* hdr, const void* arg, void* out) {
    return CtlInstanceProc<DeckBuilderAttribPanel>(hdr, arg, out);
}

uint32_t DeckBuilderSkillsProc(const FrameMsgHdr* hdr, const void* arg, void* out) {
    return CtlInstanceProc<DeckBuilderSkills>(hdr, arg, out);
}

uint32_t DeckBuilderSummaryProc(const FrameMsgHdr* hdr, const void* arg, void* out) {
    return CtlInstanceProc<DeckBuilderSummary>(hdr, arg, out);
}

uint32_t DeckBuilderToggleProc(const FrameMsgHdr* hdr, const void* arg, void* out) {
    return CtlInstanceProc<DeckBuilderToggle>(hdr, arg, out);
}

// Gives the secondary professions to offer, in rising order. The result is empty when the agent is
// 0, is neither the character nor a hero, is a hero without data, or has no valid primary. A pair
// that breaks the rules gives 0 alone, so a caller must not expect the current secondary to be in
// the result.
std::vector<uint32_t> DeckBuilderProfessions(uint32_t agent) {
    std::vector<uint32_t> values;
    if (!agent)
        return values;
    const CharCliHero* hero = CharCliHeroFindByAgent(agent);
    // The controlled character and heroes are the two kinds of agent accepted; anything else, such
    // as a hero that has left, is logged and gets nothing.
    if (!hero && agent != CharCliAgentGetControlled()) {
        LogMsgA(2, "Deck builder: agent %u is neither the character nor a hero", agent);
        return values;
    }
    if (hero && !CharCliHeroDataFind(hero->hero)) {
        LogMsgA(2, "Deck builder: hero %u has no data", hero->hero);
        return values;
    }
    const uint32_t primary = CharCliProfessionGetPrimary(agent);
    const uint32_t secondary = CharCliProfessionGetSecondary(agent);
    if (primary >= PROFESSIONS) {
        LogMsgA(2, "Deck builder: agent %u has no professions", agent);
        return values;
    }
    // The server's professions may break the list's rule: then only the primary is offered.
    if (secondary >= PROFESSIONS || (secondary == primary && primary != 0)) {
        LogMsgA(2, "Deck builder: agent %u has professions %u/%u", agent, primary, secondary);
        values.push_back(0);
        return values;
    }
    // A hero may take any profession, while the character is held to the bits it has been granted.
    const uint32_t allowed =
        hero ? GM_DECK_ALL_PROFESSIONS : CharCliAgentGetSecondaryProfessionBits(agent);
    // The current secondary is kept even without its bit, and 0 is offered just while there is no
    // secondary. With primary 1 and bits 2, 3 and 5 set, secondary 3 gives 2, 3, 5, and secondary
    // 0 gives 0, 2, 3, 5.
    for (uint32_t q = 0; q < PROFESSIONS; ++q)
        if (q == secondary || (q != 0 && q != primary && (allowed & (1u << q))))
            values.push_back(q);
    return values;
}

bool DeckBuilderUsesPvpSkills() {
    const uint32_t mission = MissionCliGetMissionId();
    // A mission id outside the table gives no row, and the answer is then false.
    const ConstMissionClientData* row =
        mission < MISSIONS ? ConstMissionGetClientData(mission) : nullptr;
    return row && ((row->words[CONST_MISSION_WORD_FLAGS] & MISSION_FLAG_PVP) ||
                   row->words[CONST_MISSION_WORD_TYPE] == MISSION_TYPE_PVP);
}

// Swaps a skill for its PvP counterpart and gives back the same id whenever there is nothing to
// swap. If skill 100 names 2000 as its counterpart and 2000 is inside the table, PvP yields 2000,
// provided 100 does not carry the linked flag. Ids past the table come back unchanged, so callers
// still have to check the result.
uint32_t DeckBuilderPvpSkill(uint32_t skill, bool pvp) {
    const ConstSkillRow* row = pvp ? DeckBuilderRow(skill) : nullptr;
    if (!row)
        return skill;
    const uint32_t version = row->words[CONST_SKILL_WORD_COUNTERPART];
    if (version >= CONST_SKILLS || (row->words[CONST_SKILL_WORD_FLAGS] & CONST_SKILL_FLAG_LINKED))
        return skill;
    return version;
}

// Takes the skills from one of four sources: the hot keys in chapter five, a sealed deck or the
// inventory for the controlled character, and the account's unlocks for a hero. Chapter five is
// tested first and so overrides the rest. Whatever the source, ids pass through the same add step.
std::vector<GmCtlSkillListEntry> DeckBuilderSkillsFor(uint32_t agent, const GmDeckSealed& sealed) {
    std::vector<GmCtlSkillListEntry> skills;
    if (!agent)
        return skills;
    const bool pvp = DeckBuilderUsesPvpSkills();
    auto add = [&](uint32_t skill) {
        if (!Listable(skill))
            return;
        // The swapped id is checked again, since a counterpart of 0 lies inside the table but
        // cannot be listed.
        const uint32_t shown = DeckBuilderPvpSkill(skill, pvp);
        if (Listable(shown))
            skills.push_back({shown, 0});
    };
    if (MissionCliIsChapterFive()) {
        // Runs from the last key to the first; comparing before the decrement lets the unsigned
        // counter stop after key 0. Empty keys are passed over here, so they do not reach the log
        // in Listable.
        for (uint32_t key = HOT_KEYS; key-- > 0;) {
            uint32_t skill = 0, copy = 0;
            CharCliHotKeyGet(agent, key, &skill, &copy);
            if (skill)
                add(skill);
        }
        return skills;
    }
    const uint32_t primary = CharCliProfessionGetPrimary(agent);
    const uint32_t secondary = CharCliProfessionGetSecondary(agent);
    if (agent == CharCliAgentGetControlled()) {
        if (sealed.seed) {
            // The deck is not stored: each fill makes it again from the seed and the count, for
            // all professions, and the loop below narrows it.
            TArray<uint32_t> deck;
            ConstSealedDeckGenerate(&deck, sealed.seed, sealed.count, CONST_SEALED_ALL_PROFESSIONS,
                                    false);
            // The show-all setting has an effect just for decks up to the limit; a larger one is
            // filtered by profession regardless.
            const bool showAll = sealed.showAll && deck.Count() <= GM_DECK_SEALED_SHOW_ALL_MAX;
            for (uint32_t i = 0; i < deck.Count(); ++i) {
                const uint32_t skill = deck[i];
                const ConstSkillRow* row = DeckBuilderRow(skill);
                if (!skill || !row)
                    continue;
                // Skills without a profession pass both filters. With primary 2 and secondary 5, a
                // skill of profession 7 is dropped, and so is an elite skill of profession 5,
                // while an elite of profession 2 stays.
                const uint32_t profession = SkillProfession(*row);
                if (!showAll && profession && profession != primary && profession != secondary)
                    continue;
                if (!showAll && profession && profession == secondary && profession != primary &&
                    (row->words[CONST_SKILL_WORD_FLAGS] & CONST_SKILL_FLAG_ELITE))
                    continue;
                add(skill);
            }
        } else {
            // Each copy becomes an entry of its own, so a skill held three times is added three
            // times. Remove later takes the copies away one at a time.
            uint32_t iterator = 0, skill = 0, copies = 0;
            while (CharCliSkillEnum(&iterator, &skill, &copies))
                for (uint32_t c = 0; c < copies; ++c)
                    add(skill);
        }
        return skills;
    }
    if (!CharCliHeroFindByAgent(agent)) {
        // The agent left (or never was ours): an empty list, not a broken invariant.
        LogMsgA(2, "Deck builder: agent %u is neither the character nor a hero", agent);
        return skills;
    }
    AccountCliBits unlocked = {};
    AccountCliGetUnlockedSkills(&unlocked);
    // Without the bits there is nothing to filter, so the list stays empty; the unlock messages
    // fill it again later.
    if (!unlocked.words) {
        LogMsgA(2, "Deck builder: the account's unlocked skills are not known");
        return skills;
    }
    // Both limits are needed, because the bit words and the skill table need not end at the same
    // id. Skill 70 is bit 6 of word 2. The second limit is also what makes the unchecked row
    // lookup below valid.
    for (uint32_t skill = 0; skill < unlocked.wordCount * 32 && skill < CONST_SKILLS; ++skill) {
        if (!(unlocked.words[skill / 32] & (1u << (skill % 32))))
            continue;
        const ConstSkillRow& row = *ConstSkillGet(skill);
        const uint32_t profession = SkillProfession(row);
        // A hero is offered skills of no profession or of its own two, as long as they belong to
        // no title and carry neither of the excluded flags.
        if ((profession == 0 || profession == primary || profession == secondary) &&
            ConstSkillByte(row, CONST_SKILL_BYTE_TITLE) == CONST_SKILL_TITLE_NONE &&
            !(row.words[CONST_SKILL_WORD_FLAGS] & SKILL_FLAGS_NOT_FOR_HEROES))
            add(skill);
    }
    return skills;
}

// Slot 0 is the controlled character and the following ones are heroes in the order
// CharCliHeroEnum gives them. The slot is thus a place in that order and is not bound to a certain
// hero.
uint32_t DeckBuilderGetListSlot(uint32_t agent) {
    if (!agent)
        return GM_DECK_NO_SLOT;
    if (agent == CharCliAgentGetControlled())
        return 0;
    uint32_t iterator = 0, place = 0;
    while (const CharCliHero* hero = CharCliHeroEnum(&iterator)) {
        // One page is taken by the character, so GM_DECK_PAGES - 1 heroes get a slot: with 8
        // pages, places 0 to 6 become slots 1 to 7. Heroes after that get none, and their position
        // is not saved.
        if (place >= GM_DECK_PAGES - 1)
            break;
        if (hero->agent == agent)
            return 1 + place;
        ++place;
    }
    return GM_DECK_NO_SLOT;
}
