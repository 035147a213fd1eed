// The Text Services Framework of the window system in the shape the IME layer uses: the
// thread manager with its document managers and contexts, the category, display-attribute
// and profile managers, compartments, UI elements (candidate lists and readings), the
// message pump and the keystroke manager. The program implements the text store and the
// sinks below; the framework calls them.
//
// Linux has no such framework: creating the thread manager fails until a test installs
// the scripted framework (OsTsfScript...), which then acts as the framework does towards
// the program: it asks the text store for locks, reports compositions, shows candidate
// lists and readings as UI elements, changes compartments and activates profiles.
//
// Everything here is used from the game thread only and is not locked.
#pragma once

#include "platform/os/osinputqueue.h"

#include <cstdint>
#include <functional>

using OsHResult = int32_t;

constexpr OsHResult S_OK = 0;
constexpr OsHResult S_FALSE = 1;
constexpr OsHResult E_NOTIMPL = int32_t(0x80004001);
constexpr OsHResult E_FAIL = int32_t(0x80004005);
constexpr OsHResult E_UNEXPECTED = int32_t(0x8000FFFF);
constexpr OsHResult E_INVALIDARG = int32_t(0x80070057);
constexpr OsHResult E_OUTOFMEMORY = int32_t(0x8007000E);
constexpr OsHResult CONNECT_E_NOCONNECTION = int32_t(0x80040200);
constexpr OsHResult CONNECT_E_ADVISELIMIT = int32_t(0x80040201);
constexpr OsHResult TS_E_INVALIDPOS = int32_t(0x80040200);
constexpr OsHResult TS_E_NOLOCK = int32_t(0x80040201);
constexpr OsHResult TS_E_NOLAYOUT = int32_t(0x80040206);
constexpr OsHResult TS_E_SYNCHRONOUS = int32_t(0x80040208);
constexpr OsHResult TS_S_ASYNC = 0x00040300;
constexpr OsHResult DV_E_TYMED = int32_t(0x80040069);
constexpr OsHResult DV_E_CLIPFORMAT = int32_t(0x8004006A);
constexpr OsHResult DV_E_DVASPECT = int32_t(0x8004006B);
constexpr OsHResult DATA_S_SAMEFORMATETC = 0x00040130;
constexpr OsHResult STG_E_MEDIUMFULL = int32_t(0x80030070);

// Lock flags, selections, insertion and layout codes of the text store.
constexpr uint32_t TS_LF_SYNC = 1;
constexpr uint32_t TS_LF_READ = 2;
constexpr uint32_t TS_LF_READWRITE = 6;
constexpr uint32_t TS_DEFAULT_SELECTION = 0xFFFFFFFF;
constexpr uint32_t TS_SS_REGIONS = 2;
constexpr uint32_t TS_AE_NONE = 0;
constexpr uint32_t TS_AE_START = 1;
constexpr uint32_t TS_AE_END = 2;
constexpr uint32_t TS_RT_PLAIN = 0;
constexpr uint32_t TS_LC_CHANGE = 2;
constexpr uint32_t TF_IAS_NOQUERY = 1;
constexpr uint32_t TF_IAS_QUERYONLY = 2;

constexpr uint32_t TF_TMAE_UIELEMENTENABLEDONLY = 4;
constexpr uint32_t TF_CLUIE_PAGEINDEX = 8;
constexpr uint32_t TF_PROFILETYPE_INPUTPROCESSOR = 1;
constexpr uint32_t TF_PROFILETYPE_KEYBOARDLAYOUT = 2;
constexpr uint32_t TF_IPSINK_FLAG_ACTIVE = 1;

// Variant types, clipboard formats and storage media of the data object.
constexpr uint16_t VT_EMPTY = 0;
constexpr uint16_t VT_I4 = 3;
constexpr uint16_t VT_BOOL = 11;
constexpr uint16_t CF_UNICODETEXT = 13;
constexpr uint32_t DVASPECT_CONTENT = 1;
constexpr uint32_t TYMED_HGLOBAL = 1;

