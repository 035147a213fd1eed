#include "base/os/win32/ime/tsfstore.h"

#include "base/os/win32/ime/imeint.h"
#include "base/os/win32/osinput.h"
#include "base/rtl/bytes.h"

#include <algorithm>
#include <cstring>

namespace {

constexpr unsigned STORE_TEXT_GROWTH = 256;
constexpr unsigned COMPOSITION_COPY_CHARS = 255;
constexpr unsigned CLASS_CHARS = 256;
constexpr uint8_t CLASS_OTHER = 6;
constexpr int32_t TEXT_CHARS_MAX = 0x10000; // the framework's text never outgrows an edit control
constexpr unsigned PROPERTY_PIECES_MAX = 4096;

// The formatted text of a range, as CF_UNICODETEXT in global memory.
class CTsfDataObject final : public IOsDataObject {
public:
    CTsfDataObject(void* global, size_t bytes) : m_global(global), m_bytes(bytes) {}
    ~CTsfDataObject() { OsTsfGlobalFree(m_global); }

    uint32_t AddRef() override { return ++m_refs; }
    uint32_t Release() override {
        uint32_t refs = --m_refs;
        if (!refs)
            TsfDestroy(this);
        return refs;
    }

    OsHResult GetData(const OsFormatEtc& format, OsStgMedium* medium) override {
        if (format.format != CF_UNICODETEXT || !(format.tymed & TYMED_HGLOBAL) || !medium)
            return E_INVALIDARG;
        void* global = OsTsfGlobalAlloc(m_bytes);
        if (!global)
            return E_OUTOFMEMORY;
        OsStgMedium filled = {TYMED_HGLOBAL, global};
        OsHResult result = GetDataHere(format, &filled);
        if (result != S_OK) {
            OsTsfGlobalFree(global);
            return result;
        }
        *medium = filled;
        return S_OK;
    }
    OsHResult GetDataHere(const OsFormatEtc& format, OsStgMedium* medium) override {
        if (format.format != CF_UNICODETEXT)
            return DV_E_CLIPFORMAT;
        if (!medium || !(medium->tymed & TYMED_HGLOBAL))
            return DV_E_TYMED;
        if (OsTsfGlobalSize(medium->global) < m_bytes)
            return STG_E_MEDIUMFULL;
        if (m_bytes)
            std::memcpy(medium->global, m_global, m_bytes);
        return S_OK;
    }
    OsHResult QueryGetData(const OsFormatEtc& format) override {
        if (format.aspect != DVASPECT_CONTENT)
            return DV_E_DVASPECT;
        if (format.format == CF_UNICODETEXT && (format.tymed & TYMED_HGLOBAL))
            return S_OK;
        return DV_E_TYMED;
    }
    OsHResult GetCanonicalFormatEtc(const OsFormatEtc& in, OsFormatEtc* out) override {
        if (!out)
            return E_INVALIDARG;
        *out = in;
        out->targetDevice = false;
        return DATA_S_SAMEFORMATETC;
    }
    OsHResult SetData(const OsFormatEtc&, OsStgMedium*, bool) override { return E_NOTIMPL; }
    OsHResult EnumFormatEtc(uint32_t) override { return E_NOTIMPL; }
    OsHResult DAdvise(const OsFormatEtc&, uint32_t, uint32_t*) override { return E_NOTIMPL; }
    OsHResult DUnadvise(uint32_t) override { return E_NOTIMPL; }
    OsHResult EnumDAdvise() override { return E_NOTIMPL; }

private:
    uint32_t m_refs = 1;
    void* m_global;
    size_t m_bytes;
};

int32_t Clamp(int32_t value, int32_t low, int32_t high) {
    return std::min(std::max(value, low), high);
}

} // namespace

CTsfTextStore::CTsfTextStore(uint32_t window) : m_window(window) {
    m_text.SetGrowChunk(STORE_TEXT_GROWTH);
    m_text.Add(0);
    uint32_t nullAtom = 0;
    if (!OsTsfRegisterGuid(GUID_NULL, &nullAtom))
        nullAtom = 0;
    m_attrs[0] = {GUID_PROP_MODEBIAS, {VT_I4, int32_t(nullAtom)}, false};
    m_attrs[1] = {TSATTRID_Text_Orientation, {VT_I4, 0}, false};
    m_attrs[2] = {TSATTRID_Text_VerticalWriting, {VT_BOOL, 0}, false};
}

