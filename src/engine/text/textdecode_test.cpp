#include "engine/text/texttest.h"

#include "base/file/fileapi.h"
#include "base/rtl/bytes.h"
#include "engine/text/textobserver.h"
#include "strfile.h"

#include <cstdlib>
#include <map>
#include <utility>
#include <vector>

using texttest::Hex;
using texttest::Utf8;
using texttest::Words;

namespace {

constexpr uint32_t FIRST_FILE_ID = 500; // archive ids of the test's string files

std::vector<uint32_t> s_downloads;

void WriteArchiveFile(uint32_t fileId, const std::vector<uint8_t>& bytes) {
    unsigned error = 0;
    HFile file = FileOpenId(fileId, FILE_OPEN_WRITE, &error);
    ASSERT_TRUE(file) << "error " << error;
    FileWrite(file, bytes.data(), uint32_t(bytes.size()));
    HandleClose(file);
}

void Download(uint32_t fileId) {
    s_downloads.push_back(fileId);
}

struct Results {
    std::vector<std::u16string> texts;
};

void Collect(void* param, const char16_t* text) {
    static_cast<Results*>(param)->texts.push_back(text);
}

// Fixed-size key words: base 0x7F00, every word but the last with WORD_BIT_MORE.
std::u16string KeyWords(uint64_t key) {
    std::u16string digits;
    do {
        digits.insert(digits.begin(), char16_t(key % 0x7F00));
        key /= 0x7F00;
    } while (key);
    std::u16string words;
    for (size_t i = 0; i < digits.size(); ++i)
        words += char16_t(digits[i] + (i + 1 < digits.size() ? 0x8100 : 0x0100));
    return words;
}

std::vector<uint8_t> Record(unsigned bytes, unsigned base, unsigned bits,
                            std::initializer_list<uint8_t> payload) {
    std::vector<uint8_t> record(6);
    StoreU16(record.data(), uint16_t(bytes));
    StoreU16(record.data() + 2, uint16_t(base));
    record[4] = uint8_t(bits);
    record.insert(record.end(), payload);
    return record;
}

// A fresh data archive as the default one, string files written with our own writer.
class TextDecoder : public texttest::TextTest {
protected:
    void SetUp() override {
        const char* dir = std::getenv("HV_TEST_DIR");
        const std::string name = std::string(dir ? dir : "/tmp") + "/" +
                                 ::testing::UnitTest::GetInstance()->current_test_info()->name() +
                                 ".dat";
        std::remove(name.c_str());
        char16_t path[1024];
        StrFromUtf8(path, name.c_str(), 1024);
        unsigned error = 0;
        m_archive = FileOpenArchive(path, FILE_OPEN_READ | FILE_OPEN_WRITE, &error, nullptr);
        ASSERT_TRUE(m_archive) << "error " << error;
        FileSetDefaultArchive(m_archive);
        for (unsigned i = 0; i < FILES; ++i) {
            FileIdToPath(FIRST_FILE_ID + i, m_paths[i]);
            m_pathPtrs[i] = m_paths[i];
        }
        s_downloads.clear();
        texttest::TextTest::SetUp();
    }

    void TearDown() override {
        texttest::TextTest::TearDown();
        if (m_archive)
            HandleClose(m_archive);
    }

    // Gives the language `count` files from file id FIRST_FILE_ID + first.
    void Install(unsigned language, unsigned first, unsigned count,
                 unsigned stringsPerFile = 1024) {
        TextSetDownloadFunc(Download, stringsPerFile);
        TextSetLanguageFiles(language, count, m_pathPtrs + first);
    }

    static std::vector<uint8_t> Build(std::vector<StrFileText> texts) {
        StrFileSpec spec;
        spec.texts = std::move(texts);
        std::vector<uint8_t> bytes;
        std::string error;
        EXPECT_TRUE(StrFileBuild(spec, &bytes, &error)) << error;
        return bytes;
    }

