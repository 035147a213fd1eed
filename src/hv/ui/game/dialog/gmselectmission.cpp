/*
 * Builds the window in which the player picks a mission and a foe, or leaves either to chance. The
 * create parameter brings the server's two lists; unknown missions are dropped, the rest become
 * rows of a frame list, and the foes go to a panel with a drop list. A click on a row travels as a
 * notification through the list to the window, which passes the mission on to the panel. OK, or a
 * double click on a row, resolves the random picks, notifies the parent with the result and closes
 * the window. Several notifications can destroy the sender, so code after them works with a saved
 * frame id.
 */
#include "hv/ui/game/dialog/gmselectmission.h"

#include <algorithm>
#include <cmath>
#include <cstddef>

#include "base/os/win32/exe/errdump/errapi.h"
#include "base/rtl/log.h"
#include "base/rtl/rand.h"
#include "engine/controls/ctlapi.h"
#include "engine/controls/ctlinstance.h"
#include "engine/text/textapi.h"
#include "hv/const/constcontent.h"
#include "hv/const/constmission.h"
#include "hv/party/cli/pycliapi.h"
#include "hv/ui/controls/uictlapi.h"
#include "hv/ui/game/controls/gmctlselection.h"

namespace {

constexpr uint32_t SELECT_MISSION_TEXT_OK = 31436;
constexpr uint32_t SELECT_MISSION_TEXT_CANCEL = 24;
constexpr uint32_t TEXT_RANDOM_NAME = 841;
constexpr uint32_t TEXT_RANDOM_DESCRIPTION = 840;
constexpr uint32_t TEXT_FOE_RANDOM = 838;
constexpr uint32_t TEXT_FOE_DESCRIPTION = 839;
constexpr uint32_t TEXT_FOE_LABEL = 837;
constexpr uint32_t SELECT_MISSION_STYLE_BUTTON = 0x20100;
constexpr uint32_t SELECT_MISSION_STYLE_VIEW = 0x20000;
constexpr uint32_t SELECT_MISSION_STYLE_LIST = 0x18000;
constexpr uint32_t STYLE_PANEL = FRAME_STYLE_PARENT_LAYOUT;
constexpr uint32_t STYLE_TEXT_VIEW = 0x20100;
constexpr uint32_t STYLE_LABEL = FRAME_STYLE_PARENT_LAYOUT | CTLTEXT_STYLE_SINGLE_LINE;
constexpr uint32_t STYLE_PICTURE = FRAME_STYLE_PARENT_LAYOUT;
// Shared by the name in a row and the mission name in the foe panel, so both look alike.
constexpr uint32_t NAME_TEXT_STYLE = 8;
constexpr uint32_t FOE_WORDS = 3; // value, name text, description text
constexpr float BUTTON_WIDTH = 100;
constexpr float SELECT_MISSION_ENTRY_HEIGHT = 100;
constexpr float PANEL_HEIGHT = 160;

// Entry children.
constexpr uint32_t ENTRY_HIGHLIGHT = 0;
constexpr uint32_t ENTRY_DESCRIPTION = 1;
constexpr uint32_t ENTRY_NAME = 2;
constexpr uint32_t ENTRY_PICTURE = 3;
// The frame list's messages to its items.
constexpr uint32_t ITEM_MSG_UNSELECTED = 70;
constexpr uint32_t ITEM_MSG_SELECTED = 71;

// The party client's offered choices open the window as they are.
static_assert(sizeof(GmSelectMissionLists) == sizeof(PartyCliChoices) &&
              offsetof(GmSelectMissionLists, foes) == offsetof(PartyCliChoices, details));

// One group of three words from the server's flat foe list. The value goes back with the choice;
// name and description are text ids.
struct FoeOption {
    uint32_t value, name, description;
};

// The random entry has no row in the mission table, so it must be caught before the lookup. Any
// other id is used without a range check here and has to have passed GmSelectMissionOffered first.
uint32_t MissionText(uint32_t mission, unsigned word, uint32_t randomText) {
    if (mission == GM_SELECT_MISSION_RANDOM)
        return randomText;
    return ConstMissionGetClientData(mission)->words[word];
}

// The text controls take the address of a text pointer, and this one static slot provides it. The
// next call overwrites the slot, so hand the result to FrameCreate at once and never keep it or
// use two results together.
const char16_t* const* Coded(uint32_t stringId) {
    static const char16_t* s_text[1];
    s_text[0] = TextEncode(stringId);
    return s_text;
}

// A missing child leaves the margins as they are, so its room goes to the children placed after
// it. The parameters are a copy: a caller that needs the values written back, such as the placed
// height, must call FramePlaceInMargins itself.
void SelectMissionPlace(uint32_t child, uint32_t flags, FrameRectF* margins,
                        FrameMarginsParams params = {}) {
    if (child)
        FramePlaceInMargins(child, flags, margins, &params);
}

// Returns the view, not the text control. The text is the view's page, so changing it later goes
// through CtlViewGetPage, as ShowDescription does.
uint32_t TextView(uint32_t parent, uint32_t code, uint32_t stringId) {
    const CtlViewPageDesc page = {0, CtlTextMlProc, reinterpret_cast<uintptr_t>(Coded(stringId))};
    return FrameCreate(parent, STYLE_TEXT_VIEW, code, UiCtlViewProc,
                       reinterpret_cast<uintptr_t>(&page), nullptr);
}

// One row of the mission list. It doesn't decide about its own selection: a click only notifies
// the list, and the highlight changes when the list sends its selected or unselected message.
class SelectEntry : public CtlInstance {
public:
    void OnCreate(uintptr_t createParam) {
        // The parameter is the mission id itself, not a pointer to one.
        const uint32_t mission = uint32_t(createParam);
        const uint32_t highlight =
            FrameCreate(m_frameId, 0, ENTRY_HIGHLIGHT, GmCtlSelectionProc, 0, nullptr);
        FrameSetDepth(highlight, -1);
        const uint32_t view =
            TextView(m_frameId, ENTRY_DESCRIPTION,
                     MissionText(mission, CONST_MISSION_WORD_DESCRIPTION, TEXT_RANDOM_DESCRIPTION));
        const uint32_t name =
            FrameCreate(m_frameId, STYLE_LABEL, ENTRY_NAME, CtlTextProc,
                        reinterpret_cast<uintptr_t>(
                            Coded(MissionText(mission, CONST_MISSION_WORD_NAME, TEXT_RANDOM_NAME))),
                        nullptr);
        FrameSetTextStyle(name, NAME_TEXT_STYLE);
        const uint32_t picture = FrameCreate(m_frameId, STYLE_PICTURE, ENTRY_PICTURE,
                                             UiCtlMissionPictureProc, mission, nullptr);
        // The view's page is a frame of its own, so it is named beside its view; otherwise it
        // would keep the clicks made on the description.
        for (uint32_t child : {highlight, view, CtlViewGetPage(view), name, picture})
            FrameSetMouseFlags(child, 0, ~0u); // the entry takes the clicks
    }
    bool OnLayout(const FrameLayoutMsg* msg) {
        // Half a line, rounded up to a whole number: a font height of 15 gives 8.
        const float g = FrameGetFontHeight(m_frameId), h = std::ceil(g / 2);
        FrameRectF m = {0, 0, msg->clientWidth, msg->clientHeight};
        const FrameRectF whole = m;
        SelectMissionPlace(Child(ENTRY_HIGHLIGHT), 0x60, &m);
        // The highlight lies under the whole row, so whatever its placement took from the margins
        // is undone before the picture and the texts share the space.
        m = whole;
        SelectMissionPlace(Child(ENTRY_PICTURE), 0xC4, &m);
        FrameMarginsInset(h, FRAME_MARGINS_LEFT, &m);
        FrameMarginsInset(h, FRAME_MARGINS_UPPER, &m);
        FrameMarginsInset(g, FRAME_MARGINS_LOWER, &m);
        SelectMissionPlace(Child(ENTRY_NAME), 0x114, &m);
        // Moves the upper edge down by a line, so that the description starts below the name.
        FrameMarginsInset(g, FRAME_MARGINS_UPPER, &m);
        SelectMissionPlace(Child(ENTRY_DESCRIPTION), 0x130, &m);
        return true;
    }
    // All rows are equally high, however long the description is; a long one has to make do with
    // its view.
    bool OnMeasure(const FrameMeasureMsg* msg) {
        *msg->desired = {msg->availWidth, SELECT_MISSION_ENTRY_HEIGHT};
        return true;
    }
    bool OnMessage(const FrameMsgHdr* hdr, const void* arg, void*, uint32_t*) {
        switch (hdr->msgId) {
        case FRAME_MSG_HOVER:
            FrameSendMsg(Child(ENTRY_HIGHLIGHT), GM_CTL_SELECTION_MSG_SET_HIGHLIGHTED, arg,
                         nullptr);
            return false;
        // The comparison turns the two messages into one flag, 1 for selected and 0 for
        // unselected.
        case ITEM_MSG_UNSELECTED:
        case ITEM_MSG_SELECTED:
            FrameSendMsg(Child(ENTRY_HIGHLIGHT), GM_CTL_SELECTION_MSG_SET_ACTIVE,
                         reinterpret_cast<const void*>(uintptr_t(hdr->msgId == ITEM_MSG_SELECTED)),
                         nullptr);
            return false;
        case FRAME_MSG_MOUSE_DOWN: {
            const auto* mouse = static_cast<const FrameMouseMsg*>(arg);
            if (mouse->button != 0)
                return false;
            // Either notification may end in the destruction of this frame and this object, so the
            // id is copied first and no member is touched afterwards.
            const uint32_t id = m_frameId;
            FrameNotify(id, GM_SELECT_ENTRY_NOTIFY_SELECT, 0, 0);
            // The selection comes first, so that the activation which follows confirms this row
            // and not the one chosen before.
            if ((mouse->doubleClick & 1) && FrameIsValid(id))
                FrameNotify(id, GM_SELECT_ENTRY_NOTIFY_ACTIVATE, 0, 0);
            return false;
        }
        default:
            return false;
        }
    }

private:
};

// The foe panel: a drop list, the description of the chosen foe and the name of the chosen
// mission. List index 0 is the random entry, so option i stands at index i + 1, and each way back
// to m_options subtracts 1.
class SelectFoe : public CtlInstance {
public:
    void OnCreate(uintptr_t createParam) {
        const auto* foes = reinterpret_cast<const std::vector<FoeOption>*>(createParam);
        // Value divides by the number of options, so an empty list must never get this far;
        // SelectMission closes itself before it would create such a panel.
        ASSERTMSG(foes && !foes->empty(), "createParam.Count()");
        // A copy is needed because the caller's vector is a local that ends with its OnCreate.
        m_options = *foes;
        const uint32_t list =
            FrameCreate(m_frameId, STYLE_PANEL, GM_SELECT_FOE_LIST, UiCtlDropListProc, 0, nullptr);
        const CtlDropListAddMsg random = {TextEncode(TEXT_FOE_RANDOM), 0};
        FrameSendMsg(list, CTL_DROPLIST_MSG_ADD, &random, nullptr);
        for (uint32_t i = 0; i < m_options.size(); ++i) {
            const CtlDropListAddMsg option = {TextEncode(m_options[i].name), i + 1};
            FrameSendMsg(list, CTL_DROPLIST_MSG_ADD, &option, nullptr);
        }
        // Starts on the random entry, so the panel can name a foe even if the player never opens
        // the list.
        FrameSendMsg(list, CTL_DROPLIST_MSG_SET_SELECTION, reinterpret_cast<const void*>(0),
                     nullptr);
        TextView(m_frameId, GM_SELECT_FOE_DESCRIPTION, TEXT_FOE_DESCRIPTION);
        FrameCreate(m_frameId, STYLE_LABEL, GM_SELECT_FOE_LABEL, CtlTextProc,
                    reinterpret_cast<uintptr_t>(Coded(TEXT_FOE_LABEL)), nullptr);
        // Has no text until the window reports a selected mission.
        const uint32_t mission =
            FrameCreate(m_frameId, STYLE_LABEL, GM_SELECT_FOE_MISSION, CtlTextProc, 0, nullptr);
        FrameSetTextStyle(mission, NAME_TEXT_STYLE);
    }
    bool OnLayout(const FrameLayoutMsg* msg) {
        const float g = FrameGetFontHeight(m_frameId), h = std::ceil(g / 2);
        FrameRectF m = {0, 0, msg->clientWidth, msg->clientHeight};
        FrameMarginsInset(h, FRAME_MARGINS_LEFT, &m);
        FrameMarginsInset(g, FRAME_MARGINS_UPPER, &m);
        FrameMarginsInset(h, FRAME_MARGINS_LOWER, &m);
        SelectMissionPlace(Child(GM_SELECT_FOE_MISSION), 0x114, &m);
        FrameMarginsInset(h, FRAME_MARGINS_LEFT, &m);
        FrameMarginsInset(h, FRAME_MARGINS_UPPER, &m);
        FrameMarginsParams drop = {};
        // Label and drop list share a line inside this copy. The original keeps its full width for
        // the description below them.
        FrameRectF row = m;
        SelectMissionPlace(Child(GM_SELECT_FOE_LABEL), 0x86, &row);
        FrameMarginsInset(h, FRAME_MARGINS_LEFT, &row);
        // Called directly because the height the list took is read back from drop. A list 20 high
        // with a half line of 8 moves the description down by 28; without a list the height stays
        // 0 and only the 8 remain.
        if (const uint32_t list = Child(GM_SELECT_FOE_LIST))
            FramePlaceInMargins(
                list, FRAME_MARGINS_UPPER | FRAME_MARGINS_FULL_WIDTH | FRAME_MARGINS_TAKE_HEIGHT,
                &row, &drop);
        FrameMarginsInset(drop.height + h, FRAME_MARGINS_UPPER, &m);
        SelectMissionPlace(Child(GM_SELECT_FOE_DESCRIPTION), 0x130, &m);
        return true;
    }
    bool OnMeasure(const FrameMeasureMsg* msg) {
        *msg->desired = {msg->availWidth, PANEL_HEIGHT};
        return true;
    }
    bool OnMessage(const FrameMsgHdr* hdr, const void* arg, void* out, uint32_t*) {
        switch (hdr->msgId) {
        // While the random entry is selected each request draws again, so two requests may give
        // two different foes. Ask once per choice.
        case GM_SELECT_FOE_MSG_VALUE:
            ASSERTMSG(out, "selectedOptionValue");
            *static_cast<uint32_t*>(out) = Value();
            return false;
        case GM_SELECT_FOE_MSG_MISSION: {
            // The id travels in the pointer argument itself. The random entry is allowed and shows
            // its own name.
            const uint32_t mission = uint32_t(reinterpret_cast<uintptr_t>(arg));
            CtlTextSetText(
                Child(GM_SELECT_FOE_MISSION),
                TextEncode(MissionText(mission, CONST_MISSION_WORD_NAME, TEXT_RANDOM_NAME)));
            return false;
        }
        case FRAME_MSG_CHILD_NOTIFY: {
            const auto* note = static_cast<const FrameNotifyMsg*>(arg);
            if (note->childCode == GM_SELECT_FOE_LIST &&
                note->notifyId == CTL_DROPLIST_NOTIFY_CHANGED)
                ShowDescription(uint32_t(note->param1));
            return false;
        }
        default:
            return false;
        }
    }

private:
    uint32_t Value() const {
        const uint32_t index = uint32_t(FrameSendMsg(
            Child(GM_SELECT_FOE_LIST), CTL_DROPLIST_MSG_GET_SELECTION, nullptr, nullptr));
        // An empty selection counts as random. With 5 options a random number of 13 picks
        // m_options[3]; a selected index of 3 picks m_options[2].
        if (index == 0 || index == CTL_DROPLIST_INDEX_NULL)
            return m_options[RandomGetU32() % m_options.size()].value;
        ASSERTMSG(index - 1 < m_options.size(), "foeOptionIndex < m_foeOptions.Count()");
        return m_options[index - 1].value;
    }
    // Index 0 and any index past the options show the general text. With 4 options, index 4 is
    // still valid and reads m_options[3].
    void ShowDescription(uint32_t index) {
        const uint32_t text = index == 0 || index > m_options.size()
                                  ? TEXT_FOE_DESCRIPTION
                                  : m_options[index - 1].description;
        if (const uint32_t view = Child(GM_SELECT_FOE_DESCRIPTION))
            CtlTextMlSetText(CtlViewGetPage(view), TextEncode(text));
    }

