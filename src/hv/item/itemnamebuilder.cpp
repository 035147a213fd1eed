// The item-name builder: one pass over an item's codes that gathers name parts and
// description lines. Lines are built in m_line and its condition in m_condition; ending a
// line colours it and moves both to the line's group.
#include <cstdarg>
#include <initializer_list>

#include "base/os/win32/exe/errdump/errapi.h"
#include "hv/const/constchar.h"
#include "hv/const/constdye.h"
#include "hv/const/constitem.h"
#include "hv/const/constskill.h"
#include "hv/item/itemname.h"

namespace {

// Marks an absent text throughout the builder; T turns it into null, and the helpers that take
// coded strings pass the null on, so a missing table entry drops the line.
constexpr uint32_t NONE = ITEM_TYPE_NO_TEXT;
// Also the value of m_attribRestrict when no requirement code was found, so a test against it
// answers both "is there one" and "is it in range".
constexpr uint32_t CHAR_ATTRIBS = CONST_ATTRIBUTES;
// The damage type before a code sets one; DamageLine then uses the form without a type name.
constexpr uint32_t DAMAGE_NONE = 14;
// Ends the current line once the code has been interpreted. DescribeCodes looks for it on each
// code that was consumed, hidden ones included.
constexpr uint32_t CODE_GROUP_END = 1u << 19;
// Stops a code from being interpreted. LastOf and NextOf do not look at this bit, so a hidden code
// can still supply the requirement or count as the last of its kind.
constexpr uint32_t CODE_HIDDEN = 1u << 18;
// The top bit of the ten-bit argument, so it overlaps the argument's value. In a name part it
// instead marks an inscription.
constexpr uint32_t CODE_SIGN = 1u << 17;

// Builder flags.
constexpr uint32_t B_ITEM_COLOR_USED = 0x1;
// Set when a damage type code fills the prefix role; the damage line that follows then takes the
// item's colour, and the flag is cleared after it.
constexpr uint32_t B_DAMAGE_PREFIX = 0x2;
constexpr uint32_t B_COLOR_MARKUP = 0x4;
constexpr uint32_t B_ALWAYS_COUNT = 0x8;
// This flag and the next two record that a part of that kind was met, so the first one wins even
// when its text could not be used.
constexpr uint32_t B_INSCRIPTION = 0x10;
constexpr uint32_t B_PREFIX = 0x20;
constexpr uint32_t B_SUFFIX = 0x40;
constexpr uint32_t B_NO_CODES = 0x80;
constexpr uint32_t B_PRICE = 0x100;
// Reset copies the request bit as it is, without mapping it, so ITEM_NAME_REQ_0x200 must have this
// same value.
constexpr uint32_t B_0x200 = 0x200;
// Belongs to the line being built: set along with certain conditions and cleared by EndLine, where
// it may change the condition's colour.
constexpr uint32_t B_ATTRIB_LINE = 0x400;
constexpr uint32_t B_TYPE_LINES = 0x800;
constexpr uint32_t B_NO_NAME_PARTS = 0x1000;
constexpr uint32_t B_COLOR_SUFFIX = 0x2000;

// Text ids the builder composes with.
constexpr uint32_t T_LINE_BREAK = 2;
constexpr uint32_t T_WRAP = 8;
constexpr uint32_t T_CONDITION = 2472;
constexpr uint32_t T_CONDITION_AND = 2475;
constexpr uint32_t T_CONDITION_COLOR = 2366;
constexpr uint32_t T_CONDITION_COLOR_ATTRIB = 2369;
constexpr uint32_t T_REQUIREMENT = 2473;
constexpr uint32_t T_QUALIFIED = 2443;
constexpr uint32_t T_PLUS = 2436, T_MINUS = 2430, T_PLUS_PERCENT = 2437, T_MINUS_PERCENT = 2431;
constexpr uint32_t T_VALUE = 2438, T_VALUE_PAIR = 2439;
constexpr uint32_t T_DAMAGE = 2440, T_DAMAGE_TYPED = 2441, T_LABEL = 2442;
constexpr uint32_t T_INSCRIPTION = 56261;
constexpr uint32_t T_PRICE_MARK = 71729;

// Indexed by m_colorCurr. Entry 2 has no text because colour 2 stands for "the item's colour",
// which EndLine replaces with one of entries 3 to 7 first.
constexpr uint32_t COLOR_TEXT[] = {2366, 2363, NONE, 2364, 2370, 2368, 2371, 65820, 71727};
// Indexed directly by a code's argument; the gaps give no text, so the codes that look here add
// nothing for them.
constexpr uint32_t KIND_TEXT[30] = {
    NONE, 34036, 931,  956,  948, 946, 950, 936,  940,   32224, 960, 32222, 952,   NONE,  911,
    944,  942,   NONE, NONE, 923, 938, 958, NONE, 32219, 32220, 954, 38863, 36382, 18450, 51773};
// TierLines gets the length of a list as a separate number, so changing a list's size also means
// changing the count passed in TableCode.
constexpr uint32_t TIER_A[] = {1, 3, 5}, TIER_B[] = {1, 2, 3}, TIER_C[] = {1, 2, 3, 4};
constexpr uint32_t PERCENTAGES[] = {80, 60, 40, 20};
constexpr uint32_t ATTRIB_L0[] = {2094, 2096, 2100, 2102};
constexpr uint32_t QUALIFIER[] = {NONE, 2394, 2395, 2396};
constexpr uint32_t ATTRIB_GROUP_FIRST = 45;
// Rows belong to restriction values 45 to 50, so 47 selects row 2. CONST_ATTRIBUTES must not go
// above 51, or a value that passes the range check would index past the last row. Shorter rows are
// filled up with NONE, which RequirementDamage skips.
constexpr uint32_t ATTRIB_GROUPS[6][5] = {
    {2104, 2078, 2092, 2098, 2146}, {2078, 2080, 2082, 2084, NONE}, {2092, 2086, 2090, 2088, NONE},
    {2098, 2094, 2096, 2100, 2102}, {2104, 2106, 2110, 2108, NONE}, {2144, 2148, 2150, 2146, NONE},
};
// One table shared by four modifiers, each with its own starting offset: 0, 2, 3 or 13. Inserting
// a word would shift the texts of the others.
constexpr uint32_t WORDS[18] = {NONE,  2444, 2445,  2446,  2448,  2449,  2450,  2447,  74690,
                                74699, NONE, 84431, 84432, 69416, 69417, 69418, 69419, 69420};

template <size_t N> uint32_t Lookup(const uint32_t (&table)[N], uint32_t index) {
    return index < N ? table[index] : NONE;
}

// The coded text of a string id; null for "no text", which drops whatever would use it.
const char16_t* T(uint32_t id) {
    return id == NONE ? nullptr : TextEncode(id);
}

// id {10: coded, 1: number}, the form of most value lines; null when coded is.
const char16_t* CodedNumber(uint32_t id, const char16_t* coded, uint32_t number) {
    // A null here means the name was out of range or has no text; passing it on lets Line and Cond
    // drop the whole entry instead of showing a number without a name.
    if (!coded)
        return nullptr;
    return TextEncodeParams(id, TEXT_PARAM_CODED1, coded, TEXT_PARAM_NUM1, number, 0u);
}

// id {10: coded}; null when coded is.
const char16_t* Wrap(uint32_t id, const char16_t* coded) {
    return coded ? TextEncodeParams(id, TEXT_PARAM_CODED1, coded, 0u) : nullptr;
}

// id {10: a, 11: b}; null when either is.
const char16_t* Pair(uint32_t id, const char16_t* a, const char16_t* b) {
    if (!a || !b)
        return nullptr;
    // The second string takes the parameter number right after the first, so the text must expect
    // 10 and 11.
    return TextEncodeParams(id, TEXT_PARAM_CODED1, a, TEXT_PARAM_CODED1 + 1, b, 0u);
}

const char16_t* Number(uint32_t id, uint32_t number) {
    return TextEncodeParams(id, TEXT_PARAM_NUM1, number, 0u);
}

// Outside values index every table below: past its end there is no text.
const char16_t* Attr(uint32_t attribute) {
    return attribute < CHAR_ATTRIBS ? T(ConstAttribGetName(attribute)) : nullptr;
}
const char16_t* DamageText(uint32_t damage) {
    return damage < CHAR_DAMAGE_TYPES ? T(ConstCharGetDamageText(damage)) : nullptr;
}
const char16_t* DamageText2(uint32_t damage) {
    return damage < CHAR_DAMAGE_TYPES ? T(ConstCharGetDamageText2(damage)) : nullptr;
}
const char16_t* KindText(uint32_t kind) {
    return kind < CHAR_KINDS ? T(ConstCharGetKindText(kind)) : nullptr;
}
const char16_t* ConditionText(uint32_t condition) {
    return condition < CHAR_CONDITIONS ? T(ConstCharGetConditionText(condition)) : nullptr;
}
const ConstSkillRow* Skill(uint32_t skill) {
    // Callers must test for null before they read the row's words.
    return skill < CONST_SKILLS ? ConstSkillGet(skill) : nullptr;
}
const char16_t* SkillName(uint32_t skill) {
    const ConstSkillRow* row = Skill(skill);
    return row ? T(row->words[CONST_SKILL_WORD_NAME]) : nullptr;
}

int32_t SignedArg(uint32_t code) {
    const uint32_t a = ItemCodeArg(code);
    // Reads the argument as a ten-bit two's complement number: 1020 has bit 17 of the code set and
    // gives 1020 - 1024 = -4, while 4 stays 4.
    return code & CODE_SIGN ? int32_t(a) - 1024 : int32_t(a);
}

void Append(TextBuffer& buffer, const char16_t* coded) {
    TextAppendCodedToBuffer(&buffer, coded);
}

bool Empty(const TextBuffer& buffer) {
    // A count of 1 is just the terminator, so such a buffer holds no text either.
    return buffer.Count() <= 1;
}

} // namespace

