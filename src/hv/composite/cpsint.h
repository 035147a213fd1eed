// Internals of the composite layer: the composite objects, their components, tints and the
// texture caches. Everything runs on the game thread; only the reference counts are atomic.
// The rule a reader must know: slot and appearance changes only mark and queue a composite;
// the model is rebuilt by the pending-update walk (CompositeUpdatePending).
#pragma once

#include <cstdint>

#include "base/rtl/handle.h"
#include "engine/model/mdlapi.h"
#include "hv/const/constdye.h"

constexpr uint32_t COMPOSITE_HANDLE_KEY = HandleKey("comp");
constexpr unsigned COMPOSITE_SLOTS = 9;
constexpr unsigned COMPOSITE_LINKS = 4;
constexpr uint8_t COMPOSITE_LINK_NONE = 9;      // a link slot byte that no slot feeds
constexpr unsigned COMPOSITE_LINK_BOTH = 4;     // item type 32: links 0 and 1
constexpr unsigned COMPOSITE_LINK_UNLINKED = 5; // item types that are not linked
constexpr unsigned COMPOSITE_NO_PROFESSION = 11;
constexpr unsigned COMPOSITE_NO_COMPONENT = 8;
constexpr unsigned COMPOSITE_SLOT_HAT_TARGET = 4;
constexpr unsigned COMPOSITE_SLOT_COSTUME_BODY = 7;
constexpr unsigned COMPOSITE_SLOT_COSTUME_HAT = 8;
constexpr uint32_t COMPOSITE_DYE_OVERRIDE = 0x20000000; // the dye is a dye override
constexpr uint32_t COMPOSITE_COSTUME_FLAGS = 0x20000006;
constexpr uint8_t COMPOSITE_COLOR_MODE_DEFAULT = 43;

// Blit ids of a model's shared textures.
constexpr unsigned COMPOSITE_BLIT_SKIN = 0;
constexpr unsigned COMPOSITE_BLIT_ARMOR = 1;
constexpr unsigned COMPOSITE_BLIT_CAPE = 2;
constexpr unsigned COMPOSITE_BLIT_ENVIRONMENT = 4;

// Copy modes and blit flags of the graphics core's texture copies.
constexpr uint32_t COMPOSITE_COPY_PLAIN = 0;
constexpr uint32_t COMPOSITE_COPY_OVER = 3;
constexpr uint32_t COMPOSITE_COPY_MASK = 4;
constexpr uint32_t COMPOSITE_COPY_PATTERN = 5;

// The first four words of an item's data as a slot keeps them.
struct CompositeSlotData {
    uint32_t fileId;
    uint8_t type;
    uint8_t colorMode;
    uint16_t dye;
    uint32_t value;
    uint32_t flags;
};

// Five colour-adjustment values, or none.
struct CompositeTint {
    bool set = false;
    float values[5] = {};
};

// Component flags.
constexpr uint32_t COMPONENT_TINT_ARMOR = 0x1;
constexpr uint32_t COMPONENT_TINT_SKIN = 0x2;
constexpr uint32_t COMPONENT_HALF = 0x8;
constexpr uint32_t COMPONENT_OVERLAY = 0x10;
constexpr unsigned COMPONENT_LOADING_SHIFT = 5; // bits 5-8: texture 0-3 still loading
constexpr uint32_t COMPONENT_LOADING = 0xF << COMPONENT_LOADING_SHIFT;
constexpr unsigned COMPONENT_TEXTURES = 4; // armor, armor mask, skin, skin mask

struct CompositeComponent {
    uint32_t flags = 0;
    uint32_t fileOffset = 0; // 0 for sex 0, 5 for sex 1
    uint32_t id = 0;
    uint32_t geometry = 0;
    HGrTexture textures[COMPONENT_TEXTURES] = {};
    CompositeTint armorTint;
    CompositeTint skinTint;
};

// clang-format off
void     CompositeComponentClear(CompositeComponent* component); // releases textures and tints
bool     CompositeComponentSetId(CompositeComponent* component, uint32_t id, unsigned sex, unsigned resolution); // true: textures still loading
bool     CompositeComponentFinish(CompositeComponent* component); // true: textures still loading
void     CompositeComponentApply(const CompositeComponent& component, HModel model, unsigned profession,
                                 unsigned sex, unsigned index, unsigned resolution);
