#include "base/os/win32/osreg.h"

#include "platform/os/osregstore.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

namespace {

std::string MakeTempDir(const char* tag) {
    const char* root = getenv("HV_TEST_DIR");
    std::string pattern = std::string(root && *root ? root : "/tmp") + "/" + tag + ".XXXXXX";
    return mkdtemp(pattern.data()) ? pattern : std::string();
}

class OsReg : public ::testing::Test {
protected:
    void SetUp() override {
        const std::string dir = MakeTempDir("osreg");
        ASSERT_FALSE(dir.empty());
        OsRegSetStoreFolder(dir.c_str());
        OsRegStoreSetMachineWritable(false);
    }
    void TearDown() override {
        OsRegStoreSetMachineWritable(false);
        OsRegUseSettingsDir();
    }
};

TEST_F(OsReg, ReadsOnlyTheTypeAsked) {
    OsRegKey* key = OsRegCreateKey(OS_REG_ROOT_USER, u"Software\\Types", OS_KEY_ALL_ACCESS);
    ASSERT_TRUE(key);
    OsRegWriteString(key, u"Text", u"Halvorn");
    OsRegWriteDword(key, u"Number", 0xDEADBEEF);

    char16_t text[16] = u"junk";
    uint32_t number = 7;
    OsRegReadString(key, u"Text", 16, text);
    EXPECT_EQ(std::u16string(text), u"Halvorn");
    EXPECT_TRUE(OsRegReadDword(key, u"Number", &number));
    EXPECT_EQ(number, 0xDEADBEEFu);

    // The other type reads as nothing.
    OsRegReadString(key, u"Number", 16, text);
    EXPECT_EQ(text[0], 0) << "a number read as text";
    EXPECT_FALSE(OsRegReadDword(key, u"Text", &number));
    EXPECT_EQ(number, 0u) << "a string read as a number";
    // So do missing values and a null key.
    text[0] = u'x';
    OsRegReadString(key, u"Missing", 16, text);
    EXPECT_EQ(text[0], 0);
    text[0] = u'x';
    OsRegReadString(nullptr, u"Text", 16, text);
    EXPECT_EQ(text[0], 0);
    EXPECT_FALSE(OsRegReadDword(nullptr, u"Number", &number));
    OsRegCloseKey(key);
}

TEST_F(OsReg, StringThatDoesNotFitReadsEmpty) {
    OsRegKey* key = OsRegCreateKey(OS_REG_ROOT_USER, u"Software\\Long", OS_KEY_ALL_ACCESS);
    OsRegWriteString(key, u"Path", u"0123456789");
    struct Case {
        unsigned chars;
        const char16_t* expected;
    };
    const Case cases[] = {{11, u"0123456789"}, {10, u""}, {1, u""}};
    for (const Case& c : cases) {
        char16_t text[16] = u"junk";
        OsRegReadString(key, u"Path", c.chars, text);
        EXPECT_EQ(std::u16string(text), c.expected) << c.chars << " chars";
    }
    OsRegCloseKey(key);
}

TEST_F(OsReg, DeletesValuesAndKeys) {
    OsRegKey* key = OsRegCreateKey(OS_REG_ROOT_USER, u"Software\\Del\\Sub", OS_KEY_ALL_ACCESS);
    OsRegWriteString(key, u"A", u"1");
    OsRegDeleteValue(key, u"A");
    char16_t text[4] = u"x";
    OsRegReadString(key, u"A", 4, text);
    EXPECT_EQ(text[0], 0);
    OsRegCloseKey(key);
    OsRegDeleteValue(nullptr, u"A"); // nothing
    EXPECT_NE(OsRegDeleteKey(OS_REG_ROOT_USER, u"Software\\Del"), 0) << "key with sub-keys";
    EXPECT_EQ(OsRegDeleteKey(OS_REG_ROOT_USER, u"Software\\Del\\Sub"), 0);
    EXPECT_EQ(OsRegDeleteKey(OS_REG_ROOT_USER, u"Software\\Del"), 0);
    EXPECT_EQ(OsRegDeleteKey(OS_REG_ROOT_NONE, u"Software"), 0);
    EXPECT_EQ(OsRegOpenKey(OS_REG_ROOT_USER, u"Software\\Del", OS_KEY_READ), nullptr);
}

TEST_F(OsReg, ProgramStringComesFromMachineThenUser) {
    char16_t text[32];
    OsRegReadProgramString(u"Halvorn", u"Value", text, 32);
    EXPECT_EQ(text[0], 0) << "neither root has the key";

    // The machine root is read-only here: the value lives under the user root only.
    EXPECT_EQ(OsRegCreateKey(OS_REG_ROOT_MACHINE, u"Software\\Halvorn", OS_KEY_ALL_ACCESS),
              nullptr);
    OsRegKey* user = OsRegCreateKey(OS_REG_ROOT_USER, u"Software\\Halvorn", OS_KEY_ALL_ACCESS);
    OsRegWriteString(user, u"Value", u"user");
    OsRegCloseKey(user);
    OsRegReadProgramString(u"Halvorn", u"Value", text, 32);
    EXPECT_EQ(std::u16string(text), u"user");

    // Once the machine has the key, it wins, even without the value.
    OsRegStoreSetMachineWritable(true);
    OsRegKey* machine =
        OsRegCreateKey(OS_REG_ROOT_MACHINE, u"Software\\Halvorn", OS_KEY_ALL_ACCESS);
    ASSERT_TRUE(machine);
    OsRegCloseKey(machine);
    OsRegReadProgramString(u"Halvorn", u"Value", text, 32);
    EXPECT_EQ(text[0], 0);
}

TEST_F(OsReg, ReadAccessCannotWrite) {
    OsRegCloseKey(OsRegCreateKey(OS_REG_ROOT_USER, u"Software\\Ro", OS_KEY_ALL_ACCESS));
    OsRegKey* key = OsRegOpenKey(OS_REG_ROOT_USER, u"Software\\Ro", OS_KEY_READ);
    ASSERT_TRUE(key);
    OsRegWriteDword(key, u"N", 5);
    uint32_t number;
    EXPECT_FALSE(OsRegReadDword(key, u"N", &number));
    OsRegCloseKey(key);
}

TEST(OsRegDeath, PointerArgumentsAreChecked) {
    uint32_t number;
    EXPECT_EXIT(OsRegOpenKey(OS_REG_ROOT_USER, nullptr, OS_KEY_READ), ::testing::ExitedWithCode(1),
                "keyName");
    EXPECT_EXIT(OsRegWriteString(nullptr, u"v", u"s"), ::testing::ExitedWithCode(1), "key");
    EXPECT_EXIT(OsRegReadDword(nullptr, u"v", nullptr), ::testing::ExitedWithCode(1), "result");
    EXPECT_EXIT(OsRegReadDword(nullptr, nullptr, &number), ::testing::ExitedWithCode(1), "value");
}

} // namespace
