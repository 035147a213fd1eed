// The friends window against the loopback login server over 127.0.0.1: friends typed into the
// window's edit lines come back from the service online (with a map) or offline, an ignored
// player and an unknown name are answered as the service answers them, the own status goes
// out, a rename is refused and then accepted, a removal is asked for, and the window gives way
// to the re-authentication panel while the service is gone and shows the list again once the
// player has logged in anew. The client's events reach the list and the window as the game
// thread hands them on.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "engine/controls/ctlapi.h"
#include "engine/frame/frint.h"
#include "engine/text/textapi.h"
#include "hv/friend/friendapi.h"
#include "hv/net/cli/netclitest.h"
#include "hv/ui/game/dialog/gmcharaction.h"
#include "hv/ui/game/dialog/gmfriendslist.h"
#include "hv/ui/game/testkit/gmtestkit.h"

namespace gmfriendspeer_test {

namespace {

constexpr uint32_t UNKNOWN_REFUSAL = 9;
constexpr uint32_t RENAME_REFUSAL = 31;
constexpr uint32_t ONLINE_MAP = 12;

class FriendsPeerRun : public gmtestkit::GmViewEventContextTest {
protected:
    void SetUp() override {
        GmViewEventContextTest::SetUp();
        FriendClear();
        FriendsSetOpenMask(FRIENDS_OPEN_ALL);
        // The network client registers the channels itself: no test link may hold them.
        m_charLink.reset();
        netclitest::TheEnv().posted.clear();
        netclitest::TheEnv().seen.clear();
        NetCliSetEnv(&netclitest::ENV);
        PortalSetApi(nullptr);
        LoginPeerConfig config;
        config.friends.enabled = true;
        // The window sends typed names normalised (each word capitalised): the service knows
        // the characters by those forms.
        config.friends.people = {{u"Olias Char", u"Olias", 0x11, 2, ONLINE_MAP},
                                 {u"Sleeper", u"Sleeper", 0x12, 0, 0},
                                 {u"Grief", u"Grief", 0x13, 1, 0}};
        config.friends.unknownRefusal = UNKNOWN_REFUSAL;
        config.friends.refusedNames = {u"Taken"};
        config.friends.renameRefusal = RENAME_REFUSAL;
        m_peer = LoginPeerStart(config);
        ASSERT_NE(m_peer, nullptr);
        const std::string port = std::to_string(LoginPeerGetPort(m_peer));
        const std::u16string address = u"127.0.0.1:" + std::u16string(port.begin(), port.end());
        NetCliSetLoginServer(address.c_str());
        ASSERT_TRUE(NetCliStart(0));
        ASSERT_TRUE(netclitest::PumpUntilSeen(NETCLI_EVENT_SERVER_HELLO));
        ASSERT_TRUE(LogIn());
        m_parent = MakeParent();
    }
    void TearDown() override {
        if (m_window && FrameIsValid(m_window))
            FrameDestroy(m_window);
        NetCliStop();
        LoginPeerStop(m_peer);
        PortalSetApi(nullptr);
        NetCliSetEnv(nullptr);
        FriendClear();
        GmViewEventContextTest::TearDown();
    }
    bool LogIn() {
        const size_t states = netclitest::Seen(NETCLI_EVENT_LOGIN_STATE).size();
        NetCliLogin(u"tester@example.com", u"Password1", nullptr);
        return Run([&] {
            const auto seen = netclitest::Seen(NETCLI_EVENT_LOGIN_STATE);
            return seen.size() > states && seen.back().Word(0) == 1;
        });
    }
    // Pumps the client until done() holds, handing every new event on as the game thread
    // does: the friend service's notices to the friend list, every event to the frames.
    bool Run(const std::function<bool()>& done) {
        return netclitest::Pump([&] {
            const auto& seen = netclitest::TheEnv().seen;
            for (; m_handed < seen.size(); ++m_handed) {
                const netclitest::Event event = seen[m_handed];
                std::vector<uint8_t> record(4 + std::max<size_t>(event.data.size(), 104));
                StoreU32(record.data(), event.type);
                std::memcpy(record.data() + 4, event.data.data(), event.data.size());
                FriendOnNotify(record.data(), uint32_t(record.size()));
                const FramePostedMsg posted = {event.type, 0, uint32_t(event.data.size()),
                                               event.data.data()};
                IFrameBroadcast(FRAME_MSG_POSTED, &posted, nullptr);
                Advance();
            }
            return done();
        });
    }
    uint32_t Page() const { return FrameGetChild(m_window, FRIENDS_LIST_PAGE); }
    uint32_t Group(uint32_t displayClass) const {
        return CtlFrameListGetItemFrameId(CtlViewGetPage(FrameGetChild(Page(), FRIENDS_VIEW)),
                                          FRIENDS_ITEM_GROUP_FIRST + displayClass);
    }
    uint32_t GroupItem(uint32_t displayClass, uint32_t code) const {
        return CtlFrameListGetItemFrameId(FrameGetChild(Group(displayClass), FRIENDS_GROUP_LIST),
                                          code);
    }
    uint32_t Entry(uint32_t displayClass, const char16_t* name) const {
        const FriendRecord* record = FriendFindByFriendName(name);
        return record && Page()
                   ? CtlFrameListGetItemFrameId(GroupItem(displayClass, FRIENDS_GROUP_ENTRIES),
                                                record->friendId)
                   : 0;
    }
    std::u16string Label(uint32_t displayClass, const char16_t* name) const {
        std::u16string text;
        CtlTextGetCodedText(FrameGetChild(Entry(displayClass, name), FRIENDS_ENTRY_NAME), &text);
        return text;
    }
    void Type(uint32_t displayClass, uint32_t line, const char16_t* name) {
        const uint32_t edit = GroupItem(displayClass, line);
        ASSERT_TRUE(edit);
        CtlEditSetText(edit, name);
        FrameNotify(edit, CTL_EDIT_NOTIFY_ENTER, 0, 0);
    }
    void Act(uint32_t displayClass, const char16_t* name, uint32_t action) {
        FrameNotify(FrameGetChild(Entry(displayClass, name), FRIENDS_ENTRY_ACTION),
                    GM_CHAR_ACTION_NOTIFY_CHOSEN, action, 0);
    }
    // The categories of the friend requests by name the service received, in order.
    std::vector<uint32_t> AskedCategories() const {
        std::vector<uint32_t> categories;
        for (const auto& record : LoginPeerReceived(m_peer, LOGIN_CLI_FRIEND_BY_NAME))
            categories.push_back(LoadU32(record.data() + 8));
        return categories;
    }

