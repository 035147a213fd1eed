// The party view of the automated tournament window: the tournament's detail pane, the
// instance (bracket) choice, the filter between pairs and the plain list, and the list of the
// instance's parties. The filter menu's button is a toggle icon drawn from three image lists.
#include <algorithm>
#include <string>

#include "base/os/win32/exe/errdump/errapi.h"
#include "engine/controls/ctlapi.h"
#include "engine/text/textapi.h"
#include "hv/const/constguild.h"
#include "hv/mission/cli/mscliapi.h"
#include "hv/pref/prefapi.h"
#include "hv/ui/controls/uictlapi.h"
#include "hv/ui/controls/uictlinstance.h"
#include "hv/ui/controls/uictlint.h"
#include "hv/ui/controls/uictlkit.h"
#include "hv/ui/game/autotourn/atnapi.h"
#include "hv/ui/game/autotourn/atnconst.h"
#include "hv/ui/game/autotourn/atnrecord.h"

namespace {

// Shows one tournament with its brackets and parties, and is driven by the parent through
// messages: one sets the tournament, one the instance, one the filter, and redraw and update read
// the client's record again. A bracket or filter picked by the user goes up as a notification, and
// the party list follows only when the parent sends the matching message back. Redraw does nothing
// until both tournament and instance are set, and the list type is first learned in an update. The
// icon procedure at the end draws the filter's button and menu entries from image lists shared by
// all icons.
constexpr uint32_t VIEW_PARTIES_DETAIL_STYLE = FRAME_STYLE_PARENT_LAYOUT;
constexpr uint32_t VIEW_PARTIES_HEADER_STYLE =
    FRAME_STYLE_PARENT_LAYOUT | CTLTEXT_STYLE_SINGLE_LINE;
constexpr uint32_t ROW_STYLE = FRAME_STYLE_PARENT_LAYOUT;
constexpr uint32_t TEXT_BACK = 27;
constexpr uint32_t TEXT_INSTANCE_PLAIN = 63454;
constexpr uint32_t TEXT_INSTANCE_OWN = 63060;
constexpr uint32_t TEXT_INSTANCE = 63059;
constexpr uint32_t TEXT_HEADER_OPEN = 59860;
constexpr uint32_t TEXT_HEADER_SCHEDULED = 59858;
constexpr uint32_t TEXT_HEADER_ROUNDS = 73505;
// Tips and menu labels are both indexed by the filter value, 0 or 1.
constexpr uint32_t TEXT_FILTER_TIP[2] = {64052, 64054};
constexpr uint32_t TEXT_FILTER_ITEM[2] = {64051, 64053};
constexpr uint32_t LIST_TYPE_NONE = 4;

// The filter icon's art (ids of ours): four 24 x 24 icons on 128 x 32, three 24 x 24
// backgrounds on 64 x 64, one 32 x 32 highlight.
constexpr uint32_t ART_ICONS = 0x7E0010;
constexpr uint32_t ART_BACKGROUNDS = 0x7E0011;
constexpr uint32_t ART_HIGHLIGHT = 0x7E0012;
constexpr uint32_t IMAGE_FORMAT = 17;

// One set serves all filter icons: it is opened when the frame class starts and closed when it
// shuts down, not once per icon.
struct IconLists {
    HFrameImageList icons = nullptr;
    HFrameImageList backgrounds = nullptr;
    HFrameImageList highlight = nullptr;
};

IconLists& Lists() {
    // A function-local static is constructed on first use, so the handles are null until the class
    // start message has opened the lists.
    static IconLists s_lists;
    return s_lists;
}

template <class T> T* ViewPartiesInstance(const FrameMsgHdr* hdr) {
    return hdr->param && *hdr->param ? static_cast<T*>(UiCtlInstanceGet(hdr)) : nullptr;
}

// Keeps the tournament, the instance and the last seen instance count and list type, and compares
// them with the client's record to decide which children need rebuilding.
class PartyView : public UiCtlInstance {
public:
    void OnCreate(const FrameCreateMsg*) override {
        FrameCreate(m_frameId, VIEW_PARTIES_DETAIL_STYLE, ATN_VIEW_DETAIL, AtnTournamentDetailProc,
                    0, nullptr);
        const uint32_t header = FrameCreate(m_frameId, VIEW_PARTIES_HEADER_STYLE, ATN_VIEW_HEADER,
                                            CtlTextProc, 0, nullptr);
        FrameSetTextStyle(header, TEXT_STYLE_TITLE);
        FrameCreate(m_frameId, ROW_STYLE, ATN_VIEW_INSTANCES, UiCtlDropListProc, 0, nullptr);
        // This value is passed by address and lives on the stack, so it is good only while the
        // menu is being created. The menu entries, in contrast, point to static values.
        const uint32_t state = 0;
        const UiDropMenuParams menu = {AtnFilterIconProc, reinterpret_cast<uintptr_t>(&state)};
        FrameCreate(m_frameId, ROW_STYLE, ATN_VIEW_FILTER, UiCtlDropMenuProc,
                    reinterpret_cast<uintptr_t>(&menu), nullptr);
        // The label is held in a named string so that its pointer stays valid throughout the
        // creation call.
        const std::u16string back = TextEncode(TEXT_BACK);
        FrameCreate(m_frameId, BUTTON_STYLE, ATN_VIEW_BACK, UiCtlBtnProc,
                    reinterpret_cast<uintptr_t>(back.c_str()), nullptr);
        const std::u16string close = TextEncode(TEXT_CLOSE);
        FrameCreate(m_frameId, BUTTON_STYLE, ATN_VIEW_CLOSE, UiCtlBtnProc,
                    reinterpret_cast<uintptr_t>(close.c_str()), nullptr);
        FrameCreate(m_frameId, 0, ATN_VIEW_PARTIES, AtnPartyListProc, 0, nullptr);
        // Needs the filter frame to exist. The instance count is still 0 here, so the filter
        // starts out hidden.
        FilterShown();
    }
    void OnLayout(const FrameLayoutMsg* msg) override {
        FrameRectF margins = {0, 0, msg->clientWidth, msg->clientHeight};
        // Placing the pane takes its height off the top of the margins; the rest of the page is
        // laid out in what remains.
        if (const uint32_t detail = Child(ATN_VIEW_DETAIL))
            FramePlaceInMargins(detail, PLACE_TOP_FULL, &margins, nullptr);
        // The row: header line on the left, then the instances and the filter on the right.
        FrameRectF row = margins;
        float rowHeight = 0;
        // The order matters: each child takes its width out of the row, so the filter goes to the
        // far right, the instances to its left, and the header takes its place on the left last.
        for (uint32_t code : {ATN_VIEW_FILTER, ATN_VIEW_INSTANCES, ATN_VIEW_HEADER}) {
            const uint32_t child = Child(code);
            // A hidden filter or instance list takes no width and does not count for the row's
            // height.
            if (!child || !FrameIsShown(child))
                continue;
            FrameMarginsParams params = {};
            const uint32_t side =
                code == ATN_VIEW_HEADER ? FRAME_MARGINS_LEFT : FRAME_MARGINS_RIGHT;
            FramePlaceInMargins(child, side | FRAME_MARGINS_UPPER | FRAME_MARGINS_TAKE_WIDTH, &row,
                                &params);
            // The placement reports the height it gave the child; the tallest one sets the height
            // of the row.
            rowHeight = std::max(rowHeight, params.height);
        }
        // The row was laid out in a copy, so its height still has to come off the real margins.
        // Heights of 20, 24 and 18 with a font height of 12 take 24 + 6 = 30.
        FrameMarginsInset(rowHeight + FrameGetFontHeight(m_frameId) / 2, FRAME_MARGINS_UPPER,
                          &margins);
        float buttons = 0;
        // The buttons go to opposite lower corners. Placing them takes nothing from the margins,
        // so both end up on the same line, and their height is removed once after the loop.
        for (uint32_t code : {ATN_VIEW_CLOSE, ATN_VIEW_BACK}) {
            const uint32_t button = Child(code);
            if (!button)
                continue;
            FrameMarginsParams params = {};
            params.inputMask = 1;
            params.inputWidth = BUTTON_WIDTH;
            FramePlaceInMargins(
                button,
                (code == ATN_VIEW_CLOSE ? FRAME_MARGINS_RIGHT : FRAME_MARGINS_LEFT) |
                    FRAME_MARGINS_LOWER,
                &margins, &params);
            buttons = std::max(buttons, params.height);
        }
        FrameMarginsInset(buttons, FRAME_MARGINS_LOWER, &margins);
        if (const uint32_t parties = Child(ATN_VIEW_PARTIES))
            FramePlaceInMargins(parties, PLACE_FILL, &margins, nullptr);
    }
    // Translates the children's notices into the view's own. Apart from filling the filter menu,
    // it changes nothing here and leaves the decision to the parent.
    void OnChildNotify(const FrameNotifyMsg* msg) override {
        switch (msg->childCode) {
        case ATN_VIEW_BACK:
            if (msg->notifyId == CTL_BTN_NOTIFY_CLICK)
                FrameNotify(m_frameId, ATN_VIEW_NOTIFY_BACK, 0, 0);
            break;
        case ATN_VIEW_CLOSE:
            if (msg->notifyId == CTL_BTN_NOTIFY_CLICK)
                FrameNotify(m_frameId, ATN_VIEW_NOTIFY_CLOSE, 0, 0);
            break;
        case ATN_VIEW_INSTANCES:
            // An empty selection is not passed on. The list counts from 0 and instances from 1, so
            // index 0 is reported as instance 1.
            if (msg->notifyId == CTL_DROPLIST_NOTIFY_CHANGED &&
                uint32_t(msg->param1) != CTL_DROPLIST_INDEX_NULL)
                FrameNotify(m_frameId, ATN_VIEW_NOTIFY_INSTANCE, msg->param1 + 1, 0);
            break;
        case ATN_VIEW_FILTER:
            // The entries are added each time the menu opens, so their labels are encoded afresh.
            if (msg->notifyId == UI_DROPMENU_NOTIFY_OPENED)
                FillFilterMenu();
            else if (msg->notifyId == UI_DROPMENU_NOTIFY_CHOSEN)
                FrameNotify(m_frameId, ATN_VIEW_NOTIFY_FILTER, msg->param1, 0);
            break;
        default:
            break;
        }
    }

