#include "engine/gr/grmatshader.h"

#include "base/os/win32/exe/errdump/errapi.h"

#include <algorithm>

namespace {

constexpr uint32_t NONE = 0xFFFFFFFF;
constexpr uint32_t PASS_END = 0x7FFFFFFF;
constexpr uint32_t PROGRAM_FLAG_MASK = 0x2381B9FE; // the material bits a program shader keeps

constexpr uint32_t PROGRAM_POOL = GR_SHADER_DATA_BYTES; // precompiled shaders pool elsewhere

// One pool per kind; a shader leaves its pool when it is destroyed.
TArray<CIGrMaterialShader*>& Pool(uint32_t kind) {
    static TArray<CIGrMaterialShader*> s_pools[3];
    return s_pools[kind];
}

void Forget(TArray<CIGrMaterialShader*>* pool, const CIGrMaterialShader* shader) {
    for (uint32_t i = 0; i < pool->Count(); ++i) {
        if ((*pool)[i] == shader) {
            pool->RemoveUnordered(i);
            return;
        }
    }
}

bool SameWords(const TArray<uint32_t>& a, const TArray<uint32_t>& b) {
    if (a.Count() != b.Count())
        return false;
    return std::equal(a.begin(), a.end(), b.begin());
}

bool SameMaskedFlags(uint32_t a, uint32_t b) {
    return (a & GR_SHADER_MATERIAL_MASK) == (b & GR_SHADER_MATERIAL_MASK);
}

void PutWords(TArray<uint32_t>* words, const uint32_t (&record)[GR_STAGE_WORDS]) {
    words->Append(record, GR_STAGE_WORDS);
}

bool IsTerminator(const uint32_t* record) {
    return record[2] == GR_TEXOPS;
}

// Copies the records of one pass out of a flat list with `counts` records per pass.
bool CopyPass(const TArray<uint32_t>& counts, const uint32_t* words, uint32_t pass, uint32_t* room,
              DdiStageDef* out, uint32_t* lastPass) {
    if (pass >= counts.Count() || room[pass] < counts[pass])
        return false;
    uint32_t first = 0;
    for (uint32_t p = 0; p < pass; ++p)
        first += counts[p];
    for (uint32_t i = 0; i < counts[pass]; ++i) {
        uint32_t record[GR_STAGE_WORDS];
        std::copy_n(words + (first + i) * GR_STAGE_WORDS, GR_STAGE_WORDS, record);
        IGrStageSet(&out[i], record);
    }
    room[pass] = counts[pass];
    *lastPass = pass + 1 == counts.Count();
    return true;
}

class CIGrShaderLayers : public CIGrMaterialShader {
public:
    CIGrShaderLayers() : CIGrMaterialShader(DDI_IDS) {}
    ~CIGrShaderLayers() override { Forget(&Pool(GR_SHADER_DATA_LAYERS), this); }
    bool GetPass(uint32_t pass, uint32_t* room, DdiStageDef* out, uint32_t* lastPass) override;
    void Analyse();
};

class CIGrShaderPasses : public CIGrMaterialShader {
public:
    CIGrShaderPasses() : CIGrMaterialShader(DDI_IDS) {}
    ~CIGrShaderPasses() override { Forget(&Pool(GR_SHADER_DATA_PASSES), this); }
    bool GetPass(uint32_t pass, uint32_t* room, DdiStageDef* out, uint32_t* lastPass) override {
        return CopyPass(m_data->m_a, m_data->m_b.Ptr(), pass, room, out, lastPass);
    }
    void Analyse();
};

class CIGrShaderPrograms : public CIGrMaterialShader {
public:
    CIGrShaderPrograms() : CIGrMaterialShader(DDI_IDS) {}
    ~CIGrShaderPrograms() override;
    bool GetPass(uint32_t pass, uint32_t* room, DdiStageDef* out, uint32_t* lastPass) override {
        return CopyPass(m_recordCounts, m_records.Ptr(), pass, room, out, lastPass);
    }
    bool Equals(const CIGrShaderPrograms* other) const;
    void Analyse(uint32_t mappedFlags);

