/*
 * Draws item slots as layers of textured quads and covers a slot with a placeholder while its
 * item's model file is missing. Class start makes the shared geometry and sheet materials. At a
 * paint the slot refreshes its icon, has GmCtlItemImagePlanPaint turn flags, label, count and item
 * flags into a plan, then makes or reuses the models that plan needs. Models of destroyed slots
 * and recent icon materials are kept for later slots until class shutdown. The placeholder child
 * polls for the file, then fades out and tells its slot to repaint.
 */
#include "hv/ui/game/controls/gmctlitemimage.h"

#include <algorithm>
#include <vector>

#include "base/file/fileapi.h"
#include "base/os/win32/exe/errdump/errapi.h"
#include "base/rtl/handle.h"
#include "base/rtl/log.h"
#include "engine/controls/ctlinstance.h"
#include "engine/frame/frdraw.h"
#include "engine/gr/grapi.h"
#include "engine/gr/grbuild.h"
#include "engine/gr/grfvf.h"
#include "engine/gr/grgeoset.h"
#include "engine/gr/grid.h"
#include "engine/gr/grmaterial.h"
#include "engine/gr/grmodel.h"
#include "hv/composite/cpsapi.h"
#include "hv/const/constitem.h"
#include "hv/item/cli/itemcliapi.h"
#include "hv/pref/prefapi.h"
#include "hv/ui/controls/uictlkit.h"
#include "hv/ui/uiicon.h"

