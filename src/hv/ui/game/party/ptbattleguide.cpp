// "PartyBattle": in a battle outpost the leader chooses what the party fights from the battles
// the party client lists, shown as cards sorted by type, and sends the choice back. Battle kinds
// come from the server: one this outpost has no card for is left out (logged), never fatal.
#include <algorithm>
#include <cmath>
#include <string>

#include "base/os/win32/exe/errdump/errapi.h"
#include "base/rtl/array.h"
#include "base/rtl/handle.h"
#include "base/rtl/log.h"
#include "engine/controls/ctlapi.h"
#include "engine/controls/ctlinstance.h"
#include "engine/dialog/dlgapi.h"
#include "engine/text/textapi.h"
#include "hv/mission/cli/mscliapi.h"
#include "hv/party/cli/pycliapi.h"
#include "hv/ui/controls/uictlapi.h"
#include "hv/ui/controls/uictlkit.h"
#include "hv/ui/game/party/ptapi.h"
#include "hv/ui/game/party/ptconst.h"
#include "hv/ui/game/party/ptint.h"

namespace {

constexpr uint32_t BUTTON_STYLE = 0x20100;
constexpr uint32_t EDIT_STYLE = 0x2C100;
constexpr uint32_t VIEW_STYLE = 0x20000;
constexpr uint32_t NOTICE_STYLE = FRAME_STYLE_PARENT_LAYOUT;
constexpr uint32_t TITLE_STYLE = 0x80300;
constexpr uint32_t TITLE_TEXT_STYLE = 8;
constexpr uint32_t TEXT_LEAVE = 24;
constexpr uint32_t TEXT_SHOW_TOURNAMENT = 63141;
constexpr uint32_t TEXT_BOX_YES = 25;
constexpr uint32_t TEXT_BOX_NO = 26;
// The two mission types whose outposts have battles. OnCreate closes the window in an outpost of
// another type, and OutpostB tells the two apart.
constexpr uint32_t MISSION_TYPE_A = 4;
constexpr uint32_t MISSION_TYPE_B = 15;
constexpr uint32_t NAME_CHARS_A = 32;
constexpr uint32_t NAME_CHARS_B = 20;
// Serves as the size of the card tables and also as the stored "nothing chosen" value. Since a
// listed kind is always below it, a remembered 11 matches no card.
constexpr uint32_t BATTLE_TYPES = 11; // 0-10; 11 none
constexpr uint32_t CLOSE_TIMER = 1;
constexpr float CARD_ICON = 64;
constexpr float BUTTON_GAP = 3;
constexpr float EDIT_GAP = 5;

// Card icons: four 64 x 64 images side by side (an id of ours).
HFrameImageList s_iconImageList = nullptr;

struct CardText {
    uint32_t title, description;
};
// Title and description by type and outpost kind (mission type 4, then 15); 0: no card.
constexpr CardText CARD_TEXTS[BATTLE_TYPES][2] = {
    {{59785, 59786}, {59787, 59788}},
    {{0, 0}, {59892, 59893}},
    {{59807, 59808}, {59811, 59812}},
    {{59805, 59806}, {59809, 59810}},
    {{59791, 59792}, {59874, 59875}},
    {{59789, 59790}, {59872, 59873}},
    {{59795, 59796}, {59801, 59802}},
    {{59797, 59798}, {59803, 59804}},
    {{0, 0}, {0, 0}},
    {{0, 0}, {0, 0}},
    {{63135, 63136}, {63137, 63138}},
};
// Which of the four images in the icon strip a kind shows, counted from 0: kind 6 takes image 2
// and kind 7 image 3. Entries for kinds without a card are fillers.
constexpr uint32_t CARD_ICONS[BATTLE_TYPES] = {1, 0, 0, 0, 0, 0, 2, 3, 0, 0, 2};

// Picks the column of CARD_TEXTS, the name limit, the stored name and the window's texts. Anything
// other than type 15 counts as the first kind, which is why OnCreate checks the type before it
// relies on this.
bool OutpostB() {
    return MissionCliGetMissionType() == MISSION_TYPE_B;
}

// Whether a battle gets a card here: kinds 8 and 9 never, kind 1 only in the second kind of
// outpost, a tournament battle only while its tournament is listed.
bool BattleGuideListed(const PartyCliBattle& battle) {
    // These two are dropped without a log line, as their absence is normal. The later refusals are
    // logged.
    if (battle.kind == 8 || battle.kind == 9)
        return false;
    if (!battle.index) {
        LOGMSGONCEA(2, "Battle guide: a battle without an index cannot be joined");
        return false;
    }
    // The range test has to come before the table lookup, since the kind comes from the server:
    // kind 12 stops at the first half, kind 1 in a type 4 outpost at the second, where its title
    // is 0.
    if (battle.kind >= BATTLE_TYPES || !CARD_TEXTS[battle.kind][OutpostB() ? 1 : 0].title) {
        LOGMSGONCEA(2, "Battle guide: battle type %u has no card in this outpost", battle.kind);
        return false;
    }
    // Kind 10 also shows the tournament button, but is not held to this test.
    if ((battle.kind == 6 || battle.kind == 7) && !MissionCliGetTournament(battle.tournamentId)) {
        LOGMSGONCEA(2, "Battle guide: tournament %u of a battle is not listed",
                    battle.tournamentId);
        return false;
    }
    return true;
}

// Turns a kind into its rank in the list, lowest on top: codes 0 to 7 give the kinds in the order
// 6, 7, 0, 1, 3, 2, 5, 4. A kind from 8 up is logged and gets 0, so it ranks level with kind 6.
uint32_t SortCode(uint32_t kind) {
    static constexpr uint32_t CODES[8] = {2, 3, 5, 4, 7, 6, 0, 1};
    if (kind < 8)
        return CODES[kind];
    LOGMSGONCEA(
        2, "Battle type %u is not being handled by CBattleGuideFrame::BattleTypeToSortCodeLut()!",
        kind);
    return 0;
}

// A card's battle id is the party client's battle index, which is never 0 for a battle it
// lets the party join.
const PartyCliBattle* BattleOf(uint32_t battleId) {
    return battleId ? PartyCliGetBattle(battleId) : nullptr;
}

// Sort function of the card list. An item's child code is its battle index, which leads back to
// the battle and its kind. Kind 2 against kind 3 compares 5 with 4 and gives 1; the other way
// round gives 0. Equal codes give 1 as well.
int CardAfter(uint32_t itemA, uint32_t itemB) {
    const PartyCliBattle* a = BattleOf(FrameGetChildCode(itemA));
    const PartyCliBattle* b = BattleOf(FrameGetChildCode(itemB));
    // A card can outlive its battle in the party client until the next Fill, so a failed lookup
    // answers 0 instead of reading the kind.
    if (!a || !b)
        return 0;
    return SortCode(a->kind) >= SortCode(b->kind);
}

// One entry of the battle list: icon, title and description over a highlight frame. It takes no
// action itself; it reports presses to its parent and passes hover and selection on to the
// highlight. Its texts are built once at creation, so a changed battle shows up when Fill makes
// the cards anew.
class CBattleCard : public CtlInstance {
public:
    static void OnClassStart() {
        // The strip is 256 wide and holds 4 images of 64. One list is shared by the cards, loaded
        // when the class starts and closed when it shuts down.
        s_iconImageList =
            UiCtlImageListLoad(2, 7, 0x12, {64, 64}, {256, 64}, PT_ART_BATTLE_ICONS, 4);
    }
    static void OnClassShutdown() {
        HandleCloseIfOpen(s_iconImageList);
        s_iconImageList = nullptr;
    }
    void OnCreate(uintptr_t createParam) {
        m_battleId = uint32_t(createParam);
        ASSERTMSG(m_battleId, "m_battleId");
        const PartyCliBattle* battle = BattleOf(m_battleId);
        // Fill creates a card straight from a battle it has just read, so the lookup must succeed.
        // It has also passed BattleGuideListed, which keeps the kind within CARD_ICONS.
        ASSERTMSG(battle, "partyBattle");
        const uint32_t icon =
            FrameCreate(m_frameId, 0, PT_BATTLE_CARD_ICON, CtlImageListProc, 0, nullptr);
        // If the icon strip did not load, the card is still made, with its texts but without a
        // picture.
        if (s_iconImageList)
            CtlImageListSetImage(icon, s_iconImageList, CARD_ICONS[battle->kind]);
        FrameSetMouseFlags(icon, 0, ~0u);
        const uint32_t highlight = FrameCreate(m_frameId, 0, PT_BATTLE_CARD_HIGHLIGHT,
                                               PtGetServices().selectionProc, 0, nullptr);
        FrameSetDepth(highlight, -1);
        const std::u16string title = PtBattleCardText(*battle, true);
        const std::u16string description = PtBattleCardText(*battle, false);
        // The text controls take the address of a string pointer, not the string, as create param.
        // One pointer serves both controls and is turned to the title before the second one is
        // made.
        const char16_t* coded = description.c_str();
        FrameCreate(m_frameId, 0, PT_BATTLE_CARD_DESCRIPTION, CtlTextMlProc,
                    reinterpret_cast<uintptr_t>(&coded), nullptr);
        coded = title.c_str();
        const uint32_t text =
            FrameCreate(m_frameId, TITLE_STYLE, PT_BATTLE_CARD_TITLE, CtlTextMlProc,
                        reinterpret_cast<uintptr_t>(&coded), nullptr);
        FrameSetTextStyle(text, TITLE_TEXT_STYLE);
    }
    bool OnLayout(const FrameLayoutMsg* msg) {
        FrameSetRect(Child(PT_BATTLE_CARD_HIGHLIGHT), {0, 0},
                     {msg->clientWidth, msg->clientHeight});
        // The order of the placements matters, because those with a TAKE flag cut their part out
        // of m: the icon takes the left side first, then the title takes the top of what remains,
        // and the description goes below it.
        const float h = Inset();
        FrameRectF m = {0, 0, msg->clientWidth, msg->clientHeight};
        FrameMarginsInset(h, FRAME_MARGINS_LOWER | FRAME_MARGINS_LEFT | FRAME_MARGINS_UPPER, &m);
        FrameMarginsParams icon = {9, CARD_ICON, CARD_ICON, 0, 0, 0, 0};
        FramePlaceInMargins(Child(PT_BATTLE_CARD_ICON),
                            FRAME_MARGINS_LEFT | FRAME_MARGINS_UPPER | FRAME_MARGINS_TAKE_WIDTH, &m,
                            &icon);
        FrameMarginsParams title = {}, description = {};
        FramePlaceInMargins(Child(PT_BATTLE_CARD_TITLE),
                            FRAME_MARGINS_LEFT | FRAME_MARGINS_UPPER | FRAME_MARGINS_TAKE_HEIGHT,
                            &m, &title);
        FramePlaceInMargins(Child(PT_BATTLE_CARD_DESCRIPTION),
                            FRAME_MARGINS_LEFT | FRAME_MARGINS_UPPER | FRAME_MARGINS_TAKE_HEIGHT,
                            &m, &description);
        return true;
    }
    bool OnMeasure(const FrameMeasureMsg* msg) {
        const float h = Inset();
        // The texts wrap beside the icon, so their height depends on this width. With 300
        // available and an inset of 8 it is 300 - 64 - 16 = 220. The lower bound of 0 covers a
        // list narrower than the icon and insets.
        const float width = std::max(0.0f, msg->availWidth - CARD_ICON - 2 * h);
        // The icon sets the least height. With an inset of 8, texts 40 high give 64 + 16 = 80, and
        // texts 90 high give 90 + 16 = 106.
        const float texts = FrameMeasure(Child(PT_BATTLE_CARD_TITLE), {width, 0}).y +
                            FrameMeasure(Child(PT_BATTLE_CARD_DESCRIPTION), {width, 0}).y;
        *msg->desired = {msg->availWidth, std::max(CARD_ICON, texts) + 2 * h};
        return true;
    }
    bool OnMessage(const FrameMsgHdr* hdr, const void* arg, void*, uint32_t*) {
        switch (hdr->msgId) {
        case FRAME_MSG_MOUSE_DOWN: {
            const auto* press = static_cast<const FrameMouseMsg*>(arg);
            if (!press || press->button != 0)
                return false;
            // The press is reported before the double click. CBattleGuide answers the double click
            // by clicking its action button, which works on the list's current selection and not
            // on the card that sent the notice.
            FrameNotify(m_frameId, PT_BATTLE_CARD_NOTIFY_PRESS, 0, 0);
            if (press->doubleClick & 1)
                FrameNotify(m_frameId, PT_BATTLE_CARD_NOTIFY_DOUBLE_CLICK, 0, 0);
            return false;
        }
        // The numbers 70 and 71 mean different things on the two sides. Received from the list
        // they are deselect and select; sent to the highlight, 70 carries the hover data and 71
        // carries the selection as 1 or 0.
        case FRAME_MSG_HOVER:
            FrameSendMsg(Child(PT_BATTLE_CARD_HIGHLIGHT), 70, arg, nullptr);
            return false;
        case 70: // the list deselects
        case 71: // the list selects
            FrameSendMsg(Child(PT_BATTLE_CARD_HIGHLIGHT), 71,
                         reinterpret_cast<const void*>(uintptr_t(hdr->msgId == 71 ? 1 : 0)),
                         nullptr);
            return true;
        default:
            return false;
        }
    }

private:
    // Half the font height rounded up, so the spacing grows with the font: a height of 16 gives 8.
    // OnLayout and OnMeasure both use it and have to agree.
    float Inset() const { return std::ceil(FrameGetFontHeight(m_frameId) / 2); }

