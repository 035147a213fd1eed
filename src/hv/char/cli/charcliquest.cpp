// Quests, markers, the explored map, mission bit sets and the map flag.
#include "hv/char/cli/charcliquest.h"

#include <algorithm>
#include <cmath>

#include "base/os/win32/exe/errdump/errapi.h"
#include "base/rtl/bytes.h"
#include "base/rtl/log.h"
#include "hv/char/cli/charcliint.h"

namespace {

constexpr uint32_t BAND_ROWS = 16;          // rows per band record of the explored map
constexpr uint32_t MAP_BYTES_MAX = 1 << 20; // an announced transfer larger than this is refused
constexpr uint32_t DESELECTED = CHAR_QUEST_DESELECTED;

// The quest log, kept sorted by id and without duplicates, which the lookups below depend on.
// Inserting or erasing a quest invalidates every pointer and reference handed out before.
std::vector<CharCliQuest>& Quests() {
    return CharCliCtx().quests;
}

CharCliQuest* Find(uint32_t id) {
    return CharCliFindSorted(Quests(), &CharCliQuest::id, id);
}

// The quest a message names; logged when the log does not hold it.
CharCliQuest* Named(uint32_t id, const char* operation) {
    CharCliQuest* quest = Find(id);
    if (!quest)
        LogMsgA(2, "%s (quest %u): not in the quest log; ignored.", operation, id);
    return quest;
}

// The flags count for a new quest only; one already in the log keeps its own, and a caller that
// wants them replaced must assign them afterwards. The reference holds until the log next grows or
// shrinks.
CharCliQuest& FindOrInsert(uint32_t id, uint32_t flags) {
    auto at = CharCliLowerBound(Quests(), &CharCliQuest::id, id);
    if (at != Quests().end() && at->id == id)
        return *at;
    CharCliQuest quest = {};
    quest.id = id;
    quest.flags = flags;
    quest.marker = CharCliQuestNoMarker();
    quest.map = CHAR_QUEST_NO_MAP;
    // Inserting at the lower bound is what keeps the log sorted.
    return *Quests().insert(at, quest);
}

// Null texts are stored as empty ones, so later readers can take c_str() without a check. The two
// extra texts are not touched: a quest that is added again keeps them.
void SetTexts(CharCliQuest& quest, const CharCliQuestTexts& texts, uint32_t value) {
    quest.name = texts.name ? texts.name : u"";
    quest.description = texts.description ? texts.description : u"";
    quest.third = texts.third ? texts.third : u"";
    quest.value = value;
}

// Builds the event on the stack, so its address is good only until this returns. Without withMap
// the record carries 0 as its map instead of the quest's own.
void Announce(uint32_t msg, const CharCliQuest& quest, bool withMap = true) {
    const CharCliQuestEvent record = {quest.id, quest.marker, withMap ? quest.map : 0, quest.flags};
    CharCliBroadcast(msg, &record);
}

// Grows the set just far enough. Index 70 needs word 2, so a shorter set becomes three words, and
// bit 6 of the last one is set.
void BitSet(std::vector<uint32_t>& bits, uint32_t index) {
    if (bits.size() <= index / 32)
        bits.resize(index / 32 + 1, 0);
    bits[index / 32] |= 1u << (index % 32);
}

// A bit past the end reads as clear. That lets the sets differ in length and lets BitPut cut them
// short.
bool BitGet(const std::vector<uint32_t>& bits, uint32_t index) {
    return index / 32 < bits.size() && ((bits[index / 32] >> (index % 32)) & 1);
}

// A clear drops the trailing zero words, so a set never keeps more than its highest bit needs.
void BitPut(std::vector<uint32_t>& bits, uint32_t index, bool on) {
    if (on) {
        BitSet(bits, index);
        return;
    }
    if (index / 32 < bits.size())
        bits[index / 32] &= ~(1u << (index % 32));
    // Several words can go at once: clearing bit 100 in {1, 0, 0, 16} leaves {1}. Clearing a bit
    // past the end changes no bit and never grows the set.
    while (!bits.empty() && !bits.back())
        bits.pop_back();
}

// A marker's id is its index in the vector, and a slot holds its own id only while that marker is
// present. Slot 0 exists but is never used.
CharCliMarkerEntry* PresentMarker(uint32_t id) {
    std::vector<CharCliMarkerEntry>& markers = CharCliCtx().markers;
    if (!id || id >= markers.size() || markers[id].id != id)
        return nullptr;
    return &markers[id];
}

// The id itself travels in the pointer argument, so a receiver must convert it back and not
// dereference it. The quest events, by contrast, pass an address.
void AnnounceMarker(uint32_t id) {
    CharCliBroadcast(UI_MSG_CHAR_MARKER, reinterpret_cast<const void*>(uintptr_t(id)));
}

// The text pointer borrows the entry's string. It goes stale when the marker is changed or
// removed, or when the vector grows for a higher id.
CharCliMarker PublicMarker(const CharCliMarkerEntry& entry) {
    return {entry.id,    entry.position.x, entry.position.y, entry.position.plane, 0,
            entry.state, entry.valueA,     entry.valueB,     entry.text.c_str()};
}

// Sets bits [from, to) of the words, a word at a time.
void FillBits(uint32_t* words, uint64_t from, uint64_t to) {
    // For bits 30 to 70 the loop takes three steps: bits 30 and 31 of word 0, all of word 1, then
    // bits 0 to 5 of word 2.
    while (from < to) {
        const uint32_t bit = uint32_t(from % 32);
        const uint64_t span = std::min<uint64_t>(32 - bit, to - from);
        // A full word needs its own case, because shifting a 32-bit value by 32 is undefined.
        const uint32_t mask = span == 32 ? ~0u : ((1u << span) - 1) << bit;
        words[from / 32] |= mask;
        from += span;
    }
}

// One band of the explored map: runs alternating clear and set from the band's first bit;
// the first run as read, every later one a bit longer. The band starts zeroed; a word the
// runs do not finish stays 0.
void DecodeBand(const uint8_t* data, size_t bytes, uint32_t* band, uint32_t bandWords) {
    // Traced on the bytes 0, 4, 2: the first run is empty, the next sets 5 bits (0 to 4), the
    // third skips 3 (5 to 7). If the data ends there, the decoder stands at bit 8 in the middle of
    // word 0, and the last step clears that whole word, the five set bits included.
    const uint64_t capacity = uint64_t(bandWords) * 32;
    uint64_t at = 0;
    bool set = false, first = true;
    size_t read = 0;
    while (read < bytes && at < capacity) {
        uint64_t run = 0;
        // A byte of 255 means the run goes on in the next byte. 255, 255, 10 is a run of 520, and
        // a run of exactly 255 is written 255, 0.
        while (read < bytes) {
            const uint8_t step = data[read++];
            run += step;
            if (step < 255)
                break;
        }
        // Only the first run can be empty, which is how a band starts with set bits. For later
        // runs the byte 0 already means one bit.
        if (!first)
            ++run;
        first = false;
        // A run longer than the band is cut at its end, so bad data cannot write into the next
        // band.
        const uint64_t end = std::min(capacity, at + run);
        if (set)
            FillBits(band, at, end);
        at = end;
        set = !set;
    }
    if (at < capacity && at % 32)
        band[at / 32] = 0;
}

// The announced size becomes the map's size only here, together with the new bits. Until the
// transfer is complete, readers keep seeing the previous map with its own dimensions.
void DecodeMap(CharCliContext& context) {
    const uint32_t x = context.accumMapInitDims[0], y = context.accumMapInitDims[1];
    context.mapDims[0] = x;
    context.mapDims[1] = y;
    // The width is a multiple of 32, as CharCliAccumMapInit requires, so the division is exact and
    // each row starts on a word. A 64 x 48 map has 96 words in 3 bands of 32.
    context.mapBits.assign(size_t(x) * y / 32, 0);
    const std::vector<uint8_t>& data = context.accumMapInitData;
    const uint32_t bandWords = BAND_ROWS * x / 32;
    // A map no column wide (the server may say so) has no bits for its records to fill.
    if (!bandWords)
        return;
    size_t at = 0;
    // Each band is a 16-bit length followed by that many bytes. Bands the data does not reach stay
    // clear, and so do rows beyond the last full 16: with a height of 40 the last 8 are never
    // filled.
    for (uint32_t band = 0; band < y / BAND_ROWS && at + 2 <= data.size(); ++band) {
        const size_t length = LoadU16(&data[at]);
        const size_t start = at + 2;
        // A length that runs past the buffer is clipped for decoding. The step below still uses
        // the full length, which carries the position past the end and stops the loop.
        const size_t end = std::min(start + length, data.size());
        DecodeBand(data.data() + start, end - start, &context.mapBits[size_t(band) * bandWords],
                   bandWords);
        at = start + length;
    }
}

// Emptying the buffer also marks the transfer as finished: with 0 bytes expected, further data
// messages are ignored.
void EndTransfer(CharCliContext& context) {
    DecodeMap(context);
    context.accumMapInitData.clear();
    context.accumMapInitData.shrink_to_fit();
    context.accumMapInitOffset = 0;
}

// Bits run row by row, so a cell is y * width + x. There is no range check here: the caller must
// have clipped the span to the map, or it would run into the next row or past the end.
void MarkSpan(CharCliContext& context, uint32_t x, uint32_t y, uint32_t count) {
    const size_t first = size_t(y) * context.mapDims[0] + x;
    for (size_t i = first; i < first + count; ++i)
        context.mapBits[i / 32] |= 1u << (i % 32);
}

} // namespace

