// Language fix-ups: the last pass of a decode joins the literal items into the final text
// and resolves the grammar markup in square brackets (articles, plural endings, digit
// separators, Korean particles, female forms). Tags in angle brackets pass through; a
// backslash makes the next character plain. The text comes from string files, so an
// unclosed bracket ends with the text and an unknown fix-up is shown as written.
#include "engine/text/textint.h"

#include "base/rtl/log.h"
#include "base/rtl/str.h"

#include <algorithm>

namespace {

constexpr uint32_t SPAN_TYPE_FIXUP = 0;
constexpr uint32_t SPAN_TYPE_TAG = 1;
constexpr uint32_t SPAN_TYPE_WORD = 2;
constexpr uint32_t SPAN_TYPE_TEXT = 3;

constexpr uint32_t FIXUP_TYPE_BOUNDARY = 0;
constexpr uint32_t FIXUP_TYPE_ESCAPE = 1;
constexpr uint32_t FIXUP_TYPE_FORM = 2;
constexpr uint32_t FIXUP_TYPE_PLURAL = 3;
constexpr uint32_t FIXUP_TYPE_MARKER = 4;
constexpr uint32_t FIXUP_TYPE_ARTICLE = 5;
constexpr uint32_t FIXUP_TYPE_PARTICLE = 6;

constexpr uint32_t POS_ANYWHERE = 2;
constexpr uint32_t LANG_ANY = 18;

// Name hashes (StrHashI) of the fix-ups.
enum : uint32_t {
    H_MALE_SUBJECT = 0x0477E01A,
    H_M = 0x0B81B762,
    H_PROPER = 0x0C5AEFEC,
    H_U = 0x0EE05402,
    H_E = 0x0EE05432,
    H_KO_GWA = 0x0F42F2A2,
    H_EINEM = 0x16B35BF5,
    H_PN = 0x1BFFDE88,
    H_PF = 0x25A194EB,
    H_DEN = 0x2BF9BD5E,
    H_AN = 0x2D1887E4,
    H_NOSEP = 0x2F8DE7BE,
    H_S = 0x33A5EAC2,
    H_UNDERSCORE = 0x37CA9163,
    H_F = 0x41CD9892,
    H_RBRACKET = 0x45FB21B0,
    H_KO_EUN = 0x46E6B73D,
    H_EN = 0x47988030,
    H_UN = 0x47988080,
    H_PLUR = 0x48D633B8,
    H_A = 0x5B0236BF,
    H_EINES = 0x5EAF9055,
    H_EL = 0x66DDF346,
    H_LBRACKET = 0x69D5F712,
    H_HI = 0x6E0D3F25,
    H_I = 0x6F0D9D1D,
    H_KO_EURO = 0x733972C1,
    H_ER = 0x7754090C,
    FIXUP_ESCAPE_AUTO_DIGIT_SEPARATOR = 0x782D2CF2,
    H_DER = 0x7A253792,
    H_FEMALE_SUBJECT = 0x7E23DCAA,
    H_FORM = 0x81FF8DB2,
    H_DES = 0x820B988D,
    H_EINEN = 0x86A175A2,
    H_NULL = 0x9439A742,
    H_N = 0x9BB7CEB3,
    H_SING = 0x9F439ECD,
    H_LE = 0x9FAFBBCC,
    H_P = 0x9FFDDB59,
    H_ES = 0xAF66AC63,
    H_EIN = 0xB3910700,
    H_THE = 0xC067241E,
    H_AL = 0xCFDDB272,
    H_PM = 0xD2D31168,
    H_DEM = 0xDBEFE72D,
    H_KO_I = 0xE55CD33A,
    H_IL = 0xE7DD7DAA,
    H_QUOTED = 0xE87B47C7,
    H_B = 0xE87B47E7,
    H_KO_EUL = 0xF29C088E,
    H_PL = 0xF327AD12,
    H_X = 0xF86832CC,
};

constexpr FixupData s_fixupTable[] = {
    {18, 4, H_MALE_SUBJECT, 1},
    {18, 4, H_M, 1},
    {18, 4, H_PROPER, 1},
    {18, 4, H_U, 1},
    {4, 3, H_E, 0},
    {3, 3, H_E, 0},
    {1, 6, H_KO_GWA, 2},
    {3, 5, H_EINEM, 2},
    {18, 4, H_PN, 1},
    {18, 4, H_PF, 1},
    {3, 5, H_DEN, 2},
    {0, 5, H_AN, 2},
    {18, 4, H_NOSEP, 1},
    {5, 3, H_S, 0},
    {0, 3, H_S, 0},
    {2, 3, H_S, 0},
    {3, 3, H_S, 0},
    {4, 3, H_UNDERSCORE, 0},
    {18, 4, H_F, 1},
    {18, 1, H_RBRACKET, 2},
    {1, 6, H_KO_EUN, 2},
    {3, 3, H_EN, 0},
    {5, 5, H_UN, 2},
    {2, 5, H_UN, 2},
    {4, 5, H_UN, 2},
    {18, 4, H_PLUR, 2},
    {4, 3, H_A, 0},
    {3, 5, H_EINES, 2},
    {5, 5, H_EL, 2},
    {18, 1, H_LBRACKET, 2},
    {4, 3, H_HI, 0},
    {4, 3, H_I, 0},
    {1, 6, H_KO_EURO, 2},
    {3, 3, H_ER, 0},
    {18, 1, FIXUP_ESCAPE_AUTO_DIGIT_SEPARATOR, 2},
    {3, 5, H_DER, 2},
    {18, 4, H_FEMALE_SUBJECT, 1},
    {18, 2, H_FORM, 0},
    {3, 5, H_DES, 2},
    {3, 5, H_EINEN, 2},
    {18, 1, H_NULL, 2},
    {3, 3, H_N, 0},
    {18, 4, H_N, 1},
    {18, 4, H_SING, 2},
    {2, 5, H_LE, 2},
    {18, 4, H_P, 1},
    {5, 3, H_ES, 0},
    {3, 5, H_EIN, 2},
    {0, 5, H_THE, 2},
    {2, 3, H_AL, 0},
    {18, 4, H_PM, 1},
    {3, 5, H_DEM, 2},
    {1, 6, H_KO_I, 2},
    {4, 5, H_IL, 2},
    {18, 3, H_QUOTED, 0},
    {18, 0, H_B, 2},
    {1, 6, H_KO_EUL, 2},
    {18, 3, H_PL, 0},
    {2, 3, H_X, 0},
};

enum Form { FORM_M, FORM_F, FORM_N, FORM_PM, FORM_PF, FORM_PN };

bool IsWordChar(char16_t ch) {
    return (ch >= u'0' && ch <= u'9') || (ch >= u'A' && ch <= u'Z') || (ch >= u'a' && ch <= u'z') ||
           ch >= 0x00C0;
}

bool IsVowel(char16_t ch) {
    static const char16_t vowels[] =
        u"aeiou\u00E0\u00E4\u00E8\u00EB\u00EC\u00EF\u00F2\u00F6\u00F9\u00FC";
    return ch && StrChr(vowels, ch);
}

bool IsDigit(char16_t ch) {
    return ch >= u'0' && ch <= u'9';
}

class CApply {
public:
    CApply(TextContext* context, TArray<char16_t>* out, const char16_t* source, unsigned language,
           unsigned playerSex)
        : m_spans(context->m_spanArray), m_out(out), m_source(source), m_language(language),
          m_playerSex(playerSex) {}

