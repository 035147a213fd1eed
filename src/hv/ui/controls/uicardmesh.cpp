/*
 * Supplies the glowing frame drawn around a card. One grouped mesh with a two-layer glow material
 * is built for the first card and shared by all; UiCardInit hands each card an instance of it, and
 * UiCardPlaceCorners fits that instance to the card's rectangle by moving four vertex groups. Each
 * UiCardInit is to be paired with one UiCardRelease, since the card count decides when the shared
 * model is closed.
 */
#include "hv/ui/controls/uicardmesh.h"

#include <algorithm>
#include <cmath>
#include <vector>

#include "base/file/fileapi.h"
#include "base/rtl/handle.h"
#include "engine/gr/grgeoset.h"
#include "engine/gr/grmaterial.h"
#include "engine/gr/grmatrix.h"
#include "engine/gr/grmodel.h"
#include "engine/gr/img/imgfmt.h"

namespace {

constexpr uint32_t GLOW_LAYERS = 2;
constexpr uint32_t GLOW_ART_FLAGS = 32;
constexpr uint32_t GLOW_MATERIAL_FLAGS = 0x180;
constexpr uint32_t GLOW_SORT_ORDER = 1;
constexpr float GLOW_FALLOFF_PEAK = 200.0f;

// cards counts the UiCardInit calls not yet released; the model is kept until that count returns
// to zero.
struct Shared {
    HandleRec* model = nullptr;
    uint32_t cards = 0;
};

Shared& S() {
    static Shared s_shared;
    return s_shared;
}

// Layer 1 of the glow: a grey spot, brightest in the middle and gone at the edge.
HandleRec* CreateFalloff() {
    constexpr uint32_t SIZE = UI_CARD_GLOW_FALLOFF_SIZE;
    std::vector<uint8_t> pixels(size_t(SIZE) * SIZE * 4);
    for (uint32_t row = 0; row < SIZE; ++row)
        for (uint32_t column = 0; column < SIZE; ++column) {
            uint8_t* p = &pixels[(size_t(row) * SIZE + column) * 4];
            const uint8_t grey = UiCardGlowFalloff(column, row);
            p[0] = p[1] = p[2] = grey; // blue, green, red
            // Alpha is full everywhere, so the falloff lies in the grey value alone.
            p[3] = 255;
        }
    uint8_t* levels[1] = {pixels.data()};
    return GrTextureCreate(levels, GR_FORMAT_ARGB8888, {SIZE, SIZE}, 1, 0);
}

HandleRec* CreateGlowMaterial() {
    char16_t path[FILE_ID_PATH_CHARS];
    FileIdToPath(UI_CARD_GLOW_ART, path);
    HandleRec* textures[GLOW_LAYERS] = {GrTextureCreateFromFile(path, GLOW_ART_FLAGS),
                                        CreateFalloff()};
    // These arrays run parallel to textures: entry 0 is for the art, entry 1 for the falloff.
    // Reordering the layers means reordering all of them.
    const uint32_t ops[GLOW_LAYERS] = {0, 3};
    const uint32_t layerValues[GLOW_LAYERS] = {100, 0xE00};
    const int32_t arrays[GLOW_LAYERS] = {0, -3};
    const uint32_t transforms[GLOW_LAYERS] = {~0u, 0};
    HandleRec* material = GrMaterialCreate(GLOW_LAYERS, textures, ops, layerValues, arrays,
                                           transforms, GLOW_MATERIAL_FLAGS, GLOW_SORT_ORDER);
    for (HandleRec* texture : textures)
        HandleCloseIfOpen(texture);
    return material;
}

HandleRec* CreateSharedModel() {
    const uint32_t transformCounts[UI_CARD_FRAME_GROUPS] = {1, 1, 1, 1};
    // Group g uses transform g, which is why the order of corners in UiCardPlaceCorners decides
    // which group goes where.
    const uint32_t table[UI_CARD_FRAME_GROUPS] = {0, 1, 2, 3};
    HandleRec* geoset = GrGeosetCreateGrouped(
        UI_CARD_FRAME_VERTICES, UI_CARD_FRAME_FVF, s_cardFrameVertices, UI_CARD_FRAME_INDICES,
        s_cardFrameIndices, UI_CARD_FRAME_GROUPS, transformCounts, UI_CARD_FRAME_GROUPS, table, 0);
    HandleRec* material = CreateGlowMaterial();
    HandleRec* model = GrModelCreate(1, &geoset, &material, nullptr, nullptr);
    HandleClose(geoset); // the model keeps its own references
    HandleClose(material);
    return model;
}

} // namespace

HandleRec* UiCardInit() {
    Shared& s = S();
    ++s.cards;
    if (!s.model)
        s.model = CreateSharedModel();
    return GrModelCreateInstance(s.model);
}

// Closes the card's instance first, then the shared model if this was the last card.
void UiCardRelease(HandleRec* frameModel) {
    Shared& s = S();
    HandleCloseIfOpen(frameModel);
    // The count is unsigned, so a decrement at zero would wrap round to a huge number.
    if (!s.cards)
        return;
    if (--s.cards == 0) {
        HandleClose(s.model);
        // Cleared so that the next UiCardInit builds the model again instead of using a closed
        // handle.
        s.model = nullptr;
    }
}

// Top is the larger y, so the insets move each corner toward the middle. They grow with the scale:
// at scaleX 2 the left groups sit two insets in from left.
void UiCardPlaceCorners(HandleRec* frameModel, float left, float top, float right, float bottom,
                        float scaleX, float scaleY) {
    const float insetX = UI_CARD_FRAME_INSET * scaleX, insetY = UI_CARD_FRAME_INSET * scaleY;
    const float corners[UI_CARD_FRAME_GROUPS][2] = {
        {left + insetX, top - insetY},
        {right - insetX, top - insetY},
        {left + insetX, bottom + insetY},
        {right - insetX, bottom + insetY},
    };
    GrMatrix matrices[UI_CARD_FRAME_GROUPS];
    for (uint32_t g = 0; g < UI_CARD_FRAME_GROUPS; ++g) {
        // Each group is scaled about its own origin and then moved, with the offset in column 3;
        // the other entries stay identity.
        GrMatrixIdentity(&matrices[g]);
        matrices[g].m[0][0] = scaleX;
        matrices[g].m[1][1] = scaleY;
        matrices[g].m[0][3] = corners[g][0];
        matrices[g].m[1][3] = corners[g][1];
    }
    GrModelSetTransforms(frameModel, 0, UI_CARD_FRAME_GROUPS, matrices);
}

uint32_t UiCardCount() {
    return S().cards;
}

bool UiCardHasSharedModel() {
    return S().model != nullptr;
}

// Maps the texel to -1..1 on both axes and squares the remaining distance to the edge: the middle
// gives 200, halfway out 200 * 0.25 = 50.
uint8_t UiCardGlowFalloff(uint32_t column, uint32_t row) {
    const float size = float(UI_CARD_GLOW_FALLOFF_SIZE);
    const float x = 2 * (float(column) / size - 0.5f), y = 2 * (float(row) / size - 0.5f);
    // Corners lie farther than 1 from the middle. Without the clamp, squaring would turn their
    // negative value positive and light them up, to 34 at texel 0, 0.
    const float fall = std::max(0.0f, 1.0f - std::sqrt(x * x + y * y));
    return uint8_t(std::floor(GLOW_FALLOFF_PEAK * fall * fall));
}
