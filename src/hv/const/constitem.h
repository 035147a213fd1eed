// Item tables: hair and skin colour runs, PvP items and unlocks, item attribute texts,
// books, descriptions, elements, formulas, starter items, and the attributes with their
// professions. Every accessor asserts its bound (quoted in the source) unless a line says
// otherwise; callers bound indices that come from a server first.
#pragma once

#include <array>
#include <cstdint>

constexpr unsigned CONST_COLOR_RACES = 4;
constexpr unsigned CONST_HAIR_COLORS = 243;
constexpr unsigned CONST_SKIN_COLORS = 161;
constexpr unsigned ITEM_PVP_ITEM_COUNT = 340;
constexpr unsigned ITEM_PVP_UNLOCK_COUNT = 390;
constexpr unsigned ITEM_ATTRIBUTES = 549;
constexpr unsigned CONST_ATTRIBS = 51; // rows of the attribute table (the characters' attributes)
constexpr unsigned ITEM_BOOKS = 33;
constexpr unsigned ITEM_DESCRIPTIONS = 355;
constexpr unsigned ITEM_ELEMENTS = 41;
constexpr unsigned ITEM_FORMULAS = 1498;
constexpr unsigned ITEM_STARTER_TYPES = 6;
constexpr unsigned ITEM_STARTER_CHAPTERS = 5;    // chapters 1-5
constexpr uint32_t ITEM_STARTER_COLOR_MODE = 43; // the colour mode of a component without its own
constexpr unsigned CONST_ATTRIBUTES = 51;
constexpr unsigned CONST_ITEM_PAIRS = 51; // also the "none" answer of ConstItemFindPair

// A colour record is five bytes in the form ConstColorUnpackTint reads.
struct ConstColorRun {
    uint32_t first;
    uint32_t count;
};

// Word 0 is the model file id, non-zero for a used row; word 6 (flags) is also the kind mask
// the PvP item list filters by; the codes (modifier words as items carry them) hold the
// attribute requirement.
struct ConstPvpItemRow {
    uint32_t file, name, type, value, profession, chapter, flags, codeCount;
    const uint32_t* codes;
};

// Word 0 is the icon file, non-zero for a used row; kind is one of the three upgrade kind
// masks; bit 0 of flags hides the unlock; profession 11 is any; sort orders the lists. Words
// 8 and 9 are the default value count and the default values.
struct ConstPvpUnlockRow {
    uint32_t file, name, itemType, chapter, kind, flags, profession, sort, defaultCount;
    const uint32_t* defaults;
};
constexpr uint32_t CONST_PVP_UNLOCK_HIDDEN = 0x1;

// A book's page: the page item's kind (-1: none), the page number (0-based), the flags
// (ITEM_PAGE_...) and the art file.
struct ItemPageDef {
    int32_t itemKind;
    uint32_t page;
    uint32_t flags;
    uint32_t file;
};
constexpr uint32_t ITEM_PAGE_COMPOSITE = 0x1; // the art comes through the composite loader
constexpr uint32_t ITEM_PAGE_ICON = 0x2;      // the art is a 64 x 64 icon, else a picture
constexpr uint32_t ITEM_PAGE_REMOVABLE = 0x4; // the page can be taken out

// Unused rows have book 33 and type 4 and no pages.
struct ConstBookRow {
    uint32_t book;
    uint32_t type; // the book view: 0 two pages, 1 display, 2 collection, 3 letter
    uint32_t kind; // bit 1: the book command button
    uint32_t text; // the cover's text id
    uint32_t file; // the cover picture; 0: none
    const ItemPageDef* pageStart;
    const ItemPageDef* pageTerm;
};

struct ConstElementRow {
    uint32_t name; // string id
    uint32_t kind;
    uint32_t value;
};

struct ConstFormulaRow {
    float time;
    uint32_t price;
    uint32_t result; // item made
    uint32_t ingredientCount;
    const uint32_t* ingredients; // {item, count} pairs
};

