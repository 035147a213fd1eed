// A quest: its entry in the list and its details page (objectives as task lines, location,
// description). The details come with message 75; until then the page asks for them once.
#include <string>

#include "base/os/win32/exe/errdump/errapi.h"
#include "base/rtl/log.h"
#include "engine/controls/ctlapi.h"
#include "engine/frame/frrelation.h"
#include "engine/text/textapi.h"
#include "hv/char/cli/charcliquest.h"
#include "hv/char/cli/charclirequest.h"
#include "hv/const/constmission.h"
#include "hv/ui/game/quest/questint.h"

namespace {

// Shows one challenge quest in two forms: a list entry that codes its name from the client's quest
// info, and a details page built from three child controls. Both take the quest id from a QuestTag
// at creation and look the data up by that id. The page fills itself at once when the details are
// known; otherwise it requests them and fills on UI_MSG_CHAR_QUEST_TEXTS. Objectives take one step
// more: they are decoded first, and the answer is split into task lines. The two procs route
// messages to these objects and leave the rest to UiCtlInstanceProc.
constexpr uint32_t TEXT_MARKED = 1121;       // {10: quest name}
constexpr uint32_t TEXT_LOCATION_MAP = 1127; // {10: location, 11: map name}
constexpr uint32_t TEXT_LOCATION = 1126;     // {10: location or map name}
constexpr uint32_t TEXT_NO_DESCRIPTION = 1;
constexpr uint32_t TASKS_STYLE = FRAME_STYLE_PARENT_LAYOUT | FRAME_STYLE_PARENT_SIZE;
constexpr uint32_t LOCATION_COLOR = 0xFFFFEAB8;
constexpr uint32_t DECODE_OBJECTIVES = 0;

// The layout in which OnTextDecoded reads its untyped message: value is compared with the number
// given to FrameDecodeText, and text may be null.
struct DecodedMsg {
    uint32_t value;
    const char16_t* text;
};

bool Empty(const char16_t* text) {
    return !text || !*text;
}

// The quest id of a challenge tag; any other tag is the program's own mistake.
uint32_t QuestOf(uintptr_t createParam) {
    const auto* tag = reinterpret_cast<const QuestTag*>(createParam);
    ASSERTMSG(tag && tag->questType == QUEST_TYPE_CHALLENGE,
              "tag->questType == QUEST_TYPE_CHALLENGE");
    return tag->challengeCode;
}

class QuestChallengeEntry : public QuestEntry {
public:
    void OnCreate(const FrameCreateMsg* msg) override {
        // The id must be set first: the base OnCreate calls RefreshName, which calls CodedName,
        // and that looks the quest up by m_quest.
        m_quest = QuestOf(msg->createParam);
        QuestEntry::OnCreate(msg);
        FrameRegisterMsg(m_frameId, UI_MSG_CHAR_QUEST_MARKER_SET);
    }
    QuestTag Tag() const override { return {QUEST_TYPE_CHALLENGE, m_quest}; }
    // Reads the quest info afresh on each call, so a changed marker shows at the next RefreshName.
    // With the marker flag set, the coded name becomes parameter 10 of TEXT_MARKED.
    std::u16string CodedName() const override {
        const CharCliQuestInfo info = Info();
        const std::u16string name = QuestCoded(info.name);
        if (info.flags & QUEST_FLAG_MARKER)
            return TextEncodeParams(TEXT_MARKED, TEXT_PARAM_CODED1, name.c_str(), 0);
        return name;
    }
    // The conversion to bool turns the masked flag into 0 or 1, so two guide entries compare as
    // equal when the group sorts them.
    bool Guide() const override { return Info().flags & QUEST_FLAG_GUIDE; }
    CharCliQuestInfo Info() const {
        // Starting from empty strings and zero flags, a lookup that fills nothing yields an empty
        // name, no marker and no guide status.
        CharCliQuestInfo info = {u"", u"", 0};
        CharCliQuestGetInfo(m_quest, &info);
        return info;
    }

