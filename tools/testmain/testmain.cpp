// Test entry: every test process gets its own user-data and settings folders, so death
// tests that write crash reports never touch the developer's real ones.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>

#include <unistd.h>

int main(int argc, char** argv) {
    const char* base = std::getenv("HV_TEST_TMP");
    std::string dir = std::string(base && *base ? base : "/tmp") + "/hvtest.XXXXXX";
    std::error_code ec;
    if (base && *base)
        std::filesystem::create_directories(base, ec);
    if (!mkdtemp(dir.data())) {
        std::perror("mkdtemp");
        return 1;
    }
    setenv("XDG_DATA_HOME", (dir + "/data").c_str(), 1);
    setenv("XDG_CONFIG_HOME", (dir + "/config").c_str(), 1);
    setenv("HV_TEST_DIR", dir.c_str(), 1);
    // No test may open a real window and wait for a person.
    setenv("HV_HEADLESS", "1", 1);
    unsetenv("DISPLAY");
    testing::InitGoogleTest(&argc, argv);
    int result = RUN_ALL_TESTS();
    // HV_TEST_KEEP leaves the folder for a look at what a failed test wrote.
    const char* keep = std::getenv("HV_TEST_KEEP");
    if (keep && *keep)
        std::fprintf(stderr, "kept %s\n", dir.c_str());
    else
        std::filesystem::remove_all(dir, ec);
    return result;
}
