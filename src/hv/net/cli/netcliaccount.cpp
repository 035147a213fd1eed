// Account login and account state: what the network client keeps about the logged-in
// account, the login transaction that fills it, the account data block and the
// unsolicited account messages of the login server.
#include <algorithm>
#include <array>
#include <cstring>
#include <string>
#include <vector>

#include "base/os/win32/exe/errdump/errapi.h"
#include "base/rtl/bytes.h"
#include "base/rtl/str.h"
#include "hv/net/cli/netcli.h"
#include "hv/net/cli/netcliint.h"
#include "hv/net/cli/netcliop.h"
#include "hv/net/cli/netcliproto.h"
#include "net/gamelib/gmapi.h"

namespace {

constexpr unsigned EMAIL_CHARS = 64;
constexpr unsigned ACCOUNT_NAME_CHARS = 20;
constexpr unsigned KEY_BYTES = 16;
constexpr unsigned PRODUCTS_MAX = 50;
constexpr unsigned DATA_CHUNK_BYTES = 512;
// 299 years of 365 days plus 72 leap days; used to shift day counts from 1900 to the 1601 epoch of
// Windows file times.
constexpr uint32_t DAYS_1601_TO_1900 = 109207;

// Login event record offsets.
enum : unsigned {
    // Text fields hold two bytes per character: the e-mail takes 4 to 131, the name 132 to 171 and
    // the 24-byte address 172 to 195. The last field, 12 bytes at 292, ends exactly at
    // NET_LOGIN_RECORD_BYTES.
    REC_EMAIL = 4,
    REC_NAME = 132,
    REC_ADDRESS = 172,
    REC_TERRITORY = 196,
    REC_STATUS_BLOCK = 200,
    REC_EMAIL_STATUS = 208,
    REC_VALUE = 212,
    REC_FLAGS = 216,
    REC_ACCOUNT_KEY = 220,
    REC_CHARACTER_KEY = 236,
    REC_CONTENT_A = 256,
    REC_CONTENT_B = 264,
    REC_BYTE = 272,
    REC_COUNTER = 276,
    REC_LAST_LOGIN = 280,
    REC_EXTRA_FLAG = 288,
    REC_EXTRA = 292,
};

// NetCharacterInfo offsets.
enum : unsigned {
    // The name's 40 bytes end at 64 and the summary's 64 bytes end at 128, so the final u32
    // completes the 132 bytes of NET_CHARACTER_INFO_BYTES.
    CHAR_HOLD = 0,
    CHAR_SUMMARY_BYTES = 4,
    CHAR_KEY = 8,
    CHAR_NAME = 24,
    CHAR_SUMMARY = 64,
    CHAR_VALUE = 128,
};

// NetMessageInfo offsets.
enum : unsigned {
    // The text's 512 bytes end at 624, the size of NET_MESSAGE_INFO_BYTES.
    MAIL_KEY = 0,
    MAIL_VALUE = 16,
    MAIL_SENDER = 20,
    MAIL_NAME = 60,
    MAIL_TIME = 104,
    MAIL_TEXT = 112,
};

using CharacterInfo = std::array<uint8_t, NET_CHARACTER_INFO_BYTES>;
using MessageInfo = std::array<uint8_t, NET_MESSAGE_INFO_BYTES>;

// Everything remembered about the account, in one object so that NetCliAccountClear can reset it
// by assignment. Fields differ in lifetime: NetCliAccountReset clears the per-login ones, while
// e-mail, flags and characters outlive it.
struct AccountState {
    char16_t email[EMAIL_CHARS] = {};
    char16_t gameAccount[EMAIL_CHARS] = {};
    char16_t currentName[ACCOUNT_NAME_CHARS] = {};
    char16_t loginName[ACCOUNT_NAME_CHARS] = {};
    // 1 when the login named no character; LoginComplete then reports the friend status as online.
    uint32_t sendOnline = 0;
    uint32_t emailStatus = 0;
    uint8_t accountKey[KEY_BYTES] = {};
    uint8_t characterKey[KEY_BYTES] = {};
    uint32_t flags = 0;
    int32_t accountTerritory = 0;
    int32_t territory = 0;
    // contentA and contentB are the server's values; the adjusted pair is derived from them and
    // flags by Adjust, which must run again after any of the three changes.
    uint64_t contentA = 0, contentB = 0, adjustedA = 0, adjustedB = 0;
    std::vector<std::pair<uint16_t, uint16_t>> products;
    uint32_t counter = 0;
    std::vector<CharacterInfo> characters;
    std::vector<MessageInfo> messages;
    std::vector<uint8_t> authData;
    // NET_PENDING until the server's block arrives, then 0, or the result of the last upload. It
    // decides whether authData may be read or replaced.
    uint32_t authDataError = uint32_t(NET_PENDING);
};

AccountState& TheAccountState() {
    static AccountState s_state;
    return s_state;
}

void PostRecord(uint32_t type, const std::vector<uint8_t>& record) {
    NetCliPost(type, 0, record.data(), uint32_t(record.size()));
}

// GmContentAdjust edits pairs of 32-bit words in place, low word first, so it works on copies and
// the server's values stay intact.
void Adjust() {
    AccountState& state = TheAccountState();
    uint32_t a[2] = {uint32_t(state.contentA), uint32_t(state.contentA >> 32)};
    uint32_t b[2] = {uint32_t(state.contentB), uint32_t(state.contentB >> 32)};
    GmContentAdjust(a, b, state.flags);
    state.adjustedA = a[0] | uint64_t(a[1]) << 32;
    state.adjustedB = b[0] | uint64_t(b[1]) << 32;
}

// Each entry is four bytes, a u16 product and a u16 count. The list must end up sorted by product
// because NetCliGetProductCount searches it by bisection; the stable sort makes the first of any
// duplicates the one found.
void SetProducts(const uint8_t* list, unsigned entries) {
    AccountState& state = TheAccountState();
    state.products.clear();
    for (unsigned i = 0; i < entries; ++i)
        state.products.push_back({LoadU16(list + 4 * i), LoadU16(list + 4 * i + 2)});
    std::stable_sort(state.products.begin(), state.products.end(),
                     [](const auto& a, const auto& b) { return a.first < b.first; });
}

// The returned pointer refers into the characters vector and is invalid once a character is added
// or the list is cleared.
CharacterInfo* FindCharacter(const char16_t* name) {
    for (CharacterInfo& info : TheAccountState().characters) {
        char16_t stored[ACCOUNT_NAME_CHARS];
        NetCliLoadText(stored, info.data() + CHAR_NAME, ACCOUNT_NAME_CHARS);
        if (!StrCmp(stored, name))
            return &info;
    }
    return nullptr;
}

// A new entry is zero apart from its name. Adding one may move the vector, so pointers from
// earlier lookups must not be kept across this call.
CharacterInfo* FindOrAddCharacter(const char16_t* name) {
    if (CharacterInfo* found = FindCharacter(name))
        return found;
    CharacterInfo info{};
    NetCliStoreText(info.data() + CHAR_NAME, name, ACCOUNT_NAME_CHARS);
    TheAccountState().characters.push_back(info);
    return &TheAccountState().characters.back();
}

// The login transaction's extra: user id, token, then {u16, u16} products (count by size).
enum : unsigned { LOGIN_USER_ID = 0, LOGIN_TOKEN = 16, LOGIN_PRODUCTS = 32 };

// Takes the character name from the transaction's record, not from the state, because the state
// may have changed since the login was queued. The name pointer in the message refers to a local
// array and is valid only until this function returns.
void LoginSend(CNetOpTrans& trans) {
    AccountState& state = TheAccountState();
    trans.PutText(REC_EMAIL, state.email, EMAIL_CHARS);
    char16_t name[ACCOUNT_NAME_CHARS];
    NetCliLoadText(name, trans.m_record.data() + REC_NAME, ACCOUNT_NAME_CHARS);
    NetCliSendLogin({LOGIN_CLI_LOGIN, trans.m_transId, uintptr_t(&trans.m_extra[LOGIN_USER_ID]),
                     uintptr_t(&trans.m_extra[LOGIN_TOKEN]), uintptr_t(name)});
    // Drops what the previous login left behind, so products and messages of the two do not mix.
    // The e-mail survives this and is already in the record.
    NetCliAccountReset();
    trans.m_kind |= NETTRANS_LOGIN_STATE;
}

// Moves the values collected in the record into the account state. Since that happens only on
// success, a failed login leaves territory, flags and content as they were.
void LoginComplete(CNetOpTrans& trans) {
    AccountState& state = TheAccountState();
    if (trans.m_error == NET_RESULT_CANCELLED)
        NetCliCloseProtocol(NET_PROTOCOL_LOGIN);
    if (trans.m_error)
        return;
    const uint8_t* record = trans.m_record.data();
    // Both territories start equal; NetCliSetTerritory later changes only one of them.
    state.accountTerritory = state.territory = int32_t(LoadU32(record + REC_TERRITORY));
    std::memcpy(state.accountKey, record + REC_ACCOUNT_KEY, KEY_BYTES);
    std::memcpy(state.characterKey, record + REC_CHARACTER_KEY, KEY_BYTES);
    state.flags = LoadU32(record + REC_FLAGS);
    state.counter = LoadU32(record + REC_COUNTER);
    state.contentA = LoadU64(record + REC_CONTENT_A);
    state.contentB = LoadU64(record + REC_CONTENT_B);
    // m_extra begins with 32 bytes of user id and token, so a size of 44 gives (44 - 32) / 4 = 3
    // products.
    SetProducts(trans.m_extra.data() + LOGIN_PRODUCTS,
                unsigned(trans.m_extra.size() - LOGIN_PRODUCTS) / 4);
    // Must follow the loading of flags and both content values, which it reads.
    Adjust();
    NetCliLoadText(state.email, record + REC_EMAIL, EMAIL_CHARS);
    NetCliLoadText(state.currentName, record + REC_NAME, ACCOUNT_NAME_CHARS);
    // With no name in the record, the first listed character becomes current. It is also written
    // into the record, which Complete posts only after this callback, so the event carries the
    // same name.
    if (!state.currentName[0] && !state.characters.empty()) {
        NetCliLoadText(state.currentName, state.characters[0].data() + CHAR_NAME,
                       ACCOUNT_NAME_CHARS);
        trans.PutText(REC_NAME, state.currentName, ACCOUNT_NAME_CHARS);
    }
    if (state.sendOnline && NetCliCheckLoginConn() == 0)
        NetCliSendLogin({LOGIN_CLI_FRIEND_STATUS, 1});
}

// Returns the login transaction whose id stands at offset 4 of a server message, or null if it is
// no longer waiting; the handlers use this to ignore late replies.
CNetOpTrans* WaitingLogin(const uint8_t* record) {
    return NetCliFindOp(LoadU32(record + 4), KIND_LOGIN & 0xFFFF);
}

// The low 16 bits are days since the start of 1900, the high 16 bits minutes into the day; the
// result counts 100 ns units since 1601. For 0x003C0001, days = 109208 and minutes = 157259580,
// which gives 94355748000000000, or 01:00 on 2 January 1900.
uint64_t PackedToFileTime(uint32_t packed) {
    const uint64_t days = (packed & 0xFFFF) + uint64_t(DAYS_1601_TO_1900);
    const uint64_t minutes = days * 1440 + (packed >> 16);
    return minutes * 60 * 10000000ull;
}

} // namespace

