// The login connection, the login road and the account against the loopback login server.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>

#include "base/file/fileapi.h"
#include "base/rtl/compress/cmpapi.h"
#include "base/rtl/crc.h"
#include "base/rtl/str.h"
#include "base/services/bignum.h"
#include "hv/net/cli/netcliproto.h"
#include "hv/net/cli/netclitest.h"
#include "net/gamelib/gmapi.h"
#include "net/msg/msgkey.h"

namespace {

using namespace netclitest;

// The tests on this fixture start a loopback peer, then the client, and pump until a record
// reaches the peer or an event reaches the client. Records are read back by message id and events
// by type, and both pile up during a test, so a later step picks its own by index or by a grown
// count. FakeLoginConn needs no peer: it calls the login connection procedure directly.
class NetCliLoginConn : public NetCliTest {};

// Gives a copy of the record at that index among those with this id, or an empty vector when too
// few have come. Callers read at fixed offsets, so they must first have waited for the record. A
// record begins with its u32 id, which puts the first field at offset 4.
std::vector<uint8_t> Received(LoginPeer* peer, uint32_t id, unsigned index = 0) {
    const auto records = LoginPeerReceived(peer, id);
    return index < records.size() ? records[index] : std::vector<uint8_t>();
}

// Wraps the bytes in an Event so that records and character summaries are decoded by the same Text
// as events. The offset counts bytes, while chars counts UTF-16 units.
std::u16string TextAt(const std::vector<uint8_t>& record, unsigned offset, unsigned chars) {
    return Event{0, 0, record}.Text(offset, chars);
}

TEST_F(NetCliLoginConn, HandshakeHelloAndKeepAlive) {
    StartLoginPeer();
    ASSERT_TRUE(StartClient());
    // Indexes without pumping, so it relies on StartClient returning true only once the hello
    // event has been seen.
    EXPECT_EQ(Seen(NETCLI_EVENT_SERVER_HELLO)[0].Word(0), LOGINPEER_HELLO_VALUE);
    // The words are little-endian: DB 91 00 00 reads as 0x000091DB, which is 37339, the build
    // number that record 2 repeats below.
    const std::vector<uint8_t> preamble = {0x00, 0x04, 0x0C, 0x00, 0xDB, 0x91, 0x00, 0x00,
                                           0x01, 0x00, 0x00, 0x00, 0x04, 0x00, 0x00, 0x00};
    EXPECT_EQ(LoginPeerPreamble(login), preamble) << "login preamble {0x000C0400, 37339, 1, 4}";

    // Only record 35 is waited for; record 2 is read without a wait of its own, so it must have
    // arrived by then.
    ASSERT_TRUE(Pump([&] { return !LoginPeerReceived(login, 35).empty(); }));
    EXPECT_EQ(LoadU32(Received(login, 2).data() + 4), 37339u) << "build number after the names";
    uint8_t machineId[16];
    NetCliGetMachineId(machineId);
    EXPECT_EQ(std::memcmp(Received(login, 2).data() + 8, machineId, 16), 0);
    EXPECT_EQ(LoadU32(Received(login, 35).data() + 4), 0u) << "no chat filter held: checksum 0";

    // The keep-alive went out on becoming current, odd, and again when its timer fires.
    ASSERT_TRUE(Pump([&] { return !LoginPeerReceived(login, 0).empty(); }));
    EXPECT_EQ(LoadU32(Received(login, 0).data() + 4) & 1, 1u);
    ASSERT_EQ(TheEnv().timers.size(), 1u);
    // Both bounds are strict: a delay of exactly 120 seconds fails, and so does one that is a full
    // millisecond longer.
    EXPECT_GT(TheEnv().timers[0].seconds, 120.0f);
    EXPECT_LT(TheEnv().timers[0].seconds, 120.001f);
    ASSERT_TRUE(FireTimer(TheEnv().timers[0].handler));
    ASSERT_TRUE(Pump([&] { return LoginPeerReceived(login, 0).size() == 2; }));
    EXPECT_EQ(LoadU32(Received(login, 0, 1).data() + 4) & 1, 1u);

    uint32_t value = 0;
    EXPECT_EQ(NetCliGetServerStatus(&value), 0);
    EXPECT_EQ(value, LOGINPEER_HELLO_VALUE);

    // Language: out of range and unchanged send nothing.
    NetCliSetLanguage(11);
    // Of the three calls only this one sends: 11 is out of range and the second 3 changes nothing,
    // hence the single record 22 below.
    NetCliSetLanguage(3);
    NetCliSetLanguage(3);
    // The argument is cut to its low byte, 0x1FF to 0xFF. This message is sent after the language
    // calls, so once record 38 is in, a surplus record 22 would have been counted too.
    NetCliSendByte(0x1FF);
    ASSERT_TRUE(Pump([&] { return !LoginPeerReceived(login, 38).empty(); }));
    ASSERT_EQ(LoginPeerReceived(login, 22).size(), 1u);
    EXPECT_EQ(LoadU32(Received(login, 22).data() + 4), 3u);
    EXPECT_EQ(LoadU32(Received(login, 38).data() + 4), 0xFFu);
    EXPECT_EQ(NetCliGetLanguage(), 3u);
}

// A login connection made without a socket and keyed by hand: what a server would send
// it, given the secret its connect event carried.
struct FakeLoginConn {
    // Raises the connect event with known random bytes, then runs the key exchange on the same
    // bytes and the server's parameters. Both sides so reach the same shared value, and material
    // holds the part that hides the key in Hello.
    explicit FakeLoginConn(uint32_t connId) {
        NetConnectedEvent event{};
        event.connId = connId;
        // The bytes differ by connection: 71 * 31 = 2201 starts at 153 after the cut to a byte,
        // and 72 * 31 = 2232 starts at 184.
        for (unsigned i = 0; i < NETCLI_RANDOM_BYTES; ++i)
            event.random[i] = uint8_t(connId * 31 + i);
        // The procedure keeps its connection in slot, and the same slot must be passed with the
        // later data and destroy calls.
        accepted = NetCliLoginProc(NETCONN_CONNECTED, nullptr, sizeof(event), &event, &slot);
        unsigned paramsBytes = 0;
        const uint8_t* params = MsgGetServerParams(&paramsBytes);
        CBigNum shared;
        CBigNum publicValue;
        MsgKeyExchangeCompute(paramsBytes, params, NETCLI_RANDOM_BYTES, event.random, &shared,
                              &publicValue);
        unsigned sharedBytes = 0;
        const uint8_t* sharedData = shared.GetBytes(&sharedBytes);
        // A shared value shorter than the key is filled up with zeros, so material is set to its
        // full length.
        for (unsigned i = 0; i < MSG_KEY_BYTES; ++i)
            material[i] = i < sharedBytes ? sharedData[i] : 0;
    }
    // This runs for a refused connection as well, so the destroy call also gets a slot as the
    // refusal left it.
    ~FakeLoginConn() { NetCliLoginProc(NETCONN_DESTROY, nullptr, 0, nullptr, &slot); }
    // The key record, then the ciphered hello {a, b, 0, 0}; false when the client dropped it.
    bool Hello(uint32_t a, uint32_t b) {
        uint8_t key[MSG_KEY_BYTES];
        std::vector<uint8_t> block = {1, 22};
        // The key travels XORed with material, and the client gets it back by the same XOR. The
        // hello is then ciphered with the key itself, not with material.
        for (unsigned i = 0; i < MSG_KEY_BYTES; ++i) {
            key[i] = uint8_t(0xA0 + i);
            block.push_back(key[i] ^ material[i]);
        }
        // The 18 bytes are a u16 id of 1 and four u32 values: 2 + 4 * 4. Only a and b are stored;
        // the last two stay zero from the initializer.
        uint8_t hello[18] = {1, 0};
        StoreU32(hello + 2, a);
        StoreU32(hello + 6, b);
        Rc4State cipher;
        MsgCipherInit(&cipher, MSG_KEY_BYTES, key);
        uint8_t ciphered[sizeof(hello)];
        MsgCipherApply(&cipher, sizeof(hello), hello, ciphered);
        block.insert(block.end(), ciphered, ciphered + sizeof(ciphered));
        // The key record and the ciphered hello go in as one block, so the client must go on with
        // the bytes left over after the key record.
        return NetCliLoginProc(NETCONN_DATA, nullptr, unsigned(block.size()), block.data(),
                               &slot) != 0;
    }
    void* slot = nullptr;
    int accepted = 0;
    uint8_t material[MSG_KEY_BYTES];
};

TEST_F(NetCliLoginConn, HelloOnASecondConnectionOnlyUpdatesTheServerValue) {
    NetCliLoginRegister();
    {
        FakeLoginConn first(71);
        FakeLoginConn second(72);
        ASSERT_TRUE(first.accepted && second.accepted) << "neither is current yet: both kept";
        uint32_t connId = 0;
        // Accepted connections are not enough: the status stays pending until a hello has made one
        // of them current.
        EXPECT_EQ(NetCliLoginConnStatus(&connId), NET_PENDING);

        // The first value of a hello becomes the challenge and the second the server value, so the
        // different pairs show below which hello each one came from.
        ASSERT_TRUE(first.Hello(0x1111, 5));
        EXPECT_EQ(NetCliLoginConnStatus(&connId), 0);
        EXPECT_EQ(connId, 71u) << "the first hello makes its connection current";
        EXPECT_EQ(NetCliLoginChallenge(), 0x1111u);

        ASSERT_TRUE(second.Hello(0x2222, 6));
        EXPECT_EQ(NetCliLoginConnStatus(&connId), 0);
        EXPECT_EQ(connId, 71u) << "a hello on the second connection does not take over";
        EXPECT_EQ(NetCliLoginChallenge(), 0x1111u);
        uint32_t value = 0;
        EXPECT_EQ(NetCliGetServerStatus(&value), 0);
        EXPECT_EQ(value, 6u) << "but the server value is the second hello's";
        ASSERT_TRUE(Pump([] { return Seen(NETCLI_EVENT_SERVER_HELLO).size() == 2; }));
        EXPECT_EQ(Seen(NETCLI_EVENT_SERVER_HELLO)[0].Word(0), 5u);
        EXPECT_EQ(Seen(NETCLI_EVENT_SERVER_HELLO)[1].Word(0), 6u);

        FakeLoginConn third(73);
        EXPECT_FALSE(third.accepted) << "a socket connecting while one is current is refused";
    }
    // The inner scope has ended, so the fake connections are destroyed before the login side is
    // unregistered and reset.
    NetCliLoginUnregister();
    NetCliLoginReset();
}

TEST_F(NetCliLoginConn, LoginPeerVariantsOfTheRoad) {
    LoginPeerConfig config;
    config.emailStatus = 3;
    config.eulaVersion = 9;
    config.matrixRequest = true;
    StartLoginPeer(config);
    ASSERT_TRUE(StartClient());
    ASSERT_TRUE(LogIn());
    const Event event = Seen(NETCLI_EVENT_LOGIN)[0];
    EXPECT_EQ(event.Word(208), 3u);
    EXPECT_EQ(event.Word(272), 9u);
    EXPECT_EQ(event.Word(288), 1u) << "the matrix card is asked";
    // This word is 0 when no card is asked, too, so the word at 288 is what tells the two cases
    // apart.
    EXPECT_EQ(event.Word(292), 0u);
    EXPECT_EQ(event.Word(296), 40u);
    EXPECT_EQ(event.Word(300), 80u);
}

TEST_F(NetCliLoginConn, LoginRoadFillsTheAccount) {
    LoginPeerConfig config;
    config.accountData = {9, 8, 7};
    StartLoginPeer(config);
    ASSERT_TRUE(StartClient());
    ASSERT_TRUE(LogIn());
    // A copy of the first login event, so the logins made further down do not change what is
    // checked here.
    const Event event = Seen(NETCLI_EVENT_LOGIN)[0];
    ASSERT_EQ(event.data.size(), NET_LOGIN_RECORD_BYTES);
    EXPECT_EQ(event.Word(0), 0u);
    // The address field is 64 UTF-16 units, 128 bytes, so the name field starts at 4 + 128 = 132.
    EXPECT_EQ(event.Text(4, 64), u"tester@example.com");
    EXPECT_EQ(event.Text(132, 20), u"Aria") << "no name asked: the first character";
    EXPECT_EQ(event.Word(196), LOGINPEER_TERRITORY);
    EXPECT_EQ(event.Word(208), LOGINPEER_EMAIL_STATUS);
    EXPECT_EQ(event.Word(212), 7u);
    EXPECT_EQ(event.Word(216), 0x40u);
    EXPECT_EQ(NetCliGetAccountKind(), 0x40u) << "the account kind is the reply's account flags";
    // Offsets 220 and 251 are the two ends of a 32-byte stretch that stops just before the word at
    // 252.
    EXPECT_EQ(event.data[220], 0xAC);
    EXPECT_EQ(event.data[251], 0xCC);
    EXPECT_EQ(event.Word(252), 0u);
    EXPECT_EQ(LoadU64(event.data.data() + 256), 0x8000000000000001ull);
    EXPECT_EQ(LoadU64(event.data.data() + 264), 2ull);
    EXPECT_EQ(event.Word(272), LOGINPEER_EULA_VERSION);
    EXPECT_EQ(event.Word(276), 3u);
    EXPECT_EQ(event.Word(280), 100u);
    EXPECT_EQ(event.Word(284), 200u);
    EXPECT_EQ(event.Word(288), 0u) << "no matrix card asked by default";
    EXPECT_EQ(event.data[292], 0);

    // The login state follows the login event.
    const auto& seen = TheEnv().seen;
    auto loginEvent = std::find_if(seen.begin(), seen.end(),
                                   [](const Event& e) { return e.type == NETCLI_EVENT_LOGIN; });
    // The search starts at the login event, so a state event posted before it does not count. If
    // there were no login event, both iterators would be the end and the assertion below would
    // fail.
    auto state = std::find_if(loginEvent, seen.end(),
                              [](const Event& e) { return e.type == NETCLI_EVENT_LOGIN_STATE; });
    ASSERT_NE(state, seen.end()) << "event 43 after event 14";
    EXPECT_EQ(state->Word(0), 1u);
    EXPECT_TRUE(NetCliIsLoggedIn());

    uint8_t info[NET_CHARACTER_INFO_BYTES];
    ASSERT_TRUE(NetCliGetCharacter(1, info));
    EXPECT_EQ(TextAt(std::vector<uint8_t>(info, info + sizeof(info)), 24, 20), u"Bram");
    EXPECT_EQ(LoadU32(info + 128), 6u);
    EXPECT_EQ(LoadU32(info + 4), 37u) << "a version-6 character record";
    EXPECT_TRUE(NetCliGetCharacter(2, info));
    // The index counts from 0, so LOGINPEER_CHARACTERS is one past the last character. The call
    // returns false and leaves an empty name in the buffer, which held character 2 just before.
    EXPECT_FALSE(NetCliGetCharacter(LOGINPEER_CHARACTERS, info));
    EXPECT_EQ(info[24], 0);
    NetCliFindCharacter(nullptr, info);
    EXPECT_EQ(LoadU32(info + 4), 37u) << "the current character's summary bytes";
    EXPECT_EQ(NetCliGetProductCount(3), 9u);
    EXPECT_EQ(NetCliGetProductCount(7), 2u);
    EXPECT_EQ(NetCliGetProductCount(LOGINPEER_SLOT_PRODUCT), LOGINPEER_SLOT_PRODUCT_COUNT);
    // A product the account does not hold answers 0, not an error.
    EXPECT_EQ(NetCliGetProductCount(5), 0u);
    EXPECT_EQ(NetCliGetAccountTerritory(), int32_t(LOGINPEER_TERRITORY));
    TArray<uint8_t> data;
    NetCliGetAccountData(&data);
    ASSERT_EQ(data.Count(), 3u);
    EXPECT_EQ(data[0], 9);

    // A second login on the same connection sends the system information only once; a wrong
    // password fails with the server's code for the token.
    ASSERT_TRUE(LogIn());
    // LogIn returns true for the wrong password as well: it tells that a login event came, and the
    // outcome is in word 0 of that event. This is the third login, hence index 2.
    ASSERT_TRUE(LogIn(u"tester@example.com", u"wrong"));
    EXPECT_EQ(Seen(NETCLI_EVENT_LOGIN)[2].Word(0), LOGINPEER_RESULT_BAD_TOKEN);
    ASSERT_EQ(LoginPeerReceived(login, 15).size(), 1u);
    EXPECT_EQ(LoadU32(Received(login, 15).data() + 4), 92u);

    // Logout cancels, says so to the server and forgets the characters.
    NetCliLogout();
    ASSERT_TRUE(Pump([&] { return !LoginPeerReceived(login, 13).empty(); }));
    EXPECT_FALSE(NetCliIsLoggedIn());
    EXPECT_FALSE(NetCliGetCharacter(0, info));
}

// Scripted login-client tables: each replaces one answer of the stand-in.
uint32_t LoginStatus42(const char16_t*, const char16_t*, const char*) {
    PortalQueue(PORTAL_NOTIFY_LOGIN, 42, 0, nullptr, nullptr, 0);
    return 0;
}
// The last two arguments are the account names and their number; an empty list ends the login with
// a result of its own.
uint32_t NoAccounts(const char16_t*) {
    PortalQueue(PORTAL_NOTIFY_GAME_ACCOUNTS, 0, 0, nullptr, nullptr, 0);
    return 0;
}
uint32_t TwoAccounts(const char16_t*) {
    const char16_t* names[] = {u"one", u"two"};
    PortalQueue(PORTAL_NOTIFY_GAME_ACCOUNTS, 0, 0, nullptr, names, 2);
    return 0;
}
// Neither notice is a login answer. The table expects a single login event and a single log line
// for the pair, so the login must not wait on for a proper answer.
uint32_t UnknownNotice(const char16_t*, const char16_t*, const char*) {
    PortalQueue(6, 0, 0, nullptr, nullptr, 0);
    PortalQueue(17, 0, 0, nullptr, nullptr, 0);
    return 0;
}

TEST_F(NetCliLoginConn, LoginClientAnswersBecomeLoginResults) {
    const struct {
        const char* what;
        uint32_t (*login)(const char16_t*, const char16_t*, const char*);
        uint32_t (*list)(const char16_t*);
        uint32_t result;
        const char* logLine;
    } cases[] = {
        {"status 42", LoginStatus42, nullptr, NET_LOGIN_PORTAL_42, nullptr},
        {"no game account", nullptr, NoAccounts, NET_LOGIN_NO_ACCOUNT,
         "2 No Hv1 account associated with this portal account"},
        {"two game accounts", nullptr, TwoAccounts, NET_LOGIN_TOO_MANY_ACCOUNTS,
         "2 Too many Hv1 accounts associated with this portal account (n=2)"},
        {"notices 6 and 17", UnknownNotice, nullptr, NET_LOGIN_PORTAL_UNHANDLED,
         "2 Unknown PortalNotify code = PORTAL_NOTIFY_UNKNOWN_CODE"},
    };
    StartLoginPeer();
    for (const auto& c : cases) {
        static PortalApi api; // the client holds it until its stop
        // Copying the whole table again undoes the replacement made by the case before. The client
        // is stopped at the end of each round, so the table is not changed while it is held.
        api = *PortalStandInApi();
        if (c.login)
            api.login = c.login;
        if (c.list)
            api.listGameAccounts = c.list;
        // The table has to be in place before the client starts, because that is when the client
        // takes it up.
        PortalSetApi(&api);
        LogLines log;
        ASSERT_TRUE(StartClient()) << c.what;
        // Drops the events of the start and of earlier cases, so the count of one below belongs to
        // this login alone.
        TheEnv().seen.clear();
        ASSERT_TRUE(LogIn()) << c.what;
        const auto events = Seen(NETCLI_EVENT_LOGIN);
        ASSERT_EQ(events.size(), 1u) << c.what;
        EXPECT_EQ(events[0].Word(0), c.result) << c.what;
        // The record keeps the address that was typed in even though the login failed.
        if (c.result == NET_LOGIN_NO_ACCOUNT) {
            EXPECT_EQ(events[0].Text(4, 64), u"tester@example.com") << c.what;
        }
        if (c.logLine) {
            EXPECT_EQ(CountContaining(log.Take(), c.logLine), 1u) << c.what;
        }
        NetCliStop();
    }
}

std::string s_language;

uint32_t RecordLanguage(const char16_t*, const char16_t*, const char* language) {
    // A std::string must not be built from a null pointer, so a missing language is recorded as
    // visible text instead.
    s_language = language ? language : "(null)";
    // Status 1 ends the login right here; the test needs only the language argument and the way
    // this code comes back.
    PortalQueue(PORTAL_NOTIFY_LOGIN, 1, 0, nullptr, nullptr, 0);
    return 0;
}

TEST_F(NetCliLoginConn, TheLanguageGoesToTheLibraryAsItsCode) {
    static PortalApi api; // the client holds it until its stop, after the test body
    api = *PortalStandInApi();
    api.login = RecordLanguage;
    PortalSetApi(&api);
    StartLoginPeer();
    ASSERT_TRUE(StartClient());
    // The language is set before the login, since the library is given it as an argument of the
    // login call.
    NetCliSetLanguage(6);
    ASSERT_TRUE(LogIn());
    EXPECT_EQ(s_language, "zh-Hant");
    EXPECT_EQ(Seen(NETCLI_EVENT_LOGIN)[0].Word(0), 1u) << "the library's own failure code";
    EXPECT_EQ(LoadU16(Seen(NETCLI_EVENT_LOGIN)[0].data.data() + 200), 1u) << "its status block";
}

TEST_F(NetCliLoginConn, WithoutTheLibraryLoginAnswers248) {
    static PortalApi api;
    api = *PortalStandInApi();
    // One missing function is enough to fail the library's initialization. The client still
    // starts, and the failure shows up later as the result of a login.
    api.getGameAccountList = nullptr;
    PortalSetApi(&api);
    StartLoginPeer();
    LogLines log;
    ASSERT_TRUE(StartClient());
    const auto lines = log.Take();
    EXPECT_EQ(CountContaining(lines, "2 Portal function PortalGetGameAccountList not found in DLL"),
              1u);
    EXPECT_EQ(CountContaining(lines, "1 Portal initialize failed = 0"), 1u);
    NetCliLogin(u"tester@example.com", u"Password1", nullptr);
    ASSERT_TRUE(PumpUntilSeen(NETCLI_EVENT_LOGIN));
    EXPECT_EQ(Seen(NETCLI_EVENT_LOGIN)[0].Word(0), NET_LOGIN_NO_PORTAL);
}

TEST_F(NetCliLoginConn, AccountDataGoesOutInChunks) {
    StartLoginPeer();
    ASSERT_TRUE(StartClient());
    EXPECT_FALSE(NetCliSetAccountData(3, "abc")) << "no block from the server yet";
    ASSERT_TRUE(LogIn());
    // The block equals the one held, so the call succeeds without sending. That is why record 33
    // is expected only once below, although this function is called three times.
    EXPECT_TRUE(NetCliSetAccountData(0, "")) << "the server's own (empty) block";
    // 1025 bytes make chunks of 512, 512 and 1, which covers full chunks as well as the smallest
    // remainder.
    std::vector<uint8_t> block(1025);
    for (size_t i = 0; i < block.size(); ++i)
        block[i] = uint8_t(i * 7);
    EXPECT_TRUE(NetCliSetAccountData(uint32_t(block.size()), block.data()));
    ASSERT_TRUE(PumpUntilSeen(NETCLI_EVENT_ACCOUNT_DATA));
    EXPECT_EQ(Seen(NETCLI_EVENT_ACCOUNT_DATA)[0].Word(0), 0u);
    ASSERT_EQ(LoginPeerReceived(login, 33).size(), 1u);
    EXPECT_EQ(LoadU32(Received(login, 33).data() + 8), 1025u);
    const auto chunks = LoginPeerReceived(login, 32);
    ASSERT_EQ(chunks.size(), 3u);
    std::vector<uint8_t> joined;
    // A chunk record holds its payload size at offset 8 and the payload from offset 12. The size
    // word, not the length of the record, says how much to join.
    for (const auto& chunk : chunks)
        joined.insert(joined.end(), chunk.data() + 12,
                      chunk.data() + 12 + LoadU32(chunk.data() + 8));
    EXPECT_EQ(LoadU32(chunks[0].data() + 8), 512u);
    EXPECT_EQ(LoadU32(chunks[2].data() + 8), 1u);
    EXPECT_EQ(joined, block);
    EXPECT_EQ(NetCliGetAccountDataError(), 0u);
}

TEST_F(NetCliLoginConn, LostConnectionEndsTheWaitingTransactionWith58) {
    LoginPeerConfig config;
    config.fault = LOGINPEER_FAULT_UNEQUAL_CART;
    StartLoginPeer(config);
    ASSERT_TRUE(StartClient());
    ASSERT_TRUE(LogIn());
    LogLines log;
    const uint32_t a[] = {1, 2}, b[] = {3, 4};
    // The client sends two matching lists of two; it is the peer's reply that has unequal counts.
    // The waiting quote still ends with an event, so its caller is not left hanging.
    NetCliStoreQuote(2, a, b);
    ASSERT_TRUE(PumpUntilSeen(NETCLI_EVENT_QUOTE));
    EXPECT_EQ(Seen(NETCLI_EVENT_QUOTE)[0].Word(0), uint32_t(NET_RESULT_NO_CONNECTION))
        << "unequal cart counts drop the connection";
    EXPECT_EQ(CountContaining(log.Take(), "0 Login server connection lost"), 1u);
    const auto states = Seen(NETCLI_EVENT_LOGIN_STATE);
    // The last state event is the one to check, because the successful login has already left a 1
    // in the list.
    EXPECT_EQ(states.back().Word(0), 0u);
}

TEST_F(NetCliLoginConn, StrayRepliesAreDropped) {
    LoginPeerConfig config;
    config.fault = LOGINPEER_FAULT_STRAY_REPLIES;
    StartLoginPeer(config);
    ASSERT_TRUE(StartClient());
    ASSERT_TRUE(LogIn());
    EXPECT_EQ(Seen(NETCLI_EVENT_LOGIN)[0].Word(0), 0u) << "a result for another id ends nothing";
    // A second transaction shows that the connection has outlived the stray replies and still
    // matches a reply to its own request.
    NetCliStoreSimpleRequest();
    ASSERT_TRUE(PumpUntilSeen(NETCLI_EVENT_STORE_SIMPLE));
    EXPECT_EQ(Seen(NETCLI_EVENT_STORE_SIMPLE)[0].Word(0), 0u);
}

// The chat filter's word list in a fresh archive.
class NetCliChatFilterConn : public NetCliTest {
protected:
    // Makes an archive named after the running test the default one before the client starts. The
    // client and the helpers below then work on the same file 10.
    void SetUp() override {
        NetCliTest::SetUp();
        const char* dir = std::getenv("HV_TEST_TMP");
        const std::string name = std::string(dir ? dir : "/tmp") + "/netcli_" +
                                 ::testing::UnitTest::GetInstance()->current_test_info()->name() +
                                 ".dat";
        // An archive left by an earlier run would bring its own word list, so it is removed first.
        std::remove(name.c_str());
        char16_t path[1024];
        StrFromUtf8(path, name.c_str(), 1024);
        unsigned error = 0;
        m_archive = FileOpenArchive(path, FILE_OPEN_READ | FILE_OPEN_WRITE, &error, nullptr);
        ASSERT_TRUE(m_archive) << "error " << error;
        FileSetDefaultArchive(m_archive);
    }
    // The base is torn down first, so the archive is still open while the client side ends. The
    // handle is null when SetUp could not open it.
    void TearDown() override {
        NetCliTest::TearDown();
        if (m_archive)
            HandleClose(m_archive);
    }
    // The null archive argument means the default archive set in SetUp. The function returns void
    // because a fatal gtest assertion needs that, and such a failure leaves only this function,
    // not the test that called it.
    static void WriteFile10(const std::string& text) {
        HFile file = FileOpenIdStream(nullptr, 10, 0, FILE_OPEN_WRITE, nullptr);
        ASSERT_TRUE(file);
        FileWrite(file, text.data(), uint32_t(text.size()));
        HandleClose(file);
    }
    static std::string ReadFile10() {
        HFile file = FileOpenIdStream(nullptr, 10, 0, FILE_OPEN_READ, nullptr);
        // A missing file gives a marker of its own, so a deleted list can be told from an empty
        // one.
        if (!file)
            return "(none)";
        uint32_t bytes = 0;
        const uint8_t* data = FileLock(file, &bytes);
        // The text is copied out before the unlock, since the pointer belongs to the lock. A null
        // pointer counts as no bytes.
        std::string text(reinterpret_cast<const char*>(data), data ? bytes : 0);
        FileUnlock(file, data);
        HandleClose(file);
        return text;
    }
    HArchive m_archive = nullptr;
};

// Builds what the server sends: the declared size, the checksum of the plain list, then the
// compressed list. The declared size is a separate argument so that a case can state a wrong one.
// An empty list is the 8-byte header alone, with checksum 0.
std::string Transfer(const std::string& list, uint32_t declared) {
    // The extra 64 bytes leave room for data that does not shrink. dataBytes goes in as the
    // capacity and comes back as the length used.
    std::string data(list.size() + 64, '\0');
    uint32_t dataBytes = uint32_t(data.size());
    CmpCompress(data.data(), &dataBytes, list.data(), uint32_t(list.size()), nullptr, 0, 0);
    data.resize(dataBytes);
    std::string transfer(8, '\0');
    StoreU32(transfer.data(), declared);
    StoreU32(transfer.data() + 4, list.empty() ? 0 : Crc32(0, list.data(), list.size()));
    return transfer + (list.empty() ? "" : data);
}

std::vector<std::string> Chunks(const std::string& transfer) {
    std::vector<std::string> chunks;
    // The last piece may be shorter: the 32777 bytes of the oversized case give eight full pieces
    // and one of 9 bytes.
    for (size_t at = 0; at < transfer.size(); at += 4096)
        chunks.push_back(transfer.substr(at, 4096));
    return chunks;
}

TEST_F(NetCliChatFilterConn, TransfersReplaceOrDeleteTheWordList) {
    std::string words;
    // Forty words repeat until the text reaches 3000 bytes. One round takes 10 * 7 + 30 * 8 = 310
    // bytes, and the loop stops at 3004, so the declared size comes from words.size().
    for (unsigned i = 0; words.size() < 3000; ++i)
        words += "word" + std::to_string(i % 40) + "\r\n";
    // The second case sends good data and declares 32769 bytes, one more than 0x8000, so the size
    // alone must get it refused. A refused transfer leaves the old list as it was; only a declared
    // size of 0 deletes it.
    const struct {
        const char* what;
        std::vector<std::string> chunks;
        std::string after;
    } cases[] = {
        {"good transfer", Chunks(Transfer(words, uint32_t(words.size()))), words},
        {"0x8001 bytes declared", Chunks(Transfer(words, 0x8001)), "old list"},
        {"size 0 deletes file 10", Chunks(Transfer("", 0)), "(none)"},
        {"oversized", Chunks(std::string(8 + 0x8000 + 1, 'x')), "old list"},
    };
    for (const auto& c : cases) {
        // Written anew each round, because an earlier case may have replaced or deleted the list,
        // and before the start, because the client reports the checksum of the list it holds.
        WriteFile10("old list");
        LoginPeerConfig config;
        config.chatFilterChunks = c.chunks;
        StartLoginPeer(config);
        ASSERT_TRUE(StartClient()) << c.what;
        // The event comes for refused transfers too, and the state below is then 0 as well, so
        // only the content of file 10 tells the cases apart.
        ASSERT_TRUE(PumpUntilSeen(NETCLI_EVENT_CHAT_FILTER)) << c.what;
        EXPECT_EQ(LoadU32(Received(login, 35).data() + 4), Crc32(0, "old list", 8))
            << c.what << ": the checksum of the list held";
        EXPECT_EQ(NetCliGetChatFilterState(), 0) << c.what;
        EXPECT_EQ(ReadFile10(), c.after) << c.what;
        NetCliStop();
        LoginPeerStop(login);
        login = nullptr;
        // Without this, the wait in the next round would be met at once by the event of this one.
        TheEnv().seen.clear();
    }
}

} // namespace

