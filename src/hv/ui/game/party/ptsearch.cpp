// "PartySearch": the floating dialog in which a player finds a party, a hero or a henchman. Three
// pages (parties, heroes, henchmen), one row of buttons acting on the active page's selection
// and, for the leader, the own listing's editor at the top. The leader checks, district and
// size limits here only choose what is offered; the party client and the server decide.
#include <algorithm>
#include <string>

#include "base/os/win32/exe/errdump/errapi.h"
#include "engine/controls/ctlapi.h"
#include "engine/controls/ctlinstance.h"
#include "engine/text/textapi.h"
#include "hv/char/cli/charcliapi.h"
#include "hv/char/cli/charclirequest.h"
#include "hv/const/constmission.h"
#include "hv/mission/cli/mscliapi.h"
#include "hv/party/cli/pycliapi.h"
#include "hv/pref/prefapi.h"
#include "hv/ui/controls/uictlapi.h"
#include "hv/ui/controls/uictlkit.h"
#include "hv/ui/game/party/ptapi.h"
#include "hv/ui/game/party/ptconst.h"

namespace {

constexpr uint32_t SEARCH_BUTTON_STYLE = 0x20100;
constexpr uint32_t CHECK_STYLE = 0x8100;
constexpr uint32_t STATUS_STYLE = FRAME_STYLE_PARENT_LAYOUT;
// Indexed by button code: the button created as child i takes text i, so a new button needs its
// text at the same position.
constexpr uint32_t BUTTON_TEXTS[PT_SEARCH_BUTTONS] = {1219, 57768, 57765, 1220,  40,
                                                      1210, 1209,  1211,  39926, 77606};
// Indexed by list, in the same order as procs in OnCreate and DEFAULTS in PressDefault.
constexpr uint32_t PAGE_TEXTS[PT_SEARCH_LISTS] = {52140, 52139, 52138};
constexpr uint32_t TEXT_LANGUAGE = 57829;
constexpr uint32_t TEXT_OWN_LISTING = 53637;
constexpr uint32_t TEXT_STATUS_LEADER = 52135;
constexpr uint32_t TEXT_STATUS_LISTED = 57317;      // {leader, comment}
constexpr uint32_t TEXT_STATUS_LISTED_BARE = 57764; // {leader, comment}
constexpr uint32_t TEXT_STATUS_UNLISTED = 57318;    // {leader}
constexpr uint32_t TEXT_STATUS_HEROES = 57769;
constexpr uint32_t TEXT_STATUS_HENCHMEN_LEADER = 57766;
constexpr uint32_t TEXT_STATUS_HENCHMEN = 57767; // {leader}
constexpr uint32_t MISSION_TYPE_BATTLE_OUTPOST = 4;
constexpr uint32_t NOTICE_LISTING_A = 62;
constexpr uint32_t NOTICE_LISTING_B = 72;
constexpr float MIN_BUTTON_WIDTH = 100;
// Child codes in placing order. Layout places these first and skips the hidden ones, so a button
// missing from both arrays would never be placed.
constexpr uint32_t LEFT_BUTTONS[] = {8, 9};
// The close button (4) leads, so its place does not depend on which of the other buttons in this
// array are shown.
constexpr uint32_t RIGHT_BUTTONS[] = {4, 6, 2, 1, 5, 7, 3, 0};

// The buttons' show and disable masks: bit i stands for child CHILD_OF_BIT[i]. The close
// button (4) is always shown.
constexpr uint32_t CHILD_OF_BIT[9] = {1, 2, 0, 3, 5, 6, 7, 8, 9};
// Finds the mask bit of a child by searching CHILD_OF_BIT: Bit(1) is 0x1, Bit(0) is 0x4 because 0
// stands third, and Bit(9) is 0x100. A child outside the table, such as 4, gives 0 and so adds
// nothing to a mask.
constexpr uint32_t Bit(uint32_t child) {
    for (uint32_t i = 0; i < 9; ++i)
        if (CHILD_OF_BIT[i] == child)
            return 1u << i;
    return 0;
}

// A page that shows nothing: the parties page where parties cannot form.
uint32_t EmptyPageProc(const FrameMsgHdr* hdr, const void* arg, void* out) {
    return FrameDefProc(hdr, arg, out);
}

// Tells whether the parties page and the own listing's editor make sense on the current mission. A
// battle outpost is refused outright; elsewhere the mission row decides, and a limit of 1 in
// either the party or the player word means no.
bool PartiesAllowed() {
    if (MissionCliGetMissionType() == MISSION_TYPE_BATTLE_OUTPOST)
        return false;
    const uint32_t mission = MissionCliGetMissionId();
    // The id is checked against MISSIONS before the lookup. Without a row nothing is known to
    // forbid parties, so the answer is then yes.
    const ConstMissionClientData* row =
        mission < MISSIONS ? ConstMissionGetClientData(mission) : nullptr;
    return !row || (row->words[CONST_MISSION_WORD_PARTY_MAX] != 1 &&
                    row->words[CONST_MISSION_WORD_PLAYERS_MAX] != 1);
}

// Everything shown derives from three pieces of state: the active page, the selection of each page
// and the cached party size. Page notices and party events change that state or signal a change in
// the party client, then RefreshButtons and RefreshStatus recompute the display from scratch. A
// button click comes back through ChildNotify to Press, which only sends the request; the display
// follows when the client's events arrive.
class CPartySearch : public CtlInstance {
public:
    // The order matters: the pages must exist before CheckPage can disable them, the party size
    // must be known before ActivateFrom computes the button masks, and SendPartySize needs the
    // pages to send to.
    void OnCreate(uintptr_t) {
        // Copied by value now, because Activate writes the remembered tab back through
        // PtSearchTab().
        const uint32_t tab = PtSearchTab();
        ASSERTMSG(tab < PT_SEARCH_LISTS, "context->partySearchTab < LISTS");
        FrameCreate(m_frameId, STATUS_STYLE, PT_SEARCH_STATUS, CtlTextProc, 0, nullptr);
        FrameCreate(m_frameId, CHECK_STYLE, PT_SEARCH_LANGUAGE, UiCtlButtonProc,
                    reinterpret_cast<uintptr_t>(TextEncode(TEXT_LANGUAGE)), nullptr);
        const uint32_t ownListing =
            FrameCreate(m_frameId, CHECK_STYLE, PT_SEARCH_OWN_LISTING, UiCtlButtonProc,
                        reinterpret_cast<uintptr_t>(TextEncode(TEXT_OWN_LISTING)), nullptr);
        const uint32_t description =
            FrameCreate(m_frameId, 0, PT_SEARCH_DESCRIPTION, PtSearchDescriptionProc, 0, nullptr);
        // Both start hidden. The first RefreshStatus for a leader then sees the editor as newly
        // shown and resets it with 1.
        FrameShow(ownListing, 0);
        FrameShow(description, 0);
        // The button's index is its child code. ChildNotify relies on this when it takes each code
        // below PT_SEARCH_BUTTONS for a button.
        for (uint32_t i = 0; i < PT_SEARCH_BUTTONS; ++i)
            FrameCreate(m_frameId, SEARCH_BUTTON_STYLE, i, UiCtlButtonProc,
                        reinterpret_cast<uintptr_t>(TextEncode(BUTTON_TEXTS[i])), nullptr);
        const uint32_t pages =
            FrameCreate(m_frameId, 0, PT_SEARCH_PAGES, UiCtlTabsProc, 0, nullptr);
        const bool parties = PartiesAllowed();
        // Where parties cannot form, the first page gets an empty procedure instead of being left
        // out, so page codes keep matching the list numbers used as indexes.
        const FrameProc procs[PT_SEARCH_LISTS] = {parties ? PtSearchPartyListProc : EmptyPageProc,
                                                  PtSearchHeroListProc, PtSearchHenchmanListProc};
        for (uint32_t i = 0; i < PT_SEARCH_LISTS; ++i)
            CtlPageAddPage(pages, reinterpret_cast<uintptr_t>(TextEncode(PAGE_TEXTS[i])), 0,
                           int32_t(i), procs[i], 0);
        if (!parties)
            FrameSendMsg(pages, CTL_PAGE_MSG_DISABLE, Value(PT_SEARCH_LIST_PARTIES), nullptr);
        // No moving on yet: the starting page is picked once, by ActivateFrom below, after the
        // unavailable pages have been disabled.
        CheckPage(PT_SEARCH_LIST_HEROES, false);
        CheckPage(PT_SEARCH_LIST_HENCHMEN, false);
        m_partySize = PtUtilGetPartySizeNoHenchmen(0);
        ActivateFrom(tab);
        SendPartySize();
        RefreshLanguage();
        PtUtilRegisterPartyEvents(m_frameId);
        for (uint32_t event :
             {UI_MSG_CHAR_HENCHMAN_ADD, UI_MSG_CHAR_HENCHMAN_REMOVE, UI_MSG_CHAR_HERO_DATA_ADD,
              UI_MSG_PARTY_OWN_PARTY, UI_MSG_PARTY_NOTICE, UI_MSG_PARTY_LEADER,
              UI_MSG_PARTY_SEARCH_OWN, UI_MSG_PARTY_SEARCH_UPDATE, UI_MSG_PARTY_SEARCH_REQUEST_IN,
              UI_MSG_PARTY_SEARCH_REQUEST_CLEAR, UI_MSG_PARTY_SEARCH_REQUEST_OUT,
              PREF_MSG_FLAG_CHANGED, PT_MSG_SEARCH_QUERY_OPEN})
            FrameRegisterMsg(m_frameId, event);
        FrameBroadcastMsg(PT_MSG_SEARCH_STATE_B, Value(0), nullptr);
    }
    void OnDestroy() { FrameBroadcastMsg(PT_MSG_SEARCH_STATE_A, nullptr, nullptr); }
    bool OnLayout(const FrameLayoutMsg* msg) {
        Layout(msg->clientWidth, msg->clientHeight);
        return true;
    }
    // Returns true for the messages it handles, even when their argument is null or concerns
    // another party, and false for the rest.
    bool OnMessage(const FrameMsgHdr* hdr, const void* arg, void* out, uint32_t*) {
        const auto* word = static_cast<const uint32_t*>(arg);
        switch (hdr->msgId) {
        case FRAME_MSG_CHILD_NOTIFY:
            return ChildNotify(static_cast<const FrameNotifyMsg*>(arg));
        case UI_MSG_CHAR_HENCHMAN_ADD:
        case UI_MSG_CHAR_HENCHMAN_REMOVE:
            CheckPage(PT_SEARCH_LIST_HENCHMEN, true);
            return true;
        case UI_MSG_CHAR_HERO_DATA_ADD:
            CheckPage(PT_SEARCH_LIST_HEROES, true);
            return true;
        case UI_MSG_PARTY_OWN_PARTY:
            RefreshButtons();
            return true;
        case UI_MSG_PARTY_NOTICE: {
            const auto* notice = static_cast<const PartyCliCodeEvent*>(arg);
            // On these two notices the box is set back to whether a listing really exists, since
            // the user's click has already changed it. The editor is reset with 0 here, unlike the
            // 1 that RefreshStatus sends when the editor appears.
            if (notice && (notice->code == NOTICE_LISTING_A || notice->code == NOTICE_LISTING_B)) {
                CtlBtnSetChecked(Child(PT_SEARCH_OWN_LISTING), PartyCliSearchGetOwnId() ? 1 : 0);
                FrameSendMsg(Child(PT_SEARCH_DESCRIPTION), PT_SEARCH_DESC_MSG_RESET, Value(0),
                             nullptr);
            }
            return true;
        }
        case UI_MSG_PARTY_LEADER:
        case UI_MSG_PARTY_SEARCH_OWN:
            RefreshButtons();
            RefreshStatus();
            return true;
        case UI_MSG_PARTY_SEARCH_UPDATE: {
            const auto* update = static_cast<const PartyCliSearchUpdate*>(arg);
            if (!update || !update->entry)
                return true;
            // Updates come for any listing. Only the selected one can change the buttons, and only
            // the own one can change the status text, so others cause no work.
            if (IsPartiesSelection(update->entry->searchId))
                RefreshButtons();
            if (update->entry->searchId == PartyCliSearchGetOwnId())
                RefreshStatus();
            return true;
        }
        case UI_MSG_PARTY_SEARCH_REQUEST_IN:
        case UI_MSG_PARTY_SEARCH_REQUEST_CLEAR:
        case UI_MSG_PARTY_SEARCH_REQUEST_OUT:
            // The argument is the search id the request concerns; the buttons depend on requests
            // only for the party selected on the parties page.
            if (word && IsPartiesSelection(*word))
                RefreshButtons();
            return true;
        case PREF_MSG_FLAG_CHANGED:
            // The language checkbox only writes the preference. The box and the party list's
            // filter are brought up to date here, so a change made elsewhere has the same effect.
            if (word && *word == PT_PREF_SEARCH_ALL_LANGUAGES)
                RefreshLanguage();
            return true;
        case PT_MSG_SEARCH_QUERY_OPEN:
            // Answers that the dialog is open. When no dialog exists nothing here writes the
            // value, so the asker has to set it beforehand.
            if (out)
                *static_cast<uint32_t*>(out) = 1;
            return true;
        default:
            if (PtUtilIsPartyChangeEvent(hdr->msgId)) {
                // Only party 0 counts, the same 0 that the size is asked for. The size is stored
                // before the buttons are refreshed because Masks compares it with the limit.
                if (word && *word == 0) {
                    m_partySize = PtUtilGetPartySizeNoHenchmen(0);
                    SendPartySize();
                    RefreshButtons();
                }
                return true;
            }
            return false;
        }
    }

private:
    uint32_t Page(uint32_t list) const {
        return CtlPageGetPageFrame(Child(PT_SEARCH_PAGES), int32_t(list));
    }
    bool PageEnabled(uint32_t list) const {
        return CtlPageIsPageEnabled(Child(PT_SEARCH_PAGES), int32_t(list)) != 0;
    }
    // True only while the parties page is active: a selection remembered on a hidden page does not
    // affect the buttons.
    bool IsPartiesSelection(uint32_t searchId) const {
        return m_active == PT_SEARCH_LIST_PARTIES &&
               m_selection[PT_SEARCH_LIST_PARTIES] == searchId;
    }
    // Both conditions are needed: the mission must permit heroes and the character must have data
    // for at least one.
    bool HeroesAvailable() const {
        return !(PtUtilGetMissionFlags() & MISSION_FLAG_NO_HEROES) && CharCliHeroGetDataCount() > 0;
    }
    static bool HenchmenAvailable() {
        // Enumerating from 0 and getting anything back is enough to know that the list is not
        // empty.
        uint32_t at = 0;
        return CharCliHenchmanEnum(&at) != 0;
    }
    // Enables or disables a page by what it would list; the active page, when it went, gives
    // way to the next enabled one.
    void CheckPage(uint32_t list, bool moveOn) {
        const bool available =
            list == PT_SEARCH_LIST_HEROES ? HeroesAvailable() : HenchmenAvailable();
        FrameSendMsg(Child(PT_SEARCH_PAGES), available ? CTL_PAGE_MSG_ENABLE : CTL_PAGE_MSG_DISABLE,
                     Value(list), nullptr);
        // The search starts at the page just disabled, which is skipped, so it ends on the next
        // one: when heroes go, henchmen are tried and then parties.
        if (moveOn && !available && m_active == list)
            ActivateFrom(list);
    }
    // The first enabled page at or after the given one, round the three.
    void ActivateFrom(uint32_t list) {
        // Starting at 2, the pages are tried in the order 2, 0, 1.
        for (uint32_t step = 0; step < PT_SEARCH_LISTS; ++step) {
            const uint32_t at = (list + step) % PT_SEARCH_LISTS;
            if (PageEnabled(at)) {
                CtlPageSetCurrent(Child(PT_SEARCH_PAGES), int32_t(at));
                Activate(at);
                return;
            }
        }
        // No page is enabled: m_active and the remembered tab keep their values, but the buttons
        // and the status are still brought up to date.
        RefreshButtons();
        RefreshStatus();
    }
    // Makes a page the active one, whether picked by ActivateFrom or by the user through the tabs'
    // change notice. m_active must be set before the two refreshes, which both read it.
    void Activate(uint32_t list) {
        // Stays 0, meaning nothing selected, if the page does not answer.
        uint32_t selection = 0;
        FrameSendMsg(Page(list), PT_SEARCH_PAGE_MSG_GET_SELECTION, nullptr, &selection);
        m_selection[list] = selection;
        PtSearchTab() = list;
        m_active = list;
        RefreshButtons();
        RefreshStatus();
    }
    // Goes to all three pages, not just the active one, so that a page is already right when the
    // user turns to it.
    void SendPartySize() {
        for (uint32_t list = 0; list < PT_SEARCH_LISTS; ++list)
            FrameSendMsg(Page(list), PT_SEARCH_PAGE_MSG_PARTY_SIZE, Value(m_partySize), nullptr);
    }
    void RefreshLanguage() {
        const uint32_t check = Child(PT_SEARCH_LANGUAGE);
        FrameShow(check, PtUtilIsTerritory2() ? 1 : 0);
        CtlBtnSetChecked(check, PrefGetFlag(PT_PREF_SEARCH_ALL_LANGUAGES) ? 1 : 0);
        // The filter message is sent whether or not the flag changed, so the page can read the
        // preference again.
        FrameSendMsg(Page(PT_SEARCH_LIST_PARTIES), PT_SEARCH_PAGE_MSG_FILTER, nullptr, nullptr);
        FrameInvalidateLayout(m_frameId);
    }

