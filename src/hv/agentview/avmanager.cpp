/*
 * Keeps the client's agent views in an array indexed by agent id, steps and draws them, and
 * answers searches over them. All functions share one state object, which also holds the map grid,
 * the two drawing lists, the focus, the label filters and the nested hide and alert counters.
 * ManagerAddAgent takes ownership of a view and ManagerRemoveAgent deletes it; in between,
 * ManagerUpdate steps each view and puts it back in the grid at its new position.
 * ManagerCollectModels then stamps the grid cells near the camera, lets the views draw with a
 * culled flag taken from that stamp, and hands duplicated model handles to the caller.
 * ManagerCreate sets up the grid for a map and ManagerDestroy empties everything again; without a
 * grid nothing is culled and rectangle searches compare positions instead.
 */
#include "hv/agentview/avmanager.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <vector>

#include "base/os/win32/exe/errdump/errapi.h"
#include "base/rtl/handle.h"
#include "base/rtl/log.h"
#include "base/rtl/rtlmath.h"
#include "engine/agent/agapi.h"
#include "engine/gr/grapi.h"
#include "engine/gr/grmodel.h"
#include "engine/services/partition.h"
#include "hv/agentview/avcamera.h"
#include "hv/agentview/avint.h"
#include "hv/agentview/avmannequin.h"
#include "hv/agentview/avpick.h"
#include "hv/agentview/avselect.h"
#include "hv/agentview/avtrigger.h"
#include "hv/char/cli/charcliapi.h"
#include "hv/char/cli/charcliquest.h"
#include "hv/mission/cli/mscliapi.h"

