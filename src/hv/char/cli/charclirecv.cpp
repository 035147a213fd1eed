// The character channel's received rows 48-170 (78, 84 and 126 are not sent by the server)
// and the whole table with the later rows.
// Each handler reads its record by slot, makes the few conversions the row needs and calls
// one operation of the character client, which checks what the server says against its
// tables. Every handler keeps the connection.
#include "hv/char/cli/charclirecv.h"

#include <algorithm>
#include <string>
#include <vector>

#include "base/os/win32/exe/errdump/errapi.h"
#include "base/rtl/log.h"
#include "hv/char/chardata.h"
#include "hv/char/cli/charcliapi.h"
#include "hv/char/cli/charcliint.h"
#include "hv/char/cli/charcliproto.h"
#include "hv/char/cli/charcliquest.h"
#include "hv/net/cli/netclidesc.h"
#include "hv/net/cli/netclirec.h"

namespace {

// Turns the character messages 48 to 170 into calls on the character client. Each message has a
// descriptor listing its fields in order and a handler that reads the decoded record by slot: slot
// 0 is the first field after the message number, an integer takes one slot whatever its width, and
// a text of N units takes N / 2. Descriptor and handler must change together, since an added field
// shifts the slots behind it. Handlers keep no state, so pieces that span messages are passed on
// as they arrive. CharCliRecvTable joins these rows with the later ones on first use, and
// CharCliRecvDescs derives its table from that.
constexpr uint32_t ACCT_NAME_CHARS = 32;
// Eight units fill four slots, the step between neighbouring texts in messages 72 and 79. The text
// lengths here are all even, which the N / 2 slot arithmetic needs; an odd one would misplace the
// fields after it.
constexpr uint32_t TAG_CHARS = 8;
constexpr uint32_t SERVER_TEXT_CHARS = 64;
constexpr uint32_t LONG_TEXT_CHARS = 128;
// Used for text that may be longer than one message can carry, as in 92 and 127, whose handlers
// append each piece. 122 units fill 61 slots.
constexpr uint32_t FRAGMENT_CHARS = 122;
constexpr uint32_t NAME_CHARS = 32;
constexpr uint32_t WHISPER_TAG_CHARS = 6;
constexpr uint32_t ATTRIB_LIST_MAX = 48; // three thirds of 16
// Counted in words: 64 words hold the completion bits of quest ids 0 to 2047.
constexpr uint32_t QUEST_BITS_MAX = 64;
constexpr uint32_t INT_LIST_MAX = 16;
// Counted in words: one message 137 brings at most 256 bytes of the explored map, so a longer map
// comes in several.
constexpr uint32_t MAP_DATA_MAX = 64;
// Counted in words for each of the five sets of message 147, so one set covers missions 0 to 1023.
constexpr uint32_t MISSION_BITS_MAX = 32;
// Counted in groups of five fields, not in words. A full message 119 therefore expands to 32 x 30
// = 960 words of entries.
constexpr uint32_t HERO_UNLOCKS_MAX = 32;
constexpr uint32_t HERO_UNLOCK_WORDS = 30;
constexpr uint32_t HERO_UNLOCK_CONSTANT = 20; // word 2 of every entry
// The number of item slots message 109 replaces at once; its descriptor spells them as five fields
// and then four.
constexpr uint32_t EQUIP_ALL = 9;

// Only shorthand for five separate fields: it adds no count, so it takes exactly five slots.
#define U32X5 U32, U32, U32, U32, U32
// One slot for the count, then n slots for the values. The record keeps room for all n even when
// the count is lower, so a field after a list has a fixed slot; On147 relies on this to step over
// its lists.
#define WORD_LIST(n) Count32(n), ARRAY
// Shared by messages 114 and 115 so that slots 0 to 7 mean the same in both and OnHeroData can
// read them with one piece of code. The extra fields of 115 have to stay behind these.
#define HERO_DATA_FIELDS U16, U8, U8, U8, U32, U32, U8, U8

// The widths must match what the server sends, while the handlers see only slots. Floats have no
// type of their own here: they are declared U32 or WORD2 and become floats only when a handler
// reads them with FloatAt.
NETCLI_DESC(r48, 48, Str(ACCT_NAME_CHARS), U32, U32X5);
NETCLI_DESC(r49, 49, Str(ACCT_NAME_CHARS));
NETCLI_DESC(r50, 50, U32, U32X5);
NETCLI_DESC(r51, 51, Str(SERVER_TEXT_CHARS));
NETCLI_DESC(r52, 52, U16, U32);
NETCLI_DESC(r53, 53, U32, U32, U32);
NETCLI_DESC(r54, 54, U32, U32);
NETCLI_DESC(r55, 55, U32, U8, U8);
NETCLI_DESC(r56, 56, U32, U8);
NETCLI_DESC(r57, 57, U32, U8);
NETCLI_DESC(r58, 58, U32, WORD_LIST(ATTRIB_LIST_MAX));
NETCLI_DESC(r59, 59, U32, U8, U8, U8);
NETCLI_DESC(r60, 60, Str(TAG_CHARS), Str(LONG_TEXT_CHARS), U8, U32);
NETCLI_DESC(r61, 61, U32);
NETCLI_DESC(r62, 62, U32, U32, U16, U32, U32);
NETCLI_DESC(r63, 63, U32, U32);
NETCLI_DESC(r64, 64, U32, U32, U16, U32, U32);
NETCLI_DESC(r65, 65, U32, U16, U32, U32, U32);
NETCLI_DESC(r66, 66, U32, U32, U32, U32);
NETCLI_DESC(r67, 67, U32, U32);
NETCLI_DESC(r68, 68, U32, U32);
NETCLI_DESC(r69, 69, U32, U32, U32);
// Slot 4 is declared as an integer but carries a float, as does slot 3 of message 66.
NETCLI_DESC(r70, 70, U32, U32, WORD2, U16);
NETCLI_DESC(r71, 71, U32, U8);
// Slots: id 0, marker x and y 1-2, plane 3, map 4, flags 5, the texts at 6, 10 and 14, the value
// at 18.
NETCLI_DESC(r72, 72, U32, WORD2, U16, U16, U32, Str(TAG_CHARS), Str(TAG_CHARS), Str(TAG_CHARS),
            U16);
NETCLI_DESC(r73, 73, U32);
NETCLI_DESC(r74, 74, WORD_LIST(QUEST_BITS_MAX));
NETCLI_DESC(r75, 75, U32, Str(LONG_TEXT_CHARS), Str(LONG_TEXT_CHARS));
// Messages 80 and 82 repeat this layout exactly, which is what lets OnQuestMarker serve all three.
NETCLI_DESC(r76, 76, U32, WORD2, U16, U16);
// Same fields as message 107; OnReward reads both.
NETCLI_DESC(r77, 77, U32, U32, U32);
NETCLI_DESC(r79, 79, U32, U32, Str(TAG_CHARS), Str(TAG_CHARS), Str(TAG_CHARS), U16);
NETCLI_DESC(r80, 80, U32, WORD2, U16, U16);
NETCLI_DESC(r81, 81, U32);
NETCLI_DESC(r82, 82, U32, WORD2, U16, U16);
NETCLI_DESC(r83, 83, U32, Str(LONG_TEXT_CHARS));
NETCLI_DESC(r85, 85, U32, U32X5, U8, U8, Str(TAG_CHARS));
NETCLI_DESC(r86, 86, U32, WORD_LIST(MONSTER_COMPOSITE_MAX_DWORDS));
NETCLI_DESC(r87, 87, U32, Str(NAME_CHARS));
NETCLI_DESC(r88, 88, U32, U32, U32, U8, U32, U32, Str(NAME_CHARS));
NETCLI_DESC(r89, 89, U32);
NETCLI_DESC(r90, 90, U32);
NETCLI_DESC(r91, 91, U32, U32, U32);
NETCLI_DESC(r92, 92, Str(FRAGMENT_CHARS));
NETCLI_DESC(r93, 93, U16, U8);
NETCLI_DESC(r94, 94, U32, U8, Str(TAG_CHARS));
NETCLI_DESC(r95, 95, U8, Str(NAME_CHARS), Str(WHISPER_TAG_CHARS));
NETCLI_DESC(r96, 96, U16, U8);
NETCLI_DESC(r97, 97, U32, U32);
NETCLI_DESC(r98, 98, U32, U32);
NETCLI_DESC(r99, 99, U32, U8, U8);
NETCLI_DESC(r100, 100, U32, U8);
NETCLI_DESC(r101, 101, U32, WORD2, U16);
NETCLI_DESC(r102, 102, WORD2, U16);
NETCLI_DESC(r103, 103, U32, U16, U32);
NETCLI_DESC(r104, 104, U32);
NETCLI_DESC(r105, 105, U32);
NETCLI_DESC(r106, 106, U8, U32);
NETCLI_DESC(r107, 107, U32, U32, U32);
NETCLI_DESC(r108, 108, U32, U32, U32);
NETCLI_DESC(r109, 109, U32, U32X5, U32, U32, U32, U32);
NETCLI_DESC(r110, 110, U32, U32, U32);
NETCLI_DESC(r111, 111, U8);
NETCLI_DESC(r112, 112, U32);
NETCLI_DESC(r113, 113, U16, U32, U32, U32);
NETCLI_DESC(r114, 114, HERO_DATA_FIELDS);
NETCLI_DESC(r115, 115, HERO_DATA_FIELDS, U32, U32X5, U32X5, Str(NAME_CHARS));
NETCLI_DESC(r116, 116, U32);
NETCLI_DESC(r117, 117, U16);
NETCLI_DESC(r118, 118, U16);
// Slot 0 is a single value, slot 1 the number of groups, and group i starts at slot 2 + 5 * i.
NETCLI_DESC(r119, 119, U8, Items(HERO_UNLOCKS_MAX), U16, U8, U32, U32, U8);
NETCLI_DESC(r120, 120, U16, U32);
NETCLI_DESC(r121, 121, U32, Str(TAG_CHARS), U32, U32, U32);
NETCLI_DESC(r122, 122, U32);
NETCLI_DESC(r123, 123, U32);
NETCLI_DESC(r124, 124, U32);
NETCLI_DESC(r125, 125, U8, Str(LONG_TEXT_CHARS), U32, U32);
NETCLI_DESC(r127, 127, Str(FRAGMENT_CHARS));
NETCLI_DESC(r128, 128, U32);
NETCLI_DESC(r129, 129, U32, U16);
NETCLI_DESC(r130, 130, U32, U8, U32);
NETCLI_DESC(r131, 131, WORD_LIST(INT_LIST_MAX));
NETCLI_DESC(r132, 132, U8);
NETCLI_DESC(r133, 133, U8);
// The three groups differ in width on the wire (32, 16 and 8 bits) but take five slots each once
// decoded, so On134 can copy all fifteen in one loop.
NETCLI_DESC(r134, 134, U8, U32, U32, U32X5, U16, U16, U16, U16, U16, U8, U8, U8, U8, U8);
NETCLI_DESC(r135, 135, U8);
NETCLI_DESC(r136, 136, U8, WORD3, WORD2);
NETCLI_DESC(r137, 137, WORD_LIST(MAP_DATA_MAX));
NETCLI_DESC(r138, 138, U32, U32, U32);
NETCLI_DESC(r139, 139, U32, U32);
NETCLI_DESC(r140, 140, U32, WORD2, U16, U8, U32, U32, Str(TAG_CHARS));
NETCLI_DESC(r141, 141, U32);
NETCLI_DESC(r142, 142, U32, U8);
NETCLI_DESC(r143, 143, U32, U32);
NETCLI_DESC(r144, 144, U16, U32, WORD_LIST(CHAR_MAX_DRAW_MINIMAP_KNOT_COUNT));
NETCLI_DESC(r145, 145, U32, U32);
NETCLI_DESC(r146, 146, U32, U32);
// Five lists of 33 slots each, count included, so they start at slots 0, 33, 66, 99 and 132.
NETCLI_DESC(r147, 147, WORD_LIST(MISSION_BITS_MAX), WORD_LIST(MISSION_BITS_MAX),
            WORD_LIST(MISSION_BITS_MAX), WORD_LIST(MISSION_BITS_MAX), WORD_LIST(MISSION_BITS_MAX));
NETCLI_DESC(r148, 148, U16, U32);
NETCLI_DESC(r149, 149, U32X5);
NETCLI_DESC(r150, 150, U8, Str(LONG_TEXT_CHARS));
NETCLI_DESC(r151, 151, U8, U32, U32, U32);
NETCLI_DESC(r152, 152, U16, U8);
NETCLI_DESC(r153, 153, U32, U32);
NETCLI_DESC(r154, 154, U32, Str(NAME_CHARS));
NETCLI_DESC(r155, 155, U32, U32);
NETCLI_DESC(r156, 156, U32, U32, U32);
NETCLI_DESC(r157, 157, U32, Str(NAME_CHARS), U8, Str(FRAGMENT_CHARS));
// Messages 158 and 161 lack the source field that 159 and 162 have in slot 2, so the value sits in
// slot 2 here and in slot 3 there.
NETCLI_DESC(r158, 158, U32, U32, U32);
NETCLI_DESC(r159, 159, U32, U32, U32, U32);
NETCLI_DESC(r160, 160, WORD2, U16, U32, U16, U8, U8);
NETCLI_DESC(r161, 161, U32, U32, U32);
NETCLI_DESC(r162, 162, U32, U32, U32, U32);
NETCLI_DESC(r163, 163, U32, WORD2, U16, U32, U32, U32, U8);
NETCLI_DESC(r164, 164, U32, Str(FRAGMENT_CHARS));
NETCLI_DESC(r165, 165, U32, U8, U8);
NETCLI_DESC(r166, 166, U32, U32, U32);
NETCLI_DESC(r167, 167, WORD2, U16, U32);
NETCLI_DESC(r168, 168, U32, U32);
NETCLI_DESC(r169, 169, U32, U32, U32);
// No fields: the arrival of the message is all it says.
NETCLI_DESC(r170, 170);

using Rec = NetCliRec;

// Takes three slots in a row: x and y as floats, then the plane as a plain integer. The descriptor
// has to place them as WORD2 and U16, or other fields that fill the same three slots, starting at
// the given slot.
CharCliMapPos PosAt(const Rec& rec, uint32_t slot) {
    return {rec.FloatAt(slot), rec.FloatAt(slot + 1), rec.At(slot + 2)};
}

// Reads the same three slots as PosAt, but into the type the hero command takes, whose fourth
// member no message supplies and is set to 0.
CharCliHeroPoint PointAt(const Rec& rec, uint32_t slot) {
    return {rec.FloatAt(slot), rec.FloatAt(slot + 1), rec.At(slot + 2), 0};
}

// The name's 32 units fill slots 0 to 15, so the six values are slots 16 to 21. The temporary
// string lives until the end of the call statement, so the pointer from c_str() is good for the
// whole call but not after it; the other handlers that pass text this way rely on the same rule.
int On48(const uint8_t* record, void*) {
    const Rec rec(record);
    const uint32_t slot = ACCT_NAME_CHARS / 2; // the values after the name
    uint32_t values[6];
    for (unsigned i = 0; i < 6; ++i)
        values[i] = rec.At(slot + i);
    CharCliAcctNameDataCreate(rec.TextAt(0, ACCT_NAME_CHARS).c_str(), values);
    return 1;
}

int On49(const uint8_t* record, void*) {
    CharCliAcctNameDataSetName(Rec(record).TextAt(0, ACCT_NAME_CHARS).c_str());
    return 1;
}

// The same six values as in message 48 but without a name in front, so they start at slot 0.
int On50(const uint8_t* record, void*) {
    const Rec rec(record);
    uint32_t values[6];
    for (unsigned i = 0; i < 6; ++i)
        values[i] = rec.At(i);
    CharCliAcctNameDataUpdate(values);
    return 1;
}

int On51(const uint8_t* record, void*) {
    CharCliPostServerText(Rec(record).TextAt(0, SERVER_TEXT_CHARS).c_str());
    return 1;
}

int On52(const uint8_t* record, void*) {
    const Rec rec(record);
    CharCliPartySetPlayerMark(rec.At(0), rec.At(1));
    return 1;
}

// The two texts take 4 and 64 slots, which puts the last two values at slots 68 and 69.
int On60(const uint8_t* record, void*) {
    const Rec rec(record);
    const uint32_t after = (TAG_CHARS + LONG_TEXT_CHARS) / 2;
    CharCliPostServerLabel(rec.TextAt(0, TAG_CHARS).c_str(),
                           rec.TextAt(TAG_CHARS / 2, LONG_TEXT_CHARS).c_str(), rec.At(after),
                           rec.At(after + 1));
    return 1;
}

// Both fields are declared U32 but hold floats. Read with At, 1.0 would come through as its bit
// pattern, 1065353216.
int On68(const uint8_t* record, void*) {
    const Rec rec(record);
    CharCliPostValuePair(rec.FloatAt(0), rec.FloatAt(1));
    return 1;
}

// Only the first two fields are floats; the third is passed on as an integer.
int On69(const uint8_t* record, void*) {
    const Rec rec(record);
    CharCliPostValueTriple(rec.FloatAt(0), rec.FloatAt(1), rec.At(2));
    return 1;
}

int On70(const uint8_t* record, void*) {
    const Rec rec(record);
    CharCliPostValuePos(rec.FloatAt(0), rec.FloatAt(1), PosAt(rec, 2));
    return 1;
}

// The record begins with its message number, which is how one handler can serve two rows. Any
// number but 77 takes the second branch, so a further row given this handler would be treated as
// 107.
int OnReward(const uint8_t* record, void*) {
    const Rec rec(record);
    if (LoadU32(record) == 77)
        CharCliPostQuestReward(rec.At(0), rec.At(1), rec.At(2));
    else
        CharCliPostQuestRewardAlt(rec.At(0), rec.At(1), rec.At(2));
    return 1;
}

int On105(const uint8_t* record, void*) {
    CharCliRequestFile(Rec(record).At(0));
    return 1;
}

int On106(const uint8_t* record, void*) {
    const Rec rec(record);
    CharCliPostProgress(rec.At(0), rec.At(1));
    return 1;
}

// The text takes slots 1 to 4, so the three values after it are slots 5, 6 and 7.
int On121(const uint8_t* record, void*) {
    const Rec rec(record);
    const uint32_t after = 1 + TAG_CHARS / 2;
    CharCliPostHint(rec.At(0), rec.TextAt(1, TAG_CHARS).c_str(), rec.At(after), rec.At(after + 1),
                    rec.At(after + 2));
    return 1;
}

int On122(const uint8_t* record, void*) {
    CharCliPostHintClose(Rec(record).At(0));
    return 1;
}

int On125(const uint8_t* record, void*) {
    const Rec rec(record);
    // Kept in a named string because the event below stores only a pointer to it. With a
    // temporary, the pointer would dangle before the event is posted.
    const std::u16string text = rec.TextAt(1, LONG_TEXT_CHARS);
    const uint32_t after = 1 + LONG_TEXT_CHARS / 2;
    const CharCliDialogButtonEvent button = {rec.At(0), text.c_str(), rec.At(after),
                                             rec.At(after + 1)};
    CharCliPostNpcDialogButton(button);
    return 1;
}

// Each message adds one piece of up to 122 units to the dialog text held by the client. Message
// 128 carries no text, so the pieces have to be passed on before it and in the order they came.
int On127(const uint8_t* record, void*) {
    CharCliDialogAppend(Rec(record).TextAt(0, FRAGMENT_CHARS).c_str());
    return 1;
}

int On128(const uint8_t* record, void*) {
    CharCliDialogShow(Rec(record).At(0));
    return 1;
}

int On129(const uint8_t* record, void*) {
    const Rec rec(record);
    CharCliPostSkillInventoryBit(rec.At(0), rec.At(1));
    return 1;
}

int On130(const uint8_t* record, void*) {
    const Rec rec(record);
    CharCliPostCinematicEvent(rec.At(0), rec.At(1), rec.At(2));
    return 1;
}

// Appends to the client's integer list, so a list longer than 16 comes as several messages.
// Messages 132 and 133 carry just one byte and leave the values to what was gathered here.
int On131(const uint8_t* record, void*) {
    const Rec rec(record);
    // Keeps the copy inside the 16-entry array whatever the count slot says. A count of 0 skips
    // the loop and appends nothing.
    const uint32_t count = std::min(rec.At(0), INT_LIST_MAX);
    uint32_t values[INT_LIST_MAX];
    for (uint32_t i = 0; i < count; ++i)
        values[i] = rec.At(1 + i);
    CharCliAccumIntListAppend(count, values);
    return 1;
}

int On132(const uint8_t* record, void*) {
    CharCliPostAccumList(Rec(record).At(0));
    return 1;
}

int On133(const uint8_t* record, void*) {
    CharCliPostAccumListPair(Rec(record).At(0));
    return 1;
}

// x in the low half, y in the high half, each a signed 16-bit value.
void KnotToPair(uint32_t word, int32_t* x, int32_t* y) {
    *x = int16_t(word & 0xFFFF);
    *y = int16_t(word >> 16);
}

// Each knot is one packed word and becomes two integers, so pairs reads x0, y0, x1, y1 and so on,
// while the count passed on is in knots, not integers. The word 0xFFFE0005 gives x = 5 and y = -2,
// because each half is sign-extended.
int On144(const uint8_t* record, void*) {
    const Rec rec(record);
    const uint32_t count = rec.At(2);
    ASSERT(count <= CHAR_MAX_DRAW_MINIMAP_KNOT_COUNT); // the descriptor's bound
    int32_t pairs[2 * CHAR_MAX_DRAW_MINIMAP_KNOT_COUNT];
    for (uint32_t i = 0; i < count; ++i)
        KnotToPair(rec.At(3 + i), &pairs[2 * i], &pairs[2 * i + 1]);
    CharCliPostMinimapDraw(rec.At(0), rec.At(1), count, pairs);
    return 1;
}

// The position is packed like a knot of message 144, both coordinates in slot 0 with their signs.
int On145(const uint8_t* record, void*) {
    const Rec rec(record);
    int32_t x = 0, y = 0;
    KnotToPair(rec.At(0), &x, &y);
    CharCliPostCompassPing(x, y, rec.At(1));
    return 1;
}

int On146(const uint8_t* record, void*) {
    const Rec rec(record);
    CharCliEffectAdd(rec.At(0), rec.At(1));
    return 1;
}

// The flags choose which bits of the mission change: 1 for the first set of a pair, 2 for the
// second, 4 for the alternate pair instead of the normal one.
int On148(const uint8_t* record, void*) {
    const Rec rec(record);
    CharCliMissionBitsUpdate(rec.At(0), rec.At(1));
    return 1;
}

int On149(const uint8_t* record, void*) {
    const Rec rec(record);
    uint32_t words[5];
    for (unsigned i = 0; i < 5; ++i)
        words[i] = rec.At(i);
    CharCliPostMissionCompletion(words);
    return 1;
}

int On150(const uint8_t* record, void*) {
    const Rec rec(record);
    CharCliPostRewardList(rec.At(0), rec.TextAt(1, LONG_TEXT_CHARS).c_str());
    return 1;
}

// Adds one row to the reward list in the client; message 150 brings the list's kind and text but
// no rows.
int On151(const uint8_t* record, void*) {
    const Rec rec(record);
    CharCliRewardListAppend(rec.At(0), rec.At(1), rec.At(2), rec.At(3));
    return 1;
}

int On152(const uint8_t* record, void*) {
    const Rec rec(record);
    CharCliMissionBitSetOne(rec.At(0), rec.At(1));
    return 1;
}

int On153(const uint8_t* record, void*) {
    const Rec rec(record);
    CharCliAgentSetLook(rec.At(0), rec.At(1));
    return 1;
}

int On154(const uint8_t* record, void*) {
    const Rec rec(record);
    CharCliAgentSetName(rec.At(0), rec.TextAt(1, NAME_CHARS).c_str());
    return 1;
}

int On155(const uint8_t* record, void*) {
    const Rec rec(record);
    CharCliMoraleSet(rec.At(0), rec.At(1));
    return 1;
}

int On156(const uint8_t* record, void*) {
    const Rec rec(record);
    CharCliAgentSetPool1(rec.At(0), rec.FloatAt(1), rec.FloatAt(2));
    return 1;
}

// The name takes slots 1 to 16, the byte is slot 17 and the message text starts at slot 18.
int On157(const uint8_t* record, void*) {
    const Rec rec(record);
    const uint32_t after = 1 + NAME_CHARS / 2;
    const std::u16string name = rec.TextAt(1, NAME_CHARS);
    CharCliPostServerMessage(rec.At(0), name.c_str(), rec.At(after),
                             rec.TextAt(after + 1, FRAGMENT_CHARS).c_str());
    return 1;
}

// 158, 161: kind, agent, value; 159, 162 carry the source agent before the value.
int OnProp(const uint8_t* record, void*) {
    const Rec rec(record);
    // Message 158 names no source agent, so 0 is passed in its place and the client has a single
    // operation for both forms.
    if (LoadU32(record) == 158)
        CharCliAgentProperty(rec.At(0), rec.At(1), 0, rec.At(2));
    else
        CharCliAgentProperty(rec.At(0), rec.At(1), rec.At(2), rec.At(3));
    return 1;
}

// Works as OnProp does, with 161 as the form without a source. The value must go through FloatAt,
// while the agents stay integers; this is the only difference between the two handlers.
int OnPropFloat(const uint8_t* record, void*) {
    const Rec rec(record);
    if (LoadU32(record) == 161)
        CharCliAgentPropertyFloat(rec.At(0), rec.At(1), 0, rec.FloatAt(2));
    else
        CharCliAgentPropertyFloat(rec.At(0), rec.At(1), rec.At(2), rec.FloatAt(3));
    return 1;
}

// The position takes slots 0 to 2, its plane included, so the remaining four fields are slots 3 to
// 6.
int On160(const uint8_t* record, void*) {
    const Rec rec(record);
    CharCliAgentViewMsg160(PosAt(rec, 0), rec.At(3), rec.At(4), rec.At(5), rec.At(6));
    return 1;
}

// The trailing byte is not read.
int On163(const uint8_t* record, void*) {
    const Rec rec(record);
    CharCliAgentEffect(rec.At(0), PosAt(rec, 1), rec.FloatAt(4), rec.At(5), rec.At(6));
    return 1;
}

int On164(const uint8_t* record, void*) {
    const Rec rec(record);
    CharCliPostSpeech(rec.At(0), rec.TextAt(1, FRAGMENT_CHARS).c_str());
    return 1;
}

int On165(const uint8_t* record, void*) {
    const Rec rec(record);
    CharCliAgentViewMsg165(rec.At(0), rec.At(1), rec.At(2));
    return 1;
}

int On166(const uint8_t* record, void*) {
    const Rec rec(record);
    CharCliAgentAnimate(rec.At(0), rec.At(1), rec.At(2));
    return 1;
}

int On167(const uint8_t* record, void*) {
    const Rec rec(record);
    CharCliPlaySound3d(PosAt(rec, 0), rec.At(3));
    return 1;
}

int On168(const uint8_t* record, void*) {
    const Rec rec(record);
    CharCliAgentPlayEffectFile(rec.At(0), rec.At(1));
    return 1;
}

int On169(const uint8_t* record, void*) {
    const Rec rec(record);
    CharCliDisplayAdd(rec.At(0), rec.At(1), rec.At(2));
    return 1;
}

// The parameter has no name because the message has no fields to read.
int On170(const uint8_t*, void*) {
    CharCliMapReset();
    return 1;
}

// The fourth member of a marker is never sent and is set to 0. The slots 0x3F800000, 0x40000000
// and 1 give x = 1.0, y = 2.0 and plane 1.
CharCliQuestMarker MarkerAt(const Rec& rec, uint32_t slot) {
    return {rec.FloatAt(slot), rec.FloatAt(slot + 1), rec.At(slot + 2), 0};
}

// 72: id, marker, map, flags, three texts of 8 units, value.
int On72(const uint8_t* record, void*) {
    const Rec rec(record);
    // Texts start at slots 6, 10 and 14 and the value follows them at 6 + 3 * 4 = 18. Changing
    // TAG_CHARS moves all four together with the descriptor.
    const uint32_t text = 6, step = TAG_CHARS / 2;
    const std::u16string name = rec.TextAt(text, TAG_CHARS);
    const std::u16string description = rec.TextAt(text + step, TAG_CHARS);
    const std::u16string third = rec.TextAt(text + 2 * step, TAG_CHARS);
    CharCliQuestAdd(rec.At(0), MarkerAt(rec, 1), rec.At(4), rec.At(5),
                    {name.c_str(), description.c_str(), third.c_str()}, rec.At(text + 3 * step));
    return 1;
}

// Unlike message 81, which only takes the quest out of the log, this also sets its completion bit.
int On73(const uint8_t* record, void*) {
    CharCliQuestComplete(Rec(record).At(0));
    return 1;
}

// Replaces the whole set of completed quests rather than adding to it. Word i holds quests 32 * i
// to 32 * i + 31, lowest bit first: the words {0, 1} mean that quest 32 is complete and quest 7 is
// not, even if it was before.
int On74(const uint8_t* record, void*) {
    const Rec rec(record);
    uint32_t words[QUEST_BITS_MAX];
    // The clamp keeps the loop inside words. Entries past count are left unset, so the callee may
    // read only count of them.
    const uint32_t count = std::min(rec.At(0), QUEST_BITS_MAX);
    for (uint32_t i = 0; i < count; ++i)
        words[i] = rec.At(1 + i);
    CharCliQuestSetCompletedBits(count, words);
    return 1;
}

// Each text takes 64 slots, so the second one starts at slot 65.
int On75(const uint8_t* record, void*) {
    const Rec rec(record);
    CharCliQuestSetTexts(rec.At(0), rec.TextAt(1, LONG_TEXT_CHARS).c_str(),
                         rec.TextAt(1 + LONG_TEXT_CHARS / 2, LONG_TEXT_CHARS).c_str());
    return 1;
}

// 76, 80, 82: id, marker, map.
int OnQuestMarker(const uint8_t* record, void*) {
    const Rec rec(record);
    const uint32_t id = rec.At(0), map = rec.At(4);
    const CharCliQuestMarker marker = MarkerAt(rec, 1);
    // All three carry the same fields but differ in effect: 76 sets a quest's marker, 80 updates
    // it and raises an event only for the active quest, and 82 makes the quest the active one. The
    // default branch stands for 82, the only other row that uses this handler.
    switch (LoadU32(record)) {
    case 76:
        CharCliQuestSetMarker(id, marker, map);
        break;
    case 80:
        CharCliQuestUpdateMarker(id, marker, map);
        break;
    default:
        CharCliQuestSetActive(id, marker, map);
        break;
    }
    return 1;
}

// 79: id, flags, three texts of 8 units, value.
int On79(const uint8_t* record, void*) {
    const Rec rec(record);
    const uint32_t text = 2, step = TAG_CHARS / 2;
    const std::u16string name = rec.TextAt(text, TAG_CHARS);
    const std::u16string description = rec.TextAt(text + step, TAG_CHARS);
    const std::u16string third = rec.TextAt(text + 2 * step, TAG_CHARS);
    CharCliChallengeAdd(rec.At(0), rec.At(1), {name.c_str(), description.c_str(), third.c_str()},
                        rec.At(text + 3 * step));
    return 1;
}

int On81(const uint8_t* record, void*) {
    CharCliQuestRemove(Rec(record).At(0));
    return 1;
}

// Takes effect only after message 75 has filled the quest's texts; before that the client ignores
// it.
int On83(const uint8_t* record, void*) {
    const Rec rec(record);
    CharCliChallengeSetDescription(rec.At(0), rec.TextAt(1, LONG_TEXT_CHARS).c_str());
    return 1;
}

// The flag has no id in front, so its position starts at slot 0.
int On102(const uint8_t* record, void*) {
    CharCliSetMapFlag(MarkerAt(Rec(record), 0));
    return 1;
}

// Brings the next piece of a map that message 138 announced, so the pieces must be passed on in
// order. The bytes are packed into words lowest byte first, and words are copied as they are; the
// client undoes the packing and the run coding.
int On137(const uint8_t* record, void*) {
    const Rec rec(record);
    uint32_t words[MAP_DATA_MAX];
    const uint32_t count = std::min(rec.At(0), MAP_DATA_MAX);
    for (uint32_t i = 0; i < count; ++i)
        words[i] = rec.At(1 + i);
    CharCliAccumMapData(count, words);
    return 1;
}

// Width and height in blocks, then the number of bytes to follow. It has to come before the 137
// messages; a byte count of 0 gives a cleared map at once, with no data to wait for.
int On138(const uint8_t* record, void*) {
    const Rec rec(record);
    CharCliAccumMapInit(rec.At(0), rec.At(1), rec.At(2));
    return 1;
}

int On139(const uint8_t* record, void*) {
    const Rec rec(record);
    CharCliMapBitsMark(rec.At(0), rec.At(1));
    return 1;
}

// Position in slots 1 to 3, then state, value A, value B and the text at slot 7. Message 142 later
// changes the state and 143 changes value B; value A is given only here.
int On140(const uint8_t* record, void*) {
    const Rec rec(record);
    CharCliMarkerAdd(rec.At(0), MarkerAt(rec, 1), rec.At(4), rec.At(5), rec.At(6),
                     rec.TextAt(7, TAG_CHARS).c_str());
    return 1;
}

int On141(const uint8_t* record, void*) {
    CharCliMarkerRemove(Rec(record).At(0));
    return 1;
}

int On142(const uint8_t* record, void*) {
    const Rec rec(record);
    CharCliMarkerSetState(rec.At(0), rec.At(1));
    return 1;
}

int On143(const uint8_t* record, void*) {
    const Rec rec(record);
    CharCliMarkerSetValue(rec.At(0), rec.At(1));
    return 1;
}

// Five arrays, each its count and 32 slots.
int On147(const uint8_t* record, void*) {
    const Rec rec(record);
    uint32_t counts[CHAR_MISSION_BIT_SETS];
    uint32_t words[CHAR_MISSION_BIT_SETS][MISSION_BITS_MAX];
    const uint32_t* sets[CHAR_MISSION_BIT_SETS];
    for (unsigned set = 0; set < CHAR_MISSION_BIT_SETS; ++set) {
        // Set 2, for example, has its count at slot 66 and its words at slots 67 to 98.
        const uint32_t slot = set * (1 + MISSION_BITS_MAX);
        // Each list is clamped on its own, so a large count in one cannot run into the row of the
        // next.
        counts[set] = std::min(rec.At(slot), MISSION_BITS_MAX);
        for (uint32_t i = 0; i < counts[set]; ++i)
            words[set][i] = rec.At(slot + 1 + i);
        // Set even when the count is 0, so the callee gets a valid pointer for each set and must
        // go by the count, since the words of an empty set are not filled in.
        sets[set] = words[set];
    }
    CharCliMissionBitsSet(counts, sets);
    return 1;
}

// Chat text comes in pieces of up to 122 units that the client joins. Messages 93 and 96 say only
// who spoke and on which channel, so the text must have been appended before they are handled.
int On92(const uint8_t* record, void*) {
    CharCliChatAppend(Rec(record).TextAt(0, FRAGMENT_CHARS).c_str());
    return 1;
}

// 93 and 96: player, channel.
int OnChatPlayer(const uint8_t* record, void*) {
    const Rec rec(record);
    if (LoadU32(record) == 93)
        CharCliChatDeliverPlayer(rec.At(0), rec.At(1));
    else
        CharCliChatDeliverPlayerAlt(rec.At(0), rec.At(1));
    return 1;
}

// The short text here belongs to the sending agent, not to the chat line, which comes through
// message 92.
int On94(const uint8_t* record, void*) {
    const Rec rec(record);
    CharCliChatDeliverAgent(rec.At(0), rec.At(1), rec.TextAt(2, TAG_CHARS).c_str());
    return 1;
}

// The sender's name takes slots 1 to 16, so the six-unit text starts at slot 17.
int On95(const uint8_t* record, void*) {
    const Rec rec(record);
    CharCliChatDeliverWhisper(rec.At(0), rec.TextAt(1, NAME_CHARS).c_str(),
                              rec.TextAt(1 + NAME_CHARS / 2, WHISPER_TAG_CHARS).c_str());
    return 1;
}

int On53(const uint8_t* record, void*) {
    const Rec rec(record);
    CharCliAgentViewMsg53(rec.At(0), rec.FloatAt(1), rec.FloatAt(2));
    return 1;
}

int On54(const uint8_t* record, void*) {
    const Rec rec(record);
    CharCliAttribModDone(rec.At(0), rec.At(1));
    return 1;
}

int On55(const uint8_t* record, void*) {
    const Rec rec(record);
    CharCliAttribStateAdd(rec.At(0), rec.At(1), rec.At(2));
    return 1;
}

int On56(const uint8_t* record, void*) {
    const Rec rec(record);
    CharCliAttribSetPointsAvail(rec.At(0), rec.At(1));
    return 1;
}

int On57(const uint8_t* record, void*) {
    const Rec rec(record);
    CharCliAttribSetPointsTotal(rec.At(0), rec.At(1));
    return 1;
}

// Three equal thirds: ids, levels, values.
int On58(const uint8_t* record, void*) {
    const Rec rec(record);
    // The count slot gives the words of all three thirds together. Six words make count 2: words
    // 0-1 are ids, 2-3 levels and 4-5 values. A full list of 48 gives 16 attributes, and words
    // left over after the division by three are not copied.
    const uint32_t count = rec.At(1) / 3;
    uint32_t words[ATTRIB_LIST_MAX];
    for (uint32_t i = 0; i < 3 * count; ++i)
        words[i] = rec.At(2 + i);
    CharCliAttribSetAll(rec.At(0), count, words, words + count, words + 2 * count);
    return 1;
}

int On59(const uint8_t* record, void*) {
    const Rec rec(record);
    CharCliAttribSet(rec.At(0), rec.At(1), rec.At(2), rec.At(3));
    return 1;
}

int On61(const uint8_t* record, void*) {
    CharCliAgentRemove(Rec(record).At(0));
    return 1;
}

int On62(const uint8_t* record, void*) {
    const Rec rec(record);
    CharCliBuffSourceAdd(rec.At(0), rec.At(1), rec.At(2), rec.At(3), rec.At(4));
    return 1;
}

int On63(const uint8_t* record, void*) {
    const Rec rec(record);
    CharCliBuffSourceRemove(rec.At(0), rec.At(1));
    return 1;
}

int On64(const uint8_t* record, void*) {
    const Rec rec(record);
    CharCliBuffTargetAdd(rec.At(0), rec.At(1), rec.At(2), rec.At(3), rec.At(4));
    return 1;
}

// Differs from message 64 in its field order and in its last field, which is a float here.
int On65(const uint8_t* record, void*) {
    const Rec rec(record);
    CharCliBuffTargetAddTimed(rec.At(0), rec.At(1), rec.At(2), rec.At(3), rec.FloatAt(4));
    return 1;
}

int On66(const uint8_t* record, void*) {
    const Rec rec(record);
    CharCliBuffTargetExtendTimed(rec.At(0), rec.At(1), rec.At(2), rec.FloatAt(3));
    return 1;
}

int On67(const uint8_t* record, void*) {
    const Rec rec(record);
    CharCliBuffTargetRemove(rec.At(0), rec.At(1));
    return 1;
}

int On71(const uint8_t* record, void*) {
    const Rec rec(record);
    CharCliAgentViewMsg71(rec.At(0), rec.At(1));
    return 1;
}

// Words 0-4 the five values, word 5 value 6, word 6 zero, word 7 value 8.
int On85(const uint8_t* record, void*) {
    const Rec rec(record);
    // Starting from an empty block is what leaves word 6 at zero, as no field of the message fills
    // it.
    CharCliAppearance block = {};
    for (unsigned i = 0; i < 5; ++i)
        block.words[i] = rec.At(1 + i);
    block.words[5] = rec.At(6);
    block.words[7] = rec.At(7);
    CharCliMonsterClassSet(rec.At(0), block, rec.TextAt(8, TAG_CHARS).c_str());
    return 1;
}

int On86(const uint8_t* record, void*) {
    const Rec rec(record);
    const uint32_t count = rec.At(1);
    ASSERT(count <= MONSTER_COMPOSITE_MAX_DWORDS); // the descriptor's bound
    uint32_t ids[MONSTER_COMPOSITE_MAX_DWORDS];
    for (uint32_t i = 0; i < count; ++i)
        ids[i] = rec.At(2 + i);
    CharCliMonsterClassSetComposites(rec.At(0), count, ids);
    return 1;
}

int On87(const uint8_t* record, void*) {
    const Rec rec(record);
    CharCliPlayerSetName(rec.At(0), rec.TextAt(1, NAME_CHARS).c_str());
    return 1;
}

// Word 3 the packed bits, 4 value 2, 5 appearance slot 3, 6 the byte; the sixth field unread.
int On88(const uint8_t* record, void*) {
    const Rec rec(record);
    const uint32_t bits = rec.At(2);
    CharCliAppearance appearance = {};
    appearance.words[3] = bits;
    appearance.words[4] = rec.At(4);
    // Unpacked from the same bits that word 3 keeps whole, so the two words agree.
    appearance.words[5] = CharDataAppearanceUnpack(3, bits);
    appearance.words[6] = rec.At(3);
    CharCliPlayerAdd(rec.At(0), rec.At(1), appearance, rec.TextAt(6, NAME_CHARS).c_str());
    return 1;
}

int On89(const uint8_t* record, void*) {
    CharCliPlayerRemove(Rec(record).At(0));
    return 1;
}

int On90(const uint8_t* record, void*) {
    CharCliSetClientFlags(Rec(record).At(0));
    return 1;
}

int On91(const uint8_t* record, void*) {
    const Rec rec(record);
    CharCliControlledSetViewMsg(rec.At(0), rec.At(1), rec.At(2));
    return 1;
}

int On97(const uint8_t* record, void*) {
    const Rec rec(record);
    CharCliSetAiMode(rec.At(0), rec.At(1));
    return 1;
}

int On98(const uint8_t* record, void*) {
    const Rec rec(record);
    CharCliSetCommandTarget(rec.At(0), rec.At(1));
    return 1;
}

int On99(const uint8_t* record, void*) {
    const Rec rec(record);
    CharCliHotKeySetDisabled(rec.At(0), rec.At(1), rec.At(2));
    return 1;
}

int On100(const uint8_t* record, void*) {
    const Rec rec(record);
    CharCliHotKeySetDisabledMask(rec.At(0), rec.At(1));
    return 1;
}

int On101(const uint8_t* record, void*) {
    const Rec rec(record);
    CharCliHeroCommandMoveToPoint(rec.At(0), PointAt(rec, 1));
    return 1;
}

int On103(const uint8_t* record, void*) {
    const Rec rec(record);
    CharCliHotKeySetActive(rec.At(0), rec.At(1), rec.At(2));
    return 1;
}

int On104(const uint8_t* record, void*) {
    CharCliHotKeyClearActive(Rec(record).At(0));
    return 1;
}

// Replaces two items at once. Message 110 changes a single one and therefore also names the
// equipment slot, and 109 replaces all nine.
int On108(const uint8_t* record, void*) {
    const Rec rec(record);
    // A local array: the callee gets a pointer that is good only during the call.
    const uint32_t items[2] = {rec.At(1), rec.At(2)};
    CharCliAgentSetEquipmentPair(rec.At(0), items);
    return 1;
}

int On109(const uint8_t* record, void*) {
    const Rec rec(record);
    uint32_t items[EQUIP_ALL];
    // The descriptor's five and four fields are one unbroken run of slots, 1 to 9.
    for (unsigned i = 0; i < EQUIP_ALL; ++i)
        items[i] = rec.At(1 + i);
    CharCliAgentSetEquipmentAll(rec.At(0), items);
    return 1;
}

int On110(const uint8_t* record, void*) {
    const Rec rec(record);
    CharCliAgentSetEquipment(rec.At(0), rec.At(1), rec.At(2));
    return 1;
}

int On111(const uint8_t* record, void*) {
    CharCliSetPartyFormation(Rec(record).At(0));
    return 1;
}

int On112(const uint8_t* record, void*) {
    CharCliHenchmanAdd(Rec(record).At(0));
    return 1;
}

int On113(const uint8_t* record, void*) {
    const Rec rec(record);
    CharCliHeroActivate(rec.At(0), rec.At(1), rec.At(2), rec.At(3));
    return 1;
}

// 114 and 115: hero, level, values 1-4, value 5, disabled; 115 adds the look, five files,
// five dyes and the name.
int OnHeroData(const uint8_t* record, void*) {
    const Rec rec(record);
    // Cleared first because message 114 fills only part of it. The look, files, dyes and name keep
    // their empty values unless the message is 115.
    CharCliHeroDataDesc desc = {};
    desc.hero = rec.At(0);
    desc.level = rec.At(1);
    for (unsigned i = 0; i < 4; ++i)
        desc.values[i] = rec.At(2 + i);
    desc.value5 = rec.At(6);
    desc.disabled = rec.At(7);
    // Declared outside the branch because desc.name points into it and has to stay valid until
    // CharCliHeroDataAdd has returned.
    std::u16string name;
    if (LoadU32(record) == 115) {
        desc.look = rec.At(8);
        // The slot numbers rest on there being five look slots: files are at 9 to 13, dyes at 14
        // to 18, and the name follows at 19. Another number of slots needs new offsets here and in
        // the descriptor.
        for (unsigned i = 0; i < CHAR_HERO_LOOK_SLOTS; ++i) {
            desc.lookFiles[i] = rec.At(9 + i);
            desc.lookDyes[i] = rec.At(14 + i);
        }
        name = rec.TextAt(19, NAME_CHARS);
        desc.name = name.c_str();
    }
    CharCliHeroDataAdd(desc);
    return 1;
}

int On116(const uint8_t* record, void*) {
    CharCliHeroDeactivate(Rec(record).At(0));
    return 1;
}

int On117(const uint8_t* record, void*) {
    CharCliHeroDisable(Rec(record).At(0));
    return 1;
}

int On118(const uint8_t* record, void*) {
    CharCliHeroEnable(Rec(record).At(0));
    return 1;
}

// Each group becomes a 30-word entry: hero, 0, 20, level, 0, a, b, 0, 2 when flagged.
int On119(const uint8_t* record, void*) {
    const Rec rec(record);
    const uint32_t count = rec.At(1);
    // Zero-filled, so the loop writes only the words that the message or the fixed value supplies,
    // and the rest of each 30-word entry stays 0. A count of 0 gives an empty vector and an event
    // with no entries.
    std::vector<uint32_t> entries(size_t(count) * HERO_UNLOCK_WORDS, 0);
    for (uint32_t i = 0; i < count; ++i) {
        // Group 1 starts at slot 7 and fills entry words 30 to 59; its hero goes to word 30 and
        // its level to word 33.
        const uint32_t group = 2 + 5 * i;
        uint32_t* entry = &entries[size_t(i) * HERO_UNLOCK_WORDS];
        entry[0] = rec.At(group);
        entry[2] = HERO_UNLOCK_CONSTANT;
        entry[3] = rec.At(group + 1);
        entry[5] = rec.At(group + 2);
        entry[6] = rec.At(group + 3);
        // The byte is used only as yes or no: any value but 0 becomes 2, so 1 and 255 give the
        // same entry.
        entry[8] = rec.At(group + 4) ? 2 : 0;
    }
    // The entries are freed when this handler returns, so whoever receives the event must copy
    // what it wants to keep.
    CharCliPostHeroUnlocks(rec.At(0), count, entries.data());
    return 1;
}

int On120(const uint8_t* record, void*) {
    const Rec rec(record);
    CharCliHeroSetValue(rec.At(0), rec.At(1));
    return 1;
}

int On123(const uint8_t* record, void*) {
    CharCliSetServerValue123(Rec(record).At(0));
    return 1;
}

int On124(const uint8_t* record, void*) {
    CharCliSetServerValue124(Rec(record).At(0));
    return 1;
}

// Mannequin, a, b, then three groups of five: words, u16 and byte values.
int On134(const uint8_t* record, void*) {
    const Rec rec(record);
    // Slots 3 to 7 land in groups 0-4, 8 to 12 in 5-9 and 13 to 17 in 10-14, which is why the
    // three pointers passed on are five apart.
    uint32_t groups[15];
    for (unsigned i = 0; i < 15; ++i)
        groups[i] = rec.At(3 + i);
    CharCliAgentViewMsg134(rec.At(0), rec.At(1), rec.At(2), groups, groups + 5, groups + 10);
    return 1;
}

int On135(const uint8_t* record, void*) {
    CharCliAgentViewMsg135(Rec(record).At(0));
    return 1;
}

int On136(const uint8_t* record, void*) {
    const Rec rec(record);
    // Written out by hand because the three values come as one WORD3, but the slots are the ones
    // PosAt would read from slot 1.
    const CharCliMapPos position = {rec.FloatAt(1), rec.FloatAt(2), rec.At(3)};
    CharCliAgentViewMsg136(rec.At(0), position, rec.At(4), rec.At(5));
    return 1;
}

// Counts the descriptor's elements with sizeof, so name must be the array itself; a pointer to a
// descriptor would give a wrong count.
#define RECV(name, proc)                                                                           \
    { name, sizeof(name) / sizeof(name[0]), proc }

// Pairs each descriptor with its handler, in message order. Nothing in the types ties the two
// together, so a row given the wrong handler still compiles and reads the wrong slots. The rows
// that share a handler are the ones whose handler looks at the message number.
const MsgRecvEntry RECV_EARLY[] = {
    RECV(r48, On48),          RECV(r49, On49),          RECV(r50, On50),
    RECV(r51, On51),          RECV(r52, On52),          RECV(r53, On53),
    RECV(r54, On54),          RECV(r55, On55),          RECV(r56, On56),
    RECV(r57, On57),          RECV(r58, On58),          RECV(r59, On59),
    RECV(r60, On60),          RECV(r61, On61),          RECV(r62, On62),
    RECV(r63, On63),          RECV(r64, On64),          RECV(r65, On65),
    RECV(r66, On66),          RECV(r67, On67),          RECV(r68, On68),
    RECV(r69, On69),          RECV(r70, On70),          RECV(r71, On71),
    RECV(r72, On72),          RECV(r73, On73),          RECV(r74, On74),
    RECV(r75, On75),          RECV(r76, OnQuestMarker), RECV(r77, OnReward),
    RECV(r79, On79),          RECV(r80, OnQuestMarker), RECV(r81, On81),
    RECV(r82, OnQuestMarker), RECV(r83, On83),          RECV(r85, On85),
    RECV(r86, On86),          RECV(r87, On87),          RECV(r88, On88),
    RECV(r89, On89),          RECV(r90, On90),          RECV(r91, On91),
    RECV(r92, On92),          RECV(r93, OnChatPlayer),  RECV(r94, On94),
    RECV(r95, On95),          RECV(r96, OnChatPlayer),  RECV(r97, On97),
    RECV(r98, On98),          RECV(r99, On99),          RECV(r100, On100),
    RECV(r101, On101),        RECV(r102, On102),        RECV(r103, On103),
    RECV(r104, On104),        RECV(r105, On105),        RECV(r106, On106),
    RECV(r107, OnReward),     RECV(r108, On108),        RECV(r109, On109),
    RECV(r110, On110),        RECV(r111, On111),        RECV(r112, On112),
    RECV(r113, On113),        RECV(r114, OnHeroData),   RECV(r115, OnHeroData),
    RECV(r116, On116),        RECV(r117, On117),        RECV(r118, On118),
    RECV(r119, On119),        RECV(r120, On120),        RECV(r121, On121),
    RECV(r122, On122),        RECV(r123, On123),        RECV(r124, On124),
    RECV(r125, On125),        RECV(r127, On127),        RECV(r128, On128),
    RECV(r129, On129),        RECV(r130, On130),        RECV(r131, On131),
    RECV(r132, On132),        RECV(r133, On133),        RECV(r134, On134),
    RECV(r135, On135),        RECV(r136, On136),        RECV(r137, On137),
    RECV(r138, On138),        RECV(r139, On139),        RECV(r140, On140),
    RECV(r141, On141),        RECV(r142, On142),        RECV(r143, On143),
    RECV(r144, On144),        RECV(r145, On145),        RECV(r146, On146),
    RECV(r147, On147),        RECV(r148, On148),        RECV(r149, On149),
    RECV(r150, On150),        RECV(r151, On151),        RECV(r152, On152),
    RECV(r153, On153),        RECV(r154, On154),        RECV(r155, On155),
    RECV(r156, On156),        RECV(r157, On157),        RECV(r158, OnProp),
    RECV(r159, OnProp),       RECV(r160, On160),        RECV(r161, OnPropFloat),
    RECV(r162, OnPropFloat),  RECV(r163, On163),        RECV(r164, On164),
    RECV(r165, On165),        RECV(r166, On166),        RECV(r167, On167),
    RECV(r168, On168),        RECV(r169, On169),        RECV(r170, On170),
};
// Numbers 48 to 170 are 123 messages; without 78, 84 and 126 that leaves 120 rows. A row added or
// dropped without changing the constant stops the build, which matters because the constant also
// sets the length of the copy in CharCliRecvTable.
static_assert(sizeof(RECV_EARLY) / sizeof(RECV_EARLY[0]) == CHAR_RECV_EARLY_ROWS);

// Empty until CharCliRecvTable has run, so it is to be reached through that function and not read
// directly.
MsgRecvEntry s_recvTable[CHAR_RECV_ROWS];
// Filled by CharCliRecvDescs in the same way, with the descriptors only and no handlers.
MsgSendEntry s_recvDescs[CHAR_RECV_ROWS];

} // namespace

