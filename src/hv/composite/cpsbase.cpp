// The part every composite shares: the model, the nine equipment slots with costume
// substitution, and the item models linked to the model's attachment points.
#include <algorithm>

#include "base/file/fileapi.h"
#include "base/os/win32/exe/errdump/errapi.h"
#include "base/rtl/log.h"
#include "engine/gr/grapi.h"
#include "hv/composite/cpsint.h"
#include "hv/composite/data/cpsdata.h"
#include "hv/const/constworld.h"
#include "hv/item/cli/itemcliapi.h"
#include "hv/mission/cli/mscliapi.h"

namespace {

// Attachment point ids of links 0-3.
constexpr uint32_t s_actionPoint[COMPOSITE_LINKS] = {0x0932B878, 0x5F19EA9B, 0x00009A20,
                                                     0x002AE38F};
constexpr float LINK_HEIGHT_UNIT = 72.0f;
constexpr float LINK_HEIGHT_LOW = 48.0f;
constexpr float LINK_HEIGHT_HIGH = 96.0f;
constexpr float LINK_SCALE_MIN = 0.8f;
constexpr float LINK_SCALE_MAX = 1.2f;
constexpr uint32_t LINKED_MODEL_FLAGS = 2;
// Slots the pieces 0-3 of a costume body replace.
constexpr unsigned s_bodyPieceSlot[4] = {5, 3, 6, 2};

// Two intrusive lists run through the composites without owning them. A composite is on the first
// from constructor to destructor; it is on the pending one while m_pendingListed is set, waiting
// for CompositeUpdatePending.
CCompositeBase* s_allHead = nullptr;
CCompositeBase* s_allTail = nullptr;
CCompositeBase* s_pendingHead = nullptr;
CCompositeBase* s_pendingTail = nullptr;

// Turns an item type into the attachment link its model hangs from. Type 32 occupies links 0 and 1
// together, and a type not named here has no linked model, so SetLink ignores it.
unsigned LinkOfItemType(unsigned type) {
    switch (type) {
    case 5:
    case 12:
    case 15:
    case 35:
        return 0;
    case 1:
    case 2:
    case 6:
    case 22:
    case 26:
    case 27:
    case 28:
    case 36:
    case 42:
        return 1;
    case 16:
        return 2;
    case 24:
        return 3;
    case 32:
        return COMPOSITE_LINK_BOTH;
    default:
        return COMPOSITE_LINK_UNLINKED;
    }
}

// The flag has to be tested first: an unlisted composite has null neighbours, just like the sole
// member of the list, so unlinking it would set head and tail to null and lose the composites
// still waiting.
void PendingUnlink(CCompositeBase* composite) {
    if (!composite->m_pendingListed)
        return;
    (composite->m_pendingPrev ? composite->m_pendingPrev->m_pendingNext : s_pendingHead) =
        composite->m_pendingNext;
    (composite->m_pendingNext ? composite->m_pendingNext->m_pendingPrev : s_pendingTail) =
        composite->m_pendingPrev;
    composite->m_pendingPrev = composite->m_pendingNext = nullptr;
    composite->m_pendingListed = false;
}

const float s_origin[3] = {0, 0, 0};

} // namespace

// Zero, ids with the reserved bit and ids above FILE_ID_MAX are answered here, so the archive is
// not asked about them.
bool CompositeFilePresent(uint32_t fileId) {
    if (!fileId || (fileId & COMPOSITE_FILE_ID_RESERVED_BIT) || fileId > FILE_ID_MAX)
        return false;
    return FileIdStreamExists(nullptr, fileId, 0);
}

// Returns null when no path can be made from the id, so callers must test the handle before using
// it. The caller owns the handle and closes it.
HModel CompositeModelFromFile(uint32_t fileId, const float position[3], uint32_t flags,
                              const HGrTexture* blitTextures) {
    char16_t path[FILE_ID_PATH_CHARS];
    if (!CompositeDataFilePath(fileId, path, FILE_ID_PATH_CHARS))
        return nullptr;
    return ModelCreate(path, position, flags, blitTextures);
}

