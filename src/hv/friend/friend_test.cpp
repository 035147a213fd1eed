// The friend list: ids, local records, and the login server's notifications 38-40 and 44
// as the network client posts them.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "base/rtl/bytes.h"
#include "hv/comm/commtest.h"
#include "hv/friend/friendapi.h"
#include "hv/net/cli/netcli.h"

namespace {

std::vector<std::pair<uint32_t, uint32_t>> s_friendEvents; // msg, friend id or error

// What record points to depends on the message: a record pointer for an add, a bare id for a
// removal, an event structure for a change or a rename result. Other messages are logged with 0;
// removing friend 3 logs {UI_MSG_FRIEND_REMOVE, 3}.
void RecordFriend(uint32_t msg, const void* record, void*) {
    uint32_t value = 0;
    if (msg == UI_MSG_FRIEND_ADD)
        value = (*static_cast<const FriendRecord* const*>(record))->friendId;
    else if (msg == UI_MSG_FRIEND_REMOVE)
        value = *static_cast<const uint32_t*>(record);
    else if (msg == UI_MSG_FRIEND_CHANGE)
        value = static_cast<const FriendChangeEvent*>(record)->record->friendId;
    else if (msg == UI_MSG_FRIEND_RENAME_RESULT)
        value = static_cast<const FriendRenameEvent*>(record)->errorCode;
    s_friendEvents.push_back({msg, value});
}

// Writes two bytes for each character and no terminator, so it relies on the zeroed buffer for the
// end of the name and on the caller for a name that fits the field.
void PutName(uint8_t* field, const char16_t* name) {
    for (unsigned i = 0; name[i]; ++i)
        StoreU16(field + 2 * i, name[i]);
}

// A notification as the event handler hands it on: the kind, then the record.
struct Notice {
    // Large enough for notification 38, the longest built here: 8 bytes of numbers, a 16-byte key
    // and two 40-byte names make 104. Send passes all 108 bytes whatever the kind, with zeros in
    // the unused ones.
    uint8_t bytes[4 + 104] = {};
    explicit Notice(uint32_t kind) { StoreU32(bytes, kind); }
    uint8_t* Fields() { return bytes + 4; }
    void Send() { FriendOnNotify(bytes, sizeof(bytes)); }
};

// Field offsets within the record: error 0, category 4, key 8, character name 24, friend name 64.
Notice Result38(uint32_t error, uint32_t category, uint8_t keyByte, const char16_t* character,
                const char16_t* name) {
    Notice n(NETCLI_EVENT_FRIEND);
    StoreU32(n.Fields(), error);
    StoreU32(n.Fields() + 4, category);
    std::memset(n.Fields() + 8, keyByte, 16);
    PutName(n.Fields() + 24, character);
    PutName(n.Fields() + 64, name);
    return n;
}

class Friends : public ::testing::Test {
protected:
    void SetUp() override {
        FriendClear();
        FriendSetBroadcastForTest(RecordFriend);
        s_friendEvents.clear();
    }
    void TearDown() override {
        FriendSetBroadcastForTest(nullptr);
        FriendClear();
    }
};

TEST_F(Friends, LocalRecordsAndIdReuse) {
    const FriendRecord* a = FriendAdd(u"Alpha", u"A", 3);
    const FriendRecord* b = FriendAdd(u"Beta", u"B", 4);
    const FriendRecord* c = FriendAdd(u"Gamma", u"C", 3);
    EXPECT_EQ(a->friendId, 1u) << "id 0 is never used";
    EXPECT_EQ(c->friendId, 3u);
    // The match is on the second name, A; the different character name does not make a new record,
    // and no event is sent, so the count stays at three.
    EXPECT_EQ(FriendAdd(u"Other", u"A", 4), a) << "an existing name is returned";
    EXPECT_EQ(s_friendEvents.size(), 3u);
    FriendRemove(1);
    FriendRemove(3);
    // Ids 1 and 3 were freed in that order and come back last first: Delta gets 3, Eps gets 1.
    EXPECT_EQ(FriendAdd(u"Delta", u"D", 3)->friendId, 3u) << "the last freed id first";
    EXPECT_EQ(FriendAdd(u"Eps", u"E", 3)->friendId, 1u);
    EXPECT_EQ(FriendGetCategoryCount(3), 2u);
    EXPECT_EQ(FriendGetCategoryCount(4), 1u);
    EXPECT_EQ(FriendGet(2), b);
    // Starting from 0, each call moves id on to the next record and the walk ends on null. The
    // order is by id, not by age: Eps, Beta, Delta.
    uint32_t id = 0;
    std::vector<uint32_t> ids;
    while (const FriendRecord* record = FriendCliNext(&id))
        ids.push_back(record->friendId);
    EXPECT_EQ(ids, (std::vector<uint32_t>{1, 2, 3}));

    // A local friend moved to the server's list leaves at once; 38 brings it back.
    FriendSetCategory(2, FRIEND_CATEGORY_FRIEND);
    EXPECT_EQ(FriendFindByFriendName(u"B"), nullptr);
    Result38(0, 1, 0x11, u"Beta", u"B").Send();
    const FriendRecord* back = FriendFindByFriendName(u"B");
    ASSERT_NE(back, nullptr);
    EXPECT_EQ(back->category, 1u);
    // Notification 38 carries no status, so 4 is what the new record starts with.
    EXPECT_EQ(back->status, 4u);
    uint8_t key[16];
    std::memset(key, 0x11, 16);
    EXPECT_EQ(FriendFindByGuid(key), back);
}

TEST_F(Friends, NotificationsChangeTheTable) {
    Result38(0, 2, 0x22, u"Ign", u"I").Send();
    EXPECT_TRUE(FriendIsIgnored(u"Ign"));
    const FriendRecord* ignored = FriendFindByFriendName(u"I");
    ASSERT_NE(ignored, nullptr);
    const uint32_t id = ignored->friendId;

    // The cases run in order on one table. Event 0 means that nothing may be broadcast; the third
    // case moves the record added above, so only it alters the list, and the error case adds
    // nothing, which the count of 1 below confirms.
    const struct {
        const char* what;
        Notice notice;
        uint32_t event;
    } cases[] = {
        {"38 unlisted, category 0", Result38(0, 0, 0, u"X", u"Nobody"), 0},
        {"38 category 7 unlisted", Result38(0, 7, 0, u"X", u"Nobody"), 0},
        {"38 moves to friends", Result38(0, 1, 0x22, u"Ign", u"I"), UI_MSG_FRIEND_CHANGE},
        {"38 error", Result38(31, 1, 0, u"X", u"Y"), UI_MSG_FRIEND_ADD_FAILED},
    };
    for (const auto& c : cases) {
        s_friendEvents.clear();
        Notice n = c.notice;
        n.Send();
        if (c.event) {
            ASSERT_EQ(s_friendEvents.size(), 1u) << c.what;
            EXPECT_EQ(s_friendEvents[0].first, c.event) << c.what;
        } else {
            EXPECT_TRUE(s_friendEvents.empty()) << c.what;
        }
    }
    EXPECT_FALSE(FriendIsIgnored(u"Ign"));
    EXPECT_EQ(FriendGetCategoryCount(1), 1u);

    // 40: a location value; 44: status (7 is stored as 4) and the character name.
    Notice location(NETCLI_EVENT_FRIEND_LOCATION);
    PutName(location.Fields(), u"I");
    StoreU32(location.Fields() + 40, 99);
    location.Send();
    EXPECT_EQ(FriendGet(id)->locationValue, 99u);
    Notice status(NETCLI_EVENT_FRIEND_STATUS);
    // Offsets in this kind are 16 for the friend name, 56 for the character name and 96 for the
    // status, the two names being 40 bytes each.
    PutName(status.Fields() + 16, u"I");
    PutName(status.Fields() + 56, u"NewChar");
    StoreU32(status.Fields() + 96, 7);
    status.Send();
    EXPECT_EQ(FriendGet(id)->status, 4u);
    EXPECT_EQ(FriendCliFindByName(u"NewChar"), FriendGet(id));
    EXPECT_EQ(FriendCliFindByName(u"Ign"), nullptr);

    // 39: the record with the key takes the new name.
    Notice rename(NETCLI_EVENT_FRIEND_NAME);
    std::memset(rename.Fields() + 4, 0x22, 16);
    PutName(rename.Fields() + 20, u"Renamed");
    s_friendEvents.clear();
    rename.Send();
    EXPECT_EQ(FriendFindByFriendName(u"Renamed"), FriendGet(id));
    ASSERT_EQ(s_friendEvents.size(), 2u);
    EXPECT_EQ(s_friendEvents[1].first, UI_MSG_FRIEND_RENAME_RESULT);

    // 38 with category 0 for a listed name removes it.
    Result38(0, 0, 0, u"NewChar", u"Renamed").Send();
    EXPECT_EQ(FriendFindByFriendName(u"Renamed"), nullptr);
    EXPECT_EQ(FriendGetCategoryCount(1), 0u);
}

TEST_F(Friends, RequestErrorsReachTheChat) {
    CommChatWatch chat;
    Result38(31, 1, 0, u"X", u"Who").Send();
    EXPECT_NE(chat.Latest(FRIEND_NOTICE_COMM_TYPE), nullptr);
}

TEST_F(Friends, NamesAreBoundedAndKeysHashAlike) {
    const FriendRecord* record = FriendAdd(u"Ch", u"ABCDEFGHIJKLMNOPQRSTUVWXYZ", 3);
    // The 26 letters are cut to 19, which leaves room for the terminator in 20 characters.
    EXPECT_EQ(std::u16string(record->friendName), u"ABCDEFGHIJKLMNOPQRS");
    uint8_t a[16] = {1, 2, 3}, b[16] = {1, 2, 3}, c[16] = {1, 2, 4};
    EXPECT_EQ(FriendGuidHash(a), FriendGuidHash(b));
    EXPECT_NE(FriendGuidHash(a), FriendGuidHash(c));
    FriendSetMyStatus(2);
    EXPECT_EQ(FriendGetMyStatus(), 2u);
    // Clearing the table also puts one's own status back to 4.
    FriendClear();
    EXPECT_EQ(FriendGetMyStatus(), 4u);
}

} // namespace
