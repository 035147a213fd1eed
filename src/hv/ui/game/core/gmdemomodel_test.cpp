#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

#include "base/file/fileapi.h"
#include "base/rtl/handle.h"
#include "engine/model/mdlapi.h"
#include "hv/ui/game/testkit/gmtestkit.h"

namespace gmdemomodel_test {

namespace {

using DemoModelTest = gmtestkit::GmViewTest;

constexpr uint32_t DISPLAY_BOOK = 329762;
constexpr uint32_t DISPLAY_BOOK_TURN = 0x30502BC2; // played as a page goes in or out

} // namespace

// The display book's window shows the demo archive's model and plays its turn on it.
TEST_F(DemoModelTest, TheDisplayBookLoadsWithTheSequenceItsWindowPlays) {
    ASSERT_NO_FATAL_FAILURE(OpenDemoArchive());
    char16_t path[FILE_ID_PATH_CHARS];
    FileIdToPath(DISPLAY_BOOK, path);
    const float at[3] = {0, 0, 0};
    HModel model = ModelCreateFromFile(path, at);
    ASSERT_TRUE(model);
    std::vector<uint32_t> ids;
    ModelGetSequenceIds(model, &ids);
    EXPECT_NE(std::find(ids.begin(), ids.end(), DISPLAY_BOOK_TURN), ids.end());
    HandleClose(model);
}

} // namespace gmdemomodel_test