namespace {

constexpr unsigned PREF_FLAG_ITEM_TINT = 88; // slots coloured by the item's rarity
constexpr uint32_t TEXTURE_FLAGS = 0x30;
constexpr uint32_t TEXTURE_OP = 7;
constexpr uint32_t MATERIAL_FLAGS = 0x3E2;
constexpr uint32_t LAYER_MOVING = 0x99A; // the layer follows the model's texture transform
constexpr uint32_t LAYER_FIXED = 0x19A;
constexpr uint32_t MODEL_GR_LAYER = 6;
constexpr float HEIGHT_SCALE = 1.1111112f; // the slot's art is 0.9 of a unit high
constexpr uint32_t FLAT_COLOR = 0xFF404040;
constexpr uint32_t WHITE = 0xFFFFFFFF;
constexpr uint32_t DIGITS_MAX = 9999;
constexpr uint32_t PVP_GEOMETRY_FLAG = 0x4;
constexpr uint32_t PENDING_STYLE = FRAME_STYLE_FILL;
constexpr int32_t PENDING_DEPTH = 1;
constexpr float PENDING_PERIOD = 0.1f;
constexpr float PENDING_FADE = 0.75f;
constexpr uint32_t PENDING_TIMER = 0;
constexpr uint32_t PENDING_PAINT_LAYERS = 0x1;
constexpr uint32_t PENDING_ART = 257172;
constexpr uint32_t TIP_STYLE = 0x1000;
constexpr uint32_t TIP_TEXT_FLAGS = 255; // the item's complete stored texts

// The sheets: texels and cells.
constexpr float SLOT_W = 128, SLOT_H = 128, SLOT_CW = 52, SLOT_CH = 64;
// Cell counts are whole divisions: the label sheet has 128 / 24 = 5 columns and 5 rows, the digit
// sheet 128 / 20 = 6 columns and 64 / 20 = 3 rows. Texels left over at the edges belong to no
// cell.
constexpr float LABEL_W = 128, LABEL_H = 128, LABEL_C = 24;
constexpr float DIGIT_W = 128, DIGIT_H = 64, DIGIT_C = 20;

// The class materials.
enum : uint32_t {
    // The order must match MATERIAL_DEFS, which is indexed by these values, as is sm_materials.
    MAT_SLOT,
    MAT_LABEL,
    MAT_OVERLAY,
    MAT_BADGE_A,
    MAT_BADGE_B,
    MAT_DIGITS,
    MAT_REPLACEMENT,
    MATERIALS,
};
// This is one past the end of sm_materials, so it has to be tested for before that array is
// indexed, as Model does.
constexpr uint32_t MAT_ICON = MATERIALS; // the instance's own

struct MaterialDef {
    uint32_t fileId;
    uint32_t layerFlags;
};
// One art file appears twice because its two users differ in layer flags: the digits shift their
// texture to pick a cell, while badge A shows a fixed part of the same sheet.
constexpr MaterialDef MATERIAL_DEFS[MATERIALS] = {
    {108152, LAYER_MOVING}, {143031, LAYER_MOVING}, {108154, LAYER_MOVING}, {107278, LAYER_FIXED},
    {337391, LAYER_FIXED},  {107278, LAYER_MOVING}, {197730, LAYER_FIXED},
};

// The models: where the quad sits, which part of its texture it shows, and its material.
struct ModelDef {
    float x0, y0, x1, y1;
    float s0, t0, s1, t1;
    uint32_t material;
};
// Digits stand 0.1875 apart but are 0.3125 wide, so neighbouring quads overlap by 0.125.
constexpr float DIGIT_STEP = 0.1875f;
// Quads whose cell is chosen at paint time start at texture 0, 0, so the shift given to
// SetTexOrigin is the cell's own origin. The slot quads span 0.3984375 * 128 = 51 by 63 texels,
// one less each way than the 52 x 64 cell, which matches the half-texel inset of
// GmCtlItemImageCellRect.
constexpr ModelDef MODEL_DEFS[ITEM_MODELS] = {
    {0, 0, 0.734375f, 1, 0, 0, 0.3984375f, 0.4921875f, MAT_SLOT},
    {0.34375f, -0.03125f, 0.84375f, 0.46875f, 0, 0, 0.1875f, 0.1875f, MAT_LABEL},
    {0, 0, 0.8125f, 1, 0, 0, 0.8125f, 1, MAT_ICON},
    {0, 0, 0.734375f, 1, 0, 0, 0.3984375f, 0.4921875f, MAT_OVERLAY},
    {0.4375f, 0.0625f, 0.75f, 0.375f, 0.78125f, 0.3125f, 0.9375f, 0.625f, MAT_BADGE_A},
    {0.3125f, 0, 0.8125f, 0.5f, 0, 0, 1, 1, MAT_BADGE_B},
    {0, 0.625f, 0.3125f, 0.9375f, 0, 0, 0.15625f, 0.3125f, MAT_DIGITS},
    {DIGIT_STEP, 0.625f, DIGIT_STEP + 0.3125f, 0.9375f, 0, 0, 0.15625f, 0.3125f, MAT_DIGITS},
    {2 * DIGIT_STEP, 0.625f, 2 * DIGIT_STEP + 0.3125f, 0.9375f, 0, 0, 0.15625f, 0.3125f,
     MAT_DIGITS},
    {3 * DIGIT_STEP, 0.625f, 3 * DIGIT_STEP + 0.3125f, 0.9375f, 0, 0, 0.15625f, 0.3125f,
     MAT_DIGITS},
};
// These index MODEL_DEFS and must follow its order. The four digits have to stay consecutive,
// because Paint reaches them as MODEL_DIGIT0 + k.
enum : uint32_t {
    MODEL_BACKGROUND = 0,
    MODEL_LABEL = 1,
    MODEL_ICON = 2,
    MODEL_OVERLAY = 3,
    MODEL_BADGE_A = 4,
    MODEL_BADGE_B = 5,
    MODEL_DIGIT0 = 6,
};
// Two triangles over the corners in CreateGeoset's order: 0 and 1 along the y0 edge, 2 and 3 along
// the y1 edge.
constexpr uint16_t QUAD_INDICES[6] = {0, 2, 1, 1, 2, 3};

HandleRec* sm_iconGeosets[ITEM_MODELS] = {};
HandleRec* sm_materials[MATERIALS] = {};
GmCtlItemImageTips s_tips = {};

// A missing art file or icon is content's fault: the slot draws a flat material instead.
HandleRec* FlatMaterial(uint32_t layerFlags) {
    HandleRec* texture = GrTextureCreateColor(FLAT_COLOR);
    HandleRec* material = GrMaterialCreate(1, &texture, &TEXTURE_OP, &layerFlags, nullptr, nullptr,
                                           MATERIAL_FLAGS, 0);
    // The material keeps the texture alive from here on, so the local reference can go.
    HandleCloseIfOpen(texture);
    return material;
}

HandleRec* MaterialOver(HandleRec* texture, uint32_t layerFlags) {
    return GrMaterialCreate(1, &texture, &TEXTURE_OP, &layerFlags, nullptr, nullptr, MATERIAL_FLAGS,
                            0);
}

// Icon materials shared by the slots that show the same icon texture: a list built again for
// the same rows would otherwise make each anew. A kept material holds its texture, so a
// texture object found here is still the one it was made over; when the table is full the
// least recently asked goes, and class shutdown lets all go.
struct IconMaterial {
    const void* texture;
    HandleRec* material;
    uint64_t stamp;
};
constexpr uint32_t ICON_MATERIALS = 64;
IconMaterial s_iconMaterials[ICON_MATERIALS] = {};
uint64_t s_iconStamp = 0;

// Takes the texture's reference; the material returned is the caller's.
HandleRec* SharedIconMaterial(HandleRec* texture) {
    const void* object = HandleLookup(texture, GR_KEY_TEXTURE);
    // The search also picks the entry to replace: the one with the lowest stamp. Stamps in use
    // start at 1 and free entries hold 0, so with stamps 5, 3 and 0 the free third entry is taken
    // before anything is evicted.
    IconMaterial* slot = &s_iconMaterials[0];
    for (IconMaterial& entry : s_iconMaterials) {
        if (entry.material && entry.texture == object) {
            HandleClose(texture);
            entry.stamp = ++s_iconStamp;
            return HandleDuplicate(entry.material);
        }
        if (entry.stamp < slot->stamp)
            slot = &entry;
    }
    HandleRec* material = MaterialOver(texture, LAYER_FIXED);
    HandleClose(texture);
    // Leaving before the eviction means a failed creation costs the table nothing.
    if (!material)
        return nullptr;
    // This drops the table's reference alone. Slots still showing the evicted material hold their
    // own.
    HandleCloseIfOpen(slot->material);
    *slot = {object, HandleDuplicate(material), ++s_iconStamp};
    return material;
}

void ReleaseIconMaterials() {
    for (IconMaterial& entry : s_iconMaterials) {
        HandleCloseIfOpen(entry.material);
        entry = {};
    }
    // Entries are back at stamp 0, so counting can start over without upsetting the order.
    s_iconStamp = 0;
}

// Models of slots that went, kept for the next slots' first paints: a list built again for
// the same rows would otherwise make every model anew and free the old ones. A model is taken
// only for the same quad over the same material; what a paint or the frame system changes on
// it (colour, opacity, placement) is set again when it is taken.
struct KeptModel {
    // The entry owns the model's reference. The material serves as a key for comparing, and the
    // scale tells the next owner whether the model has to be placed again.
    HandleRec* model;
    const void* material;
    float scale;
};
constexpr size_t KEPT_MODELS = 256; // per quad
std::vector<KeptModel> s_keptModels[ITEM_MODELS];

const void* MaterialObject(HandleRec* material) {
    return IGrMaterialFromHandle(material);
}

// Takes over the caller's reference. At 256 models for this quad, the one kept longest is closed
// to make room. The key is read from the model itself, so it names the material the model really
// draws with.
void KeepModel(uint32_t index, HandleRec* model, float scale) {
    std::vector<KeptModel>& kept = s_keptModels[index];
    if (kept.size() == KEPT_MODELS) {
        HandleClose(kept.front().model);
        kept.erase(kept.begin());
    }
    kept.push_back({model, IGrModelFromHandle(model)->m_submodel[0].m_material, scale});
}

// The model's reference, or null when none is kept for the quad and material.
HandleRec* TakeModel(uint32_t index, const void* material, float* scale) {
    std::vector<KeptModel>& kept = s_keptModels[index];
    // Searched from the newest back. A hit leaves the table, so a model has one owner at a time;
    // on a miss the caller's scale is not written.
    for (size_t i = kept.size(); i-- > 0;) {
        if (kept[i].material != material)
            continue;
        HandleRec* model = kept[i].model;
        *scale = kept[i].scale;
        kept.erase(kept.begin() + ptrdiff_t(i));
        return model;
    }
    return nullptr;
}

void ReleaseKeptModels() {
    for (std::vector<KeptModel>& kept : s_keptModels) {
        for (const KeptModel& entry : kept)
            HandleClose(entry.model);
        kept.clear();
        kept.shrink_to_fit();
    }
}

HandleRec* LoadMaterial(const MaterialDef& def) {
    char16_t path[FILE_ID_PATH_CHARS];
    FileIdToPath(def.fileId, path);
    HandleRec* texture = GrTextureCreateFromFile(path, TEXTURE_FLAGS);
    if (!texture) {
        LogMsgOnceA(2, __FILE__, __LINE__, "Item image: art %u missing, drawn flat", def.fileId);
        return FlatMaterial(def.layerFlags);
    }
    HandleRec* material = MaterialOver(texture, def.layerFlags);
    HandleClose(texture);
    return material;
}

void CreateGeoset(uint32_t modelIndex) {
    ASSERTMSG(modelIndex < ITEM_MODELS, "modelIndex < ITEM_MODELS");
    ASSERTMSG(!sm_iconGeosets[modelIndex], "!sm_iconGeosets[modelIndex]");
    const ModelDef& m = MODEL_DEFS[modelIndex];
    // Each vertex is x, y, z, s, t. The y0 edge is paired with t1 and the y1 edge with t0, because
    // the texture's t runs against the quad's y.
    const float vertices[4 * 5] = {
        m.x0, m.y0, 0, m.s0, m.t1, m.x1, m.y0, 0, m.s1, m.t1,
        m.x0, m.y1, 0, m.s0, m.t0, m.x1, m.y1, 0, m.s1, m.t0,
    };
    sm_iconGeosets[modelIndex] =
        GrGeosetCreate(4, GR_FVF_POSITION | GR_FVF_TEXCOORD0, vertices, 6, QUAD_INDICES, 0);
}

// Must run before a slot paints, as Model gives no model without a geoset and a material. The
// asserts in CreateGeoset catch a second start without a shutdown between.
void InitClass() {
    for (uint32_t i = 0; i < ITEM_MODELS; ++i)
        CreateGeoset(i);
    for (uint32_t i = 0; i < MATERIALS; ++i)
        sm_materials[i] = LoadMaterial(MATERIAL_DEFS[i]);
}

// Geosets are asserted because InitClass makes one for every model. Materials may be null, so they
// are closed only if open. The arrays are set back to null so that the class can start again.
void ShutdownClass() {
    for (HandleRec*& geoset : sm_iconGeosets) {
        ASSERTMSG(geoset, "sm_iconGeosets[i]");
        HandleClose(geoset);
        geoset = nullptr;
    }
    for (HandleRec*& material : sm_materials) {
        HandleCloseIfOpen(material);
        material = nullptr;
    }
    ReleaseKeptModels();
    ReleaseIconMaterials();
}

// The item's model file and flags word, by kind; false when the slot names nothing known.
bool ItemFileAndFlags(uint32_t itemId, uint32_t kind, uint32_t* fileId, uint32_t* flags) {
    *fileId = 0;
    *flags = 0;
    // The kind decides which table the id belongs to, so the same number can mean different things
    // in different kinds. Both outputs are already zero when a lookup fails.
    if (kind == GM_CTL_ITEM_KIND_ITEM) {
        const ItemCliData* data = ItemCliGetData(itemId);
        if (!data)
            return false;
        *fileId = data->fileId;
        *flags = data->flags;
    } else if (kind == GM_CTL_ITEM_KIND_PVP) {
        const ConstPvpItemRow* row = ConstItemPvpGetItem(itemId);
        if (!row)
            return false;
        *fileId = row->file;
        *flags = row->flags;
    } else if (kind == GM_CTL_ITEM_KIND_UNLOCK) {
        const ConstPvpUnlockRow* row = ConstItemPvpGetUnlock(itemId);
        if (!row)
            return false;
        *fileId = row->file;
        *flags = row->flags;
    } else {
        return false;
    }
    // Applies to whichever kind was found: with this flag set, the row's file is exchanged for the
    // one the composite code names.
    if (*flags & PVP_GEOMETRY_FLAG)
        *fileId = CompositeGetGeometryFile(*fileId);
    return true;
}

void Place(HandleRec* model, const float scale[3]) {
    // The world transform is shared graphics state, so it is reset before scaling to keep an
    // earlier caller's transform out of the model.
    GrTransformIdentity(GR_TRANSFORM_WORLD);
    GrTransformScale(GR_TRANSFORM_WORLD, scale);
    GrModelSetTransform(model, 0);
}

void SetTexOrigin(HandleRec* model, float s, float t) {
    // Moves the texture of the whole model. It has an effect on materials made with LAYER_MOVING;
    // the icon and the two badges use LAYER_FIXED and are not passed here.
    const float offset[3] = {s, t, 0};
    GrTransformIdentity(GR_TRANSFORM_TEXTURE);
    GrTransformTranslate(GR_TRANSFORM_TEXTURE, offset);
    GrModelSetTexTransform(model, 0);
}

class GmCtlItemImage : public CtlInstance {
public:
    void OnCreate(uintptr_t createParam) {
        // Without a record the defaults stay: item 0, which paints as an empty slot.
        if (!createParam)
            return;
        const auto* create = reinterpret_cast<const GmCtlItemImageCreate*>(createParam);
        m_flags = create->flags;
        m_variant = create->variant;
        m_itemId = create->itemId;
        m_type = create->kind;
    }
    // The made models go to the table for later slots instead of being closed. A single scale
    // serves for all of them, because Paint keeps every made model at m_placedScale.
    void OnDestroy() {
        for (uint32_t i = 0; i < ITEM_MODELS; ++i) {
            if (m_models[i])
                KeepModel(i, m_models[i], m_placedScale);
            m_models[i] = nullptr;
        }
        HandleCloseIfOpen(m_iconMaterial);
        m_iconMaterial = nullptr;
    }
    bool OnMeasure(const FrameMeasureMsg* msg) {
        *msg->desired = {m_width, m_height};
        return true;
    }
    bool OnMessage(const FrameMsgHdr* hdr, const void* arg, void* out, uint32_t* result);

private:
    uint32_t Count() const;
    void SetItem(const GmCtlItemImageItem* item);
    void UpdateTooltip();
    HandleRec* Model(uint32_t index, const float scale[3]);
    HandleRec* IconTexture() const;
    HandleRec* MakeIconMaterial(HandleRec* texture);
    void RefreshIcon();
    void Paint(const FramePaintMsg* paint);
    void AddModel(uint32_t model, uint32_t layer) {
        FrameAddModels(m_frameId, 1, &m_models[model], layer);
    }

