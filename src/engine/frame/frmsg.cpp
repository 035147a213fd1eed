// Class chains, direct messages, notifications and broadcasts. A procedure may destroy the
// frame it serves: nothing here reads a record after a call without testing its id again.
#include "engine/frame/frint.h"

#include <algorithm>
#include <cstring>
#include <unordered_map>
#include <unordered_set>

#include "base/os/win32/exe/errdump/errapi.h"
#include "engine/frame/frchain.h"

namespace {

struct Registration {
    uint32_t frameId;
    uint64_t serial;
};

// One broadcast's listeners in registration order (rising serials). A registration dropped
// leaves a hole (frame id 0) found by its serial, and the holes go once they are half the
// list: a list of hundreds that empties one by one costs no more than it took to fill.
struct ListenerList {
    std::vector<Registration> regs;
    size_t holes = 0;
};

// What a declaring class hands on (FrameDeclareHandled); a property of the code, never reset.
struct PassOn {
    FrameProc proc = nullptr;
    uint64_t low = 0;
    bool ex = false;
};

std::vector<PassOn>& Declared() {
    static std::vector<PassOn> s_declared;
    return s_declared;
}

PassOn DeclaredFor(FrameProc proc) {
    for (const PassOn& declared : Declared()) {
        if (declared.proc == proc)
            return declared;
    }
    return {proc, 0, false};
}

// Every procedure since start or the last class shutdown; a procedure met again (each frame
// of a kind runs the same chain) is usually answered by the small direct-mapped table in front,
// which also holds what the procedure hands on.
struct SeenProcs {
    static constexpr size_t RECENT = 256;
    std::unordered_set<FrameProc> all;
    PassOn recent[RECENT] = {};

    static size_t Slot(FrameProc proc) {
        const uint64_t bits = uint64_t(reinterpret_cast<uintptr_t>(proc)) * 0x9E3779B97F4A7C15ull;
        return size_t(bits >> 56) & (RECENT - 1);
    }

    // True when the procedure was new (and is now seen).
    bool Add(FrameProc proc) {
        PassOn& slot = recent[Slot(proc)];
        if (slot.proc == proc)
            return false;
        const bool added = all.insert(proc).second;
        slot = DeclaredFor(proc);
        return added;
    }
};

// The lists of the message ids asked for last, in front of the map: a row registers for
// several events and drops them when it goes, and a broadcast comes in bursts. The map's
// nodes never move or go, so a list found stays valid.
struct RecentLists {
    static constexpr size_t SLOTS = 32;
    struct Slot {
        uint32_t msgId = 0;
        ListenerList* list = nullptr;
    };
    Slot slots[SLOTS];

