/*
 * Runs the game's chat window: a log, channel tabs, channel filters, a message edit and a name
 * edit for whispers. ChatWindow holds the state (closed, quick or open) and the chosen tab, and
 * SetState passes changes of either on to the children. The edits are extended by
 * GmChatInputEditProc, which asks the window for text colour and offers it each key first. Typed
 * text is joined with its channel's designator, checked against the territory's character rules,
 * and on Enter either run as a local command or sent to the server.
 */
#include "hv/ui/game/chat/gmchat.h"

#include <algorithm>
#include <iterator>
#include <vector>

#include "base/file/fileapi.h"
#include "base/os/win32/exe/errdump/errapi.h"
#include "base/rtl/handle.h"
#include "base/services/url.h"
#include "engine/controls/ctlapi.h"
#include "engine/controls/ctlinstance.h"
#include "engine/text/textapi.h"
#include "hv/agentview/avapi.h"
#include "hv/char/cli/charcliapi.h"
#include "hv/chat/ctapi.h"
#include "hv/comm/commapi.h"
#include "hv/guild/cli/gucliapi.h"
#include "hv/mission/cli/mscliapi.h"
#include "hv/net/cli/netcli.h"
#include "hv/pref/prefapi.h"
#include "hv/ui/controls/uictlapi.h"
#include "hv/ui/controls/uictlkit.h"
#include "hv/ui/game/camera/gmwalk.h"
#include "hv/ui/game/chat/gmchatlog.h"
#include "hv/ui/game/core/gmevents.h"
#include "hv/ui/game/templates/templatesapi.h"
#include "hv/ui/uiapi.h"
#include "net/gamelib/gmapi.h"

namespace {

constexpr uint32_t KEY_COMMAND_LINK = 148;
constexpr uint32_t KEY_COMMAND_SLASH = 192;
constexpr uint32_t KEY_ESCAPE = 9;
constexpr uint32_t KEY_RETURN = 20;
constexpr uint32_t KEY_TAB = 22;
constexpr uint32_t KEY_DOWN = 28;
constexpr uint32_t KEY_UP = 31;
constexpr uint32_t KEY_ENTER = 105;
// Used when a key is registered; a pressed key reports shift through MOD_SHIFT in its record
// instead, so the two values cannot stand in for each other.
constexpr uint32_t KEY_FLAG_SHIFT = 0x20;
constexpr uint32_t KEY_FLAG_ANY = FRAME_KEY_ANY_MODIFIERS;
constexpr uint32_t MOD_SHIFT = 4; // the key record's modifier bit
constexpr uint32_t KEY_CAPTURE_PRIORITY = 5;

constexpr uint32_t STYLE_BTN_STATE = 0x10000;
constexpr uint32_t STYLE_EDIT_MESSAGE = 0x2020000;
constexpr uint32_t STYLE_EDIT_NAME = 0x492E000;
constexpr uint32_t NAME_CHARS = 20;
// A whisper's name and message share this allowance; SetMessageLimit splits it.
constexpr uint32_t WHISPER_LINE_CHARS = 120;
constexpr uint32_t URL_CHARS = 256;
constexpr uint32_t URL_PAGE_HELP = 20;
constexpr uint32_t TEXT_HINT_NAME = 730;
constexpr uint32_t TEXT_HINT_FIRST_USE = 728;
constexpr uint32_t TEXT_HINT_WHISPER = 729;
constexpr uint32_t TEXT_NOTE_SCRIPT = 715;
constexpr uint32_t TEXT_NOTE_TERRITORY = 714;
constexpr uint32_t PREF_FIRST_USE_HINT = 47;
// What FindCommand returns for an unknown word. It cannot be 0, because the player command ids
// start there.
constexpr uint32_t NOT_LOCAL = 0xFFFFFFFF;

// The outgoing channel of each tab.
struct TabChannel {
    uint32_t commType;
    char16_t designator;
    uint32_t inputColor;
};
// Indexed by tab number, which is not the display order. The lookup by commType takes the first
// match, so each channel may appear only once.
constexpr TabChannel TAB_CHANNELS[CHAT_TABS] = {
    {3, u'!', 0xFFFFFFFF},  {0, u'%', 0xFFFFC060},  {9, u'@', 0xFF00FF60},
    {11, u'#', 0xFF80C0FF}, {12, u'$', 0xFFFFC0C4}, {14, u'"', 0xFFE0E0E0},
};

// The tabs in display order.
constexpr uint32_t TAB_NOT_FOR_OBSERVERS = 1;
// Enforced by TabDisabled: such a tab stays in the row but cannot be chosen outside a guild.
constexpr uint32_t TAB_GUILD_ONLY = 2;
struct TabRow {
    uint32_t tab, flags, label, observerLabel;
};
// GM_CHAT_TEXT_NONE as the observer's label means that the ordinary label serves observers too.
constexpr TabRow TAB_ROWS[CHAT_TABS] = {
    {0, TAB_NOT_FOR_OBSERVERS, 722, GM_CHAT_TEXT_NONE},
    {2, TAB_GUILD_ONLY, 723, GM_CHAT_TEXT_NONE},
    {3, 0, 725, 724},
    {4, TAB_NOT_FOR_OBSERVERS, 726, GM_CHAT_TEXT_NONE},
    {1, TAB_GUILD_ONLY, 16194, GM_CHAT_TEXT_NONE},
    {5, 0, 727, GM_CHAT_TEXT_NONE},
};

// The filter buttons: the channel each shows, its label and the observer's.
struct FilterRow {
    uint32_t commType, label, observerLabel;
};
// The row index is the button's child code in ChatFilters, so these rows follow the order on
// screen and not the tab numbers: button 1 filters channel 9, which is written to from tab 2.
constexpr FilterRow FILTER_ROWS[CHAT_TABS] = {
    {3, 718, 718}, {9, 717, 717}, {11, 720, 719}, {12, 721, 721}, {0, 27504, 27504}, {6, 716, 716},
};
constexpr uint32_t STYLE_FILTER = CTL_BTN_STYLE_CHECKBOX;

// Shift with these keys picks a tab.
struct TabKey {
    uint32_t key, tab;
};
// The first five keys follow the display order of TAB_ROWS, so the second key picks tab 2 and the
// fifth picks tab 1.
constexpr TabKey TAB_KEYS[] = {{49, 0}, {50, 2}, {51, 3}, {52, 4}, {53, 1}, {3, 5}};

// Local commands.
enum : uint32_t { GM_CMD_EXAMINE = 1, GM_CMD_TOGGLE_EXAMINE = 2, GM_CMD_CHAT_DUMP = 4 };
enum : uint32_t { CMD_WIKI = 0, CMD_REPORT = 1, CMD_HELP = 2 };
struct CommandWord {
    const char16_t* word;
    uint32_t id;
};
// The words are stored without the slash, so a game master types "/.examine". The dot belongs to
// the word.
constexpr CommandWord GM_COMMANDS[] = {
    {u".chatDump", GM_CMD_CHAT_DUMP},
    {u".examine", GM_CMD_EXAMINE},
    {u".toggleexamine", GM_CMD_TOGGLE_EXAMINE},
};
// Several words may share an id, as the translations of help do. SameWord folds only A to Z, so
// words in other scripts must match exactly.
constexpr CommandWord PLAYER_COMMANDS[] = {
    {u"wiki", CMD_WIKI},   {u"report", CMD_REPORT}, {u"help", CMD_HELP},  {u"도움", CMD_HELP},
    {u"도움줘", CMD_HELP}, {u"aide", CMD_HELP},     {u"hilfe", CMD_HELP}, {u"aiuto", CMD_HELP},
    {u"ayuda", CMD_HELP},  {u"幫助", CMD_HELP},     {u"帮助", CMD_HELP},  {u"ヘルプ", CMD_HELP},
    {u"pomoc", CMD_HELP},
};
constexpr size_t COMMAND_WORD_CHARS = 122;

// Knows the ASCII blanks only; a full-width space counts as text.
bool IsBlank(char16_t c) {
    return c == u' ' || c == u'\t' || c == u'\n' || c == u'\v' || c == u'\f' || c == u'\r';
}

char16_t Lower(char16_t c) {
    return c >= u'A' && c <= u'Z' ? char16_t(c - u'A' + u'a') : c;
}

bool SameWord(std::u16string_view a, std::u16string_view b) {
    return a.size() == b.size() &&
           std::equal(a.begin(), a.end(), b.begin(),
                      [](char16_t x, char16_t y) { return Lower(x) == Lower(y); });
}

uint32_t FindCommand(const CommandWord* table, size_t count, std::u16string_view word) {
    for (size_t i = 0; i < count; ++i)
        if (SameWord(word, table[i].word))
            return table[i].id;
    return NOT_LOCAL;
}

// False means the command was not carried out; the word is then tried as a player command and,
// failing that, the line is sent to the server. Examine needs a manual target and no further
// words, while the other two ignore what follows them.
bool RunGameMasterCommand(uint32_t id, std::u16string_view rest) {
    switch (id) {
    case GM_CMD_CHAT_DUMP:
        ChatLogDump();
        return true;
    case GM_CMD_EXAMINE:
        if (!AvGetManualTarget() || !rest.empty())
            return false;
        FrameBroadcastMsg(GM_EVENT_EXAMINE, nullptr, nullptr);
        return true;
    case GM_CMD_TOGGLE_EXAMINE:
        FrameBroadcastMsg(GM_EVENT_EXAMINE_TOGGLE, nullptr, nullptr);
        return true;
    default:
        return false;
    }
}

// False lets the caller send the line as ordinary chat. That happens to "/report" with extra
// words, outside the whisper tab or without a name, whereas wiki and help are consumed here in
// every case.
bool RunPlayerCommand(uint32_t id, std::u16string_view rest, uint32_t tab, const char16_t* name) {
    switch (id) {
    case CMD_WIKI: {
        char url[URL_CHARS] = {};
        if (rest.empty()) {
            UrlGet(URL_PAGE_HELP, URL_CHARS, url);
        } else {
            // UrlBuildSearch takes a C string and a view does not promise a terminator, hence the
            // copy.
            const std::u16string search(rest);
            UrlBuildSearch(search.c_str(), URL_CHARS, url);
        }
        // The buffer starts zeroed, so if no address was written nothing is opened, yet the
        // command still counts as handled.
        if (url[0])
            UiOpenUrl(url);
        return true;
    }
    case CMD_REPORT: {
        if (!rest.empty() || tab != CHAT_TAB_WHISPER || !name || !name[0])
            return false;
        // The game view opens its vote on the name.
        const CharCliNameNoticeEvent report = {0, name};
        FrameBroadcastMsg(UI_MSG_CHAR_NAME_NOTICE, &report, nullptr);
        return true;
    }
    case CMD_HELP:
        FrameBroadcastMsg(GM_EVENT_HELP, nullptr, nullptr);
        return true;
    default:
        return false;
    }
}

// Reads an edit's whole text. The extra character is for the terminator, and the string is then
// cut at the first terminator so that its size is the true length. A zero edit gives an empty
// string, so callers need not check for a missing child.
std::u16string EditText(uint32_t edit) {
    if (!edit)
        return {};
    const uint32_t length = CtlEditGetTextLength(edit);
    std::u16string text(length + 1, u'\0');
    CtlEditGetText(edit, length + 1, text.data());
    text.resize(std::char_traits<char16_t>::length(text.c_str()));
    return text;
}

bool InGuildFlagDefault() {
    return true;
}

// The window's state lives in m_state and m_tab. Apart from BuildTabs, which resets m_tab to force
// a new selection, only SetState changes them; other code asks SetState for a change so that
// children, limits, marks and preferences follow.
class ChatWindow : public CtlInstance {
public:
    // The order matters: the edits must exist before unsent text is restored, the name must be
    // restored before the whisper tab is judged, and the tabs must be built before ChooseTab can
    // ask which are enabled.
    void OnCreate(uintptr_t) {
        CreateChildren();
        RestoreFragments();
        BuildTabs();
        uint32_t state = PrefGetValue(PREF_VALUE_CHAT_STATE);
        // A stored value that is not a real state opens the window closed.
        if (state >= GM_CHAT_UNSET)
            state = GM_CHAT_CLOSED;
        uint32_t tab = PrefGetValue(PREF_VALUE_CHAT_TAB);
        // A whisper tab without anyone to whisper to is no use at start-up, so tab 0 is tried
        // instead.
        if (tab == CHAT_TAB_WHISPER && EditText(Child(GM_CHAT_EDIT_NAME)).empty())
            tab = 0;
        tab = ChooseTab(tab);
        // While the first-use hint is due, a closed window starts in quick state, because the hint
        // is shown in the message edit, which a closed window hides.
        if (state == GM_CHAT_CLOSED && FirstUseHint())
            state = GM_CHAT_QUICK;
        SetState(state, tab);
        GiveNameSet();
        // Registered with shift, so OnHotKey can act on these keys without testing the modifier
        // itself.
        for (const TabKey& key : TAB_KEYS)
            FrameRegisterKey(m_frameId, key.key, KEY_FLAG_SHIFT);
        FrameRegisterKey(m_frameId, KEY_COMMAND_SLASH, KEY_FLAG_ANY);
        for (uint32_t msgId : {UI_MSG_CHAT_NAMES, UI_MSG_GUILD_JOINED, UI_MSG_GUILD_LEFT,
                               PREF_MSG_FLAG_CHANGED, TEMPLATES_EVENT_CHAT_INPUT})
            FrameRegisterMsg(m_frameId, msgId);
    }

