// Frame system internals: the frame record of parts and the operations the parts call of
// each other. The record is owned by the frame system; every part is built and torn down
// with it, in record order. Nothing here is locked: one thread runs it all.
#pragma once

#include <cstdint>
#include <iterator>
#include <list>
#include <memory>
#include <utility>
#include <vector>

#include "base/os/win32/exe/errdump/errapi.h"
#include "engine/frame/frameapi.h"
#include "engine/frame/frsiblings.h"

struct Frame;
struct FrameCursorArt;
struct FrameDecodeRequest;
struct FrameKeyNode;

// A queue of frames that keeps its list nodes: a frame leaving it parks its node for the next
// one, so frames queued pass after pass cost no allocation once the queue has grown.
class FrameQueue {
public:
    using Pos = std::list<Frame*>::iterator;

    bool Empty() const { return m_items.empty(); }
    Frame* Front() const { return m_items.front(); }

    // Puts the frame at the back; a queued frame moves there with its own node.
    void Push(Frame* frame, bool* queued, Pos* pos) {
        if (*queued) {
            m_items.splice(m_items.end(), m_items, *pos);
            return;
        }
        if (m_spare.empty()) {
            *pos = m_items.insert(m_items.end(), frame);
        } else {
            m_items.splice(m_items.end(), m_spare, m_spare.begin());
            *pos = std::prev(m_items.end());
            **pos = frame;
        }
        *queued = true;
    }

    void Remove(bool* queued, Pos* pos) {
        if (!*queued)
            return;
        m_spare.splice(m_spare.begin(), m_items, *pos);
        *queued = false;
    }

private:
    std::list<Frame*> m_items;
    std::list<Frame*> m_spare;
};

// Copies a pass walks while what it copied may change under it, kept between passes: each
// nesting depth (a handler starting the same pass) has its own, so a steady pass copies into
// storage it already holds.
template <class T> class FrameSnapshots {
public:
    class Scope {
    public:
        Scope(FrameSnapshots& owner, const std::vector<T>& from) : m_owner(owner) {
            if (owner.m_depth == owner.m_buffers.size())
                owner.m_buffers.push_back(std::make_unique<std::vector<T>>());
            m_copy = owner.m_buffers[owner.m_depth++].get();
            m_copy->assign(from.begin(), from.end());
        }
        ~Scope() {
            m_copy->clear();
            --m_owner.m_depth;
        }
        Scope(const Scope&) = delete;
        Scope& operator=(const Scope&) = delete;
        const std::vector<T>& operator*() const { return *m_copy; }

    private:
        FrameSnapshots& m_owner;
        std::vector<T>* m_copy;
    };

private:
    std::vector<std::unique_ptr<std::vector<T>>> m_buffers;
    size_t m_depth = 0;
};

struct FrameAnchorRule {
    uint32_t childCode;
    uint32_t flags;
    uint32_t siblingCode; // -1: the entry placed just before
    FramePoint pairA;
    FramePoint pairB;
};

struct FrameTipRecord {
    uint32_t styles = 0;
    FrameProc proc = nullptr;
    const void* createParam = nullptr;
    uint32_t bytes = 0;
    uint32_t anchorFlags = 12;
    uint32_t tipFlags = 3;
    FramePoint offset = {0, 0};
    std::vector<uint8_t> copy;
};

struct FrameClassEntry {
    FrameProc proc;
    uintptr_t param;
    uint32_t flags;
    // Messages the procedure only hands on down the chain, as its class declared them: the walk
    // down the chain goes past it for these.
    uint64_t passOn = 0;   // ids below 64
    bool passOnEx = false; // ids from FRAME_MSG_EX up
};

inline bool IFramePassesOn(const FrameClassEntry& entry, uint32_t msgId) {
    return msgId < 64 ? ((entry.passOn >> msgId) & 1) != 0
                      : msgId >= FRAME_MSG_EX && entry.passOnEx;
}

struct FrameTimerNode {
    uint32_t code;
    float period;
    float elapsed;
    uint64_t serial; // names the node across a walk that handlers may change
};

struct HandleRec;

struct FrameContentPart {
    float fadeDuration = 0;
    float fadeElapsed = 0;
    uint32_t fadeFlags = 0;
    float fadeSource = 0;
    float fadeTarget = 0;
    uint32_t invalidLayers = 0xFFFFFFFF;
    bool hasBackdrop = false;
    float backdropElapsed = 0;
    float opacity = 1.0f;
    bool fading = false;
    HandleRec* backdropModel = nullptr;
    std::vector<std::vector<HandleRec*>> layers; // each handle one reference of the frame's
    bool queued = false;
    FrameQueue::Pos queuePos;
    // Where every model of every layer was last bound (valid while bindEpoch is current).
    bool bound = false;
    uint32_t bindEpoch = 0;
    FrameRectF boundArea = {};
    FrameRectF boundClip = {};
    FramePoint boundOrigin = {};
    // Paints in the content step numbered paintStep.
    uint64_t paintStep = 0;
    uint32_t paintsInStep = 0;
};

