/*
 * Checks the message codec from both ends: messages sent on one keyed connection are compared with
 * expected wire bytes, and wire bytes fed to another are compared with the records its handler
 * receives. The fixture registers one channel with five descriptors for both directions and
 * rebuilds both connections for each test. Handlers copy each record into a list, so tests can
 * look at number, order and content. Further tests cover cut blocks, refused input, fatal misuse
 * by the sender and, on a channel of its own, the moment a full send buffer is written.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "base/rtl/bytes.h"
#include "net/msg/msgtest.h"

// Its own namespace, so batch-compiled test files never share helper names.
namespace msgcodec_test {

namespace {

// The count and shift mean different things by type: bytes on the wire for types 4 and 8, the
// largest number of characters for 7, of elements for 11, and of items for 12.
constexpr uint32_t F(uint32_t type, uint32_t count, uint32_t shift = 0) {
    return MsgField(type, count, shift);
}

// Every field type in one message, and small ones for the stream cases.
const uint32_t s_all[] = {1,        F(0, 0),  F(1, 0),  F(2, 0),     F(3, 0),   F(4, 3),
                          F(8, 1),  F(5, 3),  F(9, 2),  F(11, 4, 1), F(6, 0),   F(7, 4, 1),
                          F(11, 3), F(10, 0), F(12, 2), F(4, 2),     F(7, 2, 1)};
const uint32_t s_word[] = {2, F(0, 0)};
const uint32_t s_text[] = {3, F(7, 4, 1)};
// One value, then a list of up to 3 items holding one value each: the last field belongs to the
// item, not to the message.
const uint32_t s_list[] = {4, F(0, 0), F(12, 3), F(0, 0)};
const uint32_t s_bare[] = {5};

struct Received {
    std::vector<std::string> records;
    bool refuse = false;
};
Received* s_received;

// The counts are the lengths of the tables above, kept by hand here and again in s_send and
// s_recv; a field added to a table must be counted in all three.
uint32_t RecordBytesOf(uint32_t id) {
    const uint32_t* table[] = {nullptr, s_all, s_word, s_text, s_list, s_bare};
    const unsigned counts[] = {0, 17, 2, 2, 4, 1};
    return MsgRecordBytes(table[id], counts[id], 4096);
}

// The record lives in the connection and is overwritten by the next message, so it is copied. The
// explicit length keeps the zero bytes inside it.
int Keep(const uint8_t* record, void* user) {
    auto* received = static_cast<Received*>(user);
    received->records.emplace_back(reinterpret_cast<const char*>(record),
                                   RecordBytesOf(LoadU32(record)));
    // Zero tells the decoder to drop the connection.
    return !received->refuse;
}

const MsgSendEntry s_send[] = {{s_all, 17}, {s_word, 2}, {s_text, 2}, {s_list, 4}, {s_bare, 1}};
const MsgRecvEntry s_recv[] = {
    {s_all, 17, Keep}, {s_word, 2, Keep}, {s_text, 2, Keep}, {s_list, 4, Keep}, {s_bare, 1, Keep}};

constexpr uint32_t CHANNEL = 60;

// Bytes from a little table of u8/u16/u32 pieces.
struct Bytes {
    std::string s;
    Bytes& u8(uint32_t v) { return put(v, 1); }
    Bytes& u16(uint32_t v) { return put(v, 2); }
    Bytes& u32(uint32_t v) { return put(v, 4); }
    Bytes& raw(const std::string& v) {
        s += v;
        return *this;
    }
    // Appends the n low bytes, lowest first: put(0xABCDEF, 3) adds EF CD AB.
    Bytes& put(uint32_t v, unsigned n) {
        for (unsigned k = 0; k < n; ++k)
            s += char(v >> (8 * k));
        return *this;
    }
};

class MsgCodec : public ::testing::Test {
protected:
    void SetUp() override {
        // The channel must exist before the connections, which are made on it; TearDown goes the
        // other way round.
        MsgChannelRegister(CHANNEL, 0, s_send, 5, s_recv, 5);
        sender = TestKeyedConn(CHANNEL, 0, &wire);
        receiver = TestKeyedConn(CHANNEL, 0, &unused);
        s_received = &received;
    }
    void TearDown() override {
        MsgConnDestroy(sender, false, 0);
        MsgConnDestroy(receiver, false, 0);
        MsgChannelUnregister(CHANNEL, 0);
    }
    std::string Sent() {
        // Without the flush a short message would stay in the send buffer and the wire would be
        // empty.
        MsgConnFlush(sender);
        return TestCipher(wire.bytes);
    }
    // Feeds plain bytes, ciphered as the receive stream expects, in blocks of step bytes.
    int Feed(const std::string& plain, size_t step) {
        // The text is ciphered whole and cut afterwards, so the block size cannot change the bytes
        // the receiver sees. A receiver's stream moves on with each block, so a second call on the
        // same one would not line up.
        const std::string ciphered = TestCipher(plain);
        int result = 1;
        for (size_t at = 0; at < ciphered.size(); at += step) {
            const size_t n = std::min(step, ciphered.size() - at);
            // The address of received is the user pointer that Keep gets back.
            result = MsgConnRecv(receiver, ciphered.data() + at, unsigned(n), &received);
            if (!result)
                break;
        }
        return result;
    }
    TestWire wire;
    TestWire unused;
    MsgConn* sender = nullptr;
    MsgConn* receiver = nullptr;
    Received received;
};

// The every-type message on the wire and as a record.
const char16_t s_hi[] = u"Hi!";
const uint16_t s_words[] = {0x1122, 0x3344};
const uint8_t s_three[] = {0xA1, 0xA2, 0xA3};

// The message takes 67 bytes here. Counts and string lengths are two bytes, the list count is one,
// strings have no terminator, and unused array or string room is absent.
std::string AllWire() {
    return Bytes()
        .u16(1)
        .u32(0x01020304)
        .u32(5)
        .u32(6)
        .u32(7)
        .u32(8)
        .u32(9)
        .u32(10)
        .put(0xABCDEF, 3)
        .u8(0x7F)
        .raw("\xA1\xA2\xA3")
        .raw("\xB1\xB2")
        .u16(2)
        .u16(0x1122)
        .u16(0x3344)
        .u16(3)
        .u16('H')
        .u16('i')
        .u16('!')
        .u16(1)
        .raw("\xC1")
        .u8(2)
        .u16(0xBEEF)
        .u16(1)
        .u16('a')
        .u16(0xF00D)
        .u16(0)
        .s;
}

// The same message takes 100 bytes as a record: the id, counts and short integers are widened to
// four bytes, and arrays and strings fill their whole reserve. Nothing is aligned, so the first
// array count sits at offset 45.
std::string AllRecord() {
    Bytes b;
    b.u32(1).u32(0x01020304).u32(5).u32(6).u32(7).u32(8).u32(9).u32(10);
    b.u32(0xABCDEF).u32(0x7F).raw("\xA1\xA2\xA3").raw("\xB1\xB2");
    // Two of at most four 16-bit elements are present; the two zeros are the rest of the reserve.
    // The decoder does not write that part, so the comparison relies on a record still zeroed from
    // the connection's creation.
    b.u32(2).u16(0x1122).u16(0x3344).u16(0).u16(0);
    b.u16('H').u16('i').u16('!').u16(0);
    b.u32(1).raw("\xC1").raw(std::string(2, '\0'));
    b.u32(2).u32(0xBEEF).u16('a').u16(0).u32(0xF00D).u16(0).u16(0);
    b.raw(std::string(8, '\0')); // the reserve of the third list item
    return b.s;
}

TEST_F(MsgCodec, EveryFieldTypeEncodesFromSlots) {
    const char16_t a[] = u"a";
    const char16_t none[] = u"";
    const uint8_t c1[] = {0xC1};
    // One slot per value, in descriptor order, so the type 3 field alone takes three. Byte fields,
    // arrays and strings pass a pointer, and list items simply follow their count.
    const uintptr_t slots[] = {1,
                               0x01020304,
                               5,
                               6,
                               7,
                               8,
                               9,
                               10,
                               0xABCDEF,
                               0x7F,
                               uintptr_t(s_three),
                               uintptr_t("\xB1\xB2"),
                               2,
                               uintptr_t(s_words),
                               uintptr_t(s_hi),
                               1,
                               uintptr_t(c1),
                               2,
                               0xBEEF,
                               uintptr_t(a),
                               0xF00D,
                               uintptr_t(none)};
    MsgSend(sender, slots, sizeof(slots) / sizeof(slots[0]));
    EXPECT_EQ(Sent(), AllWire());
}

TEST_F(MsgCodec, EveryFieldTypeEncodesFromPackedRecord) {
    const std::string record = AllRecord();
    // The list allows 2 items, so a packed record ends after the second, at 92 bytes; the received
    // record has 8 bytes more.
    const std::string packed = record.substr(0, record.size() - 8);
    ASSERT_EQ(packed.size(), MsgPackedBytes(s_all, 17));
    MsgSendPacked(sender, unsigned(packed.size()), packed.data());
    EXPECT_EQ(Sent(), AllWire());
}

TEST_F(MsgCodec, EveryFieldTypeDecodesToRecord) {
    ASSERT_EQ(Feed(AllWire(), 4096), 1);
    ASSERT_EQ(received.records.size(), 1u);
    EXPECT_EQ(received.records[0], AllRecord());
}

TEST_F(MsgCodec, OneBytePerCallDispatchesOnceAtTheEnd) {
    const std::string wireBytes = AllWire();
    const std::string ciphered = TestCipher(wireBytes);
    for (size_t at = 0; at < ciphered.size(); ++at) {
        // Checked before each byte, so the record may appear only with the last one. That byte
        // completes the zero length of the final string, which must finish the message without
        // waiting for more input.
        ASSERT_EQ(received.records.size(), 0u) << "dispatched before byte " << at;
        ASSERT_EQ(MsgConnRecv(receiver, ciphered.data() + at, 1, &received), 1);
    }
    ASSERT_EQ(received.records.size(), 1u);
    EXPECT_EQ(received.records[0], AllRecord());
}

TEST_F(MsgCodec, SeveralMessagesInOneBlockInOrder) {
    // The message with id 5 has no fields, so it must be dispatched from its id alone, between two
    // others.
    const std::string plain = Bytes().u16(2).u32(11).u16(5).u16(2).u32(22).u16(3).u16(1).u16('x').s;
    ASSERT_EQ(Feed(plain, plain.size()), 1);
    ASSERT_EQ(received.records.size(), 4u);
    EXPECT_EQ(LoadU32(received.records[0].data() + 4), 11u);
    EXPECT_EQ(LoadU32(received.records[1].data()), 5u);
    EXPECT_EQ(LoadU32(received.records[2].data() + 4), 22u);
    EXPECT_EQ(LoadU16(received.records[3].data() + 4), 'x');
}

TEST_F(MsgCodec, ServerFaultsDropTheConnection) {
    struct Case {
        const char* what;
        std::string plain;
        int result;
        size_t dispatched;
    };
    // The limits come from the tables: s_text allows 3 characters plus the terminator, s_list 3
    // items. In the array case the 37 filler bytes cover the fields of s_all before its first
    // count (28 + 3 + 1 + 3 + 2), so the 5 is read as that count, where 4 is the most.
    const Case cases[] = {
        {"string of N - 1 is kept", Bytes().u16(3).u16(3).u16('a').u16('b').u16('c').s, 1, 1},
        {"string of N", Bytes().u16(3).u16(4).u16('a').u16('b').u16('c').u16('d').s, 0, 0},
        {"id without a descriptor", Bytes().u16(2).u32(1).u16(0).s, 0, 1},
        {"id beyond every table", Bytes().u16(0xFFFF).s, 0, 0},
        {"array count above N", Bytes().u16(1).raw(std::string(37, 'x')).u16(5).s, 0, 0},
        {"list count above N", Bytes().u16(4).u32(1).u8(4).s, 0, 0},
    };
    for (const Case& c : cases) {
        // A receiver that has failed refuses everything after, so each case needs a new pair.
        // Tearing down first releases the pair made by the previous SetUp, and the last pair is
        // left for the framework's own TearDown.
        TearDown();
        // The list is a member of the fixture and survives the rebuild.
        received.records.clear();
        SetUp();
        EXPECT_EQ(Feed(c.plain, c.plain.size()), c.result) << c.what;
        EXPECT_EQ(received.records.size(), c.dispatched) << c.what;
        if (c.result) {
            // The string starts after the four-byte id, and its three characters take 6 bytes.
            EXPECT_EQ(LoadU16(received.records[0].data() + 4 + 6), 0) << "zero-terminated";
        } else {
            // The receiver's stream has already moved on, but that does not matter: MsgConnRecv
            // returns 0 before it deciphers anything.
            const std::string more = TestCipher(Bytes().u16(5).s);
            EXPECT_EQ(MsgConnRecv(receiver, more.data(), 2, &received), 0)
                << c.what << ": blocks after a failure are refused";
        }
    }
}

TEST_F(MsgCodec, HandlerRefusalDrops) {
    received.refuse = true;
    // Both messages fit in one block of 4 bytes, so the second is already deciphered when the
    // first is refused.
    EXPECT_EQ(Feed(Bytes().u16(5).u16(5).s, 4), 0);
    EXPECT_EQ(received.records.size(), 1u) << "the message after the refused one is not read";
}

TEST_F(MsgCodec, EmptyListEndsTheMessage) {
    // The id, the plain value and an item count of 0; no item slots follow.
    const uintptr_t slots[] = {4, 77, 0};
    MsgSend(sender, slots, 3);
    const std::string plain = Sent();
    EXPECT_EQ(plain, Bytes().u16(4).u32(77).u8(0).s);
    // A message without fields follows at once. If the empty list still waited for an item, the id
    // 5 would be taken for item data.
    ASSERT_EQ(Feed(plain + Bytes().u16(5).s, 1), 1);
    ASSERT_EQ(received.records.size(), 2u);
    EXPECT_EQ(LoadU32(received.records[0].data() + 8), 0u) << "item count 0 in the record";
    EXPECT_EQ(LoadU32(received.records[1].data()), 5u);
}

TEST_F(MsgCodec, SendBeforeKeyIsDropped) {
    uint32_t secret = 7;
    unsigned paramsBytes = 0;
    const uint8_t* params = MsgGetServerParams(&paramsBytes);
    // With a null socket no public value is written, and no handshake reply is fed in, so the
    // connection stays in handshake mode.
    MsgConn* early = MsgConnCreate(nullptr, CHANNEL, nullptr, paramsBytes, params, 4, &secret);
    ASSERT_NE(early, nullptr);
    EXPECT_EQ(MsgConnGetMode(early), MSGCONN_MODE_HANDSHAKE);
    const uintptr_t slots[] = {2, 1};
    MsgSend(early, slots, 2);
    // Nothing may be kept for later, not even the id: the mode is tested before the first byte is
    // buffered.
    EXPECT_EQ(MsgConnGetBuffered(early), 0u);
    MsgConnDestroy(early, false, 0);
}

using MsgCodecDeathTest = MsgCodec;

// Each EXPECT_DEATH runs its statement in a child process, so what a failing call has already
// buffered does not reach the next one.
TEST_F(MsgCodecDeathTest, MessagesNotMatchingTheirDescriptorAreFatal) {
    const uintptr_t shortSlots[] = {2};
    const uintptr_t longSlots[] = {2, 1, 2};
    const char16_t tooLong[] = u"abcd";
    // Four characters where the descriptor allows 4 including the terminator, so the search for
    // the end stops at 4 and the assertion fires.
    const uintptr_t longText[] = {3, uintptr_t(tooLong)};
    const uintptr_t tooMany[] = {4, 1, 4, 1, 2, 3, 4};
    // Packed, this message takes 8 bytes, the id and one value; passing 12 leaves 4 unread.
    uint8_t record[12] = {2};
    EXPECT_DEATH(MsgSend(sender, shortSlots, 1), "MsgDefErr: 2");
    EXPECT_DEATH(MsgSend(sender, longSlots, 3), "MsgDefErr: 2");
    EXPECT_DEATH(MsgSend(sender, longText, 2), "strLen < MSG_FIELD_COUNT_GET");
    EXPECT_DEATH(MsgSend(sender, tooMany, 7), "structCount <= MSG_FIELD_COUNT_GET");
    EXPECT_DEATH(MsgSendPacked(sender, 12, record), "MsgDefErr: 2");
    EXPECT_DEATH(MsgSendPacked(sender, 3, record), "bytes >= sizeof\\(dword\\)");
}

} // namespace

namespace {

// With the two-byte id this makes 1,460 bytes, exactly one send buffer; s_over makes one byte
// more.
const uint32_t s_fill[] = {10, MsgField(MSG_FIELD_BYTES, 1458)};
const uint32_t s_over[] = {11, MsgField(MSG_FIELD_BYTES, 1459)};

TEST(MsgSendBuffer, FullBufferGoesAtOnce) {
    // Bit 7 of the channel number allows send fields above 512 bytes.
    constexpr uint32_t WIDE_CHANNEL = 0x80 | 62;
    const MsgSendEntry send[] = {{s_fill, 2}, {s_over, 2}};
    MsgChannelRegister(WIDE_CHANNEL, 0, send, 2, nullptr, 0);
    TestWire wire;
    MsgConn* conn = TestKeyedConn(WIDE_CHANNEL, 0, &wire);
    const std::string bytes(1459, 'b');

    const uintptr_t fill[] = {10, uintptr_t(bytes.data())};
    MsgSend(conn, fill, 2);
    // No flush has been called yet: filling the last byte is what triggers the write.
    EXPECT_EQ(wire.bytes.size(), 1460u) << "exactly 1,460 bytes are sent at once";
    EXPECT_EQ(MsgConnGetBuffered(conn), 0u);

    const uintptr_t over[] = {11, uintptr_t(bytes.data())};
    MsgSend(conn, over, 2);
    EXPECT_EQ(wire.bytes.size(), 2920u) << "1,461 bytes send 1,460";
    // The odd byte waits for more data or a flush.
    EXPECT_EQ(MsgConnGetBuffered(conn), 1u);
    MsgConnFlush(conn);
    ASSERT_EQ(wire.bytes.size(), 2921u);
    const std::string plain = TestCipher(wire.bytes);
    // The length is given because the id's second byte is zero and would end a plain string
    // literal.
    EXPECT_EQ(plain.substr(0, 2), std::string("\x0A\x00", 2));
    // The second message starts at 1460, right where the first buffer ended, so this also shows
    // that the cipher stream runs on across separate writes.
    EXPECT_EQ(plain.substr(1460, 2), std::string("\x0B\x00", 2));
    EXPECT_EQ(plain.substr(1462), bytes);

    MsgConnDestroy(conn, false, 0);
    MsgChannelUnregister(WIDE_CHANNEL, 0);
}

} // namespace

} // namespace msgcodec_test
