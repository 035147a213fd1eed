#include "platform/os/ostsf.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <map>
#include <set>
#include <string>
#include <vector>

namespace {

constexpr unsigned PAGE_INDEX_REPORT_MAX = 64;

enum AdviseKind { ADVISE_UI_ELEMENT, ADVISE_PROFILE, ADVISE_TEXT_EDIT, ADVISE_COMPARTMENT };

struct Advise {
    uint32_t cookie;
    AdviseKind kind;
    IOsUnknown* sink;
    OsGuid compartment;
    uint32_t context;
};

struct Element {
    uint32_t id;
    OsTsfElementKind kind;
    std::vector<std::u16string> strings;
    uint32_t selection;
    bool selectionReadable;
    std::vector<uint32_t> pageIndex;
    uint32_t currentPage;
    uint32_t updatedFlags;
    OsGuid guid;
    std::u16string reading;
    int32_t errorIndex;
    bool vertical;
};

struct Work {
    unsigned id;
    std::function<void(IOsTextStore*)> run;
};

class CFrameworkSink;

struct TsfContext {
    uint32_t handle;
    uint32_t docMgr;
    IOsTextStore* store;
    IOsCompositionSink* owner;
    CFrameworkSink* sink;
};

struct Atom {
    OsGuid guid;
    uint32_t atom;
    bool display;
    int32_t attr;
};

struct TsfState {
    bool present = false;
    uint32_t withheld = 0;
    unsigned coInit = 0;
    uint32_t managers = 0; // OsTsfScriptObject bits held
    bool active = false;
    uint32_t activationFlags = 0;
    uint32_t nextHandle = 1;
    std::vector<uint32_t> docMgrs;
    std::map<uint32_t, std::vector<uint32_t>> stacks; // contexts pushed on each manager
    uint32_t focus = 0;
    std::vector<TsfContext> contexts;
    std::vector<Advise> advises;
    std::vector<std::pair<OsGuid, OsVariant>> compartments;
    std::vector<Atom> atoms;
    uint32_t nextAtom = 1;
    uint16_t language = 0x0409;
    bool languageReadable = true;
    std::vector<OsTsfPropertyPiece> property;
    std::vector<Element> elements;
    uint32_t nextElement = 1;
    std::set<uint32_t> eaten;
    std::map<const void*, size_t> globals;
    std::deque<Work> work;
    unsigned nextWork = 1;
    OsTsfScriptCalls calls = {};
};

TsfState& GetTsfState() {
    static TsfState s_state;
    return s_state;
}

// The framework's sink on a text store: lock grants run the scripted work in order.
class CFrameworkSink final : public IOsTextStoreSink {
public:
    explicit CFrameworkSink(IOsTextStore* store) : m_store(store) {}
    uint32_t AddRef() override { return ++m_refs; }
    uint32_t Release() override {
        uint32_t refs = --m_refs;
        if (!refs)
            delete this;
        return refs;
    }
    OsHResult OnTextChange(uint32_t, const OsTsTextChange&) override {
        ++GetTsfState().calls.textChanges;
        return S_OK;
    }
    OsHResult OnSelectionChange() override {
        ++GetTsfState().calls.selectionChanges;
        return S_OK;
    }
    OsHResult OnLayoutChange(uint32_t, uint32_t) override {
        ++GetTsfState().calls.layoutChanges;
        return S_OK;
    }
    OsHResult OnLockGranted(uint32_t) override {
        TsfState& state = GetTsfState();
        ++state.calls.lockGrants;
        if (state.work.empty())
            return S_OK;
        Work work = std::move(state.work.front());
        state.work.pop_front();
        if (work.run)
            work.run(m_store);
        return S_OK;
    }
    bool HasServices() override { return true; }

private:
    IOsTextStore* m_store;
    uint32_t m_refs = 1;
};

bool Make(uint32_t object) {
    TsfState& state = GetTsfState();
    if (!state.present || !state.coInit || (state.withheld & object))
        return false;
    state.managers |= object;
    return true;
}

bool Held(uint32_t object) {
    return (GetTsfState().managers & object) != 0;
}

TsfContext* FindTsfContext(uint32_t handle) {
    for (TsfContext& context : GetTsfState().contexts) {
        if (context.handle == handle)
            return &context;
    }
    return nullptr;
}

TsfContext* NewestContext() {
    TsfState& state = GetTsfState();
    return state.contexts.empty() ? nullptr : &state.contexts.back();
}

Element* FindElement(uint32_t id) {
    for (Element& element : GetTsfState().elements) {
        if (element.id == id)
            return &element;
    }
    return nullptr;
}

Element* FindCandidates(uint32_t id) {
    Element* element = FindElement(id);
    return element && element->kind == OS_TSF_ELEMENT_CANDIDATES ? element : nullptr;
}

Element* FindReading(uint32_t id) {
    Element* element = FindElement(id);
    return element && element->kind == OS_TSF_ELEMENT_READING ? element : nullptr;
}

bool AddAdvise(AdviseKind kind, IOsUnknown* sink, const OsGuid& compartment, uint32_t context,
               uint32_t* cookie) {
    TsfState& state = GetTsfState();
    if (!sink || !cookie || !Held(OS_TSF_THREAD_MGR))
        return false;
    sink->AddRef();
    *cookie = state.nextHandle++;
    state.advises.push_back({*cookie, kind, sink, compartment, context});
    return true;
}

std::vector<IOsUnknown*> SinksOf(AdviseKind kind) {
    std::vector<IOsUnknown*> sinks;
    for (const Advise& advise : GetTsfState().advises) {
        if (advise.kind == kind)
            sinks.push_back(advise.sink);
    }
    return sinks;
}

void FillCandidates(Element* element, const OsTsfScriptCandidates& list) {
    element->strings.clear();
    for (uint32_t i = 0; i < list.count; ++i)
        element->strings.push_back(list.strings[i]);
    element->selection = list.selection;
    element->selectionReadable = list.selectionReadable;
    element->pageIndex.assign(list.pageIndex,
                              list.pageIndex + (list.pageIndex ? list.pageCount : 0));
    element->currentPage = list.currentPage;
    element->updatedFlags = list.updatedFlags;
    element->guid = list.guid;
}

bool CopyString(const std::u16string& text, char16_t* buf, uint32_t chars, uint32_t* length) {
    if (length)
        *length = uint32_t(text.size());
    if (buf && chars)
        std::memcpy(buf, text.data(), std::min<size_t>(text.size(), chars) * 2);
    return true;
}

bool Eaten(uint32_t wParam, bool* eaten) {
    if (!eaten || !Held(OS_TSF_KEYSTROKE_MGR))
        return false;
    *eaten = GetTsfState().eaten.count(wParam) != 0;
    return true;
}

} // namespace