HGrTexture CompositeTextureFromFile(uint32_t fileId, uint32_t flags) {
    char16_t path[FILE_ID_PATH_CHARS];
    if (!CompositeDataFilePath(fileId, path, FILE_ID_PATH_CHARS))
        return nullptr;
    return GrTextureCreateFromFile(path, flags);
}

// Clears the output before the lookup, so a failure leaves it zeroed. True means that item data
// was found, not that it names a model: fileId may still be 0, which is why SetSlotItem and
// RefreshItem test it as well.
bool CompositeSlotDataFromItem(uint32_t item, CompositeSlotData* data) {
    *data = {};
    const ItemCliData* itemData = item ? ItemCliGetData(item) : nullptr;
    if (!itemData)
        return false;
    data->fileId = itemData->fileId;
    data->type = itemData->type;
    data->colorMode = itemData->dyeParam;
    data->dye = itemData->dyeColors;
    data->value = itemData->value;
    data->flags = itemData->flags;
    return true;
}

bool CompositeDyeIsDefault(uint16_t dye, uint32_t flags) {
    return ConstItemColorIsDefault(dye, flags);
}

// The order of the five values is fixed: brightness, scale, hue, saturation, value. DyeLinkedModel
// hands them to the tint in this order.
void CompositeDyeUnpack(const CompositeSlotData& data, float values[5]) {
    ConstColorAdjust adjust{};
    ConstItemColorUnpack(data.dye, data.flags, data.colorMode, &adjust);
    values[0] = adjust.brightness;
    values[1] = adjust.scale;
    values[2] = adjust.hue;
    values[3] = adjust.saturation;
    values[4] = adjust.value;
}

// A model with a scale of its own (not exactly 1) uses that. Otherwise the scaled height decides:
// 48 to 96 inclusive gives 1, and outside that range height / 72 is clamped. A height of 45 gives
// 0.625, raised to 0.8; 108 gives 1.5, lowered to 1.2. As 48 / 72 is already below 0.8 and 96 / 72
// above 1.2, these constants yield just 0.8, 1 or 1.2 here.
float CompositeLinkScale(float ownScale, float top, float bottom, float modelScale) {
    if (ownScale != 1.0f)
        return ownScale;
    const float height = (top - bottom) * modelScale;
    if (height >= LINK_HEIGHT_LOW && height <= LINK_HEIGHT_HIGH)
        return 1.0f;
    return std::clamp(height / LINK_HEIGHT_UNIT, LINK_SCALE_MIN, LINK_SCALE_MAX);
}

// Unlinking first keeps a composite on the list once however often it is queued; queuing it again
// moves it to the end.
void CompositeQueue(CCompositeBase* composite) {
    PendingUnlink(composite);
    composite->m_pendingPrev = s_pendingTail;
    (s_pendingTail ? s_pendingTail->m_pendingNext : s_pendingHead) = composite;
    s_pendingTail = composite;
    composite->m_pendingListed = true;
}

bool CompositeIsPending(const CCompositeBase* composite) {
    return composite->m_pendingListed;
}

void CompositeUpdatePending() {
    for (CCompositeBase* composite = s_pendingHead; composite;) {
        // Taken before Update, because PendingUnlink clears m_pendingNext and queuing again moves
        // the composite to the tail. A composite whose Update returns false stays listed for the
        // next pass.
        CCompositeBase* next = composite->m_pendingNext;
        if (composite->Update())
            PendingUnlink(composite);
        composite = next;
    }
}

void CompositeRefreshItem(uint32_t item) {
    // Empty slots store item id 0, so 0 does not identify an item to refresh.
    ASSERT(item);
    for (CCompositeBase* composite = s_allHead; composite; composite = composite->m_allNext)
        composite->RefreshItem(item);
}

CCompositeBase::CCompositeBase() {
    m_allPrev = s_allTail;
    (s_allTail ? s_allTail->m_allNext : s_allHead) = this;
    s_allTail = this;
}

CCompositeBase::~CCompositeBase() {
    HandleCloseIfOpen(m_model);
    for (HModel linked : m_linkModels)
        HandleCloseIfOpen(linked);
    (m_allPrev ? m_allPrev->m_allNext : s_allHead) = m_allNext;
    (m_allNext ? m_allNext->m_allPrev : s_allTail) = m_allPrev;
    // The texture cache is shared by the composites and is cleared when the last of them goes. The
    // test works because this composite has just been taken off the list.
    if (!s_allHead)
        CompositeTexCacheClear();
    // Without this the pending list would keep a pointer to a destroyed composite.
    PendingUnlink(this);
}

