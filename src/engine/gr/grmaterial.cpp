#include "engine/gr/grmaterial.h"

#include "base/os/win32/exe/errdump/errapi.h"
#include "base/rtl/log.h"
#include "base/rtl/prop.h"
#include "engine/gr/grmatfile.h"
#include "engine/gr/grmatshader.h"
#include "engine/gr/grtexture.h"

#include <algorithm>
#include <vector>

namespace {

constexpr uint32_t ORDER_FLAGS = 0xE0000; // kept only by order-dependent translucent shaders

struct MaterialPools {
    TArray<CIGrMaterialTextures*> textureSets;
    TArray<CIGrMaterial*> materials;
    TArray<CIGrMaterial*> binaryMaterials;
    uint32_t materialCount = 0;
};

MaterialPools& Pools() {
    static MaterialPools s_pools;
    return s_pools;
}

CIGrTexture* TextureFromHandle(HGrTexture handle) {
    return HandleLookupAs<CIGrTexture>(handle, GR_KEY_TEXTURE);
}

// Textures of handles, looked up last first; every one must exist.
std::vector<CIGrTexture*> Textures(uint32_t count, const HGrTexture* handles) {
    std::vector<CIGrTexture*> textures(count);
    for (uint32_t i = count; i-- > 0;) {
        textures[i] = TextureFromHandle(handles[i]);
        ASSERTMSG(textures[i], "texturePtr[layer]");
    }
    return textures;
}

HGrMaterial MakeHandle(CIGrMaterial* material) {
    ASSERT(PropIsInteractive());
    HGrMaterial handle = HandleCreate(material, "HGrMaterial", GR_KEY_MATERIAL);
    material->Release();
    return handle;
}

// The material of a new set and shader, whose creation references it takes over.
HGrMaterial Finish(CIGrMaterialTextures* set, CIGrMaterialShader* shader, uint32_t materialFlags,
                   uint32_t sortOrder) {
    const uint32_t order = IGrMaterialResolveSortOrder(sortOrder, materialFlags, shader->m_flags);
    CIGrMaterial* material = IGrMaterialFind(set, shader, materialFlags, order);
    shader->Release();
    set->Release();
    return MakeHandle(material);
}

void ResolveIfNeeded(CIGrMaterial* material) {
    if (!material->m_resolved)
        IGrMaterialResolve(material);
}

void TakeIds(CIGrMaterialTextures* set) {
    for (uint32_t i = set->m_textures.Count(); i-- > 0;)
        set->m_ids[i] = IGrTextureGetId(set->m_textures[i]);
    set->m_generation = IGrTextureGetCloneCount();
}

void WriteDefaultPass(DdiStageDef* stages) {
    IGrStageSet(&stages[0],
                {16, 0, 16, 0, 0xFFFFFFFF, 0xFFFFFFFF, 0xFFFFFFFF, 0xFFFFFFFF, 0xFFFFFFFF});
    IGrStageSet(&stages[1],
                {0, 0, GR_TEXOPS, 0, 0xFFFFFFFF, 0xFFFFFFFF, 0xFFFFFFFF, 0xFFFFFFFF, 0xFFFFFFFF});
}

} // namespace

CIGrMaterialTextures::~CIGrMaterialTextures() {
    IGrTextureListRemove(&Pools().textureSets, this);
    for (uint32_t i = m_textures.Count(); i-- > 0;)
        m_textures[i]->Release();
}

CIGrMaterial::~CIGrMaterial() {
    MaterialPools& pools = Pools();
    IGrTextureListRemove(&pools.materials, this);
    IGrTextureListRemove(&pools.binaryMaterials, this);
    --pools.materialCount;
    if (m_shader)
        m_shader->Release();
    if (m_textures)
        m_textures->Release();
}