bool OsTsfCoInitialize() {
    ++GetTsfState().coInit;
    return true;
}

void OsTsfCoUninitialize() {
    TsfState& state = GetTsfState();
    if (state.coInit)
        --state.coInit;
}

bool OsTsfCreateThreadMgr() {
    return Make(OS_TSF_THREAD_MGR);
}

bool OsTsfCreateCategoryMgr() {
    return Make(OS_TSF_CATEGORY_MGR);
}

bool OsTsfHasKeystrokeMgr() {
    return Held(OS_TSF_THREAD_MGR) && Make(OS_TSF_KEYSTROKE_MGR);
}

bool OsTsfHasMessagePump() {
    return Held(OS_TSF_THREAD_MGR) && Make(OS_TSF_MESSAGE_PUMP);
}

bool OsTsfCreateDisplayAttributeMgr() {
    return Make(OS_TSF_DISPLAY_ATTRIBUTE_MGR);
}

bool OsTsfCreateProfiles() {
    return Make(OS_TSF_PROFILES);
}

void OsTsfReleaseAll() {
    GetTsfState().managers = 0;
}

bool OsTsfActivateEx(uint32_t flags, uint32_t* clientId) {
    TsfState& state = GetTsfState();
    if (!Held(OS_TSF_THREAD_MGR) || !clientId)
        return false;
    state.active = true;
    state.activationFlags = flags;
    *clientId = 0x4000 + state.nextHandle++;
    return true;
}

void OsTsfDeactivate() {
    GetTsfState().active = false;
}

bool OsTsfCreateDocumentMgr(uint32_t* docMgr) {
    TsfState& state = GetTsfState();
    if (!Held(OS_TSF_THREAD_MGR) || (state.withheld & OS_TSF_DOCUMENT_MGR) || !docMgr)
        return false;
    *docMgr = state.nextHandle++;
    state.docMgrs.push_back(*docMgr);
    return true;
}

