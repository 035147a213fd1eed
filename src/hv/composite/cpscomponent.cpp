// Components: one part of a player composite (a face, a hair style, a body part, an item
// piece) with its geometry file, up to four textures from the cache and its two tints.
#include "base/os/win32/exe/errdump/errapi.h"
#include "hv/composite/cpsint.h"
#include "hv/composite/data/cpsdata.h"
#include "hv/const/constchar.h"

namespace {

// The order must match both the component's texture array and the run of file ids in a record,
// because the same index is used for both.
enum ComponentTexture { ARMOR, ARMOR_MASK, SKIN, SKIN_MASK };

// The offset picks the block of files for one sex, and the index picks the texture within it.
uint32_t TextureFile(const CompositeRecord& record, uint32_t offset, unsigned index) {
    return record.file[offset + COMPOSITE_FILE_ARMOR + index];
}

} // namespace

// The handles are closed first because the final assignment merely overwrites the pointers and
// would leak them.
void CompositeComponentClear(CompositeComponent* component) {
    for (HGrTexture& texture : component->textures) {
        HandleCloseIfOpen(texture);
        texture = nullptr;
    }
    *component = CompositeComponent{};
}

// Points the component at a new record and fetches its textures, but leaves the tints as they
// were. An unknown id is still stored and uses an all-zero record, which yields no geometry and no
// textures.
bool CompositeComponentSetId(CompositeComponent* component, uint32_t id, unsigned sex,
                             unsigned resolution) {
    ASSERT(id);
    static const CompositeRecord s_none{};
    const CompositeRecord* found = CompositeDataGetRecord(id);
    const CompositeRecord& record = found ? *found : s_none;
    const uint32_t offset = sex == 1 ? COMPOSITE_FILE_SEX1 : 0;
    uint32_t flags = (record.word & COMPOSITE_WORD_OVERLAY) ? COMPONENT_OVERLAY : 0;
    if (resolution == 1)
        flags |= COMPONENT_HALF;
    // Item pieces accept a tint only where the record has a mask for it, or the skin tint bit in
    // the case of skin. Types below the first item type accept both.
    if (CompositeRecordType(record) >= COMPOSITE_TYPE_FIRST_ITEM) {
        if (TextureFile(record, offset, ARMOR_MASK))
            flags |= COMPONENT_TINT_ARMOR;
        if (TextureFile(record, offset, SKIN_MASK) || (record.word & COMPOSITE_WORD_SKIN_TINT))
            flags |= COMPONENT_TINT_SKIN;
    } else {
        flags |= COMPONENT_TINT_ARMOR | COMPONENT_TINT_SKIN;
    }
    // The whole word is replaced, which also drops loading bits left by the previous id before the
    // loop below sets new ones.
    component->flags = flags;
    component->fileOffset = offset;
    component->id = id;
    component->geometry = record.file[offset + COMPOSITE_FILE_GEOMETRY];
    // With the reduced flag alone the cache loads file id + 1 and makes no placeholder, so loading
    // bits are a matter for the other resolutions.
    const uint32_t cacheFlags = resolution == 1 ? CPS_CACHE_REDUCED : CPS_CACHE_PLACEHOLDER;
    for (unsigned i = 0; i < COMPONENT_TEXTURES; ++i) {
        HandleCloseIfOpen(component->textures[i]);
        component->textures[i] = nullptr;
        const uint32_t file = TextureFile(record, offset, i);
        if (!file || (file & COMPOSITE_FILE_ID_RESERVED_BIT))
            continue;
        bool missing = false;
        component->textures[i] = CompositeTexCacheGet(file, cacheFlags, &missing);
        // Texture i uses bit 5 + i, so a skin mask (i = 3) still on its placeholder sets bit 8,
        // 0x100.
        if (missing)
            component->flags |= 1u << (COMPONENT_LOADING_SHIFT + i);
    }
    return component->flags & COMPONENT_LOADING;
}

