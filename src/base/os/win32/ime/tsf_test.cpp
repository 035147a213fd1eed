/*
 * Runs the IME layer against a scripted text services framework and checks the input records that
 * come out. The fixture brings the layer up in text services mode; a test then plays the IME's
 * part through the script calls and collects the result with DrainIme. Each drain empties the
 * queue, so a check covers just what was posted since the one before, and leftovers must be
 * drained before the next step. The script's counters of calls and live objects cover what leaves
 * no record, such as ended compositions and released interfaces.
 */
#include "base/os/win32/ime/imeapi.h"

#include "base/os/win32/ime/imetest.h"

// Its own namespace, so batch-compiled test files never share helper names.
namespace tsf_test {

using namespace imetest;

namespace {

// In a page it means no known selection, in a reading no cursor.
constexpr uint32_t NO_INDEX = 0xFFFFFFFF;
// Clears the show flag only together with language 0x0804; ShowFlagOfThePageFollowsTheLanguage
// tries it with 0x0C04 too, where the flag stays 1.
constexpr OsGuid SIMPLIFIED_HIDDEN_LIST = {
    0x414AC301, 0x8D95, 0x43C8, {0x99, 0xD0, 0x3F, 0x25, 0xE4, 0x07, 0x69, 0x45}};
// Activating this profile turns the style word of later candidate pages from 1 to 0.
constexpr OsGuid PROFILE_OTHER_STYLE = {
    0x037B2C25, 0x480C, 0x4D7F, {0xB0, 0x27, 0xD6, 0xCA, 0x6B, 0x69, 0x78, 0x8A}};
// An arbitrary value; it also serves as a category that is not the keyboard one.
constexpr OsGuid SOME_PROFILE = {5, 5, 5, {5, 5, 5, 5, 5, 5, 5, 5}};

// Gives "tA", "tB" and so on, so a text tells its index: number 8 is "tI". Counts above 26 would
// run past the letters.
std::vector<std::u16string> Numbered(unsigned count) {
    std::vector<std::u16string> strings;
    for (unsigned i = 0; i < count; ++i)
        strings.push_back(u"t" + std::u16string(1, char16_t(u'A' + i)));
    return strings;
}

// A candidate list as an IME hands it to the framework.
struct List {
    // The script structure holds raw pointers into the three vectors, and pointers in turn leads
    // into strings. The object must therefore outlive the calls that use it and must not be
    // copied, since a copy's script would still point into the source.
    std::vector<std::u16string> strings;
    std::vector<const char16_t*> pointers;
    std::vector<uint32_t> pageIndex;
    OsTsfScriptCandidates script;

