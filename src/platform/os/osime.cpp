#include "platform/os/osime.h"

#include "platform/os/osinputqueue.h"

#include <algorithm>
#include <cstring>
#include <map>
#include <set>
#include <string>
#include <vector>

namespace {

constexpr uint32_t WINDOWS_7 = 0x1DB00106; // build 7600, version 6.1
constexpr uint32_t US_LAYOUT = 0x04090409;
constexpr uint32_t MEMORY_BASE = 0x10000;
constexpr uint32_t PRIVATE_COMPONENT = 1;
constexpr uint32_t VERSION_SIGNATURE = 0xFEEF04BD;
constexpr uint32_t VERSION_BLOCK_BYTES = 92; // header, key, padding, fixed file info
constexpr uint32_t VERSION_FIXED_OFFSET = 40;
constexpr uint32_t CANDIDATE_HEADER_BYTES = 24;

struct Ime {
    uint32_t layout;
    std::string fileName;
    uint32_t versionMs;
    uint32_t versionLs;
    bool readingExports;
};

struct Context {
    HImc handle;
    OsImcData data;
};

struct Library {
    OsImeLib handle;
    bool imm;
    std::string fileName; // the IME's, for an IME library
};

struct Candidates {
    bool open = false;
    std::vector<std::u16string> strings;
    uint32_t selection = 0;
    uint32_t pageStart = 0;
    uint32_t pageSize = 0;
};

struct State {
    uint32_t version = WINDOWS_7;
    bool immPresent = false;
    std::set<std::string> removed;
    std::vector<Ime> imes;
    uint32_t layout = US_LAYOUT;
    std::map<uint32_t, uint32_t> styles;
    std::map<uint32_t, std::map<uint16_t, char16_t>> codePages;
    std::map<std::string, std::vector<uint8_t>> registry;
    std::vector<uint8_t> memory;
    uint32_t privateAddress = 0;
    uint32_t privateBytes = 0;
    uint32_t virtualKey = 0;
    uint32_t hideState = 0;

    std::vector<Context> contexts;
    HImc nextContext = 0x100;
    std::map<uint32_t, HImc> associations;
    std::vector<Library> libraries;
    OsImeLib nextLibrary = 0x10;
    bool barHidden = false;
    bool textFrameDisabled = false;
    bool readingShown = true;