    // Returning true ends the message here with *result; returning false lets it go on to the
    // handler beneath. Several cases therefore do their work and still return false.
    bool OnMessage(const FrameMsgHdr* hdr, const void* arg, void* out, uint32_t* result) {
        *result = 0;
        switch (hdr->msgId) {
        case FRAME_MSG_PAINT:
            return m_state != GM_CHAT_OPEN; // passive: no background
        case FRAME_MSG_HIT_CLIENT:
        case FRAME_MSG_HIT_FRAME:
            return m_state != GM_CHAT_OPEN; // passive: the mouse passes through
        case FRAME_MSG_CHILD_NOTIFY:
            *result = OnChild(*static_cast<const FrameNotifyMsg*>(arg));
            return true;
        case FRAME_MSG_KEY_DOWN:
            return OnHotKey(*static_cast<const FrameKeyMsg*>(arg));
        case FRAME_MSG_CHAR:
            // Ends the key capture that ShiftTabKey started: the character of the key that
            // switched the tab has arrived here and must not be typed into the edit.
            FrameCaptureKeys(m_frameId, 0);
            return false;
        case GM_CHAT_MSG_CLOSE:
            SetState(GM_CHAT_CLOSED, m_tab);
            return true;
        case GM_CHAT_MSG_FOCUS:
            TakeFocus();
            return true;
        case GM_CHAT_MSG_IS_CLOSED:
            if (out)
                *static_cast<uint32_t*>(out) = m_state == GM_CHAT_CLOSED ? 1 : 0;
            *result = m_state == GM_CHAT_CLOSED ? 1 : 0;
            return true;
        case GM_CHAT_MSG_OPEN:
        case GM_CHAT_MSG_OPEN_PASSIVE:
            // Opens only a closed window, so a quick window is not raised to open nor an open one
            // lowered to quick.
            if (m_state == GM_CHAT_CLOSED)
                SetState(hdr->msgId == GM_CHAT_MSG_OPEN ? GM_CHAT_OPEN : GM_CHAT_QUICK, m_tab);
            return true;
        case GM_CHAT_MSG_WHISPER:
            StartWhisper(static_cast<const char16_t*>(arg));
            return true;
        case UI_MSG_CHAT_NAMES:
            GiveNameSet();
            return false;
        case UI_MSG_GUILD_JOINED:
        case UI_MSG_GUILD_LEFT:
            // The flag must change before the rebuild, since BuildTabs reads it to decide which
            // tabs are disabled.
            m_inGuild = hdr->msgId == UI_MSG_GUILD_JOINED;
            BuildTabs();
            return false;
        case PREF_MSG_FLAG_CHANGED: {
            const uint32_t pref = arg ? static_cast<const uint32_t*>(arg)[0] : 0;
            // Only these preference flags cause a rebuild: 4 and 7 to 10. A change of flag 5, for
            // instance, leaves the tabs alone.
            if (pref == 4 || (pref >= 7 && pref <= 10))
                BuildTabs();
            return false;
        }
        case TEMPLATES_EVENT_CHAT_INPUT:
            Append(static_cast<const char16_t*>(arg));
            return false;
        default:
            return false;
        }
    }

