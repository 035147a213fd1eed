// Drawing props: a prop's model is created at its first draw, advanced once per frame at a rate
// that differs slightly from its neighbours', and faded while it stands between the camera and
// its target, with delays so that a prop crossing the view briefly does not flicker.
#include "base/os/win32/exe/errdump/errapi.h"
#include "base/rtl/log.h"
#include "base/rtl/rtlmathseg.h"
#include "engine/map/props/propsint.h"

#include <algorithm>
#include <cmath>
#include <limits>

using IProps::Prop;

namespace {

// The prop at list position i in frame f advances at entry (f + i) mod 7, so neighbours differ in
// every frame. A prop that keeps its position passes through all seven entries in seven frames and
// averages 1.03, so equal models do not drift apart for good.
const float s_rates[] = {1.00f, 1.04f, 1.01f, 1.05f, 1.02f, 1.06f, 1.03f};
constexpr uint32_t RATES = sizeof(s_rates) / sizeof(s_rates[0]);
constexpr uint32_t DRAW_MAIN = 0;
constexpr uint32_t DRAW_REFLECTION = 2;

void CreateModel(Props* props, Prop* prop) {
    ASSERTMSG(prop->modelData, "prop->modelData");
    const PropsModelOps& ops = PropsGetModelOps();
    // Every handle put in here is closed again below. The cube map and the environment target are
    // borrowed, so they are duplicated first; otherwise that loop would close a handle still used
    // elsewhere.
    HGrTexture slots[PROP_BLIT_SLOTS] = {};
    if (!prop->textureName.empty())
        slots[PROP_SLOT_TEXTURE] = ops.textureFromFile(prop->textureName.c_str());
    if (prop->flags & PROP_CUBE_MAP) {
        HandleRec* cube = ops.nearestCubeMap(prop->position);
        slots[PROP_SLOT_CUBE] = cube ? ops.duplicate(cube) : nullptr;
    }
    if (prop->flags & PROP_ENV_TEXTURE) {
        HandleRec* target = ops.envTexture();
        slots[PROP_SLOT_ENV] = target ? ops.duplicate(target) : nullptr;
    }
    PropModelData* data = prop->modelData;
    prop->model = ops.create(data->name.c_str(), prop->position,
                             prop->flags & PROP_MODEL_FLAG ? PROP_MODEL_CREATE_FLAG : 0, slots);
    ops.playSequence(prop->model, prop->sequenceId, prop->sequenceFlags);
    // The callback wins over a colour adjustment.
    if (prop->callbackIndex || prop->adjustIndex)
        PropsReapplyTexture(props, prop, true, true);
    if (prop->flags & (PROP_UNCULLED | PROP_KEYED))
        ops.setImpostorDistance(prop->model, std::numeric_limits<float>::infinity());
    PropsApplyOverlay(props, prop);
    for (HGrTexture texture : slots)
        if (texture)
            ops.close(texture);
    // The cylinder and the no-fade flag are kept in the model data rather than the prop, so the
    // first model created from it reads them and later ones skip this. It must precede
    // PropsReplace, which needs data->radius.
    if (!(data->flags & PROP_MODEL_CYLINDER_READ)) {
        data->flags |= PROP_MODEL_CYLINDER_READ;
        ops.getCylinder(prop->model, &data->radius, &data->top, &data->bottom);
        if (ops.getFileFlags(prop->model) & PROP_MODEL_FILE_NO_FADE)
            data->flags |= PROP_MODEL_NO_FADE;
    }
    ops.setPosition(prop->model, prop->position, prop->forward, prop->up);
    if (prop->scale != 1)
        ops.setScale(prop->model, prop->scale);
    if (!(prop->flags & PROP_UNCULLED))
        PropsReplace(props, prop, data->radius * prop->scale);
    ops.setDrawGroup(prop->model, PROP_DRAW_GROUP);
}

// Whether the prop's graphics models of this draw block the line from the camera to its target.
bool BlocksView(const Props* props, const Prop* prop) {
    // Cheapest tests first: flags and height, then the prop's circle in plan view, then a ray
    // against each graphics model. The negated comparison also lets a NaN top count as too low.
    const PropModelData* data = prop->modelData;
    if (props->fadeDisabled || !props->cameraAimed || data->flags & PROP_MODEL_NO_FADE ||
        !(data->top > PROPS_FADE_MIN_TOP))
        return false;
    const float* dir = props->cameraDir;
    const float lengthSq = dir[0] * dir[0] + dir[1] * dir[1] + dir[2] * dir[2];
    // The direction is expected to be near unit length; a squared length from 0.8 to 1.2 allows
    // lengths of about 0.89 to 1.10.
    if (!(lengthSq >= 0.8f && lengthSq <= 1.2f)) {
        LogMsgA(2, "Props: uVec=(%g,%g,%g) pos=(%g,%g,%g) dist=%g", dir[0], dir[1], dir[2],
                props->cameraPos[0], props->cameraPos[1], props->cameraPos[2], props->cameraDist);
        ASSERTMSG(false, "Props::UpdateOpacity");
    }
    const CCircle circle = {prop->position[0], prop->position[1], data->radius};
    const CVec2 start = {props->cameraPos[0], props->cameraPos[1]};
    const CVec2 delta = {props->cameraDelta[0], props->cameraDelta[1]};
    float t0, t1;
    if (!MathSegmentHitsCircle(circle, start, delta, &t0, &t1))
        return false;
    const PropsModelOps& ops = PropsGetModelOps();
    float distance = props->cameraDist;
    for (uint32_t i = prop->grIndex; i < prop->grIndex + prop->grCount; ++i)
        if (ops.grModelTestRay(props->grModels[i], props->cameraPos, dir, &distance))
            return true;
    return false;
}

// fadeHold serves both directions. While the prop blocks the view it runs down to 0, and only then
// does the opacity fall; once the view is free it climbs to PROPS_FADE_IN_HOLD before the opacity
// rises. Full opacity sets it back to PROPS_FADE_HOLD. After a short block it has not dropped
// below the lower mark, so it resets in a single frame.
void UpdateOpacity(const Props* props, Prop* prop, float seconds) {
    const bool hit = BlocksView(props, prop);
    const float old = prop->opacity;
    if (hit) {
        // The exact comparison works because std::max below ends the countdown at precisely 0.
        if (prop->fadeHold == 0)
            prop->opacity =
                std::max(prop->opacity - PROPS_FADE_OUT_SPEED * seconds, PROPS_MIN_OPACITY);
        else
            prop->fadeHold = std::max(prop->fadeHold - seconds, 0.0f);
    } else if (prop->fadeHold < PROPS_FADE_IN_HOLD) {
        prop->fadeHold = std::min(prop->fadeHold + seconds, PROPS_FADE_IN_HOLD);
    } else {
        prop->opacity += PROPS_FADE_IN_SPEED * seconds;
        if (prop->opacity >= 1) {
            prop->opacity = 1;
            prop->fadeHold = PROPS_FADE_HOLD;
        }
    }
    if (prop->opacity != old)
        PropsGetModelOps().setOpacity(prop->model, MathRoundToUnsigned(prop->opacity * 255));
}

uint32_t DrawMain(Props* props, float seconds, uint32_t frameCount, TArray<HandleRec*>* models,
                  TArray<HandleRec*>* overlayModels) {
    const PropsModelOps& ops = PropsGetModelOps();
    ++props->drawCounter;
    props->grModels.Shrink(0);
    uint32_t rate = frameCount % RATES;
    for (Prop* prop : props->drawList) {
        if (!prop->model)
            CreateModel(props, prop);
        // The draw appends to grModels, so the counts before and after it delimit this prop's
        // models. BlocksView reads that range, hence the opacity is updated only after grCount is
        // set.
        prop->grIndex = props->grModels.Count();
        // A model already advanced this frame, perhaps by the reflection pass, gets 0 seconds and
        // does not move twice.
        const float dt = prop->lastUpdate == frameCount ? 0 : seconds * s_rates[rate];
        ops.draw(prop->model, dt, &props->grModels, DRAW_MAIN);
        rate = (rate + 1) % RATES;
        prop->grCount = props->grModels.Count() - prop->grIndex;
        prop->lastUpdate = frameCount;
        prop->drawnAt = props->drawCounter;
        UpdateOpacity(props, prop, seconds);
        if (!prop->grCount)
            continue;
        HandleRec* const* drawn = props->grModels.Ptr() + prop->grIndex;
        models->Append(drawn, prop->grCount);
        if (overlayModels && prop->flags & PROP_ENV_TEXTURE)
            overlayModels->Append(drawn, prop->grCount);
    }
    return props->drawList.Count();
}

// Unlike the main pass this one leaves grIndex, grCount and the opacity alone and uses the plain
// frame time, without the rate table.
void DrawReflection(Props* props, float seconds, uint32_t frameCount, TArray<HandleRec*>* models) {
    const PropsModelOps& ops = PropsGetModelOps();
    for (Prop* prop : props->reflectList) {
        if (!prop->model)
            CreateModel(props, prop);
        ops.draw(prop->model, prop->lastUpdate == frameCount ? 0 : seconds, models,
                 DRAW_REFLECTION);
        prop->lastUpdate = frameCount;
    }
}

} // namespace

uint32_t PropsDraw(Props* props, uint32_t reflection, float seconds, uint32_t frameCount,
                   TArray<HandleRec*>* models, TArray<HandleRec*>* overlayModels) {
    ASSERTMSG(props, "props");
    ASSERTMSG(models, "models");
    const PropsModelOps& ops = PropsGetModelOps();
    HandleRec* target = ops.envTexture();
    // Comes before the drawing and covers all props, not just the listed ones, because a model out
    // of view would otherwise keep the old target. Props without a model pick up the current one
    // in CreateModel.
    if (target != props->envTexture) {
        props->envTexture = target;
        for (const Prop* prop : props->propArray)
            if (prop->flags & PROP_ENV_TEXTURE && prop->model)
                ops.setBlitTexture(prop->model, PROP_SLOT_ENV, target);
    }
    if (!reflection)
        return DrawMain(props, seconds, frameCount, models, overlayModels);
    DrawReflection(props, seconds, frameCount, models);
    return 0;
}