    uint32_t m_flags = 0;
    uint32_t m_label = 0;
    HandleRec* m_iconMaterial = nullptr;
    const void* m_iconTexture = nullptr; // the texture the icon material shows; null: none or flat
    float m_placedScale = -1;            // the scale the models were placed at
    HandleRec* m_models[ITEM_MODELS] = {};
    uint32_t m_itemId = 0;
    float m_width = 1.0f;
    float m_height = 1.0f;
    uint32_t m_variant = 0;
    // While set, this replaces the item's own quantity, and SetItem leaves it as it is.
    uint32_t m_stackCountOverride = GM_CTL_ITEM_NO_OVERRIDE;
    uint32_t m_type = GM_CTL_ITEM_TYPES;
};

// The override wins even when the slot has no item; without one, an empty slot counts 0.
uint32_t GmCtlItemImage::Count() const {
    if (m_stackCountOverride != GM_CTL_ITEM_NO_OVERRIDE)
        return m_stackCountOverride;
    return m_itemId ? ItemCliGetQuantity(m_itemId) : 0;
}

bool GmCtlItemImage::OnMessage(const FrameMsgHdr* hdr, const void* arg, void*, uint32_t* result) {
    switch (hdr->msgId) {
    case GM_CTL_ITEM_IMAGE_MSG_GET_ITEM:
        *result = m_itemId;
        return true;
    case GM_CTL_ITEM_IMAGE_MSG_GET_COUNT:
        *result = Count();
        return true;
    case GM_CTL_ITEM_IMAGE_MSG_SET_COUNT:
        // Here, as for the flags and the label, the argument is the number itself and not a
        // pointer to it.
        m_stackCountOverride = uint32_t(reinterpret_cast<uintptr_t>(arg));
        ASSERTMSG(m_stackCountOverride <= ITEM_STACK_SIZE_MAX ||
                      m_stackCountOverride == GM_CTL_ITEM_NO_OVERRIDE,
                  "m_stackCountOverride <= ITEM_STACK_SIZE_MAX || m_stackCountOverride == "
                  "(unsigned)-1");
        UpdateTooltip();
        *result = 0;
        return true;
    case GM_CTL_ITEM_IMAGE_MSG_SET_FLAGS:
        m_flags = uint32_t(reinterpret_cast<uintptr_t>(arg));
        FrameInvalidate(m_frameId);
        *result = 0;
        return true;
    case GM_CTL_ITEM_IMAGE_MSG_SET_LABEL:
        m_label = uint32_t(reinterpret_cast<uintptr_t>(arg));
        FrameInvalidate(m_frameId);
        *result = 0;
        return true;
    case GM_CTL_ITEM_IMAGE_MSG_SET_ITEM:
        ASSERTMSG(arg, "data");
        SetItem(static_cast<const GmCtlItemImageItem*>(arg));
        *result = 0;
        return true;
    case GM_CTL_ITEM_IMAGE_MSG_SET_SIZE: {
        ASSERTMSG(arg, "data");
        const float* size = static_cast<const float*>(arg);
        m_width = size[0];
        m_height = size[1];
        // OnMeasure answers with the new size, so the frame system has to be told to ask again.
        FrameNotifySizeChanged(m_frameId);
        *result = 0;
        return true;
    }
    case FRAME_MSG_PAINT:
        Paint(static_cast<const FramePaintMsg*>(arg));
        return false;
    case FRAME_MSG_CHILD_NOTIFY: {
        const auto* note = static_cast<const FrameNotifyMsg*>(arg);
        // The placeholder reports that the file has arrived; the repaint lets the slot draw
        // without asking for another one.
        if (note->notifyId == GM_CTL_ITEM_IMAGE_NOTIFY_FILE_PRESENT)
            FrameInvalidate(m_frameId);
        return false;
    }
    default:
        return false;
    }
}

void GmCtlItemImage::SetItem(const GmCtlItemImageItem* item) {
    m_variant = item->variant;
    m_itemId = item->itemId;
    m_type = item->kind;
    // A PvP item with no row or no model file is turned into an empty slot here, before the
    // tooltip is updated, so that its tooltip is cleared as well.
    if (m_type == GM_CTL_ITEM_KIND_PVP) {
        ASSERTMSG(m_itemId && m_type < GM_CTL_ITEM_TYPES, "itemId && type < GM_CTL_ITEM_TYPES");
        uint32_t fileId = 0, flags = 0;
        if (!ItemFileAndFlags(m_itemId, m_type, &fileId, &flags) || !fileId)
            m_itemId = 0;
    }
    FrameInvalidate(m_frameId);
    // A placeholder was created with the old item's id and material, so it cannot serve the new
    // one. The next paint makes another if that is needed.
    if (uint32_t pending = FrameGetChild(m_frameId, GM_CTL_ITEM_IMAGE_PENDING_CODE))
        FrameDestroy(pending);
    UpdateTooltip();
}

// With either flag set, the tooltip is left exactly as it is, neither set nor cleared. Otherwise
// the kind picks one of the installed procs, and a kind without a proc also changes nothing.
void GmCtlItemImage::UpdateTooltip() {
    if (m_flags & (GM_CTL_ITEM_IMAGE_DIMMED | GM_CTL_ITEM_IMAGE_NO_TOOLTIP))
        return;
    if (!m_itemId) {
        FrameClearTooltip(m_frameId);
        return;
    }
    const uint32_t pair[2] = {m_itemId, TIP_TEXT_FLAGS};
    // The count form has the count in the middle, so its proc reads a different layout: item 500
    // with an override of 20 gives 500, 20, 255 in 12 bytes, against 500, 255 in 8.
    const uint32_t triple[3] = {m_itemId, m_stackCountOverride, TIP_TEXT_FLAGS};
    FrameProc proc = nullptr;
    const void* param = pair;
    uint32_t bytes = sizeof(pair);
    if (m_type == GM_CTL_ITEM_KIND_ITEM && m_stackCountOverride != GM_CTL_ITEM_NO_OVERRIDE) {
        proc = s_tips.count;
        param = triple;
        bytes = sizeof(triple);
    } else if (m_type == GM_CTL_ITEM_KIND_ITEM) {
        proc = s_tips.item;
    } else if (m_type == GM_CTL_ITEM_KIND_PVP) {
        proc = s_tips.pvp;
    } else if (m_type == GM_CTL_ITEM_KIND_UNLOCK) {
        proc = s_tips.unlock;
    }
    if (!proc)
        return;
    FrameSetTooltip(m_frameId, TIP_STYLE, proc, param, bytes);
    const bool placeB = m_flags & GM_CTL_ITEM_IMAGE_TIP_PLACE_B;
    FrameSetTooltipPlacement(m_frameId, placeB ? 10 : 12, placeB ? 5 : 3, {0, 0});
}

// A new reference of the item's icon from the icon cache; null when it has none.
HandleRec* GmCtlItemImage::IconTexture() const {
    if (m_type == GM_CTL_ITEM_KIND_ITEM)
        return UiIconGetItem(m_itemId);
    if (m_type == GM_CTL_ITEM_KIND_PVP)
        return UiIconGetPvpItem(m_itemId, m_variant);
    if (m_type == GM_CTL_ITEM_KIND_UNLOCK)
        return UiIconGetUnlock(m_itemId);
    return nullptr;
}

// Takes the texture's reference.
HandleRec* GmCtlItemImage::MakeIconMaterial(HandleRec* texture) {
    // Cleared first, so the replacement and flat cases below leave it null. RefreshIcon then finds
    // no match and builds the icon again at the next paint, which lets a late icon take the flat
    // one's place.
    m_iconTexture = nullptr;
    if (m_flags & GM_CTL_ITEM_IMAGE_REPLACEMENT) {
        HandleCloseIfOpen(texture);
        return HandleDuplicate(sm_materials[MAT_REPLACEMENT]);
    }
    if (!texture) {
        LogMsgOnceA(2, __FILE__, __LINE__, "Item image: no icon for item %u (kind %u), drawn flat",
                    m_itemId, m_type);
        return FlatMaterial(LAYER_FIXED);
    }
    m_iconTexture = HandleLookup(texture, GR_KEY_TEXTURE);
    return SharedIconMaterial(texture);
}

// The icon comes from the cache at every paint; while the cache answers the texture the icon
// is already made over, the icon's material and model stay.
void GmCtlItemImage::RefreshIcon() {
    HandleRec* texture = nullptr;
    if (m_itemId && !(m_flags & GM_CTL_ITEM_IMAGE_REPLACEMENT))
        texture = IconTexture();
    const void* object = texture ? HandleLookup(texture, GR_KEY_TEXTURE) : nullptr;
    // The cache hands out a new reference at each call, so texture objects are compared, not
    // handles. All four conditions are needed: without the model test, a failed creation would not
    // be tried again.
    if (object && object == m_iconTexture && m_iconMaterial && m_models[MODEL_ICON]) {
        HandleClose(texture);
        return;
    }
    // Model returns an existing model without looking at its material, so the old icon model must
    // go along with the old material.
    HandleCloseIfOpen(m_iconMaterial);
    m_iconMaterial = nullptr;
    HandleCloseIfOpen(m_models[MODEL_ICON]);
    m_models[MODEL_ICON] = nullptr;
    m_iconTexture = nullptr;
    if (m_itemId)
        m_iconMaterial = MakeIconMaterial(texture);
    else
        HandleCloseIfOpen(texture);
}

// A model is made at the first paint that shows it (most slots show three of their ten) and
// placed then; a made model is placed again only when the slot's size changes.
HandleRec* GmCtlItemImage::Model(uint32_t index, const float scale[3]) {
    if (m_models[index])
        return m_models[index];
    const uint32_t which = MODEL_DEFS[index].material;
    // The icon's material belongs to the slot and the others to the class. It is null until
    // RefreshIcon has run for an item, and then no icon model is made.
    HandleRec* material = which == MAT_ICON ? m_iconMaterial : sm_materials[which];
    HandleRec* geoset = sm_iconGeosets[index];
    if (!material || !geoset)
        return nullptr;
    float keptScale = 0;
    if (HandleRec* model = TakeModel(index, MaterialObject(material), &keptScale)) {
        // A fade of the slot it came from left its opacity on it.
        GrModelSetColor(model, WHITE);
        // Height and width use one scale, so comparing the first value is enough. The model layer
        // was set when the model was first made and needs no repeat.
        if (keptScale != scale[0])
            Place(model, scale);
        m_models[index] = model;
        return model;
    }
    HandleRec* model = GrModelCreate(1, &geoset, &material, nullptr, nullptr);
    if (!model)
        return nullptr;
    GrModelSetLayer(model, MODEL_GR_LAYER);
    Place(model, scale);
    m_models[index] = model;
    return model;
}

void GmCtlItemImage::Paint(const FramePaintMsg* paint) {
    if (!(paint->layers & GM_CTL_ITEM_PAINT_LAYERS))
        return;
    // This comes before any call to Model, which would otherwise hand back an icon of the previous
    // item.
    RefreshIcon();

    // A slot 45 units high gives a scale of about 50, so the background quad comes out 50 high and
    // 0.734375 * 50 = 36.7 wide.
    const float s = paint->height * HEIGHT_SCALE;
    const float scale[3] = {s, s, 1};
    // Models already made are moved here, and those made later in this paint are placed at the
    // same scale by Model. That keeps m_placedScale true for the whole set, as OnDestroy relies
    // on.
    if (s != m_placedScale) {
        m_placedScale = s;
        for (HandleRec* model : m_models) {
            if (model)
                Place(model, scale);
        }
    }

    uint32_t fileId = 0, itemFlags = 0;
    // An item that is not known passes flags of 0 to the plan, which gives a white background and
    // no rarity colour.
    const bool known = m_itemId && ItemFileAndFlags(m_itemId, m_type, &fileId, &itemFlags);
    const bool tint = PrefGetFlag(PREF_FLAG_ITEM_TINT) != 0;
    const uint32_t count = (m_flags & GM_CTL_ITEM_IMAGE_STACK_COUNT) && m_itemId ? Count() : 0;
    const GmCtlItemImagePlan plan =
        GmCtlItemImagePlanPaint(m_flags, m_label, m_itemId, count, known ? itemFlags : 0, tint);

    if (plan.background) {
        if (HandleRec* model = Model(MODEL_BACKGROUND, scale)) {
            const GmCtlItemImageTexRect cell =
                GmCtlItemImageCellRect(SLOT_W, SLOT_H, SLOT_CW, SLOT_CH, plan.backgroundCell);
            SetTexOrigin(model, cell.s0, cell.t0);
            GrModelSetColor(model, plan.backgroundColor);
            AddModel(MODEL_BACKGROUND, GM_CTL_ITEM_LAYER_BACKGROUND);
        }
    }
    // The overlay is drawn for empty slots too, so it stands before the item test and, unlike the
    // background, has no switch in the plan.
    if (HandleRec* model = Model(MODEL_OVERLAY, scale)) {
        const GmCtlItemImageTexRect cell =
            GmCtlItemImageCellRect(SLOT_W, SLOT_H, SLOT_CW, SLOT_CH, plan.overlayCell);
        SetTexOrigin(model, cell.s0, cell.t0);
        AddModel(MODEL_OVERLAY, GM_CTL_ITEM_LAYER_OVERLAY);
    }
    if (!m_itemId)
        return;
    if (HandleRec* model = Model(MODEL_ICON, scale)) {
        GrModelSetOpacity(model, uint8_t(plan.iconOpacity));
        AddModel(MODEL_ICON, GM_CTL_ITEM_LAYER_ICON);
    }
    if (plan.badgeModel != GM_CTL_ITEM_NONE && Model(plan.badgeModel, scale))
        AddModel(plan.badgeModel, GM_CTL_ITEM_LAYER_MARKS);
    if (plan.labelGlyph != GM_CTL_ITEM_NONE) {
        if (HandleRec* model = Model(MODEL_LABEL, scale)) {
            const GmCtlItemImageTexRect cell =
                GmCtlItemImageCellRect(LABEL_W, LABEL_H, LABEL_C, LABEL_C, plan.labelGlyph);
            SetTexOrigin(model, cell.s0, cell.t0);
            AddModel(MODEL_LABEL, GM_CTL_ITEM_LAYER_MARKS);
        }
    }
    // The k-th digit goes into the k-th quad from the left, so 120 puts 1, 2 and 0 in models 6, 7
    // and 8. A digit 7 is column 1, row 1 of the 6-column sheet, which shifts the texture by 20 /
    // 128 and 20 / 64.
    for (uint32_t k = 0; k < plan.digitCount; ++k) {
        const uint32_t index = MODEL_DIGIT0 + k;
        HandleRec* model = Model(index, scale);
        if (!model)
            continue;
        const GmCtlItemImageTexRect cell =
            GmCtlItemImageGridRect(DIGIT_W, DIGIT_H, DIGIT_C, DIGIT_C, plan.digits[k]);
        SetTexOrigin(model, cell.s0, cell.t0);
        AddModel(index, GM_CTL_ITEM_LAYER_DIGITS);
    }
    // The child test keeps later paints from stacking placeholders. The placeholder's OnCreate
    // asserts a material, so none is made while the icon has none.
    if (!GmCtlItemImageHasFile(m_itemId, m_type) &&
        !FrameGetChild(m_frameId, GM_CTL_ITEM_IMAGE_PENDING_CODE) && m_iconMaterial) {
        // The order is fixed by GmCtlItemImagePending::OnCreate: item, material, kind.
        const uintptr_t pending[3] = {m_itemId, reinterpret_cast<uintptr_t>(m_iconMaterial),
                                      m_type};
        const uint32_t child =
            FrameCreate(m_frameId, PENDING_STYLE, GM_CTL_ITEM_IMAGE_PENDING_CODE,
                        GmCtlItemImagePendingProc, reinterpret_cast<uintptr_t>(pending), nullptr);
        if (child) {
            FrameSetDepth(child, PENDING_DEPTH);
            FrameSetMouseFlags(child, 0, ~0u);
        }
    }
}

// The download placeholder: an animated image over the slot until the model file arrives.
HFrameImageList sm_imageList = nullptr;

// The placeholder's image model, kept with what it was made of: the image's material (the
// list makes a new one when the page changes), the rectangle and the pixel size it was snapped
// to. Placeholders that go leave theirs to the next ones: a list of slots whose files are
// missing, built again, would make every image anew.
struct PendingImage {
    HandleRec* model;
    const void* material;
    float width, height, pixel;
    // Compares what the image was made from and leaves out the model, so a wanted image can be
    // described before a model exists.
    bool Fits(const PendingImage& other) const {
        return material == other.material && width == other.width && height == other.height &&
               pixel == other.pixel;
    }
};
constexpr size_t KEPT_PENDING_IMAGES = 256;
std::vector<PendingImage> s_keptPendingImages;

void ReleaseKeptPendingImages() {
    // These models came from the draw table through FrameAddImage, so they go back through its
    // release and not through HandleClose.
    for (const PendingImage& kept : s_keptPendingImages)
        FrameDrawGetOps()->release(kept.model);
    s_keptPendingImages.clear();
    s_keptPendingImages.shrink_to_fit();
}

class GmCtlItemImagePending : public CtlInstance {
public:
    static void OnClassStart() {
        ASSERTMSG(!sm_imageList, "!sm_imageList");
        sm_imageList =
            UiCtlImageListLoad(19, TEXTURE_OP, LAYER_FIXED, {56, 56}, {64, 64}, PENDING_ART, 1);
    }
    static void OnClassShutdown() {
        ASSERTMSG(sm_imageList, "sm_imageList");
        ReleaseKeptPendingImages();
        HandleClose(sm_imageList);
        sm_imageList = nullptr;
    }
    void OnCreate(uintptr_t createParam) {
        const auto* record = reinterpret_cast<const uintptr_t*>(createParam);
        ASSERTMSG(record, "msg.createParam");
        m_itemId = uint32_t(record[0]);
        m_type = uint32_t(record[2]);
        HandleRec* material = reinterpret_cast<HandleRec*>(record[1]);
        ASSERTMSG(m_itemId, "m_itemId");
        ASSERTMSG(m_type < GM_CTL_ITEM_TYPES, "m_type < GM_CTL_ITEM_TYPES");
        ASSERTMSG(material, "m_material");
        // The slot may drop its icon material at a later paint, so the placeholder takes a
        // reference of its own.
        m_material = HandleDuplicate(material);
        FrameSetTimer(m_frameId, PENDING_TIMER, PENDING_PERIOD);
    }
    void OnDestroy() {
        HandleCloseIfOpen(m_material);
        m_material = nullptr;
        // The image passes to the kept table with its ownership. When 256 are there, the oldest is
        // released first, and the pointer is cleared so that it has one owner.
        if (m_image.model) {
            if (s_keptPendingImages.size() == KEPT_PENDING_IMAGES) {
                FrameDrawGetOps()->release(s_keptPendingImages.front().model);
                s_keptPendingImages.erase(s_keptPendingImages.begin());
            }
            s_keptPendingImages.push_back(m_image);
            m_image.model = nullptr;
        }
    }
    bool OnMessage(const FrameMsgHdr* hdr, const void* arg, void*, uint32_t*) {
        if (hdr->msgId == FRAME_MSG_PAINT) {
            const auto* paint = static_cast<const FramePaintMsg*>(arg);
            if ((paint->layers & PENDING_PAINT_LAYERS) && sm_imageList)
                PaintImage(paint->width, paint->height);
            return false;
        }
        if (hdr->msgId == FRAME_MSG_TIMER &&
            static_cast<const FrameMsgTimer*>(arg)->code == PENDING_TIMER) {
            // The timer is set again only while the file is missing, so polling ends once it is
            // found. The placeholder then fades over 0.75 s, and the slot is told so that it
            // repaints.
            if (GmCtlItemImageHasFile(m_itemId, m_type)) {
                FrameFade(m_frameId, 1.0f, 0.0f, PENDING_FADE, 1);
                FrameNotify(m_frameId, GM_CTL_ITEM_IMAGE_NOTIFY_FILE_PRESENT, 0, 0);
            } else {
                FrameSetTimer(m_frameId, PENDING_TIMER, PENDING_PERIOD);
            }
        }
        return false;
    }

private:
    // The image over the whole slot; a kept model of the same making is added again as it was
    // made (opaque: the frame system sets the frame's opacity on what is added). Models are the
    // frame system's draw table's, released through it.
    void PaintImage(float width, float height) {
        FramePoint size = {}, pos = {};
        HandleRec* material = FrameImageListGetImage(sm_imageList, 0, &size, &pos);
        // The material's address is taken only as a key for comparing, so the handle can be closed
        // right after.
        const PendingImage want = {nullptr,
                                   material ? HandleLookup(material, GR_KEY_MATERIAL) : nullptr,
                                   width, height, FrameGetPixelSize()};
        HandleCloseIfOpen(material);
        const FrameDrawOps* ops = FrameDrawGetOps();
        // A resize, a new page or another pixel size makes the old image wrong. Stored images have
        // a material, so a list without one fails to match too.
        if (m_image.model && !m_image.Fits(want)) {
            ops->release(m_image.model);
            m_image.model = nullptr;
        }
        if (!m_image.model && want.material) {
            // Newest first; a match is moved out of the table, so two placeholders cannot share
            // one model.
            for (size_t i = s_keptPendingImages.size(); i-- > 0;) {
                if (s_keptPendingImages[i].Fits(want)) {
                    m_image = s_keptPendingImages[i];
                    s_keptPendingImages.erase(s_keptPendingImages.begin() + ptrdiff_t(i));
                    break;
                }
            }
        }
        if (m_image.model) {
            // The placeholder it came from may have been fading, which would leave the model
            // partly or wholly transparent.
            ops->setOpacity(m_image.model, 255);
            FrameAddModels(m_frameId, 1, &m_image.model, 0);
            return;
        }
        const FrameRectF rect = {0, 0, width, height};
        HandleRec* model = nullptr;
        FrameAddImage(m_frameId, &rect, sm_imageList, 0, 0, &model);
        // The model is kept only with a material to match it by; without one it could not be found
        // again, so the reference is given back at once.
        if (model && want.material) {
            m_image = want;
            m_image.model = model;
        } else if (model) {
            ops->release(model);
        }
    }

