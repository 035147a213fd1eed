// The loopback login server. Each connection runs on its own thread of the message peer;
// what it received is kept for the tests under one lock.
#include "tools/loginpeer/loginpeer.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstring>
#include <deque>
#include <map>
#include <mutex>

#include "base/crypt/crypt.h"
#include "base/rtl/bytes.h"
#include "hv/char/chardata.h"
#include "hv/const/constchar.h"
#include "hv/mission/charrecord.h"
#include "hv/net/cli/netcliproto.h"
#include "net/gamelib/gmapi.h"
#include "platform/portal/portal.h"
#include "tools/msgpeer/msgpeer.h"
#include "tools/msgpeer/msgpeercard.h"

namespace {

// The same word goes out in the hello and into ProofMatches, so the two have to agree;
// LoginPeerChallenge hands it to callers that compute the response themselves.
constexpr uint32_t CHALLENGE = 0x1234ABCD;
// The transaction id of the extra result that LOGINPEER_FAULT_STRAY_REPLIES sends ahead of the
// real answer.
constexpr uint32_t STRAY_ID = 0xFFFFFFF0;
// Caps the lines of a quote and sizes its arrays: 16 words take 64 bytes.
constexpr unsigned CART_LINES = 16;
// The longest LoginPeerWaitReceived blocks before it gives up and returns false.
constexpr auto WAIT = std::chrono::minutes(1);

// Peers started and not yet stopped, over the process: a test's leak shows as one left over.
std::atomic<unsigned>& Live() {
    // A function-local static is built on first use, so the count is ready even for a caller that
    // runs during static initialisation.
    static std::atomic<unsigned> s_live{0};
    return s_live;
}

// The name is a borrowed pointer and must outlive the entry; the built-in ones are literals. Login
// repeats keyByte sixteen times to make the character's key.
struct Character {
    const char16_t* name;
    uint8_t keyByte;
    uint32_t value;
    std::vector<uint8_t> summary;
};

// Accounts keep the credential digest, as a server would, never the password.
struct Account {
    std::u16string email;
    uint8_t digest[GM_DIGEST_BYTES];
    std::vector<Character> characters;
};

constexpr uint32_t ROAD_PROFESSION = 1; // a warrior

// A character summary as the servers keep it: a version-6 character record whose first
// words tell the characters apart. The look is the road's (a warrior of race 0 and sex 0, which
// the demo composite data hold, so the selection's figures load), its face told by the seed;
// no secondary profession.
std::vector<uint8_t> Summary(uint32_t seed) {
    // The record starts zeroed, so word 1 and whatever is not set below stay 0. Words 2 to 5 are
    // the seed plus the index: seed 1 gives 3, 4, 5 and 6.
    CharRecord record = {};
    for (unsigned i = 2; i < 6; ++i)
        record.words[i] = seed + i;
    record.words[0] = CharDataAppearancePack(CHAR_APPEARANCE_FACE, seed) |
                      CharDataAppearancePack(CHAR_APPEARANCE_PROFESSION, ROAD_PROFESSION);
    TArray<uint8_t> bytes;
    CharRecordPack(record, &bytes);
    return std::vector<uint8_t>(bytes.Ptr(), bytes.Ptr() + bytes.Count());
}

Account MakeAccount(const char16_t* email, const char16_t* password,
                    std::vector<Character> characters) {
    // The digest is zeroed here and filled on the next line. The password is used only for that
    // call and is not stored.
    Account account{email, {}, std::move(characters)};
    GmCredentialDigest(email, password, account.digest);
    return account;
}

const std::vector<Account>& Accounts() {
    // Built once, under the language's guard for local statics, and const from then on. Connection
    // threads can therefore read it without the peer's lock and keep pointers into it.
    static const std::vector<Account> s_accounts = {
        // The value lands in the character's name status: Aria's name is allowed, so she can be
        // played; the others carry statuses the selection refuses.
        MakeAccount(u"tester@example.com", u"Password1",
                    {{u"Aria", 0xA1, 0, Summary(1)},
                     {u"Bram", 0xB1, 6, Summary(2)},
                     {u"Cade", 0xC1, 7, Summary(3)}}),
        MakeAccount(u"empty@example.com", u"Password2", {}),
    };
    return s_accounts;
}

// The state of one connection. The account stays null until a login succeeds; data gathers the
// account data chunks until dataTotal bytes have come.
struct Session {
    const Account* account = nullptr;
    std::vector<uint8_t> data;
    uint32_t dataTotal = 0;
};

void Sha256(uint8_t out[32], unsigned bytes, const void* data) {
    CryptDigest(CRYPT_ALG_SHA256, out, bytes, data);
}

const PortalDigests DIGESTS = {Sha256, GmCredentialDigest};

// Turns a braced list into the slot array MsgSend takes: the message id first, then the fields,
// with pointers cast to uintptr_t. Callers pass the addresses of their own locals, so this relies
// on MsgSend being done with them when it returns.
void Send(MsgPeerSession* session, std::initializer_list<uintptr_t> slots) {
    std::vector<uintptr_t> values(slots);
    MsgSend(MsgPeerSessionConn(session), values.data(), unsigned(values.size()));
}

// The id is not stored but derived again from the e-mail and digest on each call. The second
// output, which TokenMatches compares, is ignored here.
bool SameIds(const Account& account, const uint8_t* userId) {
    uint8_t id[PORTAL_ID_BYTES], expected[PORTAL_ID_BYTES];
    PortalMakeIdsFromDigest(DIGESTS, account.email.c_str(), account.digest, id, expected);
    return !std::memcmp(id, userId, sizeof(id));
}

bool TokenMatches(const Account& account, const uint8_t* token) {
    uint8_t id[PORTAL_ID_BYTES], expected[PORTAL_ID_BYTES];
    PortalMakeIdsFromDigest(DIGESTS, account.email.c_str(), account.digest, id, expected);
    return !std::memcmp(expected, token, sizeof(expected));
}

// The client sends a word of its own at 8 and its response at 12. The response is computed again
// from that word, CHALLENGE and the digest of the account this connection logged in with; before a
// login there is no digest, so the proof fails.
bool ProofMatches(const Session& session, const uint8_t* record) {
    if (!session.account)
        return false;
    uint8_t expected[GM_DIGEST_BYTES];
    GmChallengeResponse(LoadU32(record + 8), CHALLENGE, session.account->digest, expected);
    return !std::memcmp(expected, record + 12, sizeof(expected));
}

} // namespace

