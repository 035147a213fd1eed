/*
 * Draws the ground shadows of agents, either as a shared blob texture or as the model's own
 * outline rendered from the sun into a texture of a limited pool. The mode sets the size of the
 * pool, and the shadows nearest a given point hold its textures. ShadowAssignNear starts a change
 * of holders by fading the affected shadows out, ShadowDraw advances the fades, and
 * ShadowCompleteTransitions then swaps the textures and fades them in. ShadowAssignNow does the
 * same swap at once. All functions share one static state, so ShadowInit must come before shadows
 * are made, and mode changes rebuild the pool in place.
 */
#include "hv/agentview/avshadow.h"

#include <algorithm>
#include <cmath>
#include <vector>

#include "base/file/fileapi.h"
#include "base/os/win32/exe/errdump/errapi.h"
#include "base/rtl/handle.h"
#include "base/rtl/log.h"
#include "engine/gr/grapi.h"
#include "engine/gr/grbuild.h"
#include "engine/gr/grmaterial.h"
#include "engine/gr/grmodel.h"
#include "engine/map/mapapi.h"
#include "hv/agentview/avint.h"
#include "hv/agentview/avmanager.h"
#include "hv/pref/prefapi.h"

// The group is -1 while the shadow shows the blob; otherwise group and index are both set, and
// index counts through the whole texture list. Size is half the width on the ground and height is
// how far the drawn models rise. A positive fadeRate fades out and a negative one fades in.
// Setting refresh makes the next draw measure from nothing.
struct AvShadow {
    int32_t refs = 1;
    float size = 0, height = 0;
    float pendingSize = 0, pendingHeight = 0;
    uint32_t frames = 0;
    float fade = 1;
    float fadeRate = 0;
    HMapOverlay overlay = nullptr;
    float position[3] = {};
    float sortKey = 0;
    bool refresh = true;
    int32_t group = -1, index = -1, pendingGroup = -1;
    bool inTransition = false;
    bool fixed = false;
    bool listed = false;
};