namespace {

// Floor for the radius Place gives the partition, so a view with a smaller or zero body radius
// still covers some ground.
constexpr float MIN_CELL_RADIUS = 1.0f;

// The views in agents belong to the manager. charList and otherList thread the same m_managerLink,
// so a view can stand in one of them at a time, chosen by its kind when it is added.
struct ManagerState {
    std::vector<CAgentView*> agents; // by agent id; one past the highest view
    TList<CAgentView> charList{LINK_OFFSET(CAgentView, m_managerLink)};
    TList<CAgentView> otherList{LINK_OFFSET(CAgentView, m_managerLink)};
    Partition partition;
    uint32_t cellsPerRange = 0; // cells MANAGER_VIEW_RANGE spans
    uint32_t visLevel = 0;
    TArray<CAgentView*> hover;
    // Model handles waiting to be closed at the start of the next ManagerUpdate, or in
    // ManagerDestroy.
    TArray<HModel> released;
    // Between draws these are the manager's own duplicates; while ManagerCollectModels is
    // gathering they are still the models' handles.
    TArray<HandleRec*> drawn;
    TArray<CAgentView*> scratch; // the rectangle query's; empty between calls
    uint32_t focusAgent = 0;
    uint32_t focusMarker = 0;
    float focusPoint[3] = {};
    uint32_t filter = 0;
    uint32_t nearFilter = 0;
    uint32_t flags = 0;
    // Zero while the interface is shown, and one lower for each hide in force: two nested hides
    // give -2.
    int32_t hideCount = 0;
    int32_t alertCount = 0;
    uint32_t option = 0;
    uint64_t findChanges = 0; // views added, removed or changed in what the finds read, ever
};

ManagerState& TheManagerState() {
    static ManagerState s_state;
    return s_state;
}

// Clearing the list after the closes keeps a second call from closing the same handles again.
void CloseAll(TArray<HandleRec*>* handles) {
    for (HandleRec* handle : *handles)
        HandleClose(handle);
    handles->Clear();
}

// Visits views in ascending id order and skips empty slots. The size is read again on each pass,
// so the loop stays in bounds if the array changes length under it.
template <class F> void EachManagedView(F f) {
    const auto& agents = TheManagerState().agents;
    for (size_t id = 0; id < agents.size(); ++id)
        if (CAgentView* view = agents[id])
            f(view);
}

// A zero mask matches no view, and the view is not asked. The weight is required by MatchesFilter
// but dropped here.
bool Passes(CAgentView* view, uint32_t mask) {
    float weight;
    return mask && view->MatchesFilter(mask, &weight);
}

// Returns how many views were visited, not how many match: with 5 views and a new mask that none
// pass, the result is 5 and the flag is cleared on all of them. An unchanged mask returns 0 at
// once, which works because ManagerAddAgent applies the stored masks to views that arrive later.
uint32_t SetFilterFlag(uint32_t* stored, uint32_t mask, uint32_t flag) {
    if (mask == *stored)
        return 0;
    uint32_t count = 0;
    EachManagedView([&](CAgentView* view) {
        view->SetFlag(flag, Passes(view, mask));
        ++count;
    });
    *stored = mask;
    return count;
}

// Steps the counter before returning it. From 0xFFFFFFFE the step gives 0xFFFFFFFF, which is
// replaced by 0, so that value is never handed out.
uint32_t NextStamp(Partition* partition) {
    // -1 is what a new or departed member holds, never a stamp.
    if (++partition->m_queryStamp == 0xFFFFFFFFu)
        partition->m_queryStamp = 0;
    return partition->m_queryStamp;
}

// Files the view in the grid under its present position. It must run again whenever the position
// or radius changes, which is why ManagerUpdate calls it after each view's step.
void Place(CAgentView* view) {
    ManagerState& m = TheManagerState();
    // A view without a model yet has no radius; it still stands in its cell.
    const float radius =
        view->BodyRadius() > MIN_CELL_RADIUS ? view->BodyRadius() : MIN_CELL_RADIUS;
    if (m.partition.m_created)
        PartitionSetCircle(&m.partition, static_cast<CAgentView*>(view), view->m_position, radius);
}

// Marks the views in the cells within the view range of the camera as seen: their first
// stamp word takes a new stamp.
void MarkVisible() {
    ManagerState& m = TheManagerState();
    Partition& p = m.partition;
    if (!p.m_created || p.m_cells.Count() == 0)
        return;
    const uint32_t stamp = NextStamp(&p);
    const float* eye = AvCameraGetEye();
    const float r = MANAGER_VIEW_RANGE;
    // A square centred on the eye, as minimum x, minimum y, maximum x, maximum y; height plays no
    // part.
    const float rect[4] = {eye[0] - r, eye[1] - r, eye[0] + r, eye[1] + r};
    uint32_t cells[4];
    PartitionWorldToCells(&p, cells, rect);
    // The upper row and column are exclusive. Cells are stored row by row: with 10 columns, row 2
    // and column 3 give index 23. A view that spans several cells just receives the same stamp
    // more than once.
    for (uint32_t row = cells[1]; row < cells[3]; ++row)
        for (uint32_t column = cells[0]; column < cells[2]; ++column) {
            IPartition::Cell& cell = p.m_cells[row * p.m_dims[0] + column];
            for (IPartition::Tag* tag = cell.tags.Head(); tag; tag = cell.tags.Next(tag))
                static_cast<CAgentView*>(tag->member)->m_partitionTag.userWords[0] = int32_t(stamp);
        }
}

// Draws the views of one list and records which slice of the drawn array each one filled. If the
// array holds 12 handles and a view adds 3, its first is 12 and its count 3; a view that adds
// nothing gets 0 and 0. Culled views are still called, with the flag telling them so.
void DrawList(TList<CAgentView>& list, float seconds) {
    ManagerState& m = TheManagerState();
    for (CAgentView* view = list.Head(); view; view = list.Next(view)) {
        const uint32_t before = m.drawn.Count();
        const bool added = view->Draw(ManagerIsCulled(view), seconds, &m.drawn);
        view->m_drawFirst = added ? uint16_t(before) : 0;
        view->m_drawCount = added ? uint16_t(m.drawn.Count() - before) : 0;
    }
}

} // namespace

void ManagerCreate() {
    ManagerState& m = TheManagerState();
    float rect[4];
    AvGround().getRect(rect);
    // The partition links members through a tag embedded in the view, so it needs the tag's offset
    // before any view is placed.
    m.partition.m_memberOffset = LINK_OFFSET(CAgentView, m_partitionTag);
    if (!PartitionCreate(&m.partition, rect, MANAGER_TILES_PER_CELL))
        LogMsgA(2, "AgentView: no partition for the map rectangle; views are never culled");
    m.cellsPerRange =
        uint32_t(std::ceil(MANAGER_VIEW_RANGE / (MANAGER_TILES_PER_CELL * PARTITION_TILE_UNITS)));
    m.visLevel = MathHighBitPos(MANAGER_TILES_PER_CELL) - MathHighBitPos(2);
    m.focusPoint[0] = m.focusPoint[1] = m.focusPoint[2] = 0;
    m.focusAgent = m.focusMarker = m.filter = m.nearFilter = m.flags = 0;
    // The hide counter stays: the interface may have been hidden before the first map (the
    // no-interface start-up switch), and a map's arrival must not show it again.
    m.alertCount = 0;
}

