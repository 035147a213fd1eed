// The kinds of install step. A step deletes on Undo only what its own Do made, or, in an
// uninstall, what the installation recorded of it: a registry value alone never decides
// what is deleted.
#include "base/os/win32/install/instint.h"

#include "base/os/win32/exe/errdump/errapi.h"
#include "base/os/win32/osfs.h"
#include "base/os/win32/osuser.h"
#include "base/os/win32/path.h"
#include "base/rtl/exeheap.h"
#include "base/rtl/log.h"
#include "base/rtl/str.h"
#include "platform/os/osfileio.h"
#include "platform/os/osshellitem.h"

#include <new>
#include <utility>

namespace {

constexpr unsigned MOVE_ASIDE_NAMES = 100; // ".000" to ".099"

template <class T, class... Args> T* NewAction(Args&&... args) {
    void* memory = MEMALLOC(sizeof(T), 0);
    return new (memory) T(std::forward<Args>(args)...);
}

bool ToHost(const char16_t* path, char* host) {
    return OsPathToPosix(host, OS_HOST_PATH_BYTES, path);
}

void DeleteRecordedFile(const char16_t* path, const char* what) {
    if (PathDeleteFile(path) || OsGetFileAttributes(path) == OS_INVALID_FILE_ATTRIBUTES)
        return;
    // A file that cannot go stays; no script is ever left behind to remove it later.
    char name[OS_HOST_PATH_BYTES];
    StrToUtf8(name, path, sizeof(name));
    LogMsgA(2, "Install: could not delete %s '%s'", what, name);
}

// folder / kept folder
class CFolderAction : public InstallAction {
public:
    CFolderAction(const char16_t* path, bool kept, unsigned flags)
        : InstallAction(flags), m_kept(kept) {
        StrCopy(m_path, path, MAX_PATH);
        // Without a closing separator, so the folder compares equal to its recorded name.
        for (unsigned len = StrLen(m_path);
             len > 1 && (m_path[len - 1] == u'\\' || m_path[len - 1] == u'/');)
            m_path[--len] = 0;
    }
    bool Do() override {
        char16_t top[MAX_PATH];
        IInstallTopMissing(m_path, top);
        if (PathCreateDirectory(m_path, PATH_CREATE_PARENTS) != PATH_CREATE_OK)
            return false;
        StrCopy(m_top, top, MAX_PATH);
        m_done = m_top[0] != 0;
        return true;
    }
    // Removes the folder and its parents as they become empty, up to the highest folder
    // the installation made; folders that were there before stay.
    void Undo() override {
        if (!m_kept && m_done)
            IInstallRemoveFolders(m_path, m_top);
    }
    bool RecordPath(char16_t* dst, unsigned chars) const override {
        if (m_kept || !m_done)
            return false;
        StrCopy(dst, m_top, chars);
        return true;
    }
    // The recorded top must be the folder itself or one of its parents.
    void TakeRecord(const InstallRecord& record) override {
        if (m_kept)
            return;
        for (const InstallRecordEntry& entry : record) {
            const unsigned len = StrLen(entry.path);
            if (len && StrCmpI(entry.path, m_path, len) == 0 &&
                (m_path[len] == 0 || m_path[len] == u'\\')) {
                StrCopy(m_top, entry.path, MAX_PATH);
                m_done = true;
                return;
            }
        }
    }

private:
    char16_t m_path[MAX_PATH];
    char16_t m_top[MAX_PATH] = {};
    bool m_kept;
};

// A step that leaves one file behind at a known path.
class CFileAction : public InstallAction {
public:
    CFileAction(const char16_t* path, unsigned flags) : InstallAction(flags) {
        StrCopy(m_path, path, MAX_PATH);
    }
    void Undo() override {
        if (m_done && m_path[0])
            DeleteRecordedFile(m_path, "file");
    }
    bool PlannedPath(char16_t* dst, unsigned chars) const override {
        if (!m_path[0])
            return false;
        StrCopy(dst, m_path, chars);
        return true;
    }

protected:
    char16_t m_path[MAX_PATH];
};

bool WriteWhole(int file, const void* bytes, unsigned size) {
    return (size == 0 || OsFileWriteAt(file, 0, bytes, size)) && OsFileSetSize(file, size) &&
           OsFileSync(file);
}

// program image
class CImageAction : public CFileAction {
public:
    CImageAction(const void* image, unsigned size, const char16_t* path, unsigned flags)
        : CFileAction(path, flags), m_size(size) {
        if (size)
            m_image = static_cast<uint8_t*>(MemAllocCopy(image, size, 0, __FILE__, __LINE__));
    }
    ~CImageAction() override { MemFree(m_image); }
    bool Do() override {
        int file = OsCreateFile(m_path, OS_FILE_ACCESS_WRITE, 0, OS_FILE_OPEN_ALWAYS);
        if (file < 0) {
            MoveAside();
            file = OsCreateFile(m_path, OS_FILE_ACCESS_WRITE, 0, OS_FILE_OPEN_ALWAYS);
        }
        if (file < 0) {
            m_path[0] = 0;
            return false;
        }
        m_done = true; // whatever happens next, the file is ours to delete
        const bool written = WriteWhole(file, m_image, m_size);
        OsFileCloseShared(file);
        if (!written)
            return false;
        // Other users may read and run the program; only its owner may change it.
        char host[OS_HOST_PATH_BYTES];
        return ToHost(m_path, host) && OsShellMarkProgram(host);
    }

private:
    void MoveAside() {
        for (unsigned i = 0; i < MOVE_ASIDE_NAMES; ++i) {
            char16_t ext[8];
            char16_t aside[MAX_PATH];
            StrPrintf(ext, 8, u".%03u", i);
            PathSetExt(aside, m_path, ext, MAX_PATH);
            OsDeleteFile(aside);
            if (OsMoveFile(m_path, aside))
                return;
        }
    }

