// The composite layer's public operations: handles, the default composite, summaries, file
// lists and the interface textures of item models.
#include "hv/composite/cpsapi.h"

#include "base/file/fileapi.h"
#include "base/os/win32/exe/errdump/errapi.h"
#include "base/rtl/log.h"
#include "engine/gr/grapi.h"
#include "engine/gr/grbuild.h"
#include "engine/gr/img/imgfmt.h"
#include "hv/char/cli/charclirequest.h"
#include "hv/composite/cpsint.h"
#include "hv/composite/data/cpsdata.h"
#include "hv/download/downloadapi.h"
#include "hv/item/cli/itemcliapi.h"
#include "hv/mission/cli/mscliman.h"

namespace {

constexpr uint32_t UI_TEXTURE_FLAGS = 112;
constexpr uint32_t COMPOSITE_DOWNLOAD_FLAGS = 16; // composite component files
constexpr uint32_t UI_MASK_FLAGS = 2;
constexpr uint32_t UI_TEXTURE_SIZE = 64;
// CompositeGetSummary visits the slots in this order, which fixes the order of the summary's
// entries; anything that reads a summary depends on it.
constexpr unsigned s_summarySlots[COMPOSITE_SUMMARY_ENTRIES] = {4, 2, 6, 3, 5};

// The default composite, held with a reference of its own; null when none is set. It may be of a
// kind other than player, so users that need a player go through CompositeAsPlayer.
CCompositeBase* s_controlledPlayer = nullptr;

CCompositePlayer* PlayerOrNull(HandleRec* handle) {
    CCompositeBase* composite = CompositeResolveOrDefault(handle);
    return composite ? CompositeAsPlayer(composite) : nullptr;
}

void UiFallback(HGrTexture* texture, HGrTexture* mask) {
    *texture = CompositeTextureFromFile(COMPOSITE_UI_FALLBACK_FILE, UI_TEXTURE_FLAGS);
    // A mask that is not there is no mask, not a white one.
    *mask = CompositeFilePresent(COMPOSITE_UI_FALLBACK_FILE + 1)
                ? CompositeTextureFromFile(COMPOSITE_UI_FALLBACK_FILE + 1, UI_TEXTURE_FLAGS)
                : nullptr;
}

// The texture tinted by the dye where the mask allows, over the undyed texture. The tinted
// copy is a block texture of its own rather than a second handle of the art: only block
// formats take a copy of the mask's alpha alone, and art of four bytes a pixel (loaded
// already, so copied at once) would meet no such copy.
HGrTexture DyeUiTexture(HGrTexture texture, HGrTexture mask, uint16_t dye, uint32_t flags,
                        uint8_t colorMode) {
    CompositeTint tint;
    tint.set = true;
    CompositeDyeUnpack({0, 0, colorMode, dye, 0, flags}, tint.values);
    HGrTexture tinted = GrTextureCreateEmpty(GR_FORMAT_DXT3, {UI_TEXTURE_SIZE, UI_TEXTURE_SIZE}, 0,
                                             UI_TEXTURE_FLAGS);
    // The order matters: the whole copy is tinted first, then the mask's alpha is written into it,
    // and the last copy uses that alpha to lay the tint over the plain art.
    GrTextureCopy(tinted, {0, 0}, texture, COMPOSITE_COPY_PLAIN);
    CompositeTintApply(tint, tinted);
    GrTextureCopy(tinted, {0, 0}, mask, COMPOSITE_COPY_MASK);
    HGrTexture result = GrTextureCreateEmpty(GR_FORMAT_DXT3, {UI_TEXTURE_SIZE, UI_TEXTURE_SIZE}, 0,
                                             UI_TEXTURE_FLAGS);
    GrTextureCopy(result, {0, 0}, texture, COMPOSITE_COPY_PLAIN);
    GrTextureCopy(result, {0, 0}, tinted, COMPOSITE_COPY_OVER);
    HandleClose(tinted);
    // The passed texture is used up here and replaced by the result; the mask stays the caller's
    // to close.
    HandleClose(texture);
    return result;
}

void AppendFiles(const CompositeRecord& record, bool reducedTextures, TArray<uint32_t>* files) {
    for (unsigned slot = 0; slot < COMPOSITE_FILE_SLOTS; ++slot) {
        const uint32_t fileId = record.file[slot];
        if (!fileId)
            continue;
        // Only texture slots have a reduced variant, stored as the next file: texture file 500 is
        // listed as 501, while a file 500 in another slot stays 500. A file shared by several
        // records is added once for each.
        files->Add(reducedTextures && CompositeDataIsTextureSlot(slot) ? fileId + 1 : fileId);
    }
}

// A hero that takes the player's look takes the first word of the default composite's summary.
uint32_t DefaultLook() {
    // CompositeGetSummary zeroes the summary first, so the look is 0 when there is no default or
    // it is not a player.
    CompositeSummary summary;
    CompositeGetSummary(nullptr, &summary);
    return summary.words[0];
}

} // namespace

