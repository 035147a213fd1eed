#include "omat.h"

#include "base/rtl/bytes.h"

namespace {

// One chunk under construction; positions are offsets from its id field.
class Chunk {
public:
    explicit Chunk(const char (&id)[5]) {
        for (int i = 0; i < 4; ++i)
            m_bytes.push_back(uint8_t(id[i]));
        U32(0); // size, set by Finish
    }
    uint32_t Pos() const { return uint32_t(m_bytes.size()); }
    uint32_t U32(uint32_t value) {
        const uint32_t at = Pos();
        m_bytes.resize(at + 4);
        StoreU32(&m_bytes[at], value);
        return at;
    }
    void U16(uint16_t value) {
        const uint32_t at = Pos();
        m_bytes.resize(at + 2);
        StoreU16(&m_bytes[at], value);
    }
    void U8(uint8_t value) { m_bytes.push_back(value); }
    void Bytes(const void* data, size_t count) {
        const uint8_t* p = static_cast<const uint8_t*>(data);
        m_bytes.insert(m_bytes.end(), p, p + count);
    }
    void Text(const std::string& text) { Bytes(text.c_str(), text.size() + 1); }
    void Align() {
        while (m_bytes.size() % 4)
            m_bytes.push_back(0);
    }
    // Points the offset field at `field` to `target`.
    void Link(uint32_t field, uint32_t target) { Set(field, target - field); }
    void Set(uint32_t field, uint32_t value) { StoreU32(&m_bytes[field], value); }
    uint32_t Get(uint32_t field) const { return LoadU32(&m_bytes[field]); }
    std::vector<uint8_t> Finish() {
        Set(4, Pos() - 8);
        return m_bytes;
    }

private:
    std::vector<uint8_t> m_bytes;
};

void Append(std::vector<uint8_t>* out, const std::vector<uint8_t>& chunk) {
    out->insert(out->end(), chunk.begin(), chunk.end());
}

std::vector<uint8_t> Header(const OmatHeaderDesc& h, OmatBreak damage) {
    Chunk c("GRMT");
    c.U8(h.texArrayRange);
    c.U8(h.textureCount);
    c.U8(h.texTransformRange);
    c.U8(h.sortCode);
    c.U16(h.flags);
    c.U16(h.textureTypes);
    for (uint32_t mask : h.masks)
        c.U32(mask);
    std::vector<uint8_t> bytes = c.Finish();
    if (damage == OmatBreak::HeaderShort) {
        bytes.resize(bytes.size() - 4);
        StoreU32(&bytes[4], 20);
    }
    return bytes;
}

std::vector<uint8_t> Layers(const std::vector<OmatLayerDesc>& layers, OmatBreak damage) {
    Chunk c("GRSN");
    const uint32_t count = uint32_t(layers.size());
    c.U32(damage == OmatBreak::LayerCountZero   ? 0
          : damage == OmatBreak::LayerCountHuge ? 33
                                                : count);
    uint32_t fields[5];
    for (uint32_t& field : fields)
        field = c.U32(0);
    for (uint32_t array = 0; array < 5; ++array) {
        c.Link(fields[array], c.Pos());
        for (uint32_t i = 0; i < count; ++i) {
            const OmatLayerDesc& l = layers[i];
            const bool last = i + 1 == count;
            const uint32_t values[5] = {
                l.op, uint32_t(l.texArray),
                last && damage == OmatBreak::LayerTransformHigh ? 0x55 : l.transform, l.flags,
                last && damage == OmatBreak::LayerSlotHigh ? 200 : l.slot};
            c.U32(values[array]);
        }
    }
    if (damage == OmatBreak::LayerArrayOutside)
        c.Link(fields[3], c.Pos() + 4);
    return c.Finish();
}

// A table of offsets: `count` fields, each later linked to its record.
uint32_t OffsetTable(Chunk* c, uint32_t countField, size_t count) {
    c->Set(countField, uint32_t(count));
    c->Link(countField + 4, c->Pos());
    const uint32_t table = c->Pos();
    for (size_t i = 0; i < count; ++i)
        c->U32(0);
    return table;
}

void WriteArray(Chunk* c, uint32_t field, const std::vector<uint32_t>& values) {
    c->Link(field, c->Pos());
    for (uint32_t value : values)
        c->U32(value);
}

void Program(Chunk* c, const OmatProgramDesc& p, bool zeroDescriptor, bool sizes) {
    const uint32_t record = c->Pos();
    for (int i = 0; i < 7; ++i)
        c->U32(0);
    c->Link(record + 12, c->Pos());
    c->Bytes(p.tokens.data(), p.tokens.size());
    c->Align();
    c->Set(record + 16, uint32_t(p.descriptors.size()));
    std::vector<uint32_t> descriptors = p.descriptors;
    if (zeroDescriptor && !descriptors.empty())
        descriptors[0] &= 0xFFFF;
    WriteArray(c, record + 20, descriptors);
    c->Link(record + 24, c->Pos());
    const uint32_t names = c->Pos();
    for (size_t i = 0; i < p.names.size(); ++i)
        c->U32(0);
    for (size_t i = 0; i < p.names.size(); ++i) {
        c->Link(names + uint32_t(4 * i), c->Pos());
        c->Text(p.names[i]);
    }
    c->Align();
    if (sizes) {
        c->Set(record + 4, c->Pos() - record - 8);
        c->Set(record + 8, uint32_t(p.tokens.size() / 4));
    }
}

void Pass(Chunk* c, const OmatPassDesc& p, bool eightSamplers, bool sizes) {
    const uint32_t record =
        c->U32(uint32_t('P') | uint32_t('A') << 8 | uint32_t('S') << 16 | uint32_t('S') << 24);
    for (int i = 1; i < 13; ++i)
        c->U32(0);
    if (sizes)
        c->Set(record + 4, 13 * 4 - 8);
    c->Set(record + 8, uint32_t(p.items.size()));
    c->Set(record + 16, uint32_t(p.tableIndexes.size()));
    c->Set(record + 24, p.pixelProgram);
    c->Set(record + 28, p.vertexProgram);
    c->Set(record + 32, eightSamplers ? 8 : uint32_t(p.samplers.size()));
    c->Set(record + 44, p.flags);
    c->Set(record + 48, p.detail);
    WriteArray(c, record + 12, p.items);
    WriteArray(c, record + 20, p.tableIndexes);
    WriteArray(c, record + 36, p.samplers);
    WriteArray(c, record + 40, p.selectors);
}

void Technique(Chunk* c, const OmatTechniqueDesc& t, bool eightSamplers, bool sizes) {
    const uint32_t record = c->Pos();
    c->U32(uint32_t('T') | uint32_t('E') << 8 | uint32_t('C') << 16 | uint32_t('H') << 24);
    for (int i = 1; i < 6; ++i)
        c->U32(0);
    if (sizes)
        c->Set(record + 4, 7 * 4 - 8);
    c->U16(t.minimum[0]);
    c->U16(t.minimum[1]);
    c->Link(record + 8, c->Pos());
    c->Text(t.name);
    c->Align();
    const uint32_t passes = OffsetTable(c, record + 16, t.passes.size());
    for (size_t i = 0; i < t.passes.size(); ++i) {
        c->Link(passes + uint32_t(4 * i), c->Pos());
        Pass(c, t.passes[i], eightSamplers && i == 0, sizes);
    }
}

std::vector<uint8_t> Programs(const OmatDesc& desc, OmatBreak damage) {
    Chunk c("DX9S");
    for (int i = 0; i < 6; ++i)
        c.U32(0);
    const uint32_t table = OffsetTable(&c, 8, desc.table.size());
    for (size_t i = 0; i < desc.table.size(); ++i) {
        const OmatTableEntry& entry = desc.table[i];
        c.Link(table + uint32_t(4 * i), c.Pos());
        const uint32_t record = c.U32(entry.value);
        c.U32(uint32_t(entry.bytes.size()));
        c.U32(0);
        if (!entry.bytes.empty()) {
            c.Link(record + 8, c.Pos());
            c.Bytes(entry.bytes.data(), entry.bytes.size());
            c.Align();
        }
    }
    const uint32_t programs = OffsetTable(&c, 16, desc.programs.size());
    for (size_t i = 0; i < desc.programs.size(); ++i) {
        c.Link(programs + uint32_t(4 * i), c.Pos());
        Program(&c, desc.programs[i], damage == OmatBreak::DescriptorZero && i == 0,
                desc.recordSizes);
    }
    const uint32_t techniques = OffsetTable(&c, 24, desc.techniques.size());
    for (size_t i = 0; i < desc.techniques.size(); ++i) {
        c.Link(techniques + uint32_t(4 * i), c.Pos());
        Technique(&c, desc.techniques[i], damage == OmatBreak::SamplersEight && i == 0,
                  desc.recordSizes);
    }
    if (damage == OmatBreak::ProgramOutside && !desc.programs.empty())
        c.Link(programs, c.Pos() + 16);
    return c.Finish();
}

} // namespace

