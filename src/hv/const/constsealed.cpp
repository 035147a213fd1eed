/*
 * Draws a seeded skill deck for one profession or for all ten, and answers whether a skill belongs
 * to one. A deck seed expands into a primary and an elite seed per profession, and each of these
 * drives its own pick without replacement from that profession's pools. Generating and testing run
 * the same pick with different callbacks, so they agree for equal seeds at the standard size.
 * Nothing is kept between calls; a membership question replays the draws up to the match.
 */
#include "hv/const/constsealed.h"

#include <cstring>

#include "base/os/win32/exe/errdump/errapi.h"
#include "base/rtl/rand.h"
#include "hv/const/constsealedpools.h"

namespace {

using ConstSealedPools::Pool;
using ConstSealedPools::Profession;

// Professions in the order their seeds are drawn and their decks are built.
const unsigned s_order[10] = {7, 5, 4, 6, 3, 1, 2, 10, 8, 9};
const uint32_t s_common[2] = {0, 2};
constexpr unsigned MAX_WORK = 128; // larger than any pool plus its B and C entries

// Takes 1 to 10 only: 0 would wrap below the table, so callers assert, filter or loop over s_order
// first.
const Profession& ProfessionOf(unsigned profession) {
    return ConstSealedPools::PROFESSIONS[profession - 1];
}

struct Seeds {
    // Indexed by the profession number itself, hence eleven entries for 1 to 10.
    uint32_t primary[11];
    uint32_t elite[11];
};

// Twenty draws: the primary seeds of the ten professions in order, then their elite seeds.
Seeds DrawSeeds(uint32_t seed) {
    CRandom random;
    random.Seed(seed);
    Seeds seeds = {};
    // All ten are drawn even when one profession is wanted, because a seed depends on its place in
    // the sequence: profession 7 gets draws 1 and 11, profession 9 draws 10 and 20.
    for (unsigned profession : s_order)
        seeds.primary[profession] = random.Next();
    for (unsigned profession : s_order)
        seeds.elite[profession] = random.Next();
    return seeds;
}

bool InPool(const Pool& pool, uint32_t skill) {
    for (unsigned i = 0; i < pool.count; ++i)
        if (pool.ids[i] == skill)
            return true;
    return false;
}

// The one walk of a pick: each chosen skill goes to take(); a true answer stops the walk.
template <class Take>
void Pick(const Pool& a, const Pool& b, const Pool& c, uint32_t seed, int picks, Take take) {
    CRandom random;
    random.Seed(seed);
    uint32_t work[MAX_WORK];
    unsigned count = 0;
    // Each non-empty extra pool first gives one pick of its own, and its leftovers join the pool a
    // entries. With three ids in b, c empty and 5 picks, one comes from b and four from its other
    // two plus a.
    for (const Pool* extra : {&b, &c}) {
        if (!extra->count)
            continue;
        const uint32_t chosen = random.Next() % extra->count;
        if (take(extra->ids[chosen]))
            return;
        --picks;
        for (unsigned i = 0; i < extra->count; ++i)
            if (i != chosen)
                work[count++] = extra->ids[i];
    }
    ASSERT(count + a.count <= MAX_WORK);
    // An empty pool may carry a null ids pointer, as s_none does, and memcpy must not get null
    // even for zero bytes.
    if (a.count)
        std::memcpy(work + count, a.ids, a.count * sizeof(uint32_t));
    count += a.count;
    // Running out of entries also ends the walk, so small pools give fewer skills than asked.
    for (; picks > 0 && count; --picks) {
        const unsigned i = random.Next() % count;
        if (take(work[i]))
            return;
        // Closing the gap keeps the order, on which later draws depend: {10, 20, 30, 40} without
        // index 1 is {10, 30, 40}, so index 1 next means 30. Moving the last entry into the gap
        // would change the deck of a seed.
        std::memmove(work + i, work + i + 1, (count - i - 1) * sizeof(uint32_t));
        --count;
    }
}

const Pool s_none = {nullptr, 0};

unsigned FixedCount(const Profession& pro) {
    unsigned fixed = 0;
    for (unsigned i = 0; i < pro.fixed.count; ++i)
        if (pro.fixed.ids[i] != CONST_SEALED_NO_SKILL)
            ++fixed;
    return fixed;
}

} // namespace