void ItemNameBuilder::Reset(const ItemNameRequest& request) {
    // The code list and base name are borrowed, not copied, and must stay valid until Compose is
    // done.
    m_codes = request.codes;
    m_codeCount = 0;
    // The list ends at codeCount or at the first code that reaches ITEM_CODE_TERMINATOR, whichever
    // comes first; a null list counts as empty. Later loops rely on m_codeCount alone.
    while (request.codes && m_codeCount < request.codeCount &&
           request.codes[m_codeCount] < ITEM_CODE_TERMINATOR)
        ++m_codeCount;
    // Missing and empty names are folded into null, so Name has a single case to test.
    m_baseName = request.baseName && request.baseName[0] ? request.baseName : nullptr;
    m_requirement = 0;
    // CHAR_ATTRIBS stands for "no requirement" and fails the range checks made later, so those
    // paths need no extra flag.
    m_attribRestrict = CHAR_ATTRIBS;
    m_colorCurr = 1;
    m_damageType = DAMAGE_NONE;
    const uint32_t f = request.flags;
    m_flags = (f & ITEM_NAME_REQ_COLOR ? B_COLOR_MARKUP : 0) | (f & ITEM_NAME_REQ_0x200) |
              (f & ITEM_NAME_REQ_ALWAYS_COUNT ? B_ALWAYS_COUNT : 0) |
              (f & ITEM_NAME_REQ_NO_NAME_PARTS ? B_NO_NAME_PARTS : 0);
    m_inscription = NONE;
    m_itemFlags = request.itemFlags;
    m_type = request.type;
    m_extra = request.extra;
    m_quantity = request.quantity;
    m_valuePerUnit = request.valuePerUnit;
    m_price = request.price;
    m_requestFlags = f;
    m_rememberedValue = 0;
    m_rememberedAttrib = 0;
    m_group = 2;
    m_mark = MARK_NONE;
    // The builder is meant to be used repeatedly, so text left from the previous item has to be
    // emptied before anything is appended.
    for (TextBuffer* buffer : {&m_condition, &m_prefix, &m_line, &m_suffix})
        buffer->Shrink(0);
    for (TextBuffer& group : m_groups)
        group.Shrink(0);
}

// The order of the steps matters. Header lines come first so that they lead their groups, and the
// requirement is read before the codes because a line may come ahead of the code that holds it.
// Names follow the lines, since affixes and the colour flag are found while describing. Each
// output pointer may be null if that text is not wanted.
void ItemNameBuilder::Compose(const ItemNameRequest& request, TextBuffer* name, TextBuffer* single,
                              TextBuffer* description) {
    Reset(request);
    HeaderLines();
    ScanRequirement();
    if (!(m_flags & B_NO_CODES))
        DescribeCodes();
    ValueLines();
    // Type 20 carries its count in the value per unit, which is also why ValueLines leaves that
    // type out.
    if (name)
        Name(m_type == 20 ? m_valuePerUnit : m_quantity, name);
    if (single)
        Name(1, single);
    if (description)
        Description(description);
}

void ItemNameBuilder::HeaderLine(uint32_t stringId, uint32_t group, uint32_t color) {
    // Ends the line at once, so a header never merges with the lines made from codes.
    Line(T(stringId), group, color);
    EndLine();
}

void ItemNameBuilder::HeaderLines() {
    // A price of zero is treated as no price, so neither the price line nor the mark after the
    // name appears.
    if ((m_requestFlags & ITEM_NAME_REQ_PRICE) && m_price)
        m_flags |= B_PRICE;
    if (m_requestFlags & ITEM_NAME_REQ_TYPE_LINES)
        m_flags |= B_TYPE_LINES;
    if (m_itemFlags & 0x800000)
        HeaderLine(2453, 1, 2);
    // Bits 26 and 27 are read as one number from 0 to 3. A flag word of 0x8000000 gives 2 and adds
    // the line; 0xC000000 gives 3 and does not.
    if (((m_itemFlags >> 26) & 3) == 2)
        HeaderLine(55327, 2, 2);
    if ((m_itemFlags & 2) && (m_itemFlags & 0x4000) && m_type != 0)
        HeaderLine(70534, 2, 1);
    // Without the codes this type also gets no prefix, suffix or inscription, as those are
    // gathered in the same pass.
    if (m_type == 17)
        m_flags |= B_NO_CODES;
    if (m_requestFlags & ITEM_NAME_REQ_TYPE_HEADER) {
        uint32_t text = NONE;
        switch (m_type) {
        case 0:
        case 17:
            text = 2461;
            break;
        case ITEM_TYPE_COMPONENT:
            text = 2454;
            break;
        case 11:
            // Both bits must be set to leave out the header; with just 0x100 or 0x20000 the type
            // still gets one of the two texts.
            if ((m_itemFlags & 0x20100) != 0x20100)
                text = m_itemFlags & 0x20 ? 2458 : 2457;
            break;
        case 21:
            text = 2460;
            break;
        }
        if (text != NONE)
            HeaderLine(text, 0, 1);
    }
    if ((m_itemFlags & 0x200000) && m_type != 5)
        HeaderLine(m_type == 32 ? 2451 : 2452, 2, 0);
}

void ItemNameBuilder::ScanRequirement() {
    // LastOf returns m_codeCount when there is no such code, and the defaults from Reset then stay
    // in place.
    const unsigned last = LastOf(ITEM_MOD_REQUIREMENT);
    if (last == m_codeCount)
        return;
    m_requirement = ItemCodeLow(m_codes[last]);
    // The attribute is stored unchecked. Users of m_attribRestrict compare it with CHAR_ATTRIBS or
    // go through Attr before reading a table.
    m_attribRestrict = ItemCodeArg(m_codes[last]);
}

void ItemNameBuilder::DescribeCodes() {
    for (unsigned i = 0; i < m_codeCount;) {
        // The step may be longer than one, because some codes also use up the code after them.
        const unsigned next = Interpret(i);
        bool groupEnds = false;
        // The end bit may sit on a code that was consumed rather than interpreted, so the whole
        // span is searched. The second bound is needed because a last code that claims a follower
        // makes next run past the list.
        for (unsigned j = i; j < next && j < m_codeCount; ++j)
            groupEnds |= (m_codes[j] & CODE_GROUP_END) != 0;
        if (groupEnds)
            EndLine();
        i = next;
    }
    // Closes a final line whose codes carry no end bit.
    EndLine();
}

