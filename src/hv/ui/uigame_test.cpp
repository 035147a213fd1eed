/*
 * Drives the top game frame the way the rest of the program does, by broadcasts and child
 * notifications, and checks the child frames, interface state, flags, download mode and log lines
 * that result. The UiGame fixture makes a fresh "Game" frame, which opens on the pre-game scene,
 * and swaps the reconnect file for a pair of static variables. Tests often plant a plain frame
 * under a child code with Make and then notify as that child, so the top frame's reactions are
 * tested without the real dialog. Several tables run against one frame, so state left by one case
 * reaches the next. The last test calls the district travel function directly and needs no frame.
 */
#include "hv/ui/uigame.h"

#include "engine/map/mapapi.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "base/rtl/bytes.h"
#include "base/rtl/log.h"
#include "engine/controls/ctltest.h"
#include "engine/gr/img/imgapi.h"
#include "engine/model/mdlapi.h"
#include "hv/mission/cli/mscliapi.h"
#include "hv/mission/cli/msclisession.h"
#include "hv/party/cli/pycliapi.h"
#include "hv/pref/prefint.h"
#include "hv/ui/controls/uigameservices.h"
#include "hv/ui/uiapi.h"
#include "hv/ui/uiint.h"
#include "hv/ui/uipregame.h"

namespace {

using namespace ctltest;

// Lines the log took while it lived, as 8-bit text.
class LogLines {
public:
    // The queue is opened here and closed in the destructor, so lines logged before the object was
    // made are not seen. Declare it ahead of the step whose lines matter.
    LogLines() : m_queue(LogQueueOpen(0)) {}
    ~LogLines() { LogQueueClose(m_queue); }
    // Empties the queue: each line is handed out once, and a second call returns just what was
    // logged in between.
    std::vector<std::pair<int, std::string>> Take() {
        std::vector<std::pair<int, std::string>> lines;
        int severity = 0;
        while (const char16_t* line = LogQueuePop(m_queue, &severity)) {
            // Marks are queue entries but not log text, so they are dropped before a test can
            // compare them.
            if (severity == LOG_QUEUE_MARK)
                continue;
            lines.push_back({severity, Narrow(line)});
        }
        return lines;
    }
    // Goes through Take, so one call uses up all waiting lines, including those that do not match.
    // Two checks on lines from the same step need one Take and a search of its result.
    bool Has(int severity, const std::string& part) {
        for (const auto& [s, text] : Take()) {
            if (s == severity && text.find(part) != std::string::npos)
                return true;
        }
        return false;
    }

private:
    LogQueue* m_queue;
};

// A reconnect file the test holds: valid for any account while held.
bool s_fileHeld = false;
// Counts calls to remove, whether or not a file was held at the time.
unsigned s_fileDeletes = 0;
// The lambdas capture nothing because the record holds plain function pointers; that is why the
// file's state sits in namespace variables, which SetUp has to reset for each test.
const UiGameReconnectFile TEST_FILE = {[](const uint8_t*) { return s_fileHeld; },
                                       [] {
                                           s_fileHeld = false;
                                           ++s_fileDeletes;
                                       }};

// Fixture with one live top frame. A test may destroy and remake m_game, but must store the new id
// there so that TearDown can clean it up.
class UiGame : public ControlTest {
protected:
    void SetUp() override {
        ControlTest::SetUp();
        ImgStartup(); // the pre-game scene's models make textures, as after the program's start-up
        MissionCliResetForTest();
        // The login frame reads the remembered account and the hide-interface choice.
        PrefStateReset();
        PrefGetState().initialized = 1;
        s_fileHeld = false;
        s_fileDeletes = 0;
        // Installed before the frame is created, so that the top frame finds the test's file from
        // its first message on.
        UiGameSetReconnectFile(&TEST_FILE);
        m_game = FrameCreate(0, 0, 2, UiGameFrameProc, 0, u"Game");
        ASSERT_TRUE(m_game);
        // Spends the first of the two ticks that the download mode waits for, so a test that
        // counts ticks from zero has to make its own frame.
        Step();
    }
    void TearDown() override {
        MissionCliSetReconnectStandIn(nullptr, nullptr);
        // Destroyed by hand before the icon cache check, because the frame holds its reference for
        // as long as it lives. The validity test covers a test that ended with the frame already
        // gone.
        if (FrameIsValid(m_game))
            FrameDestroy(m_game);
        EXPECT_EQ(UiGameAbsentIconRefs(), 0u) << "the top frame kept the icon cache";
        UiGameSetReconnectFile(nullptr);
        ControlTest::TearDown();
        PrefStateReset();
    }
    uint32_t Kid(uint32_t code) { return FrameGetChild(m_game, code); }
    uint32_t Scene() { return Kid(UI_GAME_PREGAME); }
    // Word 0 carries the answer of the mission client's connection; the other seven words of the
    // record stay zero.
    void Answer(uint32_t answer) {
        const uint32_t words[8] = {answer};
        FrameBroadcastMsg(UI_MSG_CONNECT_ANSWER, words, nullptr);
    }
    // The second word chooses where leaving ends: nonzero for character selection, zero for the
    // login page.
    void Leave(uint32_t leave, uint32_t toSelect) {
        const uint32_t words[2] = {leave, toSelect};
        FrameBroadcastMsg(UI_MSG_LEAVE, words, nullptr);
    }
    // Sends a notification as if the pre-game scene had raised it, so the scene must exist when
    // this is called.
    void FromScene(uint32_t id, uintptr_t param = 0) { FrameNotify(Scene(), id, param, 0); }

