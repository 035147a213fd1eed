// Keys: the focus, hot keys, key capture, modal frames and the key remap table. A key's
// release goes to the frame that received its press, wherever the focus has moved since.
#include "engine/frame/frint.h"

#include <algorithm>
#include <cstring>
#include <map>

#include "base/os/win32/exe/errdump/errapi.h"
#include "base/os/win32/oskeys.h"

// Each node sits in two lists at once: one of the key state's tables and one of its frame's lists.
// Both entries must go before the node is deleted, or the other list keeps a dangling pointer. For
// a held key this is the code sent with the press, which may differ from the physical key.
struct FrameKeyNode {
    uint32_t key; // -1 for a capture registration
    uint32_t flags;
    Frame* frame;
};

namespace {

// One open modal frame and the focus it displaced, which returns when the modal goes. The saved
// focus becomes null if that frame is destroyed first.
struct ModalEntry {
    Frame* modal;
    Frame* savedFocus;
};

// The remap table starts as the identity, so each key stands for itself until a table is set.
struct KeyState {
    KeyState() {
        for (unsigned key = 0; key < KEYS; ++key)
            remap[key] = key;
    }
    Frame* focus = nullptr;
    // Registrations by the key they name, which is compared with both the physical and the
    // remapped code of a press.
    std::map<uint32_t, std::vector<FrameKeyNode*>> hotKeys;
    std::vector<FrameKeyNode*> captures;
    // Pending releases by physical key, because that is the code a release arrives with.
    std::map<uint32_t, std::vector<FrameKeyNode*>> held;
    // The innermost modal is at the back, and only that one limits who can take keys.
    std::vector<ModalEntry> modals;
    uint32_t remap[KEYS];
    uint32_t language = 0;
};

KeyState& TheKeyState() {
    static KeyState s_state;
    return s_state;
}

void Erase(std::vector<FrameKeyNode*>& list, const FrameKeyNode* node) {
    list.erase(std::remove(list.begin(), list.end(), node), list.end());
}

// A frame must be visible and enabled through all its ancestors. While a modal is open it must
// also be the innermost modal or lie below it; the focus is exempt from that last test.
bool CanTakeKeys(const Frame* frame) {
    if (!frame || !FrameIsVisibleRecord(frame) || !FrameIsEnabledInHierarchyRecord(frame))
        return false;
    if (frame == TheKeyState().focus)
        return true;
    if (TheKeyState().modals.empty())
        return true;
    const Frame* modal = TheKeyState().modals.back().modal;
    for (const Frame* f = frame; f; f = f->parent) {
        if (f == modal)
            return true;
    }
    return false;
}

// Says whether cand should replace best; each rule decides only where the two differ, and a full
// tie keeps best. The caller passes flags 0 for the plain focus. So for key 40 an ordinary hot key
// beats the focus by the range rule, while for key 50 it loses to a focus that can take keys
// unless it has the priority flag.
bool Better(Frame* best, uint32_t b, Frame* cand, uint32_t c, uint32_t key) {
    if (!CanTakeKeys(cand))
        return false;
    if (!best || !CanTakeKeys(best))
        return true;
    uint32_t d = b ^ c;
    if (key >= 32 && key <= 43 && (d & FRAME_KEY_HOTKEY))
        return c & FRAME_KEY_HOTKEY;
    if (d & FRAME_KEY_PRIORITY)
        return c & FRAME_KEY_PRIORITY;
    Frame* focus = TheKeyState().focus;
    if (best == focus)
        return false;
    if (cand == focus)
        return true;
    if (d & FRAME_KEY_ANY_MODIFIERS)
        return !(c & FRAME_KEY_ANY_MODIFIERS);
    // The last resort is the frames' render keys: the higher one wins.
    return IFrameRenderGetKey(cand) > IFrameRenderGetKey(best);
}

// Keys 0, 1 and 2 demand their own modifier bit even when the flags do not name it. Key 1 without
// flags needs 2, and key 0 with the shift flag needs 1 + 4 = 5.
uint32_t RequiredMods(uint32_t key, uint32_t flags) {
    uint32_t mods = 0;
    if ((flags & FRAME_KEY_ALT) || key == 0)
        mods |= 1;
    if ((flags & FRAME_KEY_CTRL) || key == 1)
        mods |= 2;
    if ((flags & FRAME_KEY_SHIFT) || key == 2)
        mods |= 4;
    return mods;
}

// The two keys differ for a remapped press: lookupKey picks the registrations and their modifiers,
// while compareKey stays the physical key for the range rule in Better.
FrameKeyNode* FindHotKey(uint32_t lookupKey, uint32_t compareKey, uint32_t mods) {
    auto it = TheKeyState().hotKeys.find(lookupKey);
    if (it == TheKeyState().hotKeys.end())
        return nullptr;
    FrameKeyNode* best = nullptr;
    for (FrameKeyNode* node : it->second) {
        // Modifiers must match exactly, so an extra one held down rules the node out unless it
        // accepts any modifiers.
        if (!(node->flags & FRAME_KEY_ANY_MODIFIERS) &&
            mods != RequiredMods(lookupKey, node->flags))
            continue;
        if (Better(best ? best->frame : nullptr, best ? best->flags : 0, node->frame, node->flags,
                   compareKey))
            best = node;
    }
    return best;
}

// Unlinks the node from both of its lists and frees it. This changes the frame's keyRegister, so a
// caller walking that list must stop or walk a copy.
void RemoveRegistration(FrameKeyNode* node) {
    if (node->key == 0xFFFFFFFF) {
        Erase(TheKeyState().captures, node);
    } else {
        auto it = TheKeyState().hotKeys.find(node->key);
        if (it != TheKeyState().hotKeys.end()) {
            Erase(it->second, node);
            if (it->second.empty())
                TheKeyState().hotKeys.erase(it);
        }
    }
    Erase(node->frame->keyRegister, node);
    delete node;
}

void ClearFocus() {
    Frame* old = TheKeyState().focus;
    TheKeyState().focus = nullptr;
    if (!old)
        return;
    // Changing the state or delivering a message can destroy the frame, so it is found again by id
    // before the next use.
    uint32_t id = old->id;
    FrameSetState(old, 0, FRAME_STATE_FOCUS, 0);
    if ((old = FrameFind(id)) != nullptr)
        IFrameDeliver(old, FRAME_MSG_FOCUS, FrameValueArg(0), nullptr);
}

// Ends the frame's held keys early with a release message for each, sent without modifiers. The
// physical release that follows finds no node and sends nothing more.
void ReleaseHeld(Frame* frame) {
    uint32_t id = frame->id;
    while (!frame->keyDispatch.empty()) {
        FrameKeyNode* node = frame->keyDispatch.front();
        frame->keyDispatch.erase(frame->keyDispatch.begin());
        // The node leaves both lists before the message goes out, so a handler that destroys the
        // frame or releases keys itself does not meet it again.
        for (auto& [key, nodes] : TheKeyState().held)
            Erase(nodes, node);
        FrameKeyMsg msg = {node->key, 0, 0};
        delete node;
        IFrameDeliver(frame, FRAME_MSG_KEY_UP, &msg, nullptr);
        if (!(frame = FrameFind(id)))
            return;
    }
}

} // namespace

