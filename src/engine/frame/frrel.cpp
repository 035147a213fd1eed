// Frame relations: parent, child order, depth order, child codes, names, popups and
// overlays. The root is the first frame ever registered and the only one without a parent.
#include "engine/frame/frint.h"
#include "engine/frame/frrelation.h"

#include <algorithm>
#include <iterator>

#include "base/os/win32/exe/errdump/errapi.h"
#include "base/rtl/str.h"

namespace {

// A table keyed by a parent and a number (a child code or a name's hash), open-addressed so
// that frames coming and going in a long list allocate nothing once it has grown.
template <class V> class RelTable {
public:
    // The pointer leads into the slot array. An Insert that grows the table or an Erase that
    // shifts entries makes it stale, so use it before either.
    V* Find(const Frame* parent, uint32_t key) {
        const size_t at = SlotOf(parent, key);
        return at == NONE ? nullptr : &m_slots[at].value;
    }

    // The entry, made with the value given when there is none.
    V& Insert(const Frame* parent, uint32_t key, const V& value) {
        // An existing entry wins and the value given is dropped. This is what keeps the first
        // frame of a name in the names table.
        if (V* found = Find(parent, key))
            return *found;
        // At most half the slots are in use, so every probe meets an unused slot and ends. With 64
        // slots the 33rd entry asks for 66 and the table grows to 128; an empty table grows on its
        // first entry.
        if ((m_count + 1) * 2 > m_slots.size())
            Grow();
        // Taken after Grow, because the mask and so the home slot change with the size.
        size_t at = Home(parent, key);
        while (m_slots[at].used)
            at = (at + 1) & m_mask;
        m_slots[at] = {parent, key, true, value};
        ++m_count;
        return m_slots[at].value;
    }

    void Erase(const Frame* parent, uint32_t key) {
        size_t hole = SlotOf(parent, key);
        if (hole == NONE)
            return;
        // Backward shift: every later entry of the run that may live in the hole moves into it.
        for (size_t at = (hole + 1) & m_mask; m_slots[at].used; at = (at + 1) & m_mask) {
            const size_t home = Home(m_slots[at].parent, m_slots[at].key);
            // An entry stays when its home lies after the hole and no later than its own slot,
            // counted around the end of the array. With the hole at 5 and an entry at 7, home 6
            // stays and home 4 moves. With the hole at 62 and an entry at 1, home 63 or 0 stays
            // and home 60 moves.
            const bool stays =
                hole <= at ? (hole < home && home <= at) : (hole < home || home <= at);
            if (stays)
                continue;
            m_slots[hole] = m_slots[at];
            // The slot just vacated is the new hole, and the scan goes on until the run ends. A
            // gap left inside a run would hide the entries behind it from SlotOf.
            hole = at;
        }
        m_slots[hole].used = false;
        --m_count;
    }

private:
    static constexpr size_t NONE = ~size_t(0);

    struct Slot {
        const Frame* parent;
        uint32_t key;
        bool used;
        V value;
    };

    // An unused slot ends the search, which holds only because Erase leaves no gaps in a run. The
    // empty table is answered first, as it has no slot to probe.
    size_t SlotOf(const Frame* parent, uint32_t key) const {
        if (m_slots.empty())
            return NONE;
        for (size_t at = Home(parent, key);; at = (at + 1) & m_mask) {
            const Slot& slot = m_slots[at];
            if (!slot.used)
                return NONE;
            if (slot.parent == parent && slot.key == key)
                return at;
        }
    }

    size_t Home(const Frame* parent, uint32_t key) const {
        uint64_t h = (uint64_t(reinterpret_cast<uintptr_t>(parent)) ^
                      (uint64_t(key) * 0x9E3779B97F4A7C15ull)) *
                     0xFF51AFD7ED558CCDull;
        // The mask keeps only low bits, and those of a product depend only on the low bits of its
        // factors, which aligned addresses share. Folding in the upper half tells such parents
        // apart.
        return size_t(h ^ (h >> 32)) & m_mask;
    }

    void Grow() {
        std::vector<Slot> old;
        old.swap(m_slots);
        // The size starts at 64 and doubles, so it stays a power of two and size - 1 works as the
        // mask.
        m_slots.assign(old.empty() ? 64 : old.size() * 2, Slot{nullptr, 0, false, V{}});
        m_mask = m_slots.size() - 1;
        // Insert counts the entries again. It cannot grow the table a second time here, since the
        // old entries fill at most a quarter of the new slots.
        m_count = 0;
        for (const Slot& slot : old) {
            if (slot.used)
                Insert(slot.parent, slot.key, slot.value);
        }
    }

    std::vector<Slot> m_slots;
    size_t m_mask = 0;
    size_t m_count = 0;
};

// The frames of one parent and child code in the order they were registered (linked through
// the frames themselves), so the first one is found first.
struct CodeRun {
    // Both ends are set or both are null. A run that becomes empty is taken out of the table by
    // IFrameRelationUnlink.
    Frame* first = nullptr;
    Frame* last = nullptr;
};

// Looked up for every child by code and every form entry by name: hashed, never walked.
struct RelState {
    Frame* root = nullptr;
    RelTable<CodeRun> codes;
    RelTable<Frame*> names;     // only the first frame of a name
    std::vector<Frame*> popups; // activation order; the last is active
    std::vector<Frame*> overlays;
};

RelState& TheRelState() {
    static RelState s_state;
    return s_state;
}

// From the back: the newest popup or overlay is the one most likely to go.
void Erase(std::vector<Frame*>& list, const Frame* frame) {
    auto it = std::find(list.rbegin(), list.rend(), frame);
    // A reverse iterator's base is one place past its element, hence the step before base(). A
    // frame that is not in the list changes nothing.
    if (it != list.rend())
        list.erase(std::next(it).base());
}

// The list stays sorted by depth; a frame goes after the siblings of its own depth. A list
// of hundreds (a roster) is searched, not walked, for each new child.
void InsertByDepth(Frame* parent, Frame* frame, bool linked) {
    auto& list = parent->depthChildren;
    // A linked frame already carries its new depth, so it has to leave first: the search below
    // relies on a sorted list.
    if (linked)
        list.Erase(frame);
    const int32_t depth = frame->depth;
    // The usual case, an append without a search. Otherwise, with depths 0, 0, 5 and a new 0, the
    // partition point is 2 and the frame goes between the second 0 and the 5.
    if (list.empty() || list.back()->depth <= depth) {
        list.PushBack(frame);
        return;
    }
    list.InsertAt(list.PartitionPoint([depth](const Frame* f) { return f->depth <= depth; }),
                  frame);
}

bool IsTip(const Frame* frame) {
    return frame->parent == TheRelState().root && frame->childCode == 0xFFFFFFFF;
}

bool IsDrag(const Frame* frame) {
    return frame->parent == TheRelState().root && frame->childCode == 0xFFFFFFFE;
}

void MoveTo(std::vector<Frame*>& list, Frame* frame, size_t position) {
    Erase(list, frame);
    // The position is clamped after the erase, so a caller may pass the size from before it.
    // Moving a to 3 in a, b, c leaves b, c, and the insert at 2 gives b, c, a.
    list.insert(list.begin() + std::min(position, list.size()), frame);
}

// Activates a popup (or none): the active one hears 0, the new one 1.
void Activate(Frame* node, Frame* active) {
    std::vector<Frame*>& popups = TheRelState().popups;
    if (active) {
        // The handler of the message below may destroy the node. Its id is kept so that this can
        // be checked without touching the pointer.
        uint32_t nodeId = node ? node->id : 0;
        IFrameDeliver(active, FRAME_MSG_POPUP_ACTIVE, FrameValueArg(0), nullptr);
        if (node && !FrameIsValid(nodeId))
            return;
    }
    // Without a node only the deactivation happens, and the order stays as it is.
    if (!node)
        return;
    // The order before, kept in storage reused from activation to activation.
    static FrameSnapshots<Frame*> s_before;
    const FrameSnapshots<Frame*>::Scope before(s_before, popups);
    if (IsTip(node)) {
        MoveTo(popups, node, popups.size());
    } else if (IsDrag(node)) {
        // A drag frame just pushed behind a tip trades places with it: a, tip, drag becomes a,
        // drag, tip.
        if (popups.size() >= 2 && popups[popups.size() - 2] != node) {
            Frame* previous = popups[popups.size() - 2];
            MoveTo(popups, previous, popups.size());
        }
    } else {
        // An ordinary popup goes right behind the last other ordinary one, so a tip or drag frame
        // at the end stays there. Activating a in a, b, tip skips the tip, stops at b and gives b,
        // a, tip.
        for (size_t i = popups.size(); i-- > 0;) {
            Frame* other = popups[i];
            if (other == node || IsTip(other) || IsDrag(other))
                continue;
            // The erase may shift the other popup, so its place is looked up again, and the loop
            // ends because its index no longer fits.
            Erase(popups, node);
            auto it = std::find(popups.begin(), popups.end(), other);
            popups.insert(it + 1, node);
            break;
        }
    }
    // Sent once the order is settled, so the handler sees the node in its new place.
    IFrameDeliver(node, FRAME_MSG_POPUP_ACTIVE, FrameValueArg(1), nullptr);
    // Draw keys follow the popup order, so the draw list is dropped only when that order differs
    // from the snapshot.
    if (*before != TheRelState().popups)
        IFrameRenderDropList();
}

// The frame is the parent and the reference is the child whose neighbour is wanted. Only the next
// and previous cases read the reference; first and last give null for a frame without children.
Frame* Relation(Frame* frame, uint32_t relation, Frame* reference) {
    const auto& depth = frame->depthChildren;
    const auto& order = frame->children;
    switch (relation) {
    case FRAME_REL_FIRST_BY_DEPTH:
        return depth.empty() ? nullptr : depth.front();
    case FRAME_REL_FIRST_CHILD:
        return order.empty() ? nullptr : order.front();
    case FRAME_REL_NEXT_BY_DEPTH:
        return depth.Next(reference);
    case FRAME_REL_LAST_CHILD:
        return order.empty() ? nullptr : order.back();
    case FRAME_REL_PREVIOUS_BY_DEPTH:
        return depth.Previous(reference);
    case FRAME_REL_NEXT:
        return order.Next(reference);
    case FRAME_REL_PREVIOUS:
        return order.Previous(reference);
    case FRAME_REL_LAST_BY_DEPTH:
        return depth.empty() ? nullptr : depth.back();
    default:
        FATAL("No valid case for switch variable 'relation'");
    }
}

} // namespace

