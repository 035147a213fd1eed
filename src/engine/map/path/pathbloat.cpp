// Expansion: stripped path data and the map's sources become expanded path data. Steps run
// in a fixed order and the first that fails ends the expansion; the checksum of the rebuilt
// path maps and obstacles is compared with the server's, which only marks the data out of
// sync.
#include <cmath>
#include <vector>

#include "base/rtl/bytes.h"
#include "base/rtl/crc.h"
#include "base/rtl/log.h"
#include "base/rtl/rtlmath.h"
#include "engine/map/mapapi.h"
#include "engine/map/mschunk.h"
#include "engine/map/path/pathbuild.h"
#include "engine/map/path/pathint.h"

namespace {

constexpr uint32_t STRIPPED_HEADER_BYTES = 9;
constexpr uint8_t HEADER_SIZE_BYTE = 12;
constexpr float OBSTACLE_MARGIN = 100.0f;   // a circle is filed in every cell its grown box touches
constexpr uint32_t CELL_RECORD_LIMIT = 255; // a cell's u8 count
constexpr uint32_t RECORD_LIMIT = 65535;    // the u16 record count and first indices
constexpr float GRID_SIDE_LIMIT = 65535.0f; // u16 columns and rows

// A read position in bytes the caller owns. The steps share one instance, so each must leave the
// cursor just past its own chunk.
struct Stripped {
    const uint8_t* cursor;
    const uint8_t* end;
    // Compares with what is left instead of adding to the cursor, so a huge size cannot carry the
    // pointer past the end.
    bool Fits(size_t bytes) const { return size_t(end - cursor) >= bytes; }
};

// The collected inputs of the path-map build.
struct Collected {
    TArray<IPath::IBuild::Segment> segments;
    TArray<IPath::IBuild::PortalInput> portals;
    TArray<IPath::IBuild::SeedPoint> seeds;
    TArray<uint16_t> pathableProps;
};

bool Fail(const char* what) {
    LogMsgA(2, "Path data expansion failed: %s", what);
    return false;
}

} // namespace

// Works in two passes: the first collects a list per cell, the second joins the lists into one
// array that the cells index. rect is min x, min y, max x, max y, and row 0 lies at the top edge.
// After a false return the grid may be half filled and must not be used.
bool PathObstacleGridBuild(const float rect[4], unsigned count, const PathPlacement* placements,
                           PathObstacleGrid* grid) {
    const float width = (rect[2] - rect[0]) / PATH_OBSTACLE_CELL;
    const float height = (rect[3] - rect[1]) / PATH_OBSTACLE_CELL;
    // Negated as a whole so that a NaN side fails too, as does a reversed rectangle, before the
    // conversion to unsigned below.
    if (!(width >= 0 && width <= GRID_SIDE_LIMIT && height >= 0 && height <= GRID_SIDE_LIMIT))
        return Fail("the map's rectangle does not fit the obstacle grid");
    const uint32_t columns = MathCeilToUnsigned(width), rows = MathCeilToUnsigned(height);
    std::vector<std::vector<PathObstacle>> cells(size_t(columns) * rows);
    uint32_t records = 0;
    for (unsigned i = 0; i < count; ++i) {
        const PathPlacement& p = placements[i];
        if (p.radius == 0)
            continue;
        // Placements come with the map: one that is not a circle is left out, logged.
        if (!(std::isfinite(p.x) && std::isfinite(p.y) && p.radius > 0 &&
              std::isfinite(p.radius))) {
            LogMsgA(2, "Obstacle placement skipped: (%g, %g) radius %g", double(p.x), double(p.y),
                    double(p.radius));
            continue;
        }
        const float grow = p.radius + OBSTACLE_MARGIN;
        // Clamping to the rectangle keeps the offsets below from going negative before they become
        // unsigned.
        const float x0 = std::max(p.x - grow, rect[0]), x1 = std::min(p.x + grow, rect[2]);
        const float y0 = std::max(p.y - grow, rect[1]), y1 = std::min(p.y + grow, rect[3]);
        if (!(x1 > x0 && y1 > y0))
            continue; // misses the rectangle or touches it along a line
        // The ranges are half open: floor for the first cell, ceiling for the one past the last.
        // With 1024-unit cells and rect[0] = 0, a circle at x 500 of radius 40 spans 360 to 640,
        // so c0 = floor(0.35) = 0 and c1 = ceil(0.625) = 1: one column.
        const uint32_t c0 = MathFloorToUnsigned((x0 - rect[0]) / PATH_OBSTACLE_CELL);
        const uint32_t c1 = MathCeilToUnsigned((x1 - rect[0]) / PATH_OBSTACLE_CELL);
        // Rows are measured down from the top edge, so the box's upper side y1 gives the first
        // row.
        const uint32_t r0 = MathFloorToUnsigned((rect[3] - y1) / PATH_OBSTACLE_CELL);
        const uint32_t r1 = MathCeilToUnsigned((rect[3] - y0) / PATH_OBSTACLE_CELL);
        for (uint32_t r = r0; r < r1 && r < rows; ++r) {
            for (uint32_t c = c0; c < c1 && c < columns; ++c) {
                // The true radius is kept; the margin affects the filing alone.
                cells[size_t(r) * columns + c].push_back({p.x, p.y, p.radius});
                // Counts copies, not circles: one that touches four cells uses four of the 65535.
                ++records;
            }
        }
    }
    if (records > RECORD_LIMIT)
        return Fail("more than 65535 obstacle records");
    grid->columns = columns;
    grid->rows = rows;
    grid->cells.assign(cells.size(), {0, 0});
    grid->obstacles.clear();
    for (size_t i = 0; i < cells.size(); ++i) {
        if (cells[i].size() > CELL_RECORD_LIMIT)
            return Fail("more than 255 obstacle records in one cell");
        // An empty cell gets the running position as its first index. With one record in cell 0 of
        // four, the cells are {1, 0}, {0, 1}, {0, 1}, {0, 1}.
        grid->cells[i] = {uint32_t(cells[i].size()), uint32_t(grid->obstacles.size())};
        grid->obstacles.insert(grid->obstacles.end(), cells[i].begin(), cells[i].end());
    }
    return true;
}

