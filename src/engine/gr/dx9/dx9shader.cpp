#include "engine/gr/dx9/dx9shader.h"

#include <algorithm>
#include <cstring>
#include <string>

#include "base/os/win32/exe/errdump/errapi.h"
#include "engine/gr/dx9/dx9bind.h"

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
