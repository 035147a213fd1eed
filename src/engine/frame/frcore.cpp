// Frame records, the id table and the life of a frame. An id dies with its frame and stays
// dead until the next tick, so a stale id can never name a newer frame within one tick.
#include "engine/frame/frint.h"

#include <new>

#include "base/os/win32/exe/errdump/errapi.h"

namespace {

Frame* const DEAD = reinterpret_cast<Frame*>(uintptr_t(FRAME_ID_DEAD));

using IdTable = IFrameIdTable;

IdTable& Ids() {
    return IFrameIds();
}

uint32_t AllocId(Frame* frame) {
    IdTable& ids = Ids();
    ++ids.live;
    if (!ids.freeIds.empty()) {
        uint32_t id = ids.freeIds.back();
        ids.freeIds.pop_back();
        ids.entries[id] = frame;
        return id;
    }
    ids.entries.push_back(frame);
    return uint32_t(ids.entries.size() - 1);
}

void ReleaseId(uint32_t id) {
    IdTable& ids = Ids();
    ids.entries[id] = DEAD;
    ids.deadIds.push_back(id);
    ASSERT(ids.live);
    if (--ids.live == 0)
        IFrameClassShutdown();
}

uint32_t ShownResult(const Frame* frame, uint32_t bit) {
    return (frame->state & bit) ? 0 : 1;
}

// FrameShow and FrameEnable: toggle a bit and tell the frame, unless it already matches.
uint32_t ToggleWithMsg(uint32_t frameId, uint32_t bit, uint32_t msgId, uint32_t on) {
    ASSERTMSG(frameId, "frameId");
    Frame* frame = FrameLookup(frameId);
    if (((frame->state & bit) == 0) == (on != 0))
        return ShownResult(frame, bit);
    FrameSetState(frame, 0, 0, bit);
    return IFrameDeliver(frame, msgId, FrameValueArg(on), nullptr);
}

Frame* ChildToDestroy(Frame* frame) {
    if (frame->children.empty())
        return nullptr;
    if (frame->children.back()->state & FRAME_STATE_CREATED)
        return frame->children.back();
    for (auto it = frame->children.rbegin(); it != frame->children.rend(); ++it) {
        if ((*it)->state & FRAME_STATE_CREATED)
            return *it;
    }
    return nullptr;
}

// Records of destroyed frames wait here for the next frame: a list that makes and drops items
// (a roster) then takes a record whose vectors already hold storage instead of allocating
// every one again. A kept record is a new record in all but its vectors' capacities.
class RecordPool {
public:
    // The spare records go with the pool at exit, as the frames once went one by one.
    ~RecordPool() { Clear(); }

    Frame* Take() {
        if (m_spare.empty())
            return new Frame;
        Frame* frame = m_spare.back();
        m_spare.pop_back();
        return frame;
    }

    void Give(Frame* frame) {
        if (m_spare.size() >= MAX_SPARE) {
            delete frame;
            return;
        }
        auto classes = Kept(frame->classes);
        auto broadcasts = Kept(frame->broadcasts);
        auto children = Kept(frame->children);
        auto depthChildren = Kept(frame->depthChildren);
        auto timers = Kept(frame->timers);
        auto rules = Kept(frame->rules);
        auto decodes = Kept(frame->decodes);
        frame->~Frame();
        new (frame) Frame;
        frame->classes = std::move(classes);
        frame->broadcasts = std::move(broadcasts);
        frame->children = std::move(children);
        frame->depthChildren = std::move(depthChildren);
        frame->timers = std::move(timers);
        frame->rules = std::move(rules);
        frame->decodes = std::move(decodes);
        m_spare.push_back(frame);
    }

    void Clear() {
        for (Frame* frame : m_spare)
            delete frame;
        m_spare.clear();
    }

private:
    // A list rebuilt whole (a tournament's parties: six thousand frames) takes every record
    // back; a record costs about 1 kB, all of it memory the frames held at their peak anyway.
    static constexpr size_t MAX_SPARE = 16384;
    static constexpr size_t MAX_KEPT = 32; // a larger vector's storage goes with its frame

