#include "net/filecli/fcconn.h"

#include "base/rtl/bytes.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <initializer_list>
#include <vector>

namespace {

using Bytes = std::vector<uint8_t>;

// A server packet {sequence, type, length} with body words.
Bytes Packet(uint8_t sequence, uint8_t type, const Bytes& body) {
    Bytes packet(4);
    packet[0] = sequence;
    packet[1] = type;
    StoreU16(packet.data() + 2, uint16_t(4 + body.size()));
    packet.insert(packet.end(), body.begin(), body.end());
    return packet;
}

Bytes Words(std::initializer_list<uint32_t> words) {
    Bytes bytes;
    for (uint32_t word : words) {
        bytes.resize(bytes.size() + 4);
        StoreU32(bytes.data() + bytes.size() - 4, word);
    }
    return bytes;
}

Bytes Header(uint8_t sequence, uint32_t fileId, uint32_t outputBytes, uint32_t compressedBytes) {
    return Packet(sequence, FC_PKT_FILE_HEADER,
                  Words({fileId, outputBytes, compressedBytes, 0xC0FFEE}));
}

Bytes Concat(std::initializer_list<Bytes> parts) {
    Bytes all;
    for (const Bytes& part : parts)
        all.insert(all.end(), part.begin(), part.end());
    return all;
}

struct Recorder : IFcConnHandler {
    void OnServerInfo(uint32_t programFileId, uint32_t depTableFileId) override {
        infos.push_back({programFileId, depTableFileId});
    }
    bool OnFileReceived(const FcFileHeader& header, TArray<uint8_t>* data) override {
        files.push_back({header.fileId, Bytes(data->begin(), data->end())});
        checkValue = header.checkValue;
        return accept;
    }
    void OnCancelled(uint32_t fileId) override { cancelled.push_back(fileId); }

    std::vector<std::pair<uint32_t, uint32_t>> infos;
    std::vector<std::pair<uint32_t, Bytes>> files;
    std::vector<uint32_t> cancelled;
    uint32_t checkValue = 0;
    bool accept = true;
};

// Plays the platform's part: bytes not consumed come again with the next delivery.
struct Link {
    Link() { conn.Connected(0); }
    bool Deliver(const Bytes& bytes, unsigned nowMs = 0) {
        pending.insert(pending.end(), bytes.begin(), bytes.end());
        unsigned consumed = 0;
        const bool keep = conn.OnData(pending.data(), unsigned(pending.size()), current, nowMs,
                                      &handler, &consumed);
        pending.erase(pending.begin(), pending.begin() + consumed);
        return keep;
    }
    Bytes TakeOutput() {
        Bytes out(conn.Output()->begin(), conn.Output()->end());
        conn.Output()->SetCount(0);
        return out;
    }

