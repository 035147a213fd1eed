// The character channel's tables and senders.
#include "hv/char/cli/charcliproto.h"

#include <algorithm>

#include "base/os/win32/exe/errdump/errapi.h"
#include "base/rtl/bytes.h"
#include "base/rtl/log.h"
#include "hv/char/cli/charclirecv.h"
#include "hv/char/cli/charclirequest.h"
#include "hv/net/cli/netcli.h"
#include "hv/net/cli/netclidesc.h"
#include "hv/pref/prefservices.h"

namespace {

// An element takes 1 << 0 = 1 byte. Packer::Bytes writes the matching area.
constexpr uint32_t U8_ELEMENTS = 0; // element shift of a byte array
constexpr uint32_t TRANSACT_ITEMS = CHAR_MAX_TRANSACT_ITEM_COUNT;

// Both macros stand for two fields, a count and an array. The packed record always holds the full
// TRANSACT_ITEMS slots after the count, however few are used.
#define TRANSACT_LIST Count32(TRANSACT_ITEMS), ARRAY
#define TRANSACT_QUANTITIES MsgField(MSG_FIELD_COUNT, TRANSACT_ITEMS, U8_ELEMENTS), ARRAY

// Each row lists the fields after the message id, in the order the sender packs them. The types
// describe the wire, not the packed record: there a U8 or U16 field still takes a whole 32-bit
// word. CHAR_CLI_QUEST_SELECT, for example, is U32, U8 here, but its sender stores three words,
// the id included. Changing a row means changing its sender too.
NETCLI_DESC(s12, CHAR_CLI_ATTRIB_DECREASE, U32, U32, U32);
NETCLI_DESC(s13, CHAR_CLI_ATTRIB_INCREASE, U32, U32, U32);
// One count for both lists: the sender writes it twice.
NETCLI_DESC(s14, CHAR_CLI_ATTRIB_SET_ALL, U32, Count32(CHAR_ATTRIB_SEND_MAX), ARRAY,
            Count32(CHAR_ATTRIB_SEND_MAX), ARRAY);
NETCLI_DESC(s15, CHAR_CLI_QUEST_ACTION15, U32);
NETCLI_DESC(s16, CHAR_CLI_QUEST_ACTION16, U32);
NETCLI_DESC(s17, CHAR_CLI_QUEST_DESELECT);
NETCLI_DESC(s18, CHAR_CLI_QUEST_SELECT, U32, U8);
NETCLI_DESC(s19, CHAR_CLI_AI_MODE, U32, U32);
NETCLI_DESC(s20, CHAR_CLI_COMMAND_TARGET, U32, U32);
NETCLI_DESC(s21, CHAR_CLI_COMMAND_AGENT, U32);
NETCLI_DESC(s22, CHAR_CLI_MSG22, U32);
NETCLI_DESC(s23, CHAR_CLI_AGENT_HOTKEY, U32, U32);
NETCLI_DESC(s24, CHAR_CLI_AGENT_POINT, U32, WORD2, U32);
NETCLI_DESC(s25, CHAR_CLI_PARTY_POINT, WORD2, U32);
NETCLI_DESC(s26, CHAR_CLI_SKILL_USE, U32, U32, U32, U32);
NETCLI_DESC(s27, CHAR_CLI_SKILL_CANCEL, U32, U32, U32);
NETCLI_DESC(s28, CHAR_CLI_HERO_ADD, U16);
NETCLI_DESC(s29, CHAR_CLI_HERO_KICK, U16);
NETCLI_DESC(s30, CHAR_CLI_MSG30, U8);
NETCLI_DESC(s31, CHAR_CLI_MSG31, U32, U32);
NETCLI_DESC(s32, CHAR_CLI_MSG32, U32, U32);
NETCLI_DESC(s33, CHAR_CLI_TARGET_ACTION, U8, U32);
NETCLI_DESC(s34, CHAR_CLI_MSG34, U32, U32);
NETCLI_DESC(s35, CHAR_CLI_MSG35, U32, U32, U32);
NETCLI_DESC(s36, CHAR_CLI_INTERACT, U32, U8);
NETCLI_DESC(s37, CHAR_CLI_HOTKEY_USE_SPECIAL, U32, U32, U32, U8);
NETCLI_DESC(s38, CHAR_CLI_MSG38);
NETCLI_DESC(s39, CHAR_CLI_MSG39, U32);
NETCLI_DESC(s40, CHAR_CLI_MSG40, U32);
// Each array element is one knot, with both coordinates packed into 32 bits by
// CharCliSendMinimapDrawMsg.
NETCLI_DESC(s41, CHAR_CLI_MINIMAP_DRAW, U32, Count32(CHAR_MAX_DRAW_MINIMAP_KNOT_COUNT), ARRAY);
NETCLI_DESC(s42, CHAR_CLI_MSG42, U32, U8);
NETCLI_DESC(s44, CHAR_CLI_DROP_BUNDLE);
NETCLI_DESC(s45, CHAR_CLI_MSG45, U32);
NETCLI_DESC(s46, CHAR_CLI_MSG46, U32);
NETCLI_DESC(s47, CHAR_CLI_MSG47, U32, U32);
NETCLI_DESC(s48, CHAR_CLI_WEAPON_SET, U8);
NETCLI_DESC(s49, CHAR_CLI_STOP_ACT49, U32);
NETCLI_DESC(s50, CHAR_CLI_GUILD_SERVICE, U32, U8, Count32(CHAR_GUILD_SERVICE_ITEMS), ARRAY);
NETCLI_DESC(s51, CHAR_CLI_GUILD_FACTION, U32, U8, U32);
NETCLI_DESC(s52, CHAR_CLI_GUILD_REGISTER, U32, Str(CHAR_GUILD_NAME_CHARS),
            Str(CHAR_GUILD_TAG_CHARS));
NETCLI_DESC(s53, CHAR_CLI_MSG53, U32, Count32(4), ARRAY);
// After the first U32 come seven values, five bytes, a U16 and a byte, in the order of the tabard
// array that CharCliSendGuildTabardMsg takes.
NETCLI_DESC(s54, CHAR_CLI_GUILD_TABARD, U32, U8, U8, U8, U8, U8, U16, U8);
NETCLI_DESC(s55, CHAR_CLI_STOP_ACT55, U32, U8);
NETCLI_DESC(s56, CHAR_CLI_MSG56, U32, Count32(4), ARRAY);
NETCLI_DESC(s57, CHAR_CLI_DIALOG, U32);
NETCLI_DESC(s58, CHAR_CLI_SKILL_PLACE, U32);
// WORD2, U32 is a CharCliWirePoint: x and y as floats, then the plane. The second pair is the
// direction, and the last word is the code from CharCliWalkDirectionCode.
NETCLI_DESC(s59, CHAR_CLI_WALK_DIRECTION, WORD2, U32, WORD2, U32);
NETCLI_DESC(s60, CHAR_CLI_WALK_TO_POINT, WORD2, U32);
NETCLI_DESC(s61, CHAR_CLI_STOP_ACT61, U32, U8);
NETCLI_DESC(s62, CHAR_CLI_ROTATE, U32, U32);
NETCLI_DESC(s63, CHAR_CLI_MSG63, U32, U8);
NETCLI_DESC(s64, CHAR_CLI_MSG64, U32);
NETCLI_DESC(s65, CHAR_CLI_MSG65, U8);
NETCLI_DESC(s66, CHAR_CLI_MSG66, U32);
// Packer's buffer is sized for this record, so a message with more bytes than this one needs a
// larger buffer there.
NETCLI_DESC(s67, CHAR_CLI_PREFERENCE_BLOCK,
            MsgField(MSG_FIELD_COUNT, CHAR_PREFERENCE_BLOCK_MAX, U8_ELEMENTS), ARRAY);
NETCLI_DESC(s68, CHAR_CLI_HOTKEY_USE, U32, U32, U32, U8);
NETCLI_DESC(s69, CHAR_CLI_REPORT_POSITION, WORD2, U32);
NETCLI_DESC(s70, CHAR_CLI_MAP_POINT, WORD2, U32);
NETCLI_DESC(s71, CHAR_CLI_STOP_ACT71, U32);
NETCLI_DESC(s72, CHAR_CLI_TRANSACTION, U8, U32, TRANSACT_LIST, U32, TRANSACT_LIST);
NETCLI_DESC(s73, CHAR_CLI_TRADER_QUOTE, U8);
NETCLI_DESC(s74, CHAR_CLI_TRADER_TRANSACTION, U8, U8, U32, TRANSACT_LIST, U32, TRANSACT_LIST);
// CHAR_CLI_TRANSACTION with a byte list added straight after each item list.
// CharCliSendTransactionMsg picks between the two.
NETCLI_DESC(s75, CHAR_CLI_TRANSACTION_QUANTITIES, U8, U32, TRANSACT_LIST, TRANSACT_QUANTITIES, U32,
            TRANSACT_LIST, TRANSACT_QUANTITIES);
NETCLI_DESC(s76, CHAR_CLI_ACCT_NAME_SET, U8, Str(CHAR_ACCT_NAME_SET_CHARS));
NETCLI_DESC(s77, CHAR_CLI_MSG77, U8, U16, U8);
NETCLI_DESC(s78, CHAR_CLI_MSG78, U32, U8, U16, U8);
NETCLI_DESC(s79, CHAR_CLI_STOP_ACT79, U32, U8);
NETCLI_DESC(s80, CHAR_CLI_STOP_ACT80, U32, U32);
NETCLI_DESC(s81, CHAR_CLI_NPC_DIALOG81, U32);
NETCLI_DESC(s82, CHAR_CLI_MSG82, U32, U32, U8, U8, U8, U8, U8);
NETCLI_DESC(s83, CHAR_CLI_MSG83, U32);
NETCLI_DESC(s84, CHAR_CLI_HERO_LOOK, U16, U32);
NETCLI_DESC(s85, CHAR_CLI_MSG85, U32, U32);
NETCLI_DESC(s86, CHAR_CLI_TITLE_SELECT, U32);
NETCLI_DESC(s87, CHAR_CLI_TITLE_CLEAR);
NETCLI_DESC(s88, CHAR_CLI_SKILL_CAPTURE_CANCEL);
NETCLI_DESC(s89, CHAR_CLI_SKILL_CAPTURE, U32);
NETCLI_DESC(s90, CHAR_CLI_HOTKEY_SET, U32, U32, U32, U32);
NETCLI_DESC(s91, CHAR_CLI_HOTKEY_SET_ALL, U32, Count32(CHAR_SKILL_HOTKEYS), ARRAY);
NETCLI_DESC(s92, CHAR_CLI_HOTKEY_SWAP, U32, U32, U32, U32, U32);
NETCLI_DESC(s93, CHAR_CLI_HOTKEY_MOVE, U32, U32, U32, U32);
NETCLI_DESC(s94, CHAR_CLI_MSG94, U8, U8);
NETCLI_DESC(s95, CHAR_CLI_MSG95, Str(32));
// Placed between s95 and s96 both here and in SEND, so the two lists can be compared row by row.
NETCLI_DESC(s190, CHAR_CLI_VOTE, Str(CHAR_VOTE_NAME_CHARS), U8);
NETCLI_DESC(s96, CHAR_CLI_MSG96, Str(32), U8);
NETCLI_DESC(s191, CHAR_CLI_MSG191, U32, U32);

// A new message needs its NETCLI_DESC above, an entry here and a higher CHAR_SEND_ROWS.
const MsgSendEntry SEND[] = {
    NETCLI_ENTRY(s12),  NETCLI_ENTRY(s13), NETCLI_ENTRY(s14), NETCLI_ENTRY(s15),  NETCLI_ENTRY(s16),
    NETCLI_ENTRY(s17),  NETCLI_ENTRY(s18), NETCLI_ENTRY(s19), NETCLI_ENTRY(s20),  NETCLI_ENTRY(s21),
    NETCLI_ENTRY(s22),  NETCLI_ENTRY(s23), NETCLI_ENTRY(s24), NETCLI_ENTRY(s25),  NETCLI_ENTRY(s26),
    NETCLI_ENTRY(s27),  NETCLI_ENTRY(s28), NETCLI_ENTRY(s29), NETCLI_ENTRY(s30),  NETCLI_ENTRY(s31),
    NETCLI_ENTRY(s32),  NETCLI_ENTRY(s33), NETCLI_ENTRY(s34), NETCLI_ENTRY(s35),  NETCLI_ENTRY(s36),
    NETCLI_ENTRY(s37),  NETCLI_ENTRY(s38), NETCLI_ENTRY(s39), NETCLI_ENTRY(s40),  NETCLI_ENTRY(s41),
    NETCLI_ENTRY(s42),  NETCLI_ENTRY(s44), NETCLI_ENTRY(s45), NETCLI_ENTRY(s46),  NETCLI_ENTRY(s47),
    NETCLI_ENTRY(s48),  NETCLI_ENTRY(s49), NETCLI_ENTRY(s50), NETCLI_ENTRY(s51),  NETCLI_ENTRY(s52),
    NETCLI_ENTRY(s53),  NETCLI_ENTRY(s54), NETCLI_ENTRY(s55), NETCLI_ENTRY(s56),  NETCLI_ENTRY(s57),
    NETCLI_ENTRY(s58),  NETCLI_ENTRY(s59), NETCLI_ENTRY(s60), NETCLI_ENTRY(s61),  NETCLI_ENTRY(s62),
    NETCLI_ENTRY(s63),  NETCLI_ENTRY(s64), NETCLI_ENTRY(s65), NETCLI_ENTRY(s66),  NETCLI_ENTRY(s67),
    NETCLI_ENTRY(s68),  NETCLI_ENTRY(s69), NETCLI_ENTRY(s70), NETCLI_ENTRY(s71),  NETCLI_ENTRY(s72),
    NETCLI_ENTRY(s73),  NETCLI_ENTRY(s74), NETCLI_ENTRY(s75), NETCLI_ENTRY(s76),  NETCLI_ENTRY(s77),
    NETCLI_ENTRY(s78),  NETCLI_ENTRY(s79), NETCLI_ENTRY(s80), NETCLI_ENTRY(s81),  NETCLI_ENTRY(s82),
    NETCLI_ENTRY(s83),  NETCLI_ENTRY(s84), NETCLI_ENTRY(s85), NETCLI_ENTRY(s86),  NETCLI_ENTRY(s87),
    NETCLI_ENTRY(s88),  NETCLI_ENTRY(s89), NETCLI_ENTRY(s90), NETCLI_ENTRY(s91),  NETCLI_ENTRY(s92),
    NETCLI_ENTRY(s93),  NETCLI_ENTRY(s94), NETCLI_ENTRY(s95), NETCLI_ENTRY(s190), NETCLI_ENTRY(s96),
    NETCLI_ENTRY(s191),
};
// CHAR_SEND_ROWS is handed out as the length of SEND, both on registration and by
// CharCliSendDescs. If it were too high, readers would run past the array; if too low, the last
// rows would be lost.
static_assert(sizeof(SEND) / sizeof(SEND[0]) == CHAR_SEND_ROWS);

// A packed record filled front to back; the capacity is that of the largest sent record.
class Packer {
public:
    // The message id is the first word of every record, so the fields start at offset 4.
    explicit Packer(uint32_t id) { Word(id); }
    // No padding is added between fields, so m_at need not be a multiple of 4: Text moves it by 2
    // for each unit and Bytes by 1 for each slot. None of the methods checks the room left; the
    // fields of one message together must fit m_bytes.
    void Word(uint32_t value) {
        StoreU32(m_bytes + m_at, value);
        m_at += 4;
    }
    void Float(float value) {
        StoreF32(m_bytes + m_at, value);
        m_at += 4;
    }
    void Point(const CharCliWirePoint& point) {
        Float(point.x);
        Float(point.y);
        Word(point.plane);
    }
    // A string area of chars units: at most chars - 1 of the text and its terminator.
    void Text(const char16_t* text, uint32_t chars) {
        uint32_t i = 0;
        // The bound keeps the last unit free, so with chars = 4 the text "abcdef" is stored as
        // "abc" and a zero. The zero is never written; it is already in the cleared buffer. A null
        // text leaves the whole area zero, which reads as an empty string.
        for (; text && text[i] && i + 1 < chars; ++i)
            StoreU16(m_bytes + m_at + 2 * i, uint16_t(text[i]));
        // Moves past the whole area, not just the text, so the next field has a fixed offset.
        m_at += 2 * chars;
    }
    // The count, then capacity slots of 32 bits.
    void Words(uint32_t count, const uint32_t* values, uint32_t capacity) {
        // The caller must keep count within capacity, by an assert or by cutting it, as nothing
        // here checks it. With a count of 0, values is not read.
        Word(count);
        for (uint32_t i = 0; i < count; ++i)
            StoreU32(m_bytes + m_at + 4 * i, values[i]);
        // Unused slots are skipped and stay zero. The record is therefore the same size for any
        // count: 4 + 4 * capacity bytes for this list.
        m_at += 4 * capacity;
    }
    // The count, then capacity bytes.
    void Bytes(uint32_t count, const uint8_t* values, uint32_t capacity) {
        Word(count);
        std::copy(values, values + count, m_bytes + m_at);
        m_at += capacity;
    }
    void Send() const { CharCliSendRecord(m_at, m_bytes); }

private:
    // The zero fill matters: it supplies the string terminators and the contents of the unused
    // slots.
    uint8_t m_bytes[CHAR_MSG_PREFERENCE_BLOCK_BYTES] = {};
    unsigned m_at = 0;
};

// A quantity list as bytes: the supplied one, or all 1s.
void PackQuantities(Packer& packer, const CharCliTransactSide& side) {
    uint8_t bytes[CHAR_MAX_TRANSACT_ITEM_COUNT];
    // A side without quantities counts as one of each item. A supplied quantity is cut to a byte,
    // so it has to be 255 or less to arrive unchanged. The caller has already asserted that count
    // fits the array.
    for (uint32_t i = 0; i < side.count; ++i)
        bytes[i] = side.quantities ? uint8_t(side.quantities[i]) : 1;
    packer.Bytes(side.count, bytes, CHAR_MAX_TRANSACT_ITEM_COUNT);
}

} // namespace

