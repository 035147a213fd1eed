// The download module over the file client and a loopback file peer.
#include "hv/download/downloadapi.h"

#include "hv/download/dntest.h"

#include "base/file/exearchive.h"
#include "base/file/exefile.h"
#include "base/os/win32/ospath.h"
#include "base/rtl/prop.h"
#include "hv/download/dnarchive.h"
#include "net/filecli/fcarchive.h"
#include "net/filecli/filecli.h"
#include "platform/os/oslookup.h"
#include "tools/filepeer/filepeer.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <functional>
#include <string>
#include <thread>
#include <unistd.h>

// Its own namespace, so batch-compiled test files never share helper names.
namespace download_test {

namespace {

constexpr uint32_t DEP_FILE = 30001;

// Global counters because DownloadCallback is a plain function pointer, so the lambdas handed to
// DownloadAddCallback cannot capture anything. SetUp zeroes them before each test.
unsigned s_downloaded = 0;
unsigned s_completed = 0;
unsigned s_late = 0;

bool Loopback(const char* name, uint32_t* ip) {
    if (std::strncmp(name, "File", 4) != 0)
        return false;
    *ip = 0x7F000001;
    return true;
}

// Polls as the frame loop does until done; bounded only to turn a hang into a failure.
bool PollUntil(const std::function<bool()>& done) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(90);
    while (!done()) {
        if (std::chrono::steady_clock::now() > deadline)
            return false;
        DownloadPoll(nullptr);
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    return true;
}

const std::vector<uint8_t> A = FilePeerContent(11, 9000, true);
const std::vector<uint8_t> B = FilePeerContent(12, 20000, false);
const std::vector<uint8_t> C = FilePeerContent(13, 100, true);

class Download : public testing::Test {
protected:
    void SetUp() override {
        s_downloaded = s_completed = s_late = 0;
        OsLookupSetHook(Loopback);
        // Process id and test name together keep concurrent or successive tests out of each
        // other's archive.
        m_path =
            dntest::UseFreshFolder("dnreq-" + std::to_string(getpid()) + "-" +
                                   testing::UnitTest::GetInstance()->current_test_info()->name());
        ASSERT_TRUE(DnArchiveOpen(true));
    }
    void TearDown() override {
        // DownloadStop belongs to the default context, so that is selected first. The test's own
        // context is destroyed only after the client has stopped, and the peer stops after its
        // client.
        PropContextSet(nullptr);
        DownloadStop();
        if (m_context)
            PropContextDestroy(m_context);
        DnArchiveSetPath(nullptr);
        DnSplashSetHooks(nullptr);
        FilePeerStop(m_peer);
        OsLookupSetHook(nullptr);
        DownloadSetEnabled(false);
    }

    void Start(FilePeerConfig config) {
        config.depTableFileId = DEP_FILE;
        m_peer = FilePeerStart(config);
        ASSERT_TRUE(m_peer);
        // Each row is file id, base id and the base ids it depends on. Base 102 is file 202 and
        // needs base 101, so asking for 102 also fetches 201. Table and files are in place before
        // the client starts and can ask for them.
        FilePeerAddFile(m_peer, DEP_FILE,
                        FilePeerDepTable({{201, 101, {}}, {202, 102, {101}}, {203, 103, {}}}));
        FilePeerAddFile(m_peer, 201, A);
        FilePeerAddFile(m_peer, 202, B);
        FilePeerAddFile(m_peer, 203, C);
        m_context = dntest::PrepareStart(Archive(), FilePeerGetPort(m_peer));
        ASSERT_TRUE(DownloadStart(false, false, false, 0, false));
    }

    static ExeArchive* Archive() { return DnArchiveGetInterface(); }

    std::vector<uint32_t> Requested() const {
        std::vector<uint32_t> ids;
        for (const FilePeerRequest& request : FilePeerRequests(m_peer))
            ids.push_back(request.fileId);
        return ids;
    }