    uint32_t m_game = 0;
};

TEST_F(UiGame, OpensOnThePregameSceneAndAppliesItsDownloadModeOnTheSecondTick) {
    ASSERT_TRUE(Scene());
    EXPECT_EQ(UiGetState(), UI_STATE_PREGAME_LOGIN);
    EXPECT_EQ(UiGameAbsentIconRefs(), 1u);
    // The fixture's frame has already used a tick. Making a new one starts the count again, and
    // the mode must read 0 although an earlier frame has lived.
    FrameDestroy(m_game);
    m_game = FrameCreate(0, 0, 2, UiGameFrameProc, 0, u"Game");
    EXPECT_EQ(UiGameGetDownloadMode(), 0u);
    Step();
    EXPECT_EQ(UiGameGetDownloadMode(), 0u) << "the first tick only counts";
    Step();
    EXPECT_EQ(UiGameGetDownloadMode(), 1u);
}

// The children of a case are listed without regard to creation order; the table pins the
// precedence. Character creation wins over the store, the store over loading, and loading over
// account settings.
TEST_F(UiGame, StateIsTheFirstScreenThatExists) {
    struct Case {
        std::vector<uint32_t> children;
        uint32_t flags; // a leave request first: 1 to selection
        uint32_t state;
    };
    // The case with a leave request comes after the plain game view case, since nothing in the
    // loop takes the request back. A later row expecting UI_STATE_GAME would have to deal with
    // that first.
    const Case cases[] = {
        {{}, 0, UI_STATE_NONE},
        {{UI_GAME_LOADING}, 0, UI_STATE_LOADING},
        {{UI_GAME_ACCOUNT_EDIT}, 0, UI_STATE_ACCOUNT_SETTINGS},
        {{UI_GAME_VIEW}, 0, UI_STATE_GAME},
        {{UI_GAME_VIEW}, 1, UI_STATE_GAME_LEAVING},
        {{UI_GAME_STORE, UI_GAME_LOADING}, 0, UI_STATE_STORE},
        {{UI_GAME_CHAR_CREATE, UI_GAME_STORE, UI_GAME_VIEW}, 0, UI_STATE_PREGAME_CHAR_CREATE},
        {{UI_GAME_ACCOUNT_EDIT, UI_GAME_LOADING}, 0, UI_STATE_LOADING},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "state " << c.state);
        FrameDestroyChildren(m_game);
        if (c.flags)
            Leave(1, 1);
        for (uint32_t code : c.children)
            Make(m_game, 0, code);
        EXPECT_EQ(UiGetState(), c.state);
    }
    FrameDestroyChildren(m_game);
    // A plain frame stands in the scene's place and answers nothing, so UI_STATE_NONE shows that
    // the top frame adds no state of its own when the scene is there.
    Make(m_game, 0, UI_GAME_PREGAME);
    EXPECT_EQ(UiGetState(), UI_STATE_NONE) << "the scene's own answer stands";
}

