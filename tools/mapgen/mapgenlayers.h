// The builder's small layers: locations, point lights, collision outlines, shorelines and map
// sounds, each written from its field list.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace mapgen {

using Bytes = std::vector<uint8_t>;

struct LocationDesc {
    float x, y;
    uint8_t angleCode;
    uint16_t valueCode;
};

struct LightDesc {
    int32_t x, y, z;
    uint32_t nearDist, farDist;
    uint8_t color[3];
    uint8_t intensityCode; // 128 is intensity 0
};

struct CollisionVertexDesc {
    int32_t x, y;
    uint8_t flags; // bits 0 and 1 mark the edge that starts here
};

struct ShoreChainDesc {
    bool loop = false;
    float height = 0, opacity = 1, frequency = 0.5f;
    std::vector<std::pair<float, float>> points;
    uint32_t textureId = 0; // archive file of the surf texture
};

struct SoundEmitterDesc {
    uint16_t ambient, zone; // name numbers, 0xFFFF none
    int32_t x, y;
    uint32_t inner, outer, middle;
};

struct LayersDesc {
    bool locations = false;
    std::vector<LocationDesc> locationLists[2];
    bool light = false;
    std::vector<LightDesc> lights;
    bool collision = false;
    std::vector<std::vector<CollisionVertexDesc>> polygons;
    std::vector<ShoreChainDesc> shore; // none: no Shore chunk
    bool sound = false;
    std::vector<std::u16string> soundNames;
    uint16_t defaultAmbient = 0xFFFF, defaultZone = 0xFFFF;
    std::vector<SoundEmitterDesc> emitters;
};

// A chunk of the stored map: its id and body.
using LayerChunk = std::pair<uint32_t, Bytes>;

Bytes LocationsBody(const LayersDesc& desc); // stored: 11-byte points
Bytes LightBody(const LayersDesc& desc);
Bytes CollisionBody(const LayersDesc& desc);
Bytes ShoreBody(const LayersDesc& desc); // texture numbers in the order of ShoreTextureIds
Bytes SoundBody(const LayersDesc& desc);
std::vector<uint32_t> ShoreTextureIds(const LayersDesc& desc); // each id once, first use first
// Appends the stored chunks (and name parts) of the layers the description asks for.
void AddLayerChunks(const LayersDesc& desc, std::vector<LayerChunk>* chunks);
// A surf texture: white fading to transparent across its height, 256 x 64.
Bytes ShoreTexture();

} // namespace mapgen