// The table is static and stays owned here; count must not be null, as it is written without a
// test.
const MsgSendEntry* CharCliSendDescs(unsigned* count) {
    *count = CHAR_SEND_ROWS;
    return SEND;
}

// Hands the channel both directions at once, the send table from here and the receive table from
// CharCliRecvTable, then lets the preference code send through CharCliSendPrefs.
void CharCliRegisterChannel() {
    unsigned recvCount = 0;
    const MsgRecvEntry* recv = CharCliRecvTable(&recvCount);
    MsgChannelRegister(NETCLI_GAME_CHANNEL, 0, SEND, CHAR_SEND_ROWS, recv, recvCount);
    // Static, so that the address passed on is still valid after this function returns.
    static const PrefCharServices prefServices = {.sendPrefs = CharCliSendPrefs};
    PrefCharServicesInstall(&prefServices);
}

// Every sender below ends here. Without a game connection the record is dropped silently, and as
// nothing is returned the caller cannot tell.
void CharCliSendRecord(unsigned bytes, const void* record) {
    if (MsgConn* conn = NetCliGetGameConnection())
        MsgSendPacked(conn, bytes, record);
}

void CharCliSendWords(std::initializer_list<uint32_t> words) {
    // Eight words of 4 bytes fill record exactly, so a message sent this way can have the id and
    // at most seven values. Longer ones, and those with floats, text or lists, use Packer.
    ASSERT(words.size() <= 8);
    uint8_t record[32];
    unsigned at = 0;
    for (uint32_t word : words) {
        StoreU32(record + at, word);
        at += 4;
    }
    // Only the bytes written are passed on: {msg, quest} gives 8, and the rest of record is left
    // unset and unread.
    CharCliSendRecord(at, record);
}

