/*
 * Runs the program's entry, its install decision and its event handlers against a fake that writes
 * the calls it receives, with their arguments, into a log of strings. A test sets switches and
 * fake answers, calls the code under test, and compares the log, so both the choice and the order
 * of calls are checked. Expected logs are joined from shared pieces, which means a changed step is
 * edited in one place. The fake, the parameters and the main module's own state outlive a single
 * call, so tables that need a fresh start reset them for each case. The activity steps instead
 * build on one another.
 */
#include "hv/main/maintest.h"

#include <algorithm>

#include "base/rtl/bytes.h"
#include "base/rtl/hash.h"

namespace {

using Calls = std::vector<std::string>;

// Appends the parts in the order given, so an expected log reads as the sequence of phases a run
// goes through.
Calls Join(std::initializer_list<Calls> parts) {
    Calls all;
    for (const Calls& part : parts)
        all.insert(all.end(), part.begin(), part.end());
    return all;
}

// Steps 1 to 6 of start-up, after the signal handler and the timer period of the entry.
Calls Prefix(unsigned language) {
    // The argument is the language expected after start-up's own check, not the one the fake
    // reports: a reported 11 is expected here as 0.
    Calls calls = {"OsSignalQuitInstall", "OsTimerBeginPeriod(1)", "PathSetCurrentToProgramDir",
                   "ConstTxtEmbSetLanguage(" + Num(language) + ")"};
    // Caption i takes text 42 + i, so caption 0 gets t42 and caption 9 gets t51. A run without
    // texts expects none of these calls, which is why that case spells out its log instead of
    // using Prefix.
    for (unsigned i = 0; i < 10; ++i)
        calls.push_back("ErrSetLogCaption(" + Num(i) + ",t" + Num(42 + i) + ")");
    calls.insert(calls.end(),
                 {"LogQueueOpen(0)", "ExeDeadlockWatchdogSet(1,0)", "ParamInitialize"});
    return calls;
}

// Texts 27 to 41 and the guid go to the installer before the user data directory is set. A run
// with the exit switch ends before this piece.
const Calls INSTALL_TEXTS = {
    "InstallInit(t27,t28,t29,t30,t31,t32,t33,t34,t35,t36,t37,t38,t39,t40,t41,guid)",
    "OsSetUserDataDir(C:\\Users\\me\\Halvorn)"};
const Calls OPEN = {"DownloadSetEnabled(1)", "DownloadOpenArchive"};
// 1140 is the size of the login record passed as start data, and (null) means that no record file
// was named.
const Calls CREATE = {"PrefInitialize", "EventContextCreate(MainOnContextCreate,1140,(null))"};
// Expected once a run has got as far as opening the archive, even if the archive was then refused.
// Runs that end earlier use EXIT, which differs in having no DownloadStop.
const Calls EXIT_WITH_DOWNLOADER = {"ExeRun", "DownloadStop", "LogQueueClose",
                                    "InstallRestartElevated", "OsTimerEndPeriod(1)"};
// ExeRun is expected even after an EventQuit during start-up: the quit is queued as an event and
// the run still goes through its normal end.
const Calls EXIT = {"ExeRun", "LogQueueClose", "InstallRestartElevated", "OsTimerEndPeriod(1)"};

struct StartCase {
    const char* name;
    std::vector<unsigned> flags;
    std::vector<std::pair<unsigned, const char16_t*>> strings;
    // Null when the fake's defaults will do. It runs after the reset and after the parameters are
    // set, so its changes hold for the run.
    void (*setup)(MainFake& fake);
    Calls expected;
};

TEST_F(MainTest, StartupRunsItsStepsInOrder) {
    // Each case differs from the normal start by one condition, so the piece that changes in its
    // Join shows what that condition does.
    const StartCase cases[] = {
        {"a normal start",
         {},
         {},
         nullptr,
         Join({Prefix(4), INSTALL_TEXTS, OPEN, CREATE, EXIT_WITH_DOWNLOADER})},
        {"exit switch", {PARAM_FLAG_EXIT}, {}, nullptr, Join({Prefix(4), {"EventQuit"}, EXIT})},
        {"diag switch",
         {PARAM_FLAG_DIAG},
         {},
         nullptr,
         Join({Prefix(4),
               INSTALL_TEXTS,
               {"DiagRun(C:\\Users\\me\\Halvorn\\NetworkDiag.log)", "EventQuit"},
               EXIT})},
        {"archive refused",
         {},
         {},
         [](MainFake& f) { f.openArchive = false; },
         Join({Prefix(4), INSTALL_TEXTS, OPEN, {"EventQuit"}, EXIT_WITH_DOWNLOADER})},
        {"archive or lock cannot be had",
         {},
         {},
         [](MainFake& f) {
             // The calls are the same as for a refused archive; what this case adds is the exit
             // code of 1, which OsAppMain must return.
             f.openArchive = false;
             f.openExitCode = 1;
         },
         Join({Prefix(4), INSTALL_TEXTS, OPEN, {"EventQuit"}, EXIT_WITH_DOWNLOADER})},
        {"install decision ends the run",
         {},
         {},
         [](MainFake& f) {
             // A copy installed elsewhere brings up the dialog, and answer 3 (quit) ends the start
             // before the archive is opened, hence EXIT without DownloadStop.
             f.installed = u"C:\\Program Files\\Halvorn\\Hv";
             f.dialog = 3;
         },
         Join({Prefix(4),
               INSTALL_TEXTS,
               {"InstallCheckAdmin", "DnSplashPrompt(C:\\Program Files\\Halvorn\\Hv,0,0)",
                "EventQuit"},
               EXIT})},
        {"login server given",
         {},
         {{PARAM_STRING_AUTHSRV, u"auth.example:6112"}},
         nullptr,
         Join({Prefix(4),
               INSTALL_TEXTS,
               {"NetCliSetLoginServer(auth.example:6112)"},
               OPEN,
               CREATE,
               EXIT_WITH_DOWNLOADER})},
        {"local servers without downloads",
         {PARAM_FLAG_LOCALSERVERS, PARAM_FLAG_NODOWNLOAD},
         {},
         nullptr,
         Join({Prefix(4),
               INSTALL_TEXTS,
               {"NetCliSetLoginServer(127.0.0.1)", "DownloadSetEnabled(0)", "DownloadOpenArchive"},
               CREATE,
               EXIT_WITH_DOWNLOADER})},
        {"event record file",
         {},
         {{PARAM_STRING_RECORDFILE, u"run.rtve"}},
         nullptr,
         Join({Prefix(4),
               INSTALL_TEXTS,
               OPEN,
               {"PrefInitialize", "EventContextCreate(MainOnContextCreate,1140,run.rtve)"},
               EXIT_WITH_DOWNLOADER})},
        {"playback file",
         {},
         {{PARAM_STRING_PLAYBACK, u"old.rtve"}},
         nullptr,
         Join({Prefix(4),
               INSTALL_TEXTS,
               OPEN,
               {"PrefInitialize", "EventContextCreatePlayback(MainOnContextCreate,old.rtve)",
                "ExeQuit"},
               EXIT_WITH_DOWNLOADER})},
        {"string 44 creates no context",
         {},
         {{PARAM_STRING_44, u"x"}},
         nullptr,
         Join({Prefix(4), INSTALL_TEXTS, OPEN, EXIT_WITH_DOWNLOADER})},
        {"media center at exit",
         {PARAM_FLAG_MCE},
         {},
         nullptr,
         Join({Prefix(4),
               INSTALL_TEXTS,
               OPEN,
               CREATE,
               {"ExeRun", "DownloadStop", "LogQueueClose", "OsStartMediaCenterShell",
                "InstallRestartElevated", "OsTimerEndPeriod(1)"}})},
        {"unknown language is English",
         {PARAM_FLAG_EXIT},
         {},
         [](MainFake& f) { f.language = 11; },
         Join({Prefix(0), {"EventQuit"}, EXIT})},
        {"absent texts leave the crash dialog its own",
         {},
         {},
         [](MainFake& f) { f.textsAbsent = true; },
         Join({{"OsSignalQuitInstall", "OsTimerBeginPeriod(1)", "PathSetCurrentToProgramDir",
                "ConstTxtEmbSetLanguage(4)", "LogQueueOpen(0)", "ExeDeadlockWatchdogSet(1,0)",
                "ParamInitialize", "InstallInit(,,,,,,,,,,,,,,,guid)",
                "OsSetUserDataDir(C:\\Users\\me\\Halvorn)"},
               OPEN,
               CREATE,
               EXIT_WITH_DOWNLOADER})},
    };
    for (const StartCase& c : cases) {
        SCOPED_TRACE(c.name);
        // The cases share one process, so what the previous one left in the fake, the main module
        // and the parameters has to go before this one is set up.
        Fake() = MainFake();
        MainResetState();
        ClearParams();
        for (unsigned flag : c.flags)
            ParamSetFlag(flag, 1);
        for (const auto& [id, text] : c.strings)
            ParamSetString(id, text);
        if (c.setup)
            c.setup(Fake());
        // The fake's openExitCode is the expected result in every case, also in those that never
        // open the archive.
        EXPECT_EQ(OsAppMain(), Fake().openExitCode) << "a failed start must not exit 0";
        EXPECT_EQ(Fake().log, c.expected);
    }
}

TEST_F(MainTest, LocalServersPointTheLoginAndPortalAtThisMachine) {
    ParamSetFlag(PARAM_FLAG_LOCALSERVERS, 1);
    // The exit switch ends the start before the login server is handed to the network client, so
    // this also shows that both strings are filled in ahead of that switch being acted on.
    ParamSetFlag(PARAM_FLAG_EXIT, 1);
    MainStartup();
    EXPECT_EQ(Narrow(ParamGetString(PARAM_STRING_AUTHSRV)), "127.0.0.1");
    EXPECT_EQ(Narrow(ParamGetString(PARAM_STRING_PORTAL)), "127.0.0.1");
}

TEST_F(MainTest, StartDataIsTheLoginRecord) {
    ParamSetString(PARAM_STRING_EMAIL, u"who@example.net");
    ParamSetString(PARAM_STRING_PASSWORD, u"secret");
    MainStartup();
    uint8_t expected[MAIN_LOGIN_RECORD_BYTES];
    // Built from the same parameters as the start used, so the two records must agree byte for
    // byte.
    MainBuildLoginRecord(expected);
    ASSERT_EQ(Fake().createdRecord.size(), MAIN_LOGIN_RECORD_BYTES);
    EXPECT_EQ(std::vector<uint8_t>(expected, expected + MAIN_LOGIN_RECORD_BYTES),
              Fake().createdRecord)
        << "the first context must start with the record as built";
}

TEST_F(MainTest, TimerPeriodFollowsTheCapabilities) {
    struct Case {
        bool caps;
        uint32_t min;
        uint32_t max;
        // Also the source of the expected closing call, which is made from this string by swapping
        // one word.
        const char* begin; // null: no period set
    };
    // The period is the device's minimum, raised to at least 1 and then cut to the maximum: a
    // minimum of 0 gives 1, and a minimum of 5 with a maximum of 3 gives 3. Without capabilities
    // no period is set.
    const Case cases[] = {
        {true, 1, 1000, "OsTimerBeginPeriod(1)"},
        {true, 0, 1000, "OsTimerBeginPeriod(1)"},
        {true, 5, 3, "OsTimerBeginPeriod(3)"},
        {false, 1, 1000, nullptr},
    };
    for (const Case& c : cases) {
        Fake() = MainFake();
        ParamSetFlag(PARAM_FLAG_EXIT, 1);
        Fake().timerCaps = c.caps;
        Fake().periodMin = c.min;
        Fake().periodMax = c.max;
        OsAppMain();
        const Calls& log = Fake().log;
        if (!c.begin) {
            // The search for "Period" matches the begin and the end call alike, so neither may
            // appear: a period that was not begun must not be ended.
            EXPECT_EQ(
                std::count_if(log.begin(), log.end(),
                              [](const std::string& s) { return s.find("Period") != s.npos; }),
                0);
            continue;
        }
        // Characters 7 to 11 of the begin call are "Begin", so OsTimerBeginPeriod(3) turns into
        // OsTimerEndPeriod(3), with the same period.
        const std::string end = std::string(c.begin).replace(7, 5, "End");
        // Entry 0 is OsSignalQuitInstall, so the period is the second call of the run.
        EXPECT_EQ(log[1], c.begin);
        EXPECT_EQ(log.back(), end) << "the period set at entry is restored at the end";
    }
}

// Install decision.

struct InstallCase {
    const char* name;
    const char16_t* installed;
    const char16_t* program;
    // Paths the fake holds as existing files. They decide whether a copy has its archive beside it
    // and whether the installed program can be started.
    std::vector<std::u16string> files;
    bool uninstall;
    bool admin;
    // The answer of the dialog: 0 runs the installed copy, 1 runs this one, 2 uninstalls, 3 quits.
    // It has no effect in cases whose calls show no dialog.
    unsigned dialog;
    // True lets the start go on in this process; false ends it.
    bool result;
    // Also true for a copy with its archive beside it, although its path is not the installed one.
    bool installedCopy;
    Calls calls;
};

TEST_F(MainTest, InstallDecision) {
    const char16_t* inst = u"C:\\Program Files\\Halvorn\\Hv";
    const std::string dialog = "DnSplashPrompt(C:\\Program Files\\Halvorn\\Hv,";
    // The first four cases are settled without a call: nothing is installed, the program has
    // another file name, its path equals the installed one apart from letter case, or Hv.dat lies
    // beside it. The others ask for administrator rights first and show the dialog only when these
    // are there. The uninstall switch goes before the path and archive tests, so the last case
    // gets the dialog although both would match.
    const InstallCase cases[] = {
        {"not installed", u"", u"D:\\Copy\\Hv", {}, false, true, 1, true, false, {}},
        {"not the program file", inst, u"D:\\Copy\\Hv.tmp", {}, false, true, 1, true, false, {}},
        {"the installed copy",
         inst,
         u"c:\\program files\\HALVORN\\hv",
         {},
         false,
         true,
         1,
         true,
         true,
         {}},
        {"a copy beside its archive",
         inst,
         u"D:\\Copy\\Hv",
         {u"D:\\Copy\\Hv.dat"},
         false,
         true,
         1,
         true,
         true,
         {}},
        {"run here",
         inst,
         u"D:\\Copy\\Hv",
         {},
         false,
         true,
         1,
         true,
         false,
         {"InstallCheckAdmin", dialog + "0,0)"}},
        {"run the installed copy",
         inst,
         u"D:\\Copy\\Hv",
         {inst},
         false,
         true,
         0,
         false,
         false,
         {"InstallCheckAdmin", dialog + "0,0)",
          "OsPatchRun(none,0,C:\\Program Files\\Halvorn\\Hv,0)"}},
        {"installed copy missing runs here",
         inst,
         u"D:\\Copy\\Hv",
         {},
         false,
         true,
         0,
         true,
         false,
         {"InstallCheckAdmin", dialog + "0,0)"}},
        {"uninstall",
         inst,
         u"D:\\Copy\\Hv",
         {},
         false,
         true,
         2,
         false,
         false,
         {"InstallCheckAdmin", dialog + "0,0)", "InstallRemove"}},
        {"quit",
         inst,
         u"D:\\Copy\\Hv",
         {},
         false,
         true,
         3,
         false,
         false,
         {"InstallCheckAdmin", dialog + "0,0)"}},
        {"no administrator",
         inst,
         u"D:\\Copy\\Hv",
         {},
         false,
         false,
         1,
         false,
         false,
         {"InstallCheckAdmin"}},
        {"uninstall switch from the installed path",
         inst,
         inst,
         {u"C:\\Program Files\\Halvorn\\Hv.dat"},
         true,
         true,
         2,
         false,
         false,
         {"InstallCheckAdmin", dialog + "1,0)", "InstallRemove"}},
    };
    for (const InstallCase& c : cases) {
        SCOPED_TRACE(c.name);
        Fake() = MainFake();
        MainResetState();
        // Written in each case, also when false, so the switch of one case cannot carry over into
        // the next without clearing all parameters.
        ParamSetFlag(PARAM_FLAG_UNINSTALL, c.uninstall);
        Fake().installed = c.installed;
        Fake().program = c.program;
        Fake().files.insert(c.files.begin(), c.files.end());
        Fake().admin = c.admin;
        Fake().dialog = c.dialog;
        EXPECT_EQ(MainCheckInstall(0), c.result);
        // Asked after MainCheckInstall, so it reflects the decision just made for this program
        // path.
        EXPECT_EQ(MainIsInstalledCopy(), c.installedCopy);
        EXPECT_EQ(Fake().log, c.calls);
    }
}

TEST_F(MainTest, InstallDialogAnswerOutsideItsChoicesIsFatal) {
    Fake().installed = u"C:\\Program Files\\Halvorn\\Hv";
    Fake().program = u"D:\\Copy\\Hv";
    // 4 is the first value past the valid answers 0 to 3. The paths differ and no archive is
    // listed, so the decision does reach the dialog.
    Fake().dialog = 4;
    // The death test runs the call in a child process and matches the message against its error
    // output, so this process lives on.
    EXPECT_DEATH(MainCheckInstall(0), "No valid case for switch variable 'inst'");
}

// Create handler.

std::vector<uint8_t> StartPayload(uint32_t count, uint8_t fill) {
    // A 16-byte head comes before the data: a 64-bit time at 0, a 32-bit value at 8 and the number
    // of data bytes at 12. For a full record the payload is 16 + 1140 = 1156 bytes.
    std::vector<uint8_t> payload(16 + count, fill);
    StoreU64(payload.data(), 0x01D9000000000000ull);
    StoreU32(payload.data() + 8, 1000);
    StoreU32(payload.data() + 12, count);
    return payload;
}

void Create(const std::vector<uint8_t>& payload) {
    uint32_t stop = 0;
    // The record carries the real payload size, while the head carries the claimed count. Damaged
    // payloads rely on the two being able to differ.
    const EventDispatchRecord record = {0, EVENT_START, uint32_t(payload.size()), &stop, nullptr};
    MainOnContextCreate(&record, payload.data());
}

// HashKeyDword of ((hi << 22) | (lo >> 10)) ^ ~lo and ~hi ^ lo for the fake's file time.
const std::string SEED =
    "RandomSeed(" + Num(HashKeyDword(0x2FB658E3)) + "," + Num(HashKeyDword(0x77777777)) + ")";

// The part of the create handler that comes before anything can fail or depend on a switch. SEED
// must be defined above it, as constants of a file are initialized in order. Its two inputs come
// out, for example, from hi 0x01234567 and lo 0x89ABCDEF: (0x59C00000 | 0x00226AF3) ^ 0x76543210
// is 0x2FB658E3, and 0xFEDCBA98 ^ 0x89ABCDEF is 0x77777777.
const Calls CREATE_HEAD = {"EventRegisterHandler(6,MainOnShutdown,0)",
                           "EventRegisterHandler(0,MainOnActivateApp,0)",
                           "EventRegisterHandler(36,MainOnFocusGained,0)",
                           "EventRegisterHandler(27,MainOnFocusLost,0)",
                           "EventRegisterHandler(1,MainOnTick,0)",
                           "EventSetFrameRate(60)",
                           SEED,
                           "TextSetStringSecurity(100298,table)",
                           "ModelSetKeepUnused(1)"};
// Follows a successful UiStartup. Sound device switches, when given, put their calls between that
// and the first entry here.
const Calls SOUND_AND_FRAME = {"SndLoadCategories(id 175192)", "SndLoadEaxProfile(id 175191)",
                               "SndInit(0)", "UiCreateRootFrame"};

struct CreateCase {
    const char* name;
    std::vector<unsigned> flags;
    void (*setup)(MainFake& fake);
    Calls expected;
};

TEST_F(MainTest, CreateHandlerStartsTheModulesInOrder) {
    // A module that fails is the last one started: the calls after it drop out of the expected
    // log. The downloader and network cases expect an EventQuit in their place, the interface case
    // does not.
    const CreateCase cases[] = {
        {"a normal start",
         {},
         nullptr,
         Join({CREATE_HEAD,
               {"DownloadStartup(1,0,0,0,0)", "CpsStartup", "NetCliStart(6112)", "UiStartup(log)"},
               SOUND_AND_FRAME,
               {"DownloadStartupDone"}})},
        {"playback",
         {},
         [](MainFake& f) { f.playback = true; },
         Join({CREATE_HEAD,
               {"ModelSuppressImpostors(1)", "DownloadStartup(1,0,0,0,0)", "CpsStartup",
                "NetCliStart(6112)", "UiStartup(log)"},
               SOUND_AND_FRAME,
               {"DownloadStartupDone"}})},
        {"no stored territory",
         {},
         [](MainFake& f) { f.territory = -1; },
         Join({CREATE_HEAD,
               {"InstallSetTerritory(" + std::to_string(0xD000 + 21) + ")",
                "DownloadStartup(1,0,0,0,0)", "CpsStartup", "NetCliStart(6112)", "UiStartup(log)"},
               SOUND_AND_FRAME,
               {"DownloadStartupDone"}})},
        {"downloader fails",
         {},
         [](MainFake& f) { f.downloadStartup = false; },
         Join({CREATE_HEAD, {"DownloadStartup(1,0,0,0,0)", "EventQuit"}})},
        {"network fails",
         {},
         [](MainFake& f) { f.netStartup = false; },
         Join({CREATE_HEAD,
               {"DownloadStartup(1,0,0,0,0)", "CpsStartup", "NetCliStart(6112)", "EventQuit"}})},
        {"interface fails",
         {},
         [](MainFake& f) { f.uiStartup = false; },
         Join({CREATE_HEAD,
               {"DownloadStartup(1,0,0,0,0)", "CpsStartup", "NetCliStart(6112)",
                "UiStartup(log)"}})},
        {"download switches",
         {PARAM_FLAG_IMAGE, PARAM_FLAG_REPAIR, PARAM_FLAG_FQDN},
         nullptr,
         Join({CREATE_HEAD,
               {"DownloadStartup(1,1,1,0,1)", "CpsStartup", "NetCliStart(6112)", "UiStartup(log)"},
               SOUND_AND_FRAME,
               {"DownloadStartupDone"}})},
        {"lodfull",
         {PARAM_FLAG_LODFULL},
         nullptr,
         Join({CREATE_HEAD,
               {"DownloadStartup(1,0,0,0,0)", "CpsStartup", "NetCliStart(6112)", "UiStartup(log)"},
               SOUND_AND_FRAME,
               {"ModelForceTopDetail(1)", "ModelSuppressImpostors(1)", "DownloadStartupDone"}})},
    };
    for (const CreateCase& c : cases) {
        SCOPED_TRACE(c.name);
        Fake() = MainFake();
        ClearParams();
        // With this switch MainStartup returns without creating a context, so the create handler
        // runs once, from the call below.
        ParamSetFlag(PARAM_FLAG_EXIT, 1);
        MainStartup(); // opens the start-up log the interface is handed
        // Set after MainStartup, so the switches of a case act on the create handler alone and the
        // start before it is the same for all cases.
        for (unsigned flag : c.flags)
            ParamSetFlag(flag, 1);
        if (c.setup)
            c.setup(Fake());
        // Drops the calls of MainStartup; the expected lists begin with the first call of the
        // handler.
        Fake().log.clear();
        Create(StartPayload(MAIN_LOGIN_RECORD_BYTES, 0x5A));
        EXPECT_EQ(Fake().log, c.expected);
        // Ends what this round's MainStartup began before the next round starts again.
        MainShutdown();
    }
}

// A downloader that ended the start because nobody could answer its window (headless) fails
// the run; one that ended it as meant (a new program started) does not.
TEST_F(MainTest, UnansweredDownloaderWindowFailsTheRun) {
    for (int code : {0, 1}) {
        Fake() = MainFake();
        ClearParams();
        ParamSetFlag(PARAM_FLAG_EXIT, 1);
        MainStartup();
        // Changed after MainStartup, so the failure comes from the downloader's start in the
        // create handler. The run's exit code must then be the one the downloader reports, 0 or 1.
        Fake().downloadStartup = false;
        Fake().startExitCode = code;
        Create(StartPayload(MAIN_LOGIN_RECORD_BYTES, 0));
        EXPECT_EQ(MainGetState().exitCode, code);
        MainShutdown();
    }
}

TEST_F(MainTest, TerritoryIsWrittenOnlyWhenOutOfRange) {
    // Stored values 0 to 6 are in range; -1 and 7 are the nearest ones outside on either side.
    const struct {
        int stored;
        bool written;
    } cases[] = {{-1, true}, {0, false}, {6, false}, {7, true}};
    for (const auto& c : cases) {
        Fake() = MainFake();
        Fake().territory = c.stored;
        Create(StartPayload(MAIN_LOGIN_RECORD_BYTES, 0));
        // The count becomes a bool, so it says whether the call was made, not how often. The value
        // written is 0xD000 + 21 = 53269.
        const bool written = std::count(Fake().log.begin(), Fake().log.end(),
                                        "InstallSetTerritory(" + std::to_string(0xD000 + 21) + ")");
        EXPECT_EQ(written, c.written) << "stored territory " << c.stored;
    }
}

TEST_F(MainTest, InstalledCopyStartsTheDownloaderAsInstalled) {
    Fake().installed = u"C:\\Program Files\\Halvorn\\Hv";
    Fake().program = u"C:\\Program Files\\Halvorn\\Hv";
    ASSERT_TRUE(MainCheckInstall(0));
    Create(StartPayload(MAIN_LOGIN_RECORD_BYTES, 0));
    // The install check logs nothing for the installed path, so the log starts with the nine calls
    // of CREATE_HEAD and the downloader's start is entry 9. Its first argument is 0 here and 1 for
    // a copy that is not installed.
    EXPECT_EQ(Fake().log[CREATE_HEAD.size()], "DownloadStartup(0,0,0,0,0)");
}

TEST_F(MainTest, SoundDeviceFirstMatchWins) {
    struct Case {
        std::vector<unsigned> flags;
        Calls sound;
    };
    // Pairs of switches show which one wins: no sound and mute each beat DSOUND, then come
    // SNDASIO, SNDWINMM and SNDFASTBUF. The last one sets a parameter but no device preference,
    // and with no switch there is no call at all.
    const Case cases[] = {
        {{}, {}},
        {{PARAM_FLAG_NOSOUND, PARAM_FLAG_DSOUND}, {"SndSetDevicePref(4)"}},
        {{PARAM_FLAG_MUTE, PARAM_FLAG_DSOUND}, {"SndSetDevicePref(3)"}},
        {{PARAM_FLAG_DSOUND, PARAM_FLAG_SNDASIO}, {"SndSetDevicePref(2)"}},
        {{PARAM_FLAG_SNDASIO, PARAM_FLAG_SNDWINMM},
         {"SndSetParam(805469162,1)", "SndSetDevicePref(1)"}},
        {{PARAM_FLAG_SNDWINMM, PARAM_FLAG_SNDFASTBUF},
         {"SndSetParam(808525008,1)", "SndSetDevicePref(1)"}},
        {{PARAM_FLAG_SNDFASTBUF}, {"SndSetParam(1668284175,1)"}},
    };
    for (const Case& c : cases) {
        Fake() = MainFake();
        ClearParams();
        for (unsigned flag : c.flags)
            ParamSetFlag(flag, 1);
        Create(StartPayload(MAIN_LOGIN_RECORD_BYTES, 0));
        const Calls& log = Fake().log;
        // The log name is null because this test does not run MainStartup, which opens the
        // start-up log.
        const auto ui = std::find(log.begin(), log.end(), "UiStartup(null)");
        const auto settings = std::find(log.begin(), log.end(), "SndLoadCategories(id 175192)");
        // Both marks must be found before the range between them is built: one past a missing mark
        // would lie beyond the end of the log.
        ASSERT_NE(ui, log.end());
        ASSERT_NE(settings, log.end());
        EXPECT_EQ(Calls(ui + 1, settings), c.sound) << "with " << c.flags.size() << " switches";
    }
}

TEST_F(MainTest, InterfaceGetsTheRecordOfTheStartEvent) {
    std::vector<uint8_t> payload = StartPayload(MAIN_LOGIN_RECORD_BYTES, 0);
    // The pattern makes neighbouring bytes differ and starts with 1, so a shifted, cut or zeroed
    // record shows. It wraps at 256: byte 36 is 253 and byte 37 is 4.
    for (uint32_t i = 0; i < MAIN_LOGIN_RECORD_BYTES; ++i)
        payload[16 + i] = uint8_t(i * 7 + 1);
    Create(payload);
    EXPECT_EQ(Fake().uiRecord, std::vector<uint8_t>(payload.begin() + 16, payload.end()));
}

TEST_F(MainTest, DamagedStartEventGivesAnEmptyRecord) {
    // A recording may carry any start data; only a whole record is passed on.
    const std::vector<uint8_t> payloads[] = {
        StartPayload(100, 0x5A),
        StartPayload(MAIN_LOGIN_RECORD_BYTES + 4, 0x5A),
        [] {
            // Cut to 600 bytes, the payload has 584 left after its head while the head still
            // claims 1140. The other payloads claim too few bytes, claim four too many, or are
            // shorter than the head itself.
            std::vector<uint8_t> p = StartPayload(MAIN_LOGIN_RECORD_BYTES, 0x5A);
            p.resize(600); // claims 1140 bytes, carries fewer
            return p;
        }(),
        std::vector<uint8_t>(8, 0x5A),
    };
    for (const std::vector<uint8_t>& payload : payloads) {
        Fake() = MainFake();
        Create(payload);
        // The interface still gets a record of full size, all zero. The fill of 0x5A would show if
        // part of a damaged payload were copied.
        EXPECT_EQ(Fake().uiRecord, std::vector<uint8_t>(MAIN_LOGIN_RECORD_BYTES, 0))
            << "start data of " << payload.size() << " bytes";
    }
}

TEST_F(MainTest, QuitHandlerStopsTheModulesInOrder) {
    // The handler gets neither record nor payload here, so it must not read them.
    MainOnShutdown(nullptr, nullptr);
    // Preferences are saved while all modules still run. Interface, network client and Cps then
    // stop in the reverse of their starting order.
    EXPECT_EQ(Fake().log, (Calls{"PrefSaveLocal", "UiShutdown", "AgentClearAll(1)", "NetCliStop",
                                 "CpsShutdown", "ModelShutdown", "SndShutdown"}));
}

// Activity.

void Dispatch(EventHandler handler, uint32_t id, const void* payload, uint32_t bytes) {
    // The stop flag lives only for this call, so a handler must not keep the record's pointer to
    // it.
    uint32_t stop = 0;
    const EventDispatchRecord record = {0, id, bytes, &stop, nullptr};
    handler(&record, payload);
}

void Activate(uint32_t active) {
    uint8_t payload[4];
    // The handler takes a nonzero value as active; one step below sends 7 instead of 1.
    StoreU32(payload, active);
    Dispatch(MainOnActivateApp, EVENT_ACTIVATE_APP, payload, 4);
}

TEST_F(MainTest, ActivityFollowsFocusAndActivation) {
    struct Step {
        const char* name;
        void (*run)();
        // Activation events count only in mode 0, the windowed device; in modes 1 and 3 the steps
        // expect them to change nothing. Focus events are tried in mode 0 alone.
        uint32_t grMode;
        Calls calls;
        bool active;
    };
    // The steps form one sequence, each starting from the activity the one before left, so their
    // order matters. A change of activity sets sound focus and frame rate limit once and a repeat
    // does nothing, while a tick sets the limit again each time: 0 while active, 60 while
    // inactive.
    const Step steps[] = {
        {"focus gained",
         [] { Dispatch(MainOnFocusGained, EVENT_FOCUS_GAINED, nullptr, 0); },
         0,
         {"SndSetFocus(1)", "UiSetFrameRateLimit(0)"},
         true},
        {"focus gained again",
         [] { Dispatch(MainOnFocusGained, EVENT_FOCUS_GAINED, nullptr, 0); },
         0,
         {},
         true},
        {"tick while active",
         [] { Dispatch(MainOnTick, EVENT_TICK, "\x10\0\0\0", 4); },
         0,
         {"UiSetFrameRateLimit(0)"},
         true},
        {"focus lost",
         [] { Dispatch(MainOnFocusLost, EVENT_FOCUS_LOST, nullptr, 0); },
         0,
         {"SndSetFocus(0)", "UiSetFrameRateLimit(60)"},
         false},
        {"focus lost again",
         [] { Dispatch(MainOnFocusLost, EVENT_FOCUS_LOST, nullptr, 0); },
         0,
         {},
         false},
        {"tick while inactive",
         [] { Dispatch(MainOnTick, EVENT_TICK, "\x10\0\0\0", 4); },
         0,
         {"UiSetFrameRateLimit(60)"},
         false},
        {"activation without a windowed device", [] { Activate(1); }, 3, {}, false},
        {"activation", [] { Activate(1); }, 0, {"SndSetFocus(1)", "UiSetFrameRateLimit(0)"}, true},
        {"activation again", [] { Activate(7); }, 0, {}, true},
        {"deactivation in another mode", [] { Activate(0); }, 1, {}, true},
        {"deactivation",
         [] { Activate(0); },
         0,
         {"SndSetFocus(0)", "UiSetFrameRateLimit(60)"},
         false},
    };
    for (const Step& step : steps) {
        SCOPED_TRACE(step.name);
        // Only the log is cleared. Resetting more would lose the activity the next step depends
        // on.
        Fake().log.clear();
        Fake().grMode = step.grMode;
        step.run();
        EXPECT_EQ(Fake().log, step.calls);
        EXPECT_EQ(MainIsActive(), step.active);
    }
}

TEST_F(MainTest, QuitSignalBecomesOneEventQuit) {
    // No focus has been gained yet, so the program is inactive and the tick sets the limit of 60.
    // Without a signal there is no quit.
    Dispatch(MainOnTick, EVENT_TICK, "\x10\0\0\0", 4);
    EXPECT_EQ(Fake().log, (Calls{"UiSetFrameRateLimit(60)"}));
    Fake().signalRequested = true;
    Fake().log.clear();
    Dispatch(MainOnTick, EVENT_TICK, "\x10\0\0\0", 4);
    // The second tick after the signal must set the limit again but not send another EventQuit.
    Dispatch(MainOnTick, EVENT_TICK, "\x10\0\0\0", 4);
    EXPECT_EQ(Fake().log,
              (Calls{"UiSetFrameRateLimit(60)", "EventQuit", "UiSetFrameRateLimit(60)"}));
}

} // namespace
