#include "hv/agentview/avmanager.h"

#include <vector>

#include "base/os/win32/exe/errdump/errapi.h"
#include "base/rtl/handle.h"
#include "hv/agentview/avselect.h"
#include "hv/char/cli/charcliapi.h"
#include "hv/char/cli/charcliquest.h"
#include "hv/mission/cli/mscliapi.h"

namespace {

struct ManagerState {
    std::vector<CAgentView*> agents; // by agent id; one past the highest view
    TArray<HModel> released;
    TArray<HandleRec*> drawn;
    uint32_t focusAgent = 0;
    uint32_t focusMarker = 0;
    float focusPoint[3] = {};
    uint32_t filter = 0;
    uint32_t nearFilter = 0;
    uint32_t flags = 0;
    int32_t hideCount = 0;
    int32_t alertCount = 0;
    uint32_t option = 0;
};

ManagerState& M() {
    static ManagerState s_state;
    return s_state;
}

void CloseAll(TArray<HandleRec*>* handles) {
    for (HandleRec* handle : *handles)
        HandleClose(handle);
    handles->Clear();
}

template <class F> void EachView(F f) {
    for (size_t id = 0; id < M().agents.size(); ++id)
        if (CAgentView* view = M().agents[id])
            f(view);
}

bool Passes(CAgentView* view, uint32_t mask) {
    float weight;
    return mask && view->MatchesFilter(mask, &weight);
}

uint32_t SetFilterFlag(uint32_t* stored, uint32_t mask, uint32_t flag) {
    if (mask == *stored)
        return 0;
    uint32_t count = 0;
    EachView([&](CAgentView* view) {
        view->SetFlag(flag, Passes(view, mask));
        ++count;
    });
    *stored = mask;
    return count;
}

} // namespace

void ManagerCreate() {
    ManagerState& m = M();
    m.focusPoint[0] = m.focusPoint[1] = m.focusPoint[2] = 0;
    m.focusAgent = m.focusMarker = m.filter = m.nearFilter = m.flags = 0;
    // The hide counter stays: the interface may have been hidden before the first map (the
    // no-interface start-up switch), and a map's arrival must not show it again.
    m.alertCount = 0;
}

void ManagerDestroy() {
    ManagerState& m = M();
    while (!m.agents.empty())
        ManagerRemoveAgent(m.agents.back());
    CloseAll(&m.released);
    CloseAll(&m.drawn);
}

void ManagerAddAgent(CAgentView* view) {
    ManagerState& m = M();
    const uint32_t id = view->m_agentId;
    ASSERTMSG(!ManagerFindAgent(id), "!ManagerFindAgent(agent)");
    if (m.agents.size() <= id)
        m.agents.resize(size_t(id) + 1, nullptr);
    m.agents[id] = view;
    if (Passes(view, m.filter))
        view->SetFlag(AV_FLAG_ALWAYS_LABEL, true);
    if (Passes(view, m.nearFilter))
        view->SetFlag(AV_FLAG_NEAR_LABEL, true);
}

void ManagerRemoveAgent(CAgentView* view) {
    ManagerState& m = M();
    const uint32_t id = view->m_agentId;
    ASSERT(id < m.agents.size() && m.agents[id] == view);
    view->m_selectLink.Unlink();
    SelectOnViewRemoved(id, view->m_kind == AV_KIND_CHAR);
    view->OnRemove();
    view->m_managerLink.Unlink();
    m.agents[id] = nullptr;
    while (!m.agents.empty() && !m.agents.back())
        m.agents.pop_back();
    delete view;
}

CAgentView* ManagerFindAgent(uint32_t agent) {
    return agent < M().agents.size() ? M().agents[agent] : nullptr;
}

template <class T> static T* FindKind(uint32_t agent, uint32_t kind) {
    CAgentView* view = ManagerFindAgent(agent);
    return view && view->m_kind == kind ? static_cast<T*>(view) : nullptr;
}

IAgentView::CCharView* ManagerFindChar(uint32_t agent) {
    return FindKind<IAgentView::CCharView>(agent, AV_KIND_CHAR);
}

IAgentView::CGadgetView* ManagerFindGadget(uint32_t agent) {
    return FindKind<IAgentView::CGadgetView>(agent, AV_KIND_GADGET);
}

IAgentView::CItemView* ManagerFindItem(uint32_t agent) {
    return FindKind<IAgentView::CItemView>(agent, AV_KIND_ITEM);
}

uint32_t ManagerGetViewCount() {
    uint32_t count = 0;
    EachView([&](CAgentView*) { ++count; });
    return count;
}

void ManagerUpdate(float seconds) {
    CloseAll(&M().released);
    EachView([&](CAgentView* view) { view->Update(seconds); });
}

void ManagerCollectModels(float seconds, TArray<HandleRec*>* out) {
    ManagerState& m = M();
    CloseAll(&m.drawn);
    EachView([&](CAgentView* view) { view->Draw(false, seconds, &m.drawn); });
    // The models' own handles become the manager's duplicates: the caller's list may use them
    // until the next draw closes them.
    for (HandleRec*& handle : m.drawn)
        handle = HandleDuplicate(handle);
    out->Append(m.drawn.Ptr(), m.drawn.Count());
}

