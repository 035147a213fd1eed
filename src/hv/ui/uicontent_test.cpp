#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <unistd.h>

#include "base/rtl/exe/fileapi.h"
#include "base/rtl/handle.h"
#include "contentgen.h"
#include "engine/frame/frtest.h"
#include "engine/gr/img/imgfile.h"
#include "engine/gr/img/imgfmt.h"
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

    unsigned count = 0;
    const ContentArt* arts = ContentArtGet(&count);
    for (unsigned i = 0; i < count; ++i) {
        const ContentArt& art = arts[i];
        HandleRec* file = FileOpenIdStream(m_archive, art.fileId, 0, FILE_OPEN_READ, &openError);
        ASSERT_TRUE(file) << "art " << art.fileId;
        uint32_t bytes = 0;
        const uint8_t* locked = FileLock(file, &bytes);
        std::vector<uint8_t> data(locked, locked + bytes);
        FileUnlock(file, locked);
        HandleClose(file);
        unsigned format = 0, levels = 0;
        Coord2u dims = {};
        ASSERT_TRUE(ImgTgaProbe(data.data(), uint32_t(data.size()), &format, &dims, &levels));
        EXPECT_EQ(dims.x, art.width) << art.fileId;
        EXPECT_EQ(dims.y, art.height) << art.fileId;
        std::vector<uint32_t> pixels(size_t(dims.x) * dims.y);
        uint8_t* bits[1] = {reinterpret_cast<uint8_t*>(pixels.data())};
        ASSERT_TRUE(ImgTgaRead(data.data(), uint32_t(data.size()), format, dims, 1, bits, nullptr));
        ASSERT_EQ(format, GR_FORMAT_ARGB8888) << art.fileId;
        EXPECT_EQ(pixels[0], art.frame) << art.fileId << ": the frame texel";
        EXPECT_EQ(pixels[dims.x + 1], art.color) << art.fileId << ": the colour inside";
    }
}

} // namespace

} // namespace uicontent_test
