// The per-frame draw of an instance: placement into the world, the geoset detail level chosen
// by distance to the current model view, and the graphics models appended to the caller's
// list, after the sequences have advanced, the bones are posed and the tracks, effects and
// sounds have had their steps. A dying child is drawn until its particles have died out.
#include <array>
#include <cmath>
#include <cstring>
#include <vector>

#include "base/os/win32/exe/errdump/errapi.h"
#include "base/rtl/log.h"
#include "base/rtl/rtlmath.h"
#include "engine/gr/grapi.h"
#include "engine/gr/grmodel.h"
#include "engine/model/mdlanim.h"
#include "engine/model/mdldraw.h"
#include "engine/model/mdlfx.h"
#include "engine/model/mdlimpostor.h"
#include "engine/model/mdlsound.h"

namespace {

// Three floats of eye position, then two 3x4 matrices: the view basis at index 3 and the heading
// at 15.
constexpr uint32_t VIEW_FLOATS = 27;
// The base record counts too: ModelPushView asserts that the stack stays below ten records.
constexpr uint32_t MODEL_VIEW_ABUSE = 10;
constexpr float DETAIL_CYLINDER_SCALE = 72.0f;
// Squared distances for a model 72 units in size, for which the level changes at 500 and 1250
// units.
constexpr float DETAIL_2_FROM = 250000.0f;
constexpr float DETAIL_4_FROM = 1562500.0f;
constexpr uint32_t DETAIL_MASK = 0x7;
constexpr uint32_t GEOSET_HIDDEN_AT_LOWEST = 0x1;
// Compared with squared lengths, so lengths from about 0.995 to 1.005 pass as unit.
constexpr float UNIT_TOLERANCE = 0.01f;
constexpr uint32_t CLASS_PLACED_AT_PARENT = 0x40;
constexpr uint32_t CLASS_PLACED_AS_PARENT = 0x80;
constexpr uint32_t CLASS_CLOUD_CARRIERS = 0xF2; // children hiding their own models with the clouds

using ViewRecord = std::array<float, VIEW_FLOATS>;

// The stack starts with one zeroed record, so back() is valid even before a view has been set.
std::vector<ViewRecord>& Views() {
    static std::vector<ViewRecord> views(1, ViewRecord{});
    return views;
}

// A count rather than a switch, so that requests can nest: impostors stay off until each
// suppression has been taken back. s_topDetail works the same way.
int32_t s_suppressImpostors = 0;
int32_t s_topDetail = 0;
int32_t s_debugFlag = 0;
float s_wind[3] = {0, 0, 0};

void Copy3(float out[3], const float in[3]) {
    std::memcpy(out, in, 3 * sizeof(float));
}

float LengthSquared(const float v[3]) {
    return v[0] * v[0] + v[1] * v[1] + v[2] * v[2];
}

// Common end of the position setters. DIRTY makes the next draw run a full pass instead of reusing
// the cached models, and ORIENTED tells ModelLoadWorldTransform whether the two axes count or a
// plain translation will do.
void Place(HModel model, const float position[3], const float forward[3], const float up[3],
           bool oriented) {
    ModelInstance* instance = ModelFromHandle(model);
    Copy3(instance->m_position, position);
    Copy3(instance->m_forward, forward);
    Copy3(instance->m_up, up);
    instance->m_flags |= MODEL_FLAG_DIRTY;
    if (oriented)
        instance->m_flags |= MODEL_FLAG_ORIENTED;
    else
        instance->m_flags &= ~MODEL_FLAG_ORIENTED;
    ModelImpostorMove(instance->m_impostor, position, forward, up);
}

void Append(TArray<HandleRec*>* list, ModelInstance* instance) {
    // A model at opacity 0 is left out of the list, but its effect model is added whatever the
    // opacity.
    if (instance->m_appliedOpacity)
        list->Add(instance->m_grModel);
    if (instance->m_grEffectModel)
        list->Add(instance->m_grEffectModel);
}

// The cached models of an instance needing no animation, and those of its visible children.
void AppendCached(TArray<HandleRec*>* list, ModelInstance* instance) {
    Append(list, instance);
    // The instance's own models are appended even before loading is done; its action points are
    // walked only afterwards.
    if (!instance->IsLoaded() || !instance->m_linkCount)
        return;
    for (ModelActionPoint& point : instance->m_actionPoints)
        if (point.visible)
            for (ModelInstance* child : point.children)
                AppendCached(list, child);
}

void ShowGeosets(ModelInstance* instance, uint32_t shown) {
    for (uint32_t i = 0; i < instance->m_geom->m_geo.m_geoHdrs.size(); ++i)
        GrModelShowSubmodel(instance->m_grModel, i, shown);
}

void ShowClouds(ModelInstance* instance, uint32_t shown) {
    // Clouds are numbered after the geosets in the graphics model: with 5 geosets the first cloud
    // is submodel 5. A change in the number of geosets shifts them all.
    const uint32_t first = uint32_t(instance->m_geom->m_geo.m_geoHdrs.size());
    for (uint32_t i = 0; i < instance->m_clouds.size(); ++i)
        GrModelShowSubmodel(instance->m_grModel, first + i, shown);
}

void ChooseDetail(ModelInstance* instance, uint32_t drawFlags) {
    if (!instance->IsLoaded())
        return;
    if (!(drawFlags & MODEL_DRAW_KEEP_DETAIL))
        ModelSetDetailLevel(instance, ModelDetailLevel(instance));
    // Once its emitters are stopped, an instance loses its geosets while its clouds stay visible,
    // unless the caller hides those too.
    if (instance->m_flags & MODEL_FLAG_EMITTERS_STOPPED)
        drawFlags |= MODEL_DRAW_HIDE_GEOSETS;
    const bool hideClouds = drawFlags & MODEL_DRAW_HIDE_CLOUDS;
    // Submodels are touched only when the wanted state differs from the recorded one. Because they
    // are known to differ here, the XOR below brings the flag into line.
    if (hideClouds != bool(instance->m_flags2 & MODEL_FLAG2_CLOUDS_HIDDEN)) {
        ShowClouds(instance, !hideClouds);
        instance->m_flags2 ^= MODEL_FLAG2_CLOUDS_HIDDEN;
    }
    const bool hideGeosets = drawFlags & MODEL_DRAW_HIDE_GEOSETS;
    if (hideGeosets != bool(instance->m_flags2 & MODEL_FLAG2_GEOSETS_HIDDEN)) {
        ShowGeosets(instance, !hideGeosets);
        instance->m_flags2 ^= MODEL_FLAG2_GEOSETS_HIDDEN;
    }
}

void DrawChildren(ModelInstance* parent, uint32_t ticks, TArray<HandleRec*>* list,
                  uint32_t drawFlags) {
    for (ModelActionPoint& point : parent->m_actionPoints)
        for (size_t c = 0; c < point.children.size(); ++c) {
            ModelInstance* child = point.children[c];
            const uint32_t classFlags = child->m_skel->m_skel.m_classFlags;
            if (child->m_flags & MODEL_FLAG_NOT_DRAWN_BY_PARENT)
                continue;
            // A hidden point hides its children, except those linked with MODEL_FLAG_LINK_4 or
            // whose class has bit 0x4.
            if (!point.visible && !(child->m_flags & MODEL_FLAG_LINK_4) && !(classFlags & 0x4))
                continue;
            // Such a child is still animated, but does not append its own models. ModelAnimate
            // hands the flag on, so it holds for the child's own children too.
            const uint32_t extra =
                (drawFlags & MODEL_DRAW_HIDE_CLOUDS) && (classFlags & CLASS_CLOUD_CARRIERS)
                    ? MODEL_DRAW_NOT_OWN
                    : 0;
            // Matrix 0 of the child was written by the parent's bone pass at its point.
            GrModelLoadCombinedTransform(child->m_grModel, 0);
            if (child->m_scale != 1.0f)
                GrTransformScaleUniform(GR_TRANSFORM_WORLD, child->m_scale);
            // ModelDetailLevel measures from m_position, so the child is judged at its parent's
            // distance, though by the size of its own cylinder.
            Copy3(child->m_position, parent->m_position);
            // These classes start again from identity, so neither the point's matrix nor the
            // child's scale loaded above takes part. Bit 0x40 takes only the parent's position,
            // 0x80 its whole placement; with both set, 0x40 wins.
            if (classFlags & (CLASS_PLACED_AT_PARENT | CLASS_PLACED_AS_PARENT)) {
                GrTransformIdentity(GR_TRANSFORM_WORLD);
                if (classFlags & CLASS_PLACED_AT_PARENT)
                    GrTransformTranslate(GR_TRANSFORM_WORLD, parent->m_position);
                else
                    ModelLoadWorldTransform(parent);
                GrModelSetTransform(child->m_grModel, 0);
            }
            ChooseDetail(child, drawFlags | extra);
            const uint32_t flags = ModelAnimate(child, ticks, list, drawFlags | extra);
            // ModelAnimate sets DIRTY again while a dying child still has particles, so a child
            // that comes back without it is finished.
            if ((child->m_flags & MODEL_FLAG_UNLINK_WHEN_DONE) && !(flags & MODEL_FLAG_DIRTY)) {
                // Its particles have died out.
                ModelUnlinkInstance(parent, point.key, child);
                // Steps back so that the child moving into this slot is not skipped. At c = 0 the
                // unsigned index wraps, and the loop's ++c brings it back to 0.
                --c;
                continue;
            }
            // Without this a parent at rest would take the cached path in ModelDraw next frame,
            // and its moving child would freeze.
            if (flags & MODEL_FLAGS_ANIMATION_PASS)
                parent->m_flags |= MODEL_FLAG_DIRTY;
        }
}

// Answers whether the impostor alone was drawn; during a cross-fade both are.
bool DrawImpostor(ModelInstance* instance, TArray<HandleRec*>* list, uint32_t drawFlags) {
    const float* view = ModelCurrentView();
    const float dx = instance->m_position[0] - view[0], dy = instance->m_position[1] - view[1];
    const float length2 = dx * dx + dy * dy;
    // Straight above or below the eye there is no horizontal direction; dir is then zero, with no
    // reciprocal root taken of 0.
    const float r = length2 > 0 ? MathFastRecipSqrt(length2) : 0;
    const float dir[2] = {dx * r, dy * r};
    const uint32_t id = instance->m_impostor;
    uint32_t considered = 0;
    const uint32_t drawn = ModelImpostorUse(id, view, instance->m_impostorDistSq, ModelGetTime(),
                                            drawFlags, &considered);
    // The impostor was weighed up but has no share in the picture, so the model gets back the full
    // opacity that a cross-fade may have lowered.
    if (considered && ModelImpostorGetFade(id) == 0) {
        if (instance->m_opacity != instance->m_appliedOpacity)
            instance->SetAppliedOpacity(uint8_t(instance->m_opacity));
        return false;
    }
    if (!drawn)
        return false;
    // Until the materials are ready the model path has to run, because FadeIn there starts the
    // fade.
    if (!(instance->m_flags2 & MODEL_FLAG2_MATERIALS_READY) &&
        !ModelInstanceMaterialsReady(instance))
        return false;
    // With no list there is nothing to append, but the answer still keeps ModelDraw from animating
    // the model behind the impostor.
    if (!list)
        return true;
    HandleRec* quad = ModelImpostorGetGrModel(id);
    ASSERTMSG(quad, "impostor");
    list->Add(quad);
    ModelImpostorSetTransform(id, view + 3, dir, instance->m_scale);
    if (drawFlags & MODEL_DRAW_KEEP_OPACITY)
        return true;
    uint8_t modelAlpha = 0;
    // True means the impostor stands alone. Otherwise both are drawn: the model takes the alpha
    // handed back, and false sends ModelDraw on to draw it.
    if (ModelImpostorSetOpacity(id, float(instance->m_opacity), &modelAlpha))
        return true;
    instance->SetAppliedOpacity(modelAlpha);
    return false;
}

} // namespace

