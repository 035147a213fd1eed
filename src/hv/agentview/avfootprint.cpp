/*
 * Turns footsteps into textured ground decals and keeps a coarse map of the walked trail.
 * FootprintAdd lays a quad on the ground, cuts it where the terrain folds and stores it in the
 * chunk for that map square, which is uploaded at once; FootprintCollect hands the models near the
 * camera to the draw list. TrailAdd fills a separate grid and shares just the state object with
 * the prints. FootprintInit must run first: without its material prints are refused, and without
 * its grid trail points are ignored.
 */
#include "hv/agentview/avfootprint.h"

#include <algorithm>
#include <cmath>
#include <list>
#include <unordered_map>

#include "base/file/fileapi.h"
#include "base/os/win32/exe/errdump/errapi.h"
#include "base/rtl/handle.h"
#include "base/rtl/log.h"
#include "base/rtl/rand.h"
#include "engine/agent/agapi.h"
#include "engine/gr/grapi.h"
#include "engine/gr/grdynaset.h"
#include "engine/gr/grmaterial.h"
#include "engine/gr/grmodel.h"
#include "hv/agentview/avcamera.h"
#include "hv/agentview/avfootdata.h"
#include "hv/agentview/avint.h"

namespace {

// Points this close to a plane count as lying on it, which avoids sliver polygons from rounding.
constexpr float SIDE_EPSILON = 1e-8f;
constexpr float DIAGONAL = 0.70710677f;

struct FootVertex {
    float x, y, z, u, v;
};
// The points p with n·p + d = 0; the side n points to is the front.
struct FootPlane {
    float n[3];
    float d;
};
using FootPoly = std::vector<uint16_t>;

// The prints of one map square. Vertices are appended while the chunk grows; then the array
// becomes a ring that overwrites its oldest prints. In ring mode, free plus the vertex counts in
// fifo equals ringSize, and the free slots start at ringPos. The indices lie in the same order as
// fifo, so retiring a print means cutting from the front of both.
struct FootChunk {
    int32_t x = 0, y = 0;
    HandleRec* dynaset = nullptr;
    HandleRec* model = nullptr;
    std::vector<std::pair<uint32_t, uint32_t>> fifo; // {index count, vertex count}, oldest first
    uint32_t used = 0;                               // vertices in use
    uint32_t ringSize = 0;                           // 0 while growing
    uint32_t ringPos = 0;
    uint32_t free = 0; // ring slots retired and not yet written
    float zMin = 0, zMax = 0;
    std::vector<float> vertices;
    std::vector<uint16_t> indices;
};

// The buffer, planes and polys are scratch space for the print being built. The iterators in byKey
// stay valid while chunks move within the list, because splicing a std::list does not invalidate
// them.
struct FootState {
    HandleRec* material = nullptr;
    bool bump = false;
    float last[3] = {INFINITY, INFINITY, INFINITY};
    std::vector<FootVertex> buffer;
    std::vector<FootPlane> planes;
    std::vector<FootPoly> polys;
    std::list<FootChunk> chunks; // least recent first
    std::unordered_map<uint64_t, std::list<FootChunk>::iterator> byKey;
    std::vector<uint16_t> trail;
    uint32_t trailWidth = 0, trailHeight = 0;
    float trailRect[4] = {};
};

FootState& TheFootState() {
    static FootState s_state;
    return s_state;
}

// Both halves pass through uint32_t so that a negative y does not spread its sign into x's half:
// (1, -1) gives 0x00000001FFFFFFFF.
uint64_t Key(int32_t x, int32_t y) {
    return uint64_t(uint32_t(x)) << 32 | uint32_t(y);
}

// Since z grows downwards, subtracting 1 puts the print one unit above the ground.
float GroundZ(float x, float y) {
    return AvGround().altitude({x, y, 0, 0}, 0) - 1;
}

// Row and bump scale of a surface code.
void SurfaceRow(uint32_t code, bool bump, uint32_t* row, float* scale) {
    *scale = 1;
    // The plain and bump textures choose their rows differently: code 24 takes row 0 in both, but
    // code 48 takes row 0 in the plain one and row 1 in the bump one.
    if (!bump) {
        *row = (code == 24 || code == 44 || code == 48) ? 0 : 1;
        return;
    }
    static constexpr float SCALES[13] = {0, 1, 1, 4, 4, 1, 0.1f, 4, 1, 1, 2, 0.15f, 4};
    *row = code / 4 == 12 ? 1 : 0;
    // The table has an entry for each group of four codes up to 51; higher codes keep scale 1.
    // Code 24 falls in group 6 and gets 0.1.
    if (code <= 51)
        *scale = SCALES[code / 4];
}

bool Excluded(uint32_t code) {
    return code == 8 || code == 12 || code == 28 || code == 40;
}

void Cross(const float a[3], const float b[3], float out[3]) {
    out[0] = a[1] * b[2] - a[2] * b[1];
    out[1] = a[2] * b[0] - a[0] * b[2];
    out[2] = a[0] * b[1] - a[1] * b[0];
}

// A zero vector is left as it is, which avoids dividing by zero.
void Normalize(float v[3]) {
    const float length = std::sqrt(v[0] * v[0] + v[1] * v[1] + v[2] * v[2]);
    if (length > 0)
        for (int i = 0; i < 3; ++i)
            v[i] /= length;
}

// A true signed distance, as the planes built here have unit normals.
float Side(const FootPlane& plane, const FootVertex& v) {
    return plane.n[0] * v.x + plane.n[1] * v.y + plane.n[2] * v.z + plane.d;
}

int Classify(float s) {
    return s > SIDE_EPSILON ? 1 : (s < -SIDE_EPSILON ? -1 : 0);
}

// The polygon keeps its front part; the back part is appended.
void Split(size_t index, const FootPlane& plane) {
    FootState& f = TheFootState();
    ASSERT(!f.polys[index].empty());
    const FootPoly poly = f.polys[index];
    std::vector<float> sides(poly.size());
    bool front = false, back = false;
    for (size_t i = 0; i < poly.size(); ++i) {
        sides[i] = Side(plane, f.buffer[poly[i]]);
        front |= Classify(sides[i]) > 0;
        back |= Classify(sides[i]) < 0;
    }
    // A polygon lying wholly on one side, or merely touching the plane, stays whole and adds
    // nothing.
    if (!front || !back)
        return;
    FootPoly frontPart, backPart;
    for (size_t i = 0; i < poly.size(); ++i) {
        const size_t j = (i + 1) % poly.size();
        const int si = Classify(sides[i]), sj = Classify(sides[j]);
        // A corner on the plane goes to both parts, so no cut point is computed for it.
        if (si >= 0)
            frontPart.push_back(poly[i]);
        if (si <= 0)
            backPart.push_back(poly[i]);
        if (si * sj < 0) {
            // The fraction of the way from corner i to corner j where the edge meets the plane:
            // sides 3 and -1 give 3 / 4 = 0.75.
            const float t = sides[i] / (sides[i] - sides[j]);
            const FootVertex& a = f.buffer[poly[i]];
            const FootVertex& b = f.buffer[poly[j]];
            FootVertex cut = {a.x + t * (b.x - a.x), a.y + t * (b.y - a.y), 0,
                              a.u + t * (b.u - a.u), a.v + t * (b.v - a.v)};
            // The height is asked of the ground, not interpolated along the edge, so that the new
            // corner follows the terrain.
            cut.z = GroundZ(cut.x, cut.y);
            // The references a and b point into this buffer and may dangle after the push, so the
            // cut is complete before it.
            f.buffer.push_back(cut);
            const auto added = uint16_t(f.buffer.size() - 1);
            frontPart.push_back(added);
            backPart.push_back(added);
        }
    }
    f.polys[index] = std::move(frontPart);
    f.polys.push_back(std::move(backPart));
}

// The vertical plane through grid corner (m, y0) that rises one cell in y for each cell in x, so
// it also passes through (m + 1, y0 + 1).
FootPlane DiagonalPlane(int32_t y0, int32_t m) {
    return {{-DIAGONAL, DIAGONAL, 0},
            -(FOOT_CELL_SIZE * float(y0) * DIAGONAL - FOOT_CELL_SIZE * float(m) * DIAGONAL)};
}

// Cuts the print along the terrain's grid lines and cell diagonals.
void Cut() {
    FootState& f = TheFootState();
    float minX = INFINITY, minY = INFINITY, maxX = -INFINITY, maxY = -INFINITY;
    for (const FootVertex& v : f.buffer) {
        minX = std::min(minX, v.x), maxX = std::max(maxX, v.x);
        minY = std::min(minY, v.y), maxY = std::max(maxY, v.y);
    }
    const auto x0 = int32_t(std::floor(minX / FOOT_CELL_SIZE)),
               y0 = int32_t(std::floor(minY / FOOT_CELL_SIZE));
    const auto x1 = int32_t(std::ceil(maxX / FOOT_CELL_SIZE)),
               y1 = int32_t(std::ceil(maxY / FOOT_CELL_SIZE));
    f.planes.clear();
    // A print within one cell can cross just that cell's diagonal. A larger one needs the grid
    // lines and each diagonal that meets its cells: for cells 0 to 2 in x and 0 to 1 in y that is
    // three x lines, two y lines and diagonals starting at m = -1, 0 and 1.
    if (x1 - x0 > 1 || y1 - y0 > 1) {
        for (int32_t k = x0; k <= x1; ++k)
            f.planes.push_back({{1, 0, 0}, -FOOT_CELL_SIZE * float(k)});
        for (int32_t k = y0; k <= y1; ++k)
            f.planes.push_back({{0, 1, 0}, -FOOT_CELL_SIZE * float(k)});
        const int32_t diagonals = (y1 - y0) + (x1 - x0);
        for (int32_t i = 0; i < diagonals; ++i)
            f.planes.push_back(DiagonalPlane(y0, x0 - (y1 - y0) + i));
    } else {
        f.planes.push_back(DiagonalPlane(y0, x0));
    }
    for (const FootPlane& plane : f.planes) {
        // The count is taken before splitting: parts appended during this pass already lie behind
        // the plane and need no second test.
        const size_t count = f.polys.size();
        for (size_t i = 0; i < count; ++i)
            Split(i, plane);
    }
}

void CloseChunk(FootChunk* chunk) {
    HandleCloseIfOpen(chunk->model);
    HandleCloseIfOpen(chunk->dynaset);
}

// Finds or makes the square's chunk and marks it most recent by moving it to the list's end. At
// the limit the front chunk, least recently used, is closed with its prints to make room.
FootChunk* FindChunk(int32_t x, int32_t y) {
    FootState& f = TheFootState();
    auto it = f.byKey.find(Key(x, y));
    if (it != f.byKey.end()) {
        f.chunks.splice(f.chunks.end(), f.chunks, it->second);
        return &*it->second;
    }
    if (f.chunks.size() >= FOOT_CHUNKS) {
        FootChunk& oldest = f.chunks.front();
        CloseChunk(&oldest);
        // The key is read from the chunk, so the map entry has to go before the chunk does.
        f.byKey.erase(Key(oldest.x, oldest.y));
        f.chunks.pop_front();
    }
    FootChunk& chunk = f.chunks.emplace_back();
    chunk.x = x;
    chunk.y = y;
    // The inverted range lets the first stored print set both bounds.
    chunk.zMin = INFINITY;
    chunk.zMax = -INFINITY;
    f.byKey[Key(x, y)] = std::prev(f.chunks.end());
    if (f.material) {
        // The format has to match what WriteVertex writes, and both follow the bump flag.
        chunk.dynaset = GrDynasetCreate(f.bump ? FOOT_FVF_BUMP : FOOT_FVF_PLAIN, 0);
        HandleRec* geometry = chunk.dynaset;
        HandleRec* material = f.material;
        chunk.model = GrModelCreate(1, &geometry, &material, nullptr, nullptr);
        GrModelSetLayer(chunk.model, 2);
    }
    return &chunk;
}

// Counted in floats, not bytes: 3 position + 9 frame + 2 texture = 14, or 3 + 2 = 5.
uint32_t Stride() {
    return TheFootState().bump ? 14 : 5;
}

// One vertex in the chunk's layout: position, then with bump normal, tangent and binormal.
void WriteVertex(float* out, const FootVertex& v, const float frame[3][3]) {
    *out++ = v.x, *out++ = v.y, *out++ = v.z;
    if (TheFootState().bump)
        for (int k = 0; k < 3; ++k)
            for (int i = 0; i < 3; ++i)
                *out++ = frame[k][i];
    *out++ = v.u, *out++ = v.v;
}

// Frees the oldest prints until the new ones fit, then writes them at the ring position.
void StoreInRing(FootChunk* chunk, const float frame[3][3], std::vector<uint16_t>* slot) {
    FootState& f = TheFootState();
    const auto count = uint32_t(f.buffer.size());
    // The first print that no longer fits fixes the ring at the vertices in use. They are all live
    // then, so nothing is free yet.
    if (!chunk->ringSize) {
        chunk->ringSize = chunk->used;
        chunk->ringPos = 0;
        chunk->free = 0;
    }
    ASSERT(count < chunk->ringSize);
    size_t dropIndices = 0, dropped = 0;
    // Whole prints are retired, never parts. With nothing free, oldest prints of 4 and 12 vertices
    // and a new one of 10, both go: 16 slots come free, 10 are filled and 6 stay free for the next
    // print.
    while (chunk->free < count && dropped < chunk->fifo.size()) {
        chunk->free += chunk->fifo[dropped].second;
        dropIndices += chunk->fifo[dropped].first;
        ++dropped;
    }
    chunk->fifo.erase(chunk->fifo.begin(), chunk->fifo.begin() + ptrdiff_t(dropped));
    chunk->indices.erase(chunk->indices.begin(), chunk->indices.begin() + ptrdiff_t(dropIndices));
    // Cannot wrap below zero: Store lets in just prints smaller than the ring, and retiring them
    // all would free the whole ring.
    chunk->free -= count;
    for (uint32_t i = 0; i < count; ++i) {
        ASSERT(chunk->ringPos < chunk->ringSize);
        (*slot)[i] = uint16_t(chunk->ringPos);
        WriteVertex(&chunk->vertices[size_t(chunk->ringPos) * Stride()], f.buffer[i], frame);
        // A print may wrap past the end of the ring, which is why its indices go through slot
        // instead of a base offset.
        chunk->ringPos = (chunk->ringPos + 1) % chunk->ringSize;
    }
}

// Sends the chunk's whole vertex and index arrays again after each stored print, together with a
// bounding box made of the map square and the recorded heights.
void Upload(FootChunk* chunk) {
    if (!chunk->dynaset)
        return;
    const uint32_t count = chunk->ringSize ? chunk->ringSize : chunk->used;
    void* vertices = GrDynasetLockVertices(chunk->dynaset, count);
    std::copy(chunk->vertices.begin(), chunk->vertices.begin() + ptrdiff_t(count) * Stride(),
              static_cast<float*>(vertices));
    const float x = float(chunk->x) * FOOT_CHUNK_SIZE, y = float(chunk->y) * FOOT_CHUNK_SIZE;
    const float min[3] = {x, y, chunk->zMin},
                max[3] = {x + FOOT_CHUNK_SIZE, y + FOOT_CHUNK_SIZE, chunk->zMax};
    GrDynasetUnlockVertices(chunk->dynaset, min, max);
    GrDynasetSetIndices(chunk->dynaset, uint32_t(chunk->indices.size()), chunk->indices.data());
}

void Store(FootChunk* chunk, const float position[3], const float frame[3][3]) {
    FootState& f = TheFootState();
    const auto count = uint32_t(f.buffer.size());
    std::vector<uint16_t> slot(count);
    // Once the ring size is set, the chunk does not grow again.
    const bool grows = !chunk->ringSize && chunk->used + count <= FOOT_CHUNK_VERTICES;
    // A print larger than the chunk's ring could never be stored: skipped, not fatal.
    if (!grows && count >= (chunk->ringSize ? chunk->ringSize : chunk->used)) {
        LogMsgA(2, "AgentView: a footprint of %u vertices does not fit its chunk", count);
        return;
    }
    // The height range just widens; retiring prints does not narrow it.
    chunk->zMin = std::min(chunk->zMin, position[2] - 7);
    chunk->zMax = std::max(chunk->zMax, position[2] + 7);
    if (grows) {
        chunk->vertices.resize(size_t(chunk->used + count) * Stride());
        for (uint32_t i = 0; i < count; ++i) {
            slot[i] = uint16_t(chunk->used + i);
            WriteVertex(&chunk->vertices[size_t(slot[i]) * Stride()], f.buffer[i], frame);
        }
        chunk->used += count;
    } else {
        StoreInRing(chunk, frame, &slot);
    }
    uint32_t indexCount = 0;
    for (const FootPoly& poly : f.polys) {
        // Each polygon becomes a fan around its first corner: five corners give (0,1,2), (0,2,3)
        // and (0,3,4), nine indices. Fewer than three corners give none.
        for (size_t k = 1; poly.size() >= 3 && k + 1 < poly.size(); ++k) {
            chunk->indices.insert(chunk->indices.end(),
                                  {slot[poly[0]], slot[poly[k]], slot[poly[k + 1]]});
            indexCount += 3;
        }
    }
    // StoreInRing later retires this print by these two counts, so they must match what was just
    // appended.
    chunk->fifo.emplace_back(indexCount, count);
    Upload(chunk);
}

// Refuses a print that could reach past the map's edge, one made without a material, one too close
// to the last and one off plane 0.
bool Accepted(const AgentPoint& point, const float position[3], float size) {
    FootState& f = TheFootState();
    const float half = 7 * size;
    float rect[4];
    AvGround().getRect(rect);
    if (position[0] - half < rect[0] || position[1] - half < rect[1] ||
        position[0] + half > rect[2] || position[1] + half > rect[3] || !f.material)
        return false;
    float distance = 0;
    for (int i = 0; i < 3; ++i)
        distance += (position[i] - f.last[i]) * (position[i] - f.last[i]);
    // The last position starts at infinity, so the first print passes this test.
    if (distance < FOOT_SPACING_SQ)
        return false;
    // Updated before the plane test here and the surface test in FootprintAdd, so a step refused
    // by either still counts for the spacing of the next.
    for (int i = 0; i < 3; ++i)
        f.last[i] = position[i];
    return point.plane == 0;
}

void BuildTrail() {
    FootState& f = TheFootState();
    AvGround().getRect(f.trailRect);
    f.trail.clear();
    f.trailWidth = f.trailHeight = 0;
    // An empty or inverted map rectangle leaves the trail empty, and TrailAdd then does nothing.
    if (!(f.trailRect[0] < f.trailRect[2] && f.trailRect[1] < f.trailRect[3]))
        return;
    // The added cell covers the remainder the cast cuts off: 2.5 cells of width give 3, and
    // exactly 2 also give 3.
    f.trailWidth = uint32_t((f.trailRect[2] - f.trailRect[0]) / TRAIL_CELL_SIZE) + 1;
    f.trailHeight = uint32_t((f.trailRect[3] - f.trailRect[1]) / TRAIL_CELL_SIZE) + 1;
    f.trail.assign(size_t(f.trailWidth) * f.trailHeight, 0);
}

HandleRec* PrintTexture(uint32_t fileId) {
    char16_t name[FILE_ID_PATH_CHARS];
    FileIdToPath(fileId, name);
    return GrTextureCreateFromFile(name, FOOT_TEXTURE_FLAGS);
}

bool DeviceTakesBump() {
    uint32_t caps = 0;
    GrDeviceGetCaps(0, 0, &caps); // the current device's
    return (caps & FOOT_CAPS_BUMP) == FOOT_CAPS_BUMP && !(caps & FOOT_CAPS_PROGRAMS);
}

HandleRec* BumpMaterial() {
    HandleRec* texture = PrintTexture(FOOT_TEXTURE_BUMP);
    uint32_t bytes = 0;
    const uint8_t* data = AvFootShaderDataGet(&bytes);
    HandleRec* material =
        GrMaterialCreateFromShaderData(bytes, data, 1, &texture, 0, nullptr, FOOT_MATERIAL_FLAGS);
    // This function's texture handle is closed whether or not the material was made.
    HandleCloseIfOpen(texture);
    return material;
}

HandleRec* PlainMaterial() {
    HandleRec* texture = PrintTexture(FOOT_TEXTURE_PLAIN);
    const uint32_t op = 14, texFlags = 384;
    const int32_t texArray = 0;
    const uint32_t transform = 0;
    HandleRec* material = GrMaterialCreate(1, &texture, &op, &texFlags, &texArray, &transform,
                                           FOOT_MATERIAL_FLAGS, 4);
    HandleCloseIfOpen(texture);
    return material;
}

// Settles the bump flag before any chunk exists, since vertex format, stride and texture row
// depend on it. If the bump material is refused, the flag is lowered and the plain one is used.
void MakeMaterial() {
    FootState& f = TheFootState();
    f.bump = DeviceTakesBump();
    f.material = f.bump ? BumpMaterial() : nullptr;
    if (f.bump && !f.material) {
        LogMsgA(2, "AgentView: the bump-mapped footprint material was refused");
        f.bump = false;
    }
    if (!f.bump)
        f.material = PlainMaterial();
}

} // namespace

