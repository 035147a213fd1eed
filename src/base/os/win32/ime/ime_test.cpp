#include "base/os/win32/ime/imeapi.h"

#include "base/os/win32/ime/imetest.h"

#include <cstring>
#include <functional>

using namespace imetest;

namespace {

constexpr uint32_t NO_INDEX = 0xFFFFFFFF;

std::vector<std::u16string> Numbered(unsigned count) {
    std::vector<std::u16string> strings;
    for (unsigned i = 0; i < count; ++i) {
        std::u16string text = u"c";
        if (i >= 10)
            text += char16_t(u'0' + i / 10);
        text += char16_t(u'0' + i % 10);
        strings.push_back(text);
    }
    return strings;
}

bool OpenList(const std::vector<std::u16string>& strings, uint32_t selection, uint32_t pageStart,
              uint32_t pageSize) {
    std::vector<const char16_t*> pointers;
    for (const std::u16string& text : strings)
        pointers.push_back(text.c_str());
    return OsImeScriptOpenCandidates(pointers.data(), unsigned(pointers.size()), selection,
                                     pageStart, pageSize);
}

void PumpAll() {
    bool quit = false;
    while (OsInputPumpMsg(&quit)) {
    }
}

// The filter's verdict on one message; the converter then frees any payload it built.
struct Filtered {
    int handled;
    bool payload;
    bool record;
    OsInputRecord converted;
};

Filtered Filter(uint32_t window, uint32_t message, uint32_t wParam, uint32_t lParam) {
    OsInputMsg msg = {window, message, wParam, lParam, 0};
    Filtered result = {};
    result.handled = ImeFilterMsg(&msg);
    result.payload = msg.payload != 0;
    result.record = OsInputTranslate(&msg, &result.converted);
    MemFree(result.converted.payload);
    return result;
}

using Ime = ImeFixture;

} // namespace

