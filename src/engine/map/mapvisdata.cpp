// VisData: per-chunk runs of block heights that raise block tops, so tall objects on hidden
// ground stay visible. The record comes from the map file: every offset and run is checked
// when it is read, and a record that breaks them is refused whole (logged).
#include "base/os/win32/exe/errdump/errapi.h"
#include "base/rtl/bytes.h"
#include "base/rtl/log.h"
#include "base/rtl/rtlmath.h"
#include "engine/map/mapint.h"
#include "engine/map/mapvis.h"

#include <cmath>

namespace {

constexpr uint32_t BLOCKS = BLOCKS_PER_CHUNK_X * BLOCKS_PER_CHUNK_Y;
constexpr uint32_t RECORD_HEAD = 8; // f32 base, f32 scale
constexpr int32_t NO_RECORD = -1;

// Walks one chunk's runs: visit(block, byte) for every block a non-zero byte sets. False when
// the runs leave the area or do not cover exactly 256 blocks.
template <class F> bool WalkRuns(const uint8_t* cursor, const uint8_t* end, F visit) {
    uint32_t block = 0;
    int32_t previous = -1;
    while (block < BLOCKS) {
        if (cursor >= end)
            return false;
        uint8_t b = *cursor++;
        visit(block++, b);
        if (b != previous) {
            previous = b;
            continue;
        }
        if (cursor >= end)
            return false;
        uint32_t count = *cursor++;
        if (block + count > BLOCKS)
            return false; // "height + count <= heightTerm"
        for (uint32_t i = 0; i < count; ++i)
            visit(block++, b);
        previous = -1; // the pair is consumed
    }
    return true;
}

int32_t Offset(const MapVisData* v, uint32_t cx, uint32_t cy) {
    return LoadI32(v->heights.Ptr() + 4 * (cx + v->columns * cy));
}

bool RecordFits(const MapVisData* v, int32_t offset) {
    uint32_t area = v->heights.Count();
    if (offset == NO_RECORD)
        return true;
    if (offset < 0 || uint32_t(offset) > area || area - uint32_t(offset) < RECORD_HEAD)
        return false;
    const uint8_t* start = v->heights.Ptr() + offset + RECORD_HEAD;
    return WalkRuns(start, v->heights.Ptr() + area, [](uint32_t, uint8_t) {});
}

bool Check(const MapVisData* v) {
    uint64_t table = uint64_t(v->columns) * v->rows * 4;
    if (table > v->heights.Count())
        return false;
    for (uint32_t cy = 0; cy < v->rows; ++cy)
        for (uint32_t cx = 0; cx < v->columns; ++cx)
            if (!RecordFits(v, Offset(v, cx, cy)))
                return false;
    return true;
}

uint32_t ChunksOver(float extent) {
    float chunks = extent / MAP_CHUNK_UNITS;
    return chunks > 0 ? MathCeilToUnsigned(std::fmin(chunks, 4096.0f)) : 0;
}

} // namespace

MapVisData* MapVisDataRead(const float rect[4], uint32_t bytes, const uint8_t* data) {
    if (bytes < VISDATA_HEADER_BYTES || LoadU32(data) != VISDATA_MAGIC ||
        LoadU32(data + 4) != VISDATA_VERSION)
        return nullptr;
    uint32_t n = LoadU32(data + 12);
    if (n > bytes - VISDATA_HEADER_BYTES)
        return nullptr;
    MapVisData* v = new MapVisData;
    v->columns = ChunksOver(rect[2] - rect[0]);
    v->rows = ChunksOver(rect[3] - rect[1]);
    v->heights.Append(data + VISDATA_HEADER_BYTES, n);
    if (!Check(v)) {
        LogMsgA(2, "VisData: a chunk's offset or runs leave the data area; the map has none");
        delete v;
        return nullptr;
    }
    MapVisSetMargin(LoadF32(data + 8));
    return v;
}

void MapVisDataDestroy(MapVisData* visData) {
    delete visData;
}

void MapVisDataApply(const MapVisData* visData, uint32_t cx, uint32_t cy, MapVisBlock* blocks) {
    if (cx >= visData->columns || cy >= visData->rows)
        return;
    int32_t offset = Offset(visData, cx, cy);
    if (offset == NO_RECORD)
        return;
    ASSERTMSG(uint32_t(offset) < visData->heights.Count(), "offset < visData->heights.Count()");
    const uint8_t* record = visData->heights.Ptr() + offset;
    const double base = LoadF32(record), scale = LoadF32(record + 4);
    bool whole = WalkRuns(record + RECORD_HEAD, visData->heights.Ptr() + visData->heights.Count(),
                          [&](uint32_t block, uint8_t b) {
                              if (!b)
                                  return;
                              float h = float(double(b) * scale + base);
                              if (h < blocks[block].lo)
                                  blocks[block].lo = h;
                          });
    ASSERTMSG(whole, "height == heightTerm");
}