    Slot& For(uint32_t msgId) { return slots[msgId & (SLOTS - 1)]; }
};

struct MsgState {
    FrameBroadcastHook hook = nullptr;
    SeenProcs seen;
    std::unordered_map<uint32_t, ListenerList> listeners;
    RecentLists recent;
    uint64_t serial = 0;
};

MsgState& TheMsgState() {
    static MsgState s_state;
    return s_state;
}

// Fills in what the entry's procedure hands on; nothing for a class that declared nothing.
void SetPassOn(FrameClassEntry& entry) {
    const PassOn& slot = TheMsgState().seen.recent[SeenProcs::Slot(entry.proc)];
    const PassOn found = slot.proc == entry.proc ? slot : DeclaredFor(entry.proc);
    entry.passOn = found.low;
    entry.passOnEx = found.ex;
}

// Registrations dropped (and resets) so far, never reset: a broadcast during which it did not
// change skips asking whether each listener is still registered.
uint64_t& DropCount() {
    static uint64_t s_drops = 0;
    return s_drops;
}

void ClassHeader(FrameMsgHdr* hdr, uint32_t msgId) {
    *hdr = {0, msgId, nullptr, 0, 0, 0};
}

void FirstUse(FrameProc proc) {
    if (!proc || !TheMsgState().seen.Add(proc))
        return;
    FrameMsgHdr hdr;
    ClassHeader(&hdr, FRAME_MSG_CLASS_START);
    proc(&hdr, nullptr, nullptr);
}

// The next class below the index that does not hand the message on, as FrameDefProc from the
// class at the index finds it; 0 when there is none.
inline uint32_t WalkDown(Frame* frame, uint32_t index, uint32_t msgId, const void* arg, void* out) {
    FrameClassEntry* const classes = frame->classes.data();
    while (index-- > 0) {
        FrameClassEntry& entry = classes[index];
        if (entry.proc && !IFramePassesOn(entry, msgId)) {
            FrameMsgHdr next = {frame->id, msgId, &entry.param, frame->styles, entry.flags, index};
            return entry.proc(&next, arg, out);
        }
    }
    return 0;
}

uint32_t CallEntry(Frame* frame, uint32_t index, uint32_t msgId, const void* arg, void* out,
                   uint32_t reserved) {
    FrameClassEntry& entry = frame->classes[index];
    FrameMsgHdr hdr = {frame->id, msgId, &entry.param, frame->styles, entry.flags, reserved};
    return entry.proc(&hdr, arg, out);
}

void CreateEntry(Frame* frame, uint32_t index, uintptr_t createParam, uint32_t reserved) {
    FrameClassEntry& entry = frame->classes[index];
    uint32_t flagsBefore = entry.flags;
    entry.flags |= CLASS_FLAG_DISPATCHABLE;
    FrameMsgHdr hdr = {frame->id,     FRAME_MSG_CREATE, &entry.param,
                       frame->styles, flagsBefore,      reserved};
    uintptr_t param = createParam;
    entry.proc(&hdr, &param, nullptr);
}

ListenerList* Listeners(uint32_t msgId) {
    MsgState& state = TheMsgState();
    RecentLists::Slot& slot = state.recent.For(msgId);
    if (slot.list && slot.msgId == msgId)
        return slot.list;
    auto it = state.listeners.find(msgId);
    if (it == state.listeners.end())
        return nullptr;
    slot = {msgId, &it->second};
    return slot.list;
}

ListenerList& ListenersMade(uint32_t msgId) {
    if (ListenerList* list = Listeners(msgId))
        return *list;
    MsgState& state = TheMsgState();
    ListenerList& list = state.listeners[msgId];
    state.recent.For(msgId) = {msgId, &list};
    return list;
}

// The registration of the serial, hole or not; null when it is gone.
Registration* FindSerial(ListenerList& list, uint64_t serial) {
    auto it =
        std::lower_bound(list.regs.begin(), list.regs.end(), serial,
                         [](const Registration& r, uint64_t wanted) { return r.serial < wanted; });
    return it != list.regs.end() && it->serial == serial ? &*it : nullptr;
}

bool StillRegistered(uint32_t msgId, const Registration& reg) {
    ListenerList* list = Listeners(msgId);
    if (!list)
        return false;
    const Registration* found = FindSerial(*list, reg.serial);
    return found && found->frameId != 0;
}

void Unlisten(uint32_t msgId, uint64_t serial) {
    ListenerList* list = Listeners(msgId);
    if (!list)
        return;
    Registration* found = FindSerial(*list, serial);
    if (!found || !found->frameId)
        return;
    found->frameId = 0;
    ++DropCount();
    if (++list->holes * 2 < list->regs.size())
        return;
    std::vector<Registration>& regs = list->regs;
    regs.erase(std::remove_if(regs.begin(), regs.end(),
                              [](const Registration& r) { return r.frameId == 0; }),
               regs.end());
    list->holes = 0;
}

} // namespace

uint32_t IFrameDeliver(Frame* frame, uint32_t msgId, const void* arg, void* out) {
    for (uint32_t index = uint32_t(frame->classes.size()); index-- > 0;) {
        const FrameClassEntry& entry = frame->classes[index];
        if (!entry.proc || !(entry.flags & CLASS_FLAG_DISPATCHABLE))
            continue;
        // A top class that hands the message on would call FrameDefProc with its own index.
        if (IFramePassesOn(entry, msgId) && msgId != FRAME_MSG_CREATE && msgId != FRAME_MSG_DESTROY)
            return WalkDown(frame, index, msgId, arg, out);
        return CallEntry(frame, index, msgId, arg, out, index);
    }
    return 0;
}

uint32_t IFrameSend(uint32_t frameId, uint32_t msgId, const void* arg, void* out) {
    ASSERTMSG(msgId != FRAME_MSG_CREATE, "msgId != FRAME_MSG_CREATE");
    ASSERTMSG(msgId != FRAME_MSG_DESTROY, "msgId != FRAME_MSG_DESTROY");
    Frame* frame = FrameFind(frameId);
    ASSERTMSG(frame, "Validate(id)");
    return IFrameDeliver(frame, msgId, arg, out);
}

uint32_t FrameSendMsg(uint32_t frameId, uint32_t msgId, const void* arg, void* out) {
    ASSERTMSG(frameId, "frameId");
    ASSERTMSG(msgId >= FRAME_MSG_EX, "msgId >= FRAME_MSG_EX");
    return IFrameSend(frameId, msgId, arg, out);
}

