#include "engine/gr/grmatdata.h"

#include "base/rtl/bytes.h"

namespace {

// One chunk seen from its id field; positions are offsets from there. Reads that do not fit
// answer false, so no field outside the chunk is ever touched.
class ChunkReader {
public:
    ChunkReader(const uint8_t* chunk, uint32_t size) : m_chunk(chunk), m_end(8 + uint64_t(size)) {}

    bool Has(int64_t pos, uint64_t bytes) const {
        return pos >= 0 && uint64_t(pos) <= m_end && bytes <= m_end - uint64_t(pos);
    }
    bool U32(int64_t pos, uint32_t* value) const {
        if (!Has(pos, 4))
            return false;
        *value = LoadU32(m_chunk + pos);
        return true;
    }
    // The array an offset field points at (its own position plus its value), with room for
    // count entries of entryBytes.
    bool Target(int64_t field, uint64_t count, uint64_t entryBytes, int64_t* target) const {
        uint32_t value;
        if (!U32(field, &value))
            return false;
        *target = field + int32_t(value);
        return count <= m_end && Has(*target, count * entryBytes);
    }
    // A counted table of offsets: the count at field, the table's offset just after it.
    bool Table(int64_t field, uint32_t* count, int64_t* table) const {
        return U32(field, count) && (!*count || Target(field + 4, *count, 4, table));
    }
    bool Text(int64_t field) const {
        int64_t at;
        if (!Target(field, 1, 1, &at))
            return false;
        for (; Has(at, 1); ++at)
            if (!m_chunk[at])
                return true;
        return false;
    }

private:
    const uint8_t* m_chunk;
    uint64_t m_end;
};

constexpr uint32_t s_sortOrders[12] = {1, 2, 3, 4, 7, 5, 6, 10, 11, 15, 16, 9};
constexpr uint32_t s_ops[16] = {0, 1, 2, 3, 4, 5, 7, 8, 9, 10, 11, 12, 13, 14, 15, 6};

bool ArrayAt(const ChunkReader& chunk, int64_t field, uint32_t count, uint32_t* out) {
    int64_t at;
    if (!chunk.Target(field, count, 4, &at))
        return false;
    for (uint32_t i = 0; i < count; ++i)
        chunk.U32(at + 4 * i, &out[i]);
    return true;
}

bool ProgramIsValid(const ChunkReader& chunk, int64_t record) {
    int64_t tokens = 0, descriptors = 0, names = 0;
    uint32_t count = 0;
    if (!chunk.Has(record, OMAT_PROGRAM_BYTES) || !chunk.Target(record + 12, 1, 1, &tokens) ||
        !chunk.U32(record + 16, &count))
        return false;
    if (!count)
        return true;
    if (!chunk.Target(record + 20, count, 4, &descriptors) ||
        !chunk.Target(record + 24, count, 4, &names))
        return false;
    for (uint32_t i = 0; i < count; ++i) {
        uint32_t descriptor = 0;
        chunk.U32(descriptors + 4 * i, &descriptor);
        if (!(descriptor >> 16) || !chunk.Text(names + 4 * i))
            return false;
    }
    return true;
}

bool PassIsValid(const ChunkReader& chunk, int64_t record, uint32_t tableCount,
                 uint32_t programCount) {
    uint32_t id = 0, items = 0, indexCount = 0, pixel = 0, samplers = 0;
    int64_t at = 0;
    if (!chunk.Has(record, OMAT_PASS_BYTES))
        return false;
    chunk.U32(record, &id);
    chunk.U32(record + 8, &items);
    chunk.U32(record + 16, &indexCount);
    chunk.U32(record + 24, &pixel);
    chunk.U32(record + 32, &samplers);
    if (id != OMAT_DATA_CHUNK_PASS || pixel >= programCount || samplers > OMAT_MAX_SAMPLERS)
        return false;
    if ((items && !chunk.Target(record + 12, items, 4, &at)) ||
        (samplers && (!chunk.Target(record + 36, samplers, 4, &at) ||
                      !chunk.Target(record + 40, samplers, 4, &at))))
        return false;
    if (!indexCount)
        return true;
    if (!chunk.Target(record + 20, indexCount, 4, &at))
        return false;
    for (uint32_t i = 0; i < indexCount; ++i) {
        uint32_t index = 0;
        chunk.U32(at + 4 * i, &index);
        if (index >= tableCount)
            return false;
    }
    return true;
}

bool TechniqueIsValid(const ChunkReader& chunk, int64_t record, uint32_t tableCount,
                      uint32_t programCount) {
    uint32_t id, passCount;
    int64_t passes;
    if (!chunk.Has(record, OMAT_TECHNIQUE_BYTES))
        return false;
    chunk.U32(record, &id);
    if (id != OMAT_DATA_CHUNK_TECHNIQUE || !chunk.Text(record + 8) ||
        !chunk.Table(record + 16, &passCount, &passes))
        return false;
    for (uint32_t i = 0; i < passCount; ++i) {
        int64_t pass;
        if (!chunk.Target(passes + 4 * i, 1, OMAT_PASS_BYTES, &pass) ||
            !PassIsValid(chunk, pass, tableCount, programCount))
            return false;
    }
    return true;
}

} // namespace

