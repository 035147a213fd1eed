// The skill image control: one skill's icon in a border, driven by its parent's messages only;
// it never notifies the parent. The class shares one icon texture cache. Its holders are counted:
// the class while any skill image lives and the top game frame while it exists; the first creates
// the cache and the last destroys it, so icons survive windows and maps until a trim.
#pragma once

#include <cstdint>

#include "engine/frame/frameapi.h"
#include "hv/ui/game/controls/gmctltexturecache.h"

constexpr uint32_t GM_CTL_SKILL_IMAGE_CACHE_KEEP = 100; // records kept when the game view is left
constexpr uint32_t GM_CTL_SKILL_IMAGE_EMPTY_ICON =
    265559; // the empty slot's icon, held by the class

// Messages of the control (flags travel as the pointer value).
constexpr uint32_t GM_CTL_SKILL_IMAGE_MSG_FLASH = 70;          // the capture burst; no parameter
constexpr uint32_t GM_CTL_SKILL_IMAGE_MSG_GET_MODEL = 71;      // out: GmCtlSkillImageModel
constexpr uint32_t GM_CTL_SKILL_IMAGE_MSG_SET_AGENT = 72;      // agent id whose requirements count
constexpr uint32_t GM_CTL_SKILL_IMAGE_MSG_SET_ADRENALINE = 73; // {current, total} or null
constexpr uint32_t GM_CTL_SKILL_IMAGE_MSG_SET_ADRENALINE_DECAY = 74; // float seconds; never null
constexpr uint32_t GM_CTL_SKILL_IMAGE_MSG_SET_HOT_KEY_FLAG = 75;     // flag
constexpr uint32_t GM_CTL_SKILL_IMAGE_MSG_SET_DESATURATED = 76;      // flag
constexpr uint32_t GM_CTL_SKILL_IMAGE_MSG_SET_DURATION = 77;    // {remaining, total} floats or null
constexpr uint32_t GM_CTL_SKILL_IMAGE_MSG_SET_UNAVAILABLE = 78; // flag
constexpr uint32_t GM_CTL_SKILL_IMAGE_MSG_SET_MARK = 79;        // flag
constexpr uint32_t GM_CTL_SKILL_IMAGE_MSG_SET_KEY = 80;         // key 0..117; 117: no label
constexpr uint32_t GM_CTL_SKILL_IMAGE_MSG_SET_HOVER = 81;       // flag
constexpr uint32_t GM_CTL_SKILL_IMAGE_MSG_SET_PENDING = 82;     // flag
constexpr uint32_t GM_CTL_SKILL_IMAGE_MSG_SET_ACTIVE = 83;      // flag
constexpr uint32_t GM_CTL_SKILL_IMAGE_MSG_SET_RECHARGE = 84;    // {remaining, total} floats or null
constexpr uint32_t GM_CTL_SKILL_IMAGE_MSG_SET_DROP_TARGET = 85; // flag
constexpr uint32_t GM_CTL_SKILL_IMAGE_MSG_SET_IDLE_GLOW = 86;   // flag
constexpr uint32_t GM_CTL_SKILL_IMAGE_MSG_SET_SKILL = 87;       // skill id below SKILLS; 0: empty

// The icon's material over its texture and the border art; with the grey texture given, the
// desaturated form. The caller closes it.
HandleRec* GmCtlSkillImageMaterialCreate(HandleRec* icon, HandleRec* frames,
                                         HandleRec* desaturationFallback);

// A drag image's copy of the icon model (the caller closes it) with its placement.
struct GmCtlSkillImageModel {
    HandleRec* model;
    float x, y;
    float scaleX, scaleY;
};

// What a control shows, for its owner's tests.
struct GmCtlSkillImageState {
    uint32_t skill, iconFileId, agent;
    bool desaturated, idleGlow;
};

// clang-format off
uint32_t GmCtlSkillImageProc(const FrameMsgHdr* hdr, const void* arg, void* out);
GmCtlSkillImageState GmCtlSkillImageGetState(uint32_t frameId);  // the frame must be a skill image
// clang-format on

// What the requirement markers read of the game: the controlled agent, the target and its
// view, whether the client only watches, and the type of the weapon an agent holds. The
// clients answer unless a test puts its own table in place.
struct GmCtlSkillRequirementSources {
    uint32_t (*controlledAgent)();
    uint32_t (*target)();
    uint32_t (*hasView)(uint32_t agent);
    uint32_t (*allegiance)(uint32_t agent);
    uint32_t (*comboState)(uint32_t agent);
    uint32_t (*status)(uint32_t agent);
    bool (*isObserver)();
    uint32_t (*weaponItemType)(uint32_t agent); // equip slot 0's item type; 0: none
};

// clang-format off
void     GmCtlSkillImageSetRequirementSourcesForTest(const GmCtlSkillRequirementSources* sources); // null: the clients
// clang-format on

// clang-format off
void     GmCtlSkillImageCacheAcquire();                     // creates it for the first holder
void     GmCtlSkillImageCacheRelease();                     // destroys it after the last
void     GmCtlSkillImageCachePreload(uint32_t count, const uint32_t* fileIds); // cached, not held
void     GmCtlSkillImageCacheTrim(uint32_t keep);
Controls::TextureCache* GmCtlSkillImageGetCache();         // null while nobody holds it
uint32_t GmCtlSkillImageGetCacheHolders();
void     GmCtlSkillImageSetLoaderForTest(const Controls::TextureCacheLoader* loader); // for new caches
// clang-format on
