// The single-line edit. Every change to the text runs through one filter (control
// characters, case, white space and the accepted classes of the style) and the maximum
// length; the text lives in a buffer that zeroes what it gives up, so a password leaves no
// copy behind, and a password is never put on the clipboard.
#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

#include "base/os/win32/ime/imeapi.h"
#include "base/os/win32/osclip.h"
#include "base/rtl/str.h"
#include "engine/controls/ctlapi.h"
#include "engine/controls/ctleditbuf.h"
#include "engine/controls/ctlint.h"
#include "engine/event/eventapi.h"
#include "engine/frame/frtextgen.h"
#include "engine/gr/grapi.h"

namespace {

// An integer, but Follow divides floats by it, so the quotient stays fractional until ceil or
// floor rounds it.
constexpr uint32_t SCROLL_STEP = 80;
constexpr uint32_t CHECK_STYLES = 0x10C000; // case and word styles re-filter typed text
constexpr uint32_t CLASS_STYLES = 0xF02000; // any of them makes the filter choose
// Kept until the decoded hint arrives. Hint() answers null for a negative start, so a hint still
// being decoded is not shown.
constexpr int32_t NO_HINT = -1;

// Children by code.
constexpr uint32_t CHILD_CANDIDATES = 1;
constexpr uint32_t CHILD_READING = 2;
constexpr uint32_t CHILD_CAPS = 3;
constexpr uint32_t CAPS_STYLES = 0x120;
constexpr float CAPS_FADE_SECONDS = 0.15f;
// The width offered when the warning is measured. Layout then puts it left of the edit's frame,
// CAPS_INSET away.
constexpr float CAPS_ROOM = 200;
constexpr float CAPS_INSET = 16;
constexpr uint32_t KEY_CAPS_LOCK = 5;

// Operations of the device window on the input method.
constexpr uint32_t IME_OFF = 0;
constexpr uint32_t IME_ON = 1;
constexpr uint32_t IME_CLOSE_CANDIDATES = 2;
constexpr uint32_t IME_CANCEL = 5;
constexpr uint32_t IME_COMPLETE = 6;
// Shares its number with IME_CANCEL but never goes to ImeOp: it is the language argument of
// ReportIndicator, where 0 means no mode is reported.
constexpr uint32_t IME_LANGUAGE_EDIT = 5; // the language word while an edit reports its mode

// A range of the composed text, from min up to but not including max. Both ends are clamped to the
// text on arrival; the attribute is kept as received and checked where it is used.
struct Clause {
    uint32_t min;
    uint32_t max;
    uint32_t attribute;
};

// The state of one edit, held in its frame's slot. Notifications can destroy the frame and this
// with it, so methods copy frameId first and test FrameIsValid before touching the edit again.
struct Edit {
    uint32_t frameId = 0;
    // cursor is the moving end and selection the anchor, both as character indices. They are equal
    // when nothing is selected, and either may be the larger one, so ranges go through SelStart
    // and SelEnd.
    uint32_t cursor = 0;
    uint32_t selection = 0;
    // Where the text's left edge lies in the client area: negative once scrolled, positive when
    // the indicator takes room on the left. Paint sets it and IndexAt reads it, so a press is
    // matched to what was last painted.
    float scroll = 0;
    // Compared with text.Count(). Beyond it Recheck cuts from index maxChars - 1, so a limit of 8
    // leaves 7 characters.
    uint32_t maxChars = 0xFFFF;
    bool readOnly = false;
    CEditText text;
    // Holds two strings in a row: the coded hint with its terminator, then, from hintStart, the
    // decoded one with its own. The coded part stays so that a font change can decode it again.
    std::vector<char16_t> hint;
    int32_t hintStart = NO_HINT;
    // One class per character, 0 for none. Edits to the text do not shift these values, so they
    // fit only the text they were sent for.
    std::vector<uint32_t> classes;
    FramePoint press = {0, 0};
    std::vector<Clause> clauses;
    bool composing = false;
    // Counts only while composing. It hides the caret and moves the selection to another layer,
    // and VisualFocus then uses the plain cursor.
    bool target = false;
    // Set when this edit has switched the input method on and therefore still owes it an IME_OFF,
    // paid by EndComposition or on destruction.
    bool imeOpen = false;
    // More than a matter of drawing: Composition ignores the input method's text until a status
    // message with a language has set this.
    bool indicatorShown = false;
    uint32_t indicator = 0;
    // Anchor of the input-method windows in client units. Paint sets it for a single line,
    // ICTL_EDIT_MSG_SET_CARET from outside.
    FramePoint caret = {0, 0};

