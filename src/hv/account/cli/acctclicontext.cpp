// The account client's context, its features, hero and skill unlocks, and its channel rows.
#include <algorithm>
#include <vector>

#include "base/rtl/prop.h"
#include "engine/frame/frameapi.h"
#include "hv/account/cli/acctcliint.h"
#include "hv/net/cli/netclidesc.h"
#include "hv/net/cli/netcliproto.h"

namespace {

// Holds the account client's state per thread and turns the server's channel-0 messages into
// changes of that state. A handler reads its record field by field, updates the context and then
// broadcasts a game event, so a listener that calls the getters already sees the new state.
// Messages with a quiet flag may skip the event. One table of rows ties descriptors to handlers
// and serves both the channel registration and the descriptor list. The broadcast function is
// shared by all threads, unlike the context.
void (*s_broadcast)(uint32_t, const void*, void*) = FrameBroadcastMsg;

// The parentheses matter: flags has no initializer of its own, and value-initialization is what
// zeroes it.
void* ContextCreate() {
    return new AccountCliContext();
}

// The cast back to the real type is needed for the destructor to run and free the vectors and
// templates.
void ContextDestroy(void* context) {
    delete static_cast<AccountCliContext*>(context);
}

void RegisterSlot() {
    // Once: later calls come from the first use on each thread and must not race.
    static const bool registered = [] {
        PropRegisterCreateProc(PROP_SLOT_ACCOUNT_CLIENT, ContextCreate);
        PropRegisterDestroyProc(PROP_SLOT_ACCOUNT_CLIENT, ContextDestroy);
        return true;
    }();
    (void)registered;
}

// Takes at most four words, the size of the record; unused ones stay 0. The record lives on the
// stack, so a listener must copy what it wants to keep.
void BroadcastWords(uint32_t msgId, std::initializer_list<uint32_t> words) {
    uint32_t record[4] = {};
    unsigned i = 0;
    for (uint32_t word : words)
        record[i++] = word;
    AccountCliBroadcast(msgId, record);
}

// An array field: its count, then the words.
void ReadWords(netclidesc::Reader* reader, unsigned capacity, std::vector<uint32_t>* bits) {
    // The field is taken at its full capacity, not at count, because that is its size in the
    // record. Assigning replaces the whole set: bits missing from the new list are gone.
    const uint32_t count = reader->Word();
    const uint8_t* bytes = reader->Bytes(capacity * 4);
    bits->assign(count, 0);
    for (uint32_t i = 0; i < count; ++i)
        (*bits)[i] = LoadU32(bytes + 4 * i);
}

int OnFeature(const uint8_t* record, void*) {
    netclidesc::Reader reader(record);
    const uint32_t id = reader.Word();
    const uint32_t total = reader.Word();
    const uint32_t used = reader.Word();
    auto& features = AccountCliCtx().features;
    // Finds the first id not below this one, which keeps the list sorted without a separate sort:
    // 7, 3, 9 are stored as 3, 7, 9, and a second 7 updates its entry.
    auto at = std::lower_bound(features.begin(), features.end(), id,
                               [](const AccountCliFeature& f, uint32_t key) { return f.id < key; });
    // The end check must come first, as there is nothing to read there. Inserting invalidates
    // iterators, hence the reassignment.
    if (at == features.end() || at->id != id)
        at = features.insert(at, {id, 0, 0});
    at->total = total;
    at->used = used;
    BroadcastWords(UI_MSG_ACCOUNT_FEATURE, {id, total, used});
    return 1;
}

// Announced even when the bit was not set; a skill removal behaves the same way.
int OnHeroRemoved(const uint8_t* record, void*) {
    const uint32_t hero = netclidesc::Reader(record).Word();
    AccountCliBitSet(&AccountCliCtx().heroUnlocks, hero, false);
    BroadcastWords(UI_MSG_HERO_UNLOCK_REMOVED, {hero});
    return 1;
}

int OnSkillRemoved(const uint8_t* record, void*) {
    const uint32_t skill = netclidesc::Reader(record).Word();
    AccountCliBitSet(&AccountCliCtx().skillUnlocks, skill, false);
    BroadcastWords(UI_MSG_SKILL_UNLOCK_REMOVED, {skill});
    return 1;
}

int OnText(const uint8_t* record, void*) {
    const std::u16string text = netclidesc::Reader(record).Text(ACCOUNT_TEXT_CHARS);
    // The listener gets a pointer into a local string, valid only during the broadcast.
    AccountCliBroadcast(UI_MSG_ACCOUNT_TEXT, text.c_str());
    return 1;
}

int OnHeroUnlocked(const uint8_t* record, void*) {
    netclidesc::Reader reader(record);
    const uint32_t hero = reader.Word();
    const uint32_t value = reader.Word();
    const uint32_t a = reader.Word();
    const uint32_t b = reader.Word();
    const uint32_t quiet = reader.Word();
    AccountCliBitSet(&AccountCliCtx().heroUnlocks, hero, true);
    // A quiet unlock changes the bit but raises no event, so state and events can differ in
    // number.
    if (!quiet)
        BroadcastWords(UI_MSG_HERO_UNLOCKED, {hero, value, a, b});
    return 1;
}

int OnHeroUnlocks(const uint8_t* record, void*) {
    netclidesc::Reader reader(record);
    ReadWords(&reader, ACCOUNT_HERO_WORDS, &AccountCliCtx().heroUnlocks);
    AccountCliBroadcast(UI_MSG_HERO_UNLOCKS, nullptr);
    return 1;
}

int OnSkillUnlocked(const uint8_t* record, void*) {
    netclidesc::Reader reader(record);
    const uint32_t skill = reader.Word();
    const uint32_t quiet = reader.Word();
    AccountCliBitSet(&AccountCliCtx().skillUnlocks, skill, true);
    if (!quiet)
        BroadcastWords(UI_MSG_SKILL_UNLOCKED, {skill, 0});
    return 1;
}

int OnSkillUnlocks(const uint8_t* record, void*) {
    netclidesc::Reader reader(record);
    ReadWords(&reader, ACCOUNT_SKILL_WORDS, &AccountCliCtx().skillUnlocks);
    AccountCliBroadcast(UI_MSG_SKILL_UNLOCKS, nullptr);
    return 1;
}

// The order of fields here must match the order in which the handler reads them. Narrow fields are
// also read with Word, so the wire width appears only in the descriptor.
NETCLI_DESC(s_feature, ACCOUNT_SRV_FEATURE, U16, U16, U16);
NETCLI_DESC(s_heroRemoved, ACCOUNT_SRV_HERO_REMOVED, U8);
NETCLI_DESC(s_pvpRemoved, ACCOUNT_SRV_PVP_REMOVED, U16);
NETCLI_DESC(s_skillRemoved, ACCOUNT_SRV_SKILL_REMOVED, U16);
NETCLI_DESC(s_text, ACCOUNT_SRV_TEXT, Str(ACCOUNT_TEXT_CHARS));
NETCLI_DESC(s_heroUnlocked, ACCOUNT_SRV_HERO_UNLOCKED, U8, U8, U32, U32, U8);
NETCLI_DESC(s_heroUnlocks, ACCOUNT_SRV_HERO_UNLOCKS, Count32(ACCOUNT_HERO_WORDS), ARRAY);
NETCLI_DESC(s_pvpUnlock, ACCOUNT_SRV_PVP_UNLOCK, U16, U8, Items(ACCOUNT_PVP_VALUES), U32);
NETCLI_DESC(s_pvpPending, ACCOUNT_SRV_PVP_PENDING, U16, Items(ACCOUNT_PVP_VALUES), U32);
NETCLI_DESC(s_pvpCommit, ACCOUNT_SRV_PVP_COMMIT);
NETCLI_DESC(s_skillUnlocked, ACCOUNT_SRV_SKILL_UNLOCKED, U16, U8);
NETCLI_DESC(s_skillUnlocks, ACCOUNT_SRV_SKILL_UNLOCKS, Count32(ACCOUNT_SKILL_WORDS), ARRAY);

// The field count comes from sizeof, so desc must be the array itself; a pointer would give a
// wrong count.
#define ROW(desc, handler)                                                                         \
    { desc, sizeof(desc) / sizeof(desc[0]), handler }

// A new message needs its descriptor and a row here; registration and AccountCliRecvDescs both
// follow from this table.
const MsgRecvEntry ROWS[] = {
    ROW(s_feature, OnFeature),
    ROW(s_heroRemoved, OnHeroRemoved),
    ROW(s_pvpRemoved, AccountCliOnPvpUnlockRemoved),
    ROW(s_skillRemoved, OnSkillRemoved),
    ROW(s_text, OnText),
    ROW(s_heroUnlocked, OnHeroUnlocked),
    ROW(s_heroUnlocks, OnHeroUnlocks),
    ROW(s_pvpUnlock, AccountCliOnPvpUnlock),
    ROW(s_pvpPending, AccountCliOnPvpPending),
    ROW(s_pvpCommit, AccountCliOnPvpCommit),
    ROW(s_skillUnlocked, OnSkillUnlocked),
    ROW(s_skillUnlocks, OnSkillUnlocks),
};
#undef ROW

} // namespace