struct ConstAttribRow {
    uint32_t profession; // 11 = none
    uint32_t attribute;  // equal to the row index
    uint32_t name;       // string ids
    uint32_t description;
    uint32_t primary; // 1 for the profession's primary attribute
};

// clang-format off
const uint8_t* ConstColorGetHairColors(unsigned race, unsigned sex, unsigned profession, unsigned* count);
const uint8_t* ConstColorGetSkinColors(unsigned race, unsigned sex, unsigned profession, unsigned* count);
const uint8_t* ConstHairColorGetList(unsigned race, unsigned sex, unsigned profession, unsigned* count); // the same
const uint8_t* ConstSkinColorGetList(unsigned race, unsigned sex, unsigned profession, unsigned* count);
uint32_t       ConstColorGetHairFlags(unsigned index); // index < 243; bit 0: a random default
uint32_t       ConstColorGetSkinFlags(unsigned index); // index < 161
uint32_t       ConstHairColorGetFlags(unsigned index); // the same
uint32_t       ConstSkinColorGetFlags(unsigned index);

const ConstPvpItemRow*   ConstItemPvpGetItem(unsigned index);     // index < 340
const ConstPvpUnlockRow* ConstItemPvpGetUnlock(unsigned index);   // index < 390
uint32_t                 ConstItemGetAttributeText(unsigned index); // index < 549
const ConstBookRow*      ConstItemGetBook(unsigned book);         // book < 33
uint32_t                 ConstItemGetDescription(unsigned index); // index < 355
const ConstElementRow*   ConstItemGetElement(unsigned element);   // element < 41
const ConstFormulaRow*   ConstItemGetFormula(unsigned formula);   // formula < 1498
// Item of chapter 1-5, profession < 11 and starter type < 6; count may be null.
uint32_t                 ConstItemGetStarterItem(unsigned chapter, unsigned profession, unsigned type, uint32_t* count);
// The component file of that starter item and its colour mode; 0 when there is none or the
// arguments lie outside the table (the profession comes from a character's record).
uint32_t                 ConstItemGetStarterFile(unsigned chapter, unsigned profession, unsigned type, uint32_t* colorMode);
// Values of key in the sorted pair list, one per call: a cursor of 0 starts; 51 ends.
uint32_t                 ConstItemFindPair(uint32_t key, unsigned* cursor);

// The pair list's values in key order, and where each key below 16 starts (entry 16: the end
// of key 15's run). Character windows list attributes every frame: the walk stays inline.
constexpr unsigned CONST_ITEM_RUN_KEYS = 16;
extern const std::array<uint32_t, CONST_ITEM_PAIRS> s_constItemPairValues;
extern const std::array<uint8_t, CONST_ITEM_RUN_KEYS + 1> s_constItemRunStart;
// ConstItemFindPair for a profession: the same values, the same cursor.
inline uint32_t ConstAttribEnumProfession(uint32_t profession, unsigned* cursor) {
    if (profession >= CONST_ITEM_RUN_KEYS)
        return ConstItemFindPair(profession, cursor);
    const unsigned at = *cursor ? *cursor : s_constItemRunStart[profession];
    if (at >= s_constItemRunStart[profession + 1])
        return CONST_ITEM_PAIRS;
    *cursor = at + 1;
    return s_constItemPairValues[at];
}

const ConstAttribRow* ConstAttribGet(unsigned attribute);        // attribute < 51
uint32_t ConstAttribGetProfession(unsigned attribute);
uint32_t ConstAttribGetName(unsigned attribute);
uint32_t ConstAttribGetNameText(unsigned attribute);             // ConstAttribGetName
uint32_t ConstAttribGetNameTextId(unsigned attribute);           // ConstAttribGetName
uint32_t ConstAttribGetDescription(unsigned attribute);
uint32_t ConstAttribGetKind(unsigned attribute);                 // 1: the primary attribute
uint32_t ConstAttribIsPrimaryOnly(unsigned attribute);           // ConstAttribGetKind
// clang-format on
