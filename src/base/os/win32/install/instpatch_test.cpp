#include "base/os/win32/install/insttest.h"

#include "base/os/win32/ospatch.h"
#include "base/os/win32/ospatchint.h"

#include <string>
#include <vector>

using namespace insttest;

namespace {

const char IMAGE[] = "HV-IMAGE\x01\x02\x03 the program";
constexpr unsigned IMAGE_BYTES = sizeof(IMAGE) - 1;

std::vector<std::u16string>& Started() {
    static std::vector<std::u16string> s_started;
    return s_started;
}

bool CatchStart(const char16_t* programPath, const char16_t* commandLine) {
    Started().push_back(std::u16string(programPath) + u"|" + commandLine);
    return true;
}

class InstPatch : public Prefix {
protected:
    void SetUp() override {
        Prefix::SetUp();
        InstallSetHandOver(nullptr);
        IOsPatchReset();
        ASSERT_TRUE(IOsPatchRecordSave(OsPatchRecord()));
        OsPatchSetLaunchHook(CatchStart);
        Started().clear();
    }
    void TearDown() override {
        IOsPatchReset();
        Prefix::TearDown();
    }
};

TEST_F(InstPatch, InstallHandsTheImageToSelfPatching) {
    const std::string target = m_root + "/Games/Halvorn/Hv";
    const std::u16string program = Program(target);
    ASSERT_TRUE(InstallRun(IMAGE, IMAGE_BYTES, program.c_str(), true));
    EXPECT_EQ(ReadText(target + ".tmp"), std::string(IMAGE, IMAGE_BYTES));
    ASSERT_EQ(Started().size(), 1u);
    EXPECT_EQ(Started()[0], program + u".tmp|\"" + program + u".tmp\" -image");

    // The started image takes over the installed program file and starts it.
    EXPECT_FALSE(IOsPatchFinishAs((program + u".tmp").c_str()));
    ASSERT_EQ(Started().size(), 2u);
    EXPECT_EQ(Started()[1], program + u"|\"" + program + u"\"");
    EXPECT_EQ(ReadText(target), std::string(IMAGE, IMAGE_BYTES));
    EXPECT_TRUE(IOsPatchFinishAs(program.c_str()));
    EXPECT_EQ(ReadText(target + ".tmp"), "");
}

} // namespace
