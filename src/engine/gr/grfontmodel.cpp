// Text models: the glyph pages of one line of text, each page a submodel of its own over the
// page's sheet texture. The model keeps the only references to pages, materials and geometry.
#include "engine/gr/grfont.h"

#include "engine/gr/grfontpage.h"
#include "engine/gr/grmaterial.h"
#include "engine/gr/grmodel.h"
#include "engine/gr/grmodelint.h"

namespace {

constexpr uint32_t TEXT_TEXOP = 7;
constexpr uint32_t TEXT_LAYER_FLAGS = 0x19A;
constexpr uint32_t TEXT_MATERIAL_FLAGS = 0x3E0;
constexpr uint32_t TEXT_MODEL_LAYER = 6;

} // namespace

HGrModel GrFontBuildModel(HGrFont font, const char16_t* text, uint32_t count, float height,
                          const float pos[3], const float clip[4], uint32_t color, uint32_t flags) {
    TArray<FontTextPage> pages;
    if (!IGrFontBuildText(font, text, count, height, pos, clip, color, flags, &pages))
        return nullptr;
    TArray<IGrIdObject*> geometry;
    TArray<CIGrMaterial*> materials;
    for (unsigned i = 0; i < pages.Count(); ++i) {
        CIGrTexture* texture = pages[i].texture;
        const uint32_t op = TEXT_TEXOP;
        const uint32_t layerFlags = TEXT_LAYER_FLAGS;
        geometry.Add(pages[i].geoset);
        materials.Add(IGrMaterialCreate(1, &texture, &op, &layerFlags, nullptr, nullptr,
                                        TEXT_MATERIAL_FLAGS, 0));
    }
    CIGrModel* model =
        IGrModelCreate(pages.Count(), geometry.Ptr(), materials.Ptr(), nullptr, nullptr);
    IGrModelSetLayer(model, TEXT_MODEL_LAYER);
    IGrModelResetTransform(model, 0);
    for (unsigned i = 0; i < materials.Count(); ++i)
        materials[i]->Release();
    IGrFontReleasePages(&pages);
    return IGrModelWrap(model);
}