uint32_t IGrMaterialMapFlags(uint32_t f, uint32_t sortOrder) {
    uint32_t s = (f & GR_MATERIAL_DISABLE_CULLING) ? 0x10 : (f & 0x200000) ? 0x8 : 0x4;
    if (f & 0x1)
        s |= 0x2;
    if (f & 0x8)
        s |= 0x20;
    if (f & 0x10)
        s |= 0x40;
    if (f & 0x40)
        s |= 0x100;
    if (f & 0x20)
        s |= 0x80;
    if (f & 0x100000)
        s |= 0x800000;
    else if (f & 0x200000)
        s |= 0x1000000;
    else if (f & 0x400000)
        s |= 0x2000000;
    else if (f & 0x10000)
        s |= 0x10000;
    if (f & 0x1000000)
        s |= GR_SHADER_VERTEX_COLOR;
    if (f & 0x800000)
        s |= GR_SHADER_CONSTANT;
    if (f & 0x400)
        s |= 0x800;
    if (f & 0x8000)
        s |= 0x8000;
    if (f & 0x8400)
        s |= 0x20000000;
    if (sortOrder == 1)
        s |= 0x2000;
    return s;
}

uint32_t IGrMaterialMapBinaryFlags(uint32_t f) {
    uint32_t s = 0;
    if (f & GR_MATERIAL_DISABLE_CULLING)
        s |= 0x10;
    if (f & 0x1)
        s |= 0x2;
    if (f & 0x40)
        s |= 0x100;
    if (f & 0x20)
        s |= 0x80;
    if (f & 0x4000)
        s |= 0x1000;
    return s;
}

uint32_t IGrMaterialResolveSortOrder(uint32_t sortOrder, uint32_t f, uint32_t shaderFlags) {
    const bool translucent = shaderFlags & GR_SHADER_TRANSLUCENT;
    if (sortOrder == GR_SORT_DEFAULT) {
        if (f & 0x100000)
            return 12;
        if (f & 0x200000)
            return 13;
        if (f & 0x400000)
            return 14;
        return translucent ? 11 : 2;
    }
    if (translucent) {
        if (sortOrder > 3)
            return sortOrder;
        LogMsg(2, u"Sort order %u not valid for translucent material", sortOrder);
        return 11;
    }
    if (sortOrder <= 3 || (sortOrder >= 12 && sortOrder <= 14))
        return sortOrder;
    LogMsg(2, u"Sort order %u not valid for opaque material", sortOrder);
    return 2;
}

CIGrMaterialTextures* IGrMaterialTexturesCreate(uint32_t count, CIGrTexture* const* textures) {
    for (CIGrMaterialTextures* pooled : Pools().textureSets) {
        if (pooled->m_textures.Count() == count &&
            std::equal(textures, textures + count, pooled->m_textures.begin())) {
            pooled->AddRef();
            return pooled;
        }
    }
    CIGrMaterialTextures* set = new CIGrMaterialTextures;
    for (uint32_t i = 0; i < count; ++i) {
        textures[i]->AddRef();
        set->m_textures.Add(textures[i]);
        set->m_ids.Add(IGrTextureGetId(textures[i]));
        if (IGrTextureGetType(textures[i]) == DDI_TEXTURE_CUBE)
            set->m_cubeMask |= 1u << (i & 31);
    }
    set->m_generation = IGrTextureGetCloneCount();
    set->AssignId(DDI_ID_MATERIAL);
    Pools().textureSets.Add(set);
    set->AddRef();
    return set;
}

