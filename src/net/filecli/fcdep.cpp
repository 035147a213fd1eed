// The dependency table and its expansion. One lock guards the table and the shared
// dependency array; nothing called inside it takes another lock.
#include "net/filecli/fcdep.h"

#include "base/os/win32/exe/errdump/errapi.h"
#include "base/rtl/bytes.h"
#include "base/rtl/critsect.h"
#include "base/rtl/hash.h"
#include "base/rtl/log.h"
#include "base/rtl/pool.h"

#include <algorithm>
#include <new>

namespace {

// Ids with bit 31 set belong to the archive's saved-download namespace.
constexpr uint32_t RESERVED_ID_BIT = 0x80000000u;
constexpr unsigned TABLE_SLOTS = 2048;
constexpr unsigned VISITED_MAX_SLOTS = 65536; // keeps expanding the whole table linear
constexpr unsigned STACK_GROWTH = 64;
constexpr uintptr_t EXPANDED = 1; // work-stack mark; entries are at least 4-byte aligned

using DepKey = THashKeyVal<uint32_t>;

struct LookupFileDepend : DepKey {
    THashLink<LookupFileDepend> m_hashLink;
    uint32_t m_fileId = 0;
    unsigned m_depCount = 0;
    unsigned m_depIndex = 0; // first dependency in the shared array
};

struct DepTable {
    DepTable() {
        m_entries.SetLinkOffset(LINK_OFFSET(LookupFileDepend, m_hashLink));
        m_entries.SetMaxSlots(TABLE_SLOTS);
        m_entries.SetSlotCount(TABLE_SLOTS);
    }

    CCritSect m_lock;
    TBlockPool m_pool;
    THash<LookupFileDepend, DepKey> m_entries; // full list keeps load order
    TArray<uint32_t> m_deps;                   // every entry's dependencies back to back
};

DepTable& Table() {
    static DepTable s_fileDeps;
    return s_fileDeps;
}

struct ParsedRecord {
    uint32_t fileId;
    uint32_t baseId;
    unsigned depIndex;
    unsigned depCount;
};

unsigned ParseRecord(unsigned bytes, const uint8_t* data, unsigned* offset, ParsedRecord* record,
                     TArray<uint32_t>* deps) {
    if (bytes - *offset < 8)
        return FCDEP_ERR_SHORT;
    record->fileId = LoadU32(data + *offset);
    record->baseId = LoadU32(data + *offset + 4);
    *offset += 8;
    if (!record->fileId || (record->fileId & RESERVED_ID_BIT))
        return FCDEP_ERR_FILE_ID;
    if (!record->baseId || (record->baseId & RESERVED_ID_BIT))
        return FCDEP_ERR_BASE_ID;
    record->depIndex = deps->Count();
    for (;;) {
        if (bytes - *offset < 4)
            return FCDEP_ERR_UNENDED;
        const uint32_t dep = LoadU32(data + *offset);
        *offset += 4;
        if (!dep)
            break;
        deps->Add(dep);
    }
    record->depCount = deps->Count() - record->depIndex;
    return FCDEP_OK;
}

unsigned FindDuplicate(const TArray<ParsedRecord>& records) {
    TArray<uint32_t> ids;
    ids.SetCount(records.Count());
    for (unsigned i = 0; i < records.Count(); ++i)
        ids[i] = records[i].baseId;
    std::sort(ids.begin(), ids.end());
    return std::adjacent_find(ids.begin(), ids.end()) == ids.end() ? FCDEP_OK : FCDEP_ERR_DUPLICATE;
}

// The whole file is checked before anything is kept, so a bad table adds nothing.
unsigned ParseTable(unsigned bytes, const void* data, TArray<ParsedRecord>* records,
                    TArray<uint32_t>* deps) {
    const uint8_t* base = static_cast<const uint8_t*>(data);
    if (bytes < 4)
        return FCDEP_ERR_SHORT;
    if (LoadU32(base))
        return FCDEP_ERR_HEADER;
    deps->Reserve(bytes / 4);
    unsigned offset = 4;
    while (offset < bytes) {
        ParsedRecord record;
        if (const unsigned error = ParseRecord(bytes, base, &offset, &record, deps))
            return error;
        records->Add(record);
    }
    return FindDuplicate(*records);
}

void AddEntry(DepTable& table, uint32_t baseId, uint32_t fileId, unsigned depCount,
              const uint32_t deps[]) {
    ASSERTMSG(!table.m_entries.Find(DepKey(baseId)),
              "!s_fileDeps.Find(THashKeyVal<unsigned>(baseId))");
    void* block = table.m_pool.Alloc(sizeof(LookupFileDepend), "LookupFileDepend");
    LookupFileDepend* entry = new (block) LookupFileDepend;
    entry->m_key = baseId;
    entry->m_fileId = fileId;
    entry->m_depCount = depCount;
    entry->m_depIndex = table.m_deps.Append(deps, depCount);
    table.m_entries.Add(entry);
}

} // namespace

struct SortFileDepend : DepKey {
    THashLink<SortFileDepend> m_hashLink;
    bool m_onPath = false; // its dependencies are being expanded
    bool m_emitted = false;
};

struct FcDepExpandState {
    FcDepExpandState() {
        m_visited.SetLinkOffset(LINK_OFFSET(SortFileDepend, m_hashLink));
        m_visited.SetMaxSlots(VISITED_MAX_SLOTS);
        m_stack.SetGrowChunk(STACK_GROWTH);
    }
    ~FcDepExpandState() { Reset(); }

