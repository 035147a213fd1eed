// Tests: the interface drawn in process on the headless 3-D device over the demo archive, as
// the program draws it (its fonts, texts, forms and art), with pictures and display lists taken
// as HV_CAPTURE takes them. The interface starts on a root of the test's own, so nothing of the
// pre-game scene draws beneath; a test adds its windows to that root and captures.
//
//   PictureTest          fixture: a live event context (preftest::PrefTest), the demo archive
//                        as the default archive, a windowed 1024 x 768 screen
//   Start()              the interface as the program starts it, the root and the listener
//   Next(body)           runs body in the next tick (16 ms later)
//   Frame()              one drawn frame, with a little real time for the text system's thread
//   Capture(...)         the picture and display list of the next drawn frame, once texts settle
//   Root()               the test's root frame
#pragma once

#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <string>
#include <thread>
#include <unistd.h>
#include <vector>

#include "base/file/fileapi.h"
#include "base/os/win32/osinput.h"
#include "base/rtl/handle.h"
#include "contenttest.h"
#include "engine/frame/frameapi.h"
#include "engine/frame/frint.h"
#include "engine/gr/grapi.h"
#include "hv/alert/alertapi.h"
#include "hv/pref/preftest.h"
#include "hv/ui/account/uiacctapi.h"
#include "hv/ui/char/uichapi.h"
#include "hv/ui/dialog/uidlgapi.h"
#include "hv/ui/uiapi.h"
#include "hv/ui/uicapture.h"
#include "hv/ui/uicapturetest.h"
#include "hv/ui/uilanguage.h"
#include "hv/ui/uistartup.h"
#include "platform/gdi/gdibitmap.h"
#include "platform/gdi/gdiwnd.h"