    uint32_t State() const { return m_state; }

private:
    bool Observer() const { return MissionCliIsObserver(); }
    // True only on the outpost map and while the flag is still set; Send clears the flag after the
    // first message.
    bool FirstUseHint() const {
        return MissionCliGetMap() == MISSION_MAP_OUTPOST && PrefGetFlag(PREF_FIRST_USE_HINT);
    }

    void CreateChildren() {
        FrameCreate(m_frameId, STYLE_BTN_STATE, GM_CHAT_BTN_STATE, GmChatBtnProc, 0,
                    u"BtnStateSwitch");
        const uint32_t message = FrameCreate(m_frameId, STYLE_EDIT_MESSAGE, GM_CHAT_EDIT_MESSAGE,
                                             UiCtlEditProc, 0, u"EditMessage");
        // Added on top of the ordinary edit, this class sends colour requests and keys to the
        // window; the name edit gets it as well, over its autocompletion.
        FrameAddClass(message, GmChatInputEditProc, 0);
        const uint32_t name = FrameCreate(m_frameId, STYLE_EDIT_NAME, GM_CHAT_EDIT_NAME,
                                          UiCtlAutoCompleteProc, 0, u"EditName");
        FrameAddClass(name, GmChatInputEditProc, 0);
        // The limit counts the terminator, so 20 characters can be typed.
        CtlEditSetMaxChars(name, NAME_CHARS + 1);
        CtlEditSetHint(name, TextEncode(TEXT_HINT_NAME));
        FrameCreate(m_frameId, 0, GM_CHAT_FILTERS, GmChatFiltersProc, 0, u"Filters");
        const uint32_t log = FrameCreate(m_frameId, 0, GM_CHAT_LOG, GmChatLogProc, 0, u"Log");
        FrameSetDepth(log, -1);
        // Stays hidden until the first SetState, which shows the log in each of the three states.
        FrameShow(log, 0);
        FrameApplyForm(m_frameId, u"GmChat");
    }

    // The unsent input the chat client kept when the previous window died.
    void RestoreFragments() {
        char16_t text[GM_CHAT_CHECK_CHARS + 1] = {};
        const uint32_t message = Child(GM_CHAT_EDIT_MESSAGE), name = Child(GM_CHAT_EDIT_NAME);
        // The edits hand these fragments over when they are destroyed, in OnEdit. Focus is given
        // back only together with text, with the caret at its end.
        const unsigned messageFocus = ChatEditGetMessageFragment(text, GM_CHAT_CHECK_CHARS + 1);
        if (text[0]) {
            CtlEditSetText(message, text);
            if (messageFocus)
                FocusAtEnd(message);
        }
        // The buffer is shared by both fragments. Clearing it keeps the message from being
        // restored as the name when there is no name fragment.
        text[0] = 0;
        const unsigned nameFocus = ChatEditGetWhisperFragment(text, NAME_CHARS + 1);
        if (text[0]) {
            CtlEditSetText(name, text);
            if (nameFocus)
                FocusAtEnd(name);
        } else if (const char16_t* last = ChatEditGetLastWhisperName()) {
            CtlEditSetText(name, last);
        }
    }

    // An empty selection from length to length puts the caret behind the text without marking
    // anything.
    static void FocusAtEnd(uint32_t edit) {
        FrameSetFocus(edit);
        const uint32_t length = CtlEditGetTextLength(edit);
        CtlEditSetSelection(edit, length, length);
    }

    void GiveNameSet() {
        // The set is fetched into one buffer of 4096 characters and handed on with the length that
        // was reported.
        std::vector<char16_t> names(4096);
        const unsigned length = ChatEditGetNameSet(names.data(), unsigned(names.size()));
        CtlEditAutocompleteSetCandidates(Child(GM_CHAT_EDIT_NAME), names.data(), length);
    }

    // For an observer outside a guild, tabs 0 and 4 fail the first test and tabs 1 and 2 the
    // second, which leaves tabs 3 and 5.
    bool TabDisabled(const TabRow& row) const {
        return ((row.flags & TAB_NOT_FOR_OBSERVERS) && Observer()) ||
               ((row.flags & TAB_GUILD_ONLY) && !m_inGuild);
    }

    // Destroys the page control and creates it afresh, because labels and enabled tabs depend on
    // observer status and guild membership. The selected page and the visibility are read from the
    // old control before it goes, then applied to the new one.
    void BuildTabs() {
        uint32_t selected = CHAT_TAB_NONE;
        bool shown = true;
        if (const uint32_t old = Child(GM_CHAT_TABS)) {
            const int32_t current = CtlPageGetCurrent(old);
            selected = current < 0 ? CHAT_TAB_NONE : uint32_t(current);
            shown = FrameIsShown(old) != 0;
            FrameDestroy(old);
        }
        const uint32_t tabs = FrameCreate(m_frameId, 0, GM_CHAT_TABS, GmChatPageProc, 0, u"Tabs");
        FrameSetDepth(tabs, -1);
        // The form is applied again because it has to place the control that was just created.
        FrameApplyForm(m_frameId, u"GmChat");
        for (const TabRow& row : TAB_ROWS) {
            const uint32_t label = Observer() && row.observerLabel != GM_CHAT_TEXT_NONE
                                       ? row.observerLabel
                                       : row.label;
            // Pages are added in display order but carry the tab number as their code, so the rest
            // of the window deals in tab numbers only.
            CtlPageAddPage(tabs, reinterpret_cast<uintptr_t>(TextEncode(label)), 0,
                           int32_t(row.tab), CtlFrameListProc, 0);
            if (TabDisabled(row))
                CtlPageEnablePage(tabs, int32_t(row.tab), 0);
        }
        if (selected < CHAT_TABS && CtlPageIsPageEnabled(tabs, int32_t(selected)))
            CtlPageSetCurrent(tabs, int32_t(selected));
        FrameShow(tabs, shown);
        // During OnCreate the state is still unset and this is skipped; OnCreate makes the first
        // SetState call itself.
        if (m_state != GM_CHAT_UNSET) {
            const uint32_t tab = m_tab;
            // Without this SetState would see the same state and tab and return at once. It also
            // keeps a forced fallback out of the preferences, since SetState does not store the
            // tab when the old one is CHAT_TAB_NONE.
            m_tab = CHAT_TAB_NONE; // the tabs control is new: select again
            SetState(m_state, ChooseTab(tab));
        }
    }

    bool TabEnabled(uint32_t tab) const {
        const uint32_t tabs = Child(GM_CHAT_TABS);
        return tab < CHAT_TABS && tabs && CtlPageGetPageFrame(tabs, int32_t(tab)) &&
               CtlPageIsPageEnabled(tabs, int32_t(tab));
    }

