/*
 * Answers lookups of string ids, service values and image file ids from small tables and number
 * runs. Text and service lookups either assert on a bad index or, where the input is an open code,
 * fall back to a default text. The image lookups return a pointer into a table and give entry 0
 * for an index past the end. The emblem table is computed on first use, while the others are
 * constants.
 */
#include "hv/const/constguild.h"

#include "base/os/win32/exe/errdump/errapi.h"
#include "engine/text/textapi.h"
#include "hv/const/constcontent.h"

namespace {

constexpr uint32_t GUILD_TEXT_NONE = 100298;

const uint32_t s_categoryName[CONST_OBSERVE_CATEGORIES] = {2663, 2664, 2665,  2666,  2667,
                                                           2668, 2669, 65454, 69103, 69104};
// Indexed by service number, so the order carries the meaning and equal neighbours cannot be
// merged.
const uint32_t s_guildService[GUILD_SERVICES] = {1000,   10000, 100000, 50000,  100000,
                                                 100000, 25000, 50000,  100000, 10000,
                                                 25000,  10000, 10000,  10000,  10000};
const ConstGuildCapeShape s_capeShapes[CONST_GUILD_CAPE_SHAPES] = {
    {90043, 170907}, {90045, 170909}, {90047, 170911}, {90049, 170913}, {90051, 170915},
    {90053, 170917}, {91634, 170919}, {91636, 170921}, {91638, 170923},
};
// A trim is chosen by its position, so the list must not be sorted: 65794 at index 2 comes before
// 64411 at index 3.
const uint32_t s_capeTrims[CONST_GUILD_CAPE_TRIMS] = {
    64405, 64407, 65794, 64411, 91468, 91469, 65835, 91470, 91471, 91472, 64425,
    91473, 91474, 91475, 64433, 65839, 91476, 91477, 64441, 91478, 91479, 64447,
    91480, 91481, 64453, 64455, 91482, 91640, 91642, 91644, 91646, 91648,
};

struct Emblems {
    uint32_t ids[CONST_GUILD_EMBLEMS];
};

Emblems BuildEmblems() {
    Emblems emblems;
    for (unsigned i = 0; i < CONST_GUILD_EMBLEMS; ++i)
        emblems.ids[i] = ConstGuildEmblemFileId(i);
    return emblems;
}

const Emblems& GetEmblems() {
    // Filled on the first call and kept until the program ends, so pointers from
    // ConstGuildGetEmblem stay valid. The language guarantees that concurrent first calls build it
    // once.
    static const Emblems s_emblems = BuildEmblems();
    return s_emblems;
}

} // namespace

uint32_t ConstObserveGetCategoryName(unsigned category) {
    ASSERTMSG(category < CONST_OBSERVE_CATEGORIES, "category < arrsize(s_categoryName)");
    return s_categoryName[category];
}

uint32_t ConstObserveGetTypeText(uint32_t code) {
    // Two descending runs of five: code 15 gives 59961 and 19 gives 59957, then 20 jumps up to
    // 59966 and 24 ends at 59962.
    static const uint32_t s_late[10] = {59961, 59960, 59959, 59958, 59957,
                                        59966, 59965, 59964, 59963, 59962};
    // Codes 1 to 13 map onto consecutive strings, 2684 to 2696. Code 0 matches no case and ends at
    // the default.
    if (code >= 1 && code <= 13)
        return 2684 + (code - 1);
    if (code == 14)
        return 34457;
    if (code >= 15 && code <= 24)
        return s_late[code - 15];
    switch (code) {
    case 100:
        return 2697;
    case 101:
        return 2698;
    case 102:
        return 31743;
    default:
        return GUILD_TEXT_NONE;
    }
}
uint32_t ConstObserveGetEventName(uint32_t code) {
    return ConstObserveGetTypeText(code);
}

uint32_t ConstTournamentGetTicketName(unsigned ticket) {
    ASSERTMSG(ticket < CONST_TOURNAMENT_TICKETS, "ticket < arrsize(s_ticketName)");
    if (ticket == 0)
        return 59135;
    if (ticket == 1)
        return 75506;
    // Tickets from 2 on use consecutive strings, so ticket 31 gives 81892 + 29 = 81921.
    return 81892 + (ticket - 2);
}
uint32_t ConstTournamentGetTicketTextId(unsigned ticket) {
    return ConstTournamentGetTicketName(ticket);
}

const char16_t* ConstTournamentEncodeDescription(uint32_t kind, uint32_t count1, uint32_t count2) {
    static const uint32_t s_byKind[5] = {73504, 73499, 73500, 73501, 73497};
    // Kinds 0 to 4 have their own text. A larger kind gets the general text 73496 and does not
    // assert.
    const uint32_t text = kind < 5 ? s_byKind[kind] : 73496;
    return TextEncodeParams(text, TEXT_PARAM_NUM1, count1, TEXT_PARAM_NUM1 + 1, count2, 0);
}

ConstGuildServiceValue ConstGuildGetServiceValue(unsigned service) {
    ASSERTMSG(service < GUILD_SERVICES, "service < GUILD_SERVICES");
    return {s_guildService[service], 0};
}
uint32_t ConstGuildGetServiceCost(unsigned service) {
    return ConstGuildGetServiceValue(service).value;
}

const uint32_t* ConstGuildGetEmblem(unsigned index) {
    // The index is unsigned, so a negative number converted to it also lands on entry 0.
    return &GetEmblems().ids[index < CONST_GUILD_EMBLEMS ? index : 0];
}
const uint32_t* ConstGuildGetEmblemFileId(unsigned index) {
    return ConstGuildGetEmblem(index);
}
unsigned ConstGuildGetEmblemCount() {
    return CONST_GUILD_EMBLEMS;
}
// Indices 172 and 173 still resolve to their own ids in ConstGuildGetEmblem, so a caller that
// wants valid emblems has to stop at this count itself.
unsigned ConstGuildGetValidEmblemCount() {
    return CONST_GUILD_VALID_EMBLEMS;
}
const ConstGuildCapeShape* ConstGuildGetCapeShape(unsigned index) {
    return &s_capeShapes[index < CONST_GUILD_CAPE_SHAPES ? index : 0];
}
unsigned ConstGuildGetCapeShapeCount() {
    return CONST_GUILD_CAPE_SHAPES;
}
unsigned ConstGuildGetPatternGroupCount() {
    return CONST_GUILD_CAPE_SHAPES;
}
const uint32_t* ConstGuildGetCapeTrim(unsigned index) {
    return &s_capeTrims[index < CONST_GUILD_CAPE_TRIMS ? index : 0];
}
unsigned ConstGuildGetCapeTrimCount() {
    return CONST_GUILD_CAPE_TRIMS;
}
unsigned ConstGuildGetPatternsPerGroup() {
    return CONST_GUILD_CAPE_TRIMS;
}
