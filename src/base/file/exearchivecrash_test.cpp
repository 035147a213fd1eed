// Crash safety of the container: a scenario of writes, rewrites, links and deletes runs
// while commits are in flight, once for every write or flush at which the power is cut or
// the operation fails. Reopening must always give the newest commit whose header reached
// the disk, with every file of it intact.
#include <gtest/gtest.h>

#include "base/file/exearchivefiletest.h"
#include "base/file/exearchivemgr.h"
#include "base/file/exearchivetest.h"

using namespace ArchiveTest;

namespace {

const std::set<uint32_t> s_universe = {1, 2, 3, 4, 5, 6, 7, 100, 101, 102};

struct Base {
    Bytes disk;
    Snapshot state;
    uint32_t commitCount;
};

const Base& GetBase() {
    static const Base base = [] {
        Base b;
        CArchiveMemFile file;
        EXPECT_NE(file.Open(true), nullptr);
        Model model;
        uint32_t index;
        const Bytes data = Pattern(3000, 100);
        ArchiveWriteStream(file.Mgr(), 100, 0, data.data(), 3000, 0, &index);
        model.Write(100, 0, data);
        ArchiveLinkFile(file.Mgr(), 101, 100);
        model.Link(101, 100);
        ArchiveWriteStream(file.Mgr(), 102, 0, nullptr, 0, 0, &index);
        model.Write(102, 0, Bytes());
        file.Pump();
        b.commitCount = file.Mgr()->commitCount;
        file.Close();
        b.disk = DiskOf(file);
        b.state = model.Snap();
        return b;
    }();
    return base;
}

// Runs the scenario on a copy of the base archive and records, for every commit, the
// state it captured and the index of the header write that makes it the committed one.
class CommitRun {
public:
    CommitRun(ArchiveMemFault fault, uint32_t k)
        : m_file(GetBase().disk.data(), uint32_t(GetBase().disk.size())) {
        EXPECT_NE(m_file.Open(true), nullptr);
        m_states[GetBase().commitCount] = GetBase().state;
        m_tails.push_back({0, GetBase().commitCount});
        m_count = GetBase().commitCount;
        m_file.SetFault(fault, k);
        Scenario();
        m_failed = m_file.Mgr()->ioFailed;
        m_file.Close();
    }

    CArchiveMemFile m_file;
    std::map<uint32_t, Snapshot> m_states;              // by commit count
    std::vector<std::pair<uint32_t, uint32_t>> m_tails; // header write index, commit count
    bool m_failed = false;

private:
    void Observe() {
        ArchiveMgr* mgr = m_file.Mgr();
        if (mgr->commitCount != m_count) {
            m_count = mgr->commitCount;
            m_states[m_count] = m_model.Snap();
            m_tailSeen = false;
        }
        if (mgr->writeState == STATE_FLUSH_HEADER && !m_tailSeen) {
            // The header write is the last write queued when the MFT's flush completed.
            m_tails.push_back({m_file.Writes() + m_file.QueuedWrites(), m_count});
            m_tailSeen = true;
        }
    }
    void Steps(int count) {
        for (int i = 0; i < count && m_file.RunOne(); ++i)
            Observe();
    }
    void Write(uint32_t id, unsigned stream, const Bytes& data) {
        uint32_t index;
        ArchiveWriteStream(m_file.Mgr(), id, stream, data.data(), uint32_t(data.size()), 0, &index);
        m_model.Write(id, stream, data);
        Observe();
    }
    void Link(uint32_t link, uint32_t existing) {
        ArchiveLinkFile(m_file.Mgr(), link, existing);
        m_model.Link(link, existing);
        Observe();
    }
    void Delete(uint32_t id) {
        ArchiveDeleteFile(m_file.Mgr(), id);
        m_model.Delete(id);
        Observe();
    }
    void AutoCommit(bool on) {
        ArchiveSetAutoCommit(m_file.Mgr(), on);
        Observe();
    }

    // Modifications arrive while commits are in flight and in between, so commits both
    // follow one another at once and start from a quiet archive.
    void Scenario() {
        Write(1, 0, Pattern(100, 1));
        Steps(2);
        Write(2, 0, Bytes());
        Steps(1);
        Write(3, 0, Pattern(70000, 3));
        Steps(3);
        Write(1, 1, Pattern(513, 4));
        Link(4, 3);
        Steps(20);
        AutoCommit(false);
        Write(5, 0, Pattern(1000, 5));
        Delete(2);
        Write(3, 0, Pattern(600, 6));
        Delete(100);
        AutoCommit(true);
        Steps(4);
        Delete(1);
        Steps(20);
        Write(6, 255, Pattern(5000, 7));
        Steps(5);
        Link(3, 6);
        Steps(20);
        Write(7, 0, Pattern(2048, 8));
        Steps(20);
        Write(2, 0, Pattern(512, 9));
        Steps(6);
        Write(7, 0, Pattern(100, 10));
        Steps(1000);
    }

