/*
 * Runs the screenshot functions against a recording graphics back end, whose captured frame is a
 * fixed picture of 6 by 4 pixels, and against a temporary user-data folder reached through
 * XDG_DATA_HOME. The fixture builds both before each test and removes them afterwards, so that
 * numbering starts from an empty folder. The tests look at the results from outside: the files on
 * disk, the map and view preferences, and the last line posted to the screenshot chat channel.
 */
#include "hv/ui/uiscreen.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "base/os/win32/ospath.h"
#include "base/rtl/handle.h"
#include "engine/gr/grapi.h"
#include "engine/gr/grddi.h"
#include "engine/gr/grimage.h"
#include "engine/gr/img/imgapi.h"
#include "engine/gr/record/recapi.h"
#include "engine/map/mapapi.h"
#include "engine/text/textapi.h"
#include "hv/agentview/avapi.h"
#include "hv/comm/commapi.h"
#include "hv/comm/commtest.h"
#include "hv/param/param.h"

namespace {

namespace fs = std::filesystem;

// Six pixels of 24 bits make a row of 18 bytes, which a bitmap file pads to 20, so the pixel
// comparison below also notices padding left in the loaded picture.
constexpr uint32_t SHOT_WIDTH = 6;
constexpr uint32_t SHOT_HEIGHT = 4;

// The paths come back with backslashes, which std::filesystem on a POSIX host takes for ordinary
// characters; without the swap filename() would return the whole path.
std::string ToUtf8(const char16_t* text) {
    std::string out;
    for (; *text; ++text)
        out.push_back(*text == u'\\' ? '/' : char(*text)); // test paths are ASCII
    return out;
}

// A fresh user-data folder and a device on the recording back end whose captures read a
// small test picture.
class UiScreenshot : public ::testing::Test {
protected:
    static void SetUpTestSuite() { ImgStartup(); }
    void SetUp() override {
        char pattern[] = "/tmp/uiscreen.XXXXXX";
        // mkdtemp writes the final name over the X characters, so the pattern has to be a writable
        // array and not a literal.
        ASSERT_TRUE(mkdtemp(pattern));
        m_root = pattern;
        const char* old = getenv("XDG_DATA_HOME");
        // The value is copied before setenv, which may invalidate the pointer from getenv. The
        // separate flag tells a variable that was unset from one that was empty, so that TearDown
        // can restore either.
        m_oldData = old ? old : "";
        m_hadData = old != nullptr;
        setenv("XDG_DATA_HOME", m_root.c_str(), 1);
        m_screens = fs::path(m_root) / "Halvorn" / "Screens";

        // Red is x * 40 and green y * 60. The largest values, 5 * 40 = 200 and 3 * 60 = 180, fit
        // in a byte, and no two pixels are alike, so swapped rows, columns or channels show up.
        for (uint32_t y = 0; y < SHOT_HEIGHT; ++y) {
            for (uint32_t x = 0; x < SHOT_WIDTH; ++x)
                m_pixels.push_back(0xFF000000u | (x * 40u) << 16 | (y * 60u) << 8 | 0x30u);
        }
        RecProfile profile;
        profile.width = SHOT_WIDTH;
        profile.height = SHOT_HEIGHT;
        RecStart(profile);
        RecSetCaptureFrame(m_pixels.data(), GR_FORMAT_ARGB8888, SHOT_WIDTH, SHOT_HEIGHT,
                           SHOT_WIDTH * 4);
        m_device = GrDeviceCreate(DDI_INTERFACE_DX9, 0, nullptr);
        ASSERT_TRUE(m_device);
        GrDeviceSetCurrent(m_device);
        GrDeviceSetMode(m_device, 1); // windowed
        m_chat.Clear();
    }
    // A test that stops at a failed assertion can leave a shot prepared. It is ended first, while
    // the device and folder still exist, so that the raised settings do not reach the next test.
    void TearDown() override {
        if (UiScreenshotIsPrepared())
            UiScreenshotEnd();
        ParamSetFlag(PARAM_FLAG_BMP, 0);
        // Null when a test has closed the device itself.
        if (m_device)
            HandleClose(m_device);
        RecStop();
        if (m_hadData)
            setenv("XDG_DATA_HOME", m_oldData.c_str(), 1);
        else
            unsetenv("XDG_DATA_HOME");
        fs::remove_all(m_root);
    }

