// Vendor windows, the integer lists later messages hand over whole, and the server's plain
// notices of the second half of the character channel. A vendor event names the agent of
// the last message 195 and says once whether that agent is new to a vendor event.
#include "base/rtl/log.h"
#include "hv/char/cli/charcliapi.h"
#include "hv/char/cli/charcliint.h"
#include "hv/pref/prefapi.h"

namespace {

constexpr size_t INT_LIST_MAX_WORDS = 65536; // far above what one window shows
constexpr uint32_t UNLOCK_ID_MASK = 0x7FFFFFFF;
constexpr unsigned PREF_SEALED_FLAGS = 5; // flags 73-77
constexpr uint32_t PREF_SEALED_COUNT_FROM_SERVER = 20;

// Starts from an empty record, so an opener fills in only the fields its kind uses. Reading the
// fresh mark here does not use it up; PostVendor does that.
CharCliVendorEvent VendorEvent(uint32_t kind, uint32_t value = 0) {
    const CharCliContext& context = CharCliCtx();
    CharCliVendorEvent record = {};
    record.kind = kind;
    record.agent = context.vendorAgent;
    record.value = value;
    record.fresh = context.vendorAgentFresh;
    return record;
}

// Clears the mark after the broadcast: the first event after CharCliVendorSetAgent carries fresh
// 1, the next ones 0. Every opener must post through here, or the mark would stay set.
void PostVendor(const CharCliVendorEvent& record) {
    CharCliBroadcast(UI_MSG_CHAR_VENDOR, &record);
    CharCliCtx().vendorAgentFresh = 0;
}

// Moves a list out of the context, so the next message starts accumulating from nothing. The
// caller owns the words and must keep the vector alive until its broadcast returns.
std::vector<uint32_t> TakeList(unsigned list) {
    std::vector<uint32_t> taken = std::move(CharCliCtx().accumIntList[list]);
    // A moved-from vector is valid but its content is unspecified, so it is emptied explicitly.
    CharCliCtx().accumIntList[list].clear();
    return taken;
}

// Takes both lists, even when one or both are empty, and posts them in the order given. The record
// points into the local vectors, so its pointers are good only until this function returns.
void PostLists(uint32_t msg, uint32_t value, unsigned first, unsigned second) {
    const std::vector<uint32_t> a = TakeList(first);
    const std::vector<uint32_t> b = TakeList(second);
    const CharCliIntListsEvent record = {value, uint32_t(a.size()), a.data(), uint32_t(b.size()),
                                         b.data()};
    CharCliBroadcast(msg, &record);
}

} // namespace

void CharCliVendorSetAgent(uint32_t agent) {
    CharCliContext& context = CharCliCtx();
    // Without a controlled character there is nobody to turn, but the agent is still recorded.
    if (context.playerControlledChar)
        CharCliTurnTowards(context.playerControlledChar, agent);
    context.vendorAgent = agent;
    // Set even when the same agent is named again.
    context.vendorAgentFresh = 1;
}

void CharCliVendorOpen(uint32_t kind, uint32_t value) {
    PostVendor(VendorEvent(kind, value));
}

// Splits list 0 into a leading value and the words after it: {7, 10, 11} gives values[0] 7, count
// 2 and words {10, 11}.
void CharCliVendorOpenText(uint32_t kind, const char16_t* text) {
    const std::vector<uint32_t> list = TakeList(0);
    // With an empty list, size() - 1 would wrap around and list[0] would not exist. Returning
    // before PostVendor also leaves the fresh mark for the next event.
    if (list.empty()) {
        LogMsgA(2, "VendorOpenText (kind %u): no words in list 0; dropped", kind);
        return;
    }
    CharCliVendorEvent record = VendorEvent(kind);
    record.scale = 1.0f;
    record.count = uint32_t(list.size() - 1);
    record.words = list.data() + 1;
    record.text = text;
    record.values[0] = list[0];
    PostVendor(record);
}

// Carries neither agent nor fresh mark, and so does not use the mark up.
void CharCliVendorResult(uint32_t kind, uint32_t value) {
    const uint32_t record[2] = {kind, value};
    CharCliBroadcast(UI_MSG_CHAR_VENDOR_RESULT, record);
}

// The words stay the caller's and are passed on without a copy; list 0 is not touched.
void CharCliVendorOpenList(uint32_t kind, uint32_t value, uint32_t count, const uint32_t* words) {
    CharCliVendorEvent record = VendorEvent(kind, value);
    record.count = count;
    record.words = words;
    PostVendor(record);
}

void CharCliVendorOpenPair(uint32_t kind, uint32_t a, uint32_t b) {
    CharCliVendorEvent record = VendorEvent(kind);
    record.values[0] = a;
    record.values[1] = b;
    PostVendor(record);
}

// The number goes into values[0], not into the value field that CharCliVendorOpen fills.
void CharCliVendorOpenByte(uint32_t kind, uint32_t value) {
    CharCliVendorEvent record = VendorEvent(kind);
    record.values[0] = value;
    PostVendor(record);
}

// Hands over the whole of list 0, first word included. Unlike CharCliVendorOpenText, it posts an
// empty list too, with count 0.
void CharCliVendorOpenItems(uint32_t kind, float value) {
    const std::vector<uint32_t> list = TakeList(0);
    CharCliVendorEvent record = VendorEvent(kind);
    record.scale = value;
    record.count = uint32_t(list.size());
    record.words = list.data();
    PostVendor(record);
}

