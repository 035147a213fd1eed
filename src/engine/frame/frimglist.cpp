// Frame image lists: equal-sized images packed into page textures. Image n sits at a fixed
// place of a fixed page; page textures appear on first use and a page's material is built on
// demand and rebuilt when a layer texture is added to the page.
#include "engine/frame/frameapi.h"

#include <algorithm>
#include <vector>

#include "base/os/win32/exe/errdump/errapi.h"
#include "base/rtl/handle.h"
#include "base/rtl/log.h"
#include "engine/gr/grapi.h"
#include "engine/gr/grmaterial.h"

namespace {

// CreateEmpty and Create fill layer 0, and AddLayer can then add one more, so the arrays sized by
// this constant cannot overrun while its assertion holds.
constexpr uint32_t LAYERS = 2;
constexpr uint32_t LAYER_ALWAYS = 0x180;
constexpr uint32_t PAGE_TEXTURE_FLAGS = 0x70;
constexpr uint32_t MATERIAL_FLAGS = 0x3E0;
constexpr uint32_t EMPTY_PAGE_MAX = 512;

// Draw settings and page textures of one layer. A page has the same number in both layers, which
// lets GetImage and ExtractImage stack them by index.
struct ImageLayer {
    uint32_t format = 0;
    uint32_t texOp = 0;
    uint32_t layerFlags = 0;
    // Indexed by page number. A null slot, or a page past the end, means nothing has been drawn to
    // that page in this layer.
    std::vector<HandleRec*> pages;
};

// Owns the page textures and one cached material per page. Callers get duplicated material
// handles, so closing theirs leaves the cached ones in place.
class CFrameImageList : public CHandleObject {
public:
    ~CFrameImageList() override;

    uint32_t layerCount = 1;
    ImageLayer layers[LAYERS];
    // Indexed by page number like the layers' pages. Null means GetImage has to build the
    // material.
    std::vector<HandleRec*> materials;
    FrameDimsU imgDims = {};
    FrameDimsU pageDims = {};
    // One past the highest index handed out so far. An index is live when it is below this and not
    // in freeIndices.
    uint32_t nextIndex = 0;
    std::vector<uint32_t> freeIndices;
    uint32_t materialFlags = 0;
    uint32_t sortOrder = 0;
    // A nonzero mode[0] replaces GR_BLT_BLEND when ExtractImage lays the upper layer over the
    // lower one. mode[1] is only stored and handed back by GetMode.
    uint32_t mode[2] = {};
};

CFrameImageList::~CFrameImageList() {
    for (ImageLayer& layer : layers) {
        for (HandleRec* page : layer.pages)
            HandleCloseIfOpen(page);
    }
    for (HandleRec* material : materials)
        HandleCloseIfOpen(material);
}

// The two assertions tell a null handle, reported under the caller's parameter name, from one
// whose lookup as an image list gives nothing.
CFrameImageList* Ptr(HFrameImageList list, const char* name) {
    ASSERTMSG(list, name);
    auto* ptr = HandleLookupAs<CFrameImageList>(list, 0);
    ASSERTMSG(ptr, "ptr");
    return ptr;
}

// Doubles from 1 until v is reached: 100 gives 128, 64 stays 64, and 0 gives 1.
uint32_t Pow2(uint32_t v) {
    uint32_t p = 1;
    while (p < v)
        p <<= 1;
    return p;
}

// Searches the whole free list, so the cost grows with the number of freed images. It also catches
// an index being freed twice.
void CheckIndex(const CFrameImageList& list, uint32_t index) {
    ASSERTMSG(index < list.nextIndex, "index < m_nextIndex");
    for (uint32_t freed : list.freeIndices)
        ASSERTMSG(index != freed, "index != *ptr");
}

// The page of an image and its texel position there.
uint32_t Place(const CFrameImageList& list, uint32_t index, FrameDimsU* pos) {
    // Whole-number division ignores any strip too narrow for an image. With a 256x128 page and
    // 60x60 images there are 4 columns and 8 places per page, so index 13 is slot 5 of page 1, at
    // x 60, y 60. Both page sides must be at least the image's, or perPage is zero.
    const uint32_t cols = list.pageDims.x / list.imgDims.x;
    const uint32_t perPage = cols * (list.pageDims.y / list.imgDims.y);
    const uint32_t slot = index % perPage;
    *pos = {list.imgDims.x * (slot % cols), list.imgDims.y * (slot / cols)};
    ASSERTMSG(pos->x < list.pageDims.x, "pos->x < m_pageDims.x");
    ASSERTMSG(pos->y < list.pageDims.y, "pos->y < m_pageDims.y");
    return index / perPage;
}

// Closes the list's own handle and clears the slot, which is what makes the next GetImage build
// the material again. A page without a material is left alone.
void DropMaterial(CFrameImageList* list, uint32_t page) {
    if (page < list->materials.size() && list->materials[page]) {
        HandleClose(list->materials[page]);
        list->materials[page] = nullptr;
    }
}

// Creates the texture if the page has none in this layer, so it is meant for drawing. Code that
// only reads uses ExistingPage and allocates nothing.
HandleRec* PageTexture(CFrameImageList* list, uint32_t layerIndex, uint32_t page) {
    ImageLayer& layer = list->layers[layerIndex];
    if (page < layer.pages.size() && layer.pages[page])
        return layer.pages[page];
    // Pages may be first drawn out of order. The ones skipped over become null slots and are
    // created when their turn comes.
    if (layer.pages.size() <= page)
        layer.pages.resize(page + 1, nullptr);
    layer.pages[page] = GrTextureCreateEmpty(
        layer.format, Coord2u{list->pageDims.x, list->pageDims.y}, 0, PAGE_TEXTURE_FLAGS);
    // A cached material holds only the layers that existed when it was built. If layer 1 is first
    // drawn after GetImage built the page from layer 0 alone, keeping that material would hide the
    // new layer.
    DropMaterial(list, page);
    return layer.pages[page];
}

HandleRec* ExistingPage(const CFrameImageList& list, uint32_t layerIndex, uint32_t page) {
    const ImageLayer& layer = list.layers[layerIndex];
    return page < layer.pages.size() ? layer.pages[page] : nullptr;
}

// Shared last step of both constructors. layerCount already starts at 1, so layer 0 needs only its
// settings before the object goes behind a handle.
HFrameImageList Wrap(CFrameImageList* list, uint32_t format, uint32_t texOp, uint32_t layerFlags) {
    list->layers[0].format = format;
    list->layers[0].texOp = texOp;
    list->layers[0].layerFlags = layerFlags | LAYER_ALWAYS;
    return HandleCreate(list, "HFrameImageList", 0);
}

} // namespace