void OsTsfReleaseDocumentMgr(uint32_t docMgr) {
    TsfState& state = GetTsfState();
    state.docMgrs.erase(std::remove(state.docMgrs.begin(), state.docMgrs.end(), docMgr),
                        state.docMgrs.end());
    state.stacks.erase(docMgr);
    if (state.focus == docMgr)
        state.focus = 0;
}

bool OsTsfSetFocus(uint32_t docMgr) {
    TsfState& state = GetTsfState();
    if (!Held(OS_TSF_THREAD_MGR))
        return false;
    if (docMgr &&
        std::find(state.docMgrs.begin(), state.docMgrs.end(), docMgr) == state.docMgrs.end())
        return false;
    state.focus = docMgr;
    return true;
}

bool OsTsfCreateContext(uint32_t docMgr, uint32_t, IOsTextStore* store, IOsCompositionSink* owner,
                        uint32_t* context) {
    TsfState& state = GetTsfState();
    if (!store || !context ||
        std::find(state.docMgrs.begin(), state.docMgrs.end(), docMgr) == state.docMgrs.end())
        return false;
    CFrameworkSink* sink = new CFrameworkSink(store);
    if (store->AdviseSink(IID_ITextStoreACPSink, sink, 0xFFFFFFFF) != S_OK) {
        sink->Release();
        return false;
    }
    store->AddRef();
    if (owner)
        owner->AddRef();
    *context = state.nextHandle++;
    state.contexts.push_back({*context, docMgr, store, owner, sink});
    return true;
}

bool OsTsfPush(uint32_t docMgr, uint32_t context) {
    TsfState& state = GetTsfState();
    if (!FindTsfContext(context) ||
        std::find(state.docMgrs.begin(), state.docMgrs.end(), docMgr) == state.docMgrs.end())
        return false;
    state.stacks[docMgr].push_back(context);
    return true;
}

void OsTsfPopAll(uint32_t docMgr) {
    GetTsfState().stacks.erase(docMgr);
}

void OsTsfReleaseContext(uint32_t handle) {
    TsfState& state = GetTsfState();
    auto found =
        std::find_if(state.contexts.begin(), state.contexts.end(),
                     [handle](const TsfContext& context) { return context.handle == handle; });
    if (found == state.contexts.end())
        return;
    TsfContext context = *found;
    state.contexts.erase(found);
    context.store->UnadviseSink(context.sink);
    context.sink->Release();
    context.store->Release();
    if (context.owner)
        context.owner->Release();
}

bool OsTsfTerminateComposition(uint32_t context) {
    if (!FindTsfContext(context))
        return false;
    ++GetTsfState().calls.terminations;
    return true;
}

bool OsTsfAdviseUIElementSink(IOsUIElementSink* sink, uint32_t* cookie) {
    return AddAdvise(ADVISE_UI_ELEMENT, sink, GUID_NULL, 0, cookie);
}

bool OsTsfAdviseProfileSink(IOsProfileActivationSink* sink, uint32_t* cookie) {
    return AddAdvise(ADVISE_PROFILE, sink, GUID_NULL, 0, cookie);
}

bool OsTsfAdviseTextEditSink(uint32_t context, IOsTextEditSink* sink, uint32_t* cookie) {
    if (!FindTsfContext(context))
        return false;
    return AddAdvise(ADVISE_TEXT_EDIT, sink, GUID_NULL, context, cookie);
}

bool OsTsfAdviseCompartment(const OsGuid& compartment, IOsCompartmentSink* sink, uint32_t* cookie) {
    return AddAdvise(ADVISE_COMPARTMENT, sink, compartment, 0, cookie);
}

bool OsTsfUnadvise(uint32_t cookie) {
    TsfState& state = GetTsfState();
    auto found = std::find_if(state.advises.begin(), state.advises.end(),
                              [cookie](const Advise& advise) { return advise.cookie == cookie; });
    if (found == state.advises.end())
        return false;
    IOsUnknown* sink = found->sink;
    state.advises.erase(found);
    sink->Release();
    return true;
}

bool OsTsfGetCompartmentValue(const OsGuid& compartment, OsVariant* value) {
    TsfState& state = GetTsfState();
    if (!Held(OS_TSF_THREAD_MGR) || !value)
        return false;
    *value = {VT_EMPTY, 0};
    for (const auto& [guid, stored] : state.compartments) {
        if (guid == compartment)
            *value = stored;
    }
    return true;
}