// Bit 0x8 records that leaving was asked for and bit 0x4 that it should end at the login page.
// Traced: (1,1) gives 0x8, (1,0) adds 0x4 for 0xC, (1,1) clears 0x4 again, and (0,0) changes
// nothing.
TEST_F(UiGame, LeaveRequestsSetTheirFlags) {
    Leave(1, 1);
    EXPECT_EQ(UiGameGetFlags(), 0x8u);
    Leave(1, 0);
    EXPECT_EQ(UiGameGetFlags(), 0xCu);
    Leave(1, 1);
    EXPECT_EQ(UiGameGetFlags(), 0x8u);
    Leave(0, 0);
    EXPECT_EQ(UiGameGetFlags(), 0x8u);
}

TEST_F(UiGame, ConnectionAnswersLeadToTheirScreens) {
    struct Case {
        uint32_t answer;
        bool creating;
        bool file; // a reconnect file for the account
        std::vector<uint32_t> present;
        std::vector<uint32_t> absent;
        uint32_t state;
        // Whether the answer leaves the file alone. When false, one remove call is expected even
        // if no file was held, as with answer 1.
        bool keepsFile;
    };
    const uint32_t select = UI_STATE_PREGAME_CHAR_SELECT;
    const uint32_t error = UI_GAME_ERROR_CONNECT;
    const uint32_t reconnect = UI_GAME_RECONNECT;
    const std::vector<uint32_t> settings = {UI_GAME_ACCOUNT_EDIT, UI_GAME_ERROR_TEXT};
    // Success and a reconnect offer keep the file. Answers 116 and 42 come with a file held and
    // must still delete it, which shows that the offer depends on the answer as well as on the
    // file.
    const Case cases[] = {
        {0, false, true, {UI_GAME_PREGAME}, {error}, select, true},
        {1, false, false, {UI_GAME_PREGAME}, {error}, UI_STATE_PREGAME_LOGIN, false},
        {1, true, false, {UI_GAME_PREGAME}, {error}, select, false},
        {106, false, false, settings, {}, UI_STATE_ACCOUNT_SETTINGS, false},
        {116, false, true, settings, {}, UI_STATE_ACCOUNT_SETTINGS, false},
        // A lost connection offers to reconnect while a reconnect file is there; without one
        // it is an error like any other.
        {5, false, true, {reconnect}, {error}, select, true},
        {187, false, true, {reconnect}, {error}, select, true},
        {5, false, false, {error}, {reconnect}, select, false},
        {187, false, false, {error}, {reconnect}, select, false},
        {42, false, true, {error}, {reconnect}, select, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "answer " << c.answer << " file " << c.file);
        UiGameRestartPregame(m_game); // on the selection page
        // Planted so that the check below proves the answer takes the waiting dialog down.
        Make(m_game, 0, UI_GAME_NET_WAIT_TRAVEL);
        // Notification 14 starts a creation connection. With it, answer 1 stays on the selection
        // page instead of going back to login.
        if (c.creating)
            FromScene(14, 0);
        // Set after the restart and the scene's notification, so that the delete count belongs to
        // the answer alone.
        s_fileHeld = c.file;
        s_fileDeletes = 0;
        Answer(c.answer);
        EXPECT_EQ(s_fileHeld, c.keepsFile && c.file);
        EXPECT_EQ(s_fileDeletes, c.keepsFile ? 0u : 1u) << "answers but success delete the file";
        EXPECT_FALSE(Kid(UI_GAME_NET_WAIT_TRAVEL));
        EXPECT_FALSE(Kid(UI_GAME_NET_WAIT_CONNECT));
        for (uint32_t code : c.present)
            EXPECT_TRUE(Kid(code)) << "child " << code;
        for (uint32_t code : c.absent)
            EXPECT_FALSE(Kid(code)) << "child " << code;
        EXPECT_EQ(UiGetState(), c.state);
    }
}