    // Keeps the wanted tab if it is enabled, otherwise takes the lowest enabled number and not the
    // first on screen. An observer outside a guild who asks for tab 0 gets tab 3. Tabs 3 and 5
    // carry no restriction, so one is found once BuildTabs has run.
    uint32_t ChooseTab(uint32_t tab) const {
        if (TabEnabled(tab))
            return tab;
        for (uint32_t other = 0; other < CHAT_TABS; ++other)
            if (TabEnabled(other))
                return other;
        ASSERTMSG(false, "chosenTab != CHAT_TABS");
        return 0;
    }

    // The one way to change state or tab. It shows and hides the children, tells the log, button
    // and tabs, stores the new values, then rechecks the input and saves what changed. An
    // unchanged pair returns at once, which also stops repeated calls from redoing the work.
    void SetState(uint32_t state, uint32_t tab) {
        if (state == m_state && tab == m_tab)
            return;
        const uint32_t message = Child(GM_CHAT_EDIT_MESSAGE), name = Child(GM_CHAT_EDIT_NAME);
        const uint32_t log = Child(GM_CHAT_LOG);
        const uint32_t tabs = Child(GM_CHAT_TABS);
        switch (state) {
        case GM_CHAT_CLOSED:
            FrameShow(Child(GM_CHAT_FILTERS), 0);
            FrameShow(message, 0);
            FrameShow(name, 0);
            FrameShow(tabs, 0);
            break;
        case GM_CHAT_OPEN:
            FrameShow(Child(GM_CHAT_FILTERS), 1);
            FrameShow(tabs, 1);
            break;
        // Quick state has the tabs and the input but no filters, and the log is not made active.
        case GM_CHAT_QUICK:
            FrameShow(Child(GM_CHAT_FILTERS), 0);
            FrameShow(tabs, 1);
            break;
        default:
            ASSERTMSG(false, "No valid case for switch variable 'state'");
            return;
        }
        // The log is shown in the closed state too; it is merely told that it is not active.
        FrameShow(log, 1);
        FrameSendMsg(log, GM_CHAT_LOG_MSG_SET_ACTIVE,
                     reinterpret_cast<const void*>(uintptr_t(state == GM_CHAT_OPEN)), nullptr);
        if (state != GM_CHAT_CLOSED)
            ShowInput(tab);
        FrameSendMsg(Child(GM_CHAT_BTN_STATE), GM_CHAT_BTN_MSG_SET_STATE,
                     reinterpret_cast<const void*>(uintptr_t(state)), nullptr);
        if (tabs)
            FrameSendMsg(tabs, GM_CHAT_TABS_MSG_SET_STATE,
                         reinterpret_cast<const void*>(uintptr_t(state)), nullptr);
        FrameInvalidateLayout(m_frameId);
        const uint32_t oldState = m_state, oldTab = m_tab;
        // Stored before the calls below because SetMessageLimit, CheckInput and the colour request
        // read m_tab. It also means that a change notice raised by CtlPageSetCurrent finds state
        // and tab already in place and ends in the early return.
        m_state = state;
        m_tab = tab;
        SetMessageLimit();
        CheckInput();
        // The text takes the new tab's colour.
        FrameSendMsg(Child(GM_CHAT_EDIT_MESSAGE), GM_CHAT_EDIT_MSG_INVALIDATE, nullptr, nullptr);
        if (tab != oldTab && tabs)
            CtlPageSetCurrent(tabs, int32_t(tab));
        if (state != GM_CHAT_UNSET && state != oldState)
            PrefSetValue(PREF_VALUE_CHAT_STATE, state);
        // The first tab chosen after creation or a rebuild is not stored, as the player did not
        // pick it.
        if (oldTab != CHAT_TAB_NONE && tab != oldTab)
            PrefSetValue(PREF_VALUE_CHAT_TAB, tab);
    }

    // The two forms give the message edit different room: beside a name for whispers, alone
    // otherwise. The first-use hint appears only in the second case.
    void ShowInput(uint32_t tab) {
        const uint32_t message = Child(GM_CHAT_EDIT_MESSAGE), name = Child(GM_CHAT_EDIT_NAME);
        ASSERTMSG(tab < CHAT_TABS, "No valid case for switch variable 'tab'");
        FrameShow(message, 1);
        if (tab == CHAT_TAB_WHISPER) {
            FrameShow(name, 1);
            FrameApplyForm(m_frameId, u"GmChat-NameAndMessage");
            CtlEditSetHint(message, TextEncode(TEXT_HINT_WHISPER));
        } else {
            FrameShow(name, 0);
            FrameApplyForm(m_frameId, u"GmChat-MessageOnly");
            CtlEditSetHint(message, FirstUseHint() ? TextEncode(TEXT_HINT_FIRST_USE) : nullptr);
        }
    }

    // In the whisper tab the name's length comes off the shared 120 characters: a name of 8 leaves
    // 112 for the message, set as 113 with the terminator. The minimum keeps the unsigned
    // subtraction from wrapping. It has to run again whenever the name or the tab changes.
    void SetMessageLimit() {
        uint32_t limit = GM_CHAT_LINE_CHARS;
        if (m_tab == CHAT_TAB_WHISPER) {
            const uint32_t nameLength = uint32_t(EditText(Child(GM_CHAT_EDIT_NAME)).size());
            limit = WHISPER_LINE_CHARS - std::min(nameLength, WHISPER_LINE_CHARS);
        }
        CtlEditSetMaxChars(Child(GM_CHAT_EDIT_MESSAGE), limit + 1);
    }

    std::u16string Line() const {
        return GmChatBuildLine(m_tab, EditText(Child(GM_CHAT_EDIT_MESSAGE)).c_str(),
                               EditText(Child(GM_CHAT_EDIT_NAME)).c_str());
    }

    // The territory's character rules over the line; refused characters are marked.
    void CheckInput() {
        // No tab is chosen yet, and GmChatBuildLine needs a valid one.
        if (m_tab >= CHAT_TABS)
            return;
        // The check covers the whole line as Send would build it, because name and designator
        // belong to what is sent; the marks, however, are for the message edit alone.
        const std::u16string line = Line();
        const std::u16string messageText = EditText(Child(GM_CHAT_EDIT_MESSAGE));
        const uint32_t commType = GmChatTabGetCommType(m_tab);
        // The script rule binds only players writing to a local channel, and only where the
        // mission does not lift it.
        const bool anyScript =
            !GmChatCommTypeIsLocal(commType) || Observer() || MissionCliAllowsAnyScript();
        char16_t cleaned[GM_CHAT_CHECK_CHARS + 1] = {};
        uint32_t failure = 0;
        GmChatTextValidate(cleaned, line.c_str(), GM_CHAT_CHECK_CHARS + 1,
                           unsigned(NetCliGetTerritory()), anyScript ? 1 : 0, &failure);
        // The message's own characters sit at the end of the line.
        const size_t offset = line.size() - std::min(line.size(), messageText.size());
        const size_t cleanLength = std::char_traits<char16_t>::length(cleaned);
        std::vector<uint8_t> marks(messageText.size());
        bool any = false;
        for (size_t i = 0; i < marks.size(); ++i) {
            const size_t at = offset + i;
            // A character is marked if the validated copy changed it or ended before reaching it.
            marks[i] = at >= cleanLength || cleaned[at] != line[at];
            any |= marks[i] != 0;
        }
        const GmChatMarks record = {any ? uint32_t(marks.size()) : 0, marks.data()};
        // Sent before the early return below, because the positions of refused characters can move
        // while the kind of failure stays the same. A count of 0 takes old marks away.
        FrameSendMsg(Child(GM_CHAT_EDIT_MESSAGE), GM_CHAT_EDIT_MSG_MARKS, &record, nullptr);
        if (failure == m_failure)
            return;
        // m_failure outlives this call: it turns the text white in OnEdit and keeps Enter from
        // sending in OnEditKey.
        m_failure = failure;
        FrameSendMsg(Child(GM_CHAT_EDIT_MESSAGE), GM_CHAT_EDIT_MSG_INVALIDATE, nullptr, nullptr);
        uint32_t note = GM_CHAT_TEXT_NONE;
        // When both bits are set the script note wins, as there is room for one note only.
        if (failure & GM_CHAT_FAIL_SCRIPT)
            note = TEXT_NOTE_SCRIPT;
        else if (failure & GM_CHAT_FAIL_TERRITORY)
            note = TEXT_NOTE_TERRITORY;
        FrameSendMsg(Child(GM_CHAT_EDIT_MESSAGE), GM_CHAT_EDIT_MSG_NOTE,
                     reinterpret_cast<const void*>(uintptr_t(note)), nullptr);
    }