void CharCliSendQuestAction(uint32_t msg, uint32_t quest) {
    ASSERT(msg == CHAR_CLI_QUEST_ACTION15 || msg == CHAR_CLI_QUEST_ACTION16);
    CharCliSendWords({msg, quest});
}

void CharCliSendQuestDeselect() {
    CharCliSendWords({CHAR_CLI_QUEST_DESELECT});
}

void CharCliSendQuestSelect(uint32_t quest, bool hasMarker) {
    // The flag is sent inverted: 0 when the quest has a marker, 1 when it has none.
    CharCliSendWords({CHAR_CLI_QUEST_SELECT, quest, hasMarker ? 0u : 1u});
}

void CharCliSendAiModeMsg(uint32_t agent, uint32_t mode) {
    ASSERT(mode < CHAR_AI_MODES);
    CharCliSendWords({CHAR_CLI_AI_MODE, agent, mode});
}

void CharCliSendCommandTargetMsg(uint32_t agent, uint32_t target) {
    CharCliSendWords({CHAR_CLI_COMMAND_TARGET, agent, target});
}

void CharCliSendCommandAgentMsg(uint32_t agent) {
    CharCliSendWords({CHAR_CLI_COMMAND_AGENT, agent});
}

void CharCliSendAgentHotKeyMsg(uint32_t agent, uint32_t hotKey) {
    // An index, so the highest value allowed is CHAR_SKILL_HOTKEYS - 1.
    ASSERT(hotKey < CHAR_SKILL_HOTKEYS);
    CharCliSendWords({CHAR_CLI_AGENT_HOTKEY, agent, hotKey});
}

