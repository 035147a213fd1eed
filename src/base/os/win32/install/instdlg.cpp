// The install-folder dialog: a location box, the folders as a tree (the home folder and the
// file system's root, each filled when first opened) and OK / Cancel. Choosing a folder
// proposes the game's folder inside it; OK checks the location before the dialog ends.
#include "base/os/win32/install/installapi.h"
#include "base/os/win32/install/instint.h"

#include "base/os/win32/exe/errdump/errapi.h"
#include "base/os/win32/osdlgctl.h"
#include "base/os/win32/osfs.h"
#include "base/os/win32/path.h"
#include "base/rtl/str.h"
#include "platform/os/ossys.h"

#include <algorithm>

namespace {

enum : unsigned {
    ID_LOCATION_LABEL = 101,
    ID_FOLDERS_LABEL = 102,
    ID_LOCATION = 103,
    ID_TREE = 104,
};

constexpr int DIALOG_WIDTH_DU = 313;
constexpr int DIALOG_HEIGHT_DU = 178;
constexpr int FONT_HEIGHT = 12;
constexpr unsigned MAX_CHILDREN = 4096; // folders listed under one folder at most
constexpr unsigned TEXT_BYTES = MAX_PATH * 3;

// A tree row's folder, owned by the row.
char16_t* NewRowPath(const char16_t* path) {
    return StrDup(path);
}

bool IsHidden(const char16_t* path) {
    return PathFindName(path)[0] == u'.';
}

class CInstallFolderDialog : public COsDlgForm {
public:
    explicit CInstallFolderDialog(const char16_t* path) {
        StrCopy(m_initial, path, MAX_PATH);
        StrCopy(m_chosen, path, MAX_PATH);
    }
    ~CInstallFolderDialog() override { FormListClear(ID_TREE); }

    int Run() {
        const OsRect size = FormUnits(0, 0, DIALOG_WIDTH_DU, DIALOG_HEIGHT_DU);
        if (!FormCreate(IInStrGetString(INSTALL_TEXT_SELECT_FOLDER), unsigned(size.right),
                        unsigned(size.bottom), true))
            return OS_DLG_FAILED;
        Init();
        return FormRunModal();
    }
    const char16_t* Chosen() const { return m_chosen; }

protected:
    void OnCommand(unsigned id, unsigned code) override {
        if (id == ID_TREE && code == OS_DLG_SELCHANGED) {
            SelectionChanged();
        } else if (id == OS_ID_OK && code == OS_DLG_CLICKED) {
            Accept();
        } else if (id == OS_ID_CANCEL && code == OS_DLG_CLICKED) {
            FormEnd(0);
        }
    }
    void OnListExpand(unsigned id, unsigned index) override {
        if (id == ID_TREE)
            Fill(index);
    }
    void OnListDelete(unsigned id, uintptr_t data) override {
        (void)id;
        MemFree(reinterpret_cast<char16_t*>(data));
    }
    int HeadlessChoice() override { return 0; }
    int CloseResult() override { return 0; }

private:
    void Init() {
        if (const uint32_t window = OsDialogGetWindow())
            OsWindowCenter(window);
        FormAdd(ID_LOCATION_LABEL, OS_DLG_STATIC, FormUnits(7, 7, 120, 9), 0, "");
        FormAdd(ID_LOCATION, OS_DLG_EDIT, FormUnits(7, 18, 299, 13), 0, "");
        FormAdd(ID_FOLDERS_LABEL, OS_DLG_STATIC, FormUnits(7, 37, 120, 9), 0, "");
        FormAdd(ID_TREE, OS_DLG_LIST, FormUnits(7, 48, 299, 102), 0, "");
        FormAdd(OS_ID_OK, OS_DLG_BUTTON, FormUnits(199, 157, 50, 14), OS_DLG_DEFAULT, "");
        FormAdd(OS_ID_CANCEL, OS_DLG_BUTTON, FormUnits(256, 157, 50, 14), 0, "");
        static constexpr unsigned ITEMS[] = {0, ID_LOCATION_LABEL, ID_FOLDERS_LABEL, OS_ID_OK,
                                             OS_ID_CANCEL};
        static constexpr unsigned TEXTS[] = {INSTALL_TEXT_SELECT_FOLDER, INSTALL_TEXT_LOCATION,
                                             INSTALL_TEXT_FOLDERS, INSTALL_TEXT_OK,
                                             INSTALL_TEXT_CANCEL};
        IInStrSetDialogTexts(this, 5, ITEMS, TEXTS);
        const unsigned font = OsDialogAddFont(FONT_HEIGHT, false, false);
        static constexpr unsigned FONT_ITEMS[] = {ID_LOCATION, ID_LOCATION_LABEL, ID_FOLDERS_LABEL,
                                                  OS_ID_OK, OS_ID_CANCEL};
        for (unsigned id : FONT_ITEMS)
            FormSetFont(id, font);
        FormSetLimit(ID_LOCATION, MAX_PATH - 1);
        SetLocation(m_initial);
        InsertRoots();
        FormSetFocus(ID_LOCATION);
    }