    std::vector<FoeOption> m_options;
};

// The window itself. Once OnCreate has got past its check, m_missions holds at least one id and
// only ids from the mission table, which is what the random draw in Choose depends on.
class SelectMission : public CtlInstance {
public:
    void OnCreate(uintptr_t createParam) {
        const auto* lists = reinterpret_cast<const GmSelectMissionLists*>(createParam);
        std::vector<FoeOption> foes;
        if (lists && lists->missions)
            m_missions = GmSelectMissionOffered(*lists->missions);
        // Takes only complete groups: 7 words give 2 options and the last word is ignored. A null
        // list counts as an empty one.
        if (lists && lists->foes)
            for (size_t at = 0; at + FOE_WORDS <= lists->foes->size(); at += FOE_WORDS)
                foes.push_back(
                    {(*lists->foes)[at], (*lists->foes)[at + 1], (*lists->foes)[at + 2]});
        // The lists are the server's: an empty one leaves nothing to choose, so no window.
        if (m_missions.empty() || foes.empty()) {
            LogMsgA(
                2, "Mission selection: %zu missions and %zu foe options offered, nothing to choose",
                m_missions.size(), foes.size());
            // The window destroys itself during its own creation, so nothing may touch a member
            // after this, and whoever opens it can't count on getting a live frame.
            FrameDestroy(m_frameId);
            return;
        }
        CreateButton(GM_SELECT_MISSION_OK, SELECT_MISSION_TEXT_OK);
        CreateButton(GM_SELECT_MISSION_CANCEL, SELECT_MISSION_TEXT_CANCEL);
        const CtlViewPageDesc page = {SELECT_MISSION_STYLE_LIST, CtlFrameListSelectProc, 0};
        const uint32_t view =
            FrameCreate(m_frameId, SELECT_MISSION_STYLE_VIEW, GM_SELECT_MISSION_VIEW, UiCtlViewProc,
                        reinterpret_cast<uintptr_t>(&page), nullptr);
        FrameAddClass(view, UiCtlFrameArtProc, 0);
        // The panel is created before the rows are added, so a selection reported while the list
        // fills would already find it.
        FrameCreate(m_frameId, STYLE_PANEL, GM_SELECT_MISSION_FOES, GmSelectMissionFoeProc,
                    reinterpret_cast<uintptr_t>(&foes), nullptr);
        const uint32_t list = CtlViewGetPage(view);
        // Each mission id serves as both the row's code and its create parameter, so the list's
        // selection is directly the mission id. The random entry comes first, then the missions in
        // the server's order.
        CtlFrameListAddItem(list, 0, GM_SELECT_MISSION_RANDOM, GmSelectMissionItemProc,
                            GM_SELECT_MISSION_RANDOM);
        for (uint32_t mission : m_missions)
            CtlFrameListAddItem(list, 0, mission, GmSelectMissionItemProc, mission);
    }
    bool OnLayout(const FrameLayoutMsg* msg) {
        FrameRectF m = {0, 0, msg->clientWidth, msg->clientHeight};
        float row = 0;
        // The buttons share out a copy of the area. The real margins are then cut once, by the
        // taller of the two: heights of 24 and 28 take 28 from the bottom.
        FrameRectF buttons = m;
        for (uint32_t code : {GM_SELECT_MISSION_CANCEL, GM_SELECT_MISSION_OK}) {
            FrameMarginsParams fixed = {4, BUTTON_WIDTH, 0, 0, 0, 0, 0};
            SelectMissionPlace(Child(code), 0x89, &buttons, fixed);
            if (const uint32_t button = Child(code))
                row = std::max(row, FrameMeasure(button, {BUTTON_WIDTH, 0}).y);
        }
        FrameMarginsInset(row, FRAME_MARGINS_LOWER, &m);
        // The foe panel is placed before the list, so the list gets what the buttons and the panel
        // leave over.
        SelectMissionPlace(Child(GM_SELECT_MISSION_FOES), 0x121, &m);
        SelectMissionPlace(Child(GM_SELECT_MISSION_VIEW), 0x60, &m);
        return true;
    }
    bool OnMessage(const FrameMsgHdr* hdr, const void* arg, void*, uint32_t*) {
        if (hdr->msgId == FRAME_MSG_CHILD_NOTIFY)
            OnChild(*static_cast<const FrameNotifyMsg*>(arg));
        return false;
    }

private:
    // A button takes the encoded text itself, unlike the text controls, so Coded is not used here.
    void CreateButton(uint32_t code, uint32_t text) {
        FrameCreate(m_frameId, SELECT_MISSION_STYLE_BUTTON, code, UiCtlBtnProc,
                    reinterpret_cast<uintptr_t>(TextEncode(text)), nullptr);
    }
    void OnChild(const FrameNotifyMsg& note) {
        if (note.childCode == GM_SELECT_MISSION_VIEW) {
            // In this notification param1 is the selected mission id, in the item notification
            // below it is a pointer to the row's own message.
            if (note.notifyId == CTL_FRAMELIST_NOTIFY_SELECTED)
                FrameSendMsg(Child(GM_SELECT_MISSION_FOES), GM_SELECT_FOE_MSG_MISSION,
                             reinterpret_cast<const void*>(note.param1), nullptr);
            // The cast comes before the kind of notification is known. The result may be a plain
            // mission number, so it must not be read until the check for the item notification has
            // passed.
            const auto* item = reinterpret_cast<const FrameNotifyMsg*>(note.param1);
            // A double click presses the OK button instead of calling Choose, so both ways run
            // through the same button notification. That may destroy the window, and the function
            // returns without using it again.
            if (note.notifyId == CTL_FRAMELIST_NOTIFY_ITEM && item &&
                item->notifyId == GM_SELECT_ENTRY_NOTIFY_ACTIVATE)
                FrameSendMsg(Child(GM_SELECT_MISSION_OK), CTL_BTN_MSG_CLICK, nullptr, nullptr);
            return;
        }
        if (note.notifyId != CTL_BTN_NOTIFY_CLICK)
            return;
        if (note.childCode == GM_SELECT_MISSION_OK)
            Choose();
        else if (note.childCode == GM_SELECT_MISSION_CANCEL)
            FrameDestroy(m_frameId);
    }
    // Turns the current selection into a final mission and foe, reports them and closes the
    // window. Without a selection the window stays open.
    void Choose() {
        const uint32_t view = Child(GM_SELECT_MISSION_VIEW);
        uint32_t selected = 0;
        if (!view || !CtlFrameListGetSelection(CtlViewGetPage(view), &selected))
            return; // nothing chosen: nothing to send
        GmSelectMissionChoice choice = {selected, 0};
        // The parent gets a real mission instead of the random entry: with 3 missions a random
        // number of 7 picks the second one, as 7 % 3 is 1.
        if (selected == GM_SELECT_MISSION_RANDOM)
            choice.missionId = m_missions[RandomGetU32() % m_missions.size()];
        // The panel writes its answer straight into the choice and resolves a random foe while
        // doing so.
        FrameSendMsg(Child(GM_SELECT_MISSION_FOES), GM_SELECT_FOE_MSG_VALUE, nullptr, &choice.foe);
        const uint32_t id = m_frameId;
        // The choice lives on this stack, so the parent must copy what it needs before it returns.
        FrameNotify(id, GM_SELECT_MISSION_NOTIFY_CHOSEN, reinterpret_cast<uintptr_t>(&choice), 0);
        if (FrameIsValid(id)) // the parent may have closed it already
            FrameDestroy(id);
    }