    uint32_t Styles() const { return FrameTestStyles(frameId, 0xFFFFFFFF); }
    uint32_t SelStart() const { return cursor < selection ? cursor : selection; }
    uint32_t SelEnd() const { return cursor < selection ? selection : cursor; }
    uint32_t SelLength() const { return SelEnd() - SelStart(); }
    const char16_t* Hint() const {
        return hintStart >= 0 && size_t(hintStart) < hint.size() ? hint.data() + hintStart
                                                                 : nullptr;
    }
    bool HintShown() const { return text.Length() == 0 && Hint(); }
    // Room for more characters: the selection will be replaced.
    int64_t Room() const { return int64_t(maxChars) + SelLength() - text.Count(); }
};

bool IsWhite(char16_t c) {
    // The space and the codes 9 to 13, tab to carriage return. Other Unicode spaces count as
    // ordinary characters.
    return c == 32 || (c >= 9 && c <= 13);
}

// The accepted form of c between prev and next, or 0 when it is refused.
char16_t Filter(uint32_t styles, char16_t c, char16_t prev, char16_t next) {
    bool multiline = styles & CTL_EDIT_STYLE_MULTILINE;
    // Runs before every other rule, so a typed tab is judged as a space below. Only a multi-line
    // edit can see a newline past this point.
    if ((c < 32 || c == 127) && !(multiline && c == 10))
        c = 32;
    bool lower = styles & CTL_EDIT_STYLE_LOWERCASE;
    bool upper = styles & CTL_EDIT_STYLE_UPPERCASE;
    // Both case styles together capitalise words: "hELLO wORLD" becomes "Hello World". The case
    // rules touch only the unaccented Latin letters.
    if (lower && upper) {
        bool wordStart = prev == 0 || IsWhite(prev);
        if (wordStart && c >= u'a' && c <= u'z')
            c = char16_t(c - 32);
        else if (!wordStart && c >= u'A' && c <= u'Z')
            c = char16_t(c + 32);
    } else if (lower && c >= u'A' && c <= u'Z') {
        c = char16_t(c + 32);
    } else if (upper && c >= u'a' && c <= u'z') {
        c = char16_t(c - 32);
    }
    // Without a class style nothing is refused; the character comes back with at most its case
    // changed.
    if (!(styles & CLASS_STYLES))
        return c;
    if ((styles & CTL_EDIT_STYLE_NO_NEWLINE) && c == 10)
        return 0;
    if ((styles & CTL_EDIT_STYLE_NO_WHITESPACE) && IsWhite(c))
        return 0;
    if ((styles & CTL_EDIT_STYLE_MULTIWORD) && IsWhite(c)) {
        // A next of 0 is let through, so one space may end the text while the next word is still
        // to come. Of two spaces in "a  b" the first is refused because white space follows it,
        // and the second stays.
        if (prev == 0 || IsWhite(prev) || IsWhite(next))
            return 0;
        return 32; // a single space between words, whatever the classes
    }
    // With only the newline or white-space styles set, whatever they did not refuse passes.
    if (!(styles & (CTL_EDIT_STYLE_ALPHA | CTL_EDIT_STYLE_NUMERIC)))
        return c;
    // Letters and digits add up: with both styles set, passing either test is enough.
    if ((styles & CTL_EDIT_STYLE_NUMERIC) && c >= u'0' && c <= u'9')
        return c;
    if ((styles & CTL_EDIT_STYLE_ALPHA) && CharIsLetter(c))
        return c;
    return 0;
}

void TellImeText(const Edit& e);

void Recheck(Edit& e, bool typed, bool tellIme = true) {
    // Brings the text back under the rules after a change: filter, then length, then the input
    // method's copy. typed means the new characters were filtered already, so another full pass is
    // needed only for styles whose result depends on neighbours, which an insertion can alter.
    uint32_t styles = e.Styles();
    // Text still being composed is left as it is, since its characters may yet be replaced.
    if (!e.composing && (!typed || (styles & CHECK_STYLES))) {
        CEditText checked;
        uint32_t cursor = e.cursor;
        uint32_t selection = e.selection;
        for (uint32_t i = 0; i < e.text.Length(); ++i) {
            // The last accepted character, not the last one read. In "1 b" with letters and single
            // spaces allowed, the 1 is refused, so the space finds no word before it and goes too,
            // leaving "b".
            char16_t prev = checked.Length() ? checked.At(checked.Length() - 1) : 0;
            char16_t c = Filter(styles, e.text.At(i), prev, e.text.At(i + 1));
            if (c) {
                checked.Insert(checked.Length(), &c, 1);
                continue;
            }
            // Compares with the old positions while lowering the copies. For "12ab" with letters
            // only and the cursor at 3, two refused characters lie before it, so it ends at 1,
            // still between a and b.
            cursor -= i < e.cursor ? 1 : 0;
            selection -= i < e.selection ? 1 : 0;
        }
        e.text.Assign(checked.Chars(), checked.Length());
        e.cursor = cursor;
        e.selection = selection;
    }
    // While composing, the selected part is not counted against the limit.
    if (e.text.Count() - (e.composing ? e.SelLength() : 0) > e.maxChars) {
        e.text.Erase(e.maxChars - 1, e.text.Length());
        // The cut may have removed the characters under the cursor or the anchor, so both are
        // pulled back to the new end.
        e.cursor = e.cursor < e.text.Length() ? e.cursor : e.text.Length();
        e.selection = e.selection < e.text.Length() ? e.selection : e.text.Length();
    }
    if (tellIme)
        TellImeText(e);
}

void Changed(uint32_t frameId) {
    // Repaints and asks for a new measure, because the wanted width follows the text. The owner is
    // not told; callers send CTL_EDIT_NOTIFY_CHANGED themselves.
    FrameInvalidate(frameId);
    FrameNotifySizeChanged(frameId);
}

// The edit that holds the input method: the focused one.
uint32_t& ImeEdit() {
    // One value for the whole program, 0 when no edit has the focus. It is returned by reference
    // so that Focus and the destroy path can assign it.
    static uint32_t s_frameId = 0;
    return s_frameId;
}

void ImeOp(uint32_t operation, uint32_t a = 0, uint32_t b = 0) {
    GrDeviceWindowOp(nullptr, operation, a, b);
}

void ReportIndicator(uint32_t value, uint32_t language) {
    const uint32_t record[3] = {0, value, language};
    EventSetImeState(record);
}

bool HoldsIme(const Edit& e) {
    // Both are needed: an edit without the style is recorded here on focus too, but never talks to
    // the input method.
    return ImeEdit() == e.frameId && (e.Styles() & CTL_EDIT_STYLE_ENABLE_IME);
}

void TellImeText(const Edit& e) {
    // Setting the text of an edit in the background must not overwrite what the input method knows
    // of the focused one.
    if (!HoldsIme(e))
        return;
    ImeSetText(e.text.Chars(), e.text.Count());
    ImeSetSelection(int(e.cursor), int(e.SelStart()), int(e.SelEnd()));
}

// Typing, a paste, a press or a new text commits what is being composed.
void CompleteComposition(const Edit& e) {
    // Only asks. composing itself changes when a composition message arrives or EndComposition
    // runs.
    if (e.composing)
        ImeOp(IME_COMPLETE);
}

// Drops the composition and switches the input method off; false when a notification
// destroyed the edit.
bool EndComposition(Edit& e, bool notify) {
    // Nothing was switched on, so there is nothing to undo and nobody to notify.
    if (!e.imeOpen)
        return true;
    const uint32_t frameId = e.frameId;
    if (e.composing) {
        // The characters composed so far stay in the text; only the clauses and the composing
        // state go.
        e.composing = false;
        e.clauses.clear();
        ImeOp(IME_CANCEL);
    }
    if (uint32_t candidates = FrameGetChild(frameId, CHILD_CANDIDATES)) {
        FrameDestroy(candidates);
        ImeOp(IME_CLOSE_CANDIDATES);
    }
    if (uint32_t reading = FrameGetChild(frameId, CHILD_READING))
        FrameDestroy(reading);
    // Asked before e is written again, with the id copied above, since e would be gone along with
    // its frame.
    if (!FrameIsValid(frameId))
        return false;
    e.imeOpen = false;
    ImeOp(IME_OFF);
    ReportIndicator(e.indicator, 0);
    e.indicatorShown = false;
    FrameInvalidate(frameId);
    FrameNotifySizeChanged(frameId);
    // The read-only setter passes false, so there the owner gets no change notification; losing
    // the focus passes true.
    if (!notify)
        return true;
    FrameNotify(frameId, CTL_EDIT_NOTIFY_CHANGED, 0, 0);
    return FrameIsValid(frameId);
}

void CapsWarning(Edit& e) {
    if (!(e.Styles() & CTL_EDIT_STYLE_PASSWORD))
        return;
    const uint32_t frameId = e.frameId;
    uint32_t warning = FrameGetChild(frameId, CHILD_CAPS);
    // Key off fades an existing warning out, key on with a warning present does nothing, and only
    // the remaining case asks the owner for a text.
    if (!FrameIsKeyToggled(KEY_CAPS_LOCK)) {
        if (warning)
            FrameFade(warning, 1, 0, CAPS_FADE_SECONDS, 0);
        return;
    }
    if (warning)
        return;
    // Starts zeroed, so an owner that does not answer leaves codedText null and no warning
    // appears.
    CtlEditCapsQuery query = {};
    FrameSendMsg(frameId, CTL_EDIT_MSG_CAPS_QUERY, nullptr, &query);
    if (!query.codedText || !FrameIsValid(frameId))
        return;
    // The record lives on this stack frame, so the text control has to take what it needs from it
    // before this function returns.
    const char16_t* record[1] = {query.codedText};
    warning = FrameCreate(frameId, CAPS_STYLES, CHILD_CAPS, CtlTextProc,
                          reinterpret_cast<uintptr_t>(record), nullptr);
    if (!FrameIsValid(warning))
        return;
    if (query.classProc)
        FrameAddClass(warning, query.classProc, 0);
    // Hidden before the fade starts, so the warning does not flash at full strength first.
    FrameSetOpacity(warning, 0);
    FrameFade(warning, 0, 1, CAPS_FADE_SECONDS, 0);
}

void FadeCapsWarning(const Edit& e) {
    // Called on each character typed into a writable edit, even one refused afterwards, and on
    // losing the focus.
    if (!(e.Styles() & CTL_EDIT_STYLE_PASSWORD))
        return;
    if (uint32_t warning = FrameGetChild(e.frameId, CHILD_CAPS))
        FrameFade(warning, 1, 0, CAPS_FADE_SECONDS, 0);
}

CtlEditImeProcs ImeProcs(uint32_t frameId) {
    // Defaults first, then the owner may replace any of them through the message. With a null
    // entry FeedWindow creates no window of that kind.
    CtlEditImeProcs procs = {CtlImeCandProc, CtlImeReadingProc, CtlScrollProc};
    FrameSendMsg(frameId, CTL_EDIT_MSG_IME_PROCS, nullptr, &procs);
    return procs;
}

// Feeds an input-method window, creating it first when asked.
void FeedWindow(const Edit& e, uint32_t code, const void* record, bool create) {
    uint32_t window = FrameGetChild(e.frameId, code);
    // A candidate change without an open window is dropped; only an opening or a reading message
    // creates one.
    if (!window && create) {
        const CtlEditImeProcs procs = ImeProcs(e.frameId);
        const FrameProc proc = code == CHILD_CANDIDATES ? procs.candidates : procs.reading;
        if (!proc || !FrameIsValid(e.frameId))
            return;
        // A popup: the windows hang below the edit, outside the area that clips its children.
        window = FrameCreate(e.frameId, FRAME_STYLE_POPUP, code, proc, 0, nullptr);
        // A new window has no place yet; Layout positions it from the caret.
        FrameInvalidateLayout(e.frameId);
    }
    if (window && FrameIsValid(window))
        FrameSendMsg(window, CTL_IME_MSG_SHOW, record, nullptr);
}

uint32_t Clamp(uint32_t index, uint32_t length) {
    // The length itself is a valid result: it is the cursor position after the last character.
    return index < length ? index : length;
}

// The input method's snapshot of the whole text; its indices come from outside the edit and
// are kept inside the text.
void Composition(Edit& e, const FrameImeCompositionMsg& msg) {
    if (e.readOnly || !e.indicatorShown)
        return;
    uint32_t length = 0;
    // Stops at textCount or at the first zero, whichever comes first; a null text counts as empty.
    while (msg.text && length < msg.textCount && msg.text[length])
        ++length;
    e.text.Assign(msg.text, length);
    e.cursor = Clamp(msg.cursor, length);
    e.selection = Clamp(msg.selection, length);
    e.composing = msg.composing != 0;
    e.target = msg.target != 0;
    e.clauses.clear();
    for (uint32_t i = 0; msg.clauses && i < msg.clauseCount; ++i) {
        // Clauses come as a flat array of three values each, start, end and attribute, so clause 2
        // begins at index 6.
        const uint32_t* c = msg.clauses + 3 * i;
        e.clauses.push_back({Clamp(c[0], length), Clamp(c[1], length), c[2]});
    }
    // The text has just come from the input method, so it is not sent back.
    Recheck(e, true, false);
    Changed(e.frameId);
    // Last on purpose: the handler may destroy the edit, and nothing here touches it afterwards.
    ICtlNotify(e.frameId, CTL_EDIT_NOTIFY_CHANGED);
}

// Returns true for each message it takes, and Handle then stops, so these messages do not reach
// the other two handlers.
bool ImeMessage(Edit& e, const FrameMsgHdr* hdr, const void* arg) {
    const uint32_t frameId = hdr->frameId;
    switch (hdr->msgId) {
    case FRAME_MSG_IME_CANDIDATE_CHANGE:
    case FRAME_MSG_IME_CANDIDATE_OPEN:
        FeedWindow(e, CHILD_CANDIDATES, arg, hdr->msgId == FRAME_MSG_IME_CANDIDATE_OPEN);
        return true;
    case FRAME_MSG_IME_CANDIDATE_CLOSE:
        FrameDestroy(FrameGetChild(frameId, CHILD_CANDIDATES));
        return true;
    case FRAME_MSG_IME_READING_CLOSE:
        FrameDestroy(FrameGetChild(frameId, CHILD_READING));
        return true;
    case FRAME_MSG_IME_READING:
        FeedWindow(e, CHILD_READING, arg, true);
        return true;
    case FRAME_MSG_IME_STATUS: {
        const FrameImeStatusMsg* msg = static_cast<const FrameImeStatusMsg*>(arg);
        const bool shown = msg->language != 0;
        // Repeated reports of the same state cost no repaint and no new measure.
        if (msg->value != e.indicator || shown != e.indicatorShown) {
            e.indicator = msg->value;
            e.indicatorShown = shown;
            Changed(frameId);
        }
        return true;
    }
    case FRAME_MSG_IME_SELECTION: {
        const FrameImeSelectionMsg* msg = static_cast<const FrameImeSelectionMsg*>(arg);
        const uint32_t length = e.text.Length();
        e.cursor = Clamp(msg->cursor, length);
        // When both ends are equal the other end is read from value: cursor 3, selection 3 and
        // value 5 select 3 to 5. Nothing is reported back, since the change came from the input
        // method.
        e.selection = Clamp(msg->selection == msg->cursor ? msg->value : msg->selection, length);
        FrameInvalidate(frameId);
        return true;
    }
    case FRAME_MSG_IME_COMPOSITION:
        Composition(e, *static_cast<const FrameImeCompositionMsg*>(arg));
        return true;
    }
    return false;
}

void DeleteSelection(Edit& e) {
    // Taken before the erase, because it becomes the new cursor and anchor. Without a selection
    // this removes nothing and the cursor stays. Filter and length checks are left to the caller.
    uint32_t start = e.SelStart();
    e.text.Erase(start, e.SelLength());
    e.cursor = e.selection = start;
}

void TypeChar(Edit& e, char16_t c) {
    if (e.readOnly)
        return;
    FadeCapsWarning(e);
    if (e.Room() <= 0)
        return;
    uint32_t styles = e.Styles();
    // The neighbours are those outside the selection, since the selected characters are about to
    // be replaced.
    char16_t prev = e.SelStart() ? e.text.At(e.SelStart() - 1) : 0;
    c = Filter(styles, c, prev, e.text.At(e.SelEnd()));
    // A refused character leaves the selection, the composition and the text alone, which is why
    // the filter runs before anything is deleted.
    if (!c)
        return;
    CompleteComposition(e);
    DeleteSelection(e);
    e.text.Insert(e.cursor, &c, 1);
    e.cursor = e.selection = e.cursor + 1;
    // A second pass over the whole text, because the new character can change its neighbours: with
    // word capitals, a space typed into "Helloworld" after the o makes the w a capital.
    Recheck(e, true);
    Changed(e.frameId);
    ICtlNotify(e.frameId, CTL_EDIT_NOTIFY_CHANGED);
}

uint32_t NextWord(const Edit& e, uint32_t i) {
    uint32_t n = e.text.Length();
    // Over the rest of this word, then over the white space behind it: in "ab  cd" 0 leads to 4,
    // the start of "cd".
    while (i < n && !IsWhite(e.text.At(i)))
        ++i;
    while (i < n && IsWhite(e.text.At(i)))
        ++i;
    return i;
}

uint32_t PreviousWord(const Edit& e, uint32_t i) {
    // The mirror image: in "ab  cd" 5 leads to 4, and 4 leads over the spaces to 0.
    while (i > 0 && IsWhite(e.text.At(i - 1)))
        --i;
    while (i > 0 && !IsWhite(e.text.At(i - 1)))
        --i;
    return i;
}

bool Copy(const Edit& e) {
    if (e.Styles() & CTL_EDIT_STYLE_PASSWORD)
        return false;
    // An empty edit copies its hint and reports success with nothing selected, so the cut in Key
    // checks the selection length as well.
    if (e.HintShown()) {
        OsClipboardSetText(e.Hint());
        return true;
    }
    if (!e.SelLength())
        return false;
    // The selected part has no terminator of its own inside the buffer, and the clipboard call
    // takes a terminated string.
    const CEditCopy chosen(e.text.Chars() + e.SelStart(), e.SelLength());
    OsClipboardSetText(chosen.value.c_str());
    return true;
}

bool Paste(Edit& e) {
    int64_t room = e.Room();
    if (e.readOnly || (e.Styles() & CTL_EDIT_STYLE_NO_PASTE) || room <= 0)
        return false;
    TArray<char16_t> clip;
    // One more than the room, for the terminator. The room already counts the selection as free.
    const char16_t* text = OsClipboardGetText(uint32_t(room > 0xFFFF ? 0xFFFF : room) + 1, &clip);
    uint32_t length = StrLen(text);
    // With no text on the clipboard the selection survives, as nothing has been deleted yet.
    if (!length)
        return false;
    CompleteComposition(e);
    DeleteSelection(e);
    e.text.Insert(e.cursor, text, length);
    e.cursor = e.selection = e.cursor + length;
    // Pasted characters have not been through the filter, so the whole text is checked. The caller
    // sends the notification.
    Recheck(e, false);
    return true;
}

void MoveCursor(Edit& e, uint32_t to, bool shift) {
    // With shift held the anchor stays behind and the selection grows or shrinks; without it the
    // two meet at the new place.
    e.cursor = to;
    if (!shift)
        e.selection = to;
}

// Applies one key; returns false when the edit needs no repaint afterwards.
bool Key(Edit& e, const FrameKeyMsg* key) {
    uint32_t frameId = e.frameId;
    bool shift = key->mods & CTL_MOD_SHIFT;
    bool ctrl = key->mods & CTL_MOD_CTRL;
    if (key->mods & CTL_MOD_ALT)
        return false;
    switch (key->key) {
    case KEY_CAPS_LOCK:
        CapsWarning(e);
        return false;
    case CTL_KEY_ESCAPE:
        // Keys that only notify return false: nothing in the edit changed, and the handler may
        // have destroyed it.
        ICtlNotify(frameId, CTL_EDIT_NOTIFY_ESCAPE);
        return false;
    case CTL_KEY_ENTER:
    case CTL_KEY_PAD_ENTER:
        ICtlNotify(frameId, CTL_EDIT_NOTIFY_ENTER);
        return false;
    case CTL_KEY_TAB:
        ICtlNotify(frameId, CTL_EDIT_NOTIFY_TAB);
        return false;
    case CTL_KEY_BACKSPACE:
    case CTL_KEY_DELETE:
        if (e.readOnly)
            return false;
        // A selection is removed as a whole by either key; otherwise Backspace takes the character
        // before the cursor and Delete the one after it.
        if (e.SelLength())
            DeleteSelection(e);
        else if (key->key == CTL_KEY_BACKSPACE && e.cursor > 0)
            e.text.Erase(--e.cursor, 1), e.selection = e.cursor;
        else if (key->key == CTL_KEY_DELETE)
            e.text.Erase(e.cursor, 1);
        Recheck(e, false);
        // The result says whether the edit survived its notification, so the caller repaints only
        // an edit that still exists.
        return ICtlNotify(frameId, CTL_EDIT_NOTIFY_CHANGED);
    case CTL_KEY_END:
        MoveCursor(e, e.text.Length(), shift);
        return true;
    case CTL_KEY_HOME:
        MoveCursor(e, 0, shift);
        return true;
    case CTL_KEY_LEFT:
        if (ctrl)
            MoveCursor(e, PreviousWord(e, e.cursor), shift);
        else if (e.SelLength() && !shift)
            MoveCursor(e, e.SelStart(), false);
        else
            MoveCursor(e, e.cursor ? e.cursor - 1 : 0, shift);
        return true;
    case CTL_KEY_RIGHT:
        if (ctrl)
            MoveCursor(e, NextWord(e, e.cursor), shift);
        else if (e.SelLength() && !shift)
            MoveCursor(e, e.SelEnd(), false);
        else
            MoveCursor(e, e.cursor < e.text.Length() ? e.cursor + 1 : e.cursor, shift);
        return true;
    case 65: // A
        if (!ctrl)
            return false;
        // Selects all with the anchor at 0 and the cursor at the end, the same layout Focus uses.
        e.cursor = e.text.Length();
        e.selection = 0;
        return true;
    case 67: // C
        if (ctrl)
            Copy(e);
        return false;
    case 86: // V
        if (!ctrl || !Paste(e))
            return false;
        return ICtlNotify(frameId, CTL_EDIT_NOTIFY_CHANGED);
    case 88: // X
        // Text is deleted only after Copy has put it on the clipboard, so a password, which Copy
        // refuses, cannot be cut.
        if (!ctrl || e.readOnly || !Copy(e) || !e.SelLength())
            return false;
        DeleteSelection(e);
        Recheck(e, false);
        return ICtlNotify(frameId, CTL_EDIT_NOTIFY_CHANGED);
    }
    return false;
}

// What the edit shows: the hint while empty, stars for a password, else the text.
// The copy is wiped when it goes: it may be a card number shown while typed.
void Display(const Edit& e, CEditCopy* out) {
    // Stars and plain text have one character per character of the text, so an index means the
    // same in both. The hint is the exception, and Paint and IndexAt treat it apart.
    if (e.HintShown())
        out->value = e.Hint();
    else if (e.Styles() & CTL_EDIT_STYLE_PASSWORD)
        out->value.assign(e.text.Length(), u'*');
    else
        out->value.assign(e.text.Chars(), e.text.Length());
}

float PrefixWidth(uint32_t frameId, const std::u16string& text, uint32_t count) {
    // The position of character count from the start of the text; the first one is at 0 without
    // measuring.
    if (!count)
        return 0;
    // Far larger than an edit, so the size of the control does not limit the measured width.
    FrameRectF all = {0, 0, 100000, 100000};
    return FrameMeasureText(frameId, text.c_str(), int32_t(count), &all, FRAME_TEXT_SINGLE_LINE,
                            FRAME_TEXT_STYLE_DEFAULT, 0, nullptr)
        .x;
}

// Keeps x between left and width by whole steps of 80 units.
float Follow(float s, float x, float left, float width, bool ceilBack) {
    // For x 350 in a width of 300, 50 units are missing, so s drops by one step to -80 and x shows
    // at 270.
    if (s + x > width)
        s -= std::ceil((s + x - width) / SCROLL_STEP) * SCROLL_STEP;
    if (s + x < left) {
        // Going back, s -80 and x 50 lie 30 units left of the edge, 0.375 of a step. Rounding up
        // scrolls a full step and shows x; rounding down leaves s as it is.
        const float steps = (left - s - x) / SCROLL_STEP;
        s += (ceilBack ? std::ceil(steps) : std::floor(steps)) * SCROLL_STEP;
    }
    return s;
}

// The cursor end and the anchor end of what is painted as selected; from may be larger than to.
struct Span {
    uint32_t from;
    uint32_t to;
};

// While composing outside the target, the cursor shows the converted clauses (1 and 3).
Span VisualFocus(const Edit& e) {
    if (!e.composing || e.target)
        return {e.cursor, e.selection};
    Span span = {e.cursor, e.selection};
    bool found = false;
    for (const Clause& c : e.clauses) {
        if (c.attribute != 1 && c.attribute != 3)
            continue;
        // Joins the matching clauses into one span: 0 to 2 with attribute 1 and 2 to 5 with
        // attribute 3 give 0 to 5. With no match the cursor and anchor stand.
        span =
            found ? Span{std::min(span.from, c.min), std::max(span.to, c.max)} : Span{c.min, c.max};
        found = true;
    }
    return span;
}

// Runs of equal character classes, then the clause ranges, as display character ranges.
std::vector<ICtlEditMark> Marks(const Edit& e, uint32_t n) {
    std::vector<ICtlEditMark> marks;
    // Cuts a range to the displayed characters and drops it when nothing is left, so classes or
    // clauses longer than the text do no harm.
    auto mark = [&](uint32_t from, uint32_t to, uint32_t element) {
        from = std::min(from, n);
        to = std::min(to, n);
        if (from < to)
            marks.push_back({from, to, element});
    };
    const uint32_t classes = std::min(n, uint32_t(e.classes.size()));
    // Classes 0, 4, 4, 2 give a mark from 1 to 3 with element 6 and one from 3 to 4 with element
    // 4; class 0 gives none.
    for (uint32_t i = 0; i < classes;) {
        uint32_t j = i + 1;
        while (j < classes && e.classes[j] == e.classes[i])
            ++j;
        // Classes past 11 would name elements that draw nothing.
        if (e.classes[i] && e.classes[i] <= 11)
            mark(i, j, e.classes[i] + 2);
        i = j;
    }
    // Attributes come from the input method: only those naming clause colours are drawn.
    for (const Clause& c : e.clauses) {
        // Attributes 0 to 8 become elements 5 to 13. They are added after the classes, so
        // PaintMarks draws them later.
        if (c.attribute <= 8)
            mark(c.min, c.max, c.attribute + 5);
    }
    return marks;
}

void PaintMarks(const Edit& e, const std::u16string& display, float s, float h) {
    for (const ICtlEditMark& m : Marks(e, uint32_t(display.size()))) {
        // Both edges come from prefix widths plus the scroll, the same sums that place the caret
        // and the selection.
        const FrameRectF rect = {s + PrefixWidth(e.frameId, display, m.from), 0,
                                 s + PrefixWidth(e.frameId, display, m.to), h};
        FrameDrawElement(e.frameId, m.element, 0, &rect, 4, nullptr);
        if (!FrameIsValid(e.frameId))
            return;
    }
}

void Paint(Edit& e, const FramePaintMsg* paint) {
    float w = paint->width;
    float h = paint->height;
    const float font = FrameGetFontHeight(e.frameId);
    // Room kept free on the left for the indicator; the text then starts at m instead of 0.
    const float m = e.indicatorShown ? 1.2f * font : 0;
    CEditCopy shown;
    Display(e, &shown);
    const std::u16string& display = shown.value;
    bool hint = e.HintShown();
    const Span focus = VisualFocus(e);
    // Indices of the empty text mean nothing in the hint, so the caret goes to the hint's start,
    // or to its end while focused.
    uint32_t cursor = hint ? 0 : focus.from;
    uint32_t selection = hint ? 0 : focus.to;
    if (hint && FrameHasFocus(e.frameId))
        cursor = uint32_t(display.size());
    float total = PrefixWidth(e.frameId, display, uint32_t(display.size()));
    float xc = PrefixWidth(e.frameId, display, cursor);
    float xs = PrefixWidth(e.frameId, display, selection);
    float s = e.scroll;
    // Everything fits, so any earlier scroll is dropped.
    if (total <= w - m) {
        s = m;
    } else {
        // The anchor first and the cursor second, so the cursor wins when the two cannot both be
        // in view.
        s = Follow(s, xs, m, w, false);
        s = Follow(s, xc, m, w, true);
        // Whole steps can scroll too far. This keeps the text's end from leaving a gap at the
        // right edge, and the next test keeps its start from leaving one at the left.
        s = std::fmax(w - total, s);
        if (s >= m)
            s = m;
    }
    e.scroll = s;
    const uint32_t frameId = e.frameId;
    // The mask has one bit per layer: 0x1C0 covers 6, 7 and 8, of which the caret uses 7 and the
    // selection 7 or 8. Below, 0x200 is layer 9 and 0x10 is layer 4.
    if (paint->layers & 0x1C0) {
        FrameRectF rect = {s, 0, w, h};
        // Sent as a message to the edit itself, where HandleOwnMsg adds the text by default, so a
        // class on the frame can step in.
        if (!display.empty())
            FrameSendTextMsg(frameId, CTL_EDIT_MSG_DRAW_TEXT, display.c_str(),
                             int32_t(display.size()), &rect, 20, 0, 0, nullptr, nullptr);
        if (!FrameIsValid(frameId))
            return;
        const bool blinking = e.composing && e.target;
        if (cursor != selection) {
            // The right end is capped at the client width, so a selection running on beyond the
            // view does not draw outside it.
            FrameRectF sel = {s + std::fmin(xc, xs), 0, std::fmin(w, s + std::fmax(xc, xs)), h};
            FrameDrawElement(frameId, 13, 0, &sel, blinking ? 7 : 8, nullptr);
        } else if (!e.readOnly && !blinking) {
            float px = FrameGetPixelSize();
            // Keeps the two-pixel bar inside the client area: at text position 0 the centre moves
            // to px and the bar covers 0 to 2 px.
            float x = std::fmin(std::fmax(s + xc, px), w - px);
            FrameRectF caret = {x - px, 0, x + px, h};
            FrameDrawElement(frameId, 1, 0, &caret, 7, nullptr);
        }
    }
    if (!FrameIsValid(frameId))
        return;
    if (e.indicatorShown && (paint->layers & 0x200)) {
        // As high as the font but at least 16 pixels, centred vertically: side 20 in a height of
        // 30 covers 5 to 25.
        const float side = std::fmax(16 * FrameGetPixelSize(), font);
        const FrameRectF square = {0, (h - side) / 2, side, (h + side) / 2};
        FrameDrawElement(frameId, 12, e.indicator, &square, 9, nullptr);
        if (!FrameIsValid(frameId))
            return;
        // The input-method windows hang from this point, so the layout has to run again once the
        // caret's place is known.
        e.caret = {s + xc, 0};
        FrameInvalidateLayout(frameId);
    }
    if (paint->layers & 0x10)
        PaintMarks(e, display, s, h);
}

// The caps-lock warning beside the edit, the input-method windows from the caret.
void Layout(Edit& e, const FrameLayoutMsg* msg) {
    const uint32_t frameId = e.frameId;
    if (uint32_t warning = FrameGetChild(frameId, CHILD_CAPS)) {
        const FramePoint size = FrameMeasure(warning, {CAPS_ROOM, 0});
        FrameSetRect(warning, {msg->frame.x1 - size.x - CAPS_INSET, msg->frame.y1 - size.y}, size);
    }
    float x = e.caret.x;
    // The reading window comes first and the candidates start at its right edge, so the order of
    // this list matters.
    for (uint32_t code : {CHILD_READING, CHILD_CANDIDATES}) {
        const uint32_t window = FrameGetChild(frameId, code);
        if (!window)
            continue;
        const FramePoint size = FrameMeasure(window, {0, 0});
        // The right limit applies first and 0 last, so a window wider than the edit starts at its
        // left edge. With a client width of 200, a window of 80 and the caret at 150, left is 120.
        const float left = std::fmax(0.0f, std::fmin(x, msg->clientWidth - size.x));
        FrameSetRect(window, {left, e.caret.y - size.y}, size);
        x = left + size.x;
    }
    if (!HoldsIme(e))
        return;
    // The system's rectangle is in pixels with y growing downward.
    const FrameRectF screen = FrameGetScreenRect(frameId);
    const float height = FrameGetScreenSize().y;
    const float px = FrameGetPixelSize();
    const int left = int((screen.x1 + e.caret.x) / px);
    // Flips the axis: on a screen 600 high with one unit per pixel, an edit from 300 to 320 gives
    // top 280 and bottom 300. The rectangle is one pixel wide, at the caret.
    ImeSetCandidateRect(left, int((height - screen.y2) / px), left + 1,
                        int((height - screen.y1) / px));
}

uint32_t IndexAt(const Edit& e, float x, float width) {
    // A shown hint has no text behind it, so each press on it means index 0.
    if (e.HintShown() || x <= e.scroll)
        return 0;
    CEditCopy shown;
    Display(e, &shown);
    const std::u16string& display = shown.value;
    if (x > width)
        return uint32_t(display.size());
    float previous = 0;
    for (uint32_t i = 1; i <= display.size(); ++i) {
        float edge = e.scroll + PrefixWidth(e.frameId, display, i);
        if (edge >= x)
            return x - (e.scroll + previous) < edge - x ? i - 1 : i;
        previous = edge - e.scroll;
    }
    return uint32_t(display.size());
}

void Press(Edit& e, const FrameMouseMsg* mouse) {
    if (mouse->button != 0)
        return;
    // A press while composing only commits the composition; the cursor does not follow the mouse
    // until the next press.
    if (e.composing) {
        CompleteComposition(e);
        return;
    }
    e.press = {mouse->x, mouse->y};
    FramePoint size = {0, 0};
    FrameGetRect(e.frameId, nullptr, &size, nullptr, nullptr);
    if (mouse->doubleClick & 1) {
        // Works from the cursor as it stands, not from the mouse. The anchor is set first, because
        // both calls start from the old cursor. The selection takes in the white space after the
        // word.
        e.selection = PreviousWord(e, e.cursor);
        e.cursor = NextWord(e, e.cursor);
    } else {
        // Minus 8 for the border of 4 units on each side, set under FRAME_MSG_NONCLIENT_INSETS,
        // which leaves the client width.
        e.cursor = IndexAt(e, mouse->x, size.x - 8);
        if (!(mouse->mods & CTL_MOD_SHIFT))
            e.selection = e.cursor;
    }
    Changed(e.frameId);
    TellImeText(e);
}

void Focus(Edit& e, bool gained) {
    uint32_t frameId = e.frameId;
    uint32_t styles = e.Styles();
    if (gained) {
        // Recorded before anything else, as TellImeText works only for the edit named here.
        ImeEdit() = frameId;
        CapsWarning(e);
        if (!FrameIsValid(frameId))
            return;
        if (!e.readOnly && !(styles & CTL_EDIT_STYLE_KEEP_SELECTION)) {
            e.cursor = e.text.Length();
            e.selection = 0;
        }
        Changed(frameId);
        // styles was read at the start, so it can still be tested here, although the handler may
        // have destroyed the edit.
        if (!ICtlNotify(frameId, CTL_EDIT_NOTIFY_FOCUS) || !(styles & CTL_EDIT_STYLE_ENABLE_IME))
            return;
        if (!e.imeOpen) {
            ImeOp(IME_ON);
            e.imeOpen = true;
            ReportIndicator(e.indicator, IME_LANGUAGE_EDIT);
        }
        // The input method has just been switched on for this edit and does not know its text yet.
        TellImeText(e);
        return;
    }
    // Cleared only when it is still this edit, so a record already made by another edit survives.
    if (ImeEdit() == frameId)
        ImeEdit() = 0;
    FadeCapsWarning(e);
    // Sends a change notification, so the edit may be gone; without an open input method it
    // returns true at once.
    if (!EndComposition(e, true))
        return;
    if (!(styles & CTL_EDIT_STYLE_KEEP_SELECTION))
        e.selection = e.cursor;
    Changed(frameId);
    ICtlNotify(frameId, CTL_EDIT_NOTIFY_UNFOCUS);
}

void SetHint(Edit& e, const char16_t* coded) {
    e.hint.clear();
    e.hintStart = NO_HINT;
    // A null or empty text removes the hint, and no decode is asked for.
    if (!coded || !coded[0]) {
        Changed(e.frameId);
        return;
    }
    // One more than the coded length, to take the terminator along.
    e.hint.assign(coded, coded + CtlCodedLength(coded) + 1);
    FrameRegisterMsg(e.frameId, FRAME_MSG_FONT_SET);
    // The answer comes as FRAME_MSG_DECODED_TEXT carrying the same 0; until then no hint shows.
    // The registration before it brings the font message that starts another decode.
    FrameDecodeText(e.frameId, e.hint.data(), 0);
}

uint32_t DrawElement(const FrameMsgHdr* hdr, const FrameDrawElementMsg* msg) {
    static const uint32_t s_colors[14] = {
        0,          0xFFF0F0F0, 0,          0x80FA3232, 0,          0x80C8C832, 0xFF64C864,
        0x8064C864, 0xFF32C8C8, 0x80FA3232, 0x4032C8C8, 0x40C8C832, 0,          0x60A096DC};
    ASSERTMSG(msg->element != 2, "No valid case for switch variable 'element'");
    FrameRectF rect = msg->rect;
    // A colour of 0 draws nothing, and elements past the table get 0.
    uint32_t color = msg->element < 14 ? s_colors[msg->element] : 0;
    if (msg->element == 0) {
        Edit* e = CtlSlotGet<Edit>(hdr);
        bool focus = FrameHasFocus(hdr->frameId) && e && !e->readOnly;
        color = focus ? 0xFF555555 : 0xFF464646;
        // The background is drawn one unit inside the given rectangle on all four sides.
        rect = {rect.x1 + 1, rect.y1 + 1, rect.x2 - 1, rect.y2 - 1};
    }
    if (color)
        CtlAddColorRect(hdr->frameId, rect, color, msg->layer, msg->model);
    return 0;
}

// The frame system's messages.
void HandleFrameMsg(Edit& e, const FrameMsgHdr* hdr, const void* arg) {
    uint32_t frameId = hdr->frameId;
    switch (hdr->msgId) {
    case FRAME_MSG_CHAR:
        TypeChar(e, char16_t(static_cast<const uint32_t*>(arg)[0]));
        break;
    case FRAME_MSG_PAINT:
        Paint(e, static_cast<const FramePaintMsg*>(arg));
        break;
    case FRAME_MSG_KEY_DOWN: {
        const uint32_t key = static_cast<const FrameKeyMsg*>(arg)->key;
        if (Key(e, static_cast<const FrameKeyMsg*>(arg)) && FrameIsValid(frameId)) {
            Changed(frameId);
            // Changes to the text reach the input method through Recheck; these keys only move the
            // cursor, so they report it here.
            if (key == CTL_KEY_END || key == CTL_KEY_HOME || key == CTL_KEY_LEFT ||
                key == CTL_KEY_RIGHT)
                TellImeText(e);
        }
        break;
    }
    case FRAME_MSG_FOCUS:
        Focus(e, CtlArg(arg) != 0);
        break;
    case FRAME_MSG_MOUSE_DOWN:
        Press(e, static_cast<const FrameMouseMsg*>(arg));
        break;
    case FRAME_MSG_MOUSE_MOVE: {
        const FrameMouseMsg* mouse = static_cast<const FrameMouseMsg*>(arg);
        // Only a drag with the button held counts, and not while the mouse is still exactly where
        // it went down, so a plain click does not place the cursor twice.
        if (!(mouse->buttonState & 1) || (mouse->x == e.press.x && mouse->y == e.press.y))
            break;
        FramePoint size = {0, 0};
        FrameGetRect(frameId, nullptr, &size, nullptr, nullptr);
        if (e.composing)
            break;
        // Only the cursor follows the mouse. The anchor stays where the press put it, which makes
        // the drag a selection.
        e.cursor = IndexAt(e, mouse->x, size.x - 8);
        Changed(frameId);
        TellImeText(e);
        break;
    }
    case FRAME_MSG_LAYOUT:
        Layout(e, static_cast<const FrameLayoutMsg*>(arg));
        break;
    case FRAME_MSG_MEASURE: {
        const FrameMeasureMsg* msg = static_cast<const FrameMeasureMsg*>(arg);
        CEditCopy shown;
        Display(e, &shown);
        const std::u16string& display = shown.value;
        float h = FrameGetFontHeight(frameId);
        // An empty edit without a hint asks for a square of one font height, so it does not shrink
        // to nothing.
        if (display.empty()) {
            *msg->desired = {h, h};
            break;
        }
        FrameRectF rect = {0, 0, msg->availWidth, msg->availHeight};
        *msg->desired =
            FrameMeasureText(frameId, display.c_str(), int32_t(display.size()), &rect,
                             FRAME_TEXT_SINGLE_LINE, FRAME_TEXT_STYLE_DEFAULT, 0, nullptr);
        break;
    }
    case FRAME_MSG_TEXT_STYLE:
        Changed(frameId);
        break;
    case FRAME_MSG_DECODED_TEXT: {
        const CtlDecodedMsg* msg = static_cast<const CtlDecodedMsg*>(arg);
        // An answer may arrive after the hint was removed; it is dropped then.
        if (msg->value != 0 || e.hint.empty())
            break;
        // Cut back to the coded part first, so a repeated answer replaces the earlier decoded text
        // instead of adding to it. A coded length of 4 keeps 5 entries, and the decoded text
        // starts at 5.
        e.hint.resize(CtlCodedLength(e.hint.data()) + 1);
        e.hintStart = int32_t(e.hint.size());
        e.hint.insert(e.hint.end(), msg->text, msg->text + StrLen(msg->text) + 1);
        if (!e.text.Length())
            Changed(frameId);
        break;
    }
    case FRAME_MSG_FONT_SET:
        if (!e.hint.empty()) {
            // The old decoded text goes at once, so no hint shows until the new answer arrives.
            e.hint.resize(CtlCodedLength(e.hint.data()) + 1);
            e.hintStart = NO_HINT;
            FrameDecodeText(frameId, e.hint.data(), 0);
        }
        break;
    }
}

// The edit box's own messages.
void HandleOwnMsg(Edit& e, const FrameMsgHdr* hdr, const void* arg, void* out) {
    uint32_t frameId = hdr->frameId;
    switch (hdr->msgId) {
    case ICTL_EDIT_MSG_GET_STATE: {
        ICtlEditState* state = CtlOut<ICtlEditState>(out, "state");
        state->cursor = e.cursor;
        state->selection = e.selection;
        CEditCopy shown;
        // The same text Paint would show, hint or stars included, so the marks below fit it index
        // by index.
        Display(e, &shown);
        state->display = shown.value;
        state->hintShown = e.HintShown();
        state->indicatorShown = e.indicatorShown;
        state->indicator = e.indicator;
        state->marks = Marks(e, uint32_t(state->display.size()));
        break;
    }
    case ICTL_EDIT_MSG_SET_CARET:
        if (e.indicatorShown) {
            e.caret = *static_cast<const FramePoint*>(arg);
            FrameInvalidateLayout(frameId);
        }
        break;
    case CTL_EDIT_MSG_IS_READ_ONLY:
        ASSERTMSG(out, "readOnly");
        *static_cast<uint32_t*>(out) = e.readOnly ? 1 : 0;
        break;
    case CTL_EDIT_MSG_GET_TEXT: {
        ASSERTMSG(out, "text");
        uint32_t length = e.text.Length();
        // The filter allows one space at the end while typing; the reader of the text does not get
        // it. CTL_EDIT_MSG_GET_LENGTH cuts the same way, so the two agree.
        if ((e.Styles() & CTL_EDIT_STYLE_MULTIWORD) && length && IsWhite(e.text.At(length - 1)))
            --length;
        uint32_t capacity = uint32_t(CtlArg(arg));
        char16_t* buffer = static_cast<char16_t*>(out);
        if (!capacity)
            break;
        // The capacity includes the terminator: "hello" into 4 gives "hel". A capacity of 0 writes
        // nothing at all.
        uint32_t n = length < capacity - 1 ? length : capacity - 1;
        for (uint32_t i = 0; i < n; ++i)
            buffer[i] = e.text.At(i);
        buffer[n] = 0;
        break;
    }
    case CTL_EDIT_MSG_GET_LENGTH: {
        ASSERTMSG(out, "length");
        uint32_t length = e.text.Length();
        if ((e.Styles() & CTL_EDIT_STYLE_MULTIWORD) && length && IsWhite(e.text.At(length - 1)))
            --length;
        *static_cast<uint32_t*>(out) = length;
        break;
    }
    case CTL_EDIT_MSG_SET_CLASSES: {
        const CtlEditClasses* classes = static_cast<const CtlEditClasses*>(arg);
        std::vector<uint32_t> values(classes->values, classes->values + classes->count);
        // Classes change colours but not widths, so a repaint is enough, and equal values cost
        // nothing.
        if (values != e.classes) {
            e.classes.swap(values);
            FrameInvalidate(frameId);
        }
        break;
    }
    case CTL_EDIT_MSG_SET_MAX: {
        uint32_t max = uint32_t(CtlArg(arg));
        // A limit of 0 would make maxChars - 1 in Recheck wrap around.
        ASSERTMSG(max, "maxCharCount");
        e.maxChars = max;
        Recheck(e, true);
        Changed(frameId);
        break;
    }
    case CTL_EDIT_MSG_SET_READ_ONLY:
        e.readOnly = CtlArg(arg) != 0;
        // Only an edit with the focus can have a composition to end. The owner made this call, so
        // it gets no change notification.
        if (ImeEdit() == frameId && !EndComposition(e, false))
            break;
        Changed(frameId);
        break;
    case CTL_EDIT_MSG_SET_HINT:
        SetHint(e, static_cast<const char16_t*>(arg));
        break;
    case CTL_EDIT_MSG_SET_SELECTION: {
        const CtlEditSelection* sel = static_cast<const CtlEditSelection*>(arg);
        // Both ends are tested before either is stored.
        ASSERTMSG(sel->cursorIndex < e.text.Count(), "selection.cursorIndex");
        ASSERTMSG(sel->selectionTermIndex < e.text.Count(), "selection.selectionTermIndex");
        e.cursor = sel->cursorIndex;
        e.selection = sel->selectionTermIndex;
        Changed(frameId);
        TellImeText(e);
        break;
    }
    case CTL_EDIT_MSG_SET_TEXT: {
        const char16_t* text = static_cast<const char16_t*>(arg);
        // The composition is finished before the new text replaces the old one. No change
        // notification follows, since the caller made the change.
        CompleteComposition(e);
        e.text.Assign(text, StrLen(text));
        e.cursor = e.selection = e.text.Length();
        Recheck(e, false);
        Changed(frameId);
        break;
    }
    case CTL_EDIT_MSG_DRAW_TEXT:
        FrameAddTextMsg(frameId, static_cast<const FrameTextMsg*>(arg));
        break;
    }
}

void Handle(Edit& e, const FrameMsgHdr* hdr, const void* arg, void* out) {
    if (ImeMessage(e, hdr, arg))
        return;
    // Ids from FRAME_MSG_EX upward are the controls' own messages, below it the frame system's.
    if (hdr->msgId >= FRAME_MSG_EX)
        HandleOwnMsg(e, hdr, arg, out);
    else
        HandleFrameMsg(e, hdr, arg);
}

} // namespace

