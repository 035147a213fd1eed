// The interface between the graphics core and its back ends: command records, result codes,
// the back-end entries and the 44-slot callback table. The core never calls the 3-D interface:
// it writes records into the device's queues and hands them over at a flush.
//
// Records are an in-process format: every field is little-endian and read and written through
// the byte helpers; pointer fields are native 8-byte pointers copied with MemCopy, and every
// record stays 4-byte aligned, so a pointer field may sit at any multiple of 4. Each record
// starts with {u32 byte count, u32 type}; a walker advances by the byte count (by the total at
// offset 12 for a draw batch) and stops when the next step would reach or pass the end.
#pragma once

#include <cstdint>

#include "base/rtl/bytes.h"
#include "base/rtl/mem.h"

struct DdiCommand; // opaque: a record's bytes, read through the helpers below
struct GrMatrix;

using DdiResult = uint32_t;

constexpr DdiResult DDI_OK = 0;
constexpr DdiResult DDI_ERR_LOST = 2;   // device lost, command skipped; counts as success
constexpr DdiResult DDI_ERR_DRIVER = 3; // driver failed inside a batch; counts as success
constexpr DdiResult DDI_ERR_NO_DEVICE = 4;
constexpr DdiResult DDI_ERR_NO_DIRECT3D = 5;
constexpr DdiResult DDI_ERR_NO_MODE = 6;
constexpr DdiResult DDI_ERR_FAILED = 7;
constexpr DdiResult DDI_ERR_UNKNOWN = 9;

// Interface ids of the back ends.
constexpr uint32_t DDI_INTERFACE_DX9 = 1;
constexpr uint32_t DDI_INTERFACE_NULL = 2;

constexpr uint32_t GR_QUEUES = 3; // 0 releases, 1 resource updates, 2 frame commands
constexpr uint32_t GR_QUEUE_RELEASE = 0;
constexpr uint32_t GR_QUEUE_RESOURCE = 1;
constexpr uint32_t GR_QUEUE_FRAME = 2;

constexpr uint32_t DDI_IDS = 11;
constexpr uint32_t DDI_INVALID_ID = 0xFFFFFFFF;

// Id types.
constexpr uint32_t DDI_ID_MATERIAL = 0;
constexpr uint32_t DDI_ID_DEVICE = 1;
constexpr uint32_t DDI_ID_DYNASET = 2;
constexpr uint32_t DDI_ID_FRUSTUM = 3;
constexpr uint32_t DDI_ID_GEOSET = 4;
constexpr uint32_t DDI_ID_MODEL = 5;
constexpr uint32_t DDI_ID_PERF_GRAPH = 6;
constexpr uint32_t DDI_ID_SHADER = 7;
constexpr uint32_t DDI_ID_PIXEL_PROGRAM = 8;
constexpr uint32_t DDI_ID_VERTEX_PROGRAM = 9;
constexpr uint32_t DDI_ID_TEXTURE = 10;

