/*
 * Maps an animation number and a weapon class to a sequence of the model, and chooses the
 * animation number for moving or idling. GetAnimData hands out one reference-counted CCharAnim per
 * model file name from a process-wide cache, and Build fills its entries from the model. The first
 * lookup then builds an id hash, rows by weapon class and finally an answer per animation and
 * class pair, in that order because each step reads the one before. Later lookups read the stored
 * answer and draw a random number only when an entry has several sequences. Unused data are
 * dropped by a sweep that runs inside GetAnimData and ReleaseAnimData, so nothing expires between
 * those calls.
 */
#include "hv/agentview/avcharanim.h"

#include <algorithm>
#include <cmath>
#include <memory>
#include <unordered_map>

#include "base/file/fileapi.h"
#include "base/os/win32/exe/errdump/errapi.h"
#include "base/rtl/log.h"
#include "base/rtl/rand.h"
#include "base/rtl/rtltime.h"
#include "hv/agentview/avseq.h"

using IAgentView::CCharAnim;

namespace {

constexpr uint32_t NONE = CHAR_ANIM_NO_ID;
// BuildClassRows skips such ids, so animations 12, 13, 45, 59 and 60, which have no second id,
// resolve to no sequence for every weapon class.
constexpr uint32_t NO_MODEL_SEQUENCE_LOW = 0xFFFFFFFC; // ids from here name no model sequence

// Animation ids A and B, priority, held and entry bits, keep, own-class-only, play flags.
constexpr CharAnimationRow CHAR_ANIMATION_ROWS[CHAR_ANIMATIONS] = {
    {0x33E48DF5U, NONE, 0x0, 0, 0, false, false, 0},              // 0
    {0x33E48D3CU, NONE, 0x0, 0, 0, false, false, 0},              // 1
    {0x33E46F23U, NONE, 0x0, 0, 0, false, false, 0},              // 2
    {0x3712868AU, NONE, 0x1, 0, 0, true, false, 0},               // 3
    {0x372F7BDCU, NONE, 0x10, 0, 0, false, false, 4},             // 4
    {0x370D234DU, 0x33E3FEA7U, 0x10, 0, 0, false, false, 4},      // 5
    {0x33E46E31U, NONE, 0x10, 0, 0, false, false, 4},             // 6
    {0x37128598U, NONE, 0x11, 0, 0, true, false, 4},              // 7
    {0x31B7057BU, NONE, 0x18, 0, 0, false, false, 4},             // 8
    {0x372F7CCEU, NONE, 0x18, 0, 0, false, false, 4},             // 9
    {0x300025FBU, NONE, 0x18, 0, 0, false, false, 4},             // 10
    {0x370D243FU, NONE, 0x18, 0, 0, false, false, 4},             // 11
    {0xFFFFFFFDU, NONE, 0x20, 0x2, 0, false, false, 4},           // 12
    {0xFFFFFFFDU, NONE, 0x20, 0x2, 0, false, false, 0},           // 13
    {0x3001CE8EU, NONE, 0x30, 0, 0, false, false, 4},             // 14
    {0x30022D0DU, NONE, 0x30, 0, 0, false, false, 4},             // 15
    {0x33BBD495U, NONE, 0x30, 0, 0, false, false, 4},             // 16
    {0x365BE353U, NONE, 0x40, 0x8, 0, false, false, 0},           // 17
    {0x337428C9U, NONE, 0x40, 0x8, 0, false, false, 0},           // 18
    {0x3712C1C2U, NONE, 0x40, 0x8, 0, false, false, 0},           // 19
    {0x372C6088U, NONE, 0x40, 0x8, 0, false, false, 0},           // 20
    {0x365BD0E4U, NONE, 0x40, 0x8, 0, false, false, 0},           // 21
    {0x37136D6FU, NONE, 0x40, 0x8, 0, false, false, 0},           // 22
    {0x372D0C35U, NONE, 0x40, 0x8, 0, false, false, 0},           // 23
    {0x365BEA51U, NONE, 0x40, 0x8, 0, false, false, 0},           // 24
    {0x304ED229U, NONE, 0x40, 0x8, 0, false, false, 0},           // 25
    {0x304FEF53U, NONE, 0x40, 0x8, 0, false, false, 0},           // 26
    {0x371386DCU, NONE, 0x40, 0x8, 0, false, false, 0},           // 27
    {0x372D25A2U, NONE, 0x40, 0x8, 0, false, false, 0},           // 28
    {0x35A3BF31U, 0x00000000U, 0x40, 0x8, 0, false, false, 0},    // 29
    {0x365BF223U, 0x37316AC3U, 0x40, 0x8, 0, false, false, 0},    // 30
    {0x36FF1A97U, NONE, 0x40, 0x8, 0, false, false, 0},           // 31
    {0x304FEF10U, NONE, 0x40, 0x8, 0, false, false, 0},           // 32
    {0x35B1C59CU, NONE, 0x50, 0, 0, false, false, 4},             // 33
    {0x33D7112BU, 0x300F0B66U, 0x50, 0x400, 0, false, false, 4},  // 34
    {0x3712868AU, NONE, 0x110, 0, 0x20, false, false, 0},         // 35
    {0x30321B82U, NONE, 0x110, 0x1, 0, false, false, 0},          // 36
    {0x3158BD67U, NONE, 0x110, 0x1, 0, false, false, 0},          // 37
    {0x36557AF2U, NONE, 0x110, 0x1, 0, false, false, 0},          // 38
    {0x3719E6E0U, NONE, 0x110, 0x1, 0, false, false, 0},          // 39
    {0x305EA15BU, NONE, 0x110, 0, 0, false, false, 0},            // 40
    {0x337C96C1U, NONE, 0x120, 0, 0x20, false, false, 4},         // 41
    {0x3001DCFEU, NONE, 0x120, 0, 0x20, false, false, 4},         // 42
    {0x3011E7B1U, NONE, 0x120, 0, 0x20, false, false, 4},         // 43
    {0x34D2901FU, NONE, 0x120, 0, 0x20, false, true, 4},          // 44
    {0xFFFFFFFCU, NONE, 0x120, 0, 0, false, false, 4},            // 45
    {0x34249693U, NONE, 0x120, 0x1, 0, false, false, 4},          // 46
    {0x35621277U, NONE, 0x120, 0x1, 0, false, false, 4},          // 47
    {0x30398267U, NONE, 0x120, 0x1, 0, false, false, 4},          // 48
    {0x3160244CU, NONE, 0x120, 0x1, 0, false, false, 4},          // 49
    {0x305009BEU, NONE, 0x120, 0x1, 0, false, false, 4},          // 50
    {0x3176ABA3U, NONE, 0x120, 0x1, 0, false, false, 4},          // 51
    {0x37306E37U, 0x30500FF1U, 0x120, 0x1, 0, false, false, 4},   // 52
    {0x338019B5U, NONE, 0x180, 0, 0, false, false, 4},            // 53
    {0x36738A6DU, NONE, 0x180, 0, 0, false, false, 4},            // 54
    {0x338019B5U, 0x36D2D133U, 0x200, 0x410, 0, false, false, 4}, // 55
    {0x3001EFF5U, NONE, 0x201, 0x410, 0, false, false, 4},        // 56
    {0x33E47BF0U, NONE, 0x200, 0x410, 0, false, false, 0},        // 57
    {0x33D7112BU, 0x300F0B66U, 0x201, 0x410, 0, false, false, 4}, // 58
    {0xFFFFFFFEU, NONE, 0x300, 0, 0, false, false, 4},            // 59
    {0xFFFFFFFEU, NONE, 0x300, 0, 0, false, false, 0},            // 60
    {0x30213BC4U, NONE, 0x500, 0, 0, false, false, 7},            // 61
    {0x30213BC4U, NONE, 0x500, 0x400, 0, false, false, 4},        // 62
};

// The row number is the weapon class, and its try order must begin with that same class: the
// own-class-only rule reads just tries[0], and FindSkillSequence takes tries[1] and tries[2] as
// the substitutes. Classes 6, 10 and 11 stand in no other class's order, so others reach them only
// through the final sweep in BuildAnswers.
constexpr CharWeaponClassRow WEAPON_CLASSES[CHAR_WEAPON_CLASSES] = {
    {19, {0, 1, 9, 5, 3, 4, 8, 7}}, {17, {1, 9, 5, 0, 3, 4, 8, 7}},  {20, {2, 1, 9, 5, 0, 3, 4, 7}},
    {7, {3, 4, 2, 1, 9, 0, 8, 7}},  {1, {4, 1, 2, 9, 0, 3, 8, 7}},   {18, {5, 1, 7, 8, 0, 4, 3, 9}},
    {14, {6, 3, 4, 0, 1, 8, 7, 9}}, {16, {7, 1, 2, 8, 9, 0, 4, 3}},  {2, {8, 7, 1, 2, 9, 0, 3, 4}},
    {3, {9, 1, 2, 5, 0, 3, 8, 4}},  {22, {10, 3, 8, 2, 1, 0, 7, 9}}, {0, {11, 5, 1, 8, 2, 7, 3, 9}},
};

constexpr uint32_t STANCE_SEQUENCES[6] = {NONE,       0xB0C99972, 0xD5AA4667,
                                          0x592F606E, 0x3597DD74, 0x34EEBC0B};

constexpr uint32_t IDLE_IDS[] = {0x3036F616, 0x313AC9D1, 0x358F8A7B,
                                 0x48A1B171, 0x5E4178FF, 0xBEC590C6};

// Movement sets: slow, player run, run, combat run, walk; by direction 0-7.
constexpr uint8_t MOVES[5][8] = {{29, 29, 29, 20, 18, 19, 29, 29},
                                 {30, 30, 26, 20, 18, 19, 25, 30},
                                 {24, 28, 26, 20, 18, 19, 25, 27},
                                 {21, 23, 26, 20, 18, 19, 25, 22},
                                 {17, 17, 17, 20, 18, 19, 17, 17}};

// Owns the animation data; callers hold plain pointers into it, which stay valid while the map
// grows because each object is allocated on its own.
struct Cache {
    std::unordered_map<std::u16string, std::unique_ptr<CCharAnim>> entries;
    uint32_t lastPurge = 0;
    // False until the first sweep, since a lastPurge of 0 could also be a real clock value.
    bool purged = false;
    uint32_t (*clock)() = nullptr;
};

Cache& C() {
    static Cache s_cache;
    return s_cache;
}

uint32_t Now() {
    return C().clock ? C().clock() : TimeGetMs();
}

// Folds only A to Z, so names that differ in ASCII case share one entry while other letters still
// tell names apart.
std::u16string Key(const std::u16string& name) {
    std::u16string key = name;
    for (char16_t& c : key)
        if (c >= u'A' && c <= u'Z')
            c = char16_t(c - u'A' + u'a');
    return key;
}

void Purge() {
    Cache& c = C();
    const uint32_t now = Now();
    // The unsigned difference stays right when the millisecond counter wraps: 0x10 - 0xFFFFFFF0 is
    // 0x20.
    if (c.purged && now - c.lastPurge < CHAR_ANIM_PURGE_MS)
        return;
    c.purged = true;
    c.lastPurge = now;
    for (auto it = c.entries.begin(); it != c.entries.end();) {
        CCharAnim* data = it->second.get();
        // m_lastUse means something only after a last release, so m_unused must be tested first;
        // it also keeps data that a view still holds from being erased.
        if (data->m_unused && now - data->m_lastUse > CHAR_ANIM_UNUSED_MS)
            it = c.entries.erase(it);
        else
            ++it;
    }
}

// Collapses runs of equal ids into one entry: ids 5, 5, 9 become {5, first 0, count 2} and {9,
// first 2, count 1}. Only neighbours merge, because Variant relies on an entry's sequences having
// consecutive indices.
void Build(CCharAnim* data, HModel model) {
    std::vector<uint32_t> ids;
    ModelGetSequenceIds(model, &ids);
    for (uint32_t index = 0; index < ids.size(); ++index) {
        if (!data->m_dataArray.empty() && data->m_dataArray.back().id == ids[index]) {
            ++data->m_dataArray.back().count;
            continue;
        }
        // Entry indices are 16 bits, one value kept for "no sequence".
        if (data->m_dataArray.size() == CHAR_ANIM_MAX_ENTRIES) {
            LogMsgA(2, "AgentView: a model with more than %u sequence ids keeps the first",
                    CHAR_ANIM_MAX_ENTRIES);
            break;
        }
        data->m_dataArray.push_back({ids[index], index, 1});
    }
    ModelGetAttachKeys(model, &data->m_attachKeys);
    // HasAttachKey does a binary search, which needs this order.
    std::sort(data->m_attachKeys.begin(), data->m_attachKeys.end());
}

void BuildIdleList(CCharAnim* data) {
    // Set even if nothing matches, so that a model without idle sequences is not scanned again on
    // later requests.
    data->m_hasIdleList = true;
    // The remainder recovers the letter that CharAnimSequenceId added: 0x3036F616 - 0x30000000 is
    // 3601942, which is 23 * 156606 + 4. This cheap test runs before the search of the list.
    for (const CCharAnim::Entry& e : data->m_dataArray)
        if ((e.id - 0x30000000u) % 23 == CHAR_ANIM_IDLE_LETTER &&
            std::find(std::begin(IDLE_IDS), std::end(IDLE_IDS), e.id) != std::end(IDLE_IDS))
            data->m_idleList.push_back(e.id);
}

// Picks evenly enough among the entry's consecutive indices: with first 3, count 4 and a random
// value of 10 the result is 3 + 10 % 4 = 5. A single sequence costs no random number.
int32_t Variant(const CCharAnim::Entry& e) {
    return int32_t(e.count < 2 ? e.first : e.first + RandomGetU32() % e.count);
}

} // namespace

