// Template storage in a temporary user data folder: names cleaned into the type's folder, the
// events of saving, renaming and deleting, the folder filters and id reuse.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "base/os/win32/install/insttest.h"
#include "hv/account/cli/acctcliapi.h"
#include "hv/account/cli/acctcliint.h"
#include "hv/account/cli/acctclitemplate.h"

namespace fs = std::filesystem;

namespace {

// Outlives a single test, so SetUp empties it.
std::vector<std::pair<uint32_t, uint32_t>> s_templateEvents; // event, value

// Undoes the cast of the template broadcasts, where the value is the pointer itself.
void RecordTemplateEvent(uint32_t msg, const void* argument, void*) {
    s_templateEvents.push_back({msg, uint32_t(reinterpret_cast<uintptr_t>(argument))});
}

// All other fields stay zero, so one number tells the saved templates apart.
AccountTemplateDataSkill TemplateSkill(uint32_t primary) {
    AccountTemplateDataSkill data = {};
    data.profPrimary = primary;
    return data;
}

class AccountTemplates : public ::testing::Test {
protected:
    // The data folder variable is redirected before the account state is reset, so whatever the
    // store looks up afterwards lies in the temporary folder.
    void SetUp() override {
        m_root = insttest::MakeTempDir("accttemplate");
        ASSERT_FALSE(m_root.empty());
        m_data = std::make_unique<insttest::EnvScope>("XDG_DATA_HOME", m_root);
        // Has to match the folder the store builds for skills, because Write and Read below go
        // straight to the disk.
        m_skills = fs::path(m_root) / "Halvorn" / "Templates" / "Skills";
        s_templateEvents.clear();
        AccountCliResetForTest();
        AccountCliSetBroadcastForTest(RecordTemplateEvent);
    }
    // The recorder is taken out before the reset, and the variable is restored before the folder
    // it points to is removed.
    void TearDown() override {
        AccountCliSetBroadcastForTest(nullptr);
        AccountCliResetForTest();
        m_data.reset();
        fs::remove_all(m_root);
    }
    // The stream is a temporary, so the file is closed and complete when this returns.
    void Write(const std::string& relative, const std::string& text) {
        const fs::path path = m_skills / relative;
        fs::create_directories(path.parent_path());
        std::ofstream(path) << text;
    }
    // A missing file reads as an empty string, so a comparison with a code fails instead of
    // throwing.
    std::string Read(const std::string& relative) {
        std::ifstream in(m_skills / relative);
        std::stringstream text;
        text << in.rdbuf();
        return text.str();
    }
    // Returns names without their folder, in id order; tests that compare lists sort them first.
    std::vector<std::u16string> Names(const char16_t* filter) {
        std::vector<std::u16string> names;
        uint32_t id = 0;
        while (AccountCliTemplateEnum(ACCOUNT_TEMPLATE_TYPE_SKILL, filter, &id))
            names.push_back(AccountCliTemplateGetName(id));
        return names;
    }
    // Sees top-level templates only, because the filter is empty. The 0 for no match cannot be
    // mistaken for an id, as enumeration starts after it.
    uint32_t IdOf(const char16_t* name) {
        uint32_t id = 0;
        while (AccountCliTemplateEnum(ACCOUNT_TEMPLATE_TYPE_SKILL, u"", &id)) {
            if (std::u16string(AccountCliTemplateGetName(id)) == name)
                return id;
        }
        return 0;
    }