struct OsGuid {
    uint32_t data1;
    uint16_t data2;
    uint16_t data3;
    uint8_t data4[8];
    bool operator==(const OsGuid& other) const = default;
};

constexpr OsGuid GUID_NULL = {0, 0, 0, {0, 0, 0, 0, 0, 0, 0, 0}};
constexpr OsGuid IID_ITextStoreACPSink = {
    0x22D44C94, 0xA419, 0x4542, {0xA2, 0x72, 0xAE, 0x26, 0x09, 0x3E, 0xCE, 0xCF}};
constexpr OsGuid GUID_COMPARTMENT_KEYBOARD_OPENCLOSE = {
    0x58273AAD, 0x01BB, 0x4164, {0x95, 0xC6, 0x75, 0x5B, 0xA0, 0xB5, 0x16, 0x2D}};
constexpr OsGuid GUID_COMPARTMENT_KOREA_CONVMODE = {
    0x91656349, 0x4BA9, 0x4143, {0xA1, 0xAE, 0x7F, 0xBC, 0x20, 0xB6, 0x31, 0xBC}};
constexpr OsGuid GUID_TFCAT_TIP_KEYBOARD = {
    0x34745C63, 0xB2F0, 0x4784, {0x8B, 0x67, 0x5E, 0x12, 0xC8, 0x70, 0x1A, 0x31}};
constexpr OsGuid GUID_PROP_ATTRIBUTE = {
    0x34B45670, 0x7526, 0x11D2, {0xA1, 0x47, 0x00, 0x10, 0x5A, 0x27, 0x99, 0xB5}};
constexpr OsGuid GUID_PROP_MODEBIAS = {
    0x372E0716, 0x974F, 0x40AC, {0xA0, 0x88, 0x08, 0xCD, 0xC9, 0x2E, 0xBF, 0xBC}};
constexpr OsGuid TSATTRID_Text_Orientation = {
    0x6BAB707F, 0x8785, 0x4C39, {0x8B, 0x52, 0x96, 0xF8, 0x78, 0x30, 0x3F, 0xFB}};
constexpr OsGuid TSATTRID_Text_VerticalWriting = {
    0x6BBA8195, 0x046F, 0x4EA9, {0xB3, 0x11, 0x97, 0xFD, 0x66, 0xC4, 0x27, 0x4B}};

struct OsVariant {
    uint16_t vt;
    int32_t value; // lVal or boolVal (-1 true)
};

struct OsTsSelection {
    int32_t start;
    int32_t end;
    uint32_t activeEnd;
    bool interimChar;
};

struct OsTsRunInfo {
    uint32_t count;
    uint32_t type;
};

struct OsTsTextChange {
    int32_t start;
    int32_t oldEnd;
    int32_t newEnd;
};

struct OsTsStatus {
    uint32_t dynamicFlags;
    uint32_t staticFlags;
};

struct OsTsAttrVal {
    OsGuid id;
    uint32_t overlapId;
    OsVariant value;
};

struct OsFormatEtc {
    uint16_t format;
    bool targetDevice; // a target device is named
    uint32_t aspect;
    int32_t index;
    uint32_t tymed;
};

// Global memory handed through a data object; the receiver frees it with OsTsfGlobalFree.
struct OsStgMedium {
    uint32_t tymed;
    void* global;
};

struct OsTsfRange {
    int32_t start;
    int32_t length;
};

// A stretch of a property's value inside a range; vt VT_EMPTY where no value is set.
struct OsTsfPropertyPiece {
    int32_t start;
    int32_t length;
    OsVariant value;
};

class IOsUnknown {
public:
    virtual uint32_t AddRef() = 0;
    virtual uint32_t Release() = 0;

protected:
    ~IOsUnknown() = default;
};

// The framework's side of a text store (ITextStoreACPSink).
class IOsTextStoreSink : public IOsUnknown {
public:
    virtual OsHResult OnTextChange(uint32_t flags, const OsTsTextChange& change) = 0;
    virtual OsHResult OnSelectionChange() = 0;
    virtual OsHResult OnLayoutChange(uint32_t code, uint32_t view) = 0;
    virtual OsHResult OnLockGranted(uint32_t flags) = 0;
    virtual bool HasServices() = 0; // ITextStoreACPServices can be queried

protected:
    ~IOsTextStoreSink() = default;
};

