#include "hv/pref/preftest.h"

#include "base/file/exearchive.h"
#include "base/file/exefiletest.h"
#include "base/file/fileapi.h"
#include "base/rtl/log.h"
#include "base/services/profile.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <string>

namespace {

using preftest::PrefTest;

// The preferences with a fresh data archive as the default one.
class PrefLocalTest : public PrefTest {
protected:
    void SetUp() override {
        PrefTest::SetUp();
        // An archive of the test's own: a closed archive may stay open behind its handle.
        const std::string name =
            std::string(::testing::UnitTest::GetInstance()->current_test_info()->name()) + ".dat";
        std::remove(m_files.Host(name.c_str()).c_str());
        unsigned error = 0;
        m_archive = FileOpenArchive(m_files.Path(name.c_str()).c_str(),
                                    FILE_OPEN_READ | FILE_OPEN_WRITE, &error, nullptr);
        ASSERT_TRUE(m_archive) << "error " << error;
        FileSetDefaultArchive(m_archive);
        m_log = LogQueueOpen(0);
    }

    void TearDown() override {
        PrefTest::TearDown();
        LogQueueClose(m_log);
        if (!m_archive)
            return;
        // The store's commit runs on the file workers: finished here, it cannot land in the
        // disk counts or the fault plan of whichever test comes next.
        ExeArchiveWaitIdle(static_cast<ExeArchive*>(FileGetObject(m_archive)));
        HandleClose(m_archive);
    }

    // Reads the store as the next start-up would.
    void Restart() {
        PrefStateReset();
        ParamSetFlag(PARAM_FLAG_PREFRESETLOCAL, 0);
        Initialize(m_now - m_start);
    }

    // Writes the store file by hand, as a user's editor would leave it.
    void PutStore(const std::u16string& text) {
        const std::u16string marked = u"\uFEFF" + text;
        HFile file = FileOpenId(3, FILE_OPEN_WRITE, nullptr);
        ASSERT_TRUE(file);
        FileWrite(file, marked.data(), uint32_t(marked.size() * sizeof(char16_t)));
        HandleClose(file);
    }

    bool StoreExists() { return FileIdStreamExists(nullptr, 3, 0); }

    // One key of section "Prefs" of the stored file; "-" when absent.
    std::u16string Stored(const char16_t* key) {
        char16_t path[FILE_ID_PATH_CHARS];
        FileIdToPath(3, path);
        HProfile profile = ProfileCreate();
        std::u16string value = u"-";
        if (ProfileAddFile(profile, path))
            value = ProfileGetString(profile, u"Prefs", key, u"-", 0);
        HandleClose(profile);
        return value;
    }

    bool Logged(const std::string& text) { return evttest::LogHas(m_log, text); }

    TestFiles m_files{"preflocal"};
    HArchive m_archive = nullptr;
    LogQueue* m_log = nullptr;
};

} // namespace

TEST_F(PrefLocalTest, StoreRoundTripsThroughTheArchive) {
    Initialize();
    At(0, [] {
        PrefSetFlag(PREF_FLAG_WINDOWED, 0);
        PrefSetFlag(PREF_FLAG_SOUND_EAX, 1);
        PrefSetEnum(PREF_ENUM_UI_SCALE, 2);
        PrefSetEnum(PREF_ENUM_MULTI_SAMPLE, 4);
        PrefSetValue(PREF_VALUE_VOL_UI, 10);
        PrefSetValue(PREF_VALUE_SCREEN_SIZE_X, 1920);
        PrefSetValue(PREF_VALUE_LANGUAGE, 3);
        PrefSetString(PREF_STRING_EMAIL, u"me@example.org");
        PrefSetString(PREF_STRING_SECURITY_CHARACTER_NAME, u"Ann Vale");
        PrefSetWindowVisible(70, true);
        PrefSetFlag(0, 1); // an account flag: never in the local store
    });
    Step(m_start + 2999);
    EXPECT_FALSE(StoreExists()) << "written before its delay";
    Step(m_start + 3000);
    ASSERT_TRUE(StoreExists()) << "the flush did not write the store";

    struct {
        const char16_t* key;
        const char16_t* value;
    } stored[] = {
        {u"Windowed", u"0"},
        {u"SoundEax", u"1"},
        {u"UiScale", u"3"}, // an index
        {u"VolUi", u"10"},
        {u"ScreenSizeX", u"1920"},
        {u"Language", u"3"},
        {u"Email", u"me@example.org"},
        {u"SecurityCharacterName", u"Ann Vale"},
        {u"SlotOrder", u"-"},
        {u"VerticalSync", u"1"},
    };
    for (const auto& c : stored)
        EXPECT_EQ(Stored(c.key), c.value);

    Restart();
    EXPECT_EQ(PrefGetFlag(PREF_FLAG_WINDOWED), 0u);
    EXPECT_EQ(PrefGetFlag(PREF_FLAG_SOUND_EAX), 1u);
    EXPECT_EQ(PrefGetEnum(PREF_ENUM_UI_SCALE), 2);
    EXPECT_EQ(PrefGetEnum(PREF_ENUM_MULTI_SAMPLE), 4);
    EXPECT_EQ(PrefGetValue(PREF_VALUE_VOL_UI), 10u);
    EXPECT_EQ(PrefGetValue(PREF_VALUE_SCREEN_SIZE_X), 1920u);
    EXPECT_EQ(PrefGetValue(PREF_VALUE_LANGUAGE), 3u);
    EXPECT_EQ(std::u16string(PrefGetString(PREF_STRING_EMAIL)), u"me@example.org");
    EXPECT_EQ(std::u16string(PrefGetString(PREF_STRING_SECURITY_CHARACTER_NAME)), u"Ann Vale");
    EXPECT_FALSE(PrefGetWindowVisible(70)) << "window records are never kept";
    EXPECT_EQ(PrefGetFlag(0), 0u);
    EXPECT_EQ(PrefGetState().dirtyFlags, 0u) << "loading marked the store dirty";
}

