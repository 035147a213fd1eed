/*
 * Builds the friends window and keeps it in step with the friends client. Friends shows either the
 * list or the sign-in page, depending on the login connection; FriendsList holds the player's own
 * status and one group per display class, and files each record's entry into its group. User
 * actions climb as nested notifications: an entry's action is carried out by its group, a typed
 * name by FriendsList. These handlers only call the client; entries move when its add, remove and
 * change messages come back. Records are looked up again by index or key when needed, since one
 * may go while a menu or dialog is open.
 */
#include "hv/ui/game/dialog/gmfriendslist.h"

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "base/os/win32/exe/errdump/errapi.h"
#include "base/rtl/bytes.h"
#include "base/rtl/log.h"
#include "engine/controls/ctlapi.h"
#include "engine/controls/ctlinstance.h"
#include "engine/text/textapi.h"
#include "hv/char/cli/charcliapi.h"
#include "hv/comm/commapi.h"
#include "hv/const/constmission.h"
#include "hv/mission/cli/mscliapi.h"
#include "hv/net/cli/netcli.h"
#include "hv/net/cli/netclitrans.h"
#include "hv/ui/controls/uictlapi.h"
#include "hv/ui/controls/uictlkit.h"
#include "hv/ui/game/core/gmconst.h"
#include "hv/ui/game/core/gmevents.h"
#include "hv/ui/game/dialog/gmcharaction.h"
#include "hv/ui/uiart.h"
#include "hv/ui/uireauth.h"
#include "net/const/constfilter.h"
#include "net/gamelib/gmapi.h"

