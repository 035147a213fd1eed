// Distance bands, box errors and the restricted quadtree selection of a chunk.
#include "engine/map/terrain/trnselect.h"

#include "base/os/win32/exe/errdump/errapi.h"
#include "base/rtl/rtlmath.h"
#include "engine/gr/grmatrix.h"
#include "engine/map/terrain/trnint.h"
#include "engine/map/terrain/trnlod.h"

#include <algorithm>

namespace {

// Bands start one chunk later at the qualities whose nearest band is drawn in quads.
constexpr float BAND_OFFSET[5] = {1535.69287109375f, 1535.69287109375f, 3071.69287109375f,
                                  3071.69287109375f, 3071.69287109375f};
// ChunkClassify clears these three flags together, so a chunk outside the nearest band keeps none
// of them.
constexpr uint32_t DETAIL_FLAGS =
    CHUNK_FLAG_FULL_DETAIL | CHUNK_FLAG_QUADS | CHUNK_FLAG_AWAITING_UPGRADE;
// A target size never exceeds a chunk; larger tolerances change nothing.
constexpr float TOLERANCE_CAP = 1024.0f;

// The column or row may equal CHUNK_SIZE. That reads the first cell of the next chunk, so
// neighbouring chunks see the same heights along their shared edge.
float Height(const TerrainObject* terrain, uint32_t cx, uint32_t cy, uint32_t col, uint32_t row) {
    return terrain->mapMgr.heights.Cell(cx * CHUNK_SIZE + col, cy * CHUNK_SIZE + row);
}

float IntervalDistance(float value, float low, float high) {
    if (value < low)
        return low - value;
    return value > high ? value - high : 0.0f;
}

// The size the tolerance asks for: the smallest power of two above floor(t).
uint32_t TargetSize(float t) {
    t = std::min(std::max(t, 0.0f), TOLERANCE_CAP);
    // The added 1 keeps the argument above zero. A t of 0 gives 1 and size 1; a t of 5.3 gives 2 *
    // 5 + 1 = 11, whose highest bit is 3, and size 8.
    return 1u << MathHighBitPos(2 * MathFloorToUnsigned(t) + 1);
}

// Keeps a coarser box while its four children's errors stay within the slack of its own.
uint32_t Coarsen(const uint8_t* errors, uint32_t box, uint32_t size, uint32_t target) {
    // Children of box p are 4p + 1 to 4p + 4. The walk follows first children down to the target
    // size: from box 0 at size 32 to target 8 it goes 0, 1, 5.
    uint32_t p = box;
    for (uint32_t s = size; s > target; s /= 2)
        p = 4 * p + 1;
    uint32_t c = target;
    while (c < size) {
        uint32_t parentError = errors[(p - 1) / 4];
        bool merge = true;
        // Here p is the first of four siblings, because the descent took first children only and
        // the climb retraces it.
        for (uint32_t sibling = p; sibling < p + 4 && merge; ++sibling) {
            // Boxes of size 1 have no entry in the error field, so they count as 0 and their index
            // must not be read. With a parent of 10, a child of 4 leaves 6 and merges, while a
            // child of 11 wraps to a huge value and does not.
            uint32_t e = c == 1 ? 0 : errors[sibling];
            // Taken unsigned: a child worse than its parent is never merged.
            merge = float(parentError - e) <= CHUNK_COARSEN_SLACK;
        }
        if (!merge)
            break;
        c *= 2;
        p = (p - 1) / 4;
    }
    // The result lies between target and size; only a result equal to size means the box may stay
    // whole.
    return c;
}

} // namespace

// The box is cut along the diagonal from its top-right to its bottom-left corner. Every grid point
// is measured against the plane of its own triangle, and the squared distances are summed.
uint8_t BoxError(const TerrainObject* terrain, uint32_t cx, uint32_t cy, uint32_t bx, uint32_t by,
                 uint32_t s, float worldSize) {
    const float p0[3] = {0, 0, Height(terrain, cx, cy, bx, by)};
    const float p1[3] = {worldSize, 0, Height(terrain, cx, cy, bx + s, by)};
    const float p2[3] = {0, -worldSize, Height(terrain, cx, cy, bx, by + s)};
    const float p3[3] = {worldSize, -worldSize, Height(terrain, cx, cy, bx + s, by + s)};
    float planes[2][4];
    GrPlaneFromPoints(planes[0], p0, p1, p2);
    GrPlaneFromPoints(planes[1], p2, p1, p3);
    float sum = 0;
    for (uint32_t j = 0; j <= s; ++j)
        for (uint32_t i = 0; i <= s; ++i) {
            // Points on the diagonal belong to both planes, so either choice works. Rows run
            // towards negative y, hence the subtracted second term.
            const float* plane = planes[i + j <= s ? 0 : 1];
            float d = plane[0] * XY_DIST * float(i) - plane[1] * XY_DIST * float(j) +
                      plane[2] * Height(terrain, cx, cy, bx + i, by + j) + plane[3];
            sum += d * d;
        }
    // A NaN sum fails this comparison as well and gives 0.
    if (!(sum > 0))
        return 0;
    // Dividing by the full point count makes one bump weigh more in a small box: a distance of 100
    // at a single point gives 400 / 9, about 44, at size 2 but rounds to 0 at size 32.
    float error = 4.0f * MathFastSqrt(sum) * MathFastRecip(float((s + 1) * (s + 1)));
    // Heights come from the map file: a wild one must not leave the rounding's range.
    if (!(error < 255.0f))
        return 255;
    return uint8_t(std::min(255u, MathRoundToUnsigned(error)));
}

