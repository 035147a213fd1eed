#include "engine/gr/record/recapi.h"

#include "base/os/win32/exe/errdump/errapi.h"
#include "base/rtl/log.h"
#include "engine/gr/grfvf.h"
#include "engine/gr/grid.h"
#include "engine/gr/grmatdata.h"

#include <algorithm>
#include <cstdarg>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <iterator>
#include <map>

namespace {

constexpr uint32_t PARAM_RECORD_WORDS = 5; // a draw item's per-draw parameter records
constexpr uint32_t MAX_FIELDS = 14;

struct Field {
    uint8_t offset;
    char kind; // u decimal, i signed, x hex, f float
    const char* name;
};

struct Layout {
    const char* name;
    uint32_t bytes; // fixed size; the variable records give their fixed part
    bool variable;
    Field fields[MAX_FIELDS];
};

// Field layouts by command type; a null name marks a type that is not used.
const Layout& LayoutOf(uint32_t type) {
    static const Layout s_layouts[DDI_CMDS] = {
        {"CLEAR", DDI_CLEAR_BYTES, false, {{8, 'x', "flags"}, {12, 'x', "color"}}},
        {"CLIP_PLANES", DDI_CLIP_PLANES_BYTES, true, {{8, 'u', "now"}, {12, 'u', "count"}}},
        {"DESTROY_WINDOW", DDI_DESTROY_WINDOW_BYTES, false, {}},
        {"COPY_BACK_BUFFER", DDI_COPY_BACK_BUFFER_BYTES, false, {{8, 'i', "texture"}}},
        {"CURSOR", DDI_CURSOR_BYTES, false, {{8, 'i', "texture"}, {12, 'i', "x"}, {16, 'i', "y"}}},
        {"DESTROY_CONTEXT", DDI_DESTROY_CONTEXT_BYTES, false, {}},
        {"DISABLE_CAPS", DDI_DISABLE_CAPS_BYTES, false, {{8, 'x', "mask"}}},
        {"DEVICE_DESCRIPTION", DDI_DEVICE_DESCRIPTION_BYTES, false, {{16, 'u', "capacity"}}},
        {"GET_WINDOW", DDI_GET_WINDOW_BYTES, false, {}},
        {"HAZE",
         DDI_HAZE_BYTES,
         false,
         {{8, 'x', "color"}, {12, 'f', "near"}, {16, 'f', "far"}, {20, 'u', "now"}}},
        {"HAZE_SECONDARY",
         DDI_HAZE_SECONDARY_BYTES,
         false,
         {{8, 'f', "near"}, {12, 'f', "far"}, {16, 'u', "now"}}},
        {"WINDOW_OP", DDI_WINDOW_OP_BYTES, false, {{8, 'u', "op"}, {12, 'u', "a"}, {16, 'u', "b"}}},
        {"CREATE_CONTEXT", DDI_CREATE_CONTEXT_BYTES, false, {{8, 'u', "adapter"}}},
        {"RESET", DDI_RESET_BYTES, false, {}},
        {"PERF_OVERLAY", DDI_PERF_OVERLAY_BYTES, false, {{8, 'u', "show"}}},
        {"PRESENT", DDI_PRESENT_BYTES, false, {{8, 'u', "skip"}}},
        {"CAPTURE",
         DDI_CAPTURE_BYTES,
         false,
         {{16, 'u', "format"}, {20, 'u', "width"}, {24, 'u', "height"}}},
        {"APPLY_CHANGES", DDI_APPLY_CHANGES_BYTES, false, {{8, 'x', "mask"}}},
        {"RENDER_TARGET",
         DDI_RENDER_TARGET_BYTES,
         false,
         {{8, 'i', "texture"}, {12, 'u', "depth"}}},
        {nullptr, 0, false, {}},
        {"VIEWPORT",
         DDI_VIEWPORT_BYTES,
         false,
         {{8, 'f', "x0"}, {12, 'f', "y0"}, {16, 'f', "x1"}, {20, 'f', "y1"}, {24, 'u', "now"}}},
        {"DRAW_BATCH", DDI_DRAW_BATCH_BYTES, false, {{8, 'x', "ambient"}, {12, 'u', "total"}}},
        {"DRAW_MATERIAL", DDI_DRAW_MATERIAL_BYTES, false, {{8, 'u', "set"}, {12, 'f', "depth"}}},
        {"DRAW_DYNASET",
         DDI_DRAW_ITEM_BYTES,
         false,
         {{8, 'u', "model"},
          {12, 'u', "submodel"},
          {16, 'u', "dynaset"},
          {20, 'u', "frustum"},
          {24, 'x', "flags"},
          {28, 'x', "color"},
          {32, 'u', "sequence"},
          {36, 'x', "lights"},
          {48, 'u', "params"}}},
        {"DRAW_GEOSET",
         DDI_DRAW_ITEM_BYTES,
         false,
         {{8, 'u', "model"},
          {12, 'u', "submodel"},
          {16, 'u', "geoset"},
          {20, 'u', "frustum"},
          {24, 'x', "flags"},
          {28, 'x', "color"},
          {32, 'u', "sequence"},
          {36, 'x', "lights"},
          {48, 'u', "params"}}},
        {"DRAW_GROUP", DDI_DRAW_GROUP_BYTES, false, {{8, 'u', "shader"}, {12, 'x', "flags"}}},
        {"ADAPTER_INFO",
         DDI_ADAPTER_INFO_BYTES,
         false,
         {{8, 'u', "adapter"}, {12, 'u', "capacity"}}},
        {"DISPLAY_MODE", DDI_DISPLAY_MODE_BYTES, false, {{8, 'u', "adapter"}, {12, 'u', "mode"}}},
        {"RELEASE", DDI_RELEASE_BYTES, false, {{8, 'u', "idtype"}, {12, 'u', "id"}}},
        {"LIGHT",
         DDI_LIGHT_BYTES,
         false,
         {{8, 'u', "slot"},
          {12, 'u', "type"},
          {16, 'f', "r"},
          {20, 'f', "g"},
          {24, 'f', "b"},
          {28, 'f', "r2"},
          {32, 'f', "g2"},
          {36, 'f', "b2"},
          {40, 'f', "x"},
          {44, 'f', "y"},
          {48, 'f', "z"},
          {52, 'x', "spare"},
          {56, 'f', "far"}}},
        {"PERF_GRAPH", DDI_PERF_GRAPH_BYTES, false, {{8, 'u', "graph"}}},
        {nullptr, 0, false, {}},
        {"BUILD_SHADER", DDI_BUILD_SHADER_BYTES, false, {{8, 'u', "shader"}}},
        {"PRELOAD_TEXTURES", DDI_PRELOAD_TEXTURES_BYTES, true, {{8, 'u', "words"}}},
        {"TEXTURE_CHANGED",
         DDI_TEXTURE_CHANGED_BYTES,
         false,
         {{8, 'u', "texture"},
          {12, 'u', "left"},
          {16, 'u', "top"},
          {20, 'u', "right"},
          {24, 'u', "bottom"}}},
    };
    static const Layout s_unknown = {nullptr, 0, false, {}};
    return type < DDI_CMDS ? s_layouts[type] : s_unknown;
}

struct Context {
    DdiCallbacks callbacks;
};

struct CaptureFrame {
    const void* pixels = nullptr;
    uint32_t format = 0;
    uint32_t dims[2] = {};
    uint32_t pitch = 0;
};

// A counted batch met before: what walking it did, done again without the walk. Holding an
// id twice is holding it once, so the holds are the distinct ones.
struct CountedBatch {
    uint32_t deviceId = 0;
    std::vector<uint8_t> bytes;                        // the batch as met; empty: a free slot
    std::vector<std::pair<uint32_t, uint32_t>> counts; // type, records of it
    std::vector<std::pair<uint32_t, uint32_t>> holds;  // id type, id
    uint32_t next = 0; // the slot of the batch that came next last time, a frame's usual order
    // The core's held-id drop count when the holds were last made through its own callback:
    // while it stands, they are all still held.
    uint64_t heldAt = UINT64_MAX;
};

constexpr uint32_t COUNTED_SLOTS = 1024;            // a power of two
constexpr uint32_t COUNTED_MOST_BYTES = 256u << 10; // a larger batch is walked each time
constexpr size_t COUNTED_BUDGET = 32u << 20;        // the summaries' bytes, all slots

// A counted buffer met before: the counts walking it added and its last answer. Only buffers
// of records that do nothing but answer, count and hold are kept, and only while the holds all
// went through the core's own callback: met again while no held id was dropped, walking it
// would change nothing but the counts.
struct CountedBuffer {
    uint32_t deviceId = 0;
    std::vector<uint8_t> bytes;                        // empty: a free slot
    std::vector<std::pair<uint32_t, uint32_t>> counts; // type, records of it
    DdiResult last = DDI_OK;
    uint64_t heldAt = UINT64_MAX;
    uint64_t contexts = 0; // the recorder's context changes when it was walked
};

constexpr uint32_t COUNTED_BUFFERS = 8; // a frame hands over a few buffers, the same each time

struct Recorder {
    RecProfile profile;
    std::map<uint32_t, Context> contexts;
    std::map<uint32_t, DdiResult> answers;
    std::vector<uint32_t> resetNotices;
    CaptureFrame frame;
    bool countOnly = false;
    std::vector<RecRecord> records;
    // Records by type: counting is all a benchmark's recorder does per record, so the known
    // types skip the map.
    uint32_t counts[DDI_CMDS] = {};
    std::map<uint32_t, uint32_t> others;
    uint32_t buffers = 0;
    int window = 0; // its address is the window a GET_WINDOW answers
    // Slots by the batch's hash; the storage stays with the slot, so steady frames allocate
    // nothing.
    std::vector<CountedBatch> counted;
    uint32_t lastCounted = 0; // the slot of the batch counted last
    size_t countedBytes = 0;
    CountedBuffer buffersMet[COUNTED_BUFFERS];
    uint32_t nextBuffer = 0; // the slot a new buffer takes
    uint64_t contextChanges = 0;
};

Recorder& Rec() {
    static Recorder s_recorder;
    return s_recorder;
}

void Append(std::string* text, const char* format, ...) __attribute__((format(printf, 2, 3)));
void Append(std::string* text, const char* format, ...) {
    char buffer[128];
    va_list args;
    va_start(args, format);
    std::vsnprintf(buffer, sizeof(buffer), format, args);
    va_end(args);
    *text += buffer;
}

void AppendValue(std::string* text, const char* name, char kind, uint32_t value) {
    float f;
    switch (kind) {
    case 'x':
        Append(text, " %s=%08X", name, value);
        break;
    case 'i':
        Append(text, " %s=%d", name, int32_t(value));
        break;
    case 'f':
        MemCopy(&f, &value, 4);
        Append(text, " %s=%g", name, double(f));
        break;
    default:
        Append(text, " %s=%u", name, value);
    }
}

void CopyWords(RecRecord* record, const void* source, uint32_t count) {
    const uint8_t* bytes = static_cast<const uint8_t*>(source);
    for (uint32_t i = 0; i < count; ++i)
        record->copied.push_back(LoadU32(bytes + 4 * i));
}

// The fields of a record into words and text, the pointed-at memory into copied.
void Decode(RecRecord* record, const DdiCommand* cmd) {
    const Layout& layout = LayoutOf(record->type);
    for (uint32_t offset = DDI_HEADER_BYTES; offset + 4 <= record->bytes; offset += 4)
        record->words.push_back(DdiGetU32(cmd, offset));
    std::string& text = record->text;
    Append(&text, "d%u ", record->deviceId);
    if (!layout.name) {
        Append(&text, "UNKNOWN type=%u bytes=%u", record->type, record->bytes);
        return;
    }
    text += layout.name;
    for (const Field& field : layout.fields)
        if (field.name)
            AppendValue(&text, field.name, field.kind, DdiGetU32(cmd, field.offset));
    const bool sizeOk =
        layout.variable ? record->bytes >= layout.bytes : record->bytes == layout.bytes;
    if (!sizeOk) {
        Append(&text, " BAD-SIZE=%u", record->bytes);
        return;
    }
    switch (record->type) {
    case DDI_CMD_CLIP_PLANES: {
        const uint32_t count = DdiGetU32(cmd, 12);
        if (record->bytes != DDI_CLIP_PLANES_BYTES + 16 * count) {
            Append(&text, " BAD-SIZE=%u", record->bytes);
            return;
        }
        for (uint32_t i = 0; i < 4 * count; ++i)
            Append(&text, "%s%g", i ? " " : " planes=", double(DdiGetF32(cmd, 16 + 4 * i)));
        break;
    }
    case DDI_CMD_PRELOAD_TEXTURES: {
        const uint32_t count = DdiGetU32(cmd, 8);
        if (record->bytes != DDI_PRELOAD_TEXTURES_BYTES + 4 * count) {
            Append(&text, " BAD-SIZE=%u", record->bytes);
            return;
        }
        for (uint32_t i = 0; i < count; ++i)
            Append(&text, "%s%08X", i ? " " : " bits=", DdiGetU32(cmd, 12 + 4 * i));
        break;
    }
    case DDI_CMD_DRAW_DYNASET:
    case DDI_CMD_DRAW_GEOSET: {
        const void* params = DdiGetPtr(cmd, DDI_ITEM_PARAMS);
        const uint32_t count = DdiGetU32(cmd, DDI_ITEM_PARAM_COUNT);
        if (params)
            CopyWords(record, params, count * PARAM_RECORD_WORDS);
        for (size_t i = 0; i < record->copied.size(); ++i)
            Append(&text, "%s%08X", i ? " " : " records=", record->copied[i]);
        break;
    }
    case DDI_CMD_CREATE_CONTEXT:
        text += DdiGetPtr(cmd, 12) ? " callbacks=set" : " callbacks=null";
        break;
    default:
        break;
    }
}

// A graph's values, as many as it has series; kept as words, left out of the text (timings).
void CopyGraphValues(RecRecord* record, const DdiCommand* cmd) {
    auto found = Rec().contexts.find(record->deviceId);
    if (record->type != DDI_CMD_PERF_GRAPH || record->bytes != DDI_PERF_GRAPH_BYTES ||
        found == Rec().contexts.end())
        return;
    const char16_t* title = nullptr;
    const char16_t* const* names = nullptr;
    const char16_t* const* toggleNames = nullptr;
    const uint32_t* colors = nullptr;
    uint32_t series = 0, toggleCount = 0, toggles = 0;
    float range[2];
    found->second.callbacks.perfGraphGetInfo(DdiGetU32(cmd, 8), &title, &series, &names, &colors,
                                             range, &toggleCount, &toggleNames, &toggles);
    if (const void* values = DdiGetPtr(cmd, 12))
        CopyWords(record, values, series);
}

void SetProfileMetrics(uint32_t deviceId, const DdiCallbacks& callbacks) {
    const RecProfile& profile = Rec().profile;
    const uint32_t metrics[][2] = {{10, profile.width},        {11, profile.height},
                                   {19, profile.caps},         {23, profile.textureMaxCx},
                                   {24, profile.textureMaxCy}, {25, profile.videoMemory}};
    for (uint32_t mode = 0; mode < 3; ++mode)
        for (const auto& metric : metrics)
            callbacks.deviceSetModeMetric(deviceId, mode, metric[0], metric[1], 0);
}

DdiResult AdapterInfo(const DdiCommand* cmd) {
    const RecProfile& profile = Rec().profile;
    if (DdiGetU32(cmd, 8) != 0)
        return DDI_ERR_NO_DEVICE;
    const uint32_t capacity = DdiGetU32(cmd, 12);
    char16_t* text = static_cast<char16_t*>(DdiGetPtr(cmd, 16));
    if (text && capacity) {
        const char16_t name[] = u"Recording adapter";
        uint32_t i = 0;
        for (; i + 1 < capacity && name[i]; ++i)
            text[i] = name[i];
        text[i] = 0;
    }
    if (uint32_t* caps = static_cast<uint32_t*>(DdiGetPtr(cmd, 24)))
        *caps = profile.caps;
    if (uint32_t* memory = static_cast<uint32_t*>(DdiGetPtr(cmd, 32)))
        *memory = profile.videoMemory;
    return DDI_OK;
}

DdiResult DisplayMode(const DdiCommand* cmd) {
    const std::vector<uint32_t>& modes = Rec().profile.modes;
    const uint32_t index = DdiGetU32(cmd, 12);
    if (DdiGetU32(cmd, 8) != 0)
        return DDI_ERR_NO_DEVICE;
    if (index >= modes.size() / 4)
        return DDI_ERR_NO_MODE;
    for (uint32_t i = 0; i < 4; ++i)
        *static_cast<uint32_t*>(DdiGetPtr(cmd, 16 + 8 * i)) = modes[4 * index + i];
    return DDI_OK;
}

void Capture(const DdiCommand* cmd) {
    const CaptureFrame& frame = Rec().frame;
    auto proc = reinterpret_cast<DdiCaptureProc>(DdiGetPtr(cmd, 8));
    const uint32_t destDims[2] = {DdiGetU32(cmd, 20), DdiGetU32(cmd, 24)};
    proc(DdiGetPtr(cmd, 28), DdiGetU32(cmd, 16), destDims, frame.pixels, frame.format, frame.dims,
         frame.pitch);
}

// What a back end does with one record outside a batch; the answer before scripting.
DdiResult Perform(Recorder& rec, uint32_t deviceId, const DdiCommand* cmd) {
    const uint32_t type = DdiGetType(cmd);
    if (type == DDI_CMD_ADAPTER_INFO)
        return AdapterInfo(cmd);
    if (type == DDI_CMD_DISPLAY_MODE)
        return DisplayMode(cmd);
    if (!LayoutOf(type).name)
        return DDI_ERR_UNKNOWN;
    if (type == DDI_CMD_CREATE_CONTEXT) {
        const DdiCallbacks* table = static_cast<const DdiCallbacks*>(DdiGetPtr(cmd, 12));
        if (!table)
            return DDI_ERR_FAILED;
        rec.contexts[deviceId].callbacks = *table;
        ++rec.contextChanges;
        SetProfileMetrics(deviceId, *table);
        return DDI_OK;
    }
    auto found = rec.contexts.find(deviceId);
    if (found == rec.contexts.end())
        return DDI_ERR_NO_DEVICE;
    const DdiCallbacks& callbacks = found->second.callbacks;
    switch (type) {
    case DDI_CMD_DESTROY_CONTEXT:
        rec.contexts.erase(found);
        ++rec.contextChanges;
        return DDI_OK;
    case DDI_CMD_DRAW_MATERIAL:
    case DDI_CMD_DRAW_DYNASET:
    case DDI_CMD_DRAW_GEOSET:
    case DDI_CMD_DRAW_GROUP:
        LogMsgA(2, "Encountered draw command outside of draw batch");
        return DDI_OK;
    case DDI_CMD_GET_WINDOW:
        *static_cast<void**>(DdiGetPtr(cmd, 8)) = &rec.window;
        return DDI_OK;
    case DDI_CMD_CAPTURE:
        Capture(cmd);
        return DDI_OK;
    case DDI_CMD_RELEASE:
        switch (DdiGetU32(cmd, 8)) {
        case DDI_ID_GEOSET:
        case DDI_ID_PERF_GRAPH:
        case DDI_ID_SHADER:
        case DDI_ID_TEXTURE:
            return DDI_OK;
        default:
            FATAL("No valid case for switch variable 'cmd.type'");
        }
    case DDI_CMD_PERF_GRAPH:
        callbacks.idHeld(deviceId, DDI_ID_PERF_GRAPH, DdiGetU32(cmd, 8));
        return DDI_OK;
    case DDI_CMD_COPY_BACK_BUFFER:
    case DDI_CMD_CURSOR:
    case DDI_CMD_RENDER_TARGET:
        if (DdiGetU32(cmd, 8) != DDI_INVALID_ID)
            callbacks.idHeld(deviceId, DDI_ID_TEXTURE, DdiGetU32(cmd, 8));
        return DDI_OK;
    case DDI_CMD_BUILD_SHADER:
        callbacks.idHeld(deviceId, DDI_ID_SHADER, DdiGetU32(cmd, 8));
        return DDI_OK;
    default:
        return DDI_OK;
    }
}

inline DdiResult Scripted(const Recorder& rec, uint32_t type, DdiResult answer) {
    const auto& answers = rec.answers;
    if (answers.empty())
        return answer;
    auto found = answers.find(type);
    return found == answers.end() ? answer : found->second;
}

__attribute__((noinline)) void Keep(Recorder& rec, uint32_t deviceId, const DdiCommand* cmd,
                                    DdiResult result);

// Counting is all a benchmark's recorder does per command: it stays in line.
inline DdiResult Note(Recorder& rec, uint32_t deviceId, const DdiCommand* cmd, DdiResult result) {
    const uint32_t type = DdiGetType(cmd);
    if (type < DDI_CMDS)
        ++rec.counts[type];
    else
        ++rec.others[type];
    if (!rec.countOnly)
        Keep(rec, deviceId, cmd, result);
    return result;
}

void Keep(Recorder& rec, uint32_t deviceId, const DdiCommand* cmd, DdiResult result) {
    const uint32_t type = DdiGetType(cmd);
    RecRecord record{deviceId, type, DdiGetBytes(cmd), result, {}, {}, {}};
    Decode(&record, cmd);
    CopyGraphValues(&record, cmd);
    Append(&record.text, " -> %u", result);
    rec.records.push_back(std::move(record));
}

// Asks a dynamic set for its vertices as a back end does, into buffers of the recorder's own;
// the line gains the counts and the record keeps the words written.
void FillDynaset(const DdiCallbacks& callbacks, const DdiCommand* item, RecRecord* record) {
    const uint32_t id = DdiGetU32(item, DDI_ITEM_SOURCE);
    const uint32_t format = callbacks.dynasetGetFormat(id);
    const uint32_t indexCount = callbacks.dynasetGetIndexCount(id);
    const uint32_t vertexCount = callbacks.dynasetGetVertexCount(id);
    std::vector<uint32_t> vertices(size_t(vertexCount) * GrFvfVertexBytes(format) / 4);
    std::vector<uint16_t> indices(indexCount);
    uint32_t transformed = 0;
    // The draw's transform list is the submodel's group matrices, as the 3-D back end hands it;
    // an item written by hand without a model gets none.
    const GrMatrix* transforms = nullptr;
    const uint32_t modelId = DdiGetU32(item, DDI_ITEM_MODEL);
    if (IGrIdMgr(DDI_ID_MODEL)->Contains(modelId))
        callbacks.modelGetSubmodelTransform(modelId, DdiGetU32(item, DDI_ITEM_SUBMODEL),
                                            &transforms);
    callbacks.dynasetFill(vertexCount, vertices.data(), format, indexCount,
                          indexCount ? indices.data() : nullptr, id,
                          DdiGetU32(item, DDI_ITEM_FRUSTUM), transforms, &transformed,
                          DdiGetU32(item, DDI_ITEM_FLAGS));
    record->copied.insert(record->copied.end(), vertices.begin(), vertices.end());
    record->copied.insert(record->copied.end(), indices.begin(), indices.end());
    const size_t arrow = record->text.rfind(" -> ");
    char fill[80];
    std::snprintf(fill, sizeof(fill), " fill=%08X/%u/%u/%u", format, vertexCount, indexCount,
                  transformed);
    record->text.insert(arrow, fill);
}

// Reads a geoset and the item's camera as a back end does when it first draws them; the line
// gains the mesh's shape and the eye.
void ReadGeoset(const DdiCallbacks& callbacks, const DdiCommand* item, RecRecord* record) {
    const uint32_t id = DdiGetU32(item, DDI_ITEM_SOURCE);
    uint32_t indexCount = 0, active = 0, vertexCount = 0, format = 0;
    const uint16_t* indices = nullptr;
    const void* vertices = nullptr;
    callbacks.geosetGetIndices(id, &indexCount, &indices, &active);
    callbacks.geosetGetVertices(id, &vertexCount, &vertices, &format);
    float view[16], projection[16], eye[3];
    callbacks.frustumGetMatrices(DdiGetU32(item, DDI_ITEM_FRUSTUM), view, projection, eye);
    for (uint32_t i = 0; i < indexCount; ++i)
        record->copied.push_back(indices[i]);
    const size_t arrow = record->text.rfind(" -> ");
    char mesh[120];
    std::snprintf(mesh, sizeof(mesh), " mesh=%08X/%u/%u/%u eye=%g,%g,%g", format, vertexCount,
                  indexCount, active, double(eye[0]), double(eye[1]), double(eye[2]));
    record->text.insert(arrow, mesh);
}

// Reads the item's placement as a back end does: its group matrices in device layout (slot
// 41) and its depth rows (slot 39); the line gains the group count and the first translation.
void ReadPlacement(const DdiCallbacks& callbacks, const DdiCommand* item, RecRecord* record) {
    const uint32_t modelId = DdiGetU32(item, DDI_ITEM_MODEL);
    const uint32_t submodel = DdiGetU32(item, DDI_ITEM_SUBMODEL);
    uint32_t groups = 0;
    const float(*matrices)[16] = nullptr;
    callbacks.modelGetSubmodelData(modelId, submodel, &groups, &matrices);
    const float(*rows)[4] = nullptr;
    const uint32_t depthRows = callbacks.frustumGetModelPlanes(DdiGetU32(item, DDI_ITEM_FRUSTUM),
                                                               modelId, submodel, &rows);
    char text[120];
    std::snprintf(text, sizeof(text), " groups=%u/%u at=%g,%g,%g", groups, depthRows,
                  groups ? double(matrices[0][12]) : 0.0, groups ? double(matrices[0][13]) : 0.0,
                  groups ? double(matrices[0][14]) : 0.0);
    record->text.insert(record->text.rfind(" -> "), text);
}

// Inserts text before the record line's answer.
void InsertBeforeAnswer(RecRecord* record, const std::string& text) {
    record->text.insert(record->text.rfind(" -> "), text);
}

// Builds the group's shader as a back end does: asks whether it is precompiled (and then for
// its program chunk), then for its passes one by one with the profile's stage room until the
// last. The line gains the pass sizes; the record keeps every stage word.
void BuildShader(const DdiCallbacks& callbacks, uint32_t shaderId, uint32_t stageRoom,
                 RecRecord* record) {
    std::string text;
    const uint32_t binary = callbacks.materialShaderIsBinary(shaderId);
    Append(&text, " binary=%u", binary);
    if (binary) {
        uint32_t flags = 0, count = 0;
        const uint32_t* transforms = nullptr;
        const void* chunk = callbacks.materialShaderGetBinary(shaderId, OMAT_CHUNK_DX9S, &flags,
                                                              &count, &transforms);
        Append(&text, " dx9s=%s", chunk ? "yes" : "no");
    }
    constexpr uint32_t MAX_PASSES = 16;
    std::vector<uint32_t> rooms(MAX_PASSES, stageRoom < 2 ? 2 : stageRoom);
    std::vector<DdiStageDef> stages(rooms[0]);
    text += " passes=";
    for (uint32_t pass = 0; pass < MAX_PASSES; ++pass) {
        uint32_t flags = 0, last = 0;
        const uint32_t answer = callbacks.materialShaderGetPass(shaderId, pass, rooms.data(),
                                                                stages.data(), &flags, &last);
        Append(&text, "%s%u%s", pass ? "," : "", rooms[pass], answer ? "" : "!");
        for (uint32_t i = 0; i < rooms[pass]; ++i) {
            const DdiStageDef& r = stages[i];
            record->copied.insert(record->copied.end(),
                                  {r.argFlags, r.colorOp, r.alphaOp, r.texFlags,
                                   uint32_t(r.texLayer), uint32_t(r.texArray),
                                   uint32_t(r.texTransform), r.pixelProgram, r.vertexProgram});
        }
        if (last || !answer)
            break;
    }
    InsertBeforeAnswer(record, text);
}

// Reads a material's texture ids as a back end does and holds each texture.
void ReadTextures(const DdiCallbacks& callbacks, uint32_t deviceId, uint32_t setId,
                  RecRecord* record) {
    uint32_t count = 0;
    const uint32_t* ids = nullptr;
    callbacks.materialGetTextures(setId, &count, &ids);
    std::string text = " textures=";
    for (uint32_t i = 0; i < count; ++i) {
        Append(&text, "%s%u", i ? "," : "", ids[i]);
        if (callbacks.textureIdValid(ids[i]))
            callbacks.idHeld(deviceId, DDI_ID_TEXTURE, ids[i]);
    }
    InsertBeforeAnswer(record, text);
}

// What an item of a batch has the device hold: a group's shader, a geoset item's geometry.
inline bool HoldOf(const DdiCommand* cmd, uint32_t type, std::pair<uint32_t, uint32_t>* hold) {
    if (type == DDI_CMD_DRAW_GROUP && DdiGetU32(cmd, 8) != DDI_INVALID_ID) {
        *hold = {DDI_ID_SHADER, DdiGetU32(cmd, 8)};
        return true;
    }
    if (type == DDI_CMD_DRAW_GEOSET) {
        *hold = {DDI_ID_GEOSET, DdiGetU32(cmd, DDI_ITEM_SOURCE)};
        return true;
    }
    return false;
}

inline void Hold(uint32_t deviceId, const DdiCallbacks* callbacks, const DdiCommand* cmd,
                 uint32_t type) {
    std::pair<uint32_t, uint32_t> hold;
    if (callbacks && HoldOf(cmd, type, &hold))
        callbacks->idHeld(deviceId, hold.first, hold.second);
}

// Adds a record of a batch being walked to the batch's summary: its count and its hold.
void Summarize(CountedBatch* summary, const DdiCommand* cmd, uint32_t type) {
    auto& counts = summary->counts;
    auto counted = std::find_if(counts.begin(), counts.end(),
                                [type](const auto& entry) { return entry.first == type; });
    if (counted == counts.end())
        counts.push_back({type, 1});
    else
        ++counted->second;
    std::pair<uint32_t, uint32_t> hold;
    if (HoldOf(cmd, type, &hold))
        summary->holds.push_back(hold);
}

// The batch of a recorder that only counts and answers nothing scripted: the holds and the
// counts, in a loop of its own so that it stays small (a benchmark's frame runs it for every
// item drawn). The same walk makes a batch's summary when one is given.
__attribute__((noinline)) void CountBatch(Recorder& rec, uint32_t deviceId,
                                          const DdiCallbacks* callbacks, const DdiCommand* batch,
                                          uint32_t total, CountedBatch* summary) {
    uint32_t* const counts = rec.counts;
    uint32_t offset = DDI_DRAW_BATCH_BYTES;
    while (offset + DDI_HEADER_BYTES <= total) {
        const DdiCommand* cmd = DdiAdvance(batch, offset);
        const uint32_t bytes = DdiGetBytes(cmd);
        if (bytes < DDI_HEADER_BYTES || offset + bytes > total)
            break;
        const uint32_t type = DdiGetType(cmd);
        Hold(deviceId, callbacks, cmd, type);
        // Noting is counting here, with the known types' counts at hand across the holds.
        if (type < DDI_CMDS)
            ++counts[type];
        else
            ++rec.others[type];
        if (summary)
            Summarize(summary, cmd, type);
        offset += bytes;
    }
}

uint64_t BatchHash(uint32_t deviceId, const uint8_t* bytes, uint32_t total) {
    uint64_t hash = 0x9E3779B97F4A7C15ull ^ deviceId;
    uint32_t i = 0;
    for (; i + 8 <= total; i += 8) {
        uint64_t word;
        MemCopy(&word, bytes + i, 8);
        hash = (hash ^ word) * 0x100000001B3ull;
        hash ^= hash >> 29;
    }
    for (; i < total; ++i)
        hash = (hash ^ bytes[i]) * 0x100000001B3ull;
    return hash;
}

bool SameBatch(const CountedBatch& slot, uint32_t deviceId, const uint8_t* bytes, uint32_t total) {
    return slot.deviceId == deviceId && slot.bytes.size() == total &&
           std::memcmp(slot.bytes.data(), bytes, total) == 0;
}

// Notes when a summary's holds were made, if the core keeps them.
void NoteHeld(CountedBatch* slot, const DdiCallbacks* callbacks) {
    slot->heldAt = callbacks && callbacks->idHeld == DdiIdHeld ? IGrIdHeldDrops() : UINT64_MAX;
}

// Counts and holds a summarized batch as walking it does.
void Resume(Recorder& rec, uint32_t deviceId, const DdiCallbacks* callbacks, CountedBatch* slot) {
    for (const auto& [type, records] : slot->counts) {
        if (type < DDI_CMDS)
            rec.counts[type] += records;
        else
            rec.others[type] += records;
    }
    if (!callbacks || (callbacks->idHeld == DdiIdHeld && slot->heldAt == IGrIdHeldDrops()))
        return;
    for (const auto& [idType, id] : slot->holds)
        callbacks->idHeld(deviceId, idType, id);
    NoteHeld(slot, callbacks);
}

// A counted batch: summed from its summary when it was met before (the batch that followed
// the last one is tried first, then its hash's slot), else walked and summarized into that
// slot.
void CountBatchOnce(Recorder& rec, uint32_t deviceId, const DdiCallbacks* callbacks,
                    const DdiCommand* batch, uint32_t total) {
    const uint8_t* bytes = reinterpret_cast<const uint8_t*>(batch);
    if (total > COUNTED_MOST_BYTES) {
        CountBatch(rec, deviceId, callbacks, batch, total, nullptr);
        return;
    }
    if (rec.counted.empty())
        rec.counted.resize(COUNTED_SLOTS);
    CountedBatch& last = rec.counted[rec.lastCounted];
    uint32_t slot = last.next;
    bool met = SameBatch(rec.counted[slot], deviceId, bytes, total);
    if (!met) {
        slot = uint32_t(BatchHash(deviceId, bytes, total) & (COUNTED_SLOTS - 1));
        last.next = slot;
        met = SameBatch(rec.counted[slot], deviceId, bytes, total);
    }
    rec.lastCounted = slot;
    CountedBatch& summary = rec.counted[slot];
    if (met) {
        Resume(rec, deviceId, callbacks, &summary);
        return;
    }
    if (rec.countedBytes - summary.bytes.size() + total > COUNTED_BUDGET) {
        CountBatch(rec, deviceId, callbacks, batch, total, nullptr);
        return;
    }
    rec.countedBytes += total - summary.bytes.size();
    summary.deviceId = deviceId;
    summary.bytes.assign(bytes, bytes + total);
    summary.counts.clear();
    summary.holds.clear();
    CountBatch(rec, deviceId, callbacks, batch, total, &summary);
    auto& holds = summary.holds;
    std::sort(holds.begin(), holds.end());
    holds.erase(std::unique(holds.begin(), holds.end()), holds.end());
    NoteHeld(&summary, callbacks);
}

// The nested records of a batch: the group and material in force apply to each item.
void PerformBatch(Recorder& rec, uint32_t deviceId, const DdiCallbacks* callbacks,
                  const DdiCommand* batch, uint32_t total) {
    if (rec.countOnly && rec.answers.empty()) {
        CountBatchOnce(rec, deviceId, callbacks, batch, total);
        return;
    }
    uint32_t offset = DDI_DRAW_BATCH_BYTES;
    while (offset + DDI_HEADER_BYTES <= total) {
        const DdiCommand* cmd = DdiAdvance(batch, offset);
        const uint32_t bytes = DdiGetBytes(cmd);
        if (bytes < DDI_HEADER_BYTES || offset + bytes > total)
            break;
        const uint32_t type = DdiGetType(cmd);
        Hold(deviceId, callbacks, cmd, type);
        Note(rec, deviceId, cmd, Scripted(rec, type, DDI_OK));
        if (rec.countOnly) {
            offset += bytes; // nothing is read back for a record that is only counted
            continue;
        }
        if (callbacks && type == DDI_CMD_DRAW_DYNASET)
            FillDynaset(*callbacks, cmd, &rec.records.back());
        if (callbacks && type == DDI_CMD_DRAW_GEOSET)
            ReadGeoset(*callbacks, cmd, &rec.records.back());
        const bool item = type == DDI_CMD_DRAW_GEOSET || type == DDI_CMD_DRAW_DYNASET;
        if (callbacks && item && IGrIdMgr(DDI_ID_MODEL)->Contains(DdiGetU32(cmd, DDI_ITEM_MODEL)))
            ReadPlacement(*callbacks, cmd, &rec.records.back());
        // Ids without an object come from records written by hand; only real ones are read.
        const uint32_t id = DdiGetU32(cmd, 8);
        if (callbacks && type == DDI_CMD_DRAW_GROUP && IGrIdMgr(DDI_ID_SHADER)->Contains(id))
            BuildShader(*callbacks, id, rec.profile.stageRoom, &rec.records.back());
        if (callbacks && type == DDI_CMD_DRAW_MATERIAL && IGrIdMgr(DDI_ID_MATERIAL)->Contains(id))
            ReadTextures(*callbacks, deviceId, id, &rec.records.back());
        offset += bytes;
    }
}

// Records whose back-end work is answering, counting and holding ids; a buffer of other
// records (contexts, captures, releases, questions) is always walked.
bool Countable(uint32_t type) {
    switch (type) {
    case DDI_CMD_CLEAR:
    case DDI_CMD_CLIP_PLANES:
    case DDI_CMD_COPY_BACK_BUFFER:
    case DDI_CMD_CURSOR:
    case DDI_CMD_HAZE:
    case DDI_CMD_HAZE_SECONDARY:
    case DDI_CMD_PRESENT:
    case DDI_CMD_APPLY_CHANGES:
    case DDI_CMD_RENDER_TARGET:
    case DDI_CMD_VIEWPORT:
    case DDI_CMD_DRAW_BATCH:
    case DDI_CMD_LIGHT:
    case DDI_CMD_PERF_GRAPH:
    case DDI_CMD_PRELOAD_TEXTURES:
        return true;
    default:
        return false;
    }
}

const DdiCallbacks* CallbacksOf(const Recorder& rec, uint32_t deviceId) {
    auto found = rec.contexts.find(deviceId);
    return found == rec.contexts.end() ? nullptr : &found->second.callbacks;
}

// A buffer of a recorder that only counts, answers nothing scripted and has no reset to tell:
// one met before with its holds still standing adds its counts without the walk.
bool SumBufferMet(Recorder& rec, uint32_t deviceId, uint32_t bytes, const DdiCommand* first,
                  DdiResult* last) {
    const DdiCallbacks* callbacks = CallbacksOf(rec, deviceId);
    if (!callbacks || callbacks->idHeld != DdiIdHeld)
        return false;
    for (const CountedBuffer& met : rec.buffersMet) {
        if (met.deviceId != deviceId || met.bytes.size() != bytes || !bytes ||
            met.heldAt != IGrIdHeldDrops() || met.contexts != rec.contextChanges ||
            std::memcmp(met.bytes.data(), first, bytes) != 0)
            continue;
        for (const auto& [type, records] : met.counts)
            rec.counts[type] += records;
        *last = met.last;
        return true;
    }
    return false;
}

// Keeps a walked buffer's counts for the next time it is met.
void KeepBufferMet(Recorder& rec, uint32_t deviceId, uint32_t bytes, const DdiCommand* first,
                   const uint32_t* countsBefore, DdiResult last) {
    const DdiCallbacks* callbacks = CallbacksOf(rec, deviceId);
    if (!callbacks || callbacks->idHeld != DdiIdHeld || bytes > COUNTED_MOST_BYTES)
        return;
    CountedBuffer& slot = rec.buffersMet[rec.nextBuffer];
    rec.nextBuffer = (rec.nextBuffer + 1) % COUNTED_BUFFERS;
    slot.deviceId = deviceId;
    const uint8_t* data = reinterpret_cast<const uint8_t*>(first);
    slot.bytes.assign(data, data + bytes);
    slot.counts.clear();
    for (uint32_t type = 0; type < DDI_CMDS; ++type)
        if (rec.counts[type] != countsBefore[type])
            slot.counts.push_back({type, rec.counts[type] - countsBefore[type]});
    slot.last = last;
    slot.heldAt = IGrIdHeldDrops();
    slot.contexts = rec.contextChanges;
}

} // namespace