CIGrMaterial* IGrMaterialFind(CIGrMaterialTextures* textures, CIGrMaterialShader* shader,
                              uint32_t flags, uint32_t sortOrder) {
    const bool binary = shader->IsBinary();
    if (!(shader->m_flags & GR_SHADER_ORDERED))
        flags &= ~ORDER_FLAGS;
    MaterialPools& pools = Pools();
    TArray<CIGrMaterial*>& pool = binary ? pools.binaryMaterials : pools.materials;
    for (CIGrMaterial* pooled : pool) {
        if (pooled->m_textures == textures && pooled->m_shader == shader &&
            pooled->m_flags == flags && (binary || pooled->m_sortOrder == sortOrder)) {
            pooled->AddRef();
            return pooled;
        }
    }
    CIGrMaterial* material = new CIGrMaterial;
    ++pools.materialCount;
    textures->AddRef();
    shader->AddRef();
    material->m_textures = textures;
    material->m_shader = shader;
    material->m_flags = flags;
    material->m_resolved = !binary;
    material->m_sortOrder = sortOrder;
    pool.Add(material);
    material->AddRef();
    return material;
}

CIGrMaterial* IGrMaterialCreate(uint32_t layerCount, CIGrTexture* const* texture,
                                const uint32_t* texOp, const uint32_t* texFlags,
                                const int32_t* texArray, const uint32_t* texTransform,
                                uint32_t materialFlags, uint32_t sortOrder) {
    ASSERTMSG(sortOrder < GR_SORTS, "sortOrder < GR_SORTS");
    CIGrMaterialTextures* set = IGrMaterialTexturesCreate(layerCount, texture);
    CIGrMaterialShader* shader =
        IGrShaderLayersCreate(layerCount, texOp, texFlags, texArray, texTransform,
                              IGrMaterialMapFlags(materialFlags, sortOrder));
    const uint32_t order = IGrMaterialResolveSortOrder(sortOrder, materialFlags, shader->m_flags);
    CIGrMaterial* material = IGrMaterialFind(set, shader, materialFlags, order);
    shader->Release();
    set->Release();
    return material;
}

HGrMaterial GrMaterialCreate(uint32_t layerCount, const HGrTexture* texture, const uint32_t* texOp,
                             const uint32_t* texFlags, const int32_t* texArray,
                             const uint32_t* texTransform, uint32_t materialFlags,
                             uint32_t sortOrder) {
    ASSERT(layerCount);
    ASSERT(texture);
    ASSERT(texOp);
    ASSERTMSG(sortOrder < GR_SORTS, "sortOrder < GR_SORTS");
    // A replacing layer hides everything below it; layer 0 is never looked at.
    uint32_t first = 0;
    for (uint32_t layer = layerCount - 1; layer >= 1; --layer) {
        ASSERTMSG(texOp[layer] < GR_TEXOP_FIRST_EFFECT, "texOp[layer] < GR_TEXOP_FIRST_EFFECT");
        if (texOp[layer] == GR_TEXOP_LOAD) {
            first = layer;
            break;
        }
    }
    const uint32_t count = layerCount - first;
    const std::vector<CIGrTexture*> textures = Textures(count, texture + first);
    CIGrMaterial* material = IGrMaterialCreate(
        count, textures.data(), texOp + first, texFlags ? texFlags + first : nullptr,
        texArray ? texArray + first : nullptr, texTransform ? texTransform + first : nullptr,
        materialFlags, sortOrder);
    return MakeHandle(material);
}

