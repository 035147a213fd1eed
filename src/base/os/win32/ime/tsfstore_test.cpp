#include "base/os/win32/ime/tsfstore.h"

#include "base/os/win32/ime/imetest.h"

#include <functional>

using namespace imetest;

namespace {

// The framework's side of a standalone store: grants run the given work.
class CTestSink final : public IOsTextStoreSink {
public:
    uint32_t AddRef() override { return ++refs; }
    uint32_t Release() override { return --refs; }
    OsHResult OnTextChange(uint32_t, const OsTsTextChange&) override { return S_OK; }
    OsHResult OnSelectionChange() override { return S_OK; }
    OsHResult OnLayoutChange(uint32_t, uint32_t) override {
        ++layoutChanges;
        return S_OK;
    }
    OsHResult OnLockGranted(uint32_t flags) override {
        if (work)
            work(flags);
        return S_OK;
    }
    bool HasServices() override { return true; }

    uint32_t refs = 1;
    unsigned layoutChanges = 0;
    std::function<void(uint32_t)> work;
};

// Text services running with the device window, input enabled and a text in the store.
class TsfStore : public ImeFixture {
protected:
    void SetUp() override {
        ImeFixture::SetUp();
        OsTsfScriptInstall();
        ImeInitialize();
        ImeSetWindow(m_window);
        ImeEnable(m_window);
        ImeSetText(u"abc", 4);
        m_store = OsTsfScriptStore();
        ASSERT_NE(m_store, nullptr);
        Drain();
    }

    // Work under a lock of the framework; the result is the lock's session result.
    OsHResult Locked(uint32_t flags, std::function<void(IOsTextStore*)> work) {
        OsHResult session = E_FAIL;
        OsTsfScriptLock(flags, std::move(work), &session);
        return session;
    }

    std::u16string Text() {
        std::u16string text;
        Locked(TS_LF_READ, [&](IOsTextStore* store) {
            char16_t buf[64];
            uint32_t got = 0, runs = 0;
            int32_t next = 0;
            OsTsRunInfo run;
            store->GetText(0, -1, buf, 64, &got, &run, 1, &runs, &next);
            text.assign(buf, got);
        });
        return text;
    }

    IOsTextStore* m_store = nullptr;
};

} // namespace

TEST_F(TsfStore, ReadWriteRequestDuringAReadLockIsGrantedAfterIt) {
    std::vector<std::string> events;
    OsHResult writeSession = S_OK, syncSession = S_OK, readSession = S_OK;
    OsHResult readResult = S_OK;
    OsHResult outer = Locked(TS_LF_READ, [&](IOsTextStore* store) {
        events.push_back("read");
        OsTsfScriptLock(
            TS_LF_READWRITE, [&](IOsTextStore*) { events.push_back("write"); }, &writeSession);
        OsTsfScriptLock(
            TS_LF_READ | TS_LF_SYNC, [&](IOsTextStore*) { events.push_back("sync"); },
            &syncSession);
        readResult = OsTsfScriptLock(
            TS_LF_READ, [&](IOsTextStore*) { events.push_back("again"); }, &readSession);
        events.push_back("read done");
        (void)store;
    });
    EXPECT_EQ(outer, S_OK);
    EXPECT_EQ(writeSession, TS_S_ASYNC);
    EXPECT_EQ(syncSession, TS_E_SYNCHRONOUS);
    EXPECT_EQ(readResult, E_FAIL);
    EXPECT_EQ(events, (std::vector<std::string>{"read", "read done", "write"}));
}

TEST_F(TsfStore, CallsWithoutTheirLockAreRefused) {
    char16_t buf[8];
    uint32_t got = 0, runs = 0, fetched = 0;
    int32_t next = 0, start = 0, end = 0;
    OsTsRunInfo run;
    OsTsSelection selection = {0, 1, TS_AE_END, false};
    OsRect rect;
    bool clipped;
    EXPECT_EQ(m_store->GetText(0, -1, buf, 8, &got, &run, 1, &runs, &next), TS_E_NOLOCK);
    EXPECT_EQ(m_store->GetSelection(0, 1, &selection, &fetched), TS_E_NOLOCK);
    EXPECT_EQ(m_store->SetSelection(1, &selection), TS_E_NOLOCK);
    EXPECT_EQ(m_store->InsertTextAtSelection(0, u"x", 1, &start, &end, nullptr), TS_E_NOLOCK);
    EXPECT_EQ(m_store->GetEndACP(&end), TS_E_NOLOCK);
    EXPECT_EQ(m_store->GetTextExt(0, 0, 1, &rect, &clipped), TS_E_NOLOCK);
    Locked(TS_LF_READ, [&](IOsTextStore* store) {
        EXPECT_EQ(store->InsertTextAtSelection(0, u"x", 1, &start, &end, nullptr), S_OK)
            << "any lock lets the framework insert";
    });
}