CNetOpTrans::CNetOpTrans(uint32_t kind, uint32_t eventType, unsigned recordBytes, uint32_t protocol)
    : CNetTrans(kind, protocol), m_eventType(eventType), m_record(recordBytes) {}

// An onStart callback replaces the base class's start instead of adding to it.
bool CNetOpTrans::Start() {
    return onStart ? onStart(*this) : CNetTrans::Start();
}

void CNetOpTrans::Send() {
    if (onSend)
        onSend(*this);
}

// The order matters: onComplete may still edit the record, the event then carries the edited
// record, and onPosted runs once the event is out. An event type of 0 posts nothing.
void CNetOpTrans::Complete() {
    if (onComplete)
        onComplete(*this);
    if (m_eventType)
        PostCompletion(m_eventType, m_record.data(), unsigned(m_record.size()));
    if (onPosted)
        onPosted(*this);
}

void CNetOpTrans::OnString(const char16_t* text) {
    if (onString)
        onString(*this, text);
}

void CNetOpTrans::OnServer(const uint8_t address[24], uint32_t value) {
    if (onServer)
        onServer(*this, address, value);
}

uint32_t CNetOpTrans::Get32(unsigned offset) const {
    return LoadU32(m_record.data() + offset);
}

void CNetOpTrans::Put32(unsigned offset, uint32_t value) {
    StoreU32(m_record.data() + offset, value);
}