// Stops on a null handle and on one that does not lead to a composite. The callers here do not
// release the result; CompositeSetDefault, which keeps it, takes its own reference.
CCompositeBase* CompositeResolve(HandleRec* handle) {
    ASSERT(handle);
    CCompositeBase* composite = HandleLookupAs<CCompositeBase>(handle, COMPOSITE_HANDLE_KEY);
    ASSERT(composite);
    return composite;
}

CCompositeBase* CompositeResolveOrDefault(HandleRec* handle) {
    return handle ? CompositeResolve(handle) : s_controlledPlayer;
}

HandleRec* CompositeMakeHandle(CCompositeBase* composite, const char* kind, HModel* model) {
    HandleRec* handle = HandleCreate(composite, kind, COMPOSITE_HANDLE_KEY);
    // The caller gets a second handle to the model and must close it; the composite keeps its own.
    if (model)
        *model = composite->m_model ? HandleDuplicate(composite->m_model) : nullptr;
    return handle;
}

// The data file has arrived (or the downloads ended without it).
void CompositeDataArrived() {
    if (FileIdStreamExists(nullptr, COMPOSITE_DATA_FILE_ID, 0))
        CompositeDataLoad(COMPOSITE_DATA_FILE_ID);
}

void CompositeInitialize() {
    // The hooks go in before the load because a successful load returns early; set after it, they
    // would be missing on the normal path.
    ItemCliSetCompositeFiles(CompositeGetMissingFiles);
    MissionCliSetCompositeFiles(CompositeGetAllFiles, CompositeGetMissingFiles);
    CharCliSetDefaultLookProc(DefaultLook);
    if (CompositeDataLoad(COMPOSITE_DATA_FILE_ID))
        return;
    // A missing or corrupt file (the loader logged it and removed a corrupt copy) is fetched
    // and loaded when it arrives; until then every list is empty and composites fall back.
    const uint32_t fileId = COMPOSITE_DATA_FILE_ID;
    DownloadRequestFiles(1, &fileId, COMPOSITE_DOWNLOAD_FLAGS);
    DownloadAddCallback(CompositeDataArrived, true);
}

void CompositeShutdown() {
    // The look hook goes first, so character code cannot ask for a default look while the default
    // is being dropped.
    CharCliSetDefaultLookProc(nullptr);
    CompositeTexCacheClear();
    CompositePlayerForgetWarnings();
    CompositeSetDefault(nullptr);
}

HandleRec* CompositePlayerCreate(uint32_t creationFlags, uint32_t resolution, uint32_t appearance,
                                 const float position[3], HandleRec** model, float* scale) {
    return CompositePlayerMake(creationFlags, resolution, appearance, position, model, scale);
}

void CompositeSetDefault(HandleRec* handle) {
    CCompositeBase* composite = handle ? CompositeResolve(handle) : nullptr;
    // Taking the new reference first keeps the object alive when the same composite is set again:
    // a count of 1 goes to 2 and back to 1, not to 0. The static already holds the new value when
    // Release runs.
    if (composite)
        composite->AddRef();
    CCompositeBase* old = s_controlledPlayer;
    s_controlledPlayer = composite;
    if (old)
        old->Release();
}

