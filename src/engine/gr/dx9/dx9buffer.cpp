#include "engine/gr/dx9/dx9buffer.h"

#include <algorithm>
#include <list>
#include <vector>

#include "base/os/win32/exe/errdump/errapi.h"
#include "engine/gr/dx9/dx9api.h"
#include "engine/gr/grperf.h"

struct DxBuffer {
    CD3d9Buffer* d3d;
    bool vertex;
    bool dynamic;
    uint32_t nextFree;
    uint32_t reserved;
    uint32_t lastUsed;
    uint32_t lastLocked;
    uint32_t size;
    std::vector<DxBufferAlloc*> allocs;
};

struct DxBufferAllocator {
    std::list<DxBufferAlloc*> all;
    std::list<DxBuffer*> buffers; // least recently used first
    std::list<DxBuffer*> shared[2];
    std::list<DxBuffer*> dedicated[2];
    std::vector<DxBufferAlloc*> endOfFrame;
    uint32_t frame = 1;
};

namespace {

constexpr uint32_t COMPAT_PLAIN_LOCKS = 0x100;
constexpr uint32_t COMPAT_SOFTWARE_SKINNING = 0x20000;
constexpr uint32_t GROUP_NORMALS = 0x100000;
constexpr uint32_t GROUP_TANGENT_FRAME = 0x200000;

DxBufferAllocator* Allocator(DxContext* context) {
    if (context->bufferAllocator == nullptr)
        context->bufferAllocator = new DxBufferAllocator;
    return context->bufferAllocator;
}

template <typename T> void Unlink(std::list<T>& list, T item) {
    auto it = std::find(list.begin(), list.end(), item);
    if (it != list.end())
        list.erase(it);
}

void DestroyBuffer(DxBufferAllocator* a, DxBuffer* b) {
    if (b->d3d != nullptr)
        b->d3d->Release();
    for (DxBufferAlloc* alloc : b->allocs)
        alloc->buffer = nullptr;
    Unlink(a->buffers, b);
    for (int kind = 0; kind < 2; ++kind) {
        Unlink(a->shared[kind], b);
        Unlink(a->dedicated[kind], b);
    }
    delete b;
}

// A device buffer: default pool, then after eviction once more, then system memory.
DxBuffer* CreateBuffer(DxContext* context, bool vertex, uint32_t size, bool dynamic) {
    auto* b = new DxBuffer{};
    b->vertex = vertex;
    b->size = size;
    b->dynamic = dynamic;
    uint32_t usage = context->softwareVp ? 0x218 : 0x208;
    uint32_t result = 0;
    for (int attempt = 0; attempt < 3; ++attempt) {
        uint32_t pool = attempt == 2 ? D3D9_POOL_SYSTEMMEM : D3D9_POOL_DEFAULT;
        result = vertex ? context->device->CreateVertexBuffer(size, usage, 0, pool, &b->d3d)
                        : context->device->CreateIndexBuffer(size, usage, D3D9_FMT_INDEX16, pool,
                                                             &b->d3d);
        if (!(result & 0x80000000u))
            break;
        b->d3d = nullptr;
        if (result == D3D9_ERR_DRIVERINTERNALERROR)
            break;
        if (attempt == 0)
            context->device->EvictManagedResources();
    }
    if (b->d3d == nullptr) {
        delete b;
        if (result == D3D9_ERR_DRIVERINTERNALERROR)
            context->resetNeeded = 1;
        if (result == D3D9_E_OUTOFMEMORY)
            ErrAssertFailed("Out of memory", __FILE__, __LINE__);
        return nullptr;
    }
    DxBufferAllocator* a = Allocator(context);
    b->lastUsed = a->frame;
    a->buffers.push_back(b);
    return b;
}

// A buffer drawn from this frame: most recently used.
void Touch(DxBufferAllocator* a, DxBuffer* b) {
    b->lastUsed = a->frame;
    Unlink(a->buffers, b);
    a->buffers.push_back(b);
}

void Place(DxBufferAlloc* alloc, DxBuffer* b, uint32_t offset, uint32_t reserved) {
    alloc->buffer = b;
    alloc->offset = offset;
    alloc->reserved = reserved;
    b->reserved += reserved;
    b->allocs.push_back(alloc);
}

void Free(DxBufferAllocator* a, DxBufferAlloc* alloc) {
    ASSERTMSG(alloc->guardValue == BUFFER_GUARD_VALUE, "alloc->guardValue == BUFFER_GUARD_VALUE");
    if (DxBuffer* b = alloc->buffer) {
        b->allocs.erase(std::find(b->allocs.begin(), b->allocs.end(), alloc));
        if (alloc->reserved == b->size)
            DestroyBuffer(a, b);
        else
            b->reserved -= alloc->reserved;
    }
    alloc->guardValue = BUFFER_GUARD_FREED;
    Unlink(a->all, alloc);
    delete alloc;
}

void Retire(DxBufferAllocator* a, DxBufferAlloc* alloc) {
    if (alloc->endOfFrame)
        return;
    alloc->endOfFrame = true;
    a->endOfFrame.push_back(alloc);
}

// Converted vertices for a geoset; the entry caches them unless they are per frame.
void BuildGeosetVertices(DxContext* context, uint32_t groupFlags, const DdiCommand* item,
                         uint32_t drawVertexCount, DxBufferBuild* out) {
    uint32_t count = 0, source = 0;
    const void* vertices = nullptr;
    uint32_t geoset = DdiGetU32(item, DDI_ITEM_SOURCE);
    IDxCore().geosetGetVertices(geoset, &count, &vertices, &source);
    uint32_t target = source;
    if ((groupFlags & DX_GROUP_LIT) && !(source & GR_FVF_DIFFUSE))
        target |= GR_FVF_NORMAL;
    if (groupFlags & GROUP_NORMALS)
        target |= GR_FVF_NORMAL;
    uint32_t frame = GR_FVF_NORMAL | GR_FVF_TANGENT | GR_FVF_BITANGENT;
    if ((groupFlags & GROUP_TANGENT_FRAME) &&
        (!(source & GR_FVF_TANGENT_FRAME) || (source & frame) == frame)) {
        target &= ~frame;
        target |= GR_FVF_TANGENT_FRAME;
    }
    bool dynamic = false;
    if ((target & GR_FVF_BLEND) && vertices != nullptr && count != 0) {
        uint32_t stride = IDxBufferStride(source);
        uint32_t lastGroup =
            LoadU32(static_cast<const uint8_t*>(vertices) + size_t{stride} * (count - 1) + 12);
        dynamic = (context->adapter.compatFlags & COMPAT_SOFTWARE_SKINNING) ||
                  lastGroup >= context->skinningLimit;
    }
    const GrMatrix* transforms = nullptr;
    if (dynamic) {
        target &= ~GR_FVF_BLEND;
        if (IDxCore().modelGetSubmodelTransform)
            IDxCore().modelGetSubmodelTransform(DdiGetU32(item, DDI_ITEM_MODEL),
                                                DdiGetU32(item, DDI_ITEM_SUBMODEL), &transforms);
        ASSERTMSG(transforms != nullptr, "dynamicVertices");
    }
    uint32_t fvf = IDxFvfFromGr(target);
    ASSERTMSG(fvf != 0, "fvf");
    // A per-frame allocation holds the index data's vertex count: convert no more than that.
    uint32_t allocated = dynamic ? drawVertexCount : count;
    uint32_t converted = std::min(allocated, count);
    DxBufferAlloc* alloc =
        IDxBufferAlloc(context, true, IDxBufferStride(target), allocated, dynamic);
    out->softwareTransformed = (source & GR_FVF_BLEND) && !(target & GR_FVF_BLEND);
    out->fvf = fvf;
    out->vertices = alloc;
    if (alloc == nullptr)
        return;
    alloc->fvf = fvf;
    void* dest = IDxBufferLock(context, alloc);
    if (dest != nullptr && IDxCore().vertexConvert)
        IDxCore().vertexConvert(dest, target, vertices, source, converted, transforms);
    IDxBufferUnlock(alloc);
    DxGeosetVb& entry = context->geosetVb[geoset];
    if (dest != nullptr && !dynamic)
        entry = {alloc, fvf, out->softwareTransformed};
    else
        ASSERTMSG(entry.vertex == nullptr, "!geosetVb.vertex");
}

void BuildGeosetIndices(DxContext* context, const DdiCommand* item, const uint16_t* indices,
                        uint32_t count, uint32_t vertexCount, DxBufferBuild* out) {
    uint32_t geoset = DdiGetU32(item, DDI_ITEM_SOURCE);
    uint32_t drawFlags = DdiGetU32(item, DDI_ITEM_FLAGS);
    bool sorted = (drawFlags & DX_DRAW_SORTED) != 0;
    std::vector<uint16_t> scratch;
    if (sorted && count != 0) {
        scratch.assign(indices, indices + count);
        uint32_t vcount = 0, format = 0;
        const void* vertices = nullptr;
        IDxCore().geosetGetVertices(geoset, &vcount, &vertices, &format);
        const float(*rows)[4] = nullptr;
        std::vector<float> depths(vcount, 0.0f);
        if (IDxCore().frustumGetModelPlanes &&
            IDxCore().frustumGetModelPlanes(DdiGetU32(item, DDI_ITEM_FRUSTUM),
                                            DdiGetU32(item, DDI_ITEM_MODEL),
                                            DdiGetU32(item, DDI_ITEM_SUBMODEL), &rows) &&
            IDxCore().vertexProjectPositions && vcount != 0)
            IDxCore().vertexProjectPositions(depths.data(), vertices, format, vcount, rows);
        IDxBufferSortTriangles(scratch.data(), count, depths.data(), vcount, drawFlags);
        indices = scratch.data();
    }
    DxBufferAlloc* alloc = IDxBufferAlloc(context, false, 2, count, sorted);
    out->indices = alloc;
    out->vertexCount = vertexCount;
    if (alloc == nullptr)
        return;
    void* dest = IDxBufferLock(context, alloc);
    if (dest != nullptr && count != 0)
        MemCopy(dest, indices, size_t{count} * 2);
    IDxBufferUnlock(alloc);
    DxGeosetIb& entry = context->geosetIb[geoset];
    if (dest != nullptr && !sorted) {
        ASSERTMSG(alloc->fvf == 0, "geosetIb.index->fvf == 0");
        entry = {alloc, vertexCount};
    } else {
        ASSERTMSG(entry.index == nullptr, "!geosetIb.index");
    }
}

} // namespace