namespace {

// How one display class looks and what it allows. The flags hold the actions an entry's menu
// offers, masked out with FRIENDS_FLAG_ACTIONS, and whether the group has a line for adding a
// name.
struct ClassRow {
    uint32_t title;
    uint32_t color;
    uint32_t flags;
};
// Indexed by display class, so the order of the rows has to follow the class numbers.
constexpr ClassRow CLASSES[FRIENDS_CLASSES] = {
    {486, 0xFFFFEAB8, 0x6D},   {487, 0xFFA0A0A0, 0x2C},   {488, 0xFFF0F0F0, 0xB2},
    {59771, 0xFFF0F0F0, 0x0B}, {59772, 0xFFF0F0F0, 0x0B},
};
// The own status list, by row: its text and the status it sets.
constexpr uint32_t STATUS_ROWS[FRIEND_STATUSES][2] = {{494, 1}, {491, 3}, {492, 2}, {493, 0}};

constexpr uint32_t TEXT_NAME_PLAYING = 489;
constexpr uint32_t TEXT_MAP = 2067;
constexpr uint32_t TEXT_ADD_FRIEND = 497;
constexpr uint32_t TEXT_ADD_IGNORED = 498;
constexpr uint32_t TEXT_STATUS_LABEL = 490;
constexpr uint32_t TEXT_RENAME = 445;
constexpr uint32_t TEXT_RENAME_CANCEL = 444;
constexpr uint32_t TEXT_RENAME_CURRENT = 87531;
constexpr uint32_t TEXT_RENAME_NEW = 87532;
constexpr uint32_t TEXT_BAD_CHARACTERS = 715;
constexpr uint32_t TEXT_FILTERED_WORD = 1275;
constexpr uint32_t COLOR_OWN_NAME = 0xFFFFEAB8;
constexpr uint32_t COLOR_STATUS = 0xFFF0F0F0;
constexpr uint32_t COLOR_HOVER = 0xFFFFF5DF;
constexpr uint32_t COLOR_WARNING = 0xFFFC423B;
constexpr uint32_t STYLE_STATIC = CTLTEXT_STYLE_VCENTER | CTLTEXT_STYLE_SINGLE_LINE;
constexpr uint32_t STYLE_NAME_NO_WHISPER = 0xA0002;
constexpr uint32_t STYLE_EDIT_LINE = 0x92E000;
constexpr uint32_t TEXT_OPTION = 16;
constexpr float RENAME_EDIT_WIDTH = 250;
constexpr float RENAME_BUTTON_WIDTH = 110;

// Friends windows alive; Friends asserts that there is never a second one.
uint32_t s_instanceCount = 0;
// One bit per display class, set while that group is open. It lives outside the frames, so the
// groups keep their state when the list is destroyed and built again.
uint32_t s_openMask = FRIENDS_OPEN_ALL;

// The record with this index, or none when it went meanwhile (the client's lookup insists).
const FriendRecord* FriendsListFind(uint32_t index) {
    // FriendEnum takes the index as a starting point and may answer with a later record, so the id
    // is compared before the record is used.
    uint32_t at = index;
    const FriendRecord* record = FriendEnum(&at);
    return record && record->friendId == index ? record : nullptr;
}

// Reads at most limit characters. A text of 30 with a limit of 20 gets a buffer of 21 with the
// terminator; the string is then shortened to what was really written, so an empty edit gives an
// empty string.
std::u16string FriendsListEditText(uint32_t edit, uint32_t limit) {
    std::u16string text(std::min(CtlEditGetTextLength(edit), limit) + 1, u'\0');
    CtlEditGetText(edit, uint32_t(text.size()), text.data());
    text.resize(std::char_traits<char16_t>::length(text.c_str()));
    return text;
}

// Copies a name out of a fixed array, stopping at the terminator or after chars characters,
// because a name that fills its array has no terminator.
std::u16string Fixed(const char16_t* text, size_t chars) {
    size_t n = 0;
    while (n < chars && text[n])
        ++n;
    return std::u16string(text, n);
}

uint32_t CreateStatic(uint32_t parent, uint32_t code, const char16_t* name, const char16_t* coded,
                      uint32_t color) {
    const char16_t* text[1] = {coded};
    const uint32_t frame = FrameCreate(parent, STYLE_STATIC, code, CtlTextProc,
                                       reinterpret_cast<uintptr_t>(text), name);
    CtlTextSetColor(frame, &color);
    return frame;
}

// An entry: a record's action button, name and status.
class FriendsEntry : public CtlInstance {
public:
    // The record is used only during creation. Afterwards the entry keeps just its class, and its
    // child code in the group's list, the friendId, leads back to the record.
    void OnCreate(uintptr_t createParam) {
        const auto* record = reinterpret_cast<const FriendRecord*>(createParam);
        ASSERTMSG(record, "msg.createParam");
        m_class = FriendsClassOf(record->category, record->status);
        const uint32_t flags = FriendsClassFlags(m_class);
        // The action's create parameter points into this string, so it has to live until the
        // button is made.
        const std::u16string name = Fixed(record->friendName, FRIEND_NAME_CHARS);
        const GmCharActionCreate action = {flags & FRIENDS_FLAG_ACTIONS, name.c_str()};
        const uint32_t button = FrameCreate(m_frameId, 0, FRIENDS_ENTRY_ACTION, GmCharActionProc,
                                            reinterpret_cast<uintptr_t>(&action), nullptr);
        FrameAddClass(button, UiArtMenuButtonProc, 0);
        const std::u16string label = Label(*record, m_class);
        const char16_t* text[1] = {label.c_str()};
        // Bit 0 of the flags chooses the style: 0x6D and 0x0B have it, 0x2C and 0xB2 do not.
        const uint32_t nameText = FrameCreate(
            m_frameId, flags & 1 ? STYLE_STATIC : STYLE_NAME_NO_WHISPER, FRIENDS_ENTRY_NAME,
            CtlTextProc, reinterpret_cast<uintptr_t>(text), nullptr);
        // An unknown category yields FRIENDS_CLASSES, which has no row to take a colour from.
        const uint32_t color = m_class < FRIENDS_CLASSES ? CLASSES[m_class].color : COLOR_STATUS;
        CtlTextSetColor(nameText, &color);
        FrameSetMouseFlags(nameText, 0, 0xFFFFFFFF); // the entry takes the clicks and the hover
        FrameSendMsg(nameText, CTLTEXT_MSG_SET_FLAGS, Value(TEXT_OPTION), nullptr);
        // Statuses without a text get no status child at all, which is why OnLayout asks whether
        // it exists.
        if (const uint32_t status = FriendsStatusText(record->status))
            FrameSetMouseFlags(CreateStatic(m_frameId, FRIENDS_ENTRY_STATUS, nullptr,
                                            TextEncode(status), COLOR_STATUS),
                               0, 0xFFFFFFFF);
        FrameSetMouseFlags(m_frameId, FRAME_MOUSE_FLAGS_DEFAULT, 0);
    }
    // The button sits at the left, the status at the right and the name takes what is between.
    // With a width of 200, a button of 20 and a status of 50, the status starts at 150 and the
    // name is 130 wide. At a width of 60 the status starts at 20, right after the button, and the
    // name shrinks to 0.
    bool OnLayout(const FrameLayoutMsg* msg) {
        const uint32_t button = Child(FRIENDS_ENTRY_ACTION);
        const FramePoint b = FrameMeasure(button, {0, msg->clientHeight});
        FrameSetRect(button, {0, 0}, {b.x, msg->clientHeight});
        float right = msg->clientWidth;
        if (const uint32_t status = Child(FRIENDS_ENTRY_STATUS)) {
            const FramePoint s = FrameMeasure(status, {0, msg->clientHeight});
            right = std::max(b.x, right - s.x);
            FrameSetRect(status, {right, 0}, {msg->clientWidth - right, msg->clientHeight});
        }
        FrameSetRect(Child(FRIENDS_ENTRY_NAME), {b.x, 0},
                     {std::max(0.0f, right - b.x), msg->clientHeight});
        return true;
    }
    // Takes the whole width on offer; the height comes from the action button alone.
    bool OnMeasure(const FrameMeasureMsg* msg) {
        const FramePoint b = FrameMeasure(Child(FRIENDS_ENTRY_ACTION), {0, 0});
        *msg->desired = {msg->availWidth, b.y};
        return true;
    }
    bool OnMessage(const FrameMsgHdr* hdr, const void* arg, void* out, uint32_t*) {
        switch (hdr->msgId) {
        case FRAME_MSG_NONCLIENT_INSETS: {
            auto* insets = static_cast<float*>(out);
            insets[0] = insets[2] = 0;
            insets[1] = insets[3] = 1;
            return true;
        }
        case FRAME_MSG_HOVER: {
            const uint32_t name = Child(FRIENDS_ENTRY_NAME);
            // The state is asked for afresh, so the same message both lights the name and puts its
            // colour back. A disabled name does not light up.
            const bool hovered = FrameIsUnderMouse(m_frameId) && FrameIsEnabled(name);
            const uint32_t color = hovered ? COLOR_HOVER : CLASSES[m_class].color;
            CtlTextSetColor(name, &color);
            return false;
        }
        case FRAME_MSG_MOUSE_DOWN: {
            const auto* mouse = static_cast<const FrameMouseMsg*>(arg);
            // A double click with button 0 is a shortcut for the whisper action. It sends the same
            // notification as the menu and only for classes whose flags offer that action.
            if (mouse && mouse->button == 0 && (mouse->doubleClick & 1) &&
                (FriendsClassFlags(m_class) & (1u << FRIENDS_ACTION_WHISPER)))
                FrameNotify(m_frameId, FRIENDS_NOTIFY_ACTION, FRIENDS_ACTION_WHISPER, 0);
            return false;
        }
        case FRAME_MSG_CHILD_NOTIFY: {
            const auto& note = *static_cast<const FrameNotifyMsg*>(arg);
            // Passes the menu's choice on under the entry's own notification. The group learns
            // which record is meant from the entry's child code.
            if (note.childCode == FRIENDS_ENTRY_ACTION &&
                note.notifyId == GM_CHAR_ACTION_NOTIFY_CHOSEN)
                FrameNotify(m_frameId, FRIENDS_NOTIFY_ACTION, note.param1, 0);
            return true;
        }
        default:
            return false;
        }
    }

