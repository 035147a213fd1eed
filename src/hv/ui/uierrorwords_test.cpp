/*
 * Checks the words that error dialogs put before the player. Two tests need no dialog: one walks
 * the text ids the dialog tables can name, the other feeds tagged strings to the plain-text
 * conversion. The fixture then writes a content archive to disk, makes it the default and puts a
 * text context of its own in the coded-text slot, so real string files get decoded. Its test opens
 * one dialog per table row, pumps the decoder until the log line arrives, and compares box, log
 * and stderr with the same words.
 */
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <string>
#include <unistd.h>
#include <vector>

#include "base/file/fileapi.h"
#include "base/rtl/handle.h"
#include "base/rtl/logtest.h"
#include "base/rtl/prop.h"
#include "contentgen.h"
#include "contenttest.h"
#include "engine/gr/img/imgapi.h"
#include "engine/text/textapi.h"
#include "hv/const/constcontent.h"
#include "hv/const/consttxt.h"
#include "hv/ui/controls/uictltest.h"
#include "hv/ui/uierror.h"
#include "strfile.h"

namespace uierrorwords_test {

namespace {

// Every text an error dialog can name holds words of its own in the demo content, not the
// filler of an unwritten string.
TEST(UiErrorWords, EveryTextTheTablesCanShowHasEnglish) {
    const std::vector<uint32_t> ids = UiErrorTextIds();
    // Without this an empty id list would pass, since the loop would have nothing to check.
    ASSERT_FALSE(ids.empty());
    for (uint32_t id : ids) {
        // A text id packs the string file and the row within it: id STRFILE_MAX_TEXTS + 3 is row 3
        // of file 1.
        const std::u16string text =
            ContentStringTexts(id / STRFILE_MAX_TEXTS)[id % STRFILE_MAX_TEXTS];
        EXPECT_FALSE(text.empty() || text == u"...") << "text " << id;
    }
}

TEST(UiErrorWords, PlainTextDropsTagsAndKeepsQuotedRuns) {
    // In order: a run of line breaks becomes one space; a tag goes but its inner text stays;
    // quote=6 copies the next six characters, "a <b>c", untouched, so the tag inside them
    // survives; <br> becomes a space and the trailing space is trimmed; a tag that is never closed
    // stays as text.
    const std::pair<const char16_t*, const char16_t*> cases[] = {
        {u"Lost.\n\nServer: 1.2.3.4", u"Lost. Server: 1.2.3.4"},
        {u"<a=1>Help</a> now", u"Help now"},
        {u"Said: <quote=6>a <b>c and more", u"Said: a <b>c and more"},
        {u"Line<br>two ", u"Line two"},
        {u"Broken <tag", u"Broken <tag"},
    };
    for (const auto& [decoded, plain] : cases)
        EXPECT_EQ(UiErrorPlainText(decoded), plain);
}

void Keep(void* param, const char16_t* text) {
    // The flag is stored beside the text so that a decode that yields an empty string still counts
    // as arrived.
    auto* kept = static_cast<std::pair<bool, std::u16string>*>(param);
    *kept = {true, text};
}

// The dialogs over the demo content's English string files, with a text context of their own.
class UiErrorContent : public uictltest::UiControlTest {
protected:
    void SetUp() override {
        UiControlTest::SetUp();
        // The dialogs' buttons load their art from the archive: the image library is up.
        ImgStartup();
        const char* dir = std::getenv("HV_TEST_TMP");
        // The process id in the name keeps test processes that run at the same time from
        // overwriting each other's archive.
        m_host = std::string(dir && *dir ? dir : "/tmp") + "/errorwords-" +
                 std::to_string(getpid()) + ".dat";
        std::string error;
        ASSERT_TRUE(ContentTestArchive(m_host, &error)) << error;
        const std::u16string path(m_host.begin(), m_host.end());
        unsigned openError = 0;
        m_archive = FileOpenArchive(path.c_str(), FILE_OPEN_READ, &openError, nullptr);
        ASSERT_TRUE(m_archive) << openError;
        // The string files are looked up in the default archive, so this comes before the text
        // context is given its language files.
        FileSetDefaultArchive(m_archive);
        // The previous context is kept because the slot is shared with code outside this fixture;
        // TearDown puts it back.
        m_previous = PropGet(PROP_SLOT_CODED_TEXT);
        PropSet(PROP_SLOT_CODED_TEXT, TextContextCreate());
        // The download hook does nothing, so every text has to come from the archive.
        TextSetDownloadFunc([](uint32_t) {}, STRFILE_MAX_TEXTS);
        TextSetLanguageFiles(0, CONST_TEXT_FILES, ConstTextGetFileIds(0));
        TextSetLanguage(0);
        m_log = LogQueueOpen(0);
        m_parent = MakeParent();
    }
    void TearDown() override {
        LogQueueClose(m_log);
        // The fixture's own context is still in the slot here, so it is destroyed before the
        // previous one is put back.
        TextContextDestroy(PropGet(PROP_SLOT_CODED_TEXT));
        PropSet(PROP_SLOT_CODED_TEXT, m_previous);
        // The default is cleared before the handle is closed, so that it never names a closed
        // archive; the file is removed last, once nothing holds it open.
        FileSetDefaultArchive(nullptr);
        HandleCloseIfOpen(m_archive);
        std::remove(m_host.c_str());
        UiControlTest::TearDown();
    }
    std::u16string Decode(const std::u16string& coded) {
        std::pair<bool, std::u16string> kept;
        TextDecode(coded.c_str(), Keep, &kept);
        // The decode may finish inside TextDecode, and then no update runs. Otherwise it gets up
        // to 50 updates, and an empty string comes back if nothing arrived.
        for (int i = 0; i < 50 && !kept.first; ++i)
            TextUpdate(10);
        return kept.second;
    }
    // The error lines of the log, once every decode has arrived.
    std::vector<std::string> ErrorLines() {
        std::vector<std::string> lines;
        // Stops after the first round that gives a matching line. Two lines in one round are both
        // kept, so a message logged twice fails the caller's comparison.
        for (int i = 0; i < 50 && lines.empty(); ++i) {
            TextUpdate(10);
            for (const std::string& line : LogTestDrain(m_log, 2)) {
                // rfind with position 0 can match only at the start, which makes this a prefix
                // test.
                if (line.rfind("Error dialog", 0) == 0)
                    lines.push_back(line);
            }
        }
        return lines;
    }