    uint8_t* m_image = nullptr;
    unsigned m_size;
};

// write file
class CWriteFileAction : public CFileAction {
public:
    CWriteFileAction(const void* bytes, unsigned size, const char16_t* path, unsigned flags)
        : CFileAction(path, flags), m_size(size) {
        if (size)
            m_bytes = static_cast<uint8_t*>(MemAllocCopy(bytes, size, 0, __FILE__, __LINE__));
    }
    ~CWriteFileAction() override { MemFree(m_bytes); }
    bool Do() override {
        const int file = OsCreateFile(m_path, OS_FILE_ACCESS_WRITE, 0, OS_FILE_CREATE_ALWAYS);
        if (file < 0) {
            m_path[0] = 0;
            return false;
        }
        m_done = true;
        const bool written = m_size == 0 || OsFileWriteAt(file, 0, m_bytes, m_size);
        OsFileCloseShared(file);
        // Created private like every file; what the installation holds, every user may read.
        if (written)
            OsGrantEveryoneAccess(m_path);
        return written;
    }

private:
    uint8_t* m_bytes = nullptr;
    unsigned m_size;
};

// shortcut: a launcher named folder\name.desktop
class CShortcutAction : public CFileAction {
public:
    CShortcutAction(const char16_t* path, const char16_t* target, const char16_t* arguments,
                    const char16_t* name, unsigned flags)
        : CFileAction(path, flags) {
        StrCopy(m_target, target, MAX_PATH);
        StrCopy(m_arguments, arguments ? arguments : u"", MAX_PATH);
        StrCopy(m_name, name, MAX_PATH);
    }
    bool Do() override {
        char host[OS_HOST_PATH_BYTES];
        char target[OS_HOST_PATH_BYTES];
        char arguments[OS_HOST_PATH_BYTES];
        char name[OS_HOST_PATH_BYTES];
        if (!ToHost(m_path, host) || !ToHost(m_target, target))
            return false;
        StrToUtf8(arguments, m_arguments, sizeof(arguments));
        StrToUtf8(name, m_name, sizeof(name));
        // Desktops watch their launcher folders, so nobody needs telling of the change.
        m_done = OsShellWriteLauncher(host, name, target, arguments);
        return m_done;
    }

private:
    char16_t m_target[MAX_PATH];
    char16_t m_arguments[MAX_PATH];
    char16_t m_name[MAX_PATH];
};

// web shortcut: a text file named folder\name.url
class CWebShortcutAction : public CFileAction {
public:
    CWebShortcutAction(const char16_t* path, const char* url, unsigned flags)
        : CFileAction(path, flags), m_url(StrDupA(url)) {}
    ~CWebShortcutAction() override { MemFree(m_url); }
    bool Do() override {
        char host[OS_HOST_PATH_BYTES];
        m_done = ToHost(m_path, host) && OsShellWriteWebLink(host, m_url);
        return m_done;
    }

private:
    char* m_url;
};

// delete files: only files of a pattern the installation recorded as its own
class CDeleteFilesAction : public InstallAction {
public:
    CDeleteFilesAction(const char16_t* pattern, unsigned flags) : InstallAction(flags) {
        StrCopy(m_pattern, pattern, MAX_PATH);
    }
    bool Do() override { return true; }
    void Undo() override {
        if (!m_done)
            return;
        TArray<PathFindRecord> found;
        PathFindFiles(&found, m_pattern, PATH_FIND_FILES | PATH_FIND_HIDDEN);
        for (const PathFindRecord& file : found)
            DeleteRecordedFile(file.path, "file");
    }
    bool PlannedPath(char16_t* dst, unsigned chars) const override {
        StrCopy(dst, m_pattern, chars);
        return true;
    }

private:
    char16_t m_pattern[MAX_PATH];
};

// registry string or number
class CRegAction : public InstallAction {
public:
    CRegAction(OsRegRoot root, const char16_t* key, const char16_t* value, unsigned flags)
        : InstallAction(flags), m_root(root) {
        StrCopy(m_key, key, MAX_PATH);
        StrCopy(m_value, value, MAX_PATH);
    }
    ~CRegAction() override {
        OsRegCloseKey(m_open);
        MemFree(m_string);
    }
    void SetString(const char16_t* string) { m_string = StrDup(string); }
    void SetNumber(uint32_t number) { m_number = number; }
    bool Do() override {
        m_open = OsRegCreateKey(m_root, m_key, OS_KEY_ALL_ACCESS);
        if (!m_open)
            return false;
        if (!m_value[0])
            return true;
        // Read back, since a write that did not reach the store reports nothing.
        if (m_string) {
            OsRegWriteString(m_open, m_value, m_string);
            const unsigned chars = StrLen(m_string) + 1;
            char16_t* check = static_cast<char16_t*>(MEMALLOC(size_t(chars) * 2, 0));
            OsRegReadString(m_open, m_value, chars, check);
            const bool same = StrCmp(check, m_string) == 0;
            MemFree(check);
            return same;
        }
        uint32_t check;
        OsRegWriteDword(m_open, m_value, m_number);
        return OsRegReadDword(m_open, m_value, &check) && check == m_number;
    }
    void Undo() override {
        if (m_open && m_value[0])
            OsRegDeleteValue(m_open, m_value);
        OsRegDeleteKey(m_root, m_key);
    }

private:
    OsRegRoot m_root;
    char16_t m_key[MAX_PATH];
    char16_t m_value[MAX_PATH];
    char16_t* m_string = nullptr;
    uint32_t m_number = 0;
    OsRegKey* m_open = nullptr;
};

// games folder entry: this system has no games folder to remove the game from
class CGamesFolderAction : public InstallAction {
public:
    explicit CGamesFolderAction(unsigned flags) : InstallAction(flags) {}
    bool Do() override { return true; }
    void Undo() override {}
};

} // namespace