    // The friend's name, the character being played if it differs, and the map. Friend "Ava"
    // playing "Bren" shows both names; playing "Ava", or being offline or ignored, leaves just the
    // one.
    static std::u16string Label(const FriendRecord& record, uint32_t displayClass) {
        const std::u16string name = Fixed(record.friendName, FRIEND_NAME_CHARS);
        const std::u16string playing = Fixed(record.characterName, FRIEND_NAME_CHARS);
        const bool online =
            displayClass != FRIENDS_CLASS_OFFLINE && displayClass != FRIENDS_CLASS_IGNORED;
        std::u16string label =
            online && !playing.empty() && playing != name
                ? TextEncodeParams(TEXT_NAME_PLAYING, TEXT_PARAM_STR1, name.c_str(),
                                   TEXT_PARAM_STR1 + 1, playing.c_str(), 0u)
                : TextEncodeParams(TEXT_NAME, TEXT_PARAM_STR1, name.c_str(), 0u);
        // Location 0 means no map to show. A number past the mission table is logged and left out,
        // since it has no row to read a name from.
        if (online && record.locationValue) {
            if (record.locationValue < MISSIONS) {
                const std::u16string map =
                    TextEncode(ConstMissionGetClientData(record.locationValue)
                                   ->words[CONST_MISSION_WORD_NAME]);
                // The map's name is already coded text, so it goes in as a coded parameter rather
                // than a literal one.
                label += TextEncodeParams(TEXT_MAP, TEXT_PARAM_STR1, u"", TEXT_PARAM_CODED1 + 1,
                                          map.c_str(), 0u);
            } else {
                LogMsgA(2, "Friends: map %u has no mission row", record.locationValue);
            }
        }
        return label;
    }

private:
    uint32_t m_class = FRIENDS_CLASSES;
};

// Entries sort by friend name, ASCII letters folded.
int ByName(uint32_t a, uint32_t b) {
    // The child codes are friend ids. If either record has gone, the two count as equal and the
    // sort goes on.
    const FriendRecord* ra = FriendsListFind(FrameGetChildCode(a));
    const FriendRecord* rb = FriendsListFind(FrameGetChildCode(b));
    if (!ra || !rb)
        return 0;
    // 'A' (65) becomes 'a' (97). Other letters, accented ones included, compare by their code
    // unit.
    const auto fold = [](char16_t c) { return c >= u'A' && c <= u'Z' ? char16_t(c + 32) : c; };
    for (uint32_t i = 0; i < FRIEND_NAME_CHARS; ++i) {
        const char16_t ca = fold(ra->friendName[i]), cb = fold(rb->friendName[i]);
        // Answers 1 when a belongs after b and 0 otherwise; it never returns a negative number.
        if (ca != cb)
            return ca > cb;
        // Both names ended together. Names that fill the array have no terminator and end with the
        // loop instead.
        if (!ca)
            break;
    }
    return 0;
}

// The dialog for giving a friend a new name. OnEdited checks the text at each change and unlocks
// the accept button, OnAccept sends the name and locks the controls, and OnResult closes the
// dialog or opens it for another try. It holds the record's key instead of the record, which may
// go while the dialog is open.
class FriendsRename : public CtlInstance {
public:
    static void OnBaseQuery(const FrameBaseQueryMsg* msg) { *msg->baseProc = UiCtlDlgProc; }
    void OnCreate(uintptr_t createParam) {
        const auto* record = reinterpret_cast<const FriendRecord*>(createParam);
        ASSERTMSG(record, "msg.createParam");
        m_name = Fixed(record->friendName, FRIEND_NAME_CHARS);
        std::memcpy(m_key, record->key, FRIEND_KEY_BYTES);
        const uint32_t accept =
            FrameCreate(m_frameId, 0x224000, FRIENDS_RENAME_ACCEPT, UiCtlButtonProc,
                        reinterpret_cast<uintptr_t>(TextEncode(TEXT_RENAME)), nullptr);
        // Stays disabled until OnEdited has seen a name that is not empty and passes the checks.
        FrameEnable(accept, 0);
        FrameCreate(m_frameId, 0x222000, FRIENDS_RENAME_CANCEL, UiCtlButtonProc,
                    reinterpret_cast<uintptr_t>(TextEncode(TEXT_RENAME_CANCEL)), nullptr);
        // The labels' codes 2 and 4 are written out again in OnLayout, so the two places have to
        // change together.
        CreateStatic(m_frameId, 2, nullptr, TextEncode(TEXT_RENAME_CURRENT), COLOR_STATUS);
        const uint32_t current =
            FrameCreate(m_frameId, 0x200000, FRIENDS_RENAME_CURRENT, UiCtlEditProc, 0, nullptr);
        CtlEditSetReadOnly(current, 1);
        CtlEditSetText(current, m_name.c_str());
        CreateStatic(m_frameId, 4, nullptr, TextEncode(TEXT_RENAME_NEW), COLOR_STATUS);
        const uint32_t edit =
            FrameCreate(m_frameId, 0x220000, FRIENDS_RENAME_NEW, UiCtlEditProc, 0, nullptr);
        CtlEditSetMaxChars(edit, FRIEND_NAME_CHARS);
        FrameSetFocus(edit);
        const uint32_t warning =
            CreateStatic(m_frameId, FRIENDS_RENAME_WARNING, nullptr, u"", COLOR_WARNING);
        // The warning exists from the start but is hidden; Warn fills and shows it, and OnLayout
        // leaves room for its height only while it is shown.
        FrameShow(warning, 0);
        FrameRegisterMsg(m_frameId, UI_MSG_FRIEND_RENAME_RESULT);
    }
    bool OnLayout(const FrameLayoutMsg* msg) {
        float y = 0;
        // Places one child at the current offset, at least minWidth wide, and moves the offset on
        // by the child's height.
        const auto row = [&](uint32_t code, float minWidth) {
            const uint32_t child = Child(code);
            const FramePoint size = FrameMeasure(child, {msg->clientWidth, 0});
            FrameSetRect(child, {0, y}, {std::max(size.x, minWidth), size.y});
            y += size.y;
        };
        row(2, 0);
        row(FRIENDS_RENAME_CURRENT, RENAME_EDIT_WIDTH);
        y += 10;
        row(4, 0);
        row(FRIENDS_RENAME_NEW, RENAME_EDIT_WIDTH);
        if (FrameIsShown(Child(FRIENDS_RENAME_WARNING))) {
            y += 4;
            row(FRIENDS_RENAME_WARNING, RENAME_EDIT_WIDTH);
        } else {
            y += 15;
        }
        const FramePoint accept = FrameMeasure(Child(FRIENDS_RENAME_ACCEPT), {0, 0});
        // Both buttons take the accept button's size, at least 110 wide: if it measures 90, the
        // cancel button starts at 115.
        const float w = std::max(accept.x, RENAME_BUTTON_WIDTH);
        FrameSetRect(Child(FRIENDS_RENAME_ACCEPT), {0, y}, {w, accept.y});
        FrameSetRect(Child(FRIENDS_RENAME_CANCEL), {w + 5, y}, {w, accept.y});
        return true;
    }
    bool OnMessage(const FrameMsgHdr* hdr, const void* arg, void*, uint32_t*) {
        if (hdr->msgId == UI_MSG_FRIEND_RENAME_RESULT) {
            if (arg)
                OnResult(*static_cast<const FriendRenameEvent*>(arg));
            return true;
        }
        if (hdr->msgId != FRAME_MSG_CHILD_NOTIFY)
            return false;
        const auto& note = *static_cast<const FrameNotifyMsg*>(arg);
        if (note.childCode == FRIENDS_RENAME_NEW && note.notifyId == CTL_EDIT_NOTIFY_CHANGED)
            OnEdited();
        else if (note.childCode == FRIENDS_RENAME_ACCEPT && note.notifyId == CTL_BTN_NOTIFY_CLICK)
            OnAccept();
        else if (note.childCode == FRIENDS_RENAME_CANCEL && note.notifyId == CTL_BTN_NOTIFY_CLICK)
            FrameDestroy(m_frameId);
        return true;
    }

private:
    void Warn(uint32_t text, const char16_t* name) {
        const uint32_t warning = Child(FRIENDS_RENAME_WARNING);
        CtlTextSetText(warning, TextEncodeParams(text, TEXT_PARAM_STR1, name, 0u));
        FrameShow(warning, 1);
        // Showing the warning changes the offset of the buttons after it, so the dialog is laid
        // out again.
        FrameInvalidateLayout(m_frameId);
    }
    // Checks the typed name in two passes, first for characters that are not allowed and then for
    // filtered words, and marks the offending positions in the edit.
    void OnEdited() {
        const uint32_t edit = Child(FRIENDS_RENAME_NEW);
        const std::u16string typed = FriendsListEditText(edit, FRIEND_NAME_CHARS);
        char16_t checked[FRIEND_NAME_CHARS + 1] = {};
        uint32_t failures = 0;
        GmChatTextValidate(checked, typed.c_str(), FRIEND_NAME_CHARS + 1,
                           unsigned(NetCliGetTerritory()), 0, &failures);
        // Kept before the word filter writes into the same buffer; without this copy the two kinds
        // of change could not be told apart.
        const std::u16string allowed = checked;
        ConstChatFilterApply(checked, 1);
        std::vector<uint32_t> marks(typed.size(), 0);
        bool changed = false, badCharacters = false;
        for (size_t i = 0; i < typed.size(); ++i) {
            // A validated text that came out shorter counts its lost tail as bad characters: if
            // "Abcd" came back as "Ab", positions 2 and 3 would be marked.
            const bool characterChanged = i >= allowed.size() || allowed[i] != typed[i];
            // Looked at only when the character itself passed, so a position has one cause, and
            // checked is read only within the validated length.
            const bool wordChanged = !characterChanged && checked[i] != typed[i];
            marks[i] = characterChanged || wordChanged;
            changed |= marks[i] != 0;
            badCharacters |= characterChanged;
        }
        // With nothing to mark, a count of 0 and null go out, replacing the marks of an earlier
        // edit.
        const CtlEditClasses classes = {changed ? uint32_t(marks.size()) : 0u,
                                        changed ? marks.data() : nullptr};
        FrameSendMsg(edit, CTL_EDIT_MSG_SET_CLASSES, &classes, nullptr);
        const uint32_t accept = Child(FRIENDS_RENAME_ACCEPT);
        if (!changed) {
            if (FrameIsShown(Child(FRIENDS_RENAME_WARNING))) {
                FrameShow(Child(FRIENDS_RENAME_WARNING), 0);
                FrameInvalidateLayout(m_frameId);
            }
            // An empty field has nothing wrong in it but cannot be accepted either.
            FrameEnable(accept, !typed.empty());
            return;
        }
        FrameEnable(accept, 0);
        // A bad-character warning that is already up stays as it is while bad characters remain.
        // In the other cases the warning is set again with the text as now typed.
        if (!(FrameIsShown(Child(FRIENDS_RENAME_WARNING)) && m_characterWarning && badCharacters)) {
            m_characterWarning = badCharacters;
            Warn(badCharacters ? TEXT_BAD_CHARACTERS : TEXT_FILTERED_WORD, typed.c_str());
        }
    }
    void OnAccept() {
        // Looked up by key, because the index kept from the time of opening might no longer name
        // this friend. If the friend is gone, nothing is sent and the dialog stays open.
        const FriendRecord* record = FriendFindByGuid(m_key);
        if (!record)
            return;
        const std::u16string name =
            FriendsListEditText(Child(FRIENDS_RENAME_NEW), FRIEND_NAME_CHARS);
        // Locked while the answer is awaited, so that a second request cannot be sent meanwhile.
        // OnResult unlocks them after a failure.
        for (uint32_t code : {FRIENDS_RENAME_NEW, FRIENDS_RENAME_CANCEL, FRIENDS_RENAME_ACCEPT})
            FrameEnable(Child(code), 0);
        FriendRename(record->friendId, name.c_str());
    }
    void OnResult(const FriendRenameEvent& result) {
        if (result.errorCode == 0) {
            FrameDestroy(m_frameId);
            // The dialog has just been destroyed, so nothing of it may be touched after this.
            return;
        }
        // The accept button stays disabled: the refused name is still in the field, and the next
        // edit decides again.
        FrameEnable(Child(FRIENDS_RENAME_NEW), 1);
        FrameEnable(Child(FRIENDS_RENAME_CANCEL), 1);
        // Cleared so that the next edit with bad characters replaces this message with its own.
        m_characterWarning = false;
        Warn(CommCliGetNoticeString(result.errorCode), result.newName ? result.newName : u"");
    }