    // This also decides how the view leaves when its tournament disappears, because Gone looks at
    // whether the button is shown.
    void BackShown(bool shown) { FrameShow(Child(ATN_VIEW_BACK), shown); }
    void SetTournament(uint32_t tournId) {
        // Stored first, because Instances below asks for the player's own instance by this id.
        m_tournId = tournId;
        Send(ATN_VIEW_DETAIL, ATN_DETAIL_MSG_SET, tournId);
        AtnTournament t;
        // A tournament that is not found counts as having no instances, which hides both the drop
        // list and the filter.
        m_instanceCount = AtnTournamentGet(tournId, &t) ? t.instanceCount : 0;
        Instances();
        FilterShown();
    }
    void ChooseInstance(uint32_t instance) {
        // Instances count from 1; a 0 would wrap around in the subtractions below.
        ASSERTMSG(instance, "instanceId");
        m_instanceId = instance;
        const uint32_t list = Child(ATN_VIEW_INSTANCES);
        // The drop list may have fewer entries than the instance asked for. The choice is kept
        // anyway, and Instances selects it once the entry exists.
        if (list && instance - 1 < CtlDropListGetCount(list))
            CtlDropListSetSelection(list, instance - 1);
        // Tournament and instance go to the party list as a pair, so it never combines a new
        // instance with an old tournament. The array is valid only during the message.
        const uint32_t set[2] = {m_tournId, instance};
        if (const uint32_t parties = Child(ATN_VIEW_PARTIES))
            FrameSendMsg(parties, ATN_PARTIES_MSG_SET, set, nullptr);
    }
    void SetFilter(uint32_t filter) {
        // Showing a tournament hands back the stored filter: that stores nothing.
        if (PrefGetValue(PREF_VALUE_AUTO_TOURN_PARTY_SORT) != filter)
            PrefSetValue(PREF_VALUE_AUTO_TOURN_PARTY_SORT, filter);
        const uint32_t menu = Child(ATN_VIEW_FILTER);
        FrameSendMsg(menu, UI_DROPMENU_MSG_BUTTON_VALUE, Value(filter), nullptr);
        // Stays 0 when the menu reports no button, and the tip is then skipped.
        uint32_t button = 0;
        FrameSendMsg(menu, UI_DROPMENU_MSG_GET_BUTTON, nullptr, &button);
        if (button) {
            // Only filters 0 and 1 have a tip. For another value the old tip is removed, so that
            // it does not describe the wrong filter.
            if (filter < 2) {
                const std::u16string tip = TextEncode(TEXT_FILTER_TIP[filter]);
                // The size is in bytes and includes the terminator: a tip of 5 characters gives (5
                // + 1) * 2 = 12.
                FrameSetTooltip(button, 0, UiTipProc, tip.c_str(),
                                uint32_t((tip.size() + 1) * sizeof(char16_t)));
            } else {
                FrameClearTooltip(button);
            }
        }
        Send(ATN_VIEW_PARTIES, ATN_PARTIES_MSG_FILTER, filter);
    }
    // Rebuilds the party list, refreshes the pane and names the header again. Unlike Update it
    // leaves the instance list and the filter alone.
    void Redraw() {
        if (!m_tournId || !m_instanceId)
            return;
        AtnTournament t;
        if (!AtnTournamentGet(m_tournId, &t)) {
            // The notification may make the parent tear this view down, so nothing may follow it
            // but the return.
            Gone();
            return;
        }
        Send(ATN_VIEW_PARTIES, ATN_PARTIES_MSG_REBUILD, 0);
        Send(ATN_VIEW_DETAIL, ATN_DETAIL_MSG_REFRESH, 0);
        // The header follows the tournament's period: 0 and 5 share one text, 1 has its own, and
        // the others show the rounds.
        if (t.period == 0 || t.period == 5) {
            SetHeader(TextEncode(TEXT_HEADER_OPEN));
        } else if (t.period == 1) {
            SetHeader(TextEncode(TEXT_HEADER_SCHEDULED));
        } else {
            const std::u16string rounds =
                ConstTournamentEncodeDescription(t.descriptionKind, t.roundCount, t.currentRound);
            SetHeader(TextEncodeParams(TEXT_HEADER_ROUNDS, TEXT_PARAM_CODED1, rounds.c_str(), 0));
        }
    }
    // Refreshes the pane and rebuilds the instance list only when its type or its length has
    // changed. Otherwise the drop list is left untouched, since clearing it on every poll would
    // disturb a user who has it open.
    void Update() {
        if (!m_tournId)
            return;
        AtnTournament t;
        if (!AtnTournamentGet(m_tournId, &t)) {
            Gone();
            return;
        }
        Send(ATN_VIEW_DETAIL, ATN_DETAIL_MSG_REFRESH, 0);
        // Compared before the stored count is overwritten; afterwards the change could no longer
        // be seen.
        const bool countChanged = t.instanceCount != m_instanceCount;
        m_instanceCount = t.instanceCount;
        const uint32_t listType = AtnTournamentListType(t);
        if (listType != m_listType) {
            // Has to be stored before the two calls below, because both the filter's visibility
            // and the instance labels depend on it.
            m_listType = listType;
            FilterShown();
            Instances();
        } else if (countChanged) {
            Instances();
        }
    }
    // Hands out a copy, so the caller can keep it without tying itself to the view.
    AtnViewState State() const { return {m_instanceCount, m_instanceId, m_listType, m_tournId}; }

private:
    void Send(uint32_t code, uint32_t msg, uintptr_t value) {
        if (const uint32_t child = Child(code))
            FrameSendMsg(child, msg, Value(value), nullptr);
    }
    void Gone() {
        // With Back visible the user came from another page and returns there; without it there is
        // nowhere to go back to, so closing is requested.
        const uint32_t back = Child(ATN_VIEW_BACK);
        FrameNotify(m_frameId,
                    back && FrameIsShown(back) ? ATN_VIEW_NOTIFY_BACK : ATN_VIEW_NOTIFY_CLOSE, 0,
                    0);
    }
    // Every redraw names the header line: the line it shows already keeps the window's layout.
    void SetHeader(const char16_t* coded) {
        const uint32_t header = Child(ATN_VIEW_HEADER);
        if (!header || m_header == coded)
            return;
        // The text is copied because the caller's pointer need not outlive the call, and the next
        // redraw compares against this copy.
        m_header = coded;
        CtlTextSetText(header, coded);
    }
    // Rebuilds the drop list from the stored count and list type, so callers must update those two
    // first.
    void Instances() {
        const uint32_t list = Child(ATN_VIEW_INSTANCES);
        if (!list)
            return;
        // A result of 0 means no party of the player's own; it matches no entry, because the loop
        // starts at 1.
        const uint32_t own = MissionCliTournGetOwnInstance(m_tournId);
        CtlDropListClear(list);
        FrameShow(list, m_instanceCount > 0);
        for (uint32_t i = 1; i <= m_instanceCount; ++i) {
            const uint32_t text = m_listType == 0 ? TEXT_INSTANCE_PLAIN
                                  : i == own      ? TEXT_INSTANCE_OWN
                                                  : TEXT_INSTANCE;
            // Instance i ends up at index i - 1, which ChooseInstance and the change notice both
            // rely on.
            CtlDropListAddItem(list, TextEncodeParams(text, TEXT_PARAM_NUM1, i, 0), i);
        }
        // Clearing the list dropped its selection, so it is restored here. Instance 3 of 3 gives 2
        // < 3 and is selected; instance 4 of 3 gives 3 < 3 and is left alone.
        if (m_instanceId && m_instanceId - 1 < m_instanceCount)
            CtlDropListSetSelection(list, m_instanceId - 1);
    }
    void FilterShown() {
        // The filter is hidden for list type 0 and while there are no instances.
        FrameShow(Child(ATN_VIEW_FILTER), m_listType != 0 && m_instanceCount != 0);
        // Showing or hiding the filter shifts the row, because layout skips hidden children.
        FrameInvalidateLayout(m_frameId);
    }
    void FillFilterMenu() {
        const uint32_t menu = Child(ATN_VIEW_FILTER);
        // Entry 1 is added before entry 0, and this sets the order in the menu.
        for (uint32_t code : {1u, 0u}) {
            // Static because each entry hands its icon a pointer to one of these values, which has
            // to stay valid after this method returns.
            static const uint32_t states[2] = {0, 1};
            const std::u16string label = TextEncode(TEXT_FILTER_ITEM[code]);
            const UiDropMenuEntryMsg entry = {code,
                                              {nullptr, AtnFilterIconProc,
                                               reinterpret_cast<uintptr_t>(&states[code]),
                                               label.c_str()}};
            FrameSendMsg(menu, UI_DROPMENU_MSG_ADD, &entry, nullptr);
        }
    }