    std::u16string m_path;
    FilePeer* m_peer = nullptr;
    PropContext* m_context = nullptr;
};

} // namespace

TEST_F(Download, BatchedAsksArriveAndCallbacksRunOnce) {
    Start({});
    DownloadTrackStart(true, true);
    EXPECT_TRUE(DownloadIsLoadingScreenActive());
    DownloadSetMode(2); // a state that issues many small asks: they are batched
    const uint32_t a = 102, b = 103;
    EXPECT_EQ(DownloadRequestFiles(1, &a, DOWNLOAD_FLAG_PROGRESS), 0u);
    EXPECT_EQ(DownloadRequestFiles(1, &b, DOWNLOAD_FLAG_PROGRESS), 0u);
    DownloadSetMode(0); // flushes the batch; background work runs again
    // Registered while files are pending. With nothing pending a callback would run inside
    // DownloadAddCallback, as the s_late check at the end shows.
    DownloadAddCallback([] { ++s_downloaded; }, false);
    DownloadAddCallback([] { ++s_completed; }, true);
    EXPECT_TRUE(DownloadIsPending());
    ASSERT_TRUE(PollUntil([] { return s_completed > 0; }));
    EXPECT_EQ(s_downloaded, 1u);
    EXPECT_EQ(s_completed, 1u);
    EXPECT_FALSE(DownloadIsPending());
    // The whole order is fixed: the dependency table first, then 201 because 102 needs it, then
    // 202 and 203 as asked. No file is requested twice.
    EXPECT_EQ(Requested(), (std::vector<uint32_t>{DEP_FILE, 201, 202, 203}));
    EXPECT_TRUE(FcArchiveIsCurrent(Archive(), 202, 102));
    EXPECT_TRUE(FcArchiveIsCurrent(Archive(), 203, 103));
    DownloadTrackInfo info;
    EXPECT_EQ(DownloadPollProgress(&info), unsigned(FILECLI_STATE_COMPLETE));
    EXPECT_EQ(s_completed, 1u) << "callbacks run once";
    EXPECT_EQ(info.percent, 100u) << "the hold went with the first request for the display";
    EXPECT_EQ(info.phase, 4u);
    EXPECT_EQ(info.filesLeft, 0);
    EXPECT_GE(info.bytes, 1000u);
    DownloadTrackStop();
    EXPECT_FALSE(DownloadIsLoadingScreenActive());
    DownloadAddCallback([] { ++s_late; }, true);
    EXPECT_EQ(s_late, 1u) << "nothing pending: at once";
}

TEST_F(Download, CompletionsRunOnceWithTheirArgumentWhenTheFilesArrive) {
    Start({});
    // Static, so that the lambda below can use it without a capture and still convert to the plain
    // function pointer DownloadCompletionProc.
    static std::vector<int> s_ran;
    s_ran.clear();
    int first = 1, second = 2, cleared = 3;
    auto record = [](void* argument) { s_ran.push_back(*static_cast<int*>(argument)); };
    const uint32_t file = 203;
    DownloadRequestFiles(1, &file, 0);
    ASSERT_TRUE(DownloadIsPending());
    DownloadSetCompletion(record, &first);
    DownloadSetCompletion(record, &second);
    // A waiting entry is told apart by procedure and argument address together. All five calls
    // share one procedure, so the second &first is dropped, &cleared is taken out again, and {1,
    // 2} is left in the order added.
    DownloadSetCompletion(record, &first); // already waiting
    DownloadSetCompletion(record, &cleared);
    DownloadClearCompletion(record, &cleared);
    EXPECT_TRUE(s_ran.empty()) << "nothing runs before the files arrive";
    ASSERT_TRUE(PollUntil([] { return !s_ran.empty(); }));
    EXPECT_EQ(s_ran, (std::vector<int>{1, 2}));
    DownloadTrackInfo info;
    DownloadPollProgress(&info);
    EXPECT_EQ(s_ran.size(), 2u) << "each ran once";
    DownloadSetCompletion(record, &cleared);
    EXPECT_EQ(s_ran.back(), 3) << "nothing pending: at once";
}

TEST_F(Download, SuspendCancelsAndResumeAsksAgain) {
    FilePeerConfig config;
    // The peer keeps back its answer for 201, so the request is still open when the suspend comes.
    config.fault = FILEPEER_FAULT_HOLD;
    config.faultFileId = 201;
    Start(config);
    const uint32_t id = 101;
    const uint32_t first = DownloadRequestFiles(1, &id, DOWNLOAD_FLAG_CANCELABLE);
    EXPECT_NE(first, 0u);
    // Two requests are the dependency table and then 201; waiting for both makes sure there is
    // something to cancel.
    ASSERT_TRUE(PollUntil([&] { return Requested().size() == 2; }));
    DownloadSuspend(true);
    // A cancelled task counts as complete at once, although its file never came. The peer learns
    // of the cancel over the connection, so that check has to poll.
    EXPECT_EQ(FileCliGetTaskState(first), FILECLI_STATE_COMPLETE);
    ASSERT_TRUE(PollUntil([&] { return FilePeerCancels(m_peer) == 1; }));
    EXPECT_EQ(DownloadRequestNow(1, &id, DOWNLOAD_FLAG_CANCELABLE), 0xFFFFFFFFu)
        << "not made while suspended";
    // Let go before resuming, so that the repeated request for 201 can be answered. The test does
    // not ask again itself: the module kept the cancelable request and repeats it.
    FilePeerRelease(m_peer);
    DownloadSuspend(false);
    DownloadAddCallback([] { ++s_completed; }, true);
    ASSERT_TRUE(PollUntil([] { return s_completed > 0; }));
    EXPECT_TRUE(FcArchiveIsCurrent(Archive(), 201, 101));
    EXPECT_EQ(Requested().back(), 201u);
}

} // namespace download_test
