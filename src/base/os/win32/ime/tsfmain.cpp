// The framework objects of text-services mode and the sinks that report to the game:
// candidate lists and readings as UI elements, the open state from the compartments,
// profile activations, and the composition snapshot at the end of every edit.
#include "base/os/win32/exe/errdump/errapi.h"
#include "base/os/win32/ime/imeint.h"
#include "base/os/win32/ime/tsfint.h"
#include "base/os/win32/ime/tsfstore.h"
#include "base/os/win32/osinput.h"
#include "base/rtl/log.h"

#include <algorithm>

namespace {

constexpr unsigned WATCH_GROWTH = 10;
constexpr unsigned PAGE_CANDIDATES = 10;
constexpr unsigned PAGE_SIZE_SMALL = 9;
constexpr uint32_t PAGE_INDEX_MAX = 0x10000;
constexpr uint32_t LANG_PRIMARY_MASK = 0x3FF;
constexpr uint32_t LANG_KOREAN = 0x12;
constexpr uint32_t LANG_JAPANESE = 0x11;
constexpr uint32_t LANG_CHINESE = 0x04;

// A Simplified Chinese candidate list that wants no show flag, and a profile whose
// candidate windows take the other style.
constexpr OsGuid SIMPLIFIED_HIDDEN_LIST = {
    0x414AC301, 0x8D95, 0x43C8, {0x99, 0xD0, 0x3F, 0x25, 0xE4, 0x07, 0x69, 0x45}};
constexpr OsGuid PROFILE_OTHER_STYLE = {
    0x037B2C25, 0x480C, 0x4D7F, {0xB0, 0x27, 0xD6, 0xCA, 0x6B, 0x69, 0x78, 0x8A}};

class CUIElementSink;
class CProfileSink;
class CTextEditSink;
class CCompartmentWatcher;

struct CtfState {
    bool initialized = false;
    bool shuttingDown = false;
    bool enabled = false;
    bool systemUiAllowed = false;
    bool coInitialized = false;
    bool keystrokes = false;
    uint32_t clientId = 0;
    uint32_t emptyDoc = 0;
    uint32_t inputDoc = 0;
    uint32_t context = 0;
    bool candidateStyle = true;
    CTsfTextStore* store = nullptr;
    CUIElementSink* uiSink = nullptr;
    CProfileSink* profileSink = nullptr;
    CTextEditSink* editSink = nullptr;
    CCompartmentWatcher* watcher = nullptr;
};

CtfState& State() {
    static CtfState s_state;
    return s_state;
}

uint16_t CurrentLanguage(bool* readable = nullptr) {
    uint16_t language = 0;
    bool got = OsTsfGetCurrentLanguage(&language);
    if (readable)
        *readable = got;
    return got ? language : 0;
}

bool ReadOpen(const OsGuid& compartment, int32_t openValue) {
    OsVariant value;
    if (!OsTsfGetCompartmentValue(compartment, &value))
        return false;
    if (value.vt != VT_I4) {
        // The framework's value, not ours: report it and count the IME as closed.
        LogMsgA(2, "var.vt == VT_I4");
        return false;
    }
    return openValue ? value.value == openValue : value.value != 0;
}

bool IsOpen(uint32_t language) {
    if ((language & LANG_PRIMARY_MASK) == LANG_KOREAN)
        return ReadOpen(GUID_COMPARTMENT_KOREA_CONVMODE, 1);
    return ReadOpen(GUID_COMPARTMENT_KEYBOARD_OPENCLOSE, 0);
}

void PostStatus(uint32_t language) {
    if (!CtfMayPost(true))
        return;
    OsInputRecord record = {};
    record.type = OS_INPUT_IME_STATUS;
    record.x = 1;
    record.value = IsOpen(language) ? 1 : 0;
    record.flag = ImeLangFromLanguage(language);
    ImePostRecord(record);
}

// Reference counting shared by the sinks; the last release frees them.
template <class I> class TTsfSink : public I {
public:
    uint32_t AddRef() override { return ++m_refs; }

protected:
    uint32_t m_refs = 1;
};

template <class T> uint32_t ReleaseSink(T* sink, uint32_t* refs) {
    uint32_t left = --*refs;
    if (!left)
        TsfDestroy(sink);
    return left;
}

class CUIElementSink final : public TTsfSink<IOsUIElementSink> {
public:
    ~CUIElementSink() { ASSERTMSG(!m_ptm, "m_ptm == NULL"); }
    uint32_t Release() override { return ReleaseSink(this, &m_refs); }

