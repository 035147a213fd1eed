/*
 * Animates floaters that show a graphics model, driving scale, opacity and height from one of
 * three fixed curve sets. AtSplinesInit has to run before the first tick, because Tick ends a
 * floater once its time passes the duration stored there. A derived class fills in the model and
 * its size and then calls Start, which picks the base scale, finds a free place and enlists the
 * floater. From then on Tick evaluates the curves and moves the frame until the time is up or the
 * model has vanished, and the procedure paints whatever model the object holds.
 */
#include "hv/ui/game/agenttext/atmodelfloat.h"

#include "base/rtl/handle.h"

#include <algorithm>

#include "engine/gr/grapi.h"
#include "engine/gr/grmodel.h"
#include "hv/agentview/avapi.h"
#include "hv/pref/prefapi.h"

#include "base/os/win32/exe/errdump/errapi.h"

namespace {

// A single point makes a constant: AtSplineEval returns its value for any time.
constexpr AtSplinePoint SCALE_0[] = {{0, 0.757401f}};
// Starts at 0.001 rather than 0 because Tick destroys a floater whose alpha is exactly 0, which a
// first tick of no length would otherwise meet.
constexpr AtSplinePoint ALPHA_0[] = {{0, 0.001f},    {0.200865f, 0.37137f}, {0.424039f, 1},
                                     {0.837391f, 1}, {1.080876f, 0.37137f}, {1.25f, 0}};
constexpr AtSplinePoint HEIGHT_0[] = {{0, 42.102146f}, {1.25f, 150}};
constexpr AtSplinePoint SCALE_1[] = {{0, 0.757401f}, {0.07879f, 1.230104f}, {0.248886f, 0.88414f}};
constexpr AtSplinePoint ALPHA_1[] = {{0, 1}, {1.12f, 1}, {1.25f, 0}};
constexpr AtSplinePoint HEIGHT_1[] = {{0, 42.102146f}, {1.25f, 150}};
constexpr AtSplinePoint SCALE_2[] = {{0, 0.432134f}, {0.218691f, 0.757401f}};
constexpr AtSplinePoint ALPHA_2[] = {{0, 1}, {1.12f, 1}, {1.25f, 0}};
constexpr AtSplinePoint HEIGHT_2[] = {{0, 22.102146f}};

template <size_t N> constexpr AtSplineCurve Curve(const AtSplinePoint (&points)[N], bool smooth) {
    return {points, uint32_t(N), smooth};
}

const AtFloaterSpline SPLINES[FLOATER_SPLINES] = {
    {Curve(SCALE_0, true), Curve(ALPHA_0, true), Curve(HEIGHT_0, false)},
    {Curve(SCALE_1, true), Curve(ALPHA_1, true), Curve(HEIGHT_1, true)},
    {Curve(SCALE_2, false), Curve(ALPHA_2, false), Curve(HEIGHT_2, false)},
};

// Reads 0 for each row until AtSplinesInit has filled it.
float& Duration(uint32_t spline) {
    static float s_duration[FLOATER_SPLINES] = {};
    return s_duration[spline];
}

// Relies on the points being in rising time order, so the last is also the latest.
float LastTime(const AtSplineCurve& curve) {
    return curve.count ? curve.points[curve.count - 1].time : 0;
}

} // namespace

