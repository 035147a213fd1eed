// Tracks of the draw pass besides the bones: which objects show, submodel colours, animated
// material constants and lights. Float-to-byte conversions truncate toward zero.
#include <algorithm>
#include <cmath>

#include "base/rtl/bytes.h"
#include "base/rtl/log.h"
#include "engine/gr/grlight.h"
#include "engine/gr/grmodel.h"
#include "engine/model/mdlconv.h"
#include "engine/model/mdlfx.h"
#include "engine/model/mdlmtl.h"

namespace {

constexpr uint32_t CLOTH_MATERIAL_AT = 8;
constexpr uint32_t LIGHTNING_RECORD_BYTES = 48;
constexpr uint32_t STREAK_SYSTEM_BYTES = 16;
// Keeps a gate number within 0 to 31, the bits of the visibility word, so the shift by it stays
// defined.
constexpr uint32_t HIDDEN_GATE_MASK = 0x1F;

// The flag is a static of the caller, so a bad model drawn frame after frame logs once, and later
// models with the same fault stay quiet.
void LogOnce(bool* logged, const char* text, const std::u16string& name) {
    if (*logged)
        return;
    *logged = true;
    LogMsgA(2, text, ModelNameForLog(name.c_str()).c_str());
}

// Gives alpha in the top byte and blue in the lowest: {0x10, 0x20, 0x30, 0xFF} becomes 0xFF302010.
uint32_t Packed(const uint8_t bgra[4]) {
    return uint32_t(bgra[3]) << 24 | uint32_t(bgra[2]) << 16 | uint32_t(bgra[1]) << 8 | bgra[0];
}

// Counts what the render model really has, and callers bound their file-derived indices by it.
uint32_t Submodels(const ModelInstance* instance) {
    return IGrModelFromHandle(instance->m_grModel)->m_submodel.Count();
}

// The second model is kept in step only while its flag asks for it; otherwise its submodels keep
// their own visibility.
void ShowSubmodel(ModelInstance* instance, uint32_t submodel, bool shown) {
    GrModelShowSubmodel(instance->m_grModel, submodel, shown);
    if (instance->m_grEffectModel && (instance->m_flags & MODEL_FLAG_SECOND_MODEL_FOLLOWS))
        GrModelShowSubmodel(instance->m_grEffectModel, submodel, shown);
}

// One object of a visibility list; false when the instance has no such object.
bool ShowObject(ModelInstance* instance, uint32_t kind, uint32_t index, bool shown) {
    const ModelGeometry& g = instance->m_geom->m_geo;
    switch (MdlVisObject(kind)) {
    case MdlVisObject::Submodel:
    case MdlVisObject::Submodel5:
        if (index >= Submodels(instance))
            return false;
        ShowSubmodel(instance, index, shown);
        return true;
    case MdlVisObject::Light:
        if (index >= instance->m_lights.size())
            return false;
        shown ? GrLightEnable(instance->m_lights[index])
              : GrLightDisable(instance->m_lights[index]);
        return true;
    case MdlVisObject::Cloud:
        if (index >= instance->m_clouds.size())
            return false;
        instance->m_clouds[index].enabled = shown;
        return true;
    case MdlVisObject::ActionPoint:
        if (index >= instance->m_actionPoints.size())
            return false;
        instance->m_actionPoints[index].visible = shown;
        return true;
    case MdlVisObject::Cloth:
        // Cloth submodels follow the geosets and clouds: with 3 geosets and 2 clouds, cloth 1 is
        // submodel 6. Both the file's cloth count and the render model's count must allow the
        // index.
        if (index >= g.m_cloths.offsets.size() ||
            g.m_geoHdrs.size() + g.m_clouds.size() + index >= Submodels(instance))
            return false;
        ShowSubmodel(instance, uint32_t(g.m_geoHdrs.size() + g.m_clouds.size()) + index, shown);
        return true;
    }
    return false; // the reader refused kinds above 5
}

// Applies one state to the objects of a list. An entry that names a missing object is logged and
// passed over, and the rest still take effect.
void ShowList(ModelInstance* instance, uint32_t list, bool shown) {
    const ModelGeometry& g = instance->m_geom->m_geo;
    static bool s_logged = false;
    // A visibility track may have no list of the same number; its bit has changed all the same,
    // but nothing is shown or hidden.
    if (list >= g.m_visibilityLists.offsets.size()) {
        LogOnce(&s_logged, "Model: '%S' names a visibility object it does not have",
                instance->m_geom->m_name);
        return;
    }
    // A list is a count followed by pairs of 32-bit kind and index, so pair i starts at byte 4 + 8
    // * i.
    const uint8_t* at = g.m_data.data() + g.m_visibilityLists.offsets[list];
    const uint32_t count = LoadU32(at);
    for (uint32_t i = 0; i < count; ++i)
        if (!ShowObject(instance, LoadU32(at + 4 + 8 * i), LoadU32(at + 8 + 8 * i), shown))
            LogOnce(&s_logged, "Model: '%S' names a visibility object it does not have",
                    instance->m_geom->m_name);
}

// The skeleton's track of a 1-based row; null for a row past the array.
const ModelTrackRec* Row(const std::vector<ModelTrackRec>& tracks, uint32_t row) {
    // Row 0 means no track; row 1 is the first element.
    return row && row <= tracks.size() ? &tracks[row - 1] : nullptr;
}

// A track tied to the sequence follows the primary time; the rest loop over their own span on the
// model clock.
int32_t TrackTime(const ModelKeyTrack& track, bool onSequence, int32_t primaryTime) {
    return onSequence ? primaryTime : ModelClockTime(track);
}

// The four floats an animated constant writes.
void ConstantValue(const ModelSkeleton& s, uint32_t flags, uint32_t row, int32_t primaryTime,
                   float out[4]) {
    // Zeros are the answer for a missing row or a track without keys, because the function returns
    // below without writing.
    std::fill(out, out + 4, 0.0f);
    const bool onSequence = flags & MDL_CONSTANT_ON_SEQUENCE;
    const bool scalar = flags & MDL_CONSTANT_SCALAR, colour = flags & MDL_CONSTANT_COLOUR;
    // Two flags choose among four tables: both give single bytes, scalar alone floats, colour
    // alone packed colours, and neither gives vectors of four floats.
    const std::vector<ModelTrackRec>& tracks = scalar ? (colour ? s.m_byteTracks : s.m_scalarTracks)
                                               : colour ? s.m_colourTracks
                                                        : s.m_vectorTracks;
    const ModelTrackRec* rec = Row(tracks, row);
    if (!rec || !rec->keys)
        return;
    const ModelKeyTrack track = ModelTrackOf(s, *rec);
    const int32_t t = TrackTime(track, onSequence, primaryTime);
    uint32_t lo = 0;
    // lo becomes the key at or before t, and f the fraction of the way to the next one.
    const float f = KeyFind(track, t, &lo);
    if (colour && !scalar) {
        uint8_t bgra[4];
        KeyLerpColor(track, t, 1.0f, bgra);
        // The blended colour arrives as blue, green, red, alpha, while the constant wants red
        // first and a range of 0 to 1.
        const float rgba[4] = {float(bgra[2]), float(bgra[1]), float(bgra[0]), float(bgra[3])};
        for (int c = 0; c < 4; ++c)
            out[c] = rgba[c] / 255.0f;
        return;
    }
    if (scalar) {
        const float a = colour ? float(track.values[lo]) : LoadF32(track.values + 4 * lo);
        const float b = colour ? float(track.values[lo + 1]) : LoadF32(track.values + 4 * lo + 4);
        float v = a + f * (b - a);
        // A byte track is cut to a whole step before it is scaled: halfway from 10 to 13 is 11.5,
        // which gives 11 / 255.
        if (colour)
            v = std::trunc(v) / 255.0f;
        // A scalar fills all four components, so it does not matter which one is read.
        std::fill(out, out + 4, v);
        return;
    }
    // A vector key takes 16 bytes, and its components are blended one by one.
    for (int c = 0; c < 4; ++c) {
        const float a = LoadF32(track.values + 16 * lo + 4 * c);
        const float b = LoadF32(track.values + 16 * (lo + 1) + 4 * c);
        out[c] = a + f * (b - a);
    }
}

// A light animation's float track at t; the record's value without keys.
float LightFloat(const uint8_t* times, uint32_t keys, int32_t t, float value) {
    if (!keys)
        return value;
    // With one key the value follows its 4-byte time directly and holds at every t, so no search
    // is made.
    if (keys == 1)
        return LoadF32(times + 4);
    // The values start right after the times: with 3 keys, 12 bytes in.
    const ModelKeyTrack track{times, times + 4 * keys, keys};
    uint32_t lo = 0;
    const float f = KeyFind(track, t, &lo);
    const float a = LoadF32(track.values + 4 * lo), b = LoadF32(track.values + 4 * lo + 4);
    return f * (b - a) + a;
}

} // namespace

