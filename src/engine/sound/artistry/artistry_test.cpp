#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <string>

#include "base/os/win32/osreg.h"
#include "engine/sound/artistry/artistry.h"
#include "engine/sound/sndmusic.h"
#include "engine/sound/sndtest.h"
#include "platform/module/osmodule.h"
#include "platform/os/osregstore.h"

namespace {

// What the fake library was asked, and what it answers.
struct FakeLibrary {
    int32_t initResult = 1;
    int32_t startResult = 1;
    uint32_t chunk = 1000; // bytes a GetData call gives at most
    uint32_t available = 1u << 30;
    int destroyed = 0;
    int stopped = 0;
    int32_t block[6] = {};
    uint32_t produced = 0;
};

FakeLibrary& Fake() {
    static FakeLibrary s_fake;
    return s_fake;
}

int32_t Initialize() {
    return Fake().initResult;
}
int32_t Destroy() {
    ++Fake().destroyed;
    return 0;
}
int32_t SetLogging() {
    return 0;
}
int32_t Start(const int32_t* block) {
    std::memcpy(Fake().block, block, sizeof(Fake().block));
    return Fake().startResult;
}
int32_t Stop() {
    ++Fake().stopped;
    return 0;
}
int32_t GetFormat(SndFormat* format) {
    *format = {1, 1, 8000, 16000, 2, 16, 0};
    return 1;
}
// Bytes that count up, so the test can tell where each came from.
int32_t GetData(void* dest, uint32_t bytes) {
    FakeLibrary& fake = Fake();
    uint32_t n = std::min({bytes, fake.chunk, fake.available});
    for (uint32_t i = 0; i < n; ++i)
        static_cast<uint8_t*>(dest)[i] = uint8_t(fake.produced + i);
    fake.produced += n;
    fake.available -= n;
    return int32_t(n);
}
int32_t GetVolume(uint32_t) {
    return -250;
}

const OsModuleEntry ENTRIES[] = {
    {"ArtistryInitialize", reinterpret_cast<void*>(&Initialize)},
    {"ArtistryDestroy", reinterpret_cast<void*>(&Destroy)},
    {"ArtistrySetLogging", reinterpret_cast<void*>(&SetLogging)},
    {"ArtistryStart", reinterpret_cast<void*>(&Start)},
    {"ArtistryStop", reinterpret_cast<void*>(&Stop)},
    {"ArtistryGetFormat", reinterpret_cast<void*>(&GetFormat)},
    {"ArtistryGetData", reinterpret_cast<void*>(&GetData)},
    {"ArtistryGetVolume", reinterpret_cast<void*>(&GetVolume)},
};

void WriteMusicPath(OsRegRoot root, const char16_t* folder) {
    OsRegStoreSetMachineWritable(true);
    OsRegKey* key = OsRegCreateKey(root, u"Software\\Artistry", OS_KEY_ALL_ACCESS);
    OsRegWriteString(key, u"MusicPath", folder);
    OsRegCloseKey(key);
    OsRegStoreSetMachineWritable(false);
}

} // namespace

class ArtistryTest : public SndMemTest {
protected:
    void SetUp() override {
        const char* root = std::getenv("HV_TEST_DIR");
        std::string pattern = std::string(root && *root ? root : "/tmp") + "/artistry.XXXXXX";
        ASSERT_NE(mkdtemp(pattern.data()), nullptr);
        OsRegSetStoreFolder(pattern.c_str());
        Fake() = FakeLibrary();
        SndMemTest::SetUp();
    }
    void TearDown() override {
        SndMemTest::TearDown();
        OsModuleUnregister(ARTISTRY_LIBRARY);
        OsRegUseSettingsDir();
    }
    // Restarts the sound layer, which loads the library.
    void Restart() {
        SndShutdown();
        SndInit(1);
    }
};

