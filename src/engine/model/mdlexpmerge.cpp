/*
 * Gathers the animation files a model names, directly or through other animation files, and merges
 * their sequences and events into one set. ModelMergeAnimationFiles fills a list of open skeleton
 * records, ModelCombineSequenceInfo picks the sequences to keep from it, and
 * ModelWriteMergedSequences writes them out with their events. The later steps read through
 * pointers into the list and into the locked files, so the list must stay unchanged and its
 * records unreleased until writing is done.
 */
#include <algorithm>

#include "base/os/win32/exe/errdump/errapi.h"
#include "base/rtl/bytes.h"
#include "base/rtl/log.h"
#include "engine/model/mdlcursor.h"
#include "engine/model/mdlexpclass.h"
#include "engine/model/mdlfile.h"

namespace {

constexpr uint32_t ANIMATION_LIST_VERSION = 1;
constexpr uint32_t MAX_SKELETONS = 256; // the skeleton index is one byte
constexpr uint32_t MAX_SEQUENCES = 65535;
constexpr uint32_t MAX_MERGED_EVENTS = 255; // event positions are one byte
constexpr uint32_t MAX_VISIBILITY_KEYS = 65535;

void LogSkipped(const std::u16string& name) {
    FileName shown;
    FileNameInit(&shown, name.c_str());
    LogMsgA(2, "failed to combine skeleton %S", shown.text);
}

// Opens stream 2 (expanded) or 0 (stored) of an animation file's id and its container.
bool OpenAnimationStream(uint32_t id, unsigned stream, ModelSkeletonRecord* record) {
    // A failure below leaves the record partly filled. The caller has to pass it to
    // ModelSkeletonRecordRelease in either case.
    record->file = FileOpenIdStream(nullptr, id, stream, FILE_OPEN_READ, nullptr);
    if (!record->file) {
        LogMsgA(2, "MdlBloat: unable to find anim file 0x%x", id);
        return false;
    }
    uint32_t bytes = 0;
    // An empty file is not locked and is reported like a failed lock.
    record->fileData = FileGetSize(record->file) ? FileLock(record->file, &bytes) : nullptr;
    if (!record->fileData) {
        LogMsgA(2, "MdlBloat: unable to lock file %x", id);
        return false;
    }
    // The container borrows the locked bytes, so the file lock has to outlast it.
    record->riff = RiffOpen(RIFF_OPEN_BORROW, bytes, record->fileData);
    if (!record->riff) {
        LogMsgA(2, "failed to create riff");
        return false;
    }
    return true;
}

bool ModelOpenAnimationFile(uint32_t id, ModelSkeletonRecord* record) {
    if (!OpenAnimationStream(id, 2, record))
        return false;
    uint32_t bytes = 0;
    const uint8_t* data = RiffChunkLock(record->riff, MDL_CHUNK_SKELETON, &bytes);
    // Stored before the check, because ModelSkeletonRecordRelease uses it to tell whether the
    // chunk is locked; a chunk that fails the check must still be unlocked.
    record->header = data;
    return data && ModelCheckExpandedClassData(data, data + bytes, record);
}

// Reads the header without a bounds check, so the record must have passed
// ModelCheckExpandedClassData first. All three values must agree before the animations can be used
// with this model.
bool Matches(const ModelSkeletonRecord& r, uint32_t modelSignature, uint32_t visSignature,
             uint32_t boneCount) {
    if (LoadU32(r.header + 12) != modelSignature) {
        LogMsgA(2, "MdlBloat: Model signatures differ");
        return false;
    }
    if (LoadU32(r.header + 44) != boneCount) {
        LogMsgA(2, "MdlBloat: Animation counts differ");
        return false;
    }
    if (LoadU32(r.header + 16) != visSignature) {
        LogMsgA(2, "MdlBloat: Vis signatures differ");
        return false;
    }
    return true;
}

// Appends each UTF-16 unit as two bytes and a two-byte zero, so names stand back to back and an
// empty one is just its terminator.
void AppendName(TArray<uint8_t>* names, const std::u16string& name) {
    for (char16_t c : name) {
        uint8_t unit[2];
        StoreU16(unit, c);
        names->Append(unit, 2);
    }
    const uint8_t end[2] = {0, 0};
    names->Append(end, 2);
}

bool Listed(const std::vector<ModelSkeletonRecord>& list, const std::u16string& name) {
    for (const ModelSkeletonRecord& r : list)
        if (r.name == name)
            return true;
    return false;
}

// Track lists of the expanded layout: n records {head, k at kOffset, k x unit}.
bool SkipTracks(CMdlCursor& cur, uint32_t count, uint32_t headBytes, uint32_t kOffset,
                uint32_t unit) {
    for (uint32_t i = 0; i < count; ++i) {
        const uint8_t* head = cur.Take(headBytes);
        // The product is formed in 64 bits: a damaged count of 0x40000000 with a unit of 4 would
        // wrap to 0 in 32 bits and pass as an empty track.
        if (!head || !cur.Skip(uint64_t(LoadU32(head + kOffset)) * unit))
            return false;
    }
    return true;
}

} // namespace

