/*
 * Keeps effect models in the world and places, turns and draws the active ones on each
 * GhostUpdateAll. The creation calls end in Init, which takes a ghost from the recycled list or
 * the heap, plays its sequence and sets a trigger for the end of its lifetime. The setters for
 * place and facing store values and flags that Update later applies to the model. Triggers come
 * back through GhostCallback, which starts the ending, finishes it or changes the sequence. The
 * lists behind G() are shared by all these steps.
 */
#include <algorithm>
#include <bit>
#include <cmath>
#include <limits>
#include <utility>

#include "base/os/win32/exe/errdump/errapi.h"
#include "base/rtl/handle.h"
#include "engine/gr/grapi.h"
#include "engine/map/mapapi.h"
#include "hv/agentview/avint.h"
#include "hv/agentview/avmanager.h"
#include "hv/agentview/avtrigger.h"
#include "hv/const/constcolor.h"

// Ghosts move active -> destroyed (model closed, triggers cancelled) -> recycled at the next
// update, so a ghost destroyed inside a handler or an update is never freed under its caller.

namespace IAgentView {

// GhostDestroy and EndLifetime test this state, so a ghost that has left Active is not released
// twice.
enum class GhostList { Active, Destroyed, Recycled };

struct Ghost {
    uint32_t agent = 0;
    // Read from the ghost's own model when it starts to follow; 0 places the ghost at the agent's
    // position.
    uint32_t attachKey = 0;
    GhostDestroyProc onDestroy = nullptr;
    float facing[2] = {1, 0};
    uint32_t flags = 0;
    HModel model = nullptr;
    // Shared by the beam and the face target: the setter called last decides the agent for both.
    uint32_t target = 0;
    float position[3] = {};
    // TriggerLink gets this vector's address and LeaveOwner erases through it, so a ghost must not
    // move in memory while it has triggers.
    std::vector<CTrigger*> triggers;
    GhostList list = GhostList::Active;
};

} // namespace IAgentView

