#include "hv/ui/game/controls/gmctlskimage.h"

#include "base/os/win32/exe/errdump/errapi.h"

namespace {

Controls::TextureCache* s_iconTextureCache = nullptr;
uint32_t s_iconTextureCacheReferenceCount = 0;
const Controls::TextureCacheLoader* s_loader = nullptr;

} // namespace

void GmCtlSkillImageCacheAcquire() {
    if (s_iconTextureCacheReferenceCount++)
        return;
    ASSERTMSG(!s_iconTextureCache, "!Controls::SkillImage::s_iconTextureCache");
    s_iconTextureCache = new Controls::TextureCache(s_loader);
}

void GmCtlSkillImageCacheRelease() {
    ASSERTMSG(s_iconTextureCacheReferenceCount,
              "Controls::SkillImage::s_iconTextureCacheReferenceCount");
    if (--s_iconTextureCacheReferenceCount)
        return;
    delete s_iconTextureCache;
    s_iconTextureCache = nullptr;
}

void GmCtlSkillImageCachePreload(uint32_t count, const uint32_t* fileIds) {
    ASSERTMSG(s_iconTextureCache, "Controls::SkillImage::s_iconTextureCache");
    ASSERTMSG(!count || fileIds, "iconFileIdFirst");
    for (uint32_t i = 0; i < count; ++i)
        s_iconTextureCache->FindOrLoad(fileIds[i]);
}

void GmCtlSkillImageCacheTrim(uint32_t keep) {
    ASSERTMSG(s_iconTextureCache, "Controls::SkillImage::s_iconTextureCache");
    s_iconTextureCache->Trim(keep);
}

Controls::TextureCache* GmCtlSkillImageGetCache() {
    return s_iconTextureCache;
}

uint32_t GmCtlSkillImageGetCacheHolders() {
    return s_iconTextureCacheReferenceCount;
}

void GmCtlSkillImageSetLoaderForTest(const Controls::TextureCacheLoader* loader) {
    s_loader = loader;
}