    LoginPeer* m_peer = nullptr;
    size_t m_handed = 0;
    uint32_t m_parent = 0, m_window = 0;
};

TEST_F(FriendsPeerRun, ListsAddsRenamesAndWaitsOutTheServiceGoing) {
    m_window = FrameCreate(m_parent, 0, 61, FriendsProc, 0, nullptr);
    FrameSetRect(m_window, {0, 0}, {600, 700});
    Advance();
    ASSERT_TRUE(Page()) << "the service is there";
    EXPECT_FALSE(FrameGetChild(m_window, FRIENDS_REAUTH));

    // Two friends and an ignored player typed into their groups' lines, one after the other.
    const auto add = [&](uint32_t displayClass, uint32_t line, const char16_t* character,
                         const char16_t* name) {
        Type(displayClass, line, character);
        return Run([&] { return FriendFindByFriendName(name) != nullptr; });
    };
    ASSERT_TRUE(add(FRIENDS_CLASS_ONLINE, FRIENDS_GROUP_ADD_FRIEND, u"Olias Char", u"Olias"));
    ASSERT_TRUE(add(FRIENDS_CLASS_ONLINE, FRIENDS_GROUP_ADD_FRIEND, u"Sleeper", u"Sleeper"));
    ASSERT_TRUE(add(FRIENDS_CLASS_IGNORED, FRIENDS_GROUP_ADD_IGNORED, u"Grief", u"Grief"));
    ASSERT_TRUE(Run([&] { return FriendFindByFriendName(u"Olias")->locationValue == ONLINE_MAP; }))
        << "the status and the map follow the answer";
    EXPECT_EQ(AskedCategories(), (std::vector<uint32_t>{1, 1, 2}));
    ASSERT_TRUE(Entry(FRIENDS_CLASS_ONLINE, u"Olias")) << "status 2 is online";
    EXPECT_FALSE(Entry(FRIENDS_CLASS_OFFLINE, u"Olias"));
    EXPECT_TRUE(Entry(FRIENDS_CLASS_OFFLINE, u"Sleeper"));
    EXPECT_TRUE(Entry(FRIENDS_CLASS_IGNORED, u"Grief")) << "ignored whatever its status";
    EXPECT_EQ(FriendGetCategoryCount(FRIEND_CATEGORY_FRIEND), 2u);
    EXPECT_EQ(FriendGetCategoryCount(FRIEND_CATEGORY_IGNORED), 1u);
    EXPECT_EQ(FriendFindByFriendName(u"Olias")->key[0], 0x11) << "the service's key";
    const std::u16string online = Label(FRIENDS_CLASS_ONLINE, u"Olias");
    EXPECT_NE(online.find(u"Olias Char"), std::u16string::npos) << "the character played";
    EXPECT_TRUE(FrameGetChild(Entry(FRIENDS_CLASS_ONLINE, u"Olias"), FRIENDS_ENTRY_STATUS));

    // A name the service does not know: refused, nothing filed, the line open again.
    const uint32_t line = GroupItem(FRIENDS_CLASS_ONLINE, FRIENDS_GROUP_ADD_FRIEND);
    Type(FRIENDS_CLASS_ONLINE, FRIENDS_GROUP_ADD_FRIEND, u"Nobody");
    EXPECT_FALSE(FrameIsEnabled(line)) << "waits for the answer";
    ASSERT_TRUE(Run([&] { return FrameIsEnabled(line) != 0; }));
    EXPECT_EQ(FriendFindByName(u"Nobody"), nullptr);
    EXPECT_EQ(FriendGetCategoryCount(FRIEND_CATEGORY_FRIEND), 2u);

    // The own status: the list's row 2 goes out as status 2.
    const uint32_t status =
        FrameGetChild(CtlFrameListGetItemFrameId(
                          CtlViewGetPage(FrameGetChild(Page(), FRIENDS_VIEW)), FRIENDS_ITEM_STATUS),
                      FRIENDS_STATUS_LIST);
    ASSERT_TRUE(status);
    FrameNotify(status, CTL_DROPLIST_NOTIFY_CHANGED, 2, 0);
    // The status the client sent on connecting may still be on its way: wait for ours.
    EXPECT_TRUE(Run([&] {
        const auto sent = LoginPeerReceived(m_peer, LOGIN_CLI_FRIEND_STATUS);
        return !sent.empty() && LoadU32(sent.back().data() + 4) == FriendsIndexStatus(2);
    })) << "the own status goes out as status 2";

    // A rename the service refuses keeps the dialog with its warning; the next one is taken.
    Act(FRIENDS_CLASS_ONLINE, u"Olias", FRIENDS_ACTION_RENAME);
    const uint32_t rename = FrameGetChild(Group(FRIENDS_CLASS_ONLINE), FRIENDS_GROUP_RENAME);
    ASSERT_TRUE(rename);
    const uint32_t edit = FrameGetChild(rename, FRIENDS_RENAME_NEW);
    const auto ask = [&](const char16_t* name) {
        CtlEditSetText(edit, name);
        FrameNotify(edit, CTL_EDIT_NOTIFY_CHANGED, 0, 0);
        FrameNotify(FrameGetChild(rename, FRIENDS_RENAME_ACCEPT), CTL_BTN_NOTIFY_CLICK, 0, 0);
    };
    ask(u"Taken");
    EXPECT_FALSE(FrameIsEnabled(edit));
    ASSERT_TRUE(Run([&] { return FrameIsEnabled(edit) != 0; }));
    EXPECT_TRUE(FrameIsShown(FrameGetChild(rename, FRIENDS_RENAME_WARNING)));
    EXPECT_TRUE(FriendFindByFriendName(u"Olias")) << "the name stays";
    ask(u"Mentor");
    ASSERT_TRUE(Run([&] { return !FrameIsValid(rename); })) << "closed once taken";
    ASSERT_TRUE(FriendFindByFriendName(u"Mentor"));
    EXPECT_EQ(FriendFindByFriendName(u"Olias"), nullptr);
    EXPECT_TRUE(Entry(FRIENDS_CLASS_ONLINE, u"Mentor"));
    const auto renames = LoginPeerReceived(m_peer, LOGIN_CLI_FRIEND_NAME);
    ASSERT_EQ(renames.size(), 2u);
    EXPECT_EQ(renames[0][8], 0x11) << "addressed by the friend's key";

    // The service goes: the window gives way to re-authentication, the records stay.
    LoginPeerDrop(m_peer);
    ASSERT_TRUE(Run([&] { return FrameGetChild(m_window, FRIENDS_REAUTH) != 0; }));
    EXPECT_FALSE(Page());
    EXPECT_EQ(FriendGetCategoryCount(FRIEND_CATEGORY_FRIEND), 2u);
    // Logged in anew: the list again, its entries where they were.
    ASSERT_TRUE(LogIn());
    ASSERT_TRUE(Page());
    EXPECT_FALSE(FrameGetChild(m_window, FRIENDS_REAUTH));
    Advance();
    EXPECT_TRUE(Entry(FRIENDS_CLASS_ONLINE, u"Mentor"));
    EXPECT_TRUE(Entry(FRIENDS_CLASS_OFFLINE, u"Sleeper"));
    EXPECT_TRUE(Entry(FRIENDS_CLASS_IGNORED, u"Grief"));

    // A friend removed is asked for by key and goes with the service's answer.
    Act(FRIENDS_CLASS_OFFLINE, u"Sleeper", FRIENDS_ACTION_REMOVE);
    ASSERT_TRUE(Run([&] { return !FriendFindByFriendName(u"Sleeper"); }));
    const auto removals = LoginPeerReceived(m_peer, LOGIN_CLI_FRIEND_BY_KEY);
    ASSERT_EQ(removals.size(), 1u);
    EXPECT_EQ(LoadU32(removals[0].data() + 8), 0u) << "category 0 removes";
    EXPECT_EQ(removals[0][12], 0x12);
    EXPECT_FALSE(Entry(FRIENDS_CLASS_OFFLINE, u"Sleeper"));
    EXPECT_EQ(FriendGetCategoryCount(FRIEND_CATEGORY_FRIEND), 1u);
}

} // namespace

} // namespace gmfriendspeer_test