// Reads the type from the slot's current data and requires a file id there. Callers therefore
// remove a slot before clearing or overwriting its data, and apply it after the new data is
// stored.
unsigned CCompositeBase::SlotLink(unsigned slot) const {
    ASSERTMSG(slot < COMPOSITE_SLOTS, "slot < arrsize(m_slotItemData)");
    ASSERTMSG(m_slotItemData[slot].fileId, "GetSlotItemData(slot).fileId");
    return LinkOfItemType(m_slotItemData[slot].type);
}

// Records which slot feeds a link and marks the link invalid; no model is loaded or dropped here.
// That happens in LinkModel when the queued composite is updated, so several changes before an
// update cost one reload. COMPOSITE_LINK_NONE as the slot empties the link.
void CCompositeBase::SetLink(unsigned link, unsigned slot) {
    if (link == COMPOSITE_LINK_BOTH) {
        SetLink(0, slot);
        SetLink(1, slot);
        return;
    }
    if (link == COMPOSITE_LINK_UNLINKED)
        return;
    ASSERTMSG(link < COMPOSITE_LINKS,
              "link < (sizeof(s_actionPoint) / sizeof((s_actionPoint)[0]))");
    m_linkSlot[link] = uint8_t(slot);
    m_linkInvalid |= 1u << link;
    CompositeQueue(this);
}

void CCompositeBase::BaseApplySlot(unsigned slot) {
    SetLink(SlotLink(slot), slot);
}

void CCompositeBase::BaseRemoveSlot(unsigned slot) {
    SetLink(SlotLink(slot), COMPOSITE_LINK_NONE);
}

// Marks the links fed by this slot: an item on links 0 and 1 sets mask 3. The composite is queued
// even if no link matches, so Update still runs for a slot without a linked model.
void CCompositeBase::BaseRefreshSlot(unsigned slot) {
    for (unsigned link = 0; link < COMPOSITE_LINKS; ++link)
        if (m_linkSlot[link] == slot)
            m_linkInvalid |= 1u << link;
    CompositeQueue(this);
}

uint32_t CCompositeBase::BaseItemClassFlags(unsigned slot) {
    HModel linked = GetSlotModel(slot);
    if (!linked)
        return 0;
    const uint32_t flags = ModelGetFileFlags(linked);
    // GetSlotModel returned a duplicate handle, which must be closed here.
    HandleClose(linked);
    return flags;
}

uint32_t CCompositeBase::GetItemClassFlags(unsigned slot) {
    return BaseItemClassFlags(slot);
}
void CCompositeBase::ApplySlot(unsigned slot) {
    BaseApplySlot(slot);
}
void CCompositeBase::RefreshSlot(unsigned slot) {
    BaseRefreshSlot(slot);
}
void CCompositeBase::RemoveSlot(unsigned slot) {
    BaseRemoveSlot(slot);
}
// UpdateLinks reports completion in one pass, so a composite using this version leaves the pending
// list after its first update.
bool CCompositeBase::Update() {
    return UpdateLinks();
}
bool CCompositeBase::AcceptLinkedModel(HModel) {
    return true;
}

// Returns a duplicate handle that the caller closes, or null if the slot has no item, no file, no
// link or no loaded model. A slot filled by a costume piece alone has item id 0 and also gives
// null. Since links change during the update, the answer can lag behind SetSlotItem.
HModel CCompositeBase::GetSlotModel(unsigned slot) {
    ASSERTMSG(slot < COMPOSITE_SLOTS, "equipSlot < ITEM_EQUIP_SLOTS");
    if (!m_slotItemId[slot] || !m_slotItemData[slot].fileId)
        return nullptr;
    unsigned link = SlotLink(slot);
    if (link == COMPOSITE_LINK_UNLINKED)
        return nullptr;
    // An item on both links has a model on each; link 0 stands for the pair.
    if (link == COMPOSITE_LINK_BOTH)
        link = 0;
    ASSERTMSG(link < COMPOSITE_LINKS, "link < arrsize(m_linkModels)");
    return m_linkModels[link] ? HandleDuplicate(m_linkModels[link]) : nullptr;
}