unsigned ConstSealedDeckGetElitePicks(unsigned size, unsigned profession) {
    ASSERTMSG(profession != 0, "profession != CHAR_PROFESSION_NONE");
    ASSERTMSG(profession <= 10, "profession < CHAR_PROFESSIONS");
    // Other sizes give a quarter, rounded down, to elites and the rest to primaries: size 10 gives
    // 2 and 8.
    return size == CONST_SEALED_DECK_SIZE ? ProfessionOf(profession).elitePicks : size / 4;
}

unsigned ConstSealedDeckGetPrimaryPicks(unsigned size, unsigned profession) {
    ASSERTMSG(profession != 0, "profession != CHAR_PROFESSION_NONE");
    ASSERTMSG(profession <= 10, "profession < CHAR_PROFESSIONS");
    return size == CONST_SEALED_DECK_SIZE ? ProfessionOf(profession).primaryPicks : size - size / 4;
}

void ConstSealedDeckGenerate(TArray<uint32_t>* deck, uint32_t seed, unsigned size,
                             unsigned profession, bool noElite) {
    ASSERT(deck);
    if (!seed)
        return;
    const Seeds seeds = DrawSeeds(seed);
    auto append = [deck](uint32_t skill) {
        deck->Add(skill);
        return false;
    };
    for (unsigned p : s_order) {
        if (profession != p && profession != CONST_SEALED_ALL_PROFESSIONS)
            continue;
        const Profession& pro = ProfessionOf(p);
        for (unsigned i = 0; i < pro.fixed.count; ++i)
            if (pro.fixed.ids[i] != CONST_SEALED_NO_SKILL)
                deck->Add(pro.fixed.ids[i]);
        // Fixed skills use up primary picks. The subtraction is signed so that a surplus of them
        // gives a negative count, which skips the main loop of Pick, instead of wrapping to a huge
        // one.
        const int primary = int(ConstSealedDeckGetPrimaryPicks(size, p)) - int(FixedCount(pro));
        Pick(pro.a, pro.b, pro.c, seeds.primary[p], primary, append);
        if (!noElite)
            Pick(pro.elite, s_none, s_none, seeds.elite[p],
                 int(ConstSealedDeckGetElitePicks(size, p)), append);
    }
    if (profession == 0 || profession == CONST_SEALED_ALL_PROFESSIONS)
        deck->Append(s_common, 2);
}

bool ConstSealedDeckContains(uint32_t skill, uint32_t seed, unsigned profession, bool elite) {
    if (!seed)
        return true;
    if (profession == 0)
        return skill == s_common[0] || skill == s_common[1];
    if (profession > 10)
        return false;
    const Profession& pro = ProfessionOf(profession);
    const Seeds seeds = DrawSeeds(seed);
    bool found = false;
    auto match = [skill, &found](uint32_t chosen) {
        // Overwriting found is enough, since the walk stops at the first match.
        found = chosen == skill;
        return found;
    };
    if (elite) {
        if (!InPool(pro.elite, skill))
            return false;
        Pick(pro.elite, s_none, s_none, seeds.elite[profession],
             int(ConstSealedDeckGetElitePicks(CONST_SEALED_DECK_SIZE, profession)), match);
        return found;
    }
    // Fixed skills are in the deck for every nonzero seed, but the placeholder id in that pool
    // must not pass for one.
    if (skill != CONST_SEALED_NO_SKILL && InPool(pro.fixed, skill))
        return true;
    if (!InPool(pro.a, skill) && !InPool(pro.b, skill) && !InPool(pro.c, skill))
        return false;
    const int primary = int(ConstSealedDeckGetPrimaryPicks(CONST_SEALED_DECK_SIZE, profession)) -
                        int(FixedCount(pro));
    Pick(pro.a, pro.b, pro.c, seeds.primary[profession], primary, match);
    return found;
}

bool ConstSealedDeckHasSkill(uint32_t skill, uint32_t seed, unsigned profession, bool elite) {
    return ConstSealedDeckContains(skill, seed, profession, elite);
}

bool ConstMapUsesSealedDeck(uint32_t map) {
    return map == 796 || (map >= 823 && map <= 836);
}

bool ConstMapUnlocksAllSkills(uint32_t map) {
    return map >= 721 && map <= 725;
}