    uint32_t m_itemId = 0;
    HandleRec* m_material = nullptr;
    uint32_t m_type = GM_CTL_ITEM_TYPES;
    PendingImage m_image = {};
};

} // namespace

// The shared geometry and materials are handled here, around the instance class, because they
// belong to the class and not to a slot.
uint32_t GmCtlItemImageProc(const FrameMsgHdr* hdr, const void* arg, void* out) {
    if (hdr->msgId == FRAME_MSG_CLASS_START)
        InitClass();
    else if (hdr->msgId == FRAME_MSG_CLASS_SHUTDOWN)
        ShutdownClass();
    return CtlInstanceProc<GmCtlItemImage>(hdr, arg, out);
}

uint32_t GmCtlItemImagePendingProc(const FrameMsgHdr* hdr, const void* arg, void* out) {
    return CtlInstanceProc<GmCtlItemImagePending>(hdr, arg, out);
}

// Copies the record, so the caller's need not live on; null removes the procs. Slots pick up a
// change at their next tooltip update, not here.
void GmCtlItemImageInstallTips(const GmCtlItemImageTips* tips) {
    s_tips = tips ? *tips : GmCtlItemImageTips{};
}

FrameProc GmCtlItemImageItemTip() {
    return s_tips.item;
}

// Gives the full cell without an inset. Cell 7 of the digit sheet is column 1, row 1, so it runs
// from 0.15625 to 0.3125 in s and from 0.3125 to 0.625 in t. At least one column is assumed, which
// keeps a cell wider than its sheet from dividing by zero. The index is not checked against the
// rows.
GmCtlItemImageTexRect GmCtlItemImageGridRect(float texW, float texH, float cellW, float cellH,
                                             uint32_t n) {
    const uint32_t columns = std::max(1u, uint32_t(texW / cellW));
    const float column = float(n % columns), row = float(n / columns);
    return {column * cellW / texW, row * cellH / texH, (column * cellW + cellW) / texW,
            (row * cellH + cellH) / texH};
}

