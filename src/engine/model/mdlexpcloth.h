// Cloth expansion: each stored cloth mesh gets its locked vertices first, constraint edges
// with rest lengths, a half-size reduced mesh for cheaper simulation (rejected when some of
// its edges cannot be reached from a locked vertex) and, for every vertex only the full mesh
// uses, a barycentric attachment to the nearest reduced triangle.
#pragma once

#include <cstdint>
#include <vector>

#include "base/rtl/array.h"

struct MeshAdjacency;

constexpr float MDL_WELD_TOLERANCE = 0.1f; // vertices this close are one when welding
constexpr uint32_t MDL_CLOTH_STORED_HEAD_BYTES = 31;
constexpr uint32_t MDL_CLOTH_EXPANDED_HEAD_BYTES = 46;
constexpr uint8_t MDL_CLOTH_ALL_VALUES = 0x40; // per-vertex values cover every vertex
constexpr uint8_t MDL_CLOTH_UNREDUCED = 0x2;   // no reduced mesh
constexpr uint32_t MDL_CLOTH_SPRING_BYTES = 36;

struct ClothEdges {
    std::vector<uint16_t> ends; // two a edge, lower first
    std::vector<float> lengths;
};

// clang-format off

// Expands the cloth records of a section (count records in bytes) and appends them after the
// 8-byte head, its size rewritten; false when a record is damaged.
bool ModelExpandCloth(uint32_t count, const uint8_t* records, uint32_t bytes, TArray<uint8_t>* out);
// Renumbers the vertices: locked ones stay, then those of the reduced list, then the rest, in
// first use; remap[old] = new. False when a free vertex is used by neither list.
bool ClothCompactVertices(uint32_t vertexCount, uint32_t lockCount, std::vector<uint16_t>* full,
                          std::vector<uint16_t>* reduced, std::vector<uint16_t>* remap);
// For vertices first..last: the weights and corners of the nearest reduced triangle.
void ClothBuildTransitions(const uint8_t* vertices, uint32_t vertexSize, const std::vector<uint16_t>& reduced,
                           uint32_t first, uint32_t last, std::vector<float>* weights,
                           std::vector<uint16_t>* corners);
// Triangle edges (and, with bending, edges across neighbouring triangles) not between two
// locked vertices, with their rest lengths; false when two ends nearly coincide.
bool ClothBuildEdges(uint32_t vertexSize, const uint8_t* vertices, const std::vector<uint16_t>& indices,
                     uint32_t lockCount, const MeshAdjacency& adjacency, bool bending, ClothEdges* out);
// 1 when every edge of the list is reached from a locked vertex, else 0.
uint32_t ClothValidate(uint32_t vertexCount, uint32_t indexCount, const uint16_t* indices, uint32_t lockCount);
float TriangleArea(const float a[3], const float b[3], const float c[3]);

// clang-format on