namespace {

// Keeps the top bits of the product, so the result is already within the table if shift is 32
// minus the table's log2 size. The shift must stay below 32, which the minimum of 16 slots
// ensures.
uint32_t HashSlot(uint32_t id, uint32_t shift) {
    return (id * 0x9E3779B1u) >> shift;
}

// An open-addressed table of (count) items of at least twice their number of slots.
uint32_t SlotsFor(size_t count, std::vector<uint16_t>* slots) {
    // At least half of the slots stay empty, even for no items, so a probe always meets an empty
    // slot and ends. For 100 items the size grows to 256 and the returned shift is 24.
    size_t size = 16;
    while (size < 2 * count)
        size *= 2;
    uint32_t shift = 32;
    for (size_t s = size; s > 1; s /= 2)
        --shift;
    slots->assign(size, 0);
    return shift;
}

} // namespace

// Must run after m_dataArray is complete: a rebuild is triggered only by a change of its size, and
// it does not clear what m_cache already holds.
void CCharAnim::BuildIndex() {
    m_shift = SlotsFor(m_dataArray.size(), &m_slots);
    const size_t mask = m_slots.size() - 1;
    for (size_t i = 0; i < m_dataArray.size(); ++i) {
        size_t slot = HashSlot(m_dataArray[i].id, m_shift);
        while (m_slots[slot])
            slot = (slot + 1) & mask;
        // Stored one up because 0 marks an empty slot; FindIndexed takes the one off again.
        m_slots[slot] = uint16_t(i + 1);
    }
    // The initial SIZE_MAX matches no real size, so even data without entries get indexed once.
    m_indexed = m_dataArray.size();
    BuildClassRows();
    BuildAnswers();
}

