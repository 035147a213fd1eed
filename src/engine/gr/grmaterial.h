// Materials: a shared texture set, a shared shader and the material flags with a sort order.
// Equal parts are pooled, so creating a material equal to a live one returns that one; the
// back end never sees a material, only the texture set (id type 0) and the shader (id type 7),
// which it reads through callback slots 0, 23, 26 and 29. The rule a reader must know: a
// material never changes after creation, except that a precompiled one is checked against its
// data the first time it is used (resolving), which may set its sort order, validity and shader.
#pragma once

#include <cstdint>

#include "base/rtl/array.h"
#include "engine/gr/grapi.h"
#include "engine/gr/grid.h"
#include "engine/gr/grprogram.h"

class CIGrTexture;
class CIGrMaterialData;

using HGrMaterial = HandleRec*; // kind "HGrMaterial", key 'grmt'

constexpr uint32_t GR_SORTS = 17;
constexpr uint32_t GR_SORT_DEFAULT = 0;

// Texture operations; layers use 0..15, explicit passes and programs up to 23.
constexpr uint32_t GR_TEXOP_LOAD = 0;
constexpr uint32_t GR_TEXOP_FIRST_EFFECT = 16;
constexpr uint32_t GR_TEXOPS = 24;

// Texture flags of a layer or stage.
constexpr uint32_t GR_TEXFLAG_OP_ARG_MASK = 0x7;
constexpr uint32_t GR_TEXFLAG_MODULATE_2X_ARG = 0x4;
constexpr uint32_t GR_TEXFLAG_ARG_COLOR_MASK = 0x28;
constexpr uint32_t GR_TEXFLAG_ARG_ALPHA_MASK = 0x50;
constexpr uint32_t GR_TEXFLAG_TRANSFORM = 0x800;
constexpr uint32_t GR_TEXFLAG_COORDS_3D = 0x1000;
constexpr uint32_t GR_TEXFLAG_OPAQUE = 0x40000;
constexpr uint32_t GR_TEXFLAG_CARRY = 0x80000;
constexpr uint32_t GR_TEXFLAG_END_PASS = 0x400000;
constexpr uint32_t GR_TEXFLAG_DXTL = 0x100000;
constexpr uint32_t GR_TEXFLAG_TEXTURE_IDENTITY = 0x200000;
constexpr uint32_t GR_TEXFLAG_BUMP = 0x800000;
constexpr uint32_t DDI_TEXFLAG_PROCEDURAL_3D = 0x1000000;

// Material flags with a meaning of their own here.
constexpr uint32_t GR_MATERIAL_NEEDS_READY = 0x2;
constexpr uint32_t GR_MATERIAL_DISABLE_CULLING = 0x80;

// Shader flags.
constexpr uint32_t GR_SHADER_BUMP = 0x4000;
constexpr uint32_t GR_SHADER_CONSTANT = 0x20000;
constexpr uint32_t GR_SHADER_DXTL = 0x40000;
constexpr uint32_t GR_SHADER_VERTEX_COLOR = 0x80000;
constexpr uint32_t GR_SHADER_GENERATED = 0x100000;
constexpr uint32_t GR_SHADER_ORDERED = 0x400000; // translucent and the blend order matters
constexpr uint32_t GR_SHADER_TRANSLUCENT = 0x4000000;
constexpr uint32_t GR_SHADER_NOT_REPLACING = 0x8000000;
constexpr uint32_t GR_SHADER_PROGRAM = 0x10000000;
constexpr uint32_t GR_SHADER_VERTEX_PROGRAM = 0x20000000;
constexpr uint32_t GR_SHADER_END_PASS = 0x40000000;
constexpr uint32_t GR_SHADER_MATERIAL_MASK = 0x3381B9FE; // the bits the material flags give

// Kinds of shader data.
constexpr uint32_t GR_SHADER_DATA_BYTES = 0;
constexpr uint32_t GR_SHADER_DATA_PASSES = 1;
constexpr uint32_t GR_SHADER_DATA_LAYERS = 2;

constexpr uint32_t GR_STAGE_WORDS = 9; // words of a DdiStageDef

