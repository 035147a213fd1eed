// The map file drivers: create, import, expand and destroy a map through the chunk-type table,
// and load a map by name with one re-expansion of its stored stream. A failing chunk stops the
// walk; the layers built before it are destroyed, and an expansion is saved only whole.
#include "base/file/fileapi.h"
#include "base/os/win32/exe/errdump/errapi.h"
#include "base/rtl/handle.h"
#include "base/rtl/log.h"
#include "base/rtl/str.h"
#include "base/services/riff.h"
#include "engine/map/collision/collapi.h"
#include "engine/map/mapint.h"
#include "engine/map/mapoverlay.h"
#include "engine/map/props/propsapi.h"
#include "engine/map/terrain/trnapi.h"
#include "engine/map/zones/zonesapi.h"
#include "engine/model/mdlapi.h"

namespace {

// Growth step of 128 KiB for the output and for each chunk being written.
constexpr uint32_t BLOAT_GROWTH = 131072;
// Indexed by stage number: raw is 0, stripped 1, bloated 2.
constexpr const char* STAGE_TEXT[MAP_STAGES] = {"Raw", "Stripped", "Bloated"};
constexpr const char* PART_TEXT[2] = {"Data", "Dependencies"};

// Null means no tracing; MapTrace tests it before each call.
MapTraceProc s_trace = nullptr;

// Why an entry failed. The entry functions fill it before the step that may fail, so it has
// meaning only after they return false.
struct Stop {
    const char* problem = nullptr; // "corrupt" or "missing"
    uint32_t chunkType = 0;
    uint32_t part = 0;
};

void LogWithName(int severity, const char16_t* format, const char16_t* fileName) {
    char16_t shown[MAP_SHOWN_NAME_CHARS];
    LogMsg(severity, format, MapShownName(fileName, shown));
}

// The stage is the one the chunk was read at, so a failed expansion from stripped to bloated is
// reported as "Stripped". The problem text must be set by then.
void LogStop(const char16_t* fileName, uint32_t stage, const Stop& stop) {
    char16_t shown[MAP_SHOWN_NAME_CHARS];
    LogMsg(2, u"Map '%s' %S chunk '%S %S %S'", MapShownName(fileName, shown), stop.problem,
           MapGetChunkInfo(stop.chunkType).name, STAGE_TEXT[stage], PART_TEXT[stop.part]);
}

bool ContainerTypeIsMap(uint32_t bytes, const uint8_t* data) {
    unsigned type = RiffGetType(bytes, data);
    return type == 1 || type == 3;
}

// Reads a chunk's dependencies part, if present, into names, and closes the list with "".
bool ReadDeps(HRiff riff, uint32_t chunkType, uint32_t stage, TArray<char16_t>* names) {
    // Part and stage are packed above the chunk type: the dependencies of type 19 at stage 2 have
    // id 0x21000013.
    uint32_t id = MapChunkId(chunkType, MAP_PART_DEPENDENCIES, stage);
    uint32_t bytes = 0;
    const uint8_t* data = RiffChunkLock(riff, id, &bytes);
    bool ok = true;
    if (data) {
        ok = MapDepsRead(bytes, data, names);
        RiffChunkUnlock(riff, id);
    }
    // The closing terminator is added even without a part, so a count of 1 means no names. Callers
    // test for more than 1.
    names->Add(0);
    return ok;
}

// The layers of entries before `failed`, destroyed in reverse order.
void DestroyBefore(Map* map, const MapTypeInfo& info, uint32_t failed) {
    // Counts down without wrapping: 3 visits 2, 1 and 0, and 0 visits nothing. The failed entry
    // itself gets no destroy call.
    for (uint32_t i = failed; i-- > 0;) {
        const MapChunkInfo& row = MapGetChunkInfo(info.entries[i].chunkType);
        if (!row.destroy)
            continue;
        MapTrace(MapHandler::Destroy, info.entries[i].chunkType);
        row.destroy(info.readStage, map);
    }
}

// One entry of MapImport; the stop says why when it fails.
bool ImportEntry(Map* map, HRiff riff, const char16_t* fileName, uint32_t chunkType,
                 TArray<char16_t>* names, MsProgress* progress, Stop* stop) {
    const MapTypeInfo& info = MapGetTypeInfo(map->type);
    const MapChunkInfo& row = MapGetChunkInfo(chunkType);
    ASSERTMSG(row.load, "info.load");
    uint32_t stage = info.readStage;
    *stop = {"corrupt", chunkType, MAP_PART_DEPENDENCIES};
    // One list serves the whole import and is emptied here, so a layer that keeps names past its
    // load needs its own copy.
    names->Shrink(0);
    if (!ReadDeps(riff, chunkType, stage, names))
        return false;
    bool namesRead = names->Count() > 1;
    uint32_t id = MapChunkId(chunkType, MAP_PART_DATA, stage);
    uint32_t bytes = 0;
    const uint8_t* data = RiffChunkLock(riff, id, &bytes);
    // Either part is enough for a load. With neither, the layer is built from defaults, or the
    // import fails if the row has no create handler.
    if (!data && !namesRead) {
        if (!row.create) {
            *stop = {"missing", chunkType, MAP_PART_DATA};
            return false;
        }
        MapTrace(MapHandler::Create, chunkType);
        // The size comes from the map's parameters, so the entry that fills them must stand before
        // the rows created here.
        row.create(map->params.rect[2] - map->params.rect[0],
                   map->params.rect[3] - map->params.rect[1], map->type, stage, progress, map);
        return true;
    }
    // An absent list is the empty list: layers always get one.
    MapTrace(MapHandler::Load, chunkType);
    // With names but no data the handler gets a null pointer and 0 bytes. The data is unlocked
    // right after the call.
    bool ok =
        row.load(stage, fileName, map->type, data ? bytes : 0, data, names->Ptr(), progress, map);
    if (data)
        RiffChunkUnlock(riff, id);
    *stop = {"corrupt", chunkType, MAP_PART_DATA};
    return ok;
}

// Replaces every name of the list through the name map.
void MapNames(TArray<char16_t>* names, TArray<char16_t>* scratch, MapNameMapProc nameMap,
              uintptr_t value) {
    // The result is built in scratch because the loop is still walking names.
    scratch->Shrink(0);
    // An empty name ends the list. For "a" and "bb" the walk visits offsets 0 and 2 and stops at
    // 5.
    for (const char16_t* name = names->Ptr(); *name; name += StrLen(name) + 1) {
        char16_t buffer[MAP_NAME_CHARS];
        // The proc may fill the buffer or return another string, but not null. An empty result
        // would read as the end of the list.
        const char16_t* mapped = nameMap(name, MAP_NAME_CHARS, buffer, value);
        ASSERTMSG(mapped, "dst");
        scratch->Append(mapped, StrLen(mapped) + 1);
    }
    scratch->Add(0);
    *names = *scratch;
}

// What the entries of one expansion share. The state goes to each expand handler in turn, and the
// layers it holds live until the walk is over.
struct BloatContext {
    HRiff src;
    HRiff dst;
    uint32_t mapType;
    uint32_t srcStage;
    uint32_t dstStage;
    MapBloatState state;
    TArray<char16_t> names;
    TArray<char16_t> scratch;
    MapNameMapProc nameMap;
    uintptr_t nameMapValue;
};

// Carries one chunk from the source stage to the next, through the row's expand handler or as a
// plain copy, then rewrites its dependencies. Returns false when the walk must stop.
bool BloatEntry(BloatContext* bloat, const MapChunkEntry& entry, MsProgress* progress, Stop* stop) {
    uint32_t chunkType = entry.chunkType;
    const MapChunkInfo& row = MapGetChunkInfo(chunkType);
    *stop = {"corrupt", chunkType, MAP_PART_DEPENDENCIES};
    bloat->names.Shrink(0);
    // An entry flagged to have no dependencies skips the read, which leaves the list without even
    // its terminator; hence the u"" fallback below.
    if (!(entry.flags & MAP_ENTRY_NO_DEPS) &&
        !ReadDeps(bloat->src, chunkType, bloat->srcStage, &bloat->names))
        return false;
    bool namesRead = bloat->names.Count() > 1;
    uint32_t srcId = MapChunkId(chunkType, MAP_PART_DATA, bloat->srcStage);
    uint32_t bytes = 0;
    const uint8_t* data = RiffChunkLock(bloat->src, srcId, &bytes);
    if (!data && !namesRead) {
        *stop = {"missing", chunkType, MAP_PART_DATA};
        // A row with a create handler can do without its chunk, because a later import creates the
        // layer instead.
        return row.create != nullptr; // such a chunk is simply left out
    }
    uint32_t dstId = MapChunkId(chunkType, MAP_PART_DATA, bloat->dstStage);
    TArray<uint8_t>* dest = RiffChunkBeginWrite(bloat->dst, dstId);
    ASSERTMSG(dest, "dstBuffer");
    dest->SetGrowChunk(BLOAT_GROWTH);
    bool ok = true;
    const char16_t* deps = bloat->names.Count() ? bloat->names.Ptr() : u"";
    if (row.expand) {
        MapTrace(MapHandler::Expand, chunkType);
        ok = row.expand(bloat->dstStage, bloat->mapType, data ? bytes : 0, data, deps,
                        &bloat->state, progress, dest);
        // A handler that succeeds without writing anything means the source bytes are kept as they
        // are.
        if (ok && !dest->Count() && data)
            dest->Append(data, bytes);
    } else if (data) {
        dest->Append(data, bytes);
    }
    if (data)
        RiffChunkUnlock(bloat->src, srcId);
    // Ended before the result is tested, so the chunk is closed on failure too.
    RiffChunkEndWrite(bloat->dst, dstId);
    *stop = {"corrupt", chunkType, MAP_PART_DATA};
    if (!ok)
        return false;
    if (namesRead) {
        // Mapped only now, so the expand handler above has seen the names as stored.
        if (bloat->nameMap)
            MapNames(&bloat->names, &bloat->scratch, bloat->nameMap, bloat->nameMapValue);
        uint32_t depsId = MapChunkId(chunkType, MAP_PART_DEPENDENCIES, bloat->dstStage);
        TArray<uint8_t>* out = RiffChunkBeginWrite(bloat->dst, depsId);
        // The list is written anew, not copied, so a part read with the old signature comes out
        // with the current one.
        MapDepsWrite(bloat->names.Ptr(), out);
        RiffChunkEndWrite(bloat->dst, depsId);
    }
    return true;
}

// Each layer may be null, since a walk can stop before it is built. The reset makes a second call
// harmless.
void DestroyBloatState(MapBloatState* state) {
    if (state->terrain)
        TerrainDestroy(state->terrain);
    if (state->props)
        PropsDestroy(state->props);
    if (state->zones)
        ZonesDestroy(state->zones);
    if (state->collision)
        CollisionDestroy(state->collision);
    *state = {};
}

// Opens stream 1 of the id, or the path, and imports what it holds.
Map* ImportFile(const char16_t* fileName, uint32_t id, uint32_t type, MsProgress* progress) {
    HFile file = id ? FileOpenIdStream(nullptr, id, 1, FILE_OPEN_READ, nullptr)
                    : FileOpen(fileName, FILE_OPEN_READ, nullptr);
    if (!file)
        return nullptr;
    Map* map = nullptr;
    uint32_t bytes = 0;
    const uint8_t* data = FileLock(file, &bytes);
    // An empty file counts as a failed load, because MapImport asserts on zero bytes.
    if (data && bytes)
        map = MapImport(type, fileName, bytes, data, progress);
    if (data)
        FileUnlock(file, data);
    HandleClose(file);
    return map;
}

// Expands stream 0 of the id into stream 1.
bool RebloatStored(uint32_t id, uint32_t type) {
    HFile file = FileOpenIdStream(nullptr, id, 0, FILE_OPEN_READ, nullptr);
    if (!file)
        return false;
    bool ok = false;
    uint32_t bytes = 0;
    const uint8_t* data = FileLock(file, &bytes);
    if (data && bytes) {
        // No callback, so the expansion does not move the progress of the load that asked for it.
        MsProgress progress(nullptr, 0);
        TArray<uint8_t> output;
        output.SetGrowChunk(256);
        ok = MapRebloatFile(id, type, bytes, data, &output, &progress);
    }
    if (data)
        FileUnlock(file, data);
    HandleClose(file);
    return ok;
}

} // namespace

