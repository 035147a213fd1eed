#include "base/file/fileapi.h"

#include <cstdio>
#include <gtest/gtest.h>
#include <string>

#include "base/file/exearchive.h"
#include "base/file/exefiletest.h"
#include "base/os/win32/exe/exeio.h"

namespace {

std::u16string IdPath(uint32_t id, unsigned stream = 0) {
    char16_t path[FILE_ID_PATH_CHARS];
    FileIdStreamToPath(id, stream, path);
    return path;
}

std::string Content(HFile file) {
    uint32_t bytes = 0;
    const uint8_t* data = FileLock(file, &bytes);
    std::string text(reinterpret_cast<const char*>(data), bytes);
    FileUnlock(file, data);
    return text;
}

TEST(FileApiOpen, IdsNeedADefaultArchive) {
    unsigned error = 99;
    EXPECT_FALSE(FileOpenId(5, FILE_OPEN_READ, &error));
    EXPECT_EQ(error, FILE_ERROR_BAD_ARGUMENT);
    error = 99;
    EXPECT_FALSE(FileOpen(IdPath(5, 2).c_str(), FILE_OPEN_READ, &error));
    EXPECT_EQ(error, FILE_ERROR_BAD_ARGUMENT);
    error = 99;
    EXPECT_FALSE(FileDelete(IdPath(5).c_str(), &error));
    EXPECT_EQ(error, FILE_ERROR_BAD_ARGUMENT);
    EXPECT_FALSE(FileOpen(nullptr, FILE_OPEN_READ, &error));
    EXPECT_EQ(error, FILE_ERROR_BAD_ARGUMENT);
    EXPECT_FALSE(FileOpen(u"", FILE_OPEN_READ, &error));
    EXPECT_EQ(error, FILE_ERROR_PATH_NOT_FOUND);
    EXPECT_FALSE(FileIdStreamExists(nullptr, 5, 0));
    uint32_t lowest = 9, highest = 9;
    EXPECT_FALSE(FileGetIdRange(nullptr, 5, &lowest, &highest));
    EXPECT_EQ(lowest, 0u);
    EXPECT_EQ(highest, 0u);
}

TEST(FileApiOpen, PlainFilesThroughHandles) {
    TestFiles files("fileapiopen");
    const std::u16string path = files.Path("prefs.txt");
    unsigned error = 99;
    HFile writer = FileOpen(path.c_str(), FILE_OPEN_WRITE, &error);
    ASSERT_TRUE(writer);
    EXPECT_EQ(error, FILE_SUCCESS);
    FileWrite(writer, "key=value", 9);
    EXPECT_TRUE(FileCommit(writer, &error));
    EXPECT_EQ(error, FILE_SUCCESS);
    EXPECT_FALSE(FileIsArchiveObject(writer));
    HandleClose(writer);
    EXPECT_EQ(files.Get("prefs.txt"), "key=value");

    HFile reader = FileOpen(path.c_str(), FILE_OPEN_READ, &error);
    ASSERT_TRUE(reader);
    EXPECT_EQ(Content(reader), "key=value");
    uint32_t bytes = 0;
    const char16_t* text = FileLockText(reader, &bytes);
    EXPECT_EQ(bytes, 2u * 9 + 2);
    EXPECT_EQ(std::u16string(text), u"\uFEFFkey=value");
    FileUnlock(reader, text);
    EXPECT_NE(FileGetTime(reader), 0u);
    EXPECT_TRUE(FileGetObject(reader));

    EXPECT_FALSE(FileDelete(path.c_str(), &error));
    EXPECT_EQ(error, FILE_ERROR_IN_USE);
    HandleClose(reader);
    EXPECT_TRUE(FileDelete(path.c_str(), &error));
    EXPECT_FALSE(FileOpen(path.c_str(), FILE_OPEN_READ, &error));
    EXPECT_EQ(error, FILE_ERROR_NOT_FOUND);
}

TEST(FileApiOpen, ArchiveStreamsThroughHandles) {
    TestFiles files("fileapiarchive");
    const std::u16string archivePath = files.Path("Hv.dat");
    unsigned error = 99;
    HArchive archive =
        FileOpenArchive(archivePath.c_str(), FILE_OPEN_READ | FILE_OPEN_WRITE, &error, nullptr);
    ASSERT_TRUE(archive) << "error " << error;
    FileSetDefaultArchive(archive);

    HFile file = FileOpenId(3, FILE_OPEN_READ | FILE_OPEN_WRITE, &error);
    ASSERT_TRUE(file);
    FileWrite(file, "abc", 3);
    EXPECT_EQ(Content(file), "abc");
    HandleClose(file);
    HFile stream = FileOpen(IdPath(3, 4).c_str(), FILE_OPEN_WRITE, &error);
    ASSERT_TRUE(stream);
    FileWrite(stream, "four", 4);
    HandleClose(stream);
    EXPECT_TRUE(FileIdStreamExists(nullptr, 3, 4));
    EXPECT_TRUE(FilePathStreamExists(archive, IdPath(3).c_str()));

    // The archive's path is taken: it cannot also open as a plain file.
    EXPECT_FALSE(FileOpen(archivePath.c_str(), FILE_OPEN_READ, &error));
    EXPECT_EQ(error, FILE_ERROR_IN_USE);

    // Deleting through a path with a stream deletes the whole id.
    EXPECT_TRUE(FileDelete(IdPath(3, 4).c_str(), &error));
    EXPECT_FALSE(FileIdStreamExists(nullptr, 3, 0));
    EXPECT_FALSE(FileIdStreamExists(nullptr, 3, 4));
    EXPECT_FALSE(FileDelete(IdPath(3).c_str(), &error));
    EXPECT_EQ(error, FILE_ERROR_NOT_FOUND);
    EXPECT_FALSE(FileOpenId(3, FILE_OPEN_READ, &error));
    EXPECT_EQ(error, FILE_ERROR_NOT_FOUND);

    // A stream opened only for writing outlives the archive handle it came from.
    HFile late = FileOpenId(9, FILE_OPEN_WRITE, &error);
    ASSERT_TRUE(late);
    HandleClose(archive);
    EXPECT_FALSE(FileOpenId(3, FILE_OPEN_READ, &error)) << "closing the default clears it";
    EXPECT_EQ(error, FILE_ERROR_BAD_ARGUMENT);
    FileWrite(late, "late", 4);
    HandleClose(late);

    archive = FileOpenArchive(archivePath.c_str(), FILE_OPEN_READ, &error, nullptr);
    ASSERT_TRUE(archive);
    HFile check = FileOpenIdStream(archive, 9, 0, FILE_OPEN_READ, &error);
    ASSERT_TRUE(check);
    EXPECT_EQ(Content(check), "late");
    HandleClose(check);
    HandleClose(archive);
}

// A raw write keeps the bytes as they are in the archive; a plain write compresses them.
TEST(FileApiOpen, RawWritesAreStoredUncompressed) {
    TestFiles files("fileapiraw");
    unsigned error = 99;
    HArchive archive = FileOpenArchive(files.Path("Hv.dat").c_str(),
                                       FILE_OPEN_READ | FILE_OPEN_WRITE, &error, nullptr);
    ASSERT_TRUE(archive) << "error " << error;
    const std::string zeros(4096, '\0');
    for (uint32_t id : {5u, 6u}) {
        HFile file = FileOpenIdStream(archive, id, 2, FILE_OPEN_READ | FILE_OPEN_WRITE, &error);
        ASSERT_TRUE(file);
        if (id == 5)
            FileWrite(file, zeros.data(), uint32_t(zeros.size()));
        else
            FileWriteRaw(file, zeros.data(), uint32_t(zeros.size()));
        EXPECT_EQ(Content(file), zeros) << "id " << id;
        HandleClose(file);
    }
    ExeArchive* object = static_cast<ExeArchive*>(FileGetObject(archive));
    ExeArchiveWaitIdle(object);
    TArray<ArchiveFileRecord> records;
    ExeArchiveEnumFiles(object, &records);
    uint32_t stored[7] = {};
    for (const ArchiveFileRecord& record : records)
        if (record.lowestId < 7)
            stored[record.lowestId] = record.weight;
    EXPECT_LT(stored[5], 100u) << "compressed";
    EXPECT_EQ(stored[6], 4096u) << "raw";
    HandleClose(archive);
}

TEST(FileApiOpen, SizeOfAnOpenFile) {
    TestFiles files("fileapisize");
    files.Put("three", "abc");
    files.Put("empty", "");
    HFile three = FileOpen(files.Path("three").c_str(), FILE_OPEN_READ, nullptr);
    HFile empty = FileOpen(files.Path("empty").c_str(), FILE_OPEN_READ, nullptr);
    ASSERT_TRUE(three && empty);
    EXPECT_EQ(FileGetSize(three), 3u);
    EXPECT_EQ(FileGetSize(empty), 0u);
    EXPECT_EQ(Content(three), "abc") << "the size leaves the file readable";
    HandleClose(three);
    HandleClose(empty);

    std::remove(files.Host("size.dat").c_str());
    HArchive archive = FileOpenArchive(files.Path("size.dat").c_str(),
                                       FILE_OPEN_READ | FILE_OPEN_WRITE, nullptr, nullptr);
    ASSERT_TRUE(archive);
    HFile stream = FileOpenIdStream(archive, 7, 0, FILE_OPEN_READ | FILE_OPEN_WRITE, nullptr);
    ASSERT_TRUE(stream);
    EXPECT_EQ(FileGetSize(stream), 0u) << "no data stored yet";
    FileWrite(stream, "12345", 5);
    EXPECT_EQ(FileGetSize(stream), 5u);
    HandleClose(stream);
    HandleClose(archive);
}

TEST(FileApiOpenDeathTest, ContractViolations) {
    // Opening a file starts the I/O workers. Death tests fork, and a later test's child that
    // exits runs the exit-time shutdown, which would wait forever for workers it never had.
    struct StopIoAtEnd {
        ~StopIoAtEnd() { ExeIoShutdown(); }
    } stopIo;
    TestFiles files("fileapideath");
    files.Put("ro", "x");
    HFile file = FileOpen(files.Path("ro").c_str(), FILE_OPEN_READ, nullptr);
    ASSERT_TRUE(file);
    EXPECT_DEATH(FileWrite(file, "y", 1), "m_flags & FILE_OPEN_WRITE");
    EXPECT_DEATH(FileOpenArchive(IdPath(4).c_str(), FILE_OPEN_READ, nullptr, nullptr),
                 "ExtractArchiveFileId");
    uint32_t bytes;
    const uint8_t* data = FileLock(file, &bytes);
    EXPECT_DEATH(HandleClose(file), "m_lockCount");
    // The handle died only in the child: this process closes it like any other.
    FileUnlock(file, data);
    HandleClose(file);
}

} // namespace