void ChunkComputeErrors(const TerrainObject* terrain, uint32_t cx, uint32_t cy, uint8_t* errors) {
    const TrnLodTables& t = TrnLodGet();
    for (uint32_t i = 0; i < TRN_SPLIT_BOXES; ++i) {
        uint32_t s = t.boxSize[i];
        errors[i] =
            BoxError(terrain, cx, cy, t.boxPos[i][0], t.boxPos[i][1], s, float(s) * XY_DIST);
    }
}

// The larger of the two horizontal distances picks the band; camera height plays no part. The
// flags left by the previous call decide whether a rebuild is due.
uint32_t ChunkClassify(const TerrainObject* terrain, TerrainChunk* chunk, const float camera[3]) {
    float dx = IntervalDistance(camera[0], chunk->corner[0], chunk->corner[0] + CHUNK_WORLD_SIZE);
    // The corner is the chunk's top-left one, so the chunk extends downwards in y from it.
    float dy = IntervalDistance(camera[1], chunk->corner[1] - CHUNK_WORLD_SIZE, chunk->corner[1]);
    float d = std::max(dx, dy) * TerrainGetLodScale();
    chunk->distance = d;
    uint32_t q = std::min(terrain->texturing.texQuality, 4u);
    uint32_t band = 0;
    if (d > 0) {
        float beyond = std::max(0.0f, d - BAND_OFFSET[q]) / CHUNK_WORLD_SIZE;
        // Testing for 3 first keeps a huge quotient away from the integer conversion. At quality 0
        // and distance 4608 the quotient is just over 1, which rounds up to band 2.
        band = beyond >= 3 ? 3 : std::min(3u, MathCeilToUnsigned(beyond));
    }
    uint32_t old = chunk->band;
    chunk->band = band;
    bool wasFull = chunk->flags & CHUNK_FLAG_FULL_DETAIL;
    // The two lowest qualities never use quads, and a band change asks only for new textures.
    if (q < 2) {
        chunk->flags &= ~DETAIL_FLAGS;
        if (!band)
            chunk->flags |= CHUNK_FLAG_FULL_DETAIL;
        return band != old ? CHUNK_CLASSIFY_RETEXTURE : 0;
    }
    if (!band) {
        // The upgrade is requested only on entering quads; later calls leave that flag as they
        // find it.
        if (!(chunk->flags & CHUNK_FLAG_QUADS))
            chunk->flags |= CHUNK_FLAG_AWAITING_UPGRADE;
        chunk->flags |= CHUNK_FLAG_FULL_DETAIL | CHUNK_FLAG_QUADS;
        return wasFull ? 0 : CHUNK_CLASSIFY_REBUILD;
    }
    chunk->flags &= ~DETAIL_FLAGS;
    // Leaving full detail takes precedence over the band change, so a rebuild is reported alone.
    if (wasFull)
        return CHUNK_CLASSIFY_REBUILD;
    return band != old ? CHUNK_CLASSIFY_RETEXTURE : 0;
}

// At scale 1 and distance 5000 the second term is 62.5, giving 5062.5 / 5000 = 1.0125.
float LodTolerance(const float camera[3], const float point[3]) {
    float dx = camera[0] - point[0], dy = camera[1] - point[1], dz = camera[2] - point[2];
    float squared = dx * dx + dy * dy + dz * dz;
    float e = squared > 0 ? MathFastSqrt(squared) : 0.0f;
    // The squared distance squared: the second term grows with the fourth power.
    return (e + 1e-13f * (squared * squared)) * MathFastRecip(TerrainGetLodScale() * 5000.0f);
}

