// Tests of start-up: a recording table of every outside call. Each call that acts is
// written to the log in the order it was made, with its arguments; queries only answer
// from the fake's settings. The expected logs in the tests are the start-up order.
#pragma once

#include <gtest/gtest.h>

#include <set>
#include <string>
#include <vector>

#include "base/file/fileapi.h"
#include "base/rtl/str.h"
#include "hv/main/mainapi.h"
#include "hv/main/mainint.h"
#include "hv/param/param.h"
#include "platform/os/ostimerres.h"

// Settings the table's functions answer from, together with what they record. The defaults
// describe a plain start on which each step succeeds, so a test sets just the fields that make its
// case differ.
struct MainFake {
    // Compared as exact text, so changing the wording of an entry, or adding one for a query,
    // changes the expected log of each test that passes through that call.
    std::vector<std::string> log;
    // Entry
    bool timerCaps = true;
    // Handed out by timerGetDevCaps even when timerCaps is false; the return value alone tells the
    // caller whether to use them.
    uint32_t periodMin = 1;
    uint32_t periodMax = 1000;
    bool signalRequested = false;
    // Start-up
    bool textsAbsent = false; // the embedded texts are all empty
    unsigned language = 4;
    std::u16string userData = u"C:\\Users\\me\\Halvorn";
    bool openArchive = true;
    int openExitCode = 0;
    // Install decision
    std::u16string installed; // empty: not installed
    // An empty string makes getProgramFile return false, as an empty installed does for
    // installGetPath.
    std::u16string program = u"C:\\Games\\Hv";
    // Matched as exact strings: case and slashes must be the same as in the path the tested code
    // builds.
    std::set<std::u16string> files; // what isFile finds
    bool admin = true;
    unsigned dialog = 1;
    // Login record sources
    bool keys[3] = {false, false, false};
    // Answers prefGetString(0), and prefCharacter answers prefGetString(2). Both are bare
    // pointers, so a test must assign text that outlives the call, such as a literal.
    const char16_t* prefEmail = u"";
    const char16_t* prefCharacter = u"";
    // Create handler
    uint64_t fileTime = 0x0123456789ABCDEFull;
    bool playback = false;
    int territory = 2;
    bool downloadStartup = true;
    int startExitCode = 0;
    bool netStartup = true;
    bool uiStartup = true;
    // Copied during the call, so a test can inspect the bytes after the caller's buffer is gone.
    // The log entry holds only their count.
    std::vector<uint8_t> createdRecord; // the start data handed to EventContextCreate
    std::vector<uint8_t> uiRecord;      // the record handed to UiStartup
    // Activity
    uint32_t grMode = 0;
};

// The table's entries are plain function pointers and can carry no test object, so they reach
// their settings through this one instance. Being an inline function's static, it is shared by
// every source file that includes the header.
inline MainFake& Fake() {
    static MainFake fake;
    return fake;
}

// A null pointer becomes "(null)" and an empty string stays empty, so the log keeps the two cases
// apart.
inline std::string Narrow(const char16_t* text) {
    if (!text)
        return "(null)";
    char buffer[1024];
    StrToUtf8(buffer, text, sizeof(buffer));
    return buffer;
}

// Entries are appended at the moment of the call, which is what makes a comparison of the whole
// vector a check of order as well as of arguments.
inline void Rec(const std::string& entry) {
    Fake().log.push_back(entry);
}

// Widens to 64 bits unsigned: true prints as 1, but -1 prints as 18446744073709551615. Priorities
// and territories therefore go through std::to_string directly, which keeps the sign.
inline std::string Num(uint64_t value) {
    return std::to_string(value);
}

// Archive id paths by their id.
inline std::string IdPath(const char16_t* path) {
    uint32_t id = 0;
    unsigned stream = 0;
    if (!FilePathToIdStream(path, &id, &stream))
        return Narrow(path);
    // The stream number is parsed but not logged, so two paths with the same id and different
    // streams give the same entry. A path that holds no id is logged as it stands.
    return "id " + Num(id);
}

// Compares function addresses. A handler not listed here logs as "?", so a new one needs its own
// branch before a test can tell it from another unlisted one.
inline std::string HandlerName(EventHandler handler) {
    if (handler == MainOnShutdown)
        return "MainOnShutdown";
    if (handler == MainOnActivateApp)
        return "MainOnActivateApp";
    if (handler == MainOnFocusGained)
        return "MainOnFocusGained";
    if (handler == MainOnFocusLost)
        return "MainOnFocusLost";
    if (handler == MainOnTick)
        return "MainOnTick";
    if (handler == MainOnContextCreate)
        return "MainOnContextCreate";
    return "?";
}

