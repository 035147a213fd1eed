// The file client end to end: lookups answered by a hook, a loopback file peer, and a real
// archive file. Waits are bounded only to turn a hang into a failure.
#include "net/filecli/filecli.h"

#include "base/file/exearchive.h"
#include "base/file/exefile.h"
#include "base/file/exefiletest.h"
#include "base/os/win32/exe/exeio.h"
#include "net/filecli/fcarchive.h"
#include "platform/os/oslookup.h"
#include "tools/filepeer/filepeer.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstring>
#include <functional>
#include <string>
#include <thread>
#include <unistd.h>

namespace {

// Each test runs the client's whole path against a local peer: the peer is given a dependency
// table and file contents, its port is written into the archive, and only then is the client
// started. Base ids are requested, and a polling loop waits for the task state, the peer's log or
// an archive stream to show the result. Checks look at both ends, the requests the peer saw and
// the streams the archive holds. The fixture owns the archive and the peer, and the client uses
// both, so it has to be stopped before either goes away.
constexpr uint32_t DEP_FILE = 30001;
constexpr auto HANG_GUARD = std::chrono::seconds(90);

bool FileNamesToLoopback(const char* name, uint32_t* ip) {
    if (std::strncmp(name, "File", 4) != 0)
        return false;
    *ip = 0x7F000001;
    return true;
}

// The condition is tested before the clock, so one that already holds returns without sleeping. It
// is called again about every 5 ms and may have side effects, which Complete relies on to pump the
// client. The limit applies to each wait, not to the whole test.
bool WaitFor(const std::function<bool()>& done) {
    const auto deadline = std::chrono::steady_clock::now() + HANG_GUARD;
    while (!done()) {
        if (std::chrono::steady_clock::now() > deadline)
            return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    return true;
}

// Takes a file id or a base id. A stream that cannot be opened or locked gives the same empty
// vector as an empty stream, so a failure shows up as a content mismatch in the caller. The bytes
// are copied out before the unlock, because the pointer belongs to the lock.
std::vector<uint8_t> ReadStream(ExeArchive* archive, uint32_t id, unsigned stream = 0) {
    std::vector<uint8_t> out;
    bool opened = false;
    if (!ExeArchiveOpenStream(archive, id, stream, FILE_OPEN_READ, &opened))
        return out;
    uint32_t bytes = 0;
    if (const uint8_t* data = ExeArchiveLockStream(archive, id, stream, &bytes)) {
        out.assign(data, data + bytes);
        ExeUnlock(data);
    }
    ExeArchiveCloseStream(archive, id, stream, &opened);
    return out;
}

void WriteStream(ExeArchive* archive, uint32_t id, const std::vector<uint8_t>& data) {
    bool opened = false;
    ExeArchiveWriteStream(archive, id, 0, data.data(), uint32_t(data.size()), 0, &opened);
    ExeArchiveCloseStream(archive, id, 0, &opened);
}

class FileCli : public testing::Test {
protected:
    void SetUp() override {
        OsLookupSetHook(FileNamesToLoopback);
        m_archive = OpenArchive();
    }
    // Also runs after a failed ASSERT has cut a test short. The client is stopped first because
    // its background work uses the peer and the archive.
    void TearDown() override {
        if (m_started)
            FileCliStop();
        FilePeerStop(m_peer);
        ExeArchiveRelease(m_archive);
        OsLookupSetHook(nullptr);
    }

    ExeArchive* OpenArchive() {
        // The counter gives each opening its own file: the first name in a test ends in 0.dat, the
        // one after a Restart in 1.dat.
        const std::string file = "filecli-" + std::to_string(getpid()) + "-" +
                                 testing::UnitTest::GetInstance()->current_test_info()->name() +
                                 std::to_string(m_opened++) + ".dat";
        if (m_fresh)
            std::remove(m_files.Host(file.c_str()).c_str());
        m_fresh = false;
        unsigned error = 0;
        return ExeArchiveOpen(m_files.Path(file.c_str()).c_str(), FILE_OPEN_WRITE, &error, nullptr);
    }

    // A peer holding the table and the files {file id, content}.
    void StartPeer(FilePeerConfig config, const std::vector<FilePeerDep>& table,
                   const std::vector<std::pair<uint32_t, std::vector<uint8_t>>>& files) {
        // Set here whatever the caller passed, so the table is served under the id that the
        // request checks expect.
        config.depTableFileId = DEP_FILE;
        m_peer = FilePeerStart(config);
        ASSERT_TRUE(m_peer);
        FilePeerAddFile(m_peer, DEP_FILE, FilePeerDepTable(table));
        for (const auto& file : files)
            FilePeerAddFile(m_peer, file.first, file.second);
        // The port the lookups use, as a saved profile holds it.
        const std::vector<uint8_t> profile = FilePeerPortProfile(FilePeerGetPort(m_peer));
        // The port comes from the running peer, and Restart opens a new archive, so the profile is
        // written for every peer and before the client starts.
        WriteStream(m_archive, 1, profile);
    }

    // Mode 1 is a priority floor of 1 with the defer and transfer bits clear, matching the
    // priority 1 that the tests request with. Without an expander files are stored as received,
    // which is why streams can be compared directly with the peer's contents.
    void Start(uint32_t mode = 1) {
        FileCliStart(m_archive, 0, nullptr);
        FileCliSetMode(mode);
        m_started = true;
    }

    void Stop() {
        FileCliStop();
        m_started = false;
    }

    // The next case of a table: a stopped client, no peer, a fresh archive.
    void Restart() {
        Stop();
        FilePeerStop(m_peer);
        // TearDown stops m_peer unconditionally, so the pointer is cleared to keep it from
        // stopping the same peer twice.
        m_peer = nullptr;
        ExeArchiveRelease(m_archive);
        m_fresh = true;
        m_archive = OpenArchive();
    }

    // Pumps as the game thread's frames do, until the task is complete.
    bool Complete(uint32_t sequence) {
        // Pumping comes before each look at the state, so work that falls to the game thread can
        // advance while the test waits.
        return WaitFor([&] {
            FileCliUpdate();
            return FileCliGetTaskState(sequence) == FILECLI_STATE_COMPLETE;
        });
    }

    // Keeps the order of the peer's log and its repeats, so the size counts every request, the
    // dependency table's included.
    std::vector<uint32_t> Requested() const {
        std::vector<uint32_t> ids;
        for (const FilePeerRequest& request : FilePeerRequests(m_peer))
            ids.push_back(request.fileId);
        return ids;
    }

    TestFiles m_files{"filecli"};
    bool m_fresh = true;
    unsigned m_opened = 0;
    ExeArchive* m_archive = nullptr;
    FilePeer* m_peer = nullptr;
    // Keeps TearDown from stopping a client that was never started or that Stop has already ended.
    // A test that calls FileCliStart itself must set it.
    bool m_started = false;
};

// The three differ in length and content, so a file stored under the wrong base id fails the
// comparison.
const std::vector<uint8_t> A = FilePeerContent(1, 5000, true);
const std::vector<uint8_t> B = FilePeerContent(2, 70000, false);
const std::vector<uint8_t> C = FilePeerContent(3, 3, false);

} // namespace

TEST_F(FileCli, FetchesBaseIdsDependenciesFirstIntoTheArchive) {
    for (const bool compress : {true, false}) {
        SCOPED_TRACE(compress ? "compressed" : "stored");
        FilePeerConfig config;
        config.compress = compress;
        StartPeer(config, {{201, 101, {102}}, {202, 102, {}}, {203, 103, {}}},
                  {{201, A}, {202, B}, {203, C}});
        Start();
        const uint32_t ids[] = {101, 103, 999}; // 999 is not in the table: left out
        const uint32_t sequence = FileCliRequest(ids, 3, 1);
        ASSERT_TRUE(Complete(sequence));
        // 101 needs 102, so 202 goes out before 201; 203 follows because 103 was named after 101.
        EXPECT_EQ(Requested(), (std::vector<uint32_t>{DEP_FILE, 202, 201, 203}));
        for (const auto& [fileId, baseId, content] :
             {std::tuple{201u, 101u, A}, {202u, 102u, B}, {203u, 103u, C}}) {
            EXPECT_TRUE(FcArchiveIsCurrent(m_archive, fileId, baseId)) << fileId;
            EXPECT_EQ(ReadStream(m_archive, baseId), content) << fileId;
        }
        FileCliProgress progress;
        EXPECT_EQ(FileCliGetProgress(&progress), FILECLI_STATE_COMPLETE);
        // Four files: the dependency table and the three it led to.
        EXPECT_EQ(progress.totalFileCount, 4u);
        EXPECT_EQ(progress.downloadIndex, 4u);
        EXPECT_EQ(progress.bloatIndex, 4u);
        uint32_t programId = 0;
        EXPECT_EQ(FileCliGetProgramFileId(&programId), FILECLI_STATE_COMPLETE);
        EXPECT_EQ(programId, 381384u);

        // Already current: a new task completes without traffic.
        const size_t before = Requested().size();
        // A count of 1 takes only 101, but its dependency 102 is expanded and checked too.
        ASSERT_TRUE(Complete(FileCliRequest(ids, 1, 1)));
        EXPECT_EQ(Requested().size(), before);
        Restart();
    }
}

TEST_F(FileCli, OutdatedVersionIsFetchedAsADeltaAndReplaced) {
    // Version 150 of base id 101 is current locally; the table names 201.
    const std::vector<uint8_t> old = FilePeerContent(7, 40000, true);
    std::vector<uint8_t> newer = old;
    // The XOR is sure to change the byte, so the versions differ in exactly one of 40000 bytes.
    newer[100] ^= 0x55;
    WriteStream(m_archive, 150, old);
    // The link makes 150 the version held for base id 101, and so the base the client offers for a
    // delta.
    ASSERT_TRUE(ExeArchiveLink(m_archive, 101, 150));
    StartPeer({}, {{201, 101, {}}}, {{150, old}, {201, newer}});
    Start();
    const uint32_t id = 101;
    ASSERT_TRUE(Complete(FileCliRequest(&id, 1, 1)));
    const auto requests = FilePeerRequests(m_peer);
    ASSERT_EQ(requests.size(), 2u);
    EXPECT_EQ(requests[1].fileId, 201u);
    EXPECT_EQ(requests[1].haveFileId, 150u);
    EXPECT_TRUE(FcArchiveIsCurrent(m_archive, 201, 101));
    EXPECT_EQ(ReadStream(m_archive, 101), newer);
    uint32_t low = 0, high = 0;
    // Neither the plain id nor its saved form may remain: the old version is deleted, not just
    // demoted.
    EXPECT_FALSE(ExeArchiveGetIdRange(m_archive, 150 | FC_SAVED_ID_BIT, &low, &high));
    EXPECT_FALSE(ExeArchiveGetIdRange(m_archive, 150, &low, &high));
}

TEST_F(FileCli, CorruptFileIsFetchedWholeAgainAndTwiceChangesTheServer) {
    for (const unsigned times : {2u, 1u}) {
        SCOPED_TRACE(times);
        FilePeerConfig config;
        config.fault = FILEPEER_FAULT_CORRUPT;
        config.faultFileId = 201;
        config.faultCount = times;
        const std::vector<uint8_t> old = FilePeerContent(9, 2000, true);
        WriteStream(m_archive, 150, old);
        ASSERT_TRUE(ExeArchiveLink(m_archive, 101, 150));
        StartPeer(config, {{201, 101, {}}}, {{150, old}, {201, A}});
        Start();
        const uint32_t id = 101;
        ASSERT_TRUE(Complete(FileCliRequest(&id, 1, 1)));
        EXPECT_EQ(ReadStream(m_archive, 101), A);
        const auto requests = FilePeerRequests(m_peer);
        // One request is for the table, the rest for 201. With one fault: delta, then whole file,
        // 3 in all. With two: delta, whole file, and once more from the next server, 4 in all.
        ASSERT_EQ(requests.size(), 2 + times);
        EXPECT_EQ(requests[1].haveFileId, 150u);    // a delta first,
        EXPECT_EQ(requests[2].haveFileId, 0u);      // then the whole file
        EXPECT_EQ(FilePeerSessions(m_peer), times); // the second failure dropped the server
        Restart();
    }
}

TEST_F(FileCli, ServerBreakingTheProtocolIsDroppedAndTheNextGetsWhatWasInFlight) {
    for (const FilePeerFault fault : {FILEPEER_FAULT_DUPLICATE, FILEPEER_FAULT_HEADER}) {
        SCOPED_TRACE(fault);
        FilePeerConfig config;
        config.fault = fault;
        config.faultFileId = 201;
        // Smaller than B's 70000 bytes but larger than A's 5000, so 202 is still under way when
        // 201 breaks the session.
        config.chunkBytes = 32768;
        StartPeer(config, {{201, 101, {}}, {202, 102, {}}}, {{201, A}, {202, B}});
        Start();
        const uint32_t ids[] = {101, 102};
        ASSERT_TRUE(Complete(FileCliRequest(ids, 2, 1)));
        EXPECT_EQ(FilePeerSessions(m_peer), 2u);
        const auto requested = Requested();
        EXPECT_EQ(std::count(requested.begin(), requested.end(), 202u), 2); // sent again
        EXPECT_EQ(ReadStream(m_archive, 101), A);
        EXPECT_EQ(ReadStream(m_archive, 102), B);
        Restart();
    }
}

TEST_F(FileCli, CancelSendsOneCancelAndTheTaskEnds) {
    FilePeerConfig config;
    config.fault = FILEPEER_FAULT_HOLD;
    config.faultFileId = 201;
    StartPeer(config, {{201, 101, {}}}, {{201, A}});
    Start();
    const uint32_t id = 101;
    const uint32_t sequence = FileCliRequest(&id, 1, 1);
    // The table and 201 have both been requested by now, so the cancel meets a file in flight.
    ASSERT_TRUE(WaitFor([&] { return Requested().size() == 2; }));
    FileCliCancelTask(sequence);
    // A cancelled task reads as complete at once although its file was never stored, so this state
    // alone does not prove that a file is present.
    EXPECT_EQ(FileCliGetTaskState(sequence), FILECLI_STATE_COMPLETE);
    ASSERT_TRUE(WaitFor([&] { return FilePeerCancels(m_peer) == 1; }));
    FilePeerRelease(m_peer);
    // A new request goes out again and completes.
    ASSERT_TRUE(Complete(FileCliRequest(&id, 1, 1)));
    EXPECT_EQ(ReadStream(m_archive, 101), A);
    EXPECT_EQ(FilePeerCancels(m_peer), 1u);
}

TEST_F(FileCli, BrokenDependencyTableIsFetchedAgainNeverFatal) {
    // A base id listed twice: the table is refused, deleted, fetched whole, then the server
    // changes. The task waits and the program runs on.
    StartPeer({}, {{201, 101, {}}, {202, 101, {}}}, {{201, A}});
    Start();
    const uint32_t id = 101;
    const uint32_t sequence = FileCliRequest(&id, 1, 1);
    // At least two, since the retries go on and more may have arrived before the check.
    ASSERT_TRUE(WaitFor([&] { return Requested().size() >= 2; }));
    EXPECT_EQ(Requested()[1], DEP_FILE);
    FileCliProgress progress;
    FileCliGetProgress(&progress);
    EXPECT_EQ(progress.waiting, 1u);
    EXPECT_NE(FileCliGetTaskState(sequence), FILECLI_STATE_COMPLETE);
}

TEST_F(FileCli, CyclicTableExpandsEachFileOnce) {
    StartPeer({}, {{201, 101, {102}}, {202, 102, {101}}}, {{201, A}, {202, B}});
    Start();
    const uint32_t id = 101;
    ASSERT_TRUE(Complete(FileCliRequest(&id, 1, 1)));
    // Expanding 101 enters 102 first; 102 names 101 again, which is already being expanded, so 202
    // is emitted and then 201, once each.
    EXPECT_EQ(Requested(), (std::vector<uint32_t>{DEP_FILE, 202, 201}));
}

TEST_F(FileCli, DownloadSavedAtStopIsResumedWithoutFetchingAgain) {
    StartPeer({}, {{201, 101, {}}}, {{201, A}});
    // Floor 2: a priority-1 arrival goes straight to disk as a saved download.
    Start(2);
    const uint32_t id = 101;
    FileCliRequest(&id, 1, 1);
    // Waiting for the saved stream makes sure the download is on disk before the client stops;
    // otherwise the second run might have to fetch it.
    ASSERT_TRUE(WaitFor([&] { return ExeArchiveStreamExists(m_archive, 201, FC_SAVED_STREAM); }));
    Stop();
    EXPECT_FALSE(FcArchiveIsCurrent(m_archive, 201, 101));
    const size_t before = Requested().size();
    // The peer and the archive are kept across this restart, so the request log carries on and can
    // be compared with the earlier count.
    Start(1);
    ASSERT_TRUE(Complete(FileCliRequest(&id, 1, 1)));
    EXPECT_EQ(Requested().size(), before); // the table is current, the file saved
    EXPECT_EQ(ReadStream(m_archive, 101), A);
    EXPECT_FALSE(ExeArchiveStreamExists(m_archive, 201, FC_SAVED_STREAM));
}

TEST_F(FileCli, LoadedTableDemotesOutdatedStoredFilesAboveTheFixedIds) {
    // 9101 and 101 hold versions the table no longer names; 101 is a fixed id, kept as is.
    for (const auto& [fileId, baseId] : {std::pair{9150u, 9101u}, {150u, 101u}}) {
        WriteStream(m_archive, fileId, C);
        ASSERT_TRUE(ExeArchiveLink(m_archive, baseId, fileId));
    }
    StartPeer({}, {{9201, 9101, {}}, {201, 101, {}}, {203, 103, {}}}, {{203, C}});
    Start();
    // Only 103 is requested, so what happens to 9101 and 101 comes from loading the table, not
    // from fetching newer versions. The peer is given no content for 9201 or 201.
    const uint32_t id = 103;
    ASSERT_TRUE(Complete(FileCliRequest(&id, 1, 1)));
    uint32_t low = 0, high = 0;
    EXPECT_FALSE(ExeArchiveGetIdRange(m_archive, 9101, &low, &high));
    ASSERT_TRUE(ExeArchiveGetIdRange(m_archive, 9101 | FC_SAVED_ID_BIT, &low, &high));
    EXPECT_EQ(high, 9150 | FC_SAVED_ID_BIT);
    EXPECT_TRUE(FcArchiveIsCurrent(m_archive, 150, 101));
}

TEST_F(FileCli, GameThreadFileWithoutAGameThreadIsKeptAsASavedDownload) {
    // Static because the client runs until TearDown, when the locals of the test body are gone.
    static const FcBloatOps MAPS_ON_GAME_THREAD = {
        [](uint32_t bytes, const uint8_t* data) -> unsigned {
            // 3 sets both class bits, game thread and heavy. The length test comes first so that
            // memcmp does not read past a shorter file.
            return bytes >= 4 && !std::memcmp(data, "MAPX", 4) ? 3 : 0;
        },
        [](uint32_t, uint32_t, const uint8_t*, uint32_t* error, TArray<uint8_t>*, void**, bool) {
            *error = 0;
        },
    };
    std::vector<uint8_t> map = {'M', 'A', 'P', 'X'};
    map.insert(map.end(), A.begin(), A.end());
    StartPeer({}, {{201, 101, {}}, {202, 102, {}}}, {{201, map}, {202, B}});
    FileCliStart(m_archive, 0, &MAPS_ON_GAME_THREAD);
    FileCliSetMode(1);
    m_started = true;
    const uint32_t ids[] = {101, 102};
    const uint32_t sequence = FileCliRequest(ids, 2, 1);
    ASSERT_TRUE(WaitFor([&] { return ExeArchiveStreamExists(m_archive, 201, FC_SAVED_STREAM); }));
    // 202 has class 0 and becomes current, so the file held back for the game thread does not
    // block the others.
    ASSERT_TRUE(WaitFor([&] { return FcArchiveIsCurrent(m_archive, 202, 102); }));
    EXPECT_FALSE(FcArchiveIsCurrent(m_archive, 201, 101));
    EXPECT_NE(FileCliGetTaskState(sequence), FILECLI_STATE_COMPLETE);
    EXPECT_FALSE(FileCliUpdate()) << "no game thread to pump";
}
