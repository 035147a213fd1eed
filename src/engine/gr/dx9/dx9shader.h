// Material shader objects and their constants. Every material shader id of the core
// becomes one shader object (precompiled passes, else fixed-function stages) offering the
// same operations, so the draw code only asks for pass n of an id. Binding lists tie a
// program's constants to registers: u32 pairs (constant id, register count << 16 | first
// register), where ids 0-53 are the built-in constants and 54 and up 54 + a material
// constant id.
#pragma once

#include <cstdint>
#include <vector>

#include "engine/gr/grddi.h"

class CD3d9Device;
struct DxContext;
class CD3d9VertexShader;
class CDxShaderCache;
struct DxFvfCache;

constexpr uint32_t DX_CONST_NOT_BUILTIN = 54;

// A material constant id for a name outside the built-in table, registering names not seen
// before (the graphics core's material constants).
using DxMatConstResolver = uint32_t (*)(const char* name, uint32_t registers);

// A program's constant table: one register word and one name per constant.
struct DxConstTable {
    uint32_t count;
    const uint32_t* words;
    const char* const* names;
};

// A draw's own value for a material constant (ids without the 54), sorted by id.
struct DxConstOverride {
    uint32_t id;
    float value[4];
};

constexpr uint32_t DX_MATERIAL_HAZE_OFF = 0x100;     // material flag: no haze for this material
constexpr uint32_t DX_MATERIAL_HALF_LAMBERT = 0x800; // material flag: half-Lambert lighting
constexpr uint32_t DX_REGISTER_NONE = 0xFFFFFFFF;    // built-in register map: not read

// clang-format off
// The generator's lighting word of a draw: a pass's key word, the material flags, the haze
// state and the light counts (at most 7 of each: further lights are dropped).
uint32_t IDxShaderLightingWord(uint32_t keyWord, uint32_t materialFlags, uint32_t hazeOn,
                               uint32_t secondHazeOn, uint32_t dirCount, uint32_t pointCount);
// Walks a binding list: built-in ids fill `builtinMap` (54 register words, the rest
// DX_REGISTER_NONE); material constants take the override, else the core's value, and are
// uploaded one register at a time where they differ from `registerCache`.
void     IDxShaderUploadConstants(CD3d9Device* device, float (*registerCache)[4],
                                  uint32_t cacheRegisters, const std::vector<uint32_t>& binding,
                                  const float* values, uint32_t valueCount,
                                  const DxConstOverride* overrides, uint32_t overrideCount,
                                  uint32_t* builtinMap);
uint32_t IDxShaderConstantId(const char* name); // built-in id, or DX_CONST_NOT_BUILTIN
const char* IDxShaderConstantName(uint32_t id); // the name of a built-in id; null beyond 53
// The pairs of a constant table, sorted by constant id when there are at least two.
void     IDxShaderBindList(const DxConstTable& table, DxMatConstResolver resolver,
                           std::vector<uint32_t>* binding);
// clang-format on

constexpr uint32_t DX_SHADER_STAGES = 8;
constexpr uint32_t DX_SHADER_COORDS = 7;
constexpr uint32_t DX_SHADER_REGISTERS = 256; // the vertex-shader constant cache

// What beginning a pass answers: the pixel shader's binding list (or null) and the stages.
struct DxPassBegin {
    const std::vector<uint32_t>* pixelBinding;
    uint32_t stageCount;
    uint32_t textureIds[DX_SHADER_STAGES];
    uint32_t texCoordCount;
    uint32_t texCoordSources[DX_SHADER_COORDS];
    uint32_t transformIds[DX_SHADER_STAGES];
    uint32_t passFlags;
};

// What a pass needs of its vertex shader.
struct DxPassVertexInfo {
    uint32_t programId; // a precompiled vertex program, or DX_SHADER_GENERATED
    uint32_t keyWord;   // lighting word bits 8 and up, shifted down by 8
    uint32_t texCoordCount;
    uint32_t texCoordSources[DX_SHADER_COORDS];
};

struct DxShaderState;

// One material shader. Constructing links it into the state's list and slot; destroying
// clears both.
class CDxShader {
public:
    CDxShader(DxShaderState* state, uint32_t shaderId);
    virtual ~CDxShader();
    // Applies the pass's states and fills `out`; 1 on success.
    virtual uint32_t BeginPass(uint32_t pass, DxPassBegin* out) = 0;
    virtual uint32_t PassCount() const = 0; // 0: unusable
    virtual void PassVertexInfo(uint32_t pass, DxPassVertexInfo* info) const = 0;
    uint32_t HasPasses() const { return PassCount() != 0; }
    uint32_t ShaderId() const { return m_shaderId; }

protected:
    DxShaderState* m_state;
    uint32_t m_shaderId;
};

// Builds the shader object of an id; null when it has none of that kind.
using DxShaderBuilder = CDxShader* (*)(DxShaderState* state, uint32_t shaderId);

// The shader fields of a device context.
struct DxShaderState {
    DxContext* context = nullptr; // the owner, for the state strings of fixed-function passes
    CD3d9Device* device = nullptr;
    std::vector<CDxShader*> shaderArray; // by material shader id; null where none
    std::vector<CDxShader*> shaders;     // every live object
    CDxShaderCache* vertexShaderCache = nullptr;
    CD3d9VertexShader* currentVertexShader = nullptr;
    uint32_t currentFormat = 0;
    float constants[DX_SHADER_REGISTERS][4] = {};
    uint32_t boneCount = 0;
    uint32_t hazeOn = 0;
    uint32_t secondHazeOn = 0;
    DxFvfCache* fvfCache = nullptr; // the device's vertex declarations
    uint32_t adapterCaps = 0;
    // The kinds of shader object: precompiled material data (tried when `isBinary` says the
    // material has some), then the fixed-function stages. Without a fixed-function builder
    // a material gets a shader without passes.
    uint32_t (*isBinary)(uint32_t shaderId) = nullptr;
    DxShaderBuilder buildPrecompiled = nullptr;
    DxShaderBuilder buildFixedFunction = nullptr;
};

// clang-format off
CDxShader* IDxShaderGet(DxShaderState* state, uint32_t shaderId);      // created when missing
// 0 without passes; else the pass's begin result, with `last` set on the final pass.
uint32_t   IDxShaderBeginPass(DxShaderState* state, uint32_t shaderId, uint32_t pass,
                              DxPassBegin* out, uint32_t* last);
DdiResult  IDxShaderBuild(DxShaderState* state, const DdiCommand* cmd); // command 32: 0 or 7
void       IDxShaderRelease(DxShaderState* state, uint32_t shaderId);   // command 28, kind 7
void       IDxShaderReleaseAll(DxShaderState* state);                   // objects, then the cache
// Selects and binds the vertex shader of a pass for a draw and uploads its material
// constants; false when no vertex shader can be built for it (the item is not drawn).
bool       IDxShaderSetVertexShader(DxShaderState* state, uint32_t shaderId, uint32_t materialFlags,
                                    uint32_t pass, uint32_t vertexFormat, uint32_t dirCount,
                                    uint32_t pointCount, const float* values, uint32_t valueCount,
                                    const DxConstOverride* overrides, uint32_t overrideCount,
                                    uint32_t* builtinMap);
// clang-format on