// The first call on a thread finds an empty slot, registers the slot's procs and stores a context
// it creates itself; later calls return that one.
AccountCliContext* AccountCliGetContext() {
    if (void* context = PropGet(PROP_SLOT_ACCOUNT_CLIENT))
        return static_cast<AccountCliContext*>(context);
    RegisterSlot();
    void* context = ContextCreate();
    PropSet(PROP_SLOT_ACCOUNT_CLIENT, context);
    return static_cast<AccountCliContext*>(context);
}

void AccountCliBroadcast(uint32_t msgId, const void* argument) {
    s_broadcast(msgId, argument, nullptr);
}

// Setting grows the set with zero words as far as needed: n = 100 needs four words and sets bit 4
// of word 3. Clearing past the end returns early, since a missing bit already reads as 0.
void AccountCliBitSet(std::vector<uint32_t>* bits, uint32_t n, bool on) {
    if (n / 32 >= bits->size()) {
        if (!on)
            return;
        bits->resize(n / 32 + 1);
    }
    if (on)
        (*bits)[n / 32] |= 1u << (n % 32);
    else
        (*bits)[n / 32] &= ~(1u << (n % 32));
}

// The size check comes first, so a number past the end reads as not set instead of outside the
// vector.
bool AccountCliBitTest(const std::vector<uint32_t>& bits, uint32_t n) {
    return n / 32 < bits.size() && (bits[n / 32] >> (n % 32) & 1);
}

