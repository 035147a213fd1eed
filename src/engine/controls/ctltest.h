// Helpers of the controls' tests: the frame system's fixture with input sent the way the
// event handlers send it (keys, characters, presses, moves, wheel, in screen frame units),
// a parent that records its children's notifications, and sized leaf frames for layouts.
#pragma once

#include <map>
#include <vector>

#include "engine/controls/ctlapi.h"
#include "engine/frame/frtest.h"

namespace ctltest {

using namespace frtest;

struct Note {
    uint32_t child;
    uint32_t id;
    uintptr_t param1;
    uintptr_t param2;
};

inline std::map<uint32_t, FramePoint>& Sizes() {
    static std::map<uint32_t, FramePoint> s_sizes;
    return s_sizes;
}

inline std::map<uint32_t, FramePoint>& Offered() {
    static std::map<uint32_t, FramePoint> s_offered;
    return s_offered;
}

// A leaf that measures as the size the test gave it and notes the room it was offered.
inline uint32_t SizedProc(const FrameMsgHdr* hdr, const void* arg, void* out) {
    if (hdr->msgId == FRAME_MSG_MEASURE && Sizes().count(hdr->frameId)) {
        const FrameMeasureMsg* msg = static_cast<const FrameMeasureMsg*>(arg);
        Offered()[hdr->frameId] = {msg->availWidth, msg->availHeight};
        *msg->desired = Sizes()[hdr->frameId];
        return 0;
    }
    return LogProc(hdr, arg, out);
}

// Answers every pending decode with the coded text itself (tags and prefixes stay intact).
inline void AnswerAsIs() {
    auto decodes = T().decodes;
    auto coded = T().coded;
    T().decodes.clear();
    T().coded.clear();
    for (size_t i = 0; i < decodes.size(); ++i)
        decodes[i].first(decodes[i].second, coded[i].c_str());
}

// The draw-element requests a control sent, seen by a class added on top of it.
inline std::vector<FrameDrawElementMsg>& Elements() {
    static std::vector<FrameDrawElementMsg> s_elements;
    return s_elements;
}

inline uint32_t ElementSpy(const FrameMsgHdr* hdr, const void* arg, void* out) {
    if (hdr->msgId == FRAME_MSG_DRAW_ELEMENT)
        Elements().push_back(*static_cast<const FrameDrawElementMsg*>(arg));
    return FrameDefProc(hdr, arg, out);
}

class ControlTest : public FrameTest {
protected:
    void SetUp() override {
        FrameTest::SetUp();
        Sizes().clear();
        Offered().clear();
        m_notes.clear();
    }

    // A plain frame that records the notifications of its children.
    uint32_t MakeParent(uint32_t parent = 0, float x = 0, float y = 0, float w = 1024,
                        float h = 768) {
        uint32_t id = MakeAt(parent, x, y, w, h);
        T().hooks[id] = [this](const FrameMsgHdr* hdr, const void* arg, void*) -> uint32_t {
            if (hdr->msgId == FRAME_MSG_CHILD_NOTIFY) {
                const FrameNotifyMsg* n = static_cast<const FrameNotifyMsg*>(arg);
                if (n->notifyId >= FRAME_NOTIFY_EX)
                    m_notes.push_back({n->frameId, n->notifyId, n->param1, n->param2});
            }
            return ~0u;
        };
        return id;
    }
    uint32_t MakeSized(uint32_t parent, uint32_t code, float w, float h, uint32_t styles = 0) {
        uint32_t id = FrameCreate(parent, styles, code, SizedProc, 0, nullptr);
        Sizes()[id] = {w, h};
        return id;
    }
    // Notification ids the parent got from this child, in order; the record is emptied.
    std::vector<uint32_t> NotesOf(uint32_t child) {
        std::vector<uint32_t> ids;
        for (const Note& n : m_notes) {
            if (n.child == child)
                ids.push_back(n.id);
        }
        m_notes.clear();
        return ids;
    }

    void Key(uint32_t key, uint32_t mods = 0) {
        IFrameKeyDown({key, 0, mods});
        IFrameKeyUp({key, 0, mods});
    }
    void Char(char16_t c) {
        uint32_t record[3] = {c, 0, 0};
        IFrameKeyChar(record);
    }
    static FrameMouseMsg Mouse(uint32_t button, float x, float y, uint32_t buttons) {
        return {button, 0, x / 1024.0f, y / 768.0f, 0, buttons, 0};
    }
    void Press(float x, float y, uint32_t button = 0) {
        IFrameMouseDown(Mouse(button, x, y, 1u << button), x / 1024.0f, y / 768.0f);
    }
    void Release(float x, float y, uint32_t button = 0) {
        IFrameMouseUp(Mouse(button, x, y, 0), x / 1024.0f, y / 768.0f);
    }
    void MoveTo(float x, float y, uint32_t buttons = 0) {
        IFrameMouseMove(x / 1024.0f, y / 768.0f, buttons, 0);
    }
    void Click(float x, float y) {
        Press(x, y);
        Release(x, y);
    }
    void Wheel(int32_t delta, float x, float y) {
        IFrameMouseWheel(delta, x / 1024.0f, y / 768.0f, 0, 0);
    }
    // Where a frame sits on the screen: "x1,y1,x2,y2".
    std::string At(uint32_t frameId) { return Rect(FrameGetScreenRect(frameId)); }

    std::vector<Note> m_notes;
};

} // namespace ctltest