    static void Put(unsigned file, std::vector<StrFileText> texts) {
        WriteArchiveFile(FIRST_FILE_ID + file, Build(std::move(texts)));
    }

    std::u16string DecodeNow(const char16_t* coded) {
        Results results;
        TextDecode(coded, Collect, &results);
        EXPECT_EQ(results.texts.size(), 1u) << "the result comes inside TextDecode";
        return results.texts.empty() ? u"<none>" : results.texts[0];
    }

    unsigned CachedEntries() {
        unsigned count = 0;
        THash<TextCacheEntry, TextCacheKey>& hash = TextGetContext()->entryHash;
        for (TextCacheEntry* entry = hash.Head(); entry; entry = hash.Next(entry))
            ++count;
        return count;
    }

    static constexpr unsigned FILES = 4;
    HArchive m_archive = nullptr;
    char16_t m_paths[FILES][FILE_ID_PATH_CHARS];
    const char16_t* m_pathPtrs[FILES];
};

TEST_F(TextDecoder, CachedStringsCallBackInsideTextDecode) {
    Put(0, {{u""},
            {u"%str1% finds %num1% sword[s]."},
            {u"[the] %str1%"},
            {u"gate"},
            {u"(%str1%|%str2%)"}});
    Install(0, 0, 1);
    EXPECT_EQ(Utf8(DecodeNow(TextEncodeParams(1, 7, u"Anna", 1, 1234u, 0))),
              "Anna finds 1,234 swords.");
    EXPECT_EQ(Utf8(DecodeNow(TextEncodeParams(1, 7, u"Bo", 1, 1u, 0))), "Bo finds 1 sword.");
    EXPECT_EQ(Utf8(DecodeNow(TextEncodeParams(2, 10, TextEncode(3), 0))), "the gate");
    EXPECT_EQ(Utf8(DecodeNow(TextEncodeParams(4, 10, TextEncodeParams(2, 10, TextEncode(3), 0), 8,
                                              u"a\\b[c]", 0))),
              "(the gate|a\\b[c])")
        << "nested twice, and a literal keeps its brackets";
    EXPECT_EQ(Utf8(DecodeNow(TextAppend(TextEncode(3), 3))), "gategate");
    EXPECT_EQ(Utf8(DecodeNow(TextEncode(0))), "");
    EXPECT_EQ(s_downloads, std::vector<uint32_t>{FIRST_FILE_ID}) << "asked once, at the first load";
}

TEST_F(TextDecoder, MissingFileIsDownloadedOnceThenServed) {
    Install(0, 0, 2);
    Put(0, {{u"outer %str1%"}});
    Results results;
    TextDecode(TextEncodeParams(0, 10, TextEncode(1024 + 1), 0), Collect, &results);
    TextDecode(TextEncode(1024), Collect, &results);
    TextUpdate(40);
    EXPECT_TRUE(results.texts.empty());
    EXPECT_EQ(s_downloads, std::vector<uint32_t>{FIRST_FILE_ID + 1})
        << "once, however many of its strings are asked for";

    WriteArchiveFile(FIRST_FILE_ID + 1, Build({{u"zero"}, {u"one"}}));
    TextUpdate(40);
    ASSERT_EQ(results.texts.size(), 1u) << "the nested string's file loads next";
    EXPECT_EQ(Utf8(results.texts[0]), "zero");
    TextUpdate(0);
    ASSERT_EQ(results.texts.size(), 2u);
    EXPECT_EQ(Utf8(results.texts[1]), "outer one");
    EXPECT_EQ(s_downloads, (std::vector<uint32_t>{FIRST_FILE_ID + 1, FIRST_FILE_ID}));
}

TEST_F(TextDecoder, LoaderPollsEvery32ThenEvery128Ms) {
    Install(0, 0, 1);
    Results results;
    TextDecode(TextEncode(5), Collect, &results);
    TextUpdate(10); // the first polls: the file is missing
    Put(0, {{u"a"}, {u"b"}, {u"c"}, {u"d"}, {u"e"}, {u"f"}});
    TextUpdate(10); // clock 20: no poll due
    EXPECT_TRUE(results.texts.empty());
    TextUpdate(15); // clock 35: due
    ASSERT_EQ(results.texts.size(), 1u);
    EXPECT_EQ(Utf8(results.texts[0]), "f");

    // After a quarter of a second a missing file is tried every 128 ms only.
    Install(3, 1, 1);
    TextSetLanguage(3);
    results.texts.clear();
    TextDecode(TextEncode(2), Collect, &results);
    for (unsigned i = 0; i < 10; ++i)
        TextUpdate(30); // clock 300
    Put(1, {{u"x"}, {u"y"}, {u"z"}});
    TextUpdate(80); // 380: the same 128 ms slot
    EXPECT_TRUE(results.texts.empty());
    TextUpdate(10); // 390: the next slot
    ASSERT_EQ(results.texts.size(), 1u);
    EXPECT_EQ(Utf8(results.texts[0]), "z");
}

TEST_F(TextDecoder, NestedStringsDecodeInTwoRounds) {
    Install(0, 0, 2);
    Put(0, {{u"[an] %str1%"}});
    Results results;
    TextDecode(TextEncodeParams(0, 10, TextEncode(1024), 0), Collect, &results);
    EXPECT_TRUE(results.texts.empty());
    EXPECT_EQ(CachedEntries(), 1u) << "only the inner string is asked for in the first round";
    Put(1, {{u"apple"}});
    TextUpdate(40);
    EXPECT_TRUE(results.texts.empty()) << "the outer string is asked for once the inner one is in";
    TextUpdate(0);
    ASSERT_EQ(results.texts.size(), 1u);
    EXPECT_EQ(Utf8(results.texts[0]), "an apple");
}

TEST_F(TextDecoder, CancelledRequestNeverCallsBackAndIsReused) {
    Install(0, 0, 1);
    Results results;
    Results other;
    TextDecodeRequest* request = TextDecode(TextEncode(1), Collect, &results);
    TextDecode(TextEncode(1), Collect, &other);
    TextCancelDecodes(Collect, &results);
    Put(0, {{u"a"}, {u"b"}});
    TextUpdate(40);
    EXPECT_TRUE(results.texts.empty());
    ASSERT_EQ(other.texts.size(), 1u) << "only the cancelled pair is silenced";
    TextContext* context = TextGetContext();
    EXPECT_FALSE(context->activeRequests.Head());
    bool free = false;
    for (TextDecodeRequest* r = context->freeRequests.Head(); r; r = context->freeRequests.Next(r))
        free |= r == request;
    EXPECT_TRUE(free) << "the cancelled request went back to the free list";
}

TEST_F(TextDecoder, EmptyStringAskedForDuringItsFilesLoad) {
    // The outer string is empty and follows the nested one in the file: it is asked for
    // while the file's strings are being served, after the load skipped its empty record.
    std::vector<StrFileText> texts(6);
    texts[2] = {u"inner"};
    texts[4] = {u"(%str1%)"};
    Install(0, 0, 1);
    Put(0, texts);
    Results results;
    TextDecode(TextEncodeParams(5, 10, TextEncode(2), 0), Collect, &results);
    EXPECT_TRUE(results.texts.empty()) << "the empty string waits for the next load";
    TextUpdate(0);
    ASSERT_EQ(results.texts.size(), 1u);
    EXPECT_EQ(Utf8(results.texts[0]), "");
    TextDecode(TextEncodeParams(4, 10, TextEncode(2), 0), Collect, &results);
    ASSERT_EQ(results.texts.size(), 2u);
    EXPECT_EQ(Utf8(results.texts[1]), "(inner)");
}

namespace {

std::vector<std::pair<uint32_t, std::u16string>> s_observed;

void Observe(uint32_t stringId, const char16_t* text) {
    s_observed.push_back({stringId, text});
}

} // namespace

TEST_F(TextDecoder, ObserverSeesEachStringsOwnWords) {
    Install(0, 0, 1);
    Put(0, {{u""}, {u"Bag of %str1%"}, {u"..."}, {u"Hello"}});
    s_observed.clear();
    TextSetStringObserver(Observe);
    const std::u16string text = DecodeNow(TextEncodeParams(1, 10, TextEncode(2), 0));
    DecodeNow(TextEncode(0));
    TextSetStringObserver(nullptr);
    DecodeNow(TextEncode(3));
    EXPECT_EQ(Utf8(text), "Bag of ...");
    const std::vector<std::pair<uint32_t, std::u16string>> expected = {
        {2, u"..."}, {1, u"Bag of %str1%"}, {0, u""}};
    EXPECT_EQ(s_observed, expected)
        << "each string once, nested first, in its file's words; none after the observer left";
}

TEST_F(TextDecoder, PendingDecodeKeepsItsLanguage) {
    Install(0, 0, 1);
    Install(3, 1, 1);
    Put(1, {{u"Tor"}});
    Results results;
    TextDecode(TextEncodeParams(0, 1, 1234u, 0), Collect, &results);
    TextSetLanguage(3);
    EXPECT_EQ(TextGetLanguage(), 3u);
    Put(0, {{u"Gate %num1%"}});
    TextUpdate(40);
    ASSERT_EQ(results.texts.size(), 1u);
    EXPECT_EQ(Utf8(results.texts[0]), "Gate 1,234") << "English separators: the old language";
    EXPECT_EQ(Utf8(DecodeNow(TextEncode(0))), "Tor");
}

TEST_F(TextDecoder, IdleStringsAreEvictedAfter60Seconds) {
    Install(0, 0, 1);
    Put(0, {{u"a"}, {u""}, {u"c"}});
    EXPECT_EQ(Utf8(DecodeNow(TextEncode(0))), "a");
    EXPECT_EQ(CachedEntries(), 2u) << "empty strings are not kept";
    TextUpdate(59000);
    EXPECT_EQ(Utf8(DecodeNow(TextEncode(0))), "a") << "used 59 s ago: still cached";
    TextUpdate(60000);
    EXPECT_EQ(CachedEntries(), 1u) << "string 2, unused for 119 s, is gone";
    TextUpdate(1);
    EXPECT_EQ(CachedEntries(), 0u) << "string 0 went 60001 ms after its last use";
    EXPECT_EQ(Utf8(DecodeNow(TextEncode(2))), "c") << "the file loads again";
}

TEST_F(TextDecoder, EvictionFreesAtMost128PerUpdate) {
    std::vector<StrFileText> texts(300, StrFileText{u"t"});
    Install(0, 0, 1);
    Put(0, texts);
    DecodeNow(TextEncode(0));
    EXPECT_EQ(CachedEntries(), 300u);
    TextUpdate(60001);
    EXPECT_EQ(CachedEntries(), 172u);
    TextUpdate(0);
    EXPECT_EQ(CachedEntries(), 44u);
}

TEST_F(TextDecoder, BadRecordsEndTheLoadWithOneLine) {
    struct Case {
        const char* what;
        unsigned damage;
    };
    const Case cases[] = {{"truncated", STRFILE_TRUNCATED},
                          {"shorter than its header", STRFILE_SHORT},
                          {"width 0", STRFILE_ZERO_WIDTH},
                          {"width 17", STRFILE_WIDE}};
    unsigned file = 0;
    for (const Case& c : cases) {
        std::vector<StrFileText> texts(1024, StrFileText{u"ok"});
        texts[1023].damage = c.damage;
        Install(file, file, 1);
        Put(file, texts);
        TextSetLanguage(file);
        TakeLog();
        Results results;
        TextDecode(TextEncode(7), Collect, &results);
        EXPECT_TRUE(results.texts.empty()) << c.what << ": waiting requests are not served";
        EXPECT_EQ(TakeLog(), std::vector<std::string>{"Invalid text string file data at language " +
                                                      std::to_string(file) + " string 1023"})
            << c.what;
        TextCancelDecodes(Collect, &results);
        ++file;
    }
}

TEST_F(TextDecoder, KeyedRecordsAreDeciphered) {
    const uint64_t key = 0x0123456789ABCDEFull;
    std::vector<StrFileText> texts(3);
    texts[2] = {u"Secret [an] orb", key};
    Install(0, 0, 1);
    Put(0, texts);
    const std::u16string keyed = Words({0x0102}) + KeyWords(key) + Words({0});
    EXPECT_EQ(Utf8(DecodeNow(keyed.c_str())), "Secret an orb");
    const std::u16string wrong = Words({0x0102}) + KeyWords(key + 1) + Words({0});
    EXPECT_NE(Utf8(DecodeNow(wrong.c_str())), "Secret an orb");
}

TEST_F(TextDecoder, RecordForms) {
    std::vector<uint8_t> file;
    auto add = [&](const std::vector<uint8_t>& record) {
        file.insert(file.end(), record.begin(), record.end());
    };
    add(Record(8, 0x41, 5, {0x21, 0x04}));            // codes 1, 1, 1, 0
    add(Record(9, 0, 16, {0x41, 0x00, 0x42}));        // odd: 16-bit codes, not raw text
    add(Record(10, 0, 16, {0x41, 0x00, 0x2C, 0x01})); // raw UTF-16
    add(Record(9, 0x100, 7, {0xC0, 0x00, 0x00}));     // codes 64, 1, 0
    add(Record(6, 0, 16, {}));
    Install(0, 0, 1, 5);
    WriteArchiveFile(FIRST_FILE_ID, file);
    EXPECT_EQ(Hex(DecodeNow(TextEncode(0))), Hex(u"000"));
    EXPECT_EQ(Hex(DecodeNow(TextEncode(1))), Hex(u"!\"")) << "codes 0x41 and 0x42 above base 0";
    EXPECT_EQ(Hex(DecodeNow(TextEncode(2))), Hex(u"A\u012C"));
    EXPECT_EQ(Hex(DecodeNow(TextEncode(3))), Hex(u"\u01200"));
    EXPECT_EQ(Hex(DecodeNow(TextEncode(4))), Hex(u""));
}

TEST_F(TextDecoder, WriterPicksTheSmallerForm) {
    struct Case {
        std::u16string text;
        unsigned base;
        unsigned bits;
        unsigned bytes;
    };
    const Case cases[] = {
        {u"", 0, 16, 6},
        {u"0123", 0, 3, 6 + 2},
        {u"sum: 10", 0, 5, 6 + 5},
        {u"Halvorn", 0x76 + 32 - 127, 7, 6 + 7},
        {u"\u4E00\u4E01", 0x4E01 + 32 - 63, 6, 6 + 2},
        {u"\u4E00\uFFFF", 0, 16, 6 + 4},
    };
    for (const Case& c : cases) {
        std::vector<uint8_t> record;
        ASSERT_TRUE(StrFileWriteRecord({c.text}, &record));
        EXPECT_EQ(record.size(), c.bytes) << Utf8(c.text);
        EXPECT_EQ(LoadU16(record.data()), c.bytes);
        EXPECT_EQ(LoadU16(record.data() + 2), c.base) << Utf8(c.text);
        EXPECT_EQ(record[4], c.bits) << Utf8(c.text);
    }
    // Every text comes back through the decoder, whatever its form.
    std::vector<StrFileText> texts;
    const std::u16string samples[] = {u"Halvorn",    u"a-b c",  u"\u00C0\u00FF", u"Zz \u4E00",
                                      u"line\nfeed", u"~~~~~~", u"(0)"};
    for (const std::u16string& s : samples)
        texts.push_back({s});
    Install(0, 0, 1);
    Put(0, texts);
    for (unsigned i = 0; i < texts.size(); ++i)
        EXPECT_EQ(Utf8(DecodeNow(TextEncode(i))), Utf8(samples[i]));
}

TEST_F(TextDecoder, OutsideStringsCannotStopTheClient) {
    Install(0, 0, 1);
    std::vector<StrFileText> texts(1024);
    texts[1023] = {u"last"};
    texts[0] = {u"a\tb"};
    texts[1] = {u"x\u000By"};
    texts[2] = {u"<%str1%>"};
    texts[3] = {u"fine"};
    Put(0, texts);
    TakeLog();

    // A coded string from a server message that does not validate.
    EXPECT_EQ(Utf8(DecodeNow(Words({0x0103, 0x0101, 0}).c_str())), "");
    EXPECT_EQ(TakeLog(),
              (std::vector<std::string>{"Text: invalid coded string", "0103 0101 0000 "}));
    EXPECT_EQ(Utf8(DecodeNow(Words({3, 'a', 1, 0}).c_str())), "")
        << "a first word that is no string id";
    TakeLog();

    // A record text holding a tab would break the coded string it is put into.
    EXPECT_EQ(Utf8(DecodeNow(TextEncode(0))), "");
    EXPECT_EQ(TakeLog(), (std::vector<std::string>{"Invalid string:", "0061 0009 0062 "}));
    EXPECT_EQ(Utf8(DecodeNow(TextEncodeParams(2, 10, TextEncode(0), 0))), "");
    EXPECT_EQ(TakeLog(), (std::vector<std::string>{"Invalid string:", "0061 0009 0062 "}));
    EXPECT_EQ(Utf8(DecodeNow(TextEncode(1))), "");
    EXPECT_EQ(TakeLog(), (std::vector<std::string>{"Invalid string:", "0078 000b 0079 "}));

    // Ids beyond the language's files, and a language without files.
    EXPECT_EQ(Utf8(DecodeNow(TextEncodeParams(2, 10, TextEncode(1024), 0))), "");
    EXPECT_EQ(TakeLog(), (std::vector<std::string>{
                             "Text: string 1024 lies outside the string files of language 0"}));
    EXPECT_EQ(Utf8(DecodeNow(TextEncode(1023))), "last")
        << "the last id of the last file is served";
    TextSetLanguage(9);
    EXPECT_EQ(Utf8(DecodeNow(TextEncode(3))), "");
    TextSetLanguage(0);
    EXPECT_EQ(Utf8(DecodeNow(TextEncode(3))), "fine");
    EXPECT_DEATH(TextDecode(nullptr, Collect, nullptr), "codedString");
    EXPECT_DEATH(TextDecode(TextEncode(3), nullptr, nullptr), "resultFunc");
}

TEST_F(TextDecoder, SettingsMisuseIsFatal) {
    EXPECT_DEATH(TextSetLanguageFiles(0, 1, m_pathPtrs), "m_stringsPerFile");
    Install(0, 0, 1);
    EXPECT_DEATH(TextSetLanguageFiles(0, 1, m_pathPtrs), "!m_fileArray\\[language\\].Count\\(\\)");
    EXPECT_DEATH(TextSetLanguageFiles(18, 1, m_pathPtrs), "language < LANGUAGES");
}

} // namespace

namespace {

TEST(StrFileWriter, TextLines) {
    struct Case {
        std::string line;
        std::u16string text;
        uint64_t key;
    };
    const Case cases[] = {
        {"plain [the] text", u"plain [the] text", 0},
        {"#key=0123456789abcdef Secret", u"Secret", 0x0123456789ABCDEFull},
        {"#key=ff", u"", 0xFF},
        {"tab\\x{9}and \\x{4E00}", u"tab\tand \u4E00", 0},
        {"caf\xC3\xA9 \\[x\\]", u"caf\u00E9 \\[x\\]", 0},
        {"open \\x{41", u"open \\x{41", 0},
    };
    for (const Case& c : cases) {
        const StrFileText text = StrFileParseLine(c.line);
        EXPECT_EQ(Utf8(text.text), Utf8(c.text)) << c.line;
        EXPECT_EQ(text.key, c.key) << c.line;
    }
}

} // namespace
