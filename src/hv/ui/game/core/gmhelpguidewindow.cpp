// The help guide's window: a search row over a page of wiki links in six groups.
#include <algorithm>
#include <optional>
#include <string>
#include <vector>

#include "base/os/win32/exe/errdump/errapi.h"
#include "base/rtl/log.h"
#include "engine/controls/ctlapi.h"
#include "engine/controls/ctlinstance.h"
#include "engine/text/textapi.h"
#include "hv/char/cli/charcliapi.h"
#include "hv/char/cli/charcliproto.h"
#include "hv/char/cli/charcliquest.h"
#include "hv/const/constchar.h"
#include "hv/const/constmission.h"
#include "hv/const/constskill.h"
#include "hv/guild/cli/gucliapi.h"
#include "hv/mission/cli/mscliapi.h"
#include "hv/ui/controls/uictlapi.h"
#include "hv/ui/controls/uictlkit.h"
#include "hv/ui/controls/uictlweblink.h"
#include "hv/ui/game/core/gmconst.h"
#include "hv/ui/game/core/gmhelpguide.h"
#include "hv/ui/uiapi.h"

namespace {

constexpr uint32_t TEXT_SEARCH = 70138;
constexpr uint32_t TEXT_GENERAL_TITLE = 69096;
constexpr uint32_t TEXT_MINE_TITLE = 70163;
constexpr uint32_t HELP_GUIDE_WINDOW_TEXT_GUILD = 8;
constexpr uint32_t TEXT_PROFESSION = 70157;
constexpr uint32_t TEXT_MISSION = 70139;
// Fills a group's header until OnCreate sets the real title.
constexpr uint32_t TEXT_HEADER_FIRST = 3;
// Passed to a group as its create style, where OnCreate tests it to decide whether to build a
// header. STYLE_ENTRY has the same value but goes to the web links.
constexpr uint32_t STYLE_HEADER = 0x1000;
constexpr uint32_t STYLE_ENTRY = 0x1000;
constexpr uint32_t STYLE_LIST = FRAME_STYLE_PARENT_LAYOUT | FRAME_STYLE_PARENT_SIZE;
constexpr float MIN_BUTTON_WIDTH = 100;
constexpr float EDIT_GAP = 3;
constexpr float SECTION_GAP = 12;
constexpr float ENTRY_INDENT = 18;

// Indexed by group type. The 0 belongs to the general group, which is created without a header, so
// its title isn't looked up.
constexpr uint32_t GROUP_TITLES[HELP_ENTRY_GROUP_TYPES] = {69095, 70159, 70160, 70161, 70162, 0};
// The general pages: label and URL id.
constexpr uint32_t GENERAL_PAGES[][2] = {
    {69093, 4}, {69091, 5}, {70158, 19}, {69090, 3}, {91435, 39}};

// The game events that rebuild groups.
constexpr uint32_t GUILD_EVENTS[] = {0x100000C6, 0x100000C7, 0x100000C8, 0x100000C9,
                                     0x100000CA, 0x100000CC, 0x100000D3, 0x100000D4};
// Every group registers for these and for the guild events, whatever its type; OnMessage then
// rebuilds only the group concerned.
constexpr uint32_t QUEST_EVENTS[] = {UI_MSG_CHAR_QUEST_ADDED, UI_MSG_CHAR_QUEST_REMOVED,
                                     UI_MSG_CHAR_QUEST_MISSION_ADDED};

// The groups' expanded states, kept while the group class lives.
std::optional<uint32_t>& OpenBits() {
    // One bit per group type, set while the group is expanded. It has no value before the class
    // starts and after it shuts down, which HelpGuideGroupIsOpen and HelpGuideGroupSetOpen both
    // allow for.
    static std::optional<uint32_t> bits;
    return bits;
}

// Asks the link itself for its label, which it writes into the string passed as the out argument.
std::u16string Label(uint32_t item) {
    std::u16string label;
    FrameSendMsg(item, UI_CTL_WEB_LINK_MSG_GET_LABEL, nullptr, &label);
    return label;
}

// Gives 1 when the first label sorts after the second and 0 otherwise, equal labels included.
int ByLabel(uint32_t a, uint32_t b) {
    return CtlTextCompareNumeric(Label(a).c_str(), Label(b).c_str()) > 0;
}

// Looks through the agent's skill bar from the last key to the first. Without an agent nothing
// counts as on the bar, so AddRecentSkills then filters nothing out.
bool OnBar(uint32_t agent, uint32_t skill) {
    if (!agent)
        return false;
    for (uint32_t key = CHAR_SKILL_HOTKEYS; key-- > 0;) {
        uint32_t held = 0, copy = 0;
        CharCliHotKeyGet(agent, key, &held, &copy);
        if (held == skill)
            return true;
    }
    return false;
}

// One group of web links, which may have a header that folds it. It creates a link for each item
// of its type and counts those that report an available page; links without one stay hidden in the
// list. The parent hears only when the count becomes zero or leaves it, and can hide the whole
// group on that. Data changes are handled by throwing the links away and building them again.
class HelpEntryGroup : public CtlInstance {
public:
    static void OnClassStart() {
        ASSERTMSG(!OpenBits(), "!sm_groupTypeOpenBits");
        // Six types give (1 << 6) - 1 = 0x3F, so all groups start expanded.
        OpenBits() = (1u << HELP_ENTRY_GROUP_TYPES) - 1;
    }
    static void OnClassShutdown() {
        ASSERTMSG(OpenBits(), "sm_groupTypeOpenBits");
        OpenBits().reset();
    }
    // The order matters: Rebuild needs the entry list to exist, and the list gets its sort
    // function before any link is added. The open state is read once at the top, so that the
    // header and the list start out in agreement.
    void OnCreate(uintptr_t createParam) {
        m_type = uint32_t(createParam);
        ASSERTMSG(m_type < HELP_ENTRY_GROUP_TYPES, "m_groupType < HELP_ENTRY_GROUP_TYPES");
        const bool open = HelpGuideGroupIsOpen(m_type);
        if (FrameTestStyles(m_frameId, STYLE_HEADER)) {
            const uint32_t header =
                FrameCreate(m_frameId, FRAME_STYLE_PARENT_LAYOUT | FRAME_STYLE_PARENT_SIZE,
                            HELP_GUIDE_GROUP_HEADER, UiCtlGroupHeaderProc,
                            reinterpret_cast<uintptr_t>(TextEncode(TEXT_HEADER_FIRST)), nullptr);
            FrameSendMsg(header, UI_GROUP_MSG_SET_OPEN, Value(open), nullptr);
            FrameSendMsg(header, UI_GROUP_MSG_SET_NAME, TextEncode(TEXT_HEADER_FIRST), nullptr);
        }
        const uint32_t list = FrameCreate(m_frameId, STYLE_LIST, HELP_GUIDE_GROUP_ENTRIES,
                                          CtlFrameListProc, 0, nullptr);
        FrameShow(list, open);
        // The other groups keep the order in which their links are added: newest first for
        // missions and skills, professions before the bar, and the table's order for the general
        // pages.
        if (m_type == HELP_GROUP_QUESTS || m_type == HELP_GROUP_GUILDS)
            CtlFrameListSetSortFunc(list, ByLabel);
        Rebuild();
        // Skipped for the group without a header, whose title id of 0 would otherwise be encoded.
        if (const uint32_t header = Child(HELP_GUIDE_GROUP_HEADER)) {
            const char16_t* title = TextEncode(GROUP_TITLES[m_type]);
            ASSERTMSG(title, "codedName");
            FrameSendMsg(header, UI_GROUP_MSG_SET_NAME, title, nullptr);
        }
        for (uint32_t event : GUILD_EVENTS)
            FrameRegisterMsg(m_frameId, event);
        for (uint32_t event : QUEST_EVENTS)
            FrameRegisterMsg(m_frameId, event);
        for (uint32_t event : {UI_MSG_CHAR_PROFESSION, UI_MSG_CHAR_HOTKEYS,
                               GM_EVENT_HELP_GUIDE_MISSIONS, GM_EVENT_HELP_GUIDE_SKILLS})
            FrameRegisterMsg(m_frameId, event);
    }
    // Sets the count to zero directly instead of through CountDown, so the parent isn't notified
    // during destruction.
    void OnDestroy() { m_available = 0; }
    // Places the header first and then the list in what is left below it, indented. A folded list
    // is skipped and takes no room. OnMeasure must go through the same children with the same
    // flags, or the measured size won't fit the layout.
    bool OnLayout(const FrameLayoutMsg* msg) {
        FrameRectF m = {0, 0, msg->clientWidth, msg->clientHeight};
        FrameMarginsParams params = {};
        if (const uint32_t header = Child(HELP_GUIDE_GROUP_HEADER))
            FramePlaceInMargins(
                header, FRAME_MARGINS_LEFT | FRAME_MARGINS_UPPER | FRAME_MARGINS_TAKE_HEIGHT, &m,
                &params);
        FrameMarginsInset(ENTRY_INDENT, FRAME_MARGINS_LEFT, &m);
        const uint32_t list = Child(HELP_GUIDE_GROUP_ENTRIES);
        if (FrameIsShown(list))
            FramePlaceInMargins(
                list, FRAME_MARGINS_UPPER | FRAME_MARGINS_FULL_WIDTH | FRAME_MARGINS_TAKE_HEIGHT,
                &m, &params);
        return true;
    }
    bool OnMeasure(const FrameMeasureMsg* msg) {
        FrameRectF m = {0, 0, msg->availWidth, msg->availHeight};
        FramePoint occupied = {};
        FrameMarginsParams params = {};
        if (const uint32_t header = Child(HELP_GUIDE_GROUP_HEADER))
            FrameMeasureInMargins(
                header, FRAME_MARGINS_LEFT | FRAME_MARGINS_UPPER | FRAME_MARGINS_TAKE_HEIGHT, &m,
                &occupied, &params);
        // The counterpart of FrameMarginsInset in OnLayout: the indent also has to be added to the
        // occupied size, not just taken from the room left.
        FrameMarginsReserve(ENTRY_INDENT, FRAME_MARGINS_LEFT, &m, &occupied);
        const uint32_t list = Child(HELP_GUIDE_GROUP_ENTRIES);
        if (FrameIsShown(list))
            FrameMeasureInMargins(
                list, FRAME_MARGINS_UPPER | FRAME_MARGINS_FULL_WIDTH | FRAME_MARGINS_TAKE_HEIGHT,
                &m, &occupied, &params);
        *msg->desired = occupied;
        return true;
    }
    // Rebuilds the group when an event concerns its type. The event is reported as handled even
    // when the type doesn't match, since the group registered for it; false is left for messages
    // it doesn't know.
    bool OnMessage(const FrameMsgHdr* hdr, const void* arg, void* out, uint32_t*) {
        const auto* words = static_cast<const uint32_t*>(arg);
        const uint32_t controlled = CharCliAgentGetControlled();
        switch (hdr->msgId) {
        case HELP_GUIDE_GROUP_MSG_AVAILABLE:
            ASSERTMSG(out, "pagesAreAvailable");
            *static_cast<uint32_t*>(out) = m_available != 0;
            return true;
        case FRAME_MSG_CHILD_NOTIFY:
            OnChild(*static_cast<const FrameNotifyMsg*>(arg));
            return true;
        case UI_MSG_CHAR_PROFESSION:
            // The first word of the data is the agent. Changes of other agents are ignored, as
            // this group describes only the controlled one.
            if (m_type == HELP_GROUP_MINE && words && controlled && words[0] == controlled)
                Rebuild();
            return true;
        case UI_MSG_CHAR_HOTKEYS:
            // The skills group depends on the bar too, because it leaves out the skills that are
            // on it.
            if ((m_type == HELP_GROUP_MINE || m_type == HELP_GROUP_SKILLS) && words && controlled &&
                words[0] == controlled)
                Rebuild();
            return true;
        case GM_EVENT_HELP_GUIDE_MISSIONS:
            if (m_type == HELP_GROUP_MISSIONS)
                Rebuild();
            return true;
        case GM_EVENT_HELP_GUIDE_SKILLS:
            if (m_type == HELP_GROUP_SKILLS)
                Rebuild();
            return true;
        default:
            break;
        }
        // These ids come from arrays shared with the registration in OnCreate, so an id added
        // there is handled here without another case label.
        if (std::find(std::begin(GUILD_EVENTS), std::end(GUILD_EVENTS), hdr->msgId) !=
            std::end(GUILD_EVENTS)) {
            if (m_type == HELP_GROUP_GUILDS)
                Rebuild();
            return true;
        }
        if (std::find(std::begin(QUEST_EVENTS), std::end(QUEST_EVENTS), hdr->msgId) !=
            std::end(QUEST_EVENTS)) {
            if (m_type == HELP_GROUP_QUESTS)
                Rebuild();
            return true;
        }
        return false;
    }

private:
    uint32_t List() const { return Child(HELP_GUIDE_GROUP_ENTRIES); }
    // The count of available pages; the parent hears when it leaves or reaches zero.
    void CountUp() {
        if (++m_available == 1)
            FrameNotify(m_frameId, HELP_GUIDE_GROUP_NOTIFY_AVAILABLE, 1, 0);
    }
    // Must pair with an earlier CountUp for the same link. Going from 2 to 1 is silent, and from 1
    // to 0 tells the parent that no page is left.
    void CountDown() {
        ASSERTMSG(m_available > 0, "m_availablePageCount > 0");
        if (--m_available == 0)
            FrameNotify(m_frameId, HELP_GUIDE_GROUP_NOTIFY_AVAILABLE, 0, 0);
    }
    // Receives notifications of the two direct children. The links are children of the list, so
    // their news arrives wrapped in a notification of the list.
    void OnChild(const FrameNotifyMsg& note) {
        if (note.childCode == HELP_GUIDE_GROUP_HEADER && note.notifyId == UI_GROUP_NOTIFY_OPEN) {
            // The new state is stored by type, outside this object, so a group created later with
            // the same type starts out the same way. The layout is then redone, and the size
            // change is reported because folding alters the group's height.
            const bool open = note.param1 != 0;
            FrameShow(List(), open);
            HelpGuideGroupSetOpen(m_type, open);
            FrameInvalidateLayout(m_frameId);
            FrameNotifySizeChanged(m_frameId);
            return;
        }
        if (note.childCode != HELP_GUIDE_GROUP_ENTRIES)
            return;
        if (note.notifyId == FRAME_NOTIFY_DESTROYING) {
            m_available = 0; // the entries go with their list
            return;
        }
        if (note.notifyId != CTL_FRAMELIST_NOTIFY_ITEM || !note.param1)
            return;
        // The list passes the link's own notification as a pointer in param1, and the inner
        // childCode is the link's code in the list. The check above rejects a null pointer first.
        const auto& inner = *reinterpret_cast<const FrameNotifyMsg*>(note.param1);
        // Keeps the count and the link's visibility in step; changing only one would leave visible
        // links in a group that its parent hides, or the reverse.
        if (inner.notifyId == UI_CTL_WEB_LINK_NOTIFY_AVAILABLE) {
            if (inner.param1)
                CountUp();
            else
                CountDown();
            CtlFrameListShowItem(List(), inner.childCode, inner.param1 != 0);
        } else if (inner.notifyId == UI_CTL_WEB_LINK_NOTIFY_TEXT && inner.param1 == 0) {
            // Has the list place this link again, as its position may depend on the label in
            // groups sorted by ByLabel.
            FrameSendMsg(List(), CTL_FRAMELIST_MSG_PLACE, Value(inner.childCode), nullptr);
        }
    }
    // Empties the list and brings the count down to zero with it. Links hidden for lack of a page
    // were never counted, so each one is asked before it is removed.
    void Clear() {
        const uint32_t list = List();
        // Looks for the first link again on each turn, because the previous one has been removed.
        // The search ends when item keeps its starting value of 0.
        for (;;) {
            uint32_t item = 0, code = 0;
            CtlFrameListFindItem(list, CTL_FRAMELIST_FIRST, 0, &item, &code);
            if (!item)
                break;
            uint32_t available = 0;
            FrameSendMsg(item, UI_CTL_WEB_LINK_MSG_IS_AVAILABLE, nullptr, &available);
            // The last available link notifies the parent, so a rebuild can hide the group for a
            // moment until CountUp reports the first new one.
            if (available)
                CountDown();
            CtlFrameListRemoveItem(list, code);
        }
        ASSERTMSG(!m_available, "!m_availablePageCount");
    }
    // A new entry with its label; the caller sets its link.
    uint32_t Add(const char16_t* label) {
        // Codes go on counting up across rebuilds and aren't reused, so a code always refers to
        // one link during the group's life.
        const uint32_t code = m_nextCode++;
        const uint32_t list = List();
        const uint32_t entry = CtlFrameListAddItem(list, STYLE_ENTRY, code, UiCtlWebLinkProc, 0);
        // Reads the state the new link starts with; later changes reach OnChild as notifications.
        // Both feed the same count.
        uint32_t available = 0;
        FrameSendMsg(entry, UI_CTL_WEB_LINK_MSG_IS_AVAILABLE, nullptr, &available);
        if (available)
            CountUp();
        CtlFrameListShowItem(list, code, available);
        FrameSendMsg(entry, UI_CTL_WEB_LINK_MSG_SET_LABEL, label, nullptr);
        return entry;
    }
    // Labels the link with the mission's name and its kind of map. The check comes before the
    // table lookup because the row is dereferenced at once, and because the current mission
    // arrives here from AddQuests without having passed HelpGuideAddMission.
    void AddMission(uint32_t mission, uint32_t mapKind) {
        if (mission >= MISSIONS ||
            (mapKind != MISSION_MAP_OUTPOST && mapKind != MISSION_MAP_GAME)) {
            LogMsgA(2, "Help guide: no entry for mission %u on map kind %u", mission, mapKind);
            return;
        }
        const ConstMissionClientData& row = *ConstMissionGetClientData(mission);
        // Name and type are copied into strings of their own, which stay valid while
        // TextEncodeParams combines them.
        const std::u16string name = TextEncode(row.words[CONST_MISSION_WORD_NAME]);
        const std::u16string type = TextEncode(
            HelpGuideMissionTypeText(mission, row.words[CONST_MISSION_WORD_TYPE], mapKind));
        const uint32_t entry = Add(TextEncodeParams(TEXT_MISSION, TEXT_PARAM_CODED1, name.c_str(),
                                                    TEXT_PARAM_CODED1 + 1, type.c_str(), 0u));
        const uint32_t link[2] = {mission, mapKind};
        FrameSendMsg(entry, UI_CTL_WEB_LINK_MSG_MISSION, link, nullptr);
    }
    // Looks the skill up without a range check, so callers must pass an id below CONST_SKILLS.
    // HelpGuideAddSkill ensures this for the recent skills and AddMine tests it for the bar.
    void AddSkill(uint32_t skill) {
        const uint32_t entry = Add(TextEncode(ConstSkillGet(skill)->words[CONST_SKILL_WORD_NAME]));
        FrameSendMsg(entry, UI_CTL_WEB_LINK_MSG_SKILL, Value(skill), nullptr);
    }
    // Expects a valid profession other than 0; AddMine filters them.
    void AddProfession(uint32_t profession) {
        const std::u16string name = TextEncode(ConstCharGetProfessionName(profession));
        const uint32_t entry =
            Add(TextEncodeParams(TEXT_PROFESSION, TEXT_PARAM_CODED1, name.c_str(), 0u));
        FrameSendMsg(entry, UI_CTL_WEB_LINK_MSG_PROFESSION, Value(profession), nullptr);
    }
    void AddQuests() {
        uint32_t iterator = 0;
        // The enumeration ends with 0xFFFFFFFF, not 0. A quest without info is skipped, and one
        // without a name still gets a link, with an empty label.
        for (uint32_t quest; (quest = CharCliQuestEnum(&iterator)) != 0xFFFFFFFF;) {
            CharCliQuestInfo info = {};
            if (!CharCliQuestGetInfo(quest, &info))
                continue;
            const uint32_t entry = Add(info.name ? info.name : u"");
            FrameSendMsg(entry, UI_CTL_WEB_LINK_MSG_QUEST, Value(quest), nullptr);
        }
        // The current mission is listed only when the objective enumeration yields something. Its
        // map kind is checked here so that the log can say the current mission was the one left
        // out.
        if (CharCliMissionObjectiveEnum(0) != 0xFFFFFFFF) {
            const uint32_t mapKind = MissionCliGetMap();
            if (mapKind == MISSION_MAP_OUTPOST || mapKind == MISSION_MAP_GAME)
                AddMission(MissionCliGetMissionId(), mapKind);
            else
                LogMsgA(2, "Help guide: no current mission entry on map kind %u", mapKind);
        }
    }
    void AddGuilds() {
        // Names already listed, shared by both loops below: a guild that appears in the guild list
        // and also in an invitation gets one link.
        std::vector<std::u16string> added;
        const auto addName = [&](const char16_t* name) {
            if (!name || !*name) {
                LogMsgA(2, "Help guide: a guild without a name");
                return;
            }
            if (std::find(added.begin(), added.end(), name) != added.end())
                return;
            added.emplace_back(name);
            // A guild name is plain text, so it goes in as a string parameter, unlike the coded
            // mission and profession names.
            const uint32_t entry =
                Add(TextEncodeParams(HELP_GUIDE_WINDOW_TEXT_GUILD, TEXT_PARAM_STR1, name, 0u));
            FrameSendMsg(entry, UI_CTL_WEB_LINK_MSG_GUILD, name, nullptr);
        };
        // The enumeration call moves the index on by itself, which is why the loop has no step of
        // its own.
        for (uint32_t guild = 0; GuildCliGuildEnum(&guild);)
            addName(GuildCliGetGuildName(guild));
        for (uint32_t slot = 0; GuildCliInvitationEnum(&slot);)
            if (const GuildCliInvitation* invitation = GuildCliGetInvitation(slot))
                addName(invitation->guildName);
    }
    // Adds the newest skills that aren't on the controlled agent's bar. Skills on the bar are
    // passed over without using up the limit: if 8 of 18 recent skills are on it, the other 10 all
    // get a link; if none is, the 8 oldest are left out.
    void AddRecentSkills() {
        const uint32_t controlled = CharCliAgentGetControlled();
        uint32_t shown = 0;
        for (uint32_t skill : HelpGuideGetSkills()) {
            if (shown == HELP_GUIDE_SKILL_ENTRIES)
                break;
            if (OnBar(controlled, skill))
                continue;
            AddSkill(skill);
            ++shown;
        }
    }
    // Adds the primary profession, then the secondary, then the bar's skills in key order. Without
    // a controlled agent the group stays empty.
    void AddMine() {
        const uint32_t controlled = CharCliAgentGetControlled();
        if (!controlled)
            return;
        for (uint32_t profession :
             {CharCliProfessionGetPrimary(controlled), CharCliProfessionGetSecondary(controlled)})
            if (profession && profession < CHAR_PROFESSIONS)
                AddProfession(profession);
        for (uint32_t key = 0; key < CHAR_SKILL_HOTKEYS; ++key) {
            uint32_t skill = 0, copy = 0;
            CharCliHotKeyGet(controlled, key, &skill, &copy);
            // Passes over empty keys and ids outside the skill table, which AddSkill doesn't
            // check.
            if (skill && skill < CONST_SKILLS)
                AddSkill(skill);
        }
    }
    // Replaces all links with new ones built from the current data. Clear has to come first, or
    // the old links would stay beside the new and be counted twice.
    void Rebuild() {
        Clear();
        switch (m_type) {
        case HELP_GROUP_QUESTS:
            AddQuests();
            break;
        case HELP_GROUP_GUILDS:
            AddGuilds();
            break;
        case HELP_GROUP_MISSIONS:
            for (const HelpGuideMission& mission : HelpGuideGetMissions())
                AddMission(mission.missionId, mission.mapKind);
            break;
        case HELP_GROUP_SKILLS:
            AddRecentSkills();
            break;
        case HELP_GROUP_MINE:
            AddMine();
            break;
        // OnCreate has asserted the range of the type, so only the general group gets here.
        default:
            for (const auto& page : GENERAL_PAGES) {
                const uint32_t entry = Add(TextEncode(page[0]));
                FrameSendMsg(entry, UI_CTL_WEB_LINK_MSG_URL, Value(page[1]), nullptr);
            }
            break;
        }
    }