// The state shared by the connection threads and the test's thread. The config is set before the
// message peer starts and only read afterwards, so it needs no lock; the mutable members from
// received down are accessed under it while connections run.
struct LoginPeer {
    LoginPeerConfig config;
    MsgPeer* peer = nullptr;
    // Mutable so that the readers taking a const LoginPeer can still lock.
    mutable std::mutex lock;
    std::condition_variable changed;
    // Copies of the records by message id, each list in the order of arrival over all connections.
    std::map<uint32_t, std::vector<std::vector<uint8_t>>> received;
    std::string cardText;
    uint32_t sessions = 0;
    std::vector<uint8_t> preamble;
    // Session states are freed in LoginPeerStop and not when a connection ends, so the list grows
    // with every connection.
    std::vector<Session*> owned;
    // A push_back on a deque leaves references to its elements valid. FindAccount depends on that:
    // it returns a pointer that sessions keep using after the lock is released, which a growing
    // vector would leave dangling.
    std::deque<Account> created; // accounts made through the client; never moved
    // The store: linked by a login or a creation, the accounts created, quotes answered.
    bool storeLinked = false;
    std::vector<std::pair<std::u16string, std::u16string>> storeAccounts;
    // Counts quotes only while the store is enabled, over all connections, to decide how many are
    // answered as busy.
    uint32_t quotes = 0;
};