// The arrays a shader is made of; kind 0 bytes, 1 passes, 2 layers.
class CIGrShaderData : public CHandleObject {
public:
    uint32_t m_kind = GR_SHADER_DATA_BYTES;
    TArray<uint32_t> m_a;    // passes: stage count + 1 per pass; layers: op per layer
    TArray<uint32_t> m_b;    // passes: the records' words; layers: coordinate set per layer
    TArray<uint32_t> m_c;    // layers: transform per layer
    TArray<uint32_t> m_d;    // layers: texture flags per layer
    TArray<uint8_t> m_bytes; // kind 0: the material data, kept as bytes
};

// Device id object of type 7: how a material's textures are combined.
class CIGrMaterialShader : public IGrIdObject {
public:
    explicit CIGrMaterialShader(uint32_t type) : IGrIdObject(type) {}
    ~CIGrMaterialShader() override;
    // Writes one pass (stages and terminator) and its record count into room[pass]; false
    // with nothing written when room[pass] is too small or the pass does not exist.
    virtual bool GetPass(uint32_t pass, uint32_t* room, DdiStageDef* out, uint32_t* lastPass) = 0;
    virtual uint32_t GetTextureMask(uint32_t level); // texture slots to preload at a detail level
    virtual bool IsBinary() const;                   // made from precompiled data

    CIGrShaderData* m_data = nullptr;
    uint32_t m_flags = 0;
    uint32_t m_texArrayRange = 0;     // texture-coordinate sets read
    uint32_t m_texTransformRange = 0; // texture transforms read
};

// Device id object of type 0: the textures a material reads.
class CIGrMaterialTextures : public IGrIdObject {
public:
    CIGrMaterialTextures() : IGrIdObject(DDI_IDS) {}
    ~CIGrMaterialTextures() override; // leaves the pool, releases the textures last first

    uint32_t m_ready = 0;
    TArray<CIGrTexture*> m_textures;
    TArray<uint32_t> m_ids;
    uint32_t m_generation = 0; // texture clone count when the ids were taken
    uint32_t m_cubeMask = 0;
};

class CIGrMaterial : public CHandleObject {
public:
    ~CIGrMaterial() override; // leaves its pool, releases its parts

    CIGrMaterialTextures* m_textures = nullptr;
    uint32_t m_flags = 0;
    uint32_t m_resolved = 0;
    CIGrMaterialShader* m_shader = nullptr;
    uint32_t m_sortOrder = 0;
    uint32_t m_valid = 1;
};

// clang-format off

// Creators; each answers a new handle on a shared material.
HGrMaterial GrMaterialCreate(uint32_t layerCount, const HGrTexture* texture, const uint32_t* texOp,
                             const uint32_t* texFlags, const int32_t* texArray, const uint32_t* texTransform,
                             uint32_t materialFlags, uint32_t sortOrder);
HGrMaterial GrMaterialCreatePasses(uint32_t passCount, const uint32_t* bufferOp, const uint32_t* stageCount,
                                   uint32_t stageTotalCount, const uint32_t* argFlags, const HGrTexture* texture,
                                   const uint32_t* texColorOp, const uint32_t* texAlphaOp, const uint32_t* texFlags,
                                   const int32_t* texArray, const uint32_t* texTransform,
                                   uint32_t materialFlags, uint32_t sortOrder);
HGrMaterial GrMaterialCreateFromPrograms(uint32_t passCount, const HGrMaterialProgram* pixelProgram,
                                         const HGrMaterialProgram* vertexProgram, const uint32_t* textureCount,
                                         const HGrTexture* texture, const uint32_t* texFlags,
                                         const int32_t* texArray, const uint32_t* texTransform,
                                         const uint32_t* frameBlend, uint32_t materialFlags, uint32_t sortOrder);
HGrMaterial GrMaterialCreateFromShaderData(uint32_t bytes, const void* data, uint32_t textureCount,
                                           const HGrTexture* texture, uint32_t texTransformCount,
                                           const uint32_t* texTransform, uint32_t materialFlags);
HGrMaterial GrMaterialLoad(const char16_t* fileName, uint32_t textureCount, const HGrTexture* texture,
                           uint32_t texTransformCount, const uint32_t* texTransform, uint32_t materialFlags);