// Views go first, because removing one also takes it out of the partition, which must still exist
// then. The handle lists are closed after that, so models handed over for later release while the
// views were being removed are closed too.
void ManagerDestroy() {
    ManagerState& m = TheManagerState();
    // ManagerRemoveAgent trims the array while this loop runs. With views 1 and 5, removing 1
    // leaves six slots, and removing 5 empties the array and ends the loop.
    for (size_t id = 0; id < m.agents.size(); ++id)
        if (m.agents[id])
            ManagerRemoveAgent(m.agents[id]);
    m.agents.clear();
    CharViewsDummy()->OnRemove();
    CharViewsQueueReset();
    CloseAll(&m.released);
    CloseAll(&m.drawn);
    m.hover.Clear();
    PartitionRemoveAll(&m.partition);
    PartitionDestroy(&m.partition);
}

// Takes ownership whatever the outcome: a refused view is deleted here, so the caller must not
// touch the pointer afterwards without looking the agent up.
void ManagerAddAgent(CAgentView* view) {
    ManagerState& m = TheManagerState();
    const uint32_t id = view->m_agentId;
    // Ids come from the server: one the engine could never hold is refused.
    if (id >= AGENT_ID_LIMIT) {
        LogMsgA(2, "AgentView: view for agent %u past the id limit refused", id);
        delete view;
        return;
    }
    ASSERTMSG(!ManagerFindAgent(id), "!ManagerFindAgent(agent)");
    // Growing fills the gap with null slots: id 7 in an empty array makes 8 slots, of which 7 stay
    // null.
    if (m.agents.size() <= id)
        m.agents.resize(size_t(id) + 1, nullptr);
    m.agents[id] = view;
    // Makes the next ManagerFindAgentsWithColorsKept search afresh instead of trusting its kept
    // answer.
    ++m.findChanges;
    (view->m_kind == AV_KIND_CHAR ? m.charList : m.otherList).LinkTail(view);
    Place(view);
    if (Passes(view, m.filter))
        view->SetFlag(AV_FLAG_ALWAYS_LABEL, true);
    if (Passes(view, m.nearFilter))
        view->SetFlag(AV_FLAG_NEAR_LABEL, true);
}

// Detaches the view from every structure here that may point to it, then deletes it. The pointer
// is dead on return, so callers must not keep it.
void ManagerRemoveAgent(CAgentView* view) {
    ManagerState& m = TheManagerState();
    const uint32_t id = view->m_agentId;
    ASSERT(id < m.agents.size() && m.agents[id] == view);
    if (view->m_selectLink.IsLinked())
        SelectCycleRemove(view);
    // The flag saves a search of the hover array for views the pointer is not near; it has to be
    // set for as long as a view stands in that array, or a dangling pointer would remain.
    if (view->m_flags & AV_FLAG_POINTER_NEAR) {
        for (uint32_t i = 0; i < m.hover.Count(); ++i)
            if (m.hover[i] == view) {
                // The last entry fills the hole, so the order of the hover array is not kept.
                m.hover[i] = m.hover[m.hover.Count() - 1];
                m.hover.SetCount(m.hover.Count() - 1);
                break;
            }
    }
    // Runs while the view is still in the array, so a lookup by its id still succeeds during this
    // call and OnRemove.
    SelectOnViewRemoved(id, view->m_kind == AV_KIND_CHAR);
    view->OnRemove();
    view->m_managerLink.Unlink();
    m.agents[id] = nullptr;
    ++m.findChanges;
    // Keeps the last slot non-null, so the array ends at the highest id in use. With views 3 and
    // 9, removing 9 shrinks it from 10 slots to 4.
    while (!m.agents.empty() && !m.agents.back())
        m.agents.pop_back();
    // The tag lives inside the view, so the grid has to let go of it before the delete.
    if (m.partition.m_created)
        PartitionRemove(&m.partition, view);
    delete view;
}