// Starts a list whose page 0 is an art file already holding imageCount images. The grid is worked
// out from artDims, not from the size of the loaded texture, and pages after the first begin empty
// with the same dimensions.
HFrameImageList FrameImageListCreate(uint32_t format, uint32_t texOp, uint32_t layerFlags,
                                     FrameDimsU imgDims, FrameDimsU artDims,
                                     const char16_t* artFilename, uint32_t imageCount) {
    ASSERTMSG(artFilename, "artFilename");
    ASSERTMSG(imgDims.x, "imgDims.x");
    ASSERTMSG(imgDims.y, "imgDims.y");
    ASSERTMSG(artDims.x >= imgDims.x, "artDims.x >= imgDims.x");
    ASSERTMSG(artDims.y >= imgDims.y, "artDims.y >= imgDims.y");
    auto* list = new CFrameImageList;
    list->imgDims = imgDims;
    list->pageDims = artDims;
    // Images in the art count as allocated already: with an imageCount of 10, indices 0 to 9 are
    // usable at once and the first new one is 10.
    list->nextIndex = imageCount;
    list->layers[0].pages.push_back(GrTextureCreateFromFile(artFilename, PAGE_TEXTURE_FLAGS));
    return Wrap(list, format, texOp, layerFlags);
}

HFrameImageList FrameImageListCreateEmpty(uint32_t format, uint32_t texOp, uint32_t layerFlags,
                                          FrameDimsU imgDims) {
    ASSERTMSG(imgDims.x, "imgDims.x");
    ASSERTMSG(imgDims.y, "imgDims.y");
    if (imgDims.x > EMPTY_PAGE_MAX || imgDims.y > EMPTY_PAGE_MAX) {
        // No page could hold the image: every placement would divide by zero.
        LogMsgA(2, "Frame: image list images of %ux%u exceed the 512 pixel page", imgDims.x,
                imgDims.y);
        return nullptr;
    }
    auto* list = new CFrameImageList;
    list->imgDims = imgDims;
    // The check above limits each image side to 512, so its power of two fits too and a page is
    // never smaller than an image. A 100x30 image gets a 128x32 page.
    list->pageDims = {std::min(Pow2(imgDims.x), EMPTY_PAGE_MAX),
                      std::min(Pow2(imgDims.y), EMPTY_PAGE_MAX)};
    return Wrap(list, format, texOp, layerFlags);
}

// Only records settings. The layer's textures appear page by page as FrameImageListBlit draws with
// FRAME_IMAGE_LAYER1.
void FrameImageListAddLayer(HFrameImageList list, uint32_t format, uint32_t texOp,
                            uint32_t layerFlags) {
    CFrameImageList* ptr = Ptr(list, "imgList");
    ASSERTMSG(ptr->layerCount < LAYERS, "layer < LAYERS");
    ImageLayer& layer = ptr->layers[ptr->layerCount++];
    layer.format = format;
    layer.texOp = texOp;
    layer.layerFlags = layerFlags | LAYER_ALWAYS;
}