    bool Advise() { return OsTsfAdviseUIElementSink(this, &m_ptm); }
    void Unadvise() {
        if (m_ptm)
            OsTsfUnadvise(m_ptm);
        m_ptm = 0;
    }
    uint32_t CurrentList() const { return m_current; }

    OsHResult BeginUIElement(uint32_t id, bool* show) override {
        if (!show)
            return E_INVALIDARG;
        *show = true;
        if (State().systemUiAllowed)
            return S_OK;
        switch (OsTsfGetUIElement(id)) {
        case OS_TSF_ELEMENT_CANDIDATES:
            *show = false;
            ++m_begun;
            m_showFlag = ShowFlag(id);
            break;
        case OS_TSF_ELEMENT_READING:
            *show = false;
            break;
        default:
            break;
        }
        return S_OK;
    }

    OsHResult UpdateUIElement(uint32_t id) override {
        if (State().systemUiAllowed)
            return S_OK;
        switch (OsTsfGetUIElement(id)) {
        case OS_TSF_ELEMENT_CANDIDATES:
            UpdateCandidates(id);
            break;
        case OS_TSF_ELEMENT_READING:
            UpdateReading(id);
            break;
        default:
            break;
        }
        return S_OK;
    }

    OsHResult EndUIElement(uint32_t id) override {
        if (State().systemUiAllowed)
            return S_OK;
        switch (OsTsfGetUIElement(id)) {
        case OS_TSF_ELEMENT_CANDIDATES:
            if (m_begun)
                --m_begun;
            if (!m_begun) {
                m_shown = false;
                if (CtfMayPost(false))
                    ImePostPayload(IME_MSG_CANDIDATE_CLOSE, nullptr);
            }
            break;
        case OS_TSF_ELEMENT_READING:
            m_readingOpen = false;
            if (CtfMayPost(false))
                ImePostPayload(IME_MSG_READING_CLOSE, nullptr);
            break;
        default:
            break;
        }
        return S_OK;
    }

private:
    static uint32_t ShowFlag(uint32_t id) {
        bool readable;
        uint16_t language = CurrentLanguage(&readable);
        if (!readable)
            return 0;
        uint32_t primary = language & LANG_PRIMARY_MASK;
        if (primary != LANG_CHINESE)
            return primary == LANG_JAPANESE ? 1 : 0;
        if (language < 0x800 || language > 0xBFF)
            return 1;
        OsGuid guid;
        return OsTsfCandidateGetGuid(id, &guid) && guid == SIMPLIFIED_HIDDEN_LIST ? 0 : 1;
    }

    static bool ReadPageIndex(uint32_t id, uint32_t count, TArray<uint32_t>* index) {
        uint32_t pages = 0;
        if (!OsTsfCandidateGetPageIndex(id, nullptr, 0, &pages))
            return false;
        // The page count is the IME's; a list has no more pages than candidates.
        if (pages > std::min(count + 1, PAGE_INDEX_MAX))
            return false;
        index->SetCount(pages);
        return !pages || OsTsfCandidateGetPageIndex(id, index->Ptr(), pages, &pages);
    }

    // Pages of nine, or of ten when the IME already shows ten on a page.
    static void Repaginate(uint32_t id) {
        uint32_t count = 0;
        TArray<uint32_t> index;
        if (!OsTsfCandidateGetCount(id, &count) || !ReadPageIndex(id, count, &index))
            return;
        count = std::min(count, PAGE_INDEX_MAX);
        uint32_t size = PAGE_SIZE_SMALL;
        for (unsigned page = 0; page < index.Count(); ++page) {
            uint32_t next = page + 1 < index.Count() ? index[page + 1] : count;
            if (next >= index[page] && next - index[page] >= PAGE_CANDIDATES)
                size = PAGE_CANDIDATES;
        }
        TArray<uint32_t> fresh;
        for (uint32_t start = 0; start < count; start += size)
            fresh.Add(start);
        OsTsfCandidateSetPageIndex(id, fresh.Ptr(), fresh.Count());
    }