// The data object of formatted text (IDataObject).
class IOsDataObject : public IOsUnknown {
public:
    virtual OsHResult GetData(const OsFormatEtc& format, OsStgMedium* medium) = 0;
    virtual OsHResult GetDataHere(const OsFormatEtc& format, OsStgMedium* medium) = 0;
    virtual OsHResult QueryGetData(const OsFormatEtc& format) = 0;
    virtual OsHResult GetCanonicalFormatEtc(const OsFormatEtc& in, OsFormatEtc* out) = 0;
    virtual OsHResult SetData(const OsFormatEtc& format, OsStgMedium* medium, bool release) = 0;
    virtual OsHResult EnumFormatEtc(uint32_t direction) = 0;
    virtual OsHResult DAdvise(const OsFormatEtc& format, uint32_t flags, uint32_t* cookie) = 0;
    virtual OsHResult DUnadvise(uint32_t cookie) = 0;
    virtual OsHResult EnumDAdvise() = 0;

protected:
    ~IOsDataObject() = default;
};

// The program's text store (ITextStoreACP), in interface order.
class IOsTextStore : public IOsUnknown {
public:
    virtual OsHResult AdviseSink(const OsGuid& iid, IOsTextStoreSink* sink, uint32_t mask) = 0;
    virtual OsHResult UnadviseSink(IOsTextStoreSink* sink) = 0;
    virtual OsHResult RequestLock(uint32_t flags, OsHResult* session) = 0;
    virtual OsHResult GetStatus(OsTsStatus* status) = 0;
    virtual OsHResult QueryInsert(int32_t start, int32_t end, uint32_t chars, int32_t* outStart,
                                  int32_t* outEnd) = 0;
    virtual OsHResult GetSelection(uint32_t index, uint32_t count, OsTsSelection* selections,
                                   uint32_t* fetched) = 0;
    virtual OsHResult SetSelection(uint32_t count, const OsTsSelection* selections) = 0;
    virtual OsHResult GetText(int32_t start, int32_t end, char16_t* plain, uint32_t plainChars,
                              uint32_t* plainOut, OsTsRunInfo* runs, uint32_t runCount,
                              uint32_t* runsOut, int32_t* next) = 0;
    virtual OsHResult SetText(uint32_t flags, int32_t start, int32_t end, const char16_t* text,
                              uint32_t chars, OsTsTextChange* change) = 0;
    virtual OsHResult GetFormattedText(int32_t start, int32_t end, IOsDataObject** data) = 0;
    virtual OsHResult GetEmbedded(int32_t position, const OsGuid& service, const OsGuid& iid,
                                  IOsUnknown** object) = 0;
    virtual OsHResult QueryInsertEmbedded(const OsGuid* service, const OsFormatEtc* format,
                                          bool* insertable) = 0;
    virtual OsHResult InsertEmbedded(uint32_t flags, int32_t start, int32_t end,
                                     IOsDataObject* data, OsTsTextChange* change) = 0;
    virtual OsHResult InsertTextAtSelection(uint32_t flags, const char16_t* text, uint32_t chars,
                                            int32_t* outStart, int32_t* outEnd,
                                            OsTsTextChange* change) = 0;
    virtual OsHResult InsertEmbeddedAtSelection(uint32_t flags, IOsDataObject* data,
                                                int32_t* outStart, int32_t* outEnd,
                                                OsTsTextChange* change) = 0;
    virtual OsHResult RequestSupportedAttrs(uint32_t flags, uint32_t count,
                                            const OsGuid* attrs) = 0;
    virtual OsHResult RequestAttrsAtPosition(int32_t position, uint32_t count, const OsGuid* attrs,
                                             uint32_t flags) = 0;
    virtual OsHResult RequestAttrsTransitioningAtPosition(int32_t position, uint32_t count,
                                                          const OsGuid* attrs, uint32_t flags) = 0;
    virtual OsHResult FindNextAttrTransition(int32_t start, int32_t halt, uint32_t count,
                                             const OsGuid* attrs, uint32_t flags, int32_t* next,
                                             bool* found, int32_t* foundOffset) = 0;
    virtual OsHResult RetrieveRequestedAttrs(uint32_t count, OsTsAttrVal* values,
                                             uint32_t* fetched) = 0;
    virtual OsHResult GetEndACP(int32_t* end) = 0;
    virtual OsHResult GetActiveView(uint32_t* view) = 0;
    virtual OsHResult GetACPFromPoint(uint32_t view, const OsPoint& point, uint32_t flags,
                                      int32_t* position) = 0;
    virtual OsHResult GetTextExt(uint32_t view, int32_t start, int32_t end, OsRect* rect,
                                 bool* clipped) = 0;
    virtual OsHResult GetScreenExt(uint32_t view, OsRect* rect) = 0;
    virtual OsHResult GetWnd(uint32_t view, uint32_t* window) = 0;

protected:
    ~IOsTextStore() = default;
};

