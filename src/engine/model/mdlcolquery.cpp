// Collision queries of map objects: the geometry's collision geosets are layers 1..n, placed
// by the instance's world transform. A layer number comes from map data, so one past the
// list answers "nothing" instead of stopping the program.
#include <cmath>
#include <cstring>
#include <limits>
#include <vector>

#include "base/os/win32/exe/errdump/errapi.h"
#include "base/rtl/bytes.h"
#include "base/rtl/log.h"
#include "engine/gr/grapi.h"
#include "engine/gr/grfvf.h"
#include "engine/gr/grgeoset.h"
#include "engine/model/mdldecomp.h"
#include "engine/model/mdldraw.h"

namespace {

// Height queries start this far below the point and look up the z axis.
constexpr float CAST_FROM_BELOW = 12000.0f;
constexpr float UP_THE_AXIS[3] = {0, 0, 1};

// Builds the geosets on first use and keeps them in the file, so instances sharing it share them.
// Each block adds one entry, even an empty one, which keeps entry i equal to layer i + 1.
const std::vector<HandleRec*>& Layers(ModelGeometryFile* file) {
    if (file->m_collisionsMade)
        return file->m_collisionGeosets;
    // Set even when the file has no collision blocks, so an empty list is not built again.
    file->m_collisionsMade = true;
    const ModelGeometry& g = file->m_geo;
    for (uint32_t head : g.m_collisionGeosets.offsets) {
        const uint8_t* h = g.m_data.data() + head;
        // A block is the index count, the vertex count, the 16-bit indices, then the positions
        // with no padding: six indices put the positions at h + 20.
        const uint32_t indexCount = LoadU32(h), vertexCount = LoadU32(h + 4);
        std::vector<uint16_t> indices(indexCount);
        for (uint32_t i = 0; i < indexCount; ++i)
            indices[i] = LoadU16(h + 8 + 2 * i);
        // The graphics core refuses an index past the vertices (logged): that layer is empty.
        file->m_collisionGeosets.push_back(GrGeosetCreate(
            vertexCount, GR_FVF_POSITION, h + 8 + 2 * indexCount, indexCount, indices.data(), 0));
    }
    return file->m_collisionGeosets;
}

} // namespace

const std::vector<HandleRec*>& ModelCollisionLayers(ModelGeometryFile* file) {
    return Layers(file);
}

namespace {

// Layer numbers are 1-based: 0 and numbers past the list give null, and so does a layer whose
// geoset was refused.
HandleRec* Layer(ModelInstance* instance, uint32_t layer) {
    const std::vector<HandleRec*>& layers = Layers(instance->m_geom);
    return layer >= 1 && layer <= layers.size() ? layers[layer - 1] : nullptr;
}

// Copies the bit pattern, since reading a float through an integer pointer would break the
// aliasing rules.
uint32_t Bits(float f) {
    uint32_t u;
    std::memcpy(&u, &f, 4);
    return u;
}

} // namespace

// geoset and checksum carry state between calls: pass back what the last call left, or null and 0
// at first. The return value equals changed. False covers two cases: a missing layer, where the
// old geoset is closed and nulled, and a matching checksum, where it stays in use.
bool ModelGetCollisionGeoset(HModel model, const float point[3], uint32_t layer, float radius,
                             HGrGeoset* geoset, uint32_t* checksum, bool* changed) {
    ASSERT(layer >= 1 && geoset && checksum && changed);
    ModelInstance* instance = ModelFromHandle(model);
    HandleRec* source = Layer(instance, layer);
    if (!source) {
        // Map data naming a layer the file lacks: nothing there.
        HandleCloseIfOpen(*geoset);
        *geoset = nullptr;
        *checksum = 0;
        *changed = false;
        return false;
    }
    // Must come before GrTransformPoints, which works with the world transform loaded here.
    ModelLoadWorldTransform(instance);
    const float origin[3] = {point[0], point[1], point[2] - CAST_FROM_BELOW};
    TArray<float> points;
    GrGeosetCollectTriangles(source, origin, UP_THE_AXIS, radius, &points);
    // Counts corners, not triangles: 18 floats are six corners, or two triangles.
    const uint32_t count = points.Count() / 3;
    // A view of the same floats as x, y, z rows, so the transform happens in place and
    // points.Ptr() later supplies world positions.
    auto* corners = reinterpret_cast<float(*)[3]>(points.Ptr());
    if (count)
        GrTransformPoints(GR_TRANSFORM_WORLD, 0, count, corners);
    uint32_t hash = count;
    for (uint32_t i = 0; i < count; ++i)
        hash = (hash << 4) ^ Bits(corners[i][2]) ^ Bits(corners[i][0]) ^ Bits(corners[i][1]);
    // An empty result is never taken as unchanged: it goes on to close the old geoset and reports
    // a change, with a null geoset and checksum 0.
    if (count && hash == *checksum) {
        *changed = false;
        return false;
    }
    HandleCloseIfOpen(*geoset);
    *geoset = nullptr;
    *checksum = 0;
    // Too many corners end like none at all: null geoset, checksum 0, changed true.
    if (count && count <= GR_GEOSET_MAX_VERTICES) {
        // Corners are not shared between triangles, so index i is simply vertex i.
        std::vector<uint16_t> indices(count);
        for (uint32_t i = 0; i < count; ++i)
            indices[i] = uint16_t(i);
        *geoset = GrGeosetCreate(count, GR_FVF_POSITION, points.Ptr(), count, indices.data(), 0);
        *checksum = hash;
    }
    *changed = true;
    return true;
}

