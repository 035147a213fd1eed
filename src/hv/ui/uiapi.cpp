/*
 * Gathers small helpers shared by the interface's screens: the start-up login record, sounds, web
 * pages, the frame rate limit, the preferred district, and skill icons and territory names. The
 * login record is kept in statics, with the password held apart from it so that it can be handed
 * out once and wiped. Web pages are opened by broadcasting a UTF-8 address, and sounds go through
 * one function that a test hook can watch. The rest work out their answer from their arguments and
 * from preferences, tables or client state.
 */
#include "hv/ui/uiapi.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <vector>

#include "base/file/fileapi.h"
#include "base/os/win32/exe/errdump/errapi.h"
#include "base/rtl/bytes.h"
#include "base/rtl/handle.h"
#include "base/rtl/str.h"
#include "base/services/url.h"
#include "engine/frame/frameapi.h"
#include "engine/sound/sndapi.h"
#include "hv/const/constskill.h"
#include "hv/mission/cli/mscliapi.h"
#include "hv/net/cli/netcli.h"
#include "hv/pref/prefapi.h"
#include "hv/ui/uiint.h"
#include "net/const/constterritory.h"

namespace {

// Byte offsets of the start-up record.
constexpr unsigned AT_FLAGS = 0;
// The offsets fix the text sizes: the email has 524 - 12 = 512 bytes and the password 1052 - 540 =
// 512, room for 256 characters each, and the name has 1092 - 1052 = 40, room for 20.
constexpr unsigned AT_EMAIL = 12;
constexpr unsigned AT_RESET_DISPLAY = 524;
constexpr unsigned AT_PASSWORD = 540;
constexpr unsigned AT_CHARACTER = 1052;
// Twelve 4-byte values start here, so parsing reads up to 1092 + 48 = 1140 bytes, and the caller
// must supply at least that many.
constexpr unsigned AT_VALUES = 1092;

constexpr uint32_t SOUND_FLAGS = 0x2042;
constexpr uint32_t SOUND_FLAGS_UNIQUE = 0x2062;
constexpr uint32_t TEXT_NONE = 100298;
constexpr uint32_t MISSION_NONE = 877;

UiLoginRecord s_record = {};
char16_t s_password[UI_LOGIN_PASSWORD_CHARS] = {};

// Needs chars to be at least 1, because the last unit is always overwritten with zero.
void LoadText(const uint8_t* bytes, char16_t* out, unsigned chars) {
    for (unsigned i = 0; i < chars; ++i)
        out[i] = LoadU16(bytes + 2 * i);
    out[chars - 1] = 0; // the record is copied bytes: never trust its terminator
}

void Wipe(char16_t* text, unsigned chars) {
    // Writing through volatile keeps the compiler from dropping the stores as useless when the
    // text is not read again.
    volatile char16_t* p = text;
    for (unsigned i = 0; i < chars; ++i)
        p[i] = 0;
}

} // namespace

void UiLoginRecordParse(const uint8_t* bytes, UiLoginRecord* out, char16_t* password) {
    ASSERTMSG(bytes && out, "bytes && out");
    *out = {};
    out->flags = LoadU32(bytes + AT_FLAGS);
    out->soundEax = LoadU32(bytes + 4);
    out->soundOptimizeStereo = LoadU32(bytes + 8);
    LoadText(bytes + AT_EMAIL, out->email, UI_LOGIN_EMAIL_CHARS);
    out->resetDisplay = LoadU32(bytes + AT_RESET_DISPLAY);
    out->postProcess = LoadU32(bytes + 528);
    out->soundGlobalFocus = LoadU32(bytes + 532);
    out->soundHardware3d = LoadU32(bytes + 536);
    // The password goes only to the separate buffer, never into the record, which any screen can
    // read. A null buffer skips it.
    if (password)
        LoadText(bytes + AT_PASSWORD, password, UI_LOGIN_PASSWORD_CHARS);
    LoadText(bytes + AT_CHARACTER, out->characterName, UI_LOGIN_NAME_CHARS);
    // The order here is the order of the values in the bytes: soundQuality, the twelfth, is read
    // from 1092 + 44 = 1136. Moving an entry would load it from another value's place.
    uint32_t* values[] = {&out->reflections, &out->shadowQuality, &out->terrainQuality,
                          &out->textureLod,  &out->noLod,         &out->volMaster,
                          &out->volMusic,    &out->volBackground, &out->volDialog,
                          &out->volEffect,   &out->volUi,         &out->soundQuality};
    for (unsigned i = 0; i < 12; ++i)
        *values[i] = LoadU32(bytes + AT_VALUES + 4 * i);
}