// Returns either fileName itself or the caller's buffer, so the result lives no longer than both.
// Id 0x4321 is shown as "0x004321", the width of 8 including the prefix.
const char16_t* MapShownName(const char16_t* fileName, char16_t shown[MAP_SHOWN_NAME_CHARS]) {
    uint32_t id = ExtractArchiveFileId(fileName);
    if (!id)
        return fileName;
    StrPrintf(shown, MAP_SHOWN_NAME_CHARS, u"%#08x", id);
    return shown;
}

void MapSetTrace(MapTraceProc proc) {
    s_trace = proc;
}

void MapTrace(MapHandler handler, uint32_t chunkType) {
    if (s_trace)
        s_trace(handler, chunkType);
}

// Makes a map without running any layer handler. MapFree is its counterpart, not MapDestroy.
Map* MapAlloc(uint32_t type) {
    ASSERTMSG(type < MAP_TYPES, "type < MAP_TYPES");
    Map* map = new Map;
    map->type = type;
    for (TArray<MapMissionStart>& list : map->mission.starts)
        list.SetGrowChunk(16);
    map->renderModels.SetGrowChunk(64);
    map->overlays = MapOverlayListCreate();
    return map;
}

// Frees only the overlay list and the map itself; the layers must be destroyed before.
void MapFree(Map* map) {
    MapOverlayListDestroy(map->overlays);
    delete map;
}