    void Split();
    void Lookup();
    void Output();

private:
    void AddSpan(const char16_t* first, const char16_t* last, uint32_t type);
    uint32_t SpanHash(const FixupSpan& span) const;
    void LogUnknown(const FixupSpan& span, uint32_t hash, uint32_t position) const;
    void CopySpan(const FixupSpan& span);
    void Apply(unsigned index);
    void ApplyAny(unsigned index, const FixupData* row);
    void ApplyEnglish(unsigned index, const FixupData* row);
    void ApplyFrench(unsigned index, const FixupData* row);
    void ApplyGerman(unsigned index, const FixupData* row);
    void ApplyItalian(unsigned index, const FixupData* row);
    void ApplySpanish(unsigned index, const FixupData* row);
    void ApplyKorean(unsigned index, const FixupData* row);
    bool ArticleDropped(unsigned index, const FixupData* row);
    void ItalianIl(unsigned index);
    void SpanishEl(unsigned index);
    void FrenchLe(unsigned index);
    void GermanArticle(unsigned index, uint32_t fixup);

    // Scans from the fix-up span at index.
    const FixupData* Row(unsigned index) const;
    bool IsMarker(unsigned index, uint32_t hash) const;
    bool IsStop(unsigned index) const;
    bool PluralBefore(unsigned index) const;
    bool PluralAfter(unsigned index) const;
    Form GenderAfter(unsigned index) const;
    Form FormAfter(unsigned index) const;
    bool MarkerAfter(unsigned index, uint32_t hash) const;
    const FixupSpan* NextWord(unsigned index) const;
    char16_t NextWordChar(unsigned index) const;
    unsigned ItalianClass(unsigned index) const;
    bool FemaleForm() const;
    void DropSpace(unsigned index);
    void RemoveTrailingWord();
    bool LastVowel() const;
    void Put(const char16_t* text);
    void PutQuoted(const FixupSpan& span);

