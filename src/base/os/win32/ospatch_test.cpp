#include "base/os/win32/ospatch.h"
#include "base/os/win32/ospatchint.h"

#include "base/os/win32/osfs.h"
#include "base/rtl/str.h"
#include "platform/os/osfileio.h"
#include "platform/os/osproc.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include <sys/stat.h>

namespace {

struct Launched {
    std::u16string program;
    std::u16string commandLine;
};

std::vector<Launched>& Launches() {
    static std::vector<Launched> s_launches;
    return s_launches;
}

bool CatchLaunch(const char16_t* programPath, const char16_t* commandLine) {
    Launches().push_back({programPath, commandLine});
    return true;
}

bool RefuseLaunch(const char16_t*, const char16_t*) {
    return false;
}

bool EndsWith(const std::u16string& text, const std::u16string& tail) {
    return text.size() >= tail.size() &&
           text.compare(text.size() - tail.size(), tail.size(), tail) == 0;
}

// A fresh folder per test holding the "installed" program Hv; the hook catches launches.
class OsPatchTest : public ::testing::Test {
protected:
    void SetUp() override {
        IOsPatchReset();
        ASSERT_TRUE(IOsPatchRecordSave(OsPatchRecord()));
        const ::testing::TestInfo* info = ::testing::UnitTest::GetInstance()->current_test_info();
        m_host = std::string(std::getenv("HV_TEST_DIR")) + "/ospatch-" + info->name();
        std::filesystem::remove_all(m_host);
        std::filesystem::create_directories(m_host);
        Launches().clear();
        OsPatchSetLaunchHook(CatchLaunch);
    }
    void TearDown() override {
        IOsPatchReset();
        std::filesystem::remove_all(m_host);
    }

    std::u16string Path(const char* name) const {
        char16_t path[MAX_PATH];
        EXPECT_TRUE(OsPathFromPosix(path, MAX_PATH, Host(name).c_str()));
        return path;
    }
    std::string Host(const char* name) const { return m_host + "/" + name; }
    void Write(const char* name, const std::string& bytes) const {
        std::ofstream(Host(name), std::ios::binary) << bytes;
    }
    std::string Read(const char* name) const {
        std::ifstream in(Host(name), std::ios::binary);
        std::stringstream text;
        text << in.rdbuf();
        return text.str();
    }
    bool Exists(const char* name) const { return std::filesystem::exists(Host(name)); }
    std::vector<std::string> Names() const {
        std::vector<std::string> names;
        for (const auto& entry : std::filesystem::directory_iterator(m_host))
            names.push_back(entry.path().filename().string());
        std::sort(names.begin(), names.end());
        return names;
    }
    void Run(const std::string& image, const char* target, bool imageFlag) const {
        IOsPatchRunAs(image.data(), unsigned(image.size()), Path(target).c_str(), imageFlag,
                      Path(target).c_str());
    }

