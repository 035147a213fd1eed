// How far a swept sphere can reach past a placement's footprint, from the stored placements and
// solids: the swept solid test moves each plane out by the radius in model units, which moves
// a corner where three planes meet farther than the radius, and a placement's scale stretches
// model units in the world.
#include "base/rtl/bytes.h"
#include "engine/map/sight/sightint.h"

#include <algorithm>
#include <cmath>
#include <vector>

namespace {

constexpr float PARALLEL_LIMIT = 0.01f;
constexpr float VERTEX_SLACK = 0.01f;
// Corners cost the fourth power of a solid's planes: past this a solid may reach anywhere.
constexpr uint32_t MAX_CORNER_PLANES = 64;

void Cross(const float a[3], const float b[3], float out[3]) {
    out[0] = a[1] * b[2] - a[2] * b[1];
    out[1] = a[2] * b[0] - a[0] * b[2];
    out[2] = a[0] * b[1] - a[1] * b[0];
}

float Dot(const float a[3], const float b[3]) {
    return a[0] * b[0] + a[1] * b[1] + a[2] * b[2];
}

float SolidReach(const SightData& data, uint32_t solid) {
    const uint8_t* at = data.models.Ptr() + solid;
    const uint32_t count = LoadU32(at + 4);
    if (count > MAX_CORNER_PLANES)
        return INFINITY;
    std::vector<SightPlane> planes(count);
    for (uint32_t i = 0; i < count; ++i) {
        const uint8_t* plane = at + SIGHT_SOLID_HEAD_BYTES + i * SIGHT_PLANE_BYTES;
        planes[i] = {{LoadF32(plane), LoadF32(plane + 4), LoadF32(plane + 8)}, LoadF32(plane + 12)};
    }
    std::vector<SightCorner> corners;
    SightSolidCorners(planes, &corners);
    float reach = 1;
    for (const SightCorner& c : corners)
        reach = std::max(reach, std::sqrt(Dot(c.move, c.move)));
    return reach;
}

// World units per model unit of a placement: its rows are world-to-model (1 / scale long) or,
// when mirrored, model-to-world.
float WorldPerModelUnit(const SightData& data, uint32_t placement) {
    const uint8_t* rows = data.placements.Ptr() + placement * SIGHT_PLACEMENT_BYTES + 4;
    float most = 1;
    for (int r = 0; r < 3; ++r) {
        const float v[3] = {LoadF32(rows + 16 * r), LoadF32(rows + 16 * r + 4),
                            LoadF32(rows + 16 * r + 8)};
        const float length = std::sqrt(Dot(v, v));
        if (length > 0)
            most = std::max({most, length, 1 / length});
    }
    return most;
}

} // namespace

void SightSolidCorners(const std::vector<SightPlane>& p, std::vector<SightCorner>* corners) {
    const size_t n = p.size();
    for (size_t i = 0; i < n; ++i)
        for (size_t j = i + 1; j < n; ++j)
            for (size_t k = j + 1; k < n; ++k) {
                float jk[3], ki[3], ij[3];
                Cross(p[j].n, p[k].n, jk);
                Cross(p[k].n, p[i].n, ki);
                Cross(p[i].n, p[j].n, ij);
                const float det = Dot(p[i].n, jk);
                if (!(std::fabs(det) >= PARALLEL_LIMIT))
                    continue;
                SightCorner c;
                for (int a = 0; a < 3; ++a) {
                    c.point[a] = -(p[i].d * jk[a] + p[j].d * ki[a] + p[k].d * ij[a]) / det;
                    c.move[a] = (jk[a] + ki[a] + ij[a]) / det;
                }
                bool inside = true;
                for (const SightPlane& plane : p)
                    inside = inside && !(Dot(plane.n, c.point) + plane.d > VERTEX_SLACK);
                if (inside)
                    corners->push_back(c);
            }
}

float SightSweepReach(const SightData& data) {
    float scale = 1, corner = 1;
    std::vector<uint32_t> models;
    for (uint32_t p = 0; p < data.placements.Count() / SIGHT_PLACEMENT_BYTES; ++p) {
        scale = std::max(scale, WorldPerModelUnit(data, p));
        models.push_back(LoadU32(data.placements.Ptr() + p * SIGHT_PLACEMENT_BYTES));
    }
    std::sort(models.begin(), models.end());
    models.erase(std::unique(models.begin(), models.end()), models.end());
    for (uint32_t model : models) {
        const uint32_t solids = LoadU32(data.models.Ptr() + model);
        for (uint32_t s = 0; s < solids; ++s)
            corner =
                std::max(corner, SolidReach(data, LoadU32(data.models.Ptr() + model + 4 + 4 * s)));
    }
    const float reach = scale * corner;
    // Not a number or no bound: every node is within reach.
    return reach < INFINITY ? reach : INFINITY;
}