// The lowest-numbered layer that is hit wins, even if a later one is nearer. distance is the limit
// on entry and the hit distance on success; a miss restores the limit and sets layer to 0.
bool ModelCollisionTestRay(HModel model, const float origin[3], const float direction[3],
                           float radius, float* distance, uint32_t* layer) {
    ModelInstance* instance = ModelFromHandle(model);
    const std::vector<HandleRec*>& layers = Layers(instance->m_geom);
    ModelLoadWorldTransform(instance);
    const float limit = *distance;
    // The limit is put back before each layer, so nothing a failed test wrote to distance carries
    // over. Null layers are skipped but still count in the numbering.
    for (uint32_t i = 0; i < layers.size(); ++i) {
        *distance = limit;
        if (layers[i] && GrGeosetTestRay(layers[i], origin, direction, radius, distance)) {
            *layer = i + 1;
            return true;
        }
    }
    *distance = limit;
    *layer = 0;
    return false;
}

// False, for a missing layer or no hit, leaves height untouched.
bool ModelGetCollisionHeight(HModel model, const float point[3], uint32_t layer, float radius,
                             float* height) {
    ASSERT(layer >= 1 && height);
    ModelInstance* instance = ModelFromHandle(model);
    HandleRec* geoset = Layer(instance, layer);
    if (!geoset)
        return false;
    ModelLoadWorldTransform(instance);
    const float origin[3] = {point[0], point[1], point[2] - CAST_FROM_BELOW};
    // No upper limit on the cast. For a point at z 100 the origin is at -11900, and a hit at
    // distance 11950 gives height 50.
    float distance = std::numeric_limits<float>::max();
    if (!GrGeosetTestHeight(geoset, origin, UP_THE_AXIS, radius, &distance))
        return false;
    *height = origin[2] + distance;
    return true;
}

// A name without an archive id is opened as a plain file, with no rebuild. An archive file lacking
// its collision stream is rebuilt and tried once more; if that fails too, the result is null and
// the failure is logged.
HFile ModelOpenCollisionFile(const char16_t* fileName, unsigned* error) {
    const uint32_t id = ExtractArchiveFileId(fileName);
    unsigned failure = 0;
    HFile file = nullptr;
    if (!id) {
        file = FileOpen(fileName, FILE_OPEN_READ, &failure);
    } else {
        file = FileOpenIdStream(nullptr, id, MDL_STREAM_COLLISION, FILE_OPEN_READ, &failure);
        if (!file) {
            LogMsgA(2, "missing collision data for model file '%S'.  Rebloating.",
                    ModelNameForLog(fileName).c_str());
            ModelRebuildExpanded(id);
            file = FileOpenIdStream(nullptr, id, MDL_STREAM_COLLISION, FILE_OPEN_READ, &failure);
        }
    }
    if (!file)
        LogMsgA(2, "Model: collision data for model file '%S' could not be opened (%u)",
                ModelNameForLog(fileName).c_str(), failure);
    if (error)
        *error = failure;
    return file;
}

namespace {

// The readers work on the whole stream; the lock is returned on every path.
template <typename Read> bool WithCollisionBytes(HFile file, Read read) {
    // Lets the result of ModelOpenCollisionFile be passed on without a check.
    if (!file)
        return false;
    uint32_t bytes = 0;
    const uint8_t* data = FileLock(file, &bytes);
    if (!data)
        return false;
    bool ok = read(bytes, data);
    // The bytes must not be used after this. The readers copy records and words into the caller's
    // outputs, so nothing they return points into the lock.
    FileUnlock(file, data);
    return ok;
}

} // namespace

// The file stays open and remains the caller's to close. False also covers a null file or a failed
// lock.
bool ModelLoadCollisionData(HFile file, uint32_t* skeletonClassFlags, uint32_t* geometryClassFlags,
                            std::vector<ModelCollisionRecord>* records,
                            std::vector<ModelCollisionRecord>* cylinders) {
    return WithCollisionBytes(file, [&](uint32_t bytes, const uint8_t* data) {
        return ModelLoadCollisionData(bytes, data, skeletonClassFlags, geometryClassFlags, records,
                                      cylinders);
    });
}

// As in the overload on bytes, true can come with empty lists, so callers must look at the lists
// themselves.
bool ModelLoadCollisionPlanes(HFile file, std::vector<uint32_t>* flags,
                              std::vector<uint32_t>* planeCounts,
                              std::vector<ModelCollisionRecord>* planes) {
    return WithCollisionBytes(file, [&](uint32_t bytes, const uint8_t* data) {
        return ModelLoadCollisionPlanes(bytes, data, flags, planeCounts, planes);
    });
}