void FootprintInit() {
    FootState& f = TheFootState();
    MakeMaterial();
    f.planes.reserve(16);
    f.polys.reserve(16);
    for (float& v : f.last)
        v = INFINITY;
    BuildTrail();
}

// Closes the handles before the state is reset, which would otherwise lose them. The reset also
// clears the material, so later prints are refused until the next FootprintInit.
void FootprintShutdown() {
    FootState& f = TheFootState();
    for (FootChunk& chunk : f.chunks)
        CloseChunk(&chunk);
    HandleCloseIfOpen(f.material);
    f = FootState();
}

void FootprintAdd(const AgentPoint& point, const float position[3], const float facing[2],
                  float size, uint32_t foot) {
    FootState& f = TheFootState();
    if (!Accepted(point, position, size))
        return;
    const uint32_t code = AvGround().groundType({point.x, point.y, point.plane, 0});
    if (Excluded(code))
        return;
    uint32_t row;
    float scale;
    SurfaceRow(code, f.bump, &row, &scale);
    // The print's centre chooses the chunk, even if a corner reaches into the next square.
    // Rounding down rather than towards zero keeps squares on both sides of the origin apart: -0.5
    // goes to -1, not 0.
    FootChunk* chunk = FindChunk(int32_t(std::floor(position[0] / FOOT_CHUNK_SIZE)),
                                 int32_t(std::floor(position[1] / FOOT_CHUNK_SIZE)));

    float n[3] = {0, 0, -1};
    AvGround().normal({point.x, point.y, point.plane, 0}, 0, n);
    const float ahead[3] = {facing[0], facing[1], 0};
    float inGround[3], v[3], s[3], l[3];
    // Two cross products lay the facing direction into the ground's plane. Facing (1, 0, 0) on
    // level ground with normal (0, 0, -1) gives (0, 1, 0), then (1, 0, 0) again. On a slope the
    // result comes out shorter, hence the normalizing.
    Cross(ahead, n, inGround);
    Cross(n, inGround, v);
    Normalize(v);
    Cross(n, v, s);
    // These are half extents: at size 1 the print is 7 units wide and 14 long.
    for (int i = 0; i < 3; ++i)
        s[i] *= 3.5f * size, l[i] = 7 * size * v[i];

    // The atlas has four columns: feet 0 and 1 use the right half, others the left, and a random
    // bit picks one of two prints there. Foot 1 with the bit set gets 0.75 to 1.0, swapped to
    // mirror it.
    float u0 = 0.25f * float(RandomGetU32() & 1) + (foot < 2 ? 0.5f : 0.0f), u1 = u0 + 0.25f;
    const bool mirrored = foot == 1 || foot == 3;
    if (mirrored)
        std::swap(u0, u1);
    const float vA = row == 1 ? 0.5f : 0.0f, vB = vA + 0.5f;
    f.buffer.clear();
    // One polygon over the four corners pushed below; Cut divides it further.
    f.polys.assign(1, {0, 1, 2, 3});
    const float signs[4][2] = {{-1, 1}, {1, 1}, {1, -1}, {-1, -1}};
    const float us[4] = {u0, u1, u1, u0}, vs[4] = {vA, vA, vB, vB};
    for (int c = 0; c < 4; ++c) {
        const float x = position[0] + signs[c][0] * s[0] + signs[c][1] * l[0];
        const float y = position[1] + signs[c][0] * s[1] + signs[c][1] * l[1];
        f.buffer.push_back({x, y, GroundZ(x, y), us[c], vs[c]});
    }
    // Has to come before Store, which reads the corners and polygons that the cutting leaves.
    Cut();
    float frame[3][3];
    // The normal, then the directions in which u and v grow. Mirroring reverses u, so the tangent
    // changes sign too; v grows from toe to heel, hence the minus. The surface's scale stretches
    // these two but not the normal.
    for (int i = 0; i < 3; ++i) {
        frame[0][i] = n[i];
        frame[1][i] = (mirrored ? -s[i] : s[i]) * scale;
        frame[2][i] = -l[i] * scale;
    }
    Store(chunk, position, frame);
}