// The context owner's composition sink (ITfContextOwnerCompositionSink).
class IOsCompositionSink : public IOsUnknown {
public:
    virtual OsHResult OnStartComposition(bool* accept) = 0;
    virtual OsHResult OnUpdateComposition(const OsTsfRange& view, const OsTsfRange* updated) = 0;
    virtual OsHResult OnEndComposition(const OsTsfRange& view) = 0;

protected:
    ~IOsCompositionSink() = default;
};

class IOsUIElementSink : public IOsUnknown {
public:
    virtual OsHResult BeginUIElement(uint32_t id, bool* show) = 0;
    virtual OsHResult UpdateUIElement(uint32_t id) = 0;
    virtual OsHResult EndUIElement(uint32_t id) = 0;

protected:
    ~IOsUIElementSink() = default;
};

class IOsProfileActivationSink : public IOsUnknown {
public:
    virtual OsHResult OnActivated(uint32_t profileType, uint16_t language, const OsGuid& clsid,
                                  const OsGuid& category, const OsGuid& profile, uint32_t layout,
                                  uint32_t flags) = 0;

protected:
    ~IOsProfileActivationSink() = default;
};

// The end of an edit session; the record names the ranges where GUID_PROP_ATTRIBUTE changed.
class IOsTextEditSink : public IOsUnknown {
public:
    virtual OsHResult OnEndEdit(uint32_t context, const OsTsfRange* updated,
                                unsigned updatedCount) = 0;

protected:
    ~IOsTextEditSink() = default;
};

class IOsCompartmentSink : public IOsUnknown {
public:
    virtual OsHResult OnChange(const OsGuid& compartment) = 0;

protected:
    ~IOsCompartmentSink() = default;
};

enum OsTsfElementKind { OS_TSF_ELEMENT_NONE, OS_TSF_ELEMENT_CANDIDATES, OS_TSF_ELEMENT_READING };

// clang-format off

// COM and object creation; every creating call fails while the framework is absent.
bool      OsTsfCoInitialize();
void      OsTsfCoUninitialize();
bool      OsTsfCreateThreadMgr();            // CLSID_TF_ThreadMgr
bool      OsTsfCreateCategoryMgr();          // CLSID_TF_CategoryMgr
bool      OsTsfHasKeystrokeMgr();            // ITfKeystrokeMgr of the thread manager
bool      OsTsfHasMessagePump();             // ITfMessagePump of the thread manager
bool      OsTsfCreateDisplayAttributeMgr();  // CLSID_TF_DisplayAttributeMgr
bool      OsTsfCreateProfiles();             // CLSID_TF_InputProcessorProfiles
void      OsTsfReleaseAll();                 // thread, category, display-attribute managers and profiles

