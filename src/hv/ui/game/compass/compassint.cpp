/*
 * Converts points between client, normalised disc and world coordinates, and builds the materials,
 * models and quad buffers the compass's pieces draw. A click goes from client to normalised to
 * world and an icon goes the other way; both turns need an up vector of length 1. Flags and heroes
 * are matched by their position in the hero enumeration. The one state kept here is the pointer to
 * the installed services, which is never null.
 */
#include "hv/ui/game/compass/compassint.h"

#include <algorithm>
#include <cmath>

#include "base/file/fileapi.h"
#include "base/rtl/handle.h"
#include "base/rtl/log.h"
#include "engine/gr/grapi.h"
#include "engine/gr/grbuild.h"
#include "engine/gr/grdynaset.h"
#include "engine/gr/grmaterial.h"
#include "engine/gr/grmodel.h"
#include "hv/char/cli/charcliapi.h"
#include "hv/pref/prefapi.h"
#include "hv/ui/uiapi.h"

namespace {

void NoViewVector(float vector[3]) {
    vector[0] = 0;
    vector[1] = 1;
    vector[2] = 0;
}

const CompassServices ABSENT_SERVICES = {NoViewVector};
const CompassServices* s_services = &ABSENT_SERVICES;

} // namespace

// Both sides of the rectangle are divisors and must not be zero. In {0, 20, 200, 220} the client
// point (150, 120) gives (0.25, 0).
CompassVec CompassNormalise(const CompassRect& rect, CompassVec client) {
    return {(client.x - rect.x0) / (rect.x1 - rect.x0) - 0.5f,
            (client.y - rect.y0) / (rect.y1 - rect.y0) - 0.5f};
}

CompassVec CompassNormalToClient(const CompassRect& rect, CompassVec n) {
    return CompassInline::ToClient(rect, n);
}

bool CompassOnDisc(CompassVec n) {
    return n.x * n.x + n.y * n.y < COMPASS_DISC_RADIUS_SQ;
}

CompassVec CompassTurn(CompassVec up, CompassVec offset) {
    return CompassInline::Turn(up, offset);
}

CompassVec CompassWorldToDisc(CompassVec centre, CompassVec up, CompassVec world) {
    return CompassInline::Turn(up, CompassInline::Offset(centre, world));
}

// Turns back with the transpose of the rotation in CompassInline::Turn. That is the inverse only
// for an up vector of length 1; with another length a round trip would be scaled by its square.
CompassVec CompassDiscToWorld(CompassVec centre, CompassVec up, CompassVec n) {
    return {centre.x + COMPASS_DISC_TO_WORLD * (up.y * n.x + up.x * n.y),
            centre.y + COMPASS_DISC_TO_WORLD * (up.y * n.y - up.x * n.x)};
}

// A zero vector leaves by the early return, so the division never sees a zero length.
CompassVec CompassClampToRadius(CompassVec n, float radius) {
    const float lengthSq = n.x * n.x + n.y * n.y;
    if (lengthSq <= radius * radius)
        return n;
    const float scale = radius / std::sqrt(lengthSq);
    return {n.x * scale, n.y * scale};
}

CompassVec CompassGetUp(CompassVec viewDirection) {
    // The preference flag is read only once the preferences are initialised; before that the view
    // direction is used.
    if (PrefIsInitialized() && PrefGetFlag(PREF_FLAG_COMPASS_LOCK))
        return {0, 1};
    return viewDirection;
}

uint32_t CompassFlagToAvFlag(uint32_t flag) {
    static constexpr uint32_t TABLE[AI_COMMAND_FLAGS] = {0, 1, 2, 3, 4, 5, 6, 7};
    return flag < AI_COMMAND_FLAGS ? TABLE[flag] : COMPASS_FLAG_NONE;
}

uint32_t CompassAvFlagToFlag(uint32_t avFlag) {
    static constexpr uint32_t TABLE[AI_COMMAND_FLAGS] = {0, 1, 2, 3, 4, 5, 6, 7};
    return avFlag < AI_COMMAND_FLAGS ? TABLE[avFlag] : COMPASS_FLAG_NONE;
}