    // Works out which buttons belong to the active page's selection (show) and which of those are
    // greyed (disable). With nothing selected, or a selection the client no longer knows, both
    // stay 0 and only the close button remains. The early returns keep what has been set so far.
    void Masks(uint32_t* show, uint32_t* disable) const {
        *show = *disable = 0;
        const uint32_t selected = m_selection[m_active];
        const bool leader = PartyCliTestFlag7();
        if (m_active == PT_SEARCH_LIST_PARTIES) {
            const PartyCliSearchEntry* party = selected ? PartyCliGetSearchEntry(selected) : 0;
            if (!party)
                return;
            // The own listing offers only the whisper button, greyed for the leader, whose own
            // name the listing would address.
            if (selected == PartyCliSearchGetOwnId()) {
                *show = Bit(8);
                *disable = leader ? Bit(8) : 0;
                return;
            }
            *show = Bit(8) | Bit(9);
            // Button 9 stays visible for a party in another district but cannot be pressed.
            if (party->districtNumber != MissionCliGetDistrictNumber())
                *disable |= Bit(9);
            // Joining, asking and cancelling are offered to the leader only; other members stop at
            // the two buttons set above.
            if (!leader)
                return;
            // The two request states pick the leader's buttons. Only sent: 7 cancels it. Only
            // received: 3 turns it down and 0 joins. Neither: 5 asks. With both set, none of these
            // is shown.
            const bool in = PartyCliSearchIsRequestReceived(selected) != 0;
            const bool sent = PartyCliSearchIsRequestSent(selected) != 0;
            // A sum equal to the limit still fits: with a limit of 8, 4 + 4 leaves the button
            // enabled and 5 + 4 greys it.
            const bool tooMany = m_partySize + party->valueE > PtUtilGetMaxPartySize();
            if (sent && !in) {
                *show |= Bit(7);
            } else if (in && !sent) {
                *show |= Bit(3) | Bit(0);
                *disable |= tooMany ? Bit(0) : 0;
            } else if (!in && !sent) {
                *show |= Bit(5);
                *disable |= tooMany ? Bit(5) : 0;
            }
        } else if (m_active == PT_SEARCH_LIST_HEROES) {
            // On this page the add and remove buttons are both shown and exactly one is enabled: a
            // hero with an agent id can be removed, one without can be added. The henchmen page
            // does the same for the leader, by whether the henchman is found in party 0.
            const CharCliHeroData* hero = selected ? CharCliHeroDataFind(selected) : nullptr;
            if (!hero)
                return;
            *show = Bit(1) | Bit(6);
            *disable = hero->agentId ? Bit(1) : Bit(6);
        } else if (leader && selected) {
            *show = Bit(2) | Bit(6);
            *disable = PartyCliFindHenchman(0, selected, nullptr) ? Bit(2) : Bit(6);
        }
    }
    void RefreshButtons() {
        uint32_t show = 0, disable = 0;
        Masks(&show, &disable);
        // Covers the nine buttons of CHILD_OF_BIT, which leaves out the close button, so its state
        // is never touched here.
        for (uint32_t i = 0; i < 9; ++i) {
            const uint32_t button = Child(CHILD_OF_BIT[i]);
            FrameShow(button, (show >> i) & 1);
            // Enabled means shown and not disabled. With show 0x180 and disable 0x100, buttons 8
            // and 9 are both visible but only 8 can be pressed.
            FrameEnable(button, ((show & ~disable) >> i) & 1);
        }
        // Layout skips hidden buttons, so a change in visibility moves the others.
        FrameInvalidateLayout(m_frameId);
    }
    // Sets the status text for the active page and the viewer's role, then shows or hides the own
    // listing's checkbox and editor.
    void RefreshStatus() {
        const bool leader = PartyCliTestFlag7();
        const char16_t* text = nullptr;
        // Held in a local so that the pointer given to TextEncodeParams stays valid until the text
        // has been set.
        const std::u16string leaderName = PtUtilGetLeaderName(0);
        if (m_active == PT_SEARCH_LIST_PARTIES) {
            const uint32_t ownId = PartyCliSearchGetOwnId();
            // The own id can be set while its entry is not found; a member then sees the unlisted
            // text. With an entry, an empty comment selects the bare variant of the listed text.
            const PartyCliSearchEntry* own = ownId ? PartyCliGetSearchEntry(ownId) : nullptr;
            if (leader)
                text = TextEncode(TEXT_STATUS_LEADER);
            else if (own)
                text = TextEncodeParams(
                    *own->description ? TEXT_STATUS_LISTED : TEXT_STATUS_LISTED_BARE,
                    TEXT_PARAM_STR1, own->name, TEXT_PARAM_STR1 + 1, own->description, 0);
            else
                text = TextEncodeParams(TEXT_STATUS_UNLISTED, TEXT_PARAM_CODED1, leaderName.c_str(),
                                        0);
        } else if (m_active == PT_SEARCH_LIST_HEROES) {
            text = TextEncode(TEXT_STATUS_HEROES);
        } else {
            text = leader ? TextEncode(TEXT_STATUS_HENCHMEN_LEADER)
                          : TextEncodeParams(TEXT_STATUS_HENCHMEN, TEXT_PARAM_CODED1,
                                             leaderName.c_str(), 0);
        }
        CtlTextSetText(Child(PT_SEARCH_STATUS), text);
        const bool editing = leader && PartiesAllowed();
        const uint32_t ownListing = Child(PT_SEARCH_OWN_LISTING);
        const uint32_t description = Child(PT_SEARCH_DESCRIPTION);
        CtlBtnSetChecked(ownListing, PartyCliSearchGetOwnId() ? 1 : 0);
        // Must be read before FrameShow below. It is true only when the editor goes from hidden to
        // shown; later refreshes while it is visible send 0.
        const bool fresh = editing && !FrameIsShown(description);
        FrameSendMsg(description, PT_SEARCH_DESC_MSG_RESET, Value(fresh ? 1 : 0), nullptr);
        FrameShow(ownListing, editing ? 1 : 0);
        FrameShow(description, editing ? 1 : 0);
        FrameInvalidateLayout(m_frameId);
    }