struct FrameRectPart {
    bool queued = false;
    FrameQueue::Pos queuePos;
    FramePlacement placement = {1, 0, 0, 0, 0};
    FrameRectF client = {};
    FrameRectF clip = {};
    FrameRectF frame = {};
    FrameSize16 maxSize = {};
    FrameSize16 fixedSize = {};
    int16_t offsetX = 0;
    int16_t offsetY = 0;
    bool sizeNoticePending = false; // a child's size change waits for the next placement pass
    // The clip rectangle snapped outward, as it was last computed (every child asks for it).
    mutable FrameRectF snappedClip = {};
    mutable FrameRectF snappedFrom = {};
    mutable float snappedPixel = 0;
};

struct Frame {
    uint32_t drawKey = 0;
    FrameContentPart content;
    FrameCursorArt* cursor = nullptr;
    uint32_t formHash = 0xFFFFFFFF;
    uint32_t ctlSpec = 0xFFFFFFFF;
    std::vector<FrameKeyNode*> keyDispatch; // held keys whose release is pending
    std::vector<FrameKeyNode*> keyRegister; // hot keys and the capture registration
    std::vector<std::unique_ptr<FrameAnchorRule>> rules;
    uint32_t buttonState = 0;
    uint32_t mouseFlags = FRAME_MOUSE_FLAGS_DEFAULT;
    std::vector<uint32_t> pressButtons; // press nodes of this frame, by button
    std::vector<FrameClassEntry> classes;
    uint32_t childCode = 0;
    uint32_t id = 0;
    // The broadcasts this frame is registered for, with their registrations' serials.
    std::vector<std::pair<uint32_t, uint64_t>> broadcasts;
    bool nonClient = false;
    FrameRectPart rect;
    Frame* parent = nullptr;
    Frame* codePrevious = nullptr; // the parent's frames of the same child code, in order
    Frame* codeNext = nullptr;
    uint32_t nameHash = 0;
    FrameSiblings<FRAME_SIBLINGS_CHILD> children;      // child order
    FrameSiblings<FRAME_SIBLINGS_DEPTH> depthChildren; // depth order
    uint32_t siblingSlot[2] = {0, 0};                  // its slots in its parent's two lists
    int32_t depth = 0;
    uint32_t state = FRAME_STATE_SUPPRESSIBLE;
    uint32_t styles = 0;
    uint32_t textStyle = 0;
    std::vector<FrameTimerNode> timers;
    FrameTipRecord* tip = nullptr;
    uint32_t userData = 0;
    bool destroyPending = false;              // destroyed while its chain was being built
    std::vector<FrameDecodeRequest*> decodes; // its texts waiting for their decoding, oldest first
    bool textNoCopies = false;                // typed text: its layouts are never remembered
    bool textKeeper = false;                  // its texts' models wait for it once let go
};

// A child made joins its list last and a parent destroys its children last first: those two
// steps are inline; any other goes the slow way.
template <int ORDER> inline void FrameSiblings<ORDER>::PushBack(Frame* frame) {
    if (m_holes + m_first != 0 && m_slots.size() == m_slots.capacity()) {
        PushBackSlow(frame);
        return;
    }
    frame->siblingSlot[ORDER] = uint32_t(m_slots.size());
    m_slots.push_back(frame);
    ++m_live;
}

template <int ORDER> inline void FrameSiblings<ORDER>::Erase(Frame* frame) {
    ASSERTMSG(Contains(frame), "a child leaves a list it is not in");
    const size_t slot = frame->siblingSlot[ORDER];
    if (slot + 1 == m_slots.size() && slot > m_first && m_slots[slot - 1]) {
        m_slots.pop_back();
        --m_live;
        return;
    }
    EraseSlow(frame);
}

// A walk along siblings asks these once per step: inline.
template <int ORDER> inline bool FrameSiblings<ORDER>::Contains(const Frame* frame) const {
    const size_t slot = frame->siblingSlot[ORDER];
    return slot < m_slots.size() && m_slots[slot] == frame;
}

template <int ORDER> inline Frame* FrameSiblings<ORDER>::Next(const Frame* frame) const {
    if (!frame || !Contains(frame))
        return nullptr;
    for (size_t slot = frame->siblingSlot[ORDER] + 1; slot < m_slots.size(); ++slot) {
        if (m_slots[slot])
            return m_slots[slot];
    }
    return nullptr;
}

