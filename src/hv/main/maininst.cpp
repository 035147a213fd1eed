// The install decision: whether this copy runs, hands over to the installed copy, installs
// or uninstalls. The program file is the one without an extension; a file with one (a
// patch image on its way in) never asks.
#include "hv/main/mainapi.h"
#include "hv/main/mainint.h"

#include "base/os/win32/exe/errdump/errapi.h"
#include "base/os/win32/install/installapi.h"
#include "base/os/win32/ospath.h"
#include "base/os/win32/path.h"
#include "base/rtl/product.h"
#include "base/rtl/str.h"
#include "hv/download/downloadapi.h"
#include "hv/param/param.h"

// {6F1E5A42-9C3B-4D17-8E25-3B7A0C94D1E8}, its first three fields little-endian.
const uint8_t MAIN_GAME_GUID[16] = {0x42, 0x5A, 0x1E, 0x6F, 0x3B, 0x9C, 0x17, 0x4D,
                                    0x8E, 0x25, 0x3B, 0x7A, 0x0C, 0x94, 0xD1, 0xE8};

namespace {

// The data archive that would sit beside the program file.
void ArchiveBeside(const char16_t* program, char16_t archive[MAX_PATH]) {
    char16_t dir[MAX_PATH];
    PathGetDir(dir, program, MAX_PATH);
    char16_t name[MAX_PATH];
    PathJoin(name, dir, ProductGetShortName(), MAX_PATH);
    PathSetExt(archive, name, u".dat", MAX_PATH);
}

} // namespace

void MainSetInstallTexts() {
    const MainOps& ops = MainGetOps();
    const char* texts[INSTALL_TEXT_COUNT];
    for (unsigned i = 0; i < INSTALL_TEXT_COUNT; ++i)
        texts[i] = ops.constTxtEmbGet(MAIN_TEXT_INSTALL_FIRST + i);
    ops.installInit(texts, MAIN_GAME_GUID);
}

bool MainIsInstalledCopy() {
    return MainGetState().installedCopy;
}

bool MainCheckInstall(unsigned reserved) {
    (void)reserved;
    const MainOps& ops = MainGetOps();
    MainState& state = MainGetState();
    char16_t installed[MAX_PATH];
    if (!ops.installGetPath(MAX_PATH, installed) || !installed[0])
        return true;

    const bool uninstall = ParamGetFlag(PARAM_FLAG_UNINSTALL) != 0;
    char16_t program[MAX_PATH];
    if (!ops.getProgramFile(program, MAX_PATH))
        program[0] = 0;
    if (!program[0] || *PathFindExt(program))
        return true;

    if (!uninstall) {
        if (!StrCmpI(program, installed)) {
            state.installedCopy = true;
            return true;
        }
        char16_t archive[MAX_PATH];
        ArchiveBeside(program, archive);
        if (ops.isFile(archive)) {
            state.installedCopy = true;
            return true;
        }
    }

    // A failed check has already asked for a restart with more rights or told the user.
    if (!ops.installCheckAdmin())
        return false;
    const unsigned inst = ops.dnSplashPrompt(installed, uninstall, false);
    switch (inst) {
    case DOWNLOAD_INSTALL_RUN_INSTALLED:
        if (!ops.isFile(installed))
            return true;
        ops.patchRun(nullptr, 0, installed, false);
        return false;
    case DOWNLOAD_INSTALL_RUN_HERE:
        state.installedCopy = false;
        return true;
    case DOWNLOAD_INSTALL_UNINSTALL:
        ops.installRemove();
        return false;
    case DOWNLOAD_INSTALL_QUIT:
        return false;
    default:
        FATAL("No valid case for switch variable 'inst'");
    }
}