    void Touch(const std::string& name) {
        fs::create_directories(m_screens);
        std::ofstream(m_screens / name) << "x";
    }

    // Returns only the file name, or "(none)" when no name could be made, so that each case
    // compares one short string.
    std::string NextName() {
        char16_t path[MAX_PATH];
        if (!UiScreenshotMakePath(MAX_PATH, path))
            return "(none)";
        return fs::path(ToUtf8(path)).filename().string();
    }

    std::string m_root;
    std::string m_oldData;
    bool m_hadData = false;
    fs::path m_screens;
    std::vector<uint32_t> m_pixels;
    HGrDevice m_device = nullptr;
    CommChatWatch m_chat;
};

} // namespace

TEST_F(UiScreenshot, NextNameFollowsTheHighestNumberThenTheFirstGap) {
    struct Case {
        std::vector<std::string> present;
        const char* next;
    };
    // With 998 as the highest number the next is 999. Once 999 is taken there is no higher one and
    // the lowest gap counts: 001 and 002 are in use, the latter as a bitmap, so 003 follows.
    const Case cases[] = {
        {{}, "hv001.jpg"},
        {{"hv998.jpg"}, "hv999.jpg"},
        {{"hv001.jpg", "hv002.bmp", "hv999.jpg"}, "hv003.jpg"},
        {{"hv12.jpg"}, "hv001.jpg"},               // two characters: not a screenshot
        {{"hvabc.jpg"}, "hv001.jpg"},              // counts as number 0
        {{"hv041.png", "HV007.JPG"}, "hv042.jpg"}, // any extension, any case
        {{"hv005.jpeg", "hv0051.jpg", "other.jpg"}, "hv001.jpg"},
    };
    for (const Case& c : cases) {
        // The folder itself goes, and Touch alone makes it again, so the case without files also
        // covers a missing folder.
        fs::remove_all(m_screens);
        for (const std::string& name : c.present)
            Touch(name);
        EXPECT_EQ(NextName(), c.next) << "with " << c.present.size() << " files present";
    }
    fs::remove_all(m_screens);
    // Fills 001 to 999, which leaves neither a higher number nor a gap.
    for (unsigned n = 1; n < 1000; ++n) {
        char name[16];
        snprintf(name, sizeof(name), "hv%03u.jpg", n);
        Touch(name);
    }
    EXPECT_EQ(NextName(), "(none)") << "every number in use";
}

TEST_F(UiScreenshot, WritesTheCapturedFrameAsJpegOrBitmap) {
    char16_t path[MAX_PATH];
    ASSERT_TRUE(UiScreenshotMakePath(MAX_PATH, path));
    ASSERT_TRUE(UiScreenshotWrite(MAX_PATH, path));
    std::ifstream jpeg(m_screens / "hv001.jpg", std::ios::binary);
    const std::string bytes((std::istreambuf_iterator<char>(jpeg)),
                            std::istreambuf_iterator<char>());
    // Also keeps the substr call for the last two bytes within the string.
    ASSERT_GT(bytes.size(), 4u);
    // A JPEG stream opens with the marker FF D8 and closes with FF D9, so both ends together show
    // that the file was written to its end.
    EXPECT_EQ(bytes.substr(0, 3), "\xFF\xD8\xFF") << "a JPEG file";
    EXPECT_EQ(bytes.substr(bytes.size() - 2), "\xFF\xD9");
    uint8_t** bits = nullptr;
    unsigned format = 0;
    Coord2u dims = {};
    unsigned levels = 0;

    ParamSetFlag(PARAM_FLAG_BMP, 1);
    ASSERT_TRUE(UiScreenshotMakePath(MAX_PATH, path));
    ASSERT_TRUE(UiScreenshotWrite(MAX_PATH, path));
    // The write changed the extension in the caller's buffer. The number is 2 because hv001.jpg
    // from the first half counts whatever its extension.
    EXPECT_EQ(fs::path(ToUtf8(path)).filename(), "hv002.bmp");
    ASSERT_TRUE(GrImageLoadFile(path, &bits, nullptr, &format, &dims, &levels));
    EXPECT_EQ(format, GR_FORMAT_RGB888) << "a 24-bit bitmap";
    for (uint32_t i = 0; i < SHOT_WIDTH * SHOT_HEIGHT; ++i) {
        // The loaded pixels lie three bytes apart with blue first, so p[2] is red; the mask drops
        // the alpha of the source picture, which a 24-bit bitmap cannot hold.
        const uint8_t* p = bits[0] + i * 3;
        const uint32_t rgb = uint32_t(p[2]) << 16 | uint32_t(p[1]) << 8 | p[0];
        ASSERT_EQ(rgb, m_pixels[i] & 0xFFFFFF) << "pixel " << i;
    }
    GrImageFree(bits);
}

