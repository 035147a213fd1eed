// The networked client end to end over 127.0.0.1: the network client and the downloader
// against the login, game and file peers. Events are pumped and the downloader polled on
// the test thread as the game thread would; waits only turn a hang into a failure.
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <unistd.h>
#include <vector>

#include "base/file/exearchive.h"
#include "base/file/exefile.h"
#include "base/os/win32/ospath.h"
#include "base/rtl/prop.h"
#include "hv/download/dnarchive.h"
#include "hv/download/dntest.h"
#include "hv/download/downloadapi.h"
#include "hv/net/cli/netclitest.h"
#include "hv/param/param.h"
#include "net/filecli/fcarchive.h"
#include "net/filecli/fcsaved.h"
#include "net/filecli/filecli.h"
#include "platform/os/oslookup.h"
#include "tools/filepeer/filepeer.h"

// Its own namespace, so batch-compiled test files never share helper names.
namespace netscenario_test {

namespace {

using namespace netclitest;

constexpr uint32_t DEP_TABLE = 30001;
constexpr uint32_t FILES = 200;
constexpr uint32_t FIRST_BASE = 1001;   // requested: 1001-1200
constexpr uint32_t SHARED_BASE = 1300;  // only ever a dependency
constexpr uint32_t PENDING_BASE = 1400; // left pending at quit
constexpr uint32_t FILE_OFFSET = 1000;  // file id = base id + 1000

unsigned s_completed = 0;

bool FileNames(const char* name, uint32_t* ip) {
    if (std::strncmp(name, "File", 4) != 0)
        return false;
    *ip = 0x7F000001;
    return true;
}

std::vector<uint8_t> Content(uint32_t baseId) {
    return FilePeerContent(baseId, 300 + (baseId * 37) % 5000, baseId % 2 == 0);
}

std::vector<uint8_t> ReadFile(ExeArchive* archive, uint32_t fileId) {
    std::vector<uint8_t> out;
    bool opened = false;
    if (!ExeArchiveOpenStream(archive, fileId, 0, FILE_OPEN_READ, &opened))
        return out;
    uint32_t bytes = 0;
    if (const uint8_t* data = ExeArchiveLockStream(archive, fileId, 0, &bytes)) {
        out.assign(data, data + bytes);
        ExeUnlock(data);
    }
    ExeArchiveCloseStream(archive, fileId, 0, &opened);
    return out;
}

class NetScenario : public NetCliTest {
protected:
    void SetUp() override {
        NetCliTest::SetUp();
        s_completed = 0;
        OsLookupSetHook(FileNames);
        ParamSetFlag(PARAM_FLAG_NOINSTANCELOCK, 1); // the test starts the downloader twice
        m_path = dntest::UseFreshFolder("netscenario-" + std::to_string(getpid()));
    }
    void TearDown() override {
        StopDownloader();
        NetCliTest::TearDown();
        FilePeerStop(m_files);
        DnArchiveSetPath(nullptr);
        DnSplashSetHooks(nullptr);
        OsLookupSetHook(nullptr);
        ParamSetFlag(PARAM_FLAG_NOINSTANCELOCK, 0);
        DownloadSetEnabled(false);
    }

    void StartFilePeer() {
        FilePeerConfig config;
        config.depTableFileId = DEP_TABLE;
        m_files = FilePeerStart(config);
        ASSERT_TRUE(m_files);
        // Every requested file past the first fifty needs the one fifty before it, and every
        // tenth needs the shared file nobody asks for by itself.
        std::vector<FilePeerDep> table;
        for (uint32_t base = FIRST_BASE; base < FIRST_BASE + FILES; ++base) {
            FilePeerDep dep{base + FILE_OFFSET, base, {}};
            if (base >= FIRST_BASE + 50)
                dep.deps.push_back(base - 50);
            if (base % 10 == 0)
                dep.deps.push_back(SHARED_BASE);
            table.push_back(dep);
        }
        table.push_back({SHARED_BASE + FILE_OFFSET, SHARED_BASE, {}});
        table.push_back({PENDING_BASE + FILE_OFFSET, PENDING_BASE, {}});
        FilePeerAddFile(m_files, DEP_TABLE, FilePeerDepTable(table));
        for (const FilePeerDep& dep : table)
            FilePeerAddFile(m_files, dep.fileId, Content(dep.baseId));
    }

    // Opens the archive, names the file peer's port in it and starts the downloader.
    void StartDownloader() {
        ASSERT_TRUE(DownloadInit());
        m_downloader = true;
        m_context = dntest::PrepareStart(Archive(), FilePeerGetPort(m_files));
        ASSERT_TRUE(DownloadStart(false, false, false, 0, false));
        DownloadEndStartup();
    }
    void StopDownloader() {
        PropContextSet(nullptr);
        if (m_downloader)
            DownloadStop();
        m_downloader = false;
        if (m_context)
            PropContextDestroy(m_context);
        m_context = nullptr;
    }

    // Pumps network events and polls the downloader until done.
    static bool Run(const std::function<bool()>& done) {
        return Pump([&] {
            DownloadPoll(nullptr);
            return done();
        });
    }
    static ExeArchive* Archive() { return DnArchiveGetInterface(); }

    unsigned TimesRequested(uint32_t fileId) const {
        unsigned count = 0;
        for (const FilePeerRequest& request : FilePeerRequests(m_files))
            count += request.fileId == fileId;
        return count;
    }

