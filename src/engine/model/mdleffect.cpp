// Particle clouds, cloths, lightning and streaks of a model: made by the build as graphics
// objects after the geosets, stepped by the draw pass. Clouds step at most every 5 ms with the
// time gathered since; cloths switch to their reduced mesh away from the top detail level.
// A record the graphics core refuses makes the file unbuildable (logged), as a bad geoset does.
#include <algorithm>
#include <cstring>
#include <type_traits>

#include "base/rtl/bytes.h"
#include "base/rtl/log.h"
#include "engine/gr/grapi.h"
#include "engine/gr/grcloth.h"
#include "engine/gr/grcloud.h"
#include "engine/gr/grlightning.h"
#include "engine/gr/grmodel.h"
#include "engine/gr/grstreak.h"
#include "engine/model/mdlconv.h"
#include "engine/model/mdldraw.h"
#include "engine/model/mdlfx.h"

namespace {

// One tick is 10 microseconds, so 100000 ticks make a second and the 5 ms cloud batch is 500
// ticks.
constexpr float SECONDS_PER_TICK = 0.00001f;
// Byte offset, inside an emitter record, of the single byte that holds its action point index.
constexpr uint32_t EMITTER_POINT_AT = 16;
// Record sizes are in bytes, while F32 and U32 count in words of four: a system of 48 bytes has
// words 0 to 11.
constexpr uint32_t LIGHTNING_BYTES = 48;
constexpr uint32_t LIGHTNING_SOURCE_BYTES = 24;
constexpr uint32_t LIGHTNING_TARGET_BYTES = 16;
constexpr uint32_t LIGHTNING_PHASE_BIT = 0x4;
constexpr uint32_t LIGHTNING_AT_TARGET_HEIGHT = 0x1;
constexpr uint32_t LIGHTNING_AT_INSTANCE_POINTS = 0x2;
constexpr uint32_t STREAK_SYSTEM_BYTES = 16;
constexpr uint32_t STREAK_BYTES = 84;
constexpr uint32_t STREAK_MODE_MASK = 0x7;
constexpr uint32_t STREAK_ON_SEQUENCE = 0x8;
// The head has no padding and its fields sit at odd offsets too, such as the float at byte 13, so
// it is read with the Load functions and not through a struct.
constexpr uint32_t CLOTH_HEAD_BYTES = 46;
constexpr uint32_t CLOTH_SPRING_BYTES = 36;
constexpr uint8_t CLOTH_DOUBLE_SIDED = 0x01;
constexpr uint8_t CLOTH_UNREDUCED = 0x02;
constexpr uint8_t CLOTH_ALL_VALUES = 0x40;
constexpr uint32_t DETAIL_LOW_BITS = 0x6; // detail level 2 or 4
// Stand at the ends only between creation and the first ModelAnimateLightning, which sets a
// position for each source and target before it steps.
const float SOURCE_OFFSET[3] = {-100, 0, 0};
const float TARGET_OFFSET[3] = {100, 0, 0};

// The index counts words, not bytes: F32(at, 4) reads bytes 16 to 19. EffectVec3 below takes a
// byte address instead, so its c + 28 is word 7.
float F32(const uint8_t* at, uint32_t word) {
    return LoadF32(at + 4 * word);
}

uint32_t U32(const uint8_t* at, uint32_t word) {
    return LoadU32(at + 4 * word);
}

void EffectVec3(const uint8_t* at, float out[3]) {
    for (int c = 0; c < 3; ++c)
        out[c] = LoadF32(at + 4 * c);
}

// A word with its top bit set, such as 0xFFFFFFFF, selects the transform one past the model's own;
// other values are used as the index they are.
uint32_t TransformOf(const ModelGeometry& g, uint32_t word) {
    return int32_t(word) < 0 ? g.m_transformCount : word;
}

// Material colour track row and flags of a component's material (0 for none).
void MaterialColour(const ModelGeometry& g, uint32_t material, uint32_t* row, uint32_t* flags) {
    *row = *flags = 0;
    // Material numbers run through m_materials first and go on in m_binaryMaterials: with 3 of the
    // former, number 5 is binary material 2. The subtraction is unsigned, but this first test has
    // already taken the numbers that would make it wrap.
    if (material < g.m_materials.size()) {
        *row = g.m_materials[material].colourRow;
        *flags = g.m_materials[material].secondary;
    } else if (material - g.m_materials.size() < g.m_binaryMaterials.size()) {
        *row = g.m_binaryMaterials[material - g.m_materials.size()].colourRow;
        *flags = g.m_binaryMaterials[material - g.m_materials.size()].secondary;
    }
}

// A colour track in the graphics objects' form: key times in seconds, 0xAARRGGBB colours.
struct ColourRamp {
    // Both arrays have the same length, and entry k of one goes with entry k of the other.
    std::vector<float> times;
    std::vector<uint32_t> colours;
};

bool RampOf(const ModelInstance* instance, uint32_t material, ColourRamp* ramp) {
    uint32_t row = 0, flags = 0;
    MaterialColour(instance->m_geom->m_geo, material, &row, &flags);
    const ModelSkeleton& s = instance->m_skel->m_skel;
    // Rows are one-based: 0 means no track and row 1 is m_colourTracks[0]. A row past the tracks
    // is turned away here, before it becomes an index. On false the ramp stays empty and the
    // callers set no colour track.
    if (!(flags & MDL_COLOUR_NOT_FOR_EFFECTS) || !row || row > s.m_colourTracks.size())
        return false;
    const ModelKeyTrack track = ModelTrackOf(s, s.m_colourTracks[row - 1]);
    for (uint32_t k = 0; k < track.count; ++k) {
        // Key times are stored as whole ticks: 150000 becomes 1.5 seconds.
        ramp->times.push_back(float(LoadI32(track.times + 4 * k)) * SECONDS_PER_TICK);
        ramp->colours.push_back(LoadU32(track.values + 4 * k));
    }
    return true;
}

// The records hold byte offsets into this block. Pointers made from it last only as long as m_data
// keeps its storage.
const uint8_t* Data(const ModelInstance* instance) {
    return instance->m_geom->m_geo.m_data.data();
}

// The instance action point of a file's index; null (logged once) past the points.
ModelActionPoint* PointOf(ModelInstance* instance, uint32_t index) {
    if (index < instance->m_actionPoints.size())
        return &instance->m_actionPoints[index];
    // One flag serves the whole process, so after the first report a bad index in another model
    // goes unlogged too. Callers have to cope with the null.
    static bool s_logged = false;
    if (!s_logged)
        LogMsgA(2, "Model: '%S' places an effect on an action point it does not have",
                ModelNameForLog(instance->m_skel->m_name.c_str()).c_str());
    s_logged = true;
    return nullptr;
}

// Turns one cloud record into a graphics cloud, then adds the optional parts: scale track,
// programs, flipbook and colour track. Only a refused creation gives null; an optional part that
// is absent leaves a cloud without it.
HandleRec* MakeCloud(ModelInstance* instance, const ModelCloudRec& rec) {
    const ModelGeometry& g = instance->m_geom->m_geo;
    const uint8_t* c = Data(instance) + rec.offset;
    float force[3], acceleration[3];
    EffectVec3(c + 28, force);
    EffectVec3(c + 40, acceleration);
    HandleRec* cloud = GrCloudCreate(TransformOf(g, U32(c, 1)), F32(c, 4), force, acceleration,
                                     F32(c, 6), {F32(c, 13), F32(c, 14)}, 0, nullptr, U32(c, 0));
    if (!cloud)
        return nullptr;
    // A zero hash means that the cloud asks for no scale track. A hash that no track of the
    // skeleton carries is logged once, and the cloud is kept without the track.
    if (const uint32_t hash = U32(c, 3)) {
        const ModelSkeleton& s = instance->m_skel->m_skel;
        auto track = std::find_if(s.m_cloudScaleTracks.begin(), s.m_cloudScaleTracks.end(),
                                  [hash](const ModelTrackRec& t) { return t.hash == hash; });
        if (track != s.m_cloudScaleTracks.end()) {
            const ModelKeyTrack keys = ModelTrackOf(s, *track);
            std::vector<float> times(keys.count), scales(keys.count);
            for (uint32_t k = 0; k < keys.count; ++k) {
                times[k] = float(LoadI32(keys.times + 4 * k)) * SECONDS_PER_TICK;
                scales[k] = LoadF32(keys.values + 4 * k);
            }
            GrCloudSetScaleTrack(cloud, keys.count, times.data(), scales.data());
        } else {
            static bool s_logged = false;
            if (!s_logged)
                LogMsgA(2, "%S: missing cloud scale anim",
                        ModelNameForLog(instance->m_geom->m_name.c_str()).c_str());
            s_logged = true;
        }
    }
    if (rec.programCount) {
        // Copies: the block keeps its arrays at any byte offset.
        const uint32_t total = g.m_programCount;
        // The program block holds three arrays, each sized for the programs of all clouds: 16-byte
        // records, then one word each, then one kind each. With 3 programs in total the words
        // begin at byte 48 and the kinds at byte 60. The offsets must therefore use the total,
        // while firstProgram picks this cloud's share.
        std::vector<uint8_t> records(Data(instance) + g.m_programOffset + 16 * rec.firstProgram,
                                     Data(instance) + g.m_programOffset +
                                         16 * (rec.firstProgram + rec.programCount));
        std::vector<uint32_t> words(rec.programCount), kinds(rec.programCount);
        for (uint32_t p = 0; p < rec.programCount; ++p) {
            words[p] = LoadU32(Data(instance) + g.m_programOffset + 16 * total +
                               4 * (rec.firstProgram + p));
            kinds[p] = LoadU32(Data(instance) + g.m_programOffset + 20 * total +
                               4 * (rec.firstProgram + p));
        }
        GrCloudSetPrograms(cloud, rec.programCount, records.data(), kinds.data(), words.data());
    }
    // Word 15 at zero means no flipbook.
    if (U32(c, 15))
        GrCloudSetFlipbook(cloud, U32(c, 15), U32(c, 16), U32(c, 17), U32(c, 18), F32(c, 19));
    ColourRamp ramp;
    if (RampOf(instance, U32(c, 2), &ramp))
        GrCloudSetColorTrack(cloud, uint32_t(ramp.times.size()), ramp.times.data(),
                             ramp.colours.data());
    return cloud;
}

// Needs the clouds already made, since a record names its cloud by index. Slot i of m_emitterSlots
// belongs to record i of m_emitters, and the later walks depend on that pairing. A refused emitter
// ends the loop and leaves the slot list shorter than the records.
bool MakeEmitters(ModelInstance* instance) {
    const ModelGeometry& g = instance->m_geom->m_geo;
    instance->m_emitterSlots.clear();
    for (const ModelEmitterRec& e : g.m_emitters) {
        const uint8_t* r = Data(instance) + e.offset;
        float velocity[3];
        EffectVec3(r + 36, velocity);
        const uint32_t slot = GrCloudAddEmitter(instance->m_clouds[e.cloud].cloud, e.kind,
                                                F32(r, 6), {F32(r, 7), F32(r, 8)}, velocity,
                                                {F32(r, 12), F32(r, 13)}, {F32(r, 14), F32(r, 15)},
                                                {F32(r, 16), F32(r, 17)}, {F32(r, 18), F32(r, 19)});
        if (slot == GR_CLOUD_NO_EMITTER)
            return false;
        instance->m_emitterSlots.push_back(slot);
    }
    return true;
}

// A cloth record's arrays, copied out of the chunk to their own alignment.
struct ClothArrays {
    std::vector<uint32_t> groups, transforms, values;
    std::vector<uint8_t> vertices;
    std::vector<uint16_t> indices;
    std::vector<float> softLocks, fullLengths, reducedLengths;
    std::vector<uint16_t> reducedIndices;
    std::vector<uint16_t> fullEdges, reducedEdges; // pairs
    std::vector<float> weights;                    // 3 per transition vertex
    std::vector<uint16_t> transitions;             // 3 per transition vertex
    // Unlike the arrays above, the springs are not copied: this points into the geometry block and
    // is read record by record in MakeCloth.
    const uint8_t* springs = nullptr;
    uint32_t springCount = 0;
};

// Copies count elements out and moves the cursor past them, so the order of the calls is the
// layout of the record. It knows 2-byte integers, floats and 4-byte integers; an element of
// another size would need its own branch.
template <typename T> std::vector<T> Take(const uint8_t** at, uint32_t count) {
    std::vector<T> out(count);
    for (uint32_t i = 0; i < count; ++i) {
        if constexpr (sizeof(T) == 2)
            out[i] = T(LoadU16(*at + 2 * i));
        else if constexpr (std::is_same_v<T, float>)
            out[i] = LoadF32(*at + 4 * i);
        else
            out[i] = T(LoadU32(*at + 4 * i));
    }
    *at += sizeof(T) * count;
    return out;
}

// Splits a cloth record into its arrays. The head gives the counts, and the arrays follow in the
// order read here with nothing between them, so a wrong count or a swapped line shifts everything
// after it.
ClothArrays ReadCloth(const uint8_t* h) {
    ClothArrays a;
    const uint8_t flags = h[12], texSets = h[19];
    const uint32_t vertices = LoadU16(h + 20), indices = LoadU32(h + 22), locks = LoadU32(h + 26);
    const uint32_t reduced = LoadU16(h + 40);
    // Vertices that the reduced mesh leaves out, each tied to three others by three weights. With
    // 100 vertices and 60 reduced ones there are 40, hence 120 weights and 120 indices. The
    // reduced count must not exceed the full one, as the difference is unsigned.
    const uint32_t transitions = (flags & CLOTH_UNREDUCED) ? 0 : vertices - reduced;
    const uint8_t* at = h + CLOTH_HEAD_BYTES;
    a.groups = Take<uint32_t>(&at, LoadU32(h));
    a.transforms = Take<uint32_t>(&at, LoadU32(h + 4));
    // One value per vertex with this flag, otherwise one per locked vertex.
    a.values = Take<uint32_t>(&at, (flags & CLOTH_ALL_VALUES) ? vertices : locks);
    // A vertex is three position floats and two floats per texture set: 28 bytes with two sets.
    const uint32_t vertexBytes = (12 + 8 * texSets) * vertices;
    a.vertices.assign(at, at + vertexBytes);
    at += vertexBytes;
    a.indices = Take<uint16_t>(&at, indices);
    a.springs = at;
    a.springCount = LoadU32(h + 30);
    at += CLOTH_SPRING_BYTES * a.springCount;
    a.softLocks = Take<float>(&at, LoadU16(h + 34));
    // An edge takes two indices but has one length, so the same count is doubled for the first
    // array only.
    a.fullEdges = Take<uint16_t>(&at, 2 * LoadU16(h + 36));
    a.fullLengths = Take<float>(&at, LoadU16(h + 36));
    a.reducedEdges = Take<uint16_t>(&at, 2 * LoadU16(h + 38));
    a.reducedLengths = Take<float>(&at, LoadU16(h + 38));
    a.reducedIndices = Take<uint16_t>(&at, LoadU32(h + 42));
    a.weights = Take<float>(&at, 3 * transitions);
    a.transitions = Take<uint16_t>(&at, 3 * transitions);
    return a;
}

HandleRec* MakeCloth(const uint8_t* h) {
    const uint8_t flags = h[12];
    ClothArrays a = ReadCloth(h);
    uint32_t createFlags = 0;
    if (flags & CLOTH_DOUBLE_SIDED)
        createFlags |= GR_CLOTH_DOUBLE_SIDED;
    if (flags & CLOTH_ALL_VALUES)
        createFlags |= GR_CLOTH_SOFT_LOCK;
    // Asks for normalizing only on a device that does not report hardware transform.
    if (!(GrDeviceGetMetric(nullptr, GR_METRIC_CAPS) & GR_CAPS_HW_TRANSFORM))
        createFlags |= GR_CLOTH_NORMALIZE;
    HandleRec* cloth = GrClothCreate(
        h[19], uint32_t(LoadU16(h + 20)), a.vertices.data(), uint32_t(a.indices.size()),
        a.indices.data(), LoadU32(h + 26), a.values.data(), uint32_t(a.groups.size()),
        a.groups.data(), uint32_t(a.transforms.size()), a.transforms.data(), createFlags);
    if (!cloth)
        return nullptr;
    using Pairs = const uint16_t(*)[2];
    // Set 0 belongs to the full mesh and set 1 to the reduced one. The flat index array is viewed
    // as pairs, so it must hold twice as many entries as there are lengths.
    GrClothSetConstraints(cloth, 0, uint32_t(a.fullLengths.size()),
                          reinterpret_cast<Pairs>(a.fullEdges.data()), a.fullLengths.data());
    if (!(flags & CLOTH_UNREDUCED)) {
        GrClothSetReducedMesh(cloth, LoadU16(h + 40), uint32_t(a.reducedIndices.size()),
                              a.reducedIndices.data(),
                              reinterpret_cast<const float(*)[3]>(a.weights.data()),
                              reinterpret_cast<const uint16_t(*)[3]>(a.transitions.data()));
        GrClothSetConstraints(cloth, 1, uint32_t(a.reducedLengths.size()),
                              reinterpret_cast<Pairs>(a.reducedEdges.data()),
                              a.reducedLengths.data());
    }
    for (uint32_t k = 0; k < a.springCount; ++k) {
        // A spring record is two words, two vectors at bytes 8 and 20, and a float at 32, which
        // makes its 36 bytes.
        const uint8_t* r = a.springs + CLOTH_SPRING_BYTES * k;
        float p[3], q[3];
        EffectVec3(r + 8, p);
        EffectVec3(r + 20, q);
        GrClothAddSpring(cloth, LoadU32(r), LoadU32(r + 4), p, q, LoadF32(r + 32));
    }
    if (!a.softLocks.empty())
        GrClothSetSoftLocks(cloth, uint32_t(a.softLocks.size()), a.softLocks.data());
    return cloth;
}

// The ends of all systems lie one after another in the file, so source and target are running
// positions kept by the caller. If system 0 has two sources, system 1 starts at source 2. Systems
// must be made in file order with both counts starting at zero.
HandleRec* MakeLightning(ModelInstance* instance, uint32_t system, uint32_t* source,
                         uint32_t* target) {
    const ModelGeometry& g = instance->m_geom->m_geo;
    const uint8_t* r = Data(instance) + g.m_lightningOffset + LIGHTNING_BYTES * system;
    HandleRec* lightning = GrLightningCreate(
        g.m_transformCount, {F32(r, 2), F32(r, 3)}, F32(r, 4), U32(r, 5), F32(r, 6), F32(r, 7),
        F32(r, 8), F32(r, 9), (U32(r, 0) & LIGHTNING_PHASE_BIT) ? GR_LIGHTNING_PHASE : 0);
    if (!lightning)
        return nullptr;
    bool ok = true;
    for (uint32_t j = 0; j < U32(r, 10); ++j, ++*source) {
        const uint8_t* s =
            Data(instance) + g.m_lightningSourceOffset + LIGHTNING_SOURCE_BYTES * *source;
        ok &= GrLightningAddSource(lightning, ModelConvertLightningKind(U32(s, 1)), F32(s, 2),
                                   {F32(s, 3), F32(s, 4)}, SOURCE_OFFSET,
                                   U32(s, 5)) != GR_LIGHTNING_NONE;
    }
    for (uint32_t j = 0; j < U32(r, 11); ++j, ++*target) {
        const uint8_t* t =
            Data(instance) + g.m_lightningTargetOffset + LIGHTNING_TARGET_BYTES * *target;
        ok &= GrLightningAddTarget(lightning, ModelConvertLightningKind(U32(t, 1)),
                                   {F32(t, 2), F32(t, 3)}, TARGET_OFFSET) != GR_LIGHTNING_NONE;
    }
    ColourRamp ramp;
    if (ok && RampOf(instance, U32(r, 1), &ramp))
        GrLightningSetColorTrack(lightning, uint32_t(ramp.times.size()), ramp.times.data(),
                                 ramp.colours.data());
    // The handle is in no list yet, so a lightning with a refused end has to be closed here or
    // nobody would close it.
    if (!ok)
        HandleClose(lightning);
    return ok ? lightning : nullptr;
}

bool MakeStreaks(ModelInstance* instance, std::vector<HandleRec*>* components) {
    const ModelGeometry& g = instance->m_geom->m_geo;
    const ModelSkeleton& s = instance->m_skel->m_skel;
    for (uint32_t i = 0; i < g.m_streakSystemCount; ++i) {
        const uint8_t* r = Data(instance) + g.m_streakOffset + STREAK_SYSTEM_BYTES * i;
        instance->m_streaks.push_back(GrStreakCreate(TransformOf(g, U32(r, 2))));
        components->push_back(instance->m_streaks.back());
    }
    // The streak records begin right behind the last system record.
    const uint8_t* streaks =
        Data(instance) + g.m_streakOffset + STREAK_SYSTEM_BYTES * g.m_streakSystemCount;
    for (uint32_t k = 0; k < g.m_streakCount; ++k) {
        const uint8_t* r = streaks + STREAK_BYTES * k;
        ModelStreakBinding b{};
        // Word 1 names the system the streak belongs to, which the loop above has created. The
        // slot returned is kept in the binding, because later updates address the emitter by it.
        b.emitter = GrStreakAddEmitter(instance->m_streaks[U32(r, 1)], F32(r, 17), F32(r, 18),
                                       F32(r, 19), U32(r, 0) & STREAK_MODE_MASK);
        // The track is searched by hash once, at build time, and stored one-based. A zero hash or
        // one without a match leaves 0, and ModelAnimateStreaks then sets no colour.
        for (uint32_t row = 0; U32(r, 20) && row < s.m_colourTracks.size(); ++row)
            if (s.m_colourTracks[row].hash == U32(r, 20)) {
                b.colourRow = row + 1;
                break;
            }
        instance->m_streakBindings.push_back(b);
    }
    return true;
}

// Puts a handle into the list that will close it and into the component list. Null stands for a
// refusal and adds nothing.
bool Made(std::vector<HandleRec*>* list, HandleRec* made, std::vector<HandleRec*>* components) {
    if (!made)
        return false;
    list->push_back(made);
    components->push_back(made);
    return true;
}

} // namespace

