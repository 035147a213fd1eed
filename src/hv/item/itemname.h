// Item names: the item-type table, gold amounts and the builder that turns an item's base
// name, type, flags and codes into coded strings (its name, its name for one, and its
// description as coloured lines). Nothing here holds display text: every result names
// string ids and carries parameters.
//
// The rule a reader must know: codes and base names come from the server, so a code whose
// argument falls outside a table gives no text instead of reaching a table's bound.
#pragma once

#include <cstdint>

#include "engine/text/textapi.h"

constexpr uint32_t ITEM_TYPES = 46;            // also "no type"
constexpr uint32_t ITEM_TYPE_NO_SLOT = 9;      // an equip slot: not worn
constexpr uint32_t ITEM_TYPE_NO_TEXT = 100298; // a string id: no text
constexpr uint32_t ITEM_TYPE_BAG = 3;
constexpr uint32_t ITEM_TYPE_BUNDLE = 6; // held in the hands
constexpr uint32_t ITEM_TYPE_COMPONENT = 8;
constexpr uint32_t ITEM_CODE_TERMINATOR = 0xC0000000; // codes at or above it end a list

// Request flags of the item API's text functions.
constexpr uint32_t ITEM_NAME_REQ_COLOR = 0x1;
constexpr uint32_t ITEM_NAME_REQ_QUANTITY_NAME = 0x2; // the item API's choice of name
constexpr uint32_t ITEM_NAME_REQ_PRICE = 0x8;
constexpr uint32_t ITEM_NAME_REQ_TYPE_LINES = 0x20;
constexpr uint32_t ITEM_NAME_REQ_TYPE_HEADER = 0x40;
constexpr uint32_t ITEM_NAME_REQ_VALUE = 0x80;
constexpr uint32_t ITEM_NAME_REQ_NO_NAME_PARTS = 0x100;
constexpr uint32_t ITEM_NAME_REQ_0x200 = 0x200;
constexpr uint32_t ITEM_NAME_REQ_ALWAYS_COUNT = 0x400;

// Component kinds in an item's flags; a component carries exactly one.
constexpr uint32_t ITEM_COMPONENT_KIND_A = 0x10000;
constexpr uint32_t ITEM_COMPONENT_KIND_B = 0x100000;
constexpr uint32_t ITEM_COMPONENT_KIND_C = 0x4000000;

