// The Environment chunk's body read into records: tables of distinct parts, the global
// environment, the placed ones, their tags and polygons. Every count, row number and name
// number comes from the file and is checked before it is used; a body that breaks one is
// refused whole.
#pragma once

#include "base/rtl/array.h"

#include <cstdint>

constexpr uint32_t ENV_CHUNK_MAGIC = 0x92991030;
constexpr uint32_t ENV_CHUNK_VERSION = 16; // the version word's low half
constexpr uint16_t ENV_NO_NAME = 0xFFFF;
constexpr uint16_t ENV_GLOBAL_INDEX = 0xFFFF; // a tag bound to the global environment
constexpr uint32_t ENV_WATER_TYPES = 4;
constexpr uint32_t ENV_WATER_PARAMS = 9;
constexpr uint8_t ENV_TAG_END = 255;

// Section tags in their order in the body (there is no section 10).
enum class EnvSection : uint8_t {
    Clouds = 0,
    Bloom = 1,
    Haze = 2,
    Light = 3,
    AuxTexture = 4,
    Sky = 5,
    Water = 6,
    Wind = 7,
    Global = 8,
    Placed = 9,
    Tags = 11,
    Polygons = 12,
};
constexpr uint32_t ENV_PARTS = 8; // the table sections, in selector order

// Which parts a placed environment overrides, by selector position.
constexpr uint32_t ENV_PART_FLAGS[ENV_PARTS] = {0x1, 0x2, 0x4, 0x8, 0x20, 0x40, 0x80, 0x100};
constexpr uint32_t ENV_ALL_PARTS = 0x1EF;

// Names are name numbers into the chunk's name list, ENV_NO_NAME for none.
struct EnvRecord {
    float x = 0, y = 0, innerSq = 0, outerSq = 0;
    uint32_t flags = 0;
    float cloudOpacity = 0, cloudFade = 0, cloudHeight = 0, cloudTiling = 1, cloudSpeed = 0;
    uint16_t cloudTexture = ENV_NO_NAME;
    float bloomStrength = 0, bloomPairB = 1, bloomPairA = 0;
    uint8_t bloomTint[3] = {};
    uint8_t hazeColor[3] = {};
    float hazeNear = 0, hazeFar = 0, haze2Near = 0, haze2Far = 0;
    uint8_t ambientColor[3] = {};
    float ambient = 0;
    uint8_t diffuseColor[3] = {};
    float diffuse = 0, lightAngle = 0;
    uint16_t auxTexture = ENV_NO_NAME;
    float domeScale = 0, hazeOffset = 0, hazeRange = 0;
    uint16_t rampTexture = ENV_NO_NAME, cloudTexture1 = ENV_NO_NAME, cloudTexture2 = ENV_NO_NAME;
    float scrollSpeed1 = 0, scrollSpeed2 = 0, sunSize = 0;
    uint16_t sunTexture = ENV_NO_NAME;
    uint32_t waterType = 0, waterFlags = 0;
    float waterLevel = 0;
    float waterParams[ENV_WATER_PARAMS] = {};
    uint8_t waterColor1[4] = {}, waterColor2[4] = {};
    uint16_t waterTexture1 = ENV_NO_NAME, waterTexture2 = ENV_NO_NAME;
    float windAzimuth = 0, windElevation = 0, windGust = 0, windStrength = 0;
    int32_t index = -1;    // in the placed list; -1 the global one
    TArray<float> polygon; // x, y pairs
};

struct EnvTagRecord {
    uint16_t id;
    int32_t environment; // -1: the global environment
    bool templateOnly;
};

struct EnvChunkData {
    EnvRecord global;
    TArray<EnvRecord*> placed; // owned
    TArray<EnvTagRecord> tags;
    ~EnvChunkData();
};

// One entry of the cloud or sky selection: a placed environment's index (-1 the global one)
// and its share.
struct EnvSelection {
    int32_t index;
    float weight;
};

struct EnvBlendResult {
    EnvRecord current;
    TArray<EnvSelection> clouds, sky;
};

// clang-format off
// False (logged) when the body breaks the format; out is then left empty.
bool EnvChunkRead(const uint8_t* body, uint32_t bytes, EnvChunkData* out);
// The environment's weight at a point (0..1); false when it takes no part there.
bool EnvWeight(const EnvRecord& e, const float point[2], float* weight);
// The current environment from those taking part (with their weights) over the global one.
void EnvBlend(const EnvRecord& global, const EnvRecord* const* taking, const float* weights,
              uint32_t count, EnvBlendResult* out);
// The blend's rounding of a colour {blue, green, red} to bytes; each must be below 255.5.
void EnvColorFromFloats(uint8_t out[3], const float color[3]);
// clang-format on