// Embedded texts "t<n>", kept for the life of the process as the real table is.
inline const char* FakeText(unsigned index) {
    // Tested before the cache, so setting textsAbsent takes effect even when earlier tests have
    // already built the texts.
    if (Fake().textsAbsent)
        return "";
    // The index must be below 72. Each text is built on first use, index 5 giving "t5", and is not
    // changed afterwards, so a pointer returned earlier stays valid across tests.
    static std::string texts[72];
    if (texts[index].empty())
        texts[index] = "t" + Num(index);
    return texts[index].c_str();
}

// One constant table serves all tests; what varies between them lives in Fake(). The designated
// initialisers must follow the order in which MainOps declares its members, and a member omitted
// here gets its default or null rather than a recording function.
inline const MainOps& FakeOps() {
    static const MainOps ops = {
        .timerGetDevCaps =
            [](OsTimerCaps* caps) {
                caps->periodMin = Fake().periodMin;
                caps->periodMax = Fake().periodMax;
                return Fake().timerCaps;
            },
        .timerBeginPeriod =
            [](uint32_t ms) {
                Rec("OsTimerBeginPeriod(" + Num(ms) + ")");
                return true;
            },
        .timerEndPeriod = [](uint32_t ms) { Rec("OsTimerEndPeriod(" + Num(ms) + ")"); },
        .signalQuitInstall =
            [] {
                Rec("OsSignalQuitInstall");
                return true;
            },
        .signalQuitRequested = [] { return Fake().signalRequested; },
        .exeRun = [] { Rec("ExeRun"); },
        .exeQuit = [] { Rec("ExeQuit"); },
        .setCurrentDirToProgram =
            [] {
                Rec("PathSetCurrentToProgramDir");
                return true;
            },
        .getUserLanguage = [] { return Fake().language; },
        .constTxtEmbSetLanguage =
            [](unsigned language) { Rec("ConstTxtEmbSetLanguage(" + Num(language) + ")"); },
        .constTxtEmbGet = FakeText,
        .errSetLogCaption =
            [](unsigned index, const char* text) {
                Rec("ErrSetLogCaption(" + Num(index) + "," + text + ")");
            },
        .logQueueOpen =
            [](unsigned flags) {
                Rec("LogQueueOpen(" + Num(flags) + ")");
                // The address of a static serves as a handle that is not null. The fake never
                // looks behind it: logQueueClose ignores it and uiStartup only tests it for null.
                static int queue;
                return reinterpret_cast<LogQueue*>(&queue);
            },
        .logQueueClose = [](LogQueue*) { Rec("LogQueueClose"); },
        .watchdogSet =
            [](uint32_t setBits, uint32_t clearBits) {
                Rec("ExeDeadlockWatchdogSet(" + Num(setBits) + "," + Num(clearBits) + ")");
            },
        .paramInitialize = [] { Rec("ParamInitialize"); },
        .installInit =
            [](const char* const texts[], const uint8_t guid[16]) {
                // Reads exactly 15 texts, so the caller's array must hold at least that many, none
                // of them null. With the fake texts an entry looks like
                // "InstallInit(t1,t2,...,guid)".
                std::string entry = "InstallInit(";
                for (unsigned i = 0; i < 15; ++i)
                    entry += std::string(texts[i]) + ",";
                // Compared by address, not by content: a copy of the same sixteen bytes would log
                // "?".
                entry += guid == MAIN_GAME_GUID ? "guid)" : "?)";
                Rec(entry);
            },
        .installGetUserDataPath =
            [](char16_t* path, unsigned chars) { StrCopy(path, Fake().userData.c_str(), chars); },
        .setUserDataDir =
            [](const char16_t* path) { Rec("OsSetUserDataDir(" + Narrow(path) + ")"); },
        .diagGetLogName = [] { return u"NetworkDiag.log"; },
        .diagRun = [](const char16_t* path) { Rec("DiagRun(" + Narrow(path) + ")"); },
        .netCliSetLoginServer =
            [](const char16_t* address) { Rec("NetCliSetLoginServer(" + Narrow(address) + ")"); },
        .downloadSetEnabled = [](bool enabled) { Rec("DownloadSetEnabled(" + Num(enabled) + ")"); },
        .downloadOpenArchive =
            [] {
                Rec("DownloadOpenArchive");
                return Fake().openArchive;
            },
        .downloadOpenExitCode = [] { return Fake().openExitCode; },
        .downloadStartExitCode = [] { return Fake().startExitCode; },
        .prefInitialize = [] { Rec("PrefInitialize"); },
        .eventContextCreate =
            [](EventHandler handler, uint32_t bytes, const void* data, const char16_t* file) {
                Rec("EventContextCreate(" + HandlerName(handler) + "," + Num(bytes) + "," +
                    Narrow(file) + ")");
                const uint8_t* p = static_cast<const uint8_t*>(data);
                // The caller must supply at least the stated number of readable bytes; a count of
                // zero leaves the record empty.
                Fake().createdRecord.assign(p, p + bytes);
                static int context;
                return reinterpret_cast<EventContext*>(&context);
            },
        .eventContextCreatePlayback =
            [](EventHandler handler, const char16_t* file) {
                // Takes no start data, so createdRecord keeps its earlier content; after a
                // playback start in a fresh test it is still empty.
                Rec("EventContextCreatePlayback(" + HandlerName(handler) + "," + Narrow(file) +
                    ")");
                return true;
            },
        .eventQuit = [] { Rec("EventQuit"); },
        .installGetPath =
            [](unsigned chars, char16_t* path) {
                // The copy comes before the answer, so on false the caller's buffer holds an empty
                // string instead of stale text.
                StrCopy(path, Fake().installed.c_str(), chars);
                return !Fake().installed.empty();
            },
        .getProgramFile =
            [](char16_t* dst, unsigned chars) {
                StrCopy(dst, Fake().program.c_str(), chars);
                return !Fake().program.empty();
            },
        .isFile = [](const char16_t* path) { return Fake().files.count(path) != 0; },
        .installCheckAdmin =
            [] {
                // Logged although it also answers a question, so its place among the other steps
                // is part of the expected order.
                Rec("InstallCheckAdmin");
                return Fake().admin;
            },
        .dnSplashPrompt =
            [](const char16_t* installed, bool uninstall, bool cafe) {
                // With an empty path and both flags false the entry reads "DnSplashPrompt(,0,0)";
                // a null path would give "(null)" in the first place.
                Rec("DnSplashPrompt(" + Narrow(installed) + "," + Num(uninstall) + "," + Num(cafe) +
                    ")");
                return Fake().dialog;
            },
        .patchRun =
            [](const void* image, unsigned size, const char16_t* path, bool imageFlag) {
                // The image's address can change from run to run, so only its presence and size
                // are logged.
                Rec("OsPatchRun(" + std::string(image ? "image" : "none") + "," + Num(size) + "," +
                    Narrow(path) + "," + Num(imageFlag) + ")");
            },
        .installRemove = [] { Rec("InstallRemove"); },
        .isKeyDownAsync = [](unsigned key) { return key < 3 && Fake().keys[key]; },
        .prefGetEnum = [](unsigned pref) { return int32_t(0xE000 + pref); },
        .prefGetFlag = [](unsigned pref) { return uint32_t(0xF000 + pref); },
        .prefGetString = [](unsigned pref) -> const char16_t* {
            // Only preferences 0 and 2 can be set. The numeric getters around this one answer a
            // base plus the index: for index 3, prefGetEnum gives 0xE003, prefGetFlag 0xF003 and
            // prefGetValue 0xD003. A value found in a record thus shows which getter and which
            // index it came from.
            return pref == 0 ? Fake().prefEmail : pref == 2 ? Fake().prefCharacter : u"";
        },
        .prefGetValue = [](unsigned pref) { return uint32_t(0xD000 + pref); },
        .eventRegisterHandler =
            [](uint32_t id, EventHandler handler, int32_t priority) {
                Rec("EventRegisterHandler(" + Num(id) + "," + HandlerName(handler) + "," +
                    std::to_string(priority) + ")");
            },
        .eventSetFrameRate = [](uint32_t rate) { Rec("EventSetFrameRate(" + Num(rate) + ")"); },
        .timeGetFileTime = [] { return Fake().fileTime; },
        .randomSeed = [](uint32_t w,
                         uint32_t z) { Rec("RandomSeed(" + Num(w) + "," + Num(z) + ")"); },
        .constTextGetSecurityBits = []() -> const void* {
            // Static, so the pointer remains valid after the call; textSetStringSecurity logs only
            // whether it received one.
            static const uint8_t bits[4] = {};
            return bits;
        },
        .textSetStringSecurity =
            [](uint32_t count, const void* bits) {
                Rec("TextSetStringSecurity(" + Num(count) + "," + (bits ? "table" : "null") + ")");
            },
        .modelSetKeepUnused = [](bool keep) { Rec("ModelSetKeepUnused(" + Num(keep) + ")"); },
        .modelSuppressImpostors =
            [](bool suppress) { Rec("ModelSuppressImpostors(" + Num(suppress) + ")"); },
        .modelForceTopDetail = [](bool force) { Rec("ModelForceTopDetail(" + Num(force) + ")"); },
        .eventContextIsPlayback = [] { return Fake().playback; },
        .installGetTerritory = [] { return Fake().territory; },
        .installSetTerritory =
            [](int territory) { Rec("InstallSetTerritory(" + std::to_string(territory) + ")"); },
        .downloadStartup =
            [](bool notInstalled, bool image, bool updateOrRepair, unsigned restart, bool fqdn) {
                // The arguments appear in parameter order as 0 or 1, except restart, which is
                // logged as a number. A false result does not touch startExitCode, so a test of a
                // failed start sets both.
                Rec("DownloadStartup(" + Num(notInstalled) + "," + Num(image) + "," +
                    Num(updateOrRepair) + "," + Num(restart) + "," + Num(fqdn) + ")");
                return Fake().downloadStartup;
            },
        .cpsStartup = [] { Rec("CpsStartup"); },
        .netCliGetLoginPort = []() -> uint32_t { return 6112; },
        .netCliStart =
            [](uint32_t port) {
                Rec("NetCliStart(" + Num(port) + ")");
                return Fake().netStartup;
            },
        .uiStartup =
            [](LogQueue* log, const uint8_t* record) {
                Rec(std::string("UiStartup(") + (log ? "log" : "null") + ")");
                // Copies a fixed MAIN_LOGIN_RECORD_BYTES, which the caller's record must provide.
                // The copy shows the record as it was at this call, whatever happens to the buffer
                // later.
                Fake().uiRecord.assign(record, record + MAIN_LOGIN_RECORD_BYTES);
                return Fake().uiStartup;
            },
        .sndSetDevicePref = [](uint32_t pref) { Rec("SndSetDevicePref(" + Num(pref) + ")"); },
        .sndSetParam =
            [](uint32_t key, int32_t value) {
                Rec("SndSetParam(" + Num(key) + "," + Num(value) + ")");
                // Echoes the value, so a caller that uses the result sees its own setting
                // accepted.
                return value;
            },
        .sndLoadCategories =
            [](const char16_t* path) { Rec("SndLoadCategories(" + IdPath(path) + ")"); },
        .sndLoadEaxProfile =
            [](const char16_t* path) {
                Rec("SndLoadEaxProfile(" + IdPath(path) + ")");
                return int32_t(0);
            },
        .sndInit = [](uint32_t seed) { Rec("SndInit(" + Num(seed) + ")"); },
        .uiCreateRootFrame = [] { Rec("UiCreateRootFrame"); },
        .downloadStartupDone = [] { Rec("DownloadStartupDone"); },
        .prefSaveLocal = [] { Rec("PrefSaveLocal"); },
        .uiShutdown = [] { Rec("UiShutdown"); },
        .agentClearAll = [](unsigned flags) { Rec("AgentClearAll(" + Num(flags) + ")"); },
        .netCliStop = [] { Rec("NetCliStop"); },
        .cpsShutdown = [] { Rec("CpsShutdown"); },
        .modelShutdown = [] { Rec("ModelShutdown"); },
        .sndShutdown = [] { Rec("SndShutdown"); },
        .grDeviceGetMode = [](HGrDevice) { return Fake().grMode; },
        .sndSetFocus = [](int32_t active) { Rec("SndSetFocus(" + Num(active) + ")"); },
        .uiSetFrameRateLimit = [](uint32_t rate) { Rec("UiSetFrameRateLimit(" + Num(rate) + ")"); },
        .downloadStop = [] { Rec("DownloadStop"); },
        .startMediaCenterShell = [] { Rec("OsStartMediaCenterShell"); },
        .installRestartElevated = [] { Rec("InstallRestartElevated"); },
    };
    return ops;
}

