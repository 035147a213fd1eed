// The friend list against the loopback login server over 127.0.0.1: an added friend comes
// back with the name the server gives it (its answer to message 12), and a rename with the
// server's name (its answer to 27). The notifications reach the list as the event-35 handler
// would hand them on.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "hv/friend/friendapi.h"
#include "hv/net/cli/netclitest.h"

namespace {

using namespace netclitest;

std::vector<uint32_t> s_broadcasts;
std::u16string s_renamedTo;

void RecordBroadcast(uint32_t msg, const void* record, void*) {
    s_broadcasts.push_back(msg);
    if (msg == UI_MSG_FRIEND_RENAME_RESULT)
        s_renamedTo = static_cast<const FriendRenameEvent*>(record)->newName;
}

class FriendNet : public NetCliTest {
protected:
    void SetUp() override {
        NetCliTest::SetUp();
        FriendClear();
        FriendSetBroadcastForTest(RecordBroadcast);
        s_broadcasts.clear();
        StartLoginPeer();
        ASSERT_TRUE(StartClient());
        ASSERT_TRUE(LogIn());
    }
    void TearDown() override {
        FriendSetBroadcastForTest(nullptr);
        FriendClear();
        NetCliTest::TearDown();
    }
    // Pumps until the network client has posted count events of the kind, handing each new
    // one to the list.
    bool RunUntil(uint32_t kind, size_t count) {
        return Pump([&] {
            const auto& seen = TheEnv().seen;
            for (; m_handed < seen.size(); ++m_handed) {
                const Event& event = seen[m_handed];
                // The kind, then the record zero-filled to kind 38's 104 bytes, as the
                // event handler hands it on.
                std::vector<uint8_t> record(4 + std::max<size_t>(event.data.size(), 104));
                StoreU32(record.data(), event.type);
                std::memcpy(record.data() + 4, event.data.data(), event.data.size());
                FriendOnNotify(record.data(), uint32_t(record.size()));
            }
            return Seen(kind).size() >= count;
        });
    }
    size_t m_handed = 0;
};

std::u16string Name(const char16_t* field) {
    return std::u16string(field, std::char_traits<char16_t>::length(field));
}

TEST_F(FriendNet, AddedAndRenamedFriendsTakeTheServersNames) {
    EXPECT_EQ(FriendAdd(u"Alice", u"Al", FRIEND_CATEGORY_FRIEND), nullptr) << "asked, not made";
    ASSERT_TRUE(RunUntil(NETCLI_EVENT_FRIEND, 1)) << "the login server never answered";
    const auto asked = LoginPeerReceived(login, LOGIN_CLI_FRIEND_BY_NAME);
    ASSERT_EQ(asked.size(), 1u);
    EXPECT_EQ(LoadU32(asked[0].data() + 8), FRIEND_CATEGORY_FRIEND) << "the list asked for";

    const FriendRecord* added = FriendFindByFriendName(u"Friendly");
    ASSERT_NE(added, nullptr) << "the server's name for the friend";
    EXPECT_EQ(added->category, FRIEND_CATEGORY_FRIEND);
    EXPECT_EQ(Name(added->characterName), u"Alice");
    EXPECT_EQ(FriendGetCategoryCount(FRIEND_CATEGORY_FRIEND), 1u);
    ASSERT_EQ(s_broadcasts, std::vector<uint32_t>{UI_MSG_FRIEND_ADD});

    // The server's answer to a rename names the friend by key; a friend added by name has
    // none until a status notice brings it, so the answer is announced and the list stays.
    FriendRename(added->friendId, u"Pal");
    ASSERT_TRUE(RunUntil(NETCLI_EVENT_FRIEND_NAME, 1));
    EXPECT_EQ(LoginPeerReceived(login, LOGIN_CLI_FRIEND_NAME).size(), 1u);
    EXPECT_EQ(s_broadcasts.back(), UI_MSG_FRIEND_RENAME_RESULT);
    EXPECT_EQ(s_renamedTo, u"Renamed");
    EXPECT_EQ(FriendFindByFriendName(u"Friendly"), added);
}

} // namespace
