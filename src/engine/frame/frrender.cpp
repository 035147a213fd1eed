// The render cache: the visible frames in draw order with their keys, and a command list of
// viewport changes, render messages and model batches replayed every step. Both are rebuilt
// only after something dropped them.
#include "engine/frame/frint.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "base/os/win32/exe/errdump/errapi.h"
#include "base/rtl/log.h"
#include "engine/frame/frdraw.h"
#include "engine/gr/grapi.h"

namespace {

struct Command {
    uint32_t kind; // 0 models, 1 render message, 2 own clip viewport, 3 parent's clip viewport
    uint32_t index;
    uint32_t count;
};

// A viewport of a kept run: the frame and the rectangle it was set from.
struct RunViewport {
    const Frame* frame;
    uint32_t kind;
    FrameRectF rect;
};

// What a draw put back whole depends on in the frame system: the commands it followed (their
// version), where in them it began, the draw table, the screen and the viewports' rectangles.
// The device side answers for the models and everything the core read.
struct KeptRun {
    uint64_t token = 0; // 0: nothing to put back
    uint64_t version = 0;
    size_t from = 0;
    const FrameDrawOps* ops = nullptr;
    FramePoint screen = {};
    std::vector<RunViewport> viewports;
};

struct RenderState {
    std::vector<Frame*> list;
    bool listValid = false;
    std::vector<Command> commands;
    bool commandsValid = false;
    std::vector<HandleRec*> models;
    std::vector<uint32_t> frames; // ids named by commands 1-3
    std::vector<std::vector<HandleRec*>> buckets;
    float viewport[4] = {0, 0, 1, 1};
    // Sort scratch, kept between rebuilds so a rebuilt list allocates nothing.
    std::vector<uint64_t> sortKeys;
    std::vector<Frame*> sortFrames;
    std::vector<Frame*> overlays;
    uint64_t version = 0;        // the commands' rebuilds
    bool renderMessages = false; // a command delivers a render message
    KeptRun run;
    bool keepRuns = true;
    uint64_t replayed = 0;
};

RenderState& TheRenderState() {
    static RenderState s_state;
    return s_state;
}

struct Pass {
    uint32_t first;
    uint32_t last;
    uint32_t kind;
};

const Pass PASSES[] = {{0, 3, 3}, {4, 8, 2}, {9, 9, 3}};

uint32_t Add(Frame* frame, uint32_t key, uint32_t highest) {
    if (frame->state & FRAME_STATE_INVISIBLE)
        return highest;
    if (!((frame->state & FRAME_STATE_SUPPRESSIBLE) && !IFrameSuppressibleShown())) {
        frame->drawKey = key;
        TheRenderState().list.push_back(frame);
    }
    highest = std::max(highest, key);
    bool first = true;
    int32_t lastDepth = 0;
    uint32_t childKey = key + 1;
    for (Frame* child : frame->depthChildren) {
        if (IFrameIsPopupOrOverlay(child))
            continue;
        if (!first && child->depth != lastDepth)
            childKey = highest + 1;
        first = false;
        lastDepth = child->depth;
        highest = Add(child, childKey, std::max(highest, childKey));
    }
    return highest;
}

bool VisibleWithAncestors(const Frame* frame) {
    return FrameIsVisibleRecord(frame);
}

// A stable sort by a 32-bit key: each key goes with its place in the list, so equal keys keep
// their order; the scratch is reused (a stable sort's own buffer is taken anew every time).
template <class Key> void SortStable(RenderState& state, std::vector<Frame*>* frames, Key key) {
    std::vector<uint64_t>& keys = state.sortKeys;
    keys.resize(frames->size());
    for (size_t i = 0; i < frames->size(); ++i)
        keys[i] = uint64_t(key((*frames)[i])) << 32 | uint32_t(i);
    std::sort(keys.begin(), keys.end());
    state.sortFrames.assign(frames->begin(), frames->end());
    for (size_t i = 0; i < keys.size(); ++i)
        (*frames)[i] = state.sortFrames[uint32_t(keys[i])];
}

void BuildList() {
    RenderState& state = TheRenderState();
    state.list.clear();
    Frame* root = FrameGetRoot();
    if (!root) {
        state.listValid = true;
        return;
    }
    uint32_t highest = Add(root, 0, 0);
    for (Frame* popup : IFramePopups()) {
        if (VisibleWithAncestors(popup))
            highest = Add(popup, highest + 1, highest + 1);
    }
    std::vector<Frame*>& overlays = state.overlays;
    overlays.assign(IFrameOverlays().begin(), IFrameOverlays().end());
    // Depths are signed: flipping the sign bit orders them as unsigned keys.
    SortStable(state, &overlays, [](const Frame* f) { return uint32_t(f->depth) ^ 0x80000000u; });
    for (Frame* overlay : overlays) {
        if (VisibleWithAncestors(overlay))
            highest = Add(overlay, highest + 1, highest + 1);
    }
    SortStable(state, &state.list, [](const Frame* f) { return f->drawKey; });
    state.listValid = true;
}

FrameRectF ParentClip(const Frame* frame) {
    if (!frame->parent || IFrameIsPopupOrOverlay(frame)) {
        FramePoint screen = FrameGetScreenSize();
        return {0, 0, screen.x, screen.y};
    }
    return frame->parent->rect.clip;
}

void Flush() {
    RenderState& state = TheRenderState();
    for (auto& bucket : state.buckets) {
        if (bucket.empty())
            continue;
        state.commands.push_back({0, uint32_t(state.models.size()), uint32_t(bucket.size())});
        FrameDrawGetOps()->markCached(uint32_t(bucket.size()), bucket.data(), 1);
        state.models.insert(state.models.end(), bucket.begin(), bucket.end());
        bucket.clear();
    }
}

void AddToBucket(uint32_t index, HandleRec* model) {
    RenderState& state = TheRenderState();
    if (state.buckets.size() <= index)
        state.buckets.resize(index + 1);
    state.buckets[index].push_back(model);
}

void BuildBatches() {
    RenderState& state = TheRenderState();
    ++state.version;
    FramePoint screen = FrameGetScreenSize();
    FrameRectF last = {0, 0, 0, 0};
    bool usable = false;
    uint32_t lastKey = 0xFFFFFFFF;
    for (Frame* frame : state.list) {
        if (frame->drawKey != lastKey) {
            Flush();
            lastKey = frame->drawKey;
        }
        uint32_t bucket = 0;
        bool pending = frame->styles & FRAME_STYLE_CLIP;
        const auto& layers = frame->content.layers;
        for (const Pass& pass : PASSES) {
            FrameRectF rect = pass.kind == 2 ? frame->rect.clip : ParentClip(frame);
            if (rect.x1 != last.x1 || rect.y1 != last.y1 || rect.x2 != last.x2 ||
                rect.y2 != last.y2) {
                last = rect;
                usable = std::max(rect.x1, 0.0f) < std::min(rect.x2, screen.x) &&
                         std::max(rect.y1, 0.0f) < std::min(rect.y2, screen.y);
                if (!usable)
                    continue;
                Flush();
                state.commands.push_back({pass.kind, uint32_t(state.frames.size()), 1});
                state.frames.push_back(frame->id);
            }
            if (!usable)
                continue;
            if (pass.kind == 2 && pending) {
                state.commands.push_back({1, uint32_t(state.frames.size()), 1});
                state.frames.push_back(frame->id);
                pending = false;
            }
            bool beyond = false;
            for (uint32_t layer = pass.first; layer <= pass.last; ++layer) {
                if (layer >= layers.size() && !(layer == 0 && IFrameBackdropModel(frame))) {
                    beyond = true;
                    break;
                }
                bool added = false;
                if (layer == 0 && IFrameBackdropModel(frame)) {
                    AddToBucket(bucket, IFrameBackdropModel(frame));
                    added = true;
                }
                if (layer < layers.size()) {
                    for (HandleRec* model : layers[layer]) {
                        AddToBucket(bucket, model);
                        added = true;
                    }
                }
                if (added)
                    ++bucket;
            }
            if (beyond && !pending)
                break;
        }
    }
    if (usable)
        Flush();
    state.renderMessages = std::any_of(state.commands.begin(), state.commands.end(),
                                       [](const Command& command) { return command.kind == 1; });
    state.commandsValid = true;
}

FrameRectF ViewportRect(uint32_t kind, const Frame* frame) {
    return kind == 2 ? frame->rect.clip : ParentClip(frame);
}

// Sets the viewport of the command; noted in the run being noted, if one is.
bool Viewport(const Command& command, uint32_t frameId, std::vector<RunViewport>* noted) {
    RenderState& state = TheRenderState();
    Frame* frame = FrameFind(frameId);
    if (!frame)
        return false;
    FrameRectF r = ViewportRect(command.kind, frame);
    if (noted)
        noted->push_back({frame, command.kind, r});
    FramePoint screen = FrameGetScreenSize();
    float vp[4] = {std::max(r.x1 / screen.x, 0.0f), std::max(r.y1 / screen.y, 0.0f),
                   std::min(r.x2 / screen.x, 1.0f), std::min(r.y2 / screen.y, 1.0f)};
    if (vp[2] < vp[0] || vp[3] < vp[1]) {
        LogMsgA(1,
                command.kind == 2
                    ? "FrCache: ignored invalid client viewport rect (%0.6f,%0.6f,%0.6f,%0.6f)"
                    : "FrCache: ignored invalid frame viewport rect (%0.6f,%0.6f,%0.6f,%0.6f)",
                double(vp[0]), double(vp[1]), double(vp[2]), double(vp[3]));
        return false;
    }
    FrameDrawGetOps()->setViewport(vp);
    std::copy(vp, vp + 4, state.viewport);
    return true;
}

// The run kept last, when it starts here and nothing the frame system gave it has changed. Its
// frames are alive: a frame destroyed rebuilds the commands.
bool RunStands(const RenderState& state, const FrameDrawOps* ops, size_t from) {
    const KeptRun& run = state.run;
    if (!run.token || run.version != state.version || run.from != from || run.ops != ops)
        return false;
    const FramePoint screen = FrameGetScreenSize();
    if (std::memcmp(&screen, &run.screen, sizeof(screen)) != 0)
        return false;
    for (const RunViewport& viewport : run.viewports) {
        const FrameRectF rect = ViewportRect(viewport.kind, viewport.frame);
        if (std::memcmp(&rect, &viewport.rect, sizeof(rect)) != 0)
            return false;
    }
    return true;
}

// From the first batch on (the device enters its frame there, as that batch would make it) the
// draw is put back whole or walked and noted. A render message may draw anything, so a list
// with one is always walked.
bool KeepsRun(const RenderState& state, const FrameDrawOps* ops) {
    return state.keepRuns && !state.renderMessages && ops->runBegin && ops->runEnd &&
           ops->runReplay;
}

} // namespace