    std::u16string m_name;
    uint8_t m_key[FRIEND_KEY_BYTES] = {};
    bool m_characterWarning = false;
};

// One display class as a section that opens and closes: a header, the lines for adding a name if
// the class has them, and an inner list of entries. FriendsList drives it with the
// FRIENDS_GROUP_MSG messages; the group itself acts on its entries' menus and passes typed names
// up.
class FriendsGroup : public CtlInstance {
public:
    bool OnLayout(const FrameLayoutMsg* msg) {
        FrameSetRect(List(), {0, 0}, {msg->clientWidth, msg->clientHeight});
        return true;
    }
    bool OnMeasure(const FrameMeasureMsg* msg) {
        *msg->desired = FrameMeasure(List(), {msg->availWidth, msg->availHeight});
        return true;
    }
    void OnCreate(uintptr_t createParam) {
        m_class = uint32_t(createParam);
        // Checked first, because the class indexes CLASSES and shifts the open mask below.
        ASSERTMSG(m_class < FRIENDS_CLASSES, "displayClass < FRIENDS_CLASSES");
        const uint32_t list =
            FrameCreate(m_frameId, FRAME_STYLE_PARENT_LAYOUT | FRAME_STYLE_PARENT_SIZE,
                        FRIENDS_GROUP_LIST, CtlFrameListProc, 0, nullptr);
        const uint32_t header =
            CtlFrameListAddItem(list, 0, FRIENDS_GROUP_HEADER, UiCtlGroupHeaderProc,
                                reinterpret_cast<uintptr_t>(TextEncode(CLASSES[m_class].title)));
        FrameSendMsg(header, UI_GROUP_MSG_SET_NAME, TextEncode(CLASSES[m_class].title), nullptr);
        FrameSendMsg(header, UI_GROUP_MSG_SET_OPEN, Value(Open()), nullptr);
        const uint32_t flags = FriendsClassFlags(m_class);
        if (flags & FRIENDS_FLAG_ADD_FRIEND)
            CreateLine(FRIENDS_GROUP_ADD_FRIEND, TEXT_ADD_FRIEND);
        if (flags & FRIENDS_FLAG_ADD_IGNORED)
            CreateLine(FRIENDS_GROUP_ADD_IGNORED, TEXT_ADD_IGNORED);
        // Has to exist before ShowItems runs, since Entries asserts that it does.
        const uint32_t entries =
            CtlFrameListAddItem(list, 0, FRIENDS_GROUP_ENTRIES, CtlFrameListProc, 0);
        CtlFrameListSetSortFunc(entries, ByName);
        ShowItems();
    }
    bool OnMessage(const FrameMsgHdr* hdr, const void* arg, void*, uint32_t*) {
        // Remove, enable and add-done carry a plain number in the argument; add carries a record
        // pointer and does not use this value.
        const auto value = uint32_t(reinterpret_cast<uintptr_t>(arg));
        switch (hdr->msgId) {
        case FRIENDS_GROUP_MSG_ADD: {
            const auto* record = static_cast<const FriendRecord*>(arg);
            ASSERTMSG(record, "data");
            // The entry's code is the friend id, by which removal, sorting and Act find the record
            // again.
            CtlFrameListAddItem(Entries(), 0, record->friendId, FriendsEntryProc,
                                reinterpret_cast<uintptr_t>(record));
            break;
        }
        case FRIENDS_GROUP_MSG_ENABLE_ADD:
            for (uint32_t line : Lines())
                FrameEnable(line, value);
            break;
        case FRIENDS_GROUP_MSG_REMOVE:
            // FriendsList sends a removal to each group, so not having the entry is the normal
            // case here.
            if (CtlFrameListGetItemFrameId(Entries(), value))
                CtlFrameListRemoveItem(Entries(), value);
            break;
        case FRIENDS_GROUP_MSG_ADD_DONE:
            for (uint32_t line : Lines()) {
                FrameEnable(line, 1);
                // 1 empties the line and gives up its focus after a success; 0 follows a failed
                // add and leaves the text to be corrected.
                if (value) {
                    CtlEditSetText(line, u"");
                    if (FrameHasFocus(line))
                        FrameSetFocus(0);
                }
            }
            break;
        case FRAME_MSG_CHILD_NOTIFY:
            OnChild(*static_cast<const FrameNotifyMsg*>(arg));
            // Returns past the ShowItems call below; OnChild calls it itself when the group is
            // opened or closed.
            return true;
        default:
            return false;
        }
        ShowItems();
        return true;
    }

private:
    uint32_t List() const { return FrameGetChild(m_frameId, FRIENDS_GROUP_LIST); }
    uint32_t Item(uint32_t code) const { return CtlFrameListGetItemFrameId(List(), code); }
    uint32_t Entries() const {
        const uint32_t entries = Item(FRIENDS_GROUP_ENTRIES);
        ASSERTMSG(entries, "friendList");
        return entries;
    }
    // The add lines this group really has; a class without the flag has no such item and the code
    // is skipped.
    std::vector<uint32_t> Lines() const {
        std::vector<uint32_t> lines;
        for (uint32_t code : {FRIENDS_GROUP_ADD_FRIEND, FRIENDS_GROUP_ADD_IGNORED})
            if (const uint32_t line = Item(code))
                lines.push_back(line);
        return lines;
    }
    bool Open() const { return (s_openMask >> m_class) & 1; }
    void CreateLine(uint32_t code, uint32_t prompt) {
        const uint32_t line = CtlFrameListAddItem(List(), STYLE_EDIT_LINE, code, UiCtlEditProc, 0);
        FrameSendMsg(line, CTL_EDIT_MSG_SET_HINT, TextEncode(prompt), nullptr);
    }
    // An item shows when it is enabled and the group is open. The group as a whole shows if it has
    // entries or an enabled add line, so an empty class without add lines vanishes, while a closed
    // group with entries keeps its header.
    void ShowItems() {
        const bool open = Open();
        bool lineEnabled = false;
        for (uint32_t code :
             {FRIENDS_GROUP_ADD_FRIEND, FRIENDS_GROUP_ADD_IGNORED, FRIENDS_GROUP_ENTRIES}) {
            const uint32_t item = Item(code);
            if (!item)
                continue;
            const bool enabled = FrameIsEnabled(item) != 0;
            if (code != FRIENDS_GROUP_ENTRIES)
                lineEnabled |= enabled;
            CtlFrameListShowItem(List(), code, enabled && open);
        }
        FrameShow(m_frameId, !CtlFrameListIsEmpty(Entries()) || lineEnabled);
    }
    void OnChild(const FrameNotifyMsg& note) {
        // The rename dialog is a direct child of the group and handles its own controls, so its
        // notifications end here.
        if (note.childCode == FRIENDS_GROUP_RENAME)
            return;
        if (note.childCode != FRIENDS_GROUP_LIST || note.notifyId != CTL_FRAMELIST_NOTIFY_ITEM ||
            !note.param1)
            return;
        // A frame list wraps an item's notification in its own, with param1 pointing to the inner
        // one. Add lines and the header are one layer down, entries two, because they sit in a
        // list within the list.
        const auto& inner = *reinterpret_cast<const FrameNotifyMsg*>(note.param1);
        switch (inner.childCode) {
        case FRIENDS_GROUP_HEADER:
            if (inner.notifyId == UI_GROUP_NOTIFY_OPEN) {
                // The shift binds before the or: class 2 sets the bit with value 4, or clears it
                // and leaves the other groups' bits alone.
                s_openMask =
                    inner.param1 ? s_openMask | 1u << m_class : s_openMask & ~(1u << m_class);
                ShowItems();
            }
            break;
        case FRIENDS_GROUP_ENTRIES:
            if (inner.notifyId == CTL_FRAMELIST_NOTIFY_ITEM && inner.param1) {
                const auto& entry = *reinterpret_cast<const FrameNotifyMsg*>(inner.param1);
                // The child code is the friend id and param1 the chosen action.
                if (entry.notifyId == FRIENDS_NOTIFY_ACTION)
                    Act(entry.childCode, uint32_t(entry.param1));
            }
            break;
        case FRIENDS_GROUP_ADD_FRIEND:
        case FRIENDS_GROUP_ADD_IGNORED:
            OnLine(Item(inner.childCode), inner.notifyId);
            break;
        default:
            break;
        }
    }
    // Enter hands the name up, Escape empties the line and leaves it, and Tab leaves it with its
    // text kept.
    void OnLine(uint32_t line, uint32_t notifyId) {
        if (notifyId == CTL_EDIT_NOTIFY_ENTER) {
            if (!CtlEditGetTextLength(line))
                return;
            std::u16string name = FriendsListEditText(line, FRIEND_NAME_CHARS);
            // Gives the normalising call a buffer of full length to work in, with zeros after the
            // name.
            name.resize(FRIEND_NAME_CHARS + 1);
            if (GmNameNormalize(name.data()) != 0)
                return; // too short to name anyone: the line stays for a correction
            // The name is local to this function, so the receiver has to use the pointer before
            // the notification returns.
            FrameNotify(m_frameId, FRIENDS_NOTIFY_ADD_NAME,
                        reinterpret_cast<uintptr_t>(name.c_str()), 0);
            // Handling the name may have taken the line away, so it is checked before it is
            // touched again. Once disabled, it is unlocked by FRIENDS_GROUP_MSG_ADD_DONE.
            if (FrameIsValid(line)) {
                FrameEnable(line, 0);
                FrameInvalidate(line);
            }
        } else if (notifyId == CTL_EDIT_NOTIFY_ESCAPE) {
            CtlEditSetText(line, u"");
            FrameSetFocus(0);
        } else if (notifyId == CTL_EDIT_NOTIFY_TAB) {
            FrameSetFocus(0);
        }
    }
    void Act(uint32_t index, uint32_t action) {
        const FriendRecord* record = FriendsListFind(index);
        // The record may have been removed while the menu was open; the action is then logged and
        // dropped.
        if (!record) {
            LogMsgA(2, "Friends: action %u for record %u, which is gone", action, index);
            return;
        }
        switch (action) {
        case FRIENDS_ACTION_WHISPER: {
            // The whisper goes to the character being played, not to the name the friend is listed
            // under.
            const std::u16string name = Fixed(record->characterName, FRIEND_NAME_CHARS);
            FrameBroadcastMsg(GM_EVENT_CHAT_RECORD, name.c_str(), nullptr);
            break;
        }
        case FRIENDS_ACTION_MAKE_FRIEND:
            // The entry is not moved here; FriendsList files it anew when UI_MSG_FRIEND_CHANGE
            // arrives.
            FriendSetCategory(index, FRIEND_CATEGORY_FRIEND);
            break;
        // Both come down to deleting the record, whichever category it is in.
        case FRIENDS_ACTION_REMOVE:
        case FRIENDS_ACTION_UNIGNORE:
            FriendRemove(index);
            break;
        case FRIENDS_ACTION_IGNORE:
            FriendSetCategory(index, FRIEND_CATEGORY_IGNORED);
            break;
        case FRIENDS_ACTION_RENAME:
            // A group has at most one rename dialog, so one still open for another friend gives
            // way to the new one.
            if (const uint32_t old = FrameGetChild(m_frameId, FRIENDS_GROUP_RENAME))
                FrameDestroy(old);
            FrameCreate(m_frameId, FRAME_STYLE_MODAL | FRAME_STYLE_POPUP, FRIENDS_GROUP_RENAME,
                        FriendsRenameProc, reinterpret_cast<uintptr_t>(record), nullptr);
            break;
        default:
            break;
        }
    }