// Parameters are process-wide and not part of MainFake, so resetting the fake does not clear them.
// Both loops cover their whole id range, so a test need not undo what it set.
inline void ClearParams() {
    for (unsigned id = PARAM_FLAG_FIRST; id < PARAM_FLAG_FIRST + PARAM_FLAG_COUNT; ++id)
        ParamSetFlag(id, 0);
    for (unsigned id = PARAM_STRING_FIRST; id < PARAM_STRING_FIRST + PARAM_STRING_COUNT; ++id)
        ParamSetString(id, u"");
}

// Every test starts from a fresh process state with the recording table in place.
class MainTest : public testing::Test {
protected:
    void SetUp() override {
        // In this style GoogleTest runs the test program again for each death test instead of
        // continuing in a forked copy, so the child also passes through SetUp.
        GTEST_FLAG_SET(death_test_style, "threadsafe");
        // Assigns over the single instance, which empties the log and restores the defaults while
        // references to it stay valid.
        Fake() = MainFake();
        ClearParams();
        MainResetState();
        // Installed last, after the state and parameters are reset, so the test's log begins with
        // the test's own calls.
        MainSetOps(&FakeOps());
    }
    void TearDown() override {
        // Removed first, the reverse of SetUp, so that the resets below run without the recording
        // table.
        MainSetOps(nullptr);
        MainResetState();
        ClearParams();
    }
};