Map* MapCreateEmpty(uint32_t type, float width, float height, MsProgress* progress) {
    Map* map = MapAlloc(type);
    const MapTypeInfo& info = MapGetTypeInfo(type);
    for (uint32_t i = 0; i < info.count; ++i) {
        // Each entry gets an equal share: with 19 entries, each task is worth 1/19 of the
        // caller's.
        progress->BeginTask(1.0f / info.count);
        const MapChunkInfo& row = MapGetChunkInfo(info.entries[i].chunkType);
        if (row.create) {
            MapTrace(MapHandler::Create, info.entries[i].chunkType);
            row.create(width, height, type, info.readStage, progress, map);
        }
        progress->EndTask();
    }
    return map;
}

// Builds the layers in table order and returns null when one fails, with the earlier ones already
// destroyed. The caller owns the returned map and ends it with MapDestroy.
Map* MapImport(uint32_t type, const char16_t* fileName, uint32_t bytes, const uint8_t* data,
               MsProgress* progress) {
    ASSERTMSG(type < MAP_TYPES, "type < MAP_TYPES");
    ASSERTMSG(fileName, "filename");
    ASSERTMSG(bytes, "dataBytes");
    ASSERTMSG(data, "data");
    // The container borrows the caller's bytes, so they must stay valid until it is closed below.
    HRiff riff =
        ContainerTypeIsMap(bytes, data) ? RiffOpen(RIFF_OPEN_BORROW, bytes, data) : nullptr;
    if (!riff) {
        LogWithName(2, u"Map '%s' is not a valid riff type", fileName);
        return nullptr;
    }
    Map* map = MapAlloc(type);
    const MapTypeInfo& info = MapGetTypeInfo(type);
    TArray<char16_t> names;
    names.SetGrowChunk(4096);
    Stop stop;
    uint32_t i = 0;
    for (; i < info.count; ++i) {
        progress->BeginTask(1.0f / info.count);
        if (!ImportEntry(map, riff, fileName, info.entries[i].chunkType, &names, progress, &stop)) {
            // The task is ended before leaving too, or the caller's progress would stay one level
            // too deep.
            progress->EndTask();
            break;
        }
        progress->EndTask();
    }
    HandleClose(riff);
    // The index stops at the failing entry, so it both signals the failure and bounds the cleanup.
    if (i < info.count) {
        LogStop(fileName, info.readStage, stop);
        DestroyBefore(map, info, i);
        MapFree(map);
        return nullptr;
    }
    // Set only once the whole import has succeeded; a failed one leaves the mode alone. Flags of 3
    // << 24 switch it on.
    ModelSetMaterialMode((map->params.flags >> MAP_LEVEL_SHIFT) >= MAP_HIGH_LEVEL);
    return map;
}