// Infinite coordinates mean that there is no position. The map flag uses the same value for its
// unset state.
CharCliQuestMarker CharCliQuestNoMarker() {
    return {INFINITY, INFINITY, 0, 0};
}

// The completed quests, the explored map and the mission bits outlive a connection: the
// server replaces each set wholesale with its next message.
void CharCliQuestReset(CharCliContext& context) {
    context.quests.clear();
    context.activeQuest = 0;
    context.markers.clear();
    // Dropping the buffer and the offset also abandons a transfer that was under way; its
    // remaining data would then be ignored.
    context.accumMapInitData.clear();
    context.accumMapInitDims[0] = context.accumMapInitDims[1] = 0;
    context.accumMapInitOffset = 0;
    context.mapFlag = CharCliQuestNoMarker();
    context.questMissions.clear();
}

void CharCliQuestAdd(uint32_t id, const CharCliQuestMarker& marker, uint32_t map, uint32_t flags,
                     const CharCliQuestTexts& texts, uint32_t value) {
    // For a quest already in the log the flags passed here have no effect, while its texts, marker
    // and map are replaced.
    CharCliQuest& quest = FindOrInsert(id, flags);
    SetTexts(quest, texts, value);
    quest.marker = marker;
    quest.map = map;
    // A newly added quest becomes the active one, and before the event goes out, so a receiver
    // asking for the active quest already gets this one.
    CharCliCtx().activeQuest = id;
    Announce(UI_MSG_CHAR_QUEST_ADDED, quest);
}