    TArray<CIGrMaterialProgram*> m_pixel;
    TArray<CIGrMaterialProgram*> m_vertex; // null entries without a vertex program
    TArray<uint32_t> m_texCounts;
    TArray<uint32_t> m_recordCounts; // texture count + 1 per pass
    TArray<uint32_t> m_records;      // GR_STAGE_WORDS per record
};

bool CIGrShaderLayers::GetPass(uint32_t pass, uint32_t* room, DdiStageDef* out,
                               uint32_t* lastPass) {
    const GrLayerList list = {m_data->m_a.Count(), m_data->m_a.Ptr(), m_data->m_d.Ptr()};
    const char* problem = nullptr;
    const int result = IGrPackLayers(list, pass, room, out, lastPass, &problem);
    // The creator's flag checks leave no layer list that cannot be packed.
    ASSERTMSG(result >= 0, problem);
    if (result <= 0)
        return false;
    for (uint32_t i = 0; i < room[pass]; ++i) {
        DdiStageDef& record = out[i];
        if (record.alphaOp == GR_TEXOPS || record.texLayer < 0)
            continue;
        record.texArray = int32_t(m_data->m_b[uint32_t(record.texLayer)]);
        record.texTransform = int32_t(m_data->m_c[uint32_t(record.texLayer)]);
    }
    return true;
}

bool OneOf(uint32_t op, std::initializer_list<uint32_t> ops) {
    return std::find(ops.begin(), ops.end(), op) != ops.end();
}

void CIGrShaderLayers::Analyse() {
    const TArray<uint32_t>& ops = m_data->m_a;
    const uint32_t count = ops.Count();
    bool allOpaque = true, sameOps = true;
    for (uint32_t i = 0; i < count; ++i) {
        const int32_t set = int32_t(m_data->m_b[i]);
        const int32_t transform = int32_t(m_data->m_c[i]);
        const uint32_t flags = m_data->m_d[i];
        if (set >= 0)
            m_texArrayRange = std::max(m_texArrayRange, uint32_t(set) + 1);
        if (flags & GR_TEXFLAG_TRANSFORM)
            m_texTransformRange = std::max(m_texTransformRange, uint32_t(transform) + 1);
        if (set == -2 || set == -3)
            m_flags |= GR_SHADER_GENERATED;
        if (flags & GR_TEXFLAG_DXTL)
            m_flags |= GR_SHADER_DXTL;
        else if (flags & 0x18)
            m_flags |= GR_SHADER_CONSTANT;
        if (flags & 0x60)
            m_flags |= GR_SHADER_VERTEX_COLOR;
        if (flags & GR_TEXFLAG_END_PASS)
            m_flags |= GR_SHADER_END_PASS;
        allOpaque &= (flags & GR_TEXFLAG_OPAQUE) != 0;
        sameOps &= ops[i] == ops[0];
    }
    if (ops[0] != GR_TEXOP_LOAD)
        m_flags |= GR_SHADER_NOT_REPLACING;
    if (!OneOf(ops[0], {0, 1, 2}) && !OneOf(ops[count - 1], {1, 2}) && !allOpaque)
        m_flags |= GR_SHADER_TRANSLUCENT;
    if ((m_flags & GR_SHADER_TRANSLUCENT) && (!OneOf(ops[0], {3, 13}) || !sameOps))
        m_flags |= GR_SHADER_ORDERED;
}

void CIGrShaderPasses::Analyse() {
    const TArray<uint32_t>& words = m_data->m_b;
    const uint32_t records = words.Count() / GR_STAGE_WORDS;
    uint32_t setBits = 0;
    bool replaces = false;
    for (uint32_t i = 0; i < records; ++i) {
        const uint32_t* r = &words[i * GR_STAGE_WORDS];
        if (IsTerminator(r)) {
            replaces |= r[1] == GR_TEXOP_LOAD;
            continue;
        }
        const int32_t set = int32_t(r[5]);
        if (set >= 0) {
            ASSERT(set < 32);
            m_texArrayRange = std::max(m_texArrayRange, uint32_t(set) + 1);
            setBits |= 1u << set;
        }
        if (r[3] & GR_TEXFLAG_TRANSFORM)
            m_texTransformRange = std::max(m_texTransformRange, r[6] + 1);
        if (r[1] == 23 || r[2] == 23)
            m_flags |= GR_SHADER_BUMP;
        if (set == -2 || set == -3)
            m_flags |= GR_SHADER_GENERATED;
        if (r[0] & 0x30C)
            m_flags |= GR_SHADER_CONSTANT;
        if (r[0] & 0xC30)
            m_flags |= GR_SHADER_VERTEX_COLOR;
    }
    ASSERTMSG((1u << m_texArrayRange) - 1 == setBits,
              "(1u << m_texArrayRange) - 1 == texArrayBits");
    if (!replaces)
        m_flags |= GR_SHADER_NOT_REPLACING;
    // Translucency: the passes up to the first one that replaces the frame.
    uint32_t lastAlphaFlags = 0;
    bool alphaSeen = false;
    for (uint32_t i = 0; i < records; ++i) {
        const uint32_t* r = &words[i * GR_STAGE_WORDS];
        if (!IsTerminator(r)) {
            if (r[2] != 16) {
                lastAlphaFlags = r[3];
                alphaSeen = true;
            }
            continue;
        }
        if (r[1] == GR_TEXOP_LOAD) {
            m_flags &= ~GR_SHADER_TRANSLUCENT;
            break;
        }
        if (!OneOf(r[1], {1, 2, 16, 17, 18}) &&
            !(alphaSeen && (lastAlphaFlags & GR_TEXFLAG_OPAQUE)))
            m_flags |= GR_SHADER_TRANSLUCENT;
        alphaSeen = false;
    }
    uint32_t firstBlend = NONE;
    for (uint32_t i = 0; i < records; ++i) {
        const uint32_t* r = &words[i * GR_STAGE_WORDS];
        if (r[3] & GR_TEXFLAG_END_PASS)
            m_flags |= GR_SHADER_END_PASS;
        if (!IsTerminator(r) || !(m_flags & GR_SHADER_TRANSLUCENT))
            continue;
        if (!OneOf(r[1], {3, 13}) || (firstBlend != NONE && r[1] != firstBlend))
            m_flags |= GR_SHADER_ORDERED;
        firstBlend = r[1];
    }
}

CIGrShaderPrograms::~CIGrShaderPrograms() {
    Forget(&Pool(PROGRAM_POOL), this);
    for (CIGrMaterialProgram* program : m_pixel)
        program->Release();
    for (CIGrMaterialProgram* program : m_vertex)
        if (program)
            program->Release();
}

bool CIGrShaderPrograms::Equals(const CIGrShaderPrograms* other) const {
    if (!SameMaskedFlags(m_flags, other->m_flags) || !SameWords(m_texCounts, other->m_texCounts))
        return false;
    if (!std::equal(m_pixel.begin(), m_pixel.end(), other->m_pixel.begin()) ||
        !std::equal(m_vertex.begin(), m_vertex.end(), other->m_vertex.begin()))
        return false;
    for (uint32_t i = 0; i < m_records.Count(); i += GR_STAGE_WORDS) {
        const uint32_t *a = &m_records[i], *b = &other->m_records[i];
        if (a[1] != b[1] || a[5] != b[5] || a[3] != b[3] || a[6] != b[6])
            return false;
    }
    return true;
}

void CIGrShaderPrograms::Analyse(uint32_t mappedFlags) {
    m_flags |= mappedFlags;
    ASSERTMSG(m_records.Count(), "stageCount");
    for (uint32_t i = 0; i < m_records.Count(); i += GR_STAGE_WORDS) {
        const uint32_t* r = &m_records[i];
        if (IsTerminator(r))
            continue;
        if (int32_t(r[5]) >= 0)
            m_texArrayRange = std::max(m_texArrayRange, r[5] + 1);
        if (r[3] & GR_TEXFLAG_TRANSFORM)
            m_texTransformRange = std::max(m_texTransformRange, r[6] + 1);
        if (r[3] & GR_TEXFLAG_BUMP)
            m_flags |= GR_SHADER_BUMP;
    }
    const uint32_t firstBlend = m_records[(m_recordCounts[0] - 1) * GR_STAGE_WORDS + 1];
    if (!OneOf(firstBlend, {0, 1, 2}))
        m_flags |= GR_SHADER_TRANSLUCENT;
    if (!(m_flags & GR_SHADER_TRANSLUCENT))
        return;
    for (uint32_t i = 0; i < m_records.Count(); i += GR_STAGE_WORDS)
        if (IsTerminator(&m_records[i]) && !OneOf(m_records[i + 1], {3, 13}))
            m_flags |= GR_SHADER_ORDERED;
}

// Per-layer copies with the flags each layer may keep.
void CopyLayers(CIGrShaderData* data, uint32_t count, const uint32_t* ops, const uint32_t* texFlags,
                const int32_t* texArray, const uint32_t* texTransform) {
    for (uint32_t i = 0; i < count; ++i) {
        const int32_t set = texArray ? texArray[i] : 0;
        uint32_t flags = texFlags ? texFlags[i] : 0;
        if (!OneOf(ops[i], {1, 2, 4, 5, 7, 8}))
            flags &= ~GR_TEXFLAG_OPAQUE;
        if (set < 0)
            flags |= DDI_TEXFLAG_PROCEDURAL_3D;
        else
            flags &= ~GR_TEXFLAG_COORDS_3D;
        data->m_a.Add(ops[i]);
        data->m_b.Add(uint32_t(set));
        const uint32_t transform = texTransform ? texTransform[i] : 0;
        data->m_c.Add((flags & GR_TEXFLAG_TRANSFORM) ? transform : NONE);
        data->m_d.Add(flags);
    }
}

void CheckLayerFlags(uint32_t count, const uint32_t* texFlags) {
    bool anyDxtl = false, anyConstant = false;
    for (uint32_t i = 0; i < count; ++i) {
        const char* problem = IGrTexFlagsProblem(texFlags[i]);
        ASSERTMSG(!problem, problem);
        anyDxtl |= (texFlags[i] & GR_TEXFLAG_DXTL) != 0;
        anyConstant |= (texFlags[i] & 0x18) != 0;
    }
    ASSERTMSG(!anyDxtl || !anyConstant, "!anyDxtl || !anyConstant");
}

// Answers the pooled equal of a candidate, or enters the candidate; one reference either way.
template <class T, class Same> CIGrMaterialShader* Pooled(uint32_t kind, T* candidate, Same same) {
    for (CIGrMaterialShader* pooled : Pool(kind)) {
        if (same(static_cast<T*>(pooled))) {
            delete candidate;
            pooled->AddRef();
            return pooled;
        }
    }
    candidate->AssignId(DDI_ID_SHADER);
    Pool(kind).Add(candidate);
    candidate->AddRef();
    return nullptr;
}

} // namespace

