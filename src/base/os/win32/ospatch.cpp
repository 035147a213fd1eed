#include "base/os/win32/ospatch.h"
#include "base/os/win32/ospatchint.h"

#include "base/os/win32/exe/errdump/errapi.h"
#include "base/os/win32/osdir.h"
#include "base/os/win32/osfs.h"
#include "base/os/win32/osuser.h"
#include "base/os/win32/path.h"
#include "base/rtl/log.h"
#include "base/rtl/str.h"
#include "platform/os/oscmdline.h"
#include "platform/os/osfileio.h"
#include "platform/os/osproc.h"
#include "platform/os/osthread.h"

#include <cerrno>
#include <cstring>
#include <mutex>
#include <utility>

namespace {

constexpr char16_t LOCK_NAME[] = u"OT-Mutex-OsPatch.lock";
constexpr char16_t TMP_EXT[] = u".tmp";
constexpr char16_t IMAGE_SWITCH[] = u" -image";
constexpr uint32_t SHARING_RETRY_MS = 50;

struct LockState {
    std::mutex mutex;
    int file = -1;
    bool taken = false; // once per process, even when the lock file could not be had
};

struct LaunchState {
    std::mutex mutex;
    OsPatchLaunchProc hook = nullptr;
    int lastProcess = -1;
};

LockState& Lock() {
    static LockState s_lock;
    return s_lock;
}

LaunchState& Launch() {
    static LaunchState s_launch;
    return s_launch;
}

bool Exists(const char16_t* path) {
    return OsGetFileAttributes(path) != OS_INVALID_FILE_ATTRIBUTES;
}

// path with ext in place of its own; false when the result would not fit whole.
bool WithExt(char16_t* dst, const char16_t* path, const char16_t* ext) {
    if (!path[0] || StrLen(path) + StrLen(ext) + 1 >= MAX_PATH) {
        dst[0] = 0;
        return false;
    }
    PathSetExt(dst, path, ext, MAX_PATH);
    return true;
}

bool Numbered(char16_t* dst, const char16_t* path, unsigned number) {
    char16_t ext[8];
    StrPrintf(ext, 8, u".%03u", number);
    return WithExt(dst, path, ext);
}

// A name ".000" to ".999" beside the program file stem.
bool IsNumberedSibling(const char16_t* path, const char16_t* stem) {
    char16_t own[MAX_PATH];
    PathStripExt(own, path, MAX_PATH);
    const char16_t* ext = PathFindExt(path);
    return IOsPatchSamePath(own, stem) && StrLen(ext) == 4 && ext[1] >= u'0' && ext[1] <= u'9' &&
           ext[2] >= u'0' && ext[2] <= u'9' && ext[3] >= u'0' && ext[3] <= u'9';
}

bool IsSharingViolation(int error) {
    // A lock of another open, or a program file some process still runs from.
    return error == EWOULDBLOCK || error == EAGAIN || error == ETXTBSY || error == EBUSY;
}

void MarkRunnable(const char16_t* path) {
    char host[OS_HOST_PATH_BYTES];
    if (OsPathToPosix(host, sizeof(host), path))
        OsProcMarkRunnable(host);
}

[[noreturn]] void Fatal(const char* format, const char16_t* path) {
    char text[MAX_PATH * 3 + 64];
    StrPrintfA(text, sizeof(text), format, path);
    ErrAssertFailed(text, __FILE__, __LINE__);
}

void ReleaseLock(bool mustHold) {
    LockState& state = Lock();
    std::lock_guard<std::mutex> guard(state.mutex);
    if (state.file >= 0) {
        const bool result = OsProcLockRelease(state.file);
        if (mustHold)
            ASSERTMSG(result, "result");
    }
    state.file = -1;
    state.taken = false;
}

// Moves a file that cannot be opened out of the way, to the first numbered name that is
// free or the patcher's own; someone else's numbered file is never deleted for it.
void MoveAside(const char16_t* path) {
    if (!PathIsFile(path))
        return;
    OsPatchRecord record;
    IOsPatchRecordLoad(&record);
    for (unsigned i = 0; i < OS_PATCH_ASIDE_NAMES; ++i) {
        char16_t aside[MAX_PATH];
        if (!Numbered(aside, path, i))
            return;
        // The pending image may be the very file this process runs from.
        if (IOsPatchSamePath(aside, path) ||
            (record.pending && IOsPatchSamePath(aside, record.image)))
            continue;
        if (Exists(aside) && (!IOsPatchOwns(record, aside) || !OsDeleteFile(aside)))
            continue;
        if (OsMoveFile(path, aside)) {
            IOsPatchClaim(&record, aside);
            IOsPatchRecordSave(record);
            return;
        }
    }
}

// The whole file, when it is the image the record vouches for.
bool ReadMatching(const char16_t* path, const OsPatchRecord& record, TArray<uint8_t>* bytes) {
    const int file = OsPatchOpen(path, false, 0);
    if (file < 0)
        return false;
    OsFileStatus status;
    TArray<uint8_t> read;
    uint32_t done = 0;
    bool ok = OsFileGetStatus(file, &status) && status.regular && status.size == record.size &&
              record.size <= OS_PATCH_IMAGE_MAX;
    if (ok) {
        read.SetCount(record.size);
        ok = OsFileReadAt(file, 0, read.Ptr(), record.size, &done) && done == record.size;
    }
    OsFileCloseShared(file);
    if (!ok)
        return false;
    uint8_t digest[CRYPT_SHA256_BYTES];
    CryptDigest(CRYPT_ALG_SHA256, digest, read.Count(), read.Ptr());
    if (std::memcmp(digest, record.digest, sizeof(digest)) != 0)
        return false;
    if (bytes)
        *bytes = std::move(read);
    return true;
}

// A patch name may be started only as the pending image, checked against its record.
bool Vouched(const char16_t* path) {
    OsPatchRecord record;
    IOsPatchRecordLoad(&record);
    return record.pending && IOsPatchSamePath(record.image, path) &&
           ReadMatching(path, record, nullptr);
}

bool Start(const char16_t* programPath, const char16_t* commandLine, const char16_t* arguments) {
    char host[OS_HOST_PATH_BYTES];
    if (!OsPathToPosix(host, sizeof(host), programPath)) {
        LogMsg(2, u"CreateProcess(%s) failed [%u]", commandLine, unsigned(ENAMETOOLONG));
        return false;
    }
    TArray<TArray<char>> split;
    IOsPatchSplitArguments(arguments, &split);
    TArray<const char*> argv;
    argv.Add(host);
    for (const TArray<char>& argument : split)
        argv.Add(argument.Ptr());
    argv.Add(nullptr);
    const int process = OsProcSpawn(host, argv.Ptr());
    if (process < 0) {
        LogMsg(2, u"CreateProcess(%s) failed [%u]", commandLine, unsigned(errno));
        return false;
    }
    LaunchState& state = Launch();
    std::lock_guard<std::mutex> guard(state.mutex);
    state.lastProcess = process;
    return true;
}

// Writes the image beside file under ".tmp" or the first usable numbered name, records
// it as pending and leaves its name in file.
void WriteImage(const void* image, unsigned size, char16_t* file) {
    if (size > OS_PATCH_IMAGE_MAX)
        Fatal("Unable to write patch file '%S'", file);
    uint8_t digest[CRYPT_SHA256_BYTES];
    CryptDigest(CRYPT_ALG_SHA256, digest, size, image);
    for (unsigned i = 0; i <= OS_PATCH_IMAGE_NAMES; ++i) {
        char16_t name[MAX_PATH];
        if (!(i == 0 ? WithExt(name, file, TMP_EXT) : Numbered(name, file, i - 1)))
            Fatal("Unable to write patch file '%S'", file);
        OsPatchRecord record;
        IOsPatchRecordLoad(&record);
        const bool existed = Exists(name);
        // Someone else's file under a patch name is never overwritten.
        if (existed && !IOsPatchOwns(record, name))
            continue;
        const bool written = OsPatch(name, image, size, 0);
        IOsPatchRecordLoad(&record);
        if (!existed && Exists(name)) {
            IOsPatchClaim(&record, name);
            IOsPatchRecordSave(record);
        }
        if (!written) {
            if (!Exists(name))
                Fatal("Unable to write patch file '%S'", name);
            continue;
        }
        record.pending = true;
        record.size = size;
        std::memcpy(record.digest, digest, sizeof(digest));
        StrCopy(record.image, name, MAX_PATH);
        PathStripExt(record.target, name, MAX_PATH);
        if (!IOsPatchRecordSave(record))
            Fatal("Unable to write patch file '%S'", name);
        MarkRunnable(name);
        StrCopy(file, name, MAX_PATH);
        return;
    }
    Fatal("Unable to write patch file '%S'", file);
}

// The patch-stage process: copies itself over the program file and starts that.
bool TakeOver(const char16_t* running) {
    OsPatchRecord record;
    IOsPatchRecordLoad(&record);
    char16_t target[MAX_PATH];
    PathStripExt(target, running, MAX_PATH);
    if (!record.pending || !IOsPatchSamePath(record.image, running) ||
        !IOsPatchSamePath(record.target, target)) {
        LogMsg(2, u"OsPatch: %s is no pending patch image", running);
        return false;
    }
    TArray<uint8_t> image;
    if (!ReadMatching(running, record, &image)) {
        LogMsg(2, u"OsPatch: %s does not match the downloaded image", running);
        record.pending = false;
        IOsPatchRecordSave(record);
        return false;
    }
    if (!OsPatch(target, image.Ptr(), image.Count(), OS_PATCH_FINISH_WAIT_MS))
        return false;
    if (!ReadMatching(target, record, nullptr)) {
        LogMsg(2, u"OsPatch: %s was not written whole", target);
        return false;
    }
    MarkRunnable(target);
    return OsPatchLaunch(target, false);
}

// The program file's own start: an empty ".tmp" beside it and no numbered leftovers.
void ClearLeftovers(const char16_t* running) {
    OsPatchRecord record;
    IOsPatchRecordLoad(&record);
    char16_t tmp[MAX_PATH];
    if (WithExt(tmp, running, TMP_EXT)) {
        const bool existed = Exists(tmp);
        if (!existed || IOsPatchOwns(record, tmp)) {
            OsPatch(tmp, "", 0, 0);
            IOsPatchRecordLoad(&record);
            if (!existed && Exists(tmp))
                IOsPatchClaim(&record, tmp);
        }
    }
    for (unsigned i = record.owned.Count(); i-- > 0;) {
        const char16_t* owned = record.owned[i].path;
        if (!IsNumberedSibling(owned, running))
            continue;
        if (OsDeleteFile(owned) || !Exists(owned))
            record.owned.RemoveOrdered(i);
    }
    if (record.pending && IOsPatchSamePath(record.target, running))
        record.pending = false;
    IOsPatchRecordSave(record);
}

} // namespace

