// The text store over the focused edit control's text, one per device window, and the
// data object of its formatted text. The framework reads and edits the text only under a
// lock it asks for; the client's own updates take the same lock and are ignored while the
// framework holds one.
#pragma once

#include "base/rtl/array.h"
#include "platform/os/ostsf.h"

// Objects of the framework's kind live on the program heap and die with their last reference.
template <class T, class... Args> T* TsfNew(Args&&... args) {
    return new (MEMALLOC(sizeof(T), 0)) T(static_cast<Args&&>(args)...);
}
template <class T> void TsfDestroy(T* object) {
    object->~T();
    MemFree(object);
}

class CTsfTextStore final : public IOsTextStore, public IOsCompositionSink {
public:
    explicit CTsfTextStore(uint32_t window);
    ~CTsfTextStore();

    uint32_t AddRef() override;
    uint32_t Release() override;

    // ITextStoreACP
    OsHResult AdviseSink(const OsGuid& iid, IOsTextStoreSink* sink, uint32_t mask) override;
    OsHResult UnadviseSink(IOsTextStoreSink* sink) override;
    OsHResult RequestLock(uint32_t flags, OsHResult* session) override;
    OsHResult GetStatus(OsTsStatus* status) override;
    OsHResult QueryInsert(int32_t start, int32_t end, uint32_t chars, int32_t* outStart,
                          int32_t* outEnd) override;
    OsHResult GetSelection(uint32_t index, uint32_t count, OsTsSelection* selections,
                           uint32_t* fetched) override;
    OsHResult SetSelection(uint32_t count, const OsTsSelection* selections) override;
    OsHResult GetText(int32_t start, int32_t end, char16_t* plain, uint32_t plainChars,
                      uint32_t* plainOut, OsTsRunInfo* runs, uint32_t runCount, uint32_t* runsOut,
                      int32_t* next) override;
    OsHResult SetText(uint32_t flags, int32_t start, int32_t end, const char16_t* text,
                      uint32_t chars, OsTsTextChange* change) override;
    OsHResult GetFormattedText(int32_t start, int32_t end, IOsDataObject** data) override;
    OsHResult GetEmbedded(int32_t position, const OsGuid& service, const OsGuid& iid,
                          IOsUnknown** object) override;
    OsHResult QueryInsertEmbedded(const OsGuid* service, const OsFormatEtc* format,
                                  bool* insertable) override;
    OsHResult InsertEmbedded(uint32_t flags, int32_t start, int32_t end, IOsDataObject* data,
                             OsTsTextChange* change) override;
    OsHResult InsertTextAtSelection(uint32_t flags, const char16_t* text, uint32_t chars,
                                    int32_t* outStart, int32_t* outEnd,
                                    OsTsTextChange* change) override;
    OsHResult InsertEmbeddedAtSelection(uint32_t flags, IOsDataObject* data, int32_t* outStart,
                                        int32_t* outEnd, OsTsTextChange* change) override;
    OsHResult RequestSupportedAttrs(uint32_t flags, uint32_t count, const OsGuid* attrs) override;
    OsHResult RequestAttrsAtPosition(int32_t position, uint32_t count, const OsGuid* attrs,
                                     uint32_t flags) override;
    OsHResult RequestAttrsTransitioningAtPosition(int32_t position, uint32_t count,
                                                  const OsGuid* attrs, uint32_t flags) override;
    OsHResult FindNextAttrTransition(int32_t start, int32_t halt, uint32_t count,
                                     const OsGuid* attrs, uint32_t flags, int32_t* next,
                                     bool* found, int32_t* foundOffset) override;
    OsHResult RetrieveRequestedAttrs(uint32_t count, OsTsAttrVal* values,
                                     uint32_t* fetched) override;
    OsHResult GetEndACP(int32_t* end) override;
    OsHResult GetActiveView(uint32_t* view) override;
    OsHResult GetACPFromPoint(uint32_t view, const OsPoint& point, uint32_t flags,
                              int32_t* position) override;
    OsHResult GetTextExt(uint32_t view, int32_t start, int32_t end, OsRect* rect,
                         bool* clipped) override;
    OsHResult GetScreenExt(uint32_t view, OsRect* rect) override;
    OsHResult GetWnd(uint32_t view, uint32_t* window) override;

    // ITfContextOwnerCompositionSink
    OsHResult OnStartComposition(bool* accept) override;
    OsHResult OnUpdateComposition(const OsTsfRange& view, const OsTsfRange* updated) override;
    OsHResult OnEndComposition(const OsTsfRange& view) override;

    // The client's side
    void SetOwnText(const char16_t* text, unsigned count);
    void SetOwnSelection(int cursor, int a, int b);
    void SetCandidateRect(int left, int top, int right, int bottom);
    void ClearComposing() { m_composing = false; }
    void OnEndEdit(uint32_t context, const OsTsfRange* updated,
                   unsigned count); // posts the snapshot

private:
    struct Attr {
        OsGuid id;
        OsVariant value;
        bool marked;
    };

    int32_t Length() const;
    bool ReadLocked() const { return m_locked && (m_lockFlags & TS_LF_READ); }
    void Unlock();
    bool Replace(int32_t start, int32_t end, const char16_t* text, uint32_t chars);
    void PostSelection();
    void* Snapshot() const;

    uint32_t m_refs = 1;
    uint32_t m_window;
    IOsTextStoreSink* m_sink = nullptr;
    uint32_t m_sinkMask = 0;
    bool m_sinkServices = false;
    bool m_locked = false;
    uint32_t m_lockFlags = 0;
    bool m_queuedWrite = false;
    bool m_layoutPending = false;
    TArray<char16_t> m_text; // its count includes a terminator
    int32_t m_selStart = 0;
    int32_t m_selEnd = 0;
    int32_t m_cursor = 0;
    bool m_interim = false;
    bool m_composing = false;
    char16_t m_compCopy[256] = {};
    int32_t m_compLength = 0;
    int32_t m_compStart = 0;
    int32_t m_compEnd = 0;
    uint8_t m_classes[256] = {};
    bool m_attrsPresent = false;
    OsRect m_candidateRect = {0, 0, 0, 0};
    Attr m_attrs[3];
};

// clang-format off
bool CtfMayPost(bool needsEnabled);  // not while shutting down; status and selection only while enabled
// clang-format on