CIGrMaterialShader::~CIGrMaterialShader() {
    if (m_data)
        m_data->Release();
}

uint32_t CIGrMaterialShader::GetTextureMask(uint32_t) {
    return 0xFFFFFFFF;
}

bool CIGrMaterialShader::IsBinary() const {
    return false;
}

const char* IGrTexFlagsProblem(uint32_t flags) {
    const uint32_t opArg = flags & GR_TEXFLAG_OP_ARG_MASK;
    const uint32_t color = flags & GR_TEXFLAG_ARG_COLOR_MASK,
                   alpha = flags & GR_TEXFLAG_ARG_ALPHA_MASK;
    if ((flags & GR_TEXFLAG_TEXTURE_IDENTITY) && !opArg)
        return "!(flags & GR_TEXFLAG_TEXTURE_IDENTITY) || (flags & GR_TEXFLAG_OP_ARG_MASK)";
    if (opArg && !(color | alpha))
        return "!(flags & GR_TEXFLAG_OP_ARG_MASK) || "
               "(flags & (GR_TEXFLAG_ARG_COLOR_MASK | GR_TEXFLAG_ARG_ALPHA_MASK))";
    if ((color | alpha) && !opArg)
        return "!(flags & (GR_TEXFLAG_ARG_COLOR_MASK | GR_TEXFLAG_ARG_ALPHA_MASK)) || "
               "(flags & GR_TEXFLAG_OP_ARG_MASK)";
    if (color & (color - 1))
        return "MathLowBitValue(flags & GR_TEXFLAG_ARG_COLOR_MASK) == "
               "(flags & GR_TEXFLAG_ARG_COLOR_MASK)";
    if (alpha & (alpha - 1))
        return "MathLowBitValue(flags & GR_TEXFLAG_ARG_ALPHA_MASK) == "
               "(flags & GR_TEXFLAG_ARG_ALPHA_MASK)";
    if ((flags & GR_TEXFLAG_DXTL) && opArg)
        return "!(flags & GR_TEXFLAG_DXTL) || !(flags & GR_TEXFLAG_OP_ARG_MASK)";
    return nullptr;
}