// Null data zeroes the field. The caller must keep offset + bytes within the size the record was
// created with; the same holds for the other accessors.
void CNetOpTrans::PutBytes(unsigned offset, const void* data, unsigned bytes) {
    if (data)
        std::memcpy(m_record.data() + offset, data, bytes);
    else
        std::memset(m_record.data() + offset, 0, bytes);
}

void CNetOpTrans::PutText(unsigned offset, const char16_t* text, unsigned chars) {
    NetCliStoreText(m_record.data() + offset, text, chars);
}

// The result points into out, so it lasts only until out is changed or destroyed. chars must be at
// least 1 because the loader writes a terminator.
const char16_t* CNetOpTrans::Text(unsigned offset, unsigned chars, std::u16string* out) const {
    out->assign(chars, u'\0');
    NetCliLoadText(out->data(), m_record.data() + offset, chars);
    out->resize(StrLen(out->c_str()));
    return out->c_str();
}

void CNetOpTrans::ClearRecord() {
    std::fill(m_record.begin(), m_record.end(), uint8_t(0));
}

// The cast is unchecked, so the kind looked up must be one whose transactions are CNetOpTrans
// objects.
CNetOpTrans* NetCliFindOp(uint32_t transId, uint32_t kindNumber) {
    return static_cast<CNetOpTrans*>(NetCliFindWaiting(transId, kindNumber));
}

void NetCliSendLogin(std::initializer_list<uintptr_t> slots) {
    std::vector<uintptr_t> values(slots);
    NetCliLoginSend(values.data(), unsigned(values.size()));
}

// Reports a login that failed outside a transaction, using the same record layout as a completed
// one so that listeners need a single parser. The e-mail is filled in only for the two no-account
// results.
void NetCliPostLoginFailure(uint32_t result, const uint8_t* statusBlock) {
    std::vector<uint8_t> record(NET_LOGIN_RECORD_BYTES);
    StoreU32(record.data(), result);
    if (result == NET_LOGIN_NO_ACCOUNT || result == NET_LOGIN_NO_ACCOUNT_ERROR)
        NetCliStoreText(record.data() + REC_EMAIL, TheAccountState().email, EMAIL_CHARS);
    if (statusBlock)
        std::memcpy(record.data() + REC_STATUS_BLOCK, statusBlock, 8);
    PostRecord(NETCLI_EVENT_LOGIN, record);
}