    std::string m_root;
    // Held by pointer so that the override begins in SetUp, once the folder exists, and ends in
    // TearDown before the folder is deleted.
    std::unique_ptr<insttest::EnvScope> m_data;
    fs::path m_skills;
};

// Checks the cleaning on its own first, then through a save, where a name that tries to climb out
// must land inside the folder.
TEST_F(AccountTemplates, NamesAreCleanedIntoTheirFolder) {
    const struct {
        const char16_t* name;
        const char16_t* clean; // null: refused
    } cases[] = {
        {u"  ..my.build?", u"mybuild"},
        {u" . . ", nullptr},
        {u"a*b:c/d<e>f|g\"h", u"abcdefgh"},
        {u"pvp\\rangers ", u"pvp\\rangers"},
        {u"\\\\..\\..\\etc\\passwd", u"etc\\passwd"},
        {u"..\\..\\up", u"up"},
        {u"\ttab\x01", u"tab"},
    };
    for (const auto& c : cases) {
        char16_t clean[ACCOUNT_TEMPLATE_NAME_CHARS];
        const bool kept = AccountCliTemplateCleanName(c.name, clean, ACCOUNT_TEMPLATE_NAME_CHARS);
        // The failure label copies three characters, so every case name needs at least that many.
        EXPECT_EQ(kept, c.clean != nullptr) << std::string(c.name, c.name + 3);
        if (c.clean) {
            EXPECT_EQ(std::u16string(clean), c.clean);
        }
    }
    // Longer than the buffer: the name is cut to 259 characters plus the terminator, and still
    // counts as kept.
    std::u16string longName(300, u'x');
    char16_t clean[ACCOUNT_TEMPLATE_NAME_CHARS];
    ASSERT_TRUE(AccountCliTemplateCleanName(longName.c_str(), clean, ACCOUNT_TEMPLATE_NAME_CHARS));
    EXPECT_EQ(std::u16string(clean).size(), 259u);

    uint32_t error = 99;
    // The first backslash, the dots and the second backslash are all stripped from the start,
    // which leaves "outside".
    EXPECT_EQ(AccountCliTemplateSkillSave(0, u"\\..\\outside", TemplateSkill(1), &error), 1);
    EXPECT_TRUE(fs::exists(m_skills / "outside.txt"));
    // Only a space is left after the dots, and the final trim removes it, so the save fails on the
    // name before it writes anything.
    EXPECT_EQ(AccountCliTemplateSkillSave(0, u" .. ", TemplateSkill(1), &error), 0);
    EXPECT_EQ(error, ACCOUNT_TEMPLATE_ERROR_NAME);
}

TEST_F(AccountTemplates, SavingAddsThenChangesAndTheFileHoldsTheCode) {
    uint32_t error = 0;
    ASSERT_EQ(AccountCliTemplateSkillSave(0, u"..my.build?", TemplateSkill(1), &error), 1);
    EXPECT_EQ(error, ACCOUNT_TEMPLATE_ERROR_NONE);
    EXPECT_EQ(Read("mybuild.txt"), "OQAAAAAAAAAAAAAA");
    ASSERT_EQ(s_templateEvents.size(), 1u);
    EXPECT_EQ(s_templateEvents[0].first, UI_MSG_TEMPLATE_ADDED);
    const uint32_t id = s_templateEvents[0].second;
    // Differs from the saved name only in case, so it must update the same id and not add a second
    // template.
    ASSERT_EQ(AccountCliTemplateSkillSave(0, u"MyBuild", TemplateSkill(2), &error), 1);
    ASSERT_EQ(s_templateEvents.size(), 2u);
    EXPECT_EQ(s_templateEvents[1], std::make_pair(UI_MSG_TEMPLATE_CHANGED, id));
    AccountTemplateDataSkill data;
    // Answered from the record, which the save has already filled; this checks the memory copy and
    // not the file.
    ASSERT_EQ(AccountCliTemplateSkillLoad(id, &data, &error), 1);
    EXPECT_EQ(data.profPrimary, 2u);
}

TEST_F(AccountTemplates, ScanningListsFoldersAndFilesAndLoadsLazily) {
    // The line end after the code must not keep it from loading.
    Write("top.txt", "OQAAAAAAAAAAAAAA\r\n");
    Write("bad.txt", "not a code");
    Write("pvp/one.txt", "OQAAAAAAAAAAAAAA");
    Write("pvp/deep/two.txt", "OQAAAAAAAAAAAAAA");
    // Not a .txt file, so it must not appear in the lists below.
    Write("notes.doc", "x");
    AccountCliTemplateLoadAll(ACCOUNT_TEMPLATE_TYPE_SKILL);
    EXPECT_TRUE(AccountCliTemplateIsReady(ACCOUNT_TEMPLATE_TYPE_SKILL));
    // The ready event has to be the last one, as listeners may enumerate on it.
    EXPECT_EQ(s_templateEvents.back(),
              std::make_pair(UI_MSG_TEMPLATES_READY, ACCOUNT_TEMPLATE_TYPE_SKILL));

    // Ids follow the order in which the search found the files, which the test must not depend on.
    auto sorted = [](std::vector<std::u16string> names) {
        std::sort(names.begin(), names.end());
        return names;
    };
    // The file with the bad code is listed all the same, since scanning opens nothing. Those under
    // "pvp" are left out, as their paths hold a backslash.
    EXPECT_EQ(sorted(Names(u"")), (std::vector<std::u16string>{u"bad", u"top"}));
    EXPECT_EQ(sorted(Names(u"pvp\\")), (std::vector<std::u16string>{u"one"}));
    std::vector<std::u16string> dirs;
    uint32_t dir = 0;
    while (AccountCliTemplateDirEnum(ACCOUNT_TEMPLATE_TYPE_SKILL, u"", &dir))
        dirs.push_back(AccountCliTemplateDirGetPath(dir));
    // "pvp\deep" is registered too, but the empty filter hides it.
    EXPECT_EQ(sorted(dirs), (std::vector<std::u16string>{u"pvp"}));

    AccountTemplateDataSkill data;
    uint32_t error = 99;
    EXPECT_EQ(AccountCliTemplateSkillLoad(IdOf(u"top"), &data, &error), 1);
    EXPECT_EQ(data.profPrimary, 1u);
    // The file can be read but not decoded, so the error must be the code one and not the file
    // one.
    EXPECT_EQ(AccountCliTemplateSkillLoad(IdOf(u"bad"), &data, &error), 0);
    EXPECT_EQ(error, ACCOUNT_TEMPLATE_ERROR_CODE);
    fs::remove(m_skills / "top.txt"); // kept after the first load
    // The file is gone by now, so only the record can answer.
    EXPECT_EQ(AccountCliTemplateSkillLoad(IdOf(u"top"), &data, &error), 1);
}

TEST_F(AccountTemplates, RenamingOntoAFileFailsAndDeletedIdsAreReused) {
    Write("old.txt", "OQAAAAAAAAAAAAAA");
    Write("taken.txt", "OQAAAAAAAAAAAAAA");
    AccountCliTemplateLoadAll(ACCOUNT_TEMPLATE_TYPE_SKILL);
    const uint32_t old = IdOf(u"old");
    uint32_t error = 0;
    // The file "taken.txt" exists and a rename never overwrites, so this fails at the write,
    // before the old template is touched.
    EXPECT_EQ(AccountCliTemplateRename(old, u"taken", &error), 0);
    EXPECT_EQ(error, ACCOUNT_TEMPLATE_ERROR_FILE);
    EXPECT_EQ(IdOf(u"old"), old);
    // An unread template takes its data along: the new file holds the old code.
    s_templateEvents.clear();
    ASSERT_EQ(AccountCliTemplateRename(old, u"fresh", &error), 1);
    EXPECT_EQ(Read("fresh.txt"), "OQAAAAAAAAAAAAAA");
    EXPECT_FALSE(fs::exists(m_skills / "old.txt"));
    // The old id was still in use when the new record was added, so the two ids differ.
    const uint32_t fresh = IdOf(u"fresh");
    const std::vector<std::pair<uint32_t, uint32_t>> expected = {{UI_MSG_TEMPLATE_ADDED, fresh},
                                                                 {UI_MSG_TEMPLATE_REMOVED, old}};
    EXPECT_EQ(s_templateEvents, expected);
    ASSERT_EQ(AccountCliTemplateSkillSave(0, u"next", TemplateSkill(3), &error), 1);
    // The rename freed the old id, and the next new template takes it over.
    EXPECT_EQ(IdOf(u"next"), old);
    // A file already gone cannot be deleted: the template stays.
    fs::remove(m_skills / "next.txt");
    // The old id now belongs to "next", whose file was just removed behind the store's back.
    EXPECT_EQ(AccountCliTemplateDelete(old, &error), 0);
    EXPECT_EQ(error, ACCOUNT_TEMPLATE_ERROR_FILE);
    EXPECT_EQ(IdOf(u"next"), old);
}

} // namespace