void OsPatchLock() {
    LockState& state = Lock();
    std::lock_guard<std::mutex> guard(state.mutex);
    if (state.taken)
        return;
    state.taken = true;
    char16_t folder[MAX_PATH];
    char16_t path[MAX_PATH];
    char host[OS_HOST_PATH_BYTES];
    OsGetSettingsDir(MAX_PATH, folder);
    if (!folder[0] || StrLen(folder) + StrLen(LOCK_NAME) + 2 > MAX_PATH) {
        LogMsgA(2, "OsPatch: no folder for the patch lock");
        return;
    }
    PathJoin(path, folder, LOCK_NAME, MAX_PATH);
    // The previous step's process holds the lock until it ends; its end frees it.
    if (!OsPathToPosix(host, sizeof(host), path) || (state.file = OsProcLockWait(host)) < 0)
        LogMsgA(2, "OsPatch: lock failed [%u]", unsigned(errno));
}

int OsPatchOpen(const char16_t* path, bool forWriting, uint32_t waitMs) {
    ASSERTMSG(path, "path");
    const unsigned access = forWriting ? OS_FILE_ACCESS_WRITE : OS_FILE_ACCESS_READ;
    const unsigned share = forWriting ? 0 : OS_FILE_SHARE_READ;
    const unsigned creation = forWriting ? OS_FILE_OPEN_ALWAYS : OS_FILE_OPEN_EXISTING;
    // Only a file about to be overwritten is moved aside: a reader that moved its file away
    // would lose it under its name and then fail anyway.
    bool movedAside = !forWriting;
    uint32_t waited = 0;
    for (;;) {
        const int file = OsCreateFile(path, access, share, creation);
        if (file >= 0)
            return file;
        const int error = errno;
        if (!movedAside) {
            movedAside = true;
            MoveAside(path);
            continue;
        }
        if (!IsSharingViolation(error) || waited >= waitMs) {
            errno = error;
            return -1;
        }
        const uint32_t pause =
            waitMs - waited < SHARING_RETRY_MS ? waitMs - waited : SHARING_RETRY_MS;
        OsSleep(pause);
        waited += pause;
    }
}