// Returns null both for an id past the end of the array and for an empty slot, so any id may be
// asked for.
CAgentView* ManagerFindAgent(uint32_t agent) {
    return agent < TheManagerState().agents.size() ? TheManagerState().agents[agent] : nullptr;
}

// The kind test is what makes the downcast valid; each caller must pair the type with its own kind
// constant. An agent of another kind gives null, just like a missing one.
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

// Counts the views themselves by walking the array. Views 2 and 6 alone give 2 here, while
// ManagerGetArrayCount gives 7.
uint32_t ManagerGetViewCount() {
    uint32_t count = 0;
    EachManagedView([&](CAgentView*) { ++count; });
    return count;
}

uint32_t ManagerGetArrayCount() {
    return uint32_t(TheManagerState().agents.size());
}

// A negative oldest is never congestion. Otherwise the clock must have passed its own threshold
// and the request must be older than the age limit; a value exactly on either limit does not
// count.
bool ManagerIsCongested(double clock, double oldest) {
    return oldest >= 0 && clock > MANAGER_CONGESTION_CLOCK &&
           clock - oldest > MANAGER_CONGESTION_AGE;
}

// Steps everything once. Order matters: old models are closed first, the congestion check comes
// before the views step, and each view is placed after it has moved.
void ManagerUpdate(float seconds) {
    ManagerState& m = TheManagerState();
    // Models released after this loop, including by the views' own steps below, stay open until
    // the next update.
    for (HModel model : m.released)
        HandleClose(model);
    m.released.Clear();
    CharViewsSharedStep(seconds);
    if (ManagerIsCongested(TriggerGetClock(), CharViewsOldestRequest())) {
        LogMsgA(2, "Sequence queue congestion");
        CharViewsDummy()->OnRemove();
        // The character views drop what OnRemove drops but stay in the array and lists, so they
        // carry on with the update below.
        EachManagedView([](CAgentView* view) {
            if (view->m_kind == AV_KIND_CHAR)
                view->OnRemove();
        });
    }
    CharViewsDummyStep();
    EachManagedView([&](CAgentView* view) {
        view->Update(seconds);
        Place(view);
    });
}

// Builds the list of models to draw. The caller receives handles the manager still owns: it must
// not close them, and they last until the next call here or ManagerDestroy.
void ManagerCollectModels(float seconds, TArray<HandleRec*>* out) {
    ManagerState& m = TheManagerState();
    CharViewsPulse(seconds);
    CloseAll(&m.drawn);
    // Must come before the lists are drawn, since ManagerIsCulled compares each view with the
    // stamp taken here.
    MarkVisible();
    if (!m.charList.IsEmpty()) {
        // The views may move the transforms (attachments, bars): the world's draw needs them
        // back as they were, and the projection's inverse with it, which the cursor's pick
        // after this step reads. A load would invert the perspective as an affine matrix and
        // leave the pick a ray of no length.
        GrTransformPush(GR_TRANSFORM_VIEW);
        GrTransformPush(GR_TRANSFORM_PROJECTION);
        const uint32_t first = m.drawn.Count();
        DrawList(m.charList, seconds);
        GrTransformPop(GR_TRANSFORM_PROJECTION, 1);
        GrTransformPop(GR_TRANSFORM_VIEW, 1);
        // Covers just the handles the character views added; the other views and the mannequins
        // are appended afterwards.
        if (m.drawn.Count() > first)
            GrModelsSetFrustum(m.drawn.Count() - first,
                               reinterpret_cast<const HGrModel*>(m.drawn.Ptr() + first));
    }
    DrawList(m.otherList, seconds);
    MannequinCollectModels(AvCameraGetEye(), seconds, &m.drawn);
    // The models' own handles become the manager's duplicates: the caller's list may use them
    // until the next draw closes them.
    for (HandleRec*& handle : m.drawn)
        handle = HandleDuplicate(handle);
    out->Append(m.drawn.Ptr(), m.drawn.Count());
}

// On false the output is left unwritten, so callers must test the result before reading the stamp.
bool ManagerGetSeenStamp(int32_t* stamp) {
    const Partition& p = TheManagerState().partition;
    // Without a map grid there is nothing to cull against.
    if (!p.m_created || p.m_cells.Count() == 0)
        return false;
    *stamp = int32_t(p.m_queryStamp);
    return true;
}