    bool open = true;
    uint32_t conversion = IME_CMODE_NATIVE;
    std::u16string composition;
    std::vector<uint8_t> attrs;
    std::vector<uint32_t> clauses;
    uint32_t cursor = 0;
    std::u16string result;
    Candidates candidates;
    std::vector<uint8_t> rawList; // replaces the built list when not empty
    std::u16string reading;
    int32_t readingError = -1;
    bool readingVertical = false;
    std::vector<OsImeNotifyCall> calls;
};

State& GetState() {
    static State s_state;
    return s_state;
}

std::string Lower(const char* text) {
    std::string lower(text ? text : "");
    for (char& c : lower) {
        if (c >= 'A' && c <= 'Z')
            c = char(c - 'A' + 'a');
    }
    return lower;
}

const Ime* FindIme(uint32_t layout) {
    for (const Ime& ime : GetState().imes) {
        if (ime.layout == layout)
            return &ime;
    }
    return nullptr;
}

Context* FindContext(HImc imc) {
    for (Context& context : GetState().contexts) {
        if (context.handle == imc)
            return &context;
    }
    return nullptr;
}

HImc NewContext() {
    State& state = GetState();
    Context context = {state.nextContext++, {0}};
    state.contexts.push_back(context);
    return context.handle;
}

// Every window starts with a default context of its own.
HImc& Association(uint32_t window) {
    State& state = GetState();
    auto found = state.associations.find(window);
    if (found == state.associations.end())
        found = state.associations.emplace(window, NewContext()).first;
    return found->second;
}

uint32_t CodePageOf(uint32_t language) {
    switch (language & 0xFFFF) {
    case 0x0404:
        return 950;
    case 0x0804:
        return 936;
    case 0x0411:
        return 932;
    case 0x0412:
        return 949;
    default:
        return 1252;
    }
}

uint32_t CurrentCodePage() {
    return CodePageOf(GetState().layout);
}

bool IsLead(uint32_t codePage, uint8_t byte) {
    if (codePage == 932)
        return (byte >= 0x81 && byte <= 0x9F) || (byte >= 0xE0 && byte <= 0xFC);
    if (codePage == 936 || codePage == 949 || codePage == 950)
        return byte >= 0x81 && byte <= 0xFE;
    return false;
}

// The 8-bit form of text in the current layout's code page; per-unit byte counts on the side.
std::string ToAnsi(const std::u16string& text, std::vector<unsigned>* unitBytes = nullptr) {
    State& state = GetState();
    const std::map<uint16_t, char16_t>& pairs = state.codePages[CurrentCodePage()];
    std::string bytes;
    for (char16_t ch : text) {
        unsigned before = unsigned(bytes.size());
        if (ch < 0x80) {
            bytes += char(ch);
        } else {
            auto found = std::find_if(pairs.begin(), pairs.end(),
                                      [ch](const auto& pair) { return pair.second == ch; });
            if (found != pairs.end()) {
                bytes += char(found->first >> 8);
                bytes += char(found->first & 0xFF);
            } else {
                bytes += '?';
            }
        }
        if (unitBytes)
            unitBytes->push_back(unsigned(bytes.size()) - before);
    }
    return bytes;
}

int32_t CopyOut(const void* data, uint32_t size, void* buf, uint32_t bytes) {
    if (!buf || !bytes)
        return int32_t(size);
    uint32_t copied = std::min(size, bytes);
    if (copied)
        std::memcpy(buf, data, copied);
    return int32_t(copied);
}

void PutU32(std::vector<uint8_t>* out, uint32_t value) {
    for (int i = 0; i < 4; ++i)
        out->push_back(uint8_t(value >> (8 * i)));
}

void SetU32(std::vector<uint8_t>* out, size_t at, uint32_t value) {
    for (int i = 0; i < 4; ++i)
        (*out)[at + i] = uint8_t(value >> (8 * i));
}

int32_t GetCompositionString(HImc imc, uint32_t index, void* buf, uint32_t bytes, bool wide) {
    State& state = GetState();
    if (!FindContext(imc))
        return IMM_ERROR_GENERAL;
    std::vector<unsigned> unitBytes;
    std::string ansi = ToAnsi(state.composition, &unitBytes);
    switch (index) {
    case GCS_COMPSTR:
        if (wide)
            return CopyOut(state.composition.data(), uint32_t(state.composition.size() * 2), buf,
                           bytes);
        return CopyOut(ansi.data(), uint32_t(ansi.size()), buf, bytes);
    case GCS_RESULTSTR: {
        if (wide)
            return CopyOut(state.result.data(), uint32_t(state.result.size() * 2), buf, bytes);
        std::string result = ToAnsi(state.result);
        return CopyOut(result.data(), uint32_t(result.size()), buf, bytes);
    }
    case GCS_COMPATTR: {
        std::vector<uint8_t> attrs;
        for (size_t i = 0; i < state.composition.size() && !state.attrs.empty(); ++i) {
            uint8_t attr = i < state.attrs.size() ? state.attrs[i] : 0;
            attrs.insert(attrs.end(), wide ? 1 : unitBytes[i], attr);
        }
        return CopyOut(attrs.data(), uint32_t(attrs.size()), buf, bytes);
    }
    case GCS_COMPCLAUSE: {
        std::vector<uint8_t> clauses;
        for (uint32_t boundary : state.clauses) {
            uint32_t position = boundary;
            if (!wide) {
                position = 0;
                for (uint32_t i = 0; i < boundary && i < unitBytes.size(); ++i)
                    position += unitBytes[i];
            }
            PutU32(&clauses, position);
        }
        return CopyOut(clauses.data(), uint32_t(clauses.size()), buf, bytes);
    }
    case GCS_CURSORPOS: {
        if (wide)
            return int32_t(state.cursor);
        uint32_t position = 0;
        for (uint32_t i = 0; i < state.cursor && i < unitBytes.size(); ++i)
            position += unitBytes[i];
        return int32_t(position);
    }
    default:
        return IMM_ERROR_GENERAL;
    }
}

uint32_t GetCandidateList(HImc imc, uint32_t index, void* buf, uint32_t bytes, bool wide) {
    State& state = GetState();
    const Candidates& list = state.candidates;
    if (!FindContext(imc) || index != 0 || !list.open)
        return 0;
    uint32_t count = uint32_t(list.strings.size());
    std::vector<uint8_t> block(CANDIDATE_HEADER_BYTES + 4 * count);
    if (!state.rawList.empty())
        return uint32_t(CopyOut(state.rawList.data(), uint32_t(state.rawList.size()), buf, bytes));
    for (uint32_t i = 0; i < count; ++i) {
        SetU32(&block, CANDIDATE_HEADER_BYTES + 4 * i, uint32_t(block.size()));
        if (wide) {
            for (char16_t ch : list.strings[i]) {
                block.push_back(uint8_t(ch));
                block.push_back(uint8_t(ch >> 8));
            }
            block.push_back(0);
            block.push_back(0);
        } else {
            std::string ansi = ToAnsi(list.strings[i]);
            block.insert(block.end(), ansi.begin(), ansi.end());
            block.push_back(0);
        }
    }
    SetU32(&block, 0, uint32_t(block.size()));
    SetU32(&block, 4, 1); // IME_CAND_READ
    SetU32(&block, 8, count);
    SetU32(&block, 12, list.selection);
    SetU32(&block, 16, list.pageStart);
    SetU32(&block, 20, list.pageSize);
    if (!buf || !bytes)
        return uint32_t(block.size());
    if (bytes < block.size())
        return 0;
    std::memcpy(buf, block.data(), block.size());
    return uint32_t(block.size());
}

uint32_t WindowOf(HImc imc) {
    for (const auto& [window, context] : GetState().associations) {
        if (context == imc)
            return window;
    }
    return 0;
}

uint32_t FocusTarget() {
    uint32_t window = OsWinGetFocus();
    if (!window || !Association(window))
        return 0;
    return window;
}

// The window procedure's 0 stands for the default procedure, which types a result string.
bool SendTo(uint32_t window, uint32_t message, uint32_t wParam, uint32_t lParam) {
    if (!window)
        return false;
    intptr_t handled = OsWinSendMessage(window, message, wParam, lParam);
    if (!handled && message == WM_IME_COMPOSITION && (lParam & GCS_RESULTSTR)) {
        for (char16_t ch : GetState().result)
            OsWinPostMessage(window, WM_CHAR, ch, 1);
    }
    return true;
}

bool Send(uint32_t message, uint32_t wParam, uint32_t lParam) {
    return SendTo(FocusTarget(), message, wParam, lParam);
}

void ClearComposition() {
    State& state = GetState();
    state.composition.clear();
    state.attrs.clear();
    state.clauses.clear();
    state.cursor = 0;
}

bool CommitTo(uint32_t window, const std::u16string& result) {
    State& state = GetState();
    if (!window)
        return false;
    ClearComposition();
    state.result = result;
    if (state.candidates.open) {
        state.candidates.open = false;
        SendTo(window, WM_IME_NOTIFY, IMN_CLOSECANDIDATE, 1);
    }
    SendTo(window, WM_IME_COMPOSITION, result.empty() ? 0 : result[0], GCS_RESULTSTR);
    SendTo(window, WM_IME_ENDCOMPOSITION, 0, 0);
    state.result.clear();
    return true;
}

bool CancelTo(uint32_t window) {
    State& state = GetState();
    if (!window)
        return false;
    ClearComposition();
    if (state.candidates.open) {
        state.candidates.open = false;
        SendTo(window, WM_IME_NOTIFY, IMN_CLOSECANDIDATE, 1);
    }
    SendTo(window, WM_IME_COMPOSITION, 0, 0);
    SendTo(window, WM_IME_ENDCOMPOSITION, 0, 0);
    return true;
}

// The entry points of the input-method library.

HImc ImmGetContext(uint32_t window) {
    return window ? Association(window) : 0;
}

bool ImmReleaseContext(uint32_t, HImc imc) {
    return FindContext(imc) != nullptr;
}

HImc ImmAssociateContext(uint32_t window, HImc imc) {
    if (!window || (imc && !FindContext(imc)))
        return 0;
    HImc& association = Association(window);
    HImc previous = association;
    association = imc;
    return previous;
}

HImc ImmCreateContext() {
    return NewContext();
}

bool ImmDestroyContext(HImc imc) {
    State& state = GetState();
    auto found = std::find_if(state.contexts.begin(), state.contexts.end(),
                              [imc](const Context& context) { return context.handle == imc; });
    if (found == state.contexts.end())
        return false;
    state.contexts.erase(found);
    for (auto& [window, context] : state.associations) {
        if (context == imc)
            context = 0;
    }
    return true;
}

OsImcData* ImmLockIMC(HImc imc) {
    Context* context = FindContext(imc);
    if (!context)
        return nullptr;
    context->data.hPrivate = GetState().privateBytes ? PRIVATE_COMPONENT : 0;
    return &context->data;
}

bool ImmUnlockIMC(HImc imc) {
    return FindContext(imc) != nullptr;
}

uint32_t ImmLockIMCC(uint32_t component) {
    return component == PRIVATE_COMPONENT ? GetState().privateAddress : 0;
}

bool ImmUnlockIMCC(uint32_t component) {
    return component == PRIVATE_COMPONENT;
}

uint32_t ImmGetIMCCSize(uint32_t component) {
    return component == PRIVATE_COMPONENT ? GetState().privateBytes : 0;
}

bool ImmGetConversionStatus(HImc imc, uint32_t* conversion, uint32_t* sentence) {
    if (!FindContext(imc))
        return false;
    if (conversion)
        *conversion = GetState().conversion;
    if (sentence)
        *sentence = 0;
    return true;
}

bool ImmGetOpenStatus(HImc imc) {
    return FindContext(imc) && GetState().open;
}

int32_t ImmGetCompositionStringW(HImc imc, uint32_t index, void* buf, uint32_t bytes) {
    return GetCompositionString(imc, index, buf, bytes, true);
}

int32_t ImmGetCompositionStringA(HImc imc, uint32_t index, void* buf, uint32_t bytes) {
    return GetCompositionString(imc, index, buf, bytes, false);
}

uint32_t ImmGetCandidateListW(HImc imc, uint32_t index, void* buf, uint32_t bytes) {
    return GetCandidateList(imc, index, buf, bytes, true);
}

uint32_t ImmGetCandidateListA(HImc imc, uint32_t index, void* buf, uint32_t bytes) {
    return GetCandidateList(imc, index, buf, bytes, false);
}

uint32_t ImmGetIMEFileNameA(uint32_t layout, char* buf, uint32_t bytes) {
    const Ime* ime = FindIme(layout);
    if (!ime || ime->fileName.empty() || !buf || bytes <= ime->fileName.size())
        return 0;
    std::memcpy(buf, ime->fileName.c_str(), ime->fileName.size() + 1);
    return uint32_t(ime->fileName.size());
}

uint32_t ImmGetVirtualKey(uint32_t) {
    return GetState().virtualKey;
}

bool ImmNotifyIME(HImc imc, uint32_t action, uint32_t index, uint32_t value) {
    State& state = GetState();
    if (!FindContext(imc))
        return false;
    state.calls.push_back({imc, action, index, value});
    uint32_t window = WindowOf(imc);
    Candidates& list = state.candidates;
    switch (action) {
    case NI_CLOSECANDIDATE:
        if (!list.open)
            return false;
        list.open = false;
        return SendTo(window, WM_IME_NOTIFY, IMN_CLOSECANDIDATE, 1);
    case NI_SELECTCANDIDATESTR:
        if (!list.open || value >= list.strings.size())
            return false;
        list.selection = value;
        return SendTo(window, WM_IME_NOTIFY, IMN_CHANGECANDIDATE, 1);
    case NI_SETCANDIDATE_PAGESTART:
        if (!list.open || value >= list.strings.size())
            return false;
        list.pageStart = value;
        return SendTo(window, WM_IME_NOTIFY, IMN_CHANGECANDIDATE, 1);
    case NI_COMPOSITIONSTR:
        if (state.composition.empty())
            return false;
        if (index == CPS_COMPLETE) {
            std::u16string result = state.composition;
            if (list.open && list.selection < list.strings.size())
                result = list.strings[list.selection];
            return CommitTo(window, result);
        }
        if (index == CPS_CANCEL)
            return CancelTo(window);
        return false;
    default:
        return false;
    }
}

bool ImmDisableTextFrameService(uint32_t) {
    GetState().textFrameDisabled = true;
    return true;
}

void CtfImmRestoreToolbarWnd(uint32_t) {
    GetState().barHidden = false;
}

uint32_t CtfImmHideToolbarWnd() {
    State& state = GetState();
    state.barHidden = true;
    return state.hideState;
}

uint32_t GetReadingString(HImc imc, uint32_t bufChars, char16_t* buf, int32_t* errorIndex,
                          int32_t* vertical, uint32_t* maxChars) {
    State& state = GetState();
    if (!FindContext(imc))
        return 0;
    if (errorIndex)
        *errorIndex = state.readingError;
    if (vertical)
        *vertical = state.readingVertical ? 1 : 0;
    if (maxChars)
        *maxChars = 64;
    uint32_t length = uint32_t(state.reading.size());
    if (buf && bufChars)
        std::memcpy(buf, state.reading.data(), std::min(length, bufChars) * 2);
    return length;
}

bool ShowReadingWindow(HImc imc, bool show) {
    if (!FindContext(imc))
        return false;
    GetState().readingShown = show;
    return true;
}

struct Export {
    const char* name;
    OsImeProc proc;
};

template <class F> OsImeProc AsProc(F function) {
    return reinterpret_cast<OsImeProc>(function);
}

const Export* ImmExports(unsigned* count) {
    static const Export s_exports[] = {
        {"ImmGetContext", AsProc(&ImmGetContext)},
        {"ImmReleaseContext", AsProc(&ImmReleaseContext)},
        {"ImmAssociateContext", AsProc(&ImmAssociateContext)},
        {"ImmCreateContext", AsProc(&ImmCreateContext)},
        {"ImmDestroyContext", AsProc(&ImmDestroyContext)},
        {"ImmLockIMC", AsProc(&ImmLockIMC)},
        {"ImmUnlockIMC", AsProc(&ImmUnlockIMC)},
        {"ImmLockIMCC", AsProc(&ImmLockIMCC)},
        {"ImmUnlockIMCC", AsProc(&ImmUnlockIMCC)},
        {"ImmGetIMCCSize", AsProc(&ImmGetIMCCSize)},
        {"ImmGetConversionStatus", AsProc(&ImmGetConversionStatus)},
        {"ImmGetOpenStatus", AsProc(&ImmGetOpenStatus)},
        {"ImmGetCompositionStringW", AsProc(&ImmGetCompositionStringW)},
        {"ImmGetCompositionStringA", AsProc(&ImmGetCompositionStringA)},
        {"ImmGetCandidateListW", AsProc(&ImmGetCandidateListW)},
        {"ImmGetCandidateListA", AsProc(&ImmGetCandidateListA)},
        {"ImmGetIMEFileNameA", AsProc(&ImmGetIMEFileNameA)},
        {"ImmGetVirtualKey", AsProc(&ImmGetVirtualKey)},
        {"ImmNotifyIME", AsProc(&ImmNotifyIME)},
        {"ImmDisableTextFrameService", AsProc(&ImmDisableTextFrameService)},
        {"CtfImmRestoreToolbarWnd", AsProc(&CtfImmRestoreToolbarWnd)},
        {"CtfImmHideToolbarWnd", AsProc(&CtfImmHideToolbarWnd)},
    };
    *count = sizeof(s_exports) / sizeof(s_exports[0]);
    return s_exports;
}

Library* FindLibrary(OsImeLib lib) {
    for (Library& library : GetState().libraries) {
        if (library.handle == lib)
            return &library;
    }
    return nullptr;
}

} // namespace