// Interprets the code at index; returns the index after the codes it used.
unsigned ItemNameBuilder::Interpret(unsigned index) {
    const uint32_t code = m_codes[index];
    // Returns before the modifier is looked at, so a hidden name part does not take its follower
    // with it.
    if (code & CODE_HIDDEN)
        return index + 1;
    const uint32_t modifier = ItemCodeModifier(code);
    if (modifier == ITEM_MOD_NAME_PART || modifier == ITEM_MOD_NAME_PART_595) {
        // The code after a name part belongs to it, so both are skipped and that code adds no
        // description line either.
        if (m_flags & B_NO_NAME_PARTS)
            return index + 2;
        // The mark lasts for one following code and tells it that it may supply the prefix or
        // suffix text itself. The nested call can move on by more than one code, so its result is
        // returned as it is.
        m_mark = NamePart(code);
        unsigned next = index + 1;
        // A name part may be the last code; there is then nothing for the mark to apply to.
        if (next < m_codeCount)
            next = Interpret(next);
        m_mark = MARK_NONE;
        return next;
    }
    unsigned consumed = 0;
    // These tests pick a handler by range, so the modifier constants must keep their numeric
    // order. A modifier that no handler knows adds nothing and uses up one code.
    if (modifier < ITEM_MOD_MINUS_513)
        consumed = BasicCode(code);
    else if (modifier < ITEM_MOD_PAIR_570)
        consumed = ValueCode(index);
    else if (modifier < ITEM_MOD_LINE_610)
        consumed = SkillCode(index);
    else
        consumed = TableCode(index);
    // Handlers return how many codes they used beyond their own, which is 0 or 1.
    return index + 1 + consumed;
}

// Bits 1-16 name the part's text, bit 17 marks an inscription and bit 0 a suffix.
ItemNameBuilder::Mark ItemNameBuilder::NamePart(uint32_t code) {
    // Low bits of 11 give index 5 with bit 0 set, a suffix. The index can reach 0xFFFF, so it is
    // checked against the table before use.
    const uint32_t index = (code >> 1) & 0xFFFF;
    const uint32_t text = index < ITEM_ATTRIBUTES ? ConstItemGetAttributeText(index) : NONE;
    // Tested before bit 0, so an inscription is never taken as a suffix.
    if (code & CODE_SIGN) {
        if (m_flags & B_INSCRIPTION)
            return MARK_NONE;
        m_inscription = text;
        // A component shows its inscription as its name, so the line would repeat it.
        if (m_type != ITEM_TYPE_COMPONENT)
            Line(Wrap(T_INSCRIPTION, T(text)), 1, 2);
        m_flags |= B_INSCRIPTION;
        return MARK_INSCRIPTION;
    }
    if (code & 1) {
        if (m_flags & B_SUFFIX)
            return MARK_NONE;
        // When the part has no text, SetSuffix leaves the slot empty, and the next code can fill
        // it because it sees MARK_SUFFIX. The flag is set in both cases, so a later suffix part
        // cannot take over.
        SetSuffix(T(text));
        m_flags |= B_SUFFIX;
        return MARK_SUFFIX;
    }
    if (m_flags & B_PREFIX)
        return MARK_NONE;
    SetPrefix(T(text));
    m_flags |= B_PREFIX;
    return MARK_PREFIX;
}

// Modifiers below ITEM_MOD_MINUS_513: conditions, and the first lines.
unsigned ItemNameBuilder::BasicCode(uint32_t code) {
    const uint32_t a = ItemCodeArg(code), f = ItemCodeLow(code);
    // Nearly all cases add just a condition, which waits in m_condition until a line is ended.
    // Several in a row therefore pile up on the next line.
    switch (ItemCodeModifier(code)) {
    case ITEM_MOD_COND_3:
        Cond(T(2477));
        break;
    case ITEM_MOD_COND_4:
        Cond(T(2480));
        break;
    case ITEM_MOD_COND_9:
        Cond(T(2484));
        break;
    case ITEM_MOD_COND_10:
        Cond(T(2496));
        break;
    case ITEM_MOD_COND_12:
        Cond(T(2489));
        break;
    case ITEM_MOD_COND_13:
        Cond(T(2495));
        break;
    case ITEM_MOD_COND_17:
        Cond(T(2490));
        break;
    case ITEM_MOD_COND_18:
        Cond(T(52062));
        break;
    case ITEM_MOD_COND_19:
        Cond(T(52064));
        break;
    case ITEM_MOD_COND_COUNT_15:
        Cond(Number(27726, a));
        break;
    case ITEM_MOD_COND_COUNT_16:
        Cond(Number(31874, a));
        break;
    case ITEM_MOD_ATTRIBUTE:
    case ITEM_MOD_ATTRIBUTE_14:
        // An attribute out of range skips the flag as well as the condition, so it does not affect
        // the colour of other conditions on the line.
        if (const char16_t* attr = Attr(a)) {
            Cond(CodedNumber(ItemCodeModifier(code) == ITEM_MOD_ATTRIBUTE ? 2473 : 2483, attr, f));
            m_flags |= B_ATTRIB_LINE;
        }
        break;
    case ITEM_MOD_COND_DAMAGE:
        // Values above 13 take text 3 instead of a table entry, which also keeps them away from
        // the lookup.
        Cond(Wrap(2476, a > 13 ? T(3) : DamageText2(a)));
        break;
    case ITEM_MOD_COND_KIND:
        if (a < CHAR_KINDS) {
            Cond(Wrap(2479, KindText(a)));
            // Kept for a slaying code further on, which may need the kind for its suffix.
            m_rememberedValue = a;
        }
        break;
    case ITEM_MOD_COND_KIND_11:
    case ITEM_MOD_COND_KIND_20:
        if (const char16_t* kind = T(Lookup(KIND_TEXT, a))) {
            Cond(Wrap(ItemCodeModifier(code) == ITEM_MOD_COND_KIND_11 ? 52124 : 52125, kind));
            m_flags |= B_ATTRIB_LINE;
        }
        break;
    case ITEM_MOD_REQUIRE_6:
        // The top bit of the code chooses between a condition on the current line and a separate
        // text in group 2.
        if (code & 0x80000000) {
            Cond(CodedNumber(T_REQUIREMENT, T(2390), a));
            m_flags |= B_ATTRIB_LINE;
        } else {
            Line(CodedNumber(2474, T(2389), a), 2, 0);
        }
        break;
    }
    return 0;
}

