#include "engine/gr/dx9/dx9shader.h"

#include <algorithm>
#include <cstring>
#include <string>

#include "base/os/win32/exe/errdump/errapi.h"
#include "base/rtl/log.h"
#include "engine/gr/dx9/dx9bind.h"
#include "engine/gr/dx9/dx9shadercache.h"

namespace {

struct NamedConst {
    std::string name;
    uint32_t id;
};

// Names by id, and the same sorted by name (byte order) for the halving search.
struct ConstNames {
    std::string byId[DX_CONST_NOT_BUILTIN];
    NamedConst sorted[DX_CONST_NOT_BUILTIN];
};

const ConstNames& Names() {
    static const ConstNames names = [] {
        ConstNames n;
        const char* fixed[] = {"grProjection", "grView",          "grViewProj",    "grWorld",
                               "grWorldView",  "grWorldViewProj", "grLightAmbient"};
        for (uint32_t i = 0; i < 7; ++i)
            n.byId[i] = fixed[i];
        const char* eight[] = {"grLightDirDiffuse", "grLightDirDir", "grLightPtDiffuse",
                               "grLightPtPos", "grTexTrans"};
        for (uint32_t group = 0; group < 5; ++group)
            for (uint32_t i = 0; i < 8; ++i)
                n.byId[7 + group * 8 + i] = std::string(eight[group]) + std::to_string(i);
        const char* last[] = {"grCameraPosition", "grModelColor", "grTime", "grHazeColor",
                              "grHazeHeight",     "grHazeParams", "grBones"};
        for (uint32_t i = 0; i < 7; ++i)
            n.byId[47 + i] = last[i];
        for (uint32_t id = 0; id < DX_CONST_NOT_BUILTIN; ++id)
            n.sorted[id] = {n.byId[id], id};
        std::sort(n.sorted, n.sorted + DX_CONST_NOT_BUILTIN,
                  [](const NamedConst& a, const NamedConst& b) {
                      return strcmp(a.name.c_str(), b.name.c_str()) < 0;
                  });
        return n;
    }();
    return names;
}

// The shader of a material with no usable kind: no passes, so it draws nothing and command
// 32 answers 7.
class CDxShaderNone : public CDxShader {
public:
    using CDxShader::CDxShader;
    uint32_t BeginPass(uint32_t, DxPassBegin*) override { return 0; }
    uint32_t PassCount() const override { return 0; }
    void PassVertexInfo(uint32_t, DxPassVertexInfo* info) const override {
        *info = DxPassVertexInfo{DX_SHADER_GENERATED, 0, 0, {}};
    }
};

} // namespace

uint32_t IDxShaderConstantId(const char* name) {
    if (name == nullptr || name[0] != 'g' || name[1] != 'r')
        return DX_CONST_NOT_BUILTIN;
    const NamedConst* sorted = Names().sorted;
    uint32_t low = 0, high = DX_CONST_NOT_BUILTIN;
    while (low < high) {
        uint32_t mid = (low + high) / 2;
        if (strcmp(sorted[mid].name.c_str(), name) < 0)
            low = mid + 1;
        else
            high = mid;
    }
    if (low < DX_CONST_NOT_BUILTIN && strcmp(sorted[low].name.c_str(), name) == 0)
        return sorted[low].id;
    return DX_CONST_NOT_BUILTIN;
}

const char* IDxShaderConstantName(uint32_t id) {
    return id < DX_CONST_NOT_BUILTIN ? Names().byId[id].c_str() : nullptr;
}

