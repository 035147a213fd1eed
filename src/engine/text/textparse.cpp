// The coded-string parser. Validation walks a word range it must never leave: strict mode
// (strings the program built) turns a fault into the fault dump and a fatal assertion,
// non-strict mode (strings from outside) into a null result. The other walks run only on
// strings that validated, so their checks guard the program's own mistakes.
#include "engine/text/textint.h"

#include "base/rtl/log.h"
#include "base/rtl/str.h"

namespace {

// Marks the word range of one top-level parse for the fault dump.
class CParseScope {
public:
    // Parses that open a scope must not overlap on one context: the start mark has to be null on
    // entry and both pointers non-null for the destructor's asserts. Validate in non-strict mode,
    // Format, HighestId and Resolve open no scope, so they can run while another parse holds the
    // marks.
    CParseScope(const char16_t* data, const char16_t* term) : m_context(TextGetContext()) {
        ASSERTMSG(!m_context->parserDebugDataStart, "!context->parserDebugDataStart");
        ASSERTMSG(!m_context->parserDebugDataTerm, "!context->parserDebugDataTerm");
        m_context->parserDebugDataStart = data;
        m_context->parserDebugDataTerm = term;
    }
    ~CParseScope() {
        ASSERTMSG(m_context->parserDebugDataStart, "context->parserDebugDataStart");
        ASSERTMSG(m_context->parserDebugDataTerm, "context->parserDebugDataTerm");
        m_context->parserDebugDataStart = nullptr;
        m_context->parserDebugDataTerm = nullptr;
    }
    CParseScope(const CParseScope&) = delete;
    CParseScope& operator=(const CParseScope&) = delete;

private:
    TextContext* m_context;
};

// A failed check: fatal in strict mode, a null result otherwise.
#define PARSE_CHECK(cond, text)                                                                    \
    do {                                                                                           \
        if (!(cond)) {                                                                             \
            if (strict)                                                                            \
                CParser::Fault((text), __FILE__, __LINE__);                                        \
            return nullptr;                                                                        \
        }                                                                                          \
    } while (0)

// Checks of walks over validated strings.
#define WALK_CHECK(cond, text)                                                                     \
    do {                                                                                           \
        if (!(cond))                                                                               \
            CParser::Fault((text), __FILE__, __LINE__);                                            \
    } while (0)

// Eight words per row. Each takes four hex digits and a space, so the last one starts at offset 35
// and its six-character limit, terminator included, ends exactly at the 41 characters of line.
void DumpWords(const char16_t* first, const char16_t* term) {
    char16_t line[8 * 5 + 1];
    while (first < term) {
        unsigned used = 0;
        for (unsigned i = 0; i < 8 && first < term; ++i, ++first)
            used += unsigned(StrPrintf(line + used, 6, u"%04x ", unsigned(*first)));
        LogMsg(2, u"%s", line);
    }
    LogMsg(2, u"");
}

// Steps over one number without computing it. The high bit marks words that have a successor, so
// 0x8101 0x0105 is one number of two words. The range is tested before each read, because a number
// cut off at term would otherwise run on.
const char16_t* SkipNumber(const char16_t* data, const char16_t* term, bool strict) {
    for (;;) {
        PARSE_CHECK(data < term, "data < term");
        PARSE_CHECK(IsDigitWord(*data), "(*data & ~WORD_BIT_MORE) >= WORD_VALUE_BASE");
        if (!(*data++ & WORD_BIT_MORE))
            return data;
    }
}

// Characters through TERM_INTERMEDIATE; returns the position after it.
const char16_t* SkipLiteral(const char16_t* data, const char16_t* term, bool strict) {
    for (;;) {
        PARSE_CHECK(data < term, "data < term");
        const char16_t ch = *data++;
        // Words 0 and 2 to 9 are refused inside a literal, so a stray control word cannot pass as
        // a character; a line feed, 10, is the lowest one accepted.
        PARSE_CHECK((ch == TERM_INTERMEDIATE) || (ch >= STRING_CHAR_FIRST),
                    "(*data == TERM_INTERMEDIATE) || (*data >= STRING_CHAR_FIRST)");
        if (ch == TERM_INTERMEDIATE)
            return data;
    }
}

// One level, top or nested; returns the position after its terminator.
const char16_t* ValidateLevel(const char16_t* data, const char16_t* term, bool strict,
                              unsigned depth) {
    // Nesting comes from outside data too; a string nested this deep is refused, not recursed.
    PARSE_CHECK(depth < 256, "depth < 256");
    // Each pass takes one piece: a terminator, a literal run or a segment. For example 0x0105
    // 0x0101 0x0107 0x0000 reads as id 5, parameter type 1 with value 7, then the final
    // terminator. The same word can be a digit or a parameter type; its position decides.
    for (;;) {
        PARSE_CHECK(data < term, "data < term");
        const char16_t word = *data;
        if (word == TERM_INTERMEDIATE) {
            // An intermediate terminator closes a nested level, so something must follow it. At
            // the top level it yields a position short of term, which is why callers compare the
            // result with term.
            PARSE_CHECK(data + 1 < term, "data + 1 < term");
            return data + 1;
        }
        if (word == TERM_FINAL) {
            // The final terminator must be the last word of the range. If a nested level ends with
            // it, the enclosing level resumes at term and fails its own range check.
            PARSE_CHECK(data + 1 == term, "data + 1 == term");
            return data + 1;
        }
        if (word == CONCAT_LITERAL) {
            data = SkipLiteral(data + 1, term, strict);
            if (!data)
                return nullptr;
            continue;
        }
        // The mark is optional here because the first segment of a level goes without it. Words 4
        // to 0xFF also reach SkipNumber and fail there as digits.
        if (word == CONCAT_CODED)
            ++data;
        data = SkipNumber(data, term, strict);
        if (!data)
            return nullptr;
        // A second number directly after the id is the key, recognised by the high bit of its
        // first word. Parameter types and control words lack that bit, so a key takes at least two
        // words; a one-word key would be read as a parameter.
        if (data < term && (*data & WORD_BIT_MORE)) {
            data = SkipNumber(data, term, strict);
            if (!data)
                return nullptr;
        }
        PARSE_CHECK(data <= term, "data <= term");
        for (;;) {
            PARSE_CHECK(data < term, "data < term");
            const char16_t type = *data;
            // Words 0 to 3 end the parameter list but are left unread, since the outer loop has to
            // act on them.
            if (type <= CONCAT_LITERAL)
                break;
            ++data;
            if (IsParamSegment(type)) {
                // The nested call consumes its own terminator, so data comes back at the next
                // parameter type or at the segment's end word.
                data = ValidateLevel(data, term, strict, depth + 1);
            } else {
                PARSE_CHECK(IsParam(type), "IsParam(data)");
                if (IsParamLiteral(type)) {
                    data = SkipLiteral(data, term, strict);
                } else {
                    PARSE_CHECK(IsParamNumeric(type), "IsParamNumeric(data)");
                    data = SkipNumber(data, term, strict);
                }
            }
            if (!data)
                return nullptr;
        }
    }
}

// Walks of validated strings: one level at a time, the visitor told of every segment.
class CSegmentVisitor {
public:
    virtual void OnSegment(uint32_t /*id*/, uint64_t /*key*/) {} // before its parameters
    // The flag is true when at least one nested parameter string contains a segment; nested
    // strings made of literals alone leave it false.
    virtual void OnSegmentEnd(uint32_t /*id*/, bool /*nestedSegment*/) {}

protected:
    // Protected and non-virtual: visitors live on the stack of the function that starts the walk
    // and cannot be deleted through this base.
    ~CSegmentVisitor() = default;
};

class CSkipVisitor final : public CSegmentVisitor {};

// Declared ahead because the walk is mutually recursive: SkipParam calls WalkLevel, which gets
// back to SkipParam through WalkParams.
const char16_t* WalkLevel(const char16_t* data, CSegmentVisitor* visitor, bool* hasSegment);

// Takes data at a type word and returns the position after the value. Segments in a nested string
// go to a silent visitor, so a caller that needs to hear of them must handle segment parameters
// itself, as WalkParams does.
const char16_t* SkipParam(const char16_t* data) {
    const char16_t type = *data++;
    if (IsParamSegment(type)) {
        CSkipVisitor skip;
        bool nestedSegment = false;
        return WalkLevel(data, &skip, &nestedSegment);
    }
    if (IsParamLiteral(type)) {
        while (*data++ != TERM_INTERMEDIATE) {
        }
        return data;
    }
    WALK_CHECK(IsParamNumeric(type), "IsParamNumeric(data)");
    // Called for its advance of data; the value is dropped.
    CParser::ReadNumber(&data);
    return data;
}

// Expects data past any CONCAT_CODED. A segment without a key reports 0, and the result points at
// its first parameter or its end word.
const char16_t* SkipSegmentHead(const char16_t* data, uint32_t* id, uint64_t* key) {
    *id = CParser::ReadNumber(&data);
    *key = (*data & WORD_BIT_MORE) ? CParser::ReadNumber64(&data) : 0;
    return data;
}

// The parameters from data, nested strings walked; returns the segment's end word.
const char16_t* WalkParams(const char16_t* data, CSegmentVisitor* visitor, bool* nestedSegment) {
    // The end word is not consumed, unlike in WalkLevel, because it belongs to the enclosing
    // level. The flag is set but never cleared, so one nested segment among several parameters is
    // enough.
    while (*data > CONCAT_LITERAL) {
        if (IsParamSegment(*data))
            data = WalkLevel(data + 1, visitor, nestedSegment);
        else
            data = SkipParam(data);
    }
    return data;
}

// Returns the position after the level's terminator; *hasSegment when it holds a segment.
const char16_t* WalkLevel(const char16_t* data, CSegmentVisitor* visitor, bool* hasSegment) {
    // There are no range checks here: the walk relies on validation having proved that each
    // literal and level is terminated. The caller must set *hasSegment to false first, as a level
    // of literals leaves it untouched.
    for (;;) {
        const char16_t word = *data;
        if (word == TERM_FINAL || word == TERM_INTERMEDIATE)
            return data + 1;
        if (word == CONCAT_LITERAL) {
            ++data;
            while (*data++ != TERM_INTERMEDIATE) {
            }
            continue;
        }
        if (word == CONCAT_CODED)
            ++data;
        *hasSegment = true;
        uint32_t id;
        uint64_t key;
        data = SkipSegmentHead(data, &id, &key);
        visitor->OnSegment(id, key);
        // Fresh for each segment, so that a sibling's nested content does not count against this
        // one. Inner segments finish before the one that holds them.
        bool nestedSegment = false;
        data = WalkParams(data, visitor, &nestedSegment);
        visitor->OnSegmentEnd(id, nestedSegment);
    }
}

// Appends the ids of the segments whose nested parameters hold no segment.
class CCollectVisitor final : public CSegmentVisitor {
public:
    explicit CCollectVisitor(TArray<uint32_t>* ids) : m_ids(ids) {}
    // If segment 5 has a parameter holding segment 7, the end of 7 adds 7 and the end of 5 adds
    // nothing, because 5 cannot be formatted before 7 has become text. An id that occurs twice is
    // added twice.
    void OnSegmentEnd(uint32_t id, bool nestedSegment) override {
        if (!nestedSegment)
            m_ids->Add(id);
    }

private:
    TArray<uint32_t>* m_ids;
};

class CHighestIdVisitor final : public CSegmentVisitor {
public:
    void OnSegment(uint32_t id, uint64_t) override {
        if (id > m_highest)
            m_highest = id;
    }
    // Stays 0 for a string without segments.
    uint32_t m_highest = 0;
};

// The key of the last segment of an id, in reading order.
class CFindKeyVisitor final : public CSegmentVisitor {
public:
    explicit CFindKeyVisitor(uint32_t stringId) : m_stringId(stringId) {}
    void OnSegment(uint32_t id, uint64_t key) override {
        // Later matches overwrite earlier ones, even with 0 when the later segment has no key. A
        // result of 0 can also mean that the id does not occur.
        if (id == m_stringId)
            m_key = key;
    }
    uint32_t m_stringId;
    uint64_t m_key = 0;
};

// Whether the parameters from data hold no nested segment.
bool ParamsReady(const char16_t* data, TArray<uint32_t>* ids) {
    // The collector appends to the caller's list during the walk; shrinking back to this count
    // leaves the list as it was found.
    const unsigned kept = ids->Count();
    CCollectVisitor collect(ids);
    bool nestedSegment = false;
    WalkParams(data, &collect, &nestedSegment);
    ids->Shrink(kept);
    return !nestedSegment;
}

void CopyWords(TextBuffer* out, const char16_t* first, const char16_t* end) {
    out->Append(first, unsigned(end - first));
}

// The arguments that stay the same through the recursion. ids receives the segments that become
// ready in this pass.
struct SubstituteState {
    uint32_t stringId;
    const char16_t* text;
    TextBuffer* out;
    TArray<uint32_t>* ids;
};

// Copies one level to the output, terminator included, turning each ready segment of the wanted id
// into a literal. *substituted reports a replacement made at this level itself, *hasSegment a
// segment that remains in it; both are set but never cleared.
const char16_t* SubstituteLevel(SubstituteState& s, const char16_t* data, bool* substituted,
                                bool* hasSegment) {
    for (;;) {
        const char16_t word = *data;
        if (word == TERM_FINAL || word == TERM_INTERMEDIATE) {
            s.out->Add(word);
            return data + 1;
        }
        if (word == CONCAT_LITERAL) {
            const char16_t* start = data++;
            while (*data++ != TERM_INTERMEDIATE) {
            }
            CopyWords(s.out, start, data);
            continue;
        }
        // Kept from before the concat mark, so that a copied segment retains it while a replaced
        // one loses it to CONCAT_LITERAL.
        const char16_t* segmentStart = data;
        if (word == CONCAT_CODED)
            ++data;
        uint32_t id;
        uint64_t key;
        data = SkipSegmentHead(data, &id, &key);
        // A matching segment with unresolved nested segments is copied instead, since FormatParam
        // accepts nothing but literals in a nested string. It is replaced in a later pass, once
        // its inner segments are text.
        if (id == s.stringId && ParamsReady(data, s.ids)) {
            s.out->Add(CONCAT_LITERAL);
            // Format returns the segment's end word, so the loop resumes behind the parameters it
            // has used up. It ignores its term argument, hence the null.
            data = CParser::Format(data, nullptr, s.text, s.out);
            s.out->Add(TERM_INTERMEDIATE);
            *substituted = true;
            continue;
        }
        *hasSegment = true;
        CopyWords(s.out, segmentStart, data);
        // Both flags gather over all nested parameters of this segment. With 7 in one parameter
        // and 8 in another, replacing 7 leaves innerSegment true, and the id is reported when 8
        // has gone too.
        bool innerSubstituted = false;
        bool innerSegment = false;
        while (*data > CONCAT_LITERAL) {
            const char16_t* paramStart = data;
            if (IsParamSegment(*data)) {
                s.out->Add(*data);
                data = SubstituteLevel(s, data + 1, &innerSubstituted, &innerSegment);
            } else {
                data = SkipParam(data);
                CopyWords(s.out, paramStart, data);
            }
        }
        // Reported in the pass that removed the last inner segment. Without the innerSubstituted
        // test, segments that were ready all along would be added again on each pass.
        if (!innerSegment && innerSubstituted)
            s.ids->Add(id);
    }
}

// Decimal with "[sep]" between groups of three, then the number marker.
void FormatNumber(uint32_t value, TArray<char16_t>* out) {
    // Ten digits hold the largest 32-bit value, 4294967295. They are stored lowest first and
    // written from the top.
    char16_t digits[10];
    unsigned count = 0;
    uint32_t rest = value;
    // The body runs at least once, so that 0 gives one digit.
    do {
        const unsigned digit = rest % 10;
        ASSERTMSG(digit < 10, "digit < 10");
        digits[count++] = char16_t(u'0' + digit);
        rest /= 10;
    } while (rest);
    static const char16_t sep[] = u"[sep]";
    while (count) {
        out->Add(digits[--count]);
        // count is now the number of digits still to come. 1234567 has six left after the 1 and
        // three after the 4, giving 1[sep]234[sep]567[plur].
        if (count && !(count % 3))
            out->Append(sep, 5);
    }
    static const char16_t plur[] = u"[plur]";
    static const char16_t sing[] = u"[sing]";
    // Exactly 1 gets the singular marker; 0 takes the plural one.
    if (value == 1)
        out->Append(sing, 6);
    else
        out->Append(plur, 6);
}

// Placeholder number of the five characters after a '%': 1-6 numbers, 7-9 texts, 0 none.
unsigned PlaceholderIndex(const char16_t* name) {
    struct Token {
        uint32_t hash;
        unsigned index;
    };
    // Built once, on the first call. The order of the names gives the index, so a reordering would
    // change which parameter a placeholder picks.
    static const Token* const tokens = [] {
        static Token table[9];
        static const char16_t* const names[9] = {u"num1%", u"num2%", u"num3%", u"num4%", u"num5%",
                                                 u"num6%", u"str1%", u"str2%", u"str3%"};
        for (unsigned i = 0; i < 9; ++i)
            table[i] = {StrHashI(names[i], 5), i + 1};
        return table;
    }();
    // The closing '%' is among the five characters hashed, so the name has to end right there.
    const uint32_t hash = StrHashI(name, 5);
    for (unsigned i = 0; i < 9; ++i) {
        if (tokens[i].hash == hash)
            return tokens[i].index;
    }
    return 0;
}

void FormatParam(const char16_t* params, unsigned index, TArray<char16_t>* out) {
    for (const char16_t* data = params; *data > CONCAT_LITERAL; data = SkipParam(data)) {
        WALK_CHECK(IsParam(*data), "IsParam(data)");
        const unsigned type = unsigned(*data) - WORD_VALUE_BASE;
        // Numbers match their own type alone, while a text index takes a literal or a nested
        // string: str2 is index 8 and matches type 8 or 11. The first match is used; without one
        // the placeholder adds nothing.
        if (type != index && !(index >= 7 && index <= 9 && type == index + 3))
            continue;
        const char16_t* value = data + 1;
        if (IsParamNumeric(*data)) {
            FormatNumber(CParser::ReadNumber(&value), out);
        } else if (IsParamLiteral(*data)) {
            for (; *value != TERM_INTERMEDIATE; ++value)
                out->Add(*value);
        } else {
            // A nested string may consist of several literal runs, which are joined.
            // SubstituteLevel has checked through ParamsReady that no segment is left in it.
            while (*value != TERM_INTERMEDIATE) {
                WALK_CHECK(*value == CONCAT_LITERAL, "*data == CONCAT_LITERAL");
                for (++value; *value != TERM_INTERMEDIATE; ++value)
                    out->Add(*value);
                ++value;
            }
        }
        return;
    }
}

// Nesting in a resolve follows the string, which may come from outside: bounded.
const char16_t* ResolveLevel(const char16_t* data, const char16_t* term, unsigned first,
                             unsigned last, TextResolveFunc callback, TextBuffer* out,
                             unsigned depth);

// Copies parameters, but replaces numeric ones of types first to last by the text the callback
// gives for their value. A null return leaves partial output behind, which TextResolveParams
// discards.
const char16_t* ResolveParams(const char16_t* data, const char16_t* term, unsigned first,
                              unsigned last, TextResolveFunc callback, TextBuffer* out,
                              unsigned depth) {
    const bool strict = false;
    for (;;) {
        PARSE_CHECK(data < term, "data < term");
        const char16_t type = *data;
        if (type <= CONCAT_LITERAL)
            return data;
        const char16_t* start = data++;
        if (IsParamSegment(type)) {
            out->Add(type);
            data = ResolveLevel(data, term, first, last, callback, out, depth + 1);
        } else if (IsParamLiteral(type)) {
            data = SkipLiteral(data, term, strict);
            if (data)
                CopyWords(out, start, data);
        } else if (IsParam(type) && IsParamNumeric(type)) {
            // The number is bounds-checked here first, because ReadNumber below has no range to
            // stop at.
            const char16_t* end = SkipNumber(data, term, strict);
            if (!end)
                return nullptr;
            const unsigned t = unsigned(type) - WORD_VALUE_BASE;
            if (t < first || t > last) {
                CopyWords(out, start, end);
            } else {
                const uint32_t value = CParser::ReadNumber(&data);
                // A result becomes a nested string parameter, null an empty literal one. With
                // first 13, type 14 turns into 0x010B or 0x0108. StrLen leaves out the result's
                // final zero, and the TERM_INTERMEDIATE added below closes either form.
                const char16_t* result = callback(value);
                if (result) {
                    out->Add(char16_t(WORD_VALUE_BASE + 10 + (t - first)));
                    CopyWords(out, result, result + StrLen(result));
                } else {
                    out->Add(char16_t(WORD_VALUE_BASE + 7 + (t - first)));
                }
                out->Add(TERM_INTERMEDIATE);
            }
            // Needed for the copied number, where data still stands at the value.
            data = end;
        } else {
            return nullptr;
        }
        if (!data)
            return nullptr;
    }
}

const char16_t* ResolveLevel(const char16_t* data, const char16_t* term, unsigned first,
                             unsigned last, TextResolveFunc callback, TextBuffer* out,
                             unsigned depth) {
    const bool strict = false;
    // Levels 0 to 255 pass; a deeper one makes the whole resolve fail.
    PARSE_CHECK(depth < 256, "depth < 256");
    for (;;) {
        PARSE_CHECK(data < term, "data < term");
        const char16_t word = *data;
        // Either terminator is taken at any depth. A misplaced one is copied to the output and
        // caught when TextResolveParams validates the result.
        if (word == TERM_FINAL || word == TERM_INTERMEDIATE) {
            out->Add(word);
            return data + 1;
        }
        const char16_t* start = data;
        if (word == CONCAT_LITERAL) {
            data = SkipLiteral(data + 1, term, strict);
            if (!data)
                return nullptr;
            CopyWords(out, start, data);
            continue;
        }
        if (word == CONCAT_CODED)
            ++data;
        data = SkipNumber(data, term, strict);
        // The key is tried only if the id was read in full, so the single null test below covers
        // both numbers.
        if (data && data < term && (*data & WORD_BIT_MORE))
            data = SkipNumber(data, term, strict);
        if (!data)
            return nullptr;
        CopyWords(out, start, data);
        data = ResolveParams(data, term, first, last, callback, out, depth);
        if (!data)
            return nullptr;
    }
}

} // namespace