    // The own listing from the editor: an unchanged comment changes only the kind.
    void Publish(uint32_t target) {
        // Zero-filled and one longer than the limit, so it is a terminated string even if the
        // editor writes nothing.
        char16_t comment[PARTY_SEARCH_DESCRIPTION_CHARS + 1] = {};
        uint32_t kind = 0;
        FrameSendMsg(Child(PT_SEARCH_DESCRIPTION), PT_SEARCH_DESC_MSG_GET_TEXT, nullptr, comment);
        FrameSendMsg(Child(PT_SEARCH_DESCRIPTION), PT_SEARCH_DESC_MSG_GET_KIND, nullptr, &kind);
        const uint32_t ownId = PartyCliSearchGetOwnId();
        const PartyCliSearchEntry* own = ownId ? PartyCliGetSearchEntry(ownId) : nullptr;
        // With the comment and the kind both unchanged nothing is sent. The target is not used on
        // this path; button 5 passes one only when there is no own listing, which leads to the
        // full publish below.
        if (own && std::u16string(own->description) == comment) {
            if (kind != own->category)
                PartyCliSearchSetKind(kind);
            return;
        }
        PartyCliSearchPublish(kind, comment, target);
    }
    // For buttons that Masks shows only on the parties page with a selected entry, so the asserts
    // state what a press already implies.
    uint32_t PartiesSelection() const {
        ASSERTMSG(m_active == PT_SEARCH_LIST_PARTIES, "m_activeList == LIST_PARTIES");
        const uint32_t searchId = m_selection[PT_SEARCH_LIST_PARTIES];
        ASSERTMSG(searchId, "searchId");
        return searchId;
    }
    // Carries out a button's action on the active page's selection. The asserts repeat the
    // conditions under which Masks shows each button; changing one means changing the other.
    void Press(uint32_t button) {
        const uint32_t selected = m_selection[m_active];
        switch (button) {
        case 0:
            PartyCliSearchJoin(PartiesSelection());
            return;
        case 1:
            ASSERTMSG(m_active == PT_SEARCH_LIST_HEROES, "m_activeList == LIST_HEROES");
            ASSERTMSG(selected, "hero");
            CharCliHeroAdd(selected);
            return;
        case 2:
            ASSERTMSG(m_active == PT_SEARCH_LIST_HENCHMEN, "m_activeList == LIST_HENCHMEN");
            ASSERTMSG(selected, "agentId");
            PartyCliInviteAgent(selected);
            return;
        case 3:
        case 7:
            // One call serves both directions: 3 is shown for a received request and 7 for a sent
            // one.
            PartyCliSearchCancel(PartiesSelection());
            return;
        case 4:
            FrameClose(m_frameId);
            return;
        case 5:
            ASSERTMSG(selected, "selectionId");
            ASSERTMSG(m_active == PT_SEARCH_LIST_PARTIES,
                      "No valid case for switch variable 'm_activeList'");
            // With an own listing the request can go out at once. Without one, a listing is
            // published first, with the selected party as its target.
            if (PartyCliSearchGetOwnId())
                PartyCliSearchJoin(selected);
            else
                Publish(selected);
            return;
        case 6:
            ASSERTMSG(selected, "selectionId");
            ASSERTMSG(m_active != PT_SEARCH_LIST_PARTIES,
                      "No valid case for switch variable 'm_activeList'");
            // The remove button is shared: the selection is a hero on one page and a henchman's
            // agent on the other.
            if (m_active == PT_SEARCH_LIST_HEROES)
                CharCliHeroRemove(selected);
            else
                PartyCliKickHenchman(selected);
            return;
        case 8:
        case 9: {
            const PartyCliSearchEntry* party = PartyCliGetSearchEntry(PartiesSelection());
            ASSERTMSG(party, "party");
            if (button == 8) {
                FrameBroadcastMsg(PT_MSG_WHISPER, party->name, nullptr);
            } else {
                // The notice lives on the stack, so receivers may use its address only during the
                // broadcast.
                const CharCliNameNoticeEvent notice = {0, party->name};
                FrameBroadcastMsg(UI_MSG_CHAR_NAME_NOTICE, &notice, nullptr);
            }
            return;
        }
        default:
            return;
        }
    }
    // A double click presses the page's default button, or its second when that is disabled.
    void PressDefault(uint32_t list) {
        // Second choices matter when the first is hidden or greyed. A double click on a party
        // whose request was received presses 0, as 5 is hidden; on a hero already added it presses
        // 6 and removes it. For a party with only a sent request neither is available and nothing
        // happens.
        static constexpr uint32_t DEFAULTS[PT_SEARCH_LISTS][2] = {{5, 0}, {1, 6}, {2, 6}};
        for (uint32_t button : DEFAULTS[list]) {
            const uint32_t frame = Child(button);
            if (FrameIsShown(frame) && FrameIsEnabled(frame)) {
                // Clicking the button, rather than calling Press directly, takes the same route as
                // the user's own click.
                FrameSendMsg(frame, CTL_BTN_MSG_CLICK, nullptr, nullptr);
                return;
            }
        }
    }
    bool ChildNotify(const FrameNotifyMsg* note) {
        const uint32_t code = note->childCode;
        // Button codes come first and are the lowest. Their other notifications are swallowed
        // without effect.
        if (code < PT_SEARCH_BUTTONS) {
            if (note->notifyId == CTL_BTN_NOTIFY_CLICK)
                Press(code);
            return true;
        }
        switch (code) {
        case PT_SEARCH_LANGUAGE:
            if (note->notifyId == CTL_BTN_NOTIFY_CHECKED ||
                note->notifyId == CTL_BTN_NOTIFY_UNCHECKED)
                PrefSetFlag(PT_PREF_SEARCH_ALL_LANGUAGES,
                            note->notifyId == CTL_BTN_NOTIFY_CHECKED ? 1 : 0);
            return true;
        case PT_SEARCH_OWN_LISTING:
            // Ticking publishes what the editor holds, with no target; unticking withdraws the
            // listing.
            if (note->notifyId == CTL_BTN_NOTIFY_CHECKED)
                Publish(0);
            else if (note->notifyId == CTL_BTN_NOTIFY_UNCHECKED)
                PartyCliSearchRemoveOwn();
            return true;
        case PT_SEARCH_DESCRIPTION:
            if (note->notifyId == PT_SEARCH_DESC_NOTIFY_ENTER) {
                // Enter publishes too, so the box is ticked to match. If a listing notice arrives,
                // the box is set again from the client's state.
                CtlBtnSetChecked(Child(PT_SEARCH_OWN_LISTING), 1);
                Publish(0);
            } else if (note->notifyId == PT_SEARCH_DESC_NOTIFY_KIND) {
                uint32_t length = 0;
                FrameSendMsg(Child(PT_SEARCH_DESCRIPTION), PT_SEARCH_DESC_MSG_GET_LENGTH, nullptr,
                             &length);
                // A new kind is sent only if a listing exists or a comment has been typed;
                // choosing a kind beside an empty editor must not create a listing.
                if (PartyCliSearchGetOwnId() || length)
                    Publish(0);
            }
            return true;
        case PT_SEARCH_PAGES:
            if (note->notifyId == CTL_PAGE_NOTIFY_CHANGED)
                Activate(uint32_t(note->param1));
            else if (note->notifyId == CTL_PAGE_NOTIFY_PAGE)
                PageNotify(*reinterpret_cast<const CtlPageNotice*>(note->param1));
            return true;
        default:
            return false;
        }
    }
    void PageNotify(const CtlPageNotice& notice) {
        const uint32_t list = uint32_t(notice.pageCode);
        if (notice.notifyId == PT_SEARCH_PAGE_NOTIFY_OPEN) {
            if (list < PT_SEARCH_LISTS)
                PressDefault(list);
            return;
        }
        if (notice.notifyId != PT_SEARCH_PAGE_NOTIFY_SELECTION)
            return;
        ASSERTMSG(list < PT_SEARCH_LISTS, "list < arrsize(m_selection)");
        const uint32_t id = uint32_t(notice.param1);
        // A repeated selection of the same id needs no refresh.
        if (m_selection[list] == id)
            return;
        // Stored for a hidden page as well, but the buttons follow only the active page; Activate
        // asks for the selection again when the page is turned to.
        m_selection[list] = id;
        if (list == m_active)
            RefreshButtons();
    }