namespace {

struct GhostState {
    std::vector<AvGhost*> active, destroyed, recycled;
    std::vector<std::pair<uint32_t, AvGhost*>> water;
};

GhostState& G() {
    static GhostState s_state;
    return s_state;
}

void Erase(std::vector<AvGhost*>* list, AvGhost* ghost) {
    list->erase(std::remove(list->begin(), list->end(), ghost), list->end());
}

void RemoveWaterEntries(AvGhost* ghost) {
    auto& water = G().water;
    for (size_t i = 0; i < water.size();) {
        // The index stays put after a removal, because the entry moved in from the end is still
        // untested. Removing A from A, B, A first puts the last A in place 0, then B, which stays.
        if (water[i].second != ghost) {
            ++i;
            continue;
        }
        water[i] = water.back(); // the last entry fills the place
        water.pop_back();
    }
}

void GhostCallback(CTrigger* trigger);

// The ghost's address travels as the trigger's value and GhostCallback casts it back, so the ghost
// must outlive the trigger.
CTrigger* AddTrigger(AvGhost* ghost, uint32_t type, float delay) {
    CTrigger* trigger = TriggerCreateCallback(type, delay, reinterpret_cast<uintptr_t>(ghost),
                                              nullptr, GhostCallback);
    TriggerLink(trigger, &ghost->triggers);
    return trigger;
}

// Takes a firing trigger off its ghost's list, so that a later Release does not cancel the trigger
// whose callback is running. Does nothing once Release has cleared m_owner.
void LeaveOwner(CTrigger* trigger) {
    if (auto* owner = trigger->m_owner) {
        owner->erase(std::remove(owner->begin(), owner->end(), trigger), owner->end());
        trigger->m_owner = nullptr;
    }
}

// Gives up the model, triggers and water entries but not the memory, which the caller recycles or
// deletes.
void Release(AvGhost* ghost) {
    ModelClose(ghost->model);
    ghost->model = nullptr;
    // The ghost's list is emptied and each owner cleared before the cancel, so cancelling has no
    // way back into the vector being walked.
    std::vector<CTrigger*> triggers = std::move(ghost->triggers);
    ghost->triggers.clear();
    for (CTrigger* trigger : triggers) {
        // A copy keeps the loop valid even if ActionFree takes the action off the trigger.
        std::vector<ActionChar*> actions = trigger->m_actions;
        for (ActionChar* action : actions)
            ActionFree(action);
        trigger->m_owner = nullptr;
        TriggerCancel(trigger);
    }
    if (ghost->flags & GHOST_FLAG_WATER_EFFECT)
        RemoveWaterEntries(ghost);
}

// If ModelStopEmitters returns 1.5, the ghost is drawn with GHOST_FLAG_ENDING until the final
// trigger fires 1.5 later; at 0 it is destroyed at once.
void EndLifetime(AvGhost* ghost, CTrigger* trigger) {
    if (ghost->onDestroy)
        ghost->onDestroy(ghost);
    // Must precede GhostDestroy, which would otherwise cancel this very trigger.
    LeaveOwner(trigger);
    if (ghost->list != IAgentView::GhostList::Active)
        return; // the callback destroyed it
    const float remaining = ModelStopEmitters(ghost->model, true);
    if (remaining == 0) {
        GhostDestroy(ghost);
        return;
    }
    ghost->flags |= GHOST_FLAG_ENDING;
    AddTrigger(ghost, TRIGGER_TYPE_GHOST_DESTROY_FINAL, remaining);
}

void ChangeSequence(AvGhost* ghost, CTrigger* trigger) {
    // Actions are freed here once played; for a trigger that never fires, Release frees them.
    std::vector<ActionChar*> actions = trigger->m_actions;
    for (ActionChar* action : actions) {
        ASSERT(action->code == ACTION_GHOST_CHANGE_SEQUENCE);
        ModelPlaySequenceById(ghost->model, action->sequenceId, 0);
        ActionFree(action);
    }
    LeaveOwner(trigger);
}

void GhostCallback(CTrigger* trigger) {
    auto* ghost = reinterpret_cast<AvGhost*>(trigger->m_value);
    switch (trigger->m_type) {
    case TRIGGER_TYPE_GHOST_DESTROY_START:
        return EndLifetime(ghost, trigger);
    case TRIGGER_TYPE_GHOST_DESTROY_FINAL:
        LeaveOwner(trigger);
        return GhostDestroy(ghost);
    case TRIGGER_TYPE_SEQUENCE_CHANGE:
        return ChangeSequence(ghost, trigger);
    default:
        ASSERTMSG(false, "No valid case for switch variable 'type'");
    }
}

AvGhost* Take() {
    AvGhost* ghost;
    // A reused ghost is reset to the defaults, which also makes its list state Active again.
    if (!G().recycled.empty()) {
        ghost = G().recycled.back();
        G().recycled.pop_back();
        *ghost = {};
    } else {
        ghost = new AvGhost;
    }
    G().active.push_back(ghost);
    return ghost;
}

// The model is the ghost's own handle from here on.
AvGhost* Init(HModel model, uint32_t sequence, float duration, const float point[3],
              uint32_t flags) {
    // Both flags decide the height, one from the body and one from the water level, so they
    // exclude each other.
    ASSERT((flags & (GHOST_FLAG_CENTER_ON_BODY | GHOST_FLAG_WATER_EFFECT)) !=
           (GHOST_FLAG_CENTER_ON_BODY | GHOST_FLAG_WATER_EFFECT));
    AvGhost* ghost = Take();
    ghost->model = model;
    ghost->flags = flags;
    for (int i = 0; i < 3; ++i)
        ghost->position[i] = point[i];
    uint32_t count = 0, start = 0;
    ModelGetSequenceRange(model, sequence, &count, &start);
    if (count == 0)
        start = 0;
    uint32_t playFlags = 2;
    // Zero means as long as the sequence lasts. The length comes as raw float bits: 0x40000000 in
    // info[1] gives 2.0.
    if (duration == 0) {
        uint32_t info[3] = {};
        ModelGetSequenceInfo(model, start, info);
        duration = std::bit_cast<float>(info[1]);
        playFlags = 6;
    }
    ModelPlaySequence(model, start, playFlags);
    // An infinite duration sets no trigger, so the ghost stays until it is destroyed explicitly or
    // at shutdown.
    if (duration != std::numeric_limits<float>::infinity())
        AddTrigger(ghost, TRIGGER_TYPE_GHOST_DESTROY_START, duration);
    return ghost;
}

IAgentView::CAgentView* View(uint32_t agent) {
    return agent ? ManagerFindAgent(agent) : nullptr;
}

void CopyPoint(float out[3], const float in[3]) {
    for (int i = 0; i < 3; ++i)
        out[i] = in[i];
}

// The beam's ends go to the model's parameters 1 and 2; false: the target cannot hold one.
bool PlaceBeam(AvGhost* ghost, IAgentView::CAgentView* source) {
    IAgentView::CAgentView* target = View(ghost->target);
    if (!target || !target->IsAnimated())
        return false;
    float from[4] = {}, to[4] = {};
    source->GetActionPoint(ghost->attachKey, from);
    target->GetActionPoint(ghost->attachKey, to);
    ModelSetParam(ghost->model, 1, from);
    ModelSetParam(ghost->model, 2, to);
    CopyPoint(ghost->position, source->m_position);
    return true;
}

// Uses the first attach point, the first three floats of the result; with fewer than three, Follow
// falls back to the agent's position.
bool PlaceOnAttachPoint(AvGhost* ghost, IAgentView::CAgentView* view) {
    if (!view->m_model)
        return false;
    std::vector<float> positions, directions;
    ModelGetAttachPoints(view->m_model, ghost->attachKey, &positions, &directions);
    if (positions.size() < 3)
        return false;
    CopyPoint(ghost->position, positions.data());
    return true;
}

// Tries the beam, then the attach point, then the agent's own position. A water effect overrides
// the height in each case.
void Follow(AvGhost* ghost) {
    ASSERT(ghost->flags & GHOST_FLAG_FOLLOW_AGENT);
    IAgentView::CAgentView* view = View(ghost->agent);
    if (!view)
        return; // keeps its last place
    ghost->flags |= GHOST_FLAG_MOVED;
    bool placed = false;
    if (ghost->attachKey && view->IsAnimated()) {
        placed = (ghost->flags & GHOST_FLAG_BEAM) && PlaceBeam(ghost, view);
        placed = placed || PlaceOnAttachPoint(ghost, view);
    }
    if (!placed) {
        CopyPoint(ghost->position, view->m_position);
        // Up is negative z: a body 80 high at z 10 puts the ghost at -30.
        if (ghost->flags & GHOST_FLAG_CENTER_ON_BODY)
            ghost->position[2] -= 0.5f * view->BodyHeight();
    }
    if (ghost->flags & GHOST_FLAG_WATER_EFFECT)
        ghost->position[2] = AvGround().waterLevel() - 0.5f;
}

// A face target wins over the followed agent's facing, and if its view is gone the last facing
// stays. Runs after Follow because the direction is measured from the new position.
void Face(AvGhost* ghost) {
    if (ghost->flags & GHOST_FLAG_FACE_TARGET) {
        if (IAgentView::CAgentView* target = View(ghost->target)) {
            const float dx = target->m_position[0] - ghost->position[0];
            const float dy = target->m_position[1] - ghost->position[1];
            const float length = std::sqrt(dx * dx + dy * dy);
            // An offset of 3 and 4 has length 5 and gives 0.6 and 0.8; the test avoids dividing by
            // zero when both share a spot.
            ghost->facing[0] = length > 0 ? dx / length : 0;
            ghost->facing[1] = length > 0 ? dy / length : 0;
            ghost->flags |= GHOST_FLAG_MOVED;
        }
    } else if (ghost->flags & GHOST_FLAG_FOLLOW_AGENT) {
        if (IAgentView::CAgentView* view = View(ghost->agent)) {
            ghost->facing[0] = view->m_facing[0];
            ghost->facing[1] = view->m_facing[1];
            ghost->flags |= GHOST_FLAG_MOVED;
        }
    }
    // A zero vector gives the model no direction, so it falls back to facing along x.
    if (ghost->facing[0] == 0 && ghost->facing[1] == 0)
        ghost->facing[0] = 1;
}

void Update(AvGhost* ghost, float dt, TArray<HandleRec*>* drawList) {
    if (ghost->flags & GHOST_FLAG_FOLLOW_AGENT)
        Follow(ghost);
    Face(ghost);
    // A ghost at rest skips the placing, so code that changes position or facing must raise
    // GHOST_FLAG_MOVED.
    if (ghost->flags & GHOST_FLAG_MOVED) {
        const float forward[3] = {ghost->facing[0], ghost->facing[1], 0};
        ModelSetPositionAndFacing(ghost->model, ghost->position, forward);
    }
    ModelDraw(ghost->model, dt, drawList, ghost->flags & GHOST_FLAG_ENDING);
    ghost->flags &= ~GHOST_FLAG_MOVED;
}

// Destroyed and recycled ghosts already went through Release, so only the active list asks for it.
void FreeList(std::vector<AvGhost*>* list, bool release) {
    for (AvGhost* ghost : *list) {
        if (release)
            Release(ghost);
        delete ghost;
    }
    list->clear();
}

} // namespace

