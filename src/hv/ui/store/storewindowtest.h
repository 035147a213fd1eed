// The store window's test fixture: the window made as the top game frame makes it (child 4,
// style 64, the three-word open record), its requests recorded instead of sent, error dialogs
// stood in by plain children that record what they were shown for, and replies posted to it
// as the frame system delivers net events.
#pragma once

#include <cstdarg>
#include <cstdio>
#include <string>
#include <vector>

#include "engine/controls/ctlapi.h"
#include "engine/frame/frint.h"
#include "hv/ui/store/storeint.h"
#include "hv/ui/store/storetest.h"

namespace storetest {

// A function-local static in an inline function gives every file that includes this header the
// same list. It outlives a single test, so entries stay until SetUp, OpenToStart or TakeRequests
// empties it.
inline std::vector<std::string>& Requests() {
    static std::vector<std::string> s_requests;
    return s_requests;
}

inline void Request(const char* format, ...) __attribute__((format(printf, 1, 2)));
inline void Request(const char* format, ...) {
    // A line longer than 255 characters is cut by vsnprintf, which still ends it with a zero.
    char line[256];
    va_list args;
    va_start(args, format);
    std::vsnprintf(line, sizeof(line), format, args);
    va_end(args);
    Requests().push_back(line);
}

// Each 16-bit unit is cut down to one char, so only ASCII text comes through unchanged. A null
// pointer gives an empty string, which lets optional texts be recorded without a check.
inline std::string Narrow(const char16_t* text) {
    std::string out;
    for (; text && *text; ++text)
        out += char(*text);
    return out;
}

// The last order a purchase carried, copied as the network client would copy it.
struct SentOrder {
    std::vector<uint32_t> productIds, quantities;
    uint32_t values[5];
    std::string cardNumber, code;
    std::string texts[12];
};
// Holds the latest purchase only, and SetUp does not reset it: read it after the test itself has
// sent a purchase.
inline SentOrder& LastOrder() {
    static SentOrder s_order;
    return s_order;
}
inline std::vector<std::string>& LastAccount() {
    static std::vector<std::string> s_texts;
    return s_texts;
}

// The entries are matched to the operations by position, so their order must follow the
// declaration of StoreRequestOps. The lambdas capture nothing, which lets them turn into plain
// function pointers; what they record therefore goes into the shared statics above.
inline const StoreRequestOps& RecordingOps() {
    static const StoreRequestOps s_ops = {
        [](uint32_t key) { Request("open %u", key); },
        [] { Request("data"); },
        [] { Request("data unlinked"); },
        [](const char16_t* name, const char16_t* password) {
            Request("login %s %s", Narrow(name).c_str(), Narrow(password).c_str());
        },
        [](const uint32_t values[5], const char16_t* const texts[16]) {
            // Emptied first, so the list holds exactly the 16 texts of the latest request, whose
            // line carries only the five values.
            LastAccount().clear();
            for (unsigned i = 0; i < 16; ++i)
                LastAccount().push_back(Narrow(texts[i]));
            Request("create %u %u %u %u %u", values[0], values[1], values[2], values[3], values[4]);
        },
        [](uint32_t count, const uint32_t ids[], const uint32_t quantities[],
           const uint32_t values[5], const NetCardOrder& card) {
            SentOrder& order = LastOrder();
            // The arrays are copied by count, so a test can still compare them after the sender's
            // own arrays are gone.
            order.productIds.assign(ids, ids + count);
            order.quantities.assign(quantities, quantities + count);
            std::copy(values, values + 5, order.values);
            order.cardNumber = Narrow(card.cardNumber);
            order.code = Narrow(card.code);
            for (unsigned i = 0; i < 12; ++i)
                order.texts[i] = Narrow(card.texts[i]);
            // The line tells only how many products were ordered; the details are read from
            // LastOrder().
            Request("purchase %u", count);
        },
        [](uint32_t count, const uint32_t*, const uint32_t*) { Request("quote %u", count); },
        [] { Request("close"); },
        [](uint32_t product, uint32_t flag) { Request("phone quote %u %u", product, flag); },
        [](uint32_t product, uint32_t flag, uint32_t value, const char16_t* phone) {
            Request("phone order %u %u %u %s", product, flag, value, Narrow(phone).c_str());
        },
    };
    return s_ops;
}

struct ShownError {
    uint32_t code;
    uint32_t kind;
    uint32_t result;
};
inline std::vector<ShownError>& ShownErrors() {
    static std::vector<ShownError> s_errors;
    return s_errors;
}

inline uint32_t FakeErrorDialog(const FrameMsgHdr* hdr, const void* arg, void* out) {
    return FrameDefProc(hdr, arg, out);
}

inline const StoreServices& FakeServices() {
    static const StoreServices s_services = {
        [](uint32_t parent, uint32_t code, uint32_t kind, const uint8_t* data,
           uint32_t bytes) -> uint32_t {
            // Keeps the first word of the reply as the result. A null or shorter reply is recorded
            // as 0xFFFFFFFF, so a test can tell it from a result of 0.
            ShownErrors().push_back({code, kind, data && bytes >= 4 ? LoadU32(data) : ~0u});
            return FrameCreate(parent, 0, code, FakeErrorDialog, 0, nullptr);
        },
        nullptr,
        nullptr,
        nullptr,
        nullptr,
        nullptr,
    };
    return s_services;
}

class StoreWindowTest : public StoreTest {
protected:
    // The lists are emptied because they outlive each test, and the recorders go in before any
    // window exists, so requests made while it opens are caught too.
    void SetUp() override {
        StoreTest::SetUp();
        Requests().clear();
        ShownErrors().clear();
        StoreRequestSetOpsForTest(&RecordingOps());
        StoreSetServices(&FakeServices());
        m_game = MakeParent();
    }
    void TearDown() override {
        // The window goes first, while the recorders are still in place, so a request made during
        // its destruction is recorded instead of reaching the real operations. A test may never
        // have opened it, or may have destroyed it already, hence both checks.
        if (m_store && FrameIsValid(m_store))
            FrameDestroy(m_store);
        StoreSetServices(nullptr);
        StoreRequestSetOpsForTest(nullptr);
        StoreTest::TearDown();
    }
    // The window as the top game frame makes it.
    uint32_t OpenStore(uint32_t key = 7, uint32_t flags = 0, uint32_t promotion = 0) {
        // This array lives only until OpenStore returns, so the window has to read its three words
        // while it is being created.
        const uint32_t record[3] = {key, flags, promotion};
        m_store = FrameCreate(m_game, 64, 4, StoreFrameProc, reinterpret_cast<uintptr_t>(record),
                              nullptr);
        return m_store;
    }
    CStoreFrame& Window() {
        // The store's class must be the last one added to the frame, because its instance pointer
        // is taken from the back of the class list. That pointer is read as the base type first;
        // the static_cast then steps to the derived object, which a direct reinterpret_cast would
        // not do correctly if the base sat at an offset.
        auto* base = reinterpret_cast<UiCtlInstance*>(FrameLookup(m_store)->classes.back().param);
        return *static_cast<CStoreFrame*>(base);
    }
    int32_t State() { return Window().m_state.Current(); }
    int32_t Next() { return UiInterfaceStateGetNext(Window().m_state); }
    int32_t Back() { return UiInterfaceStateGetBack(Window().m_state); }
    uint32_t Child(uint32_t code) { return FrameGetChild(m_store, code); }
    void Post(uint32_t event, const std::vector<uint8_t>& data) {
        // The message points into the caller's bytes and does not copy them.
        const FramePostedMsg msg = {event, 0, uint32_t(data.size()), data.data()};
        IFrameSend(m_store, FRAME_MSG_POSTED, &msg, nullptr);
    }
    static std::vector<uint8_t> Result(uint32_t result, uint32_t bytes = 8) {
        // The vector starts as zeros, so Result(5) is a word of 5 followed by four zero bytes. The
        // size must be at least 4 for the word to fit.
        std::vector<uint8_t> data(bytes);
        StoreU32(data.data(), result);
        return data;
    }
    // A child's notification as the child raises it (a plain child stands in when none exists).
    void Notify(uint32_t code, uint32_t id, uintptr_t param1 = 0, uintptr_t param2 = 0) {
        uint32_t child = Child(code);
        if (!child)
            child = FrameCreate(m_store, 0, code, FakeErrorDialog, 0, nullptr);
        FrameNotify(child, id, param1, param2);
    }
    // Opened, shop data taken: the start page with the login state the open result gave.
    void OpenToStart(uint32_t openResult = 0, uint32_t flags = 0) {
        OpenStore(7, flags);
        Post(STORE_EVENT_OPEN, Result(openResult));
        Post(STORE_EVENT_DATA, ShopData(1, 0, {{2, {1, 2, 3, 4}}}));
        // Drops what opening and the data reply made the window ask for, so the test's first
        // TakeRequests shows only what its own steps caused.
        Requests().clear();
    }
    // A labelled edit typed as the player types: each character, with the edit's change notices.
    static void Type(uint32_t box, const char16_t* text) {
        // The edit is child 0 of the labelled box; Text() reads it back the same way.
        const uint32_t edit = FrameGetChild(box, 0);
        // Emptied directly, so the typed text replaces the old content and is not added to it.
        CtlEditSetText(edit, u"");
        for (; *text; ++text) {
            const uint32_t typed[2] = {*text, 0};
            IFrameSend(edit, FRAME_MSG_CHAR, typed, nullptr);
        }
    }
    static std::u16string Text(uint32_t box) {
        char16_t text[300] = {};
        CtlEditGetText(FrameGetChild(box, 0), 300, text);
        return text;
    }
    std::vector<std::string> TakeRequests() {
        std::vector<std::string> taken;
        // The swap leaves the shared list empty, so each call returns only the requests made since
        // the one before.
        taken.swap(Requests());
        return taken;
    }
    bool Closed() {
        // Compares recorded ids only, so it still answers after the window itself is gone.
        for (const auto& note : m_notes) {
            if (note.child == m_store && note.id == STORE_NOTIFY_CLOSED)
                return true;
        }
        return false;
    }

    uint32_t m_game = 0;
    // Zero until OpenStore runs; TearDown relies on that to skip a window that was never made.
    uint32_t m_store = 0;
};

} // namespace storetest