TEST_F(UiGame, ConnectionErrorDialogReturnsToLoginOrRetries) {
    UiGameRestartPregame(m_game);
    Answer(42);
    ASSERT_TRUE(Kid(UI_GAME_ERROR_CONNECT));
    // In this dialog 7 means retry and 6 means back to login. The reconnect offer uses 7 for
    // declining, so the codes can't be carried from one dialog to the other.
    FrameNotify(Kid(UI_GAME_ERROR_CONNECT), 7, 0, 0);
    EXPECT_TRUE(Kid(UI_GAME_NET_WAIT_TRAVEL)) << "a retry waits for the network";
    EXPECT_FALSE(FrameIsEnabled(Scene()));
    // The wait is cleared by hand so that the second answer starts from the same screens as the
    // first.
    FrameDestroy(Kid(UI_GAME_NET_WAIT_TRAVEL));
    Answer(42);
    ASSERT_TRUE(Kid(UI_GAME_ERROR_CONNECT));
    FrameNotify(Kid(UI_GAME_ERROR_CONNECT), 6, 0, 0);
    EXPECT_EQ(UiGetState(), UI_STATE_PREGAME_LOGIN);
}

TEST_F(UiGame, LeavingTheWorldLostOffersToReconnectWhileTheFileIsThere) {
    for (bool file : {true, false}) {
        SCOPED_TRACE(testing::Message() << "file " << file);
        FrameDestroyChildren(m_game);
        Make(m_game, 0, UI_GAME_VIEW);
        s_fileHeld = file;
        // Answer 7 arrives with no leave request made, so the world counts as lost. With the file
        // the offer stands alone and no scene is made; without it the scene comes back under the
        // error dialog.
        const uint32_t words[1] = {7};
        FrameBroadcastMsg(UI_MSG_WORLD_LEFT, words, nullptr);
        EXPECT_EQ(bool(Kid(UI_GAME_RECONNECT)), file);
        EXPECT_EQ(bool(Kid(UI_GAME_ERROR_RETURN)), !file) << "otherwise the answer's error";
        EXPECT_EQ(bool(Scene()), !file);
    }
}

TEST_F(UiGame, AReconnectFileOffersToReconnectInsteadOfTheError) {
    struct Case {
        // Because 0 selects the world-left branch here, this table can't also hold the
        // connection's success answer.
        uint32_t answer; // of the connection; 0: the world was left with answer 7
        bool offered;
        uint32_t error; // the error dialog's child code, 0: none
        bool fileKept;
    };
    const Case cases[] = {
        {5, true, 0, true},
        {187, true, 0, true},
        {42, false, UI_GAME_ERROR_CONNECT, false},
        {0, true, 0, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "answer " << c.answer);
        UiGameRestartPregame(m_game);
        Make(m_game, 0, UI_GAME_NET_WAIT_TRAVEL);
        s_fileHeld = true;
        if (c.answer) {
            Answer(c.answer);
        } else {
            // The world can be lost from the game view, so one is planted before the message is
            // sent.
            Make(m_game, 0, UI_GAME_VIEW);
            const uint32_t words[1] = {7};
            FrameBroadcastMsg(UI_MSG_WORLD_LEFT, words, nullptr);
        }
        EXPECT_EQ(bool(Kid(UI_GAME_RECONNECT)), c.offered);
        EXPECT_EQ(bool(Kid(UI_GAME_ERROR_CONNECT)), c.error == UI_GAME_ERROR_CONNECT);
        EXPECT_FALSE(Kid(UI_GAME_ERROR_RETURN));
        EXPECT_EQ(s_fileHeld, c.fileKept);
        FrameDestroyChildren(m_game);
    }
    // Declining the offer deletes the file and goes back to the login page.
    UiGameRestartPregame(m_game);
    s_fileHeld = true;
    Answer(5);
    ASSERT_TRUE(Kid(UI_GAME_RECONNECT));
    // Code 7 declines here. The file has to go with it, or the same offer could be made again for
    // a session the player gave up.
    FrameNotify(Kid(UI_GAME_RECONNECT), 7, 0, 0);
    EXPECT_FALSE(s_fileHeld);
    EXPECT_EQ(UiGetState(), UI_STATE_PREGAME_LOGIN);
}

