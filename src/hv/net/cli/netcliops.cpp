// Account, character, friend and store operations: one transaction each, with its request,
// the replies it takes and its completion event record. Interface texts are cut to their
// fields before they reach a sender.
#include <algorithm>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "base/crypt/crypt.h"
#include "base/os/win32/exe/errdump/errapi.h"
#include "base/rtl/bytes.h"
#include "base/rtl/str.h"
#include "hv/net/cli/netcli.h"
#include "hv/net/cli/netclifields.h"
#include "hv/net/cli/netcliint.h"
#include "hv/net/cli/netcliop.h"
#include "hv/net/cli/netcliproto.h"
#include "net/gamelib/gmapi.h"
#include "net/services/qelencrypt/qelencrypt.h"

namespace {

// A NetCli entry function builds a CNetOpTrans, puts its arguments in the record or in captured
// copies, sets callbacks and calls Run; the request itself is sent from onSend. The NetCliOn
// handlers take a server message, find the transaction by the id at byte 4 and write the answer
// into that same record at fixed offsets. Some handlers finish the transaction with End, while the
// others leave that to a separate result message, which arrives through NetCliOnResult. A
// request's values stay in the record until a reply overwrites them, so the offsets must agree
// between the entry function, its callbacks and the handlers.
constexpr unsigned OPS_EMAIL_CHARS = 64;
constexpr unsigned NAME_CHARS = 20;
constexpr unsigned OPS_KEY_BYTES = 16;
constexpr unsigned DIGEST_BYTES = 20;
// Given to NetCliCharacterHold once a deletion has succeeded; the character's info then reads 3600
// in its first word.
constexpr uint32_t CHARACTER_HOLD_DELETED = 3600;
// Row width of the catalogue record, on which the offsets below depend. The item row ends at 16 +
// 4 * 128 = 528, where table A starts. A table has four rows, 4 * 4 * 128 = 2048 bytes, which puts
// B at 2576 and C at 4624. A new width would move the offsets and the record size with it.
constexpr unsigned CATALOGUE_MAX = 128;
// Eleven words from offset 20 end at 20 + 44 = 64, which is the record size of the mission query.
constexpr unsigned MISSION_VALUES = 11;
// Both cart lists have this many words in the message as well as in the record: the first record
// list runs from 40 to 104, the second from 104 to 168, the end of the quote record.
constexpr unsigned CART_LINES = 16;
constexpr unsigned PLAY_TIME_ENTRIES = 16;
constexpr unsigned LIST_MAX = 128;

// Catalogue record offsets.
enum : unsigned {
    CAT_CURRENCY = 4,
    CAT_DISCOUNT = 8,
    CAT_COUNT = 12,
    CAT_ITEMS = 16,
    CAT_TABLE_A = 528,
    CAT_TABLE_B = 2576,
    CAT_TABLE_C = 4624,
    CAT_TEXT = 6800,
    CAT_BYTES = 10768,
};

// A field text cut to its field.
// A request's copy of one text. Store requests carry card data, codes and passwords: every
// copy is wiped when it goes, the string's whole room included.
struct Field {
    // A null text becomes an empty one. The string is made at full width before the cut writes
    // into it, so value.size() stays at chars however short the text is; use c_str() and its
    // terminator, not the size, to read the text.
    Field(const char16_t* text, unsigned chars) : value(chars, u'\0') {
        NetCliCutText(value.data(), text ? text : u"", chars);
    }
    // Declaring the copy constructor leaves the class without an implicit move. When a vector of
    // fields grows, its elements are copied and the old ones destroyed, so their buffers pass
    // through the wiping destructor.
    Field(const Field& other) = default;
    ~Field() { CryptWipe(value.data(), value.capacity() * sizeof(char16_t)); }
    // The address is good only while this Field lives unchanged. Requests therefore keep their
    // fields in a shared_ptr captured by onSend.
    uintptr_t Slot() const { return uintptr_t(value.c_str()); }
    std::u16string value;
};

// The encrypted card block, wiped when its request is sent or cancelled and goes.
struct WipedBlock {
    explicit WipedBlock(size_t bytes) : bytes(bytes) {}
    // Users hold the block through a shared_ptr, so copies of a send callback share one buffer and
    // the wipe comes when the last of them is gone.
    ~WipedBlock() { CryptWipe(bytes.data(), bytes.size()); }
    uint8_t* data() { return bytes.data(); }
    std::vector<uint8_t> bytes;
};

// recordBytes is the size of the event record, whose first word is the result. A 4-byte record
// thus has room for the result alone, and other data such a request needs must go in m_extra or in
// a capture. Callers set the callbacks before Run.
CNetOpTrans* NewOp(uint32_t kind, uint32_t eventType, unsigned recordBytes) {
    return new CNetOpTrans(kind, eventType, recordBytes);
}

// The low 16 bits identify the operation. The bits above them are left out of comparisons, so a
// flag there does not stop a reply from finding its transaction.
uint32_t Number(uint32_t kind) {
    return kind & 0xFFFF;
}

// Nonce and proof for a request, fresh each time, from the old credential digest.
void MakeProof(const uint8_t oldDigest[DIGEST_BYTES], uint32_t* nonce,
               uint8_t proof[DIGEST_BYTES]) {
    // Four random bytes are read as one 32-bit nonce. The callers send the nonce along with the
    // proof, since the proof is computed from it.
    uint8_t bytes[4] = {};
    RandomPoolGetBytes(sizeof(bytes), bytes);
    *nonce = LoadU32(bytes);
    // The login challenge is read at this moment, not when the operation is created. MakeProof is
    // therefore called from onSend, so that the proof matches the challenge in force when the
    // request goes out.
    GmChallengeResponse(*nonce, NetCliLoginChallenge(), oldDigest, proof);
}

void Run() {
    NetCliRunTransactions();
}

// The flag is added with OR, which keeps the kind number and other flags. The signature is that of
// a callback, so EnterGame can assign this function to onPosted directly.
void MarkLoginState(CNetOpTrans& trans) {
    trans.m_kind |= NETTRANS_LOGIN_STATE;
}

// A waiting store transaction of one of the kinds.
CNetOpTrans* FindStore(const uint8_t* record, std::initializer_list<uint32_t> kinds) {
    // Replies carry the transaction id at byte 4. The kind is checked as well, because a handler
    // writes at offsets that exist only in the records of its own kinds; a reply for another kind
    // yields null and is dropped.
    CNetOpTrans* trans = NetCliFindOp(LoadU32(record + 4), 0);
    if (!trans)
        return nullptr;
    for (uint32_t kind : kinds) {
        if (trans->KindNumber() == Number(kind))
            return trans;
    }
    return nullptr;
}

// Looks the id up without the state argument that FindStore passes. The kind check has to come
// before the downcast: the two kinds asked for here, entering the game and the mission query, are
// created by NewOp as CNetOpTrans.
CNetOpTrans* FindAnyState(const uint8_t* record, uint32_t kind) {
    CNetTrans* trans = NetCliFindTransaction(LoadU32(record + 4));
    if (!trans || (trans->m_kind & 0xFFFF) != Number(kind))
        return nullptr;
    return static_cast<CNetOpTrans*>(trans);
}

// XOR with this bit flips the sign of a 32-bit float without converting it: 6.0 is 0x40C00000 and
// becomes 0xC0C00000, which is -6.0.
constexpr uint32_t FLOAT_SIGN_BIT = 0x80000000;

// The message wants the old name first, while the record has the new name at 4 and the old one at
// 44. Both strings are locals, so the slots point to valid text only until this function returns.
void SendTwoNames(CNetOpTrans& t, uint32_t id) {
    std::u16string oldName, newName;
    NetCliSendLogin({id, t.m_transId, uintptr_t(t.Text(44, NAME_CHARS, &oldName)),
                     uintptr_t(t.Text(4, NAME_CHARS, &newName))});
}

// The free and the paid rename differ just in request number and event type. Two names of 20
// characters take 40 bytes each: 4 + 40 = 44 and 44 + 40 = 84, the record size.
void Rename(const char16_t* oldName, const char16_t* newName, uint32_t request,
            uint32_t eventType) {
    CNetOpTrans* trans = NewOp(KIND_RENAME_CHAR, eventType, 84);
    trans->PutText(4, newName, NAME_CHARS);
    trans->PutText(44, oldName, NAME_CHARS);
    trans->onSend = [request](CNetOpTrans& t) { SendTwoNames(t, request); };
    // The local character entry is renamed only after the server has accepted. On an error it
    // keeps its old name.
    trans->onPosted = [](CNetOpTrans& t) {
        if (t.m_error)
            return;
        std::u16string oldText, newText;
        NetCliCharacterRename(t.Text(44, NAME_CHARS, &oldText), t.Text(4, NAME_CHARS, &newText));
    };
    Run();
}

// Both catalogue requests share one kind and one event, so the same entry and end handlers serve
// them. The request number is captured by value because onSend may outlive this call.
void Catalogue(uint32_t request) {
    CNetOpTrans* trans = NewOp(KIND_CATALOGUE, NETCLI_EVENT_CATALOGUE, CAT_BYTES);
    trans->onSend = [request](CNetOpTrans& t) { NetCliSendLogin({request, t.m_transId}); };
    Run();
}

// A list takes two slots, its count and the address of its values. The storage belongs to the
// caller and must stay alive and unresized until the message has been sent; it is sized before its
// address is taken, since a resize can move the buffer.
void SendList(std::vector<uintptr_t>* slots, uint32_t count, const uint32_t* list,
              std::vector<uint8_t>* storage) {
    storage->resize(4 * count);
    for (uint32_t i = 0; i < count; ++i)
        StoreU32(storage->data() + 4 * i, list[i]);
    slots->push_back(count);
    slots->push_back(uintptr_t(storage->data()));
}

} // namespace