void CharCliChallengeAdd(uint32_t id, uint32_t flags, const CharCliQuestTexts& texts,
                         uint32_t value) {
    // This flag tells readers that the extra texts have arrived. They are not part of this
    // message, so accepting the flag would let CharCliQuestGetDetails hand out texts that were
    // never set.
    if (flags & CHAR_CHALLENGE_FLAG_DESC_FILLED) {
        LogMsgA(2, "ChallengeAdd (challenge %u): flags %08x claim filled texts; ignored.", id,
                flags);
        return;
    }
    CharCliQuest& quest = FindOrInsert(id, flags);
    // Needed for a challenge already in the log, whose old flags FindOrInsert leaves alone. It
    // also drops the filled flag, so the details are withheld until the texts are sent again.
    // Unlike a quest, a challenge does not become active.
    quest.flags = flags;
    SetTexts(quest, texts, value);
    quest.marker = CharCliQuestNoMarker();
    quest.map = CHAR_QUEST_NO_MAP;
    Announce(UI_MSG_CHAR_QUEST_ADDED, quest);
}

void CharCliQuestSetTexts(uint32_t id, const char16_t* text1, const char16_t* text2) {
    CharCliQuest* quest = Named(id, "QuestSetTexts");
    if (!quest)
        return;
    // From here on CharCliQuestGetDetails answers for this quest and
    // CharCliChallengeSetDescription may change its second extra text.
    quest->flags |= CHAR_CHALLENGE_FLAG_DESC_FILLED;
    quest->extra1 = text1 ? text1 : u"";
    quest->extra2 = text2 ? text2 : u"";
    Announce(UI_MSG_CHAR_QUEST_TEXTS, *quest, false);
}

