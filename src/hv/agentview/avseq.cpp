/*
 * Answers which animation to try when a model lacks the wanted one, finds and times sequences in a
 * model, and writes the agent view's log lines. The constant fallback table feeds two uses: a hash
 * built on the first lookup, which serves SeqGetFallback, and a flat list of letter pairs handed
 * to the model layer once. SeqFind yields an index, or -1, that the trigger and duration functions
 * accept as it is, so a missing sequence needs no check between the calls.
 */
#include "hv/agentview/avseq.h"

#include <bit>
#include <cstdarg>
#include <cstdio>
#include <limits>

#include "base/os/win32/exe/errdump/errapi.h"
#include "base/rtl/hash.h"
#include "base/rtl/log.h"
#include "base/rtl/rand.h"
#include "base/rtl/str.h"
#include "engine/text/textapi.h"

namespace {

// {animation, first fallback, second fallback, letter fallback}.
constexpr SeqFallbackRecord FALLBACKS[SEQ_FALLBACK_RECORDS] = {
    {0x337C96C1, 0x3712868A, SEQ_NONE, 0x9F04883F},
    {0x34D2901F, 0x337C96C1, 0x3712868A, 0x9F04883F},
    {0x30213BC4, 0x3001EFF5, SEQ_NONE, 0x9F04883F},
    {0x3001DCFE, 0x337C96C1, 0x3712868A, 0x9F04883F},
    {0x33E47BF0, SEQ_NONE, SEQ_NONE, SEQ_NONE},
    {0x3001EFF5, 0x338019B5, SEQ_NONE, 0x9F04883F},
    {0x37128598, 0x3712868A, 0x33E46F23, SEQ_NONE},
    {0x33E46E31, 0x33E46F23, SEQ_NONE, SEQ_NONE},
    {0x370D234D, 0x33E48D3C, SEQ_NONE, SEQ_NONE},
    {0x372F7BDC, 0x33E48DF5, SEQ_NONE, SEQ_NONE},
    {0x30022D0D, 0x3001CE8E, SEQ_NONE, SEQ_NONE},
    {0x3001CE8E, 0x3001EFF5, SEQ_NONE, 0x9F04883F},
    {0x3011E7B1, 0x337C96C1, SEQ_NONE, 0x9F04883F},
    {0x35B1C59C, 0x33E46F23, SEQ_NONE, SEQ_NONE},
    {0x365BD0E4, 0x365BEA51, 0x365BE353, 0x9F04883F},
    {0x37136D6F, 0x371386DC, 0x365BEA51, 0x9F04883F},
    {0x372D0C35, 0x372D25A2, 0x365BEA51, 0x9F04883F},
    {0x35A3BF31, 0x365BE353, 0x365BEA51, 0x9F04883F},
    {0x365BEA51, 0x37316AC3, 0x365BE353, 0x9F04883F},
    {0x371386DC, 0x365BEA51, 0x365BE353, 0x9F04883F},
    {0x372D25A2, 0x365BEA51, 0x365BE353, 0x9F04883F},
    {0x304ED229, 0x365BEA51, 0x365BE353, 0x9F04883F},
    {0x304FEF53, 0x365BEA51, 0x365BE353, 0x9F04883F},
    {0x37316AC3, 0x365BEA51, 0x365BE353, 0x9F04883F},
    {0x300025FB, 0x33E46F23, SEQ_NONE, SEQ_NONE},
    {0x33E48D3C, 0x33E46F23, SEQ_NONE, SEQ_NONE},
    {0x305EA15B, 0x30321B82, 0x3158BD67, 0x9F04883F},
    {0x34249693, 0x35731EB7, 0x305009BE, 0x9F04883F},
    {0x30398267, 0x305009BE, 0x337C96C1, 0x9F04883F},
    {0x3160244C, 0x30398267, 0x305009BE, 0x9F04883F},
    {0x305009BE, 0x3176ABA3, 0x337C96C1, 0x9F04883F},
    {0x3176ABA3, 0x305009BE, 0x337C96C1, 0x9F04883F},
    {0x3869A0D8, 0x3712868A, SEQ_NONE, SEQ_NONE},
    {0x37306E37, 0x305009BE, 0x337C96C1, 0x9F04883F},
    {0x30500FF1, 0x37306E37, 0x337C96C1, 0x9F04883F},
    {0x35621277, 0x35731EB7, 0x305009BE, 0x9F04883F},
    {0x30321B82, 0x3158BD67, 0x3712868A, 0x9F04883F},
    {0x3158BD67, 0x30321B82, 0x3712868A, 0x9F04883F},
    {0x36557AF2, 0x30321B82, 0x3158BD67, 0x9F04883F},
    {0x3719E6E0, 0x30321B82, 0x33E46F23, 0x9F04883F},
    {0x300F0B66, 0x3712868A, SEQ_NONE, SEQ_NONE},
    {0x3712868A, 0x33E46F23, SEQ_NONE, SEQ_NONE},
    {0x33D7112B, 0x300F0B66, 0x3712868A, SEQ_NONE},
    {0x33E46F23, 0x3712868A, SEQ_NONE, SEQ_NONE},
    {0x370D243F, 0x33D7112B, SEQ_NONE, SEQ_NONE},
    {0x372F7CCE, 0x370D243F, SEQ_NONE, SEQ_NONE},
    {0x338019B5, SEQ_NONE, SEQ_NONE, SEQ_NONE},
    {0x36FF1A97, 0x304FEF10, 0x33E46F23, 0x9F04883F},
    {0x304FEF10, 0x36FF1A97, 0x33E46F23, 0x9F04883F},
    {0x33E48DF5, 0x33E48D3C, 0x33E46F23, SEQ_NONE},
    {0x36738A6D, 0x338019B5, SEQ_NONE, SEQ_NONE},
    {0x31B7057B, 0x300025FB, 0x33E46F23, SEQ_NONE},
    {0x33BBD495, 0x300F0B66, 0x305009BE, 0x9F04883F},
    {0x337428C9, 0x365BE353, SEQ_NONE, 0x9F04883F},
    {0x3712C1C2, 0x365BE353, SEQ_NONE, 0x9F04883F},
    {0x372C6088, 0x365BE353, SEQ_NONE, 0x9F04883F},
    {0x365BE353, 0x365BEA51, 0x337428C9, 0x9F04883F},
};

// An open-addressed table in which an id of SEQ_NONE marks an empty slot. With 57 records in 128
// slots there are always empty ones, and the searches depend on that to end.
struct Hash {
    bool built = false;
    SeqFallbackRecord slots[SEQ_HASH_SLOTS];
};

Hash& H() {
    static Hash s_hash;
    return s_hash;
}

constexpr uint32_t TEXT_TYPE_NUMBER = 1;
constexpr uint32_t TEXT_TYPE_TEXT = 8;

// The severity arrives inside the pointer value itself. A UTF-16 unit takes at most three bytes in
// UTF-8, hence the buffer's factor of 3. A null text is logged as an empty line.
void OnDecoded(void* param, const char16_t* text) {
    char line[AV_LOG_CHARS * 3];
    StrToUtf8(line, text ? text : u"", sizeof(line));
    LogMsgA(int(reinterpret_cast<intptr_t>(param)), "%s", line);
}

} // namespace