std::vector<uint8_t> OmatWrite(const OmatDesc& desc, OmatBreak damage) {
    std::vector<uint8_t> out(8);
    StoreU32(&out[0], damage == OmatBreak::Signature ? 0x58414D4F : 0x54414D4F);
    StoreU32(&out[4], damage == OmatBreak::Version ? 3 : 4);
    if (desc.withHeader)
        Append(&out, Header(desc.header, damage));
    if (!desc.layers.empty())
        Append(&out, Layers(desc.layers, damage));
    if (desc.withPrograms)
        Append(&out, Programs(desc, damage));
    if (damage == OmatBreak::Short)
        out.resize(7);
    if (damage == OmatBreak::ChunkPastEnd && out.size() > 8) {
        // The last chunk starts where the earlier ones end; walk to it.
        size_t pos = 8, last = 8;
        while (pos + 8 <= out.size()) {
            last = pos;
            pos += 8 + LoadU32(&out[pos + 4]);
        }
        StoreU32(&out[last + 4], LoadU32(&out[last + 4]) + 4);
    }
    return out;
}

OmatDesc OmatExampleTwoLayers() {
    OmatDesc desc;
    desc.header.textureCount = 2;
    desc.header.texArrayRange = 2;
    desc.header.texTransformRange = 2;
    desc.header.sortCode = 4;
    desc.layers = {{0, 0, 0xFFFFFFFF, 0, 1}, {12, 1, 0x101, 0, 0}};
    return desc;
}

OmatDesc OmatExampleWithPrograms() {
    OmatDesc desc = OmatExampleTwoLayers();
    desc.withPrograms = true;
    desc.table = {{7, {1, 2, 3}}, {9, {}}};
    desc.programs = {OmatProgramDesc{{0, 2, 0xFF, 0xFF}, {0x10002, 0x20001}, {"diffuse", "fog"}},
                     OmatProgramDesc{}};
    OmatPassDesc pass;
    pass.tableIndexes = {1, 0};
    pass.samplers = {0, 1};
    pass.selectors = {0xFFFFFFFF, 0x101};
    pass.vertexProgram = 1;
    desc.techniques = {OmatTechniqueDesc{"high", {2, 0}, {pass}},
                       OmatTechniqueDesc{"low", {0, 0}, {pass, pass}}};
    return desc;
}