    uint32_t m_class = FRIENDS_CLASSES;
};

// The player's own name and a drop list of statuses. The list deals in row numbers, which
// FriendsStatusIndex and FriendsIndexStatus translate to and from the client's status values.
class FriendsStatus : public CtlInstance {
public:
    void OnCreate(uintptr_t) {
        // No name gives an empty line instead of a null text.
        const char16_t* own = CharCliPlayerGetName(MissionCliGetPlayerId());
        const uint32_t name = CreateStatic(m_frameId, FRIENDS_STATUS_NAME, u"CharName",
                                           own ? own : u"", COLOR_OWN_NAME);
        FrameSendMsg(name, CTLTEXT_MSG_SET_FLAGS, Value(TEXT_OPTION), nullptr);
        FrameSetTextStyle(name, TITLE_TEXT_STYLE);
        CreateStatic(m_frameId, FRIENDS_STATUS_LABEL, u"StatusLabel", TextEncode(TEXT_STATUS_LABEL),
                     COLOR_STATUS);
        const uint32_t list =
            FrameCreate(m_frameId, 0, FRIENDS_STATUS_LIST, UiCtlDropListProc, 0, u"StatusList");
        // Added in table order, so an entry's position in the drop list is its row in STATUS_ROWS.
        for (const auto& row : STATUS_ROWS) {
            const CtlDropListAddMsg add = {TextEncode(row[0]), 0};
            FrameSendMsg(list, CTL_DROPLIST_MSG_ADD, &add, nullptr);
        }
        // Status 3, for example, is in row 1, so the second entry is selected.
        FrameSendMsg(list, CTL_DROPLIST_MSG_SET_SELECTION,
                     Value(FriendsStatusIndex(FriendGetMyStatus())), nullptr);
        FrameApplyForm(m_frameId, u"FriendsListStatus");
    }
    bool OnMessage(const FrameMsgHdr* hdr, const void* arg, void*, uint32_t*) {
        if (hdr->msgId != FRAME_MSG_CHILD_NOTIFY)
            return false;
        const auto& note = *static_cast<const FrameNotifyMsg*>(arg);
        // A selection beyond the table is ignored; otherwise FriendsIndexStatus would turn it into
        // status 0.
        if (note.childCode == FRIENDS_STATUS_LIST && note.notifyId == CTL_DROPLIST_NOTIFY_CHANGED &&
            note.param1 < FRIEND_STATUSES)
            FriendSetMyStatus(FriendsIndexStatus(uint32_t(note.param1)));
        return true;
    }
};

// Each event here has its case in FriendsList::OnMessage, and a new one needs both.
constexpr uint32_t LIST_EVENTS[] = {UI_MSG_FRIEND_ADD, UI_MSG_FRIEND_ADD_FAILED,
                                    UI_MSG_FRIEND_REMOVE, UI_MSG_FRIEND_CHANGE};

// Turns the client's records into entries of the right group. The groups are made once and stay; a
// record that changes is taken out and filed again, so its label, status and menu are always built
// from current data.
class FriendsList : public CtlInstance {
public:
    void OnCreate(uintptr_t) {
        const uint32_t view =
            FrameCreate(m_frameId, 0x20080, FRIENDS_VIEW, UiCtlViewProc, 0, nullptr);
        CtlViewSetPage(view, 0, CtlFrameListProc, 0);
        // Stored before the first use of Page, which asserts on it.
        m_page = CtlViewGetPage(view);
        CtlFrameListAddItem(Page(), 0, FRIENDS_ITEM_STATUS, FriendsStatusProc, 0);
        // The item code is the first group's code plus the class; Group and OnChild both count on
        // that sum.
        for (uint32_t c = 0; c < FRIENDS_CLASSES; ++c)
            CtlFrameListAddItem(Page(), 0, FRIENDS_ITEM_GROUP_FIRST + c, FriendsGroupProc, c);
        uint32_t index = 0;
        // The index is a cursor that FriendEnum moves on until no record is left. The groups have
        // to exist by now, as File sends to them.
        for (const FriendRecord* record; (record = FriendEnum(&index)) != nullptr;)
            File(*record);
        UpdateLimits();
        for (uint32_t event : LIST_EVENTS)
            FrameRegisterMsg(m_frameId, event);
    }
    bool OnMessage(const FrameMsgHdr* hdr, const void* arg, void*, uint32_t*) {
        switch (hdr->msgId) {
        case UI_MSG_FRIEND_ADD:
            // The argument points to a record pointer, not to the record, and either may be null.
            if (const auto* added = static_cast<const FriendRecord* const*>(arg); added && *added)
                File(**added);
            UpdateLimits();
            AddDone(1);
            return true;
        case UI_MSG_FRIEND_ADD_FAILED:
            AddDone(0);
            return true;
        case UI_MSG_FRIEND_REMOVE:
            if (arg)
                Remove(*static_cast<const uint32_t*>(arg));
            UpdateLimits();
            AddDone(1);
            return true;
        case UI_MSG_FRIEND_CHANGE:
            if (const auto* change = static_cast<const FriendChangeEvent*>(arg);
                change && change->record) {
                // A change may move the record to another class: a friend going from status 0 to 1
                // leaves the offline group for the online one. The old entry has to go first, or a
                // friend staying in the same group would be added twice.
                Remove(change->record->friendId);
                File(*change->record);
            }
            UpdateLimits();
            AddDone(1);
            return true;
        case FRAME_MSG_CHILD_NOTIFY:
            OnChild(*static_cast<const FrameNotifyMsg*>(arg));
            return true;
        default:
            return false;
        }
    }

private:
    // The view's page: the frame list of the status area and the groups.
    uint32_t Page() const {
        ASSERTMSG(m_page, "listFrame");
        return m_page;
    }
    uint32_t Group(uint32_t displayClass) const {
        const uint32_t group =
            CtlFrameListGetItemFrameId(Page(), FRIENDS_ITEM_GROUP_FIRST + displayClass);
        ASSERTMSG(group, "groupFrame");
        return group;
    }
    void File(const FriendRecord& record) {
        const uint32_t displayClass = FriendsClassOf(record.category, record.status);
        // A record of an unknown category has no group and is not shown.
        if (displayClass < FRIENDS_CLASSES)
            FrameSendMsg(Group(displayClass), FRIENDS_GROUP_MSG_ADD, &record, nullptr);
    }
    // The class the entry was filed under is not remembered, so each group is asked to drop it.
    void Remove(uint32_t index) {
        for (uint32_t c = 0; c < FRIENDS_CLASSES; ++c)
            FrameSendMsg(Group(c), FRIENDS_GROUP_MSG_REMOVE, Value(index), nullptr);
    }
    void UpdateLimits() {
        for (uint32_t c = 0; c < FRIENDS_CLASSES; ++c) {
            const uint32_t flags = FriendsClassFlags(c);
            if (!(flags & (FRIENDS_FLAG_ADD_FRIEND | FRIENDS_FLAG_ADD_IGNORED)))
                continue;
            // Tells the add line whether its category is still below its maximum: at
            // FRIENDS_MAX_FRIENDS friends the group is sent 0. A class with the friend flag is
            // measured by friends, the others by ignored names.
            const bool room =
                (flags & FRIENDS_FLAG_ADD_FRIEND)
                    ? FriendGetCategoryCount(FRIEND_CATEGORY_FRIEND) < FRIENDS_MAX_FRIENDS
                    : FriendGetCategoryCount(FRIEND_CATEGORY_IGNORED) < FRIENDS_MAX_IGNORED;
            FrameSendMsg(Group(c), FRIENDS_GROUP_MSG_ENABLE_ADD, Value(room), nullptr);
        }
    }
    // Ends a pending add in the groups with an add line: 1 empties the line, 0 keeps what was
    // typed.
    void AddDone(uint32_t emptied) {
        for (uint32_t c = 0; c < FRIENDS_CLASSES; ++c)
            if (FriendsClassFlags(c) & (FRIENDS_FLAG_ADD_FRIEND | FRIENDS_FLAG_ADD_IGNORED))
                FrameSendMsg(Group(c), FRIENDS_GROUP_MSG_ADD_DONE, Value(emptied), nullptr);
    }
    void OnChild(const FrameNotifyMsg& note) {
        // A group's typed name, relayed by the page and the view as the page's item notification.
        if (note.childCode != FRIENDS_VIEW || note.notifyId != CTL_FRAMELIST_NOTIFY_ITEM ||
            !note.param1)
            return;
        const auto& group = *reinterpret_cast<const FrameNotifyMsg*>(note.param1);
        if (group.notifyId != FRIENDS_NOTIFY_ADD_NAME || !group.param1)
            return;
        // The first two groups, online and offline, both add friends. For the later ones the
        // category is the item code minus 2, so renumbering FRIENDS_ITEM_GROUP_FIRST would change
        // the category too.
        uint32_t category = 0;
        if (group.childCode == FRIENDS_ITEM_GROUP_FIRST ||
            group.childCode == FRIENDS_ITEM_GROUP_FIRST + 1)
            category = FRIEND_CATEGORY_FRIEND;
        else if (group.childCode >= FRIENDS_ITEM_GROUP_FIRST + 2 &&
                 group.childCode < FRIENDS_ITEM_GROUP_FIRST + FRIENDS_CLASSES)
            category = group.childCode - 2;
        else
            return;
        const auto* name = reinterpret_cast<const char16_t*>(group.param1);
        // A name already on the list only changes its category, so a friend typed into the ignore
        // line moves there and no second record is made.
        if (const FriendRecord* known = FriendFindByName(name))
            FriendSetCategory(known->friendId, category);
        else
            FriendAdd(name, name, category);
    }

