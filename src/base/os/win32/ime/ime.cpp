// The IME layer's life, its two modes, the commands of the text controls, the message
// filter that keeps IME messages from the default window procedure, and the converters
// that turn queued messages into input records.
#include "base/os/win32/ime/imeint.h"

#include "base/os/win32/exe/errdump/errapi.h"
#include "base/os/win32/ime/tsfint.h"
#include "base/os/win32/osinput.h"
#include "platform/os/osinputlayout.h"
#include "platform/os/osinputqueue.h"

#include <cstring>
#include <utility>

namespace {

// Starting mode is picked by this bound: at start-up a layout below it means text services, one at
// or above it means IMM. A plain layout such as 0x04110411 is below it, an IME layout such as
// 0xE0010411 is not.
constexpr uint32_t TEXT_SERVICES_LAYOUT_LIMIT = 0x20000000;
constexpr uint32_t VISTA_MAJOR = 6;
constexpr uint32_t SIMPLIFIED_DEVICE_KEEPS_CLOSE = 16;

// Bit 31 must be clear and the low byte must hold at least 6. A version word ending in 0x0106
// passes with major 6, one ending in 0x0105 fails with major 5.
bool IsVistaOrLater() {
    uint32_t version = OsImeGetVersion();
    return !(version & 0x80000000) && (version & 0xFF) >= VISTA_MAJOR;
}

// The window loses its own context (kept to give back) and gets ours when input is on.
void AttachImm(uint32_t window) {
    ImeState& state = ImeGetState();
    const ImmProcs& procs = state.procs;
    if (!window || !procs.associateContext)
        return;
    // Only the first attach saves the old context. On a second pass the window may already hold
    // ours, and saving that would lose the one DetachImm has to give back.
    if (!state.savedKept) {
        state.savedContext = procs.associateContext(window, 0);
        state.savedKept = true;
    }
    if (!state.ownContext && procs.createContext)
        state.ownContext = procs.createContext();
    // With input off the window stays without a context, because the save above associated 0.
    // ImeEnable then associates ownContext later.
    if (state.enabled)
        procs.associateContext(window, state.ownContext);
}

// The window gets its own context back and ours is destroyed.
void DetachImm(uint32_t window) {
    ImeState& state = ImeGetState();
    const ImmProcs& procs = state.procs;
    // The window is given its own context before ours is destroyed, so it is never left associated
    // with a dead one.
    if (state.savedKept && window && procs.associateContext)
        procs.associateContext(window, state.savedContext);
    state.savedKept = false;
    state.savedContext = 0;
    if (state.ownContext && procs.destroyContext)
        procs.destroyContext(state.ownContext);
    state.ownContext = 0;
}

// DetachImm calls through state.procs, so it has to run before the IMM is unloaded. Once
// textServicesMode is set, ImmReady() is false and the IMM paths of this layer stay idle. The
// enabled flag outlives the switch and is applied to the framework here.
void EnterTextServices() {
    ImeState& state = ImeGetState();
    DetachImm(state.window);
    ImeUnloadImm();
    state.textServicesMode = true;
    if (state.enabled)
        CtfEnable();
    else
        CtfDisable();
}

// The reverse of EnterTextServices: the IMM is loaded first because AttachImm needs its procs, and
// AttachImm in turn honours the enabled flag.
void LeaveTextServices() {
    ImeState& state = ImeGetState();
    state.textServicesMode = false;
    ImeLoadImm();
    AttachImm(state.window);
}

// Reaches the IME through our own context, not through the window's current one. Without a ready
// IMM or an own context the request is dropped silently, so callers need no check of their own.
void Notify(uint32_t action, uint32_t index, uint32_t value) {
    const ImeState& state = ImeGetState();
    if (ImmReady() && state.ownContext && state.procs.notifyIME)
        state.procs.notifyIME(state.ownContext, action, index, value);
}

// Returns 1 to keep the notification from the default window procedure and 0 to let it through.
// Candidate pages and readings are built here, while the message is being filtered, and travel in
// msg->payload until TranslateImm moves them into a record.
int FilterNotify(OsInputMsg* msg) {
    ImeState& state = ImeGetState();
    switch (msg->wParam) {
    case IMN_CLOSESTATUSWINDOW:
    case IMN_OPENSTATUSWINDOW:
    case IMN_SETCONVERSIONMODE:
    case IMN_SETOPENSTATUS:
        return 0;
    case IMN_OPENCANDIDATE:
    case IMN_CHANGECANDIDATE: {
        // lParam is a bit mask of candidate lists, so 1 means the first list alone. A value of 2
        // (second list) or 3 (both) is left to the default procedure.
        if (msg->lParam != 1)
            return 0;
        state.candidateOpen = true;
        void* page = ImeBuildCandidates(msg->window);
        msg->payload = reinterpret_cast<uintptr_t>(page);
        // Without a page the message goes to the default procedure, and the null payload later
        // yields no record.
        return page ? 1 : 0;
    }
    case IMN_CLOSECANDIDATE:
        if (msg->lParam != 1)
            return 0;
        state.candidateOpen = false;
        // The && binds before the ?:, so only the pairing of Simplified Chinese with this device
        // id lets the close through; any other IME's close is kept.
        return state.lang == IME_LANG_CHS &&
                       ImeGetInfo(state.layout).deviceId == SIMPLIFIED_DEVICE_KEEPS_CLOSE
                   ? 0
                   : 1;
    case IMN_PRIVATE: {
        const ImeInfo& info = ImeGetInfo(state.layout);
        if (!info.recognised)
            return 0;
        // While a candidate list is open no reading is built. This happens before the version
        // check, so a reading can be attached even when the message is then let through.
        if (!state.candidateOpen)
            msg->payload = reinterpret_cast<uintptr_t>(ImeBuildReading(msg->window));
        // The meaning of lParam differs by IME version, so each group has its own set of kept
        // codes. With lParam 2, version 0x04020404 returns 1 but 0x06000404 returns 0, as its
        // group keeps only 16, 17, 26, 27 and 28.
        switch (info.versionId) {
        case 0x04010804:
        case 0x04020404:
        case 0x04020804:
        case 0x04030404:
        case 0x04040404:
            return msg->lParam == 1 || msg->lParam == 2 ? 1 : 0;
        case 0x05000404:
        case 0x05010404:
        case 0x05020404:
        case 0x05030804:
        case 0x06000404:
        case 0x06000804:
            return msg->lParam == 16 || msg->lParam == 17 || msg->lParam == 26 ||
                           msg->lParam == 27 || msg->lParam == 28
                       ? 1
                       : 0;
        default:
            return 0;
        }
    }
    default:
        return 1;
    }
}

// On success the record takes over the payload. A null payload returns false and leaves the record
// as it was.
bool GivePayload(OsInputRecord* record, uint32_t type, void* payload) {
    if (!payload)
        return false;
    *record = OsInputRecord();
    record->type = type;
    record->payload = payload;
    return true;
}

// Needs a composition; ImeTranslateMsg checks for one before it calls TranslateImm. The record
// carries the snapshot, so a payload on the message itself stays with the caller.
bool GiveSnapshot(OsInputRecord* record) {
    return GivePayload(record, OS_INPUT_IME_COMPOSITION, ImeSnapshot(*ImeGetState().composition));
}

// IMM mode's conversions; the payload of the message is taken or left for the caller to free.
bool TranslateImm(const OsInputMsg& msg, void** payload, OsInputRecord* record) {
    ImeState& state = ImeGetState();
    switch (msg.message) {
    case WM_IME_SETCONTEXT:
        // A zero wParam means the window is being deactivated; the language is looked up again
        // only on activation.
        return msg.wParam && ImeUpdateLanguage(OsImeGetKeyboardLayout(), record);
    case WM_INPUTLANGCHANGE:
        ImeLoadReadingFunctions(msg.lParam);
        // Hides the IME's own reading window for our context, since readings are delivered as
        // records instead.
        if (state.showReadingWindow && state.ownContext)
            state.showReadingWindow(state.ownContext, false);
        return ImeUpdateLanguage(msg.lParam, record);
    case WM_IME_ENDCOMPOSITION:
        // The composition is ended first so that the snapshot shows the state after the end.
        ImeEndComposition();
        return GiveSnapshot(record);
    case WM_IME_COMPOSITION:
        // ImeFilterMsg has already updated the composition for this message, so a snapshot is
        // enough.
        return GiveSnapshot(record);
    case IME_MSG_READING:
        // The exchange nulls the caller's pointer; otherwise ImeTranslateMsg would free memory the
        // record now owns.
        return GivePayload(record, OS_INPUT_IME_READING, std::exchange(*payload, nullptr));
    case WM_IME_NOTIFY:
        switch (msg.wParam) {
        case IMN_CHANGECANDIDATE:
            return GivePayload(record, OS_INPUT_IME_CANDIDATE_CHANGE,
                               std::exchange(*payload, nullptr));
        case IMN_OPENCANDIDATE:
            return GivePayload(record, OS_INPUT_IME_CANDIDATE_OPEN,
                               std::exchange(*payload, nullptr));
        case IMN_CLOSECANDIDATE:
            *record = OsInputRecord();
            record->type = OS_INPUT_IME_CANDIDATE_CLOSE;
            return true;
        case IMN_SETCONVERSIONMODE:
        case IMN_SETOPENSTATUS:
            return ImeGetStatus(record);
        case IMN_PRIVATE:
            return GivePayload(record, OS_INPUT_IME_READING, std::exchange(*payload, nullptr));
        default:
            return false;
        }
    default:
        return false;
    }
}

} // namespace