uint32_t FrameSendTextMsg(uint32_t frameId, uint32_t msgId, const char16_t* text, int32_t count,
                          const FrameRectF* rect, uint32_t layoutFlags, uint32_t effects,
                          uint32_t value3, void* params, void* models) {
    ASSERTMSG(text, "text");
    FrameTextMsg msg = {text,   count, rect ? *rect : FrameRectF{}, layoutFlags, effects, value3,
                        params, models};
    return FrameSendMsg(frameId, msgId, &msg, nullptr);
}

uint32_t FrameSendMsg72NoParam(uint32_t frameId) {
    return FrameSendMsg(frameId, 72, nullptr, nullptr);
}

uint32_t FrameSendMsg72(uint32_t frameId, uintptr_t value) {
    return FrameSendMsg(frameId, 72, FrameValueArg(value), nullptr);
}

uint32_t FrameSendMsg75(uint32_t frameId, uintptr_t value) {
    return FrameSendMsg(frameId, 75, FrameValueArg(value), nullptr);
}

uint32_t FrameSendMsg76(uint32_t frameId, const void* pointer) {
    return FrameSendMsg(frameId, 76, pointer, nullptr);
}

// Every message a class passes on comes through here, most of them several times over (a
// control's chain is three or four classes deep): the walk reads the class array once.
uint32_t FrameDefProc(const FrameMsgHdr* hdr, const void* arg, void* out) {
    Frame* frame = FrameFind(hdr->frameId);
    if (!frame)
        return 0;
    const uint32_t msgId = hdr->msgId;
    if (msgId == FRAME_MSG_CREATE || msgId == FRAME_MSG_DESTROY)
        return 0;
    ASSERTMSG(hdr->reserved < frame->classes.size(), "hdr.reserved < frame->msg.m_classes.Count()");
    return WalkDown(frame, hdr->reserved, msgId, arg, out);
}

void IFrameBuildChain(Frame* frame, FrameProc proc, uintptr_t createParam) {
    // One create parameter per class; chains are short, so they sit on the stack.
    constexpr size_t SHORT_CHAIN = 8;
    uintptr_t shortParams[SHORT_CHAIN];
    std::vector<uintptr_t> longParams;
    size_t count = 0;
    uint32_t baseFlags = 0;
    uint32_t parentId = frame->parent ? frame->parent->id : 0;
    while (proc) {
        FirstUse(proc);
        frame->classes.push_back({proc, 0, baseFlags});
        SetPassOn(frame->classes.back());
        if (count == SHORT_CHAIN)
            longParams.assign(shortParams, shortParams + SHORT_CHAIN);
        if (count < SHORT_CHAIN)
            shortParams[count] = createParam;
        else
            longParams.push_back(createParam);
        ++count;
        FrameProc base = nullptr;
        uint32_t flags = 0;
        uintptr_t baseParam = createParam;
        FrameBaseQueryMsg query = {parentId, &frame->styles, createParam,
                                   &base,    &flags,         &baseParam};
        FrameMsgHdr hdr;
        ClassHeader(&hdr, FRAME_MSG_BASE_QUERY);
        proc(&hdr, &query, nullptr);
        ASSERTMSG(!(flags & CLASS_FLAG_DISPATCHABLE), "!(baseFlags & CLASS_FLAG_DISPATCHABLE)");
        ASSERTMSG(base != proc, "baseProc != proc");
        proc = base;
        baseFlags = flags;
        createParam = baseParam;
    }
    std::reverse(frame->classes.begin(), frame->classes.end());
    uintptr_t* params = count <= SHORT_CHAIN ? shortParams : longParams.data();
    std::reverse(params, params + count);

    IFrameContentRegister(frame);
    IFrameKeyRegisterFrame(frame);
    IFrameMouseRegisterFrame(frame);
    IFrameParentEffects(frame);
    IFramePopupRegister(frame);
    if (frame->styles & FRAME_STYLE_HIDDEN)
        frame->state |= FRAME_STATE_HIDDEN;
    if (frame->styles & FRAME_STYLE_DISABLED)
        frame->state |= FRAME_STATE_DISABLED;

    uint32_t id = frame->id;
    for (uint32_t index = 0; index < count; ++index) {
        CreateEntry(frame, index, params[index], 0);
        if (!(frame = FrameFind(id)))
            return;
    }
}

