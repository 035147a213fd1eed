// Frame content: models kept in ten layers per frame, repainted only when a layer is marked
// invalid, plus opacity, fades, the modal backdrop, the caret blink and the suppression
// switch. A frame adds models only to the layers of the paint in progress.
#include "engine/frame/frint.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <vector>

#include "base/os/win32/exe/errdump/errapi.h"
#include "base/rtl/log.h"
#include "engine/frame/frchain.h"
#include "engine/frame/frdraw.h"

namespace {

// Indexed by layer: the colour of the quad FrameRootProc makes for a draw-element message. A new
// layer needs an entry here and a place in the ORDER table of BindLayers, which also decides its
// clip.
const uint32_t LAYER_COLOR[FRAME_CONTENT_LAYERS] = {0xFF000000, 0xFF202020, 0xFF808080, 0xFFFFFFFF,
                                                    0xFF808080, 0xFF808080, 0xFFFFFFFF, 0xFFFFFFFF,
                                                    0x20000000, 0x20000000};

// Models in this layer show while their frame is the caret frame and the blink is on, so
// FrameAddModels, ShowCaret and ReleaseLayer treat them apart.
constexpr uint32_t CARET_LAYER = 7;
constexpr float BACKDROP_SECONDS = 0.25f;

// One instance serves all frames. The queue and the frame pointers do not own their frames, so
// IFrameContentDestruct takes a dying frame out of each of them; fades and destroyAfterFade hold
// ids, which are looked up again before use.
struct ContentState {
    FrameQueue repaint;
    // At most one entry per frame: FrameFade removes an older entry before adding its own.
    std::vector<uint32_t> fades;
    std::vector<uint32_t> destroyAfterFade;
    std::vector<Frame*> backdrops; // fading in
    uint32_t backdropUsers = 0;
    // Bit mask of the layers the paint in progress may fill, zero between paints; FrameAddModels
    // asserts against it.
    uint32_t layerInvalid = 0;
    Frame* painting = nullptr;
    Frame* caret = nullptr;
    bool blinkOn = true;
    float blinkTimer = 0;
    // Zero or above shows the suppressible frames, below zero hides them.
    int32_t suppression = 0;
    uint64_t step = 0; // content steps run
    // Layer storage of destroyed frames, emptied, for the next frames' first paints: frames
    // that come and go (floaters, list items) then paint without allocating.
    std::vector<std::vector<std::vector<HandleRec*>>> spareLayerLists;
    std::vector<std::vector<HandleRec*>> spareLayers;
};

// Limits each of the two spare pools separately.
constexpr size_t MAX_SPARE_LAYERS = 4096;
constexpr size_t MAX_KEPT_MODELS = 32; // a larger layer's storage goes with its frame

ContentState& TheContentState() {
    static ContentState s_state;
    return s_state;
}

void Enqueue(Frame* frame) {
    FrameContentPart& c = frame->content;
    TheContentState().repaint.Push(frame, &c.queued, &c.queuePos);
}

void Dequeue(Frame* frame) {
    FrameContentPart& c = frame->content;
    TheContentState().repaint.Remove(&c.queued, &c.queuePos);
}

// Rounds to the nearest of 256 steps: 0.5 gives 127.5 and so 128, while 0.001 gives 0 and counts
// as fully transparent in ApplyOpacity.
uint32_t Alpha(float opacity) {
    return uint32_t(std::lround(std::clamp(opacity, 0.0f, 1.0f) * 255.0f));
}

// Multiplies the frame's own opacity with that of its ancestors, up to and including the nearest
// popup or overlay: 0.5 inside a parent of 0.5 gives 0.25, but a popup ignores what its parent
// has.
float EffectiveOpacity(const Frame* frame) {
    float opacity = 1;
    for (; frame; frame = frame->parent) {
        opacity *= frame->content.opacity;
        if (frame->styles & (FRAME_STYLE_POPUP | FRAME_STYLE_OVERLAY))
            break;
    }
    return std::clamp(opacity, 0.0f, 1.0f);
}

// Reads the ancestors' opacity to judge whether a text model can be reused, so it must run while
// the frame's parent link still holds.
void ReleaseLayer(Frame* frame, uint32_t layer) {
    auto& layers = frame->content.layers;
    if (layer >= layers.size() || layers[layer].empty())
        return;
    // The batches hold cached marks on the models: drop them before the last reference goes.
    IFrameRenderDropBatches();
    const FrameDrawOps* ops = FrameDrawGetOps();
    // A text model goes back to the pool as it was built: shown (not a caret) and opaque (the
    // frame system set no opacity on it).
    const bool reusable = layer != CARET_LAYER && ((frame->state & FRAME_STATE_OPACITY_MSG) ||
                                                   Alpha(EffectiveOpacity(frame)) == 255);
    for (HandleRec* model : layers[layer]) {
        // The pool answers true when it has taken the model over; otherwise the layer's reference
        // is given back here.
        if (!IFrameTextPoolRelease(model, reusable))
            ops->release(model);
    }
    // Clearing keeps the vector's capacity, so the next paint of this layer, or KeepLayerStorage,
    // can use it again.
    layers[layer].clear();
}

// The emptied layers' storage of a frame that goes, kept for later frames while there is room.
void KeepLayerStorage(std::vector<std::vector<HandleRec*>>* layers) {
    // Expects layers already emptied by ReleaseLayers: the clear calls below drop handles without
    // releasing them.
    ContentState& state = TheContentState();
    for (std::vector<HandleRec*>& layer : *layers) {
        if (layer.capacity() && layer.capacity() <= MAX_KEPT_MODELS &&
            state.spareLayers.size() < MAX_SPARE_LAYERS) {
            // Swapping moves the buffer itself into the pool and leaves the frame an empty vector.
            state.spareLayers.emplace_back().swap(layer);
            state.spareLayers.back().clear();
        }
    }
    // The outer list goes last, since clearing it destroys the inner vectors, including those too
    // large to keep.
    if (layers->capacity() && state.spareLayerLists.size() < MAX_SPARE_LAYERS) {
        layers->clear();
        state.spareLayerLists.emplace_back().swap(*layers);
    }
}

void ReleaseLayers(Frame* frame, uint32_t mask) {
    // A frame's list reaches only as far as the highest layer it has painted, so bits of the mask
    // beyond it are ignored.
    const size_t layers = std::min<size_t>(FRAME_CONTENT_LAYERS, frame->content.layers.size());
    for (uint32_t layer = 0; layer < layers; ++layer) {
        if (mask & (1u << layer))
            ReleaseLayer(frame, layer);
    }
}

// Where a frame's layers are bound: layers 0-3 and 9 to the area that clips the frame, layers
// 4-8 to its own clip rectangle, both with the view at its snapped client corner.
struct BindPlace {
    FrameRectF area;
    FrameRectF clip;
    FramePoint origin;
};

BindPlace PlaceOf(const Frame* frame) {
    return {IFrameClippingArea(frame), frame->rect.clip,
            FrameSnapPoint({frame->rect.client.x1, frame->rect.client.y1})};
}

// Part of every bind note: raising it makes the notes of all frames stale at once, without
// visiting them.
uint32_t& BindEpoch() {
    static uint32_t s_epoch = 1;
    return s_epoch;
}

// Compares bits, not values: 0.0 and -0.0 count as different, which costs no more than one
// needless bind.
bool SameBits(const void* a, const void* b, size_t size) {
    return std::memcmp(a, b, size) == 0;
}

bool BoundAt(const Frame* frame, const BindPlace& place) {
    const FrameContentPart& c = frame->content;
    return c.bound && c.bindEpoch == BindEpoch() &&
           SameBits(&c.boundArea, &place.area, sizeof(FrameRectF)) &&
           SameBits(&c.boundClip, &place.clip, sizeof(FrameRectF)) &&
           SameBits(&c.boundOrigin, &place.origin, sizeof(FramePoint));
}

// Call this once all layers of the frame are bound at this place: IFrameContentRectChanged skips
// binding on the strength of the note.
void NoteBound(Frame* frame, const BindPlace& place) {
    FrameContentPart& c = frame->content;
    c.bound = true;
    c.bindEpoch = BindEpoch();
    c.boundArea = place.area;
    c.boundClip = place.clip;
    c.boundOrigin = place.origin;
}

// Binds the models of the masked layers, those of one projection after another so that
// consecutive binds share a frustum: layers 0-3 and 9 by the area, 4-8 by the own clip.
void BindLayers(Frame* frame, uint32_t mask, const BindPlace& place) {
    static constexpr uint32_t ORDER[FRAME_CONTENT_LAYERS] = {0, 1, 2, 3, 9, 4, 5, 6, 7, 8};
    const FrameDrawOps* ops = FrameDrawGetOps();
    const auto& layers = frame->content.layers;
    for (uint32_t i = 0; i < FRAME_CONTENT_LAYERS; ++i) {
        const uint32_t layer = ORDER[i];
        if (layer >= layers.size() || !(mask & (1u << layer)))
            continue;
        // The first five entries of ORDER are the layers bound by the area, so moving a layer
        // across that boundary changes its clip.
        const FrameRectF& clip = i < 5 ? place.area : place.clip;
        for (HandleRec* model : layers[layer])
            ops->bind(model, clip, place.origin);
    }
}

// Marks the whole subtree, because a hidden ancestor makes descendants release their models when
// they are painted.
void InvalidateTree(Frame* frame) {
    frame->content.invalidLayers = 0xFFFFFFFF;
    Enqueue(frame);
    for (Frame* child : frame->children)
        InvalidateTree(child);
}

void ShowCaret(Frame* frame, bool shown) {
    auto& layers = frame->content.layers;
    if (CARET_LAYER >= layers.size())
        return;
    for (HandleRec* model : layers[CARET_LAYER])
        FrameDrawGetOps()->show(model, shown ? 1 : 0);
}

// Takes the effective opacity, with the ancestors' share already in it, and carries it down the
// tree. State changes and messages can run code that destroys frames, hence the new lookup by id
// after each.
void ApplyOpacity(Frame* frame, float opacity) {
    uint32_t alpha = Alpha(opacity);
    uint32_t id = frame->id;
    // The state is touched only when alpha crosses zero in either direction, not on each step of a
    // fade.
    if ((alpha == 0) != bool(frame->state & FRAME_STATE_TRANSPARENT)) {
        FrameSetState(frame, alpha == 0 ? FRAME_STATE_TRANSPARENT : 0,
                      alpha == 0 ? 0 : FRAME_STATE_TRANSPARENT, 0);
        if (!(frame = FrameFind(id)))
            return;
    }
    // Such a frame is told its opacity and applies it by itself; its models are left alone here
    // and in FrameAddModels.
    if (frame->state & FRAME_STATE_OPACITY_MSG) {
        IFrameDeliver(frame, FRAME_MSG_OPACITY, &opacity, nullptr);
        if (!(frame = FrameFind(id)))
            return;
    } else {
        for (auto& layer : frame->content.layers) {
            for (HandleRec* model : layer)
                FrameDrawGetOps()->setOpacity(model, alpha);
        }
    }
    // Ids are collected first because the recursive calls may change the child list. Popups and
    // overlays are left out to match EffectiveOpacity, which stops at them.
    std::vector<uint32_t> children;
    for (Frame* child : frame->children) {
        if (!IFrameIsPopupOrOverlay(child))
            children.push_back(child->id);
    }
    for (uint32_t childId : children) {
        if (Frame* child = FrameFind(childId))
            ApplyOpacity(child, child->content.opacity * opacity);
    }
}

float FadeElapsedFor(const FrameContentPart& c, float current) {
    if (c.fadeDuration > 0 && c.fadeTarget != c.fadeSource)
        return c.fadeDuration * (current - c.fadeSource) / (c.fadeTarget - c.fadeSource);
    return c.fadeDuration;
}

// Rebuilds the invalid layers in a fixed order: release the old models, let the frame's procedure
// add new ones, then bind them. FrameAddModels accepts models only between the setting and the
// clearing of painting and layerInvalid.
void Paint(Frame* frame) {
    ContentState& state = TheContentState();
    const FrameRectF& client = frame->rect.client;
    const FrameRectF& fr = frame->rect.frame;
    float width = client.x2 - client.x1;
    float height = client.y2 - client.y1;
    FrameRectF relative = {fr.x1 - client.x1, fr.y1 - client.y1, fr.x2 - client.x1,
                           fr.y2 - client.y1};
    uint32_t mask = frame->content.invalidLayers;
    // A frame that can't be seen gives up all its models and gets no messages; its invalid mask
    // stays set for a later paint.
    if (!FrameIsVisibleRecord(frame) || fr.x1 >= fr.x2 || fr.y1 >= fr.y2) {
        ReleaseLayers(frame, 0xFFFFFFFF);
        return;
    }
    ReleaseLayers(frame, mask);
    uint32_t id = frame->id;
    state.layerInvalid = mask;
    state.painting = frame;
    // Cleared before any message goes out, so that bits found set at the end come from an
    // invalidation during this paint.
    frame->content.invalidLayers = 0;
    // Layer 0 holds the frame's own background: the class is asked for element 0 over the frame
    // rectangle, given relative to the client corner.
    if (mask & 1) {
        if (frame->content.hasBackdrop) {
            IFrameRenderDropBatches();
            FrameDrawGetOps()->release(frame->content.backdropModel);
            Frame* root = FrameGetRoot();
            HandleRec* backdrop = FrameDrawGetOps()->colorQuad(root->rect.frame, 0xFF000000, 10);
            // In screen units over the whole screen, not the frame's own client space.
            if (backdrop)
                FrameDrawGetOps()->bind(backdrop, root->rect.frame, {0, 0});
            frame->content.backdropModel = backdrop;
        }
        FrameDrawElementMsg element = {0, 0, relative, 0, nullptr};
        IFrameDeliver(frame, FRAME_MSG_DRAW_ELEMENT, &element, nullptr);
    }
    if ((frame = FrameFind(id)) != nullptr) {
        FramePaintMsg paint = {mask, width, height, {0, 0, width, height}, relative};
        IFrameDeliver(frame, FRAME_MSG_PAINT, &paint, nullptr);
    }
    if ((frame = FrameFind(id)) != nullptr) {
        // Worked out after the messages, since a handler may have moved the frame.
        const BindPlace place = PlaceOf(frame);
        // Bits of layers the frame does not have count as painted: with 7 layers the right side is
        // 0xFFFFFF80, so a mask of 0x7F already covers everything.
        const bool allLayers = (mask | ~((1u << frame->content.layers.size()) - 1)) == 0xFFFFFFFF;
        const bool stillBound = BoundAt(frame, place);
        BindLayers(frame, mask, place);
        // After a partial paint the other layers still sit where they were last bound. The note is
        // right only if that is this same place; otherwise clearing it makes the next placement
        // bind all layers.
        if (allLayers || stillBound)
            NoteBound(frame, place);
        else
            frame->content.bound = false; // some layers keep an older place
        if (frame->content.invalidLayers)
            LogMsgA(1, "Frame: Cyclical model invalidation detected (layers:%u)",
                    frame->content.invalidLayers);
    }
    state.layerInvalid = 0;
    state.painting = nullptr;
}

} // namespace

