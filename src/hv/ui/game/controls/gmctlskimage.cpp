#include "hv/ui/game/controls/gmctlskimage.h"

#include <unordered_map>

#include "base/os/win32/exe/errdump/errapi.h"
#include "engine/controls/ctlinstance.h"
#include "hv/const/constskill.h"
#include "hv/ui/uiapi.h"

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

namespace {

class SkillImage : public CtlInstance {
public:
    static void OnClassStart() {
        GmCtlSkillImageCacheAcquire();
        s_iconTextureCache->Acquire(GM_CTL_SKILL_IMAGE_EMPTY_ICON, nullptr);
    }
    static void OnClassShutdown() {
        s_iconTextureCache->Release(GM_CTL_SKILL_IMAGE_EMPTY_ICON);
        GmCtlSkillImageCacheRelease();
    }
    void OnCreate(uintptr_t) { s_instances[m_frameId] = this; }
    void OnDestroy() {
        SetIcon(0);
        s_instances.erase(m_frameId);
    }
    bool OnMessage(const FrameMsgHdr* hdr, const void* arg, void*, uint32_t*) {
        const uintptr_t value = reinterpret_cast<uintptr_t>(arg);
        switch (hdr->msgId) {
        case GM_CTL_SKILL_IMAGE_MSG_SET_AGENT:
            m_state.agent = uint32_t(value);
            return true;
        case GM_CTL_SKILL_IMAGE_MSG_SET_DESATURATED:
            if (m_state.desaturated != (value != 0)) {
                m_state.desaturated = value != 0;
                FrameInvalidateLayers(m_frameId, 1u << LAYER_ICON);
            }
            return true;
        case GM_CTL_SKILL_IMAGE_MSG_SET_IDLE_GLOW:
            m_state.idleGlow = value != 0;
            return true;
        case GM_CTL_SKILL_IMAGE_MSG_SET_SKILL:
            SetSkill(uint32_t(value));
            return true;
        default:
            return false;
        }
    }

    GmCtlSkillImageState m_state = {};
    static std::unordered_map<uint32_t, SkillImage*> s_instances; // live controls by frame

private:
    static constexpr uint32_t LAYER_ICON = 5;

    void SetSkill(uint32_t skill) {
        ASSERTMSG(skill < SKILLS, "skillId < SKILLS");
        if (skill == m_state.skill)
            return;
        m_state.skill = skill;
        FrameInvalidateLayers(m_frameId, 1u << LAYER_ICON);
        SetIcon(skill ? UiSkillGetIconFileId(skill) : 0);
    }
    // Holds one cache reference for the shown icon; the old one stays cached unheld.
    void SetIcon(uint32_t fileId) {
        if (m_state.iconFileId)
            s_iconTextureCache->Release(m_state.iconFileId);
        m_state.iconFileId = fileId;
        if (fileId)
            s_iconTextureCache->Acquire(fileId, nullptr);
    }
};

std::unordered_map<uint32_t, SkillImage*> SkillImage::s_instances;

} // namespace

uint32_t GmCtlSkillImageProc(const FrameMsgHdr* hdr, const void* arg, void* out) {
    return CtlInstanceProc<SkillImage>(hdr, arg, out);
}

GmCtlSkillImageState GmCtlSkillImageGetState(uint32_t frameId) {
    auto found = SkillImage::s_instances.find(frameId);
    ASSERTMSG(found != SkillImage::s_instances.end(), "a skill image");
    return found->second->m_state;
}
