/*
 * Shares geometry and skeleton records between users of the same file name and reads a file the
 * first time one of its records is asked for. ModelFileLoad looks the records up, creates the
 * absent ones and has a CModelFileReader fill just those from one locked container. Users count
 * themselves in with ModelRecordAddRef and out with ModelRecordRelease; a record left without
 * users normally waits on the unused list until a purge destroys it. Private copies stay outside
 * the name table but use the same counts. The table and the list are used without a lock, so calls
 * must not overlap between threads.
 */
#include "engine/model/mdlcache.h"
#include "engine/model/mdlmtl.h"

#include <cmath>
#include <cstdio>
#include <mutex>
#include <unordered_map>
#include <unordered_set>

#include "base/os/win32/exe/errdump/errapi.h"
#include "base/os/win32/path.h"
#include "base/rtl/log.h"
#include "base/rtl/rtltime.h"
#include "base/rtl/str.h"
#include "base/services/riff.h"
#include "engine/model/mdldecomp.h"

namespace {

constexpr unsigned MAX_PATH_CHARS = 260;

std::unordered_multimap<uint32_t, ModelCachedFile*> s_records; // by StrHashI of the name
std::list<ModelCachedFile*> s_unused;                          // oldest first
uint32_t s_recordCount = 0;
ModelRebloatProc s_rebloat = nullptr;
uint32_t (*s_clock)() = nullptr;

uint32_t NowMs() {
    return s_clock ? s_clock() : TimeGetMs();
}

ModelCachedFile* Find(uint32_t kind, const char16_t* name) {
    auto range = s_records.equal_range(StrHashI(name));
    for (auto it = range.first; it != range.second; ++it)
        if (it->second->m_kind == kind && !StrCmpI(it->second->m_name.c_str(), name))
            return it->second;
    return nullptr;
}

// Takes a record out of the name table without destroying it; holders keep using it, and the next
// load of the name makes a new one. Run passes null for a kind it was not asked for.
void Uncache(ModelCachedFile* record) {
    if (!record || !record->m_cached)
        return;
    auto range = s_records.equal_range(StrHashI(record->m_name.c_str()));
    for (auto it = range.first; it != range.second; ++it)
        if (it->second == record) {
            s_records.erase(it);
            break;
        }
    record->m_cached = false;
}

// The record enters the table before it is read, so a lineage that leads back to it finds it and
// sees m_loading. It is not on the unused list yet, so no purge reaches it until it has been held
// and released.
template <typename T> T* Create(const char16_t* name) {
    T* record = new T(name);
    s_records.emplace(StrHashI(name), record);
    record->m_cached = true;
    ++s_recordCount;
    return record;
}

// Both links go before the delete, because the destructor of a skeleton releases its lineage and
// that can append to s_unused.
void Destroy(ModelCachedFile* record) {
    Uncache(record);
    if (record->m_unused)
        s_unused.erase(record->m_unusedLink);
    --s_recordCount;
    delete record;
}

std::vector<std::u16string> ReadList(HRiff riff, uint32_t id) {
    uint32_t bytes = 0;
    const uint8_t* data = RiffChunkLock(riff, id, &bytes);
    if (!data)
        return {};
    std::vector<std::u16string> list = ModelReadStringList(data, bytes);
    RiffChunkUnlock(riff, id);
    return list;
}

void LogLoadFailed(const char16_t* name, uint32_t code) {
    LogMsgA(2, "Model: load failed on '%S' (%u)", ModelNameForLog(name).c_str(), code);
}

} // namespace

namespace {

// Ids whose expansion failed: each is tried once per run, until the downloader replaces the
// file. The loaders of several threads share it.
std::mutex s_failedLock;
std::unordered_set<uint32_t> s_failedIds;

bool ExpansionFailedBefore(uint32_t id) {
    std::lock_guard<std::mutex> lock(s_failedLock);
    return s_failedIds.count(id) != 0;
}

} // namespace

void ModelForgetFailedExpansion(uint32_t id) {
    std::lock_guard<std::mutex> lock(s_failedLock);
    s_failedIds.erase(id);
}