    TArray<FixupSpan>& m_spans;
    TArray<char16_t>* m_out;
    const char16_t* m_source;
    unsigned m_language;
    unsigned m_playerSex;
};

void CApply::AddSpan(const char16_t* first, const char16_t* last, uint32_t type) {
    if (m_spans.Count() && type != SPAN_TYPE_FIXUP) {
        FixupSpan* top = m_spans.Top();
        if (top->spanType == type && top->last + 1 == first) {
            top->last = last;
            return;
        }
    }
    m_spans.Add({first, last, type, nullptr, false});
}

// Runs to the closing character, or to the end of the text when it never comes.
const char16_t* SpanEnd(const char16_t* open, char16_t close) {
    const char16_t* p = open + 1;
    while (*p && *p != close)
        ++p;
    return *p ? p : p - 1;
}

void CApply::Split() {
    const char16_t* p = m_source;
    while (*p) {
        const char16_t ch = *p;
        const char16_t* last = p;
        uint32_t type;
        if (ch == TERM_INTERMEDIATE || ch == CONCAT_LITERAL) {
            type = SPAN_TYPE_TEXT;
        } else if (ch == u'\\') {
            type = SPAN_TYPE_TEXT;
            if (p[1])
                last = p + 1;
        } else if (ch == u'[') {
            type = SPAN_TYPE_FIXUP;
            last = SpanEnd(p, u']');
        } else if (ch == u'<') {
            type = SPAN_TYPE_TAG;
            last = SpanEnd(p, u'>');
        } else {
            type = IsWordChar(ch) ? SPAN_TYPE_WORD : SPAN_TYPE_TEXT;
        }
        AddSpan(p, last, type);
        p = last + 1;
    }
}

uint32_t CApply::SpanHash(const FixupSpan& span) const {
    const char16_t* nameStart = span.first + 1;
    const bool closed = *span.last == u']' && span.last > span.first;
    const char16_t* nameEnd = closed ? span.last : span.last + 1;
    if (closed && nameEnd - nameStart >= 2 && nameEnd[-1] == u'"') {
        const char16_t* quote = nameStart;
        while (*quote != u'"')
            ++quote;
        nameEnd = quote + 1;
    }
    if (nameEnd <= nameStart)
        return 0;
    return StrHashI(nameStart, unsigned(nameEnd - nameStart));
}

void CApply::LogUnknown(const FixupSpan& span, uint32_t hash, uint32_t position) const {
    char16_t name[16];
    const unsigned chars = std::min(unsigned(span.last - span.first + 1), 15u);
    StrCopy(name, span.first, chars + 1);
    char nameUtf8[64];
    StrToUtf8(nameUtf8, name, sizeof(nameUtf8));
    LogMsg(2, u"Invalid text fixup %S hash %u language %u position %u", nameUtf8, hash, m_language,
           position);
    TArray<char> source;
    source.SetCount(StrUtf8Bytes(m_source, STR_ALL));
    StrToUtf8(source.Ptr(), m_source, source.Count());
    LogMsg(2, u"in text string \"%S\"", source.Ptr());
}

void CApply::Lookup() {
    uint32_t position = 1;
    for (FixupSpan& span : m_spans) {
        if (span.spanType == SPAN_TYPE_FIXUP) {
            const uint32_t hash = SpanHash(span);
            const FixupData* row = CFixupLookup(hash, m_language, position);
            if (!row && m_language != LANG_ENGLISH)
                row = CFixupLookup(hash, LANG_ENGLISH, position);
            if (row) {
                span.fixupData = row;
                continue;
            }
            LogUnknown(span, hash, position);
            span.spanType = SPAN_TYPE_TEXT;
        }
        position = span.spanType == SPAN_TYPE_WORD ? 0 : 1;
    }
}

void CApply::CopySpan(const FixupSpan& span) {
    bool escaped = false;
    bool dropping = span.dropFirst;
    for (const char16_t* p = span.first; p <= span.last; ++p) {
        const char16_t ch = *p;
        if (ch == TERM_INTERMEDIATE || ch == CONCAT_LITERAL)
            continue;
        if (dropping) {
            dropping = false;
            if (ch == u' ')
                continue;
        }
        if (ch == u'\\' && !escaped) {
            escaped = true;
            continue;
        }
        escaped = false;
        ASSERTMSG(ch >= STRING_CHAR_FIRST, "ch >= STRING_CHAR_FIRST");
        m_out->Add(ch);
    }
}

void CApply::Output() {
    for (unsigned i = 0; i < m_spans.Count(); ++i) {
        if (m_spans[i].spanType == SPAN_TYPE_FIXUP)
            Apply(i);
        else
            CopySpan(m_spans[i]);
    }
}

const FixupData* CApply::Row(unsigned index) const {
    const FixupSpan& span = m_spans[index];
    return span.spanType == SPAN_TYPE_FIXUP ? span.fixupData : nullptr;
}

bool CApply::IsMarker(unsigned index, uint32_t hash) const {
    const FixupData* row = Row(index);
    return row && row->type == FIXUP_TYPE_MARKER && row->fixup == hash;
}

bool CApply::IsStop(unsigned index) const {
    const FixupData* row = Row(index);
    return row && (row->type == FIXUP_TYPE_BOUNDARY || row->type == FIXUP_TYPE_ARTICLE);
}

bool CApply::PluralBefore(unsigned index) const {
    for (unsigned i = index; i-- > 0;) {
        if (!Row(i))
            continue;
        if (IsStop(i) || IsMarker(i, H_SING))
            return false;
        if (IsMarker(i, H_PN) || IsMarker(i, H_PF) || IsMarker(i, H_PLUR) || IsMarker(i, H_P) ||
            IsMarker(i, H_PM))
            return true;
    }
    return false;
}

bool StartsWithDigit(const FixupSpan& span) {
    return IsDigit(*span.first);
}

bool CApply::PluralAfter(unsigned index) const {
    bool wordPassed = false;
    for (unsigned i = index + 1; i < m_spans.Count(); ++i) {
        if (m_spans[i].spanType == SPAN_TYPE_WORD && !StartsWithDigit(m_spans[i]))
            wordPassed = true;
        if (!Row(i))
            continue;
        if (IsStop(i) || IsMarker(i, H_SING))
            return false;
        if (IsMarker(i, H_PN) || IsMarker(i, H_PF) || IsMarker(i, H_P) || IsMarker(i, H_PM))
            return true;
        if (IsMarker(i, H_PLUR) && !wordPassed)
            return true;
    }
    return false;
}

Form CApply::GenderAfter(unsigned index) const {
    for (unsigned i = index + 1; i < m_spans.Count(); ++i) {
        if (!Row(i))
            continue;
        if (IsStop(i))
            return FORM_N;
        if (IsMarker(i, H_M) || IsMarker(i, H_PM))
            return FORM_M;
        if (IsMarker(i, H_F) || IsMarker(i, H_PF))
            return FORM_F;
        if (IsMarker(i, H_N) || IsMarker(i, H_PN))
            return FORM_N;
    }
    return FORM_N;
}

Form CApply::FormAfter(unsigned index) const {
    static const struct {
        uint32_t hash;
        Form form;
    } forms[] = {{H_M, FORM_M},   {H_F, FORM_F},   {H_N, FORM_N},
                 {H_PM, FORM_PM}, {H_PF, FORM_PF}, {H_PN, FORM_PN}};
    bool found = false;
    Form form = FORM_N;
    bool plural = false;
    bool wordPassed = false;
    for (unsigned i = index + 1; i < m_spans.Count(); ++i) {
        if (m_spans[i].spanType == SPAN_TYPE_WORD && !StartsWithDigit(m_spans[i]))
            wordPassed = true;
        if (!Row(i))
            continue;
        if (IsStop(i))
            break;
        for (const auto& entry : forms) {
            if (!found && IsMarker(i, entry.hash)) {
                found = true;
                form = entry.form;
            }
        }
        if (IsMarker(i, H_PLUR) && !wordPassed)
            plural = true;
        if (IsMarker(i, H_P))
            plural = true;
        if (IsMarker(i, H_SING))
            plural = false;
    }
    if (plural && form <= FORM_N)
        form = Form(form + FORM_PM);
    return form;
}

bool CApply::MarkerAfter(unsigned index, uint32_t hash) const {
    for (unsigned i = index + 1; i < m_spans.Count(); ++i) {
        if (!Row(i))
            continue;
        if (IsStop(i))
            return false;
        if (IsMarker(i, hash))
            return true;
    }
    return false;
}

const FixupSpan* CApply::NextWord(unsigned index) const {
    for (unsigned i = index + 1; i < m_spans.Count(); ++i) {
        if (m_spans[i].spanType == SPAN_TYPE_WORD)
            return &m_spans[i];
    }
    return nullptr;
}

char16_t CApply::NextWordChar(unsigned index) const {
    const FixupSpan* word = NextWord(index);
    return word ? CharToLower(*word->first) : 0;
}

unsigned CApply::ItalianClass(unsigned index) const {
    const FixupSpan* word = NextWord(index);
    if (!word)
        return 3;
    const char16_t c0 = CharToLower(word->first[0]);
    const char16_t c1 = word->first < word->last ? CharToLower(word->first[1]) : 0;
    if (IsVowel(c0) || c0 == u'h' || c0 == u'y') {
        const bool iGlide = c0 == u'i' || c0 == 0x00EC || c0 == 0x00EF;
        return iGlide && IsVowel(c1) ? 2 : 1;
    }
    if ((c0 == u'g' && c1 == u'n') || (c0 == u'p' && (c1 == u'n' || c1 == u's')) || c0 == u'x' ||
        c0 == u'z' || (c0 == u's' && !IsVowel(c1)))
        return 2;
    return 0;
}

bool CApply::FemaleForm() const {
    for (unsigned i = 0; i < m_spans.Count(); ++i) {
        if (IsMarker(i, H_FEMALE_SUBJECT))
            return true;
        if (IsMarker(i, H_MALE_SUBJECT))
            return false;
    }
    return m_playerSex != 0;
}

void CApply::DropSpace(unsigned index) {
    if (index + 1 >= m_spans.Count())
        return;
    FixupSpan& next = m_spans[index + 1];
    if (next.spanType != SPAN_TYPE_TEXT)
        return;
    const char16_t* p = next.first;
    while (p < next.last && (*p == TERM_INTERMEDIATE || *p == CONCAT_LITERAL))
        ++p;
    if (*p == u' ')
        next.dropFirst = true;
}

void CApply::RemoveTrailingWord() {
    while (m_out->Count() && IsWordChar(*m_out->Top()))
        m_out->Pop();
}

bool CApply::LastVowel() const {
    return m_out->Count() && IsVowel(CharToLower(*m_out->Top()));
}

void CApply::Put(const char16_t* text) {
    m_out->Append(text, StrLen(text));
}

void CApply::PutQuoted(const FixupSpan& span) {
    const char16_t* open = span.first;
    while (open < span.last && *open != u'"')
        ++open;
    const char16_t* close = span.last;
    if (*close == u']')
        --close;
    for (const char16_t* p = open + 1; p < close; ++p)
        m_out->Add(*p);
}

void CApply::Apply(unsigned index) {
    const FixupSpan& span = m_spans[index];
    ASSERTMSG(span.spanType == SPAN_TYPE_FIXUP, "currSpan->spanType == SPAN_TYPE_FIXUP");
    const FixupData* row = span.fixupData;
    switch (row->language) {
    case LANG_ANY:
        return ApplyAny(index, row);
    case LANG_ENGLISH:
        return ApplyEnglish(index, row);
    case LANG_KOREAN:
        return ApplyKorean(index, row);
    case LANG_FRENCH:
        return ApplyFrench(index, row);
    case LANG_GERMAN:
        return ApplyGerman(index, row);
    case LANG_ITALIAN:
        return ApplyItalian(index, row);
    case LANG_SPANISH:
        return ApplySpanish(index, row);
    default:
        FATAL("row->language");
    }
}

void CApply::ApplyAny(unsigned index, const FixupData* row) {
    switch (row->type) {
    case FIXUP_TYPE_BOUNDARY:
    case FIXUP_TYPE_MARKER:
        return;
    case FIXUP_TYPE_ESCAPE:
        if (row->fixup == H_LBRACKET) {
            Put(u"[");
        } else if (row->fixup == H_RBRACKET) {
            Put(u"]");
        } else if (row->fixup != H_NULL) {
            ASSERTMSG(row->fixup == FIXUP_ESCAPE_AUTO_DIGIT_SEPARATOR,
                      "currSpan->fixupData->fixup == FIXUP_ESCAPE_AUTO_DIGIT_SEPARATOR");
            for (unsigned i = index; i-- > 0;) {
                if (m_spans[i].spanType == SPAN_TYPE_TEXT || IsStop(i))
                    break;
                if (IsMarker(i, H_NOSEP))
                    return;
            }
            const bool dot = m_language >= LANG_FRENCH && m_language <= LANG_SPANISH;
            Put(dot ? u"." : u",");
        }
        return;
    case FIXUP_TYPE_FORM:
        if (FemaleForm()) {
            RemoveTrailingWord();
            PutQuoted(m_spans[index]);
        }
        return;
    case FIXUP_TYPE_PLURAL:
        if (PluralBefore(index)) {
            RemoveTrailingWord();
            PutQuoted(m_spans[index]);
        }
        return;
    default:
        FATAL("currSpan->fixupData->type");
    }
}

void CApply::ApplyEnglish(unsigned index, const FixupData* row) {
    if (row->type == FIXUP_TYPE_PLURAL) {
        if (PluralBefore(index))
            Put(u"s");
        return;
    }
    ASSERTMSG(row->type == FIXUP_TYPE_ARTICLE, "currSpan->fixupData->type == FIXUP_TYPE_ARTICLE");
    if (MarkerAfter(index, H_PROPER) || MarkerAfter(index, H_U)) {
        DropSpace(index);
        return;
    }
    if (row->fixup == H_THE) {
        Put(u"the");
        return;
    }
    const char16_t first = NextWordChar(index);
    if (!first)
        Put(u"a(n)");
    else if (StrChr(u"8aeiou", first))
        Put(u"an");
    else
        Put(u"a");
}

// An article before a noun marked u: nothing, and no space after it.
bool CApply::ArticleDropped(unsigned index, const FixupData* row) {
    ASSERTMSG(row->type == FIXUP_TYPE_ARTICLE, "currSpan->fixupData->type == FIXUP_TYPE_ARTICLE");
    if (!MarkerAfter(index, H_U))
        return false;
    DropSpace(index);
    return true;
}

void CApply::FrenchLe(unsigned index) {
    if (PluralAfter(index)) {
        Put(u"les");
        return;
    }
    const char16_t first = NextWordChar(index);
    if (first && StrChr(u"aeiouy", first)) {
        Put(u"l'");
        DropSpace(index);
        return;
    }
    static const char16_t* const forms[] = {u"le", u"la", u"le(la)"};
    Put(forms[GenderAfter(index)]);
}

void CApply::ApplyFrench(unsigned index, const FixupData* row) {
    if (row->type == FIXUP_TYPE_PLURAL) {
        if (!PluralBefore(index))
            return;
        if (row->fixup == H_S) {
            Put(u"s");
        } else if (row->fixup == H_X) {
            Put(u"x");
        } else if (m_out->Count() && *m_out->Top() == u'l') {
            m_out->Pop();
            Put(u"ax");
        }
        return;
    }
    if (ArticleDropped(index, row))
        return;
    if (row->fixup == H_LE || MarkerAfter(index, H_PROPER)) {
        FrenchLe(index);
        return;
    }
    if (PluralAfter(index)) {
        Put(u"des");
        return;
    }
    static const char16_t* const forms[] = {u"un", u"une", u"un(e)"};
    Put(forms[GenderAfter(index)]);
}

// Definite articles by gender: m, f, n, then the plural.
void CApply::GermanArticle(unsigned index, uint32_t fixup) {
    static const struct {
        uint32_t hash;
        const char16_t* forms[4];
    } articles[] = {{H_DER, {u"der", u"die", u"das", u"die"}},
                    {H_DEN, {u"den", u"die", u"das", u"die"}},
                    {H_DEM, {u"dem", u"der", u"dem", u"den"}},
                    {H_DES, {u"des", u"der", u"des", u"der"}}};
    for (const auto& article : articles) {
        if (article.hash != fixup)
            continue;
        Put(PluralAfter(index) ? article.forms[3] : article.forms[GenderAfter(index)]);
        return;
    }
}

void CApply::ApplyGerman(unsigned index, const FixupData* row) {
    if (row->type == FIXUP_TYPE_PLURAL) {
        static const struct {
            uint32_t hash;
            const char16_t* ending;
        } endings[] = {{H_E, u"e"}, {H_S, u"s"}, {H_EN, u"en"}, {H_ER, u"er"}, {H_N, u"n"}};
        if (!PluralBefore(index))
            return;
        for (const auto& entry : endings) {
            if (entry.hash == row->fixup)
                Put(entry.ending);
        }
        return;
    }
    if (ArticleDropped(index, row))
        return;
    static const struct {
        uint32_t hash;
        uint32_t definite;
        const char16_t* forms[3];
    } indefinite[] = {{H_EIN, H_DER, {u"ein", u"eine", u"ein"}},
                      {H_EINEN, H_DEN, {u"einen", u"eine", u"ein"}},
                      {H_EINEM, H_DEM, {u"einem", u"einer", u"einem"}},
                      {H_EINES, H_DES, {u"eines", u"einer", u"eines"}}};
    for (const auto& article : indefinite) {
        if (article.hash != row->fixup)
            continue;
        if (MarkerAfter(index, H_PROPER)) {
            GermanArticle(index, article.definite);
        } else if (PluralAfter(index)) {
            DropSpace(index);
        } else {
            Put(article.forms[GenderAfter(index)]);
        }
        return;
    }
    GermanArticle(index, row->fixup);
}

void CApply::ItalianIl(unsigned index) {
    const unsigned initial = ItalianClass(index);
    if (initial == 3)
        return;
    const Form form = FormAfter(index);
    if (form == FORM_PF) {
        Put(u"le");
        return;
    }
    if (initial == 0) {
        Put(form == FORM_F ? u"la" : form == FORM_PM ? u"i" : u"il");
    } else if (initial == 1) {
        if (form == FORM_PM) {
            Put(u"gli");
        } else {
            Put(u"l'");
            DropSpace(index);
        }
    } else {
        Put(form == FORM_F ? u"la" : form == FORM_PM ? u"gli" : u"lo");
    }
}

void CApply::ApplyItalian(unsigned index, const FixupData* row) {
    if (row->type == FIXUP_TYPE_PLURAL) {
        if (!PluralBefore(index) || !LastVowel())
            return;
        m_out->Pop();
        static const struct {
            uint32_t hash;
            const char16_t* ending;
        } endings[] = {{H_E, u"e"}, {H_A, u"a"}, {H_I, u"i"}, {H_HI, u"hi"}};
        for (const auto& entry : endings) {
            if (entry.hash == row->fixup)
                Put(entry.ending);
        }
        return;
    }
    if (ArticleDropped(index, row))
        return;
    if (row->fixup == H_IL || MarkerAfter(index, H_PROPER)) {
        ItalianIl(index);
        return;
    }
    const unsigned initial = ItalianClass(index);
    if (initial == 3)
        return;
    const Form form = FormAfter(index);
    if (form == FORM_PF) {
        Put(u"delle");
    } else if (initial == 0) {
        Put(form == FORM_PM ? u"dei" : form == FORM_F ? u"una" : u"un");
    } else if (initial == 1) {
        if (form == FORM_F) {
            Put(u"un'");
            DropSpace(index);
        } else {
            Put(form == FORM_PM ? u"degli" : u"un");
        }
    } else {
        Put(form == FORM_F ? u"una" : form == FORM_PM ? u"degli" : u"uno");
    }
}

void CApply::SpanishEl(unsigned index) {
    const Form form = FormAfter(index);
    Put(form == FORM_PF ? u"las" : form == FORM_F ? u"la" : form == FORM_PM ? u"los" : u"el");
}

void CApply::ApplySpanish(unsigned index, const FixupData* row) {
    if (row->type == FIXUP_TYPE_PLURAL) {
        if (PluralBefore(index))
            Put(row->fixup == H_ES ? u"es" : u"s");
        return;
    }
    if (ArticleDropped(index, row))
        return;
    if (row->fixup == H_EL || MarkerAfter(index, H_PROPER)) {
        SpanishEl(index);
        return;
    }
    const Form form = FormAfter(index);
    Put(form == FORM_PF ? u"unas" : form == FORM_F ? u"una" : form == FORM_PM ? u"unos" : u"un");
}

void CApply::ApplyKorean(unsigned index, const FixupData* row) {
    ASSERTMSG(row->type == FIXUP_TYPE_PARTICLE, "currSpan->fixupData->type == FIXUP_TYPE_PARTICLE");
    static const struct {
        uint32_t hash;
        const char16_t* forms[3];
    } particles[] = {{H_KO_I, {u"\uC774", u"\uAC00", u"\uC774(\uAC00)"}},
                     {H_KO_EUN, {u"\uC740", u"\uB294", u"\uC740(\uB294)"}},
                     {H_KO_EUL, {u"\uC744", u"\uB97C", u"\uC744(\uB97C)"}},
                     {H_KO_GWA, {u"\uACFC", u"\uC640", u"\uACFC(\uC640)"}},
                     {H_KO_EURO, {u"\uC73C\uB85C", u"\uB85C", u"(\uC73C)\uB85C"}}};
    unsigned particleClass = 2;
    for (unsigned i = index; i-- > 0;) {
        if (m_spans[i].spanType != SPAN_TYPE_WORD)
            continue;
        const char16_t last = *m_spans[i].last;
        if (last >= 0xAC00 && last <= 0xD7A3)
            particleClass = (last - 0xAC00) % 28 ? 0 : 1;
        else if (IsDigit(last))
            particleClass = StrChr(u"013678", last) ? 0 : 1;
        break;
    }
    for (const auto& particle : particles) {
        if (particle.hash == row->fixup)
            Put(particle.forms[particleClass]);
    }
}

} // namespace

