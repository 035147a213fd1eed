#include "engine/model/mdlconv.h"

#include <algorithm>
#include <iterator>

uint32_t ModelFvfFromFile(uint32_t w) {
    return ((w & 0xFF0) << 4) | ((w >> 8) & 0x30) | (w & 0xF);
}

// The constants are the distance at which a model of this size covers few enough pixels for
// an impostor; computed in double precision and rounded once to f32.
float ModelDefaultImpostorDistance(float radius, float top) {
    float size = std::max(2.0f * radius, top);
    float distance = float(double(size) * 5.2083335 / 0.767327);
    // Cylinders come from the file: a NaN size takes the floor rather than passing through.
    if (!(distance >= 3000.0f))
        return 3000.0f;
    return std::min(distance, 16000.0f);
}

ModelMaterialFlags ModelConvertMaterialFlags(uint8_t f) {
    ModelMaterialFlags out{0, 0};
    if (f & 0x01)
        out.graphics |= MDL_GR_MATERIAL_DISABLE_CULLING;
    if (f & 0x02) {
        out.graphics |= MDL_GR_MATERIAL_FLAG_20000;
        out.secondary |= MDL_MATERIAL2_FILE_02;
    }
    if (f & 0x04)
        out.graphics |= MDL_GR_MATERIAL_FLAG_80000;
    if ((f & 0x06) == 0x06)
        out.graphics |= MDL_GR_MATERIAL_FLAG_40000;
    if (f & 0x08)
        out.graphics |= MDL_GR_MATERIAL_FLAG_40;
    if (f & 0x10)
        out.secondary |= MDL_MATERIAL2_FILE_10;
    if (f & 0x20)
        out.secondary |= MDL_MATERIAL2_CLOUD;
    return out;
}

namespace {

struct FlagMove {
    uint32_t file;
    uint32_t graphics;
};

constexpr FlagMove TEXTURE_FLAG_MOVES[] = {
    {0x1, 0x1},        {0x2, 0x2},         {0x4, 0x8},     {0x8, 0x20},      {0x10, 0x200000},
    {0x20, 0x40000},   {0x40, 0x800},      {0x80, 0x80},   {0x100, 0x100},   {0x200, 0x200},
    {0x400, 0x400},    {0x800, 0x10},      {0x1000, 0x40}, {0x2000, 0x4000}, {0x4000, 0x8000},
    {0x8000, 0x20000}, {0x10000, 0x80000},
};

// Pairs that contradict each other cancel out.
uint32_t ClearPair(uint32_t flags, uint32_t pair) {
    return (flags & pair) == pair ? flags & ~pair : flags;
}

} // namespace

uint32_t ModelConvertTextureFlags(uint32_t fileFlags) {
    uint32_t flags = 0;
    for (const FlagMove& move : TEXTURE_FLAG_MOVES)
        if (fileFlags & move.file)
            flags |= move.graphics;
    flags = ClearPair(flags, 0x1 | 0x2);
    flags = ClearPair(flags, 0x8 | 0x20);
    flags = ClearPair(flags, 0x10 | 0x40);
    // One half of the two flag groups without the other means neither.
    if ((flags & 0x3) && !(flags & 0x78))
        flags &= ~0x3u;
    if (!(flags & 0x3))
        flags &= ~0x7Bu;
    return flags;
}

uint32_t ModelConvertMaterialKind(uint8_t fileKind) {
    static constexpr uint8_t KINDS[] = {0, 1, 2, 3, 4, 5, 5, 5, 11, 11, 15};
    unsigned index = fileKind & 0x7F;
    return index < std::size(KINDS) ? KINDS[index] : 0;
}

uint32_t ModelConvertCoordSource(uint8_t fileSource) {
    static constexpr uint8_t SOURCES[] = {0, 3, 4, 5, 7, 8, 13, 14, 1, 2, 9, 10, 6};
    return fileSource < std::size(SOURCES) ? SOURCES[fileSource] : 0;
}

uint32_t ModelConvertBlendOp(uint8_t fileOp, bool cube) {
    static constexpr uint8_t OPS[] = {6, 0, 1, 2, 3, 4, 5};
    unsigned low = fileOp & 0x1F;
    if (low >= std::size(OPS))
        return MDL_BLEND_OP_NONE;
    uint32_t op = OPS[low];
    // Operation 5 needs a cube texture; on a flat one it means no blend.
    if (op == 5 && !cube)
        op = MDL_BLEND_OP_NONE;
    return op | (fileOp & MDL_BLEND_OP_KEEP);
}

uint32_t ModelConvertLightType(uint8_t fileType) {
    return fileType == 1 ? 0 : 1;
}

uint32_t ModelConvertEmitterKind(uint32_t fileKind) {
    static constexpr uint8_t KINDS[] = {0, 1, 2, 4, 3};
    return fileKind < std::size(KINDS) ? KINDS[fileKind] : 4;
}

uint32_t ModelConvertLightningKind(uint32_t fileKind) {
    return fileKind <= 2 ? fileKind : 0;
}

uint32_t ModelConvertProgramKind(uint32_t fileKind) {
    return fileKind <= 3 ? fileKind : 0;
}
