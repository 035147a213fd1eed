#include "base/services/riff.h"

#include "base/os/win32/exe/errdump/errapi.h"
#include "base/rtl/bytes.h"
#include "base/rtl/exeheap.h"
#include "base/rtl/hash.h"
#include "base/rtl/log.h"
#include "base/rtl/mem.h"

#include <new>

namespace {

constexpr unsigned RIFF_FLAGS_ALL = RIFF_OPEN_BORROW | RIFF_CREATE_WRITE | RIFF_CREATE_APPEND;
constexpr unsigned CHUNK_FLAG_WRITE_LOCK = 1;
constexpr unsigned RIFF_MAX_SLOTS = 1024;

using ChunkKey = THashKeyVal<uint32_t>;

struct RiffChunk : ChunkKey {
    uint32_t flags = 0;
    uint32_t readLock = 0;
    const uint8_t* data = nullptr; // into the parsed buffer, or into array after a write
    uint32_t bytes = 0;
    TArray<uint8_t> array;
    THashLink<RiffChunk> link;
};

class CRiff : public CHandleObject {
public:
    CRiff(unsigned flags) : m_flags(flags) {
        m_chunks.SetLinkOffset(LINK_OFFSET(RiffChunk, link));
        m_chunks.SetMaxSlots(RIFF_MAX_SLOTS);
    }
    ~CRiff() override;

    RiffChunk* Find(uint32_t id) const { return m_chunks.Find(ChunkKey(id)); }
    RiffChunk* FindOrAdd(uint32_t id);

    uint8_t m_type = RIFF_TYPE_INVALID;
    unsigned m_flags;
    uint32_t m_bytes = RIFF_HEADER_BYTES; // what RiffSave writes
    uint8_t* m_owned = nullptr;           // the parsed copy unless borrowed
    THash<RiffChunk, ChunkKey> m_chunks;  // full list in order of first addition
};

CRiff::~CRiff() {
    while (RiffChunk* chunk = m_chunks.Head()) {
        m_chunks.Remove(chunk);
        chunk->~RiffChunk();
        MemFree(chunk);
    }
    MemFree(m_owned);
}

RiffChunk* CRiff::FindOrAdd(uint32_t id) {
    if (RiffChunk* chunk = Find(id))
        return chunk;
    RiffChunk* chunk = new (MEMALLOC(sizeof(RiffChunk), 0)) RiffChunk;
    chunk->m_key = id;
    m_chunks.Add(chunk);
    return chunk;
}

CRiff* Lookup(HRiff riff) {
    CRiff* object = HandleLookupAs<CRiff>(riff, 0);
    ASSERTMSG(object, "riff");
    return object;
}

uint32_t ChunkBytes(uint32_t dataBytes) {
    return dataBytes ? RIFF_CHUNK_HEADER_BYTES + dataBytes : 0;
}

// Every size below is bounded by the data's own length, so nothing read here can size an
// allocation or move a pointer past the end.
void ParseChunks(CRiff* riff, const uint8_t* data, uint32_t bytes) {
    uint32_t offset = RIFF_HEADER_BYTES;
    while (bytes - offset >= RIFF_CHUNK_HEADER_BYTES) {
        const uint32_t id = LoadU32(data + offset);
        const uint32_t size = LoadU32(data + offset + 4);
        offset += RIFF_CHUNK_HEADER_BYTES;
        if (size > bytes - offset)
            break;
        if (!size) {
            LogMsg(1, u"Riff: Discarding zero byte chunk %u", id);
            continue;
        }
        RiffChunk* chunk = riff->FindOrAdd(id);
        riff->m_bytes -= ChunkBytes(chunk->bytes);
        chunk->data = data + offset;
        chunk->bytes = size;
        riff->m_bytes += ChunkBytes(size);
        offset += size;
    }
}

} // namespace

unsigned RiffGetType(uint32_t bytes, const void* data) {
    if (!data || bytes < RIFF_HEADER_BYTES)
        return RIFF_TYPE_INVALID;
    const uint8_t* header = static_cast<const uint8_t*>(data);
    if (LoadU32(header) != RIFF_SIGNATURE || header[4] >= RIFF_TYPES)
        return RIFF_TYPE_INVALID;
    return header[4];
}

HRiff RiffOpen(unsigned flags, uint32_t bytes, const void* data) {
    ASSERTMSG(!(flags & ~RIFF_FLAGS_ALL), "flags");
    // The header comes from outside: a bad one is refused, never asserted on.
    const unsigned type = RiffGetType(bytes, data);
    if (type == RIFF_TYPE_INVALID)
        return nullptr;
    CRiff* riff = new CRiff(flags);
    const uint8_t* parsed = static_cast<const uint8_t*>(data);
    if (!(flags & RIFF_OPEN_BORROW)) {
        riff->m_owned = static_cast<uint8_t*>(MemAllocCopy(data, bytes, 0, __FILE__, __LINE__));
        parsed = riff->m_owned;
    }
    riff->m_type = uint8_t(type);
    ParseChunks(riff, parsed, bytes);
    return HandleCreate(riff, "HRiff", 0);
}

