/*
 * Turns a material's precompiled chunk into a shader object that sets up Direct3D 9 state pass by
 * pass. IDxShaderBinaryCreate constructs the object and runs Build, which has the chunk checked
 * and read into m_data, picks one technique, tries its vertex programs on the device and then
 * fills m_passes. BeginPass and PassVertexInfo later combine both under the same pass index and
 * rely on the counts and indices checked at read time. When Build stops early, m_passes stays
 * empty and PassCount gives 0. The program ids in m_passes come from the shared cache and go back
 * to it in the destructor.
 */
#include "engine/gr/dx9/dx9shaderbinary.h"

#include <bit>
#include <cstring>

#include "base/rtl/bytes.h"
#include "base/rtl/log.h"
#include "engine/gr/dx9/dx9api.h"
#include "engine/gr/dx9/dx9device.h"
#include "engine/gr/dx9/dx9shadercache.h"
#include "engine/gr/dx9/dx9state.h"

namespace {

// Stands for "no entry" in both the coordinate list and the transform map. Its low bits and its
// 0x100 bit are all set, so it has to be tested for before an entry is taken apart.
constexpr uint32_t NONE = 0xFFFFFFFF;
constexpr uint32_t VS_REGISTERS = 256;
constexpr uint32_t PS_REGISTERS = 224; // ps_3_0's float file, the largest any version has

// States a string may name: those the state cache has a default for.
constexpr uint32_t SAMPLER_STATES = 1u << D3D9_SAMP_ADDRESSU | 1u << D3D9_SAMP_ADDRESSV |
                                    1u << D3D9_SAMP_MAGFILTER | 1u << D3D9_SAMP_MINFILTER |
                                    1u << D3D9_SAMP_MIPFILTER | 1u << D3D9_SAMP_MIPMAPLODBIAS |
                                    1u << D3D9_SAMP_MAXANISOTROPY;
// Bit n stands for render state n. Several of these states are numbered above 31 (the fog colour
// is 34), so the shifts need 64 bits and the strings carry two mask words.
constexpr uint64_t RENDER_STATES =
    uint64_t{1} << D3D9_RS_FILLMODE | uint64_t{1} << D3D9_RS_ALPHATESTENABLE |
    uint64_t{1} << D3D9_RS_SRCBLEND | uint64_t{1} << D3D9_RS_DESTBLEND |
    uint64_t{1} << D3D9_RS_CULLMODE | uint64_t{1} << D3D9_RS_ALPHAREF |
    uint64_t{1} << D3D9_RS_ALPHAFUNC | uint64_t{1} << D3D9_RS_ALPHABLENDENABLE |
    uint64_t{1} << D3D9_RS_FOGCOLOR | uint64_t{1} << D3D9_RS_STENCILPASS |
    uint64_t{1} << D3D9_RS_STENCILFUNC;

// Bounded reads inside one chunk: every item is named by a rel offset and must lie wholly
// inside, starting at or after the chunk's first byte.
class Reader {
public:
    Reader(const uint8_t* bytes, size_t size) : m_bytes(bytes), m_size(size) {}
    // Subtracting from the size instead of adding to the offset keeps a huge byte count from
    // wrapping round; the first test keeps the subtraction itself from going below zero.
    bool Fits(size_t at, uint64_t bytes) const { return at <= m_size && bytes <= m_size - at; }
    // Does no bounds check of its own: the caller must already have covered the field through
    // Fits, Item, Record or the root size test.
    uint32_t U32(size_t at) const { return LoadU32(m_bytes + at); }
    uint32_t U16(size_t at) const { return LoadU16(m_bytes + at); }
    // The offset is relative to the field that holds it, so the field's own four bytes must be
    // inside before it can be followed. The count stays separate from the item size and both are
    // 64 bits wide.
    bool Item(size_t field, uint64_t count, uint64_t size, size_t* at) const {
        return Fits(field, 4) && IDxRelItem(m_bytes, field, m_size, count, size, at);
    }
    // The record a table slot names: its fixed part inside, its tag and its own size.
    bool Record(size_t slot, uint32_t tag, uint32_t bytes, size_t* at) const {
        if (!Item(slot, 1, bytes, at) || U32(*at) != tag)
            return false;
        // The stored size leaves out the tag and the size word, hence the 8. A technique of 28
        // bytes must state at least 20; a larger record is accepted as long as it still fits.
        uint32_t size = U32(*at + 4);
        return size >= bytes - 8 && Fits(*at, uint64_t{size} + 8);
    }
    bool Words(size_t field, uint32_t count, std::vector<uint32_t>* out) const {
        size_t at = 0;
        // The range is checked before the vector grows, so an absurd count fails here instead of
        // asking for that much memory.
        if (!Item(field, count, 4, &at))
            return false;
        out->resize(count);
        for (uint32_t i = 0; i < count; ++i)
            (*out)[i] = U32(at + 4 * size_t{i});
        return true;
    }
    // Searches from the offset to the end of the chunk, so the offset must already be known to lie
    // inside.
    bool Terminated(size_t at) const { return memchr(m_bytes + at, 0, m_size - at) != nullptr; }
    const uint8_t* At(size_t at) const { return m_bytes + at; }
    size_t Size() const { return m_size; }

private:
    const uint8_t* m_bytes;
    size_t m_size;
};

// A state string of `masks` mask words: its length must match its bits, and it may name
// only states with a default.
bool StringValid(const std::vector<uint32_t>& s, uint32_t masks, uint64_t allowed) {
    // An empty string names no states. BeginPass and IDxShaderBinarySamplers each put zero masks
    // in its place.
    if (s.empty())
        return true;
    if (s.size() < masks)
        return false;
    // With two masks, {1<<19 | 1<<20, 0, 5, 6} names two states and so needs 2 + 2 = 4 words. Code
    // that walks the string by its mask bits can then never run past its end.
    uint64_t named = s[0] | (masks == 2 ? uint64_t{s[1]} << 32 : 0);
    return (named & ~allowed) == 0 && s.size() == masks + static_cast<size_t>(std::popcount(named));
}

// Root fields 8 and 12 hold the count and the table offset. Each slot leads to a 12-byte block of
// layer, word count and string offset.
bool ReadSamplers(const Reader& r, DxBinaryData* out) {
    uint32_t count = r.U32(8);
    size_t table = 0;
    if (!r.Item(12, count, 4, &table))
        return false;
    out->samplers.resize(count);
    for (uint32_t i = 0; i < count; ++i) {
        size_t block = 0;
        if (!r.Item(table + 4 * size_t{i}, 1, 12, &block))
            return false;
        DxBinarySampler& s = out->samplers[i];
        s.layer = r.U32(block);
        uint32_t words = r.U32(block + 4);
        // With a word count of zero the offset is not looked at, and the string stays empty.
        if (words != 0 && !r.Words(block + 8, words, &s.string))
            return false;
        if (!StringValid(s.string, 1, SAMPLER_STATES))
            return false;
    }
    return true;
}

// Fills three parallel vectors, one entry per program, so a pass can check an index against both
// the count and the program kind.
bool ReadPrograms(const Reader& r, DxBinaryData* out) {
    uint32_t count = r.U32(16);
    size_t table = 0;
    if (count != 0 && !r.Item(20, count, 4, &table))
        return false;
    for (uint32_t i = 0; i < count; ++i) {
        size_t at = 0;
        DxProgram program;
        if (!r.Item(table + 4 * size_t{i}, 1, DX_PROGRAM_HEADER, &at) ||
            !IDxProgramRead(r.At(at), r.Size() - at, &program))
            return false;
        // The first token has the kind in its high half and the version in its low half:
        // 0xFFFF0101 is a 1.1 pixel program, while 0xFFFE marks a vertex program.
        uint32_t kind = program.tokens[0] >> 16;
        if (kind != 0xFFFF && kind != 0xFFFE)
            return false;
        uint32_t registers = kind == 0xFFFF ? PS_REGISTERS : VS_REGISTERS;
        // Each word packs a register range in two halves, and their sum must stay within the
        // register file. A pixel word of 2<<16 | 223 gives 225, which is over 224, and fails the
        // chunk.
        for (uint32_t word : program.words)
            if ((word & 0xFFFF) + (word >> 16) > registers)
                return false;
        // Only a pointer into the chunk is kept, so the chunk's memory must stay in place for as
        // long as these pointers are used. The byte count beside it runs to the end of the chunk,
        // not to the end of the program.
        out->programs.push_back(r.At(at));
        out->programBytes.push_back(r.Size() - at);
        out->programIsPixel.push_back(kind == 0xFFFF);
    }
    return true;
}

// Expects `at` to come from Record, which puts the whole fixed part inside the chunk, and expects
// the samplers and programs in `data` to be complete, since the pass's indices are checked against
// them.
bool ReadPass(const Reader& r, const DxBinaryData& data, size_t at, DxBinaryPass* pass) {
    uint32_t rsCount = r.U32(at + 8), stageCount = r.U32(at + 16), coordCount = r.U32(at + 32);
    if (rsCount != 0 && !r.Words(at + 12, rsCount, &pass->renderStates))
        return false;
    if (!StringValid(pass->renderStates, 2, RENDER_STATES))
        return false;
    // The limit is also the length of the layer array in RuntimePass, which Build fills without a
    // further check.
    if (stageCount > DX9S_MAX_STAGES ||
        (stageCount != 0 && !r.Words(at + 20, stageCount, &pass->stages)))
        return false;
    for (uint32_t index : pass->stages)
        if (index >= data.samplers.size())
            return false;
    size_t programs = data.programs.size();
    pass->pixelProgram = r.U32(at + 24);
    pass->vertexProgram = r.U32(at + 28);
    // A pixel program is required. A vertex program is optional: an index past the table means
    // none, but one inside the table must not name a pixel program.
    if (pass->pixelProgram >= programs || !data.programIsPixel[pass->pixelProgram])
        return false;
    if (pass->vertexProgram < programs && data.programIsPixel[pass->vertexProgram])
        return false;
    if (coordCount > DX9S_MAX_COORDS)
        return false;
    // Both lists share one count, so Build can use a single index for a coordinate entry and its
    // transform.
    if (coordCount != 0 && (!r.Words(at + 36, coordCount, &pass->coords) ||
                            !r.Words(at + 40, coordCount, &pass->transformMap)))
        return false;
    // The low four bits choose the vector. An entry of 0x10B means vector 11 with the 0x100 flag
    // and passes; NONE would read as vector 15, so it is let through first.
    for (uint32_t entry : pass->coords)
        if (entry != NONE && (entry & 0xF) >= 14)
            return false; // vectors 14 and 15 do not exist
    pass->lighting = r.U32(at + 44);
    pass->flags = r.U32(at + 48);
    return true;
}

// Runs last of the three readers, because ReadPass needs the finished sampler and program tables.
bool ReadTechniques(const Reader& r, DxBinaryData* out) {
    uint32_t count = r.U32(24);
    size_t table = 0;
    if (!r.Item(28, count, 4, &table))
        return false;
    out->techniques.resize(count);
    for (uint32_t i = 0; i < count; ++i) {
        size_t at = 0, name = 0, passes = 0;
        if (!r.Record(table + 4 * size_t{i}, DX9S_TECH, DX9S_TECH_BYTES, &at))
            return false;
        uint32_t passCount = r.U32(at + 16);
        // Only the first letter of the name is kept, yet the name must still end with a zero
        // somewhere before the chunk does.
        if (!r.Item(at + 8, 1, 1, &name) || !r.Terminated(name) ||
            !r.Item(at + 20, passCount, 4, &passes))
            return false;
        DxBinaryTechnique& t = out->techniques[i];
        t.quality = static_cast<char>(*r.At(name));
        t.psVersion = r.U16(at + 24);
        t.vsVersion = r.U16(at + 26);
        t.passes.resize(passCount);
        for (uint32_t p = 0; p < passCount; ++p) {
            size_t pass = 0;
            if (!r.Record(passes + 4 * size_t{p}, DX9S_PASS, DX9S_PASS_BYTES, &pass) ||
                !ReadPass(r, *out, pass, &t.passes[p]))
                return false;
        }
    }
    return true;
}

// What Build works out once for a pass so that BeginPass need not. The arrays are filled only up
// to the stage and coordinate counts of the matching DxBinaryPass, and `samplers` has the layout
// made by IDxShaderBinarySamplers.
struct RuntimePass {
    uint32_t cull;
    uint32_t pixelId;
    uint32_t vertexId;
    uint32_t lighting;
    uint32_t layers[DX9S_MAX_STAGES];
    uint32_t transforms[DX9S_MAX_COORDS];
    std::vector<uint32_t> samplers;
};

// Pairs the chunk's data with the resolved passes. m_passes is either empty or as long as the
// chosen technique's pass list, with equal indices meaning the same pass.
class CDxShaderBinary : public CDxShader {
public:
    CDxShaderBinary(DxShaderState* state, uint32_t shaderId) : CDxShader(state, shaderId) {}
    ~CDxShaderBinary() override;
    void Build();
    uint32_t BeginPass(uint32_t pass, DxPassBegin* out) override;
    uint32_t PassCount() const override { return static_cast<uint32_t>(m_passes.size()); }
    void PassVertexInfo(uint32_t pass, DxPassVertexInfo* info) const override;

private:
    // Valid only once a technique is chosen. Callers test the index against m_passes first, and
    // that vector is filled only after the choice has been made.
    const DxBinaryPass& Data(uint32_t pass) const {
        return m_data.techniques[static_cast<size_t>(m_technique)].passes[pass];
    }
    bool ProgramsTaken(const DxBinaryTechnique& technique);
    uint32_t Anisotropy() const;

