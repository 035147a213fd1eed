// The icon caches. Each keeps its entries in use order, least recent first, and in a table
// by key; a hit moves the entry to the recent end, so eviction follows use, not creation.
#include "hv/ui/uiicon.h"

#include <list>
#include <unordered_map>

#include "base/file/fileapi.h"
#include "base/os/win32/exe/errdump/errapi.h"
#include "base/rtl/handle.h"
#include "base/rtl/log.h"
#include "engine/gr/grapi.h"
#include "hv/composite/cpsapi.h"
#include "hv/const/constitem.h"
#include "hv/const/constskill.h"
#include "hv/ui/uiapi.h"

namespace {

constexpr uint32_t TEXTURE_FLAGS = 0x50;
constexpr uint32_t ART_SKILL_OVERLAYS = 104946;
constexpr uint32_t ART_EMPTY_SLOT = 122685;
constexpr uint32_t SKILL_OVERLAYS = 5;
constexpr FrameDimsU ICON_DIMS = {56, 56};
constexpr uint32_t SKILL_FLAG_FRAMED = 0x4; // the skill row's flag that earns overlay 2
constexpr uint32_t CACHES = 4;
constexpr uint32_t PVP_ITEMS = 340;
constexpr uint32_t PVP_UNLOCKS = 390;

// Overlay images and the image-list layers they go to.
constexpr uint32_t OVERLAY_FRAME = 0;
constexpr uint32_t OVERLAY_NO_SKILL = 1;
constexpr uint32_t OVERLAY_SKILL_FRAMED = 2;
constexpr uint32_t OVERLAY_3 = 3;
constexpr uint32_t OVERLAY_4 = 4;
constexpr uint32_t LAYER_2 = FRAME_IMAGE_LAYER1;
constexpr uint32_t LAYER_3 = FRAME_IMAGE_LAYER1 | FRAME_IMAGE_BLEND;

// File id 0 means no art and gives null before any path is built. The handle returned is the
// caller's to close: here a cache entry or the module's empty slot takes it over.
HandleRec* TextureOfFile(uint32_t fileId) {
    if (!fileId)
        return nullptr;
    char16_t path[FILE_ID_PATH_CHARS];
    FileIdToPath(fileId, path);
    return GrTextureCreateFromFile(path, TEXTURE_FLAGS);
}

// Checks the index against the 340 rows before the table is read. The second argument picks no
// row: it goes to the compositor beside the row's own value, so the same index can give different
// textures, and the cache key has to include it.
HandleRec* PvpItemIcon(uint32_t index, uint32_t value) {
    if (index >= PVP_ITEMS)
        return nullptr;
    const ConstPvpItemRow* row = ConstItemPvpGetItem(index);
    return CompositeFileIconTextureEx(row->file, row->flags, value, row->value);
}

HandleRec* UnlockIcon(uint32_t index) {
    if (index >= PVP_UNLOCKS)
        return nullptr;
    const ConstPvpUnlockRow* row = ConstItemPvpGetUnlock(index);
    return CompositeFileIconTexture(row->file, row->flags);
}

HandleRec* SkillIcon(uint32_t skill) {
    return TextureOfFile(UiSkillGetIconFileId(skill));
}

// The order must follow the fields of UiIconSources: item, pvpItem, unlock, skill. Three of them
// share one signature, so swapping those would still compile.
const UiIconSources SYSTEM_SOURCES = {CompositeItemIconTexture, PvpItemIcon, UnlockIcon, SkillIcon};

// The list and the table must change together, because each table value is an iterator to a live
// list entry. Textures are closed by Drop and DropAll, not by a destructor.
class IconCache {
public:
    explicit IconCache(uint32_t capacity) : m_capacity(capacity) { m_byKey.reserve(8); }