    void UpdateCandidates(uint32_t id) {
        m_current = id;
        uint32_t flags = 0;
        if (OsTsfCandidateGetUpdatedFlags(id, &flags) && (flags & TF_CLUIE_PAGEINDEX))
            Repaginate(id);
        uint32_t count = 0;
        uint32_t selection = 0;
        uint32_t current = 0;
        TArray<uint32_t> index;
        if (!OsTsfCandidateGetCount(id, &count))
            return;
        if (!OsTsfCandidateGetSelection(id, &selection))
            selection = uint32_t(-1);
        if (!OsTsfCandidateGetCurrentPage(id, &current) || !ReadPageIndex(id, count, &index))
            return;
        uint32_t start = current < index.Count() ? index[current] : 0;
        uint32_t stop = current + 1 < index.Count() ? index[current + 1] : count;
        start = std::min(start, count);
        stop = std::min(std::max(stop, start), count);

        CImeCandidatePage page;
        char16_t text[IME_CANDIDATE_CHARS_MAX + 1];
        for (uint32_t i = start; i < stop && i - start < PAGE_CANDIDATES; ++i) {
            uint32_t length = 0;
            if (!OsTsfCandidateGetString(id, i, text, IME_CANDIDATE_CHARS_MAX, &length))
                length = 0;
            page.Add(text, std::min(length, IME_CANDIDATE_CHARS_MAX));
        }
        uint32_t pageSize = std::max(page.Strings(), PAGE_SIZE_SMALL);
        void* payload = page.Finish(m_showFlag, count, State().candidateStyle ? 1 : 0, selection,
                                    start, pageSize);
        if (!CtfMayPost(false)) {
            MemFree(payload);
            return;
        }
        ImePostPayload(m_shown ? IME_MSG_CANDIDATE_CHANGE : IME_MSG_CANDIDATE_OPEN, payload);
        m_shown = true;
    }

    void UpdateReading(uint32_t id) {
        char16_t chars[IME_READING_CHARS_MAX];
        uint32_t length = 0;
        if (!OsTsfReadingGetString(id, chars, IME_READING_CHARS_MAX, &length))
            return;
        length = std::min(length, IME_READING_CHARS_MAX);
        int32_t cursor = -1;
        if (!OsTsfReadingGetErrorIndex(id, &cursor) || cursor < 0 || uint32_t(cursor) >= length)
            cursor = -1;
        bool vertical = false;
        if (!OsTsfReadingIsVertical(id, &vertical))
            vertical = false;
        m_readingOpen = true;
        if (CtfMayPost(false))
            ImePostPayload(IME_MSG_READING_OPEN, ImeNewReading(!vertical, chars, length, cursor));
    }

    uint32_t m_ptm = 0; // advise cookie on the thread manager
    uint32_t m_current = 0;
    unsigned m_begun = 0;
    bool m_shown = false;
    uint32_t m_showFlag = 0;
    bool m_readingOpen = false;
};

class CProfileSink final : public TTsfSink<IOsProfileActivationSink> {
public:
    ~CProfileSink() { ASSERTMSG(!m_ptm, "m_ptm == NULL"); }
    uint32_t Release() override { return ReleaseSink(this, &m_refs); }

    bool Advise() { return OsTsfAdviseProfileSink(this, &m_ptm); }
    void Unadvise() {
        if (m_ptm)
            OsTsfUnadvise(m_ptm);
        m_ptm = 0;
    }

    OsHResult OnActivated(uint32_t profileType, uint16_t language, const OsGuid&,
                          const OsGuid& category, const OsGuid& profile, uint32_t,
                          uint32_t flags) override;

private:
    uint32_t m_ptm = 0;
};

class CTextEditSink final : public TTsfSink<IOsTextEditSink> {
public:
    ~CTextEditSink() { ASSERTMSG(!m_pic, "m_pic == NULL"); }
    uint32_t Release() override { return ReleaseSink(this, &m_refs); }

    bool Advise(uint32_t context) { return OsTsfAdviseTextEditSink(context, this, &m_pic); }
    void Unadvise() {
        if (m_pic)
            OsTsfUnadvise(m_pic);
        m_pic = 0;
    }

    OsHResult OnEndEdit(uint32_t context, const OsTsfRange* updated,
                        unsigned updatedCount) override {
        CtfState& state = State();
        if (state.store)
            state.store->OnEndEdit(context, updated, updatedCount);
        return S_OK;
    }

private:
    uint32_t m_pic = 0; // advise cookie on the context
};

// Watches compartments of the thread manager and reports each change to one callback.
class CCompartmentWatcher final : public TTsfSink<IOsCompartmentSink> {
    struct Watched {
        OsGuid compartment;
        uint32_t cookie;
    };

public:
    using Callback = void (*)(const OsGuid& compartment);