    CFcConn conn;
    Recorder handler;
    Bytes pending;
    bool current = true;
};

Bytes Filler(unsigned count) {
    Bytes bytes(count);
    for (unsigned i = 0; i < count; ++i)
        bytes[i] = uint8_t(i * 7 + 3);
    return bytes;
}

TEST(FcConn, ClientPacketsHaveTheirWireBytes) {
    uint8_t hello[FC_HELLO_BYTES];
    FcWriteHello(hello);
    const Bytes expectedHello = {1, 0, 0, 0, 0, 0xF1, 0x00, 0x10, 0x00, 1, 0,
                                 0, 0, 0, 0, 0, 0,    0,    0,    0,    0};
    EXPECT_EQ(Bytes(hello, hello + FC_HELLO_BYTES), expectedHello);

    Link link;
    link.conn.SetMode(1); // mode 1's window (512) was not the one last sent
    link.conn.SendKeepAlive();
    link.conn.SendCancel();
    const FcRequestPair pairs[2] = {{0x1234, 0}, {0x2000, 0x1FFF}};
    link.conn.SendRequest(2, pairs, 5);
    const Bytes expected = Concat({
        {0xF1, 16, 12, 0},
        Words({4, 512}),
        {0xF1, 8, 4, 0},
        {0xF1, 15, 4, 0},
        {0xF2, 3, 20, 0}, // the request bumps the sequence the server has echoed
        Words({0x1234, 0, 0x2000, 0x1FFF}),
    });
    EXPECT_EQ(link.TakeOutput(), expected);
    link.conn.SendRequest(1, pairs, 6);
    EXPECT_EQ(link.TakeOutput()[0], 0xF2) << "no bump until the server echoes 0xF2";
}

TEST(FcConn, ServerInformationNamesTheProgramFile) {
    Link link;
    Bytes info = Words({0, 4097, 0x1111, 0, 0, 0, 381384});
    ASSERT_TRUE(link.Deliver(Packet(0xF1, FC_PKT_SERVER_INFO, info)));
    StoreU32(info.data() + 24, 0); // +28 empty: the program id at +12 holds
    ASSERT_TRUE(link.Deliver(Packet(0xF1, FC_PKT_SERVER_INFO, info)));
    ASSERT_EQ(link.handler.infos.size(), 2u);
    EXPECT_EQ(link.handler.infos[0], std::make_pair(381384u, 4097u));
    EXPECT_EQ(link.handler.infos[1], std::make_pair(0x1111u, 4097u));
}

TEST(FcConn, ProtocolViolationsEndTheConnection) {
    const Bytes fileHead = Header(0xF1, 9, 100, 10);
    Bytes tooLong = {0xF1, 1, 0, 0};
    StoreU16(tooLong.data() + 2, 32773);
    const struct {
        const char* what;
        Bytes bytes;
        bool current;
        bool keep;
    } cases[] = {
        {"first sequence 0xF1", Packet(0xF1, 1, Words({0})), true, true},
        {"first sequence 0xF2", Packet(0xF2, 1, Words({0})), true, true},
        {"first sequence 0xF3", Packet(0xF3, 1, Words({0})), true, false},
        {"first sequence 0xF0", Packet(0xF0, 1, Words({0})), true, false},
        {"length under 4", {0xF1, 1, 3, 0}, true, false},
        {"length over 32772", tooLong, true, false},
        {"type 16", Packet(0xF1, 16, Words({0})), true, false},
        {"type 3 has no handler", Packet(0xF1, 3, Words({0})), true, false},
        {"type 1 below its length", Packet(0xF1, 1, {}), true, false},
        {"server information below 32", Packet(0xF1, 2, Words({0, 0, 0, 0, 0, 0})), true, false},
        {"header from another server", fileHead, false, false},
        {"type 9 from another server", Packet(0xF1, 9, {}), false, false},
        {"output size 0", Header(0xF1, 9, 0, 10), true, false},
        {"output size over 63 MiB", Header(0xF1, 9, FC_MAX_FILE_BYTES + 1, 10), true, false},
        {"compressed size 0", Header(0xF1, 9, 100, 0), true, false},
        {"compressed above output", Header(0xF1, 9, 100, 101), true, false},
        {"largest sizes", Header(0xF1, 9, FC_MAX_FILE_BYTES, FC_MAX_FILE_BYTES), true, true},
        {"second header during a file", Concat({fileHead, Header(0xF1, 10, 100, 10)}), true, false},
        {"data without a header", Packet(0xF1, FC_PKT_FILE_DATA, {1}), true, false},
        {"empty data", Concat({fileHead, Packet(0xF1, FC_PKT_FILE_DATA, {})}), true, false},
        {"data past the announced size", Concat({fileHead, Packet(0xF1, 6, Filler(11))}), true,
         false},
        {"cancel answer from another server", Packet(0xF1, 15, Words({7})), false, false},
    };
    for (const auto& c : cases) {
        Link link;
        link.current = c.current;
        EXPECT_EQ(link.Deliver(c.bytes), c.keep) << c.what;
        EXPECT_TRUE(link.handler.files.empty()) << c.what;
    }
}

TEST(FcConn, FileIsDeliveredOnceWhenItsLastByteArrives) {
    Link link;
    const Bytes content = Filler(30);
    ASSERT_TRUE(link.Deliver(Header(0xF1, 0x55, 40, 30)));
    const Bytes parts[] = {Bytes(content.begin(), content.begin() + 10),
                           Bytes(content.begin() + 10, content.begin() + 29),
                           Bytes(content.begin() + 29, content.end())};
    for (const Bytes& part : parts) {
        EXPECT_TRUE(link.handler.files.empty()) << "delivered before its last byte";
        EXPECT_EQ(link.TakeOutput(), Bytes()) << "acknowledged below the window";
        ASSERT_TRUE(link.Deliver(Packet(0xF1, FC_PKT_FILE_DATA, part)));
    }
    ASSERT_EQ(link.handler.files.size(), 1u);
    EXPECT_EQ(link.handler.files[0].first, 0x55u);
    EXPECT_EQ(link.handler.files[0].second, content);
    EXPECT_EQ(link.handler.checkValue, 0xC0FFEEu);
    // Complete and not busy: acknowledged at once, without a sequence bump.
    EXPECT_EQ(link.TakeOutput(), Concat({{0xF1, 7, 8, 0}, Words({30})}));
    EXPECT_EQ(link.conn.TotalReceived(), 30u);

    link.handler.accept = false; // a file nobody asked for
    ASSERT_TRUE(link.Deliver(Header(0xF1, 0x56, 4, 4)));
    EXPECT_FALSE(link.Deliver(Packet(0xF1, FC_PKT_FILE_DATA, Filler(4))));
}

// The declared size is the server's claim: a header alone holds no storage for it, and a
// file's storage grows with its data, never past the declared size.
TEST(FcConn, FileStorageGrowsWithTheDataNotTheClaim) {
    Link link;
    ASSERT_TRUE(link.Deliver(Header(0xF1, 0x60, FC_MAX_FILE_BYTES, FC_MAX_FILE_BYTES)));
    EXPECT_LT(link.conn.FileBytesHeld(), 65536u) << "a 20-byte header reserved the claimed size";
    ASSERT_TRUE(link.Deliver(Packet(0xF1, FC_PKT_FILE_DATA, Filler(1000))));
    EXPECT_LT(link.conn.FileBytesHeld(), 65536u);

    Link whole;
    const Bytes content = Filler(200003);
    ASSERT_TRUE(whole.Deliver(Header(0xF1, 0x61, 300000, unsigned(content.size()))));
    for (size_t at = 0; at < content.size(); at += 1456) {
        const size_t end = std::min(content.size(), at + 1456);
        ASSERT_TRUE(whole.Deliver(
            Packet(0xF1, FC_PKT_FILE_DATA, Bytes(content.begin() + at, content.begin() + end))));
        EXPECT_LE(whole.conn.FileBytesHeld(), content.size());
    }
    ASSERT_EQ(whole.handler.files.size(), 1u);
    EXPECT_EQ(whole.handler.files[0].second, content);
}

TEST(FcConn, BusyConnectionAcknowledgesAtTheWindow) {
    Link link;
    link.conn.SetBusy(true);
    link.conn.SetMode(1); // window 512
    link.TakeOutput();
    ASSERT_TRUE(link.Deliver(Header(0xF1, 1, 2000, 1000)));
    ASSERT_TRUE(link.Deliver(Packet(0xF1, FC_PKT_FILE_DATA, Filler(511))));
    EXPECT_EQ(link.TakeOutput(), Bytes());
    ASSERT_TRUE(link.Deliver(Packet(0xF1, FC_PKT_FILE_DATA, Filler(1))));
    EXPECT_EQ(link.TakeOutput(), Concat({{0xF2, 7, 8, 0}, Words({512})}))
        << "the window forces a bumped acknowledgement of the unacknowledged bytes";
}

TEST(FcConn, LongPacketInThreeDeliveriesIsDispatchedOnce) {
    Link link;
    const Bytes content = Filler(1457); // a data packet of 1461 bytes
    const Bytes stream =
        Concat({Header(0xF1, 0x77, 1500, 1457), Packet(0xF1, FC_PKT_FILE_DATA, content)});
    const size_t cuts[] = {0, 20 + 100, 20 + 800, stream.size()};
    for (int i = 0; i < 3; ++i) {
        EXPECT_TRUE(link.handler.files.empty());
        ASSERT_TRUE(link.Deliver(Bytes(stream.begin() + cuts[i], stream.begin() + cuts[i + 1])));
    }
    ASSERT_EQ(link.handler.files.size(), 1u);
    EXPECT_EQ(link.handler.files[0].second, content);
    EXPECT_TRUE(link.pending.empty()) << "every byte consumed";
}

TEST(FcConn, WindowFollowsTheTurnaround) {
    const struct {
        const char* what;
        unsigned mode;
        std::vector<unsigned> turnarounds;
        unsigned window;
    } cases[] = {
        {"four fast turnarounds double", 0, {100, 100, 100, 100}, 0x8000},
        {"four slow turnarounds halve", 0, {25000, 25000, 25000, 25000}, 0x2000},
        {"a middling one resets the streak", 0, {100, 100, 100, 15000, 100, 100, 100}, 0x4000},
        {"a slow one after fast ones resets", 0, {100, 25000, 100, 100, 100}, 0x4000},
        {"never below 512", 1, {1000, 1000, 1000, 1000}, 512},
        {"never above 32768", 0, {1, 1, 1, 1, 1, 1, 1, 1}, 0x8000},
    };
    for (const auto& c : cases) {
        Link link;
        link.conn.SetMode(c.mode);
        link.TakeOutput();
        unsigned now = 0;
        uint8_t sequence = 0xF1;
        const FcRequestPair pair = {1, 0};
        for (unsigned turnaround : c.turnarounds) {
            link.conn.SendRequest(1, &pair, now);
            ++sequence;
            now += turnaround;
            ASSERT_TRUE(link.Deliver(Packet(sequence, 1, Words({0})), now)) << c.what;
        }
        EXPECT_EQ(link.conn.Window(c.mode), c.window) << c.what;
        const Bytes out = link.TakeOutput();
        Bytes windowPacket = {FC_PKT_WINDOW, 12, 0};
        const Bytes body = Words({4, c.window});
        windowPacket.insert(windowPacket.end(), body.begin(), body.end());
        const bool sent = std::search(out.begin(), out.end(), windowPacket.begin(),
                                      windowPacket.end()) != out.end();
        EXPECT_EQ(sent, c.window != (c.mode ? 512u : 0x4000u))
            << c.what << ": a window packet goes out exactly when the window changed";
    }
}

TEST(FcConn, CancelAnswerNamesTheFile) {
    Link link;
    ASSERT_TRUE(link.Deliver(Packet(0xF1, FC_PKT_CANCELLED, Words({0x4242}))));
    EXPECT_EQ(link.handler.cancelled, std::vector<uint32_t>{0x4242});
}

} // namespace
