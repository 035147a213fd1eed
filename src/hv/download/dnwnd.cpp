// The archive's windows: repair progress while the archive repairs itself at open, the
// error window, and the first-install copy of content from installation discs.
#include "hv/download/dnarchive.h"

#include "base/file/exearchive.h"
#include "base/os/win32/install/installapi.h"
#include "base/os/win32/ospath.h"
#include "base/os/win32/path.h"
#include "base/rtl/log.h"
#include "base/rtl/product.h"
#include "base/rtl/str.h"
#include "base/services/profile.h"
#include "hv/const/consttxt.h"
#include "hv/dnctl/dnctl.h"
#include "hv/download/dndlg.h"
#include "hv/download/dntrack.h"
#include "platform/gdi/gdiwnd.h"

#include <algorithm>
#include <cstdio>

namespace {

constexpr unsigned TEXT_REPAIRING = 7;
constexpr unsigned TEXT_INSTALLING = 24;
constexpr unsigned TEXT_INSERT_DISC = 25;
constexpr unsigned TEXT_VIRUS_SCANNER = 26;

constexpr uint32_t TEXT_BOLD = ALERT_TEXT_BOLD;                            // 32
constexpr uint32_t TEXT_LARGE_WRAP = ALERT_TEXT_SIZE_22 | ALERT_TEXT_WRAP; // 272

// Keys need to differ only within one window. The repair window has no OK button, so its bar can
// share key 1, while the disc window shows a percent bar and an OK button and needs two keys.
// Controls that are never addressed use 0.
constexpr uint32_t KEY_OK = 1;
constexpr uint32_t KEY_REPAIR_BAR = 1;
constexpr uint32_t KEY_DISC_PERCENT = 2;

// Limits redrawing only; OnCopy still pumps messages on every call.
constexpr uint32_t COPY_REFRESH_MS = 500;

// A window that ends when its OK is pressed.
class COkWnd : public DnDlg {
public:
    // Runs from inside the pump, so it only records the press and WaitForOk acts on it afterwards.
    void DnDlgActivated(uint32_t key) override {
        if (key == KEY_OK)
            m_ok = true;
    }
    void DnDlgDeviceArrived() override { m_arrived = true; }

    bool m_ok = false;
    bool m_arrived = false;
};

// Not an owner with a destructor: a window still open at exit would be destroyed after the
// window system, so the open closes it itself (DnArchiveEndRepair).
DnDlg*& RepairWindow() {
    // Returned by reference, so that the repair functions can both fill and clear the one pointer.
    // Null means no repair window is open.
    static DnDlg* s_window = nullptr;
    return s_window;
}

// Pumps without waiting, sleeping between pumps, until OK (or a device, when asked);
// false when the window closed.
bool WaitForOk(COkWnd& window, bool deviceEnds) {
    // A press or an arrival left over from an earlier prompt would otherwise end this one at once.
    window.m_ok = false;
    window.m_arrived = false;
    while (!window.m_ok && !(deviceEnds && window.m_arrived)) {
        // Checked before the flags, so closing wins even if OK was pressed in the same pump.
        if (!window.DnDlgPump(false, true))
            return false;
        DnSleep(DN_DLG_SLEEP_MS);
    }
    return true;
}

class CDiscWnd : public COkWnd {
public:
    // Also serves to take a prompt away: it drops every control and lays out the copy view again,
    // then puts the last percentage back into the new bar.
    void Build() {
        DnDlgClearControls();
        DnDlgAddBackground();
        AlertWndAddControls({
            AlertTextCreate(0, {28, 234, 484, 254}, DN_DLG_LIGHT, TEXT_BOLD,
                            ConstTxtEmbGet(TEXT_INSTALLING)),
            DnCtlPercentCreate(KEY_DISC_PERCENT, {28, 254, 484, 278}, DN_DLG_BAR, DN_DLG_LIGHT),
            AlertTextCreate(0, {56, 310, 484, 350}, DN_DLG_LIGHT, DN_DLG_TEXT_BOLD_WRAP,
                            ConstTxtEmbGet(TEXT_VIRUS_SCANNER)),
        });
        DnDlgSetControlData(KEY_DISC_PERCENT, m_percent);
    }

    // Asks for disc i over a band of the background; true to read the disc again.
    bool AskDisc(unsigned disc) {
        char text[256];
        StrPrintfA(text, sizeof(text), ConstTxtEmbGet(TEXT_INSERT_DISC), disc);
        // Added on top of the copy view without clearing it. The band spans rows 230 to 360 and so
        // hides the texts and the bar, which lie between 234 and 350.
        AlertWndAddControls({
            DnCtlPatternCreate(0, {0, 230, 512, 360}, DN_DIALOG_PATTERN,
                               unsigned(std::size(DN_DIALOG_PATTERN))),
            AlertTextCreate(0, {28, 250, 484, 300}, DN_DLG_LIGHT, TEXT_LARGE_WRAP, text),
            AlertButtonCreate(KEY_OK, {350, 308, 484, 332}, DN_DLG_BUTTON_FACE, DN_DLG_BLACK,
                              ALERT_CTL_DEFAULT, ConstTxtEmbGet(DN_TEXT_OK)),
        });
        // The same prompt ends on OK or on a device arrival. Neither proves that the right disc is
        // in, so the caller has to read it again.
        if (!WaitForOk(*this, true))
            return false;
        Build();
        return true;
    }