    std::u16string m_path;
    FilePeer* m_files = nullptr;
    PropContext* m_context = nullptr;
    bool m_downloader = false;
};

TEST_F(NetScenario, LogInJoinDownloadQuitAndResume) {
    StartFilePeer();
    GamePeerConfig gameConfig;
    game = GamePeerStart(gameConfig);
    ASSERT_NE(game, nullptr);
    LoginPeerConfig loginConfig;
    const uint8_t gameAddress[8] = {2, 0, 0, 0, 127, 0, 0, 1}; // the port is the client's
    std::memcpy(loginConfig.gameAddress, gameAddress, sizeof(gameAddress));
    StartLoginPeer(loginConfig);

    // Both sides start; the login goes through the login-client stand-in.
    ASSERT_TRUE(StartClient(GamePeerGetPort(game)));
    StartDownloader();
    ASSERT_TRUE(LogIn());
    EXPECT_EQ(Seen(NETCLI_EVENT_LOGIN)[0].Word(0), 0u);
    ASSERT_TRUE(NetCliIsLoggedIn());

    // The characters, then the game server named by playing the first.
    uint8_t info[NET_CHARACTER_INFO_BYTES];
    std::vector<std::u16string> names;
    for (unsigned i = 0; NetCliGetCharacter(i, info); ++i)
        names.push_back(Event{0, 0, std::vector<uint8_t>(info, info + sizeof(info))}.Text(24, 20));
    EXPECT_EQ(names, (std::vector<std::u16string>{u"Aria", u"Bram", u"Cade"}));
    NetCliPlayCharacter(names[0].c_str());
    ASSERT_TRUE(PumpUntilSeen(NETCLI_EVENT_PLAY_CHAR));
    const Event play = Seen(NETCLI_EVENT_PLAY_CHAR)[0];
    ASSERT_EQ(play.Word(0), 0u);
    NetCliJoinGame(1, 2, play.data.data() + 60, 3, 4, 5);
    ASSERT_TRUE(PumpUntilSeen(NETCLI_EVENT_JOIN));
    EXPECT_EQ(Seen(NETCLI_EVENT_JOIN)[0].Word(0), 0u);
    ASSERT_TRUE(Pump([&] { return GamePeerPreambles(game).size() == 1; }));
    const std::vector<uint8_t> preamble = GamePeerPreambles(game)[0];
    ASSERT_EQ(preamble.size(), 64u);
    EXPECT_TRUE(std::equal(preamble.begin() + 40, preamble.begin() + 56, play.data.begin() + 44))
        << "the character key of the play reply";

    // 200 base ids with their dependencies, fetched while the game connection is up.
    std::vector<uint32_t> ids;
    for (uint32_t base = FIRST_BASE; base < FIRST_BASE + FILES; ++base)
        ids.push_back(base);
    EXPECT_NE(DownloadRequestFiles(FILES, ids.data(), 0), 0u);
    DownloadAddCallback([] { ++s_completed; }, true);
    ASSERT_TRUE(Run([] { return s_completed > 0; }));
    EXPECT_FALSE(DownloadIsPending());
    ids.push_back(SHARED_BASE);
    for (uint32_t base : ids) {
        const uint32_t fileId = base + FILE_OFFSET;
        EXPECT_TRUE(FcArchiveIsCurrent(Archive(), fileId, base)) << base;
        const std::vector<uint8_t> stored = ReadFile(Archive(), fileId);
        const std::vector<uint8_t> sent = Content(base);
        EXPECT_EQ(FcCheckValue(fileId, stored.data(), unsigned(stored.size())),
                  FcCheckValue(fileId, sent.data(), unsigned(sent.size())))
            << base;
        EXPECT_EQ(TimesRequested(fileId), 1u) << base;
    }
    EXPECT_TRUE(NetCliIsJoining()) << "the game connection outlives the downloads";

    // A state that leaves ordinary files on disk: the next one arrives as a saved download
    // and is still pending when the program quits.
    DownloadSetMode(1);
    const uint32_t pending = PENDING_BASE;
    const uint32_t pendingFile = PENDING_BASE + FILE_OFFSET;
    const uint32_t sequence = DownloadRequestNow(1, &pending, 0);
    EXPECT_NE(sequence, 0u);
    ASSERT_TRUE(
        Run([&] { return ExeArchiveStreamExists(Archive(), pendingFile, FC_SAVED_STREAM); }));
    EXPECT_NE(FileCliGetTaskState(sequence), FILECLI_STATE_COMPLETE) << "received, not stored";
    EXPECT_FALSE(FcArchiveIsCurrent(Archive(), pendingFile, PENDING_BASE));
    NetCliStop();
    StopDownloader();

    // The next run finishes it from the saved stream without asking the peer again.
    const size_t requests = FilePeerRequests(m_files).size();
    StartDownloader();
    s_completed = 0;
    EXPECT_NE(DownloadRequestFiles(1, &pending, 0), 0u);
    DownloadAddCallback([] { ++s_completed; }, true);
    ASSERT_TRUE(Run([] { return s_completed > 0; }));
    EXPECT_TRUE(FcArchiveIsCurrent(Archive(), pendingFile, PENDING_BASE));
    EXPECT_EQ(ReadFile(Archive(), pendingFile), Content(PENDING_BASE));
    EXPECT_FALSE(ExeArchiveStreamExists(Archive(), pendingFile, FC_SAVED_STREAM));
    EXPECT_EQ(FilePeerRequests(m_files).size(), requests) << "table current, file saved";
    EXPECT_TRUE(FcArchiveIsCurrent(Archive(), FIRST_BASE + FILE_OFFSET, FIRST_BASE))
        << "the earlier files survive the restart";
}

} // namespace

} // namespace netscenario_test