// One state shared by the whole layer, built on first use. Initialize and shutdown reset it by
// assignment, so references to it stay valid.
ImeState& ImeGetState() {
    static ImeState s_state;
    return s_state;
}

// False before ImeInitialize, in text-services mode and when the IMM is not loaded. Code that is
// about to use the IMM checks this first.
bool ImmReady() {
    const ImeState& state = ImeGetState();
    return state.initialized && !state.textServicesMode && state.imm;
}

// Prefers the window's current context and falls back to our own, so the result is 0 only when
// neither exists. Hand the result to ImeReleaseContext with the same window.
HImc ImeAcquireContext(uint32_t window) {
    const ImeState& state = ImeGetState();
    const ImmProcs& procs = state.procs;
    HImc imc = procs.getContext && window ? procs.getContext(window) : 0;
    return imc ? imc : state.ownContext;
}

void ImeReleaseContext(uint32_t window, HImc imc) {
    const ImeState& state = ImeGetState();
    // Our own context is skipped: it lives until DetachImm or ImeShutdown destroys it.
    if (imc && imc != state.ownContext && state.procs.releaseContext)
        state.procs.releaseContext(window, imc);
}

// The block's address travels inside the message, so the sender gives up ownership; the
// translating side passes it to a record or frees it.
void ImePostPayload(uint32_t message, void* payload) {
    OsInputMsg msg = {ImeGetState().window, message, 0, 0, reinterpret_cast<uintptr_t>(payload)};
    OsInputPostMsg(&msg);
}

