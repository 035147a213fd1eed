/*
 * Serves hair and skin colour runs, item rows, starter items and the attribute table. Colour and
 * item lookups check their indices and then read the generated tables from constgenrows. The
 * attribute data is different: BuildAttribs derives it at compile time from a short source list,
 * including a list of attributes sorted by profession and the start of each profession's run.
 * ConstItemFindPair walks that list with a cursor kept by the caller, and two exported arrays
 * carry copies of its values and run starts.
 */
#include "hv/const/constitem.h"

#include <cstddef>
#include <utility>

#include "base/os/win32/exe/errdump/errapi.h"
#include "hv/const/constcursor.h"
#include "hv/const/constgenrows.h"

namespace {

// {first record, count} by race and profession.
const ConstColorRun s_hairInfo[CONST_COLOR_RACES][11] = {
    {{0, 0}, {0, 8}, {8, 7}, {15, 5}, {20, 11}, {31, 8}, {39, 10}, {0, 0}, {0, 0}, {0, 0}, {0, 0}},
    {{0, 0},
     {49, 8},
     {57, 8},
     {65, 5},
     {70, 11},
     {81, 8},
     {89, 10},
     {99, 7},
     {106, 7},
     {0, 0},
     {0, 0}},
    {{0, 0},
     {113, 16},
     {129, 16},
     {145, 16},
     {161, 16},
     {177, 16},
     {193, 16},
     {0, 0},
     {0, 0},
     {209, 16},
     {225, 16}},
    {{0, 0}, {241, 2}, {0, 0}, {0, 0}, {0, 0}, {0, 0}, {0, 0}, {0, 0}, {0, 0}, {0, 0}, {0, 0}},
};
// Runs follow one another without gaps: {8, 7} ends where {15, 7} begins. Changing one count
// therefore moves the first record of each later run. The same runs serve both sexes, as the sex
// has already picked the record array.
const ConstColorRun s_skinInfo[CONST_COLOR_RACES][11] = {
    {{0, 0}, {0, 8}, {8, 7}, {15, 7}, {22, 7}, {29, 6}, {35, 9}, {0, 0}, {0, 0}, {0, 0}, {0, 0}},
    {{0, 0},
     {44, 7},
     {51, 7},
     {58, 6},
     {64, 6},
     {70, 6},
     {76, 6},
     {82, 6},
     {88, 7},
     {0, 0},
     {0, 0}},
    {{0, 0},
     {95, 8},
     {103, 8},
     {111, 8},
     {119, 8},
     {127, 8},
     {135, 8},
     {0, 0},
     {0, 0},
     {143, 8},
     {151, 8}},
    {{0, 0}, {159, 2}, {0, 0}, {0, 0}, {0, 0}, {0, 0}, {0, 0}, {0, 0}, {0, 0}, {0, 0}, {0, 0}},
};

// Looks up the run for a race and profession and returns a pointer to its first five-byte record.
// For hair, race 1 and profession 2 give {57, 8}: the pointer is 285 bytes into the array and the
// caller may read 8 records, or 40 bytes.
const uint8_t* Run(const ConstColorRun (&info)[CONST_COLOR_RACES][11], const uint8_t (*records)[5],
                   unsigned race, unsigned profession, unsigned* count) {
    ASSERTMSG(race < CONST_COLOR_RACES, "race < arrsize(s_colorInfo)");
    ASSERTMSG(profession < 11, "profession < arrsize(s_colorInfo[0])");
    const ConstColorRun& run = info[race][profession];
    *count = run.count;
    // An empty run {0, 0} still yields a non-null pointer, to record 0. Callers must go by the
    // count, which is written in either case, so count may not be null.
    return records[run.first];
}

// Attributes: {profession, name}; the description is the name's next string but one row.
struct AttribSource {
    uint8_t profession;
    uint32_t name;
};
// The position in this list is the attribute number. The entries of s_primary and ATTRIBUTE_39
// refer to these positions, so inserting or moving a row means renumbering them.
constexpr AttribSource s_attribSource[CONST_ATTRIBUTES] = {
    {5, 2078},    {5, 2080},    {5, 2082},   {5, 2084},   {4, 2086},    {4, 2090},    {4, 2092},
    {4, 2088},    {6, 2094},    {6, 2096},   {6, 2100},   {6, 2102},    {6, 2098},    {3, 2106},
    {3, 2110},    {3, 2108},    {3, 2104},   {1, 2112},   {1, 2114},    {1, 2116},    {1, 2118},
    {1, 2120},    {2, 2128},    {2, 2130},   {2, 2132},   {2, 2134},    {11, 2122},   {11, 2124},
    {11, 2126},   {7, 2138},    {7, 2140},   {7, 2142},   {8, 2144},    {8, 2148},    {8, 2150},
    {7, 2136},    {8, 2146},    {9, 36640},  {9, 34005},  {9, 36890},   {9, 36915},   {10, 36642},
    {10, 36917},  {10, 36919},  {10, 36921}, {11, 71982}, {11, 100257}, {11, 100261}, {11, 100259},
    {11, 100263}, {11, 100265},
};
// Attribute numbers, one for each of the professions 1 to 10: 0 belongs to profession 5, 6 to
// profession 4 and 44 to profession 10. Profession 11 has none.
constexpr uint8_t s_primary[] = {0, 6, 12, 16, 17, 23, 35, 36, 40, 44};
constexpr unsigned ATTRIBUTE_39 = 39; // the one whose description is not the next string
constexpr uint32_t ATTRIBUTE_39_DESCRIPTION = 36914;

constexpr uint32_t PAIR_RUN_KEYS = CONST_ITEM_RUN_KEYS;

struct Attribs {
    ConstAttribRow rows[CONST_ATTRIBUTES];
    // pairKeys and pairValues are parallel arrays: entry n of one belongs to entry n of the other.
    uint32_t pairKeys[CONST_ITEM_PAIRS];   // professions, sorted
    uint32_t pairValues[CONST_ITEM_PAIRS]; // attributes
    // Where each small key's run starts (and the end of the last): a lookup starts without a
    // search.
    uint8_t runStart[PAIR_RUN_KEYS + 1];
};

// A quicksort with the middle entry as pivot that pushes the longer part and continues with the
// shorter, so 32 pairs of stack suffice; keys compare as signed numbers.
constexpr void SortByProfession(const ConstAttribRow* rows, unsigned (&index)[CONST_ATTRIBUTES]) {
    constexpr unsigned STACK_PAIRS = 32;
    unsigned stack[STACK_PAIRS][2] = {};
    unsigned depth = 0, begin = 0, end = CONST_ATTRIBUTES;
    // Keys are read through the index array, so the sort moves index entries and leaves the rows
    // where they are.
    auto key = [&](unsigned at) { return int32_t(rows[index[at]].profession); };
    for (;;) {
        // The middle entry is moved to the front as pivot and stays there during the scans, which
        // also gives the downward scan its stop at begin.
        std::swap(index[begin], index[begin + (end - begin) / 2]);
        const int32_t pivot = key(begin);
        unsigned p = begin, q = end;
        for (;;) {
            ++p;
            // Both scans pass over keys equal to the pivot, so equal entries are not swapped with
            // each other here. The test against end must come first, as end is one past the range.
            while (p != end && key(p) <= pivot)
                ++p;
            --q;
            while (q != begin && key(q) >= pivot)
                --q;
            if (q < p)
                break;
            std::swap(index[p], index[q]);
        }
        // q is now the last place that may hold a key not above the pivot, so this swap puts the
        // pivot in its final position. Entries between q and p equal the pivot and belong to
        // neither part. With all keys equal both parts are empty and the range is finished in one
        // pass.
        std::swap(index[begin], index[q]);
        const unsigned left[2] = {begin, q}, right[2] = {p, end};
        // On a tie the left part counts as the longer one and is pushed. The sort is not stable,
        // so replacing it or changing its pivot can reorder attributes of one profession.
        const bool leftLonger = left[1] - left[0] >= right[1] - right[0];
        const unsigned* push = leftLonger ? left : right;
        const unsigned* next = leftLonger ? right : left;
        // Parts of fewer than two entries are already sorted and are dropped.
        if (push[1] - push[0] >= 2) {
            ASSERTMSG(depth < STACK_PAIRS, "depth < STACK_PAIRS");
            stack[depth][0] = push[0], stack[depth++][1] = push[1];
        }
        if (next[1] - next[0] >= 2) {
            begin = next[0], end = next[1];
            continue;
        }
        // Nothing is left to continue with and nothing is waiting on the stack, so the whole index
        // is sorted.
        if (!depth)
            return;
        --depth;
        begin = stack[depth][0], end = stack[depth][1];
    }
}

constexpr Attribs BuildAttribs() {
    Attribs a = {};
    for (unsigned i = 0; i < CONST_ATTRIBUTES; ++i) {
        const AttribSource& src = s_attribSource[i];
        uint32_t primary = 0;
        // Turns the list of primary attributes into a flag per row: 1 for attribute 17, 0 for 18.
        for (uint8_t p : s_primary)
            primary |= p == i ? 1 : 0;
        // Most descriptions follow their name directly, so attribute 0 has name 2078 and
        // description 2079. Attribute 39 has name 36890 but description 36914.
        a.rows[i] = {src.profession, i, src.name,
                     i == ATTRIBUTE_39 ? ATTRIBUTE_39_DESCRIPTION : src.name + 1, primary};
    }
    // The pair list: the rows sorted by profession. The sort alone fixes the order of one
    // profession's attributes, which the windows list in that order.
    unsigned index[CONST_ATTRIBUTES] = {};
    for (unsigned i = 0; i < CONST_ATTRIBUTES; ++i)
        index[i] = i;
    SortByProfession(a.rows, index);
    for (unsigned n = 0; n < CONST_ITEM_PAIRS; ++n) {
        a.pairKeys[n] = a.rows[index[n]].profession;
        // The index entry is itself the attribute number, because row i was filled from source i.
        a.pairValues[n] = index[n];
    }
    unsigned at = 0;
    // The position at moves forward through the sorted keys and does not restart. The loop
    // includes PAIR_RUN_KEYS itself so that the last small key has an end. Profession 1 has five
    // attributes, so the start for key 2 lies five entries after that for key 1, and a key without
    // attributes has the same start as the next key.
    for (uint32_t key = 0; key <= PAIR_RUN_KEYS; ++key) {
        while (at < CONST_ITEM_PAIRS && a.pairKeys[at] < key)
            ++at;
        // Stored in a byte, so the number of pairs must stay below 256.
        a.runStart[key] = uint8_t(at);
    }
    return a;
}

// Built by the compiler: no first-use check on the way in.
constexpr Attribs s_attribs = BuildAttribs();

// Built-in arrays cannot be assigned as a whole, so the entries are copied one at a time into a
// std::array, which works in constant evaluation too.
template <typename T, std::size_t N> constexpr std::array<T, N> CopyOf(const T (&from)[N]) {
    std::array<T, N> to = {};
    for (std::size_t i = 0; i < N; ++i)
        to[i] = from[i];
    return to;
}

constexpr const Attribs& GetAttribs() {
    return s_attribs;
}

} // namespace