// Interpolates between the two points around t and holds the end values outside them. Times must
// rise, since the search is binary. On HEIGHT_0 at t 0.625 the search finds point 1, steps back to
// point 0, gets s = 0.5 and returns about 96.05, halfway from 42.1 to 150.
float AtSplineEval(const AtSplinePoint* p, uint32_t n, float t, bool smooth) {
    if (n == 0)
        return 0;
    if (t > p[n - 1].time)
        return p[n - 1].value; // past the last point: what the search below would find
    const AtSplinePoint* at = std::lower_bound(
        p, p + n, t, [](const AtSplinePoint& a, float time) { return a.time < time; });
    uint32_t i = uint32_t(at - p);
    // A single point has no segment; without this check the code below would read p[1].
    if (i == n || n == 1)
        return p[n - 1].value;
    if (i > 0)
        --i;
    if (t < p[i].time)
        return p[i].value;
    const float span = p[i + 1].time - p[i].time;
    // Two points at the same time would otherwise divide by zero.
    const float s = span != 0 ? (t - p[i].time) / span : 0;
    const float v0 = p[i].value, v1 = p[i + 1].value;
    if (!smooth)
        return v0 + (v1 - v0) * s;
    // At either end of the curve the missing neighbour is replaced by the end point's own value.
    // The tangents ignore how far apart the points are in time.
    const float vm = i > 0 ? p[i - 1].value : p[0].value;
    const float v2 = i + 2 < n ? p[i + 2].value : v1;
    return v0 + s * ((v1 - vm) / 2 +
                     s * ((2 * v1 + vm - (5 * v0 + v2) / 2) + s * (3 * v0 + v2 - vm - 3 * v1) / 2));
}

float AtSplineEvalCurve(const AtSplineCurve& curve, float time) {
    return AtSplineEval(curve.points, curve.count, time, curve.smooth);
}

// A row lasts as long as its longest curve: row 2 has 0.218691 for scale, 1.25 for alpha and 0 for
// height, so 1.25.
void AtSplinesInit() {
    for (uint32_t i = 0; i < FLOATER_SPLINES; ++i)
        Duration(i) = std::max(
            {LastTime(SPLINES[i].scale), LastTime(SPLINES[i].alpha), LastTime(SPLINES[i].height)});
}

const AtFloaterSpline& AtGetSpline(uint32_t spline) {
    ASSERTMSG(spline < FLOATER_SPLINES, "m_spline < FLOATER_SPLINES");
    return SPLINES[spline];
}

float AtSplineDuration(uint32_t spline) {
    ASSERTMSG(spline < FLOATER_SPLINES, "m_spline < FLOATER_SPLINES");
    return Duration(spline);
}

namespace {

constexpr float START_SCALE = 0.0025f; // next to invisible until the first tick
constexpr float MODEL_GAP = 10.0f;
constexpr uint32_t MODEL_LAYER = 8;

// Overwrites the shared world transform; the reset to identity keeps scales from multiplying from
// one call to the next.
void ScaleModel(HandleRec* model, float scale) {
    GrTransformIdentity(GR_TRANSFORM_WORLD);
    GrTransformScaleUniform(GR_TRANSFORM_WORLD, scale);
    GrModelSetTransform(model, 0);
}

} // namespace

// Font scale 1.25 gives 0.8, preference 50 multiplies by 1.1 and a squared distance of 1000000 by
// 1.0, which makes 0.88. A font scale below 1 doesn't enlarge, and the floor of 0.5 also catches
// the distance factor when it turns negative far away.
float AtFloaterBaseScale(float fontScale, uint32_t preference, float d2) {
    float scale = std::min(fontScale > 0 ? 1 / fontScale : 1.0f, 1.0f);
    scale *= float(std::min(preference, 100u)) / 100 * 0.8f + 0.7f;
    if (d2 >= 0)
        scale *= 1.1f - d2 / 3000000 * 0.3f;
    return std::max(scale, 0.5f);
}

AtModelFloat::~AtModelFloat() {
    HandleCloseIfOpen(m_model);
}

void AtModelFloat::Update() {
    if (UpdateAnchor())
        SetBoxSize(m_modelSize[0] * m_baseScale, m_modelSize[1] * m_baseScale);
}

// Uses the base scale, not the animated one, so the frame keeps its size while the model grows and
// shrinks inside it.
FramePoint AtModelFloat::Measure(FramePoint) {
    return {m_modelSize[0] * m_baseScale, m_modelSize[1] * m_baseScale};
}

