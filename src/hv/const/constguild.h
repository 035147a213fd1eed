// Observer and tournament texts, guild service values and the guild emblem and cape images.
// A table index past its size is a programming error, except the image tables, which give
// their first entry for any index past them.
#pragma once

#include <cstdint>

constexpr unsigned CONST_OBSERVE_CATEGORIES = 10;
constexpr unsigned CONST_TOURNAMENT_TICKETS = 32;
constexpr unsigned GUILD_SERVICES = 15;
constexpr unsigned CONST_GUILD_EMBLEMS = 174;
constexpr unsigned CONST_GUILD_VALID_EMBLEMS = 172;
constexpr unsigned CONST_GUILD_CAPE_SHAPES = 9;
constexpr unsigned CONST_GUILD_CAPE_TRIMS = 32;

struct ConstGuildServiceValue {
    uint32_t value;
    uint32_t zero; // always 0
};

struct ConstGuildCapeShape {
    uint32_t base; // archive file ids
    uint32_t pattern;
};

// clang-format off
uint32_t ConstObserveGetCategoryName(unsigned category);  // category < 10: string id
uint32_t ConstObserveGetTypeText(uint32_t code);          // 100298 for codes without text
uint32_t ConstObserveGetEventName(uint32_t code);         // the same
uint32_t ConstTournamentGetTicketName(unsigned ticket);   // ticket < 32
uint32_t ConstTournamentGetTicketTextId(unsigned ticket); // the same
// The description of a tournament of kind with its two counts, as coded text.
const char16_t* ConstTournamentEncodeDescription(uint32_t kind, uint32_t count1, uint32_t count2);

ConstGuildServiceValue ConstGuildGetServiceValue(unsigned service); // service < 15
uint32_t ConstGuildGetServiceCost(unsigned service);                // its gold price

const uint32_t*            ConstGuildGetEmblem(unsigned index);      // archive file id
const uint32_t*            ConstGuildGetEmblemFileId(unsigned index); // the same
unsigned                   ConstGuildGetEmblemCount();               // 174
unsigned                   ConstGuildGetValidEmblemCount();          // 172
const ConstGuildCapeShape* ConstGuildGetCapeShape(unsigned index);
unsigned                   ConstGuildGetCapeShapeCount();            // 9
unsigned                   ConstGuildGetPatternGroupCount();         // the same
const uint32_t*            ConstGuildGetCapeTrim(unsigned index);
unsigned                   ConstGuildGetCapeTrimCount();             // 32
unsigned                   ConstGuildGetPatternsPerGroup();          // the same
// clang-format on