namespace {

// The account a user id names, built in or created, when its token matches; else null.
const Account* FindAccount(LoginPeer* peer, const uint8_t* userId, const uint8_t* token) {
    for (const Account& account : Accounts()) {
        // An id that matches settles the search: a wrong token gives null at once instead of
        // trying further accounts.
        if (SameIds(account, userId))
            return TokenMatches(account, token) ? &account : nullptr;
    }
    // Created accounts can be added by another connection during the search, so this half needs
    // the lock.
    std::lock_guard<std::mutex> lock(peer->lock);
    for (const Account& account : peer->created) {
        if (SameIds(account, userId))
            return TokenMatches(account, token) ? &account : nullptr;
    }
    return nullptr;
}

// Ignores case for the letters A to Z only, by adding 32 ('A' 65 becomes 'a' 97); other characters
// must be equal. The size check comes first so that one index serves both strings.
bool SameEmail(const std::u16string& a, const std::u16string& b) {
    if (a.size() != b.size())
        return false;
    for (size_t i = 0; i < a.size(); ++i) {
        auto lower = [](char16_t c) { return c >= u'A' && c <= u'Z' ? char16_t(c + 32) : c; };
        if (lower(a[i]) != lower(b[i]))
            return false;
    }
    return true;
}

void Result(MsgPeerSession* session, uint32_t transId, uint32_t code);

// A new account: refused by the switch (with the reason text before the result), or when
// the e-mail is taken; else kept, so that a login with it works.
int CreateAccount(LoginPeer* peer, MsgPeerSession* session, const uint8_t* record) {
    const uint32_t transId = LoadU32(record + 4);
    const LoginPeerConfig& config = peer->config;
    // A configured nonzero result refuses every creation before the record is read any further, so
    // nothing is stored.
    if (config.createResult) {
        if (!config.createReason.empty())
            Send(session, {LOGIN_SRV_STRING, transId, uintptr_t(config.createReason.c_str())});
        Result(session, transId, config.createResult);
        return 1;
    }
    Account account;
    // The e-mail field holds 64 units from offset 8. Reading stops at the terminator or after 64
    // units, so a full field without a terminator does not run into the digest at 136.
    for (unsigned i = 0; i < 64 && LoadU16(record + 8 + 2 * i); ++i)
        account.email += char16_t(LoadU16(record + 8 + 2 * i));
    std::memcpy(account.digest, record + 8 + 128, GM_DIGEST_BYTES);
    bool taken = false;
    for (const Account& known : Accounts())
        taken = taken || SameEmail(known.email, account.email);
    {
        // The search and the insertion share one lock. Were it released between them, two
        // connections could both find the same e-mail free and create it twice.
        std::lock_guard<std::mutex> lock(peer->lock);
        for (const Account& known : peer->created)
            taken = taken || SameEmail(known.email, account.email);
        if (!taken)
            peer->created.push_back(std::move(account));
    }
    // The account may have been moved from by now, so the answer depends on the flag alone.
    // Nothing fills the new account's characters, and a login with it lists none.
    Result(session, transId, taken ? LOGINPEER_RESULT_ACCOUNT_EXISTS : 0);
    return 1;
}

void Result(MsgPeerSession* session, uint32_t transId, uint32_t code) {
    Send(session, {LOGIN_SRV_RESULT, transId, code});
}

// The user id is at 8 and the token at 24. A refused login gets a result; an accepted one gets no
// result message but the characters, the login data, the e-mail status, the account data, the
// optional extra login and, last, the last-login message.
int Login(LoginPeer* peer, MsgPeerSession* session, Session* state, const uint8_t* record) {
    const uint32_t transId = LoadU32(record + 4);
    // The one place where the handler returns 0. No answer is sent, and the fault relies on the
    // message peer ending the session on that value.
    if (peer->config.fault == LOGINPEER_FAULT_DROP_ON_LOGIN)
        return 0;
    const Account* account = FindAccount(peer, record + 8, record + 24);
    if (!account) {
        Result(session, transId, LOGINPEER_RESULT_BAD_TOKEN);
        return 1;
    }
    // Set only after the token matched; the later e-mail and password changes check their proof
    // against this account.
    state->account = account;
    for (const Character& character : account->characters) {
        uint8_t key[16];
        std::memset(key, character.keyByte, sizeof(key));
        Send(session, {LOGIN_SRV_CHARACTER, transId, uintptr_t(key), character.value,
                       uintptr_t(character.name), character.summary.size(),
                       uintptr_t(character.summary.data())});
    }
    uint8_t contentA[8] = {1, 0, 0, 0, 0, 0, 0, 0x80}, contentB[8] = {2};
    uint8_t accountKey[16], characterKey[16];
    std::memset(accountKey, 0xAC, sizeof(accountKey));
    std::memset(characterKey, 0xCC, sizeof(characterKey));
    // Entries {product, count}: product 1 twice gives two more character slots.
    uint8_t products[12];
    // Three entries of two 16-bit words fill the 12 bytes exactly: the slot product at 0, product
    // 7 with count 2 at 4, product 3 with count 9 at 8. Another entry needs a larger array; the
    // size sent follows from sizeof.
    StoreU16(products, LOGINPEER_SLOT_PRODUCT),
        StoreU16(products + 2, LOGINPEER_SLOT_PRODUCT_COUNT);
    StoreU16(products + 4, 7), StoreU16(products + 6, 2);
    StoreU16(products + 8, 3), StoreU16(products + 10, 9);
    const LoginPeerConfig& config = peer->config;
    Send(session, {LOGIN_SRV_LOGIN_DATA, transId, config.territory, 7, uintptr_t(contentA),
                   uintptr_t(contentB), uintptr_t(accountKey), uintptr_t(characterKey), 0x40,
                   sizeof(products), uintptr_t(products), config.eulaVersion, 3});
    Send(session, {LOGIN_SRV_EMAIL_STATUS, transId, config.emailStatus});
    Send(session, {LOGIN_SRV_ACCOUNT_DATA, transId, peer->config.accountData.size(),
                   uintptr_t(peer->config.accountData.data())});
    if (config.matrixRequest) {
        uint8_t cells[12];
        StoreU32(cells, 0), StoreU32(cells + 4, 40), StoreU32(cells + 8, 80);
        Send(session, {LOGIN_SRV_EXTRA_LOGIN, transId, uintptr_t(cells)});
    }
    Send(session, {LOGIN_SRV_LAST_LOGIN, transId, 100, 200, 0});
    return 1;
}

// Slots are integers, so a float put in one directly would be converted and 1.5 would arrive as 1.
// Copying the bits keeps the value: 1.0 becomes 0x3F800000.
uint32_t FloatWord(float value) {
    uint32_t bits;
    std::memcpy(&bits, &value, sizeof(bits));
    return bits;
}

// The configured store's products, its prices as float bits.
void StoreCatalogue(const LoginPeerStore& store, MsgPeerSession* session, uint32_t transId) {
    for (const auto& [product, price] : store.products) {
        uint8_t tables[3][16];
        for (unsigned t = 0; t < 3; ++t) {
            // The four words of a table are equal and each table is one higher than the last: a
            // price of 5 gives tables of 5, 6 and 7.
            for (unsigned j = 0; j < 4; ++j)
                StoreU32(tables[t] + 4 * j, FloatWord(price + float(t)));
        }
        Send(session, {LOGIN_SRV_CATALOGUE_ENTRY, transId, product, uintptr_t(tables[0]),
                       uintptr_t(tables[1]), uintptr_t(tables[2]), uintptr_t(u"Product")});
    }
    Send(session, {LOGIN_SRV_CATALOGUE_END, transId, store.discount, store.currency});
}

void Catalogue(LoginPeer* peer, MsgPeerSession* session, uint32_t transId) {
    if (peer->config.store.enabled) {
        StoreCatalogue(peer->config.store, session, transId);
        return;
    }
    // The fault changes only the number of entries; their contents follow the same formula.
    const unsigned entries =
        peer->config.fault == LOGINPEER_FAULT_FULL_CATALOGUE ? 129 : LOGINPEER_CATALOGUE_ENTRIES;
    for (unsigned i = 0; i < entries; ++i) {
        uint8_t tables[3][16];
        for (unsigned t = 0; t < 3; ++t) {
            // Each word shows its table, entry and column: table 1, entry 2, column 3 holds 1000 +
            // 20 + 3 = 1023.
            for (unsigned j = 0; j < 4; ++j)
                StoreU32(tables[t] + 4 * j, 1000 * t + 10 * i + j);
        }
        // The letter wraps after 26 entries, so entry 26 is "Item A" again; the product numbers,
        // 100 + i, stay distinct.
        const std::u16string text = u"Item " + std::u16string(1, char16_t(u'A' + i % 26));
        Send(session, {LOGIN_SRV_CATALOGUE_ENTRY, transId, 100 + i, uintptr_t(tables[0]),
                       uintptr_t(tables[1]), uintptr_t(tables[2]), uintptr_t(text.c_str())});
    }
    Send(session, {LOGIN_SRV_CATALOGUE_END, transId, 15, 840});
}

// The order number in currency 3; the five amounts as float bits (the client negates the
// third).
void Totals(const LoginPeer* peer, MsgPeerSession* session, uint32_t transId) {
    // With the store disabled, the order number and amounts come from a default-built
    // LoginPeerStore, whatever the config's own store holds.
    const LoginPeerStore plain;
    const LoginPeerStore& store = peer->config.store.enabled ? peer->config.store : plain;
    const float* a = store.amounts;
    Send(session, {LOGIN_SRV_STORE_TOTALS, transId, 1, store.orderNumber, 3, FloatWord(a[0]),
                   FloatWord(a[1]), FloatWord(a[2]), FloatWord(a[3]), FloatWord(a[4])});
}

// Reads up to the terminator or the given number of units, whichever comes first, so a field
// filled to its end is still bounded.
std::u16string RecordText(const uint8_t* at, unsigned chars) {
    std::u16string text;
    for (unsigned i = 0; i < chars && LoadU16(at + 2 * i); ++i)
        text += char16_t(LoadU16(at + 2 * i));
    return text;
}

// A store login (36: name at 8, code at 136) against the configured and the created accounts.
uint32_t StoreLogin(LoginPeer* peer, const uint8_t* record) {
    const LoginPeerStore& store = peer->config.store;
    if (!store.enabled || store.accountName.empty())
        return 0;
    const std::u16string name = RecordText(record + 8, 64);
    const std::u16string code = RecordText(record + 136, 16);
    std::lock_guard<std::mutex> lock(peer->lock);
    bool known = SameEmail(name, store.accountName) && code == store.accountCode;
    for (const auto& [created, password] : peer->storeAccounts)
        known = known || (SameEmail(name, created) && code == password);
    if (!known)
        return store.accountRefusal;
    // The link belongs to the peer and not to the connection: it holds for later connections too,
    // and nothing clears it.
    peer->storeLinked = true;
    return 0;
}

// A store account creation (31: the name at 28, the password at 156), refused when taken.
uint32_t StoreCreate(LoginPeer* peer, const uint8_t* record) {
    const LoginPeerStore& store = peer->config.store;
    if (!store.enabled)
        return 0;
    const std::u16string name = RecordText(record + 28, 64);
    // Held from the search to the insertion, so that the same name cannot be added twice by two
    // connections.
    std::lock_guard<std::mutex> lock(peer->lock);
    bool taken = !store.accountName.empty() && SameEmail(name, store.accountName);
    for (const auto& created : peer->storeAccounts)
        taken = taken || SameEmail(name, created.first);
    if (taken)
        return store.accountRefusal;
    // The password kept here is what StoreLogin later compares with the code of a login.
    peer->storeAccounts.emplace_back(name, RecordText(record + 156, 16));
    peer->storeLinked = true;
    return 0;
}

// A friend request by name (26: category at 8, character name at 12, friend name at 52): a
// known person is filed under the asked category with its key and, once a friend, its status
// and map follow as the service's notices.
int FriendByName(const LoginPeerFriends& friends, MsgPeerSession* session, const uint8_t* record) {
    const uint32_t transId = LoadU32(record + 4);
    const uint32_t category = LoadU32(record + 8);
    const std::u16string character = RecordText(record + 12, 20);
    const auto person =
        std::find_if(friends.people.begin(), friends.people.end(),
                     [&](const LoginPeerPerson& p) { return p.character == character; });
    if (person == friends.people.end()) {
        Result(session, transId, friends.unknownRefusal);
        return 1;
    }
    uint8_t key[16];
    // Category 0 sends a key of zeros; any other sends the person's byte repeated sixteen times.
    std::memset(key, category ? person->keyByte : 0, sizeof(key));
    Send(session, {LOGIN_SRV_FRIEND, transId, category, uintptr_t(key),
                   uintptr_t(person->friendName.c_str())});
    Send(session, {LOGIN_SRV_STRING, transId, uintptr_t(person->friendName.c_str())});
    Result(session, transId, 0);
    // The notices go out after the result and carry no transaction id. They need category 1 and a
    // nonzero status, and the location is sent only along with a status: a person with a location
    // but status 0 sends neither.
    if (category == 1 && person->status) {
        Send(session, {LOGIN_SRV_FRIEND_STATUS, person->status, uintptr_t(key),
                       uintptr_t(person->friendName.c_str()), uintptr_t(character.c_str())});
        if (person->location)
            Send(session, {LOGIN_SRV_FRIEND_LOCATION, person->location, 0, 0, 0,
                           uintptr_t(person->friendName.c_str())});
    }
    return 1;
}

// Runs on the connection's thread for each record: it stores a copy, wakes the waiters, then
// answers. In every record the id is at 0 and the transaction id is read from 4.
int Handle(MsgPeerSession* session, const uint8_t* record, void* param) {
    LoginPeer* peer = static_cast<LoginPeer*>(param);
    Session* state = static_cast<Session*>(MsgPeerSessionData(session));
    const uint32_t id = LoadU32(record);
    {
        // The length to copy comes from the client's descriptor for this id, not from the record.
        // An id missing from the table is kept as an empty vector, which still counts for
        // LoginPeerWaitReceived.
        uint32_t largest = 0;
        const MsgSendEntry* descs = NetCliLoginSendDescs();
        for (unsigned i = 0; i < NETCLI_LOGIN_SEND_COUNT; ++i) {
            if (descs[i].cmds[0] == id)
                largest = MsgRecordBytes(descs[i].cmds, descs[i].count, 4096);
        }
        std::lock_guard<std::mutex> lock(peer->lock);
        peer->received[id].emplace_back(record, record + largest);
    }
    // Notified after the lock is released, so that a woken waiter need not block on it again. The
    // answer is not sent yet, so a test that wakes here cannot assume the client has it.
    peer->changed.notify_all();
    const uint32_t transId = LoadU32(record + 4);
    // The stray result precedes the real answer. The ids left out get no answer bearing their
    // transaction id: they fall to the default case, or, for LOGIN_CLI_CHAT_FILTER_CRC, are
    // answered with chunks that carry none.
    if (peer->config.fault == LOGINPEER_FAULT_STRAY_REPLIES && id >= LOGIN_CLI_CHANGE_EMAIL &&
        id != LOGIN_CLI_LOGOUT && id != LOGIN_CLI_FRIEND_STATUS && id != LOGIN_CLI_SYSTEM_INFO &&
        id != LOGIN_CLI_CHAT_LINE && id != LOGIN_CLI_LANGUAGE && id != LOGIN_CLI_CHAT_FILTER_CRC &&
        id != LOGIN_CLI_BYTE)
        Result(session, STRAY_ID, 99);
    switch (id) {
    case LOGIN_CLI_LOGIN:
        return Login(peer, session, state, record);
    case LOGIN_CLI_CREATE_ACCOUNT:
        return CreateAccount(peer, session, record);
    case LOGIN_CLI_CHAT_FILTER_CRC:
        for (const std::string& chunk : peer->config.chatFilterChunks)
            Send(session, {LOGIN_SRV_CHAT_FILTER, chunk.size(), uintptr_t(chunk.data())});
        // An empty chunk closes the list. With no chunks configured nothing is sent at all, not
        // even this one.
        if (!peer->config.chatFilterChunks.empty())
            Send(session, {LOGIN_SRV_CHAT_FILTER, 0, uintptr_t("")});
        return 1;
    case LOGIN_CLI_CHANGE_EMAIL:
    case LOGIN_CLI_CHANGE_PASSWORD:
        Result(session, transId, ProofMatches(*state, record) ? 0 : LOGINPEER_RESULT_BAD_PROOF);
        return 1;
    case LOGIN_CLI_MISSION_QUERY:
        // Only the low byte of the word at 8 is echoed: 0x1234 comes back as 0x34.
        Send(session,
             {LOGIN_SRV_MISSION_VALUES, transId, 3, 0, LoadU32(record + 8) & 0xFF, 11, 5, 3, 7});
        return 1;
    case LOGIN_CLI_ENTER_GAME:
    case LOGIN_CLI_ENTER_GAME_KEY:
        // The words at 8 and 12 come back raised by one, so 5 and 9 return as 6 and 10 and the
        // answer can be tied to its request.
        Send(session, {LOGIN_SRV_ENTER_DETAILS, transId, LoadU32(record + 8) + 1,
                       LoadU32(record + 12) + 1, uintptr_t(peer->config.gameAddress), 77});
        return 1;
    case LOGIN_CLI_PLAY_CHAR: {
        // A configured refusal is the whole answer. Otherwise the login data is sent again, zero
        // but for its last key, followed by the game server, with no result message.
        if (peer->config.playResult) {
            Result(session, transId, peer->config.playResult);
            return 1;
        }
        uint8_t zero[16] = {}, key[16];
        std::memset(key, 0x9C, sizeof(key));
        Send(session, {LOGIN_SRV_LOGIN_DATA, transId, 0, 0, uintptr_t(zero), uintptr_t(zero),
                       uintptr_t(zero), uintptr_t(key), 0, 0, uintptr_t(zero), 0, 0});
        Send(session, {LOGIN_SRV_GAME_SERVER, transId, 31, uintptr_t(peer->config.gameAddress), 0});
        return 1;
    }
    case LOGIN_CLI_FRIEND_BY_NAME:
        if (peer->config.friends.enabled)
            return FriendByName(peer->config.friends, session, record);
        Send(session, {LOGIN_SRV_STRING, transId, uintptr_t(u"Friendly")});
        Result(session, transId, 0);
        return 1;
    case LOGIN_CLI_FRIEND_BY_KEY:
        Send(session, {LOGIN_SRV_STRING, transId, uintptr_t(u"")});
        Result(session, transId, 0);
        return 1;
    case LOGIN_CLI_FRIEND_NAME: {
        const LoginPeerFriends& friends = peer->config.friends;
        const std::u16string name = friends.enabled ? RecordText(record + 24, 20) : u"Renamed";
        // The refused names are searched even with friends disabled, when the name is always
        // "Renamed". The comparison is exact, case included.
        if (std::find(friends.refusedNames.begin(), friends.refusedNames.end(), name) !=
            friends.refusedNames.end()) {
            Result(session, transId, friends.renameRefusal);
            return 1;
        }
        Send(session, {LOGIN_SRV_STRING, transId, uintptr_t(name.c_str())});
        Result(session, transId, 0);
        return 1;
    }
    case LOGIN_CLI_CATALOGUE:
    case LOGIN_CLI_CATALOGUE_ALT:
        Catalogue(peer, session, transId);
        return 1;
    case LOGIN_CLI_STORE_ORDER:
    case LOGIN_CLI_STORE_MAIL_CODE: {
        // LOGIN_CLI_STORE_ORDER creates a store account and LOGIN_CLI_STORE_MAIL_CODE logs in to
        // one. Both helpers return 0 to accept; only then does the request's id go back ahead of
        // the result.
        const uint32_t refusal =
            id == LOGIN_CLI_STORE_ORDER ? StoreCreate(peer, record) : StoreLogin(peer, record);
        if (!refusal)
            Send(session, {LOGIN_SRV_STORE_VALUE, transId, id});
        Result(session, transId, refusal);
        return 1;
    }
    case LOGIN_CLI_CARD_ORDER: {
        const std::string text = MsgPeerCardText(record + 28, 256);
        {
            std::lock_guard<std::mutex> lock(peer->lock);
            // Kept before the refusal is decided, so LoginPeerCardText shows the text of a refused
            // order too.
            peer->cardText = text;
        }
        if (peer->config.store.enabled && peer->config.store.cardRefusal) {
            Result(session, transId, peer->config.store.cardRefusal);
            return 1;
        }
        Send(session, {LOGIN_SRV_STORE_VALUE, transId, id});
        Totals(peer, session, transId);
        Result(session, transId, 0);
        return 1;
    }
    case LOGIN_CLI_PHONE_ORDER:
        if (peer->config.store.enabled && peer->config.store.phoneRefusal) {
            Result(session, transId, peer->config.store.phoneRefusal);
            return 1;
        }
        Totals(peer, session, transId);
        Result(session, transId, 0);
        return 1;
    case LOGIN_CLI_PHONE_CONFIRM:
        Send(session, {LOGIN_SRV_PHONE_DETAILS, transId, 5, 0x40490FDB, uintptr_t(u"ab"),
                       uintptr_t(u"Operator"), uintptr_t(u"REF1")});
        Result(session, transId, 0);
        return 1;
    case LOGIN_CLI_STORE_QUOTE: {
        if (peer->config.store.enabled) {
            std::lock_guard<std::mutex> lock(peer->lock);
            // The count is compared before it rises: with busyQuotes at 2, the quotes numbered 0
            // and 1 are busy and the third is answered.
            if (peer->quotes++ < peer->config.store.busyQuotes) {
                Result(session, transId, LOGINPEER_STORE_BUSY);
                return 1;
            }
        }
        Totals(peer, session, transId);
        const auto& options = peer->config.store.options;
        if (peer->config.store.enabled && !options.empty()) {
            // Values first, then types, as the cart lines travel.
            uint8_t values[4 * CART_LINES] = {}, types[4 * CART_LINES] = {};
            // Options past the sixteenth are dropped, which keeps the writes inside the two
            // arrays.
            const uint32_t count = std::min<uint32_t>(uint32_t(options.size()), CART_LINES);
            for (uint32_t i = 0; i < count; ++i) {
                StoreU32(values + 4 * i, uint32_t(options[i].second));
                StoreU32(types + 4 * i, options[i].first);
            }
            Send(session, {LOGIN_SRV_CART_LINES, transId, count, uintptr_t(values), count,
                           uintptr_t(types)});
            Result(session, transId, 0);
            return 1;
        }
        // Without configured options the client's own lines are sent back, the values from 12 and
        // the types from 528, at most 16 of each whatever count the record gives.
        const uint32_t count = std::min<uint32_t>(LoadU32(record + 8), CART_LINES);
        const uint32_t other =
            peer->config.fault == LOGINPEER_FAULT_UNEQUAL_CART ? (count + 1) % CART_LINES : count;
        Send(session, {LOGIN_SRV_CART_LINES, transId, count, uintptr_t(record + 12), other,
                       uintptr_t(record + 528)});
        Result(session, transId, 0);
        return 1;
    }
    case LOGIN_CLI_PLAY_TIME: {
        const LoginPeerConfig& config = peer->config;
        uint8_t entries[128] = {};
        for (size_t i = 0; i < config.playTimeEntries.size() && i < 16; ++i) {
            StoreU32(entries + 8 * i, config.playTimeEntries[i].first);
            StoreU32(entries + 8 * i + 4, config.playTimeEntries[i].second);
        }
        // The play time is sent only with a result of 0; any other result goes alone.
        if (config.playTimeResult == 0)
            Send(session, {LOGIN_SRV_PLAY_TIME, transId, config.playTimeMinutes,
                           config.playTimeEntries.size(), uintptr_t(entries)});
        Result(session, transId, config.playTimeResult);
        return 1;
    }
    case LOGIN_CLI_ACCOUNT_VALUE:
        Send(session, {LOGIN_SRV_ACCOUNT_VALUE, transId, 4242});
        Result(session, transId, 0);
        return 1;
    case LOGIN_CLI_ACCOUNT_DATA_START:
        // A new start drops what an earlier transfer left, so the chunks that follow are counted
        // from zero. The start itself gets no answer.
        state->dataTotal = LoadU32(record + 8);
        state->data.clear();
        return 1;
    case LOGIN_CLI_ACCOUNT_DATA_CHUNK:
        state->data.insert(state->data.end(), record + 12, record + 12 + LoadU32(record + 8));
        // Chunks are silent until the announced total is reached; the result then carries the
        // transaction id of the chunk that completed it.
        if (state->data.size() >= state->dataTotal)
            Result(session, transId, 0);
        return 1;
    case LOGIN_CLI_DELETE_CHAR:
        Result(session, transId, peer->config.deleteResult);
        return 1;
    case LOGIN_CLI_STORE_VALUE: {
        const LoginPeerStore& store = peer->config.store;
        uint32_t result = 0;
        // A configured result outranks the link. Otherwise an enabled store opens if the config or
        // an earlier store login or creation linked it, and a disabled one always answers 0.
        if (store.enabled && store.openResult) {
            result = store.openResult;
        } else if (store.enabled) {
            std::lock_guard<std::mutex> lock(peer->lock);
            result = store.linked || peer->storeLinked ? 0 : LOGINPEER_STORE_UNLINKED;
        }
        Result(session, transId, result);
        return 1;
    }
    // These are accepted without any effect: a character created or renamed here does not change
    // what the next login lists.
    case LOGIN_CLI_CREATE_CHAR:
    case LOGIN_CLI_MAIL_VALIDATION:
    case LOGIN_CLI_PASSWORD_RESET:
    case LOGIN_CLI_RENAME_CHAR:
    case LOGIN_CLI_PAID_RENAME_CHAR:
    case LOGIN_CLI_STORE_SIMPLE:
        Result(session, transId, 0);
        return 1;
    case LOGIN_CLI_SHORT_CODE:
        Result(session, transId, peer->config.matrixResult);
        return 1;
    default:
        return 1;
    }
}

int OnStart(MsgPeerSession* session, void* param) {
    LoginPeer* peer = static_cast<LoginPeer*>(param);
    Session* state = new Session;
    // Set before the hello goes out, since Handle takes the session's state from here.
    MsgPeerSessionData(session) = state;
    {
        std::lock_guard<std::mutex> lock(peer->lock);
        peer->owned.push_back(state);
        ++peer->sessions;
        const uint8_t* preamble = MsgPeerSessionPreamble(session);
        // The 16 bytes match preambleBytes in LoginPeerStart; change both together. Each
        // connection overwrites the last one's preamble.
        peer->preamble.assign(preamble, preamble + 16);
    }
    peer->changed.notify_all();
    // Under this fault the connection is still counted and waiters are still woken; only the
    // greeting with the challenge is held back.
    if (peer->config.fault != LOGINPEER_FAULT_NO_HELLO)
        Send(session, {LOGIN_SRV_HELLO, CHALLENGE, LOGINPEER_HELLO_VALUE, 0, 0});
    return 1;
}

} // namespace

