// Ray and altitude tests against props: the scaled bounding cylinder as a cheap pre-test, the
// graphics models of the latest main draw, and the walkable layer geosets of the models.
#include "base/os/win32/exe/errdump/errapi.h"
#include "base/rtl/rtlmathseg.h"
#include "engine/map/props/propsint.h"

#include <cmath>

using IProps::Prop;

namespace {

constexpr float MIN_RAY = 0.1f;

// Shared entry check of the queries that name a prop by index. The altitude query passes its
// altitude pointer as the last argument, so a failure there is reported as "dist".
const Prop* Checked(const Props* props, uint32_t propIndex, const float* distance) {
    ASSERTMSG(props, "props");
    ASSERTMSG(propIndex < props->propArray.Count(), "propIndex < props->propArray.Count()");
    ASSERTMSG(distance, "dist");
    return props->propArray[propIndex];
}

} // namespace

bool PropsIntersectCylinder(Props* props, uint32_t propIndex, const float origin[3],
                            const float direction[3], float* distance) {
    const Prop* prop = Checked(props, propIndex, distance);
    // Written as a negated comparison so that a NaN distance is refused along with one below
    // MIN_RAY.
    if (!(*distance >= MIN_RAY))
        return false;
    const PropModelData* data = prop->modelData;
    const CCircle circle = {prop->position[0], prop->position[1], prop->scale * data->radius};
    // Height z grows downward, so the top has the smaller value: a prop at z 0 with scale 1, top
    // 100 and bottom 0 spans -100 to 0.
    const float upper = prop->position[2] - prop->scale * data->top;
    const float lower = prop->position[2] - prop->scale * data->bottom;
    const float s[3] = {direction[0] * *distance, direction[1] * *distance,
                        direction[2] * *distance};
    // Fractions of the segment at which it enters and leaves the circle. From x -50 going east for
    // 100 units, a circle of radius 10 at 0 gives 0.4 and 0.6.
    float t0, t1;
    if (!MathSegmentHitsCircle(circle, {origin[0], origin[1]}, {s[0], s[1]}, &t0, &t1))
        return false;
    // The ray misses only if both crossings lie above the top or both below the foot. One that
    // enters above and leaves lower down passes through the cylinder and counts.
    const float zA = origin[2] + s[2] * t0, zB = origin[2] + s[2] * t1;
    if ((zA <= upper && zB <= upper) || (zA >= lower && zB >= lower))
        return false;
    // The result is measured in the x-y plane, without the height. A vertical ray has no
    // horizontal part and gives 0, without calling the square root.
    const float dx = s[0] * t0, dy = s[1] * t0;
    const float squared = dx * dx + dy * dy;
    *distance = squared > 0 ? MathFastSqrt(squared) : 0;
    return true;
}

bool PropsIntersectModel(Props* props, uint32_t propIndex, const float origin[3],
                         const float direction[3], float* distance) {
    const Prop* prop = Checked(props, propIndex, distance);
    // Graphics models of an earlier draw are stale: the prop may have moved or gone.
    if (!prop->model || !prop->grCount || prop->drawnAt != props->drawCounter)
        return false;
    ASSERTMSG(prop->grIndex + prop->grCount <= props->grModels.Count(),
              "prop->grIndex + prop->grCount <= props->grModels.Count()");
    const PropsModelOps& ops = PropsGetModelOps();
    // There is no early exit: every graphics model is tested with the same distance variable, so a
    // hit that shortens it limits the tests that follow.
    bool hit = false;
    for (uint32_t i = prop->grIndex; i < prop->grIndex + prop->grCount; ++i)
        hit |= ops.grModelTestRay(props->grModels[i], origin, direction, distance);
    return hit;
}

bool PropsIntersectLayers(Props* props, const float origin[3], const float direction[3],
                          float* distance, uint32_t* propIndex, uint32_t* layer) {
    ASSERTMSG(props, "props");
    ASSERTMSG(distance, "dist");
    ASSERTMSG(propIndex, "propIndex");
    ASSERTMSG(layer, "propLayer");
    const PropsModelOps& ops = PropsGetModelOps();
    *propIndex = 0;
    *layer = 0;
    // The miss result, prop 0 and layer 0, also names a real prop, so callers must go by the
    // return value. The shared distance carries the nearest hit so far from one prop to the next.
    bool hit = false;
    for (const Prop* prop : props->drawList) {
        uint32_t found = 0;
        if (prop->model && ops.testLayers(prop->model, origin, direction, 0, distance, &found)) {
            *propIndex = prop->index;
            *layer = found;
            hit = true;
        }
    }
    return hit;
}

// The layer counts from 0 here and from 1 in the model operation, hence the + 1. The altitude is
// cleared before the model check, so a prop without a model gives false and 0.
bool PropsQueryAltitude(Props* props, uint32_t propIndex, uint32_t layer, const float position[3],
                        float radius, float* altitude) {
    ASSERTMSG(altitude, "altitude");
    const Prop* prop = Checked(props, propIndex, altitude);
    *altitude = 0;
    if (!prop->model)
        return false;
    return PropsGetModelOps().queryLayerAltitude(prop->model, position, layer + 1, radius,
                                                 altitude);
}