// Needs m_slots to be built, which is why outside callers go through Find. Stopping at the first
// empty slot is correct because ids are never removed from the table.
int32_t CCharAnim::FindIndexed(uint32_t id) const {
    const size_t mask = m_slots.size() - 1;
    for (size_t slot = HashSlot(id, m_shift); m_slots[slot]; slot = (slot + 1) & mask)
        if (m_dataArray[m_slots[slot] - 1u].id == id)
            return int32_t(m_slots[slot] - 1u);
    return -1;
}

// A first resolve tries each of its ids in up to twelve classes: the answers for every id the
// rows and their fallbacks can ask for are read once, when the data are indexed.
void CCharAnim::BuildClassRows() {
    // m_attemptRows has its last dimension written as 3, so a different number of fallbacks would
    // not fit it.
    static_assert(SEQ_FALLBACKS + 1 == 3, "three attempts per id");
    m_classRows.clear();
    for (uint32_t animation = 0; animation < CHAR_ANIMATIONS; ++animation) {
        const CharAnimationRow& row = CHAR_ANIMATION_ROWS[animation];
        const uint32_t ids[2] = {row.a, row.b};
        for (uint32_t which = 0; which < 2; ++which)
            for (uint32_t attempt = 0; attempt <= SEQ_FALLBACKS; ++attempt) {
                uint16_t& slot = m_attemptRows[animation][which][attempt];
                slot = 0;
                const uint32_t id = ids[which];
                if (id == NONE || id >= NO_MODEL_SEQUENCE_LOW)
                    continue;
                const uint32_t f = SeqGetFallback(id, attempt);
                if (f == SEQ_NONE)
                    continue;
                // Several animations share ids, such as 53 and 55, so a row is reused instead of
                // looking up its twelve classes again. At most 63 * 2 * 3 = 378 rows can arise,
                // which keeps the linear search short.
                auto known = std::find_if(m_classRows.begin(), m_classRows.end(),
                                          [f](const ClassRow& r) { return r.id == f; });
                if (known == m_classRows.end()) {
                    ClassRow classRow{f, {}};
                    for (uint32_t c = 0; c < CHAR_WEAPON_CLASSES; ++c)
                        classRow.entries[c] = uint16_t(
                            FindIndexed(CharAnimSequenceId(f, WEAPON_CLASSES[c].letter)) + 1);
                    known = m_classRows.insert(m_classRows.end(), classRow);
                }
                // An index is kept rather than a pointer, because m_classRows may move as it
                // grows.
                slot = uint16_t(known - m_classRows.begin() + 1);
            }
    }
}