// Modifiers ITEM_MOD_MINUS_513 to ITEM_MOD_PAIR_569: value lines with their conditions.
unsigned ItemNameBuilder::ValueCode(unsigned index) {
    const uint32_t code = m_codes[index];
    const uint32_t modifier = ItemCodeModifier(code);
    const uint32_t a = ItemCodeArg(code), f = ItemCodeLow(code);
    const int32_t v = SignedArg(code);
    switch (modifier) {
    // Returns 1, so the code after this one is used up without being described.
    case ITEM_MOD_MINUS_513:
        Cond(T(2484));
        Line(CodedNumber(T_MINUS, T(2372), f));
        return 1;
    case ITEM_MOD_MINUS_514:
    case ITEM_MOD_MINUS_519:
    case ITEM_MOD_MINUS_520:
    case ITEM_MOD_MINUS_521:
    case ITEM_MOD_MINUS_522: {
        // The first entry is for ITEM_MOD_MINUS_514, and the rest follow in order from 519, so 521
        // gives index 3. The modifiers 519 to 522 must stay consecutive.
        const char16_t* conds[] = {T(2485), CodedNumber(T_VALUE_PAIR, T(2376), a), T(2487), T(2488),
                                   T(2490)};
        Cond(conds[modifier == ITEM_MOD_MINUS_514 ? 0 : modifier - ITEM_MOD_MINUS_519 + 1]);
        Line(CodedNumber(T_MINUS, T(modifier == ITEM_MOD_MINUS_514 ? 2372 : 56143), f));
        return 0;
    }
    case ITEM_MOD_MINUS_523:
    case ITEM_MOD_MINUS_524:
    case ITEM_MOD_MINUS_525:
    case ITEM_MOD_MINUS_526: {
        constexpr uint32_t TEXTS[] = {2383, 2385, 2386, 2387};
        Line(CodedNumber(T_MINUS, T(TEXTS[modifier - ITEM_MOD_MINUS_523]), f));
        return 0;
    }
    // The argument holds the percentage that remains, so 80 is shown as a reduction of 20. The
    // next pair of modifiers stores the reduction itself, in the low byte.
    case ITEM_MOD_MINUS_PERCENT_515:
    case ITEM_MOD_MINUS_PERCENT_516:
        Line(CodedNumber(T_MINUS_PERCENT, T(modifier == ITEM_MOD_MINUS_PERCENT_515 ? 2374 : 2375),
                         100 - a));
        return 0;
    case ITEM_MOD_MINUS_PERCENT_517:
    case ITEM_MOD_MINUS_PERCENT_518:
        Line(CodedNumber(T_MINUS_PERCENT, T(modifier == ITEM_MOD_MINUS_PERCENT_517 ? 2379 : 2380),
                         f));
        return 0;
    case ITEM_MOD_SIGNED_527:
    case ITEM_MOD_SIGNED_558:
    case ITEM_MOD_SIGNED_563:
    case ITEM_MOD_SIGNED_565: {
        const uint32_t text = modifier == ITEM_MOD_SIGNED_527   ? 2372
                              : modifier == ITEM_MOD_SIGNED_558 ? 2072
                              : modifier == ITEM_MOD_SIGNED_563 ? 2069
                                                                : 2070;
        SignedLine(T(text), v, T_PLUS, T_MINUS);
        return 0;
    }
    case ITEM_MOD_SLAYING:
    case ITEM_MOD_SLAYING_PERCENT:
        SignedLine(T(2382), v, modifier == ITEM_MOD_SLAYING ? T_PLUS : T_PLUS_PERCENT,
                   modifier == ITEM_MOD_SLAYING ? T_MINUS : T_MINUS_PERCENT);
        // The mark means that the code just before is a suffix part, so the condition naming the
        // kind must be two back: condition, name part, slaying. The index test comes first because
        // it keeps the subtraction from wrapping. SetSuffix refuses if the part already gave a
        // text.
        if (m_mark == MARK_SUFFIX && index >= 2 &&
            ItemCodeModifier(m_codes[index - 2]) == ITEM_MOD_COND_KIND &&
            m_rememberedValue < CHAR_KINDS)
            SetSuffix(T(ConstCharGetKindSlayingText(m_rememberedValue)));
        return 0;
    case ITEM_MOD_PLUS_PERCENT_541:
        Line(CodedNumber(T_PLUS_PERCENT, T(2374), a));
        return 0;
    case ITEM_MOD_PLUS_PERCENT_547:
        Line(CodedNumber(T_PLUS_PERCENT, T(2380), f));
        return 0;
    case ITEM_MOD_ATTRIBUTE_PLUS_542:
    // The suffix is the attribute name, extended by a qualifier when the low byte is 1 to 3. It
    // takes effect just when the name part itself left the suffix empty.
    case ITEM_MOD_ATTRIBUTE_PLUS_543:
        if (m_mark == MARK_SUFFIX)
            SetSuffix(Wrap(T_WRAP, QualifiedName(Attr(a), f)));
        Cond(T(modifier == ITEM_MOD_ATTRIBUTE_PLUS_542 ? 2482 : 2481));
        Line(CodedNumber(T_PLUS, Attr(a), f));
        return 0;
    case ITEM_MOD_PAIR_544:
    case ITEM_MOD_PAIR_545:
    case ITEM_MOD_PAIR_569:
        Cond(CodedNumber(T_VALUE_PAIR, T(2376), a));
        if (modifier == ITEM_MOD_PAIR_544)
            Line(Wrap(2432, T(2375)));
        else
            Line(Pair(2433, T(modifier == ITEM_MOD_PAIR_545 ? 2375 : 2392), Attr(f)));
        return 0;
    case ITEM_MOD_PLUS_PERCENT_549:
    case ITEM_MOD_PLUS_PERCENT_550:
    case ITEM_MOD_PLUS_PERCENT_551:
    case ITEM_MOD_PLUS_PERCENT_552:
    case ITEM_MOD_PLUS_PERCENT_553:
    case ITEM_MOD_PLUS_PERCENT_554: {
        // One entry per modifier from 549 to 554. The entries that need the argument are built
        // even when another is chosen, which costs an encoding but changes nothing.
        const char16_t* conds[] = {
            T(2478), T(2487), CodedNumber(2492, T(2386), a), CodedNumber(2491, T(2386), a),
            T(2488), T(2490)};
        Cond(conds[modifier - ITEM_MOD_PLUS_PERCENT_549]);
        Line(CodedNumber(T_PLUS_PERCENT, T(2380), f));
        return 0;
    }
    case ITEM_MOD_LINE_555:
        Line(Number(2466, f));
        return 0;
    case ITEM_MOD_SIGNED_LAST:
        // Earlier codes of the same modifier are passed over, so the last one in the list gives
        // the line, whatever the order of other codes.
        if (index == LastOf(ITEM_MOD_SIGNED_LAST))
            SignedLine(T(2071), v, T_PLUS, T_MINUS, 0, 1);
        return 0;
    case ITEM_MOD_PLUS_557:
    case ITEM_MOD_PLUS_559:
    case ITEM_MOD_PLUS_560:
    case ITEM_MOD_PLUS_561:
    case ITEM_MOD_PLUS_562: {
        // The first entry is null because that modifier has no condition, and the second keeps the
        // indices aligned with 558, which is handled above. Cond ignores a null.
        const char16_t* conds[] = {
            nullptr, nullptr, T(2487), CodedNumber(2492, T(2386), a), CodedNumber(2491, T(2386), a),
            T(2488)};
        Cond(conds[modifier - ITEM_MOD_PLUS_557]);
        Line(CodedNumber(T_PLUS, T(2383), f));
        return 0;
    }
    case ITEM_MOD_PLUS_564:
    case ITEM_MOD_PLUS_566:
    case ITEM_MOD_PLUS_567:
    case ITEM_MOD_PLUS_568: {
        const char16_t* conds[] = {nullptr, nullptr, T(2487), T(2488), T(2490)};
        Cond(conds[modifier - ITEM_MOD_PLUS_564]);
        Line(CodedNumber(T_PLUS, T(2386), a));
        return 0;
    }
    default:
        // These modifiers share one line form and differ just in their condition, so AttackCond
        // runs first and may add none.
        if (modifier >= ITEM_MOD_PLUS_528 && modifier <= ITEM_MOD_PLUS_540) {
            AttackCond(modifier, a);
            Line(CodedNumber(T_PLUS, T(2372), f));
        }
        return 0;
    }
}

// The optional conditions of modifiers ITEM_MOD_PLUS_DAMAGE to ITEM_MOD_PLUS_540.
void ItemNameBuilder::AttackCond(uint32_t modifier, uint32_t a) {
    // A modifier without a case here leaves the line unconditional.
    switch (modifier) {
    case ITEM_MOD_PLUS_DAMAGE:
        Cond(Wrap(2476, DamageText2(a)));
        break;
    case ITEM_MOD_PLUS_530:
    case ITEM_MOD_PLUS_531:
        Cond(T(2477));
        break;
    case ITEM_MOD_PLUS_KIND:
        Cond(Wrap(2479, KindText(a)));
        break;
    case ITEM_MOD_PLUS_533:
    case ITEM_MOD_PLUS_534:
        Cond(T(2480));
        break;
    case ITEM_MOD_PLUS_535:
        Cond(T(2484));
        break;
    case ITEM_MOD_PLUS_536:
        Cond(T(2485));
        break;
    case ITEM_MOD_PLUS_537:
        Cond(T(2487));
        break;
    case ITEM_MOD_PLUS_538:
        Cond(CodedNumber(2492, T(2386), a));
        break;
    case ITEM_MOD_PLUS_539:
        Cond(CodedNumber(2491, T(2386), a));
        break;
    case ITEM_MOD_PLUS_540:
        Cond(T(2488));
        break;
    }
}

