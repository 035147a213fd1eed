#include "cpsdatawriter.h"

#include <algorithm>
#include <iterator>
#include <set>

#include "base/rtl/bytes.h"
#include "hv/const/constdye.h"
#include "mdlgen.h"

namespace {

void PutU16(std::vector<uint8_t>* bytes, uint16_t value) {
    uint8_t field[2];
    StoreU16(field, value);
    bytes->insert(bytes->end(), field, field + 2);
}

void PutU32(std::vector<uint8_t>* bytes, uint32_t value) {
    uint8_t field[4];
    StoreU32(field, value);
    bytes->insert(bytes->end(), field, field + 4);
}

// Hands out file ids; a texture also owns the next id, its reduced-size variant.
struct FileIds {
    uint32_t next = CPSDATA_FIRST_FILE_ID;
    uint32_t Take(unsigned slot) {
        const uint32_t id = next;
        next += IsTexture(slot) ? 2 : 1;
        return id;
    }
    static bool IsTexture(unsigned slot) {
        return slot % COMPOSITE_FILE_SEX1 != COMPOSITE_FILE_GEOMETRY &&
               slot != COMPOSITE_FILE_ALT_GEOMETRY;
    }
};

// A record of a list type: geometry and textures for both sexes, tint masks on every other
// profession, overlay parts among the body types.
CompositeRecord BodyRecord(unsigned type, unsigned profession, unsigned n, FileIds* ids) {
    CompositeRecord record{};
    for (unsigned sex = 0; sex < 2; ++sex) {
        const unsigned base = sex * COMPOSITE_FILE_SEX1;
        record.file[base + COMPOSITE_FILE_GEOMETRY] = ids->Take(base + COMPOSITE_FILE_GEOMETRY);
        record.file[base + COMPOSITE_FILE_ARMOR] = ids->Take(base + COMPOSITE_FILE_ARMOR);
        record.file[base + COMPOSITE_FILE_SKIN] = ids->Take(base + COMPOSITE_FILE_SKIN);
        if (profession % 2) {
            record.file[base + COMPOSITE_FILE_ARMOR_MASK] =
                ids->Take(base + COMPOSITE_FILE_ARMOR_MASK);
            record.file[base + COMPOSITE_FILE_SKIN_MASK] =
                ids->Take(base + COMPOSITE_FILE_SKIN_MASK);
        }
    }
    uint32_t flags = 0;
    if (type >= COMPOSITE_TYPE_BODY_3 && type <= COMPOSITE_TYPE_BODY_6 && n == 1)
        flags |= COMPOSITE_WORD_OVERLAY;
    if (profession % 2 == 0 && n == 1)
        flags |= COMPOSITE_WORD_SKIN_TINT;
    record.word = CpsDataWord(type, profession, flags, record.file);
    return record;
}

// An item record: its own model (slot 10) and, for wearable types, parts for both sexes.
CompositeRecord ItemRecord(unsigned type, unsigned profession, FileIds* ids) {
    CompositeRecord record{};
    record.file[COMPOSITE_FILE_ALT_GEOMETRY] = ids->Take(COMPOSITE_FILE_ALT_GEOMETRY);
    if (type % 2 == 0) {
        for (unsigned base : {0u, COMPOSITE_FILE_SEX1}) {
            record.file[base + COMPOSITE_FILE_GEOMETRY] = ids->Take(base + COMPOSITE_FILE_GEOMETRY);
            record.file[base + COMPOSITE_FILE_ARMOR] = ids->Take(base + COMPOSITE_FILE_ARMOR);
            record.file[base + COMPOSITE_FILE_ARMOR_MASK] =
                ids->Take(base + COMPOSITE_FILE_ARMOR_MASK);
        }
    }
    record.word = CpsDataWord(type, profession, 0, record.file);
    return record;
}

} // namespace

unsigned CpsDataListIndex(unsigned race, unsigned profession, unsigned type) {
    return (race * COMPOSITE_PROFESSIONS + profession) * COMPOSITE_LIST_TYPES + type;
}

uint32_t CpsDataWord(unsigned type, unsigned profession, uint32_t flags,
                     const uint32_t file[COMPOSITE_FILE_SLOTS]) {
    uint32_t word = (uint32_t(type) << COMPOSITE_WORD_TYPE_SHIFT) |
                    (uint32_t(profession) << COMPOSITE_WORD_PROFESSION_SHIFT) | flags;
    for (unsigned slot = 0; slot < COMPOSITE_FILE_SLOTS; ++slot) {
        if (file[slot])
            word |= 1u << slot;
    }
    return word;
}