    // An empty name comes before the message. In a closed window neither edit is shown, so the
    // focus stays where it is.
    void TakeFocus() {
        const uint32_t name = Child(GM_CHAT_EDIT_NAME), message = Child(GM_CHAT_EDIT_MESSAGE);
        if (FrameIsShown(name) && EditText(name).empty())
            FrameSetFocus(name);
        else if (FrameIsShown(message))
            FrameSetFocus(message);
    }

    // The state to use when input is wanted: a closed window rises to quick, an open or quick one
    // stays as it is.
    uint32_t OpenState() const { return m_state == GM_CHAT_CLOSED ? GM_CHAT_QUICK : m_state; }

    // Switching by key discards an unsent message, unlike a click on a tab, which goes through
    // OnTabChosen and keeps it.
    void SelectTab(uint32_t tab) {
        if (!TabEnabled(tab))
            return;
        if (tab == CHAT_TAB_WHISPER) {
            StartWhisper(nullptr);
            return;
        }
        SetState(OpenState(), tab);
        CtlEditSetText(Child(GM_CHAT_EDIT_MESSAGE), u"");
        FrameSetFocus(Child(GM_CHAT_EDIT_MESSAGE));
    }

    void StartWhisper(const char16_t* name) {
        if (!TabEnabled(CHAT_TAB_WHISPER))
            return;
        // Comes first because it shows the name edit and selects the tab, on which the later
        // message limit depends.
        SetState(OpenState(), CHAT_TAB_WHISPER);
        const uint32_t message = Child(GM_CHAT_EDIT_MESSAGE), nameEdit = Child(GM_CHAT_EDIT_NAME);
        CtlEditSetText(message, u"");
        if (name && name[0]) {
            char16_t base[NAME_CHARS + 1] = {};
            ChatCopyNameBase(base, name, NAME_CHARS + 1);
            // A given name replaces whatever stands in the edit. Without one, a name already there
            // is kept, then the last whispered name is tried, and if there is none the focus goes
            // to the name edit for typing.
            CtlEditSetText(nameEdit, base);
        } else if (EditText(nameEdit).empty()) {
            const char16_t* last = ChatEditGetLastWhisperName();
            if (!last || !last[0]) {
                FrameSetFocus(nameEdit);
                return;
            }
            CtlEditSetText(nameEdit, last);
        }
        // SetState measured the limit with the previous name, so it is worked out again for the
        // new one.
        SetMessageLimit();
        FrameSetFocus(message);
    }

    void Send() {
        const std::u16string messageText = EditText(Child(GM_CHAT_EDIT_MESSAGE));
        const std::u16string name = EditText(Child(GM_CHAT_EDIT_NAME));
        const std::u16string line = GmChatBuildLine(m_tab, messageText.c_str(), name.c_str());
        // The first character of the line is the designator and is skipped: "!" alone, or only
        // blanks in tab 0, sends nothing. The line is never empty, since it holds either the typed
        // text or an added designator.
        if (messageText.empty() ||
            std::all_of(line.begin() + 1, line.end(), [](char16_t c) { return IsBlank(c); }))
            return;
        // History keeps the text as typed, without an added designator, and keeps local commands
        // too.
        ChatEditAddHistory(messageText.c_str());
        if (!GmChatRunLocalCommand(messageText.c_str(), m_tab, name.c_str())) {
            // Only slash lines carry a target, and only when the player chose one by hand;
            // ordinary chat goes out with 0.
            const uint32_t target =
                messageText[0] == u'/' && AvGetManualTarget() ? AvGetTarget() : 0;
            // SetState does not store the tab the window started with. The first line sent from
            // this window confirms it, so it is stored then, once.
            if (!m_tabSaved) {
                PrefSetValue(PREF_VALUE_CHAT_TAB, m_tab);
                m_tabSaved = 1;
            }
            CommCliSendChatLine(line.c_str(), target);
        }
        // The first use is over once something was sent or run, so the hint goes from the
        // preferences and from the edit.
        if (FirstUseHint()) {
            PrefSetFlag(PREF_FIRST_USE_HINT, 0);
            CtlEditSetHint(Child(GM_CHAT_EDIT_MESSAGE), nullptr);
        }
    }

    // Leaves the input. Coming from the message edit it drops the text and rewinds the history;
    // coming from the name edit it keeps both. A quick window closes, an open one stays.
    void Escape(bool message) {
        if (message) {
            CtlEditSetText(Child(GM_CHAT_EDIT_MESSAGE), u"");
            ChatEditHistoryReset();
        }
        FrameSetFocus(0);
        if (m_state == GM_CHAT_QUICK)
            SetState(GM_CHAT_CLOSED, m_tab);
    }

    bool ShiftTabKey(const FrameKeyMsg& key, uint32_t edit) {
        const uint32_t tab = GmChatKeyGetTab(key.key);
        // Only an empty edit gives up the key; with text in it, shift and the key must type their
        // character.
        if (tab >= CHAT_TABS || !(key.mods & MOD_SHIFT) || !EditText(edit).empty())
            return false;
        SelectTab(tab);
        // The key press is used up, but its character is still to come. Capturing the keys draws
        // that character to the window, where FRAME_MSG_CHAR releases the capture again.
        FrameCaptureKeys(m_frameId, KEY_CAPTURE_PRIORITY);
        return true;
    }

    // 1: the key was used here.
    uint32_t OnEditKey(uint32_t code, const FrameKeyMsg& key) {
        const bool message = code == GM_CHAT_EDIT_MESSAGE;
        const uint32_t edit = Child(code);
        switch (key.key) {
        case KEY_ESCAPE:
            Escape(message);
            return 1;
        case KEY_RETURN:
        case KEY_ENTER:
            if (message) {
                // Refused characters hold the line back: the key counts as used and the text stays
                // for the player to correct.
                if (m_failure)
                    return 1;
                Send();
                // Clears the sent text and closes a quick window, so Enter both sends and leaves.
                Escape(true);
            } else if (!EditText(edit).empty()) {
                FrameSetFocus(Child(GM_CHAT_EDIT_MESSAGE));
            } else {
                Escape(false);
            }
            return 1;
        case KEY_TAB:
            FrameSetFocus(Child(message ? GM_CHAT_EDIT_NAME : GM_CHAT_EDIT_MESSAGE));
            return 1;
        case KEY_DOWN:
        case KEY_UP: {
            // In the name edit the arrows are left to the control itself.
            if (!message)
                return 0;
            const char16_t* entry =
                key.key == KEY_DOWN ? ChatEditHistoryNext() : ChatEditHistoryPrev();
            // At an end of the history there is no entry and the text stays as it is; the key is
            // used all the same. A recalled entry is checked again, since it may hold refused
            // characters under the current tab.
            if (entry) {
                CtlEditSetText(edit, entry);
                CheckInput();
            }
            return 1;
        }
        default:
            return ShiftTabKey(key, edit) ? 1 : 0;
        }
    }