const uint8_t* ConstColorGetHairColors(unsigned race, unsigned sex, unsigned profession,
                                       unsigned* count) {
    // Checked here and not in Run, because sex already indexes the generated table while the
    // arguments of Run are evaluated.
    ASSERTMSG(sex <= 1, "sex <= 1");
    return Run(s_hairInfo, ConstGenHairColors()[sex], race, profession, count);
}
const uint8_t* ConstColorGetSkinColors(unsigned race, unsigned sex, unsigned profession,
                                       unsigned* count) {
    ASSERTMSG(sex <= 1, "sex <= 1");
    return Run(s_skinInfo, ConstGenSkinColors()[sex], race, profession, count);
}
const uint8_t* ConstHairColorGetList(unsigned race, unsigned sex, unsigned profession,
                                     unsigned* count) {
    return ConstColorGetHairColors(race, sex, profession, count);
}
const uint8_t* ConstSkinColorGetList(unsigned race, unsigned sex, unsigned profession,
                                     unsigned* count) {
    return ConstColorGetSkinColors(race, sex, profession, count);
}
uint32_t ConstColorGetHairFlags(unsigned index) {
    // The bound is the size of the full colour table, so the index counts records from its start
    // and not from the start of a run. No sex is asked for, so both share the flags.
    ASSERTMSG(index < CONST_HAIR_COLORS, "index < arrsize(s_flags)");
    return ConstGenHairFlags()[index];
}
uint32_t ConstColorGetSkinFlags(unsigned index) {
    ASSERTMSG(index < CONST_SKIN_COLORS, "index < arrsize(s_flags)");
    return ConstGenSkinFlags()[index];
}
uint32_t ConstHairColorGetFlags(unsigned index) {
    return ConstColorGetHairFlags(index);
}
uint32_t ConstSkinColorGetFlags(unsigned index) {
    return ConstColorGetSkinFlags(index);
}