AvGhost* GhostCreateAtPoint(const char16_t* file, uint32_t sequence, float duration,
                            const float point[3], uint32_t flags) {
    // Without GHOST_FLAG_ANY_FILE a failed preload yields null, which callers must expect.
    if (!(flags & GHOST_FLAG_ANY_FILE) && !ModelPreload(file))
        return nullptr;
    HModel model = ModelCreate(file, point, (flags & GHOST_FLAG_CREATE_FLAGS) ? 10 : 2, nullptr);
    ModelSetDrawGroup(model, 2);
    return Init(model, sequence, duration, point, flags);
}

// The ghost holds a duplicate, so the caller still has to close its own handle. The point is
// recorded without moving the model.
AvGhost* GhostCreateFromModel(HModel model, uint32_t sequence, float duration, const float point[3],
                              uint32_t flags) {
    return Init(HandleDuplicate(model), sequence, duration, point, flags);
}

// Places the model once, at the origin if the agent has no view; staying with the agent takes
// GhostFollowAgent as well.
AvGhost* GhostCreateOnAgent(HModel model, uint32_t sequence, float duration, uint32_t agent,
                            uint32_t flags) {
    float point[3] = {};
    if (IAgentView::CAgentView* view = View(agent)) {
        CopyPoint(point, view->m_position);
        if (flags & GHOST_FLAG_CENTER_ON_BODY)
            point[2] -= 0.5f * view->BodyHeight();
    }
    ModelSetPositionOnly(model, point);
    return Init(HandleDuplicate(model), sequence, duration, point, flags);
}