// The dump has to come first, as control does not return from the assertion. No destructor has run
// yet, so the marks of the current parse are still set.
void CParser::Fault(const char* expr, const char* file, int line) {
    LogFault();
    ErrAssertFailed(expr, file, line);
}

void CParser::LogFault() {
    TextContext* context = TextGetContext();
    LogMsg(2, u"Text parser data string:");
    if (context->parserDebugDataStart)
        DumpWords(context->parserDebugDataStart, context->parserDebugDataTerm);
    else
        LogMsg(2, u"");
    // Set only while Substitute runs, so other faults dump the coded string alone.
    if (context->substituteText) {
        LogMsg(2, u"Text parser substitute string %u:", context->substituteId);
        DumpWords(context->substituteText,
                  context->substituteText + StrLen(context->substituteText));
    }
}

// Wrapping modulo 2^64 and then 2^32 is wrapping modulo 2^32.
uint32_t CParser::ReadNumber(const char16_t** data) {
    return uint32_t(ReadNumber64(data));
}

// Most significant digit first, moving the caller's pointer past the number. 0x8101 0x0105 gives 1
// * 0x7F00 + 5 = 32517. Oversized numbers wrap, and the loop has no bound of its own, so the words
// must have been validated.
uint64_t CParser::ReadNumber64(const char16_t** data) {
    uint64_t value = 0;
    for (;;) {
        const char16_t word = *(*data)++;
        ASSERTMSG(IsDigitWord(word), "(value & ~WORD_BIT_MORE) >= WORD_VALUE_BASE");
        value = value * WORD_DIGIT_BASE + ((word & ~WORD_BIT_MORE) - WORD_VALUE_BASE);
        if (!(word & WORD_BIT_MORE))
            return value;
    }
}