// Command types.
constexpr uint32_t DDI_CMD_CLEAR = 0;
constexpr uint32_t DDI_CMD_CLIP_PLANES = 1;
constexpr uint32_t DDI_CMD_DESTROY_WINDOW = 2;
constexpr uint32_t DDI_CMD_COPY_BACK_BUFFER = 3;
constexpr uint32_t DDI_CMD_CURSOR = 4;
constexpr uint32_t DDI_CMD_DESTROY_CONTEXT = 5;
constexpr uint32_t DDI_CMD_DISABLE_CAPS = 6;
constexpr uint32_t DDI_CMD_DEVICE_DESCRIPTION = 7;
constexpr uint32_t DDI_CMD_GET_WINDOW = 8;
constexpr uint32_t DDI_CMD_HAZE = 9;
constexpr uint32_t DDI_CMD_HAZE_SECONDARY = 10;
constexpr uint32_t DDI_CMD_WINDOW_OP = 11;
constexpr uint32_t DDI_CMD_CREATE_CONTEXT = 12;
constexpr uint32_t DDI_CMD_RESET = 13;
constexpr uint32_t DDI_CMD_PERF_OVERLAY = 14;
constexpr uint32_t DDI_CMD_PRESENT = 15;
constexpr uint32_t DDI_CMD_CAPTURE = 16;
constexpr uint32_t DDI_CMD_APPLY_CHANGES = 17;
constexpr uint32_t DDI_CMD_RENDER_TARGET = 18;
constexpr uint32_t DDI_CMD_VIEWPORT = 20;
constexpr uint32_t DDI_CMD_DRAW_BATCH = 21;
constexpr uint32_t DDI_CMD_DRAW_MATERIAL = 22;
constexpr uint32_t DDI_CMD_DRAW_DYNASET = 23;
constexpr uint32_t DDI_CMD_DRAW_GEOSET = 24;
constexpr uint32_t DDI_CMD_DRAW_GROUP = 25;
constexpr uint32_t DDI_CMD_ADAPTER_INFO = 26;
constexpr uint32_t DDI_CMD_DISPLAY_MODE = 27;
constexpr uint32_t DDI_CMD_RELEASE = 28;
constexpr uint32_t DDI_CMD_LIGHT = 29;
constexpr uint32_t DDI_CMD_PERF_GRAPH = 30;
constexpr uint32_t DDI_CMD_BUILD_SHADER = 32;
constexpr uint32_t DDI_CMD_PRELOAD_TEXTURES = 33;
constexpr uint32_t DDI_CMD_TEXTURE_CHANGED = 34;
constexpr uint32_t DDI_CMDS = 35;

// Record sizes in bytes; the variable ones give their fixed part. Records with pointer fields
// are longer than four bytes per field because pointers take eight.
constexpr uint32_t DDI_HEADER_BYTES = 8;
constexpr uint32_t DDI_CLEAR_BYTES = 16;
constexpr uint32_t DDI_CLIP_PLANES_BYTES = 16; // + 16 per plane
constexpr uint32_t DDI_DESTROY_WINDOW_BYTES = 8;
constexpr uint32_t DDI_COPY_BACK_BUFFER_BYTES = 12;
constexpr uint32_t DDI_CURSOR_BYTES = 20;
constexpr uint32_t DDI_DESTROY_CONTEXT_BYTES = 8;
constexpr uint32_t DDI_DISABLE_CAPS_BYTES = 12;
constexpr uint32_t DDI_DEVICE_DESCRIPTION_BYTES = 28; // 8 ptr, 16 capacity, 20 ptr
constexpr uint32_t DDI_GET_WINDOW_BYTES = 16;         // 8 ptr
constexpr uint32_t DDI_HAZE_BYTES = 24;
constexpr uint32_t DDI_HAZE_SECONDARY_BYTES = 20;
constexpr uint32_t DDI_WINDOW_OP_BYTES = 20;
constexpr uint32_t DDI_CREATE_CONTEXT_BYTES = 20; // 8 adapter, 12 ptr
constexpr uint32_t DDI_RESET_BYTES = 8;
constexpr uint32_t DDI_PERF_OVERLAY_BYTES = 12;
constexpr uint32_t DDI_PRESENT_BYTES = 12;
constexpr uint32_t DDI_CAPTURE_BYTES = 36; // 8 ptr, 16 format, 20 width, 24 height, 28 ptr
constexpr uint32_t DDI_APPLY_CHANGES_BYTES = 12;
constexpr uint32_t DDI_RENDER_TARGET_BYTES = 16;
constexpr uint32_t DDI_VIEWPORT_BYTES = 28;
constexpr uint32_t DDI_DRAW_BATCH_BYTES = 16;
constexpr uint32_t DDI_DRAW_MATERIAL_BYTES = 16;
constexpr uint32_t DDI_DRAW_ITEM_BYTES = 52; // 40 ptr, 48 count
constexpr uint32_t DDI_DRAW_GROUP_BYTES = 16;
constexpr uint32_t DDI_ADAPTER_INFO_BYTES = 40; // 8, 12, 16 ptr, 24 ptr, 32 ptr
constexpr uint32_t DDI_DISPLAY_MODE_BYTES = 48; // 8, 12, 16/24/32/40 ptrs
constexpr uint32_t DDI_RELEASE_BYTES = 16;
constexpr uint32_t DDI_LIGHT_BYTES = 60;
constexpr uint32_t DDI_PERF_GRAPH_BYTES = 20; // 8 id, 12 ptr
constexpr uint32_t DDI_BUILD_SHADER_BYTES = 12;
constexpr uint32_t DDI_PRELOAD_TEXTURES_BYTES = 12; // + 4 per word
constexpr uint32_t DDI_TEXTURE_CHANGED_BYTES = 28;

