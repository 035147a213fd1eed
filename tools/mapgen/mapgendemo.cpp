// The demo map with every layer and the files it names.
#include "mapgendemo.h"

#include "base/file/fileapi.h"
#include "mdlgen.h"
#include "pathgen/pathgen.h"

#include <cmath>

namespace mapgen {

namespace {

// Ground-cover model files keep the cluster rules: culling off, one plain texture placed by
// coordinate source 7.
constexpr uint8_t CLUSTER_MATERIAL_FLAGS = 0x01;
constexpr uint16_t CLUSTER_TEXTURE_FLAGS = 0x20;
constexpr uint8_t CLUSTER_COORD_SOURCE = 4;
// Info kinds of a model's cylinders as the zones read them.
constexpr uint32_t INFO_EXTENT = 0, INFO_OBSTACLE = 1;
// Ground-cover tile size classes: 16 x 16 and 8 x 8.
constexpr uint8_t COVER_16 = 2, COVER_8 = 0;
// Zones place their models on ground above their surface: theirs lies deep under the hills.
constexpr float ZONE_SURFACE = 5000;
// The level patch reaches well past the promised radius: heights are stored in 4 x 4 blocks
// of 96-unit samples, and only blocks wholly level decode exactly level.
constexpr float FLAT_MARGIN = 600;
constexpr float FLAT_EDGE = 800;
constexpr float LAKE_EDGE = 900;

std::u16string IdName(uint32_t id) {
    char16_t name[FILE_ID_PATH_CHARS];
    FileIdToPath(id, name);
    return name;
}

Bytes StoredModel(const MdlgenModel& model) {
    return MdlgenContainer(2, MdlgenStream0(model));
}

// An upright tuft of the given size, textured by the texture file.
MdlgenModel CoverModel(float half, uint32_t texture) {
    MdlgenModel model;
    model.boxes[0] = MdlgenBox{{-half, -1, -2 * half}, {half, 1, 0}, 0, 0};
    model.materials[0].flags = CLUSTER_MATERIAL_FLAGS;
    model.materials[0].textureFlags = CLUSTER_TEXTURE_FLAGS;
    model.materials[0].coordSource = CLUSTER_COORD_SOURCE;
    model.textures = {IdName(texture)};
    return model;
}

// A box standing on the ground with its extent and, when given, its obstacle circle, in its
// texture's flat colour.
MdlgenModel SolidModel(float half, float height, float obstacle, uint32_t texture) {
    MdlgenModel model;
    model.boxes[0] = MdlgenBox{{-half, -half, -height}, {half, half, 0}, 0, 0};
    model.cylinders = {{INFO_EXTENT, half, height, 0}};
    if (obstacle > 0)
        model.cylinders.push_back({INFO_OBSTACLE, obstacle, height, 0});
    MdlgenFlatColour(&model, IdName(texture));
    return model;
}

ZoneLayerDesc Layer(float spacing, uint8_t pattern, float density, float scale,
                    std::vector<uint32_t> models, std::vector<float> weights) {
    ZoneLayerDesc layer;
    layer.spacing = spacing;
    layer.pattern = pattern;
    layer.density = density;
    layer.scale = scale;
    layer.cumWeights = std::move(weights);
    for (uint32_t id : models) {
        layer.models.push_back(IdName(id));
        layer.modelFlags.push_back(0);
    }
    return layer;
}

// A regular polygon, clockwise with y up as zones and collision outlines run.
std::vector<std::pair<float, float>> Polygon(float x, float y, float radius, unsigned sides) {
    std::vector<std::pair<float, float>> points;
    for (unsigned k = 0; k < sides; ++k) {
        const double angle = 5 * M_PI / 4 - 2 * M_PI * k / sides;
        points.push_back({float(std::round(x + radius * std::cos(angle))),
                          float(std::round(y + radius * std::sin(angle)))});
    }
    return points;
}

void AddZones(const DemoFiles& f, Description* desc) {
    desc->writeZones = true;
    ZoneDefDesc meadow;
    meadow.id = 1;
    meadow.name = u"Meadow";
    meadow.layers = {Layer(9, 4, 0.5f, 0.1f, {f.grass, f.flower}, {0.75f, 1}),
                     Layer(30, 1, 0.5f, 0.2f, {f.bush}, {1})};
    ZoneDefDesc rocks;
    rocks.id = 2;
    rocks.name = u"Rocks";
    rocks.layers = {Layer(70, 4, 0.4f, 0.3f, {f.rock}, {1})};
    desc->zones.defs = {meadow, rocks};
    // Name indexes run over the models of all definitions: grass, flower, bush, rock.
    desc->zones.cover = {{0, COVER_16}, {1, COVER_8}};
    ZoneDesc field;
    field.defId = 1;
    field.seed = 7;
    field.heightCode = ZoneHeightCode(ZONE_SURFACE);
    field.outline = Polygon(0, 0, 2600, 8);
    ZoneDesc scree = field;
    scree.defId = 2;
    scree.seed = 3;
    scree.outline = Polygon(3600, -3600, 1800, 6);
    desc->zones.zones = {field, scree};
}

void AddLayers(const DemoFiles& f, Description* desc) {
    LayersDesc& layers = desc->layers;
    layers.locations = true;
    layers.locationLists[0] = {{-1500, 1500, 64, 100}, {1500, -1500, 192, 200}};
    layers.locationLists[1] = {{0, 3000, 0, 1}};
    layers.light = true;
    layers.lights = {{-1200, 800, -300, 200, 900, {255, 200, 120}, 200},
                     {2400, -2400, -250, 150, 700, {120, 160, 255}, 180}};
    layers.collision = true;
    // A fence around the huts: its edges block.
    std::vector<CollisionVertexDesc> fence;
    for (const auto& [x, y] : Polygon(-3600, 3600, 900, 4))
        fence.push_back({int32_t(x), int32_t(y), 1});
    layers.polygons = {fence};
    ShoreChainDesc shore;
    shore.height = 0;
    shore.opacity = 0.8f;
    shore.frequency = 0.25f;
    shore.points = {{-5000, -4200}, {-3000, -4600}, {-1000, -4300}, {1000, -4700}};
    shore.textureId = f.surf;
    layers.shore = {shore};
    layers.sound = true;
    layers.soundNames = {u"ambient_meadow", u"zone_wind"};
    layers.defaultAmbient = 0;
    layers.defaultZone = 0xFFFF;
    layers.emitters = {{0, 1, 0, 0, 1000, 4000, 2500}, {0xFFFF, 1, 3600, -3600, 500, 2000, 1200}};
}

} // namespace

DemoFiles DemoFileIds(uint32_t first) {
    DemoFiles f;
    f.tiles[0] = first;
    f.tiles[1] = first + 1;
    f.grass = first + 2;
    f.flower = first + 3;
    f.grassTexture = first + 4;
    f.flowerTexture = first + 5;
    f.bush = first + 6;
    f.rock = first + 7;
    f.hut = first + 8;
    f.surf = first + 9;
    f.sky = first + 10;
    f.bushTexture = first + 11;
    f.rockTexture = first + 12;
    f.hutTexture = first + 13;
    return f;
}

Description DemoMap(const DemoFiles& f) {
    Description desc;
    desc.chunksX = desc.chunksY = 4;
    desc.terrain = TerrainKind::Hills;
    desc.seed = 2026;
    desc.flats = {{DEMO_START_X, DEMO_START_Y, DEMO_FLAT_RADIUS + FLAT_MARGIN, FLAT_EDGE},
                  {DEMO_LAKE_X, DEMO_LAKE_Y, DEMO_LAKE_RADIUS, LAKE_EDGE, true, -DEMO_LAKE_FLOOR}};
    desc.tileRegions = {{0, 0, 64, 128, 1}};
    desc.tileTypes = {0, 1};
    desc.tileProps = {0, 4};
    desc.tileTextureIds = {f.tiles[0], f.tiles[1]};
    // The water shows only in the lake's dip: everywhere else the ground stands above it.
    desc.water = true;
    EnvLook look;
    look.waterLevel = DEMO_WATER_LEVEL;
    look.rampTexture = f.sky;
    desc.environments = {look};
    desc.writeProps = true;
    desc.props.names = {IdName(f.hut)};
    for (const auto& [x, y] : Polygon(-3600, 3600, 500, 3)) {
        StoredProp hut;
        hut.position[0] = x;
        hut.position[1] = y;
        desc.props.props.push_back(hut);
    }
    desc.writeSight = true;
    AddZones(f, &desc);
    AddLayers(f, &desc);
    desc.pathData = PathGenStripped(3, {0, 0}, 0);
    return desc;
}

std::vector<std::pair<uint32_t, Bytes>> DemoMapFiles(const DemoFiles& f) {
    return {
        {f.tiles[0], TileTexture(DEMO_TILE_COLORS[0])},
        {f.tiles[1], TileTexture(DEMO_TILE_COLORS[1])},
        {f.grass, StoredModel(CoverModel(6, f.grassTexture))},
        {f.flower, StoredModel(CoverModel(4, f.flowerTexture))},
        {f.grassTexture, SolidTexture(0xFF5AA03C, 16, 16)},
        {f.flowerTexture, SolidTexture(0xFFE0C040, 8, 8)},
        {f.bush, StoredModel(SolidModel(40, 60, 30, f.bushTexture))},
        {f.rock, StoredModel(SolidModel(60, 50, 55, f.rockTexture))},
        {f.hut, StoredModel(SolidModel(DEMO_HUT_HALF, 250, 0, f.hutTexture))},
        {f.surf, ShoreTexture()},
        {f.sky, SolidTexture(DEMO_SKY_COLOR, 64, 64)},
        {f.bushTexture, SolidTexture(DEMO_SOLID_COLORS[0], 8, 8)},
        {f.rockTexture, SolidTexture(DEMO_SOLID_COLORS[1], 8, 8)},
        {f.hutTexture, SolidTexture(DEMO_SOLID_COLORS[2], 8, 8)},
    };
}

} // namespace mapgen