// Cancels earlier work, then takes one of three paths: no portal posts a failure, missing
// credentials request a token for the stored game account, and full credentials go to the portal.
// Each path runs the transactions, which lets the cancelled ones finish.
void NetCliLogin(const char16_t* email, const char16_t* password, const char16_t* characterName) {
    AccountState& state = TheAccountState();
    NetCliMarkCancelled(0xDFFFFFFF);
    if (!NetCliPortalStarted()) {
        NetCliPostLoginFailure(NET_LOGIN_NO_PORTAL, nullptr);
        NetCliRunTransactions();
        return;
    }
    char16_t name[ACCOUNT_NAME_CHARS];
    // A null character name means the current one, and also sets sendOnline. An empty string does
    // not: it logs in without a name and leaves sendOnline at 0.
    StrCopy(name, characterName ? characterName : state.currentName, ACCOUNT_NAME_CHARS);
    state.sendOnline = characterName ? 0 : 1;
    // Kept because the token comes separately: NetCliStartLoginTransaction reads loginName and
    // sendOnline when it builds the transaction.
    StrCopy(state.loginName, name, ACCOUNT_NAME_CHARS);
    if (!email || !password) {
        NetCliPortalRequestToken(state.gameAccount);
        NetCliRunTransactions();
        return;
    }
    StrCopy(state.email, email, EMAIL_CHARS);
    StrCopy(state.currentName, name, ACCOUNT_NAME_CHARS);
    NetCliPortalLogin(email, password);
    NetCliRunTransactions();
}

// Second half of the login, run with a token in hand. It builds the transaction, puts user id and
// token in the first 32 bytes of m_extra, and sets the callbacks before running the queue, since
// running it may call them.
void NetCliStartLoginTransaction(const uint8_t token[16]) {
    AccountState& state = TheAccountState();
    CNetOpTrans* trans = new CNetOpTrans(KIND_LOGIN, NETCLI_EVENT_LOGIN, NET_LOGIN_RECORD_BYTES);
    trans->m_extra.resize(LOGIN_PRODUCTS);
    NetCliPortalGetUserId(&trans->m_extra[LOGIN_USER_ID]);
    std::memcpy(&trans->m_extra[LOGIN_TOKEN], token, KEY_BYTES);
    trans->PutText(REC_NAME, state.loginName, ACCOUNT_NAME_CHARS);
    // Captured by value, so that a later NetCliLogin which changes the state cannot alter what
    // this login does on completion.
    const uint32_t sendOnline = state.sendOnline;
    trans->onStart = [](CNetOpTrans&) {
        ExeAddr remembered;
        const bool known = NetCliRememberedAddress(&remembered);
        // A nonzero result from the connect attempt drops the login connection, yet the callback
        // still reports the transaction as started.
        if (NetCliConnectLogin(0, known ? &remembered : nullptr))
            NetCliLoginDrop();
        return true;
    };
    trans->onSend = LoginSend;
    trans->onComplete = [sendOnline](CNetOpTrans& t) {
        TheAccountState().sendOnline = sendOnline;
        LoginComplete(t);
    };
    // Fills the address and territory of the record, which LoginComplete and the login event read
    // later.
    trans->onServer = [](CNetOpTrans& t, const uint8_t* address, uint32_t value) {
        t.PutBytes(REC_ADDRESS, address, 24);
        t.Put32(REC_TERRITORY, value);
    };
    NetCliRunTransactions();
}

void NetCliSelectGameAccount(const char16_t* name) {
    StrCopy(TheAccountState().gameAccount, name, EMAIL_CHARS);
    NetCliPortalRequestToken(TheAccountState().gameAccount);
}

uint32_t NetCliLoginSecondaryAuth(uint32_t a, uint32_t b) {
    return NetCliPortalSecondaryAuth(a, b);
}

void NetCliGetGameAccountList(uint8_t out[8]) {
    uint8_t record[16] = {};
    NetCliPortalGetGameAccountList(record);
    // Only the second half of the 16-byte portal record is handed out.
    std::memcpy(out, record + 8, 8);
}

// Cancelled transactions are run to completion before the logout message goes out and the state is
// reset. E-mail, account key and flags are kept; NetCliAccountClear is what drops those.
void NetCliLogout() {
    AccountState& state = TheAccountState();
    NetCliMarkCancelled(0xFFFFFFFF);
    NetCliRunTransactions();
    NetCliLogoutMessage(0);
    NetCliAccountReset();
    uint8_t loggedIn[4];
    // Asked after the logout message, so the event reports the state at that point, not the one
    // before the logout.
    StoreU32(loggedIn, NetCliIsLoggedIn() ? 1 : 0);
    NetCliPost(NETCLI_EVENT_LOGIN_STATE, 0, loggedIn, sizeof(loggedIn));
    state.characters.clear();
    state.contentA = state.contentB = state.adjustedA = state.adjustedB = 0;
}

// Clears what belongs to a single login. Characters and the bytes of the data block stay, but the
// pending mark makes NetCliGetAccountData assert and NetCliSetAccountData refuse until a new block
// arrives.
void NetCliAccountReset() {
    AccountState& state = TheAccountState();
    state.currentName[0] = 0;
    std::memset(state.characterKey, 0, KEY_BYTES);
    state.messages.clear();
    state.products.clear();
    state.authDataError = uint32_t(NET_PENDING);
}