// EndLifetime runs the callback; a direct GhostDestroy and the shutdown do not. The callback may
// destroy the ghost itself.
void GhostSetDestroyCallback(AvGhost* ghost, GhostDestroyProc callback) {
    ghost->onDestroy = callback;
}

void GhostFollowAgent(AvGhost* ghost, uint32_t agent) {
    ghost->agent = agent;
    ghost->attachKey = ModelGetAttachKey(ghost->model);
    ghost->flags |= GHOST_FLAG_FOLLOW_AGENT | GHOST_FLAG_MOVED;
    // Lets GhostFindWaterEffect find the ghost by this agent.
    if (ghost->flags & GHOST_FLAG_WATER_EFFECT)
        G().water.emplace_back(agent, ghost);
}

// Shows only on a ghost that also follows an agent and has a nonzero attach key, since Follow
// places the beam.
void GhostSetBeamTarget(AvGhost* ghost, uint32_t agent) {
    ghost->target = agent;
    ghost->flags |= GHOST_FLAG_BEAM | GHOST_FLAG_MOVED;
}

void GhostSetFaceTarget(AvGhost* ghost, uint32_t agent) {
    ghost->target = agent;
    ghost->flags |= GHOST_FLAG_FACE_TARGET | GHOST_FLAG_MOVED;
}

