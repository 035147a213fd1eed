/*
 * Exercises the file-system calls and window-title calls on real folders, windows and processes,
 * comparing results with tables of cases. Each file test works in a Folder, which holds one
 * directory both as a host path for POSIX set-up and as a program path for the calls under test.
 * Rows and statements often build on what earlier ones left on disk, so their order matters. The
 * single-instance test forks a second process, because the lock has to be held by somebody else.
 */
#include "base/os/win32/osfs.h"
#include "platform/gdi/gdiwnd.h"

#include <algorithm>
#include <cerrno>
#include <fstream>
#include <gtest/gtest.h>
#include <string>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

#include "platform/os/osfileio.h"

// Its own namespace, so batch-compiled test files never share helper names.
namespace osfs_test {

namespace {

// A folder of the test's own, in the program's grammar.
struct Folder {
    // HV_TEST_DIR must be set, because a std::string cannot be built from a null getenv result.
    // The folder has to exist before the tests touch files in it, so it is made here through the
    // host path.
    explicit Folder(const char* name) {
        host = std::string(getenv("HV_TEST_DIR")) + "/" + name;
        mkdir(host.c_str(), 0777);
        char16_t buf[MAX_PATH];
        OsPathFromPosix(buf, MAX_PATH, host.c_str());
        path = buf;
    }
    // Joins with a backslash, the separator of the program's grammar; Touch uses the slash of the
    // host's.
    std::u16string operator/(const char16_t* name) const { return path + u"\\" + name; }
    // The stream is a temporary, so the file is written and closed by the end of the statement and
    // no open handle disturbs a later move or delete.
    void Touch(const char* name) const { std::ofstream(host + "/" + name) << "x"; }
    std::string host;
    std::u16string path;
};

// For failure messages only: gtest prints narrow text, so each unit from 0x80 up becomes a
// question mark.
std::string Narrow(const std::u16string& s) {
    std::string out;
    for (char16_t c : s)
        out += c < 0x80 ? char(c) : '?';
    return out;
}

TEST(OsFs, CreateDirectoryResults) {
    Folder dir("osfs-create");
    dir.Touch("file");
    const std::u16string deep = dir / u"a\\b\\c";
    // The rows run in order and share the disk. The first makes "new", the second shows that an
    // existing folder is no error, the third that PATH_CREATE_MUST_BE_NEW makes it one. Likewise
    // deep fails while "a" is missing, then succeeds with PATH_CREATE_PARENTS.
    struct Case {
        std::u16string path;
        unsigned flags;
        unsigned result;
    } cases[] = {
        {dir / u"new", 0, PATH_CREATE_OK},
        {dir / u"new", 0, PATH_CREATE_OK},
        {dir / u"new", PATH_CREATE_MUST_BE_NEW, PATH_CREATE_EXISTS},
        {dir / u"file", 0, PATH_CREATE_IS_FILE},
        {deep, 0, PATH_CREATE_FAILED},
        {deep, PATH_CREATE_PARENTS, PATH_CREATE_OK},
        {dir / u"p\\q\\name.txt", PATH_CREATE_PARENTS | PATH_CREATE_FILE_PATH, PATH_CREATE_OK},
        {dir / u"new", PATH_CREATE_SYSTEM_ERRORS, 0},
        {dir / u"new", PATH_CREATE_SYSTEM_ERRORS | PATH_CREATE_MUST_BE_NEW, unsigned(EEXIST)},
        {dir / u"x\\y", PATH_CREATE_SYSTEM_ERRORS, unsigned(ENOENT)},
    };
    for (const Case& c : cases)
        EXPECT_EQ(PathCreateDirectory(c.path.c_str(), c.flags), c.result)
            << Narrow(c.path) << " flags " << c.flags;
    EXPECT_EQ(OsGetFileAttributes((dir / u"p\\q").c_str()) & OS_FILE_ATTRIBUTE_DIRECTORY,
              OS_FILE_ATTRIBUTE_DIRECTORY);
    EXPECT_FALSE(PathIsFile((dir / u"p\\q\\name.txt").c_str())) << "only its folder is made";

    // Removing with parents climbs until a folder is not empty.
    EXPECT_TRUE(PathRemoveDirectory(deep.c_str(), PATH_REMOVE_PARENTS));
    // The climb took c, b and then a, and stopped at the test folder, which still holds "new",
    // "file" and "p".
    EXPECT_EQ(OsGetFileAttributes((dir / u"a").c_str()), OS_INVALID_FILE_ATTRIBUTES);
    EXPECT_NE(OsGetFileAttributes(dir.path.c_str()), OS_INVALID_FILE_ATTRIBUTES);
    EXPECT_FALSE(PathRemoveDirectory((dir / u"file").c_str(), 0));
}

TEST(OsFs, FindFilesFiltersAndRecurses) {
    Folder dir("osfs-find");
    mkdir((dir.host + "/sub").c_str(), 0777);
    mkdir((dir.host + "/sub/deeper").c_str(), 0777);
    mkdir((dir.host + "/.hid").c_str(), 0777);
    dir.Touch("a.txt");
    dir.Touch("B.TXT");
    dir.Touch("c.dat");
    dir.Touch(".h.txt");
    dir.Touch("sub/d.txt");
    dir.Touch("sub/deeper/e.txt");
    dir.Touch(".hid/f.txt");
    // The link leads from sub back to the top. A search that followed it would list a.txt again as
    // sub\loop\a.txt, so the exact name lists below also prove that links are not entered.
    symlink((dir.host).c_str(), (dir.host + "/sub/loop").c_str());

    // "*.txt" has to find B.TXT, so matching ignores case. Names starting with a dot count as
    // hidden, and without PATH_FIND_HIDDEN neither .h.txt nor the contents of .hid appear.
    struct Case {
        const char16_t* pattern;
        unsigned flags;
        std::vector<std::u16string> names; // relative to the folder, sorted
    } cases[] = {
        {u"*.txt", PATH_FIND_FILES, {u"B.TXT", u"a.txt"}},
        {u"*.txt", PATH_FIND_FILES | PATH_FIND_HIDDEN, {u".h.txt", u"B.TXT", u"a.txt"}},
        {u"*", PATH_FIND_DIRS, {u"sub"}},
        {u"?.dat", PATH_FIND_FILES, {u"c.dat"}},
        {u"**",
         PATH_FIND_FILES,
         {u"B.TXT", u"a.txt", u"c.dat", u"sub\\d.txt", u"sub\\deeper\\e.txt"}},
        {u"*.txt",
         PATH_FIND_FILES | PATH_FIND_RECURSE | PATH_FIND_HIDDEN,
         {u".h.txt", u".hid\\f.txt", u"B.TXT", u"a.txt", u"sub\\d.txt", u"sub\\deeper\\e.txt"}},
        {u"none\\*", PATH_FIND_FILES, {}},
    };
    for (const Case& c : cases) {
        TArray<PathFindRecord> found;
        PathFindFiles(&found, (dir / c.pattern).c_str(), c.flags);
        std::vector<std::u16string> names;
        for (const PathFindRecord& r : found) {
            std::u16string p(r.path);
            // Checks the folder and its separator before they are cut off; substr would throw on a
            // path shorter than that.
            ASSERT_EQ(p.compare(0, dir.path.size() + 1, dir.path + u"\\"), 0) << Narrow(p);
            names.push_back(p.substr(dir.path.size() + 1));
            // The mask leaves out the hidden and system bits, which may be set on a record too.
            EXPECT_EQ(r.flags & (PATH_FIND_FILES | PATH_FIND_DIRS),
                      (c.flags & PATH_FIND_DIRS) ? PATH_FIND_DIRS : PATH_FIND_FILES);
        }
        // Sorts by code unit, so the dot comes before capitals and capitals before small letters,
        // as the expected lists are written.
        std::sort(names.begin(), names.end());
        EXPECT_EQ(names, c.names) << Narrow(c.pattern) << " flags " << c.flags;
    }
    // Results of a folder come before those of its subfolders.
    TArray<PathFindRecord> ordered;
    PathFindFiles(&ordered, (dir / u"*.txt").c_str(), PATH_FIND_FILES | PATH_FIND_RECURSE);
    // Without hidden names four files match: two at the top, then sub\d.txt, then
    // sub\deeper\e.txt. The count must stop the test here, or index 3 could lie outside the array.
    ASSERT_EQ(ordered.Count(), 4u);
    EXPECT_EQ(std::u16string(ordered[3].path), dir / u"sub\\deeper\\e.txt");
}

TEST(OsFs, FileCallsTakeProgramPaths) {
    Folder dir("osfs-calls");
    dir.Touch("one");
    EXPECT_TRUE(PathIsFile((dir / u"one").c_str()));
    // The target exists even when it is the source itself, so the move is refused.
    EXPECT_FALSE(OsMoveFile((dir / u"one").c_str(), (dir / u"one").c_str()));
    EXPECT_TRUE(OsMoveFile((dir / u"one").c_str(), (dir / u"two").c_str()));
    // Makes "one" again, so that both names exist and the next move meets a taken target.
    dir.Touch("one");
    EXPECT_FALSE(OsMoveFile((dir / u"one").c_str(), (dir / u"two").c_str()));
    EXPECT_EQ(errno, EEXIST);

    // A file another open holds exclusively is in use and stays.
    const int held =
        OsCreateFile((dir / u"two").c_str(), OS_FILE_ACCESS_READ | OS_FILE_ACCESS_WRITE, 0,
                     OS_FILE_OPEN_EXISTING);
    ASSERT_GE(held, 0);
    EXPECT_FALSE(PathDeleteFile((dir / u"two").c_str()));
    EXPECT_EQ(errno, EBUSY);
    // Closing ends the exclusive hold, and the same delete that gave EBUSY now succeeds.
    OsFileCloseShared(held);
    EXPECT_TRUE(PathDeleteFile((dir / u"two").c_str()));
    EXPECT_FALSE(PathIsFile((dir / u"two").c_str()));
    EXPECT_FALSE(PathDeleteFile(dir.path.c_str())) << "a folder is not deleted as a file";
    EXPECT_GT(OsGetDiskFree(dir.path.c_str()), 0u);
    EXPECT_EQ(OsGetDiskFree((dir / u"missing").c_str()), 0u);
}

TEST(OsFs, WindowTextRoundTripsAsUtf16) {
    GdiWndForceHeadless(true);
    GdiWndReset();
    const uint32_t window = GdiWndCreate("", {0, 0, 200, 100}, 0, GdiWndDefProc, 0);
    ASSERT_NE(window, 0u);
    // Thirteen UTF-16 units but more bytes in UTF-8, so a length counted in bytes would fail the
    // size check.
    const std::u16string title = u"Halvorn \u00e9t\u00e9 \u2713";
    ASSERT_TRUE(OsSetWindowText(window, title.c_str()));
    const struct {
        unsigned chars;
        std::u16string expected;
    } cases[] = {
        {MAX_PATH, title},
        {4, u"Hal"}, // cut to fit with its terminator
        {1, u""},
    };
    for (const auto& c : cases) {
        // Starts with text in it, so the one-character case passes only if a terminator is really
        // written.
        char16_t text[MAX_PATH] = u"x";
        EXPECT_EQ(OsGetWindowText(window, text, c.chars), c.expected.size()) << c.chars;
        EXPECT_EQ(std::u16string(text), c.expected) << c.chars;
    }
    ASSERT_TRUE(GdiWndDestroy(window));
    char16_t text[8] = u"x";
    EXPECT_EQ(OsGetWindowText(window, text, 8), 0u) << "the window is gone";
    EXPECT_FALSE(OsSetWindowText(window, u"late"));
    GdiWndReset();
}

TEST(OsFs, SingleInstanceIsRefusedWhileAnotherProcessHoldsIt) {
    // The lock stays held once taken: each run (tests may repeat) needs a name of its own.
    static int s_run = 0;
    const std::string narrow = "OsFsTest" + std::to_string(++s_run);
    const std::u16string wide(narrow.begin(), narrow.end());
    const char16_t* name = wide.c_str();
    char lockPath[OS_HOST_PATH_BYTES];
    ASSERT_TRUE(OsSingleInstanceLockPath(name, lockPath, sizeof(lockPath)));
    // The child reports on ready and then blocks on release, so the parent decides how long the
    // lock stays held.
    int ready[2], release[2];
    ASSERT_EQ(pipe(ready), 0);
    ASSERT_EQ(pipe(release), 0);
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        // Only system calls in the child: the parent's other threads may hold any lock.
        const int fd = OsLockFileAcquire(lockPath);
        char byte = fd >= 0 ? 1 : 0;
        if (write(ready[1], &byte, 1) != 1 || read(release[0], &byte, 1) != 1)
            _exit(2);
        _exit(fd >= 0 ? 0 : 1);
    }
    char byte = 0;
    ASSERT_EQ(read(ready[0], &byte, 1), 1);
    ASSERT_EQ(byte, 1) << "the other process could not take the lock";

    bool timedOut = false;
    // A wait of 0 gives the answer at once; 1 is OS_INSTANCE_RUNNING.
    EXPECT_EQ(OsCheckSingleInstance(name, &timedOut, 0), 1u);
    EXPECT_TRUE(timedOut);

    // Once the other instance ends, the waiting one takes over.
    ASSERT_EQ(write(release[1], &byte, 1), 1);
    int status = 0;
    // Reaping the child first makes sure it has ended, and its hold on the lock with it.
    ASSERT_EQ(waitpid(child, &status, 0), child);
    EXPECT_EQ(WEXITSTATUS(status), 0);
    EXPECT_EQ(OsCheckSingleInstance(name, &timedOut), 0u);
    // The flag was still true from the refused check, so this shows that a successful one clears
    // it.
    EXPECT_FALSE(timedOut);
    // The lock is held for the rest of the process: a second check is refused.
    EXPECT_EQ(OsCheckSingleInstance(name, &timedOut, 0), 1u);
    for (int fd : {ready[0], ready[1], release[0], release[1]})
        close(fd);
}

} // namespace

} // namespace osfs_test