bool OsPatch(const char16_t* path, const void* bytes, unsigned size, uint32_t waitMs) {
    ASSERTMSG(path, "path");
    ASSERTMSG(bytes || !size, "bytes");
    char host[OS_HOST_PATH_BYTES];
    if (OsPathToPosix(host, sizeof(host), path) && PathIsFile(path))
        OsProcClearReadOnly(host);
    const int file = OsPatchOpen(path, true, waitMs);
    if (file < 0)
        return false;
    const uint8_t* data = static_cast<const uint8_t*>(bytes);
    bool written = true;
    unsigned offset = 0;
    while (offset < size) {
        const unsigned piece =
            size - offset < OS_PATCH_PIECE_BYTES ? size - offset : OS_PATCH_PIECE_BYTES;
        if (!OsFileWriteAt(file, offset, data + offset, piece)) {
            LogMsgA(2, "OsPatch: write failed [%u]", unsigned(errno));
            written = false;
            break;
        }
        offset += piece;
    }
    // The end of the file follows what was written: a shorter image leaves nothing behind.
    if (!OsFileSetSize(file, offset))
        written = false;
    if (!OsFileSync(file))
        LogMsgA(2, "OsPatch: close failed [%u]", unsigned(errno));
    OsFileCloseShared(file);
    OsGrantEveryoneAccess(path);
    return written;
}

