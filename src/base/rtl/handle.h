// Handles: opaque references that modules hand out instead of object pointers. A handle
// points to a record in a process-wide table; the record holds a reference to an object
// derived from CHandleObject, the kind's name and an access key that every lookup must
// present. Several handles may share an object; it dies with its last reference.
// A closed record is reused only after the other free list has been drained, so a stale
// handle usually meets a free record (a fatal assertion) rather than a new object.
#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>

// Base of every object reached through a handle. Created with no reference.
class CHandleObject {
public:
    CHandleObject() = default;
    CHandleObject(const CHandleObject&) = delete;
    CHandleObject& operator=(const CHandleObject&) = delete;
    virtual ~CHandleObject(); // asserts that no reference is left

    void AddRef();  // atomic
    void Release(); // atomic; the last reference deletes the object

    static void* operator new(size_t bytes); // through MemAlloc
    static void operator delete(void* p);    // through MemFree

    std::atomic<int32_t> m_refCount{0};
};

struct HandleRec;
using HandleCloseProc = void (*)(HandleRec* rec);
using HandleDuplicateProc = void (*)(HandleRec* oldRec, HandleRec* newRec);

struct HandleRec {
    CHandleObject* object; // null while the record is free
    union {
        const char* kindName; // such as "HFile"
        HandleRec* nextFree;  // while the record is free
    };
    uint32_t accessKey; // 0 = any key; all bits set while free
    HandleCloseProc closeProc;
    HandleDuplicateProc duplicateProc;
};

constexpr unsigned HANDLE_CHUNK_RECORDS = 256;
constexpr uint32_t HANDLE_KEY_FREE = 0xFFFFFFFF;

// Four-character access key, the first character in the most significant byte.
constexpr uint32_t HandleKey(const char (&text)[5]) {
    return uint32_t(uint8_t(text[0])) << 24 | uint32_t(uint8_t(text[1])) << 16 |
           uint32_t(uint8_t(text[2])) << 8 | uint32_t(uint8_t(text[3]));
}

HandleRec* HandleCreate(CHandleObject* object, const char* kindName, uint32_t accessKey,
                        HandleCloseProc closeProc = nullptr,
                        HandleDuplicateProc duplicateProc = nullptr); // adds a reference
CHandleObject* HandleLookup(HandleRec* handle, uint32_t accessKey);   // null for a null handle
void HandleClose(HandleRec* handle);                     // drops the handle's reference
bool HandleCloseIfOpen(HandleRec* handle);               // as HandleClose; false for a null handle
HandleRec* HandleDuplicate(HandleRec* handle);           // a second handle on the same object
void HandleGetCounts(uint32_t* chunks, uint32_t* inUse); // table figures

template <class T> T* HandleLookupAs(HandleRec* handle, uint32_t accessKey) {
    return static_cast<T*>(HandleLookup(handle, accessKey));
}
