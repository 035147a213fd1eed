// Chunked event queues. Entries are packed back to back into 8 KB chunks, each on a 4-byte
// boundary: a u16 id (bit 15 the source flag), a u16 payload length, the payload. A reader
// takes every chunk of a queue in one locked step, so posts made meanwhile land in new
// chunks, and gives the unread rest back in front of them.
#include <cstring>
#include <new>

#include "base/os/win32/exe/errdump/errapi.h"
#include "base/rtl/bytes.h"
#include "base/rtl/exeheap.h"
#include "base/rtl/log.h"
#include "engine/event/evtint.h"

namespace {

constexpr uint32_t HDR_BYTES = 4;
constexpr uint32_t SPENT_KEEP = 4; // ordinary chunks kept for reuse

constexpr uint32_t ChunkHeaderBytes() {
    return (sizeof(EventChunk) + 15) & ~uint32_t(15);
}

uint8_t* ChunkData(EventChunk* chunk) {
    return reinterpret_cast<uint8_t*>(chunk) + ChunkHeaderBytes();
}

uint32_t RoundUp(uint32_t value, uint32_t unit) {
    return (value + unit - 1) / unit * unit;
}

uint32_t EntryBytes(uint32_t payloadBytes) {
    return RoundUp(HDR_BYTES + payloadBytes, 4);
}

void FreeChunk(EventChunk* chunk) {
    chunk->~EventChunk();
    MemFree(chunk);
}

// A chunk with room for one entry of entryBytes: the tail, a spent one or a new one.
EventChunk* ChunkFor(EventQueue* queue, uint32_t entryBytes) {
    if (EventChunk* tail = queue->chunks.Tail()) {
        if (ChunkData(tail) + tail->dataSize - tail->term >= entryBytes)
            return tail;
    }
    EventChunk* chunk = nullptr;
    for (EventChunk* spent = queue->spent.Head(); spent; spent = queue->spent.Next(spent)) {
        if (spent->dataSize >= entryBytes) {
            chunk = spent;
            break;
        }
    }
    if (!chunk) {
        const uint32_t dataSize = entryBytes > EVENT_CHUNK_BYTES
                                      ? RoundUp(entryBytes, EVENT_CHUNK_ROUNDING)
                                      : EVENT_CHUNK_BYTES;
        void* block = MEMALLOC(ChunkHeaderBytes() + dataSize, 0);
        chunk = new (block) EventChunk;
        chunk->dataSize = dataSize;
    }
    ASSERTMSG(chunk->dataSize >= entryBytes, "node->dataSize >= totalBytes");
    chunk->curr = chunk->term = ChunkData(chunk);
    queue->chunks.LinkTail(chunk);
    return chunk;
}

// A fully read chunk goes back to its queue for reuse, or is freed.
void RetireChunk(EventQueue* queue, EventChunk* chunk) {
    CCritSectLock lock(queue->lock);
    chunk->link.Unlink();
    unsigned kept = 0;
    for (EventChunk* spent = queue->spent.Head(); spent; spent = queue->spent.Next(spent))
        ++kept;
    if (chunk->dataSize == EVENT_CHUNK_BYTES && kept < SPENT_KEEP)
        queue->spent.LinkTail(chunk);
    else
        FreeChunk(chunk);
}

// Writes one entry's header; the caller holds the lock and has the room.
uint8_t* WriteHeader(EventChunk* chunk, uint32_t id, uint32_t payloadBytes, bool source) {
    ASSERTMSG(id < EVENT_SOURCE_FLAG, "hdr.id < SOURCE_FLAG");
    uint8_t* entry = chunk->term;
    StoreU16(entry, uint16_t(id | (source ? EVENT_SOURCE_FLAG : 0)));
    StoreU16(entry + 2, uint16_t(payloadBytes));
    return entry + HDR_BYTES;
}

void FinishEntry(EventQueue* queue, EventChunk* chunk, uint32_t id, uint32_t payloadBytes) {
    chunk->term += EntryBytes(payloadBytes);
    ASSERTMSG(chunk->term <= ChunkData(chunk) + chunk->dataSize,
              "node->term + bytes <= node->data + node->dataSize");
    // Nothing may follow a quit.
    if (id == EVENT_QUIT)
        queue->flags |= EVENT_QUEUE_CLOSED;
}

bool RefuseOversize(uint32_t id, uint64_t payloadBytes) {
    if (payloadBytes <= EVENT_ENTRY_MAX_BYTES)
        return false;
    LogMsgA(2, "Event %u refused: %llu payload bytes do not fit its 16-bit length", id,
            (unsigned long long)payloadBytes);
    return true;
}

} // namespace