// Draw item field offsets (types 23 and 24).
constexpr uint32_t DDI_ITEM_MODEL = 8;
constexpr uint32_t DDI_ITEM_SUBMODEL = 12;
constexpr uint32_t DDI_ITEM_SOURCE = 16;
constexpr uint32_t DDI_ITEM_FRUSTUM = 20;
constexpr uint32_t DDI_ITEM_FLAGS = 24;
constexpr uint32_t DDI_ITEM_COLOR = 28;
constexpr uint32_t DDI_ITEM_SEQUENCE = 32;
constexpr uint32_t DDI_ITEM_LIGHTS = 36;
constexpr uint32_t DDI_ITEM_PARAMS = 40;
constexpr uint32_t DDI_ITEM_PARAM_COUNT = 48;

// Texture types answered by slot 36.
constexpr uint32_t DDI_TEXTURE_2D = 0;
constexpr uint32_t DDI_TEXTURE_CUBE = 2;

// Field access at a byte offset of a record.
inline uint32_t DdiGetU32(const DdiCommand* cmd, uint32_t offset) {
    return LoadU32(reinterpret_cast<const uint8_t*>(cmd) + offset);
}
inline float DdiGetF32(const DdiCommand* cmd, uint32_t offset) {
    return LoadF32(reinterpret_cast<const uint8_t*>(cmd) + offset);
}
inline void* DdiGetPtr(const DdiCommand* cmd, uint32_t offset) {
    void* ptr;
    MemCopy(&ptr, reinterpret_cast<const uint8_t*>(cmd) + offset, sizeof(ptr));
    return ptr;
}
inline void DdiPutU32(DdiCommand* cmd, uint32_t offset, uint32_t value) {
    StoreU32(reinterpret_cast<uint8_t*>(cmd) + offset, value);
}
inline void DdiPutF32(DdiCommand* cmd, uint32_t offset, float value) {
    StoreF32(reinterpret_cast<uint8_t*>(cmd) + offset, value);
}
inline void DdiPutPtr(DdiCommand* cmd, uint32_t offset, const void* ptr) {
    MemCopy(reinterpret_cast<uint8_t*>(cmd) + offset, &ptr, sizeof(ptr));
}
inline uint32_t DdiGetBytes(const DdiCommand* cmd) {
    return DdiGetU32(cmd, 0);
}
inline uint32_t DdiGetType(const DdiCommand* cmd) {
    return DdiGetU32(cmd, 4);
}
inline const DdiCommand* DdiAdvance(const DdiCommand* cmd, uint32_t bytes) {
    return reinterpret_cast<const DdiCommand*>(reinterpret_cast<const uint8_t*>(cmd) + bytes);
}

// One texture stage of a material pass, or the terminator that blends the pass into the frame;
// an in-process array the core writes for the back end (callback slot 23).
struct DdiStageDef {
    uint32_t argFlags;
    uint32_t colorOp;
    uint32_t alphaOp; // GR_TEXOPS (24) marks the terminator
    uint32_t texFlags;
    int32_t texLayer; // slot in the material's texture set, -1 none
    int32_t texArray; // coordinate set; 0x7FFFFFFF in a terminator
    int32_t texTransform;
    uint32_t pixelProgram;
    uint32_t vertexProgram;
};

using DdiExecuteProc = DdiResult (*)(uint32_t deviceId, uint32_t bytes, const DdiCommand* first);