// Modifiers ITEM_MOD_PAIR_570 to ITEM_MOD_WORD_609: skills, remembered values, damage,
// colours and plain lines.
unsigned ItemNameBuilder::SkillCode(unsigned index) {
    const uint32_t code = m_codes[index];
    const uint32_t modifier = ItemCodeModifier(code);
    const uint32_t a = ItemCodeArg(code), f = ItemCodeLow(code), e = ItemCodeValue(code);
    switch (modifier) {
    case ITEM_MOD_PAIR_570:
        Cond(CodedNumber(T_VALUE_PAIR, T(2376), a));
        // With a low value of 1 the line goes to group 0 in colour 1; otherwise it takes the
        // default group and colour of Line. The code after this one is used up in both cases.
        if (f == 1)
            Line(Wrap(2432, T(2392)), 0, 1);
        else
            Line(Wrap(2432, T(2392)));
        return 1;
    case ITEM_MOD_COND_LINE_571:
    case ITEM_MOD_COND_LINE_602:
        Cond(CodedNumber(T_VALUE_PAIR, T(2376), f));
        Line(T(modifier == ITEM_MOD_COND_LINE_571 ? 2465 : 2467));
        return 0;
    case ITEM_MOD_VALUE_LAST:
        if (index == LastOf(ITEM_MOD_VALUE_LAST))
            Line(CodedNumber(T_VALUE, T(2372), a), 0, 1);
        return 0;
    case ITEM_MOD_DAMAGE_RANGE:
        // A nonzero m_extra picks one value between the low and high ends in twentieths. With 10,
        // 30 and m_extra 5 that is 10 + 5 * 20 / 20 = 15, and 20 gives the high end. Multiplying
        // before dividing keeps small steps from being rounded to nothing. Zero shows the whole
        // range.
        if (m_extra)
            Line(CodedNumber(T_VALUE, T(2372), f + m_extra * (a - f) / 20), 0, 1);
        else
            Line(TextEncodeParams(T_DAMAGE, TEXT_PARAM_CODED1, T(2372), TEXT_PARAM_NUM1, f,
                                  TEXT_PARAM_NUM1 + 1, a, 0u),
                 0, 1);
        // Adding the condition after the line is fine, because the two wait in separate buffers
        // until EndLine joins them.
        Cond(T(51163));
        return 0;
    case ITEM_MOD_PLUS_PERCENT_574:
        Line(CodedNumber(T_PLUS_PERCENT, T(2373), f));
        return 0;
    case ITEM_MOD_PLUS_PERCENT_575:
        Cond(CodedNumber(T_VALUE_PAIR, T(2376), a));
        Line(CodedNumber(T_PLUS_PERCENT, T(2373), f));
        return 0;
    case ITEM_MOD_ATTRIBUTE_SUFFIX:
        if (m_mark == MARK_SUFFIX)
            SetSuffix(Attr(a));
        Cond(Number(2497, f));
        Line(CodedNumber(T_PLUS, Attr(a), 1));
        return 0;
    case ITEM_MOD_SKILL_SUFFIX:
        // The attribute and amount come from an earlier ITEM_MOD_REMEMBER code; the skill named
        // here gives the condition and possibly the suffix.
        Cond(Wrap(2494, SkillName(e)));
        if (m_mark == MARK_SUFFIX)
            SetSuffix(Wrap(T_WRAP, SkillName(e)));
        Line(CodedNumber(T_PLUS, Attr(m_rememberedAttrib), m_rememberedValue));
        return 0;
    case ITEM_MOD_REMEMBER:
        // This value is shared with the kind condition and the skill code, so whichever of them
        // ran last decides what later codes read.
        m_rememberedValue = f;
        m_rememberedAttrib = a;
        return 0;
    case ITEM_MOD_LINE_580:
        Line(Number(2464, a), 0, 1);
        return 0;
    case ITEM_MOD_VALUE_581:
        Line(CodedNumber(T_VALUE, T(2377), e), 1, 0);
        return 0;
    case ITEM_MOD_SKILL_LINE_582:
    case ITEM_MOD_SKILL_LINE_583:
        Cond(T(2481));
        Line(Wrap(modifier == ITEM_MOD_SKILL_LINE_582 ? 2468 : 2471, SkillName(e)));
        return 0;
    case ITEM_MOD_DAMAGE_LAST:
        if (index == LastOf(ITEM_MOD_DAMAGE_LAST)) {
            // The line is left open, so a condition from a following code can still join it. NONE
            // is not used as a text, since the last argument makes DamageLine return before the
            // requirement.
            DamageLine(f, a, NONE, true);
            m_flags &= ~B_DAMAGE_PREFIX;
        }
        return 0;
    case ITEM_MOD_PLUS_PERCENT_585:
        // The argument is a percentage of the normal amount: 125 is shown as plus 25, and 100 or
        // less adds no line.
        if (a > 100)
            Line(CodedNumber(T_PLUS_PERCENT, T(2380), a - 100), 1, 1);
        return 0;
    case ITEM_MOD_DAMAGE_TYPE:
        // Applies to damage lines described after this point, so this code has to come before them
        // in the list.
        m_damageType = a;
        if (m_mark == MARK_PREFIX) {
            SetPrefix(DamageText(a));
            m_flags |= B_DAMAGE_PREFIX;
        }
        if (m_type == ITEM_TYPE_COMPONENT)
            Line(Pair(T_QUALIFIED, T(2380), DamageText2(m_damageType)));
        return 0;
    case ITEM_MOD_COLOR:
        ColorCode(a);
        return 0;
    case ITEM_MOD_VALUE_593:
        Line(CodedNumber(T_VALUE, T(2384), f));
        return 0;
    case ITEM_MOD_VALUE_594:
        Line(CodedNumber(T_VALUE, T(2388), a));
        return 0;
    case ITEM_MOD_PAIR_596:
        Line(CodedNumber(T_VALUE_PAIR, T(2391), f));
        return 0;
    case ITEM_MOD_SKILL:
        // If a rank code follows anywhere later, the skill is just remembered and that code makes
        // the line; otherwise the skill is shown at rank 1.
        if (NextOf(ITEM_MOD_SKILL_RANK, index) < m_codeCount)
            m_rememberedValue = e;
        else
            SkillLine(e, 1);
        return 0;
    case ITEM_MOD_SKILL_RANK:
        // Ranks are stored from zero, so a value of 2 means rank 3.
        SkillLine(m_rememberedValue, e + 1);
        return 0;
    case ITEM_MOD_TARGET_TYPE:
        if (const char16_t* type = T(ItemNameGetTypeText(a))) {
            const bool component = m_type == ITEM_TYPE_COMPONENT && (m_itemFlags & 0x4000000);
            Line(Wrap(37404, component ? Wrap(56363, type) : type), 2, 0);
        }
        return 0;
    case ITEM_MOD_TOOL:
        if (m_flags & B_TYPE_LINES)
            Line(T(Lookup(WORDS, a + 3)), 2, 0);
        return 0;
    case ITEM_MOD_LINE_607:
    case ITEM_MOD_LINE_608:
        Line(T(modifier == ITEM_MOD_LINE_607 ? 2470 : 2469));
        return 0;
    case ITEM_MOD_WORD_609:
        if (m_type == 5)
            Line(Wrap(69415, T(Lookup(WORDS, a + 13))), 2, 0);
        return 0;
    }
    return 0;
}

