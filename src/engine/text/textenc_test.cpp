#include "engine/text/texttest.h"

using texttest::Coded;
using texttest::Hex;
using texttest::Words;

namespace {

class TextEncoder : public texttest::TextTest {};

const char16_t* NestedEmpty() {
    static const char16_t empty[] = {0};
    return empty;
}

TEST_F(TextEncoder, GoldenWords) {
    static const char16_t keyed[] = {0x0105, 0x8101, 0x8100, 0x0100, 0x0101, 0x0102, 0};
    static const char16_t unkeyed[] = {0x0105, 0x0101, 0x0102, 0};
    struct Case {
        const char* what;
        const char16_t* coded;
        std::u16string words;
    };
    const Case cases[] = {
        {"id 0", TextEncode(0), Words({0x0100, 0})},
        {"id 0x7F00", TextEncode(0x7F00), Words({0x8101, 0x0100, 0})},
        {"number 0", TextEncodeParams(5, 1, 0u, 0), Words({0x0105, 0x0101, 0x0100, 0})},
        {"number 255", TextEncodeParams(5, 1, 255u, 0), Words({0x0105, 0x0101, 0x01FF, 0})},
        {"number 0x7EFF", TextEncodeParams(5, 1, 0x7EFFu, 0), Words({0x0105, 0x0101, 0x7FFF, 0})},
        {"number 0x7F00", TextEncodeParams(5, 1, 0x7F00u, 0),
         Words({0x0105, 0x0101, 0x8101, 0x0100, 0})},
        {"number 100000", TextEncodeParams(5, 2, 100000u, 0),
         Words({0x0105, 0x0102, 0x8103, 0x0AA0, 0})},
        {"number 1000000", TextEncodeParams(5, 3, 1000000u, 0),
         Words({0x0105, 0x0103, 0x811E, 0x6140, 0})},
        {"number 0x7F00 squared", TextEncodeParams(5, 1, 0x7F00u * 0x7F00u, 0),
         Words({0x0105, 0x0101, 0x8101, 0x8100, 0x0100, 0})},
        {"number 0xFFFFFFFF", TextEncodeParams(5, 1, 0xFFFFFFFFu, 0),
         Words({0x0105, 0x0101, 0x8104, 0x8908, 0x08FF, 0})},
        {"bracketed literal", TextEncodeParams(5, 7, u"a[b]", 0),
         Words({0x0105, 0x0107, 0x0061, 0x005C, 0x005B, 0x0062, 0x005C, 0x005D, 0x0001, 0})},
        {"backslash literal", TextEncodeParams(5, 8, u"\\", 0),
         Words({0x0105, 0x0108, 0x005C, 0x005C, 0x0001, 0})},
        {"empty literal", TextEncodeParams(5, 7, u"", 0), Words({0x0105, 0x0107, 0x0001, 0})},
        {"nested empty string", TextEncodeParams(5, 10, NestedEmpty(), 0),
         Words({0x0105, 0x010A, 0x0001, 0})},
        {"nested string", TextEncodeParams(9, 11, TextEncodeParams(7, 1, 2u, 0), 0),
         Words({0x0109, 0x010B, 0x0107, 0x0101, 0x0102, 0x0001, 0})},
        {"reference", TextEncodeParams(9, 14, 3u, 0), Words({0x0109, 0x010E, 0x0103, 0})},
        {"append", TextAppend(TextEncode(3), 4), Words({0x0103, 0x0002, 0x0104, 0})},
        {"append with parameters", TextAppendParams(TextEncode(3), 4, 1, 1u, 0),
         Words({0x0103, 0x0002, 0x0104, 0x0101, 0x0101, 0})},
        {"concatenation", TextConcatCoded(TextEncode(3), TextEncodeParams(4, 1, 1u, 0)),
         Words({0x0103, 0x0002, 0x0104, 0x0101, 0x0101, 0})},
        {"append to the empty string", TextAppend(NestedEmpty(), 4), Words({0x0104, 0})},
        {"concatenation to the empty string", TextConcatCoded(NestedEmpty(), TextEncode(4)),
         Words({0x0104, 0})},
        {"coded id with a key", TextEncodeCodedIdParams(keyed, 2, 7u, 0),
         Words({0x0105, 0x8101, 0x8100, 0x0100, 0x0102, 0x0107, 0})},
        {"coded id without a key", TextEncodeCodedIdParams(unkeyed, 1, 9u, 0),
         Words({0x0105, 0x0101, 0x0109, 0})},
        // Names come from server messages: control characters cannot enter a coded string.
        {"control character in a literal", TextEncodeParams(5, 7, u"a\tb", 0),
         Words({0x0105, 0x0107, 0x0061, 0xFFFD, 0x0062, 0x0001, 0})},
    };
    for (const Case& c : cases)
        EXPECT_EQ(Hex(Coded(c.coded)), Hex(c.words)) << c.what;
}

TEST_F(TextEncoder, BufferOperations) {
    TextBuffer buffer;
    TextEncodeToBuffer(&buffer, 3);
    TextAppendParamsToBuffer(&buffer, 4, 1, 5u, 0);
    TextAppendToBuffer(&buffer, 6);
    TextAppendCodedToBuffer(&buffer, TextEncodeParams(7, 7, u"x", 0));
    EXPECT_EQ(
        Hex(std::u16string(buffer.Ptr(), buffer.Count())),
        Hex(Words({0x0103, 2, 0x0104, 0x0101, 0x0105, 2, 0x0106, 2, 0x0107, 0x0107, 0x78, 1, 0})));
    TextEncodeParamsToBuffer(&buffer, 8, 2, 1u, 0);
    EXPECT_EQ(Hex(std::u16string(buffer.Ptr(), buffer.Count())),
              Hex(Words({0x0108, 0x0102, 0x0101, 0})))
        << "the encode operations empty the buffer first";

    // A buffer holding only the empty string takes the segment as its first.
    buffer.Shrink(0);
    buffer.Add(0);
    TextAppendToBuffer(&buffer, 9);
    EXPECT_EQ(Hex(std::u16string(buffer.Ptr(), buffer.Count())), Hex(Words({0x0109, 0})));
}

TEST_F(TextEncoder, SecuredIdIsLoggedAndEncodedAsZero) {
    uint8_t bits[4] = {};
    bits[7 / 8] |= 1 << (7 % 8);
    TextSetStringSecurity(TEXT_STRING_COUNT, bits);
    TakeLog();
    EXPECT_EQ(Hex(Coded(TextEncodeParams(7, 1, 3u, 0))), Hex(Words({0x0100, 0x0101, 0x0103, 0})));
    EXPECT_EQ(Hex(Coded(TextEncode(8))), Hex(Words({0x0108, 0})));
    const std::vector<std::string> log = TakeLog();
    ASSERT_EQ(log.size(), 1u);
    EXPECT_EQ(log[0], "Text: Encoding encrypted string (7). Check this string's security field.");

    TextSetStringSecurity(TEXT_STRING_COUNT, nullptr);
    EXPECT_EQ(Hex(Coded(TextEncode(7))), Hex(Words({0x0107, 0})))
        << "a null bit set secures nothing";
    EXPECT_DEATH(TextSetStringSecurity(5, bits), "context->strCount == count");
}

TEST_F(TextEncoder, AnIdAloneIsEncodedOnceAndStillAnswersToItsSecurity) {
    TextContext* context = TextGetContext();
    const char16_t* first = TextEncode(21);
    const unsigned inUse = context->inUseCount;
    EXPECT_EQ(Hex(Coded(TextEncode(21))), Hex(Words({0x0115, 0})));
    EXPECT_EQ(context->inUseCount, inUse) << "the second encode takes no scratch buffer";
    TextRecycleBuffers();
    EXPECT_EQ(Hex(Coded(first)), Hex(Words({0x0115, 0}))) << "a kept string outlives the recycle";

    // Securing the id later still encodes it as 0, with its log line, every time.
    uint8_t bits[4] = {};
    bits[21 / 8] |= 1 << (21 % 8);
    TextSetStringSecurity(TEXT_STRING_COUNT, bits);
    TakeLog();
    EXPECT_EQ(Hex(Coded(TextEncode(21))), Hex(Words({0x0100, 0})));
    EXPECT_EQ(Hex(Coded(TextEncode(21))), Hex(Words({0x0100, 0})));
    EXPECT_EQ(TakeLog().size(), 2u);
    TextSetStringSecurity(TEXT_STRING_COUNT, nullptr);
    EXPECT_EQ(Hex(Coded(TextEncode(21))), Hex(Words({0x0115, 0})));
}

TEST_F(TextEncoder, ScratchBuffersLiveUntilTheRecycle) {
    const char16_t* first = TextEncode(11);
    const std::u16string kept = Coded(first);
    for (unsigned i = 0; i < 39; ++i)
        TextEncodeParams(12, 1, i, 0);
    EXPECT_EQ(Coded(first), kept) << "a result survives later encodes of the same frame";

    TextContext* context = TextGetContext();
    EXPECT_EQ(context->inUseCount, 40u);
    TextRecycleBuffers();
    EXPECT_EQ(context->inUseCount, 0u);
    EXPECT_EQ(context->m_freeCount, 16u);

    // The next frame takes the kept buffers before it allocates.
    TextPoolNode* kept0 = context->freeList.Head();
    EXPECT_EQ(TextGetScratchBuffer(), &kept0->buffer);
    EXPECT_EQ(context->m_freeCount, 15u);
}

TEST_F(TextEncoder, MisuseIsFatal) {
    // Ends its top level with TERM_INTERMEDIATE: the walk stops before the end.
    static const char16_t invalid[] = {0x0105, 0x0001, 0};
    TextBuffer broken;
    broken.Append(invalid, 3);
    EXPECT_DEATH(TextEncodeParams(5, 7, static_cast<const char16_t*>(nullptr), 0), "string");
    EXPECT_DEATH(TextConcatCoded(TextEncode(1), NestedEmpty()), "codedString\\[0\\]");
    EXPECT_DEATH(TextConcatCoded(TextEncode(1), nullptr), "codedString");
    EXPECT_DEATH(TextAppend(invalid, 3), "!existing\\[0\\]");
    EXPECT_DEATH(TextAppendToBuffer(&broken, 3), "!buffer->Count\\(\\)");
    EXPECT_DEATH(TextEncodeParams(5, 16, 1u, 0), "IsParam\\(data\\)");
    EXPECT_DEATH(TextAppendCodedToBuffer(&broken, TextEncode(3)), "!buffer->Count\\(\\)");
    EXPECT_DEATH(TextAppendCodedToBuffer(nullptr, TextEncode(3)), "buffer");
    EXPECT_DEATH(TextEncodeCodedIdParams(nullptr, 0), "codedString");
    EXPECT_DEATH(TextEncodeCodedIdParams(Words({0x0005, 0}).c_str(), 0), "WORD_VALUE_BASE");
}

} // namespace

namespace {

TEST(TextContextSlot, EveryNewContextGetsItsOwnTextContext) {
    TextRegisterSlot();
    PropContext* first = PropContextCreate(0);
    PropContext* second = PropContextCreate(0);
    ASSERT_TRUE(first->slots[PROP_SLOT_CODED_TEXT]);
    ASSERT_TRUE(second->slots[PROP_SLOT_CODED_TEXT]);
    EXPECT_NE(first->slots[PROP_SLOT_CODED_TEXT], second->slots[PROP_SLOT_CODED_TEXT]);
    PropContextSet(first);
    TextSetLanguage(3);
    EXPECT_EQ(TextGetContext(), first->slots[PROP_SLOT_CODED_TEXT]);
    PropContextSet(second);
    EXPECT_EQ(TextGetLanguage(), 0u) << "settings belong to one context";
    PropContextSet(nullptr);
    PropContextDestroy(first);
    PropContextDestroy(second);
    TextContextDestroy(nullptr);
}

} // namespace
