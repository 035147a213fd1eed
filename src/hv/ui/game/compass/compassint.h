// What the compass's pieces share: the compass rectangle, the one world mapping and its
// inverse, the disc test, the flag lookups and the services of the game view above. Every piece
// maps through these functions, so the disc, the clicks and every icon agree.
#pragma once

#include <cstdint>

// The compass rectangle in the frame's client coordinates (y grows upward).
struct CompassRect {
    float x0, y0, x1, y1;
};

// A point: world x, y or normalised disc coordinates (centre (0, 0), up positive).
struct CompassVec {
    float x, y;
};

constexpr float COMPASS_RANGE = 4500;           // world units at the disc's rim
constexpr float COMPASS_DISC_RADIUS = 0.40625f; // the rim in normalised units
constexpr float COMPASS_DISC_RADIUS_SQ = 0.1650390625f;
constexpr float COMPASS_WORLD_SCALE = 0.000090277776f; // COMPASS_DISC_RADIUS / COMPASS_RANGE
constexpr float COMPASS_DISC_TO_WORLD = 11076.923f;    // COMPASS_RANGE / COMPASS_DISC_RADIUS
constexpr float COMPASS_CELL = 96;                     // world units of a map cell
constexpr uint32_t AI_COMMAND_FLAGS = 8;               // 0 the party, 1..7 the heroes
constexpr uint32_t COMPASS_FLAG_NONE = AI_COMMAND_FLAGS;

// Content layers the pieces draw on.
constexpr uint32_t COMPASS_LAYER_RING = 4;
constexpr uint32_t COMPASS_LAYER_BEZEL = 5;
constexpr uint32_t COMPASS_LAYER_ICONS = 8;
constexpr uint32_t COMPASS_LAYER_MARKERS = 9;
constexpr uint32_t COMPASS_MODEL_LAYER = 6; // the model layer bit of every compass model
constexpr uint32_t COMPASS_MATERIAL_FLAGS = 0x3E0;
constexpr uint32_t COMPASS_VERTEX_FVF = 0x109; // position, diffuse colour, one coordinate set

// A vertex of the dots, marker quads and ribbons: position, colour, one coordinate set.
struct CompassVertex {
    float x, y, z;
    uint32_t color;
    float u, v;
};

// clang-format off
CompassVec CompassNormalise(const CompassRect& rect, CompassVec client);  // centre (0, 0)
CompassVec CompassNormalToClient(const CompassRect& rect, CompassVec n);  // the inverse
bool       CompassOnDisc(CompassVec n);                                   // inside the rim
// (world - centre) scaled to normalised units and turned so the up vector points up.
CompassVec CompassWorldToDisc(CompassVec centre, CompassVec up, CompassVec world);
CompassVec CompassDiscToWorld(CompassVec centre, CompassVec up, CompassVec n);
// The offset (e, f) = (world - centre) * COMPASS_WORLD_SCALE turned by the up vector.
CompassVec CompassTurn(CompassVec up, CompassVec offset);
CompassVec CompassClampToRadius(CompassVec n, float radius);              // pulled onto the circle
CompassVec CompassGetUp(CompassVec viewDirection);   // north with the compass lock, else the view
uint32_t   CompassFlagToAvFlag(uint32_t flag);       // the agent view's world-flag index
uint32_t   CompassAvFlagToFlag(uint32_t avFlag);
uint32_t   CompassFlagGetHeroAgent(uint32_t flag);   // the flag-th active hero; 0: none
uint32_t   CompassHeroAgentGetFlag(uint32_t agent);  // 1..7; COMPASS_FLAG_NONE: not an active hero
// clang-format on

// The mapping's steps inline, for loops over many points; the functions above are made of them.
namespace CompassInline {
inline CompassVec Offset(CompassVec centre, CompassVec world) { // (world - centre) scaled
    return {(world.x - centre.x) * COMPASS_WORLD_SCALE, (world.y - centre.y) * COMPASS_WORLD_SCALE};
}
inline bool WithinRim(CompassVec offset) { // on the disc, the rim included
    return offset.x * offset.x + offset.y * offset.y <= COMPASS_DISC_RADIUS_SQ;
}
inline CompassVec Turn(CompassVec up, CompassVec offset) {
    return {offset.x * up.y - offset.y * up.x, offset.x * up.x + offset.y * up.y};
}
inline CompassVec ToClient(const CompassRect& rect, CompassVec n) {
    return {rect.x0 + (n.x + 0.5f) * (rect.x1 - rect.x0),
            rect.y0 + (n.y + 0.5f) * (rect.y1 - rect.y0)};
}
} // namespace CompassInline

// Resources every piece makes the same way; each model gets the compass's model layer.
struct HandleRec;
// clang-format off
HandleRec* CompassMaterialFromFile(uint32_t fileId, uint32_t op, uint32_t layerParam,
                                   uint32_t sortOrder);        // one layer, flags 0x3E0
HandleRec* CompassQuadModel(HandleRec* material, int32_t texCoordKind); // (-0.5, -0.5)-(0.5, 0.5)
HandleRec* CompassDynasetModel(HandleRec* dynaset, HandleRec* material);
// The quads' vertices (four each) into a dynamic set, six indices a quad, bounds 0..256.
void       CompassFillQuads(HandleRec* dynaset, const CompassVertex* vertices, uint32_t count);
void       CompassFillQuadIndices(HandleRec* dynaset, uint32_t quads); // six a quad
constexpr uint32_t COMPASS_MAX_QUADS = 16'384; // quads 16-bit indices reach (65,536 corners)
// clang-format on

// What the compass asks of the game view above it: the camera. The game view installs the
// table at start-up; until then the camera looks north.
struct CompassServices {
    void (*getViewVector)(float vector[3]);
};

// clang-format off
void                   CompassServicesInstall(const CompassServices* services); // null: absent
const CompassServices& CompassGetServices();
// clang-format on
