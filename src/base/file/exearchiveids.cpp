// The id index of the container: directory slots, a hash of id records by file id, and for
// every MFT index the list of ids naming it. Records come in blocks and are never freed one
// by one; the bucket array never shrinks.
#include <algorithm>

#include "base/file/exearchivemgr.h"
#include "base/rtl/rtlassert.h"

namespace {

constexpr uint32_t HASH_EXTRA_BUCKETS = 512;
constexpr uint32_t HASH_MIN_BUCKETS = 16;
constexpr uint32_t HASH_RECORD_CHUNK = 512;
constexpr uint32_t HASH_SPARE_RECORDS = 256;

// Record numbers start at one so that zero can end a chain. The mask picks a valid bucket only
// because the bucket count is a power of two: with 1024 buckets, ids 5 and 1029 share bucket 5,
// the later one first.
void IdFileRecord(ArchiveIdHash* ids, uint32_t rec) {
    HashRec& record = ids->records[rec - 1];
    uint32_t& head = ids->buckets[record.fileId & (ids->buckets.Count() - 1)];
    record.nextInBucket = head;
    head = rec;
}

} // namespace

// Both arrays only grow here. For 1000 slots the loop stops at 1024 buckets, since 2048 exceeds
// 1512; 1024 + 256 = 1280 records then round up to 1536, three chunks of 512.
void ArchiveIdSize(ArchiveIdHash* ids, uint32_t slotCount) {
    uint64_t buckets = HASH_MIN_BUCKETS;
    while (buckets * 2 <= uint64_t(slotCount) + HASH_EXTRA_BUCKETS)
        buckets *= 2;
    // A larger count changes the mask, so the chains are rebuilt from the records. Unused records
    // have file id 0 and must be skipped, because their nextInBucket carries the unused list.
    if (buckets > ids->buckets.Count()) {
        ids->buckets.SetCount(unsigned(buckets));
        ids->buckets.Zero(0, unsigned(buckets));
        for (unsigned i = 0; i < ids->records.Count(); ++i) {
            if (ids->records[i].fileId)
                IdFileRecord(ids, i + 1);
        }
    }
    const uint64_t wanted = std::max<uint64_t>(slotCount, buckets) + HASH_SPARE_RECORDS;
    const uint64_t records =
        (wanted + HASH_RECORD_CHUNK - 1) / HASH_RECORD_CHUNK * HASH_RECORD_CHUNK;
    const unsigned oldCount = ids->records.Count();
    if (records <= oldCount)
        return;
    ids->records.SetCount(unsigned(records));
    ids->records.Zero(oldCount, unsigned(records) - oldCount);
    for (unsigned i = unsigned(records); i-- > oldCount;) {
        ids->records[i].nextInBucket = ids->unusedHead;
        ids->unusedHead = i + 1;
    }
}

void ArchiveIdEmpty(ArchiveIdHash* ids, uint32_t slotCount) {
    ids->slots.Clear();
    ids->freeSlots.Clear();
    ids->mftArray.Clear();
    ids->unusedHead = 0;
    for (unsigned i = ids->records.Count(); i-- > 0;) {
        ids->records[i] = HashRec{};
        ids->records[i].nextInBucket = ids->unusedHead;
        ids->unusedHead = i + 1;
    }
    // ArchiveIdSize clears the buckets only when they grow, so stale heads must go here.
    if (ids->buckets.Count())
        ids->buckets.Zero(0, ids->buckets.Count());
    ArchiveIdSize(ids, slotCount);
}

uint32_t ArchiveIdFind(const ArchiveIdHash& ids, uint32_t fileId) {
    if (!fileId || !ids.buckets.Count())
        return 0;
    for (uint32_t rec = ids.buckets[fileId & (ids.buckets.Count() - 1)]; rec;
         rec = ids.records[rec - 1].nextInBucket) {
        if (ids.records[rec - 1].fileId == fileId)
            return rec;
    }
    return 0;
}

void ArchiveIdEnter(ArchiveIdHash* ids, uint32_t fileId, uint32_t slot, uint32_t mftIndex) {
    // ArchiveIdAdd puts the new slot in the table first, so when the records run out the slot
    // count already exceeds them and ArchiveIdSize has to add more.
    if (!ids->unusedHead)
        ArchiveIdSize(ids, ids->slots.Count());
    const uint32_t rec = ids->unusedHead;
    ASSERT(rec);
    ids->unusedHead = ids->records[rec - 1].nextInBucket;
    if (mftIndex >= ids->mftArray.Count()) {
        const unsigned oldCount = ids->mftArray.Count();
        ids->mftArray.SetCount(mftIndex + 1);
        ids->mftArray.Zero(oldCount, mftIndex + 1 - oldCount);
    }
    // References are taken only after the arrays have grown, as growth may move the elements.
    MftRef& ref = ids->mftArray[mftIndex];
    HashRec& record = ids->records[rec - 1];
    record = HashRec{0, ref.head, 0, fileId, slot, mftIndex};
    if (ref.head)
        ids->records[ref.head - 1].prevInMft = rec;
    ref.head = rec;
    ++ref.refCount;
    IdFileRecord(ids, rec);
}

void ArchiveIdAdd(ArchiveIdHash* ids, uint32_t fileId, uint32_t mftIndex) {
    ASSERT(fileId != FILE_ID_UNUSED);
    ASSERT(!ArchiveIdFind(*ids, fileId));
    const uint32_t slot = ids->freeSlots.Count() ? ids->freeSlots.Pop() : ids->slots.Add({});
    ids->slots[slot] = {fileId, mftIndex};
    ArchiveIdEnter(ids, fileId, slot, mftIndex);
}

// The id must be present. The result is the MFT index when its last id goes, and 0 while other ids
// still name it.
uint32_t ArchiveIdRemove(ArchiveIdHash* ids, uint32_t fileId) {
    const uint32_t rec = ArchiveIdFind(*ids, fileId);
    ASSERT(rec);
    HashRec record = ids->records[rec - 1];

    // link points at the field that names the record, either the bucket head or a predecessor's
    // nextInBucket, so one assignment unlinks both cases.
    uint32_t* link = &ids->buckets[fileId & (ids->buckets.Count() - 1)];
    while (*link != rec)
        link = &ids->records[*link - 1].nextInBucket;
    *link = record.nextInBucket;

    MftRef& ref = ids->mftArray[record.mftIndex];
    if (record.prevInMft)
        ids->records[record.prevInMft - 1].nextInMft = record.nextInMft;
    else
        ref.head = record.nextInMft;
    if (record.nextInMft)
        ids->records[record.nextInMft - 1].prevInMft = record.prevInMft;
    --ref.refCount;

    ids->records[rec - 1] = HashRec{};
    ids->records[rec - 1].nextInBucket = ids->unusedHead;
    ids->unusedHead = rec;

    ids->slots[record.slot] = {FILE_ID_UNUSED, 0};
    // Only the top slot is cut off, and it was in use, so freeSlots never names a slot outside the
    // table. With slots 0 to 6 in use, removing 5 lists it, and removing 6 then shrinks the count
    // to 6.
    if (record.slot + 1 == ids->slots.Count())
        ids->slots.Shrink(record.slot);
    else
        ids->freeSlots.Add(record.slot);
    return ref.refCount ? 0 : record.mftIndex;
}