// Returns false when no transaction with this id matches, so a late or repeated result changes
// nothing.
bool NetCliEndTransaction(uint32_t transId, uint32_t code) {
    CNetTrans* trans = NetCliFindWaiting(transId, 0);
    if (!trans)
        return false;
    trans->End(code);
    return true;
}

// Ends whichever operation is waiting under the id, with the code at byte 8. This is what
// completes the operations whose data handlers do not call End. An unknown id is still reported as
// handled.
int NetCliOnResult(const uint8_t* record, void*) {
    NetCliEndTransaction(LoadU32(record + 4), LoadU32(record + 8));
    return 1;
}

// Passes the text on but does not end the transaction; the result comes in a message of its own.
// What the text means is up to the operation's onString, for example a reason for account creation
// or a name for friends.
int NetCliOnString(const uint8_t* record, void*) {
    CNetTrans* trans = NetCliFindWaiting(LoadU32(record + 4), 0);
    if (!trans)
        return 1;
    std::u16string text(2048, u'\0');
    NetCliLoadText(text.data(), record + 8, 2048);
    trans->OnString(text.c_str());
    return 1;
}

int NetCliOnGameServer(const uint8_t* record, void*) {
    CNetTrans* trans = NetCliFindWaiting(LoadU32(record + 4), 0);
    if (!trans)
        return 1;
    // The message holds a value at 8, a 24-byte address at 12 and the result at 12 + 24 = 36. The
    // server data must be stored before End, because ending the transaction completes the record.
    trans->OnServer(record + 12, LoadU32(record + 8));
    trans->End(LoadU32(record + 36));
    return 1;
}

