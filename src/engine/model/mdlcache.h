// The model file records and their cache. A file is read once into a geometry record and a
// skeleton record that every instance showing it shares; records are found by kind and
// case-blind name. A record nobody holds waits 125 ms on the unused list before a purge may
// destroy it, so a model dropped and shown again is not read twice. A failed read leaves a
// cleared record in the cache (bad content is not read again while it lives); a file that
// could not be opened at all leaves the cache, so a later download is picked up.
#pragma once

#include <cstdint>
#include <list>
#include <string>
#include <vector>

#include "base/file/fileapi.h"
#include "engine/model/mdlapi.h"
#include "engine/model/mdlfile.h"

constexpr uint32_t MODEL_RECORD_SKELETON = 0;
constexpr uint32_t MODEL_RECORD_GEOMETRY = 1;
constexpr uint32_t MODEL_UNUSED_MS = 125;               // how long an unheld record waits
constexpr uint32_t MODEL_PURGE_TICKS = 999999;          // the clock's purge period, in ticks
constexpr unsigned MODEL_OPEN_QUIET = 2;                // ModelFileOpen: fail silently, no rebuild
constexpr uint32_t MODEL_LOAD_LINEAGE_EMPTY = 2;        // a lineage skeleton without sequences
constexpr uint32_t MODEL_LOAD_LINEAGE_FAILED = 4;       // seen by the file that names it
constexpr uint32_t MODEL_IMPOSTOR_SIMPLE_INDICES = 300; // level-2 indices of a simple model
constexpr float MODEL_IMPOSTOR_MIN_HEIGHT = 2.0f;

class ModelCachedFile {
public:
    ModelCachedFile(uint32_t kind, const char16_t* name) : m_kind(kind), m_name(name) {}
    virtual ~ModelCachedFile() = default;

    uint32_t m_kind;
    std::u16string m_name;
    int32_t m_instanceCount = 0;
    uint32_t m_expireMs = 0;
    bool m_cached = false;  // in the record hash
    bool m_loading = false; // being read: naming it again is a lineage loop
    std::list<ModelCachedFile*>::iterator m_unusedLink;
    bool m_unused = false;
};

struct ModelMaterialSet;
constexpr uint32_t MODEL_BLIT_SLOTS = 6;

class ModelGeometryFile : public ModelCachedFile {
public:
    explicit ModelGeometryFile(const char16_t* name)
        : ModelCachedFile(MODEL_RECORD_GEOMETRY, name) {}
    ~ModelGeometryFile() override;
    void Clear();

    ModelGeometry m_geo;
    std::vector<std::u16string> m_texNames;      // chunk 4005
    std::vector<std::u16string> m_materialNames; // chunk 4013
    // Made by the first build, shared by every instance: 3 detail levels per geoset.
    std::vector<HandleRec*> m_geosets;
    bool m_geosetsMade = false;
    bool m_geosetsFailed = false; // the graphics core refused one: the file does not build
    // Track bindings of the first build: rows of the skeleton's tracks (1-based, 0 none).
    bool m_tracksBound = false;
    std::vector<uint32_t> m_constantRows;       // per animated constant
    std::vector<HandleRec*> m_collisionGeosets; // one per layer, null when refused
    bool m_collisionsMade = false;
    // Textures of the materials, loaded on demand and released with the record.
    std::vector<HandleRec*> m_baseTexs;    // one per texture name
    std::vector<HandleRec*> m_mipViewTexs; // one per texture name, on the first mip view
    HandleRec* m_slotTexs[MODEL_BLIT_SLOTS] = {};
    HandleRec* m_slotTexs2[MODEL_BLIT_SLOTS] = {};
    std::list<ModelMaterialSet*> m_lMtls; // recently released first

private:
    void ReleaseMade(); // what builds made of the contents
};

class ModelSkeletonFile : public ModelCachedFile {
public:
    explicit ModelSkeletonFile(const char16_t* name)
        : ModelCachedFile(MODEL_RECORD_SKELETON, name) {}
    ~ModelSkeletonFile() override;
    void Clear(); // releases the lineage records it holds

    ModelSkeleton m_skel;
    std::vector<std::u16string> m_soundPaths;      // chunk 4006
    std::vector<std::u16string> m_lineageNames;    // chunk 4008
    std::vector<std::u16string> m_eventModelNames; // chunk 4014
    std::vector<ModelSkeletonFile*> m_lineage;     // one held record per lineage name
    ModelSkeletonFile* m_parent = nullptr;         // a private copy's source, held
};

using ModelRebloatProc = uint32_t (*)(uint32_t fileId, uint32_t bytes, const uint8_t* data,
                                      ModelRebloatJob** job);

// clang-format off
// Finds or reads the records of a file; any output may be null. When a record was read, the
// open file goes to fileOut (the caller closes it) or is closed. Records come back unheld.
void ModelFileLoad(const char16_t* fileName, ModelGeometryFile** geometryOut, ModelSkeletonFile** skeletonOut,
                   HFile* fileOut);
HFile ModelFileOpen(const char16_t* fileName, unsigned openFlags); // stream 2 of an id, or the path
void ModelRebuildExpanded(uint32_t fileId); // the expanded streams from stream 0
// A name content gives for a file: relative, no drive, no ".." component.
bool ModelNameIsSafeRelative(const std::u16string& name);
// A file a model names: an archive id as it stands, else joined to the model's directory;
// empty when the name is not safe.
std::u16string ModelContentPath(const char16_t* modelName, const std::u16string& name);
bool ModelFileIsCached(uint32_t kind, const char16_t* fileName);
// Private records, never cached, come back unheld. A skeleton copy holds its source and has
// its own copies of the source's lineage records; a reset takes the data from the sources
// again. The geometry record is empty and unnamed, filled by recombination.
ModelSkeletonFile* ModelSkeletonCopy(ModelSkeletonFile* source);
void ModelSkeletonReset(ModelSkeletonFile* copy);
ModelGeometryFile* ModelGeometryCreatePrivate();
void ModelRecordAddRef(ModelCachedFile* record);   // leaves the unused list
void ModelRecordRelease(ModelCachedFile* record, bool destroyNow); // at 0: destroyed or waits
void ModelPurgeExpired();                          // destroys unused records whose wait is over
void ModelPurgeUnused();                           // destroys every unused record
uint32_t ModelRecordCount();                       // records alive, cached or not
// The name as messages print it: an archive id as "%#08x", a path as it stands.
std::u16string ModelNameForLog(const char16_t* fileName);
// A replaced file may be expanded again after a failed expansion.
void ModelForgetFailedExpansion(uint32_t id);
// Replaces the stored-file rebuild the loader calls (null: the real one); for tests.
void ModelSetRebloatProcForTest(ModelRebloatProc proc);
void ModelSetMsClockForTest(uint32_t (*clock)()); // null: TimeGetMs
// clang-format on
