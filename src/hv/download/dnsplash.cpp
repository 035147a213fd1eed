/*
 * Runs the start-up download as a polled state machine. DnSplashRun asks the file client for the
 * current program id, then either downloads that program, verifies it and hands it to the install
 * or patch hook, or requests the content manifest. A pass takes one step, feeds the resulting
 * state to the window, which can end the run by returning false, and sleeps. SplashState is shared
 * by the run, the installer window and DnSplashInstallProgram: it carries the hooks, the mode and
 * the target folder, so the run fills it first. DnSplashPrompt stands apart, with a window of its
 * own.
 */
#include "hv/download/dnsplash.h"

#include "base/file/exearchive.h"
#include "base/file/exefile.h"
#include "base/os/win32/exe/errdump/errapi.h"
#include "base/os/win32/install/installapi.h"
#include "base/os/win32/ospatch.h"
#include "base/os/win32/ospath.h"
#include "base/os/win32/osuser.h"
#include "base/os/win32/path.h"
#include "base/rtl/exetime.h"
#include "base/rtl/log.h"
#include "base/rtl/product.h"
#include "base/rtl/str.h"
#include "base/services/dnsname.h"
#include "hv/const/constfile.h"
#include "hv/const/consttxt.h"
#include "hv/dnctl/dnctl.h"
#include "hv/download/dnarchive.h"
#include "hv/download/dndlg.h"
#include "hv/download/dntrack.h"
#include "hv/download/downloadapi.h"
#include "hv/sign/signapi.h"
#include "net/filecli/fcarchive.h"
#include "net/filecli/fcsrv.h"
#include "net/filecli/filecli.h"
#include "platform/gdi/gdiwnd.h"

#include <algorithm>
#include <cstdio>
#include <vector>

