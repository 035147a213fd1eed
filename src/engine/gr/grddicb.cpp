// The callback table handed to every back-end context. Every slot with an id looks its object
// up with the id checks; an id without object stops with "Dereferenced id object of type %u is
// null.". Slots without an id answer "nothing there".
#include "engine/gr/grddi.h"

#include "base/os/win32/exe/errdump/errapi.h"
#include "engine/gr/grdeviceint.h"
#include "engine/gr/grdynaset.h"
#include "engine/gr/grfrustum.h"
#include "engine/gr/grfvf.h"
#include "engine/gr/grgeoset.h"
#include "engine/gr/grid.h"
#include "engine/gr/grmaterial.h"
#include "engine/gr/grmodel.h"
#include "engine/gr/grperf.h"
#include "engine/gr/grprogram.h"
#include "engine/gr/grtexture.h"
#include "engine/gr/img/imgblit.h"

#include <algorithm>

namespace {

// Fills the table's second slot, so a back end can call that slot without testing it for null.
void Nop() {}

CIGrTextureData* TextureData(uint32_t id) {
    return static_cast<CIGrTextureData*>(IGrIdObjectFromId(DDI_ID_TEXTURE, id));
}

CIGrTexture2dData* Texture2dData(uint32_t id) {
    CIGrTextureData* data = TextureData(id);
    ASSERT(data->GetType() == DDI_TEXTURE_2D);
    return static_cast<CIGrTexture2dData*>(data);
}

void ReportSlowBlit(const char16_t* caller, uint32_t passes, uint32_t sourceFormat,
                    uint32_t destFormat) {
    // The callers in this document start their count at 1, so a conversion that leaves the count
    // alone, or needs a single pass, reports nothing.
    if (passes > 1)
        GrPerfReportSlowBlit(__FILE__, __LINE__, caller, sourceFormat, destFormat, 0);
}

// One level converted into the back end's buffer.
void BltOneLevel(const char16_t* caller, void* dest, uint32_t destFormat, uint32_t destPitch,
                 const uint8_t* bits, uint32_t format, Coord2u dims) {
    // ImgBltLevels takes arrays with an entry per level. With a level count of 1, one-element
    // arrays and the address of the bits pointer are enough.
    uint8_t* destLevels[1] = {static_cast<uint8_t*>(dest)};
    const int32_t pitch[1] = {int32_t(destPitch)};
    uint32_t passes = 1;
    ImgBltLevels(destLevels, nullptr, destFormat, pitch, &bits, nullptr, format, nullptr, dims, 1,
                 0, &passes);
    ReportSlowBlit(caller, passes, format, destFormat);
}

} // namespace

void DdiTextureUploaded(uint32_t id) {
    CIGrTextureData* data = TextureData(id);
    // Bits are dropped for 2D textures alone; other types pass through unchanged. Whoever needs
    // the bits again must call ReloadIfDiscarded first, as both 2D copies below do.
    if (data->GetType() == DDI_TEXTURE_2D)
        static_cast<CIGrTexture2dData*>(data)->DiscardBits();
}

void DdiTextureBlt(uint32_t id, void* dest, uint32_t destFormat, uint32_t destPitch,
                   uint32_t level) {
    CIGrTexture2dData* data = Texture2dData(id);
    // Must come before GetLevel, because an earlier DdiTextureUploaded may have discarded the bits
    // that GetLevel hands out.
    data->ReloadIfDiscarded();
    const uint8_t* bits;
    uint32_t format;
    Coord2u dims;
    data->GetLevel(level, &bits, &format, &dims);
    // A level without bits gets one DXT1 placeholder block instead. The size is cut to at most
    // 4x4, the extent of such a block: a 256x128 level copies 4x4 texels, while a 2x1 level stays
    // 2x1 and so does not overrun its small destination.
    if (!bits) {
        bits = IGrTexturePlaceholderBlock();
        format = GR_FORMAT_DXT1;
        dims = {std::min(dims.x, 4u), std::min(dims.y, 4u)};
    }
    BltOneLevel(u"DdiTextureBlt()", dest, destFormat, destPitch, bits, format, dims);
}