// Opens stream 0 of an id and hands it to the rebuild, which writes the expanded streams.
void ModelRebuildExpanded(uint32_t id) {
    if (ExpansionFailedBefore(id))
        return;
    // Only a refused rebuild is remembered. An id without a stored stream, or with an empty one,
    // leaves no mark and is tried again on the next call.
    HFile stored = FileOpenIdStream(nullptr, id, MDL_STREAM_STORED, FILE_OPEN_READ, nullptr);
    if (!stored)
        return;
    uint32_t bytes = 0;
    const uint8_t* data = FileGetSize(stored) ? FileLock(stored, &bytes) : nullptr;
    if (data) {
        if (!(s_rebloat ? s_rebloat : ModelRebloatFile)(id, bytes, data, nullptr)) {
            std::lock_guard<std::mutex> lock(s_failedLock);
            s_failedIds.insert(id);
        }
        FileUnlock(stored, data);
    }
    HandleClose(stored);
}

namespace {} // namespace

// A content-named file must stay below the folder of the file that names it.
bool ModelNameIsSafeRelative(const std::u16string& name) {
    if (name.empty() || name[0] == u'\\' || name[0] == u'/' || name.find(u':') != name.npos)
        return false;
    // Names are cut at both kinds of separator, and a part must equal '..' to be refused: 'a/../b'
    // fails, 'a/..b' passes. After the last part start is size + 1, which ends the loop.
    size_t start = 0;
    while (start <= name.size()) {
        size_t end = name.find_first_of(u"\\/", start);
        if (end == name.npos)
            end = name.size();
        if (name.compare(start, end - start, u"..") == 0)
            return false;
        start = end + 1;
    }
    return true;
}

// An empty result means the name was refused, and ReadLineage tests for it. For a model 'a\b.x'
// the name 'c\d.x' gives 'a\c\d.x', while a name that is an archive id comes back unchanged.
std::u16string ModelContentPath(const char16_t* modelName, const std::u16string& name) {
    // A combined geometry has no file of its own: the combination resolved its names against
    // each piece's folder already.
    if (ExtractArchiveFileId(name.c_str()) || !modelName || !*modelName)
        return name;
    if (!ModelNameIsSafeRelative(name))
        return {};
    char16_t dir[MAX_PATH_CHARS], path[MAX_PATH_CHARS];
    PathGetDir(dir, modelName, MAX_PATH_CHARS);
    PathJoin(path, dir, name.c_str(), MAX_PATH_CHARS);
    return path;
}

namespace {

// The locked expanded file and the container over it.
class CModelContainer {
public:
    ~CModelContainer() { Close(); }
    bool Open(HFile file, const char16_t* name);
    void Close();
    HRiff Riff() const { return m_riff; }

private:
    HFile m_file = nullptr;
    const uint8_t* m_data = nullptr;
    HRiff m_riff = nullptr;
};

bool CModelContainer::Open(HFile file, const char16_t* name) {
    m_file = file;
    uint32_t bytes = 0;
    m_data = FileLock(file, &bytes);
    unsigned type = m_data ? RiffGetType(bytes, m_data) : RIFF_TYPE_INVALID;
    if (ModelIsFileType(type))
        m_riff = RiffOpen(RIFF_OPEN_BORROW, bytes, m_data);
    if (!m_riff) {
        LogMsgA(2, "Model: invalid model file '%S'", ModelNameForLog(name).c_str());
        Close();
        return false;
    }
    return true;
}

// The container borrows the locked bytes, so it has to be closed before they are unlocked.
// Clearing the fields lets the destructor call this again after an explicit Close.
void CModelContainer::Close() {
    if (m_riff)
        HandleClose(m_riff);
    if (m_data)
        FileUnlock(m_file, m_data);
    m_riff = nullptr;
    m_data = nullptr;
    m_file = nullptr;
}

// One read of a file's new records.
class CModelFileReader {
public:
    CModelFileReader(const char16_t* name, ModelGeometryFile* geometry, ModelSkeletonFile* skeleton)
        : m_name(name), m_id(ExtractArchiveFileId(name)), m_geo(geometry), m_skel(skeleton) {}
    HFile Run();

private:
    uint32_t ReadSkeleton();
    uint32_t ReadLineage();
    void RereadSkeleton(HFile* file);
    void ReadGeometry();
    void ApplyImpostorRule();
    std::u16string LineagePath(const std::u16string& lineage) const;