// The order of the result is the order of the submodels: geosets, clouds, cloths, lightning,
// streaks. ModelAnimateColours and ModelAnimateMaterials use one index for both, so a moved loop
// would give submodels another's material.
std::vector<uint32_t> ModelComponentMaterials(const ModelGeometry& g) {
    std::vector<uint32_t> materials;
    const uint8_t* data = g.m_data.data();
    for (const ModelGeosetRec& r : g.m_geoHdrs)
        materials.push_back(r.material);
    for (const ModelCloudRec& c : g.m_clouds)
        materials.push_back(LoadU32(data + c.offset + 8));
    for (uint32_t offset : g.m_cloths.offsets)
        materials.push_back(LoadU32(data + offset + CLOTH_MATERIAL_AT));
    for (uint32_t i = 0; i < g.m_lightningSystemCount; ++i)
        materials.push_back(LoadU32(data + g.m_lightningOffset + LIGHTNING_RECORD_BYTES * i + 4));
    for (uint32_t i = 0; i < g.m_streakSystemCount; ++i)
        materials.push_back(LoadU32(data + g.m_streakOffset + STREAK_SYSTEM_BYTES * i + 4));
    return materials;
}

ModelKeyTrack ModelTrackOf(const ModelSkeleton& s, const ModelTrackRec& track) {
    // The pointers lead into the skeleton's data, so the track must not outlive it or a resize of
    // that buffer.
    return {s.m_data.data() + track.timeOffset, s.m_data.data() + track.valueOffset, track.keys};
}