// A hash of the ids: lookups run for every missing class and fallback of a first resolve.
int32_t CCharAnim::Find(uint32_t id) {
    if (m_indexed != m_dataArray.size())
        BuildIndex();
    return FindIndexed(id);
}

// The search of a first lookup: ids A then B of the row, each with its fallbacks, in the
// class's try order, then the classes it did not try. Stored one up, so that 0 keeps meaning
// "not looked up".
void CCharAnim::BuildAnswers() {
    for (uint32_t animation = 0; animation < CHAR_ANIMATIONS; ++animation) {
        const CharAnimationRow& row = CHAR_ANIMATION_ROWS[animation];
        for (uint32_t weaponClass = 0; weaponClass < CHAR_WEAPON_CLASSES; ++weaponClass) {
            int32_t found = -1;
            const CharWeaponClassRow& own = WEAPON_CLASSES[weaponClass];
            // The nesting sets the preference: one attempt goes through the other weapon classes
            // before the next attempt starts. Another class's sequence for id A therefore wins
            // over a fallback of A in the own class, and id B counts only when A and its fallbacks
            // found nothing.
            for (uint32_t which = 0; which < 2 && found < 0; ++which) {
                for (uint32_t attempt = 0; attempt <= SEQ_FALLBACKS && found < 0; ++attempt) {
                    // None for an id the row does not name or a fallback the id does not have.
                    const uint16_t classRow = m_attemptRows[animation][which][attempt];
                    if (!classRow)
                        continue;
                    const uint16_t* byClass = m_classRows[classRow - 1u].entries;
                    // Own-class-only limits just the first attempt and also suppresses its sweep
                    // below; the fallbacks still try the other classes. Animation 44 is the one
                    // row that uses it.
                    const uint32_t tries = attempt == 0 && row.ownOnly ? 1 : CHAR_CLASS_TRIES;
                    uint32_t tried = 0;
                    for (uint32_t t = 0; t < tries && found < 0; ++t) {
                        const uint32_t c = own.tries[t];
                        tried |= 1u << c;
                        found = int32_t(byClass[c]) - 1;
                    }
                    // Visits the four classes missing from the try order, by ascending number. For
                    // class 0 the mask is 0x3BB, which leaves 2, 6, 10 and 11.
                    if (tries == CHAR_CLASS_TRIES)
                        for (uint32_t c = 0; c < CHAR_WEAPON_CLASSES && found < 0; ++c)
                            if (!(tried & (1u << c)))
                                found = int32_t(byClass[c]) - 1;
                }
            }
            // The same layout as in ResolveAnimation and ResolveAnimationFull, and the three must
            // agree: class 3 of animation 2 is key 3 + 12 * 2 = 27.
            const uint32_t key = weaponClass + CHAR_WEAPON_CLASSES * animation;
            m_answers[key] = found >= 0 ? uint16_t(found + 1) : CHAR_ANIM_NO_SEQUENCE;
            if (found < 0) {
                // These are the values a failed lookup reports, so the inline ResolveAnimation can
                // copy them without a special case.
                m_resolved[key] = {NONE, 0};
            } else {
                const Entry& e = m_dataArray[uint32_t(found)];
                // An entry with several sequences stores the marker instead of an index, which
                // sends the inline lookup to ResolveAnimationFull for a new random pick each time.
                m_resolved[key] = {e.id, e.count < 2 ? e.first : CHAR_ANIM_VARIANTS};
            }
        }
    }
}