void UiLoginRecordKeep(const uint8_t* bytes) {
    // A later call replaces both the record and any password not yet taken.
    UiLoginRecordParse(bytes, &s_record, s_password);
}

const UiLoginRecord* UiGetLoginRecord() {
    return &s_record;
}

bool UiLoginTakePassword(char16_t* out, unsigned chars) {
    ASSERTMSG(out && chars, "out && chars");
    // Noted before the wipe, which clears the character it tests. A second call therefore returns
    // false and gives an empty text.
    const bool held = s_password[0] != 0;
    StrCopy(out, s_password, chars);
    UiLoginWipePassword();
    return held;
}

void UiLoginWipePassword() {
    Wipe(s_password, UI_LOGIN_PASSWORD_CHARS);
}

namespace {
UiSoundHook s_soundHook = nullptr;
}

void UiSetSoundHookForTest(UiSoundHook hook) {
    s_soundHook = hook;
}

HandleRec* UiSoundPlay(const char16_t* fileIdPath, uint32_t flag) {
    // The hook only watches; the sound is still passed on to SndPlay.
    if (s_soundHook)
        s_soundHook(fileIdPath, flag);
    return SndPlay(fileIdPath, flag ? SOUND_FLAGS_UNIQUE : SOUND_FLAGS);
}

void UiSoundPlayFile(uint32_t fileId) {
    char16_t path[FILE_ID_PATH_CHARS];
    FileIdToPath(fileId, path);
    // Nothing here uses the handle again, so it is closed at once; direct callers of UiSoundPlay
    // get the handle and have to deal with it themselves.
    HandleCloseIfOpen(UiSoundPlay(path, 0));
}

void UiOpenUrlById(unsigned urlId) {
    ASSERTMSG(urlId != URL_ID_NONE, "urlId != URL_ID_NONE");
    ASSERTMSG(urlId < URL_IDS, "urlId < URL_IDS");
    // Lives only for this call, so listeners must copy the address if they need it after the
    // broadcast.
    char url[URL_ADDRESS_CHARS];
    UrlGet(urlId, sizeof(url), url);
    ASSERTMSG(url[0], "url[0]");
    FrameBroadcastMsg(UI_MSG_OPEN_URL, url, nullptr);
}

void UiOpenUrl(const char* url) {
    ASSERTMSG(url, "url");
    ASSERTMSG(url[0], "url[0]");
    FrameBroadcastMsg(UI_MSG_OPEN_URL, url, nullptr);
}

void UiOpenUrlW(const char16_t* url) {
    ASSERTMSG(url, "url");
    ASSERTMSG(url[0], "url[0]");
    // Sized from the text itself, so there is no fixed limit on the address length. The bytes are
    // freed on return, after the broadcast has run.
    std::vector<char> utf8(StrUtf8Bytes(url, StrLen(url)));
    StrToUtf8(utf8.data(), url, unsigned(utf8.size()));
    FrameBroadcastMsg(UI_MSG_OPEN_URL, utf8.data(), nullptr);
}

bool UiUrlIsWiki(const char* url) {
    ASSERTMSG(url, "url");
    return std::strstr(url, "wiki.") != nullptr;
}