// Uses Packer because the coordinates must go out as the bits of their floats, while
// CharCliSendWords takes only integers.
void CharCliSendAgentPointMsg(uint32_t agent, const CharCliWirePoint& point) {
    Packer packer(CHAR_CLI_AGENT_POINT);
    packer.Word(agent);
    packer.Point(point);
    packer.Send();
}

void CharCliSendPartyPointMsg(const CharCliWirePoint& point) {
    CharCliSendPointMsg(CHAR_CLI_PARTY_POINT, point);
}

void CharCliSendHeroAddMsg(uint32_t hero) {
    ASSERT(hero != HERO_UNUSED && hero < HEROES);
    CharCliSendWords({CHAR_CLI_HERO_ADD, hero});
}

void CharCliSendHeroKickMsg(uint32_t hero) {
    // The upper bound is included here, so HEROES itself can be kicked, while
    // CharCliSendHeroAddMsg refuses it.
    ASSERT(hero != HERO_UNUSED && hero <= HEROES);
    CharCliSendWords({CHAR_CLI_HERO_KICK, hero});
}

void CharCliSendHeroLookMsg(uint32_t hero, uint32_t look) {
    CharCliSendWords({CHAR_CLI_HERO_LOOK, hero, look});
}

void CharCliSendByte(uint32_t msg, uint32_t value) {
    // The four messages whose only field is a U8. The value is still stored as a full word, and it
    // must fit a byte.
    ASSERT(msg == CHAR_CLI_MSG30 || msg == CHAR_CLI_WEAPON_SET || msg == CHAR_CLI_MSG65 ||
           msg == CHAR_CLI_TRADER_QUOTE);
    CharCliSendWords({msg, value});
}