void MapDestroy(Map* map) {
    ASSERT(map);
    ModelSetMaterialMode(false);
    const MapTypeInfo& info = MapGetTypeInfo(map->type);
    // Passing the full count destroys all layers, last entry first.
    DestroyBefore(map, info, info.count);
    MapFree(map);
}

// Expands a container by one stage and appends the result to output, which gets no bytes on
// failure. It creates no Map and does not touch the material mode.
bool MapBloat(const char16_t* fileName, uint32_t bytes, const uint8_t* data, uint32_t mapType,
              uint32_t dstStage, MsProgress* progress, TArray<uint8_t>* output,
              MapNameMapProc nameMap, uintptr_t nameMapValue) {
    ASSERTMSG(fileName, "filename");
    ASSERTMSG(bytes, "dataBytes");
    ASSERTMSG(data, "data");
    ASSERTMSG(output, "output");
    ASSERTMSG(mapType < MAP_TYPES, "mapType < MAP_TYPES");
    ASSERTMSG(dstStage < MAP_STAGES, "mapStage < MAP_STAGES");
    ASSERTMSG(mapType != MAP_TYPE_EDIT || dstStage == MAP_STAGE_RAW,
              "mapType != MAP_TYPE_EDIT || mapStage == MAP_STAGE_RAW");
    output->SetGrowChunk(BLOAT_GROWTH);
    HRiff src = ContainerTypeIsMap(bytes, data) ? RiffOpen(RIFF_OPEN_BORROW, bytes, data) : nullptr;
    if (!src) {
        LogWithName(2, u"Map '%s' is not a valid riff type", fileName);
        return false;
    }
    const MapTypeInfo& info = MapGetTypeInfo(mapType);
    BloatContext bloat;
    bloat.src = src;
    bloat.dst = RiffCreate(info.containerType);
    ASSERTMSG(bloat.dst, "dstRiff");
    bloat.mapType = mapType;
    // The source is one stage below the target: bloated reads stripped, stripped reads raw, and
    // raw reads raw.
    bloat.srcStage = dstStage ? dstStage - 1 : 0;
    bloat.dstStage = dstStage;
    bloat.state = {};
    bloat.names.SetGrowChunk(128);
    bloat.scratch.SetGrowChunk(128);
    bloat.nameMap = nameMap;
    bloat.nameMapValue = nameMapValue;
    Stop stop;
    bool ok = true;
    for (uint32_t i = 0; ok && i < info.count; ++i) {
        progress->BeginTask(1.0f / info.count);
        ok = BloatEntry(&bloat, info.entries[i], progress, &stop);
        progress->EndTask();
    }
    if (!ok)
        LogStop(fileName, bloat.srcStage, stop);
    // The shared layers are no longer needed once the last entry is written, whether or not the
    // walk succeeded.
    DestroyBloatState(&bloat.state);
    if (ok)
        RiffSave(bloat.dst, output);
    HandleClose(bloat.dst);
    HandleClose(src);
    return ok;
}