    // The party client's battle index, not 0. Fill passes the same number as the item code and as
    // the create param.
    uint32_t m_battleId = 0;
};

uint32_t BattleCardProc(const FrameMsgHdr* hdr, const void* arg, void* out) {
    return CtlInstanceProc<CBattleCard>(hdr, arg, out);
}

// The battle choice window. OnCreate builds the children, Fill makes cards from the party client's
// battles, and Refresh fits the buttons and the name row to the selection. A choice leaves through
// Act, or for kind 7 through the confirmation box, and Close then ends the window. Battles are
// looked up by index whenever they are needed, so no battle pointer is kept between messages.
class CBattleGuide : public CtlInstance {
public:
    void OnCreate(uintptr_t) {
        const uint32_t type = MissionCliGetMissionType();
        // The server may open the battle choice in any outpost; only two kinds have battles.
        if (type != MISSION_TYPE_A && type != MISSION_TYPE_B) {
            LOGMSGONCEA(2, "Battle guide: opened in an outpost of mission type %u", type);
            // No child exists yet at this point. The flag keeps the close query from sending a
            // leave, and lets OnLayout and Remember return early. The closing itself is left to
            // the timer, after creation has finished.
            m_closing = true;
            FrameSetTimer(m_frameId, CLOSE_TIMER, 0);
            return;
        }
        // Created without a label, which depends on the selection. Refresh supplies it below.
        FrameCreate(m_frameId, BUTTON_STYLE, PT_BATTLE_ACTION, UiCtlButtonProc, 0, nullptr);
        FrameCreate(m_frameId, BUTTON_STYLE, PT_BATTLE_LEAVE, UiCtlButtonProc,
                    reinterpret_cast<uintptr_t>(TextEncode(TEXT_LEAVE)), nullptr);
        FrameCreate(m_frameId, BUTTON_STYLE, PT_BATTLE_TOURNAMENT, UiCtlButtonProc,
                    reinterpret_cast<uintptr_t>(TextEncode(TEXT_SHOW_TOURNAMENT)), nullptr);
        const uint32_t edit =
            FrameCreate(m_frameId, EDIT_STYLE, PT_BATTLE_NAME, UiCtlEditProc, 0, nullptr);
        // The limit is 33 in the first kind of outpost and 21 in the second. EditText's buffer has
        // room for the larger one.
        CtlEditSetMaxChars(edit, (OutpostB() ? NAME_CHARS_B : NAME_CHARS_A) + 1);
        // The scroll view creates the card list as its page, so the list is reached through List()
        // and not as a direct child of the window.
        const CtlViewPageDesc page = {0, CtlFrameListSelectProc, 0};
        const uint32_t view =
            FrameCreate(m_frameId, VIEW_STYLE, PT_BATTLE_LIST, UiCtlScrollViewProc,
                        reinterpret_cast<uintptr_t>(&page), nullptr);
        FrameAddClass(view, UiCtlPanelBackground, 0);
        FrameCreate(m_frameId, NOTICE_STYLE, PT_BATTLE_NOTICE, CtlTextProc, 0, nullptr);
        // Set ahead of Fill, so that the cards are added with the sort function already in place.
        CtlFrameListSetSortFunc(List(), CardAfter);
        Fill();
        TArray<uint16_t>* name = PtBattleName(OutpostB());
        // The stored name must hold at least its closing null, even when it is empty, because it
        // is read as a null-terminated string. Remember adds that null on each save.
        ASSERTMSG(name && name->Ptr(), "nameStorage->Ptr()");
        CtlEditSetText(edit, reinterpret_cast<const char16_t*>(name->Ptr()));
        // What is remembered is a kind, not an index: a stored 5 selects the first card of kind 5,
        // whatever index its battle has now. If there is none, nothing gets selected.
        const uint32_t remembered = PtBattleKind();
        uint32_t item = 0, code = 0;
        CtlFrameListFindItem(List(), CTL_FRAMELIST_FIRST, 0, &item, &code);
        while (item) {
            const PartyCliBattle* battle = BattleOf(code);
            if (battle && battle->kind == remembered) {
                CtlFrameListSetSelection(List(), code);
                break;
            }
            const uint32_t at = code;
            // Cleared before the search, so that the loop ends if the call finds nothing and
            // leaves item untouched. The code is both input and output, hence the copy in at.
            item = 0;
            CtlFrameListFindItem(List(), CTL_FRAMELIST_AFTER, at, &item, &code);
        }
        FrameSetTitle(m_frameId,
                      TextEncode(OutpostB() ? PT_TEXT_BATTLE_TITLE_B : PT_TEXT_BATTLE_TITLE_A));
        // Needed even when no card was selected above: it gives the action button its first label
        // and hides the name row.
        Refresh();
        // Registered last, so a change of the battles is not handled before the list and buttons
        // that Fill and Refresh work on exist.
        FrameRegisterMsg(m_frameId, UI_MSG_PARTY_BATTLES);
    }
    void OnDestroy() { Remember(); }
    bool OnLayout(const FrameLayoutMsg* msg) {
        // A window that is about to close itself has no children to place. One that closes after a
        // choice still has its list and is laid out as usual.
        if (m_closing && !Child(PT_BATTLE_LIST))
            return true;
        FrameRectF m = {0, 0, msg->clientWidth, msg->clientHeight};
        FrameRectF row = m;
        float tallest = 0;
        // Buttons are placed from the right edge inwards in this order, so leave is outermost. A
        // hidden button is skipped and leaves no gap, since the row shrinks just for those placed.
        for (uint32_t code : {PT_BATTLE_LEAVE, PT_BATTLE_ACTION, PT_BATTLE_TOURNAMENT}) {
            if (!FrameIsShown(Child(code)))
                continue;
            FrameMarginsParams button = {4, BUTTON_MIN_WIDTH, 0, 0, 0, 0, 0};
            FramePlaceInMargins(
                Child(code), FRAME_MARGINS_LOWER | FRAME_MARGINS_RIGHT | FRAME_MARGINS_TAKE_WIDTH,
                &row, &button);
            // The placement fills in the height. The tallest one sets the strip cut from m below:
            // a height of 24 takes 24 + 3 = 27.
            tallest = std::max(tallest, button.height);
        }
        FrameMarginsInset(tallest + BUTTON_GAP, FRAME_MARGINS_LOWER, &m);
        if (FrameIsShown(Child(PT_BATTLE_NAME))) {
            FrameMarginsParams notice = {}, edit = {};
            // A copy, so that the notice can take its width from the line while m keeps its full
            // width for the list above. The row's height is cut from m afterwards, and the list
            // gets the rest.
            FrameRectF line = m;
            FramePlaceInMargins(Child(PT_BATTLE_NOTICE),
                                FRAME_MARGINS_CENTRE | FRAME_MARGINS_LEFT |
                                    FRAME_MARGINS_TAKE_WIDTH,
                                &line, &notice);
            FramePlaceInMargins(Child(PT_BATTLE_NAME),
                                FRAME_MARGINS_CENTRE | FRAME_MARGINS_FULL_WIDTH, &line, &edit);
            FrameMarginsInset(std::max(notice.height, edit.height) + EDIT_GAP, FRAME_MARGINS_LOWER,
                              &m);
        }
        FrameMarginsParams rest = {};
        FramePlaceInMargins(Child(PT_BATTLE_LIST),
                            FRAME_MARGINS_FULL_WIDTH | FRAME_MARGINS_FULL_HEIGHT, &m, &rest);
        return true;
    }
    bool OnMessage(const FrameMsgHdr* hdr, const void* arg, void* out, uint32_t*) {
        switch (hdr->msgId) {
        case FRAME_MSG_CLOSE_QUERY:
            // The caller reads the answer from out, so it has to be there. Writing 0 lets the
            // close go on.
            ASSERTMSG(out, "breakClose");
            *static_cast<uint32_t*>(out) = 0;
            // Closing without a choice counts as leaving the battle choice. After Act, the leave
            // button or the box, m_closing is already set and no leave follows the message they
            // sent.
            if (!m_closing)
                PartyCliBattleLeave();
            return true;
        case FRAME_MSG_TIMER:
            if (arg && static_cast<const FrameMsgTimer*>(arg)->code == CLOSE_TIMER)
                FrameClose(m_frameId);
            return true;
        case UI_MSG_PARTY_BATTLES:
            Fill();
            // The box holds a tournament id instead of a battle index, so it stays open while some
            // battle carries that tournament, even under a new index. Otherwise it goes, since its
            // yes would have no battle to join.
            if (const uint32_t box = Child(PT_BATTLE_BOX)) {
                if (!Find(FrameGetUserData(box)))
                    FrameDestroy(box);
            }
            // Comes after Fill, which may have dropped the selected card; the buttons then fall
            // back to the state without a choice.
            Refresh();
            return true;
        case FRAME_MSG_CHILD_NOTIFY:
            return ChildNotify(*static_cast<const FrameNotifyMsg*>(arg));
        default:
            return false;
        }
    }

private:
    uint32_t List() const { return CtlViewGetPage(Child(PT_BATTLE_LIST)); }
    // The selected card's battle index, or 0 when nothing is selected. BattleOf turns that 0 into
    // null, so Selected() needs no test of its own.
    uint32_t SelectedId() const {
        uint32_t code = 0;
        return CtlFrameListGetSelection(List(), &code) ? code : 0;
    }
    const PartyCliBattle* Selected() const { return BattleOf(SelectedId()); }
    // The battle that carries a tournament, as a card id; 0 when none.
    static uint32_t Find(uint32_t tournamentId) {
        // The client's iterator starts from 0 and moves index on. An id of 0 finds nothing, so
        // battles without a tournament are not mistaken for a match.
        uint32_t index = 0;
        while (const PartyCliBattle* battle = PartyCliNextBattle(&index))
            if (tournamentId && battle->tournamentId == tournamentId)
                return battle->index;
        return 0;
    }
    void Fill() {
        // Read before the list is cleared, which removes the cards and their selection with them.
        const uint32_t selected = SelectedId();
        CtlFrameListClear(List());
        uint32_t index = 0;
        while (const PartyCliBattle* battle = PartyCliNextBattle(&index)) {
            if (!BattleGuideListed(*battle))
                continue;
            // The battle index is given twice, as the item code for selection and sorting and as
            // the create param for the card.
            CtlFrameListAddItem(List(), 0, battle->index, BattleCardProc, battle->index);
        }
        // The selection comes back only if its battle still has a card. If battle 2 is gone,
        // nothing is selected and the user has to pick again.
        if (selected && CtlFrameListGetItemFrameId(List(), selected))
            CtlFrameListSetSelection(List(), selected);
    }
    // The action button, the tournament button and the notice with the name edit.
    void Refresh() {
        const PartyCliBattle* battle = Selected();
        const uint32_t action = Child(PT_BATTLE_ACTION);
        // What stays in place when nothing is selected: a label asking for a pick, on a disabled
        // button.
        uint32_t text = PT_TEXT_BATTLE_PICK;
        bool enabled = false;
        if (battle) {
            switch (battle->kind) {
            case 0:
            case 1:
            case 2:
            case 4:
                text = PT_TEXT_BATTLE_JOIN, enabled = true;
                break;
            case 3:
                // Kind 3 is joined under a typed name, so the button waits for at least one
                // character. Kind 5 shares the label but needs no name.
                text = PT_TEXT_BATTLE_NAMED, enabled = CtlEditGetTextLength(Child(PT_BATTLE_NAME));
                break;
            case 5:
                text = PT_TEXT_BATTLE_NAMED, enabled = true;
                break;
            case 6:
                text = PT_TEXT_BATTLE_TOURNAMENT, enabled = true;
                break;
            case 7: {
                // A tournament that went away cannot be joined any more.
                const MissionCliTournament* tournament =
                    MissionCliGetTournament(battle->tournamentId);
                text = PT_TEXT_BATTLE_ENTER, enabled = tournament && tournament->state != 1;
                break;
            }
            // Of the kinds that get a card, kind 10 ends up here: it can be looked at, along with
            // its tournament, but not joined.
            default:
                text = PT_TEXT_BATTLE_TOURNAMENT, enabled = false;
                break;
            }
        }
        CtlBtnSetText(action, TextEncode(text));
        FrameSetUserData(action, text); // the label's text id
        FrameEnable(action, enabled ? 1 : 0);
        FrameShow(Child(PT_BATTLE_TOURNAMENT), battle && battle->kind >= 6 && battle->kind <= 10);
        // Controls the notice and the name edit together. While hidden, the edit keeps its text,
        // so changing to another card and back loses nothing.
        const bool named = battle && battle->kind == 3;
        CtlTextSetText(
            Child(PT_BATTLE_NOTICE),
            named ? TextEncode(OutpostB() ? PT_TEXT_BATTLE_NOTICE_B : PT_TEXT_BATTLE_NOTICE_A)
                  : u"");
        FrameShow(Child(PT_BATTLE_NOTICE), named);
        FrameShow(Child(PT_BATTLE_NAME), named);
        // The shown set of buttons and the name row may have changed, and OnLayout gives space to
        // the shown ones.
        FrameInvalidateLayout(m_frameId);
    }
    std::u16string EditText() const {
        // Filled with zeros, so the string ends properly even if the edit writes nothing.
        char16_t text[NAME_CHARS_A + 1] = {};
        CtlEditGetText(Child(PT_BATTLE_NAME), NAME_CHARS_A + 1, text);
        return text;
    }
    // Sends the selected battle to the party client. Refresh enables the button only while a
    // selected battle exists, and the two asserts rest on that.
    void Act() {
        const uint32_t selected = SelectedId();
        ASSERTMSG(selected, "haveSelection");
        const PartyCliBattle* battle = BattleOf(selected);
        ASSERTMSG(battle, "partyBattle");
        // Kind 7 is confirmed first. The window stays open, and the join is sent from ChildNotify
        // when the box reports its yes button.
        if (battle->kind == 7) {
            OpenBox(*battle);
            return;
        }
        // The edit may still hold a name typed for another card, so its text goes out with kind 3
        // alone; the others send an empty string.
        const std::u16string text = battle->kind == 3 ? EditText() : std::u16string();
        PartyCliJoinBattle(battle->index, text.c_str());
        Close();
    }
    void OpenBox(const PartyCliBattle& battle) {
        // At most one box exists at a time, so a second click replaces the first box and its
        // tournament.
        if (const uint32_t old = Child(PT_BATTLE_BOX))
            FrameDestroy(old);
        const MissionCliTournament* tournament = MissionCliGetTournament(battle.tournamentId);
        const std::u16string name =
            tournament ? std::u16string(TextEncode(tournament->fields[TOURN_FIELD_NAME])) : u"";
        const std::u16string body(
            TextEncodeParams(OutpostB() ? PT_TEXT_BATTLE_CONFIRM_B : PT_TEXT_BATTLE_CONFIRM_A,
                             TEXT_PARAM_CODED1, name.c_str(), 0));
        const char16_t* coded = body.c_str();
        const uint32_t box = FrameCreate(m_frameId, BOX_STYLE, PT_BATTLE_BOX, UiCtlMsgDlgProc,
                                         reinterpret_cast<uintptr_t>(&coded), nullptr);
        if (!box || !FrameIsValid(box))
            return;
        FrameAddClass(box, UiCtlDlgProc, 0);
        // Read back by ChildNotify on yes and by the battle update, both of which use Find to get
        // from the tournament to the battle's present index.
        FrameSetUserData(box, battle.tournamentId);
        // Button 6 is yes and button 4 is no. ChildNotify acts on button 6; a no sends nothing and
        // leaves the choice open.
        FrameSendMsg(box, DLG_MSG_SET_BTN6_TEXT, TextEncode(TEXT_BOX_YES), nullptr);
        if (FrameIsValid(box))
            FrameSendMsg(box, DLG_MSG_SET_BTN4_TEXT, TextEncode(TEXT_BOX_NO), nullptr);
    }
    // The flag has to be set before FrameClose, as the close query reads it to decide whether to
    // send a leave.
    void Close() {
        m_closing = true; // the choice is made: closing leaves nothing
        FrameClose(m_frameId);
    }
    // The choice and the typed name are kept for the next opening.
    void Remember() {
        // A window that closed itself never showed a choice, so the kind and name stored earlier
        // stay as they are.
        if (m_closing && !Child(PT_BATTLE_LIST))
            return;
        // Remember runs when the list or the edit is being destroyed and again from OnDestroy.
        // Each half is saved only while its control still exists, so a later call does not
        // overwrite it with nothing.
        if (Child(PT_BATTLE_LIST)) {
            const PartyCliBattle* battle = Selected();
            PtBattleKind() = battle ? battle->kind : BATTLE_TYPES;
        }
        if (Child(PT_BATTLE_NAME)) {
            const std::u16string text = EditText();
            TArray<uint16_t>* name = PtBattleName(OutpostB());
            // The old name is emptied first, then the characters and a closing null are added:
            // "Mine" is stored as five elements, an empty name as one.
            name->Shrink(0);
            for (char16_t c : text)
                name->Add(uint16_t(c));
            name->Add(0);
        }
    }
    bool ChildNotify(const FrameNotifyMsg& note) {
        switch (note.childCode) {
        case PT_BATTLE_ACTION:
            if (note.notifyId == CTL_BTN_NOTIFY_CLICK)
                Act();
            return true;
        case PT_BATTLE_LEAVE:
            if (note.notifyId == CTL_BTN_NOTIFY_CLICK) {
                // The leave is sent here, and Close sets the flag that keeps the close query from
                // sending a second one.
                PartyCliBattleLeave();
                Close();
            }
            return true;
        case PT_BATTLE_TOURNAMENT:
            if (note.notifyId == CTL_BTN_NOTIFY_CLICK)
                if (const PartyCliBattle* battle = Selected()) {
                    // Receivers get the address of this local, which is valid just for the
                    // duration of the broadcast. The window stays open.
                    const uint32_t tournament = battle->tournamentId;
                    FrameBroadcastMsg(PT_MSG_SHOW_TOURNAMENT, &tournament, nullptr);
                }
            return true;
        case PT_BATTLE_BOX:
            if (note.notifyId == DLG_MSG_NOTIFY_BTN6) {
                // The battle is looked up again, since its index may have changed while the box
                // was open. The update handler destroys a box whose tournament has no battle left,
                // and the assert relies on that.
                const uint32_t id = Find(FrameGetUserData(note.frameId));
                ASSERTMSG(id, "battleId");
                PartyCliJoinBattle(id, u"");
                Close();
            }
            return true;
        case PT_BATTLE_NAME:
            // The last moment at which the typed text can still be read from the edit.
            if (note.notifyId == FRAME_NOTIFY_DESTROYING) {
                Remember();
            } else if (note.notifyId == CTL_EDIT_NOTIFY_CHANGED) {
                Refresh();
            } else if (note.notifyId == CTL_EDIT_NOTIFY_ENTER) {
                // Enter takes the same way as a click on the action button, and so does a double
                // click on a card below.
                FrameSendMsg(Child(PT_BATTLE_ACTION), CTL_BTN_MSG_CLICK, nullptr, nullptr);
            }
            return true;
        case PT_BATTLE_LIST:
            if (note.notifyId == FRAME_NOTIFY_DESTROYING) {
                Remember();
            } else if (note.notifyId == CTL_FRAMELIST_NOTIFY_ITEM) {
                // The list wraps a card's notice in its own: param1 points to the card's message,
                // which says what happened.
                const auto* item = reinterpret_cast<const FrameNotifyMsg*>(note.param1);
                if (item && item->notifyId == PT_BATTLE_CARD_NOTIFY_DOUBLE_CLICK)
                    FrameSendMsg(Child(PT_BATTLE_ACTION), CTL_BTN_MSG_CLICK, nullptr, nullptr);
            } else if (note.notifyId == CTL_FRAMELIST_NOTIFY_SELECTED ||
                       note.notifyId == CTL_FRAMELIST_NOTIFY_DESELECTED) {
                Refresh();
            }
            return true;
        default:
            return false;
        }
    }