    // The count from the last lookup; Update compares it with the record's current one.
    uint32_t m_instanceCount = 0;
    // Counts from 1, and 0 means that none has been chosen, which keeps Redraw from doing
    // anything.
    uint32_t m_instanceId = 0;
    // The starting value stands for a type not yet known, so the first update with a different
    // type sets up the filter and the instance labels.
    uint32_t m_listType = LIST_TYPE_NONE;
    uint32_t m_tournId = 0;
    // The last header text sent, kept only to skip sending the same one again.
    std::u16string m_header;
};

// The image of a drawing element of the filter icon: kinds 1 and 2 the backgrounds, 3 the
// highlight, 4 and 5 the icon of state 0 or 1; nothing for other states.
bool FilterImage(uint32_t kind, uint32_t state, HFrameImageList* list, uint32_t* index) {
    switch (kind) {
    // The pressed face is image 2 of the backgrounds and the normal face image 1.
    case UI_TOGGLE_ELEMENT_FACE_ON:
    case UI_TOGGLE_ELEMENT_FACE_OFF:
        *list = Lists().backgrounds;
        *index = kind == UI_TOGGLE_ELEMENT_FACE_ON ? 2 : 1;
        return true;
    case UI_TOGGLE_ELEMENT_HIGHLIGHT:
        *list = Lists().highlight;
        *index = 0;
        return true;
    case UI_TOGGLE_ELEMENT_ICON_ON:
    case UI_TOGGLE_ELEMENT_ICON_OFF:
        // The four icons are two pairs: state 1 uses image 0 when off and 1 when on, state 0 uses
        // 2 when off and 3 when on. Other states get no icon, only the background and highlight.
        if (state > 1)
            return false;
        *list = Lists().icons;
        *index = (state == 1 ? 0 : 2) + (kind == UI_TOGGLE_ELEMENT_ICON_ON ? 1 : 0);
        return true;
    default:
        return false;
    }
}

} // namespace

