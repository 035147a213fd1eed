// Timed triggers, the action and effect pools of the character views, and ghost effects: one
// clock for all of them, advanced by the agent view's frame. A trigger fires once, into the
// view of its agent or into its callback; a ghost is a one-shot model that may follow, face or
// beam between agents and ends when its last particle has died.
//
// The rule a reader must know: a trigger cancelled inside its own handler is freed by the
// firing loop, never by the cancel.
#pragma once

#include <cstdint>
#include <vector>

#include "base/rtl/array.h"
#include "base/rtl/priq.h"
#include "engine/model/mdlapi.h"

struct HandleRec;

constexpr uint32_t TRIGGER_TYPE_GHOST_DESTROY_FINAL = 11;
constexpr uint32_t TRIGGER_TYPE_GHOST_DESTROY_START = 12;
constexpr uint32_t TRIGGER_TYPE_SEQUENCE_CHANGE = 17;

constexpr uint32_t ACTION_GHOST_CHANGE_SEQUENCE = 28;

// Ghost flags.
constexpr uint32_t GHOST_FLAG_CENTER_ON_BODY = 0x1;
constexpr uint32_t GHOST_FLAG_ANY_FILE = 0x2;     // made even when the file is not preloaded
constexpr uint32_t GHOST_FLAG_CREATE_FLAGS = 0x4; // model creation flags 10 instead of 2
constexpr uint32_t GHOST_FLAG_WATER_EFFECT = 0x8;
constexpr uint32_t GHOST_FLAG_ENDING = 0x10;
constexpr uint32_t GHOST_FLAG_BEAM = 0x20;
constexpr uint32_t GHOST_FLAG_MOVED = 0x40;
constexpr uint32_t GHOST_FLAG_FOLLOW_AGENT = 0x80;
constexpr uint32_t GHOST_FLAG_FACE_TARGET = 0x100;

namespace IAgentView {

class CAgentView;
class CTrigger;
using TriggerProc = void (*)(CTrigger* trigger);

struct EffectChar;

struct ActionChar {
    uint32_t code = 0;
    uint32_t sequenceId = 0; // ACTION_GHOST_CHANGE_SEQUENCE
    CTrigger* trigger = nullptr;
    std::vector<ActionChar*> subActions; // not owned
    // A character view's queued action: who acts, when it was queued, its parameters, the
    // effects that wait for it and the deferred call of a sequence-only action.
    uint32_t agent = 0;
    double time = 0;
    uint32_t p[6] = {};
    std::vector<EffectChar*> effects; // not owned
    void (*deferred)() = nullptr;
};

struct EffectChar {
    uint32_t code = 0; // the effect kind
    uintptr_t value = 0;
    uint32_t agent = 0;
    ActionChar* action = nullptr; // the action it waits for, or none
    uint32_t q[6] = {};
};

struct TriggerTime : TPriorityLink {
    float m_value = 0;
};

class CTrigger {
public:
    TriggerTime m_time;                        // clock time at which it fires
    std::vector<CTrigger*>* m_owner = nullptr; // the owner's trigger list, null: none
    uint32_t m_agent = 0;                      // 0: a callback trigger
    uint32_t m_type = 0;
    TriggerProc m_callback = nullptr;
    uintptr_t m_value = 0;
    void* m_object = nullptr;
    std::vector<ActionChar*> m_actions; // not owned
    bool m_firing = false;
};

struct Ghost;

} // namespace IAgentView

using IAgentView::ActionChar;
using IAgentView::CTrigger;
using IAgentView::EffectChar;
using AvGhost = IAgentView::Ghost;
using GhostDestroyProc = void (*)(void* ghost);

// clang-format off
// The clock and the triggers.
void     TriggerClockReset();
double   TriggerGetClock();                             // seconds since the agent view started
void     TriggerUpdate(float dt);                       // fires what is due, earliest first
CTrigger* TriggerCreate(uint32_t type, float delay, uintptr_t value, void* object, uint32_t agent);
CTrigger* TriggerCreateCallback(uint32_t type, float delay, uintptr_t value, void* object,
                                IAgentView::TriggerProc callback);
void     TriggerLink(CTrigger* trigger, std::vector<CTrigger*>* owner); // into an owner's list
void     TriggerFire(CTrigger* trigger);                // now
void     TriggerFireOn(CTrigger* trigger, IAgentView::CAgentView* view); // now, into this view
void     TriggerCancel(CTrigger* trigger);              // freed unless it is firing
void     TriggerShutdown();
uint32_t TriggerGetQueued();                            // triggers waiting

// The character views' records.
ActionChar* ActionAlloc();
void     ActionFree(ActionChar* action);                // empties its sub-actions, leaves its trigger
EffectChar* EffectAlloc();
void     EffectFree(EffectChar* effect);
void     ActionPoolsShutdown();

// Ghosts.
AvGhost* GhostCreateAtPoint(const char16_t* file, uint32_t sequence, float duration,
                            const float point[3], uint32_t flags); // null: the file is not ready
AvGhost* GhostCreateFromModel(HModel model, uint32_t sequence, float duration, const float point[3],
                              uint32_t flags);
AvGhost* GhostCreateOnAgent(HModel model, uint32_t sequence, float duration, uint32_t agent,
                            uint32_t flags);
void     GhostSetDestroyCallback(AvGhost* ghost, GhostDestroyProc callback);
void     GhostFollowAgent(AvGhost* ghost, uint32_t agent);
void     GhostSetBeamTarget(AvGhost* ghost, uint32_t agent);
void     GhostSetFaceTarget(AvGhost* ghost, uint32_t agent);
void     GhostSetFacing(AvGhost* ghost, const float facing[2]);
void     GhostSetScale(AvGhost* ghost, float scale);   // 0 keeps the scale
void     GhostPlaySequence(AvGhost* ghost, uint32_t sequence);
void     GhostChangeSequenceAfter(AvGhost* ghost, uint32_t sequence, float delay);
void     GhostSetTeamTint(AvGhost* ghost, uint32_t team);
void     GhostDestroyAfter(AvGhost* ghost, float delay);
void     GhostDestroy(void* ghost);
AvGhost* GhostFindWaterEffect(uint32_t agent);          // null: none
bool     GhostUpdateAll(float dt, TArray<HandleRec*>* drawList); // true: the list grew
void     GhostShutdown();
// What a test reads of a ghost.
uint32_t GhostGetFlags(const AvGhost* ghost);
const float* GhostGetPosition(const AvGhost* ghost);
const float* GhostGetFacing(const AvGhost* ghost);
HModel   GhostGetModel(const AvGhost* ghost);
uint32_t GhostGetActiveCount();
// The target cursor: a ghost at the point; none while no cursor model is known.
void*    GhostCreateAt(const float point[3], GhostDestroyProc onDestroy);
// clang-format on

// The names the clients use.
inline void AvClockAdvance(float dt) {
    TriggerUpdate(dt);
}
inline ActionChar* ActionCharAlloc() {
    return ActionAlloc();
}
inline void ActionCharPoolsShutdown() {
    ActionPoolsShutdown();
}
inline void AvCharPoolsShutdown() {
    ActionPoolsShutdown();
}