HandleRec* CompositeGetModel(HandleRec* handle) {
    CCompositeBase* composite = CompositeResolve(handle);
    return composite->m_model ? HandleDuplicate(composite->m_model) : nullptr;
}

void CompositeSetSlotItem(HandleRec* handle, uint32_t slot, uint32_t item, uint16_t dye) {
    CompositeResolve(handle)->SetSlotItem(slot, item, dye);
}

uint32_t CompositeGetSlotItem(HandleRec* handle, uint32_t slot) {
    CCompositeBase* composite = CompositeResolve(handle);
    ASSERTMSG(slot < COMPOSITE_SLOTS, "slot < arrsize(m_slotItemId)");
    return composite->m_slotItemId[slot];
}

HandleRec* CompositeGetSlotModel(HandleRec* handle, uint32_t slot) {
    return CompositeResolve(handle)->GetSlotModel(slot);
}

uint32_t CompositeGetSlotItemClassFlags(HandleRec* handle, uint32_t slot) {
    ASSERTMSG(slot < COMPOSITE_SLOTS, "equipSlot < ITEM_EQUIP_SLOTS");
    // A null handle means no composite here, not the default one, and gives 0.
    CCompositeBase* composite = handle ? CompositeResolve(handle) : nullptr;
    return composite ? composite->GetItemClassFlags(slot) : 0;
}

void CompositeAddComponentFile(HandleRec* handle, uint32_t id, uint16_t dye, uint8_t colorMode) {
    ASSERT(id);
    // The override flag goes in only with a non-zero colour mode; with no player composite the
    // call does nothing.
    if (CCompositePlayer* player = PlayerOrNull(handle))
        CompositePlayerSetItem(player, id, dye, colorMode ? COMPOSITE_DYE_OVERRIDE : 0, colorMode);
}

void CompositeClearComponents(HandleRec* handle) {
    if (CCompositePlayer* player = PlayerOrNull(handle))
        CompositePlayerClearComponents(player);
}

int CompositeSetAppearance(HandleRec* handle, uint32_t appearance, float* scale) {
    CCompositePlayer* player = PlayerOrNull(handle);
    if (!player) {
        if (scale)
            *scale = 1.0f;
        return 0;
    }
    return CompositePlayerSetAppearance(player, appearance, scale);
}

void CompositeSetPartMasks(HandleRec* handle, uint16_t setBase, uint16_t clearBase,
                           uint16_t setItem, uint16_t clearItem) {
    // Unlike the component calls, this and the emblem calls need a handle: null stops in
    // CompositeResolve instead of selecting the default. Composites that are not players are left
    // alone.
    if (CCompositePlayer* player = CompositeAsPlayer(CompositeResolve(handle)))
        CompositePlayerSetPartMasks(player, setBase, clearBase, setItem, clearItem);
}

void CompositeSetEmblem(HandleRec* handle, const uint32_t tabard[COMPOSITE_TABARD_WORDS],
                        uint32_t teamColorId) {
    if (CCompositePlayer* player = CompositeAsPlayer(CompositeResolve(handle)))
        CompositePlayerSetEmblem(player, teamColorId, tabard);
}

void CompositeSetTeamColor(HandleRec* handle, uint32_t teamColorId) {
    ASSERT(teamColorId);
    // The same player call as in CompositeSetEmblem, with no tabard; it takes the colour before
    // the tabard, the reverse of the public call.
    if (CCompositePlayer* player = CompositeAsPlayer(CompositeResolve(handle)))
        CompositePlayerSetEmblem(player, teamColorId, nullptr);
}

void CompositeClearEmblem(HandleRec* handle) {
    if (CCompositePlayer* player = CompositeAsPlayer(CompositeResolve(handle)))
        CompositePlayerClearEmblem(player);
}

