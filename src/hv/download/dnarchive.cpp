#include "hv/download/dnarchive.h"

#include "base/file/fileapi.h"
#include "base/os/win32/exe/errdump/errapi.h"
#include "base/os/win32/exe/exeio.h"
#include "base/os/win32/install/installapi.h"
#include "base/os/win32/ospath.h"
#include "base/os/win32/osuser.h"
#include "base/os/win32/path.h"
#include "base/rtl/critsect.h"
#include "base/rtl/log.h"
#include "base/rtl/product.h"
#include "base/rtl/str.h"
#include "hv/const/consttxt.h"

#include <atomic>

namespace {

constexpr unsigned TEXT_UNABLE_TO_OPEN_ARCHIVE = 10;
constexpr unsigned MESSAGE_CHARS = 1024;

void ArchiveSleep(uint32_t ms) {
    ExeSleep(ms);
}

constexpr DnArchiveHooks REAL_ARCHIVE_HOOKS = {ArchiveSleep, InstallCheckAdmin, DnErrorWindow};

struct DnArchiveState {
    CCritSect lock;
    HArchive archive = nullptr;
    ExeArchive* archiveInterface = nullptr;
    uint32_t refCount = 0;
    char16_t testPath[MAX_PATH] = {};
};

DnArchiveState& TheArchiveState() {
    static DnArchiveState* state = new DnArchiveState;
    return *state;
}

std::atomic<const DnArchiveHooks*> s_hooks{&REAL_ARCHIVE_HOOKS};

const DnArchiveHooks* ArchiveHooks() {
    return s_hooks.load(std::memory_order_acquire);
}

void GetArchivePath(char16_t path[MAX_PATH]) {
    DnArchiveState& state = TheArchiveState();
    if (state.testPath[0]) {
        StrCopy(path, state.testPath, MAX_PATH);
        return;
    }
    char16_t dir[MAX_PATH];
    PathGetProgramDir(dir, MAX_PATH);
    char16_t name[MAX_PATH];
    PathJoin(name, dir, ProductGetShortName(), MAX_PATH);
    PathSetExt(path, name, u".dat", MAX_PATH);
}

// Under the state lock.
bool OpenLocked(DnArchiveState& state) {
    char16_t path[MAX_PATH];
    GetArchivePath(path);
    const DnArchiveHooks* hooks = ArchiveHooks();
    HArchive archive = nullptr;
    unsigned error = FILE_SUCCESS;
    for (unsigned attempt = 1;; ++attempt) {
        archive =
            FileOpenArchive(path, FILE_OPEN_READ | FILE_OPEN_WRITE, &error, DnArchiveOnRepair);
        // A repair that gave up (a damaged file kept aside) never reports its end.
        DnArchiveEndRepair();
        if (archive)
            break;
        // A user without the right to the program folder gets nowhere by retrying.
        if (attempt == 1 && !hooks->checkAdmin())
            return false;
        if (attempt == DN_ARCHIVE_OPEN_ATTEMPTS)
            break;
        hooks->sleep(DN_ARCHIVE_RETRY_MS);
    }
    if (!archive) {
        char16_t shown[MAX_PATH];
        OsPathForDisplay(shown, MAX_PATH, path);
        LogMsgA(2, "Unable to open archive '%S', error %u", shown, error);
        char message[MESSAGE_CHARS];
        StrPrintfA(message, MESSAGE_CHARS, ConstTxtEmbGet(TEXT_UNABLE_TO_OPEN_ARCHIVE), shown);
        hooks->showError(message);
        return false;
    }
    OsGrantEveryoneAccess(path);
    FileSetDefaultArchive(archive);
    state.archive = archive;
    state.archiveInterface = static_cast<ExeArchive*>(FileGetObject(archive));
    return true;
}

} // namespace

bool DnArchiveOpen(bool open) {
    DnArchiveState& state = TheArchiveState();
    CCritSectLock lock(state.lock);
    ++state.refCount;
    if (!open || state.archive)
        return state.archive != nullptr;
    return OpenLocked(state);
}

void DnArchiveRelease() {
    DnArchiveState& state = TheArchiveState();
    CCritSectLock lock(state.lock);
    ASSERTMSG(state.refCount, "s_archiveRefCount");
    if (--state.refCount || !state.archive)
        return;
    FileSetAutoCommit(state.archive, true);
    FileSetDefaultArchive(nullptr);
    HandleClose(state.archive);
    state.archive = nullptr;
    state.archiveInterface = nullptr;
}

void DnArchiveSetAutoCommit(bool on) {
    DnArchiveState& state = TheArchiveState();
    CCritSectLock lock(state.lock);
    ASSERTMSG(state.archive, "s_archive");
    ASSERTMSG(state.refCount, "s_archiveRefCount");
    FileSetAutoCommit(state.archive, on);
}

ExeArchive* DnArchiveGetInterface() {
    DnArchiveState& state = TheArchiveState();
    CCritSectLock lock(state.lock);
    ASSERTMSG(state.archiveInterface, "s_archiveInterface");
    ASSERTMSG(state.refCount, "s_archiveRefCount");
    return state.archiveInterface;
}

bool DnArchiveIsOpen() {
    DnArchiveState& state = TheArchiveState();
    CCritSectLock lock(state.lock);
    return state.archive != nullptr;
}

uint32_t DnArchiveGetRefCount() {
    DnArchiveState& state = TheArchiveState();
    CCritSectLock lock(state.lock);
    return state.refCount;
}

void DnError(const char* text) {
    ASSERTMSG(text, "text");
    ArchiveHooks()->showError(text);
}

void DnArchiveSetHooks(const DnArchiveHooks* hooks) {
    s_hooks.store(hooks ? hooks : &REAL_ARCHIVE_HOOKS, std::memory_order_release);
}

void DnArchiveSetPath(const char16_t* path) {
    DnArchiveState& state = TheArchiveState();
    CCritSectLock lock(state.lock);
    if (path)
        StrCopy(state.testPath, path, MAX_PATH);
    else
        state.testPath[0] = 0;
}
