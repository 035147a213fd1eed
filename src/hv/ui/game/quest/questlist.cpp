// The quest list: groups of entries ordered by sort code, then by heading. A quest joins the
// group of its flags and category; the mission shares the first group with primary quests.
#include <string>

#include "base/os/win32/exe/errdump/errapi.h"
#include "base/rtl/log.h"
#include "base/rtl/str.h"
#include "engine/controls/ctlapi.h"
#include "engine/frame/frrelation.h"
#include "engine/text/textapi.h"
#include "hv/char/cli/charcliquest.h"
#include "hv/const/constmission.h"
#include "hv/mission/cli/mscliapi.h"
#include "hv/ui/game/quest/questint.h"

namespace {

// Keeps the quest log's two-level list: an outer list of groups, each holding its own list of
// entries. QuestGroupOf maps a tag to a group and QuestItemCode maps it to an entry in that group;
// adding creates the group on demand, and removing drops groups left empty. Selection is likewise
// split over both levels, so reading or clearing it goes through the outer list to the group.
// Notifications from groups are passed to the parent with their tag, except a decoded heading,
// which only re-sorts the outer list.
constexpr uint32_t CODE_GROUPS = 0;
constexpr uint32_t GROUPS_STYLE =
    FRAME_STYLE_FILL | FRAME_STYLE_PARENT_LAYOUT | FRAME_STYLE_PARENT_SIZE;
constexpr uint32_t TEXT_MISSION_GROUP = 1123; // {10: the mission's name}
constexpr uint32_t TEXT_GROUP_20 = 1124;
constexpr uint32_t TEXT_CATEGORY_40 = 71288; // {10: category}
constexpr uint32_t TEXT_CATEGORY = 1125;     // {10: category}
constexpr uint32_t GROUP_NOTIFY_LOST = 8;
constexpr uint32_t GROUP_NOTIFY_CHOSEN = 9;
constexpr uint32_t GROUP_NOTIFY_HEADING = 10;

// Returns 1 when A belongs after B and 0 otherwise. Sort codes 3 and 0 give 1, so the category
// group moves behind the mission group; headings are compared only when the sort codes are equal.
int CompareGroups(uint32_t itemA, uint32_t itemB) {
    const uint32_t sortA = QuestAsk<uint32_t>(itemA, QUEST_GROUP_MSG_SORT_CODE);
    const uint32_t sortB = QuestAsk<uint32_t>(itemB, QUEST_GROUP_MSG_SORT_CODE);
    if (sortA != sortB)
        return sortA > sortB;
    const std::u16string a = QuestAsk<std::u16string>(itemA, QUEST_GROUP_MSG_HEADING);
    const std::u16string b = QuestAsk<std::u16string>(itemB, QUEST_GROUP_MSG_HEADING);
    return StrCmp(a.c_str(), b.c_str()) > 0;
}

std::u16string MissionName() {
    const uint32_t mission = MissionCliGetMissionId();
    // The id is checked before it is used to look up the mission's data; one outside the table
    // gets text 0 as its name.
    if (mission >= MISSIONS)
        return TextEncode(0);
    return TextEncode(ConstMissionGetClientData(mission)->words[CONST_MISSION_WORD_NAME]);
}

class QuestList : public UiCtlInstance {
public:
    void OnCreate(const FrameCreateMsg*) override {
        const uint32_t groups =
            FrameCreate(m_frameId, GROUPS_STYLE, CODE_GROUPS, CtlFrameListSelectProc, 0, nullptr);
        CtlFrameListSetSortFunc(groups, CompareGroups);
    }
    void OnChildNotify(const FrameNotifyMsg* msg) override {
        if (msg->childCode != CODE_GROUPS || msg->notifyId != CTL_FRAMELIST_NOTIFY_ITEM)
            return;
        // The outer list wraps a group's notification: param1 points to the inner message, whose
        // childCode is the group's code in this list.
        const auto* inner = reinterpret_cast<const FrameNotifyMsg*>(msg->param1);
        if (!inner)
            return;
        if (inner->notifyId == GROUP_NOTIFY_LOST)
            FrameNotify(m_frameId, QUEST_LIST_NOTIFY_LOST, inner->param1, 0);
        else if (inner->notifyId == GROUP_NOTIFY_CHOSEN)
            FrameNotify(m_frameId, QUEST_LIST_NOTIFY_CHOSEN, inner->param1, 0);
        else if (inner->notifyId == GROUP_NOTIFY_HEADING)
            CtlFrameListResortItem(Groups(), inner->childCode);
    }
    void OnLayout(const FrameLayoutMsg* msg) override {
        FrameSetRect(Groups(), {0, 0}, {msg->clientWidth, msg->clientHeight});
    }
    void OnMeasure(const FrameMeasureMsg* msg) override {
        *msg->desired = FrameMeasure(Groups(), {msg->availWidth, msg->availHeight});
    }