// Capture callback (type 16): fills the destination from the locked frame (null source: zeros).
using DdiCaptureProc = void (*)(void* dest, uint32_t destFormat, const uint32_t destDims[2],
                                const void* source, uint32_t sourceFormat,
                                const uint32_t sourceDims[2], uint32_t sourcePitch);

// The table the core hands over with DDI_CMD_CREATE_CONTEXT; members are the 44 slots in order.
struct DdiCallbacks {
    void (*materialGetTextures)(uint32_t setId, uint32_t* count, const uint32_t** ids); // 0
    void (*nop)();                                                                      // 1
    void (*deviceGetConstants)(uint32_t deviceId, uint32_t* count, const float** constants);
    uint32_t (*deviceGetMetric)(uint32_t deviceId, uint32_t metric, uint32_t* value);
    uint32_t (*deviceGetMode)(uint32_t deviceId, uint32_t* mode);
    void* (*deviceGetOwnerWindow)(uint32_t deviceId); // 5
    const char* (*deviceGetTitle)(uint32_t deviceId);
    void (*deviceSetModeMetric)(uint32_t deviceId, uint32_t mode, uint32_t metric, uint32_t value,
                                uint32_t notify);
    void (*deviceSetMode)(uint32_t deviceId, uint32_t mode, uint32_t markAllPending);
    void (*deviceResetNotice)(uint32_t deviceId);
    uint32_t (*dynasetGetFormat)(uint32_t dynasetId); // 10
    uint32_t (*dynasetGetIndexCount)(uint32_t dynasetId);
    uint32_t (*dynasetGetVertexCount)(uint32_t dynasetId);
    uint32_t (*dynasetFill)(uint32_t vertexCount, void* vertices, uint32_t format,
                            uint32_t indexCount, uint16_t* indices, uint32_t dynasetId,
                            uint32_t frustumId, const GrMatrix* transforms, uint32_t* transformed,
                            uint32_t drawFlags);
    void (*vertexProjectPositions)(float* out, const void* vertices, uint32_t format,
                                   uint32_t count, const float (*rows)[4]);
    void (*vertexConvert)(void* dest, uint32_t destFormat, const void* source,
                          uint32_t sourceFormat, uint32_t count, const GrMatrix* transforms); // 15
    void (*geosetGetIndices)(uint32_t geosetId, uint32_t* count, const uint16_t** indices,
                             uint32_t* vertexRange);
    void (*geosetGetVertices)(uint32_t geosetId, uint32_t* count, const void** vertices,
                              uint32_t* format);
    void (*idHeld)(uint32_t deviceId, uint32_t type, uint32_t id);
    uint32_t (*modelGetDebugId)(uint32_t modelId);
    void (*perfAddCounter)(uint32_t counter, int32_t amount); // 20
    void (*perfGraphGetInfo)(uint32_t graphId, const char16_t** title, uint32_t* seriesCount,
                             const char16_t* const** names, const uint32_t** colors, float range[2],
                             uint32_t* toggleCount, const char16_t* const** toggleNames,
                             uint32_t* toggles);
    void (*perfGraphSetToggles)(uint32_t graphId, uint32_t toggles);
    uint32_t (*materialShaderGetPass)(uint32_t shaderId, uint32_t pass, uint32_t* stageRoom,
                                      DdiStageDef* stages, uint32_t* shaderFlags,
                                      uint32_t* lastPass);
    uint32_t (*shaderConstantGetId)(const char* name, uint32_t registerCount);
    const char* (*shaderConstantGetName)(uint32_t constantId); // 25
    const void* (*materialShaderGetBinary)(uint32_t shaderId, uint32_t chunkId,
                                           uint32_t* shaderFlags, uint32_t* transformCount,
                                           const uint32_t** transforms);
    void (*pixelProgramGetInfo)(uint32_t programId, uint32_t* bytes, const void** code,
                                uint32_t* constantCount, const char* const** constantNames);
    void (*vertexProgramGetInfo)(uint32_t programId, uint32_t* bytes, const void** code,
                                 uint32_t* constantCount, const char* const** constantNames);
    uint32_t (*materialShaderIsBinary)(uint32_t shaderId);
    void (*textureUploaded)(uint32_t textureId); // 30
    void (*textureBlt)(uint32_t textureId, void* dest, uint32_t destFormat, uint32_t destPitch,
                       uint32_t level);
    void (*textureBltLevels)(uint32_t textureId, void** destLevels, uint32_t destFormat,
                             const uint32_t destPos[2], const uint32_t destDims[2],
                             const uint32_t* destPitches, const uint32_t sourceRect[4],
                             uint32_t levelCount);
    void (*textureCubeBlt)(uint32_t textureId, uint32_t face, void* dest, uint32_t destFormat,
                           uint32_t destPitch, uint32_t level);
    void (*textureGetInfo)(uint32_t textureId, uint32_t (*dims)[2], uint32_t* levelCount,
                           uint32_t* flags);
    uint32_t (*textureGetFormat)(uint32_t textureId, uint32_t alternative, uint32_t* format,
                                 uint32_t* bitsPerPixel); // 35
    uint32_t (*textureGetType)(uint32_t textureId);
    uint32_t (*textureIdValid)(uint32_t textureId);
    void (*frustumGetMatrices)(uint32_t frustumId, float view[16], float projection[16],
                               float eye[3]);
    uint32_t (*frustumGetModelPlanes)(uint32_t frustumId, uint32_t modelId, uint32_t submodel,
                                      const float (**rows)[4]);
    void (*modelGetSubmodelTransform)(uint32_t modelId, uint32_t submodel,
                                      const GrMatrix** transforms); // 40
    void (*modelGetSubmodelData)(uint32_t modelId, uint32_t submodel, uint32_t* count,
                                 const float (**matrices)[16]);
    void (*modelGetTransforms)(uint32_t modelId, uint32_t count, const uint32_t* values,
                               const float (**out)[4]);
    void (*modelGetTransformsEx)(uint32_t modelId, uint32_t count, const uint32_t* values,
                                 const uint32_t* fullFlags, const float (**out)[16]);
};

