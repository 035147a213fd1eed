// Test fixture of the materials: a device on the recording back end, small textures that die
// with the test, a reader of the log lines an action wrote, and the stage records of a pass as
// plain words. Every test ends with no material, texture set or material data left alive.
#pragma once

#include <string>
#include <vector>

#include "base/rtl/log.h"
#include "engine/gr/grmaterial.h"
#include "engine/gr/grmatfile.h"
#include "engine/gr/grtest.h"
#include "engine/gr/grtexture.h"

using StageWords = std::vector<std::vector<int64_t>>; // records of one pass, words signed

inline StageWords Words(const DdiStageDef* records, uint32_t count) {
    StageWords words;
    for (uint32_t i = 0; i < count; ++i) {
        const DdiStageDef& r = records[i];
        words.push_back({r.argFlags, r.colorOp, r.alphaOp, r.texFlags, r.texLayer, r.texArray,
                         r.texTransform, int32_t(r.pixelProgram), int32_t(r.vertexProgram)});
    }
    return words;
}

inline std::string Describe(const StageWords& words) {
    std::string text;
    for (const auto& record : words) {
        text += "{";
        for (int64_t word : record)
            text += std::to_string(word) + (&word == &record.back() ? "" : ",");
        text += "} ";
    }
    return text;
}

// The log lines written while it is alive, as 8-bit text.
class LogLines {
public:
    LogLines() : m_queue(LogQueueOpen(0)) {}
    ~LogLines() { LogQueueClose(m_queue); }
    std::string Text() {
        int severity;
        while (const char16_t* line = LogQueuePop(m_queue, &severity))
            for (; *line; ++line)
                m_text += char(*line < 128 ? *line : '?');
        return m_text;
    }

private:
    LogQueue* m_queue;
    std::string m_text;
};

class GrMaterialTest : public GrRecorded {
protected:
    void TearDown() override {
        for (HGrMaterial material : m_materials)
            HandleClose(material);
        for (HGrTexture texture : m_textures)
            HandleClose(texture);
        GrRecorded::TearDown();
        EXPECT_EQ(IGrMaterialGetCount(), 0u) << "materials died with their handles";
        EXPECT_EQ(IGrMaterialTexturesGetCount(), 0u) << "texture sets died with their materials";
        EXPECT_EQ(IGrMaterialDataGetCount(), 0u) << "material data died with its shaders";
    }
    HGrTexture Texture(uint32_t flags = 0) {
        std::vector<uint32_t> pixels(16, 0xFF808080);
        uint8_t* levels[1] = {reinterpret_cast<uint8_t*>(pixels.data())};
        m_textures.push_back(GrTextureCreate(levels, GR_FORMAT_ARGB8888, {4, 4}, 1, flags));
        return m_textures.back();
    }
    HGrMaterial Keep(HGrMaterial material) {
        m_materials.push_back(material);
        return material;
    }
    static CIGrMaterial* Ptr(HGrMaterial material) { return IGrMaterialFromHandle(material); }
    // One pass through callback slot 23 with `room` records of room for it.
    static StageWords Pass(uint32_t shaderId, uint32_t pass, std::vector<uint32_t>* rooms,
                           uint32_t* answer = nullptr, uint32_t* last = nullptr) {
        std::vector<DdiStageDef> out((*rooms)[pass] < 2 ? 2 : (*rooms)[pass]);
        uint32_t flags = 0, lastPass = 0;
        const uint32_t result = IGrDdiGetCallbacks()->materialShaderGetPass(
            shaderId, pass, rooms->data(), out.data(), &flags, &lastPass);
        if (answer)
            *answer = result;
        if (last)
            *last = lastPass;
        return Words(out.data(), (*rooms)[pass]);
    }

    std::vector<HGrTexture> m_textures;
    std::vector<HGrMaterial> m_materials;
};