bool CpsDataWrite(const CpsDataSpec& spec, std::vector<uint8_t>* bytes) {
    const unsigned listCount = spec.races * COMPOSITE_PROFESSIONS * COMPOSITE_LIST_TYPES;
    if (spec.races > 255 || spec.lists.size() > listCount)
        return false;
    bytes->clear();
    bytes->push_back(uint8_t(spec.races));
    for (unsigned i = 0; i < listCount; ++i) {
        const std::vector<uint16_t>* list = i < spec.lists.size() ? &spec.lists[i] : nullptr;
        const size_t count = list ? list->size() : 0;
        if (count > 0xFFFF)
            return false;
        PutU16(bytes, uint16_t(count));
        for (size_t k = 0; k < count; ++k)
            PutU16(bytes, (*list)[k]);
    }
    for (const CompositeRecord& record : spec.records) {
        PutU32(bytes, record.word);
        for (unsigned slot = 0; slot < COMPOSITE_FILE_SLOTS; ++slot) {
            if (record.word & (1u << slot))
                PutU32(bytes, record.file[slot]);
        }
    }
    return true;
}

CpsDataSpec CpsDataStandard() {
    CpsDataSpec spec;
    spec.races = CPSDATA_RACES;
    spec.lists.resize(CPSDATA_RACES * COMPOSITE_PROFESSIONS * COMPOSITE_LIST_TYPES);
    spec.records.push_back(CompositeRecord{}); // id 0
    FileIds ids;
    // Two records for every list; race index 2 leaves professions 6-8 empty so that their
    // lookups fall back to the race index of the profession's chapter (0 and 1).
    for (unsigned race = 0; race < CPSDATA_RACES; ++race) {
        for (unsigned profession = 0; profession < COMPOSITE_PROFESSIONS; ++profession) {
            if (race == 2 && profession >= 6 && profession <= 8)
                continue;
            for (unsigned type = 0; type < COMPOSITE_LIST_TYPES; ++type) {
                auto& list = spec.lists[CpsDataListIndex(race, profession, type)];
                for (unsigned n = 0; n < 2; ++n) {
                    list.push_back(uint16_t(spec.records.size()));
                    spec.records.push_back(type >= COMPOSITE_TYPE_FIRST_ITEM
                                               ? ItemRecord(type, profession, &ids)
                                               : BodyRecord(type, profession, n, &ids));
                }
            }
        }
    }
    // Items of every item type, in no list: item data names them by id.
    for (unsigned type = COMPOSITE_TYPE_FIRST_ITEM;
         type < COMPOSITE_TYPE_FIRST_ITEM + CPSDATA_ITEM_TYPES; ++type) {
        for (unsigned profession = 0; profession < COMPOSITE_PROFESSIONS; ++profession)
            spec.records.push_back(ItemRecord(type, profession, &ids));
    }
    // One development-only record.
    CompositeRecord development = ItemRecord(COMPOSITE_TYPE_FIRST_ITEM, 0, &ids);
    development.word |= COMPOSITE_WORD_DEVELOPMENT;
    spec.records.push_back(development);
    return spec;
}

CpsDataSpec CpsDataSmall() {
    CpsDataSpec spec;
    spec.races = 1;
    spec.lists.resize(COMPOSITE_PROFESSIONS * COMPOSITE_LIST_TYPES);
    spec.records.push_back(CompositeRecord{});
    FileIds ids;
    for (unsigned profession = 1; profession <= 2; ++profession) {
        for (unsigned type = COMPOSITE_TYPE_SKELETON; type < COMPOSITE_TYPE_FIRST_ITEM; ++type) {
            spec.lists[CpsDataListIndex(0, profession, type)].push_back(
                uint16_t(spec.records.size()));
            spec.records.push_back(BodyRecord(type, profession, 0, &ids));
        }
        for (unsigned type = COMPOSITE_TYPE_FIRST_ITEM; type < COMPOSITE_LIST_TYPES; ++type)
            spec.records.push_back(ItemRecord(type, profession, &ids));
    }
    return spec;
}