namespace {

// Steps of DnSplashRun. From the program id the run goes either through RUN_PROGRAM to
// RUN_INSTALL, or through RUN_BEFORE_CONTENT and RUN_MANIFEST to RUN_DONE; the two branches do not
// meet, because a new program takes over from this one. RUN_FAILED does no work: the loop keeps
// feeding the last state to the window until the window returns false.
enum RunState : unsigned {
    RUN_WAIT_PROGRAM_ID,
    RUN_PROGRAM,
    RUN_INSTALL,
    RUN_BEFORE_CONTENT,
    RUN_MANIFEST,
    RUN_DONE,
    RUN_FAILED,
};

// Embedded texts.
constexpr unsigned TEXT_CONNECT_FAILED = 8;
constexpr unsigned TEXT_INSTALL_FAILED = 9;
constexpr unsigned TEXT_CHANGE = 12;
constexpr unsigned TEXT_CONNECTING = 14;
constexpr unsigned TEXT_CONNECTING_DOTS = 15;
constexpr unsigned TEXT_DOWNLOADING = 16;
constexpr unsigned TEXT_DOWNLOAD_FAILED = 21;

constexpr OsRect LOGO_RECT = {415, 292, 495, 356};
constexpr OsRect BAR_RECT = {80, 330, 404, 334};
constexpr OsRect BAR_TEXT_RECT = {60, 298, 502, 326};

// Patch window keys.
constexpr uint32_t KEY_PERCENT = 2;
constexpr uint32_t KEY_PHASE = 3;
constexpr uint32_t KEY_FILES = 4;
constexpr uint32_t KEY_FAILURE_OK = 6;
// Installer window keys.
constexpr uint32_t KEY_GLOW = 1;
// These values overlap the patch window's (KEY_PERCENT and KEY_CHANGE are both 2). That works
// because a run creates one window class and each class adds only its own keys. Controls that are
// neither updated nor pressed get key 0.
constexpr uint32_t KEY_CHANGE = 2;
constexpr uint32_t KEY_FOLDER_OK = 3;
constexpr uint32_t KEY_INSTALL_FAILURE_OK = 4;
constexpr uint32_t KEY_BAR = 5;

constexpr unsigned MANIFEST_CONTENT = 0;
constexpr unsigned REQUEST_PRIORITY = 2;

constexpr unsigned TEXT_INSTALL_GAME_NAME = 27; // the first of the installer's texts

bool RealProgramFile(char16_t* path, unsigned chars) {
    return PathGetProgramFile(path, chars);
}

// The installer finds its default folder only once its texts are in; until the game
// constants bring them, the installed program's folder, else the running program's.
void RealDefaultFolder(unsigned chars, char16_t* path) {
    if (ConstTxtEmbGet(TEXT_INSTALL_GAME_NAME)[0]) {
        InstallGetDefaultFolder(chars, path);
        return;
    }
    char16_t program[MAX_PATH];
    // The second lookup runs only if the first fails. Both give the path of a program, so its
    // directory part is still to be taken below.
    if (!InstallGetPath(MAX_PATH, program) && !PathGetProgramFile(program, MAX_PATH)) {
        StrCopy(path, u"C:\\", chars);
        return;
    }
    PathGetDir(path, program, chars);
}

// The entries are matched by position, so they must follow the member order of DnSplashHooks.
constexpr DnSplashHooks REAL_SPLASH_HOOKS = {
    InstallCheckAdmin,  RealDefaultFolder, InstallGetPath, InstallChooseFolder,
    InstallCheckFolder, InstallRun,        OsPatchRun,     RealProgramFile,
};

// State shared by the run and its window. The folder gets its default at the start of DnSplashRun,
// can be changed by the installer window's browse dialog, and is read when the program's target
// path is built. The hooks are borrowed: a replacement set must stay alive while it is in place.
struct SplashState {
    const DnSplashHooks* hooks = &REAL_SPLASH_HOOKS;
    DnDlg* window = nullptr;
    bool install = false;
    char16_t folder[MAX_PATH] = {};
};

SplashState& TheSplashState() {
    static SplashState state;
    return state;
}

const DnSplashHooks& SplashHooks() {
    return *TheSplashState().hooks;
}

// Every window of the run: the background, then the layout's own controls.
class CSplashWnd : public DnDlg {
public:
    virtual void ShowInstallFailure() = 0;

protected:
    // Replaces the whole layout. The old controls and their values are gone afterwards, so
    // anything shown by key has to be set again. The background goes in first so that the other
    // controls lie over it.
    void Layout(std::initializer_list<AlertCtl*> controls) {
        DnDlgClearControls();
        DnDlgAddBackground();
        AlertWndAddControls(controls);
    }
};

// Window of a run that does not install. m_phase 0 means nothing is laid out yet, 1 shows the
// status, 2 shows a failure and 3 means its OK was pressed, which ends the run at the next update.
// Phase 0 ignores the state passed in; a failure reported that early still appears on the next
// pass, since the run keeps handing over its last state.
class CPatchWnd : public CSplashWnd {
public:
    bool DnDlgUpdateState(unsigned state, const FileCliProgress& progress) override {
        if (m_phase == 0) {
            // The phase and file count texts share one rectangle: the first keeps the default
            // alignment and the second is aligned right, so they read as one line.
            Layout({
                DnCtlPercentCreate(KEY_PERCENT, {28, 254, 484, 278}, DN_DLG_BAR, DN_DLG_LIGHT),
                AlertTextCreate(KEY_PHASE, {28, 234, 484, 254}, DN_DLG_LIGHT, ALERT_TEXT_BOLD,
                                ConstTxtEmbGet(TEXT_CONNECTING)),
                AlertTextCreate(KEY_FILES, {28, 234, 484, 254}, DN_DLG_LIGHT,
                                ALERT_TEXT_BOLD | ALERT_TEXT_RIGHT, ""),
            });
            AlertWndUpdate();
            m_phase = 1;
        } else if (m_phase == 1) {
            UpdateStatus(state, progress);
            if (state == FILECLI_STATE_CONNECT_FAILURE)
                ShowFailure(TEXT_CONNECT_FAILED);
        } else if (m_phase == 3) {
            return false;
        }
        // The failure waits for its OK: headless, nobody can press it.
        return DnDlgPump(false, m_phase == 2);
    }
    bool DnDlgReady() override { return m_phase == 1; }
    void DnDlgActivated(uint32_t key) override {
        if (key == KEY_FAILURE_OK)
            m_phase = 3;
    }
    void ShowInstallFailure() override { ShowFailure(TEXT_DOWNLOAD_FAILED); }

private:
    void UpdateStatus(unsigned state, const FileCliProgress& progress) {
        DownloadTrackInfo info;
        ITrackPoll(state, progress, &info);
        const uint32_t now = DnNow();
        // Updates are spaced out by DN_SPLASH_STATUS_MS, except the first one and any at 100
        // percent, which must not be held back. The unsigned difference stays right when the clock
        // wraps: 0x10 - 0xFFFFFFF0 is 0x20, or 32 ms.
        if ((m_shown && now - m_changeTime < DN_SPLASH_STATUS_MS && info.percent < 100) ||
            (m_shown && info.signature == m_signature))
            return;
        m_shown = true;
        m_changeTime = now;
        // The signature is stored only for a status that is really shown. Stored before the time
        // check, a change that came too early would count as already seen and might not appear.
        m_signature = info.signature;
        char text[256];
        DnDlgSetControlData(KEY_PERCENT, info.percent);
        DnCtlPhaseText(info.phase, info.bytes, info.rate, text, sizeof(text));
        DnDlgSetControlText(KEY_PHASE, text);
        DnCtlFilesLeftText(info.filesLeft, text, sizeof(text));
        DnDlgSetControlText(KEY_FILES, text);
    }
    void ShowFailure(unsigned message) {
        // The failure panel lies over the status layout, its OK the default button.
        AlertWndAddControls({
            AlertPanelCreate(0, {20, 180, 492, 340}, 0xC0C02040),
            DnCtlFrameCreate(0, {20, 180, 492, 340}, 0xFFC02040),
            AlertTextCreate(0, {24, 184, 470, 334}, 0xFFFFFFE0, DN_DLG_TEXT_BOLD_WRAP,
                            ConstTxtEmbGet(message)),
            AlertButtonCreate(KEY_FAILURE_OK, {400, 308, 484, 332}, 0xE0E0E0C0, 0x20202020,
                              ALERT_CTL_DEFAULT, ConstTxtEmbGet(DN_TEXT_OK)),
        });
        m_phase = 2;
    }