// Entry point of the class. Creation and destruction manage the slot here, and everything else
// goes to Handle when the slot exists. Handled messages still continue to FrameDefProc afterwards,
// so e must not be used once Handle has returned.
uint32_t CtlEditProc(const FrameMsgHdr* hdr, const void* arg, void* out) {
    switch (hdr->msgId) {
    case FRAME_MSG_BASE_QUERY: {
        const FrameBaseQueryMsg* query = static_cast<const FrameBaseQueryMsg*>(arg);
        *query->baseProc = CtlDefProc;
        // The tab stop is written back into the caller's styles as well as into the local copy the
        // checks below read.
        uint32_t styles = *query->styles |= CTL_STYLE_TABSTOP;
        ASSERTMSG(!((styles & CTL_EDIT_STYLE_ENABLE_IME) && (styles & CTL_EDIT_STYLE_PASSWORD)),
                  "!(styles & CTL_EDIT_STYLE_ENABLE_IME) || !(styles & CTL_EDIT_STYLE_PASSWORD)");
        // Single spaces between words make sense only with a class of characters to form the
        // words, and the next check rules out the style that refuses white space.
        ASSERTMSG(!(styles & CTL_EDIT_STYLE_MULTIWORD) ||
                      (styles & (CTL_EDIT_STYLE_ALPHA | CTL_EDIT_STYLE_NUMERIC)),
                  "!(styles & CTL_EDIT_STYLE_MULTIWORD) || (styles & (CTL_EDIT_STYLE_ALPHA | "
                  "CTL_EDIT_STYLE_NUMERIC))");
        ASSERTMSG(
            !((styles & CTL_EDIT_STYLE_MULTIWORD) && (styles & CTL_EDIT_STYLE_NO_WHITESPACE)),
            "!(styles & CTL_EDIT_STYLE_MULTIWORD) || !(styles & CTL_EDIT_STYLE_NO_WHITESPACE)");
        return FrameDefProc(hdr, arg, out);
    }
    case FRAME_MSG_CREATE:
        CtlSlotCreate<Edit>(hdr)->frameId = hdr->frameId;
        // What the player types (a password, a card number) is laid out but never kept.
        FrameTextKeepNoCopies(hdr->frameId);
        return 0;
    case FRAME_MSG_CREATED:
        FrameSetOffset(hdr->frameId, {0, 0});
        // Several lines: the multi-line class takes over layout, painting and line keys.
        if (hdr->styles & CTL_EDIT_STYLE_MULTILINE)
            FrameAddClass(hdr->frameId, ICtlEditMultiLineProc, 0);
        break;
    case FRAME_MSG_DESTROY:
        if (Edit* e = CtlSlotGet<Edit>(hdr)) {
            // Otherwise the record would name a dead frame, or a later one that gets the same id.
            if (ImeEdit() == hdr->frameId)
                ImeEdit() = 0;
            // The children are gone already; the input method must not stay on for nobody.
            if (e->imeOpen) {
                // Cancel comes before off, as in EndComposition, but without any notification,
                // since the frame is going away.
                if (e->composing)
                    ImeOp(IME_CANCEL);
                ImeOp(IME_OFF);
                ReportIndicator(e->indicator, 0);
            }
        }
        CtlSlotDestroy<Edit>(hdr); // the text buffer zeroes itself
        return 0;
    case FRAME_MSG_DRAW_ELEMENT:
        return DrawElement(hdr, static_cast<const FrameDrawElementMsg*>(arg));
    case FRAME_MSG_NONCLIENT_INSETS: {
        float* insets = static_cast<float*>(out);
        insets[0] = insets[1] = insets[2] = insets[3] = 4;
        return 0;
    }
    default:
        if (Edit* e = CtlSlotGet<Edit>(hdr))
            Handle(*e, hdr, arg, out);
        break;
    }
    return FrameDefProc(hdr, arg, out);
}