// Pulls the edges in by half a texel, so that filtering does not blend in the neighbouring cell.
// Cell 3 of the slot sheet is column 1, row 1: s runs from 52.5 / 128 to 103.5 / 128 and t from
// 64.5 / 128 to 127.5 / 128. An index past the last whole cell is fatal, for this sheet 4 and
// above.
GmCtlItemImageTexRect GmCtlItemImageCellRect(float texW, float texH, float cellW, float cellH,
                                             uint32_t n) {
    const uint32_t columns = uint32_t(texW / cellW), rows = uint32_t(texH / cellH);
    ASSERTMSG(n < columns * rows, "imageIndex < (imageCounts.x * imageCounts.y)");
    const float x = float(n % columns) * cellW, y = float(n / columns) * cellH;
    return {(0.5f + x) / texW, (0.5f + y) / texH, (x + cellW) / texW - 0.5f / texW,
            (y + cellH) / texH - 0.5f / texH};
}

// Two code ranges share glyphs 0 to 8, two single codes share glyph 9, and 0x20 to 0x2B give 10 to
// 21. So 0x31 and 0x60 both give 0, and 0x2B gives 21. The results stay below the label sheet's 25
// cells, as GmCtlItemImageCellRect asserts. A code of 0 gives no label.
uint32_t GmCtlItemImageLabelGlyph(uint32_t code) {
    if (code >= 0x31 && code <= 0x39)
        return code - 0x31;
    if (code >= 0x60 && code <= 0x68)
        return code - 0x60;
    if (code == 0x30 || code == 0x5F)
        return 9;
    if (code >= 0x20 && code <= 0x2B)
        return code - 0x20 + 10;
    return GM_CTL_ITEM_NONE;
}