// Base class for painting: it answers a draw-element message with one coloured quad in the wanted
// layer and passes everything else to FrameDefProc, which is what its declaration at class start
// promises. Handling another message here means adding it to HANDLED.
uint32_t FrameRootProc(const FrameMsgHdr* hdr, const void* arg, void* out) {
    if (hdr->msgId == FRAME_MSG_CLASS_START) {
        static constexpr uint32_t HANDLED[] = {FRAME_MSG_DRAW_ELEMENT};
        FrameDeclareHandled(FrameRootProc, HANDLED, 1, true);
    }
    if (hdr->msgId != FRAME_MSG_DRAW_ELEMENT)
        return FrameDefProc(hdr, arg, out);
    const FrameDrawElementMsg* add = static_cast<const FrameDrawElementMsg*>(arg);
    ASSERTMSG(add->layer < FRAME_CONTENT_LAYERS, "add.layer < arrsize(s_layerColor)");
    HandleRec* model =
        FrameDrawGetOps()->colorQuad(IFrameSnapUp(add->rect), LAYER_COLOR[add->layer], 0);
    if (!model)
        return 0;
    // FrameAddModels keeps a handle of its own, so the one made here either goes to the caller,
    // who must release it, or is released at once.
    if (add->model) {
        FrameAddModels(hdr->frameId, 1, &model, add->layer);
        *add->model = model;
    } else {
        FrameAddModels(hdr->frameId, 1, &model, add->layer);
        FrameDrawGetOps()->release(model);
    }
    return 0;
}