Frame* FrameGetRoot() {
    return TheRelState().root;
}

// The frame's depth must be set already, as its place among the siblings comes from it. The child
// code must equal frame->childCode, by which Unlink finds the run again.
void IFrameRelationLink(Frame* frame, Frame* parent, uint32_t childCode, const char16_t* name) {
    RelState& state = TheRelState();
    ASSERTMSG(parent || !state.root, "m_keyCode.m_parent || !s_codeTable.Head()");
    frame->parent = parent;
    frame->nameHash = name ? StrHashI(name) : 0;
    if (!parent) {
        state.root = frame;
    } else {
        parent->children.PushBack(frame);
        InsertByDepth(parent, frame, false);
    }
    // Siblings may share a code. If A and then B come with the same one, the run goes from A to B
    // and a lookup finds A. The reference is used up before the table can change again.
    CodeRun& run = state.codes.Insert(parent, childCode, CodeRun{});
    frame->codePrevious = run.last;
    frame->codeNext = nullptr;
    (run.last ? run.last->codeNext : run.first) = frame;
    run.last = frame;
    // When a sibling already holds this name's hash, the entry stays with that sibling.
    if (name)
        state.names.Insert(parent, frame->nameHash, frame);
}

// Popups and overlays have to go through IFramePopupUnregister first; otherwise those lists would
// keep a pointer to a frame that has left the tree.
void IFrameRelationUnlink(Frame* frame) {
    RelState& state = TheRelState();
    ASSERTMSG(std::find(state.overlays.begin(), state.overlays.end(), frame) ==
                  state.overlays.end(),
              "!s_overlayTable.Find(this)");
    ASSERTMSG(std::find(state.popups.begin(), state.popups.end(), frame) == state.popups.end(),
              "!s_popupTable.Find(this)");
    if (CodeRun* run = state.codes.Find(frame->parent, frame->childCode)) {
        (frame->codePrevious ? frame->codePrevious->codeNext : run->first) = frame->codeNext;
        (frame->codeNext ? frame->codeNext->codePrevious : run->last) = frame->codePrevious;
        frame->codeNext = frame->codePrevious = nullptr;
        // Checked after the frame is out of the run. The run pointer must not be used past the
        // erase, which may move another entry into its slot.
        if (!run->first)
            state.codes.Erase(frame->parent, frame->childCode);
    }
    Frame** name = state.names.Find(frame->parent, frame->nameHash);
    // The entry may belong to a sibling of the same name, and an unnamed frame looks up hash 0, so
    // only the frame that owns the entry removes it.
    if (name && *name == frame)
        state.names.Erase(frame->parent, frame->nameHash);
    if (frame->parent) {
        frame->parent->children.Erase(frame);
        frame->parent->depthChildren.Erase(frame);
    } else {
        state.root = nullptr;
    }
}

