#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <unistd.h>

#include "base/rtl/exe/fileapi.h"
#include "base/rtl/handle.h"
#include "contentgen.h"
#include "engine/frame/frtest.h"
#include "hv/const/consttxt.h"

namespace uicontent_test {

namespace {

// The demo archive written by the content writer, as the interface reads it.
class DemoContent : public frtest::FrameTest {
protected:
    void SetUp() override {
        FrameTest::SetUp();
        const char* dir = std::getenv("HV_TEST_TMP");
        m_host = std::string(dir && *dir ? dir : "/tmp") + "/content-" + std::to_string(getpid()) +
                 ".dat";
        std::remove(m_host.c_str());
        m_path.assign(m_host.begin(), m_host.end());
    }
    void TearDown() override {
        FileSetDefaultArchive(nullptr);
        HandleCloseIfOpen(m_archive);
        std::remove(m_host.c_str());
        FrameTest::TearDown();
    }
    std::string m_host;
    std::u16string m_path;
    HandleRec* m_archive = nullptr;
};

TEST_F(DemoContent, FormsAndStringFilesLoad) {
    std::string error;
    ASSERT_TRUE(ContentWriteArchive(m_path.c_str(), &error)) << error;
    unsigned openError = 0;
    m_archive = FileOpenArchive(m_path.c_str(), FILE_OPEN_READ, &openError, nullptr);
    ASSERT_TRUE(m_archive) << openError;
    FileSetDefaultArchive(m_archive);

    char16_t forms[FILE_ID_PATH_CHARS];
    FileIdToPath(CONTENT_FORM_FILE, forms);
    ASSERT_TRUE(FrameLoadForms(forms));
    EXPECT_FLOAT_EQ(FrameFormGetScreenDesign().x, 1024);
    EXPECT_FLOAT_EQ(FrameFormGetScreenDesign().y, 768);

    const char16_t* const* paths = ConstTextGetFileIds(0);
    for (unsigned index : {0u, 1u, 98u}) {
        const uint32_t id = ExtractArchiveFileId(paths[index]);
        EXPECT_TRUE(FileIdStreamExists(m_archive, id, 0)) << "string file " << index;
    }
    const std::vector<std::u16string> first = ContentStringTexts(0);
    EXPECT_EQ(first[23], u"OK");
    EXPECT_EQ(ContentStringTexts(1)[1240 - 1024], u"Error");
}

} // namespace

} // namespace uicontent_test
