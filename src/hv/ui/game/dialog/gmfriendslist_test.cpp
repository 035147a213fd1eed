/*
 * Checks how friend records become entries, edit lines and dialogs in the friends window. Apart
 * from the table checks of the mapping functions, the tests build raw notices, hand them to the
 * friend client, and then walk the frame tree to see where the entries ended up. User input is
 * imitated with frame notifications or mouse events, and server answers with broadcasts. The
 * friend records and the mask of open groups live outside any window, so the fixture resets them
 * for each test. Page must run before the lookup helpers, which start from the page it stores.
 */
#include "hv/ui/game/dialog/gmfriendslist.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "base/rtl/bytes.h"
#include "base/rtl/rand.h"
#include "engine/controls/ctlapi.h"
#include "engine/frame/frint.h"
#include "engine/frame/frtest.h"
#include "engine/text/textapi.h"
#include "hv/const/constmission.h"
#include "hv/net/cli/netcli.h"
#include "hv/net/cli/netclitrans.h"
#include "hv/ui/controls/uictlapi.h"
#include "hv/ui/game/dialog/gmcharaction.h"
#include "hv/ui/game/testkit/gmtestkit.h"
#include "hv/ui/game/view/gmviewroute.h"

namespace gmfriendslist_test {

namespace {

// The low six bits of the flags are the actions, one bit per FRIENDS_ACTION value. 0x6D is bits 0,
// 2, 3 and 5 (whisper, remove, ignore, rename) plus 0x40 for the add-friend line. Offline 0x2C
// lacks whisper and the line. 0xB2 is bits 1, 4 and 5 plus 0x80 for the add-ignored line, and 0x0B
// is bits 0, 1 and 3.
TEST(GmFriendsList, RecordsFileIntoClassesWithTheirFlags) {
    struct Case {
        uint32_t category, status, displayClass, flags;
    } cases[] = {
        {1, 1, 0, 0x6D},
        {1, 3, 0, 0x6D},
        {1, 0, 1, 0x2C},
        {1, 4, 1, 0x2C},
        {2, 1, 2, 0xB2},
        {3, 0, 3, 0x0B},
        {4, 2, 4, 0x0B},
        {0, 1, FRIENDS_CLASSES, 0},
        {7, 1, FRIENDS_CLASSES, 0},
    };
    // The flags are asked for through the computed class, so this also covers class 5, "not
    // shown", which must yield no flags at all.
    for (const Case& c : cases) {
        EXPECT_EQ(FriendsClassOf(c.category, c.status), c.displayClass) << c.category << c.status;
        EXPECT_EQ(FriendsClassFlags(FriendsClassOf(c.category, c.status)), c.flags);
    }
}

// The mapping is not one to one: statuses 0 and 4 share row 3, and row 3 leads back to 0. A round
// trip therefore holds for statuses 0 to 3, for example 3 to row 1 and back to 3, but turns 4 into
// 0.
TEST(GmFriendsList, OwnStatusRowsBothWays) {
    const uint32_t rowOf[5] = {3, 0, 2, 1, 3}; // status 4 reads as offline
    for (uint32_t status = 0; status <= 4; ++status)
        EXPECT_EQ(FriendsStatusIndex(status), rowOf[status]) << status;
    const uint32_t statusOf[4] = {1, 3, 2, 0};
    for (uint32_t row = 0; row < 4; ++row)
        EXPECT_EQ(FriendsIndexStatus(row), statusOf[row]) << row;
    // Status 1 has no text of its own, so 0 is a valid answer here and not a failed lookup.
    EXPECT_EQ(FriendsStatusText(2), 496u);
    EXPECT_EQ(FriendsStatusText(3), 495u);
    EXPECT_EQ(FriendsStatusText(1), 0u);
}

// The login server's friend notices as the friend client reads them.
struct Notice {
    // Four bytes of notice kind, then 104 bytes of fields. The buffer starts zeroed, so a field
    // that a sender does not write reads as 0.
    uint8_t bytes[4 + 104] = {};
    explicit Notice(uint32_t kind) { StoreU32(bytes, kind); }
    uint8_t* Fields() { return bytes + 4; }
    // Offsets count from the fields, not from the start of the buffer. No terminator is written:
    // the zeroed buffer supplies it, so a name must stay shorter than its slot. In Listed the
    // slots at 24 and 64 are 40 bytes apart, which is 20 units including the terminator.
    void Put(size_t at, const char16_t* name) {
        for (unsigned i = 0; name[i]; ++i)
            StoreU16(Fields() + at + 2 * i, name[i]);
    }
    // The full 108 bytes go out whatever the kind, even where the fields end earlier, as in
    // Location, whose last field ends at 44.
    void Send() { FriendOnNotify(bytes, sizeof(bytes)); }
};

class FriendsListTest : public gmtestkit::GmViewEventContextTest {
protected:
    void SetUp() override {
        GmViewEventContextTest::SetUp();
        FriendClear();
        // One test collapses a group, and the mask outlives the window. Without this reset the
        // result of later tests would depend on the order they run in.
        FriendsSetOpenMask(FRIENDS_OPEN_ALL);
        m_parent = MakeParent();
    }
    void TearDown() override {
        FriendClear();
        GmViewEventContextTest::TearDown();
    }
    // A record of the server's lists: its category, key byte, character and friend name.
    static void Listed(uint32_t category, uint8_t key, const char16_t* character,
                       const char16_t* name) {
        Notice n(NETCLI_EVENT_FRIEND);
        StoreU32(n.Fields() + 4, category);
        // One byte repeated 16 times is enough of a key: records that must stay distinct are given
        // different bytes. Sending category 0 with a known name drops the record.
        std::memset(n.Fields() + 8, key, 16);
        n.Put(24, character);
        n.Put(64, name);
        n.Send();
    }
    static void Status(const char16_t* name, const char16_t* character, uint32_t status) {
        Notice n(NETCLI_EVENT_FRIEND_STATUS);
        n.Put(16, name);
        n.Put(56, character);
        StoreU32(n.Fields() + 96, status);
        n.Send();
    }
    static void Location(const char16_t* name, uint32_t map) {
        Notice n(NETCLI_EVENT_FRIEND_LOCATION);
        n.Put(0, name);
        StoreU32(n.Fields() + 40, map);
        n.Send();
    }
    // The rectangle gives the page a real size, which the double-click test needs to turn an
    // entry's screen position into mouse coordinates. A test that calls this twice destroys the
    // first page before the second call, as both use child 0 of the parent.
    uint32_t Page() {
        m_page = FrameCreate(m_parent, 0, 60, FriendsListProc, 0, nullptr);
        FrameSetRect(m_page, {0, 0}, {1024, 768});
        Advance();
        return m_page;
    }
    // Groups sit behind the status item in the view's list, so class 1 is item 3.
    uint32_t Group(uint32_t displayClass) const {
        return CtlFrameListGetItemFrameId(CtlViewGetPage(FrameGetChild(m_page, FRIENDS_VIEW)),
                                          FRIENDS_ITEM_GROUP_FIRST + displayClass);
    }
    uint32_t GroupItem(uint32_t displayClass, uint32_t code) const {
        return CtlFrameListGetItemFrameId(FrameGetChild(Group(displayClass), FRIENDS_GROUP_LIST),
                                          code);
    }
    // Entries are keyed by the record's friendId, so the lookup goes through the record. Once the
    // record is gone this returns 0 even if the entry's frame still exists; a test that needs such
    // a frame must take its id beforehand.
    uint32_t Entry(uint32_t displayClass, const char16_t* name) const {
        const FriendRecord* record = FriendFindByName(name);
        return record ? CtlFrameListGetItemFrameId(GroupItem(displayClass, FRIENDS_GROUP_ENTRIES),
                                                   record->friendId)
                      : 0;
    }
    std::u16string Label(uint32_t displayClass, const char16_t* name) const {
        std::u16string text;
        CtlTextGetCodedText(FrameGetChild(Entry(displayClass, name), FRIENDS_ENTRY_NAME), &text);
        return text;
    }
    bool LineEnabled(uint32_t displayClass, uint32_t code) const {
        return FrameIsEnabled(GroupItem(displayClass, code)) != 0;
    }
    // An entry's action as its button reports it.
    void Act(uint32_t displayClass, const char16_t* name, uint32_t action) {
        FrameNotify(FrameGetChild(Entry(displayClass, name), FRIENDS_ENTRY_ACTION),
                    GM_CHAR_ACTION_NOTIFY_CHOSEN, action, 0);
    }
    uint32_t m_parent = 0, m_page = 0;
};

// The records are listed before the page exists, which tests the initial filling; the status
// notices come afterwards and test the move between groups of an open window.
TEST_F(FriendsListTest, EntriesFollowTheirRecordsBetweenGroups) {
    Listed(1, 0x11, u"Olias", u"Olias");
    Listed(2, 0x22, u"Grief", u"Grief");
    Page();
    EXPECT_TRUE(Entry(FRIENDS_CLASS_OFFLINE, u"Olias"));
    EXPECT_TRUE(Entry(FRIENDS_CLASS_IGNORED, u"Grief"));
    // Class 3 has flags 0x0B, without 0x40 or 0x80, so nothing is left to show when it has no
    // entries. Class 0 has 0x40 and stays visible while empty.
    EXPECT_FALSE(FrameIsShown(Group(3))) << "an empty group without an edit line";
    EXPECT_TRUE(FrameIsShown(Group(FRIENDS_CLASS_ONLINE))) << "its edit line keeps it";
    // Online under another character's name: both names, the status text, the online group.
    Status(u"Olias", u"Zho", 2);
    EXPECT_FALSE(Entry(FRIENDS_CLASS_OFFLINE, u"Olias"));
    ASSERT_TRUE(Entry(FRIENDS_CLASS_ONLINE, u"Olias"));
    // Text 489 takes two names, the friend name first and the character name second; the closing
    // 0u ends the parameter list.
    EXPECT_EQ(Label(FRIENDS_CLASS_ONLINE, u"Olias"),
              std::u16string(TextEncodeParams(489, TEXT_PARAM_STR1, u"Olias", TEXT_PARAM_STR1 + 1,
                                              u"Zho", 0u)));
    EXPECT_TRUE(FrameGetChild(Entry(FRIENDS_CLASS_ONLINE, u"Olias"), FRIENDS_ENTRY_STATUS));
    Status(u"Olias", u"Zho", 0);
    // The notice still carries the other character's name, but an offline label shows the friend
    // name alone.
    EXPECT_EQ(Label(FRIENDS_CLASS_OFFLINE, u"Olias"),
              std::u16string(TextEncodeParams(8, TEXT_PARAM_STR1, u"Olias", 0u)));
}

TEST_F(FriendsListTest, AMapNamesItselfOnlyWhenTheMissionTableHasIt) {
    Listed(1, 0x11, u"Olias", u"Olias");
    Status(u"Olias", u"Olias", 1);
    Page();
    // This label, taken before any location is known, is the yardstick for both checks below.
    const std::u16string plain = Label(FRIENDS_CLASS_ONLINE, u"Olias");
    // MISSIONS serves as an index the table has no row for, so the label must stay exactly as it
    // was.
    Location(u"Olias", MISSIONS);
    EXPECT_EQ(Label(FRIENDS_CLASS_ONLINE, u"Olias"), plain) << "no row: no map text";
    Location(u"Olias", 12);
    // Comparing lengths is enough to show that map text was added, and keeps the test independent
    // of the mission's name.
    EXPECT_GT(Label(FRIENDS_CLASS_ONLINE, u"Olias").size(), plain.size());
}

// Each limit is tried one below and exactly at it: with 99 friends another can be added, with 100
// the line is disabled. The ignored list does the same at 19 and 20.
TEST_F(FriendsListTest, EditLinesCloseAtTheLimits) {
    struct Case {
        uint32_t category, count, displayClass, line;
        bool enabled;
    } cases[] = {
        {1, 99, FRIENDS_CLASS_ONLINE, FRIENDS_GROUP_ADD_FRIEND, true},
        {1, 100, FRIENDS_CLASS_ONLINE, FRIENDS_GROUP_ADD_FRIEND, false},
        {2, 19, FRIENDS_CLASS_IGNORED, FRIENDS_GROUP_ADD_IGNORED, true},
        {2, 20, FRIENDS_CLASS_IGNORED, FRIENDS_GROUP_ADD_IGNORED, false},
    };
    for (const Case& c : cases) {
        FriendClear();
        for (uint32_t i = 0; i < c.count; ++i) {
            // Two letters make the names unique: i = 0 gives "NameAa", i = 27 "NameBb" and i = 99
            // "NameDv". The key byte i + 1 runs up to 100, so it stays nonzero and fits its byte.
            const std::u16string name = u"Name" + std::u16string(1, char16_t(u'A' + i / 26)) +
                                        std::u16string(1, char16_t(u'a' + i % 26));
            Listed(c.category, uint8_t(i + 1), name.c_str(), name.c_str());
        }
        // Guards the setup: had two notices merged into one record, the line would be judged at
        // the wrong count.
        ASSERT_EQ(FriendGetCategoryCount(c.category), c.count);
        Page();
        EXPECT_EQ(LineEnabled(c.displayClass, c.line), c.enabled) << c.count;
        FrameDestroy(m_page);
    }
}

// An edit line is disabled while a request is under way, so its enabled state tells whether
// something was sent. The one-letter name must leave it enabled.
TEST_F(FriendsListTest, ATooShortNameSendsNothingAndKeepsTheLine) {
    Page();
    const uint32_t line = GroupItem(FRIENDS_CLASS_ONLINE, FRIENDS_GROUP_ADD_FRIEND);
    CtlEditSetText(line, u"x");
    FrameNotify(line, CTL_EDIT_NOTIFY_ENTER, 0, 0);
    EXPECT_TRUE(FrameIsEnabled(line));
    // A name of the local list moves that record instead of asking the server.
    FriendAdd(u"Local", u"Local", 3);
    ASSERT_TRUE(Entry(3, u"Local"));
    CtlEditSetText(line, u"Local");
    FrameNotify(line, CTL_EDIT_NOTIFY_ENTER, 0, 0);
    EXPECT_FALSE(FrameIsEnabled(line)) << "waits for the server's answer";
    // Stands in for the server's refusal, which has to release the line so that another name can
    // be typed.
    FrameBroadcastMsg(UI_MSG_FRIEND_ADD_FAILED, nullptr, nullptr);
    EXPECT_TRUE(FrameIsEnabled(line));
    // The local record is given up for the request and does not come back with the failure. No
    // server lists the name here, so it is found nowhere.
    EXPECT_EQ(FriendFindByName(u"Local"), nullptr) << "moved to the server's list";
}

// The character name differs from the friend name on purpose, to show which of the two a whisper
// is addressed to.
TEST_F(FriendsListTest, WhispersGoToOnlineFriendsAndNotToRecordsGone) {
    Listed(1, 0x11, u"OliasChar", u"Olias");
    Status(u"Olias", u"OliasChar", 1);
    Listed(1, 0x12, u"Sleeper", u"Sleeper");
    Page();
    std::vector<std::u16string> whispered;
    // The parent has to register for the chat event before its hook can record the names the
    // window sends out.
    FrameRegisterMsg(m_parent, GM_EVENT_CHAT_RECORD);
    frtest::T().hooks[m_parent] = [&whispered](const FrameMsgHdr* hdr, const void* arg,
                                               void*) -> uint32_t {
        if (hdr->msgId == GM_EVENT_CHAT_RECORD)
            whispered.emplace_back(static_cast<const char16_t*>(arg));
        return 0;
    };
    // Mouse events take positions as fractions of the screen, hence the division of the entry's
    // centre by 1024 and 768, the size Page gives the list.
    const auto doubleClick = [](uint32_t entry) {
        const FrameRectF at = FrameGetScreenRect(entry);
        const float x = (at.x1 + at.x2) / 2 / 1024, y = (at.y1 + at.y2) / 2 / 768;
        IFrameMouseDown({0, 1, x, y, 0, 1, 0}, x, y);
        IFrameMouseUp({0, 0, x, y, 0, 0, 0}, x, y);
    };
    doubleClick(Entry(FRIENDS_CLASS_ONLINE, u"Olias"));
    doubleClick(Entry(FRIENDS_CLASS_OFFLINE, u"Sleeper"));
    // The offline entry adds nothing, as its flags 0x2C lack the whisper bit, and the name
    // recorded is the character's.
    EXPECT_EQ(whispered, std::vector<std::u16string>{u"OliasChar"});
    // The record goes while its entry still stands: the whisper finds nothing and does nothing.
    const uint32_t entry = Entry(FRIENDS_CLASS_ONLINE, u"Olias");
    // With broadcasts swallowed, the window does not hear that the record was dropped, so the
    // entry stays behind. That makes the moment between a record's end and its entry's removal
    // testable.
    FriendSetBroadcastForTest([](uint32_t, const void*, void*) {});
    Listed(0, 0, u"OliasChar", u"Olias");
    FriendSetBroadcastForTest(nullptr);
    ASSERT_TRUE(FrameIsValid(entry));
    FrameNotify(FrameGetChild(entry, FRIENDS_ENTRY_ACTION), GM_CHAR_ACTION_NOTIFY_CHOSEN,
                FRIENDS_ACTION_WHISPER, 0);
    // The hook refers to the local vector, so it has to go before the test returns and the fixture
    // tears the frames down.
    frtest::T().hooks.erase(m_parent);
    EXPECT_EQ(whispered.size(), 1u);
}

// The collapsed state is kept in the mask and not in the frames, which is why it must survive
// destroying the page.
TEST_F(FriendsListTest, CollapsedGroupsStayCollapsedInTheNextWindow) {
    Listed(1, 0x11, u"Olias", u"Olias");
    Page();
    const uint32_t header = GroupItem(FRIENDS_CLASS_OFFLINE, FRIENDS_GROUP_HEADER);
    FrameNotify(header, UI_GROUP_NOTIFY_OPEN, 0, 0);
    // Clearing bit 1 of 0x1F leaves 0x1D: the other four groups stay open.
    EXPECT_EQ(FriendsGetOpenMask(), FRIENDS_OPEN_ALL & ~(1u << FRIENDS_CLASS_OFFLINE));
    const uint32_t entries = FrameGetChild(Group(FRIENDS_CLASS_OFFLINE), FRIENDS_GROUP_LIST);
    EXPECT_FALSE(CtlFrameListIsItemShown(entries, FRIENDS_GROUP_ENTRIES));
    FrameDestroy(m_page);
    Page();
    EXPECT_FALSE(CtlFrameListIsItemShown(
        FrameGetChild(Group(FRIENDS_CLASS_OFFLINE), FRIENDS_GROUP_LIST), FRIENDS_GROUP_ENTRIES));
    // Collapsing one group must not spill over to another, so the online group's edit line is
    // still shown in the new page.
    EXPECT_TRUE(CtlFrameListIsItemShown(
        FrameGetChild(Group(FRIENDS_CLASS_ONLINE), FRIENDS_GROUP_LIST), FRIENDS_GROUP_ADD_FRIEND));
}

TEST_F(FriendsListTest, TheWindowSwapsListAndReauthenticationWithTheService) {
    const uint32_t window = FrameCreate(m_parent, 0, 61, FriendsProc, 0, nullptr);
    Advance();
    EXPECT_TRUE(FrameGetChild(window, FRIENDS_REAUTH)) << "no login connection in the test";
    // Imitates a posted network notice whose payload is a four-byte flag. The bytes are on the
    // lambda's stack and are valid only during the broadcast.
    const auto post = [](uint32_t code, uint32_t ready) {
        uint8_t flag[4];
        StoreU32(flag, ready);
        const FramePostedMsg posted = {code, 0, 4, flag};
        IFrameBroadcast(FRAME_MSG_POSTED, &posted, nullptr);
    };
    post(NETCLI_EVENT_LOGIN_STATE, 1);
    EXPECT_TRUE(FrameGetChild(window, FRIENDS_LIST_PAGE));
    EXPECT_FALSE(FrameGetChild(window, FRIENDS_REAUTH));
    // The flag 0 would bring up re-authentication if the window looked at the payload alone; a
    // neighbouring code shows that it checks the code first.
    post(NETCLI_EVENT_LOGIN_STATE + 1, 0);
    EXPECT_TRUE(FrameGetChild(window, FRIENDS_LIST_PAGE)) << "another notice";
    post(NETCLI_EVENT_LOGIN_STATE, 0);
    EXPECT_TRUE(FrameGetChild(window, FRIENDS_REAUTH));
    EXPECT_FALSE(FrameGetChild(window, FRIENDS_LIST_PAGE));
    FrameDestroy(window);
}

// The dialog is followed through its states: accept is disabled until a new name is typed, the
// edit is locked while the request runs, a nonzero result unlocks it with a warning, and result 0
// closes the dialog.
TEST_F(FriendsListTest, ARenameWaitsForTheServersWord) {
    Listed(1, 0x11, u"Olias", u"Olias");
    Page();
    Act(FRIENDS_CLASS_OFFLINE, u"Olias", FRIENDS_ACTION_RENAME);
    const uint32_t rename = FrameGetChild(Group(FRIENDS_CLASS_OFFLINE), FRIENDS_GROUP_RENAME);
    ASSERT_TRUE(rename);
    const uint32_t accept = FrameGetChild(rename, FRIENDS_RENAME_ACCEPT);
    const uint32_t edit = FrameGetChild(rename, FRIENDS_RENAME_NEW);
    EXPECT_FALSE(FrameIsEnabled(accept));
    CtlEditSetText(edit, u"Mentor");
    // The test sends the change notification itself after setting the text, since the dialog
    // judges the name when it is told of a change.
    FrameNotify(edit, CTL_EDIT_NOTIFY_CHANGED, 0, 0);
    EXPECT_TRUE(FrameIsEnabled(accept));
    FrameNotify(accept, CTL_BTN_NOTIFY_CLICK, 0, 0);
    EXPECT_FALSE(FrameIsEnabled(edit));
    // The result must leave the dialog open with the edit usable, so that the player can try
    // another name.
    const FriendRenameEvent refused = {u"Mentor", 31};
    FrameBroadcastMsg(UI_MSG_FRIEND_RENAME_RESULT, &refused, nullptr);
    EXPECT_TRUE(FrameIsEnabled(edit));
    EXPECT_TRUE(FrameIsShown(FrameGetChild(rename, FRIENDS_RENAME_WARNING)));
    const FriendRenameEvent done = {u"Mentor", 0};
    FrameBroadcastMsg(UI_MSG_FRIEND_RENAME_RESULT, &done, nullptr);
    EXPECT_FALSE(FrameIsValid(rename));
}

TEST_F(FriendsListTest, ARenameTheTerritoryOrTheWordFilterWouldChangeIsRefused) {
    Listed(1, 0x11, u"Olias", u"Olias");
    Page();
    Act(FRIENDS_CLASS_OFFLINE, u"Olias", FRIENDS_ACTION_RENAME);
    const uint32_t rename = FrameGetChild(Group(FRIENDS_CLASS_OFFLINE), FRIENDS_GROUP_RENAME);
    ASSERT_TRUE(rename);
    const uint32_t edit = FrameGetChild(rename, FRIENDS_RENAME_NEW);
    const uint32_t warning = FrameGetChild(rename, FRIENDS_RENAME_WARNING);
    struct Case {
        const char16_t* typed;
        uint32_t warning; // 0: none shown
    } cases[] = {
        {u"Ab\x01cd", 715},
        {u"blat", 1275},
        {u"Mentor", 0},
    };
    // The same dialog serves all cases in turn. The valid name comes last, which also proves that
    // a good name hides an earlier warning and enables accept again.
    for (const Case& c : cases) {
        CtlEditSetText(edit, c.typed);
        FrameNotify(edit, CTL_EDIT_NOTIFY_CHANGED, 0, 0);
        EXPECT_EQ(FrameIsShown(warning) != 0, c.warning != 0);
        EXPECT_EQ(FrameIsEnabled(FrameGetChild(rename, FRIENDS_RENAME_ACCEPT)) != 0, !c.warning);
        if (!c.warning)
            continue;
        std::u16string text;
        CtlTextGetCodedText(warning, &text);
        // The warning quotes the name as typed, not a corrected form of it.
        EXPECT_EQ(text, std::u16string(TextEncodeParams(c.warning, TEXT_PARAM_STR1, c.typed, 0u)));
    }
}

// Random notices of the friend service against an open list: every record stands in the group
// of its class alone, and nothing of a record that went remains.
TEST_F(FriendsListTest, RandomNoticesKeepEveryRecordInItsOneGroup) {
    Page();
    // The fixed seed makes each run play the same notices, so a failing round number can be
    // reproduced.
    RandomSeed(7, 11);
    const char16_t* names[] = {u"Ann", u"Bob", u"Cid", u"Dee", u"Eve", u"Fay"};
    for (int round = 0; round < 400; ++round) {
        const uint32_t pick = RandomGetU32() % 6;
        const char16_t* name = names[pick];
        switch (RandomGetU32() % 4) {
        case 0: // listed, moved or dropped (category 0)
            // Using pick + 1 gives a name the same key each time, so a repeated notice concerns
            // the same friend and can move the record between categories or drop it.
            Listed(RandomGetU32() % 3, uint8_t(pick + 1), name, name);
            break;
        case 1:
            if (FriendFindByName(name))
                Status(name, RandomGetU32() % 2 ? name : u"Alt", RandomGetU32() % 8);
            break;
        case 2:
            Location(name, RandomGetU32() % 2 ? RandomGetU32() % 900 : 0);
            break;
        default:
            // Categories 3 and 4 are the local lists; the name may already have a record in
            // another category.
            FriendAdd(name, name, 3 + RandomGetU32() % 2);
            break;
        }
        uint32_t shown = 0, entries = 0;
        for (const char16_t* other : names)
            if (const FriendRecord* record = FriendFindByName(other))
                shown += FriendsClassOf(record->category, record->status) < FRIENDS_CLASSES;
        for (uint32_t c = 0; c < FRIENDS_CLASSES; ++c) {
            uint32_t item = 0, code = 0;
            const uint32_t list = GroupItem(c, FRIENDS_GROUP_ENTRIES);
            // Walks the list by code: each step asks for the item after the last code found, and a
            // returned frame of 0 ends the walk.
            CtlFrameListFindItem(list, CTL_FRAMELIST_FIRST, 0, &item, &code);
            for (; item; ++entries) {
                uint32_t next = 0;
                CtlFrameListFindItem(list, CTL_FRAMELIST_AFTER, code, &next, &code);
                item = next;
            }
        }
        // The totals catch an entry whose record is gone. The check by name below cannot see it,
        // because without a record there is no friendId to search for.
        ASSERT_EQ(entries, shown) << "round " << round << ": an entry outlived its record";
        for (const char16_t* other : names) {
            const FriendRecord* record = FriendFindByName(other);
            // A name without a record expects class 5, which the loop never reaches, so it must be
            // absent everywhere. A friend with status 4 expects class 1 and must be found there
            // and in no other group.
            const uint32_t expected =
                record ? FriendsClassOf(record->category, record->status) : FRIENDS_CLASSES;
            for (uint32_t c = 0; c < FRIENDS_CLASSES; ++c) {
                const uint32_t entries = GroupItem(c, FRIENDS_GROUP_ENTRIES);
                const bool there =
                    record && CtlFrameListGetItemFrameId(entries, record->friendId) != 0;
                ASSERT_EQ(there, c == expected) << "round " << round << " class " << c;
            }
        }
    }
}

} // namespace

} // namespace gmfriendslist_test
