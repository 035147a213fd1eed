// Zone definitions (what grows in a zone, layer by layer) and the zones layer's model records.
// Definitions are made only while a Zones body is read; their bounds are checked there.
#include "base/os/win32/exe/errdump/errapi.h"
#include "base/rtl/handle.h"
#include "base/rtl/log.h"
#include "base/rtl/str.h"
#include "engine/map/zones/zonesint.h"

#include <algorithm>
#include <unordered_set>

namespace {

// Length of the fade by a layer's fadeClass, which ZoneFadeStart takes off the level's distance. A
// class past the end of the table uses FADE_CLASS_DEFAULT.
constexpr float FADE_BY_CLASS[3] = {500, 1000, 2000};
constexpr uint32_t FADE_CLASS_DEFAULT = 1;
constexpr uint32_t INFO_KIND_EXTENT = 0;
constexpr uint32_t INFO_KIND_OBSTACLE = 1;
constexpr uint32_t CLASS_FLAG_NO_FADE = 0x40;
constexpr float FADE_DIST_MIN = 3000;
constexpr float FADE_DIST_MAX = 16000;
// A model fades where its extent shrinks below a fixed share of the screen.
constexpr float FADE_DIST_NUMERATOR = 5.2083335f;
// Together the two constants multiply an extent by about 6.79, so extents under about 442 end up
// at FADE_DIST_MIN and those over about 2357 at FADE_DIST_MAX.
constexpr float FADE_DIST_DENOMINATOR = 0.767327f;

// The hash only narrows the search, since different names can share one; StrCmpI then decides,
// ignoring case. Returns null when nothing matches. The table keeps ownership of what is returned.
template <class T>
T* FindByName(const std::unordered_multimap<uint32_t, std::unique_ptr<T>>& hash,
              const char16_t* name) {
    auto range = hash.equal_range(StrHashI(name));
    for (auto it = range.first; it != range.second; ++it)
        if (!StrCmpI(it->second->name.c_str(), name))
            return it->second.get();
    return nullptr;
}

// Takes the definition out of the name hash and frees it. The entry is found by pointer, because
// the multimap may hold other definitions under the same hash. The slot in m_defArray is left to
// the caller, which must clear it as ZoneDefPurge does.
void DestroyDef(ZoneDefTable* table, ZoneDef* def) {
    if (def->named) {
        auto range = table->nameHash.equal_range(StrHashI(def->nameCopy.c_str()));
        for (auto it = range.first; it != range.second; ++it)
            if (it->second == def) {
                table->nameHash.erase(it);
                break;
            }
    }
    delete def;
}

// Gives each layer its own stretch of the definition's flat per-model arrays. With model counts 2
// and 3, layer 0 starts at entry 0 and layer 1 at entry 2. The layers keep raw pointers, so the
// arrays must be filled before this call and never resized after it.
void SetUpLayers(ZoneDefTable* table, ZoneDef* def, const ZoneDefSource& source) {
    uint32_t first = 0;
    for (uint32_t i = 0; i < source.layerCount; ++i) {
        ZoneDefLayer& layer = def->layers[i];
        layer.spacing = source.spacing[i];
        layer.radius = source.radius[i];
        layer.density = source.density[i];
        layer.scale = source.scale[i];
        layer.pattern = source.pattern[i];
        layer.modelCount = source.modelCount[i];
        layer.fadeClass = source.fadeClass[i];
        layer.level = ZoneLevelFromSpacing(layer.spacing);
        if (layer.level > 0)
            layer.fadeStart = ZoneFadeStart(layer.level, layer.fadeClass, table->detail);
        ASSERTMSG(layer.scale >= 0 && layer.scale <= ZONE_MAX_SCALE,
                  "curr->scale >= 0 && curr->scale <= 0.5f");
        layer.cumWeights = def->cumWeights.data() + first;
        layer.modelFlags = def->modelFlags.data() + first;
        layer.modelNames = def->modelNames.data() + first;
        layer.modelRecords = def->modelRecords.data() + first;
        layer.modelFadeDist = def->modelFadeDist.data() + first;
        first += layer.modelCount;
    }
}

// An id of 0 asks for a free one: the id freed last is reused first, otherwise the next past the
// end of the array is taken. Any other id is returned as it is.
uint32_t TakeId(ZoneDefTable* table, uint32_t id) {
    if (id)
        return id;
    if (!table->freeIds.empty()) {
        id = table->freeIds.back();
        table->freeIds.pop_back();
        return id;
    }
    return uint32_t(table->m_defArray.size());
}

} // namespace