void CharCliChallengeSetDescription(uint32_t id, const char16_t* text) {
    CharCliQuest* quest = Named(id, "ChallengeSetDescription");
    // A new description only replaces one that was filled before. If the texts have not arrived
    // yet it is dropped without a log line.
    if (!quest || !(quest->flags & CHAR_CHALLENGE_FLAG_DESC_FILLED))
        return;
    quest->extra2 = text ? text : u"";
    Announce(UI_MSG_CHAR_QUEST_TEXTS, *quest, false);
}

void CharCliQuestSetMarker(uint32_t id, const CharCliQuestMarker& marker, uint32_t map) {
    CharCliQuest* quest = Named(id, "QuestSetMarker");
    if (!quest)
        return;
    // Setting a marker leaves a flag on the quest and is announced for any quest in the log. An
    // update, below, does neither of these for a quest that is not active.
    quest->flags |= CHAR_QUEST_FLAG_MARKER_SET;
    quest->marker = marker;
    quest->map = map;
    Announce(UI_MSG_CHAR_QUEST_MARKER_SET, *quest);
}

void CharCliQuestUpdateMarker(uint32_t id, const CharCliQuestMarker& marker, uint32_t map) {
    CharCliQuest* quest = Named(id, "QuestUpdateMarker");
    if (!quest)
        return;
    quest->marker = marker;
    quest->map = map;
    // The new marker is stored either way; a receiver interested in an inactive quest has to look
    // it up.
    if (CharCliCtx().activeQuest == id)
        Announce(UI_MSG_CHAR_QUEST_MARKER, *quest);
}

void CharCliQuestSetActive(uint32_t id, const CharCliQuestMarker& marker, uint32_t map) {
    // A quest missing from the log cannot become active; the previous active quest then stays as
    // it was.
    CharCliQuest* quest = Named(id, "QuestSetActive");
    if (!quest)
        return;
    quest->marker = marker;
    quest->map = map;
    CharCliCtx().activeQuest = id;
    Announce(UI_MSG_CHAR_QUEST_ACTIVE, *quest);
}

void CharCliQuestRemove(uint32_t id) {
    if (CharCliQuest* quest = Find(id))
        Quests().erase(Quests().begin() + (quest - Quests().data()));
    // Done even if the log did not hold the quest, so the active id never keeps naming a removed
    // one. No other quest is chosen in its place.
    if (CharCliCtx().activeQuest == id)
        CharCliCtx().activeQuest = 0;
    // Sent for unknown ids too. It carries only the id, since the quest itself is already gone.
    CharCliBroadcast(UI_MSG_CHAR_QUEST_REMOVED, &id);
}

void CharCliQuestComplete(uint32_t id) {
    // Bounds the id before BitSet, which would otherwise grow the set to fit whatever number came
    // in.
    if (id < CHAR_QUEST_IDS)
        BitSet(CharCliCtx().completedQuests, id);
    else
        LogMsgA(2, "QuestComplete (quest %u): past the completion bits.", id);
    // Comes after the bit is set, so a receiver of the removal event already sees the quest as
    // completed. An id too large for the bits is still removed.
    CharCliQuestRemove(id);
}