const CharAnimationRow& CharAnimGetRow(uint32_t animation) {
    ASSERTMSG(animation < CHAR_ANIMATIONS, "animation < CHAR_ANIMATIONS");
    return CHAR_ANIMATION_ROWS[animation];
}

const CharWeaponClassRow& CharAnimGetClass(uint32_t weaponClass) {
    ASSERT(weaponClass < CHAR_WEAPON_CLASSES);
    return WEAPON_CLASSES[weaponClass];
}

// Relies on 32-bit wraparound. With the base 0x20000000, animation id 0x300263BE and letter 4 give
// 0x3036F616. The letters in WEAPON_CLASSES are distinct and below 23, so the classes of one
// animation get different ids.
uint32_t CharAnimSequenceId(uint32_t animationId, uint32_t letter) {
    return 23u * animationId + letter - SEQ_LETTER_ID_BASE;
}

uint32_t CharAnimStanceSequence(uint32_t stance) {
    return stance < 6 ? STANCE_SEQUENCES[stance] : NONE;
}

// Returns a pointer the cache owns, with one reference added for the caller. A first request
// leaves the count at 2, one for the cache and one for the caller.
CCharAnim* GetAnimData(HModel model, bool wantIdleList) {
    // Runs before the map is searched, so expired data of this very file may be dropped here and
    // built afresh below.
    Purge();
    char16_t name[FILE_NAME_CHARS] = {};
    ModelGetFileName(model, FILE_NAME_CHARS, name);
    const std::u16string key = Key(name);
    // Inserts a null pointer for a new key, which the next test recognises as data still to be
    // built.
    auto& entry = C().entries[key];
    if (!entry) {
        entry = std::make_unique<CCharAnim>();
        entry->m_fileName = name;
        entry->m_refCount = 1; // the cache's
        Build(entry.get(), model);
    }
    CCharAnim* data = entry.get();
    // Takes data that were waiting to expire back into use, so the next sweep passes them over.
    data->m_unused = false;
    ++data->m_refCount;
    // The list can be added to data that an earlier caller fetched without it; until then
    // PickIdleSequence returns -1 for them.
    if (wantIdleList && !data->m_hasIdleList)
        BuildIdleList(data);
    return data;
}