bool OsTsfGetGuid(uint32_t atom, OsGuid* guid) {
    if (!Held(OS_TSF_CATEGORY_MGR) || !guid)
        return false;
    for (const Atom& entry : GetTsfState().atoms) {
        if (entry.atom == atom) {
            *guid = entry.guid;
            return true;
        }
    }
    return false;
}

bool OsTsfRegisterGuid(const OsGuid& guid, uint32_t* atom) {
    TsfState& state = GetTsfState();
    if (!Held(OS_TSF_CATEGORY_MGR) || !atom)
        return false;
    for (const Atom& entry : state.atoms) {
        if (entry.guid == guid) {
            *atom = entry.atom;
            return true;
        }
    }
    *atom = state.nextAtom++;
    state.atoms.push_back({guid, *atom, false, 0});
    return true;
}

bool OsTsfGetDisplayAttribute(const OsGuid& guid, int32_t* attr) {
    if (!Held(OS_TSF_DISPLAY_ATTRIBUTE_MGR) || !attr)
        return false;
    for (const Atom& entry : GetTsfState().atoms) {
        if (entry.display && entry.guid == guid) {
            *attr = entry.attr;
            return true;
        }
    }
    return false;
}

bool OsTsfGetCurrentLanguage(uint16_t* language) {
    TsfState& state = GetTsfState();
    if (!Held(OS_TSF_PROFILES) || !state.languageReadable || !language)
        return false;
    *language = state.language;
    return true;
}

unsigned OsTsfGetPropertyPieces(uint32_t context, const OsGuid& property, const OsTsfRange& range,
                                OsTsfPropertyPiece* pieces, unsigned max) {
    TsfState& state = GetTsfState();
    if (!FindTsfContext(context) || !(property == GUID_PROP_ATTRIBUTE) || range.length <= 0)
        return 0;
    std::vector<OsTsfPropertyPiece> sorted = state.property;
    std::sort(sorted.begin(), sorted.end(),
              [](const auto& a, const auto& b) { return a.start < b.start; });
    std::vector<OsTsfPropertyPiece> out;
    int32_t position = range.start;
    int32_t end = range.start + range.length;
    for (const OsTsfPropertyPiece& piece : sorted) {
        int32_t from = std::max(piece.start, position);
        int32_t to = std::min(piece.start + piece.length, end);
        if (from >= to)
            continue;
        if (from > position)
            out.push_back({position, from - position, {VT_EMPTY, 0}});
        out.push_back({from, to - from, piece.value});
        position = to;
    }
    if (position < end)
        out.push_back({position, end - position, {VT_EMPTY, 0}});
    for (unsigned i = 0; i < out.size() && i < max; ++i)
        pieces[i] = out[i];
    return unsigned(out.size());
}

OsTsfElementKind OsTsfGetUIElement(uint32_t id) {
    Element* element = FindElement(id);
    return element ? element->kind : OS_TSF_ELEMENT_NONE;
}

bool OsTsfCandidateGetCount(uint32_t id, uint32_t* count) {
    Element* element = FindCandidates(id);
    if (!element || !count)
        return false;
    *count = uint32_t(element->strings.size());
    return true;
}

bool OsTsfCandidateGetSelection(uint32_t id, uint32_t* index) {
    Element* element = FindCandidates(id);
    if (!element || !index || !element->selectionReadable)
        return false;
    *index = element->selection;
    return true;
}

bool OsTsfCandidateGetCurrentPage(uint32_t id, uint32_t* page) {
    Element* element = FindCandidates(id);
    if (!element || !page)
        return false;
    *page = element->currentPage;
    return true;
}

bool OsTsfCandidateGetPageIndex(uint32_t id, uint32_t* index, uint32_t size, uint32_t* pageCount) {
    Element* element = FindCandidates(id);
    if (!element || !pageCount)
        return false;
    *pageCount = uint32_t(element->pageIndex.size());
    if (index) {
        if (size < element->pageIndex.size())
            return false;
        std::copy(element->pageIndex.begin(), element->pageIndex.end(), index);
    }
    return true;
}