    Model m_model = [] {
        Model model;
        const Snapshot& base = GetBase().state;
        for (const auto& [id, streams] : base) {
            if (id == 101)
                continue;
            for (const auto& [stream, bytes] : streams)
                model.Write(id, stream, bytes);
        }
        model.Link(101, 100);
        return model;
    }();
    uint32_t m_count = 0;
    bool m_tailSeen = true;
};

// The newest commit whose header write landed.
uint32_t ExpectedCommit(const CommitRun& run, ArchiveMemFault fault, uint32_t k) {
    uint32_t best = 0;
    uint32_t count = 0;
    for (const auto& [tail, commit] : run.m_tails) {
        const bool landed = fault == ARCHIVE_MEM_FAULT_STOP_AFTER_WRITE ? tail <= k
                            : fault == ARCHIVE_MEM_FAULT_FAIL_WRITE     ? tail != k
                                                                        : true;
        if (landed && tail >= best) {
            best = tail;
            count = commit;
        }
    }
    return count;
}

void CheckReopen(const CommitRun& run, ArchiveMemFault fault, uint32_t k, const char* mode) {
    const std::string where = std::string(mode) + " at " + std::to_string(k);
    const uint32_t commit = ExpectedCommit(run, fault, k);
    LogCapture log;
    CArchiveMemFile reopened(run.m_file.Disk().Ptr(), run.m_file.Disk().Count());
    ASSERT_NE(reopened.Open(false), nullptr) << where;
    EXPECT_FALSE(log.Saw(u"Repairing corrupt archive"))
        << where << ": the header named a whole MFT";
    EXPECT_EQ(reopened.Mgr()->commitCount, commit) << where;
    ExpectMgrContent(reopened, run.m_states.at(commit), s_universe, where);
}

} // namespace

TEST(ExeArchiveCrash, ScenarioWithoutFaultsCommitsEverything) {
    CommitRun run(ARCHIVE_MEM_FAULT_NONE, 0);
    EXPECT_FALSE(run.m_failed);
    ASSERT_GE(run.m_tails.size(), 6u) << "the scenario overlaps several commits";
    EXPECT_EQ(ExpectedCommit(run, ARCHIVE_MEM_FAULT_NONE, 0), run.m_states.rbegin()->first);
    CheckReopen(run, ARCHIVE_MEM_FAULT_NONE, 0, "no fault");
}

TEST(ExeArchiveCrash, PowerCutAfterEveryWrite) {
    const CommitRun clean(ARCHIVE_MEM_FAULT_NONE, 0);
    const uint32_t writes = clean.m_file.Writes();
    ASSERT_GT(writes, 30u);
    for (uint32_t k = 0; k <= writes; ++k) {
        const CommitRun run(ARCHIVE_MEM_FAULT_STOP_AFTER_WRITE, k);
        EXPECT_FALSE(run.m_failed) << "the process never learns of the cut";
        CheckReopen(run, ARCHIVE_MEM_FAULT_STOP_AFTER_WRITE, k, "power cut");
    }
}

TEST(ExeArchiveCrash, FailedWriteStopsCommits) {
    const CommitRun clean(ARCHIVE_MEM_FAULT_NONE, 0);
    const uint32_t writes = clean.m_file.Writes();
    for (uint32_t k = 1; k <= writes; ++k) {
        const CommitRun run(ARCHIVE_MEM_FAULT_FAIL_WRITE, k);
        ASSERT_TRUE(run.m_file.FaultTripped()) << k;
        EXPECT_TRUE(run.m_failed) << "write " << k << ": the failure must be reported";
        CheckReopen(run, ARCHIVE_MEM_FAULT_FAIL_WRITE, k, "failed write");
    }
}

TEST(ExeArchiveCrash, FailedFlushStopsCommits) {
    const CommitRun clean(ARCHIVE_MEM_FAULT_NONE, 0);
    const uint32_t flushes = clean.m_file.Flushes();
    ASSERT_GT(flushes, 10u);
    for (uint32_t k = 1; k <= flushes; ++k) {
        const CommitRun run(ARCHIVE_MEM_FAULT_FAIL_FLUSH, k);
        ASSERT_TRUE(run.m_file.FaultTripped()) << k;
        EXPECT_TRUE(run.m_failed) << "flush " << k << ": the failure must be reported";
        CheckReopen(run, ARCHIVE_MEM_FAULT_FAIL_FLUSH, k, "failed flush");
    }
}

