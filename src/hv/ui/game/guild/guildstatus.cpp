// The guild status page: the message of the day, which officers edit and publish, and the
// guild's history. While the player edits, published messages do not overwrite the edit;
// a publication the server refused restores the message it still holds.
#include <string>

#include "base/os/win32/ostime.h"
#include "engine/controls/ctlapi.h"
#include "engine/text/textapi.h"
#include "hv/const/consttime.h"
#include "hv/guild/cli/gucliapi.h"
#include "hv/ui/controls/uictlapi.h"
#include "hv/ui/controls/uictlinstance.h"
#include "hv/ui/game/controls/gmctledit.h"
#include "hv/ui/game/guild/guildapi.h"
#include "hv/ui/game/guild/guildconst.h"
#include "hv/ui/game/guild/guildint.h"
#include "hv/ui/game/guild/guildtransaction.h"
#include "hv/ui/uierror.h"
#include "hv/ui/uimarkup.h"

namespace {

// Two panels share the page, and both work alike: on creation each shows what the guild client
// already holds, then registers for the broadcasts that report later changes. The frame procedures
// at the end pass those broadcasts to OnEvent or Add and leave other messages to the instance
// template. The message panel stores no editing flag; the enabled state of its cancel button is
// the mode, written by ButtonStates and read by Editing. The history panel only appends rows.
constexpr uint32_t PANEL_STYLE = 0;
constexpr uint32_t TITLE_STYLE = 0x80000;
constexpr uint32_t TITLE_TEXT_STYLE = 8;
constexpr uint32_t STATUS_BUTTON_STYLE = 0x20000;
constexpr uint32_t STATUS_EDIT_STYLE = 0x2E0000;
constexpr uint32_t AUTHOR_STYLE = 0xC8000;
constexpr uint32_t LIST_VIEW_STYLE = 0x20000;
constexpr uint32_t TEXT_MOTD_TITLE = 580;
constexpr uint32_t TEXT_EDIT = 18;
constexpr uint32_t TEXT_SUBMIT = 23;
constexpr uint32_t TEXT_CANCEL = 24;
constexpr uint32_t TEXT_AUTHOR = 579; // {7: author}
constexpr uint32_t TEXT_EDITING = 578;
constexpr uint32_t TEXT_HISTORY_TITLE = 577;
constexpr uint32_t TEXT_HISTORY_ROW = 31279; // {10: date, 11: the event's text}
constexpr uint32_t TEXT_REFUSED = 617;       // {10: what, 8: name, 1: code}
constexpr uint32_t MOTD_CONTEXT = 0;         // the publication is no transaction
constexpr float HISTORY_ROW_INSET = 4;

// The label goes to the button as a pointer into a local string, so that pointer is good only
// until this function returns.
uint32_t MakeButton(uint32_t parent, uint32_t code, uint32_t text, const char16_t* name) {
    const std::u16string label = TextEncode(text);
    return FrameCreate(parent, STATUS_BUTTON_STYLE, code, UiCtlBtnProc,
                       reinterpret_cast<uintptr_t>(label.c_str()), name);
}

// The rank is asked of the client at each call and not kept here. The tests put the threshold at
// 4: rank 3 sees no buttons, rank 4 does.
bool Officer() {
    return GuildCliGetOwnRank() >= OFFICER_RANK;
}

// Shows the message read-only until an officer presses edit. Edit enters the editing mode; Cancel
// and Submit both leave it through LeaveEditing, and differ in the text that stays behind: Cancel
// reloads the client's message, Submit keeps what was typed.
class GuildMotd : public UiCtlInstance {
public:
    void OnCreate(const FrameCreateMsg*) override {
        const uint32_t title = GuildMakeText(m_frameId, TITLE_STYLE, GUILD_MOTD_TITLE,
                                             TextEncode(TEXT_MOTD_TITLE), u"TxtTitle");
        FrameSetTextStyle(title, TITLE_TEXT_STYLE);
        MakeButton(m_frameId, GUILD_MOTD_BTN_EDIT, TEXT_EDIT, u"BtnEdit");
        MakeButton(m_frameId, GUILD_MOTD_BTN_SUBMIT, TEXT_SUBMIT, u"BtnSubmit");
        MakeButton(m_frameId, GUILD_MOTD_BTN_CANCEL, TEXT_CANCEL, u"BtnCancel");
        const uint32_t edit = FrameCreate(m_frameId, STATUS_EDIT_STYLE, GUILD_MOTD_EDIT,
                                          GmCtlEditFocusReleaseProc, 0, u"EditMessage");
        // The same count as the buffer in Submit, which holds GUILD_MOTD_CHARS characters and the
        // terminating zero; change the two together.
        CtlEditSetMaxChars(edit, GUILD_MOTD_CHARS + 1);
        GuildMakeText(m_frameId, AUTHOR_STYLE, GUILD_MOTD_AUTHOR, TextEncode(0), u"TxtAuthor");
        // Both calls look up the children by code, so they come after the children are created.
        // The panel starts outside editing.
        ButtonStates(false);
        ShowCurrent();
        FrameRegisterMsg(m_frameId, UI_MSG_GUILD_MOTD);
        FrameRegisterMsg(m_frameId, UI_MSG_GUILD_RANK);
        FrameRegisterMsg(m_frameId, UI_MSG_GUILD_RESULT);
        FrameApplyForm(m_frameId, u"GuildMotd");
    }
    // Enter and Escape in the edit are turned into presses of the submit and cancel buttons. The
    // press comes back here as a click notification, so keys, mouse and a demotion end in the same
    // Submit or Cancel.
    void OnChildNotify(const FrameNotifyMsg* msg) override {
        if (msg->childCode == GUILD_MOTD_EDIT) {
            if (msg->notifyId == CTL_EDIT_NOTIFY_ENTER)
                Press(GUILD_MOTD_BTN_SUBMIT);
            else if (msg->notifyId == CTL_EDIT_NOTIFY_ESCAPE)
                Press(GUILD_MOTD_BTN_CANCEL);
            // The edit's notification ids belong to another control type and must not be compared
            // with the button's click id below.
            return;
        }
        if (msg->notifyId != CTL_BTN_NOTIFY_CLICK)
            return;
        if (msg->childCode == GUILD_MOTD_BTN_EDIT)
            Edit();
        else if (msg->childCode == GUILD_MOTD_BTN_CANCEL)
            Cancel();
        else if (msg->childCode == GUILD_MOTD_BTN_SUBMIT)
            Submit();
    }
    // The margins are passed from one placement to the next and hold the room still left, so the
    // order of the calls is the layout: title and author line first, then the buttons, and last
    // the edit, which fills the rest.
    void OnLayout(const FrameLayoutMsg* msg) override {
        FrameRectF margins = {0, 0, msg->clientWidth, msg->clientHeight};
        constexpr uint32_t PLACE_TOP_FULL =
            FRAME_MARGINS_UPPER | FRAME_MARGINS_FULL_WIDTH | FRAME_MARGINS_TAKE_HEIGHT;
        constexpr uint32_t PLACE_BOTTOM_FULL =
            FRAME_MARGINS_LEFT | FRAME_MARGINS_RIGHT | FRAME_MARGINS_UPPER;
        constexpr uint32_t PLACE_FILL = FRAME_MARGINS_FULL_WIDTH | FRAME_MARGINS_FULL_HEIGHT;
        for (uint32_t code : {GUILD_MOTD_TITLE, GUILD_MOTD_AUTHOR}) {
            if (const uint32_t child = FrameGetChild(m_frameId, code))
                FramePlaceInMargins(child, PLACE_TOP_FULL, &margins, nullptr);
        }
        for (uint32_t code : {GUILD_MOTD_BTN_EDIT, GUILD_MOTD_BTN_SUBMIT, GUILD_MOTD_BTN_CANCEL}) {
            const uint32_t child = FrameGetChild(m_frameId, code);
            // Hidden buttons get no place, so a member below officer rank has no gap where they
            // would be. ButtonStates therefore invalidates the layout whenever it sets visibility.
            if (child && FrameIsShown(child))
                FramePlaceInMargins(child, PLACE_BOTTOM_FULL, &margins, nullptr);
        }
        if (const uint32_t edit = FrameGetChild(m_frameId, GUILD_MOTD_EDIT))
            FramePlaceInMargins(edit, PLACE_FILL, &margins, nullptr);
    }

