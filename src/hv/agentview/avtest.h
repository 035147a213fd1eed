// Test kit of the agent view: the agent engine's kit (a thread context, a fake open map, agents
// made through the create message), a started view manager and selection, and the game events
// the agent view broadcasts, recorded word by word.
#pragma once

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "engine/agent/agtest.h"
#include "hv/agentview/avapi.h"
#include "hv/agentview/avint.h"
#include "hv/agentview/avmanager.h"
#include "hv/agentview/avselect.h"

namespace avtest {

struct Event {
    uint32_t id;
    uintptr_t param;             // events that carry the agent id itself
    std::vector<uint32_t> words; // events that carry a record of words
    AvLabelMsg label;            // label created and changed
    std::u16string text;         // floating texts' coded text
};

inline std::vector<Event>& Events() {
    static std::vector<Event> s_events;
    return s_events;
}

inline void Record(uint32_t id, const void* argument, void*) {
    Event e = {id, reinterpret_cast<uintptr_t>(argument), {}, {}, {}};
    switch (id) {
    case AV_MSG_SELECTION_CHANGED:
        e.words.assign(static_cast<const uint32_t*>(argument),
                       static_cast<const uint32_t*>(argument) + 6);
        break;
    case AV_MSG_LEVEL_CHANGED:
        e.words.assign(static_cast<const uint32_t*>(argument),
                       static_cast<const uint32_t*>(argument) + 2);
        break;
    case AV_MSG_STATUS_CHANGED:
    case AV_MSG_PROFESSIONS_CHANGED:
        e.words.assign(static_cast<const uint32_t*>(argument),
                       static_cast<const uint32_t*>(argument) + 3);
        break;
    case AV_MSG_DAMAGE_SHOWN:
    case AV_MSG_UNSEEN_DAMAGE:
    case AV_MSG_SKILL_STOPPED:
        e.words.assign(static_cast<const uint32_t*>(argument),
                       static_cast<const uint32_t*>(argument) + 2);
        break;
    case AV_MSG_SKILL_USED:
        e.words.assign(static_cast<const uint32_t*>(argument),
                       static_cast<const uint32_t*>(argument) + 4);
        break;
    case AV_MSG_NUMBER: { // agent, number, source, style
        const auto* m = static_cast<const AvNumberMsg*>(argument);
        e.words = {m->agent, m->a, m->b, m->value};
        break;
    }
    case AV_MSG_TEXT: { // agent, style, colour, size, fast
        const auto* m = static_cast<const AvTextMsg*>(argument);
        e.words = {m->agent, m->a, m->value, m->b, m->c};
        e.text = m->text ? m->text : u"";
        break;
    }
    case AV_MSG_FLOAT_TEXT: { // agent, style, colour, text style, source
        const auto* m = static_cast<const AvFloatTextMsg*>(argument);
        e.words = {m->agent, m->style, m->color, m->textStyle, m->source};
        e.text = m->text ? m->text : u"";
        break;
    }
    case AV_MSG_ITEM_PICKED_UP:
        e.words = {*static_cast<const uint32_t*>(argument)};
        break;
    case AV_MSG_LABEL_CREATED:
    case AV_MSG_LABEL_CHANGED:
        std::memcpy(&e.label, argument, sizeof(AvLabelMsg));
        break;
    default:
        break;
    }
    Events().push_back(e);
}

// Whether a log line holds the text.
inline bool LogHas(const std::vector<std::string>& log, const char* text) {
    for (const std::string& line : log)
        if (line.find(text) != std::string::npos)
            return true;
    return false;
}

// Character agents without a character client object: the client's lookups find none.
inline void CharFactory(uint32_t, uint32_t, uint32_t, AgentNotifyProc* notify, void** client,
                        float*, uint32_t*) {
    *notify = agtest::Record;
    *client = nullptr;
}

class AvTest : public agtest::AgentTest {
protected:
    void SetUp() override {
        agtest::AgentTest::SetUp();
        m_context->flags = 0; // the game thread's context: it may hold graphics
        AgentDefSetClassFactory(HV_AGENTDEF_CHAR, CharFactory);
        Events().clear();
        AvSetBroadcastForTest(Record);
        AvLogOnceReset();
        AvIdleRandomResetForTest(); // fidgets come at the same times whatever ran before
        ManagerCreate();
        SelectInit();
        const float eye[3] = {0, 0, 0}, target[3] = {1, 0, 0};
        AvSetCamera(eye, target);
    }
    void TearDown() override {
        ManagerDestroy();
        ItemViewsShutdown();
        SelectShutdown();
        AvCharDataClearAll();
        AvMarkerResetForTest();
        while (AvIsInterfaceHidden())
            AvHideInterfaceEnd();
        AvSetBroadcastForTest(nullptr);
        agtest::AgentTest::TearDown();
    }
    // A character agent at (x, y) and its view.
    IAgentView::CCharView* AddChar(uint32_t agent, float x, float y, uint32_t allegiance = 3) {
        Create(agent, x, y);
        auto* view = new IAgentView::CCharView(agent, 1, allegiance, 0);
        ManagerAddAgent(view);
        return view;
    }
    std::vector<Event> Take(uint32_t id) {
        std::vector<Event> out;
        for (const Event& e : Events())
            if (e.id == id)
                out.push_back(e);
        Events().clear();
        return out;
    }
};

// A view with a label, for the label events.
class LabelledView : public IAgentView::CCharView {
public:
    LabelledView(uint32_t agent) : CCharView(agent, 1, 1, 0) {}
    void GetLabelInfo(AvLabelInfo* label, AvLabelInfo* subLabel) override {
        if (label)
            *label = {u"name", 0, 0xFF112233, 0xFF445566, 7};
        if (subLabel)
            *subLabel = {u"sub", 0, 0xFF778899, 0, 9};
    }
};

} // namespace avtest
