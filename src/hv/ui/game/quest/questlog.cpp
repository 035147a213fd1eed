// The quest log window: the quest list, the selected entry's details, the active quest and
// abandoning a quest (only in an outpost, never a primary or a fixed quest).
#include <algorithm>
#include <string>

#include "base/os/win32/exe/errdump/errapi.h"
#include "engine/controls/ctlapi.h"
#include "engine/dialog/dlgapi.h"
#include "engine/text/textapi.h"
#include "hv/char/cli/charcliquest.h"
#include "hv/char/cli/charclirequest.h"
#include "hv/mission/cli/mscliapi.h"
#include "hv/ui/controls/uictlapi.h"
#include "hv/ui/game/quest/questint.h"

namespace {

// Runs the quest log window as a list view above a details view, with an abandon button between
// them. The selection lives in the list's page and is asked for each time, so the window keeps no
// copy that could go stale. A choice by the player arrives as a notification, changes the details
// and may ask for another active quest; opening the window or a client event selects in the list
// first and makes no such request. A change of details ends in AbandonState, which sets up the
// button. Abandoning goes through a dialog that holds its own quest tag, and the entry leaves the
// list only when the removal event comes.
constexpr uint32_t ABANDON_STYLE = 0x20100;
constexpr uint32_t ABANDON_CLASS_FLAG = 1;
constexpr uint32_t VIEW_STYLE = 0x20100;
constexpr uint32_t TITLE_STYLE =
    FRAME_STYLE_PARENT_LAYOUT | CTLTEXT_STYLE_BOTTOM | CTLTEXT_STYLE_SINGLE_LINE;
constexpr uint32_t TITLE_TEXT_STYLE = 8;
constexpr uint32_t TITLE_COLOR = 0xFFFFEAB8;
constexpr uint32_t CONFIRM_STYLE = 0x89000;
constexpr uint32_t TEXT_ABANDON = 1117;
constexpr uint32_t TEXT_CONFIRM = 1118;
constexpr uint32_t TEXT_NOT_OUTPOST = 1119;
constexpr uint32_t TEXT_LIST_TITLE = 1120;
constexpr uint32_t TEXT_DETAILS_TITLE = 1128;
constexpr uint32_t TEXT_FIXED = 73947;
constexpr uint32_t TEXT_YES = 23;
constexpr uint32_t TEXT_NO = 24;
constexpr float GAP_LIST = 4;
constexpr float LIST_INSET = 2;
constexpr float LIST_SHARE = 0.4f;
constexpr float LIST_MIN = 80;
constexpr float GAP_ROW = 4;
constexpr float ABANDON_MIN_WIDTH = 100;
constexpr float GAP_DETAILS = 5;

// A marker counts as missing only if both coordinates equal those of CharCliQuestNoMarker; a
// difference in x or y alone makes it a marker.
bool HasMarker(const CharCliQuestMarker& marker) {
    const CharCliQuestMarker none = CharCliQuestNoMarker();
    return !(marker.x == none.x && marker.y == none.y);
}

// Asking for index 0 is enough: 0xFFFFFFFF there means the mission has no objectives at all.
bool HasObjectives() {
    return CharCliQuestMissionEnum(0) != 0xFFFFFFFF;
}

class QuestLog : public UiCtlInstance {
public:
    // The order matters: the views come first because List() finds its frame through them, then
    // the entries, and only then the initial selection, since Show gives up on a tag the list does
    // not hold.
    void OnCreate(const FrameCreateMsg*) override {
        // Held in a local so that the pointer handed to FrameCreate stays valid for the whole
        // call.
        const std::u16string abandon = TextEncode(TEXT_ABANDON);
        const uint32_t button =
            FrameCreate(m_frameId, ABANDON_STYLE, QUEST_LOG_ABANDON, UiCtlBtnProc,
                        reinterpret_cast<uintptr_t>(abandon.c_str()), nullptr);
        FrameSetClassFlags(button, UiCtlBtnProc, ABANDON_CLASS_FLAG, 0);
        const CtlViewPageDesc listPage = {0, QuestListProc, 0};
        const uint32_t view = FrameCreate(m_frameId, VIEW_STYLE, QUEST_LOG_LIST, UiCtlViewProc,
                                          reinterpret_cast<uintptr_t>(&listPage), nullptr);
        FrameAddClass(view, UiCtlFrameArtProc, 0);
        Title(QUEST_LOG_LIST_TITLE, TEXT_LIST_TITLE);
        Title(QUEST_LOG_DETAILS_TITLE, TEXT_DETAILS_TITLE);
        FrameCreate(m_frameId, VIEW_STYLE, QUEST_LOG_DETAILS, UiCtlViewProc, 0, nullptr);
        // The iterator starts at 0 and is advanced by the enumeration itself; 0xFFFFFFFF ends the
        // loop, so a character without quests adds nothing.
        uint32_t iterator = 0;
        for (uint32_t id = CharCliQuestEnum(&iterator); id != 0xFFFFFFFF;
             id = CharCliQuestEnum(&iterator)) {
            const QuestTag tag = {QUEST_TYPE_CHALLENGE, id};
            FrameSendMsg(List(), QUEST_LIST_MSG_ADD, &tag, nullptr);
        }
        const bool mission = HasObjectives();
        if (mission)
            FrameSendMsg(List(), QUEST_LIST_MSG_ADD, &QUEST_TAG_MISSION, nullptr);
        InitialSelection(mission);
        // InitialSelection calls no Show when there is neither an active quest nor a mission; this
        // call then hides the button.
        AbandonState();
        for (uint32_t event : {UI_MSG_CHAR_QUEST_ADDED, UI_MSG_CHAR_QUEST_REMOVED,
                               UI_MSG_CHAR_QUEST_ACTIVE, UI_MSG_CHAR_QUEST_MISSION_ADDED})
            FrameRegisterMsg(m_frameId, event);
    }
    void OnChildNotify(const FrameNotifyMsg* msg) override {
        switch (msg->childCode) {
        case QUEST_LOG_ABANDON:
            if (msg->notifyId == CTL_BTN_NOTIFY_CLICK)
                Abandon();
            return;
        // Only the button 5 notification, the one labelled with TEXT_YES, leads to a request;
        // other answers are ignored here.
        case QUEST_LOG_CONFIRM:
            if (msg->notifyId == DLG_MSG_NOTIFY_BTN5)
                Confirmed(msg->frameId);
            return;
        case QUEST_LOG_LIST:
            if (msg->notifyId == QUEST_LIST_NOTIFY_LOST) {
                Show(QUEST_TAG_NONE, false);
            } else if (msg->notifyId == QUEST_LIST_NOTIFY_CHOSEN && msg->param1) {
                // Copied out of the notification first, so Show and Activate work on the same tag.
                // The list has already made the selection, hence tell is false.
                const QuestTag tag = *reinterpret_cast<const QuestTag*>(msg->param1);
                Show(tag, false);
                Activate(tag);
            }
            return;
        default:
            return;
        }
    }
    // Works from the top edge downwards: y grows upwards, so top starts at the client height and
    // shrinks with each row. With a height of 500 and a list title of 20, the title sits at y 480
    // and the list starts below 476.
    void OnLayout(const FrameLayoutMsg* msg) override {
        const float width = msg->clientWidth;
        float top = msg->clientHeight;
        // Takes the upper edge and turns it into the lower one that FrameSetRect wants. Sizes are
        // clamped at 0 because a small window can drive them negative.
        auto place = [](uint32_t frame, float x, float yTop, float w, float h) {
            FrameSetRect(frame, {x, yTop - h}, {std::max(0.0f, w), std::max(0.0f, h)});
        };
        if (const uint32_t title = Child(QUEST_LOG_LIST_TITLE)) {
            const float h = FrameMeasure(title, {width, top}).y;
            place(title, 0, top, width, h);
            top -= h;
        }
        top -= GAP_LIST;
        if (const uint32_t view = Child(QUEST_LOG_LIST)) {
            // The list may take 40 percent of the height that is left, but at least LIST_MIN. With
            // top at 476 the band is 190.4: a list measuring 300 gets 190.4, one of 120 keeps 120
            // and one of 50 is raised to 80.
            const float band = std::max(0.0f, top) * LIST_SHARE;
            const float h =
                std::max(LIST_MIN, FrameMeasure(view, {width - 2 * LIST_INSET, band}).y);
            const float shown = std::min(h, std::max(band, LIST_MIN));
            place(view, LIST_INSET, top, width - 2 * LIST_INSET, shown);
            top -= shown;
        }
        top -= GAP_ROW;
        float row = 0;
        if (const uint32_t title = Child(QUEST_LOG_DETAILS_TITLE))
            row = FrameMeasure(title, {width, top}).y;
        const uint32_t button = Child(QUEST_LOG_ABANDON);
        FramePoint buttonSize = {0, 0};
        // A hidden button takes no room, so the details title gets the full width. With a width of
        // 400 and a button measuring 70, the button is widened to 100 at x 300 and the title keeps
        // 300.
        if (button && FrameIsShown(button)) {
            buttonSize = FrameMeasure(button, {width, top});
            buttonSize.x = std::max(buttonSize.x, ABANDON_MIN_WIDTH);
            row = std::max(row, buttonSize.y);
            place(button, width - buttonSize.x, top, buttonSize.x, row);
        }
        if (const uint32_t title = Child(QUEST_LOG_DETAILS_TITLE))
            place(title, 0, top, width - buttonSize.x, row);
        top -= row + GAP_DETAILS;
        // The details fill what remains down to y 0; once top is negative their height becomes 0.
        if (const uint32_t details = Child(QUEST_LOG_DETAILS))
            place(details, 0, top, width, top);
    }