// The message is not checked here or in the three senders that follow. The caller must pick one
// whose descriptor has the same number of fields: one value for this sender, two for
// CharCliSendAgentValue, none for CharCliSendEmpty.
void CharCliSendValue(uint32_t msg, uint32_t value) {
    CharCliSendWords({msg, value});
}

void CharCliSendAgentValue(uint32_t msg, uint32_t agent, uint32_t value) {
    CharCliSendWords({msg, agent, value});
}

void CharCliSendAgent(uint32_t msg, uint32_t agent) {
    CharCliSendWords({msg, agent});
}

void CharCliSendEmpty(uint32_t msg) {
    CharCliSendWords({msg});
}

void CharCliSendTargetActionMsg(uint32_t kind, uint32_t agent) {
    CharCliSendWords({CHAR_CLI_TARGET_ACTION, kind, agent});
}

void CharCliSendMsg35Record(uint32_t agent, uint32_t a, uint32_t b) {
    CharCliSendWords({CHAR_CLI_MSG35, agent, a, b});
}

void CharCliSendHotKeyUseMsg(bool special, uint32_t skill, uint32_t copy, uint32_t target,
                             uint32_t flag) {
    // Both messages have the same four fields, so only the id differs.
    const uint32_t msg = special ? CHAR_CLI_HOTKEY_USE_SPECIAL : CHAR_CLI_HOTKEY_USE;
    CharCliSendWords({msg, skill, copy, target, flag});
}