void ReleaseAnimData(CCharAnim* data) {
    // Sweeping before the count drops cannot erase this object, as it is not yet marked unused.
    Purge();
    ASSERT(data->m_refCount > 1);
    // Down to the cache's own reference the data stay for reuse. Released at 100000 ms, they go
    // with the first sweep after 160000 ms.
    if (--data->m_refCount == 1) {
        data->m_unused = true;
        data->m_lastUse = Now();
    }
}

// Destroys the entries, so pointers from GetAnimData must not be used afterwards. Resetting purged
// lets the first sweep of a later use run at once; a replaced clock stays in place.
void CharAnimShutdown() {
    for (auto& [key, data] : C().entries)
        ASSERTMSG(data->m_refCount == 1, "ptr->GetRefCount() == 1");
    C().entries.clear();
    C().purged = false;
}

uint32_t CharAnimGetCachedCount() {
    return uint32_t(C().entries.size());
}

void CharAnimSetClockForTest(uint32_t (*clock)()) {
    C().clock = clock;
}

// An unknown weapon class is treated as class 0, but animation must be in range because it indexes
// the cache directly. On failure both outputs are still written.
bool ResolveAnimationFull(CCharAnim* data, uint32_t weaponClass, uint32_t animation,
                          uint32_t* sequenceId, int32_t* sequenceIndex) {
    ASSERTMSG(animation < CHAR_ANIMATIONS, "animation < CHAR_ANIMATIONS");
    if (weaponClass >= CHAR_WEAPON_CLASSES)
        weaponClass = 0;
    const uint32_t key = weaponClass + CHAR_WEAPON_CLASSES * animation;
    uint16_t& cached = data->m_cache[key];
    if (cached == 0)
        cached = data->FirstAnswer(key);
    if (cached == CHAR_ANIM_NO_SEQUENCE) {
        *sequenceId = NONE;
        *sequenceIndex = 0;
        return false;
    }
    const CCharAnim::Entry& e = data->m_dataArray[cached - 1u];
    *sequenceId = e.id;
    *sequenceIndex = Variant(e);
    return true;
}