void CharCliVendorOpenUnlocks(uint32_t kind) {
    // Taken before the kind is checked, so that a message of another kind still empties list 0 and
    // its words cannot run into the next window's.
    const std::vector<uint32_t> list = TakeList(0);
    if (kind != CHAR_TRANSACTION_LEARN_SKILL)
        return;
    // Each word packs an id in its low 31 bits and a flag in the top bit; they are posted as two
    // words. 0x80000005 becomes 5, 1 and 0x00000005 becomes 5, 0.
    std::vector<uint32_t> pairs;
    for (uint32_t word : list) {
        pairs.push_back(word & UNLOCK_ID_MASK);
        pairs.push_back(word >> 31);
    }
    CharCliVendorEvent record = VendorEvent(kind);
    // Counts entries, not words: three entries mean count 3 and six words behind the pointer.
    record.count = uint32_t(list.size());
    record.words = pairs.data();
    PostVendor(record);
}

void CharCliVendorClose(uint32_t kind) {
    const uint32_t record[1] = {kind};
    CharCliBroadcast(UI_MSG_CHAR_VENDOR_CLOSE, record);
}

// Kinds other than the two trades are ignored without using up the fresh mark. The third number is
// passed on for a purchase only; for a sale it is dropped.
void CharCliVendorOpenTrade(uint32_t kind, uint32_t a, uint32_t b, uint32_t c) {
    if (kind != CHAR_TRANSACTION_TRADE_BUY && kind != CHAR_TRANSACTION_TRADE_SELL)
        return;
    CharCliVendorEvent record = VendorEvent(kind);
    record.values[0] = a;
    record.values[1] = b;
    if (kind == CHAR_TRANSACTION_TRADE_BUY)
        record.values[2] = c;
    PostVendor(record);
}

void CharCliPostUnlockItemResult(uint32_t a, uint32_t b) {
    const uint32_t record[3] = {CHAR_TRANSACTION_UNLOCK_ITEM, a, b};
    CharCliBroadcast(UI_MSG_CHAR_UNLOCK_ITEM_VALUE, record);
}

void CharCliPostTraderValue(uint32_t a, uint32_t b) {
    const uint32_t record[2] = {a, b};
    CharCliBroadcast(UI_MSG_CHAR_TRADER_VALUE, record);
}

void CharCliAccumIntListAppend(uint32_t count, const uint32_t* values) {
    CharCliAccumAppend(CharCliCtx().accumIntList[0], count, values, INT_LIST_MAX_WORDS,
                       "AccumIntListAppend");
}

void CharCliAccumIntList1Append(uint32_t count, const uint32_t* values) {
    CharCliAccumAppend(CharCliCtx().accumIntList[1], count, values, INT_LIST_MAX_WORDS,
                       "AccumIntList1Append");
}

// Only selector 2 leads to the second list; any other number, 0 and 1 included, falls to list 0.
void CharCliAccumIntListAppendSel(uint32_t list, uint32_t count, const uint32_t* values) {
    if (list == 2)
        CharCliAccumIntList1Append(count, values);
    else
        CharCliAccumIntListAppend(count, values);
}

// List 1 goes out as the first list and list 0 as the second, the reverse of
// CharCliPostAccumListsSkill.
void CharCliPostAccumListsSwap() {
    PostLists(UI_MSG_CHAR_INT_LISTS, 0, 1, 0);
}

void CharCliPostAccumListsSkill(uint32_t value) {
    PostLists(UI_MSG_CHAR_SKILL_LISTS, value, 0, 1);
}

void CharCliPostSkillCaptureDone() {
    CharCliBroadcast(UI_MSG_CHAR_SKILL_CAPTURE_DONE, nullptr);
}

void CharCliPostNameNotice(const char16_t* name, uint32_t value) {
    const CharCliNameNoticeEvent record = {value, name};
    CharCliBroadcast(UI_MSG_CHAR_NAME_NOTICE, &record);
}

void CharCliSetPreferenceBlock(uint32_t bytes, const void* data) {
    // The server may speak before the preferences are loaded (a test client, a playback).
    if (!PrefIsInitialized()) {
        LogMsgA(2, "SetPreferenceBlock (%u bytes): no preferences loaded; ignored", bytes);
        return;
    }
    // A block of zero bytes is passed as null, whatever pointer came with it.
    PrefSetCharBlock(bytes, bytes ? data : nullptr);
}

void CharCliSetPrefsFromServer(uint32_t agent, uint32_t value) {
    if (!PrefIsInitialized()) {
        LogMsgA(2, "SetPrefsFromServer (value %u): no preferences loaded; ignored", value);
        return;
    }
    // The preferences are written before either broadcast, so a listener that reads them back
    // finds the new values.
    PrefSetValue(PREF_VALUE_SEALED_SEED, value);
    PrefSetValue(PREF_VALUE_SEALED_COUNT, PREF_SEALED_COUNT_FROM_SERVER);
    for (unsigned i = 0; i < PREF_SEALED_FLAGS; ++i)
        PrefSetFlag(PREF_FLAG_SEALED_C0 + i, 1);
    // The number itself travels in the pointer argument. A listener must cast it back and never
    // dereference it, unlike the hotkeys message below, which points to a one-word record.
    CharCliBroadcast(UI_MSG_CHAR_PREFS, reinterpret_cast<const void*>(uintptr_t(value)));
    const uint32_t record[1] = {agent};
    CharCliBroadcast(UI_MSG_CHAR_HOTKEYS, record);
}