// Valid only from within the paint of this very frame, and only for a layer in that paint's mask.
// The caller keeps its own handles; the layer stores duplicates, which ReleaseLayer gives back.
void FrameAddModels(uint32_t frameId, uint32_t count, HandleRec* const* models, uint32_t layer) {
    Frame* frame = FrameLookupId(frameId);
    ASSERTMSG(layer < FRAME_CONTENT_LAYERS, "layer < FRAME_CONTENT_LAYERS");
    ASSERTMSG(!count || models, "!modelCount || models");
    ASSERTMSG(TheContentState().painting == frame &&
                  (TheContentState().layerInvalid & (1u << layer)),
              "s_layerInvalid & 1 << layer");
    if (!count)
        return;
    ContentState& state = TheContentState();
    auto& layers = frame->content.layers;
    // Layers below the new one are created empty: a first model in layer 6 makes a list of 7.
    // Spare storage is taken only when the frame has none yet, so nothing in use is swapped away.
    if (layers.size() <= layer) {
        if (!layers.capacity() && !state.spareLayerLists.empty()) {
            layers.swap(state.spareLayerLists.back());
            state.spareLayerLists.pop_back();
        }
        layers.resize(layer + 1);
    }
    if (!layers[layer].capacity() && !state.spareLayers.empty()) {
        layers[layer].swap(state.spareLayers.back());
        state.spareLayers.pop_back();
    }
    const FrameDrawOps* ops = FrameDrawGetOps();
    bool scaled = !(frame->state & FRAME_STATE_OPACITY_MSG);
    uint32_t alpha = Alpha(EffectiveOpacity(frame));
    for (uint32_t i = 0; i < count; ++i) {
        HandleRec* model = ops->duplicate(models[i]);
        layers[layer].push_back(model);
        // An opaque model gets no call at all; ReleaseLayer relies on this when it returns text
        // models to the pool.
        if (scaled && alpha != 255)
            ops->setOpacity(model, alpha);
        if (layer == CARET_LAYER &&
            !(TheContentState().caret == frame && TheContentState().blinkOn))
            ops->show(model, 0);
    }
    // The layers have changed, so batches built from the earlier models must not be used again.
    IFrameRenderDropBatches();
}