// Closes what an earlier build left, then makes the effects in a fixed order. Clouds must come
// before their emitters, and cloths right after the clouds in components, because
// ModelAnimateCloth computes its component numbers from that order. On false the handles made so
// far stay in the instance's lists, where ModelCloseEffects finds them.
bool ModelBuildEffects(ModelInstance* instance, std::vector<HandleRec*>* components) {
    const ModelGeometry& g = instance->m_geom->m_geo;
    ModelCloseEffects(instance);
    for (const ModelCloudRec& rec : g.m_clouds) {
        HandleRec* cloud = MakeCloud(instance, rec);
        if (!cloud)
            return false;
        instance->m_clouds.push_back({1, cloud});
        components->push_back(cloud);
    }
    if (!MakeEmitters(instance))
        return false;
    for (uint32_t offset : g.m_cloths.offsets)
        if (!Made(&instance->m_iCloths, MakeCloth(Data(instance) + offset), components))
            return false;
    // Shared by the whole loop, so that each system goes on where the one before it stopped.
    uint32_t source = 0, target = 0;
    for (uint32_t i = 0; i < g.m_lightningSystemCount; ++i)
        if (!Made(&instance->m_iLightnings, MakeLightning(instance, i, &source, &target),
                  components))
            return false;
    return MakeStreaks(instance, components);
}