// Returns 1 when the change was carried out, and 0 when the frame already has the focus, is
// hidden, or lost out to what a handler did meanwhile.
uint32_t IFrameSetFocusInternal(Frame* frame) {
    KeyState& state = TheKeyState();
    if (frame == state.focus)
        return 0;
    if (frame && !FrameIsVisibleRecord(frame))
        return 0;
    uint32_t newId = frame ? frame->id : 0;
    Frame* old = state.focus;
    // The focus is empty while the old frame is told, so a focus set by its handler can be
    // recognised below.
    state.focus = nullptr;
    if (old) {
        uint32_t oldId = old->id;
        FrameSetState(old, 0, FRAME_STATE_FOCUS, 0);
        if ((old = FrameFind(oldId)) != nullptr)
            IFrameDeliver(old, FRAME_MSG_FOCUS, FrameValueArg(0), nullptr);
        // A handler of the old frame has already chosen a new focus, and that choice stands over
        // this request.
        if (state.focus && frame)
            return 0;
        // The handler may also have destroyed the frame that was to receive the focus.
        if (newId && !(frame = FrameFind(newId)))
            return 0;
    }
    if (!frame)
        return 1;
    state.focus = frame;
    FrameSetState(frame, FRAME_STATE_FOCUS, 0, 0);
    if ((frame = FrameFind(newId)) != nullptr)
        IFrameDeliver(frame, FRAME_MSG_FOCUS, FrameValueArg(1), nullptr);
    return 1;
}

