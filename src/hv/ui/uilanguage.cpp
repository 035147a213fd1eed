/*
 * Keeps the chosen language for text and for audio, and decides which languages may be chosen.
 * Each use has a primary, which is passed on to the other modules and stored as a preference where
 * that is possible, and an alternate that overrides it for the run. Requests go through one rule
 * check, fed by the interface state, the install and account territories and the game master flag.
 * A choice refused by the store is held back until UiLanguageRecheck can apply it, and a text
 * primary that the rules no longer allow is replaced by the system default.
 */
#include "hv/ui/uilanguage.h"

#include "base/os/win32/exe/errdump/errapi.h"
#include "base/os/win32/install/installapi.h"
#include "base/os/win32/oslocale.h"
#include "base/services/url.h"
#include "engine/frame/frameapi.h"
#include "engine/text/textapi.h"
#include "hv/const/constcontent.h"
#include "hv/const/consttxt.h"
#include "hv/download/downloadapi.h"
#include "hv/mission/cli/mscliapi.h"
#include "hv/net/cli/netcli.h"
#include "hv/pref/prefapi.h"
#include "hv/ui/uiapi.h"

namespace {

constexpr int32_t UNSET = -1;
constexpr int32_t ENGLISH = 0;
constexpr int32_t LANGUAGE_7 = 7;
constexpr int32_t LAST_SYSTEM_LANGUAGE = 10;
constexpr uint32_t STRINGS_PER_FILE = 1024;
constexpr uint32_t DOWNLOAD_FLAGS = 16;

// Order in which the string files are handed to the coded text.
constexpr unsigned REGISTER_ORDER[] = {0, 1, 2, 3, 4, 5, 6, 8, 17, 7, 9, 10};

// UNSET marks a primary not chosen yet, an alternate that is off and a held choice that is absent.
// All three arrays are indexed by use.
struct LanguageState {
    int32_t language[UI_LANGUAGE_USES] = {UNSET, UNSET};
    int32_t alternate[UI_LANGUAGE_USES] = {UNSET, UNSET};
    int32_t heldBack[UI_LANGUAGE_USES] = {UNSET, UNSET}; // asked for while the store refused it
    UiLanguageRules (*rulesSource)() = nullptr;
};

LanguageState& TheLanguageState() {
    static LanguageState state;
    return state;
}

bool ValidateLanguage(int32_t language) {
    return language >= 0 && language < int32_t(UI_LANGUAGES);
}

// Text takes every valid language except 7; audio takes only 0 to 5 and 7. Any other use is
// refused, so the rule check can be asked about it without an assertion.
bool ValidForUse(int32_t language, unsigned use) {
    if (use == UI_LANGUAGE_TEXT)
        return ValidateLanguage(language) && language != LANGUAGE_7;
    if (use == UI_LANGUAGE_AUDIO)
        return (language >= 0 && language <= 5) || language == LANGUAGE_7;
    return false;
}

// The Language preference keeps only these; the languages above 10 that game masters and the
// store's own rules allow still show for the run, but storing one would be refused as out of
// range.
bool PreferenceKeeps(int32_t language) {
    return (language >= 0 && language <= LAST_SYSTEM_LANGUAGE && language != LANGUAGE_7) ||
           language == 17;
}

bool OwnTerritory(int32_t territory) {
    return territory == 5 || territory == 6;
}

bool Allowed(int32_t language, unsigned use) {
    return UiLanguageCheckRules(UiLanguageCurrentRules(), language, use, nullptr);
}

// The alternate takes over the text without touching the preferences.
void ShowText(int32_t language, uint32_t frameFlags) {
    TextSetLanguage(unsigned(language));
    FrameSetLanguage(uint32_t(language), frameFlags);
}

uint32_t AlternateFrameFlags(int32_t language) {
    return language == ENGLISH ? 3 : 2;
}

void CheckUse(unsigned use) {
    ASSERTMSG(use < UI_LANGUAGE_USES, "(unsigned)use < LANGUAGE_USES");
}

} // namespace

// The tests run in order and the first that fits decides: use, login stage, game master, store,
// then account territory. The reason is optional and is cleared first, so it reads 0 after a
// success.
bool UiLanguageCheckRules(const UiLanguageRules& rules, int32_t language, unsigned use,
                          unsigned* reason) {
    if (reason)
        *reason = 0;
    if (!ValidForUse(language, use)) {
        if (reason)
            *reason = UI_LANGUAGE_REFUSED_USE;
        return false;
    }
    // At this stage the install territory decides, not the account's. In territories 5 and 6 text
    // is always refused and audio may only be 7 or 0; that refusal leaves the reason at 0.
    if (rules.state == UI_STATE_PREGAME_LOGIN || rules.state == UI_STATE_NONE) {
        if (!OwnTerritory(rules.installTerritory))
            return true;
        return use == UI_LANGUAGE_AUDIO && (language == LANGUAGE_7 || language == ENGLISH);
    }
    // Game masters skip the store and territory rules but not the check by use above, so 7 is
    // still refused to them as a text language.
    if (rules.gameMaster)
        return true;
    // With the store open, 17 and 6 are refused while 10 passes.
    if (rules.state == UI_STATE_STORE && (language > LAST_SYSTEM_LANGUAGE || language == 6)) {
        if (reason)
            *reason = UI_LANGUAGE_REFUSED_STORE;
        return false;
    }
    if (OwnTerritory(rules.accountTerritory)) {
        if (language == LANGUAGE_7 || (use == UI_LANGUAGE_AUDIO && language == ENGLISH))
            return true;
        if (reason)
            *reason = UI_LANGUAGE_REFUSED_ACCOUNT;
        return false;
    }
    // Only audio can get here with 7, and outside territories 5 and 6 it is refused.
    if (language == LANGUAGE_7) {
        if (reason)
            *reason = UI_LANGUAGE_REFUSED_TERRITORY;
        return false;
    }
    return true;
}