// These values are read when a page's material is built. Materials already cached keep the ones
// they were built with, so set them before the first GetImage.
void FrameImageListSetMaterialParams(HFrameImageList list, uint32_t materialFlags,
                                     uint32_t sortOrder) {
    CFrameImageList* ptr = Ptr(list, "imgList");
    ptr->materialFlags = materialFlags;
    ptr->sortOrder = sortOrder;
}

void FrameImageListSetMode(HFrameImageList list, uint32_t value1, uint32_t value2) {
    CFrameImageList* ptr = Ptr(list, "imgList");
    ptr->mode[0] = value1;
    ptr->mode[1] = value2;
}

void FrameImageListGetMode(HFrameImageList list, uint32_t* value1, uint32_t* value2) {
    CFrameImageList* ptr = Ptr(list, "imgList");
    if (value1)
        *value1 = ptr->mode[0];
    if (value2)
        *value2 = ptr->mode[1];
}

// The most recently freed index is reused first: after freeing 3 and then 5, the next calls return
// 5, 3 and then nextIndex. No texture is touched, so a reused place keeps its old pixels until
// something is drawn over it.
uint32_t FrameImageListAllocImage(HFrameImageList list) {
    CFrameImageList* ptr = Ptr(list, "imgList");
    if (!ptr->freeIndices.empty()) {
        uint32_t index = ptr->freeIndices.back();
        ptr->freeIndices.pop_back();
        return index;
    }
    return ptr->nextIndex++;
}

// The check has to come before the push. An index listed twice would later be handed to two owners
// sharing one place.
void FrameImageListFreeImage(HFrameImageList list, uint32_t index) {
    CFrameImageList* ptr = Ptr(list, "imgList");
    CheckIndex(*ptr, index);
    ptr->freeIndices.push_back(index);
}

// Accepts a null list and reports a zero size, where the other calls assert.
FramePoint FrameImageListGetImageDims(HFrameImageList list) {
    if (!list)
        return {0, 0};
    CFrameImageList* ptr = Ptr(list, "imgList");
    return {float(ptr->imgDims.x), float(ptr->imgDims.y)};
}

HandleRec* FrameImageListGetImage(HFrameImageList list, uint32_t index, FramePoint* texSize,
                                  FramePoint* texPos) {
    CFrameImageList* ptr = Ptr(list, "imgList");
    ASSERTMSG(texSize, "texDims");
    ASSERTMSG(texPos, "texPos");
    CheckIndex(*ptr, index);
    FrameDimsU pos;
    const uint32_t page = Place(*ptr, index, &pos);
    // The rectangle is pulled in by half a texel on each side so that filtering does not pick up
    // neighbouring images. For a 32 wide image at x 32 of a 128 wide page, texPos.x is 32.5/128
    // and texSize.x is 31/128, ending at 63.5/128.
    const float pw = float(ptr->pageDims.x), ph = float(ptr->pageDims.y);
    *texSize = {float(ptr->imgDims.x) / pw - 1 / pw, float(ptr->imgDims.y) / ph - 1 / ph};
    *texPos = {float(pos.x) / pw + 0.5f / pw, float(pos.y) / ph + 0.5f / ph};
    if (ptr->materials.size() <= page)
        ptr->materials.resize(page + 1, nullptr);
    if (!ptr->materials[page]) {
        HandleRec* textures[LAYERS];
        uint32_t ops[LAYERS];
        uint32_t flags[LAYERS];
        // Layers without a texture on this page are skipped and the rest packed together, so count
        // can be below layerCount and the three arrays stay in step.
        uint32_t count = 0;
        for (uint32_t layer = 0; layer < ptr->layerCount; ++layer) {
            if (HandleRec* texture = ExistingPage(*ptr, layer, page)) {
                textures[count] = texture;
                ops[count] = ptr->layers[layer].texOp;
                flags[count++] = ptr->layers[layer].layerFlags;
            }
        }
        // texSize and texPos are already filled in at this point, even though no material comes
        // back. The slot stays null, so a later call tries again.
        if (!count)
            return nullptr; // nothing was ever put on the page
        ptr->materials[page] =
            GrMaterialCreate(count, textures, ops, flags, nullptr, nullptr,
                             ptr->materialFlags | MATERIAL_FLAGS, ptr->sortOrder);
    }
    // The caller receives a handle of its own and must close it. The list keeps the cached one
    // until the page gains a layer or the list is destroyed.
    return ptr->materials[page] ? HandleDuplicate(ptr->materials[page]) : nullptr;
}