// Returns the position after the top level's terminator. A non-null result alone does not prove
// that the range was used up; compare it with term.
const char16_t* CParser::Validate(const char16_t* data, const char16_t* term, bool strict) {
    if (!strict)
        return ValidateLevel(data, term, false, 0);
    CParseScope scope(data, term);
    return ValidateLevel(data, term, true, 0);
}

void CParser::ValidateStrict(const char16_t* data, const char16_t* term, const char* expr) {
    CParseScope scope(data, term);
    // An early intermediate terminator passes ValidateLevel but stops short of term. Faulting
    // inside the scope lets the dump show the words, with the caller's own expression as the
    // message.
    if (ValidateLevel(data, term, true, 0) != term)
        Fault(expr, __FILE__, __LINE__);
}

// Appends to ids without clearing it. term serves the fault dump alone; the walk stops at the
// terminator.
const char16_t* CParser::CollectIds(const char16_t* data, const char16_t* term,
                                    TArray<uint32_t>* ids) {
    CParseScope scope(data, term);
    CCollectVisitor collect(ids);
    bool hasSegment = false;
    return WalkLevel(data, &collect, &hasSegment);
}

uint64_t CParser::FindKey(const char16_t* data, const char16_t* term, uint32_t stringId) {
    CParseScope scope(data, term);
    CFindKeyVisitor find(stringId);
    bool hasSegment = false;
    WalkLevel(data, &find, &hasSegment);
    return find.m_key;
}