// The details replace the type at 4 and the value at 8 that the request had put there. Offset 16,
// the territory, is left alone, so the completion callback uses what is already in the record. A
// details message always means success, hence End(0).
int NetCliOnEnterDetails(const uint8_t* record, void*) {
    CNetOpTrans* trans = FindAnyState(record, KIND_ENTER_GAME);
    if (!trans)
        return 1;
    trans->Put32(4, LoadU32(record + 8));
    trans->Put32(8, LoadU32(record + 12));
    trans->PutBytes(56, record + 16, 24);
    trans->Put32(80, LoadU32(record + 40));
    trans->End(0);
    return 1;
}

int NetCliOnMissionValues(const uint8_t* record, void*) {
    CNetOpTrans* trans = FindAnyState(record, KIND_MISSION_QUERY);
    if (!trans)
        return 1;
    const uint32_t items = LoadU32(record + 8);
    uint32_t total = 0;
    for (uint32_t i = 0; i < items; ++i) {
        const uint32_t index = LoadU32(record + 12 + 8 * i);
        const uint32_t value = LoadU32(record + 16 + 8 * i);
        // Index 3 lands at 20 + 12 = 32 and index 10 at 60, the last word of the record. A larger
        // index has no slot and is not stored, but its value still counts in the total at 16.
        if (index < MISSION_VALUES)
            trans->Put32(20 + 4 * index, value);
        total += value;
    }
    trans->Put32(16, total);
    trans->End(0);
    return 1;
}

// Fills in the value and leaves the ending to the result message. KIND_STORE_VALUE posts the same
// event as two of these kinds but is not listed, as its 4-byte record has no word at offset 4.
int NetCliOnStoreValue(const uint8_t* record, void*) {
    if (CNetOpTrans* trans =
            FindStore(record, {KIND_STORE_ORDER, KIND_STORE_MAIL_CODE, KIND_CARD_ORDER}))
        trans->Put32(4, LoadU32(record + 8));
    return 1;
}

int NetCliOnCatalogueEnd(const uint8_t* record, void*) {
    if (CNetOpTrans* trans = FindStore(record, {KIND_CATALOGUE})) {
        // The two words change places: the message has the discount at 8 and the currency at 12,
        // the record has the currency first. This message also closes the catalogue after its
        // entries have come in.
        trans->Put32(CAT_CURRENCY, LoadU32(record + 12));
        trans->Put32(CAT_DISCOUNT, LoadU32(record + 8));
        trans->End(0);
    }
    return 1;
}

int NetCliOnStoreTotals(const uint8_t* record, void*) {
    CNetOpTrans* trans = FindStore(record, {KIND_CARD_ORDER, KIND_PHONE_ORDER, KIND_QUOTE});
    if (!trans)
        return 1;
    // Word n sits at 4 + 4 * n, so v(0) would be the transaction id and the data starts with v(1)
    // at byte 8.
    auto v = [&](unsigned n) { return LoadU32(record + 4 + 4 * n); };
    trans->Put32(4, v(1));
    trans->Put32(8, v(3));
    // The second and third values are stored in swapped order, v(3) at 8 and v(2) at 12. A quote
    // does not take v(2); its word at 12 stays zero from the ClearRecord done on sending.
    if (trans->KindNumber() != Number(KIND_QUOTE))
        trans->Put32(12, v(2));
    // The five amounts travel as float bits, as every other float of the store's replies;
    // the third comes negated.
    trans->Put32(16, v(4));
    trans->Put32(20, v(5));
    trans->Put32(24, v(6) ^ FLOAT_SIGN_BIT);
    trans->Put32(28, v(7));
    trans->Put32(32, v(8));
    return 1;
}

int NetCliOnCartLines(const uint8_t* record, void*) {
    // Each list is a count followed by 16 words: the first count is at 8 with its words from 12,
    // the second count at 12 + 64 = 76 with its words from 80.
    const uint32_t count1 = LoadU32(record + 8);
    const uint32_t count2 = LoadU32(record + 12 + 4 * CART_LINES);
    CNetOpTrans* trans = FindStore(record, {KIND_QUOTE});
    if (!trans)
        return 1;
    // The lists describe the same cart lines, so unequal counts make the message invalid. It
    // returns 0 here, before the record has been touched.
    if (count1 != count2)
        return 0;
    trans->Put32(36, count1);
    // The loop covers the 16 slots whatever the count is and zeroes the unused ones. The lists
    // trade places: the message's second list goes to 40 and its first to 104. With lists 10, 11
    // and 20, 21 the record has 20 at 40 and 10 at 104.
    for (uint32_t i = 0; i < CART_LINES; ++i) {
        trans->Put32(40 + 4 * i, i < count2 ? LoadU32(record + 16 + 4 * CART_LINES + 4 * i) : 0);
        trans->Put32(104 + 4 * i, i < count1 ? LoadU32(record + 12 + 4 * i) : 0);
    }
    return 1;
}

int NetCliOnCatalogueEntry(const uint8_t* record, void*) {
    CNetOpTrans* trans = FindStore(record, {KIND_CATALOGUE});
    if (!trans)
        return 1;
    // The running count in the record doubles as the index of the next entry. It starts from what
    // the record holds and is raised at the end of this function, after the entry's data is in
    // place.
    const uint32_t index = trans->Get32(CAT_COUNT);
    // Entries 0 to 127 fit. One more ends the operation with the full result, while the 128
    // entries already stored and their count stay in the record.
    if (index >= CATALOGUE_MAX) {
        trans->End(NET_RESULT_CATALOGUE_FULL);
        return 1;
    }
    trans->Put32(CAT_ITEMS + 4 * index, LoadU32(record + 8));
    const unsigned tables[3] = {CAT_TABLE_A, CAT_TABLE_B, CAT_TABLE_C};
    // The message has four words per table one after another, from 12, 28 and 44. The record
    // stores them by row, with the entry as the column: word 1 of entry 2 in table A goes to 528 +
    // 4 * (128 + 2) = 1048.
    for (unsigned table = 0; table < 3; ++table) {
        for (unsigned j = 0; j < 4; ++j)
            trans->Put32(tables[table] + 4 * (j * CATALOGUE_MAX + index),
                         LoadU32(record + 12 + 16 * table + 4 * j));
    }
    trans->PutBytes(CAT_TEXT, record + 60, 32);
    trans->Put32(CAT_COUNT, index + 1);
    return 1;
}

