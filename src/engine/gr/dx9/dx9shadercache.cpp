#include "engine/gr/dx9/dx9shadercache.h"

#include <cstring>

#include "base/os/win32/exe/errdump/errapi.h"
#include "base/rtl/bytes.h"
#include "base/rtl/hash.h"
#include "base/rtl/log.h"

namespace {

// Position of the item a rel offset field points at, when `count` items of `size` bytes
// from there stay inside `total`.
bool SameProgram(const DxProgram& a, const DxProgram& b) {
    return a.hash == b.hash && a.tokens == b.tokens && a.words == b.words && a.names == b.names;
}

bool SameKey(const DxShaderKey& a, const DxShaderKey& b) {
    if (a.lighting != b.lighting || a.layout != b.layout || a.programId != b.programId ||
        a.texGenCount != b.texGenCount)
        return false;
    return memcmp(a.texGen, b.texGen, a.texGenCount * sizeof a.texGen[0]) == 0;
}

// One step down: a point light, else a directional light, else the haze; false when
// nothing is left to take away.
bool ReduceLighting(uint32_t* lighting) {
    if ((*lighting >> 3) & 7) {
        *lighting -= 1u << 3;
    } else if (*lighting & 7) {
        *lighting -= 1;
    } else if (((*lighting >> 6) & 3) == 2) {
        return false;
    } else {
        *lighting = (*lighting & ~0x7Fu) | 0x80u;
    }
    return true;
}

void Bind(const DxProgram& program, DxMatConstResolver resolver, std::vector<uint32_t>* binding) {
    std::vector<const char*> names;
    for (const std::string& name : program.names)
        names.push_back(name.c_str());
    DxConstTable table{static_cast<uint32_t>(program.words.size()), program.words.data(),
                       names.data()};
    IDxShaderBindList(table, resolver, binding);
}

} // namespace

bool IDxRelItem(const uint8_t* record, size_t field, size_t total, uint64_t count, uint64_t size,
                size_t* at) {
    int64_t pos = static_cast<int64_t>(field) + LoadI32(record + field);
    if (pos < 0 || static_cast<uint64_t>(pos) > total)
        return false;
    if (count > (total - static_cast<uint64_t>(pos)) / size)
        return false;
    *at = static_cast<size_t>(pos);
    return true;
}

bool IDxProgramRead(const uint8_t* record, size_t available, DxProgram* program) {
    if (record == nullptr || available < DX_PROGRAM_HEADER)
        return false;
    uint32_t size = LoadU32(record + DX_PROGRAM_SIZE);
    if (size > available - 8 || size + 8u < DX_PROGRAM_HEADER)
        return false;
    size_t total = size + 8u;
    uint32_t tokenCount = LoadU32(record + DX_PROGRAM_TOKEN_COUNT);
    uint32_t constCount = LoadU32(record + DX_PROGRAM_CONST_COUNT);
    size_t tokens = 0, words = 0, names = 0;
    if (tokenCount == 0 || !IDxRelItem(record, DX_PROGRAM_TOKENS, total, tokenCount, 4, &tokens) ||
        !IDxRelItem(record, DX_PROGRAM_CONST_WORDS, total, constCount, 4, &words) ||
        !IDxRelItem(record, DX_PROGRAM_CONST_NAMES, total, constCount, 4, &names))
        return false;
    program->tokens.resize(tokenCount);
    for (uint32_t i = 0; i < tokenCount; ++i)
        program->tokens[i] = LoadU32(record + tokens + 4 * i);
    program->words.resize(constCount);
    program->names.resize(constCount);
    uint32_t hash = HashKeyBytes(record + tokens, 4 * size_t{tokenCount});
    hash = HashKeyBytes(record + words, 4 * size_t{constCount}, hash);
    for (uint32_t i = 0; i < constCount; ++i) {
        program->words[i] = LoadU32(record + words + 4 * i);
        if ((program->words[i] >> 16) == 0)
            return false;
        size_t name = 0;
        if (!IDxRelItem(record, names + 4 * i, total, 1, 1, &name))
            return false;
        const void* end = memchr(record + name, 0, total - name);
        if (end == nullptr)
            return false;
        size_t length = static_cast<const uint8_t*>(end) - (record + name);
        program->names[i].assign(reinterpret_cast<const char*>(record + name), length);
        hash = HashKeyBytes(record + name, length + 1, hash);
    }
    program->hash = hash;
    return true;
}

CDxShaderData::CDxShaderData(DxProgram&& program, uint32_t id, bool pixel)
    : m_data(std::move(program)), m_id(id), m_isPixelShader(pixel) {}

CDxShaderData::~CDxShaderData() = default;