    unsigned m_phase = 0;
    bool m_shown = false;
    uint32_t m_changeTime = 0;
    uint32_t m_signature = 0;
};

// Phases of the installer window. After INST_CONNECTING comes INST_FOLDER, or INST_FOLDER_ACCEPTED
// directly when an installation is found. The accepted folder is then checked: a refusal leads
// back to INST_FOLDER, approval to INST_DOWNLOADING. Either failure phase stays until its OK sets
// INST_QUIT, and the update after that ends the run.
enum InstallerPhase : unsigned {
    INST_NONE,
    INST_CONNECTING,
    INST_FOLDER,
    INST_FOLDER_ACCEPTED,
    INST_DOWNLOADING,
    INST_FAILURE,
    INST_INSTALL_FAILURE,
    INST_QUIT,
};

class CInstallerWnd : public CSplashWnd {
public:
    bool DnDlgUpdateState(unsigned state, const FileCliProgress& progress) override {
        switch (m_phase) {
        case INST_NONE:
            Layout({
                DnCtlProgressCreate(KEY_BAR, BAR_RECT, DN_DLG_BAR),
                AlertTextCreate(0, BAR_TEXT_RECT, DN_DLG_LIGHT, DN_DLG_TEXT_LARGE,
                                ConstTxtEmbGet(TEXT_CONNECTING_DOTS)),
            });
            m_phase = INST_CONNECTING;
            [[fallthrough]];
        case INST_CONNECTING:
            if (state == FILECLI_STATE_CONNECT_FAILURE) {
                ShowFailure(false);
            } else if (Connecting(state == FILECLI_STATE_CONNECTED ||
                                  state == FILECLI_STATE_COMPLETE)) {
                // Only the lookup's success counts here; the path itself is not used. It skips the
                // folder question, and the check in the next phase works on the folder already
                // held in SplashState.
                char16_t installed[MAX_PATH];
                if (SplashHooks().installedPath(MAX_PATH, installed))
                    ShowDownloading(INST_FOLDER_ACCEPTED);
                else
                    ShowFolder();
            }
            break;
        case INST_FOLDER_ACCEPTED:
            // The check runs one update after the folder was accepted, so the downloading layout
            // is already in place while it works. A refusal puts the folder question back.
            if (SplashHooks().checkFolder(OsDialogGetWindow(), MAX_PATH, TheSplashState().folder))
                ShowDownloading(INST_DOWNLOADING);
            else
                ShowFolder();
            break;
        case INST_DOWNLOADING:
            // A connect failure that arrives during the folder question shows up only here, once a
            // folder has passed its check, because INST_FOLDER does not look at the state.
            if (state == FILECLI_STATE_CONNECT_FAILURE) {
                ShowFailure(false);
                break;
            }
            UpdateBar(state, progress);
            break;
        case INST_QUIT:
            return false;
        default:
            break;
        }
        return DnDlgPump(m_phase == INST_FOLDER,
                         m_phase == INST_FAILURE || m_phase == INST_INSTALL_FAILURE);
    }
    bool DnDlgReady() override { return m_phase == INST_DOWNLOADING; }
    void DnDlgActivated(uint32_t key) override {
        switch (key) {
        case KEY_CHANGE:
            // The path text is fixed when the layout is built, so a newly chosen folder needs the
            // layout built again. A failed or cancelled choice leaves the question as it stands.
            if (SplashHooks().browseFolder(MAX_PATH, TheSplashState().folder))
                ShowFolder();
            break;
        case KEY_FOLDER_OK:
            ShowDownloading(INST_FOLDER_ACCEPTED);
            break;
        case KEY_INSTALL_FAILURE_OK:
            m_phase = INST_QUIT;
            break;
        default:
            break;
        }
    }
    void ShowInstallFailure() override { ShowFailure(true); }

private:
    // The bar fills with time until the connection, then the glow sweeps the logo; done
    // once the glow has shown for a while.
    bool Connecting(bool connected) {
        const uint32_t now = DnNow();
        if (!m_animating) {
            m_animating = true;
            m_start = now;
        }
        uint32_t value;
        // Even an immediate connection leaves the bar filling for DN_SPLASH_CONNECTED_MS before
        // the logo and glow appear. The two controls are added once, on the first pass that gets
        // here, and m_connectedTime then times the glow.
        if (connected && now - m_start >= DN_SPLASH_CONNECTED_MS) {
            if (!m_connected) {
                m_connected = true;
                m_connectedTime = now;
                // The logo first: the glow lights its dark pixels.
                AlertWndAddControls({
                    DnCtlImageCreate(0, LOGO_RECT, DnArtGet(DN_ART_LOGO_SMALL)),
                    DnCtlGlowCreate(KEY_GLOW, LOGO_RECT, DN_DLG_LIGHT, 0xFF6A6A6A, 0xFF404040),
                });
            }
            // The glow advances one unit every 2 ms: 600 ms after it began, its value is 300.
            DnDlgSetControlData(KEY_GLOW, (now - m_connectedTime) / 2);
            value = ITRACK_MAX;
        } else {
            value = DnSplashConnectingValue(now - m_start);
        }
        // m_value starts at 0xFFFFFFFF, which is no bar position, so the first value is passed on
        // even when it is 0.
        if (value != m_value) {
            m_value = value;
            DnDlgSetControlData(KEY_BAR, value);
        }
        AlertWndUpdate();
        return m_connected && now - m_connectedTime >= DN_SPLASH_GLOW_MS;
    }
    void UpdateBar(unsigned state, const FileCliProgress& progress) {
        DownloadTrackInfo info;
        ITrackPoll(state, progress, &info);
        if (m_barShown && info.signature == m_signature)
            return;
        m_barShown = true;
        m_signature = info.signature;
        DnDlgSetControlData(KEY_BAR, info.value);
        AlertWndUpdate();
    }
    void ShowFolder() {
        char16_t shown[MAX_PATH];
        OsPathForDisplay(shown, MAX_PATH, TheSplashState().folder);
        // One UTF-16 unit needs at most three bytes in UTF-8, and a surrogate pair needs four for
        // its two units, so three bytes per unit are enough for a full path with its terminator.
        char path[MAX_PATH * 3];
        StrToUtf8(path, shown, sizeof(path));
        const DnImage& folderIcon = DnArtGet(DN_ART_FOLDER);
        Layout({
            DnCtlShadeCreate(0, {0, 214, 512, 298}, DnArtGet(DN_ART_SHADE_BAND)),
            AlertPanelCreate(0, {18, 230, 406, 256}, 0xFFF4F4F0),
            DnCtlFrameCreate(0, {18, 230, 406, 256}, DN_DLG_BAR),
            DnCtlImageCreate(0,
                             DnCtlCenter({22, 234, 38, 252}, int(folderIcon.width),
                                         int(folderIcon.height), DN_DLG_WIDTH, DN_DLG_HEIGHT),
                             folderIcon),
            AlertTextCreate(0, {42, 234, 402, 252}, DN_DLG_BLACK, 0, path),
            AlertButtonCreate(KEY_CHANGE, {417, 230, 496, 254}, DN_DLG_BUTTON_FACE, DN_DLG_BLACK, 0,
                              ConstTxtEmbGet(TEXT_CHANGE)),
            AlertButtonCreate(KEY_FOLDER_OK, {417, 258, 496, 282}, DN_DLG_BUTTON_FACE, DN_DLG_BLACK,
                              ALERT_CTL_DEFAULT, ConstTxtEmbGet(DN_TEXT_OK)),
            DnCtlImageCreate(0, LOGO_RECT, DnArtGet(DN_ART_LOGO_SMALL)),
        });
        m_phase = INST_FOLDER;
    }
    void ShowDownloading(InstallerPhase phase) {
        Layout({
            DnCtlProgressCreate(KEY_BAR, BAR_RECT, DN_DLG_BAR),
            AlertTextCreate(0, BAR_TEXT_RECT, DN_DLG_LIGHT, DN_DLG_TEXT_LARGE,
                            ConstTxtEmbGet(TEXT_DOWNLOADING)),
            DnCtlImageCreate(0, LOGO_RECT, DnArtGet(DN_ART_LOGO_SMALL)),
        });
        // Layout has just made a new bar without a value. Clearing the flag makes UpdateBar fill
        // it even if the progress signature has not changed since the old bar.
        m_barShown = false;
        m_phase = phase;
    }
    void ShowFailure(bool installation) {
        DnDlgClearControls();
        DnDlgAddBackground();
        DnDlgAddErrorPanel(ConstTxtEmbGet(installation ? TEXT_INSTALL_FAILED : TEXT_CONNECT_FAILED),
                           458, KEY_INSTALL_FAILURE_OK, 0);
        if (installation)
            AlertWndAddControls({DnCtlImageCreate(0, LOGO_RECT, DnArtGet(DN_ART_LOGO_SMALL))});
        m_phase = installation ? INST_INSTALL_FAILURE : INST_FAILURE;
    }