// Heroes count from 1 in enumeration order, so flag 3 is the third hero. Flag 0, a flag of 8 or
// more and a flag past the last hero give 0.
uint32_t CompassFlagGetHeroAgent(uint32_t flag) {
    if (flag == 0 || flag >= AI_COMMAND_FLAGS)
        return 0;
    uint32_t iterator = 0, n = 0;
    while (const CharCliHero* hero = CharCliHeroEnum(&iterator))
        if (++n == flag)
            return hero->agent;
    return 0;
}

uint32_t CompassHeroAgentGetFlag(uint32_t agent) {
    uint32_t iterator = 0, n = 0;
    while (const CharCliHero* hero = CharCliHeroEnum(&iterator)) {
        // Stops at the eighth hero, which has no flag of its own, even if that is the agent asked
        // for.
        if (++n >= AI_COMMAND_FLAGS)
            break;
        if (hero->agent == agent)
            return n;
    }
    return COMPASS_FLAG_NONE;
}

HandleRec* CompassMaterialFromFile(uint32_t fileId, uint32_t op, uint32_t layerParam,
                                   uint32_t sortOrder) {
    char16_t path[FILE_ID_PATH_CHARS];
    FileIdToPath(fileId, path);
    HGrTexture texture = GrTextureCreateFromFile(path, 0);
    HGrMaterial material = GrMaterialCreate(1, &texture, &op, &layerParam, nullptr, nullptr,
                                            COMPASS_MATERIAL_FLAGS, sortOrder);
    HandleCloseIfOpen(texture);
    return material;
}

// Takes over the material and closes it whether or not the model is made, so the caller must not
// close it again. A null material gives a null model, which lets a failed load pass straight
// through.
HandleRec* CompassQuadModel(HandleRec* material, int32_t texCoordKind) {
    if (!material)
        return nullptr;
    const float quad[4] = {-0.5f, -0.5f, 0.5f, 0.5f};
    HGrModel model = GrBuildQuadModel(quad, 0, texCoordKind, material);
    HandleClose(material);
    if (model)
        GrModelSetLayer(model, COMPASS_MODEL_LAYER);
    return model;
}

// Closes the material on both paths, but the dynaset stays the caller's to close.
HandleRec* CompassDynasetModel(HandleRec* dynaset, HandleRec* material) {
    if (!dynaset || !material) {
        HandleCloseIfOpen(material);
        return nullptr;
    }
    HGrModel model = GrModelCreate(1, &dynaset, &material, nullptr, nullptr);
    HandleClose(material);
    if (model)
        GrModelSetLayer(model, COMPASS_MODEL_LAYER);
    return model;
}

// The count is in vertices, four to a quad. All of them are copied, even when the index limit
// leaves some quads undrawn.
void CompassFillQuads(HandleRec* dynaset, const CompassVertex* vertices, uint32_t count) {
    if (!dynaset)
        return;
    if (void* out = GrDynasetLockVertices(dynaset, count))
        std::copy(vertices, vertices + count, static_cast<CompassVertex*>(out));
    const float low[3] = {0, 0, 0}, high[3] = {256, 256, 256};
    GrDynasetUnlockVertices(dynaset, low, high);
    CompassFillQuadIndices(dynaset, count / 4);
}

// Two triangles share the edge between corners 1 and 2, so quad 1 gets 4, 5, 6, 6, 5, 7. The last
// quad allowed, 16,383, ends at corner 65,535, the highest 16-bit value.
void CompassFillQuadIndices(HandleRec* dynaset, uint32_t quads) {
    static constexpr uint16_t QUAD[6] = {0, 1, 2, 2, 1, 3};
    // Indices are 16 bits wide: a quad past the last one they reach would be drawn with the
    // corners of an earlier one, so those quads are left out.
    if (quads > COMPASS_MAX_QUADS) {
        LOGMSGONCEA(1, "Compass: %u dots, only the first %u drawn.", quads, COMPASS_MAX_QUADS);
        quads = COMPASS_MAX_QUADS;
    }
    if (uint16_t* indices = GrDynasetLockIndices(dynaset, quads * 6))
        for (uint32_t q = 0; q < quads; ++q)
            for (uint32_t k = 0; k < 6; ++k)
                indices[q * 6 + k] = uint16_t(q * 4 + QUAD[k]);
    GrDynasetUnlockIndices(dynaset);
}

// The table is kept by address and not copied, so it must live as long as it is installed.
void CompassServicesInstall(const CompassServices* services) {
    s_services = services ? services : &ABSENT_SERVICES;
}

const CompassServices& CompassGetServices() {
    return *s_services;
}
