// Test host of the map's frames: a frame test host (the game view's kit) with the demo
// archive, the map's state table and a parent frame that records the notifications its
// children raise; and a table check of triangle point lists.
#pragma once

#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "engine/frame/frint.h"
#include "engine/frame/frtest.h"
#include "engine/gr/grapi.h"
#include "hv/ui/game/map/gmmaptestenv.h"

namespace gmmaptest {

template <class Host> class FramesTest : public Host {
protected:
    void SetUp() override {
        Host::SetUp();
        ASSERT_NO_FATAL_FAILURE(this->OpenDemoArchive());
        m_scope = std::make_unique<Scope>();
        m_parent = this->MakeAt(0, 0, 0, 1024, 768);
        frtest::T().hooks[m_parent] = [this](const FrameMsgHdr* hdr, const void* arg,
                                             void*) -> uint32_t {
            if (hdr->msgId == FRAME_MSG_CHILD_NOTIFY) {
                const auto* n = static_cast<const FrameNotifyMsg*>(arg);
                if (n->notifyId >= FRAME_NOTIFY_EX)
                    m_notes.push_back(n->notifyId);
            }
            return ~0u;
        };
    }
    void TearDown() override { TearDownWith(0); }
    // A tick and a render step ended as the program ends a frame: the recording draw table
    // ends no device frame, and the map's models may only change once their draws are done.
    void Step(uint32_t ms = 16) {
        Host::Step(ms);
        GrDeviceFlush(nullptr);
    }
    // Destroys the frame under test first, while the state table still answers.
    void TearDownWith(uint32_t frame) {
        if (frame && FrameIsValid(frame))
            FrameDestroy(frame);
        m_scope.reset();
        Host::TearDown();
    }

    std::unique_ptr<Scope> m_scope;
    uint32_t m_parent = 0;
    std::vector<uint32_t> m_notes; // the children's notification ids, in order
};

struct PointCase {
    const char* name;
    FramePoint anchor;
    std::vector<FramePoint> expect;
};

inline void ExpectPoints(const std::vector<FramePoint>& got, const std::vector<FramePoint>& expect,
                         const char* name) {
    ASSERT_EQ(got.size(), expect.size()) << name;
    for (size_t i = 0; i < got.size(); ++i) {
        EXPECT_EQ(got[i].x, expect[i].x) << name << " point " << i;
        EXPECT_EQ(got[i].y, expect[i].y) << name << " point " << i;
    }
}

} // namespace gmmaptest