    std::string m_host;
    HandleRec* m_archive = nullptr;
    void* m_previous = nullptr;
    LogQueue* m_log = nullptr;
    uint32_t m_parent = 0;
};

// What each dialog says, decoded over the demo content: in the box, in the log with its code
// and, as every test runs without a display, on stderr.
TEST_F(UiErrorContent, EachDialogSaysWhatFailedInTheBoxTheLogAndOnStderr) {
    struct Case {
        const char* what;
        std::function<uint32_t(uint32_t parent)> show;
        const char* code; // null: a plain text without a code
        const char* words;
    };
    const auto record = [](uint32_t kind, uint32_t code, auto&& fill) {
        // Captures by value, because the returned function runs from the table after this call has
        // ended. The record starts zeroed, so a case sets just the fields it is about.
        return [=](uint32_t parent) {
            UiErrorRecord r = {};
            r.code = code;
            fill(r);
            return UiErrorShowRecord(parent, 1, kind, r);
        };
    };
    const auto none = [](UiErrorRecord&) {};
    // Codes are padded to three digits, 5 to "005". A ban of 61 minutes reads as 2 hours, so a
    // started hour counts in full. A known sub-code is appended to the code, 175 and 1111 giving
    // "1751111", while an unknown one leaves "175" and the general words. The question has a code
    // in the log but no "(error ...)" in its words.
    const Case cases[] = {
        {"a known code", [](uint32_t p) { return UiErrorShowCodeDefault(p, 1, 5); }, "005",
         "The server could not be reached. (error 005)"},
        {"a generic code names its number",
         [](uint32_t p) { return UiErrorShowCodeDefault(p, 1, 3); }, "003",
         "An error occurred. (error 003)"},
        {"an unknown code", [](uint32_t p) { return UiErrorShowCodeDefault(p, 1, 999); }, "999",
         "An unknown error occurred. (error 999)"},
        {"an unknown code with a parameter",
         [](uint32_t p) { return UiErrorShowCode(p, 1, 250, u"Aria"); }, "250",
         "An unknown error occurred. (error 250)"},
        {"a code with its name", [](uint32_t p) { return UiErrorShowCode(p, 1, 25, u"Aria"); },
         "025", "The request for Aria was refused. (error 025)"},
        {"a timed ban", record(14, 45, [](UiErrorRecord& r) { r.banMinutes = 61, r.banType = 2; }),
         "045", "This account is suspended for 2 hours. (error 045)"},
        {"a login's diagnostics",
         record(14, 5,
                [](UiErrorRecord& r) { r.diag0 = 3, r.diag1 = 7, r.diag2 = 9, r.diag3 = -1; }),
         "005", "The server could not be reached. [3:7:9:-1] (error 005)"},
        {"a region with the server's address",
         record(14, 8,
                [](UiErrorRecord& r) {
                    r.territory = 2;
                    ExeAddrFromString(&r.serverAddress, u"10.0.0.1", 6112);
                }),
         "008",
         "This account belongs to the region Korea (10.0.0.1:6112). Please contact support. "
         "(error 008)"},
        {"a region without a name", record(14, 8, [](UiErrorRecord& r) { r.territory = 9; }), "008",
         "This account belongs to the region . Please contact support. (error 008)"},
        {"an account failure with the server's address",
         record(13, 5,
                [](UiErrorRecord& r) { ExeAddrFromString(&r.serverAddress, u"10.0.0.1", 6112); }),
         "005", "The server could not be reached. Server: 10.0.0.1:6112 (error 005)"},
        {"a server's reason stays plain",
         record(16, 22, [](UiErrorRecord& r) { r.reasonText = u"Name <b>taken"; }), "022",
         "The server refused: Name <b>taken (error 022)"},
        {"a portal's sub-code", record(55, 175, [](UiErrorRecord& r) { r.subCode = 1111; }),
         "1751111", "The portal refused to let you through. (error 1751111)"},
        {"a portal's unknown sub-code", record(55, 175, [](UiErrorRecord& r) { r.subCode = 1050; }),
         "175", "An unknown error occurred. (error 175)"},
        {"an unknown record kind", record(99, 5, none), "005",
         "The server could not be reached. (error 005)"},
        {"a question", [](uint32_t p) { return UiErrorShowCodeDefault(p, 1, 104); }, "104",
         "The server asks whether to go on. Go on?"},
        {"a plain text",
         [](uint32_t p) { return UiErrorShowText(p, 1, TextEncode(1257), false, false); }, nullptr,
         "The connection to the server was lost."},
    };
    for (const Case& c : cases) {
        // What earlier cases left in the list of coded texts and in the log goes first, because
        // the checks below compare everything found.
        frtest::T().coded.clear();
        LogTestDrain(m_log);
        testing::internal::CaptureStderr();
        const uint32_t dialog = c.show(m_parent);
        // Runs while stderr is still captured: it pumps the decoder, and the stderr line holds
        // decoded words.
        const std::vector<std::string> lines = ErrorLines();
        const std::string said = testing::internal::GetCapturedStderr();
        // Asserted only after the capture has ended, so a failure that leaves the test early does
        // not leave stderr captured.
        ASSERT_TRUE(FrameIsValid(dialog)) << c.what;

        // The box: one of the texts its controls asked to decode says the words.
        bool shown = false;
        for (const std::u16string& coded : frtest::T().coded)
            shown = shown || UiErrorPlainText(Decode(coded).c_str()) ==
                                 std::u16string(c.words, c.words + std::strlen(c.words));
        EXPECT_TRUE(shown) << c.what;

        const std::string line =
            c.code ? "Error dialog (code " + std::string(c.code) + "): " : "Error dialog: ";
        // Comparing the whole vector demands exactly one line: neither a missing nor a repeated
        // one passes.
        EXPECT_EQ(lines, std::vector<std::string>{line + c.words}) << c.what;
        const std::string stderrLine =
            c.code ? "Halvorn: error " + std::string(c.code) + ": " : "Halvorn: error: ";
        EXPECT_EQ(said, stderrLine + c.words + "\n") << c.what;
        FrameDestroy(dialog);
    }
}

} // namespace

} // namespace uierrorwords_test