uint32_t OsImeGetVersion() {
    return GetState().version;
}

uint32_t OsImeGetKeyboardLayout() {
    return GetState().layout;
}

uint32_t OsImeGetWindowStyle(uint32_t window) {
    State& state = GetState();
    auto found = state.styles.find(window);
    return found == state.styles.end() ? 0 : found->second;
}

uint32_t OsImeGetCurrentThreadId() {
    return 1;
}

OsImeLib OsImeLoadLibrary(const char* name) {
    State& state = GetState();
    std::string lower = Lower(name);
    Library library = {0, false, std::string()};
    if (lower == "imm32.dll") {
        if (!state.immPresent)
            return 0;
        library.imm = true;
    } else {
        auto found = std::find_if(state.imes.begin(), state.imes.end(), [&lower](const Ime& ime) {
            return !ime.fileName.empty() && Lower(ime.fileName.c_str()) == lower;
        });
        if (found == state.imes.end())
            return 0;
        library.fileName = found->fileName;
    }
    library.handle = state.nextLibrary++;
    state.libraries.push_back(library);
    return library.handle;
}

void OsImeFreeLibrary(OsImeLib lib) {
    State& state = GetState();
    auto found = std::find_if(state.libraries.begin(), state.libraries.end(),
                              [lib](const Library& library) { return library.handle == lib; });
    if (found != state.libraries.end())
        state.libraries.erase(found);
}