void NetCliAccountClear() {
    TheAccountState() = AccountState();
}

bool NetCliHasCurrentCharacter() {
    return TheAccountState().currentName[0] != 0;
}

void NetCliClearCurrentCharacter() {
    TheAccountState().currentName[0] = 0;
    std::memset(TheAccountState().characterKey, 0, KEY_BYTES);
}

void NetCliSetCurrentCharacter(const char16_t* name, const uint8_t key[16]) {
    StrCopy(TheAccountState().currentName, name, ACCOUNT_NAME_CHARS);
    NetCliSetCharacterKey(key);
}

void NetCliSetCharacterKey(const uint8_t key[16]) {
    if (key)
        std::memcpy(TheAccountState().characterKey, key, KEY_BYTES);
    else
        std::memset(TheAccountState().characterKey, 0, KEY_BYTES);
}

void NetCliGetKeys(uint8_t accountKey[16], uint8_t characterKey[16]) {
    std::memcpy(accountKey, TheAccountState().accountKey, KEY_BYTES);
    std::memcpy(characterKey, TheAccountState().characterKey, KEY_BYTES);
}

// Updates the named character or adds it. A null key leaves the stored key alone, whereas a null
// summary blanks the stored one.
void NetCliCharacterStore(const char16_t* name, const uint8_t* key, uint32_t summaryBytes,
                          const uint8_t* summary, uint32_t hold) {
    CharacterInfo* info = FindOrAddCharacter(name);
    StoreU32(info->data() + CHAR_HOLD, hold);
    StoreU32(info->data() + CHAR_SUMMARY_BYTES, summaryBytes);
    if (key)
        std::memcpy(info->data() + CHAR_KEY, key, KEY_BYTES);
    // Cleared first so that a shorter summary leaves no tail of the old one: a 40-byte summary is
    // followed by 24 zero bytes.
    std::memset(info->data() + CHAR_SUMMARY, 0, NET_CHARACTER_SUMMARY_MAX);
    if (summary)
        std::memcpy(info->data() + CHAR_SUMMARY, summary,
                    std::min<uint32_t>(summaryBytes, NET_CHARACTER_SUMMARY_MAX));
}

// Changes the entry in place, so its position, key and summary are kept. An unknown old name first
// creates an entry, which then carries the new name.
void NetCliCharacterRename(const char16_t* oldName, const char16_t* newName) {
    CharacterInfo* info = FindOrAddCharacter(oldName);
    NetCliStoreText(info->data() + CHAR_NAME, newName, ACCOUNT_NAME_CHARS);
    StoreU32(info->data() + CHAR_VALUE, 0);
}

void NetCliCharacterHold(const char16_t* name, uint32_t hold) {
    StoreU32(FindOrAddCharacter(name)->data() + CHAR_HOLD, hold);
}

const char16_t* NetCliAccountEmail() {
    return TheAccountState().email;
}

uint32_t NetCliEmailStatus() {
    return TheAccountState().emailStatus;
}

void NetCliSetAccountEmail(const char16_t* email) {
    StrCopy(TheAccountState().email, email, EMAIL_CHARS);
}

// Adds or updates one character while a login is waiting. Entries keep the order in which their
// names were first seen, and LoginComplete's fallback to the first character depends on that
// order.
int NetCliOnCharacter(const uint8_t* record, void*) {
    if (!WaitingLogin(record))
        return 1;
    char16_t name[ACCOUNT_NAME_CHARS];
    NetCliLoadText(name, record + 28, ACCOUNT_NAME_CHARS);
    CharacterInfo* info = FindOrAddCharacter(name);
    const uint32_t summaryBytes = LoadU32(record + 68);
    StoreU32(info->data() + CHAR_HOLD, 0);
    StoreU32(info->data() + CHAR_SUMMARY_BYTES, summaryBytes);
    std::memcpy(info->data() + CHAR_KEY, record + 8, KEY_BYTES);
    StoreU32(info->data() + CHAR_VALUE, LoadU32(record + 24));
    std::memset(info->data() + CHAR_SUMMARY, 0, NET_CHARACTER_SUMMARY_MAX);
    std::memcpy(info->data() + CHAR_SUMMARY, record + 72, summaryBytes);
    return 1;
}