void CharCliSendMinimapDrawMsg(uint32_t value, uint32_t knotCount, const int32_t (*knots)[2]) {
    // Guards the words array below as well as the message, so it has to come before the loop.
    ASSERTMSG(knotCount <= CHAR_MAX_DRAW_MINIMAP_KNOT_COUNT,
              "knotCount <= arrsize(message.knotData)");
    uint32_t words[CHAR_MAX_DRAW_MINIMAP_KNOT_COUNT];
    // The second coordinate goes in the high 16 bits and the first in the low 16. The mask is
    // needed for negative values: the knot (-2, 3) becomes 0x0003FFFE, but without it the sign
    // bits of -2 would overwrite the 3.
    for (uint32_t i = 0; i < knotCount; ++i)
        words[i] = uint32_t(knots[i][1]) << 16 | (uint32_t(knots[i][0]) & 0xFFFF);
    Packer packer(CHAR_CLI_MINIMAP_DRAW);
    packer.Word(value);
    packer.Words(knotCount, words, CHAR_MAX_DRAW_MINIMAP_KNOT_COUNT);
    packer.Send();
}

void CharCliSendMsg42Record(uint32_t value, uint32_t value2) {
    CharCliSendWords({CHAR_CLI_MSG42, value, value2});
}

void CharCliSendGuildServiceMsg(uint32_t service, uint32_t value, uint32_t count,
                                const uint32_t* items) {
    // Too many items are cut rather than asserted. The log line comes before the cut so that it
    // can report the number offered.
    if (count > CHAR_GUILD_SERVICE_ITEMS) {
        LogMsgA(2, "Guild service %u: %u items offered, the first %u sent.", service, count,
                CHAR_GUILD_SERVICE_ITEMS);
        count = CHAR_GUILD_SERVICE_ITEMS;
    }
    Packer packer(CHAR_CLI_GUILD_SERVICE);
    packer.Word(service);
    packer.Word(value);
    packer.Words(count, items, CHAR_GUILD_SERVICE_ITEMS);
    packer.Send();
}