    // The meaning of the words depends on the message: the new rank; the text and its author as
    // string pointers; or the context and code of a result.
    void OnEvent(uint32_t msgId, const uintptr_t* words) {
        if (!words)
            return;
        if (msgId == UI_MSG_GUILD_RANK) {
            // Cancel has to come before ButtonStates. Once the rank is too low, ButtonStates
            // disables the cancel button, Editing turns false, and the edit would stay writable
            // with the draft in it. From rank 4 to 3 while editing, the press restores the
            // client's message and the next call finds editing over. A change between two officer
            // ranks leaves the draft alone.
            if (uint32_t(words[0]) < OFFICER_RANK && Editing())
                Press(GUILD_MOTD_BTN_CANCEL);
            // ButtonStates takes the rank from the client, not from the words, so the client must
            // hold the new rank before it sends this message.
            ButtonStates(Editing());
        } else if (msgId == UI_MSG_GUILD_MOTD) {
            // A message skipped here needs no queue: the client holds it, and Cancel reads it from
            // there.
            if (!Editing())
                Show(reinterpret_cast<const char16_t*>(words[0]),
                     reinterpret_cast<const char16_t*>(words[1]));
        } else if (msgId == UI_MSG_GUILD_RESULT) {
            Refused(uint32_t(words[0]), uint32_t(words[1]));
        }
    }

private:
    // True only between Edit and LeaveEditing, and only for an officer, because ButtonStates
    // enables cancel under just those conditions. Code that enables or disables that button
    // elsewhere would change the mode.
    bool Editing() const {
        const uint32_t cancel = Child(GUILD_MOTD_BTN_CANCEL);
        return cancel && FrameIsEnabled(cancel);
    }
    void Press(uint32_t code) {
        if (const uint32_t button = Child(code))
            FrameSendMsg(button, CTL_BTN_MSG_CLICK, nullptr, nullptr);
    }
    // Visibility follows the rank, the enabled state follows rank and mode. An officer has either
    // edit enabled, or submit and cancel; below that rank all three are disabled as well as
    // hidden, so Editing is false afterwards whatever was passed in.
    void ButtonStates(bool editing) {
        const bool officer = Officer();
        for (uint32_t code : {GUILD_MOTD_BTN_EDIT, GUILD_MOTD_BTN_SUBMIT, GUILD_MOTD_BTN_CANCEL}) {
            if (const uint32_t button = Child(code))
                FrameShow(button, officer);
        }
        FrameEnable(Child(GUILD_MOTD_BTN_SUBMIT), officer && editing);
        FrameEnable(Child(GUILD_MOTD_BTN_CANCEL), officer && editing);
        FrameEnable(Child(GUILD_MOTD_BTN_EDIT), officer && !editing);
        FrameInvalidateLayout(m_frameId);
    }
    void SetAuthor(const char16_t* author) {
        const uint32_t line = Child(GUILD_MOTD_AUTHOR);
        if (!line)
            return;
        // No author, null or empty, blanks the line instead of showing the author text with a gap
        // in it.
        if (!author || !*author) {
            CtlTextSetText(line, TextEncode(0));
            return;
        }
        // A player's name goes through UiMarkupLiteral before it enters the text; a plain name
        // such as Olga comes out unchanged. The result is kept in a variable because the call
        // below reads it through a pointer.
        const std::u16string literal = UiMarkupLiteral(author);
        CtlTextSetText(line, TextEncodeParams(TEXT_AUTHOR, TEXT_PARAM_STR1, literal.c_str(), 0));
    }
    void Show(const char16_t* text, const char16_t* author) {
        const uint32_t edit = Child(GUILD_MOTD_EDIT);
        CtlEditSetText(edit, text ? text : u"");
        CtlEditSetReadOnly(edit, 1);
        SetAuthor(author);
    }
    void ShowCurrent() { Show(GuildCliGetMotd(), GuildCliGetMotdAuthor()); }
    void Edit() {
        // Entering the mode comes first; from here on OnEvent holds back published messages.
        ButtonStates(true);
        const uint32_t edit = Child(GUILD_MOTD_EDIT);
        // Editing starts from the client's message, not from what the edit shows. After a Submit
        // the two can differ until the server's message arrives.
        CtlEditSetText(edit, GuildCliGetMotd() ? GuildCliGetMotd() : u"");
        CtlEditSetReadOnly(edit, 0);
        FrameSetFocus(edit);
        // The author line doubles as the editing hint; SetAuthor replaces it when Cancel or Submit
        // ends the edit.
        if (const uint32_t line = Child(GUILD_MOTD_AUTHOR))
            CtlTextSetText(line, TextEncode(TEXT_EDITING));
    }
    // Leaves the text and the author line as they are, so that Submit can keep the typed message
    // and Cancel can reload the old one.
    void LeaveEditing() {
        ButtonStates(false);
        CtlEditSetReadOnly(Child(GUILD_MOTD_EDIT), 1);
        FrameSetFocus(0);
    }
    void Cancel() {
        LeaveEditing();
        ShowCurrent();
    }
    void Submit() {
        // Zeroed, so that it reads as an empty message if nothing is written to it.
        char16_t text[GUILD_MOTD_CHARS + 1] = {};
        CtlEditGetText(Child(GUILD_MOTD_EDIT), GUILD_MOTD_CHARS + 1, text);
        GuildCliSetMotd(text, MOTD_CONTEXT);
        LeaveEditing();
        // The edit keeps the submitted text until the server's message of the day arrives.
        const char16_t* own = GuildCliGetOwnCharName();
        // The player is named as author ahead of the server's answer. "Hi" sent by Me shows Me; an
        // empty message blanks the line.
        SetAuthor(text[0] && own && *own ? own : nullptr);
        m_submitted = true;
    }
    // A refused publication (the client's own rank check, or the server's answer for context
    // 0) would otherwise leave a message shown that nobody else sees.
    void Refused(uint32_t context, uint32_t code) {
        // Code 0 is no refusal, and other contexts belong to transactions. The flag limits the
        // report to one per publication: after a Submit, a result of context 0 and code 26 is
        // shown, and the same result again is ignored.
        if (context != MOTD_CONTEXT || !code || !m_submitted)
            return;
        m_submitted = false;
        // If the player is already editing again, the new draft stays and only the error appears.
        if (!Editing())
            ShowCurrent();
        const std::u16string what = TextEncode(TEXT_MOTD_TITLE);
        // TEXT_PARAM_STR1 is slot 7, as the author text uses it, so STR1 + 1 is slot 8, the name.
        // A message of the day has none, hence the empty string. The final 0 ends the parameter
        // list.
        UiErrorShowText(0, 0,
                        TextEncodeParams(TEXT_REFUSED, TEXT_PARAM_CODED1, what.c_str(),
                                         TEXT_PARAM_STR1 + 1, u"", TEXT_PARAM_NUM1, code, 0),
                        false, false);
    }