uint32_t IDxBufferStride(uint32_t grFvf) {
    uint32_t bytes = 0;
    for (uint32_t bit :
         {GR_FVF_POSITION, GR_FVF_NORMAL, GR_FVF_TANGENT, GR_FVF_BITANGENT, GR_FVF_TANGENT_FRAME})
        if (grFvf & bit)
            bytes += 12;
    for (uint32_t bit : {GR_FVF_BLEND, GR_FVF_DIFFUSE})
        if (grFvf & bit)
            bytes += 4;
    uint32_t sets = (grFvf >> 8) & 0xFF;
    uint32_t highest = 0;
    while (sets >> highest)
        ++highest;
    return bytes + 8 * highest;
}

DxBufferAlloc* IDxBufferAlloc(DxContext* context, bool vertex, uint32_t stride, uint32_t count,
                              bool dynamic) {
    DxBufferAllocator* a = Allocator(context);
    uint64_t used64 = uint64_t{count} * stride;
    if (stride == 0 || used64 == 0 || used64 > 0x7FFFFFFF)
        return nullptr; // nothing to hold, or more than any buffer may be
    auto used = static_cast<uint32_t>(used64);
    auto* alloc = new DxBufferAlloc{nullptr, 0, BUFFER_GUARD_VALUE, 0, 0, stride, used, false};
    int kind = vertex ? 1 : 0;
    if (used < DX_SHARED_LIMIT) {
        for (DxBuffer* b : a->shared[kind]) {
            if (b->dynamic != dynamic)
                continue;
            uint32_t pad = b->nextFree % stride ? stride - b->nextFree % stride : 0;
            if (b->size - b->nextFree >= used + pad) {
                Place(alloc, b, b->nextFree + pad, used + pad);
                b->nextFree += used + pad;
                break;
            }
        }
        if (alloc->buffer == nullptr) {
            DxBuffer* b = CreateBuffer(context, vertex, DX_SHARED_BUFFER_BYTES, dynamic);
            if (b == nullptr) {
                delete alloc;
                return nullptr;
            }
            a->shared[kind].push_front(b);
            Place(alloc, b, 0, used);
            b->nextFree = used;
        }
    } else {
        DxBuffer* b = CreateBuffer(context, vertex, used, dynamic);
        if (b == nullptr) {
            delete alloc;
            return nullptr;
        }
        a->dedicated[kind].push_back(b);
        Place(alloc, b, 0, used);
    }
    a->all.push_back(alloc);
    if (dynamic)
        Retire(a, alloc);
    return alloc;
}

