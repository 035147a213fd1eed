// Vertex shaders written at run time: one generator key (lights, haze, colour outputs,
// vertex layout, texture-coordinate outputs) becomes a vs_1_1 token stream and the list of
// built-in constants it reads. Nothing survives between requests; the stream is the
// caller's reused buffer.
//
// The rule a reader must know: a key is never refused here. When the key's constants do
// not fit below the bone palette at c53, Generate says so and the caller lowers the key as
// it does when the device refuses the stream.
#pragma once

#include <cstdint>
#include <vector>

constexpr uint32_t DX_SHADER_MAX_VS_CONST = 53; // the bone palette starts here
constexpr uint32_t DX_CONST_FLOAT_OFFSET = 512; // literal placeholders, relocated at the end
constexpr uint32_t DX_SHADER_GENERATED = 0xFFFFFFFF;
constexpr uint32_t DX_TEXGEN_ENTRIES = 7;
constexpr uint32_t DX_TEXGEN_NONE = 0xFFFFFFFF; // the output receives (0, 0)
constexpr uint32_t DX_BUILTIN_CONSTANTS = 54;

// Built-in constant ids; the names are the material shader code's.
enum DxConstId : uint32_t {
    DXC_PROJECTION = 0,
    DXC_VIEW = 1,
    DXC_VIEW_PROJ = 2,
    DXC_WORLD = 3,
    DXC_WORLD_VIEW = 4,
    DXC_WORLD_VIEW_PROJ = 5,
    DXC_LIGHT_AMBIENT = 6,
    DXC_LIGHT_DIR_DIFFUSE0 = 7,
    DXC_LIGHT_DIR_DIR0 = 15,
    DXC_LIGHT_PT_DIFFUSE0 = 23,
    DXC_LIGHT_PT_POS0 = 31,
    DXC_TEX_TRANS0 = 39,
    DXC_CAMERA_POSITION = 47,
    DXC_MODEL_COLOR = 48,
    DXC_TIME = 49,
    DXC_HAZE_COLOR = 50,
    DXC_HAZE_HEIGHT = 51,
    DXC_HAZE_PARAMS = 52,
    DXC_BONES = 53,
};

// Lighting word: bits 0-2 directional lights, 3-5 point lights, 6-7 haze mode.
constexpr uint32_t DX_LIGHT_DIFFUSE = 0x100;
constexpr uint32_t DX_LIGHT_DUAL = 0x200;
constexpr uint32_t DX_LIGHT_FACING = 0x400;
constexpr uint32_t DX_LIGHT_HALF_LAMBERT = 0x800;
constexpr uint32_t DX_LIGHT_HALVE = 0x1000;

// Texture-coordinate entry: bits 0-3 vector, 4-7 space, then these modifiers.
constexpr uint32_t DX_TEXGEN_FOUR = 1u << 8;
constexpr uint32_t DX_TEXGEN_THREE = 1u << 9;
constexpr uint32_t DX_TEXGEN_SPHERE = 1u << 10;
constexpr uint32_t DX_TEXGEN_REFLECT = 1u << 13;
constexpr uint32_t DX_TEXGEN_XFORM2 = 1u << 15;
constexpr uint32_t DX_TEXGEN_XFORM3 = 1u << 16;
constexpr uint32_t DX_TEXGEN_COLOR = 1u << 17;
constexpr uint32_t DX_TEXGEN_COLOR_WX = 1u << 18;

// Layout word bits beside the flexible vertex format's (see dx9bind.h for the others).
constexpr uint32_t DX_LAYOUT_POSITION_MASK = 0x400E;
constexpr uint32_t DX_LAYOUT_SKINNED = 6;

struct DxShaderKey {
    uint32_t lighting;
    uint32_t layout;
    uint32_t programId; // DX_SHADER_GENERATED for generated shaders
    uint32_t texGenCount;
    uint32_t texGen[DX_TEXGEN_ENTRIES];
};

class CDxShaderGen {
public:
    // Fills `tokens` with a complete shader for the key and appends (constant id,
    // count << 16 | register) pairs to `binding` in order of first use. False when the
    // constants do not fit (the stream is then unusable).
    bool Generate(std::vector<uint32_t>* tokens, std::vector<uint32_t>* binding,
                  const DxShaderKey& key, uint32_t boneCount);

private:
    struct Temps {
        uint32_t tangent, binormal, normal, nDotE;
        uint32_t eyeDirTangent, eyeDirView, eyeDirWorld;
        uint32_t halfAngleTangent, halfAngleView, halfAngleWorld;
        uint32_t lightAccum, lightAccumDual;
        uint32_t lightDirObject, lightDirTangent, lightDirWorld;
        uint32_t normalTangent, normalView, normalWorld;
        uint32_t oPos, posView, posWorld;
    };

    // Registers, constants and literals.
    uint32_t Constant(uint32_t id, uint32_t size); // register token, relative for the palette
    uint32_t Literal(float value);                 // placeholder, relocated by Finish
    uint32_t TempAlloc();
    void TempFree(uint32_t reg);
    uint32_t WorldRows(); // c[3], or the bone palette when skinned
    void Emit(uint32_t opcode, uint32_t dst, uint32_t src0 = 0, uint32_t src1 = 0,
              uint32_t src2 = 0);
    void Renormalise(uint32_t x);
    void ToObject(uint32_t src, bool negate, uint32_t dst);
    void Finish();

    // Stream sections.
    void Declarations();
    void Sources();
    void Position(bool projectedDepth);
    void ColorOutputs();
    void DirectionalLights(uint32_t count);
    void PointLights(uint32_t count);
    void SingleOutput();
    void DualOutput(uint32_t lightCount);
    void TexCoordOutputs();
    void Haze();

    // Derived vectors, built on first use.
    uint32_t PosWorld();
    uint32_t PosView();
    uint32_t ViewDepth(bool* isPosView);
    uint32_t NormalWorld();
    uint32_t NormalView();
    uint32_t NormalTangent();
    uint32_t EyeDirWorld();
    uint32_t EyeDirView();
    uint32_t EyeDirTangent();
    uint32_t HalfAngleWorld();
    uint32_t HalfAngleTangent();
    uint32_t HalfAngleView();
    uint32_t LightDirWorld();
    uint32_t LightDirObject();
    uint32_t LightDirTangent();
    uint32_t TexVector(uint32_t vector, uint32_t space, bool* three); // 0 when unsupported
    uint32_t SpaceNormal(uint32_t space);                             // 0 beyond world space

    uint32_t m_constMap[DX_BUILTIN_CONSTANTS];
    std::vector<float> m_literals;
    uint32_t m_constRegIndex = 0;
    std::vector<uint32_t>* m_binding = nullptr;
    std::vector<uint32_t>* m_tokens = nullptr;
    uint32_t m_boneCount = 0;
    bool m_skinned = false;
    bool m_fits = true;
    uint32_t m_tempRegisters = 0;
    uint32_t m_lighting = 0;
    uint32_t m_layout = 0;
    const DxShaderKey* m_key = nullptr;
    Temps m_temp;
};