// Walks the whole chunk by the counts in its 88-byte header and succeeds only if the sections end
// exactly at the end of the data. On the way it notes where events and sequences lie; these
// pointers are valid only while the chunk stays locked.
bool ModelCheckExpandedClassData(const uint8_t* data, const uint8_t* end,
                                 ModelSkeletonRecord* record) {
    CMdlCursor cur(data, uint32_t(end - data));
    const uint8_t* h = cur.Take(88);
    if (!h)
        return false;
    const uint32_t bones = LoadU32(h + 44);
    cur.Skip(uint64_t(LoadU32(h + 20)) * 16 + uint64_t(LoadU32(h + 52)) * 24 +
             uint64_t(bones) * 16);
    // Testing the cursor in each round stops the loop at the first overrun, so a damaged bone
    // count cannot keep it spinning.
    for (uint32_t i = 0; i < bones && cur.Ok(); ++i) {
        const uint32_t p = cur.U16(), r = cur.U16(), s = cur.U16();
        // Entries of the first and third count take 16 bytes and those of the second 20, so counts
        // 2, 1, 0 skip 52 bytes.
        cur.Skip(uint64_t(p + s) * 16 + uint64_t(r) * 20);
    }
    for (uint32_t i = 0, n = LoadU32(h + 56); i < n && cur.Ok(); ++i) {
        const uint8_t* head = cur.Take(12);
        if (head && LoadU32(head + 4) > MAX_VISIBILITY_KEYS) {
            LogMsgA(2, "PartialSkeleton decomp error");
            return false;
        }
        cur.Skip(head ? uint64_t(LoadU32(head + 4)) * 4 : 0);
    }
    record->eventCount = LoadU16(h + 60);
    // Five bytes per event, but not as records: all 4-byte ticks come first and then all one-byte
    // codes.
    record->events = cur.Take(uint64_t(record->eventCount) * 5);
    record->sequenceCount = LoadU32(h + 24);
    record->sequences = cur.Take(uint64_t(record->sequenceCount) * 23);
    if (!cur.Ok() || !SkipTracks(cur, LoadU16(h + 82), 16, 12, 4))
        return false;
    cur.Skip(uint64_t(LoadU32(h + 64)) * 22 + uint64_t(LoadU32(h + 68)) * 12);
    const uint32_t transforms = LoadU32(h + 72);
    cur.Skip(uint64_t(transforms) * 20);
    for (uint32_t i = 0; i < transforms && cur.Ok(); ++i) {
        const uint32_t a = cur.U16(), b = cur.U16();
        cur.Skip(uint64_t(a + b) * 16);
    }
    // The order of these calls is the order of the sections in the chunk. The final test rejects
    // bytes left over after the last one.
    return cur.Ok() && SkipTracks(cur, LoadU16(h + 80), 8, 4, 8) &&
           SkipTracks(cur, h[84], 8, 4, 8) && SkipTracks(cur, h[85], 8, 4, 8) &&
           SkipTracks(cur, h[86], 8, 4, 5) && SkipTracks(cur, h[87], 8, 4, 20) &&
           cur.Skip(uint64_t(LoadU16(h + 62)) * 12) && cur.Left() == 0;
}