namespace {

constexpr float SUN_MIN = 0.69813174f; // 40 degrees
constexpr float SUN_MAX = 1.4835298f;  // 85 degrees
constexpr uint32_t PREF_ENUM_SHADOW_DISTANCE = 4;
constexpr uint32_t OVERLAY_LAYER_FLAGS = 10;
constexpr uint32_t DRAW_FLAGS = 6;
constexpr float CAMERA_BACK = 12500.0f;
constexpr float ORTHO_DEPTH = 25000.0f;
constexpr float HAZE_NEAR = 1.0f / 1024, HAZE_FAR = 1.00390625f;
constexpr float QUAD_HALF = 1.0f / 1024;
// The view leaves about 1% free on each side, 0.01015625 x 256 = 2.6 pixels, so the outline does
// not touch the edge of the texture.
constexpr float TARGET_VIEWPORT[4] = {0.01015625f, 0.01015625f, 0.9898437f, 0.9898437f};

struct PoolGroup {
    uint32_t count, size;
};
// The pool of each mode: one group, or none for modes 0 and 1.
constexpr PoolGroup POOLS[SHADOW_MODES] = {{0, 0}, {0, 0}, {1, 128}, {9, 128}, {32, 256}};

// Groups, freeIndices and reserved run in parallel, one entry per group, while the free indices
// point into textures. The mode is what was asked for and poolMode is what the pool was built for;
// they can differ before ShadowInit. A capsForTest below 0 means the device is asked.
struct ShadowState {
    uint32_t mode = 0;
    float sunSin = 0, sunCos = 1, sunCot = 0;
    HandleRec* blob = nullptr;
    HandleRec* target = nullptr;
    HandleRec* quad = nullptr;
    bool ready = false;
    uint32_t poolMode = 0; // the mode the pool was built for
    std::vector<PoolGroup> groups;
    std::vector<std::vector<int32_t>> freeIndices;
    std::vector<uint32_t> reserved;
    std::vector<HandleRec*> textures;
    std::vector<AvShadow*> shadows;
    std::vector<AvShadow*> transitions;
    int32_t capsForTest = -1;
};

ShadowState& TheShadowState() {
    static ShadowState s_state;
    return s_state;
}

bool HasRenderTargets() {
    const uint32_t caps = TheShadowState().capsForTest >= 0
                              ? uint32_t(TheShadowState().capsForTest)
                              : GrDeviceGetMetric(nullptr, GR_METRIC_CAPS);
    return caps & SHADOW_CAPS_RENDER_TARGETS;
}

// Gives the texture back and leaves the shadow on the blob, or does nothing if it holds none. The
// overlay still shows the old texture afterwards, so a caller that keeps the shadow follows with
// SetOverlayTexture.
void ReturnIndex(AvShadow* s) {
    if (s->group < 0)
        return;
    ASSERTMSG(uint32_t(s->group) < TheShadowState().freeIndices.size(),
              "group < m_freeIndices.Count()");
    ASSERTMSG(uint32_t(s->index) < TheShadowState().textures.size(), "index < m_texture.Count()");
    TheShadowState().freeIndices[size_t(s->group)].push_back(s->index);
    s->group = s->index = -1;
}

// Overwrites group and index without looking at the old ones, so a held index must go through
// ReturnIndex first or it is lost to the pool. Group -1 is valid and means the blob.
void TakeIndex(AvShadow* s, int32_t group) {
    s->group = group;
    s->index = -1;
    if (group < 0)
        return;
    std::vector<int32_t>& free = TheShadowState().freeIndices[size_t(group)];
    ASSERTMSG(!free.empty(), "m_freeIndices[group].Count()");
    s->index = free.back();
    free.pop_back();
}

HandleRec* Texture(const AvShadow* s) {
    return s->group >= 0 ? TheShadowState().textures[size_t(s->index)] : TheShadowState().blob;
}

void SetOverlayTexture(AvShadow* s) {
    if (s->overlay)
        MapOverlaySetLayerTexture(s->overlay, 0, Texture(s));
}

void Blob(AvShadow* s, HModel model) {
    float radius, top, bottom;
    ModelGetBoundingCylinder(model, 1, &radius, &top, &bottom);
    // A scale of 1 and a radius of 40 give a size of 30, before the cap. A new overlay is made
    // with a radius of at least 1, though the size itself keeps its smaller value.
    s->size = std::min(ModelGetScale(model) * radius * 0.75f, SHADOW_LARGE_RADIUS);
    if (s->overlay) {
        MapOverlaySetRadius(s->overlay, s->size);
        return;
    }
    const HandleRec* texture = TheShadowState().blob;
    s->overlay = MapOverlayCreateRadius(std::max(s->size, 1.0f), 1, &texture, &OVERLAY_LAYER_FLAGS);
}

void SetRect(AvShadow* s) {
    // The rectangle is stretched towards +x, away from the sun, by the length of the cast shadow.
    // With size 30, height 50 and the sun at 45 degrees (cotangent 1) it runs from -30 to 80 in x
    // and from -30 to 30 in y.
    const float rect[4] = {-s->size, -s->size, s->size + s->height * TheShadowState().sunCot,
                           s->size};
    if (s->overlay) {
        MapOverlaySetRect(s->overlay, rect);
        return;
    }
    // Nothing measured yet gives an empty rectangle, and no overlay is made until there is
    // something to show. The negated test also turns away values that are not numbers.
    if (!(rect[0] < rect[2] && rect[1] < rect[3]))
        return;
    const HandleRec* texture = Texture(s);
    s->overlay = MapOverlayCreateRect(rect, 1, &texture, &OVERLAY_LAYER_FLAGS);
}

// Grows at once with the drawn models; shrinks only after frames without growth.
void Measure(AvShadow* s, const TArray<HandleRec*>& drawn, const float position[3]) {
    // A radius of 40 on a new shadow sets the size to 50. If later frames reach 45 at most,
    // nothing changes until SHADOW_SHRINK_FRAMES of them have passed, and then the size becomes
    // 45. The extra 10 on growth keeps small movements from resizing the overlay again and again.
    float radius = 0, highest = position[2];
    if (drawn.Count())
        GrModelsGetBounds(drawn.Count(), drawn.Ptr(), position, &radius, &highest);
    const float r = std::min(radius, SHADOW_LARGE_RADIUS);
    // Up is towards smaller z here, so the height is the position's z less that of the highest
    // point.
    const float h = std::min(position[2] - highest, SHADOW_LARGE_HEIGHT);
    if (s->refresh)
        s->size = s->height = 0, s->refresh = false;
    bool changed = false;
    if (r > s->size)
        s->size = r + 10, changed = true;
    if (h > s->height)
        s->height = h + 10, changed = true;
    if (!changed) {
        s->pendingSize = std::max(s->pendingSize, r);
        s->pendingHeight = std::max(s->pendingHeight, h);
        if (++s->frames < SHADOW_SHRINK_FRAMES)
            return;
        s->size = s->pendingSize;
        s->height = s->pendingHeight;
    }
    s->pendingSize = s->pendingHeight = 0;
    s->frames = 0;
    SetRect(s);
}

void DrawOnce(AvShadow* s, HModel model, const float position[3], float seconds,
              TArray<HandleRec*>* drawn) {
    drawn->SetCount(0);
    ModelDraw(model, seconds, drawn, DRAW_FLAGS);
    // Measuring must follow the draw, because the size comes from the models just listed, and must
    // precede the render, which frames its view by that size.
    Measure(s, *drawn, position);
}

void Place(AvShadow* s, const float position[3], uint32_t plane) {
    // The facing is constant, so the rectangle does not turn with the agent: its long side has to
    // stay along x, the direction of the sun.
    static constexpr float FACING[2] = {0, 1};
    if (s->overlay)
        MapOverlaySetPosition(s->overlay, {position[0], position[1], plane, 0}, FACING);
}

// Renders the drawn models from the sun into the 256 x 256 target, then into the pool texture.
void RenderFromSun(AvShadow* s, const TArray<HandleRec*>& drawn, const float position[3]) {
    ShadowState& st = TheShadowState();
    const float w = s->size, c = s->height / 2;
    // Half the extent of the body's box as seen from the sun. With w = 30, c = 25 and 45 degrees,
    // g = 55 x 0.7071 = 38.9. That is also half the ground rectangle's length of 110 seen at that
    // angle, so the image falls exactly on the rectangle of SetRect. Change one of the two
    // formulas and the shadow slides or stretches.
    const float g = w * st.sunSin + c * st.sunCos;
    const float rect[4] = {-g, -w, g, w};
    // The eye stands 12500 units back towards the sun and the view is 25000 deep, so the body lies
    // in the middle of the depth range.
    const float eye[3] = {position[0] - CAMERA_BACK * st.sunCos, position[1],
                          position[2] - c - CAMERA_BACK * st.sunSin};
    const float at[3] = {position[0], position[1], position[2] - c}, up[3] = {0, 1, 0};
    GrTransformPush(GR_TRANSFORM_PROJECTION);
    GrTransformPush(GR_TRANSFORM_VIEW);
    GrTransformOrtho(GR_TRANSFORM_PROJECTION, rect, ORTHO_DEPTH);
    GrTransformLookAt(GR_TRANSFORM_VIEW, eye, at, up);
    // The frustum is set again whenever the transforms change, here for the models and below for
    // the copy quad.
    GrModelsSetFrustum(drawn.Count(), drawn.Ptr());
    GrDeviceSetRenderTarget(nullptr, st.target, 1);
    const uint32_t clear = 0;
    GrDeviceClear(nullptr, GR_CLEAR_COLOR | GR_CLEAR_DEPTH, &clear);
    GrDeviceSetViewport(nullptr, TARGET_VIEWPORT);
    GrDeviceRenderModels(nullptr, drawn.Count(), drawn.Ptr(), 1);
    GrDeviceFlush(nullptr);
    // The destination is read from the overlay and not from the shadow's index. SetOverlayTexture
    // must therefore have run after the last TakeIndex, or the picture would go into the texture
    // the overlay still had, such as the shared blob. The handle obtained here is closed after the
    // copy.
    if (HandleRec* pool = s->overlay ? MapOverlayGetLayerTexture(s->overlay, 0) : nullptr) {
        // The copy quad fills the view of its own small orthographic frustum.
        const float quad[4] = {-QUAD_HALF, -QUAD_HALF, QUAD_HALF, QUAD_HALF};
        GrTransformOrtho(GR_TRANSFORM_PROJECTION, quad, 2 * QUAD_HALF);
        GrTransformIdentity(GR_TRANSFORM_VIEW);
        GrModelsSetFrustum(1, &st.quad);
        GrDeviceSetRenderTarget(nullptr, pool, 0);
        GrDeviceRenderModels(nullptr, 1, &st.quad, 1);
        GrDeviceFlush(nullptr);
        HandleClose(pool);
    }
    // The device's own target and both transforms are put back, so the drawing that follows is not
    // affected.
    GrDeviceSetRenderTarget(nullptr, nullptr, 1);
    GrTransformPop(GR_TRANSFORM_VIEW, 1);
    GrTransformPop(GR_TRANSFORM_PROJECTION, 1);
}

void Render(AvShadow* s, HModel model, const float position[3], uint32_t plane, float seconds) {
    TArray<HandleRec*> drawn;
    const uint32_t haze = 0xFFFFFFFF;
    GrDevicePushHaze(nullptr);
    GrDeviceSetHaze(nullptr, &haze, HAZE_NEAR, HAZE_FAR);
    // Drawing comes before placing because the measurement inside may create the overlay. The haze
    // set above is for these renders and is popped at the end.
    DrawOnce(s, model, position, seconds, &drawn);
    Place(s, position, plane);
    if (TheShadowState().target && TheShadowState().quad)
        RenderFromSun(s, drawn, position);
    GrDevicePopHaze(nullptr);
}

} // namespace