    // Starts at the first invalid value, so it matches no group until OnCreate sets it.
    uint32_t m_type = HELP_ENTRY_GROUP_TYPES;
    uint32_t m_nextCode = 0;
    uint32_t m_available = 0;
};

// The scrolled content of the window: two titled lists, one holding the general pages without a
// header and the other the five groups with headers. It shows a group only while that group has an
// available page.
class HelpGuidePage : public CtlInstance {
public:
    void OnCreate(uintptr_t) {
        FrameCreate(m_frameId, STYLE_LIST, HELP_GUIDE_PAGE_GENERAL, CtlFrameListProc, 0, nullptr);
        FrameCreate(m_frameId, STYLE_LIST, HELP_GUIDE_PAGE_MINE, CtlFrameListProc, 0, nullptr);
        CreateTitle(HELP_GUIDE_PAGE_GENERAL_TITLE, TEXT_GENERAL_TITLE);
        CreateTitle(HELP_GUIDE_PAGE_MINE_TITLE, TEXT_MINE_TITLE);
        // Created with style 0 and thus without a header. As only a header can fold a group, this
        // one stays as it starts.
        AddGroup(HELP_GUIDE_PAGE_GENERAL, 0, HELP_GROUP_GENERAL);
        // This is the order in which the groups are added, which differs from their type numbers.
        // It also sets their codes: the general group has taken code 0, so quests, which are type
        // 0, get code 1.
        for (uint32_t type : {HELP_GROUP_QUESTS, HELP_GROUP_MINE, HELP_GROUP_SKILLS,
                              HELP_GROUP_MISSIONS, HELP_GROUP_GUILDS})
            AddGroup(HELP_GUIDE_PAGE_MINE, STYLE_HEADER, type);
    }
    // Stacks title, list, gap, title and list from the top, each taking its height from what
    // remains. OnMeasure repeats the same order and flags to arrive at the same total.
    bool OnLayout(const FrameLayoutMsg* msg) {
        FrameRectF m = {0, 0, msg->clientWidth, msg->clientHeight};
        FrameMarginsParams params = {};
        for (uint32_t code : {HELP_GUIDE_PAGE_GENERAL_TITLE, HELP_GUIDE_PAGE_GENERAL}) {
            FramePlaceInMargins(Child(code),
                                FRAME_MARGINS_UPPER | FRAME_MARGINS_FULL_WIDTH |
                                    FRAME_MARGINS_TAKE_HEIGHT,
                                &m, &params);
        }
        FrameMarginsInset(SECTION_GAP, FRAME_MARGINS_UPPER, &m);
        for (uint32_t code : {HELP_GUIDE_PAGE_MINE_TITLE, HELP_GUIDE_PAGE_MINE})
            FramePlaceInMargins(Child(code),
                                FRAME_MARGINS_UPPER | FRAME_MARGINS_FULL_WIDTH |
                                    FRAME_MARGINS_TAKE_HEIGHT,
                                &m, &params);
        return true;
    }
    bool OnMeasure(const FrameMeasureMsg* msg) {
        FrameRectF m = {0, 0, msg->availWidth, msg->availHeight};
        FramePoint occupied = {};
        FrameMarginsParams params = {};
        for (uint32_t code : {HELP_GUIDE_PAGE_GENERAL_TITLE, HELP_GUIDE_PAGE_GENERAL})
            FrameMeasureInMargins(Child(code),
                                  FRAME_MARGINS_UPPER | FRAME_MARGINS_FULL_WIDTH |
                                      FRAME_MARGINS_TAKE_HEIGHT,
                                  &m, &occupied, &params);
        FrameMarginsReserve(SECTION_GAP, FRAME_MARGINS_UPPER, &m, &occupied);
        for (uint32_t code : {HELP_GUIDE_PAGE_MINE_TITLE, HELP_GUIDE_PAGE_MINE})
            FrameMeasureInMargins(Child(code),
                                  FRAME_MARGINS_UPPER | FRAME_MARGINS_FULL_WIDTH |
                                      FRAME_MARGINS_TAKE_HEIGHT,
                                  &m, &occupied, &params);
        *msg->desired = occupied;
        return true;
    }
    // Handles only what the children report. A group's availability comes wrapped in a
    // notification of its list: the outer childCode tells which of the two lists, the inner one
    // which group in it.
    bool OnMessage(const FrameMsgHdr* hdr, const void* arg, void*, uint32_t*) {
        if (hdr->msgId != FRAME_MSG_CHILD_NOTIFY)
            return false;
        const auto& note = *static_cast<const FrameNotifyMsg*>(arg);
        if (note.notifyId != CTL_FRAMELIST_NOTIFY_ITEM || !note.param1)
            return true;
        const auto& inner = *reinterpret_cast<const FrameNotifyMsg*>(note.param1);
        if (inner.notifyId == HELP_GUIDE_GROUP_NOTIFY_AVAILABLE)
            CtlFrameListShowItem(Child(note.childCode), inner.childCode, inner.param1 != 0);
        return true;
    }

private:
    void CreateTitle(uint32_t code, uint32_t text) {
        // The text control takes its create parameter as an array of coded strings, here with a
        // single element.
        const char16_t* coded[1] = {TextEncode(text)};
        const uint32_t title = FrameCreate(
            m_frameId,
            FRAME_STYLE_PARENT_LAYOUT | FRAME_STYLE_PARENT_SIZE | CTLTEXT_STYLE_SINGLE_LINE, code,
            CtlTextProc, reinterpret_cast<uintptr_t>(coded), nullptr);
        FrameSetTextStyle(title, TITLE_TEXT_STYLE);
    }
    void AddGroup(uint32_t list, uint32_t style, uint32_t type) {
        const uint32_t code = m_nextCode++;
        const uint32_t group =
            CtlFrameListAddItem(Child(list), style, code, HelpGuideGroupProc, type);
        // The group has already filled itself while it was created, so its state is asked for
        // directly. OnMessage takes care of later changes.
        uint32_t available = 0;
        FrameSendMsg(group, HELP_GUIDE_GROUP_MSG_AVAILABLE, nullptr, &available);
        CtlFrameListShowItem(Child(list), code, available);
    }