// Gives the reach in cells. From detail 2 on, level 0 uses 2 x detail x 1920 in place of the
// table's distance, so detail 2 gives 7680 before the division, which drops any remainder.
uint32_t ZoneLevelReach(uint32_t level, uint32_t detail) {
    const ZoneLevelInfo& info = ZONE_LEVELS[level];
    const uint32_t dist = (level == 0 && detail >= 2) ? 2 * detail * 1920 : detail * info.dist;
    return dist / info.div + info.add;
}

// Turns the reach, less one cell, into a distance. The cell's edge doubles with each level.
float ZoneLevelRadius(uint32_t level, uint32_t detail) {
    return float(1u << level) * ZONE_LEVEL0_CELL * float(ZoneLevelReach(level, detail) - 1);
}

// Picks the first level whose cell is more than ten times the spacing. A spacing of exactly a
// tenth goes to the next level, and one too wide for them all goes to the last.
uint32_t ZoneLevelFromSpacing(float spacing) {
    for (uint32_t i = 0; i < ZONE_LEVEL_COUNT; ++i)
        if (spacing < float(1u << i) * ZONE_LEVEL0_CELL * 0.1f)
            return i;
    return ZONE_LEVEL_COUNT - 1;
}

// The fade starts its class's length before the level's distance, but never before half of it. For
// a distance of 1920, class 0 starts at 1420, while class 1 would start at 920 and is held at 960.
// The inner min keeps the unsigned subtraction from wrapping when the fade is longer than the
// distance.
float ZoneFadeStart(uint32_t level, uint32_t fadeClass, uint32_t detail) {
    const uint32_t dist = detail * ZONE_LEVELS[level].dist;
    const uint32_t fade = uint32_t(FADE_BY_CLASS[fadeClass < 3 ? fadeClass : FADE_CLASS_DEFAULT]);
    return float(std::max(dist - std::min(fade, dist), dist / 2));
}

ZoneDef* ZoneDefCreate(ZoneDefTable* table, uint32_t id, const char16_t* name,
                       const ZoneDefSource& source) {
    uint32_t models = 0;
    for (uint32_t i = 0; i < source.layerCount; ++i)
        models += source.modelCount[i];
    id = TakeId(table, id);
    // A definition without models is only logged; it is still made and takes its id.
    if (!models) {
        if (name)
            LogMsg(1, u"Zones: Zone definition %s has zero models", name);
        else
            LogMsgA(1, "Zones: Zone id #%d has zero models", int(id));
    }
    std::vector<uint32_t> offsets;
    const char16_t* text = source.names;
    // The names lie back to back, each with its terminator. Offsets are kept instead of pointers
    // because the text is copied below: for "a" and "bc" they are 0 and 2, and text ends 5
    // characters in.
    for (uint32_t i = 0; i < models; ++i) {
        offsets.push_back(uint32_t(text - source.names));
        text += StrLen(text) + 1;
    }
    auto def = std::make_unique<ZoneDef>();
    // Ids may arrive in any order, so the array grows to reach this one and the gaps are filled
    // with null.
    if (id >= table->m_defArray.size())
        table->m_defArray.resize(size_t(id) + 1, nullptr);
    ASSERTMSG(!table->m_defArray[id], "!m_defArray[id]");
    def->id = id;
    def->cumWeights.assign(source.cumWeights, source.cumWeights + models);
    def->modelFlags.assign(source.modelFlags, source.modelFlags + models);
    def->nameText.assign(source.names ? source.names : u"", size_t(text - source.names));
    // These pointers lead into nameText, which must not change for as long as the definition
    // lives.
    for (uint32_t offset : offsets)
        def->modelNames.push_back(def->nameText.c_str() + offset);
    def->modelRecords.assign(models, ZoneModelRecord{nullptr});
    def->modelFadeDist.assign(models, 0.0f);
    def->layers.resize(source.layerCount);
    SetUpLayers(table, def.get(), source);
    if (name) {
        def->named = true;
        def->nameCopy = name;
        table->nameHash.emplace(StrHashI(name), def.get());
    }
    table->m_defArray[id] = def.get();
    // The raw pointer in m_defArray now owns the definition, until DestroyDef deletes it.
    return def.release();
}

