/*
 * Makes up the text of every credits row the client's table holds. ContentCreditsTexts walks the
 * rows chapter by chapter and gives a row's four string ids a heading, a subheading and two name
 * lists, picked from small word tables by a running row number. The map is built on the first call
 * and shared by later ones, so the texts are the same each time.
 */
#include "contentcredits.h"

#include <iterator>

#include "hv/const/constworld.h"

namespace {

constexpr uint32_t CREDIT_CHAPTERS = 6;

const char16_t* const TEAMS[] = {u"Design",      u"Programming", u"Art",     u"Sound",
                                 u"Production",  u"Writing",     u"Testing", u"Support",
                                 u"Live events", u"Localisation"};
const char16_t* const ROLES[] = {u"Leads", u"Team", u"With thanks to", u"Contributors"};
const char16_t* const GIVEN[] = {u"Ada",  u"Bram", u"Cora", u"Dov",  u"Edda", u"Finn",
                                 u"Gale", u"Hugo", u"Ines", u"Jory", u"Kai",  u"Lena",
                                 u"Milo", u"Nora", u"Otto", u"Pia",  u"Quin", u"Rhea",
                                 u"Saul", u"Tove", u"Ulla", u"Vik",  u"Wren", u"Yara"};
const char16_t* const FAMILY[] = {u"Ashdown",   u"Brennick", u"Calloway", u"Dunmore", u"Eastlake",
                                  u"Fairholt",  u"Greaves",  u"Hallam",   u"Ingram",  u"Jessop",
                                  u"Kettering", u"Lowther",  u"Marlowe"};

// The 24 given and 13 family names share no factor, so a pair returns only after 312 numbers;
// number 24 pairs the first given name with the twelfth family name.
std::u16string Name(uint32_t n) {
    return std::u16string(GIVEN[n % std::size(GIVEN)]) + u" " + FAMILY[n % std::size(FAMILY)];
}

// Names n ... n + count - 1, split at ";".
std::u16string Names(uint32_t n, uint32_t count) {
    std::u16string text;
    for (uint32_t i = 0; i < count; ++i)
        text += (i ? u";" : u"") + Name(n + i);
    return text;
}

} // namespace

const std::map<uint32_t, std::u16string>& ContentCreditsTexts() {
    static const std::map<uint32_t, std::u16string> s_texts = [] {
        std::map<uint32_t, std::u16string> texts;
        uint32_t row = 0;
        for (uint32_t chapter = 0; chapter < CREDIT_CHAPTERS; ++chapter) {
            // The cursor starts again for each chapter, while row runs on, so chapters differ in
            // their names.
            unsigned cursor = 0;
            while (const ConstKeyedTextRow* r = ConstFindKeyedTexts(chapter, &cursor)) {
                texts[r->texts[0]] = TEAMS[row % std::size(TEAMS)];
                texts[r->texts[1]] = ROLES[row % std::size(ROLES)];
                // One to four names in one column; one to seven in two, so odd counts leave
                // a name alone on its line.
                texts[r->texts[2]] = Names(row * 11, 1 + row % 4);
                texts[r->texts[3]] = Names(row * 11 + 5, 1 + row % 7);
                ++row;
            }
        }
        return texts;
    }();
    return s_texts;
}