    // Set by Submit and cleared by the refusal that answers it.
    bool m_submitted = false;
};

// A history row: a static text with 4 units of air above and below.
uint32_t HistoryRowProc(const FrameMsgHdr* hdr, const void* arg, void* out) {
    return GuildInsetTextProc(hdr, arg, out, HISTORY_ROW_INSET);
}

// Lists the events in the order the client holds them, with later arrivals at the end. Rows are
// built once and not changed afterwards.
class GuildHistory : public UiCtlInstance {
public:
    void OnCreate(const FrameCreateMsg*) override {
        const uint32_t title = GuildMakeText(m_frameId, TITLE_STYLE, GUILD_HISTORY_TITLE,
                                             TextEncode(TEXT_HISTORY_TITLE), u"TxtTitle");
        FrameSetTextStyle(title, TITLE_TEXT_STYLE);
        const CtlViewPageDesc page = {0, CtlFrameListProc, 0};
        const uint32_t view =
            FrameCreate(m_frameId, LIST_VIEW_STYLE, GUILD_HISTORY_LIST, UiCtlViewProc,
                        reinterpret_cast<uintptr_t>(&page), u"ListEvents");
        FrameAddClass(view, UiCtlFrameArtProc, 0);
        FrameApplyForm(m_frameId, u"GuildHistory");
        for (uint32_t index = 0;; ++index) {
            const GuildCliHistoryEvent* event = GuildCliGetHistoryEvent(index);
            // The client's events are numbered from 0, and the first null marks their end. They
            // are added before the panel registers for new ones, so a later event lands below
            // them.
            if (!event)
                break;
            Add(*event);
        }
        FrameRegisterMsg(m_frameId, UI_MSG_GUILD_HISTORY_ADD);
    }
    void OnLayout(const FrameLayoutMsg* msg) override {
        FrameRectF margins = {0, 0, msg->clientWidth, msg->clientHeight};
        if (const uint32_t title = FrameGetChild(m_frameId, GUILD_HISTORY_TITLE))
            FramePlaceInMargins(
                title, FRAME_MARGINS_UPPER | FRAME_MARGINS_FULL_WIDTH | FRAME_MARGINS_TAKE_HEIGHT,
                &margins, nullptr);
        if (const uint32_t list = FrameGetChild(m_frameId, GUILD_HISTORY_LIST))
            FramePlaceInMargins(list, FRAME_MARGINS_FULL_WIDTH | FRAME_MARGINS_FULL_HEIGHT,
                                &margins, nullptr);
    }
    // Turns one event into a row of date and text. The list is the page inside the scrolling view;
    // without either of them the event is not shown.
    void Add(const GuildCliHistoryEvent& event) {
        const uint32_t view = FrameGetChild(m_frameId, GUILD_HISTORY_LIST);
        const uint32_t list = view ? CtlViewGetPage(view) : 0;
        if (!list)
            return;
        const std::u16string date =
            ConstTimeEncodeDateNumeric(OsTimePackedToFileTime(event.value), true);
        // Text that fails validation is replaced by text 1, so the row still appears with its date
        // and the broken string is not built into it.
        const std::u16string body = TextValidateCoded(event.text) ? std::u16string(event.text)
                                                                  : std::u16string(TextEncode(1));
        const std::u16string row =
            TextEncodeParams(TEXT_HISTORY_ROW, TEXT_PARAM_CODED1, date.c_str(),
                             TEXT_PARAM_CODED1 + 1, body.c_str(), 0);
        // The array and the string it points to live only until Add returns; the row's procedure
        // gets their address as its creation argument.
        const char16_t* record[1] = {row.c_str()};
        const uint32_t code = m_next++;
        const uint32_t item =
            CtlFrameListAddItem(list, 0, code, HistoryRowProc, reinterpret_cast<uintptr_t>(record));
        // Puts the new row last explicitly, finding it by its code, so the order does not depend
        // on where the list inserts items.
        CtlFrameListMoveItem(list, code, CTL_FRAMELIST_LAST, 0);
        (void)item;
    }

private:
    // Code of the next row. Three events get 1, 2 and 3; codes are not reused, since a move must
    // find exactly one row.
    uint32_t m_next = 1;
};

class GuildStatusPage : public UiCtlInstance {
public:
    void OnCreate(const FrameCreateMsg*) override {
        const uint32_t motd =
            FrameCreate(m_frameId, PANEL_STYLE, GUILD_STATUS_MOTD, GuildMotdProc, 0, u"MOTD");
        FrameAddClass(motd, UiCtlFrameArtProc, 0);
        const uint32_t history = FrameCreate(m_frameId, PANEL_STYLE, GUILD_STATUS_HISTORY,
                                             GuildHistoryProc, 0, u"History");
        FrameAddClass(history, UiCtlFrameArtProc, 0);
        FrameApplyForm(m_frameId, u"GuildStatus");
    }
    void OnLayout(const FrameLayoutMsg* msg) override {
        // At a client height of 401 each panel is 200.5 high: history from 0, message from 200.5.
        // Taking the second height as the remainder makes the two meet the full height.
        const float half = msg->clientHeight / 2;
        if (const uint32_t motd = FrameGetChild(m_frameId, GUILD_STATUS_MOTD))
            FrameSetRect(motd, {0, half}, {msg->clientWidth, msg->clientHeight - half});
        if (const uint32_t history = FrameGetChild(m_frameId, GUILD_STATUS_HISTORY))
            FrameSetRect(history, {0, 0}, {msg->clientWidth, half});
    }
};

} // namespace