CIGrMaterialShader* IGrShaderLayersCreate(uint32_t layerCount, const uint32_t* ops,
                                          const uint32_t* texFlags, const int32_t* texArray,
                                          const uint32_t* texTransform, uint32_t shaderFlags) {
    ASSERT(layerCount && layerCount <= GR_MAX_LAYERS);
    for (uint32_t i = 0; i < layerCount; ++i)
        ASSERTMSG(ops[i] < GR_TEXOP_FIRST_EFFECT, "texOp[layer] < GR_TEXOP_FIRST_EFFECT");
    if (texFlags)
        CheckLayerFlags(layerCount, texFlags);
    CIGrShaderLayers* shader = new CIGrShaderLayers;
    shader->m_data = new CIGrShaderData;
    shader->m_data->AddRef();
    shader->m_data->m_kind = GR_SHADER_DATA_LAYERS;
    CopyLayers(shader->m_data, layerCount, ops, texFlags, texArray, texTransform);
    shader->m_flags = shaderFlags & GR_SHADER_MATERIAL_MASK;
    const CIGrShaderData* data = shader->m_data;
    CIGrMaterialShader* found =
        Pooled(GR_SHADER_DATA_LAYERS, shader, [&](const CIGrShaderLayers* pooled) {
            const CIGrShaderData* other = pooled->m_data;
            return SameMaskedFlags(pooled->m_flags, shader->m_flags) &&
                   SameWords(other->m_a, data->m_a) && SameWords(other->m_b, data->m_b) &&
                   SameWords(other->m_c, data->m_c) && SameWords(other->m_d, data->m_d);
        });
    if (found)
        return found;
    shader->Analyse();
    return shader;
}