bool OsTsfCandidateSetPageIndex(uint32_t id, const uint32_t* index, uint32_t pageCount) {
    Element* element = FindCandidates(id);
    if (!element || (!index && pageCount))
        return false;
    element->pageIndex.assign(index, index + pageCount);
    ++GetTsfState().calls.pageIndexSets;
    return true;
}

bool OsTsfCandidateGetString(uint32_t id, uint32_t index, char16_t* buf, uint32_t chars,
                             uint32_t* length) {
    Element* element = FindCandidates(id);
    if (!element || index >= element->strings.size())
        return false;
    return CopyString(element->strings[index], buf, chars, length);
}

bool OsTsfCandidateGetUpdatedFlags(uint32_t id, uint32_t* flags) {
    Element* element = FindCandidates(id);
    if (!element || !flags)
        return false;
    *flags = element->updatedFlags;
    return true;
}

bool OsTsfCandidateGetGuid(uint32_t id, OsGuid* guid) {
    Element* element = FindCandidates(id);
    if (!element || !guid)
        return false;
    *guid = element->guid;
    return true;
}

bool OsTsfCandidateSetSelection(uint32_t id, uint32_t index) {
    Element* element = FindCandidates(id);
    if (!element || index >= element->strings.size())
        return false;
    element->selection = index;
    TsfState& state = GetTsfState();
    ++state.calls.selections;
    state.calls.lastSelection = index;
    return true;
}

bool OsTsfCandidateAbort(uint32_t id) {
    if (!FindCandidates(id))
        return false;
    ++GetTsfState().calls.aborts;
    return true;
}

bool OsTsfReadingGetString(uint32_t id, char16_t* buf, uint32_t chars, uint32_t* length) {
    Element* element = FindReading(id);
    return element && CopyString(element->reading, buf, chars, length);
}

bool OsTsfReadingGetErrorIndex(uint32_t id, int32_t* index) {
    Element* element = FindReading(id);
    if (!element || !index || element->errorIndex < 0)
        return false;
    *index = element->errorIndex;
    return true;
}

bool OsTsfReadingIsVertical(uint32_t id, bool* vertical) {
    Element* element = FindReading(id);
    if (!element || !vertical)
        return false;
    *vertical = element->vertical;
    return true;
}

bool OsTsfPeekMessage(OsWindowMsg* msg) {
    return Held(OS_TSF_MESSAGE_PUMP) && OsWinPeekMessage(msg);
}

int OsTsfGetMessage(OsWindowMsg* msg) {
    if (!Held(OS_TSF_MESSAGE_PUMP))
        return -1;
    return OsWinGetMessage(msg);
}

bool OsTsfTestKeyDown(uint32_t wParam, uint32_t, bool* eaten) {
    return Eaten(wParam, eaten);
}

bool OsTsfKeyDown(uint32_t wParam, uint32_t, bool* eaten) {
    return Eaten(wParam, eaten);
}

bool OsTsfTestKeyUp(uint32_t wParam, uint32_t, bool* eaten) {
    return Eaten(wParam, eaten);
}

bool OsTsfKeyUp(uint32_t wParam, uint32_t, bool* eaten) {
    return Eaten(wParam, eaten);
}

void* OsTsfGlobalAlloc(size_t bytes) {
    TsfState& state = GetTsfState();
    if (state.withheld & OS_TSF_GLOBAL_MEMORY)
        return nullptr;
    void* global = std::calloc(1, bytes ? bytes : 1);
    if (global)
        state.globals[global] = bytes;
    return global;
}

size_t OsTsfGlobalSize(const void* global) {
    TsfState& state = GetTsfState();
    auto found = state.globals.find(global);
    return found == state.globals.end() ? 0 : found->second;
}

void OsTsfGlobalFree(void* global) {
    TsfState& state = GetTsfState();
    if (state.globals.erase(global))
        std::free(global);
}

void OsTsfScriptReset() {
    TsfState& state = GetTsfState();
    for (auto& [global, bytes] : state.globals)
        std::free(const_cast<void*>(global));
    state = TsfState();
}

void OsTsfScriptInstall() {
    GetTsfState().present = true;
}

void OsTsfScriptWithhold(uint32_t objects) {
    GetTsfState().withheld = objects;
}

bool OsTsfScriptActive() {
    return GetTsfState().active;
}

uint32_t OsTsfScriptActivationFlags() {
    return GetTsfState().activationFlags;
}

