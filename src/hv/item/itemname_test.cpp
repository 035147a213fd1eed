/*
 * Checks the item type queries, the gold amount texts and the name builder by comparing encoded
 * strings with expected ones put together from the same text calls. The type and gold tests call
 * free functions and are driven by tables. The builder tests go through a fixture that fills a
 * request, runs Compose and copies the three result buffers into plain strings before comparing.
 * Encoded strings are handed back with TextRecycleBuffers at the end of a test, so their pointers
 * must not outlive it. Several tests feed arguments past the ends of the lookup tables and expect
 * missing text instead of a failure.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "hv/const/constchar.h"
#include "hv/const/constdye.h"
#include "hv/const/constitem.h"
#include "hv/item/itemname.h"

// In these rows the mask is one bit at the slot's position, such as slot 7 with 0x80, while slot 9
// goes with an empty mask. The last row checks that a type far past the table gives the same
// answers as a type without a slot or text.
TEST(ItemName, TypeRowsGiveSlotMaskAndText) {
    const struct {
        uint32_t type, slot, mask, text;
    } cases[] = {
        {0, 2, 4, 37284},     {1, 0, 1, 100298},     {3, 9, 0, 100298},  {12, 1, 2, 37294},
        {14, 9, 0, 100298},   {23, 9, 0, 100298},    {33, 9, 0, 100298}, {43, 9, 0, 69414},
        {44, 7, 0x80, 89031}, {45, 8, 0x100, 89032}, {46, 9, 0, 100298}, {0xFFFFFFFF, 9, 0, 100298},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(ItemNameGetTypeEquipSlot(c.type), c.slot) << c.type;
        EXPECT_EQ(ItemNameGetTypeEquipMask(c.type), c.mask) << c.type;
        EXPECT_EQ(ItemNameGetTypeText(c.type), c.text) << c.type;
    }
}

namespace {

// The id that means "no text"; encoding it would not give a usable string, so PartIndex skips
// entries that hold it.
constexpr uint32_t NONE = ITEM_TYPE_NO_TEXT;

// Nothing is masked, so low must stay under 0x100 and arg under 0x400 to keep out of the
// neighbouring fields. An arg of 1020 becomes 0x3FC00, which sets bit 17, the bit the builder
// reads as the sign. The extra argument carries flags such as bit 19, which ends a line.
uint32_t Code(uint32_t modifier, uint32_t arg, uint32_t low, uint32_t extra = 0) {
    return (modifier << 20) | (arg << 8) | low | extra;
}

// A zero in the list is stored like another word, so the result's size includes the terminator.
// Callers that compare whole strings must allow for it; callers that pass c_str() are not
// affected.
std::u16string Words(std::initializer_list<unsigned> words) {
    std::u16string s;
    for (unsigned w : words)
        s += char16_t(w);
    return s;
}

// A null result becomes an empty string, so a comparison can fail normally instead of reading
// through null.
std::u16string Str(const char16_t* coded) {
    return coded ? std::u16string(coded) : std::u16string();
}

// A buffer with no elements has no terminator to stop at, hence the check. Otherwise the copy runs
// up to the first zero, leaving the terminator out.
std::u16string Str(const TextBuffer& buffer) {
    return buffer.Count() ? std::u16string(buffer.Ptr()) : std::u16string();
}

// Coded strings joined as the builder joins lines; the expected side of the tables.
std::u16string Join(std::initializer_list<const char16_t*> parts) {
    TextBuffer buffer;
    for (const char16_t* part : parts)
        TextAppendCodedToBuffer(&buffer, part);
    // The copy is needed because the buffer dies when the function returns.
    return Str(buffer);
}

const char16_t* T(uint32_t id) {
    return TextEncode(id);
}

const char16_t* CN(uint32_t id, const char16_t* coded, uint32_t number) {
    // The final 0u ends the variable parameter list, as in the other calls to TextEncodeParams;
    // without it the callee would read past the arguments.
    return TextEncodeParams(id, TEXT_PARAM_CODED1, coded, TEXT_PARAM_NUM1, number, 0u);
}

const char16_t* W(uint32_t id, const char16_t* coded) {
    return TextEncodeParams(id, TEXT_PARAM_CODED1, coded, 0u);
}

// An item attribute whose name part has text, and the texts of the part.
unsigned PartIndex(unsigned skip) {
    // The search starts at 1 so that 0 can mean that nothing was found. The skip count drops just
    // for entries that have text, so PartIndex(0) gives the first such entry and PartIndex(1) the
    // second, which makes the prefix and suffix differ.
    for (unsigned i = 1; i < ITEM_ATTRIBUTES; ++i) {
        if (ConstItemGetAttributeText(i) != NONE && !skip--)
            return i;
    }
    return 0;
}

class ItemNameTest : public ::testing::Test {
protected:
    // Runs after the test body, when the encoded pointers are no longer needed. GoogleTest builds
    // a new fixture for each test, so m_base is encoded again afterwards.
    void TearDown() override { TextRecycleBuffers(); }

    struct Out {
        std::u16string name, single, description;
    };

    // The request is taken by value so that a default base name can be filled in without changing
    // the caller's copy. The builder and the buffers are reused between calls in a test, so text
    // left from an earlier call would show up as a mismatch.
    Out Compose(ItemNameRequest request) {
        if (!request.baseName)
            request.baseName = m_base;
        m_builder.Compose(request, &m_name, &m_single, &m_description);
        return {Str(m_name), Str(m_single), Str(m_description)};
    }

    // Type 27 has no case of its own in the builder, so no header or type line mixes with the
    // lines under test. Colour markup stays off here, and expected lines are therefore bare.
    Out ComposeCodes(std::initializer_list<uint32_t> codes, uint32_t type = 27,
                     uint32_t itemFlags = 0) {
        // The request keeps just a pointer, so the codes are copied to a member that outlives the
        // call to Compose.
        m_codes.assign(codes);
        ItemNameRequest request;
        request.type = type;
        request.itemFlags = itemFlags;
        request.codeCount = unsigned(m_codes.size());
        request.codes = m_codes.data();
        return Compose(request);
    }

    const char16_t* m_base = T(500);
    ItemNameBuilder m_builder;
    TextBuffer m_name, m_single, m_description;
    std::vector<uint32_t> m_codes;
};

} // namespace

// An amount is split at 1000: 3050 gives 3 as the first number and 50 as the second, 3000 leaves
// out the second, and 999 is passed whole. The long form flag changes the text id for 3050 from
// 2501 to 2500.
TEST(ItemName, GoldAmountsUseTheirForms) {
    // Hand-written words: id 0x100 + id, parameter type word 0x100 + type, digits 0x100 + n.
    const struct {
        uint32_t amount;
        bool longForm;
        std::u16string words;
    } cases[] = {
        {999, false, Words({0x100 + 2498, 0x101, 0x100 + 999, 0})},
        {3000, true, Words({0x100 + 2499, 0x101, 0x103, 0})},
        {3050, true, Words({0x100 + 2500, 0x101, 0x103, 0x102, 0x100 + 50, 0})},
        {3050, false, Words({0x100 + 2501, 0x101, 0x103, 0x102, 0x100 + 50, 0})},
    };
    // The terminator is added back because Words counts its closing zero as part of the string.
    for (const auto& c : cases)
        EXPECT_EQ(Str(ItemNameFormatGold(c.amount, c.longForm)) + u'\0', c.words) << c.amount;
    TextRecycleBuffers();
}

TEST(ItemName, TypeMatchesAndAcceptsComponents) {
    EXPECT_TRUE(ItemNameTypeMatches(40, 2));  // bit 0 of 0x1E9
    EXPECT_FALSE(ItemNameTypeMatches(40, 4)); // 0x182 lacks it
    EXPECT_TRUE(ItemNameTypeMatches(4, 4));
    EXPECT_FALSE(ItemNameTypeMatches(4, 7));
    EXPECT_TRUE(ItemNameTypeMatches(0, 4));   // bit 1
    EXPECT_FALSE(ItemNameTypeMatches(0, 99)); // an unknown type has no bits

    // The three component bits 0x10000, 0x100000 and 0x4000000 look for bits 7, 8 and 6 in the
    // base type's mask. For example 0x182 has bits 1, 7 and 8, so type 4 refuses the third kind
    // even when the base flag is present.
    const struct {
        uint32_t component, baseType, baseFlags;
        bool strict, accepts;
    } cases[] = {
        {0x10000, 2, 0, true, true},             // 0x1E9 has bit 7
        {0x10000 | 0x100000, 2, 0, true, false}, // two kinds
        {0, 2, 0, true, false},                  // no kind
        {0x10000, 2, 0x42, true, false},         // strict rule of kind A
        {0x10000, 2, 0x42, false, true},
        {0x10000, 2, 0x4000, false, false},
        {0x100000, 2, 0, true, true},   // bit 8
        {0x100000, 12, 0, true, false}, // 0x351: strict bit 9 without 0x400
        {0x100000, 12, 0x400, true, true},
        {0x100000, 2, 0x8000, false, false},
        {0x4000000, 2, 0x8000000, true, true},  // bit 6
        {0x4000000, 2, 0, true, false},         // the base lacks 0x8000000
        {0x4000000, 4, 0x8000000, true, false}, // 0x182 lacks bit 6
    };
    for (const auto& c : cases)
        EXPECT_EQ(ItemNameTypeAccepts(c.component, c.baseType, c.baseFlags, c.strict), c.accepts)
            << std::hex << c.component << " on type " << std::dec << c.baseType;
}

TEST_F(ItemNameTest, NamesTakeTheirFormFromPrefixSuffixAndCount) {
    const uint32_t prefixIndex = PartIndex(0), suffixIndex = PartIndex(1);
    const char16_t* prefix = T(ConstItemGetAttributeText(prefixIndex));
    const char16_t* suffix = T(ConstItemGetAttributeText(suffixIndex));
    // The text index goes in bits 1 to 16 and bit 0 tells a suffix from a prefix, so index 5 as a
    // suffix has low bits 11.
    const uint32_t prefixPart = Code(ITEM_MOD_NAME_PART, 0, 0) | (prefixIndex << 1);
    const uint32_t suffixPart = Code(ITEM_MOD_NAME_PART, 0, 0) | (suffixIndex << 1) | 1;
    // The builder interprets the code after a name part together with it. This filler takes that
    // place without adding text, so the name comes from the part alone.
    const uint32_t plain = Code(999, 0, 0); // a code that describes nothing
    // Colour 2 sets a suffix without adding a description line, and marks the suffix as a colour,
    // which selects 2354 and 2362 in place of 2353 and 2361.
    const uint32_t colorSuffix = Code(ITEM_MOD_COLOR, 2, 0);
    const std::u16string colorText = Str(W(8, T(ConstItemGetColorName(2))));

    struct Case {
        std::vector<uint32_t> codes;
        uint32_t quantity;
        std::u16string name;
    };
    // Gives the number the exact type uint32_t before it goes through the variable argument list,
    // where no conversion to the expected type takes place.
    const auto num = [](uint32_t n) { return n; };
    const std::u16string base = Str(m_base);
    // The cases cover the plain and the counted forms. Parameter 1 is the count, 10 the base name,
    // and 11 and 12 the prefix and suffix; a suffix standing alone moves to 11.
    const Case cases[] = {
        {{}, 1, base},
        {{}, 3, Str(TextEncodeParams(2357, 1u, num(3), 10u, m_base, 0u))},
        {{prefixPart, plain}, 1, Str(TextEncodeParams(2352, 10u, m_base, 11u, prefix, 0u))},
        {{suffixPart, plain}, 1, Str(TextEncodeParams(2355, 10u, m_base, 11u, suffix, 0u))},
        {{prefixPart, plain, suffixPart, plain},
         1,
         Str(TextEncodeParams(2353, 10u, m_base, 11u, prefix, 12u, suffix, 0u))},
        {{prefixPart, plain, colorSuffix},
         1,
         Str(TextEncodeParams(2354, 10u, m_base, 11u, prefix, 12u, colorText.c_str(), 0u))},
        {{prefixPart, plain, suffixPart, plain},
         2,
         Str(TextEncodeParams(2359, 1u, num(2), 10u, m_base, 11u, prefix, 12u, suffix, 0u))},
        {{colorSuffix},
         4,
         Str(TextEncodeParams(2362, 1u, num(4), 10u, m_base, 11u, colorText.c_str(), 0u))},
    };
    for (const Case& c : cases) {
        m_codes = c.codes;
        ItemNameRequest request;
        request.quantity = c.quantity;
        request.type = 27;
        request.codeCount = unsigned(m_codes.size());
        request.codes = m_codes.data();
        const Out out = Compose(request);
        EXPECT_EQ(out.name, c.name) << "codes " << c.codes.size() << ", quantity " << c.quantity;
        // The single name is composed with a count of 1, so it can equal the full name just when
        // the quantity is 1 as well.
        if (c.quantity == 1) {
            EXPECT_EQ(out.single, c.name);
        }
    }
}

TEST_F(ItemNameTest, ModifierLinesCarryTheirTextsAndConditions) {
    const char16_t* attr5 = T(ConstAttribGetName(5));
    struct Case {
        std::vector<uint32_t> codes;
        std::u16string description;
    };
    // With colour markup a line of the item's colour is wrapped in 2364, a line of colour 1
    // in 2363 and one of colour 0 in 2366; a condition in 2366 around 2472.
    const auto item = [](const char16_t* line) { return W(2364, line); };
    const auto white = [](const char16_t* line) { return W(2363, line); };
    const auto plain = [](const char16_t* line) { return W(2366, line); };
    const auto cond = [](const char16_t* c) { return W(2366, W(2472, c)); };
    const Case cases[] = {
        // A condition and a signed line make one line of group 1 with its condition after it.
        {{Code(ITEM_MOD_ATTRIBUTE, 5, 3), Code(ITEM_MOD_SIGNED_527, 4, 0)},
         Join({item(CN(2436, T(2372), 4)), cond(CN(2473, attr5, 3))})},
        // A negative signed argument takes the minus text.
        {{Code(ITEM_MOD_SIGNED_527, 1020, 0)}, Join({item(CN(2430, T(2372), 4))})},
        // Two groups make two lines joined by a line break.
        {{Code(ITEM_MOD_PLUS_PERCENT_541, 20, 0, 1u << 19), Code(ITEM_MOD_MINUS_PERCENT_517, 0, 7)},
         Join({item(CN(2437, T(2374), 20)), T(2), item(CN(2431, T(2379), 7))})},
        // Group 0 comes before group 1 whatever the order of the codes.
        {{Code(ITEM_MOD_LINE_580, 9, 0, 1u << 19), Code(ITEM_MOD_LINE_555, 0, 2, 1u << 19),
          Code(ITEM_MOD_LINE_580, 8, 0)},
         Join({white(Words({0x100 + 2464, 0x101, 0x109, 0}).c_str()), T(2),
               white(Words({0x100 + 2464, 0x101, 0x108, 0}).c_str()), T(2),
               item(Words({0x100 + 2466, 0x101, 0x102, 0}).c_str())})},
        // Hidden codes describe nothing.
        {{Code(ITEM_MOD_LINE_555, 0, 2, 1u << 18)}, u""},
        // A description line in group 2.
        {{Code(ITEM_MOD_DESCRIPTION, 0, 5)}, Join({plain(T(ConstItemGetDescription(5)))})},
        // Two conditions are joined by 2475.
        {{Code(ITEM_MOD_COND_3, 0, 0), Code(ITEM_MOD_COND_4, 0, 0), Code(ITEM_MOD_PLUS_628, 6, 0)},
         Join({item(CN(2436, T(2372), 6)),
               cond(Join({T(2477), T(2475), T(2480), T(2475), T(53730)}).c_str())})},
    };
    for (const Case& c : cases) {
        m_codes = c.codes;
        ItemNameRequest request;
        request.type = 27;
        // Markup is turned on so that the expected strings also check the colour chosen for each
        // line and condition.
        request.flags = ITEM_NAME_REQ_COLOR;
        request.codeCount = unsigned(m_codes.size());
        request.codes = m_codes.data();
        const Out out = Compose(request);
        // The sizes are compared apart from the text because encoded words print poorly, and a
        // length difference quickly shows a missing line.
        EXPECT_EQ(out.description.size(), c.description.size()) << std::hex << c.codes[0];
        EXPECT_EQ(out.description, c.description) << std::hex << c.codes[0];
    }
}

TEST_F(ItemNameTest, OnlyTheLastCodeOfSomeModifiersDescribes) {
    for (uint32_t modifier : {ITEM_MOD_SIGNED_LAST, ITEM_MOD_VALUE_LAST, ITEM_MOD_DAMAGE_LAST}) {
        const Out once = ComposeCodes({Code(modifier, 9, 2)});
        // The first code ends its own line with bit 19. If it were described, the result would
        // hold an extra line and differ from the single code's text.
        const Out twice = ComposeCodes({Code(modifier, 7, 1, 1u << 19), Code(modifier, 9, 2)});
        // Without this check, two empty descriptions would compare equal and hide a modifier that
        // describes nothing.
        EXPECT_FALSE(once.description.empty()) << modifier;
        EXPECT_EQ(twice.description, once.description) << modifier;
    }
}

TEST_F(ItemNameTest, TypeSeventeenDescribesNoCodes) {
    EXPECT_EQ(ComposeCodes({Code(ITEM_MOD_LINE_555, 0, 2), Code(ITEM_MOD_DESCRIPTION, 0, 5)}, 17)
                  .description,
              u"");
    // The same codes on type 16 do give text, which shows that the empty result above comes from
    // the type and not from the codes.
    EXPECT_NE(ComposeCodes({Code(ITEM_MOD_LINE_555, 0, 2), Code(ITEM_MOD_DESCRIPTION, 0, 5)}, 16)
                  .description,
              u"");
}

// Server codes whose arguments fall outside the tables give no text; before the mend they
// reached the tables' bounds, which are fatal.
TEST_F(ItemNameTest, OutOfRangeCodesGiveNoText) {
    const uint32_t cases[] = {
        Code(ITEM_MOD_ATTRIBUTE, 60, 3),
        Code(ITEM_MOD_ATTRIBUTE_14, 51, 3),
        Code(ITEM_MOD_COND_KIND, 12, 0),
        Code(ITEM_MOD_COND_DAMAGE, 1023, 0),
        Code(ITEM_MOD_COLOR, 14, 0),
        Code(ITEM_MOD_COLOR, 1000, 0),
        Code(ITEM_MOD_DESCRIPTION, 0x3F, 0x60 /* 0x3F60 */),
        Code(ITEM_MOD_WORD, 40, 0),
        Code(ITEM_MOD_TOOL, 30, 0),
        Code(ITEM_MOD_WORD_609, 9, 0),
        Code(ITEM_MOD_WORD_COUNT, 0, 200),
        Code(ITEM_MOD_SKILL, 0x3F, 0xFF),
        Code(ITEM_MOD_SKILL_PACKED, 0, 0xFFFF),
        Code(ITEM_MOD_SKILL_LINE_582, 0x3F, 0xFF),
        Code(ITEM_MOD_CONDITIONS, 20, 30),
        Code(ITEM_MOD_CONDITION, 50, 0),
        Code(ITEM_MOD_RANKED_DAMAGE_629, 3, 200),
        Code(ITEM_MOD_ATTRIBUTE_PLUS_542, 60, 1),
        Code(ITEM_MOD_ATTRIBUTE_SUFFIX, 99, 1),
        Code(ITEM_MOD_PAIR_545, 1, 77),
        Code(ITEM_MOD_COND_KIND_11, 40, 0),
        Code(ITEM_MOD_TARGET_TYPE, 90, 0),
    };
    for (uint32_t code : cases) {
        // Type 5 is used because ITEM_MOD_WORD_609 looks up its word for that type alone; its
        // argument 9 gives index 22 in an 18-entry table. The name is checked too, since some of
        // these codes may set a suffix.
        const Out out = ComposeCodes({code}, 5);
        EXPECT_EQ(out.description, u"") << std::hex << code;
        EXPECT_EQ(out.name, Str(m_base)) << std::hex << code;
    }
    // A requirement on an attribute past the table drops the condition, not the line.
    const Out out = ComposeCodes(
        {Code(ITEM_MOD_REQUIREMENT, 70, 9, 1u << 19), Code(ITEM_MOD_SIGNED_REQUIREMENT, 3, 0)});
    EXPECT_EQ(out.description, Join({CN(2436, T(2372), 3)}));
    // A damage type past the table: no typed damage line.
    EXPECT_EQ(ComposeCodes({Code(ITEM_MOD_DAMAGE_TYPE, 40, 0), Code(ITEM_MOD_REQUIREMENT, 5, 9),
                            Code(ITEM_MOD_REQUIREMENT_DAMAGE, 20, 10)})
                  .description,
              u"");
}

TEST_F(ItemNameTest, EmptyBaseNameGivesNoName) {
    ItemNameRequest request;
    // An empty name is treated like a missing one: Reset stores null for it, and Name clears its
    // buffer and stops.
    request.baseName = u"";
    m_builder.Compose(request, &m_name, &m_single, &m_description);
    EXPECT_EQ(Str(m_name), u"");
    EXPECT_EQ(Str(m_single), u"");
}
