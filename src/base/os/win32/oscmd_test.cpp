#include "base/os/win32/oscmd.h"

#include "base/rtl/bytes.h"
#include "base/rtl/log.h"
#include "platform/os/oscmdline.h"

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>
#include <optional>
#include <string>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace {

enum : uint32_t {
    ID_LOG = 1,
    ID_LOGFILE,
    ID_A,
    ID_B,
    ID_ON,
    ID_N,
    ID_I,
    ID_F,
    ID_CASE,
    ID_NOSOUND,
    ID_NOUI,
    ID_IN = 100,
    ID_COUNT = 101,
};

const CmdArgDef kSwitches[] = {
    {CMD_TYPE_STRING, u"log", ID_LOG},
    {CMD_TYPE_STRING, u"logfile", ID_LOGFILE},
    {CMD_TYPE_BOOL, u"a", ID_A},
    {CMD_TYPE_BOOL, u"b", ID_B},
    {CMD_TYPE_BOOL | CMD_FLAG_DEFAULT_TRUE, u"on", ID_ON},
    {CMD_TYPE_UNSIGNED, u"n", ID_N},
    {CMD_TYPE_INT, u"i", ID_I},
    {CMD_TYPE_FLOAT, u"f", ID_F},
    {CMD_TYPE_BOOL | CMD_FLAG_CASE_SENSITIVE, u"Cs", ID_CASE},
    {CMD_TYPE_BOOL, u"nosound", ID_NOSOUND},
    {CMD_TYPE_BOOL, u"noui", ID_NOUI},
};

// The optional positional comes first in the table; the required one is still filled first.
const CmdArgDef kPositionals[] = {
    {CMD_KIND_OPTIONAL | CMD_TYPE_UNSIGNED, nullptr, ID_COUNT},
    {CMD_TYPE_BOOL, u"a", ID_A},
    {CMD_KIND_REQUIRED | CMD_TYPE_STRING, nullptr, ID_IN},
};

std::string Narrow(const std::u16string& s) {
    std::string out;
    for (char16_t c : s)
        out += c < 0x80 ? char(c) : '?';
    return out;
}

uint32_t FloatBits(float f) {
    uint32_t bits;
    std::memcpy(&bits, &f, 4);
    return bits;
}

struct Outcome {
    bool ok = false;
    std::vector<unsigned> codes;
    std::vector<std::u16string> messages;
    std::vector<std::u16string> extras;
};

void CollectError(const char16_t* message, unsigned code, const char16_t*, const char16_t*,
                  void* user) {
    Outcome* out = static_cast<Outcome*>(user);
    out->codes.push_back(code);
    out->messages.push_back(message);
}

bool AcceptExtra(const char16_t* token, void* user) {
    static_cast<Outcome*>(user)->extras.push_back(token);
    return true;
}

// Expected value of one argument: text for strings, else the value word.
struct Value {
    Value(uint32_t argId, uint32_t valueWord) : id(argId), word(valueWord) {}
    Value(uint32_t argId, uint32_t, std::u16string valueText) : id(argId), text(valueText) {}

    uint32_t id;
    uint32_t word = 0;
    std::optional<std::u16string> text;
};

struct ParseCase {
    std::u16string line;
    bool ok;
    std::vector<std::u16string> messages;
    std::vector<Value> values;
};

class Parser {
public:
    Parser(const CmdArgDef* defs, unsigned count) : m_handle(CmdParserCreate(defs, count)) {}
    ~Parser() { HandleClose(m_handle); }
    HCmdParser Get() const { return m_handle; }

    Outcome Parse(const char16_t* line, bool acceptExtras = false) {
        Outcome out;
        out.ok = CmdParse(m_handle, acceptExtras ? AcceptExtra : nullptr, CollectError, line, &out);
        return out;
    }

    void Check(const ParseCase& c, bool acceptExtras = false) {
        Outcome out = Parse(c.line.c_str(), acceptExtras);
        const std::string what = Narrow(c.line);
        EXPECT_EQ(out.ok, c.ok) << what;
        EXPECT_EQ(out.messages, c.messages) << what;
        for (const Value& v : c.values) {
            const uintptr_t word = CmdGetValue(m_handle, v.id);
            if (v.text)
                EXPECT_EQ(std::u16string(reinterpret_cast<const char16_t*>(word)), *v.text)
                    << what << ": argument " << v.id;
            else
                EXPECT_EQ(word, v.word) << what << ": argument " << v.id;
        }
    }

private:
    HCmdParser m_handle;
};

