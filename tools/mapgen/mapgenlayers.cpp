// Bodies of the small layers, written field by field.
#include "mapgenlayers.h"

#include "base/rtl/bytes.h"
#include "mapgen.h"

#include <algorithm>
#include <type_traits>

namespace mapgen {

namespace {

constexpr uint32_t STORED = 1;
constexpr uint32_t CHUNK_LOCATIONS = 10, CHUNK_COLLISION = 14, CHUNK_LIGHT = 15;
constexpr uint32_t CHUNK_SHORE = 16, CHUNK_SOUND = 18;

// Type sits in the low 24 bits, part in bits 24 to 27 and STORED above them, so part must stay
// below 16. Id(CHUNK_SHORE, 1) gives 0x11000010.
uint32_t Id(uint32_t type, uint32_t part) {
    return type | part << 24 | STORED << 28;
}

// The type picks the stored width, so T should be two or four bytes; single bytes are pushed onto
// the body directly. Calls that name no type take it from the field, so changing a field's type in
// the header also changes the stored layout.
template <class T> void Put(Bytes* out, T value) {
    uint8_t bytes[sizeof(T)];
    if constexpr (sizeof(T) == 2)
        StoreU16(bytes, uint16_t(value));
    else if constexpr (std::is_same_v<T, float>)
        StoreF32(bytes, value);
    else
        StoreU32(bytes, uint32_t(value));
    out->insert(out->end(), bytes, bytes + sizeof(T));
}

} // namespace

Bytes LocationsBody(const LayersDesc& desc) {
    Bytes body;
    Put<uint32_t>(&body, 0x090923F8);
    Put<uint32_t>(&body, 0);
    // Both lists are written even when empty, as their number and a zero count. Two points in the
    // first list and one in the second make a body of 8 + 25 + 14 + 1 = 48 bytes.
    for (uint8_t list = 0; list < 2; ++list) {
        body.push_back(list);
        Put<uint16_t>(&body, uint16_t(desc.locationLists[list].size()));
        for (const LocationDesc& p : desc.locationLists[list]) {
            Put(&body, p.x);
            Put(&body, p.y);
            body.push_back(p.angleCode);
            Put<uint16_t>(&body, p.valueCode);
        }
    }
    body.push_back(255);
    return body;
}

Bytes LightBody(const LayersDesc& desc) {
    Bytes body;
    Put<uint32_t>(&body, 0x4554494C);
    body.push_back(2);
    Put<uint16_t>(&body, uint16_t(desc.lights.size()));
    // Each light takes 24 bytes: three coordinates, two distances, three colour bytes and the
    // intensity code. The count alone ends the list, as no end byte follows.
    for (const LightDesc& l : desc.lights) {
        for (int32_t v : {l.x, l.y, l.z})
            Put<uint32_t>(&body, uint32_t(v));
        Put<uint32_t>(&body, l.nearDist);
        Put<uint32_t>(&body, l.farDist);
        body.insert(body.end(), l.color, l.color + 3);
        body.push_back(l.intensityCode);
    }
    return body;
}

Bytes CollisionBody(const LayersDesc& desc) {
    Bytes body;
    Put<uint32_t>(&body, 0xFA9A8550);
    body.push_back(0);
    // The total over all polygons stands in the header ahead of the outlines, so it is summed
    // first. It must fit 16 bits, and each polygon's own count must fit one byte.
    size_t vertices = 0;
    for (const auto& polygon : desc.polygons)
        vertices += polygon.size();
    Put<uint16_t>(&body, uint16_t(desc.polygons.size()));
    Put<uint16_t>(&body, uint16_t(vertices));
    for (const auto& polygon : desc.polygons) {
        body.push_back(uint8_t(polygon.size()));
        for (const CollisionVertexDesc& v : polygon) {
            Put<uint32_t>(&body, uint32_t(v.x));
            Put<uint32_t>(&body, uint32_t(v.y));
            body.push_back(v.flags);
        }
    }
    return body;
}

std::vector<uint32_t> ShoreTextureIds(const LayersDesc& desc) {
    std::vector<uint32_t> ids;
    for (const ShoreChainDesc& c : desc.shore)
        if (std::find(ids.begin(), ids.end(), c.textureId) == ids.end())
            ids.push_back(c.textureId);
    return ids;
}

// Chains refer to textures by position in ids, and AddLayerChunks stores the same list as part 1.
// Both call ShoreTextureIds, so its order must depend on nothing but the description.
Bytes ShoreBody(const LayersDesc& desc) {
    const std::vector<uint32_t> ids = ShoreTextureIds(desc);
    Bytes body;
    Put<uint32_t>(&body, 0x53484F52);
    Put<uint32_t>(&body, 3);
    Put<uint32_t>(&body, uint32_t(desc.shore.size()));
    for (const ShoreChainDesc& c : desc.shore) {
        Put<uint32_t>(&body, c.loop ? 1 : 0);
        Put(&body, c.height);
        Put(&body, c.opacity);
        Put(&body, c.frequency);
        Put<uint32_t>(&body, uint32_t(c.points.size()));
        for (const auto& p : c.points) {
            Put(&body, p.first);
            Put(&body, p.second);
        }
        // The search always succeeds, since ids was gathered from these same chains. Chains with
        // textures 7, 9, 7 give ids {7, 9} and store 0, 1, 0.
        Put<uint32_t>(&body,
                      uint32_t(std::find(ids.begin(), ids.end(), c.textureId) - ids.begin()));
    }
    body.push_back(255);
    Put<uint32_t>(&body, 0);
    return body;
}

// Ambient and zone values are positions in soundNames, which AddLayerChunks stores as part 1, so
// reordering the names changes what the emitters refer to.
Bytes SoundBody(const LayersDesc& desc) {
    Bytes body;
    Put<uint32_t>(&body, 0x6D736E64);
    Put<uint32_t>(&body, 2);
    body.push_back(0);
    Put<uint16_t>(&body, desc.defaultAmbient);
    Put<uint16_t>(&body, desc.defaultZone);
    body.push_back(1);
    Put<uint16_t>(&body, uint16_t(desc.emitters.size()));
    for (const SoundEmitterDesc& e : desc.emitters) {
        Put<uint16_t>(&body, e.ambient);
        Put<uint16_t>(&body, e.zone);
        Put<uint32_t>(&body, uint32_t(e.x));
        Put<uint32_t>(&body, uint32_t(e.y));
        Put<uint32_t>(&body, e.inner);
        Put<uint32_t>(&body, e.outer);
        // The middle distance comes last, after the outer one, and not in order of size.
        Put<uint32_t>(&body, e.middle);
    }
    body.push_back(255);
    return body;
}

// Chunks are appended in ascending type order. A layer that is switched on but empty still gets a
// chunk with zero counts; the shore has no switch and depends on its chains alone.
void AddLayerChunks(const LayersDesc& desc, std::vector<LayerChunk>* chunks) {
    if (desc.locations)
        chunks->push_back({Id(CHUNK_LOCATIONS, 0), LocationsBody(desc)});
    if (desc.collision)
        chunks->push_back({Id(CHUNK_COLLISION, 0), CollisionBody(desc)});
    if (desc.light)
        chunks->push_back({Id(CHUNK_LIGHT, 0), LightBody(desc)});
    if (!desc.shore.empty()) {
        chunks->push_back({Id(CHUNK_SHORE, 0), ShoreBody(desc)});
        chunks->push_back({Id(CHUNK_SHORE, 1), DepsPart(ShoreTextureIds(desc))});
    }
    if (desc.sound) {
        chunks->push_back({Id(CHUNK_SOUND, 0), SoundBody(desc)});
        chunks->push_back({Id(CHUNK_SOUND, 1), DepsNames(desc.soundNames)});
    }
}

Bytes ShoreTexture() {
    // A white 8-bit-alpha ramp as a DXT3 file: opaque at the water's edge, clear outside.
    return TileTexture(0x80FFFFFF);
}

} // namespace mapgen
