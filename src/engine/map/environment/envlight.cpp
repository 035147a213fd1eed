// The sun follows the current environment's light part; the fill light shines from beside the
// camera so that models drawn in its zone are never flat black on their unlit side.
#include "envlight.h"

#include "engine/map/environment/envchunk.h"
#include "engine/map/environment/envint.h"

#include "base/rtl/handle.h"
#include "base/rtl/rtlmath.h"

#include <cmath>

namespace {

constexpr uint8_t WHITE[3] = {255, 255, 255};
constexpr float FILL_TURN = 1.0471976f; // pi / 3

void Direction(float out[3], float angle) {
    out[0] = std::cos(angle);
    out[1] = 0;
    out[2] = std::sin(angle);
}

void SetSunColor(HGrLight light, const EnvRecord& p) {
    uint8_t rgb[3];
    EnvLightRgb(rgb, p.diffuseColor);
    GrLightSetColor(light, rgb, p.diffuse);
}

void SetSunSecondary(HGrLight light, const EnvRecord& p) {
    uint8_t rgb[3];
    EnvLightRgb(rgb, p.ambientColor);
    GrLightSetSecondaryColor(light, rgb, p.ambient);
}

bool SameColor(const uint8_t a[3], const uint8_t b[3]) {
    return a[0] == b[0] && a[1] == b[1] && a[2] == b[2];
}

} // namespace

void EnvLightRgb(uint8_t rgb[3], const uint8_t bgr[3]) {
    rgb[0] = bgr[2];
    rgb[1] = bgr[1];
    rgb[2] = bgr[0];
}

void EnvLightCreate(EnvLightSet* set, const float rect[4], const EnvRecord& p) {
    Direction(set->lightDir, p.lightAngle);
    uint8_t rgb[3];
    EnvLightRgb(rgb, p.diffuseColor);
    set->sunLight = GrLightCreate(GR_LIGHT_DIRECTIONAL, rgb, p.diffuse);
    GrLightSetDirection(set->sunLight, set->lightDir, 0);
    SetSunSecondary(set->sunLight, p);

    set->fillZone = GrLightZoneCreate(0);
    set->fillLight = GrLightCreateInZone(set->fillZone, GR_LIGHT_DIRECTIONAL, WHITE,
                                         p.diffuse * ENV_FILL_INTENSITY);

    set->sunZone = GrLightZoneCreate(1);
    set->sunCopy = GrLightCreateInZone(set->sunZone, GR_LIGHT_DIRECTIONAL, rgb, p.diffuse);
    GrLightSetDirection(set->sunCopy, set->lightDir, 0);
    SetSunSecondary(set->sunCopy, p);

    GrLightZoneSetArea(nullptr, rect, ENV_LIGHT_TILES_PER_CELL);
}

void EnvLightUpdate(EnvLightSet* set, const float view[3], const EnvRecord& o, const EnvRecord& n) {
    Direction(set->lightDir, n.lightAngle);
    if (!SameColor(o.diffuseColor, n.diffuseColor) || o.diffuse != n.diffuse) {
        SetSunColor(set->sunLight, n);
        SetSunColor(set->sunCopy, n);
        GrLightSetColor(set->fillLight, WHITE, n.diffuse * ENV_FILL_INTENSITY);
    }
    if (!SameColor(o.ambientColor, n.ambientColor) || o.ambient != n.ambient) {
        SetSunSecondary(set->sunLight, n);
        SetSunSecondary(set->sunCopy, n);
    }
    if (o.lightAngle != n.lightAngle) {
        GrLightSetDirection(set->sunLight, set->lightDir, 0);
        GrLightSetDirection(set->sunCopy, set->lightDir, 0);
    }
    // The fill light comes from the side of the view, turned a third of a half turn up from
    // straight ahead; looking straight up or down there is no side, and it shines along the
    // view.
    float fill[3] = {-view[0], -view[1], -view[2]};
    const float axisSq = view[1] * view[1] + view[0] * view[0];
    if (axisSq > 0) {
        const float scale = MathFastRecipSqrt(axisSq);
        const float axis[3] = {view[1] * scale, -view[0] * scale, 0};
        Vec3RotateAxisAngle(fill, fill, axis, FILL_TURN);
    }
    GrLightSetDirection(set->fillLight, fill, 0);
}

void EnvLightDestroy(EnvLightSet* set) {
    EnvCloseHandle(&set->sunLight);
    EnvCloseHandle(&set->fillZone);
    EnvCloseHandle(&set->fillLight);
    EnvCloseHandle(&set->sunZone);
    EnvCloseHandle(&set->sunCopy);
}
