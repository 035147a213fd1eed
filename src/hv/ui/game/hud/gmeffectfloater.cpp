/*
 * Plays a model's flight once, from three key tracks for opacity, position and size. Creation
 * copies the tracks and turns their durations into cumulative times; each tick adds to the elapsed
 * time and evaluates all three into one state, from which painting builds the model's transform
 * and colour. When the longest track ends, the floater stops its ticks and notifies its parent,
 * once.
 */
#include "hv/ui/game/hud/gmeffectfloater.h"

#include <algorithm>
#include <cmath>
#include <vector>

#include "base/os/win32/exe/errdump/errapi.h"
#include "engine/gr/grapi.h"
#include "engine/gr/grmodel.h"
#include "hv/ui/controls/uictlinstance.h"
#include "hv/ui/game/core/gminstanceof.h"

namespace {

// A track's keys with cumulative times: the first at 0.
template <class Key> struct Track {
    std::vector<Key> keys;
    // Needs at least one key, which EffectFloaterCopy asserts.
    float End() const { return keys.back().duration; }
};

template <class Key> Track<Key> EffectFloaterCopy(const Key* keys, uint32_t count) {
    ASSERTMSG(keys && count, "track && keys");
    Track<Key> track;
    track.keys.assign(keys, keys + count);
    float time = 0;
    for (uint32_t i = 0; i < count; ++i) {
        // Durations of 0.5, 0.2 and 0.3 become the times 0, 0.2 and 0.5: the first key's own
        // duration is ignored. A negative duration counts as 0, so times never run backwards.
        time = i ? time + std::max(0.0f, keys[i].duration) : 0;
        track.keys[i].duration = time;
    }
    return track;
}

// The segment a time falls in: the later key's index and t in 0..1; index 0 before the
// first key's time (0) and past the last key.
template <class Key> uint32_t Segment(const Track<Key>& track, float time, float* t) {
    const std::vector<Key>& k = track.keys;
    for (uint32_t i = 1; i < k.size(); ++i) {
        // With keys at 0, 0.2 and 0.5, time 0.35 gives index 2 and t 0.5. From time 0 on, a key of
        // zero duration is never chosen, which keeps the division below from dividing by zero.
        if (time < k[i].duration) {
            *t = (time - k[i - 1].duration) / (k[i].duration - k[i - 1].duration);
            return i;
        }
    }
    return 0;
}

float Evaluate(const Track<GmEffectFloaterKey>& track, float time) {
    float t = 0;
    const uint32_t i = Segment(track, time, &t);
    // Past its last key a track holds the last value, so a short track waits while a longer one
    // runs on.
    if (!i)
        return time <= 0 ? track.keys.front().value : track.keys.back().value;
    return GmEffectFloaterInterpolate(track.keys[i].kind, track.keys[i - 1].value,
                                      track.keys[i].value, t);
}

FramePoint Evaluate(const Track<GmEffectFloaterKey2>& track, float time) {
    float t = 0;
    const uint32_t i = Segment(track, time, &t);
    if (!i) {
        const GmEffectFloaterKey2& k = time <= 0 ? track.keys.front() : track.keys.back();
        return {k.x, k.y};
    }
    // x and y share one t and the later key's kind, so the path between two keys is a straight
    // line.
    const GmEffectFloaterKey2 &a = track.keys[i - 1], &b = track.keys[i];
    return {GmEffectFloaterInterpolate(b.kind, a.x, b.x, t),
            GmEffectFloaterInterpolate(b.kind, a.y, b.y, t)};
}

class EffectFloater : public UiCtlInstance {
public:
    void OnCreate(const FrameCreateMsg* msg) override {
        const auto* create =
            msg ? reinterpret_cast<const GmEffectFloaterCreate*>(msg->createParam) : nullptr;
        ASSERTMSG(create, "msg.createParam");
        // The floater holds its own handle to the model and closes it in OnDestroy.
        m_model = create->model ? HandleDuplicate(create->model) : nullptr;
        m_rect = create->rect;
        m_scaleX = create->scaleX;
        m_scaleY = create->scaleY;
        m_opacity = EffectFloaterCopy(create->opacity, create->opacityCount);
        m_position = EffectFloaterCopy(create->position, create->positionCount);
        m_size = EffectFloaterCopy(create->size, create->sizeCount);
        m_total = std::max({m_opacity.End(), m_position.End(), m_size.End()});
        FrameSetMouseFlags(m_frameId, 0, ~0u);
        FrameRegisterMsg(m_frameId, FRAME_MSG_TICK);
        // Fills the state for time 0, so a paint before the first tick has values to use.
        Update();
    }
    void OnDestroy() override { HandleCloseIfOpen(m_model); }
    void OnTick(const FrameTickMsg* msg) override {
        if (m_done)
            return;
        m_elapsed += msg ? msg->raw : 0;
        const bool done = m_elapsed >= m_total;
        // Clamping makes the last frame show the exact end values, however late the tick came.
        if (done)
            m_elapsed = m_total;
        Update();
        FrameInvalidate(m_frameId);
        if (!done)
            return;
        m_done = true;
        FrameUnregisterMsg(m_frameId, FRAME_MSG_TICK);
        // The parent commonly destroys the floater here: nothing of it is touched after.
        FrameNotify(m_frameId, GM_EFFECT_FLOATER_NOTIFY_DONE, 0, 0);
    }
    void OnPaint(const FramePaintMsg* msg) override {
        if (!msg || !(msg->layers & GM_EFFECT_FLOATER_PAINT_FLAG))
            return;
        ASSERTMSG(m_model, "m_image.model");
        ASSERTMSG(m_rect.x1 <= m_rect.x2 && m_rect.y1 <= m_rect.y2, "MathRectIsValid(rect)");
        const float modelW = m_rect.x2 - m_rect.x1, modelH = m_rect.y2 - m_rect.y1;
        if (modelW <= 0 || modelH <= 0)
            return; // a model without extent has nothing to scale
        float width = m_state.size * m_scaleX, height = m_state.size * m_scaleY;
        FramePoint at = {m_state.x, m_state.y};
        // In this style position and size are fractions of the frame: x 0.5 in a width of 200
        // becomes 100.
        if (FrameTestStyles(m_frameId, GM_EFFECT_FLOATER_STYLE_RELATIVE)) {
            width *= msg->width;
            height *= msg->height;
            at = {at.x * msg->width, at.y * msg->height};
        }
        const float position[3] = {at.x, at.y, 0};
        const float scale[3] = {width / modelW, height / modelH, 1};
        // Centring is in model units and the position in frame units, so their translations stand
        // on opposite sides of the scale and must not be swapped.
        const float centre[3] = {-m_rect.x1 - modelW / 2, -m_rect.y1 - modelH / 2, 0};
        GrTransformIdentity(GR_TRANSFORM_WORLD);
        GrTransformTranslate(GR_TRANSFORM_WORLD, position);
        GrTransformScale(GR_TRANSFORM_WORLD, scale);
        GrTransformTranslate(GR_TRANSFORM_WORLD, centre);
        GrModelSetTransform(m_model, 0);
        // Keys may lie outside 0 to 1, and an unclamped value would spill out of the alpha byte.
        // Opacity 0.5 gives 128.
        const float opacity = std::clamp(m_state.opacity, 0.0f, 1.0f);
        const uint32_t alpha = uint32_t(std::lround(opacity * 255));
        GrModelSetColor(m_model, alpha << 24 | 0xFFFFFF);
        FrameAddModels(m_frameId, 1, &m_model, GM_EFFECT_FLOATER_LAYER);
    }
    GmEffectFloaterState State() const { return m_state; }

private:
    void Update() {
        const FramePoint at = Evaluate(m_position, m_elapsed);
        m_state = {m_elapsed, m_total, Evaluate(m_opacity, m_elapsed),
                   at.x,      at.y,    Evaluate(m_size, m_elapsed)};
    }