// A vertex program: the combinations built on it die with it.
class CDxShaderCache::CVertexData : public CDxShaderData {
public:
    using CDxShaderData::CDxShaderData;
    std::vector<DxShaderCombo*> m_combos;
};

class CDxShaderCache::CPixelData : public CDxShaderData {
public:
    using CDxShaderData::CDxShaderData;
    ~CPixelData() override {
        if (m_shader != nullptr)
            m_shader->Release();
    }
    std::vector<uint32_t> m_binding;
    bool m_bound = false;
    CD3d9Unknown* m_shader = nullptr;
};

CDxShaderCache::CDxShaderCache(CD3d9Device* device, DxMatConstResolver resolver)
    : m_device(device), m_resolver(resolver) {
    ASSERT(device != nullptr && resolver != nullptr);
}

CDxShaderCache::~CDxShaderCache() {
    for (auto& [hash, combo] : m_combos) {
        if (combo->shader != nullptr)
            combo->shader->Release();
        delete combo;
    }
    m_combos.clear();
    for (CDxShaderData* data : m_shaderData)
        delete data;
}

uint32_t CDxShaderCache::LookupHash(const DxShaderKey& key) {
    uint32_t hash = key.lighting ^ key.layout ^ key.programId;
    for (uint32_t i = 0; i < key.texGenCount && i < DX_TEXGEN_ENTRIES; ++i)
        hash ^= key.texGen[i];
    return hash;
}

CDxShaderData* CDxShaderCache::Entry(uint32_t id) const {
    return id < m_shaderData.size() ? m_shaderData[id] : nullptr;
}

uint32_t CDxShaderCache::ProgramRefs(uint32_t id) const {
    CDxShaderData* data = Entry(id);
    return data != nullptr ? data->m_refCount.load() : 0;
}

uint32_t CDxShaderCache::AddProgram(const uint8_t* record, size_t available) {
    DxProgram program;
    if (!IDxProgramRead(record, available, &program)) {
        LogMsgA(2, "Invalid shader program record.");
        return DX_PROGRAM_NONE;
    }
    bool pixel = (program.tokens[0] & 0xFFFF0000) == 0xFFFF0000;
    auto& table = pixel ? m_pixelPrograms : m_vertexPrograms;
    CDxShaderData* entry = nullptr;
    auto range = table.equal_range(program.hash);
    for (auto it = range.first; it != range.second && entry == nullptr; ++it)
        if (SameProgram(it->second->m_data, program))
            entry = it->second;
    if (entry == nullptr) {
        uint32_t id;
        if (!m_freeIds.empty()) {
            id = m_freeIds.back();
            m_freeIds.pop_back();
        } else {
            id = static_cast<uint32_t>(m_shaderData.size());
            m_shaderData.push_back(nullptr);
        }
        uint32_t hash = program.hash;
        if (pixel)
            entry = new CPixelData(std::move(program), id, true);
        else
            entry = new CVertexData(std::move(program), id, false);
        m_shaderData[id] = entry;
        table.emplace(hash, entry);
    }
    entry->m_refCount.fetch_add(1);
    return entry->m_id;
}

void CDxShaderCache::ReleaseProgram(uint32_t id) {
    ASSERTMSG(id < m_shaderData.size(), "index < m_count");
    CDxShaderData* ptr = m_shaderData[id];
    ASSERTMSG(ptr != nullptr, "ptr");
    if (ptr->m_refCount.load() == 1) {
        m_shaderData[id] = nullptr;
        m_freeIds.push_back(id);
        if (!ptr->m_isPixelShader) {
            auto* vertex = static_cast<CVertexData*>(ptr);
            for (DxShaderCombo* combo : vertex->m_combos)
                DestroyCombo(combo);
            vertex->m_combos.clear();
        }
    }
    uint32_t prevCount = ptr->m_refCount.fetch_sub(1);
    ASSERTMSG(prevCount != 0, "prevCount");
    if (prevCount != 1)
        return;
    auto& table = ptr->m_isPixelShader ? m_pixelPrograms : m_vertexPrograms;
    auto range = table.equal_range(ptr->m_data.hash);
    for (auto it = range.first; it != range.second; ++it)
        if (it->second == ptr) {
            table.erase(it);
            break;
        }
    delete ptr;
}

void CDxShaderCache::DestroyCombo(DxShaderCombo* combo) {
    auto range = m_combos.equal_range(LookupHash(combo->key));
    for (auto it = range.first; it != range.second; ++it)
        if (it->second == combo) {
            m_combos.erase(it);
            break;
        }
    if (combo->shader != nullptr)
        combo->shader->Release();
    delete combo;
}

