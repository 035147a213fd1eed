// Small spatial services: a partition of a map rectangle into square cells of whole terrain
// tiles, in which members register the cells their bounds cover; a walker that steps a line
// through a grid cell by cell; a two-dimensional array of bit words that grows by rows and
// columns; and three plane-geometry routines. None keeps global state: every instance lives
// inside its user's object. A member must leave its partition before it is freed.
#pragma once

#include <cstdint>

#include "base/rtl/array.h"
#include "base/rtl/list.h"
#include "base/rtl/pool.h"

constexpr float PARTITION_TILE_UNITS = 96.0f; // world units of one terrain tile
constexpr uint32_t MAP_VIS_TILES_PER_BIT_XY = 2;
constexpr uint32_t MAP_VIS_TILES_PER_BIT_XY_LOG2 = 1;
constexpr uint32_t MAP_VIS_MIP_LEVELS = 5;
constexpr uint32_t PARTITION_MAX_CELLS = 255; // per axis: a tag keeps its column and row in bytes

namespace IPartition {

struct Tag {
    void* member;
    uint8_t column;
    uint8_t row;
    TLink<Tag> memberLink;
    TLink<Tag> cellLink;
};

struct Cell {
    Cell();
    TList<Tag> tags;
    float rect[4]; // x0, y0, x1, y1
};

} // namespace IPartition

// The block every member object carries at the partition's member offset.
struct PartitionMember {
    PartitionMember();
    TList<IPartition::Tag> tags;
    uint8_t cellRect[4] = {};        // x0, y0, x1, y1 (exclusive); all 0 when it covers nothing
    int32_t userWords[2] = {-1, -1}; // the member's own; set to -1 when it leaves the grid
};

struct Partition {
    uint32_t m_created = 0;
    uint32_t m_dims[2] = {};
    float m_inverseCellSize = 0;
    uint32_t m_cellLimits[4] = {};
    float m_worldRect[4] = {};
    TArray<IPartition::Cell> m_cells;
    TBlockPool m_tagPool;
    uint32_t m_memberOffset = 0;
    TArray<IPartition::Cell*> m_query; // cells found by the last query
    uint32_t m_queryStamp = 0;         // grows by one per gather
};

struct GridWalker {
    uint32_t bounded;
    uint32_t cellRange[4];
    float remaining;
    uint32_t gridSize[2];
    float gridRect[4];
    float point[2];
    float direction[2];
    uint32_t cell[2];  // column, row from the top
    float edges[4][4]; // top, bottom, left, right: start x, start y, vector x, vector y
    float cellSize[2];
};

// One row of a BitArray2d; the head is embedded in its owner and all rows have one width.
struct BitArray2d {
    BitArray2d() = default;
    BitArray2d(const BitArray2d&) = delete;
    BitArray2d& operator=(const BitArray2d&) = delete;
    ~BitArray2d(); // frees the rows after it

    TArray<uint32_t> words;
    BitArray2d* next = nullptr;
};

// clang-format off
void PartitionClear(Partition* partition);
// Empties first. False (logged) when the rectangle is not one the grid can hold (see below):
// the partition is then left not created.
bool PartitionCreate(Partition* partition, const float worldRect[4], uint32_t tilesPerCell);
// True when the rectangle is finite, not inverted and at most PARTITION_MAX_CELLS cells a side.
bool PartitionRectFits(const float worldRect[4], uint32_t tilesPerCell);
void PartitionSetRect(Partition* partition, void* member, const float rect[4]); // exactly the cells covered
void PartitionSetCircle(Partition* partition, void* member, const float center[2], float radius);
void PartitionRemove(Partition* partition, void* member);
void PartitionRemoveAll(Partition* partition);
void PartitionDestroy(Partition* partition); // members must be gone
// The cells a rectangle covers, within the grid: when the rectangle is not whole cells, the last
// column and row also hold the strip beyond them.
uint32_t* PartitionWorldToCells(const Partition* partition, uint32_t out[4], const float rect[4]);
void PartitionQueryCells(Partition* partition, const uint32_t cells[4]); // non-empty cells into m_query
// Appends each member linked into the last query's cells once, marking it with a new query
// stamp (the first word of its membership block).
void PartitionGather(Partition* partition, TArray<void*>* members);
// The map's names for the operations above.
inline void PartitionAdd(Partition* partition, void* member, const float rect[4]) { PartitionSetRect(partition, member, rect); }
inline void PartitionPlace(Partition* partition, void* member, const float center[2], float halfSide) { PartitionSetCircle(partition, member, center, halfSide); } // the square around it
inline uint32_t* PartitionCellRect(const Partition* partition, uint32_t out[4], const float rect[4]) { return PartitionWorldToCells(partition, out, rect); }
inline void PartitionQueryRect(Partition* partition, const uint32_t cells[4]) { PartitionQueryCells(partition, cells); }

void GridWalkInit(GridWalker* walker, const float gridRect[4], const uint32_t size[2]);
uint32_t GridWalkBegin(GridWalker* walker, const float start[2], const float end[2]); // 1: a first cell
uint32_t GridWalkBeginBounded(GridWalker* walker, const float start[2], const float direction[2],
                              const float bounds[4]);
uint32_t GridWalkStep(GridWalker* walker); // 1 when there is a next cell
float* GridWalkGetCellRect(const GridWalker* walker, float out[4]);
inline float* GridWalkCellRect(const GridWalker* walker, float out[4]) { return GridWalkGetCellRect(walker, out); }
inline uint32_t GridWalkBeginRay(GridWalker* walker, const float start[2], const float direction[2], const float bounds[4]) { return GridWalkBeginBounded(walker, start, direction, bounds); }

uint32_t* BitArray2dGetRow(BitArray2d* head, uint32_t n);    // the row n links after the head
void BitArray2dEnsureRows(BitArray2d* head, uint32_t n);     // n rows after the head
uint32_t* BitArray2dNextRow(BitArray2d* head, BitArray2d** cursor); // null after the last row
void BitArray2dEnsureWords(BitArray2d* head, uint32_t index); // every row holds word index
inline uint32_t* BitArray2dRow(BitArray2d* head, uint32_t n) { return BitArray2dGetRow(head, n); }
inline void BitArray2dAddRows(BitArray2d* head, uint32_t n) { BitArray2dEnsureRows(head, n); }
inline void BitArray2dGrowRows(BitArray2d* head, uint32_t words) { // every row at least words long
    if (words)
        BitArray2dEnsureWords(head, words - 1);
}

// 1 when the point is inside the closed polygon (the first vertex is not repeated).
uint32_t PolygonContainsPoint(const float point[2], const float (*vertices)[2], uint32_t count);
void PointsBoundingCircle(const float (*points)[2], uint32_t count, float center[2], float* radiusSq);
inline void PolygonCentreExtent(const float (*corners)[2], uint32_t count, float centre[2], float* extentSq) { PointsBoundingCircle(corners, count, centre, extentSq); }
void GridRectRebase(const uint32_t rect[4], const int32_t origin[2], uint32_t level, uint32_t out[4]);
// clang-format on