// Empties each list after closing its handles, so a second call finds nothing to do. The slots and
// bindings go too, as they mean nothing without their clouds and streaks.
void ModelCloseEffects(ModelInstance* instance) {
    for (ModelCloudState& cloud : instance->m_clouds)
        HandleCloseIfOpen(cloud.cloud);
    for (std::vector<HandleRec*>* list :
         {&instance->m_iCloths, &instance->m_iLightnings, &instance->m_streaks}) {
        for (HandleRec* handle : *list)
            HandleCloseIfOpen(handle);
        list->clear();
    }
    instance->m_clouds.clear();
    instance->m_emitterSlots.clear();
    instance->m_streakBindings.clear();
}

void ModelBindEmitters(ModelInstance* parent, ModelInstance* child, bool bind) {
    const ModelGeometry& g = child->m_geom->m_geo;
    if (!child->IsLoaded() || (bind && !parent->IsLoaded()))
        return;
    // The graphics call takes a list of submodels, and here it gets 0, 1, 2 and so on: the
    // parent's whole surface.
    std::vector<uint32_t> submodels(parent->m_geom->m_geo.m_geoHdrs.size());
    for (uint32_t i = 0; i < submodels.size(); ++i)
        submodels[i] = i;
    if (bind && submodels.empty())
        return; // a parent of effects alone has no surface to spawn on
    // Checks both lengths, because a build that stopped early leaves fewer slots than emitter
    // records.
    for (uint32_t e = 0; e < g.m_emitters.size() && e < child->m_emitterSlots.size(); ++e) {
        if (g.m_emitters[e].kind != GR_CLOUD_SHAPE_MODEL)
            continue;
        HandleRec* cloud = child->m_clouds[g.m_emitters[e].cloud].cloud;
        if (bind)
            GrCloudBindEmitterSurface(cloud, child->m_emitterSlots[e], parent->m_grModel,
                                      uint32_t(submodels.size()), submodels.data());
        else
            GrCloudBindEmitterSurface(cloud, child->m_emitterSlots[e], nullptr, 0, nullptr);
    }
}