void* IDxBufferLock(DxContext* context, DxBufferAlloc* alloc) {
    DxBuffer* b = alloc->buffer;
    ASSERTMSG(b != nullptr, "buffer");
    DxBufferAllocator* a = Allocator(context);
    uint32_t flags = 0;
    if (!(context->adapter.compatFlags & COMPAT_PLAIN_LOCKS))
        flags = b->dynamic && b->lastLocked != a->frame
                    ? D3D9_LOCK_DISCARD | D3D9_LOCK_NOSYSLOCK
                    : D3D9_LOCK_NOOVERWRITE | D3D9_LOCK_NOSYSLOCK;
    void* data = nullptr;
    uint32_t result = b->d3d->Lock(alloc->offset, alloc->used, &data, flags);
    if (result == D3D9_ERR_DRIVERINTERNALERROR)
        context->resetNeeded = 1;
    if (result != D3D9_OK)
        return nullptr;
    b->lastLocked = a->frame;
    return data;
}

void IDxBufferUnlock(DxBufferAlloc* alloc) {
    if (alloc->buffer != nullptr)
        alloc->buffer->d3d->Unlock();
}

void IDxBufferRange(const DxBufferAlloc* alloc, uint32_t* first, uint32_t* count) {
    ASSERTMSG(alloc->offset % alloc->stride == 0, "(alloc->offset % alloc->stride) == 0");
    ASSERTMSG(alloc->used % alloc->stride == 0, "(alloc->used % alloc->stride) == 0");
    *first = alloc->offset / alloc->stride;
    *count = alloc->used / alloc->stride;
}

