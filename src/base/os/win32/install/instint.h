// Inside the installer: its texts, its registry folder, the steps of an install plan and
// the plan's walk. A plan lives inside one call and is destroyed before the call returns.
#pragma once

#include <cstdint>

#include "base/os/win32/ospath.h"
#include "base/os/win32/osreg.h"
#include "base/rtl/array.h"
#include "base/rtl/list.h"

class COsDlgForm;

// Step flags.
constexpr unsigned INSTALL_ACTION_MACHINE = 1;  // machine-wide step
constexpr unsigned INSTALL_ACTION_USER = 2;     // per-user step
constexpr unsigned INSTALL_ACTION_OPTIONAL = 4; // a failure does not stop the install
constexpr unsigned INSTALL_ACTION_NOTIFY = 8;   // tell the shell the shortcut's folder changed
constexpr unsigned INSTALL_ACTION_SCOPES = INSTALL_ACTION_MACHINE | INSTALL_ACTION_USER;

constexpr unsigned INSTALL_RECORD_MAX = 256; // recorded paths an uninstall reads at most

// Paths an installation left behind and may delete again.
struct InstallRecordEntry {
    char16_t path[MAX_PATH];
};
using InstallRecord = TArray<InstallRecordEntry>;

// One step of a plan. Destroying it closes its registry key and frees its bytes.
class InstallAction {
public:
    explicit InstallAction(unsigned flags) : m_flags(flags) {}
    InstallAction(const InstallAction&) = delete;
    InstallAction& operator=(const InstallAction&) = delete;
    virtual ~InstallAction() = default;
    virtual bool Do() = 0; // true on success
    virtual void Undo() = 0;
    // The path (or pattern) this step would leave behind; false when none.
    virtual bool PlannedPath(char16_t* dst, unsigned chars) const {
        (void)dst;
        (void)chars;
        return false;
    }
    // What an uninstall may delete of this step, once Do succeeded; false when nothing.
    virtual bool RecordPath(char16_t* dst, unsigned chars) const {
        return m_done && PlannedPath(dst, chars);
    }
    // Uninstall: the step may delete only what the installation recorded of it.
    virtual void TakeRecord(const InstallRecord& record);

    unsigned Flags() const { return m_flags; }
    bool Done() const { return m_done; }

    TLink<InstallAction> m_link;

protected:
    unsigned m_flags;
    bool m_done = false; // Do succeeded, or the installation recorded the step
};

using InstallActionList = TList<InstallAction>;

// What the installer asks of the system, replaced by tests: special folders, free space,
// Media Center, and the message boxes it shows (null members keep the system's own).
struct InstallHostHooks {
    bool (*getFolder)(unsigned csidl, unsigned chars, char16_t* path);
    uint64_t (*diskFree)(const char16_t* folder);
    int (*messageBox)(uint32_t owner, const char* text, const char* caption, uint32_t type);
    bool mediaCenter;
};

// clang-format off

// Texts and identity
const char*     IInStrGetString(unsigned index);
void            IInStrGetStringW(unsigned index, unsigned chars, char16_t* dst);
const char16_t* IInStrGetLocalizedGameName();
void            IInStrSetDialogTexts(COsDlgForm* dialog, unsigned count, const unsigned* itemIds,
                                     const unsigned* textIndices);
const char16_t* IInstallGetRegistryFolder();  // "Software\Tolvanor\<product>"
const uint8_t*  IInstallGetGuid();
void            IInstallGuidString(const uint8_t guid[16], char16_t dst[39]); // {XXXXXXXX-...}
void            IInstallReset();              // forgets InstallInit (tests)

// Plans
void InstallActionListInit(InstallActionList* list);
void InstallBuildActions(InstallActionList* list, const char16_t* programPath,
                         const char16_t* writePath, const void* image, unsigned size);
void InstallBuildGamesFolderActions(InstallActionList* list, const char16_t* programPath,
                                    bool preVista);
// Runs every step from first on; null when all went through, else the step it stopped at.
// scopes gathers the chosen scopes.
InstallAction* InstallDoActions(InstallActionList* list, InstallAction* first, unsigned* scopes);
void InstallUndoActions(InstallActionList* list, InstallAction* from, unsigned scopes);
void InstallDestroyActions(InstallActionList* list);
bool InstallScopeSkips(unsigned flags, unsigned scopes); // the scope filter of the walk
// The Media Center description of the game (8-bit lines, CR LF).
void InstallBuildMediaCenterText(const char* gameName, const char* runPath, TArray<char>* text);

// Steps, for the plan builders.
InstallAction* InstallNewFolder(const char16_t* path, bool kept, unsigned flags);
InstallAction* InstallNewImage(const void* image, unsigned size, const char16_t* path, unsigned flags);
InstallAction* InstallNewWriteFile(const void* bytes, unsigned size, const char16_t* path, unsigned flags);
InstallAction* InstallNewShortcut(const char16_t* folder, const char16_t* name,
                                  const char16_t* target, const char16_t* arguments, unsigned flags);
InstallAction* InstallNewWebShortcut(const char16_t* folder, const char16_t* name, const char* url,
                                     unsigned flags);
InstallAction* InstallNewDeleteFiles(const char16_t* pattern, unsigned flags);
InstallAction* InstallNewRegString(OsRegRoot root, const char16_t* key, const char16_t* value,
                                   const char16_t* string, unsigned flags);
InstallAction* InstallNewRegDword(OsRegRoot root, const char16_t* key, const char16_t* value,
                                  uint32_t number, unsigned flags);
InstallAction* InstallNewGamesFolderEntry(const uint8_t guid[16], const char16_t* programPath,
                                          unsigned flags);
void           InstallDestroyAction(InstallAction* action);

// Helpers
bool     IInstallJoin(char16_t* dst, unsigned chars, const char16_t* dir, const char16_t* name,
                      const char16_t* ext); // dir\name + ext; false when it does not fit
bool     IInstallSameText(const char16_t* a, const char16_t* b); // case-blind
int      IInstallMessageBox(uint32_t owner, const char* text, const char* caption, uint32_t type);
void     IInstallSetHostHooks(const InstallHostHooks* hooks); // null: the real system
bool     IInstallHasMediaCenter();
uint64_t IInstallDiskFree(const char16_t* folder);
// The low-space message for a folder with freeBytes available; false when there is room.
bool     IInstallLowSpaceMessage(uint64_t freeBytes, char* message, unsigned bytes);
void     IInstallTopMissing(const char16_t* path, char16_t* top); // highest missing folder, or ""
void     IInstallRemoveFolders(const char16_t* path, const char16_t* top); // path up to top, while empty
// The default folder, as seen from a running program of the given path.
void     IInstallGetDefaultFolder(unsigned chars, char16_t* path, const char16_t* runningProgram);
// The rest of a command line after its program token and the spaces that follow.
const char16_t* IInstallSkipProgramToken(const char16_t* commandLine);
bool     IInstallRecordHas(const InstallRecord& record, const char16_t* path);
// Paths an installation recorded under the registry folder of a root.
void     IInstallReadRecord(OsRegRoot root, InstallRecord* record);
// clang-format on