    // Shared by both lists, so a group's code is unique on the page.
    uint32_t m_nextCode = 0;
};

// The frame around the page: a search field with its button, a divider and a view that holds
// HelpGuidePage. A search is turned into a wiki address and opened as a URL.
class HelpGuideWindow : public CtlInstance {
public:
    void OnCreate(uintptr_t) {
        const uint32_t button =
            FrameCreate(m_frameId, 0x20100, HELP_GUIDE_BTN_SEARCH, UiCtlButtonProc,
                        reinterpret_cast<uintptr_t>(TextEncode(TEXT_SEARCH)), nullptr);
        FrameSetClassFlags(button, UiCtlButtonProc, 1, 0);
        FrameCreate(m_frameId, FRAME_STYLE_PARENT_LAYOUT, HELP_GUIDE_EDIT_SEARCH, UiCtlEditProc, 0,
                    nullptr);
        FrameCreate(m_frameId, 0x2100, HELP_GUIDE_DIVIDER, UiCtlPanelProc, 0, nullptr);
        const uint32_t view =
            FrameCreate(m_frameId, 0x20100, HELP_GUIDE_VIEW, UiCtlViewProc, 0, nullptr);
        CtlViewSetPage(view, 0, HelpGuidePageProc, 0);
    }
    // Places the button at the right edge and gives the field the rest of the row. With a width of
    // 300 and a button that measures 80, the button is widened to 100 and starts at 200, and the
    // field gets 300 - 100 - 3 = 197.
    bool OnLayout(const FrameLayoutMsg* msg) {
        FrameRectF m = {0, 0, msg->clientWidth, msg->clientHeight};
        const uint32_t button = Child(HELP_GUIDE_BTN_SEARCH);
        const uint32_t edit = Child(HELP_GUIDE_EDIT_SEARCH);
        FramePoint b = FrameMeasure(button, {0, 0});
        b.x = std::max(b.x, MIN_BUTTON_WIDTH);
        FrameSetRect(button, {m.x2 - b.x, m.y1}, b);
        const FramePoint e = FrameMeasure(edit, {0, 0});
        // In a window narrower than the button and the gap the difference is negative, so the
        // field shrinks to 0 instead.
        const float editWidth = std::max(0.0f, m.x2 - b.x - EDIT_GAP - m.x1);
        // Centers the field on the button: with heights of 20 and 24 it is shifted by 12 - 10 = 2.
        FrameSetRect(edit, {m.x1, m.y1 + b.y / 2 - e.y / 2}, {editWidth, e.y});
        // Takes the row's height off the margins before the divider and the view are placed, so
        // neither overlaps it. The view comes last because it fills whatever is left.
        FrameMarginsInset(b.y, FRAME_MARGINS_LOWER, &m);
        FrameMarginsParams params = {};
        FramePlaceInMargins(Child(HELP_GUIDE_DIVIDER),
                            FRAME_MARGINS_LOWER | FRAME_MARGINS_FULL_WIDTH |
                                FRAME_MARGINS_TAKE_HEIGHT,
                            &m, &params);
        FramePlaceInMargins(Child(HELP_GUIDE_VIEW),
                            FRAME_MARGINS_FULL_WIDTH | FRAME_MARGINS_FULL_HEIGHT |
                                FRAME_MARGINS_TAKE_HEIGHT,
                            &m, &params);
        return true;
    }
    bool OnMessage(const FrameMsgHdr* hdr, const void* arg, void*, uint32_t*) {
        if (hdr->msgId != FRAME_MSG_CHILD_NOTIFY)
            return false;
        const auto& note = *static_cast<const FrameNotifyMsg*>(arg);
        // The field doesn't search by itself but clicks the button, so both ways of starting a
        // search go through the same notification and call Search once.
        if (note.childCode == HELP_GUIDE_EDIT_SEARCH && note.notifyId == 9)
            FrameSendMsg(Child(HELP_GUIDE_BTN_SEARCH), CTL_BTN_MSG_CLICK, nullptr, nullptr);
        else if (note.childCode == HELP_GUIDE_BTN_SEARCH && note.notifyId == CTL_BTN_NOTIFY_CLICK)
            Search();
        return true;
    }

private:
    void Search() {
        const uint32_t edit = Child(HELP_GUIDE_EDIT_SEARCH);
        // One character more than the text for the terminator, so the string has at least one
        // element even when the field is empty. Its first character is then the terminator, and
        // HelpGuideSearchAddress picks the start page.
        std::u16string text(CtlEditGetTextLength(edit) + 1, u'\0');
        ASSERTMSG(!text.empty(), "searchText");
        CtlEditGetText(edit, uint32_t(text.size()), text.data());
        char address[HELP_GUIDE_ADDRESS_CHARS] = {};
        HelpGuideSearchAddress(text.c_str(), address, HELP_GUIDE_ADDRESS_CHARS);
        UiOpenUrl(address);
    }
};

} // namespace