OsImeProc OsImeGetProcAddress(OsImeLib lib, const char* name) {
    State& state = GetState();
    const Library* library = FindLibrary(lib);
    if (!library || !name || state.removed.count(name))
        return nullptr;
    if (library->imm) {
        unsigned count;
        const Export* exports = ImmExports(&count);
        for (unsigned i = 0; i < count; ++i) {
            if (!std::strcmp(exports[i].name, name))
                return exports[i].proc;
        }
        return nullptr;
    }
    auto ime = std::find_if(state.imes.begin(), state.imes.end(), [library](const Ime& candidate) {
        return candidate.fileName == library->fileName;
    });
    if (ime == state.imes.end() || !ime->readingExports)
        return nullptr;
    if (!std::strcmp(name, "GetReadingString"))
        return AsProc(&GetReadingString);
    if (!std::strcmp(name, "ShowReadingWindow"))
        return AsProc(&ShowReadingWindow);
    return nullptr;
}

unsigned OsImeGetLocaleInfoA(uint32_t locale, uint32_t type, char* buf, unsigned chars) {
    if (type != LOCALE_IDEFAULTANSICODEPAGE || !buf)
        return 0;
    std::string text = std::to_string(CodePageOf(locale));
    if (chars <= text.size())
        return 0;
    std::memcpy(buf, text.c_str(), text.size() + 1);
    return unsigned(text.size() + 1);
}