CTsfTextStore::~CTsfTextStore() {
    if (m_sink)
        m_sink->Release();
}

uint32_t CTsfTextStore::AddRef() {
    return ++m_refs;
}

uint32_t CTsfTextStore::Release() {
    uint32_t refs = --m_refs;
    if (!refs)
        TsfDestroy(this);
    return refs;
}

OsHResult CTsfTextStore::AdviseSink(const OsGuid& iid, IOsTextStoreSink* sink, uint32_t mask) {
    if (!sink || !(iid == IID_ITextStoreACPSink))
        return E_INVALIDARG;
    if (sink == m_sink) {
        m_sinkMask = mask;
        return S_OK;
    }
    if (m_sink)
        return CONNECT_E_ADVISELIMIT;
    sink->AddRef();
    m_sink = sink;
    m_sinkMask = mask;
    m_sinkServices = sink->HasServices();
    return S_OK;
}

OsHResult CTsfTextStore::UnadviseSink(IOsTextStoreSink* sink) {
    if (!sink || sink != m_sink)
        return CONNECT_E_NOCONNECTION;
    m_sink->Release();
    m_sink = nullptr;
    m_sinkMask = 0;
    m_sinkServices = false;
    return S_OK;
}

OsHResult CTsfTextStore::RequestLock(uint32_t flags, OsHResult* session) {
    if (!m_sink)
        return E_UNEXPECTED;
    if (!session)
        return E_INVALIDARG;
    if (!m_locked) {
        m_locked = true;
        m_lockFlags = flags & TS_LF_READWRITE;
        *session = m_sink->OnLockGranted(m_lockFlags);
        Unlock();
        return S_OK;
    }
    if (flags & TS_LF_SYNC) {
        *session = TS_E_SYNCHRONOUS;
        return S_OK;
    }
    if ((flags & TS_LF_READWRITE) == TS_LF_READWRITE && m_lockFlags == TS_LF_READ) {
        m_queuedWrite = true;
        *session = TS_S_ASYNC;
        return S_OK;
    }
    *session = E_FAIL;
    return E_FAIL;
}

void CTsfTextStore::Unlock() {
    m_locked = false;
    m_lockFlags = 0;
    if (m_queuedWrite) {
        m_queuedWrite = false;
        OsHResult session;
        RequestLock(TS_LF_READWRITE, &session);
    }
    if (m_layoutPending) {
        m_layoutPending = false;
        if (m_sink)
            m_sink->OnLayoutChange(TS_LC_CHANGE, 0);
    }
}

OsHResult CTsfTextStore::GetStatus(OsTsStatus* status) {
    if (!status)
        return E_INVALIDARG;
    status->dynamicFlags = 0;
    status->staticFlags = TS_SS_REGIONS;
    return S_OK;
}

OsHResult CTsfTextStore::QueryInsert(int32_t start, int32_t end, uint32_t, int32_t* outStart,
                                     int32_t* outEnd) {
    if (start < 0 || end < start || end > Length() || !outStart || !outEnd)
        return E_INVALIDARG;
    *outStart = start;
    *outEnd = end;
    return S_OK;
}

OsHResult CTsfTextStore::GetSelection(uint32_t index, uint32_t count, OsTsSelection* selections,
                                      uint32_t* fetched) {
    if (!ReadLocked())
        return TS_E_NOLOCK;
    if ((index != TS_DEFAULT_SELECTION && index >= 2) || !fetched)
        return E_INVALIDARG;
    *fetched = 0;
    if (!count)
        return S_OK;
    if (!selections)
        return E_INVALIDARG;
    uint32_t activeEnd = m_interim ? TS_AE_NONE : m_cursor == m_selStart ? TS_AE_START : TS_AE_END;
    selections[0] = {m_selStart, m_selEnd, activeEnd, m_interim};
    *fetched = 1;
    return S_OK;
}

OsHResult CTsfTextStore::SetSelection(uint32_t count, const OsTsSelection* selections) {
    if (count > 1 || (count && !selections))
        return E_INVALIDARG;
    if (!ReadLocked())
        return TS_E_NOLOCK;
    if (!count)
        return S_OK;
    const OsTsSelection& selection = selections[0];
    int32_t length = Length();
    m_selStart = Clamp(selection.start, 0, length);
    m_selEnd = Clamp(selection.end, 0, length);
    m_interim = selection.interimChar;
    m_cursor = m_interim || selection.activeEnd != TS_AE_START ? m_selEnd : m_selStart;
    if (!m_composing)
        PostSelection();
    return S_OK;
}