    explicit CCompartmentWatcher(Callback callback) : m_callback(callback) {
        m_watches.SetGrowChunk(WATCH_GROWTH);
    }
    uint32_t Release() override { return ReleaseSink(this, &m_refs); }

    void Watch(const OsGuid& compartment) {
        uint32_t cookie = 0;
        if (OsTsfAdviseCompartment(compartment, this, &cookie))
            m_watches.Add({compartment, cookie});
    }
    void UnwatchAll() {
        while (m_watches.Count())
            OsTsfUnadvise(m_watches.Pop().cookie);
    }
    // Each compartment is let go, fetched again and watched anew.
    void Rewatch() {
        TArray<Watched> old(m_watches);
        UnwatchAll();
        for (const Watched& watch : old)
            Watch(watch.compartment);
    }

    OsHResult OnChange(const OsGuid& compartment) override {
        m_callback(compartment);
        return S_OK;
    }

private:
    Callback m_callback;
    TArray<Watched> m_watches;
};

OsHResult CProfileSink::OnActivated(uint32_t profileType, uint16_t language, const OsGuid&,
                                    const OsGuid& category, const OsGuid& profile, uint32_t,
                                    uint32_t flags) {
    if (!(flags & TF_IPSINK_FLAG_ACTIVE) || !(category == GUID_TFCAT_TIP_KEYBOARD))
        return S_OK;
    CtfState& state = State();
    if (profileType == TF_PROFILETYPE_KEYBOARDLAYOUT) {
        PostStatus(0);
    } else if (profileType == TF_PROFILETYPE_INPUTPROCESSOR) {
        PostStatus(language);
        state.candidateStyle = !(profile == PROFILE_OTHER_STYLE);
        if (state.watcher)
            state.watcher->Rewatch();
    }
    return S_OK;
}

void OnCompartmentChange(const OsGuid& compartment) {
    uint16_t language = CurrentLanguage();
    if ((language & LANG_PRIMARY_MASK) == LANG_KOREAN &&
        !(compartment == GUID_COMPARTMENT_KOREA_CONVMODE))
        return;
    PostStatus(language);
}

void TerminateComposition() {
    CtfState& state = State();
    if (state.store)
        state.store->ClearComposing();
    if (state.context)
        OsTsfTerminateComposition(state.context);
}

void ReleaseEverything() {
    CtfState& state = State();
    if (state.editSink) {
        state.editSink->Unadvise();
        state.editSink->Release();
    }
    if (state.context)
        OsTsfReleaseContext(state.context);
    if (state.store)
        state.store->Release();
    if (state.inputDoc)
        OsTsfPopAll(state.inputDoc);
    if (state.emptyDoc)
        OsTsfReleaseDocumentMgr(state.emptyDoc);
    if (state.inputDoc)
        OsTsfReleaseDocumentMgr(state.inputDoc);
    if (state.uiSink) {
        state.uiSink->Unadvise();
        state.uiSink->Release();
    }
    if (state.profileSink) {
        state.profileSink->Unadvise();
        state.profileSink->Release();
    }
    if (state.watcher) {
        state.watcher->UnwatchAll();
        state.watcher->Release();
    }
    OsTsfDeactivate();
    OsTsfReleaseAll();
    if (state.coInitialized)
        OsTsfCoUninitialize();
    state = CtfState();
}

bool Setup() {
    CtfState& state = State();
    state.coInitialized = OsTsfCoInitialize();
    if (!OsTsfCreateThreadMgr() || !OsTsfCreateCategoryMgr())
        return false;
    state.keystrokes = OsTsfHasKeystrokeMgr();
    if (!OsTsfHasMessagePump() || !OsTsfCreateDisplayAttributeMgr())
        return false;
    if (!OsTsfCreateDocumentMgr(&state.emptyDoc) || !OsTsfCreateDocumentMgr(&state.inputDoc))
        return false;
    state.uiSink = TsfNew<CUIElementSink>();
    if (!state.uiSink->Advise() || !OsTsfCreateProfiles())
        return false;
    state.profileSink = TsfNew<CProfileSink>();
    return state.profileSink->Advise();
}

} // namespace