int32_t ModelClockTime(const ModelKeyTrack& track) {
    // Fewer than two keys span no time, and the early return keeps the reads below from running on
    // an empty track.
    if (track.count < 2)
        return 0;
    const int32_t first = LoadI32(track.times), last = LoadI32(track.times + 4 * (track.count - 1));
    // Subtracted as unsigned, so far-apart signed times cannot overflow. For keys from 0 to 3000 a
    // clock of 7500 gives 7500 % 3000 = 1500; a zero span gives 0 rather than a division by zero.
    const uint32_t span = uint32_t(last) - uint32_t(first);
    return span ? int32_t(ModelGetTime() % span) : 0;
}

// A set bit in m_hiddenTracks means that the track's list is showing. The word is both the memory
// of the last call and the source of the gates.
void ModelAnimateVisibility(ModelInstance* instance) {
    const ModelSkeleton& s = ModelAnimationOf(instance, instance->m_primary);
    const std::vector<uint32_t>& tracks = s.m_visibilityTracks.offsets;
    const int32_t t = instance->m_primary.time;
    // The visibility word has 32 bits, so tracks past the first 32 are left out.
    for (uint32_t i = 0; i < tracks.size() && i < 32; ++i) {
        const uint8_t* at = s.m_data.data() + tracks[i];
        // The gate is a track whose bit must be set for this one to show. Tracks run in rising
        // order, so a lower-numbered gate already has this call's state and a higher one still has
        // the last call's.
        const uint32_t gate = LoadU32(at) & HIDDEN_GATE_MASK;
        const uint32_t keys = LoadU32(at + 4), parity = LoadU32(at + 8);
        bool shown = false;
        if ((instance->m_hiddenTracks >> gate & 1) && keys) {
            const ModelKeyTrack track{at + 12, nullptr, keys};
            // Visibility flips at each key: with parity 1 the list shows while the key index is
            // even, with parity 0 while it is odd.
            shown = KeyFindStep(track, t) % 2 != parity;
        }
        const bool showing = instance->m_hiddenTracks >> i & 1;
        // The objects are touched only on a change, so a steady track makes no calls.
        if (shown == showing)
            continue;
        instance->m_hiddenTracks ^= 1u << i;
        ShowList(instance, i, shown);
    }
}

void ModelEvalColourTrack(const ModelSkeleton& s, uint32_t row, uint32_t materialFlags,
                          int32_t primaryTime, float alphaScale, uint8_t out[4]) {
    const ModelTrackRec* rec = Row(s.m_colourTracks, row);
    if (s.m_colourTracks.empty() || !rec || !rec->keys) {
        // Without a usable track the colour is white and only the alpha is scaled: 0.5 gives 127.
        // The scale has to stay within 0 to 1 to fit the byte.
        out[0] = out[1] = out[2] = 255;
        out[3] = uint8_t(int32_t(alphaScale * 255.0f));
        return;
    }
    const ModelKeyTrack track = ModelTrackOf(s, *rec);
    KeyLerpColor(track, TrackTime(track, materialFlags & MDL_COLOUR_ON_SEQUENCE, primaryTime),
                 alphaScale, out);
}

