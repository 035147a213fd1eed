// The resets of the four groups: windows, account, character and local. Each reset goes
// through the inner setters without marking, so flags, enums and windows that change are
// broadcast and values and strings are not.
#include "hv/pref/prefint.h"

#include "base/os/win32/exe/errdump/errapi.h"

#include <iterator>

namespace {

enum Kind : uint8_t { ENUM, FLAG, VALUE };

struct ResetStep {
    Kind kind;
    uint8_t pref;
};

// The local reset runs in this order; the recommended graphics come right after language.
constexpr ResetStep s_localReset[] = {
    {VALUE, PREF_VALUE_LANGUAGE},
    {VALUE, PREF_VALUE_LANGUAGE_AUDIO},
    {FLAG, PREF_FLAG_LANGUAGE_AUDIO_MATCH_TEXT},
    {ENUM, PREF_ENUM_REFLECTIONS},
    {ENUM, PREF_ENUM_TERRAIN_QUALITY},
    {ENUM, PREF_ENUM_SHADOW_QUALITY},
    {FLAG, PREF_FLAG_POST_PROCESS},
    {VALUE, PREF_VALUE_TEXTURE_LOD},
    {VALUE, PREF_VALUE_FULLSCREEN_GAMMA},
    {FLAG, PREF_FLAG_VERTICAL_SYNC},
    {FLAG, PREF_FLAG_NO_LOD},
    {ENUM, PREF_ENUM_MULTI_SAMPLE},
    {ENUM, PREF_ENUM_SHADER_QUALITY},
    {VALUE, PREF_VALUE_TEX_FILTER_MODE},
    {ENUM, PREF_ENUM_UI_SCALE},
    {ENUM, PREF_ENUM_FPS_LIMIT},
    {FLAG, PREF_FLAG_WINDOWED_FULLSCREEN},
    {VALUE, PREF_VALUE_REFRESH},
    {VALUE, PREF_VALUE_SCREEN_SIZE_X},
    {VALUE, PREF_VALUE_SCREEN_SIZE_Y},
    {VALUE, PREF_VALUE_WINDOW_POS_X},
    {VALUE, PREF_VALUE_WINDOW_POS_Y},
    {VALUE, PREF_VALUE_WINDOW_SIZE_X},
    {VALUE, PREF_VALUE_WINDOW_SIZE_Y},
    {FLAG, PREF_FLAG_WINDOWED},
    {VALUE, PREF_VALUE_SCREEN_BORDERLESS},
    {VALUE, PREF_VALUE_VOL_MASTER},
    {VALUE, PREF_VALUE_VOL_BACKGROUND},
    {VALUE, PREF_VALUE_VOL_EFFECT},
    {VALUE, PREF_VALUE_VOL_MUSIC},
    {VALUE, PREF_VALUE_VOL_DIALOG},
    {VALUE, PREF_VALUE_VOL_UI},
    {VALUE, PREF_VALUE_CAMERA_FOV},
    {VALUE, PREF_VALUE_CAMERA_ROTATION_SPEED},
    {VALUE, PREF_VALUE_FLOATER_SCALE},
    {VALUE, PREF_VALUE_INVENTORY_BAG},
    {VALUE, PREF_VALUE_CHAT_TAB},
    {VALUE, PREF_VALUE_CHAT_STATE},
    // Account values that only start-up resets; a login's account reset leaves them.
    {VALUE, PREF_VALUE_DISTRICT_LAST_VISITED_LANGUAGE_0},
    {VALUE, PREF_VALUE_DISTRICT_LAST_VISITED_LANGUAGE_1},
    {VALUE, PREF_VALUE_DISTRICT_LAST_VISITED_NON_INTERNATIONAL_LANGUAGE_0},
    {VALUE, PREF_VALUE_DISTRICT_LAST_VISITED_NON_INTERNATIONAL_LANGUAGE_1},
    {VALUE, PREF_VALUE_SOUND_QUALITY},
    {FLAG, PREF_FLAG_SOUND_EAX},
    {FLAG, PREF_FLAG_SOUND_GLOBAL_FOCUS},
    {FLAG, PREF_FLAG_SOUND_HARDWARE_3D},
    {FLAG, PREF_FLAG_SOUND_OPTIMIZE_STEREO},
    {FLAG, PREF_FLAG_WARN_ON_URL_LAUNCH_GENERIC},
    {FLAG, PREF_FLAG_WARN_ON_URL_LAUNCH_WIKI},
    {FLAG, PREF_FLAG_MARKETPLACE_DELIST_WARNING},
    {FLAG, PREF_FLAG_MARKETPLACE_OVERDRAFT_WARNING},
    {FLAG, PREF_FLAG_PLAYER_RESOLUTION},
    {FLAG, PREF_FLAG_EMAIL_ADDRESS},
    {VALUE, PREF_VALUE_SEALED_SEED},
    {VALUE, PREF_VALUE_SEALED_COUNT},
    {FLAG, PREF_FLAG_SEALED_C0},
    {FLAG, PREF_FLAG_SEALED_C0 + 1},
    {FLAG, PREF_FLAG_SEALED_C0 + 2},
    {FLAG, PREF_FLAG_SEALED_C0 + 3},
    {FLAG, PREF_FLAG_SEALED_C0 + 4},
};

// Account values the account reset touches; values 3-6 and 29 outlive a login.
constexpr uint8_t s_accountValues[] = {
    PREF_VALUE_AUTO_TOURN_PARTY_SORT, PREF_VALUE_SKILL_LIST_FILTER_RARITY,
    PREF_VALUE_SKILL_LIST_SORT_METHOD, PREF_VALUE_SKILL_LIST_VIEW_MODE, PREF_VALUE_CLOCK_MODE};

// Flags of a location back to their defaults, in table order; kept flags are left alone.
void ResetFlags(unsigned location, const PrefRecommendedGraphics& graphics) {
    const PrefFlagInfo* info;
    for (unsigned pref = 0; PrefNextFlag(location, &pref, &info); ++pref) {
        if (info->defaultRule != PREF_DEFAULT_KEEP)
            PrefSetFlagInner(pref, PrefGetFlagDefault(pref, graphics), false);
    }
}

} // namespace

