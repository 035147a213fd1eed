// The login record, field by field. It carries the password: nothing here logs it, and
// every local copy is wiped once written.
#include "hv/main/mainapi.h"
#include "hv/main/mainint.h"

#include "base/os/win32/exe/errdump/errapi.h"
#include "base/rtl/bytes.h"
#include "base/rtl/str.h"
#include "hv/param/param.h"
#include "hv/pref/prefapi.h"

namespace {

// Engine keys Alt, Ctrl and Shift.
constexpr unsigned KEY_ALT = 0;
constexpr unsigned KEY_CTRL = 1;
constexpr unsigned KEY_SHIFT = 2;

// The command-line string when it is not empty, else the stored preference.
const char16_t* ChooseText(const MainOps& ops, unsigned param, unsigned pref, const char* what) {
    const char16_t* text = ParamGetString(param);
    ASSERTMSG(text, what);
    if (text[0])
        return text;
    text = ops.prefGetString(pref);
    ASSERTMSG(text, what);
    return text;
}

// A bounded copy, stored as UTF-16 units; the rest of the field stays zero.
template <unsigned CHARS> void StoreText(uint8_t* field, const char16_t* text) {
    char16_t copy[CHARS];
    StrCopy(copy, text, CHARS);
    for (unsigned i = 0; i < CHARS && copy[i]; ++i)
        StoreU16(field + 2 * i, uint16_t(copy[i]));
    MainWipe(copy, sizeof(copy));
}

} // namespace

void MainBuildLoginRecord(uint8_t record[MAIN_LOGIN_RECORD_BYTES]) {
    ASSERTMSG(record, "record");
    const MainOps& ops = MainGetOps();
    for (uint32_t i = 0; i < MAIN_LOGIN_RECORD_BYTES; ++i)
        record[i] = 0;

    uint32_t flags = 0;
    if (ParamGetFlag(PARAM_FLAG_START_BIT0))
        flags |= MAIN_LOGIN_FLAG_START_BIT0;
    if (ParamGetFlag(PARAM_FLAG_START_BIT1))
        flags |= MAIN_LOGIN_FLAG_START_BIT1;
    StoreU32(record + MAIN_LOGIN_FLAGS, flags);
    StoreU32(record + MAIN_LOGIN_SOUND_EAX, ops.prefGetFlag(PREF_FLAG_SOUND_EAX));
    StoreU32(record + MAIN_LOGIN_SOUND_OPTIMIZE_STEREO,
             ops.prefGetFlag(PREF_FLAG_SOUND_OPTIMIZE_STEREO));
    StoreText<MAIN_LOGIN_EMAIL_CHARS>(
        record + MAIN_LOGIN_EMAIL, ChooseText(ops, PARAM_STRING_EMAIL, PREF_STRING_EMAIL, "email"));
    const bool keysHeld = ops.isKeyDownAsync(KEY_ALT) && ops.isKeyDownAsync(KEY_CTRL) &&
                          ops.isKeyDownAsync(KEY_SHIFT);
    StoreU32(record + MAIN_LOGIN_KEYS_HELD, keysHeld ? 1 : 0);
    StoreU32(record + MAIN_LOGIN_POST_PROCESS, ops.prefGetFlag(PREF_FLAG_POST_PROCESS));
    StoreU32(record + MAIN_LOGIN_SOUND_GLOBAL_FOCUS, ops.prefGetFlag(PREF_FLAG_SOUND_GLOBAL_FOCUS));
    StoreU32(record + MAIN_LOGIN_SOUND_HARDWARE_3D, ops.prefGetFlag(PREF_FLAG_SOUND_HARDWARE_3D));
    const char16_t* password = ParamGetString(PARAM_STRING_PASSWORD);
    ASSERTMSG(password, "password");
    StoreText<MAIN_LOGIN_PASSWORD_CHARS>(record + MAIN_LOGIN_PASSWORD, password);
    StoreText<MAIN_LOGIN_CHARACTER_CHARS>(record + MAIN_LOGIN_CHARACTER,
                                          ChooseText(ops, PARAM_STRING_CHARACTER,
                                                     PREF_STRING_SECURITY_CHARACTER_NAME,
                                                     "securityCharacterName"));
    StoreU32(record + MAIN_LOGIN_REFLECTIONS, uint32_t(ops.prefGetEnum(PREF_ENUM_REFLECTIONS)));
    StoreU32(record + MAIN_LOGIN_SHADOW_QUALITY,
             uint32_t(ops.prefGetEnum(PREF_ENUM_SHADOW_QUALITY)));
    StoreU32(record + MAIN_LOGIN_TERRAIN_QUALITY,
             uint32_t(ops.prefGetEnum(PREF_ENUM_TERRAIN_QUALITY)));
    StoreU32(record + MAIN_LOGIN_TEXTURE_LOD, ops.prefGetValue(PREF_VALUE_TEXTURE_LOD));
    StoreU32(record + MAIN_LOGIN_NO_LOD, ops.prefGetFlag(PREF_FLAG_NO_LOD));
    StoreU32(record + MAIN_LOGIN_VOL_MASTER, ops.prefGetValue(PREF_VALUE_VOL_MASTER));
    StoreU32(record + MAIN_LOGIN_VOL_MUSIC, ops.prefGetValue(PREF_VALUE_VOL_MUSIC));
    StoreU32(record + MAIN_LOGIN_VOL_BACKGROUND, ops.prefGetValue(PREF_VALUE_VOL_BACKGROUND));
    StoreU32(record + MAIN_LOGIN_VOL_DIALOG, ops.prefGetValue(PREF_VALUE_VOL_DIALOG));
    StoreU32(record + MAIN_LOGIN_VOL_EFFECT, ops.prefGetValue(PREF_VALUE_VOL_EFFECT));
    StoreU32(record + MAIN_LOGIN_VOL_UI, ops.prefGetValue(PREF_VALUE_VOL_UI));
    StoreU32(record + MAIN_LOGIN_SOUND_QUALITY, ops.prefGetValue(PREF_VALUE_SOUND_QUALITY));
}