uint32_t UiFrameRateLimit(uint32_t requested, uint32_t paramFps, int32_t fpsLimitPref,
                          uint32_t displayRate, bool hasDevice, bool vsync) {
    constexpr uint32_t MAX_RATE = 400;
    constexpr uint32_t MIN_RATE = 15;
    // A request of 0 means no particular rate and starts from the maximum, 400. Each step below
    // can only lower it until the range check.
    uint32_t rate = requested ? requested : MAX_RATE;
    bool final = false;
    // A rate given as a parameter takes precedence: the preference is not looked at, even if it is
    // lower.
    if (paramFps) {
        rate = std::min(rate, paramFps);
    } else if (fpsLimitPref == 1 || fpsLimitPref == 2) {
        rate = std::min(rate, fpsLimitPref == 1 ? 30u : 60u);
        // Skips the range check below: with preference 1 a request of 10 stays 10, while with no
        // preference it would be raised to 15.
        final = true;
    } else if (fpsLimitPref == 3) {
        rate = std::min(rate, displayRate);
    }
    // A rate of 0, as from preference 3 with an unknown display rate, becomes 400 and not 15; a
    // request of 1000 also ends at 400.
    if (!final)
        rate = rate == 0 || rate > MAX_RATE ? MAX_RATE : std::max(rate, MIN_RATE);
    // With vsync the display already holds the pace, so a limit at or above its rate is returned
    // as 0. At 60 Hz the default 400 becomes 0, while 30 stays 30.
    if (hasDevice && rate >= displayRate && vsync)
        rate = 0;
    return rate;
}

void UiGetPreferredDistrict(uint32_t mission, int32_t* territory, uint32_t* language) {
    ASSERTMSG(mission != MISSION_NONE, "MISSIONS != mission");
    ASSERTMSG(territory, "preferredTerritory");
    ASSERTMSG(language, "preferredLanguage");
    // Despite the names, the value ending in 1 holds the territory and the one ending in 0 the
    // language.
    int32_t chosen = int32_t(PrefGetValue(PREF_VALUE_DISTRICT_LAST_VISITED_LANGUAGE_1));
    uint32_t spoken = PrefGetValue(PREF_VALUE_DISTRICT_LAST_VISITED_LANGUAGE_0);
    // A saved territory out of range gives way to the connection's, and that one to the account's.
    if (chosen >= TERRITORIES) {
        chosen = NetCliGetTerritory();
        if (chosen >= TERRITORIES)
            chosen = NetCliGetAccountTerritory();
    }
    // A language is offered when the territory's lookup gives it back unchanged. The territory is
    // captured by value, so it must be settled before this line.
    auto offered = [chosen](uint32_t l) {
        return l < MISSION_LANGUAGES && TerritoryGetValidLanguage(chosen, l) == l;
    };
    // The saved language is kept if offered, then the current district's is tried; if neither
    // fits, the territory's own substitute for the district's language is used.
    if (!offered(spoken)) {
        const uint32_t district = MissionCliGetDistrictLanguage();
        spoken = offered(district) ? district : TerritoryGetValidLanguage(chosen, district);
    }
    // The missions' table is not built: no mission is known to be international (type 19).
    *territory = chosen;
    *language = spoken;
}

uint32_t UiSkillIconOf(const ConstSkillRow* row, bool altContent) {
    if (!row)
        return 0;
    const uint32_t alternate = row->words[CONST_SKILL_WORD_ICON_ALT];
    // An alternate of 0 means the skill has none, so the usual icon is used even where alternate
    // content applies.
    return altContent && alternate ? alternate : row->words[CONST_SKILL_WORD_ICON];
}

uint32_t UiSkillGetIconFileId(uint32_t skill) {
    // Skill ids come from the server: one past the table has no icon.
    const ConstSkillRow* row = skill < CONST_SKILLS ? ConstSkillGet(skill) : nullptr;
    return UiSkillIconOf(row, MissionCliIsAltContentTerritory());
}

uint32_t UiTerritoryGetNameText(int32_t territory) {
    // Territories 5 and 6 share one name. A value without a case gets the placeholder text and
    // does not stop the program.
    switch (territory) {
    case 0:
        return 2576;
    case 1:
        return 2580;
    case 2:
        return 2578;
    case 3:
        return 2581;
    case 4:
        return 2579;
    case 5:
    case 6:
        return 2577;
    case TERRITORY_INTERNATIONAL:
        return 2575;
    default:
        return TEXT_NONE;
    }
}