const SeqFallbackRecord* SeqGetFallbackTable() {
    return FALLBACKS;
}

// The slots are cleared first, so a rebuild gives the same table instead of adding the records
// twice.
void SeqBuildFallbackHash() {
    Hash& h = H();
    for (SeqFallbackRecord& slot : h.slots)
        slot = {SEQ_NONE, {SEQ_NONE, SEQ_NONE}, SEQ_NONE};
    for (const SeqFallbackRecord& record : FALLBACKS) {
        // Masking with 127 equals a remainder by 128 because the slot count is a power of two. A
        // taken slot sends the record to the next one, and slot 127 wraps to 0; SeqFindRecord must
        // step in the same way.
        uint32_t slot = HashKeyDword(record.id) & (SEQ_HASH_SLOTS - 1);
        while (h.slots[slot].id != SEQ_NONE)
            slot = (slot + 1) & (SEQ_HASH_SLOTS - 1);
        h.slots[slot] = record;
    }
    h.built = true;
}

// The result points into the static hash and not into FALLBACKS, so it stays valid after the call
// and must not be freed.
const SeqFallbackRecord* SeqFindRecord(uint32_t id) {
    if (!H().built)
        SeqBuildFallbackHash();
    if (id == SEQ_NONE)
        return nullptr;
    uint32_t slot = HashKeyDword(id) & (SEQ_HASH_SLOTS - 1);
    // The table is never full, so an empty slot ends every search.
    while (H().slots[slot].id != SEQ_NONE) {
        if (H().slots[slot].id == id)
            return &H().slots[slot];
        slot = (slot + 1) & (SEQ_HASH_SLOTS - 1);
    }
    return nullptr;
}

// Maps a lower-case letter to 0 to 22, which keeps it below the step of 23 between animations.
// Some letters share a number: 'k' gives 9 as 'j' does, 'v' gives 21 - 1 - 1 - 4 = 15 as 'q' does,
// and 'z' gives 25 - 4 = 21 as 'x' does.
uint32_t SeqLetterIndex(char letter) {
    int32_t index = letter - 'a';
    if (letter >= 'k')
        --index;
    if (letter >= 'v')
        --index;
    if (letter == 'v')
        index -= 4;
    if (letter == 'z')
        --index;
    if (letter >= 'z')
        --index;
    return uint32_t(index);
}

// The arithmetic is unsigned and is meant to wrap at 32 bits. For animation 0x30213BC4 and 'b'
// (index 1), 23 times the id plus 1 is 0x452FC5E9D; its low 32 bits less 0x20000000 give
// 0x32FC5E9D.
uint32_t SeqLetterSequenceId(uint32_t animation, char letter) {
    return SEQ_LETTER_ID_STEP * animation + SeqLetterIndex(letter) - SEQ_LETTER_ID_BASE;
}

