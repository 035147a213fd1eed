// The space index of the container: best-fit allocation from two ordered sets of free
// ranges, frees held back until the commit that forgets their old owner has completed.
#include <algorithm>

#include "base/file/exearchivemgr.h"
#include "base/rtl/rtlassert.h"

namespace {

// The offset decides between equal sizes, so ranges of one size stay distinct keys and the lowest
// offset sorts first, which ArchiveSpaceTake relies on.
int CompareBySize(const void* a, const void* b, void*) {
    const FreeRange* x = static_cast<const FreeRange*>(a);
    const FreeRange* y = static_cast<const FreeRange*>(b);
    if (x->size != y->size)
        return x->size < y->size ? -1 : 1;
    if (x->offset != y->offset)
        return x->offset < y->offset ? -1 : 1;
    return 0;
}

int CompareByOffset(const void* a, const void* b, void*) {
    const FreeRange* x = static_cast<const FreeRange*>(a);
    const FreeRange* y = static_cast<const FreeRange*>(b);
    if (x->offset != y->offset)
        return x->offset < y->offset ? -1 : 1;
    if (x->size != y->size)
        return x->size < y->size ? -1 : 1;
    return 0;
}

// Free ranges never overlap, so ordering by offset also orders their ends: a search by
// end position stays a search of the offset tree.
int CompareEndAt(const void* key, const void* element, void*) {
    const uint64_t want = static_cast<const FreeRange*>(key)->offset;
    const FreeRange* range = static_cast<const FreeRange*>(element);
    const uint64_t end = range->offset + range->size;
    return want < end ? -1 : want > end ? 1 : 0;
}

// Looks at the start only, so a key with size 0 finds the range that begins there whatever its
// length.
int CompareStartAt(const void* key, const void* element, void*) {
    const uint64_t want = static_cast<const FreeRange*>(key)->offset;
    const uint64_t start = static_cast<const FreeRange*>(element)->offset;
    return want < start ? -1 : want > start ? 1 : 0;
}

// Both trees hold the same ranges and must change together. The range comes by value: a reference
// into a tree could go stale with the first removal and spoil the second.
void SpaceRemove(ArchiveSpace* space, FreeRange range) {
    BTreeRemove(&space->bySize, &range);
    BTreeRemove(&space->byOffset, &range);
}

} // namespace

// Works only for a block size that is a power of two. With 512, 700 bytes give (700 + 511) & ~511
// = 1024; 0 stays 0.
uint64_t ArchiveSpaceRound(const ArchiveSpace& space, uint64_t bytes) {
    const uint64_t mask = space.blockSize - 1;
    return (bytes + mask) & ~mask;
}

void ArchiveSpaceInsert(ArchiveSpace* space, const FreeRange& range) {
    BTreeInsert(&space->bySize, &range);
    BTreeInsert(&space->byOffset, &range);
}

// ArchiveSpaceRebuild only adds the gaps it finds, so a recount must start here. Ranges waiting in
// pending and committing are forgotten as well.
void ArchiveSpaceReset(ArchiveSpace* space, uint32_t blockSize) {
    space->blockSize = blockSize;
    space->end = 0;
    BTreeClear(&space->bySize);
    BTreeClear(&space->byOffset);
    space->pending.Clear();
    space->committing.Clear();
}

// Best fit: the smallest free range that holds the rounded size, lowest offset first.
uint64_t ArchiveSpaceTake(ArchiveSpace* space, uint32_t bytes) {
    const uint64_t rounded = ArchiveSpaceRound(*space, bytes);
    // Offset 0 sorts the key ahead of the free ranges of the same size, so an exact fit is found
    // first.
    const FreeRange key = {0, rounded};
    const FreeRange* found = static_cast<const FreeRange*>(BTreeFindNotBelow(&space->bySize, &key));
    if (!found) {
        const uint64_t offset = space->end;
        space->end += rounded;
        return offset;
    }
    const FreeRange range = *found;
    SpaceRemove(space, range);
    // The rest goes back as a smaller range: 1024 bytes taken from {4096, 2048} return offset 4096
    // and leave {5120, 1024}.
    if (range.size > rounded)
        ArchiveSpaceInsert(space, {range.offset + rounded, range.size - rounded});
    return range.offset;
}