// The layout is that of the message shifted down by 4 bytes, as the record has no transaction id:
// 12 + 8 = 20, 20 + 40 = 60 and 60 + 32 = 92, the record size. The result message ends the
// operation.
int NetCliOnPhoneDetails(const uint8_t* record, void*) {
    CNetOpTrans* trans = FindStore(record, {KIND_PHONE_CONFIRM});
    if (!trans)
        return 1;
    trans->Put32(4, LoadU32(record + 8));
    trans->Put32(8, LoadU32(record + 12));
    trans->PutBytes(12, record + 16, 8);
    trans->PutBytes(20, record + 24, 40);
    trans->PutBytes(60, record + 64, 32);
    return 1;
}

int NetCliOnAccountValue(const uint8_t* record, void*) {
    if (CNetOpTrans* trans = FindStore(record, {KIND_ACCOUNT_VALUE}))
        trans->Put32(4, LoadU32(record + 8));
    return 1;
}

int NetCliOnPlayTime(const uint8_t* record, void*) {
    CNetOpTrans* trans = FindStore(record, {KIND_PLAY_TIME});
    if (!trans)
        return 1;
    // The entry count comes from the server: no more entries than the message holds.
    const uint32_t count = std::min<uint32_t>(LoadU32(record + 12), PLAY_TIME_ENTRIES);
    trans->Put32(4, LoadU32(record + 8));
    trans->Put32(8, count);
    // Entries are 8 bytes. With the maximum of 16 the copy takes 128 bytes and ends at 12 + 128 =
    // 140, exactly the record size; a count of 0 copies nothing.
    trans->PutBytes(12, record + 16, count * 8);
    return 1;
}

void NetCliCreateAccount(const char16_t* email, const char16_t* password) {
    // Called before NewOp, so the new transaction does not yet exist when the others are marked.
    NetCliMarkCancelled(0xDFFFFFFF);
    const Field address(email, OPS_EMAIL_CHARS);
    CNetOpTrans* trans =
        NewOp(KIND_CREATE_ACCOUNT, NETCLI_EVENT_CREATE_ACCOUNT, NET_CREATE_ACCOUNT_BYTES);
    // The digest only: the password itself is not kept.
    trans->m_extra.resize(DIGEST_BYTES);
    // The digest covers the address as well as the password. It is taken from the cut address, the
    // same text that is sent, or the two would disagree for an overlong address. A null password
    // counts as an empty one.
    GmCredentialDigest(address.value.c_str(), password ? password : u"", &trans->m_extra[0]);
    trans->onSend = [text = address.value](CNetOpTrans& t) {
        NetCliSendLogin({LOGIN_CLI_CREATE_ACCOUNT, t.m_transId, uintptr_t(text.c_str()),
                         uintptr_t(&t.m_extra[0])});
    };
    trans->onString = [](CNetOpTrans& t, const char16_t* text) {
        t.PutText(NET_CREATE_ACCOUNT_REASON, text, NET_CREATE_ACCOUNT_REASON_CHARS);
    };
    trans->onServer = [](CNetOpTrans& t, const uint8_t* server, uint32_t) {
        t.PutBytes(NET_CREATE_ACCOUNT_ADDRESS, server, 24);
    };
    Run();
}

// The digest depends on the address, so a new address needs a new digest even though the password
// stays the same. m_extra holds the old one at 0 for the proof and the new one at 20 for sending.
// In the record the addresses take 128 bytes each, at 4 and 132.
void NetCliChangeEmail(const char16_t* newEmail, const char16_t* password) {
    const Field email(newEmail, OPS_EMAIL_CHARS);
    CNetOpTrans* trans = NewOp(KIND_CHANGE_EMAIL, NETCLI_EVENT_CHANGE_EMAIL, 260);
    trans->PutText(4, NetCliAccountEmail(), OPS_EMAIL_CHARS);
    trans->PutText(132, email.value.c_str(), OPS_EMAIL_CHARS);
    // Digests only: the password itself is not kept.
    trans->m_extra.resize(2 * DIGEST_BYTES);
    GmCredentialDigest(NetCliAccountEmail(), password, &trans->m_extra[0]);
    GmCredentialDigest(email.value.c_str(), password, &trans->m_extra[DIGEST_BYTES]);
    // The status is read now and captured, so a later change of status does not alter how this
    // request completes. Only with status 2 or 3 does a success replace the local account address.
    const bool atOnce = NetCliEmailStatus() == 2 || NetCliEmailStatus() == 3;
    trans->onSend = [](CNetOpTrans& t) {
        uint32_t nonce;
        uint8_t proof[DIGEST_BYTES];
        MakeProof(&t.m_extra[0], &nonce, proof);
        std::u16string oldEmail, newText;
        t.Text(4, OPS_EMAIL_CHARS, &oldEmail);
        t.Text(132, OPS_EMAIL_CHARS, &newText);
        // An unchanged address is sent as an empty text. Both were cut to the same width, so the
        // comparison is fair. The pointer may refer to newText, which lives to the end of the
        // callback.
        const char16_t* sent = newText == oldEmail ? u"" : newText.c_str();
        NetCliSendLogin({LOGIN_CLI_CHANGE_EMAIL, t.m_transId, nonce, uintptr_t(proof),
                         uintptr_t(&t.m_extra[DIGEST_BYTES]), uintptr_t(sent)});
    };
    trans->onComplete = [atOnce](CNetOpTrans& t) {
        std::u16string newText;
        if (!t.m_error && atOnce)
            NetCliSetAccountEmail(t.Text(132, OPS_EMAIL_CHARS, &newText));
    };
    Run();
}

