// The strip of art painted along the top of several account pages. The class flags choose
// the art file and its colour adjustment; the texture and material are made for each paint
// and closed once the frame's model holds them.
#include "base/file/fileapi.h"
#include "base/rtl/handle.h"
#include "engine/gr/grapi.h"
#include "engine/gr/grmaterial.h"
#include "hv/ui/account/uiacctapi.h"

namespace {

constexpr uint32_t ART_FILES[2] = {191398, 191400};
// {hue, saturation} of row 0, 1 and 2 per art file.
constexpr float ADJUST[2][3][2] = {
    {{0, 1}, {-3, 1}, {-1.6f, 0.46f}},
    {{0, 1}, {-3, 1}, {-2.5f, 1}},
};
constexpr uint32_t TEXTURE_FLAGS = 0x70;
constexpr uint32_t TEXTURE_OP = 7;
constexpr uint32_t LAYER_FLAGS = 410;
constexpr uint32_t MATERIAL_FLAGS = 0x3E0;
constexpr uint32_t PAINT_LAYER = 0;
constexpr float STRIP_HEIGHT = 380;
constexpr float RIGHT_INSET = 8;

HandleRec* FileMaterial(const UiPageDecorArt& art) {
    char16_t path[FILE_ID_PATH_CHARS];
    FileIdToPath(art.fileId, path);
    HGrTexture texture = GrTextureCreateFromFile(path, TEXTURE_FLAGS);
    if (!texture)
        return nullptr;
    GrTextureAdjust(texture, 0, 1, art.hue, art.saturation, 1);
    const uint32_t op = TEXTURE_OP;
    const uint32_t layer = LAYER_FLAGS;
    HGrMaterial material =
        GrMaterialCreate(1, &texture, &op, &layer, nullptr, nullptr, MATERIAL_FLAGS, 0);
    HandleClose(texture); // the material keeps its own reference
    return material;
}

UiPageDecorMaterialFn& MaterialMaker() {
    static UiPageDecorMaterialFn s_make = FileMaterial;
    return s_make;
}

void Paint(uint32_t frameId, uint32_t classFlags, const FramePaintMsg* paint) {
    if (!(paint->layers & (1u << PAINT_LAYER)))
        return;
    HandleRec* material = MaterialMaker()(UiAccountPageDecorArt(classFlags));
    if (!material)
        return;
    const FrameRectF& f = paint->frame;
    const FrameRectF rect = {f.x1, f.y2 - STRIP_HEIGHT, f.x2 - RIGHT_INSET, f.y2};
    FrameAddMaterial(frameId, &rect, material, {1, 1}, {0, 0}, PAINT_LAYER, nullptr);
    HandleClose(material);
}

} // namespace

UiPageDecorArt UiAccountPageDecorArt(uint32_t classFlags) {
    const uint32_t file = (classFlags & UI_PAGEDECOR_ART_ALT) ? 1 : 0;
    const uint32_t row = (classFlags & UI_PAGEDECOR_ROW_1)   ? 1
                         : (classFlags & UI_PAGEDECOR_ROW_2) ? 2
                                                             : 0;
    return {ART_FILES[file], ADJUST[file][row][0], ADJUST[file][row][1]};
}

uint32_t UiAccountPageDecorProc(const FrameMsgHdr* hdr, const void* arg, void* out) {
    if (hdr->msgId == FRAME_MSG_PAINT)
        Paint(hdr->frameId, hdr->classFlags, static_cast<const FramePaintMsg*>(arg));
    return FrameDefProc(hdr, arg, out);
}

void UiAccountPageDecorSetMaterialForTest(UiPageDecorMaterialFn make) {
    MaterialMaker() = make ? make : FileMaterial;
}