uint32_t IDxBufferFvf(const DxBufferAlloc* alloc) {
    return alloc->fvf;
}

void IDxBufferBuildGeoset(DxContext* context, uint32_t groupFlags, const DdiCommand* item,
                          DxBufferBuild* out) {
    *out = {};
    DxBufferAllocator* a = Allocator(context);
    uint32_t geoset = DdiGetU32(item, DDI_ITEM_SOURCE);
    if (context->geosetVb.size() <= geoset) {
        context->geosetVb.resize(size_t{geoset} + 1, DxGeosetVb{});
        context->geosetIb.resize(size_t{geoset} + 1, DxGeosetIb{});
    }
    bool needVertices = true;
    DxGeosetVb& vb = context->geosetVb[geoset];
    if (vb.vertex != nullptr) {
        ASSERTMSG(vb.vertex->guardValue == BUFFER_GUARD_VALUE,
                  "vbAlloc->guardValue == BUFFER_GUARD_VALUE");
        ASSERTMSG(vb.vertex->fvf != 0, "vbAlloc->fvf != 0");
        if (vb.vertex->buffer != nullptr) {
            *out = {vb.softwareTransformed, vb.fvf, vb.vertex, nullptr, 0};
            needVertices = false;
        } else {
            Retire(a, vb.vertex);
            vb = {};
        }
    }
    bool sorted = (DdiGetU32(item, DDI_ITEM_FLAGS) & DX_DRAW_SORTED) != 0;
    DxGeosetIb& ib = context->geosetIb[geoset];
    bool needIndices = true;
    if (ib.index != nullptr) {
        ASSERTMSG(ib.index->guardValue == BUFFER_GUARD_VALUE,
                  "ibAlloc->guardValue == BUFFER_GUARD_VALUE");
        ASSERTMSG(ib.index->fvf == 0, "ibAlloc->fvf == 0");
        if (sorted || ib.index->buffer == nullptr) {
            Retire(a, ib.index);
            ib = {};
        } else {
            out->indices = ib.index;
            out->vertexCount = ib.vertexCount;
            needIndices = false;
        }
    }
    uint32_t indexCount = 0, vertexCount = out->vertexCount;
    const uint16_t* indices = nullptr;
    if (needIndices || needVertices)
        IDxCore().geosetGetIndices(geoset, &indexCount, &indices, &vertexCount);
    if (needVertices)
        BuildGeosetVertices(context, groupFlags, item, vertexCount, out);
    if (needIndices)
        BuildGeosetIndices(context, item, indices, indexCount, vertexCount, out);
    bool cached = (needVertices && context->geosetVb[geoset].vertex != nullptr) ||
                  (needIndices && context->geosetIb[geoset].index != nullptr);
    if (cached && IDxCore().idHeld)
        IDxCore().idHeld(context->deviceId, DDI_ID_GEOSET, geoset);
    if (out->vertices != nullptr && IDxCore().perfAddCounter)
        IDxCore().perfAddCounter(out->softwareTransformed ? GR_COUNTER_VERTICES_SOFTWARE_TRANSFORM
                                                          : GR_COUNTER_VERTICES_HARDWARE_TRANSFORM,
                                 static_cast<int32_t>(out->vertices->used / out->vertices->stride));
}