float ShadowFarDistance() {
    if (!PrefIsInitialized())
        return SHADOW_DISTANCE_LOW;
    return PrefGetEnum(PREF_ENUM_SHADOW_DISTANCE) == 4 ? SHADOW_DISTANCE_MAX : SHADOW_DISTANCE_LOW;
}

namespace {

void SetColor(AvShadow* s, float alpha) {
    MapLightRecord light = {};
    AvGround().light(&light);
    // The weights add up to 1, so grey light of 200 gives a luminance of 200.
    const float lum =
        0.212671f * light.color1[0] + 0.71516f * light.color1[1] + 0.072169f * light.color1[2];
    // Stronger light makes this value smaller, and 0.75 is its upper limit. With 0.75, a color0 of
    // 200 and alpha 1 a channel becomes 255 - 150 = 105; with alpha 0.5 it becomes 53. The fading
    // is thus in the colour channels, while the fourth byte stays 255.
    const float dark = std::min(0.75f, 1 - lum * light.intensity / 255 + light.offset);
    uint8_t rgba[4] = {0, 0, 0, 255};
    for (int i = 0; i < 3; ++i)
        rgba[i] =
            uint8_t(std::clamp(std::lround(alpha * (255 - dark * light.color0[i])), 0L, 255L));
    if (s->overlay)
        MapOverlaySetColor(s->overlay, rgba);
}

// The alpha of this frame; 0: not shown.
float Fade(AvShadow* s, float dt, float distance) {
    float alpha = ShadowAlphaAt(distance, ShadowFarDistance());
    if (s->fadeRate != 0) {
        // The rate is subtracted, so a positive one moves towards 0 and a negative one towards 1.
        // It is cleared when either end is reached.
        s->fade = std::clamp(s->fade - s->fadeRate * dt, 0.0f, 1.0f);
        if (s->fade == 0 || s->fade == 1)
            s->fadeRate = 0;
    }
    alpha = std::min(alpha, s->fade);
    // Reaching 0 ends the shadow's part in the transition, and ShadowCompleteTransitions watches
    // this flag to know when the swap cannot be seen.
    if (s->inTransition && s->fade == 0)
        s->inTransition = false;
    SetColor(s, alpha);
    return alpha;
}

// Which group each listed shadow should have: the nearest take the textures in group order.
std::vector<int32_t> Wanted(const float position[3]) {
    // Sorts the shared list itself, so an entry of the result belongs to the shadow at the same
    // place in the new order and holds until the list changes. With 32 textures and 40 shadows,
    // the first 32 get group 0 and the last 8 get -1.
    ShadowState& st = TheShadowState();
    for (AvShadow* s : st.shadows) {
        const float dx = s->position[0] - position[0], dy = s->position[1] - position[1],
                    dz = s->position[2] - position[2];
        // A fixed shadow has key 0, and the small addition keeps the others above it even at
        // distance 0, so fixed shadows are served first.
        s->sortKey = s->fixed ? 0 : dx * dx + dy * dy + dz * dz + 0.0001f;
    }
    // A stable sort leaves equal distances in their former order, so such shadows do not trade
    // textures back and forth.
    std::stable_sort(st.shadows.begin(), st.shadows.end(),
                     [](const AvShadow* a, const AvShadow* b) { return a->sortKey < b->sortKey; });
    std::vector<int32_t> wanted(st.shadows.size(), -1);
    size_t next = 0;
    for (size_t g = 0; g < st.groups.size(); ++g)
        for (uint32_t i = 0; i < st.groups[g].count && next < wanted.size(); ++i)
            wanted[next++] = int32_t(g);
    return wanted;
}

// Abandons a change in progress: the shadows keep the textures they hold and return to full
// strength at once.
void EndTransitions() {
    for (AvShadow* s : TheShadowState().transitions) {
        s->inTransition = false;
        s->pendingGroup = -1;
        s->fade = 1;
        s->fadeRate = 0;
    }
    TheShadowState().transitions.clear();
}

void BeginTransitions(const float position[3]) {
    ShadowState& st = TheShadowState();
    // One batch runs at a time. A call while shadows are still changing has no effect, and the new
    // distances count at a later call.
    if (!st.transitions.empty() || st.shadows.empty())
        return;
    const std::vector<int32_t> wanted = Wanted(position);
    std::fill(st.reserved.begin(), st.reserved.end(), 0);
    for (size_t i = 0; i < st.shadows.size(); ++i) {
        AvShadow* s = st.shadows[i];
        if (s->group == wanted[i])
            continue;
        ASSERTMSG(!s->inTransition, "m_inProximityTransition == false");
        s->pendingGroup = wanted[i];
        s->fade = 1;
        s->fadeRate = SHADOW_TRANSITION_RATE;
        s->inTransition = true;
        st.transitions.push_back(s);
        // Textures promised to waiting shadows are counted so that ShadowCreate does not hand them
        // to a newcomer.
        if (wanted[i] >= 0)
            ++st.reserved[size_t(wanted[i])];
    }
}

// The overlays are moved to the blob before the textures are closed, and the indices are returned
// while the free lists still exist. Pending group numbers would mean nothing without the pool, so
// transitions end too.
void DestroyPool() {
    ShadowState& st = TheShadowState();
    for (AvShadow* s : st.shadows)
        if (s->group >= 0) {
            ReturnIndex(s);
            s->refresh = true;
            SetOverlayTexture(s);
        }
    EndTransitions();
    for (HandleRec* texture : st.textures)
        HandleClose(texture);
    st.textures.clear();
    st.groups.clear();
    st.freeIndices.clear();
    st.reserved.clear();
}

void ChangePool(uint32_t mode) {
    ShadowState& st = TheShadowState();
    // Without render targets there is no pool and the shadows stay blobs. The built mode is
    // compared, not the wanted one, so a repeated call costs nothing.
    if (!HasRenderTargets() || st.poolMode == mode)
        return;
    DestroyPool();
    st.poolMode = mode;
    if (!POOLS[mode].count)
        return;
    const PoolGroup group = POOLS[mode];
    st.groups.push_back(group);
    st.freeIndices.emplace_back();
    st.reserved.push_back(0);
    // Mode 3, for instance, gives indices 0 to 8, and TakeIndex hands out 8 first. Shadows that
    // exist already stay on the blob until the next assignment.
    for (uint32_t i = 0; i < group.count; ++i) {
        st.freeIndices.back().push_back(int32_t(st.textures.size()));
        st.textures.push_back(GrTextureCreateRenderTarget({group.size, group.size}, 1));
    }
    GrDevicePreloadTextures(nullptr, uint32_t(st.textures.size()), st.textures.data());
}

// May be called repeatedly: an existing target is kept. The quad's material samples the target,
// which is how the finished picture is copied into a pool texture.
void MakeTarget() {
    ShadowState& st = TheShadowState();
    if (st.target || !HasRenderTargets())
        return;
    st.target = GrTextureCreateRenderTarget({SHADOW_TARGET_SIZE, SHADOW_TARGET_SIZE}, 1);
    GrDevicePreloadTextures(nullptr, 1, &st.target);
    const uint32_t op = 0, texFlags = 256, transform = 0;
    const int32_t texArray = 0;
    HandleRec* material =
        GrMaterialCreate(1, &st.target, &op, &texFlags, &texArray, &transform, 0, 0);
    const float rect[4] = {-QUAD_HALF, -QUAD_HALF, QUAD_HALF, QUAD_HALF};
    st.quad = GrBuildQuadModel(rect, QUAD_HALF, 0, material);
    HandleCloseIfOpen(material);
}

void ReleaseTarget() {
    // The quad goes before the target its material uses. Clearing both pointers lets MakeTarget
    // build them again.
    HandleCloseIfOpen(TheShadowState().quad);
    HandleCloseIfOpen(TheShadowState().target);
    TheShadowState().quad = TheShadowState().target = nullptr;
}

void Destroy(AvShadow* s) {
    ShadowState& st = TheShadowState();
    HandleCloseIfOpen(s->overlay);
    ReturnIndex(s);
    // Both lists hold plain pointers, so the shadow must leave them before it is deleted; a batch
    // in progress would otherwise still reach it.
    st.shadows.erase(std::remove(st.shadows.begin(), st.shadows.end(), s), st.shadows.end());
    st.transitions.erase(std::remove(st.transitions.begin(), st.transitions.end(), s),
                         st.transitions.end());
    delete s;
}

} // namespace