// Places the emitters of one action point and leaves the cursor at the first record of another.
// Records must be grouped by point and the points visited in the same order, starting with the
// cursor at 0. With records on points 0, 0 and 2, the call for point 0 takes two, the call for 1
// takes none and the call for 2 takes the last.
void ModelPlaceEmitters(ModelInstance* instance, uint32_t point, const float local[3],
                        uint32_t* emitter) {
    const ModelGeometry& g = instance->m_geom->m_geo;
    const CIGrModel* model = IGrModelFromHandle(instance->m_grModel);
    for (; *emitter < g.m_emitters.size() && *emitter < instance->m_emitterSlots.size();
         ++*emitter) {
        const ModelEmitterRec& e = g.m_emitters[*emitter];
        if (LoadU8(g.m_data.data() + e.offset + EMITTER_POINT_AT) != point)
            break;
        const uint8_t* cloudRec = g.m_data.data() + g.m_clouds[e.cloud].offset;
        const uint32_t space = int32_t(U32(cloudRec, 1)) < 0 ? g.m_transformCount : 0;
        // Skips only the placement; the cursor still moves on, so the following emitters are not
        // held up.
        if (space >= model->m_worldToCombined.Count())
            continue;
        // The emitter's placement goes on the stack first and the cloud's own transform above it,
        // so the relative pop has both to work with. It leaves one level for
        // GrCloudSetEmitterTransform, and the last pop restores the depth found on entry.
        GrTransformPush(GR_TRANSFORM_WORLD);
        GrTransformTranslate(GR_TRANSFORM_WORLD, local);
        GrTransformPush(GR_TRANSFORM_WORLD);
        GrModelLoadCombinedTransform(instance->m_grModel, space);
        GrTransformPopRelative(GR_TRANSFORM_WORLD);
        GrCloudSetEmitterTransform(instance->m_clouds[e.cloud].cloud,
                                   instance->m_emitterSlots[*emitter]);
        GrTransformPop(GR_TRANSFORM_WORLD, 1);
    }
}

