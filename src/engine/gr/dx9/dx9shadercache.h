// The shader cache of one device: precompiled programs that material data carries,
// deduplicated by content and counted by reference, and one device vertex shader per
// distinct generator key or precompiled vertex program, each with its binding list.
// Everything lives in memory only.
//
// The rule a reader must know: a generated key the device refuses is lowered (point
// lights, then directional lights, then haze) until the device takes it, and the result is
// kept under the key as requested. A key that no lowering makes valid, and a precompiled
// vertex program the device refuses, are kept as "no shader" and logged once.
#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <string>
#include <unordered_map>
#include <vector>

#include "engine/gr/dx9/dx9shader.h"
#include "engine/gr/dx9/dx9shadergen.h"
#include "platform/d3d9/d3d9.h"

constexpr uint32_t DX_PROGRAM_NONE = 0xFFFFFFFF;

// A program record read out of material data into the cache's own copy.
struct DxProgram {
    std::vector<uint32_t> tokens;
    std::vector<uint32_t> words; // register count << 16 | first register
    std::vector<std::string> names;
    uint32_t hash; // over the token bytes, the constant words and the names with their zeros
};

// Program record layout (little-endian, offsets from the record start; rel offsets are
// signed and count from the offset field itself).
constexpr size_t DX_PROGRAM_SIZE = 4;        // bytes after the first 8
constexpr size_t DX_PROGRAM_TOKEN_COUNT = 8; // never 0
constexpr size_t DX_PROGRAM_TOKENS = 12;     // rel
constexpr size_t DX_PROGRAM_CONST_COUNT = 16;
constexpr size_t DX_PROGRAM_CONST_WORDS = 20; // rel
constexpr size_t DX_PROGRAM_CONST_NAMES = 24; // rel, to a table of rel offsets
constexpr size_t DX_PROGRAM_HEADER = 28;

// The item `count` x `size` bytes that the rel offset at `field` names: false unless it
// starts inside the `total` bytes of its record and ends within them.
bool IDxRelItem(const uint8_t* record, size_t field, size_t total, uint64_t count, uint64_t size,
                size_t* at);
// False when any part of the record lies outside its `size + 8` bytes or outside
// `available`, a name is not terminated inside, or a count is 0 where it may not be.
bool IDxProgramRead(const uint8_t* record, size_t available, DxProgram* program);

struct DxShaderCombo {
    DxShaderKey key;
    std::vector<uint32_t> binding;
    CD3d9VertexShader* shader;
    uint32_t builtLighting; // the lighting word the device took
};

class CDxShaderData {
public:
    CDxShaderData(DxProgram&& program, uint32_t id, bool pixel);
    virtual ~CDxShaderData();

    std::atomic<uint32_t> m_refCount{0};
    DxProgram m_data;
    uint32_t m_id;
    bool m_isPixelShader;
};

class CDxShaderCache {
public:
    CDxShaderCache(CD3d9Device* device, DxMatConstResolver resolver);
    ~CDxShaderCache(); // releases every device shader

    // clang-format off
    uint32_t            AddProgram(const uint8_t* record, size_t available); // id; DX_PROGRAM_NONE when malformed
    void                ReleaseProgram(uint32_t id);
    // The vertex shader of a drawing state (programId DX_SHADER_GENERATED for generated
    // keys); null when none can be built. `binding` receives the shader's binding list.
    CD3d9VertexShader*  GetVertexShader(const std::vector<uint32_t>** binding, uint32_t programId,
                                        uint32_t lighting, uint32_t layout, uint32_t texGenCount,
                                        const uint32_t* texGen, uint32_t boneCount);
    // The device pixel shader of a program; null while the device refuses it (each request
    // tries again).
    CD3d9Unknown*       GetPixelShader(uint32_t id, const std::vector<uint32_t>** binding);

    uint32_t            ProgramRefs(uint32_t id) const;   // 0 for a free id
    size_t              ComboCount() const { return m_combos.size(); }
    const DxShaderCombo* FindCombo(const DxShaderKey& key) const; // null when not built
    static uint32_t     LookupHash(const DxShaderKey& key);
    // clang-format on

private:
    class CVertexData;
    class CPixelData;

    CDxShaderCache(const CDxShaderCache&) = delete;
    CDxShaderCache& operator=(const CDxShaderCache&) = delete;
    CDxShaderData* Entry(uint32_t id) const;
    void BuildGenerated(DxShaderCombo* combo, uint32_t boneCount);
    void BuildPrecompiled(DxShaderCombo* combo);
    void DestroyCombo(DxShaderCombo* combo);

    std::vector<uint32_t> m_tokens; // the generator's buffer, reused
    CD3d9Device* m_device;
    DxMatConstResolver m_resolver;
    CDxShaderGen m_gen;
    std::unordered_multimap<uint32_t, DxShaderCombo*> m_combos;
    std::vector<CDxShaderData*> m_shaderData;
    std::vector<uint32_t> m_freeIds;
    std::unordered_multimap<uint32_t, CDxShaderData*> m_pixelPrograms;
    std::unordered_multimap<uint32_t, CDxShaderData*> m_vertexPrograms;
};