constexpr uint32_t DDI_CALLBACK_SLOTS = 44;

// clang-format off
DdiResult DdiNullExecute(uint32_t deviceId, uint32_t bytes, const DdiCommand* first); // always 7
// Hands a buffer to the back end of an interface (1 or 2; any other id is fatal).
DdiResult IGrDdiExecute(uint32_t interfaceId, uint32_t deviceId, uint32_t bytes, const DdiCommand* first);
// Puts another entry behind interface 1 (tests and tools); null restores the 3-D back end.
void IGrDdiSetInterface1(DdiExecuteProc entry);
const DdiCallbacks* IGrDdiGetCallbacks(); // the core's constant table

// Texture slots 30-37; the id must name a texture (else the id check stops the program).
void     DdiTextureUploaded(uint32_t id);  // the device holds the levels: the stored copy may go
void     DdiTextureBlt(uint32_t id, void* dest, uint32_t destFormat, uint32_t destPitch, uint32_t level);
void     DdiTextureBltLevels(uint32_t id, void** destLevels, uint32_t destFormat, const uint32_t destPos[2],
                             const uint32_t destDims[2], const uint32_t* destPitches, const uint32_t sourceRect[4],
                             uint32_t levelCount); // an id without texture does nothing
void     DdiTextureCubeBlt(uint32_t id, uint32_t face, void* dest, uint32_t destFormat, uint32_t destPitch,
                           uint32_t level);
void     DdiTextureGetInfo(uint32_t id, uint32_t (*dims)[2], uint32_t* levels, uint32_t* flags);
uint32_t DdiTextureGetFormat(uint32_t id, uint32_t index, uint32_t* format, uint32_t* bitsPerPixel); // 0 past the last
uint32_t DdiTextureGetType(uint32_t id);
uint32_t DdiTextureIdValid(uint32_t id);
// The names the back end uses for two of them.
inline void DdiTextureGetDesc(uint32_t id, uint32_t (*dims)[2], uint32_t* levels, uint32_t* flags) { DdiTextureGetInfo(id, dims, levels, flags); }
inline void DdiTextureTransferDone(uint32_t id) { DdiTextureUploaded(id); }
// clang-format on
