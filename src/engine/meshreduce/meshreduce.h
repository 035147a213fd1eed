// Mesh adjacency and reduction by edge collapse, for the detail levels and cloths of stored
// model files. The adjacency names, for every edge of a triangle list, the triangle across it
// by vertex index and by welded position; the reducer collapses edges cheapest first (quadric
// error plus texture error, with planes holding boundaries and seams) and returns a new index
// list over the same vertices. Each call keeps all its state in its own objects, so callers on
// different threads may reduce at once.
#pragma once

#include <cstdint>

#include "base/rtl/array.h"

struct MeshAdjacency {
    TArray<int32_t> neighbourByIndex; // per index: the triangle across that edge, or -1
    TArray<int32_t> neighbourByWeld;  // the same over welded positions
    TArray<uint16_t> weldGroups;      // per group of two or more: count, then its members
};

constexpr uint32_t MESH_EDGE_BOUNDARY = 2;
constexpr uint32_t MESH_EDGE_SEAM = 4;

// clang-format off

// Fills result for a u16 triangle list; 1 when a directed welded edge occurs in more than one
// triangle. Positions are the first three floats of each vertexSize-byte vertex.
uint32_t MeshBuildAdjacency(uint32_t vertexSize, uint32_t vertexCount, const void* vertices,
                            uint32_t indexCount, const uint16_t* indices, float weldTolerance,
                            MeshAdjacency* result);
// Collapses while the cheapest collapse costs less than maxCost; appends the kept triangles.
void MeshReduceToError(uint32_t vertexFormat, uint32_t vertexCount, const void* vertices,
                       uint32_t indexCount, const uint16_t* indices, uint32_t pinnedCount,
                       const uint16_t* pinned, const MeshAdjacency& adjacency, float maxCost,
                       float boundaryWeight, float seamWeight, TArray<uint16_t>* out);
// Performs (indexCount / 3 - targetTriangles) / 2 collapse steps; appends the kept triangles.
void MeshReduceToCount(uint32_t vertexFormat, uint32_t vertexCount, const void* vertices,
                       uint32_t indexCount, const uint16_t* indices, uint32_t pinnedCount,
                       const uint16_t* pinned, const MeshAdjacency& adjacency,
                       uint32_t targetTriangles, float boundaryWeight, float seamWeight,
                       TArray<uint16_t>* out);

// clang-format on