// Tries four letters and no fallbacks: the own class, its first two substitutes, then the common
// skill letter. Class 2 asks for letters 20, 17, 3 and 19. It takes an entry's first sequence,
// never a random variant, and leaves *sequenceIndex untouched when it returns false.
bool FindSkillSequence(CCharAnim* data, uint32_t weaponClass, uint32_t animationId,
                       int32_t* sequenceIndex) {
    if (weaponClass >= CHAR_WEAPON_CLASSES)
        weaponClass = 0;
    const CharWeaponClassRow& own = WEAPON_CLASSES[weaponClass];
    const uint32_t letters[4] = {own.letter, WEAPON_CLASSES[own.tries[1]].letter,
                                 WEAPON_CLASSES[own.tries[2]].letter, CHAR_ANIM_SKILL_LETTER};
    for (uint32_t letter : letters) {
        const int32_t found = data->Find(CharAnimSequenceId(animationId, letter));
        if (found >= 0) {
            *sequenceIndex = int32_t(data->m_dataArray[uint32_t(found)].first);
            return true;
        }
    }
    return false;
}

bool HasAttachKey(const CCharAnim* data, uint32_t key) {
    return std::binary_search(data->m_attachKeys.begin(), data->m_attachKeys.end(), key);
}

// Gives a sequence id, not an index. The 64-bit result keeps -1 apart from ids with the top bit
// set, such as 0xBEC590C6.
int64_t PickIdleSequence(const CCharAnim* data) {
    if (data->m_idleList.empty())
        return -1;
    return data->m_idleList[RandomGetU32() % data->m_idleList.size()];
}

// facing must have unit length, since its dot product with the normalised velocity is compared
// with cosines. The limits are those of 22.5 and 67.5 degrees, which splits the circle into eight
// sectors of 45 degrees.
uint32_t CharMovementAnimation(const float velocity[2], const float facing[2], uint32_t turnFlags,
                               uint32_t status, bool player, bool combatStance) {
    const float vx = velocity[0], vy = velocity[1];
    const float speedSq = vx * vx + vy * vy;
    // Also guards the division by length below. The turn flags matter only while standing still,
    // and 0x2000 wins if both are set.
    if (speedSq == 0) {
        if (turnFlags & 0x2000)
            return 31;
        if (turnFlags & 0x4000)
            return 32;
        return CHAR_ANIMATION_NONE;
    }
    const float length = std::sqrt(speedSq);
    const float nx = vx / length, ny = vy / length;
    const float d = facing[0] * nx + facing[1] * ny;
    uint32_t direction;
    if (d > CHAR_DIR_AHEAD) {
        direction = 0;
    } else if (d < -CHAR_DIR_AHEAD) {
        direction = 4;
    } else {
        // The sign of the cross product tells the sides apart, giving 1 to 3 on one and 7 to 5 on
        // the other, counted from ahead to behind. Facing (1, 0) with velocity (0, 200) gives d =
        // 0 and left, so band 1 and direction 6; a non-player outside combat stance then gets
        // MOVES[2][6], animation 25.
        const bool left = ny * facing[0] - facing[1] * nx >= 0;
        const uint32_t band = d > CHAR_DIR_SIDE ? 0 : d > -CHAR_DIR_SIDE ? 1 : 2;
        direction = left ? 7 - band : 1 + band;
    }
    // Walking is the default, and the slow status overrides any speed. A player below 315 units/s
    // falls through to the ordinary run test, and at or above it combatStance no longer matters.
    // The set makes no difference for directions 3 to 5, whose columns are the same in all five.
    uint32_t set = 4;
    if (status & CHAR_STATUS_SLOW)
        set = 0;
    else if (player && speedSq >= CHAR_PLAYER_RUN_SQ)
        set = 1;
    else if (speedSq >= CHAR_RUN_SQ)
        set = combatStance ? 3 : 2;
    return MOVES[set][direction];
}

// The tests run in order of precedence: death hides the status bits, and these hide the stance.
uint32_t CharIdleAnimation(bool dead, uint32_t status, bool combatStance, bool restlessRecord,
                           uint32_t random) {
    if (dead)
        return 61;
    if (status & 0x4000)
        return 0;
    if (status & 0x2000)
        return 1;
    // Both tests read the same low bits. In combat stance five of eight values give 7 and three
    // give 3. A restless record alone gets here only when the low three bits are 3 or 7, so 3
    // gives animation 7, 7 gives animation 3, and the other six values end in animation 2.
    if (combatStance || (restlessRecord && (random & 3) == 3))
        return (random & 7) < 5 ? 7 : 3;
    return 2;
}