// The count is in 32-bit words, not quests; quest id is bit id % 32 of word id / 32. The old set
// is replaced, not merged.
void CharCliQuestSetCompletedBits(uint32_t count, const uint32_t* words) {
    CharCliCtx().completedQuests.assign(words, words + count);
}

const CharCliQuest* CharCliQuestFind(uint32_t id) {
    return Find(id);
}

// The strings belong to the quest and are valid only until it changes or the log does. On failure
// the output is left as it was.
bool CharCliQuestGetInfo(uint32_t id, CharCliQuestInfo* info) {
    const CharCliQuest* quest = Find(id);
    if (!quest)
        return false;
    *info = {quest->third.c_str(), quest->name.c_str(), quest->flags};
    return true;
}

bool CharCliQuestGetDetails(uint32_t id, CharCliQuestDetails* details) {
    const CharCliQuest* quest = Find(id);
    if (!quest || !(quest->flags & CHAR_CHALLENGE_FLAG_DESC_FILLED))
        return false;
    *details = {quest->description.c_str(), quest->extra1.c_str(), quest->extra2.c_str(),
                quest->map};
    return true;
}

// Start with 0 and call until 0xFFFFFFFF comes back. The iterator is a plain index, so removing a
// quest that was already passed shifts the rest down and one would be skipped.
uint32_t CharCliQuestEnum(uint32_t* iterator) {
    if (*iterator >= Quests().size())
        return 0xFFFFFFFF;
    return Quests()[(*iterator)++].id;
}

bool CharCliQuestGetActive(uint32_t* id, CharCliQuestMarker* marker, uint32_t* map) {
    const uint32_t active = CharCliCtx().activeQuest;
    // An active id that the log does not hold counts as none. The outputs are written in every
    // case, with id 0, no marker and no map when there is no active quest.
    const CharCliQuest* quest = active && active != DESELECTED ? Find(active) : nullptr;
    *id = quest ? quest->id : 0;
    *marker = quest ? quest->marker : CharCliQuestNoMarker();
    *map = quest ? quest->map : CHAR_QUEST_NO_MAP;
    return quest != nullptr;
}

bool CharCliQuestIsCompleted(uint32_t id) {
    return BitGet(CharCliCtx().completedQuests, id);
}

const std::vector<uint32_t>& CharCliGetCompletedQuests() {
    return CharCliCtx().completedQuests;
}

void CharCliMarkerAdd(uint32_t id, const CharCliQuestMarker& position, uint32_t state,
                      uint32_t valueA, uint32_t valueB, const char16_t* text) {
    // The id becomes an index, so the limit also bounds how far the vector can grow. Zero is
    // refused because a present marker is recognised by its nonzero id.
    if (!id || id >= CHAR_MARKER_IDS) {
        LogMsgA(2, "MarkerAdd (marker %u): id out of range; ignored.", id);
        return;
    }
    std::vector<CharCliMarkerEntry>& markers = CharCliCtx().markers;
    if (markers.size() <= id)
        markers.resize(id + 1);
    CharCliMarkerEntry& entry = markers[id];
    entry.id = id;
    // The last field is forced to 0, whatever the caller's position had there.
    entry.position = {position.x, position.y, position.plane, 0};
    entry.state = state;
    entry.valueA = valueA;
    entry.valueB = valueB;
    entry.text = text ? text : u"";
    AnnounceMarker(id);
}

void CharCliMarkerRemove(uint32_t id) {
    // The slot is blanked, not erased: erasing would shift the higher markers away from their ids.
    // The event follows even so, and a receiver that looks the marker up then finds it absent.
    CharCliMarkerEntry* entry = PresentMarker(id);
    if (!entry)
        return;
    *entry = CharCliMarkerEntry();
    AnnounceMarker(id);
}