void ItemNameBuilder::ColorCode(uint32_t color) {
    // Zero means no colour, and the upper bound guards the name table against values from the
    // code.
    if (!color || color >= ITEM_COLORS)
        return;
    const char16_t* text = T(ConstItemGetColorName(color));
    if (color == 1)
        Line(Pair(T_LABEL, T(2378), text), 0, 1);
    // The flag is set just when this colour really became the suffix; Name picks other text ids
    // for it, and a suffix set earlier must keep its own form.
    if (text && SetSuffix(Wrap(T_WRAP, text)))
        m_flags |= B_COLOR_SUFFIX;
}

// Modifiers ITEM_MOD_LINE_610 and up: tier lists, ranked lines, requirements and table texts.
unsigned ItemNameBuilder::TableCode(unsigned index) {
    const uint32_t code = m_codes[index];
    const uint32_t modifier = ItemCodeModifier(code);
    const uint32_t a = ItemCodeArg(code), f = ItemCodeLow(code), e = ItemCodeValue(code);
    const int32_t v = SignedArg(code);
    switch (modifier) {
    case ITEM_MOD_LINE_610:
        Line(T(2505), 1, 1);
        return 0;
    case ITEM_MOD_WORD:
        Line(T(Lookup(WORDS, a)), 2, 0);
        return 0;
    case ITEM_MOD_SIGNED_613:
    case ITEM_MOD_SIGNED_619:
    case ITEM_MOD_SIGNED_REQUIREMENT:
        SignedLine(T(modifier == ITEM_MOD_SIGNED_613   ? 2071
                     : modifier == ITEM_MOD_SIGNED_619 ? 56143
                                                       : 2372),
                   v, T_PLUS, T_MINUS);
        if (modifier == ITEM_MOD_SIGNED_REQUIREMENT)
            RequirementCond();
        return 0;
    case ITEM_MOD_WORD_COUNT:
        // The offset skips the first two words of the table, so a low value of 2 reads entry 4.
        // The bound has to match the size of WORDS.
        if (f + 2 < 18 && WORDS[f + 2] != NONE)
            Line(Number(WORDS[f + 2], a), 2, 1);
        return 0;
    case ITEM_MOD_RANKED_620:
    case ITEM_MOD_RANKED_621:
        RankedLine(T_PLUS, T(modifier == ITEM_MOD_RANKED_620 ? 2383 : 2386),
                   modifier == ITEM_MOD_RANKED_620 ? f : a);
        return 0;
    case ITEM_MOD_RANKED_DAMAGE_629:
    case ITEM_MOD_RANKED_DAMAGE_646:
        RankedLine(53729, DamageText2(f), a);
        return 0;
    case ITEM_MOD_TIER_622:
        TierLines(TIER_A, 3, a, 27726, nullptr);
        return 0;
    case ITEM_MOD_TIER_623:
        TierLines(TIER_B, 3, a, 31874, nullptr);
        return 0;
    case ITEM_MOD_TIER_626:
        TierLines(TIER_A, 3, a, 52063, nullptr);
        return 0;
    case ITEM_MOD_TIER_KIND:
        if (const char16_t* kind = T(Lookup(KIND_TEXT, f)))
            TierLines(TIER_C, 4, a, 52126, kind);
        return 0;
    case ITEM_MOD_TIER_PERCENT:
        TierLines(PERCENTAGES, 4, a, 2491, T(2386));
        return 0;
    case ITEM_MOD_TIER_ATTRIBUTES:
        // Each attribute needs its own requirement, so the lines are ended one at a time inside
        // the loop; otherwise the four conditions would be joined on one line.
        for (uint32_t text : ATTRIB_L0) {
            Line(CodedNumber(T_PLUS, T(2372), a));
            Cond(CodedNumber(T_REQUIREMENT, T(text), f));
            EndLine();
        }
        return 1;
    case ITEM_MOD_PLUS_628:
        Cond(T(53730));
        Line(CodedNumber(T_PLUS, T(2372), a));
        return 0;
    case ITEM_MOD_CONDITIONS:
        // A value of 9 in either field drops both lines, not just its own.
        if (f != 9 && a != 9) {
            Cond(T(2482));
            Line(Wrap(2471, ConditionText(f)));
            // Closes the first line before the second condition is added, so that each line keeps
            // its own.
            EndLine();
            Cond(T(2482));
            Line(Wrap(2471, ConditionText(a)));
        }
        return 0;
    case ITEM_MOD_CONDITION:
        if (a != 9) {
            Cond(T(2481));
            Line(Wrap(2471, ConditionText(a)));
        }
        return 0;
    case ITEM_MOD_DESCRIPTION:
        if (e < ITEM_DESCRIPTIONS)
            Line(T(ConstItemGetDescription(e)), 2, 0);
        return 0;
    case ITEM_MOD_REQUIREMENT_DAMAGE:
        RequirementDamage(f, a);
        // Cleared after the call, so that the lines of a whole attribute group share the same
        // colour.
        m_flags &= ~B_DAMAGE_PREFIX;
        return 1;
    case ITEM_MOD_REQUIREMENT_VALUE:
        Line(CodedNumber(T_VALUE, T(2372), a), 0, 1);
        RequirementCond();
        return 0;
    case ITEM_MOD_REQUIREMENT_SIGNED:
        // The first group gets one line per attribute, each with the requirement as its condition.
        // That path also uses up the next code, unlike the single line below.
        if (m_attribRestrict == ATTRIB_GROUP_FIRST) {
            for (uint32_t text : ATTRIB_GROUPS[0]) {
                SignedLine(T(2071), v, T_PLUS, T_MINUS, 0, 1);
                Cond(CodedNumber(T_REQUIREMENT, T(text), m_requirement));
                m_flags |= B_ATTRIB_LINE;
                EndLine();
            }
            return 1;
        }
        SignedLine(T(2071), v, T_PLUS, T_MINUS, 0, 1);
        RequirementCond();
        return 0;
    case ITEM_MOD_REQUIREMENT_SIGNED_637:
        SignedLine(T(2069), v, T_PLUS, T_MINUS, 0, 1);
        RequirementCond();
        return 0;
    case ITEM_MOD_SKILL_PACKED:
        // Skill and rank share one code: a value of 0x20005 is skill 5 with 2 in the upper bits,
        // which makes rank 3.
        SkillLine(code & 0xFFFF, (e >> 16) + 1);
        return 0;
    case ITEM_MOD_MINUS_639:
        Line(CodedNumber(T_MINUS, T(56143), a));
        return 0;
    case ITEM_MOD_RESTRICTED_640:
    case ITEM_MOD_RESTRICTED_642: {
        Cond(CodedNumber(T_VALUE_PAIR, T(2376), a));
        const char16_t* what = T(modifier == ITEM_MOD_RESTRICTED_640 ? 2375 : 2392);
        // Without a requirement code a general text replaces the attribute name. A value past the
        // table makes Attr return null, and no line is added.
        if (m_attribRestrict == CHAR_ATTRIBS)
            Line(Wrap(56260, what));
        else
            Line(Pair(2433, what, Attr(m_attribRestrict)));
        return 0;
    }
    case ITEM_MOD_RESTRICTED_PLUS:
        Cond(CodedNumber(T_VALUE_PAIR, T(2376), a));
        Line(CodedNumber(T_PLUS,
                         m_attribRestrict == CHAR_ATTRIBS ? T(56454) : Attr(m_attribRestrict), 1));
        return 0;
    case ITEM_MOD_ATTRIBUTE_LATER: {
        Cond(T(2481));
        // Takes the attribute from the next matching code further on, and falls back to a general
        // text if there is none.
        const unsigned later = NextOf(ITEM_MOD_ATTRIBUTE_PLUS_542, index);
        Line(CodedNumber(T_PLUS, later < m_codeCount ? Attr(ItemCodeArg(m_codes[later])) : T(56454),
                         f));
        return 0;
    }
    case ITEM_MOD_SIGNED_WIDE: {
        // The value fills 18 bits in two's complement, so 0x3FFFF becomes 262143 - 262144 = -1.
        const int32_t signedValue = e & CODE_SIGN ? int32_t(e) - int32_t(1u << 18) : int32_t(e);
        SignedLine(T(2069), signedValue, T_PLUS, T_MINUS);
        return 0;
    }
    }
    return 0;
}

