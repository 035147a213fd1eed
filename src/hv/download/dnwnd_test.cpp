// The archive's windows, headless: repair progress, the error window and the copy from
// installation discs. Discs are folders moved in and out of a "drive" folder that the
// registry names as the installation source; the test answers each prompt itself.
#include "hv/download/dnarchive.h"

#include "base/file/exearchive.h"
#include "base/os/win32/install/insttest.h"
#include "base/os/win32/osinputint.h"
#include "base/os/win32/osreg.h"
#include "hv/const/consttxt.h"
#include "hv/download/dndlg.h"
#include "hv/download/dntest.h"
#include "hv/download/dntrack.h"
#include "platform/gdi/gdibitmap.h"
#include "platform/gdi/gdiwnd.h"
#include "platform/os/osinputlayout.h"
#include "platform/os/osinputqueue.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <functional>
#include <string>
#include <thread>
#include <vector>

// Its own namespace, so batch-compiled test files never share helper names.
namespace dnwnd_test {

namespace {

using namespace insttest;
using namespace dntest;

uint32_t s_now = 1000;
constexpr DnClock SIM_CLOCK = {[] { return s_now; }, [](uint32_t ms) { s_now += ms; }};

// Pixels of the bar's colour along one row of the window's last picture.
int BarPixels(const DnDlg* window, int y, int from, int to) {
    const GdiBitmap* surface = GdiWndGetSurface(window->OsDialogGetWindow());
    if (!surface)
        return -1;
    int count = 0;
    for (int x = from; x < to; ++x) {
        const GdiColor c = GdiGetPixel(*surface, x, y);
        count += c.red == 0x46 && c.green == 0x46 && c.blue == 0x46;
    }
    return count;
}

std::u16string WindowsPath(const std::string& host) {
    char16_t path[MAX_PATH];
    OsPathFromPosix(path, MAX_PATH, host.c_str());
    return path;
}

void WriteUtf16(const std::string& path, const std::u16string& text) {
    FILE* f = std::fopen(path.c_str(), "wb");
    ASSERT_NE(f, nullptr);
    const char16_t mark = 0xFEFF;
    std::fwrite(&mark, 2, 1, f);
    std::fwrite(text.data(), 2, text.size(), f);
    std::fclose(f);
}

// The archive's file is closed by its I/O thread after the last release; a reader opening it
// before then finds it in use. Waits until no one holds it (the test's own machine may be
// busy), as a disc written beforehand would be.
void WaitUntilClosed(const std::string& path) {
    const int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC);
    ASSERT_GE(fd, 0) << path;
    for (int tries = 0; flock(fd, LOCK_EX | LOCK_NB) != 0 && tries < 60000; ++tries)
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    flock(fd, LOCK_UN);
    close(fd);
}

// An archive holding one small file per id.
void WriteArchive(const std::string& path, const std::vector<uint32_t>& ids) {
    unsigned error = 0;
    ExeArchive* archive = ExeArchiveOpen(WindowsPath(path).c_str(),
                                         FILE_OPEN_READ | FILE_OPEN_WRITE, &error, nullptr);
    ASSERT_NE(archive, nullptr) << error;
    for (uint32_t id : ids) {
        const std::string content = "content of " + std::to_string(id);
        bool opened = false;
        ExeArchiveWriteStream(archive, id, 0, content.data(), uint32_t(content.size()), 0, &opened);
        ExeArchiveCloseStream(archive, id, 0, &opened);
    }
    ExeArchiveSetAutoCommit(archive, true);
    ExeArchiveRelease(archive);
    WaitUntilClosed(path);
}

class DnWnd : public Prefix {
protected:
    void SetUp() override {
        Prefix::SetUp();
        m_env.emplace_back(new EnvScope("LC_ALL", "en_US.UTF-8"));
        GdiWndForceHeadless(true);
        GdiWndReset();
        OsWinReset();
        OsInputReset();
        s_now = 1000;
        DnSetClock(&SIM_CLOCK);
        DnDlgSetHook(PumpHook, nullptr);
    }
    void TearDown() override {
        OnPump() = nullptr;
        DnDlgSetHook(nullptr, nullptr);
        DnSetClock(nullptr);
        if (m_archive)
            DnArchiveRelease();
        DnArchiveSetPath(nullptr);
        GdiWndReset();
        OsWinReset();
        OsInputReset();
        std::filesystem::remove_all(m_root);
        Prefix::TearDown();
    }

