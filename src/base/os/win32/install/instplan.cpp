// The install plan: building it, walking it with its paired scopes, undoing it, and the
// install and uninstall that run it. An installation records in its registry folder the
// paths it made; an uninstall deletes only those.
#include "base/os/win32/install/installapi.h"
#include "base/os/win32/install/instint.h"

#include "base/os/win32/exe/errdump/errapi.h"
#include "base/os/win32/osdlgbox.h"
#include "base/os/win32/ospatch.h"
#include "base/os/win32/path.h"
#include "base/rtl/log.h"
#include "base/rtl/product.h"
#include "base/rtl/str.h"

namespace {

constexpr char16_t MAKER_KEY[] = u"Software\\Tolvanor\\";
constexpr char16_t UNINSTALL_KEY[] = u"Software\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\";
constexpr char16_t GAMES_TO_FIND_KEY[] =
    u"Software\\Microsoft\\Windows\\CurrentVersion\\GameUX\\GamesToFindOnWindowsUpgrade";
constexpr char16_t GAMES_TO_FIND_USER_KEY[] =
    u"Software\\Classes\\Software\\Microsoft\\Windows\\CurrentVersion\\GameUX\\"
    u"GamesToFindOnWindowsUpgrade";
constexpr char16_t RECORD_COUNT[] = u"Files";
constexpr char16_t RECORD_ENTRY[] = u"File %u";

struct ShortcutRow {
    unsigned csidl;
    unsigned flags;
    bool ownFolder;
    bool webShortcuts;
};

// The rows of an NT system; the two rows of Windows 9x do not apply here.
constexpr ShortcutRow SHORTCUT_ROWS[] = {
    {OS_CSIDL_COMMON_PROGRAMS | OS_CSIDL_FLAG_CREATE, 5, true, true},
    {OS_CSIDL_PROGRAMS | OS_CSIDL_FLAG_CREATE, 6, true, true},
    {OS_CSIDL_COMMON_DESKTOPDIRECTORY | OS_CSIDL_FLAG_CREATE, 13, false, false},
    {OS_CSIDL_DESKTOPDIRECTORY | OS_CSIDL_FLAG_CREATE, 14, false, false},
};

void HandOverToPatch(const void* image, unsigned size, const char16_t* path, bool imageFlag);

InstallHandOverProc s_handOver = nullptr; // set by tests before any install runs

void Add(InstallActionList* list, InstallAction* action) {
    if (action)
        list->LinkTail(action);
}

// A string step for the machine root and its per-user twin.
void AddRegPair(InstallActionList* list, const char16_t* key, const char16_t* value,
                const char16_t* string) {
    Add(list, InstallNewRegString(OS_REG_ROOT_MACHINE, key, value, string, INSTALL_ACTION_MACHINE));
    Add(list, InstallNewRegString(OS_REG_ROOT_USER, key, value, string, INSTALL_ACTION_USER));
}

bool GetFolder(unsigned csidl, char16_t* path);

void AddShortcutRow(InstallActionList* list, const ShortcutRow& row, const char16_t* programPath) {
    char16_t folder[MAX_PATH];
    if (!GetFolder(row.csidl, folder))
        return;
    const char16_t* gameName = IInStrGetLocalizedGameName();
    if (row.ownFolder && !IInstallJoin(folder, MAX_PATH, folder, gameName, u""))
        return;
    Add(list, InstallNewFolder(folder, true, row.flags));
    Add(list, InstallNewShortcut(folder, gameName, programPath, nullptr, row.flags));
    if (!row.webShortcuts)
        return;
    char16_t name[MAX_PATH];
    IInStrGetStringW(INSTALL_TEXT_WEB_SITE, MAX_PATH, name);
    Add(list,
        InstallNewWebShortcut(folder, name, IInStrGetString(INSTALL_TEXT_WEB_URL), row.flags));
    IInStrGetStringW(INSTALL_TEXT_SUPPORT_SITE, MAX_PATH, name);
    Add(list,
        InstallNewWebShortcut(folder, name, IInStrGetString(INSTALL_TEXT_SUPPORT_URL), row.flags));
}

void AddMediaCenter(InstallActionList* list, const char16_t* programPath, bool preVista) {
    if (!IInstallHasMediaCenter())
        return;
    char16_t folder[MAX_PATH];
    const unsigned csidl =
        (preVista ? OS_CSIDL_COMMON_STARTMENU : OS_CSIDL_COMMON_APPDATA) | OS_CSIDL_FLAG_CREATE;
    const char16_t* below = preVista ? u"Programs\\Accessories\\Media Center\\Media Center Programs"
                                     : u"Media Center Programs";
    if (!GetFolder(csidl, folder) || !IInstallJoin(folder, MAX_PATH, folder, below, u""))
        return;
    const unsigned flags = INSTALL_ACTION_MACHINE | INSTALL_ACTION_OPTIONAL;
    const char16_t* gameName = IInStrGetLocalizedGameName();
    char16_t programDir[MAX_PATH];
    char16_t shortcut[MAX_PATH];
    char16_t description[MAX_PATH];
    PathGetDir(programDir, programPath, MAX_PATH);
    if (!IInstallJoin(shortcut, MAX_PATH, programDir, gameName, u".desktop") ||
        !IInstallJoin(description, MAX_PATH, folder, gameName, u".mcl"))
        return;
    Add(list, InstallNewFolder(folder, false, flags));
    Add(list, InstallNewShortcut(programDir, gameName, programPath, u"-mce", flags));
    char name8[MAX_PATH * 3];
    char run8[MAX_PATH * 3];
    StrToUtf8(name8, gameName, sizeof(name8));
    StrToUtf8(run8, shortcut, sizeof(run8));
    TArray<char> text;
    InstallBuildMediaCenterText(name8, run8, &text);
    Add(list, InstallNewWriteFile(text.Ptr(), text.Count(), description, flags));
    // The Media Center picture (".jpg") is not carried by this build: this system has no
    // Media Center to show it.
}

// Paths of every step the chosen scopes let run, and the names that belong to the program.
void CollectRecord(const InstallActionList& list, const char16_t* programPath, unsigned scopes,
                   InstallRecord* record) {
    InstallRecordEntry entry;
    for (InstallAction* a = list.Head(); a; a = list.Next(a)) {
        if (!InstallScopeSkips(a->Flags(), scopes) && a->RecordPath(entry.path, MAX_PATH))
            record->Add(entry);
    }
    // The archive and the patch name beside the program are the program's own, whoever
    // writes them later; log files only when the installation made the folder itself
    // (its first step, the program's folder, then recorded the folder).
    const bool madeFolder = list.Head() && list.Head()->RecordPath(entry.path, MAX_PATH);
    StrCopy(entry.path, programPath, MAX_PATH);
    record->Add(entry);
    PathSetExt(entry.path, programPath, u".dat", MAX_PATH);
    record->Add(entry);
    PathSetExt(entry.path, programPath, u".tmp", MAX_PATH);
    record->Add(entry);
    if (madeFolder) {
        char16_t dir[MAX_PATH];
        PathGetDir(dir, programPath, MAX_PATH);
        PathJoin(entry.path, dir, u"*.log", MAX_PATH);
        record->Add(entry);
    }
}

// The record as steps of the plan, in the one chosen scope; returns the first of them.
InstallAction* AddRecordSteps(InstallActionList* list, const InstallRecord& record,
                              unsigned scopes) {
    const OsRegRoot root =
        (scopes & INSTALL_ACTION_MACHINE) ? OS_REG_ROOT_MACHINE : OS_REG_ROOT_USER;
    const unsigned flags =
        (scopes & INSTALL_ACTION_MACHINE) ? INSTALL_ACTION_MACHINE : INSTALL_ACTION_USER;
    const char16_t* folder = IInstallGetRegistryFolder();
    InstallAction* first = InstallNewRegDword(root, folder, RECORD_COUNT, record.Count(), flags);
    Add(list, first);
    for (unsigned i = 0; i < record.Count(); ++i) {
        char16_t name[32];
        StrPrintf(name, 32, RECORD_ENTRY, i);
        Add(list, InstallNewRegString(root, folder, name, record[i].path, flags));
    }
    return first;
}

} // namespace