// Stores the reply in the waiting transaction only; LoginComplete copies it to the account state
// if the login succeeds. The lookup passes kind 0 and checks the kind afterwards because two kinds
// of transaction receive this message.
int NetCliOnLoginData(const uint8_t* record, void*) {
    CNetOpTrans* trans = NetCliFindOp(LoadU32(record + 4), 0);
    if (!trans)
        return 1;
    if (trans->KindNumber() == (KIND_PLAY_CHAR & 0xFFFF)) {
        trans->PutBytes(44, record + 48, KEY_BYTES);
        return 1;
    }
    if (trans->KindNumber() != (KIND_LOGIN & 0xFFFF))
        return 1;
    trans->Put32(REC_TERRITORY, LoadU32(record + 8));
    trans->Put32(REC_VALUE, LoadU32(record + 12));
    trans->PutBytes(REC_CONTENT_A, record + 16, 8);
    trans->PutBytes(REC_CONTENT_B, record + 24, 8);
    trans->PutBytes(REC_ACCOUNT_KEY, record + 32, KEY_BYTES);
    trans->PutBytes(REC_CHARACTER_KEY, record + 48, KEY_BYTES);
    trans->Put32(REC_FLAGS, LoadU32(record + 64));
    // The list is capped at 50 entries, 200 bytes, which from offset 72 ends exactly where the
    // next field begins at 272.
    const uint32_t productBytes = std::min<uint32_t>(LoadU32(record + 68), 4 * PRODUCTS_MAX);
    // Cuts off products from an earlier message but keeps the user id and token in front of them.
    trans->m_extra.resize(LOGIN_PRODUCTS);
    // Rounds down to whole entries: 14 bytes give 12, three products.
    trans->m_extra.insert(trans->m_extra.end(), record + 72, record + 72 + productBytes / 4 * 4);
    trans->Put32(REC_BYTE, LoadU32(record + 272) & 0xFF);
    trans->Put32(REC_COUNTER, LoadU32(record + 276));
    return 1;
}

// The status goes three ways: into the login record, into the state for NetCliEmailStatus, and out
// as its own event without waiting for the login to complete.
int NetCliOnEmailStatus(const uint8_t* record, void*) {
    CNetOpTrans* trans = WaitingLogin(record);
    if (!trans)
        return 1;
    const uint32_t status = LoadU32(record + 8);
    trans->Put32(REC_EMAIL_STATUS, status);
    TheAccountState().emailStatus = status;
    uint8_t value[4];
    StoreU32(value, status);
    NetCliPost(NETCLI_EVENT_EMAIL_STATUS, 0, value, sizeof(value));
    return 1;
}

int NetCliOnAccountData(const uint8_t* record, void*) {
    if (!WaitingLogin(record))
        return 1;
    const uint32_t bytes = LoadU32(record + 8);
    TheAccountState().authData.assign(record + 12, record + 12 + bytes);
    // Ends the pending state, so the block can now be read and replaced.
    TheAccountState().authDataError = 0;
    return 1;
}

// Ends the login transaction with the server's result code, so the other login messages must have
// filled the record before this one. The time is stored first for the same reason.
int NetCliOnLastLogin(const uint8_t* record, void*) {
    CNetOpTrans* trans = WaitingLogin(record);
    if (!trans)
        return 1;
    trans->Put32(REC_LAST_LOGIN, LoadU32(record + 8));
    trans->Put32(REC_LAST_LOGIN + 4, LoadU32(record + 12));
    trans->End(LoadU32(record + 16));
    return 1;
}

int NetCliOnExtraLogin(const uint8_t* record, void*) {
    CNetOpTrans* trans = WaitingLogin(record);
    if (!trans)
        return 1;
    trans->Put32(REC_EXTRA_FLAG, 1);
    trans->PutBytes(REC_EXTRA, record + 8, 12);
    return 1;
}

// Needs no waiting transaction, as the server may send new content at any time. The adjustment
// uses the flags from the last successful login. The event has no data; listeners read the new
// values through the getters.
int NetCliOnContent(const uint8_t* record, void*) {
    AccountState& state = TheAccountState();
    state.contentA = LoadU64(record + 8);
    state.contentB = LoadU64(record + 16);
    Adjust();
    SetProducts(record + 28, LoadU32(record + 24) / 4);
    NetCliPost(NETCLI_EVENT_CONTENT, 0, nullptr, 0);
    return 1;
}

// Repacks a message into the NetMessageInfo layout and appends it. Nothing removes duplicates, and
// NetCliFindMessage returns the first entry with a matching key.
int NetCliOnMail(const uint8_t* record, void*) {
    MessageInfo info{};
    std::memcpy(info.data() + MAIL_KEY, record + 12, KEY_BYTES);
    StoreU32(info.data() + MAIL_VALUE, LoadU32(record + 4));
    std::memcpy(info.data() + MAIL_SENDER, record + 28, 2 * ACCOUNT_NAME_CHARS);
    std::memcpy(info.data() + MAIL_NAME, record + 68, 2 * ACCOUNT_NAME_CHARS);
    StoreU64(info.data() + MAIL_TIME, PackedToFileTime(LoadU32(record + 8)));
    std::memcpy(info.data() + MAIL_TEXT, record + 108, 512);
    TheAccountState().messages.push_back(info);
    // Only a notification is announced singly, by its key; other mail is stored silently and
    // counted by NetCliOnMailStatus.
    if (LoadU32(record) == LOGIN_SRV_MAIL_NOTIFY)
        NetCliPost(NETCLI_EVENT_MAIL, 0, record + 12, KEY_BYTES);
    return 1;
}

// A nonzero code is posted as a notice whose texts are empty. On zero, the number of stored
// messages is posted, or nothing if there are none.
int NetCliOnMailStatus(const uint8_t* record, void*) {
    const uint32_t code = LoadU32(record + 4);
    if (code) {
        std::vector<uint8_t> notice(2056);
        StoreU32(notice.data(), code);
        PostRecord(NETCLI_EVENT_NOTICE_46, notice);
    } else if (!TheAccountState().messages.empty()) {
        uint8_t count[4];
        StoreU32(count, uint32_t(TheAccountState().messages.size()));
        NetCliPost(NETCLI_EVENT_MAIL_COUNT, 0, count, sizeof(count));
    }
    return 1;
}