LoginPeer* LoginPeerStart(const LoginPeerConfig& config) {
    LoginPeer* peer = new LoginPeer;
    // Copied before MsgPeerStart, because connection threads read it without the lock once the
    // peer runs.
    peer->config = config;
    MsgPeerConfig msg;
    msg.channel = NETCLI_LOGIN_CHANNEL;
    msg.port = config.port;
    msg.preambleBytes = 16;
    // The tables are named from the client's side: what it sends is what this peer receives, and
    // the reverse.
    msg.clientSend = NetCliLoginSendDescs();
    msg.clientSendCount = NETCLI_LOGIN_SEND_COUNT;
    msg.clientRecv = NetCliLoginRecvDescs();
    msg.clientRecvCount = NETCLI_LOGIN_RECV_COUNT;
    msg.handler = Handle;
    msg.onStart = OnStart;
    msg.param = peer;
    peer->peer = MsgPeerStart(msg);
    // A failed start frees the peer and returns null without touching the live count, so there is
    // nothing to stop.
    if (!peer->peer) {
        delete peer;
        return nullptr;
    }
    ++Live();
    return peer;
}

uint16_t LoginPeerGetPort(const LoginPeer* peer) {
    return MsgPeerGetPort(peer->peer);
}

void LoginPeerStop(LoginPeer* peer) {
    if (!peer)
        return;
    // The message peer is stopped first, since its threads use the session states and the peer
    // freed below.
    MsgPeerStop(peer->peer);
    for (Session* session : peer->owned)
        delete session;
    delete peer;
    --Live();
}