// The record is copied to the heap because the caller's may be gone before the message is read.
// ImeTranslatePrivateMsg copies it back out and frees the block. A payload pointer inside is
// copied as it stands, so the caller must not free it after posting.
void ImePostRecord(const OsInputRecord& record) {
    void* block = MEMALLOC(sizeof(OsInputRecord), 0);
    std::memcpy(block, &record, sizeof(record));
    ImePostPayload(IME_MSG_RECORD, block);
}

void ImeInitialize() {
    ImeState& state = ImeGetState();
    if (state.initialized)
        return;
    state = ImeState();
    state.initialized = true;
    // The framework is started even if the current layout needs the IMM. textServices says that it
    // exists, textServicesMode that it is in charge; the second is never set without the first.
    if (IsVistaOrLater() && CtfInitialize()) {
        state.textServices = true;
        state.textServicesMode = OsImeGetKeyboardLayout() < TEXT_SERVICES_LAYOUT_LIMIT;
    }
    // In text-services mode the IMM stays unloaded until LeaveTextServices. No window is touched
    // here; ImeSetWindow attaches the context.
    if (!state.textServicesMode && ImeLoadImm())
        ImeLoadReadingFunctions(OsImeGetKeyboardLayout());
    state.composition = ImeNewComposition();
}

void ImeSetWindow(uint32_t window) {
    ImeState& state = ImeGetState();
    if (!state.initialized)
        return;
    state.window = window;
    // The text store exists whenever the framework does: a later language change may
    // switch into text-services mode.
    if (state.textServices)
        CtfSetWindow(window);
    if (!state.textServicesMode && state.imm)
        AttachImm(window);
}