void ModelSetView(const float eye[3], const float direction[3]) {
    ViewRecord& view = Views().back();
    Copy3(&view[0], eye);
    const float e = -direction[0], f = -direction[1], g = -direction[2];
    // A vertical direction has no horizontal side vector, and sLength would be 0 in the divisions
    // below. The eye is already updated; both matrices keep their former values.
    if (e == 0 && f == 0)
        return;
    const float sLength = std::sqrt(f * f + e * e);
    const float s[2] = {f / sLength, -e / sLength};
    const float nLength = std::sqrt(e * e + f * f + g * g);
    const float n[3] = {e / nLength, f / nLength, g / nLength};
    // The columns are the side vector s, the reversed direction n and their cross product s x n.
    // Looking along (1,0,0) gives s = (0,1,0), n = (-1,0,0) and (0,0,1) as the third.
    const float basis[12] = {
        s[0], n[0], n[2] * s[1], 0, s[1], n[1], -s[0] * n[2], 0, 0, n[2], s[0] * n[1] - s[1] * n[0],
        0};
    const float heading[12] = {s[0], -s[1], 0, 0, s[1], s[0], 0, 0, 0, 0, 1, 0};
    std::memcpy(&view[3], basis, sizeof basis);
    std::memcpy(&view[15], heading, sizeof heading);
}