// Finds the file a worn costume puts in this slot, or 0 for none. Slot 6, for example, is piece 2
// of the body costume's set. The profession must be at least 1, since the column is profession - 1
// in unsigned arithmetic; SetSlotItem checks this before calling.
uint32_t CCompositeBase::CostumeFor(unsigned slot) const {
    const unsigned column = Profession() - 1;
    auto fileOf = [](uint32_t item) {
        const ItemCliData* data = item ? ItemCliGetData(item) : nullptr;
        return data ? data->fileId : 0;
    };
    for (unsigned piece = 0; piece < 4; ++piece) {
        if (s_bodyPieceSlot[piece] != slot)
            continue;
        const uint32_t body = fileOf(m_slotItemId[COMPOSITE_SLOT_COSTUME_BODY]);
        const unsigned set = body ? ConstCostumeFindBody(body, 0) : 0;
        return set ? ConstCostumeGetBodyPiece(set, piece, column) : 0;
    }
    if (slot == COMPOSITE_SLOT_HAT_TARGET) {
        const uint32_t hat = fileOf(m_slotItemId[COMPOSITE_SLOT_COSTUME_HAT]);
        const unsigned set = hat ? ConstCostumeFindHat(hat, 0) : 0;
        return set ? ConstCostumeGetHat(set, column) : 0;
    }
    return 0;
}

// Works out the slot's final data, then picks the smallest change: nothing, a refresh for a new
// colour, or a remove and apply. A costume file takes precedence over the item's own, and a change
// in a costume slot is carried on to the slots it covers.
void CCompositeBase::SetSlotItem(unsigned slot, uint32_t item, uint16_t dye) {
    ASSERTMSG(slot < COMPOSITE_SLOTS, "slot < arrsize(m_slotItemId)");
    CompositeSlotData data{};
    if (item && (!CompositeSlotDataFromItem(item, &data) || !data.fileId)) {
        // Item data comes from the server: an item without a model file leaves the slot empty.
        LogMsgA(2, "Composite: item %u has no file id; slot %u left empty", item, slot);
        item = 0;
        data = {};
    }
    const unsigned profession = Profession();
    bool costume = false;
    if (profession >= 1 && profession < COMPOSITE_NO_PROFESSION) {
        // Slots 7 and 8 are the costume's own slots: their substitute is their own file.
        const uint32_t substitute =
            (slot == COMPOSITE_SLOT_COSTUME_BODY || slot == COMPOSITE_SLOT_COSTUME_HAT)
                ? data.fileId
                : CostumeFor(slot);
        const bool changed = substitute != m_slotCostume[slot];
        m_slotCostume[slot] = substitute;
        // True also when a substitute has just gone: from file X to 0 the item id may be
        // unchanged, yet the slot must be applied again with the item's own file.
        costume = substitute || changed;
    }
    const uint32_t costumeId = m_slotCostume[slot];
    // An empty slot under a costume is not cleared: it takes the other branch and shows the
    // costume piece with item id 0.
    if (!item && !costumeId) {
        if (!m_slotItemId[slot] && !costume)
            return;
        // Must precede the clearing below, as RemoveSlot finds the link through the old type and
        // file id.
        if (m_slotItemId[slot] || m_slotItemData[slot].fileId)
            RemoveSlot(slot);
        m_slotItemData[slot] = {};
        m_slotItemId[slot] = 0;
    } else {
        // The costume replaces the file but not the type, so the link still follows the item.
        // Colours come from the costume slot that covers this one, and the dye argument counts
        // only for the costume's own two slots.
        if (costumeId) {
            data.fileId = costumeId;
            data.flags |= COMPOSITE_COSTUME_FLAGS;
            if (slot == COMPOSITE_SLOT_HAT_TARGET) {
                data.colorMode = m_slotItemData[COMPOSITE_SLOT_COSTUME_HAT].colorMode;
                data.dye = m_slotItemData[COMPOSITE_SLOT_COSTUME_HAT].dye;
            } else if (slot == COMPOSITE_SLOT_COSTUME_BODY || slot == COMPOSITE_SLOT_COSTUME_HAT) {
                if (dye)
                    data.dye = dye;
            } else {
                data.colorMode = m_slotItemData[COMPOSITE_SLOT_COSTUME_BODY].colorMode;
                data.dye = m_slotItemData[COMPOSITE_SLOT_COSTUME_BODY].dye;
            }
        } else if (dye) {
            data.dye = dye;
            data.flags |= COMPOSITE_DYE_OVERRIDE;
        }
        // Compares the override bit as well as the dye, so an override equal to the item's own dye
        // still counts as a change.
        const CompositeSlotData& old = m_slotItemData[slot];
        const bool colorChanged =
            ((data.flags ^ old.flags) & COMPOSITE_DYE_OVERRIDE) || data.dye != old.dye;
        // With the same item and no costume involved, the model stays and at most the colour is
        // refreshed.
        if (item == m_slotItemId[slot] && !costume) {
            if (!colorChanged)
                return;
            m_slotItemData[slot] = data;
            RefreshSlot(slot);
            return;
        }
        // The old data must still be in place for RemoveSlot and the new data for ApplySlot, which
        // fixes the order of these steps.
        if (m_slotItemData[slot].fileId)
            RemoveSlot(slot);
        m_slotItemId[slot] = item;
        m_slotItemData[slot] = data;
        ApplySlot(slot);
    }
    // Runs after the slot is stored, because the covered slots read their substitute and colours
    // from it.
    if (costume)
        CostumeFollowUp(slot);
}