// Sends the request through the frame's class, so a class may draw the element its own way. A null
// rect becomes an empty one; a non-null model asks for the handle as well.
uint32_t FrameDrawElement(uint32_t frameId, uint32_t element, uint32_t value,
                          const FrameRectF* rect, uint32_t layer, HandleRec** model) {
    ASSERTMSG(frameId, "frameId");
    FrameDrawElementMsg msg = {element, value, rect ? *rect : FrameRectF{}, layer, model};
    return IFrameSend(frameId, FRAME_MSG_DRAW_ELEMENT, &msg, nullptr);
}

void FrameInvalidate(uint32_t frameId) {
    FrameInvalidateLayers(frameId, 0xFFFFFFFF);
}

// Paints nothing by itself: marks add up in the mask until a content step takes the frame from the
// queue.
void FrameInvalidateLayers(uint32_t frameId, uint32_t layers) {
    Frame* frame = FrameLookupId(frameId);
    ASSERTMSG(layers, "flags");
    frame->content.invalidLayers |= layers;
    Enqueue(frame);
}

float FrameGetOpacity(uint32_t frameId) {
    return FrameLookupId(frameId)->content.opacity;
}

void FrameSetOpacity(uint32_t frameId, float opacity) {
    Frame* frame = FrameLookupId(frameId);
    ASSERTMSG(opacity >= 0, "opacity >= 0");
    ASSERTMSG(opacity <= 1, "opacity <= 1");
    FrameContentPart& c = frame->content;
    if (c.opacity == opacity)
        return;
    // Set before ApplyOpacity, because EffectiveOpacity reads it back from the frame.
    c.opacity = opacity;
    // A running fade goes on from the new value instead of jumping back: its clock is moved to the
    // time that belongs to this opacity.
    if (c.fading)
        c.fadeElapsed = FadeElapsedFor(c, opacity);
    ApplyOpacity(frame, EffectiveOpacity(frame));
}