    unsigned m_phase = INST_NONE;
    bool m_animating = false;
    bool m_connected = false;
    uint32_t m_start = 0;
    uint32_t m_connectedTime = 0;
    uint32_t m_value = 0xFFFFFFFF;
    bool m_barShown = false;
    uint32_t m_signature = 0;
};

// The program folder must take the new program: a file beside the program is created
// and closed. False when the run must end (the user lacks the rights).
bool TestProgramFolder() {
    char16_t program[MAX_PATH];
    // With no program path there is nothing to probe, and that alone does not stop the run.
    if (!SplashHooks().programFile(program, MAX_PATH))
        return true;
    for (const char16_t* ext : {u".tmp", u".000"}) {
        char16_t probe[MAX_PATH];
        PathSetExt(probe, program, ext, MAX_PATH);
        unsigned error = FILE_SUCCESS;
        HFile file = FileOpen(probe, FILE_OPEN_WRITE, &error);
        if (file)
            HandleClose(file);
        // Only a denied access counts against the folder, and then the admin check decides. Any
        // other error moves on to the second extension, and if that fails in the same way the
        // folder is still accepted.
        if (error == FILE_ERROR_ACCESS_DENIED && !file)
            return SplashHooks().checkAdmin();
        if (file || error == FILE_SUCCESS) {
            OsGrantEveryoneAccess(probe);
            return true;
        }
    }
    return true;
}

// The cast holds because DnSplashRun is the only place that sets the window, and both classes it
// creates derive from CSplashWnd. The result is null while no window exists.
CSplashWnd* Window() {
    return static_cast<CSplashWnd*>(TheSplashState().window);
}

// Asks again when the file client's own progress says it finished or failed meanwhile.
template <typename Ask> unsigned AskState(Ask ask) {
    unsigned state = ask();
    // Both comparisons rely on the order of the state values: those up to CONNECTED are still in
    // progress, and the finished and failed ones lie above it. Asking again saves the caller from
    // acting on an answer that went out of date during the call.
    if (state < FILECLI_STATE_COMPLETE) {
        FileCliProgress progress;
        if (FileCliGetProgress(&progress) > FILECLI_STATE_CONNECTED)
            state = ask();
    }
    return state;
}

// One poll of a running task: the run moves on when it completes, and fails when no
// server is left.
unsigned PollTask(uint32_t task, unsigned done, unsigned* run) {
    // The client is updated before the question, so the answer includes what this pass received.
    // While the task is still going, *run is left alone and the caller polls again on its next
    // pass.
    FileCliUpdate();
    const unsigned state = AskState([task] { return FileCliGetTaskState(task); });
    if (state == FILECLI_STATE_CONNECT_FAILURE)
        *run = RUN_FAILED;
    else if (state == FILECLI_STATE_COMPLETE)
        *run = done;
    return state;
}

// Common way out once the run is under way: tracking stops in every case, and the window goes
// unless the caller keeps it. Passing the answer through lets callers return in one statement.
bool EndRun(bool answer, bool keepWindow) {
    ITrackStop();
    if (!keepWindow)
        DnSplashDestroyWindow();
    return answer;
}

// Without a screen nobody sees the window say why the start ends: the error stream does.
void SayHeadless(const char* why) {
    if (!GdiWndIsHeadless())
        return;
    std::fprintf(stderr, "Halvorn: %s\n", why);
    std::fflush(stderr);
}

// Every id a program download stored: the program's own, the program base id the file client
// linked it under, and their saved copies. A refused program keeps none of them.
void DeleteProgramFile(ExeArchive* archive, uint32_t fileId) {
    for (uint32_t id : {fileId, FILECLI_BASE_PROGRAM, fileId | FC_SAVED_ID_BIT,
                        FILECLI_BASE_PROGRAM | FC_SAVED_ID_BIT}) {
        uint32_t low = 0, high = 0;
        // Each pass deletes both reported ids and asks again, so the loop ends only when the
        // archive reports no range for this id. The id itself goes last.
        while (ExeArchiveGetIdRange(archive, id, &low, &high)) {
            ExeArchiveDelete(archive, low);
            ExeArchiveDelete(archive, high);
        }
        ExeArchiveDelete(archive, id);
    }
}

// Nobody can see a headless run's window wait for a file server: it gives up where the
// window's connecting bar runs out.
constexpr uint32_t DN_HEADLESS_SERVER_WAIT_MS = 45169;
// Zero selects DN_HEADLESS_SERVER_WAIT_MS.
uint32_t s_serverWaitMs = 0;

// Headless, a run without a file server says so and ends instead of waiting for ever (a
// server lost after the connection, or one whose answers the client refuses, sends the file
// client back to looking for one).
class CServerWait {
public:
    // False when the run is to end.
    bool Note(unsigned state) {
        // Reaching a server clears the clock, so the limit applies to each search by itself and
        // not to all of them added up. m_connected stays set, which lets a later search be
        // reported as a lost server.
        if (state == FILECLI_STATE_CONNECTED || state == FILECLI_STATE_COMPLETE) {
            m_since = 0;
            m_connected = true;
            return true;
        }
        if (state != FILECLI_STATE_RESOLVING && state != FILECLI_STATE_CONNECTING)
            return true;
        const uint32_t now = ExeTimeGetMs();
        if (!m_since) {
            // Zero in m_since means that no wait is running, so the lowest bit is set to keep a
            // clock reading of 0 from looking like that.
            m_since = now | 1;
            if (m_connected)
                SayHeadless("the file server was lost; looking for a file server again");
            return true;
        }
        // The wait is timed with a screen too, but only a headless run is ended by it.
        const uint32_t limit = s_serverWaitMs ? s_serverWaitMs : DN_HEADLESS_SERVER_WAIT_MS;
        if (!GdiWndIsHeadless() || now - m_since < limit)
            return true;
        char why[160];
        // The limit is rounded up to whole seconds: 45169 ms gives (45169 + 999) / 1000 = 46.
        std::snprintf(why, sizeof why,
                      "no file server answered for %u s (lost, refused or unreachable): the "
                      "start ends",
                      (limit + 999) / 1000);
        SayHeadless(why);
        return false;
    }

private:
    uint32_t m_since = 0;
    bool m_connected = false;
};

// A downloaded program file stays in the archive only once its signature was checked: one
// the run ends without checking is deleted, so no later start can take unchecked code. The
// download may still be writing it: the file client lets go of its streams first.
class CUncheckedProgram {
public:
    // Runs on every return from DnSplashRun after the object is made, so no exit path has to
    // remember the clean-up. It does nothing if no program was requested or if the check has taken
    // over.
    ~CUncheckedProgram() {
        if (!m_fileId || m_checked)
            return;
        FileCliDiscardProgram(m_task);
        ExeArchive* archive = DnArchiveGetInterface();
        if (archive && ExeArchiveStreamExists(archive, m_fileId, 0))
            LogMsgA(2, "Program file %#x was never checked; deleted", m_fileId);
        if (archive)
            DeleteProgramFile(archive, m_fileId);
    }
    void Requested(uint32_t fileId, uint32_t task) {
        m_fileId = fileId;
        m_task = task;
    }
    void Checked() { m_checked = true; }

private:
    uint32_t m_fileId = 0;
    uint32_t m_task = 0;
    bool m_checked = false;
};

// Copies the program's stream out of the archive, so the bytes stay valid after the unlock and
// close. *present is true only for a stream that could be locked and holds at least one byte; an
// empty stream counts as missing.
std::vector<uint8_t> ReadProgramFile(ExeArchive* archive, uint32_t fileId, bool* present) {
    std::vector<uint8_t> out;
    bool opened = false;
    *present = false;
    if (!ExeArchiveStreamExists(archive, fileId, 0) ||
        !ExeArchiveOpenStream(archive, fileId, 0, FILE_OPEN_READ, &opened))
        return out;
    uint32_t bytes = 0;
    if (const uint8_t* data = ExeArchiveLockStream(archive, fileId, 0, &bytes)) {
        out.assign(data, data + bytes);
        ExeUnlock(data);
        *present = bytes != 0;
    }
    ExeArchiveCloseStream(archive, fileId, 0, &opened);
    return out;
}

} // namespace