// Walks its records with a cursor as ModelPlaceEmitters does, with the point in word 3. It only
// turns the two directions and stores them in the binding; ModelAnimateStreaks uses them later, so
// it must run after this one to see the current placement.
void ModelPlaceStreaks(ModelInstance* instance, uint32_t point, uint32_t* streak) {
    const ModelGeometry& g = instance->m_geom->m_geo;
    const uint8_t* streaks =
        g.m_data.data() + g.m_streakOffset + STREAK_SYSTEM_BYTES * g.m_streakSystemCount;
    for (; *streak < g.m_streakCount && *streak < instance->m_streakBindings.size(); ++*streak) {
        const uint8_t* r = streaks + STREAK_BYTES * *streak;
        if (U32(r, 3) != point)
            break;
        ModelStreakBinding& b = instance->m_streakBindings[*streak];
        float directions[2][3];
        EffectVec3(r + 20, directions[0]);
        EffectVec3(r + 32, directions[1]);
        GrTransformVectors(GR_TRANSFORM_WORLD, 0, 2, directions);
        std::memcpy(b.directionA, directions[0], sizeof b.directionA);
        std::memcpy(b.directionB, directions[1], sizeof b.directionB);
    }
}

bool ModelAnimateClouds(ModelInstance* instance, uint32_t ticks) {
    // Without clouds there is nothing to report active: the model may skip its passes.
    if (instance->m_clouds.empty())
        return false;
    // Time is gathered until a batch is full. With the 500-tick batch, two draws of 300 ticks give
    // one step of 600 ticks, or 0.006 seconds. The first reports true without stepping, so the
    // waiting time does not make the clouds look finished.
    instance->m_cloudTicks += int32_t(ticks);
    if (instance->m_cloudTicks < int32_t(MODEL_CLOUD_BATCH_TICKS))
        return true;
    const ModelGeometry& g = instance->m_geom->m_geo;
    std::vector<std::vector<uint32_t>> enabled(instance->m_clouds.size());
    for (const ModelEmitterRec& e : g.m_emitters) {
        const uint32_t point = LoadU8(g.m_data.data() + e.offset + EMITTER_POINT_AT);
        const ModelActionPoint* p = PointOf(instance, point);
        // Kept in record order, the order in which MakeEmitters added them, so entry n is for the
        // cloud's emitter n. An emitter runs only if its cloud is enabled and its point exists and
        // is visible.
        enabled[e.cloud].push_back(instance->m_clouds[e.cloud].enabled && p && p->visible);
    }
    const float dt = float(instance->m_cloudTicks) * SECONDS_PER_TICK;
    bool active = false;
    // The |= calls GrCloudStep for each cloud even when an earlier one was already active; a
    // short-circuit || would leave the rest unstepped.
    for (uint32_t c = 0; c < instance->m_clouds.size(); ++c)
        active |= GrCloudStep(instance->m_clouds[c].cloud, dt, ModelGetWind(),
                              uint32_t(enabled[c].size()), enabled[c].data()) != 0;
    instance->m_cloudTicks = 0;
    return active;
}