const uint8_t* OmatFindChunk(const uint8_t* data, uint32_t bytes, uint32_t id, uint32_t* size) {
    if (!data || bytes < 16)
        return nullptr;
    uint64_t pos = OMAT_HEADER_BYTES;
    while (pos + 8 <= bytes) {
        const uint32_t chunkId = LoadU32(data + pos), chunkSize = LoadU32(data + pos + 4);
        if (chunkSize > bytes - pos - 8)
            return nullptr; // passes the end: neither it nor anything after it can be read
        if (chunkId == id) {
            *size = chunkSize;
            return data + pos;
        }
        pos += 8 + uint64_t(chunkSize);
    }
    return nullptr;
}

bool OmatReadHeader(const uint8_t* chunk, uint32_t size, OmatHeader* out) {
    if (size < OMAT_GRMT_DATA_BYTES)
        return false;
    out->texArrayRange = chunk[8];
    out->textureCount = chunk[9];
    out->texTransformRange = chunk[10];
    out->sortOrder = OmatSortOrder(chunk[11]);
    out->shaderFlags = OmatShaderFlags(LoadU16(chunk + 12));
    out->textureTypes = LoadU16(chunk + 14);
    for (uint32_t i = 0; i < 4; ++i)
        out->masks[i] = LoadU32(chunk + 16 + 4 * i);
    return true;
}

const char* OmatReadLayers(const uint8_t* chunk, uint32_t size, OmatLayers* out) {
    if (size < OMAT_GRSN_DATA_BYTES)
        return "layer chunk too short";
    const ChunkReader reader(chunk, size);
    const uint32_t count = LoadU32(chunk + 8);
    if (!count || count > OMAT_MAX_LAYERS)
        return "layer count not within 1..32";
    uint32_t ops[OMAT_MAX_LAYERS], sets[OMAT_MAX_LAYERS], flags[OMAT_MAX_LAYERS];
    if (!ArrayAt(reader, 12, count, ops) || !ArrayAt(reader, 16, count, sets) ||
        !ArrayAt(reader, 20, count, out->transform) || !ArrayAt(reader, 24, count, flags) ||
        !ArrayAt(reader, 28, count, out->slot))
        return "layer array outside its chunk";
    out->count = count;
    for (uint32_t i = 0; i < count; ++i) {
        const int32_t set = int32_t(sets[i]);
        out->op[i] = OmatLayerOp(ops[i]);
        out->texArray[i] = set >= 0 || set == -1 || set == -3 ? set : -2;
        out->flags[i] = OmatLayerFlags(flags[i]);
    }
    return nullptr;
}

bool OmatDx9sIsValid(const uint8_t* chunk, uint32_t size) {
    const ChunkReader reader(chunk, size);
    uint32_t tableCount, programCount, techniqueCount;
    int64_t table = 0, programs = 0, techniques = 0;
    if (!reader.Table(8, &tableCount, &table) || !reader.Table(16, &programCount, &programs) ||
        !reader.Table(24, &techniqueCount, &techniques))
        return false;
    for (uint32_t i = 0; i < tableCount; ++i) {
        int64_t record, bytes;
        uint32_t byteCount;
        if (!reader.Target(table + 4 * i, 1, 8, &record) || !reader.U32(record + 4, &byteCount) ||
            (byteCount && !reader.Target(record + 8, byteCount, 1, &bytes)))
            return false;
    }
    for (uint32_t i = 0; i < programCount; ++i) {
        int64_t record;
        if (!reader.Target(programs + 4 * i, 1, OMAT_PROGRAM_BYTES, &record) ||
            !ProgramIsValid(reader, record))
            return false;
    }
    for (uint32_t i = 0; i < techniqueCount; ++i) {
        int64_t record;
        if (!reader.Target(techniques + 4 * i, 1, OMAT_TECHNIQUE_BYTES, &record) ||
            !TechniqueIsValid(reader, record, tableCount, programCount))
            return false;
    }
    return true;
}

uint32_t OmatSortOrder(uint32_t sortCode) {
    return sortCode < 12 ? s_sortOrders[sortCode] : 2;
}

uint32_t OmatShaderFlags(uint32_t f) {
    uint32_t s = 0;
    if (f & 0x1)
        s |= 0x4000;
    if (f & 0x6)
        s |= 0x80000;
    if (f & 0x8)
        s |= 0x300000;
    if (f & 0x10)
        s |= 0x40000000;
    if (f & 0x20)
        s |= 0x20000;
    if (f & 0x40)
        s |= 0x100000;
    if (f & 0x80)
        s |= 0x4000000;
    if (f & 0x100)
        s |= 0x400000;
    return s;
}

uint32_t OmatLayerOp(uint32_t fileOp) {
    return fileOp < 16 ? s_ops[fileOp] : 0;
}

uint32_t OmatLayerFlags(uint32_t fileFlags) {
    const uint32_t f = fileFlags & 0xFFFFFF;
    uint32_t t = (f & 0x3) | ((f & 0x7FFC) << 1);
    if (f & 0x200000)
        t |= 0x4;
    if (f & 0x10000)
        t |= 0x20000;
    if (f & 0x20000)
        t |= 0x40000;
    if (f & 0x100000)
        t |= 0x200000;
    const uint32_t opArg = t & 0x7;
    if (opArg & (opArg - 1))
        t &= ~0x7u;
    if ((t & 0x28) == 0x28)
        t &= ~0x28u;
    if ((t & 0x50) == 0x50)
        t &= ~0x50u;
    if ((t & 0x7) && !(t & 0x78))
        t &= ~0x7u;
    if (!(t & 0x7))
        t &= ~0x7Fu;
    return t;
}
