// Model materials: the built-in colour textures and materials, the textures a geometry's
// materials load, the translation of one file material into one graphics material, and the
// material sets an instance draws with. A set is shared by every instance of one geometry
// that asks for the same effects, blit textures and build flags, and is kept for 10 s of
// model time after its last user, so a model shown again soon reuses its materials.
#pragma once

#include <cstdint>
#include <optional>
#include <vector>

#include "engine/gr/grapi.h" // the capability bits
#include "engine/model/mdlcache.h"
#include "engine/model/mdleffects.h"

class ModelInstance;
struct ModelEffectTable;

constexpr uint32_t MDLEXP_MAX_MTL_SHADERS = 16;
constexpr uint32_t MODEL_MTL_EXPIRE_TICKS = 1000000; // 10 s of model time
constexpr uint32_t MODEL_BLIT_SLOT_NONE = 0x1F;      // slot words above 5 name no slot
constexpr uint32_t MODEL_BLIT_SLOT_SECOND = 0x20;    // the slot has a second texture
constexpr uint32_t MODEL_SORT_NO_EFFECTS = 11;       // a sort order that takes no effect layers
constexpr uint32_t MODEL_TRANSLUCENT_SORT = 15;

// Effect words of a set besides the instance's four effect bytes.
constexpr int32_t MODEL_EFFECT_WORD_NONE = 0;
constexpr int32_t MODEL_EFFECT_TRANSLUCENT = 1;
constexpr int32_t MODEL_EFFECT_GLOW = 2;
constexpr int32_t MODEL_EFFECT_WORD_MIP_VIEW = -1;
constexpr int32_t MODEL_EFFECT_WORD_FLAT = -2;

// Build flags of a set, passed to every material it makes.
constexpr uint32_t MODEL_MTL_BUILD_BACKGROUND = 0x2;
constexpr uint32_t MODEL_MTL_BUILD_1000 = 0x1000;
constexpr uint32_t MODEL_MTL_BUILD_100 = 0x100;
constexpr uint32_t MODEL_MTL_BUILD_800 = 0x800;
// Result flags a set adds to the instance flags while bound.
constexpr uint32_t MODEL_MTL_RESULT_TRANSLUCENT = 0x20000000;
constexpr uint32_t MODEL_MTL_RESULT_COLOUR = 0x1000;
constexpr uint32_t MODEL_MTL_RESULT_PROJECTION = 0x800;
constexpr uint32_t MODEL_MTL_RESULT_MASK = 0x20001800;
// Effect record flags.
constexpr uint32_t MDL_EFFECT_FLAG_COLOUR = 0x1;
constexpr uint32_t MDL_EFFECT_FLAG_PROJECTION = 0x2;

// Texture flags the translation tests and sets.
constexpr uint32_t MODEL_TEXFLAGS_MODE_PAIR = 0x22; // material mode 1 trades 0x2 for 0x4
constexpr uint32_t MODEL_TEXFLAG_MIP_VIEW = 0x10000;
constexpr uint32_t MODEL_MTL_FLAG_MODE_1 = 0x2000;
constexpr uint32_t MODEL_MTL_FLAG_GLOW = 0x10;
constexpr uint32_t MODEL_MTL_FLAG_LOAD_MODE_0 = 0x4000;

// Device capability bits (metric 19) the translation asks for.
constexpr uint32_t MODEL_CAPS_SHADERS = GR_CAPS_PIXEL_11;
constexpr uint32_t MODEL_CAPS_PROGRAMS = GR_CAPS_PROGRAM_MATERIALS;

enum class MdlBuiltinTexture : uint32_t {
    TransparentBlack,
    Grey,
    LightGrey,
    DarkGreen,
    Missing,
    White,
    ShadowBlack,
    TranslucentRed,
    TranslucentGreen,
    TranslucentBlue,
    Red,
    Green,
    Count
};

enum class MdlBuiltinMaterial : uint32_t {
    SolidRed,
    SolidGreen,
    SolidWhite,
    WhiteEndPass,
    Fallback,
    TranslucentRed,
    TranslucentGreen,
    TranslucentBlue,
    Flat,
    Count
};

// One material's layers as the graphics core takes them.
struct ModelLayers {
    uint32_t count = 0;
    HandleRec* textures[MDLEXP_MAX_MTL_SHADERS] = {};
    uint32_t ops[MDLEXP_MAX_MTL_SHADERS] = {};
    uint32_t flags[MDLEXP_MAX_MTL_SHADERS] = {};
    int32_t sources[MDLEXP_MAX_MTL_SHADERS] = {};
    uint32_t transforms[MDLEXP_MAX_MTL_SHADERS] = {};
};