HRiff RiffCreate(unsigned type) {
    if (type == RIFF_TYPE_INVALID || type >= RIFF_TYPES)
        return nullptr;
    CRiff* riff = new CRiff(RIFF_CREATE_WRITE);
    riff->m_type = uint8_t(type);
    return HandleCreate(riff, "HRiff", 0);
}

const uint8_t* RiffChunkLock(HRiff riff, uint32_t id, uint32_t* bytes) {
    ASSERTMSG(bytes, "bytes");
    *bytes = 0;
    RiffChunk* chunk = Lookup(riff)->Find(id);
    if (!chunk || !chunk->bytes || (chunk->flags & CHUNK_FLAG_WRITE_LOCK))
        return nullptr;
    ++chunk->readLock;
    *bytes = chunk->bytes;
    return chunk->data;
}

void RiffChunkUnlock(HRiff riff, uint32_t id) {
    RiffChunk* chunk = Lookup(riff)->Find(id);
    ASSERTMSG(chunk, "chunk");
    ASSERTMSG(chunk->readLock, "chunk->readLock");
    --chunk->readLock;
}

TArray<uint8_t>* RiffChunkBeginWrite(HRiff riff, uint32_t id) {
    CRiff* object = Lookup(riff);
    ASSERTMSG(object->m_flags & (RIFF_CREATE_WRITE | RIFF_CREATE_APPEND), "riff->flags");
    RiffChunk* chunk = object->Find(id);
    if (chunk) {
        ASSERTMSG(!(object->m_flags & RIFF_CREATE_APPEND), "!(riff->flags & RIFF_CREATE_APPEND)");
        ASSERTMSG(!(chunk->flags & CHUNK_FLAG_WRITE_LOCK),
                  "!(chunk->flags & CHUNK_FLAG_WRITE_LOCK)");
        ASSERTMSG(!chunk->readLock, "!chunk->readLock");
        ASSERTMSG(object->m_bytes > ChunkBytes(chunk->bytes), "riff->bytes > chunk bytes");
        object->m_bytes -= ChunkBytes(chunk->bytes);
    } else {
        chunk = object->FindOrAdd(id);
    }
    // The old data no longer counts: a save before RiffChunkEndWrite leaves the chunk out.
    chunk->data = nullptr;
    chunk->bytes = 0;
    chunk->flags |= CHUNK_FLAG_WRITE_LOCK;
    chunk->array.Shrink(0);
    return &chunk->array;
}

void RiffChunkEndWrite(HRiff riff, uint32_t id) {
    CRiff* object = Lookup(riff);
    ASSERTMSG(object->m_flags & (RIFF_CREATE_WRITE | RIFF_CREATE_APPEND), "riff->flags");
    RiffChunk* chunk = object->Find(id);
    ASSERTMSG(chunk && (chunk->flags & CHUNK_FLAG_WRITE_LOCK),
              "chunk->flags & CHUNK_FLAG_WRITE_LOCK");
    const uint32_t size = chunk->array.Count();
    ASSERTMSG(size <= UINT32_MAX - RIFF_CHUNK_HEADER_BYTES - object->m_bytes, "container size");
    chunk->flags &= ~CHUNK_FLAG_WRITE_LOCK;
    chunk->data = chunk->array.Ptr();
    chunk->bytes = size;
    object->m_bytes += ChunkBytes(size);
}

void RiffSave(HRiff riff, TArray<uint8_t>* dest) {
    ASSERTMSG(dest, "dest");
    const CRiff* object = Lookup(riff);
    uint8_t* out = dest->Grow(object->m_bytes);
    uint8_t* const end = out + object->m_bytes;
    StoreU32(out, RIFF_SIGNATURE);
    out[4] = object->m_type;
    out += RIFF_HEADER_BYTES;
    for (const RiffChunk* chunk = object->m_chunks.Head(); chunk;
         chunk = object->m_chunks.Next(chunk)) {
        if (!chunk->bytes)
            continue;
        ASSERTMSG(uint32_t(end - out) >= ChunkBytes(chunk->bytes), "chunk fits");
        StoreU32(out, chunk->m_key);
        StoreU32(out + 4, chunk->bytes);
        MemCopy(out + RIFF_CHUNK_HEADER_BYTES, chunk->data, chunk->bytes);
        out += ChunkBytes(chunk->bytes);
    }
    ASSERTMSG(out == end, "pos == end");
}

const char16_t* StrListNext(const void** cursor, const void* end) {
    ASSERTMSG(cursor && *cursor && end, "cursor");
    const uint8_t* start = static_cast<const uint8_t*>(*cursor);
    const uint8_t* stop = static_cast<const uint8_t*>(end);
    for (const uint8_t* unit = start; stop > unit && stop - unit >= 2; unit += 2) {
        if (!LoadU16(unit)) {
            *cursor = unit + 2;
            return reinterpret_cast<const char16_t*>(start);
        }
    }
    return nullptr;
}

const char* StrListNextA(const void** cursor, const void* end) {
    ASSERTMSG(cursor && *cursor && end, "cursor");
    const char* start = static_cast<const char*>(*cursor);
    const char* stop = static_cast<const char*>(end);
    for (const char* unit = start; unit < stop; ++unit) {
        if (!*unit) {
            *cursor = unit + 1;
            return start;
        }
    }
    return nullptr;
}