int CompositeGetSummary(HandleRec* handle, CompositeSummary* summary) {
    ASSERTMSG(summary, "summary");
    *summary = {};
    CCompositeBase* composite = CompositeResolveOrDefault(handle);
    if (!composite)
        return 0;
    // A composite that is not a player leaves word 0 at 0 but still reports its items.
    if (const CCompositePlayer* player = CompositeAsPlayer(composite))
        summary->words[0] = CompositePlayerAppearance(player);
    // Entries are packed, not tied to slots. If only slots 2 and 3 hold composite items, n ends at
    // 2: slot 2 fills words 2 and 7, slot 3 fills words 3 and 8, and word 1 becomes 2.
    unsigned n = 0;
    for (unsigned slot : s_summarySlots) {
        const CompositeSlotData& data = composite->m_slotItemData[slot];
        if (!composite->m_slotItemId[slot] || !(data.flags & ITEM_FLAG_COMPOSITE))
            continue;
        summary->words[2 + n] = data.fileId;
        summary->words[7 + n] = data.dye;
        // Without the override flag the colour word stays 0; with it, a stored mode of 0 is
        // written as the default mode.
        if (data.flags & COMPOSITE_DYE_OVERRIDE)
            summary->words[12 + n] = data.colorMode ? data.colorMode : COMPOSITE_COLOR_MODE_DEFAULT;
        ++n;
    }
    summary->words[1] = n;
    return 1;
}

HandleRec* CompositeCreateItemModel(uint32_t item, const float position[3]) {
    CCompositeBase* composite = CompositeResolveOrDefault(nullptr);
    return CompositePlayerItemModel(composite ? CompositeAsPlayer(composite) : nullptr, item,
                                    position);
}

uint32_t CompositeGetGeometry(uint32_t id) {
    CCompositeBase* composite = CompositeResolveOrDefault(nullptr);
    return CompositePlayerGeometry(id, composite ? CompositeAsPlayer(composite) : nullptr);
}

HandleRec* LoadUiTexture(uint32_t id, uint32_t itemFlags, uint16_t dye, uint8_t colorMode) {
    // Item data may name no composite: that is a missing texture, not a plain white one.
    if ((itemFlags & ITEM_FLAG_COMPOSITE) && id) {
        const uint32_t geometry = CompositeGetGeometry(id);
        if (!geometry) {
            LogMsgA(2, "LoadUiTexture(): Composite %u does not have geometry.", id);
            return GrTextureCreateColor(0xFFFFFFFF);
        }
        id = geometry;
    }
    HGrTexture texture = nullptr;
    HGrTexture mask = nullptr;
    char16_t path[FILE_ID_PATH_CHARS];
    // An id that is 0, has the reserved bit or lies above FILE_ID_MAX never reaches FileIdToPath;
    // texture stays null and the fall-back is used.
    if (id && !(id & COMPOSITE_FILE_ID_RESERVED_BIT) && id <= FILE_ID_MAX) {
        FileIdToPath(id, path);
        ModelLoadUiImpostorTexture(path, &texture, UI_TEXTURE_FLAGS, &mask, UI_MASK_FLAGS);
    }
    if (!texture) {
        // A mask without its texture is damaged archive content: both fall back.
        HandleCloseIfOpen(mask);
        LogMsgA(2, "LoadUiTexture(): Model (fileId = 0x%x) missing ui texture.", id);
        // UiFallback overwrites both handles without closing them, so an old mask has to be closed
        // before this call or its handle would be lost.
        UiFallback(&texture, &mask);
    }
    // The fall-back takes the dye too when it has a mask. DyeUiTexture closes the old texture, so
    // overwriting the variable loses nothing.
    if (mask && !CompositeDyeIsDefault(dye, itemFlags))
        texture = DyeUiTexture(texture, mask, dye, itemFlags, colorMode);
    HandleCloseIfOpen(mask);
    return texture;
}

HandleRec* CompositeLoadItemUiTexture(uint32_t item) {
    CompositeSlotData data{};
    CompositeSlotDataFromItem(item, &data);
    return LoadUiTexture(data.fileId, data.flags, data.dye, data.colorMode);
}

