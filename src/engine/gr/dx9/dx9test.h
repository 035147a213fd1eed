// Test helpers of the back end: command buffers laid out as the core's queues lay them, and
// a fake core behind the callback table (metrics per mode with pending change bits, the mode,
// textures with their pixels, held ids and performance counters).
#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <map>
#include <string>
#include <vector>

#include "base/os/win32/osinput.h"
#include "engine/gr/dx9/dx9api.h"
#include "engine/gr/dx9/dx9buffer.h"
#include "engine/gr/dx9/dx9device.h"
#include "engine/gr/img/imgfmt.h"
#include "platform/d3d9/d3d9.h"
#include "platform/gdi/gdiwnd.h"

// A command buffer: records end to end in 8-byte aligned storage.
class DxTestBuffer {
public:
    // Appends a record of the given length; returns it for its fields, valid until the next.
    DdiCommand* Add(uint32_t type, uint32_t bytes) {
        size_t at = m_bytes;
        m_bytes += bytes;
        m_words.resize((m_bytes + 7) / 8 + 1);
        DdiCommand* cmd = At(at);
        DdiPutU32(cmd, 0, bytes);
        DdiPutU32(cmd, 4, type);
        return cmd;
    }
    DdiCommand* Create(uint32_t adapter, const DdiCallbacks* table) {
        DdiCommand* cmd = Add(DDI_CMD_CREATE_CONTEXT, DDI_CREATE_CONTEXT_BYTES);
        DdiPutU32(cmd, 8, adapter);
        DdiPutPtr(cmd, 12, table);
        return cmd;
    }
    // Capability query for an adapter, writing the capability word to caps.
    void Query(uint32_t adapter, uint32_t* caps) {
        DdiCommand* cmd = Add(DDI_CMD_ADAPTER_INFO, DDI_ADAPTER_INFO_BYTES);
        DdiPutU32(cmd, 8, adapter);
        DdiPutPtr(cmd, 24, caps);
    }
    void Release(uint32_t idType, uint32_t id) {
        DdiCommand* cmd = Add(DDI_CMD_RELEASE, DDI_RELEASE_BYTES);
        DdiPutU32(cmd, 8, idType);
        DdiPutU32(cmd, 12, id);
    }
    // A record of u32 fields after the header.
    DdiCommand* Words(uint32_t type, std::initializer_list<uint32_t> words) {
        DdiCommand* cmd = Add(type, DDI_HEADER_BYTES + 4 * static_cast<uint32_t>(words.size()));
        uint32_t at = DDI_HEADER_BYTES;
        for (uint32_t w : words) {
            DdiPutU32(cmd, at, w);
            at += 4;
        }
        return cmd;
    }
    DdiResult Run(uint32_t deviceId = 0) const {
        return DxDdiExecute(deviceId, static_cast<uint32_t>(m_bytes), At(0));
    }
    DdiResult Run(uint32_t deviceId, uint32_t bytes) const {
        return DxDdiExecute(deviceId, bytes, At(0));
    }
    uint32_t Bytes() const { return static_cast<uint32_t>(m_bytes); }
    DdiCommand* At(size_t offset) const {
        return reinterpret_cast<DdiCommand*>(
            reinterpret_cast<uint8_t*>(const_cast<uint64_t*>(m_words.data())) + offset);
    }

private:
    std::vector<uint64_t> m_words = std::vector<uint64_t>(1);
    size_t m_bytes = 0;
};

// One texture of the fake core: level 0 as A8R8G8B8 words, row by row.
struct DxFakeTexture {
    uint32_t width = 0;
    uint32_t height = 0;
    uint32_t levels = 1;
    uint32_t flags = 0;
    uint32_t format = GR_FORMAT_ARGB8888;
    uint32_t bitsPerPixel = 32;
    uint32_t type = DDI_TEXTURE_2D;
    std::vector<uint32_t> argb;
};

// One geoset of the fake core: vertices in the core's layout and 16-bit indices.
struct DxFakeGeoset {
    uint32_t format = GR_FVF_POSITION;
    uint32_t count = 0;
    std::vector<uint8_t> vertices;
    std::vector<uint16_t> indices;
    uint32_t vertexCount = 0; // what the index data reports
};

// One performance graph of the fake core.
struct DxFakeGraph {
    std::u16string title;
    std::vector<std::u16string> names;
    std::vector<uint32_t> colors;
    float range[2] = {0, 50};
    std::vector<std::u16string> toggleNames;
    uint32_t toggles = 0;
    std::vector<const char16_t*> namePtrs, togglePtrs; // filled when asked
};