uint32_t FrameGetFocus() {
    return TheKeyState().focus ? TheKeyState().focus->id : 0;
}

uint32_t FrameSetFocus(uint32_t frameId) {
    return IFrameSetFocusInternal(frameId ? FrameLookup(frameId) : nullptr);
}

bool FrameCanTakeKeys(uint32_t frameId) {
    return CanTakeKeys(frameId ? FrameFind(frameId) : nullptr);
}

void FrameRegisterKey(uint32_t frameId, uint32_t key, uint32_t flags) {
    Frame* frame = FrameLookupId(frameId);
    flags |= FRAME_KEY_HOTKEY;
    // A registration for any modifiers already covers every narrower one of the same key, so
    // adding one of those changes nothing.
    for (FrameKeyNode* node : frame->keyRegister) {
        if (node->key == key && (node->flags == flags || (node->flags & FRAME_KEY_ANY_MODIFIERS)))
            return;
    }
    // The reverse case: the new registration covers the frame's narrower ones, which are dropped
    // so that one press is not matched twice. They are collected first because removal edits the
    // list being walked.
    if (flags & FRAME_KEY_ANY_MODIFIERS) {
        std::vector<FrameKeyNode*> same;
        for (FrameKeyNode* node : frame->keyRegister) {
            if (node->key == key)
                same.push_back(node);
        }
        for (FrameKeyNode* node : same)
            RemoveRegistration(node);
    }
    FrameKeyNode* node = new FrameKeyNode{key, flags, frame};
    TheKeyState().hotKeys[key].push_back(node);
    frame->keyRegister.push_back(node);
}

void FrameUnregisterKey(uint32_t frameId, uint32_t key, uint32_t flags) {
    Frame* frame = FrameLookupId(frameId);
    std::vector<FrameKeyNode*> drop;
    for (FrameKeyNode* node : frame->keyRegister) {
        // The hot key flag is added at registration, so it is masked off here; the remaining flags
        // must equal the caller's exactly.
        if (node->key == key && (node->flags & ~FRAME_KEY_HOTKEY) == flags)
            drop.push_back(node);
    }
    for (FrameKeyNode* node : drop)
        RemoveRegistration(node);
}

void FrameCaptureKeys(uint32_t frameId, uint32_t flags) {
    Frame* frame = FrameLookupId(frameId);
    // Dropping the earlier capture keeps at most one per frame, which is why FrameReleaseKeys can
    // stop at the first it finds.
    FrameReleaseKeys(frameId);
    FrameKeyNode* node = new FrameKeyNode{0xFFFFFFFF, flags, frame};
    TheKeyState().captures.push_back(node);
    frame->keyRegister.push_back(node);
}

void FrameReleaseKeys(uint32_t frameId) {
    Frame* frame = FrameLookupId(frameId);
    for (FrameKeyNode* node : frame->keyRegister) {
        if (node->key == 0xFFFFFFFF) {
            RemoveRegistration(node);
            return;
        }
    }
}

void FrameUnregisterKeys(uint32_t frameId) {
    Frame* frame = FrameLookupId(frameId);
    // This takes the capture registration along with the hot keys, as both live in the same list.
    while (!frame->keyRegister.empty())
        RemoveRegistration(frame->keyRegister.back());
}

void FrameSetKeyRemap(unsigned count, const uint32_t* table) {
    ASSERTMSG(count == KEYS, "count == arrsize(s_remapTable)");
    ASSERT(table);
    // Keys already down keep the code stored in their node, so their release still matches their
    // press under the new table.
    std::memcpy(TheKeyState().remap, table, sizeof(TheKeyState().remap));
    IFrameBroadcast(FRAME_MSG_KEY_REMAP, nullptr, nullptr);
}