void CharCliSendGuildFactionMsg(uint32_t a, uint32_t b, uint32_t c) {
    CharCliSendWords({CHAR_CLI_GUILD_FACTION, a, b, c});
}

// Both strings take their full areas whatever their length, so the tag starts at a fixed offset.
// Text that is too long is cut and null is sent as empty.
void CharCliSendGuildRegisterMsg(uint32_t value, const char16_t* name, const char16_t* tag) {
    Packer packer(CHAR_CLI_GUILD_REGISTER);
    packer.Word(value);
    packer.Text(name, CHAR_GUILD_NAME_CHARS);
    packer.Text(tag, CHAR_GUILD_TAG_CHARS);
    packer.Send();
}

void CharCliSendGuildTabardMsg(uint32_t value, const uint32_t tabard[7]) {
    Packer packer(CHAR_CLI_GUILD_TABARD);
    packer.Word(value);
    // With the id and value this makes nine words, one more than CharCliSendWords can hold.
    for (unsigned i = 0; i < 7; ++i)
        packer.Word(tabard[i]);
    packer.Send();
}

// The sign of a picks the group, 1 to 3 when positive and 4 to 6 when negative. The sign of b
// picks the code within it: zero first, then negative, then positive. So (1, -1) gives 2 and
// (-0.5, 0) gives 4. When a is zero, b alone gives 7 or 8, and with both zero the result is 1, the
// same as for a positive a alone.
uint32_t CharCliWalkDirectionCode(float a, float b) {
    if (a > 0)
        return b < 0 ? 2 : b > 0 ? 3 : 1;
    if (a < 0)
        return b < 0 ? 5 : b > 0 ? 6 : 4;
    return b < 0 ? 7 : b > 0 ? 8 : 1;
}

void CharCliSendWalkDirectionMsg(const CharCliWirePoint& position, float directionX,
                                 float directionY, float a, float b) {
    Packer packer(CHAR_CLI_WALK_DIRECTION);
    packer.Point(position);
    packer.Float(directionX);
    packer.Float(directionY);
    // The sizes of a and b are not sent, only the code made from their signs. The direction above
    // is a separate pair and is sent in full.
    packer.Word(CharCliWalkDirectionCode(a, b));
    packer.Send();
}

// Fits the messages made of a single point: party point, walk to point, report position and map
// point.
void CharCliSendPointMsg(uint32_t msg, const CharCliWirePoint& point) {
    Packer packer(msg);
    packer.Point(point);
    packer.Send();
}

// Both fields are plain U32 in the descriptor, and the float bits are carried in them unchanged.
void CharCliSendRotate(float angle, float rate) {
    Packer packer(CHAR_CLI_ROTATE);
    packer.Float(angle);
    packer.Float(rate);
    packer.Send();
}

void CharCliSendPreferenceBlockMsg(uint32_t bytes, const void* data) {
    ASSERT(bytes <= CHAR_PREFERENCE_BLOCK_MAX);
    Packer packer(CHAR_CLI_PREFERENCE_BLOCK);
    // The count tells how much of the block is used; the record itself is full size even for a few
    // bytes.
    packer.Bytes(bytes, static_cast<const uint8_t*>(data), CHAR_PREFERENCE_BLOCK_MAX);
    packer.Send();
}