void IDxShaderBindList(const DxConstTable& table, DxMatConstResolver resolver,
                       std::vector<uint32_t>* binding) {
    ASSERT(resolver != nullptr);
    binding->clear();
    std::vector<uint64_t> pairs;
    for (uint32_t i = 0; i < table.count; ++i) {
        uint32_t id = IDxShaderConstantId(table.names[i]);
        if (id == DX_CONST_NOT_BUILTIN)
            id = DX_CONST_NOT_BUILTIN + resolver(table.names[i], table.words[i] >> 16);
        pairs.push_back(uint64_t{id} << 32 | table.words[i]);
    }
    // Stable: two constants with one built-in name keep their table order, so the later
    // register wins when the draw code walks the list.
    std::stable_sort(pairs.begin(), pairs.end(),
                     [](uint64_t a, uint64_t b) { return (a >> 32) < (b >> 32); });
    for (uint64_t pair : pairs) {
        binding->push_back(static_cast<uint32_t>(pair >> 32));
        binding->push_back(static_cast<uint32_t>(pair));
    }
}

uint32_t IDxShaderLightingWord(uint32_t keyWord, uint32_t materialFlags, uint32_t hazeOn,
                               uint32_t secondHazeOn, uint32_t dirCount, uint32_t pointCount) {
    uint32_t w = keyWord;
    if (materialFlags & DX_MATERIAL_HALF_LAMBERT)
        w |= 8;
    uint32_t haze = (!hazeOn || (materialFlags & DX_MATERIAL_HAZE_OFF)) ? 2 : secondHazeOn ? 1 : 0;
    // The lists hold up to 8 lights but the key has room for 7; a count of 8 taken modulo 8
    // would light nothing at all, so the eighth is dropped instead.
    uint32_t points = std::min(pointCount, 7u), dirs = std::min(dirCount, 7u);
    return (((w * 4) | haze) * 8 | points) * 8 | dirs;
}

void IDxShaderUploadConstants(CD3d9Device* device, float (*registerCache)[4],
                              uint32_t cacheRegisters, const std::vector<uint32_t>& binding,
                              const float* values, uint32_t valueCount,
                              const DxConstOverride* overrides, uint32_t overrideCount,
                              uint32_t* builtinMap) {
    for (uint32_t i = 0; i < DX_CONST_NOT_BUILTIN; ++i)
        builtinMap[i] = DX_REGISTER_NONE;
    for (size_t i = 0; i + 1 < binding.size(); i += 2) {
        uint32_t id = binding[i], word = binding[i + 1];
        if (id < DX_CONST_NOT_BUILTIN) {
            builtinMap[id] = word; // the draw code uploads these itself
            continue;
        }
        uint32_t k = id - DX_CONST_NOT_BUILTIN, reg = word & 0xFFFF;
        const float* value = nullptr;
        const DxConstOverride* end = overrides + overrideCount;
        const DxConstOverride* found = std::lower_bound(
            overrides, end, k, [](const DxConstOverride& o, uint32_t key) { return o.id < key; });
        if (found != end && found->id == k)
            value = found->value;
        else if (k < valueCount)
            value = values + 4 * size_t{k};
        // Registers come from program data: one beyond the device's file is never written.
        if (value == nullptr || reg >= cacheRegisters)
            continue;
        float* cached = registerCache[reg];
        if (cached[0] == value[0] && cached[1] == value[1] && cached[2] == value[2] &&
            cached[3] == value[3])
            continue;
        memcpy(cached, value, 4 * sizeof(float));
        DxCheckResult(device->SetVertexShaderConstantF(reg, value, 1));
    }
}

CDxShader::CDxShader(DxShaderState* state, uint32_t shaderId)
    : m_state(state), m_shaderId(shaderId) {
    state->shaders.push_back(this);
}

CDxShader::~CDxShader() {
    std::vector<CDxShader*>& array = m_state->shaderArray;
    if (m_shaderId < array.size() && array[m_shaderId] == this)
        array[m_shaderId] = nullptr;
    std::vector<CDxShader*>& list = m_state->shaders;
    list.erase(std::find(list.begin(), list.end(), this));
}