    uint32_t m_page = 0;
};

// The window's outer frame, which has one child at a time: the list while the login connection is
// ready, otherwise the page for signing in again.
class Friends : public CtlInstance {
public:
    void OnCreate(uintptr_t) {
        // Test and increment are one expression, matched by the decrement in OnDestroy: the count
        // goes from 0 to 1 and back, and a second window would trip the assertion.
        ASSERTMSG(!s_instanceCount++, "!s_instanceCount++");
        Show(NetCliIsLoginConnReady());
        FrameRegisterMsg(m_frameId, FRAME_MSG_POSTED);
    }
    void OnDestroy() { ASSERTMSG(!--s_instanceCount, "!--s_instanceCount"); }
    bool OnMessage(const FrameMsgHdr* hdr, const void* arg, void*, uint32_t*) {
        if (hdr->msgId != FRAME_MSG_POSTED || !arg)
            return false;
        const auto& posted = *static_cast<const FramePostedMsg*>(arg);
        // Other posted events are taken without effect. The size is checked because four bytes are
        // read from the data below.
        if (posted.code != NETCLI_EVENT_LOGIN_STATE || !posted.data || posted.bytes < 4)
            return true;
        Show(LoadU32(static_cast<const uint8_t*>(posted.data)) != 0);
        return true;
    }
    bool OnLayout(const FrameLayoutMsg* msg) {
        for (uint32_t code : {FRIENDS_LIST_PAGE, FRIENDS_REAUTH})
            if (const uint32_t child = FrameGetChild(m_frameId, code))
                FrameSetRect(child, {0, 0}, {msg->clientWidth, msg->clientHeight});
        return true;
    }

private:
    // Both possible children are destroyed before one is made, so a repeated login event also
    // rebuilds the page, and the list then starts afresh from the client's records.
    void Show(bool ready) {
        for (uint32_t code : {FRIENDS_LIST_PAGE, FRIENDS_REAUTH})
            if (const uint32_t child = FrameGetChild(m_frameId, code))
                FrameDestroy(child);
        if (ready)
            FrameCreate(m_frameId, FRAME_STYLE_FILL, FRIENDS_LIST_PAGE, FriendsListProc, 0,
                        nullptr);
        else
            FrameCreate(m_frameId, FRAME_STYLE_FILL, FRIENDS_REAUTH, UiReauthProc, 0, nullptr);
        FrameInvalidateLayout(m_frameId);
    }
};

} // namespace