CIGrMaterialShader* IGrShaderPassesCreate(uint32_t passCount, const uint32_t* bufferOp,
                                          const uint32_t* stageCount, const uint32_t* argFlags,
                                          const int32_t* texLayer, const uint32_t* colorOp,
                                          const uint32_t* alphaOp, const uint32_t* texFlags,
                                          const int32_t* texArray, const uint32_t* texTransform,
                                          uint32_t shaderFlags) {
    CIGrShaderPasses* shader = new CIGrShaderPasses;
    CIGrShaderData* data = new CIGrShaderData;
    shader->m_data = data;
    data->AddRef();
    data->m_kind = GR_SHADER_DATA_PASSES;
    uint32_t stage = 0;
    for (uint32_t p = 0; p < passCount; ++p) {
        uint32_t carried = 0;
        for (uint32_t s = 0; s < stageCount[p]; ++s, ++stage) {
            ASSERTMSG(colorOp[stage] < GR_TEXOPS, "texColorOp[stage] < GR_TEXOPS");
            ASSERTMSG(alphaOp[stage] < GR_TEXOPS, "texAlphaOp[stage] < GR_TEXOPS");
            uint32_t flags = (texFlags ? texFlags[stage] : 0) | carried;
            const int32_t set = texArray ? texArray[stage] : 0;
            const uint32_t transform =
                (flags & GR_TEXFLAG_TRANSFORM) && texTransform ? texTransform[stage] : NONE;
            flags = set < 0 ? flags | DDI_TEXFLAG_PROCEDURAL_3D : flags & ~GR_TEXFLAG_COORDS_3D;
            if (colorOp[stage] == 23 || alphaOp[stage] == 23)
                flags |= GR_TEXFLAG_BUMP;
            carried |= flags & (GR_TEXFLAG_CARRY | GR_TEXFLAG_END_PASS);
            PutWords(&data->m_b, {argFlags[stage], colorOp[stage], alphaOp[stage], flags,
                                  uint32_t(texLayer[stage]), uint32_t(set), transform, NONE, NONE});
        }
        ASSERT(bufferOp[p] < GR_TEXOPS);
        static constexpr uint32_t s_effectBlend[6] = {1, 2, 4, 5, 7, 8}; // 17..22 as a pass blend
        const uint32_t blend =
            bufferOp[p] >= 17 && bufferOp[p] <= 22 ? s_effectBlend[bufferOp[p] - 17] : bufferOp[p];
        PutWords(&data->m_b,
                 {PASS_END, blend, GR_TEXOPS, carried, NONE, PASS_END, PASS_END, NONE, NONE});
        data->m_a.Add(stageCount[p] + 1);
    }
    shader->m_flags = shaderFlags & GR_SHADER_MATERIAL_MASK;
    CIGrMaterialShader* found =
        Pooled(GR_SHADER_DATA_PASSES, shader, [&](const CIGrShaderPasses* pooled) {
            return SameMaskedFlags(pooled->m_flags, shader->m_flags) &&
                   SameWords(pooled->m_data->m_a, data->m_a) &&
                   SameWords(pooled->m_data->m_b, data->m_b);
        });
    if (found)
        return found;
    shader->Analyse();
    return shader;
}

