// The tables tools/constgen writes at build time (internal to the constants module).
#pragma once

#include <cstdint>

#include "hv/const/constdye.h"
#include "hv/const/constitem.h"
#include "hv/const/constmission.h"
#include "hv/const/constskill.h"
#include "hv/const/conststore.h"
#include "hv/const/constworld.h"

// clang-format off
const ConstMissionClientData* ConstGenMissionRows();   // 877 mission rows
const uint32_t*               ConstGenWorldMissions(); // worlds 0-5's lists, one after another
const ConstSkillRow*          ConstGenSkillRows();     // 3433 skill rows
const ConstStoreRow*          ConstGenStoreRows();     // 100 store rows
const uint8_t (*ConstGenItemColors())[ITEM_COLORS][5];     // by material, then colour
const uint8_t (*ConstGenHairColors())[CONST_HAIR_COLORS][5]; // by sex
const uint8_t (*ConstGenSkinColors())[CONST_SKIN_COLORS][5];
const uint32_t*          ConstGenHairFlags();
const uint32_t*          ConstGenSkinFlags();
const ConstPvpItemRow*   ConstGenPvpItems();
const ConstPvpUnlockRow* ConstGenPvpUnlocks();
const uint32_t*          ConstGenItemAttributeTexts();
const ConstBookRow*      ConstGenBooks();
const uint32_t*          ConstGenItemDescriptions();
const ConstElementRow*   ConstGenElements();
const ConstFormulaRow*   ConstGenFormulas();
const uint32_t*          ConstGenStarterItems();  // [chapter - 1][type][profession]
const uint32_t*          ConstGenStarterCounts();
const ConstTitleRow*     ConstGenTitles();
const ConstHeroRow*      ConstGenHeroes();
const ConstEffectRow*    ConstGenEffects();
const ConstAuraRow*      ConstGenAuras();
const ConstKeyedTextRow* ConstGenKeyedTexts();    // sorted by key
const ConstFeatRow*      ConstGenFeats();
const ConstStreakRow*    ConstGenStreaks();
const ConstPair*         ConstGenPairs();
const ConstMusicRow*     ConstGenMusic();
const uint32_t*          ConstGenCostumeBodies(); // [set - 1][column][slot]
const uint32_t*          ConstGenCostumeHats();   // [set - 1][column]
const uint32_t*          ConstGenManifests();     // manifests 0-2's lists, one after another
// clang-format on