    // The vector's storage, emptied; none when it is large.
    template <class V> static V Kept(V& from) {
        V kept;
        if (from.capacity() <= MAX_KEPT) {
            kept.swap(from);
            kept.clear();
        }
        return kept;
    }

    std::vector<Frame*> m_spare;
};

RecordPool& Pool() {
    static RecordPool s_pool;
    return s_pool;
}

void DestroyParts(Frame* frame) {
    IFrameKeyDestroy(frame);
    IFrameMouseDestroy(frame);
    IFrameTextCancel(frame);
    IFrameTipDestroy(frame);
    IFrameTimersDestroy(frame);
    IFrameRelationUnlink(frame);
    IFrameUnqueuePlace(frame);
    IFrameDropSizeNotice(frame);
    IFrameParentEffects(frame);
    IFrameNcDestroy(frame);
    IFrameDropBroadcasts(frame);
    ReleaseId(frame->id);
    frame->rules.clear();
    IFrameCursorDestruct(frame);
    IFrameContentDestruct(frame);
    IFrameRenderDropList();
}

} // namespace

bool FrameIsValid(uint32_t frameId) {
    return FrameFind(frameId) != nullptr;
}

void FrameValidate(uint32_t frameId) {
    ASSERTMSG(frameId, "frameId");
    ASSERTMSG(FrameIsValid(frameId), "Validate(id)");
}

Frame* FrameGetRecord(uint32_t frameId) {
    return FrameLookup(frameId);
}

uint32_t IFrameLiveCount() {
    return Ids().live;
}

void IFrameRecycleIds() {
    IdTable& ids = Ids();
    for (uint32_t id : ids.deadIds) {
        ids.entries[id] = nullptr;
        ids.freeIds.push_back(id);
    }
    ids.deadIds.clear();
}

void IFrameResetAll() {
    Ids() = IdTable();
    Pool().Clear();
}

Frame* FrameCreateRecord(Frame* parent, uint32_t styles, uint32_t childCode, FrameProc proc,
                         uintptr_t createParam, const char16_t* name) {
    Frame* frame = Pool().Take();
    IFrameRenderDropList();
    IFrameContentConstruct(frame);
    IFrameCursorConstruct(frame);
    frame->childCode = childCode;
    frame->id = AllocId(frame);
    IFrameQueuePlace(frame, false);
    IFrameRelationLink(frame, parent, childCode, name);
    frame->styles = styles;
    frame->textStyle = parent ? parent->textStyle : 0;
    IFrameMouseMarkReevaluate();
    uint32_t id = frame->id;
    IFrameBuildChain(frame, proc, createParam);
    frame = FrameFind(id);
    if (!frame)
        return nullptr;
    frame->state |= FRAME_STATE_CREATED;
    if (frame->destroyPending) {
        FrameDestroyRecord(frame);
        return nullptr;
    }
    IFrameNotify(frame, FRAME_NOTIFY_CREATED, 0, 0);
    if ((frame = FrameFind(id)) != nullptr)
        IFrameDeliver(frame, FRAME_MSG_CREATED, nullptr, nullptr);
    return FrameFind(id);
}

uint32_t FrameCreate(uint32_t parentId, uint32_t styles, uint32_t childCode, FrameProc proc,
                     uintptr_t createParam, const char16_t* name) {
    Frame* parent = parentId ? FrameLookup(parentId) : FrameGetRoot();
    ASSERTMSG(parent, "s_codeTable.Head()");
    // The id is taken before any class runs: the frame may be gone when the messages return.
    uint32_t nextId = 0;
    IdTable& ids = Ids();
    nextId = ids.freeIds.empty() ? uint32_t(ids.entries.size()) : ids.freeIds.back();
    FrameCreateRecord(parent, styles, childCode, proc, createParam, name);
    return nextId;
}