// Order matters: the window gets its context back before ours is destroyed, and every call through
// state.procs comes before ImeUnloadImm. The final reset clears initialized, so ImeInitialize can
// start afresh.
void ImeShutdown(uint32_t window) {
    ImeState& state = ImeGetState();
    if (!state.initialized)
        return;
    if (state.savedKept && window && state.procs.associateContext)
        state.procs.associateContext(window, state.savedContext);
    state.savedKept = false;
    // Tests for the framework, not the mode, because it also runs while the IMM is in charge.
    if (state.textServices)
        CtfShutdown();
    if (state.ownContext && state.procs.destroyContext)
        state.procs.destroyContext(state.ownContext);
    state.ownContext = 0;
    ImeFreeComposition(state.composition);
    state.composition = nullptr;
    if (state.barHidden && state.procs.restoreToolbar)
        state.procs.restoreToolbar(state.barState);
    state.barHidden = false;
    if (state.imeLib)
        OsImeFreeLibrary(state.imeLib);
    ImeUnloadImm();
    state = ImeState();
}

void ImeDisable(uint32_t window) {
    ImeState& state = ImeGetState();
    if (!state.initialized)
        return;
    // The flag is stored even if neither branch below applies, and AttachImm or EnterTextServices
    // reads it at the next attach or mode switch.
    state.enabled = false;
    if (state.textServicesMode)
        CtfDisable();
    else if (ImmReady() && window && state.procs.associateContext)
        state.procs.associateContext(window, 0);
}

void ImeEnable(uint32_t window) {
    ImeState& state = ImeGetState();
    if (!state.initialized)
        return;
    state.enabled = true;
    if (state.textServicesMode)
        CtfEnable();
    else if (ImmReady() && window && state.ownContext && state.procs.associateContext)
        state.procs.associateContext(window, state.ownContext);
}

// Text services take no list number, so list matters only on the IMM path. The window is unused in
// both.
void ImeCloseCandidates(uint32_t, uint32_t list) {
    const ImeState& state = ImeGetState();
    if (state.initialized && state.textServicesMode)
        CtfCloseCandidates();
    else
        Notify(NI_CLOSECANDIDATE, list, 0);
}

void ImeSelectCandidate(uint32_t, uint32_t list, uint32_t index) {
    const ImeState& state = ImeGetState();
    if (state.initialized && state.textServicesMode)
        CtfSelectCandidate(index);
    else
        Notify(NI_SELECTCANDIDATESTR, list, index);
}

// Needs no mode check: Notify does nothing in text-services mode. The same index becomes both the
// selection and the first candidate of the page.
void ImeSelectCandidatePage(uint32_t, uint32_t list, uint32_t index) {
    Notify(NI_SELECTCANDIDATESTR, list, index);
    Notify(NI_SETCANDIDATE_PAGESTART, list, index);
}

// In text-services mode this ends the composition exactly as ImeCompleteComposition does. Only the
// IMM tells the two apart: CPS_CANCEL drops the string, CPS_COMPLETE turns it into the result.
void ImeCancelComposition(uint32_t) {
    const ImeState& state = ImeGetState();
    if (state.initialized && state.textServicesMode)
        CtfEndComposition();
    else
        Notify(NI_COMPOSITIONSTR, CPS_CANCEL, 0);
}

void ImeCompleteComposition(uint32_t) {
    const ImeState& state = ImeGetState();
    if (state.initialized && state.textServicesMode)
        CtfEndComposition();
    else
        Notify(NI_COMPOSITIONSTR, CPS_COMPLETE, 0);
}

// Only the candidate commands read list and index. A command outside the list is a fatal error, so
// a new one needs its case here.
void ImeExecute(uint32_t window, uint32_t command, uint32_t list, uint32_t index) {
    switch (command) {
    case IME_CMD_DISABLE:
        ImeDisable(window);
        break;
    case IME_CMD_ENABLE:
        ImeEnable(window);
        break;
    case IME_CMD_CLOSE_CANDIDATES:
        ImeCloseCandidates(window, list);
        break;
    case IME_CMD_SELECT_CANDIDATE:
        ImeSelectCandidate(window, list, index);
        break;
    case IME_CMD_SELECT_CANDIDATE_PAGE:
        ImeSelectCandidatePage(window, list, index);
        break;
    case IME_CMD_CANCEL_COMPOSITION:
        ImeCancelComposition(window);
        break;
    case IME_CMD_COMPLETE_COMPOSITION:
        ImeCompleteComposition(window);
        break;
    default:
        FATAL("No valid case for switch variable 'command'");
    }
}