const ConstPvpItemRow* ConstItemPvpGetItem(unsigned index) {
    ASSERTMSG(index < ITEM_PVP_ITEM_COUNT, "index < ITEM_PVP_ITEM_COUNT");
    return &ConstGenPvpItems()[index];
}
const ConstPvpUnlockRow* ConstItemPvpGetUnlock(unsigned index) {
    ASSERTMSG(index < ITEM_PVP_UNLOCK_COUNT, "unlockIndex < ITEM_PVP_UNLOCK_COUNT");
    return &ConstGenPvpUnlocks()[index];
}
uint32_t ConstItemGetAttributeText(unsigned index) {
    ASSERTMSG(index < ITEM_ATTRIBUTES, "index < ITEM_ATTRIBUTES");
    return ConstGenItemAttributeTexts()[index];
}
const ConstBookRow* ConstItemGetBook(unsigned book) {
    ASSERTMSG(book < ITEM_BOOKS, "book < ITEM_BOOKS");
    return &ConstGenBooks()[book];
}
uint32_t ConstItemGetDescription(unsigned index) {
    ASSERTMSG(index < ITEM_DESCRIPTIONS, "index < ITEM_DESCRIPTIONS");
    return ConstGenItemDescriptions()[index];
}
const ConstElementRow* ConstItemGetElement(unsigned element) {
    ASSERTMSG(element < ITEM_ELEMENTS, "element < ITEM_ELEMENTS");
    return &ConstGenElements()[element];
}
const ConstFormulaRow* ConstItemGetFormula(unsigned formula) {
    ASSERTMSG(formula < ITEM_FORMULAS, "formula < ITEM_FORMULAS");
    return &ConstGenFormulas()[formula];
}