    // The entry's texture, made on a miss; no new reference.
    template <class Make> HandleRec* Find(uint32_t key, Make&& make) {
        ASSERTMSG(key, "id");
        auto found = m_byKey.find(key);
        if (found != m_byKey.end()) {
            // Splicing relinks the node without copying it, so the iterator held in m_byKey stays
            // valid.
            m_use.splice(m_use.end(), m_use, found->second);
            return found->second->texture;
        }
        // Eviction comes before insertion, so the count never passes the capacity: with 54 items
        // held, a 55th key first closes the front entry, then its texture is made. Drop must take
        // the key by value, since the entry it was read from is erased inside.
        if (m_byKey.size() >= m_capacity)
            Drop(m_use.front().key);
        // A null from make is stored as well, so a key without art takes up an entry and is not
        // tried again until that entry is dropped.
        m_use.push_back({key, make()});
        m_byKey[key] = std::prev(m_use.end());
        return m_use.back().texture;
    }
    void Drop(uint32_t key) {
        auto found = m_byKey.find(key);
        if (found == m_byKey.end())
            return;
        HandleCloseIfOpen(found->second->texture);
        // The list node goes first, while found still holds the iterator to it.
        m_use.erase(found->second);
        m_byKey.erase(found);
    }
    void DropAll() {
        for (Entry& entry : m_use)
            HandleCloseIfOpen(entry.texture);
        m_use.clear();
        m_byKey.clear();
    }
    uint32_t Count() const { return uint32_t(m_byKey.size()); }

private:
    struct Entry {
        uint32_t key;
        HandleRec* texture; // owned
    };
    uint32_t m_capacity;
    std::list<Entry> m_use;
    std::unordered_map<uint32_t, std::list<Entry>::iterator> m_byKey;
};

struct IconModule {
    IconCache caches[CACHES] = {IconCache(UI_ICON_ITEM_CAPACITY), IconCache(UI_ICON_PVP_CAPACITY),
                                IconCache(UI_ICON_UNLOCK_CAPACITY),
                                IconCache(UI_ICON_SKILL_CAPACITY)};
    HFrameImageList overlays = nullptr;
    HandleRec* emptySlot = nullptr;
    const UiIconSources* sources = &SYSTEM_SOURCES;
};

// Built on first use and kept for the run, so every function here shares the same caches, overlays
// and sources.
IconModule& Module() {
    static IconModule s_module;
    return s_module;
}

IconCache& Items() {
    return Module().caches[0];
}

// Gives the caller a reference of its own, so a later eviction closes only the cache's reference.
// Null passes through for icons that could not be made.
HandleRec* NewReference(HandleRec* texture) {
    return texture ? HandleDuplicate(texture) : nullptr;
}

// The texture is borrowed from the cache and good only while its entry stays, so use it at once.
// The skill must be non-zero, as Find asserts on key 0.
HandleRec* SkillTexture(uint32_t skill) {
    return Module().caches[3].Find(skill, [&] { return Module().sources->skill(skill); });
}

// Does nothing while no overlay list is loaded, so icons still draw before
// UiIconCreateSkillOverlays and after UiIconReleaseAll, only without their overlays.
void Overlay(HFrameImageList list, uint32_t cell, uint32_t overlay, uint32_t layer) {
    if (Module().overlays)
        FrameImageListCopyImage(list, cell, Module().overlays, overlay, layer);
}

void Blit(HFrameImageList list, uint32_t cell, HandleRec* texture) {
    if (texture)
        FrameImageListBlitTexture(list, cell, texture, {0, 0}, 0, 0);
}

// Has no range check of its own: UiIconDrawSkill turns ids past the table into 0 before it gets
// here.
bool SkillIsFramed(uint32_t skill) {
    return ConstSkillGet(skill)->words[CONST_SKILL_WORD_FLAGS] & SKILL_FLAG_FRAMED;
}

// Reads the cell back as a texture, adjusts it and blits it into the same cell, so it works on
// what was drawn earlier. The extracted texture is owned here and closed after the blit; a cell
// that yields none is left alone.
void Darken(HFrameImageList list, uint32_t cell) {
    FramePoint size = {};
    FramePoint pos = {};
    HandleRec* composed = FrameImageListExtractImage(list, cell, &size, &pos);
    if (!composed)
        return;
    GrTextureAdjust(composed, 0, 1, 0, 0.25f, 1);
    FrameImageListBlitTexture(list, cell, composed, {0, 0}, 0, 0);
    HandleClose(composed);
}

} // namespace

HandleRec* UiIconGetItem(uint32_t itemId) {
    ASSERTMSG(itemId, "itemId");
    return NewReference(Items().Find(itemId, [&] { return Module().sources->item(itemId); }));
}

HandleRec* UiIconGetPvpItem(uint32_t pvpIndex, uint32_t value) {
    ASSERTMSG(pvpIndex, "pvpIndex");
    // Index 5 with value 0 gives key 5 and with value 1 gives 345. The stride equals the number of
    // PvP items, so indices below 340 with different small values cannot meet on one key.
    const uint32_t key = pvpIndex + UI_ICON_PVP_KEY_STRIDE * value;
    return NewReference(
        Module().caches[1].Find(key, [&] { return Module().sources->pvpItem(pvpIndex, value); }));
}

HandleRec* UiIconGetUnlock(uint32_t unlockIndex) {
    ASSERTMSG(unlockIndex, "unlockIndex");
    return NewReference(Module().caches[2].Find(
        unlockIndex, [&] { return Module().sources->unlock(unlockIndex); }));
}

