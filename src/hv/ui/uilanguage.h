// The interface's two languages: use 0 for all interface text, use 1 for spoken audio.
// Each use has a primary (kept in the preferences) and an alternate that overrides it
// without touching them (the alternate-language key). What may be chosen depends on the
// interface state, the installation's and the account's territory and game-master rights.
#pragma once

#include <cstdint>

constexpr unsigned UI_LANGUAGE_USES = 2;
constexpr unsigned UI_LANGUAGES = 18;
constexpr unsigned UI_LANGUAGE_TEXT = 0;
constexpr unsigned UI_LANGUAGE_AUDIO = 1;

// Why UiLanguageIsAllowed refused.
constexpr unsigned UI_LANGUAGE_REFUSED_TERRITORY = 1; // language 7 outside territories 5 and 6
constexpr unsigned UI_LANGUAGE_REFUSED_USE = 2;       // not valid for the use
constexpr unsigned UI_LANGUAGE_REFUSED_STORE = 3;     // above 10, or 6, while the store is open
constexpr unsigned UI_LANGUAGE_REFUSED_ACCOUNT = 4;   // territories 5 and 6 keep to their own

// What the rules look at, gathered from the interface, installation, network and mission
// client at the time of asking.
struct UiLanguageRules {
    uint32_t state;           // UiGetState
    int32_t installTerritory; // InstallGetTerritory
    int32_t accountTerritory; // NetCliGetAccountTerritory
    bool gameMaster;          // MissionCliIsGameMaster
};

// clang-format off
int32_t  UiLanguageGet(unsigned use);                 // the alternate when set, else the primary; -1 unset
int32_t  UiLanguageGetPrimary(unsigned use);
bool     UiLanguageIs7(int32_t language);
bool     UiLanguageIsAllowed(int32_t language, unsigned use, unsigned* reason); // reason may be null
inline constexpr auto& UiLanguageCheck = UiLanguageIsAllowed; // the game windows' name
bool     UiLanguageTrySet(int32_t language, unsigned use); // sets the primary when allowed; a
                                                           // store refusal is held back
void     UiLanguageSetPrimary(int32_t language, unsigned use);
int32_t  UiLanguageSystemDefault();
void     UiLanguageResetToSystem();
void     UiLanguageSetAlternate(int32_t requested, int32_t alternate, unsigned use);
void     UiLanguageResetAlternate();
void     UiLanguageAlternateOn();                     // the alternate-language key went down
void     UiLanguageAlternateOff();                    // and up again
void     UiLanguageRegisterFiles();                   // the string files of every language
void     UiLanguageDownloadFile(uint32_t archiveFileId);
bool     UiLanguageApplyAllowed(unsigned* reason); // a refused interface primary gives way to
                                                   // the system default; true when it did
void     UiLanguageRecheck();                      // a change held back by the store, then the check

bool     UiLanguageCheckRules(const UiLanguageRules& rules, int32_t language, unsigned use,
                              unsigned* reason);      // the rules alone, for a given situation
UiLanguageRules UiLanguageCurrentRules();             // through the rules source when one is set
void     UiLanguageSetRulesSource(UiLanguageRules (*source)()); // tests; null: the live services
void     UiLanguageReset();                           // both uses unset, as at program start
// clang-format on