uint32_t GmCtlItemImageStackDigits(uint32_t n, uint32_t digits[4]) {
    // Quantities come from the server: a count past four digits is drawn as 9999.
    if (n > DIGITS_MAX) {
        LogMsgOnceA(2, __FILE__, __LINE__, "Item image: stack count %u past four digits", n);
        n = DIGITS_MAX;
    }
    // Each test looks at the whole number and not at the digit, so zeros inside are kept: 205
    // gives 2, 0, 5 and 10 gives 1, 0. Counts of 0 and 1 give no digits, so a single item shows no
    // number.
    uint32_t count = 0;
    if (n >= 1000)
        digits[count++] = n / 1000;
    if (n >= 100)
        digits[count++] = n % 1000 / 100;
    if (n > 9)
        digits[count++] = n % 100 / 10;
    if (n > 1)
        digits[count++] = n % 10;
    return count;
}

// The first match wins, so the order ranks the flags: 0x420000 has both later bits set and gives
// 0xFFAF78FF. The bit 0x10000000 matters only together with 0x10.
uint32_t GmCtlItemImageTint(uint32_t itemFlags) {
    if (itemFlags & 0x10)
        return itemFlags & 0x10000000 ? 0xFFED1C24 : 0xFF00FF00;
    if (itemFlags & 0x400000)
        return 0xFFAF78FF;
    if (itemFlags & 0x20000)
        return 0xFFFFD232;
    return WHITE;
}