void CParser::Substitute(const char16_t* data, const char16_t* term, uint32_t stringId,
                         const char16_t* text, TextBuffer* out, TArray<uint32_t>* ids) {
    CParseScope scope(data, term);
    TextContext* context = TextGetContext();
    // Recorded for the fault dump and cleared before returning, so the context does not hold on to
    // the caller's text. The range check below runs while both are still set.
    context->substituteId = stringId;
    context->substituteText = text;
    SubstituteState state{stringId, text, out, ids};
    bool substituted = false;
    bool hasSegment = false;
    const char16_t* end = SubstituteLevel(state, data, &substituted, &hasSegment);
    WALK_CHECK(end <= term, "checkData < term");
    context->substituteId = 0;
    context->substituteText = nullptr;
}

// Expands text into out. "%%" gives one '%', an unknown name such as %xyz% is dropped, and a '%'
// with no partner ends the output there. Inserted values are not scanned again, so a '%' inside a
// parameter stays as it is.
const char16_t* CParser::Format(const char16_t* params, const char16_t* term, const char16_t* text,
                                TArray<char16_t>* out) {
    (void)term;
    const char16_t* t = text;
    while (*t) {
        if (*t != u'%') {
            out->Add(*t++);
            continue;
        }
        if (t[1] == u'%') {
            out->Add(u'%');
            t += 2;
            continue;
        }
        const unsigned index = PlaceholderIndex(t + 1);
        const char16_t* close = StrChr(t + 1, u'%');
        if (!close)
            break;
        t = close + 1;
        if (index)
            FormatParam(params, index, out);
    }
    // The parameters are walked separately because text may use them in any order, repeatedly or
    // not at all; the caller needs the end word either way.
    CSkipVisitor skip;
    bool nestedSegment = false;
    return WalkParams(params, &skip, &nestedSegment);
}