void ZoneDefAddRef(ZoneDefTable*, ZoneDef* def) {
    ++def->refCount;
}

// Reaching zero frees nothing; the definition stays usable until the next ZoneDefPurge.
void ZoneDefRelease(ZoneDefTable*, ZoneDef* def) {
    ASSERTMSG(def->refCount, "def->refCount");
    --def->refCount;
}

void ZoneDefPurge(ZoneDefTable* table) {
    ASSERTMSG(!table->m_defArray.empty(), "m_defArray.Count()");
    // Slot 0 is skipped because id 0 means "pick one" to TakeId. The array keeps its length, and
    // the freed ids go back to TakeId.
    for (uint32_t id = 1; id < table->m_defArray.size(); ++id) {
        ZoneDef* def = table->m_defArray[id];
        if (!def || def->refCount)
            continue;
        DestroyDef(table, def);
        table->m_defArray[id] = nullptr;
        table->freeIds.push_back(id);
    }
}

void ZoneDefTableDestroy(ZoneDefTable* table) {
    ZoneDefPurge(table);
    // Whatever outlived the purge still has references, so every user must have released its
    // definitions by now.
    for (size_t id = 1; id < table->m_defArray.size(); ++id)
        ASSERTMSG(!table->m_defArray[id], "!*ptr");
    table->freeIds.clear();
    table->nameHash.clear();
    // One empty slot stays behind so that the next id handed out is 1.
    table->m_defArray.assign(1, nullptr);
}

// Appends each model name of the level 0 layers once, ignoring case and keeping the first spelling
// met. Names already in the list on entry are not considered. The pointers lead into the
// definitions' own text and die with them.
void ZoneDefGather(const ZoneDefTable* table, bool onlyUsed, std::vector<const char16_t*>* names) {
    std::unordered_multimap<uint32_t, const char16_t*> seen;
    auto known = [&](const char16_t* name) {
        auto range = seen.equal_range(StrHashI(name));
        for (auto it = range.first; it != range.second; ++it)
            if (!StrCmpI(it->second, name))
                return true;
        return false;
    };
    for (size_t id = 1; id < table->m_defArray.size(); ++id) {
        const ZoneDef* def = table->m_defArray[id];
        if (!def || (onlyUsed && !def->refCount))
            continue;
        for (const ZoneDefLayer& layer : def->layers) {
            if (layer.level != 0)
                continue;
            for (uint32_t m = 0; m < layer.modelCount; ++m) {
                const char16_t* name = layer.modelNames[m];
                if (known(name))
                    continue;
                seen.emplace(StrHashI(name), name);
                names->push_back(name);
            }
        }
    }
}