    // Set once the window is closing by its own decision: a choice was sent, the leave was sent,
    // or the outpost has no battles. The close query then sends nothing.
    bool m_closing = false;
};

} // namespace

// Builds a card's title or description from the text id of its kind and outpost. A kind out of
// range, or one without a text here, gives an empty string, so the function can be called for
// battles that get no card.
std::u16string PtBattleCardText(const PartyCliBattle& battle, bool title) {
    if (battle.kind >= BATTLE_TYPES)
        return {};
    const CardText texts = CARD_TEXTS[battle.kind][OutpostB() ? 1 : 0];
    const uint32_t id = title ? texts.title : texts.description;
    if (!id)
        return {};
    const MissionCliTournament* tournament = MissionCliGetTournament(battle.tournamentId);
    // A missing tournament gives an empty name, and zeros for the numbers of kind 6, instead of
    // failing.
    const std::u16string name =
        tournament ? std::u16string(TextEncode(tournament->fields[TOURN_FIELD_NAME])) : u"";
    switch (battle.kind) {
    case 2:
        return TextEncodeParams(id, TEXT_PARAM_STR1, battle.name, 0);
    case 4:
        // The description shows the battle's value next to its name, the title the name alone.
        return title ? std::u16string(TextEncodeParams(id, TEXT_PARAM_STR1, battle.name, 0))
                     : std::u16string(TextEncodeParams(id, TEXT_PARAM_STR1, battle.name,
                                                       TEXT_PARAM_NUM1, battle.value, 0));
    case 6:
        if (title)
            return TextEncodeParams(id, TEXT_PARAM_CODED1, name.c_str(), 0);
        // Three numbers go in consecutive slots: NUMBER_B, the state, then NUMBER_A. The last 0
        // ends the list of parameters.
        return TextEncodeParams(
            id, TEXT_PARAM_NUM1, tournament ? tournament->fields[TOURN_FIELD_NUMBER_B] : 0,
            TEXT_PARAM_NUM1 + 1, tournament ? tournament->state : 0, TEXT_PARAM_NUM1 + 2,
            tournament ? tournament->fields[TOURN_FIELD_NUMBER_A] : 0, 0);
    case 7:
        return title ? std::u16string(TextEncodeParams(id, TEXT_PARAM_CODED1, name.c_str(), 0))
                     : std::u16string(TextEncode(id));
    default:
        return TextEncode(id);
    }
}

// Frame procedure of the window, which passes its messages to a CBattleGuide instance.
uint32_t PartyBattle(const FrameMsgHdr* hdr, const void* arg, void* out) {
    return CtlInstanceProc<CBattleGuide>(hdr, arg, out);
}