// Selection plays with {key, name, summary count, summary, status}; creation ends with
// {key, name, mission, summary count, summary}.
TEST_F(UiGame, PlayingOrCreatingHandsTheMissionClientTheCharacter) {
    // The summary byte count decides whether a record is taken: 40 and 62 pass, 65 and 1000 are
    // refused. Refusal must happen before the name is stored, which the empty name checks.
    struct Case {
        bool created;
        uint32_t summaryBytes;
        const char16_t* name; // null: the record is refused
    };
    const Case cases[] = {
        {false, 40, u"Alda"}, {true, 62, u"Brannoc"}, {false, 65, nullptr}, {true, 1000, nullptr}};
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message()
                     << "created " << c.created << " summary " << c.summaryBytes);
        // Cleared for each case, otherwise a refused record would seem to have set the name left
        // by the case before.
        MissionCliSetCharacterName(u"");
        // Sized for the largest claimed count: a creation summary starts at byte 64, and 64 + 1000
        // fits in 1128. The zero fill also ends the name.
        std::vector<uint8_t> record(128 + 1000, 0);
        const char16_t* name = c.name ? c.name : u"Refused";
        // The name follows the 16-byte key in both records, as 16-bit units.
        for (size_t i = 0; name[i]; ++i)
            StoreU16(&record[16 + 2 * i], name[i]);
        // The creation record has the 4-byte mission between name and count, which moves the count
        // from byte 56 to byte 60.
        StoreU32(&record[c.created ? 60 : 56], c.summaryBytes);
        if (c.created) {
            Make(m_game, 0, UI_GAME_CHAR_CREATE);
            FrameNotify(Kid(UI_GAME_CHAR_CREATE), 8, reinterpret_cast<uintptr_t>(record.data()), 0);
        } else {
            FromScene(12, reinterpret_cast<uintptr_t>(record.data()));
        }
        EXPECT_EQ(std::u16string(MissionCliGetCharacterName()), c.name ? c.name : u"");
    }
}

// Nobody is logged in here, so the network client's current character is empty.
TEST_F(UiGame, ReconnectingAfterLoginTakesTheNetworkClientsCharacter) {
    // A name that must be overwritten: were the network client's character not taken over, "Stale"
    // would still be there below.
    MissionCliSetCharacterName(u"Stale");
    Make(m_game, 0, UI_GAME_RECONNECT_LOGIN);
    FrameNotify(Kid(UI_GAME_RECONNECT_LOGIN), 6, 0, 0);
    EXPECT_FALSE(Kid(UI_GAME_RECONNECT_LOGIN));
    EXPECT_EQ(std::u16string(MissionCliGetCharacterName()), u"");
    EXPECT_TRUE(Kid(UI_GAME_ERROR_RETURN)) << "the reconnect failed without a file";
}

TEST_F(UiGame, ReturnFromTheWorldFollowsTheLeaveFlags) {
    struct Case {
        uint32_t leave[2];
        uint32_t answer;
        uint32_t state;
        bool error;
    };
    // Order matters: the third case asks for the login page, and the fourth, which asks for
    // nothing, must still land on selection. That works because the return clears bit 0x4.
    const Case cases[] = {
        {{0, 0}, 0, UI_STATE_PREGAME_CHAR_SELECT, false},
        {{1, 1}, 1, UI_STATE_PREGAME_CHAR_SELECT, false},
        {{1, 0}, 0, UI_STATE_PREGAME_LOGIN, false},
        {{0, 0}, 3, UI_STATE_PREGAME_CHAR_SELECT, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message()
                     << "leave " << c.leave[0] << c.leave[1] << " answer " << c.answer);
        FrameDestroyChildren(m_game);
        Make(m_game, 0, UI_GAME_VIEW);
        Leave(c.leave[0], c.leave[1]);
        const uint32_t words[1] = {c.answer};
        FrameBroadcastMsg(UI_MSG_WORLD_LEFT, words, nullptr);
        EXPECT_FALSE(Kid(UI_GAME_VIEW));
        EXPECT_EQ(UiGetState(), c.state);
        EXPECT_EQ(bool(Kid(UI_GAME_ERROR_RETURN)), c.error);
        // Masks the creation bit 0x1 and the to-login bit 0x4, which must not outlive the return.
        // Bit 0x8 is left out of the check.
        EXPECT_EQ(UiGameGetFlags() & 0x5u, 0u);
    }
}