void DnSplashSetServerWaitMs(uint32_t ms) {
    s_serverWaitMs = ms;
}

// Null restores the real hooks. The pointer is kept, not the contents, so the caller's structure
// must outlive its use.
void DnSplashSetHooks(const DnSplashHooks* hooks) {
    TheSplashState().hooks = hooks ? hooks : &REAL_SPLASH_HOOKS;
}

DnDlg* DnSplashWindow() {
    return TheSplashState().window;
}

// May be called with no window. Clearing the pointer lets DnSplashRun create a new window later
// and makes DnSplashWindow return null until then.
void DnSplashDestroyWindow() {
    SplashState& state = TheSplashState();
    if (!state.window)
        return;
    state.window->DnDlgDestroy();
    delete state.window;
    state.window = nullptr;
}

// Counts steps whose cost in time keeps growing, so the bar slows down as it fills. c is the cost
// of a step in 1/4096 ms; it starts at 4000 and grows by c / 1024 each step, while c / 4096 whole
// milliseconds come off e. At 1 ms the first 32 steps take nothing off and raise c by 3 each, to
// 4096. Step 33 takes the millisecond, e becomes 0, and the result is 33 as long as ITRACK_MAX - 1
// is no lower.
unsigned DnSplashConnectingValue(uint32_t elapsedMs) {
    int64_t e = elapsedMs;
    if (e * 4096 < 4000)
        return 0;
    int64_t c = 4000;
    unsigned i = 0;
    // The loop continues only while e * 4096 is at least c, so taking off c / 4096 cannot make e
    // negative. The 64-bit type is needed for that product: the largest elapsed time times 4096
    // takes 44 bits.
    while (i < ITRACK_MAX) {
        e -= c / 4096;
        c += c / 1024;
        ++i;
        if (e * 4096 / c == 0)
            break;
    }
    // The loop runs out after about 45 s: the bar stays one short of full until connected.
    return std::min(i, ITRACK_MAX - 1);
}