template <int ORDER> inline Frame* FrameSiblings<ORDER>::Previous(const Frame* frame) const {
    if (!frame || !Contains(frame))
        return nullptr;
    for (size_t slot = frame->siblingSlot[ORDER]; slot-- > m_first;) {
        if (m_slots[slot])
            return m_slots[slot];
    }
    return nullptr;
}

// The id table. Lookups are the frame system's most frequent call, so they are inline.
struct IFrameIdTable {
    std::vector<Frame*> entries{nullptr}; // entry 0 is no frame; dead ids hold FRAME_ID_DEAD
    std::vector<uint32_t> freeIds;        // a stack
    std::vector<uint32_t> deadIds;
    uint32_t live = 0;
};

inline IFrameIdTable& IFrameIds() {
    static IFrameIdTable s_ids;
    return s_ids;
}

// Null for a dead or unknown id.
inline Frame* FrameFind(uint32_t frameId) {
    const std::vector<Frame*>& entries = IFrameIds().entries;
    if (frameId >= entries.size())
        return nullptr;
    Frame* frame = entries[frameId];
    return frame == reinterpret_cast<Frame*>(uintptr_t(FRAME_ID_DEAD)) ? nullptr : frame;
}

// The record of a live id; any other id is a fatal assertion. Inline: nearly every call of
// the interface starts here.
inline Frame* FrameLookup(uint32_t frameId) {
    Frame* frame = FrameFind(frameId);
    ASSERTMSG(frame, "Validate(id)");
    return frame;
}

// The same for an id a caller passed in, where zero is its own fault.
inline Frame* FrameLookupId(uint32_t frameId) {
    ASSERTMSG(frameId, "frameId");
    return FrameLookup(frameId);
}

// clang-format off

// Records and ids
Frame*   FrameGetRecord(uint32_t frameId);      // the same
Frame*   FrameGetRoot();                        // null before the root exists
Frame*   FrameCreateRecord(Frame* parent, uint32_t styles, uint32_t childCode, FrameProc proc,
                           uintptr_t createParam, const char16_t* name);
void     FrameDestroyRecord(Frame* frame);
uint32_t FrameCloseRecord(Frame* frame);        // 1 when the frame is gone
void     FrameSetState(Frame* frame, uint32_t set, uint32_t clear, uint32_t toggle);
uint32_t FrameTestState(const Frame* frame, uint32_t mask);
bool     FrameVisibilityChanged(uint32_t newState, uint32_t changed);
bool     FrameIsVisibleRecord(const Frame* frame);      // with all ancestors
bool     FrameIsEnabledInHierarchyRecord(const Frame* frame);
void     IFrameRecycleIds();                    // dead ids become free; once per tick
uint32_t IFrameLiveCount();
void     IFrameResetAll();                      // tests: forget every frame and table

// Messages
uint32_t IFrameDeliver(Frame* frame, uint32_t msgId, const void* arg, void* out);
uint32_t IFrameSend(uint32_t frameId, uint32_t msgId, const void* arg, void* out); // no id check
uint32_t IFrameNotify(Frame* frame, uint32_t notifyId, uintptr_t p1, uintptr_t p2);
void     IFrameBroadcast(uint32_t msgId, const void* arg, void* out);
void     IFrameBuildChain(Frame* frame, FrameProc proc, uintptr_t createParam); // and create
void     IFrameDestroyChain(Frame* frame);
void     IFrameDropBroadcasts(Frame* frame);
bool     IFrameIsRegistered(const Frame* frame, uint32_t msgId); // for the broadcast
void     IFrameClassShutdown();
void     IFrameMsgReset();
inline void* FrameValueArg(uintptr_t value) { return reinterpret_cast<void*>(value); }

// Relations
void     IFrameRelationLink(Frame* frame, Frame* parent, uint32_t childCode, const char16_t* name);
void     IFrameRelationUnlink(Frame* frame);
void     IFramePopupRegister(Frame* frame);
void     IFramePopupUnregister(Frame* frame);
void     IFramePopupActivateFrame(Frame* frame); // brings its popup node forward
Frame*   IFrameFindChildByName(Frame* parent, uint32_t nameHash);
Frame*   IFrameFindChildByCode(Frame* parent, uint32_t childCode);
const std::vector<Frame*>& IFramePopups();
const std::vector<Frame*>& IFrameOverlays();
void     IFrameRelationReset();

