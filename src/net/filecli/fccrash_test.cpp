// Downloads killed with SIGKILL at random moments: a child process fetches into an archive
// file with automatic commit on and is killed; the archive is reopened and every file it
// names must be whole and exact, and the next run resumes until everything is there.
#include "net/filecli/filecli.h"

#include "base/file/exearchive.h"
#include "base/file/exefile.h"
#include "base/file/exefiletest.h"
#include "base/os/win32/exe/exeio.h"
#include "platform/os/oslookup.h"
#include "tools/filepeer/filepeer.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <cstring>
#include <poll.h>
#include <random>
#include <spawn.h>
#include <string>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
#include <vector>

extern char** environ;

// Named: the tests of this folder share one translation unit.
namespace fccrash {

constexpr unsigned FILES = 200;
constexpr uint32_t FIRST_FILE = 20001;
constexpr uint32_t FIRST_BASE = 10001;
constexpr uint32_t DEP_FILE = 30001;
constexpr uint32_t SET_STRIDE = 1000; // each run fetches a set of its own
constexpr unsigned SETS = 4;
constexpr const char* ARCHIVE_ENV = "HV_FCCRASH_ARCHIVE";
constexpr const char* SET_ENV = "HV_FCCRASH_SET";
constexpr const char* PIPE_ENV = "HV_FCCRASH_PIPE";

std::vector<uint8_t> Content(unsigned set, unsigned i) {
    return FilePeerContent(set * SET_STRIDE + i, 700u << (i % 9), i % 3 != 0);
}

bool Loopback(const char* name, uint32_t* ip) {
    if (std::strncmp(name, "File", 4) != 0)
        return false;
    *ip = 0x7F000001;
    return true;
}

ExeArchive* Open(const char* posix) {
    char16_t path[MAX_PATH];
    OsPathFromPosix(path, MAX_PATH, posix);
    unsigned error = 0;
    return ExeArchiveOpen(path, FILE_OPEN_WRITE, &error, nullptr);
}

std::vector<uint8_t> Read(ExeArchive* archive, uint32_t id, bool* present) {
    std::vector<uint8_t> out;
    bool opened = false;
    *present = ExeArchiveStreamExists(archive, id, 0);
    if (!*present || !ExeArchiveOpenStream(archive, id, 0, FILE_OPEN_READ, &opened))
        return out;
    uint32_t bytes = 0;
    if (const uint8_t* data = ExeArchiveLockStream(archive, id, 0, &bytes)) {
        out.assign(data, data + bytes);
        ExeUnlock(data);
    }
    ExeArchiveCloseStream(archive, id, 0, &opened);
    return out;
}

// Runs the child: this same test program, with only the fetch below enabled.
// The child writes one byte to startedFd once its request is made.
pid_t SpawnFetch(const std::string& archive, unsigned set, int startedFd) {
    std::vector<std::string> ours = {std::string(ARCHIVE_ENV) + "=" + archive,
                                     std::string(SET_ENV) + "=" + std::to_string(set),
                                     std::string(PIPE_ENV) + "=" + std::to_string(startedFd)};
    std::vector<char*> envp;
    // A sharded parent's shard must not pick the child's one test away.
    for (char** e = environ; *e; ++e)
        if (std::strncmp(*e, "GTEST_SHARD_INDEX=", 18) &&
            std::strncmp(*e, "GTEST_TOTAL_SHARDS=", 19))
            envp.push_back(*e);
    for (std::string& one : ours)
        envp.push_back(one.data());
    envp.push_back(nullptr);
    std::string self = "/proc/self/exe";
    std::string filter = "--gtest_filter=FcCrash.DISABLED_FetchUntilDone";
    std::string disabled = "--gtest_also_run_disabled_tests";
    char* argv[] = {self.data(), filter.data(), disabled.data(), nullptr};
    pid_t pid = 0;
    if (posix_spawn(&pid, self.c_str(), nullptr, nullptr, argv, envp.data()))
        return -1;
    return pid;
}

// The child's part: its own peer, the archive named by the parent, one task for every file.
TEST(FcCrash, DISABLED_FetchUntilDone) {
    const char* posix = std::getenv(ARCHIVE_ENV);
    const char* setText = std::getenv(SET_ENV);
    const char* pipeText = std::getenv(PIPE_ENV);
    ASSERT_TRUE(posix && setText && pipeText);
    const unsigned set = unsigned(std::atoi(setText));
    const uint32_t firstFile = FIRST_FILE + set * SET_STRIDE;
    const uint32_t firstBase = FIRST_BASE + set * SET_STRIDE;
    OsLookupSetHook(Loopback);
    FilePeerConfig config;
    config.depTableFileId = DEP_FILE;
    config.chunkBytes = 8192;
    FilePeer* peer = FilePeerStart(config);
    ASSERT_TRUE(peer);
    std::vector<FilePeerDep> table;
    std::vector<uint32_t> bases;
    // One table names every set (a file the table drops is deleted); only this run's set
    // is asked for.
    for (unsigned s = 0; s < SETS; ++s) {
        for (unsigned i = 0; i < FILES; ++i)
            table.push_back({FIRST_FILE + s * SET_STRIDE + i, FIRST_BASE + s * SET_STRIDE + i, {}});
    }
    for (unsigned i = 0; i < FILES; ++i) {
        FilePeerAddFile(peer, firstFile + i, Content(set, i));
        bases.push_back(firstBase + i);
    }
    FilePeerAddFile(peer, DEP_FILE, FilePeerDepTable(table));
    ExeArchive* archive = Open(posix);
    ASSERT_TRUE(archive);
    const std::vector<uint8_t> profile = FilePeerPortProfile(FilePeerGetPort(peer));
    bool opened = false;
    ExeArchiveWriteStream(archive, 1, 0, profile.data(), uint32_t(profile.size()), 0, &opened);
    ExeArchiveCloseStream(archive, 1, 0, &opened);
    FileCliStart(archive, 0, nullptr);
    FileCliSetMode(1);
    const uint32_t sequence = FileCliRequest(bases.data(), FILES, 1);
    const char started = 1;
    EXPECT_EQ(write(std::atoi(pipeText), &started, 1), 1);
    while (FileCliGetTaskState(sequence) != FILECLI_STATE_COMPLETE)
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    FileCliStop();
    ExeArchiveWaitIdle(archive);
    ExeArchiveRelease(archive);
    FilePeerStop(peer);
}

// Every set is first fetched and killed at a random moment, then fetched again to the end;
// after each run every file the archive names must be exact.
TEST(FcCrash, KilledDownloadsKeepEveryCommittedFileWhole) {
    TestFiles files("fccrash");
    const std::string archive = files.Host(("fetch-" + std::to_string(getpid()) + ".dat").c_str());
    std::remove(archive.c_str());
    std::vector<std::vector<std::vector<uint8_t>>> contents(SETS);
    for (unsigned set = 0; set < SETS; ++set) {
        for (unsigned i = 0; i < FILES; ++i)
            contents[set].push_back(Content(set, i));
    }
    const unsigned seed = std::random_device()();
    SCOPED_TRACE("seed " + std::to_string(seed));
    std::mt19937 random(seed);
    std::uniform_int_distribution<int> killAfterUs(0, 120000);
    int started[2];
    ASSERT_EQ(pipe(started), 0);
    std::vector<unsigned> seen(SETS, 0);
    for (unsigned run = 0; run < 2 * SETS; ++run) {
        const bool killed = run < SETS;
        const unsigned set = run % SETS;
        const pid_t child = SpawnFetch(archive, set, started[1]);
        ASSERT_GT(child, 0);
        if (killed) {
            char byte = 0;
            pollfd entry{started[0], POLLIN, 0};
            if (poll(&entry, 1, 60000) == 1) {
                ASSERT_EQ(read(started[0], &byte, 1), 1);
            }
            std::this_thread::sleep_for(std::chrono::microseconds(killAfterUs(random)));
            kill(child, SIGKILL);
        }
        int status = 0;
        ASSERT_EQ(waitpid(child, &status, 0), child);
        if (!killed) {
            ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0)
                << "the resumed fetch failed";
            char byte = 0;
            pollfd entry{started[0], POLLIN, 0};
            ASSERT_EQ(poll(&entry, 1, 0), 1) << "the resumed fetch never started";
            ASSERT_EQ(read(started[0], &byte, 1), 1);
        }

        ExeArchive* opened = Open(archive.c_str());
        ASSERT_TRUE(opened) << "run " << run;
        for (unsigned s = 0; s < SETS; ++s) {
            unsigned present = 0;
            for (unsigned i = 0; i < FILES; ++i) {
                const uint32_t file = FIRST_FILE + s * SET_STRIDE + i;
                for (const uint32_t id : {file, FIRST_BASE + s * SET_STRIDE + i}) {
                    bool exists = false;
                    const std::vector<uint8_t> got = Read(opened, id, &exists);
                    if (!exists)
                        continue;
                    ASSERT_EQ(got, contents[s][i])
                        << "run " << run << ": id " << id << " is not whole";
                    present += id == file;
                }
            }
            EXPECT_GE(present, seen[s]) << "run " << run << " lost committed files of set " << s;
            seen[s] = present;
        }
        ExeArchiveWaitIdle(opened);
        ExeArchiveRelease(opened);
        if (!killed) {
            EXPECT_EQ(seen[set], FILES) << "the resumed fetch left files out";
        }
    }
    close(started[0]);
    close(started[1]);
    std::remove(archive.c_str());
}

} // namespace fccrash
