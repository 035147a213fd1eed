// The install texts, the registry folder and the game's GUID, fixed once by InstallInit.
#include "base/os/win32/install/installapi.h"
#include "base/os/win32/install/instint.h"

#include "base/os/win32/exe/errdump/errapi.h"
#include "base/os/win32/osdlgctl.h"
#include "base/rtl/product.h"
#include "base/rtl/str.h"
#include "platform/gdi/gdiwnd.h"

#include <cstring>

namespace {

struct InstallTexts {
    const char* strings[INSTALL_TEXT_COUNT] = {};
    char16_t gameName[MAX_PATH] = {};
    char16_t registryFolder[MAX_PATH] = {};
    uint8_t guid[16] = {};
};

// Set once at start-up before other threads ask; read-only afterwards.
InstallTexts& Texts() {
    static InstallTexts s_texts;
    return s_texts;
}

} // namespace

void InstallInit(const char* const texts[INSTALL_TEXT_COUNT], const uint8_t guid[16]) {
    InstallTexts& state = Texts();
    ASSERTMSG(!state.registryFolder[0], "!s_registryFolder[0]");
    ASSERTMSG(texts, "texts");
    ASSERTMSG(guid, "guid");
    for (unsigned i = 0; i < INSTALL_TEXT_COUNT; ++i) {
        ASSERTMSG(texts[i], "texts[i]");
        state.strings[i] = texts[i];
    }
    StrFromUtf8(state.gameName, texts[INSTALL_TEXT_GAME_NAME], MAX_PATH);
    memcpy(state.guid, guid, sizeof(state.guid));
    StrCopy(state.registryFolder, u"Software\\Tolvanor\\", MAX_PATH);
    StrCat(state.registryFolder, ProductGetName(), MAX_PATH);
}

void IInstallReset() {
    Texts() = InstallTexts();
}

const char* IInStrGetString(unsigned index) {
    ASSERTMSG(index < INSTALL_TEXT_COUNT, "index < arrsize(s_installStrings)");
    const char* text = Texts().strings[index];
    return text ? text : "";
}

void IInStrGetStringW(unsigned index, unsigned chars, char16_t* dst) {
    ASSERTMSG(dst, "dst");
    if (chars)
        StrFromUtf8(dst, IInStrGetString(index), chars);
}

const char16_t* IInStrGetLocalizedGameName() {
    return Texts().gameName;
}

void IInStrSetDialogTexts(COsDlgForm* dialog, unsigned count, const unsigned* itemIds,
                          const unsigned* textIndices) {
    ASSERTMSG(dialog, "dialog");
    for (unsigned i = 0; i < count; ++i) {
        if (itemIds[i] == 0) {
            if (const uint32_t window = dialog->OsDialogGetWindow())
                GdiWndSetTitle(window, IInStrGetString(textIndices[i]));
        } else {
            dialog->FormSetText(itemIds[i], IInStrGetString(textIndices[i]));
        }
    }
}

const char16_t* IInstallGetRegistryFolder() {
    const InstallTexts& state = Texts();
    ASSERTMSG(state.registryFolder[0], "s_registryFolder[0]");
    return state.registryFolder;
}

const uint8_t* IInstallGetGuid() {
    return Texts().guid;
}

void IInstallGuidString(const uint8_t guid[16], char16_t dst[39]) {
    // The first three fields are stored little-endian, the last eight bytes in order.
    static constexpr int ORDER[16] = {3, 2, 1, 0, 5, 4, 7, 6, 8, 9, 10, 11, 12, 13, 14, 15};
    unsigned pos = 0;
    dst[pos++] = u'{';
    for (int i = 0; i < 16; ++i) {
        if (i == 4 || i == 6 || i == 8 || i == 10)
            dst[pos++] = u'-';
        const uint8_t b = guid[ORDER[i]];
        dst[pos++] = StrHexDigit(b >> 4);
        dst[pos++] = StrHexDigit(b & 15);
    }
    dst[pos++] = u'}';
    dst[pos] = 0;
}