void ShadowInit() {
    ShadowState& st = TheShadowState();
    MapLightRecord light = {};
    // This 45 degree angle stands if the light source does not fill one in.
    light.sunAngle = 0.7853982f;
    AvGround().light(&light);
    // The limits keep the cotangent between about 0.09 and 1.19, so a shadow reaches at most 1.19
    // times the height beyond the body.
    const float e = std::clamp(light.sunAngle, SUN_MIN, SUN_MAX);
    st.sunSin = std::sin(e);
    st.sunCos = std::cos(e);
    st.sunCot = st.sunCos / st.sunSin;
    char16_t name[FILE_ID_PATH_CHARS];
    FileIdToPath(SHADOW_BLOB_TEXTURE, name);
    st.blob = GrTextureCreateFromFile(name, 32);
    if (st.mode >= 2)
        MakeTarget();
    // A mode set before this point was just stored. Starting from pool mode 0 makes ChangePool
    // build what that mode needs.
    st.poolMode = 0;
    ChangePool(st.mode);
    st.ready = true;
}

void ShadowShutdown() {
    ShadowState& st = TheShadowState();
    // The pool goes first because DestroyPool puts the blob back on the overlays, and so needs it
    // open.
    DestroyPool();
    st.poolMode = 0;
    HandleCloseIfOpen(st.blob);
    st.blob = nullptr;
    ReleaseTarget();
    st.ready = false;
}