HGrMaterial GrMaterialCreatePasses(uint32_t passCount, const uint32_t* bufferOp,
                                   const uint32_t* stageCount, uint32_t stageTotalCount,
                                   const uint32_t* argFlags, const HGrTexture* texture,
                                   const uint32_t* texColorOp, const uint32_t* texAlphaOp,
                                   const uint32_t* texFlags, const int32_t* texArray,
                                   const uint32_t* texTransform, uint32_t materialFlags,
                                   uint32_t sortOrder) {
    ASSERT(passCount);
    ASSERT(bufferOp);
    ASSERT(stageCount);
    ASSERT(stageTotalCount);
    ASSERT(texture);
    ASSERT(texColorOp);
    ASSERT(texAlphaOp);
    ASSERTMSG(sortOrder < GR_SORTS, "sortOrder < GR_SORTS");
    uint32_t stages = 0;
    for (uint32_t p = 0; p < passCount; ++p)
        stages += stageCount[p];
    ASSERT(stages == stageTotalCount);
    std::vector<CIGrTexture*> textures;
    std::vector<int32_t> slots(stages, -1);
    std::vector<uint32_t> args(stages, 0);
    for (uint32_t s = 0; s < stages; ++s) {
        if (argFlags)
            args[s] = argFlags[s];
        if (CIGrTexture* ptr = TextureFromHandle(texture[s])) {
            slots[s] = int32_t(textures.size());
            textures.push_back(ptr);
        }
    }
    CIGrMaterialTextures* set =
        IGrMaterialTexturesCreate(uint32_t(textures.size()), textures.data());
    CIGrMaterialShader* shader = IGrShaderPassesCreate(
        passCount, bufferOp, stageCount, args.data(), slots.data(), texColorOp, texAlphaOp,
        texFlags, texArray, texTransform, IGrMaterialMapFlags(materialFlags, sortOrder));
    return Finish(set, shader, materialFlags, sortOrder);
}

HGrMaterial GrMaterialCreateFromPrograms(uint32_t passCount, const HGrMaterialProgram* pixelProgram,
                                         const HGrMaterialProgram* vertexProgram,
                                         const uint32_t* textureCount, const HGrTexture* texture,
                                         const uint32_t* texFlags, const int32_t* texArray,
                                         const uint32_t* texTransform, const uint32_t* frameBlend,
                                         uint32_t materialFlags, uint32_t sortOrder) {
    ASSERT(pixelProgram);
    ASSERT(textureCount);
    ASSERT(texture);
    ASSERT(frameBlend);
    ASSERTMSG(passCount, "stageCount");
    ASSERTMSG(sortOrder < GR_SORTS, "sortOrder < GR_SORTS");
    uint32_t total = 0;
    std::vector<CIGrMaterialProgram*> pixel(passCount), vertex(passCount);
    for (uint32_t p = 0; p < passCount; ++p) {
        total += textureCount[p];
        pixel[p] = IGrMaterialProgramFromHandle(pixelProgram[p]);
        if (vertexProgram && vertexProgram[p])
            vertex[p] = IGrMaterialProgramFromHandle(vertexProgram[p]);
    }
    const std::vector<CIGrTexture*> textures = Textures(total, texture);
    CIGrMaterialTextures* set = IGrMaterialTexturesCreate(total, textures.data());
    CIGrMaterialShader* shader = IGrShaderProgramsCreate(
        passCount, pixel.data(), vertexProgram ? vertex.data() : nullptr, textureCount, texFlags,
        texArray, texTransform, frameBlend, materialFlags, sortOrder);
    return Finish(set, shader, materialFlags, sortOrder);
}

CIGrMaterial* IGrMaterialFromHandle(HGrMaterial material) {
    CIGrMaterial* ptr = HandleLookupAs<CIGrMaterial>(material, GR_KEY_MATERIAL);
    ASSERT(ptr);
    return ptr;
}

bool GrMaterialIsReady(HGrMaterial material) {
    return IGrMaterialIsReady(IGrMaterialFromHandle(material));
}

void IGrMaterialGetDrawInfo(CIGrMaterial* material, uint32_t* shaderId, uint32_t* shaderFlags,
                            uint32_t* textureSetId, uint32_t* materialFlags, uint32_t* sortOrder) {
    ResolveIfNeeded(material);
    ASSERTMSG(material->m_sortOrder != GR_SORT_DEFAULT, "m_sortOrder != GR_SORT_DEFAULT");
    ASSERTMSG(material->m_shader, "m_shader");
    *shaderId = material->m_shader->m_id;
    *shaderFlags = material->m_shader->m_flags;
    *textureSetId = material->m_textures->m_id;
    *materialFlags = material->m_flags;
    *sortOrder = material->m_sortOrder;
}

