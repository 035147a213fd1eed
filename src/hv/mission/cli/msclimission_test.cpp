// The mission channel end to end over 127.0.0.1: the game peer plays
// tools/gamepeer/mission.gps against the mission client while the downloader fetches the
// manifest's files from the file peer; the manifest ends with 134, unseen versions are asked
// for (145) until the known set goes back (144), and the clock, the score counter and the team
// notices reach the client before the second language it sends (147).
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <unistd.h>

#include "base/file/exearchive.h"
#include "base/os/win32/ospath.h"
#include "base/rtl/prop.h"
#include "hv/download/dnarchive.h"
#include "hv/download/dntest.h"
#include "hv/download/downloadapi.h"
#include "hv/gameproto/gameproto.h"
#include "hv/mission/cli/mscliproto.h"
#include "hv/mission/cli/msclitest.h"
#include "hv/net/cli/netclitest.h"
#include "hv/param/param.h"
#include "net/filecli/fcarchive.h"
#include "platform/os/oslookup.h"
#include "tools/filepeer/filepeer.h"
#include "tools/gamepeer/gamepeerscripts.h"

namespace msclimission_test {

namespace {

using namespace netclitest;
using msclitest::Rec;

constexpr uint32_t DEP_TABLE = 30001;
constexpr uint32_t FILE_OFFSET = 1000; // file id = base id + 1000
const uint32_t BASES[] = {1001, 1002};

bool FileNames(const char* name, uint32_t* ip) {
    if (std::strncmp(name, "File", 4) != 0)
        return false;
    *ip = 0x7F000001;
    return true;
}

class MissionScenario : public NetCliTest {
protected:
    void SetUp() override {
        NetCliTest::SetUp();
        OsLookupSetHook(FileNames);
        ParamSetFlag(PARAM_FLAG_NOINSTANCELOCK, 1);
        m_path = dntest::UseFreshFolder("msclimission-" + std::to_string(getpid()));
        StartFilePeer();
        ASSERT_TRUE(DownloadInit());
        m_downloader = true;
        m_context = dntest::PrepareStart(DnArchiveGetInterface(), FilePeerGetPort(m_files));
        ASSERT_TRUE(DownloadStart(false, false, false, 0, false));
        DownloadEndStartup();
        // The mission client in the downloader's context, as the game thread has it.
        Rec() = msclitest::Recorder();
        PrefStateReset();
        PrefGetState().initialized = 1;
        MissionCliResetForTest();
        MissionCliSetBroadcastForTest(msclitest::RecordBroadcast);
        MissionCliSetRowsForTest(msclitest::TestRows);
    }
    void TearDown() override {
        NetCliTest::TearDown();
        NetCliSetGameRegistrars(nullptr, 0);
        MissionCliSetBroadcastForTest(nullptr);
        MissionCliSetRowsForTest(nullptr);
        MissionCliResetForTest();
        PrefStateReset();
        PropContextSet(nullptr);
        if (m_downloader)
            DownloadStop();
        if (m_context)
            PropContextDestroy(m_context);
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
        std::vector<FilePeerDep> table;
        for (uint32_t base : BASES)
            table.push_back({base + FILE_OFFSET, base, {}});
        FilePeerAddFile(m_files, DEP_TABLE, FilePeerDepTable(table));
        for (uint32_t base : BASES)
            FilePeerAddFile(m_files, base + FILE_OFFSET, FilePeerContent(base, 700, false));
    }
    // Pumps network events and the downloader, handing the connection's kinds to the mission
    // client as its event-35 handler would.
    bool Run(const std::function<bool()>& done) {
        return Pump([&] {
            DownloadPoll(nullptr);
            msclitest::HandConnectionEvents(TheEnv().seen, &m_handed);
            return done();
        });
    }

    std::u16string m_path;
    FilePeer* m_files = nullptr;
    PropContext* m_context = nullptr;
    bool m_downloader = false;
    size_t m_handed = 0;
};

TEST_F(MissionScenario, ManifestsVersionsClockScoreTeamsAndTheSecondLanguage) {
    GamePeerConfig gameConfig;
    gameConfig.scriptText = GAMEPEER_MISSION_SCRIPT;
    game = GamePeerStart(gameConfig);
    ASSERT_NE(game, nullptr);
    LoginPeerConfig loginConfig;
    const uint8_t address[24] = {2, 0, 0, 0, 127, 0, 0, 1};
    std::memcpy(loginConfig.gameAddress, address, sizeof(address));
    StartLoginPeer(loginConfig);
    unsigned count = 0;
    const NetCliRegistrar* registrars = GameProtoRegistrars(&count);
    NetCliSetGameRegistrars(registrars, count);
    ASSERT_TRUE(StartClient(GamePeerGetPort(game)));
    ASSERT_TRUE(LogIn());
    MissionCliRequestDefault(0);
    ASSERT_TRUE(Run([] { return MissionCliIsConnected(); }));

    // The team notices come last before the language; by then everything else is in.
    ASSERT_TRUE(Run([] { return msclitest::Seen(UI_MSG_MISSION_NOTICE).size() == 2; }))
        << "the script stalled before its notices";
    for (uint32_t base : BASES)
        EXPECT_TRUE(FcArchiveIsCurrent(DnArchiveGetInterface(), base + FILE_OFFSET, base)) << base;
    EXPECT_EQ(GamePeerReceived(game, MISSION_CLI_MANIFEST_DONE).size(), 1u);
    const auto asked = GamePeerReceived(game, MISSION_CLI_MANIFEST_REQUEST);
    ASSERT_EQ(asked.size(), 2u);
    EXPECT_EQ(LoadU32(asked[1].data() + 4), 8u);
    const auto known = GamePeerReceived(game, MISSION_CLI_MANIFEST_KNOWN);
    ASSERT_EQ(known.size(), 1u);
    EXPECT_EQ(known[0][8], 0x80) << "mission 7 known";
    EXPECT_EQ(known[0][9], 0x01) << "mission 8 known";
    uint32_t ms = 0;
    EXPECT_EQ(MissionCliGetClockTime(&ms), 1);
    EXPECT_GT(MissionCliGetScoreTimer(3), 0u);
    EXPECT_EQ(MissionCliGetTeamParty(50, 0), 6u);
    const auto notices = msclitest::Seen(UI_MSG_MISSION_NOTICE);
    EXPECT_EQ(notices[0].words[0], 0xFFFF0000u) << "another team's flag: red";
    EXPECT_EQ(notices[1].words[0], 0xFFFFFFFFu);

    MissionCliSetSecondLanguage(2);
    std::string error;
    ASSERT_TRUE(Run([&] { return GamePeerScriptEnded(game); }));
    ASSERT_TRUE(GamePeerWaitScript(game, &error)) << error;
}

} // namespace

} // namespace msclimission_test