    DxBinaryData m_data;
    int32_t m_technique = -1;
    std::vector<RuntimePass> m_passes;
};

CDxShaderBinary::~CDxShaderBinary() {
    // The cache pointer may be null by the time a shader is destroyed; then there is nothing to
    // give the ids back to.
    CDxShaderCache* cache = m_state->vertexShaderCache;
    for (const RuntimePass& pass : m_passes) {
        if (cache == nullptr)
            break;
        cache->ReleaseProgram(pass.pixelId);
        // DX_SHADER_GENERATED is a marker that Build stores without asking the cache, so it must
        // not be released there.
        if (pass.vertexId != DX_SHADER_GENERATED)
            cache->ReleaseProgram(pass.vertexId);
    }
}

// Gives the anisotropy to force on samplers, or 0 to leave their strings as written. Metric 12
// must read exactly 1 before the capabilities are considered.
uint32_t CDxShaderBinary::Anisotropy() const {
    uint32_t metric = 0, caps = 0;
    if (!IDxDeviceGetMetric(m_state->context, 12, &metric) || metric != 1)
        return 0;
    IDxDeviceGetMetric(m_state->context, 19, &caps);
    // The highest of the three bits wins: capabilities of 0x6 give 8, and with none of the three
    // set the result is 0.
    return (caps & 0x8) ? 16 : (caps & 0x4) ? 8 : (caps & 0x2) ? 4 : 0;
}

// A vertex program the device refuses makes the technique unusable: the material is then
// drawn by the fixed-function path rather than not at all.
bool CDxShaderBinary::ProgramsTaken(const DxBinaryTechnique& technique) {
    // Only vertex programs are tried. A refused pixel shader is no reason to drop the technique,
    // since BeginPass can draw without one.
    for (const DxBinaryPass& pass : technique.passes) {
        if (pass.vertexProgram >= m_data.programs.size())
            continue;
        DxProgram program;
        // ReadPrograms has already read this same record under the same bound.
        IDxProgramRead(m_data.programs[pass.vertexProgram], m_data.programBytes[pass.vertexProgram],
                       &program);
        CD3d9VertexShader* shader = nullptr;
        if (m_state->device->CreateVertexShader(program.tokens.data(), program.tokens.size(),
                                                &shader) != 0 ||
            shader == nullptr) {
            LogMsgA(2, "Vertex program %u of shader %u refused by the device.", pass.vertexProgram,
                    m_shaderId);
            return false;
        }
        // The object was only a trial, so its reference is dropped at once. Build hands the
        // program to the cache separately.
        shader->Release();
    }
    return true;
}

// Runs once, right after construction. Each early return leaves m_passes empty, and that is how a
// failure shows to the caller.
void CDxShaderBinary::Build() {
    DxContext* context = m_state->context;
    const DdiCallbacks* core = IDxDdiGetCallbacks();
    if (context == nullptr || core->materialShaderGetBinary == nullptr)
        return;
    uint32_t materialFlags = 0, transformCount = 0;
    const uint32_t* transforms = nullptr;
    auto* chunk = static_cast<const uint8_t*>(core->materialShaderGetBinary(
        m_shaderId, DX9S_TAG, &materialFlags, &transformCount, &transforms));
    if (chunk == nullptr)
        return;
    // The core found the chunk inside the material data: its own size bounds it.
    if (!IDxShaderBinaryRead(chunk, 8 + size_t{LoadU32(chunk + 4)}, &m_data)) {
        LogMsgA(2, "Invalid shader data for %u.", m_shaderId);
        // A failed read may have filled part of the data, so it is thrown away whole.
        m_data = DxBinaryData{};
        return;
    }
    uint32_t quality = context->shaderQuality;
    m_technique = IDxShaderBinaryChoose(m_data, quality, context->adapter.psVersion,
                                        context->adapter.vsVersion, m_shaderId);
    // Only the chosen technique is tried. If the device refuses one of its programs, no lesser
    // technique is looked for.
    if (m_technique < 0 || !ProgramsTaken(m_data.techniques[static_cast<size_t>(m_technique)])) {
        m_technique = -1;
        return;
    }
    const DxBinaryTechnique& technique = m_data.techniques[static_cast<size_t>(m_technique)];
    CDxShaderCache* cache = m_state->vertexShaderCache;
    uint32_t anisotropy = Anisotropy();
    m_passes.resize(technique.passes.size());
    for (size_t p = 0; p < technique.passes.size(); ++p) {
        const DxBinaryPass& data = technique.passes[p];
        RuntimePass& pass = m_passes[p];
        // Material flags outrank the pass's own, and the first set bit decides. The results are
        // Direct3D cull modes: 3 counter-clockwise, 2 clockwise, 1 none. A pass flag of 1 with
        // material flag 0x10 therefore gives 1.
        pass.cull = (materialFlags & 0x4)    ? 3
                    : (materialFlags & 0x8)  ? 2
                    : (materialFlags & 0x10) ? 1
                    : (data.flags & 1)       ? 3
                    : (data.flags & 2)       ? 2
                                             : 1;
        for (size_t s = 0; s < data.stages.size(); ++s)
            pass.layers[s] = m_data.samplers[data.stages[s]].layer;
        for (size_t c = 0; c < data.coords.size(); ++c) {
            // The low byte picks one of the material's transforms and bit 0x100 is carried over to
            // the result. With transforms {40, 41}, an entry of 0x101 becomes 41 | 0x100; an index
            // beyond the list becomes NONE.
            uint32_t entry = data.transformMap[c];
            pass.transforms[c] = entry == NONE || (entry & 0xFF) >= transformCount
                                     ? NONE
                                     : transforms[entry & 0xFF] | (entry & 0x100);
        }
        // Added once per pass even when passes share a program, which matches the destructor's one
        // release per pass.
        pass.pixelId = cache->AddProgram(m_data.programs[data.pixelProgram],
                                         m_data.programBytes[data.pixelProgram]);
        pass.vertexId = data.vertexProgram < m_data.programs.size()
                            ? cache->AddProgram(m_data.programs[data.vertexProgram],
                                                m_data.programBytes[data.vertexProgram])
                            : DX_SHADER_GENERATED;
        pass.lighting = data.lighting | ((materialFlags & 0x1000) ? 0x10 : 0);
        // The strings are built here and then only replayed, so the anisotropy in force at build
        // time holds for the life of the shader.
        IDxShaderBinarySamplers(m_data, data, anisotropy, &pass.samplers);
    }
    // The core hears of the id only when there are passes to draw; a shader that failed to build
    // does not claim it.
    if (!m_passes.empty() && core->idHeld != nullptr)
        core->idHeld(context->deviceId, DDI_ID_SHADER, m_shaderId);
}

// Fills `out` for the caller and sends the pass's states to the device. An index out of range
// returns 0 and leaves both alone.
uint32_t CDxShaderBinary::BeginPass(uint32_t index, DxPassBegin* out) {
    if (index >= m_passes.size())
        return 0;
    DxContext* context = m_state->context;
    const DxBinaryPass& data = Data(index);
    const RuntimePass& pass = m_passes[index];
    *out = DxPassBegin{};
    const std::vector<uint32_t>* binding = nullptr;
    CD3d9Unknown* pixelShader = m_state->vertexShaderCache->GetPixelShader(pass.pixelId, &binding);
    // The device may refuse pixel shaders: the pass then draws without one.
    out->pixelBinding = pixelShader != nullptr ? binding : nullptr;
    out->stageCount = static_cast<uint32_t>(data.stages.size());
    out->texCoordCount = static_cast<uint32_t>(data.coords.size());
    out->passFlags = data.flags;
    for (uint32_t s = 0; s < out->stageCount; ++s)
        out->textureIds[s] = pass.layers[s];
    for (uint32_t c = 0; c < out->texCoordCount; ++c) {
        out->texCoordSources[c] = data.coords[c];
        out->transformIds[c] = pass.transforms[c];
    }
    // A render state string must begin with both mask words, so an absent one is applied as two
    // zero masks.
    static constexpr uint32_t EMPTY_RS[2] = {0, 0};
    if (data.renderStates.empty())
        IDxShaderApplyRs(context, 2, EMPTY_RS);
    else
        IDxShaderApplyRs(context, static_cast<uint32_t>(data.renderStates.size()),
                         data.renderStates.data());
    // Set after the string, which may itself name the cull mode: the value that took in the
    // material flags has to win.
    IDxShaderSetRenderState(context, D3D9_RS_CULLMODE, pass.cull);
    for (uint32_t s = 0; s < out->stageCount; ++s) {
        // State strings with a single mask: one names the texture transform flags and gives them
        // the projected value, the other names nothing.
        static constexpr uint32_t PROJECTED[2] = {1u << D3D9_TSS_TEXTURETRANSFORMFLAGS,
                                                  D3D9_TTFF_PROJECTED};
        static constexpr uint32_t PLAIN[1] = {0};
        // Stage s looks at coordinate entry s. NONE has bit 0x100 set too and would pass for
        // projected without the test before it.
        bool projected =
            s < out->texCoordCount && data.coords[s] != NONE && (data.coords[s] & 0x100);
        IDxShaderApplyTss(context, s, projected ? 2 : 1, projected ? PROJECTED : PLAIN);
        // The table after the first word holds each stage's start within this same vector. The
        // length is the mask plus one word per set bit, so a mask of 0x4C0 makes 4 words.
        const uint32_t* string = pass.samplers.data() + pass.samplers[1 + s];
        IDxShaderApplySampler(context, s, 1 + static_cast<uint32_t>(std::popcount(string[0])),
                              string);
    }
    if (pixelShader != nullptr) {
        DxCheckResult(context->device->SetPixelShader(pixelShader));
        context->pixelShaderSet = 1;
    } else if (context->pixelShaderSet) {
        // The flag records that a pixel shader is bound, so the clearing call is made only when an
        // earlier pass left one behind.
        context->pixelShaderSet = 0;
        context->device->SetPixelShader(nullptr);
    }
    // While haze is on, pass flags can replace the haze colour with black, mid grey or white,
    // tested in that order. This comes after the render state string, which may also name the fog
    // colour.
    if (context->hazeOn) {
        uint32_t colour = (data.flags & 0x80)    ? 0
                          : (data.flags & 0x100) ? 0xFF7F7F7F
                          : (data.flags & 0x200) ? 0xFFFFFFFF
                                                 : context->hazeColorWord;
        // The device is called only when the colour differs from the recorded value, and both are
        // updated together.
        if (context->rsValues[D3D9_RS_FOGCOLOR] != colour) {
            context->rsValues[D3D9_RS_FOGCOLOR] = colour;
            context->device->SetRenderState(D3D9_RS_FOGCOLOR, colour);
        }
    }
    return 1;
}

void CDxShaderBinary::PassVertexInfo(uint32_t index, DxPassVertexInfo* info) const {
    // An unknown pass is reported as a generated program with no lighting bits and no coordinates.
    if (index >= m_passes.size()) {
        *info = DxPassVertexInfo{DX_SHADER_GENERATED, 0, 0, {}};
        return;
    }
    const DxBinaryPass& data = Data(index);
    *info = DxPassVertexInfo{m_passes[index].vertexId,
                             m_passes[index].lighting,
                             static_cast<uint32_t>(data.coords.size()),
                             {}};
    for (size_t c = 0; c < data.coords.size(); ++c)
        info->texCoordSources[c] = data.coords[c];
}

} // namespace