TEST(OsCmd, SwitchGrammar) {
    const ParseCase cases[] = {
        {u"-logfile=x", true, {}, {{ID_LOGFILE, 0, u"x"}, {ID_LOG, 0, u""}}},
        {u"-log x", true, {}, {{ID_LOG, 0, u"x"}, {ID_LOGFILE, 0, u""}}},
        {u"-logx", true, {}, {{ID_LOG, 0, u"x"}}},
        {u"-LOGFILE:y", true, {}, {{ID_LOGFILE, 0, u"y"}}},
        {u"-ab", true, {}, {{ID_A, 1}, {ID_B, 1}}},
        {u"-a-b+", true, {}, {{ID_A, 0}, {ID_B, 1}}},
        {u"/a:-", true, {}, {{ID_A, 0}}},
        {u"/a /b", true, {}, {{ID_A, 1}, {ID_B, 1}}},
        {u"--a", true, {}, {{ID_A, 1}}},
        {u"-on", true, {}, {{ID_ON, 0}}},
        {u"-on+", true, {}, {{ID_ON, 1}}},
        {u"", true, {}, {{ID_ON, 1}, {ID_A, 0}, {ID_N, 0}, {ID_LOG, 0, u""}}},
        {u"-nosoundui", true, {}, {{ID_NOSOUND, 1}, {ID_NOUI, 1}}},
        {u"-Cs", true, {}, {{ID_CASE, 1}}},
        {u"-a:x", true, {u"Argument a invalid value: x"}, {{ID_A, 0}}},
    };
    for (const ParseCase& c : cases) {
        Parser parser(kSwitches, std::size(kSwitches));
        parser.Check(c);
    }
}

TEST(OsCmd, TypedValues) {
    const ParseCase cases[] = {
        {u"-n 0x10", true, {}, {{ID_N, 16}}},
        {u"-n 010", true, {}, {{ID_N, 8}}},
        {u"-n 12z", true, {u"Argument n invalid value: 12z"}, {{ID_N, 12}}},
        {u"-n", true, {}, {{ID_N, 0}}},
        {u"-n99999999999", true, {}, {{ID_N, 0xFFFFFFFFu}}},
        {u"-i -5", true, {}, {{ID_I, uint32_t(-5)}}},
        {u"-i=99999999999", true, {}, {{ID_I, 0x7FFFFFFFu}}},
        {u"-i -a", true, {u"Argument i invalid value: -a"}, {{ID_I, 0}, {ID_A, 0}}},
        {u"-f 2.5", true, {}, {{ID_F, FloatBits(2.5f)}}},
        {u"-f=1e-3x", true, {u"Argument f invalid value: 1e-3x"}, {{ID_F, FloatBits(0.001f)}}},
        {u"-f 0.1", true, {}, {{ID_F, FloatBits(0.1f)}}},
        {u"-log -a", true, {}, {{ID_LOG, 0, u"-a"}, {ID_A, 0}}},
        {u"-log \"a b\" -a", true, {}, {{ID_LOG, 0, u"a b"}, {ID_A, 1}}},
        {u"\"-log=a b\"", true, {}, {{ID_LOG, 0, u"a b"}}},
        {u"-log=one -log=two", true, {}, {{ID_LOG, 0, u"two"}}},
        {u"-log \"\"", true, {}, {{ID_LOG, 0, u""}}},
    };
    for (const ParseCase& c : cases) {
        Parser parser(kSwitches, std::size(kSwitches));
        parser.Check(c);
    }
}

TEST(OsCmd, UnmatchedTokensBecomePositional) {
    const ParseCase cases[] = {
        {u"-a -unknown -b",
         false,
         {u"Invalid argument: unknown", u"Too many arguments: -unknown"},
         {{ID_A, 1}, {ID_B, 0}}},
        {u"-cs", false, {u"Invalid argument: cs", u"Too many arguments: -cs"}, {{ID_CASE, 0}}},
        {u"-ax", false, {u"Invalid argument: x", u"Too many arguments: -ax"}, {{ID_A, 1}}},
        {u"12", false, {u"Too many arguments: 12"}, {}},
    };
    for (const ParseCase& c : cases) {
        Parser parser(kSwitches, std::size(kSwitches));
        parser.Check(c);
    }

    // With an extra-argument callback that takes them, the switches after still count.
    Parser parser(kSwitches, std::size(kSwitches));
    Outcome out = parser.Parse(u"-a -unknown stray -b", true);
    EXPECT_TRUE(out.ok);
    EXPECT_EQ(out.extras, (std::vector<std::u16string>{u"-unknown", u"stray"}));
    EXPECT_EQ(CmdGetValue(parser.Get(), ID_B), 1u);
}