std::vector<uint32_t> SeqGetLetterFallbackPairs() {
    std::vector<uint32_t> pairs;
    for (const SeqFallbackRecord& record : FALLBACKS) {
        if (record.letterFallback == SEQ_NONE)
            continue;
        for (uint32_t i = 0; i < SEQ_WEAPON_LETTER_COUNT; ++i) {
            // Room is added 64 words at a time, that is 32 pairs or four records of eight letters.
            if (pairs.size() == pairs.capacity())
                pairs.reserve(pairs.size() + 2 * SEQ_PAIR_GROWTH);
            pairs.push_back(SeqLetterSequenceId(record.id, SEQ_WEAPON_LETTERS[i]));
            pairs.push_back(record.letterFallback);
        }
    }
    return pairs;
}

void SeqRegisterLetterFallbacks() {
    // The model layer takes its table once per process.
    static bool s_registered = false;
    if (s_registered)
        return;
    s_registered = true;
    const std::vector<uint32_t> pairs = SeqGetLetterFallbackPairs();
    // The list is flat, so its length is halved to give the number of pairs, and the cast views it
    // as rows of two.
    ModelSetSequenceFallbacks(uint32_t(pairs.size() / 2),
                              reinterpret_cast<const uint32_t(*)[2]>(pairs.data()));
}

// Attempt 0 returns the id even when it has no record. For 0x34D2901F attempt 1 gives 0x337C96C1
// and attempt 2 gives 0x3712868A. Keep passing the original id: some records name each other, such
// as 0x33E46F23 and 0x3712868A, so following the results from record to record could go round
// without end.
uint32_t SeqGetFallback(uint32_t id, uint32_t attempt) {
    ASSERTMSG(attempt <= SEQ_FALLBACKS, "attempt <= SEQ_FALLBACKS");
    if (attempt == 0)
        return id;
    const SeqFallbackRecord* record = SeqFindRecord(id);
    return record ? record->fallback[attempt - 1] : SEQ_NONE;
}

int32_t SeqFind(HModel model, uint32_t id, uint32_t variant) {
    uint32_t count = 0, start = 0;
    ModelGetSequenceRange(model, id, &count, &start);
    if (count == 0)
        return -1;
    if (count == 1)
        return int32_t(start);
    // Variants count from 1 and wrap: with start 10 and count 3, variant 5 gives 10 + 4 mod 3 =
    // 11. A lone sequence has been returned above, whatever the variant and without drawing a
    // random number.
    if (variant)
        return int32_t(start + (variant - 1) % count);
    return int32_t(start + RandomGetU32() % count);
}

float SeqGetTriggerTime(HModel model, int32_t index, uint32_t trigger) {
    constexpr float NONE = std::numeric_limits<float>::infinity();
    if (index < 0)
        return NONE;
    std::vector<ModelSequenceTrigger> records;
    ModelGetSequenceTriggers(model, uint32_t(index), &records);
    // The first record with the id wins, in the model's order, even if a later one has an earlier
    // time. Infinity for a missing trigger compares as later than any real time.
    for (const ModelSequenceTrigger& record : records)
        if (record.id == trigger)
            return record.seconds;
    return NONE;
}

float SeqGetDuration(HModel model, int32_t index) {
    if (index < 0)
        return 1.0f;
    uint32_t info[3];
    ModelGetSequenceInfo(model, uint32_t(index), info);
    // The second info word holds the bits of a float, so it is reinterpreted and not converted.
    return std::bit_cast<float>(info[1]);
}

void AvLog(int severity, const char* format, ...) {
    char line[AV_LOG_CHARS];
    va_list args;
    va_start(args, format);
    // Text past 255 characters is cut. The finished line is then logged through "%s", so a percent
    // sign in it is not read as a format again.
    std::vsnprintf(line, sizeof(line), format, args);
    va_end(args);
    LogMsgA(severity, "%s", line);
}

void AvLogAgent(int severity, uint32_t agent, const char* format, ...) {
    char line[AV_LOG_CHARS];
    va_list args;
    va_start(args, format);
    std::vsnprintf(line, sizeof(line), format, args);
    va_end(args);
    char16_t wide[AV_LOG_CHARS];
    unsigned n = 0;
    // Each byte becomes one wide character, without decoding UTF-8. The step through uint8_t stops
    // a negative char from extending its sign: byte 0xE9 becomes 0x00E9, not 0xFFE9. The bound
    // keeps one place for the closing zero.
    for (; line[n] && n + 1 < AV_LOG_CHARS; ++n)
        wide[n] = char16_t(uint8_t(line[n]));
    wide[n] = 0;
    // The agent goes in as its number: the string's name parameter takes a coded name the
    // agent view does not hold.
    const char16_t* coded =
        TextEncodeParams(AV_LOG_AGENT_STRING, TEXT_TYPE_NUMBER, agent, TEXT_TYPE_TEXT, wide, 0);
    // The severity is passed by value and not as the address of a local, so it is still good if
    // the decoding ends after this function has returned.
    TextDecode(coded, OnDecoded, reinterpret_cast<void*>(intptr_t(severity)));
}