// The narrowing casts rely on the limits checked in PathObstacleGridBuild. A 2 x 2 grid with one
// record takes 6 + 4 * 3 + 12 = 30 bytes. These bytes enter the checksum, so their order and
// widths are fixed.
void PathObstacleGridWrite(const PathObstacleGrid& grid, TArray<uint8_t>* out) {
    StoreU16(out->Grow(2), uint16_t(grid.columns));
    StoreU16(out->Grow(2), uint16_t(grid.rows));
    StoreU16(out->Grow(2), uint16_t(grid.obstacles.size()));
    for (const PathObstacleCell& cell : grid.cells) {
        out->Add(uint8_t(cell.count));
        StoreU16(out->Grow(2), uint16_t(cell.first));
    }
    for (const PathObstacle& o : grid.obstacles) {
        StoreF32(out->Grow(4), o.x);
        StoreF32(out->Grow(4), o.y);
        StoreF32(out->Grow(4), o.radius);
    }
}

bool PathCollectSegments(uint32_t level, const float rect[4], uint32_t flags,
                         const TArray<float>& startPoints, const PathSources& sources,
                         TArray<IPath::IBuild::Segment>* segments,
                         TArray<IPath::IBuild::PortalInput>* portals,
                         TArray<IPath::IBuild::SeedPoint>* seeds, TArray<uint16_t>* pathableProps) {
    if (sources.heights.Count() != size_t(sources.columns) * sources.rows)
        return Fail("the terrain's samples do not match its size");
    const unsigned startCount = startPoints.Count() / 2;
    // The segments must be empty on entry, because the check after the trace takes any entry for a
    // traced wall. The ground's walls come before those of the collision points.
    if (!PathTraceGround(level, sources.columns, sources.rows, sources.heights.Ptr(), rect[0],
                         rect[3], flags & 1, startCount, startPoints.Ptr(),
                         sources.portalPoints.Count() / 2, sources.portalPoints.Ptr(), segments))
        return Fail("the ground does not trace");
    // A terrain that traces no wall comes from the map's data: the expansion fails.
    if (!segments->Count())
        return Fail("the ground traces no wall");
    for (unsigned i = 0; i < startCount; ++i) {
        IPath::IBuild::SeedPoint seed;
        if (!PathStartPointSeed(startPoints[2 * i], startPoints[2 * i + 1], &seed))
            return Fail("a start point lies out of range");
        seeds->Add(seed);
    }
    const TArray<PathCollisionPoint>& points = sources.points;
    unsigned firstPortal = 0;
    for (unsigned i = 0; i < points.Count(); ++i) {
        const PathCollisionPoint& record = points[i];
        // A change of plane moves firstPortal up to the next portal to be added, so PathAddSegment
        // is told where the current plane's portals begin. This needs the records grouped by
        // plane.
        if (i == 0 || record.plane != points[i - 1].plane)
            firstPortal = portals->Count();
        if (record.flags & PATH_POINT_SEED) {
            seeds->Add({double(record.x), double(record.y), record.plane});
            continue;
        }
        // The last point of a polyline already served as the far end of the wall before it. Five
        // points, the fifth flagged, make four walls.
        if (record.flags & PATH_POINT_END)
            continue;
        // The props' data may end a polyline without its end flag: the last point then
        // has no next one and makes no wall.
        if (i + 1 == points.Count()) {
            LogMsgA(2, "Path polyline at (%g, %g) has no end", double(record.x), double(record.y));
            break;
        }
        PathAddSegment(record, points[i + 1], firstPortal, segments, portals);
    }
    pathableProps->Append(sources.pathableProps.Ptr(), sources.pathableProps.Count());
    return true;
}