int NetCliOnFriend(const uint8_t* record, void*) {
    if (!NetCliFindWaiting(LoadU32(record + 4), 0))
        return 1;
    // Sized for a 40-byte name at 64. The leading u32 stays zero, as do bytes 24 to 63, because
    // the message supplies nothing for them.
    std::vector<uint8_t> event(104);
    StoreU32(event.data() + 4, LoadU32(record + 8));
    std::memcpy(event.data() + 8, record + 12, KEY_BYTES);
    std::memcpy(event.data() + 64, record + 28, 2 * ACCOUNT_NAME_CHARS);
    PostRecord(NETCLI_EVENT_FRIEND, event);
    return 1;
}

int NetCliOnNotice(const uint8_t* record, void*) {
    std::vector<uint8_t> event;
    switch (LoadU32(record)) {
    case LOGIN_SRV_FRIEND_STATUS:
        event.resize(100);
        std::memcpy(event.data(), record + 8, KEY_BYTES);
        // Copies two adjacent 20-character fields at once: 80 bytes from 16 to 95, up to the value
        // at 96.
        std::memcpy(event.data() + 16, record + 24, 4 * ACCOUNT_NAME_CHARS);
        StoreU32(event.data() + 96, LoadU32(record + 4));
        PostRecord(NETCLI_EVENT_FRIEND_STATUS, event);
        break;
    case LOGIN_SRV_NOTICE_45: {
        // Counts at most 255 characters, stopping at the terminator, to size the event to its
        // text: 5 characters give 4 + 40 + 12 = 56 bytes.
        unsigned chars = 0;
        while (chars < 255 && LoadU16(record + 48 + 2 * chars))
            ++chars;
        event.resize(4 + 2 * ACCOUNT_NAME_CHARS + 2 * (chars + 1));
        StoreU32(event.data(), LoadU32(record + 4));
        // The text directly follows the name in the message, so one copy moves both; the
        // zero-filled resize supplies the terminator.
        std::memcpy(event.data() + 4, record + 8, 2 * ACCOUNT_NAME_CHARS + 2 * chars);
        PostRecord(NETCLI_EVENT_NOTICE_45, event);
        break;
    }
    case LOGIN_SRV_NOTICE_46:
        // Two values, then two 1024-byte text areas. Each receives 512 bytes, so the rest of each
        // area stays zero.
        event.resize(2056);
        StoreU32(event.data(), LoadU32(record + 4));
        StoreU32(event.data() + 4, LoadU32(record + 8));
        std::memcpy(event.data() + 8, record + 12, 512);
        std::memcpy(event.data() + 8 + 1024, record + 524, 512);
        PostRecord(NETCLI_EVENT_NOTICE_46, event);
        break;
    // The remaining codes share one layout and differ only in the event type posted.
    default: {
        event.resize(56);
        std::memcpy(event.data(), record + 20, 2 * ACCOUNT_NAME_CHARS);
        StoreU32(event.data() + 40, LoadU32(record + 4));
        StoreU32(event.data() + 44, LoadU32(record + 12));
        StoreU32(event.data() + 48, LoadU32(record + 16));
        StoreU32(event.data() + 52, LoadU32(record + 8));
        PostRecord(LoadU32(record) == LOGIN_SRV_FRIEND_LOCATION ? NETCLI_EVENT_FRIEND_LOCATION
                                                                : NETCLI_EVENT_NOTICE_41,
                   event);
        break;
    }
    }
    return 1;
}

void NetCliGetAccountName(char16_t* buffer, unsigned chars) {
    ASSERTMSG(buffer, "buffer");
    // The account name handed out is the e-mail address.
    StrCopy(buffer, TheAccountState().email, chars);
}

uint32_t NetCliGetAccountFlags() {
    return TheAccountState().flags;
}

// The content adjustment already reads the account flags as the account's type (types 10
// and 12 get the billing sets), the same numbers the interface names account kinds.
uint32_t NetCliGetAccountKind() {
    return TheAccountState().flags;
}

uint32_t NetCliGetAccountCounter() {
    return TheAccountState().counter;
}

void NetCliIncAccountCounter() {
    ++TheAccountState().counter;
}

int32_t NetCliGetTerritory() {
    return TheAccountState().territory;
}

void NetCliSetTerritory(int32_t territory) {
    // The marker for the current territory changes nothing, so callers may pass it straight
    // through.
    if (territory != NET_TERRITORY_CURRENT)
        TheAccountState().territory = territory;
}

int32_t NetCliGetAccountTerritory() {
    return TheAccountState().accountTerritory;
}

uint64_t NetCliGetAccountContent(bool adjusted) {
    return adjusted ? TheAccountState().adjustedA : TheAccountState().contentA;
}

uint64_t NetCliGetAccountContentEx(bool adjusted) {
    return adjusted ? TheAccountState().adjustedB : TheAccountState().contentB;
}

