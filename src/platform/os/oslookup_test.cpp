#include "platform/os/oslookup.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <fstream>
#include <string>

namespace {

constexpr uint32_t MSG_DONE = 0x8001;
constexpr uint32_t MSG_MARK = 0x8002;

struct Window {
    Window() : window(OsLookupCreate()) {}
    ~Window() { OsLookupDestroy(window); }
    OsLookupWnd* window;
};

} // namespace

TEST(OsLookup, NamesResolveToTheirAddressesOrReportTheError) {
    struct Case {
        const char* name;
        unsigned error;   // of the completion
        uint8_t first[4]; // the first address when found
    };
    const Case cases[] = {
        {"localhost", 0, {127, 0, 0, 1}},   {"127.0.0.1", 0, {127, 0, 0, 1}},
        {"10.1.2.3", 0, {10, 1, 2, 3}},     {"no such host", OS_LOOKUP_HOST_NOT_FOUND, {}},
        {"", OS_LOOKUP_HOST_NOT_FOUND, {}},
    };
    Window w;
    for (const Case& c : cases) {
        OsHostEntry entry;
        std::memset(&entry, 0xCD, sizeof(entry));
        const uintptr_t request = OsLookupStart(w.window, MSG_DONE, c.name, &entry);
        ASSERT_NE(request, 0u) << c.name;
        OsLookupMsg msg;
        OsLookupGet(w.window, &msg);
        EXPECT_EQ(msg.message, MSG_DONE) << c.name;
        EXPECT_EQ(msg.wParam, request) << c.name;
        EXPECT_EQ(msg.lParam >> 16, c.error) << c.name;
        if (c.error) {
            EXPECT_EQ(entry.count, 0u) << c.name;
            continue;
        }
        EXPECT_EQ(entry.addrType, 2u);
        EXPECT_EQ(entry.addrLength, 4u);
        ASSERT_GE(entry.count, 1u) << c.name;
        EXPECT_EQ(std::memcmp(entry.addrs[0], c.first, 4), 0) << c.name;
    }
}

TEST(OsLookup, CancelledLookupPostsNothingAndLeavesItsEntryAlone) {
    Window w;
    OsHostEntry entry;
    std::memset(&entry, 0xCD, sizeof(entry));
    const uintptr_t request = OsLookupStart(w.window, MSG_DONE, "localhost", &entry);
    EXPECT_TRUE(OsLookupCancel(w.window, request));
    EXPECT_FALSE(OsLookupCancel(w.window, request)) << "a request ends only once";
    OsLookupPost(w.window, MSG_MARK, 5, 6);
    OsLookupMsg msg;
    OsLookupGet(w.window, &msg);
    EXPECT_EQ(msg.message, MSG_MARK);
    EXPECT_EQ(msg.wParam, 5u);
    EXPECT_EQ(msg.lParam, 6u);
    EXPECT_EQ(entry.count, 0xCDCDCDCDu) << "a cancelled lookup wrote its entry";
}

TEST(OsLookup, OverlongNameIsNotStarted) {
    Window w;
    OsHostEntry entry;
    const std::string name(2000, 'a');
    EXPECT_EQ(OsLookupStart(w.window, MSG_DONE, name.c_str(), &entry), 0u);
}

TEST(OsLookup, HookAnswersItsNamesAndLeavesOthersToTheResolver) {
    OsLookupSetHook([](const char* name, uint32_t* ip) {
        if (std::strncmp(name, "File", 4) != 0)
            return false;
        *ip = 0x7F000001;
        return true;
    });
    Window w;
    const struct {
        const char* name;
        unsigned error;
    } cases[] = {{"File3.halvorn.example", 0}, {"no such host", OS_LOOKUP_HOST_NOT_FOUND}};
    for (const auto& c : cases) {
        OsHostEntry entry = {};
        OsLookupStart(w.window, MSG_DONE, c.name, &entry);
        OsLookupMsg msg;
        OsLookupGet(w.window, &msg);
        EXPECT_EQ(msg.lParam >> 16, c.error) << c.name;
        if (!c.error) {
            ASSERT_EQ(entry.count, 1u);
            const uint8_t loopback[4] = {127, 0, 0, 1};
            EXPECT_EQ(std::memcmp(entry.addrs[0], loopback, 4), 0);
        }
    }
    OsLookupSetHook(nullptr);
}

TEST(OsLookup, HostsFileAnswersItsNamesAndLeavesOthersToTheResolver) {
    const char* dir = std::getenv("HV_TEST_DIR");
    const std::string path = std::string(dir && *dir ? dir : "/tmp") + "/hosts";
    std::ofstream(path) << "# servers\n"
                           "10.9.8.7 File1.halvorn.example Auth1.halvorn.example\n"
                           "bad-address Other.example\n"
                           "127.0.0.2 *.game.example   # every game host\n";
    setenv("HV_HOSTS", path.c_str(), 1);
    struct Case {
        const char* name;
        bool found;
        uint8_t first[4];
    };
    // Names the file does not list go to the resolver, which cannot know ".invalid".
    const Case cases[] = {
        {"File1.halvorn.example", true, {10, 9, 8, 7}},
        {"auth1.HALVORN.example", true, {10, 9, 8, 7}},
        {"File7.2.game.example", true, {127, 0, 0, 2}},
        {"game.example.invalid", false, {}},
        {"Other.example.invalid", false, {}},
        {"localhost", true, {127, 0, 0, 1}},
    };
    Window w;
    for (const Case& c : cases) {
        OsHostEntry entry;
        const uintptr_t request = OsLookupStart(w.window, MSG_DONE, c.name, &entry);
        ASSERT_NE(request, 0u) << c.name;
        OsLookupMsg msg;
        OsLookupGet(w.window, &msg);
        EXPECT_EQ(msg.lParam >> 16 == 0, c.found) << c.name;
        if (c.found) {
            ASSERT_EQ(entry.count, 1u) << c.name;
            EXPECT_EQ(std::memcmp(entry.addrs[0], c.first, 4), 0) << c.name;
        }
    }
    unsetenv("HV_HOSTS");
}