void NetCliMailValidationRequest() {
    CNetOpTrans* trans = NewOp(KIND_MAIL_VALIDATION, NETCLI_EVENT_MAIL_VALIDATION, 4);
    trans->onSend = [](CNetOpTrans& t) {
        NetCliSendLogin({LOGIN_CLI_MAIL_VALIDATION, t.m_transId});
    };
    Run();
}

// The address is sent from the record, where PutText has already cut it: 80 characters go out as
// 63 plus the terminator.
void NetCliRequestPasswordReset(const char16_t* email) {
    CNetOpTrans* trans = NewOp(KIND_PASSWORD_RESET, NETCLI_EVENT_PASSWORD_RESET, 132);
    trans->PutText(4, email, OPS_EMAIL_CHARS);
    trans->onSend = [](CNetOpTrans& t) {
        std::u16string text;
        NetCliSendLogin(
            {LOGIN_CLI_PASSWORD_RESET, t.m_transId, uintptr_t(t.Text(4, OPS_EMAIL_CHARS, &text))});
    };
    Run();
}

// Both digests use the current account address. The old one never travels itself, it only goes
// into the proof; the new one is sent as it is.
void NetCliChangePassword(const char16_t* oldPassword, const char16_t* newPassword) {
    CNetOpTrans* trans = NewOp(KIND_CHANGE_PASSWORD, NETCLI_EVENT_CHANGE_PASSWORD, 132);
    trans->PutText(4, NetCliAccountEmail(), OPS_EMAIL_CHARS);
    trans->m_extra.resize(2 * DIGEST_BYTES);
    GmCredentialDigest(NetCliAccountEmail(), oldPassword, &trans->m_extra[0]);
    GmCredentialDigest(NetCliAccountEmail(), newPassword, &trans->m_extra[DIGEST_BYTES]);
    trans->onSend = [](CNetOpTrans& t) {
        uint32_t nonce;
        uint8_t proof[DIGEST_BYTES];
        MakeProof(&t.m_extra[0], &nonce, proof);
        NetCliSendLogin({LOGIN_CLI_CHANGE_PASSWORD, t.m_transId, nonce, uintptr_t(proof),
                         uintptr_t(&t.m_extra[DIGEST_BYTES])});
    };
    Run();
}

// If the deleted character is the current one, it is cleared as soon as the request is sent, and a
// failed deletion does not bring it back here. The hold, in contrast, waits for success.
void NetCliDeleteCharacter(const char16_t* name) {
    CNetOpTrans* trans = NewOp(KIND_DELETE_CHAR, NETCLI_EVENT_DELETE_CHAR, 44);
    trans->PutText(4, name, NAME_CHARS);
    trans->onSend = [](CNetOpTrans& t) {
        std::u16string text;
        t.Text(4, NAME_CHARS, &text);
        NetCliSendLogin({LOGIN_CLI_DELETE_CHAR, t.m_transId, uintptr_t(text.c_str())});
        char16_t current[NAME_CHARS];
        NetCliGetCurrentCharacter(current);
        if (current[0] && text == current) {
            NetCliClearCurrentCharacter();
            MarkLoginState(t);
        }
    };
    trans->onPosted = [](CNetOpTrans& t) {
        std::u16string text;
        if (!t.m_error)
            NetCliCharacterHold(t.Text(4, NAME_CHARS, &text), CHARACTER_HOLD_DELETED);
    };
    Run();
}

void NetCliQueryMission(uint32_t a, uint32_t b, uint32_t c) {
    CNetOpTrans* trans = NewOp(KIND_MISSION_QUERY, NETCLI_EVENT_MISSION_QUERY, 64);
    trans->Put32(4, a);
    trans->Put32(8, b);
    trans->Put32(12, c);
    trans->onSend = [](CNetOpTrans& t) {
        // The last two values are sent in swapped order: a query of 4, 5, 6 goes out as 4, 6, 5,
        // while the record keeps 4, 5, 6.
        NetCliSendLogin(
            {LOGIN_CLI_MISSION_QUERY, t.m_transId, t.Get32(4), t.Get32(12), t.Get32(8)});
    };
    Run();
}

namespace {

// Shared by both ways of entering the game. The caller cancels older transactions first and calls
// Run afterwards. The record has five words from 4, the two 16-byte keys at 24 and 40, the 24-byte
// server address at 56 and a last word at 80.
void EnterGame(int32_t type, uint32_t a, uint32_t b, int32_t territory, uint32_t value,
               const uint8_t* characterKey, const uint8_t* key) {
    CNetOpTrans* trans = NewOp(KIND_ENTER_GAME, NETCLI_EVENT_ENTER_GAME, 84);
    trans->Put32(4, uint32_t(type));
    trans->Put32(8, a);
    trans->Put32(12, b);
    trans->Put32(16, uint32_t(territory));
    trans->Put32(20, value);
    trans->PutBytes(24, characterKey, OPS_KEY_BYTES);
    trans->PutBytes(40, key, OPS_KEY_BYTES);
    trans->onSend = [](CNetOpTrans& t) {
        const int32_t sentType = int32_t(t.Get32(4));
        // A type that is not negative and has 2 in its low five bits sends the key in place of the
        // value. 34 is 32 + 2 and takes this form. -30 also has 2 in its low bits but is negative,
        // so it takes the plain form.
        if (sentType >= 0 && (sentType & 0x1F) == 2)
            NetCliSendLogin({LOGIN_CLI_ENTER_GAME_KEY, t.m_transId, t.Get32(4), t.Get32(8),
                             t.Get32(12), t.Get32(16), uintptr_t(t.m_record.data() + 40)});
        else
            NetCliSendLogin({LOGIN_CLI_ENTER_GAME, t.m_transId, t.Get32(4), t.Get32(8), t.Get32(12),
                             t.Get32(16), t.Get32(20)});
    };
    trans->onServer = [](CNetOpTrans& t, const uint8_t* address, uint32_t serverValue) {
        t.PutBytes(56, address, 24);
        // The server's value replaces the requested territory at 16, and onComplete then makes
        // that word the current territory if there was no error.
        t.Put32(16, serverValue);
    };
    trans->onComplete = [](CNetOpTrans& t) {
        if (!t.m_error)
            NetCliSetTerritory(int32_t(t.Get32(16)));
    };
    // Set without looking at m_error, so the login state is marked after a failed attempt too.
    trans->onPosted = MarkLoginState;
}

} // namespace