OsHResult CTsfTextStore::GetText(int32_t start, int32_t end, char16_t* plain, uint32_t plainChars,
                                 uint32_t* plainOut, OsTsRunInfo* runs, uint32_t runCount,
                                 uint32_t* runsOut, int32_t* next) {
    if (!ReadLocked())
        return TS_E_NOLOCK;
    if (!plainOut || !runsOut || !next)
        return E_INVALIDARG;
    int32_t length = Length();
    if (start < 0 || start > length)
        return TS_E_INVALIDPOS;
    *plainOut = 0;
    *runsOut = 0;
    *next = start;
    if (start == length)
        return S_OK;
    int32_t stop = end == -1 || end > length ? length : end;
    if (stop < start)
        return E_INVALIDARG;
    uint32_t count = uint32_t(stop - start);
    if (plain) {
        count = std::min(count, plainChars);
        std::memcpy(plain, m_text.Ptr() + start, count * sizeof(char16_t));
    }
    *plainOut = plain ? count : 0;
    if (runs && runCount) {
        runs[0] = {count, TS_RT_PLAIN};
        *runsOut = 1;
    }
    *next = start + int32_t(count);
    return S_OK;
}

OsHResult CTsfTextStore::SetText(uint32_t, int32_t start, int32_t end, const char16_t* text,
                                 uint32_t chars, OsTsTextChange* change) {
    if (!m_locked)
        return TS_E_NOLOCK;
    int32_t length = Length();
    m_selStart = Clamp(start, 0, length);
    m_selEnd = Clamp(end, m_selStart, length);
    m_interim = false;
    // A deletion may come without text; the insertion below needs some.
    return InsertTextAtSelection(TF_IAS_NOQUERY, text ? text : u"", text ? chars : 0, nullptr,
                                 nullptr, change);
}

OsHResult CTsfTextStore::GetFormattedText(int32_t start, int32_t end, IOsDataObject** data) {
    if (!ReadLocked())
        return TS_E_NOLOCK;
    if (!data)
        return E_INVALIDARG;
    int32_t length = Length();
    if (start < 0 || start > length)
        return TS_E_INVALIDPOS;
    int32_t stop = end == -1 || end > length ? length : std::max(end, start);
    size_t chars = size_t(stop - start);
    void* global = nullptr;
    size_t bytes = 0;
    if (chars) {
        bytes = (chars + 1) * sizeof(char16_t);
        global = OsTsfGlobalAlloc(bytes);
        if (!global)
            return E_OUTOFMEMORY;
        std::memcpy(global, m_text.Ptr() + start, chars * sizeof(char16_t));
    }
    *data = TsfNew<CTsfDataObject>(global, bytes);
    return S_OK;
}

OsHResult CTsfTextStore::GetEmbedded(int32_t, const OsGuid&, const OsGuid&, IOsUnknown**) {
    return E_NOTIMPL;
}

OsHResult CTsfTextStore::QueryInsertEmbedded(const OsGuid*, const OsFormatEtc*, bool* insertable) {
    if (!insertable)
        return E_INVALIDARG;
    *insertable = false;
    return S_OK;
}

OsHResult CTsfTextStore::InsertEmbedded(uint32_t, int32_t, int32_t, IOsDataObject*,
                                        OsTsTextChange*) {
    return E_NOTIMPL;
}

OsHResult CTsfTextStore::InsertTextAtSelection(uint32_t flags, const char16_t* text, uint32_t chars,
                                               int32_t* outStart, int32_t* outEnd,
                                               OsTsTextChange* change) {
    if ((flags & TF_IAS_NOQUERY) && (!text || (flags & TF_IAS_QUERYONLY)))
        return E_INVALIDARG;
    if (!m_locked)
        return TS_E_NOLOCK;
    if (flags & TF_IAS_QUERYONLY) {
        if (!outStart || !outEnd)
            return E_INVALIDARG;
        *outStart = m_selStart;
        *outEnd = m_selEnd;
        return S_OK;
    }
    if ((!text && chars) || (!(flags & TF_IAS_NOQUERY) && (!outStart || !outEnd)))
        return E_INVALIDARG;
    int32_t oldEnd = m_selEnd;
    if (!Replace(m_selStart, m_selEnd, text, chars))
        return E_INVALIDARG;
    m_selEnd = m_selStart + int32_t(chars);
    if (!(flags & TF_IAS_NOQUERY)) {
        *outStart = m_selStart;
        *outEnd = m_selEnd;
    }
    if (change)
        *change = {m_selStart, oldEnd, m_selEnd};
    m_layoutPending = true;
    return S_OK;
}

