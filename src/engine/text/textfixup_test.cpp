#include "engine/text/texttest.h"

#include <functional>
#include <set>

using texttest::Utf8;

namespace {

class TextFixup : public texttest::TextTest {
protected:
    // The text as one literal item, through the fix-ups.
    std::u16string Apply(const std::u16string& text, unsigned language, unsigned sex = 0) {
        std::u16string source;
        source += CONCAT_LITERAL;
        source += text;
        source += TERM_INTERMEDIATE;
        source += TERM_FINAL;
        TArray<char16_t> dest;
        CFixup::Apply(TextGetContext(), &dest, source.c_str(), language, sex);
        EXPECT_EQ(TextGetContext()->m_spanArray.Count(), 0u);
        EXPECT_TRUE(dest.Count() && !*dest.Top());
        return std::u16string(dest.Ptr(), dest.Count() - 1);
    }
};

struct FixupCase {
    unsigned language;
    unsigned sex;
    std::u16string text;
    std::u16string expected;
};

void RunCases(const std::vector<FixupCase>& cases,
              const std::function<std::u16string(const FixupCase&)>& apply) {
    for (const FixupCase& c : cases)
        EXPECT_EQ(Utf8(apply(c)), Utf8(c.expected))
            << "language " << c.language << ": " << Utf8(c.text);
}

TEST_F(TextFixup, AnyLanguage) {
    RunCases(
        {
            {0, 0, u"1[sep]234[sep]567[plur]", u"1,234,567"},
            {3, 0, u"1[sep]234[sep]567[plur]", u"1.234.567"},
            {2, 0, u"12[sep]345[plur]", u"12.345"},
            {6, 0, u"12[sep]345[plur]", u"12,345"},
            {0, 0, u"[nosep]1[sep]234[sep]567[plur]", u"1234567"},
            {0, 0, u"[nosep] 1[sep]234[plur]", u" 1,234"},
            {0, 0, u"[lbracket]x[rbracket][null][b]", u"[x]"},
            {0, 0, u"\\[the] x \\\\ y", u"[the] x \\ y"},
            {0, 0, u"<c=#fff>[an] apple</c>", u"<c=#fff>an apple</c>"},
            {0, 1, u"He[f:\"She\"] wins", u"She wins"},
            {0, 0, u"He[f:\"She\"] wins", u"He wins"},
            {0, 0, u"[gqdyoqc]He[f:\"She\"] wins", u"She wins"},
            {0, 1, u"[5lce86]He[f:\"She\"] wins", u"He wins"},
            {0, 1, u"[5lce86][gqdyoqc]He[f:\"She\"] wins", u"He wins"},
            {0, 0, u"2[plur] Mouse[\"Mice\"]", u"2 Mice"},
            {0, 0, u"1[sing] Mouse[\"Mice\"]", u"1 Mouse"},
            {0, 0, u"2[plur] Goose[pl:\"Geese\"]", u"2 Geese"},
            // Languages without rows of their own fall back to English.
            {6, 0, u"[the] gate", u"the gate"},
            {1, 0, u"2[plur] gate[s]", u"2 gates"},
        },
        [&](const FixupCase& c) { return Apply(c.text, c.language, c.sex); });
}

TEST_F(TextFixup, English) {
    RunCases(
        {
            {0, 0, u"[an] apple", u"an apple"},
            {0, 0, u"[an] Apple", u"an Apple"},
            {0, 0, u"[an] sword", u"a sword"},
            {0, 0, u"[an] 8 swords", u"an 8 swords"},
            {0, 0, u"take [an]", u"take a(n)"},
            {0, 0, u"[the] sword", u"the sword"},
            {0, 0, u"[the] [proper]Tolvanor", u"Tolvanor"},
            {0, 0, u"[an] [u]water", u"water"},
            {0, 0, u"1[sing] sword[s]", u"1 sword"},
            {0, 0, u"2[plur] sword[s]", u"2 swords"},
        },
        [&](const FixupCase& c) { return Apply(c.text, c.language, c.sex); });
}

TEST_F(TextFixup, French) {
    RunCases(
        {
            {2, 0, u"[un] [m]chat", u"un chat"},
            {2, 0, u"[un] [f]maison", u"une maison"},
            {2, 0, u"[un] chose", u"un(e) chose"},
            {2, 0, u"[un] [pf]maisons", u"des maisons"},
            {2, 0, u"[un] [proper][f]Marie", u"la Marie"},
            {2, 0, u"[le] [f]maison", u"la maison"},
            {2, 0, u"[le] [m]arbre", u"l'arbre"},
            {2, 0, u"[le] [pm]chats", u"les chats"},
            {2, 0, u"[le] [u]Paris", u"Paris"},
            {2, 0, u"2[plur] chat[s]", u"2 chats"},
            {2, 0, u"2[plur] jeu[x]", u"2 jeux"},
            {2, 0, u"1[sing] jeu[x]", u"1 jeu"},
            // As the table writes it: the l goes and "ax" follows.
            {2, 0, u"2[plur] cheval[al]", u"2 chevaax"},
        },
        [&](const FixupCase& c) { return Apply(c.text, c.language, c.sex); });
}

TEST_F(TextFixup, German) {
    RunCases(
        {
            {3, 0, u"[der] [f]Frau", u"die Frau"},
            {3, 0, u"[der] [m]Mann", u"der Mann"},
            {3, 0, u"[der] Kind", u"das Kind"},
            {3, 0, u"[der] [pm]Männer", u"die Männer"},
            {3, 0, u"[den] [m]Mann", u"den Mann"},
            {3, 0, u"[dem] [pm]Männern", u"den Männern"},
            {3, 0, u"[dem] [f]Frau", u"der Frau"},
            {3, 0, u"[des] [n]Kindes", u"des Kindes"},
            {3, 0, u"[ein] [f]Frau", u"eine Frau"},
            {3, 0, u"[ein] [pm]Männer", u"Männer"},
            {3, 0, u"[einen] [n]Kind", u"ein Kind"},
            {3, 0, u"[einem] [f]Frau", u"einer Frau"},
            {3, 0, u"[eines] [m]Mannes", u"eines Mannes"},
            {3, 0, u"[ein] [proper][m]Hans", u"der Hans"},
            {3, 0, u"[der] [u]Gold", u"Gold"},
            {3, 0, u"2[plur] Hund[e]", u"2 Hunde"},
            {3, 0, u"1[sing] Hund[e]", u"1 Hund"},
            {3, 0, u"2[plur] Frau[en]", u"2 Frauen"},
        },
        [&](const FixupCase& c) { return Apply(c.text, c.language, c.sex); });
}

TEST_F(TextFixup, Italian) {
    RunCases(
        {
            {4, 0, u"[il] [m]libro", u"il libro"},
            {4, 0, u"[il] [m]zaino", u"lo zaino"},
            {4, 0, u"[il] [m]studente", u"lo studente"},
            {4, 0, u"[il] [m]sole", u"il sole"},
            {4, 0, u"[il] [m]psicologo", u"lo psicologo"},
            {4, 0, u"[il] [m]iato", u"lo iato"},
            {4, 0, u"[il] [m]amico", u"l'amico"},
            {4, 0, u"[il] [pm]amici", u"gli amici"},
            {4, 0, u"[il] [pm]libri", u"i libri"},
            {4, 0, u"[il] [f]casa", u"la casa"},
            {4, 0, u"[il] [pf]case", u"le case"},
            {4, 0, u"prendi [il]", u"prendi "},
            {4, 0, u"[un] [m]libro", u"un libro"},
            {4, 0, u"[un] [m]zaino", u"uno zaino"},
            {4, 0, u"[un] [f]amica", u"un'amica"},
            {4, 0, u"[un] [pm]libri", u"dei libri"},
            {4, 0, u"[un] [pf]case", u"delle case"},
            {4, 0, u"2[plur] libro[i]", u"2 libri"},
            {4, 0, u"1[sing] libro[i]", u"1 libro"},
            {4, 0, u"2[plur] casa[e]", u"2 case"},
            {4, 0, u"2[plur] bosco[hi]", u"2 boschi"},
            {4, 0, u"2[plur] uomo[_]ini", u"2 uomini"},
        },
        [&](const FixupCase& c) { return Apply(c.text, c.language, c.sex); });
}

TEST_F(TextFixup, SpanishAndKorean) {
    RunCases(
        {
            {5, 0, u"[el] libro", u"el libro"},
            {5, 0, u"[el] [f]casa", u"la casa"},
            {5, 0, u"[el] [pm]libros", u"los libros"},
            {5, 0, u"[un] [f]casa", u"una casa"},
            {5, 0, u"[un] [pf]casas", u"unas casas"},
            {5, 0, u"[un] [proper][pm]Reyes", u"los Reyes"},
            {5, 0, u"2[plur] libro[s]", u"2 libros"},
            {5, 0, u"2[plur] flor[es]", u"2 flores"},
            {1, 0, u"책[이가]", u"책이"},
            {1, 0, u"사과[이가]", u"사과가"},
            {1, 0, u"Tom[이가]", u"Tom이(가)"},
            {1, 0, u"[이가]", u"이(가)"},
            {1, 0, u"책[은는] 사과[을를]", u"책은 사과를"},
            {1, 0, u"사과[과와] 3[으로로] 2[으로로]", u"사과와 3으로 2로"},
        },
        [&](const FixupCase& c) { return Apply(c.text, c.language, c.sex); });
}

TEST_F(TextFixup, UnknownAndUnclosedAreShownAsWritten) {
    TakeLog();
    EXPECT_EQ(Utf8(Apply(u"a [zork] b", 0)), "a [zork] b");
    const std::vector<std::string> log = TakeLog();
    ASSERT_EQ(log.size(), 2u);
    EXPECT_EQ(log[0], "Invalid text fixup [zork] hash " + std::to_string(StrHashI(u"zork")) +
                          " language 0 position 1");
    EXPECT_EQ(log[1].rfind("in text string \"", 0), 0u);

    // An unclosed bracket runs to the end of the text and no further.
    EXPECT_EQ(Utf8(Apply(u"x [an", 0)), "x [an");
    EXPECT_EQ(Utf8(Apply(u"x <b", 0)), "x <b");
    EXPECT_EQ(Utf8(Apply(u"x [", 0)), "x [");
    EXPECT_EQ(Utf8(Apply(u"x \\", 0)), "x ");
}

TEST(TextFixupTable, RowsMatchTheirNames) {
    unsigned count = 0;
    const FixupData* table = FixupTable(&count);
    ASSERT_EQ(count, 59u);
    for (unsigned i = 1; i < count; ++i)
        EXPECT_LE(table[i - 1].fixup, table[i].fixup) << "row " << i << " out of order";

    static const char16_t* const names[] = {
        u"m",     u"proper", u"u",     u"e",    u"과와",  u"einem", u"pn",       u"pf",
        u"den",   u"an",     u"nosep", u"s",    u"_",     u"f",     u"rbracket", u"은는",
        u"en",    u"un",     u"plur",  u"a",    u"eines", u"el",    u"lbracket", u"hi",
        u"i",     u"으로로", u"er",    u"sep",  u"der",   u"f:\"",  u"des",      u"einen",
        u"null",  u"n",      u"sing",  u"le",   u"p",     u"es",    u"ein",      u"the",
        u"al",    u"pm",     u"dem",   u"이가", u"il",    u"\"",    u"b",        u"을를",
        u"pl:\"", u"x"};
    std::set<uint32_t> named;
    for (const char16_t* name : names) {
        const uint32_t hash = StrHashI(name);
        named.insert(hash);
        EXPECT_TRUE(CFixupLookup(hash, 18, 2)) << Utf8(name) << " has no row";
    }
    EXPECT_EQ(named.size(), 50u) << "names with distinct hashes";
    std::set<uint32_t> rows;
    for (unsigned i = 0; i < count; ++i)
        rows.insert(table[i].fixup);
    for (uint32_t hash : named)
        rows.erase(hash);
    EXPECT_EQ(rows, (std::set<uint32_t>{0x0477E01A, 0x7E23DCAA})) << "only the markers are unnamed";

    const FixupData* male = CFixupLookup(StrHashI(u"5lce86"), 3, 1);
    const FixupData* female = CFixupLookup(StrHashI(u"gqdyoqc"), 0, 1);
    ASSERT_TRUE(male && female);
    EXPECT_EQ(male->fixup, 0x0477E01Au);
    EXPECT_EQ(female->fixup, 0x7E23DCAAu);
}

TEST(TextFixupTable, LookupMatchesLanguageAndPosition) {
    const uint32_t s = StrHashI(u"s");
    const uint32_t n = StrHashI(u"n");
    const uint32_t the = StrHashI(u"the");
    struct Case {
        uint32_t hash;
        unsigned language;
        unsigned position;
        int rowLanguage; // -1: no row
        unsigned rowType;
    };
    const Case cases[] = {
        {s, 2, 0, 2, 3},    {s, 3, 0, 3, 3},    {s, 0, 1, -1, 0}, {s, 4, 0, -1, 0},
        {n, 3, 0, 3, 3},    {n, 3, 1, 18, 4},   {n, 0, 0, -1, 0}, {the, 0, 1, 0, 5},
        {the, 3, 1, -1, 0}, {the, 18, 0, 0, 5}, {0, 0, 1, -1, 0},
    };
    for (const Case& c : cases) {
        const FixupData* row = CFixupLookup(c.hash, c.language, c.position);
        if (c.rowLanguage < 0) {
            EXPECT_FALSE(row) << std::hex << c.hash << " language " << c.language;
            continue;
        }
        ASSERT_TRUE(row) << std::hex << c.hash << " language " << c.language;
        EXPECT_EQ(row->language, unsigned(c.rowLanguage));
        EXPECT_EQ(row->type, c.rowType);
    }
}

} // namespace