TEST(OsCmd, PositionalArguments) {
    const ParseCase cases[] = {
        {u"x", true, {}, {{ID_IN, 0, u"x"}, {ID_COUNT, 0}}},
        {u"x 5", true, {}, {{ID_IN, 0, u"x"}, {ID_COUNT, 5}}},
        {u"-a x", true, {}, {{ID_A, 1}, {ID_IN, 0, u"x"}}},
        {u"", false, {u"Too few arguments"}, {}},
        {u"-a", false, {u"Too few arguments"}, {{ID_A, 1}}},
        {u"x 5 y", false, {u"Too many arguments: y"}, {{ID_IN, 0, u"x"}}},
    };
    for (const ParseCase& c : cases) {
        Parser parser(kPositionals, std::size(kPositionals));
        parser.Check(c);
    }
}

TEST(OsCmd, NoCallbackStillTellsFailure) {
    Parser parser(kSwitches, std::size(kSwitches));
    EXPECT_FALSE(CmdParse(parser.Get(), nullptr, nullptr, u"-zz", nullptr));
    EXPECT_TRUE(CmdParse(parser.Get(), nullptr, nullptr, u"-n 1q", nullptr));
}

class OsCmdFiles : public ::testing::Test {
protected:
    void SetUp() override {
        const char* base = std::getenv("HV_TEST_TMP");
        m_dir = std::filesystem::path(base ? base : "/tmp") /
                ("oscmd_test_" + std::to_string(getpid()));
        std::filesystem::create_directories(m_dir);
    }
    void TearDown() override { std::filesystem::remove_all(m_dir); }

    // Writes a response file of our own: the byte-order mark (when asked), then UTF-16LE text.
    std::u16string Write(const char* name, const std::u16string& text, bool mark = true) {
        std::string bytes;
        if (mark)
            bytes += "\xFF\xFE";
        for (char16_t c : text) {
            char pair[2];
            StoreU16(pair, c);
            bytes.append(pair, 2);
        }
        std::filesystem::path path = m_dir / name;
        std::ofstream(path, std::ios::binary) << bytes;
        return Path(name);
    }

    std::u16string Path(const char* name) const {
        const std::string s = (m_dir / name).string();
        return std::u16string(s.begin(), s.end());
    }

    std::filesystem::path m_dir;
};

TEST_F(OsCmdFiles, ResponseFilesAreParsedInPlace) {
    const std::u16string inner = Write("inner.rsp", u"-log=fromfile\r\n-a");
    const std::u16string outer = Write("outer.rsp", u"@" + inner + u" -n 7");
    Parser parser(kSwitches, std::size(kSwitches));
    parser.Check({(u"-b @" + outer + u" -i 3"),
                  true,
                  {},
                  {{ID_LOG, 0, u"fromfile"}, {ID_A, 1}, {ID_B, 1}, {ID_N, 7}, {ID_I, 3}}});
}

TEST_F(OsCmdFiles, ResponseFileNamesUseTheSystemGrammar) {
    std::filesystem::create_directories(m_dir / "a b");
    std::u16string path = Write("a b/x.rsp", u"-a");
    for (char16_t& c : path) {
        if (c == u'/')
            c = u'\\';
    }
    Parser parser(kSwitches, std::size(kSwitches));
    parser.Check({(u"\"@" + path + u"\""), true, {}, {{ID_A, 1}}});
}

TEST_F(OsCmdFiles, PendingSwitchCrossesFileBoundaries) {
    // A pending switch takes the next token whatever it looks like, so the file is not read.
    const std::u16string value = Write("value.rsp", u"-a");
    const std::u16string tail = Write("tail.rsp", u"-a -log");
    const ParseCase cases[] = {
        {(u"-log @" + value), true, {}, {{ID_LOG, 0, u"@" + value}, {ID_A, 0}}},
        {(u"@" + tail + u" \"x y\""), true, {}, {{ID_LOG, 0, u"x y"}, {ID_A, 1}}},
    };
    for (const ParseCase& c : cases) {
        Parser parser(kSwitches, std::size(kSwitches));
        parser.Check(c);
    }
}