EventQueue::EventQueue() : flags(0) {
    chunks.SetLinkOffset(LINK_OFFSET(EventChunk, link));
    spent.SetLinkOffset(LINK_OFFSET(EventChunk, link));
}

EventQueue::~EventQueue() {
    while (EventChunk* chunk = chunks.Head())
        FreeChunk(chunk);
    while (EventChunk* chunk = spent.Head())
        FreeChunk(chunk);
}

EventQueueReader::EventQueueReader() : queue(nullptr), last(nullptr) {
    chunks.SetLinkOffset(LINK_OFFSET(EventChunk, link));
}

bool EventQueuePost(EventQueue* queue, uint32_t id, uint32_t bytes, const void* data,
                    uint32_t bytes2, const void* data2, int source) {
    ASSERTMSG(!bytes || data, "!bytes || data");
    ASSERTMSG(!bytes2 || data2, "!bytes2 || data2");
    const uint64_t total = uint64_t(bytes) + bytes2;
    if (RefuseOversize(id, total))
        return false;
    CCritSectLock lock(queue->lock);
    if (queue->flags & EVENT_QUEUE_CLOSED)
        return false;
    const bool sourceBit = source < 0 ? (queue->flags & EVENT_QUEUE_SOURCE) != 0 : source != 0;
    EventChunk* chunk = ChunkFor(queue, EntryBytes(uint32_t(total)));
    uint8_t* payload = WriteHeader(chunk, id, uint32_t(total), sourceBit);
    if (bytes)
        std::memcpy(payload, data, bytes);
    if (bytes2)
        std::memcpy(payload + bytes, data2, bytes2);
    FinishEntry(queue, chunk, id, uint32_t(total));
    return true;
}

bool EventQueuePostGather(EventQueue* queue, uint32_t id, uint32_t code, uint32_t parameter,
                          unsigned count, const uint32_t* sizes, const void* const* pointers) {
    uint64_t dataBytes = 0;
    for (unsigned i = 0; i < count; ++i) {
        ASSERTMSG(!sizes[i] || pointers[i], "data");
        dataBytes += sizes[i];
    }
    if (RefuseOversize(id, EVENT_POSTED_HEADER_BYTES + dataBytes))
        return false;
    const uint32_t total = EVENT_POSTED_HEADER_BYTES + uint32_t(dataBytes);
    CCritSectLock lock(queue->lock);
    if (queue->flags & EVENT_QUEUE_CLOSED)
        return false;
    // The whole entry goes into one chunk, so a reader always sees it in one piece.
    EventChunk* chunk = ChunkFor(queue, EntryBytes(total));
    uint8_t* payload = WriteHeader(chunk, id, total, (queue->flags & EVENT_QUEUE_SOURCE) != 0);
    StoreU32(payload, code);
    StoreU32(payload + 4, parameter);
    StoreU32(payload + 8, uint32_t(dataBytes));
    payload += EVENT_POSTED_HEADER_BYTES;
    for (unsigned i = 0; i < count; ++i) {
        if (sizes[i])
            std::memcpy(payload, pointers[i], sizes[i]);
        payload += sizes[i];
    }
    FinishEntry(queue, chunk, id, total);
    return true;
}

bool EventQueueIsEmpty(EventQueue* queue) {
    return EventQueueBytes(queue) == 0;
}

uint32_t EventQueueBytes(EventQueue* queue) {
    CCritSectLock lock(queue->lock);
    uint32_t bytes = 0;
    for (EventChunk* chunk = queue->chunks.Head(); chunk; chunk = queue->chunks.Next(chunk))
        bytes += uint32_t(chunk->term - chunk->curr);
    return bytes;
}