uint32_t ShadowGetMode() {
    return TheShadowState().mode;
}

void ShadowSetMode(uint32_t mode) {
    // The mode comes from the preference file: a value past the table is taken as 0.
    if (mode >= SHADOW_MODES) {
        LogMsgA(2, "AgentView: shadow mode %u taken as 0", mode);
        mode = 0;
    }
    ShadowState& st = TheShadowState();
    if (mode == st.mode)
        return;
    st.mode = mode;
    // Before ShadowInit the new mode is only recorded, since building here would come too early.
    if (!st.ready)
        return;
    if (mode < 2)
        ReleaseTarget();
    else
        MakeTarget();
    ChangePool(mode);
}

AvShadow* ShadowCreate(HModel model, const float position[3], bool fixed) {
    ShadowState& st = TheShadowState();
    auto* s = new AvShadow;
    s->fixed = fixed;
    std::copy(position, position + 3, s->position);
    float radius, top, bottom;
    ModelGetBoundingCylinder(model, 0, &radius, &top, &bottom);
    const float scale = ModelGetScale(model);
    // A shadow too wide or too tall for a pool texture is left out of the list. It therefore keeps
    // the blob for good and takes no part in any assignment.
    const bool large =
        scale * radius >= SHADOW_LARGE_RADIUS || scale * (top - bottom) >= SHADOW_LARGE_HEIGHT;
    if (!large) {
        st.shadows.push_back(s);
        for (size_t g = 0; g < st.groups.size(); ++g)
            if (st.freeIndices[g].size() > st.reserved[g]) {
                TakeIndex(s, int32_t(g));
                break;
            }
    }
    if (s->group < 0) {
        Blob(s, model);
    } else {
        TArray<HandleRec*> drawn;
        DrawOnce(s, model, position, 0, &drawn);
    }
    // A fixed shadow ranks first, so the textures are dealt out again at once, measured from its
    // own position, instead of waiting for a transition.
    if (fixed)
        ShadowAssignNow(position);
    return s;
}