void CharCliSendTransactionMsg(uint32_t kind, uint32_t value, const CharCliTransactSide& given,
                               uint32_t value2, const CharCliTransactSide& received) {
    ASSERT(given.count <= CHAR_MAX_TRANSACT_ITEM_COUNT);
    ASSERT(received.count <= CHAR_MAX_TRANSACT_ITEM_COUNT);
    // One side with quantities is enough to switch the whole message to the longer form, since its
    // layout has a byte list for both. If only received has them and given holds three items,
    // given is sent with the bytes 1, 1, 1.
    const bool quantities = given.quantities || received.quantities;
    Packer packer(quantities ? CHAR_CLI_TRANSACTION_QUANTITIES : CHAR_CLI_TRANSACTION);
    packer.Word(kind);
    packer.Word(value);
    packer.Words(given.count, given.items, CHAR_MAX_TRANSACT_ITEM_COUNT);
    // Must follow the same flag that chose the id, and come right after the item list it belongs
    // to. Otherwise the fields that follow would no longer match the descriptor.
    if (quantities)
        PackQuantities(packer, given);
    packer.Word(value2);
    packer.Words(received.count, received.items, CHAR_MAX_TRANSACT_ITEM_COUNT);
    if (quantities)
        PackQuantities(packer, received);
    packer.Send();
}

void CharCliSendTraderTransactionMsg(uint32_t kind, bool flag, uint32_t value,
                                     const CharCliTransactSide& given, uint32_t value2,
                                     const CharCliTransactSide& received) {
    // The asserts keep Words within its slots. This message has no byte lists, so only the count
    // and items of each side are read.
    ASSERT(given.count <= CHAR_MAX_TRANSACT_ITEM_COUNT);
    ASSERT(received.count <= CHAR_MAX_TRANSACT_ITEM_COUNT);
    Packer packer(CHAR_CLI_TRADER_TRANSACTION);
    packer.Word(kind);
    packer.Word(flag ? 1 : 0);
    packer.Word(value);
    packer.Words(given.count, given.items, CHAR_MAX_TRANSACT_ITEM_COUNT);
    packer.Word(value2);
    packer.Words(received.count, received.items, CHAR_MAX_TRANSACT_ITEM_COUNT);
    packer.Send();
}

void CharCliSendAcctNameSetMsg(uint32_t kind, const char16_t* text) {
    Packer packer(CHAR_CLI_ACCT_NAME_SET);
    packer.Word(kind);
    // At most CHAR_ACCT_NAME_SET_CHARS - 1 units are sent, and a null text goes out as an empty
    // string.
    packer.Text(text, CHAR_ACCT_NAME_SET_CHARS);
    packer.Send();
}

void CharCliSendMsg77Record(uint32_t a, uint32_t b, uint32_t c) {
    CharCliSendWords({CHAR_CLI_MSG77, a, b, c});
}

void CharCliSendMsg78Record(uint32_t agent, uint32_t a, uint32_t b, uint32_t c) {
    CharCliSendWords({CHAR_CLI_MSG78, agent, a, b, c});
}

void CharCliSendMsg85Record(uint32_t a, uint32_t b) {
    CharCliSendWords({CHAR_CLI_MSG85, a, b});
}

// CHAR_CLI_MSG94 carries both values as single bytes, chapter first, so each must be below 256.
void CharCliSendCreateProfession(uint32_t chapter, uint32_t profession) {
    CharCliSendWords({CHAR_CLI_MSG94, chapter, profession});
}

void CharCliSendVoteMsg(const char16_t* name, uint32_t vote) {
    ASSERT(vote < CHAR_VOTES);
    Packer packer(CHAR_CLI_VOTE);
    // The text comes before the number here, unlike in the other senders with strings. Its area
    // has a fixed size, so the vote sits at offset 4 + 2 * CHAR_VOTE_NAME_CHARS whatever the name.
    packer.Text(name, CHAR_VOTE_NAME_CHARS);
    packer.Word(vote);
    packer.Send();
}

void CharCliSendMsg191Record(uint32_t a, uint32_t b) {
    CharCliSendWords({CHAR_CLI_MSG191, a, b});
}

#undef TRANSACT_LIST
#undef TRANSACT_QUANTITIES