uint32_t NetCliGetProductCount(uint32_t product) {
    const auto& products = TheAccountState().products;
    // Relies on the order SetProducts leaves. With products 3 and 7, asking for 5 lands on 7,
    // fails the equality test and returns 0.
    auto found = std::lower_bound(products.begin(), products.end(), product,
                                  [](const auto& entry, uint32_t p) { return entry.first < p; });
    return found != products.end() && found->first == product ? found->second : 0;
}

bool NetCliGetCharacter(unsigned index, uint8_t out[NET_CHARACTER_INFO_BYTES]) {
    if (index >= TheAccountState().characters.size()) {
        std::memset(out, 0, NET_CHARACTER_INFO_BYTES);
        return false;
    }
    std::memcpy(out, TheAccountState().characters[index].data(), NET_CHARACTER_INFO_BYTES);
    return true;
}

void NetCliFindCharacter(const char16_t* name, uint8_t out[NET_CHARACTER_INFO_BYTES]) {
    std::memset(out, 0, NET_CHARACTER_INFO_BYTES);
    const CharacterInfo* info = FindCharacter(name ? name : TheAccountState().currentName);
    // Without a name, an empty current name must not match an entry whose own name is empty, so it
    // counts as not found and out stays zero.
    if (info && (name || TheAccountState().currentName[0]))
        std::memcpy(out, info->data(), NET_CHARACTER_INFO_BYTES);
}

bool NetCliFindCharacterInfo(const uint8_t key[16], uint8_t out[NET_CHARACTER_INFO_BYTES]) {
    ASSERTMSG(key && out, "key && info");
    for (const CharacterInfo& info : TheAccountState().characters) {
        if (!std::memcmp(info.data() + CHAR_KEY, key, KEY_BYTES)) {
            std::memcpy(out, info.data(), NET_CHARACTER_INFO_BYTES);
            return true;
        }
    }
    std::memset(out, 0, NET_CHARACTER_INFO_BYTES);
    return false;
}

// Unlike the character lookups, a miss leaves out untouched, so callers must check the result.
bool NetCliFindMessage(const uint8_t key[16], uint8_t out[NET_MESSAGE_INFO_BYTES]) {
    ASSERTMSG(out, "info");
    for (const MessageInfo& info : TheAccountState().messages) {
        if (!std::memcmp(info.data() + MAIL_KEY, key, KEY_BYTES)) {
            std::memcpy(out, info.data(), NET_MESSAGE_INFO_BYTES);
            return true;
        }
    }
    return false;
}

void NetCliGetCurrentCharacter(char16_t name[20]) {
    StrCopy(name, TheAccountState().currentName, ACCOUNT_NAME_CHARS);
}

// Replaces the array's contents. Callers must first check that NetCliGetAccountDataError is no
// longer NET_PENDING.
void NetCliGetAccountData(TArray<uint8_t>* data) {
    ASSERTMSG(data, "data");
    ASSERTMSG(TheAccountState().authDataError != uint32_t(NET_PENDING),
              "s_authDataError != NET_PENDING");
    data->SetCount(0);
    data->Append(TheAccountState().authData.data(), unsigned(TheAccountState().authData.size()));
}

uint32_t NetCliGetAccountDataError() {
    return TheAccountState().authDataError;
}

// An unchanged block succeeds without sending anything, and a pending one is refused. Otherwise
// the local copy is replaced at once, before the server confirms it. If the upload fails, its
// error stays in authDataError, so passing the same bytes again sends them again.
bool NetCliSetAccountData(uint32_t bytes, const void* data) {
    AccountState& state = TheAccountState();
    const uint8_t* block = static_cast<const uint8_t*>(data);
    if (state.authDataError == 0 && bytes == state.authData.size() &&
        (!bytes || !std::memcmp(block, state.authData.data(), bytes)))
        return true;
    if (state.authDataError == uint32_t(NET_PENDING))
        return false;
    ASSERTMSG(bytes <= NET_AUTH_DATA_MAX, "bytes <= sizeof(trans->m_authData)");
    CNetOpTrans* trans = new CNetOpTrans(KIND_ACCOUNT_DATA, NETCLI_EVENT_ACCOUNT_DATA, 4);
    trans->m_extra.assign(block, block + bytes);
    state.authData = trans->m_extra;
    trans->onSend = [](CNetOpTrans& t) {
        const uint32_t total = uint32_t(t.m_extra.size());
        NetCliSendLogin({LOGIN_CLI_ACCOUNT_DATA_START, t.m_transId, total});
        uint32_t offset = 0;
        // Runs at least once, so an empty block still sends one chunk of length 0. A block of 1200
        // bytes goes out as 512, 512 and 176.
        do {
            const uint32_t chunk = std::min<uint32_t>(total - offset, DATA_CHUNK_BYTES);
            NetCliSendLogin({LOGIN_CLI_ACCOUNT_DATA_CHUNK, t.m_transId, chunk,
                             uintptr_t(t.m_extra.data() + offset)});
            offset += chunk;
        } while (offset < total);
    };
    trans->onComplete = [](CNetOpTrans& t) { TheAccountState().authDataError = t.m_error; };
    NetCliRunTransactions();
    return true;
}