uint32_t AccountCliGetFeatureCount(uint32_t feature) {
    for (const AccountCliFeature& f : AccountCliCtx().features) {
        if (f.id == feature)
            return f.total;
    }
    return 0;
}

uint32_t AccountCliGetFeatureRemaining(uint32_t feature) {
    for (const AccountCliFeature& f : AccountCliCtx().features) {
        // Used may exceed total; the comparison keeps the unsigned subtraction from wrapping, so 6
        // used of 2 gives 0.
        if (f.id == feature)
            return f.used < f.total ? f.total - f.used : 0;
    }
    return 0;
}

// A view, not a copy: a later unlock or whole list can move the vector's storage, so callers
// should fetch it again after messages.
void AccountCliGetSkillUnlocks(AccountCliBits* out) {
    *out = {AccountCliCtx().skillUnlocks.data(), uint32_t(AccountCliCtx().skillUnlocks.size())};
}

void AccountCliGetHeroUnlocks(AccountCliBits* out) {
    *out = {AccountCliCtx().heroUnlocks.data(), uint32_t(AccountCliCtx().heroUnlocks.size())};
}

void AccountCliOnConnect() {}

// Unlock sets, the committed PvP list, templates and flags survive a lost connection. The pending
// list must go, or a half-received one would mix with the entries sent after reconnecting.
void AccountCliReset() {
    AccountCliContext& context = AccountCliCtx();
    context.features.clear();
    context.pending = AccountCliPvpList();
}

void AccountCliRegisterChannel() {
    MsgChannelRegister(NETCLI_GAME_CHANNEL, 0, nullptr, 0, ROWS, sizeof(ROWS) / sizeof(ROWS[0]));
}

const MsgSendEntry* AccountCliSendDescs(unsigned* count) {
    *count = 0;
    return nullptr;
}

const MsgSendEntry* AccountCliRecvDescs(unsigned* count) {
    // Built once from ROWS without the handlers. Being static, the returned array stays valid for
    // the rest of the program.
    static const std::vector<MsgSendEntry> s_descs = [] {
        std::vector<MsgSendEntry> descs;
        for (const MsgRecvEntry& row : ROWS)
            descs.push_back({row.cmds, row.count});
        return descs;
    }();
    *count = unsigned(s_descs.size());
    return s_descs.data();
}

void AccountCliSetBroadcastForTest(void (*broadcast)(uint32_t, const void*, void*)) {
    s_broadcast = broadcast ? broadcast : FrameBroadcastMsg;
}

// Getting the context first creates one if the thread had none, so there is always something to
// delete. Pointers and views taken earlier are dangling afterwards.
void AccountCliResetForTest() {
    ContextDestroy(AccountCliGetContext());
    PropSet(PROP_SLOT_ACCOUNT_CLIENT, ContextCreate());
}