    std::vector<uint32_t> m_missions;
};

} // namespace

uint32_t GmSelectMissionProc(const FrameMsgHdr* hdr, const void* arg, void* out) {
    return CtlInstanceProc<SelectMission>(hdr, arg, out);
}

// The create parameter is a mission id or GM_SELECT_MISSION_RANDOM, passed as a number.
uint32_t GmSelectMissionItemProc(const FrameMsgHdr* hdr, const void* arg, void* out) {
    return CtlInstanceProc<SelectEntry>(hdr, arg, out);
}

// The create parameter points to a vector of FoeOption, a type of the unnamed namespace above, so
// SelectMission is the one to create this panel.
uint32_t GmSelectMissionFoeProc(const FrameMsgHdr* hdr, const void* arg, void* out) {
    return CtlInstanceProc<SelectFoe>(hdr, arg, out);
}

// Keeps the order and any duplicates, so an id offered twice is twice as likely in a random draw.
// An id equal to CONST_MISSIONS is already out, as the last row is one less. A bad id costs only
// itself; if all are bad the result is empty and the window does not open.
std::vector<uint32_t> GmSelectMissionOffered(const std::vector<uint32_t>& ids) {
    std::vector<uint32_t> usable;
    for (uint32_t id : ids) {
        if (id >= CONST_MISSIONS) {
            LogMsgA(2, "Mission selection: mission %u is not in the mission table", id);
            continue;
        }
        usable.push_back(id);
    }
    return usable;
}