void ImeSetOwnUi(bool own) {
    if (ImeGetState().textServices)
        CtfSetOwnUi(own);
}

// Returns 1 to keep the message from the default window procedure, 0 to let it through.
// Text-services mode filters nothing here.
int ImeFilterMsg(OsInputMsg* msg) {
    ASSERT(msg);
    ImeState& state = ImeGetState();
    if (!ImmReady())
        return 0;
    switch (msg->message) {
    case WM_CHAR:
        // The range check comes before the cast, which would otherwise cut a larger wParam down to
        // a different character. The original message still goes on; the posted one is an
        // addition.
        if (state.lang == IME_LANG_CHS && msg->wParam <= 0xFFFF &&
            ImeShouldReinject(char16_t(msg->wParam))) {
            OsInputMsg inject = {msg->window, IME_MSG_CHAR, msg->wParam, msg->lParam, 0};
            OsInputPostMsg(&inject);
        }
        return 0;
    case WM_IME_COMPOSITION:
        ImeUpdateComposition(msg->window, msg->lParam);
        return 1;
    case WM_INPUTLANGCHANGE:
    case WM_IME_STARTCOMPOSITION:
    case WM_IME_ENDCOMPOSITION:
        return 1;
    case WM_IME_NOTIFY:
        return FilterNotify(msg);
    case WM_IME_SETCONTEXT:
        // Only popup windows keep this message; for other windows the default procedure sees it as
        // well.
        return (OsImeGetWindowStyle(msg->window) & WS_POPUP) ? 1 : 0;
    default:
        return 0;
    }
}

// Takes over the message's payload on every path: a record receives it or it is freed here, so
// osMsg->payload must not be used afterwards. Language changes also switch the layer between its
// two modes.
bool ImeTranslateMsg(const OsInputMsg* osMsg, OsInputRecord* record) {
    ASSERT(osMsg);
    ASSERT(record);
    ImeState& state = ImeGetState();
    void* payload = reinterpret_cast<void*>(osMsg->payload);
    bool produced = false;
    bool convert = state.initialized;
    if (convert && state.textServices && osMsg->message == WM_INPUTLANGCHANGE) {
        // All bits of the mask must be set for an IMM layout; one with only some of them goes to
        // text services.
        if ((osMsg->lParam & IMM_LAYOUT_MASK) != IMM_LAYOUT_MASK) {
            EnterTextServices();
            convert = false;
        } else if (state.textServicesMode) {
            // convert stays true, so the same message goes on to TranslateImm, which loads the
            // reading functions and updates the language for the new layout.
            LeaveTextServices();
        }
    }
    if (convert && ImmReady() && state.composition)
        produced = TranslateImm(*osMsg, &payload, record);
    // A payload no record took dies with its message.
    MemFree(payload);
    return produced;
}

// Counterpart of ImePostPayload and ImePostRecord. Every path hands the payload to the record or
// frees it, so a message may be translated only once.
bool ImeTranslatePrivateMsg(const OsInputMsg* osMsg, OsInputRecord* record) {
    ASSERT(osMsg);
    ASSERT(record);
    void* payload = reinterpret_cast<void*>(osMsg->payload);
    switch (osMsg->message) {
    case IME_MSG_RECORD:
        if (!payload)
            return false;
        std::memcpy(record, payload, sizeof(*record));
        MemFree(payload);
        return true;
    case IME_MSG_COMPOSITION:
        return GivePayload(record, OS_INPUT_IME_COMPOSITION, payload);
    case IME_MSG_CANDIDATE_OPEN:
        return GivePayload(record, OS_INPUT_IME_CANDIDATE_OPEN, payload);
    case IME_MSG_CANDIDATE_CHANGE:
        return GivePayload(record, OS_INPUT_IME_CANDIDATE_CHANGE, payload);
    case IME_MSG_READING_OPEN:
        return GivePayload(record, OS_INPUT_IME_READING, payload);
    case IME_MSG_CANDIDATE_CLOSE:
        // A close record carries no data, so a block that came with the message is freed.
        MemFree(payload);
        *record = OsInputRecord();
        record->type = OS_INPUT_IME_CANDIDATE_CLOSE;
        return true;
    case IME_MSG_READING_CLOSE:
        MemFree(payload);
        *record = OsInputRecord();
        record->type = OS_INPUT_IME_TEXT_SERVICES_10;
        return true;
    default:
        MemFree(payload);
        return false;
    }
}

