// The composite texture cache (component textures, their reduced-size variants and upscaled
// placeholders for files still being downloaded) and the monster skin cache. Every answer is
// a new handle; the caches keep their own until they are cleared.
#include <unordered_map>

#include "base/file/fileapi.h"
#include "base/os/win32/exe/errdump/errapi.h"
#include "base/rtl/log.h"
#include "engine/gr/grapi.h"
#include "engine/gr/grimage.h"
#include "hv/composite/cpsint.h"
#include "hv/composite/data/cpsdata.h"

namespace {

constexpr uint32_t KEY_REDUCED = 0x80000000u;

struct CacheEntry {
    bool missing; // a placeholder for a file not yet in the archive
    HGrTexture texture;
};

std::unordered_map<uint32_t, CacheEntry>& TextureCache() {
    static std::unordered_map<uint32_t, CacheEntry> s_cache;
    return s_cache;
}

std::unordered_map<uint32_t, HGrTexture>& SkinCache() {
    static std::unordered_map<uint32_t, HGrTexture> s_skins;
    return s_skins;
}

// The reduced image scaled up to twice its size, its own levels kept below; null when the
// reduced file does not load either.
HGrTexture Upscale(uint32_t reducedId) {
    char16_t path[FILE_ID_PATH_CHARS];
    if (!CompositeFilePresent(reducedId))
        return nullptr;
    FileIdToPath(reducedId, path);
    uint8_t** source = nullptr;
    uint32_t* palette = nullptr;
    unsigned format = 0;
    unsigned levels = 0;
    Coord2u dims{};
    if (!GrImageLoadFile(path, &source, nullptr, &format, &dims, &levels) || !source) {
        GrImageFree(source);
        return nullptr; // an image that does not load is a missing file
    }
    const Coord2u big{dims.x * 2, dims.y * 2};
    uint8_t** image = GrImageAlloc(format, big, levels + 1, &palette);
    if (!image) {
        GrImageFree(source);
        return nullptr;
    }
    GrImageScale(image[0], palette, format, big, source[0], nullptr, format, dims, 1.0f);
    GrImageBlt(image + 1, palette, format, source, nullptr, format, dims, levels, 0);
    HGrTexture texture =
        GrTextureCreate(image, format, big, levels + 1, GR_TEXTURE_ENABLE_MODIFICATION);
    GrImageFree(image);
    GrImageFree(source);
    return texture;
}

HGrTexture Enter(uint32_t key, HGrTexture texture, bool missing) {
    TextureCache()[key] = {missing, texture};
    return HandleDuplicate(texture);
}

} // namespace

HGrTexture CompositeTexCacheGet(uint32_t fileId, uint32_t flags, bool* missing) {
    ASSERT(fileId);
    bool placeholder = false;
    const uint32_t key = (flags & CPS_CACHE_REDUCED) ? fileId | KEY_REDUCED : fileId;
    const uint32_t loadId = flags == CPS_CACHE_REDUCED ? fileId + 1 : fileId;
    const bool present = CompositeFilePresent(loadId);
    auto& cache = TextureCache();
    HGrTexture result = nullptr;
    if (auto found = cache.find(key); found != cache.end()) {
        if (!found->second.missing || (flags & CPS_CACHE_REDUCED) || !present) {
            placeholder = found->second.missing;
            result = HandleDuplicate(found->second.texture);
        } else {
            HandleClose(found->second.texture);
            cache.erase(found);
        }
    }
    if (!result && (flags & CPS_CACHE_PLACEHOLDER) && !(flags & CPS_CACHE_REDUCED) && !present) {
        if (HGrTexture upscaled = Upscale(fileId + 1)) {
            placeholder = true;
            result = Enter(key, upscaled, true);
        }
    }
    if (!result) {
        if (!present)
            LogMsgA(2, "Composite texture file %u missing.", loadId);
        HGrTexture texture = CompositeTextureFromFile(loadId, GR_TEXTURE_ENABLE_MODIFICATION);
        if (texture) {
            if ((flags & (CPS_CACHE_REDUCED | CPS_CACHE_PLACEHOLDER)) ==
                (CPS_CACHE_REDUCED | CPS_CACHE_PLACEHOLDER))
                GrTextureRemoveLevel(texture, 0);
            result = Enter(key, texture, false);
        }
    }
    if (missing)
        *missing = placeholder;
    return result;
}

unsigned CompositeTexCacheCount() {
    return unsigned(TextureCache().size());
}

void CompositeTexCacheClear() {
    for (auto& [key, entry] : TextureCache())
        HandleClose(entry.texture);
    TextureCache().clear();
    for (auto& [classId, texture] : SkinCache())
        HandleClose(texture);
    SkinCache().clear();
}

HGrTexture CompositeSkinCacheGet(uint32_t classId) {
    auto& skins = SkinCache();
    auto found = skins.find(classId);
    return found == skins.end() ? nullptr : HandleDuplicate(found->second);
}

void CompositeSkinCacheAdd(uint32_t classId, HGrTexture texture) {
    auto [entry, added] = SkinCache().emplace(classId, texture);
    if (!added)
        HandleClose(texture); // a second monster of the class kept the first skin
}