// Wind counts for less as the weight grows, while the gravity term grows with it. Wind (4, 0, 0)
// and weight 2 give 2 along x and twice MODEL_GRAVITY along z. The weight must not be zero.
void ModelClothForce(const float wind[3], float weight, float out[3]) {
    out[0] = wind[0] / weight;
    out[1] = wind[1] / weight;
    out[2] = wind[2] / weight + MODEL_GRAVITY * weight;
}

void ModelAnimateCloth(ModelInstance* instance, uint32_t ticks, bool detailCheck) {
    const ModelGeometry& g = instance->m_geom->m_geo;
    if (instance->m_iCloths.empty())
        return;
    const float dt = float(ticks) * SECONDS_PER_TICK;
    const bool low = instance->m_flags2 & DETAIL_LOW_BITS;
    // The flag remembers which mesh the cloths were last given, so the switch is made only when
    // the detail level has crossed between 1 and the lower levels.
    const bool toggle = detailCheck && bool(instance->m_flags2 & MODEL_FLAG2_CLOTH_LOW) != low;
    const float* wind = ModelGetWind();
    // Cloths come after the geosets and clouds in the component order of the build: with 2 geosets
    // and 1 cloud, the first cloth is component 3 and the second is 4.
    const uint32_t first = uint32_t(g.m_geoHdrs.size() + g.m_clouds.size());
    for (uint32_t i = 0; i < instance->m_iCloths.size(); ++i) {
        const uint8_t* h = g.m_data.data() + g.m_cloths.offsets[i];
        const uint32_t rigidness = h[17];
        if (rigidness < 1 || rigidness > 31) {
            static bool s_logged = false; // the reader refuses these; never stepped
            if (!s_logged)
                LogMsgA(2, "Model: a cloth of rigidness %u is not stepped", rigidness);
            s_logged = true;
            continue;
        }
        if (toggle)
            GrClothSetLowDetail(instance->m_iCloths[i], low);
        const float w = LoadF32(h + 13);
        float force[3];
        ModelClothForce(wind, w, force);
        GrClothStep(instance->m_iCloths[i], dt, rigidness, instance->m_grModel, first + i, force,
                    w);
    }
    // Written after the loop, since one flag covers all the cloths of the instance.
    if (toggle)
        instance->m_flags2 = low ? instance->m_flags2 | MODEL_FLAG2_CLOTH_LOW
                                 : instance->m_flags2 & ~MODEL_FLAG2_CLOTH_LOW;
}

