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
