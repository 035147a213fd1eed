// Cube-map samples read from the CubeMap body, nearest-sample lookup and the fallbacks.
#include "engine/map/cubemap/cubeapi.h"

#include "base/rtl/array.h"
#include "base/rtl/bytes.h"
#include "base/rtl/exeheap.h"
#include "base/rtl/handle.h"
#include "base/rtl/log.h"
#include "base/rtl/prop.h"
#include "engine/gr/grapi.h"
#include "engine/gr/grbuild.h"
#include "engine/gr/grimage.h"
#include "engine/map/mschunk.h"

namespace {

// The layer owns the texture handle and closes it in CubeMapDestroy. It is null outside an
// interactive context.
struct Sample {
    float position[3];
    HGrTexture texture;
    uint32_t flags;
};

// A power of two shares no bit with the number below it: 8 & 7 is 0, while 6 & 5 is 4 and is
// refused. The minimum of 4 also keeps out 0, 1 and 2.
bool PowerOfTwoSide(uint32_t side) {
    return side >= 4 && !(side & (side - 1));
}

// Graphics objects exist only in an interactive context; elsewhere a sample has no texture.
HGrTexture CreateColorCube(uint32_t color) {
    return PropIsInteractive() ? GrTextureCubeCreateColor(color, 0) : nullptr;
}

// Decoding is judged apart from texture creation, so a good image outside an interactive context
// gives a null texture without the log message or the white cube.
HGrTexture DecodeCube(uint32_t bytes, const uint8_t* data) {
    uint8_t*** faces = nullptr;
    unsigned format = 0;
    unsigned levels = 0;
    Coord2u dims = {};
    bool decoded = GrImageReadCube(bytes, data, &faces, &format, &dims, &levels) && faces &&
                   levels && PowerOfTwoSide(dims.x) && PowerOfTwoSide(dims.y);
    HGrTexture texture = nullptr;
    if (decoded && PropIsInteractive())
        texture = GrTextureCubeCreate(faces, format, dims, levels, 0);
    // Freed only after the texture has been created from it, and also when the image was read but
    // its sides or levels were refused.
    if (faces)
        MemFree(faces);
    if (decoded)
        return texture;
    LogMsgA(2, "Failed to load cubeMap sample cube texture data.");
    return CreateColorCube(CUBEMAP_UNDECODED_COLOR);
}

} // namespace

// The fallback stays null until CubeMapFindNearest first needs it.
struct CubeMap {
    TArray<Sample> samples;
    HGrTexture fallback = nullptr;
};

namespace {

// The samples between the count and the end tag; false at the first that does not fit.
bool ReadSamples(CubeMap* cubeMap, const uint8_t** cursor, const uint8_t* end) {
    // Both count bytes must be there before the load.
    if (end - *cursor < 2)
        return false;
    uint32_t count = LoadU16(*cursor);
    *cursor += 2;
    for (uint32_t i = 0; i < count; ++i) {
        if (uint32_t(end - *cursor) < CUBEMAP_SAMPLE_HEAD_BYTES)
            return false;
        const uint8_t* head = *cursor;
        uint32_t size = LoadU32(head);
        *cursor += CUBEMAP_SAMPLE_HEAD_BYTES;
        // The size comes from the body, so it is compared with the bytes left before the decoder
        // reads them or the cursor moves.
        if (size > uint32_t(end - *cursor))
            return false;
        Sample sample = {{LoadF32(head + 4), LoadF32(head + 8), LoadF32(head + 12)},
                         DecodeCube(size, *cursor),
                         LoadU32(head + 16)};
        // Once added, the texture belongs to the layer, so a failure at a later sample still gets
        // it closed by CubeMapImport.
        cubeMap->samples.Add(sample);
        *cursor += size;
    }
    return true;
}

} // namespace

CubeMap* CubeMapCreate() {
    CubeMap* cubeMap = new CubeMap;
    cubeMap->samples.SetGrowChunk(12);
    return cubeMap;
}

CubeMap* CubeMapImport(uint32_t bytes, const uint8_t* data, const char16_t* deps) {
    (void)deps; // listed by the file, not used
    CubeMap* cubeMap = CubeMapCreate();
    const uint8_t* cursor = data;
    const uint8_t* end = data + bytes;
    bool ok = bytes >= 8 && LoadU32(data) == CUBEMAP_MAGIC && LoadU32(data + 4) == CUBEMAP_VERSION;
    cursor += ok ? 8 : 0;
    // The steps run in file order on one shared cursor, and the first failure skips the rest. The
    // end tag is required, so a body that stops after its last sample is refused.
    ok = ok && MsChunkRead(MAP_STAGE_STRIP, &cursor, end, CUBEMAP_TAG_SAMPLES, nullptr) &&
         ReadSamples(cubeMap, &cursor, end) &&
         MsChunkRead(MAP_STAGE_STRIP, &cursor, end, CUBEMAP_TAG_END, nullptr);
    if (ok)
        return cubeMap;
    // Also closes the textures of samples read before the failure.
    CubeMapDestroy(cubeMap);
    return nullptr;
}

// The layer must not be null. Handles from CubeMapFindNearest belong to it and must not be used
// afterwards.
void CubeMapDestroy(CubeMap* cubeMap) {
    for (Sample& sample : cubeMap->samples)
        HandleCloseIfOpen(sample.texture);
    HandleCloseIfOpen(cubeMap->fallback);
    delete cubeMap;
}

// Compares squared distances, which order the same way as distances and need no root. The strict
// comparison keeps the earlier sample on a tie.
HandleRec* CubeMapFindNearest(CubeMap* cubeMap, const float position[3]) {
    const Sample* nearest = nullptr;
    float best = 0;
    for (const Sample& sample : cubeMap->samples) {
        float dx = sample.position[0] - position[0];
        float dy = sample.position[1] - position[1];
        float dz = sample.position[2] - position[2];
        float distance = dx * dx + dy * dy + dz * dz;
        if (!nearest || distance < best) {
            nearest = &sample;
            best = distance;
        }
    }
    // Returned as it is, even when null; the grey cube serves only a layer without samples.
    if (nearest)
        return nearest->texture;
    // Created once and kept, so later calls return the same handle.
    if (!cubeMap->fallback)
        cubeMap->fallback = CreateColorCube(CUBEMAP_FALLBACK_COLOR);
    return cubeMap->fallback;
}

// Looks at sample 0 alone; a character flag on a later sample has no effect.
HandleRec* CubeMapGetCharacterSample(const CubeMap* cubeMap, uint32_t kind) {
    if (kind != 1 || !cubeMap || !cubeMap->samples.Count())
        return nullptr;
    const Sample& first = cubeMap->samples[0];
    if (!(first.flags & CUBEMAP_FLAG_CHARACTER) || !first.texture)
        return nullptr;
    // A duplicate, so the caller closes its own handle and the layer keeps the original.
    return HandleDuplicate(first.texture);
}

uint32_t CubeMapGetSampleCount(const CubeMap* cubeMap) {
    return cubeMap ? cubeMap->samples.Count() : 0;
}