// Code modifiers (bits 20-29 of an item code), by what the builder makes of them. "a" is
// the argument, "f" the low byte, "e" the value; a condition goes with the line it ends.
// Siblings that differ only by their texts keep their number in the name.
enum ItemMod : uint32_t {
    ITEM_MOD_ATTRIBUTE = 1, // condition: attribute a at rank f
    ITEM_MOD_COND_3 = 3,    // conditions of one text
    ITEM_MOD_COND_4 = 4,
    ITEM_MOD_COND_DAMAGE = 5, // condition: damage type a
    ITEM_MOD_REQUIRE_6 = 6,   // a requirement (code bit 31) or a plain line of a
    ITEM_MOD_NAME_PART = 7,   // prefix, suffix or inscription for the next code
    ITEM_MOD_COND_KIND = 8,   // condition: creature kind a, remembered
    ITEM_MOD_COND_9 = 9,
    ITEM_MOD_COND_10 = 10,
    ITEM_MOD_COND_KIND_11 = 11, // condition: the kind text of a
    ITEM_MOD_COND_12 = 12,
    ITEM_MOD_COND_13 = 13,
    ITEM_MOD_ATTRIBUTE_14 = 14,  // as ITEM_MOD_ATTRIBUTE with another text
    ITEM_MOD_COND_COUNT_15 = 15, // condition with the number a
    ITEM_MOD_COND_COUNT_16 = 16,
    ITEM_MOD_COND_17 = 17,
    ITEM_MOD_COND_18 = 18,
    ITEM_MOD_COND_19 = 19,
    ITEM_MOD_COND_KIND_20 = 20,
    ITEM_MOD_MINUS_513 = 513, // minus lines of f; 513 also takes the next code
    ITEM_MOD_MINUS_514 = 514,
    ITEM_MOD_MINUS_PERCENT_515 = 515, // minus 100 - a percent
    ITEM_MOD_MINUS_PERCENT_516 = 516,
    ITEM_MOD_MINUS_PERCENT_517 = 517, // minus f percent
    ITEM_MOD_MINUS_PERCENT_518 = 518,
    ITEM_MOD_MINUS_519 = 519,
    ITEM_MOD_MINUS_520 = 520,
    ITEM_MOD_MINUS_521 = 521,
    ITEM_MOD_MINUS_522 = 522,
    ITEM_MOD_MINUS_523 = 523,
    ITEM_MOD_MINUS_524 = 524,
    ITEM_MOD_MINUS_525 = 525,
    ITEM_MOD_MINUS_526 = 526,
    ITEM_MOD_SIGNED_527 = 527,  // plus or minus the signed argument
    ITEM_MOD_PLUS_528 = 528,    // plus lines of f, 529-540 with a condition first
    ITEM_MOD_PLUS_DAMAGE = 529, // ... of damage type a
    ITEM_MOD_PLUS_530 = 530,
    ITEM_MOD_PLUS_531 = 531,
    ITEM_MOD_PLUS_KIND = 532, // ... against creature kind a
    ITEM_MOD_PLUS_533 = 533,
    ITEM_MOD_PLUS_534 = 534,
    ITEM_MOD_PLUS_535 = 535,
    ITEM_MOD_PLUS_536 = 536,
    ITEM_MOD_PLUS_537 = 537,
    ITEM_MOD_PLUS_538 = 538,
    ITEM_MOD_PLUS_539 = 539,
    ITEM_MOD_PLUS_540 = 540,
    ITEM_MOD_PLUS_PERCENT_541 = 541,   // plus a percent
    ITEM_MOD_ATTRIBUTE_PLUS_542 = 542, // plus f to attribute a, which a suffix part names
    ITEM_MOD_ATTRIBUTE_PLUS_543 = 543,
    ITEM_MOD_PAIR_544 = 544, // condition of a with a line of its own
    ITEM_MOD_PAIR_545 = 545,
    ITEM_MOD_SLAYING = 546, // signed line; a suffix part after a kind is its slaying
    ITEM_MOD_PLUS_PERCENT_547 = 547,
    ITEM_MOD_SLAYING_PERCENT = 548,  // as ITEM_MOD_SLAYING in percent
    ITEM_MOD_PLUS_PERCENT_549 = 549, // plus f percent with a condition, 549-554
    ITEM_MOD_PLUS_PERCENT_550 = 550,
    ITEM_MOD_PLUS_PERCENT_551 = 551,
    ITEM_MOD_PLUS_PERCENT_552 = 552,
    ITEM_MOD_PLUS_PERCENT_553 = 553,
    ITEM_MOD_PLUS_PERCENT_554 = 554,
    ITEM_MOD_LINE_555 = 555,    // one text with the number f
    ITEM_MOD_SIGNED_LAST = 556, // signed line; only the item's last such code
    ITEM_MOD_PLUS_557 = 557,    // plus f, 559-562 with a condition first
    ITEM_MOD_SIGNED_558 = 558,
    ITEM_MOD_PLUS_559 = 559,
    ITEM_MOD_PLUS_560 = 560,
    ITEM_MOD_PLUS_561 = 561,
    ITEM_MOD_PLUS_562 = 562,
    ITEM_MOD_SIGNED_563 = 563,
    ITEM_MOD_PLUS_564 = 564, // plus a, 566-568 with a condition first
    ITEM_MOD_SIGNED_565 = 565,
    ITEM_MOD_PLUS_566 = 566,
    ITEM_MOD_PLUS_567 = 567,
    ITEM_MOD_PLUS_568 = 568,
    ITEM_MOD_PAIR_569 = 569,
    ITEM_MOD_PAIR_570 = 570,      // takes the next code too
    ITEM_MOD_COND_LINE_571 = 571, // condition of f with a line of one text
    ITEM_MOD_VALUE_LAST = 572,    // value a; only the item's last such code
    ITEM_MOD_DAMAGE_RANGE = 573,  // damage f to a, or scaled by the extra value
    ITEM_MOD_PLUS_PERCENT_574 = 574,
    ITEM_MOD_PLUS_PERCENT_575 = 575,
    ITEM_MOD_ATTRIBUTE_SUFFIX = 577, // plus 1 to attribute a, which a suffix part names
    ITEM_MOD_SKILL_SUFFIX = 578,     // skill e, which a suffix part names
    ITEM_MOD_REMEMBER = 579,         // remembers value f and attribute a
    ITEM_MOD_LINE_580 = 580,         // one text with the number a
    ITEM_MOD_VALUE_581 = 581,        // value e
    ITEM_MOD_SKILL_LINE_582 = 582,   // a line naming skill e
    ITEM_MOD_SKILL_LINE_583 = 583,
    ITEM_MOD_DAMAGE_LAST = 584,      // damage f to a; only the item's last such code
    ITEM_MOD_PLUS_PERCENT_585 = 585, // plus a - 100 percent, above 100
    ITEM_MOD_DAMAGE_TYPE = 587,      // damage type a; a prefix part names it
    ITEM_MOD_COLOR = 589,            // dye colour a, named as a suffix
    ITEM_MOD_COMPONENTS = 590,       // value: the colours a component gives
    ITEM_MOD_ELEMENT = 592,          // element a
    ITEM_MOD_VALUE_593 = 593,        // value f
    ITEM_MOD_VALUE_594 = 594,        // value a
    ITEM_MOD_NAME_PART_595 = 595,    // as ITEM_MOD_NAME_PART
    ITEM_MOD_PAIR_596 = 596,         // value pair of f
    ITEM_MOD_598 = 598,              // a value the item API reads
    ITEM_MOD_SKILL = 600,            // skill e at rank 1, or remembered for a later 601
    ITEM_MOD_SKILL_RANK = 601,       // the remembered skill at rank e + 1
    ITEM_MOD_COND_LINE_602 = 602,
    ITEM_MOD_TARGET_TYPE = 603, // the item type a component applies to
    ITEM_MOD_TOOL = 606,        // tool a
    ITEM_MOD_LINE_607 = 607,    // one text
    ITEM_MOD_LINE_608 = 608,
    ITEM_MOD_WORD_609 = 609, // word a + 13 of the word list, for type 5
    ITEM_MOD_LINE_610 = 610,
    ITEM_MOD_WORD = 611, // word a of the word list
    ITEM_MOD_SIGNED_613 = 613,
    ITEM_MOD_UNLOCK_VALUE = 614, // value e
    ITEM_MOD_WORD_COUNT = 615,   // word f + 2 with the number a
    ITEM_MOD_SIGNED_619 = 619,
    ITEM_MOD_RANKED_620 = 620, // plus f by rank
    ITEM_MOD_RANKED_621 = 621, // plus a by rank
    ITEM_MOD_TIER_622 = 622,   // one line per tier
    ITEM_MOD_TIER_623 = 623,
    ITEM_MOD_TIER_ATTRIBUTES = 624, // one line per attribute of a list; takes the next code
    ITEM_MOD_TIER_KIND = 625,       // one line per tier against creature kind f
    ITEM_MOD_TIER_626 = 626,
    ITEM_MOD_TIER_PERCENT = 627, // one line per percentage
    ITEM_MOD_PLUS_628 = 628,
    ITEM_MOD_RANKED_DAMAGE_629 = 629,  // damage type f plus a by rank
    ITEM_MOD_PVP_ITEM = 630,           // PvP item e
    ITEM_MOD_CONDITIONS = 631,         // conditions f and a, each on a line
    ITEM_MOD_DESCRIPTION = 632,        // item description e
    ITEM_MOD_REQUIREMENT = 633,        // requirement: attribute a at rank f
    ITEM_MOD_REQUIREMENT_DAMAGE = 634, // damage f to a for the required attribute(s)
    ITEM_MOD_REQUIREMENT_VALUE = 635,  // value a with the requirement
    ITEM_MOD_REQUIREMENT_SIGNED = 636, // signed line with the requirement
    ITEM_MOD_REQUIREMENT_SIGNED_637 = 637,
    ITEM_MOD_SKILL_PACKED = 638, // skill in the low 16 bits, rank above
    ITEM_MOD_MINUS_639 = 639,
    ITEM_MOD_RESTRICTED_640 = 640,     // condition of a with the required attribute
    ITEM_MOD_SIGNED_REQUIREMENT = 641, // signed line with the requirement
    ITEM_MOD_RESTRICTED_642 = 642,
    ITEM_MOD_RESTRICTED_PLUS = 643, // plus 1 to the required attribute
    ITEM_MOD_ATTRIBUTE_LATER = 644, // plus f to the attribute of a later 542
    ITEM_MOD_CONDITION = 645,       // condition a on a line
    ITEM_MOD_RANKED_DAMAGE_646 = 646,
    ITEM_MOD_BOOK = 647,        // book e
    ITEM_MOD_BOOK_VALUE = 648,  // value e
    ITEM_MOD_SIGNED_WIDE = 649, // signed line of the 18-bit value
};