uint32_t OsTsfScriptFocus() {
    return GetTsfState().focus;
}

bool OsTsfScriptFocusHasContext() {
    TsfState& state = GetTsfState();
    auto found = state.stacks.find(state.focus);
    return found != state.stacks.end() && !found->second.empty();
}

unsigned OsTsfScriptLiveObjects() {
    TsfState& state = GetTsfState();
    unsigned managers = 0;
    for (uint32_t bits = state.managers; bits; bits &= bits - 1)
        ++managers;
    return managers +
           unsigned(state.docMgrs.size() + state.contexts.size() + state.advises.size()) +
           (state.active ? 1 : 0) + state.coInit;
}

IOsTextStore* OsTsfScriptStore() {
    TsfContext* context = NewestContext();
    return context ? context->store : nullptr;
}

OsHResult OsTsfScriptLock(uint32_t flags, std::function<void(IOsTextStore*)> work,
                          OsHResult* session) {
    TsfState& state = GetTsfState();
    TsfContext* context = NewestContext();
    if (!context)
        return E_FAIL;
    unsigned id = state.nextWork++;
    state.work.push_back({id, std::move(work)});
    OsHResult ignored;
    OsHResult result = context->store->RequestLock(flags, session ? session : &ignored);
    if ((session ? *session : ignored) != TS_S_ASYNC) {
        // A refused request never runs.
        auto found = std::find_if(state.work.begin(), state.work.end(),
                                  [id](const Work& entry) { return entry.id == id; });
        if (found != state.work.end())
            state.work.erase(found);
    }
    return result;
}

bool OsTsfScriptStartComposition(bool* accepted) {
    TsfContext* context = NewestContext();
    if (!context || !context->owner)
        return false;
    bool accept = false;
    context->owner->OnStartComposition(&accept);
    if (accepted)
        *accepted = accept;
    return true;
}

bool OsTsfScriptUpdateComposition(const OsTsfRange& view, const OsTsfRange& updated) {
    TsfContext* context = NewestContext();
    if (!context || !context->owner)
        return false;
    context->owner->OnUpdateComposition(view, &updated);
    return true;
}

bool OsTsfScriptEndComposition(const OsTsfRange& view) {
    TsfContext* context = NewestContext();
    if (!context || !context->owner)
        return false;
    context->owner->OnEndComposition(view);
    return true;
}

uint32_t OsTsfScriptBeginCandidates(const OsTsfScriptCandidates& list, bool* show) {
    TsfState& state = GetTsfState();
    Element element = {};
    element.id = state.nextElement++;
    element.kind = OS_TSF_ELEMENT_CANDIDATES;
    FillCandidates(&element, list);
    state.elements.push_back(element);
    bool shown = true;
    for (IOsUnknown* sink : SinksOf(ADVISE_UI_ELEMENT))
        static_cast<IOsUIElementSink*>(sink)->BeginUIElement(element.id, &shown);
    if (show)
        *show = shown;
    return element.id;
}

bool OsTsfScriptUpdateCandidates(uint32_t id, const OsTsfScriptCandidates& list) {
    Element* element = FindCandidates(id);
    if (!element)
        return false;
    FillCandidates(element, list);
    for (IOsUnknown* sink : SinksOf(ADVISE_UI_ELEMENT))
        static_cast<IOsUIElementSink*>(sink)->UpdateUIElement(id);
    return true;
}

uint32_t OsTsfScriptBeginReading(const char16_t* reading, int32_t errorIndex, bool vertical,
                                 bool* show) {
    TsfState& state = GetTsfState();
    Element element = {};
    element.id = state.nextElement++;
    element.kind = OS_TSF_ELEMENT_READING;
    element.reading = reading ? reading : u"";
    element.errorIndex = errorIndex;
    element.vertical = vertical;
    state.elements.push_back(element);
    bool shown = true;
    for (IOsUnknown* sink : SinksOf(ADVISE_UI_ELEMENT))
        static_cast<IOsUIElementSink*>(sink)->BeginUIElement(element.id, &shown);
    if (show)
        *show = shown;
    return element.id;
}