void IFrameDestroyChain(Frame* frame) {
    for (uint32_t index = uint32_t(frame->classes.size()); index-- > 0;) {
        if (!frame->classes[index].proc)
            continue;
        CallEntry(frame, index, FRAME_MSG_DESTROY, nullptr, nullptr, 0);
        frame->classes[index].flags &= ~CLASS_FLAG_DISPATCHABLE;
    }
    frame->classes.clear();
}

void IFrameClassShutdown() {
    std::vector<FrameProc> seen(TheMsgState().seen.all.begin(), TheMsgState().seen.all.end());
    TheMsgState().seen = SeenProcs();
    // Descending address order; procedures compare by address.
    std::sort(seen.begin(), seen.end(), [](FrameProc a, FrameProc b) {
        return reinterpret_cast<uintptr_t>(a) > reinterpret_cast<uintptr_t>(b);
    });
    FrameMsgHdr hdr;
    ClassHeader(&hdr, FRAME_MSG_CLASS_SHUTDOWN);
    for (FrameProc proc : seen)
        proc(&hdr, nullptr, nullptr);
}

void FrameSetClass(uint32_t frameId, uint32_t index, FrameProc proc, uint32_t flags) {
    ASSERTMSG(frameId, "frameId");
    Frame* frame = FrameLookup(frameId);
    ASSERTMSG(index < frame->classes.size(), "index < m_classes.Count()");
    ASSERTMSG(!frame->classes[index].param, "!m_classes[index].param");
    if (frame->classes[index].proc) {
        CallEntry(frame, index, FRAME_MSG_DESTROY, nullptr, nullptr, index);
        if (!(frame = FrameFind(frameId)))
            return;
    }
    frame->classes[index].proc = proc;
    frame->classes[index].flags = flags | CLASS_FLAG_DISPATCHABLE;
    frame->classes[index].passOn = 0;
    frame->classes[index].passOnEx = false;
    if (!proc)
        return;
    FirstUse(proc);
    if (!(frame = FrameFind(frameId)))
        return;
    FrameClassEntry& entry = frame->classes[index];
    SetPassOn(entry);
    FrameMsgHdr hdr = {frameId, FRAME_MSG_CREATE, &entry.param, frame->styles, entry.flags, index};
    uintptr_t zero = 0; // the create record is one pointer-sized parameter
    proc(&hdr, &zero, nullptr);
}

uint32_t FrameAddClass(uint32_t frameId, FrameProc proc, uint32_t flags) {
    ASSERTMSG(frameId, "frameId");
    Frame* frame = FrameLookup(frameId);
    frame->classes.push_back({nullptr, 0, 0});
    uint32_t index = uint32_t(frame->classes.size() - 1);
    FrameSetClass(frameId, index, proc, flags);
    return index;
}

void FrameRemoveClass(uint32_t frameId, uint32_t index) {
    ASSERTMSG(frameId, "frameId");
    Frame* frame = FrameLookup(frameId);
    ASSERTMSG(!frame->classes.empty() && index == frame->classes.size() - 1,
              "index == m_classes.Count() - 1");
    frame->classes.pop_back();
}

void FrameDeclareHandled(FrameProc proc, const uint32_t* msgIds, uint32_t count,
                         bool handsOnIdsFromEx) {
    ASSERTMSG(proc, "proc");
    uint64_t low = ~uint64_t(0);
    for (uint32_t i = 0; i < count; ++i) {
        ASSERTMSG(msgIds[i] < FRAME_MSG_EX, "msgId < FRAME_MSG_EX");
        if (msgIds[i] < 64)
            low &= ~(uint64_t(1) << msgIds[i]);
    }
    PassOn& slot = TheMsgState().seen.recent[SeenProcs::Slot(proc)];
    if (slot.proc == proc)
        slot = {proc, low, handsOnIdsFromEx};
    for (PassOn& declared : Declared()) {
        if (declared.proc == proc) {
            declared = {proc, low, handsOnIdsFromEx};
            return;
        }
    }
    Declared().push_back({proc, low, handsOnIdsFromEx});
}

uint32_t FrameHasClass(uint32_t frameId, FrameProc proc) {
    ASSERTMSG(frameId, "frameId");
    for (const FrameClassEntry& entry : FrameLookup(frameId)->classes) {
        if (entry.proc == proc)
            return 1;
    }
    return 0;
}

