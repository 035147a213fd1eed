#include "base/os/win32/install/insttest.h"

using namespace insttest;

namespace {

class InstStr : public Prefix {};

TEST_F(InstStr, TextsAndIdentity) {
    EXPECT_STREQ(IInStrGetString(INSTALL_TEXT_GAME_NAME), "Halvorn");
    EXPECT_STREQ(IInStrGetString(INSTALL_TEXT_UNINSTALLED), "Uninstall Successful");
    EXPECT_EQ(std::u16string(IInStrGetLocalizedGameName()), u"Halvorn");
    char16_t wide[8];
    IInStrGetStringW(INSTALL_TEXT_CANCEL, 8, wide);
    EXPECT_EQ(std::u16string(wide), u"Cancel");
    IInStrGetStringW(INSTALL_TEXT_FOLDERS, 4, wide);
    EXPECT_EQ(std::u16string(wide), u"&Fo");
    EXPECT_EQ(std::u16string(IInstallGetRegistryFolder()), u"Software\\Tolvanor\\Halvorn");
    char16_t guid[39];
    IInstallGuidString(GUID, guid);
    EXPECT_EQ(std::u16string(guid), u"{12345678-1234-5678-9ABC-DEF001234567}");
}

TEST_F(InstStr, RestartSkipsTheProgramToken) {
    struct Case {
        const char16_t* commandLine;
        const char16_t* rest;
    };
    const Case cases[] = {
        {u"\"C:\\Program Files\\Halvorn\\Hv.exe\" -uninstall -x", u"-uninstall -x"},
        {u"Hv.exe   -image", u"-image"},
        {u"\"/opt/Halvorn/Hv\"", u""},
        {u"Hv", u""},
        {u"", u""},
    };
    for (const Case& c : cases)
        EXPECT_EQ(std::u16string(IInstallSkipProgramToken(c.commandLine)), c.rest);
}

TEST_F(InstStr, LowSpaceMessageNamesBothFigures) {
    char message[512];
    EXPECT_FALSE(IInstallLowSpaceMessage(3600000000ull, message, sizeof(message)));
    ASSERT_TRUE(IInstallLowSpaceMessage(3500999999ull, message, sizeof(message)));
    const std::string text = message;
    EXPECT_NE(text.find("Required:  3600 MB"), std::string::npos) << text;
    EXPECT_NE(text.find("Available: 3500 MB"), std::string::npos) << text;
}

TEST_F(InstStr, AdministratorTestAllowsEveryUser) {
    EXPECT_TRUE(InstallCheckAdmin()) << "no account control to ask for raised rights";
    InstallRestartElevated(); // never asked for: starts nothing
}

using InstStrDeath = InstStr;

TEST_F(InstStrDeath, ProgrammingErrorsAreFatal) {
    EXPECT_EXIT(IInStrGetString(INSTALL_TEXT_COUNT), ::testing::ExitedWithCode(1),
                "index < arrsize\\(s_installStrings\\)");
    EXPECT_EXIT(InstallInit(TEXTS, GUID), ::testing::ExitedWithCode(1), "!s_registryFolder\\[0\\]");
    IInstallReset();
    char16_t path[MAX_PATH];
    EXPECT_EXIT(InstallGetPath(MAX_PATH, path), ::testing::ExitedWithCode(1),
                "s_registryFolder\\[0\\]");
}

} // namespace