// The strict lookup: arguments out of range assert. ConstItemGetStarterFile is the tolerant way
// in. A null count means the caller does not want the quantity.
uint32_t ConstItemGetStarterItem(unsigned chapter, unsigned profession, unsigned type,
                                 uint32_t* count) {
    ASSERTMSG(chapter, "chapter");
    ASSERTMSG(chapter <= ITEM_STARTER_CHAPTERS, "chapter <= MISSION_CHAPTER_COUNT");
    ASSERTMSG(profession < 11, "profession < CHAR_PROFESSIONS");
    ASSERTMSG(type < ITEM_STARTER_TYPES, "type < ITEM_STARTER_TYPES");
    // Flattens [chapter - 1][type][profession], with the profession varying fastest: chapter 1,
    // type 1, profession 3 gives (0 + 1) * 11 + 3 = 14. Items and counts share this position.
    const unsigned at = ((chapter - 1) * ITEM_STARTER_TYPES + type) * 11 + profession;
    if (count)
        *count = ConstGenStarterCounts()[at];
    return ConstGenStarterItems()[at];
}

uint32_t ConstItemGetStarterFile(unsigned chapter, unsigned profession, unsigned type,
                                 uint32_t* colorMode) {
    // Cleared before the checks, so each early return leaves 0 and not the caller's old value.
    if (colorMode)
        *colorMode = 0;
    // The range is tested before the strict lookup is called, so its assertions do not fire for
    // bad arguments and the caller gets 0. VisitModels relies on 0 to skip combinations without a
    // file.
    if (!chapter || chapter > ITEM_STARTER_CHAPTERS || profession >= 11 ||
        type >= ITEM_STARTER_TYPES)
        return 0;
    const uint32_t item = ConstItemGetStarterItem(chapter, profession, type, nullptr);
    if (!item)
        return 0;
    if (colorMode)
        *colorMode = ITEM_STARTER_COLOR_MODE;
    return ConstStarterFileId(item);
}