uint32_t CtlEditIsReadOnly(uint32_t frameId) {
    ASSERTMSG(frameId, "frameId");
    // Stays 0, meaning writable, when the message gets no answer.
    uint32_t readOnly = 0;
    FrameSendMsg(frameId, CTL_EDIT_MSG_IS_READ_ONLY, nullptr, &readOnly);
    return readOnly;
}

void CtlEditGetText(uint32_t frameId, uint32_t capacity, char16_t* buffer) {
    ASSERTMSG(frameId, "frameId");
    ASSERTMSG(buffer, "buffer");
    // The capacity counts characters with the terminator, so CtlEditGetTextLength plus one holds
    // the whole text.
    FrameSendMsg(frameId, CTL_EDIT_MSG_GET_TEXT, CtlValueArg(capacity), buffer);
}

uint32_t CtlEditGetTextLength(uint32_t frameId) {
    ASSERTMSG(frameId, "frameId");
    uint32_t length = 0;
    FrameSendMsg(frameId, CTL_EDIT_MSG_GET_LENGTH, nullptr, &length);
    return length;
}

void CtlEditSetSelection(uint32_t frameId, uint32_t cursor, uint32_t selection) {
    ASSERTMSG(frameId, "frameId");
    // Equal values place the cursor without selecting. Either end may be the larger one.
    CtlEditSelection sel = {cursor, selection};
    FrameSendMsg(frameId, CTL_EDIT_MSG_SET_SELECTION, &sel, nullptr);
}