void ModelPushView() {
    std::vector<ViewRecord>& views = Views();
    ASSERT(views.size() + 1 < MODEL_VIEW_ABUSE);
    // The new record starts as a copy of the current view. Growing the vector may move it, so
    // pointers from ModelCurrentView must not be kept across a push.
    views.push_back(views.back());
}

void ModelPopView() {
    std::vector<ViewRecord>& views = Views();
    ASSERT(views.size() > 1);
    views.pop_back();
}

const float* ModelCurrentView() {
    return Views().back().data();
}

uint32_t ModelViewDepth() {
    return uint32_t(Views().size());
}

void ModelSuppressImpostors(bool suppress) {
    s_suppressImpostors += suppress ? 1 : -1;
}

void ModelForceTopDetail(bool force) {
    s_topDetail += force ? 1 : -1;
}

void ModelToggleDebugFlag() {
    s_debugFlag ^= 1;
}

void ModelSetWind(const float wind[3]) {
    Copy3(s_wind, wind);
}

void ModelsSetWind(const float wind[3]) {
    ModelSetWind(wind);
}

const float* ModelGetWind() {
    return s_wind;
}

void ModelBuildMatrix(const float position[3], const float forward[3], const float up[3],
                      float scale, float rows[3][4]) {
    const float right[3] = {forward[1] * up[2] - forward[2] * up[1],
                            forward[2] * up[0] - forward[0] * up[2],
                            forward[0] * up[1] - forward[1] * up[0]};
    const float* axes[3] = {right, forward, up};
    // The first and third columns are negated together, which leaves the determinant's sign
    // unchanged. Forward (1,0,0) and up (0,0,1) give right (0,-1,0) and the rows (0,-1,0),
    // (-1,0,0), (0,0,-1). Scale acts on the axes only, not on the position.
    for (int r = 0; r < 3; ++r) {
        rows[r][0] = -scale * axes[r][0];
        rows[r][1] = scale * axes[r][1];
        rows[r][2] = -scale * axes[r][2];
        rows[r][3] = position[r];
    }
}