uint32_t CompositeComponentGeometry(const CompositeComponent& component, bool* overlay);
void     CompositeComponentSetArmorTint(CompositeComponent* component, const uint8_t color[5]);
void     CompositeComponentSetSkinTint(CompositeComponent* component, const uint8_t color[5]);
void     CompositeComponentSetTints(CompositeComponent* component, const float values[5]);

// Texture cache flags.
constexpr uint32_t CPS_CACHE_REDUCED = 0x1;
constexpr uint32_t CPS_CACHE_PLACEHOLDER = 0x2;
HGrTexture CompositeTexCacheGet(uint32_t fileId, uint32_t flags, bool* missing); // a new handle
void       CompositeTexCacheClear();                  // both caches
HGrTexture CompositeSkinCacheGet(uint32_t classId);   // a new handle or null
void       CompositeSkinCacheAdd(uint32_t classId, HGrTexture texture); // the cache takes the reference
unsigned   CompositeTexCacheCount();                  // entries of the texture cache

HGrTexture CompositeTexCreateBlank(unsigned blitId, unsigned resolution, uint32_t flags);
void       CompositeTexBlit(HModel model, HGrTexture texture, unsigned profession, unsigned sex, unsigned blitId,
                            unsigned component, unsigned resolution, uint32_t blitFlag);
void       CompositeTexBlitTinted(HModel model, HGrTexture texture, unsigned profession, unsigned sex, unsigned blitId,
                                  unsigned component, unsigned resolution, uint32_t blitFlag,
                                  const CompositeTint& tint, HGrTexture mask);
// Work-texture size of a tinted, masked blit for a box: powers of two, width at least height.
void       CompositeTexWorkSize(uint32_t width, uint32_t height, uint32_t size[2]);
void       CompositeTexDrawCape(HGrTexture cape, unsigned resolution, uint32_t teamColorId, const uint32_t* tabard);
const float* CompositeCapePatternValues(unsigned pattern); // null outside 1-13
void       CompositeTintApply(const CompositeTint& tint, HGrTexture texture);

// The downloader's call once the requested data file may have arrived: loads it when it did.
void       CompositeDataArrived();

// Files by archive id.
bool       CompositeFilePresent(uint32_t fileId);
HModel     CompositeModelFromFile(uint32_t fileId, const float position[3], uint32_t flags,
                                  const HGrTexture* blitTextures); // null: no file for the id
HGrTexture CompositeTextureFromFile(uint32_t fileId, uint32_t flags); // null: no file for the id
// clang-format on

class CCompositeBase : public CHandleObject {
public:
    CCompositeBase();
    ~CCompositeBase() override;

    virtual uint32_t GetItemClassFlags(unsigned slot);
    virtual void ApplySlot(unsigned slot);
    virtual void RefreshSlot(unsigned slot);
    virtual void RemoveSlot(unsigned slot);
    virtual bool Update(); // true when nothing is left to do
    virtual bool AcceptLinkedModel(HModel model);
    virtual unsigned Profession() const { return COMPOSITE_NO_PROFESSION; }
    virtual bool IsPlayer() const { return false; }

    void SetSlotItem(unsigned slot, uint32_t item, uint16_t dye);
    void RefreshItem(uint32_t item);
    HModel GetSlotModel(unsigned slot); // a new handle or null
    bool UpdateLinks();
    void BaseApplySlot(unsigned slot);
    void BaseRefreshSlot(unsigned slot);
    void BaseRemoveSlot(unsigned slot);
    uint32_t BaseItemClassFlags(unsigned slot);