void FootprintCollect(TArray<HandleRec*>* drawList) {
    FootState& f = TheFootState();
    const float* eye = AvCameraGetEye();
    const auto cx = int32_t(std::floor(eye[0] / FOOT_CHUNK_SIZE)),
               cy = int32_t(std::floor(eye[1] / FOOT_CHUNK_SIZE));
    for (int32_t dy = -1; dy <= 1; ++dy)
        for (int32_t dx = -1; dx <= 1; ++dx) {
            // Looked up directly, not through FindChunk, so that merely looking at a square does
            // not create a chunk for it.
            auto it = f.byKey.find(Key(cx + dx, cy + dy));
            if (it == f.byKey.end())
                continue;
            // Chunks near the camera become most recent, which keeps them from being the next
            // evicted.
            f.chunks.splice(f.chunks.end(), f.chunks, it->second);
            if (HandleRec* model = it->second->model)
                drawList->Add(model);
        }
}

void TrailAdd(const float point[2]) {
    FootState& f = TheFootState();
    const float* r = f.trailRect;
    if (f.trail.empty() ||
        !(r[0] <= point[0] && point[0] < r[2] && r[1] <= point[1] && point[1] < r[3]))
        return;
    const float fx = (point[0] - r[0]) / TRAIL_CELL_SIZE, fy = (point[1] - r[1]) / TRAIL_CELL_SIZE;
    const auto cx = int32_t(std::floor(fx)), cy = int32_t(std::floor(fy));
    if (cx < 0 || cy < 0 || uint32_t(cx) >= f.trailWidth || uint32_t(cy) >= f.trailHeight)
        return;
    uint16_t& cell = f.trail[size_t(cy) * f.trailWidth + uint32_t(cx)];
    // The first point in a cell stays.
    if (cell)
        return;
    // Drops a point closer than one cell size to a stored one. The neighbouring cells suffice,
    // because a point beyond them is at least a full cell away.
    for (int32_t y = std::max(cy - 1, 0); y <= std::min(cy + 1, int32_t(f.trailHeight) - 1); ++y)
        for (int32_t x = std::max(cx - 1, 0); x <= std::min(cx + 1, int32_t(f.trailWidth) - 1);
             ++x) {
            const uint16_t near = f.trail[size_t(y) * f.trailWidth + uint32_t(x)];
            if (!near)
                continue;
            const float px = r[0] + (float(x) + float(near & 63) / 63) * TRAIL_CELL_SIZE;
            const float py = r[1] + (float(y) + float(near >> 6 & 63) / 63) * TRAIL_CELL_SIZE;
            const float dx = px - point[0], dy = py - point[1];
            if (dx * dx + dy * dy < TRAIL_CELL_SIZE * TRAIL_CELL_SIZE)
                return;
        }
    // The place within the cell is kept in six bits per axis. Fractions 0.5 and 0.25 give 31 and
    // 15, packed as 15 << 6 | 31 = 991 plus the used bit, which marks the cell as taken even when
    // both fractions are 0.
    const auto sx = uint16_t(std::floor((fx - float(cx)) * 63));
    const auto sy = uint16_t(std::floor((fy - float(cy)) * 63));
    cell = uint16_t(TRAIL_CELL_USED | sy << 6 | sx);
}