void NetCliEnterGame(int32_t type, uint32_t a, uint32_t b, int32_t territory,
                     const char16_t* characterName, const uint8_t characterKey[16],
                     const uint8_t key[16], uint32_t value) {
    // The placeholder is resolved before the record is filled, so the request and the event carry
    // a real territory.
    if (territory == NET_TERRITORY_CURRENT)
        territory = NetCliGetTerritory();
    NetCliMarkCancelled(NETTRANS_CLASS_GAME);
    const Field name(characterName, NAME_CHARS);
    // The current character is set before the request goes out and does not depend on its result.
    NetCliSetCurrentCharacter(name.value.c_str(), characterKey);
    EnterGame(type, a, b, territory, value, characterKey, key);
    Run();
}

void NetCliEnterGameDefault() {
    NetCliMarkCancelled(NETTRANS_CLASS_GAME);
    // Type 11 has 11 in its low five bits, so the plain message is chosen and the null key is not
    // sent. The current character stays as it was.
    EnterGame(11, 0, 0, NetCliGetTerritory(), 0, nullptr, nullptr);
    Run();
}

void NetCliPlayCharacter(const char16_t* name) {
    CNetOpTrans* trans = NewOp(KIND_PLAY_CHAR, NETCLI_EVENT_PLAY_CHAR, 88);
    trans->PutText(4, name, NAME_CHARS);
    trans->onSend = [](CNetOpTrans& t) {
        std::u16string text;
        NetCliSendLogin(
            {LOGIN_CLI_PLAY_CHAR, t.m_transId, uintptr_t(t.Text(4, NAME_CHARS, &text))});
        // The current character is dropped once the request has been sent, whatever the answer
        // will be.
        NetCliClearCurrentCharacter();
        MarkLoginState(t);
    };
    trans->onServer = [](CNetOpTrans& t, const uint8_t* address, uint32_t value) {
        t.PutBytes(60, address, 24);
        t.Put32(84, value);
    };
    trans->onComplete = [](CNetOpTrans& t) {
        if (!t.m_error)
            NetCliSetCharacterKey(t.m_record.data() + 44);
    };
    Run();
}

void NetCliCreateCharacter(const char16_t* name, const uint8_t key[16], uint32_t summaryBytes,
                           const void* summary) {
    // The summary area of the record has a fixed size, so a longer summary is a caller's error.
    // The key must point to 16 readable bytes, since it is copied without a null check.
    ASSERTMSG(summaryBytes <= NET_CHARACTER_SUMMARY_MAX,
              "charSummaryBytes <= sizeof(trans->m_event.inCharacterData)");
    CNetOpTrans* trans = NewOp(KIND_CREATE_CHAR, NETCLI_EVENT_CREATE_CHAR, 112);
    trans->Put32(4, summaryBytes);
    trans->PutText(8, name, NAME_CHARS);
    // The whole area is cleared first, so the part behind a short summary is zero: two bytes 7, 8
    // read back as the word 0x0807.
    trans->PutBytes(48, nullptr, NET_CHARACTER_SUMMARY_MAX);
    if (summaryBytes)
        trans->PutBytes(48, summary, summaryBytes);
    trans->m_extra.assign(key, key + OPS_KEY_BYTES);
    trans->onSend = [](CNetOpTrans& t) {
        std::u16string text;
        NetCliSendLogin({LOGIN_CLI_CREATE_CHAR, t.m_transId,
                         uintptr_t(t.Text(8, NAME_CHARS, &text)), t.Get32(4),
                         uintptr_t(t.m_record.data() + 48)});
    };
    // The local entry is made only after success. It needs the key from m_extra, because the key
    // is neither in the record nor in the request.
    trans->onPosted = [](CNetOpTrans& t) {
        std::u16string text;
        if (!t.m_error)
            NetCliCharacterStore(t.Text(8, NAME_CHARS, &text), t.m_extra.data(), t.Get32(4),
                                 t.m_record.data() + 48, 0);
    };
    Run();
}

void NetCliRenameCharacter(const char16_t* oldName, const char16_t* newName) {
    Rename(oldName, newName, LOGIN_CLI_RENAME_CHAR, NETCLI_EVENT_RENAME_CHAR);
}

void NetCliPaidRenameCharacter(const char16_t* oldName, const char16_t* newName) {
    Rename(oldName, newName, LOGIN_CLI_PAID_RENAME_CHAR, NETCLI_EVENT_PAID_RENAME_CHAR);
}

namespace {

// Common part of both friend requests. The record has the list at 4, a key at 8, the character's
// name at 24 and the friend's name at 64. A name sent back by the server replaces the caller's; an
// empty one leaves it as it was.
CNetOpTrans* FriendTrans(uint32_t list) {
    CNetOpTrans* trans = NewOp(KIND_FRIEND, NETCLI_EVENT_FRIEND, 104);
    trans->Put32(4, list);
    trans->onString = [](CNetOpTrans& t, const char16_t* text) {
        if (text[0])
            t.PutText(64, text, NAME_CHARS);
    };
    return trans;
}

} // namespace