uint32_t EventQueueChunkCount(EventQueue* queue) {
    CCritSectLock lock(queue->lock);
    uint32_t count = 0;
    for (EventChunk* chunk = queue->chunks.Head(); chunk; chunk = queue->chunks.Next(chunk))
        ++count;
    return count;
}

uint32_t EventQueueTailChunkSize(EventQueue* queue) {
    CCritSectLock lock(queue->lock);
    EventChunk* tail = queue->chunks.Tail();
    return tail ? tail->dataSize : 0;
}

bool EventQueueAppendRecorded(EventQueue* queue, const uint8_t* data, uint32_t* bytes) {
    ASSERTMSG(data || !*bytes, "data");
    CCritSectLock lock(queue->lock);
    const uint8_t* cursor = data;
    const uint8_t* const end = data + *bytes;
    for (;;) {
        const uint8_t* record = cursor;
        uint32_t id;
        uint32_t payloadBytes;
        bool source;
        const uint8_t* payload = EventRecordParse(&cursor, end, &id, &payloadBytes, &source);
        if (!payload)
            break;
        if (!EventQueuePost(queue, id, payloadBytes, payload, 0, nullptr, source)) {
            cursor = record;
            break;
        }
    }
    *bytes = uint32_t(cursor - data);
    return *bytes != 0;
}

void EventQueueReadBegin(EventQueue* queue, EventQueueReader* reader) {
    ASSERT(reader->chunks.IsEmpty());
    reader->queue = queue;
    reader->last = nullptr;
    CCritSectLock lock(queue->lock);
    reader->chunks.Splice(&queue->chunks, nullptr, nullptr, LIST_LINK_BEFORE, nullptr);
}

const uint8_t* EventQueueReadNext(EventQueueReader* reader, uint32_t* id, uint32_t* bytes,
                                  bool* source) {
    // A chunk is retired only on the call after its last entry, while nobody holds that
    // entry's payload any more.
    for (;;) {
        EventChunk* chunk = reader->chunks.Head();
        if (!chunk) {
            reader->last = nullptr;
            return nullptr;
        }
        if (chunk->curr >= chunk->term) {
            RetireChunk(reader->queue, chunk);
            continue;
        }
        uint8_t* entry = chunk->curr;
        const uint32_t hdrId = LoadU16(entry);
        const uint32_t payloadBytes = LoadU16(entry + 2);
        chunk->curr += EntryBytes(payloadBytes);
        ASSERTMSG(chunk->curr <= chunk->term, "hdr");
        reader->last = entry;
        *id = hdrId & ~EVENT_SOURCE_FLAG;
        *bytes = payloadBytes;
        *source = (hdrId & EVENT_SOURCE_FLAG) != 0;
        return entry + HDR_BYTES;
    }
}

void EventQueueUnread(EventQueueReader* reader, uint32_t id, uint32_t bytes, bool source) {
    EventChunk* chunk = reader->chunks.Head();
    ASSERTMSG(chunk, "node");
    ASSERTMSG(reader->last, "node->curr != NULL");
    ASSERTMSG(int(bytes + HDR_BYTES) <= chunk->curr - ChunkData(chunk),
              "(int)(bytes + sizeof(Hdr)) <= node->curr - node->data");
    ASSERTMSG(LoadU16(reader->last) == (source ? (id | EVENT_SOURCE_FLAG) : id),
              "((Hdr *)node->curr)->id == source ? id & SOURCE_FLAG : id");
    ASSERT(chunk->curr == reader->last + EntryBytes(bytes));
    chunk->curr = reader->last;
    reader->last = nullptr;
}

void EventQueueReadEnd(EventQueueReader* reader) {
    EventQueue* queue = reader->queue;
    ASSERT(queue);
    while (EventChunk* chunk = reader->chunks.Head()) {
        if (chunk->curr < chunk->term)
            break;
        RetireChunk(queue, chunk);
    }
    CCritSectLock lock(queue->lock);
    // Ahead of whatever was posted meanwhile, so the order of events is kept.
    queue->chunks.Splice(&reader->chunks, nullptr, nullptr, LIST_LINK_AFTER, nullptr);
    reader->queue = nullptr;
    reader->last = nullptr;
}