// Sets the covered slots again with their present items so that they gain or lose the costume's
// files. The dye of 0 asks for no override. These calls go to slots that have no follow-up of
// their own, so the recursion ends one level down.
void CCompositeBase::CostumeFollowUp(unsigned slot) {
    if (slot == COMPOSITE_SLOT_COSTUME_BODY) {
        for (unsigned piece : s_bodyPieceSlot)
            SetSlotItem(piece, m_slotItemId[piece], 0);
        // The setting defaults to 1; at 0 a change of body costume leaves the hat slot as it is.
        if (MissionCliGetConfigInt("CostumeRefreshFix", 1) == 0)
            return;
        SetSlotItem(COMPOSITE_SLOT_HAT_TARGET, m_slotItemId[COMPOSITE_SLOT_HAT_TARGET], 0);
    } else if (slot == COMPOSITE_SLOT_COSTUME_HAT) {
        SetSlotItem(COMPOSITE_SLOT_HAT_TARGET, m_slotItemId[COMPOSITE_SLOT_HAT_TARGET], 0);
    }
}

// Takes up changed item data in the slots holding the item, without changing ids or substitutes. A
// slot under a costume keeps the substitute file and takes the costume's colours; a costume slot
// passes its new colours to the slots it covers and refreshes those that have a file.
void CCompositeBase::RefreshItem(uint32_t item) {
    auto takeColour = [this](unsigned to, unsigned from) {
        m_slotItemData[to].dye = m_slotItemData[from].dye;
        m_slotItemData[to].colorMode = m_slotItemData[from].colorMode;
    };
    for (unsigned slot = 0; slot < COMPOSITE_SLOTS; ++slot) {
        if (m_slotItemId[slot] != item)
            continue;
        CompositeSlotData data{};
        if (!CompositeSlotDataFromItem(item, &data) || !data.fileId)
            continue; // data that no longer names a model keeps what the slot has
        m_slotItemData[slot] = data;
        if (m_slotCostume[slot]) {
            m_slotItemData[slot].fileId = m_slotCostume[slot];
            m_slotItemData[slot].flags |= COMPOSITE_COSTUME_FLAGS;
            if (slot == COMPOSITE_SLOT_COSTUME_HAT) {
                takeColour(COMPOSITE_SLOT_HAT_TARGET, slot);
                if (m_slotItemData[COMPOSITE_SLOT_HAT_TARGET].fileId)
                    RefreshSlot(COMPOSITE_SLOT_HAT_TARGET);
            } else if (slot == COMPOSITE_SLOT_COSTUME_BODY) {
                for (unsigned piece : s_bodyPieceSlot) {
                    takeColour(piece, slot);
                    if (m_slotItemData[piece].fileId)
                        RefreshSlot(piece);
                }
            } else if (slot == COMPOSITE_SLOT_HAT_TARGET) {
                takeColour(slot, COMPOSITE_SLOT_COSTUME_HAT);
            } else {
                takeColour(slot, COMPOSITE_SLOT_COSTUME_BODY);
            }
        }
        RefreshSlot(slot);
    }
}

