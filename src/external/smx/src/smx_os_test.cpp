/*
 * Checks the system layer against real files, the memory pool, the endpoint list and the manual
 * clock. The file tests write their data under a directory named after the process id. The device
 * and clock tests change state shared by the whole process, so they put it back before they end.
 */
#include "external/smx/src/smx_os.h"

#include "external/smx/src/smx_memory.h"
#include "platform/audio/audioendpoint.h"
#include "platform/audio/audiotimer.h"
#include "platform/os/osfileio.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <sys/stat.h>
#include <unistd.h>

// Its own namespace, so batch-compiled test files never share helper names.
namespace smx_os_test {

using namespace Smx;

namespace {

// The process id keeps test processes running side by side apart. mkdir creates one level at a
// time, so the base comes first; an existing directory makes it fail, which does no harm here.
std::string TempDir() {
    const char* base = std::getenv("HV_TEST_TMP");
    std::string dir = std::string(base ? base : "/tmp") + "/smx_os_" + std::to_string(getpid());
    mkdir(base ? base : "/tmp", 0700);
    mkdir(dir.c_str(), 0700);
    return dir;
}

std::string WriteFile(const std::string& name, const std::string& bytes) {
    const std::string path = TempDir() + "/" + name;
    FILE* file = std::fopen(path.c_str(), "wb");
    std::fwrite(bytes.data(), 1, bytes.size(), file);
    std::fclose(file);
    return path;
}

} // namespace

// Separates names that lead nowhere from names that exist but cannot be read.
TEST(SmxOsFile, OpenErrors) {
    const std::string dir = TempDir();
    const std::string locked = WriteFile("locked.bin", "abc");
    // The lock has to stay held through the whole loop, as the last case depends on it.
    const int lock = OsLockFileAcquire(locked.c_str());
    ASSERT_GE(lock, 0);
    struct Case {
        std::string name;
        Result expected;
    };
    const Case cases[] = {
        {dir + "/missing.wav", ResultFileNotFound},
        {dir + "/no/such/folder/a.wav", ResultFileNotFound},
        {"", ResultFileNotFound},
        {dir, ResultLockFailed},    // a directory
        {locked, ResultLockFailed}, // another open holds it exclusively
    };
    for (const Case& c : cases) {
        OsFile* file = nullptr;
        uint32_t size = 0;
        EXPECT_EQ(OsFileOpen(c.name.c_str(), "rb", false, &size, &file), c.expected) << c.name;
    }
    OsFileCloseShared(lock);
    EXPECT_EQ(OsFileClose(nullptr), ResultLockFailed);
}

TEST(SmxOsFile, ReadsSeeksAndShortReadsByNarrowAndWideName) {
    const std::string path = WriteFile("data.bin", "0123456789");
    // Widens byte by byte, which is correct only while the path is plain ASCII.
    std::u16string wide(path.begin(), path.end());
    for (bool useWide : {false, true}) {
        OsFile* file = nullptr;
        uint32_t size = 0;
        const void* name = useWide ? static_cast<const void*>(wide.c_str()) : path.c_str();
        ASSERT_EQ(OsFileOpen(name, "rb", useWide, &size, &file), ResultOk);
        EXPECT_EQ(size, 10u);
        char buffer[16] = {};
        uint32_t read = 0;
        EXPECT_EQ(OsFileRead(file, buffer, 4, &read), ResultOk);
        EXPECT_EQ(std::string(buffer, read), "0123");
        EXPECT_EQ(OsFileSeek(file, 7), ResultOk);
        // From position 7 of 10 bytes only 3 are left, so the call reports the end of the data and
        // still delivers 789.
        EXPECT_EQ(OsFileRead(file, buffer, 8, &read), ResultEndOfData) << "reading past the end";
        EXPECT_EQ(std::string(buffer, read), "789");
        EXPECT_EQ(OsFileClose(file), ResultOk);
    }
}

TEST(SmxOsLock, CriticalSectionsFromTheStaticBlockAndThePool) {
    EXPECT_EQ(OsCritCreate(nullptr, false), ResultInvalidParam);
    EXPECT_EQ(OsCritEnter(nullptr), ResultInvalidParam);
    EXPECT_EQ(OsCritLeave(nullptr), ResultInvalidParam);
    EXPECT_EQ(OsCritFree(nullptr), ResultInvalidParam);
    // Compared again at the end, to show that freeing both locks returns the pool to the same byte
    // count.
    const int64_t before = Pool().CurrentBytes();
    Smx::OsCrit* fromStatic = nullptr;
    Smx::OsCrit* fromPool = nullptr;
    ASSERT_EQ(OsCritCreate(&fromStatic, true), ResultOk);
    ASSERT_EQ(OsCritCreate(&fromPool, false), ResultOk);
    EXPECT_NE(fromStatic, fromPool);
    EXPECT_GT(Pool().CurrentBytes(), before);
    // Recursive, as the library's nested scoped guards expect.
    EXPECT_EQ(OsCritEnter(fromPool), ResultOk);
    EXPECT_EQ(OsCritEnter(fromPool), ResultOk);
    OsCritLeave(fromPool);
    OsCritLeave(fromPool);
    EXPECT_EQ(OsCritFree(fromPool), ResultOk);
    EXPECT_EQ(OsCritFree(fromStatic), ResultOk);
    EXPECT_EQ(Pool().CurrentBytes(), before);
}

TEST(SmxOsLibrary, OutsideLibrariesAreNeverLoaded) {
    // Starts as a non-null value, so the test proves that the failed load clears it.
    void* library = reinterpret_cast<void*>(1);
    EXPECT_EQ(OsLibraryLoad("libplugin.so", &library), ResultFileNotFound);
    EXPECT_EQ(library, nullptr);
    EXPECT_EQ(OsLibraryLoad(nullptr, &library), ResultInvalidParam);
    void* proc = nullptr;
    EXPECT_EQ(OsLibraryGetProc(nullptr, "f", &proc), ResultInvalidParam);
    EXPECT_EQ(OsLibraryFree(nullptr), ResultInvalidParam);
}

// Follows the count through reset, add, no change and removal; only a difference from the previous
// check may be reported.
TEST(SmxOsDevices, FirstCheckNeverReportsAChange) {
    OsResetDeviceListCount();
    const uint32_t speakers = AudioEndpointAdd(AudioEndpointKind::Playback, "speakers");
    // Starts as true, so a check that left it untouched would fail the next expectation.
    bool changed = true;
    EXPECT_EQ(OsCheckDeviceListChanged(&changed), ResultOk);
    EXPECT_FALSE(changed) << "the first check reported a change";
    const uint32_t microphone = AudioEndpointAdd(AudioEndpointKind::Capture, "microphone");
    OsCheckDeviceListChanged(&changed);
    EXPECT_TRUE(changed);
    OsCheckDeviceListChanged(&changed);
    EXPECT_FALSE(changed);
    AudioEndpointRemove(speakers);
    OsCheckDeviceListChanged(&changed);
    EXPECT_TRUE(changed);
    AudioEndpointRemove(microphone);
    // Forgets the count, so a later test does not compare with the devices used here.
    OsResetDeviceListCount();
}

TEST(SmxOsTime, ManualClockDrivesMillisecondsAndMicroseconds) {
    // With the clock held at 4000 ms, the microsecond call must return 4000 * 1000 = 4,000,000
    // exactly.
    AudioClockSetManual(true, 4000);
    uint32_t ms = 0, us = 0;
    EXPECT_EQ(OsTimeGetMilliseconds(&ms), ResultOk);
    EXPECT_EQ(OsTimeGetMicroseconds(&us), ResultOk);
    EXPECT_EQ(ms, 4000u);
    EXPECT_EQ(us, 4000000u);
    // Gives the process its running clock back; later tests would otherwise see time stand still.
    AudioClockSetManual(false, 0);
    EXPECT_EQ(OsTimeGetMilliseconds(nullptr), ResultInvalidParam);
}

} // namespace smx_os_test
