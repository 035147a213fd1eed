#include "base/os/win32/install/insttest.h"

#include "base/os/win32/osdlgtest.h"

using namespace insttest;

namespace {

class InstDlg : public Prefix {
protected:
    void SetUp() override {
        Prefix::SetUp();
        GdiWndForceHeadless(true);
        OsDlgSetHeadlessAnswer(0);
    }
    void TearDown() override {
        OsDlgSetHeadlessHook(nullptr, nullptr);
        Prefix::TearDown();
    }
};

struct Seen {
    std::string location;
    std::string locationLabel;
    std::string foldersLabel;
    std::string ok;
    std::string cancel;
    std::vector<std::string> rows;
};

Seen& LastSeen() {
    static Seen s_seen;
    return s_seen;
}

// Notes what the dialog shows at its start, then plays the script.
void LookThenPlay(COsDlgForm* form, void*) {
    Seen& seen = LastSeen();
    seen.location = form->FormGetText(103);
    seen.locationLabel = form->FormGetText(101);
    seen.foldersLabel = form->FormGetText(102);
    seen.ok = form->FormGetText(OS_ID_OK);
    seen.cancel = form->FormGetText(OS_ID_CANCEL);
    seen.rows.clear();
    for (unsigned i = 0; i < form->FormListCount(104); ++i)
        seen.rows.push_back(form->FormListGetText(104, i));
    DlgQueueScript(form, nullptr);
}

bool Choose(const std::u16string& start, const std::vector<DlgStep>& script,
            std::u16string* chosen) {
    DlgScript() = script;
    OsDlgSetHeadlessHook(LookThenPlay, nullptr);
    char16_t path[MAX_PATH];
    StrCopy(path, start.c_str(), MAX_PATH);
    const bool ok = InstallChooseFolder(MAX_PATH, path);
    *chosen = path;
    return ok;
}

TEST_F(InstDlg, ShowsTheTextsAndTheStartingPath) {
    std::u16string chosen;
    EXPECT_FALSE(Choose(u"\\opt\\Halvorn", {DlgKey(DLG_VK_ESCAPE)}, &chosen));
    EXPECT_EQ(chosen, u"\\opt\\Halvorn") << "Cancel leaves the path alone";
    const Seen& seen = LastSeen();
    EXPECT_EQ(seen.location, "/opt/Halvorn");
    EXPECT_EQ(seen.locationLabel, "&Location");
    EXPECT_EQ(seen.foldersLabel, "&Folders");
    EXPECT_EQ(seen.ok, "OK");
    EXPECT_EQ(seen.cancel, "Cancel");
    ASSERT_EQ(seen.rows.size(), 2u);
    EXPECT_EQ(seen.rows[0], "home");
    EXPECT_EQ(seen.rows[1], "/");
}

TEST_F(InstDlg, ChoosingAFolderProposesTheGameFolderInIt) {
    mkdir((m_root + "/home/Games").c_str(), 0700);
    mkdir((m_root + "/home/.hidden").c_str(), 0700);
    std::u16string chosen;
    // To the tree, the home folder, open it, its first folder, OK.
    ASSERT_TRUE(Choose(u"",
                       {DlgKey(VK_TAB), DlgKey(DLG_VK_DOWN), DlgKey(DLG_VK_RIGHT),
                        DlgKey(DLG_VK_DOWN), DlgKey(VK_RETURN)},
                       &chosen));
    EXPECT_EQ(chosen, Program(m_root + "/home/Games/Halvorn"));
    EXPECT_FALSE(Exists(m_root + "/home/Games/Halvorn")) << "the check's folder is removed";

    ASSERT_TRUE(Choose(u"", {DlgKey(VK_TAB), DlgKey(DLG_VK_DOWN), DlgClick(OS_ID_OK)}, &chosen));
    EXPECT_EQ(chosen, Program(m_root + "/home/Halvorn"));
}

TEST_F(InstDlg, TypedFolderIsCheckedBeforeTheDialogEnds) {
    const std::string typed = m_root + "/typed/Halvorn";
    FreeBytes() = 100000000ull;
    std::u16string chosen;
    // Refused for space: the dialog stays, and Cancel ends it.
    EXPECT_FALSE(
        Choose(u"", {DlgText(typed.c_str()), DlgKey(VK_RETURN), DlgKey(DLG_VK_ESCAPE)}, &chosen));
    ASSERT_EQ(Messages().size(), 1u);
    EXPECT_NE(Messages()[0].text.find("Available: 100 MB"), std::string::npos);
    EXPECT_FALSE(Exists(m_root + "/typed"));

    FreeBytes() = 10000000000ull;
    ASSERT_TRUE(Choose(u"", {DlgText(typed.c_str()), DlgKey(VK_RETURN)}, &chosen));
    EXPECT_EQ(chosen, Program(typed));
}

} // namespace
