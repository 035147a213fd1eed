#include "engine/gr/grid.h"

#include "base/os/win32/exe/errdump/errapi.h"
#include "base/rtl/log.h"
#include "engine/gr/grdeviceint.h"

#include <atomic>

namespace {

constexpr unsigned ID_CHUNK = 64;

struct HeldRecord {
    TArray<uint32_t> held[DDI_IDS]; // bit i of word w: the context holds id 32w + i
    TArray<uint32_t> preload;       // texture ids to load at the next flush
};

// Game-thread state: per-device held records and whether a type was ever held.
struct HeldState {
    TArray<HeldRecord> records; // indexed by device id; 0 is never a device
    bool everHeld[DDI_IDS] = {};
    uint64_t drops = 0;
};

HeldState& Held() {
    static HeldState s_state;
    return s_state;
}

// Grows a bit set with zero words so that it holds word index.
void GrowZeroed(TArray<uint32_t>* words, unsigned index) {
    const unsigned count = words->Count();
    if (index < count)
        return;
    words->SetGrowChunk(ID_CHUNK);
    words->SetCount(index + 1);
    words->Zero(count, index + 1 - count);
}

__attribute__((noinline)) void GrowRecords(TArray<HeldRecord>* records, uint32_t deviceId) {
    records->SetCount(deviceId + 1);
}

// Asked for every id a back end holds, each draw: the growth stays out of line.
inline HeldRecord* RecordFor(uint32_t deviceId) {
    TArray<HeldRecord>& records = Held().records;
    if (deviceId >= records.Count()) [[unlikely]]
        GrowRecords(&records, deviceId);
    return &records[deviceId];
}

inline bool TestBit(const TArray<uint32_t>& words, uint32_t id) {
    const unsigned word = id >> 5;
    return word < words.Count() && (words[word] & (1u << (id & 31)));
}

inline void SetBit(TArray<uint32_t>* words, uint32_t id) {
    if ((id >> 5) >= words->Count()) [[unlikely]]
        GrowZeroed(words, id >> 5);
    (*words)[id >> 5] |= 1u << (id & 31);
}

std::atomic<uint64_t>& LastStamp() {
    static std::atomic<uint64_t> s_last{0};
    return s_last;
}

} // namespace

uint64_t IGrNextStamp() {
    return LastStamp().fetch_add(1, std::memory_order_relaxed) + 1;
}

uint64_t IGrStampGeneration() {
    return LastStamp().load(std::memory_order_relaxed);
}

IGrIdObject::IGrIdObject(uint32_t type)
    : m_id(DDI_INVALID_ID), m_type(DDI_IDS), m_stamp(IGrNextStamp()) {
    ASSERT(type <= DDI_IDS);
    if (type < DDI_IDS)
        AssignId(type);
}

IGrIdObject::~IGrIdObject() {
    ReleaseId();
}

void IGrIdObject::Touch() {
    m_stamp = IGrNextStamp();
}

void IGrIdObject::AssignId(uint32_t type) {
    ASSERT(m_id == DDI_INVALID_ID);
    ASSERT(m_type == DDI_IDS);
    ASSERT(type < DDI_IDS);
    m_type = type;
    m_id = IGrIdMgr(type)->Allocate(this);
}

void IGrIdObject::ReleaseId() {
    ASSERT((m_id != DDI_INVALID_ID) == (m_type < DDI_IDS));
    if (m_type == DDI_IDS)
        return;
    IGrIdReleaseNotice(m_type, m_id);
    IGrIdMgr(m_type)->Release(m_id);
    m_id = DDI_INVALID_ID;
    m_type = DDI_IDS;
}

IdMgr::IdMgr() {
    m_refArray.SetGrowChunk(ID_CHUNK);
    m_freeList.SetGrowChunk(ID_CHUNK);
    m_refArray.Add(nullptr);
}

uint32_t IdMgr::Allocate(IGrIdObject* object) {
    ASSERT(object);
    CCritSectLock lock(m_lock);
    if (m_freeList.Count()) {
        const uint32_t id = m_freeList.Pop();
        m_refArray[id] = object;
        return id;
    }
    return m_refArray.Add(object);
}

void IdMgr::Release(uint32_t id) {
    CCritSectLock lock(m_lock);
    const uint32_t index = id;
    ASSERT(index < m_refArray.Count());
    ASSERT(m_refArray[index]);
    m_refArray[index] = nullptr;
    m_freeList.Add(id);
}

IGrIdObject* IdMgr::Lookup(uint32_t id) {
    CCritSectLock lock(m_lock);
    const uint32_t index = id;
    ASSERT(index < m_refArray.Count());
    ASSERT(!index || m_refArray[index]);
    return m_refArray[index];
}

bool IdMgr::Contains(uint32_t id) {
    CCritSectLock lock(m_lock);
    return id < m_refArray.Count() && m_refArray[id];
}

IdMgr* IGrIdMgr(uint32_t type) {
    ASSERT(type < DDI_IDS);
    static IdMgr s_managers[DDI_IDS];
    return &s_managers[type];
}