    SortFileDepend* Node(uint32_t baseId) {
        if (SortFileDepend* node = m_visited.Find(DepKey(baseId)))
            return node;
        SortFileDepend* node =
            new (m_pool.Alloc(sizeof(SortFileDepend), "SortFileDepend")) SortFileDepend;
        node->m_key = baseId;
        m_visited.Add(node);
        return node;
    }
    void Reset() {
        while (SortFileDepend* node = m_visited.Head()) {
            m_visited.Remove(node);
            node->~SortFileDepend();
            m_pool.Free(node);
        }
        m_stack.SetCount(0);
        m_emitted.SetCount(0);
        m_cycleLogged = false;
    }

    TArray<uintptr_t> m_stack; // entry pointers, EXPANDED marks those whose deps are pushed
    TBlockPool m_pool;
    THash<SortFileDepend, DepKey> m_visited;
    TArray<FcDepPair> m_emitted;
    bool m_cycleLogged = false;
};

namespace {

// A dependency the table lacks, or one that leads back to an entry being expanded, is
// left out with a log line: the table comes from the servers and must not end the program.
void PushDependency(const DepTable& table, FcDepExpandState* state, const LookupFileDepend* parent,
                    uint32_t depId) {
    const LookupFileDepend* dep = table.m_entries.Find(DepKey(depId));
    if (!dep) {
        LogMsgA(2, "FcDep (%#x, %#x:%#x)", depId, parent->m_fileId, parent->m_key);
        return;
    }
    const SortFileDepend* node = state->m_visited.Find(DepKey(depId));
    if (node && node->m_emitted)
        return;
    if (node && node->m_onPath) {
        if (!state->m_cycleLogged)
            LogMsgA(2, "FcDep cycle (%#x, %#x:%#x)", depId, parent->m_fileId, parent->m_key);
        state->m_cycleLogged = true;
        return;
    }
    state->m_stack.Add(reinterpret_cast<uintptr_t>(dep));
}

void ExpandStack(const DepTable& table, FcDepExpandState* state) {
    while (state->m_stack.Count()) {
        const uintptr_t top = state->m_stack.Pop();
        const LookupFileDepend* entry = reinterpret_cast<const LookupFileDepend*>(top & ~EXPANDED);
        SortFileDepend* node = state->Node(entry->m_key);
        if (node->m_emitted)
            continue;
        if ((top & EXPANDED) || !entry->m_depCount) {
            node->m_onPath = false;
            node->m_emitted = true;
            state->m_emitted.Add(FcDepPair{entry->m_fileId, entry->m_key});
            continue;
        }
        node->m_onPath = true;
        state->m_stack.Add(top | EXPANDED);
        for (unsigned i = 0; i < entry->m_depCount; ++i)
            PushDependency(table, state, entry, table.m_deps[entry->m_depIndex + i]);
    }
}

} // namespace

unsigned FcDepLoad(unsigned bytes, const void* data) {
    TArray<ParsedRecord> records;
    TArray<uint32_t> deps;
    if (const unsigned error = ParseTable(bytes, data, &records, &deps))
        return error;
    DepTable& table = Table();
    CCritSectLock lock(table.m_lock);
    for (const ParsedRecord& record : records) {
        if (table.m_entries.Find(DepKey(record.baseId)))
            return FCDEP_ERR_DUPLICATE;
    }
    table.m_deps.Reserve(table.m_deps.Count() + deps.Count());
    for (const ParsedRecord& record : records)
        AddEntry(table, record.baseId, record.fileId, record.depCount,
                 deps.Ptr() + record.depIndex);
    table.m_deps.SetAlloc(table.m_deps.Count());
    return FCDEP_OK;
}

void FcDepAdd(uint32_t baseId, uint32_t fileId, unsigned depCount, const uint32_t deps[]) {
    DepTable& table = Table();
    CCritSectLock lock(table.m_lock);
    AddEntry(table, baseId, fileId, depCount, deps);
}

void FcDepClear() {
    DepTable& table = Table();
    CCritSectLock lock(table.m_lock);
    while (LookupFileDepend* entry = table.m_entries.Head()) {
        table.m_entries.Remove(entry);
        entry->~LookupFileDepend();
    }
    table.m_pool.FreeAll();
    table.m_deps.Clear();
}

void FcDepExpand(TArray<FcDepPair>* pairs, FcDepExpandState** state, bool noDeps) {
    if (!*state)
        *state = new FcDepExpandState;
    FcDepExpandState* work = *state;
    DepTable& table = Table();
    {
        CCritSectLock lock(table.m_lock);
        // Pushed last to first, so the first request is expanded first.
        for (unsigned i = pairs->Count(); i-- > 0;) {
            const LookupFileDepend* entry = table.m_entries.Find(DepKey((*pairs)[i].baseId));
            if (entry)
                work->m_stack.Add(reinterpret_cast<uintptr_t>(entry) | (noDeps ? EXPANDED : 0));
        }
        ExpandStack(table, work);
    }
    pairs->SetCount(0);
    pairs->Append(work->m_emitted.Ptr(), work->m_emitted.Count());
    work->Reset();
}

void FcDepFree(FcDepExpandState* state) {
    delete state;
}

void FcDepListAll(TArray<FcDepPair>* pairs) {
    DepTable& table = Table();
    CCritSectLock lock(table.m_lock);
    for (const LookupFileDepend* entry = table.m_entries.Head(); entry;
         entry = table.m_entries.Next(entry))
        pairs->Add(FcDepPair{entry->m_fileId, entry->m_key});
}

unsigned FcDepParse(unsigned bytes, const void* data, TArray<FcDepPair>* pairs) {
    TArray<ParsedRecord> records;
    TArray<uint32_t> deps;
    if (const unsigned error = ParseTable(bytes, data, &records, &deps))
        return error;
    for (const ParsedRecord& record : records)
        pairs->Add(FcDepPair{record.fileId, record.baseId});
    return FCDEP_OK;
}
