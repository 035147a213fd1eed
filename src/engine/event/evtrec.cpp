// Event recordings: every delivered event appended to a chunked buffer, written when the
// context ends as an "rtve" file: magic, build id, then one record per event (a head byte
// with the id and the source bit, a u16 length for variable-length ids, the payload).
#include <cstring>
#include <new>

#include "base/os/win32/exe/errdump/errapi.h"
#include "base/rtl/bytes.h"
#include "base/rtl/exeheap.h"
#include "base/rtl/log.h"
#include "base/rtl/product.h"
#include "engine/event/evtint.h"

namespace {

constexpr uint32_t VAR = EVENT_VARIABLE;
constexpr uint32_t RECORD_CHUNK_BYTES = 8192;
constexpr uint32_t RECORD_CHUNK_ROUNDING = 1024;
constexpr uint8_t HDR_ID_MASK = 0x7F;

constexpr uint32_t s_sizeof[EVENT_IDS] = {
    4,   4,  4,  12,  VAR, 4,   0,  16,  0,  0,  // 0-9
    4,   4,  28, 8,   8,   VAR, 0,  VAR, 12, 12, // 10-19
    VAR, 0,  12, VAR, 4,   12,  12, 0,   24, 24, // 20-29
    0,   24, 24, 24,  8,   VAR, 0,  8,   0,  8,  // 30-39
    4,   8,                                      // 40-41
};

// Fixed part of each variable-length id; its last u32 counts the bytes that follow.
uint32_t VariableHeader(uint32_t id) {
    switch (id) {
    case EVENT_START:
        return EVENT_START_HEADER_BYTES;
    case EVENT_IME_CANDIDATE_CHANGE:
    case EVENT_IME_CANDIDATE_OPEN:
        return 32;
    case EVENT_IME_READING:
        return 16;
    case EVENT_IME_COMPOSITION:
        return 36;
    case EVENT_POSTED:
        return EVENT_POSTED_HEADER_BYTES;
    default:
        return 0;
    }
}

constexpr uint32_t RecChunkHeaderBytes() {
    return (sizeof(EventRecordChunk) + 15) & ~uint32_t(15);
}

uint8_t* ChunkData(EventRecordChunk* chunk) {
    return reinterpret_cast<uint8_t*>(chunk) + RecChunkHeaderBytes();
}

const uint8_t* ChunkData(const EventRecordChunk* chunk) {
    return reinterpret_cast<const uint8_t*>(chunk) + RecChunkHeaderBytes();
}

void FreeChunk(EventRecordChunk* chunk) {
    chunk->~EventRecordChunk();
    MemFree(chunk);
}

const uint8_t* Invalid() {
    LogMsgA(2, "Event log file invalid");
    return nullptr;
}

} // namespace

uint32_t EventSizeOf(uint32_t id) {
    ASSERTMSG(id < EVENT_IDS, "id < arrsize(s_sizeof)");
    return s_sizeof[id];
}

uint32_t EventVariableHeaderBytes(uint32_t id) {
    return VariableHeader(id);
}

EventRecordBuffer::EventRecordBuffer() : total(0), budget(0) {
    chunks.SetLinkOffset(LINK_OFFSET(EventRecordChunk, link));
}

EventRecordBuffer::~EventRecordBuffer() {
    EventRecordDiscard(this);
}