void ModelSetPosition(HModel model, const float position[3], const float forward[3],
                      const float up[3]) {
    const float f2 = LengthSquared(forward), u2 = LengthSquared(up);
    // Written as a negated less-than so that NaN, which fails every comparison, is refused too.
    if (!(std::fabs(f2 - 1) < UNIT_TOLERANCE) || !(std::fabs(u2 - 1) < UNIT_TOLERANCE)) {
        LogMsgA(2, "ModelSetPosition: Invalid forward(%f,%f,%f) mag %f or up(%f,%f,%f) mag %f",
                double(forward[0]), double(forward[1]), double(forward[2]), double(f2),
                double(up[0]), double(up[1]), double(up[2]), double(u2));
        Place(model, position, MODEL_DEFAULT_FORWARD, MODEL_DEFAULT_UP, true);
        return;
    }
    Place(model, position, forward, up, true);
}

void ModelSetPositionAndFacing(HModel model, const float position[3], const float forward[3]) {
    if (!(std::fabs(LengthSquared(forward) - 1) < UNIT_TOLERANCE))
        LogMsgA(2, "ModelSetPosition: Invalid forward(%f,%f,%f)", double(forward[0]),
                double(forward[1]), double(forward[2]));
    Place(model, position, forward, MODEL_DEFAULT_UP, true);
}

void ModelSetPositionOnly(HModel model, const float position[3]) {
    Place(model, position, MODEL_DEFAULT_FORWARD, MODEL_DEFAULT_UP, false);
}

void ModelSetScale(HModel model, float scale) {
    ASSERTMSG(scale > 0, "scale>0");
    ASSERTMSG(scale < 10000.0f, "scale<10000.0f");
    ModelInstance* instance = ModelFromHandle(model);
    instance->m_scale = scale;
    instance->m_flags |= MODEL_FLAG_DIRTY;
}

float ModelGetScale(HModel model) {
    return ModelFromHandle(model)->m_scale;
}