// One damage line for the restricted attribute, or one per attribute of its group.
void ItemNameBuilder::RequirementDamage(uint32_t x, uint32_t y) {
    // Restriction 47 selects row 2 and gives four lines, one for each text that is not NONE. The
    // upper bound also keeps out the "no requirement" value, which equals CHAR_ATTRIBS.
    if (m_attribRestrict >= ATTRIB_GROUP_FIRST && m_attribRestrict < CHAR_ATTRIBS) {
        for (uint32_t text : ATTRIB_GROUPS[m_attribRestrict - ATTRIB_GROUP_FIRST]) {
            if (text != NONE)
                DamageLine(x, y, text, false);
        }
        return;
    }
    // Still needed after the group test, as values at or past CHAR_ATTRIBS get here too and must
    // not reach the name table.
    if (m_attribRestrict < CHAR_ATTRIBS)
        DamageLine(x, y, ConstAttribGetName(m_attribRestrict), false);
}

// Runs after the codes, so these lines come last in group 2.
void ItemNameBuilder::ValueLines() {
    if ((m_requestFlags & ITEM_NAME_REQ_VALUE) && m_valuePerUnit && m_type != ITEM_TYPE_BAG &&
        m_type != 20 && (m_itemFlags & 1)) {
        // Shows the worth of the whole stack: 3 units at 50 give 150.
        Line(Pair(T_LABEL, T(2393), ItemNameFormatGold(m_quantity * m_valuePerUnit, true)), 2, 0);
        EndLine();
    }
    if (m_flags & B_PRICE) {
        Line(Pair(T_LABEL, T(71728), ItemNameFormatGold(m_price, true)), 2, 8);
        EndLine();
    }
    if (!(m_flags & B_TYPE_LINES))
        return;
    uint32_t text = NONE;
    switch (m_type) {
    case 0:
    case 17:
        text = 2462;
        break;
    case ITEM_TYPE_COMPONENT:
        text = 2455;
        break;
    case 10:
        text = 2456;
        break;
    case 14:
        text = 2459;
        break;
    case 31:
        text = 2463;
        break;
    case 33:
        text = 771;
        break;
    case 34:
        text = 770;
        break;
    }
    if (text != NONE)
        HeaderLine(text, 2, 0);
}

void ItemNameBuilder::Line(const char16_t* coded, uint32_t group, uint32_t color) {
    // A null leaves the group and colour of the open line as they were.
    if (!coded)
        return;
    // Text is appended, so two calls without EndLine between them make one line, and the later
    // call decides its group and colour.
    Append(m_line, coded);
    m_group = group;
    m_colorCurr = color;
}

void ItemNameBuilder::Cond(const char16_t* coded) {
    if (!coded)
        return;
    // The joining text goes in just before a further condition, so two conditions become first,
    // 2475, second, with nothing left over at the end.
    if (!Empty(m_condition))
        Append(m_condition, T(T_CONDITION_AND));
    Append(m_condition, coded);
}

void ItemNameBuilder::SignedLine(const char16_t* coded, int32_t value, uint32_t plusId,
                                 uint32_t minusId, uint32_t group, uint32_t color) {
    // The sign is shown by the choice of text and the number is passed without it, so -4 uses
    // minusId with 4. Zero counts as positive.
    if (value >= 0)
        Line(CodedNumber(plusId, coded, uint32_t(value)), group, color);
    else
        Line(CodedNumber(minusId, coded, uint32_t(-value)), group, color);
}

void ItemNameBuilder::RequirementCond() {
    // The restricted attribute comes from a code: past the table there is no condition.
    if (m_attribRestrict >= CHAR_ATTRIBS)
        return;
    Cond(CodedNumber(T_REQUIREMENT, Attr(m_attribRestrict), m_requirement));
    m_flags |= B_ATTRIB_LINE;
}

void ItemNameBuilder::DamageLine(uint32_t x, uint32_t y, uint32_t attribText, bool onlyText) {
    if (m_damageType == DAMAGE_NONE) {
        Line(TextEncodeParams(T_DAMAGE, TEXT_PARAM_CODED1, T(2382), TEXT_PARAM_NUM1, x,
                              TEXT_PARAM_NUM1 + 1, y, 0u),
             0, 1);
    } else if (const char16_t* damage = DamageText2(m_damageType)) {
        Line(TextEncodeParams(T_DAMAGE_TYPED, TEXT_PARAM_CODED1, T(2382), TEXT_PARAM_CODED1 + 1,
                              damage, TEXT_PARAM_NUM1, x, TEXT_PARAM_NUM1 + 1, y, 0u),
             0, m_flags & B_DAMAGE_PREFIX ? 2 : 1);
    }
    // The caller then keeps control of when the line ends.
    if (onlyText)
        return;
    Cond(CodedNumber(T_REQUIREMENT, T(attribText), m_requirement));
    m_flags |= B_ATTRIB_LINE;
    EndLine();
}

void ItemNameBuilder::SkillLine(uint32_t skill, uint32_t rank) {
    const ConstSkillRow* row = Skill(skill);
    if (!row)
        return;
    const char16_t* name = T(row->words[CONST_SKILL_WORD_NAME]);
    // Like the other suffix codes, this one names the item just when it directly follows a suffix
    // part.
    if (m_mark == MARK_SUFFIX)
        SetSuffix(Wrap(T_WRAP, QualifiedName(name, rank)));
    const uint32_t flags = row->words[CONST_SKILL_WORD_FLAGS];
    if (flags & 0x10000)
        Cond(T(2481));
    if (flags & 0x20000)
        Cond(T(2482));
    // Ranks 1, 2 and 3 scale to 0, 8 and 15. Rank 0 is handled apart because the unsigned
    // subtraction would wrap around.
    const uint32_t scaled = rank ? (rank * 15 - 14) >> 1 : 0;
    // The description's first parameter is the second value pair.
    const int32_t value = ConstSkillScale(scaled, int32_t(row->words[CONST_SKILL_WORD_VALUES + 2]),
                                          int32_t(row->words[CONST_SKILL_WORD_VALUES + 3]));
    const uint32_t description = row->words[CONST_SKILL_WORD_DESCRIPTION];
    if (description != NONE)
        Line(Wrap(T_WRAP, Number(description, uint32_t(value))), 1, 2);
    EndLine();
}

// The value k is a base amount multiplied by item type. Types 4, 13 and 16 show it once, type 19
// doubles it and type 7 triples it. Other types get three lines, so k = 5 gives 15, 10 and 5, each
// with its own condition.
void ItemNameBuilder::RankedLine(uint32_t stringId, const char16_t* coded, uint32_t k) {
    // Checked up front because the default case would otherwise add conditions without lines to
    // carry them.
    if (!coded)
        return;
    switch (m_type) {
    case 4:
    case 13:
    case 16:
        Line(CodedNumber(stringId, coded, k));
        break;
    case 7:
        Line(CodedNumber(stringId, coded, 3 * k));
        break;
    case 19:
        Line(CodedNumber(stringId, coded, 2 * k));
        break;
    default:
        Line(CodedNumber(stringId, coded, 3 * k));
        Cond(T(51815));
        EndLine();
        Line(CodedNumber(stringId, coded, 2 * k));
        Cond(T(51816));
        EndLine();
        Line(CodedNumber(stringId, coded, k));
        Cond(T(51817));
        // The third line is left open here and closed by the shared EndLine below the switch.
        break;
    }
    EndLine();
}

void ItemNameBuilder::TierLines(const uint32_t* list, unsigned count, uint32_t value,
                                uint32_t condId, const char16_t* condCoded) {
    // The same value is repeated once per threshold, so TIER_A with value 2 gives three lines of
    // plus 2 under conditions 1, 3 and 5. The count must not exceed the list's length.
    for (unsigned i = 0; i < count; ++i) {
        Line(CodedNumber(T_PLUS, T(2372), value));
        Cond(condCoded ? CodedNumber(condId, condCoded, list[i]) : Number(condId, list[i]));
        EndLine();
    }
}

