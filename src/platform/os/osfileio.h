// Files and folders by host path (UTF-8, '/'), as the program's file layer expects them of
// the system: opening with an access and a sharing mode, positioned reads and writes, flush,
// size and time changes, folders, listings, free space and lock files. Failures return
// false (or -1) with errno set; nothing here asserts, since every path is outside input.
//
// Sharing is kept with flock, one lock per open, so two opens conflict even inside one
// process. A sharing mode that lets others write takes no lock; a read-only open that lets
// others read takes a shared lock; every other open takes an exclusive lock. That keeps the
// rules the program relies on (a writer that shares nothing excludes everyone, readers that
// share reading coexist); what is lost are the mixed cases, such as an exclusive open that
// should be refused beside an open sharing writing. A refused open fails with EWOULDBLOCK.
#pragma once

#include <cstddef>
#include <cstdint>

// Access.
constexpr unsigned OS_FILE_ACCESS_READ = 1;
constexpr unsigned OS_FILE_ACCESS_WRITE = 2;
// What other openers may do meanwhile.
constexpr unsigned OS_FILE_SHARE_READ = 1;
constexpr unsigned OS_FILE_SHARE_WRITE = 2;
// Creation modes, numbered as the system numbers them.
constexpr unsigned OS_FILE_CREATE_NEW = 1;        // fails with EEXIST when it exists
constexpr unsigned OS_FILE_CREATE_ALWAYS = 2;     // created, or emptied when it exists
constexpr unsigned OS_FILE_OPEN_EXISTING = 3;     // fails with ENOENT when missing
constexpr unsigned OS_FILE_OPEN_ALWAYS = 4;       // created when missing
constexpr unsigned OS_FILE_TRUNCATE_EXISTING = 5; // emptied; fails when missing

// Files the program creates are its user's alone; what others may read is granted after.
constexpr unsigned OS_FILE_PRIVATE_MODE = 0600;

constexpr unsigned OS_FILE_NAME_BYTES = 1024; // longest listed name with its terminator

struct OsFileStatus {
    uint64_t size;
    uint64_t lastWriteTime; // UTC in 100 ns units since 1601-01-01
    bool regular;           // a plain file
    bool directory;
    bool link; // the path itself is a symbolic link (OsPathStat only)
};

struct OsDirEntry {
    char name[OS_FILE_NAME_BYTES]; // never "." or ".."
    bool hidden;                   // a dot-file
    OsFileStatus status;           // of what the name leads to; link tells of the name
};

struct OsDirList;

// clang-format off

// Open files. A directory fails with EISDIR; a file that is not regular opens for reading
// (callers check). Writing never follows a symbolic link (ELOOP) and needs a regular file
// (EINVAL otherwise); a file it creates is the user's alone (0600, whatever the umask).
int  OsFileOpenShared(const char* path, unsigned access, unsigned share, unsigned creation);
// Changes the permission bits of a regular file this user owns, on the opened file itself
// and never through a link; change gets the current bits and returns the new ones.
bool OsFileChangeMode(const char* path, unsigned (*change)(unsigned mode));
bool OsFileGetStatus(int file, OsFileStatus* status);
// Reads until bytes or the end of the file; *done tells how many arrived.
bool OsFileReadAt(int file, uint64_t offset, void* buffer, uint32_t bytes, uint32_t* done);
bool OsFileWriteAt(int file, uint64_t offset, const void* data, uint32_t bytes); // all or false
bool OsFileSync(int file);                           // data and size reach the disk
bool OsFileSetSize(int file, uint64_t size);         // cuts or extends with zeros
bool OsFileSetTime(int file, uint64_t lastWriteTime); // file time as in OsFileStatus
void OsFileCloseShared(int file);                    // -1 is ignored

// Paths.
bool OsPathStat(const char* path, OsFileStatus* status); // follows links; link tells of path
bool OsPathMakeDir(const char* path);                    // one folder
bool OsPathRemoveDir(const char* path);                  // an empty folder
bool OsPathDeleteFile(const char* path); // EBUSY while another open holds a lock on it
bool OsPathMove(const char* from, const char* to); // EEXIST when to exists
bool OsPathGetCwd(char* dst, size_t bytes);
bool OsPathSetCwd(const char* path);
bool OsPathTempDir(char* dst, size_t bytes); // $TMPDIR when absolute, else /tmp
bool OsPathDiskFree(const char* path, uint64_t* callerBytes, uint64_t* freeBytes);

// Listing a folder, in the order the system gives.
OsDirList* OsDirOpen(const char* path); // null with errno
bool OsDirNext(OsDirList* list, OsDirEntry* entry); // false at the end (errno 0) or on error
void OsDirClose(OsDirList* list);

// Lock files: an exclusive lock held for as long as the returned file stays open (and by
// nobody else, whatever process asks). -1 with EWOULDBLOCK while another open holds it.
int OsLockFileAcquire(const char* path);

// clang-format on