TEST_F(UiGame, ALoadingScreenReplacesEveryOtherChild) {
    Make(m_game, 0, UI_GAME_QUESTION);
    const uint32_t words[3] = {1, 2, 3};
    FrameBroadcastMsg(UI_MSG_LOADING_START, words, nullptr);
    EXPECT_TRUE(Kid(UI_GAME_LOADING));
    EXPECT_FALSE(Scene());
    EXPECT_FALSE(Kid(UI_GAME_QUESTION));
    EXPECT_EQ(UiGetState(), UI_STATE_LOADING);
    // The loading screen's mode 3 is applied on the second tick, like the scene's mode 1.
    Step();
    Step();
    EXPECT_EQ(UiGameGetDownloadMode(), 3u);
}

TEST_F(UiGame, MapCreationSetsItsDownloadModeAtOnceAndDropsThePendingOne) {
    const uint32_t words[3] = {1, 2, 3};
    FrameBroadcastMsg(UI_MSG_LOADING_START, words, nullptr); // mode 3 waits for two ticks
    void* map = nullptr;
    // The 7 is the map id read back below, and the last member points at the word where the top
    // frame stores the created map.
    const UiGameMapCreate create = {u"map", 7, 0, {10, 20}, 0.5f, 1, &map};
    FrameBroadcastMsg(UI_MSG_MAP_CREATE, &create, nullptr);
    EXPECT_EQ(UiGameGetDownloadMode(), 4u);
    EXPECT_NE(map, nullptr);
    EXPECT_EQ(map, MapGetCurrent())
        << "no such file: the default map is current, and the out word says so";
    EXPECT_EQ(MapGetId(), 7u);
    // Two ticks are what the pending mode 3 would need. Had map creation not dropped it, the mode
    // would fall back from 4 to 3 here.
    Step();
    Step();
    EXPECT_EQ(UiGameGetDownloadMode(), 4u) << "the loading screen's mode came late";
    // Warming the map raises the preload depth, and each raise must be matched by the time the
    // message returns.
    EXPECT_EQ(ModelGetPreloadDepth(), 0u);
    FrameBroadcastMsg(UI_MSG_GAME_VIEW_MADE, nullptr, nullptr);
    EXPECT_TRUE(Kid(UI_GAME_VIEW));
    // Removes the map this test made current, so that the next test does not start with it.
    MapDestroyCurrent();
}

TEST_F(UiGame, CreationConnectionWaitsAndACancelGivesTheScreensBack) {
    UiGameRestartPregame(m_game);
    // Bit 0x1 marks a creation connection and bit 0x2 follows the notification's parameter:
    // parameter 1 gives 0x3, and parameter 0 further down gives 0x1.
    FromScene(14, 1);
    EXPECT_EQ(UiGameGetFlags(), 0x3u);
    ASSERT_TRUE(Kid(UI_GAME_NET_WAIT_CONNECT));
    EXPECT_FALSE(FrameIsEnabled(Scene()));
    FrameNotify(Kid(UI_GAME_NET_WAIT_CONNECT), 7, 0, 0); // its cancel button
    EXPECT_FALSE(Kid(UI_GAME_NET_WAIT_CONNECT));
    EXPECT_TRUE(FrameIsEnabled(Scene()));
    FromScene(14, 0);
    EXPECT_EQ(UiGameGetFlags(), 0x1u);
}