// The cells lie row by row and the pointer leads into the state's own array, so it goes stale when
// the trail is rebuilt or shut down.
const uint16_t* FootprintGetTrail(uint32_t* width, uint32_t* height) {
    *width = TheFootState().trailWidth;
    *height = TheFootState().trailHeight;
    return TheFootState().trail.empty() ? nullptr : TheFootState().trail.data();
}

uint32_t FootprintGetChunkCount() {
    return uint32_t(TheFootState().chunks.size());
}

// Index 0 is the most recently used chunk. Prints and FootprintCollect reorder the list, so an
// index may name another chunk later. Past the end, info is left untouched.
bool FootprintGetChunk(uint32_t index, FootChunkInfo* info) {
    auto it = TheFootState().chunks.rbegin();
    for (uint32_t i = 0; i < index && it != TheFootState().chunks.rend(); ++i)
        ++it;
    if (it == TheFootState().chunks.rend())
        return false;
    *info = {it->x,
             it->y,
             it->ringSize ? it->ringSize : it->used,
             it->ringSize,
             uint32_t(it->fifo.size()),
             &it->vertices,
             &it->indices};
    return true;
}

// The handle stays owned by the state, which closes it in FootprintShutdown.
HandleRec* FootprintGetMaterial(bool* bump) {
    *bump = TheFootState().bump;
    return TheFootState().material;
}