    uint32_t m_percent = 0;
};

// Filled once, from the first disc profile that can be read, even if that disc is not the one
// wanted. Later discs must carry the same chapter.
struct DiscSeries {
    bool known = false;
    uint64_t seriesBytes = 1;
    unsigned discCount = 1;
    unsigned chapter = 0;
};

// Lives on the stack for the import of one disc. The window is borrowed, and position is the sum
// of the sizes of the discs before this one.
struct CopyProgress {
    CDiscWnd* window;
    uint64_t discBytes;
    uint64_t position;
    uint64_t seriesBytes;
    uint32_t lastShown;
    bool shown;
};

bool OnCopy(void* context, uint64_t done, uint64_t total) {
    CopyProgress& copy = *static_cast<CopyProgress*>(context);
    const uint32_t now = DnNow();
    // The first call draws whatever the clock says. The unsigned difference stays right when the
    // millisecond counter wraps.
    if (!copy.shown || now - copy.lastShown >= COPY_REFRESH_MS) {
        copy.shown = true;
        copy.lastShown = now;
        const double series = double(copy.seriesBytes);
        const double part = total ? double(done) / double(total) : 1.0;
        // The disc's share is weighted by its size in the series. Halfway through a 2000-byte disc
        // after 1000 of 3000 bytes: 0.5 x 2000 / 3000 + 1000 / 3000 is 66.7%, shown as 66. The
        // sizes come from the disc profile and need not add up, hence the cap.
        const double percent = std::min(
            100.0,
            (part * double(copy.discBytes) / series + double(copy.position) / series) * 100.0);
        copy.window->m_percent = uint32_t(percent);
        copy.window->DnDlgSetControlData(KEY_DISC_PERCENT, copy.window->m_percent);
        copy.window->AlertWndUpdate();
    }
    // False once the window is closed, which is how the user cancels a running copy.
    return copy.window->DnDlgPump(false);
}

void DiscArchivePath(const char16_t* source, unsigned disc, char16_t path[MAX_PATH]) {
    char16_t name[MAX_PATH];
    // The first disc's archive carries no number: for the short name Hv the files are Hv.dat,
    // Hv2.dat and so on.
    if (disc > 1)
        StrPrintf(name, MAX_PATH, u"%s%u.dat", ProductGetShortName(), disc);
    else
        StrPrintf(name, MAX_PATH, u"%s.dat", ProductGetShortName());
    PathJoin(path, source, name, MAX_PATH);
}

// Reads the disc profile; true when it names disc i of the remembered series.
bool ReadDisc(const char16_t* source, unsigned disc, DiscSeries* series, uint64_t* discBytes) {
    char16_t path[MAX_PATH];
    // The source is the folder with the archives; the profile lies one level above it, at the root
    // of the disc.
    PathJoin(path, source, u"..\\CDROM.ini", MAX_PATH);
    HProfile profile = ProfileCreate();
    bool match = false;
    if (ProfileAddFile(profile, path)) {
        // The last argument picks a value from a comma-separated entry. "Disc=1,2" is disc 1 of 2,
        // and "Bytes=1000,3000" is 1000 bytes here out of 3000 in the series.
        const unsigned number = ProfileGetUnsigned(profile, u"CDROM", u"Disc", 1, 0);
        const unsigned chapter = ProfileGetUnsigned(profile, u"CDROM", u"Chapter", 0, 0);
        if (!series->known) {
            series->known = true;
            series->seriesBytes = ProfileGetUnsigned(profile, u"CDROM", u"Bytes", 1, 1);
            series->discCount = ProfileGetUnsigned(profile, u"CDROM", u"Disc", 1, 1);
            series->chapter = chapter;
        }
        *discBytes = ProfileGetUnsigned(profile, u"CDROM", u"Bytes", 1, 0);
        match = number == disc && chapter == series->chapter;
    }
    HandleClose(profile);
    return match;
}

} // namespace

