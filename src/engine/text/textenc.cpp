// The encoder: string ids and typed parameters into coded strings. Every result validates
// strictly; a buffer holding only the empty string takes an appended segment as its first,
// so appending to the empty string gives a string that decodes.
#include "engine/text/textint.h"

#include "base/rtl/log.h"
#include "base/rtl/str.h"

namespace {

const char* const POST_CONDITION =
    "CParser::Validate(buffer->Ptr(), buffer->Term(), true ) == buffer->Term()";

bool IsSecured(const TextContext* context, uint32_t stringId) {
    if (!context->securityBits || stringId >= context->strCount)
        return false;
    return (context->securityBits[stringId / 8] >> (stringId % 8)) & 1;
}

void CheckBuffer(const TextBuffer* buffer) {
    if (!buffer->Count())
        return;
    CParser::ValidateStrict(buffer->Ptr(), buffer->Term(),
                            "!buffer->Count() || (CParser::Validate(buffer->Ptr(), buffer->Term(), "
                            "true ) == buffer->Term())");
}

// A scratch buffer holding a copy of an existing coded string.
TextBuffer* ScratchCopy(const char16_t* existing) {
    ASSERT(existing);
    const unsigned words = StrLen(existing) + 1;
    if (existing[0])
        CParser::ValidateStrict(existing, existing + words,
                                "!existing[0] || (CParser::Validate(existing, existingTerm, true ) "
                                "== existingTerm)");
    TextBuffer* buffer = TextGetScratchBuffer();
    buffer->Shrink(0);
    buffer->Append(existing, words);
    return buffer;
}

TextBuffer* ScratchEmpty() {
    TextBuffer* buffer = TextGetScratchBuffer();
    buffer->Shrink(0);
    return buffer;
}

void CheckAppended(const char16_t* codedString) {
    ASSERTMSG(codedString, "codedString");
    ASSERTMSG(codedString[0], "codedString[0]");
    CParser::ValidateStrict(
        codedString, codedString + StrLen(codedString) + 1,
        "CParser::Validate(codedString, codedString + StrLen(codedString) + 1, true )");
}

bool IsEscaped(char16_t ch) {
    return ch == u'[' || ch == u'\\' || ch == u']';
}

// Copies one number word by word.
const char16_t* CopyNumber(TextBuffer* buffer, const char16_t* source) {
    for (;;) {
        const char16_t word = *source++;
        ASSERTMSG(IsDigitWord(word), "(value & ~WORD_BIT_MORE) >= WORD_VALUE_BASE");
        buffer->Add(word);
        if (!(word & WORD_BIT_MORE))
            return source;
    }
}

} // namespace

// Every caller validated the text already in the buffer on its way in, so Finish checks only
// from the new segment on: a whole-buffer check per append made building a long description
// quadratic.
void CEncoder::Begin() {
    m_segment = 0;
    if (!m_buffer->Count())
        return;
    ASSERTMSG(*m_buffer->Top() == TERM_FINAL, "*buffer->Top() == TERM_FINAL");
    if (m_buffer->Count() == 1) {
        m_buffer->Shrink(0);
        return;
    }
    *m_buffer->Top() = CONCAT_CODED;
    m_segment = m_buffer->Count() - 1;
}

void CEncoder::WriteNumber(uint32_t value) {
    if (value >= WORD_DIGIT_BASE) {
        uint64_t power = 1;
        do
            power *= WORD_DIGIT_BASE;
        while (value / power > WORD_DIGIT_BASE - 1);
        while (power != 1) {
            m_buffer->Add(char16_t((value / power) % WORD_DIGIT_BASE + 0x8100));
            power /= WORD_DIGIT_BASE;
        }
    }
    m_buffer->Add(char16_t(value % WORD_DIGIT_BASE + WORD_VALUE_BASE));
}

void CEncoder::WriteNested(const char16_t* codedString) {
    ASSERTMSG(codedString, "codedString");
    m_buffer->Append(codedString, StrLen(codedString));
}

void CEncoder::WriteParams(va_list args) {
    for (;;) {
        const unsigned type = va_arg(args, unsigned);
        if (!type)
            return;
        m_buffer->Add(char16_t(WORD_VALUE_BASE + type));
        if (type >= TEXT_PARAM_STR1 && type < TEXT_PARAM_CODED1) {
            const char16_t* text = va_arg(args, const char16_t*);
            ASSERTMSG(text, "string");
            // Sized first and written in one go: a word at a time, a long message grew its
            // buffer over and over.
            unsigned words = 1;
            for (const char16_t* at = text; *at; ++at)
                words += IsEscaped(*at) ? 2 : 1;
            char16_t* out = m_buffer->Grow(words);
            for (; *text; ++text) {
                char16_t ch = *text;
                // Names come from server messages; a control character would break the string.
                if (ch < STRING_CHAR_FIRST)
                    ch = REPLACEMENT_CHAR;
                if (IsEscaped(ch))
                    *out++ = u'\\';
                *out++ = ch;
            }
            *out = TERM_INTERMEDIATE;
        } else if (type >= TEXT_PARAM_CODED1 && type < TEXT_PARAM_REF1) {
            WriteNested(va_arg(args, const char16_t*));
            m_buffer->Add(TERM_INTERMEDIATE);
        } else {
            WriteNumber(va_arg(args, uint32_t));
        }
    }
}