// The same through real files and the worker file tasks: every action is waited for, so
// each makes one commit; whatever write or flush goes wrong, the file reopens as one of
// the committed states, never older than the process could know and never a mixture.
namespace {

using ExeArchiveFileCrash = ArchiveFileTest;

const std::set<uint32_t> s_fileUniverse = {1, 2, 3, 4, 100};

struct FileRun {
    std::vector<Snapshot> states; // after the base, then after each action
    int failedAfter = -1;         // first action after which a failure was reported
};

FileRun RunActions(ExeArchive* archive) {
    Model model;
    model.Write(100, 0, Compressible(3000, 100));
    FileRun run;
    run.states.push_back(model.Snap());
    auto done = [&] {
        ExeArchiveWaitIdle(archive);
        run.states.push_back(model.Snap());
        if (run.failedAfter < 0 && ExeArchiveHasFailed(archive))
            run.failedAfter = int(run.states.size()) - 1;
    };
    Put(archive, 1, 0, Pattern(5000, 1));
    model.Write(1, 0, Pattern(5000, 1));
    done();
    ExeArchiveSetAutoCommit(archive, false); // one commit for both
    Put(archive, 2, 0, Compressible(70000, 2));
    model.Write(2, 0, Compressible(70000, 2));
    ExeArchiveLink(archive, 3, 2);
    model.Link(3, 2);
    ExeArchiveSetAutoCommit(archive, true);
    done();
    Put(archive, 1, 0, Pattern(600, 3));
    model.Write(1, 0, Pattern(600, 3));
    done();
    ExeArchiveDelete(archive, 100);
    model.Delete(100);
    done();
    Put(archive, 4, 7, Pattern(100, 4));
    model.Write(4, 7, Pattern(100, 4));
    done();
    ExeArchiveDelete(archive, 2);
    model.Delete(2);
    done();
    return run;
}

} // namespace

TEST_F(ExeArchiveFileCrash, EveryCutOrFailureReopensAsACommittedState) {
    const std::string baseName = Name("crashbase");
    const std::string name = Name("crash");
    Remove(baseName);
    ExeArchive* archive = Open(baseName, FILE_OPEN_WRITE);
    ASSERT_TRUE(archive);
    Put(archive, 100, 0, Compressible(3000, 100));
    ExeArchiveWaitIdle(archive);
    ExeArchiveRelease(archive);
    const Bytes base = Load(baseName);

    // One run without faults counts the writes and flushes.
    Store(name, base);
    archive = Reopen(name, FILE_OPEN_WRITE);
    ASSERT_TRUE(archive);
    W9xFaultSet(W9X_FAULT_STOP_AFTER_WRITE, 0xFFFFFFFF);
    const FileRun clean = RunActions(archive);
    const uint32_t writes = W9xFaultWriteCount();
    const uint32_t flushes = W9xFaultFlushCount();
    W9xFaultClear();
    ExeArchiveRelease(archive);
    ASSERT_GT(writes, 20u);

    struct Mode {
        W9xFaultMode mode;
        uint32_t count;
        const char* name;
    };
    const Mode modes[] = {{W9X_FAULT_STOP_AFTER_WRITE, writes, "power cut after write"},
                          {W9X_FAULT_FAIL_WRITE, writes, "failed write"},
                          {W9X_FAULT_FAIL_FLUSH, flushes, "failed flush"}};
    for (const Mode& mode : modes) {
        std::vector<bool> reached(clean.states.size(), false);
        size_t previous = 0;
        for (uint32_t k = 1; k <= mode.count; ++k) {
            SCOPED_TRACE(std::string(mode.name) + " " + std::to_string(k));
            Store(name, base);
            archive = Reopen(name, FILE_OPEN_WRITE);
            ASSERT_TRUE(archive);
            W9xFaultSet(mode.mode, k);
            const FileRun run = RunActions(archive);
            const bool tripped = W9xFaultTripped();
            ExeArchiveRelease(archive);
            W9xFaultClear();

            LogCapture log;
            archive = Reopen(name, FILE_OPEN_READ);
            ASSERT_TRUE(archive);
            EXPECT_FALSE(log.Saw(u"Repairing corrupt archive"));
            size_t state = clean.states.size();
            for (size_t i = 0; i < clean.states.size() && state == clean.states.size(); ++i) {
                if (SameContent(archive, clean.states[i], s_fileUniverse, {0, 7}))
                    state = i;
            }
            ExeArchiveRelease(archive);
            ASSERT_LT(state, clean.states.size()) << "the file holds no committed state";
            reached[state] = true;
            if (mode.mode == W9X_FAULT_STOP_AFTER_WRITE) {
                EXPECT_GE(state, previous) << "a later cut never loses an earlier commit";
                previous = state;
                continue;
            }
            // A failure stops the commits: the newest the file may hold is the one whose
            // header was being written when the failure came.
            ASSERT_TRUE(tripped);
            ASSERT_GE(run.failedAfter, 1) << "the failure was reported";
            EXPECT_GE(state, size_t(run.failedAfter - 1));
            EXPECT_LE(state, size_t(run.failedAfter));
        }
        if (mode.mode == W9X_FAULT_STOP_AFTER_WRITE) {
            for (size_t i = 0; i < reached.size(); ++i)
                EXPECT_TRUE(reached[i]) << "state " << i << " is the file after some cut";
        }
    }
}