void FrameDestroyRecord(Frame* frame) {
    ASSERTMSG(frame->state & FRAME_STATE_CREATED, "FRAME_STATE_CREATED");
    bool wasDestroying = frame->state & FRAME_STATE_DESTROYING;
    frame->state |= FRAME_STATE_DESTROYING;
    uint32_t id = frame->id;
    if (!wasDestroying)
        IFrameNotify(frame, FRAME_NOTIFY_DESTROYING, 0, 0);
    if (!FrameIsValid(id))
        return;
    while (Frame* child = ChildToDestroy(frame)) {
        FrameDestroyRecord(child);
        if (!FrameIsValid(id))
            return;
    }
    IFramePopupUnregister(frame);
    IFrameDestroyChain(frame);
    DestroyParts(frame);
    Pool().Give(frame);
}

void FrameDestroy(uint32_t frameId) {
    ASSERTMSG(frameId, "frameId");
    Frame* frame = FrameFind(frameId);
    if (!frame)
        return;
    // A frame whose classes are still being created goes as soon as its chain is whole.
    if (!(frame->state & FRAME_STATE_CREATED)) {
        frame->destroyPending = true;
        return;
    }
    // A frame already on its way out is finished by the destruction under way: a second one
    // started from its own messages would free it under the first.
    if (frame->state & FRAME_STATE_DESTROYING)
        return;
    FrameDestroyRecord(frame);
}

void FrameDestroyChildren(uint32_t frameId) {
    ASSERTMSG(frameId, "frameId");
    Frame* frame = FrameLookup(frameId);
    // A child whose chain is still being built cannot be destroyed yet: it is skipped.
    while (Frame* child = ChildToDestroy(frame)) {
        FrameDestroyRecord(child);
        if (!(frame = FrameFind(frameId)))
            return;
    }
}

uint32_t FrameCloseRecord(Frame* frame) {
    uint32_t id = frame->id;
    uint32_t veto = 0;
    IFrameDeliver(frame, FRAME_MSG_CLOSE_QUERY, nullptr, &veto);
    if (!(frame = FrameFind(id)))
        return 1;
    if (veto)
        return 0;
    IFrameNotify(frame, FRAME_NOTIFY_CLOSE, 0, reinterpret_cast<uintptr_t>(&veto));
    if (!(frame = FrameFind(id)))
        return 1;
    if (veto)
        return 0;
    FrameDestroyRecord(frame);
    return 1;
}

void FrameClose(uint32_t frameId) {
    ASSERTMSG(frameId, "frameId");
    FrameCloseRecord(FrameLookup(frameId));
}

void FrameSetState(Frame* frame, uint32_t set, uint32_t clear, uint32_t toggle) {
    uint32_t old = frame->state;
    uint32_t now = ((old & ~clear) | set) ^ toggle;
    frame->state = now;
    uint32_t changed = old ^ now;
    if (!changed)
        return;
    uint32_t id = frame->id;
    if (FrameVisibilityChanged(now, changed)) {
        IFrameRenderDropList();
        IFrameMouseMarkReevaluate();
    }
    IFrameContentStateChanged(frame, now, changed);
    if (!(frame = FrameFind(id)))
        return;
    IFrameKeyStateChanged(frame, now, changed);
    if (!(frame = FrameFind(id)))
        return;
    IFrameMouseStateChanged(frame, now, changed);
}

uint32_t FrameTestState(const Frame* frame, uint32_t mask) {
    return frame->state & mask;
}

bool FrameVisibilityChanged(uint32_t newState, uint32_t changed) {
    uint32_t oldState = newState ^ changed;
    return ((oldState & FRAME_STATE_INVISIBLE) != 0) != ((newState & FRAME_STATE_INVISIBLE) != 0);
}

