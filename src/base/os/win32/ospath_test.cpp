#include "base/os/win32/ospath.h"

#include <gtest/gtest.h>
#include <string>

// Its own namespace, so batch-compiled test files never share helper names.
namespace ospath_test {

namespace {

std::string Narrow(const std::u16string& s) {
    std::string out;
    for (char16_t c : s)
        out += c < 0x80 ? char(c) : '?';
    return out;
}

std::u16string Backslashed(std::u16string s) {
    for (char16_t& c : s) {
        if (c == u'/')
            c = u'\\';
    }
    return s;
}

struct SplitCase {
    const char16_t* path;
    const char16_t* drive;
    const char16_t* dir;
    const char16_t* fname;
    const char16_t* ext;
};

const SplitCase kSplitCases[] = {
    {u"\\\\srv\\share\\d\\f.txt", u"\\\\srv\\share", u"\\d\\", u"f", u".txt"},
    {u"//srv/share/d/f.txt", u"//srv/share", u"/d/", u"f", u".txt"},
    {u"C:file", u"C:", u"", u"file", u""},
    {u"C:\\a\\b.txt", u"C:", u"\\a\\", u"b", u".txt"},
    {u"dir.v2\\file", u"", u"dir.v2\\", u"file", u""},
    {u"a/b\\c.d.e", u"", u"a/b\\", u"c.d", u".e"},
    {u".profile", u"", u"", u"", u".profile"},
    {u"name.", u"", u"", u"name", u"."},
    {u"C:\\a\\", u"C:", u"\\a\\", u"", u""},
    {u"\\\\srv\\share", u"\\\\srv\\share", u"", u"", u""},
    {u"\\\\srv\\", u"\\\\srv", u"\\", u"", u""},
    {u"\\\\srv", u"\\\\srv", u"", u"", u""},
    {u"\\\\\\x", u"", u"\\\\\\", u"x", u""},
    {u"\\\\", u"", u"\\\\", u"", u""},
    {u"\\\\srv\\\\share", u"\\\\srv", u"\\\\", u"share", u""},
    {u"/work/main/Hv", u"", u"/work/main/", u"Hv", u""},
    {u"", u"", u"", u"", u""},
    {u"C", u"", u"", u"C", u""},
};

TEST(OsPath, SplitIntoDriveDirNameExt) {
    for (const SplitCase& c : kSplitCases) {
        char16_t drive[PATH_PART_CHARS], dir[PATH_PART_CHARS], fname[PATH_PART_CHARS],
            ext[PATH_PART_CHARS];
        PathSplit(c.path, drive, dir, fname, ext);
        std::string what = Narrow(c.path);
        EXPECT_EQ(std::u16string(drive), c.drive) << "drive of " << what;
        EXPECT_EQ(std::u16string(dir), c.dir) << "dir of " << what;
        EXPECT_EQ(std::u16string(fname), c.fname) << "fname of " << what;
        EXPECT_EQ(std::u16string(ext), c.ext) << "ext of " << what;
    }
}

// Every split must be rebuildable: a drive never ends on a slash, so PathMake cannot trip
// its assertion on any path, and the rebuilt path only differs by its separators.
TEST(OsPath, MakeRebuildsEverySplit) {
    for (const SplitCase& c : kSplitCases) {
        char16_t drive[PATH_PART_CHARS], dir[PATH_PART_CHARS], fname[PATH_PART_CHARS],
            ext[PATH_PART_CHARS];
        PathSplit(c.path, drive, dir, fname, ext);
        char16_t made[MAX_PATH];
        PathMake(made, MAX_PATH, drive, dir, fname, ext);
        EXPECT_EQ(std::u16string(made), Backslashed(c.path)) << Narrow(c.path);
    }
}

TEST(OsPath, SplitOutputsMayBeNull) {
    char16_t ext[PATH_PART_CHARS];
    PathSplit(u"C:\\a\\b.txt", nullptr, nullptr, nullptr, ext);
    EXPECT_EQ(std::u16string(ext), u".txt");
}

TEST(OsPath, SplitCutsLongPartsTo255) {
    std::u16string name(300, u'n');
    std::u16string path = u"C:\\" + name + u".txt";
    char16_t fname[PATH_PART_CHARS + 8];
    for (char16_t& c : fname)
        c = u'#';
    char16_t ext[PATH_PART_CHARS];
    PathSplit(path.c_str(), nullptr, nullptr, fname, ext);
    EXPECT_EQ(std::u16string(fname), name.substr(0, 255));
    EXPECT_EQ(fname[PATH_PART_CHARS], u'#') << "wrote past the part's size";
    EXPECT_EQ(std::u16string(ext), u".txt");
}

TEST(OsPath, MakeJoinsParts) {
    struct Case {
        const char16_t* drive;
        const char16_t* dir;
        const char16_t* fname;
        const char16_t* ext;
        const char16_t* expected;
    } cases[] = {
        {nullptr, u"a/b", u"/c", nullptr, u"a\\b\\c"},
        {u"C:", u"\\x", u"f", u"txt", u"C:\\x\\f.txt"},
        {u"C:", u"\\x\\", u"f", u".txt", u"C:\\x\\f.txt"},
        {u"", u"", u"f", u"", u"f"},
        {nullptr, nullptr, nullptr, u"ini", u".ini"},
        {u"\\\\srv\\share", u"/d/", u"f", nullptr, u"\\\\srv\\share\\d\\f"},
        {nullptr, u"d", u"//f", nullptr, u"d\\\\f"},
        {nullptr, nullptr, nullptr, nullptr, u""},
    };
    for (const Case& c : cases) {
        char16_t dst[MAX_PATH];
        PathMake(dst, MAX_PATH, c.drive, c.dir, c.fname, c.ext);
        EXPECT_EQ(std::u16string(dst), c.expected) << Narrow(c.expected);
    }
}

TEST(OsPath, MakeCutsToCapacity) {
    char16_t dst[8];
    for (char16_t& c : dst)
        c = u'#';
    PathMake(dst, 5, u"C:", u"abc", u"def", u"x");
    EXPECT_EQ(std::u16string(dst), u"C:ab");
    EXPECT_EQ(dst[5], u'#');

    PathMake(dst, 0, u"C:", u"abc", nullptr, nullptr);
    EXPECT_EQ(dst[0], u'C') << "a capacity of 0 writes nothing";
}

TEST(OsPath, HostPathConversion) {
    char host[64];
    ASSERT_TRUE(OsPathToPosix(host, sizeof(host), u"\\work\\a b\\x.rsp"));
    EXPECT_STREQ(host, "/work/a b/x.rsp");
    ASSERT_TRUE(OsPathToPosix(host, sizeof(host), u"/t/\u00e9\U0001F600"));
    EXPECT_STREQ(host, "/t/\xc3\xa9\xf0\x9f\x98\x80");

    char16_t back[64];
    ASSERT_TRUE(OsPathFromPosix(back, 64, host));
    EXPECT_EQ(std::u16string(back), u"\\t\\\u00e9\U0001F600");
    ASSERT_TRUE(OsPathToPosix(host, sizeof(host), u"C:\\x\\y"));
    EXPECT_STREQ(host, "/x/y") << "the drive means nothing to the host";

    char16_t shown[64];
    OsPathForDisplay(shown, 64, u"C:\\tmp\\run\\Hv.dat");
    EXPECT_EQ(std::u16string(shown), u"/tmp/run/Hv.dat") << "a person reads the host's form";

    // A cut name would name another file: refuse instead.
    EXPECT_FALSE(OsPathToPosix(host, 4, u"/abcdef"));
    EXPECT_STREQ(host, "");
    EXPECT_FALSE(OsPathFromPosix(back, 4, "/abcdef"));
    EXPECT_EQ(back[0], 0);

    // Malformed host bytes become U+FFFD.
    ASSERT_TRUE(OsPathFromPosix(back, 64,
                                "a\xff"
                                "b"));
    EXPECT_EQ(std::u16string(back), u"a\uFFFDb");
}

TEST(OsPath, ProgramFileIsAbsolute) {
    char16_t program[MAX_PATH];
    ASSERT_TRUE(PathGetProgramFile(program, MAX_PATH));
    EXPECT_EQ(program[0], u'\\');
    char16_t tiny[4];
    EXPECT_FALSE(PathGetProgramFile(tiny, 4));
    EXPECT_EQ(tiny[0], 0);
}

TEST(OsPath, TheProgramIsTheOnlyModule) {
    char16_t program[MAX_PATH];
    ASSERT_TRUE(PathGetProgramFile(program, MAX_PATH));
    ASSERT_NE(OsGetInstance(), 0u);
    const struct {
        const char* name;
        uintptr_t module;
        bool found;
    } cases[] = {
        {"module 0", 0, true},
        {"the stored instance", OsGetInstance(), true},
        {"any other module", OsGetInstance() + 1, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        char16_t file[MAX_PATH] = u"x";
        EXPECT_EQ(PathGetModuleFile(c.module, file, MAX_PATH), c.found);
        EXPECT_EQ(std::u16string(file), c.found ? std::u16string(program) : u"");
        char16_t name[MAX_PATH];
        const unsigned chars = OsGetModuleFileName(c.module, name, MAX_PATH);
        EXPECT_EQ(chars, c.found ? std::char_traits<char16_t>::length(program) : 0u);
    }
    char16_t instance[MAX_PATH];
    ASSERT_TRUE(PathGetInstanceFile(instance, MAX_PATH));
    EXPECT_EQ(std::u16string(instance), std::u16string(program));
    char16_t tiny[4];
    EXPECT_EQ(OsGetModuleFileName(0, tiny, 4), 0u) << "a name that does not fit is no name";
}

TEST(OsPathDeathTest, AliasingAndBadDrivesAreFatal) {
    char16_t buf[PATH_PART_CHARS] = u"C:\\a\\b";
    EXPECT_DEATH(PathSplit(buf, buf, nullptr, nullptr, nullptr), "path != drive");
    EXPECT_DEATH(PathSplit(buf, nullptr, nullptr, nullptr, buf), "path != ext");
    EXPECT_DEATH(PathMake(buf, PATH_PART_CHARS, nullptr, buf, nullptr, nullptr), "path != dir");
    char16_t dst[MAX_PATH];
    EXPECT_DEATH(PathMake(dst, MAX_PATH, u"C:\\", u"a", nullptr, nullptr), "IsSlash");
    char16_t small[MAX_PATH - 1];
    EXPECT_DEATH(OsGetPersonalDir(small, MAX_PATH - 1), "chars>=MAX_PATH");
}

} // namespace

namespace {

TEST(OsPath, NamesExtensionsAndRelativity) {
    struct Case {
        const char16_t* path;
        const char16_t* name;
        const char16_t* ext;
        bool relative;
    } cases[] = {
        {u"C:\\a\\b.txt", u"b.txt", u".txt", false},
        {u"C:b.v1.ini", u"b.v1.ini", u".ini", false},
        {u"\\\\srv\\share", u"", u"", false},
        {u"/x/dir.d/file", u"file", u"", false},
        {u"a/b", u"b", u"", true},
        {u"", u"", u"", true},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(std::u16string(PathFindName(c.path)), c.name) << Narrow(c.path);
        EXPECT_EQ(std::u16string(PathFindExt(c.path)), c.ext) << Narrow(c.path);
        EXPECT_EQ(PathIsRelative(c.path), c.relative) << Narrow(c.path);
    }
    EXPECT_EQ(std::u16string(PathSkipComponent(u"ab\\cd\\e")), u"cd\\e");
}

TEST(OsPath, FullPathsResolveDotsAndTheCurrentFolder) {
    char16_t cwd[MAX_PATH];
    ASSERT_TRUE(PathGetCurrentDir(cwd, MAX_PATH));
    const std::u16string here(cwd);
    struct Case {
        const char16_t* src;
        std::u16string full;
    } cases[] = {
        {u"C:\\a\\.\\b\\..\\c", u"C:\\a\\c"},
        {u"C:/a//b/", u"C:\\a\\b\\"},
        {u"C:\\..\\..", u"C:\\"},
        {u"\\x\\y\\..", u"\\x"},
        {u"\\\\srv\\share\\d\\..\\e", u"\\\\srv\\share\\e"},
        {u"rel\\f.txt", here + u"\\rel\\f.txt"},
        {u".", here},
    };
    for (const Case& c : cases) {
        char16_t full[MAX_PATH];
        ASSERT_TRUE(PathFromString(full, c.src, MAX_PATH)) << Narrow(c.src);
        EXPECT_EQ(std::u16string(full), c.full) << Narrow(c.src);
    }
    char16_t same[MAX_PATH] = u"C:\\q\\..\\r";
    ASSERT_TRUE(PathFromString(same, same, MAX_PATH)) << "dst may be src";
    EXPECT_EQ(std::u16string(same), u"C:\\r");

    char16_t tiny[6] = u"xxxxx";
    EXPECT_FALSE(PathFromString(tiny, u"C:\\abcdef", 6));
    EXPECT_EQ(tiny[0], 0);
    EXPECT_FALSE(PathFromString(tiny, u"", 6));

    const char* base = getenv("HV_TEST_DIR");
    ASSERT_TRUE(base);
    char16_t baseDir[MAX_PATH];
    ASSERT_TRUE(OsPathFromPosix(baseDir, MAX_PATH, base));
    char16_t inDir[MAX_PATH];
    ASSERT_TRUE(PathFromStringInDir(inDir, u"sub\\..\\f", MAX_PATH, baseDir));
    EXPECT_EQ(std::u16string(inDir), std::u16string(baseDir) + u"\\f");
    EXPECT_FALSE(PathFromStringInDir(inDir, u"f", MAX_PATH, u"\\no-such-folder-here"));
    EXPECT_EQ(inDir[0], 0);
    char16_t after[MAX_PATH];
    ASSERT_TRUE(PathGetCurrentDir(after, MAX_PATH));
    EXPECT_EQ(std::u16string(after), here) << "the current folder must not change";
}

TEST(OsPath, RelativePaths) {
    struct Case {
        unsigned fromFlags;
        const char16_t* from;
        const char16_t* to;
        const char16_t* relative; // null: no relative path
    } cases[] = {
        {PATH_IS_FOLDER, u"C:\\a\\b", u"C:\\a\\c\\d.txt", u"..\\c\\d.txt"},
        {PATH_IS_FOLDER, u"C:\\a", u"C:\\a\\x", u".\\x"},
        {PATH_IS_FOLDER, u"C:\\a", u"D:\\b", nullptr},
        {0, u"C:\\a\\b\\f.txt", u"C:\\A\\B\\g.txt", u".\\g.txt"},
        {PATH_IS_FOLDER, u"C:\\a\\b\\c", u"C:\\a", u"..\\.."},
        {PATH_IS_FOLDER, u"C:\\", u"C:\\x", u".\\x"},
        {PATH_IS_FOLDER, u"\\home\\u", u"\\tmp\\f", u"..\\..\\tmp\\f"},
        {PATH_IS_FOLDER, u"a", u"b", nullptr},
    };
    for (const Case& c : cases) {
        char16_t dst[MAX_PATH];
        const bool made = PathMakeRelative(dst, c.fromFlags, c.from, 0, c.to, MAX_PATH);
        EXPECT_EQ(made, c.relative != nullptr) << Narrow(c.from) << " -> " << Narrow(c.to);
        if (made && c.relative) {
            EXPECT_EQ(std::u16string(dst), c.relative) << Narrow(c.from) << " -> " << Narrow(c.to);
        }
    }
    char16_t small[4];
    EXPECT_FALSE(PathMakeRelative(small, PATH_IS_FOLDER, u"C:\\a\\b", 0, u"C:\\a\\c\\d", 4));
}

TEST(OsPath, TempDirEndsWithASlash) {
    char16_t temp[MAX_PATH];
    PathGetTempDir(temp, MAX_PATH);
    const std::u16string dir(temp);
    ASSERT_FALSE(dir.empty());
    EXPECT_EQ(dir.back(), u'\\');
    char16_t tiny[3];
    PathGetTempDir(tiny, 3);
    EXPECT_EQ(std::u16string(tiny), u"C:");
}

} // namespace

} // namespace ospath_test