// Installs or patches from the downloaded file and returns false when it is missing, refused or
// not installed. It relies on the folder and mode that DnSplashRun stored in SplashState.
bool DnSplashInstallProgram(uint32_t fileId, unsigned restartOption) {
    ExeArchive* archive = DnArchiveGetInterface();
    bool present = false;
    std::vector<uint8_t> file = ReadProgramFile(archive, fileId, &present);
    if (!present) {
        // A failed write or a repaired archive: nothing to install.
        LogMsgA(2, "Program file %#x is missing from the archive", fileId);
        return false;
    }
    unsigned imageBytes = 0;
    // The check and the hooks work on the same copy in memory, so later changes to the archive
    // cannot alter what was verified. The hooks get imageBytes, the length set by the check, and
    // not the size of the whole file.
    if (!SignVerifyProgram(file.data(), unsigned(file.size()), &imageBytes)) {
        LogMsgA(2, "Program file %#x carries no valid release signature; deleted", fileId);
        DeleteProgramFile(archive, fileId);
        SayHeadless("the file server offers a newer program, but it carries no valid release "
                    "signature: it was deleted and not started");
        return false;
    }
    char16_t target[MAX_PATH];
    PathJoin(target, TheSplashState().folder, ProductGetShortName(), MAX_PATH);
    const bool imageFlag = restartOption != 0;
    // The install hook's result decides whether the caller shows a failure. The patch path reports
    // success as soon as its hook returns.
    if (TheSplashState().install)
        return SplashHooks().install(file.data(), imageBytes, target, imageFlag);
    SplashHooks().patch(file.data(), imageBytes, target, imageFlag);
    SayHeadless("the file server offers a newer program; it was checked and starts in place of "
                "this run");
    return true;
}