// Only records the fade; the opacity on screen first moves in the next content step. A second call
// replaces the earlier fade together with its flags.
void FrameFade(uint32_t frameId, float source, float target, float seconds, uint32_t flags) {
    Frame* frame = FrameLookupId(frameId);
    ASSERTMSG(source >= 0, "sourceOpacity >= 0");
    ASSERTMSG(source <= 1, "sourceOpacity <= 1");
    ASSERTMSG(target >= 0, "targetOpacity >= 0");
    ASSERTMSG(target <= 1, "targetOpacity <= 1");
    ASSERTMSG(seconds >= 0, "seconds >= 0");
    FrameContentPart& c = frame->content;
    if (flags & FRAME_FADE_RESTART)
        c.opacity = source;
    c.fadeDuration = seconds;
    c.fadeFlags = flags;
    c.fadeSource = source;
    c.fadeTarget = target;
    // Without FRAME_FADE_RESTART the fade starts at the present opacity and takes just the
    // remaining time; with it, elapsed comes out as 0 when source and target differ and the length
    // is above zero.
    c.fadeElapsed = FadeElapsedFor(c, c.opacity);
    c.fading = true;
    auto& fades = TheContentState().fades;
    fades.erase(std::remove(fades.begin(), fades.end(), frameId), fades.end());
    fades.push_back(frameId);
}

