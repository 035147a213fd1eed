// Test kit: writers of expanded Zones bodies from the field list, loading a stored body the
// way the map's expansion does (off the interactive context), and small zone sets.
#pragma once

#include "base/rtl/bytes.h"
#include "base/rtl/log.h"
#include "base/rtl/logtest.h"
#include "engine/map/zones/zonesint.h"
#include "mapgenzones.h"

#include <cstring>
#include <string>
#include <vector>

namespace zonestest {

struct Writer {
    std::vector<uint8_t> bytes;
    void U8(uint32_t v) { bytes.push_back(uint8_t(v)); }
    void U32(uint32_t v) {
        for (int i = 0; i < 4; ++i)
            U8((v >> (8 * i)) & 0xFF);
    }
    void F32(float f) {
        uint32_t b;
        std::memcpy(&b, &f, 4);
        U32(b);
    }
    size_t Begin(uint32_t tag) { // tag and a length patched by End
        U8(tag);
        U32(0);
        return bytes.size();
    }
    void End(size_t start) { StoreU32(bytes.data() + start - 4, uint32_t(bytes.size() - start)); }
};

struct ZoneTail {
    float surface = 0;
    uint32_t coverageOffset = 0;
    int32_t rect[4] = {};
};

// A definition record of the expanded body.
inline void WriteDefRecord(Writer* w, const mapgen::ZoneDefDesc& def) {
    uint32_t models = 0;
    for (const auto& l : def.layers)
        models += uint32_t(l.models.size());
    w->U32(def.id);
    w->U32(uint32_t(def.layers.size()));
    w->U32(models);
    for (const auto& l : def.layers)
        w->U32(l.fadeClass);
    for (const auto& l : def.layers)
        w->F32(l.spacing);
    for (const auto& l : def.layers)
        w->F32(l.radius);
    for (const auto& l : def.layers)
        w->F32(l.density);
    for (const auto& l : def.layers)
        w->F32(l.scale);
    for (const auto& l : def.layers)
        w->U8(l.pattern);
    for (const auto& l : def.layers)
        w->U32(uint32_t(l.models.size()));
    for (const auto& l : def.layers)
        for (size_t m = 0; m < l.models.size(); ++m)
            w->F32(m < l.cumWeights.size() ? l.cumWeights[m] : 1.0f);
    for (const auto& l : def.layers)
        for (size_t m = 0; m < l.models.size(); ++m)
            w->U32(m < l.modelFlags.size() ? l.modelFlags[m] : 0);
}

// The expanded body: each zone with its tail (surface height, coverage offset and rectangle).
inline std::vector<uint8_t> WriteExpanded(const mapgen::ZonesDesc& d,
                                          const std::vector<ZoneTail>& tails,
                                          const std::vector<uint8_t>& coverage) {
    Writer w;
    w.U32(ZONES_MAGIC);
    w.U32(ZONES_VERSION);
    size_t at = w.Begin(ZONES_TAG_DEFS);
    w.U32(uint32_t(d.defs.size()));
    for (const auto& def : d.defs)
        WriteDefRecord(&w, def);
    w.End(at);
    at = w.Begin(ZONES_TAG_COVER_MODELS);
    w.U8(uint32_t(d.cover.size()));
    for (const auto& c : d.cover)
        w.U32(c.nameIndex);
    for (size_t i = 0; i < d.cover.size(); i += 2)
        w.U8(d.cover[i].sizeClass | (i + 1 < d.cover.size() ? d.cover[i + 1].sizeClass << 4 : 0));
    w.End(at);
    at = w.Begin(ZONES_TAG_ZONES);
    w.U32(uint32_t(d.zones.size()));
    w.End(at);
    for (size_t z = 0; z < d.zones.size(); ++z) {
        w.U32(d.zones[z].defId);
        w.U8(d.zones[z].seed);
        w.F32(tails[z].surface);
        w.U32(uint32_t(d.zones[z].outline.size()));
        for (const auto& [x, y] : d.zones[z].outline) {
            w.F32(x);
            w.F32(y);
        }
        w.U32(tails[z].coverageOffset);
        for (int k = 0; k < 4; ++k)
            w.U32(uint32_t(tails[z].rect[k]));
    }
    at = w.Begin(ZONES_TAG_COVERAGE);
    w.bytes.insert(w.bytes.end(), coverage.begin(), coverage.end());
    w.End(at);
    at = w.Begin(ZONES_TAG_END);
    w.End(at);
    return w.bytes;
}

// Layers are made as in the map's expansion while one lives: no atlas, no models.
struct Expanding {
    Expanding() { ZonesSetExpanding(true); }
    ~Expanding() { ZonesSetExpanding(false); }
};

// Outlines run clockwise (x right, y up): the inside is in front of every edge.
inline std::vector<std::pair<float, float>> Rect(float x0, float y0, float x1, float y1) {
    return {{x0, y0}, {x0, y1}, {x1, y1}, {x1, y0}};
}

inline mapgen::ZoneLayerDesc Layer(float spacing, uint8_t pattern, float density,
                                   std::vector<std::u16string> models, uint32_t flags = 0) {
    mapgen::ZoneLayerDesc l;
    l.spacing = spacing;
    l.pattern = pattern;
    l.density = density;
    for (size_t i = 0; i < models.size(); ++i) {
        l.cumWeights.push_back(float(i + 1) / float(models.size()));
        l.modelFlags.push_back(flags);
    }
    l.models = std::move(models);
    return l;
}

// Expands the stored body of the description and imports it; null when either fails.
inline Zones* Load(const mapgen::ZonesDesc& desc, const float rect[4],
                   std::vector<uint8_t>* expanded = nullptr, std::u16string* keepNames = nullptr) {
    const std::vector<uint8_t> stored = mapgen::WriteStoredZones(desc);
    TArray<uint8_t> out;
    if (!ZonesBloat(rect, 0, uint32_t(stored.size()), stored.data(), &out))
        return nullptr;
    static std::u16string s_names;
    std::u16string& names = keepNames ? *keepNames : s_names;
    names = mapgen::ZonesDependencyNames(desc);
    if (expanded)
        expanded->assign(out.Ptr(), out.Ptr() + out.Count());
    return ZonesImport(rect, 0, out.Count(), out.Ptr(), names.c_str());
}

} // namespace zonestest