void InstallActionListInit(InstallActionList* list) {
    list->SetLinkOffset(LINK_OFFSET(InstallAction, m_link));
}

bool InstallScopeSkips(unsigned flags, unsigned scopes) {
    const unsigned scope = flags & INSTALL_ACTION_SCOPES;
    return (scope == INSTALL_ACTION_USER && (scopes & INSTALL_ACTION_MACHINE)) ||
           (scope == INSTALL_ACTION_MACHINE && (scopes & INSTALL_ACTION_USER));
}

void InstallBuildActions(InstallActionList* list, const char16_t* programPath,
                         const char16_t* writePath, const void* image, unsigned size) {
    ASSERTMSG(list && programPath && writePath, "programPath");
    char16_t dir[MAX_PATH];
    PathGetDir(dir, programPath, MAX_PATH);
    Add(list, InstallNewFolder(dir, false, 0));
    Add(list, InstallNewImage(image, size, writePath, 0));
    AddRegPair(list, MAKER_KEY, u"", u"");
    const char16_t* folder = IInstallGetRegistryFolder();
    AddRegPair(list, folder, u"Path", programPath);
    char16_t running[MAX_PATH];
    if (!PathGetProgramFile(running, MAX_PATH))
        running[0] = 0;
    AddRegPair(list, folder, u"Src", running);
    if (size == 0)
        InstallBuildGamesFolderActions(list, programPath, false);
    for (const ShortcutRow& row : SHORTCUT_ROWS)
        AddShortcutRow(list, row, programPath);

    char16_t uninstallKey[MAX_PATH];
    StrCopy(uninstallKey, UNINSTALL_KEY, MAX_PATH);
    StrCat(uninstallKey, ProductGetName(), MAX_PATH);
    AddRegPair(list, uninstallKey, u"", u"");
    AddRegPair(list, uninstallKey, u"DisplayName", IInStrGetLocalizedGameName());
    char16_t command[MAX_PATH + 16];
    StrPrintf(command, MAX_PATH + 16, u"\"%s\" -uninstall", programPath);
    AddRegPair(list, uninstallKey, u"UninstallString", command);

    if (image)
        return;
    char16_t pattern[MAX_PATH];
    PathSetExt(pattern, programPath, u".dat", MAX_PATH);
    Add(list, InstallNewDeleteFiles(pattern, 0));
    PathSetExt(pattern, programPath, u".tmp", MAX_PATH);
    Add(list, InstallNewDeleteFiles(pattern, 0));
    PathJoin(pattern, dir, u"*.log", MAX_PATH);
    Add(list, InstallNewDeleteFiles(pattern, 0));
}