void FrameSetSuppressible(uint32_t frameId, uint32_t on) {
    Frame* frame = FrameLookupId(frameId);
    if (on)
        FrameSetState(frame, FRAME_STATE_SUPPRESSIBLE, 0, 0);
    else
        FrameSetState(frame, 0, FRAME_STATE_SUPPRESSIBLE, 0);
    IFrameRenderDropList();
}

// Calls count: after two calls with 0 the counter is -2, and two calls with 1 are needed before
// the frames show again. The render list is dropped only when the answer changes, not at every
// call.
uint32_t FrameShowSuppressible(uint32_t show) {
    ContentState& state = TheContentState();
    bool before = state.suppression >= 0;
    state.suppression += show ? 1 : -1;
    if (before != (state.suppression >= 0)) {
        IFrameRenderDropList();
        IFrameMouseMarkReevaluate();
    }
    return state.suppression >= 0 ? 1 : 0;
}

uint32_t FrameShowInterface(uint32_t show) {
    return FrameShowSuppressible(show);
}

bool IFrameSuppressibleShown() {
    return TheContentState().suppression >= 0;
}

void IFrameContentConstruct(Frame* frame) {
    Enqueue(frame);
}

void IFrameContentRegister(Frame* frame) {
    if (!(frame->styles & FRAME_STYLE_MODAL))
        return;
    frame->content.hasBackdrop = true;
    frame->content.backdropElapsed = 0;
    TheContentState().backdrops.push_back(frame);
    ++TheContentState().backdropUsers;
}