    // Keys registered by the window itself, arriving while no edit has used them. The slash
    // command opens the input with "/" already typed and the caret behind it, replacing any unsent
    // text; the others pick a tab.
    bool OnHotKey(const FrameKeyMsg& key) {
        if (key.key == KEY_COMMAND_SLASH) {
            SetState(OpenState(), m_tab < CHAT_TABS ? m_tab : ChooseTab(0));
            const uint32_t message = Child(GM_CHAT_EDIT_MESSAGE);
            CtlEditSetText(message, u"/");
            FocusAtEnd(message);
            return true;
        }
        const uint32_t tab = GmChatKeyGetTab(key.key);
        if (tab >= CHAT_TABS)
            return false;
        SelectTab(tab);
        return true;
    }

    // Adds text that another part of the interface inserts into the message. A closed window is
    // fully opened for it.
    void Append(const char16_t* text) {
        if (!text)
            return;
        if (m_state == GM_CHAT_CLOSED)
            SetState(GM_CHAT_OPEN, m_tab);
        const uint32_t message = Child(GM_CHAT_EDIT_MESSAGE);
        std::u16string current = EditText(message);
        const size_t added = std::char_traits<char16_t>::length(text);
        // The addition is refused as a whole and never cut, and the player gets a notice in the
        // log. Text that is accepted stays below GM_CHAT_LINE_CHARS.
        if (current.size() + added >= GM_CHAT_LINE_CHARS) {
            CommCliPostCodedText(GM_CHAT_CHANNEL_NOT_SHOWN, TextEncode(GM_CHAT_TEXT_TOO_LONG));
            return;
        }
        current += text;
        CtlEditSetText(message, current.c_str());
        SetMessageLimit();
        CheckInput();
    }

    uint32_t OnChild(const FrameNotifyMsg& msg) {
        switch (msg.childCode) {
        case GM_CHAT_BTN_STATE:
            // The button only knows two ways: closed becomes open, and both open and quick become
            // closed.
            if (msg.notifyId == CTL_BTN_NOTIFY_CLICK)
                SetState(m_state == GM_CHAT_CLOSED ? GM_CHAT_OPEN : GM_CHAT_CLOSED, m_tab);
            return 0;
        case GM_CHAT_EDIT_MESSAGE:
        case GM_CHAT_EDIT_NAME:
            return OnEdit(msg);
        case GM_CHAT_LOG:
            if (msg.notifyId == GM_CHAT_LOG_NOTIFY_WHISPER)
                StartWhisper(reinterpret_cast<const char16_t*>(msg.param1));
            return 0;
        case GM_CHAT_TABS:
            if (msg.notifyId == CTL_PAGE_NOTIFY_CHANGED)
                OnTabChosen(uint32_t(msg.param1));
            return 0;
        default:
            return 0;
        }
    }

    // Returns nonzero only for a key that was used; GmChatInputEditProc relies on this to keep the
    // key from the edit.
    uint32_t OnEdit(const FrameNotifyMsg& msg) {
        const bool message = msg.childCode == GM_CHAT_EDIT_MESSAGE;
        switch (msg.notifyId) {
        case FRAME_NOTIFY_DESTROYING: {
            // The child still exists at this notice, so its text and focus can be read. The
            // fragments are what RestoreFragments picks up in the next window.
            const std::u16string text = EditText(Child(msg.childCode));
            const unsigned focused = FrameGetFocus() == Child(msg.childCode);
            if (message)
                ChatEditSetMessageFragment(text.c_str(), focused);
            else
                ChatEditSetWhisperFragment(text.c_str(), focused);
            return 0;
        }
        case CTL_EDIT_NOTIFY_CHANGED:
            // The name's length eats into the message's limit. The check below runs for either
            // edit, since the name is part of the checked line.
            if (!message)
                SetMessageLimit();
            CheckInput();
            return 0;
        case GM_CHAT_EDIT_NOTIFY_COLOR:
            // The answer is written through param1 into the asking edit's variable. The name edit
            // gets none, so it keeps its own colour. White marks commands and refused text;
            // anything else takes the tab's colour.
            if (message && msg.param1 && m_tab < CHAT_TABS) {
                const std::u16string text = EditText(Child(msg.childCode));
                *reinterpret_cast<uint32_t*>(msg.param1) =
                    m_failure || (!text.empty() && text[0] == u'/')
                        ? 0xFFFFFFFF
                        : TAB_CHANNELS[m_tab].inputColor;
            }
            return 0;
        case GM_CHAT_EDIT_NOTIFY_KEY:
            return msg.param1
                       ? OnEditKey(msg.childCode, *reinterpret_cast<const FrameKeyMsg*>(msg.param1))
                       : 0;
        default:
            return 0;
        }
    }

    // A click on a tab keeps the state and the typed message and moves the focus to where typing
    // should go on.
    void OnTabChosen(uint32_t tab) {
        ASSERTMSG(tab < CHAT_TABS, "pageCode < CHAT_TABS");
        SetState(m_state, tab);
        const uint32_t name = Child(GM_CHAT_EDIT_NAME);
        if (tab == CHAT_TAB_WHISPER && EditText(name).empty())
            FrameSetFocus(name);
        else
            FrameSetFocus(Child(GM_CHAT_EDIT_MESSAGE));
    }