void InstallAction::TakeRecord(const InstallRecord& record) {
    char16_t path[MAX_PATH];
    m_done = PlannedPath(path, MAX_PATH) && IInstallRecordHas(record, path);
}

InstallAction* InstallNewFolder(const char16_t* path, bool kept, unsigned flags) {
    return NewAction<CFolderAction>(path, kept, flags);
}

InstallAction* InstallNewImage(const void* image, unsigned size, const char16_t* path,
                               unsigned flags) {
    return NewAction<CImageAction>(image, size, path, flags);
}

InstallAction* InstallNewWriteFile(const void* bytes, unsigned size, const char16_t* path,
                                   unsigned flags) {
    return NewAction<CWriteFileAction>(bytes, size, path, flags);
}

InstallAction* InstallNewShortcut(const char16_t* folder, const char16_t* name,
                                  const char16_t* target, const char16_t* arguments,
                                  unsigned flags) {
    char16_t path[MAX_PATH];
    if (!IInstallJoin(path, MAX_PATH, folder, name, u".desktop"))
        return nullptr;
    return NewAction<CShortcutAction>(path, target, arguments, name, flags);
}

InstallAction* InstallNewWebShortcut(const char16_t* folder, const char16_t* name, const char* url,
                                     unsigned flags) {
    char16_t path[MAX_PATH];
    if (!IInstallJoin(path, MAX_PATH, folder, name, u".url"))
        return nullptr;
    return NewAction<CWebShortcutAction>(path, url, flags);
}

InstallAction* InstallNewDeleteFiles(const char16_t* pattern, unsigned flags) {
    return NewAction<CDeleteFilesAction>(pattern, flags);
}

InstallAction* InstallNewRegString(OsRegRoot root, const char16_t* key, const char16_t* value,
                                   const char16_t* string, unsigned flags) {
    CRegAction* action = NewAction<CRegAction>(root, key, value, flags);
    action->SetString(string);
    return action;
}

InstallAction* InstallNewRegDword(OsRegRoot root, const char16_t* key, const char16_t* value,
                                  uint32_t number, unsigned flags) {
    CRegAction* action = NewAction<CRegAction>(root, key, value, flags);
    action->SetNumber(number);
    return action;
}

InstallAction* InstallNewGamesFolderEntry(const uint8_t guid[16], const char16_t* programPath,
                                          unsigned flags) {
    (void)guid;
    (void)programPath;
    return NewAction<CGamesFolderAction>(flags);
}

void InstallDestroyAction(InstallAction* action) {
    if (!action)
        return;
    action->m_link.Unlink();
    action->~InstallAction();
    MemFree(action);
}
