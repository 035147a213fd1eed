// Helpers of the frame system's tests: a fixture that starts a fresh frame system on a
// 1024 x 768 screen, a frame procedure that logs every message and runs a per-test hook, a
// draw table that writes a display list, and a coded-text decoder answered by the test.
#pragma once

#include <gtest/gtest.h>

#include <functional>
#include <map>
#include <string>
#include <vector>

#include "base/rtl/bytes.h"
#include "engine/frame/frdraw.h"
#include "engine/frame/frint.h"

namespace frtest {

// One delivered message. Only the pointer value of the argument is kept, so it can be compared or
// read as a small number, but what it pointed to may be gone by the time a test looks.
struct Msg {
    uint32_t frameId;
    uint32_t msgId;
    uintptr_t arg; // the argument pointer as a value (small values travel in it)
};

using Hook = std::function<uint32_t(const FrameMsgHdr*, const void*, void*)>;

// Everything the fakes record and everything a test sets to steer them. SetUp replaces it as a
// whole, so hooks do not leak into the next test and handle numbers start over.
struct TestState {
    std::vector<Msg> log;
    std::map<uint32_t, Hook> hooks; // by frame id; a hook returning ~0u falls through
    Hook any;                       // every frame's messages, before its own hook
    std::vector<std::string> draws;
    // Creation sets 1, Duplicate adds one and Release takes one away. Entries stay in the map at
    // 0, so a balanced model is still there to be checked.
    std::map<uintptr_t, int> refs; // fake model references
    // One counter serves models, textures and materials, so model names may have gaps: a quad, a
    // texture and another quad give m0 and m2.
    uintptr_t nextModel = 0x100;
    // Runs parallel to coded: entry i of both belongs to the same request, so they must be added
    // to and erased from together.
    std::vector<std::pair<FrameTextResult, void*>> decodes;
    std::vector<std::u16string> coded;
    std::map<uintptr_t, std::vector<FrameVertex>> meshes;
    std::map<uintptr_t, std::string> names; // materials and textures
    uint32_t caps = 0x40;                   // the device's: a hardware cursor
};

// Being a local static of an inline function, the state is one object shared by all sources that
// include this header.
inline TestState& T() {
    static TestState s_state;
    return s_state;
}

// Logs before anything else, so messages that a hook answers are counted too. The shared hook
// comes first, then the frame's own, then the default procedure, and the first result other than
// ~0u ends the chain.
inline uint32_t LogProc(const FrameMsgHdr* hdr, const void* arg, void* out) {
    T().log.push_back({hdr->frameId, hdr->msgId, reinterpret_cast<uintptr_t>(arg)});
    if (T().any && hdr->frameId) {
        // Called through a copy, because a hook may replace or clear itself while it runs, which
        // would destroy the function being executed.
        Hook hook = T().any;
        uint32_t result = hook(hdr, arg, out);
        if (result != ~0u)
            return result;
    }
    // Looked up after the shared hook has run, so a hook it has just installed for this frame
    // already gets this message.
    auto it = T().hooks.find(hdr->frameId);
    if (it != T().hooks.end() && hdr->frameId) {
        // Copied for the same reason: the hook may erase or overwrite its own map entry.
        Hook hook = it->second;
        uint32_t result = hook(hdr, arg, out);
        if (result != ~0u)
            return result;
    }
    return FrameDefProc(hdr, arg, out);
}

// A class whose base is the root class.
inline uint32_t RootedProc(const FrameMsgHdr* hdr, const void* arg, void* out) {
    // Answered ahead of LogProc, so the query appears neither in the log nor in any hook.
    if (hdr->msgId == FRAME_MSG_BASE_QUERY) {
        *static_cast<const FrameBaseQueryMsg*>(arg)->baseProc = FrameRootProc;
        return 0;
    }
    return LogProc(hdr, arg, out);
}

// Messages of one frame with these ids, in order.
inline std::vector<uint32_t> MsgsOf(uint32_t frameId, std::vector<uint32_t> ids = {}) {
    std::vector<uint32_t> out;
    for (const Msg& m : T().log) {
        if (m.frameId != frameId)
            continue;
        // An empty list of ids lets all of the frame's messages through. Repeats are kept.
        if (ids.empty() || std::find(ids.begin(), ids.end(), m.msgId) != ids.end())
            out.push_back(m.msgId);
    }
    return out;
}

inline unsigned Count(uint32_t frameId, uint32_t msgId) {
    unsigned n = 0;
    for (const Msg& m : T().log)
        n += m.frameId == frameId && m.msgId == msgId;
    return n;
}

// %g prints whole values without decimals and rounds to six significant digits, so 60.0f becomes
// "60" and tiny float errors do not upset text comparisons.
inline std::string Num(float v) {
    char text[32];
    std::snprintf(text, sizeof(text), "%g", double(v));
    return text;
}

// Gives the two corners, not a size: a 100 x 20 box at 60,30 reads "60,30,160,50".
inline std::string Rect(const FrameRectF& r) {
    return Num(r.x1) + "," + Num(r.y1) + "," + Num(r.x2) + "," + Num(r.y2);
}

// Handles count up from 0x100, so the first one made in a test is m0.
inline std::string ModelName(HFrameModel model) {
    return "m" + std::to_string(reinterpret_cast<uintptr_t>(model) - 0x100);
}

namespace ops {
inline void Draw(const std::string& line) {
    T().draws.push_back(line);
}
inline void DeviceUpdate() {
    Draw("update");
}
inline void DeviceClear() {
    Draw("clear");
}
inline void SetViewport(const float v[4]) {
    Draw("viewport " + Num(v[0]) + "," + Num(v[1]) + "," + Num(v[2]) + "," + Num(v[3]));
}
inline void RenderModels(uint32_t count, const HFrameModel* models) {
    std::string line = "render";
    for (uint32_t i = 0; i < count; ++i)
        line += " " + ModelName(models[i]);
    Draw(line);
}
inline void EndFrame() {
    Draw("end");
}
// The handle is just the next counter value and points at nothing, so it must never be
// dereferenced. It starts with one reference, held by the caller.
inline HFrameModel ColorQuad(const FrameRectF& rect, uint32_t argb, uint32_t sort) {
    HFrameModel model = reinterpret_cast<HFrameModel>(T().nextModel++);
    T().refs[reinterpret_cast<uintptr_t>(model)] = 1;
    char colour[16];
    std::snprintf(colour, sizeof(colour), "%08X", argb);
    Draw("quad " + ModelName(model) + " " + Rect(rect) + " " + colour + " sort " +
         std::to_string(sort));
    return model;
}
// Returns the same handle with one more reference, so a duplicate has the same name in the display
// list.
inline HFrameModel Duplicate(HFrameModel model) {
    ++T().refs[reinterpret_cast<uintptr_t>(model)];
    return model;
}
// Accepts null and writes no line. Whether models were released shows only in refs, not in the
// display list.
inline void Release(HFrameModel model) {
    if (model)
        --T().refs[reinterpret_cast<uintptr_t>(model)];
}
inline void SetOpacity(HFrameModel model, uint32_t alpha) {
    Draw("opacity " + ModelName(model) + " " + std::to_string(alpha));
}
inline void Show(HFrameModel model, uint32_t shown) {
    Draw("show " + ModelName(model) + " " + std::to_string(shown));
}
// Leaves no trace in the display list, so a test cannot tell from it that this was called. The
// same holds for MarkCached.
inline void Bind(HFrameModel, const FrameRectF&, FramePoint) {}
inline void MarkCached(uint32_t, const HFrameModel*, int32_t) {}
// The texture appears as its number, not its name: the arrow with a hot spot of 0,0 gives "cursor
// 1 0,0".
inline void SetCursor(HandleRec* texture, FramePoint hot) {
    Draw("cursor " + std::to_string(reinterpret_cast<uintptr_t>(texture)) + " " + Num(hot.x) + "," +
         Num(hot.y));
}
// Read from the state on each call, so a test can change the device's abilities while it runs.
inline uint32_t Caps() {
    return T().caps;
}
// A handle that was never named prints as an empty name, and the lookup adds an entry for it.
inline void SetMaterial(HFrameModel model, HandleRec* material) {
    Draw("material " + ModelName(model) + " " + T().names[reinterpret_cast<uintptr_t>(material)]);
}
inline void SetTranslation(HFrameModel model, FramePoint offset) {
    Draw("move " + ModelName(model) + " " + Num(offset.x) + "," + Num(offset.y));
}
inline HandleRec* LoadTexture(const char16_t* name) {
    // Keeps the low part of each UTF-16 unit only, which is enough for names in plain ASCII.
    std::string text(name, name + std::char_traits<char16_t>::length(name));
    Draw("load " + text);
    HandleRec* texture = reinterpret_cast<HandleRec*>(T().nextModel++);
    T().names[reinterpret_cast<uintptr_t>(texture)] = text;
    return texture;
}
// The fixed handle 1 lies below the counter's start at 0x100, so it cannot collide with a handle
// made later.
inline HandleRec* Arrow() {
    T().names[1] = "arrow";
    return reinterpret_cast<HandleRec*>(uintptr_t(1));
}
inline void ReleaseTexture(HandleRec*) {}
// The vertices are copied into meshes for tests to inspect. Of the indices only the count is kept:
// four vertices and six indices show as "4/6".
inline HFrameModel Mesh(uint32_t count, const FrameVertex* vertices, uint32_t indexCount,
                        const uint16_t*, HandleRec* material) {
    HFrameModel model = reinterpret_cast<HFrameModel>(T().nextModel++);
    T().refs[reinterpret_cast<uintptr_t>(model)] = 1;
    T().meshes[reinterpret_cast<uintptr_t>(model)].assign(vertices, vertices + count);
    Draw("mesh " + ModelName(model) + " " + std::to_string(count) + "/" +
         std::to_string(indexCount) + " " + T().names[reinterpret_cast<uintptr_t>(material)]);
    return model;
}
// Materials and textures are named by what made them: "tex<n>" and "mat(<texture> op flags sort)".
inline HandleRec* Named(const std::string& name) {
    // Takes a handle from the shared counter and remembers its text, so a material built from it
    // can spell out its origin.
    HandleRec* handle = reinterpret_cast<HandleRec*>(T().nextModel++);
    T().names[reinterpret_cast<uintptr_t>(handle)] = name;
    return handle;
}
inline HandleRec* BlendTextures(HandleRec* base, HandleRec* over) {
    return Named(T().names[reinterpret_cast<uintptr_t>(base)] + "+" +
                 T().names[reinterpret_cast<uintptr_t>(over)]);
}
// The name nests the texture's own: texture "art:x" with op 1, flags 0x10 and sort 3 becomes
// "mat(art:x 1 10 3)". Flags are printed in hexadecimal. Creating it draws no line.
inline HandleRec* Material(HandleRec* texture, uint32_t op, uint32_t flags, uint32_t sort) {
    char text[64];
    std::snprintf(text, sizeof(text), " %u %X %u)", op, flags, sort);
    return Named("mat(" + T().names[reinterpret_cast<uintptr_t>(texture)] + text);
}
// Logs "art x" for the request and names the handle "art:x", which later turns up inside material
// names.
inline HandleRec* ArtTexture(const char16_t* name) {
    Draw("art " + std::string(name, name + std::char_traits<char16_t>::length(name)));
    return Named("art:" + std::string(name, name + std::char_traits<char16_t>::length(name)));
}
inline HandleRec* DashTexture(uint32_t argb, uint32_t mask) {
    char text[32];
    std::snprintf(text, sizeof(text), "dash:%08X/%08X", argb, mask);
    return Named(text);
}
// The text is taken by count, so it needs no terminating zero. The font handle is left out of the
// line.
inline HFrameModel TextModel(HandleRec*, const char16_t* text, uint32_t count, float h,
                             FramePoint origin, const FrameRectF& box, uint32_t color,
                             uint32_t flags) {
    HFrameModel model = reinterpret_cast<HFrameModel>(T().nextModel++);
    T().refs[reinterpret_cast<uintptr_t>(model)] = 1;
    char tail[48];
    std::snprintf(tail, sizeof(tail), " %08X %X", color, flags);
    Draw("text " + ModelName(model) + " '" + std::string(text, text + count) + "' h " + Num(h) +
         " at " + Num(origin.x) + "," + Num(origin.y) + " box " + Rect(box) + tail);
    return model;
}
// Changes the existing model in place: no new handle is taken and the reference count stays as it
// was.
inline void RecolorQuad(HFrameModel model, uint32_t argb, uint32_t sort) {
    char colour[16];
    std::snprintf(colour, sizeof(colour), "%08X", argb);
    Draw("recolor " + ModelName(model) + " " + colour + " sort " + std::to_string(sort));
}
} // namespace ops

// Draws its own way: no runs are kept.
inline const FrameDrawOps RECORDING_OPS = {ops::DeviceUpdate,
                                           ops::DeviceClear,
                                           ops::SetViewport,
                                           ops::RenderModels,
                                           ops::EndFrame,
                                           ops::ColorQuad,
                                           ops::Duplicate,
                                           ops::Release,
                                           ops::SetOpacity,
                                           ops::Show,
                                           ops::Bind,
                                           ops::MarkCached,
                                           ops::SetCursor,
                                           ops::Caps,
                                           ops::LoadTexture,
                                           ops::Arrow,
                                           ops::ReleaseTexture,
                                           ops::Mesh,
                                           ops::Material,
                                           ops::ArtTexture,
                                           ops::DashTexture,
                                           ops::BlendTextures,
                                           ops::SetMaterial,
                                           ops::SetTranslation,
                                           ops::TextModel,
                                           ops::RecolorQuad,
                                           nullptr,
                                           nullptr,
                                           nullptr}; // draws its own way: no runs

// Only queues the request, so decoding stays pending until AnswerDecodes. The text is copied, so
// the caller's buffer need not outlive the call.
inline void TestDecode(const char16_t* coded, FrameTextResult result, void* param) {
    T().decodes.push_back({result, param});
    T().coded.push_back(coded);
}

inline void TestCancel(FrameTextResult result, void* param) {
    auto& d = T().decodes;
    // Walks backwards because an erase moves the later entries down, and those have been visited
    // already. All matches go, not just the first.
    for (size_t i = d.size(); i-- > 0;) {
        if (d[i].first == result && d[i].second == param) {
            d.erase(d.begin() + long(i));
            T().coded.erase(T().coded.begin() + long(i));
        }
    }
}

inline const FrameTextDecoder TEST_DECODER = {TestDecode, TestCancel};

// Answers every pending decode: the decoded text is the coded text in brackets.
inline void AnswerDecodes() {
    // Works on copies and empties the queues first, because a callback may ask for another decode.
    // Such a request waits for the next call.
    auto decodes = T().decodes;
    auto coded = T().coded;
    T().decodes.clear();
    T().coded.clear();
    for (size_t i = 0; i < decodes.size(); ++i) {
        // "abc" is answered with "[abc]". The string lives only until the callback returns, so a
        // receiver that needs it longer must copy it.
        std::u16string text = u"[" + coded[i] + u"]";
        decodes[i].first(decodes[i].second, text.c_str());
    }
}

inline std::string Narrow(const char16_t* text) {
    std::string out;
    for (; *text; ++text)
        out += char(*text);
    return out;
}

// An event's payload as the event layer delivers it: header words, then UTF-16 bytes.
struct EventPayload {
    std::vector<uint8_t> bytes;
    // Returns the payload itself, so calls can be chained: Words({1, 2}).Text(u"ab") makes 8 + 4 =
    // 12 bytes.
    EventPayload& Words(std::initializer_list<uint32_t> words) {
        for (uint32_t w : words) {
            bytes.resize(bytes.size() + 4);
            StoreU32(bytes.data() + bytes.size() - 4, w);
        }
        return *this;
    }
    // Two bytes per UTF-16 unit and no terminating zero. A test that needs one must put it into
    // the string.
    EventPayload& Text(const std::u16string& text) {
        for (char16_t c : text) {
            bytes.resize(bytes.size() + 2);
            StoreU16(bytes.data() + bytes.size() - 2, c);
        }
        return *this;
    }
    // Delivered to the handler FrameInit registers for the event.
    void Send(uint32_t id) const { IFrameHandleEvent(id, bytes.data(), uint32_t(bytes.size())); }
};

class FrameTest : public ::testing::Test {
protected:
    // The order matters: the old system goes first, then the state is renewed, so Configure can
    // fill it without losing anything. The draw table and the decoder are in place before the
    // system starts.
    void SetUp() override {
        IFrameResetForTests();
        T() = TestState();
        Configure();
        FrameDrawSetOps(Ops());
        IFrameSetTextDecoder(&TEST_DECODER);
        IFrameSystemStart(1024, 768);
    }
    void TearDown() override {
        // Reset comes before the tables are taken away, so whatever it still releases or cancels
        // reaches the fakes.
        IFrameResetForTests();
        FrameDrawSetOps(nullptr);
        IFrameSetTextDecoder(nullptr);
    }

    // The draw table of the test: null for the one that draws through the graphics core.
    virtual const FrameDrawOps* Ops() { return &RECORDING_OPS; }
    virtual void Configure() {} // before the frame system starts
    // A frame with the logging class under parent (0: the root), placed at x, y, w, h.
    uint32_t Make(uint32_t parent = 0, uint32_t styles = 0, uint32_t code = 0,
                  FrameProc proc = LogProc, const char16_t* name = nullptr) {
        return FrameCreate(parent, styles, code, proc, 0, name);
    }
    // The last two numbers are a size: 10, 10, 50, 20 covers 10,10 to 60,30.
    uint32_t MakeAt(uint32_t parent, float x, float y, float w, float h, uint32_t styles = 0,
                    uint32_t code = 0) {
        uint32_t id = Make(parent, styles, code);
        FrameSetRect(id, {x, y}, {w, h});
        return id;
    }
    // One tick and one render step of ms milliseconds.
    void Step(uint32_t ms = 16) {
        // The tick comes first, because the update that follows works with the time it has set.
        IFrameOnTick(ms);
        uint64_t check = 0;
        IFrameOnUpdate(&check);
    }
    uint32_t Root() { return FrameGetRoot()->id; }
};

} // namespace frtest