Frame* IFrameFindChildByName(Frame* parent, uint32_t nameHash) {
    Frame** found = TheRelState().names.Find(parent, nameHash);
    return found ? *found : nullptr;
}

Frame* IFrameFindChildByCode(Frame* parent, uint32_t childCode) {
    CodeRun* run = TheRelState().codes.Find(parent, childCode);
    return run ? run->first : nullptr;
}

// This is the live list, not a copy. Activating, registering or unregistering a popup changes it
// under a caller who is still walking it.
const std::vector<Frame*>& IFramePopups() {
    return TheRelState().popups;
}

const std::vector<Frame*>& IFrameOverlays() {
    return TheRelState().overlays;
}

void IFramePopupRegister(Frame* frame) {
    bool popup = frame->styles & FRAME_STYLE_POPUP;
    bool overlay = frame->styles & FRAME_STYLE_OVERLAY;
    ASSERTMSG(!(popup && overlay), "A frame cannot be both a popup and an overlay.");
    if (popup) {
        // The popup that was active hears 0 before the new one joins the order.
        std::vector<Frame*>& popups = TheRelState().popups;
        // Read before the push, after which back() would be the new frame. It is null for the
        // first popup, and then no frame hears 0.
        Frame* active = popups.empty() ? nullptr : popups.back();
        popups.push_back(frame);
        Activate(frame, active);
    }
    // Overlays take no part in activation: they are only listed, and no message is sent.
    if (overlay)
        TheRelState().overlays.push_back(frame);
}