    uint32_t m_quest = 0;
};

class QuestChallengePage : public UiCtlInstance {
public:
    void OnCreate(const FrameCreateMsg* msg) override {
        m_quest = QuestOf(msg->createParam);
        FrameCreate(m_frameId, TASKS_STYLE, QUEST_PAGE_TASKS, CtlFrameListProc, 0, nullptr);
        FrameCreate(m_frameId, 0, QUEST_PAGE_DESCRIPTION, CtlTextMlProc, 0, nullptr);
        const uint32_t location =
            FrameCreate(m_frameId, 0, QUEST_PAGE_LOCATION, CtlTextProc, 0, nullptr);
        CtlTextSetColor(location, &LOCATION_COLOR);
        // Hidden until Location has something to show. Walk skips hidden children, so the unused
        // line takes neither height nor gap.
        FrameShow(location, 0);
        FrameRegisterMsg(m_frameId, QUEST_BROADCAST_FONT_SCALE);
        FrameRegisterMsg(m_frameId, UI_MSG_CHAR_QUEST_TEXTS);
        // Fill finds the children by code, so they must exist by now. The page is also registered
        // for the announcement before it sends the request.
        if (!Fill())
            CharCliQuestRequestDetails(m_quest);
    }
    // Task lines are built from decoded text, so a new language needs the coded objectives decoded
    // again; m_objectives keeps them for this.
    void OnLanguageChange(const void*) override { DecodeObjectives(); }
    void OnTextDecoded(const void* msg) override {
        const auto* decoded = static_cast<const DecodedMsg*>(msg);
        if (!decoded || decoded->value != DECODE_OBJECTIVES)
            return;
        const uint32_t list = FrameGetChild(m_frameId, QUEST_PAGE_TASKS);
        // The old lines go first because the item codes start again at 0 on each decode.
        CtlFrameListClear(list);
        uint32_t code = 0;
        for (const QuestTaskSpec& task :
             QuestObjectivesSplit(decoded->text ? decoded->text : u"")) {
            const std::u16string coded = QuestLiteral(task.text);
            // Both params and the coded text it points to die with this loop pass, so
            // QuestTaskProc has to take what it needs during creation.
            const QuestTaskParams params = {coded.c_str(), task.done};
            CtlFrameListAddItem(list, 0, code++, QuestTaskProc,
                                reinterpret_cast<uintptr_t>(&params));
        }
        // The number of task lines may have changed, and with it the height that OnMeasure
        // reports.
        FrameInvalidateLayout(m_frameId);
        FrameNotifySizeChanged(m_frameId);
    }
    void OnLayout(const FrameLayoutMsg* msg) override {
        Walk(msg->clientWidth, msg->clientHeight, true);
    }
    void OnMeasure(const FrameMeasureMsg* msg) override {
        *msg->desired = {msg->availWidth, Walk(msg->availWidth, msg->availHeight, false)};
    }