namespace {

// The length test comes first, since the loads in the same condition need those bytes. The single
// size byte becomes a u32 on output, so the expanded header takes 12 bytes.
bool ReadHeader(Stripped* in, TArray<uint8_t>* dest) {
    if (!in->Fits(STRIPPED_HEADER_BYTES) || LoadU32(in->cursor) != PATH_MAGIC ||
        in->cursor[4] != HEADER_SIZE_BYTE)
        return Fail("header");
    const uint32_t sequence = LoadU32(in->cursor + 5);
    in->cursor += STRIPPED_HEADER_BYTES;
    StoreU32(dest->Grow(4), PATH_MAGIC);
    StoreU32(dest->Grow(4), PATH_HEADER_SIZE);
    StoreU32(dest->Grow(4), sequence);
    return true;
}

// In the stripped form the count directly follows the chunk's tag, with no length in between, so
// the size has to be worked out from the count.
bool ReadStartPoints(Stripped* in, TArray<float>* points, TArray<uint8_t>* dest) {
    if (!MsChunkRead(MAP_STAGE_STRIP, &in->cursor, in->end, PATH_CHUNK_START_POINTS, nullptr) ||
        !in->Fits(2))
        return Fail("start points");
    const uint32_t count = LoadU16(in->cursor);
    in->cursor += 2;
    // Checked once for the whole run of 8-byte points, so the loop can load without further tests.
    if (!in->Fits(size_t(count) * 8))
        return Fail("start points run past the data");
    uint32_t lengthPos = 0;
    // The size is known beforehand: a u16 count and two floats a point, so 3 points give 26 bytes.
    MsChunkBegin(MAP_STAGE_BLOAT, PATH_CHUNK_START_POINTS, 2 + 8 * count, &lengthPos, dest);
    StoreU16(dest->Grow(2), uint16_t(count));
    for (uint32_t i = 0; i < 2 * count; ++i) {
        points->Add(LoadF32(in->cursor));
        StoreF32(dest->Grow(4), points->Top()[0]);
        in->cursor += 4;
    }
    MsChunkEnd(MAP_STAGE_BLOAT, lengthPos, dest);
    return true;
}

// A chunk whose body is checksummed: its CRC-32 goes into the accumulator.
template <class Write>
bool ChecksummedChunk(uint32_t tag, TArray<uint8_t>* dest, uint32_t* sum, Write write) {
    uint32_t lengthPos = 0;
    MsChunkBegin(MAP_STAGE_BLOAT, tag, 0, &lengthPos, dest);
    // An offset and not a pointer, because writing the body can move the array's storage.
    const unsigned body = dest->Count();
    // On failure the chunk is left open and the sum untouched, so the caller must give up on dest.
    if (!write())
        return false;
    *sum ^= Crc32(0, dest->Ptr() + body, dest->Count() - body);
    // The CRC covers the body without tag or length. Combined by XOR from zero, the sum ends as
    // the CRC of the maps XOR that of the obstacles.
    MsChunkEnd(MAP_STAGE_BLOAT, lengthPos, dest);
    return true;
}

bool WriteProps(const TArray<uint16_t>& props, TArray<uint8_t>* dest) {
    if (props.Count() > 0xFFFF)
        return Fail("more than 65535 pathable props");
    uint32_t lengthPos = 0;
    // The prop list takes no part in the checksum. Two props give a body of 6 bytes.
    MsChunkBegin(MAP_STAGE_BLOAT, PATH_CHUNK_PROPS, 2 + 2 * props.Count(), &lengthPos, dest);
    StoreU16(dest->Grow(2), uint16_t(props.Count()));
    for (uint16_t prop : props)
        StoreU16(dest->Grow(2), prop);
    MsChunkEnd(MAP_STAGE_BLOAT, lengthPos, dest);
    return true;
}

bool ReadChecksum(Stripped* in, uint32_t sum, TArray<uint8_t>* dest) {
    if (!MsChunkRead(MAP_STAGE_STRIP, &in->cursor, in->end, PATH_CHUNK_CHECKSUM, nullptr) ||
        !in->Fits(5))
        return Fail("checksum");
    const uint32_t reference = LoadU32(in->cursor);
    // Steps over the reference and one more byte whose value is not used: the flag is worked out
    // afresh below.
    in->cursor += 5;
    uint32_t lengthPos = 0;
    MsChunkBegin(MAP_STAGE_BLOAT, PATH_CHUNK_CHECKSUM, 5, &lengthPos, dest);
    StoreU32(dest->Grow(4), reference);
    dest->Add(reference != sum ? 1 : 0);
    MsChunkEnd(MAP_STAGE_BLOAT, lengthPos, dest);
    return true;
}

bool ReadEnd(Stripped* in, TArray<uint8_t>* dest) {
    if (!MsChunkRead(MAP_STAGE_STRIP, &in->cursor, in->end, PATH_CHUNK_END, nullptr))
        return Fail("end");
    uint32_t lengthPos = 0;
    MsChunkBegin(MAP_STAGE_BLOAT, PATH_CHUNK_END, 0, &lengthPos, dest);
    MsChunkEnd(MAP_STAGE_BLOAT, lengthPos, dest);
    return true;
}

} // namespace

