// Plain composites (a model file with linked item models) and monster composites (a creature
// model with its class's skin, hue shift and scale). Both use the base behaviour unchanged.
#include "base/file/fileapi.h"
#include "base/os/win32/exe/errdump/errapi.h"
#include "base/rtl/log.h"
#include "engine/gr/grapi.h"
#include "hv/char/cli/charcliapi.h"
#include "hv/composite/cpsapi.h"
#include "hv/composite/cpsint.h"
#include "hv/composite/data/cpsdata.h"
#include "hv/mission/cli/mscliapi.h"

namespace {

constexpr uint32_t AGENT_FLAG_COMPOSITE = 0x4;  // word 4: the model is built from composite ids
constexpr uint32_t AGENT_FLAG_VARIANT = 0x8000; // word 4: the variant model
constexpr uint32_t MODEL_FLAG_VARIANT = 4;
constexpr uint32_t MODEL_VARIABLE_VARIANT = 0xD0997AE3;
constexpr unsigned APPEARANCE_FLAGS = 4;
constexpr unsigned CLASS_MODEL_FILE = 0;
constexpr unsigned CLASS_SKIN_FILE = 1;
constexpr unsigned AGENT_COMPOSITE_IDS = 8;
constexpr uint32_t MONSTER_SCALE_UNIT = 100;
// The look byte is signed and multiplied by this step: 50 gives 3.14 and -50 gives -3.14.
constexpr float HUE_STEP = 0.0628f;
constexpr float SATURATION_STEP = 0.01f;

// An agent without an appearance record reads as having no flags, so callers need no null check.
uint32_t AgentFlags(uint32_t agent) {
    const CharCliAppearance* appearance = CharCliAgentGetAppearance(agent);
    return appearance ? appearance->words[APPEARANCE_FLAGS] : 0;
}

// The agent's composite ids when its record asks for them; at most eight.
unsigned AgentCompositeIds(uint32_t agent, uint32_t ids[AGENT_COMPOSITE_IDS]) {
    if (!(AgentFlags(agent) & AGENT_FLAG_COMPOSITE))
        return 0;
    unsigned count = 0;
    uint32_t iterator = 0;
    uint32_t id = 0;
    while (CharCliCharacterEnumCompositeData(agent, &iterator, &id)) {
        ids[count++] = id;
        // The test follows the store, so the eighth id is kept and the loop ends before a ninth
        // could be written past the array.
        if (count == AGENT_COMPOSITE_IDS) {
            LogMsgA(1,
                    "CharCliCharacterEnumCompositeData() returned more than %u composite ids "
                    "and the model geometry was truncated.",
                    AGENT_COMPOSITE_IDS - 1);
            break;
        }
    }
    return count;
}

// Returns null when the id has no path or the skeleton does not load; both creators then fall back
// to the plain model file.
HModel SkeletonWithGeometry(uint32_t fileId, const float position[3], uint32_t flags,
                            const HGrTexture* textures, uint32_t count, const uint32_t* ids) {
    char16_t path[FILE_ID_PATH_CHARS];
    if (!CompositeDataFilePath(fileId, path, FILE_ID_PATH_CHARS))
        return nullptr;
    HModel model = ModelCreateFromSkeleton(path, position, flags, textures);
    if (model)
        ModelSetGeometryIds(model, count, ids, nullptr);
    return model;
}

// A composite whose model failed to load still gets a handle, so later code has to allow for a
// null m_model.
HandleRec* Finish(CCompositeBase* composite, HModel* outModel) {
    if (composite->m_model)
        ModelSetDrawGroup(composite->m_model, 1);
    else
        LogMsgA(2, "Composite: the model did not load; the composite has none");
    return CompositeMakeHandle(composite, "HComposite", outModel);
}

// Byte 0 is the lowest. The result is signed, so 0xF6 reads as -10 and shifts the other way.
int8_t LookByte(uint32_t look, unsigned index) {
    return int8_t(uint8_t(look >> (8 * index)));
}

// Steps 6-8 of a monster model: the class's skin is shifted once and shared through the cache.
void ShiftSkin(HModel model, uint32_t classId, uint32_t modelFile, uint32_t look,
               bool hasSkinFile) {
    // Only the low three bytes count; the top byte is the scale, so 0x96000000 asks for no shift.
    const bool hueShift = (look & 0xFFFFFF) != 0;
    if (!hueShift && !hasSkinFile)
        return;
    HGrTexture skin = nullptr;
    HGrTexture fileSkin = nullptr;
    // Two handles come back. The file skin is not needed and is closed at once, while the other is
    // kept until the cache takes it.
    ModelGetBlitTexture(model, COMPOSITE_BLIT_SKIN, &skin, &fileSkin);
    HandleCloseIfOpen(fileSkin);
    if (hueShift) {
        // The texture is changed in place, so the model already built with it shows the result.
        // For look 0x6400000A the hue argument is 10 x 0.0628 = 0.628 and both following factors
        // stay 1.0.
        if (skin)
            GrTextureAdjust(skin, 0.0f, 1.0f, float(LookByte(look, 0)) * HUE_STEP,
                            1.0f + float(LookByte(look, 1)) * SATURATION_STEP,
                            1.0f + float(LookByte(look, 2)) * SATURATION_STEP);
        else
            LogMsgA(2,
                    "Monster class %u specifies a hue shift but model does not use "
                    "MODEL_TEX_BLITID_SKIN.  FileId=%x.",
                    classId, modelFile);
    }
    // The reference passes to the cache, so it must not be closed here. A skin from a file is
    // cached even when no shift was asked for.
    if (skin)
        CompositeSkinCacheAdd(classId, skin);
}

} // namespace