namespace uipicturetest {

constexpr uint32_t SCREEN_WIDTH = 1024;
constexpr uint32_t SCREEN_HEIGHT = 768;
constexpr uint32_t ROOT_CODE = 0;
constexpr uint32_t LISTENER_CODE = 0x7FFFFF01;
// Frames enough for a page's texts to come back from the text system.
constexpr unsigned SETTLE_FRAMES = 30;

struct Shot {
    bool wanted = false;
    bool taken = false;
    std::vector<uint32_t> pixels;
    std::string list;
};

inline Shot& S() {
    static Shot s_shot;
    return s_shot;
}

// The back buffer and the display list, taken as the capture does: after the frame is drawn,
// before the device presents it.
inline uint32_t ListenerProc(const FrameMsgHdr* hdr, const void* arg, void* out) {
    if (hdr->msgId == FRAME_MSG_AFTER_RENDER && S().wanted) {
        S().pixels.assign(size_t(SCREEN_WIDTH) * SCREEN_HEIGHT, 0);
        const uint32_t dims[2] = {SCREEN_WIDTH, SCREEN_HEIGHT};
        GrDeviceCaptureFrame(nullptr, GR_FORMAT_ARGB8888, dims, S().pixels.data());
        S().list = UiCaptureDisplayList();
        S().wanted = false;
        S().taken = true;
        return 1;
    }
    return FrameDefProc(hdr, arg, out);
}

inline void CloseAlert(AlertWnd* window, void*) {
    GdiWndPostClose(window->OsDialogGetWindow());
}

class PictureTest : public preftest::PrefTest {
protected:
    void SetUp() override {
        PrefTest::SetUp();
        // The 3-D back end draws: the picture is the device's own. The frames broadcast far
        // more than the preferences' messages the fixture's hook reads.
        IGrDdiSetInterface1(nullptr);
        FrameSetBroadcastHook(nullptr);
        S() = Shot();
        const char* dir = std::getenv("HV_TEST_TMP");
        m_host = std::string(dir && *dir ? dir : "/tmp") + "/uipicture-" +
                 std::to_string(getpid()) + ".dat";
        std::string error;
        ASSERT_TRUE(ContentTestArchive(m_host, &error)) << error;
        const std::u16string path(m_host.begin(), m_host.end());
        unsigned openError = 0;
        m_archive =
            FileOpenArchive(path.c_str(), FILE_OPEN_READ | FILE_OPEN_WRITE, &openError, nullptr);
        ASSERT_TRUE(m_archive) << openError;
        FileSetDefaultArchive(m_archive);
        AlertSetRunHook(CloseAlert, nullptr);
        UiLanguageReset();
        UiLanguageSetRulesSource([] { return UiLanguageRules{UI_STATE_NONE, 0, 0, false}; });
        Initialize();
        Next([] {
            PrefSetFlag(PREF_FLAG_WINDOWED, 1);
            PrefSetValue(PREF_VALUE_WINDOW_POS_X, 0);
            PrefSetValue(PREF_VALUE_WINDOW_POS_Y, 0);
            PrefSetValue(PREF_VALUE_WINDOW_SIZE_X, SCREEN_WIDTH);
            PrefSetValue(PREF_VALUE_WINDOW_SIZE_Y, SCREEN_HEIGHT);
        });
    }
    void TearDown() override {
        if (m_started)
            Next([] { UiShutdown(); });
        // The start installs the interface's services; the tests after this one set their own.
        UiAcctSetServices(nullptr);
        DlgOptionsSetServices(nullptr);
        UiCharSetServices(nullptr);
        AlertSetRunHook(nullptr, nullptr);
        UiLanguageSetRulesSource(nullptr);
        UiLanguageReset();
        PrefTest::TearDown();
        // The device's window leaves its quit and input behind on this thread's queue: the
        // next test's context would take them.
        evttest::DrainOsInput();
        FileSetDefaultArchive(nullptr);
        HandleCloseIfOpen(m_archive);
        std::remove(m_host.c_str());
    }
    void Next(std::function<void()> body) {
        m_ms += 16;
        At(m_ms, std::move(body));
    }
    // One drawn frame, in real time as well: the text system answers from its own thread.
    void Frame() {
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
        Next([] {});
    }
    // The interface as the program starts it (a start-up record without account or password),
    // a root of the test's own and the listener.
    void Start() {
        const std::vector<uint8_t> record(UI_LOGIN_RECORD_BYTES);
        Next([&] {
            ASSERT_TRUE(UiStartup(nullptr, record.data()));
            m_started = true;
            // The interface's root would draw the pre-game scene beneath.
            FrameCreate(0, 0, ROOT_CODE, FrameDefProc, 0, u"Root");
            FrameSetName(0, u"SCREEN");
            FrameApplyForm(0, u"SCREEN");
            // No device window reports its size here: stand in for its first size event.
            IFrameOnScreenSize(SCREEN_WIDTH, SCREEN_HEIGHT);
            const uint32_t listener = FrameCreate(0, 0, LISTENER_CODE, ListenerProc, 0, nullptr);
            FrameShow(listener, 0);
            FrameRegisterMsg(listener, FRAME_MSG_AFTER_RENDER);
        });
    }
    static uint32_t Root() { return FrameGetChild(0, ROOT_CODE); }
    // The picture and display list of the next drawn frame, once the texts have settled.
    bool Capture(GdiBitmap* bitmap, std::vector<uicapturetest::ListedFrame>* frames) {
        for (unsigned i = 0; i < SETTLE_FRAMES; ++i)
            Frame();
        S().wanted = true;
        S().taken = false;
        for (unsigned i = 0; i < 10 && !S().taken; ++i)
            Frame();
        if (!S().taken || !GdiBitmapCreate(bitmap, SCREEN_WIDTH, SCREEN_HEIGHT))
            return false;
        for (uint32_t y = 0; y < SCREEN_HEIGHT; ++y) {
            for (uint32_t x = 0; x < SCREEN_WIDTH; ++x) {
                const uint32_t argb = S().pixels[size_t(y) * SCREEN_WIDTH + x];
                GdiSetPixel(bitmap, int32_t(x), int32_t(y),
                            GdiRgb(uint8_t(argb >> 16), uint8_t(argb >> 8), uint8_t(argb)));
            }
        }
        *frames = uicapturetest::ParseDisplayList(S().list);
        return true;
    }

    std::string m_host;
    HandleRec* m_archive = nullptr;
    bool m_started = false;
    uint32_t m_ms = 0;
};

} // namespace uipicturetest