bool OsImeIsDbcsLeadByteEx(uint32_t codePage, uint8_t byte) {
    return IsLead(codePage, byte);
}

unsigned OsImeMultiByteToWide(uint32_t codePage, const char* src, unsigned bytes, char16_t* dst,
                              unsigned dstChars) {
    const std::map<uint16_t, char16_t>& pairs = GetState().codePages[codePage];
    unsigned written = 0;
    for (unsigned i = 0; i < bytes && written < dstChars; ++i) {
        uint8_t byte = uint8_t(src[i]);
        char16_t ch = byte;
        if (IsLead(codePage, byte) && i + 1 < bytes) {
            uint16_t pair = uint16_t((byte << 8) | uint8_t(src[++i]));
            auto found = pairs.find(pair);
            ch = found == pairs.end() ? u'?' : found->second;
        }
        dst[written++] = ch;
    }
    return written;
}

uint32_t OsImeGetFileVersionInfoSizeA(const char* file) {
    std::string lower = Lower(file);
    for (const Ime& ime : GetState().imes) {
        if (!ime.fileName.empty() && Lower(ime.fileName.c_str()) == lower)
            return VERSION_BLOCK_BYTES;
    }
    return 0;
}

bool OsImeGetFileVersionInfoA(const char* file, uint32_t bytes, void* data) {
    std::string lower = Lower(file);
    const Ime* found = nullptr;
    for (const Ime& ime : GetState().imes) {
        if (!ime.fileName.empty() && Lower(ime.fileName.c_str()) == lower)
            found = &ime;
    }
    if (!found || !data || bytes < VERSION_BLOCK_BYTES)
        return false;
    std::vector<uint8_t> block(VERSION_BLOCK_BYTES);
    block[0] = VERSION_BLOCK_BYTES;
    block[2] = 52; // the fixed file info's size
    const char key[] = "VS_VERSION_INFO";
    for (size_t i = 0; i < sizeof(key); ++i)
        block[6 + 2 * i] = uint8_t(key[i]);
    SetU32(&block, VERSION_FIXED_OFFSET, VERSION_SIGNATURE);
    SetU32(&block, VERSION_FIXED_OFFSET + 4, 0x10000);
    SetU32(&block, VERSION_FIXED_OFFSET + 8, found->versionMs);
    SetU32(&block, VERSION_FIXED_OFFSET + 12, found->versionLs);
    std::memcpy(data, block.data(), block.size());
    return true;
}