uint32_t HelpGuideProc(const FrameMsgHdr* hdr, const void* arg, void* out) {
    return CtlInstanceProc<HelpGuideWindow>(hdr, arg, out);
}

uint32_t HelpGuidePageProc(const FrameMsgHdr* hdr, const void* arg, void* out) {
    return CtlInstanceProc<HelpGuidePage>(hdr, arg, out);
}

uint32_t HelpGuideGroupProc(const FrameMsgHdr* hdr, const void* arg, void* out) {
    return CtlInstanceProc<HelpEntryGroup>(hdr, arg, out);
}

// A type out of range is never open. Before the class has started there are no bits, and each
// valid type counts as open, which matches the value OnClassStart sets.
bool HelpGuideGroupIsOpen(uint32_t type) {
    return type < HELP_ENTRY_GROUP_TYPES && (!OpenBits() || (*OpenBits() >> type & 1));
}

// Does nothing when there are no bits or the type is out of range, which also keeps the shift
// within the six bits in use. Closing type 3 when all are open turns 0x3F into 0x37, and opening
// it again sets the same bit.
void HelpGuideGroupSetOpen(uint32_t type, bool open) {
    if (!OpenBits() || type >= HELP_ENTRY_GROUP_TYPES)
        return;
    *OpenBits() = open ? *OpenBits() | 1u << type : *OpenBits() & ~(1u << type);
}