void IDxBufferBuildDynaset(DxContext* context, const DdiCommand* item, DxBufferBuild* out) {
    *out = {};
    Allocator(context);
    uint32_t dynaset = DdiGetU32(item, DDI_ITEM_SOURCE);
    uint32_t format = IDxCore().dynasetGetFormat(dynaset);
    uint32_t vertexCount = IDxCore().dynasetGetVertexCount(dynaset);
    uint32_t indexCount = IDxCore().dynasetGetIndexCount(dynaset);
    uint32_t fvf = IDxFvfFromGr(format);
    ASSERTMSG(fvf != 0, "fvf");
    out->fvf = fvf;
    out->vertexCount = vertexCount;
    out->vertices = IDxBufferAlloc(context, true, IDxBufferStride(format), vertexCount, true);
    void* vertices = nullptr;
    if (out->vertices != nullptr) {
        out->vertices->fvf = fvf;
        vertices = IDxBufferLock(context, out->vertices);
    }
    const GrMatrix* transforms = nullptr;
    if (IDxCore().modelGetSubmodelTransform)
        IDxCore().modelGetSubmodelTransform(DdiGetU32(item, DDI_ITEM_MODEL),
                                            DdiGetU32(item, DDI_ITEM_SUBMODEL), &transforms);
    void* indices = nullptr;
    if (indexCount != 0) {
        out->indices = IDxBufferAlloc(context, false, 2, indexCount, true);
        if (out->indices != nullptr)
            indices = IDxBufferLock(context, out->indices);
    }
    if (vertices != nullptr && (indexCount == 0 || indices != nullptr))
        IDxCore().dynasetFill(vertexCount, vertices, format, indexCount,
                              static_cast<uint16_t*>(indices), dynaset,
                              DdiGetU32(item, DDI_ITEM_FRUSTUM), transforms,
                              &out->softwareTransformed, DdiGetU32(item, DDI_ITEM_FLAGS));
    if (out->vertices != nullptr)
        IDxBufferUnlock(out->vertices);
    if (out->indices != nullptr)
        IDxBufferUnlock(out->indices);
}

void IDxBufferSelectVertices(DxContext* context, DxBufferAlloc* alloc) {
    ASSERTMSG(alloc->guardValue == BUFFER_GUARD_VALUE, "alloc->guardValue == BUFFER_GUARD_VALUE");
    ASSERTMSG(context->bufferAllocator != nullptr, "context->bufferAllocator");
    DxBuffer* b = alloc->buffer;
    ASSERTMSG(b != nullptr, "vertexBuffer");
    ASSERTMSG(b->vertex, "vertexBuffer->vertex");
    ASSERTMSG(alloc->fvf != 0, "alloc->fvf");
    Touch(context->bufferAllocator, b);
    DxSelected& s = context->selected;
    if (s.vertexBuffer != b->d3d || s.stride != alloc->stride) {
        DxCheckResult(context->device->SetStreamSource(0, b->d3d, 0, alloc->stride));
        s.vertexBuffer = b->d3d;
        s.stride = alloc->stride;
    }
}

void IDxBufferSelectIndices(DxContext* context, DxBufferAlloc* alloc) {
    ASSERTMSG(alloc->guardValue == BUFFER_GUARD_VALUE,
              "indexAlloc->guardValue == BUFFER_GUARD_VALUE");
    ASSERTMSG(context->bufferAllocator != nullptr, "context->bufferAllocator");
    DxBuffer* b = alloc->buffer;
    ASSERTMSG(b != nullptr, "indexBuffer");
    Touch(context->bufferAllocator, b);
    if (context->selected.indexBuffer != b->d3d) {
        DxCheckResult(context->device->SetIndices(b->d3d));
        context->selected.indexBuffer = b->d3d;
    }
}