void NetCliChangeFriend(const char16_t* characterName, const char16_t* friendName, uint32_t list) {
    CNetOpTrans* trans = FriendTrans(list);
    trans->PutText(24, characterName, NAME_CHARS);
    trans->PutText(64, friendName, NAME_CHARS);
    trans->onSend = [](CNetOpTrans& t) {
        std::u16string character, friendText;
        NetCliSendLogin({LOGIN_CLI_FRIEND_BY_NAME, t.m_transId, t.Get32(4),
                         uintptr_t(t.Text(24, NAME_CHARS, &character)),
                         uintptr_t(t.Text(64, NAME_CHARS, &friendText))});
    };
    Run();
}

// Only the list and the key are sent. The name is kept for the event, where it stands unless the
// server answers with another.
void NetCliChangeFriendByKey(const uint8_t key[16], const char16_t* name, uint32_t list) {
    CNetOpTrans* trans = FriendTrans(list);
    trans->PutBytes(8, key, OPS_KEY_BYTES);
    trans->PutText(64, name, NAME_CHARS);
    trans->onSend = [](CNetOpTrans& t) {
        NetCliSendLogin(
            {LOGIN_CLI_FRIEND_BY_KEY, t.m_transId, t.Get32(4), uintptr_t(t.m_record.data() + 8)});
    };
    Run();
}

void NetCliSetFriendName(const uint8_t key[16], const char16_t* name) {
    CNetOpTrans* trans = NewOp(KIND_FRIEND_NAME, NETCLI_EVENT_FRIEND_NAME, 60);
    trans->PutBytes(4, key, OPS_KEY_BYTES);
    trans->PutText(20, name, NAME_CHARS);
    trans->onSend = [](CNetOpTrans& t) {
        std::u16string text;
        NetCliSendLogin({LOGIN_CLI_FRIEND_NAME, t.m_transId, uintptr_t(t.m_record.data() + 4),
                         uintptr_t(t.Text(20, NAME_CHARS, &text))});
    };
    trans->onString = [](CNetOpTrans& t, const char16_t* text) {
        if (text[0])
            t.PutText(20, text, NAME_CHARS);
    };
    Run();
}

void NetCliStoreRequest(uint32_t value) {
    CNetOpTrans* trans = NewOp(KIND_STORE_VALUE, NETCLI_EVENT_STORE, 4);
    // The value goes in m_extra because the 4-byte record is taken up by the result.
    trans->m_extra.resize(4);
    StoreU32(trans->m_extra.data(), value);
    trans->onSend = [](CNetOpTrans& t) {
        NetCliSendLogin({LOGIN_CLI_STORE_VALUE, t.m_transId, LoadU32(t.m_extra.data())});
    };
    Run();
}

void NetCliGetStoreCatalogue() {
    Catalogue(LOGIN_CLI_CATALOGUE);
}

void NetCliGetStoreCatalogueAlt() {
    Catalogue(LOGIN_CLI_CATALOGUE_ALT);
}

void NetCliStoreOrder(const uint32_t values[5], const char16_t* const texts[16]) {
    // Widths in characters, in the order of the texts; the two lists must be kept in step. A null
    // text is sent as an empty one.
    static const unsigned s_chars[16] = {64, 16, 256, 32, 28, 28, 32, 32,
                                         28, 4,  32,  4,  28, 12, 20, 64};
    CNetOpTrans* trans = NewOp(KIND_STORE_ORDER, NETCLI_EVENT_STORE, 8);
    auto fields = std::make_shared<std::vector<Field>>();
    for (unsigned i = 0; i < 16; ++i)
        fields->emplace_back(texts[i], s_chars[i]);
    // The caller's values are copied because the callback may run after this function has
    // returned. The message has 2 + 5 + 16 = 23 slots.
    std::vector<uint32_t> kept(values, values + 5);
    trans->onSend = [fields, kept](CNetOpTrans& t) {
        std::vector<uintptr_t> slots = {LOGIN_CLI_STORE_ORDER, t.m_transId};
        slots.insert(slots.end(), kept.begin(), kept.end());
        for (const Field& field : *fields)
            slots.push_back(field.Slot());
        NetCliLoginSend(slots.data(), unsigned(slots.size()));
    };
    Run();
}

void NetCliStoreMailCode(const char16_t* email, const char16_t* code) {
    CNetOpTrans* trans = NewOp(KIND_STORE_MAIL_CODE, NETCLI_EVENT_STORE, 8);
    auto fields = std::make_shared<std::vector<Field>>();
    fields->emplace_back(email, OPS_EMAIL_CHARS);
    fields->emplace_back(code, 16);
    trans->onSend = [fields](CNetOpTrans& t) {
        NetCliSendLogin(
            {LOGIN_CLI_STORE_MAIL_CODE, t.m_transId, (*fields)[0].Slot(), (*fields)[1].Slot()});
    };
    Run();
}