// Takes a record at any stage of opening and undoes the steps in reverse: chunk, container, file
// lock, file. A record opened only for its stored form has no header, so no chunk is unlocked for
// it.
void ModelSkeletonRecordRelease(ModelSkeletonRecord* record) {
    if (record->riff) {
        if (record->header)
            RiffChunkUnlock(record->riff, MDL_CHUNK_SKELETON);
        HandleClose(record->riff);
    }
    if (record->fileData)
        FileUnlock(record->file, record->fileData);
    HandleCloseIfOpen(record->file);
    *record = ModelSkeletonRecord{};
}

// Works depth first: each accepted file is followed by the files it names itself before the next
// name is tried. Records added to the list stay open and belong to the caller, while skipped files
// are logged and do not stop the merge.
void ModelMergeAnimationFiles(const char16_t modelPath[], HRiff stored, uint32_t modelSignature,
                              uint32_t visSignature, uint32_t boneCount,
                              std::vector<ModelSkeletonRecord>* list, uint32_t* mergedCount,
                              TArray<uint8_t>* names) {
    uint32_t bytes = 0;
    const uint8_t* chunk = RiffChunkLock(stored, 3005, &bytes);
    if (!chunk)
        return;
    std::vector<std::u16string> files;
    // The size is tested before the two words are read. The list handed on starts at the count,
    // after the version word.
    if (bytes >= 8 && LoadU32(chunk) == ANIMATION_LIST_VERSION && LoadU32(chunk + 4) != 0)
        files = ModelReadStringList(chunk + 4, bytes - 4);
    // The names have been copied into strings, so the chunk need not stay locked during the
    // recursion.
    RiffChunkUnlock(stored, 3005);
    for (const std::u16string& name : files) {
        // The stored form lives in the archive: its animation files are named by archive id.
        // A path, a file already merged (a cycle) or one skeleton too many is skipped.
        const uint32_t id = ExtractArchiveFileId(name.c_str());
        if (!id || Listed(*list, name) || list->size() >= MAX_SKELETONS) {
            LogSkipped(name);
            continue;
        }
        ModelSkeletonRecord record;
        if (!ModelOpenAnimationFile(id, &record)) {
            LogMsgA(2, "MdlBloat: Parse error");
            LogSkipped(name);
            ModelSkeletonRecordRelease(&record);
            continue;
        }
        if (!Matches(record, modelSignature, visSignature, boneCount)) {
            LogSkipped(name);
            ModelSkeletonRecordRelease(&record);
            continue;
        }
        record.name = name;
        // Equals the record's position in the list; merged sequences refer to their skeleton by
        // this number.
        record.skelIndex = uint32_t(list->size());
        ++*mergedCount;
        AppendName(names, name);
        // The copy in the list now owns the open handles, so the local record must not be
        // released. Adding it before its own list is read ends cycles: if A names B and B names A,
        // A is already listed when B is read.
        list->push_back(record);
        ModelSkeletonRecord storedForm;
        // The names of further files are in the stored form, not in the expanded one opened above.
        // If it cannot be opened, the file stays merged and just contributes no further names.
        if (OpenAnimationStream(id, 0, &storedForm))
            ModelMergeAnimationFiles(modelPath, storedForm.riff, modelSignature, visSignature,
                                     boneCount, list, mergedCount, names);
        ModelSkeletonRecordRelease(&storedForm);
    }
}

