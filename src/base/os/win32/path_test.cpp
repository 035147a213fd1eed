#include "base/os/win32/path.h"

#include "base/os/win32/ospath.h"

#include <filesystem>
#include <gtest/gtest.h>
#include <string>

namespace {

std::string Utf8(const char16_t* s) {
    std::string out;
    for (; *s; ++s)
        out += *s < 0x80 ? char(*s) : '?';
    return out;
}

struct PathCase {
    const char16_t* a;
    const char16_t* b;
    const char16_t* expected;
};

TEST(Path, JoinAddsOneSeparator) {
    const PathCase cases[] = {
        {u"C:\\a", u"b.txt", u"C:\\a\\b.txt"},
        {u"C:\\a\\", u"b.txt", u"C:\\a\\b.txt"},
        {u"C:/a/", u"b.txt", u"C:\\a\\b.txt"},
        {u"", u"b.txt", u"b.txt"},
        {u"a/b", u"c/d.e", u"a\\b\\c\\d.e"},
        {u"C:\\a", u"\\b", u"C:\\a\\b"},
        {u"\\\\srv\\share", u"f", u"\\\\srv\\share\\f"},
    };
    for (const PathCase& c : cases) {
        char16_t dst[MAX_PATH];
        PathJoin(dst, c.a, c.b, MAX_PATH);
        EXPECT_EQ(std::u16string(dst), c.expected) << Utf8(c.a) << " + " << Utf8(c.b);
    }
}

TEST(Path, JoinIntoItsOwnSource) {
    char16_t buf[MAX_PATH] = u"C:\\a";
    PathJoin(buf, buf, u"b.txt", MAX_PATH);
    EXPECT_EQ(std::u16string(buf), u"C:\\a\\b.txt");

    char16_t name[MAX_PATH] = u"b.txt";
    PathJoin(name, u"C:\\dir", name, MAX_PATH);
    EXPECT_EQ(std::u16string(name), u"C:\\dir\\b.txt");
}

TEST(Path, ResultIsCutAndTerminated) {
    char16_t dst[12];
    for (char16_t& c : dst)
        c = u'#';
    PathJoin(dst, u"C:\\a", u"b.txt", 8);
    EXPECT_EQ(std::u16string(dst), u"C:\\a\\b.");
    EXPECT_EQ(dst[8], u'#') << "wrote past dstChars";

    char16_t one[1] = {u'#'};
    PathGetDir(one, u"C:\\a\\b", 1);
    EXPECT_EQ(one[0], 0);
}

TEST(Path, PartsOfAPath) {
    struct Case {
        const char16_t* src;
        const char16_t* dir;
        const char16_t* fileName;
        const char16_t* stripped;
    } cases[] = {
        {u"C:\\a\\b.txt", u"C:\\a\\", u"b.txt", u"C:\\a\\b"},
        {u"file.txt", u"", u"file.txt", u"file"},
        {u"C:file", u"C:", u"file", u"C:file"},
        {u"dir.v2\\file", u"dir.v2\\", u"file", u"dir.v2\\file"},
        {u"a/b/archive.tar.gz", u"a\\b\\", u"archive.tar.gz", u"a\\b\\archive.tar"},
        {u"\\\\srv\\share\\d\\f.txt", u"\\\\srv\\share\\d\\", u"f.txt", u"\\\\srv\\share\\d\\f"},
        {u"C:\\a\\", u"C:\\a\\", u"", u"C:\\a\\"},
        {u"", u"", u"", u""},
    };
    for (const Case& c : cases) {
        char16_t dst[MAX_PATH];
        PathGetDir(dst, c.src, MAX_PATH);
        EXPECT_EQ(std::u16string(dst), c.dir) << "dir of " << Utf8(c.src);
        PathGetFileName(dst, c.src, MAX_PATH);
        EXPECT_EQ(std::u16string(dst), c.fileName) << "file name of " << Utf8(c.src);
        PathStripExt(dst, c.src, MAX_PATH);
        EXPECT_EQ(std::u16string(dst), c.stripped) << "stripped " << Utf8(c.src);
    }
}

TEST(Path, Extensions) {
    const PathCase setCases[] = {
        {u"dir.v2\\file", u".ini", u"dir.v2\\file.ini"},
        {u"x.dat", u"txt", u"x.txt"},
        {u"C:\\a\\x.dat", u".txt", u"C:\\a\\x.txt"},
        {u"x.dat", u"", u"x"},
    };
    for (const PathCase& c : setCases) {
        char16_t dst[MAX_PATH];
        PathSetExt(dst, c.a, c.b, MAX_PATH);
        EXPECT_EQ(std::u16string(dst), c.expected) << "set " << Utf8(c.b) << " on " << Utf8(c.a);
    }
    const PathCase defaultCases[] = {
        {u"x.dat", u".txt", u"x.dat"},      {u"x", u".txt", u"x.txt"},
        {u"x", u"txt", u"x.txt"},           {u"dir.v2\\file", u".ini", u"dir.v2\\file.ini"},
        {u"a/x.dat", u".txt", u"a\\x.dat"},
    };
    for (const PathCase& c : defaultCases) {
        char16_t dst[MAX_PATH];
        PathSetDefaultExt(dst, c.a, c.b, MAX_PATH);
        EXPECT_EQ(std::u16string(dst), c.expected)
            << "default " << Utf8(c.b) << " on " << Utf8(c.a);
    }
}

TEST(Path, ExtensionInPlace) {
    char16_t buf[MAX_PATH] = u"C:\\a\\x.dat";
    PathSetExt(buf, buf, u".ini", MAX_PATH);
    EXPECT_EQ(std::u16string(buf), u"C:\\a\\x.ini");
}

TEST(Path, ProgramDirHoldsTheProgram) {
    char16_t dir[MAX_PATH];
    PathGetProgramDir(dir, MAX_PATH);
    ASSERT_NE(dir[0], 0);
    std::u16string d(dir);
    EXPECT_EQ(d.back(), u'\\');

    char host[1024];
    ASSERT_TRUE(OsPathToPosix(host, sizeof(host), dir));
    std::filesystem::path expected = std::filesystem::canonical("/proc/self/exe").parent_path();
    EXPECT_EQ(std::filesystem::path(host), expected / "");
}

TEST(PathDeathTest, ProgrammingErrorsAreFatal) {
    char16_t dst[MAX_PATH];
    char16_t ext[8] = u".txt";
    EXPECT_DEATH(PathSetExt(ext, u"x", ext, 8), "dst != ext");
    EXPECT_DEATH(PathGetDir(nullptr, u"x", MAX_PATH), "dst");
    EXPECT_DEATH(PathGetDir(dst, nullptr, MAX_PATH), "src");
    EXPECT_DEATH(PathGetDir(dst, u"x", 0), "dstChars");
}

} // namespace