void UiIconRelease(uint32_t itemId) {
    // The entry goes before the broadcast, so a window that asks again on the message misses the
    // cache and gets a newly made texture.
    Items().Drop(itemId);
    uint32_t id = itemId;
    FrameBroadcastMsg(UI_MSG_ICON_RELEASED, &id, nullptr);
}

void UiIconForgetItem(uint32_t itemId) {
    Items().Drop(itemId);
}

void UiIconReleaseAll() {
    IconModule& m = Module();
    HandleCloseIfOpen(m.overlays);
    // Clearing the pointer makes Overlay skip its work and lets UiIconCreateSkillOverlays run
    // again without tripping its assertion.
    m.overlays = nullptr;
    HandleCloseIfOpen(m.emptySlot);
    m.emptySlot = nullptr;
    for (IconCache& cache : m.caches)
        cache.DropAll();
}

void UiIconCreateSkillOverlays() {
    ASSERTMSG(!Module().overlays, "!s_overlaysSkills");
    char16_t path[FILE_ID_PATH_CHARS];
    FileIdToPath(ART_SKILL_OVERLAYS, path);
    Module().overlays = FrameImageListCreate(0, 7, 18, ICON_DIMS, {256, 128}, path, SKILL_OVERLAYS);
}

HFrameImageList UiIconCreateImageList(uint32_t count, uint32_t flags) {
    (void)count; // the list grows a page per image
    // Bit 0x01 means a skill list here, but the same bit means unusable in UiIconDrawSkill, so the
    // two sets of flags must not be mixed.
    const bool skills = flags & UI_ICON_LIST_SKILLS;
    HFrameImageList list = skills ? FrameImageListCreateEmpty(15, 7, 18, ICON_DIMS)
                                  : FrameImageListCreateEmpty(21, 0, 0x100000, ICON_DIMS);
    if (!list)
        return nullptr;
    FrameImageListAddLayer(list, 0, skills ? 7 : 0, skills ? 18 : 0);
    FrameImageListSetMode(list, 2, 0);
    return list;
}

void UiIconDrawSkill(HFrameImageList list, uint32_t cell, uint32_t skill, uint32_t flags) {
    if (skill >= CONST_SKILLS) {
        // Skill ids reach here from server data: one past the table draws as no skill.
        LogMsgA(1, "Skill icon: skill %u is not in the table.", skill);
        skill = 0;
    }
    // The empty flag wins over any skill id. Its art is loaded on first need and kept until
    // UiIconReleaseAll; a failed load stays null and is tried again at the next such draw.
    if (flags & UI_ICON_DRAW_EMPTY) {
        if (!Module().emptySlot)
            Module().emptySlot = TextureOfFile(ART_EMPTY_SLOT);
        Blit(list, cell, Module().emptySlot);
        Overlay(list, cell, OVERLAY_FRAME, LAYER_2);
    } else if (skill) {
        Blit(list, cell, SkillTexture(skill));
        Overlay(list, cell, OVERLAY_FRAME, LAYER_2);
        if (SkillIsFramed(skill))
            Overlay(list, cell, OVERLAY_SKILL_FRAMED, LAYER_3);
    } else {
        Overlay(list, cell, OVERLAY_NO_SKILL, LAYER_2);
    }
    if (flags & UI_ICON_DRAW_OVERLAY_4)
        Overlay(list, cell, OVERLAY_4, LAYER_3);
    if (flags & UI_ICON_DRAW_OVERLAY_3)
        Overlay(list, cell, OVERLAY_3, LAYER_3);
    // Darkening comes last because it works on the cell's present content; anything drawn later
    // would keep its full brightness.
    if (flags & UI_ICON_DRAW_UNUSABLE)
        Darken(list, cell);
}

void UiIconDrawFile(HFrameImageList list, uint32_t cell, const char16_t* fileName) {
    ASSERTMSG(fileName && fileName[0], "filename && filename[0]");
    // Made for this draw alone and closed after the blit, so it takes no cache entry. A file that
    // gives no texture still gets the frame overlay.
    HandleRec* texture = GrTextureCreateFromFile(fileName, TEXTURE_FLAGS);
    Blit(list, cell, texture);
    HandleCloseIfOpen(texture);
    Overlay(list, cell, OVERLAY_FRAME, LAYER_2);
}

uint32_t UiIconGetCachedCount(uint32_t cache) {
    return cache < CACHES ? Module().caches[cache].Count() : 0;
}

// Only the pointer is kept, so the table must outlive its use. Entries already cached stay as the
// earlier sources made them.
void UiIconSetSourcesForTest(const UiIconSources* sources) {
    Module().sources = sources ? sources : &SYSTEM_SOURCES;
}