void IFramePopupUnregister(Frame* frame) {
    std::vector<Frame*>& popups = TheRelState().popups;
    if (frame->styles & FRAME_STYLE_POPUP) {
        auto it = std::find(popups.begin(), popups.end(), frame);
        ASSERTMSG(it != popups.end(), "thisNode");
        // Only the active popup hands over. For a, b with b leaving, b hears 0, a hears 1 and the
        // order becomes b, a before b is erased. A sole popup just hears 0.
        if (it + 1 == popups.end())
            Activate(popups.size() >= 2 ? popups[popups.size() - 2] : nullptr, frame);
        // Erase searches again because the activation may have moved the entries, leaving the
        // iterator stale.
        Erase(popups, frame);
    }
    if (frame->styles & FRAME_STYLE_OVERLAY) {
        std::vector<Frame*>& overlays = TheRelState().overlays;
        ASSERTMSG(std::find(overlays.begin(), overlays.end(), frame) != overlays.end(), "thisNode");
        Erase(overlays, frame);
    }
}

void IFramePopupActivateFrame(Frame* frame) {
    // Climbs to the nearest popup, the frame itself included, or ends at the root.
    while (frame->parent && !(frame->styles & FRAME_STYLE_POPUP))
        frame = frame->parent;
    std::vector<Frame*>& popups = TheRelState().popups;
    bool isPopup = std::find(popups.begin(), popups.end(), frame) != popups.end();
    // A frame outside every registered popup gives no node, so the active popup hears 0 and none
    // takes its place.
    Activate(isPopup ? frame : nullptr, popups.empty() ? nullptr : popups.back());
}

void FrameActivate(uint32_t frameId) {
    ASSERTMSG(frameId, "frameId");
    IFramePopupActivateFrame(FrameLookup(frameId));
}

uint32_t FrameGetChild(uint32_t parentId, uint32_t childCode) {
    // Parent id 0 stands for the root, and the answer is 0 when there is no root or no such child.
    Frame* parent = parentId ? FrameLookup(parentId) : TheRelState().root;
    Frame* child = parent ? IFrameFindChildByCode(parent, childCode) : nullptr;
    return child ? child->id : 0;
}

void FrameSetName(uint32_t frameId, const char16_t* name) {
    Frame* frame = frameId ? FrameLookup(frameId) : TheRelState().root;
    ASSERTMSG(frame, "frame");
    auto& names = TheRelState().names;
    // The old entry is found by the old hash, so it has to go before the hash is overwritten.
    Frame** old = names.Find(frame->parent, frame->nameHash);
    if (old && *old == frame)
        names.Erase(frame->parent, frame->nameHash);
    frame->nameHash = name ? StrHashI(name) : 0;
    if (name)
        names.Insert(frame->parent, frame->nameHash, frame);
}

uint32_t FrameIsNamed(uint32_t frameId, const char16_t* name) {
    Frame* frame = frameId ? FrameLookup(frameId) : TheRelState().root;
    if (!frame || !name)
        return 0;
    // The table is asked rather than the frame's own hash, so of several siblings with one name
    // only the one holding the entry answers 1.
    return IFrameFindChildByName(frame->parent, StrHashI(name)) == frame;
}

uint32_t FrameGetParent(uint32_t frameId) {
    ASSERTMSG(frameId, "frameId");
    Frame* parent = FrameLookup(frameId)->parent;
    return parent ? parent->id : 0;
}