    // Set by the first line sent from this window; see Send.
    uint32_t m_tabSaved = 0;
    uint32_t m_state = GM_CHAT_UNSET;
    uint32_t m_tab = CHAT_TAB_NONE;
    // Failure bits of the last check, 0 when the line may be sent.
    uint32_t m_failure = 0;
    bool m_inGuild = InGuildFlagDefault();
};

// The chat state a child shows, kept from its message and drawn anew.
uint32_t KeepChatState(uint32_t frameId, const void* arg, uint32_t* state) {
    *state = uint32_t(reinterpret_cast<uintptr_t>(arg));
    // Shared by the state button and the tabs, whose looks must be redrawn when the window's state
    // changes.
    FrameInvalidate(frameId);
    return 0;
}

// The state button: one of two images of its art, closed or open; nothing before the first
// state.
class ChatStateButton : public CtlInstance {
public:
    // The interface button lies beneath, so clicks and their notices come from it; this class only
    // replaces the look.
    static void OnBaseQuery(const FrameBaseQueryMsg* msg) { *msg->baseProc = UiCtlBtnProc; }
    void OnCreate(uintptr_t) {
        m_images = UiCtlImageListLoad(STATE_IMAGE_FORMAT, STATE_IMAGE_OP, STATE_IMAGE_FLAGS,
                                      {40, 32}, {64, 64}, GM_CHAT_ART_STATE_BUTTON, 2);
    }
    void OnDestroy() { HandleCloseIfOpen(m_images); }
    bool OnMessage(const FrameMsgHdr* hdr, const void* arg, void* out, uint32_t* result) {
        switch (hdr->msgId) {
        case FRAME_MSG_NONCLIENT_INSETS: // the image fills the button
            if (out)
                std::fill_n(static_cast<float*>(out), 4, 0.0f);
            *result = 0;
            return true;
        case FRAME_MSG_DRAW_ELEMENT: // no button skin beneath the image
            *result = 0;
            return true;
        case FRAME_MSG_PAINT: {
            const auto* paint = static_cast<const FramePaintMsg*>(arg);
            // Nothing is drawn before the window has sent its first state. Image 0 is for closed,
            // image 1 for both quick and open.
            if (paint && (paint->layers & STATE_IMAGE_PAINT) && m_images &&
                m_state != GM_CHAT_UNSET)
                FrameAddImage(m_frameId, &paint->client, m_images,
                              m_state == GM_CHAT_CLOSED ? 0 : 1, STATE_IMAGE_LAYER, nullptr);
            return false;
        }
        case GM_CHAT_BTN_MSG_SET_STATE:
            *result = KeepChatState(m_frameId, arg, &m_state);
            return true;
        default:
            return false;
        }
    }

private:
    static constexpr uint32_t STATE_IMAGE_FORMAT = 2, STATE_IMAGE_OP = 7, STATE_IMAGE_FLAGS = 18;
    static constexpr uint32_t STATE_IMAGE_PAINT = 0x20, STATE_IMAGE_LAYER = 5;
    uint32_t m_state = GM_CHAT_UNSET;
    HFrameImageList m_images = nullptr;
};

// The tabs: the interface page control whose tab buttons wear the chat's own art; the row
// itself lets the mouse through to the log.
class ChatTabs : public CtlInstance {
public:
    static void OnBaseQuery(const FrameBaseQueryMsg* msg) { *msg->baseProc = UiCtlPageProc; }
    void OnCreate(uintptr_t) { FrameSetMouseFlags(m_frameId, 0, 0xFFFFFFFF); }
    bool OnMessage(const FrameMsgHdr* hdr, const void* arg, void* out, uint32_t* result) {
        switch (hdr->msgId) {
        case CTL_PAGE_MSG_METRICS:
            *result = FrameDefProc(hdr, arg, out);
            if (out && static_cast<CtlPageMetrics*>(out)->tabClass)
                static_cast<CtlPageMetrics*>(out)->tabClass = GmChatTabBtnProc;
            return true;
        case GM_CHAT_TABS_MSG_SET_STATE:
            *result = KeepChatState(m_frameId, arg, &m_state);
            return true;
        default:
            return false;
        }
    }

private:
    uint32_t m_state = GM_CHAT_UNSET;
};

// The row of channel filters: a check button per channel, checked while it shows.
class ChatFilters : public CtlInstance {
public:
    // The child code is the row in FILTER_ROWS, which OnMessage uses to find the channel again.
    void OnCreate(uintptr_t) {
        const bool observer = MissionCliIsObserver();
        for (uint32_t i = 0; i < CHAT_TABS; ++i) {
            const FilterRow& row = FILTER_ROWS[i];
            const uint32_t label = observer ? row.observerLabel : row.label;
            const uint32_t button =
                FrameCreate(m_frameId, STYLE_FILTER, i, UiCtlBtnProc,
                            reinterpret_cast<uintptr_t>(TextEncode(label)), nullptr);
            // The log keeps whether a channel is hidden while the button shows whether it is
            // visible, so the value is inverted here and again in OnMessage.
            CtlBtnSetChecked(button, ChatLogIsHidden(row.commType) ? 0 : 1);
        }
    }
    bool OnLayout(const FrameLayoutMsg* msg) {
        // Equal shares: six buttons in 300 units get 50 each, whatever the length of their labels.
        const float width = msg->clientWidth / CHAT_TABS;
        for (uint32_t i = 0; i < CHAT_TABS; ++i)
            FrameSetRect(FrameGetChild(m_frameId, i), {width * float(i), 0},
                         {width, msg->clientHeight});
        return true;
    }
    bool OnMessage(const FrameMsgHdr* hdr, const void* arg, void*, uint32_t*) {
        if (hdr->msgId != FRAME_MSG_CHILD_NOTIFY)
            return false;
        const auto* msg = static_cast<const FrameNotifyMsg*>(arg);
        if (msg->childCode >= CHAT_TABS ||
            (msg->notifyId != CTL_BTN_NOTIFY_CHECKED && msg->notifyId != CTL_BTN_NOTIFY_UNCHECKED))
            return false;
        const uint32_t pref = ChatLogGetPrefId(FILTER_ROWS[msg->childCode].commType);
        ASSERTMSG(pref != PREF_FLAGS, "PREF_FLAGS != prefFilterFlag");
        // The preference means hidden, so unchecking the button stores 1.
        PrefSetFlag(pref, msg->notifyId == CTL_BTN_NOTIFY_UNCHECKED ? 1 : 0);
        // The preference is the only thing changed here; the notice goes on to the handler
        // beneath.
        return false;
    }
};

} // namespace

// COMM_TYPES is the answer for no valid tab, which GmChatBuildLine asserts against.
uint32_t GmChatTabGetCommType(uint32_t tab) {
    return tab < CHAT_TABS ? TAB_CHANNELS[tab].commType : COMM_TYPES;
}

char16_t GmChatCommGetDesignator(uint32_t commType) {
    for (const TabChannel& channel : TAB_CHANNELS)
        if (channel.commType == commType)
            return channel.designator;
    return 0;
}

// These are the channels of tabs 0, 3 and 4; CheckInput applies the script rule to them alone.
bool GmChatCommTypeIsLocal(uint32_t commType) {
    return commType == 3 || commType == 11 || commType == 12;
}

// CHAT_TABS stands for no tab, so callers test the result with a simple comparison.
uint32_t GmChatKeyGetTab(uint32_t key) {
    for (const TabKey& row : TAB_KEYS)
        if (row.key == key)
            return row.tab;
    return CHAT_TABS;
}

// Puts the channel's designator before the text: "hi" in tab 3 becomes "#hi", and a whisper also
// gets the name and a comma between the two. A message that already starts with a designator or a
// slash is returned unchanged, so "!hi" goes to tab 0's channel from whichever tab it was typed
// in. A null message or name counts as empty.
std::u16string GmChatBuildLine(uint32_t tab, const char16_t* message, const char16_t* name) {
    ASSERTMSG(tab < CHAT_TABS, "tab < CHAT_TABS");
    const std::u16string text = message ? message : u"";
    if (!text.empty() && std::u16string_view(u"!\"#$%/@").find(text[0]) != std::u16string::npos)
        return text;
    const uint32_t commType = GmChatTabGetCommType(tab);
    ASSERTMSG(commType != COMM_TYPES, "COMM_TYPES != commType");
    const char16_t designator = GmChatCommGetDesignator(commType);
    ASSERTMSG(designator, "commDesignator");
    std::u16string line(1, designator);
    if (tab == CHAT_TAB_WHISPER) {
        line += name ? name : u"";
        line += u',';
    }
    return line + text;
}

// Splits the text after the slash into a word and the rest, both without leading blanks: "/wiki
// iron sword" gives "wiki" and "iron sword". True means the command was carried out here; false,
// also for a message without a slash, tells Send to pass the line to the server.
bool GmChatRunLocalCommand(const char16_t* message, uint32_t tab, const char16_t* name) {
    if (!message || message[0] != u'/')
        return false;
    std::u16string_view rest(message + 1);
    while (!rest.empty() && IsBlank(rest.front()))
        rest.remove_prefix(1);
    size_t end = 0;
    // The word ends at a blank or after 122 characters. The table words are far shorter, so a word
    // cut here matches none of them.
    while (end < rest.size() && end < COMMAND_WORD_CHARS && !IsBlank(rest[end]))
        ++end;
    const std::u16string_view word = rest.substr(0, end);
    rest.remove_prefix(end);
    while (!rest.empty() && IsBlank(rest.front()))
        rest.remove_prefix(1);
    if (MissionCliIsGameMaster()) {
        const uint32_t id = FindCommand(GM_COMMANDS, std::size(GM_COMMANDS), word);
        // A game master's word that cannot be carried out falls through to the player table rather
        // than ending here.
        if (id != NOT_LOCAL && RunGameMasterCommand(id, rest))
            return true;
    }
    const uint32_t id = FindCommand(PLAYER_COMMANDS, std::size(PLAYER_COMMANDS), word);
    return id != NOT_LOCAL && RunPlayerCommand(id, rest, tab, name);
}

uint32_t GmChatIsLinkKeyDown() {
    if (MissionCliIsObserver())
        return 0;
    return GmWalkIsCommandHeld(KEY_COMMAND_LINK) ? 1 : 0;
}