    uint32_t Groups() const { return FrameGetChild(m_frameId, CODE_GROUPS); }
    void Add(const QuestTag& tag) {
        // An id past the item codes' range would take another entry's code.
        if (tag.questType == QUEST_TYPE_CHALLENGE &&
            tag.challengeCode >= ITEM_CODE_CHALLENGE_TERM - ITEM_CODE_CHALLENGE_FIRST) {
            LogMsgA(2, "Quest log: quest id %u out of range; not listed", tag.challengeCode);
            return;
        }
        // The definition needs to live only until the group is created, as the group copies the
        // heading and sort code. An existing group keeps the ones it was created with.
        const QuestGroupDef def = QuestGroupOf(tag);
        uint32_t group = CtlFrameListGetItemFrameId(Groups(), def.code);
        if (!group)
            group = CtlFrameListAddItem(Groups(), 0, def.code, QuestEntryGroupProc,
                                        reinterpret_cast<uintptr_t>(&def));
        if (group)
            FrameSendMsg(group, QUEST_GROUP_MSG_ADD, &tag, nullptr);
    }
    void Remove(const QuestTag& tag) {
        // Codes are collected first and the groups removed afterwards, because the walk needs the
        // current frame to find the next one.
        std::vector<uint32_t> emptied;
        for (uint32_t group = FrameGetRelation(Groups(), FRAME_REL_FIRST_CHILD, 0); group;
             group = FrameGetRelation(Groups(), FRAME_REL_NEXT, group)) {
            // All groups are asked instead of the one QuestGroupOf names: a quest's flags or
            // category can differ from those it was added under, and the entry would then be
            // missed.
            FrameSendMsg(group, QUEST_GROUP_MSG_REMOVE, &tag, nullptr);
            if (QuestAsk<uint32_t>(group, QUEST_GROUP_MSG_IS_EMPTY))
                emptied.push_back(FrameGetChildCode(group));
        }
        for (uint32_t code : emptied)
            CtlFrameListRemoveItem(Groups(), code);
    }
    void Select(const QuestTag& tag) {
        if (tag.questType == QUEST_TYPE_NONE) {
            uint32_t code = 0;
            // The group's own selection is cleared before the outer one, since the outer selection
            // is what leads to that group. In reverse order the entry would stay selected.
            if (CtlFrameListGetSelection(Groups(), &code))
                FrameSendMsg(CtlFrameListGetItemFrameId(Groups(), code), QUEST_GROUP_MSG_CLEAR,
                             nullptr, nullptr);
            CtlFrameListClearSelection(Groups());
            return;
        }
        // The server may name a quest the list does not hold (an unknown active quest, an id
        // the list refused): nothing is selected then.
        const uint32_t group = CtlFrameListGetItemFrameId(Groups(), QuestGroupOf(tag).code);
        if (!group) {
            LogMsgA(2, "Quest log: quest %u is not listed; not selected", tag.challengeCode);
            return;
        }
        // Only the entry is selected here. The outer list follows when the group passes on its
        // list's notice with NOTIFY_SELECT_ME.
        FrameSendMsg(group, QUEST_GROUP_MSG_SELECT, &tag, nullptr);
    }
    // The selected group is asked for its selected entry; with no group selected there is nothing
    // to ask.
    QuestTag Selected() const {
        uint32_t code = 0;
        if (!CtlFrameListGetSelection(Groups(), &code))
            return QUEST_TAG_NONE;
        return QuestAsk<QuestTag>(CtlFrameListGetItemFrameId(Groups(), code),
                                  QUEST_GROUP_MSG_SELECTED);
    }
};

} // namespace

uint32_t QuestListProc(const FrameMsgHdr* hdr, const void* arg, void* out) {
    QuestList* list = QuestInstance<QuestList>(hdr);
    const auto* tag = static_cast<const QuestTag*>(arg);
    switch (hdr->msgId) {
    case QUEST_LIST_MSG_ADD:
        if (list && tag)
            list->Add(*tag);
        return 1;
    case QUEST_LIST_MSG_SELECTED:
        if (out)
            *static_cast<QuestTag*>(out) = list ? list->Selected() : QUEST_TAG_NONE;
        return 1;
    case QUEST_LIST_MSG_REMOVE:
        if (list && tag)
            list->Remove(*tag);
        return 1;
    case QUEST_LIST_MSG_SELECT:
        if (list && tag)
            list->Select(*tag);
        return 1;
    default:
        return UiCtlInstanceProc<QuestList>(hdr, arg, out);
    }
}

QuestGroupDef QuestGroupOf(const QuestTag& tag) {
    CharCliQuestInfo info = {u"", u"", 0};
    if (tag.questType == QUEST_TYPE_CHALLENGE)
        CharCliQuestGetInfo(tag.challengeCode, &info);
    // The mission and primary quests share code 0 and sort code 0, so they meet in one group at
    // the top. This test comes first, so a primary quest ignores its other group flags.
    if (tag.questType != QUEST_TYPE_CHALLENGE || (info.flags & QUEST_FLAG_PRIMARY)) {
        const std::u16string name = MissionName();
        return {0, 0, TextEncodeParams(TEXT_MISSION_GROUP, TEXT_PARAM_CODED1, name.c_str(), 0)};
    }
    if (info.flags & QUEST_FLAG_GROUP_20)
        return {1, 1, TextEncode(TEXT_GROUP_20)};
    const std::u16string category = QuestCoded(info.category);
    // The hash of the coded category serves as the group's code, so quests with equal category
    // text find the same group without a table of categories.
    const uint32_t code = StrHash(category.c_str());
    const uint32_t text = info.flags & QUEST_FLAG_GROUP_40 ? TEXT_CATEGORY_40 : TEXT_CATEGORY;
    // Groups with QUEST_FLAG_GROUP_40 sort at 2, directly after the fixed group at 1, and the
    // remaining categories at 3.
    const uint32_t sort = info.flags & QUEST_FLAG_GROUP_40 ? 2 : 3;
    return {code, sort, TextEncodeParams(text, TEXT_PARAM_CODED1, category.c_str(), 0)};
}

// The mission has one fixed code, so a list can hold only one mission entry. Challenge ids are
// shifted by ITEM_CODE_CHALLENGE_FIRST: id 0 gets that code itself, and the highest id
// QuestList::Add accepts gets ITEM_CODE_CHALLENGE_TERM - 1.
uint32_t QuestItemCode(const QuestTag& tag) {
    if (tag.questType != QUEST_TYPE_CHALLENGE)
        return ITEM_CODE_MISSION;
    return ITEM_CODE_CHALLENGE_FIRST + tag.challengeCode;
}