std::vector<uint8_t> CpsDataTga(uint32_t width, uint32_t height,
                                const std::vector<uint32_t>& argb) {
    std::vector<uint8_t> bytes = {0, 0, 2, 0, 0, 0, 0, 0, 0, 0, 0, 0};
    PutU16(&bytes, uint16_t(width));
    PutU16(&bytes, uint16_t(height));
    bytes.push_back(32);
    bytes.push_back(0x28); // eight alpha bits, rows from the top
    for (uint32_t pixel : argb)
        PutU32(&bytes, pixel); // B, G, R, A in file order
    return bytes;
}

std::vector<uint8_t> CpsDataTgaFlat(uint32_t width, uint32_t height, uint32_t argb) {
    constexpr uint32_t RUN_MAX = 128;
    std::vector<uint8_t> bytes = {0, 0, 10, 0, 0, 0, 0, 0, 0, 0, 0, 0};
    PutU16(&bytes, uint16_t(width));
    PutU16(&bytes, uint16_t(height));
    bytes.push_back(32);
    bytes.push_back(0x28);
    for (uint32_t left = width * height; left;) {
        const uint32_t run = std::min(left, RUN_MAX);
        bytes.push_back(uint8_t(0x80 | (run - 1)));
        PutU32(&bytes, argb);
        left -= run;
    }
    return bytes;
}

// A texture's side for a record of this type and profession: the box around its component's
// rectangles, the largest over the body pictures. The composite lays each rectangle from the
// texture at its offset in that box, so a smaller texture leaves the rest of the picture clear
// and the body drawn with it shows through. A type without a component covers every picture.
void TextureSize(unsigned type, unsigned profession, uint32_t* width, uint32_t* height) {
    constexpr uint32_t SMALLEST = 4;
    const unsigned component =
        type < CONST_COMPOSITE_TYPES ? ConstCompositeGetComponent(type) : COMPOSITE_COMPONENTS;
    *width = *height = SMALLEST;
    for (unsigned blit = 0; blit < MODEL_NUM_TEX_BLITIDS; ++blit) {
        const ConstCompositeSize* size = ConstCompositeGetBlitSize(blit);
        if (component >= COMPOSITE_COMPONENTS) {
            *width = std::max(*width, size->width);
            *height = std::max(*height, size->height);
            continue;
        }
        unsigned count = 0;
        const ConstCompositeRect* rects =
            ConstCompositeGetBlitRects(profession, 0, blit, component, &count);
        ConstCompositeRect box = {size->width, size->height, 0, 0};
        for (unsigned i = 0; i < count; ++i) {
            box = {std::min(box.left, rects[i].left), std::min(box.top, rects[i].top),
                   std::max(box.right, rects[i].right), std::max(box.bottom, rects[i].bottom)};
        }
        if (count) {
            *width = std::max(*width, box.right - box.left);
            *height = std::max(*height, box.bottom - box.top);
        }
    }
}

bool CpsDataPartUv(unsigned profession, unsigned sex, unsigned component, float uv[4]) {
    if (component >= COMPOSITE_COMPONENTS)
        return false;
    unsigned count = 0;
    const ConstCompositeRect* rects =
        ConstCompositeGetBlitRects(profession, sex, CPSDATA_BLIT_ARMOR, component, &count);
    const ConstCompositeSize* size = ConstCompositeGetBlitSize(CPSDATA_BLIT_ARMOR);
    if (!count || !size->width || !size->height)
        return false;
    // The middle half of the rectangle: filtering and smaller levels stay inside the part.
    const ConstCompositeRect& r = rects[0];
    const float w = float(size->width), h = float(size->height);
    const float du = float(r.right - r.left) / 4, dv = float(r.bottom - r.top) / 4;
    uv[0] = (float(r.left) + du) / w;
    uv[1] = (float(r.top) + dv) / h;
    uv[2] = (float(r.right) - du) / w;
    uv[3] = (float(r.bottom) - dv) / h;
    return true;
}

// The points the character doll frames: head, chest, feet, both hands, back; one model also
// has the single centre point a doll frames it by.
constexpr uint32_t DOLL_POINT_KEYS[] = {36543, 39456, 2393036, 1595533979, 154318968, 154313745};
constexpr float DOLL_POINT_HEIGHTS[] = {3.6f, 2.4f, 0.1f, 2.0f, 2.0f, 2.8f}; // in box halves
constexpr uint32_t CENTRE_POINT_KEY = 0x64B0B3FA;