    // The announcement can concern another quest, hence the id check. A failed Fill is only
    // logged, not answered with a new request, so the two cannot chase each other.
    void DetailsArrived(uint32_t quest) {
        if (quest != m_quest)
            return;
        // The event promises the details; a page that finds none stays as it is.
        if (!Fill())
            LogMsgA(2, "Quest log: details of quest %u announced but missing", m_quest);
    }
    QuestTag Tag() const { return {QUEST_TYPE_CHALLENGE, m_quest}; }

private:
    // Tasks on top, a font height lower the location, a font height lower the description.
    float Walk(float width, float height, bool place) {
        const float font = FrameGetFontHeight(m_frameId);
        float used = 0;
        bool gap = false;
        for (uint32_t code : {QUEST_PAGE_TASKS, QUEST_PAGE_LOCATION, QUEST_PAGE_DESCRIPTION}) {
            const uint32_t child = FrameGetChild(m_frameId, code);
            if (!child || !FrameIsShown(child))
                continue;
            const float h = FrameMeasure(child, {width, height}).y;
            if (gap && code != QUEST_PAGE_TASKS)
                used += font;
            // Rectangles are placed by their lower edge, with y growing upwards. In a height of
            // 300 with font height 10, tasks of 50 get y 250, a location of 12 gets 300 - 60 - 12
            // = 228, and a description of 80 gets 138; the total used is 162.
            if (place)
                FrameSetRect(child, {0, height - used - h}, {width, h});
            used += h;
            // A visible child of zero height asks for no gap after it, so a page without tasks
            // starts directly with the next text.
            gap = h > 0;
        }
        return used;
    }
    // Returns false before touching any control when the details are not there yet; OnCreate and
    // DetailsArrived each decide what that means.
    bool Fill() {
        CharCliQuestDetails details = {};
        if (!CharCliQuestGetDetails(m_quest, &details))
            return false;
        Location(details);
        m_objectives = Empty(details.objectives) ? u"" : QuestCoded(details.objectives);
        DecodeObjectives();
        const uint32_t description = FrameGetChild(m_frameId, QUEST_PAGE_DESCRIPTION);
        if (!Empty(details.description)) {
            FrameSendMsg(description, CTL_TEXTML_MSG_SET_TEXT,
                         QuestCoded(details.description).c_str(), nullptr);
        } else {
            FrameSendMsg(description, CTL_TEXTML_MSG_SET_TEXT, TextEncode(TEXT_NO_DESCRIPTION),
                         nullptr);
            LogMsgA(2, "No description text found for challenge %u", m_quest);
        }
        FrameInvalidateLayout(m_frameId);
        return true;
    }
    void DecodeObjectives() {
        // With nothing to decode, the lines of an earlier fill are removed here rather than in
        // OnTextDecoded.
        if (m_objectives.empty()) {
            CtlFrameListClear(FrameGetChild(m_frameId, QUEST_PAGE_TASKS));
            return;
        }
        FrameDecodeText(m_frameId, m_objectives.c_str(), DECODE_OBJECTIVES);
    }
    // Picks one of four cases: place and map, map alone, place alone, or neither, which hides the
    // line. A single name of either kind goes into TEXT_LOCATION.
    void Location(const CharCliQuestDetails& details) {
        const uint32_t line = FrameGetChild(m_frameId, QUEST_PAGE_LOCATION);
        const bool hasLocation = !Empty(details.location);
        const std::u16string location = QuestCoded(details.location);
        // The upper bound keeps a map id from outside the mission table away from
        // ConstMissionGetClientData.
        if (details.map != CHAR_QUEST_NO_MAP && details.map < MISSIONS) {
            const std::u16string map =
                TextEncode(ConstMissionGetClientData(details.map)->words[CONST_MISSION_WORD_NAME]);
            if (hasLocation)
                CtlTextSetText(line, TextEncodeParams(TEXT_LOCATION_MAP, TEXT_PARAM_CODED1,
                                                      location.c_str(), TEXT_PARAM_CODED1 + 1,
                                                      map.c_str(), 0));
            else
                CtlTextSetText(line,
                               TextEncodeParams(TEXT_LOCATION, TEXT_PARAM_CODED1, map.c_str(), 0));
            FrameShow(line, 1);
        } else if (hasLocation) {
            CtlTextSetText(line,
                           TextEncodeParams(TEXT_LOCATION, TEXT_PARAM_CODED1, location.c_str(), 0));
            FrameShow(line, 1);
        } else {
            FrameShow(line, 0);
        }
    }

    uint32_t m_quest = 0;
    std::u16string m_objectives;
};

} // namespace

uint32_t QuestChallengeEntryProc(const FrameMsgHdr* hdr, const void* arg, void* out) {
    QuestChallengeEntry* entry = QuestInstance<QuestChallengeEntry>(hdr);
    if (hdr->msgId == UI_MSG_CHAR_QUEST_MARKER_SET) {
        const auto* event = static_cast<const uint32_t*>(arg);
        // The first word of the event is the quest id; entries of other quests ignore it.
        if (entry && event && event[0] == entry->m_quest)
            entry->RefreshName();
        return 0;
    }
    bool handled = false;
    const uint32_t result = QuestEntryDispatch(entry, hdr, arg, out, &handled);
    return handled ? result : UiCtlInstanceProc<QuestChallengeEntry>(hdr, arg, out);
}

uint32_t QuestChallengePageProc(const FrameMsgHdr* hdr, const void* arg, void* out) {
    QuestChallengePage* page = QuestInstance<QuestChallengePage>(hdr);
    switch (hdr->msgId) {
    case UI_MSG_CHAR_QUEST_TEXTS: {
        const auto* event = static_cast<const uint32_t*>(arg);
        if (page && event)
            page->DetailsArrived(event[0]);
        return 0;
    }
    case QUEST_PAGE_MSG_TAG:
        // Without a page object the answer is QUEST_TAG_NONE, so the asker still receives a
        // defined tag.
        if (out)
            *static_cast<QuestTag*>(out) = page ? page->Tag() : QUEST_TAG_NONE;
        return 1;
    default:
        return UiCtlInstanceProc<QuestChallengePage>(hdr, arg, out);
    }
}