// Returns true only when the content manifest is complete and image is false. A refusal, a
// failure, a closed window and a handover to a new program all return false, and so does a
// finished image run.
bool DnSplashRun(bool install, bool image, bool copyFromDisc, unsigned restartOption) {
    SplashState& s = TheSplashState();
    s.install = install;
    if (install && !SplashHooks().checkAdmin())
        return false;
    SplashHooks().defaultFolder(MAX_PATH, s.folder);

    unsigned run = RUN_WAIT_PROGRAM_ID;
    unsigned state = FILECLI_STATE_RESOLVING;
    uint32_t task = 0;
    bool haveTask = false;
    uint32_t programId = 0;
    CUncheckedProgram unchecked;
    CServerWait serverWait;
    for (;;) {
        const unsigned before = run;
        switch (run) {
        case RUN_WAIT_PROGRAM_ID:
            FileCliUpdate();
            state = AskState([&] { return FileCliGetProgramFileId(&programId); });
            if (state == FILECLI_STATE_CONNECT_FAILURE) {
                run = RUN_FAILED;
            } else if (state == FILECLI_STATE_COMPLETE) {
                // Any difference counts as newer, so a server offering an older program also
                // replaces this one. An installer run downloads the program even when the ids
                // match, since the program is what it installs.
                const bool newer = programId != ConstProgramFileId();
                if (newer && !TestProgramFolder()) {
                    SayHeadless("the file server offers a newer program, but the program's "
                                "folder cannot take it");
                    return EndRun(false, false);
                }
                run = !install && !newer ? RUN_BEFORE_CONTENT : RUN_PROGRAM;
            }
            break;
        case RUN_PROGRAM:
            if (!haveTask) {
                task = FileCliRequestProgram();
                haveTask = true;
                // Registered as soon as it is requested, so a download cut short halfway is
                // cleaned up too.
                unchecked.Requested(programId, task);
            }
            state = PollTask(task, RUN_INSTALL, &run);
            break;
        case RUN_BEFORE_CONTENT:
            if (install || copyFromDisc) {
                // The window is closed while the disc is copied. If the copy succeeds, the block
                // after the switch creates a new one in the same pass.
                DnSplashDestroyWindow();
                if (!DnArchiveCopyFromDisc())
                    return EndRun(false, false);
            }
            run = RUN_MANIFEST;
            break;
        case RUN_MANIFEST:
            if (!haveTask) {
                unsigned count = 0;
                const uint32_t* ids = ConstManifestGet(MANIFEST_CONTENT, &count);
                task =
                    FileCliRequest(ids, count, REQUEST_PRIORITY | (image ? FILECLI_FLAG_ALL : 0));
                haveTask = true;
            }
            state = PollTask(task, RUN_DONE, &run);
            break;
        default:
            break;
        }
        // A request belongs to the state that made it, so leaving that state frees the slot for a
        // new one.
        if ((before == RUN_PROGRAM || before == RUN_MANIFEST) && run != before)
            haveTask = false;
        // Created after the first step, and again after a disc copy has closed it. A new window
        // goes with a new start of the progress tracking.
        if (!s.window) {
            s.window = install ? static_cast<DnDlg*>(new CInstallerWnd) : new CPatchWnd;
            s.window->DnDlgInit(ConstTxtEmbGet(DN_TEXT_PRODUCT), DN_DLG_WIDTH, DN_DLG_HEIGHT, 1);
            ITrackStart(false, false);
            // Nobody sees the window: say what the run waits for.
            if (GdiWndIsHeadless()) {
                char domain[DNS_BASE_NAME_CHARS];
                DnsGetBaseName(0, domain, DNS_BASE_NAME_CHARS);
                std::fprintf(stderr,
                             "Connecting to the file servers (File1 to File%u under %s)...\n",
                             FC_HOST_NAMES, domain);
            }
        }
        ASSERTMSG(state != unsigned(-1), "state != (EFileCliState)-1");
        if (!serverWait.Note(state))
            return EndRun(false, false);
        FileCliProgress progress{};
        FileCliGetProgress(&progress);
        // The window has the last word: it returns false once a failure was acknowledged or its
        // pump reports the end, whatever step the run has reached.
        if (!s.window->DnDlgUpdateState(state, progress)) {
            SayHeadless(run == RUN_FAILED ? "the start ended at the file server's failure"
                                          : "the start ended before its files were current");
            return EndRun(false, false);
        }
        if (run == RUN_INSTALL) {
            // The download may finish while the installer still asks for its folder. The run then
            // waits here, since the target path is built from that folder.
            if (s.window->DnDlgReady()) {
                // This comes before the install call because that call settles the file's fate
                // itself. Left unmarked, a verified program would be deleted when the run returns.
                unchecked.Checked(); // checked now, and deleted here when refused
                if (DnSplashInstallProgram(programId, restartOption))
                    return EndRun(false, false);
                Window()->ShowInstallFailure();
                run = RUN_FAILED;
            }
        } else if (run == RUN_DONE) {
            s.window->AlertWndSetDirty();
            s.window->AlertWndUpdate();
            // The window stays until the interface is up.
            return EndRun(!image, true);
        }
        DnSleep(DN_DLG_SLEEP_MS);
    }
}

