/*
 * Creates model instances, destroys them, links them to one another and answers questions about
 * them. Each creation path loads or receives a geometry and a skeleton record and ends in
 * CreateInstance, which builds the instance and wraps it in a handle; the public functions turn
 * that handle back into the instance first. Links hang child models on the parent's action points,
 * hold a reference to each child and carry opacity down the tree. A count of live instances
 * decides when unused records are purged.
 */
#include "engine/model/mdlinst.h"

#include <algorithm>
#include <cstring>

#include "base/os/win32/exe/errdump/errapi.h"
#include "base/rtl/bytes.h"
#include "base/rtl/log.h"
#include "base/rtl/str.h"
#include "engine/gr/grapi.h"
#include "engine/gr/grmodel.h"
#include "engine/model/mdlfx.h"
#include "engine/model/mdlimpostor.h"
#include "engine/model/mdlmtl.h"
#include "engine/model/mdlsound.h"

namespace {

// Raised at the end of the constructor and lowered at the end of the destructor; reaching zero
// there triggers the purge.
uint32_t s_liveInstances = 0;

void InstCopy3(float out[3], const float in[3]) {
    std::memcpy(out, in, 3 * sizeof(float));
}

// Sound key bindings: 12 bytes {u32 sound name index, u32, u32 key}, sorted by key; the
// reader checked every name index against the sound names.
constexpr uint32_t SOUND_KEY_BYTES = 12;

// Word 0 is the name index and word 2 the key. Word 2 of binding 3 lies 12 x 3 + 4 x 2 = 44 bytes
// past m_soundKeyOffset. The index is not checked here, so callers keep it below m_soundKeyCount.
uint32_t BindingWord(const ModelSkeleton& s, uint32_t i, uint32_t word) {
    return LoadU32(s.m_data.data() + s.m_soundKeyOffset + SOUND_KEY_BYTES * i + 4 * word);
}

// The skeleton's records and the instance's points run in parallel by index: the key is read from
// the record and the instance's point is handed out. Several points may share a key, and all of
// them are visited.
void ForEachMatchingPoint(ModelInstance* instance, uint32_t key, auto visit) {
    const std::vector<ModelActionPointRec>& defs = instance->m_skel->m_skel.m_actionPoints;
    for (size_t i = 0; i < defs.size() && i < instance->m_actionPoints.size(); ++i)
        if (defs[i].key == key)
            visit(instance->m_actionPoints[i]);
}

// Returns the match with the lowest index, or null when no point has the key. Linking and
// unlinking both use it, so the same key leads both to the same point.
ModelActionPoint* FirstPoint(ModelInstance* instance, uint32_t key) {
    ModelActionPoint* found = nullptr;
    ForEachMatchingPoint(instance, key, [&](ModelActionPoint& p) {
        if (!found)
            found = &p;
    });
    return found;
}

void PointPlace(const ModelInstance* instance, const ModelActionPoint& point, float position[3],
                float direction[3]) {
    // Until the flag is set the points still hold the infinities from ModelInitActionPoints, so
    // the model's own position and forward are given out in their place.
    const bool current = instance->m_flags & MODEL_FLAG_ATTACH_CURRENT;
    InstCopy3(position, current ? point.position : instance->m_position);
    InstCopy3(direction, current ? point.direction : instance->m_forward);
}

} // namespace

ModelInstance::ModelInstance(ModelGeometryFile* geometry, ModelSkeletonFile* skeleton,
                             const float position[3], uint32_t createFlags)
    : m_geom(geometry), m_skel(skeleton), m_flags(createFlags | MODEL_FLAGS_AT_CREATION) {
    // Position, forward and up have to be set before the impostor is created further down, because
    // they are passed to it.
    InstCopy3(m_position, position);
    InstCopy3(m_forward, MODEL_DEFAULT_FORWARD);
    InstCopy3(m_up, MODEL_DEFAULT_UP);
    ModelRecordAddRef(m_geom);
    ModelRecordAddRef(m_skel);
    ModelInitActionPoints(this);
    // Starts on the first sequence at its own start time. A skeleton without sequences leaves
    // m_primary at its default.
    if (!m_skel->m_skel.m_sequences.empty())
        m_primary = {0, int32_t(m_skel->m_skel.m_sequences[0].start), 0};
    const ModelSkeleton& s = m_skel->m_skel;
    if (!(createFlags & MODEL_CREATE_SKELETON_ONLY) &&
        (s.m_flags & MODEL_SKELETON_FLAG_IMPOSTORS)) {
        // Skeleton-only models never get here. The flag is set without looking at the id, so it
        // does not promise a quad: ModelImpostorGetGrModel can still return null.
        m_impostor = ModelImpostorCreate(m_geom, m_skel, m_position, m_forward[0], m_forward[1],
                                         m_forward[2], m_up, MODEL_IMPOSTOR_ANGLES,
                                         createFlags & MODEL_IMPOSTOR_CREATE_FLAG);
        m_flags |= MODEL_FLAG_IMPOSTOR;
        // Kept squared to match squared camera distances without a root: a distance of 3000 is
        // stored as 9000000.
        m_impostorDistSq = s.m_impostorDistance * s.m_impostorDistance;
    }
    ++s_liveInstances;
}