// Parts of an item code.
inline uint32_t ItemCodeModifier(uint32_t code) {
    return (code >> 20) & 0x3FF;
}
inline uint32_t ItemCodeArg(uint32_t code) {
    return (code >> 8) & 0x3FF;
}
inline uint32_t ItemCodeValue(uint32_t code) {
    return code & 0x3FFFF;
}
inline uint32_t ItemCodeLow(uint32_t code) {
    return code & 0xFF;
}

// One composition's inputs. The codes stop at the first terminator or at the count.
struct ItemNameRequest {
    const char16_t* baseName = nullptr; // coded; null or empty: no name
    uint32_t quantity = 1;
    uint32_t type = 0;
    uint32_t extra = 0; // 0: none
    uint32_t flags = 0; // ITEM_NAME_REQ_...
    uint32_t itemFlags = 0;
    uint32_t valuePerUnit = 0;
    uint32_t price = 0;
    unsigned codeCount = 0;
    const uint32_t* codes = nullptr;
};

class ItemNameBuilder {
public:
    // Each output may be null; the texts replace what the buffers held. A name output is
    // left empty without a base name, the description when no group has a line.
    void Compose(const ItemNameRequest& request, TextBuffer* name, TextBuffer* single,
                 TextBuffer* description);

private:
    enum Mark { MARK_NONE, MARK_PREFIX, MARK_SUFFIX, MARK_INSCRIPTION };