    void OnEvent(uint32_t msgId, const void* arg) {
        if (!arg)
            return;
        // Only the leading word of the event record is read, as the quest's id. The mission event
        // makes no use of it, but is still dropped when arg is null.
        const uint32_t id = *static_cast<const uint32_t*>(arg);
        const QuestTag quest = {QUEST_TYPE_CHALLENGE, id};
        switch (msgId) {
        case UI_MSG_CHAR_QUEST_ADDED:
            FrameSendMsg(List(), QUEST_LIST_MSG_ADD, &quest, nullptr);
            Show(quest, true);
            return;
        case UI_MSG_CHAR_QUEST_REMOVED: {
            FrameSendMsg(List(), QUEST_LIST_MSG_REMOVE, &quest, nullptr);
            const uint32_t confirm = Child(QUEST_LOG_CONFIRM);
            // The dialog is closed only if it asks about the quest that went; a question about
            // another quest stays open.
            QuestTag asked = QUEST_TAG_NONE;
            if (confirm)
                FrameSendMsg(confirm, QUEST_CONFIRM_MSG_GET_TAG, nullptr, &asked);
            if (confirm && asked == quest)
                FrameDestroy(confirm);
            AbandonState();
            return;
        }
        case UI_MSG_CHAR_QUEST_ACTIVE:
            Show(quest, true);
            return;
        case UI_MSG_CHAR_QUEST_MISSION_ADDED:
            FrameSendMsg(List(), QUEST_LIST_MSG_ADD, &QUEST_TAG_MISSION, nullptr);
            // The mission is a single entry, and it takes the selection only when nothing is
            // selected, so a quest being read is not replaced.
            if (Selected() == QUEST_TAG_NONE)
                Show(QUEST_TAG_MISSION, true);
            return;
        default:
            return;
        }
    }

private:
    uint32_t List() const {
        const uint32_t view = Child(QUEST_LOG_LIST);
        return view ? CtlViewGetPage(view) : 0;
    }
    // The tag is preset to QUEST_TAG_NONE, so a list that gives no answer reads as nothing
    // selected.
    QuestTag Selected() const {
        QuestTag tag = QUEST_TAG_NONE;
        FrameSendMsg(List(), QUEST_LIST_MSG_SELECTED, nullptr, &tag);
        return tag;
    }
    void Title(uint32_t code, uint32_t text) {
        const std::u16string coded = TextEncode(text);
        // The text control is created from an array of text pointers, not from the text itself.
        const char16_t* record[1] = {coded.c_str()};
        const uint32_t title = FrameCreate(m_frameId, TITLE_STYLE, code, CtlTextProc,
                                           reinterpret_cast<uintptr_t>(record), nullptr);
        FrameSetTextStyle(title, TITLE_TEXT_STYLE);
        CtlTextSetColor(title, &TITLE_COLOR);
    }
    // An active quest with a marker comes first, then the mission, then an active quest without a
    // marker. An active id that CharCliQuestFind does not know counts as no active quest.
    void InitialSelection(bool mission) {
        uint32_t active = 0, map = 0;
        CharCliQuestMarker marker = CharCliQuestNoMarker();
        if (CharCliQuestGetActive(&active, &marker, &map) && CharCliQuestFind(active)) {
            if (HasMarker(marker) || !mission)
                Show({QUEST_TYPE_CHALLENGE, active}, true);
            else
                Show(QUEST_TAG_MISSION, true);
        } else if (mission) {
            Show(QUEST_TAG_MISSION, true);
        }
    }
    // The details show the tag; with tell, the list selects it too.
    void Show(const QuestTag& tag, bool tell) {
        if (tell) {
            FrameSendMsg(List(), QUEST_LIST_MSG_SELECT, &tag, nullptr);
            if (!(tag == QUEST_TAG_NONE) && !(Selected() == tag))
                return; // a quest the list does not hold keeps the details as they are
        }
        const uint32_t view = Child(QUEST_LOG_DETAILS);
        const uint32_t page = view ? CtlViewGetPage(view) : 0;
        QuestTag shown = QUEST_TAG_NONE;
        if (page)
            FrameSendMsg(page, QUEST_PAGE_MSG_TAG, nullptr, &shown);
        // A page that already shows the tag is kept rather than built again. Without a page, shown
        // stays QUEST_TAG_NONE, so clearing empty details does nothing.
        if (!(shown == tag) && view) {
            if (tag.questType == QUEST_TYPE_CHALLENGE)
                CtlViewSetPage(view, 0, QuestChallengePageProc, reinterpret_cast<uintptr_t>(&tag));
            else if (tag.questType == QUEST_TYPE_MISSION)
                CtlViewSetPage(view, 0, QuestMissionPageProc, reinterpret_cast<uintptr_t>(&tag));
            else
                CtlViewSetPage(view, 0, nullptr, 0);
        }
        AbandonState();
    }
    // Reached only from a choice in the list. The mission is not a quest that can be active, so
    // choosing it clears the active one; choosing the quest that is already active sends nothing.
    void Activate(const QuestTag& tag) {
        if (tag.questType == QUEST_TYPE_MISSION) {
            CharCliQuestClearActive();
            return;
        }
        if (tag.questType != QUEST_TYPE_CHALLENGE)
            return;
        uint32_t active = 0, map = 0;
        CharCliQuestMarker marker = CharCliQuestNoMarker();
        if (CharCliQuestGetActive(&active, &marker, &map) && active == tag.challengeCode)
            return;
        CharCliQuestSelect(tag.challengeCode);
    }
    // Leaves the button in one of three states: hidden, enabled without a tooltip, or disabled
    // with the reason as its tooltip. It must run after whatever changes the selection.
    void AbandonState() {
        const uint32_t button = Child(QUEST_LOG_ABANDON);
        const QuestTag tag = Selected();
        CharCliQuestInfo info = {u"", u"", 0};
        // The type is tested first, so only a challenge code is looked up, and the flags are read
        // only after the lookup succeeded.
        if (tag.questType != QUEST_TYPE_CHALLENGE ||
            !CharCliQuestGetInfo(tag.challengeCode, &info) || (info.flags & QUEST_FLAG_PRIMARY)) {
            FrameShow(button, 0);
            FrameInvalidateLayout(m_frameId);
            return;
        }
        FrameShow(button, 1);
        uint32_t tip = 0;
        // The fixed flag wins over the map: a fixed quest gives that reason outside an outpost
        // too.
        if (info.flags & QUEST_FLAG_NO_ABANDON)
            tip = TEXT_FIXED;
        else if (MissionCliGetMap() != MISSION_MAP_OUTPOST)
            tip = TEXT_NOT_OUTPOST;
        FrameEnable(button, tip == 0);
        if (tip) {
            // The tooltip keeps a copy of the text itself, terminator included.
            const std::u16string text = TextEncode(tip);
            FrameSetTooltip(button, 0, UiTipProc, text.c_str(),
                            uint32_t((text.size() + 1) * sizeof(char16_t)));
            FrameSetTooltipPlacement(button, 4, 2, {0, 0});
        } else {
            FrameClearTooltip(button);
        }
        // OnLayout reserves room only for a shown button, so a change of visibility needs a new
        // layout on both ways out.
        FrameInvalidateLayout(m_frameId);
    }
    void Abandon() {
        // The button is disabled outside outposts; a late press does nothing.
        if (MissionCliGetMap() != MISSION_MAP_OUTPOST)
            return;
        const QuestTag tag = Selected();
        if (tag.questType != QUEST_TYPE_CHALLENGE)
            return;
        // A second press replaces the open question, which keeps Child(QUEST_LOG_CONFIRM)
        // unambiguous.
        if (const uint32_t old = Child(QUEST_LOG_CONFIRM))
            FrameDestroy(old);
        const char16_t* text = TextEncode(TEXT_CONFIRM);
        const uint32_t box =
            FrameCreate(m_frameId, CONFIRM_STYLE, QUEST_LOG_CONFIRM, QuestAbandonDialogProc,
                        reinterpret_cast<uintptr_t>(&text), nullptr);
        // The box is checked again after each message, because handling one may destroy the frame.
        if (!box || !FrameIsValid(box))
            return;
        FrameAddClass(box, UiCtlDlgProc, 0);
        FrameSendMsg(box, DLG_MSG_SET_BTN5_TEXT, TextEncode(TEXT_YES), nullptr);
        if (!FrameIsValid(box))
            return;
        FrameSendMsg(box, DLG_MSG_SET_BTN2_TEXT, TextEncode(TEXT_NO), nullptr);
        if (FrameIsValid(box))
            FrameSendMsg(box, QUEST_CONFIRM_MSG_SET_TAG, &tag, nullptr);
    }
    // Takes the quest from the box and not from the selection, which may have moved on while the
    // question was open. A box without a tag sends nothing.
    void Confirmed(uint32_t box) {
        QuestTag tag = QUEST_TAG_NONE;
        FrameSendMsg(box, QUEST_CONFIRM_MSG_GET_TAG, nullptr, &tag);
        if (tag.questType == QUEST_TYPE_CHALLENGE)
            CharCliQuestAbandon(tag.challengeCode);
    }
};

// Allocated when the dialog is created and owned by its frame's param slot until the destroy
// message.
struct ConfirmTag {
    QuestTag tag = QUEST_TAG_NONE;
};

} // namespace