ModelInstance::~ModelInstance() {
    ModelReleaseSounds(this);
    ModelUnbuild(this);
    for (HandleRec*& texture : m_blitTex)
        if (texture)
            HandleClose(texture);
    // Gives back the reference each link took, which may destroy the child on the spot. This
    // instance is still counted then, so a child's destructor cannot bring the count to zero and
    // purge too early.
    for (ModelActionPoint& point : m_actionPoints)
        for (ModelInstance* child : point.children)
            ModelDropChild(child);
    m_actionPoints.clear();
    // Called for models that never had an impostor as well, so it has to accept the id such a
    // model carries.
    ModelImpostorDestroy(m_impostor);
    ModelRecordRelease(m_geom, false);
    ModelRecordRelease(m_skel, false);
    // Comes after both records are released, so that the purge can find this instance's own
    // records unused.
    if (!--s_liveInstances && !ModelGetKeepCache())
        ModelPurgeUnused();
}

// Stores the requested opacity and passes it to children that follow their parent. An unchanged
// value stops the walk here, which works because linking already gave each following child the
// parent's value. The member is set before the recursion, so the walk also ends if it comes back
// to this instance.
void ModelInstance::SetOpacity(uint8_t opacity) {
    if (!IsLoaded() || opacity == m_opacity)
        return;
    m_opacity = opacity;
    m_flags |= MODEL_FLAG_DIRTY | MODEL_FLAG_OPACITY_CHANGED;
    for (ModelActionPoint& point : m_actionPoints)
        for (ModelInstance* child : point.children)
            if (child->m_flags & MODEL_FLAG_FOLLOW_OPACITY)
                child->SetOpacity(opacity);
}

void ModelInstance::SetAppliedOpacity(uint8_t opacity) {
    // Read before the new value is stored. Materials are bound again only when the model crosses
    // between opaque and not opaque: going from opaque to 200 rebinds them, going from 200 to 100
    // just passes the number on.
    const bool wasOpaque = m_appliedOpacity == MODEL_OPAQUE;
    m_appliedOpacity = opacity;
    m_flags |= MODEL_FLAG_DIRTY | MODEL_FLAG_OPACITY_CHANGED;
    if (m_grModel)
        GrModelSetOpacity(m_grModel, opacity);
    if (!m_grModel || wasOpaque == (opacity == MODEL_OPAQUE))
        return;
    ModelRebindMaterials(this);
}

// Sizes the instance's points to match the skeleton's records and marks each as not yet placed
// with infinities. Old points are thrown away together with their child lists, and those children
// are not released, so this has to run before anything is linked.
void ModelInitActionPoints(ModelInstance* instance) {
    const float far = std::numeric_limits<float>::infinity();
    const std::vector<ModelActionPointRec>& defs = instance->m_skel->m_skel.m_actionPoints;
    instance->m_actionPoints.assign(defs.size(), ModelActionPoint{});
    for (size_t i = 0; i < defs.size(); ++i) {
        ModelActionPoint& p = instance->m_actionPoints[i];
        std::fill(p.position, p.position + 3, far);
        std::fill(p.direction, p.direction + 3, far);
        p.key = defs[i].key;
    }
}

// Ends the child's side of a link: the flags go first, then the reference taken by
// ModelLinkInstance. The child may no longer exist on return. Removing it from the point's list
// and lowering m_linkCount is up to the caller.
void ModelDropChild(ModelInstance* child) {
    child->m_flags &=
        ~(MODEL_FLAG_LINKED | MODEL_FLAG_UNLINK_WHEN_DONE | MODEL_FLAG_NOT_DRAWN_BY_PARENT |
          MODEL_FLAG_FOLLOW_SEQUENCE | MODEL_FLAG_FOLLOW_OPACITY);
    child->m_flags |= MODEL_FLAG_DIRTY;
    child->Release();
}