// A named constant of a binary material's effect entry: set on its submodels.
struct ModelNamedConstant {
    std::string name;
    float value[4];
};

// clang-format off
// Built-ins, made on first need and freed by ModelTextureFlush.
void       ModelMtlBuiltinsInit();                      // once until the next flush
bool       ModelMtlBuiltinsReady();
HandleRec* ModelMtlBuiltinTexture(MdlBuiltinTexture which);   // borrowed
HandleRec* ModelMtlBuiltinMaterial(MdlBuiltinMaterial which); // borrowed
void       ModelMtlBuiltinsFree();

// Textures. Names of a loose model file are joined to its directory and lower-cased; empty
// (logged) for a name that leaves the model's folder.
std::u16string ModelResolveName(const char16_t* modelName, const std::u16string& name);
HandleRec* ModelTextureLoad(const char16_t* modelName, const std::u16string& textureName, bool cube,
                            uint32_t flags);
// Base textures of the geometry and the instance's slot textures (empty slots only).
void       ModelPrepareTextures(ModelGeometryFile* geometry, bool avoidDxt1,
                                HandleRec* blitTextures[MODEL_BLIT_SLOTS], uint32_t instanceFlags);
// The texture recoloured by mip level (red, green, blue); white when it cannot be.
HandleRec* ModelMipViewTextureLoad(const char16_t* modelName, const std::u16string& textureName);
// Rewrites the colour endpoints of every block below level 0 (formats DXT1, DXT3, DXT5).
void       ModelMipViewRecolour(uint8_t** levels, uint32_t levelCount, uint32_t format, uint32_t width,
                                uint32_t height);
void       ModelTextureFlush();

// The effect table a geometry's materials use: the loose files' or the archive's.
const ModelEffectTable& ModelGeometryEffectTable(const ModelGeometryFile* geometry);
// Translation of one material (index into layered, then binary) for a set.
HandleRec* ModelMtlTranslate(ModelGeometryFile* geometry, uint32_t material, int32_t word,
                             HandleRec* const blitTextures[MODEL_BLIT_SLOTS], uint32_t transformBase,
                             uint32_t buildFlags, uint32_t* resultFlags,
                             std::optional<ModelEffectBinary>* binaryEntry = nullptr);
// The material file with its textures and constants; null (logged) when it does not load.
HandleRec* ModelMtlLoadFile(const char16_t* modelName, const std::u16string& materialName,
                            uint32_t textureCount, HandleRec* const* textures, uint32_t constantCount,
                            const uint32_t* constants, uint32_t flags);
// GrMaterialCreate with the material-mode adjustment; null (logged) for layers the graphics
// core would refuse.
HandleRec* ModelGrMaterialCreate(const ModelLayers& layers, uint32_t materialFlags, uint32_t sortOrder);

// Material sets.
void       ModelMaterialSetGet(ModelGeometryFile* geometry, int32_t word,
                               HandleRec* const blitTextures[MODEL_BLIT_SLOTS], uint32_t transformBase,
                               ModelMaterialSet** set, uint32_t* instanceFlags);
void       ModelMaterialSetRelease(ModelGeometryFile* geometry, ModelMaterialSet* set);
HandleRec* ModelMaterialSetMaterial(const ModelMaterialSet* set, uint32_t index); // null past the set
// The named constants of the material's effect entry (empty without one); null past the set.
const std::vector<ModelNamedConstant>* ModelMaterialSetNamedConstants(const ModelMaterialSet* set,
                                                                     uint32_t index);
// Sets the named constants of each submodel's material entry on the instance's submodels.
void       ModelApplyEffectConstants(ModelInstance* instance, const ModelMaterialSet* set);
uint32_t   ModelMaterialSetResultFlags(const ModelMaterialSet* set);
// The binary material's animated constants: indices into the geometry's constants.
const std::vector<uint32_t>& ModelMaterialSetConstants(const ModelMaterialSet* set, uint32_t binary,
                                                       uint32_t* first, uint32_t* end);
void       ModelMaterialSetsExpire(uint32_t ticks);
void       ModelMaterialSetsFreeUnused();
void       ModelMaterialSetsDestroy(ModelGeometryFile* geometry); // its unused sets, with it
uint32_t   ModelMaterialSetCount();                                // alive, for tests
void       ModelMaterialSetsResetClockForTest();
uint32_t   ModelForceMaterialsDepth();
// Rebuilds the instance's opaque set with its effect word; rebinds its geosets.
void       ModelRebuildOpaqueSet(ModelInstance* instance, int32_t word);
void       ModelRebindMaterials(ModelInstance* instance);
// clang-format on