// The four client events bypass the instance proc and go to OnEvent. A further event needs its
// registration in OnCreate and a case both here and in OnEvent.
uint32_t Quest(const FrameMsgHdr* hdr, const void* arg, void* out) {
    switch (hdr->msgId) {
    case UI_MSG_CHAR_QUEST_ADDED:
    case UI_MSG_CHAR_QUEST_REMOVED:
    case UI_MSG_CHAR_QUEST_ACTIVE:
    case UI_MSG_CHAR_QUEST_MISSION_ADDED:
        if (QuestLog* log = QuestInstance<QuestLog>(hdr))
            log->OnEvent(hdr->msgId, arg);
        return 0;
    default:
        return UiCtlInstanceProc<QuestLog>(hdr, arg, out);
    }
}

// The abandon confirmation keeps the quest it asks about.
uint32_t QuestAbandonDialogProc(const FrameMsgHdr* hdr, const void* arg, void* out) {
    switch (hdr->msgId) {
    case FRAME_MSG_BASE_QUERY:
        *static_cast<const FrameBaseQueryMsg*>(arg)->baseProc = UiCtlMsgDlgProc;
        break;
    case FRAME_MSG_CREATE:
        if (hdr->param)
            *hdr->param = reinterpret_cast<uintptr_t>(new ConfirmTag());
        break;
    // The slot is zeroed after the delete, so a later tag query answers QUEST_TAG_NONE instead of
    // reading freed memory.
    case FRAME_MSG_DESTROY:
        if (hdr->param && *hdr->param) {
            delete reinterpret_cast<ConfirmTag*>(*hdr->param);
            *hdr->param = 0;
        }
        break;
    case QUEST_CONFIRM_MSG_SET_TAG:
        if (hdr->param && *hdr->param && arg)
            reinterpret_cast<ConfirmTag*>(*hdr->param)->tag = *static_cast<const QuestTag*>(arg);
        return 1;
    case QUEST_CONFIRM_MSG_GET_TAG:
        if (out)
            *static_cast<QuestTag*>(out) = hdr->param && *hdr->param
                                               ? reinterpret_cast<ConfirmTag*>(*hdr->param)->tag
                                               : QUEST_TAG_NONE;
        return 1;
    default:
        break;
    }
    return FrameDefProc(hdr, arg, out);
}