// The blocks only join pending: until a commit completes, the stored table still names them, and
// new data there would destroy the state a crash falls back to.
void ArchiveSpaceFree(ArchiveSpace* space, uint64_t offset, uint32_t bytes) {
    if (bytes)
        space->pending.Add({offset, ArchiveSpaceRound(*space, bytes)});
}

// Ranges whose old owner the completed commit forgot become free for reuse.
void ArchiveSpaceRelease(ArchiveSpace* space) {
    for (const FreeRange& released : space->committing) {
        // Inside the allocated space the range is joined with the free neighbours on both sides:
        // {1024, 512} between {512, 512} and {1536, 1024} becomes {512, 2048}.
        if (released.offset + released.size < space->end) {
            FreeRange merged = released;
            const FreeRange startKey = {released.offset, 0};
            if (const FreeRange* before = static_cast<const FreeRange*>(
                    BTreeFind(&space->byOffset, &startKey, CompareEndAt, nullptr))) {
                const FreeRange neighbour = *before;
                SpaceRemove(space, neighbour);
                merged.offset = neighbour.offset;
                merged.size += neighbour.size;
            }
            const FreeRange endKey = {released.offset + released.size, 0};
            if (const FreeRange* after = static_cast<const FreeRange*>(
                    BTreeFind(&space->byOffset, &endKey, CompareStartAt, nullptr))) {
                const FreeRange neighbour = *after;
                SpaceRemove(space, neighbour);
                merged.size += neighbour.size;
            }
            ArchiveSpaceInsert(space, merged);
            continue;
        }
        ASSERT(released.offset + released.size == space->end);
        space->end = released.offset;
        CBTreeIter iter(false);
        const FreeRange* last =
            static_cast<const FreeRange*>(BTreeIterLast(&iter, &space->byOffset));
        const FreeRange top = last ? *last : FreeRange{0, 0};
        BTreeIterRelease(&iter);
        // One look is enough, since free ranges that touch were joined before. With end 2048,
        // releasing {1024, 512} and then {1536, 512} lowers the end to 1536 and, through this
        // step, to 1024.
        if (last && top.offset + top.size == space->end) {
            space->end = top.offset;
            SpaceRemove(space, top);
        }
    }
    space->committing.Clear();
}

// Rebuilds the free sets from the entries: gaps between stored objects are free, and the
// space after the last object lies beyond the end of allocated space.
bool ArchiveSpaceRebuild(ArchiveSpace* space, const TArray<MftEntry>& entries, uint64_t fileSize) {
    TArray<FreeRange> used;
    for (const MftEntry& entry : entries) {
        if (entry.size)
            used.Add({entry.offset, entry.size});
    }
    std::sort(used.begin(), used.end(),
              [](const FreeRange& a, const FreeRange& b) { return a.offset < b.offset; });
    uint64_t end = 0;
    for (const FreeRange& range : used) {
        // Overlap shows as a start below the previous rounded end. The size is tested before it is
        // subtracted, so the subtraction cannot wrap. A false return leaves the gaps added so far
        // in the sets.
        if (range.offset < end || range.size > fileSize || range.offset > fileSize - range.size)
            return false;
        if (range.offset > end)
            ArchiveSpaceInsert(space, {end, range.offset - end});
        // An object owns its last block whole: 700 bytes at 1024 end at 1724 and, with 512-byte
        // blocks, count up to 2048. The final end can therefore exceed fileSize.
        end = ArchiveSpaceRound(*space, range.offset + range.size);
    }
    space->end = end;
    ArchiveSpaceRelease(space);
    return true;
}

// Must run before the trees are used; the block size is set separately by ArchiveSpaceReset.
void ArchiveSpaceInit(ArchiveSpace* space) {
    BTreeInit(&space->bySize, CompareBySize, sizeof(FreeRange));
    BTreeInit(&space->byOffset, CompareByOffset, sizeof(FreeRange));
}
