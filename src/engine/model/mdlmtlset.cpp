// Material sets: one graphics material per file material for one combination of effects,
// blit textures and build flags, shared through the geometry record's list. A released set
// moves to the front of that list (found first next time) and, once nobody holds it, waits on
// the module's unused list for 10 s of cache clock before it is freed.
#include <algorithm>
#include <list>

#include "base/os/win32/exe/errdump/errapi.h"
#include "engine/gr/grmaterial.h"
#include "engine/gr/grmodel.h"
#include "engine/model/mdlfx.h"
#include "engine/model/mdlinst.h"
#include "engine/model/mdlmtl.h"

// ModelMaterialSetGet reuses a set from the geometry record when effect word, texture key and
// build flags all agree, and otherwise has NewSet translate every material. A set whose count
// falls to zero stays in its owner's list while it also waits in s_unusedSets, so a later lookup
// can revive it. Bind swaps the set an instance holds together with the result flags it
// contributed, and ModelRebindMaterials then hands the materials to the graphics model. Within a
// set, mtls and named share one index, layered materials before binary ones, while constFirst and
// constEnd count binary materials only.
struct ModelMaterialSet {
    int32_t word = 0;
    HandleRec* key[MODEL_BLIT_SLOTS] = {};
    uint32_t buildFlags = 0;
    // Filled while the materials are translated; Bind copies these bits into the holder's flags
    // and takes them out again when the set is replaced.
    uint32_t resultFlags = 0;
    std::vector<HandleRec*> mtls;
    std::vector<uint32_t> constFirst, constEnd; // per binary material, into `constants`
    std::vector<uint32_t> constants;            // animated-constant indices
    // Per material, its effect entry's named constants (copied: the table may be reloaded).
    std::vector<std::vector<ModelNamedConstant>> named;
    // A new set starts out held by the caller that asked for it.
    int32_t refCount = 1;
    uint32_t releaseTime = 0;
    ModelGeometryFile* owner = nullptr;
    // Points into s_unusedSets only while refCount is zero.
    std::list<ModelMaterialSet*>::iterator unusedLink;
};