void CharCliMarkerSetState(uint32_t id, uint32_t state) {
    if (CharCliMarkerEntry* entry = PresentMarker(id)) {
        entry->state = state;
        AnnounceMarker(id);
    }
}

void CharCliMarkerSetValue(uint32_t id, uint32_t value) {
    if (CharCliMarkerEntry* entry = PresentMarker(id)) {
        // Of the two values only the second can change later; the first stays as added.
        entry->valueB = value;
        AnnounceMarker(id);
    }
}

// The output is always overwritten, with a blank marker when the id is absent.
bool CharCliMarkerGet(uint32_t id, CharCliMarker* marker) {
    const CharCliMarkerEntry* entry = PresentMarker(id);
    *marker = entry ? PublicMarker(*entry) : CharCliMarker{};
    return entry != nullptr;
}

// Walks the slots and skips the gaps left by removed or never added markers. The iterator ends up
// one past the slot returned, so adding or removing markers between calls does not shift the
// others.
bool CharCliMarkerEnum(uint32_t* iterator, CharCliMarker* marker) {
    const std::vector<CharCliMarkerEntry>& markers = CharCliCtx().markers;
    while (*iterator < markers.size()) {
        const CharCliMarkerEntry& entry = markers[(*iterator)++];
        if (entry.id) {
            *marker = PublicMarker(entry);
            return true;
        }
    }
    return false;
}

void CharCliAccumMapInit(uint32_t x, uint32_t y, uint32_t bytes) {
    // Rows are whole words, and the sizes come from the server: bounded before they size
    // the bit set and the transfer buffer.
    if (x % 32 || x > CHAR_MAP_DIM_MAX || y > CHAR_MAP_DIM_MAX || bytes > MAP_BYTES_MAX) {
        LogMsgA(2, "AccumMapInit (%u x %u, %u bytes): refused.", x, y, bytes);
        return;
    }
    CharCliContext& context = CharCliCtx();
    // A new announcement replaces an unfinished transfer. The size is only noted here, and the
    // current map stays in use.
    context.accumMapInitDims[0] = x;
    context.accumMapInitDims[1] = y;
    context.accumMapInitData.assign(bytes, 0);
    context.accumMapInitOffset = 0;
    // No data message will complete a transfer of 0 bytes, so it ends at once and yields a map
    // with nothing explored.
    if (!bytes)
        EndTransfer(context);
}

void CharCliAccumMapData(uint32_t count, const uint32_t* words) {
    CharCliContext& context = CharCliCtx();
    const size_t total = context.accumMapInitData.size();
    if (context.accumMapInitOffset >= total) {
        LogMsgA(2, "AccumMapData: no explored-map bytes are awaited; ignored.");
        return;
    }
    // Data comes in whole words, so the last one may hold padding. With 6 bytes announced, two
    // words supply 4 and then 2, and the rest is dropped.
    const size_t take = std::min(size_t(count) * 4, total - context.accumMapInitOffset);
    // Takes the low byte first, whatever the machine's byte order: 0x04030201 becomes 1, 2, 3, 4.
    for (size_t i = 0; i < take; ++i)
        context.accumMapInitData[context.accumMapInitOffset + i] =
            uint8_t(words[i / 4] >> (8 * (i % 4)));
    context.accumMapInitOffset += uint32_t(take);
    if (context.accumMapInitOffset == total)
        EndTransfer(context);
}