TEST_F(TsfStore, GetTextCopiesOnePlainRun) {
    struct Case {
        const char* what;
        int32_t start, end;
        uint32_t room;
        OsHResult result;
        std::u16string text;
        uint32_t runs;
        int32_t next;
    } cases[] = {
        {"whole text to the end", 0, -1, 16, S_OK, u"abc", 1, 3},
        {"a middle range", 1, 2, 16, S_OK, u"b", 1, 2},
        {"end past the text", 1, 9, 16, S_OK, u"bc", 1, 3},
        {"at the end", 3, -1, 16, S_OK, u"", 0, 3},
        {"at most the room given", 0, -1, 2, S_OK, u"ab", 1, 2},
        {"start past the text", 4, -1, 16, TS_E_INVALIDPOS, u"", 0, 0},
        {"negative start", -1, -1, 16, TS_E_INVALIDPOS, u"", 0, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Locked(TS_LF_READ, [&](IOsTextStore* store) {
            char16_t buf[16];
            uint32_t got = 99, runs = 99;
            int32_t next = -9;
            OsTsRunInfo run = {};
            ASSERT_EQ(store->GetText(c.start, c.end, buf, c.room, &got, &run, 1, &runs, &next),
                      c.result);
            if (c.result != S_OK)
                return;
            EXPECT_EQ(std::u16string(buf, got), c.text);
            EXPECT_EQ(runs, c.runs);
            if (runs) {
                EXPECT_EQ(run.count, got);
                EXPECT_EQ(run.type, TS_RT_PLAIN);
            }
            EXPECT_EQ(next, c.next);
        });
    }
}

TEST_F(TsfStore, SelectionSetsTheCursorAndReportsIt) {
    struct Case {
        const char* what;
        OsTsSelection set;
        OsTsSelection got;
        int32_t cursor;
    } cases[] = {
        {"active end at the start", {0, 2, TS_AE_START, false}, {0, 2, TS_AE_START, false}, 0},
        {"active end at the end", {1, 3, TS_AE_END, false}, {1, 3, TS_AE_END, false}, 3},
        {"interim character", {2, 3, TS_AE_START, true}, {2, 3, TS_AE_NONE, true}, 3},
        {"clamped to the text", {-5, 99, TS_AE_END, false}, {0, 3, TS_AE_END, false}, 3},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Locked(TS_LF_READWRITE, [&](IOsTextStore* store) {
            ASSERT_EQ(store->SetSelection(1, &c.set), S_OK);
            OsTsSelection got = {};
            uint32_t fetched = 0;
            ASSERT_EQ(store->GetSelection(TS_DEFAULT_SELECTION, 1, &got, &fetched), S_OK);
            EXPECT_EQ(fetched, 1u);
            EXPECT_EQ(got.start, c.got.start);
            EXPECT_EQ(got.end, c.got.end);
            EXPECT_EQ(got.activeEnd, c.got.activeEnd);
            EXPECT_EQ(got.interimChar, c.got.interimChar);
        });
        std::vector<Record> records = DrainIme();
        ASSERT_EQ(Types(records), std::vector<uint32_t>{OS_INPUT_IME_TEXT_SERVICES_11});
        EXPECT_EQ(records[0].x, c.cursor);
        EXPECT_EQ(records[0].value, uint32_t(c.got.start));
        EXPECT_EQ(records[0].flag, uint32_t(c.got.end));
    }
    Locked(TS_LF_READWRITE, [&](IOsTextStore* store) {
        OsTsSelection two[2] = {};
        EXPECT_EQ(store->SetSelection(2, two), E_INVALIDARG);
        uint32_t fetched = 5;
        EXPECT_EQ(store->GetSelection(2, 1, two, &fetched), E_INVALIDARG);
        EXPECT_EQ(store->GetSelection(0, 0, two, &fetched), S_OK);
        EXPECT_EQ(fetched, 0u);
    });
    ImeDisable(m_window);
    Locked(TS_LF_READWRITE, [&](IOsTextStore* store) {
        OsTsSelection one = {0, 1, TS_AE_END, false};
        store->SetSelection(1, &one);
    });
    EXPECT_TRUE(DrainIme().empty()) << "no selection records while input is disabled";
}

TEST_F(TsfStore, InsertTextAtSelectionByFlags) {
    constexpr int32_t UNTOUCHED = -7;
    struct Case {
        const char* what;
        uint32_t flags;
        const char16_t* text;
        OsHResult result;
        std::u16string after;
        int32_t start, end;
        OsTsTextChange change;
    } cases[] = {
        {"no query with no text",
         TF_IAS_NOQUERY,
         nullptr,
         E_INVALIDARG,
         u"abc",
         UNTOUCHED,
         UNTOUCHED,
         {}},
        {"no query and query only",
         TF_IAS_NOQUERY | TF_IAS_QUERYONLY,
         u"XY",
         E_INVALIDARG,
         u"abc",
         UNTOUCHED,
         UNTOUCHED,
         {}},
        {"query only", TF_IAS_QUERYONLY, u"XY", S_OK, u"abc", 1, 2, {}},
        {"insert", 0, u"XY", S_OK, u"aXYc", 1, 3, {1, 2, 3}},
        {"insert without query",
         TF_IAS_NOQUERY,
         u"XY",
         S_OK,
         u"aXYc",
         UNTOUCHED,
         UNTOUCHED,
         {1, 2, 3}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ImeSetText(u"abc", 4);
        ImeSetSelection(2, 1, 2);
        unsigned layoutsBefore = OsTsfScriptGetCalls().layoutChanges;
        int32_t start = UNTOUCHED, end = UNTOUCHED;
        OsTsTextChange change = {};
        Locked(TS_LF_READWRITE, [&](IOsTextStore* store) {
            EXPECT_EQ(store->InsertTextAtSelection(c.flags, c.text, c.text ? 2 : 0, &start, &end,
                                                   &change),
                      c.result);
        });
        EXPECT_EQ(Text(), c.after);
        EXPECT_EQ(start, c.start);
        EXPECT_EQ(end, c.end);
        bool inserted = c.after != u"abc";
        if (inserted) {
            EXPECT_EQ(change.start, c.change.start);
            EXPECT_EQ(change.oldEnd, c.change.oldEnd);
            EXPECT_EQ(change.newEnd, c.change.newEnd);
        }
        EXPECT_EQ(OsTsfScriptGetCalls().layoutChanges - layoutsBefore, inserted ? 1u : 0u)
            << "a layout change is reported when the lock is released";
    }

    ImeSetText(u"abc", 4);
    Locked(TS_LF_READWRITE, [&](IOsTextStore* store) {
        OsTsTextChange change = {};
        EXPECT_EQ(store->SetText(0, 0, 2, u"Z", 1, &change), S_OK);
        EXPECT_EQ(change.oldEnd, 2);
        EXPECT_EQ(store->SetText(0, 1, 9, nullptr, 0, &change), S_OK) << "a deletion";
    });
    EXPECT_EQ(Text(), u"Z");
}

TEST_F(TsfStore, QueriesOfTheStore) {
    Locked(TS_LF_READ, [&](IOsTextStore* store) {
        int32_t start = 0, end = 0;
        EXPECT_EQ(store->QueryInsert(0, 3, 1, &start, &end), S_OK);
        EXPECT_EQ(start, 0);
        EXPECT_EQ(end, 3);
        EXPECT_EQ(store->QueryInsert(2, 1, 1, &start, &end), E_INVALIDARG);
        EXPECT_EQ(store->QueryInsert(0, 4, 1, &start, &end), E_INVALIDARG);
        OsTsStatus status = {9, 9};
        EXPECT_EQ(store->GetStatus(&status), S_OK);
        EXPECT_EQ(status.dynamicFlags, 0u);
        EXPECT_EQ(status.staticFlags, TS_SS_REGIONS);
        int32_t endAcp = 0;
        EXPECT_EQ(store->GetEndACP(&endAcp), S_OK);
        EXPECT_EQ(endAcp, 3) << "the document ends with its text";
        uint32_t view = 9, window = 0;
        EXPECT_EQ(store->GetActiveView(&view), S_OK);
        EXPECT_EQ(view, 0u);
        EXPECT_EQ(store->GetWnd(0, &window), S_OK);
        EXPECT_EQ(window, m_window);
        EXPECT_EQ(store->GetWnd(1, &window), E_INVALIDARG);
        bool insertable = true;
        EXPECT_EQ(store->QueryInsertEmbedded(nullptr, nullptr, &insertable), S_OK);
        EXPECT_FALSE(insertable);
        EXPECT_EQ(store->GetEmbedded(0, GUID_NULL, GUID_NULL, nullptr), E_NOTIMPL);
        EXPECT_EQ(store->InsertEmbedded(0, 0, 0, nullptr, nullptr), E_NOTIMPL);
        EXPECT_EQ(store->InsertEmbeddedAtSelection(0, nullptr, nullptr, nullptr, nullptr),
                  E_NOTIMPL);
        EXPECT_EQ(store->RequestAttrsTransitioningAtPosition(0, 0, nullptr, 0), E_NOTIMPL);
        EXPECT_EQ(store->FindNextAttrTransition(0, 0, 0, nullptr, 0, nullptr, nullptr, nullptr),
                  E_NOTIMPL);
        EXPECT_EQ(store->GetACPFromPoint(0, {0, 0}, 0, nullptr), E_NOTIMPL);
    });
}

TEST_F(TsfStore, RequestedAttributesComeBackInTableOrder) {
    const OsGuid unknown = {1, 2, 3, {4, 5, 6, 7, 8, 9, 10, 11}};
    const OsGuid asked[] = {TSATTRID_Text_VerticalWriting, unknown, TSATTRID_Text_Orientation};
    uint32_t nullAtom = 0;
    ASSERT_TRUE(OsTsfRegisterGuid(GUID_NULL, &nullAtom));
    Locked(TS_LF_READ, [&](IOsTextStore* store) {
        ASSERT_EQ(store->RequestSupportedAttrs(0, 3, asked), S_OK);
        OsTsAttrVal values[4] = {};
        uint32_t fetched = 0;
        ASSERT_EQ(store->RetrieveRequestedAttrs(1, values, &fetched), S_OK);
        ASSERT_EQ(fetched, 1u);
        EXPECT_TRUE(values[0].id == TSATTRID_Text_Orientation);
        EXPECT_EQ(values[0].value.vt, VT_I4);
        EXPECT_EQ(values[0].value.value, 0);
        ASSERT_EQ(store->RetrieveRequestedAttrs(4, values, &fetched), S_OK);
        ASSERT_EQ(fetched, 1u);
        EXPECT_TRUE(values[0].id == TSATTRID_Text_VerticalWriting);
        EXPECT_EQ(values[0].value.vt, VT_BOOL);
        EXPECT_EQ(values[0].overlapId, 0u);
        ASSERT_EQ(store->RetrieveRequestedAttrs(4, values, &fetched), S_OK);
        EXPECT_EQ(fetched, 0u) << "retrieving clears the marks";

        EXPECT_EQ(store->RequestAttrsAtPosition(4, 1, &GUID_PROP_MODEBIAS, 0), TS_E_INVALIDPOS);
        ASSERT_EQ(store->RequestAttrsAtPosition(3, 1, &GUID_PROP_MODEBIAS, 0), S_OK);
        ASSERT_EQ(store->RetrieveRequestedAttrs(4, values, &fetched), S_OK);
        ASSERT_EQ(fetched, 1u);
        EXPECT_EQ(values[0].value.vt, VT_I4);
        EXPECT_EQ(values[0].value.value, int32_t(nullAtom)) << "the atom of the null GUID";
    });
}

TEST_F(TsfStore, TextExtentIsTheCandidateRectangleOnScreen) {
    struct Case {
        OsRect candidate;
        OsRect screen;
        bool clipped;
    } cases[] = {
        {{10, 20, 110, 40}, {110, 70, 210, 90}, false},
        {{600, 470, 700, 500}, {700, 520, 800, 550}, true},
        {{-1, 0, 10, 10}, {99, 50, 110, 60}, true},
    };
    for (const Case& c : cases) {
        ImeSetCandidateRect(c.candidate.left, c.candidate.top, c.candidate.right,
                            c.candidate.bottom);
        Locked(TS_LF_READ, [&](IOsTextStore* store) {
            OsRect rect = {};
            bool clipped = !c.clipped;
            ASSERT_EQ(store->GetTextExt(0, 0, 1, &rect, &clipped), S_OK);
            EXPECT_EQ(rect.left, c.screen.left);
            EXPECT_EQ(rect.top, c.screen.top);
            EXPECT_EQ(rect.right, c.screen.right);
            EXPECT_EQ(rect.bottom, c.screen.bottom);
            EXPECT_EQ(clipped, c.clipped);
            EXPECT_EQ(store->GetTextExt(1, 0, 1, &rect, &clipped), E_INVALIDARG);
        });
    }
    OsRect screen = {};
    EXPECT_EQ(m_store->GetScreenExt(0, &screen), S_OK);
    EXPECT_EQ(screen.left, 100);
    EXPECT_EQ(screen.top, 50);
    EXPECT_EQ(screen.right, 740);
    EXPECT_EQ(screen.bottom, 530);
}

TEST_F(TsfStore, FormattedTextAsUnicodeTextInGlobalMemory) {
    IOsDataObject* data = nullptr;
    Locked(TS_LF_READ,
           [&](IOsTextStore* store) { ASSERT_EQ(store->GetFormattedText(1, -1, &data), S_OK); });
    ASSERT_NE(data, nullptr);
    const OsFormatEtc text = {CF_UNICODETEXT, true, DVASPECT_CONTENT, -1, TYMED_HGLOBAL};
    struct Query {
        const char* what;
        OsFormatEtc format;
        OsHResult result;
    } queries[] = {
        {"the one format", text, S_OK},
        {"another aspect", {CF_UNICODETEXT, false, 2, -1, TYMED_HGLOBAL}, DV_E_DVASPECT},
        {"another format", {1, false, DVASPECT_CONTENT, -1, TYMED_HGLOBAL}, DV_E_TYMED},
        {"another medium", {CF_UNICODETEXT, false, DVASPECT_CONTENT, -1, 4}, DV_E_TYMED},
    };
    for (const Query& query : queries)
        EXPECT_EQ(data->QueryGetData(query.format), query.result) << query.what;

    OsStgMedium medium = {};
    ASSERT_EQ(data->GetData(text, &medium), S_OK);
    ASSERT_EQ(OsTsfGlobalSize(medium.global), 6u);
    EXPECT_EQ(std::u16string(static_cast<const char16_t*>(medium.global)), u"bc");
    OsTsfGlobalFree(medium.global);
    OsFormatEtc other = text;
    other.format = 1;
    EXPECT_EQ(data->GetData(other, &medium), E_INVALIDARG);

    OsStgMedium small = {TYMED_HGLOBAL, OsTsfGlobalAlloc(4)};
    EXPECT_EQ(data->GetDataHere(text, &small), STG_E_MEDIUMFULL);
    EXPECT_EQ(data->GetDataHere(other, &small), DV_E_CLIPFORMAT);
    small.tymed = 0;
    EXPECT_EQ(data->GetDataHere(text, &small), DV_E_TYMED);
    OsTsfGlobalFree(small.global);

    OsFormatEtc canonical = {};
    EXPECT_EQ(data->GetCanonicalFormatEtc(text, &canonical), DATA_S_SAMEFORMATETC);
    EXPECT_FALSE(canonical.targetDevice);
    EXPECT_EQ(data->SetData(text, &medium, false), E_NOTIMPL);
    EXPECT_EQ(data->EnumFormatEtc(1), E_NOTIMPL);
    EXPECT_EQ(data->DAdvise(text, 0, nullptr), E_NOTIMPL);
    EXPECT_EQ(data->DUnadvise(0), E_NOTIMPL);
    EXPECT_EQ(data->EnumDAdvise(), E_NOTIMPL);
    data->Release();

    OsTsfScriptWithhold(OS_TSF_GLOBAL_MEMORY);
    Locked(TS_LF_READ, [&](IOsTextStore* store) {
        EXPECT_EQ(store->GetFormattedText(0, -1, &data), E_OUTOFMEMORY);
    });
}

TEST_F(TsfStore, OneSinkAtATime) {
    CTsfTextStore* store = TsfNew<CTsfTextStore>(0u);
    CTestSink first, second;
    OsHResult session = S_OK;
    EXPECT_EQ(store->RequestLock(TS_LF_READ, &session), E_UNEXPECTED) << "no sink yet";
    const OsGuid otherIid = {7, 7, 7, {7, 7, 7, 7, 7, 7, 7, 7}};
    EXPECT_EQ(store->AdviseSink(otherIid, &first, 0), E_INVALIDARG);
    EXPECT_EQ(store->AdviseSink(IID_ITextStoreACPSink, &first, 1), S_OK);
    EXPECT_EQ(store->AdviseSink(IID_ITextStoreACPSink, &first, 2), S_OK) << "a new mask";
    EXPECT_EQ(first.refs, 2u);
    EXPECT_EQ(store->AdviseSink(IID_ITextStoreACPSink, &second, 1), CONNECT_E_ADVISELIMIT);
    EXPECT_EQ(store->UnadviseSink(&second), CONNECT_E_NOCONNECTION);

    OsRect rect;
    bool clipped;
    first.work = [&](uint32_t) {
        EXPECT_EQ(store->GetTextExt(0, 0, 0, &rect, &clipped), TS_E_NOLAYOUT) << "no window";
    };
    EXPECT_EQ(store->RequestLock(TS_LF_READ, &session), S_OK);
    EXPECT_EQ(store->UnadviseSink(&first), S_OK);
    EXPECT_EQ(first.refs, 1u);
    store->Release();
}