    // Hands out the client area from the top down: status, own listing row, language box. The
    // buttons then take the bottom and the pages whatever is left. m is the space still free, and
    // each step shrinks it.
    void Layout(float width, float height) {
        FrameRectF m = {0, 0, width, height};
        const float line = FrameGetFontHeight(m_frameId);
        FrameMarginsParams none = {};
        FramePlaceInMargins(
            Child(PT_SEARCH_STATUS),
            FRAME_MARGINS_UPPER | FRAME_MARGINS_FULL_WIDTH | FRAME_MARGINS_TAKE_HEIGHT, &m, &none);
        FrameMarginsInset(line, FRAME_MARGINS_UPPER, &m);
        const uint32_t ownListing = Child(PT_SEARCH_OWN_LISTING);
        if (FrameIsShown(ownListing)) {
            const uint32_t description = Child(PT_SEARCH_DESCRIPTION);
            // Measuring works on a copy, so m is not used up before the row's height is known.
            FrameRectF probe = m;
            FramePoint occupied = {0, 0};
            FrameMarginsParams check = {};
            FrameMeasureInMargins(
                ownListing, FRAME_MARGINS_LEFT | FRAME_MARGINS_UPPER | FRAME_MARGINS_TAKE_WIDTH,
                &probe, &occupied, &check);
            const FramePoint editor = FrameMeasure(description, {400, 0});
            // The row is as tall as the taller of the two, so neither the checkbox nor the editor
            // is cut off.
            const float row = std::max(check.height, editor.y);
            // y grows upwards, so the top strip hangs from y2: with m from 0 to 500 and a row of
            // 40 it spans 460 to 500. The max keeps it inside m when the window is too low.
            FrameRectF rowRect = {m.x1, std::max(m.y1, m.y2 - row), m.x2, m.y2};
            FrameMarginsParams fixed = {9, check.width, check.height, 0, 0, 0, 0};
            FramePlaceInMargins(
                ownListing, FRAME_MARGINS_CENTRE | FRAME_MARGINS_LEFT | FRAME_MARGINS_TAKE_WIDTH,
                &rowRect, &fixed);
            FrameMarginsParams wide = {9, 400, editor.y, 0, 0, 0, 0};
            FramePlaceInMargins(description, FRAME_MARGINS_CENTRE | FRAME_MARGINS_RIGHT, &rowRect,
                                &wide);
            FrameMarginsInset(row, FRAME_MARGINS_UPPER, &m);
        }
        const uint32_t language = Child(PT_SEARCH_LANGUAGE);
        // A hidden language box takes no space; RefreshLanguage asks for a new layout for this
        // reason.
        if (FrameIsShown(language)) {
            FrameMarginsParams below = {};
            FramePlaceInMargins(
                language, FRAME_MARGINS_LEFT | FRAME_MARGINS_UPPER | FRAME_MARGINS_TAKE_HEIGHT, &m,
                &below);
            FrameMarginsInset(line, FRAME_MARGINS_UPPER, &m);
        }
        // The buttons use up a copy, while m keeps its full width for the pages.
        FrameRectF buttons = m;
        float last = 0;
        auto place = [&](uint32_t code, uint32_t flags) {
            const uint32_t button = Child(code);
            if (!FrameIsShown(button))
                return;
            FrameMarginsParams wide = {4, MIN_BUTTON_WIDTH, 0, 0, 0, 0, 0};
            FramePlaceInMargins(button, flags, &buttons, &wide);
            // Read back after placing, so it is the height the button was given. The last one
            // placed stands for the whole row.
            last = wide.height;
        };
        for (uint32_t code : LEFT_BUTTONS)
            place(code, 133);
        for (uint32_t code : RIGHT_BUTTONS)
            place(code, 137);
        // Takes the button row off the bottom before the pages get the rest, so they do not
        // overlap it.
        FrameMarginsInset(last, FRAME_MARGINS_LOWER, &m);
        FrameMarginsParams rest = {};
        FramePlaceInMargins(Child(PT_SEARCH_PAGES),
                            FRAME_MARGINS_FULL_WIDTH | FRAME_MARGINS_FULL_HEIGHT, &m, &rest);
    }

    // One search id, hero or henchman agent id for each page; 0 means nothing is selected.
    uint32_t m_selection[PT_SEARCH_LISTS] = {};
    // Used as an index into m_selection, so it must stay below PT_SEARCH_LISTS.
    uint32_t m_active = PT_SEARCH_LIST_PARTIES;
    // Own party's size as PtUtilGetPartySizeNoHenchmen last gave it; refreshed on party change
    // events and compared with the limit in Masks.
    uint32_t m_partySize = 0;
};

} // namespace

// The dialog's frame procedure: CtlInstanceProc routes the frame's messages to the CPartySearch
// methods.
uint32_t PartySearch(const FrameMsgHdr* hdr, const void* arg, void* out) {
    return CtlInstanceProc<CPartySearch>(hdr, arg, out);
}