    const char16_t* m_name;
    uint32_t m_id;
    ModelGeometryFile* m_geo;
    ModelSkeletonFile* m_skel;
    CModelContainer m_container;
};

// The caller closes the returned handle. A file that cannot be opened takes its records out of the
// cache, but one that opens with invalid contents leaves them there blank, so later loads get the
// empty record without another read.
HFile CModelFileReader::Run() {
    HFile file = ModelFileOpen(m_name, 0);
    if (!file) {
        // Not downloaded yet, perhaps: leave the cache so a later load tries again.
        Uncache(m_geo);
        Uncache(m_skel);
        return nullptr;
    }
    if (!m_container.Open(file, m_name))
        return file;
    if (m_skel) {
        m_skel->m_loading = true;
        if (ReadSkeleton() != 0)
            RereadSkeleton(&file);
        m_skel->m_loading = false;
    }
    if (m_geo && m_container.Riff())
        ReadGeometry();
    // The rule needs both halves from this one read; a skeleton loaded without its geometry keeps
    // its impostor flag.
    if (m_geo && m_skel)
        ApplyImpostorRule();
    m_container.Close();
    return file;
}

uint32_t CModelFileReader::ReadSkeleton() {
    // The string lists come first because their lengths are passed to ModelReadSkeleton along with
    // the chunk. A file without a skeleton chunk still has its lineage loaded. A nonzero result
    // makes Run try RereadSkeleton.
    HRiff riff = m_container.Riff();
    m_skel->m_soundPaths = ReadList(riff, MDL_CHUNK_SOUND_NAMES);
    m_skel->m_lineageNames = ReadList(riff, MDL_CHUNK_LINEAGE_NAMES);
    m_skel->m_eventModelNames = ReadList(riff, MDL_CHUNK_EVENT_MODEL_NAMES);
    uint32_t bytes = 0;
    if (const uint8_t* data = RiffChunkLock(riff, MDL_CHUNK_SKELETON, &bytes)) {
        ModelNameCounts names{uint32_t(m_skel->m_soundPaths.size()),
                              uint32_t(m_skel->m_lineageNames.size()),
                              uint32_t(m_skel->m_eventModelNames.size())};
        MdlCode code = ModelReadSkeleton(data, bytes, names, &m_skel->m_skel);
        RiffChunkUnlock(riff, MDL_CHUNK_SKELETON);
        if (code != MdlCode::Ok) {
            LogLoadFailed(m_name, uint32_t(code));
            m_skel->Clear();
            return uint32_t(code);
        }
    }
    return ReadLineage();
}

std::u16string CModelFileReader::LineagePath(const std::u16string& lineage) const {
    return ModelContentPath(m_name, lineage);
}

// A lineage file not yet cached gets a reader of its own, which follows its lineage in turn. It is
// all or nothing: one failure clears the skeleton and releases the lineages gathered before it.
uint32_t CModelFileReader::ReadLineage() {
    for (const std::u16string& lineageName : m_skel->m_lineageNames) {
        std::u16string path = LineagePath(lineageName);
        ModelSkeletonFile* lineage = nullptr;
        if (!path.empty())
            ModelFileLoad(path.c_str(), nullptr, &lineage, nullptr);
        // A lineage naming a file still being read would never end: it fails like an empty one.
        if (!lineage || lineage->m_loading || lineage->m_skel.m_sequences.empty()) {
            LogLoadFailed(path.empty() ? lineageName.c_str() : path.c_str(),
                          MODEL_LOAD_LINEAGE_EMPTY);
            // An unheld failure would otherwise stay behind, since nothing puts it on the unused
            // list. One still loading belongs to a reader further up the call chain, and one with
            // holders is in use.
            if (lineage && !lineage->m_loading && !lineage->m_instanceCount)
                Destroy(lineage);
            m_skel->Clear();
            return MODEL_LOAD_LINEAGE_FAILED;
        }
        ModelRecordAddRef(lineage);
        m_skel->m_lineage.push_back(lineage);
    }
    return 0;
}

// A damaged skeleton in an archive file is rebuilt from the stored file and read once more;
// a loose file has nothing to rebuild from.
void CModelFileReader::RereadSkeleton(HFile* file) {
    if (!m_id)
        return;
    LogMsgA(1, "Model: rebloating '%S'", ModelNameForLog(m_name).c_str());
    // The container and the handle are let go before the rebuild writes the expanded stream again.
    // The new handle, possibly null, goes back through the pointer for Run to return.
    m_container.Close();
    HandleClose(*file);
    ModelRebuildExpanded(m_id);
    *file = FileOpenIdStream(nullptr, m_id, MDL_STREAM_EXPANDED, FILE_OPEN_READ, nullptr);
    if (*file && m_container.Open(*file, m_name))
        ReadSkeleton();
}

void CModelFileReader::ReadGeometry() {
    HRiff riff = m_container.Riff();
    m_geo->m_texNames = ReadList(riff, MDL_CHUNK_TEXTURE_NAMES);
    m_geo->m_materialNames = ReadList(riff, MDL_CHUNK_MATERIAL_NAMES);
    uint32_t bytes = 0;
    if (const uint8_t* data = RiffChunkLock(riff, MDL_CHUNK_GEOMETRY, &bytes)) {
        MdlCode code =
            ModelReadGeometry(data, bytes, uint32_t(m_geo->m_texNames.size()), &m_geo->m_geo);
        RiffChunkUnlock(riff, MDL_CHUNK_GEOMETRY);
        if (code != MdlCode::Ok) {
            LogLoadFailed(m_name, uint32_t(code));
            m_geo->Clear();
        }
    }
    // Set after the failure branch, because Clear resets m_flags with the rest of the geometry.
    if (!m_id)
        m_geo->m_geo.m_flags |= MODEL_GEOMETRY_FLAG_LOOSE_FILE;
}

// Impostors are not worth it for a simple model or a flat one.
void CModelFileReader::ApplyImpostorRule() {
    const ModelGeometry& g = m_geo->m_geo;
    ModelSkeleton& s = m_skel->m_skel;
    if (g.m_geoHdrs.empty() || !(s.m_flags & MODEL_SKELETON_FLAG_IMPOSTORS))
        return;
    uint64_t components = g.m_geoHdrs.size() + g.m_clouds.size() + g.m_cloths.offsets.size() +
                          g.m_lightningSystemCount + g.m_streakSystemCount;
    // Measured on level 2, the last detail level. Both halves of the test must hold: two
    // components are enough to make a model not simple, however few indices they have.
    uint64_t reducedIndices = 0;
    for (const ModelGeosetRec& geoset : g.m_geoHdrs)
        reducedIndices += geoset.indexCount[2];
    bool simple = components < 2 && reducedIndices < MODEL_IMPOSTOR_SIMPLE_INDICES;
    if (simple ||
        std::fabs(s.m_cylinders[0].top - s.m_cylinders[0].bottom) < MODEL_IMPOSTOR_MIN_HEIGHT)
        s.m_flags &= ~MODEL_SKELETON_FLAG_IMPOSTORS;
}

} // namespace