// A view counts as seen if either word equals the current stamp. With stamp 41, words 41 and -1
// are seen, while 40 and -1 are culled. Views of an earlier pass drop out without any reset,
// because the stamp has moved on.
bool ManagerIsCulled(const CAgentView* view) {
    int32_t stamp;
    if (!ManagerGetSeenStamp(&stamp))
        return false;
    const int32_t* words = view->m_partitionTag.userWords;
    return words[0] != stamp && words[1] != stamp;
}

// Each view's m_drawFirst and m_drawCount index into this array; they stay right after the
// duplication because handles are replaced in place.
const TArray<HandleRec*>& ManagerGetDrawArray() {
    return TheManagerState().drawn;
}

// The array has null slots for unused ids, so callers must test each entry. Adding or removing an
// agent can move or shorten it, so the pointer should not be held across either.
CAgentView* const* ManagerGetAgentArray(uint32_t* count) {
    *count = uint32_t(TheManagerState().agents.size());
    return TheManagerState().agents.data();
}

TArray<CAgentView*>& ManagerGetHoverArray() {
    return TheManagerState().hover;
}

// Appends to ids in ascending order without clearing it first; a zero mask adds nothing.
void ManagerFindAgents(uint32_t mask, TArray<uint32_t>* ids) {
    EachManagedView([&](CAgentView* view) {
        if (Passes(view, mask))
            ids->Add(view->m_agentId);
    });
}

// Asks each view once for all masks and gets one bit per match. The caller supplies one list per
// mask, and a view lands in each list whose mask it matches.
void ManagerFindAgentsByMasks(const uint32_t* masks, uint32_t count, TArray<uint32_t>* lists) {
    const AvFilterSet set(masks, count);
    EachManagedView([&](CAgentView* view) {
        // Each round takes the lowest set bit and then clears it: bits 5 adds the id to lists 0
        // and 2 and then stops.
        for (uint32_t bits = view->MatchesFilters(set); bits; bits &= bits - 1)
            lists[std::countr_zero(bits)].Add(view->m_agentId);
    });
}

// Appends one entry per matching view, carrying all its mask bits together. Only character views
// have a name colour; the others report 0.
void ManagerFindAgentsWithColors(const uint32_t* masks, uint32_t count,
                                 std::vector<AvFoundAgent>* found) {
    const AvFilterSet set(masks, count);
    EachManagedView([&](CAgentView* view) {
        if (const uint32_t bits = view->MatchesFilters(set))
            found->push_back({view->m_agentId, bits,
                              view->m_kind == AV_KIND_CHAR
                                  ? static_cast<IAgentView::CCharView*>(view)->NameColor(false)
                                  : 0});
    });
}

// For changes to a view that alter what the finds would answer but that the manager does not see
// itself, as opposed to views coming and going.
void ManagerNoteFindInputs() {
    ++TheManagerState().findChanges;
}

// Returns false when the kept result still holds and is left alone, true when it was built anew.
// The counters and settings vouch for the character views, so in the cheap case just the other
// views are asked again.
bool ManagerFindAgentsWithColorsKept(const uint32_t* masks, uint32_t count, AvKeptFinds* kept) {
    ManagerState& m = TheManagerState();
    const AvFilterSet set(masks, count);
    const uint32_t settings[4] = {CharCliRecordChanges(), uint32_t(AvGetMapKind()),
                                  AvGetMissionFlags(), MissionCliGetTeamCount()};
    // The first call always falls through, because read is set at the end of a full search. The
    // comparison of masks also fails when their number differs.
    if (kept->read && kept->viewChanges == m.findChanges &&
        std::equal(settings, settings + 4, kept->settings) &&
        std::equal(masks, masks + count, kept->masks.begin(), kept->masks.end())) {
        // No view came or went: the other views are those asked last time, in the same order.
        // Their answers read what no count follows (an item's owner, a gadget's flags).
        const uint32_t* was = kept->others.data();
        bool same = true;
        for (CAgentView* view = m.otherList.Head(); view && same; view = m.otherList.Next(view))
            same = view->MatchesFilters(set) == *was++;
        if (same)
            return false;
    }
    // The search appends, so the old result has to go first.
    kept->found.clear();
    ManagerFindAgentsWithColors(masks, count, &kept->found);
    kept->masks.assign(masks, masks + count);
    kept->viewChanges = m.findChanges;
    std::copy(settings, settings + 4, kept->settings);
    kept->others.clear();
    for (CAgentView* view = m.otherList.Head(); view; view = m.otherList.Next(view))
        kept->others.push_back(view->MatchesFilters(set));
    kept->read = true;
    return true;
}