// Returns the sequences sorted by id. Each entry points at its record in the list, so adding to or
// removing from the list afterwards would leave these pointers dangling.
std::vector<ModelSequenceInfo>
ModelCombineSequenceInfo(const std::vector<ModelSkeletonRecord>& list) {
    std::vector<ModelSequenceInfo> info;
    for (const ModelSkeletonRecord& skel : list)
        for (uint32_t i = 0; i < skel.sequenceCount; ++i) {
            const uint8_t* q = skel.sequences + 23 * size_t(i);
            if (q[0] != 0)
                continue; // merged by that file from elsewhere
            info.push_back({&skel, LoadU32(q + 1), LoadU32(q + 5), LoadU32(q + 9), LoadU32(q + 15),
                            LoadF32(q + 19), q[13], q[14]});
        }
    // The sort must be stable: entries of equal id have to stay in list order for the earliest
    // skeleton to come first in its run.
    std::stable_sort(
        info.begin(), info.end(),
        [](const ModelSequenceInfo& a, const ModelSequenceInfo& b) { return a.id < b.id; });
    // Of a run of equal ids the earliest skeleton's entries stay: the model's own win.
    std::vector<ModelSequenceInfo> kept;
    for (size_t run = 0; run < info.size();) {
        size_t next = run;
        while (next < info.size() && info[next].id == info[run].id)
            ++next;
        // One skeleton may hold several entries of the same id, and all of them stay. Id 5 from
        // skeletons 0, 0 and 1 keeps the first two and drops the third.
        for (size_t i = run; i < next; ++i)
            if (info[i].skel == info[run].skel)
                kept.push_back(info[i]);
        run = next;
    }
    if (kept.size() > MAX_SEQUENCES) {
        LogMsgA(2, "skeleton exceeds maximum sequences after combination");
        // The entries are sorted by this point, so the highest ids are the ones cut.
        kept.resize(MAX_SEQUENCES);
    }
    return kept;
}

// Appends 23 bytes per sequence to out and returns how many were written, which can be fewer than
// info holds.
uint32_t ModelWriteMergedSequences(std::vector<ModelSequenceInfo>& info, std::vector<uint8_t>* out,
                                   std::vector<uint8_t>* events, uint32_t* eventCount) {
    std::vector<uint8_t> ticks, codes;
    uint32_t total = 0, written = 0;
    for (const ModelSequenceInfo& entry : info) {
        const uint32_t first = entry.firstEvent, last = std::max(entry.endEvent, entry.firstEvent);
        // Clamps the range to the events that exist: first 4 and end 9 with 6 events give 6 - 4 =
        // 2. A range that starts past the last event or ends before its start gives 0.
        const uint32_t count =
            std::min(last, entry.skel->eventCount) - std::min(first, entry.skel->eventCount);
        // Event positions are one byte: merging stops before the total would pass 255.
        if (total + count > MAX_MERGED_EVENTS) {
            LogMsgA(2, "skeleton exceeds maximum events after combination");
            // This drops all later sequences, even those without events. A total of exactly 255
            // still fits.
            break;
        }
        ASSERTMSG(entry.skel->skelIndex < 256, "seqInfo[i].skel->skelIndex < 256");
        uint8_t q[23];
        q[0] = uint8_t(entry.skel->skelIndex);
        StoreU32(q + 1, entry.id);
        StoreU32(q + 5, entry.start);
        StoreU32(q + 9, entry.end);
        // The source file's event range is replaced by the range in the merged list, end
        // exclusive.
        q[13] = uint8_t(total);
        q[14] = uint8_t(total + count);
        StoreU32(q + 15, entry.value);
        StoreF32(q + 19, entry.speed);
        out->insert(out->end(), q, q + 23);
        const uint8_t* skelEvents = entry.skel->events;
        const uint32_t n = entry.skel->eventCount;
        for (uint32_t e = first; e < first + count; ++e) {
            // With n = 3 events, event 1 has its tick in bytes 4 to 7 and its code in byte 4 * 3 +
            // 1 = 13.
            ticks.insert(ticks.end(), skelEvents + 4 * e, skelEvents + 4 * e + 4);
            codes.push_back(skelEvents[4 * n + e]);
        }
        total += count;
        ++written;
    }
    // Ticks and codes were collected apart because the merged block has the same form as a source
    // block, with every tick before the first code.
    events->insert(events->end(), ticks.begin(), ticks.end());
    events->insert(events->end(), codes.begin(), codes.end());
    *eventCount = total;
    return written;
}