    // The box shows the system's own form of the path; typed paths may use either.
    void SetLocation(const char16_t* path) {
        char text[OS_HOST_PATH_BYTES];
        if (!path[0] || !OsPathToPosix(text, sizeof(text), path))
            text[0] = 0;
        FormSetText(ID_LOCATION, text);
    }

    // The home folder and the file system's root stand where the desktop would.
    void InsertRoots() {
        char home[OS_HOST_PATH_BYTES];
        char16_t path[MAX_PATH];
        if (OsSysHomeDir(home, sizeof(home)) && OsPathFromPosix(path, MAX_PATH, home))
            InsertRow(FormListCount(ID_TREE), path, 0);
        InsertRow(FormListCount(ID_TREE), u"\\", 0);
    }

    void InsertRow(unsigned index, const char16_t* path, unsigned depth) {
        char text[TEXT_BYTES];
        const char16_t* name = PathFindName(path);
        if (name[0])
            StrToUtf8(text, name, sizeof(text));
        else if (!OsPathToPosix(text, sizeof(text), path))
            return;
        // Whether it holds folders shows when it is opened; an empty one then loses its marker.
        FormListInsert(ID_TREE, index, text, depth, true,
                       reinterpret_cast<uintptr_t>(NewRowPath(path)));
    }

    void Fill(unsigned index) {
        const char16_t* parent = reinterpret_cast<const char16_t*>(FormListGetData(ID_TREE, index));
        char16_t pattern[MAX_PATH];
        if (!parent || !IInstallJoin(pattern, MAX_PATH, parent, u"*", u""))
            return;
        TArray<PathFindRecord> found;
        PathFindFiles(&found, pattern, PATH_FIND_DIRS);
        TArray<const char16_t*> names;
        for (const PathFindRecord& record : found) {
            if (!IsHidden(record.path) && names.Count() < MAX_CHILDREN)
                names.Add(record.path);
        }
        // The folders' own order: by name, case-blind.
        std::sort(names.begin(), names.end(),
                  [](const char16_t* a, const char16_t* b) { return StrCmpI(a, b) < 0; });
        const unsigned depth = FormListGetDepth(ID_TREE, index) + 1;
        for (unsigned i = 0; i < names.Count(); ++i)
            InsertRow(index + 1 + i, names[i], depth);
    }

    void SelectionChanged() {
        const int selection = FormListGetSel(ID_TREE);
        const char16_t* folder =
            selection < 0
                ? nullptr
                : reinterpret_cast<const char16_t*>(FormListGetData(ID_TREE, unsigned(selection)));
        char16_t path[MAX_PATH];
        if (folder && IInstallJoin(path, MAX_PATH, folder, IInStrGetLocalizedGameName(), u""))
            SetLocation(path);
        else
            SetLocation(m_initial);
    }

    void Accept() {
        char16_t typed[MAX_PATH];
        char16_t full[MAX_PATH];
        StrFromUtf8(typed, FormGetText(ID_LOCATION), MAX_PATH);
        if (!PathFromString(full, typed, MAX_PATH))
            full[0] = 0;
        if (!InstallCheckFolder(OsDialogGetWindow(), MAX_PATH, full[0] ? full : typed))
            return;
        StrCopy(m_chosen, full, MAX_PATH);
        FormEnd(1);
    }

    char16_t m_initial[MAX_PATH];
    char16_t m_chosen[MAX_PATH];
};

} // namespace

bool InstallChooseFolder(unsigned chars, char16_t* path) {
    ASSERTMSG(path, "path");
    CInstallFolderDialog dialog(path);
    const int result = dialog.Run();
    ASSERTMSG(result != -1, "result != -1");
    if (result != 1 || StrLen(dialog.Chosen()) >= chars)
        return false;
    StrCopy(path, dialog.Chosen(), chars);
    return true;
}