ModelGeometryFile::~ModelGeometryFile() {
    ReleaseMade();
}

// Undoes what the builds made and keeps the names and records read from the file. Resetting the
// flags lets ModelMakeGeosetLevels and ModelBindTracks run again. A geoset level that shares its
// geoset with the level above has its own handle and is closed separately.
void ModelGeometryFile::ReleaseMade() {
    ModelMaterialSetsDestroy(this);
    for (HandleRec* texture : m_baseTexs)
        HandleCloseIfOpen(texture);
    for (HandleRec* texture : m_mipViewTexs)
        HandleCloseIfOpen(texture);
    for (uint32_t i = 0; i < MODEL_BLIT_SLOTS; ++i) {
        HandleCloseIfOpen(m_slotTexs[i]);
        HandleCloseIfOpen(m_slotTexs2[i]);
        m_slotTexs[i] = m_slotTexs2[i] = nullptr;
    }
    for (HandleRec* geoset : m_geosets)
        HandleCloseIfOpen(geoset);
    for (HandleRec* geoset : m_collisionGeosets)
        HandleCloseIfOpen(geoset);
    m_baseTexs.clear();
    m_mipViewTexs.clear();
    m_geosets.clear();
    m_collisionGeosets.clear();
    m_geosetsMade = m_geosetsFailed = m_collisionsMade = false;
    m_tracksBound = false;
    m_constantRows.clear();
}