// Decides what a paint shows without touching a frame or model. Where several flags ask for the
// same thing the order settles it: background cell 2 beats 3, overlay 3 beats 2 and 2 beats 1, and
// badge B beats badge A. The item's colour is used on background cell 0 alone. An empty slot gets
// its background and overlay choices and nothing more.
GmCtlItemImagePlan GmCtlItemImagePlanPaint(uint32_t flags, uint32_t label, uint32_t itemId,
                                           uint32_t count, uint32_t itemFlags, bool tint) {
    GmCtlItemImagePlan plan = {};
    plan.background =
        !(flags & (GM_CTL_ITEM_IMAGE_NO_BACKGROUND | GM_CTL_ITEM_IMAGE_NO_BACKGROUND_2));
    plan.backgroundCell = flags & GM_CTL_ITEM_IMAGE_BACKGROUND_2 ? 2
                          : flags & GM_CTL_ITEM_IMAGE_CELL_3     ? 3
                                                                 : 0;
    plan.backgroundColor =
        itemId && plan.backgroundCell == 0 && tint ? GmCtlItemImageTint(itemFlags) : WHITE;
    plan.overlayCell = flags & GM_CTL_ITEM_IMAGE_CELL_3      ? 3
                       : flags & GM_CTL_ITEM_IMAGE_DIMMED    ? 2
                       : flags & GM_CTL_ITEM_IMAGE_OVERLAY_1 ? 1
                                                             : 0;
    // These need setting by hand, since the zero from the initializer would name model 0 and glyph
    // 0.
    plan.badgeModel = GM_CTL_ITEM_NONE;
    plan.labelGlyph = GM_CTL_ITEM_NONE;
    if (!itemId)
        return plan;
    plan.icon = true;
    plan.iconOpacity = flags & GM_CTL_ITEM_IMAGE_DIMMED ? 192 : 255;
    if (flags & GM_CTL_ITEM_IMAGE_BADGE_B)
        plan.badgeModel = MODEL_BADGE_B;
    else if (flags & GM_CTL_ITEM_IMAGE_BADGE_A)
        plan.badgeModel = MODEL_BADGE_A;
    plan.labelGlyph = GmCtlItemImageLabelGlyph(label);
    if (flags & GM_CTL_ITEM_IMAGE_STACK_COUNT)
        plan.digitCount = GmCtlItemImageStackDigits(count, plan.digits);
    return plan;
}

// An unknown item, a file id of 0 and one above FILE_ID_MAX count as having no file and are turned
// away before the stream lookup. Paint asks this to decide on a placeholder, and the placeholder's
// timer asks it to know when to go.
bool GmCtlItemImageHasFile(uint32_t itemId, uint32_t kind) {
    uint32_t fileId = 0, flags = 0;
    if (!ItemFileAndFlags(itemId, kind, &fileId, &flags) || !fileId || fileId > FILE_ID_MAX)
        return false;
    return FileIdStreamExists(nullptr, fileId, 0);
}