bool OsPatchLaunch(const char16_t* programPath, bool imageFlag) {
    ASSERTMSG(programPath, "programPath");
    if (!IOsPatchIsProgramFile(programPath) && !Vouched(programPath)) {
        LogMsg(2, u"OsPatch: %s is no checked patch image and is not started", programPath);
        return false;
    }
    char16_t commandLine[OS_PATCH_COMMAND_CHARS];
    if (!IOsPatchBuildCommandLine(commandLine, OS_PATCH_COMMAND_CHARS, programPath, OsCmdLineGet(),
                                  imageFlag)) {
        LogMsg(2, u"OsPatch: no command line for %s", programPath);
        return false;
    }
    OsPatchLaunchProc hook;
    {
        LaunchState& state = Launch();
        std::lock_guard<std::mutex> guard(state.mutex);
        hook = state.hook;
    }
    if (hook)
        return hook(programPath, commandLine);
    return Start(programPath, commandLine, commandLine + StrLen(programPath) + 2);
}

void OsPatchSetLaunchHook(OsPatchLaunchProc proc) {
    LaunchState& state = Launch();
    std::lock_guard<std::mutex> guard(state.mutex);
    state.hook = proc;
}

void OsPatchRun(const void* image, unsigned size, const char16_t* path, bool imageFlag) {
    char16_t running[MAX_PATH];
    if (!PathGetProgramFile(running, MAX_PATH))
        running[0] = 0;
    IOsPatchRunAs(image, size, path, imageFlag, running);
}