IGrIdObject* IGrIdObjectFromId(uint32_t type, uint32_t id) {
    IGrIdObject* ptr = IGrIdMgr(type)->Lookup(id);
    if (!ptr)
        LogMsgA(3, "Dereferenced id object of type %u is null.\n", type);
    ASSERT(ptr);
    ASSERT(ptr->m_type == type);
    return ptr;
}

IGrIdObject* IGrIdObjectFromHandle(HandleRec* handle, uint32_t accessKey, uint32_t type) {
    IGrIdObject* ptr = static_cast<IGrIdObject*>(HandleLookup(handle, accessKey));
    ASSERT(ptr);
    if (ptr->m_type != type)
        LogMsgA(3, "Unexpected type on id object.  Expected %u, got %u.\n", type, ptr->m_type);
    ASSERT(ptr->m_type == type);
    return ptr;
}

void DdiIdHeld(uint32_t deviceId, uint32_t type, uint32_t id) {
    ASSERT(type < DDI_IDS);
    HeldRecord* record = RecordFor(deviceId);
    // A back end names the same ids draw after draw: most are held already.
    if (TestBit(record->held[type], id)) [[likely]]
        return;
    Held().everHeld[type] = true;
    SetBit(&record->held[type], id);
}

bool IGrIdIsHeld(uint32_t deviceId, uint32_t type, uint32_t id) {
    ASSERT(type < DDI_IDS);
    const TArray<HeldRecord>& records = Held().records;
    return deviceId < records.Count() && TestBit(records[deviceId].held[type], id);
}

uint64_t IGrIdHeldDrops() {
    return Held().drops;
}

void IGrIdReleaseNotice(uint32_t type, uint32_t id) {
    ASSERT(type < DDI_IDS);
    HeldState& state = Held();
    if (!state.everHeld[type])
        return;
    for (uint32_t deviceId = state.records.Count(); deviceId-- > 1;) {
        TArray<uint32_t>& words = state.records[deviceId].held[type];
        if (!TestBit(words, id))
            continue;
        words[id >> 5] &= ~(1u << (id & 31));
        ++state.drops;
        DdiCommand* cmd = IGrDeviceQueueAllocById(deviceId, GR_QUEUE_RELEASE, DDI_RELEASE_BYTES);
        DdiPutU32(cmd, 4, DDI_CMD_RELEASE);
        DdiPutU32(cmd, 8, type);
        DdiPutU32(cmd, 12, id);
    }
}

void IGrIdTextureChanged(uint32_t textureId, const uint32_t rect[4]) {
    HeldState& state = Held();
    if (!state.everHeld[DDI_ID_TEXTURE])
        return;
    for (uint32_t deviceId = state.records.Count(); deviceId-- > 1;) {
        if (!TestBit(state.records[deviceId].held[DDI_ID_TEXTURE], textureId))
            continue;
        DdiCommand* cmd =
            IGrDeviceQueueAllocById(deviceId, GR_QUEUE_RESOURCE, DDI_TEXTURE_CHANGED_BYTES);
        DdiPutU32(cmd, 4, DDI_CMD_TEXTURE_CHANGED);
        DdiPutU32(cmd, 8, textureId);
        for (uint32_t i = 0; i < 4; ++i)
            DdiPutU32(cmd, 12 + 4 * i, rect[i]);
    }
}

void IGrIdMarkPreload(uint32_t deviceId, uint32_t count, const uint32_t* ids, uint32_t layerMask,
                      float depth) {
    ASSERT(depth >= 0);
    HeldRecord* record = RecordFor(deviceId);
    for (uint32_t i = 0; i < count; ++i)
        if (IGrIdPreloadChooses(count, i, ids[i], layerMask))
            SetBit(&record->preload, ids[i]);
}

void IGrIdMarkPreloadIds(uint32_t deviceId, uint32_t count, const uint32_t* ids) {
    HeldRecord* record = RecordFor(deviceId);
    for (uint32_t i = 0; i < count; ++i)
        SetBit(&record->preload, ids[i]);
}

void IGrIdWritePreload(uint32_t deviceId) {
    TArray<HeldRecord>& records = Held().records;
    if (deviceId >= records.Count())
        return;
    const TArray<uint32_t>& words = records[deviceId].preload;
    if (!words.Count())
        return;
    DdiCommand* cmd = IGrDeviceQueueAllocById(deviceId, GR_QUEUE_RESOURCE,
                                              DDI_PRELOAD_TEXTURES_BYTES + 4 * words.Count());
    DdiPutU32(cmd, 4, DDI_CMD_PRELOAD_TEXTURES);
    DdiPutU32(cmd, 8, words.Count());
    for (unsigned w = 0; w < words.Count(); ++w)
        DdiPutU32(cmd, DDI_PRELOAD_TEXTURES_BYTES + 4 * w, words[w]);
}

void IGrIdClearPreload(uint32_t deviceId) {
    TArray<HeldRecord>& records = Held().records;
    if (deviceId >= records.Count() || !records[deviceId].preload.Count())
        return;
    records[deviceId].preload.Zero(0, records[deviceId].preload.Count());
}

void IGrIdDropDevice(uint32_t deviceId) {
    TArray<HeldRecord>& records = Held().records;
    if (deviceId >= records.Count())
        return;
    for (TArray<uint32_t>& words : records[deviceId].held)
        words.Clear();
    ++Held().drops;
    records[deviceId].preload.Clear();
}