// Layers are released first, then their empty storage is kept. Paint survives a frame destroyed by
// its own handler because it looks the id up again after each message.
void IFrameContentDestruct(Frame* frame) {
    ContentState& state = TheContentState();
    ReleaseLayers(frame, 0xFFFFFFFF);
    FrameContentPart& c = frame->content;
    KeepLayerStorage(&c.layers);
    if (c.hasBackdrop) {
        IFrameRenderDropBatches();
        FrameDrawGetOps()->release(c.backdropModel);
        c.backdropModel = nullptr;
        --state.backdropUsers;
    }
    state.backdrops.erase(std::remove(state.backdrops.begin(), state.backdrops.end(), frame),
                          state.backdrops.end());
    state.fades.erase(std::remove(state.fades.begin(), state.fades.end(), frame->id),
                      state.fades.end());
    Dequeue(frame);
    if (state.caret == frame)
        state.caret = nullptr;
    if (state.painting == frame)
        state.painting = nullptr;
}

// Moves the caret with the focus and restarts the blink in its shown phase, so a newly focused
// frame has a visible caret at once.
void IFrameContentStateChanged(Frame* frame, uint32_t newState, uint32_t changed) {
    ContentState& state = TheContentState();
    if (changed & FRAME_STATE_FOCUS) {
        bool gained = newState & FRAME_STATE_FOCUS;
        if (state.caret && state.caret != frame)
            ShowCaret(state.caret, false);
        ShowCaret(frame, gained);
        state.blinkOn = true;
        state.blinkTimer = 0;
        // Losing the focus clears the caret only if it is still this frame's, so a loss reported
        // after another frame's gain does no harm.
        state.caret = gained ? frame : (state.caret == frame ? nullptr : state.caret);
    }
    if (FrameVisibilityChanged(newState, changed))
        InvalidateTree(frame);
}

// Elements 0 and 2 lead to a repaint, 1 and 3 merely bind the existing models to the new place.
void IFrameContentRectChanged(Frame* frame, uint32_t element) {
    switch (element) {
    case 0:
    case 2:
        // Only this frame's own models depend on its size; its children are placed again
        // and repaint or re-bind by their own rectangles.
        frame->content.invalidLayers = 0xFFFFFFFF;
        Enqueue(frame);
        return;
    case 1:
    case 3: {
        // Binding again to the same place would give the models the same projections: a
        // placement that moved nothing (and the second call of one that did) costs nothing.
        const BindPlace place = PlaceOf(frame);
        if (BoundAt(frame, place))
            return;
        BindLayers(frame, 0xFFFFFFFF, place);
        NoteBound(frame, place);
        return;
    }
    default:
        FATAL("No valid case for switch variable 'element'");
    }
}