void RecStart(const RecProfile& profile) {
    Recorder& rec = Rec();
    rec = Recorder();
    rec.profile = profile;
    IGrDdiSetInterface1(RecExecute);
}

void RecStop() {
    IGrDdiSetInterface1(nullptr);
    Rec() = Recorder();
}

DdiResult RecExecute(uint32_t deviceId, uint32_t bytes, const DdiCommand* first) {
    Recorder& rec = Rec();
    ++rec.buffers;
    for (auto it = rec.resetNotices.begin(); it != rec.resetNotices.end(); ++it) {
        auto found = rec.contexts.find(*it);
        if (*it != deviceId || found == rec.contexts.end())
            continue;
        // A real back end, once the device is back, reports the reset and re-applies everything.
        const DdiCallbacks& callbacks = found->second.callbacks;
        callbacks.deviceResetNotice(deviceId);
        uint32_t mode = 0;
        if (callbacks.deviceGetMode(deviceId, &mode))
            callbacks.deviceSetMode(deviceId, mode, 1);
        rec.resetNotices.erase(it);
        break;
    }
    const bool summing = rec.countOnly && rec.answers.empty() && rec.resetNotices.empty();
    DdiResult last = DDI_OK;
    if (summing && SumBufferMet(rec, deviceId, bytes, first, &last))
        return last;
    uint32_t countsBefore[DDI_CMDS];
    if (summing)
        std::copy(std::begin(rec.counts), std::end(rec.counts), countsBefore);
    bool countable = summing;
    uint32_t offset = 0;
    while (offset + DDI_HEADER_BYTES <= bytes) {
        const DdiCommand* cmd = DdiAdvance(first, offset);
        const uint32_t size = DdiGetBytes(cmd);
        if (size < DDI_HEADER_BYTES || offset + size > bytes)
            break;
        const uint32_t type = DdiGetType(cmd);
        countable = countable && Countable(type);
        DdiResult result;
        uint32_t step = size;
        if (type == DDI_CMD_DRAW_BATCH) {
            const uint32_t total = DdiGetU32(cmd, 12);
            auto found = rec.contexts.find(deviceId);
            const DdiCallbacks* callbacks =
                found == rec.contexts.end() ? nullptr : &found->second.callbacks;
            result = Note(rec, deviceId, cmd,
                          Scripted(rec, type, callbacks ? DDI_OK : DDI_ERR_NO_DEVICE));
            if (total >= DDI_DRAW_BATCH_BYTES && offset + total <= bytes) {
                PerformBatch(rec, deviceId, callbacks, cmd, total);
                step = total;
            }
        } else {
            result = Note(rec, deviceId, cmd, Scripted(rec, type, Perform(rec, deviceId, cmd)));
        }
        last = (result == DDI_ERR_LOST || result == DDI_ERR_DRIVER) ? DDI_OK : result;
        offset += step;
    }
    // A buffer cut short (a record's size past its end) is walked again each time.
    if (countable && offset == bytes)
        KeepBufferMet(rec, deviceId, bytes, first, countsBefore, last);
    return last;
}