OsHResult CTsfTextStore::InsertEmbeddedAtSelection(uint32_t, IOsDataObject*, int32_t*, int32_t*,
                                                   OsTsTextChange*) {
    return E_NOTIMPL;
}

OsHResult CTsfTextStore::RequestSupportedAttrs(uint32_t, uint32_t count, const OsGuid* attrs) {
    if (count && !attrs)
        return E_INVALIDARG;
    for (Attr& attr : m_attrs) {
        attr.marked = false;
        for (uint32_t i = 0; i < count; ++i)
            attr.marked = attr.marked || attrs[i] == attr.id;
    }
    return S_OK;
}

OsHResult CTsfTextStore::RequestAttrsAtPosition(int32_t position, uint32_t count,
                                                const OsGuid* attrs, uint32_t flags) {
    if (position < 0 || position > Length())
        return TS_E_INVALIDPOS;
    return RequestSupportedAttrs(flags, count, attrs);
}

OsHResult CTsfTextStore::RequestAttrsTransitioningAtPosition(int32_t, uint32_t, const OsGuid*,
                                                             uint32_t) {
    return E_NOTIMPL;
}

OsHResult CTsfTextStore::FindNextAttrTransition(int32_t, int32_t, uint32_t, const OsGuid*, uint32_t,
                                                int32_t*, bool*, int32_t*) {
    return E_NOTIMPL;
}

OsHResult CTsfTextStore::RetrieveRequestedAttrs(uint32_t count, OsTsAttrVal* values,
                                                uint32_t* fetched) {
    if (!fetched || (count && !values))
        return E_INVALIDARG;
    uint32_t given = 0;
    for (Attr& attr : m_attrs) {
        if (!attr.marked || given == count)
            continue;
        values[given++] = {attr.id, 0, attr.value};
        attr.marked = false;
    }
    *fetched = given;
    return S_OK;
}

// The framework asks where the document ends: that is the text's length.
OsHResult CTsfTextStore::GetEndACP(int32_t* end) {
    if (!ReadLocked())
        return TS_E_NOLOCK;
    if (!end)
        return E_INVALIDARG;
    *end = Length();
    return S_OK;
}

OsHResult CTsfTextStore::GetActiveView(uint32_t* view) {
    if (!view)
        return E_INVALIDARG;
    *view = 0;
    return S_OK;
}

OsHResult CTsfTextStore::GetACPFromPoint(uint32_t, const OsPoint&, uint32_t, int32_t*) {
    return E_NOTIMPL;
}

OsHResult CTsfTextStore::GetTextExt(uint32_t view, int32_t, int32_t, OsRect* rect, bool* clipped) {
    if (view != 0 || !rect || !clipped)
        return E_INVALIDARG;
    if (!m_window)
        return TS_E_NOLAYOUT;
    if (!ReadLocked())
        return TS_E_NOLOCK;
    OsPoint topLeft = {m_candidateRect.left, m_candidateRect.top};
    OsPoint bottomRight = {m_candidateRect.right, m_candidateRect.bottom};
    OsRect client;
    if (!OsWinClientToScreen(m_window, &topLeft) || !OsWinClientToScreen(m_window, &bottomRight) ||
        !OsWinGetClientRect(m_window, &client))
        return TS_E_NOLAYOUT;
    *rect = {topLeft.x, topLeft.y, bottomRight.x, bottomRight.y};
    *clipped = !(m_candidateRect.left >= client.left && m_candidateRect.top >= client.top &&
                 m_candidateRect.right <= client.right && m_candidateRect.bottom <= client.bottom);
    return S_OK;
}