void InstallBuildGamesFolderActions(InstallActionList* list, const char16_t* programPath,
                                    bool preVista) {
    struct Base {
        unsigned csidl;
        unsigned flags;
    };
    static constexpr Base BASES[] = {
        {OS_CSIDL_COMMON_APPDATA | OS_CSIDL_FLAG_CREATE, 13},
        {OS_CSIDL_LOCAL_APPDATA | OS_CSIDL_FLAG_CREATE, 14},
    };
    char16_t guid[39];
    IInstallGuidString(IInstallGetGuid(), guid);
    for (const Base& base : BASES) {
        char16_t root[MAX_PATH];
        char16_t folder[MAX_PATH];
        char16_t below[MAX_PATH];
        if (!GetFolder(base.csidl, root))
            continue;
        StrPrintf(below, MAX_PATH, u"Microsoft\\Windows\\GameExplorer\\%s", guid);
        if (!IInstallJoin(root, MAX_PATH, root, below, u""))
            continue;
        if (!preVista)
            Add(list, InstallNewGamesFolderEntry(IInstallGetGuid(), programPath, base.flags));
        if (IInstallJoin(folder, MAX_PATH, root, u"PlayTasks\\0", u"")) {
            Add(list, InstallNewFolder(folder, false, base.flags));
            Add(list, InstallNewShortcut(folder, u"Play", programPath, nullptr, base.flags));
        }
        static constexpr unsigned SUPPORT[2][2] = {
            {INSTALL_TEXT_WEB_SITE, INSTALL_TEXT_WEB_URL},
            {INSTALL_TEXT_SUPPORT_SITE, INSTALL_TEXT_SUPPORT_URL},
        };
        for (unsigned i = 0; i < 2; ++i) {
            char16_t task[32];
            char16_t name[MAX_PATH];
            char16_t target[MAX_PATH];
            StrPrintf(task, 32, u"SupportTasks\\%u", i);
            if (!IInstallJoin(folder, MAX_PATH, root, task, u""))
                continue;
            IInStrGetStringW(SUPPORT[i][0], MAX_PATH, name);
            IInStrGetStringW(SUPPORT[i][1], MAX_PATH, target);
            Add(list, InstallNewFolder(folder, false, base.flags));
            Add(list, InstallNewShortcut(folder, name, target, nullptr, base.flags));
        }
    }
    AddMediaCenter(list, programPath, preVista);
    if (!preVista)
        return;
    char16_t key[MAX_PATH];
    char16_t dir[MAX_PATH];
    PathGetDir(dir, programPath, MAX_PATH);
    StrPrintf(key, MAX_PATH, u"%s\\%s", GAMES_TO_FIND_KEY, guid);
    Add(list, InstallNewRegString(OS_REG_ROOT_MACHINE, key, u"GDFBinaryPath", programPath,
                                  INSTALL_ACTION_MACHINE));
    Add(list, InstallNewRegString(OS_REG_ROOT_MACHINE, key, u"GameInstallPath", dir,
                                  INSTALL_ACTION_MACHINE));
    StrPrintf(key, MAX_PATH, u"%s\\%s", GAMES_TO_FIND_USER_KEY, guid);
    Add(list, InstallNewRegString(OS_REG_ROOT_USER, key, u"GDFBinaryPath", programPath,
                                  INSTALL_ACTION_USER));
    Add(list,
        InstallNewRegString(OS_REG_ROOT_USER, key, u"GameInstallPath", dir, INSTALL_ACTION_USER));
}