// Finds the next attribute of profession key. The caller starts with the cursor at 0, passes it
// again for each further match and stops when CONST_ITEM_PAIRS comes back.
uint32_t ConstItemFindPair(uint32_t key, unsigned* cursor) {
    const Attribs& a = s_attribs;
    // A small key's run is known: the first call starts there.
    if (*cursor == 0 && key < PAIR_RUN_KEYS && a.runStart[key] != a.runStart[key + 1])
        *cursor = a.runStart[key];
    // If the run of the key is empty or the key is too large for runStart, the cursor is unchanged
    // and this search alone decides. It then finds no pair for an absent key.
    const unsigned at = ConstCursorNext(key, cursor, CONST_ITEM_PAIRS,
                                        [](unsigned i) { return s_attribs.pairKeys[i]; });
    return at < CONST_ITEM_PAIRS ? a.pairValues[at] : CONST_ITEM_PAIRS;
}

// constinit makes the build fail if this needed run-time work, so the copy is filled before other
// static initialisers run.
constinit const std::array<uint32_t, CONST_ITEM_PAIRS> s_constItemPairValues =
    CopyOf(s_attribs.pairValues);
// Entries key and key + 1 bound a run in s_constItemPairValues, the second one exclusive. Both
// copies come from the same sorted list and must stay in step.
constinit const std::array<uint8_t, CONST_ITEM_RUN_KEYS + 1> s_constItemRunStart =
    CopyOf(s_attribs.runStart);

// The attribute getters below all come through this check, so a bad number asserts in each of
// them.
const ConstAttribRow* ConstAttribGet(unsigned attribute) {
    ASSERTMSG(attribute < CONST_ATTRIBUTES, "index < arrsize(s_attrib)");
    return &GetAttribs().rows[attribute];
}
uint32_t ConstAttribGetProfession(unsigned attribute) {
    return ConstAttribGet(attribute)->profession;
}
uint32_t ConstAttribGetName(unsigned attribute) {
    return ConstAttribGet(attribute)->name;
}
uint32_t ConstAttribGetNameText(unsigned attribute) {
    return ConstAttribGetName(attribute);
}
uint32_t ConstAttribGetNameTextId(unsigned attribute) {
    return ConstAttribGetName(attribute);
}
uint32_t ConstAttribGetDescription(unsigned attribute) {
    return ConstAttribGet(attribute)->description;
}
// The kind is the primary flag, 1 or 0, so ConstAttribIsPrimaryOnly can return it unchanged.
uint32_t ConstAttribGetKind(unsigned attribute) {
    return ConstAttribGet(attribute)->primary;
}
uint32_t ConstAttribIsPrimaryOnly(unsigned attribute) {
    return ConstAttribGetKind(attribute);
}