// Runs the queued paints first, then text pool ageing, deferred destruction, the caret blink,
// fades and the modal backdrops.
void IFrameContentStep(float elapsed) {
    ContentState& state = TheContentState();
    // A frame that invalidates itself while painting is painted again, but only once more
    // in this step: an unconditional self-invalidation must not hang the render step.
    const uint64_t step = ++state.step;
    std::vector<Frame*> nextStep;
    while (!state.repaint.Empty()) {
        Frame* frame = state.repaint.Front();
        // Taken off the queue before painting, so that an invalidation from within the paint can
        // queue it again.
        Dequeue(frame);
        FrameContentPart& c = frame->content;
        if (c.paintStep != step) {
            c.paintStep = step;
            c.paintsInStep = 0;
        }
        if (c.paintsInStep >= 2) {
            nextStep.push_back(frame);
            continue;
        }
        ++c.paintsInStep;
        Paint(frame);
    }
    for (Frame* frame : nextStep)
        Enqueue(frame);
    IFrameTextPoolAge(elapsed);
    // Comes before the fades below, so a frame whose fade ends in this step is destroyed in the
    // next one.
    FrameReleaseDeferred();
    state.blinkTimer += elapsed;
    if (state.blinkTimer > 0.5f) {
        state.blinkOn = !state.blinkOn;
        if (state.caret)
            ShowCaret(state.caret, state.blinkOn);
        state.blinkTimer = 0;
    }
    // Works on a copy, as handlers reached through ApplyOpacity may start fades or destroy frames
    // and so change the list.
    std::vector<uint32_t> fades = state.fades;
    for (uint32_t id : fades) {
        Frame* frame = FrameFind(id);
        if (!frame)
            continue;
        FrameContentPart& c = frame->content;
        c.fadeElapsed += elapsed;
        float t = c.fadeDuration == 0 ? 1 : std::min(c.fadeElapsed / c.fadeDuration, 1.0f);
        c.opacity =
            c.fadeDuration == 0 ? c.fadeTarget : c.fadeSource + t * (c.fadeTarget - c.fadeSource);
        ApplyOpacity(frame, EffectiveOpacity(frame));
        // Read again from the frame, because a handler may have replaced the fade. One of zero
        // length ends here on its first step.
        if (!(frame = FrameFind(id)) || frame->content.fadeElapsed < frame->content.fadeDuration)
            continue;
        uint32_t flags = frame->content.fadeFlags;
        frame->content.fading = false;
        state.fades.erase(std::remove(state.fades.begin(), state.fades.end(), id),
                          state.fades.end());
        if (flags & FRAME_FADE_FOCUS) {
            IFrameSetFocusInternal(frame);
            if (!(frame = FrameFind(id)))
                continue;
        }
        if (flags & FRAME_FADE_DESTROY)
            state.destroyAfterFade.push_back(id);
    }
    std::vector<Frame*> backdrops = state.backdrops;
    for (Frame* frame : backdrops) {
        FrameContentPart& c = frame->content;
        c.backdropElapsed += elapsed;
        // k runs from 1 to 0 over the quarter second and the opacity follows 51 * (1 - k * k),
        // quick at first: halfway k is 0.5 and the value 38.
        float k = std::max(0.0f, (BACKDROP_SECONDS - c.backdropElapsed) * 4);
        if (c.backdropModel)
            FrameDrawGetOps()->setOpacity(c.backdropModel,
                                          uint32_t(std::lround(255 * 0.2f * (1 - k * k))));
        if (c.backdropElapsed >= BACKDROP_SECONDS)
            state.backdrops.erase(std::find(state.backdrops.begin(), state.backdrops.end(), frame));
    }
}

void FrameReleaseDeferred() {
    std::vector<uint32_t> doomed;
    // Swapped out first, so ids queued while frames are being destroyed go to a fresh list and
    // wait for the next call.
    doomed.swap(TheContentState().destroyAfterFade);
    for (uint32_t id : doomed) {
        if (Frame* frame = FrameFind(id))
            FrameDestroyRecord(frame);
    }
}

HandleRec* IFrameBackdropModel(const Frame* frame) {
    return frame->content.backdropModel;
}

void IFrameContentReset() {
    // Starting again at zero could match a frame's stored paintStep and wrongly count its old
    // paints against the limit of two.
    const uint64_t step = TheContentState().step; // frames kept over a reset hold step numbers
    TheContentState() = ContentState();
    TheContentState().step = step;
    IFrameContentForgetBinds();
}

// Afterwards the next placement of each frame binds its models again, even at an unchanged place.
void IFrameContentForgetBinds() {
    ++BindEpoch();
}