CIGrMaterialShader* IGrShaderProgramsCreate(uint32_t passCount, CIGrMaterialProgram* const* pixel,
                                            CIGrMaterialProgram* const* vertex,
                                            const uint32_t* textureCount, const uint32_t* texFlags,
                                            const int32_t* texArray, const uint32_t* texTransform,
                                            const uint32_t* frameBlend, uint32_t materialFlags,
                                            uint32_t sortOrder) {
    const uint32_t mapped = IGrMaterialMapFlags(materialFlags, sortOrder);
    CIGrShaderPrograms* shader = new CIGrShaderPrograms;
    bool anyVertex = false;
    uint32_t texture = 0;
    for (uint32_t p = 0; p < passCount; ++p) {
        CIGrMaterialProgram* vertexProgram = vertex ? vertex[p] : nullptr;
        pixel[p]->AddRef();
        shader->m_pixel.Add(pixel[p]);
        if (vertexProgram)
            vertexProgram->AddRef();
        shader->m_vertex.Add(vertexProgram);
        anyVertex |= vertexProgram != nullptr;
        for (uint32_t t = 0; t < textureCount[p]; ++t, ++texture) {
            uint32_t flags = texFlags ? texFlags[texture] : 0;
            const int32_t set = texArray ? texArray[texture] : 0;
            const uint32_t transform =
                (flags & GR_TEXFLAG_TRANSFORM) && texTransform ? texTransform[texture] : NONE;
            if (set < 0)
                flags |= DDI_TEXFLAG_PROCEDURAL_3D;
            PutWords(&shader->m_records,
                     {3, 0, 16, flags, texture, uint32_t(set), transform, NONE, NONE});
        }
        ASSERTMSG(frameBlend[p] < GR_TEXOPS, "stage->colorOp < GR_TEXOPS");
        PutWords(&shader->m_records,
                 {PASS_END, frameBlend[p], GR_TEXOPS, 0, NONE, PASS_END, PASS_END, pixel[p]->m_id,
                  vertexProgram ? vertexProgram->m_id : NONE});
        shader->m_texCounts.Add(textureCount[p]);
        shader->m_recordCounts.Add(textureCount[p] + 1);
    }
    shader->m_flags = (mapped & PROGRAM_FLAG_MASK) | GR_SHADER_PROGRAM |
                      (anyVertex ? GR_SHADER_VERTEX_PROGRAM : 0);
    CIGrMaterialShader* found = Pooled(PROGRAM_POOL, shader, [&](const CIGrShaderPrograms* pooled) {
        return pooled->m_records.Count() == shader->m_records.Count() && pooled->Equals(shader);
    });
    if (found)
        return found;
    shader->Analyse(mapped);
    return shader;
}