void CtlEditSetText(uint32_t frameId, const char16_t* text) {
    ASSERTMSG(frameId, "frameId");
    ASSERTMSG(text, "text");
    FrameSendMsg(frameId, CTL_EDIT_MSG_SET_TEXT, text, nullptr);
}

void CtlEditSetMaxChars(uint32_t frameId, uint32_t maxChars) {
    ASSERTMSG(frameId, "frameId");
    // Takes effect at once: a text already too long is cut, and the cursor and anchor move back
    // with it.
    FrameSendMsg(frameId, CTL_EDIT_MSG_SET_MAX, CtlValueArg(maxChars), nullptr);
}

void CtlEditSetReadOnly(uint32_t frameId, uint32_t readOnly) {
    ASSERTMSG(frameId, "frameId");
    FrameSendMsg(frameId, CTL_EDIT_MSG_SET_READ_ONLY, CtlValueArg(readOnly), nullptr);
}

void CtlEditSetHint(uint32_t frameId, const char16_t* codedText) {
    ASSERTMSG(frameId, "frameId");
    // Takes coded text, which the edit decodes itself, unlike the plain text of CtlEditSetText.
    // Null removes the hint.
    FrameSendMsg(frameId, CTL_EDIT_MSG_SET_HINT, codedText, nullptr);
}