HandleRec* CompositeLoadUiTextureForItem(uint32_t fileId, uint32_t itemFlags) {
    // fileId is a composite id when itemFlags has the composite flag, and a plain file id
    // otherwise.
    return LoadUiTexture(fileId, itemFlags | COMPOSITE_DYE_OVERRIDE, 0, 0);
}

HandleRec* CompositeLoadUiTextureDyed(uint32_t fileId, uint32_t itemFlags, uint16_t dye,
                                      uint8_t colorMode) {
    return LoadUiTexture(fileId, itemFlags | COMPOSITE_DYE_OVERRIDE, dye, colorMode);
}

HandleRec* CompositeLoadUiTexture(uint32_t fileId) {
    ASSERT(fileId);
    // No composite flag is passed, so the id is used directly as a file.
    return LoadUiTexture(fileId, COMPOSITE_DYE_OVERRIDE, 0, 0);
}

HandleRec* CompositeCreateCapeTexture(uint32_t resolution) {
    return CompositeTexCreateBlank(COMPOSITE_BLIT_CAPE, resolution, GR_TEXTURE_ENABLE_MODIFICATION);
}

void CompositeDrawCape(HandleRec* texture, uint32_t resolution, const uint32_t* tabard,
                       uint32_t teamColorId) {
    CompositeTexDrawCape(texture, resolution, teamColorId, tabard);
}

void CompositeGetMissingFiles(unsigned count, const uint32_t* ids, TArray<uint32_t>* files) {
    ASSERTMSG(!count || ids, "!idCount || ids");
    ASSERTMSG(files, "files");
    // Nothing here checks which files are present: each non-zero file of a record not marked as
    // development is listed, textures under their full ids. A record that is not an item is logged
    // but still listed.
    for (unsigned i = 0; i < count; ++i) {
        const CompositeRecord* record = CompositeDataGetRecord(ids[i]);
        if (!record)
            continue; // an id from item data without a record names no files
        if (CompositeRecordType(*record) < COMPOSITE_TYPE_FIRST_ITEM)
            LogMsgA(1, "Non-item composite %u requested for manifest", ids[i]);
        if (record->word & COMPOSITE_WORD_DEVELOPMENT)
            continue;
        AppendFiles(*record, false, files);
    }
}

void CompositeGetAllFiles(TArray<uint32_t>* files) {
    ASSERTMSG(files, "files");
    unsigned count = 0;
    const CompositeRecord* records = CompositeDataGetRecords(&count);
    // Starts at 1 because id 0 stands for no record.
    for (unsigned id = 1; id < count; ++id)
        if (!(records[id].word & COMPOSITE_WORD_DEVELOPMENT))
            AppendFiles(records[id], true, files);
}

const uint16_t* CompositeDataGetIds(unsigned type, unsigned race, unsigned profession,
                                    unsigned* count) {
    ASSERT(count);
    // Professions and types reach here from appearance bits a server sent: a value outside
    // the file's lists has none.
    if (type >= COMPOSITE_LIST_TYPES || profession >= COMPOSITE_PROFESSIONS) {
        *count = 0;
        return nullptr;
    }
    return CompositeDataGetList(type, race, profession, count);
}

unsigned CompositeDataGetType(uint32_t id) {
    const CompositeRecord* record = CompositeDataGetRecord(id);
    return record ? CompositeRecordType(*record) : COMPOSITE_TYPE_NONE;
}

bool CompositeDataIsItem(uint32_t id) {
    const CompositeRecord* record = CompositeDataGetRecord(id);
    // The record itself must be tested: an id without one has type 20, which is above the first
    // item type 14, so asking CompositeDataGetType would call it an item.
    return record && CompositeRecordType(*record) >= COMPOSITE_TYPE_FIRST_ITEM;
}

bool CompositeDataHasKind(uint32_t id, unsigned profession, unsigned type) {
    const CompositeRecord* record = CompositeDataGetRecord(id);
    return record && CompositeRecordType(*record) == type &&
           CompositeRecordProfession(*record) == profession;
}