// Returns the early and late rows as one array. The initializer of a local static runs exactly
// once, even if threads make the first call together, so later calls cost only the check. The
// array is static: the caller does not free it, and the pointer stays good for the life of the
// program.
const MsgRecvEntry* CharCliRecvTable(unsigned* count) {
    // Once, before the first registration: later calls only read it.
    static const bool joined = [] {
        unsigned lateCount = 0;
        const MsgRecvEntry* late = CharCliRecvTableLate(&lateCount);
        // Checked before the copy because the joined table has a fixed size and lateCount sets how
        // much is written into it.
        ASSERT(lateCount == CHAR_RECV_LATE_ROWS);
        std::copy(RECV_EARLY, RECV_EARLY + CHAR_RECV_EARLY_ROWS, s_recvTable);
        // Late rows go directly behind the early ones, so a late row's index is its own position
        // plus CHAR_RECV_EARLY_ROWS.
        std::copy(late, late + lateCount, s_recvTable + CHAR_RECV_EARLY_ROWS);
        return true;
    }();
    (void)joined;
    *count = CHAR_RECV_ROWS;
    return s_recvTable;
}

// Gives the same messages in the form of send entries, row for row in the order of the receive
// table. It is built once and points at the same descriptors instead of copying them.
const MsgSendEntry* CharCliRecvDescs(unsigned* count) {
    static const bool filled = [] {
        unsigned rows = 0;
        // Asking through the function makes sure the rows are joined first, so either of the two
        // functions may be called first.
        const MsgRecvEntry* table = CharCliRecvTable(&rows);
        for (unsigned i = 0; i < rows; ++i)
            s_recvDescs[i] = {table[i].cmds, table[i].count};
        return true;
    }();
    (void)filled;
    *count = CHAR_RECV_ROWS;
    return s_recvDescs;
}

// Stores the formation before announcing it, so a listener that calls CharCliGetPartyFormation
// during the broadcast already sees the new value. The number itself travels in the pointer
// argument: formation 3 arrives as the pointer value 3, and a listener must convert it back, not
// dereference it.
void CharCliSetPartyFormation(uint32_t formation) {
    CharCliCtx().partyFormation = formation;
    CharCliBroadcast(UI_MSG_CHAR_PARTY_FORMATION,
                     reinterpret_cast<const void*>(uintptr_t(formation)));
}

uint32_t CharCliGetPartyFormation() {
    return CharCliCtx().partyFormation;
}

// Wraps the caller's entries without copying them. Both the record and the entries are borrowed
// for the duration of the broadcast, and count is in entries of 30 words each, not in words.
void CharCliPostHeroUnlocks(uint32_t value, uint32_t count, const uint32_t* entries) {
    const CharCliHeroUnlocksEvent record = {value, count, entries};
    CharCliBroadcast(UI_MSG_CHAR_HERO_UNLOCKS, &record);
}

#undef U32X5
#undef WORD_LIST
#undef HERO_DATA_FIELDS
#undef RECV