// Thread manager
bool      OsTsfActivateEx(uint32_t flags, uint32_t* clientId);
void      OsTsfDeactivate();
bool      OsTsfCreateDocumentMgr(uint32_t* docMgr);
void      OsTsfReleaseDocumentMgr(uint32_t docMgr);
bool      OsTsfSetFocus(uint32_t docMgr);
bool      OsTsfCreateContext(uint32_t docMgr, uint32_t clientId, IOsTextStore* store, IOsCompositionSink* owner, uint32_t* context);
bool      OsTsfPush(uint32_t docMgr, uint32_t context);
void      OsTsfPopAll(uint32_t docMgr);
void      OsTsfReleaseContext(uint32_t context);
bool      OsTsfTerminateComposition(uint32_t context); // ITfContextOwnerCompositionServices, all compositions

// Sinks; each advise gives a cookie and holds a reference until its unadvise
bool      OsTsfAdviseUIElementSink(IOsUIElementSink* sink, uint32_t* cookie);
bool      OsTsfAdviseProfileSink(IOsProfileActivationSink* sink, uint32_t* cookie);
bool      OsTsfAdviseTextEditSink(uint32_t context, IOsTextEditSink* sink, uint32_t* cookie);
bool      OsTsfAdviseCompartment(const OsGuid& compartment, IOsCompartmentSink* sink, uint32_t* cookie);
bool      OsTsfUnadvise(uint32_t cookie);

// Managers
bool      OsTsfGetCompartmentValue(const OsGuid& compartment, OsVariant* value);
bool      OsTsfGetGuid(uint32_t atom, OsGuid* guid);          // category manager
bool      OsTsfRegisterGuid(const OsGuid& guid, uint32_t* atom);
bool      OsTsfGetDisplayAttribute(const OsGuid& guid, int32_t* attr); // its bAttr
bool      OsTsfGetCurrentLanguage(uint16_t* language);        // profiles
unsigned  OsTsfGetPropertyPieces(uint32_t context, const OsGuid& property, const OsTsfRange& range, OsTsfPropertyPiece* pieces, unsigned max); // pieces in order; all of them counted

// UI elements
OsTsfElementKind OsTsfGetUIElement(uint32_t id);
bool      OsTsfCandidateGetCount(uint32_t id, uint32_t* count);
bool      OsTsfCandidateGetSelection(uint32_t id, uint32_t* index);
bool      OsTsfCandidateGetCurrentPage(uint32_t id, uint32_t* page);
bool      OsTsfCandidateGetPageIndex(uint32_t id, uint32_t* index, uint32_t size, uint32_t* pageCount); // index may be null to count
bool      OsTsfCandidateSetPageIndex(uint32_t id, const uint32_t* index, uint32_t pageCount);
bool      OsTsfCandidateGetString(uint32_t id, uint32_t index, char16_t* buf, uint32_t chars, uint32_t* length); // length in full
bool      OsTsfCandidateGetUpdatedFlags(uint32_t id, uint32_t* flags);
bool      OsTsfCandidateGetGuid(uint32_t id, OsGuid* guid);
bool      OsTsfCandidateSetSelection(uint32_t id, uint32_t index);
bool      OsTsfCandidateAbort(uint32_t id);
bool      OsTsfReadingGetString(uint32_t id, char16_t* buf, uint32_t chars, uint32_t* length);
bool      OsTsfReadingGetErrorIndex(uint32_t id, int32_t* index);
bool      OsTsfReadingIsVertical(uint32_t id, bool* vertical);

// Message pump and keystroke manager
bool      OsTsfPeekMessage(OsWindowMsg* msg);                 // left queued
int       OsTsfGetMessage(OsWindowMsg* msg);                  // 1, 0 for WM_QUIT, -1 when none
bool      OsTsfTestKeyDown(uint32_t wParam, uint32_t lParam, bool* eaten);
bool      OsTsfKeyDown(uint32_t wParam, uint32_t lParam, bool* eaten);
bool      OsTsfTestKeyUp(uint32_t wParam, uint32_t lParam, bool* eaten);
bool      OsTsfKeyUp(uint32_t wParam, uint32_t lParam, bool* eaten);

// Global memory (GlobalAlloc with GMEM_MOVEABLE | GMEM_SHARE | GMEM_ZEROINIT)
void*     OsTsfGlobalAlloc(size_t bytes);                     // null when refused
size_t    OsTsfGlobalSize(const void* global);
void      OsTsfGlobalFree(void* global);