void AddDollPoints(MdlgenModel* model, float half, bool centre) {
    for (size_t i = 0; i < std::size(DOLL_POINT_KEYS); ++i)
        model->actionPoints.push_back(
            {DOLL_POINT_KEYS[i], {0, 0, -DOLL_POINT_HEIGHTS[i] * half}, 0});
    if (!centre)
        return;
    model->actionPoints.push_back({CENTRE_POINT_KEY, {0, 0, -2 * half}, 0});
    model->cylinders = {{0, half, 4 * half, 0}, {1, half, 4 * half, 0}, {2, 2 * half, 4 * half, 0}};
}

void CpsDataAssets(const CpsDataSpec& spec, std::vector<CpsDataFile>* files,
                   void (*dressSkeleton)(MdlgenModel*),
                   void (*dressPiece)(MdlgenModel*, unsigned component)) {
    constexpr unsigned MODEL_STREAM_EXPANDED = 2;
    // The skeleton file flag that lets a model merge the pieces' geometry onto it; without it
    // the model stays the unloaded placeholder.
    constexpr uint32_t SKELETON_COMPOSITED = 0x1;
    std::set<uint32_t> written;
    bool centreGiven = false;
    for (const CompositeRecord& record : spec.records) {
        const uint32_t type = record.word >> COMPOSITE_WORD_TYPE_SHIFT;
        const bool skeleton =
            type == COMPOSITE_TYPE_SKELETON || type == COMPOSITE_TYPE_SKELETON_ALT;
        for (unsigned slot = 0; slot < COMPOSITE_FILE_SLOTS; ++slot) {
            const uint32_t id = record.file[slot];
            if (!(record.word & (1u << slot)) || !id || !written.insert(id).second)
                continue;
            if (!FileIds::IsTexture(slot)) {
                MdlgenModel model;
                const float half = 4.0f + float(id % 8);
                model.boxes[0] = MdlgenBox{{-half, -half, -4 * half}, {half, half, 0}, 0, 0};
                model.cylinders = {{0, half, 4 * half, 0}};
                AddDollPoints(&model, half, !centreGiven);
                centreGiven = true;
                if (skeleton) {
                    if (dressSkeleton)
                        dressSkeleton(&model);
                    model.skeletonFlags |= SKELETON_COMPOSITED;
                } else {
                    // A piece the player's model merges: skinned to the skeleton's root and
                    // drawn with the armor picture the composite paints its parts into, loaded
                    // alone (blend byte 1), as the builder's default layer adds the model
                    // colour and washes the body towards white.
                    model.groupedBoxes = true;
                    model.blendBytes = true;
                    MdlgenLayer layer;
                    layer.textureFlags = 0;
                    layer.slot = int8_t(CPSDATA_BLIT_ARMOR);
                    layer.blend = 1;
                    model.materials[0].layers = {layer};
                    if (dressPiece && slot != COMPOSITE_FILE_ALT_GEOMETRY) {
                        const unsigned component = type < CONST_COMPOSITE_TYPES
                                                       ? ConstCompositeGetComponent(type)
                                                       : COMPOSITE_COMPONENTS;
                        // A dressed piece shows its own part of the picture, not all parts.
                        const unsigned profession =
                            std::min((record.word >> COMPOSITE_WORD_PROFESSION_SHIFT) &
                                         COMPOSITE_WORD_PROFESSION_MASK,
                                     COMPOSITE_PROFESSIONS - 1);
                        CpsDataPartUv(profession, slot < COMPOSITE_FILE_SEX1 ? 0 : 1, component,
                                      model.boxes[0].uv);
                        dressPiece(&model, component);
                    }
                }
                files->push_back(
                    {id, MODEL_STREAM_EXPANDED, MdlgenContainer(2, MdlgenStream2(model))});
                continue;
            }
            // Colours from the id, so that a test can tell the textures apart; the reduced
            // variant is laid at half the scale.
            const uint32_t color = 0xFF000000u | ((id * 2654435761u) >> 8);
            const unsigned profession =
                (record.word >> COMPOSITE_WORD_PROFESSION_SHIFT) & COMPOSITE_WORD_PROFESSION_MASK;
            uint32_t width = 0, height = 0;
            TextureSize(type, std::min(profession, COMPOSITE_PROFESSIONS - 1), &width, &height);
            files->push_back({id, 0, CpsDataTgaFlat(width, height, color)});
            files->push_back({id + 1, 0, CpsDataTgaFlat(width / 2, height / 2, color)});
        }
    }
}