uint32_t AtnViewPartiesProc(const FrameMsgHdr* hdr, const void* arg, void* out) {
    PartyView* view = ViewPartiesInstance<PartyView>(hdr);
    // Most messages carry a plain number in the pointer argument. It is computed up front for all
    // of them and is meaningless for those whose argument is a real pointer.
    const uint32_t value = uint32_t(reinterpret_cast<uintptr_t>(arg));
    switch (hdr->msgId) {
    case ATN_VIEW_MSG_BACK_SHOWN:
        if (view)
            view->BackShown(value != 0);
        return 1;
    case ATN_VIEW_MSG_REDRAW:
        if (view)
            view->Redraw();
        return 1;
    case ATN_VIEW_MSG_INSTANCE:
        if (view)
            view->ChooseInstance(value);
        return 1;
    case ATN_VIEW_MSG_FILTER:
        if (view)
            view->SetFilter(value);
        return 1;
    case ATN_VIEW_MSG_UPDATE:
        if (view)
            view->Update();
        return 1;
    case ATN_VIEW_MSG_TOURNAMENT:
        if (view)
            view->SetTournament(value);
        return 1;
    case ATN_VIEW_MSG_STATE:
        // Without a view or an output pointer nothing is written, yet the message still counts as
        // handled, so a caller should initialise its state first.
        if (view && out)
            *static_cast<AtnViewState*>(out) = view->State();
        return 1;
    default:
        return UiCtlInstanceProc<PartyView>(hdr, arg, out);
    }
}