// Rectangles and placement
void     IFrameQueuePlace(Frame* frame, bool layout);
void     IFrameUnqueuePlace(Frame* frame);
void     IFramePlacementPass();
void     IFrameReplaceAll();
void     IFramePlaceReplaced();                 // places every frame now if a re-placement waits
void     IFrameParentEffects(Frame* frame);     // styles 0x100 and 0x200 on the parent
void     IFrameDropSizeNotice(Frame* frame);    // a frame destroyed while its notice waits
size_t   IFrameSizeNoticeEntries();             // tests: the waiting list, dead entries too
void     FrameSetScreenSize(uint32_t pixelWidth, uint32_t pixelHeight);
FrameRectF IFrameClippingArea(const Frame* frame); // the area that clips the frame, snapped
FrameRectF IFrameSnapOut(FrameRectF rect);
uint32_t IFrameHitTest(Frame* frame, FramePoint point); // element: 0 miss, 1 client, others
bool     IFrameIsPopupOrOverlay(const Frame* frame);
FramePoint IFrameToView(const Frame* frame, FramePoint point); // client units to -1..1
void     IFrameSetPosFromTopRecord(Frame* frame, FramePoint pos, FramePoint size);
void     IFrameResetGeometry();                 // tests and start-up

// Anchor rules
void     IFrameRunRules(Frame* frame, float width, float height);
FramePoint IFrameRulesContentSize(Frame* frame, float width, float height);

// Timers and tooltips
void     IFrameTimersAdvance(float seconds);
void     IFrameTimersDestroy(Frame* frame);
void     IFrameTipDestroy(Frame* frame);
void     FrameTipActivate(Frame* frame);        // the frame under the mouse, or null
void     IFrameTipReset();

// Keys
void     IFrameKeyRegisterFrame(Frame* frame);  // modal frames take the focus
void     IFrameKeyDestroy(Frame* frame);
void     IFrameKeyStateChanged(Frame* frame, uint32_t newState, uint32_t changed);
void     IFrameKeyDown(const FrameKeyMsg& key);
void     IFrameKeyUp(const FrameKeyMsg& key);
void     IFrameKeyChar(const uint32_t record[3]);
uint32_t IFrameKeyForward(uint32_t msgId, const void* arg); // to the focus that can take keys
void     IFrameKeySetLanguage(uint32_t status, uint32_t layout); // event 19's value and layout words
uint32_t IFrameSetFocusInternal(Frame* frame);
void     IFrameKeyReset();

// Mouse
void     IFrameMouseRegisterFrame(Frame* frame);  // ephemeral frames
void     IFrameMouseDestroy(Frame* frame);
void     IFrameMouseStateChanged(Frame* frame, uint32_t newState, uint32_t changed);
void     IFrameMouseDown(const FrameMouseMsg& evt, float x, float y);
void     IFrameMouseUp(const FrameMouseMsg& evt, float x, float y);
void     IFrameMouseMove(float x, float y, uint32_t buttons, uint32_t mods);
void     IFrameMouseRelative(float dx, float dy, uint32_t buttons, uint32_t mods);
void     IFrameMouseLeave();
void     IFrameMouseWheel(int32_t delta, float x, float y, uint32_t buttons, uint32_t mods);
void     IFrameMouseReevaluate();               // once per render step
void     IFrameMouseMarkReevaluate();
void     IFrameMouseSetHoverSuspended(bool suspended);
bool     IFrameDragActive();
bool     IFrameEscape();                        // ends a drag, else the ephemeral frame; true: consumed
Frame*   IFrameGetHover();
void     IFrameMouseReset();

// Non-client
void     IFrameNcPress(Frame* frame, uint32_t element, float x, float y, uint32_t buttons);
void     IFrameNcMove(Frame* frame, uint32_t element, float x, float y, uint32_t buttons);
void     IFrameNcRelease(Frame* frame, uint32_t element, uint32_t buttons);
void     IFrameNcLost(Frame* frame);
void     IFrameNcDestroy(Frame* frame);
void     IFrameNcStep();
void     IFrameNcRedecodeTitles();
void     IFrameNcReset();

// Cursors
void     IFrameCursorConstruct(Frame* frame);
void     IFrameCursorDestruct(Frame* frame);
void     IFrameCursorActivate(Frame* frame);    // the hovered frame, or null
void     IFrameCursorSetSystem(uint32_t kind);
void     IFrameCursorOnMouseMove(float x, float y);
void     IFrameCursorStep();
void     IFrameCursorDraw();                    // the software cursor, when there is one
void     IFrameCursorRecreate();                // after a screen size change
Frame*   IFrameDragFrame();
bool     FrameIsDragFrame(const Frame* frame);
void     IFrameCursorReset();