UiLanguageRules UiLanguageCurrentRules() {
    // A source set through UiLanguageSetRulesSource replaces all the live values at once.
    if (UiLanguageRules(*source)() = TheLanguageState().rulesSource)
        return source();
    return {UiGetState(), InstallGetTerritory(), NetCliGetAccountTerritory(),
            MissionCliIsGameMaster()};
}

// The alternate wins while one is set. The result is -1 until a primary or an alternate has been
// chosen.
int32_t UiLanguageGet(unsigned use) {
    CheckUse(use);
    const LanguageState& state = TheLanguageState();
    return state.alternate[use] != UNSET ? state.alternate[use] : state.language[use];
}

int32_t UiLanguageGetPrimary(unsigned use) {
    CheckUse(use);
    return TheLanguageState().language[use];
}

bool UiLanguageIs7(int32_t language) {
    return language == LANGUAGE_7;
}

bool UiLanguageIsAllowed(int32_t language, unsigned use, unsigned* reason) {
    return UiLanguageCheckRules(UiLanguageCurrentRules(), language, use, reason);
}

bool UiLanguageTrySet(int32_t language, unsigned use) {
    unsigned reason = 0;
    if (!UiLanguageIsAllowed(language, use, &reason)) {
        // The store only refuses for as long as it is open: the choice waits for the recheck.
        if (reason == UI_LANGUAGE_REFUSED_STORE && use < UI_LANGUAGE_USES)
            TheLanguageState().heldBack[use] = language;
        return false;
    }
    UiLanguageSetPrimary(language, use);
    return true;
}

// Applies a language without asking the rules; callers that need them go through UiLanguageTrySet.
// Only the range is asserted.
void UiLanguageSetPrimary(int32_t language, unsigned use) {
    ASSERTMSG(ValidateLanguage(language), "ValidateLanguage(language)");
    CheckUse(use);
    LanguageState& state = TheLanguageState();
    // Cleared even when the language does not change, so a newer choice always cancels one that
    // was waiting for the store.
    state.heldBack[use] = UNSET;
    // Setting the same primary again tells no module and leaves an active alternate showing.
    if (state.language[use] == language)
        return;
    state.language[use] = language;
    state.alternate[use] = UNSET;
    const uint32_t value = uint32_t(language);
    // Audio goes only to the mission client and its own preference; the text, login, address and
    // frame modules below follow the text language alone.
    if (use == UI_LANGUAGE_AUDIO) {
        MissionCliSetSecondLanguage(value);
        PrefSetValue(PREF_VALUE_LANGUAGE_AUDIO, value);
        return;
    }
    if (PreferenceKeeps(language))
        PrefSetValue(PREF_VALUE_LANGUAGE, value);
    TextSetLanguage(value);
    NetCliSetLanguage(value); // tells the login server when it changed and is 0-10
    UrlSetLanguage(language);
    MissionCliSetLanguage(value);
    FrameSetLanguage(value, 0);
}

// Takes the system's language if the rules allow it for text, otherwise the lowest allowed one
// from 0 to 10. With the store open and no game master, a system language of 6 gives 0.
int32_t UiLanguageSystemDefault() {
    const int32_t system = int32_t(OsGetUserLanguage());
    if (Allowed(system, UI_LANGUAGE_TEXT))
        return system;
    for (int32_t language = 0; language <= LAST_SYSTEM_LANGUAGE; ++language) {
        if (Allowed(language, UI_LANGUAGE_TEXT))
            return language;
    }
    // Reached when the rules allow no text language at all, as before login in territories 5 and
    // 6. The system language is then returned although it was refused.
    return system;
}

void UiLanguageResetToSystem() {
    const int32_t language = UiLanguageSystemDefault();
    ASSERTMSG(ValidateLanguage(language), "ValidateLanguage(language)");
    UiLanguageSetPrimary(language, UI_LANGUAGE_TEXT);
    int32_t audio = TheLanguageState().language[UI_LANGUAGE_TEXT];
    // Audio follows the text where it can. With both text and system at 9, audio has no such
    // language and falls back to 0.
    if (!ValidForUse(audio, UI_LANGUAGE_AUDIO)) {
        const int32_t system = int32_t(OsGetUserLanguage());
        audio = ValidForUse(system, UI_LANGUAGE_AUDIO) ? system : ENGLISH;
    }
    UiLanguageSetPrimary(audio, UI_LANGUAGE_AUDIO);
}

