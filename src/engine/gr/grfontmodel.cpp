// Text models: the pages of a built text become the submodels of one draw model, each a
// geoset of quads under a one-layer material over the page's sheet rectangle. The model holds
// the only references, so closing it returns the rectangles to their sheets.
#include "base/os/win32/exe/errdump/errapi.h"
#include "engine/gr/grfont.h"
#include "engine/gr/grfontpage.h"
#include "engine/gr/grmaterial.h"
#include "engine/gr/grmodelint.h"

#include <vector>

namespace {

constexpr uint32_t TEXT_TEXOP = 7;
constexpr uint32_t TEXT_LAYER_FLAGS = 0x19A;
constexpr uint32_t TEXT_MATERIAL_FLAGS = 0x3E0;
constexpr uint32_t TEXT_MODEL_LAYER = 6;

} // namespace

HGrModel GrFontBuildModel(HGrFont font, const char16_t* text, uint32_t count, float height,
                          const float pos[3], const float clip[4], uint32_t color, uint32_t flags) {
    ASSERTMSG(IGrFontFromHandle(font), "fontPtr");
    ASSERTMSG(text, "text");
    ASSERTMSG(height > 0, "height > 0");
    TArray<FontTextPage> pages;
    IGrFontBuildText(font, text, count, height, pos, clip, color, flags, &pages);
    std::vector<IGrIdObject*> geometry;
    std::vector<CIGrMaterial*> materials;
    for (const FontTextPage& page : pages) {
        // A page whose geoset was refused has nothing to draw.
        if (!page.geoset || !page.texture)
            continue;
        CIGrTexture* texture = page.texture;
        materials.push_back(IGrMaterialCreate(1, &texture, &TEXT_TEXOP, &TEXT_LAYER_FLAGS, nullptr,
                                              nullptr, TEXT_MATERIAL_FLAGS, GR_SORT_DEFAULT));
        geometry.push_back(page.geoset);
    }
    CIGrModel* model = IGrModelCreate(uint32_t(geometry.size()), geometry.data(), materials.data(),
                                      nullptr, nullptr);
    IGrModelSetLayer(model, TEXT_MODEL_LAYER);
    if (model->m_worldToCombined.Count()) // a model without pages has no transform to reset
        IGrModelResetTransform(model, 0);
    for (CIGrMaterial* material : materials)
        material->Release();
    IGrFontReleasePages(&pages);
    return IGrModelWrap(model);
}