void DdiTextureBltLevels(uint32_t id, void** destLevels, uint32_t destFormat,
                         const uint32_t destPos[2], const uint32_t destDims[2],
                         const uint32_t* destPitches, const uint32_t sourceRect[4],
                         uint32_t levelCount) {
    // An unknown id returns quietly here. The test must precede Texture2dData, whose lookup would
    // stop the program.
    if (!IGrIdMgr(DDI_ID_TEXTURE)->Contains(id))
        return;
    CIGrTexture2dData* data = Texture2dData(id);
    ASSERT(!data->IsRenderTarget());
    data->ReloadIfDiscarded();
    // If the reload brought nothing back, the destination is left untouched; unlike DdiTextureBlt,
    // no placeholder is written.
    if (!data->m_bits)
        return;
    // ImgBlt wants signed pitches, so the caller's are copied. The array bounds a call to 32
    // levels.
    int32_t pitches[32];
    ASSERT(levelCount <= 32);
    for (uint32_t i = 0; i < levelCount; ++i)
        pitches[i] = int32_t(destPitches[i]);
    const ImgBltRect rect = {sourceRect[0], sourceRect[1], sourceRect[2], sourceRect[3]};
    uint32_t passes = 1;
    ImgBlt(reinterpret_cast<uint8_t* const*>(destLevels), nullptr, destFormat,
           {destPos[0], destPos[1]}, {destDims[0], destDims[1]}, pitches, data->m_bits, nullptr,
           data->m_format, rect, data->m_dims, nullptr, levelCount, 0, &passes);
    ReportSlowBlit(u"DdiTextureBlt()", passes, data->m_format, destFormat);
}

void DdiTextureCubeBlt(uint32_t id, uint32_t face, void* dest, uint32_t destFormat,
                       uint32_t destPitch, uint32_t level) {
    const CIGrTextureData* data = TextureData(id);
    ASSERT(data->GetType() == DDI_TEXTURE_CUBE);
    ASSERT(!data->IsRenderTarget());
    const uint8_t* bits;
    uint32_t format;
    Coord2u dims;
    static_cast<const CIGrTextureCubeData*>(data)->GetFaceLevel(face, level, &bits, &format, &dims);
    BltOneLevel(u"DdiTextureCubeBlt()", dest, destFormat, destPitch, bits, format, dims);
}

void DdiTextureGetInfo(uint32_t id, uint32_t (*dims)[2], uint32_t* levels, uint32_t* flags) {
    TextureData(id)->GetDesc(*dims, levels, flags);
}

// Lists the formats a back end may try, best called with a rising index until it returns 0. Index
// 0 is the texture's own format and index n is fallback n - 1, so index 2 asks for fallback 1. At
// the end of the list, or when the texture has no format, the outputs are GR_FORMATS and 0 bits.
uint32_t DdiTextureGetFormat(uint32_t id, uint32_t index, uint32_t* format,
                             uint32_t* bitsPerPixel) {
    const uint32_t own = TextureData(id)->GetFormat();
    uint32_t candidate = own;
    if (own == GR_FORMATS || (index && !IGrTextureFallbackFormat(own, index - 1, &candidate))) {
        *format = GR_FORMATS;
        *bitsPerPixel = 0;
        return 0;
    }
    *format = candidate;
    *bitsPerPixel = ImgFmtGetBitsPerPixel(candidate);
    return 1;
}

uint32_t DdiTextureGetType(uint32_t id) {
    return TextureData(id)->GetType();
}

// Lets a back end test an id first, since the other texture lookups stop on an id without object.
uint32_t DdiTextureIdValid(uint32_t id) {
    return IGrIdMgr(DDI_ID_TEXTURE)->Contains(id);
}

namespace {

// The slots are filled by position, so this order must match the field order of DdiCallbacks. Two
// entries of the same signature swapped by mistake would still compile.
constexpr DdiCallbacks s_callbacks = {
    DdiMaterialGetTextures,
    Nop,
    DdiDeviceGetConstants,
    DdiDeviceGetMetric,
    DdiDeviceGetMode,
    DdiDeviceGetOwnerWindow,
    DdiDeviceGetTitle,
    DdiDeviceSetModeMetric,
    DdiDeviceSetMode,
    DdiDeviceResetNotice,
    DdiDynasetGetFormat,
    DdiDynasetGetIndexCount,
    DdiDynasetGetVertexCount,
    DdiDynasetFill,
    DdiVertexProjectPositions,
    DdiVertexConvert,
    DdiGeosetGetIndices,
    DdiGeosetGetVertices,
    DdiIdHeld,
    DdiModelGetDebugId,
    DdiPerfAddCounter,
    DdiPerfGraphGetInfo,
    DdiPerfGraphSetToggles,
    DdiMaterialShaderGetPass,
    DdiShaderConstantGetId,
    DdiShaderConstantGetName,
    DdiMaterialShaderGetBinary,
    DdiPixelProgramGetInfo,
    DdiVertexProgramGetInfo,
    DdiMaterialShaderIsBinary,
    DdiTextureUploaded,
    DdiTextureBlt,
    DdiTextureBltLevels,
    DdiTextureCubeBlt,
    DdiTextureGetInfo,
    DdiTextureGetFormat,
    DdiTextureGetType,
    DdiTextureIdValid,
    DdiFrustumGetMatrices,
    DdiFrustumGetModelPlanes,
    DdiModelGetSubmodelTransform,
    DdiModelGetSubmodelData,
    DdiModelGetTransforms,
    DdiModelGetTransformsEx,
};

} // namespace

// The table is constant and lives as long as the program, so contexts can share it and keep the
// pointer.
const DdiCallbacks* IGrDdiGetCallbacks() {
    return &s_callbacks;
}