// What the first build made of the old contents goes with them: a recombined geometry's
// geosets, textures and material sets describe other data.
void ModelGeometryFile::Clear() {
    ReleaseMade();
    m_geo = ModelGeometry{};
    m_texNames.clear();
    m_materialNames.clear();
}

// Lineage and parent are given back with destroyNow false, so a record losing its last holder here
// goes to the unused list and is not destroyed inside this delete.
ModelSkeletonFile::~ModelSkeletonFile() {
    for (ModelSkeletonFile* lineage : m_lineage)
        ModelRecordRelease(lineage, false);
    if (m_parent)
        ModelRecordRelease(m_parent, false);
}

void ModelSkeletonFile::Clear() {
    for (ModelSkeletonFile* lineage : m_lineage)
        ModelRecordRelease(lineage, false);
    m_lineage.clear();
    m_skel = ModelSkeleton{};
    m_soundPaths.clear();
    m_lineageNames.clear();
    m_eventModelNames.clear();
}

// The records come back uncounted, so a caller that keeps one must call ModelRecordAddRef. They
// are non-null even when the read failed. fileOut stays null when everything asked for was cached;
// otherwise it may receive a handle, which the caller closes.
void ModelFileLoad(const char16_t* fileName, ModelGeometryFile** geometryOut,
                   ModelSkeletonFile** skeletonOut, HFile* fileOut) {
    if (fileOut)
        *fileOut = nullptr;
    ModelGeometryFile* newGeometry = nullptr;
    ModelSkeletonFile* newSkeleton = nullptr;
    if (geometryOut) {
        *geometryOut = static_cast<ModelGeometryFile*>(Find(MODEL_RECORD_GEOMETRY, fileName));
        if (!*geometryOut)
            *geometryOut = newGeometry = Create<ModelGeometryFile>(fileName);
    }
    if (skeletonOut) {
        *skeletonOut = static_cast<ModelSkeletonFile*>(Find(MODEL_RECORD_SKELETON, fileName));
        if (!*skeletonOut)
            *skeletonOut = newSkeleton = Create<ModelSkeletonFile>(fileName);
    }
    if (!newGeometry && !newSkeleton)
        return;
    HFile file = CModelFileReader(fileName, newGeometry, newSkeleton).Run();
    if (fileOut)
        *fileOut = file;
    else if (file)
        HandleClose(file);
}

HFile ModelFileOpen(const char16_t* fileName, unsigned openFlags) {
    const uint32_t id = ExtractArchiveFileId(fileName);
    unsigned error = 0;
    HFile file = nullptr;
    if (!id) {
        file = FileOpen(fileName, FILE_OPEN_READ, &error);
    } else {
        file = FileOpenIdStream(nullptr, id, MDL_STREAM_EXPANDED, FILE_OPEN_READ, &error);
        // MODEL_OPEN_QUIET suppresses the rebuild as well as the log line, so a quiet call just
        // tries the expanded stream as it stands.
        if (!file && !(openFlags & MODEL_OPEN_QUIET)) {
            ModelRebuildExpanded(id);
            file = FileOpenIdStream(nullptr, id, MDL_STREAM_EXPANDED, FILE_OPEN_READ, &error);
        }
    }
    if (!file && !(openFlags & MODEL_OPEN_QUIET))
        LogMsgA(2, "Model: file '%S' could not be opened (%u)", ModelNameForLog(fileName).c_str(),
                error);
    return file;
}

namespace {

void TakeSkeletonData(ModelSkeletonFile* copy, const ModelSkeletonFile* source) {
    copy->m_skel = source->m_skel;
    copy->m_soundPaths = source->m_soundPaths;
    copy->m_lineageNames = source->m_lineageNames;
    copy->m_eventModelNames = source->m_eventModelNames;
}

} // namespace

