#include "engine/gr/dx9/dx9shader.h"

#include <algorithm>
#include <cstring>
#include <string>

#include "base/os/win32/exe/errdump/errapi.h"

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