void CharCliMapBitsMark(uint32_t x, uint32_t y) {
    CharCliContext& context = CharCliCtx();
    // Before the first map has been decoded there are no bits to mark, and nothing is announced.
    if (context.mapBits.empty())
        return;
    const uint32_t width = context.mapDims[0], height = context.mapDims[1];
    if (x >= width || y >= height) {
        LogMsgA(2, "MapBitsMark (%u, %u): outside the %u x %u map; ignored.", x, y, width, height);
        return;
    }
    // Marks the cell and its neighbours, clipped to the map. For x = 5 the span starts at 4 and
    // holds 3 cells; for x = 0 it starts at 0 and holds 2.
    const uint32_t first = x - std::min(x, 1u);
    const uint32_t count = std::min(x + 2, width) - first;
    // At the top or bottom edge a row appears twice, as in 0, 0, 1 for y = 0. Setting the same
    // bits again does no harm.
    const uint32_t rows[3] = {y - std::min(y, 1u), y, std::min(y + 1, height - 1)};
    for (uint32_t row : rows)
        MarkSpan(context, first, row, count);
    CharCliBroadcast(UI_MSG_CHAR_MAP_EXPLORED, nullptr);
}

bool CharCliMapBitGet(uint32_t x, uint32_t y) {
    const CharCliContext& context = CharCliCtx();
    // Both coordinates must be checked before they are combined: an x past the width would
    // otherwise read a cell of the next row.
    if (x >= context.mapDims[0] || y >= context.mapDims[1])
        return false;
    return BitGet(context.mapBits, y * context.mapDims[0] + x);
}

const std::vector<uint32_t>& CharCliGetMapBits() {
    return CharCliCtx().mapBits;
}

void CharCliGetMapDims(uint32_t* x, uint32_t* y) {
    *x = CharCliCtx().mapDims[0];
    *y = CharCliCtx().mapDims[1];
}

void CharCliMissionBitsSet(const uint32_t counts[CHAR_MISSION_BIT_SETS],
                           const uint32_t* const words[CHAR_MISSION_BIT_SETS]) {
    for (unsigned set = 0; set < CHAR_MISSION_BIT_SETS; ++set)
        CharCliCtx().missionBits[set].assign(words[set], words[set] + counts[set]);
    CharCliBroadcast(UI_MSG_CHAR_MISSION_BITS, nullptr);
}

void CharCliMissionBitsUpdate(uint32_t mission, uint32_t flags) {
    // Sets 0 and 1 form one pair and sets 2 and 3 the alternative one; the flag picks which pair
    // is written.
    std::vector<uint32_t>* pair =
        CharCliCtx().missionBits + (flags & CHAR_MISSION_FLAG_ALT ? 2 : 0);
    // A flag that is absent clears its bit, so each update gives the mission's whole state in that
    // pair. With only the first flag set, CharCliMissionTestBits then returns 2.
    BitPut(pair[0], mission, (flags & CHAR_MISSION_FLAG_FIRST) != 0);
    BitPut(pair[1], mission, (flags & CHAR_MISSION_FLAG_SECOND) != 0);
    CharCliBroadcast(UI_MSG_CHAR_MISSION_BITS, nullptr);
}

void CharCliMissionBitSetOne(uint32_t bit, uint32_t value) {
    // The fifth set is apart from the two pairs, and a single update can only turn a bit on. The
    // value goes to the receivers and is not kept.
    BitSet(CharCliCtx().missionBits[4], bit);
    const uint32_t record[2] = {bit, value};
    CharCliBroadcast(UI_MSG_CHAR_MISSION_BIT5, record);
}

void CharCliMapTagBitsSet(uint32_t count, const uint32_t* words) {
    CharCliCtx().locationTagBits.assign(words, words + count);
}

void CharCliMapTagBitSetOne(uint32_t bit, uint32_t valueB, uint32_t valueC) {
    // The bit is stored but not put in the event, which carries one four-word entry made from the
    // other two arguments. That entry lives on the stack, so its address ends with this call.
    BitSet(CharCliCtx().locationTagBits, bit);
    const uint32_t entry[4] = {CHAR_LOCATION_TAG_ENTRY_KIND, valueB, 0, valueC};
    const CharCliLocationTagEvent record = {0, 1, entry};
    CharCliBroadcast(UI_MSG_CHAR_LOCATION_TAG, &record);
}

const std::vector<uint32_t>& CharCliGetMapTagBits() {
    return CharCliCtx().locationTagBits;
}