// Rebuilds the links whose bits are set: mask 10 (binary 1010) handles links 1 and 3. The loop
// stops once no higher bit is left.
bool CCompositeBase::UpdateLinks() {
    uint32_t invalid = m_linkInvalid;
    for (unsigned link = 0; invalid; ++link, invalid >>= 1)
        if (invalid & 1)
            LinkModel(link);
    m_linkInvalid = 0;
    return true;
}

void CCompositeBase::LinkModel(unsigned link) {
    if (m_linkModels[link]) {
        // The old model has to be detached while its handle is still open.
        if (m_model)
            ModelUnlink(m_model, s_actionPoint[link], m_linkModels[link]);
        HandleClose(m_linkModels[link]);
        m_linkModels[link] = nullptr;
    }
    const unsigned slot = m_linkSlot[link];
    // Without a body model there is nothing to attach to, so the link stays empty. UpdateLinks
    // clears its bit all the same, and the link must be marked again once a model exists.
    if (slot == COMPOSITE_LINK_NONE || !m_model)
        return;
    const CompositeSlotData& data = m_slotItemData[slot];
    // A file not yet in the archive leaves the link empty until the slot changes again.
    if (!CompositeFilePresent(data.fileId))
        return;
    HModel linked = CompositeModelFromFile(data.fileId, s_origin, LINKED_MODEL_FLAGS, nullptr);
    if (!linked) {
        LogMsgA(2, "Composite: linked model %#x did not load", data.fileId);
        return;
    }
    // A refused model is closed here and the link remains empty.
    if (!AcceptLinkedModel(linked)) {
        HandleClose(linked);
        return;
    }
    ModelSetScale(linked, LinkScale());
    ModelLink(m_model, s_actionPoint[link], linked, 0);
    // The link now owns the handle, which is closed on the next rebuild or in the destructor.
    m_linkModels[link] = linked;
    if (!CompositeDyeIsDefault(data.dye, data.flags))
        DyeLinkedModel(linked, data);
}

// Needs m_model, which LinkModel has already checked. The scale comes from the body's height, not
// from the linked model's.
float CCompositeBase::LinkScale() const {
    float radius = 0, top = 0, bottom = 0;
    ModelGetBoundingCylinder(m_model, 0, &radius, &top, &bottom);
    return CompositeLinkScale(ModelGetLinkScale(m_model), top, bottom, ModelGetScale(m_model));
}

// Tints the armor texture directly when the model has no file texture. Otherwise a second texture
// is tinted, given the file texture's mask, and laid over the armor, so the mask governs where the
// dye shows. Masking has to come before the final copy. Both handles from ModelGetBlitTexture are
// closed on each path.
void CCompositeBase::DyeLinkedModel(HModel linked, const CompositeSlotData& data) {
    HGrTexture armor = nullptr;
    HGrTexture fileTexture = nullptr;
    ModelGetBlitTexture(linked, COMPOSITE_BLIT_ARMOR, &armor, &fileTexture);
    if (!armor) {
        LogMsgA(2,
                "Linked item specifies a custom color but uses a model file %xthat does not "
                "define an armor texture.",
                data.fileId);
        HandleCloseIfOpen(fileTexture);
        return;
    }
    CompositeTint tint;
    tint.set = true;
    CompositeDyeUnpack(data, tint.values);
    if (!fileTexture) {
        CompositeTintApply(tint, armor);
    } else {
        HGrTexture copy = GrTextureCreateHandle(armor);
        CompositeTintApply(tint, copy);
        GrTextureCopy(copy, {0, 0}, fileTexture, COMPOSITE_COPY_MASK);
        GrTextureCopy(armor, {0, 0}, copy, COMPOSITE_COPY_OVER);
        HandleClose(copy);
        HandleClose(fileTexture);
    }
    HandleClose(armor);
}