void ModelAnimateColours(ModelInstance* instance) {
    // A forced opaque model leaves before the change flag is cleared, so a new opacity stays
    // pending until the force is lifted.
    if (!(instance->m_flags & (MODEL_FLAG_COLOUR_TRACKS | MODEL_FLAG_OPACITY_CHANGED)) ||
        (instance->m_flags & MODEL_FLAG_FORCED_OPAQUE))
        return;
    const float a = float(instance->m_appliedOpacity) / 255.0f;
    // Stored blue first, so the red, green and blue parameters go in at 2, 1 and 0. It colours the
    // submodels that have no track.
    uint8_t fallback[4];
    for (int c = 0; c < 3; ++c)
        fallback[2 - c] = uint8_t(ModelColourChannel(instance->m_params[3][c]));
    fallback[3] = uint8_t(instance->m_appliedOpacity);
    // Read before the flag is cleared on the next line; otherwise untracked submodels would miss
    // the new opacity.
    const bool refresh = instance->m_flags & MODEL_FLAG_OPACITY_CHANGED;
    instance->m_flags &= ~MODEL_FLAG_OPACITY_CHANGED;
    const ModelGeometry& g = instance->m_geom->m_geo;
    const ModelSkeleton& s = instance->m_skel->m_skel;
    const std::vector<uint32_t> materials = ModelComponentMaterials(g);
    const uint32_t geosets = uint32_t(g.m_geoHdrs.size()), clouds = uint32_t(g.m_clouds.size());
    const uint32_t cloths = uint32_t(g.m_cloths.offsets.size());
    // Streaks stand last in the material list and are left out, so the colouring ends with the
    // lightning.
    const uint32_t colouredEnd = geosets + clouds + cloths + g.m_lightningSystemCount;
    const uint32_t submodels = std::min(colouredEnd, Submodels(instance));
    for (uint32_t i = 0; i < submodels && i < materials.size(); ++i) {
        const uint32_t m = materials[i];
        // Material numbers run through the layered materials first and then the binary ones: with
        // 4 layered, number 5 is binary material 1. A number past both leaves the row at 0.
        const size_t layered = g.m_materials.size();
        uint32_t row = 0, flags = 0;
        if (m < layered) {
            row = g.m_materials[m].colourRow;
            flags = g.m_materials[m].secondary;
        } else if (m - layered < g.m_binaryMaterials.size()) {
            row = g.m_binaryMaterials[m - layered].colourRow;
            flags = g.m_binaryMaterials[m - layered].secondary;
        }
        // Clouds and lightning count as effects; geosets and the cloths between them do not.
        const bool effect =
            (i >= geosets && i < geosets + clouds) || i >= geosets + clouds + cloths;
        if (effect && (flags & MDL_COLOUR_NOT_FOR_EFFECTS))
            row = 0;
        // A tracked submodel is coloured on every pass, as its track moves with time. The others
        // need a call only when the opacity has changed.
        if (row) {
            uint8_t bgra[4];
            ModelEvalColourTrack(s, row, flags, instance->m_primary.time, a, bgra);
            GrModelSetSubmodelColor(instance->m_grModel, i, Packed(bgra));
        } else if (refresh) {
            GrModelSetSubmodelColor(instance->m_grModel, i, Packed(fallback));
        }
    }
}

