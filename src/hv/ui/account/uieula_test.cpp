/*
 * Runs the licence dialog against a scratch archive, so each test decides which agreement files
 * exist before or after the dialog opens. The fixture makes the parent and the archive, Open
 * creates the dialog and steps it once, and Lines reads the list back through what each item
 * paints. The tests cover the shown text and its version, a language change, a file that arrives
 * late and a file with nothing but its mark.
 */
#include <memory>
#include <string>
#include <vector>

#include "engine/controls/ctlapi.h"
#include "engine/text/textapi.h"
#include "hv/ui/account/uiacctapi.h"
#include "hv/ui/account/uiaccttest.h"
#include "hv/ui/controls/uictltest.h"

namespace uieula_test {

namespace {

using namespace uictltest;

// Territory 2: language 0 reads 144742, language 2 reads 144743.
constexpr uint32_t TERRITORY = 2;
constexpr uint32_t ENGLISH_FILE = 144742;
constexpr uint32_t FRENCH_FILE = 144743;

class UiEulaTest : public UiControlTest {
protected:
    // The text language is shared by the whole process, so it is noted here and put back in
    // TearDown; otherwise one test's language would carry over into the next.
    void SetUp() override {
        UiControlTest::SetUp();
        m_archive = std::make_unique<uiaccttest::ScratchArchive>();
        ASSERT_TRUE(m_archive->IsOpen());
        m_language = TextGetLanguage();
        m_parent = MakeParent();
    }
    // The dialog goes first because it may still hold a file of the scratch archive open; the
    // archive is dropped last.
    void TearDown() override {
        if (m_dialog && FrameIsValid(m_dialog))
            FrameDestroy(m_dialog);
        TextSetLanguage(m_language);
        UiControlTest::TearDown();
        m_archive.reset();
    }
    static void Write(uint32_t id, const std::u16string& text) {
        uiaccttest::ScratchArchive::Write(id, text);
    }
    // The list is filled during layout, so the step is needed before Lines can find anything.
    void Open() {
        m_dialog = FrameCreate(m_parent, 0, 10, UiEulaDlgProc, TERRITORY, nullptr);
        FrameSetRect(m_dialog, {100, 100}, {600, 400});
        Step();
    }
    uint32_t Accept() { return FrameGetChild(m_dialog, 2); }
    // The list's lines, first to last.
    std::vector<std::string> Lines() {
        std::vector<std::string> lines;
        uint32_t list = CtlViewGetPage(FrameGetChild(m_dialog, 1));
        // Items carry their line index as code, so the first code without a frame marks the end.
        // The bound of 100 just stops the search.
        for (uint32_t code = 0; code < 100; ++code) {
            uint32_t item = CtlFrameListGetItemFrameId(list, code);
            if (!item)
                break;
            // Layer 6 is the one UiEulaLine paints its text into.
            lines.push_back(Layer(item, 6));
        }
        return lines;
    }

    std::unique_ptr<uiaccttest::ScratchArchive> m_archive;
    uint32_t m_parent = 0;
    uint32_t m_dialog = 0;
    unsigned m_language = 0;
};

TEST_F(UiEulaTest, ShowsTheTextLineByLineWithoutItsMarkAndAcceptsItsVersion) {
    Write(ENGLISH_FILE, u"\uFEFFFirst line\nSecond line");
    TextSetLanguage(12); // no language of its own: the language-0 text
    Open();
    std::vector<std::string> lines = Lines();
    ASSERT_EQ(lines.size(), 2u);
    EXPECT_EQ(lines[0], "text 'First line'") << "no stray mark before the first line";
    EXPECT_EQ(lines[1], "text 'Second line'");
    EXPECT_TRUE(FrameIsEnabled(Accept()));
    CtlBtnClick(Accept());
    ASSERT_EQ(m_notes.size(), 1u);
    EXPECT_EQ(m_notes[0].id, UI_EULA_NOTIFY_ACCEPT);
    EXPECT_EQ(m_notes[0].param1, 23u) << "territory 2's version";
    EXPECT_FALSE(FrameIsEnabled(Accept()));
    EXPECT_FALSE(FrameIsEnabled(FrameGetChild(m_dialog, 3)));
}

TEST_F(UiEulaTest, ALanguageChangeLoadsThatLanguagesText) {
    Write(ENGLISH_FILE, u"\uFEFFEnglish");
    Write(FRENCH_FILE, u"\uFEFFFrancais");
    TextSetLanguage(0);
    Open();
    EXPECT_EQ(Lines(), (std::vector<std::string>{"text 'English'"}));
    // Two calls are needed: the first sets the language that Load reads, the second tells the
    // frames, which makes the dialog reload.
    TextSetLanguage(2);
    FrameSetLanguage(2, 0);
    Step();
    EXPECT_EQ(Lines(), (std::vector<std::string>{"text 'Francais'"}));
}

TEST_F(UiEulaTest, AMissingTextKeepsAcceptOffUntilItArrives) {
    TextSetLanguage(0);
    Open();
    EXPECT_FALSE(FrameIsEnabled(Accept())) << "nothing shown, nothing to accept";
    EXPECT_TRUE(Lines().empty());
    // The file is written after the dialog has already failed to open it, so just the retry timer
    // can find it.
    Write(ENGLISH_FILE, u"\uFEFFArrived");
    // Forty steps have to cover the 0.5 seconds of the timer, so each must advance the clock by at
    // least 12.5 ms.
    for (int i = 0; i < 40; ++i)
        Step(); // past the half-second look
    EXPECT_TRUE(FrameIsEnabled(Accept())) << "shown once the downloader stored it";
    EXPECT_EQ(Lines(), (std::vector<std::string>{"text 'Arrived'"}));
    CtlBtnClick(FrameGetChild(m_dialog, 3));
    EXPECT_EQ(NotesOf(m_dialog), (std::vector<uint32_t>{UI_EULA_NOTIFY_DECLINE}));
}

// The file exists and opens, unlike in the test above, but holds no character after the mark.
// Declining has to remain possible.
TEST_F(UiEulaTest, AnEmptyTextCanOnlyBeDeclined) {
    Write(ENGLISH_FILE, u"\uFEFF");
    TextSetLanguage(0);
    Open();
    EXPECT_FALSE(FrameIsEnabled(Accept()));
    EXPECT_TRUE(FrameIsEnabled(FrameGetChild(m_dialog, 3)));
}

} // namespace

} // namespace uieula_test