// Server messages that arrive out of turn are logged and their step skipped.
TEST_F(UiGame, OutOfTurnServerMessagesAreLoggedNotAsserted) {
    LogLines log;
    UiGameRestartPregame(m_game);
    FromScene(14, 0); // a creation connection runs
    // A plain frame under the creation code is enough, as the top frame looks for the child and
    // not for its kind.
    Make(m_game, 0, UI_GAME_CHAR_CREATE);
    FrameBroadcastMsg(UI_MSG_PREPARE_CREATION, nullptr, nullptr);
    EXPECT_TRUE(log.Has(2, "character creation is already open"));
    FrameDestroy(Kid(UI_GAME_CHAR_CREATE));
    // Not on the first creation page.
    FrameBroadcastMsg(UI_MSG_PREPARE_CREATION, nullptr, nullptr);
    EXPECT_TRUE(log.Has(2, "outside its first page"));
    EXPECT_FALSE(Kid(UI_GAME_CHAR_CREATE));
    // The agents arrive without a loading screen.
    FrameBroadcastMsg(UI_MSG_GAME_VIEW_MADE, nullptr, nullptr);
    EXPECT_TRUE(Kid(UI_GAME_VIEW));
    EXPECT_TRUE(log.Has(2, "while there was no load screen"));
    // Creation ends with neither its screen nor the scene.
    FrameDestroyChildren(m_game);
    // A frame outside the top frame that claims creation is active. The top frame then ends a
    // creation that has neither a screen nor a scene, which is the state the two log lines report.
    const uint32_t creation = Make(0);
    // Broadcasts reach the frames registered for a message, so without this the hook would not be
    // asked.
    FrameRegisterMsg(creation, UI_MSG_CREATION_ACTIVE);
    T().hooks[creation] = [](const FrameMsgHdr* hdr, const void*, void* out) -> uint32_t {
        if (hdr->msgId == UI_MSG_CREATION_ACTIVE) {
            *static_cast<uint32_t*>(out) = 1;
            return 0;
        }
        return ~0u;
    };
    // The creation connection's travel has ended: the world is left with nothing pending.
    MissionCliResetForTest();
    const uint32_t words[1] = {0};
    FrameBroadcastMsg(UI_MSG_WORLD_LEFT, words, nullptr);
    // Both lines come from the one broadcast above, so they are taken together; LogLines::Has
    // would throw the second away while looking for the first.
    const auto lines = log.Take();
    auto has = [&](const char* part) {
        for (const auto& [severity, text] : lines) {
            if (severity == 2 && text.find(part) != std::string::npos)
                return true;
        }
        return false;
    };
    EXPECT_TRUE(has("creation ended without its screen"));
    EXPECT_TRUE(has("creation ended without the pre-game scene"));
}

TEST_F(UiGame, MessagesAndQuestionsFromTheServerOpenTheirDialogs) {
    const char16_t* text = u"\x0108\x0101\x0100";
    // The record is a single text pointer, so its address is passed and not the text itself.
    FrameBroadcastMsg(UI_MSG_SHOW_MESSAGE, &text, nullptr);
    EXPECT_TRUE(Kid(UI_GAME_MESSAGE));
    const UiGameQuestionMsg question = {0, text};
    FrameBroadcastMsg(UI_MSG_PARTY_TEXT, &question, nullptr);
    EXPECT_TRUE(Kid(UI_GAME_QUESTION));
    // A null text opens no dialog. The children are destroyed first, since the message dialog from
    // the step above would still be there.
    const char16_t* none = nullptr;
    FrameDestroyChildren(m_game);
    FrameBroadcastMsg(UI_MSG_SHOW_MESSAGE, &none, nullptr);
    EXPECT_FALSE(Kid(UI_GAME_MESSAGE));
}

// The mission client's skill icon files reach the game's icon cache whole: count and list.
TEST_F(UiGame, SkillIconFilesGoToTheIconCache) {
    // Static so that the lambda below can fill it without a capture and still convert to a
    // function pointer.
    static std::vector<uint32_t> s_files;
    s_files.clear();
    // Starts from the installed services and replaces one entry, so the others keep working during
    // the broadcast.
    UiGameServices services = UiGameGet();
    services.skillIconCacheOnMsg = [](uint32_t count, const uint32_t* fileIds) {
        s_files.assign(fileIds, fileIds + count);
    };
    UiGameServicesInstall(&services);
    const uint32_t ids[3] = {0x1234, 0x56789, 7};
    const MissionCliSkillFilesMsg files = {3, ids};
    FrameBroadcastMsg(UI_MSG_MISSION_SKILL_FILES, &files, nullptr);
    UiGameServicesInstall(nullptr);
    EXPECT_EQ(s_files, (std::vector<uint32_t>{0x1234, 0x56789, 7}));
}

