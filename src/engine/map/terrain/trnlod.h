// Level-of-detail tables of a 32 x 32-cell chunk: the quadtree of boxes (children of box i
// are 4i + 1 .. 4i + 4: top-left, top-right, bottom-left, bottom-right) with its visiting
// curve, and the triangle bintree of the square. Built once on first use, read-only after.
#pragma once

#include <cstdint>

constexpr uint32_t TRN_BOXES = 1365;       // 1 + 4 + 16 + 64 + 256 + 1024
constexpr uint32_t TRN_SPLIT_BOXES = 341;  // boxes larger than one cell
constexpr uint32_t TRN_NODES = 4094;       // bintree nodes of depths 0..10
constexpr uint32_t TRN_VERTICES = 33 * 33; // samples of a chunk
constexpr uint32_t TRN_EDGE_ROWS = 21;     // sub-boxes of depth 0..2 of a leaf

enum TrnEdge : uint32_t { TRN_EDGE_LEFT, TRN_EDGE_RIGHT, TRN_EDGE_TOP, TRN_EDGE_BOTTOM };
constexpr uint32_t TRN_EDGE_MASK[4] = {1, 2, 4, 8};

struct TrnLodTables {
    uint32_t boxSize[TRN_BOXES];
    uint32_t boxPos[TRN_BOXES][2];  // column, row of the top-left sample
    uint32_t touches[TRN_BOXES][4]; // by TrnEdge: 0 or 1
    uint32_t edgeMask[TRN_BOXES];
    uint32_t neighbour[TRN_BOXES][4]; // across each edge; in the next chunk at a chunk edge
    uint32_t bitOffset[TRN_BOXES];
    uint8_t firstChild[TRN_SPLIT_BOXES]; // child position where the visiting curve enters
    uint32_t nextChild[TRN_BOXES];       // the sibling after the box on the curve
    uint32_t nodeCorners[TRN_NODES][3];  // vertex ids, apex first
    uint32_t vertexPos[TRN_VERTICES][2]; // column, row
    uint32_t vertexOrder[TRN_VERTICES];  // sample (column + 33 row) -> vertex id
    uint32_t levelSize[TRN_NODES];
    uint32_t partner[TRN_NODES]; // across the hypotenuse
    uint8_t borderSide[TRN_NODES];
    uint32_t edgeNode[TRN_EDGE_ROWS][2];
    float texCoord[33];
};

const TrnLodTables& TrnLodGet(); // the tables, built on the first call
