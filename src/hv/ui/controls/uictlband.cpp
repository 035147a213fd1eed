// A band of art across a frame: an end, a stretched middle and the end mirrored, drawn as one
// model of three quads. Missing art draws nothing.
#include <algorithm>

#include "base/file/fileapi.h"
#include "base/rtl/handle.h"
#include "engine/gr/grapi.h"
#include "engine/gr/grfvf.h"
#include "engine/gr/grgeoset.h"
#include "engine/gr/grmaterial.h"
#include "engine/gr/grmodel.h"
#include "hv/ui/controls/uictlapi.h"

namespace {

// Packs the caller's vertices into a geoset, pairs it with a material made from the art file and
// adds the resulting model to a frame. Each local handle is closed once the next object has been
// built from it, also when that step fails. Neighbouring quads share an edge: vertices 2 and 3
// serve the first and second, 4 and 5 the second and third.
constexpr uint16_t BAND_INDICES[UI_CTL_BAND_INDICES] = {0, 2, 3, 0, 3, 1, 2, 4, 5,
                                                        2, 5, 3, 4, 6, 7, 4, 7, 5};
constexpr uint32_t BAND_TEXTURE_OP = 7;
constexpr uint32_t BAND_MATERIAL_FLAGS = 0x3E0;
constexpr uint32_t MODEL_LAYER = 6;

} // namespace

const uint16_t* UiCtlBandIndices() {
    return BAND_INDICES;
}

void UiCtlAddBand(uint32_t frameId, const UiCtlBandVertex vertices[UI_CTL_BAND_VERTICES],
                  const UiCtlBandArt& art, uint32_t layer) {
    float data[UI_CTL_BAND_VERTICES * 5];
    for (uint32_t i = 0; i < UI_CTL_BAND_VERTICES; ++i) {
        // Position x, y, 0 comes before u, v to match the format flags passed below; vertex 2
        // starts at data[10].
        const float vertex[5] = {vertices[i].x, vertices[i].y, 0, vertices[i].u, vertices[i].v};
        std::copy(vertex, vertex + 5, data + 5 * i);
    }
    char16_t path[FILE_ID_PATH_CHARS];
    FileIdToPath(art.fileId, path);
    HandleRec* texture = GrTextureCreateFromFile(path, art.textureFlags);
    // No other handle exists yet, so there is nothing to close.
    if (!texture)
        return;
    HandleRec* geoset = GrGeosetCreate(UI_CTL_BAND_VERTICES, GR_FVF_POSITION | GR_FVF_TEXCOORD0,
                                       data, UI_CTL_BAND_INDICES, BAND_INDICES, 0);
    const uint32_t op = BAND_TEXTURE_OP;
    HandleRec* material = GrMaterialCreate(1, &texture, &op, &art.layerFlags, nullptr, nullptr,
                                           BAND_MATERIAL_FLAGS, 0);
    HandleClose(texture);
    // Either part may be null, so a model is tried only with both.
    HandleRec* model =
        geoset && material ? GrModelCreate(1, &geoset, &material, nullptr, nullptr) : nullptr;
    HandleCloseIfOpen(geoset);
    HandleCloseIfOpen(material);
    if (!model)
        return;
    GrModelSetLayer(model, MODEL_LAYER);
    // World is reset first, so a transform left by earlier drawing is gone when the model's is
    // set.
    GrTransformIdentity(GR_TRANSFORM_WORLD);
    GrModelSetTransform(model, 0);
    FrameAddModels(frameId, 1, &model, layer);
    HandleClose(model);
}