void UiLanguageSetAlternate(int32_t requested, int32_t alternate, unsigned use) {
    ASSERTMSG(ValidateLanguage(requested), "ValidateLanguage(primaryLanguage)");
    ASSERTMSG(ValidateLanguage(alternate), "ValidateLanguage(alternateLanguage)");
    CheckUse(use);
    const int32_t current = UiLanguageGet(use);
    // Works as a switch between two languages: with 3 showing, a call with 3 and 0 changes to 0,
    // and the same call again changes back to 3.
    const int32_t target = requested != current ? requested : alternate;
    if (target == current || !Allowed(target, use))
        return;
    TheLanguageState().alternate[use] = target;
    if (use == UI_LANGUAGE_TEXT)
        ShowText(target, AlternateFrameFlags(target));
}

void UiLanguageResetAlternate() {
    const int32_t language = UiLanguageSystemDefault();
    // The same language is passed twice, so the call can only move to the system default, or do
    // nothing if it already shows.
    UiLanguageSetAlternate(language, language, UI_LANGUAGE_TEXT);
}

void UiLanguageAlternateOn() {
    const int32_t system = UiLanguageSystemDefault();
    ASSERTMSG(ValidateLanguage(system), "ValidateLanguage(alternateLanguage)");
    // Reads the language now in effect, alternate included, so a second call switches again: from
    // 2 the first goes to 0, the next to the system default.
    const int32_t current = UiLanguageGet(UI_LANGUAGE_TEXT);
    const int32_t target = current != ENGLISH ? ENGLISH : system;
    if (target == current || !Allowed(target, UI_LANGUAGE_TEXT))
        return;
    TheLanguageState().alternate[UI_LANGUAGE_TEXT] = target;
    ShowText(target, AlternateFrameFlags(target));
}

void UiLanguageAlternateOff() {
    LanguageState& state = TheLanguageState();
    // A primary that fails the rules keeps its alternate in place.
    const int32_t text = state.language[UI_LANGUAGE_TEXT];
    // A primary still at -1 also fails the rules, so -1 is never handed to the text and frame
    // modules.
    if (state.alternate[UI_LANGUAGE_TEXT] != UNSET && Allowed(text, UI_LANGUAGE_TEXT)) {
        state.alternate[UI_LANGUAGE_TEXT] = UNSET;
        ShowText(text, 2);
    }
    // Audio is decided apart from text: one use can return to its primary while the other keeps
    // its alternate.
    const int32_t audio = state.language[UI_LANGUAGE_AUDIO];
    if (state.alternate[UI_LANGUAGE_AUDIO] != UNSET && Allowed(audio, UI_LANGUAGE_AUDIO))
        state.alternate[UI_LANGUAGE_AUDIO] = UNSET;
}

void UiLanguageRegisterFiles() {
    TextSetDownloadFunc(UiLanguageDownloadFile, STRINGS_PER_FILE);
    for (unsigned language : REGISTER_ORDER)
        TextSetLanguageFiles(language, CONST_TEXT_FILES, ConstTextGetFileIds(language));
}

void UiLanguageDownloadFile(uint32_t archiveFileId) {
    DownloadRequestFiles(1, &archiveFileId, DOWNLOAD_FLAGS);
}

// Checks only the text primary, but a refusal resets audio too. Returns true when the reset ran; a
// text language not chosen yet counts as nothing to refuse. The reason is written in both cases.
bool UiLanguageApplyAllowed(unsigned* reason) {
    unsigned why = 0;
    const int32_t language = TheLanguageState().language[UI_LANGUAGE_TEXT];
    const bool refused =
        language != UNSET && !UiLanguageIsAllowed(language, UI_LANGUAGE_TEXT, &why);
    if (reason)
        *reason = why;
    if (!refused)
        return false;
    UiLanguageResetToSystem();
    return true;
}

// Tries each held choice again. If 17 was refused because the store was open, it stays held while
// that is still the reason, is applied once allowed, and is dropped if another rule refuses it.
void UiLanguageRecheck() {
    LanguageState& state = TheLanguageState();
    for (unsigned use = 0; use < UI_LANGUAGE_USES; ++use) {
        const int32_t held = state.heldBack[use];
        if (held == UNSET)
            continue;
        unsigned reason = 0;
        if (UiLanguageIsAllowed(held, use, &reason))
            UiLanguageSetPrimary(held, use);
        else if (reason != UI_LANGUAGE_REFUSED_STORE)
            state.heldBack[use] = UNSET;
    }
    // Runs after the held choices, so it judges the primary they may just have set.
    UiLanguageApplyAllowed(nullptr);
}

void UiLanguageSetRulesSource(UiLanguageRules (*source)()) {
    TheLanguageState().rulesSource = source;
}

// Returns the state to unset but keeps the rules source. No module is told and no preference is
// changed.
void UiLanguageReset() {
    UiLanguageRules (*source)() = TheLanguageState().rulesSource;
    TheLanguageState() = LanguageState();
    TheLanguageState().rulesSource = source;
}