void CEncoder::Finish() {
    ASSERTMSG(m_buffer->Count(), "m_buffer->Count()");
    ASSERTMSG(*m_buffer->Top() != TERM_FINAL, "*m_buffer->Top() != TERM_FINAL");
    ASSERTMSG(*m_buffer->Top() != CONCAT_CODED, "*m_buffer->Top() != CONCAT_CODED");
    ASSERTMSG(*m_buffer->Top() != CONCAT_LITERAL, "*m_buffer->Top() != CONCAT_LITERAL");
    m_buffer->Add(TERM_FINAL);
    CParser::ValidateStrict(m_buffer->Ptr() + m_segment, m_buffer->Term(), POST_CONDITION);
}

void CEncoder::Encode(uint32_t stringId, va_list args) {
    Begin();
    TextContext* context = TextGetContext();
    if (IsSecured(context, stringId)) {
        LogMsg(2, u"Text: Encoding encrypted string (%u). Check this string's security field.",
               stringId);
        stringId = 0;
    }
    WriteNumber(stringId);
    WriteParams(args);
    Finish();
}

void CEncoder::EncodeFromCoded(const char16_t* codedString, va_list args) {
    ASSERTMSG(codedString, "codedString");
    Begin();
    const char16_t* source = CopyNumber(m_buffer, codedString);
    if (*source & WORD_BIT_MORE)
        CopyNumber(m_buffer, source);
    WriteParams(args);
    Finish();
}

void CEncoder::AppendCoded(const char16_t* codedString) {
    Begin();
    m_buffer->Append(codedString, StrLen(codedString));
    Finish();
}

namespace {

const char16_t* EncodeInto(TextBuffer* buffer, uint32_t stringId, va_list args) {
    CEncoder(buffer).Encode(stringId, args);
    return buffer->Ptr();
}

// An encode without parameters: an argument list holding only the closing 0.
const char16_t* EncodeNoParams(TextBuffer* buffer, uint32_t stringId, ...) {
    va_list args;
    va_start(args, stringId);
    const char16_t* result = EncodeInto(buffer, stringId, args);
    va_end(args);
    return result;
}

} // namespace

// An id without parameters always encodes alike while it is not secured, so its string is
// made once per context; a secured id takes the logging path every time.
const char16_t* TextEncode(uint32_t stringId) {
    constexpr size_t MAX_KEPT = 4096;
    TextContext* context = TextGetContext();
    if (IsSecured(context, stringId))
        return EncodeNoParams(ScratchEmpty(), stringId, 0u);
    auto& kept = context->encodedIds;
    const auto found = kept.find(stringId);
    if (found != kept.end())
        return found->second.c_str();
    const char16_t* coded = EncodeNoParams(ScratchEmpty(), stringId, 0u);
    if (kept.size() >= MAX_KEPT)
        return coded;
    return kept.emplace(stringId, coded).first->second.c_str();
}

const char16_t* TextEncodeParams(uint32_t stringId, ...) {
    va_list args;
    va_start(args, stringId);
    const char16_t* result = EncodeInto(ScratchEmpty(), stringId, args);
    va_end(args);
    return result;
}

const char16_t* TextEncodeCodedIdParams(const char16_t* codedString, ...) {
    ASSERTMSG(codedString, "codedString");
    TextBuffer* buffer = ScratchEmpty();
    va_list args;
    va_start(args, codedString);
    CEncoder(buffer).EncodeFromCoded(codedString, args);
    va_end(args);
    return buffer->Ptr();
}

const char16_t* TextConcatCoded(const char16_t* existing, const char16_t* codedString) {
    CheckAppended(codedString);
    TextBuffer* buffer = ScratchCopy(existing);
    CEncoder(buffer).AppendCoded(codedString);
    return buffer->Ptr();
}

const char16_t* TextAppend(const char16_t* existing, uint32_t stringId) {
    return EncodeNoParams(ScratchCopy(existing), stringId, 0u);
}

const char16_t* TextAppendParams(const char16_t* existing, uint32_t stringId, ...) {
    TextBuffer* buffer = ScratchCopy(existing);
    va_list args;
    va_start(args, stringId);
    const char16_t* result = EncodeInto(buffer, stringId, args);
    va_end(args);
    return result;
}

const char16_t* TextEncodeToBuffer(TextBuffer* buffer, uint32_t stringId) {
    ASSERT(buffer);
    buffer->Shrink(0);
    return EncodeNoParams(buffer, stringId, 0u);
}

const char16_t* TextEncodeParamsToBuffer(TextBuffer* buffer, uint32_t stringId, ...) {
    ASSERT(buffer);
    buffer->Shrink(0);
    va_list args;
    va_start(args, stringId);
    const char16_t* result = EncodeInto(buffer, stringId, args);
    va_end(args);
    return result;
}

const char16_t* TextAppendToBuffer(TextBuffer* buffer, uint32_t stringId) {
    ASSERT(buffer);
    CheckBuffer(buffer);
    return EncodeNoParams(buffer, stringId, 0u);
}

const char16_t* TextAppendParamsToBuffer(TextBuffer* buffer, uint32_t stringId, ...) {
    ASSERT(buffer);
    CheckBuffer(buffer);
    va_list args;
    va_start(args, stringId);
    const char16_t* result = EncodeInto(buffer, stringId, args);
    va_end(args);
    return result;
}

const char16_t* TextAppendCodedToBuffer(TextBuffer* buffer, const char16_t* codedString) {
    ASSERT(buffer);
    CheckBuffer(buffer);
    CheckAppended(codedString);
    CEncoder(buffer).AppendCoded(codedString);
    return buffer->Ptr();
}