TEST_F(OsCmdFiles, BadResponseFilesFailTheParse) {
    const std::u16string noMark = Write("nomark.rsp", u"-a", false);
    const std::u16string empty = Write("empty.rsp", u"", false);
    const std::u16string missing = Path("missing.rsp");
    const std::u16string longName = u"/" + std::u16string(300, u'x');
    const std::u16string dir = Path("");
    const std::u16string fifo = Path("fifo");
    ASSERT_EQ(mkfifo((m_dir / "fifo").c_str(), 0600), 0);
    const ParseCase cases[] = {
        {(u"@" + missing), false, {u"Invalid file: " + missing}, {}},
        {(u"@" + noMark), false, {u"Invalid file: " + noMark}, {{ID_A, 0}}},
        {(u"@" + empty), false, {u"Invalid file: " + empty}, {}},
        {(u"@" + longName), false, {u"Invalid file: " + longName}, {}},
        {(u"@" + dir), false, {u"Invalid file: " + dir}, {}},
        {(u"@" + fifo), false, {u"Invalid file: " + fifo}, {}},
        {u"@", false, {u"Invalid file: "}, {}},
    };
    for (const ParseCase& c : cases) {
        Parser parser(kSwitches, std::size(kSwitches));
        parser.Check(c);
    }
}

TEST_F(OsCmdFiles, ResponseFileIncludingItselfIsRefused) {
    const std::u16string self = Path("self.rsp");
    Write("self.rsp", u"-a @" + self + u" -b");
    const std::u16string first = Path("first.rsp");
    const std::u16string second = Path("second.rsp");
    Write("first.rsp", u"-n 1 @" + second);
    Write("second.rsp", u"-i 2 @" + first + u" -b");

    LogQueue* log = LogQueueOpen(0);
    const ParseCase cases[] = {
        {(u"@" + self), false, {u"Invalid file: " + self}, {{ID_A, 1}, {ID_B, 0}}},
        {(u"@" + first), false, {u"Invalid file: " + first}, {{ID_N, 1}, {ID_I, 2}, {ID_B, 0}}},
    };
    for (const ParseCase& c : cases) {
        Parser parser(kSwitches, std::size(kSwitches));
        parser.Check(c);
    }
    // Refused when met again, not when some nesting limit runs out.
    std::vector<std::u16string> lines;
    int severity;
    while (const char16_t* line = LogQueuePop(log, &severity))
        lines.push_back(line);
    LogQueueClose(log);
    EXPECT_EQ(lines, (std::vector<std::u16string>{u"Response file includes itself: " + self,
                                                  u"Response file includes itself: " + first}));

    // The same file twice in a row is no recursion.
    const std::u16string plain = Write("plain.rsp", u"-a");
    Parser parser(kSwitches, std::size(kSwitches));
    parser.Check({(u"@" + plain + u" @" + plain), true, {}, {{ID_A, 1}}});
}

TEST_F(OsCmdFiles, NestingIsBounded) {
    // Level k names level k + 1; the innermost sets a.
    auto chain = [this](unsigned levels) {
        std::u16string next;
        for (unsigned k = levels; k-- > 0;) {
            const std::string name = "level" + std::to_string(levels) + "_" + std::to_string(k);
            next = Write(name.c_str(), next.empty() ? u"-a" : u"@" + next);
        }
        return next;
    };
    Parser parser(kSwitches, std::size(kSwitches));
    parser.Check({u"@" + chain(CMD_FILE_MAX_DEPTH), true, {}, {{ID_A, 1}}});

    Parser deeper(kSwitches, std::size(kSwitches));
    Outcome out = deeper.Parse((u"@" + chain(CMD_FILE_MAX_DEPTH + 1)).c_str());
    EXPECT_FALSE(out.ok);
    EXPECT_EQ(out.codes, std::vector<unsigned>{CMD_ERROR_INVALID_FILE});
    EXPECT_EQ(CmdGetValue(deeper.Get(), ID_A), 0u);
}