bool EventRecordAppend(EventRecordBuffer* buffer, uint32_t id, uint32_t bytes, const void* payload,
                       bool source) {
    ASSERTMSG(id < EVENT_IDS, "id < arrsize(s_sizeof)");
    ASSERTMSG(s_sizeof[id] == VAR || s_sizeof[id] == bytes,
              "s_sizeof[id] == (unsigned)-1 || s_sizeof[id] == bytes");
    ASSERTMSG(id < EVENT_RECORD_SOURCE, "id < HDR_ID_FLAG_SOURCE");
    ASSERTMSG(!bytes || payload, "data");
    const bool variable = s_sizeof[id] == VAR;
    // A longer payload would wrap its length field and corrupt every later record.
    if (variable && bytes > 0xFFFF) {
        LogMsgA(2, "Event %u not recorded: %u payload bytes do not fit its 16-bit length", id,
                bytes);
        return false;
    }
    const uint32_t size = 1 + (variable ? 2 : 0) + bytes;
    if (uint64_t(buffer->total) + size > buffer->budget)
        return false;
    EventRecordChunk* chunk = buffer->chunks.Tail();
    if (!chunk || chunk->size - chunk->used < size) {
        const uint32_t dataSize =
            size > RECORD_CHUNK_BYTES
                ? (size + RECORD_CHUNK_ROUNDING - 1) / RECORD_CHUNK_ROUNDING * RECORD_CHUNK_ROUNDING
                : RECORD_CHUNK_BYTES;
        chunk = new (MEMALLOC(RecChunkHeaderBytes() + dataSize, 0)) EventRecordChunk;
        chunk->used = 0;
        chunk->size = dataSize;
        buffer->chunks.LinkTail(chunk);
    }
    uint8_t* out = ChunkData(chunk) + chunk->used;
    StoreU8(out++, uint8_t(id | (source ? EVENT_RECORD_SOURCE : 0)));
    if (variable) {
        StoreU16(out, uint16_t(bytes));
        out += 2;
    }
    if (bytes)
        std::memcpy(out, payload, bytes);
    chunk->used += size;
    buffer->total += size;
    return true;
}

void EventRecordDiscard(EventRecordBuffer* buffer) {
    while (EventRecordChunk* chunk = buffer->chunks.Head())
        FreeChunk(chunk);
    buffer->total = 0;
}

void EventRecordBytes(const EventRecordBuffer* buffer, TArray<uint8_t>* file) {
    file->SetCount(0);
    file->Reserve(EVENT_RECORD_HEADER_BYTES + buffer->total);
    uint8_t* header = file->Grow(EVENT_RECORD_HEADER_BYTES);
    StoreU32(header, EVENT_RECORD_MAGIC);
    StoreU32(header + 4, ProductGetBuild());
    for (const EventRecordChunk* chunk = buffer->chunks.Head(); chunk;
         chunk = buffer->chunks.Next(chunk))
        file->Append(ChunkData(chunk), chunk->used);
}

bool EventRecordSave(const EventRecordBuffer* buffer, const char16_t* filename) {
    ASSERT(filename);
    TArray<uint8_t> file;
    EventRecordBytes(buffer, &file);
    return EventFileSave(filename, file.Ptr(), file.Count());
}

const uint8_t* EventRecordParse(const uint8_t** cursor, const uint8_t* end, uint32_t* id,
                                uint32_t* bytes, bool* source) {
    const uint8_t* p = *cursor;
    if (end - p < 1)
        return nullptr;
    const uint8_t head = LoadU8(p++);
    const uint32_t recordId = head & HDR_ID_MASK;
    if (recordId >= EVENT_IDS)
        return Invalid();
    uint32_t size = s_sizeof[recordId];
    if (size == VAR) {
        if (end - p < 2)
            return nullptr;
        size = LoadU16(p);
        p += 2;
    }
    if (uint64_t(end - p) < size)
        return nullptr;
    // A variable payload must hold its fixed part, whose count must match the rest: the
    // handlers read both without checking again.
    if (s_sizeof[recordId] == VAR) {
        const uint32_t header = VariableHeader(recordId);
        if (size < header || LoadU32(p + header - 4) != size - header)
            return Invalid();
    }
    *cursor = p + size;
    *id = recordId;
    *bytes = size;
    *source = (head & EVENT_RECORD_SOURCE) != 0;
    return p;
}

bool EventRecordCheckHeader(const uint8_t* cursor, const uint8_t* end, uint32_t* buildId) {
    if (end - cursor < int(EVENT_RECORD_HEADER_BYTES))
        return false;
    if (LoadU32(cursor) != EVENT_RECORD_MAGIC)
        return false;
    *buildId = LoadU32(cursor + 4);
    return true;
}