namespace {

constexpr uint32_t INSTANCE_MATERIALS_READY = 0x20;
constexpr uint32_t INSTANCE_FLAG_40 = 0x40;
constexpr uint32_t INSTANCE_FLAG_80 = 0x80;
constexpr uint32_t INSTANCE_FLAG_100 = 0x100;

// Releases append with the current clock, so release times rise from front to back and expiry
// needs to look only at the front.
std::list<ModelMaterialSet*> s_unusedSets; // oldest first
uint32_t s_cacheClock = 0;
uint32_t s_liveSets = 0;

uint32_t BuildFlags(uint32_t instanceFlags) {
    uint32_t flags = 0;
    // Background building is left out when the instance wants its materials ready or while the
    // forced depth is nonzero. Build flags are part of the key, so such a request does not match a
    // set built in the background.
    if (!(instanceFlags & INSTANCE_MATERIALS_READY) && !ModelForceMaterialsDepth())
        flags |= MODEL_MTL_BUILD_BACKGROUND;
    if (instanceFlags & INSTANCE_FLAG_40)
        flags |= MODEL_MTL_BUILD_1000;
    if (instanceFlags & INSTANCE_FLAG_80)
        flags |= MODEL_MTL_BUILD_100;
    if (instanceFlags & INSTANCE_FLAG_100)
        flags |= MODEL_MTL_BUILD_800;
    return flags;
}

bool Matches(const ModelMaterialSet* set, int32_t word, HandleRec* const key[MODEL_BLIT_SLOTS],
             uint32_t buildFlags) {
    // Blit textures are compared by handle pointer, slot by slot; the same textures in different
    // slots make a different key.
    return set->word == word && set->buildFlags == buildFlags &&
           std::equal(set->key, set->key + MODEL_BLIT_SLOTS, key);
}

void FreeSet(ModelMaterialSet* set) {
    // The set must be waiting in s_unusedSets, because its link is erased below; a set still in
    // use has no valid link.
    ASSERTMSG(!set->refCount, "!refCount");
    for (HandleRec* material : set->mtls)
        HandleCloseIfOpen(material);
    // The set leaves both lists before it is deleted, or one of them would keep a dangling
    // pointer.
    s_unusedSets.erase(set->unusedLink);
    set->owner->m_lMtls.remove(set);
    --s_liveSets;
    delete set;
}

// Animated constants a binary material's set follows: those of kind 4 of its effect entry
// (relative to its first constant; past the geometry's constants left out for the translucent
// set, else 0), or without an entry its own range (none for the translucent set).
void FillConstants(const ModelGeometry& g, int32_t word, const ModelEffectTable& table,
                   const std::vector<std::optional<ModelEffectBinary>>& entries,
                   ModelMaterialSet* set) {
    // The sum over all binary materials is the bound for the constant indices taken from effect
    // entries.
    uint32_t total = 0;
    for (const ModelBinaryMaterialRec& r : g.m_binaryMaterials)
        total += r.constantCount;
    const bool translucent = word == MODEL_EFFECT_TRANSLUCENT;
    for (size_t b = 0; b < g.m_binaryMaterials.size(); ++b) {
        const ModelBinaryMaterialRec& r = g.m_binaryMaterials[b];
        // Each binary material owns a half-open range of the shared array. If the first adds 2
        // indices and the second 3, their ranges are 0 to 2 and 2 to 5; one that adds nothing gets
        // an empty range.
        set->constFirst.push_back(uint32_t(set->constants.size()));
        if (const std::optional<ModelEffectBinary>& e = entries[b]) {
            for (uint32_t c = 0; c < e->constantCount; ++c) {
                if (ModelEffectArrayValue(table, e->constantKinds, c) !=
                    MDL_EFFECT_CONSTANT_ANIMATED)
                    continue;
                // The sum is made in 64 bits so that a large table value cannot wrap round to a
                // valid index. With 10 constants in all and a first constant of 4, value 3 gives
                // index 7, while value 8 gives 12 and counts as past the end.
                const uint64_t index =
                    uint64_t(r.firstConstant) + ModelEffectArrayValue(table, e->constantValues, c);
                if (index < total)
                    set->constants.push_back(uint32_t(index));
                else if (!translucent)
                    set->constants.push_back(0);
            }
        } else if (!translucent) {
            for (uint32_t c = 0; c < r.constantCount; ++c)
                set->constants.push_back(r.firstConstant + c);
        }
        set->constEnd.push_back(uint32_t(set->constants.size()));
    }
}

std::vector<ModelNamedConstant> NamedConstants(const ModelEffectTable& table,
                                               const ModelEffectBinary& e) {
    std::vector<ModelNamedConstant> named;
    for (uint32_t c = 0; c < e.constantCount; ++c) {
        // The kind, name and value arrays run in parallel over c. For this kind the value entry is
        // passed on to look up the constant's value, not added to a first constant as in
        // FillConstants.
        if (ModelEffectArrayValue(table, e.constantKinds, c) != MDL_EFFECT_CONSTANT_NAMED)
            continue;
        ModelNamedConstant n;
        n.name = ModelEffectConstantName(table, ModelEffectArrayValue(table, e.constantNames, c));
        ModelEffectConstantValue(table, ModelEffectArrayValue(table, e.constantValues, c), n.value);
        named.push_back(n);
    }
    return named;
}

ModelMaterialSet* NewSet(ModelGeometryFile* g, int32_t word, HandleRec* const key[MODEL_BLIT_SLOTS],
                         uint32_t transformBase, uint32_t buildFlags) {
    ModelMaterialSet* set = new ModelMaterialSet;
    ++s_liveSets;
    set->word = word;
    set->owner = g;
    std::copy(key, key + MODEL_BLIT_SLOTS, set->key);
    set->buildFlags = buildFlags;
    set->unusedLink = s_unusedSets.end();
    const ModelGeometry& geo = g->m_geo;
    // The mip view textures are loaded the first time a set needs them and kept on the geometry
    // record for later sets.
    if (word == MODEL_EFFECT_WORD_MIP_VIEW && g->m_mipViewTexs.empty())
        for (const std::u16string& name : g->m_texNames)
            g->m_mipViewTexs.push_back(ModelMipViewTextureLoad(g->m_name.c_str(), name));
    const uint32_t layered = uint32_t(geo.m_materials.size());
    const uint32_t count = layered + uint32_t(geo.m_binaryMaterials.size());
    const ModelEffectTable& table = ModelGeometryEffectTable(g);
    std::vector<std::optional<ModelEffectBinary>> entries(geo.m_binaryMaterials.size());
    set->named.resize(count);
    for (uint32_t i = 0; i < count; ++i) {
        // With 2 layered and 3 binary materials, i = 3 is the second binary one and uses
        // entries[1]. Layered materials have no effect entry and pass null.
        std::optional<ModelEffectBinary>* entry = i < layered ? nullptr : &entries[i - layered];
        set->mtls.push_back(ModelMtlTranslate(g, i, word, key, transformBase, buildFlags,
                                              &set->resultFlags, entry));
        if (entry && *entry)
            set->named[i] = NamedConstants(table, **entry);
    }
    if (word == MODEL_EFFECT_TRANSLUCENT)
        set->resultFlags |= MODEL_MTL_RESULT_TRANSLUCENT;
    // This has to wait until the loop above has filled in the effect entries.
    FillConstants(geo, word, table, entries, set);
    g->m_lMtls.push_back(set);
    return set;
}

void Bind(ModelGeometryFile* g, ModelMaterialSet* found, ModelMaterialSet** set, uint32_t* flags) {
    if (*set) {
        *flags &= ~(*set)->resultFlags;
        // The found set already carries its new reference here. If it is the very set being
        // replaced, its count goes from 1 to 2 and back to 1, so it never reaches the unused list.
        ModelMaterialSetRelease(g, *set);
    }
    *set = found;
    *flags |= found->resultFlags;
}

} // namespace