// A geometry file makes the model a skeleton with that one geometry; without one, or if that
// attempt fails, the model file is loaded directly.
HandleRec* CompositeCreateFromFile(uint32_t modelFileId, uint32_t geometryFileId,
                                   const float position[3], HModel* outModel, float* outScale) {
    auto* composite = new CCompositeBase;
    if (geometryFileId)
        composite->m_model =
            SkeletonWithGeometry(modelFileId, position, 0, nullptr, 1, &geometryFileId);
    if (!composite->m_model)
        composite->m_model = CompositeModelFromFile(modelFileId, position, 0, nullptr);
    // Plain composites report 1.0 whether or not the model loaded.
    if (outScale)
        *outScale = 1.0f;
    return Finish(composite, outModel);
}

// Builds the model alone, without a composite and without the look's scale, which
// CompositeMonsterCreate adds. The caller owns the result, which is null if no model could be
// loaded.
HModel CompositeMonsterModelCreate(uint32_t agent, uint32_t classId, const float position[3]) {
    const uint32_t look = CharCliAgentGetLook(agent);
    const CharCliAppearance* appearance = CharCliClassGetAppearance(classId);
    const uint32_t modelFile = appearance ? appearance->words[CLASS_MODEL_FILE] : 0;
    const uint32_t skinFile = appearance ? appearance->words[CLASS_SKIN_FILE] : 0;
    HGrTexture textures[MODEL_NUM_TEX_BLITIDS] = {};
    // A cached skin takes priority over the class's skin file because it already carries the
    // shift.
    HGrTexture cached = CompositeSkinCacheGet(classId);
    textures[COMPOSITE_BLIT_SKIN] =
        cached ? cached
               : (skinFile ? CompositeTextureFromFile(skinFile, GR_TEXTURE_ENABLE_MODIFICATION)
                           : nullptr);
    const uint32_t flags = AgentFlags(agent);
    // The mission state bit suppresses only the creation flag; the model variable further down is
    // set from the agent's flag alone.
    const uint32_t modelFlags =
        (flags & AGENT_FLAG_VARIANT) && !MissionCliTestStateBit0() ? MODEL_FLAG_VARIANT : 0;
    uint32_t ids[AGENT_COMPOSITE_IDS];
    const unsigned count = AgentCompositeIds(agent, ids);
    HModel model = count
                       ? SkeletonWithGeometry(modelFile, position, modelFlags, textures, count, ids)
                       : nullptr;
    // Reached when the agent has no composite ids and also when the skeleton failed to load.
    if (!model)
        model = CompositeModelFromFile(modelFile, position, modelFlags, textures);
    // Closed only now because both load attempts pass the same texture array, and before the null
    // check so that a failed load does not leak the handle.
    HandleCloseIfOpen(textures[COMPOSITE_BLIT_SKIN]);
    if (!model)
        return nullptr;
    if (flags & AGENT_FLAG_VARIANT)
        ModelSetVariable(model, MODEL_VARIABLE_VARIANT, 1);
    ModelSetDrawGroup(model, 1);
    // A cached skin was shifted when it was first made; shifting it again would change it for each
    // monster sharing it.
    if (!cached)
        ShiftSkin(model, classId, modelFile, look, skinFile != 0);
    return model;
}

HandleRec* CompositeMonsterCreate(uint32_t agent, uint32_t classId, const float position[3],
                                  HModel* outModel, float* outScale) {
    auto* composite = new CCompositeBase;
    composite->m_model = CompositeMonsterModelCreate(agent, classId, position);
    // The top look byte is a percentage: 0x96 = 150 gives 1.5. Zero means no scale was given, so
    // the model is left alone and 1.0 is reported.
    const uint32_t percent = CharCliAgentGetLook(agent) >> 24;
    const float scale = float(percent) * 0.01f;
    if (composite->m_model && percent != MONSTER_SCALE_UNIT && percent)
        ModelSetScale(composite->m_model, scale);
    if (outScale)
        *outScale = percent ? scale : 1.0f;
    return Finish(composite, outModel);
}

// Replaces the geometry of an existing model. If the agent's record does not ask for composite ids
// or yields none, the current geometry stays as it is.
void CompositeSetAgentGeometry(HandleRec* handle, uint32_t agent) {
    ASSERT(handle);
    ASSERT(agent);
    CCompositeBase* composite = CompositeResolve(handle);
    uint32_t ids[AGENT_COMPOSITE_IDS];
    const unsigned count = AgentCompositeIds(agent, ids);
    if (count && composite->m_model)
        ModelSetGeometryIds(composite->m_model, count, ids, nullptr);
}
