#include "engine/text/texttest.h"

using texttest::Coded;
using texttest::Hex;
using texttest::Words;

namespace {

class TextParser : public texttest::TextTest {};

struct ValidationCase {
    const char* what;
    std::u16string words;
    bool valid;              // a non-strict validation ends exactly at the end
    int validCoded;          // TextValidateCoded
    const char* strictFault; // the assertion of a strict validation, null when valid
};

std::vector<ValidationCase> ValidationCases() {
    std::u16string deep;
    for (int i = 0; i < 300; ++i)
        deep += Words({0x0101, 0x010A});
    deep += Words({0x0101, 1});
    for (int i = 0; i < 299; ++i)
        deep += Words({1});
    deep += Words({0});
    return {
        {"empty string", Words({0}), true, 0, nullptr},
        {"numeric parameter 0", Words({0x0100, 0x0101, 0x0100, 0}), true, 1, nullptr},
        {"parameter without value", Words({0x0100, 0x0101, 0}), false, 0, "WORD_VALUE_BASE"},
        {"literal with a tab", Words({0x0100, 0x0107, 0x0009, 1, 0}), false, 0,
         "STRING_CHAR_FIRST"},
        {"literal with a line feed", Words({0x0100, 0x0107, 0x000A, 1, 0}), true, 1, nullptr},
        {"top level ends intermediate", Words({0x0100, 1}), false, 0, "data \\+ 1 < term"},
        {"word after the final terminator", Words({0x0100, 0, 0x0100, 0}), false, 0,
         "data \\+ 1 == term"},
        {"not a parameter", Words({0x0100, 0x0110, 0}), false, 0, "IsParam\\(data\\)"},
        {"id below the value base", Words({0x0005, 0}), false, 0, "WORD_VALUE_BASE"},
        {"first item a literal run", Words({3, 0x61, 1, 0}), true, 0, nullptr},
        {"first item a concatenation", Words({2, 0x0100, 0}), true, 0, nullptr},
        {"nested string", Words({0x0100, 0x010A, 0x0101, 1, 0}), true, 1, nullptr},
        {"nested string without its end", Words({0x0100, 0x010A, 0x0101, 0}), false, 0,
         "data < term"},
        {"id with a key", Words({0x0100, 0x8101, 0x8100, 0x0100, 0}), true, 1, nullptr},
        {"unfinished key", Words({0x0100, 0x8101, 0}), false, 0, "WORD_VALUE_BASE"},
        {"no terminator", Words({0x0100}), false, 0, "data < term"},
        {"unterminated literal run", Words({0x0100, 3, 0x61}), false, 0, "data < term"},
        {"nesting too deep", deep, false, 0, "depth < 256"},
    };
}

TEST_F(TextParser, ValidationStrictAndNonStrict) {
    for (const ValidationCase& c : ValidationCases()) {
        const char16_t* data = c.words.data();
        const char16_t* term = data + c.words.size();
        EXPECT_EQ(CParser::Validate(data, term, false) == term, c.valid) << c.what;
        if (c.words.back() == 0 && StrLen(data) + 1 == c.words.size()) {
            EXPECT_EQ(TextValidateCoded(data), c.validCoded) << c.what;
        }
        if (c.valid) {
            EXPECT_EQ(CParser::Validate(data, term, true), term) << c.what;
        }
    }
}

TEST_F(TextParser, StrictValidationFaultsAreFatalAfterTheDump) {
    for (const ValidationCase& c : ValidationCases()) {
        if (!c.strictFault)
            continue;
        const char16_t* data = c.words.data();
        const char16_t* term = data + c.words.size();
        EXPECT_DEATH(CParser::ValidateStrict(data, term, "strict"), c.strictFault) << c.what;
    }
}

TEST_F(TextParser, FaultDumpListsTheWords) {
    const std::u16string words =
        Words({0x0100, 0x0101, 0x0102, 0x0103, 0x0104, 0x0105, 0x0106, 0x0107, 0x0061, 1, 0});
    TextContext* context = TextGetContext();
    context->parserDebugDataStart = words.data();
    context->parserDebugDataTerm = words.data() + words.size();
    context->substituteId = 7;
    context->substituteText = u"ab";
    TakeLog();
    CParser::LogFault();
    context->parserDebugDataStart = nullptr;
    context->parserDebugDataTerm = nullptr;
    context->substituteText = nullptr;
    const std::vector<std::string> expected = {
        "Text parser data string:",
        "0100 0101 0102 0103 0104 0105 0106 0107 ",
        "0061 0001 0000 ",
        "",
        "Text parser substitute string 7:",
        "0061 0062 ",
        "",
    };
    EXPECT_EQ(TakeLog(), expected);
}

const char16_t* ResolveName(uint32_t value) {
    return value == 5 ? TextEncodeParams(20, 7, u"Bob", 0) : nullptr;
}

TEST_F(TextParser, ResolveReplacesReferences) {
    const char16_t* coded =
        TextEncodeParams(9, 13, 5u, 14, 6u, 1, 7u, 10, TextEncodeParams(3, 15, 5u, 0), 0);
    const char16_t* resolved = TextResolveParams(coded, 13, 15, ResolveName);
    EXPECT_EQ(Hex(Coded(resolved)),
              Hex(Words({0x0109, 0x010A, 0x0114, 0x0107, 'B',    'o',    'b',    1,      1,
                         0x0108, 1,      0x0101, 0x0107, 0x010A, 0x0103, 0x010C, 0x0114, 0x0107,
                         'B',    'o',    'b',    1,      1,      1,      0})))
        << "a string result becomes a nested parameter, a null one an empty literal";

    const char16_t* partial = TextResolveParams(coded, 14, 14, ResolveName);
    EXPECT_EQ(Hex(Coded(partial)), Hex(Words({0x0109, 0x010D, 0x0105, 0x0107, 1, 0x0101, 0x0107,
                                              0x010A, 0x0103, 0x010F, 0x0105, 1, 0})))
        << "types outside the range stay references";

    static const char16_t broken[] = {0x0100, 0x010D, 0};
    EXPECT_EQ(Hex(Coded(TextResolveParams(broken, 13, 15, ResolveName))), Hex(Words({0x0100, 0})))
        << "a string that does not resolve becomes string 0";
}

std::u16string FormatText(const char16_t* coded, const char16_t* text) {
    TArray<char16_t> out;
    const char16_t* params = coded;
    CParser::ReadNumber(&params);
    const char16_t* end = CParser::Format(params, nullptr, text, &out);
    EXPECT_EQ(*end, 0) << "Format returns the segment's end word";
    return std::u16string(out.Ptr() ? out.Ptr() : u"", out.Count());
}

TEST_F(TextParser, FormatPlaceholders) {
    static const char16_t literalOnly[] = {3, 'h', 'i', 1, 3, '!', 1, 0};
    struct Case {
        const char16_t* coded;
        const char16_t* text;
        std::u16string expected;
    };
    const Case cases[] = {
        {TextEncodeParams(5, 1, 1u, 0), u"%num1%", u"1[sing]"},
        {TextEncodeParams(5, 1, 1234u, 0), u"%num1%", u"1[sep]234[plur]"},
        {TextEncodeParams(5, 1, 0u, 0), u"%num1%", u"0[plur]"},
        {TextEncodeParams(5, 1, 1234567u, 0), u"n=%num1%.", u"n=1[sep]234[sep]567[plur]."},
        {TextEncodeParams(5, 2, 7u, 1, 8u, 0), u"%num1%/%NUM2%/%num1%", u"8[plur]/7[plur]/8[plur]"},
        {TextEncodeParams(5, 1, 7u, 0), u"100%% %num7%x", u"100% x"},
        {TextEncodeParams(5, 1, 3u, 0), u"a%num1", u"a"},
        {TextEncodeParams(5, 13, 3u, 0), u"[%num1%]", u"[]"},
        {TextEncodeParams(5, 8, u"a[b", 7, u"c", 0), u"%str1%-%str2%", u"c-a\\[b"},
        {TextEncodeParams(5, 10, literalOnly, 0), u"<%str1%>", u"<hi!>"},
        {TextEncodeParams(5, 0), u"plain text", u"plain text"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(texttest::Utf8(FormatText(c.coded, c.text)), texttest::Utf8(c.expected))
            << texttest::Utf8(c.text);
}

TEST_F(TextParser, NestedIdsAreCollectedInnermostFirst) {
    const char16_t* coded = TextEncodeParams(9, 10, TextEncode(7), 1, 2u, 0);
    const char16_t* term = coded + StrLen(coded) + 1;
    TArray<uint32_t> ids;
    CParser::CollectIds(coded, term, &ids);
    ASSERT_EQ(ids.Count(), 1u);
    EXPECT_EQ(ids[0], 7u);

    TextBuffer out;
    TArray<uint32_t> ready;
    CParser::Substitute(coded, term, 7, u"seven", &out, &ready);
    EXPECT_EQ(Hex(std::u16string(out.Ptr(), out.Count())),
              Hex(Words({0x0109, 0x010A, 3, 's', 'e', 'v', 'e', 'n', 1, 1, 0x0101, 0x0102, 0})));
    ASSERT_EQ(ready.Count(), 1u) << "the outer string became ready";
    EXPECT_EQ(ready[0], 9u);

    TextBuffer final;
    ready.Shrink(0);
    CParser::Substitute(out.Ptr(), out.Term(), 9, u"<%str1%:%num1%>", &final, &ready);
    EXPECT_EQ(Hex(std::u16string(final.Ptr(), final.Count())),
              Hex(Words({3, '<', 's', 'e', 'v', 'e', 'n', ':', '2', '[', 'p', 'l', 'u', 'r', ']',
                         '>', 1, 0})));
    EXPECT_EQ(ready.Count(), 0u);
}

TEST_F(TextParser, FindKeyTakesTheLastSegmentOfTheId) {
    const std::u16string coded =
        Words({0x0105, 0x8101, 0x0100, 2, 0x0106, 2, 0x0105, 0x8102, 0x8100, 0x0103, 0});
    const char16_t* term = coded.data() + coded.size();
    EXPECT_EQ(CParser::FindKey(coded.data(), term, 5), uint64_t(2) * 0x7F00 * 0x7F00 + 3);
    EXPECT_EQ(CParser::FindKey(coded.data(), term, 6), 0u);
    EXPECT_EQ(CParser::HighestId(coded.data()), 6u);
}

} // namespace