bool IDxShaderBinaryRead(const uint8_t* chunk, size_t available, DxBinaryData* out) {
    *out = DxBinaryData{};
    // The length test comes first, so the tag is read only when a full root is present.
    if (chunk == nullptr || available < DX9S_ROOT_BYTES || LoadU32(chunk) != DX9S_TAG)
        return false;
    // Widened before the 8 is added: a size word of 0xFFFFFFFC would otherwise wrap round to 4.
    uint64_t size = uint64_t{LoadU32(chunk + 4)} + 8;
    if (size > available || size < DX9S_ROOT_BYTES)
        return false;
    // Bounded by the chunk's stated size, not by `available`, so bytes after the chunk cannot be
    // reached through an offset.
    Reader r(chunk, static_cast<size_t>(size));
    // The order matters, because passes are checked against the samplers and programs read before
    // them. After a failure `out` may be partly filled.
    return ReadSamplers(r, out) && ReadPrograms(r, out) && ReadTechniques(r, out);
}

// Walks the techniques in chunk order and takes the first whose letter suits the quality; if none
// does, the last one the adapter can run is used.
int32_t IDxShaderBinaryChoose(const DxBinaryData& data, uint32_t quality, uint32_t psVersion,
                              uint32_t vsVersion, uint32_t shaderId) {
    if (quality == 0)
        return -1;
    int32_t lastPassing = -1;
    for (size_t i = 0; i < data.techniques.size(); ++i) {
        const DxBinaryTechnique& t = data.techniques[i];
        // Only the low halves are compared: an adapter value of 0xFFFF0200 counts as 0x200 and
        // skips a technique that asks for 0x300.
        if (t.psVersion > (psVersion & 0xFFFF) || t.vsVersion > (vsVersion & 0xFFFF))
            continue;
        lastPassing = static_cast<int32_t>(i);
        // An h technique needs quality 3 or more and an m technique 2 or more, while l is taken at
        // once. With h and m alone at quality 1 neither returns here, and m wins as the last that
        // fits.
        switch (t.quality) {
        case 'h':
            if (quality > 2)
                return lastPassing;
            break;
        case 'm':
            if (quality > 1)
                return lastPassing;
            break;
        case 'l':
            return lastPassing;
        default:
            LogMsgA(2, "Invalid shader technique name for %u.", shaderId);
            return lastPassing;
        }
    }
    return lastPassing;
}

