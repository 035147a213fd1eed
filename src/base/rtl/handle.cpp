#include "base/rtl/handle.h"

#include "base/rtl/critsect.h"
#include "base/rtl/exeheap.h"
#include "base/rtl/list.h"
#include "base/rtl/rtlassert.h"
#include "base/rtl/str.h"

#include <new>

#define marrsize(type, member)                                                                     \
    (sizeof(((type*)nullptr)->member) / sizeof(((type*)nullptr)->member[0]))

namespace {

struct HandleChunk {
    HandleRec rec[HANDLE_CHUNK_RECORDS];
    TLink<HandleChunk> link;
};

// Plain values are valid before any initialiser runs; all guarded by the handle lock.
HandleRec* s_freeList[2];
unsigned s_allocList; // the list that serves allocations; the other receives freed records
uint32_t s_chunkCount;
uint32_t s_allocCount;

struct HandleTable {
    CCritSect lock;
    TList<HandleChunk> chunks{LINK_OFFSET(HandleChunk, link)};
};

// Never destroyed: a thread that closes a handle during exit still finds its lock.
HandleTable& Table() {
    alignas(HandleTable) static unsigned char storage[sizeof(HandleTable)];
    static HandleTable* table = new (storage) HandleTable;
    return *table;
}

HandleRec* PopFree(unsigned list) {
    HandleRec* rec = s_freeList[list];
    if (rec)
        s_freeList[list] = rec->nextFree;
    return rec;
}

void PushFree(unsigned list, HandleRec* rec) {
    rec->nextFree = s_freeList[list];
    s_freeList[list] = rec;
}

HandleRec* NewChunk(HandleTable& table) {
    ASSERT(s_allocCount == s_chunkCount * marrsize(HandleChunk, rec));
    HandleChunk* chunk = new (MEMALLOC(sizeof(HandleChunk), 0)) HandleChunk;
    table.chunks.LinkTail(chunk);
    ++s_chunkCount;
    // Pushed in reverse so records are handed out in address order.
    for (unsigned i = HANDLE_CHUNK_RECORDS; i-- > 1;) {
        chunk->rec[i].object = nullptr;
        chunk->rec[i].accessKey = HANDLE_KEY_FREE;
        PushFree(s_allocList, &chunk->rec[i]);
    }
    return &chunk->rec[0];
}

void FreeAllChunks(HandleTable& table) {
    while (HandleChunk* chunk = table.chunks.Head()) {
        table.chunks.Unlink(chunk);
        chunk->~HandleChunk();
        MemFree(chunk);
    }
    s_chunkCount = 0;
    s_freeList[0] = nullptr;
    s_freeList[1] = nullptr;
}

HandleRec* TakeRecord() {
    HandleTable& table = Table();
    CCritSectLock lock(table.lock);
    HandleRec* rec = PopFree(s_allocList);
    if (!rec) {
        s_allocList ^= 1;
        rec = PopFree(s_allocList);
    }
    if (!rec)
        rec = NewChunk(table);
    ++s_allocCount;
    ASSERT(s_allocCount);
    return rec;
}

void ReturnRecord(HandleRec* rec) {
    HandleTable& table = Table();
    CCritSectLock lock(table.lock);
    PushFree(s_allocList ^ 1, rec);
    ASSERT(s_allocCount);
    if (!--s_allocCount)
        FreeAllChunks(table);
}

} // namespace

CHandleObject::~CHandleObject() {
    ASSERT(!m_refCount);
}

void CHandleObject::AddRef() {
    m_refCount.fetch_add(1);
}

void CHandleObject::Release() {
    int32_t prevCount = m_refCount.fetch_sub(1);
    ASSERT(prevCount);
    if (prevCount == 1)
        delete this;
}

void* CHandleObject::operator new(size_t bytes) {
    return MEMALLOC(bytes, 0);
}

void CHandleObject::operator delete(void* p) {
    MemFree(p);
}

HandleRec* HandleCreate(CHandleObject* object, const char* kindName, uint32_t accessKey,
                        HandleCloseProc closeProc, HandleDuplicateProc duplicateProc) {
    ASSERT(object);
    object->AddRef();
    HandleRec* rec = TakeRecord();
    rec->object = object;
    rec->kindName = kindName;
    rec->accessKey = accessKey;
    rec->closeProc = closeProc;
    rec->duplicateProc = duplicateProc;
    return rec;
}

CHandleObject* HandleLookup(HandleRec* handle, uint32_t accessKey) {
    if (!handle)
        return nullptr;
    HandleRec* rec = handle;
    ASSERT(rec->object);
    if (rec->accessKey && rec->accessKey != accessKey) {
        // The object's address is cut to 32 bits, as the report has always shown it.
        char text[80];
        StrPrintfA(text, sizeof(text),
                   "accessKey (0x%x) != rec->accessKey (0x%x),  recObject (0x%x)", accessKey,
                   rec->accessKey, uint32_t(reinterpret_cast<uintptr_t>(rec->object)));
        ErrAssertFailed(text, __FILE__, __LINE__);
    }
    return rec->object;
}

void HandleClose(HandleRec* handle) {
    ASSERT(handle);
    HandleRec* rec = handle;
    ASSERT(rec->object);
    CHandleObject* object = rec->object;
    HandleCloseProc closeProc = rec->closeProc;
    object->Release();
    rec->object = nullptr;
    rec->accessKey = HANDLE_KEY_FREE;
    if (closeProc)
        closeProc(rec);
    ReturnRecord(rec);
}

bool HandleCloseIfOpen(HandleRec* handle) {
    if (!handle)
        return false;
    HandleClose(handle);
    return true;
}

HandleRec* HandleDuplicate(HandleRec* handle) {
    ASSERT(handle);
    HandleRec* rec = handle;
    ASSERT(rec->object);
    HandleRec* newRec = HandleCreate(rec->object, rec->kindName, rec->accessKey, rec->closeProc,
                                     rec->duplicateProc);
    if (rec->duplicateProc)
        rec->duplicateProc(rec, newRec);
    return newRec;
}

void HandleGetCounts(uint32_t* chunks, uint32_t* inUse) {
    CCritSectLock lock(Table().lock);
    *chunks = s_chunkCount;
    *inUse = s_allocCount;
}

#undef marrsize