    List(std::vector<std::u16string> texts, std::vector<uint32_t> pages, uint32_t currentPage,
         uint32_t selection, uint32_t flags, OsGuid guid = GUID_NULL)
        : strings(std::move(texts)), pageIndex(std::move(pages)) {
        // The addresses are taken only once strings has its final content, because a growing
        // vector may move short strings along with their characters.
        for (const std::u16string& text : strings)
            pointers.push_back(text.c_str());
        script = {pointers.data(),
                  uint32_t(pointers.size()),
                  selection,
                  true,
                  pageIndex.data(),
                  uint32_t(pageIndex.size()),
                  currentPage,
                  flags,
                  guid};
    }
};

// Text services running with the device window and input enabled.
class Tsf : public ImeFixture {
protected:
    // The framework has to be installed before ImeInitialize looks for it. The last drain removes
    // the status record that enabling posts, so tests start with an empty queue.
    void SetUp() override {
        ImeFixture::SetUp();
        OsTsfScriptInstall();
        ImeInitialize();
        ImeSetWindow(m_window);
        ImeEnable(m_window);
        Drain();
    }
};

} // namespace

// Follows the focus between two documents: one with a context while input is enabled, an empty one
// while it is disabled.
TEST_F(Tsf, SetUpForUiElementsOnly) {
    EXPECT_TRUE(ImeIsTextServicesMode());
    EXPECT_TRUE(OsTsfScriptActive());
    EXPECT_EQ(OsTsfScriptActivationFlags(), TF_TMAE_UIELEMENTENABLEDONLY);
    EXPECT_FALSE(OsImeScriptImmLoaded());
    EXPECT_TRUE(OsTsfScriptFocusHasContext()) << "enabled: the input document has the focus";
    ImeDisable(m_window);
    EXPECT_FALSE(OsTsfScriptFocusHasContext()) << "disabled: the empty document";
    // Regaining the focus must not bring the input document back while input is disabled.
    ImeOnSetFocus();
    EXPECT_FALSE(OsTsfScriptFocusHasContext());
    ImeEnable(m_window);
    std::vector<Record> records = DrainIme();
    ASSERT_EQ(Types(records), std::vector<uint32_t>{OS_INPUT_IME_STATUS}) << "enabling reports";
    EXPECT_EQ(records[0].x, 1);
    ImeShutdown(m_window);
    // Every interface taken during set-up must have been released again.
    EXPECT_EQ(OsTsfScriptLiveObjects(), 0u);
    EXPECT_FALSE(OsTsfScriptActive());
}

// Withholds one framework service at a time. Each missing one makes the set-up fail and IMM load
// instead, except the keystroke manager, which the layer can do without.
TEST_F(Tsf, AFailedSetUpLeavesImmInCharge) {
    // The fixture has already started the layer, so that run has to end before the cases start
    // their own.
    ImeShutdown(m_window);
    struct Case {
        const char* what;
        uint32_t withheld;
        bool textServices;
    } cases[] = {
        {"no thread manager", OS_TSF_THREAD_MGR, false},
        {"no category manager", OS_TSF_CATEGORY_MGR, false},
        {"no message pump", OS_TSF_MESSAGE_PUMP, false},
        {"no display attribute manager", OS_TSF_DISPLAY_ATTRIBUTE_MGR, false},
        {"no document managers", OS_TSF_DOCUMENT_MGR, false},
        {"no profiles", OS_TSF_PROFILES, false},
        {"no keystroke manager is fine", OS_TSF_KEYSTROKE_MGR, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        OsTsfScriptReset();
        OsTsfScriptInstall();
        OsTsfScriptWithhold(c.withheld);
        // IMM must be available in every case, otherwise its not being loaded would prove nothing.
        OsImeScriptInstallImm(true);
        ImeInitialize();
        EXPECT_EQ(ImeIsTextServicesMode(), c.textServices);
        EXPECT_EQ(OsImeScriptImmLoaded(), !c.textServices);
        if (!c.textServices) {
            // Checked before the shutdown, so the failed set-up itself must have released what it
            // had obtained.
            EXPECT_EQ(OsTsfScriptLiveObjects(), 0u) << "nothing half made is kept";
        }
        ImeShutdown(m_window);
        EXPECT_EQ(OsTsfScriptLiveObjects(), 0u);
    }
    OsTsfScriptReset();
    // The major version is the low byte and the minor the next one, which makes 5.1.
    OsImeScriptSetVersion(0x0A280105); // Windows XP: no text services attempted
    OsTsfScriptInstall();
    ImeInitialize();
    EXPECT_FALSE(ImeIsTextServicesMode());
    EXPECT_EQ(OsTsfScriptLiveObjects(), 0u);
}

// Walks one list through its whole life: begin, first update, further updates, selection and end.
TEST_F(Tsf, CandidateListsBecomePages) {
    OsTsfScriptSetLanguage(0x0411, true);
    // The IME pages 25 candidates by 5; the client pages them by 9.
    List first(Numbered(25), {0, 5, 10, 15, 20}, 0, 2, TF_CLUIE_PAGEINDEX);
    bool show = true;
    // Beginning the element only settles who draws it; the open record comes with the first
    // update.
    uint32_t id = OsTsfScriptBeginCandidates(first.script, &show);
    EXPECT_FALSE(show) << "the client draws the list";
    ASSERT_TRUE(OsTsfScriptUpdateCandidates(id, first.script));
    uint32_t index[64];
    uint32_t pages = 0;
    OsTsfScriptGetPageIndex(id, index, &pages);
    // The layer wrote its own page index back to the IME: 25 candidates by 9 start at 0, 9 and 18.
    EXPECT_EQ(std::vector<uint32_t>(index, index + pages), (std::vector<uint32_t>{0, 9, 18}));

    std::vector<Record> records = DrainIme();
    ASSERT_EQ(Types(records), std::vector<uint32_t>{OS_INPUT_IME_CANDIDATE_OPEN});
    const Page& page = records[0].page;
    EXPECT_EQ(page.blockBytes, IME_CANDIDATE_PAGE_BYTES);
    EXPECT_EQ(page.show, 1u);
    EXPECT_EQ(page.count, 25u);
    // The style word is 1 until a profile changes it.
    EXPECT_EQ(page.style, 1u);
    EXPECT_EQ(page.selection, 2u);
    EXPECT_EQ(page.pageStart, 0u);
    EXPECT_EQ(page.pageSize, 9u);
    EXPECT_EQ(page.strings, 9u);
    EXPECT_EQ(page.texts[8], u"tI");

    struct Step {
        const char* what;
        std::vector<uint32_t> pageIndex;
        uint32_t current;
        bool selectionReadable;
        uint32_t start, size, strings, selection;
    } steps[] = {
        {"second page", {0, 9, 18}, 1, true, 9, 9, 9, 2},
        {"last page is shorter", {0, 9, 18}, 2, true, 18, 9, 7, 2},
        {"unreadable selection", {0, 9, 18}, 0, false, 0, 9, 9, NO_INDEX},
        {"a page of twelve shows ten", {0, 12}, 0, true, 0, 10, 10, 2},
        {"no page index: the whole list", {}, 0, true, 0, 10, 10, 2},
    };
    for (const Step& step : steps) {
        SCOPED_TRACE(step.what);
        List list(Numbered(25), step.pageIndex, step.current, 2, 0);
        list.script.selectionReadable = step.selectionReadable;
        ASSERT_TRUE(OsTsfScriptUpdateCandidates(id, list.script));
        records = DrainIme();
        // The list is already open, so each further update is a change and not a second open.
        ASSERT_EQ(Types(records), std::vector<uint32_t>{OS_INPUT_IME_CANDIDATE_CHANGE});
        EXPECT_EQ(records[0].page.pageStart, step.start);
        EXPECT_EQ(records[0].page.pageSize, step.size);
        EXPECT_EQ(records[0].page.strings, step.strings);
        EXPECT_EQ(records[0].page.selection, step.selection);
    }

    // The three calls together must make exactly one selection, of index 4, and one abort in the
    // framework.
    ImeSelectCandidate(m_window, 0, 4);
    ImeCloseCandidates(m_window, 0);
    ImeSelectCandidatePage(m_window, 0, 9);
    OsTsfScriptCalls calls = OsTsfScriptGetCalls();
    EXPECT_EQ(calls.selections, 1u);
    EXPECT_EQ(calls.lastSelection, 4u);
    EXPECT_EQ(calls.aborts, 1u);

    ASSERT_TRUE(OsTsfScriptEndElement(id));
    EXPECT_EQ(Types(DrainIme()), std::vector<uint32_t>{OS_INPUT_IME_CANDIDATE_CLOSE});
}

// An IME page of 11 is brought down to 10, where the page of 5 in the test before went up to 9.
// Hence 22 candidates start at 0, 10 and 20.
TEST_F(Tsf, RepaginationKeepsTenWhenTheImeShowsTen) {
    OsTsfScriptSetLanguage(0x0411, true);
    List list(Numbered(22), {0, 11}, 0, 0, TF_CLUIE_PAGEINDEX);
    uint32_t id = OsTsfScriptBeginCandidates(list.script, nullptr);
    ASSERT_TRUE(OsTsfScriptUpdateCandidates(id, list.script));
    uint32_t index[64];
    uint32_t pages = 0;
    OsTsfScriptGetPageIndex(id, index, &pages);
    EXPECT_EQ(std::vector<uint32_t>(index, index + pages), (std::vector<uint32_t>{0, 10, 20}));
    OsTsfScriptEndElement(id);
}

// The flag depends on the language and, for Simplified Chinese alone, on the element's GUID. A
// language that cannot be read gives 0 even though the script is set to Japanese.
TEST_F(Tsf, ShowFlagOfThePageFollowsTheLanguage) {
    struct Case {
        const char* what;
        uint16_t language;
        bool readable;
        OsGuid guid;
        uint32_t show;
    } cases[] = {
        {"Japanese", 0x0411, true, GUID_NULL, 1},
        {"Korean", 0x0412, true, GUID_NULL, 0},
        {"English", 0x0409, true, GUID_NULL, 0},
        {"Traditional Chinese", 0x0404, true, GUID_NULL, 1},
        {"Hong Kong Chinese", 0x0C04, true, SIMPLIFIED_HIDDEN_LIST, 1},
        {"Simplified Chinese", 0x0804, true, GUID_NULL, 1},
        {"Simplified Chinese, the hidden list", 0x0804, true, SIMPLIFIED_HIDDEN_LIST, 0},
        {"language unreadable", 0x0411, false, GUID_NULL, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        OsTsfScriptSetLanguage(c.language, c.readable);
        List list(Numbered(3), {0}, 0, 0, 0, c.guid);
        uint32_t id = OsTsfScriptBeginCandidates(list.script, nullptr);
        OsTsfScriptUpdateCandidates(id, list.script);
        std::vector<Record> records = DrainIme();
        ASSERT_EQ(records.size(), 1u);
        EXPECT_EQ(records[0].page.show, c.show);
        // Ending the list posts a close record; it is drained here so that the next case again
        // finds exactly one.
        OsTsfScriptEndElement(id);
        DrainIme();
    }
}

// Two elements share one list on the receiving side. The first update opens it, whichever element
// it comes from, the update of the other is a change, and ending the inner one posts nothing while
// the outer is still there.
TEST_F(Tsf, NestedCandidateElementsCloseWithTheLast) {
    OsTsfScriptSetLanguage(0x0411, true);
    List list(Numbered(3), {0}, 0, 0, 0);
    uint32_t outer = OsTsfScriptBeginCandidates(list.script, nullptr);
    uint32_t inner = OsTsfScriptBeginCandidates(list.script, nullptr);
    OsTsfScriptUpdateCandidates(inner, list.script);
    OsTsfScriptUpdateCandidates(outer, list.script);
    OsTsfScriptEndElement(inner);
    EXPECT_EQ(Types(DrainIme()),
              (std::vector<uint32_t>{OS_INPUT_IME_CANDIDATE_OPEN, OS_INPUT_IME_CANDIDATE_CHANGE}));
    OsTsfScriptEndElement(outer);
    EXPECT_EQ(Types(DrainIme()), std::vector<uint32_t>{OS_INPUT_IME_CANDIDATE_CLOSE});
}

// One begin, update and end must give exactly two records, the reading and the closing one. An
// error index serves as the cursor only inside the text: 1 of two characters is kept, while -1, or
// 3 with a single character, becomes NO_INDEX.
TEST_F(Tsf, ReadingElementsBecomeReadingRecords) {
    struct Case {
        const char* what;
        const char16_t* text;
        int32_t errorIndex;
        bool vertical;
        uint32_t horizontal, cursor;
    } cases[] = {
        {"horizontal with an error position", u"ㄅㄆ", 1, false, 1, 1},
        {"vertical without one", u"ㄅ", -1, true, 0, NO_INDEX},
        {"error position past the end", u"ㄅ", 3, false, 1, NO_INDEX},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        bool show = true;
        uint32_t id = OsTsfScriptBeginReading(c.text, c.errorIndex, c.vertical, &show);
        // It was set to true beforehand, so false shows that the layer itself claimed the drawing.
        EXPECT_FALSE(show);
        OsTsfScriptUpdateReading(id, c.text, c.errorIndex, c.vertical);
        OsTsfScriptEndElement(id);
        std::vector<Record> records = DrainIme();
        ASSERT_EQ(Types(records),
                  (std::vector<uint32_t>{OS_INPUT_IME_READING, OS_INPUT_IME_TEXT_SERVICES_10}));
        const Reading& reading = records[0].reading;
        EXPECT_EQ(reading.text, c.text);
        EXPECT_EQ(reading.horizontal, c.horizontal);
        EXPECT_EQ(reading.cursor, c.cursor);
        // The reading takes four bytes for each character, not two.
        EXPECT_EQ(reading.bytes, 4 * reading.count);
    }
}

// With the own UI off, the layer lets the framework show the elements and posts nothing for them.
// Switching either way ends the running composition; setting the same value again does not.
TEST_F(Tsf, SystemUiAllowedLeavesTheElementsToTheSystem) {
    ImeSetOwnUi(false);
    EXPECT_EQ(OsTsfScriptGetCalls().terminations, 1u) << "the composition ends on a change";
    List list(Numbered(3), {0}, 0, 0, 0);
    // Starts as false, so that true can only come from the layer's answer.
    bool show = false;
    uint32_t id = OsTsfScriptBeginCandidates(list.script, &show);
    EXPECT_TRUE(show);
    OsTsfScriptUpdateCandidates(id, list.script);
    OsTsfScriptEndElement(id);
    EXPECT_TRUE(DrainIme().empty());
    ImeSetOwnUi(false);
    EXPECT_EQ(OsTsfScriptGetCalls().terminations, 1u) << "no change, nothing ends";
    ImeSetOwnUi(true);
    EXPECT_EQ(OsTsfScriptGetCalls().terminations, 2u);
}

// Korean takes its open state from the conversion mode compartment, the other languages from
// open/close.
TEST_F(Tsf, OpenStateComesFromTheCompartments) {
    struct Step {
        const char* what;
        uint16_t language;
        OsGuid compartment;
        OsVariant value;
        bool posted;
        uint32_t open, flag;
    } steps[] = {
        {"Korean conversion mode 1",
         0x0412,
         GUID_COMPARTMENT_KOREA_CONVMODE,
         {VT_I4, 1},
         true,
         1,
         IME_LANG_KOR},
        {"Korean conversion mode 0",
         0x0412,
         GUID_COMPARTMENT_KOREA_CONVMODE,
         {VT_I4, 0},
         true,
         0,
         IME_LANG_KOR},
        {"Korean ignores open/close",
         0x0412,
         GUID_COMPARTMENT_KEYBOARD_OPENCLOSE,
         {VT_I4, 1},
         false,
         0,
         0},
        {"Japanese open",
         0x0411,
         GUID_COMPARTMENT_KEYBOARD_OPENCLOSE,
         {VT_I4, 1},
         true,
         1,
         IME_LANG_JPN},
        {"Japanese on a Korean change reads open/close",
         0x0411,
         GUID_COMPARTMENT_KOREA_CONVMODE,
         {VT_I4, 0},
         true,
         1,
         IME_LANG_JPN},
        {"Japanese closed",
         0x0411,
         GUID_COMPARTMENT_KEYBOARD_OPENCLOSE,
         {VT_I4, 0},
         true,
         0,
         IME_LANG_JPN},
        {"a value of another type counts as closed",
         0x0804,
         GUID_COMPARTMENT_KEYBOARD_OPENCLOSE,
         {VT_BOOL, -1},
         true,
         0,
         IME_LANG_CHS},
    };
    // The steps build on each other, since compartments keep their values. The Japanese step
    // triggered by the Korean compartment still reports open because the step before left
    // open/close at 1.
    for (const Step& step : steps) {
        SCOPED_TRACE(step.what);
        OsTsfScriptSetLanguage(step.language, true);
        OsTsfScriptSetCompartment(step.compartment, step.value);
        std::vector<Record> records = DrainIme();
        ASSERT_EQ(records.size(), step.posted ? 1u : 0u);
        if (!step.posted)
            continue;
        EXPECT_EQ(records[0].type, uint32_t(OS_INPUT_IME_STATUS));
        // The tests here see x set to 1 in status records that come from text services.
        EXPECT_EQ(records[0].x, 1);
        EXPECT_EQ(records[0].value, step.open);
        EXPECT_EQ(records[0].flag, step.flag);
    }
    ImeDisable(m_window);
    // The value does change from what the last step left, so the silence is due to input being
    // disabled.
    OsTsfScriptSetCompartment(GUID_COMPARTMENT_KEYBOARD_OPENCLOSE, {VT_I4, 1});
    EXPECT_TRUE(DrainIme().empty()) << "no status while input is disabled";
}

// Activating a keyboard profile posts a status with its language and sets the style of later
// pages. Inactive profiles and other categories must change nothing.
TEST_F(Tsf, ProfileActivationReportsTheLanguageAndStyle) {
    // Opened first, so every posted status below is expected to carry value 1.
    OsTsfScriptSetCompartment(GUID_COMPARTMENT_KEYBOARD_OPENCLOSE, {VT_I4, 1});
    DrainIme();
    struct Step {
        const char* what;
        uint32_t type;
        uint16_t language;
        OsGuid category, profile;
        uint32_t flags;
        bool posted;
        uint32_t flag;
        uint32_t style; // of the next candidate page
    } steps[] = {
        {"an input processor", TF_PROFILETYPE_INPUTPROCESSOR, 0x0804, GUID_TFCAT_TIP_KEYBOARD,
         SOME_PROFILE, TF_IPSINK_FLAG_ACTIVE, true, IME_LANG_CHS, 1},
        {"the other-style profile", TF_PROFILETYPE_INPUTPROCESSOR, 0x0404, GUID_TFCAT_TIP_KEYBOARD,
         PROFILE_OTHER_STYLE, TF_IPSINK_FLAG_ACTIVE, true, IME_LANG_CHT, 0},
        {"a keyboard layout", TF_PROFILETYPE_KEYBOARDLAYOUT, 0x0411, GUID_TFCAT_TIP_KEYBOARD,
         GUID_NULL, TF_IPSINK_FLAG_ACTIVE, true, IME_LANG_NONE, 0},
        {"inactive", TF_PROFILETYPE_INPUTPROCESSOR, 0x0411, GUID_TFCAT_TIP_KEYBOARD, SOME_PROFILE,
         0, false, 0, 0},
        {"another category", TF_PROFILETYPE_INPUTPROCESSOR, 0x0411, SOME_PROFILE, SOME_PROFILE,
         TF_IPSINK_FLAG_ACTIVE, false, 0, 0},
    };
    // Order matters: the keyboard layout step expects style 0, which is carried over from the
    // profile before it. It also reports no IME language although its language id is Japanese.
    for (const Step& step : steps) {
        SCOPED_TRACE(step.what);
        OsTsfScriptActivateProfile(step.type, step.language, step.category, step.profile,
                                   step.flags);
        std::vector<Record> records = DrainIme();
        ASSERT_EQ(records.size(), step.posted ? 1u : 0u);
        if (!step.posted)
            continue;
        EXPECT_EQ(records[0].value, 1u);
        EXPECT_EQ(records[0].flag, step.flag);
        // The style does not appear in the status record, so a short-lived list is opened to read
        // it from a page.
        List list(Numbered(2), {0}, 0, 0, 0);
        uint32_t id = OsTsfScriptBeginCandidates(list.script, nullptr);
        OsTsfScriptUpdateCandidates(id, list.script);
        OsTsfScriptEndElement(id);
        records = DrainIme();
        ASSERT_FALSE(records.empty());
        EXPECT_EQ(records[0].page.style, step.style);
    }
    // After several activations one change must still give one record; a watch added anew each
    // time without removing the old one would give more.
    OsTsfScriptSetCompartment(GUID_COMPARTMENT_KEYBOARD_OPENCLOSE, {VT_I4, 0});
    EXPECT_EQ(DrainIme().size(), 1u) << "watched anew once, not twice";
}

// Builds the text "aかなでb" with a composition over [1, 4) and checks how display attributes turn
// into clauses. Afterwards it ends the composition and looks at the closing snapshot.
TEST_F(Tsf, EditsEndInACompositionSnapshot) {
    uint32_t input = OsTsfScriptDisplayAttribute({1, 0, 0, {}}, 0);
    uint32_t converted = OsTsfScriptDisplayAttribute({2, 0, 0, {}}, 1);
    // Attribute 9 lies outside the known classes 0 to 5 and must therefore come out as class 6.
    uint32_t odd = OsTsfScriptDisplayAttribute({3, 0, 0, {}}, 9);
    // The count includes the terminator, so two characters are passed as 3.
    ImeSetText(u"ab", 3);
    ImeSetSelection(1, 1, 1);
    bool accepted = false;
    ASSERT_TRUE(OsTsfScriptStartComposition(&accepted));
    EXPECT_TRUE(accepted);
    OsTsfScriptLock(
        TS_LF_READWRITE,
        [](IOsTextStore* store) {
            int32_t start, end;
            store->InsertTextAtSelection(0, u"かなで", 3, &start, &end, nullptr);
        },
        nullptr);
    // Ranges are given as start and length: the composition grows from nothing at 1 to three
    // characters.
    OsTsfScriptUpdateComposition({1, 0}, {1, 3});

    struct Case {
        const char* what;
        std::vector<OsTsfPropertyPiece> pieces;
        std::vector<Clause> clauses;
    } cases[] = {
        {"two classes",
         {{1, 2, {VT_I4, int32_t(input)}}, {3, 1, {VT_I4, int32_t(converted)}}},
         {{1, 3, 0}, {3, 4, 1}}},
        {"a piece without a value keeps the class before it",
         {{1, 1, {VT_I4, int32_t(converted)}}, {2, 2, {VT_EMPTY, 0}}},
         {{1, 4, 1}}},
        {"the first piece without a value is class 6",
         {{2, 2, {VT_I4, int32_t(input)}}},
         {{1, 2, 6}, {2, 4, 0}}},
        {"an attribute outside 0-5 is class 6", {{1, 3, {VT_I4, int32_t(odd)}}}, {{1, 4, 6}}},
        {"an unknown atom is class 6", {{1, 3, {VT_I4, 999}}}, {{1, 4, 6}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        OsTsfScriptSetProperty(c.pieces.data(), unsigned(c.pieces.size()));
        OsTsfRange updated = {1, 3};
        // The snapshot is posted at the end of the edit, not when the text or the property
        // changes.
        ASSERT_TRUE(OsTsfScriptEndEdit(&updated, 1));
        std::vector<Record> records = DrainIme();
        ASSERT_EQ(Types(records), std::vector<uint32_t>{OS_INPUT_IME_COMPOSITION});
        const Snapshot& snapshot = records[0].snapshot;
        EXPECT_EQ(snapshot.text, u"aかなでb");
        EXPECT_EQ(snapshot.start, 1u);
        EXPECT_EQ(snapshot.end, 4u);
        EXPECT_EQ(snapshot.composing, 1u);
        EXPECT_EQ(snapshot.fifth, 0u) << "no interim character";
        EXPECT_EQ(snapshot.clauses, c.clauses);
        EXPECT_EQ(snapshot.clauseCount, c.clauses.size());
    }

    // While composing the selection is not reported on its own.
    OsTsfScriptLock(
        TS_LF_READWRITE,
        [](IOsTextStore* store) {
            OsTsSelection selection = {4, 4, TS_AE_END, false};
            store->SetSelection(1, &selection);
        },
        nullptr);
    EXPECT_TRUE(DrainIme().empty());

    // The composition is over before the edit ends, so the one snapshot that follows must already
    // show the final state.
    ASSERT_TRUE(OsTsfScriptEndComposition({1, 3}));
    OsTsfRange updated = {1, 3};
    OsTsfScriptEndEdit(&updated, 1);
    std::vector<Record> records = DrainIme();
    ASSERT_EQ(records.size(), 1u);
    const Snapshot& snapshot = records[0].snapshot;
    EXPECT_EQ(snapshot.composing, 0u);
    EXPECT_EQ(snapshot.end, snapshot.start) << "the selection collapses when a composition ends";
    EXPECT_TRUE(snapshot.clauses.empty());

    ImeCompleteComposition(m_window);
    ImeCancelComposition(m_window);
    // Completing and cancelling each end the composition in the framework, hence two terminations.
    EXPECT_EQ(OsTsfScriptGetCalls().terminations, 2u);
}

// The composition shrinks from length 4 to length 2. Only the end position is checked, and it must
// come out as 3.
TEST_F(Tsf, ShorterUpdateMovesTheSelectionEnd) {
    ImeSetText(u"abcdef", 7);
    ImeSetSelection(1, 1, 1);
    OsTsfScriptStartComposition(nullptr);
    OsTsfScriptUpdateComposition({1, 4}, {3, 2});
    OsTsfRange updated = {0, 6};
    OsTsfScriptEndEdit(&updated, 1);
    std::vector<Record> records = DrainIme();
    ASSERT_EQ(records.size(), 1u);
    EXPECT_EQ(records[0].snapshot.end, 3u);
}

// Keys that the keystroke manager takes must not reach the window procedure, neither on press nor
// on release. The WM_CHAR case has the same code as the eaten key and still passes, because only
// key messages are offered to the manager.
TEST_F(Tsf, KeystrokeManagerConsumesTheKeysItEats) {
    OsTsfScriptEatKey('A', true);
    struct Case {
        uint32_t message, vk;
        bool dispatched;
    } cases[] = {
        {WM_KEYDOWN, 'A', false},
        {WM_KEYUP, 'A', false},
        {WM_KEYDOWN, 'B', true},
        {WM_CHAR, 'A', true},
    };
    for (const Case& c : cases) {
        OsWinPostMessage(m_window, c.message, c.vk, 0x1E0001);
        // Cleared right before the pump, so the count covers this one message.
        s_dispatched = 0;
        bool quit = false;
        // The pump reports a message as handled even when it was eaten and nothing was dispatched.
        ASSERT_TRUE(OsInputPumpMsg(&quit));
        EXPECT_EQ(s_dispatched == 1, c.dispatched) << c.message << " " << c.vk;
    }
    bool quit = false;
    // The queue must be empty by now: each case took one message and left nothing behind.
    EXPECT_FALSE(OsInputPumpMsg(&quit));
    Drain();
}

// The list is still open when the layer shuts down, and the script ends the element only
// afterwards. The drain comes after both, so neither the shutdown nor the late call may post a
// record, and no object may stay alive.
TEST_F(Tsf, NothingIsPostedAfterShutdown) {
    OsTsfScriptSetLanguage(0x0411, true);
    List list(Numbered(3), {0}, 0, 0, 0);
    uint32_t id = OsTsfScriptBeginCandidates(list.script, nullptr);
    OsTsfScriptUpdateCandidates(id, list.script);
    DrainIme();
    ImeShutdown(m_window);
    OsTsfScriptEndElement(id);
    EXPECT_TRUE(DrainIme().empty());
    EXPECT_EQ(OsTsfScriptLiveObjects(), 0u);
}

} // namespace tsf_test