void IDxShaderBinarySamplers(const DxBinaryData& data, const DxBinaryPass& pass,
                             uint32_t anisotropy, std::vector<uint32_t>* out) {
    size_t n = pass.stages.size();
    // Reserves the count and one start per stage. Strings are appended behind them, so each start
    // is simply the vector's size at that moment.
    out->assign(n + 1, 0);
    (*out)[0] = static_cast<uint32_t>(n);
    bool armed = anisotropy != 0;
    for (size_t i = 0; i < n; ++i) {
        (*out)[1 + i] = static_cast<uint32_t>(out->size());
        const std::vector<uint32_t>& s = data.samplers[pass.stages[i]].string;
        uint32_t mask = s.empty() ? 0 : s[0];
        uint32_t values[32] = {};
        size_t next = 1;
        // Spreads the packed values out by state number so they can be tested and replaced by
        // index. They are packed in rising order of state, and the writing loop below keeps that
        // order.
        for (uint32_t state = 0; state < 32; ++state)
            if ((mask >> state) & 1)
                values[state] = s[next++];
        bool override = false;
        if (armed) {
            armed = false;
            // States 6, 7 and 10 are the minification filter, the mip filter and the maximum
            // anisotropy. A stage keeps its string if it asks for point minification, for point or
            // no mip filtering, or for more anisotropy than is on offer. That also ends the
            // override for the stages after it.
            bool keep = ((mask >> 6) & 1 && values[6] == 1) ||
                        ((mask >> 7) & 1 && values[7] <= 1) ||
                        ((mask >> 10) & 1 && values[10] > anisotropy);
            if (!keep) {
                override = true;
                armed = true;
            }
        }
        if (override) {
            // 0x4C0 is bits 6, 7 and 10. They must be set in the mask as well, or the new values
            // would not be written out below.
            mask |= 0x4C0;
            values[6] = 3;
            values[7] = 2;
            values[10] = anisotropy;
        }
        out->push_back(mask);
        for (uint32_t state = 0; state < 32; ++state)
            if ((mask >> state) & 1)
                out->push_back(values[state]);
    }
}

uint32_t IDxShaderBinaryIsBinary(uint32_t shaderId) {
    const DdiCallbacks* core = IDxDdiGetCallbacks();
    // The callback is optional; a core without it has no binary shaders as far as this back end is
    // concerned.
    return core->materialShaderIsBinary != nullptr ? core->materialShaderIsBinary(shaderId) : 0;
}

// Returns the object even when Build found nothing usable, so the caller has to look at PassCount.
// The caller also takes over the allocation.
CDxShader* IDxShaderBinaryCreate(DxShaderState* state, uint32_t shaderId) {
    auto* shader = new CDxShaderBinary(state, shaderId);
    shader->Build();
    return shader;
}