// Appends the ids of matching views in the rectangle, given as minimum x, minimum y, maximum x,
// maximum y. With a grid the test is by cell: no position is compared, so a view in a touched cell
// can be reported though it stands just outside. The fallback without a grid compares exact
// positions, edges included.
void ManagerFindAgentsInRect(const float rect[4], uint32_t mask, TArray<uint32_t>* ids) {
    ManagerState& m = TheManagerState();
    ASSERTMSG(!m.scratch.Count(), "!s_reusableAgentArray.Count()");
    Partition& p = m.partition;
    if (!p.m_created || p.m_cells.Count() == 0) {
        // Started without a map grid: the views' own positions answer.
        EachManagedView([&](CAgentView* view) {
            const float* q = view->m_position;
            if (q[0] >= rect[0] && q[0] <= rect[2] && q[1] >= rect[1] && q[1] <= rect[3] &&
                Passes(view, mask))
                ids->Add(view->m_agentId);
        });
        return;
    }
    uint32_t cells[4];
    PartitionWorldToCells(&p, cells, rect);
    PartitionQueryCells(&p, cells);
    // The gather stamps each member once, so a view in several cells is taken once.
    PartitionGather(&p, reinterpret_cast<TArray<void*>*>(&m.scratch));
    for (CAgentView* view : m.scratch)
        if (Passes(view, mask))
            ids->Add(view->m_agentId);
    // Leaves the shared array empty, as the assertion at the top of the next call demands.
    m.scratch.SetCount(0);
}

// Moves the focus to an agent, which need not have a view yet; 0 or an unknown id simply finds no
// view to notify.
void ManagerSetFocusAgent(uint32_t agent) {
    ManagerState& m = TheManagerState();
    const uint32_t old = m.focusAgent;
    // The old view is switched off before the new one is switched on, so focusing the same agent
    // again ends with its focus set.
    if (IAgentView::CCharView* view = ManagerFindChar(old))
        CharViewSetFocus(view, false);
    if (IAgentView::CCharView* view = ManagerFindChar(agent))
        CharViewSetFocus(view, true);
    // Stored before the FocusChanged calls, so a view that asks the manager during them sees the
    // new focus. Agent and marker exclude each other, hence the marker is cleared.
    m.focusAgent = agent;
    m.focusMarker = 0;
    if (old != agent) {
        if (CAgentView* view = ManagerFindAgent(old))
            view->FocusChanged(false);
        if (CAgentView* view = ManagerFindAgent(agent))
            view->FocusChanged(true);
    }
    if (CharCliPlayerGetAgentId(MissionCliGetPlayerId()) == agent)
        m.flags &= ~MANAGER_FLAG_WATCHING_OTHER;
    else
        m.flags |= MANAGER_FLAG_WATCHING_OTHER;
    // Done last, once the focus and the watching flag have their final values, because it
    // evaluates the filters for both views.
    for (uint32_t id : {agent, old})
        if (CAgentView* view = ManagerFindAgent(id))
            ManagerRefreshFilterFlags(view);
}

// Moves the focus from an agent to a marker. The record is looked up before anything changes, so
// an unknown marker leaves the old focus whole.
void ManagerSetFocusMarker(uint32_t marker) {
    ManagerState& m = TheManagerState();
    CharCliMarker record;
    // Markers are named by the server: one the character client lacks changes nothing.
    if (!CharCliMarkerGet(marker, &record)) {
        AvLogOnce("ManagerSetFocusMarker", "for a marker the character client lacks", marker);
        return;
    }
    const uint32_t old = m.focusAgent;
    if (IAgentView::CCharView* view = ManagerFindChar(old))
        CharViewSetFocus(view, false);
    m.flags |= MANAGER_FLAG_WATCHING_OTHER;
    m.focusAgent = 0;
    m.focusMarker = marker;
    if (CAgentView* view = ManagerFindAgent(old))
        view->FocusChanged(false);
    const MapPos pos = {record.x, record.y, record.plane, 0};
    // The position is copied once, with the height taken from the map; later movement of the
    // marker does not reach the focus point from here.
    m.focusPoint[0] = record.x;
    m.focusPoint[1] = record.y;
    m.focusPoint[2] = MapGetAltitude(pos, 1.0f);
    if (CAgentView* view = ManagerFindAgent(old))
        ManagerRefreshFilterFlags(view);
}

