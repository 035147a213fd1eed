#include "hv/agentview/avkinds.h"

#include <cmath>
#include <memory>
#include <unordered_map>

namespace IAgentView {

namespace {

CQueued* Record(AvForwardCall* call, AvFwd op, const uint32_t* words, unsigned count) {
    call->op = op;
    call->count = count < AV_FORWARD_WORDS ? count : AV_FORWARD_WORDS;
    for (unsigned i = 0; i < call->count; ++i)
        call->words[i] = words[i];
    return nullptr;
}

} // namespace

CQueued* CCharData::Forward(AvFwd op, const uint32_t* words, unsigned count) {
    return Record(&m_lastCall, op, words, count);
}

// Draws the model unless skipped or faded out; the model's pose is then current.
bool CPlaceholderView::Draw(bool skip, float dt, TArray<HandleRec*>* drawList) {
    UpdateOpacity();
    if (skip || !m_model || !m_opacity)
        return false;
    ModelDraw(m_model, dt, drawList, 0);
    m_flags |= AV_FLAG_ANIMATED;
    return true;
}

CQueued* CPlaceholderView::Forward(AvFwd op, const uint32_t* words, unsigned count) {
    return Record(&m_lastCall, op, words, count);
}

CCharView::CCharView(uint32_t agent, uint32_t classId, uint32_t allegiance, uint32_t playerId)
    : CPlaceholderView(agent, AV_KIND_CHAR), m_classId(classId), m_allegiance(allegiance),
      m_playerId(playerId) {}

} // namespace IAgentView

namespace {

std::unordered_map<uint32_t, IAgentView::CCharData>& KeptData() {
    static std::unordered_map<uint32_t, IAgentView::CCharData> s_data;
    return s_data;
}

} // namespace

IAgentView::CCharData* AvCharGetData(uint32_t agent) {
    return &KeptData()[agent];
}

void AvCharDataClear(uint32_t agent) {
    KeptData().erase(agent);
}

void AvCharDataClearAll() {
    KeptData().clear();
}

const IAgentView::CCharData* AvCharFindData(uint32_t agent) {
    auto it = KeptData().find(agent);
    return it == KeptData().end() ? nullptr : &it->second;
}

namespace {

struct CharViewsState {
    float pulse = 0;
    double oldestRequest = -1;
};

CharViewsState& C() {
    static CharViewsState s_state;
    return s_state;
}

constexpr float PULSE_RATE = 8.0f; // radians per second
constexpr float TWO_PI = 6.2831855f;

} // namespace

void CharViewsSharedStep(float) {}

void CharViewsPulse(float seconds) {
    float& pulse = C().pulse;
    pulse = std::fmod(pulse + PULSE_RATE * seconds, TWO_PI);
    if (pulse < 0)
        pulse += TWO_PI;
}

float CharViewsGetPulse() {
    return C().pulse;
}

double CharViewsOldestRequest() {
    return C().oldestRequest;
}

void CharViewsSetOldestRequestForTest(double clock) {
    C().oldestRequest = clock;
}

IAgentView::CCharView* CharViewsDummy() {
    static std::unique_ptr<IAgentView::CCharView> s_dummy;
    if (!s_dummy)
        s_dummy = std::make_unique<IAgentView::CCharView>(0, 0, 0, 0);
    return s_dummy.get();
}

void CharViewSetFocus(IAgentView::CCharView* view, bool on) {
    view->m_stateFlags =
        on ? view->m_stateFlags | CHAR_FLAG_FOCUS : view->m_stateFlags & ~CHAR_FLAG_FOCUS;
}