uint32_t IGrMaterialGetTexCoordCount(CIGrMaterial* material) {
    ResolveIfNeeded(material);
    return material->m_shader->m_texArrayRange;
}

uint32_t IGrMaterialGetTransformCount(CIGrMaterial* material) {
    ResolveIfNeeded(material);
    return material->m_shader->m_texTransformRange;
}

uint32_t IGrMaterialIsValid(CIGrMaterial* material) {
    ResolveIfNeeded(material);
    // Data that has not arrived yet (an archive file) cannot be checked: not drawn until it is.
    return material->m_resolved && material->m_valid;
}

bool IGrMaterialIsReady(CIGrMaterial* material) {
    if (!IGrMaterialIsValid(material))
        return false;
    if (!(material->m_flags & GR_MATERIAL_NEEDS_READY))
        return true;
    if (!material->m_resolved)
        return false;
    CIGrMaterialTextures* set = material->m_textures;
    if (set->m_ready)
        return true;
    for (CIGrTexture* texture : set->m_textures)
        if (!IGrTextureIsReady(texture))
            return false;
    set->m_ready = 1;
    return true;
}

void IGrMaterialPreload(CIGrMaterial* material, uint32_t deviceId, uint32_t detailLevel,
                        float depth) {
    const CIGrMaterialTextures* set = material->m_textures;
    IGrIdMarkPreload(deviceId, set->m_ids.Count(), set->m_ids.Ptr(),
                     material->m_shader->GetTextureMask(detailLevel), depth);
}

bool IGrMaterialPreloadIds(const CIGrMaterial* material, uint32_t detailLevel,
                           TArray<uint32_t>* ids) {
    const CIGrMaterialTextures* set = material->m_textures;
    if (set->m_generation != IGrTextureGetCloneCount())
        return false;
    const uint32_t count = set->m_ids.Count();
    const uint32_t mask = material->m_shader->GetTextureMask(detailLevel);
    for (uint32_t i = 0; i < count; ++i)
        if (IGrIdPreloadChooses(count, i, set->m_ids[i], mask))
            ids->Add(set->m_ids[i]);
    return true;
}

void DdiMaterialGetTextures(uint32_t setId, uint32_t* count, const uint32_t** ids) {
    IGrIdObject* object = IGrIdObjectFromId(DDI_ID_MATERIAL, setId);
    CIGrMaterialTextures* set = static_cast<CIGrMaterialTextures*>(object);
    if (set->m_generation != IGrTextureGetCloneCount())
        TakeIds(set);
    *count = set->m_ids.Count();
    *ids = set->m_ids.Ptr();
}

CIGrMaterialShader* IGrMaterialShaderFromId(uint32_t shaderId) {
    IGrIdObject* object = IGrIdObjectFromId(DDI_ID_SHADER, shaderId);
    ASSERTMSG(object->m_type == DDI_ID_SHADER, "ptr->m_type == type");
    return static_cast<CIGrMaterialShader*>(object);
}

uint32_t DdiMaterialShaderGetPass(uint32_t shaderId, uint32_t pass, uint32_t* stageRoom,
                                  DdiStageDef* stages, uint32_t* shaderFlags, uint32_t* lastPass) {
    CIGrMaterialShader* shader = IGrMaterialShaderFromId(shaderId);
    *shaderFlags = shader->m_flags;
    if (shader->GetPass(pass, stageRoom, stages, lastPass))
        return 1;
    // The back end may ask again with more room; until then the vertex colour, replacing.
    stageRoom[pass] = 2;
    WriteDefaultPass(stages);
    *lastPass = 1;
    return 0;
}

uint32_t DdiMaterialShaderIsBinary(uint32_t shaderId) {
    return IGrMaterialShaderFromId(shaderId)->IsBinary();
}

uint32_t IGrMaterialGetCount() {
    return Pools().materialCount;
}

uint32_t IGrMaterialTexturesGetCount() {
    return Pools().textureSets.Count();
}