namespace {

// Where a lightning end sits: its action point, or the instance's point with flag 0x2;
// whether its point shows.
bool EndAt(ModelInstance* instance, uint32_t point, uint32_t flags, const float instancePoint[3],
           float at[3]) {
    const ModelActionPoint* p = PointOf(instance, point);
    // The flag changes only where the end sits. Visibility still comes from the action point, so
    // an end without one counts as hidden even at the instance's point. With no position from
    // either, the end is put at the origin.
    const float* from = (flags & LIGHTNING_AT_INSTANCE_POINTS) ? instancePoint
                        : p                                    ? p->position
                                                               : nullptr;
    for (int c = 0; c < 3; ++c)
        at[c] = from ? from[c] : 0;
    return p && p->visible;
}

} // namespace

void ModelAnimateLightning(ModelInstance* instance, uint32_t ticks) {
    const ModelGeometry& g = instance->m_geom->m_geo;
    // A long pause is cut to one second: 250000 ticks step by 1.0, not 2.5.
    const float dt = std::min(float(ticks) * SECONDS_PER_TICK, 1.0f);
    // Running positions over the ends of all systems, counted just as MakeLightning does.
    uint32_t source = 0, target = 0;
    for (uint32_t i = 0; i < instance->m_iLightnings.size(); ++i) {
        HandleRec* lightning = instance->m_iLightnings[i];
        const uint8_t* r = g.m_data.data() + g.m_lightningOffset + LIGHTNING_BYTES * i;
        const uint32_t flags = U32(r, 0);
        float sourcePoint[1][3], targetPoint[1][3];
        // The transform works in place, so each system starts from a fresh copy; working on
        // m_params itself would apply it again and again.
        std::copy(instance->m_params[1], instance->m_params[1] + 3, sourcePoint[0]);
        std::copy(instance->m_params[2], instance->m_params[2] + 3, targetPoint[0]);
        GrTransformPoints(GR_TRANSFORM_WORLD, 1, 1, sourcePoint);
        GrTransformPoints(GR_TRANSFORM_WORLD, 1, 1, targetPoint);
        uint32_t sourceMask = 0, targetMask = 0;
        for (uint32_t j = 0; j < U32(r, 10); ++j, ++source) {
            const uint8_t* s =
                g.m_data.data() + g.m_lightningSourceOffset + LIGHTNING_SOURCE_BYTES * source;
            float at[3];
            // EndAt stands first in the condition so that it fills the position even for end 32
            // and beyond. Those ends get no mask bit, as a shift by 32 or more is undefined for a
            // 32-bit value.
            if (EndAt(instance, U32(s, 0), flags, sourcePoint[0], at) && j < 32)
                sourceMask |= 1u << j;
            GrLightningSetSource(lightning, j, ModelConvertLightningKind(U32(s, 1)), F32(s, 2),
                                 {F32(s, 3), F32(s, 4)}, at, U32(s, 5));
        }
        for (uint32_t j = 0; j < U32(r, 11); ++j, ++target) {
            const uint8_t* t =
                g.m_data.data() + g.m_lightningTargetOffset + LIGHTNING_TARGET_BYTES * target;
            float at[3];
            if (EndAt(instance, U32(t, 0), flags, targetPoint[0], at) && j < 32)
                targetMask |= 1u << j;
            // Takes only the height from the instance's target point. With the other flag the end
            // is already at that point, so there is nothing to replace.
            if ((flags & LIGHTNING_AT_TARGET_HEIGHT) && !(flags & LIGHTNING_AT_INSTANCE_POINTS))
                at[2] = targetPoint[0][2];
            GrLightningSetTarget(lightning, j, ModelConvertLightningKind(U32(t, 1)),
                                 {F32(t, 2), F32(t, 3)}, at);
        }
        // Runs once the ends of this system are set, so the step sees their new positions.
        GrLightningStep(lightning, dt, sourceMask, targetMask);
    }
}