namespace {

// A child code of its own on the edit, by which SetNote and PlaceNote find the note again without
// storing its id.
constexpr uint32_t NOTE_CHILD = 0x1000000;
constexpr uint32_t EDIT_TEXT_LAYER = 6; // where the interface edit draws its text
constexpr uint32_t CHAT_STYLE_NOTE = FRAME_STYLE_POPUP | FRAME_STYLE_PARENT_LAYOUT;
constexpr float NOTE_WIDTH = 400;

// The note beside an edit whose characters the territory refuses, or none (text id 100298).
void SetNote(uint32_t edit, uint32_t textId) {
    // The note exists only while there is something to say: it is created on the first text,
    // reused with a new text after that, and destroyed for GM_CHAT_TEXT_NONE.
    uint32_t note = FrameGetChild(edit, NOTE_CHILD);
    if (textId == GM_CHAT_TEXT_NONE) {
        if (note)
            FrameDestroy(note);
        return;
    }
    if (!note) {
        note = FrameCreate(edit, CHAT_STYLE_NOTE, NOTE_CHILD, CtlTextMlProc, 0, nullptr);
        FrameAddClass(note, UiCtlTipProc, 0);
        FrameSetMouseFlags(note, 0, 0xFFFFFFFF);
    }
    FrameSendMsg(note, CTL_TEXTML_MSG_SET_TEXT, TextEncode(textId), nullptr);
    // A new text can change the note's size, and laying out the edit is what brings PlaceNote to
    // place it again.
    FrameInvalidateLayout(edit);
}

// Beside the edit towards the middle of the screen: right of an edit in the left half, below
// one in the upper half.
void PlaceNote(uint32_t edit, const FrameLayoutMsg& layout) {
    const uint32_t note = FrameGetChild(edit, NOTE_CHILD);
    if (!note)
        return;
    const FramePoint size = FrameMeasure(note, {NOTE_WIDTH, 0});
    FramePoint root = {};
    FrameGetRootSize(&root);
    // The half of the screen is judged in screen coordinates, while the note's position below is
    // relative to the edit.
    const FrameRectF screen = FrameGetScreenRect(edit);
    const float centreX = (screen.x1 + screen.x2) / 2, centreY = (screen.y1 + screen.y2) / 2;
    const float x = centreX < root.x / 2 ? layout.clientWidth : -size.x;
    // y grows upwards, so -size.y lies below the edit. On a root of 1024 by 768 an edit centred at
    // (200, 700) gets its note to the right and below.
    const float y = centreY > root.y / 2 ? -size.y : layout.clientHeight;
    FrameSetRect(note, {x, y}, size);
}

} // namespace

// Lies over an ordinary edit and handles only what chat adds, leaving the rest to the class
// beneath through FrameDefProc. It keeps no data of its own: colour and key decisions are asked of
// the owner by notices.
uint32_t GmChatInputEditProc(const FrameMsgHdr* hdr, const void* arg, void* out) {
    switch (hdr->msgId) {
    case FRAME_MSG_BASE_QUERY:
        return 0;
    case GM_CHAT_EDIT_MSG_NOTE:
        SetNote(hdr->frameId, uint32_t(reinterpret_cast<uintptr_t>(arg)));
        return 0;
    case GM_CHAT_EDIT_MSG_MARKS: {
        // The engine edit takes its message 73 as character classes in words, and draws class 1
        // as refused: the marks go on in that form.
        const auto* record = static_cast<const GmChatMarks*>(arg);
        std::vector<uint32_t> classes;
        if (record && record->marks)
            classes.assign(record->marks, record->marks + record->count);
        const CtlEditClasses edit = {uint32_t(classes.size()), classes.data()};
        // The header goes on unchanged with the converted record, so the chat's message id must
        // equal the engine's. A missing record becomes zero classes, which clears the marks.
        return FrameDefProc(hdr, &edit, out);
    }
    case GM_CHAT_EDIT_MSG_INVALIDATE:
        FrameInvalidate(hdr->frameId);
        return 0;
    case CTL_EDIT_MSG_DRAW_TEXT: {
        // The owner names the text's colour (the channel's, or white for commands and refused
        // text); 0 or a disabled edit keeps the edit's own.
        uint32_t color = 0;
        // The owner fills the colour in before FrameNotify returns, so a local variable is enough.
        if (arg && FrameIsEnabled(hdr->frameId))
            FrameNotify(hdr->frameId, GM_CHAT_EDIT_NOTIFY_COLOR,
                        reinterpret_cast<uintptr_t>(&color), 0);
        // This is the usual way for the name edit, for which the window names no colour.
        if (!color)
            return FrameDefProc(hdr, arg, out);
        const auto* text = static_cast<const FrameTextMsg*>(arg);
        FrameAddText(hdr->frameId, text->text, text->count, &text->rect, text->layoutFlags,
                     FRAME_TEXT_STYLE_DEFAULT, text->effects, color,
                     static_cast<FrameTextLayoutParams*>(text->params),
                     static_cast<FrameModelList*>(text->models), EDIT_TEXT_LAYER);
        return 0;
    }
    case FRAME_MSG_LAYOUT: {
        // The edit is laid out first, so the note is placed against the result; the frame is
        // tested again because handling the message may have ended it.
        const uint32_t result = FrameDefProc(hdr, arg, out);
        if (arg && FrameIsValid(hdr->frameId))
            PlaceNote(hdr->frameId, *static_cast<const FrameLayoutMsg*>(arg));
        return result;
    }
    case FRAME_MSG_KEY_DOWN:
        // The chat window takes the keys it acts on before the edit types them.
        if (arg &&
            FrameNotify(hdr->frameId, GM_CHAT_EDIT_NOTIFY_KEY, reinterpret_cast<uintptr_t>(arg), 0))
            return 1;
        return FrameDefProc(hdr, arg, out);
    default:
        return FrameDefProc(hdr, arg, out);
    }
}

uint32_t GmChatProc(const FrameMsgHdr* hdr, const void* arg, void* out) {
    return CtlInstanceProc<ChatWindow>(hdr, arg, out);
}

uint32_t GmChatFiltersProc(const FrameMsgHdr* hdr, const void* arg, void* out) {
    return CtlInstanceProc<ChatFilters>(hdr, arg, out);
}

uint32_t GmChatBtnProc(const FrameMsgHdr* hdr, const void* arg, void* out) {
    return CtlInstanceProc<ChatStateButton>(hdr, arg, out);
}

uint32_t GmChatPageProc(const FrameMsgHdr* hdr, const void* arg, void* out) {
    return CtlInstanceProc<ChatTabs>(hdr, arg, out);
}

// The class ChatTabs puts in place of the interface's tab class. It draws the chat's own art and
// drops the insets, and hands other messages to the interface's tab.
uint32_t GmChatTabBtnProc(const FrameMsgHdr* hdr, const void* arg, void* out) {
    switch (hdr->msgId) {
    case FRAME_MSG_PAINT: {
        const auto* paint = static_cast<const FramePaintMsg*>(arg);
        if (paint && (paint->layers & 1)) {
            char16_t path[FILE_ID_PATH_CHARS] = {};
            FileIdToPath(GM_CHAT_ART_TAB_BUTTON, path);
            FrameAddArtNineSliceThirds(hdr->frameId, &paint->frame, path, {32, 32}, 7, 0, 0,
                                       nullptr);
        }
        // The message goes on after the art has been added, so that the art replaces the
        // background only and the rest of the tab's painting still happens.
        return FrameDefProc(hdr, arg, out);
    }
    case FRAME_MSG_NONCLIENT_INSETS:
        if (out) // the label takes the whole tab
            std::fill_n(static_cast<float*>(out), 4, 0.0f);
        return 0;
    default:
        // The label as the interface's tabs draw it.
        return UiCtlPageTabProc(hdr, arg, out);
    }
}