TEST_F(Ime, WithoutAnInputMethodLayerTheDefaultProcedureTypesTheResult) {
    struct Case {
        const char* what;
        bool immPresent;
        bool initialize;
    } cases[] = {
        {"before ImeInitialize", true, false},
        {"without imm32.dll", false, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        OsImeScriptInstallImm(c.immPresent);
        OsImeScriptAddIme(JAPANESE);
        OsImeScriptSetLayout(JAPANESE.layout);
        if (c.initialize) {
            ImeInitialize();
            ImeSetWindow(m_window);
            ImeEnable(m_window);
        }
        EXPECT_EQ(OsImeScriptImmLoaded(), false);
        ASSERT_TRUE(OsImeScriptStartComposition());
        ASSERT_TRUE(OsImeScriptCompose(u"かな", nullptr, nullptr, 0, 2));
        ASSERT_TRUE(OsImeScriptCommit(u"仮名"));
        PumpAll();
        std::vector<Record> records = Drain();
        std::vector<uint32_t> chars;
        for (const Record& record : records) {
            EXPECT_FALSE(record.type >= OS_INPUT_IME_CANDIDATE_CHANGE &&
                         record.type <= OS_INPUT_IME_COMPOSITION)
                << "an IME record of type " << record.type;
            if (record.type == OS_INPUT_CHAR)
                chars.push_back(record.value);
        }
        EXPECT_EQ(chars, (std::vector<uint32_t>{u'仮', u'名'}));
        ImeShutdown(m_window);
    }
}

TEST_F(Ime, DisabledInputLeavesTheWindowWithoutContext) {
    StartImm(JAPANESE, false);
    EXPECT_EQ(OsImeScriptContextOf(m_window), 0u);
    EXPECT_FALSE(OsImeScriptStartComposition()) << "no input method reaches a disabled window";
    ImeEnable(m_window);
    HImc own = OsImeScriptContextOf(m_window);
    EXPECT_NE(own, 0u);
    ImeDisable(m_window);
    EXPECT_EQ(OsImeScriptContextOf(m_window), 0u);
    EXPECT_FALSE(ImeIsEnabled());

    ImeShutdown(m_window);
    EXPECT_NE(OsImeScriptContextOf(m_window), 0u) << "the window's own context is given back";
    EXPECT_EQ(OsImeScriptLiveContexts(), 1u) << "our context is destroyed";
    EXPECT_FALSE(OsImeScriptImmLoaded());
}

TEST_F(Ime, JapaneseScriptGivesCompositionAndCandidateRecords) {
    StartImm(JAPANESE);
    ImeSetText(u"ab", 3);
    ImeSetSelection(1, 1, 1);
    Drain();

    const uint8_t kana[] = {0, 0, 0};
    const uint8_t kanji[] = {2, 2};
    const uint32_t whole3[] = {0, 3};
    const uint32_t whole2[] = {0, 2};
    struct Step {
        const char* what;
        std::function<bool()> act;
        std::vector<uint32_t> types;
        Snapshot snapshot; // compared with the last snapshot of the step
    } steps[] = {
        {"start", [] { return OsImeScriptStartComposition(); }, {}, {}},
        {"type kana",
         [&] { return OsImeScriptCompose(u"かんじ", kana, whole3, 2, 3); },
         {OS_INPUT_IME_COMPOSITION},
         {1, 4, 4, 1, 0, 1, u"aかんじb", {{1, 4, 0}}}},
        {"convert",
         [&] { return OsImeScriptCompose(u"漢字", kanji, whole2, 2, 2); },
         {OS_INPUT_IME_COMPOSITION},
         {1, 3, 3, 1, 0, 1, u"a漢字b", {{1, 3, 2}}}},
        {"open the list",
         [] {
             return OpenList({u"漢字", u"感じ", u"幹事"}, 0, 0, 9);
         },
         {OS_INPUT_IME_CANDIDATE_OPEN},
         {}},
        {"select",
         [] { return OsImeScriptSelectCandidate(1); },
         {OS_INPUT_IME_CANDIDATE_CHANGE},
         {}},
        {"commit",
         [] { return OsImeScriptCommit(u"感じ"); },
         {OS_INPUT_IME_CANDIDATE_CLOSE, OS_INPUT_IME_COMPOSITION, OS_INPUT_IME_COMPOSITION},
         {3, 3, 0, 0, 0, 0, u"a感じb", {}}},
    };
    for (const Step& step : steps) {
        SCOPED_TRACE(step.what);
        ASSERT_TRUE(step.act());
        std::vector<Record> records = DrainIme();
        EXPECT_EQ(Types(records), step.types);
        const Record* last = Last(records, OS_INPUT_IME_COMPOSITION);
        if (!last)
            continue;
        const Snapshot& got = last->snapshot;
        const Snapshot& want = step.snapshot;
        EXPECT_EQ(got.start, want.start);
        EXPECT_EQ(got.end, want.end);
        EXPECT_EQ(got.cursor, want.cursor);
        EXPECT_EQ(got.composing, want.composing);
        EXPECT_EQ(got.fifth, 0u) << "no Korean flag for Japanese";
        EXPECT_EQ(got.text, want.text);
        EXPECT_EQ(got.clauseCount, want.clauses.size());
        EXPECT_EQ(got.clauses, want.clauses);
        if (step.types.size() == 3) {
            EXPECT_EQ(records[1].snapshot.composing, 0u) << "the result ends the composing";
            EXPECT_EQ(records[1].snapshot.cursor, 3u);
        }
    }
}

TEST_F(Ime, JapaneseClausesFollowTheBoundariesAndAttributes) {
    StartImm(JAPANESE);
    Drain();
    struct Case {
        const char* what;
        std::u16string text;
        std::vector<uint8_t> attrs;
        std::vector<uint32_t> bounds;
        std::vector<Clause> clauses;
    } cases[] = {
        {"two clauses", u"abcde", {1, 1, 3, 3, 3}, {0, 2, 5}, {{0, 2, 1}, {2, 5, 3}}},
        {"attribute past 5 is class 6", u"abc", {9, 9, 9}, {0, 3}, {{0, 3, 6}}},
        {"last boundary without successor", u"abcd", {0, 0, 0, 0}, {0, 2}, {{0, 2, 0}, {2, 4, 0}}},
        {"stops at the composition length", u"ab", {1, 1}, {2, 0}, {}},
        {"backward boundary ends the clauses", u"abcd", {1, 1, 1, 1}, {0, 3, 1, 4}, {{0, 3, 1}}},
        {"boundary past the string ends them", u"ab", {1, 1}, {0, 7}, {}},
        {"no attributes, no clauses", u"ab", {}, {0, 2}, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ImeSetText(u"xy", 3);
        ImeSetSelection(1, 1, 1);
        ASSERT_TRUE(OsImeScriptCompose(c.text.c_str(), c.attrs.empty() ? nullptr : c.attrs.data(),
                                       c.bounds.data(), unsigned(c.bounds.size()), 0));
        std::vector<Record> records = DrainIme();
        const Record* last = Last(records, OS_INPUT_IME_COMPOSITION);
        ASSERT_NE(last, nullptr);
        std::vector<Clause> offset;
        for (Clause clause : c.clauses)
            offset.push_back({clause.start + 1, clause.end + 1, clause.attr});
        EXPECT_EQ(last->snapshot.clauses, offset) << "clauses start at the composition start";
        ASSERT_TRUE(OsImeScriptCancel());
        DrainIme();
    }
}

TEST_F(Ime, CandidatePagesFollowTheLanguageRules) {
    std::vector<std::u16string> lengths = {u"aa", u"bbb", u"ccc", u"dddd", u"e"};
    std::u16string longText(300, u'x');
    struct Case {
        const char* what;
        OsImeScriptIme ime;
        std::vector<std::u16string> strings;
        uint32_t selection, pageStart, pageSize;
        uint32_t wantStart, wantSize, wantSelection, wantShow;
        std::vector<std::u16string> wantTexts;
    } cases[] = {
        {"Japanese selection off the page start pages by it",
         JAPANESE,
         Numbered(23),
         20,
         9,
         9,
         18,
         9,
         20,
         1,
         {u"c18", u"c19", u"c20", u"c21", u"c22"}},
        {"Japanese selection at the page start keeps it",
         JAPANESE,
         Numbered(23),
         18,
         18,
         9,
         18,
         9,
         18,
         1,
         {u"c18", u"c19", u"c20", u"c21", u"c22"}},
        {"page size above 9 pages by 10",
         JAPANESE,
         Numbered(23),
         0,
         0,
         12,
         0,
         10,
         0,
         1,
         {u"c0", u"c1", u"c2", u"c3", u"c4", u"c5", u"c6", u"c7", u"c8", u"c9"}},
        {"page size 0 pages by 10",
         JAPANESE,
         Numbered(12),
         11,
         0,
         0,
         10,
         10,
         11,
         1,
         {u"c10", u"c11"}},
        {"Korean shows no selection",
         KOREAN,
         Numbered(3),
         2,
         0,
         9,
         0,
         9,
         NO_INDEX,
         0,
         {u"c0", u"c1", u"c2"}},
        {"Simplified pages by nine characters",
         SIMPLIFIED,
         lengths,
         3,
         0,
         9,
         3,
         2,
         3,
         0,
         {u"dddd", u"e"}},
        {"Simplified selection on the first page",
         SIMPLIFIED,
         lengths,
         1,
         0,
         9,
         0,
         3,
         1,
         0,
         {u"aa", u"bbb", u"ccc"}},
        {"Simplified nine characters fill a page",
         SIMPLIFIED,
         {u"aa", u"bbb", u"cccc", u"d"},
         0,
         0,
         9,
         0,
         3,
         0,
         0,
         {u"aa", u"bbb", u"cccc"}},
        {"Simplified device 4 unrecognised pages by characters",
         {0xE0040804, "OTHER.IME", 0x00050003, 0, false},
         lengths,
         4,
         0,
         9,
         3,
         2,
         NO_INDEX,
         1,
         {u"dddd", u"e"}},
        {"unrecognised Traditional shows no selection",
         {0xE0080404, "OTHER.IME", 0x00050001, 0, false},
         Numbered(2),
         1,
         0,
         9,
         0,
         9,
         NO_INDEX,
         1,
         {u"c0", u"c1"}},
        {"strings cut at a blank, a control character and 255",
         JAPANESE,
         {u"ab cd", longText, u"t\tx"},
         0,
         0,
         9,
         0,
         9,
         0,
         1,
         {u"ab", std::u16string(255, u'x'), u"t"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        StartImm(c.ime);
        DrainIme();
        ASSERT_TRUE(OpenList(c.strings, c.selection, c.pageStart, c.pageSize));
        std::vector<Record> records = DrainIme();
        ASSERT_EQ(Types(records), std::vector<uint32_t>{OS_INPUT_IME_CANDIDATE_OPEN});
        const Page& page = records[0].page;
        EXPECT_EQ(page.blockBytes, IME_CANDIDATE_PAGE_BYTES);
        EXPECT_EQ(page.count, c.strings.size());
        EXPECT_EQ(page.pageStart, c.wantStart);
        EXPECT_EQ(page.pageSize, c.wantSize);
        EXPECT_EQ(page.selection, c.wantSelection);
        EXPECT_EQ(page.show, c.wantShow);
        EXPECT_EQ(page.style, 1u);
        EXPECT_EQ(page.texts, c.wantTexts);
        uint32_t bytes = 0;
        for (const std::u16string& text : c.wantTexts)
            bytes += 2 * uint32_t(text.size() + 1);
        EXPECT_EQ(page.strings, c.wantTexts.size());
        EXPECT_EQ(page.bytes, bytes);
        ImeShutdown(m_window);
        OsImeScriptReset();
        OsWinSetFocus(m_window);
        Drain();
    }
}

TEST_F(Ime, MalformedCandidateListsAreCheckedBeforeUse) {
    // A list block: header words, offsets, then the given string bytes.
    auto block = [](uint32_t sizeField, uint32_t count, std::vector<uint32_t> offsets,
                    std::vector<uint8_t> strings) {
        std::vector<uint8_t> bytes(24 + 4 * offsets.size());
        StoreU32(bytes.data(), sizeField);
        StoreU32(bytes.data() + 8, count);
        StoreU32(bytes.data() + 20, 9);
        for (size_t i = 0; i < offsets.size(); ++i)
            StoreU32(bytes.data() + 24 + 4 * i, offsets[i]);
        bytes.insert(bytes.end(), strings.begin(), strings.end());
        if (!sizeField)
            StoreU32(bytes.data(), uint32_t(bytes.size()));
        return bytes;
    };
    struct Case {
        const char* what;
        std::vector<uint8_t> list;
        bool page;
        std::vector<std::u16string> texts;
    } cases[] = {
        {"a well-formed list",
         block(0, 2, {32, 36}, {'a', 0, 0, 0, 'b', 0, 0, 0}),
         true,
         {u"a", u"b"}},
        {"a count beyond the block", block(0, 0x40000000, {32}, {'a', 0, 0, 0}), false, {}},
        {"a header cut short", {20, 0, 0, 0, 0, 0, 0, 0}, false, {}},
        {"a size word beyond the block", block(4096, 1, {28}, {'a', 0, 0, 0}), true, {u"a"}},
        {"an offset past the end", block(0, 2, {32, 999}, {'a', 0, 0, 0}), true, {u"a", u""}},
        {"a string without terminator", block(0, 1, {28}, {'x', 0, 'y', 0}), true, {u"xy"}},
    };
    StartImm(JAPANESE);
    ASSERT_TRUE(OpenList(Numbered(1), 0, 0, 9));
    DrainIme();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        OsImeScriptSetRawCandidateList(c.list.data(), uint32_t(c.list.size()));
        ASSERT_TRUE(OsImeScriptNotify(IMN_CHANGECANDIDATE, 1));
        std::vector<Record> records = DrainIme();
        ASSERT_EQ(records.size(), c.page ? 1u : 0u);
        if (c.page) {
            EXPECT_EQ(records[0].page.texts, c.texts);
        }
    }
}

TEST_F(Ime, FilterKeepsInputMethodMessagesFromTheDefaultProcedure) {
    StartImm(JAPANESE);
    ASSERT_TRUE(OpenList(Numbered(3), 0, 0, 9));
    Drain();
    struct Case {
        const char* what;
        uint32_t message, wParam, lParam;
        int handled;
        bool payload;
        bool record;
    } cases[] = {
        {"composition", WM_IME_COMPOSITION, 0, GCS_COMPSTR, 1, false, true},
        {"language change", WM_INPUTLANGCHANGE, 0, JAPANESE.layout, 1, false, true},
        {"start of composition", WM_IME_STARTCOMPOSITION, 0, 0, 1, false, false},
        {"end of composition", WM_IME_ENDCOMPOSITION, 0, 0, 1, false, true},
        {"open candidates", WM_IME_NOTIFY, IMN_OPENCANDIDATE, 1, 1, true, true},
        {"open candidates, list 2", WM_IME_NOTIFY, IMN_OPENCANDIDATE, 2, 0, false, false},
        {"change candidates", WM_IME_NOTIFY, IMN_CHANGECANDIDATE, 1, 1, true, true},
        {"close candidates", WM_IME_NOTIFY, IMN_CLOSECANDIDATE, 1, 1, false, true},
        {"close candidates, list 2", WM_IME_NOTIFY, IMN_CLOSECANDIDATE, 2, 0, false, true},
        {"status window opens", WM_IME_NOTIFY, IMN_OPENSTATUSWINDOW, 0, 0, false, false},
        {"status window closes", WM_IME_NOTIFY, IMN_CLOSESTATUSWINDOW, 0, 0, false, false},
        {"conversion mode", WM_IME_NOTIFY, IMN_SETCONVERSIONMODE, 0, 0, false, true},
        {"open status", WM_IME_NOTIFY, IMN_SETOPENSTATUS, 0, 0, false, true},
        {"other notification", WM_IME_NOTIFY, 9, 0, 1, false, false},
        {"private of an unrecognised IME", WM_IME_NOTIFY, IMN_PRIVATE, 16, 0, false, false},
        {"context, not a popup", WM_IME_SETCONTEXT, 1, 0, 0, false, true},
        {"context off", WM_IME_SETCONTEXT, 0, 0, 0, false, false},
        {"a character", WM_CHAR, 'a', 1, 0, false, true},
        {"a key", WM_KEYDOWN, 'A', 0x1E0001, 0, false, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Filtered got = Filter(m_window, c.message, c.wParam, c.lParam);
        EXPECT_EQ(got.handled, c.handled);
        EXPECT_EQ(got.payload, c.payload);
        EXPECT_EQ(got.record, c.record);
    }
    OsImeScriptSetWindowStyle(m_window, WS_POPUP);
    EXPECT_EQ(Filter(m_window, WM_IME_SETCONTEXT, 1, 0).handled, 1) << "a popup keeps it";
}

TEST_F(Ime, CommandsDriveTheInputMethod) {
    StartImm(JAPANESE);
    ImeSetText(u"ab", 3);
    ImeSetSelection(1, 1, 1);
    OsImeScriptStartComposition();
    OsImeScriptCompose(u"xy", nullptr, nullptr, 0, 2);
    OpenList(Numbered(12), 0, 0, 9);
    DrainIme();
    OsImeScriptClearNotifyCalls();

    struct Step {
        const char* what;
        uint32_t command, list, index;
        std::vector<OsImeNotifyCall> calls; // imc is checked apart
        std::vector<uint32_t> types;
        std::u16string text; // of the last snapshot, when one comes
    } steps[] = {
        {"select",
         IME_CMD_SELECT_CANDIDATE,
         0,
         4,
         {{0, NI_SELECTCANDIDATESTR, 0, 4}},
         {OS_INPUT_IME_CANDIDATE_CHANGE},
         u""},
        {"select a page",
         IME_CMD_SELECT_CANDIDATE_PAGE,
         0,
         9,
         {{0, NI_SELECTCANDIDATESTR, 0, 9}, {0, NI_SETCANDIDATE_PAGESTART, 0, 9}},
         {OS_INPUT_IME_CANDIDATE_CHANGE, OS_INPUT_IME_CANDIDATE_CHANGE},
         u""},
        {"close",
         IME_CMD_CLOSE_CANDIDATES,
         0,
         0,
         {{0, NI_CLOSECANDIDATE, 0, 0}},
         {OS_INPUT_IME_CANDIDATE_CLOSE},
         u""},
        {"complete",
         IME_CMD_COMPLETE_COMPOSITION,
         0,
         0,
         {{0, NI_COMPOSITIONSTR, CPS_COMPLETE, 0}},
         {OS_INPUT_IME_COMPOSITION, OS_INPUT_IME_COMPOSITION},
         u"axyb"},
    };
    HImc own = OsImeScriptContextOf(m_window);
    for (const Step& step : steps) {
        SCOPED_TRACE(step.what);
        ImeExecute(m_window, step.command, step.list, step.index);
        OsImeNotifyCall calls[4];
        unsigned count = OsImeScriptNotifyCalls(calls, 4);
        ASSERT_EQ(count, step.calls.size());
        for (unsigned i = 0; i < count; ++i) {
            EXPECT_EQ(calls[i].imc, own) << "commands go to our own context";
            EXPECT_EQ(calls[i].action, step.calls[i].action);
            EXPECT_EQ(calls[i].index, step.calls[i].index);
            EXPECT_EQ(calls[i].value, step.calls[i].value);
        }
        OsImeScriptClearNotifyCalls();
        std::vector<Record> records = DrainIme();
        EXPECT_EQ(Types(records), step.types);
        if (const Record* last = Last(records, OS_INPUT_IME_COMPOSITION)) {
            EXPECT_EQ(last->snapshot.text, step.text);
        }
        if (step.command == IME_CMD_SELECT_CANDIDATE_PAGE) {
            EXPECT_EQ(records.back().page.pageStart, 9u);
            EXPECT_EQ(records.back().page.selection, 9u);
        }
    }

    // A cancelled composition leaves the text as it was before it.
    OsImeScriptStartComposition();
    OsImeScriptCompose(u"z", nullptr, nullptr, 0, 1);
    EXPECT_EQ(Last(DrainIme(), OS_INPUT_IME_COMPOSITION)->snapshot.text, u"axyzb");
    ImeExecute(m_window, IME_CMD_CANCEL_COMPOSITION, 0, 0);
    OsImeNotifyCall call;
    ASSERT_EQ(OsImeScriptNotifyCalls(&call, 1), 1u);
    EXPECT_EQ(call.index, CPS_CANCEL);
    std::vector<Record> records = DrainIme();
    ASSERT_EQ(Types(records),
              (std::vector<uint32_t>{OS_INPUT_IME_COMPOSITION, OS_INPUT_IME_COMPOSITION}));
    EXPECT_EQ(records[1].snapshot.text, u"axyb");
    EXPECT_EQ(records[1].snapshot.start, 3u);
    EXPECT_EQ(records[1].snapshot.end, 3u);
    EXPECT_EQ(records[1].snapshot.composing, 0u);
}

TEST_F(Ime, StatusFollowsLanguageOpenStateAndDevice) {
    struct Case {
        const char* what;
        OsImeScriptIme ime;
        bool open;
        uint32_t conversion;
        uint32_t lang;
        uint32_t value;
    } cases[] = {
        {"Japanese open", JAPANESE, true, 0, IME_LANG_JPN, 1},
        {"Japanese closed", JAPANESE, false, 1, IME_LANG_JPN, 0},
        {"Korean native", KOREAN, true, IME_CMODE_NATIVE, IME_LANG_KOR, 1},
        {"Korean alphanumeric counts as closed", KOREAN, true, 0, IME_LANG_KOR, 0},
        {"Traditional device 8", TRADITIONAL, true, 1, IME_LANG_CHT, 1 + 65536 * 8},
        {"Traditional device 31",
         {0xE01F0404, "OTHER.IME", 0, 0, false},
         true,
         1,
         IME_LANG_CHT,
         1 + 65536 * 10},
        {"Traditional device 12", {0xE00C0404, "OTHER.IME", 0, 0, false}, true, 1, IME_LANG_CHT, 1},
        {"Simplified device 14", SIMPLIFIED, true, 1, IME_LANG_CHS, 1 + 65536 * 6},
        {"Simplified device named by its file",
         {0xE0200804, "WINABC.IME", 0, 0, false},
         true,
         1,
         IME_LANG_CHS,
         1 + 65536 * 4},
        {"Simplified alphanumeric", SIMPLIFIED, true, 0, IME_LANG_CHS, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        StartImm(c.ime);
        std::vector<Record> records = DrainIme();
        ASSERT_EQ(Types(records), std::vector<uint32_t>{OS_INPUT_IME_STATUS})
            << "activation reports the status";
        EXPECT_EQ(records[0].flag, c.lang);
        ASSERT_TRUE(OsImeScriptSetOpen(c.open, c.conversion));
        records = DrainIme();
        ASSERT_EQ(records.size(), 2u) << "open status and conversion mode";
        EXPECT_EQ(records[1].value, c.value);
        EXPECT_EQ(records[1].flag, c.lang);
        EXPECT_EQ(ImeGetLanguage(), c.lang);
        ImeShutdown(m_window);
        OsImeScriptReset();
        OsWinSetFocus(m_window);
        Drain();
    }
}

TEST_F(Ime, LanguageChangeReloadsTheReadingExports) {
    StartImm(JAPANESE);
    DrainIme();
    OsImeScriptIme phonetic = {0xE0080404, "PHONETIC.IME", 0x00060000, 0, true};
    OsImeScriptAddIme(phonetic);
    ASSERT_TRUE(OsImeScriptChangeLanguage(phonetic.layout));
    std::vector<Record> records = DrainIme();
    ASSERT_EQ(Types(records), std::vector<uint32_t>{OS_INPUT_IME_STATUS});
    EXPECT_EQ(records[0].flag, uint32_t(IME_LANG_CHT));
    EXPECT_TRUE(OsImeScriptImeLibraryLoaded());
    EXPECT_FALSE(OsImeScriptReadingShown()) << "the IME's own reading window is hidden";

    ASSERT_TRUE(OsImeScriptChangeLanguage(KOREAN.layout));
    records = DrainIme();
    ASSERT_EQ(records.size(), 1u);
    EXPECT_EQ(records[0].flag, uint32_t(IME_LANG_KOR));
}

TEST_F(Ime, ReadingFromGetReadingString) {
    OsImeScriptIme phonetic = {0xE0080404, "PHONETIC.IME", 0x00060000, 0, true};
    StartImm(phonetic);
    DrainIme();
    struct Case {
        const char* what;
        const char16_t* reading;
        int32_t errorIndex;
        bool vertical;
        uint32_t lParam;
        int handled;
        uint32_t horizontal, cursor;
    } cases[] = {
        {"horizontal with a cursor", u"ㄅㄆ", 1, false, 16, 1, 1, 1},
        {"vertical", u"ㄅㄆ", 0, true, 17, 1, 0, 0},
        {"no error position", u"ㄅ", -1, false, 26, 1, 1, NO_INDEX},
        {"error position past the end", u"ㄅ", 5, false, 28, 1, 1, NO_INDEX},
        {"empty reading", u"", -1, false, 27, 1, 1, NO_INDEX},
        {"another notification is not handled", u"ㄇ", 0, false, 3, 0, 1, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ASSERT_TRUE(OsImeScriptReading(c.reading, c.errorIndex, c.vertical, 99));
        std::vector<Record> records = DrainIme();
        ASSERT_EQ(records.size(), 1u) << "the reading is sent however the message is handled";
        const Reading& reading = records[0].reading;
        EXPECT_EQ(reading.text, c.reading);
        EXPECT_EQ(reading.count, reading.text.size());
        EXPECT_EQ(reading.bytes, 4 * reading.count);
        EXPECT_EQ(reading.horizontal, c.horizontal);
        EXPECT_EQ(reading.cursor, c.cursor);
        EXPECT_EQ(Filter(m_window, WM_IME_NOTIFY, IMN_PRIVATE, c.lParam).handled, c.handled);
    }

    ASSERT_TRUE(OpenList(Numbered(2), 0, 0, 9));
    DrainIme();
    ASSERT_TRUE(OsImeScriptReading(u"ㄅ", 0, false, 16));
    EXPECT_TRUE(DrainIme().empty()) << "no reading while the candidate list is open";
}

TEST_F(Ime, ReadingFromThePrivateDataOfKnownVersions) {
    // Record blocks as the IMEs lay them out, built at known offsets.
    auto record = [](uint32_t lengthAt, uint32_t length, uint32_t cursorAt, uint32_t cursor,
                     uint32_t charsAt, std::vector<uint8_t> chars) {
        std::vector<uint8_t> block(0x100);
        StoreU32(block.data() + lengthAt, length);
        StoreU32(block.data() + cursorAt, cursor);
        std::copy(chars.begin(), chars.end(), block.begin() + charsAt);
        return block;
    };
    auto wide = [](const std::u16string& text) {
        std::vector<uint8_t> bytes;
        for (char16_t ch : text) {
            bytes.push_back(uint8_t(ch));
            bytes.push_back(uint8_t(ch >> 8));
        }
        return bytes;
    };
    struct Case {
        const char* what;
        OsImeScriptIme ime;
        std::vector<uint8_t> record;
        uint32_t word;     // word of the private data that points at the record
        uint32_t indirect; // 0, or the byte in a middle block that does
        uint32_t privateBytes;
        bool badPointer;
        std::u16string text;
        uint32_t cursor;
        uint32_t horizontal;
    } cases[] = {
        {"4.2 Traditional, wide",
         {0xE0080404, "TINTLGNT.IME", 0x00040002, 0, false},
         record(0x9C, 3, 0xA0, 2, 0x38, wide(u"ㄅㄆㄇ")),
         6,
         0,
         28,
         false,
         u"ㄅㄆㄇ",
         2,
         0},
        {"5.0 Traditional, narrow through a middle block",
         {0xE0080404, "MSTCIPHA.IME", 0x00050000, 0, false},
         record(0x50, 4, 0x54, 3, 0x40, {'a', 0xA3, 0x74, 'b'}),
         3,
         0x20,
         16,
         false,
         u"aㄅb",
         2,
         0},
        {"5.3 Simplified through a middle block", SIMPLIFIED,
         record(0x60, 2, 0x64, 0, 0x40, wide(u"ni")), 1, 0x18, 8, false, u"ni", 0, 1},
        {"4.1 Simplified, cursor at most the length",
         {0xE00E0804, "MSSCIPYA.IME", 0x00040001, 5, false},
         record(0x9C, 2, 0xA0, 9, 0x38, wide(u"pi")),
         8,
         0,
         36,
         false,
         u"pi",
         NO_INDEX,
         1},
        {"a pointer outside the IME's memory",
         {0xE0080404, "TINTLGNT.IME", 0x00040002, 0, false},
         record(0x9C, 3, 0xA0, 2, 0x38, wide(u"ㄅㄆㄇ")),
         6,
         0,
         28,
         true,
         u"",
         NO_INDEX,
         0},
        {"private data not above the minimum",
         {0xE0080404, "TINTLGNT.IME", 0x00040002, 0, false},
         record(0x9C, 3, 0xA0, 2, 0x38, wide(u"ㄅㄆㄇ")),
         6,
         0,
         24,
         false,
         u"",
         NO_INDEX,
         0},
        {"a known IME of another version",
         {0xE0080404, "MSTCIPHA.IME", 0x00060000, 0, false},
         record(0x9C, 3, 0xA0, 2, 0x38, wide(u"ㄅㄆㄇ")),
         6,
         0,
         28,
         false,
         u"",
         NO_INDEX,
         0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        OsImeScriptSetCodePageChar(950, 0xA374, u'ㄅ');
        uint32_t address = OsImeScriptStoreMemory(c.record.data(), uint32_t(c.record.size()));
        if (c.badPointer)
            address = 0xDEAD0000;
        if (c.indirect) {
            std::vector<uint8_t> middle(0x40);
            StoreU32(middle.data() + c.indirect, address);
            address = OsImeScriptStoreMemory(middle.data(), uint32_t(middle.size()));
        }
        std::vector<uint8_t> data(std::max(c.privateBytes, 4 * c.word + 4));
        StoreU32(data.data() + 4 * c.word, address);
        uint32_t privateAddress = OsImeScriptStoreMemory(data.data(), uint32_t(data.size()));
        OsImeScriptSetPrivate(privateAddress, c.privateBytes);
        StartImm(c.ime);
        DrainIme();

        Filtered filtered = Filter(m_window, WM_IME_NOTIFY, IMN_PRIVATE, 16);
        ASSERT_TRUE(filtered.record);
        ASSERT_TRUE(OsImeScriptReading(nullptr, 0, false, 16));
        std::vector<Record> records = DrainIme();
        ASSERT_EQ(records.size(), 1u);
        const Reading& reading = records[0].reading;
        EXPECT_EQ(reading.text, c.text);
        EXPECT_EQ(reading.cursor, c.cursor);
        EXPECT_EQ(reading.horizontal, c.horizontal);
        ImeShutdown(m_window);
        OsImeScriptReset();
        OsWinSetFocus(m_window);
        Drain();
    }
}

TEST_F(Ime, TraditionalKeyboardMappingMakesTheReadingHorizontal) {
    struct Case {
        uint32_t versionMs;
        const char* key;
        uint8_t mapping;
        uint32_t horizontal;
    } cases[] = {
        {0x00040002, "TINTLGNT", 0x22, 1}, {0x00040002, "TINTLGNT", 0x24, 0},
        {0x00050000, "TINTLGNT", 0x23, 1}, {0x00050001, "MSTCIPH", 0x24, 1},
        {0x00050001, "TINTLGNT", 0x22, 0}, {0x00050002, "MSTCIPH", 0x21, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.key) + " " + std::to_string(c.mapping));
        std::string key = std::string("software\\microsoft\\windows\\currentversion\\") + c.key;
        OsImeScriptSetRegBinary(key.c_str(), "keyboard mapping", &c.mapping, 1);
        StartImm({0xE0080404, c.versionMs < 0x00050001 ? "TINTLGNT.IME" : "MSTCIPHA.IME",
                  c.versionMs, 0, false});
        DrainIme();
        ASSERT_TRUE(OsImeScriptReading(nullptr, 0, false, c.versionMs < 0x00050000 ? 1 : 16));
        std::vector<Record> records = DrainIme();
        ASSERT_EQ(records.size(), 1u);
        EXPECT_EQ(records[0].reading.horizontal, c.horizontal);
        ImeShutdown(m_window);
        OsImeScriptReset();
        OsWinSetFocus(m_window);
        Drain();
    }
}

TEST_F(Ime, UnrecognisedTraditionalImeTypesItsReadingIntoTheComposition) {
    StartImm({0xE0080404, "OTHER.IME", 0x00050001, 0, false});
    ImeSetText(u"ab", 3);
    ImeSetSelection(1, 1, 1);
    DrainIme();
    ASSERT_TRUE(OsImeScriptCompose(u"ㄅㄆ", nullptr, nullptr, 0, 2));
    std::vector<Record> records = DrainIme();
    ASSERT_EQ(Types(records),
              (std::vector<uint32_t>{OS_INPUT_IME_READING, OS_INPUT_IME_COMPOSITION}));
    EXPECT_EQ(records[0].reading.text, u"ㄅㄆ");
    EXPECT_EQ(records[0].reading.horizontal, 1u);
    EXPECT_EQ(records[0].reading.cursor, NO_INDEX);
    EXPECT_EQ(records[1].snapshot.text, u"ab") << "the text is left alone";
    EXPECT_EQ(records[1].snapshot.composing, 0u);
}

TEST_F(Ime, ProcessKeyHotKeysAreConsumed) {
    StartImm(JAPANESE);
    Drain();
    struct Case {
        const char* what;
        uint32_t realKey;
        bool ctrl, shift;
        uint32_t vk;
        bool consumed;
    } cases[] = {
        {"Ctrl+Space", 32, true, false, VK_PROCESSKEY, true},
        {"Space alone", 32, false, false, VK_PROCESSKEY, false},
        {"Shift+F6", 117, false, true, VK_PROCESSKEY, true},
        {"Ctrl+F6", 117, true, false, VK_PROCESSKEY, false},
        {"Ctrl+Shift+F10", 121, true, true, VK_PROCESSKEY, true},
        {"Shift+F10", 121, false, true, VK_PROCESSKEY, false},
        {"Apps", 93, false, false, VK_PROCESSKEY, true},
        {"Ctrl+Apps", 93, true, false, VK_PROCESSKEY, false},
        {"F2", 113, false, false, VK_PROCESSKEY, true},
        {"Ctrl+Space not through the IME", 32, true, false, VK_SPACE, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        OsImeScriptSetVirtualKey(c.realKey);
        OsWinSetKeyDown(VK_CONTROL, c.ctrl);
        OsWinSetKeyDown(VK_SHIFT, c.shift);
        OsWinPostMessage(m_window, WM_KEYDOWN, c.vk, 0x390001);
        s_dispatched = 0;
        bool quit = false;
        ASSERT_TRUE(OsInputPumpMsg(&quit));
        EXPECT_EQ(s_dispatched == 0, c.consumed);
        Drain();
    }
    OsWinSetKeyDown(VK_CONTROL, false);
    OsWinSetKeyDown(VK_SHIFT, false);
}

TEST_F(Ime, SimplifiedCharactersAreReinjectedByTheRule) {
    struct Case {
        const char* what;
        uint32_t layout;
        const char* file;
        char16_t ch;
        std::vector<uint32_t> keysDown;
        bool capsLock, open;
        uint32_t conversion;
        bool injected;
    } cases[] = {
        {"open, native", 0xE0050804, "OTHER.IME", u'a', {}, false, true, 1, true},
        {"full-shape native mode", 0xE0050804, "OTHER.IME", u'a', {}, false, true, 0x500, false},
        {"closed", 0xE0050804, "OTHER.IME", u'a', {}, false, false, 1, false},
        {"Shift down", 0xE0050804, "OTHER.IME", u'a', {VK_SHIFT}, false, true, 1, false},
        {"device 5, keypad digit", 0xE0050804, "OTHER.IME", u'5', {0x65}, false, true, 1, false},
        {"device 5, main-row digit", 0xE0050804, "OTHER.IME", u'5', {}, false, true, 1, true},
        {"device 5, keypad operator", 0xE0050804, "OTHER.IME", u'*', {0x6A}, false, true, 1, false},
        {"device 4, keypad operator", 0xE0040804, "OTHER.IME", u'+', {0x6B}, true, true, 1, false},
        {"device 4, Caps Lock, closed", 0xE0040804, "OTHER.IME", u'a', {}, true, false, 1, true},
        {"a plain layout", 0x00050804, "OTHER.IME", u'a', {}, false, true, 1, false},
        {"a recognised IME",
         SIMPLIFIED.layout,
         SIMPLIFIED.fileName,
         u'a',
         {},
         false,
         true,
         1,
         false},
        {"device 33", 0xE0210804, "OTHER.IME", u'a', {}, false, true, 1, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        StartImm({c.layout, c.file, 0x00050003, 0, false});
        OsImeScriptSetOpen(c.open, c.conversion);
        for (uint32_t vk : c.keysDown)
            OsWinSetKeyDown(vk, true);
        OsWinSetKeyToggled(VK_CAPITAL, c.capsLock);
        Drain();
        OsInputWindowMsg(m_window, WM_CHAR, c.ch, 1);
        std::vector<Record> records = Drain();
        std::vector<uint32_t> want = {OS_INPUT_CHAR};
        if (c.injected)
            want.insert(want.begin(), OS_INPUT_IME_CHAR);
        EXPECT_EQ(Types(records), want);
        if (c.injected) {
            EXPECT_EQ(records[0].value, uint32_t(c.ch));
        }
        ImeShutdown(m_window);
        OsWinReset();
        OsImeScriptReset();
        m_window = OsWinCreate(DeviceProc, {100, 50, 740, 530});
        OsWinSetFocus(m_window);
        Drain();
    }
}

TEST_F(Ime, LanguageBarHiddenWhileFocused) {
    struct Case {
        const char* what;
        bool textServices;
        uint32_t hideState;
        bool hidden;
        bool textFrameDisabled;
    } cases[] = {
        {"hidden at loading", false, 1, true, true},
        {"shown at loading", false, 0, false, true},
        {"left alone beside the text services", true, 1, false, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        if (c.textServices)
            OsTsfScriptInstall();
        OsImeScriptSetHideToolbarState(c.hideState);
        StartImm(JAPANESE);
        EXPECT_EQ(OsImeScriptBarHidden(), c.hidden);
        EXPECT_EQ(OsImeScriptTextFrameDisabled(), c.textFrameDisabled);
        ImeOnKillFocus();
        EXPECT_FALSE(OsImeScriptBarHidden()) << "another window gets the bar back";
        ImeOnSetFocus();
        EXPECT_EQ(OsImeScriptBarHidden(), c.hidden);
        ImeShutdown(m_window);
        EXPECT_FALSE(OsImeScriptBarHidden());
        OsImeScriptReset();
        OsTsfScriptReset();
        Drain();
    }
}

TEST_F(Ime, SwitchingBetweenTextServicesAndImmKeepsTheEnabledState) {
    for (bool enabled : {true, false}) {
        SCOPED_TRACE(enabled ? "enabled" : "disabled");
        OsTsfScriptInstall();
        OsImeScriptInstallImm(true);
        OsImeScriptAddIme(JAPANESE);
        OsImeScriptSetLayout(PLAIN_US.layout);
        ImeInitialize();
        ImeSetWindow(m_window);
        if (enabled)
            ImeEnable(m_window);
        EXPECT_TRUE(ImeIsTextServicesMode());
        EXPECT_FALSE(OsImeScriptImmLoaded());
        HImc windowOwn = OsImeScriptContextOf(m_window);
        Drain();

        ASSERT_TRUE(OsImeScriptChangeLanguage(JAPANESE.layout));
        std::vector<Record> records = DrainIme();
        EXPECT_FALSE(ImeIsTextServicesMode());
        EXPECT_TRUE(OsImeScriptImmLoaded());
        HImc attached = OsImeScriptContextOf(m_window);
        EXPECT_EQ(attached != 0, enabled) << "our context only when input was enabled";
        EXPECT_NE(attached, windowOwn);
        EXPECT_EQ(Types(records), std::vector<uint32_t>{OS_INPUT_IME_STATUS});

        ASSERT_TRUE(OsImeScriptChangeLanguage(PLAIN_US.layout));
        records = DrainIme();
        EXPECT_TRUE(ImeIsTextServicesMode());
        EXPECT_FALSE(OsImeScriptImmLoaded());
        EXPECT_EQ(OsImeScriptContextOf(m_window), windowOwn) << "the window's context is back";
        EXPECT_EQ(OsTsfScriptFocus() != 0 && OsTsfScriptFocusHasContext(), enabled);
        EXPECT_EQ(ImeIsEnabled(), enabled);
        ImeShutdown(m_window);
        EXPECT_EQ(OsTsfScriptLiveObjects(), 0u);
        OsImeScriptReset();
        OsTsfScriptReset();
        Drain();
    }
}

TEST_F(Ime, AnsiFunctionsOnWindows95) {
    OsImeScriptSetVersion(0xC0000004); // version 4.0 with the Windows 9x bit
    OsImeScriptSetCodePageChar(932, 0x82A9, u'か');
    OsImeScriptSetCodePageChar(932, 0x82C8, u'な');
    StartImm(JAPANESE);
    ImeSetText(u"", 1);
    ImeSetSelection(0, 0, 0);
    DrainIme();
    ASSERT_TRUE(OsImeScriptCompose(u"かaな", nullptr, nullptr, 0, 2));
    std::vector<Record> composed = DrainIme();
    const Record* last = Last(composed, OS_INPUT_IME_COMPOSITION);
    ASSERT_NE(last, nullptr);
    EXPECT_EQ(last->snapshot.text, u"かaな");
    EXPECT_EQ(last->snapshot.end, 3u);
    EXPECT_EQ(last->snapshot.cursor, 3u) << "the cursor in bytes, as the system gives it";

    ASSERT_TRUE(OpenList({u"かな", u"aな"}, 0, 0, 9));
    std::vector<Record> records = DrainIme();
    ASSERT_EQ(records.size(), 1u);
    EXPECT_EQ(records[0].page.texts, (std::vector<std::u16string>{u"かな", u"aな"}));
}

TEST_F(Ime, PrivateMessagesBecomeRecords) {
    OsInputRecord prebuilt = {};
    prebuilt.type = OS_INPUT_IME_STATUS;
    prebuilt.x = 1;
    prebuilt.value = 1;
    prebuilt.flag = IME_LANG_JPN;
    struct Case {
        uint32_t message;
        bool withPayload;
        bool produced;
        uint32_t type;
        bool payloadKept;
    } cases[] = {
        {0x8004, true, true, OS_INPUT_IME_STATUS, false},
        {0x8004, false, false, 0, false},
        {0x8005, true, true, OS_INPUT_IME_COMPOSITION, true},
        {0x8005, false, false, 0, false},
        {0x8006, true, true, OS_INPUT_IME_CANDIDATE_OPEN, true},
        {0x8007, true, true, OS_INPUT_IME_CANDIDATE_CHANGE, true},
        {0x8008, false, true, OS_INPUT_IME_CANDIDATE_CLOSE, false},
        {0x8009, true, true, OS_INPUT_IME_READING, true},
        {0x8009, false, false, 0, false},
        {0x800A, false, true, OS_INPUT_IME_TEXT_SERVICES_10, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.message);
        void* payload = nullptr;
        if (c.withPayload) {
            payload = MEMALLOC(sizeof(prebuilt), 0);
            std::memcpy(payload, &prebuilt, sizeof(prebuilt));
        }
        OsInputMsg msg = {m_window, c.message, 0, 0, reinterpret_cast<uintptr_t>(payload)};
        OsInputRecord record = {};
        EXPECT_EQ(ImeTranslatePrivateMsg(&msg, &record), c.produced);
        if (!c.produced)
            continue;
        EXPECT_EQ(record.type, c.type);
        EXPECT_EQ(record.payload != nullptr, c.payloadKept);
        if (c.message == 0x8004) {
            EXPECT_EQ(record.x, 1);
            EXPECT_EQ(record.flag, uint32_t(IME_LANG_JPN));
        }
        MemFree(record.payload);
    }
}

TEST(ImeDeathTest, ConvertersNeedAMessage) {
    OsInputRecord record;
    EXPECT_EXIT(ImeTranslateMsg(nullptr, &record), ::testing::ExitedWithCode(1), "osMsg");
    EXPECT_EXIT(ImeTranslatePrivateMsg(nullptr, &record), ::testing::ExitedWithCode(1), "osMsg");
}