uint32_t GuildStatusPageProc(const FrameMsgHdr* hdr, const void* arg, void* out) {
    return UiCtlInstanceProc<GuildStatusPage>(hdr, arg, out);
}

// The three guild messages end here with 0 even if the frame has no instance; creation, layout and
// notifications go through the template.
uint32_t GuildMotdProc(const FrameMsgHdr* hdr, const void* arg, void* out) {
    switch (hdr->msgId) {
    case UI_MSG_GUILD_MOTD:
    case UI_MSG_GUILD_RANK:
    case UI_MSG_GUILD_RESULT:
        if (GuildMotd* motd = GuildInstance<GuildMotd>(hdr))
            motd->OnEvent(hdr->msgId, static_cast<const uintptr_t*>(arg));
        return 0;
    default:
        return UiCtlInstanceProc<GuildMotd>(hdr, arg, out);
    }
}

uint32_t GuildHistoryProc(const FrameMsgHdr* hdr, const void* arg, void* out) {
    if (hdr->msgId == UI_MSG_GUILD_HISTORY_ADD) {
        GuildHistory* history = GuildInstance<GuildHistory>(hdr);
        const uintptr_t* words = static_cast<const uintptr_t*>(arg);
        // The first word is a pointer to the event, and a null one is ignored. Add reads the event
        // during the call and keeps no reference to it.
        if (history && words && words[0])
            history->Add(*reinterpret_cast<const GuildCliHistoryEvent*>(words[0]));
        return 0;
    }
    return UiCtlInstanceProc<GuildHistory>(hdr, arg, out);
}