bool CtfMayPost(bool needsEnabled) {
    const CtfState& state = State();
    return !state.shuttingDown && (!needsEnabled || state.enabled);
}

bool CtfInitialize() {
    CtfState& state = State();
    if (state.initialized)
        return true;
    state.shuttingDown = false;
    if (!Setup()) {
        ReleaseEverything();
        return false;
    }
    state.initialized = true;
    return true;
}

void CtfSetWindow(uint32_t window) {
    CtfState& state = State();
    if (!state.initialized || state.store)
        return;
    if (!OsTsfActivateEx(TF_TMAE_UIELEMENTENABLEDONLY, &state.clientId))
        return;
    state.store = TsfNew<CTsfTextStore>(window);
    if (!OsTsfCreateContext(state.inputDoc, state.clientId, state.store, state.store,
                            &state.context)) {
        state.context = 0;
        return;
    }
    OsTsfPush(state.inputDoc, state.context);
    state.editSink = TsfNew<CTextEditSink>();
    state.editSink->Advise(state.context);
    state.watcher = TsfNew<CCompartmentWatcher>(&OnCompartmentChange);
    state.watcher->Watch(GUID_COMPARTMENT_KEYBOARD_OPENCLOSE);
    state.watcher->Watch(GUID_COMPARTMENT_KOREA_CONVMODE);
    OsTsfSetFocus(state.enabled ? state.inputDoc : state.emptyDoc);
}

void CtfShutdown() {
    CtfState& state = State();
    if (!state.initialized)
        return;
    state.shuttingDown = true;
    ReleaseEverything();
}

void CtfEnable() {
    CtfState& state = State();
    if (!state.initialized)
        return;
    OsTsfSetFocus(state.inputDoc);
    state.enabled = true;
    PostStatus(CurrentLanguage());
}

void CtfDisable() {
    CtfState& state = State();
    if (!state.initialized)
        return;
    OsTsfSetFocus(state.emptyDoc);
    state.enabled = false;
}

void CtfOnSetFocus() {
    CtfState& state = State();
    if (state.initialized)
        OsTsfSetFocus(state.enabled ? state.inputDoc : state.emptyDoc);
}

void CtfCloseCandidates() {
    CtfState& state = State();
    if (state.uiSink)
        OsTsfCandidateAbort(state.uiSink->CurrentList());
}

void CtfSelectCandidate(uint32_t index) {
    CtfState& state = State();
    if (state.uiSink)
        OsTsfCandidateSetSelection(state.uiSink->CurrentList(), index);
}

void CtfEndComposition() {
    TerminateComposition();
}

void CtfSetOwnUi(bool own) {
    CtfState& state = State();
    if (state.systemUiAllowed == !own)
        return;
    state.systemUiAllowed = !own;
    TerminateComposition();
}

void CtfSetText(const char16_t* text, unsigned count) {
    CtfState& state = State();
    if (state.store)
        state.store->SetOwnText(text, count);
}

void CtfSetSelection(int cursor, int a, int b) {
    CtfState& state = State();
    if (state.store)
        state.store->SetOwnSelection(cursor, a, b);
}

void CtfSetCandidateRect(int left, int top, int right, int bottom) {
    CtfState& state = State();
    if (state.store)
        state.store->SetCandidateRect(left, top, right, bottom);
}

bool CtfPeekMessage(OsWindowMsg* msg) {
    return OsTsfPeekMessage(msg);
}

int CtfGetMessage(OsWindowMsg* msg, bool* consumed) {
    CtfState& state = State();
    *consumed = false;
    int result = OsTsfGetMessage(msg);
    if (result <= 0 || !state.keystrokes)
        return result;
    bool tested = false;
    bool eaten = false;
    if (msg->message == WM_KEYDOWN) {
        *consumed = OsTsfTestKeyDown(msg->wParam, msg->lParam, &tested) && tested &&
                    OsTsfKeyDown(msg->wParam, msg->lParam, &eaten) && eaten;
    } else if (msg->message == WM_KEYUP) {
        *consumed = OsTsfTestKeyUp(msg->wParam, msg->lParam, &tested) && tested &&
                    OsTsfKeyUp(msg->wParam, msg->lParam, &eaten) && eaten;
    }
    return result;
}