bool OsImeVerQueryRoot(const void* data, uint32_t bytes, uint32_t* versionMs, uint32_t* versionLs) {
    const uint8_t* block = static_cast<const uint8_t*>(data);
    if (!block || bytes < VERSION_BLOCK_BYTES)
        return false;
    auto u32 = [block](uint32_t at) {
        return uint32_t(block[at]) | (uint32_t(block[at + 1]) << 8) |
               (uint32_t(block[at + 2]) << 16) | (uint32_t(block[at + 3]) << 24);
    };
    if (u32(VERSION_FIXED_OFFSET) != VERSION_SIGNATURE)
        return false;
    *versionMs = u32(VERSION_FIXED_OFFSET + 8);
    *versionLs = u32(VERSION_FIXED_OFFSET + 12);
    return true;
}

bool OsImeReadMemory(uint32_t address, void* dst, uint32_t bytes) {
    const std::vector<uint8_t>& memory = GetState().memory;
    if (address < MEMORY_BASE)
        return false;
    uint64_t offset = uint64_t(address) - MEMORY_BASE;
    if (offset + bytes > memory.size())
        return false;
    if (bytes)
        std::memcpy(dst, memory.data() + offset, bytes);
    return true;
}

bool OsImeRegReadBinaryA(const char* keyPath, const char* valueName, uint8_t* dst,
                         uint32_t* bytes) {
    State& state = GetState();
    auto found = state.registry.find(Lower(keyPath) + "|" + Lower(valueName));
    if (found == state.registry.end() || !bytes)
        return false;
    uint32_t copied = std::min(*bytes, uint32_t(found->second.size()));
    if (dst && copied)
        std::memcpy(dst, found->second.data(), copied);
    *bytes = uint32_t(found->second.size());
    return true;
}