TEST_F(PrefLocalTest, MalformedStoredValuesAreRefusedOrClamped) {
    // English as the user's language, whatever the machine running the test says.
    const char* oldLocale = std::getenv("LC_ALL");
    const std::string savedLocale = oldLocale ? oldLocale : "";
    setenv("LC_ALL", "C", 1);
    const std::u16string longName(300, u'n');
    PutStore(u"[Prefs]\r\n"
             u"UiScale=9\r\n"
             u"ShaderQuality=-1\r\n"
             u"MultiSample=abc\r\n"
             u"VolUi=garbage\r\n"
             u"ScreenSizeX=600\r\n"
             u"CameraFov=4000000000\r\n"
             u"Windowed=5\r\n"
             u"Language=7\r\n"
             u"LanguageAudio=6\r\n"
             u"FpsLimit=2\r\n"
             u"SecurityCharacterName=" +
             longName + u"\r\n");
    Restart();
    EXPECT_EQ(PrefGetEnum(PREF_ENUM_UI_SCALE), 0) << "index 9 of four values was used";
    EXPECT_EQ(PrefGetEnum(PREF_ENUM_SHADER_QUALITY), 3);
    EXPECT_EQ(PrefGetEnum(PREF_ENUM_MULTI_SAMPLE), 0);
    EXPECT_EQ(PrefGetEnum(PREF_ENUM_FPS_LIMIT), 2) << "a good line among bad ones";
    EXPECT_EQ(PrefGetValue(PREF_VALUE_VOL_UI), 75u);
    EXPECT_EQ(PrefGetValue(PREF_VALUE_SCREEN_SIZE_X), 640u);
    EXPECT_EQ(PrefGetValue(PREF_VALUE_CAMERA_FOV), 50u);
    EXPECT_EQ(PrefGetFlag(PREF_FLAG_WINDOWED), 1u);
    EXPECT_EQ(PrefGetValue(PREF_VALUE_LANGUAGE), 0u);
    EXPECT_EQ(PrefGetValue(PREF_VALUE_LANGUAGE_AUDIO), 0u) << "LC_ALL unset: user language 0";
    EXPECT_EQ(std::u16string(PrefGetString(PREF_STRING_SECURITY_CHARACTER_NAME)),
              longName.substr(0, 255));
    EXPECT_TRUE(Logged("Pref: Stored index out of range (pref: 6, index: 9)"));
    if (oldLocale)
        setenv("LC_ALL", savedLocale.c_str(), 1);
    else
        unsetenv("LC_ALL");
}

TEST_F(PrefLocalTest, MissingStoreLeavesTheDefaults) {
    PutStore(u"not a profile at all");
    Restart();
    EXPECT_EQ(PrefGetValue(PREF_VALUE_VOL_UI), 75u);
    char16_t path[FILE_ID_PATH_CHARS];
    FileIdToPath(3, path);
    FileDelete(path, nullptr);
    ASSERT_FALSE(StoreExists());
    Restart();
    EXPECT_EQ(PrefGetValue(PREF_VALUE_SCREEN_SIZE_Y), 768u);
}

TEST_F(PrefLocalTest, FailedWriteIsLoggedAndCountsAsFlushed) {
    Initialize();
    FileSetDefaultArchive(nullptr);
    At(0, [] { PrefSetValue(PREF_VALUE_VOL_MUSIC, 5); });
    Step(m_start + 3000);
    EXPECT_TRUE(Logged("Failed to write preferences file to archive."));
    EXPECT_FALSE(preftest::IsDirty(PREF_LOCATION_LOCAL));
    FileSetDefaultArchive(m_archive);
}

TEST_F(PrefLocalTest, ResetSwitchSkipsTheReadButNotTheWrite) {
    PutStore(u"[Prefs]\r\nVolUi=10\r\n");
    Initialize(); // the fixture gives the prefresetlocal switch
    EXPECT_EQ(PrefGetValue(PREF_VALUE_VOL_UI), 75u);
    At(0, [] { PrefSetValue(PREF_VALUE_VOL_MUSIC, 20); });
    Step(m_start + 3000);
    EXPECT_EQ(Stored(u"VolMusic"), u"20");
    EXPECT_EQ(Stored(u"VolUi"), u"75") << "the file was not replaced";
}

TEST_F(PrefLocalTest, SaveAtQuitWritesOnlyADirtyStore) {
    Initialize();
    At(0, [] { PrefSaveLocal(); });
    EXPECT_FALSE(StoreExists()) << "a clean store was written";
    At(100, [] {
        PrefSetFlag(PREF_FLAG_NO_LOD, 1);
        PrefSaveLocal();
    });
    EXPECT_EQ(Stored(u"NoLod"), u"1");
    EXPECT_EQ(PrefGetState().dirtyFlags, 0u);
    // Its flush timer went with the save; firing with nothing dirty would be fatal.
    Step(m_start + 10000);
}