uint32_t FriendsProc(const FrameMsgHdr* hdr, const void* arg, void* out) {
    return CtlInstanceProc<Friends>(hdr, arg, out);
}

uint32_t FriendsListProc(const FrameMsgHdr* hdr, const void* arg, void* out) {
    return CtlInstanceProc<FriendsList>(hdr, arg, out);
}

uint32_t FriendsStatusProc(const FrameMsgHdr* hdr, const void* arg, void* out) {
    return CtlInstanceProc<FriendsStatus>(hdr, arg, out);
}

uint32_t FriendsGroupProc(const FrameMsgHdr* hdr, const void* arg, void* out) {
    return CtlInstanceProc<FriendsGroup>(hdr, arg, out);
}

uint32_t FriendsEntryProc(const FrameMsgHdr* hdr, const void* arg, void* out) {
    return CtlInstanceProc<FriendsEntry>(hdr, arg, out);
}

uint32_t FriendsRenameProc(const FrameMsgHdr* hdr, const void* arg, void* out) {
    return CtlInstanceProc<FriendsRename>(hdr, arg, out);
}

uint32_t FriendsClassOf(uint32_t category, uint32_t status) {
    switch (category) {
    case FRIEND_CATEGORY_FRIEND:
        // Statuses 0 and 4 count as offline; 1, 2 and 3 are online.
        return status != 0 && status != 4 ? FRIENDS_CLASS_ONLINE : FRIENDS_CLASS_OFFLINE;
    case FRIEND_CATEGORY_IGNORED:
        return FRIENDS_CLASS_IGNORED;
    case 3:
    case 4:
        // Categories 3 and 4 are their own class numbers, so rows 3 and 4 of CLASSES belong to
        // them.
        return category;
    default:
        // One past the last class: File drops such a record and FriendsClassFlags answers 0 for
        // it.
        return FRIENDS_CLASSES;
    }
}