namespace {

constexpr unsigned TEXT_INSTALLED_AT = 0;
constexpr unsigned TEXT_WHAT_TO_DO = 1;
constexpr unsigned TEXT_CAFE = 2;
constexpr unsigned TEXT_RUN_HERE = 3;
constexpr unsigned TEXT_REINSTALL = 4;
constexpr unsigned TEXT_UNINSTALL = 5;
constexpr unsigned TEXT_PATCH = 6;

constexpr uint32_t CHOICE = 0xFFC8C8C8;
constexpr uint32_t CAFE_RED = 0xFFCF0000;

// The key of the pressed choice is kept for the loop in DnSplashPrompt; 0 means nothing was chosen
// yet, so no choice may use key 0.
class CPromptWnd : public DnDlg {
public:
    void DnDlgActivated(uint32_t key) override { m_key = key; }
    uint32_t m_key = 0;
};

AlertCtl* Choice(uint32_t key, int top, unsigned text) {
    return DnCtlChoiceCreate(key, {28, top, 484, top + 20}, CHOICE, DN_DLG_WHITE,
                             ALERT_TEXT_SIZE_18, 0, ConstTxtEmbGet(text));
}

} // namespace

// Asks what to do with an existing installation. With uninstall set, the first choice is left out
// and only reinstalling and uninstalling are offered; cafe changes the heading, its colour and the
// text of the first choice, but not what that choice returns.
unsigned DnSplashPrompt(const char16_t* location, bool uninstall, bool cafe) {
    ASSERTMSG(location, "location");
    char16_t shown[MAX_PATH];
    OsPathForDisplay(shown, MAX_PATH, location);
    char path[MAX_PATH * 3];
    StrToUtf8(path, shown, sizeof(path));
    CPromptWnd window;
    window.DnDlgInit(ConstTxtEmbGet(DN_TEXT_PRODUCT), DN_DLG_WIDTH, DN_DLG_HEIGHT, 1);
    window.DnDlgAddBackground();
    window.AlertWndAddControls({
        AlertTextCreate(0, {28, 190, 484, 208}, DN_DLG_LIGHT, ALERT_TEXT_BOLD,
                        ConstTxtEmbGet(TEXT_INSTALLED_AT)),
        AlertTextCreate(0, {28, 208, 484, 226}, DN_DLG_WHITE, 0, path),
    });
    if (uninstall) {
        window.AlertWndAddControls({
            AlertTextCreate(0, {28, 234, 484, 254}, DN_DLG_LIGHT, ALERT_TEXT_BOLD,
                            ConstTxtEmbGet(TEXT_WHAT_TO_DO)),
        });
    } else {
        window.AlertWndAddControls({
            AlertTextCreate(0, {28, 234, 484, 254}, cafe ? CAFE_RED : DN_DLG_LIGHT, ALERT_TEXT_BOLD,
                            ConstTxtEmbGet(cafe ? TEXT_CAFE : TEXT_WHAT_TO_DO)),
            Choice(1, 262, cafe ? TEXT_PATCH : TEXT_RUN_HERE),
        });
    }
    window.AlertWndAddControls({Choice(2, 286, TEXT_REINSTALL), Choice(3, 310, TEXT_UNINSTALL)});
    // Ends at the first choice or when the pump reports that the window is done. In the second
    // case the key is still 0 and the answer below is DOWNLOAD_INSTALL_QUIT.
    while (!window.m_key) {
        if (!window.DnDlgPump(true))
            break;
    }
    window.DnDlgDestroy();
    switch (window.m_key) {
    case 1:
        return DOWNLOAD_INSTALL_RUN_INSTALLED;
    case 2:
        return DOWNLOAD_INSTALL_RUN_HERE;
    case 3:
        return DOWNLOAD_INSTALL_UNINSTALL;
    default:
        return DOWNLOAD_INSTALL_QUIT;
    }
}
