#include <gtest/gtest.h>

#include "net/msg/msgapi.h"
#include "net/msg/msgint.h"

namespace {

constexpr uint32_t F(uint32_t type, uint32_t count, uint32_t shift = 0) {
    return MsgField(type, count, shift);
}

int Accept(const uint8_t*, void*) {
    return 1;
}

TEST(MsgChannel, RecordBytes) {
    struct Case {
        const char* what;
        std::vector<uint32_t> cmds;
        uint32_t bytes;
    };
    const Case cases[] = {
        {"bare id", {7}, 4},
        {"one u32 of each width", {7, F(0, 0), F(1, 0), F(2, 0), F(3, 0)}, 4 + 4 + 4 + 8 + 12},
        {"small unsigned and bytes", {7, F(4, 3), F(8, 1), F(5, 5), F(9, 2)}, 4 + 4 + 4 + 5 + 2},
        {"string of 8", {7, F(7, 8, 1)}, 4 + 16},
        {"array of 100 words, then a list of 4 words",
         {7, F(11, 100, 2), F(6, 0), F(12, 4), F(0, 0)},
         432},
        {"list reserves one item more", {7, F(12, 128), F(2, 0)}, 4 + 4 + 129 * 8},
    };
    for (const Case& c : cases)
        EXPECT_EQ(MsgRecordBytes(c.cmds.data(), unsigned(c.cmds.size()), 512), c.bytes) << c.what;
    const uint32_t list[] = {7, F(0, 0), F(12, 3), F(0, 0), F(7, 4, 1)};
    EXPECT_EQ(MsgPackedBytes(list, 5), 4u + 4 + 4 + 3 * 12) << "a packed record carries N items";
}

using MsgChannelDeathTest = ::testing::Test;

TEST(MsgChannelDeathTest, TableFaultsAreFatal) {
    struct Case {
        const char* what;
        std::vector<uint32_t> cmds;
        const char* text;
    };
    const Case cases[] = {
        {"list of 129", {1, F(12, 129), F(0, 0)}, "structMaxCount <= MSG_FIELD_MAX_STRUCT_COUNT"},
        {"list of 0", {1, F(12, 0), F(0, 0)}, "structMaxCount <= MSG_FIELD_MAX_STRUCT_COUNT"},
        {"two lists", {1, F(12, 2), F(0, 0), F(12, 2), F(0, 0)}, "!structCmdStartBytes"},
        {"list with empty items", {1, F(0, 0), F(12, 2)}, "structItemBytes"},
        {"count last", {1, F(11, 4)}, "!lastFieldMaxVarBytes"},
        {"count before a u32", {1, F(11, 4), F(0, 0)}, "!lastFieldMaxVarBytes"},
        {"array without count", {1, F(6, 0)}, "lastFieldMaxVarBytes && "},
        {"odd string", {1, F(7, 3, 1)}, "strChars & "},
        {"string shift 0", {1, F(7, 4, 0)}, "MSG_FIELD_INDEX_GET"},
        {"string above the field limit", {1, F(7, 258, 1)}, "strChars <= maxFieldBytes"},
        {"unsigned of 5 bytes", {1, F(4, 5)}, "cmdBytes <= sizeof"},
        {"bytes above the field limit", {1, F(5, 513)}, "cmdBytes <= maxFieldBytes"},
        {"type 13", {1, 13}, "No valid case for switch variable 'cmds\\[i\\]'"},
    };
    for (const Case& c : cases) {
        const MsgSendEntry entry{c.cmds.data(), unsigned(c.cmds.size())};
        EXPECT_DEATH(MsgChannelRegister(90, 0, &entry, 1, nullptr, 0), c.text) << c.what;
    }
}

TEST(MsgChannelDeathTest, RegistrationFaultsAreFatal) {
    const uint32_t small[] = {3, F(0, 0)};
    const uint32_t big[] = {4,        F(11, 512, 2), F(10, 0), F(11, 512, 2),
                            F(10, 0), F(11, 512, 2), F(10, 0), F(11, 512, 2),
                            F(10, 0), F(0, 0)};
    const MsgSendEntry empty{small, 0};
    const MsgSendEntry once{small, 2};
    const MsgSendEntry twice[] = {once, once};
    const MsgRecvEntry noHandler{small, 2, nullptr};
    const MsgRecvEntry bigRecv{big, 10, Accept};
    EXPECT_DEATH(MsgChannelRegister(91, 0, &empty, 1, nullptr, 0), "msgs\\[i\\].count");
    EXPECT_DEATH(MsgChannelRegister(91, 0, twice, 2, nullptr, 0), "!dst->count");
    EXPECT_DEATH(MsgChannelRegister(91, 0, nullptr, 0, &noHandler, 1), "src->dispatch");
    EXPECT_DEATH(MsgChannelRegister(91, 0, nullptr, 0, &bigRecv, 1),
                 "bytes <= MSG_MAX_BUFFER_SIZE");
    const auto registerTwice = [&] {
        MsgChannelRegister(91, 0, &once, 1, nullptr, 0);
        MsgChannelRegister(91, 0, &once, 1, nullptr, 0);
    };
    EXPECT_DEATH(registerTwice(), "!dst->count");
    const auto registerWhileHeld = [&] {
        MsgChannelRegister(91, 0, &once, 1, nullptr, 0);
        MsgChannelAcquire(91, 0, nullptr);
        const uint32_t later[] = {9};
        const MsgSendEntry laterEntry{later, 1};
        MsgChannelRegister(91, 0, &laterEntry, 1, nullptr, 0);
    };
    EXPECT_DEATH(registerWhileHeld(), "channel->GetRefCount\\(\\) == 1");
}

TEST(MsgChannel, LifetimeFollowsReferences) {
    const uint32_t id3[] = {3, F(5, 40)};
    const uint32_t id9[] = {9, F(7, 100, 1)};
    const MsgRecvEntry recv[] = {{id3, 2, Accept}, {id9, 2, Accept}};
    MsgChannelRegister(92, 0, nullptr, 0, recv, 2);

    uint32_t largest = 1;
    EXPECT_EQ(MsgChannelAcquire(92, 1, &largest), nullptr) << "owner is part of the key";
    EXPECT_EQ(largest, 0u);
    MsgChannel* held = MsgChannelAcquire(92, 0, &largest);
    ASSERT_NE(held, nullptr);
    EXPECT_EQ(largest, 4u + 200) << "the largest receive record";
    EXPECT_EQ(MsgChannelGetRecv(held, 9)->cmds, id9);
    EXPECT_EQ(MsgChannelGetRecv(held, 5), nullptr) << "inside the table, no descriptor";
    EXPECT_EQ(MsgChannelGetRecv(held, 10), nullptr) << "beyond the table";

    MsgChannelUnregister(92, 0);
    EXPECT_EQ(MsgChannelAcquire(92, 0, nullptr), nullptr);
    EXPECT_EQ(held->GetRefCount(), 1u) << "the holder keeps the channel alive";
    EXPECT_EQ(MsgChannelGetRecv(held, 3)->cmds, id3);

    MsgChannelRegister(92, 0, nullptr, 0, recv, 1);
    MsgChannel* fresh = MsgChannelAcquire(92, 0, &largest);
    EXPECT_NE(fresh, held) << "a later registration makes a new channel";
    EXPECT_EQ(largest, 44u);
    MsgChannelRelease(fresh);
    MsgChannelRelease(held);
    MsgChannelUnregister(92, 0);
}

TEST(MsgChannelDeathTest, SendOfUnknownIdIsFatal) {
    const uint32_t id2[] = {2};
    const MsgSendEntry send{id2, 1};
    MsgChannelRegister(93, 0, &send, 1, nullptr, 0);
    MsgChannel* held = MsgChannelAcquire(93, 0, nullptr);
    EXPECT_EQ(MsgChannelGetSend(held, 2)->cmds, id2);
    EXPECT_DEATH(MsgChannelGetSend(held, 1), "sendMsg->count");
    EXPECT_DEATH(MsgChannelGetSend(held, 3), "messageId < channel->m_sendMsgs.Count\\(\\)");
    MsgChannelRelease(held);
    MsgChannelUnregister(93, 0);
}

} // namespace
