#include "base/os/win32/osshell.h"

#include "platform/os/osshellurl.h"

#include <gtest/gtest.h>

#include <cstring>

namespace {

TEST(OsShellExecute, OpensWebAddressesAndNothingElse) {
    OsShellSetLaunch(false, nullptr);
    OsShellClearRequests();
    struct Case {
        const char16_t* verb;
        const char16_t* file;
        const char16_t* parameters;
        bool ok;
    };
    const Case cases[] = {
        {u"open", u"https://www.example.com/", nullptr, true},
        {u"OPEN", u"http://www.example.com/x", u"", true},
        {u"runas", u"/opt/Halvorn/Hv", u"-image", false},
        {u"open", u"/tmp/_uninhv$.bat", nullptr, false},
        {u"open", u"https://www.example.com/", u"-x", false},
    };
    for (const Case& c : cases) {
        OsShellExecuteInfo request = {};
        request.mask = OS_SEE_MASK_UNICODE;
        request.verb = c.verb;
        request.file = c.file;
        request.parameters = c.parameters;
        EXPECT_EQ(OsShellExecuteEx(&request), c.ok);
        EXPECT_EQ(request.process, 0u) << "no process is ever handed back";
    }
    ASSERT_EQ(OsShellRequestCount(), 2u);
    char url[64];
    ASSERT_TRUE(OsShellGetRequest(0, url, sizeof(url)));
    EXPECT_STREQ(url, "https://www.example.com/");
}

TEST(OsShellExecuteDeath, RequestNeedsVerbAndUnicode) {
    OsShellExecuteInfo request = {};
    request.mask = OS_SEE_MASK_UNICODE;
    request.file = u"https://www.example.com/";
    EXPECT_EXIT(OsShellExecuteEx(&request), ::testing::ExitedWithCode(1), "cmd->lpVerb");
    request.verb = u"open";
    request.mask = 0;
    EXPECT_EXIT(OsShellExecuteEx(&request), ::testing::ExitedWithCode(1),
                "cmd->fMask & SEE_MASK_UNICODE");
}

} // namespace