// Retries only the textures marked as loading and can be called repeatedly until it returns false.
// The stored file offset stands in for the sex, so the caller need not pass it again.
bool CompositeComponentFinish(CompositeComponent* component) {
    if (!(component->flags & COMPONENT_LOADING))
        return false;
    const CompositeRecord* record = CompositeDataGetRecord(component->id);
    // No placeholder flag is passed: the cache either answers with the placeholder it already
    // holds or, once the file is present, replaces that entry with the real texture.
    const uint32_t cacheFlags = (component->flags & COMPONENT_HALF) ? CPS_CACHE_REDUCED : 0;
    for (unsigned i = 0; i < COMPONENT_TEXTURES; ++i) {
        const uint32_t bit = 1u << (COMPONENT_LOADING_SHIFT + i);
        if (!(component->flags & bit))
            continue;
        const uint32_t file = record ? TextureFile(*record, component->fileOffset, i) : 0;
        ASSERTMSG(file, "fileId");
        bool missing = false;
        HGrTexture texture = CompositeTexCacheGet(file, cacheFlags, &missing);
        // The component already holds a handle to the placeholder, so this extra one is released
        // and the loading bit stays set for the next try.
        if (missing) {
            HandleCloseIfOpen(texture);
            continue;
        }
        ASSERTMSG(component->textures[i], "m_texture[index]");
        HandleClose(component->textures[i]);
        component->textures[i] = texture;
        component->flags &= ~bit;
    }
    return component->flags & COMPONENT_LOADING;
}

// Skin and armor go to separate blit textures of the model, each tinted only if the component
// allows it and a tint has been set. The mask may be null in a tinted blit, since some components
// accept tints without having one.
void CompositeComponentApply(const CompositeComponent& component, HModel model, unsigned profession,
                             unsigned sex, unsigned index, unsigned resolution) {
    ASSERTMSG(model, "model");
    if (HGrTexture skin = component.textures[SKIN]) {
        if (!(component.flags & COMPONENT_TINT_SKIN) || !component.skinTint.set)
            CompositeTexBlit(model, skin, profession, sex, COMPOSITE_BLIT_SKIN, index, resolution,
                             1);
        else
            CompositeTexBlitTinted(model, skin, profession, sex, COMPOSITE_BLIT_SKIN, index,
                                   resolution, 1, component.skinTint,
                                   component.textures[SKIN_MASK]);
    }
    if (HGrTexture armor = component.textures[ARMOR]) {
        if ((component.flags & COMPONENT_TINT_ARMOR) && component.armorTint.set)
            CompositeTexBlitTinted(model, armor, profession, sex, COMPOSITE_BLIT_ARMOR, index,
                                   resolution, 0, component.armorTint,
                                   component.textures[ARMOR_MASK]);
        else
            CompositeTexBlit(model, armor, profession, sex, COMPOSITE_BLIT_ARMOR, index, resolution,
                             0);
    }
}

// Needs a component that has been given an id; a cleared one has id 0 and trips the assert.
uint32_t CompositeComponentGeometry(const CompositeComponent& component, bool* overlay) {
    ASSERTMSG(component.id, "m_id");
    ASSERTMSG(overlay, "overlay");
    *overlay = component.flags & COMPONENT_OVERLAY;
    return component.geometry;
}

// Unpacks five bytes into the float values. The tint shows only if the component also carries
// COMPONENT_TINT_ARMOR, and only at the next CompositeComponentApply.
void CompositeComponentSetArmorTint(CompositeComponent* component, const uint8_t color[5]) {
    component->armorTint.set = true;
    ConstColorUnpackTint(color, component->armorTint.values);
}

void CompositeComponentSetSkinTint(CompositeComponent* component, const uint8_t color[5]) {
    component->skinTint.set = true;
    ConstColorUnpackTint(color, component->skinTint.values);
}

// Takes values that are already unpacked and gives armor and skin the same tint.
void CompositeComponentSetTints(CompositeComponent* component, const float values[5]) {
    for (CompositeTint* tint : {&component->armorTint, &component->skinTint}) {
        tint->set = true;
        for (unsigned i = 0; i < 5; ++i)
            tint->values[i] = values[i];
    }
}
