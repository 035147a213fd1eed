// Profile text: one pass over the characters with six states, and the saved form.
#include "base/services/profileint.h"

#include "base/rtl/log.h"

namespace IProfile {

namespace {

enum class ParseState { Mark, Between, Comment, SectionName, KeyName, Values };

bool IsBlank(char16_t c) {
    return c == u' ' || c == u'\t' || c == u'\r' || c == u'\n';
}

bool IsLineEnd(char16_t c) {
    return c == u'\r' || c == u'\n';
}

// A ";" opens a comment only right after white space or the mark, so one inside a word
// stays an ordinary character.
bool OpensComment(char16_t c, char16_t prev) {
    return c == u';' && (IsBlank(prev) || prev == PROFILE_MARK);
}

class CProfileParser {
public:
    explicit CProfileParser(CProfile* profile) : m_profile(profile) {}
    void Parse(const char16_t* text, unsigned chars);

private:
    void Append(char16_t c, bool trailing);
    unsigned WordChars() const { return m_word.Count() - m_trailing; }
    void EndKey();
    void StoreValue();
    void EndValues();
    void Clear();

    CProfile* m_profile;
    ProfileSection* m_section = nullptr; // null: the empty-named section, made on first use
    ProfileKey* m_key = nullptr;
    TArray<char16_t> m_word; // the name or value being collected, unterminated
    unsigned m_trailing = 0; // white space at the end of m_word, dropped when it ends
    unsigned m_valueNum = 0;
    bool m_quoted = false;
};

void CProfileParser::Append(char16_t c, bool trailing) {
    m_word.Add(c);
    m_trailing = trailing ? m_trailing + 1 : 0;
}

void CProfileParser::Clear() {
    m_word.Shrink(0);
    m_trailing = 0;
}

void CProfileParser::EndKey() {
    if (!m_section)
        m_section = m_profile->AddSection(u"", 0);
    m_key = m_profile->AddKey(m_section, m_word.Ptr(), WordChars());
    Clear();
}

void CProfileParser::StoreValue() {
    m_profile->SetValue(m_key, m_valueNum, m_word.Ptr(), WordChars());
    Clear();
}

// An empty last value is not stored; an empty value before a comma is.
void CProfileParser::EndValues() {
    if (WordChars())
        StoreValue();
    Clear();
    m_quoted = false;
}

void CProfileParser::Parse(const char16_t* text, unsigned chars) {
    ParseState state = ParseState::Mark;
    char16_t prev = 0;
    for (unsigned i = 0; i < chars; prev = text[i++]) {
        const char16_t c = text[i];
        switch (state) {
        case ParseState::Mark:
            if (c != PROFILE_MARK) {
                LogMsg(2, u"Profile: Invalid unicode file");
                return;
            }
            state = ParseState::Between;
            break;
        case ParseState::Between:
            if (IsBlank(c))
                break;
            if (c == u'[') {
                Clear();
                state = ParseState::SectionName;
                break;
            }
            if (OpensComment(c, prev)) {
                state = ParseState::Comment;
                break;
            }
            Clear();
            state = ParseState::KeyName;
            [[fallthrough]];
        case ParseState::KeyName:
            if (c == u'=') {
                EndKey();
                m_valueNum = 0;
                m_quoted = false;
                state = ParseState::Values;
            } else if (IsLineEnd(c)) {
                EndKey();
                state = ParseState::Between;
            } else if (OpensComment(c, prev)) {
                EndKey();
                state = ParseState::Comment;
            } else {
                Append(c, IsBlank(c));
            }
            break;
        case ParseState::Comment:
            if (IsLineEnd(c))
                state = ParseState::Between;
            break;
        case ParseState::SectionName:
            if (c == u']' || IsLineEnd(c)) {
                m_section = m_profile->AddSection(m_word.Ptr(), m_word.Count());
                Clear();
                state = ParseState::Between;
            } else {
                m_word.Add(c);
            }
            break;
        case ParseState::Values:
            if (m_quoted) {
                if (c == u'"')
                    m_quoted = false;
                else if (c != u'\r')
                    Append(c, false);
            } else if (c == u'"') {
                m_quoted = true;
            } else if (c == u',') {
                StoreValue();
                ++m_valueNum;
            } else if (IsLineEnd(c)) {
                EndValues();
                state = ParseState::Between;
            } else if (OpensComment(c, prev)) {
                EndValues();
                state = ParseState::Comment;
            } else if (IsBlank(c)) {
                if (m_word.Count())
                    Append(c, true);
            } else {
                Append(c, false);
            }
            break;
        }
    }
    // The end of the text ends a pending key or value like a line end; a section header it
    // cuts off makes no section.
    if (state == ParseState::KeyName)
        EndKey();
    else if (state == ParseState::Values)
        EndValues();
}

void AppendText(TArray<char16_t>* text, const char16_t* piece) {
    if (piece)
        text->Append(piece, StrLen(piece));
}

} // namespace

void ProfileParseText(CProfile* profile, const char16_t* text, unsigned chars) {
    ASSERTMSG(profile && (text || !chars), "text");
    if (!chars) {
        LogMsg(2, u"Profile: Invalid unicode file");
        return;
    }
    CProfileParser parser(profile);
    parser.Parse(text, chars);
}

// Pieces are written whole: a long value is saved as it is, not cut to a line buffer.
void ProfileBuildText(const CProfile* profile, TArray<char16_t>* text) {
    ASSERTMSG(profile && text, "text");
    text->Reserve(text->Count() + PROFILE_SAVE_RESERVE);
    text->Add(PROFILE_MARK);
    for (const ProfileSection* section = profile->m_sections.Head(); section;
         section = profile->m_sections.Next(section)) {
        text->Add(u'[');
        AppendText(text, section->m_str);
        AppendText(text, u"]\r\n");
        for (const ProfileKey* key = section->m_keys.Head(); key; key = section->m_keys.Next(key)) {
            AppendText(text, key->m_str);
            text->Add(u'=');
            for (unsigned v = 0; v < key->m_values.Count(); ++v) {
                if (v)
                    text->Add(u',');
                AppendText(text, key->m_values[v]);
            }
            AppendText(text, u"\r\n");
        }
        AppendText(text, u"\r\n");
    }
}

} // namespace IProfile