void RecSetAnswer(uint32_t type, DdiResult answer) {
    Rec().answers[type] = answer;
}

void RecClearAnswers() {
    Rec().answers.clear();
}

void RecScriptResetNotice(uint32_t deviceId) {
    Rec().resetNotices.push_back(deviceId);
}

void RecSetCaptureFrame(const void* pixels, uint32_t format, uint32_t width, uint32_t height,
                        uint32_t pitch) {
    CaptureFrame& frame = Rec().frame;
    frame.pixels = pixels;
    frame.format = format;
    frame.dims[0] = width;
    frame.dims[1] = height;
    frame.pitch = pitch;
}

void RecSetCountOnly(bool on) {
    Rec().countOnly = on;
}

const std::vector<RecRecord>& RecRecords() {
    return Rec().records;
}

std::string RecText() {
    std::string text;
    for (const RecRecord& record : Rec().records)
        text += record.text + "\n";
    return text;
}

uint32_t RecCount(uint32_t type) {
    const Recorder& rec = Rec();
    if (type < DDI_CMDS)
        return rec.counts[type];
    auto found = rec.others.find(type);
    return found == rec.others.end() ? 0 : found->second;
}

uint32_t RecBufferCount() {
    return Rec().buffers;
}

void RecClear() {
    Recorder& rec = Rec();
    rec.records.clear();
    std::fill(std::begin(rec.counts), std::end(rec.counts), 0);
    rec.others.clear();
    rec.buffers = 0;
}

bool RecHasContext(uint32_t deviceId) {
    return Rec().contexts.count(deviceId) != 0;
}