TEST_F(ArtistryTest, StartupFindsAndChecksTheLibrary) {
    struct Case {
        const char* what;
        OsRegRoot root;   // where MusicPath is written; NONE: nowhere
        unsigned entries; // how many entry points the library has; 0: not registered
        int32_t initResult;
        int32_t state;
        int destroyed;
    };
    const Case cases[] = {
        {"no registry value", OS_REG_ROOT_NONE, 8, 1, ARTISTRY_NOT_INSTALLED, 0},
        {"only the user's value", OS_REG_ROOT_USER, 8, 1, ARTISTRY_NOT_INSTALLED, 0},
        {"no library", OS_REG_ROOT_MACHINE, 0, 1, ARTISTRY_INSTALLED, 0},
        {"an entry point missing", OS_REG_ROOT_MACHINE, 7, 1, ARTISTRY_INSTALLED, 0},
        {"initialise fails", OS_REG_ROOT_MACHINE, 8, 0, ARTISTRY_INSTALLED, 1},
        {"complete", OS_REG_ROOT_MACHINE, 8, 1, ARTISTRY_LOADED, 0},
    };
    for (const Case& c : cases) {
        WriteMusicPath(OS_REG_ROOT_MACHINE, u"");
        WriteMusicPath(OS_REG_ROOT_USER, u"");
        if (c.root != OS_REG_ROOT_NONE)
            WriteMusicPath(c.root, u"C:\\Program Files\\Artistry");
        OsModuleUnregister(ARTISTRY_LIBRARY);
        if (c.entries)
            OsModuleRegister(ARTISTRY_LIBRARY, ENTRIES, c.entries);
        Fake() = FakeLibrary();
        Fake().initResult = c.initResult;
        Restart();
        EXPECT_EQ(SndGetExternalMusicState(), c.state) << c.what;
        EXPECT_EQ(Fake().destroyed, c.destroyed) << c.what;
    }
}

TEST_F(ArtistryTest, StaleStreamIdsDoNothing) {
    WriteMusicPath(OS_REG_ROOT_MACHINE, u"C:\\Artistry");
    OsModuleRegister(ARTISTRY_LIBRARY, ENTRIES, 8);
    Restart();
    const int32_t block[6] = {1, 2, 3, 4, 5, 6};
    uint32_t first = ArtistryLibStart(block);
    uint32_t second = ArtistryLibStart(block);
    EXPECT_EQ(first, 1u);
    EXPECT_EQ(second, 2u);
    EXPECT_EQ(ArtistryLibGetState(), ARTISTRY_STREAMING);
    uint8_t data[16];
    EXPECT_EQ(ArtistryLibGetData(first, data, sizeof(data)), 0u);
    EXPECT_EQ(ArtistryLibGetVolume(first), 0);
    SndFormat format{};
    EXPECT_FALSE(ArtistryLibGetFormat(first, &format));
    ArtistryLibStop(first);
    EXPECT_EQ(Fake().stopped, 0);
    EXPECT_EQ(ArtistryLibGetState(), ARTISTRY_STREAMING);

    Fake().chunk = 5; // a short delivery is asked again until the request is filled
    EXPECT_EQ(ArtistryLibGetData(second, data, sizeof(data)), 16u);
    Fake().available = 3; // then the library runs dry
    EXPECT_EQ(ArtistryLibGetData(second, data, sizeof(data)), 3u);
    SndShutdown();
    EXPECT_EQ(ArtistryLibGetState(), ARTISTRY_NOT_INSTALLED);
    EXPECT_EQ(Fake().destroyed, 1);

    Fake().startResult = 0;
    SndInit(1);
    EXPECT_EQ(ArtistryLibStart(block), 0u) << "a refused start gives no stream";
}

TEST_F(ArtistryTest, MusicStreamsFromTheLibrary) {
    WriteMusicPath(OS_REG_ROOT_MACHINE, u"C:\\Artistry");
    OsModuleRegister(ARTISTRY_LIBRARY, ENTRIES, 8);
    Restart();
    SndSetMusicMode(7, 0);
    SndSetMusicMap(3);
    SndMusicSetParams(10, 20, 30);
    SndPlayInfo info{};
    info.flags = SND_TYPE_MUSIC;
    HMusic music = SndMusicCreate(u"fallback.mp3", &info);
    Frames(1, 50);
    EXPECT_EQ(std::vector<int32_t>(Fake().block, Fake().block + 6),
              std::vector<int32_t>({1, 7, 3, 10, 20, 30}));
    DecodeRunPass();
    Frames(1, 50);
    ASSERT_EQ(SndMusicGetState(music), 2) << "playing";
    ASSERT_EQ(mem.sounds.size(), 1u);
    CMemDev::Sound* ring = mem.sounds[0];
    ASSERT_EQ(ring->data.size(), 64000u) << "four seconds of the library's format";
    for (uint32_t i = 0; i < 64000; i += 997)
        ASSERT_EQ(ring->data[i], uint8_t(i)) << "at " << i;
    ring->position = 10000;
    DecodeRunPass();
    const uint32_t refill = (10000 - 32) / 640 * 640;
    EXPECT_EQ(ring->data[refill - 1], uint8_t(64000 + refill - 1))
        << "the refill continues the stream";
    HandleClose(music);
    for (int i = 0; i < 10 && !Fake().stopped; ++i) {
        DecodeRunPass();
        Frames(1, 200);
    }
    EXPECT_EQ(Fake().stopped, 1) << "the stream's end stops the library's stream";
    EXPECT_EQ(ArtistryLibGetState(), ARTISTRY_LOADED);
}