uint32_t CParser::HighestId(const char16_t* data) {
    CHighestIdVisitor highest;
    bool hasSegment = false;
    WalkLevel(data, &highest, &hasSegment);
    return highest.m_highest;
}

bool CParser::Resolve(const char16_t* data, const char16_t* term, unsigned firstType,
                      unsigned lastType, TextResolveFunc callback, TextBuffer* out) {
    return ResolveLevel(data, term, firstType, lastType, callback, out, 0) != nullptr;
}

int TextValidateCoded(const char16_t* codedString) {
    // The string must open with an id: empty strings and those starting with a literal or a concat
    // mark are refused.
    if (!codedString || !IsDigitWord(codedString[0]))
        return 0;
    // One past the zero that StrLen stops at, so the range includes the final terminator, as
    // ValidateLevel requires.
    const char16_t* term = codedString + StrLen(codedString) + 1;
    return CParser::Validate(codedString, term, false) == term ? 1 : 0;
}

const char16_t* TextResolveParams(const char16_t* codedString, unsigned firstType,
                                  unsigned lastType, TextResolveFunc callback) {
    ASSERT(codedString);
    ASSERT(callback);
    ASSERT(firstType >= TEXT_PARAM_REF1 && firstType <= lastType &&
           lastType <= TEXT_MAX_PARAM_TYPE);
    TextBuffer* buffer = TextGetScratchBuffer();
    buffer->Shrink(0);
    const char16_t* term = codedString + StrLen(codedString) + 1;
    const bool resolved =
        CParser::Resolve(codedString, term, firstType, lastType, callback, buffer);
    // Validated as a whole because the callback's words were copied in unchecked. On failure the
    // partial output is dropped and the encoding for 0 takes its place, so the caller still gets a
    // coded string.
    if (!resolved || CParser::Validate(buffer->Ptr(), buffer->Term(), false) != buffer->Term()) {
        buffer->Shrink(0);
        TextEncodeToBuffer(buffer, 0);
    }
    return buffer->Ptr();
}

#undef PARSE_CHECK
#undef WALK_CHECK
