// The builder's Zones chunk: stored bodies written field by field from a description, so the
// client's expansion and import are checked against an independent writer.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace mapgen {

struct ZoneLayerDesc {
    uint32_t fadeClass = 0;
    float spacing = 50, radius = 0, density = 1, scale = 0;
    uint8_t pattern = 4;
    std::vector<float> cumWeights;    // one per model
    std::vector<uint32_t> modelFlags; // one per model
    std::vector<std::u16string> models;
};

struct ZoneDefDesc {
    uint32_t id = 1;
    std::u16string name;
    std::vector<ZoneLayerDesc> layers;
};

struct ZoneCoverDesc {
    uint32_t nameIndex; // into the models of all definitions, in order
    uint8_t sizeClass;  // 0..15
};

struct ZoneDesc {
    uint32_t defId = 1;
    uint8_t seed = 0;
    uint16_t heightCode = 0; // surface height = code * 50000 / 65536 - 25000
    std::vector<std::pair<float, float>> outline;
};

struct ZonesDesc {
    std::vector<ZoneDefDesc> defs;
    std::vector<ZoneCoverDesc> cover;
    std::vector<ZoneDesc> zones;
};

// The stored (stripped) Zones body.
std::vector<uint8_t> WriteStoredZones(const ZonesDesc& desc);
// The chunk's dependency names: every definition model in order, each terminated, then an
// empty name.
std::u16string ZonesDependencyNames(const ZonesDesc& desc);
// The height code of a surface height (the nearest code).
uint16_t ZoneHeightCode(float height);

} // namespace mapgen