const FixupData* FixupTable(unsigned* count) {
    *count = sizeof(s_fixupTable) / sizeof(s_fixupTable[0]);
    return s_fixupTable;
}

const FixupData* CFixupLookup(uint32_t hash, unsigned language, unsigned position) {
    const FixupData* end = s_fixupTable + sizeof(s_fixupTable) / sizeof(s_fixupTable[0]);
    const FixupData* row = std::lower_bound(
        s_fixupTable, end, hash, [](const FixupData& r, uint32_t h) { return r.fixup < h; });
    for (; row < end && row->fixup == hash; ++row) {
        const bool languageMatches =
            row->language == language || row->language == LANG_ANY || language == LANG_ANY;
        const bool positionMatches =
            row->position == position || row->position == POS_ANYWHERE || position == POS_ANYWHERE;
        if (languageMatches && positionMatches)
            return row;
    }
    return nullptr;
}

void CFixup::Apply(TextContext* context, TArray<char16_t>* dest, const char16_t* source,
                   unsigned language, unsigned playerSex) {
    ASSERTMSG(!context->m_spanArray.Count(), "!m_spanArray.Count()");
    CApply apply(context, dest, source, language, playerSex);
    apply.Split();
    apply.Lookup();
    apply.Output();
    dest->Add(0);
    context->m_spanArray.Shrink(0);
    ASSERTMSG(!context->m_spanArray.Count(), "!m_spanArray.Count()");
}