ModelInstance* ModelFromHandle(HModel model) {
    ModelInstance* instance = HandleLookupAs<ModelInstance>(model, MODEL_HANDLE_KEY);
    // A handle that does not lead to a model trips this assertion, which is why the callers use
    // the result without a check.
    ASSERTMSG(instance, "iModel");
    return instance;
}

uint32_t ModelLiveInstanceCount() {
    return s_liveInstances;
}

namespace {

// The file the load left open is closed only after the build.
HModel CreateInstance(ModelGeometryFile* geometry, ModelSkeletonFile* skeleton,
                      const float position[3], uint32_t flags, const HGrTexture* blitTextures,
                      HFile file) {
    // Only bits in MODEL_CREATE_FLAGS reach the instance, so a creation call cannot switch on
    // other state bits.
    ModelInstance* instance =
        new ModelInstance(geometry, skeleton, position, flags & MODEL_CREATE_FLAGS);
    // Duplicated, so the instance has handles of its own to close in its destructor and the caller
    // keeps theirs. They have to be in place before ModelBuild; empty slots are passed over.
    if (blitTextures)
        for (uint32_t i = 0; i < MODEL_NUM_TEX_BLITIDS; ++i)
            if (blitTextures[i])
                instance->m_blitTex[i] = HandleDuplicate(blitTextures[i]);
    ModelBuild(instance);
    if (file)
        HandleClose(file);
    return HandleCreate(instance, "HModel", MODEL_HANDLE_KEY);
}

} // namespace

// For records that are already in memory. The instance takes references of its own, so the
// caller's are not used up, and there is no file to close.
HModel ModelCreateFromRecords(ModelGeometryFile* geometry, ModelSkeletonFile* skeleton,
                              const float position[3], uint32_t flags) {
    return CreateInstance(geometry, skeleton, position, flags, nullptr, nullptr);
}

HModel ModelCreate(const char16_t* fileName, const float position[3], uint32_t flags,
                   const HGrTexture* blitTextures) {
    ASSERT(fileName);
    ModelGeometryFile* geometry = nullptr;
    ModelSkeletonFile* skeleton = nullptr;
    HFile file = nullptr;
    // The constructor reads through both records without a check, so the load has to deliver both.
    // Whether the model is usable is asked later through ModelIsLoaded.
    ModelFileLoad(fileName, &geometry, &skeleton, &file);
    return CreateInstance(geometry, skeleton, position, flags, blitTextures, file);
}

HModel ModelCreateFromSkeleton(const char16_t* skelFileName, const float position[3],
                               uint32_t flags, const HGrTexture* blitTextures) {
    ASSERT(skelFileName);
    ModelSkeletonFile* loaded = nullptr;
    HFile file = nullptr;
    ModelFileLoad(skelFileName, nullptr, &loaded, &file);
    // A private geometry and a copy of the skeleton let this model be changed without touching
    // records that others share. The added flag keeps the constructor from making an impostor.
    return CreateInstance(ModelGeometryCreatePrivate(), ModelSkeletonCopy(loaded), position,
                          flags | MODEL_CREATE_SKELETON_ONLY, blitTextures, file);
}

HModel ModelCreateFromFile(const char16_t* fileName, const float position[3]) {
    return ModelCreate(fileName, position, 0, nullptr);
}

bool ModelIsLoaded(HModel model) {
    return ModelFromHandle(model)->IsLoaded();
}

void ModelGetFileName(HModel model, uint32_t chars, char16_t* buffer) {
    ASSERT(buffer && chars);
    StrCopy(buffer, ModelFromHandle(model)->m_skel->m_name.c_str(), chars);
}

uint32_t ModelGetFileFlags(HModel model) {
    return ModelFromHandle(model)->m_geom->m_geo.m_fileFlags;
}

uint32_t ModelGetClassFlags(HModel model) {
    return ModelFromHandle(model)->m_skel->m_skel.m_classFlags;
}

float ModelGetClassScale(HModel model) {
    const float scale = ModelFromHandle(model)->m_skel->m_skel.m_scale;
    // A stored scale of 0 is read as 1, so that multiplying by the result does not shrink the
    // model to nothing.
    return scale == 0 ? 1.0f : scale;
}