void NetCliStoreCardOrder(uint32_t count, const uint32_t listA[], const uint32_t listB[],
                          const uint32_t values[5], const NetCardOrder& card) {
    // Widths of the twelve card texts, in the same order as card.texts. The entry at
    // NET_CARD_EXPIRY_TEXT is for the reformatted expiry.
    static const unsigned s_chars[12] = {64, 64, 28, 4, 4, 12, 8, 32, 28, 64, 64, 10};
    ASSERTMSG(count <= LIST_MAX, "itemCount <= arrsize(trans->m_productIds)");
    CNetOpTrans* trans = NewOp(KIND_CARD_ORDER, NETCLI_EVENT_CARD_ORDER, 36);
    // The number and its code travel only inside the encrypted block; the clear field
    // carries the number's last two characters.
    const Field number(card.cardNumber, NETCLI_CARD_CLEAR_CHARS);
    const Field code(card.code, 6);
    auto block = std::make_shared<WipedBlock>(CARD_BLOCK_BYTES);
    CardDataEncrypt(CARD_BLOCK_BYTES, block->data(), number.value.c_str(), code.value.c_str());
    auto fields = std::make_shared<std::vector<Field>>();
    char16_t clear[NETCLI_CARD_CLEAR_CHARS];
    NetCliCardClearText(number.value.c_str(), clear);
    fields->emplace_back(clear, NETCLI_CARD_CLEAR_CHARS);
    for (unsigned i = 0; i < 12; ++i) {
        if (i == NET_CARD_EXPIRY_TEXT) {
            char16_t expiry[NETCLI_CARD_EXPIRY_CHARS];
            // The expiry is brought into a fixed form before it is stored: 1/27 becomes 01/27.
            NetCliCardExpiryText(card.texts[i] ? card.texts[i] : u"", expiry);
            fields->emplace_back(expiry, s_chars[i]);
        } else {
            fields->emplace_back(card.texts[i], s_chars[i]);
        }
    }
    std::vector<uint32_t> kept(values, values + 5);
    // One vector holds the five values, then list A, then list B. List A thus starts at 5 and list
    // B at 5 + count, which is how the callback finds them again.
    kept.insert(kept.end(), listA, listA + count);
    kept.insert(kept.end(), listB, listB + count);
    trans->onSend = [block, fields, kept, count](CNetOpTrans& t) {
        // The record is zeroed before sending, so a refusal that brings no totals leaves zeros
        // behind the result.
        t.ClearRecord();
        std::vector<uintptr_t> slots = {LOGIN_CLI_CARD_ORDER, t.m_transId};
        slots.insert(slots.end(), kept.begin(), kept.begin() + 5);
        slots.push_back(uintptr_t(block->data()));
        for (const Field& field : *fields)
            slots.push_back(field.Slot());
        // Both buffers must live until NetCliLoginSend has returned, as the slots contain their
        // addresses.
        std::vector<uint8_t> a, b;
        SendList(&slots, count, kept.data() + 5, &a);
        SendList(&slots, count, kept.data() + 5 + count, &b);
        NetCliLoginSend(slots.data(), unsigned(slots.size()));
    };
    Run();
}

void NetCliStorePhoneOrder(uint32_t a, uint32_t b, uint32_t c, const char16_t* phone) {
    CNetOpTrans* trans = NewOp(KIND_PHONE_ORDER, NETCLI_EVENT_PHONE_ORDER, 36);
    auto field = std::make_shared<Field>(phone, 18);
    trans->onSend = [field, a, b, c](CNetOpTrans& t) {
        t.ClearRecord();
        NetCliSendLogin({LOGIN_CLI_PHONE_ORDER, t.m_transId, a, b, c, field->Slot()});
    };
    Run();
}

void NetCliStorePhoneConfirm(uint32_t a, uint32_t b) {
    CNetOpTrans* trans = NewOp(KIND_PHONE_CONFIRM, NETCLI_EVENT_PHONE_CONFIRM, 92);
    trans->onSend = [a, b](CNetOpTrans& t) {
        t.ClearRecord();
        NetCliSendLogin({LOGIN_CLI_PHONE_CONFIRM, t.m_transId, a, b});
    };
    Run();
}

void NetCliStoreQuote(uint32_t count, const uint32_t listA[], const uint32_t listB[]) {
    ASSERTMSG(count <= LIST_MAX, "itemCount <= arrsize(trans->m_productIds)");
    CNetOpTrans* trans = NewOp(KIND_QUOTE, NETCLI_EVENT_QUOTE, 168);
    std::vector<uint32_t> kept(listA, listA + count);
    // List B follows list A directly, so with two items B starts at index 2. For an empty cart
    // both lists are sent with a count of 0.
    kept.insert(kept.end(), listB, listB + count);
    trans->onSend = [kept, count](CNetOpTrans& t) {
        t.ClearRecord();
        std::vector<uintptr_t> slots = {LOGIN_CLI_STORE_QUOTE, t.m_transId};
        std::vector<uint8_t> a, b;
        SendList(&slots, count, kept.data(), &a);
        SendList(&slots, count, kept.data() + count, &b);
        NetCliLoginSend(slots.data(), unsigned(slots.size()));
    };
    Run();
}

void NetCliStoreSimpleRequest() {
    CNetOpTrans* trans = NewOp(KIND_STORE_SIMPLE, NETCLI_EVENT_STORE_SIMPLE, 4);
    trans->onSend = [](CNetOpTrans& t) { NetCliSendLogin({LOGIN_CLI_STORE_SIMPLE, t.m_transId}); };
    Run();
}

void NetCliQueryAccountValue() {
    CNetOpTrans* trans = NewOp(KIND_ACCOUNT_VALUE, NETCLI_EVENT_ACCOUNT_VALUE, 8);
    trans->onSend = [](CNetOpTrans& t) {
        t.ClearRecord();
        NetCliSendLogin({LOGIN_CLI_ACCOUNT_VALUE, t.m_transId});
    };
    Run();
}

void NetCliRequestPlayTime() {
    // 12 bytes of result, value and count plus 16 entries of 8 bytes make 140, matching the limit
    // in NetCliOnPlayTime.
    CNetOpTrans* trans = NewOp(KIND_PLAY_TIME, NETCLI_EVENT_PLAY_TIME, 12 + 8 * PLAY_TIME_ENTRIES);
    trans->onSend = [](CNetOpTrans& t) {
        t.ClearRecord();
        NetCliSendLogin({LOGIN_CLI_PLAY_TIME, t.m_transId});
    };
    Run();
}

void NetCliSendShortCode(const char16_t* code) {
    CNetOpTrans* trans = NewOp(KIND_SHORT_CODE, NETCLI_EVENT_SHORT_CODE, 4);
    // The code is cut to a 10-character field and shared with the callback, which keeps its
    // address valid while sending.
    auto field = std::make_shared<Field>(code, 10);
    trans->onSend = [field](CNetOpTrans& t) {
        NetCliSendLogin({LOGIN_CLI_SHORT_CODE, t.m_transId, field->Slot()});
    };
    Run();
}
