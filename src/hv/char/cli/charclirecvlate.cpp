// The character channel's received rows 171-252 (183 is not sent by the server): observers,
// players' links and names, pets, professions, the text list and quest missions, scores,
// vendor windows, skill bars, statistics, titles and location tags. As in the earlier rows,
// each handler reads its record by slot and calls one operation of the character client.
#include <algorithm>
#include <string>

#include "base/rtl/log.h"
#include "hv/char/cli/charcliapi.h"
#include "hv/char/cli/charcliint.h"
#include "hv/char/cli/charcliproto.h"
#include "hv/char/cli/charcliquest.h"
#include "hv/char/cli/charclirecv.h"
#include "hv/net/cli/netclidesc.h"
#include "hv/net/cli/netclirec.h"

namespace {

// Turns received character messages into calls on the character client. A descriptor names a row's
// fields, and the record built from it holds the id in its first word and the fields in 4-byte
// slots behind it; the handler picks them out by slot number, so a descriptor and its handler must
// change together. RECV_TABLE pairs the two and CharCliRecvTableLate hands the table out. The
// handlers keep no state, but the client does: rows that collect words, such as 190, 214 and 215,
// must come before the rows that use them up.
constexpr uint32_t LATE_NAME_CHARS = 32;
// Text capacities count 16-bit units, two to a slot, so handlers step over a text by half its
// capacity: 8 units take 4 slots. A capacity used that way has to be even, or the fields behind
// the text are read from the wrong slot.
constexpr uint32_t LATE_TAG_CHARS = 8;
constexpr uint32_t LATE_LONG_TEXT_CHARS = 128;
constexpr uint32_t LATE_FRAGMENT_CHARS = 122;
constexpr uint32_t LATE_U8_ELEMENTS = 0; // element shift of a byte array
constexpr uint32_t SCORE_WORDS_MAX = 64;
constexpr uint32_t VENDOR_WORDS_MAX = 16;
// Also the size of WordList's buffer, so it must stay the largest bound given to ListAt; a larger
// one would let a long list write past the array.
constexpr uint32_t SKILL_BITS_MAX = 128;
constexpr uint32_t LATE_INT_LIST_MAX = 8;
constexpr uint32_t INT_LIST1_MAX = 4;
constexpr uint32_t INT_LIST_SEL_MAX = 16;
constexpr uint32_t INT_LIST1_LONG_MAX = 16;
constexpr uint32_t MAP_TAG_WORDS_MAX = 32;

// One list is two descriptor fields: a count in one slot and an array that takes its full capacity
// in the record however few words were sent. Fields after a list therefore sit at a fixed slot.
#define WORD_LIST(n) Count32(n), ARRAY
#define SKILL_KEY U32, U16, U32 // agent, skill, copy

// U8 and U16 are widths on the wire only; in the record a scalar fills a whole slot. Row 171 is 2
// + 4 + 1 bytes on the wire and 4 + 8 bytes as a record, so its last byte is read with At(1).
NETCLI_DESC(r171, 171, U32, U8);
NETCLI_DESC(r172, 172, U32, U8);
NETCLI_DESC(r173, 173, U32, U32);
NETCLI_DESC(r174, 174, Str(LATE_NAME_CHARS));
NETCLI_DESC(r175, 175, U16, U8);
NETCLI_DESC(r176, 176, U16, U16);
NETCLI_DESC(r177, 177, U32, U32, Str(LATE_NAME_CHARS), U32, U32, U32);
NETCLI_DESC(r178, 178, U32);
NETCLI_DESC(r179, 179, U32, Str(LATE_NAME_CHARS));
// The bytes are packed, not one to a slot: the count is in slot 0 and the block starts at slot 1.
// On180 therefore passes a pointer, since ListAt would read four bytes as one word.
NETCLI_DESC(r180, 180, MsgField(MSG_FIELD_COUNT, CHAR_PREFERENCE_BLOCK_MAX, LATE_U8_ELEMENTS),
            ARRAY);
NETCLI_DESC(r181, 181, U32, U32);
NETCLI_DESC(r182, 182, U32, U8, U8, U8);
NETCLI_DESC(r184, 184, Str(LATE_LONG_TEXT_CHARS), U32);
NETCLI_DESC(r185, 185);
NETCLI_DESC(r186, 186, U32, U32, Str(LATE_LONG_TEXT_CHARS));
NETCLI_DESC(r187, 187, U32);
NETCLI_DESC(r188, 188, U32, Str(LATE_LONG_TEXT_CHARS));
NETCLI_DESC(r189, 189, U32);
NETCLI_DESC(r190, 190, WORD_LIST(SCORE_WORDS_MAX));
NETCLI_DESC(r191, 191, U32, U32, U32, Str(LATE_LONG_TEXT_CHARS), Str(LATE_LONG_TEXT_CHARS));
NETCLI_DESC(r192, 192, U32, U32);
NETCLI_DESC(r193, 193, U32, U32);
NETCLI_DESC(r194, 194, U8, U32);
NETCLI_DESC(r195, 195, U32);
NETCLI_DESC(r196, 196, U8, Str(LATE_FRAGMENT_CHARS));
NETCLI_DESC(r197, 197, U8, U32);
NETCLI_DESC(r198, 198, U8, U32, WORD_LIST(VENDOR_WORDS_MAX));
NETCLI_DESC(r199, 199, U8, U32, U32);
NETCLI_DESC(r200, 200, U8, U8);
NETCLI_DESC(r201, 201, U8, U32);
NETCLI_DESC(r202, 202, U8);
NETCLI_DESC(r203, 203, U8);
NETCLI_DESC(r204, 204, U8, U32, U8, U8);
NETCLI_DESC(r205, 205, U32, U32);
NETCLI_DESC(r206, 206, U32, U32);
NETCLI_DESC(r207, 207, U32);
NETCLI_DESC(r208, 208, SKILL_KEY, U32);
NETCLI_DESC(r209, 209, SKILL_KEY);
NETCLI_DESC(r210, 210, WORD_LIST(SKILL_BITS_MAX));
NETCLI_DESC(r211, 211);
NETCLI_DESC(r212, 212);
NETCLI_DESC(r213, 213, U16, U16, U32);
NETCLI_DESC(r214, 214, WORD_LIST(LATE_INT_LIST_MAX));
NETCLI_DESC(r215, 215, WORD_LIST(INT_LIST1_MAX));
NETCLI_DESC(r216, 216, U32, U8, U16, U32);
// With lists of eight the slots are: agent 0, skill count 1, skills 2-9, copy count 10, copies
// 11-18, flag 19. On217 computes its slots from this order.
NETCLI_DESC(r217, 217, U32, WORD_LIST(CHAR_SKILL_HOTKEYS), WORD_LIST(CHAR_SKILL_HOTKEYS), U8);
NETCLI_DESC(r218, 218, WORD_LIST(SKILL_BITS_MAX));
NETCLI_DESC(r219, 219, U16, U32);
NETCLI_DESC(r220, 220, U16, U32);
NETCLI_DESC(r221, 221, U16);
NETCLI_DESC(r222, 222, U32, U32);
NETCLI_DESC(r223, 223, U8, WORD_LIST(INT_LIST_SEL_MAX));
NETCLI_DESC(r224, 224, U8);
NETCLI_DESC(r225, 225, SKILL_KEY);
NETCLI_DESC(r226, 226, SKILL_KEY);
NETCLI_DESC(r227, 227, SKILL_KEY);
NETCLI_DESC(r228, 228, SKILL_KEY, U32);
NETCLI_DESC(r229, 229, SKILL_KEY);
NETCLI_DESC(r230, 230, SKILL_KEY);
NETCLI_DESC(r231, 231, SKILL_KEY, U32, U32);
// On232 reads CHAR_STATS slots of this record, so that constant must not exceed the fifteen words
// listed.
NETCLI_DESC(r232, 232, U32, U32, U32, U32, U32, U32, U32, U32, U32, U32, U32, U32, U32, U32, U32);
NETCLI_DESC(r233, 233, U32);
NETCLI_DESC(r234, 234, U32);
NETCLI_DESC(r235, 235, U32);
NETCLI_DESC(r236, 236, U32);
NETCLI_DESC(r237, 237, U32, U32);
NETCLI_DESC(r238, 238, U32, U32);
NETCLI_DESC(r239, 239, U32, U32);
NETCLI_DESC(r240, 240, U32, U32);
NETCLI_DESC(r241, 241, U32);
NETCLI_DESC(r242, 242, U32, U32, U32, Str(LATE_TAG_CHARS));
NETCLI_DESC(r243, 243, U16, U32);
NETCLI_DESC(r244, 244, U32, U32);
NETCLI_DESC(r245, 245, U32, U32, U32, U32, U32, U32, U32, U32, U32, Str(LATE_TAG_CHARS),
            Str(LATE_TAG_CHARS));
NETCLI_DESC(r246, 246, U32, U32);
NETCLI_DESC(r247, 247, U32);
NETCLI_DESC(r248, 248, WORD_LIST(INT_LIST1_LONG_MAX));
NETCLI_DESC(r249, 249, WORD_LIST(MAP_TAG_WORDS_MAX));
NETCLI_DESC(r250, 250, U16, U32, U32);
NETCLI_DESC(r251, 251, U32, U32);
NETCLI_DESC(r252, 252, Str(LATE_NAME_CHARS), U8);

using Rec = NetCliRec;

// A count-prefixed list at a slot, cut to its descriptor's bound.
struct WordList {
    uint32_t count;
    uint32_t words[SKILL_BITS_MAX];
};

// The count is at slot and the words follow it directly, so a list at slot 2 has its words from
// slot 3 on. The bound must be the capacity in the row's own descriptor; words past the count stay
// zero.
WordList ListAt(const Rec& rec, uint32_t slot, uint32_t bound) {
    WordList list = {};
    // The clamp keeps the loop inside the record's array and inside words: a count of 70 with a
    // bound of 64 gives 64 words, and the excess is dropped without a log line.
    list.count = std::min(rec.At(slot), bound);
    for (uint32_t i = 0; i < list.count; ++i)
        list.words[i] = rec.At(slot + 1 + i);
    return list;
}

// The result is 1 whatever the client does with the values, as in the handlers below; the second
// argument is unused.
int On171(const uint8_t* record, void*) {
    const Rec rec(record);
    CharCliObserverSetAgent(rec.At(0), rec.At(1));
    return 1;
}

// The trailing byte is not read.
int On172(const uint8_t* record, void*) {
    CharCliObserverSetMarker(Rec(record).At(0));
    return 1;
}

int On173(const uint8_t* record, void*) {
    const Rec rec(record);
    CharCliAgentSetMonsterClass(rec.At(0), rec.At(1));
    return 1;
}

int On174(const uint8_t* record, void*) {
    // The string from TextAt lives until the end of the statement, so its c_str() holds for the
    // call. Storing that pointer in a variable first would leave it dangling.
    CharCliControlledSetName(Rec(record).TextAt(0, LATE_NAME_CHARS).c_str());
    return 1;
}

int On175(const uint8_t* record, void*) {
    const Rec rec(record);
    CharCliPlayerLinkSetValue(rec.At(0), rec.At(1));
    return 1;
}

int On176(const uint8_t* record, void*) {
    const Rec rec(record);
    CharCliPlayerSetLink(rec.At(0), rec.At(1));
    return 1;
}

// Agent, owner, name, two values, AI mode.
int On177(const uint8_t* record, void*) {
    const Rec rec(record);
    // The 32-unit name fills 16 slots from slot 2 whatever its real length, so the values behind
    // it are in slots 18, 19 and 20.
    const uint32_t after = 2 + LATE_NAME_CHARS / 2;
    CharCliPetAdd(rec.At(0), rec.At(1), rec.TextAt(2, LATE_NAME_CHARS).c_str(), rec.At(after),
                  rec.At(after + 1), rec.At(after + 2));
    return 1;
}

int On178(const uint8_t* record, void*) {
    CharCliPetRemove(Rec(record).At(0));
    return 1;
}

int On179(const uint8_t* record, void*) {
    const Rec rec(record);
    CharCliPetRename(rec.At(0), rec.TextAt(1, LATE_NAME_CHARS).c_str());
    return 1;
}

int On180(const uint8_t* record, void*) {
    const Rec rec(record);
    CharCliSetPreferenceBlock(std::min(rec.At(0), CHAR_PREFERENCE_BLOCK_MAX), rec.PtrAt(1));
    return 1;
}

int On181(const uint8_t* record, void*) {
    const Rec rec(record);
    CharCliProfessionSetSecondaryBits(rec.At(0), rec.At(1));
    return 1;
}

int On182(const uint8_t* record, void*) {
    const Rec rec(record);
    CharCliProfessionSet(rec.At(0), rec.At(1), rec.At(2), rec.At(3));
    return 1;
}

int On184(const uint8_t* record, void*) {
    const Rec rec(record);
    CharCliTextListAdd(rec.TextAt(0, LATE_LONG_TEXT_CHARS).c_str(),
                       rec.At(LATE_LONG_TEXT_CHARS / 2));
    return 1;
}

int On185(const uint8_t*, void*) {
    CharCliTextListClear();
    return 1;
}

int On186(const uint8_t* record, void*) {
    const Rec rec(record);
    // Rows 187 and 188 find the mission again by the first value. 187 adds the done flag to the
    // flags given here, and 188 replaces the text but leaves the flags.
    CharCliQuestMissionAdd(rec.At(0), rec.At(1), rec.TextAt(2, LATE_LONG_TEXT_CHARS).c_str());
    return 1;
}

int On187(const uint8_t* record, void*) {
    CharCliQuestMissionSetDone(Rec(record).At(0));
    return 1;
}

int On188(const uint8_t* record, void*) {
    const Rec rec(record);
    CharCliQuestMissionSetText(rec.At(0), rec.TextAt(1, LATE_LONG_TEXT_CHARS).c_str());
    return 1;
}

int On189(const uint8_t* record, void*) {
    // The refresh itself tells the interface when the agent is the controlled one.
    CharCliAgentRefreshAppearance(Rec(record).At(0));
    return 1;
}

int On190(const uint8_t* record, void*) {
    // Nothing is shown yet: the words wait for a 192 or 193. Pieces are joined first, so a row may
    // end in the middle of a slice.
    const WordList list = ListAt(Rec(record), 0, SCORE_WORDS_MAX);
    CharCliScoreListAppend(list.count, list.words);
    return 1;
}

int On191(const uint8_t* record, void*) {
    const Rec rec(record);
    const std::u16string text = rec.TextAt(3, LATE_LONG_TEXT_CHARS);
    const std::u16string text2 = rec.TextAt(3 + LATE_LONG_TEXT_CHARS / 2, LATE_LONG_TEXT_CHARS);
    CharCliPostScoreText(rec.At(0), rec.At(1), rec.At(2), text.c_str(), text2.c_str());
    return 1;
}

int On192(const uint8_t* record, void*) {
    const Rec rec(record);
    // The first value is the number of time slices, the second a mask of series. The collected
    // words must be three per slice and set bit: 4 slices with mask 0b101 need 4 * 2 * 3 = 24.
    // With any other amount the scores stay as they are and the words are dropped.
    CharCliScoreSet(rec.At(0), rec.At(1));
    return 1;
}

int On193(const uint8_t* record, void*) {
    const Rec rec(record);
    // Here the first value is the index of one new slice and must equal the current slice count.
    // With 4 slices present, index 4 and mask 0b1001 take 6 words and make the count 5.
    CharCliScoreAddTimeSlice(rec.At(0), rec.At(1));
    return 1;
}

int On194(const uint8_t* record, void*) {
    const Rec rec(record);
    CharCliVendorOpen(rec.At(0), rec.At(1));
    return 1;
}

int On195(const uint8_t* record, void*) {
    // Raises no event. The client keeps the agent for the vendor events that follow, whose rows do
    // not carry it, and marks the first of them as fresh.
    CharCliVendorSetAgent(Rec(record).At(0));
    return 1;
}

int On196(const uint8_t* record, void*) {
    const Rec rec(record);
    // This window takes the words collected by 214: the first becomes a value of the event, the
    // rest its list. From 40, 41, 42 the value is 40 and the list 41, 42. With nothing collected
    // the row is dropped.
    CharCliVendorOpenText(rec.At(0), rec.TextAt(1, LATE_FRAGMENT_CHARS).c_str());
    return 1;
}

int On197(const uint8_t* record, void*) {
    const Rec rec(record);
    CharCliVendorResult(rec.At(0), rec.At(1));
    return 1;
}

int On198(const uint8_t* record, void*) {
    const Rec rec(record);
    const WordList list = ListAt(rec, 2, VENDOR_WORDS_MAX);
    CharCliVendorOpenList(rec.At(0), rec.At(1), list.count, list.words);
    return 1;
}

int On199(const uint8_t* record, void*) {
    const Rec rec(record);
    CharCliVendorOpenPair(rec.At(0), rec.At(1), rec.At(2));
    return 1;
}

int On200(const uint8_t* record, void*) {
    const Rec rec(record);
    CharCliVendorOpenByte(rec.At(0), rec.At(1));
    return 1;
}

int On201(const uint8_t* record, void*) {
    const Rec rec(record);
    // FloatAt takes the slot's bits as a float, so 0x40000000 arrives as 2.0; At would give
    // 1073741824.
    CharCliVendorOpenItems(rec.At(0), rec.FloatAt(1));
    return 1;
}

int On202(const uint8_t* record, void*) {
    // Also uses up the words from 214. Kind 10 sends them as pairs with the top bit split off,
    // 0x80000007 becoming 7 and 1; other kinds empty the list and raise no event.
    CharCliVendorOpenUnlocks(Rec(record).At(0));
    return 1;
}

int On203(const uint8_t* record, void*) {
    CharCliVendorClose(Rec(record).At(0));
    return 1;
}

int On204(const uint8_t* record, void*) {
    const Rec rec(record);
    // The kind decides how many of the three values reach the event: 12 passes all three, 13 the
    // first two, and 9 raises no event.
    CharCliVendorOpenTrade(rec.At(0), rec.At(1), rec.At(2), rec.At(3));
    return 1;
}

int On205(const uint8_t* record, void*) {
    const Rec rec(record);
    CharCliPostUnlockItemResult(rec.At(0), rec.At(1));
    return 1;
}

int On206(const uint8_t* record, void*) {
    const Rec rec(record);
    CharCliSkillAdrenalineGain(rec.At(0), rec.At(1));
    return 1;
}

int On207(const uint8_t* record, void*) {
    CharCliSkillAdrenalineReset(Rec(record).At(0));
    return 1;
}

int On208(const uint8_t* record, void*) {
    const Rec rec(record);
    CharCliSkillAdrenalineSet(rec.At(0), rec.At(1), rec.At(2), rec.At(3));
    return 1;
}

int On209(const uint8_t* record, void*) {
    const Rec rec(record);
    CharCliSkillAdrenalineSpend(rec.At(0), rec.At(1), rec.At(2));
    return 1;
}

int On210(const uint8_t* record, void*) {
    const WordList list = ListAt(Rec(record), 0, SKILL_BITS_MAX);
    CharCliSkillSetUnlockBits(list.count, list.words);
    return 1;
}

int On211(const uint8_t*, void*) {
    // Sends both integer lists in one event and leaves them empty. List 1 goes first here, whereas
    // 224 puts list 0 first.
    CharCliPostAccumListsSwap();
    return 1;
}

int On212(const uint8_t*, void*) {
    CharCliPostSkillCaptureDone();
    return 1;
}

int On213(const uint8_t* record, void*) {
    const Rec rec(record);
    // The cast lets the third value be negative: 0xFFFFFFFF becomes -1.
    CharCliSkillCopyMove(rec.At(0), rec.At(1), int32_t(rec.At(2)));
    // Sent after the move, so a listener that looks at the copies finds the new state. The event's
    // pointer is the row's first value itself, not an address, and must not be dereferenced.
    CharCliBroadcast(UI_MSG_CHAR_SKILL_COPY_MOVED,
                     reinterpret_cast<const void*>(uintptr_t(rec.At(0))));
    return 1;
}

int On214(const uint8_t* record, void*) {
    const WordList list = ListAt(Rec(record), 0, LATE_INT_LIST_MAX);
    CharCliAccumIntListAppend(list.count, list.words);
    return 1;
}

// 215 and 248: list 1 in pieces of 4 or 16 words.
int OnList1(const uint8_t* record, void*) {
    // The record's first word is the id. Using 16 for a 215 would let a wrong count read past that
    // row's four words.
    const uint32_t bound = LoadU32(record) == 215 ? INT_LIST1_MAX : INT_LIST1_LONG_MAX;
    const WordList list = ListAt(Rec(record), 0, bound);
    CharCliAccumIntList1Append(list.count, list.words);
    return 1;
}

int On216(const uint8_t* record, void*) {
    const Rec rec(record);
    CharCliHotKeySetFromServer(rec.At(0), rec.At(1), rec.At(2), rec.At(3));
    return 1;
}

// Agent, then skills and copies as two lists of up to 8, then the create flag.
int On217(const uint8_t* record, void*) {
    const Rec rec(record);
    const uint32_t copiesSlot = 2 + CHAR_SKILL_HOTKEYS;
    const WordList skills = ListAt(rec, 1, CHAR_SKILL_HOTKEYS);
    const WordList copies = ListAt(rec, copiesSlot, CHAR_SKILL_HOTKEYS);
    // Entry i of one list belongs to entry i of the other, so the shorter count wins: 8 skills and
    // 6 copies give 6 keys. A mismatch is logged, but the row is still applied.
    const uint32_t count = std::min(skills.count, copies.count);
    if (skills.count != copies.count)
        LogMsgA(2, "HotKeySetAllFromServer (agent %u): %u skills and %u copies", rec.At(0),
                skills.count, copies.count);
    CharCliHotKeySetAllFromServer(rec.At(0), count, skills.words, copies.words,
                                  rec.At(copiesSlot + 1 + CHAR_SKILL_HOTKEYS));
    return 1;
}

int On218(const uint8_t* record, void*) {
    const WordList list = ListAt(Rec(record), 0, SKILL_BITS_MAX);
    CharCliSkillSetInventoryBits(list.count, list.words);
    return 1;
}

// 219 and 220: skill, copies.
int OnCopies(const uint8_t* record, void*) {
    const Rec rec(record);
    if (LoadU32(record) == 219)
        CharCliSkillCopiesSet(rec.At(0), rec.At(1));
    else
        CharCliSkillCopiesUpdate(rec.At(0), rec.At(1));
    return 1;
}

int On221(const uint8_t* record, void*) {
    CharCliSkillCopiesRemove(Rec(record).At(0));
    return 1;
}

int On222(const uint8_t* record, void*) {
    const Rec rec(record);
    CharCliSetPrefsFromServer(rec.At(0), rec.At(1));
    return 1;
}

int On223(const uint8_t* record, void*) {
    const Rec rec(record);
    const WordList list = ListAt(rec, 1, INT_LIST_SEL_MAX);
    // Selector 2 means list 1; any other value appends to list 0, the one 214 fills.
    CharCliAccumIntListAppendSel(rec.At(0), list.count, list.words);
    return 1;
}

int On224(const uint8_t* record, void*) {
    CharCliPostAccumListsSkill(Rec(record).At(0));
    return 1;
}

// 225-230: agent, skill, copy.
int OnSkillKey(const uint8_t* record, void*) {
    const Rec rec(record);
    const uint32_t agent = rec.At(0), skill = rec.At(1), copy = rec.At(2);
    // 228 has its own handler because it carries a fourth field. Of the ids routed here only 230
    // reaches the default, so an id added to the table without a case of its own would disable a
    // hot key.
    switch (LoadU32(record)) {
    case 225:
    case 226:
        CharCliHotKeyPendingRelease(agent, skill, copy);
        break;
    case 227:
        // For the controlled agent the row is dropped.
        if (agent != CharCliAgentGetControlled())
            CharCliHotKeyPendingAdd(agent, skill, copy);
        break;
    case 229:
        CharCliHotKeyRecharged(agent, skill, copy);
        break;
    default:
        CharCliHotKeyDisable(agent, skill, copy);
        break;
    }
    return 1;
}

int On228(const uint8_t* record, void*) {
    const Rec rec(record);
    CharCliHotKeyRecharge(rec.At(0), rec.At(1), rec.At(2), rec.At(3));
    return 1;
}

int On231(const uint8_t* record, void*) {
    const Rec rec(record);
    // The fourth value is a whole number converted to float, so 5 becomes 5.0; the fifth already
    // holds float bits and is only reinterpreted. Exchanging the two readings would give
    // meaningless numbers.
    CharCliHotKeyRechargeSet(rec.At(0), rec.At(1), rec.At(2), float(rec.At(3)), rec.FloatAt(4));
    return 1;
}

int On232(const uint8_t* record, void*) {
    const Rec rec(record);
    uint32_t values[CHAR_STATS];
    for (uint32_t i = 0; i < CHAR_STATS; ++i)
        values[i] = rec.At(i);
    CharCliStatsSetAll(values);
    return 1;
}

// 233-236: factions A-D.
int OnFaction(const uint8_t* record, void*) {
    // The four ids are consecutive, so the subtraction gives an index from 0 to 3: 235 is index 2.
    // An id below 233 would wrap round to a huge index, so no such row may use this handler.
    CharCliFactionSet(LoadU32(record) - 233, Rec(record).At(0));
    return 1;
}

int On237(const uint8_t* record, void*) {
    const Rec rec(record);
    CharCliStatAdd(rec.At(0), rec.At(1));
    return 1;
}

int On238(const uint8_t* record, void*) {
    const Rec rec(record);
    CharCliSetStatsVisible(rec.At(0), rec.At(1));
    return 1;
}

// 239 and 240: agent, status flags.
int OnStatus(const uint8_t* record, void*) {
    const Rec rec(record);
    if (LoadU32(record) == 239)
        CharCliAgentSetStatus(rec.At(0), rec.At(1));
    else
        CharCliAgentSetStatusAlt(rec.At(0), rec.At(1));
    return 1;
}

int On241(const uint8_t* record, void*) {
    CharCliSetPlayerTeamToken(Rec(record).At(0));
    return 1;
}

int On242(const uint8_t* record, void*) {
    const Rec rec(record);
    CharCliTitleTierSet(rec.At(0), rec.At(1), rec.At(2), rec.TextAt(3, LATE_TAG_CHARS).c_str());
    return 1;
}

int On243(const uint8_t* record, void*) {
    const Rec rec(record);
    CharCliPlayerSetTitle(rec.At(0), rec.At(1));
    return 1;
}

int On244(const uint8_t* record, void*) {
    const Rec rec(record);
    CharCliTitleSetPoints(rec.At(0), rec.At(1));
    return 1;
}

// Title, eight words, name and description.
int On245(const uint8_t* record, void*) {
    const Rec rec(record);
    uint32_t words[CHAR_TITLE_WORDS];
    // Slot 0 is the title, so word i is in slot 1 + i. With eight words the name starts at slot 9
    // and the description 4 slots later, at 13.
    for (uint32_t i = 0; i < CHAR_TITLE_WORDS; ++i)
        words[i] = rec.At(1 + i);
    const uint32_t text = 1 + CHAR_TITLE_WORDS;
    CharCliTitleSet(rec.At(0), words, rec.TextAt(text, LATE_TAG_CHARS).c_str(),
                    rec.TextAt(text + LATE_TAG_CHARS / 2, LATE_TAG_CHARS).c_str());
    return 1;
}

int On246(const uint8_t* record, void*) {
    const Rec rec(record);
    CharCliPostTraderValue(rec.At(0), rec.At(1));
    return 1;
}

int On247(const uint8_t* record, void*) {
    // Removes the first entry of the effect list whose key is the agent and moves the last entry
    // into the gap, so the list's order is not kept.
    CharCliAgentForget(Rec(record).At(0));
    return 1;
}

int On249(const uint8_t* record, void*) {
    const WordList list = ListAt(Rec(record), 0, MAP_TAG_WORDS_MAX);
    CharCliMapTagBitsSet(list.count, list.words);
    return 1;
}

int On250(const uint8_t* record, void*) {
    const Rec rec(record);
    // The first value is a bit index into the words of 249: setting bit 1 in 0, 0x10 gives 2,
    // 0x10. Unlike 249 this row raises an event, which carries the other two values.
    CharCliMapTagBitSetOne(rec.At(0), rec.At(1), rec.At(2));
    return 1;
}

int On251(const uint8_t* record, void*) {
    const Rec rec(record);
    CharCliSetServerPair251(rec.At(0), rec.At(1));
    return 1;
}

int On252(const uint8_t* record, void*) {
    const Rec rec(record);
    // The 32-unit name fills slots 0 to 15, so the value is in slot 16.
    CharCliPostNameNotice(rec.TextAt(0, LATE_NAME_CHARS).c_str(), rec.At(LATE_NAME_CHARS / 2));
    return 1;
}

// Rows stand in ascending order of id. A handler shared by several ids has one entry for each and
// reads the id from the record again.
const MsgRecvEntry RECV_TABLE[] = {
    NETCLI_RECV(r171, On171),      NETCLI_RECV(r172, On172),      NETCLI_RECV(r173, On173),
    NETCLI_RECV(r174, On174),      NETCLI_RECV(r175, On175),      NETCLI_RECV(r176, On176),
    NETCLI_RECV(r177, On177),      NETCLI_RECV(r178, On178),      NETCLI_RECV(r179, On179),
    NETCLI_RECV(r180, On180),      NETCLI_RECV(r181, On181),      NETCLI_RECV(r182, On182),
    NETCLI_RECV(r184, On184),      NETCLI_RECV(r185, On185),      NETCLI_RECV(r186, On186),
    NETCLI_RECV(r187, On187),      NETCLI_RECV(r188, On188),      NETCLI_RECV(r189, On189),
    NETCLI_RECV(r190, On190),      NETCLI_RECV(r191, On191),      NETCLI_RECV(r192, On192),
    NETCLI_RECV(r193, On193),      NETCLI_RECV(r194, On194),      NETCLI_RECV(r195, On195),
    NETCLI_RECV(r196, On196),      NETCLI_RECV(r197, On197),      NETCLI_RECV(r198, On198),
    NETCLI_RECV(r199, On199),      NETCLI_RECV(r200, On200),      NETCLI_RECV(r201, On201),
    NETCLI_RECV(r202, On202),      NETCLI_RECV(r203, On203),      NETCLI_RECV(r204, On204),
    NETCLI_RECV(r205, On205),      NETCLI_RECV(r206, On206),      NETCLI_RECV(r207, On207),
    NETCLI_RECV(r208, On208),      NETCLI_RECV(r209, On209),      NETCLI_RECV(r210, On210),
    NETCLI_RECV(r211, On211),      NETCLI_RECV(r212, On212),      NETCLI_RECV(r213, On213),
    NETCLI_RECV(r214, On214),      NETCLI_RECV(r215, OnList1),    NETCLI_RECV(r216, On216),
    NETCLI_RECV(r217, On217),      NETCLI_RECV(r218, On218),      NETCLI_RECV(r219, OnCopies),
    NETCLI_RECV(r220, OnCopies),   NETCLI_RECV(r221, On221),      NETCLI_RECV(r222, On222),
    NETCLI_RECV(r223, On223),      NETCLI_RECV(r224, On224),      NETCLI_RECV(r225, OnSkillKey),
    NETCLI_RECV(r226, OnSkillKey), NETCLI_RECV(r227, OnSkillKey), NETCLI_RECV(r228, On228),
    NETCLI_RECV(r229, OnSkillKey), NETCLI_RECV(r230, OnSkillKey), NETCLI_RECV(r231, On231),
    NETCLI_RECV(r232, On232),      NETCLI_RECV(r233, OnFaction),  NETCLI_RECV(r234, OnFaction),
    NETCLI_RECV(r235, OnFaction),  NETCLI_RECV(r236, OnFaction),  NETCLI_RECV(r237, On237),
    NETCLI_RECV(r238, On238),      NETCLI_RECV(r239, OnStatus),   NETCLI_RECV(r240, OnStatus),
    NETCLI_RECV(r241, On241),      NETCLI_RECV(r242, On242),      NETCLI_RECV(r243, On243),
    NETCLI_RECV(r244, On244),      NETCLI_RECV(r245, On245),      NETCLI_RECV(r246, On246),
    NETCLI_RECV(r247, On247),      NETCLI_RECV(r248, OnList1),    NETCLI_RECV(r249, On249),
    NETCLI_RECV(r250, On250),      NETCLI_RECV(r251, On251),      NETCLI_RECV(r252, On252),
};
// 171 to 252 are 82 ids, and without 183 that makes 81 rows. Callers get this constant as the
// table's length, so a mismatch must stop the build, or they would read past the end or miss rows.
static_assert(sizeof(RECV_TABLE) / sizeof(RECV_TABLE[0]) == CHAR_RECV_LATE_ROWS);

} // namespace

// The table has static storage: the caller may keep the pointer and must not free it. count is
// required.
const MsgRecvEntry* CharCliRecvTableLate(unsigned* count) {
    *count = CHAR_RECV_LATE_ROWS;
    return RECV_TABLE;
}

#undef WORD_LIST
#undef SKILL_KEY