namespace {

// The descriptor words pack count, shift and type: 0x4017 is 64 << 8 | 1 << 4 | 7, and 0x1405 is
// 20 << 8 | 5. The table is read directly, so neither client nor peer is started.
TEST(NetCliProto, TheNewAccountMessageCarriesTheDigestNotThePassword) {
    // {id 58, transaction u32, e-mail as a 64-unit string area, 20 digest bytes}, written out
    // from the field list: string = type 7, shift 1, count 64; bytes = type 5, count 20.
    const uint32_t expected[] = {58, 0x00000000, 0x00004017, 0x00001405};
    const MsgSendEntry* descs = NetCliLoginSendDescs();
    const MsgSendEntry* found = nullptr;
    for (unsigned i = 0; i < NETCLI_LOGIN_SEND_COUNT; ++i) {
        // The first word of an entry is its message id, so the entry is found by id and not by its
        // place in the table.
        if (descs[i].cmds[0] == LOGIN_CLI_CREATE_ACCOUNT)
            found = &descs[i];
    }
    ASSERT_NE(found, nullptr);
    EXPECT_EQ(std::vector<uint32_t>(found->cmds, found->cmds + found->count),
              std::vector<uint32_t>(expected, expected + 4));
}

TEST_F(NetCliLoginConn, ANewAccountCanLogInAtOnce) {
    StartLoginPeer();
    ASSERT_TRUE(StartClient());
    NetCliCreateAccount(u"New@Example.com", u"Secret77");
    ASSERT_TRUE(PumpUntilSeen(NETCLI_EVENT_CREATE_ACCOUNT));
    const Event created = Seen(NETCLI_EVENT_CREATE_ACCOUNT)[0];
    EXPECT_EQ(created.data.size(), size_t(NET_CREATE_ACCOUNT_BYTES));
    EXPECT_EQ(created.Word(0), 0u);

    const std::vector<uint8_t> sent = Received(login, LOGIN_CLI_CREATE_ACCOUNT);
    // The id and the transaction take 8 bytes and the address 128, so the digest fills offsets 136
    // to 155 and the record needs at least 156.
    ASSERT_GE(sent.size(), 156u);
    EXPECT_NE(LoadU32(sent.data() + 4), 0u) << "the transaction id";
    EXPECT_EQ(TextAt(sent, 8, 64), u"New@Example.com");
    uint8_t digest[GM_DIGEST_BYTES];
    // The address is sent as typed, but the digest is taken over its lower-case form, so that a
    // login typed in another case still matches.
    GmCredentialDigest(u"new@example.com", u"Secret77", digest);
    EXPECT_EQ(std::vector<uint8_t>(sent.begin() + 136, sent.begin() + 156),
              std::vector<uint8_t>(digest, digest + GM_DIGEST_BYTES));
    const std::u16string password = u"Secret77";
    const uint8_t* bytes = reinterpret_cast<const uint8_t*>(password.data());
    // Looks for the password as it lies in memory, eight UTF-16 units or 16 bytes, at every offset
    // of the record.
    EXPECT_EQ(std::search(sent.begin(), sent.end(), bytes, bytes + 2 * password.size()), sent.end())
        << "the password never travels";

    // Differs from the first address only in case, and the server still answers that the account
    // exists.
    NetCliCreateAccount(u"new@example.com", u"Other777");
    ASSERT_TRUE(PumpUntilSeen(NETCLI_EVENT_CREATE_ACCOUNT, 2));
    EXPECT_EQ(Seen(NETCLI_EVENT_CREATE_ACCOUNT)[1].Word(0), LOGINPEER_RESULT_ACCOUNT_EXISTS);

    ASSERT_TRUE(LogIn(u"new@example.com", u"Secret77"));
    EXPECT_EQ(Seen(NETCLI_EVENT_LOGIN).back().Word(0), 0u) << "the created account logs in";
    ASSERT_TRUE(LogIn(u"new@example.com", u"Secret78"));
    EXPECT_EQ(Seen(NETCLI_EVENT_LOGIN).back().Word(0), LOGINPEER_RESULT_BAD_TOKEN);
}

TEST_F(NetCliLoginConn, NewAccountRefusalsAndCancelsEndWithTheirCodes) {
    LoginPeerConfig config;
    // The server's refusal code reaches word 0 of the event unchanged, and the reason text goes
    // along with it.
    config.createResult = 22;
    config.createReason = u"Address blocked";
    StartLoginPeer(config);
    ASSERT_TRUE(StartClient());
    NetCliCreateAccount(u"a@example.com", u"Secret77");
    ASSERT_TRUE(PumpUntilSeen(NETCLI_EVENT_CREATE_ACCOUNT));
    const Event refused = Seen(NETCLI_EVENT_CREATE_ACCOUNT)[0];
    EXPECT_EQ(refused.Word(0), 22u);
    EXPECT_EQ(refused.Text(NET_CREATE_ACCOUNT_REASON, NET_CREATE_ACCOUNT_REASON_CHARS),
              u"Address blocked");

    NetCliCreateAccount(u"a@example.com", u"Secret77");
    // Cancelled right after the request, so the event carries 1 and not the peer's 22. A cancelled
    // transaction still posts its event.
    NetCliCancelTransactions(NETCLI_TRANS_CREATE_ACCOUNT);
    ASSERT_TRUE(PumpUntilSeen(NETCLI_EVENT_CREATE_ACCOUNT, 2));
    EXPECT_EQ(Seen(NETCLI_EVENT_CREATE_ACCOUNT)[1].Word(0), 1u) << "a cancelled request";
}

} // namespace
