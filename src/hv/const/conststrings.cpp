/*
 * Works out which strings are stored enciphered. A visitor walk passes over the ids the client
 * names: the low range, a fixed list and the constant tables. The builder flags them in a vector,
 * then sets the bits of the lowest unflagged ids until the fixed count is reached. The bit table
 * is built on the first query and shared from then on, so later lookups just read it. The public
 * enumeration runs the table part of the walk alone.
 */
#include "hv/const/conststrings.h"

#include <vector>

#include "base/os/win32/exe/errdump/errapi.h"
#include "hv/const/constaccount.h"
#include "hv/const/constchar.h"
#include "hv/const/constclientstrings.h"
#include "hv/const/constcolor.h"
#include "hv/const/constdye.h"
#include "hv/const/constgenrows.h"
#include "hv/const/constguild.h"
#include "hv/const/constitem.h"
#include "hv/const/constmission.h"
#include "hv/const/constworld.h"

namespace {

using StringVisit = void (*)(uint32_t, void*);

// The last id is included and must lie below 0xFFFFFFFF, or id would wrap to 0 and the loop would
// not end.
void VisitRange(StringVisit visit, void* context, uint32_t first, uint32_t last) {
    for (uint32_t id = first; id <= last; ++id)
        visit(id, context);
}

// The tables whose string ids lie past the client floor, row by row.
void VisitTables(StringVisit visit, void* context) {
    // Each word from the name to the description is visited, so a word placed between them has to
    // be a string id too.
    for (uint32_t s = 0; s < CONST_SKILLS; ++s)
        for (unsigned w = CONST_SKILL_WORD_NAME; w <= CONST_SKILL_WORD_DESCRIPTION; ++w)
            visit(ConstGenSkillRows()[s].words[w], context);
    for (uint32_t m = 0; m < MISSIONS; ++m) {
        visit(ConstMissionGetClientData(m)->words[CONST_MISSION_WORD_NAME], context);
        visit(ConstMissionGetClientData(m)->words[CONST_MISSION_WORD_DESCRIPTION], context);
    }
    // Words 3, 4 and 6 are the name, long text and description; word 5 between them is the detail
    // kind, not a string id.
    for (unsigned r = 0; r < CONST_STORE_ROWS; ++r)
        for (unsigned w : {3u, 4u, 6u})
            visit(ConstGenStoreRows()[r].words[w], context);
    for (unsigned c = 0; c < CHAPTERS; ++c) {
        visit(ConstChapterGetText1(c), context);
        visit(ConstChapterGetText2(c), context);
        visit(ConstChapterGetName(c), context);
    }
    for (unsigned p = 0; p < CHAR_PROFESSIONS; ++p) {
        visit(ConstCharGetProfessionName(p), context);
        visit(ConstCharGetProfessionAbbrev(p), context);
        visit(ConstCharGetProfessionText3(p), context);
    }
    for (unsigned f = 0; f < CHAR_FACTIONS; ++f)
        visit(ConstCharGetFactionText(f), context);
    for (unsigned m = 1; m <= 3; ++m)
        visit(ConstCharGetMedalText(m), context);
    // Country and region names.
    static const uint32_t s_nameRuns[][2] = {
        {203, 291},     {33913, 33921}, {33930, 33931}, {33934, 33942}, {35592, 35611},
        {36239, 36239}, {36598, 36599}, {36602, 36603}, {37004, 37004}, {37139, 37140},
        {38652, 38652}, {38934, 38943}, {40158, 40206}, {40400, 40460}};
    // Both ends count: {33930, 33931} is two strings and {36239, 36239} is one.
    for (const auto& run : s_nameRuns)
        VisitRange(visit, context, run[0], run[1]);
    VisitRange(visit, context, 73496, 73504); // tournament descriptions
    VisitRange(visit, context, 81892, 81921); // tournament tickets
    for (unsigned f = 0; f < ACCOUNT_FEATURES; ++f)
        visit(ConstAccountGetFeatureText(f), context);
    for (unsigned c = 0; c < ITEM_COLORS; ++c)
        visit(ConstItemGetColorName(c), context);
    for (uint32_t code = 0; code < 103; ++code)
        visit(ConstObserveGetTypeText(code), context);
    for (unsigned c = 0; c < CONST_OBSERVE_CATEGORIES; ++c)
        visit(ConstObserveGetCategoryName(c), context);
    for (unsigned t = 0; t < CONST_TOURNAMENT_TICKETS; ++t)
        visit(ConstTournamentGetTicketName(t), context);
    for (unsigned a = 0; a < CONST_ATTRIBUTES; ++a) {
        visit(ConstAttribGetName(a), context);
        visit(ConstAttribGetDescription(a), context);
    }
    for (unsigned i = 0; i < ITEM_PVP_ITEM_COUNT; ++i)
        visit(ConstGenPvpItems()[i].name, context);
    for (unsigned i = 0; i < ITEM_PVP_UNLOCK_COUNT; ++i)
        visit(ConstGenPvpUnlocks()[i].name, context);
    for (unsigned i = 0; i < ITEM_ATTRIBUTES; ++i)
        visit(ConstGenItemAttributeTexts()[i], context);
    for (unsigned b = 0; b < ITEM_BOOKS; ++b) {
        visit(ConstGenBooks()[b].text, context);
    }
    for (unsigned i = 0; i < ITEM_DESCRIPTIONS; ++i)
        visit(ConstGenItemDescriptions()[i], context);
    for (unsigned e = 0; e < ITEM_ELEMENTS; ++e)
        visit(ConstGenElements()[e].name, context);
    for (unsigned t = 0; t < CONST_TITLES; ++t)
        visit(ConstGenTitles()[t].name, context);
    for (unsigned h = 0; h < CONST_HEROES; ++h) {
        const ConstHeroRow& hero = ConstGenHeroes()[h];
        for (uint32_t id : {hero.name, hero.description, hero.text})
            visit(id, context);
    }
    for (unsigned k = 0; k < CONST_KEYED_TEXTS; ++k)
        for (uint32_t id : ConstGenKeyedTexts()[k].texts)
            visit(id, context);
    for (unsigned f = 0; f < CONST_FEATS; ++f)
        visit(ConstGenFeats()[f].name, context);
}

// An id the client uses has to come from one of these three sources, or the builder may mark it as
// enciphered. Overlaps do no harm, as flagging an id twice changes nothing.
void VisitAll(StringVisit visit, void* context) {
    VisitRange(visit, context, 0, CONST_CLIENT_STRING_FLOOR - 1);
    for (uint32_t id : CONST_CLIENT_STRINGS)
        visit(id, context);
    VisitTables(visit, context);
}

struct SecurityTable {
    uint32_t words[CONST_SECURITY_WORDS] = {};
};

// The secured strings are the lowest ids that no part of the client names.
SecurityTable* BuildSecurity() {
    static SecurityTable table;
    std::vector<bool> client(CONST_STRINGS);
    VisitAll(
        [](uint32_t id, void* context) {
            auto* marks = static_cast<std::vector<bool>*>(context);
            // Ids from CONST_STRINGS up have no flag and are dropped, which keeps the write inside
            // the vector.
            if (id < marks->size())
                (*marks)[id] = true;
        },
        &client);
    uint32_t secured = 0;
    // The marks depend on the whole walk: when a table starts to name an id that was marked, its
    // place passes to the next higher unnamed id without a mark.
    for (uint32_t id = 0; id < CONST_STRINGS && secured < CONST_SECURED_STRINGS; ++id) {
        if (client[id])
            continue;
        // Id 5000 would go to word 156, bit 8, since 156 * 32 = 4992.
        table.words[id / 32] |= 1u << (id % 32);
        ++secured;
    }
    // Holds while the client names at most 100298 - 72088 = 28210 different strings; past that,
    // too few ids are left to mark.
    ASSERTMSG(secured == CONST_SECURED_STRINGS, "secured == CONST_SECURED_STRINGS");
    return &table;
}

} // namespace

const uint32_t* ConstTextGetSecurityBits() {
    // The build runs once, at the first call; later calls return the same words.
    static SecurityTable* table = BuildSecurity();
    return table->words;
}

bool ConstTextIsSecured(uint32_t stringId) {
    // Without this check an id from 100320 up would read past the 3135 words.
    if (stringId >= CONST_STRINGS)
        return false;
    return (ConstTextGetSecurityBits()[stringId / 32] >> (stringId % 32)) & 1;
}

void ConstEnumStringIds(StringVisit visit, void* context) {
    VisitTables(visit, context);
}