void DnArchiveOnRepair(uint32_t done, uint32_t total) {
    DnDlg*& window = RepairWindow();
    if (done != total) {
        // Created on the first unfinished report, so a repair that reports only its end never
        // shows a window.
        if (!window) {
            window = new DnDlg;
            window->DnDlgInit(ConstTxtEmbGet(DN_TEXT_PRODUCT), DN_DLG_WIDTH, DN_DLG_HEIGHT, 1);
            window->DnDlgAddBackground();
            window->AlertWndAddControls({
                DnCtlProgressCreate(KEY_REPAIR_BAR, {80, 330, 404, 334}, DN_DLG_BAR),
                AlertTextCreate(0, {80, 298, 404, 326}, DN_DLG_LIGHT, DN_DLG_TEXT_LARGE,
                                ConstTxtEmbGet(TEXT_REPAIRING)),
            });
        }
        // Widened to 64 bits because done x 4096 overflows 32 bits from 1048576 on. For 5 of 10
        // the bar gets 2048.
        window->DnDlgSetControlData(KEY_REPAIR_BAR,
                                    total ? uint32_t(uint64_t(done) * ITRACK_MAX / total) : 0);
        window->AlertWndUpdate();
        window->DnDlgPump(false);
        return;
    }
    if (!window)
        return;
    // Draws the full bar once before the window goes.
    window->DnDlgSetControlData(KEY_REPAIR_BAR, ITRACK_MAX);
    window->AlertWndUpdate();
    window->DnDlgPump(false);
    DnArchiveEndRepair();
}

void DnArchiveEndRepair() {
    DnDlg*& window = RepairWindow();
    if (!window)
        return;
    window->DnDlgDestroy();
    delete window;
    // Lets a second call do nothing and a later repair open a new window.
    window = nullptr;
}

void DnErrorWindow(const char* message) {
    COkWnd window;
    window.DnDlgInit(ConstTxtEmbGet(DN_TEXT_PRODUCT), DN_DLG_WIDTH, DN_DLG_HEIGHT, 1);
    window.DnDlgAddBackground();
    window.DnDlgAddErrorPanel(message, 476, KEY_OK, ALERT_CTL_DEFAULT);
    // OK and closing the window both just end it, so the result is not needed; a device arrival
    // does not end it.
    WaitForOk(window, false);
    window.DnDlgDestroy();
}

bool DnArchiveCopyFromDisc() {
    char16_t source[MAX_PATH] = {};
    InstallGetCdPath(source, MAX_PATH);
    // Having no installation source is not a failure: there is nothing to copy, and no window
    // appears.
    if (!source[0])
        return true;
    CDiscWnd window;
    window.DnDlgInit(ConstTxtEmbGet(DN_TEXT_PRODUCT), DN_DLG_WIDTH, DN_DLG_HEIGHT, 1);
    window.Build();
    DiscSeries series;
    uint64_t position = 0;
    bool done = false;
    bool canceled = false;
    for (unsigned disc = 1; !done && !canceled; ++disc) {
        uint64_t discBytes = 0;
        // A missing profile, another disc number and another chapter all lead to the same prompt,
        // repeated until the right disc is in or the window is closed.
        while (!ReadDisc(source, disc, &series, &discBytes)) {
            if (!window.AskDisc(disc)) {
                canceled = true;
                break;
            }
        }
        // The break above leaves only the inner loop.
        if (canceled)
            break;
        char16_t path[MAX_PATH];
        DiscArchivePath(source, disc, path);
        ExeArchive* content = nullptr;
        unsigned error = 0;
        // The profile may match while the archive cannot be opened; the same disc is then asked
        // for again.
        while (!(content = ExeArchiveOpen(path, FILE_OPEN_READ | FILE_OPEN_SHARED_READ, &error,
                                          nullptr))) {
            if (!window.AskDisc(disc)) {
                canceled = true;
                break;
            }
        }
        if (canceled)
            break;
        // The disc profile is outside input: a series smaller than the discs read so far
        // would make the progress run backwards.
        if (position >= series.seriesBytes) {
            LogMsgA(2, "Disc %u: series of %llu bytes is smaller than the discs before it", disc,
                    (unsigned long long)series.seriesBytes);
            // Keeps the total above position, by at least one byte even if the disc claims none.
            // This also replaces a series size of 0 on the first disc, by which OnCopy would
            // divide.
            series.seriesBytes = position + std::max<uint64_t>(discBytes, 1);
        }
        CopyProgress copy = {&window, discBytes, position, series.seriesBytes, 0, false};
        TArray<ArchiveFileRecord> records;
        ExeArchiveEnumFiles(content, &records);
        ExeArchiveImport(content, DnArchiveGetInterface(), &records, OnCopy, &copy, &canceled);
        // Released before the cancel check, so that both ways out give the archive back.
        ExeArchiveRelease(content);
        if (canceled)
            break;
        // The chapter is recorded only after the last disc's import, so a series cancelled earlier
        // leaves none behind.
        if (disc >= series.discCount) {
            InstallSetChapter(series.chapter);
            done = true;
        }
        position += discBytes;
    }
    // Finished and cancelled copies both end here. Discs imported before a cancel stay in the
    // archive.
    window.DnDlgDestroy();
    return !canceled;
}