void IFrameRenderKeepRuns(bool keep) {
    TheRenderState().keepRuns = keep;
    TheRenderState().run.token = 0;
}

uint64_t IFrameRenderRunsReplayed() {
    return TheRenderState().replayed;
}

void IFrameRenderDropList() {
    TheRenderState().listValid = false;
    IFrameMouseMarkReevaluate();
}

void IFrameRenderDropBatches() {
    RenderState& state = TheRenderState();
    if (!state.models.empty())
        FrameDrawGetOps()->markCached(uint32_t(state.models.size()), state.models.data(), -1);
    state.models.clear();
    state.frames.clear();
    state.commands.clear();
    state.commandsValid = false;
}

const std::vector<Frame*>& IFrameRenderGetList() {
    if (!TheRenderState().listValid)
        BuildList();
    return TheRenderState().list;
}

uint32_t IFrameRenderGetKey(Frame* frame) {
    if (!TheRenderState().listValid)
        BuildList();
    return frame->drawKey;
}

void IFrameRenderDraw(float elapsed) {
    RenderState& state = TheRenderState();
    if (!state.listValid) {
        BuildList();
        IFrameRenderDropBatches();
        BuildBatches();
    } else if (!state.commandsValid) {
        BuildBatches();
    }
    const FrameDrawOps* ops = FrameDrawGetOps();
    // Copies: a render message may rebuild the batches under the walk.
    static FrameSnapshots<Command> s_commands;
    static FrameSnapshots<uint32_t> s_frames;
    const FrameSnapshots<Command>::Scope commands(s_commands, state.commands);
    const FrameSnapshots<uint32_t>::Scope framesCopy(s_frames, state.frames);
    const std::vector<uint32_t>& frames = *framesCopy;
    const std::vector<Command>& list = *commands;
    const bool keep = KeepsRun(state, ops);
    bool noting = false;
    bool refused = false; // a viewport logged and not set: walked again next time
    for (size_t i = 0; i < list.size(); ++i) {
        const Command& command = list[i];
        if (command.kind == 0) {
            if (keep && !noting) {
                if (RunStands(state, ops, i) && ops->runReplay(state.run.token)) {
                    ++state.replayed;
                    break;
                }
                ops->runBegin();
                noting = true;
                state.run.token = 0;
                state.run.viewports.clear();
                state.run.from = i;
            }
            // The batches may have been dropped by a render message: draw what is left.
            if (command.index + command.count <= state.models.size())
                ops->renderModels(command.count, state.models.data() + command.index);
        } else if (command.kind == 1) {
            Frame* frame = FrameFind(frames[command.index]);
            if (frame && !(frame->state & FRAME_STATE_NO_RENDER)) {
                FrameRenderMsg msg = {
                    elapsed,
                    {state.viewport[0], state.viewport[1], state.viewport[2], state.viewport[3]}};
                IFrameDeliver(frame, FRAME_MSG_RENDER, &msg, nullptr);
            }
        } else if (!Viewport(command, frames[command.index],
                             noting ? &state.run.viewports : nullptr)) {
            refused = true;
        }
    }
    if (noting) {
        const uint64_t token = ops->runEnd();
        KeptRun& run = state.run;
        run.token = refused ? 0 : token;
        run.version = state.version;
        run.ops = ops;
        run.screen = FrameGetScreenSize();
    }
    const float whole[4] = {0, 0, 1, 1};
    ops->setViewport(whole);
    std::copy(whole, whole + 4, state.viewport);
}

void FrameSetPerspective(uint32_t frameId, float fov, float zFar, uint32_t type) {
    ASSERTMSG(frameId, "frameId");
    ASSERTMSG(fov > 0.0f, "fov > 0.0f");
    ASSERTMSG(zFar > 0.0f, "zFar > 0.0f");
    const FrameRectF clip = FrameLookup(frameId)->rect.clip;
    GrTransformIdentity(GR_TRANSFORM_PROJECTION);
    float w = clip.x2 - clip.x1;
    float h = clip.y2 - clip.y1;
    if (w <= 0 || h <= 0)
        return;
    auto kind = EGrPerspectiveType(type <= 2 ? type : 0);
    float converted = GrPerspectiveConvertFov(fov, 4.0f / 3.0f, GR_PERSPECTIVE_DIAGONAL, kind);
    GrTransformPerspectiveFov(GR_TRANSFORM_PROJECTION, converted, zFar, w / h, kind);
}

void IFrameRenderReset() {
    TheRenderState() = RenderState();
}