OsHResult CTsfTextStore::GetScreenExt(uint32_t view, OsRect* rect) {
    if (view != 0 || !rect)
        return E_INVALIDARG;
    OsRect client;
    if (!OsWinGetClientRect(m_window, &client))
        return TS_E_NOLAYOUT;
    OsPoint topLeft = {client.left, client.top};
    OsPoint bottomRight = {client.right, client.bottom};
    if (!OsWinClientToScreen(m_window, &topLeft) || !OsWinClientToScreen(m_window, &bottomRight))
        return TS_E_NOLAYOUT;
    *rect = {topLeft.x, topLeft.y, bottomRight.x, bottomRight.y};
    return S_OK;
}

OsHResult CTsfTextStore::GetWnd(uint32_t view, uint32_t* window) {
    if (view != 0 || !window)
        return E_INVALIDARG;
    *window = m_window;
    return S_OK;
}

OsHResult CTsfTextStore::OnStartComposition(bool* accept) {
    if (!m_composing) {
        m_composing = true;
        m_attrsPresent = false;
        m_interim = false;
    }
    if (accept)
        *accept = true;
    return S_OK;
}

OsHResult CTsfTextStore::OnUpdateComposition(const OsTsfRange& view, const OsTsfRange* updated) {
    if (!updated)
        return S_OK;
    if (updated->start > view.start && updated->length < view.length)
        m_selEnd = std::max(m_selEnd, updated->start);
    int32_t length = Length();
    int32_t start = Clamp(updated->start, 0, length);
    int32_t count = Clamp(updated->length, 0, length - start);
    int32_t copied = std::min(count, int32_t(COMPOSITION_COPY_CHARS));
    if (count == m_compLength &&
        !std::memcmp(m_compCopy, m_text.Ptr() + start, copied * sizeof(char16_t)))
        return S_OK;
    std::memcpy(m_compCopy, m_text.Ptr() + start, copied * sizeof(char16_t));
    m_compCopy[copied] = 0;
    m_compLength = count;
    m_compStart = start;
    m_compEnd = start + count;
    return S_OK;
}

OsHResult CTsfTextStore::OnEndComposition(const OsTsfRange& view) {
    if (view.length > 0)
        m_selEnd = m_selStart;
    m_composing = false;
    m_compCopy[0] = 0;
    m_compLength = 0;
    m_attrsPresent = false;
    m_interim = false;
    m_compStart = view.start + std::max(view.length, 0);
    m_compEnd = m_compStart;
    return S_OK;
}

void CTsfTextStore::SetOwnText(const char16_t* text, unsigned count) {
    if (m_locked)
        return;
    m_locked = true;
    m_lockFlags = TS_LF_READWRITE;
    m_text.Shrink(0);
    m_text.Append(text, count);
    // The store's own reads need the terminator the count may leave out.
    if (!count || text[count - 1])
        m_text.Add(0);
    int32_t length = Length();
    m_selStart = std::min(m_selStart, length);
    m_selEnd = std::min(m_selEnd, length);
    m_cursor = std::min(m_cursor, length);
    Unlock();
}

void CTsfTextStore::SetOwnSelection(int cursor, int a, int b) {
    if (m_locked)
        return;
    m_locked = true;
    m_lockFlags = TS_LF_READWRITE;
    int32_t length = Length();
    m_cursor = Clamp(cursor, 0, length);
    m_selStart = Clamp(std::min(a, b), 0, length);
    m_selEnd = Clamp(std::max(a, b), 0, length);
    Unlock();
}

void CTsfTextStore::SetCandidateRect(int left, int top, int right, int bottom) {
    m_candidateRect = {left, top, right, bottom};
}

void CTsfTextStore::OnEndEdit(uint32_t context, const OsTsfRange* updated, unsigned count) {
    TArray<OsTsfPropertyPiece> pieces;
    for (unsigned r = 0; r < count; ++r) {
        unsigned total =
            OsTsfGetPropertyPieces(context, GUID_PROP_ATTRIBUTE, updated[r], nullptr, 0);
        total = std::min(total, PROPERTY_PIECES_MAX);
        pieces.SetCount(total);
        total = std::min(total, OsTsfGetPropertyPieces(context, GUID_PROP_ATTRIBUTE, updated[r],
                                                       pieces.Ptr(), total));
        uint8_t previous = CLASS_OTHER;
        for (unsigned i = 0; i < total; ++i) {
            const OsTsfPropertyPiece& piece = pieces[i];
            if (piece.length <= 0)
                continue;
            uint8_t cls = previous;
            if (piece.value.vt == VT_I4) {
                OsGuid guid;
                int32_t attr = -1;
                bool known = OsTsfGetGuid(uint32_t(piece.value.value), &guid) &&
                             OsTsfGetDisplayAttribute(guid, &attr);
                cls = known && attr >= 0 && attr <= 5 ? uint8_t(attr) : CLASS_OTHER;
            }
            previous = cls;
            for (int32_t p = std::max(piece.start, 0); p < piece.start + piece.length; ++p) {
                if (p >= m_compEnd || p >= int32_t(CLASS_CHARS))
                    break;
                m_classes[p] = cls;
                m_attrsPresent = true;
            }
        }
    }
    if (!CtfMayPost(false))
        return;
    ImePostPayload(IME_MSG_COMPOSITION, Snapshot());
}

