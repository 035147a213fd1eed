// The interface impostor textures of a model file: an archive file keeps them as streams 1
// and 12 (unpacked from the stored file when missing); a loose file carries one image in
// chunk 4003. Image dimensions come from the file, so they are checked before a texture is
// made; anything unusable becomes the white placeholder.
#include <cstring>

#include "base/file/fileapi.h"
#include "base/rtl/handle.h"
#include "base/services/riff.h"
#include "engine/gr/grapi.h"
#include "engine/gr/grimage.h"
#include "engine/model/mdlapi.h"
#include "engine/model/mdldecomp.h"
#include "engine/model/mdlfile.h"

namespace {

constexpr uint32_t PLACEHOLDER_FLAGS = 64;
constexpr uint32_t PLACEHOLDER_LEVELS = 3;
constexpr uint32_t MIN_TEXTURE_SIZE = 4;

bool UsableDims(Coord2u dims) {
    const auto ok = [](uint32_t v) { return v >= MIN_TEXTURE_SIZE && !(v & (v - 1)); };
    return ok(dims.x) && ok(dims.y);
}

HGrTexture StreamTexture(uint32_t id, unsigned stream, uint32_t flags) {
    if (!FileIdStreamExists(nullptr, id, stream))
        return nullptr;
    char16_t path[FILE_ID_PATH_CHARS];
    FileIdStreamToPath(id, stream, path);
    return GrTextureCreateFromFile(path, flags);
}

HGrTexture ImageTexture(const uint8_t* image, uint32_t bytes, uint32_t flags) {
    uint8_t** bits = nullptr;
    unsigned format = 0, levels = 0;
    Coord2u dims = {0, 0};
    if (!GrImageRead(bytes, image, &bits, nullptr, &format, &dims, &levels) || !bits ||
        !UsableDims(dims) || !levels) {
        GrImageFree(bits);
        return ModelUiImpostorPlaceholder(PLACEHOLDER_FLAGS);
    }
    return GrTextureCreate(bits, format, dims, levels, flags | GR_TEXTURE_TRANSFER_OWNERSHIP);
}

HGrTexture LooseFileTexture(const char16_t* fileName, uint32_t flags) {
    HFile file = FileOpen(fileName, FILE_OPEN_READ, nullptr);
    if (!file)
        return nullptr;
    HGrTexture texture = nullptr;
    uint32_t bytes = 0;
    const uint8_t* data = FileLock(file, &bytes);
    unsigned type = data ? RiffGetType(bytes, data) : 0;
    HRiff riff = ModelIsFileType(type) ? RiffOpen(RIFF_OPEN_BORROW, bytes, data) : nullptr;
    uint32_t chunkBytes = 0;
    if (const uint8_t* chunk =
            riff ? RiffChunkLock(riff, MDL_CHUNK_UI_IMPOSTOR, &chunkBytes) : nullptr) {
        const uint8_t* image = nullptr;
        uint32_t imageBytes = 0;
        if (ModelReadUiImpostorImage(chunk, chunkBytes, &image, &imageBytes))
            texture = ImageTexture(image, imageBytes, flags);
        RiffChunkUnlock(riff, MDL_CHUNK_UI_IMPOSTOR);
    }
    if (riff)
        HandleClose(riff);
    if (data)
        FileUnlock(file, data);
    HandleClose(file);
    return texture;
}

} // namespace

void ModelLoadUiImpostorTexture(const char16_t* fileName, HGrTexture* texture,
                                uint32_t textureFlags, HGrTexture* mask, uint32_t maskFlags) {
    if (texture)
        *texture = nullptr;
    if (mask)
        *mask = nullptr;
    if (const uint32_t id = ExtractArchiveFileId(fileName)) {
        if (!FileIdStreamExists(nullptr, id, MDL_STREAM_UI_IMPOSTOR) &&
            !IMdlDecompUnpackUiImpostor(id))
            return;
        if (texture)
            *texture = StreamTexture(id, MDL_STREAM_UI_IMPOSTOR, textureFlags);
        if (mask)
            *mask = StreamTexture(id, MDL_STREAM_UI_IMPOSTOR_MASK, maskFlags);
        return;
    }
    if (texture)
        *texture = LooseFileTexture(fileName, textureFlags);
}

HGrTexture ModelUiImpostorPlaceholder(uint32_t flags) {
    // One white DXT1 block per level: both colours white, every index 2.
    static const uint8_t BLOCK[8] = {0xFF, 0xFF, 0xFF, 0xFF, 0xAA, 0xAA, 0xAA, 0xAA};
    uint8_t storage[PLACEHOLDER_LEVELS][sizeof BLOCK];
    uint8_t* levels[PLACEHOLDER_LEVELS];
    for (uint32_t i = 0; i < PLACEHOLDER_LEVELS; ++i) {
        std::memcpy(storage[i], BLOCK, sizeof BLOCK);
        levels[i] = storage[i];
    }
    return GrTextureCreate(levels, GR_FORMAT_DXT1, {MIN_TEXTURE_SIZE, MIN_TEXTURE_SIZE},
                           PLACEHOLDER_LEVELS, flags & ~GR_TEXTURE_TRANSFER_OWNERSHIP);
}