void IDxBufferReleaseGeoset(DxContext* context, uint32_t geosetId) {
    if (context->bufferAllocator == nullptr)
        return;
    if (geosetId < context->geosetVb.size() && context->geosetVb[geosetId].vertex != nullptr) {
        Retire(context->bufferAllocator, context->geosetVb[geosetId].vertex);
        context->geosetVb[geosetId] = {};
    }
    if (geosetId < context->geosetIb.size() && context->geosetIb[geosetId].index != nullptr) {
        Retire(context->bufferAllocator, context->geosetIb[geosetId].index);
        context->geosetIb[geosetId] = {};
    }
}

void IDxBufferEndFrame(DxContext* context) {
    DxBufferAllocator* a = context->bufferAllocator;
    if (a == nullptr)
        return;
    std::vector<DxBufferAlloc*> retired;
    retired.swap(a->endOfFrame);
    for (DxBufferAlloc* alloc : retired)
        Free(a, alloc);
    std::vector<DxBuffer*> buffers(a->buffers.begin(), a->buffers.end());
    for (DxBuffer* b : buffers) {
        if (a->frame - b->lastUsed > DX_BUFFER_IDLE_FRAMES) {
            DestroyBuffer(a, b);
        } else if (b->dynamic) {
            b->nextFree = b->reserved = 0;
        } else if (b->nextFree > b->size / 4 * 3 && b->reserved < b->size / 4) {
            // Mostly dead space: its allocations are rebuilt when next drawn.
            for (DxBufferAlloc* alloc : b->allocs)
                alloc->buffer = nullptr;
            b->allocs.clear();
            b->nextFree = b->reserved = 0;
            void* data = nullptr;
            if (b->d3d->Lock(0, b->size, &data, D3D9_LOCK_DISCARD) == D3D9_OK)
                b->d3d->Unlock();
        }
    }
    a->frame = a->frame == 0xFFFFFFFFu ? 1 : a->frame + 1;
}

void IDxBufferTearDown(DxContext* context) {
    ASSERTMSG(!context->drawInBatch, "!context->drawInBatch");
    if (DxBufferAllocator* a = context->bufferAllocator) {
        while (!a->buffers.empty())
            DestroyBuffer(a, a->buffers.front());
        for (DxBufferAlloc* alloc : a->all)
            delete alloc;
        delete a;
    }
    context->bufferAllocator = nullptr;
    context->geosetIb.clear();
    context->geosetVb.clear();
    context->selected.fvf = 0;
    context->selected.vertexBuffer = nullptr;
    context->selected.stride = 0;
    context->selected.indexBuffer = nullptr;
}

void IDxBufferInspect(const DxBufferAlloc* alloc, uint32_t* size, uint32_t* nextFree,
                      uint32_t* reserved) {
    const DxBuffer* b = alloc->buffer;
    *size = b ? b->size : 0;
    *nextFree = b ? b->nextFree : 0;
    *reserved = b ? b->reserved : 0;
}

uint32_t IDxBufferCount(const DxContext* context) {
    return context->bufferAllocator
               ? static_cast<uint32_t>(context->bufferAllocator->buffers.size())
               : 0;
}

void IDxBufferSortTriangles(uint16_t* indices, uint32_t count, const float* depths,
                            uint32_t depthCount, uint32_t drawFlags) {
    if (count < 6)
        return;
    struct Tri {
        float key;
        uint16_t v[3];
    };
    std::vector<Tri> tris(count / 3);
    for (size_t t = 0; t < tris.size(); ++t) {
        Tri& tri = tris[t];
        float d[3];
        for (int k = 0; k < 3; ++k) {
            tri.v[k] = indices[3 * t + k];
            // An index past the vertex data sorts as depth 0 rather than read beyond it.
            d[k] = tri.v[k] < depthCount ? depths[tri.v[k]] : 0.0f;
        }
        tri.key = (drawFlags & 0x20000)   ? std::min({d[0], d[1], d[2]})
                  : (drawFlags & 0x40000) ? d[0] + d[1] + d[2]
                                          : std::max({d[0], d[1], d[2]});
    }
    std::sort(tris.begin(), tris.end(), [](const Tri& x, const Tri& y) {
        if (x.key != y.key)
            return x.key > y.key;
        return std::lexicographical_compare(x.v, x.v + 3, y.v, y.v + 3);
    });
    for (size_t t = 0; t < tris.size(); ++t)
        for (int k = 0; k < 3; ++k)
            indices[3 * t + k] = tris[t].v[k];
}
