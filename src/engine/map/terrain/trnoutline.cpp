// The outline debug model of a chunk.
#include "engine/map/terrain/trnoutline.h"

#include "base/rtl/handle.h"
#include "engine/gr/grapi.h"
#include "engine/gr/grbuild.h"
#include "engine/gr/grgeoset.h"
#include "engine/gr/grmaterial.h"
#include "engine/gr/grmodel.h"
#include "engine/map/terrain/trnint.h"

namespace {

constexpr uint32_t OUTLINE_TEX_OP = 7;
constexpr uint32_t OUTLINE_MATERIAL_FLAGS = 192; // no culling: seen from either side
// Four triangles per step over six vertices: 0..3 are the outer corners, 4 and 5 the ends of the
// ground line. The first two triangles fill the strip on the side of 1 and 2, the last two the
// side of 0 and 3.
constexpr uint16_t STEP_INDICES[12] = {4, 2, 1, 4, 5, 2, 4, 3, 5, 4, 0, 3};

HandleRec* Material(uint32_t color) {
    HandleRec* texture = GrTextureCreateColor(color);
    uint32_t op = OUTLINE_TEX_OP, layerFlags = 0;
    HandleRec* material = GrMaterialCreate(1, &texture, &op, &layerFlags, nullptr, nullptr,
                                           OUTLINE_MATERIAL_FLAGS, 0);
    HandleClose(texture);
    return material;
}

HandleRec* Geoset(const TArray<float>& positions, const TArray<uint16_t>& indices) {
    return GrGeosetCreate(positions.Count() / 3, TRN_POSITION_FVF, positions.Ptr(), indices.Count(),
                          indices.Ptr(), 0);
}

void Put(TArray<float>* positions, float x, float y, float z) {
    float* p = positions->Grow(3);
    p[0] = x;
    p[1] = y;
    p[2] = z;
}

} // namespace

void TrnOutlineLine(const TerrainObject* terrain, uint32_t x0, uint32_t y0, bool alongX,
                    float fixed, TArray<float>* positions, TArray<uint16_t>* indices) {
    const TTiledArray2d<float>& h = terrain->mapMgr.heights;
    const float left = terrain->rect[0], top = terrain->rect[3];
    for (uint32_t k = 0; k < CHUNK_SIZE; ++k) {
        // The last step ends on sample x0 + 32 or y0 + 32, the first sample of the next chunk; the
        // map's extra sample column and row provide it for the last chunks.
        uint32_t ax = alongX ? x0 + k : x0, ay = alongX ? y0 : y0 + k;
        uint32_t bx = alongX ? ax + 1 : ax, by = alongX ? ay : ay + 1;
        float hA = h.Cell(ax, ay), hB = h.Cell(bx, by);
        // Counts what is already in positions, so a second line can be appended to the same arrays
        // with its indices running on.
        uint16_t p = uint16_t(positions->Count() / 3);
        if (alongX) {
            float xA = left + XY_DIST * float(ax), xB = left + XY_DIST * float(bx);
            Put(positions, xA, fixed + OUTLINE_WIDTH, hA - OUTLINE_RISE);
            Put(positions, xA, fixed - OUTLINE_WIDTH, hA - OUTLINE_RISE);
            Put(positions, xB, fixed - OUTLINE_WIDTH, hB - OUTLINE_RISE);
            Put(positions, xB, fixed + OUTLINE_WIDTH, hB - OUTLINE_RISE);
            Put(positions, xA, fixed, hA);
            Put(positions, xB, fixed, hB);
        } else {
            // Sample rows count downward, so world y falls as ay grows. With this corner order the
            // triangles wind opposite to the alongX ones, which the material allows because it
            // does not cull.
            float yA = top - XY_DIST * float(ay), yB = top - XY_DIST * float(by);
            Put(positions, fixed - OUTLINE_WIDTH, yA, hA - OUTLINE_RISE);
            Put(positions, fixed + OUTLINE_WIDTH, yA, hA - OUTLINE_RISE);
            Put(positions, fixed + OUTLINE_WIDTH, yB, hB - OUTLINE_RISE);
            Put(positions, fixed - OUTLINE_WIDTH, yB, hB - OUTLINE_RISE);
            Put(positions, fixed, yA, hA);
            Put(positions, fixed, yB, hB);
        }
        for (uint16_t i : STEP_INDICES)
            indices->Add(uint16_t(p + i));
    }
}