void GhostSetFacing(AvGhost* ghost, const float facing[2]) {
    ghost->facing[0] = facing[0];
    ghost->facing[1] = facing[1];
    // A face target left in place would overwrite this facing at the next update; a followed
    // agent's facing still does.
    ghost->flags = (ghost->flags & ~GHOST_FLAG_FACE_TARGET) | GHOST_FLAG_MOVED;
}

void GhostSetScale(AvGhost* ghost, float scale) {
    if (scale != 0)
        ModelSetScale(ghost->model, scale);
}

void GhostPlaySequence(AvGhost* ghost, uint32_t sequence) {
    ModelPlaySequenceById(ghost->model, sequence, 0);
}

void GhostChangeSequenceAfter(AvGhost* ghost, uint32_t sequence, float delay) {
    CTrigger* trigger = AddTrigger(ghost, TRIGGER_TYPE_SEQUENCE_CHANGE, delay);
    ActionChar* action = ActionAlloc();
    action->code = ACTION_GHOST_CHANGE_SEQUENCE;
    action->sequenceId = sequence;
    action->trigger = trigger;
    trigger->m_actions.push_back(action);
}

void GhostSetTeamTint(AvGhost* ghost, uint32_t team) {
    HGrTexture texture = nullptr, fileTexture = nullptr;
    // Hands out two handles, and both must be closed, also when there is no texture to tint.
    ModelGetBlitTexture(ghost->model, 0, &texture, &fileTexture);
    HandleCloseIfOpen(fileTexture);
    if (!texture)
        return;
    const ConstColorAdjust* tint = ConstColorGetTeamTint(team);
    GrTextureAdjust(texture, tint->brightness, tint->scale, tint->hue, tint->saturation,
                    tint->value);
    HandleClose(texture);
}

void GhostDestroyAfter(AvGhost* ghost, float delay) {
    // Done now, not at the end, so GhostFindWaterEffect stops returning a ghost that is on its way
    // out.
    RemoveWaterEntries(ghost);
    AddTrigger(ghost, TRIGGER_TYPE_GHOST_DESTROY_START, delay);
}

// Null and repeated calls do nothing. After the next GhostUpdateAll, Take may hand the same memory
// out as a new ghost, so no handle may be kept beyond that.
void GhostDestroy(void* handle) {
    auto* ghost = static_cast<AvGhost*>(handle);
    if (!ghost || ghost->list != IAgentView::GhostList::Active)
        return;
    Release(ghost);
    Erase(&G().active, ghost);
    ghost->list = IAgentView::GhostList::Destroyed;
    G().destroyed.push_back(ghost);
}

AvGhost* GhostFindWaterEffect(uint32_t agent) {
    for (const auto& entry : G().water)
        if (entry.first == agent)
            return entry.second;
    return nullptr;
}

bool GhostUpdateAll(float dt, TArray<HandleRec*>* drawList) {
    // Retiring comes before drawing, so a ghost destroyed during this update waits for the next
    // one.
    for (AvGhost* ghost : G().destroyed)
        ghost->list = IAgentView::GhostList::Recycled;
    G().recycled.insert(G().recycled.end(), G().destroyed.begin(), G().destroyed.end());
    G().destroyed.clear();
    const uint32_t before = drawList->Count();
    for (AvGhost* ghost : G().active)
        Update(ghost, dt, drawList);
    // True if drawing added at least one entry to the list.
    return drawList->Count() > before;
}

void GhostShutdown() {
    FreeList(&G().active, true);
    FreeList(&G().destroyed, false);
    FreeList(&G().recycled, false);
    G().water.clear();
    G().water.shrink_to_fit();
}

uint32_t GhostGetFlags(const AvGhost* ghost) {
    return ghost->flags;
}

const float* GhostGetPosition(const AvGhost* ghost) {
    return ghost->position;
}

const float* GhostGetFacing(const AvGhost* ghost) {
    return ghost->facing;
}

HModel GhostGetModel(const AvGhost* ghost) {
    return ghost->model;
}

uint32_t GhostGetActiveCount() {
    return uint32_t(G().active.size());
}

void* GhostCreateAt(const float point[3], GhostDestroyProc onDestroy) {
    (void)point;
    (void)onDestroy;
    return nullptr;
}