// Script: the scripted framework of the tests.
enum OsTsfScriptObject : uint32_t {
    OS_TSF_THREAD_MGR = 1, OS_TSF_CATEGORY_MGR = 2, OS_TSF_KEYSTROKE_MGR = 4, OS_TSF_MESSAGE_PUMP = 8,
    OS_TSF_DISPLAY_ATTRIBUTE_MGR = 16, OS_TSF_DOCUMENT_MGR = 32, OS_TSF_PROFILES = 64, OS_TSF_GLOBAL_MEMORY = 128,
};
struct OsTsfScriptCandidates {
    const char16_t* const* strings;
    uint32_t count;
    uint32_t selection;
    bool selectionReadable;
    const uint32_t* pageIndex;  // page starts as the IME set them
    uint32_t pageCount;
    uint32_t currentPage;
    uint32_t updatedFlags;
    OsGuid guid;
};
struct OsTsfScriptCalls {
    unsigned aborts;
    unsigned selections;
    uint32_t lastSelection;
    unsigned pageIndexSets;
    unsigned terminations;
    unsigned layoutChanges;
    unsigned selectionChanges;
    unsigned textChanges;
    unsigned lockGrants;
};

void      OsTsfScriptReset();                              // the framework absent
void      OsTsfScriptInstall();                            // present, every object available
void      OsTsfScriptWithhold(uint32_t objects);           // OsTsfScriptObject bits fail to be made
bool      OsTsfScriptActive();                             // the thread manager is activated
uint32_t  OsTsfScriptActivationFlags();
uint32_t  OsTsfScriptFocus();                              // the focused document manager, 0 none
bool      OsTsfScriptFocusHasContext();                    // the focused one holds a context
unsigned  OsTsfScriptLiveObjects();                        // sinks, contexts and managers still held
IOsTextStore* OsTsfScriptStore();                          // the text store of the newest context
// A lock request as the framework makes it; work runs when the lock is granted. The
// result is what RequestLock reported to the framework.
OsHResult OsTsfScriptLock(uint32_t flags, std::function<void(IOsTextStore*)> work, OsHResult* session);
bool      OsTsfScriptStartComposition(bool* accepted);
bool      OsTsfScriptUpdateComposition(const OsTsfRange& view, const OsTsfRange& updated);
bool      OsTsfScriptEndComposition(const OsTsfRange& view);
uint32_t  OsTsfScriptBeginCandidates(const OsTsfScriptCandidates& list, bool* show); // the element id
bool      OsTsfScriptUpdateCandidates(uint32_t id, const OsTsfScriptCandidates& list);
uint32_t  OsTsfScriptBeginReading(const char16_t* reading, int32_t errorIndex, bool vertical, bool* show);
bool      OsTsfScriptUpdateReading(uint32_t id, const char16_t* reading, int32_t errorIndex, bool vertical);
bool      OsTsfScriptEndElement(uint32_t id);
void      OsTsfScriptGetPageIndex(uint32_t id, uint32_t* index, uint32_t* pageCount); // as last set (max 64)
bool      OsTsfScriptSetCompartment(const OsGuid& compartment, const OsVariant& value); // notifies the watchers
void      OsTsfScriptSetLanguage(uint16_t language, bool readable);
bool      OsTsfScriptActivateProfile(uint32_t profileType, uint16_t language, const OsGuid& category, const OsGuid& profile, uint32_t flags);
uint32_t  OsTsfScriptDisplayAttribute(const OsGuid& guid, int32_t attr); // registers; its atom
void      OsTsfScriptSetProperty(const OsTsfPropertyPiece* pieces, unsigned count); // GUID_PROP_ATTRIBUTE
bool      OsTsfScriptEndEdit(const OsTsfRange* updated, unsigned count);
void      OsTsfScriptEatKey(uint32_t vk, bool eaten);      // what the keystroke manager keeps
OsTsfScriptCalls OsTsfScriptGetCalls();
// clang-format on