    // Two discs of one series (chapter 3) beside an empty drive named as the source.
    void MakeDiscs() {
        const std::string program = m_root + "/Hv";
        WriteText(program, "program");
        for (unsigned disc : {1u, 2u}) {
            const std::string folder = m_root + "/disc" + std::to_string(disc);
            std::filesystem::create_directories(folder + "/setup");
            WriteUtf16(folder + "/CDROM.ini",
                       u"[CDROM]\r\nBytes=" + std::u16string(disc == 1 ? u"1000" : u"2000") +
                           u",3000\r\nDisc=" + std::u16string(disc == 1 ? u"1" : u"2") +
                           u",2\r\nChapter=3\r\n");
            if (disc == 1)
                WriteArchive(folder + "/setup/Hv.dat", {501, 502});
            else
                WriteArchive(folder + "/setup/Hv2.dat", {503});
        }
        OsRegKey* key =
            OsRegCreateKey(OS_REG_ROOT_USER, IInstallGetRegistryFolder(), OS_KEY_ALL_ACCESS);
        ASSERT_NE(key, nullptr);
        OsRegWriteString(key, u"Path", WindowsPath(program).c_str());
        OsRegWriteString(key, u"CD", WindowsPath(m_root + "/drive/setup").c_str());
        OsRegCloseKey(key);
        DnArchiveSetPath(WindowsPath(m_root + "/Hv.dat").c_str());
        ASSERT_TRUE(DnArchiveOpen(true));
        m_archive = true;
    }
    void Insert(unsigned disc) {
        std::filesystem::rename(m_root + "/disc" + std::to_string(disc), m_root + "/drive");
        m_inserted = disc;
    }
    void Eject() {
        std::filesystem::rename(m_root + "/drive", m_root + "/disc" + std::to_string(m_inserted));
        m_inserted = 0;
    }
    static std::string Chapter() {
        char16_t value[16];
        InstallReadRegString(u"Chapter 3", 16, value);
        return std::string(value, value + std::char_traits<char16_t>::length(value));
    }

    void CopyTwoDiscs(bool byDevice);

    bool m_archive = false;
    unsigned m_inserted = 0;
};

} // namespace

TEST_F(DnWnd, RepairProgressStepsThenCloses) {
    std::vector<int> bars;
    OnPump() = [&](DnDlg* window) { bars.push_back(BarPixels(window, 331, 80, 404)); };
    DnArchiveOnRepair(0, 10);
    DnArchiveOnRepair(5, 10);
    DnArchiveOnRepair(10, 10);
    EXPECT_EQ(bars, (std::vector<int>{0, 162, 324})) << "a 324-pixel bar in 4096ths";
    EXPECT_EQ(OsDialogGetActiveWindow(), 0u) << "closed when the repair is done";
    bars.clear();
    DnArchiveOnRepair(7, 7);
    EXPECT_TRUE(bars.empty()) << "nothing to close, nothing shown";
    // A repair that gives up never reports its end: the open closes the window itself.
    DnArchiveOnRepair(3, 10);
    EXPECT_NE(OsDialogGetActiveWindow(), 0u);
    DnArchiveEndRepair();
    EXPECT_EQ(OsDialogGetActiveWindow(), 0u) << "a repair window outlived the open";
}