// The copy stays out of the name table and keeps its source alive through a reference. It is
// returned uncounted, so the caller must add its own. A source with two lineages that have none of
// their own adds 3 to the record count.
ModelSkeletonFile* ModelSkeletonCopy(ModelSkeletonFile* source) {
    ASSERTMSG(!source->m_parent, "!parent->m_parent");
    ModelSkeletonFile* copy = new ModelSkeletonFile(source->m_name.c_str());
    ++s_recordCount;
    copy->m_parent = source;
    ModelRecordAddRef(source);
    TakeSkeletonData(copy, source);
    for (ModelSkeletonFile* lineage : source->m_lineage) {
        ModelSkeletonFile* lineageCopy = ModelSkeletonCopy(lineage);
        ModelRecordAddRef(lineageCopy);
        copy->m_lineage.push_back(lineageCopy);
    }
    return copy;
}

// Brings a copy back to its source's present data, lineage copies first; the references taken by
// the copy are unchanged.
void ModelSkeletonReset(ModelSkeletonFile* copy) {
    ASSERT(copy->m_parent && !copy->m_parent->m_parent);
    for (ModelSkeletonFile* lineage : copy->m_lineage)
        ModelSkeletonReset(lineage);
    TakeSkeletonData(copy, copy->m_parent);
}

// Has an empty name and no table entry, so a load by name does not find it. It goes away through
// ModelRecordRelease, like a cached record.
ModelGeometryFile* ModelGeometryCreatePrivate() {
    ++s_recordCount;
    return new ModelGeometryFile(u"");
}

bool ModelFileIsCached(uint32_t kind, const char16_t* fileName) {
    return Find(kind, fileName) != nullptr;
}

void ModelRecordAddRef(ModelCachedFile* record) {
    if (record->m_unused) {
        s_unused.erase(record->m_unusedLink);
        record->m_unused = false;
    }
    ++record->m_instanceCount;
}

// Needs an earlier ModelRecordAddRef to match. The delay is the same for all records, so appending
// keeps the list in order of expiry while the clock runs on, and ModelPurgeExpired can stop at the
// first one not due.
void ModelRecordRelease(ModelCachedFile* record, bool destroyNow) {
    if (--record->m_instanceCount > 0)
        return;
    if (destroyNow) {
        Destroy(record);
        return;
    }
    record->m_expireMs = NowMs() + MODEL_UNUSED_MS;
    record->m_unusedLink = s_unused.insert(s_unused.end(), record);
    record->m_unused = true;
}

void ModelPurgeExpired() {
    // An expiry of 0x10 set just before the wrap is not due at 0xFFFFFFF0, where the difference is
    // -32, and is due at 0x20, where it is 16.
    const uint32_t now = NowMs();
    // Compared by signed difference: the millisecond clock wraps after 49 days.
    while (!s_unused.empty() && int32_t(now - s_unused.front()->m_expireMs) >= 0)
        Destroy(s_unused.front());
}

void ModelPurgeUnused() {
    // Destroying a skeleton releases its lineage onto the list: walk until it stays empty.
    while (!s_unused.empty())
        Destroy(s_unused.front());
}

uint32_t ModelRecordCount() {
    return s_recordCount;
}

std::u16string ModelNameForLog(const char16_t* fileName) {
    const uint32_t id = ExtractArchiveFileId(fileName);
    if (!id)
        return fileName;
    // The width of 8 includes the 0x, so id 0x1234 reads 0x001234; the longest result has 10
    // characters and fits with its terminator.
    char text[16];
    std::snprintf(text, sizeof text, "%#08x", id);
    return std::u16string(text, text + StrLenA(text));
}

void ModelSetRebloatProcForTest(ModelRebloatProc proc) {
    s_rebloat = proc;
}

// Null goes back to TimeGetMs. Records already waiting keep expiry times taken from the earlier
// clock.
void ModelSetMsClockForTest(uint32_t (*clock)()) {
    s_clock = clock;
}