bool FrameIsVisibleRecord(const Frame* frame) {
    for (; frame; frame = frame->parent) {
        if (frame->state & FRAME_STATE_INVISIBLE)
            return false;
    }
    return true;
}

bool FrameIsEnabledInHierarchyRecord(const Frame* frame) {
    for (; frame; frame = frame->parent) {
        if (frame->state & FRAME_STATE_DISABLED)
            return false;
        if (frame->styles & (FRAME_STYLE_POPUP | FRAME_STYLE_OVERLAY))
            return true;
    }
    return true;
}

uint32_t FrameShow(uint32_t frameId, uint32_t shown) {
    return ToggleWithMsg(frameId, FRAME_STATE_HIDDEN, FRAME_MSG_SHOWN, shown);
}

uint32_t FrameEnable(uint32_t frameId, uint32_t enabled) {
    return ToggleWithMsg(frameId, FRAME_STATE_DISABLED, FRAME_MSG_ENABLED, enabled);
}

#define FRAME_QUERY(name, expr)                                                                    \
    uint32_t name(uint32_t frameId) {                                                              \
        ASSERTMSG(frameId, "frameId");                                                             \
        if (!frameId)                                                                              \
            return 0;                                                                              \
        const Frame* frame = FrameLookup(frameId);                                                 \
        return (expr);                                                                             \
    }

FRAME_QUERY(FrameIsShown, ShownResult(frame, FRAME_STATE_HIDDEN))
FRAME_QUERY(FrameIsEnabled, ShownResult(frame, FRAME_STATE_DISABLED))
FRAME_QUERY(FrameHasFocus, frame->state& FRAME_STATE_FOCUS)
FRAME_QUERY(FrameIsUnderMouse, frame->state& FRAME_STATE_HOVER)
FRAME_QUERY(FrameIsDestroying, frame->state& FRAME_STATE_DESTROYING)
FRAME_QUERY(FrameIsVisible, FrameIsVisibleRecord(frame) ? 1u : 0u)
FRAME_QUERY(FrameIsEnabledInHierarchy, FrameIsEnabledInHierarchyRecord(frame) ? 1u : 0u)
FRAME_QUERY(FrameGetChildCode, frame->childCode)
FRAME_QUERY(FrameGetUserData, frame->userData)

#undef FRAME_QUERY

uint32_t FrameTestStyles(uint32_t frameId, uint32_t mask) {
    ASSERTMSG(frameId, "frameId");
    return FrameLookup(frameId)->styles & mask;
}

void FrameSetUserData(uint32_t frameId, uint32_t value) {
    ASSERTMSG(frameId, "frameId");
    FrameLookup(frameId)->userData = value;
}

void FrameSetRenderCallback(uint32_t frameId, uint32_t on) {
    ASSERTMSG(frameId, "frameId");
    Frame* frame = FrameLookup(frameId);
    if (on)
        FrameSetState(frame, 0, FRAME_STATE_NO_RENDER, 0);
    else
        FrameSetState(frame, FRAME_STATE_NO_RENDER, 0, 0);
}

void FrameSetActive(uint32_t frameId, uint32_t active) {
    FrameSetRenderCallback(frameId, active);
}

void FrameSetOpacityByMessage(uint32_t frameId, uint32_t on) {
    ASSERTMSG(frameId, "frameId");
    Frame* frame = FrameLookup(frameId);
    if (on)
        FrameSetState(frame, FRAME_STATE_OPACITY_MSG, 0, 0);
    else
        FrameSetState(frame, 0, FRAME_STATE_OPACITY_MSG, 0);
}

void FrameSetOwnOpacity(uint32_t frameId, uint32_t on) {
    FrameSetOpacityByMessage(frameId, on);
}

uint32_t FrameAreSuppressibleShown() {
    return IFrameSuppressibleShown() ? 1 : 0;
}

uint32_t FrameIsRenderSuppressed() {
    return FrameAreSuppressibleShown();
}
