// Draw-batch fixtures: batches laid out as the core's model rendering writes them, geosets of
// the fake core in the device layout, and one-stage fixed-function passes.
#pragma once

#include <cstring>
#include <string>
#include <vector>

#include "engine/gr/dx9/dx9test.h"
#include "platform/d3d9/d3d9test.h"

// A command 21 record with its nested records; Done() writes the total.
class DxTestBatch {
public:
    explicit DxTestBatch(uint32_t ambient = 0) {
        DdiCommand* cmd = m_buffer.Add(DDI_CMD_DRAW_BATCH, DDI_DRAW_BATCH_BYTES);
        DdiPutU32(cmd, 8, ambient);
    }
    void Group(uint32_t shaderId, uint32_t flags) {
        m_buffer.Words(DDI_CMD_DRAW_GROUP, {shaderId, flags});
    }
    void Material(uint32_t materialId, float priority = 1) {
        DdiCommand* cmd = m_buffer.Words(DDI_CMD_DRAW_MATERIAL, {materialId, 0});
        DdiPutF32(cmd, 12, priority);
    }
    DdiCommand* Item(uint32_t geoset, uint32_t drawFlags = 0, uint32_t sortKey = 0,
                     uint32_t lightMask = 0, uint32_t color = 0xFFFFFFFF) {
        DdiCommand* cmd = m_buffer.Add(DDI_CMD_DRAW_GEOSET, DDI_DRAW_ITEM_BYTES);
        const uint32_t words[] = {1, 0, geoset, 0, drawFlags, color, sortKey, lightMask};
        for (uint32_t i = 0; i < 8; ++i)
            DdiPutU32(cmd, 8 + 4 * i, words[i]);
        DdiPutPtr(cmd, DDI_ITEM_PARAMS, nullptr);
        DdiPutU32(cmd, DDI_ITEM_PARAM_COUNT, 0);
        return cmd;
    }
    const DxTestBuffer& Done() {
        DdiPutU32(m_buffer.At(0), 12, m_buffer.Bytes());
        return m_buffer;
    }

private:
    DxTestBuffer m_buffer;
};

// Core format bits of the fixtures.
constexpr uint32_t DX_TEST_POS = 0x1, DX_TEST_NORMAL = 0x4, DX_TEST_DIFFUSE = 0x8,
                   DX_TEST_TEX0 = 0x100;

// A geoset of the fake core from whole vertices of 32-bit words (floats by their bits).
inline void DxTestGeoset(uint32_t id, uint32_t format, const std::vector<uint32_t>& words,
                         const std::vector<uint16_t>& indices) {
    DxFakeGeoset g;
    g.format = format;
    uint32_t stride = IDxBufferStride(format) / 4;
    g.count = static_cast<uint32_t>(words.size()) / stride;
    g.vertices.resize(words.size() * 4);
    memcpy(g.vertices.data(), words.data(), g.vertices.size());
    g.indices = indices;
    g.vertexCount = g.count;
    DxFakeCore::Get().geosets[id] = g;
}

inline uint32_t DxTestBits(float f) {
    uint32_t u;
    memcpy(&u, &f, 4);
    return u;
}

// A stage record: operation `op` on texture layer `layer` (-1: the diffuse colour).
inline DdiStageDef DxTestStage(uint32_t op, int32_t layer) {
    uint32_t args = layer < 0 ? 0x10 | 0x20 : 0x1 | 0x2;
    return DdiStageDef{args, op, op, 0, layer, 0, -1, ~0u, ~0u};
}

inline DdiStageDef DxTestPassRecord(uint32_t blendMode) {
    return DdiStageDef{0, blendMode, 0, 0, -1, 0, -1, ~0u, ~0u};
}

// Trace lines that start with `prefix`.
inline std::vector<std::string> DxTestTrace(const std::string& prefix) {
    std::vector<std::string> lines;
    for (const std::string& line : D3d9TraceLines())
        if (line.rfind(prefix, 0) == 0)
            lines.push_back(line);
    return lines;
}