void ManagerFindAgents(uint32_t mask, TArray<uint32_t>* ids) {
    EachView([&](CAgentView* view) {
        if (Passes(view, mask))
            ids->Add(view->m_agentId);
    });
}

void ManagerFindAgentsInRect(const float rect[4], uint32_t mask, TArray<uint32_t>* ids) {
    EachView([&](CAgentView* view) {
        const float* p = view->m_position;
        if (p[0] >= rect[0] && p[0] <= rect[2] && p[1] >= rect[1] && p[1] <= rect[3] &&
            Passes(view, mask))
            ids->Add(view->m_agentId);
    });
}

void ManagerSetFocusAgent(uint32_t agent) {
    ManagerState& m = M();
    const uint32_t old = m.focusAgent;
    m.focusAgent = agent;
    m.focusMarker = 0;
    if (CharCliPlayerGetAgentId(MissionCliGetPlayerId()) == agent)
        m.flags &= ~MANAGER_FLAG_WATCHING_OTHER;
    else
        m.flags |= MANAGER_FLAG_WATCHING_OTHER;
    for (uint32_t id : {agent, old})
        if (CAgentView* view = ManagerFindAgent(id))
            ManagerRefreshFilterFlags(view);
}

void ManagerSetFocusMarker(uint32_t marker) {
    ManagerState& m = M();
    CharCliMarker record;
    if (!CharCliMarkerGet(marker, &record))
        return;
    const uint32_t old = m.focusAgent;
    m.flags |= MANAGER_FLAG_WATCHING_OTHER;
    m.focusAgent = 0;
    m.focusMarker = marker;
    const MapPos pos = {record.x, record.y, record.plane, 0};
    m.focusPoint[0] = record.x;
    m.focusPoint[1] = record.y;
    m.focusPoint[2] = MapGetAltitude(pos, 1.0f);
    if (CAgentView* view = ManagerFindAgent(old))
        ManagerRefreshFilterFlags(view);
}

uint32_t ManagerGetFocusAgent() {
    return ManagerFindAgent(M().focusAgent) ? M().focusAgent : 0;
}

uint32_t ManagerGetFocusMarker() {
    return M().focusMarker;
}

const float* ManagerGetFocusPoint() {
    return M().focusPoint;
}

void ManagerSetFocusPoint(const float point[3]) {
    for (int i = 0; i < 3; ++i)
        M().focusPoint[i] = point[i];
}

uint32_t ManagerSetFilter(uint32_t mask) {
    return SetFilterFlag(&M().filter, mask, AV_FLAG_ALWAYS_LABEL);
}

uint32_t ManagerSetNearFilter(uint32_t mask) {
    return SetFilterFlag(&M().nearFilter, mask, AV_FLAG_NEAR_LABEL);
}

void ManagerRefreshFilterFlags(CAgentView* view) {
    view->SetFlag(AV_FLAG_ALWAYS_LABEL, Passes(view, M().filter));
    view->SetFlag(AV_FLAG_NEAR_LABEL, Passes(view, M().nearFilter));
}

void ManagerSetFlags(uint32_t bits) {
    M().flags |= bits;
}

void ManagerClearFlags(uint32_t bits) {
    M().flags &= ~bits;
}

uint32_t ManagerTestFlags(uint32_t bits) {
    return M().flags & bits;
}

void ManagerHideBegin() {
    ManagerState& m = M();
    if (m.hideCount != 0) {
        --m.hideCount;
        return;
    }
    SelectHide(true);
    EachView([](CAgentView* view) { view->SetFlag(AV_FLAG_HIDDEN, true); });
    m.hideCount = -1;
}

void ManagerHideEnd() {
    ManagerState& m = M();
    ASSERTMSG(m.hideCount < 0, "s_hideInterfaceLevel");
    if (++m.hideCount != 0)
        return;
    EachView([](CAgentView* view) { view->SetFlag(AV_FLAG_HIDDEN, false); });
    SelectHide(false);
}

bool ManagerIsInterfaceShown() {
    return M().hideCount >= 0;
}

void ManagerAlertAdd() {
    ++M().alertCount;
}

void ManagerAlertRemove() {
    ASSERTMSG(M().alertCount, "s_refCountAlert");
    --M().alertCount;
}

bool ManagerIsAlert() {
    return M().alertCount != 0;
}

bool ManagerIsWatchingOther() {
    return MissionCliIsObserver() || (M().flags & MANAGER_FLAG_WATCHING_OTHER);
}

void ManagerReleaseModelLater(HModel model) {
    M().released.Add(model);
}

uint32_t ManagerSetOption(uint32_t value) {
    return M().option = value;
}

uint32_t ManagerGetOption() {
    return M().option;
}

void* ManagerGetLinkObject() {
    return nullptr;
}

uint32_t ManagerPickView(uint32_t, const float[2]) {
    return 0;
}

uint32_t ManagerSelectCandidate(uint32_t) {
    return 0;
}

void ManagerResetCycling() {}