    HModel m_model = nullptr;
    uint32_t m_linkInvalid = 0;
    HModel m_linkModels[COMPOSITE_LINKS] = {};
    uint8_t m_linkSlot[COMPOSITE_LINKS] = {COMPOSITE_LINK_NONE, COMPOSITE_LINK_NONE,
                                           COMPOSITE_LINK_NONE, COMPOSITE_LINK_NONE};
    CompositeSlotData m_slotItemData[COMPOSITE_SLOTS] = {};
    uint32_t m_slotItemId[COMPOSITE_SLOTS] = {};
    uint32_t m_slotCostume[COMPOSITE_SLOTS] = {};
    CCompositeBase* m_pendingPrev = nullptr;
    CCompositeBase* m_pendingNext = nullptr;
    bool m_pendingListed = false;
    CCompositeBase* m_allPrev = nullptr;
    CCompositeBase* m_allNext = nullptr;

private:
    unsigned SlotLink(unsigned slot) const;
    void SetLink(unsigned link, unsigned slot);
    uint32_t CostumeFor(unsigned slot) const;
    void CostumeFollowUp(unsigned slot);
    void LinkModel(unsigned link);
    void DyeLinkedModel(HModel linked, const CompositeSlotData& data);
    float LinkScale() const;
};

// clang-format off
void     CompositeQueue(CCompositeBase* composite);       // to the tail of the pending list
bool     CompositeIsPending(const CCompositeBase* composite);
CCompositeBase* CompositeResolve(HandleRec* composite);   // asserts a valid handle
CCompositeBase* CompositeResolveOrDefault(HandleRec* composite); // null: neither
HandleRec* CompositeMakeHandle(CCompositeBase* composite, const char* kind, HModel* model); // out model may be null
bool     CompositeSlotDataFromItem(uint32_t item, CompositeSlotData* data); // zeros and false: no data
unsigned CompositeComponentOfType(unsigned type);         // 8: none
float    CompositeLinkScale(float ownScale, float top, float bottom, float modelScale);
bool     CompositeDyeIsDefault(uint16_t dye, uint32_t flags);
void     CompositeDyeUnpack(const CompositeSlotData& data, float values[5]);
// clang-format on

// Player composites (the creation and the operations the API names).
class CCompositePlayer;
CCompositePlayer* CompositeAsPlayer(CCompositeBase* composite); // null for other kinds
HandleRec* CompositePlayerMake(uint32_t flags, uint32_t resolution, uint32_t appearance,
                               const float position[3], HModel* model, float* scale);
int CompositePlayerSetAppearance(CCompositePlayer* player, uint32_t appearance, float* scale);
void CompositePlayerSetItem(CCompositePlayer* player, uint32_t id, uint16_t dye,
                            uint32_t colorFlags, uint8_t colorMode);
void CompositePlayerClearComponents(CCompositePlayer* player);
void CompositePlayerSetPartMasks(CCompositePlayer* player, uint16_t setBase, uint16_t clearBase,
                                 uint16_t setItem, uint16_t clearItem);
void CompositePlayerSetEmblem(CCompositePlayer* player, uint32_t teamColorId,
                              const uint32_t* tabard);
void CompositePlayerClearEmblem(CCompositePlayer* player);
uint32_t CompositePlayerAppearance(const CCompositePlayer* player);
unsigned CompositePlayerGeometryList(CCompositePlayer* player,
                                     uint32_t geometry[16]); // what Update merges
// Masks and state a test reads: base and item part masks, pending and dirty masks.
struct CompositePlayerMasks {
    uint16_t base, item, dirtyGeometry, dirtyTexture;
    uint32_t pending;
    unsigned race, sex, profession;
};
CompositePlayerMasks CompositePlayerGetMasks(const CCompositePlayer* player);
unsigned CompositePlayerSex(const CCompositePlayer* player);
uint32_t CompositePlayerGeometry(uint32_t id, const CCompositePlayer* player);
HModel CompositePlayerItemModel(const CCompositePlayer* player, uint32_t item,
                                const float position[3]);
void CompositePlayerForgetWarnings(); // the no-assets line may be said again
float CompositePlayerHeightScale(uint32_t appearance, unsigned sex, unsigned profession);
// A skeleton model with blank blit textures (flag 1: the armor texture alone); null: no file.
HModel CompositePlayerCreateModel(uint32_t skeletonFile, const float position[3],
                                  uint32_t modelFlags, unsigned resolution);
