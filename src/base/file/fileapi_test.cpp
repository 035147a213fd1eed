#include "base/file/fileapi.h"

#include <gtest/gtest.h>
#include <string>

namespace {

TEST(FileApi, IdsTravelInsidePaths) {
    struct Case {
        uint32_t id;
        unsigned stream;
        std::u16string path;
    } cases[] = {
        {1, 0, {256, 256}},
        {65280, 0, {65535, 256}},
        {65281, 0, {256, 257}},
        {1, 5, {256, 256, 261}},
        {FILE_ID_MAX, 255, {65535, 65535, 511}},
    };
    for (const Case& c : cases) {
        char16_t path[FILE_ID_PATH_CHARS];
        FileIdStreamToPath(c.id, c.stream, path);
        EXPECT_EQ(std::u16string(path), c.path) << "id " << c.id << " stream " << c.stream;
        uint32_t id = 0;
        unsigned stream = 99;
        EXPECT_TRUE(FilePathToIdStream(path, &id, &stream));
        EXPECT_EQ(id, c.id);
        EXPECT_EQ(stream, c.stream);
        EXPECT_EQ(ExtractArchiveFileId(path), c.id);
    }
    char16_t path[FILE_ID_PATH_CHARS];
    FileIdToPath(7, path);
    char16_t same[FILE_ID_PATH_CHARS];
    FileIdStreamToPath(7, 0, same);
    EXPECT_EQ(std::u16string(path), std::u16string(same));
}

TEST(FileApi, OrdinaryPathsAreNotIds) {
    const std::u16string paths[] = {
        u"ab",
        {256, 300, u'A'},      // a third character below 256
        {256, 300, 256, u'x'}, // a stream followed by more
        {u'C', 300},
        {300},
        u"",
    };
    for (const std::u16string& p : paths) {
        EXPECT_EQ(ExtractArchiveFileId(p.c_str()), 0u);
        EXPECT_FALSE(FilePathToIdStream(p.c_str(), nullptr, nullptr));
    }
    EXPECT_EQ(ExtractArchiveFileId(nullptr), 0u);
}

TEST(FileApi, NamesForMessagesShowIdsInHex) {
    char16_t id[FILE_ID_PATH_CHARS];
    FileIdToPath(0x0179b5, id);
    char16_t streamed[FILE_ID_PATH_CHARS];
    FileIdStreamToPath(0x2ac58, 3, streamed);
    const std::u16string longPath(400, u'a');
    struct Case {
        const char16_t* path;
        std::u16string shown;
    } cases[] = {
        {id, u"0x0179b5"},
        {streamed, u"0x02ac58"},
        {u"Data\\Halvorn.ottx", u"Data\\Halvorn.ottx"},
        {u"", u""},
        {nullptr, u""},
        {longPath.c_str(), longPath.substr(0, FILE_NAME_CHARS - 1)},
    };
    for (const Case& c : cases) {
        FileName name;
        FileNameInit(&name, c.path);
        EXPECT_EQ(std::u16string(name.text), c.shown);
    }
}

TEST(FileApiDeathTest, IdsThatCannotBeWrittenAreFatal) {
    char16_t path[FILE_ID_PATH_CHARS];
    EXPECT_DEATH(FileIdToPath(0, path), "file id 0");
    EXPECT_DEATH(FileIdToPath(FILE_ID_MAX + 1, path), "FILE_ID_MAX");
}

} // namespace
