// Stored Zones bodies, written from the field list.
#include "mapgenzones.h"

#include <cmath>
#include <cstring>

namespace mapgen {

namespace {

constexpr uint32_t ZONES_MAGIC = 0x59220320;
constexpr uint8_t ZONES_VERSION = 10;

void U8(std::vector<uint8_t>* out, uint32_t v) {
    out->push_back(uint8_t(v));
}
void ZonesU16(std::vector<uint8_t>* out, uint32_t v) {
    U8(out, v & 0xFF);
    U8(out, (v >> 8) & 0xFF);
}
void ZonesU32(std::vector<uint8_t>* out, uint32_t v) {
    ZonesU16(out, v & 0xFFFF);
    ZonesU16(out, v >> 16);
}
void ZonesF32(std::vector<uint8_t>* out, float f) {
    uint32_t bits;
    std::memcpy(&bits, &f, 4);
    ZonesU32(out, bits);
}
// An empty text still takes its two-byte terminator.
void Wide(std::vector<uint8_t>* out, const std::u16string& text) {
    for (char16_t c : text)
        ZonesU16(out, c);
    ZonesU16(out, 0);
}

// Layers go out column by column: with two layers, both fade classes come first, then both
// spacings, and so on. The per-layer model counts then divide the weight and flag arrays, so the
// order of these loops is the format.
void WriteDef(std::vector<uint8_t>* out, const ZoneDefDesc& def) {
    uint32_t models = 0;
    for (const ZoneLayerDesc& layer : def.layers)
        models += uint32_t(layer.models.size());
    ZonesU32(out, def.id);
    Wide(out, def.name);
    ZonesU32(out, uint32_t(def.layers.size()));
    ZonesU32(out, models);
    for (const ZoneLayerDesc& layer : def.layers)
        ZonesU32(out, layer.fadeClass);
    for (const ZoneLayerDesc& layer : def.layers)
        ZonesF32(out, layer.spacing);
    for (const ZoneLayerDesc& layer : def.layers)
        ZonesF32(out, layer.radius);
    for (const ZoneLayerDesc& layer : def.layers)
        ZonesF32(out, layer.density);
    for (const ZoneLayerDesc& layer : def.layers)
        ZonesF32(out, layer.scale);
    for (const ZoneLayerDesc& layer : def.layers)
        U8(out, layer.pattern);
    for (const ZoneLayerDesc& layer : def.layers)
        ZonesU32(out, uint32_t(layer.models.size()));
    for (const ZoneLayerDesc& layer : def.layers)
        for (size_t m = 0; m < layer.models.size(); ++m)
            ZonesF32(out, m < layer.cumWeights.size() ? layer.cumWeights[m] : 1.0f);
    for (const ZoneLayerDesc& layer : def.layers)
        for (size_t m = 0; m < layer.models.size(); ++m)
            ZonesU32(out, m < layer.modelFlags.size() ? layer.modelFlags[m] : 0);
}

} // namespace

// Three sections led by the bytes 1, 2 and 3, then 255 with a zero word. The word after tag 2
// holds that section's byte size, while tags 1 and 3 are followed by 0.
std::vector<uint8_t> WriteStoredZones(const ZonesDesc& desc) {
    std::vector<uint8_t> out;
    ZonesU32(&out, ZONES_MAGIC);
    U8(&out, ZONES_VERSION);
    U8(&out, 1);
    ZonesU32(&out, 0);
    ZonesU32(&out, uint32_t(desc.defs.size()));
    for (const ZoneDefDesc& def : desc.defs)
        WriteDef(&out, def);
    U8(&out, 2);
    const uint32_t n = uint32_t(desc.cover.size());
    // One count byte, four bytes per name index and half a byte per size class, rounded up: three
    // entries give 1 + 12 + 2 = 15. The count is a single byte, so the cover may hold at most 255
    // entries.
    ZonesU32(&out, n ? 1 + 4 * n + (n + 1) / 2 : 1);
    U8(&out, n);
    for (const ZoneCoverDesc& c : desc.cover)
        ZonesU32(&out, c.nameIndex);
    // Two classes share a byte, the first in the low half: 3 and 5 give 0x53. An odd last entry
    // leaves the high half 0.
    for (uint32_t i = 0; i < n; i += 2)
        U8(&out, (desc.cover[i].sizeClass & 0xF) |
                     (i + 1 < n ? (desc.cover[i + 1].sizeClass & 0xF) << 4 : 0));
    U8(&out, 3);
    ZonesU32(&out, 0);
    ZonesU32(&out, uint32_t(desc.zones.size()));
    for (const ZoneDesc& zone : desc.zones) {
        ZonesU32(&out, zone.defId);
        U8(&out, zone.seed);
        ZonesU16(&out, zone.heightCode);
        ZonesU32(&out, uint32_t(zone.outline.size()));
        for (const auto& [x, y] : zone.outline) {
            ZonesF32(&out, x);
            ZonesF32(&out, y);
        }
    }
    U8(&out, 255);
    ZonesU32(&out, 0);
    return out;
}

// A model used by two layers is listed twice; dropping duplicates would shift the positions that a
// cover's nameIndex counts in.
std::u16string ZonesDependencyNames(const ZonesDesc& desc) {
    std::u16string names;
    for (const ZoneDefDesc& def : desc.defs)
        for (const ZoneLayerDesc& layer : def.layers)
            for (const std::u16string& model : layer.models) {
                names += model;
                names += u'\0';
            }
    names += u'\0';
    return names;
}

// One step is 50000 / 65536, so height 0 gives 25000 / 0.762939453125 = 32768. The clamp comes
// before the conversion because 25000 would give 65536, which a uint16_t cannot hold.
uint16_t ZoneHeightCode(float height) {
    const double code = std::round((double(height) + 25000.0) / 0.762939453125);
    return uint16_t(code < 0 ? 0 : code > 65535 ? 65535 : code);
}

} // namespace mapgen
