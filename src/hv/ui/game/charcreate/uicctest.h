// Helpers of the creation tests: context services whose broadcasts reach the frames and whose
// server requests are recorded.
#pragma once

#include <map>
#include <string>
#include <vector>

#include "base/rtl/rand.h"
#include "engine/frame/frameapi.h"
#include "engine/gr/img/imgapi.h"
#include "hv/ui/controls/uictltest.h"
#include "hv/ui/game/charcreate/uiccctx.h"

namespace uicctest {

struct ContextScript {
    uint32_t now = 100000;
    uint32_t maskA = 2; // chapter 1
    uint32_t maskB = 2;
    std::vector<std::string> sent;
    std::map<uint32_t, uint32_t> equipped; // equip slot -> item
};

inline ContextScript& C() {
    static ContextScript s_script;
    return s_script;
}

inline const UiCharCreateServices& ContextServices() {
    static const UiCharCreateServices s_services = {
        [] { return C().now; },
        [](uint32_t msg, uint32_t param) {
            FrameBroadcastMsg(msg, reinterpret_cast<const void*>(uintptr_t(param)), nullptr);
        },
        [](uint32_t chapter, uint32_t profession) {
            C().sent.push_back("profession " + std::to_string(chapter) + " " +
                               std::to_string(profession));
        },
        [](uint32_t, uint32_t) {},
        [](uint32_t, unsigned, const uint32_t*, uint32_t, uint32_t) {},
        [](bool pvp) { return pvp ? C().maskB : C().maskA; },
        [](uint32_t) { return 0u; },
        [](uint32_t equipSlot) {
            auto found = C().equipped.find(equipSlot);
            return found == C().equipped.end() ? 0u : found->second;
        },
        [](unsigned, unsigned, unsigned, uint32_t* count) { *count = 0; },
        [](uint32_t) {},
        [](uint32_t) {},
        [](unsigned, uint32_t) {},
    };
    return s_services;
}

// A creation context on the scripted services with a parent frame for the pages; the random
// numbers start from a fixed seed.
class PageTest : public uictltest::UiControlTest {
protected:
    void SetUp() override {
        UiControlTest::SetUp();
        ImgStartup(); // as the program's start-up does: the pages' cards convert their pictures
        C() = ContextScript();
        RandomSeed(7, 11);
        CharCreateCtxSetServicesForTest(&ContextServices());
        CharCreateCtxInit(&m_ctx, 0);
        m_parent = MakeParent();
    }
    void TearDown() override {
        CharCreateCtxSetServicesForTest(nullptr);
        UiControlTest::TearDown();
    }

    UiCharCreateContext m_ctx = {};
    uint32_t m_parent = 0;
};

} // namespace uicctest