uint32_t CharCliMissionTestBits(uint32_t mission) {
    const std::vector<uint32_t>* sets = CharCliCtx().missionBits;
    // Packs the pair into 0 to 3, the first set counting 2 and the second 1. A mission past the
    // end of either set counts as 0 there.
    return 2 * BitGet(sets[0], mission) + BitGet(sets[1], mission);
}

uint32_t CharCliMissionTestBitsAlt(uint32_t mission) {
    const std::vector<uint32_t>* sets = CharCliCtx().missionBits;
    return 2 * BitGet(sets[2], mission) + BitGet(sets[3], mission);
}

const std::vector<uint32_t>& CharCliGetMissionBitSet(unsigned set) {
    ASSERT(set < CHAR_MISSION_BIT_SETS);
    return CharCliCtx().missionBits[set];
}

void CharCliQuestMissionAdd(uint32_t id, uint32_t flags, const char16_t* text) {
    std::vector<CharCliQuestMission>& missions = CharCliCtx().questMissions;
    auto at = CharCliLowerBound(missions, &CharCliQuestMission::id, id);
    // A mission already listed keeps its text and flags, and nothing is announced.
    if (at != missions.end() && at->id == id)
        return;
    at = missions.insert(at, {id, text ? text : u"", flags});
    // The event points at the stored text, which is never null even when the argument was.
    const CharCliQuestMissionEvent record = {id, flags, at->text.c_str()};
    CharCliBroadcast(UI_MSG_CHAR_QUEST_MISSION_ADDED, &record);
}

void CharCliQuestMissionSetDone(uint32_t id) {
    CharCliQuestMission* mission =
        CharCliFindSorted(CharCliCtx().questMissions, &CharCliQuestMission::id, id);
    if (!mission) {
        LogMsgA(2, "Quest mission %u is not listed: ignored.", id);
        return;
    }
    mission->flags |= CHAR_QUEST_MISSION_DONE;
    CharCliBroadcast(UI_MSG_CHAR_QUEST_MISSION_DONE, &id);
}

void CharCliQuestMissionSetText(uint32_t id, const char16_t* text) {
    CharCliQuestMission* mission =
        CharCliFindSorted(CharCliCtx().questMissions, &CharCliQuestMission::id, id);
    if (!mission) {
        LogMsgA(2, "Quest mission %u is not listed: ignored.", id);
        return;
    }
    mission->text = text ? text : u"";
    CharCliBroadcast(UI_MSG_CHAR_QUEST_MISSION_TEXT, &id);
}

// Unlike the quest enumeration, this takes a plain index that the caller advances itself.
uint32_t CharCliQuestMissionEnum(uint32_t iterator) {
    const std::vector<CharCliQuestMission>& missions = CharCliCtx().questMissions;
    return iterator < missions.size() ? missions[iterator].id : 0xFFFFFFFF;
}

const CharCliQuestMission* CharCliQuestMissionGet(uint32_t id) {
    return CharCliFindSorted(CharCliCtx().questMissions, &CharCliQuestMission::id, id);
}

// Clears what belongs to the current map. Quests, markers and the explored map remain;
// CharCliQuestReset is what drops the first two.
void CharCliMapReset() {
    CharCliContext& context = CharCliCtx();
    context.textList.clear();
    context.questMissions.clear();
    context.lastReportedPos = AgentInvalidPoint();
    CharCliBroadcast(UI_MSG_CHAR_MAP_RESET, nullptr);
}

void CharCliSetMapFlag(const CharCliQuestMarker& flag) {
    CharCliCtx().mapFlag = flag;
    // The event points at a local copy, so it keeps this value even if a receiver sets the flag
    // again during the broadcast.
    const CharCliQuestMarker copy = flag;
    CharCliBroadcast(UI_MSG_CHAR_MAP_FLAG, &copy);
}

CharCliQuestMarker CharCliGetMapFlag() {
    return CharCliCtx().mapFlag;
}