Map* MapLoadFile(const char16_t* fileName, uint32_t type, MsProgress* progress) {
    // The literal name "(null)" asks for an empty map of default size and opens no file.
    if (!StrCmp(fileName, u"(null)")) {
        Map* map = MapCreateEmpty(type, MAP_DEFAULT_SIZE, MAP_DEFAULT_SIZE, progress);
        ASSERTMSG(map, "map");
        return map;
    }
    uint32_t id = ExtractArchiveFileId(fileName);
    // At most two imports: the stored expansion, then once more after stream 1 has been rebuilt
    // from stream 0.
    for (uint32_t attempt = 1;; ++attempt) {
        if (Map* map = ImportFile(fileName, id, type, progress))
            return map;
        // A plain path has no id, hence no stored stream to expand, and fails at once.
        if (attempt == 2 || !id)
            break;
        LogWithName(1, u"Map file '%s' failed to load.  Attempting to re-bloat.", fileName);
        if (!RebloatStored(id, type))
            break;
    }
    if (!MapIsPlayback())
        LogWithName(2, u"Map '%s' failed to load", fileName);
    return nullptr;
}

// Empties output first and leaves the expanded bytes in it for the caller.
bool MapRebloatFile(uint32_t fileId, uint32_t type, uint32_t bytes, const uint8_t* data,
                    TArray<uint8_t>* output, MsProgress* progress) {
    char16_t name[FILE_ID_PATH_CHARS];
    FileIdToPath(fileId, name);
    output->Shrink(0);
    if (!MapBloat(name, bytes, data, type, MAP_STAGE_BLOAT, progress, output, nullptr, 0))
        return false;
    // Opened only after the expansion has succeeded, so a failed one leaves the existing stream 1
    // as it was.
    HFile file = FileOpenIdStream(nullptr, fileId, 1, FILE_OPEN_WRITE, nullptr);
    if (!file) {
        if (!MapIsPlayback())
            LogWithName(2, u"Map '%s' could not be opened for writing", name);
        return false;
    }
    FileWrite(file, output->Ptr(), output->Count());
    HandleClose(file);
    return true;
}

bool MapRebloatFromData(uint32_t fileId, uint32_t bytes, const uint8_t* data,
                        TArray<uint8_t>* output, MsProgressProc progressProc,
                        uintptr_t progressUser) {
    MsProgress progress(progressProc, progressUser);
    TArray<uint8_t> temporary;
    temporary.SetGrowChunk(256);
    // A caller that does not want the bytes may pass a null output; they then go to the temporary.
    return MapRebloatFile(fileId, MAP_TYPE_CLIENT, bytes, data, output ? output : &temporary,
                          &progress);
}
