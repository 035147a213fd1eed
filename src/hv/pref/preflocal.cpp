// The local store: section "Prefs" of the profile kept as archive file 3. Only local
// preferences with a name are kept; window records never are. The file is the user's to
// edit, so what it holds is checked as it is read: unknown enum indexes are refused,
// values pass their clamp procedures and flags read as truth values.
#include "hv/pref/prefint.h"

#include "base/file/fileapi.h"
#include "base/os/win32/exe/errdump/errapi.h"
#include "base/rtl/log.h"
#include "base/services/profile.h"

namespace {

constexpr uint32_t LOCAL_FILE_ID = 3;
constexpr char16_t SECTION[] = u"Prefs";

} // namespace

void PrefLocalLoad() {
    char16_t path[FILE_ID_PATH_CHARS];
    FileIdToPath(LOCAL_FILE_ID, path);
    HProfile profile = ProfileCreate();
    if (!ProfileAddFile(profile, path)) {
        HandleClose(profile);
        return;
    }
    PrefState& state = PrefGetState();

    const PrefFlagInfo* flagInfo;
    for (unsigned pref = 0; PrefNextFlag(PREF_LOCATION_LOCAL, &pref, &flagInfo); ++pref) {
        if (!flagInfo->name)
            continue;
        const uint32_t value =
            ProfileGetUnsigned(profile, SECTION, flagInfo->name, state.flags[pref], 0);
        PrefSetFlagInner(pref, value != 0, false);
    }

    const PrefEnumInfo* enumInfo;
    for (unsigned pref = 0; PrefNextEnum(PREF_LOCATION_LOCAL, &pref, &enumInfo); ++pref) {
        const uint32_t index =
            ProfileGetUnsigned(profile, SECTION, enumInfo->name, state.enums[pref], 0);
        if (index >= enumInfo->valueCount) {
            LogMsg(2, u"Pref: Stored index out of range (pref: %u, index: %u)", pref, index);
            continue;
        }
        PrefSetEnumIndexInner(pref, index, false);
    }

    const PrefValueInfo* valueInfo;
    for (unsigned pref = 0; PrefNextValue(PREF_LOCATION_LOCAL, &pref, &valueInfo); ++pref) {
        if (!valueInfo->name)
            continue;
        const uint32_t stored =
            ProfileGetUnsigned(profile, SECTION, valueInfo->name, PrefGetStoredValue(pref), 0);
        PrefSetValueFromStoredInner(pref, stored, false);
    }

    const PrefStringInfo* stringInfo;
    for (unsigned pref = 0; PrefNextString(PREF_LOCATION_LOCAL, &pref, &stringInfo); ++pref) {
        const char16_t* text =
            ProfileGetString(profile, SECTION, stringInfo->name, state.strings[pref], 0);
        PrefSetStringInner(pref, text, false);
    }
    HandleClose(profile);
}

void PrefLocalSave() {
    const PrefState& state = PrefGetState();
    HProfile profile = ProfileCreate();

    const PrefFlagInfo* flagInfo;
    for (unsigned pref = 0; PrefNextFlag(PREF_LOCATION_LOCAL, &pref, &flagInfo); ++pref) {
        if (flagInfo->name)
            ProfileSetUnsigned(profile, SECTION, flagInfo->name, state.flags[pref] ? 1 : 0, 0);
    }
    const PrefEnumInfo* enumInfo;
    for (unsigned pref = 0; PrefNextEnum(PREF_LOCATION_LOCAL, &pref, &enumInfo); ++pref)
        ProfileSetUnsigned(profile, SECTION, enumInfo->name, state.enums[pref], 0);
    const PrefValueInfo* valueInfo;
    for (unsigned pref = 0; PrefNextValue(PREF_LOCATION_LOCAL, &pref, &valueInfo); ++pref) {
        if (valueInfo->name)
            ProfileSetUnsigned(profile, SECTION, valueInfo->name, state.values[pref], 0);
    }
    const PrefStringInfo* stringInfo;
    for (unsigned pref = 0; PrefNextString(PREF_LOCATION_LOCAL, &pref, &stringInfo); ++pref)
        ProfileSetString(profile, SECTION, stringInfo->name, state.strings[pref], 0);

    char16_t path[FILE_ID_PATH_CHARS];
    FileIdToPath(LOCAL_FILE_ID, path);
    if (!ProfileSave(profile, path))
        LogMsg(2, u"Failed to write preferences file to archive.");
    HandleClose(profile);
}