void OsImeScriptReset() {
    GetState() = State();
}

void OsImeScriptSetVersion(uint32_t version) {
    GetState().version = version;
}

void OsImeScriptInstallImm(bool present) {
    GetState().immPresent = present;
}

void OsImeScriptRemoveEntry(const char* name) {
    GetState().removed.insert(name);
}

void OsImeScriptAddIme(const OsImeScriptIme& ime) {
    GetState().imes.push_back({ime.layout, ime.fileName ? ime.fileName : "", ime.versionMs,
                               ime.versionLs, ime.readingExports});
}

void OsImeScriptSetLayout(uint32_t layout) {
    GetState().layout = layout;
}

bool OsImeScriptChangeLanguage(uint32_t layout) {
    GetState().layout = layout;
    uint32_t window = OsWinGetFocus();
    if (!window)
        return false;
    OsWinSendMessage(window, WM_INPUTLANGCHANGE, 0, layout);
    return true;
}

void OsImeScriptSetWindowStyle(uint32_t window, uint32_t style) {
    GetState().styles[window] = style;
}

void OsImeScriptSetCodePageChar(uint32_t codePage, uint16_t bytes, char16_t ch) {
    GetState().codePages[codePage][bytes] = ch;
}

void OsImeScriptSetRegBinary(const char* keyPath, const char* valueName, const uint8_t* data,
                             uint32_t bytes) {
    GetState().registry[Lower(keyPath) + "|" + Lower(valueName)].assign(data, data + bytes);
}

uint32_t OsImeScriptStoreMemory(const void* data, uint32_t bytes) {
    std::vector<uint8_t>& memory = GetState().memory;
    uint32_t address = MEMORY_BASE + uint32_t(memory.size());
    const uint8_t* source = static_cast<const uint8_t*>(data);
    memory.insert(memory.end(), source, source + bytes);
    return address;
}

void OsImeScriptSetPrivate(uint32_t address, uint32_t bytes) {
    State& state = GetState();
    state.privateAddress = address;
    state.privateBytes = bytes;
}

void OsImeScriptSetVirtualKey(uint32_t vk) {
    GetState().virtualKey = vk;
}

void OsImeScriptSetHideToolbarState(uint32_t state) {
    GetState().hideState = state;
}

bool OsImeScriptActivate(bool active) {
    return Send(WM_IME_SETCONTEXT, active ? 1 : 0, 0);
}