// Flattens the layers of one image into a new texture of its own, which the caller then owns.
// Unlike GetImage, both output pointers may be null.
HandleRec* FrameImageListExtractImage(HFrameImageList list, uint32_t index, FramePoint* texSize,
                                      FramePoint* texPos) {
    CFrameImageList* ptr = Ptr(list, "imgList");
    CheckIndex(*ptr, index);
    // Sides are rounded up to a power of two and to at least 4: 100 becomes 128 and 1 becomes 4.
    // The image sits in the corner at 0,0, so texSize covers only its part of the texture.
    const Coord2u target = {std::max(4u, Pow2(ptr->imgDims.x)), std::max(4u, Pow2(ptr->imgDims.y))};
    if (texPos)
        *texPos = {0.5f / float(target.x), 0.5f / float(target.y)};
    if (texSize)
        *texSize = {float(ptr->imgDims.x - 1) / float(target.x),
                    float(ptr->imgDims.y - 1) / float(target.y)};
    HandleRec* result = GrTextureCreateEmpty(GR_FORMAT_ARGB8888, target, 0, PAGE_TEXTURE_FLAGS);
    HandleRec* scratch = GrTextureCreateEmpty(GR_FORMAT_ARGB8888, target, 0, PAGE_TEXTURE_FLAGS);
    FrameDimsU pos;
    const uint32_t page = Place(*ptr, index, &pos);
    const uint32_t rect[4] = {pos.x, pos.y, pos.x + ptr->imgDims.x, pos.y + ptr->imgDims.y};
    // Each layer is cut out of its page into scratch at 0,0 and then laid on the result. Layer 0
    // goes first with option 0, and layer 1 follows with the blend option so that what is below
    // can show through.
    for (uint32_t layer = 0; layer < ptr->layerCount; ++layer) {
        HandleRec* texture = ExistingPage(*ptr, layer, page);
        if (!texture)
            continue;
        GrTextureBlt(scratch, Coord2u{0, 0}, texture, rect, 0, 0);
        const uint32_t over = ptr->mode[0] ? ptr->mode[0] : GR_BLT_BLEND;
        GrTextureCopy(result, Coord2u{0, 0}, scratch, layer ? over : 0);
    }
    HandleClose(scratch);
    return result;
}

void FrameImageListBlit(HFrameImageList list, uint32_t index, FrameDimsU offset, HandleRec* source,
                        const uint32_t rect[4], uint32_t option, uint32_t flags) {
    CFrameImageList* ptr = Ptr(list, "imgList");
    ASSERTMSG(source, "texture");
    CheckIndex(*ptr, index);
    // Without FRAME_IMAGE_LAYER1 the drawing goes to layer 0. Layer 1 must have been added with
    // FrameImageListAddLayer first.
    const uint32_t layer = flags & FRAME_IMAGE_LAYER1 ? 1 : 0;
    ASSERTMSG(layer < ptr->layerCount, "layer < m_layerCount");
    FrameDimsU pos;
    const uint32_t page = Place(*ptr, index, &pos);
    HandleRec* texture = PageTexture(ptr, layer, page);
    GrTextureBlt(texture, Coord2u{pos.x + offset.x, pos.y + offset.y}, source, rect, option,
                 flags & FRAME_IMAGE_BLEND ? GR_BLT_BLEND : 0);
}

// Draws one whole image: the source rectangle starts at srcPos and has the list's image size. The
// index is checked in FrameImageListBlit.
void FrameImageListBlitTexture(HFrameImageList list, uint32_t index, HandleRec* source,
                               FrameDimsU srcPos, uint32_t option, uint32_t flags) {
    CFrameImageList* ptr = Ptr(list, "imgList");
    const uint32_t rect[4] = {srcPos.x, srcPos.y, srcPos.x + ptr->imgDims.x,
                              srcPos.y + ptr->imgDims.y};
    FrameImageListBlit(list, index, {0, 0}, source, rect, option, flags);
}

// Reads only layer 0 of the source, while flags choose the layer drawn to in the destination. If
// the source page was never drawn, the destination keeps what it had.
void FrameImageListCopyImage(HFrameImageList dstList, uint32_t dstIndex, HFrameImageList srcList,
                             uint32_t srcIndex, uint32_t flags) {
    CFrameImageList* dst = Ptr(dstList, "dstList");
    CFrameImageList* src = Ptr(srcList, "srcList");
    ASSERTMSG(dst->imgDims.x == src->imgDims.x && dst->imgDims.y == src->imgDims.y,
              "m_imgDims == srcList.m_imgDims");
    CheckIndex(*src, srcIndex);
    FrameDimsU pos;
    const uint32_t page = Place(*src, srcIndex, &pos);
    HandleRec* texture = ExistingPage(*src, 0, page);
    if (!texture)
        return; // nothing was ever put there
    const uint32_t rect[4] = {pos.x, pos.y, pos.x + src->imgDims.x, pos.y + src->imgDims.y};
    FrameImageListBlit(dstList, dstIndex, {0, 0}, texture, rect, 0, flags);
}
