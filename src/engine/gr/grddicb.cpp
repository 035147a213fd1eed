// The callback table handed to every back-end context. Slots whose objects belong to parts of
// the core that are not built yet look their object up like every slot does; as no object of
// those types can exist yet, the lookup reports the id as null and stops, which is what a back
// end asking for an unknown id gets. Slots without an id answer "nothing there".
#include "engine/gr/grddi.h"

#include "base/os/win32/exe/errdump/errapi.h"
#include "engine/gr/grdeviceint.h"
#include "engine/gr/grdynaset.h"
#include "engine/gr/grfrustum.h"
#include "engine/gr/grfvf.h"
#include "engine/gr/grgeoset.h"
#include "engine/gr/grid.h"
#include "engine/gr/grperf.h"
#include "engine/gr/grprogram.h"

namespace {

void Nop() {}

void MaterialGetTextures(uint32_t setId, uint32_t* count, const uint32_t** ids) {
    IGrIdObjectFromId(DDI_ID_MATERIAL, setId);
    *count = 0;
    *ids = nullptr;
}

uint32_t ModelGetDebugId(uint32_t id) {
    IGrIdObjectFromId(DDI_ID_MODEL, id);
    return 0;
}

uint32_t ShaderGetPass(uint32_t id, uint32_t, uint32_t*, DdiStageDef*, uint32_t*, uint32_t*) {
    IGrIdObjectFromId(DDI_ID_SHADER, id);
    return 0;
}

const void* ShaderGetBinary(uint32_t id, uint32_t, uint32_t*, uint32_t*, const uint32_t**) {
    IGrIdObjectFromId(DDI_ID_SHADER, id);
    return nullptr;
}

uint32_t ShaderIsBinary(uint32_t id) {
    IGrIdObjectFromId(DDI_ID_SHADER, id);
    return 0;
}

void TextureUploaded(uint32_t id) {
    IGrIdObjectFromId(DDI_ID_TEXTURE, id);
}

void TextureBlt(uint32_t id, void*, uint32_t, uint32_t, uint32_t) {
    IGrIdObjectFromId(DDI_ID_TEXTURE, id);
}

void TextureBltLevels(uint32_t id, void**, uint32_t, const uint32_t*, const uint32_t*,
                      const uint32_t*, const uint32_t*, uint32_t) {
    IGrIdObjectFromId(DDI_ID_TEXTURE, id);
}

void TextureCubeBlt(uint32_t id, uint32_t, void*, uint32_t, uint32_t, uint32_t) {
    IGrIdObjectFromId(DDI_ID_TEXTURE, id);
}

void TextureGetInfo(uint32_t id, uint32_t (*)[2], uint32_t*, uint32_t*) {
    IGrIdObjectFromId(DDI_ID_TEXTURE, id);
}

uint32_t TextureGetFormat(uint32_t id, uint32_t, uint32_t*, uint32_t*) {
    IGrIdObjectFromId(DDI_ID_TEXTURE, id);
    return 0;
}

uint32_t TextureGetType(uint32_t id) {
    IGrIdObjectFromId(DDI_ID_TEXTURE, id);
    return DDI_TEXTURE_2D;
}

uint32_t TextureIdValid(uint32_t id) {
    return IGrIdMgr(DDI_ID_TEXTURE)->Contains(id);
}

uint32_t FrustumGetModelPlanes(uint32_t id, uint32_t, uint32_t, const float (**rows)[4]) {
    IGrIdObjectFromId(DDI_ID_FRUSTUM, id);
    *rows = nullptr;
    return 0;
}

void ModelGetSubmodelTransform(uint32_t id, uint32_t, const GrMatrix** transforms) {
    IGrIdObjectFromId(DDI_ID_MODEL, id);
    *transforms = nullptr;
}

void ModelGetSubmodelData(uint32_t id, uint32_t, uint32_t* count, const float (**data)[16]) {
    IGrIdObjectFromId(DDI_ID_MODEL, id);
    *count = 0;
    *data = nullptr;
}

void ModelGetTransforms(uint32_t id, uint32_t, const uint32_t*, const float (**out)[4]) {
    IGrIdObjectFromId(DDI_ID_MODEL, id);
    *out = nullptr;
}

void ModelGetTransformsEx(uint32_t id, uint32_t, const uint32_t*, const uint32_t*,
                          const float (**out)[16]) {
    IGrIdObjectFromId(DDI_ID_MODEL, id);
    *out = nullptr;
}

constexpr DdiCallbacks s_callbacks = {
    MaterialGetTextures,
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
    ModelGetDebugId,
    DdiPerfAddCounter,
    DdiPerfGraphGetInfo,
    DdiPerfGraphSetToggles,
    ShaderGetPass,
    DdiShaderConstantGetId,
    DdiShaderConstantGetName,
    ShaderGetBinary,
    DdiPixelProgramGetInfo,
    DdiVertexProgramGetInfo,
    ShaderIsBinary,
    TextureUploaded,
    TextureBlt,
    TextureBltLevels,
    TextureCubeBlt,
    TextureGetInfo,
    TextureGetFormat,
    TextureGetType,
    TextureIdValid,
    DdiFrustumGetMatrices,
    FrustumGetModelPlanes,
    ModelGetSubmodelTransform,
    ModelGetSubmodelData,
    ModelGetTransforms,
    ModelGetTransformsEx,
};

} // namespace

const DdiCallbacks* IGrDdiGetCallbacks() {
    return &s_callbacks;
}