int32_t CTsfTextStore::Length() const {
    int32_t count = int32_t(m_text.Count());
    if (count && m_text[count - 1] == 0)
        --count;
    return count;
}

bool CTsfTextStore::Replace(int32_t start, int32_t end, const char16_t* text, uint32_t chars) {
    int32_t length = Length();
    start = Clamp(start, 0, length);
    end = Clamp(end, start, length);
    int32_t removed = end - start;
    if (chars > uint32_t(TEXT_CHARS_MAX) || length - removed + int32_t(chars) > TEXT_CHARS_MAX)
        return false;
    unsigned tail = m_text.Count() - unsigned(end);
    if (int32_t(chars) > removed) {
        m_text.Grow(chars - unsigned(removed));
        m_text.Move(unsigned(start) + chars, unsigned(end), tail);
    } else if (int32_t(chars) < removed) {
        m_text.Move(unsigned(start) + chars, unsigned(end), tail);
        m_text.Shrink(m_text.Count() - unsigned(removed - int32_t(chars)));
    }
    if (chars)
        std::memcpy(m_text.Ptr() + start, text, chars * sizeof(char16_t));
    m_selStart = start;
    return true;
}

void CTsfTextStore::PostSelection() {
    if (!CtfMayPost(true))
        return;
    OsInputRecord record = {};
    record.type = OS_INPUT_IME_TEXT_SERVICES_11;
    record.x = m_cursor;
    record.value = uint32_t(m_selStart);
    record.flag = uint32_t(m_selEnd);
    ImePostRecord(record);
}

void* CTsfTextStore::Snapshot() const {
    // Clauses are the runs of one attribute class over the composition.
    ImeClause clauses[CLASS_CHARS];
    unsigned clauseCount = 0;
    if (m_attrsPresent) {
        int32_t end = std::min(m_compStart + m_compLength, int32_t(CLASS_CHARS));
        for (int32_t p = std::max(m_compStart, 0); p < end; ++p) {
            if (clauseCount && clauses[clauseCount - 1].attr == m_classes[p] &&
                clauses[clauseCount - 1].end == uint32_t(p)) {
                clauses[clauseCount - 1].end = uint32_t(p + 1);
                continue;
            }
            clauses[clauseCount++] = {uint32_t(p), uint32_t(p + 1), m_classes[p]};
        }
    }
    unsigned textCount = m_text.Count();
    unsigned textBytes = 2 * textCount;
    unsigned clauseBytes = 12 * clauseCount;
    uint8_t* block =
        static_cast<uint8_t*>(MEMALLOC(IME_SNAPSHOT_HEADER_BYTES + textBytes + clauseBytes, 0));
    StoreU32(block, uint32_t(m_selStart));
    StoreU32(block + 4, uint32_t(m_selEnd));
    StoreU32(block + 8, uint32_t(m_cursor));
    StoreU32(block + 12, m_composing ? 1 : 0);
    StoreU32(block + 16, m_interim ? 1 : 0);
    StoreU32(block + 20, clauseCount);
    StoreU32(block + 24, textBytes);
    StoreU32(block + 28, clauseBytes);
    uint8_t* out = block + IME_SNAPSHOT_HEADER_BYTES;
    for (unsigned i = 0; i < textCount; ++i, out += 2)
        StoreU16(out, m_text[i]);
    for (unsigned i = 0; i < clauseCount; ++i, out += 12) {
        StoreU32(out, clauses[i].start);
        StoreU32(out + 4, clauses[i].end);
        StoreU32(out + 8, clauses[i].attr);
    }
    return block;
}