void ModelAnimateStreaks(ModelInstance* instance, uint32_t ticks) {
    const ModelGeometry& g = instance->m_geom->m_geo;
    if (instance->m_streaks.empty())
        return;
    const float dt = float(ticks) * SECONDS_PER_TICK;
    const ModelSkeleton& s = instance->m_skel->m_skel;
    const CIGrModel* model = IGrModelFromHandle(instance->m_grModel);
    const uint8_t* streaks =
        g.m_data.data() + g.m_streakOffset + STREAK_SYSTEM_BYTES * g.m_streakSystemCount;
    for (uint32_t k = 0; k < instance->m_streakBindings.size(); ++k) {
        const uint8_t* r = streaks + STREAK_BYTES * k;
        const ModelStreakBinding& b = instance->m_streakBindings[k];
        HandleRec* system = instance->m_streaks[U32(r, 1)];
        const uint8_t* systemRec =
            g.m_data.data() + g.m_streakOffset + STREAK_SYSTEM_BYTES * U32(r, 1);
        const uint32_t space = TransformOf(g, U32(systemRec, 2));
        const ModelActionPoint* a = PointOf(instance, U32(r, 3));
        const ModelActionPoint* e = PointOf(instance, U32(r, 4));
        // When a point or the transform is not there, only the movement is left out; the colour
        // below is still updated.
        if (a && e && space < model->m_worldToCombined.Count()) {
            float points[2][3], directions[2][3];
            std::copy(a->position, a->position + 3, points[0]);
            std::copy(e->position, e->position + 3, points[1]);
            // Copied because the transform below overwrites its input, and the binding's
            // directions may serve another pass before they are placed again.
            std::copy(b.directionA, b.directionA + 3, directions[0]);
            std::copy(b.directionB, b.directionB + 3, directions[1]);
            GrTransformPush(GR_TRANSFORM_WORLD);
            GrModelLoadCombinedTransform(instance->m_grModel, space);
            GrTransformPoints(GR_TRANSFORM_WORLD, 1, 2, points);
            GrTransformVectors(GR_TRANSFORM_WORLD, 1, 2, directions);
            GrStreakUpdateEmitter(system, b.emitter, dt, points[0], directions[0], points[1],
                                  directions[1]);
            GrTransformPop(GR_TRANSFORM_WORLD, 1);
        }
        if (b.colourRow && b.colourRow <= s.m_colourTracks.size()) {
            const ModelKeyTrack track = ModelTrackOf(s, s.m_colourTracks[b.colourRow - 1]);
            // With the flag the colour follows the time of the primary sequence, otherwise the
            // track's own clock time.
            const int32_t t =
                (U32(r, 0) & STREAK_ON_SEQUENCE) ? instance->m_primary.time : ModelClockTime(track);
            uint8_t bgra[4];
            // The applied opacity is scaled from 0..255 to 0..1, so 51 gives 0.2. The four bytes
            // come out blue first and are then loaded as one colour word.
            KeyLerpColor(track, t, float(instance->m_appliedOpacity) / 255.0f, bgra);
            const uint32_t colour = LoadU32(bgra);
            GrStreakSetEmitterColor(system, b.emitter, &colour);
        }
    }
    // Several streaks can share a system, so each system is committed once, after the updates of
    // all its emitters.
    for (HandleRec* system : instance->m_streaks)
        GrStreakCommit(system);
}

// Stops the clouds of the instance and of the models linked below it, and returns the longest time
// that GrCloudStop reported, or 0 without clouds. The mark flag only decides whether the instances
// also remember the stop; the clouds are stopped either way.
float ModelInstanceStopEmitters(ModelInstance* instance, bool mark) {
    if (mark)
        instance->m_flags |= MODEL_FLAG_EMITTERS_STOPPED;
    float life = 0;
    for (const ModelCloudState& cloud : instance->m_clouds)
        life = std::max(life, GrCloudStop(cloud.cloud));
    for (ModelActionPoint& point : instance->m_actionPoints)
        for (ModelInstance* child : point.children)
            life = std::max(life, ModelInstanceStopEmitters(child, mark));
    return life;
}

float ModelStopEmitters(HModel model, bool mark) {
    return ModelInstanceStopEmitters(ModelFromHandle(model), mark);
}