    HandleRec* m_model = nullptr;
    FrameRectF m_rect = {};
    float m_scaleX = 1, m_scaleY = 1;
    Track<GmEffectFloaterKey> m_opacity, m_size;
    Track<GmEffectFloaterKey2> m_position;
    float m_elapsed = 0, m_total = 0;
    bool m_done = false;
    GmEffectFloaterState m_state = {};
};

} // namespace

// Halfway from 0 to 8, linear gives 4, cubic 1 and root about 6.35: cubic starts slowly, root
// quickly.
float GmEffectFloaterInterpolate(uint32_t kind, float from, float to, float t) {
    switch (kind) {
    case GM_EFFECT_FLOATER_LINEAR:
        return from + (to - from) * t;
    case GM_EFFECT_FLOATER_CUBIC:
        return from + (to - from) * t * t * t;
    case GM_EFFECT_FLOATER_ROOT:
        return from + (to - from) * std::cbrt(t);
    default:
        // An unknown kind holds the earlier value until the next key's time.
        return from;
    }
}

uint32_t GmEffectFloaterProc(const FrameMsgHdr* hdr, const void* arg, void* out) {
    return UiCtlInstanceProc<EffectFloater>(hdr, arg, out);
}

GmEffectFloaterState GmEffectFloaterGetState(uint32_t frameId) {
    return GmInstanceOf<EffectFloater>(frameId, GmEffectFloaterProc)->State();
}