void ModelLoadWorldTransform(const ModelInstance* instance) {
    GrTransformIdentity(GR_TRANSFORM_WORLD);
    if (instance->m_flags & MODEL_FLAG_ORIENTED) {
        float rows[3][4];
        // Built with scale 1 because the scale is applied separately below; passing m_scale here
        // would apply it twice.
        ModelBuildMatrix(instance->m_position, instance->m_forward, instance->m_up, 1.0f, rows);
        GrTransformApplyMatrix(GR_TRANSFORM_WORLD, rows[0], rows[1], rows[2]);
    } else {
        GrTransformTranslate(GR_TRANSFORM_WORLD, instance->m_position);
    }
    if (instance->m_scale != 1.0f)
        GrTransformScaleUniform(GR_TRANSFORM_WORLD, instance->m_scale);
}

uint32_t ModelDetailLevel(const ModelInstance* instance) {
    if (s_topDetail || (instance->m_flags & MODEL_CREATE_TOP_DETAIL))
        return 1;
    const float* camera = ModelCurrentView();
    const float d[3] = {instance->m_position[0] - camera[0], instance->m_position[1] - camera[1],
                        instance->m_position[2] - camera[2]};
    const ModelCylinder& c = instance->m_skel->m_skel.m_cylinders[0];
    const float size = std::max(c.top - c.bottom, 2 * c.radius);
    // The squared distance shrinks in proportion to size. At 600 units a model of size 72 gives
    // 360000, level 2; one of size 288 gives 90000, level 1.
    const float m = LengthSquared(d) * (DETAIL_CYLINDER_SCALE / size);
    return m < DETAIL_2_FROM ? 1 : m < DETAIL_4_FROM ? 2 : 4;
}

void ModelSetDetailLevel(ModelInstance* instance, uint32_t level) {
    if ((instance->m_flags2 & DETAIL_MASK) == level)
        return;
    const std::vector<ModelGeosetRec>& geosets = instance->m_geom->m_geo.m_geoHdrs;
    // m_geosets holds three geometries per geoset, one for each level: level 4 of geoset 2 is
    // entry 3 * 2 + 2 = 8.
    const uint32_t table = level == 1 ? 0 : level == 2 ? 1 : 2;
    std::vector<HandleRec*> handles(geosets.size());
    for (uint32_t i = 0; i < geosets.size(); ++i) {
        handles[i] = instance->m_geom->m_geosets[3 * i + table];
        if (geosets[i].flags & GEOSET_HIDDEN_AT_LOWEST)
            GrModelShowSubmodel(instance->m_grModel, i, level != 4);
    }
    GrModelSetGeometries(instance->m_grModel, uint32_t(handles.size()), handles.data());
    instance->m_flags2 = (instance->m_flags2 & ~DETAIL_MASK) | level;
    instance->m_flags |= MODEL_FLAG_DIRTY;
}

// A model is shown once its materials are ready; one that had to wait fades in over 0.4 s.
void FadeIn(ModelInstance* instance) {
    // If the materials are ready on the first call, FADING stays clear and the model appears at
    // full opacity. Only a call that finds them missing sets it, and the fade then starts when
    // they arrive.
    if (!(instance->m_flags2 & MODEL_FLAG2_MATERIALS_READY)) {
        instance->m_flags |= MODEL_CREATE_MATERIALS_READY;
        if (ModelInstanceMaterialsReady(instance)) {
            instance->m_flags2 |= MODEL_FLAG2_MATERIALS_READY;
            instance->m_fadeStart = ModelGetTime();
        } else {
            instance->m_flags2 |= MODEL_FLAG2_FADING;
        }
    }
    if (instance->m_fadeStart && (instance->m_flags2 & MODEL_FLAG2_FADING)) {
        float alpha = float(instance->m_opacity) / 255.0f;
        const int32_t elapsed = int32_t(ModelGetTime() - instance->m_fadeStart);
        // A quarter of the way through, an opacity of 255 becomes 63. When the time is up alpha
        // keeps its full value and FADING is cleared, which ends this branch.
        if (elapsed < MODEL_FADE_TICKS)
            alpha *= float(elapsed) / float(MODEL_FADE_TICKS);
        else
            instance->m_flags2 &= ~MODEL_FLAG2_FADING;
        instance->SetAppliedOpacity(uint8_t(alpha * 255.0f));
    } else if (instance->m_opacity != instance->m_appliedOpacity &&
               (!instance->m_impostor || ModelImpostorGetFade(instance->m_impostor) == -1)) {
        // While an impostor takes part in a cross-fade, DrawImpostor sets the applied opacity, and
        // writing it here would undo that.
        instance->SetAppliedOpacity(uint8_t(instance->m_opacity));
    }
}