uint32_t FriendsClassFlags(uint32_t displayClass) {
    return displayClass < FRIENDS_CLASSES ? CLASSES[displayClass].flags : 0;
}

uint32_t FriendsStatusIndex(uint32_t status) {
    // Status 4 (none known) reads as offline.
    for (uint32_t index = 0; index < FRIEND_STATUSES; ++index)
        if (STATUS_ROWS[index][1] == status)
            return index;
    // Status 0 is in the last row of the table, so this second call finds it and ends; status 4
    // gives index 3. Without a row for 0 it would never return.
    return FriendsStatusIndex(0);
}

// The reverse of FriendsStatusIndex: row 1 gives status 3, and a row outside the table gives 0.
uint32_t FriendsIndexStatus(uint32_t index) {
    return index < FRIEND_STATUSES ? STATUS_ROWS[index][1] : 0;
}

uint32_t FriendsStatusText(uint32_t status) {
    // Just these two statuses are spelled out beside a name; 0 means that the entry gets no status
    // text.
    return status == 2 ? 496 : status == 3 ? 495 : 0;
}

uint32_t FriendsGetOpenMask() {
    return s_openMask;
}

void FriendsSetOpenMask(uint32_t mask) {
    // Bits that belong to no group are dropped. A group sets its header from the mask only when it
    // is created, so the mask should be set before the window is built.
    s_openMask = mask & FRIENDS_OPEN_ALL;
}