void ModelMaterialSetGet(ModelGeometryFile* g, int32_t word,
                         HandleRec* const blit[MODEL_BLIT_SLOTS], uint32_t transformBase,
                         ModelMaterialSet** set, uint32_t* flags) {
    if (!ModelMtlBuiltinsReady())
        ModelMtlBuiltinsInit();
    HandleRec* const none[MODEL_BLIT_SLOTS] = {};
    HandleRec* const* key = blit ? blit : none;
    // Read before Bind changes the caller's flags, so the key depends on what the caller passed
    // in.
    const uint32_t buildFlags = BuildFlags(*flags);
    for (ModelMaterialSet* candidate : g->m_lMtls) {
        if (!Matches(candidate, word, key, buildFlags))
            continue;
        // A count of zero before the increment means the set was waiting to be freed, so it is
        // taken off the unused list.
        if (!candidate->refCount++) {
            s_unusedSets.erase(candidate->unusedLink);
            candidate->unusedLink = s_unusedSets.end();
        }
        Bind(g, candidate, set, flags);
        // Leaves the loop at once, as Bind may have reordered the list being walked.
        return;
    }
    Bind(g, NewSet(g, word, key, transformBase, buildFlags), set, flags);
}

void ModelMaterialSetRelease(ModelGeometryFile* g, ModelMaterialSet* set) {
    ASSERTMSG(set->refCount > 0, "mtl->refCount");
    auto it = std::find(g->m_lMtls.begin(), g->m_lMtls.end(), set);
    ASSERTMSG(it != g->m_lMtls.end(), "m_lMtls.IsLinked(mtl)");
    g->m_lMtls.splice(g->m_lMtls.begin(), g->m_lMtls, it);
    // Other holders remain, so the set does not start to age.
    if (--set->refCount)
        return;
    set->releaseTime = s_cacheClock;
    set->unusedLink = s_unusedSets.insert(s_unusedSets.end(), set);
}

HandleRec* ModelMaterialSetMaterial(const ModelMaterialSet* set, uint32_t index) {
    // A null set or an index past the end gives null, so callers need not check first.
    return set && index < set->mtls.size() ? set->mtls[index] : nullptr;
}