uint32_t ModelAnimate(ModelInstance* instance, uint32_t ticks, TArray<HandleRec*>* list,
                      uint32_t drawFlags) {
    if (instance->m_flags & MODEL_FLAG_SOUNDS_STARTED)
        ModelUpdateSounds(instance);
    if (!instance->IsLoaded() || !(instance->m_flags & (MODEL_FLAG_DIRTY | MODEL_FLAG_ANIMATES))) {
        // Nothing to animate: the model takes the world transform the caller has just loaded,
        // which therefore must be current before this call.
        if (list) {
            GrModelSetTransform(instance->m_grModel, 0);
            Append(list, instance);
        }
        return instance->m_flags;
    }
    // Cleared before the work, so that a DIRTY set during this pass, by a moving child for
    // instance, lasts until the next frame. Without a list nothing is posed, so the request is
    // kept.
    if (list)
        instance->m_flags &= ~MODEL_FLAG_DIRTY;
    const float w = ModelAdvanceSequences(instance, int32_t(ticks));
    // With its sequences at rest, a dying instance goes on only while its emitters still have
    // something to show. The DIRTY set here earns it another pass and stops DrawChildren from
    // unlinking it.
    if ((instance->m_flags & MODEL_FLAG_UNLINK_WHEN_DONE) &&
        !(instance->m_flags & MODEL_FLAG_DIRTY)) {
        if (ModelInstanceStopEmitters(instance, true) == 0)
            return instance->m_flags;
        instance->m_flags |= MODEL_FLAG_DIRTY;
    }
    // A call without a list moves sequences and sounds on but poses nothing.
    if (!list)
        return instance->m_flags;
    FadeIn(instance);
    if (!(drawFlags & MODEL_DRAW_NOT_OWN) && (instance->m_flags2 & MODEL_FLAG2_MATERIALS_READY))
        Append(list, instance);
    // Must come before DrawChildren, which loads the matrices this pass writes for the linked
    // children.
    ModelAnimateBones(instance, w);
    ModelAnimateColours(instance);
    ModelAnimateMaterials(instance);
    ModelAnimateVisibility(instance);
    if (ModelAnimateClouds(instance, ticks))
        instance->m_flags |= MODEL_FLAG_CLOUDS_ACTIVE;
    else
        instance->m_flags &= ~MODEL_FLAG_CLOUDS_ACTIVE;
    ModelAnimateCloth(instance, ticks, !(drawFlags & MODEL_DRAW_KEEP_DETAIL));
    ModelAnimateLightning(instance, ticks);
    ModelAnimateStreaks(instance, ticks);
    if (!instance->m_geom->m_geo.m_lightAnims.offsets.empty())
        ModelAnimateLights(instance);
    if (instance->m_linkCount)
        DrawChildren(instance, ticks, list, drawFlags);
    return instance->m_flags;
}

void ModelDraw(HModel model, float seconds, TArray<HandleRec*>* list, uint32_t drawFlags) {
    ModelInstance* instance = ModelFromHandle(model);
    const uint32_t ticks = ModelSecondsToTicks(seconds);
    if ((instance->m_flags & MODEL_FLAG_IMPOSTOR) && ModelImpostorsEnabled()) {
        // Suppression can begin in the middle of a cross-fade, so the model's full opacity is
        // restored before it is drawn alone.
        if (s_suppressImpostors) {
            if (instance->m_opacity != instance->m_appliedOpacity)
                instance->SetAppliedOpacity(uint8_t(instance->m_opacity));
        } else if (DrawImpostor(instance, list, drawFlags)) {
            return;
        }
    }
    ChooseDetail(instance, drawFlags);
    // Nothing has changed, so the models from the last pass are appended again as they are,
    // children included.
    if (!(instance->m_flags & MODEL_FLAGS_ANIMATION_PASS)) {
        if (list)
            AppendCached(list, instance);
        return;
    }
    // The world transform is set before ModelAnimate, since DrawChildren overwrites it for each
    // child it draws.
    if (list) {
        ModelLoadWorldTransform(instance);
        GrModelSetTransform(instance->m_grModel, 0);
        if (instance->m_grEffectModel)
            GrModelSetTransform(instance->m_grEffectModel, 0);
    }
    ModelAnimate(instance, ticks, list, drawFlags);
}