ChunkSelection ChunkSelectBoxes(TerrainChunk* chunk, const float camera[3]) {
    const TrnLodTables& t = TrnLodGet();
    const float x0 = chunk->corner[0], y0 = chunk->corner[1];
    const float x1 = x0 + CHUNK_WORLD_SIZE, y1 = y0 - CHUNK_WORLD_SIZE;
    const float* h = chunk->cornerHeights; // top-left, top-right, bottom-left, bottom-right
    const float tl[3] = {x0, y0, h[0]}, tr[3] = {x1, y0, h[1]};
    const float br[3] = {x1, y1, h[3]}, bl[3] = {x0, y1, h[2]};
    const float tTL = LodTolerance(camera, tl), tTR = LodTolerance(camera, tr);
    const float tBR = LodTolerance(camera, br), tBL = LodTolerance(camera, bl);
    ChunkBoxMap& a = chunk->boxMapA;
    const ChunkBoxMap& b = chunk->boxMapB;
    a.Reset();
    ChunkSelection result = {0, false};
    // Replacing one box by four adds three entries a level, so pushes at sizes 32, 16, 8 and 4
    // reach at most 13.
    uint32_t stack[4 * 5 + 1];
    uint32_t depth = 0;
    stack[depth++] = 0;
    while (depth) {
        uint32_t i = stack[--depth];
        uint32_t size = t.boxSize[i];
        ASSERTMSG(size >= 2, "boxSize >= 2");
        // The four corner tolerances are interpolated at the box's top-left corner. An
        // interpolated 6.6 becomes 4.4 after scaling and asks for size 8.
        float u = float(t.boxPos[i][0]) / CHUNK_SIZE, v = float(t.boxPos[i][1]) / CHUNK_SIZE;
        float top = tTL + u * (tTR - tTL), bottom = tBL + u * (tBR - tBL);
        float tolerance = (top + v * (bottom - top)) * 0.6666667f;
        uint32_t c = Coarsen(chunk->errorField, i, size, std::min(TargetSize(tolerance), size));
        // A large error overrides both distance and merging, but splits by one level only; the
        // children are then judged on their own.
        if (c == size && chunk->errorField[i] > CHUNK_ERROR_FORCES_SPLIT)
            c = size / 2;
        if (c < size) {
            if (!a.IsSplit(i))
                a.Split(i);
            // A box split in both maps adds nothing here, since any difference lies further down
            // and is found when its children are visited.
            if (!b.IsSplit(i))
                result.edgeMask |= t.edgeMask[i];
            // Children of a size-2 box are single cells without table entries, so they must not be
            // pushed.
            if (size > 2)
                for (uint32_t k = 4; k >= 1; --k)
                    stack[depth++] = 4 * i + k;
        } else if (b.IsSplit(i)) {
            // The box was split before and is now whole. Its own mask stands for everything below
            // it, as the descent stops here.
            result.edgeMask |= t.edgeMask[i];
        }
    }
    result.changed = !(a == b);
    return result;
}

void ChunkPredecimate(TerrainChunk* chunk, const float camera[3], TArray<ChunkCoord>* triangulate) {
    ChunkBoxMap& a = chunk->boxMapA;
    ChunkBoxMap& b = chunk->boxMapB;
    // The old selection must be saved before A is rebuilt, because both branches compare against
    // B.
    b.CopyFrom(&a);
    ChunkSelection selection;
    if (chunk->flags & CHUNK_FLAG_FULL_DETAIL) {
        a.SplitAll();
        selection.changed = a.Signature() != b.Signature();
        selection.edgeMask = selection.changed ? 15 : 0;
    } else {
        selection = ChunkSelectBoxes(chunk, camera);
    }
    ASSERTMSG(!chunk->splitsToBeSent, "!m_splitsToBeSent");
    // The request is used up here and forces triangulation even when the boxes are the same.
    if (chunk->flags & CHUNK_FLAG_RETRIANGULATE) {
        chunk->flags &= ~CHUNK_FLAG_RETRIANGULATE;
        selection.changed = true;
    }
    // A chunk without triangles involves its neighbours on all four sides, whatever the comparison
    // found.
    if (chunk->flags & CHUNK_FLAG_UNTRIANGULATED)
        selection.edgeMask = 15;
    if (selection.changed) {
        // The present triangle bits belong to B until the chunk is triangulated again.
        chunk->current = &b;
        // The flag marks a chunk as already listed, which keeps duplicates out of the list.
        if (!(chunk->flags & CHUNK_FLAG_AWAITING_TRIANGULATION)) {
            chunk->flags |= CHUNK_FLAG_AWAITING_TRIANGULATION;
            triangulate->Add({chunk->x, chunk->y});
        }
    } else {
        a.TakeList(&b);
    }
    for (uint32_t d = 0; d < 4; ++d) {
        if (!(selection.edgeMask & TRN_EDGE_MASK[d]))
            continue;
        TerrainChunk* n = chunk->neighbours[d];
        // Neighbours that are not built are passed over, and those already waiting are in line for
        // the same work.
        if (!n || !(n->flags & CHUNK_FLAG_BUILT) || (n->flags & CHUNK_FLAG_AWAITING_TRIANGULATION))
            continue;
        n->flags |= CHUNK_FLAG_AWAITING_TRIANGULATION;
        triangulate->Add({n->x, n->y});
    }
}