bool GrMaterialIsReady(HGrMaterial material);
CIGrMaterial* IGrMaterialFromHandle(HGrMaterial material); // fatal for a null or foreign handle

// Inside the core. IGrMaterialCreate answers one reference and no handle.
CIGrMaterial* IGrMaterialCreate(uint32_t layerCount, CIGrTexture* const* texture, const uint32_t* texOp,
                                const uint32_t* texFlags, const int32_t* texArray, const uint32_t* texTransform,
                                uint32_t materialFlags, uint32_t sortOrder);
void IGrMaterialGetDrawInfo(CIGrMaterial* material, uint32_t* shaderId, uint32_t* shaderFlags,
                            uint32_t* textureSetId, uint32_t* materialFlags, uint32_t* sortOrder);
uint32_t IGrMaterialGetTexCoordCount(CIGrMaterial* material);
uint32_t IGrMaterialGetTransformCount(CIGrMaterial* material);
uint32_t IGrMaterialIsValid(CIGrMaterial* material);
bool IGrMaterialIsReady(CIGrMaterial* material);
void IGrMaterialPreload(CIGrMaterial* material, uint32_t deviceId, uint32_t detailLevel, float depth);
// Appends the ids IGrMaterialPreload marks; false, appending nothing, while the set's ids are
// not yet taken for the present textures (its next read takes others).
bool IGrMaterialPreloadIds(const CIGrMaterial* material, uint32_t detailLevel, TArray<uint32_t>* ids);

// Flag mapping and sort orders, shared by the creators.
uint32_t IGrMaterialMapFlags(uint32_t materialFlags, uint32_t sortOrder);  // layered, pass, program
uint32_t IGrMaterialMapBinaryFlags(uint32_t materialFlags);               // precompiled
uint32_t IGrMaterialResolveSortOrder(uint32_t sortOrder, uint32_t materialFlags, uint32_t shaderFlags);
// The texture set of the textures in order, found or made; one counted reference.
CIGrMaterialTextures* IGrMaterialTexturesCreate(uint32_t count, CIGrTexture* const* textures);
// The material of these parts, found or made; one counted reference.
CIGrMaterial* IGrMaterialFind(CIGrMaterialTextures* textures, CIGrMaterialShader* shader, uint32_t flags,
                              uint32_t sortOrder);

CIGrMaterialShader* IGrMaterialShaderFromId(uint32_t shaderId); // fatal when no shader has it

// Callback slots 0, 23, 26 and 29.
void DdiMaterialGetTextures(uint32_t setId, uint32_t* count, const uint32_t** ids);
uint32_t DdiMaterialShaderGetPass(uint32_t shaderId, uint32_t pass, uint32_t* stageRoom, DdiStageDef* stages,
                                  uint32_t* shaderFlags, uint32_t* lastPass);
const void* DdiMaterialShaderGetBinary(uint32_t shaderId, uint32_t chunkId, uint32_t* shaderFlags,
                                       uint32_t* transformCount, const uint32_t** transforms);
uint32_t DdiMaterialShaderIsBinary(uint32_t shaderId);
// The back end's names for the three above.
inline uint32_t DdiShaderGetPass(uint32_t shaderId, uint32_t pass, uint32_t* stageRoom, DdiStageDef* stages, uint32_t* shaderFlags, uint32_t* lastPass) { return DdiMaterialShaderGetPass(shaderId, pass, stageRoom, stages, shaderFlags, lastPass); }
inline const void* DdiShaderGetData(uint32_t shaderId, uint32_t chunkId, uint32_t* shaderFlags, uint32_t* transformCount, const uint32_t** transforms) { return DdiMaterialShaderGetBinary(shaderId, chunkId, shaderFlags, transformCount, transforms); }
inline uint32_t DdiShaderIsBinary(uint32_t shaderId) { return DdiMaterialShaderIsBinary(shaderId); }

// Live objects, for leak checks in tests.
uint32_t IGrMaterialGetCount();
uint32_t IGrMaterialTexturesGetCount();
// clang-format on