void FrameGetKeyRemap(unsigned count, uint32_t* table) {
    ASSERTMSG(count == KEYS, "count == arrsize(s_remapTable)");
    ASSERT(table);
    std::memcpy(table, TheKeyState().remap, sizeof(TheKeyState().remap));
}

// Finds the physical keys mapped to a key, one per call, resuming at enumIndex. With the identity
// table, key 2 from index 0 gives osKey 2 and index 3; the next call returns 0, sets the index to
// KEYS and leaves osKey alone.
uint32_t FrameKeyRemapFind(uint32_t key, uint32_t* enumIndex, uint32_t* osKey) {
    ASSERTMSG(enumIndex, "enumIndex");
    ASSERTMSG(osKey, "osKey");
    // Dialogs ask for commands no key is bound to on every title update: the whole table is
    // scanned, so it is read through one pointer rather than the state's accessor per entry.
    const uint32_t* remap = TheKeyState().remap;
    const uint32_t* found =
        std::find(remap + std::min<uint32_t>(*enumIndex, KEYS), remap + KEYS, key);
    if (found == remap + KEYS) {
        *enumIndex = KEYS;
        return 0;
    }
    *osKey = uint32_t(found - remap);
    *enumIndex = *osKey + 1;
    return 1;
}

// The focus is the first candidate, then the best hot key for the physical code, then the best for
// the remapped one; each must beat the one before.
void IFrameKeyDown(const FrameKeyMsg& evt) {
    KeyState& state = TheKeyState();
    const uint32_t k = evt.key;
    // Escape goes on to hot keys and the focus unless a drag or an ephemeral frame took it.
    if (k == 9 && IFrameEscape())
        return;
    Frame* target = state.focus;
    uint32_t flags = 0;
    uint32_t delivered = k;
    if (FrameKeyNode* hot = FindHotKey(k, k, evt.mods);
        hot && Better(target, flags, hot->frame, hot->flags, k)) {
        target = hot->frame;
        flags = hot->flags;
    }
    uint32_t remapped = k < KEYS ? state.remap[k] : k;
    if (remapped != k) {
        if (FrameKeyNode* hot = FindHotKey(remapped, k, evt.mods);
            hot && Better(target, flags, hot->frame, hot->flags, k)) {
            target = hot->frame;
            flags = hot->flags;
            delivered = remapped;
        }
    }
    if (!target)
        return;
    // Repeats reach a hot key's frame only if it asked for them or is also the focus.
    if (evt.repeat && !(flags & FRAME_KEY_REPEAT) && target != state.focus)
        return;
    if (!evt.repeat) {
        FrameKeyNode* node = new FrameKeyNode{delivered, flags, target};
        // Filed under the physical key but holding the delivered code: if key 20 is remapped to 30
        // and that hot key wins, releasing 20 sends a release of 30. This happens before delivery,
        // so a handler that destroys the target finds the node and removes it.
        state.held[k].push_back(node);
        target->keyDispatch.push_back(node);
    }
    FrameKeyMsg msg = {delivered, evt.repeat, evt.mods};
    IFrameDeliver(target, FRAME_MSG_KEY_DOWN, &msg, nullptr);
}

void IFrameKeyUp(const FrameKeyMsg& evt) {
    auto it = TheKeyState().held.find(evt.key);
    if (it == TheKeyState().held.end())
        return;
    std::vector<FrameKeyNode*> nodes;
    nodes.swap(it->second);
    // The entry leaves the table before any message is sent, so a handler that changes the held
    // keys does not disturb this lookup.
    TheKeyState().held.erase(it);
    for (FrameKeyNode* node : nodes) {
        Frame* frame = node->frame;
        uint32_t key = node->key;
        Erase(frame->keyDispatch, node);
        delete node;
        FrameKeyMsg msg = {key, evt.repeat, evt.mods};
        IFrameDeliver(frame, FRAME_MSG_KEY_UP, &msg, nullptr);
    }
}