void ModelGetBoundingCylinder(HModel model, uint32_t index, float* radius, float* top,
                              float* bottom) {
    ASSERT(index < MDL_CYLINDER_SLOTS);
    const ModelCylinder& c = ModelFromHandle(model)->m_skel->m_skel.m_cylinders[index];
    *radius = c.radius;
    *top = c.top;
    *bottom = c.bottom;
}

uint32_t ModelGetAttachKey(HModel model) {
    return ModelFromHandle(model)->m_skel->m_skel.m_attachKey;
}

// Adds one entry per action point, so a key shared by two points appears twice. What the vector
// already holds is kept.
void ModelGetAttachKeys(HModel model, std::vector<uint32_t>* keys) {
    for (const ModelActionPointRec& p : ModelFromHandle(model)->m_skel->m_skel.m_actionPoints)
        keys->push_back(p.key);
}

// Adds three floats for each matching point, so two matches lengthen the vector by six. A model
// that is not loaded adds nothing, and directions may be null.
void ModelGetAttachPoints(HModel model, uint32_t key, std::vector<float>* positions,
                          std::vector<float>* directions) {
    ModelInstance* instance = ModelFromHandle(model);
    if (!instance->IsLoaded())
        return;
    ForEachMatchingPoint(instance, key, [&](ModelActionPoint& p) {
        float position[3], direction[3];
        PointPlace(instance, p, position, direction);
        positions->insert(positions->end(), position, position + 3);
        if (directions)
            directions->insert(directions->end(), direction, direction + 3);
    });
}

bool ModelHasAttachPositions(HModel model) {
    return ModelFromHandle(model)->m_flags & MODEL_FLAG_ATTACH_CURRENT;
}

// Answers only for the centre kind, and only if exactly one point carries the anchor key. With
// none or several it returns false and leaves both outputs as they were.
bool ModelGetAnchorPoint(HModel model, uint32_t kind, float position[3], float* radius) {
    ASSERT(radius);
    ModelInstance* instance = ModelFromHandle(model);
    if (kind != MODEL_ANCHOR_KIND_CENTER)
        return false;
    uint32_t count = 0;
    ModelActionPoint* anchor = nullptr;
    ForEachMatchingPoint(instance, MODEL_ANCHOR_KEY, [&](ModelActionPoint& p) {
        ++count;
        anchor = &p;
    });
    if (count != 1)
        return false;
    // PointPlace always writes a direction; it is not needed here and is dropped.
    float direction[3];
    PointPlace(instance, *anchor, position, direction);
    *radius = instance->m_skel->m_skel.m_cylinders[2].radius;
    return true;
}

void ModelGetSoundFiles(HModel model, uint32_t key, std::vector<std::u16string>* names) {
    const ModelSkeletonFile* skel = ModelFromHandle(model)->m_skel;
    const ModelSkeleton& s = skel->m_skel;
    constexpr uint32_t NAME = 0, KEY = 2;
    uint32_t lo = 0, hi = s.m_soundKeyCount;
    // Finds the first binding whose key is not below the one wanted, relying on the sort by key.
    // With keys 3, 7, 7, 9 and key 7, hi goes 4, 2, 1 and then lo becomes 1; the loop below adds
    // entries 1 and 2. No bindings or no match adds nothing.
    while (lo < hi) {
        const uint32_t mid = (lo + hi) / 2;
        if (BindingWord(s, mid, KEY) < key)
            lo = mid + 1;
        else
            hi = mid;
    }
    for (uint32_t i = lo; i < s.m_soundKeyCount && BindingWord(s, i, KEY) == key; ++i)
        names->push_back(skel->m_soundPaths[BindingWord(s, i, NAME)]);
}

// Either output may be null if it is not wanted. Handles given out are duplicates that the caller
// has to close; an empty slot gives null.
void ModelGetBlitTexture(HModel model, uint32_t slot, HGrTexture* instanceTexture,
                         HGrTexture* fileTexture) {
    ASSERT(slot < MODEL_NUM_TEX_BLITIDS);
    ModelInstance* instance = ModelFromHandle(model);
    HandleRec* second = instance->m_geom->m_slotTexs2[slot];
    if (instanceTexture)
        *instanceTexture =
            instance->m_blitTex[slot] ? HandleDuplicate(instance->m_blitTex[slot]) : nullptr;
    if (fileTexture)
        *fileTexture = second ? HandleDuplicate(second) : nullptr;
}