// The stored id outlives its view: while the view is missing this answers 0, and if an agent with
// that id is added again it is the focus once more.
uint32_t ManagerGetFocusAgent() {
    return ManagerFindAgent(TheManagerState().focusAgent) ? TheManagerState().focusAgent : 0;
}

uint32_t ManagerGetFocusMarker() {
    return TheManagerState().focusMarker;
}

const float* ManagerGetFocusPoint() {
    return TheManagerState().focusPoint;
}

// Overwrites the point alone; the focused agent or marker stays as it was.
void ManagerSetFocusPoint(const float point[3]) {
    for (int i = 0; i < 3; ++i)
        TheManagerState().focusPoint[i] = point[i];
}

uint32_t ManagerSetFilter(uint32_t mask) {
    return SetFilterFlag(&TheManagerState().filter, mask, AV_FLAG_ALWAYS_LABEL);
}

uint32_t ManagerSetNearFilter(uint32_t mask) {
    return SetFilterFlag(&TheManagerState().nearFilter, mask, AV_FLAG_NEAR_LABEL);
}

// Recomputes both label flags for one view against the stored masks, for when the view changed
// rather than the mask. It also invalidates kept finds.
void ManagerRefreshFilterFlags(CAgentView* view) {
    ManagerNoteFindInputs();
    view->SetFlag(AV_FLAG_ALWAYS_LABEL, Passes(view, TheManagerState().filter));
    view->SetFlag(AV_FLAG_NEAR_LABEL, Passes(view, TheManagerState().nearFilter));
}

void ManagerSetFlags(uint32_t bits) {
    TheManagerState().flags |= bits;
}

void ManagerClearFlags(uint32_t bits) {
    TheManagerState().flags &= ~bits;
}

// Returns the matching bits themselves, not 0 or 1, so compare with zero or with the whole mask.
uint32_t ManagerTestFlags(uint32_t bits) {
    return TheManagerState().flags & bits;
}

// Hides nest. The first call takes the counter from 0 to -1 and does the hiding; a second just
// makes it -2. Each call needs its own ManagerHideEnd.
void ManagerHideBegin() {
    ManagerState& m = TheManagerState();
    if (m.hideCount != 0) {
        --m.hideCount;
        return;
    }
    SelectHide(true);
    EachManagedView([](CAgentView* view) { view->SetFlag(AV_FLAG_HIDDEN, true); });
    m.hideCount = -1;
}

// Undoes one ManagerHideBegin. From -2 it goes to -1 and nothing shows; from -1 it reaches 0, and
// the views and then the selection come back, in the reverse order of hiding.
void ManagerHideEnd() {
    ManagerState& m = TheManagerState();
    ASSERTMSG(m.hideCount < 0, "s_hideInterfaceLevel");
    if (++m.hideCount != 0)
        return;
    EachManagedView([](CAgentView* view) { view->SetFlag(AV_FLAG_HIDDEN, false); });
    SelectHide(false);
}

bool ManagerIsInterfaceShown() {
    return TheManagerState().hideCount >= 0;
}

void ManagerAlertAdd() {
    ++TheManagerState().alertCount;
}

// Each call must match an earlier ManagerAlertAdd; the alert lasts until the count is back at
// zero.
void ManagerAlertRemove() {
    ASSERTMSG(TheManagerState().alertCount, "s_refCountAlert");
    --TheManagerState().alertCount;
}

bool ManagerIsAlert() {
    return TheManagerState().alertCount != 0;
}

// An observer counts as watching another whatever the focus is; for other players the flag set by
// the focus functions decides.
bool ManagerIsWatchingOther() {
    return MissionCliIsObserver() || (TheManagerState().flags & MANAGER_FLAG_WATCHING_OTHER);
}

// Hands the model handle over to the manager, which closes it at the start of the next update; the
// caller must not close it as well.
void ManagerReleaseModelLater(HModel model) {
    TheManagerState().released.Add(model);
}

uint32_t ManagerSetOption(uint32_t value) {
    return TheManagerState().option = value;
}

uint32_t ManagerGetOption() {
    return TheManagerState().option;
}