void IFrameKeyChar(const uint32_t record[3]) {
    KeyState& state = TheKeyState();
    FrameKeyNode* best = nullptr;
    // The key of all ones lies outside the range 32 to 43, so that rule in Better does not apply
    // to captures.
    for (FrameKeyNode* node : state.captures) {
        if (Better(best ? best->frame : nullptr, best ? best->flags : 0, node->frame, node->flags,
                   0xFFFFFFFF))
            best = node;
    }
    if (best) {
        // A capture that can take keys shuts out the focus, even when the character is then
        // dropped because record[1] is set and the capture lacks the repeat flag.
        if (record[1] == 0 || (best->flags & FRAME_KEY_REPEAT))
            IFrameDeliver(best->frame, FRAME_MSG_CHAR, record, nullptr);
        return;
    }
    Frame* focus = state.focus;
    // The focus gets characters only while it holds a key whose press it received.
    if (CanTakeKeys(focus) && !focus->keyDispatch.empty())
        IFrameDeliver(focus, FRAME_MSG_CHAR, record, nullptr);
}

// Zero can mean either that no focus could take the message or that its handler returned zero.
uint32_t IFrameKeyForward(uint32_t msgId, const void* arg) {
    Frame* focus = TheKeyState().focus;
    if (!CanTakeKeys(focus))
        return 0;
    return IFrameDeliver(focus, msgId, arg, nullptr);
}

void IFrameKeySetLanguage(uint32_t status, uint32_t layout) {
    TheKeyState().language = layout;
    FrameImeStatusMsg msg = {status, layout};
    IFrameKeyForward(FRAME_MSG_IME_STATUS, &msg);
}

void IFrameKeyRegisterFrame(Frame* frame) {
    if (!(frame->styles & FRAME_STYLE_MODAL))
        return;
    KeyState& state = TheKeyState();
    // The focus is saved before it is cleared; in the other order there would be nothing to give
    // back.
    state.modals.push_back({frame, state.focus});
    ClearFocus();
}

void IFrameKeyDestroy(Frame* frame) {
    KeyState& state = TheKeyState();
    auto modal = std::find_if(state.modals.rbegin(), state.modals.rend(),
                              [frame](const ModalEntry& e) { return e.modal == frame; });
    if (modal != state.modals.rend()) {
        Frame* saved = modal->savedFocus;
        // A reverse iterator's base is one element past it, so stepping on once first gives the
        // forward iterator of the entry itself.
        state.modals.erase(std::next(modal).base());
        IFrameSetFocusInternal(saved && FrameIsVisibleRecord(saved) ? saved : nullptr);
    }
    if (state.focus == frame) {
        // The frame is going, so its focus is dropped directly, without a state change or message.
        state.focus = nullptr;
        frame->state &= ~FRAME_STATE_FOCUS;
    }
    for (ModalEntry& entry : state.modals) {
        if (entry.savedFocus == frame)
            entry.savedFocus = nullptr;
    }
    while (!frame->keyRegister.empty())
        RemoveRegistration(frame->keyRegister.back());
    // Unlike ReleaseHeld, this sends no release messages: the pending releases are simply
    // forgotten.
    for (FrameKeyNode* node : frame->keyDispatch) {
        for (auto& [key, nodes] : state.held)
            Erase(nodes, node);
        delete node;
    }
    frame->keyDispatch.clear();
    ASSERTMSG(state.focus != frame, "Frame::FromKey(this)!= s_focus");
}

void IFrameKeyStateChanged(Frame* frame, uint32_t newState, uint32_t changed) {
    KeyState& state = TheKeyState();
    uint32_t id = frame->id;
    // Hiding any ancestor hides the focus too, so the focus itself is tested rather than the frame
    // that changed.
    if (FrameVisibilityChanged(newState, changed) && state.focus &&
        !FrameIsVisibleRecord(state.focus)) {
        ClearFocus();
        if (!(frame = FrameFind(id)))
            return;
    }
    // Only the step into the disabled state releases keys, and only those held by this very frame.
    if ((changed & FRAME_STATE_DISABLED) && (newState & FRAME_STATE_DISABLED))
        ReleaseHeld(frame);
}

void IFrameKeyReset() {
    KeyState& state = TheKeyState();
    for (auto& [key, nodes] : state.hotKeys) {
        for (FrameKeyNode* node : nodes)
            delete node;
    }
    for (FrameKeyNode* node : state.captures)
        delete node;
    // Assigning a fresh state also brings back the identity remap table.
    state = KeyState();
}