bool ItemNameBuilder::AffixAllowed() const {
    // Flag 0x10 keeps prefixes and suffixes off the name unless 0x10000000 is set as well.
    return !(m_itemFlags & 0x10) || (m_itemFlags & 0x10000000);
}

bool ItemNameBuilder::SetPrefix(const char16_t* coded) {
    // The first accepted text stays. Codes may therefore try to set a prefix freely without
    // replacing one that came from the name part.
    if (!coded || !Empty(m_prefix) || !AffixAllowed())
        return false;
    Append(m_prefix, coded);
    return true;
}

bool ItemNameBuilder::SetSuffix(const char16_t* coded) {
    if (!coded || !Empty(m_suffix) || !AffixAllowed())
        return false;
    Append(m_suffix, coded);
    return true;
}

const char16_t* ItemNameBuilder::QualifiedName(const char16_t* name, uint32_t qualifier) const {
    // Values outside 1 to 3 return the plain name, so the empty first entry of QUALIFIER is not
    // reached.
    if (!name || qualifier < 1 || qualifier > 3)
        return name;
    return Pair(T_QUALIFIED, name, T(QUALIFIER[qualifier]));
}

unsigned ItemNameBuilder::LastOf(uint32_t modifier) const {
    // The count serves as "not found"; since no valid index equals it, a caller comparing its own
    // index needs no further test.
    unsigned last = m_codeCount;
    for (unsigned i = 0; i < m_codeCount; ++i) {
        if (ItemCodeModifier(m_codes[i]) == modifier)
            last = i;
    }
    return last;
}

unsigned ItemNameBuilder::NextOf(uint32_t modifier, unsigned after) const {
    // The search starts after the given index, so a code does not find itself.
    for (unsigned i = after + 1; i < m_codeCount; ++i) {
        if (ItemCodeModifier(m_codes[i]) == modifier)
            return i;
    }
    return m_codeCount;
}

void ItemNameBuilder::EndLine() {
    // Leaves a waiting condition alone, so one whose codes end before any line exists goes to the
    // next line.
    if (Empty(m_line))
        return;
    TextBuffer& group = m_groups[m_group];
    if (!Empty(group))
        Append(group, T(T_LINE_BREAK));
    // The item's colour is settled here from the item flags, with 0x10 taking precedence over the
    // other two. With no such flag it becomes 3.
    if (m_colorCurr == 2) {
        if (m_itemFlags & 0x10)
            m_colorCurr = m_itemFlags & 0x10000000 ? 7 : 6;
        else if (m_itemFlags & 0x400000)
            m_colorCurr = 4;
        else if (m_itemFlags & 0x20000)
            m_colorCurr = 5;
        else
            m_colorCurr = 3;
        // Remembered for NameColor, which gives an otherwise plain item a different name colour
        // when it has such a line.
        m_flags |= B_ITEM_COLOR_USED;
    }
    ASSERTMSG(m_colorCurr < sizeof(COLOR_TEXT) / sizeof(COLOR_TEXT[0]),
              "m_colorCurr < arrsize(s_colorText)");
    // Catches entry 2, which has no text and must have been replaced above.
    ASSERTMSG(COLOR_TEXT[m_colorCurr] != NONE, "s_colorText[m_colorCurr] != TEXTSTRS");
    if (m_flags & B_COLOR_MARKUP)
        Append(group, Wrap(COLOR_TEXT[m_colorCurr], m_line.Ptr()));
    else
        Append(group, m_line.Ptr());
    // Emptied just after its text has been copied into the group, as Ptr refers to this same
    // buffer.
    m_line.Shrink(0);
    // Placed after the line and outside its colour, so the condition gets a colour of its own when
    // markup is on.
    if (!Empty(m_condition)) {
        const char16_t* condition = Wrap(T_CONDITION, m_condition.Ptr());
        if (m_flags & B_COLOR_MARKUP) {
            const bool attribColor = (m_flags & B_0x200) && (m_flags & B_ATTRIB_LINE);
            condition = Wrap(attribColor ? T_CONDITION_COLOR_ATTRIB : T_CONDITION_COLOR, condition);
        }
        Append(group, condition);
    }
    m_flags &= ~B_ATTRIB_LINE;
    // Each line starts without conditions; one kept here would be repeated on the next.
    m_condition.Shrink(0);
}

void ItemNameBuilder::Name(uint32_t count, TextBuffer* out) {
    // Cleared before the base name is checked, so an item without a name leaves the output empty
    // instead of holding an older text.
    out->Shrink(0);
    if (!m_baseName)
        return;
    const char16_t* base = m_baseName;
    const char16_t* prefix = Empty(m_prefix) ? nullptr : m_prefix.Ptr();
    const char16_t* suffix = Empty(m_suffix) ? nullptr : m_suffix.Ptr();
    const bool colorSuffix = m_flags & B_COLOR_SUFFIX;
    const char16_t* name = nullptr;
    // Takes precedence over count, prefix and suffix, none of which appear in such a name.
    if (m_type == ITEM_TYPE_COMPONENT && m_inscription != NONE) {
        name = Wrap(T_INSCRIPTION, T(m_inscription));
    } else if (count > 1 || (m_flags & B_ALWAYS_COUNT)) {
        // The text id depends on which affixes exist and on whether the suffix is a colour. A
        // count of 3 with just a prefix takes 2358; with just a colour suffix it takes 2362.
        if (prefix && suffix)
            name = TextEncodeParams(colorSuffix ? 2360 : 2359, TEXT_PARAM_NUM1, count,
                                    TEXT_PARAM_CODED1, base, TEXT_PARAM_CODED1 + 1, prefix,
                                    TEXT_PARAM_CODED1 + 2, suffix, 0u);
        else if (prefix || suffix)
            name = TextEncodeParams(prefix        ? 2358
                                    : colorSuffix ? 2362
                                                  : 2361,
                                    TEXT_PARAM_NUM1, count, TEXT_PARAM_CODED1, base,
                                    TEXT_PARAM_CODED1 + 1, prefix ? prefix : suffix, 0u);
        else
            name = TextEncodeParams(2357, TEXT_PARAM_NUM1, count, TEXT_PARAM_CODED1, base, 0u);
    } else {
        // Counts of 0 and 1 both arrive here and show no number, unless the request asks for the
        // count in any case.
        if (prefix && suffix)
            name =
                TextEncodeParams(colorSuffix ? 2354 : 2353, TEXT_PARAM_CODED1, base,
                                 TEXT_PARAM_CODED1 + 1, prefix, TEXT_PARAM_CODED1 + 2, suffix, 0u);
        else if (prefix || suffix)
            name = Pair(prefix ? 2352 : colorSuffix ? 2356 : 2355, base, prefix ? prefix : suffix);
        else
            name = base;
    }
    if (!name)
        return;
    if (m_flags & B_COLOR_MARKUP)
        name = Wrap(NameColor(), name);
    Append(*out, name);
    // Appended after the colour wrap, so the mark stays outside the name's colour. It goes on the
    // single name as well.
    if (m_flags & B_PRICE)
        Append(*out, T(T_PRICE_MARK));
}

uint32_t ItemNameBuilder::NameColor() const {
    if (m_itemFlags & 0x10)
        return m_itemFlags & 0x10000000 ? 65820 : 2371;
    if (m_itemFlags & 0x20000)
        return 2368;
    if (m_itemFlags & 0x400000)
        return 2370;
    // Reached when no item flag sets the colour; it depends on the lines already ended, so names
    // must be composed after the description lines.
    return m_flags & B_ITEM_COLOR_USED ? 2367 : 2365;
}

// Group 0, then groups 1 and 2, each after a line break when something precedes it.
void ItemNameBuilder::Description(TextBuffer* out) const {
    out->Shrink(0);
    for (const TextBuffer& group : m_groups) {
        // Skipped groups add no line break, so the text never starts with one or has two in a row
        // between groups.
        if (Empty(group))
            continue;
        if (!Empty(*out))
            Append(*out, T(T_LINE_BREAK));
        Append(*out, group.Ptr());
    }
}