// The start-up record's account data logs in once per run; the password is gone after it.
TEST_F(UiGame, OnlyTheRunsFirstPregameScreenLogsInByItself) {
    std::vector<uint8_t> record(UI_LOGIN_RECORD_BYTES, 0);
    // Writes text at a byte offset of the start-up record. The terminator comes from the zero
    // fill.
    auto put = [&](size_t at, const char16_t* text) {
        for (size_t i = 0; text[i]; ++i)
            StoreU16(&record[at + 2 * i], text[i]);
    };
    put(12, u"player@example.test");
    put(540, u"secret");
    put(1052, u"Alda");
    // The fixture's frame has already shown a pre-game scene. The login under test needs a new
    // frame, made after the record is kept and the once-per-run mark is reset.
    FrameDestroy(m_game);
    UiLoginRecordKeep(record.data());
    UiGameResetAutoLogin();
    LogLines log;
    // Counts the automatic logins since the last call, because Take empties the queue. Each 0
    // below therefore speaks for the steps just before it.
    auto logins = [&] {
        unsigned n = 0;
        for (const auto& [severity, text] : log.Take())
            n += text.find("Automatic login") != std::string::npos;
        return n;
    };
    m_game = FrameCreate(0, 0, 2, UiGameFrameProc, 0, u"Game");
    EXPECT_EQ(logins(), 1u);
    char16_t left[UI_LOGIN_PASSWORD_CHARS];
    EXPECT_FALSE(UiLoginTakePassword(left, UI_LOGIN_PASSWORD_CHARS))
        << "the password outlived the login";
    EXPECT_EQ(left[0], 0);
    UiGameBackToLogin(m_game);
    EXPECT_EQ(logins(), 0u) << "a logout logged in again by itself";
    EXPECT_EQ(UiGetState(), UI_STATE_PREGAME_LOGIN);
    // With a password available again, a missing login can't be put down to missing data; the
    // once-per-run rule has to be what stops it.
    UiLoginRecordKeep(record.data()); // even with a password held again
    UiGameRestartPregame(m_game);
    UiGameBackToLogin(m_game);
    EXPECT_EQ(logins(), 0u);
    // The password kept for the last step was never used up by a login, so it is wiped before the
    // next test.
    UiLoginWipePassword();
}

} // namespace

namespace uigame_district_test {

// The district selector sends {mission, territory, language, number}; so does the party
// window's district change. The top frame once read word 1 as the number and word 3 as the
// territory.
TEST(UiGameDistrictTravel, ReadsTheTerritoryFromWordOneAndTheNumberFromWordThree) {
    struct Case {
        const char* sender;
        uint32_t words[UI_DISTRICT_TRAVEL_WORDS];
        int32_t territory;
        uint32_t language;
        uint32_t district;
    };
    // Words 1 and 3 differ in each row, so swapping territory and number fails everywhere. The
    // party window's words 1 and 2 are both 1, so a swap of territory and language shows in the
    // first two rows.
    const Case cases[] = {
        {"district selector, numbered", {148, 3, 6, 2}, 3, 6, 2},
        {"district selector, international", {148, uint32_t(-2), 0, 0}, -2, 0, 0},
        {"party window", {55, 1, 1, 5}, 1, 1, 5},
    };
    for (const Case& c : cases) {
        const UiTravelDestination d = UiGameDistrictTravel(c.words);
        EXPECT_EQ(d.kind, 1u) << c.sender;
        EXPECT_EQ(d.mission, c.words[0]) << c.sender;
        // The territory travels as an unsigned word but is signed: -2 is sent as 0xFFFFFFFE and
        // must come back as -2.
        EXPECT_EQ(d.territory, c.territory) << c.sender;
        EXPECT_EQ(d.language, c.language) << c.sender;
        EXPECT_EQ(d.district, c.district) << c.sender;
    }
}

} // namespace uigame_district_test