void AtModelFloat::PlaceSized() {
    // The size goes with the place: the placement pass then has nothing to measure.
    if (m_frame)
        FrameSetRect(m_frame, {m_position[0], m_position[1]}, Measure({0, 0}));
}

// The order matters: the base scale sizes the box, the box is needed to separate, and Enlist comes
// last so that AtFloatCount still counts just the other floaters.
void AtModelFloat::Start() {
    if (m_model) {
        ScaleModel(m_model, START_SCALE);
        m_modelScale = START_SCALE;
    }
    float d2 = -1;
    float at[3];
    if (m_agent && AvValidate(m_agent) && AvGetPosition(m_agent, at)) {
        const float* eye = AvCameraGetEye();
        const float dx = at[0] - eye[0], dy = at[1] - eye[1], dz = at[2] - eye[2];
        d2 = dx * dx + dy * dy + dz * dz;
    }
    m_baseScale =
        AtFloaterBaseScale(FrameGetFontScale(), PrefGetValue(PREF_VALUE_FLOATER_SCALE), d2);
    m_flags |= AT_FLAG_BODY;
    Update();
    PlaceSized();
    const uint32_t others = AtFloatCount();
    const AtFloat* only = others == 1 ? AtFloatAt(0) : nullptr;
    if (only && !only->m_box[0] && !only->m_box[1] && !only->m_box[2] && !only->m_box[3]) {
        // The one before was never placed: stand beside it without flipping the side.
        const float d = m_modelSize[0] * m_baseScale + MODEL_GAP;
        // Offset, box and position move together, since the box was already computed by Update and
        // the offset alone wouldn't shift it. A model 48 wide at base scale 1 moves by 58.
        m_offset[0] += d;
        m_box[0] += d;
        m_box[2] += d;
        m_position[0] = m_box[0];
    } else if (others) {
        Separate(MODEL_GAP);
    }
    // Taken after the separation, so the height curve in Tick rises from the place found here.
    m_baseOffset[0] = m_offset[0];
    m_baseOffset[1] = m_offset[1];
    Enlist();
}

void AtModelFloat::Tick(float seconds) {
    if (!m_model)
        return;
    const AtFloaterSpline& spline = AtGetSpline(m_spline);
    m_time += seconds;
    if (m_time > AtSplineDuration(m_spline)) {
        // The object ends with its frame, so nothing may touch a member after this.
        FrameDestroy(m_frame);
        return;
    }
    m_scale = std::max(AtSplineEvalCurve(spline.scale, m_time) * m_baseScale, 0.0f);
    // The clamp is needed: the smooth ALPHA_1 overshoots to about 1.07 between its two points of
    // value 1.
    m_alpha = std::clamp(AtSplineEvalCurve(spline.alpha, m_time), 0.0f, 1.0f);
    m_offset[1] = m_baseOffset[1] + m_baseScale * AtSplineEvalCurve(spline.height, m_time);
    // Catches a curve that reaches 0 before the duration has passed.
    if (m_alpha == 0 || m_scale == 0) {
        FrameDestroy(m_frame);
        return;
    }
    FrameSetOpacity(m_frame, m_alpha);
    // Once a scale curve has ended the model keeps its transform.
    if (m_scale != m_modelScale) {
        ScaleModel(m_model, m_scale);
        m_modelScale = m_scale;
    }
    Update();
    PlaceSized();
}

// Paint is answered here even when there is no object or model to add; other messages go on to the
// floater family.
uint32_t AtModelFloatProc(const FrameMsgHdr* hdr, const void* arg, void* out) {
    if (hdr->msgId == FRAME_MSG_PAINT) {
        auto* at = static_cast<AtModelFloat*>(AtGet(hdr));
        if (at && at->m_model)
            FrameAddModels(hdr->frameId, 1, &at->m_model, MODEL_LAYER);
        return 0;
    }
    return AtFloatFamilyProc(hdr, arg, out);
}