void ShadowRelease(AvShadow* shadow) {
    if (shadow && --shadow->refs == 0)
        Destroy(shadow);
}

// True means the model was drawn here, with dt times timeScale seconds; a blob or an invisible
// shadow returns false. The fade runs before that choice, so transitions advance even for shadows
// too far away to be seen.
bool ShadowDraw(AvShadow* s, HModel model, const float position[3], uint32_t plane, float dt,
                float timeScale, float distance) {
    std::copy(position, position + 3, s->position);
    if (Fade(s, dt, distance) <= 0)
        return false;
    if (s->group >= 0) {
        Render(s, model, position, plane, dt * timeScale);
        return true;
    }
    if (s->refresh) {
        Blob(s, model);
        s->refresh = false;
    }
    Place(s, position, plane);
    return false;
}

void ShadowFadeOut(AvShadow* shadow, float seconds) {
    shadow->fade = 1;
    // Two seconds give a rate of 0.5 per second. Zero or less avoids the division and leaves the
    // shadow at full strength.
    shadow->fadeRate = seconds > 0 ? 1 / seconds : 0;
}

void ShadowAssignNear(uint32_t agent) {
    // Agent 0, or one without a view, leaves the origin as the point to measure from.
    float position[3] = {};
    if (IAgentView::CAgentView* view = agent ? ManagerFindAgent(agent) : nullptr)
        std::copy(view->m_position, view->m_position + 3, position);
    BeginTransitions(position);
}