const std::vector<ModelNamedConstant>* ModelMaterialSetNamedConstants(const ModelMaterialSet* set,
                                                                      uint32_t index) {
    // The pointer leads into the set itself and is good only as long as the set lives.
    return set && index < set->named.size() ? &set->named[index] : nullptr;
}

uint32_t ModelMaterialSetResultFlags(const ModelMaterialSet* set) {
    return set ? set->resultFlags : 0;
}

const std::vector<uint32_t>& ModelMaterialSetConstants(const ModelMaterialSet* set, uint32_t binary,
                                                       uint32_t* first, uint32_t* end) {
    // The index counts binary materials from zero, without the layered ones before them. The whole
    // array is returned, and the caller reads from first up to but not including end.
    ASSERT(binary < set->constFirst.size());
    *first = set->constFirst[binary];
    *end = set->constEnd[binary];
    return set->constants;
}

void ModelMaterialSetsExpire(uint32_t ticks) {
    // For example, 0x7FFFFFF0 plus 0x20 is 0x80000010, negative as a signed number. Emptying the
    // list along with the reset leaves no waiting set with a release time ahead of the new clock.
    const uint32_t sum = s_cacheClock + ticks;
    // The clock is a signed count: past its top it starts again and the waiting sets go.
    if (int32_t(sum) < 0) {
        s_cacheClock = 0;
        ModelMaterialSetsFreeUnused();
        return;
    }
    s_cacheClock = sum;
    // A set released at clock 500 goes once the clock reaches 500 plus MODEL_MTL_EXPIRE_TICKS; the
    // first one still too young ends the loop.
    while (!s_unusedSets.empty() &&
           s_cacheClock - s_unusedSets.front()->releaseTime >= MODEL_MTL_EXPIRE_TICKS)
        FreeSet(s_unusedSets.front());
}

void ModelMaterialSetsFreeUnused() {
    while (!s_unusedSets.empty())
        FreeSet(s_unusedSets.front());
}

void ModelMaterialSetsDestroy(ModelGeometryFile* g) {
    // FreeSet unlinks the set from this list, which ends the loop. Every holder must have released
    // its set before this call.
    while (!g->m_lMtls.empty())
        FreeSet(g->m_lMtls.front());
}

uint32_t ModelMaterialSetCount() {
    // Sets waiting on the unused list are counted too.
    return s_liveSets;
}

void ModelMaterialSetsResetClockForTest() {
    s_cacheClock = 0;
}

void ModelRebindMaterials(ModelInstance* instance) {
    instance->m_flags |= MODEL_FLAG_DIRTY;
    if (!instance->m_grModel || !instance->IsLoaded())
        return;
    // Forced opaque wins over the applied opacity, so a partly faded instance still draws with its
    // opaque set.
    const bool opaque = instance->m_appliedOpacity == MODEL_OPAQUE ||
                        (instance->m_flags & MODEL_FLAG_FORCED_OPAQUE);
    ModelMaterialSet* set = opaque ? instance->m_iOpaqueMtls : instance->m_mtlTranslucent;
    // Geosets and cloths follow the opacity; clouds, lightning and streaks keep theirs.
    const ModelGeometry& g = instance->m_geom->m_geo;
    const std::vector<uint32_t> materials = ModelComponentMaterials(g);
    const size_t cloths = g.m_geoHdrs.size() + g.m_clouds.size();
    // With 2 geosets, 1 cloud and 1 cloth, submodels 0, 1 and 3 get a new material and the cloud
    // at 2 is passed over.
    for (uint32_t i = 0; i < cloths + g.m_cloths.offsets.size() && i < materials.size(); ++i)
        if (i < g.m_geoHdrs.size() || i >= cloths)
            GrModelSetMaterial(instance->m_grModel, i, ModelMaterialSetMaterial(set, materials[i]));
}

void ModelRebuildOpaqueSet(ModelInstance* instance, int32_t word) {
    // The instance's own flags are passed, so the new set's result flags replace those of the old
    // one before the rebind.
    ModelMaterialSetGet(instance->m_geom, word, instance->m_blitTex, ModelTransformBase(instance),
                        &instance->m_iOpaqueMtls, &instance->m_flags);
    ModelRebindMaterials(instance);
}