uint32_t FrameGetRelation(uint32_t frameId, uint32_t relation, uint32_t referenceId) {
    ASSERTMSG(frameId, "frameId");
    Frame* reference = referenceId ? FrameLookup(referenceId) : nullptr;
    Frame* found = Relation(FrameLookup(frameId), relation, reference);
    return found ? found->id : 0;
}

uint32_t FrameContains(uint32_t frameId, uint32_t otherId) {
    ASSERTMSG(frameId, "frameId");
    if (!otherId)
        return 0;
    const Frame* frame = FrameLookup(frameId);
    // Walks up from the other frame, so the cost is its depth in the tree. A frame contains
    // itself.
    for (const Frame* other = FrameLookup(otherId); other; other = other->parent) {
        if (other == frame)
            return 1;
    }
    return 0;
}

void FrameSetDepth(uint32_t frameId, int32_t depth) {
    ASSERTMSG(frameId, "frameId");
    Frame* frame = FrameLookup(frameId);
    // Setting the same depth keeps the frame's place among its equals. With A and B both at 0,
    // moving A to 1 and back to 0 would leave it behind B.
    if (frame->depth == depth)
        return;
    frame->depth = depth;
    if (frame->parent)
        InsertByDepth(frame->parent, frame, true);
    // Draw keys are built from the depth order, and overlays are sorted by depth, so the list has
    // to be rebuilt for the root's children as for others.
    IFrameRenderDropList();
}

void FrameSetSiblingOrder(uint32_t frameId, uint32_t where, uint32_t siblingId) {
    ASSERTMSG(frameId, "frameId");
    Frame* frame = FrameLookup(frameId);
    Frame* parent = frame->parent;
    ASSERTMSG(parent, "parent");
    Frame* sibling = siblingId ? FrameLookup(siblingId) : nullptr;
    ASSERTMSG(!sibling || sibling->parent == parent,
              "!sibling || sibling->relation.GetParent() == parent");
    // Has to come before the erase: a frame placed next to itself would no longer be in the list
    // to be found.
    if (where > FRAME_ORDER_BEFORE || sibling == frame)
        return;
    auto& list = parent->children;
    // Places are counted without the frame. Putting a after c in a, b, c leaves b, c; c is at 1,
    // so a goes in at 2 and the result is b, c, a.
    list.Erase(frame);
    if (where == FRAME_ORDER_AFTER)
        list.InsertAt(sibling ? list.IndexOf(sibling) + 1 : 0, frame);
    else
        list.InsertAt(sibling ? list.IndexOf(sibling) : list.size(), frame);
}

uint32_t FrameGetChildIds(uint32_t parentId, uint32_t* ids, uint32_t capacity) {
    ASSERTMSG(parentId, "parentId");
    const auto& children = FrameLookup(parentId)->children;
    uint32_t i = 0;
    for (auto it = children.begin(); i < capacity && it != children.end(); ++it)
        ids[i++] = (*it)->id;
    // The full count even when fewer ids fit: five children and a capacity of 3 write three ids
    // and return 5. With capacity 0 nothing is written, which lets a caller size its buffer first.
    return uint32_t(children.size());
}

uint32_t FrameGetChildAt(uint32_t parentId, uint32_t index) {
    ASSERTMSG(parentId, "parentId");
    auto& children = FrameLookup(parentId)->children;
    return index < children.size() ? children.At(index)->id : 0;
}

void FrameSetChildOrder(uint32_t parentId, const uint32_t* ids, uint32_t count) {
    ASSERTMSG(parentId, "parentId");
    Frame* parent = FrameLookup(parentId);
    auto& children = parent->children;
    std::vector<Frame*> order;
    order.reserve(children.size());
    for (uint32_t i = 0; i < count; ++i) {
        Frame* child = FrameLookup(ids[i]);
        ASSERTMSG(child->parent == parent, "child->relation.GetParent() == parent");
        order.push_back(child);
    }
    // The order given is kept for the result, while this copy is sorted by address to find
    // duplicates and to search. For children a, b, c, d and the ids of c, a, the result is c, a,
    // b, d.
    std::vector<Frame*> listed = order;
    std::sort(listed.begin(), listed.end());
    ASSERTMSG(std::adjacent_find(listed.begin(), listed.end()) == listed.end(),
              "a child listed twice");
    // The rest keep their order behind the listed ones.
    for (Frame* child : children)
        if (!std::binary_search(listed.begin(), listed.end(), child))
            order.push_back(child);
    // Only the sibling order changes; the depth order, and with it the drawing, stays.
    children.Assign(order);
}

void IFrameRelationReset() {
    // Drops the root, both tables and both lists at once. No message is sent and the frames' own
    // links are not touched.
    TheRelState() = RelState();
}