// Builds the filter icon on the toggle icon class: it names that class as its base, manages the
// shared image lists and draws the elements. Everything else goes to the default handling.
uint32_t AtnFilterIconProc(const FrameMsgHdr* hdr, const void* arg, void* out) {
    switch (hdr->msgId) {
    case FRAME_MSG_BASE_QUERY:
        *static_cast<const FrameBaseQueryMsg*>(arg)->baseProc = UiCtlIconToggleProc;
        return 0;
    // Runs for the class, before its icons draw. Each list names its cell size, sheet size and
    // number of images, and these counts must cover the indices that FilterImage returns.
    case FRAME_MSG_CLASS_START:
        UiCtlImageListOpen(&Lists().icons, "!s_iconImageList", IMAGE_FORMAT, {24, 24}, {128, 32},
                           ART_ICONS, 4);
        UiCtlImageListOpen(&Lists().backgrounds, "!s_backgroundImageList", IMAGE_FORMAT, {24, 24},
                           {64, 64}, ART_BACKGROUNDS, 3);
        UiCtlImageListOpen(&Lists().highlight, "!s_highlightImageList", IMAGE_FORMAT, {32, 32},
                           {32, 32}, ART_HIGHLIGHT, 1);
        return 0;
    case FRAME_MSG_CLASS_SHUTDOWN:
        // Closes the same three lists that class start opened, so a list added there needs its
        // counterpart here.
        UiCtlImageListClose(&Lists().icons);
        UiCtlImageListClose(&Lists().backgrounds);
        UiCtlImageListClose(&Lists().highlight);
        return 0;
    case FRAME_MSG_DRAW_ELEMENT: {
        const auto* msg = static_cast<const FrameDrawElementMsg*>(arg);
        HFrameImageList list = nullptr;
        uint32_t index = 0;
        // Elements without an image, and lists that are not open, are skipped, so the icon simply
        // lacks that layer.
        if (FilterImage(msg->element, msg->value, &list, &index) && list)
            FrameAddImage(hdr->frameId, &msg->rect, list, index, msg->layer, msg->model);
        return 0;
    }
    default:
        return FrameDefProc(hdr, arg, out);
    }
}