void ModelSetOpacity(HModel model, uint32_t opacity) {
    // The cast keeps the low eight bits, so 256 would arrive as 0; callers stay within 0 to 255.
    ModelFromHandle(model)->SetOpacity(uint8_t(opacity));
}

uint32_t ModelGetOpacity(HModel model) {
    return ModelFromHandle(model)->m_opacity;
}

void ModelSetDrawGroup(HModel model, uint32_t group) {
    ModelInstance* instance = ModelFromHandle(model);
    for (HandleRec* gr : {instance->m_grModel, instance->m_grEffectModel})
        if (gr)
            GrModelSetLayer(gr, group);
}

void ModelLink(HModel parentModel, uint32_t key, HModel childModel, uint32_t linkFlags) {
    ModelLinkInstance(ModelFromHandle(parentModel), key, ModelFromHandle(childModel), linkFlags);
}

bool ModelLinkInstance(ModelInstance* parent, uint32_t key, ModelInstance* child,
                       uint32_t linkFlags) {
    // A child hangs on one parent at a time. This and the checks below return before anything is
    // changed, so a refused link leaves both models as they were.
    if (child->m_flags & MODEL_FLAG_LINKED) {
        LogMsgA(2, "ModelLink(): Trying to link model that is already linked");
        return false;
    }
    ModelActionPoint* point = FirstPoint(parent, key);
    if (!point)
        return false;
    // Content's event models reach this with files that failed to load: refused, not fatal.
    if ((linkFlags & MODEL_LINK_REQUIRE_LOADED) && !child->IsLoaded()) {
        LogMsgA(2, "Model %S: invalid model file cannot be linked",
                ModelNameForLog(child->m_skel->m_name.c_str()).c_str());
        return false;
    }
    if (point->children.empty())
        point->children.reserve(MODEL_LINK_GROWTH);
    point->children.push_back(child);
    child->m_flags |= MODEL_FLAG_LINKED;
    if (linkFlags & MODEL_LINK_REQUIRE_LOADED)
        child->m_flags |= MODEL_FLAG_UNLINK_WHEN_DONE;
    ++parent->m_linkCount;
    // The reference belongs to the link and is given back by ModelDropChild, on unlinking or when
    // the parent is destroyed.
    child->AddRef();
    if (linkFlags & MODEL_LINK_FLAG_4)
        child->m_flags |= MODEL_FLAG_LINK_4;
    // The child takes the parent's opacity at once. Otherwise the two could differ until the next
    // change, since SetOpacity does nothing when the parent's value stays the same.
    if (!(linkFlags & MODEL_LINK_OWN_OPACITY)) {
        child->m_flags |= MODEL_FLAG_FOLLOW_OPACITY;
        child->SetOpacity(uint8_t(parent->m_opacity));
    }
    // Sequences that follow the parent come with the sequence player.
    if (!(linkFlags & MODEL_LINK_OWN_SEQUENCE))
        child->m_flags |= MODEL_FLAG_FOLLOW_SEQUENCE;
    if (linkFlags & MODEL_LINK_NOT_DRAWN)
        child->m_flags |= MODEL_FLAG_NOT_DRAWN_BY_PARENT;
    parent->m_flags |= MODEL_FLAG_DIRTY;
    if (parent->m_flags & MODEL_CREATE_TOP_DETAIL)
        child->m_flags |= MODEL_CREATE_TOP_DETAIL;
    ModelBindEmitters(parent, child, true);
    return true;
}

void ModelUnlink(HModel parentModel, uint32_t key, HModel childModel) {
    ModelUnlinkInstance(ModelFromHandle(parentModel), key, ModelFromHandle(childModel));
}

// Takes the key the link was made with, since only the first point with that key is searched. A
// child that is not linked, or not found there, is left alone without a message.
void ModelUnlinkInstance(ModelInstance* parent, uint32_t key, ModelInstance* child) {
    if (!(child->m_flags & MODEL_FLAG_LINKED))
        return;
    ModelActionPoint* point = FirstPoint(parent, key);
    if (!point)
        return;
    auto it = std::find(point->children.begin(), point->children.end(), child);
    if (it == point->children.end())
        return;
    point->children.erase(it);
    --parent->m_linkCount;
    // The emitters are unbound while the child is sure to exist; ModelDropChild comes last because
    // it may free it.
    ModelBindEmitters(parent, child, false);
    ModelDropChild(child);
}

// Closes just this handle. A link's own reference to the model is not touched here.
void ModelClose(HModel model) {
    HandleClose(model);
}