// Content and the render list
void     IFrameContentConstruct(Frame* frame);
void     IFrameContentRegister(Frame* frame);   // backdrop of modal frames
void     IFrameContentDestruct(Frame* frame);
void     IFrameContentStateChanged(Frame* frame, uint32_t newState, uint32_t changed);
void     IFrameContentRectChanged(Frame* frame, uint32_t element);
void     IFrameContentStep(float elapsed);
void     IFrameRenderDropList();
void     IFrameRenderDropBatches();
HandleRec* IFrameBackdropModel(const Frame* frame);
void     IFrameRenderDraw(float elapsed);
void     IFrameRenderReset();
// A steady frame's draw from its first batch on is put back whole while nothing it read changed;
// off, every step walks its command list (tests compare the two).
void     IFrameRenderKeepRuns(bool keep);
uint64_t IFrameRenderRunsReplayed(); // steps whose draw was put back whole
uint32_t IFrameRenderGetKey(Frame* frame);
const std::vector<Frame*>& IFrameRenderGetList();
bool     IFrameSuppressibleShown();
FrameRectF IFrameSnapUp(const FrameRectF& rect);  // each edge up to the pixel grid
HandleRec* IFrameArtTexture(const char16_t* artFilename); // cached; null when it cannot load
// Positions and texture coordinates of one axis of a nine-slice; crosswise: v runs against y.
void     IFrameNineSliceAxis(float a0, float a1, float i0, float i1, float size, bool crosswise,
                             float pos[4], float tex[4]);
void     IFrameContentReset();
void     IFrameContentForgetBinds(); // the draw table or device changed: bind everything again

// Text styles and decoding; coded text goes through a decoder that tests may replace
using FrameTextResult = void (*)(void* param, const char16_t* text);
struct FrameTextDecoder {
    void (*decode)(const char16_t* coded, FrameTextResult result, void* param);
    void (*cancel)(FrameTextResult result, void* param);
};
void     IFrameSetTextDecoder(const FrameTextDecoder* decoder); // null: the coded-text module
void     IFrameTextDecode(const char16_t* coded, FrameTextResult result, void* param);
void     IFrameTextCancelParam(FrameTextResult result, void* param);
void     IFrameTextCancel(Frame* frame);  // a frame goes: its decodes stop, its kept lines age
float    IFrameTextStyleHeight(uint32_t style);
uint32_t IFrameTextStyleColor(uint32_t style);
uint32_t IFrameTextStyleFont(uint32_t style, uint32_t* flags);
void     IFrameTextReset();
bool     IFrameCanBreakBefore(const char16_t* text, uint32_t pos, uint32_t lineStart);
void     IFrameFontsRelease();
// Text models a frame laid out into its own layer are kept a while after the layer lets them
// go: a repaint or a reshown frame laying out the same line takes the model back instead of
// drawing the line again. Release says whether the pool kept the model (else the caller
// releases it); Flush releases every kept model and forgets every laid-out one.
bool     IFrameTextPoolRelease(HandleRec* model, bool reusable);
void     IFrameTextPoolAge(float elapsed);
void     IFrameTextPoolFlush();
void     IFrameTextPoolLetGo(uint32_t keeper); // a keeping frame goes: its lines age from now
uint32_t IFrameTextPoolIdleCount();
// Line fits are remembered by text, font and width; tests compare against fitting every time.
void     IFrameTextFitMemoEnable(bool enabled);
uint32_t IFrameTextFitMemoCount();

// Forms
FramePoint IFrameFormDesignSize(const Frame* frame);
FramePoint IFrameFormFixedSize(const Frame* frame);
bool     IFrameFormHasEntry(const Frame* frame);
FramePoint IFrameFormPosition(const Frame* frame, FramePoint origin, FramePoint parentSize, FramePoint ownSize);
FramePoint IFrameFormSize(const Frame* frame, FramePoint parentSize);
void     IFrameFormReset();

// Start-up and events
void     IFrameSystemStart(uint32_t pixelWidth, uint32_t pixelHeight); // root, units; no handlers
void     IFrameSystemStop();
// The handler FrameInit registers for an event, called as the event layer would.
void     IFrameHandleEvent(uint32_t id, const void* payload, uint32_t bytes);
void     IFrameCaptureStart(); // playback: capture each render step when "Capture" exists
void     IFrameOnTick(uint32_t elapsedMs);
void     IFrameOnUpdate(void* extra);
void     IFrameOnScreenSize(uint32_t width, uint32_t height);
float    IFrameSmoothed();
void     IFrameResetForTests();                 // every module's state back to its start
bool     IFrameRenderingEnabled();

// clang-format on