    void Reset(const ItemNameRequest& request);
    void HeaderLines();
    void HeaderLine(uint32_t stringId, uint32_t group, uint32_t color);
    void ScanRequirement();
    void DescribeCodes();
    unsigned Interpret(unsigned index);
    Mark NamePart(uint32_t code);
    unsigned BasicCode(uint32_t code);
    unsigned ValueCode(unsigned index);
    void AttackCond(uint32_t modifier, uint32_t a);
    unsigned SkillCode(unsigned index);
    void ColorCode(uint32_t color);
    unsigned TableCode(unsigned index);
    void RequirementDamage(uint32_t x, uint32_t y);
    void ValueLines();
    void Name(uint32_t count, TextBuffer* out);
    uint32_t NameColor() const;
    void Description(TextBuffer* out) const;

    void EndLine();
    void Line(const char16_t* coded, uint32_t group = 1, uint32_t color = 2);
    void Cond(const char16_t* coded);
    void SignedLine(const char16_t* coded, int32_t value, uint32_t plusId, uint32_t minusId,
                    uint32_t group = 1, uint32_t color = 2);
    void RequirementCond();
    void DamageLine(uint32_t x, uint32_t y, uint32_t attribText, bool onlyText);
    void SkillLine(uint32_t skill, uint32_t rank);
    void RankedLine(uint32_t stringId, const char16_t* coded, uint32_t k);
    void TierLines(const uint32_t* list, unsigned count, uint32_t value, uint32_t condId,
                   const char16_t* condCoded);
    bool SetPrefix(const char16_t* coded); // false: not taken
    bool SetSuffix(const char16_t* coded);
    bool AffixAllowed() const;
    const char16_t* QualifiedName(const char16_t* name, uint32_t qualifier) const;
    unsigned LastOf(uint32_t modifier) const; // the code count when there is none
    unsigned NextOf(uint32_t modifier, unsigned after) const;

    const uint32_t* m_codes = nullptr;
    unsigned m_codeCount = 0;
    const char16_t* m_baseName = nullptr;
    uint32_t m_requirement = 0;
    uint32_t m_attribRestrict = 0;
    uint32_t m_colorCurr = 0;
    uint32_t m_damageType = 0;
    uint32_t m_flags = 0;
    uint32_t m_inscription = 0;
    uint32_t m_itemFlags = 0;
    uint32_t m_type = 0;
    uint32_t m_extra = 0;
    uint32_t m_quantity = 0;
    uint32_t m_valuePerUnit = 0;
    uint32_t m_price = 0;
    uint32_t m_requestFlags = 0;
    uint32_t m_rememberedValue = 0;
    uint32_t m_rememberedAttrib = 0;
    uint32_t m_group = 0;
    Mark m_mark = MARK_NONE; // what the code being read stands for in the name
    TextBuffer m_condition;
    TextBuffer m_prefix;
    TextBuffer m_line;
    TextBuffer m_groups[3];
    TextBuffer m_suffix;
};

// clang-format off
uint32_t ItemNameGetTypeEquipSlot(uint32_t type); // 9 for types that are not worn or unknown
uint32_t ItemNameGetTypeEquipMask(uint32_t type); // 1 << equip slot; 0 when not worn
uint32_t ItemNameGetTypeText(uint32_t type);      // string id of the type's name
bool     ItemNameTypeMatches(uint32_t target, uint32_t type); // equal, or in the target's group
// Whether a base item of type and flags accepts a component with componentFlags.
bool     ItemNameTypeAccepts(uint32_t componentFlags, uint32_t baseType, uint32_t baseFlags, bool strict);
const char16_t* ItemNameFormatGold(uint32_t amount, bool longForm); // scratch
// clang-format on