CDxShader* IDxShaderGet(DxShaderState* state, uint32_t shaderId) {
    std::vector<CDxShader*>& array = state->shaderArray;
    if (array.size() < size_t{shaderId} + 1)
        array.resize(size_t{shaderId} + 1, nullptr);
    if (array[shaderId] != nullptr)
        return array[shaderId];
    if (state->isBinary != nullptr && state->buildPrecompiled != nullptr &&
        state->isBinary(shaderId)) {
        array[shaderId] = state->buildPrecompiled(state, shaderId);
        if (array[shaderId] != nullptr && !array[shaderId]->HasPasses())
            delete array[shaderId]; // clears the slot
    }
    if (array[shaderId] == nullptr) {
        if (state->buildFixedFunction != nullptr)
            array[shaderId] = state->buildFixedFunction(state, shaderId);
        else
            array[shaderId] = new CDxShaderNone(state, shaderId);
    }
    ASSERTMSG(array[shaderId] != nullptr, "shader");
    return array[shaderId];
}

uint32_t IDxShaderBeginPass(DxShaderState* state, uint32_t shaderId, uint32_t pass,
                            DxPassBegin* out, uint32_t* last) {
    CDxShader* shader = IDxShaderGet(state, shaderId);
    uint32_t count = shader->PassCount();
    if (count == 0)
        return 0;
    *last = pass + 1 == count ? 1 : 0;
    return shader->BeginPass(pass, out);
}

DdiResult IDxShaderBuild(DxShaderState* state, const DdiCommand* cmd) {
    CDxShader* shader = IDxShaderGet(state, DdiGetU32(cmd, 8));
    return shader->HasPasses() ? DDI_OK : DDI_ERR_FAILED;
}

void IDxShaderRelease(DxShaderState* state, uint32_t shaderId) {
    if (shaderId >= state->shaderArray.size() || state->shaderArray[shaderId] == nullptr)
        return;
    delete state->shaderArray[shaderId];
    ASSERTMSG(state->shaderArray[shaderId] == nullptr, "context->shaderArray[shaderId] == NULL");
}

void IDxShaderReleaseAll(DxShaderState* state) {
    while (!state->shaders.empty())
        delete state->shaders.back();
    delete state->vertexShaderCache;
    state->vertexShaderCache = nullptr;
    state->currentVertexShader = nullptr;
}

bool IDxShaderSetVertexShader(DxShaderState* state, uint32_t shaderId, uint32_t materialFlags,
                              uint32_t pass, uint32_t vertexFormat, uint32_t dirCount,
                              uint32_t pointCount, const float* values, uint32_t valueCount,
                              const DxConstOverride* overrides, uint32_t overrideCount,
                              uint32_t* builtinMap) {
    ASSERTMSG(shaderId < state->shaderArray.size(), "shaderId < context->shaderArray.Count()");
    CDxShader* shader = state->shaderArray[shaderId];
    ASSERTMSG(shader != nullptr, "shader");
    ASSERTMSG(state->vertexShaderCache != nullptr, "context->vertexShaderCache");
    DxPassVertexInfo info;
    shader->PassVertexInfo(pass, &info);
    uint32_t lighting = IDxShaderLightingWord(info.keyWord, materialFlags, state->hazeOn,
                                              state->secondHazeOn, dirCount, pointCount);
    const std::vector<uint32_t>* binding = nullptr;
    CD3d9VertexShader* vertexShader = state->vertexShaderCache->GetVertexShader(
        &binding, info.programId, lighting, vertexFormat, info.texCoordCount, info.texCoordSources,
        state->boneCount);
    // The cache logged the key once; the item is not drawn.
    if (vertexShader == nullptr)
        return false;
    if (vertexShader != state->currentVertexShader) {
        DxCheckResult(state->device->SetVertexShader(vertexShader));
        state->currentVertexShader = vertexShader;
    }
    if (vertexFormat != state->currentFormat) {
        ASSERT(state->fvfCache != nullptr);
        IDxFvfSet(state->device, state->fvfCache, state->adapterCaps, vertexFormat);
        state->currentFormat = vertexFormat;
    }
    IDxShaderUploadConstants(state->device, state->constants, DX_SHADER_REGISTERS, *binding, values,
                             valueCount, overrides, overrideCount, builtinMap);
    return true;
}