// Evaluates the constants once for the whole model, then hands each binary material's submodels
// the ones it uses.
void ModelAnimateMaterials(ModelInstance* instance) {
    if (!(instance->m_flags & MODEL_FLAG_BINARY_MATERIALS))
        return;
    const ModelGeometryFile* file = instance->m_geom;
    const ModelGeometry& g = file->m_geo;
    const ModelSkeleton& s = instance->m_skel->m_skel;
    const uint32_t count = uint32_t(g.m_constantIds.size());
    std::vector<float> values(4 * size_t(count));
    for (uint32_t c = 0; c < count; ++c) {
        const uint32_t flags =
            LoadU32(g.m_data.data() + g.m_constantOffset + MDL_CONSTANT_RECORD_BYTES * c);
        // A constant beyond the row table gets row 0, for which ConstantValue gives zeros.
        const uint32_t row = c < file->m_constantRows.size() ? file->m_constantRows[c] : 0;
        ConstantValue(s, flags, row, instance->m_primary.time, &values[4 * size_t(c)]);
    }
    const bool translucent = !(instance->m_flags & MODEL_FLAG_FORCED_OPAQUE) &&
                             instance->m_appliedOpacity < MODEL_OPAQUE;
    // A translucent model without a translucent set falls back to the opaque one. The constant
    // lists are taken from the set chosen here.
    const ModelMaterialSet* set = translucent && instance->m_mtlTranslucent
                                      ? instance->m_mtlTranslucent
                                      : instance->m_iOpaqueMtls;
    if (!set)
        return;
    const std::vector<uint32_t> materials = ModelComponentMaterials(g);
    const size_t layered = g.m_materials.size();
    const uint32_t submodels = Submodels(instance);
    for (uint32_t i = 0; i < materials.size() && i < submodels; ++i) {
        // The first test has to come first: the subtraction is unsigned and would wrap for a
        // layered material.
        if (materials[i] < layered || materials[i] - layered >= g.m_binaryMaterials.size())
            continue;
        uint32_t first = 0, end = 0;
        // The material's constants are the entries from first up to end in the returned list, and
        // those entries are numbers into the values computed above.
        const std::vector<uint32_t>& numbers =
            ModelMaterialSetConstants(set, uint32_t(materials[i] - layered), &first, &end);
        for (uint32_t k = first; k < end && k < numbers.size(); ++k)
            if (numbers[k] < count)
                GrModelSetSubmodelConstant(instance->m_grModel, i, g.m_constantIds[numbers[k]],
                                           &values[4 * size_t(numbers[k])]);
    }
}

// Starts from the light's record in the file on each call, so a part without keys keeps the file's
// value instead of the last one set.
void ModelAnimateLights(ModelInstance* instance) {
    const ModelGeometry& g = instance->m_geom->m_geo;
    const int32_t t = instance->m_primary.time;
    for (uint32_t head : g.m_lightAnims.offsets) {
        const uint8_t* h = g.m_data.data() + head;
        // A zero would wrap to the largest number and be dropped by the test below, like an index
        // past the instance's lights.
        const uint32_t index = LoadU32(h) - 1; // the reader kept 1..light count
        if (index >= instance->m_lights.size())
            continue;
        const uint8_t* light = g.m_data.data() + g.m_lightOffset + MDL_LIGHT_RECORD_BYTES * index;
        uint8_t rgb[3] = {light[1], light[2], light[3]};
        // Behind the head come the colour times and colours, then three float tracks of times and
        // values. The four key counts stand in the head at bytes 8 to 20.
        const uint8_t* at = h + MDL_LIGHT_ANIM_HEAD_BYTES;
        const uint32_t colourKeys = LoadU32(h + 8);
        if (colourKeys == 1) {
            // The single colour follows its 4-byte time, so no search is needed.
            std::copy(at + 4, at + 7, rgb);
        } else if (colourKeys) {
            const ModelKeyTrack track{at, at + 4 * colourKeys, colourKeys};
            uint32_t lo = 0;
            const float f = KeyFind(track, t, &lo);
            const uint8_t* c = track.values + 3 * lo;
            // The blend is done in float, since the step between two bytes may be negative, and
            // then cut: halfway from 10 to 13 gives 11.
            for (int k = 0; k < 3; ++k)
                rgb[k] = uint8_t(int32_t(f * float(c[3 + k] - c[k]) + float(c[k])));
        }
        // A colour key takes 4 bytes of time and 3 of colour. Two keys move the pointer by 14, so
        // the floats behind may be unaligned and are read with the Load helpers.
        at += 7 * colourKeys;
        float values[3] = {LoadF32(light + 4), LoadF32(light + 8), LoadF32(light + 12)};
        for (int k = 0; k < 3; ++k) {
            const uint32_t keys = LoadU32(h + 12 + 4 * k);
            values[k] = LightFloat(at, keys, t, values[k]);
            // A float key takes 8 bytes, and the pointer moves past this track even when its keys
            // left the value alone; a track without keys takes no room.
            at += 8 * keys;
        }
        HandleRec* handle = instance->m_lights[index];
        GrLightSetColor(handle, rgb, values[0]);
        // The range is set only on omni lights and only when the third value is not zero;
        // otherwise the light keeps the range it had.
        if (values[2] != 0 && IGrLightFromHandle(handle)->IsOmni())
            GrLightSetRange(handle, values[1], values[2]);
    }
}
