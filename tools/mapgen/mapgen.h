// The map builder: writes stored (stripped) client maps from a description, with its own
// encoders for every field, so the client's readers are checked against an independent
// writer. Terrain heights go through a forward block transform that is exact only where a
// 4 x 4 block's rows and columns pair up in parity; the builder returns the heights its
// output decodes to. Broken variants come from a table of defects.
#pragma once

#include "mapgenlayers.h"
#include "mapgenzones.h"

#include <cstdint>
#include <string>
#include <vector>

namespace mapgen {

using Bytes = std::vector<uint8_t>;

enum class TerrainKind { Flat, Ramp, Hills, Coefficients };

// Defects a description can ask for, one at a time.
enum class Defect {
    None,
    HeaderVersion,   // the Header chunk says version 2
    NoHeader,        // the Header chunk is left out
    ParamsMagic,     // the Map Parameters body has a wrong magic
    TerrainDims,     // the terrain is one chunk wider than the map rectangle
    TerrainMagic,    // the Terrain body has a wrong magic
    HeightsCut,      // the height stream ends in its last chunk
    HuffmanOverfull, // a chunk's table has three 1-bit codes
    ShadowOverrun,   // a tile record's byte count runs past the body
    PackedWidthZero, // the tile-type list says 0 bits per entry
    RowsByte255,     // the stored chunk-rows byte is 255
};

struct Region {
    uint32_t x0, y0, x1, y1; // samples, x1 and y1 exclusive
    uint8_t value;
};

struct Start {
    int32_t x, y;
    int8_t angle;
    uint32_t id;
};

// A patch of level ground at the terrain's height at its centre (world units): exactly level
// within the radius, blending into the terrain around over the edge.
struct FlatPatch {
    float x, y;
    float radius;
    float edge;
};

struct CubeSample {
    float x, y, z;
    uint32_t flags;
    uint32_t color; // 0xAARRGGBB of all six faces
};

// One environment's look in the Environment chunk's own units (bytes are fractions of 256).
// Texture fields are archive file ids, 0 for none. The first look is the global environment;
// each further one is a circle overriding every part.
struct EnvLook {
    float x = 0, y = 0;
    uint32_t inner = 0, outer = 0;
    uint8_t cloudOpacity = 192, cloudFade = 0;
    uint32_t cloudHeight = 1600;
    uint8_t cloudTiling = 48, cloudSpeed = 64;
    uint32_t cloudTexture = 0;
    uint8_t hazeColor[3] = {128, 128, 96}; // B, G, R
    uint32_t hazeNear = 5000, hazeFar = 15000;
    int32_t haze2Near = -1000, haze2Far = -1000;
    uint8_t ambientColor[3] = {255, 200, 200}, ambient = 179;
    uint8_t diffuseColor[3] = {128, 255, 255}, diffuse = 204;
    uint8_t domeScale = 255;
    uint32_t rampTexture = 0, cloudTexture1 = 0, cloudTexture2 = 0, sunTexture = 0;
    uint8_t hazeRange = 0, sunSize = 0, hazeOffset = 0;
    uint16_t scroll1 = 32768, scroll2 = 32768; // speed = value / 32768 - 1
    uint8_t waterType = 1, waterFlags = 7;
    float waterLevel = 0;
    float waterParams[9] = {1, 1, 1, 1, 1, 1, 0.5f, 0, 0.5f};
    uint8_t waterColor1[4] = {208, 176, 128, 192}, waterColor2[4] = {128, 128, 128, 96};
    uint32_t waterTexture1 = 0, waterTexture2 = 0;
    uint8_t wind[4] = {};
    std::vector<std::pair<float, float>> polygon; // a placed look's corners; none: a circle
    int32_t tag = -1;                             // a tag id bound to the look, -1 none
    bool templateOnly = false;                    // the tag's template flag
};

// A prop of the stored Props chunk: angles and scale as codes, the outline relative to x, y.
struct StoredProp {
    uint16_t name = 0; // index into the names
    float position[3] = {};
    uint8_t angles[3] = {};
    uint8_t scaleCode = 128;
    uint8_t flags = 0;
    std::vector<std::pair<int16_t, int16_t>> outline;
};

struct PropsDesc {
    uint8_t version = 17;
    std::vector<std::u16string> names; // model files and textures
    std::vector<StoredProp> props;
    std::vector<std::pair<uint16_t, uint16_t>> keys; // key, prop index
    bool textures = false;
    std::vector<std::pair<uint16_t, uint16_t>> texturePairs; // prop index, name index
};

struct Description {
    uint32_t chunksX = 2, chunksY = 2;
    uint8_t level = 3;
    uint32_t flags = 0; // below the level byte
    uint32_t guid[4] = {0x0DDBA11, 0xCAFE, 0xF00D, 0x1234};
    float eye[3] = {0, 0, -7000};
    float target[3] = {0, 1, 0};
    std::vector<Start> starts[2];
    std::vector<std::pair<float, float>> freeStarts;
    TerrainKind terrain = TerrainKind::Flat;
    float height = 0;                  // flat level, ramp start, hills base
    float slope = 0;                   // ramp: z change per sample along x
    uint32_t seed = 1;                 // hills
    uint32_t hills = 4;                // hills: count
    float hillHeight = 400;            // hills: peak
    std::vector<FlatPatch> flats;      // level patches over the terrain above
    std::vector<int32_t> coefficients; // per chunk 64 blocks of 16, when Coefficients
    uint8_t viewChunks = 8;
    uint8_t lightAngle = 113; // steps of (pi / 2) / 254: about 40 degrees
    uint16_t shade = 0;
    uint8_t ambient = 70, diffuse = 89;
    std::vector<Region> tileRegions; // tile ids; the rest is tile 0
    std::vector<uint8_t> tileTypes = {0};
    std::vector<uint8_t> tileProps = {0};
    std::vector<Region> variantRegions; // cell variant codes 0..3
    std::vector<Region> shadowRegions;  // cells wholly in shadow (value ignored)
    bool tileRecords = true;
    bool shine = false;
    float shineValues[4] = {1, 100, 2, 0.5f};
    std::vector<uint32_t> tileTextureIds; // archive file ids of the tile textures
    std::vector<CubeSample> cubes;
    std::vector<EnvLook> environments; // none: no Environment chunk
    uint8_t envLightAngle = 32;
    bool water = false; // a Water chunk
    uint8_t waterQuality = 0;
    std::vector<uint32_t> noiseFrameIds;                 // the Water chunk's names
    std::vector<std::pair<uint32_t, uint32_t>> textures; // id, 0xAARRGGBB: further textures
    bool writeProps = false;
    PropsDesc props;
    bool writeSight = false; // the Sight chunk's stored head; expansion builds its tree
    bool writeZones = false; // a Zones chunk and its model names
    ZonesDesc zones;
    LayersDesc layers; // locations, lights, collision, shore and sound
    Bytes pathData;    // the stored Path body; none when empty
    Defect defect = Defect::None;
};

struct Output {
    Bytes container;               // the stored map file
    Bytes terrainBody;             // its stored Terrain body
    uint32_t dimsX = 0, dimsY = 0; // samples
    std::vector<float> heights;    // row-major, what the stream decodes to
};

bool ParseProfile(const std::string& text, Description* desc, std::string* error);
bool Build(const Description& desc, Output* out);
// A DXT3 256 x 256 tile texture of one colour (its alpha to 4 bits) as a plain "ottx" file.
Bytes TileTexture(uint32_t color);
// A DXT3 texture of one colour with its mip levels as a plain "ottx" file.
Bytes SolidTexture(uint32_t color, uint32_t width, uint32_t height);
// Writes the map as stream 0 of id (and its tile textures) into the archive at path.
bool WriteArchive(const Output& map, const Description& desc, const char* archivePath, uint32_t id,
                  std::string* error);

// Pieces the tests and benchmarks use on their own.
std::vector<int32_t> TerrainHeights(const Description& desc, uint32_t dimsX, uint32_t dimsY);
// The Environment chunk's body and its name ids in name-number order.
Bytes EnvironmentBody(const Description& desc, std::vector<uint32_t>* nameIds);
// The names of archive files by id as a chunk's name list: NUL-terminated, an empty one last.
std::u16string NameList(const std::vector<uint32_t>& ids);
// The Water chunk's body: version 1 and the reflection quality.
Bytes WaterBody(uint8_t quality);
// The dependency part of a chunk naming archive files by id.
Bytes DepsPart(const std::vector<uint32_t>& ids);
// Encodes row-major heights; fills the heights the stream decodes to.
Bytes EncodeHeights(const std::vector<int32_t>& heights, uint32_t dimsX, uint32_t dimsY,
                    std::vector<float>* decoded, bool overfull = false);
// The stored Props body, written from the field list.
Bytes PropsBody(const PropsDesc& desc);
// A dependencies part of names.
Bytes DepsNames(const std::vector<std::u16string>& names);
Bytes EncodeShadowRows(const std::vector<uint8_t>& bits, uint32_t width, uint32_t stride,
                       uint32_t rows);

} // namespace mapgen