void FrameSetClassFlags(uint32_t frameId, FrameProc proc, uint32_t set, uint32_t clear) {
    ASSERTMSG(frameId, "frameId");
    ASSERTMSG(proc, "subclassFrameProc");
    ASSERTMSG(!(set & CLASS_FLAG_DISPATCHABLE), "!(set & CLASS_FLAG_DISPATCHABLE)");
    ASSERTMSG(!(clear & CLASS_FLAG_DISPATCHABLE), "!(clear & CLASS_FLAG_DISPATCHABLE)");
    for (FrameClassEntry& entry : FrameLookup(frameId)->classes) {
        if (entry.proc == proc)
            entry.flags = set | (entry.flags & ~clear);
    }
}

uint32_t IFrameNotify(Frame* frame, uint32_t notifyId, uintptr_t p1, uintptr_t p2) {
    if (!frame->parent)
        return 0;
    uint32_t id = frame->id;
    FrameNotifyMsg msg = {id, frame->childCode, notifyId, p1, p2};
    uint32_t consumed = 0;
    uint32_t result = IFrameDeliver(frame, FRAME_MSG_NOTIFY, &msg, &consumed);
    if (!(frame = FrameFind(id)) || consumed)
        return result;
    return IFrameDeliver(frame->parent, FRAME_MSG_CHILD_NOTIFY, &msg, nullptr);
}

uint32_t FrameNotify(uint32_t frameId, uint32_t notifyId, uintptr_t param1, uintptr_t param2) {
    ASSERTMSG(frameId, "childId");
    ASSERTMSG(notifyId >= FRAME_NOTIFY_EX, "notifyId >= FRAME_NOTIFY_EX");
    return IFrameNotify(FrameLookup(frameId), notifyId, param1, param2);
}

void FrameRegisterMsg(uint32_t frameId, uint32_t msgId) {
    ASSERTMSG(frameId, "frameId");
    Frame* frame = FrameLookup(frameId);
    for (const auto& registered : frame->broadcasts) {
        if (registered.first == msgId)
            return;
    }
    const uint64_t serial = ++TheMsgState().serial;
    if (frame->broadcasts.empty())
        frame->broadcasts.reserve(4); // most frames listen for a few
    frame->broadcasts.push_back({msgId, serial});
    ListenersMade(msgId).regs.push_back({frameId, serial});
}

void FrameUnregisterMsg(uint32_t frameId, uint32_t msgId) {
    ASSERTMSG(frameId, "frameId");
    Frame* frame = FrameLookup(frameId);
    auto it = std::find_if(frame->broadcasts.begin(), frame->broadcasts.end(),
                           [msgId](const auto& registered) { return registered.first == msgId; });
    if (it == frame->broadcasts.end())
        return;
    const uint64_t serial = it->second;
    frame->broadcasts.erase(it);
    Unlisten(msgId, serial);
}

bool IFrameIsRegistered(const Frame* frame, uint32_t msgId) {
    return std::any_of(frame->broadcasts.begin(), frame->broadcasts.end(),
                       [msgId](const auto& registered) { return registered.first == msgId; });
}

void IFrameDropBroadcasts(Frame* frame) {
    // Unlisten calls no frame: the list stays as it is while it is walked, and keeps its storage
    // for the record's next frame.
    for (const auto& [msgId, serial] : frame->broadcasts)
        Unlisten(msgId, serial);
    frame->broadcasts.clear();
}

void IFrameBroadcast(uint32_t msgId, const void* arg, void* out) {
    if (FrameBroadcastHook hook = TheMsgState().hook)
        hook(msgId, arg, out);
    ListenerList* list = Listeners(msgId);
    if (!list || list->regs.size() == list->holes)
        return;
    // A snapshot: listeners added during the broadcast wait for the next one, and one that
    // is unregistered before its turn is skipped.
    static FrameSnapshots<Registration> s_snapshots;
    const FrameSnapshots<Registration>::Scope pending(s_snapshots, list->regs);
    const uint64_t drops = DropCount();
    for (const Registration& reg : *pending) {
        if (!reg.frameId || (DropCount() != drops && !StillRegistered(msgId, reg)))
            continue;
        if (Frame* frame = FrameFind(reg.frameId))
            IFrameDeliver(frame, msgId, arg, out);
    }
}

void FrameBroadcastMsg(uint32_t msgId, const void* argument, void* output) {
    ASSERTMSG(msgId >= FRAME_MSG_EX, "msgId >= FRAME_MSG_EX");
    IFrameBroadcast(msgId, argument, output);
}

void FrameSetBroadcastHook(FrameBroadcastHook hook) {
    TheMsgState().hook = hook;
}

void IFrameMsgReset() {
    ++DropCount();
    FrameBroadcastHook hook = TheMsgState().hook;
    TheMsgState() = MsgState();
    TheMsgState().hook = hook;
}