TEST_F(UiScreenshot, ShotRaisesQualityHidesInterfaceAndPutsEverythingBack) {
    MapSetPref(MAP_PREF_REFLECTIONS, 1);
    MapSetPref(MAP_PREF_TERRAIN_QUALITY, 0);
    // Already above what the shot asks for, so it must come through unchanged, while the two map
    // preferences start low enough to be raised.
    AvSetPref(AV_PREF_SHADOW_QUALITY, 4);

    UiScreenshotBegin(false);
    EXPECT_TRUE(UiScreenshotIsPrepared());
    EXPECT_TRUE(AvIsInterfaceHidden());
    EXPECT_EQ(MapGetPref(MAP_PREF_REFLECTIONS), 3u);
    EXPECT_EQ(MapGetPref(MAP_PREF_TERRAIN_QUALITY), 3u);
    EXPECT_EQ(AvGetPref(AV_PREF_SHADOW_QUALITY), 4u) << "shadows only go up";
    // Were the settings saved again here, the raised values would count as the old ones and the
    // end would restore 3 and 3 instead of 1 and 0.
    UiScreenshotBegin(true); // a second press while prepared is ignored
    UiScreenshotEnd();

    EXPECT_FALSE(UiScreenshotIsPrepared());
    EXPECT_FALSE(AvIsInterfaceHidden());
    EXPECT_EQ(MapGetPref(MAP_PREF_REFLECTIONS), 1u);
    EXPECT_EQ(MapGetPref(MAP_PREF_TERRAIN_QUALITY), 0u);
    EXPECT_EQ(AvGetPref(AV_PREF_SHADOW_QUALITY), 4u);
    const char16_t* posted = m_chat.Latest(UI_SCREENSHOT_CHAT_CHANNEL);
    ASSERT_NE(posted, nullptr);
    EXPECT_TRUE(fs::exists(m_screens / "hv001.jpg"));
    std::u16string path;
    // The posted text carries the path in the program's own form, with backslashes.
    for (char c : (m_screens / "hv001.jpg").string())
        path.push_back(c == '/' ? u'\\' : char16_t(c));
    EXPECT_EQ(std::u16string(posted),
              std::u16string(
                  TextEncodeParams(UI_TEXT_SCREENSHOT_SAVED, TEXT_PARAM_STR1, path.c_str(), 0)))
        << "text 1862 with the full path";

    UiScreenshotBegin(true);
    EXPECT_FALSE(AvIsInterfaceHidden()) << "the interface stays when asked to";
    UiScreenshotEnd();
}

TEST_F(UiScreenshot, FailuresArePostedAndLeaveNoFile) {
    // No folder can be made: a file stands where the user-data folder would be.
    std::ofstream(fs::path(m_root) / "Halvorn") << "x";
    UiScreenshotBegin(false);
    UiScreenshotEnd();
    ASSERT_NE(m_chat.Latest(UI_SCREENSHOT_CHAT_CHANNEL), nullptr);
    EXPECT_EQ(std::u16string(m_chat.Latest(UI_SCREENSHOT_CHAT_CHANNEL)),
              std::u16string(TextEncode(UI_TEXT_SCREENSHOT_FAILED)));
    fs::remove(fs::path(m_root) / "Halvorn");

    // A device without a frame size captures nothing; the player still hears of it.
    HandleClose(m_device);
    // Keeps TearDown from closing the handle a second time.
    m_device = nullptr;
    // Without this the message of the first failure would satisfy the check below.
    m_chat.Clear();
    UiScreenshotBegin(false);
    UiScreenshotEnd();
    ASSERT_NE(m_chat.Latest(UI_SCREENSHOT_CHAT_CHANNEL), nullptr);
    EXPECT_EQ(std::u16string(m_chat.Latest(UI_SCREENSHOT_CHAT_CHANNEL)),
              std::u16string(TextEncode(UI_TEXT_SCREENSHOT_FAILED)));
    // is_empty throws for a missing path, so this also needs the second attempt to have made the
    // folder.
    EXPECT_TRUE(fs::is_empty(m_screens)) << "no file for a zero-sized device";
}