// Fills in a model's size, radius and fade distance from its file's records. An obstacle record
// sets the size outright, while an extent record sets it only when it is still 0, so a nonzero
// obstacle size wins in either order.
void ZoneModelApplyInfo(ZoneModel* model, uint32_t classFlags,
                        const std::vector<ModelCollisionRecord>& info) {
    for (const ModelCollisionRecord& record : info) {
        float a, b;
        // The records hold floats as raw 32-bit words, so the bits are copied, not converted.
        __builtin_memcpy(&a, &record.words[1], 4);
        __builtin_memcpy(&b, &record.words[2], 4);
        if (record.words[0] == INFO_KIND_EXTENT) {
            if (model->size == 0)
                model->size = b;
            // With a = 300 and b = 500 the larger of 500 and 600 is taken, giving a fade distance
            // of about 4073.
            float fade = std::max(b, 2 * a) * FADE_DIST_NUMERATOR / FADE_DIST_DENOMINATOR;
            if (fade <= FADE_DIST_MIN)
                fade = FADE_DIST_MIN;
            if (fade >= FADE_DIST_MAX)
                fade = FADE_DIST_MAX;
            // False only for NaN, which also slips through both limits above; fadeDist then keeps
            // its value.
            if (fade == fade)
                model->fadeDist = fade;
        } else if (record.words[0] == INFO_KIND_OBSTACLE) {
            model->radius = a;
            model->size = b;
        }
    }
    model->noFade = (classFlags & CLASS_FLAG_NO_FADE) ? 1 : 0;
}

ZoneModel* ZoneModelGet(ZoneModelTable* table, const char16_t* name) {
    if (ZoneModel* found = FindByName(table->modelHash, name))
        return found;
    auto model = std::make_unique<ZoneModel>();
    model->name = name;
    ZoneModel* record = model.get();
    // The record is stored before the file is opened, so a model whose file does not open is
    // remembered with its defaults and not tried again. Its address stays put when the hash grows,
    // since the hash holds pointers.
    table->modelHash.emplace(StrHashI(name), std::move(model));
    HandleRec* file = ModelFileOpenByName(name, nullptr);
    if (!file)
        return record;
    table->info.clear();
    uint32_t classFlags = 0;
    ModelFileReadInfo(file, nullptr, &classFlags, nullptr, &table->info);
    HandleClose(file);
    ZoneModelApplyInfo(record, classFlags, table->info);
    return record;
}

// Replaces the whole set, so pointers from earlier ZoneCoverFind calls die here. Indices start at
// 1 and a repeated name uses none up: A, B, a, C become A 1, B 2, C 3, with A keeping its first
// size.
void ZoneCoverRegister(ZoneModelTable* table, uint32_t count, const char16_t* const* names,
                       const uint32_t (*sizes)[2]) {
    table->coverHash.clear();
    table->coverCount = 0;
    for (uint32_t i = 0; i < count; ++i) {
        if (FindByName(table->coverHash, names[i]))
            continue;
        auto cover = std::make_unique<ZoneCoverModel>();
        cover->name = names[i];
        cover->index = ++table->coverCount;
        cover->width = sizes[i][0];
        cover->height = sizes[i][1];
        table->coverHash.emplace(StrHashI(names[i]), std::move(cover));
    }
}

ZoneCoverModel* ZoneCoverFind(const ZoneModelTable* table, const char16_t* name) {
    return FindByName(table->coverHash, name);
}

// Every name must have been registered through ZoneCoverRegister, as the sizes are read straight
// from the record found.
void ZoneCoverSizes(const ZoneModelTable* table, uint32_t count, const char16_t* const* names,
                    uint32_t (*sizes)[2]) {
    for (uint32_t i = 0; i < count; ++i) {
        const ZoneCoverModel* cover = ZoneCoverFind(table, names[i]);
        ASSERTMSG(cover, "def");
        sizes[i][0] = cover->width;
        sizes[i][1] = cover->height;
    }
}

// Frees every record, so pointers from ZoneModelGet and ZoneCoverFind must no longer be in use.
void ZoneModelTableDestroy(ZoneModelTable* table) {
    table->coverHash.clear();
    table->modelHash.clear();
    table->info.clear();
    table->coverCount = 0;
}