TEST_F(OsCmdFiles, OneParseReadsBoundedFilesAndBytes) {
    // Each level names the next one many times over: a fan-out, not a cycle or deep nesting.
    const std::u16string leaf = Write("leaf.rsp", u"-a");
    std::u16string middle;
    std::u16string top;
    for (int i = 0; i < 20; ++i)
        middle += u"@" + leaf + u" ";
    const std::u16string middleName = Write("middle.rsp", middle);
    for (int i = 0; i < 20; ++i)
        top += u"@" + middleName + u" ";
    const std::u16string fanOut = Write("fanout.rsp", top);
    // Just under the size of one file; four of them fill the byte budget exactly.
    const std::u16string big =
        Write("big.rsp", u"-a" + std::u16string(CMD_FILE_MAX_BYTES / 2 - 3, u' '));
    ASSERT_EQ(std::filesystem::file_size(m_dir / "big.rsp"), CMD_FILE_MAX_BYTES);
    auto repeat = [](const std::u16string& name, int times) {
        std::u16string line;
        for (int i = 0; i < times; ++i)
            line += u"@" + name + u" ";
        return line;
    };
    const struct {
        const char* name;
        std::u16string line;
        bool ok;
    } cases[] = {
        {"fan-out of 421 files", u"@" + fanOut, false},
        {"four large files fill the budget", repeat(big, 4), true},
        {"a fifth large file is past it", repeat(big, 5), false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Parser parser(kSwitches, std::size(kSwitches));
        const Outcome out = parser.Parse(c.line.c_str());
        EXPECT_EQ(out.ok, c.ok);
        EXPECT_EQ(out.codes, c.ok ? std::vector<unsigned>{}
                                  : std::vector<unsigned>{CMD_ERROR_FILES_TOO_LARGE});
        EXPECT_EQ(CmdGetValue(parser.Get(), ID_A), 1u) << "files within the budget are parsed";
    }
}

TEST(OsCmd, ProcessCommandLineSkipsTheProgramName) {
    const char* argv[] = {"/opt/my games/Hv",
                          "-log",
                          "a b",
                          "-n=0x10",
                          "-i",
                          "",
                          "-logfile=h\xc3\xa9\xf0\x9f\x98\x80",
                          "-a\"b"};
    OsCmdLineCapture(int(std::size(argv)), argv);
    EXPECT_EQ(std::u16string(OsGetCommandLine()),
              u"\"/opt/my games/Hv\" -log \"a b\" -n=0x10 -i \"\" -logfile=h\u00e9\U0001F600 -ab");

    Parser parser(kSwitches, std::size(kSwitches));
    Outcome out;
    EXPECT_TRUE(CmdParse(parser.Get(), nullptr, CollectError, nullptr, &out));
    EXPECT_TRUE(out.messages.empty());
    EXPECT_EQ(std::u16string(reinterpret_cast<const char16_t*>(CmdGetValue(parser.Get(), ID_LOG))),
              u"a b");
    EXPECT_EQ(
        std::u16string(reinterpret_cast<const char16_t*>(CmdGetValue(parser.Get(), ID_LOGFILE))),
        u"h\u00e9\U0001F600");
    EXPECT_EQ(CmdGetValue(parser.Get(), ID_N), 16u);
    EXPECT_EQ(CmdGetValue(parser.Get(), ID_B), 1u);

    const char* bare[] = {"Hv"};
    OsCmdLineCapture(1, bare);
    EXPECT_TRUE(CmdParse(parser.Get(), nullptr, CollectError, nullptr, &out));
    OsCmdLineCapture(0, bare);
    EXPECT_EQ(std::u16string(OsGetCommandLine()), u"");
}

TEST(OsCmdDeathTest, DefinitionAndLookupErrorsAreFatal) {
    const CmdArgDef named[] = {{CMD_KIND_REQUIRED | CMD_TYPE_STRING, u"in", 1}};
    EXPECT_DEATH(CmdParserCreate(named, 1), "flagged \\|\\| !def\\[loop\\]\\.name");
    const CmdArgDef badType[] = {{0x500, u"x", 1}};
    EXPECT_DEATH(CmdParserCreate(badType, 1), "No valid case for switch variable 'argType'");

    Parser parser(kSwitches, std::size(kSwitches));
    EXPECT_DEATH(CmdGetValue(parser.Get(), 0), "arg");
    EXPECT_DEATH(CmdGetValue(parser.Get(), 5000), "arg");
    EXPECT_DEATH(CmdParse(nullptr, nullptr, nullptr, u"", nullptr), "ptr");
}

} // namespace