bool ImePeekMessage(OsWindowMsg* msg) {
    const ImeState& state = ImeGetState();
    if (state.initialized && state.textServicesMode)
        return CtfPeekMessage(msg);
    return OsWinPeekMessage(msg);
}

// Sets consumed when the key behind the message is an IME hot key. In text-services mode the
// framework fetches the message and decides this itself.
int ImeGetMessage(OsWindowMsg* msg, bool* consumed) {
    ASSERT(consumed);
    const ImeState& state = ImeGetState();
    *consumed = false;
    if (state.initialized && state.textServicesMode)
        return CtfGetMessage(msg, consumed);
    int result = OsWinGetMessage(msg);
    // A result of 0 or less is quit or an error, so the message is not examined for keys.
    if (result <= 0 || !ImmReady() || !state.procs.getVirtualKey)
        return result;
    // VK_PROCESSKEY stands in for a key the IME has already taken. getVirtualKey recovers the real
    // one, which is tested together with the current Ctrl and Shift state.
    if ((msg->message == WM_KEYDOWN || msg->message == WM_SYSKEYDOWN) &&
        msg->wParam == VK_PROCESSKEY) {
        uint32_t realKey = state.procs.getVirtualKey(msg->window);
        *consumed = ImeIsHotKey(realKey, OsWinIsKeyDown(VK_CONTROL), OsWinIsKeyDown(VK_SHIFT));
    }
    return result;
}

// barHidden stays set although the toolbar is shown again, so that ImeOnSetFocus knows to hide it
// once more.
void ImeOnKillFocus() {
    const ImeState& state = ImeGetState();
    if (ImmReady() && state.barHidden && state.procs.restoreToolbar)
        state.procs.restoreToolbar(state.barState);
}

void ImeOnSetFocus() {
    const ImeState& state = ImeGetState();
    if (!state.initialized)
        return;
    if (state.textServicesMode)
        CtfOnSetFocus();
    else if (ImmReady() && state.barHidden && state.procs.hideToolbar)
        state.procs.hideToolbar();
}

void ImeSetText(const char16_t* text, unsigned count) {
    ImeState& state = ImeGetState();
    if (!state.initialized)
        return;
    // A null text is accepted only with a count of 0, which clears the text.
    ASSERT(text || !count);
    // Both sides keep the text while the framework exists, so a mode switch finds it current.
    if (state.textServices)
        CtfSetText(text, count);
    if (state.composition) {
        TArray<char16_t>& copy = state.composition->text;
        // Emptied first, so that Append replaces the old text instead of extending it.
        copy.Shrink(0);
        copy.Append(text, count);
    }
}

void ImeSetSelection(int cursor, int start, int end) {
    ImeState& state = ImeGetState();
    if (!state.initialized)
        return;
    if (state.textServices)
        CtfSetSelection(cursor, start, end);
    if (state.composition) {
        // Negative positions become 0 before the cast; -1 would otherwise turn into 4294967295.
        // The framework above gets the values unclamped.
        state.composition->cursor = uint32_t(std::max(cursor, 0));
        state.composition->start = uint32_t(std::max(start, 0));
        state.composition->end = uint32_t(std::max(end, 0));
    }
}

void ImeSetCandidateRect(int left, int top, int right, int bottom) {
    if (ImeGetState().textServices)
        CtfSetCandidateRect(left, top, right, bottom);
}

bool ImeIsTextServicesMode() {
    const ImeState& state = ImeGetState();
    return state.initialized && state.textServicesMode;
}

// Reads the bare flag without checking initialized, so before ImeInitialize and after ImeShutdown
// it gives the default of a fresh ImeState.
bool ImeIsEnabled() {
    return ImeGetState().enabled;
}

uint32_t ImeGetLanguage() {
    return ImeGetState().lang;
}