bool OsImeScriptSetOpen(bool open, uint32_t conversion) {
    State& state = GetState();
    state.open = open;
    state.conversion = conversion;
    return Send(WM_IME_NOTIFY, IMN_SETOPENSTATUS, 0) &&
           Send(WM_IME_NOTIFY, IMN_SETCONVERSIONMODE, 0);
}

bool OsImeScriptStartComposition() {
    return Send(WM_IME_STARTCOMPOSITION, 0, 0);
}

bool OsImeScriptCompose(const char16_t* text, const uint8_t* attrs, const uint32_t* clauses,
                        unsigned clauseCount, uint32_t cursor) {
    State& state = GetState();
    state.composition = text ? text : u"";
    state.attrs.assign(attrs ? attrs : nullptr, attrs ? attrs + state.composition.size() : nullptr);
    state.clauses.assign(clauses, clauses + (clauses ? clauseCount : 0));
    state.cursor = cursor;
    uint32_t parts =
        GCS_COMPSTR | GCS_CURSORPOS | (attrs ? GCS_COMPATTR : 0) | (clauses ? GCS_COMPCLAUSE : 0);
    return Send(WM_IME_COMPOSITION, state.composition.empty() ? 0 : state.composition.back(),
                parts);
}

bool OsImeScriptCommit(const char16_t* result) {
    return CommitTo(FocusTarget(), result ? result : u"");
}

bool OsImeScriptCancel() {
    return CancelTo(FocusTarget());
}

bool OsImeScriptOpenCandidates(const char16_t* const* strings, unsigned count, uint32_t selection,
                               uint32_t pageStart, uint32_t pageSize) {
    Candidates& list = GetState().candidates;
    list.open = true;
    list.strings.assign(strings, strings + count);
    list.selection = selection;
    list.pageStart = pageStart;
    list.pageSize = pageSize;
    return Send(WM_IME_NOTIFY, IMN_OPENCANDIDATE, 1);
}

void OsImeScriptSetRawCandidateList(const uint8_t* block, uint32_t bytes) {
    GetState().rawList.assign(block, block + bytes);
}

bool OsImeScriptSelectCandidate(uint32_t index) {
    GetState().candidates.selection = index;
    return Send(WM_IME_NOTIFY, IMN_CHANGECANDIDATE, 1);
}

bool OsImeScriptPageCandidates(uint32_t pageStart) {
    GetState().candidates.pageStart = pageStart;
    return Send(WM_IME_NOTIFY, IMN_CHANGECANDIDATE, 1);
}

bool OsImeScriptCloseCandidates() {
    GetState().candidates.open = false;
    return Send(WM_IME_NOTIFY, IMN_CLOSECANDIDATE, 1);
}

bool OsImeScriptReading(const char16_t* reading, int32_t errorIndex, bool vertical,
                        uint32_t notifyParam) {
    State& state = GetState();
    state.reading = reading ? reading : u"";
    state.readingError = errorIndex;
    state.readingVertical = vertical;
    return Send(WM_IME_NOTIFY, IMN_PRIVATE, notifyParam);
}

bool OsImeScriptNotify(uint32_t command, uint32_t lParam) {
    return Send(WM_IME_NOTIFY, command, lParam);
}

unsigned OsImeScriptNotifyCalls(OsImeNotifyCall* out, unsigned max) {
    const std::vector<OsImeNotifyCall>& calls = GetState().calls;
    unsigned count = std::min(max, unsigned(calls.size()));
    std::copy(calls.begin(), calls.begin() + count, out);
    return unsigned(calls.size());
}

void OsImeScriptClearNotifyCalls() {
    GetState().calls.clear();
}

HImc OsImeScriptContextOf(uint32_t window) {
    return Association(window);
}

unsigned OsImeScriptLiveContexts() {
    return unsigned(GetState().contexts.size());
}

bool OsImeScriptImmLoaded() {
    for (const Library& library : GetState().libraries) {
        if (library.imm)
            return true;
    }
    return false;
}

bool OsImeScriptImeLibraryLoaded() {
    for (const Library& library : GetState().libraries) {
        if (!library.imm)
            return true;
    }
    return false;
}

bool OsImeScriptBarHidden() {
    return GetState().barHidden;
}

bool OsImeScriptTextFrameDisabled() {
    return GetState().textFrameDisabled;
}

bool OsImeScriptReadingShown() {
    return GetState().readingShown;
}
