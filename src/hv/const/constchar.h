// Character constants: professions and their texts, the appearance choices per chapter,
// profession and sex with the mapping between a profession's continuous choice lists and
// the chapters that provide them, the weekly rotations, countries and regions, and the
// unpackers of packed colour parameters. Everything is pure; an argument past its table is
// a programming error unless a line below says otherwise.
#pragma once

#include <cstdint>

constexpr unsigned CHAR_PROFESSIONS = 11;
constexpr unsigned CHAR_PROFESSION_NONE = 0;
constexpr unsigned CHAR_APPEARANCES = 8;
constexpr unsigned CHAR_APPEARANCE_CHAPTERS = 3;
constexpr unsigned CHAR_APPEARANCE_SEXES = 2;
constexpr unsigned CHAR_MISSION_MEDAL_NONE = 0;
constexpr unsigned CHAR_CONDITIONS = 9;
constexpr unsigned CHAR_DAMAGE_TYPES = 14;
constexpr unsigned CHAR_FACTIONS = 4;
constexpr unsigned CHAR_KINDS = 12;
constexpr unsigned CONST_COUNTRIES = 196;
constexpr unsigned CONST_REGIONS = 61;
// Appearance properties; hair colour, hair style and skin colour have a combined list.
constexpr unsigned CHAR_APPEARANCE_FACE = 0;
constexpr unsigned CHAR_APPEARANCE_HAIR_COLOR = 1;
constexpr unsigned CHAR_APPEARANCE_HAIR_STYLE = 2;
constexpr unsigned CHAR_APPEARANCE_PROFESSION = 3;
constexpr unsigned CHAR_APPEARANCE_RACE = 4; // the chapter index
constexpr unsigned CHAR_APPEARANCE_HEIGHT = 5;
constexpr unsigned CHAR_APPEARANCE_SEX = 6;
constexpr unsigned CHAR_APPEARANCE_SKIN_COLOR = 7;

// clang-format off
uint32_t ConstCharGetProfessionName(unsigned profession);    // string id; profession 0-10
uint32_t ConstCharGetProfessionAbbrev(unsigned profession);
uint32_t ConstCharGetProfessionText3(unsigned profession);   // the profession's card caption
uint32_t ConstCharGetProfessionCardText(unsigned profession); // the same
uint32_t ConstCharGetProfessionChapter(unsigned profession); // the chapter it belongs to
uint32_t ConstCharGetConditionText(unsigned condition);      // condition < 9
uint32_t ConstCharGetDamageText(unsigned damage);            // damage type < 14
uint32_t ConstCharGetDamageText2(unsigned damage);
uint32_t ConstCharGetFactionText(unsigned faction);          // faction < 4
uint32_t ConstCharGetFactionName(unsigned faction);          // the same
uint32_t ConstCharGetFactionTextId(unsigned faction);        // the same
uint32_t ConstCharGetKindText(unsigned kind);                // kind < 12
uint32_t ConstCharGetKindSlayingText(unsigned kind);
uint32_t ConstCharGetMedalText(unsigned medal);              // medal 1-3
uint32_t ConstCharGetMissionMedalName(unsigned medal);       // the same

// Choices of appearance property (< 8) in chapter (< 3) for profession (1-10) and sex.
uint32_t ConstCharGetAppearanceChoices(unsigned appearance, unsigned chapter, unsigned profession, unsigned sex);
// A profession's combined list index -> index within *chapter; an index at or past the
// list's length comes back as it is with *chapter untouched (32 or more counts as 0).
uint32_t ConstCharSplitHairColor(uint32_t index, unsigned profession, uint32_t* chapter);
uint32_t ConstCharSplitHairStyle(uint32_t index, unsigned profession, unsigned sex, uint32_t* chapter);
uint32_t ConstCharSplitSkinColor(uint32_t index, unsigned profession, uint32_t* chapter);
// The inverse: index within chapter -> combined list index (chapter 0: the index itself).
uint32_t ConstCharJoinHairColor(uint32_t index, unsigned chapter, unsigned profession);
uint32_t ConstCharJoinHairStyle(uint32_t index, unsigned chapter, unsigned profession, unsigned sex);
uint32_t ConstCharJoinSkinColor(uint32_t index, unsigned chapter, unsigned profession);
uint32_t ConstCharHairColorValue(uint32_t index, unsigned chapter, unsigned profession); // Join...
uint32_t ConstCharHairStyleValue(uint32_t index, unsigned chapter, unsigned profession, unsigned sex);
uint32_t ConstCharSkinColorValue(uint32_t index, unsigned chapter, unsigned profession);
uint32_t ConstCharGetHairColorCount(unsigned profession);    // combined list lengths
uint32_t ConstCharGetHairStyleCount(unsigned profession, unsigned sex);
uint32_t ConstCharGetSkinColorCount(unsigned profession);

uint32_t ConstCharGetSpecialId(unsigned id);                 // id < 8: 28 + id
uint32_t ConstMercenaryHeroId(unsigned id);                  // the same
bool     ConstCharIsNoneCode(uint32_t code);                 // the two "none" team codes

// This week's entry of the nine- and six-week rotations (weeks from 2001-06-04 15:00 UTC).
uint32_t ConstWeeklyRotation9();
uint32_t ConstWeeklyRotation6();
uint32_t ConstWeeklyRotation9At(uint32_t minutes);           // minutes since 2001-01-01
uint32_t ConstWeeklyRotation6At(uint32_t minutes);
uint32_t ConstGetWeeklyEventA();                             // ConstWeeklyRotation9
uint32_t ConstGetWeeklyEventB();                             // ConstWeeklyRotation6

const char*     ConstCountryGetCode(unsigned index);         // null at 196 and beyond
const char16_t* ConstCountryGetName(unsigned index);         // scratch coded text; null past the list
uint32_t        ConstCountryGetNameTextId(unsigned index);   // the name's string id; index < 196
const char*     ConstRegionGetCode(unsigned index);          // null at 61 and beyond
const char16_t* ConstRegionGetName(unsigned index);
uint32_t        ConstRegionGetNameTextId(unsigned index);    // the name's string id; index < 61
const char*     ConstStateGetCode(unsigned index);           // ConstRegionGetCode
const char16_t* ConstStateGetName(unsigned index);           // ConstRegionGetName

// Packed colour parameters.
void ConstColorUnpackTint(const uint8_t bytes[5], float out[5]);
void ConstColorUnpackTransform(uint8_t v, int8_t a, int8_t b, double out[3]);
void ConstColorHsvAdjust(uint8_t v, int8_t a, int8_t b, double out[3]); // the same
void ConstColorUnpackRgb(const uint8_t bytes[5], uint8_t out[3]);       // blue, green, red
void ConstItemColorToRgb(const uint8_t bytes[5], uint8_t out[3]);       // the same
// clang-format on