bool OsTsfScriptUpdateReading(uint32_t id, const char16_t* reading, int32_t errorIndex,
                              bool vertical) {
    Element* element = FindReading(id);
    if (!element)
        return false;
    element->reading = reading ? reading : u"";
    element->errorIndex = errorIndex;
    element->vertical = vertical;
    for (IOsUnknown* sink : SinksOf(ADVISE_UI_ELEMENT))
        static_cast<IOsUIElementSink*>(sink)->UpdateUIElement(id);
    return true;
}

bool OsTsfScriptEndElement(uint32_t id) {
    TsfState& state = GetTsfState();
    if (!FindElement(id))
        return false;
    for (IOsUnknown* sink : SinksOf(ADVISE_UI_ELEMENT))
        static_cast<IOsUIElementSink*>(sink)->EndUIElement(id);
    state.elements.erase(std::remove_if(state.elements.begin(), state.elements.end(),
                                        [id](const Element& element) { return element.id == id; }),
                         state.elements.end());
    return true;
}

void OsTsfScriptGetPageIndex(uint32_t id, uint32_t* index, uint32_t* pageCount) {
    *pageCount = 0;
    Element* element = FindCandidates(id);
    if (!element)
        return;
    *pageCount = uint32_t(std::min<size_t>(element->pageIndex.size(), PAGE_INDEX_REPORT_MAX));
    std::copy(element->pageIndex.begin(), element->pageIndex.begin() + *pageCount, index);
}

bool OsTsfScriptSetCompartment(const OsGuid& compartment, const OsVariant& value) {
    TsfState& state = GetTsfState();
    bool stored = false;
    for (auto& [guid, held] : state.compartments) {
        if (guid == compartment) {
            held = value;
            stored = true;
        }
    }
    if (!stored)
        state.compartments.push_back({compartment, value});
    std::vector<IOsUnknown*> sinks;
    for (const Advise& advise : state.advises) {
        if (advise.kind == ADVISE_COMPARTMENT && advise.compartment == compartment)
            sinks.push_back(advise.sink);
    }
    for (IOsUnknown* sink : sinks)
        static_cast<IOsCompartmentSink*>(sink)->OnChange(compartment);
    return !sinks.empty();
}

void OsTsfScriptSetLanguage(uint16_t language, bool readable) {
    TsfState& state = GetTsfState();
    state.language = language;
    state.languageReadable = readable;
}

bool OsTsfScriptActivateProfile(uint32_t profileType, uint16_t language, const OsGuid& category,
                                const OsGuid& profile, uint32_t flags) {
    TsfState& state = GetTsfState();
    if (flags & TF_IPSINK_FLAG_ACTIVE)
        state.language = language;
    std::vector<IOsUnknown*> sinks = SinksOf(ADVISE_PROFILE);
    for (IOsUnknown* sink : sinks) {
        static_cast<IOsProfileActivationSink*>(sink)->OnActivated(profileType, language, GUID_NULL,
                                                                  category, profile, 0, flags);
    }
    return !sinks.empty();
}

uint32_t OsTsfScriptDisplayAttribute(const OsGuid& guid, int32_t attr) {
    TsfState& state = GetTsfState();
    for (Atom& entry : state.atoms) {
        if (entry.guid == guid) {
            entry.display = true;
            entry.attr = attr;
            return entry.atom;
        }
    }
    state.atoms.push_back({guid, state.nextAtom, true, attr});
    return state.nextAtom++;
}

void OsTsfScriptSetProperty(const OsTsfPropertyPiece* pieces, unsigned count) {
    GetTsfState().property.assign(pieces, pieces + count);
}

bool OsTsfScriptEndEdit(const OsTsfRange* updated, unsigned count) {
    TsfContext* context = NewestContext();
    if (!context)
        return false;
    uint32_t handle = context->handle;
    std::vector<IOsUnknown*> sinks;
    for (const Advise& advise : GetTsfState().advises) {
        if (advise.kind == ADVISE_TEXT_EDIT && advise.context == handle)
            sinks.push_back(advise.sink);
    }
    for (IOsUnknown* sink : sinks)
        static_cast<IOsTextEditSink*>(sink)->OnEndEdit(handle, updated, count);
    return !sinks.empty();
}

void OsTsfScriptEatKey(uint32_t vk, bool eaten) {
    TsfState& state = GetTsfState();
    if (eaten)
        state.eaten.insert(vk);
    else
        state.eaten.erase(vk);
}

OsTsfScriptCalls OsTsfScriptGetCalls() {
    return GetTsfState().calls;
}