    std::string m_host;
};

const std::string OLD_PROGRAM = "old program, version 1";
const std::string NEW_PROGRAM = "new program, version 2, a little longer";

TEST(OsPatchCommandLine, CarriesOwnArgumentsAndTheImageSwitch) {
    struct Case {
        const char16_t* own;
        bool imageFlag;
        const char16_t* expected;
    } cases[] = {
        {u"\"C:\\Games\\Hv.exe\"", true, u"\"P\" -image"}, // quoted program token, no arguments
        {u"\"C:\\Games\\Hv.exe\"", false, u"\"P\""},
        {u"Hv -a -b", false, u"\"P\" -a -b"},
        {u"\"C:\\a b\\Hv\" -x \"y z\"", true, u"\"P\" -x \"y z\" -image"},
        {u"\"C:\\a b\\Hv\"tail -x", false, u"\"P\" -x"},
        {u"Hv", true, u"\"P\" -image"},
        {u"", false, u"\"P\""},
        {u"\"unterminated -x", false, u"\"P\""},
    };
    for (const Case& c : cases) {
        char16_t line[OS_PATCH_COMMAND_CHARS];
        ASSERT_TRUE(
            IOsPatchBuildCommandLine(line, OS_PATCH_COMMAND_CHARS, u"P", c.own, c.imageFlag));
        EXPECT_EQ(std::u16string(line), c.expected);
    }

    char16_t line[16];
    EXPECT_TRUE(IOsPatchBuildCommandLine(line, 11, u"P", u"Hv", true)) << "exactly fits";
    EXPECT_FALSE(IOsPatchBuildCommandLine(line, 10, u"P", u"Hv", true)) << "never cut";
    EXPECT_EQ(line[0], 0);
    EXPECT_FALSE(IOsPatchBuildCommandLine(line, 16, u"a\"b", u"", false));
}

TEST(OsPatchCommandLine, SplitsIntoTheArgumentVector) {
    struct Case {
        const char16_t* text;
        std::vector<std::string> arguments;
    } cases[] = {
        {u" -x \"y z\" -image", {"-x", "y z", "-image"}},
        {u"  a\t b ", {"a", "b"}},
        {u" a\"\"b \"\" \"c", {"ab", "", "c"}},
        {u" \u00e9t\u00e9", {"\xc3\xa9t\xc3\xa9"}},
        {u"", {}},
    };
    for (const Case& c : cases) {
        TArray<TArray<char>> split;
        IOsPatchSplitArguments(c.text, &split);
        std::vector<std::string> got;
        for (const TArray<char>& argument : split)
            got.push_back(argument.Ptr());
        EXPECT_EQ(got, c.arguments);
    }
}

TEST(OsPatchRecord, GoldenBytesAndDamage) {
    OsPatchRecord record;
    record.pending = true;
    record.size = 3;
    for (unsigned i = 0; i < CRYPT_SHA256_BYTES; ++i)
        record.digest[i] = uint8_t(i);
    StrCopy(record.image, u"\\a.t", MAX_PATH);
    StrCopy(record.target, u"\\a", MAX_PATH);
    OsPatchPath owned;
    StrCopy(owned.path, u"\\b", MAX_PATH);
    record.owned.Add(owned);

    std::vector<uint8_t> golden = {0x4F, 0x50, 0x52, 0x43, 1, 0, 0, 0, 1, 0, 0, 0, 3, 0, 0, 0};
    for (unsigned i = 0; i < 32; ++i)
        golden.push_back(uint8_t(i));
    for (uint8_t b : std::initializer_list<uint8_t>{4, 0, 0, 0, '\\', 0,    'a',  0,   '.', 0, 't',
                                                    0, 2, 0, 0, 0,    '\\', 0,    'a', 0,   1, 0,
                                                    0, 0, 2, 0, 0,    0,    '\\', 0,   'b', 0})
        golden.push_back(b);
    TArray<uint8_t> bytes;
    IOsPatchRecordEncode(record, &bytes);
    ASSERT_EQ(std::vector<uint8_t>(bytes.begin(), bytes.end()), golden);

    OsPatchRecord back;
    ASSERT_TRUE(IOsPatchRecordDecode(golden.data(), unsigned(golden.size()), &back));
    EXPECT_TRUE(back.pending);
    EXPECT_EQ(back.size, 3u);
    EXPECT_EQ(std::u16string(back.image), u"\\a.t");
    EXPECT_EQ(std::u16string(back.target), u"\\a");
    ASSERT_EQ(back.owned.Count(), 1u);
    EXPECT_EQ(std::u16string(back.owned[0].path), u"\\b");

    struct Damage {
        const char* what;
        unsigned offset; // byte changed, or the length kept when value is -1
        int value;
    } damages[] = {
        {"magic", 0, 0x50},
        {"version", 4, 2},
        {"unknown flag", 8, 3},
        {"size over the image limit", 15, 0x80},
        {"image path longer than a path", 49, 1},
        {"owned count too large", 69, 1},
        {"owned path relative", 76, 'x'},
        {"nul inside a path", 54, 0},
        {"cut short", 70, -1},
        {"header only", 40, -1},
    };
    for (const Damage& d : damages) {
        std::vector<uint8_t> bad = golden;
        if (d.value < 0)
            bad.resize(d.offset);
        else
            bad[d.offset] = uint8_t(d.value);
        OsPatchRecord read;
        EXPECT_FALSE(IOsPatchRecordDecode(bad.data(), unsigned(bad.size()), &read)) << d.what;
        EXPECT_FALSE(read.pending) << d.what;
        EXPECT_EQ(read.owned.Count(), 0u) << d.what;
    }
    std::vector<uint8_t> longer = golden;
    longer.push_back(0);
    OsPatchRecord read;
    EXPECT_FALSE(IOsPatchRecordDecode(longer.data(), unsigned(longer.size()), &read)) << "trailing";
    std::vector<uint8_t> noImage = golden;
    noImage[12] = 0; // pending with no bytes to check against
    EXPECT_FALSE(IOsPatchRecordDecode(noImage.data(), unsigned(noImage.size()), &read));
}

TEST_F(OsPatchTest, RecordSurvivesAndDamagedFileIsIgnored) {
    OsPatchRecord record;
    IOsPatchClaim(&record, Path("Hv.000").c_str());
    IOsPatchClaim(&record, Path("Hv.000").c_str());
    ASSERT_TRUE(IOsPatchRecordSave(record));
    OsPatchRecord read;
    IOsPatchRecordLoad(&read);
    ASSERT_EQ(read.owned.Count(), 1u) << "a path is claimed once";
    EXPECT_TRUE(IOsPatchOwns(read, Path("Hv.000").c_str()));

    char16_t recordPath[MAX_PATH];
    char host[OS_HOST_PATH_BYTES];
    ASSERT_TRUE(IOsPatchRecordPath(recordPath, MAX_PATH));
    ASSERT_TRUE(OsPathToPosix(host, sizeof(host), recordPath));
    std::ofstream(host, std::ios::binary) << "garbage";
    IOsPatchRecordLoad(&read);
    EXPECT_EQ(read.owned.Count(), 0u);
    EXPECT_FALSE(read.pending);
}

TEST_F(OsPatchTest, WriteReplacesWholeFileInPieces) {
    std::string big(OS_PATCH_PIECE_BYTES * 2 + 5, 'x');
    for (size_t i = 0; i < big.size(); ++i)
        big[i] = char(i * 7);
    struct Case {
        std::string bytes;
    } cases[] = {{big}, {"abc"}, {""}};
    Write("file", "previous content that is longer than some");
    chmod(Host("file").c_str(), 0444);
    for (const Case& c : cases) {
        ASSERT_TRUE(OsPatch(Path("file").c_str(), c.bytes.data(), unsigned(c.bytes.size()), 0));
        EXPECT_EQ(Read("file"), c.bytes) << c.bytes.size();
    }
    EXPECT_FALSE(OsPatch(Path("missing\\file").c_str(), "x", 1, 0));
}

TEST_F(OsPatchTest, OpenMovesOnlyWrittenFilesAside) {
    Write("Hv", OLD_PROGRAM);
    Write("Hv.000", "someone else's");
    const int held =
        OsCreateFile(Path("Hv").c_str(), OS_FILE_ACCESS_WRITE, 0, OS_FILE_OPEN_EXISTING);
    ASSERT_GE(held, 0);

    EXPECT_EQ(OsPatchOpen(Path("Hv").c_str(), false, 0), -1) << "held by another open";
    EXPECT_EQ(Read("Hv"), OLD_PROGRAM) << "a reader moves nothing";

    const int file = OsPatchOpen(Path("Hv").c_str(), true, 0);
    ASSERT_GE(file, 0);
    OsFileCloseShared(file);
    OsFileCloseShared(held);
    EXPECT_EQ(Read("Hv.000"), "someone else's");
    EXPECT_EQ(Read("Hv.001"), OLD_PROGRAM) << "moved to the first free name";
    EXPECT_EQ(Read("Hv"), "");
    OsPatchRecord record;
    IOsPatchRecordLoad(&record);
    EXPECT_TRUE(IOsPatchOwns(record, Path("Hv.001").c_str()));
    EXPECT_FALSE(IOsPatchOwns(record, Path("Hv.000").c_str()));
}

TEST_F(OsPatchTest, RunWritesImageBesideTargetAndStartsIt) {
    Write("Hv", OLD_PROGRAM);
    Run(NEW_PROGRAM, "Hv", true);

    EXPECT_EQ(Read("Hv"), OLD_PROGRAM);
    EXPECT_EQ(Read("Hv.tmp"), NEW_PROGRAM);
    struct stat st;
    ASSERT_EQ(stat(Host("Hv.tmp").c_str(), &st), 0);
    EXPECT_TRUE(st.st_mode & S_IXUSR) << "the image must be startable";
    ASSERT_EQ(Launches().size(), 1u);
    EXPECT_EQ(Launches()[0].program, Path("Hv.tmp"));
    EXPECT_TRUE(EndsWith(Launches()[0].commandLine, u" -image"));
    EXPECT_EQ(Launches()[0].commandLine.substr(0, Path("Hv.tmp").size() + 2),
              u"\"" + Path("Hv.tmp") + u"\"");

    OsPatchRecord record;
    IOsPatchRecordLoad(&record);
    ASSERT_TRUE(record.pending);
    EXPECT_EQ(std::u16string(record.image), Path("Hv.tmp"));
    EXPECT_EQ(std::u16string(record.target), Path("Hv"));
    EXPECT_EQ(record.size, NEW_PROGRAM.size());
    uint8_t digest[CRYPT_SHA256_BYTES];
    CryptDigest(CRYPT_ALG_SHA256, digest, unsigned(NEW_PROGRAM.size()), NEW_PROGRAM.data());
    EXPECT_EQ(memcmp(digest, record.digest, sizeof(digest)), 0);
}

TEST_F(OsPatchTest, RunWithoutImageStartsThePathOrTheRunningProgram) {
    Write("Installed", OLD_PROGRAM);
    IOsPatchRunAs(nullptr, 0, Path("Installed").c_str(), false, Path("Running").c_str());
    IOsPatchRunAs(nullptr, 0, Path("Missing").c_str(), true, Path("Running").c_str());
    ASSERT_EQ(Launches().size(), 2u);
    EXPECT_EQ(Launches()[0].program, Path("Installed"));
    EXPECT_FALSE(EndsWith(Launches()[0].commandLine, u" -image"));
    EXPECT_EQ(Launches()[1].program, Path("Running"));
    EXPECT_TRUE(EndsWith(Launches()[1].commandLine, u" -image"));
    EXPECT_EQ(Names(), std::vector<std::string>{"Installed"}) << "nothing written without an image";
}

TEST_F(OsPatchTest, PendingStepCompletesAtNextStart) {
    Write("Hv", OLD_PROGRAM);
    Run(NEW_PROGRAM, "Hv", true);
    ASSERT_EQ(Launches().size(), 1u);

    // The started image: copies itself over the program, starts it and hands over.
    EXPECT_FALSE(IOsPatchFinishAs(Path("Hv.tmp").c_str()));
    EXPECT_EQ(Read("Hv"), NEW_PROGRAM);
    ASSERT_EQ(Launches().size(), 2u);
    EXPECT_EQ(Launches()[1].program, Path("Hv"));
    EXPECT_FALSE(EndsWith(Launches()[1].commandLine, u" -image"));

    // The program's own start clears the step: an empty ".tmp" is all that stays.
    EXPECT_TRUE(IOsPatchFinishAs(Path("Hv").c_str()));
    EXPECT_EQ(Read("Hv"), NEW_PROGRAM);
    EXPECT_EQ(Names(), (std::vector<std::string>{"Hv", "Hv.tmp"}));
    EXPECT_EQ(Read("Hv.tmp"), "");
    OsPatchRecord record;
    IOsPatchRecordLoad(&record);
    EXPECT_FALSE(record.pending);
    EXPECT_EQ(Launches().size(), 2u);

    // A later patch reuses the patcher's own empty ".tmp".
    Run(OLD_PROGRAM, "Hv", false);
    EXPECT_EQ(Read("Hv.tmp"), OLD_PROGRAM);
}

TEST_F(OsPatchTest, NormalStartLeavesEmptyTmpBesideProgram) {
    Write("Hv", OLD_PROGRAM);
    EXPECT_TRUE(IOsPatchFinishAs(Path("Hv").c_str()));
    EXPECT_EQ(Names(), (std::vector<std::string>{"Hv", "Hv.tmp"}));
    EXPECT_EQ(Read("Hv.tmp"), "");
    EXPECT_TRUE(Launches().empty());
}

TEST_F(OsPatchTest, MismatchedImageIsRefused) {
    struct Case {
        const char* what;
        std::string onDisk; // replaces the written image; empty: the record is dropped instead
        const char* running;
    } cases[] = {
        {"same size, other bytes", std::string(NEW_PROGRAM.size(), '?'), "Hv.tmp"},
        {"cut short", NEW_PROGRAM.substr(0, 5), "Hv.tmp"},
        {"longer", NEW_PROGRAM + "!", "Hv.tmp"},
        {"no record", "", "Hv.tmp"},
        {"not the recorded image", NEW_PROGRAM, "Hv.005"},
    };
    for (const Case& c : cases) {
        IOsPatchReset();
        OsPatchSetLaunchHook(CatchLaunch);
        ASSERT_TRUE(IOsPatchRecordSave(OsPatchRecord()));
        std::filesystem::remove_all(m_host);
        std::filesystem::create_directories(m_host);
        Write("Hv", OLD_PROGRAM);
        Run(NEW_PROGRAM, "Hv", true);
        Launches().clear();
        if (c.onDisk.empty())
            ASSERT_TRUE(IOsPatchRecordSave(OsPatchRecord()));
        else
            Write(c.running, c.onDisk);

        EXPECT_FALSE(OsPatchLaunch(Path(c.running).c_str(), true)) << c.what;
        EXPECT_TRUE(IOsPatchFinishAs(Path(c.running).c_str())) << c.what;
        EXPECT_EQ(Read("Hv"), OLD_PROGRAM) << c.what << ": nothing swapped";
        EXPECT_TRUE(Launches().empty()) << c.what << ": nothing started";
    }
}

TEST_F(OsPatchTest, SiblingsNotCreatedByThePatcherSurvive) {
    Write("Hv", OLD_PROGRAM);
    Write("Hv.tmp", "the user's notes");
    Write("Hv.000", "the user's first file");
    Write("Hv.002", "the user's third file");
    Write("Hv.dat", "archive");
    Write("other.txt", "other");
    Run(NEW_PROGRAM, "Hv", true);
    EXPECT_EQ(Read("Hv.001"), NEW_PROGRAM) << "written to the first name not someone else's";
    ASSERT_EQ(Launches().size(), 1u);
    EXPECT_EQ(Launches()[0].program, Path("Hv.001"));

    // The old program is still held open as the image takes over: it is moved aside.
    const int held =
        OsCreateFile(Path("Hv").c_str(), OS_FILE_ACCESS_WRITE, 0, OS_FILE_OPEN_EXISTING);
    ASSERT_GE(held, 0);
    EXPECT_FALSE(IOsPatchFinishAs(Path("Hv.001").c_str()));
    OsFileCloseShared(held);
    EXPECT_EQ(Read("Hv"), NEW_PROGRAM);
    EXPECT_EQ(Read("Hv.003"), OLD_PROGRAM);

    EXPECT_TRUE(IOsPatchFinishAs(Path("Hv").c_str()));
    EXPECT_EQ(Names(), (std::vector<std::string>{"Hv", "Hv.000", "Hv.002", "Hv.dat", "Hv.tmp",
                                                 "other.txt"}));
    EXPECT_EQ(Read("Hv.tmp"), "the user's notes");
    EXPECT_EQ(Read("Hv.000"), "the user's first file");
    EXPECT_EQ(Read("Hv.002"), "the user's third file");
    OsPatchRecord record;
    IOsPatchRecordLoad(&record);
    EXPECT_EQ(record.owned.Count(), 0u);
}

TEST_F(OsPatchTest, RealLaunchStartsTheImageDirectly) {
    OsPatchSetLaunchHook(nullptr);
    Write("Hv", OLD_PROGRAM);
    // The image records what it was started with beside itself.
    const std::string image =
        "#!/bin/sh\nfor a in \"$0\" \"$@\"; do printf '%s\\n' \"$a\"; done > \"$0.args\"\n";
    Run(image, "Hv", true);
    const int process = IOsPatchLastProcess();
    ASSERT_GT(process, 0);
    int code = -1;
    ASSERT_TRUE(OsProcWait(process, &code));
    EXPECT_EQ(code, 0);
    const std::string args = Read("Hv.tmp.args");
    EXPECT_EQ(args.substr(0, Host("Hv.tmp").size() + 1), Host("Hv.tmp") + "\n");
    EXPECT_TRUE(args.size() >= 7 && args.compare(args.size() - 7, 7, "-image\n") == 0) << args;
}

TEST_F(OsPatchTest, RunFailuresAreFatal) {
    Write("Hv", OLD_PROGRAM);
    OsPatchSetLaunchHook(RefuseLaunch);
    EXPECT_DEATH(Run(NEW_PROGRAM, "Hv", true), "Unable to execute patch file '.*Hv.tmp'");
    OsPatchSetLaunchHook(CatchLaunch);
    std::filesystem::remove(Host("Hv.tmp")); // left by the child that died
    const std::string blocked = m_host + "/settings-is-a-file";
    Write("settings-is-a-file", "x");
    EXPECT_DEATH(
        {
            // With nowhere to record the image, nothing may start it.
            setenv("XDG_CONFIG_HOME", blocked.c_str(), 1);
            Run(NEW_PROGRAM, "Hv", true);
        },
        "Unable to write patch file '.*Hv.tmp'");
}

} // namespace