const DxShaderCombo* CDxShaderCache::FindCombo(const DxShaderKey& key) const {
    auto range = m_combos.equal_range(LookupHash(key));
    for (auto it = range.first; it != range.second; ++it)
        if (SameKey(it->second->key, key))
            return it->second;
    return nullptr;
}

CD3d9VertexShader* CDxShaderCache::GetVertexShader(const std::vector<uint32_t>** binding,
                                                   uint32_t programId, uint32_t lighting,
                                                   uint32_t layout, uint32_t texGenCount,
                                                   const uint32_t* texGen, uint32_t boneCount) {
    DxShaderKey key{};
    key.programId = programId;
    if (programId == DX_SHADER_GENERATED) {
        // Seven entries fill the key: the bound is the array's size.
        ASSERTMSG(texGenCount <= DX_TEXGEN_ENTRIES, "texGenCount <= arrsize(key.texGen)");
        key.lighting = lighting;
        key.layout = layout;
        key.texGenCount = texGenCount;
        if (texGenCount != 0)
            memcpy(key.texGen, texGen, texGenCount * sizeof key.texGen[0]);
    }
    auto* combo = const_cast<DxShaderCombo*>(FindCombo(key));
    if (combo == nullptr) {
        combo = new DxShaderCombo{key, {}, nullptr, 0};
        m_combos.emplace(LookupHash(key), combo);
        if (programId == DX_SHADER_GENERATED)
            BuildGenerated(combo, boneCount);
        else
            BuildPrecompiled(combo);
    }
    *binding = &combo->binding;
    return combo->shader;
}

void CDxShaderCache::BuildGenerated(DxShaderCombo* combo, uint32_t boneCount) {
    DxShaderKey work = combo->key;
    for (;;) {
        combo->binding.clear();
        bool fits = m_gen.Generate(&m_tokens, &combo->binding, work, boneCount);
        CD3d9VertexShader* shader = nullptr;
        if (fits) {
            uint32_t result =
                m_device->CreateVertexShader(m_tokens.data(), m_tokens.size(), &shader);
            if (!(result & 0x80000000u) && shader != nullptr) {
                combo->shader = shader;
                combo->builtLighting = work.lighting;
                return;
            }
        }
        LogMsgA(2, "Failed to create vertex shader, reducing complexity.\n");
        if (!ReduceLighting(&work.lighting))
            break;
    }
    // Kept as "no shader" so that the key is tried and logged once, not on every draw.
    combo->binding.clear();
    LogMsgA(2, "No vertex shader for lighting %08X, layout %08X; its items are not drawn.",
            combo->key.lighting, combo->key.layout);
}

void CDxShaderCache::BuildPrecompiled(DxShaderCombo* combo) {
    uint32_t programId = combo->key.programId;
    CDxShaderData* data = Entry(programId);
    ASSERTMSG(data != nullptr, "data");
    ASSERTMSG(data->m_id == programId, "data->id == vertexShaderId");
    ASSERTMSG(!data->m_isPixelShader, "!vsData->isPixelShader");
    static_cast<CVertexData*>(data)->m_combos.push_back(combo);
    Bind(data->m_data, m_resolver, &combo->binding);
    CD3d9VertexShader* shader = nullptr;
    uint32_t result = m_device->CreateVertexShader(data->m_data.tokens.data(),
                                                   data->m_data.tokens.size(), &shader);
    if ((result & 0x80000000u) || shader == nullptr) {
        // Material data from outside: a refused program makes its technique unusable.
        LogMsgA(2, "Vertex program %u refused by the device.", programId);
        return;
    }
    combo->shader = shader;
}

CD3d9Unknown* CDxShaderCache::GetPixelShader(uint32_t id, const std::vector<uint32_t>** binding) {
    ASSERTMSG(id < m_shaderData.size(), "pixelShaderId < m_shaderData.Count()");
    CDxShaderData* ptr = m_shaderData[id];
    ASSERTMSG(ptr != nullptr && ptr->m_id == id, "ptr->id == pixelShaderId");
    ASSERTMSG(ptr->m_isPixelShader, "ptr->isPixelShader");
    auto* pixel = static_cast<CPixelData*>(ptr);
    if (pixel->m_shader == nullptr) {
        if (!pixel->m_bound) {
            Bind(pixel->m_data, m_resolver, &pixel->m_binding);
            pixel->m_bound = true;
        }
        CD3d9Unknown* shader = nullptr;
        uint32_t result = m_device->CreatePixelShader(pixel->m_data.tokens.data(),
                                                      pixel->m_data.tokens.size(), &shader);
        if (!(result & 0x80000000u))
            pixel->m_shader = shader;
        else if (shader != nullptr)
            shader->Release();
    }
    *binding = &pixel->m_binding;
    return pixel->m_shader;
}
