// The comm client through the server's end of channel 0: chat lines on the wire, the ring
// the server's message 261 reads, and coded texts as chat-line events.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "base/rtl/bytes.h"
#include "engine/text/textapi.h"
#include "hv/comm/commapi.h"
#include "hv/comm/commtest.h"
#include "hv/net/cli/netcli.h"
#include "hv/net/cli/netcliint.h"
#include "net/msg/msgtest.h"

namespace {

// Lines the client handed to the resend hook. They sit at file scope because the hook is a plain
// function with no context argument.
std::vector<std::u16string> s_resent;

void RecordResend(const char16_t* line) {
    s_resent.push_back(line);
}

class CommCli : public ::testing::Test {
protected:
    void SetUp() override {
        NetCliGameRegister();
        CommCliRegisterChannel();
        unsigned sendCount = 0, recvCount = 0;
        const MsgSendEntry* send = CommCliSendDescs(&sendCount);
        const MsgSendEntry* recv = CommCliRecvDescs(&recvCount);
        m_link = new TestMsgLink(NETCLI_GAME_CHANNEL, send, sendCount, recv, recvCount);
        NetCliSetGameConnectionForTest(m_link->Client());
        CommCliReset();
        CommCliSetResendForTest(RecordResend);
        s_resent.clear();
    }
    void TearDown() override {
        // The hook and the connection are taken off before the link is deleted, so the client is
        // not left pointing at a freed connection.
        CommCliSetResendForTest(nullptr);
        CommCliReset();
        NetCliSetGameConnectionForTest(nullptr);
        delete m_link;
        MsgChannelUnregister(NETCLI_GAME_CHANNEL, 0);
    }
    // Reads one text from each captured record, up to its zero unit or the end of the record.
    std::vector<std::u16string> SentTexts() {
        std::vector<std::u16string> texts;
        for (const auto& record : m_link->Captured()) {
            std::u16string text;
            // Needing i + 1 inside the record keeps LoadU16 from reading past its end; an odd last
            // byte is dropped.
            for (unsigned i = COMM_CHAT_LINE_TEXT; i + 1 < record.size(); i += 2) {
                const char16_t c = char16_t(LoadU16(record.data() + i));
                if (!c)
                    break;
                text.push_back(c);
            }
            texts.push_back(text);
        }
        return texts;
    }
    TestMsgLink* m_link = nullptr;
};

TEST_F(CommCli, ChatLineRecordAndWire) {
    EXPECT_EQ(COMM_MSG_CHAT_LINE_BYTES, 284u);
    unsigned count = 0;
    const MsgSendEntry* send = CommCliSendDescs(&count);
    EXPECT_EQ(MsgPackedBytes(send[0].cmds, send[0].count), 284u);
    // The text goes out counted, so two units make 12 bytes on the wire although the record is
    // 284.
    CommCliSendChatLine(u"hi", 0x01020304);
    // u16 id 98, u32 value, u16 count 2 and the two units.
    const std::string wire = {98, 0, 4, 3, 2, 1, 2, 0, 'h', 0, 'i', 0};
    EXPECT_EQ(m_link->ClientPlain(), wire);
}

TEST_F(CommCli, LongLinesAreCutOnTheWireButKeptInTheRing) {
    const std::u16string line(200, u'x');
    CommCliSendChatLine(line.c_str(), 0);
    const auto sent = SentTexts();
    ASSERT_EQ(sent.size(), 1u);
    // The wire carries 137 of the 200 units; the ring must still give back all 200.
    EXPECT_EQ(sent[0].size(), 137u);
    EXPECT_EQ(std::u16string(CommCliGetRingLine(0)), line);
}

TEST_F(CommCli, RingWrapsAndServerAsksForItsLines) {
    // Seventeen lines run from linea to lineq. With 16 slots, line i goes to slot i % 16, so i =
    // 16 lands on slot 0 and slot 15 keeps linep.
    for (int i = 0; i < 17; ++i)
        CommCliSendChatLine((u"line" + std::u16string(1, char16_t(u'a' + i))).c_str(), 0);
    EXPECT_EQ(std::u16string(CommCliGetRingLine(0)), u"lineq") << "the 17th replaces the first";
    EXPECT_EQ(std::u16string(CommCliGetRingLine(15)), u"linep");

    // 16 is the first number past the ring: it must be refused, not wrapped to slot 0. 0xFFFFFFFF
    // checks the same for the largest value.
    const struct {
        uint32_t line;
        const char16_t* resent; // null: nothing goes to the login server
    } cases[] = {{1, u"lineb"}, {0, u"lineq"}, {16, nullptr}, {0xFFFFFFFF, nullptr}};
    for (const auto& c : cases) {
        s_resent.clear();
        // The message itself is accepted in every case; only the resend depends on the line
        // number.
        ASSERT_TRUE(m_link->Inject({COMM_SRV_RESEND, c.line}));
        ASSERT_EQ(s_resent.size(), c.resent ? 1u : 0u) << "line " << c.line;
        if (c.resent) {
            EXPECT_EQ(s_resent[0], c.resent);
        }
    }
    CommCliClear();
    s_resent.clear();
    ASSERT_TRUE(m_link->Inject({COMM_SRV_RESEND, 1}));
    EXPECT_TRUE(s_resent.empty()) << "an empty slot";
}

TEST_F(CommCli, LinesWithoutAKeyedConnectionTakeNoSlot) {
    NetCliSetGameConnectionForTest(nullptr);
    CommCliSendChatLine(u"lost", 0);
    NetCliSetGameConnectionForTest(m_link->Client());
    CommCliSendChatLine(u"kept", 0);
    EXPECT_EQ(std::u16string(CommCliGetRingLine(0)), u"kept");
    EXPECT_EQ(CommCliGetRingLine(1), nullptr);
    ASSERT_TRUE(m_link->Inject({COMM_SRV_RESEND, 0}));
    ASSERT_EQ(s_resent.size(), 1u);
    EXPECT_EQ(s_resent[0], u"kept") << "line 0 is the line the server received first";
}

TEST_F(CommCli, NoticeStringsAndPostedTexts) {
    const struct {
        uint32_t code, string;
    } cases[] = {{2, 1646}, {44, 1268}, {118, 1646}, {123, 1294}, {0, 0}, {3, 0}, {124, 0}};
    for (const auto& c : cases)
        EXPECT_EQ(CommCliGetNoticeString(c.code), c.string) << "code " << c.code;

    // The watch records only while it exists, so it must be created before the text is posted.
    CommChatWatch chat;
    const std::u16string coded = TextEncode(1646);
    CommCliPostCodedText(10, coded.c_str());
    ASSERT_NE(chat.Latest(10), nullptr);
    EXPECT_EQ(std::u16string(chat.Latest(10)), coded);
    EXPECT_EQ(chat.Latest(2), nullptr);
}

} // namespace