void LoginPeerDrop(LoginPeer* peer) {
    MsgPeerDropSessions(peer->peer);
}

// Counts every connection started so far; one that ends is not subtracted.
uint32_t LoginPeerSessions(const LoginPeer* peer) {
    std::lock_guard<std::mutex> lock(peer->lock);
    return peer->sessions;
}

// Returns a copy, so the caller can read it while more records arrive. An id not received gives an
// empty list.
std::vector<std::vector<uint8_t>> LoginPeerReceived(const LoginPeer* peer, uint32_t id) {
    std::lock_guard<std::mutex> lock(peer->lock);
    auto found = peer->received.find(id);
    return found == peer->received.end() ? std::vector<std::vector<uint8_t>>() : found->second;
}

bool LoginPeerWaitReceived(LoginPeer* peer, uint32_t id, unsigned count) {
    std::unique_lock<std::mutex> lock(peer->lock);
    // The predicate runs before the first wait, so records already received count and no wake-up
    // is missed. Indexing adds an empty list for a new id, which is why the peer is not const
    // here.
    return peer->changed.wait_for(lock, WAIT, [&] { return peer->received[id].size() >= count; });
}

// The text of the latest card order, or empty before the first.
std::string LoginPeerCardText(const LoginPeer* peer) {
    std::lock_guard<std::mutex> lock(peer->lock);
    return peer->cardText;
}

unsigned LoginPeerLive() {
    return Live().load();
}

uint32_t LoginPeerChallenge() {
    return CHALLENGE;
}

// The latest connection's preamble, empty until one has started.
std::vector<uint8_t> LoginPeerPreamble(const LoginPeer* peer) {
    std::lock_guard<std::mutex> lock(peer->lock);
    return peer->preamble;
}