InstallAction* InstallDoActions(InstallActionList* list, InstallAction* first, unsigned* scopes) {
    for (InstallAction* a = first; a; a = list->Next(a)) {
        const unsigned flags = a->Flags();
        if (InstallScopeSkips(flags, *scopes))
            continue;
        const unsigned scope = flags & INSTALL_ACTION_SCOPES;
        if (a->Do()) {
            *scopes |= scope;
            continue;
        }
        // The first scope to fail hands the install to the other one.
        if (scope && !*scopes) {
            *scopes =
                scope == INSTALL_ACTION_MACHINE ? INSTALL_ACTION_USER : INSTALL_ACTION_MACHINE;
            continue;
        }
        if (!(flags & INSTALL_ACTION_OPTIONAL))
            return a;
    }
    return nullptr;
}

void InstallUndoActions(InstallActionList* list, InstallAction* from, unsigned scopes) {
    for (InstallAction* a = from; a; a = list->Prev(a)) {
        if (!InstallScopeSkips(a->Flags(), scopes))
            a->Undo();
    }
    InstallDestroyActions(list);
}

void InstallDestroyActions(InstallActionList* list) {
    while (InstallAction* a = list->Tail())
        InstallDestroyAction(a);
}

void InstallBuildMediaCenterText(const char* gameName, const char* runPath, TArray<char>* text) {
    ASSERTMSG(gameName && runPath && text, "gameName");
    StrAppendPrintfA(text, "<application\r\n");
    StrAppendPrintfA(text, "\tTitle = \"%s\"\r\n", gameName);
    StrAppendPrintfA(text, "\tID = \"\"\r\n");
    StrAppendPrintfA(text, "\tRun = \"%s\"\r\n", runPath);
    StrAppendPrintfA(text, "\tBGColor = \"RGB(0,0,0)\" \r\n");
    StrAppendPrintfA(text, "\tName = \"%s\"\r\n", gameName);
    StrAppendPrintfA(text, "\tCompanyName = \"Tolvanor\"\r\n");
    StrAppendPrintfA(text, "\tStartImage = \"%s.jpg\" \r\n", gameName);
    StrAppendPrintfA(text, "\tThumbnailImage = \"%s.jpg\" \r\n", gameName);
    StrAppendPrintfA(text, "\tSharedViewport = \"\"\r\n");
    StrAppendPrintfA(text, "\tNowPlayingDirective = \"\"\r\n");
    StrAppendPrintfA(text, ">\r\n");
    StrAppendPrintfA(text, "    <capabilitiesRequired\r\n");
    StrAppendPrintfA(text, "        directX=\"True\"\r\n");
    StrAppendPrintfA(text, "        audio=\"False\"\r\n");
    StrAppendPrintfA(text, "        video=\"False\"\r\n");
    StrAppendPrintfA(text, "        intensiveRendering=\"True\"\r\n");
    StrAppendPrintfA(text, "        console=\"False\"\r\n");
    StrAppendPrintfA(text, "    />\r\n");
    StrAppendPrintfA(text, "</application>\r\n");
}