void ShadowAssignNow(const float position[3]) {
    ShadowState& st = TheShadowState();
    // Running transitions end first, so no shadow is left waiting for a group that this call has
    // given to another.
    EndTransitions();
    const std::vector<int32_t> wanted = Wanted(position);
    // Every moving shadow gives its texture back before any takes one, so a nearer shadow
    // never waits on the index a farther one still holds.
    std::vector<size_t> moving;
    for (size_t i = 0; i < st.shadows.size(); ++i)
        if (st.shadows[i]->group != wanted[i]) {
            moving.push_back(i);
            ReturnIndex(st.shadows[i]);
        }
    for (size_t i : moving) {
        AvShadow* s = st.shadows[i];
        s->refresh = true;
        TakeIndex(s, wanted[i]);
        SetOverlayTexture(s);
    }
}

void ShadowCompleteTransitions() {
    ShadowState& st = TheShadowState();
    // The first entry stands for the batch, since its members began together at full strength and
    // with the same rate.
    if (st.transitions.empty() || st.transitions.front()->inTransition)
        return;
    for (AvShadow* s : st.transitions) {
        ReturnIndex(s);
        s->refresh = true;
    }
    // Textures are taken in a second loop, after the whole batch has given its own back, so two
    // shadows can exchange places even when the pool is full. The negative rate then fades the new
    // look in.
    for (AvShadow* s : st.transitions) {
        TakeIndex(s, s->pendingGroup);
        s->pendingGroup = -1;
        s->fade = 0;
        s->fadeRate = -SHADOW_TRANSITION_RATE;
        s->inTransition = false;
        SetOverlayTexture(s);
    }
    st.transitions.clear();
}

int32_t ShadowGetGroup(const AvShadow* shadow) {
    return shadow->group;
}

float ShadowGetFade(const AvShadow* shadow) {
    return shadow->fade;
}

float ShadowGetSize(const AvShadow* shadow) {
    return shadow->size;
}

float ShadowGetHeight(const AvShadow* shadow) {
    return shadow->height;
}

HandleRec* ShadowGetOverlay(const AvShadow* shadow) {
    return shadow->overlay;
}

uint32_t ShadowGetPoolTextures() {
    return uint32_t(TheShadowState().textures.size());
}

// Falls in a straight line from 1 at SHADOW_FADE_START to 0 at the far distance: halfway between
// them it is 0.5. The far distance must lie beyond the start.
float ShadowAlphaAt(float distance, float far) {
    if (distance <= SHADOW_FADE_START)
        return 1;
    return std::max((far - distance) / (far - SHADOW_FADE_START), 0.0f);
}

// A value of 0 or more replaces the device's answer, and a negative one restores it. It is read
// when a target or pool is about to be built, so what exists already does not change.
void ShadowSetCapsForTest(int32_t caps) {
    TheShadowState().capsForTest = caps;
}