void PrefResetWindows() {
    for (unsigned pref = 0; pref < PREF_WINDOWS; ++pref) {
        PrefWindow defaults;
        PrefGetDefaultWindow(pref, &defaults);
        PrefSetWindowInner(pref, defaults, false);
    }
}

void PrefResetAccount() {
    const PrefRecommendedGraphics none = {};
    PrefSetStringInner(PREF_STRING_SLOT_ORDER, u"", false);
    ResetFlags(PREF_LOCATION_ACCT, none);
    for (unsigned pref : s_accountValues)
        PrefStoreValue(pref, PrefGetValueDefault(pref, none), false);
    uint32_t keys[KEYS];
    PrefGetDefaultKeys(keys);
    PrefSetKeysInner(keys, false);
}

void PrefResetCharacter() {
    ResetFlags(PREF_LOCATION_CHAR, PrefRecommendedGraphics{});
}

void PrefResetLocal() {
    PrefRecommendedGraphics graphics;
    PrefGetRecommendedGraphics(false, &graphics);
    for (const ResetStep& step : s_localReset) {
        switch (step.kind) {
        case ENUM:
            PrefSetEnumValueInner(step.pref, PrefGetEnumDefault(step.pref, graphics), false);
            break;
        case FLAG:
            PrefSetFlagInner(step.pref, PrefGetFlagDefault(step.pref, graphics), false);
            break;
        case VALUE:
            PrefStoreValue(step.pref, PrefGetValueDefault(step.pref, graphics), false);
            break;
        default:
            FATAL("No valid case for switch variable 'step.kind'");
        }
    }
}