// Appends to dest in the order header, start points, maps, props, obstacles, checksum, end.
// progress may be null. On false, dest keeps what was written before the failure.
bool PathBloatSources(uint32_t level, const float rect[4], uint32_t flags, uint32_t bytes,
                      const uint8_t* data, const PathSources& sources, MsProgress* progress,
                      TArray<uint8_t>* dest) {
    Stripped in = {data, data + bytes};
    TArray<float> startPoints;
    Collected c;
    uint32_t sum = 0;
    if (!ReadHeader(&in, dest) || !ReadStartPoints(&in, &startPoints, dest))
        return false;
    if (progress)
        progress->BeginTask(0.2f);
    // The result is held until EndTask has run, so that a failed collection still closes its
    // progress task.
    const bool collected = PathCollectSegments(level, rect, flags, startPoints, sources,
                                               &c.segments, &c.portals, &c.seeds, &c.pathableProps);
    if (progress)
        progress->EndTask();
    if (!collected)
        return false;
    const bool mapsBuilt = ChecksummedChunk(PATH_CHUNK_MAPS, dest, &sum, [&] {
        if (progress)
            progress->BeginTask(0.8f);
        const bool built = PathBuildMaps(
            MAP_STAGE_BLOAT, c.pathableProps.Count(), c.segments.Count(), c.segments.Ptr(),
            c.portals.Count(), c.portals.Ptr(), c.seeds.Count(), c.seeds.Ptr(), progress, dest);
        if (progress)
            progress->EndTask();
        return built || Fail("path maps");
    });
    if (!mapsBuilt || !WriteProps(c.pathableProps, dest))
        return false;
    const bool obstaclesWritten = ChecksummedChunk(PATH_CHUNK_OBSTACLES, dest, &sum, [&] {
        PathObstacleGrid grid;
        if (!PathObstacleGridBuild(rect, sources.placements.Count(), sources.placements.Ptr(),
                                   &grid))
            return false;
        PathObstacleGridWrite(grid, dest);
        return true;
    });
    // Evaluation from left to right keeps the chunk order, and ReadChecksum gets the sum after
    // both checksummed chunks have gone in.
    return obstaclesWritten && ReadChecksum(&in, sum, dest) && ReadEnd(&in, dest);
}
