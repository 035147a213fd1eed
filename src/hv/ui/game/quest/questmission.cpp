// The mission: its entry in the list and its page of objectives, which follows the objective
// events. An objective's text comes from the server: an empty one shows text 1.
#include <string>

#include "base/os/win32/exe/errdump/errapi.h"
#include "engine/controls/ctlapi.h"
#include "engine/text/textapi.h"
#include "hv/char/cli/charcliquest.h"
#include "hv/ui/controls/uictlapi.h"
#include "hv/ui/game/quest/questint.h"

namespace {

// Shows the mission in the quest log: a list entry with a fixed name, and a page with one task
// line per objective. The page fills itself from the character client when created, then registers
// for the added, done and text events, which its proc turns into calls of Add, Done and Text. The
// lines are items of a frame list inside a view, keyed by objective id, so these three look the
// list up through List first. The page keeps no objective state of its own; the client's records
// and the task frames hold it.
constexpr uint32_t TEXT_MISSION_ENTRY = 1122;
constexpr uint32_t TEXT_EMPTY_OBJECTIVE = 1;
constexpr uint32_t FLAG_BULLET = 1;
constexpr uint32_t FLAG_DONE = 2;

class QuestMissionEntry : public QuestEntry {
public:
    QuestTag Tag() const override { return QUEST_TAG_MISSION; }
    std::u16string CodedName() const override { return TextEncode(TEXT_MISSION_ENTRY); }
    bool Guide() const override { return false; }
};

// The objective's text, or text 1 for an empty one the server sent.
std::u16string ObjectiveText(const char16_t* text) {
    // Null and empty both give text 1. A text that is present but malformed takes the other
    // branch, where QuestCoded logs it and answers text 0 instead.
    return text && *text ? QuestCoded(text) : std::u16string(TextEncode(TEXT_EMPTY_OBJECTIVE));
}

class QuestMissionPage : public UiCtlInstance {
public:
    void OnCreate(const FrameCreateMsg* msg) override {
        const auto* tag = reinterpret_cast<const QuestTag*>(msg->createParam);
        ASSERTMSG(tag && tag->questType == QUEST_TYPE_MISSION,
                  "tag->questType == QUEST_TYPE_MISSION");
        const CtlViewPageDesc page = {0, CtlFrameListProc, 0};
        // The view has to exist before the loop below, because Add finds its list through this
        // child and returns without adding when there is none.
        FrameCreate(m_frameId, 0, QUEST_MISSION_VIEW, UiCtlViewProc,
                    reinterpret_cast<uintptr_t>(&page), nullptr);
        for (uint32_t index = 0;; ++index) {
            const uint32_t id = CharCliQuestMissionEnum(index);
            if (id == 0xFFFFFFFF)
                break;
            if (const CharCliQuestMission* objective = CharCliQuestMissionGet(id))
                Add(id, objective->text.c_str(), objective->flags);
        }
        for (uint32_t event : {UI_MSG_CHAR_QUEST_MISSION_ADDED, UI_MSG_CHAR_QUEST_MISSION_DONE,
                               UI_MSG_CHAR_QUEST_MISSION_TEXT})
            FrameRegisterMsg(m_frameId, event);
    }
    void OnLayout(const FrameLayoutMsg* msg) override {
        if (const uint32_t view = FrameGetChild(m_frameId, QUEST_MISSION_VIEW)) {
            const FramePoint size = FrameMeasure(view, {msg->clientWidth, msg->clientHeight});
            // y grows upward, so this puts the view against the upper edge: a view 120 high in a
            // client height of 300 spans 180 to 300.
            FrameSetRect(view, {0, msg->clientHeight - size.y}, size);
        }
    }
    void OnMeasure(const FrameMeasureMsg* msg) override {
        const uint32_t view = FrameGetChild(m_frameId, QUEST_MISSION_VIEW);
        *msg->desired = view ? FrameMeasure(view, {msg->availWidth, msg->availHeight})
                             : FramePoint{msg->availWidth, 0};
    }

    uint32_t List() const {
        const uint32_t view = FrameGetChild(m_frameId, QUEST_MISSION_VIEW);
        return view ? CtlViewGetPage(view) : 0;
    }
    void Add(uint32_t id, const char16_t* text, uint32_t flags) {
        const uint32_t list = List();
        // An id already listed is left as it is, so an added event for an objective read in
        // OnCreate makes no second line and does not change the first one's text.
        if (!list || CtlFrameListGetItemFrameId(list, id))
            return;
        const std::u16string coded = ObjectiveText(text);
        // params points into coded, which therefore has to live until the item is added. Flags 3
        // give a done line with a bullet, flags 2 a done line without one, flags 0 an open line
        // without one.
        const QuestTaskParams params = {coded.c_str(), flags & FLAG_DONE ? 1u : 0u};
        const uint32_t style = flags & FLAG_BULLET ? 0 : QUEST_TASK_STYLE_NO_BULLET;
        CtlFrameListAddItem(list, style, id, QuestTaskProc, reinterpret_cast<uintptr_t>(&params));
    }
    void Done(uint32_t id) {
        // The 1 is the pointer value itself, not an address; QuestTaskProc only compares it with
        // 0.
        if (const uint32_t task = List() ? CtlFrameListGetItemFrameId(List(), id) : 0)
            FrameSendMsg(task, QUEST_TASK_MSG_DONE, reinterpret_cast<const void*>(1), nullptr);
    }
    void Text(uint32_t id) {
        const uint32_t task = List() ? CtlFrameListGetItemFrameId(List(), id) : 0;
        // This event brings just the id, so the text is read from the client's record, which must
        // already hold the new one.
        const CharCliQuestMission* objective = CharCliQuestMissionGet(id);
        if (!task || !objective)
            return;
        const std::u16string coded = ObjectiveText(objective->text.c_str());
        FrameSendMsg(task, QUEST_TASK_MSG_TEXT, coded.c_str(), nullptr);
    }
};

} // namespace

uint32_t QuestMissionEntryProc(const FrameMsgHdr* hdr, const void* arg, void* out) {
    QuestMissionEntry* entry = QuestInstance<QuestMissionEntry>(hdr);
    bool handled = false;
    // handled tells a genuine result of 0 from a message the entry did not take; the latter goes
    // on to the instance proc.
    const uint32_t result = QuestEntryDispatch(entry, hdr, arg, out, &handled);
    return handled ? result : UiCtlInstanceProc<QuestMissionEntry>(hdr, arg, out);
}

uint32_t QuestMissionPageProc(const FrameMsgHdr* hdr, const void* arg, void* out) {
    QuestMissionPage* page = QuestInstance<QuestMissionPage>(hdr);
    switch (hdr->msgId) {
    case UI_MSG_CHAR_QUEST_MISSION_ADDED: {
        const auto* event = static_cast<const CharCliQuestMissionEvent*>(arg);
        if (page && event)
            page->Add(event->id, event->text, event->flags);
        return 0;
    }
    case UI_MSG_CHAR_QUEST_MISSION_DONE:
        if (page && arg)
            page->Done(*static_cast<const uint32_t*>(arg));
        return 0;
    case UI_MSG_CHAR_QUEST_MISSION_TEXT:
        if (page && arg)
            page->Text(*static_cast<const uint32_t*>(arg));
        return 0;
    case QUEST_PAGE_MSG_TAG:
        if (out)
            *static_cast<QuestTag*>(out) = page ? QUEST_TAG_MISSION : QUEST_TAG_NONE;
        return 1;
    default:
        return UiCtlInstanceProc<QuestMissionPage>(hdr, arg, out);
    }
}