TEST_F(DnWnd, ErrorWindowEndsOnOkReturnOrClose) {
    enum Answer { CLICK, RETURN, CLOSE, NOBODY };
    for (Answer answer : {CLICK, RETURN, CLOSE, NOBODY}) {
        SCOPED_TRACE(answer);
        bool shown = false;
        unsigned pumps = 0;
        OnPump() = [&](DnDlg* window) {
            if (pumps++)
                return;
            shown = Shows(window, "Something broke") && Shows(window, ConstTxtEmbGet(13));
            const uint32_t handle = window->OsDialogGetWindow();
            if (answer == CLICK)
                Click(window, 1);
            else if (answer == RETURN)
                GdiWndPostKeyPress(handle, VK_RETURN);
            else if (answer == CLOSE)
                GdiWndPostClose(handle);
        };
        if (answer == NOBODY)
            testing::internal::CaptureStderr();
        DnErrorWindow("Something broke");
        EXPECT_TRUE(shown);
        EXPECT_EQ(OsDialogGetActiveWindow(), 0u);
        if (answer == NOBODY) {
            // Headless, the window's message and its button go to stderr, once.
            const std::string said = testing::internal::GetCapturedStderr();
            EXPECT_EQ(said, "Without a display nobody can answer this window:\n"
                            "  Something broke\n  " +
                                std::string(ConstTxtEmbGet(13)) + "\n");
            EXPECT_TRUE(DnDlgAnyUnanswered()) << "the run is to end with a failure status";
        }
    }
}

TEST_F(DnWnd, NoInstallationSourceCopiesNothing) {
    DnArchiveSetPath(WindowsPath(m_root + "/Hv.dat").c_str());
    ASSERT_TRUE(DnArchiveOpen(true));
    m_archive = true;
    unsigned pumps = 0;
    OnPump() = [&](DnDlg*) { ++pumps; };
    EXPECT_TRUE(DnArchiveCopyFromDisc());
    EXPECT_EQ(pumps, 0u) << "no window without a source";
}

// Each answer runs in a test of its own: a second copy in one process would start from the
// first one's archive and registry state.
void DnWnd::CopyTwoDiscs(bool byDevice) {
    MakeDiscs();
    Insert(1);
    std::vector<std::string> prompts;
    std::string chapterAtPrompt = "unread";
    OnPump() = [&](DnDlg* window) {
        const std::string ask = "Please insert disc 2.";
        if (!Shows(window, ask) || m_inserted == 2)
            return;
        prompts.push_back(ask);
        chapterAtPrompt = Chapter();
        Eject();
        Insert(2);
        if (byDevice)
            OsWinPostMessage(window->OsDialogGetWindow(), WM_DEVICECHANGE, 0x8000, 0);
        else
            Click(window, 1);
    };
    EXPECT_TRUE(DnArchiveCopyFromDisc());
    EXPECT_EQ(prompts, std::vector<std::string>{"Please insert disc 2."});
    EXPECT_EQ(chapterAtPrompt, "") << "not recorded before the last disc";
    EXPECT_EQ(Chapter(), "1");
    for (uint32_t id : {501u, 502u, 503u})
        EXPECT_TRUE(ExeArchiveStreamExists(DnArchiveGetInterface(), id, 0)) << id;
}

TEST_F(DnWnd, TwoDiscSeriesByDeviceArrivalRecordsTheChapterAfterTheSecond) {
    CopyTwoDiscs(true);
}

TEST_F(DnWnd, TwoDiscSeriesByOkRecordsTheChapterAfterTheSecond) {
    CopyTwoDiscs(false);
}

TEST_F(DnWnd, WrongDiscIsAskedForAgainAndClosingCancels) {
    MakeDiscs();
    Insert(2); // the second disc first: disc 1 is asked for
    std::vector<std::string> prompts;
    OnPump() = [&](DnDlg* window) {
        for (const char* ask : {"Please insert disc 1.", "Please insert disc 2."}) {
            if (!Shows(window, ask) || (!prompts.empty() && prompts.back() == ask))
                continue;
            prompts.push_back(ask);
            if (prompts.size() == 1) {
                Eject();
                Insert(1);
                Click(window, 1);
            } else {
                GdiWndPostClose(window->OsDialogGetWindow()); // no second disc at hand
            }
        }
    };
    EXPECT_FALSE(DnArchiveCopyFromDisc()) << "cancelled";
    EXPECT_EQ(prompts,
              (std::vector<std::string>{"Please insert disc 1.", "Please insert disc 2."}));
    EXPECT_EQ(Chapter(), "") << "an unfinished series records no chapter";
    EXPECT_TRUE(ExeArchiveStreamExists(DnArchiveGetInterface(), 501, 0)) << "disc 1 was copied";
}

} // namespace dnwnd_test