uint32_t TrnOutlineMarks(const TerrainObject* terrain, uint32_t cx, uint32_t cy) {
    const uint32_t nx = terrain->chunks.x, ny = terrain->chunks.y;
    uint32_t marks = 0;
    // The test adds 2 to cx because nx - 2 would wrap on a map one chunk wide. With 5 x 5 chunks,
    // columns 1 and 3 are marked in rows 1..3, and chunk (1, 1) gets both marks.
    if ((cx == 1 || cx + 2 == nx) && cy != 0 && cy + 1 != ny)
        marks |= OUTLINE_MARK_COLUMN;
    if ((cy == 1 || cy + 2 == ny) && cx != 0 && cx + 1 != nx)
        marks |= OUTLINE_MARK_ROW;
    return marks;
}

void TrnUpdateOutline(TerrainObject* terrain, TerrainChunk* chunk) {
    HandleRec*& model = chunk->handles[CHUNK_OUTLINE_MODEL];
    if (!terrain->outlineDebug) {
        // The slot must become null after closing, or the next call with the flag set would take
        // the closed handle for a finished model.
        HandleCloseIfOpen(model);
        model = nullptr;
        return;
    }
    // A model already built stays as it is, so heights changed since then do not show until it is
    // dropped and built again.
    if (model)
        return;
    const uint32_t sx = CHUNK_SIZE * chunk->x, sy = CHUNK_SIZE * chunk->y;
    // 16 cells of 96 units, 1536, to match the CHUNK_SIZE / 2 samples by which the marker lines
    // are moved.
    const float half = CHUNK_SIZE * XY_DIST / 2;
    HandleRec* geosets[3] = {};
    HandleRec* materials[3] = {};
    uint32_t count = 0;
    TArray<float> positions;
    TArray<uint16_t> indices;
    TrnOutlineLine(terrain, sx, sy, true, chunk->corner[1], &positions, &indices);
    TrnOutlineLine(terrain, sx, sy, false, chunk->corner[0], &positions, &indices);
    geosets[count] = Geoset(positions, indices);
    materials[count++] = Material(OUTLINE_COLOR);
    uint32_t marks = TrnOutlineMarks(terrain, chunk->x, chunk->y);
    for (uint32_t mark : {OUTLINE_MARK_ROW, OUTLINE_MARK_COLUMN}) {
        if (!(marks & mark))
            continue;
        // Emptied so that the marker's indices start at vertex 0 of its own geometry set.
        positions.Shrink(0);
        indices.Shrink(0);
        if (mark == OUTLINE_MARK_ROW)
            TrnOutlineLine(terrain, sx, sy + CHUNK_SIZE / 2, true, chunk->corner[1] - half,
                           &positions, &indices);
        else
            TrnOutlineLine(terrain, sx + CHUNK_SIZE / 2, sy, false, chunk->corner[0] + half,
                           &positions, &indices);
        geosets[count] = Geoset(positions, indices);
        materials[count++] = Material(OUTLINE_MARKER_COLOR);
    }
    model = GrModelCreate(count, geosets, materials, nullptr, nullptr);
    // The vertices are already in world coordinates, so the model is placed with an identity
    // transform.
    GrTransformIdentity(GR_TRANSFORM_WORLD);
    GrModelSetTransform(model, 0);
    for (uint32_t i = 0; i < count; ++i) {
        HandleCloseIfOpen(geosets[i]);
        HandleCloseIfOpen(materials[i]);
    }
}