// The core as the back end sees it. One instance: callbacks are plain functions.
struct DxFakeCore {
    static constexpr uint32_t METRICS = 26;
    uint32_t metrics[3][METRICS] = {};
    uint32_t valid[3] = {};
    uint32_t mode = 2;
    uint32_t pending = 0;
    uint32_t resetNotices = 0;
    const char* title = "Halvorn";
    uint32_t parent = 0;
    int64_t counters[32] = {};
    std::map<uint32_t, DxFakeTexture> textures;
    std::vector<uint32_t> held;
    std::map<uint32_t, DxFakeGeoset> geosets;
    std::vector<uint32_t> converted;                 // vertex counts handed to the converter
    uint32_t blts = 0;                               // levels handed out by the whole-level blit
    std::vector<std::vector<uint32_t>> changedRects; // rectangles of the level blit
    std::vector<float> constants;                    // material constant values, 4 per id
    std::vector<std::string> constNames;             // material constant ids in order of sight
    // Material shader passes by shader id: stage records, the pass record last. Asked with
    // less room, the core drops stages from the end of the pass.
    std::map<uint32_t, std::vector<std::vector<DdiStageDef>>> passes;
    uint32_t materialFlags = 0;
    std::vector<uint32_t> rooms; // the stage room of every pass query, in order
    std::map<uint32_t, std::vector<uint32_t>> materialTextures; // texture ids by material id
    std::map<uint32_t, std::vector<uint8_t>> binaries; // "DX9S" chunks by material shader id
    uint32_t binaryFlags = 0;
    std::vector<uint32_t> binaryTransforms;
    std::map<uint32_t, DxFakeGraph> graphs;
    // One frustum for every id: row-major view and projection, and the eye.
    float view[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
    float projection[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
    float eye[3] = {};
    // Bone matrices of every model, 3 rows of 4 in 16-float entries; one identity bone.
    std::vector<std::array<float, 16>> bones = {{1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0}};
    // The ids each texture-matrix and bump-matrix ask named, in order; the matrices answered
    // depend on the id's low byte, as the core's model matrices do.
    std::vector<std::vector<uint32_t>> textureMatrixAsks, bumpMatrixAsks;
    std::vector<std::array<float, 16>> textureMatrices;
    std::vector<std::array<float, 4>> bumpMatrices;
    static std::array<float, 16> TextureMatrixOf(uint32_t id) {
        float k = static_cast<float>(id & 0xFF);
        return {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, k + 1, k + 2, 0, 1};
    }
    static std::array<float, 4> BumpMatrixOf(uint32_t id) {
        float k = static_cast<float>(id & 0xFF);
        return {1 / (k + 2), 0.5f, -0.25f, -1 / (k + 2)};
    }

    static DxFakeCore& Get();
    static const DdiCallbacks* Table();
    void Reset() { *this = DxFakeCore{}; }
    // Sets a metric as the user would: stored, and its change bits pending when current.
    void Set(uint32_t m, uint32_t metric, uint32_t value, bool notify);
    bool Has(uint32_t metric) const { return (valid[mode] >> metric) & 1; }
    uint32_t Metric(uint32_t metric) const { return metrics[mode][metric]; }
};

// Change bits the core marks when a metric of the current mode changes.
inline uint32_t DxFakeChangeBits(uint32_t metric) {
    static constexpr uint32_t BITS[17] = {0x1,    0x4,    0x8,     0x10,   0x20,   0x100,
                                          0x400,  0x400,  0x800,   0x1000, 0x2000, 0x2000,
                                          0x4000, 0x8000, 0x20000, 0x800,  0x82400};
    return metric < 17 ? BITS[metric] : 0;
}

inline DxFakeCore& DxFakeCore::Get() {
    static DxFakeCore core;
    return core;
}

inline void DxFakeCore::Set(uint32_t m, uint32_t metric, uint32_t value, bool notify) {
    metrics[m][metric] = value;
    valid[m] |= 1u << metric;
    if (notify && m == mode)
        pending |= DxFakeChangeBits(metric);
}

namespace dxfake {

inline DxFakeTexture* Find(uint32_t id) {
    auto& t = DxFakeCore::Get().textures;
    auto it = t.find(id);
    return it == t.end() ? nullptr : &it->second;
}

// Level `level` of a texture into device memory, point-sampled from level 0.
inline void Blt(uint32_t id, void* dest, uint32_t format, uint32_t pitch, uint32_t level) {
    const DxFakeTexture* t = Find(id);
    ++DxFakeCore::Get().blts;
    if (t == nullptr || dest == nullptr || t->argb.empty())
        return;
    uint32_t w = std::max(t->width >> level, 1u), h = std::max(t->height >> level, 1u);
    for (uint32_t y = 0; y < h; ++y) {
        auto* row = static_cast<uint8_t*>(dest) + size_t{y} * pitch;
        for (uint32_t x = 0; x < w; ++x) {
            uint32_t c = t->argb[size_t{y << level} * t->width + (x << level)];
            if (format == GR_FORMAT_A8) {
                row[x] = static_cast<uint8_t>(c >> 24);
            } else if (format == GR_FORMAT_RGB565) {
                uint32_t v = ((c >> 8) & 0xF800) | ((c >> 5) & 0x7E0) | ((c >> 3) & 0x1F);
                row[2 * x] = static_cast<uint8_t>(v);
                row[2 * x + 1] = static_cast<uint8_t>(v >> 8);
            } else {
                for (int b = 0; b < 4; ++b)
                    row[4 * x + b] = static_cast<uint8_t>(c >> (8 * b));
            }
        }
    }
}

} // namespace dxfake

inline const DdiCallbacks* DxFakeCore::Table() {
    static DdiCallbacks table = [] {
        DdiCallbacks c{};
        c.nop = [] {};
        c.deviceGetMetric = [](uint32_t, uint32_t metric, uint32_t* value) -> uint32_t {
            DxFakeCore& core = Get();
            if (metric >= METRICS || !core.Has(metric))
                return 0;
            *value = core.Metric(metric);
            return 1;
        };
        c.deviceGetMode = [](uint32_t, uint32_t* mode) -> uint32_t {
            *mode = Get().mode;
            return 1;
        };
        c.deviceGetOwnerWindow = [](uint32_t) -> void* {
            return reinterpret_cast<void*>(static_cast<uintptr_t>(Get().parent));
        };
        c.deviceGetTitle = [](uint32_t) { return Get().title; };
        c.deviceGetConstants = [](uint32_t, uint32_t* count, const float** values) {
            *count = static_cast<uint32_t>(Get().constants.size() / 4);
            *values = Get().constants.data();
        };
        c.materialShaderGetPass = [](uint32_t id, uint32_t pass, uint32_t* room,
                                     DdiStageDef* stages, uint32_t* flags,
                                     uint32_t* last) -> uint32_t {
            Get().rooms.push_back(*room);
            auto it = Get().passes.find(id);
            if (it == Get().passes.end() || pass >= it->second.size())
                return 0;
            const std::vector<DdiStageDef>& records = it->second[pass];
            uint32_t n = std::min(*room, static_cast<uint32_t>(records.size()));
            std::copy(records.begin(), records.begin() + (n - 1), stages);
            stages[n - 1] = records.back();
            *room = n;
            *flags = Get().materialFlags;
            *last = pass + 1 == it->second.size();
            return 1;
        };
        c.shaderConstantGetId = [](const char* name, uint32_t) -> uint32_t {
            std::vector<std::string>& names = Get().constNames;
            auto it = std::find(names.begin(), names.end(), name);
            if (it == names.end())
                it = names.insert(names.end(), name);
            return static_cast<uint32_t>(it - names.begin());
        };
        c.deviceSetModeMetric = [](uint32_t, uint32_t mode, uint32_t metric, uint32_t value,
                                   uint32_t notify) { Get().Set(mode, metric, value, notify); };
        c.deviceSetMode = [](uint32_t, uint32_t mode, uint32_t markAll) {
            DxFakeCore& core = Get();
            if (mode == core.mode)
                return;
            core.mode = mode;
            if (markAll)
                core.pending = 0xFFF7FFFF;
        };
        c.deviceResetNotice = [](uint32_t) { ++Get().resetNotices; };
        c.idHeld = [](uint32_t, uint32_t, uint32_t id) { Get().held.push_back(id); };
        c.perfAddCounter = [](uint32_t counter, int32_t amount) {
            Get().counters[counter & 31] += amount;
        };
        c.textureBlt = dxfake::Blt;
        c.textureBltLevels = [](uint32_t, void**, uint32_t, const uint32_t*, const uint32_t*,
                                const uint32_t*, const uint32_t rect[4], uint32_t) {
            Get().changedRects.push_back({rect[0], rect[1], rect[2], rect[3]});
        };
        c.geosetGetIndices = [](uint32_t id, uint32_t* count, const uint16_t** indices,
                                uint32_t* vertexCount) {
            DxFakeGeoset& g = Get().geosets[id];
            *count = static_cast<uint32_t>(g.indices.size());
            *indices = g.indices.data();
            *vertexCount = g.vertexCount;
        };
        c.geosetGetVertices = [](uint32_t id, uint32_t* count, const void** vertices,
                                 uint32_t* format) {
            DxFakeGeoset& g = Get().geosets[id];
            *count = g.count;
            *vertices = g.vertices.data();
            *format = g.format;
        };
        // Vertices already in the device layout are copied; any other conversion leaves a
        // pattern.
        c.vertexConvert = [](void* dest, uint32_t destFormat, const void* source,
                             uint32_t sourceFormat, uint32_t count, const GrMatrix*) {
            Get().converted.push_back(count);
            size_t bytes = size_t{count} * IDxBufferStride(destFormat);
            if (source != nullptr && destFormat == sourceFormat)
                MemCopy(dest, source, bytes);
            else
                MemSet(dest, 0x5A, bytes);
        };
        c.perfGraphGetInfo = [](uint32_t id, const char16_t** title, uint32_t* count,
                                const char16_t* const** names, const uint32_t** colors,
                                float range[2], uint32_t* toggleCount,
                                const char16_t* const** toggleNames, uint32_t* toggles) {
            auto it = Get().graphs.find(id);
            *title = nullptr;
            if (it == Get().graphs.end())
                return;
            DxFakeGraph& g = it->second;
            g.namePtrs.clear();
            for (const std::u16string& n : g.names)
                g.namePtrs.push_back(n.c_str());
            g.togglePtrs.clear();
            for (const std::u16string& n : g.toggleNames)
                g.togglePtrs.push_back(n.c_str());
            *title = g.title.c_str();
            *count = static_cast<uint32_t>(g.names.size());
            *names = g.namePtrs.data();
            *colors = g.colors.data();
            range[0] = g.range[0];
            range[1] = g.range[1];
            *toggleCount = static_cast<uint32_t>(g.toggleNames.size());
            *toggleNames = g.togglePtrs.data();
            *toggles = g.toggles;
        };
        c.perfGraphSetToggles = [](uint32_t id, uint32_t toggles) {
            Get().graphs[id].toggles = toggles;
        };
        c.materialShaderIsBinary = [](uint32_t id) -> uint32_t {
            return Get().binaries.count(id) != 0;
        };
        c.materialShaderGetBinary = [](uint32_t id, uint32_t, uint32_t* flags, uint32_t* count,
                                       const uint32_t** transforms) -> const void* {
            *flags = Get().binaryFlags;
            *count = static_cast<uint32_t>(Get().binaryTransforms.size());
            *transforms = Get().binaryTransforms.data();
            auto it = Get().binaries.find(id);
            return it == Get().binaries.end() ? nullptr : it->second.data();
        };
        c.materialGetTextures = [](uint32_t id, uint32_t* count, const uint32_t** ids) {
            std::vector<uint32_t>& t = Get().materialTextures[id];
            *count = static_cast<uint32_t>(t.size());
            *ids = t.data();
        };
        c.frustumGetMatrices = [](uint32_t, float view[16], float projection[16], float eye[3]) {
            std::copy(Get().view, Get().view + 16, view);
            std::copy(Get().projection, Get().projection + 16, projection);
            std::copy(Get().eye, Get().eye + 3, eye);
        };
        c.modelGetSubmodelData = [](uint32_t, uint32_t, uint32_t* count,
                                    const float(**matrices)[16]) {
            *count = static_cast<uint32_t>(Get().bones.size());
            *matrices = reinterpret_cast<const float(*)[16]>(Get().bones.data());
        };
        c.modelGetSubmodelTransform = [](uint32_t, uint32_t, const GrMatrix** transforms) {
            static const uint32_t s_identity[16] = {};
            *transforms = reinterpret_cast<const GrMatrix*>(s_identity);
        };
        c.textureGetInfo = [](uint32_t id, uint32_t(*dims)[2], uint32_t* levels, uint32_t* flags) {
            const DxFakeTexture* t = dxfake::Find(id);
            (*dims)[0] = t ? t->width : 0;
            (*dims)[1] = t ? t->height : 0;
            *levels = t ? t->levels : 0;
            *flags = t ? t->flags : 0;
        };
        c.textureGetFormat = [](uint32_t id, uint32_t candidate, uint32_t* format,
                                uint32_t* bpp) -> uint32_t {
            const DxFakeTexture* t = dxfake::Find(id);
            if (t == nullptr || candidate != 0) {
                *format = GR_FORMATS;
                *bpp = 0;
                return 0;
            }
            *format = t->format;
            *bpp = t->bitsPerPixel;
            return 1;
        };
        c.textureGetType = [](uint32_t id) -> uint32_t {
            const DxFakeTexture* t = dxfake::Find(id);
            return t ? t->type : DDI_TEXTURE_2D;
        };
        c.modelGetTransformsEx = [](uint32_t, uint32_t count, const uint32_t* values,
                                    const uint32_t*, const float(**out)[16]) {
            DxFakeCore& core = Get();
            core.textureMatrixAsks.emplace_back(values, values + count);
            core.textureMatrices.clear();
            for (uint32_t i = 0; i < count; ++i)
                core.textureMatrices.push_back(TextureMatrixOf(values[i]));
            *out = reinterpret_cast<const float(*)[16]>(core.textureMatrices.data());
        };
        c.modelGetTransforms = [](uint32_t, uint32_t count, const uint32_t* values,
                                  const float(**out)[4]) {
            DxFakeCore& core = Get();
            core.bumpMatrixAsks.emplace_back(values, values + count);
            core.bumpMatrices.clear();
            for (uint32_t i = 0; i < count; ++i)
                core.bumpMatrices.push_back(BumpMatrixOf(values[i]));
            *out = reinterpret_cast<const float(*)[4]>(core.bumpMatrices.data());
        };
        return c;
    }();
    return &table;
}

// A device test: the software device with the default profile, headless windows, the fake
// core and a fake limiter clock; command 5 at the end must leave no device object alive.
constexpr uint32_t DX_ALL_CHANGES = 0xFFF7FFFF;

// The limiter's clock: sleeping moves it on.
inline uint64_t s_now = 0;
inline std::vector<uint32_t> s_sleeps;

inline const DxFrameClock s_fakeClock = {[] { return s_now; },
                                         [](uint32_t ms) {
                                             s_sleeps.push_back(ms);
                                             s_now += uint64_t{ms} * 10000;
                                         }};

inline DxFakeCore& Core() {
    return DxFakeCore::Get();
}

class DxDeviceTest : public testing::Test {
public:
    void SetUp() override {
        D3d9Reset();
        D3d9SetProfile(D3d9DefaultProfile());
        GdiWndForceHeadless(true);
        GdiWndReset();
        Core().Reset();
        Core().Set(GR_MODE_WINDOWED, DX_METRIC_WIDTH, 64, false);
        Core().Set(GR_MODE_WINDOWED, DX_METRIC_HEIGHT, 48, false);
        s_now = 1000000000;
        s_sleeps.clear();
        IDxFrameSetClock(&s_fakeClock);
        Records();
    }
    void TearDown() override {
        if (IDxDdiGetContext(0) != nullptr) {
            DxTestBuffer b;
            b.Add(DDI_CMD_DESTROY_CONTEXT, DDI_DESTROY_CONTEXT_BYTES);
            EXPECT_EQ(b.Run(), DDI_OK);
            EXPECT_EQ(D3d9LiveObjects(), 0u) << "a device object outlived command 5";
            EXPECT_EQ(GdiWndLiveCursors(), 0u);
        }
        IDxFrameSetClock(nullptr);
        D3d9Reset();
        GdiWndReset();
    }

    // Opens device 0 as the core does: command 12, then command 17 with every change.
    DxContext* Open() {
        DxTestBuffer b;
        b.Create(0, DxFakeCore::Table());
        b.Words(DDI_CMD_APPLY_CHANGES, {DX_ALL_CHANGES});
        EXPECT_EQ(b.Run(), DDI_OK);
        DxContext* context = IDxDdiGetContext(0);
        EXPECT_NE(context, nullptr);
        EXPECT_NE(context->device, nullptr) << "command 17 creates the device";
        return context;
    }
    // One record's own answer, before the walk maps 2 and 3 to 0.
    static DdiResult One(const DxTestBuffer& b) {
        uint32_t advance = 0;
        return IDxDdiDispatch(0, IDxDdiGetContext(0), b.At(0), &advance);
    }
    static DdiResult Command(uint32_t type, std::initializer_list<uint32_t> words) {
        DxTestBuffer b;
        b.Words(type, words);
        return One(b);
    }
    // The input records queued for the game since the last call, by type.
    static std::vector<uint32_t> Records() {
        std::vector<uint32_t> types;
        OsInputRecord record;
        while (OsInputGetRecord(&record))
            types.push_back(record.type);
        return types;
    }
    static size_t Count(const std::vector<uint32_t>& types, uint32_t type) {
        return static_cast<size_t>(std::count(types.begin(), types.end(), type));
    }
    static void AddRenderTarget(uint32_t id, uint32_t width, uint32_t height) {
        DxFakeTexture t;
        t.width = width;
        t.height = height;
        t.flags = DDI_TEXTURE_RENDER_TARGET;
        Core().textures[id] = t;
    }
};