bool OsPatchFinish() {
    char16_t running[MAX_PATH];
    if (!PathGetProgramFile(running, MAX_PATH))
        return true;
    return IOsPatchFinishAs(running);
}

void IOsPatchRunAs(const void* image, unsigned size, const char16_t* path, bool imageFlag,
                   const char16_t* runningProgram) {
    ASSERTMSG(image || !size, "image");
    ASSERTMSG(runningProgram, "runningProgram");
    OsPatchLock();
    char16_t file[MAX_PATH];
    if (path && path[0] && PathIsFile(path))
        StrCopy(file, path, MAX_PATH);
    else
        StrCopy(file, runningProgram, MAX_PATH);
    if (size)
        WriteImage(image, size, file);
    if (!file[0] || !OsPatchLaunch(file, imageFlag))
        Fatal("Unable to execute patch file '%S'", file);
}

bool IOsPatchFinishAs(const char16_t* runningProgram) {
    ASSERTMSG(runningProgram, "runningProgram");
    OsPatchLock();
    if (!IOsPatchIsProgramFile(runningProgram)) {
        // Handed over: the lock stays taken until this process ends.
        if (TakeOver(runningProgram))
            return false;
        ReleaseLock(false);
        return true;
    }
    ClearLeftovers(runningProgram);
    ReleaseLock(true);
    return true;
}

bool IOsPatchIsProgramFile(const char16_t* path) {
    ASSERTMSG(path, "path");
    return *PathFindExt(path) == 0;
}

const char16_t* IOsPatchArguments(const char16_t* commandLine) {
    ASSERTMSG(commandLine, "commandLine");
    const char16_t* p = commandLine;
    if (*p == u'"') {
        ++p;
        while (*p && *p != u'"')
            ++p;
        if (*p)
            ++p;
    }
    while (*p && *p != u' ')
        ++p;
    return p;
}

bool IOsPatchBuildCommandLine(char16_t* dst, unsigned chars, const char16_t* programPath,
                              const char16_t* ownCommandLine, bool imageFlag) {
    ASSERTMSG(dst && chars, "dst");
    ASSERTMSG(programPath, "programPath");
    dst[0] = 0;
    if (StrChr(programPath, u'"'))
        return false;
    const char16_t* rest = ownCommandLine ? IOsPatchArguments(ownCommandLine) : u"";
    const unsigned need =
        2 + StrLen(programPath) + StrLen(rest) + (imageFlag ? StrLen(IMAGE_SWITCH) : 0) + 1;
    if (need > chars)
        return false;
    StrCopy(dst, u"\"", chars);
    StrCat(dst, programPath, chars);
    StrCat(dst, u"\"", chars);
    StrCat(dst, rest, chars);
    if (imageFlag)
        StrCat(dst, IMAGE_SWITCH, chars);
    return true;
}

void IOsPatchSplitArguments(const char16_t* text, TArray<TArray<char>>* arguments) {
    ASSERTMSG(text, "text");
    ASSERTMSG(arguments, "arguments");
    auto blank = [](char16_t c) { return c == u' ' || c == u'\t' || c == u'\r' || c == u'\n'; };
    const char16_t* p = text;
    for (;;) {
        while (blank(*p))
            ++p;
        if (!*p)
            return;
        TArray<char16_t> token;
        bool quoted = false;
        for (; *p && (quoted || !blank(*p)); ++p) {
            if (*p == u'"')
                quoted = !quoted;
            else
                token.Add(*p);
        }
        token.Add(0);
        TArray<char> argument;
        argument.SetCount(StrUtf8Bytes(token.Ptr(), token.Count()));
        StrToUtf8(argument.Ptr(), token.Ptr(), argument.Count());
        arguments->Add(argument);
    }
}

int IOsPatchLastProcess() {
    LaunchState& state = Launch();
    std::lock_guard<std::mutex> guard(state.mutex);
    return state.lastProcess;
}

void IOsPatchReset() {
    ReleaseLock(false);
    LaunchState& state = Launch();
    std::lock_guard<std::mutex> guard(state.mutex);
    state.hook = nullptr;
    state.lastProcess = -1;
}