bool InstallRun(const void* image, unsigned size, const char16_t* targetPath, bool imageFlag) {
    ASSERTMSG(targetPath, "targetPath");
    ASSERTMSG(image || !size, "image");
    char16_t programPath[MAX_PATH];
    if (!PathFromString(programPath, targetPath, MAX_PATH))
        return false;
    char16_t running[MAX_PATH];
    char16_t writePath[MAX_PATH];
    if (PathGetProgramFile(running, MAX_PATH) && IInstallSameText(programPath, running))
        PathSetExt(writePath, programPath, u".tmp", MAX_PATH);
    else
        StrCopy(writePath, programPath, MAX_PATH);

    InstallActionList list;
    InstallActionListInit(&list);
    InstallBuildActions(&list, programPath, writePath, image ? image : "", size);
    unsigned scopes = 0;
    InstallAction* stopped = InstallDoActions(&list, list.Head(), &scopes);
    if (!stopped) {
        InstallRecord record;
        CollectRecord(list, programPath, scopes, &record);
        if (!scopes)
            scopes = INSTALL_ACTION_USER;
        InstallAction* first = AddRecordSteps(&list, record, scopes);
        stopped = InstallDoActions(&list, first, &scopes);
    }
    if (stopped) {
        InstallUndoActions(&list, stopped, scopes);
        return false;
    }
    InstallDestroyActions(&list);
    HandOverToPatch(image, size, writePath, imageFlag);
    return true;
}

void InstallRemove() {
    char16_t found[MAX_PATH];
    char16_t programPath[MAX_PATH];
    const unsigned where = InstallReadRegString(u"Path", MAX_PATH, found);
    if (where == INSTALL_FOUND_NOWHERE || !PathFromString(programPath, found, MAX_PATH))
        return;
    const OsRegRoot root = where == INSTALL_FOUND_MACHINE ? OS_REG_ROOT_MACHINE : OS_REG_ROOT_USER;
    InstallRecord record;
    IInstallReadRecord(root, &record);

    InstallActionList list;
    InstallActionListInit(&list);
    InstallBuildActions(&list, programPath, programPath, nullptr, 0);
    for (InstallAction* a = list.Head(); a; a = list.Next(a))
        a->TakeRecord(record);
    InstallUndoActions(&list, list.Tail(), where);

    const char16_t* folder = IInstallGetRegistryFolder();
    OsRegDeleteKey(OS_REG_ROOT_MACHINE, folder);
    OsRegDeleteKey(OS_REG_ROOT_USER, folder);
    IInstallMessageBox(OsDialogGetActiveWindow(), IInStrGetString(INSTALL_TEXT_UNINSTALLED),
                       IInStrGetString(INSTALL_TEXT_GAME_NAME), OS_MB_OK);
}

void IInstallReadRecord(OsRegRoot root, InstallRecord* record) {
    OsRegKey* key = OsRegOpenKey(root, IInstallGetRegistryFolder(), OS_KEY_READ);
    uint32_t count = 0;
    if (!key || !OsRegReadDword(key, RECORD_COUNT, &count)) {
        OsRegCloseKey(key);
        return;
    }
    if (count > INSTALL_RECORD_MAX)
        count = INSTALL_RECORD_MAX;
    for (uint32_t i = 0; i < count; ++i) {
        char16_t name[32];
        InstallRecordEntry entry;
        StrPrintf(name, 32, RECORD_ENTRY, i);
        OsRegReadString(key, name, MAX_PATH, entry.path);
        // Only full paths: a relative one would be taken from wherever the process stands.
        if (entry.path[0] && !PathIsRelative(entry.path))
            record->Add(entry);
    }
    OsRegCloseKey(key);
}

bool IInstallRecordHas(const InstallRecord& record, const char16_t* path) {
    for (const InstallRecordEntry& entry : record) {
        if (IInstallSameText(entry.path, path))
            return true;
    }
    return false;
}

void InstallSetHandOver(InstallHandOverProc proc) {
    s_handOver = proc;
}

namespace {

void HandOverToPatch(const void* image, unsigned size, const char16_t* path, bool imageFlag) {
    if (s_handOver) {
        s_handOver(image, size, path, imageFlag);
        return;
    }
    OsPatchRun(image, size, path, imageFlag);
}

bool GetFolder(unsigned csidl, char16_t* path) {
    return InstallGetSpecialFolder(csidl, MAX_PATH, path);
}

} // namespace
